/*
 * Renders a scene twice, so that the two frames can be set against each other: RefRender works it
 * out in software, mostly in double precision, and RefDrawWithGX sends the same draws through the
 * GX calls. In the software path, vertices are transformed and lit, assembled into triangles or
 * widened lines, clipped against near and far, snapped to sixteenths of a pixel and filled, and
 * each covered pixel then goes through depth, texture, alpha, fog and blend steps. Renderer keeps
 * the current draw, its decoded texture, the clipped flag and the depth slack as members, which
 * have to be set before the pixels that read them are shaded. Where rounding could tip a result
 * either way, the pixel is marked unsure or given a slack instead of being treated as exact. Any
 * state added to one path needs its counterpart in the other, or the frames stop being comparable.
 * The last functions describe a scene as text and write images for a person to look at.
 */
#include "tests/platform/gx/GXReference.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <utility>

#include "platform/gx/GXEfb.h"
#include "platform/gx/GXHost.h"
#include "platform/gx/GXTev.h"
#include "platform/gx/GXTexGen.h"
#include "platform/vi/VIHost.h"

namespace {

// The largest 24-bit depth, 2^24 - 1; window depths from 0 to 1 are scaled by it.
constexpr f64 kMaxDepth = 16777215.0;
// Pixel centres closer than this to an edge (in pixels) may fall either way:
// vertex positions are snapped to sixteenths from single-precision values.
constexpr f64 kEdgeMargin = 0.125;

// ---- Texels -------------------------------------------------------------------

u32 Pack(u32 r, u32 g, u32 b, u32 a) { return r | g << 8 | b << 16 | a << 24; }
// Channel 0 is the low byte, red, and channel 3 is alpha, matching the layout Pack builds. Loops
// that stop at 3 therefore leave alpha alone.
u32 Channel(u32 c, int i) { return (c >> (8 * i)) & 0xFF; }

// Widens by repeating the top bits in the empty low ones, so both ends of the range are reached:
// 31 becomes 248 | 7 = 255, 16 becomes 128 | 4 = 132, and 0 stays 0. The three helpers below work
// the same way.
u32 Bits5(u32 v) { return v << 3 | v >> 2; }
u32 Bits6(u32 v) { return v << 2 | v >> 4; }
u32 Bits4(u32 v) { return v << 4 | v; }
u32 Bits3(u32 v) { return v << 5 | v << 2 | v >> 1; }

// Red is taken without a mask, so v must not exceed 16 bits; values read by Be16 meet that.
u32 Rgb565(u32 v) { return Pack(Bits5(v >> 11), Bits6((v >> 5) & 63), Bits5(v & 31), 255); }
// The top bit picks the layout. When set, three 5-bit colours follow and the texel is opaque; when
// clear, 3 bits of alpha precede three 4-bit colours. So 0xFFFF is opaque white, and 0x0FFF is
// white with alpha 0.
u32 Rgb5a3(u32 v) {
  if (v >> 15) return Pack(Bits5((v >> 10) & 31), Bits5((v >> 5) & 31), Bits5(v & 31), 255);
  return Pack(Bits4((v >> 8) & 15), Bits4((v >> 4) & 15), Bits4(v & 15), Bits3((v >> 12) & 7));
}
// Texture and palette data is big-endian whatever the host's byte order, so it is assembled byte
// by byte.
u32 Be16(const u8* p) { return u32{p[0]} << 8 | p[1]; }

// One decoded mipmap level, row by row without tiles. At checks no bounds: coordinates have to
// pass through WrapIndex first.
struct Level {
  u32 w, h;
  std::vector<u32> texels;
  u32 At(s64 x, s64 y) const { return texels[static_cast<size_t>(y * w + x)]; }
};

// Tile sizes and bytes per tile of each format.
void TileOf(GXTexFmt f, u32& tw, u32& th, u32& bytes) {
  tw = f == GX_TF_C8 || f == GX_TF_CMPR ? 8 : 4;
  th = f == GX_TF_CMPR ? 8 : 4;
  bytes = f == GX_TF_RGBA8 ? 64 : 32;
}

// Texel (x, y) within a tile of the format at p.
u32 TileTexel(const RefTexture& tex, const u8* p, u32 x, u32 y) {
  switch (tex.format) {
    case GX_TF_RGB565:
      return Rgb565(Be16(p + 2 * (y * 4 + x)));
    case GX_TF_RGB5A3:
      return Rgb5a3(Be16(p + 2 * (y * 4 + x)));
    // The 64-byte tile is split in halves: the first 32 bytes hold alpha and red pairs, the second
    // 32 green and blue pairs. Texel i has its pairs at 2 * i in each half.
    case GX_TF_RGBA8: {
      const u32 i = y * 4 + x;
      return Pack(p[2 * i + 1], p[32 + 2 * i], p[33 + 2 * i], p[2 * i]);
    }
    // The tile holds one index byte per texel, and each palette entry is two bytes, so the palette
    // needs 512 bytes if all 256 indices can occur.
    case GX_TF_C8: {
      const u32 e = Be16(tex.tlut.data() + 2 * p[y * 8 + x]);
      return tex.tlutFormat == GX_TL_RGB5A3 ? Rgb5a3(e)
             : tex.tlutFormat == GX_TL_IA8  ? Pack(e & 255, e & 255, e & 255, e >> 8)
                                            : Rgb565(e);
    }
    default: {  // CMPR: four 4 x 4 blocks, left to right, top to bottom
      // Each block is 8 bytes: two RGB565 endpoints, then a byte of 2-bit indices per row with the
      // leftmost texel in the top bits. Texel (5, 2) lies in block 1, takes byte 4 + 2 and shifts
      // right by 6 - 2 * 1 = 4.
      const u8* block = p + 8 * ((y / 4) * 2 + x / 4);
      const u32 e0 = Be16(block), e1 = Be16(block + 2);
      const u32 c0 = Rgb565(e0), c1 = Rgb565(e1);
      const u32 index = (block[4 + y % 4] >> (6 - 2 * (x % 4))) & 3;
      if (index < 2) return index == 0 ? c0 : c1;
      u32 out = 0;
      for (int i = 0; i < 3; ++i) {
        const u32 a = Channel(c0, i), b = Channel(c1, i);
        // The order of the raw endpoints selects the mode. With e0 > e1, indices 2 and 3 are the
        // points a third and two thirds of the way from c0 to c1. Otherwise both give the average,
        // and index 3 differs just in having alpha 0. The comparison must use e0 and e1, not the
        // expanded colours.
        const u32 v = e0 > e1 ? (index == 2 ? (2 * a + b) / 3 : (a + 2 * b) / 3) : (a + b) / 2;
        out |= v << (8 * i);
      }
      // The transparent fourth colour of a three-colour block.
      const bool transparent = e0 <= e1 && index == 3;
      return out | (transparent ? 0u : 0xFF000000u);
    }
  }
}

// Unpacks the tiled image into plain levels, the base first. Without mipmaps there is a single
// level. The image data must hold all the levels counted here one after another, as nothing checks
// its size.
std::vector<Level> DecodeTexture(const RefTexture& tex) {
  u32 levels = 1;
  if (tex.mipmap) {
    u32 most = 1;
    // Counts the halvings down to one texel: a 64 x 16 texture gives 7 levels.
    for (u32 size = std::max(tex.width, tex.height); size > 1; size /= 2) ++most;
    // Stops at the last level that maxLod can reach. A maxLod of 2.5 blends levels 2 and 3, so
    // ceil(2.5) + 1 = 4 levels are decoded.
    levels = std::min<u32>(most, static_cast<u32>(std::ceil(std::clamp(tex.maxLod, 0.0f, 10.0f))) + 1);
  }
  std::vector<Level> out;
  const u8* p = tex.image.data();
  u32 w = tex.width, h = tex.height;
  u32 tw, th, bytes;
  TileOf(tex.format, tw, th, bytes);
  for (u32 l = 0; l < levels; ++l) {
    Level level{w, h, std::vector<u32>(size_t{w} * h)};
    // Partly filled tiles still take up a whole tile, so the counts round up; a 2 x 2 level of a 4
    // x 4 tiled format occupies one full tile.
    const u32 tilesX = (w + tw - 1) / tw, tilesY = (h + th - 1) / th;
    for (u32 y = 0; y < h; ++y)
      for (u32 x = 0; x < w; ++x)
        level.texels[y * w + x] = TileTexel(tex, p + ((y / th) * tilesX + x / tw) * bytes, x % tw, y % th);
    // The next level starts right after this one's padded tiles, so p has to advance by the padded
    // size and not by w * h.
    p += tilesX * tilesY * bytes;
    out.push_back(std::move(level));
    // Each side halves on its own and stops at 1, so a 8 x 2 level is followed by 4 x 1 and then 2
    // x 1.
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  return out;
}

// Brings any texel index into 0 to n - 1. The remainder is negative for a negative i, hence the
// added period. Mirroring has a period of 2 * n whose second half runs backwards: with n = 4,
// index 4 gives 3, and -1 becomes 7 and then 8 - 1 - 7 = 0.
s64 WrapIndex(s64 i, s64 n, GXTexWrapMode mode) {
  if (mode == GX_CLAMP) return std::clamp<s64>(i, 0, n - 1);
  s64 m = i % (mode == GX_MIRROR ? 2 * n : n);
  if (m < 0) m += mode == GX_MIRROR ? 2 * n : n;
  return m < n ? m : 2 * n - 1 - m;
}

// f counts 256ths, from 0 for a to 256 for b, and the result is truncated: halfway between 0 and
// 255 gives 127.
u32 Lerp8(u32 a, u32 b, u32 f) {
  u32 out = 0;
  for (int i = 0; i < 4; ++i) out |= ((Channel(a, i) * (256 - f) + Channel(b, i) * f) >> 8) << (8 * i);
  return out;
}

// Whether v lies within eps of a whole number.
bool NearWhole(f64 v, f64 eps) { return std::fabs(v - std::round(v)) < eps; }

// s and t are in units of the whole texture, so the same pair serves each level. unsure is only
// ever raised here, never cleared, so callers can pass one flag through several samples.
u32 SampleLevel(const RefTexture& tex, const Level& l, f64 s, f64 t, bool linear, bool& unsure) {
  const f64 u = s * l.w, v = t * l.h;
  if (!linear) {
    // Close to a texel border, a tiny error in the coordinate picks another texel. The linear path
    // needs no such mark, because its weights change gradually across the border.
    unsure |= NearWhole(u, 1e-3) || NearWhole(v, 1e-3);
    return l.At(WrapIndex(static_cast<s64>(std::floor(u)), l.w, tex.wrapS),
                WrapIndex(static_cast<s64>(std::floor(v)), l.h, tex.wrapT));
  }
  // Weights in 256ths of a texel.
  const s64 fu = static_cast<s64>(std::floor((u - 0.5) * 256)), fv = static_cast<s64>(std::floor((v - 0.5) * 256));
  // The shift and mask split the position into a whole texel and a weight, rounding down for
  // negative positions too. At u = 0.25, fu is -64, so x0 is -1 and wx is 192: a quarter of the
  // wrapped neighbour and three quarters of texel 0.
  const s64 x0 = fu >> 8, y0 = fv >> 8;
  const u32 wx = static_cast<u32>(fu & 255), wy = static_cast<u32>(fv & 255);
  // Both neighbours are wrapped separately, since at the border they can come from opposite sides
  // of the level.
  const s64 xa = WrapIndex(x0, l.w, tex.wrapS), xb = WrapIndex(x0 + 1, l.w, tex.wrapS);
  const s64 ya = WrapIndex(y0, l.h, tex.wrapT), yb = WrapIndex(y0 + 1, l.h, tex.wrapT);
  return Lerp8(Lerp8(l.At(xa, ya), l.At(xb, ya), wx), Lerp8(l.At(xa, yb), l.At(xb, yb), wx), wy);
}

// Samples at (s, t) with the footprint's level of detail.
u32 Sample(const RefTexture& tex, const std::vector<Level>& levels, f64 s, f64 t, f64 lod, bool& unsure) {
  // With one level and equal filters the level of detail cannot change the result, so it is not
  // looked at.
  const bool hasLevels = levels.size() > 1 || tex.minFilter != tex.magFilter;
  if (!hasLevels) return SampleLevel(tex, levels[0], s, t, tex.magFilter != GX_NEAR, unsure);
  // The sign of lod decides between the two filters, so a value near zero could select either.
  if (tex.minFilter != tex.magFilter) unsure |= std::fabs(lod) < 1e-3;
  // Zero or below means the texture is magnified: base level, magnification filter.
  if (lod <= 0) return SampleLevel(tex, levels[0], s, t, tex.magFilter != GX_NEAR, unsure);
  // The cap by decoded levels keeps the indices below in range even when maxLod asks for more than
  // the texture has.
  const f64 maxLod = std::min<f64>(tex.maxLod, static_cast<f64>(levels.size() - 1));
  const f64 l = std::clamp(lod, 0.0, std::max(0.0, maxLod));
  const GXTexFilter f = tex.minFilter;
  const bool linear = f == GX_LINEAR || f == GX_LIN_MIP_NEAR || f == GX_LIN_MIP_LIN;
  const u32 last = static_cast<u32>(levels.size() - 1);
  if (f == GX_NEAR_MIP_NEAR || f == GX_LIN_MIP_NEAR) {
    // The nearest level changes at halves, so l = 1.5 gives level 2 while a hair less gives level
    // 1.
    unsure |= std::fabs(l - std::floor(l) - 0.5) < 1e-3;
    return SampleLevel(tex, levels[std::min(last, static_cast<u32>(std::floor(l + 0.5)))], s, t, linear, unsure);
  }
  if (f == GX_NEAR_MIP_LIN || f == GX_LIN_MIP_LIN) {
    const u32 l0 = std::min(last, static_cast<u32>(std::floor(l)));
    // The fraction in 256ths, truncated: l = 1.75 mixes levels 1 and 2 with a weight of 192.
    const u32 frac = static_cast<u32>((l - l0) * 256);
    const u32 c0 = SampleLevel(tex, levels[l0], s, t, linear, unsure);
    // Besides saving a sample, this keeps l0 + 1 from running past the last level.
    if (l0 == last || frac == 0) return c0;
    return Lerp8(c0, SampleLevel(tex, levels[l0 + 1], s, t, linear, unsure), frac);
  }
  // A minification filter without mipmapping stays on the base level however small the texture is
  // drawn.
  return SampleLevel(tex, levels[0], s, t, linear, unsure);
}

// ---- Texture stages -------------------------------------------------------------

// d + mix(a, b, c) per channel, c weighing 255 as a whole, clamped.
s32 Stage(s32 a, s32 b, s32 c, s32 d, s32 scale = 1) {
  // Stretches the weight so that 255 becomes 256 and returns b unchanged. Weights below 128 stay
  // as they are, and 128 becomes 129.
  c += c >> 7;
  // The scale applies to the whole sum before clamping, and the mix is truncated by the shift.
  // With a = d = 0, b = 255 and c = 128, the mix is 128, which a scale of 2 turns into 256 and the
  // clamp into 255.
  const s32 v = (d + ((a * (256 - c) + b * c) >> 8)) * scale;
  return std::clamp(v, 0, 255);
}

// Runs the selected program on each channel separately. ras is the interpolated vertex colour and
// tex the sampled texel, both packed as by Pack. The cases must agree with the stage inputs that
// SetTev sends to GX.
u32 Combine(const RefDraw& d, u32 ras, u32 tex) {
  u32 out = 0;
  for (int i = 0; i < 4; ++i) {
    const s32 r = static_cast<s32>(Channel(ras, i)), t = static_cast<s32>(Channel(tex, i));
    // The constant's alpha reads as one: there is no selection of a constant alpha.
    const s32 k = i == 3 ? 255 : static_cast<s32>((&d.konst.r)[i]);
    s32 v;
    switch (d.tev) {
      case RefTev::kModulate:
        // The product of texture and vertex colour: 200 with a weight of 128 gives 200 * 129 >> 8
        // = 100.
        v = Stage(0, t, r, 0);
        break;
      case RefTev::kReplace:
        v = t;
        break;
      case RefTev::kDecal:
        // The texture's alpha moves the colour from the vertex colour to the texel, while the
        // result's alpha is the vertex's own.
        v = i == 3 ? r : Stage(r, t, static_cast<s32>(Channel(tex, 3)), 0);
        break;
      case RefTev::kTwoStage:
        // The inner stage is texture times constant, already clamped to a byte; the outer one adds
        // the vertex colour and doubles the sum. Alpha adds the vertex value whole instead of at
        // half, so 40 and 60 give (40 + 60) * 2 = 200.
        v = Stage(0, r, i == 3 ? 255 : 128, Stage(0, t, k, 0), 2);
        break;
      default:
        v = r;
        break;
    }
    out |= static_cast<u32>(v) << (8 * i);
  }
  return out;
}

// ---- Vertices ---------------------------------------------------------------------

struct Vtx {
  // Position before the division by w. Clipping happens in this space, where attributes can still
  // be mixed linearly.
  f64 clip[4];
  f64 color[4];  // 0-255, rounded per vertex
  f64 s, t;
  f64 eye;  // distance along the view axis, for fog
};

// Rounds to nearest with halves going up, and saturates outside 0 to 255.
u8 ToByte(f64 v) { return v <= 0 ? 0 : v >= 255 ? 255 : static_cast<u8>(std::floor(v + 0.5)); }

// Computes one vertex colour. pos and nrm are in view space, and the light positions and
// directions are read as being in that space too. rgba has red in its top byte, the reverse of the
// packing used for pixels.
void LightVertex(const RefDraw& d, const f64 pos[3], const f64 nrm[3], u32 rgba, f64 out[4]) {
  const f64 vtx[4] = {static_cast<f64>(rgba >> 24), static_cast<f64>((rgba >> 16) & 255),
                      static_cast<f64>((rgba >> 8) & 255), static_cast<f64>(rgba & 255)};
  const f64 reg[4] = {static_cast<f64>(d.material.r), static_cast<f64>(d.material.g), static_cast<f64>(d.material.b),
                      static_cast<f64>(d.material.a)};
  const f64* mat = d.materialFromVertex ? vtx : reg;
  // Without lighting the material passes straight through; it already consists of whole bytes.
  if (!d.lit) {
    for (int i = 0; i < 4; ++i) out[i] = mat[i];
    return;
  }
  f64 sum[4];
  // Light is gathered on a scale where 1 is full brightness, starting from the ambient colour.
  for (int i = 0; i < 4; ++i) sum[i] = (&d.ambient.r)[i] / 255.0;
  for (const GXLightObj& l : d.lights) {
    f64 L[3] = {l.px - pos[0], l.py - pos[1], l.pz - pos[2]};
    const f64 dist = std::sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2]);
    // A light exactly at the vertex has no direction; L then stays zero instead of being divided
    // by zero.
    if (dist > 0)
      for (f64& c : L) c /= dist;
    f64 diffuse = 1;
    if (d.diffFn != GX_DF_NONE) {
      diffuse = nrm[0] * L[0] + nrm[1] * L[1] + nrm[2] * L[2];
      // Without the clamp mode, a light behind the surface keeps its negative factor and takes
      // brightness away from the sum.
      if (d.diffFn == GX_DF_CLAMP) diffuse = std::max(diffuse, 0.0);
    }
    f64 atten = 1;
    if (d.attnFn == GX_AF_SPOT) {
      // L points from the vertex to the light, so the sign is turned to measure the angle along
      // the ray leaving the light. The cosine is 1 when the light's direction points straight at
      // the vertex.
      const f64 cosine = -(L[0] * l.dx + L[1] * l.dy + L[2] * l.dz);
      const f64 angular = std::max(0.0, l.a0 + l.a1 * cosine + l.a2 * cosine * cosine);
      // The angle term is divided by a quadratic in the distance; k0 = 1 with k1 = k2 = 0 means no
      // falloff.
      atten = angular / (l.k0 + l.k1 * dist + l.k2 * dist * dist);
    }
    for (int i = 0; i < 4; ++i) sum[i] += (&l.color.r)[i] / 255.0 * diffuse * atten;
  }
  // The sum is clamped once, after the last light, so that a negative contribution can still
  // cancel a light that goes over 1. The product is rounded to a byte here, before interpolation.
  for (int i = 0; i < 4; ++i) out[i] = ToByte(mat[i] * std::clamp(sum[i], 0.0, 1.0));
}

// Takes a vertex through the view matrix, then lighting, then the projection. Lighting needs the
// view-space position, which is why it cannot run on the clip coordinates.
Vtx Transform(const RefDraw& d, const RefVertex& v) {
  Vtx out{};
  f64 eye[3], nrm[3];
  for (int r = 0; r < 3; ++r) {
    // The fourth column is the translation. It applies to the position but not to the normal,
    // which uses the same 3 x 3 part; SetDrawState loads this matrix for normals as well.
    eye[r] = d.view[r][3];
    nrm[r] = 0;
    for (int c = 0; c < 3; ++c) {
      eye[r] += static_cast<f64>(d.view[r][c]) * v.pos[c];
      nrm[r] += static_cast<f64>(d.view[r][c]) * v.nrm[c];
    }
  }
  for (int r = 0; r < 4; ++r)
    out.clip[r] =
        d.projection[r][0] * eye[0] + d.projection[r][1] * eye[1] + d.projection[r][2] * eye[2] + d.projection[r][3];
  LightVertex(d, eye, nrm, v.rgba, out.color);
  out.s = v.s;
  out.t = v.t;
  // The view looks down negative z, so the sign change makes distances in front of the eye
  // positive.
  out.eye = -eye[2];
  return out;
}

// The point at fraction t from a to b, with t = 0 giving a. The colours mixed here may be
// fractional; they are not rounded again until a pixel is shaded.
Vtx Mix(const Vtx& a, const Vtx& b, f64 t) {
  Vtx o;
  for (int i = 0; i < 4; ++i) {
    o.clip[i] = a.clip[i] + (b.clip[i] - a.clip[i]) * t;
    o.color[i] = a.color[i] + (b.color[i] - a.color[i]) * t;
  }
  o.s = a.s + (b.s - a.s) * t;
  o.t = a.t + (b.t - a.t) * t;
  o.eye = a.eye + (b.eye - a.eye) * t;
  return o;
}

// Distance inside the near (z >= -w) and far (z <= 0) planes.
f64 PlaneDistance(const Vtx& v, int plane) { return plane == 0 ? v.clip[2] + v.clip[3] : -v.clip[2]; }

// Cuts a convex polygon against the near plane and then the far plane, feeding the result of the
// first into the second. Each plane can add a corner, so a triangle leaves with up to five, or
// with none. The sides of the view are not clipped; Fill bounds those by the scissor and image.
std::vector<Vtx> ClipPolygon(std::vector<Vtx> poly) {
  for (int plane = 0; plane < 2 && !poly.empty(); ++plane) {
    std::vector<Vtx> out;
    for (size_t i = 0; i < poly.size(); ++i) {
      const Vtx& a = poly[i];
      const Vtx& b = poly[(i + 1) % poly.size()];
      const f64 da = PlaneDistance(a, plane), db = PlaneDistance(b, plane);
      if (da >= 0) out.push_back(a);
      // The edge crosses the plane, and the new corner sits where the distance reaches zero: da =
      // 3 and db = -1 give t = 3 / 4. The signs differ here, so the divisor cannot be zero.
      if ((da >= 0) != (db >= 0)) out.push_back(Mix(a, b, da / (da - db)));
    }
    poly = std::move(out);
  }
  return poly;
}

// ---- Pixels ---------------------------------------------------------------------

struct Screen {
  // These stay unsnapped so that Line can offset them and snap again. Coverage and the attribute
  // planes use fx and fy instead.
  f64 x, y;    // pixels
  s64 fx, fy;  // sixteenths, rounded half away from zero
  f64 z;       // window depth
  f64 iw;      // 1 / w
  bool tie;    // the snapped position may be a sixteenth off
  bool exact;  // the snapped position is certain
  Vtx v;
};

// a is the incoming value and b the stored or reference one: GX_LESS passes when the new depth is
// nearer than the old.
bool Compare(GXCompare f, s64 a, s64 b) {
  switch (f) {
    case GX_NEVER:
      return false;
    case GX_LESS:
      return a < b;
    case GX_EQUAL:
      return a == b;
    case GX_LEQUAL:
      return a <= b;
    case GX_GREATER:
      return a > b;
    case GX_NEQUAL:
      return a != b;
    case GX_GEQUAL:
      return a >= b;
    default:
      return true;
  }
}

// The factor in 255ths for one channel of one side; source tells which side is being weighted,
// which matters just for the colour factors. Shade passes a destination alpha of 255, so
// GX_BL_DSTALPHA yields 255 and the default case 0.
u32 BlendFactor(GXBlendFactor f, bool source, const u32 src[4], const u32 dst[4], int ch) {
  switch (f) {
    case GX_BL_ZERO:
      return 0;
    case GX_BL_ONE:
      return 255;
    case GX_BL_DSTCLR:  // the other side's colour
      return source ? dst[ch] : src[ch];
    case GX_BL_INVDSTCLR:
      return 255 - (source ? dst[ch] : src[ch]);
    case GX_BL_SRCALPHA:
      return src[3];
    case GX_BL_INVSRCALPHA:
      return 255 - src[3];
    case GX_BL_DSTALPHA:
      return dst[3];
    default:
      return 255 - dst[3];
  }
}

// The clamp comes first, so rounding cannot exceed 255 and spill into the next channel when the
// value is shifted into place.
u32 RoundChannel(f64 v) { return static_cast<u32>(std::floor(std::clamp(v, 0.0, 255.0) + 0.5)); }

// Draws a scene in order into one image. Draw selects the state, Triangle and Line prepare
// geometry, Fill finds the pixels and Shade computes them. It holds a reference to the scene,
// which must outlive it.
class Renderer {
 public:
  // The frame starts black with zero alpha and the farthest depth, so under a less-than test the
  // first nearer surface wins.
  explicit Renderer(const RefScene& scene) : scene_(scene) {
    img_.width = scene.width;
    img_.height = scene.height;
    img_.color.assign(size_t{scene.width} * scene.height, 0);
    img_.depth.assign(img_.color.size(), 0xFFFFFF);
    img_.unsure.assign(img_.color.size(), 0);
    img_.depthSlack.assign(img_.color.size(), 0);
    img_.colorSlack.assign(img_.color.size(), 1);
  }

  // The order of the draws matters: blending and depth tests read what earlier draws left behind.
  RefImage Run() {
    for (const RefDraw& d : scene_.draws) Draw(d);
    return img_;
  }

 private:
  bool Depth16() const { return scene_.format == GX_PF_RGB565_Z16; }

  // Sets d_ and, for textured draws, levels_ before any primitive, since the later steps read
  // them. An untextured draw leaves the old levels in place, and Shade does not touch them then.
  void Draw(const RefDraw& d) {
    d_ = &d;
    if (d.tev != RefTev::kRasterised) levels_ = DecodeTexture(d.texture);
    for (const RefPrimitive& p : d.prims) {
      std::vector<Vtx> v;
      for (const RefVertex& rv : p.v) v.push_back(Transform(d, rv));
      const size_t n = v.size();
      switch (p.kind) {
        case GX_QUADS:
          // The index is added to rather than n reduced, because n is unsigned and would wrap
          // below 3. Leftover vertices that make no full quad are dropped. The quad splits along
          // the diagonal from its first to its third corner.
          for (size_t q = 0; q + 3 < n; q += 4) {
            Triangle(v[q], v[q + 1], v[q + 2]);
            Triangle(v[q], v[q + 2], v[q + 3]);
          }
          break;
        case GX_TRIANGLES:
          for (size_t i = 0; i + 2 < n; i += 3) Triangle(v[i], v[i + 1], v[i + 2]);
          break;
        case GX_TRIANGLESTRIP:
          for (size_t j = 0; j + 2 < n; ++j) {
            // Winding alternates along a strip, so odd triangles swap their first two corners: j =
            // 1 uses vertices 2, 1, 3. Without it, culling would remove every other triangle.
            if (j % 2 == 0)
              Triangle(v[j], v[j + 1], v[j + 2]);
            else
              Triangle(v[j + 1], v[j], v[j + 2]);
          }
          break;
        case GX_TRIANGLEFAN:
          for (size_t j = 0; j + 2 < n; ++j) Triangle(v[0], v[j + 1], v[j + 2]);
          break;
        case GX_LINES:
        case GX_LINESTRIP:
          // Separate lines advance by two vertices; a strip advances by one, so its segments share
          // ends.
          for (size_t k = 0; k + 1 < n; k += p.kind == GX_LINES ? 2 : 1) Line(v[k], v[k + 1]);
          break;
        default:
          break;  // points are not drawn
      }
    }
  }

  // Divides by w and maps into the viewport. A w that is zero, negative or not a number is
  // refused, and the caller then drops the primitive.
  bool ToScreen(const Vtx& v, Screen& s) const {
    const f64 w = v.clip[3];
    if (!(w > 0)) return false;
    const f32* vp = d_->viewport;
    // viewport holds x, y, width, height, near and far depth. From -1 to 1 becomes left to right:
    // with x = 0 and width 640, 0.5 gives 0.5 * 320 + 320 = 480. The next line flips the sign, as
    // y grows downwards on the screen.
    s.x = v.clip[0] / w * (vp[2] / 2.0) + (vp[0] + vp[2] / 2.0);
    s.y = v.clip[1] / w * (-vp[3] / 2.0) + (vp[1] + vp[3] / 2.0);
    // After the division, z runs from -1 at the near plane to 0 at the far plane. With depths 0
    // and 1, the near plane lands on 0 and the far plane on kMaxDepth.
    s.z = (vp[5] + (vp[5] - vp[4]) * (v.clip[2] / w)) * kMaxDepth;
    s.iw = 1 / w;
    s.v = v;
    Snap(s);
    return true;
  }
  // Derives the snapped position and both certainty flags from x and y. It must run again whenever
  // those change, as Line does after widening.
  static void Snap(Screen& s) {
    const auto snap = [](f64 p) { return static_cast<s64>(p * 16 + (p >= 0 ? 0.5 : -0.5)); };
    s.fx = snap(s.x);
    s.fy = snap(s.y);
    // Within a hair of half a sixteenth the processor's single-precision
    // position may round the other way, which moves the whole triangle's
    // planes.
    const auto tie = [](f64 p) { return std::fabs(std::fabs(p * 16 - std::trunc(p * 16)) - 0.5) < 1e-3; };
    s.tie = tie(s.x) || tie(s.y);
    // On a sixteenth already (as vertices placed on the pixel grid are): the
    // processor snaps it to the same place.
    const auto exact = [](f64 p) { return std::fabs(p * 16 - std::round(p * 16)) < 1e-6; };
    s.exact = exact(s.x) && exact(s.y);
  }

  // Clips, projects and fills one triangle. Clipping precedes ToScreen so that points behind the
  // near plane are cut off before the division by w.
  void Triangle(const Vtx& a, const Vtx& b, const Vtx& c) {
    const std::vector<Vtx> poly = ClipPolygon({a, b, c});
    if (poly.size() < 3) return;
    clipped_ = false;
    // Tested on the original corners, since those of the clipped polygon all lie inside. It must
    // be set before Fill, which reads it through DepthSlack.
    for (const Vtx* v : {&a, &b, &c}) clipped_ = clipped_ || PlaneDistance(*v, 0) < 0 || PlaneDistance(*v, 1) < 0;
    std::vector<Screen> s(poly.size());
    for (size_t i = 0; i < poly.size(); ++i)
      if (!ToScreen(poly[i], s[i])) return;
    // The clipped polygon is convex, so a fan from its first corner covers it, with the winding
    // kept for culling.
    for (size_t i = 1; i + 1 < s.size(); ++i) Fill(s[0], s[i], s[i + 1], true);
  }

  // Clips the two ends, then draws the line as two triangles forming a thin quad.
  void Line(const Vtx& a, const Vtx& b) {
    std::vector<Vtx> ends = {a, b};
    clipped_ = false;
    for (int plane = 0; plane < 2; ++plane) {
      const f64 da = PlaneDistance(ends[0], plane), db = PlaneDistance(ends[1], plane);
      // With both ends outside the same plane nothing remains. Past this test at most one end is
      // outside, so just one of the two cuts below can apply.
      if (da < 0 && db < 0) return;
      if (da < 0) ends[0] = Mix(ends[0], ends[1], da / (da - db));
      if (db < 0) ends[1] = Mix(ends[1], ends[0], db / (db - da));
      clipped_ = clipped_ || da < 0 || db < 0;
    }
    Screen p, q;
    if (!ToScreen(ends[0], p) || !ToScreen(ends[1], q)) return;
    const f64 dx = q.x - p.x, dy = q.y - p.y;
    if (dx == 0 && dy == 0) return;
    // A quad: the line widened across its minor axis.
    const f64 half = d_->lineWidth / 6.0 / 2;
    // A mostly horizontal line is widened vertically and a steep one horizontally, so its ends are
    // cut along the pixel grid and not square to the line.
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const f64 ox = xMajor ? 0 : half, oy = xMajor ? half : 0;
    if (std::fabs(std::fabs(dx) - std::fabs(dy)) < 1e-3) {
      // Near 45 degrees the processor may widen the line the other way.
      const auto px = [](f64 v) { return static_cast<s64>(std::floor(v)); };
      MarkBox(px(std::min(p.x, q.x) - half) - 1, px(std::min(p.y, q.y) - half) - 1, px(std::max(p.x, q.x) + half) + 1,
              px(std::max(p.y, q.y) + half) + 1);
    }
    // The corners go round the quad, both at p and then both at q, so the two triangles share the
    // diagonal from c[0] to c[2]. The copies keep the depth and attributes of their end, so these
    // do not vary across the width.
    Screen c[4] = {p, p, q, q};
    const f64 sign[4] = {-1, 1, 1, -1};
    for (int i = 0; i < 4; ++i) {
      c[i].x += sign[i] * ox;
      c[i].y += sign[i] * oy;
      Snap(c[i]);
    }
    // Culling is off because the winding of this quad depends on the line's direction.
    Fill(c[0], c[1], c[2], false);
    Fill(c[0], c[2], c[3], false);
  }

  // The box includes both corners and is cut to the image, so one lying wholly outside marks
  // nothing.
  void MarkBox(s64 x0, s64 y0, s64 x1, s64 y1) {
    for (s64 y = std::max<s64>(y0, 0); y <= std::min<s64>(y1, img_.height - 1); ++y)
      for (s64 x = std::max<s64>(x0, 0); x <= std::min<s64>(x1, img_.width - 1); ++x)
        img_.unsure[y * img_.width + x] = 1;
  }

  // Marks pixels whose centre is nearer than kEdgeMargin to one of the three edges. It measures to
  // the segment, not the endless line, so pixels beyond a corner are left alone.
  void MarkNearEdges(const Screen* v[3], s64 x0, s64 y0, s64 x1, s64 y1) {
    for (s64 y = std::max<s64>(y0, 0); y <= std::min<s64>(y1, img_.height - 1); ++y)
      for (s64 x = std::max<s64>(x0, 0); x <= std::min<s64>(x1, img_.width - 1); ++x)
        for (int i = 0; i < 3; ++i) {
          const Screen& p = *v[i];
          const Screen& q = *v[(i + 1) % 3];
          const f64 ex = (q.fx - p.fx) / 16.0, ey = (q.fy - p.fy) / 16.0;
          const f64 len = std::hypot(ex, ey);
          // Distance from the pixel centre to the edge's segment.
          const f64 rx = x + 0.5 - p.fx / 16.0, ry = y + 0.5 - p.fy / 16.0;
          // The nearest point as a fraction of the edge, held between its ends. An edge of no
          // length counts as a point, which avoids dividing by zero.
          const f64 along = len > 0 ? std::clamp((rx * ex + ry * ey) / (len * len), 0.0, 1.0) : 0.0;
          if (std::hypot(rx - along * ex, ry - along * ey) < kEdgeMargin) img_.unsure[y * img_.width + x] = 1;
        }
  }

  // Fills one triangle using integer edge functions on the snapped corners, so coverage itself has
  // no rounding error. cullable is false for lines.
  void Fill(const Screen& s0, const Screen& s1in, const Screen& s2in, bool cullable) {
    const Screen* v[3] = {&s0, &s1in, &s2in};
    // Twice the signed area in units of a 16th by a 16th of a pixel. As y points down, a positive
    // value means clockwise on the screen, which is treated as the front.
    const s64 area = (v[1]->fx - v[0]->fx) * (v[2]->fy - v[0]->fy) - (v[2]->fx - v[0]->fx) * (v[1]->fy - v[0]->fy);
    // The box has a pixel to spare on each side, which also covers the division rounding towards
    // zero for negative positions.
    const s64 bx0 = std::min({s0.fx, s1in.fx, s2in.fx}) / 16 - 1, bx1 = std::max({s0.fx, s1in.fx, s2in.fx}) / 16 + 1;
    const s64 by0 = std::min({s0.fy, s1in.fy, s2in.fy}) / 16 - 1, by1 = std::max({s0.fy, s1in.fy, s2in.fy}) / 16 + 1;
    bool culled = area == 0;
    if (cullable && d_->cull != GX_CULL_NONE) {
      culled = culled || d_->cull == GX_CULL_ALL || (d_->cull == GX_CULL_FRONT && area > 0) ||
               (d_->cull == GX_CULL_BACK && area < 0);
    }
    // Edges between certain positions are exact: the fill rule decides.
    if (!(s0.exact && s1in.exact && s2in.exact)) MarkNearEdges(v, bx0, by0, bx1, by1);
    // The edges are marked before this return, so a culled or empty triangle still flags its
    // borders: a slight shift of a corner can change the sign of a thin triangle's area.
    if (culled) return;
    // Swapping makes the area positive, so inside means a positive edge value for both windings.
    // Later steps take the corners from v, so weights and corners stay matched.
    if (area < 0) std::swap(v[1], v[2]);
    const f64 twiceArea = static_cast<f64>(std::llabs(area));
    // Computed once per triangle and before any pixel, because Shade compares against it and
    // stores it. The area is known not to be zero here, which Plane needs.
    slack_ = DepthSlack(v, bx1 - bx0, by1 - by0);
    const s64 sx0 = d_->scissor[0], sy0 = d_->scissor[1];
    // The scissor is a corner and a size; widening before the addition avoids 32-bit wrap, and the
    // image's size is a second bound.
    const s64 sx1 = std::min<s64>(s64{d_->scissor[0]} + d_->scissor[2], img_.width);
    const s64 sy1 = std::min<s64>(s64{d_->scissor[1]} + d_->scissor[3], img_.height);
    for (s64 y = std::max<s64>(by0, sy0); y <= std::min<s64>(by1, sy1 - 1); ++y) {
      for (s64 x = std::max<s64>(bx0, sx0); x <= std::min<s64>(bx1, sx1 - 1); ++x) {
        if (x < 0 || y < 0) continue;
        // The pixel's centre, half a pixel being 8 sixteenths.
        const s64 px = x * 16 + 8, py = y * 16 + 8;
        f64 bary[3];
        bool inside = true;
        for (int i = 0; i < 3 && inside; ++i) {
          const Screen& p = *v[i];
          const Screen& q = *v[(i + 1) % 3];
          const s64 A = p.fy - q.fy, B = q.fx - p.fx;
          // Positive on the inner side of the edge from p to q. For corners at (0, 0), (160, 0)
          // and (0, 160) sixteenths, the centre (8, 8) gives 160 * 8 = 1280 on the first edge;
          // over a doubled area of 25600, that is a weight of 0.05 for the third corner.
          const s64 e = A * (px - p.fx) + B * (py - p.fy);
          // Top-left rule: centres on a top or left edge belong to the triangle.
          const bool topLeft = A > 0 || (A == 0 && B > 0);
          // Two triangles sharing an edge run along it in opposite directions, so a centre exactly
          // on it belongs to just one of them and is neither drawn twice nor missed. The loop
          // stops at the first failure, leaving bary incomplete, but then the pixel is skipped.
          inside = e > 0 || (e == 0 && topLeft);
          bary[(i + 2) % 3] = static_cast<f64>(e) / twiceArea;  // weight of the opposite corner
        }
        if (!inside) continue;
        Shade(*v[0], *v[1], *v[2], bary, static_cast<u32>(x), static_cast<u32>(y));
        if (v[0]->tie || v[1]->tie || v[2]->tie) img_.unsure[y * img_.width + x] = 1;
      }
    }
  }

  // Depth and its slack are written together, so a later comparison knows how far off the stored
  // value may be.
  void WriteDepth(size_t at, u32 z) {
    img_.depth[at] = z;
    img_.depthSlack[at] = slack_;
  }

  // See RefImage::depthSlack: the plane's terms over the triangle's box
  // are rounded to single precision.
  u32 DepthSlack(const Screen* v[3], s64 boxW, s64 boxH) const {
    f64 zx, zy;
    Plane(
        v, [](const Screen& p) { return p.z; }, zx, zy);
    const f64 terms = std::fabs(zx) * static_cast<f64>(boxW) + std::fabs(zy) * static_cast<f64>(boxH);
    // One unit is added per 2^21 of depth change over the box, on top of a base of 4; the cap
    // keeps the conversion to an integer in range. Clipped primitives get 32 more, as their
    // corners are themselves computed. In the 16-bit format a slack of 4 turns into 257 * 2 = 514,
    // which is two steps of stored depth.
    const u32 slack = 4 + static_cast<u32>(std::min(1e7, terms / (1 << 21))) + (clipped_ ? 32 : 0);
    // The 16-bit format keeps the top 16 bits (and repeats the top byte below).
    return Depth16() ? 257 * (1 + (slack + 255) / 256) : slack;
  }

  // Steps per pixel across and down of a value given at the corners.
  template <typename Get>
  static void Plane(const Screen* v[3], Get get, f64& ddx, f64& ddy) {
    // Solves for the slope from the differences along two edges. The determinant is the triangle's
    // doubled area in pixels, so an empty triangle must be rejected before calling this.
    const f64 x1 = (v[1]->fx - v[0]->fx) / 16.0, y1 = (v[1]->fy - v[0]->fy) / 16.0;
    const f64 x2 = (v[2]->fx - v[0]->fx) / 16.0, y2 = (v[2]->fy - v[0]->fy) / 16.0;
    const f64 g0 = get(*v[0]), d1 = get(*v[1]) - g0, d2 = get(*v[2]) - g0;
    const f64 det = x1 * y2 - x2 * y1;
    ddx = (d1 * y2 - d2 * y1) / det;
    ddy = (d2 * x1 - d1 * x2) / det;
  }

  // Mimics the precision of the frame buffer: in the 16-bit format 0x123456 is kept as 0x123412.
  // Incoming depth is reduced before the comparison, so equal tests compare like with like.
  u32 StoredDepth(u32 z) const { return Depth16() ? (z & 0xFFFF00) | (z >> 16) : z; }

  // Computes one covered pixel: early depth test, vertex colour, texture, alpha test, late depth
  // test, fog, blend, reduction to the frame format, and masked write. An early return leaves the
  // colour as it was, but marks already made in unsure stay.
  void Shade(const Screen& a, const Screen& b, const Screen& c, const f64 bary[3], u32 x, u32 y) {
    const RefDraw& d = *d_;
    const size_t at = size_t{y} * img_.width + x;
    u8& unsure = img_.unsure[at];
    const Screen* v[3] = {&a, &b, &c};
    // Screen-linear depth; the rest perspective-correct.
    f64 zf = 0, iw = 0;
    // The weights are linear on the screen, and so are depth and 1 / w, which makes a plain
    // weighted sum right for both.
    for (int i = 0; i < 3; ++i) {
      zf += bary[i] * v[i]->z;
      iw += bary[i] * v[i]->iw;
    }
    const auto attribute = [&](auto get) {
      f64 sum = 0;
      // Sums value / w and then divides by the interpolated 1 / w, since the attribute itself is
      // not linear on the screen under perspective.
      for (int i = 0; i < 3; ++i) sum += bary[i] * get(v[i]->v) * v[i]->iw;
      return sum / iw;
    };
    const u32 z = StoredDepth(zf <= 0 ? 0 : zf >= kMaxDepth ? 0xFFFFFF : static_cast<u32>(std::floor(zf + 0.5)));
    // Depth compares closer than the processor's depth precision may fall
    // either way.
    const auto depthPasses = [&] {
      const u32 stored = img_.depth[at];
      // Both the incoming and the stored depth may be off, so their slacks add up. The 64-bit
      // differences avoid unsigned wrap.
      const s64 margin = s64{slack_} + img_.depthSlack[at] + 2;
      if (d.zFunc != GX_ALWAYS && d.zFunc != GX_NEVER && std::llabs(s64{z} - s64{stored}) <= margin) unsure = 1;
      return Compare(d.zFunc, z, stored);
    };
    // With the early test, depth is written before the alpha test, so a pixel that alpha later
    // rejects has still updated it. Depth is not written at all when zCompare is off, even with
    // zUpdate set.
    if (d.zCompare && d.zBeforeTex) {
      if (!depthPasses()) return;
      if (d.zUpdate) WriteDepth(at, z);
    }
    u32 ras = 0;
    for (int i = 0; i < 4; ++i) ras |= RoundChannel(attribute([i](const Vtx& p) { return p.color[i]; })) << (8 * i);
    u32 color = ras;
    if (d.tev != RefTev::kRasterised) {
      const f64 s = attribute([](const Vtx&p) { return p.s; }), t = attribute([](const Vtx&p) { return p.t; });
      // The footprint: derivatives of s and t across and down, from the
      // corners' values over the triangle.
      const f64 lod = Lod(s, t, iw, v);
      bool texUnsure = false;
      const u32 tex = Sample(d.texture, levels_, s, t, lod, texUnsure);
      if (texUnsure) unsure = 1;
      color = Combine(d, ras, tex);
    }
    const u32 alpha = color >> 24;
    const bool p0 = Compare(d.alphaComp0, alpha, d.alphaRef0), p1 = Compare(d.alphaComp1, alpha, d.alphaRef1);
    // A mark is set when either comparison is close, even if the other one settles the outcome.
    for (const auto& [comp, ref] : {std::pair{d.alphaComp0, d.alphaRef0}, std::pair{d.alphaComp1, d.alphaRef1}})
      if (comp != GX_ALWAYS && comp != GX_NEVER && std::abs(static_cast<int>(alpha) - ref) <= 2) unsure = 1;
    // 0 is and, 1 is or, 2 is exclusive or, and the rest is equality. SetDrawState casts the same
    // number to GXAlphaOp, so the numbering must match.
    const bool pass = d.alphaOp == 0 ? p0 && p1 : d.alphaOp == 1 ? p0 || p1 : d.alphaOp == 2 ? p0 != p1 : p0 == p1;
    if (!pass) return;
    // In the late position, pixels rejected by alpha never reach the depth buffer, so holes in a
    // texture do not hide what is behind them.
    if (d.zCompare && !d.zBeforeTex) {
      if (!depthPasses()) return;
      if (d.zUpdate) WriteDepth(at, z);
    }
    if (d.fog) {
      const f64 dist = attribute([](const Vtx& p) { return p.eye; });
      // Fog grows linearly: from 10 to 30, a distance of 15 gives 0.25. An equal start and end
      // would divide by zero and becomes a step instead.
      f64 f = d.fogEnd != d.fogStart ? (dist - d.fogStart) / (d.fogEnd - d.fogStart) : (dist >= d.fogEnd ? 1 : 0);
      f = std::clamp(f, 0.0, 1.0);
      // Fog changes the colour but keeps the alpha, which blending still needs.
      u32 fogged = color & 0xFF000000u;
      for (int i = 0; i < 3; ++i) {
        const f64 ch = Channel(color, i);
        fogged |= RoundChannel(ch + ((&d.fogColor.r)[i] - ch) * f) << (8 * i);
      }
      color = fogged;
    }
    const u32 dst = img_.color[at];
    if (d.blend) {
      // The frame buffer has no alpha: the destination's reads as 255.
      const u32 s4[4] = {Channel(color, 0), Channel(color, 1), Channel(color, 2), Channel(color, 3)};
      const u32 d4[4] = {Channel(dst, 0), Channel(dst, 1), Channel(dst, 2), 255};
      u32 out = 0;
      for (int ch = 0; ch < 4; ++ch) {
        const u32 sf = BlendFactor(d.blendSrc, true, s4, d4, ch), df = BlendFactor(d.blendDst, false, s4, d4, ch);
        // Adding 127 before the division rounds to nearest. With 200 over 100 at alpha 128, (200 *
        // 128 + 100 * 127 + 127) / 255 gives 150. The sum can pass 255, so it is clamped.
        out |= std::min<u32>(255, (s4[ch] * sf + d4[ch] * df + 127) / 255) << (8 * ch);
      }
      color = out;
    }
    // Reduces the colour to 5, 6 and 5 bits and repeats the top bits below, so 200 is stored as
    // 200 | 6 = 206. It follows blending, so later draws blend with the reduced value.
    if (Depth16()) {
      const u32 r = Channel(color, 0) & 0xF8, g = Channel(color, 1) & 0xFC, b = Channel(color, 2) & 0xF8;
      color = Pack(r | r >> 5, g | g >> 6, b | b >> 5, color >> 24);
    }
    const u32 mask = (d.colorUpdate ? 0x00FFFFFFu : 0) | (d.alphaUpdate ? 0xFF000000u : 0);
    img_.color[at] = (dst & ~mask) | (color & mask);
    // A stage multiplying two inexact values can be off by the sum of their
    // errors; the two-stage program doubles its sum; blending adds the
    // destination's error to the source's.
    u8 slack = d.tev == RefTev::kTwoStage ? 3 : d.tev == RefTev::kModulate || d.tev == RefTev::kDecal ? 2 : 1;
    // The error can grow with each blended layer, but is held at 4.
    if (d.blend) slack = static_cast<u8>(std::min(4, slack + img_.colorSlack[at]));
    // A partial write keeps some old channels and their error, so the larger slack applies; a full
    // write replaces it.
    img_.colorSlack[at] = mask != 0xFFFFFFFFu ? std::max(slack, img_.colorSlack[at]) : slack;
  }

  // Level of detail of the pixel's footprint: texel-space derivatives of
  // s and t from the screen planes of s/w, t/w and Q = 1/w.
  f64 Lod(f64 s, f64 t, f64 Q, const Screen* v[3]) const {
    // Expects s, t and Q at the pixel itself. Since s/w, t/w and 1/w are planes on the screen,
    // their slopes are constant, and the quotient rule turns them into slopes of s and t at this
    // pixel.
    f64 sx, sy, tx, ty, qx, qy;
    Plane(
        v, [](const Screen& p) { return p.v.s * p.iw; }, sx, sy);
    Plane(
        v, [](const Screen& p) { return p.v.t * p.iw; }, tx, ty);
    Plane(
        v, [](const Screen& p) { return p.iw; }, qx, qy);
    const f64 w = d_->texture.width, h = d_->texture.height;
    const f64 ux = (sx - s * qx) / Q * w, vx = (tx - t * qx) / Q * h;
    const f64 uy = (sy - s * qy) / Q * w, vy = (ty - t * qy) / Q * h;
    // The larger of the steps across and down decides, which favours a blurrier level over
    // shimmering.
    const f64 rho2 = std::max(ux * ux + vx * vx, uy * uy + vy * vy);
    // A texture that does not change across the triangle has no logarithm; -100 makes Sample treat
    // it as magnified. The negated test also catches a value that is not a number.
    if (!(rho2 > 0)) return -100;
    // Halving the logarithm stands in for a square root: 4 texels per pixel give rho2 = 16 and a
    // level of 2, before the bias.
    return 0.5 * std::log2(rho2) + d_->texture.lodBias;
  }

  const RefScene& scene_;
  const RefDraw* d_ = nullptr;
  std::vector<Level> levels_;
  RefImage img_;
  bool clipped_ = false;  // the primitive being drawn was clipped
  u32 slack_ = 0;         // the depth slack of the triangle being drawn
};

}  // namespace

RefImage RefRender(const RefScene& scene) { return Renderer(scene).Run(); }

// ---- The same scene through the GX calls -------------------------------------------

namespace {

// Sends GX the stage setup that Combine computes in software; a change to either needs the same
// change in the other.
void SetTev(const RefDraw& d) {
  GXSetNumTevStages(d.tev == RefTev::kTwoStage ? 2 : 1);
  const bool textured = d.tev != RefTev::kRasterised;
  GXSetTevOrder(GX_TEVSTAGE0, textured ? GX_TEXCOORD0 : GX_TEXCOORD_NULL, textured ? GX_TEXMAP0 : GX_TEXMAP_NULL,
                GX_COLOR0A0);
  // Both stages start as a plain clamped sum written to the previous-result register. The
  // two-stage program overrides the scale of the second further down.
  for (GXTevStageID st : {GX_TEVSTAGE0, GX_TEVSTAGE1}) {
    GXSetTevColorOp(st, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevAlphaOp(st, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  }
  // Stage 0 of each program (in RefTev order); the two-stage program's
  // second stage adds the lit colour at half and doubles.
  struct Inputs {
    GXTevColorArg color[4];
    GXTevAlphaArg alpha[4];
  };
  // The rows are indexed by the value of RefTev, so they must keep its order. Inputs read a, b, c,
  // d as in Stage: the second row is Stage(0, texture, vertex, 0).
  static constexpr Inputs kStage0[] = {
      {{GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC}, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA}},
      {{GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO}, {GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO}},
      {{GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC}, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA}},
      {{GX_CC_RASC, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO}, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA}},
      {{GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_ZERO}, {GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_ZERO}},
  };
  const Inputs& in = kStage0[static_cast<int>(d.tev)];
  GXSetTevColorIn(GX_TEVSTAGE0, in.color[0], in.color[1], in.color[2], in.color[3]);
  GXSetTevAlphaIn(GX_TEVSTAGE0, in.alpha[0], in.alpha[1], in.alpha[2], in.alpha[3]);
  if (d.tev == RefTev::kTwoStage) {
    GXSetTevKColor(GX_KCOLOR0, d.konst);
    GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K0);
    GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_RASC, GX_CC_HALF, GX_CC_CPREV);
    GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_RASA, GX_CA_KONST, GX_CA_APREV);
    GXSetTevKColorSel(GX_TEVSTAGE1, GX_TEV_KCSEL_1_2);
    // The doubling belongs to the second stage alone, after the sum, like the scale argument in
    // Combine.
    GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, GX_TRUE, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, GX_TRUE, GX_TEVPREV);
  }
}

void LoadTexture(const RefTexture& t) {
  GXTexObj obj;
  // An indexed texture needs its palette loaded as well, into the same slot that the texture
  // object names. All 256 entries are declared, so the palette must be that long.
  if (t.format == GX_TF_C8) {
    GXTlutObj tlut;
    GXInitTlutObj(&tlut, t.tlut.data(), t.tlutFormat, 256);
    GXLoadTlut(&tlut, GX_TLUT0);
    GXInitTexObjCI(&obj, t.image.data(), t.width, t.height, t.format, t.wrapS, t.wrapT, t.mipmap, GX_TLUT0);
  } else {
    GXInitTexObj(&obj, t.image.data(), t.width, t.height, t.format, t.wrapS, t.wrapT, t.mipmap);
  }
  // The lower limit of 0 matches the clamp in Sample; the upper limit, bias and filters are the
  // values the software path reads.
  GXInitTexObjLOD(&obj, t.minFilter, t.magFilter, 0, t.maxLod, t.lodBias, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP0);
}

// Sets the state for one draw again from scratch, so that little carries over from the draw
// before.
void SetDrawState(const RefDraw& d) {
  GXSetProjection(d.projection, d.perspective ? GX_PERSPECTIVE : GX_ORTHOGRAPHIC);
  GXSetViewport(d.viewport[0], d.viewport[1], d.viewport[2], d.viewport[3], d.viewport[4], d.viewport[5]);
  GXLoadPosMtxImm(d.view, GX_PNMTX0);
  GXLoadNrmMtxImm(d.view, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);

  GXSetNumChans(1);
  u32 mask = 0;
  // Light i takes bit i, both as its identifier and in the channel's mask. At most eight are sent,
  // while LightVertex adds up the whole list, so a scene must stay within eight for the two to
  // agree.
  for (size_t i = 0; i < d.lights.size() && i < 8; ++i) {
    GXLoadLightObjImm(&d.lights[i], static_cast<GXLightID>(1u << i));
    mask |= 1u << i;
  }
  GXSetChanAmbColor(GX_COLOR0A0, d.ambient);
  GXSetChanMatColor(GX_COLOR0A0, d.material);
  GXSetChanCtrl(GX_COLOR0A0, d.lit, GX_SRC_REG, d.materialFromVertex ? GX_SRC_VTX : GX_SRC_REG, mask, d.diffFn,
                d.attnFn);

  GXSetCullMode(d.cull);
  GXSetZMode(d.zCompare, d.zFunc, d.zUpdate);
  GXSetZCompLoc(d.zBeforeTex);
  GXSetAlphaCompare(d.alphaComp0, d.alphaRef0, static_cast<GXAlphaOp>(d.alphaOp), d.alphaComp1, d.alphaRef1);
  GXSetBlendMode(d.blend ? GX_BM_BLEND : GX_BM_NONE, d.blendSrc, d.blendDst, GX_LO_NOOP);
  // fogNear and fogFar go to GX alone; the software path works out its fog from the start, end and
  // distance.
  GXSetFog(d.fog ? GX_FOG_LIN : GX_FOG_NONE, d.fogStart, d.fogEnd, d.fogNear, d.fogFar, d.fogColor);
  GXSetScissor(d.scissor[0], d.scissor[1], d.scissor[2], d.scissor[3]);
  GXSetLineWidth(d.lineWidth, GX_TO_ZERO);
  GXSetColorUpdate(d.colorUpdate);
  GXSetAlphaUpdate(d.alphaUpdate);

  const bool textured = d.tev != RefTev::kRasterised;
  if (textured) LoadTexture(d.texture);
  GXSetNumTexGens(textured ? 1 : 0);
  // An identity transform passes the coordinates through unchanged, as Transform copies s and t.
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
  SetTev(d);

  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  // Clears what the last draw declared; otherwise an untextured draw after a textured one would
  // still expect texture coordinates. The attributes enabled here must be the ones RefDrawWithGX
  // writes, in the same order.
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  if (textured) GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
}

}  // namespace

RefImage RefDrawWithGX(const RefScene& scene) {
  // Earlier commands must be finished before the frame buffer is reset, or they could still draw
  // into the fresh frame.
  HostGXWaitIdle();
  GXHostGpuState().efb.Reset();
  GXSetPixelFmt(scene.format, GX_ZC_LINEAR);
  for (const RefDraw& d : scene.draws) {
    SetDrawState(d);
    const bool textured = d.tev != RefTev::kRasterised;
    for (const RefPrimitive& p : d.prims) {
      // The count is narrowed to 16 bits, so a primitive must have fewer than 65536 vertices, and
      // exactly that many must follow before GXEnd.
      GXBegin(p.kind, GX_VTXFMT0, static_cast<u16>(p.v.size()));
      for (const RefVertex& v : p.v) {
        GXWriteF32x3(v.pos[0], v.pos[1], v.pos[2]);
        GXWriteF32x3(v.nrm[0], v.nrm[1], v.nrm[2]);
        GXWriteRGBA8(v.rgba);
        if (textured) GXWriteF32x2(v.s, v.t);
      }
      GXEnd();
    }
  }
  return RefReadFrame(scene.width, scene.height);
}

// Copies the top left w x h pixels of the frame buffer, row by row, so indices match those of
// Renderer.
RefImage RefReadFrame(u32 w, u32 h) {
  // Waits for the drawing still under way, so that the copy shows the finished frame.
  HostGXWaitIdle();
  RefImage out;
  out.width = w;
  out.height = h;
  const GXEfb& efb = GXHostGpuState().efb;
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      out.color.push_back(efb.Color(x, y));
      out.depth.push_back(efb.Depth(x, y));
    }
  // Nothing is unsure in a frame that was read back. The depth and colour slacks are not filled in
  // here; they come with the image from RefRender.
  out.unsure.assign(out.color.size(), 0);
  return out;
}

// ---- Reports ---------------------------------------------------------------------

std::string RefDescribe(const RefScene& scene) {
  std::ostringstream o;
  o << "frame " << scene.width << "x" << scene.height
    << (scene.format == GX_PF_RGB565_Z16 ? " RGB565_Z16" : " RGB8_Z24") << "\n";
  for (const RefDraw& d : scene.draws) {
    // The int casts print the alpha references and line width as numbers, where a byte type would
    // come out as a character.
    o << "draw: " << (d.perspective ? "perspective" : "orthographic") << " viewport " << d.viewport[0] << ","
      << d.viewport[1] << " " << d.viewport[2] << "x" << d.viewport[3] << " depth " << d.viewport[4] << "-"
      << d.viewport[5] << "\n  lit " << d.lit << " lights " << d.lights.size() << " diff " << d.diffFn << " attn "
      << d.attnFn << " cull " << d.cull << " z " << d.zCompare << "/" << d.zFunc << "/" << d.zUpdate << " early "
      << d.zBeforeTex << " alpha " << d.alphaComp0 << ":" << int(d.alphaRef0) << " op " << d.alphaOp << " "
      << d.alphaComp1 << ":" << int(d.alphaRef1) << " blend " << d.blend << " " << d.blendSrc << "/" << d.blendDst
      << " fog " << d.fog << " " << d.fogStart << "-" << d.fogEnd << " scissor " << d.scissor[0] << "," << d.scissor[1]
      << " " << d.scissor[2] << "x" << d.scissor[3] << " line " << int(d.lineWidth) << " updates " << d.colorUpdate
      << d.alphaUpdate << " tev " << static_cast<int>(d.tev);
    if (d.tev != RefTev::kRasterised) {
      const RefTexture& t = d.texture;
      o << " texture fmt " << t.format << " " << t.width << "x" << t.height << " wrap " << t.wrapS << "," << t.wrapT
        << " filters " << t.minFilter << "/" << t.magFilter << " mip " << t.mipmap << " maxLod " << t.maxLod << " bias "
        << t.lodBias;
    }
    o << "\n";
    for (const RefPrimitive& p : d.prims) {
      // Stream bases stick, so each hexadecimal value is followed by a return to decimal;
      // otherwise later integers would print in the wrong base.
      o << "  prim 0x" << std::hex << p.kind << std::dec << ":";
      for (const RefVertex& v : p.v)
        o << " (" << v.pos[0] << " " << v.pos[1] << " " << v.pos[2] << " #" << std::hex << v.rgba << std::dec << " "
          << v.s << " " << v.t << ")";
      o << "\n";
    }
  }
  return o.str();
}

// Writes the colour alone: alpha is dropped, leaving three bytes per pixel.
bool RefWritePng(const std::string& path, const RefImage& image) {
  std::vector<u8> rgb;
  for (u32 c : image.color)
    for (int i = 0; i < 3; ++i) rgb.push_back(static_cast<u8>(Channel(c, i)));
  return HostWritePng(path, image.width, image.height, rgb.data());
}

// Walks the pixels of a, so b must have at least as many and the same width for the positions to
// match.
bool RefWriteDiffPng(const std::string& path, const RefImage& a, const RefImage& b) {
  std::vector<u8> rgb;
  for (size_t i = 0; i < a.color.size(); ++i)
    for (int ch = 0; ch < 3; ++ch) {
      const int diff = std::abs(static_cast<int>(Channel(a.color[i], ch)) - static_cast<int>(Channel(b.color[i], ch)));
      // Differences are magnified so small ones can be seen: 1 shows as 16, and 16 or more as full
      // brightness.
      rgb.push_back(static_cast<u8>(std::min(255, diff * 16)));
    }
  return HostWritePng(path, a.width, a.height, rgb.data());
}

// Creates the directory on each call, which does no harm if it exists. The error code form does
// not throw for file system errors, and the path is returned even when creation fails, so a
// problem shows up when a file is written.
std::string RefOutputDir() {
#ifdef ZM_TEST_OUTPUT_DIR
  const std::string dir = ZM_TEST_OUTPUT_DIR;
#else
  const std::string dir = "test-output";
#endif
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  return dir;
}
