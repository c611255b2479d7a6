/*
 * Colour and depth are reduced to the pixel format when they are written, not when they are read,
 * so the planes hold displayable values and reads only force alpha to 255. Whoever stores through
 * the plane pointers must first pass values through StoredColor and StoredDepth. Changing the
 * format converts nothing already stored.
 */
#include "platform/gx/GXEfb.h"

#include <algorithm>
#include <cstring>

GXEfb::GXEfb() : color_(kWidth * kHeight), depth_(kWidth * kHeight) { Reset(); }

void GXEfb::Reset() {
  format_ = GX_PF_RGB8_Z24;
  std::fill(color_.begin(), color_.end(), 0u);
  std::fill(depth_.begin(), depth_.end(), GX_MAX_DEPTH);
}

u32 GXEfb::StoredColor(u32 rgba) const {
  if (format_ != GX_PF_RGB565_Z16) return rgba;
  const u32 r = GXRed(rgba) >> 3, g = GXGreen(rgba) >> 2, b = GXBlue(rgba) >> 3;
  // Red 0x87 keeps 0x10 and widens to 0x84; 0xFF stays 0xFF.
  return GXPackRGBA((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), GXAlpha(rgba));
}

u32 GXEfb::StoredDepth(u32 depth) const {
  depth &= GX_MAX_DEPTH;
  if (format_ != GX_PF_RGB565_Z16) return depth;
  const u32 q = depth >> 8;  // 16 bits, widened back by repeating the top byte
  // Depth 0x123456 is stored as 0x123412, and the far depth 0xFFFFFF stays itself.
  return (q << 8) | (q >> 8);
}

u32 GXEfb::ReadColor(u32 x, u32 y) const { return Color(x, y) | 0xFF000000u; }

void GXEfb::WriteColor(u32 x, u32 y, u32 rgba, bool color, bool alpha) {
  u32& dst = color_[Offset(x, y)];
  const u32 stored = StoredColor(rgba);
  u32 mask = (color ? 0x00FFFFFFu : 0u) | (alpha ? 0xFF000000u : 0u);
  dst = (dst & ~mask) | (stored & mask);
}

void GXEfb::ReadLine(const u32* plane, u32 x, u32 y, u32 n, u32* out) {
  // A line's pixels lie four at a time, one block apart.
  const u32 lead = std::min(n, (kBlock - x % kBlock) % kBlock);
  // From x = 6 two pixels lead up to column 8; the outer modulo makes an aligned x lead with none.
  for (u32 i = 0; i < lead; ++i) out[i] = plane[Offset(x + i, y)];
  x += lead;
  out += lead;
  n -= lead;
  for (; n >= kBlock; n -= kBlock, x += kBlock, out += kBlock) {
    std::memcpy(out, plane + Offset(x, y), kBlock * sizeof(u32));
  }
  for (u32 i = 0; i < n; ++i) out[i] = plane[Offset(x + i, y)];
}
