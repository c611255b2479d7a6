// Texture objects, palettes, the tiled-format decoders, the processor's
// texture maps with their cache of decoded images, and the sampler.
#include "platform/gx/GXTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/gx/GXEfb.h"
#include "platform/gx/GXHost.h"
#include "platform/gx/GXRecorder.h"
#include "platform/gx/GXTev.h"

namespace {

// ---- Texel formats -------------------------------------------------------

constexpr u32 Expand3(u32 v) { return (v << 5) | (v << 2) | (v >> 1); }
constexpr u32 Expand4(u32 v) { return v * 17; }
constexpr u32 Expand5(u32 v) { return (v << 3) | (v >> 2); }
constexpr u32 Expand6(u32 v) { return (v << 2) | (v >> 4); }

u16 ReadBE16(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }

u32 FromRGB565(u32 v) { return GXPackRGBA(Expand5(v >> 11), Expand6((v >> 5) & 0x3F), Expand5(v & 0x1F), 255); }

// Top bit set: opaque 5:5:5; clear: 3-bit alpha and 4:4:4.
u32 FromRGB5A3(u32 v) {
  if (v & 0x8000) return GXPackRGBA(Expand5((v >> 10) & 0x1F), Expand5((v >> 5) & 0x1F), Expand5(v & 0x1F), 255);
  return GXPackRGBA(Expand4((v >> 8) & 0xF), Expand4((v >> 4) & 0xF), Expand4(v & 0xF), Expand3((v >> 12) & 0x7));
}

// Alpha in the high byte, intensity in the low one.
u32 FromIA8(u32 v) {
  const u32 i = v & 0xFF;
  return GXPackRGBA(i, i, i, v >> 8);
}

u32 FromTlutEntry(u32 format, u32 v) {
  switch (format) {
    case GX_TL_IA8:
      return FromIA8(v);
    case GX_TL_RGB5A3:
      return FromRGB5A3(v);
    default:
      return FromRGB565(v);
  }
}

u32 Mix(u32 a, u32 b, u32 wa, u32 wb, u32 div, int shift) {
  return ((((a >> shift) & 0xFF) * wa + ((b >> shift) & 0xFF) * wb) / div) << shift;
}

// A colour block of CMPR: two RGB565 end points, then one index byte per
// row with the leftmost texel in the top two bits. With c0 <= c1 the block
// has three colours and a transparent fourth, which keeps the colour of the
// third (so that filtering next to it does not darken).
void DecodeCmprBlock(const u8* block, u32 out[16]) {
  const u32 c0 = ReadBE16(block), c1 = ReadBE16(block + 2);
  u32 colors[4];
  colors[0] = FromRGB565(c0);
  colors[1] = FromRGB565(c1);
  if (c0 > c1) {
    u32 c2 = 0xFF000000u, c3 = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      c2 |= Mix(colors[0], colors[1], 2, 1, 3, shift);
      c3 |= Mix(colors[0], colors[1], 1, 2, 3, shift);
    }
    colors[2] = c2;
    colors[3] = c3;
  } else {
    u32 c2 = 0;
    for (int shift = 0; shift < 24; shift += 8) c2 |= Mix(colors[0], colors[1], 1, 1, 2, shift);
    colors[2] = c2 | 0xFF000000u;
    colors[3] = c2;
  }
  for (int row = 0; row < 4; ++row) {
    const u32 bits = block[4 + row];
    for (int x = 0; x < 4; ++x) out[row * 4 + x] = colors[(bits >> (6 - 2 * x)) & 3];
  }
}

struct Tiling {
  u32 width, height, bytes;
};

bool TilingOf(u32 format, Tiling* t) {
  switch (format) {
    case GX_TF_RGB565:
    case GX_TF_RGB5A3:
      *t = {4, 4, 32};
      return true;
    case GX_TF_RGBA8:
      *t = {4, 4, 64};
      return true;
    case GX_TF_C8:
      *t = {8, 4, 32};
      return true;
    case GX_TF_CMPR:
      *t = {8, 8, 32};
      return true;
    default:
      return false;
  }
}

// Texels of one whole tile (tile width x tile height, row by row).
void DecodeTile(const u8* src, u32 format, const u32* tlut, u32* out) {
  switch (format) {
    case GX_TF_RGB565:
      for (int i = 0; i < 16; ++i) out[i] = FromRGB565(ReadBE16(src + 2 * i));
      break;
    case GX_TF_RGB5A3:
      for (int i = 0; i < 16; ++i) out[i] = FromRGB5A3(ReadBE16(src + 2 * i));
      break;
    case GX_TF_RGBA8:
      for (int i = 0; i < 16; ++i) out[i] = GXPackRGBA(src[2 * i + 1], src[32 + 2 * i], src[33 + 2 * i], src[2 * i]);
      break;
    case GX_TF_C8:
      for (int i = 0; i < 32; ++i) out[i] = tlut[src[i]];
      break;
    case GX_TF_CMPR: {
      u32 block[16];
      for (int b = 0; b < 4; ++b) {
        DecodeCmprBlock(src + 8 * b, block);
        const int bx = (b & 1) * 4, by = (b >> 1) * 4;
        for (int row = 0; row < 4; ++row) std::memcpy(out + (by + row) * 8 + bx, block + row * 4, 16);
      }
      break;
    }
    default:
      break;
  }
}

// ---- Processor-side state --------------------------------------------------

struct Tlut {
  u32 entries[256] = {};
};

struct CacheKey {
  const void* image;
  u32 format, width, height, levels, tlut;
  bool operator==(const CacheKey&) const = default;
};

struct CacheKeyHash {
  std::size_t operator()(const CacheKey& k) const {
    u64 h = reinterpret_cast<std::uintptr_t>(k.image);
    for (u32 v : {k.format, k.width, k.height, k.levels, k.tlut}) h = (h ^ v) * 0x100000001B3ull;
    return static_cast<std::size_t>(h);
  }
};

// A decoded image and a copy of what it was decoded from: the image's bytes,
// then for C8 the palette's entries. A load finds the image again while the
// memory still holds the same bytes (compared whole: a rewritten image,
// however little changed, is decoded again).
struct CacheEntry {
  std::vector<u8> source;
  std::shared_ptr<GXDecodedTexture> texture;
};

bool SameSource(const std::vector<u8>& kept, const u8* image, std::size_t bytes, const Tlut* palette) {
  const std::size_t paletteBytes = palette != nullptr ? sizeof palette->entries : 0;
  return kept.size() == bytes + paletteBytes && std::memcmp(kept.data(), image, bytes) == 0 &&
         (palette == nullptr || std::memcmp(kept.data() + bytes, palette->entries, paletteBytes) == 0);
}

std::vector<u8> KeepSource(const u8* image, std::size_t bytes, const Tlut* palette) {
  std::vector<u8> kept(image, image + bytes);
  if (palette != nullptr) {
    const u8* entries = reinterpret_cast<const u8*>(palette->entries);
    kept.insert(kept.end(), entries, entries + sizeof palette->entries);
  }
  return kept;
}

// Texels an image holds, its pairs included.
std::size_t Footprint(const GXDecodedTexture& tex) { return tex.texels.size() + tex.pairs.size(); }

// The cache is emptied when it grows past this many decoded texels (a safety
// net for programs that never invalidate).
constexpr std::size_t kCacheTexelLimit = std::size_t{32} << 20;

constexpr u32 kMaxTexSize = 1024;

struct TexState {
  GXTexMap maps[GX_MAX_TEXMAP];
  GXTexObj objs[GX_MAX_TEXMAP] = {};
  bool loaded[GX_MAX_TEXMAP] = {};
  Tlut tluts[GX_MAX_TLUT];
  std::unordered_map<CacheKey, CacheEntry, CacheKeyHash> cache;
  std::size_t cacheTexels = 0;
  // Each map's version (GXHostTexMapVersions), a new one from the count
  // whenever the map really changes.
  u64 mapVersions[GX_MAX_TEXMAP] = {};
  u64 versions = 0;
};

void NewMapVersions(TexState& s) {
  for (u64& v : s.mapVersions) v = ++s.versions;
}

TexState& T() {
  static TexState state;
  return state;
}

u32 LevelCount(const GXTexObj& obj) {
  if (!obj.mipmap) return 1;
  u32 most = 1;
  for (u32 size = std::max(obj.width, obj.height); size > 1; size >>= 1) ++most;
  const f32 maxLod = std::clamp(obj.maxLod, 0.0f, 10.0f);
  return std::min(most, static_cast<u32>(std::ceil(maxLod)) + 1);
}

std::shared_ptr<GXDecodedTexture> Decode(const GXTexObj& obj, u32 levels, const u32* tlut) {
  auto tex = std::make_shared<GXDecodedTexture>();
  const u8* src = static_cast<const u8*>(obj.image);
  u32 w = obj.width, h = obj.height, offset = 0;
  for (u32 l = 0; l < levels; ++l) {
    tex->levels.push_back({offset, w, h});
    offset += w * h;
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  tex->texels.resize(offset);
  for (const GXDecodedTexture::Level& level : tex->levels) {
    GXDecodeTexLevel(src, obj.format, level.width, level.height, tlut, tex->texels.data() + level.offset);
    src += GXTexLevelSize(obj.format, level.width, level.height);
  }
  return tex;
}

// The decoded image of the object, from the cache while its bytes (and
// palette) are unchanged.
std::shared_ptr<GXDecodedTexture> Lookup(const GXTexObj& obj) {
  TexState& s = T();
  const u32 levels = LevelCount(obj);
  std::size_t bytes = 0;
  for (u32 l = 0, w = obj.width, h = obj.height; l < levels; ++l, w = std::max(1u, w / 2), h = std::max(1u, h / 2))
    bytes += GXTexLevelSize(obj.format, w, h);
  const bool ci = obj.format == GX_TF_C8;
  const u32 tlutName = ci ? obj.tlut % GX_MAX_TLUT : 0;
  const u8* image = static_cast<const u8*>(obj.image);
  const Tlut* palette = ci ? &s.tluts[tlutName] : nullptr;
  const CacheKey key{obj.image, obj.format, obj.width, obj.height, levels, tlutName};
  auto it = s.cache.find(key);
  if (it != s.cache.end() && SameSource(it->second.source, image, bytes, palette)) return it->second.texture;
  auto tex = Decode(obj, levels, s.tluts[tlutName].entries);
  if (it != s.cache.end()) {
    s.cacheTexels -= Footprint(*it->second.texture);
    s.cache.erase(it);
  }
  if (s.cacheTexels + tex->texels.size() > kCacheTexelLimit) {
    s.cache.clear();
    s.cacheTexels = 0;
  }
  s.cache.emplace(key, CacheEntry{KeepSource(image, bytes, palette), tex});
  s.cacheTexels += tex->texels.size();
  return tex;
}

// Level 0 of a power-of-two image in row pairs (GXDecodedTexture::pairs),
// made once per decoded image. Maps bound before never read the pairs, and
// those bound after see them complete.
void MakePairs(GXDecodedTexture& tex) {
  if (!tex.pairs.empty()) return;
  const u32 w = tex.levels[0].width, h = tex.levels[0].height;
  tex.pairs.resize(std::size_t{2} * (w + 1) * h);
  const u32* texels = tex.texels.data();
  u32* const out = tex.pairs.data();
  for (u32 y = 0; y < h; ++y) {
    const u32* r0 = texels + y * w;
    const u32* r1 = texels + ((y + 1) & (h - 1)) * w;
    for (u32 x = 0; x <= w; ++x) {
      out[GXTexPairIndex(x, y, w)] = r0[x & (w - 1)];
      out[GXTexPairIndex(x, y, w) + 1] = r1[x & (w - 1)];
    }
  }
  T().cacheTexels += tex.pairs.size();
}

// What the map samples for the object: an empty map where there is nothing
// to sample (no image, an empty one, one larger than the processor's
// 1024 x 1024, or a format it does not decode).
GXTexMap MapOf(const GXTexObj& obj) {
  GXTexMap m;
  if (obj.image == nullptr || obj.width == 0 || obj.height == 0 || obj.width > kMaxTexSize ||
      obj.height > kMaxTexSize || GXTexLevelSize(obj.format, 1, 1) == 0)
    return m;
  const std::shared_ptr<GXDecodedTexture> tex = Lookup(obj);
  m.texture = tex;
  m.wrapS = obj.wrapS;
  m.wrapT = obj.wrapT;
  m.minFilter = obj.minFilter;
  m.magFilter = obj.magFilter;
  m.width = obj.width;
  m.height = obj.height;
  m.minLod = std::max(0.0f, obj.minLod);
  m.maxLod = std::min(obj.maxLod, static_cast<f32>(m.texture->levels.size() - 1));
  m.lodBias = obj.lodBias;
  m.needsLod = m.texture->levels.size() > 1 || obj.minFilter != obj.magFilter;
  m.pow2Repeat = obj.wrapS == GX_REPEAT && obj.wrapT == GX_REPEAT && (obj.width & (obj.width - 1)) == 0 &&
                 (obj.height & (obj.height - 1)) == 0;
  m.level0 = m.texture->texels.data();
  m.fwidth = static_cast<f32>(obj.width);
  m.fheight = static_cast<f32>(obj.height);
  m.wMask = obj.width - 1u;
  m.hMask = obj.height - 1u;
  if (m.pow2Repeat && !m.needsLod && m.minFilter == GX_LINEAR) {
    MakePairs(*tex);
    m.pairs = tex->pairs.data();
  }
  return m;
}

// A load that leaves the map as it was (the same decoded image, pairs and
// parameters: the renderer loads the same textures object after object)
// keeps the program and the maps' version.
void Bind(u32 map, const GXTexObj& obj) {
  TexState& s = T();
  s.objs[map] = obj;
  s.loaded[map] = true;
  GXTexMap m = MapOf(obj);
  if (GXTexMapSame(m, s.maps[map])) return;
  s.maps[map] = std::move(m);
  s.mapVersions[map] = ++s.versions;
  GXTevStateChanged();
}

// GXInvalidateTexAll: forget decoded images; the maps loaded now read the
// memory afresh.
void InvalidateAll() {
  TexState& s = T();
  GXTevForgetPrograms();
  NewMapVersions(s);
  s.cache.clear();
  s.cacheTexels = 0;
  for (u32 map = 0; map < GX_MAX_TEXMAP; ++map)
    if (s.loaded[map]) Bind(map, s.objs[map]);
}

// Installed with every reset and texture load, so that the processor's
// invalidation reaches the cache whoever set a handler before.
void InstallInvalidateHandler() { GXHostGetHooks().texInvalidate = &InvalidateAll; }

// ---- Commands ---------------------------------------------------------------

struct TlutPayload {
  u16 entries[256];
  u32 format;
  u32 count;
  u32 name;
};
void ExecLoadTlut(const TlutPayload& p) {
  Tlut& t = T().tluts[p.name % GX_MAX_TLUT];
  for (u32 i = 0; i < p.count; ++i) t.entries[i] = FromTlutEntry(p.format, p.entries[i]);
}

struct LoadTexPayload {
  GXTexObj obj;
  u32 map;
};
void ExecLoadTexObj(const LoadTexPayload& p) { Bind(p.map, p.obj); }

// ---- Sampling ---------------------------------------------------------------

u32 SampleLevel(const GXTexMap& m, const GXDecodedTexture::Level& level, f32 s, f32 t, bool linear) {
  return GXTexSampleLevel(m.texture->texels.data() + level.offset, level.width, level.height, m.wrapS, m.wrapT, s, t,
                          linear);
}

}  // namespace

// ---- CPU side ------------------------------------------------------------------

namespace {

void InitTexObj(GXTexObj* obj, const void* image, u16 width, u16 height, GXTexFmt format, GXTexWrapMode wrapS,
                GXTexWrapMode wrapT, u8 mipmap) {
  *obj = GXTexObj{};
  obj->image = image;
  obj->width = width;
  obj->height = height;
  obj->format = format;
  obj->wrapS = wrapS;
  obj->wrapT = wrapT;
  obj->mipmap = mipmap ? 1 : 0;
  obj->minFilter = mipmap ? GX_LIN_MIP_LIN : GX_LINEAR;
  obj->magFilter = GX_LINEAR;
  obj->maxLod = mipmap ? 10.0f : 0.0f;
  obj->maxAniso = GX_ANISO_1;
}

}  // namespace

void GXInitTexObj(GXTexObj* obj, const void* image, u16 width, u16 height, GXTexFmt format, GXTexWrapMode wrapS,
                  GXTexWrapMode wrapT, u8 mipmap) {
  GXRecord("GXInitTexObj", image, width, height, format, wrapS, wrapT, mipmap);
  InitTexObj(obj, image, width, height, format, wrapS, wrapT, mipmap);
}

void GXInitTexObjCI(GXTexObj* obj, const void* image, u16 width, u16 height, GXTexFmt format, GXTexWrapMode wrapS,
                    GXTexWrapMode wrapT, u8 mipmap, u32 tlutName) {
  GXRecord("GXInitTexObjCI", image, width, height, format, wrapS, wrapT, mipmap, tlutName);
  InitTexObj(obj, image, width, height, format, wrapS, wrapT, mipmap);
  obj->colorIndexed = 1;
  obj->tlut = tlutName;
}

void GXInitTexObjLOD(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter, f32 minLod, f32 maxLod, f32 lodBias,
                     u8 biasClamp, u8 edgeLod, GXAnisotropy maxAniso) {
  GXRecord("GXInitTexObjLOD", minFilter, magFilter, minLod, maxLod, lodBias, biasClamp, edgeLod, maxAniso);
  obj->minFilter = minFilter;
  obj->magFilter = magFilter;
  obj->minLod = minLod;
  obj->maxLod = maxLod;
  obj->lodBias = lodBias;
  obj->biasClamp = biasClamp;
  obj->edgeLod = edgeLod;
  obj->maxAniso = maxAniso;
}

void GXInitTlutObj(GXTlutObj* obj, const void* data, GXTlutFmt format, u16 numEntries) {
  GXRecord("GXInitTlutObj", data, format, numEntries);
  obj->data = data;
  obj->format = format;
  obj->numEntries = numEntries;
}

void GXLoadTlut(const GXTlutObj* obj, u32 tlutName) {
  GXRecord("GXLoadTlut", obj->data, tlutName);
  InstallInvalidateHandler();
  // Palette memory is loaded from main memory when the call is made, so the
  // entries travel with the command.
  TlutPayload p{};
  p.format = obj->format;
  p.count = std::min<u32>(obj->numEntries, 256);
  p.name = tlutName;
  const u8* src = static_cast<const u8*>(obj->data);
  for (u32 i = 0; src != nullptr && i < p.count; ++i) p.entries[i] = ReadBE16(src + 2 * i);
  if (src == nullptr) p.count = 0;
  GXHostPut<TlutPayload, ExecLoadTlut>(p);
}

void GXLoadTexObj(const GXTexObj* obj, GXTexMapID map) {
  GXRecord("GXLoadTexObj", obj->image, map);
  InstallInvalidateHandler();
  if (map >= GX_MAX_TEXMAP) return;
  GXHostPut<LoadTexPayload, ExecLoadTexObj>({*obj, map});
}

// ---- Decoding -------------------------------------------------------------------

u32 GXTexLevelSize(u32 format, u32 width, u32 height) {
  Tiling t;
  if (!TilingOf(format, &t)) return 0;
  return ((width + t.width - 1) / t.width) * ((height + t.height - 1) / t.height) * t.bytes;
}

bool GXDecodeTexLevel(const u8* src, u32 format, u32 width, u32 height, const u32* tlut, u32* out) {
  Tiling t;
  if (!TilingOf(format, &t)) return false;
  u32 tile[64];
  for (u32 ty = 0; ty < height; ty += t.height) {
    for (u32 tx = 0; tx < width; tx += t.width, src += t.bytes) {
      DecodeTile(src, format, tlut, tile);
      const u32 rows = std::min(t.height, height - ty), cols = std::min(t.width, width - tx);
      for (u32 row = 0; row < rows; ++row) std::memcpy(out + (ty + row) * width + tx, tile + row * t.width, cols * 4);
    }
  }
  return true;
}

// ---- Sampling ------------------------------------------------------------------------

f32 GXTexMapLod(const GXTexMap& map, f32 dsdx, f32 dtdx, f32 dsdy, f32 dtdy) {
  const f32 w = static_cast<f32>(map.width), h = static_cast<f32>(map.height);
  const f32 ux = dsdx * w, vx = dtdx * h, uy = dsdy * w, vy = dtdy * h;
  const f32 rho2 = std::max(ux * ux + vx * vx, uy * uy + vy * vy);
  if (!(rho2 > 0.0f)) return -100.0f;
  return 0.5f * std::log2(rho2) + map.lodBias;
}

u32 GXTexMapSample(const GXTexMap& map, f32 s, f32 t, f32 lod) {
  if (!map.texture) return 0;
  const auto& levels = map.texture->levels;
  if (!map.needsLod || lod <= 0.0f) {
    const GXTexFilter f = map.needsLod ? map.magFilter : map.minFilter;
    return SampleLevel(map, levels[0], s, t, f != GX_NEAR);
  }
  const f32 l = std::clamp(lod, map.minLod, std::max(map.minLod, map.maxLod));
  const bool linear = map.minFilter == GX_LINEAR || map.minFilter == GX_LIN_MIP_NEAR || map.minFilter == GX_LIN_MIP_LIN;
  const u32 last = static_cast<u32>(levels.size() - 1);
  switch (map.minFilter) {
    case GX_NEAR_MIP_NEAR:
    case GX_LIN_MIP_NEAR: {
      const u32 level = std::min(last, static_cast<u32>(l + 0.5f));
      return SampleLevel(map, levels[level], s, t, linear);
    }
    case GX_NEAR_MIP_LIN:
    case GX_LIN_MIP_LIN: {
      const u32 l0 = std::min(last, static_cast<u32>(l));
      const u32 f = static_cast<u32>((l - static_cast<f32>(l0)) * 256.0f);
      const u32 c0 = SampleLevel(map, levels[l0], s, t, linear);
      if (l0 == last || f == 0) return c0;
      return GXTexLerp(c0, SampleLevel(map, levels[l0 + 1], s, t, linear), f);
    }
    default:
      return SampleLevel(map, levels[0], s, t, linear);
  }
}

const GXTexMap& GXHostTexMap(u32 map) { return T().maps[map % GX_MAX_TEXMAP]; }

const u64* GXHostTexMapVersions() { return T().mapVersions; }

u32 GXHostTlutEntry(u32 tlutName, u32 index) { return T().tluts[tlutName % GX_MAX_TLUT].entries[index & 0xFF]; }

u32 GXHostTexCacheSize() { return static_cast<u32>(T().cache.size()); }

void GXHostTexReset() {
  InstallInvalidateHandler();
  TexState& s = T();
  for (u32 map = 0; map < GX_MAX_TEXMAP; ++map) {
    s.maps[map] = GXTexMap{};
    s.loaded[map] = false;
  }
  for (Tlut& t : s.tluts) t = Tlut{};
  s.cache.clear();
  s.cacheTexels = 0;
  NewMapVersions(s);
  GXTevForgetPrograms();
}
