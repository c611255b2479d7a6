// Textures of the graphics processor: texture objects and palettes (TLUTs),
// loading them into the eight texture maps, and on the processor side the
// decoded images and the sampler the texture environment reads them through.
//
// Texture images are the console's tiled, big-endian layouts (C8 with an
// RGB565 palette, RGB565, RGB5A3, RGBA8, CMPR). Loading a texture object
// decodes its levels into plain RGBA texels once; the decoded image is kept
// while the bytes it came from (and the palette of a C8 image) stay the same,
// and dropped by GXInvalidateTexAll.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gx/GXTypes.h"

enum GXTexMapID : u32 {
  GX_TEXMAP0 = 0,
  GX_TEXMAP1,
  GX_TEXMAP2,
  GX_TEXMAP3,
  GX_TEXMAP4,
  GX_TEXMAP5,
  GX_TEXMAP6,
  GX_TEXMAP7,
  GX_MAX_TEXMAP,
  GX_TEXMAP_NULL = 0xFF,
};

enum GXTexWrapMode : u32 {
  GX_CLAMP = 0,
  GX_REPEAT = 1,
  GX_MIRROR = 2,
};

// Magnification uses GX_NEAR or GX_LINEAR; minification any of them.
enum GXTexFilter : u32 {
  GX_NEAR = 0,
  GX_LINEAR = 1,
  GX_NEAR_MIP_NEAR = 2,
  GX_LIN_MIP_NEAR = 3,
  GX_NEAR_MIP_LIN = 4,
  GX_LIN_MIP_LIN = 5,
};

enum GXTlut : u32 {
  GX_TLUT0 = 0,
  GX_MAX_TLUT = 16,
};

enum GXTlutFmt : u32 {
  GX_TL_IA8 = 0,
  GX_TL_RGB565 = 1,
  GX_TL_RGB5A3 = 2,
};

enum GXAnisotropy : u32 {
  GX_ANISO_1 = 0,
  GX_ANISO_2 = 1,
  GX_ANISO_4 = 2,
};

// A texture object: where the image lies and how it is sampled. Built by the
// GXInitTexObj* calls; GXLoadTexObj copies it into a texture map.
struct GXTexObj {
  const void* image;
  u16 width, height;
  GXTexFmt format;
  GXTexWrapMode wrapS, wrapT;
  u8 mipmap;
  u8 colorIndexed;  // C8: texels are indices into the palette `tlut`
  u32 tlut;
  GXTexFilter minFilter, magFilter;
  f32 minLod, maxLod, lodBias;
  u8 biasClamp, edgeLod;
  GXAnisotropy maxAniso;
};

// A palette in memory: numEntries 16-bit entries, big-endian.
struct GXTlutObj {
  const void* data;
  GXTlutFmt format;
  u16 numEntries;
};

// Without mip levels: linear filters, levels 0 to 0. With them: trilinear
// minification over every level down to 1 x 1.
void GXInitTexObj(GXTexObj* obj, const void* image, u16 width, u16 height, GXTexFmt format, GXTexWrapMode wrapS,
                  GXTexWrapMode wrapT, u8 mipmap);
void GXInitTexObjCI(GXTexObj* obj, const void* image, u16 width, u16 height, GXTexFmt format, GXTexWrapMode wrapS,
                    GXTexWrapMode wrapT, u8 mipmap, u32 tlutName);
void GXInitTexObjLOD(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter, f32 minLod, f32 maxLod, f32 lodBias,
                     u8 biasClamp, u8 edgeLod, GXAnisotropy maxAniso);
void GXInitTlutObj(GXTlutObj* obj, const void* data, GXTlutFmt format, u16 numEntries);
// Copies the palette into palette memory `tlutName` (0-15) when the command
// is reached: later changes to the palette in memory need another load.
void GXLoadTlut(const GXTlutObj* obj, u32 tlutName);
void GXLoadTexObj(const GXTexObj* obj, GXTexMapID map);

// ---- Processor side --------------------------------------------------------
// The texels of one image, all levels, as GXPackRGBA values, row by row.
struct GXDecodedTexture {
  struct Level {
    u32 offset;  // into texels
    u32 width, height;
  };
  std::vector<u32> texels;
  std::vector<Level> levels;
  // Level 0 again, for the bilinear shortcut of a repeating power-of-two
  // image without levels (made when a map first binds it so): row y holds,
  // for x = 0 .. width, the texels (x, y) and (x, y + 1) side by side, with
  // x and y + 1 wrapped, so that the 2 x 2 texels from (x, y) are 16
  // consecutive bytes: (x, y), (x, y + 1), (x + 1, y), (x + 1, y + 1).
  std::vector<u32> pairs;
};

// Bytes one level of w x h texels takes in the format (whole tiles); 0 for a
// format the host does not decode.
u32 GXTexLevelSize(u32 format, u32 width, u32 height);

// Decodes one level of a tiled image into width x height RGBA texels. `tlut`
// (256 entries, packed RGBA) serves C8. False for a format the host does not
// decode.
bool GXDecodeTexLevel(const u8* src, u32 format, u32 width, u32 height, const u32* tlut, u32* out);

// A texture map as the texture environment samples it.
struct GXTexMap {
  std::shared_ptr<const GXDecodedTexture> texture;  // null: nothing loaded
  GXTexWrapMode wrapS = GX_REPEAT, wrapT = GX_REPEAT;
  GXTexFilter minFilter = GX_LINEAR, magFilter = GX_LINEAR;
  f32 minLod = 0, maxLod = 0, lodBias = 0;
  u32 width = 0, height = 0;  // level 0
  // True when the filter can depend on the level of detail (mip levels, or
  // different filters for magnification and minification).
  bool needsLod = false;
  // Level 0 for the bilinear shortcut: both sides powers of two, repeating.
  bool pow2Repeat = false;
  const u32* level0 = nullptr;
  f32 fwidth = 0, fheight = 0;
  u32 wMask = 0, hMask = 0;
  // The texture's pairs when the map is bilinear, repeating and without
  // levels, on a power-of-two image; else null.
  const u32* pairs = nullptr;
};

// Index into GXDecodedTexture::pairs of the 2 x 2 texels from (x, y):
// rows of 2 (width + 1) entries.
inline u32 GXTexPairIndex(u32 x, u32 y, u32 width) { return (y * (width + 1) + x) * 2; }

// floor(v x 256) for any v: 8 fraction bits of a texel position. Beyond
// +-2^40 the value is held there; NaN gives the lowest.
inline s64 GXTexFixed8(f32 v) {
  constexpr f32 kLimit = 1099511627776.0f;  // 2^40
  v *= 256.0f;
  v = v > -kLimit ? v : -kLimit;
  v = v < kLimit ? v : kLimit;
  const s64 i = static_cast<s64>(v);
  return static_cast<f32>(i) > v ? i - 1 : i;
}

// Texel coordinate i of a side of n texels, wrapped as `mode` says.
inline s64 GXTexWrap(s64 i, s64 n, GXTexWrapMode mode) {
  switch (mode) {
    case GX_REPEAT:
      return (n & (n - 1)) == 0 ? (i & (n - 1)) : ((i % n) + n) % n;
    case GX_MIRROR: {
      const s64 period = 2 * n;
      const s64 m = ((i % period) + period) % period;
      return m < n ? m : period - 1 - m;
    }
    default:
      return std::clamp<s64>(i, 0, n - 1);
  }
}

// (a (256 - f) + b f) / 256 per channel of two packed colours, f in 0..256:
// the channels are spread 16 bits apart so that one multiply scales all four.
inline u32 GXTexLerp(u32 a, u32 b, u32 f) {
  constexpr u64 kLanes = 0x00FF00FF00FF00FFull;
  const u64 sa = (u64{a} | (u64{a} << 24)) & kLanes, sb = (u64{b} | (u64{b} << 24)) & kLanes;
  const u64 mixed = ((sa * (256 - f) + sb * f) >> 8) & kLanes;
  return static_cast<u32>(mixed | (mixed >> 24));
}

// The colour at normalised coordinates (s, t) of a level of w x h texels
// from `texels`: the nearest texel, or the four around it weighed
// (`linear`), each side wrapped as its mode says.
inline u32 GXTexSampleLevel(const u32* texels, u32 width, u32 height, GXTexWrapMode wrapS, GXTexWrapMode wrapT, f32 s,
                            f32 t, bool linear) {
  const s64 w = width, h = height;
  const f32 fw = static_cast<f32>(w), fh = static_cast<f32>(h);
  if (!linear) {
    const s64 x = GXTexWrap(GXTexFixed8(s * fw) >> 8, w, wrapS);
    const s64 y = GXTexWrap(GXTexFixed8(t * fh) >> 8, h, wrapT);
    return texels[y * w + x];
  }
  const s64 u = GXTexFixed8(s * fw - 0.5f), v = GXTexFixed8(t * fh - 0.5f);
  const u32 fx = static_cast<u32>(u & 255), fy = static_cast<u32>(v & 255);
  const s64 xa = GXTexWrap(u >> 8, w, wrapS), xb = GXTexWrap((u >> 8) + 1, w, wrapS);
  const u32* row0 = texels + GXTexWrap(v >> 8, h, wrapT) * w;
  const u32* row1 = texels + GXTexWrap((v >> 8) + 1, h, wrapT) * w;
  return GXTexLerp(GXTexLerp(row0[xa], row0[xb], fx), GXTexLerp(row1[xa], row1[xb], fx), fy);
}

// The four texels of a bilinear sample on level 0 of a map with pow2Repeat
// and their weights (the texels and weights the general sampler uses).
struct GXTexQuad {
  u32 c00, c10, c01, c11;  // (x0, y0), (x1, y0), (x0, y1), (x1, y1)
  u32 fx, fy;              // 0..255
};

inline GXTexQuad GXTexMapBilinearTexels(const GXTexMap& m, f32 s, f32 t) {
  const s64 u = GXTexFixed8(s * m.fwidth - 0.5f), v = GXTexFixed8(t * m.fheight - 0.5f);
  const u32 x0 = static_cast<u32>(u >> 8) & m.wMask, x1 = (x0 + 1) & m.wMask;
  const u32 y0 = static_cast<u32>(v >> 8) & m.hMask, y1 = (y0 + 1) & m.hMask;
  const u32* r0 = m.level0 + y0 * m.width;
  const u32* r1 = m.level0 + y1 * m.width;
  return {r0[x0], r0[x1], r1[x0], r1[x1], static_cast<u32>(u & 255), static_cast<u32>(v & 255)};
}

// Level of detail from the screen-space derivatives of the normalised
// coordinates: log2 of the longer texel-space footprint, plus the bias,
// clamped to the map's range.
f32 GXTexMapLod(const GXTexMap& map, f32 dsdx, f32 dtdx, f32 dsdy, f32 dtdy);
// Colour (GXPackRGBA) at normalised coordinates (s, t); lod as above (only
// read when the map needs it).
u32 GXTexMapSample(const GXTexMap& map, f32 s, f32 t, f32 lod);

// True when the maps sample alike: the same decoded image (whose texels never
// change once decoded) and pairs, and every parameter (floats bit for bit).
inline bool GXTexMapSame(const GXTexMap& a, const GXTexMap& b) {
  const auto same = [](f32 x, f32 y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  return a.texture == b.texture && a.pairs == b.pairs && a.level0 == b.level0 && a.wrapS == b.wrapS &&
         a.wrapT == b.wrapT && a.minFilter == b.minFilter && a.magFilter == b.magFilter && same(a.minLod, b.minLod) &&
         same(a.maxLod, b.maxLod) && same(a.lodBias, b.lodBias) && a.width == b.width && a.height == b.height &&
         a.needsLod == b.needsLod && a.pow2Repeat == b.pow2Repeat && same(a.fwidth, b.fwidth) &&
         same(a.fheight, b.fheight) && a.wMask == b.wMask && a.hMask == b.hMask;
}

// The processor's texture maps (processor thread; tests read them when idle).
const GXTexMap& GXHostTexMap(u32 map);
// The eight maps' versions: a map's moves whenever the map changes (never
// back to a value any map had), so a map of one version is the same map.
const u64* GXHostTexMapVersions();
// Palette memory entry as packed RGBA.
u32 GXHostTlutEntry(u32 tlutName, u32 index);
// Decoded images held in the cache (tests).
u32 GXHostTexCacheSize();
// Empties the maps, palettes and cache (a new processor).
void GXHostTexReset();
