#include "platform/gx/GXCopy.h"

// The copies touch every pixel of a frame: let the compiler vectorise their
// line loops whatever the build's optimisation level.
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")

#include <algorithm>
#include <vector>

#include "platform/gx/GXGpu.h"
#include "platform/os/os.h"

namespace {

// Fixed-point BT.601 studio-range coefficients, scaled by 65536.
constexpr s32 kOne = 65536;
constexpr s32 kYR = 16829, kYG = 33039, kYB = 6416;     // 0.25679 0.50413 0.09791
constexpr s32 kCbR = -9714, kCbG = -19070, kCbB = 28784;  // -0.14822 -0.29099 0.43922
constexpr s32 kCrR = 28784, kCrG = -24103, kCrB = -4681;  // 0.43922 -0.36779 -0.07143
constexpr s32 kInvY = 76309;                               // 1.16438
constexpr s32 kInvRCr = 104597, kInvGCb = -25675, kInvGCr = -53279, kInvBCb = 132201;

u8 Clamp255(s32 v) { return static_cast<u8>(std::clamp(v, 0, 255)); }

s32 RoundShift(s32 v) { return (v + kOne / 2) >> 16; }

// Clears the rectangle as a clearing copy does: colour while colour update
// is on, alpha while alpha update is on, depth while depth writing is on.
void ClearRect(GXGpuState& s, const GXRect& r) {
  const GXRasterState& rs = s.raster;
  const u32 clear = s.efb.StoredColor(GXPackRGBA(s.copy.clearColor.r, s.copy.clearColor.g,
                                                 s.copy.clearColor.b, s.copy.clearColor.a));
  const u32 mask = (rs.colorUpdate ? 0x00FFFFFFu : 0u) | (rs.alphaUpdate ? 0xFF000000u : 0u);
  const u32 depth = s.efb.StoredDepth(s.copy.clearDepth);
  const u32 right = std::min(r.left + r.width, GXEfb::kWidth);
  const u32 bottom = std::min(r.top + r.height, GXEfb::kHeight);
  if (right <= r.left) return;
  for (u32 y = r.top; y < bottom; ++y) {
    u32* color = s.efb.ColorPlane() + std::size_t(y) * GXEfb::kWidth;
    if (mask == 0xFFFFFFFFu) {
      std::fill(color + r.left, color + right, clear);
    } else if (mask != 0) {
      for (u32 x = r.left; x < right; ++x) color[x] = (color[x] & ~mask) | (clear & mask);
    }
    if (rs.zUpdate) {
      u32* z = s.efb.DepthPlane() + std::size_t(y) * GXEfb::kWidth;
      std::fill(z + r.left, z + right, depth);
    }
  }
}

u32 Average(u32 a, u32 b, u32 c, u32 d, u32 shift) {
  return (((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF) +
          ((d >> shift) & 0xFF) + 2) / 4;
}

// One source line of the display copy, through the vertical filter when it
// is on: taps 0-1 weigh the line above, 2-4 the line itself, 5-6 the line
// below, in 64ths; lines beyond the rectangle repeat its edge lines.
void FilteredLine(GXGpuState& s, const GXRect& src, u32 line, std::vector<u32>& out) {
  out.resize(src.width);
  const u32* plane = s.efb.ColorPlane();
  const u32* __restrict row = plane + std::size_t(line) * GXEfb::kWidth + src.left;
  if (!s.copy.verticalFilterOn) {
    std::copy(row, row + src.width, out.begin());
    return;
  }
  const u8* f = s.copy.verticalFilter;
  const u32 w0 = u32{f[0]} + f[1], w1 = u32{f[2]} + f[3] + f[4], w2 = u32{f[5]} + f[6];
  const u32* __restrict above = plane + std::size_t(line > src.top ? line - 1 : line) * GXEfb::kWidth + src.left;
  const u32* __restrict below =
      plane + std::size_t(line + 1 < src.top + src.height ? line + 1 : line) * GXEfb::kWidth + src.left;
  if (w0 + w1 + w2 <= 64) {
    // Byte by byte (alpha included, the copy ignores it): with weights of
    // at most 64 in all, every sum fits 16 bits and every result 8.
    const u8* __restrict a8 = reinterpret_cast<const u8*>(above);
    const u8* __restrict b8 = reinterpret_cast<const u8*>(row);
    const u8* __restrict c8 = reinterpret_cast<const u8*>(below);
    u8* __restrict d8 = reinterpret_cast<u8*>(out.data());
    const u16 v0 = static_cast<u16>(w0), v1 = static_cast<u16>(w1), v2 = static_cast<u16>(w2);
    for (u32 i = 0; i < src.width * 4; ++i) {
      d8[i] = static_cast<u8>((u16(a8[i] * v0) + u16(b8[i] * v1) + u16(c8[i] * v2) + 32) >> 6);
    }
    return;
  }
  for (u32 x = 0; x < src.width; ++x) {
    const u32 a = above[x], b = row[x], c = below[x];
    auto channel = [&](u32 shift) {
      const u32 sum = ((a >> shift) & 0xFF) * w0 + ((b >> shift) & 0xFF) * w1 + ((c >> shift) & 0xFF) * w2;
      return std::min(255u, (sum + 32) / 64);
    };
    out[x] = GXPackRGBA(channel(0), channel(8), channel(16), 0);
  }
}

// The source rectangle clipped to the embedded frame buffer.
GXRect ClipToEfb(GXRect r) {
  r.left = std::min(r.left, GXEfb::kWidth);
  r.top = std::min(r.top, GXEfb::kHeight);
  r.width = std::min(r.width, GXEfb::kWidth - r.left);
  r.height = std::min(r.height, GXEfb::kHeight - r.top);
  return r;
}

// Studio-range results never leave 16-240, so no clamping is needed.
inline u32 PackPair(u32 c0, u32 c1) {
  const s32 r0 = s32(GXRed(c0)), g0 = s32(GXGreen(c0)), b0 = s32(GXBlue(c0));
  const s32 r1 = s32(GXRed(c1)), g1 = s32(GXGreen(c1)), b1 = s32(GXBlue(c1));
  const s32 y0 = (kYR * r0 + kYG * g0 + kYB * b0 + (16 << 16) + kOne / 2) >> 16;
  const s32 y1 = (kYR * r1 + kYG * g1 + kYB * b1 + (16 << 16) + kOne / 2) >> 16;
  // Chroma of the pair's mean colour, kept at twice the scale for the rounding.
  const s32 r = r0 + r1, g = g0 + g1, b = b0 + b1;
  const s32 cb = (kCbR * r + kCbG * g + kCbB * b + (128 << 17) + kOne) >> 17;
  const s32 cr = (kCrR * r + kCrG * g + kCrB * b + (128 << 17) + kOne) >> 17;
  return u32(y0) | (u32(cb) << 8) | (u32(y1) << 16) | (u32(cr) << 24);
}

// One line of pixels to Y0 Cb Y1 Cr words, in memory order; an odd last
// pixel pairs with itself and writes only its half. `words` is scratch.
void ConvertLine(const u32* __restrict row, u32 width, u32* __restrict words, u8* out) {
  const u32 pairs = width / 2;
  for (u32 i = 0; i < pairs; ++i) words[i] = PackPair(row[2 * i], row[2 * i + 1]);
  std::memcpy(out, words, std::size_t(pairs) * 4);  // bytes Y0, Cb, Y1, Cr on this little-endian host
  if (width & 1) {
    const u32 word = PackPair(row[width - 1], row[width - 1]);
    out[4 * pairs] = static_cast<u8>(word);
    out[4 * pairs + 1] = static_cast<u8>(word >> 8);
  }
}

}  // namespace

void GXRgbPairToYCbCr(u32 rgba0, u32 rgba1, u8 out[4]) {
  const u32 word = PackPair(rgba0, rgba1);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<u8>(word >> (8 * i));
}

void GXYCbCrToRgb(u8 y, u8 cb, u8 cr, u8 rgb[3]) {
  const s32 l = kInvY * (s32(y) - 16);
  const s32 u = s32(cb) - 128, v = s32(cr) - 128;
  rgb[0] = Clamp255(RoundShift(l + kInvRCr * v));
  rgb[1] = Clamp255(RoundShift(l + kInvGCb * u + kInvGCr * v));
  rgb[2] = Clamp255(RoundShift(l + kInvBCb * u));
}

void GXXfbToRgb(const u8* xfb, u32 stridePixels, u32 width, u32 height, u8* rgb) {
  for (u32 y = 0; y < height; ++y) {
    const u8* row = xfb + std::size_t(y) * stridePixels * 2;
    u8* out = rgb + std::size_t(y) * width * 3;
    for (u32 x = 0; x < width; ++x) {
      const u8* pair = row + (x & ~1u) * 2;
      GXYCbCrToRgb(pair[(x & 1) ? 2 : 0], pair[1], pair[3], out + x * 3);
    }
  }
}

u32 GXDispCopyLines(u32 srcHeight, f32 yScale) {
  if (!(yScale > 0.0f)) return 0;
  return static_cast<u32>(static_cast<f32>(srcHeight) * yScale);
}

u32 GXRgba8ArOffset(u32 x, u32 y, u32 width) {
  const u32 tilesAcross = (width + 3) / 4;
  const u32 tile = (y / 4) * tilesAcross + x / 4;
  return tile * 64 + ((y % 4) * 4 + x % 4) * 2;
}

bool GXTexTileInfo(u32 format, u32* tileWidth, u32* tileHeight, u32* tileBytes) {
  u32 w = 4, h = 4, bytes = 32;
  switch (format) {
    case GX_TF_RGB565:
    case GX_TF_RGB5A3:
      break;
    case GX_TF_RGBA8:
      bytes = 64;
      break;
    case GX_TF_C8:
      w = 8;
      break;
    case GX_TF_CMPR:
      w = 8;
      h = 8;
      break;
    default:
      return false;
  }
  *tileWidth = w;
  *tileHeight = h;
  *tileBytes = bytes;
  return true;
}

void GXExecCopyDisp(u8* dest, bool clear) {
  GXGpuState& s = GXHostGpuState();
  const GXRect src = ClipToEfb(s.copy.dispSrc);
  const u32 stride = s.copy.dispDstWidth;
  const u32 lines = std::min(GXDispCopyLines(src.height, s.copy.dispYScale), s.copy.dispDstHeight);
  const u32 width = std::min(src.width, stride);
  if (dest != nullptr && stride > 0 && lines > 0 && width > 0) {
    std::vector<u32> row, words(src.width / 2 + 1);
    for (u32 j = 0; j < lines; ++j) {
      const u32 line = src.top + static_cast<u32>(u64(j) * src.height / lines);
      FilteredLine(s, src, line, row);
      ConvertLine(row.data(), width, words.data(), dest + std::size_t(j) * stride * 2);
    }
  }
  if (clear) ClearRect(s, src);
  GXGpuDisplayCopyDone();
}

void GXExecCopyTex(u8* dest, bool clear) {
  GXGpuState& s = GXHostGpuState();
  const GXRect src = ClipToEfb(s.copy.texSrc);
  const u32 step = s.copy.texMipmap ? 2 : 1;
  const u32 width = std::min(s.copy.texDstWidth, src.width / step);
  const u32 height = std::min(s.copy.texDstHeight, src.height / step);
  if (dest != nullptr && s.copy.texFormat != GX_TF_RGBA8) {
    static bool reported = false;
    if (!reported) OSReport("GX: texture copy into format %u not supported\n", s.copy.texFormat);
    reported = true;
  } else if (dest != nullptr) {
    const u32 stride = s.copy.texDstWidth;
    for (u32 y = 0; y < height; ++y) {
      for (u32 x = 0; x < width; ++x) {
        const u32 sx = src.left + x * step, sy = src.top + y * step;
        u32 c = s.efb.ReadColor(sx, sy);
        if (step == 2) {
          const u32 c1 = s.efb.ReadColor(sx + 1, sy), c2 = s.efb.ReadColor(sx, sy + 1),
                    c3 = s.efb.ReadColor(sx + 1, sy + 1);
          c = GXPackRGBA(Average(c, c1, c2, c3, 0), Average(c, c1, c2, c3, 8),
                         Average(c, c1, c2, c3, 16), Average(c, c1, c2, c3, 24));
        }
        u8* ar = dest + GXRgba8ArOffset(x, y, stride);
        ar[0] = static_cast<u8>(GXAlpha(c));
        ar[1] = static_cast<u8>(GXRed(c));
        ar[32] = static_cast<u8>(GXGreen(c));
        ar[33] = static_cast<u8>(GXBlue(c));
      }
    }
  }
  if (clear) ClearRect(s, src);
}
