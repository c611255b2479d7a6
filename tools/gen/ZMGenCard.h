// The card files the storage device reads from the disc root at start-up,
// drawn by the project: "opening.bnr" (the banner every save carries) and
// the texture palettes "banner.tpl" and "icon.tpl". Pixels are RGB5A3 in
// 4 x 4 tiles, as the graphics processor stores them.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/gen/ZMGenImage.h"

constexpr uint32_t kZMGenBannerFileSize = 6496;  // "BNR1", 28 reserved bytes, 96 x 32 pixels, 320 text bytes
constexpr uint32_t kZMGenBannerWidth = 96;
constexpr uint32_t kZMGenBannerHeight = 32;
constexpr uint32_t kZMGenIconSize = 32;

// The picture drawn on the banner (96 x 32) and the icon (32 x 32).
ZMGenImage ZMGenBannerPicture();
ZMGenImage ZMGenIconPicture();

// An image as RGB5A3 texels in 4 x 4 tiles, big-endian: opaque pixels as
// 1 RRRRR GGGGG BBBBB, others as 0 AAA RRRR GGGG BBBB. Width and height are
// multiples of 4.
std::vector<uint8_t> ZMGenRgb5a3(const ZMGenImage& image);

// "opening.bnr": magic, the banner's texels at offset 32, the game's names.
std::vector<uint8_t> ZMGenBannerFile(const ZMGenImage& banner);

// A texture palette holding one RGB5A3 texture without a colour palette.
std::vector<uint8_t> ZMGenTexturePalette(const ZMGenImage& image);
