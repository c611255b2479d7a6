#include "platform/gx/GXCopy.h"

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
  const u32 clear = GXPackRGBA(s.copy.clearColor.r, s.copy.clearColor.g, s.copy.clearColor.b,
                               s.copy.clearColor.a);
  const u32 right = std::min(r.left + r.width, GXEfb::kWidth);
  const u32 bottom = std::min(r.top + r.height, GXEfb::kHeight);
  for (u32 y = r.top; y < bottom; ++y) {
    for (u32 x = r.left; x < right; ++x) {
      if (rs.colorUpdate || rs.alphaUpdate) s.efb.WriteColor(x, y, clear, rs.colorUpdate, rs.alphaUpdate);
      if (rs.zUpdate) s.efb.WriteDepth(x, y, s.copy.clearDepth);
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
void FilteredLine(const GXGpuState& s, const GXRect& src, u32 line, std::vector<u32>& out) {
  const GXEfb& efb = s.efb;
  out.resize(src.width);
  if (!s.copy.verticalFilterOn) {
    for (u32 x = 0; x < src.width; ++x) out[x] = efb.ReadColor(src.left + x, line);
    return;
  }
  const u8* f = s.copy.verticalFilter;
  const u32 weights[3] = {u32{f[0]} + f[1], u32{f[2]} + f[3] + f[4], u32{f[5]} + f[6]};
  const u32 lines[3] = {line > src.top ? line - 1 : line, line,
                        line + 1 < src.top + src.height ? line + 1 : line};
  for (u32 x = 0; x < src.width; ++x) {
    u32 acc[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      const u32 c = efb.ReadColor(src.left + x, lines[k]);
      acc[0] += GXRed(c) * weights[k];
      acc[1] += GXGreen(c) * weights[k];
      acc[2] += GXBlue(c) * weights[k];
    }
    out[x] = GXPackRGBA(std::min(255u, (acc[0] + 32) / 64), std::min(255u, (acc[1] + 32) / 64),
                        std::min(255u, (acc[2] + 32) / 64), 255);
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

}  // namespace

void GXRgbPairToYCbCr(u32 rgba0, u32 rgba1, u8 out[4]) {
  auto luma = [](u32 c) {
    return Clamp255(16 + RoundShift(kYR * s32(GXRed(c)) + kYG * s32(GXGreen(c)) + kYB * s32(GXBlue(c))));
  };
  // Chroma of the mean colour, kept at twice the scale for the rounding.
  const s32 r = s32(GXRed(rgba0) + GXRed(rgba1));
  const s32 g = s32(GXGreen(rgba0) + GXGreen(rgba1));
  const s32 b = s32(GXBlue(rgba0) + GXBlue(rgba1));
  out[0] = luma(rgba0);
  out[1] = Clamp255(128 + ((kCbR * r + kCbG * g + kCbB * b + kOne) >> 17));
  out[2] = luma(rgba1);
  out[3] = Clamp255(128 + ((kCrR * r + kCrG * g + kCrB * b + kOne) >> 17));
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
    std::vector<u32> row;
    for (u32 j = 0; j < lines; ++j) {
      const u32 line = src.top + static_cast<u32>(u64(j) * src.height / lines);
      FilteredLine(s, src, line, row);
      u8* out = dest + std::size_t(j) * stride * 2;
      for (u32 x = 0; x < width; x += 2) {
        const u32 second = x + 1 < width ? row[x + 1] : row[x];
        u8 yuv[4];
        GXRgbPairToYCbCr(row[x], second, yuv);
        const u32 bytes = x + 1 < width ? 4 : 2;
        if (bytes == 4) {
          std::memcpy(out + x * 2, yuv, 4);
        } else {
          out[x * 2] = yuv[0];
          out[x * 2 + 1] = yuv[1];
        }
      }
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
