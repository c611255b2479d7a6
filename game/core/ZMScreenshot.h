// The game's screenshot writer: the renderer's copy of the current frame
// written as "screenshot_<n>.tga" into the debug output folder, with n the
// first number from 0 to 99 not yet taken (99 is written over when all are
// taken). The file is an uncompressed true-colour picture with the standard
// 18-byte header: 24 bits a pixel, rows from the bottom of the frame up,
// each pixel as blue, green, red. Nothing is written without a debug folder
// or without a picture.
#pragma once

#include "platform/os/types.h"

class NiPixelData;

// Writes the picture (four bytes a pixel: red, green, blue, alpha); the
// number written, or -1 when nothing was.
s32 ZMWriteScreenshot(const NiPixelData* picture);
// The current renderer's screenshot, written as above.
s32 ZMTakeScreenshot();
