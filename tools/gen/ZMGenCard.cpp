/*
 * Draws one slot-track picture at two sizes and packs such pictures into the two binary forms the
 * card files use. Pictures start as RGBA bytes, ZMGenRgb5a3 turns them into tiled big-endian
 * texels, and the banner file and the texture palette each wrap those texels behind their own
 * header. Both writers start from a zeroed buffer, so a field that is not written reads as 0.
 */
#include "tools/gen/ZMGenCard.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kPaletteVersion = 2142000;
constexpr uint32_t kFormatRgb5a3 = 5;

void PutBE16(std::vector<uint8_t>* out, std::size_t at, uint32_t v) {
  (*out)[at] = uint8_t(v >> 8);
  (*out)[at + 1] = uint8_t(v);
}
// Overwrites four bytes in place and never grows the vector, so out must already reach at + 4.
void PutBE32(std::vector<uint8_t>* out, std::size_t at, uint32_t v) {
  for (int b = 0; b < 4; ++b) (*out)[at + std::size_t(b)] = uint8_t(v >> (24 - 8 * b));
}

void SetPixel(ZMGenImage* image, uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b) {
  uint8_t* p = &image->rgba[(std::size_t(y) * image->width + x) * 4];
  p[0] = r;
  p[1] = g;
  p[2] = b;
  p[3] = 255;
}

// A dark blue panel crossed by a slot track: two grey lanes with a white
// dashed line between them.
void DrawTrack(ZMGenImage* image) {
  for (uint32_t y = 0; y < image->height; ++y) {
    for (uint32_t x = 0; x < image->width; ++x) {
      // At height 32 a band is four rows, so the grey of bands 3 and 4 covers rows 12 to 19. The
      // tests after it paint from back to front, which is why the border comes last.
      const uint32_t band = (y * 8) / image->height;  // 0..7 across the height
      uint8_t r = 16, g = 32, b = uint8_t(96 + 16 * (y % 8));
      if (band >= 3 && band <= 4) r = g = b = 96;
      // At height 32 these are rows 15 and 16, with four white pixels and then four left as they
      // were.
      if ((y == image->height / 2 || y == image->height / 2 - 1) && (x / 4) % 2 == 0) r = g = b = 255;
      if (x < 2 || y < 2 || x + 2 >= image->width || y + 2 >= image->height) r = 240, g = 200, b = 32;
      SetPixel(image, x, y, r, g, b);
    }
  }
}

ZMGenImage Blank(uint32_t width, uint32_t height) {
  ZMGenImage image;
  image.width = width;
  image.height = height;
  image.rgba.assign(std::size_t(width) * height * 4, 0);
  return image;
}

}  // namespace

ZMGenImage ZMGenBannerPicture() {
  ZMGenImage image = Blank(kZMGenBannerWidth, kZMGenBannerHeight);
  DrawTrack(&image);
  return image;
}

ZMGenImage ZMGenIconPicture() {
  ZMGenImage image = Blank(kZMGenIconSize, kZMGenIconSize);
  DrawTrack(&image);
  return image;
}

std::vector<uint8_t> ZMGenRgb5a3(const ZMGenImage& image) {
  std::vector<uint8_t> out;
  out.reserve(std::size_t(image.width) * image.height * 2);
  for (uint32_t ty = 0; ty < image.height; ty += 4) {
    for (uint32_t tx = 0; tx < image.width; tx += 4) {
      // Each tile is read in full, so a size that is not a multiple of 4 would index past the row
      // or the image.
      for (uint32_t y = ty; y < ty + 4; ++y) {
        for (uint32_t x = tx; x < tx + 4; ++x) {
          const uint8_t* p = &image.rgba[(std::size_t(y) * image.width + x) * 4];
          uint16_t texel;
          if (p[3] == 255) {
            // The border colour 240, 200, 32 becomes 30, 25, 4 in five bits each, which gives
            // 0xFB24.
            texel = uint16_t(0x8000 | (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
          } else {
            // Alpha keeps three bits, at most 7 << 12, so the top bit stays clear and marks this
            // form. Alpha 128 gives 0x4000.
            texel = uint16_t((p[3] >> 5) << 12 | (p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4));
          }
          out.push_back(uint8_t(texel >> 8));
          out.push_back(uint8_t(texel));
        }
      }
    }
  }
  return out;
}

std::vector<uint8_t> ZMGenBannerFile(const ZMGenImage& banner) {
  std::vector<uint8_t> out(kZMGenBannerFileSize, 0);
  std::memcpy(out.data(), "BNR1", 4);
  const std::vector<uint8_t> texels = ZMGenRgb5a3(banner);
  std::copy(texels.begin(), texels.end(), out.begin() + 32);
  // The names: short game name (32), short maker (32), long game name (64),
  // long maker (64), description (128).
  struct Text {
    std::size_t offset;
    const char* text;
  };
  // The banner must be 96 x 32: its 6144 texel bytes put the names at 6176, and their 320 bytes
  // end exactly at kZMGenBannerFileSize.
  const std::size_t names = 32 + texels.size();
  const Text texts[] = {{0, "Zarmindale"},
                        {32, "Zarmindale developers"},
                        {64, "Zarmindale"},
                        {128, "Zarmindale developers"},
                        {192, "Slot-car racing, split screen."}};
  // strlen leaves out the final zero; the zeroed buffer ends each text, as long as it is shorter
  // than its field.
  for (const Text& t : texts) std::memcpy(out.data() + names + t.offset, t.text, std::strlen(t.text));
  return out;
}

std::vector<uint8_t> ZMGenTexturePalette(const ZMGenImage& image) {
  // Header (12 bytes), one table entry (8), the image header (36) and the
  // texels from offset 64, aligned to 32 bytes.
  const std::vector<uint8_t> texels = ZMGenRgb5a3(image);
  // The headers take 12 + 8 + 36 = 56 bytes, and 64 is the next multiple of 32.
  std::vector<uint8_t> out(64 + texels.size(), 0);
  PutBE32(&out, 0, kPaletteVersion);
  PutBE32(&out, 4, 1);
  PutBE32(&out, 8, 12);
  PutBE32(&out, 12, 20);  // image header
  PutBE32(&out, 16, 0);   // no colour palette
  PutBE16(&out, 20, image.height);
  PutBE16(&out, 22, image.width);
  PutBE32(&out, 24, kFormatRgb5a3);
  PutBE32(&out, 28, 64);
  // Wrap s and t 0 (clamp), filters 1 (linear), bias 0, levels 0..0.
  PutBE32(&out, 40, 1);
  PutBE32(&out, 44, 1);
  std::copy(texels.begin(), texels.end(), out.begin() + 64);
  return out;
}
