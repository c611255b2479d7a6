// Copies out of the embedded frame buffer (display copy into a Y'CbCr 4:2:2
// external frame buffer, texture copy into a tiled texture), the colour
// conversions they use, and the texture buffer sizes. The conversions are
// ITU-R BT.601 with studio range (Y' 16-235, Cb and Cr 16-240).
//
// A copy that clears clears colour while colour update is on, alpha while
// alpha update is on, and depth only while depth writing is on (the update
// flag of GXSetZMode): a renderer that draws its last objects without depth
// writing must turn it back on before the frame's copy, or the next frame
// is depth tested against this one.
#pragma once

#include "platform/gx/GXHost.h"

// One pixel pair to Y0 Cb Y1 Cr (chroma of the pair's mean colour).
void GXRgbPairToYCbCr(u32 rgba0, u32 rgba1, u8 out[4]);
// One pixel back to R, G, B (clamped to 0-255).
void GXYCbCrToRgb(u8 y, u8 cb, u8 cr, u8 rgb[3]);
// A whole external frame buffer (stride in pixels, two bytes a pixel) to
// tightly packed R, G, B rows.
void GXXfbToRgb(const u8* xfb, u32 stridePixels, u32 width, u32 height, u8* rgb);

// External frame buffer lines filled by a display copy of srcHeight lines.
u32 GXDispCopyLines(u32 srcHeight, f32 yScale);

// Byte offsets of texel (x, y) in an RGBA8 texture `width` texels wide:
// its alpha-red pair and its green-blue pair.
u32 GXRgba8ArOffset(u32 x, u32 y, u32 width);
inline u32 GXRgba8GbOffset(u32 x, u32 y, u32 width) { return GXRgba8ArOffset(x, y, width) + 32; }

// Tile size and bytes per tile of a texture format; false for a format the
// host does not know.
bool GXTexTileInfo(u32 format, u32* tileWidth, u32* tileHeight, u32* tileBytes);

// Processor side: run a display copy / texture copy with the current state.
void GXExecCopyDisp(u8* dest, bool clear);
void GXExecCopyTex(u8* dest, bool clear);
