#include "platform/gx/GXVertexUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gx/GXRaster.h"
#include "platform/gx/GXTev.h"

namespace {

GXVertexUnitState gState;

// Where one attribute sits in a vertex of the stream.
struct AttrSlot {
  u32 attr;
  GXAttrType type;
  u32 offset;
};

struct Layout {
  AttrSlot slots[GX_NUM_ATTRS];
  u32 count = 0;
  u32 size = 0;
  bool allIndexed = true;
};

u32 ComponentCount(u32 attr, const GXAttrFormat& f) {
  if (attr == GX_VA_POS) return f.count == GX_POS_XY ? 2 : 3;
  if (attr == GX_VA_NRM) return f.count == GX_NRM_XYZ ? 3 : 9;
  if (attr >= GX_VA_TEX0) return f.count == GX_TEX_S ? 1 : 2;
  return 1;
}

u32 ComponentBytes(u32 type) {
  switch (type) {
    case GX_U8:
    case GX_S8:
      return 1;
    case GX_U16:
    case GX_S16:
      return 2;
    default:
      return 4;
  }
}

u32 ColorBytes(u32 type) {
  switch (type) {
    case GX_RGB565:
    case GX_RGBA4:
      return 2;
    case GX_RGB8:
    case GX_RGBA6:
      return 3;
    default:
      return 4;
  }
}

// Bytes of one attribute's data (direct, or one array element).
u32 DataBytes(u32 attr, const GXAttrFormat& f) {
  if (attr < GX_VA_POS) return 1;  // matrix indices
  if (attr == GX_VA_CLR0 || attr == GX_VA_CLR1) return ColorBytes(f.type);
  return ComponentCount(attr, f) * ComponentBytes(f.type);
}

Layout MakeLayout(const GXVertexUnitState& s, u32 format) {
  Layout layout;
  for (u32 attr = 0; attr < GX_NUM_ATTRS; ++attr) {
    const GXAttrType type = s.desc[attr];
    if (type == GX_NONE) continue;
    const u32 bytes = type == GX_DIRECT    ? DataBytes(attr, s.format[format][attr])
                      : type == GX_INDEX8 ? 1
                                           : 2;
    if (type == GX_DIRECT && attr >= GX_VA_POS) layout.allIndexed = false;
    layout.slots[layout.count++] = {attr, type, layout.size};
    layout.size += bytes;
  }
  return layout;
}

// Reads an unsigned value of n bytes: most significant first from the
// command stream, host order from arrays.
u32 ReadUnsigned(const u8* p, u32 n, bool stream) {
  if (n == 1) return p[0];
  if (n == 2) {
    if (stream) return static_cast<u32>((p[0] << 8) | p[1]);
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
  }
  if (n == 3) return (u32{p[0]} << 16) | (u32{p[1]} << 8) | p[2];
  if (stream) return (u32{p[0]} << 24) | (u32{p[1]} << 16) | (u32{p[2]} << 8) | p[3];
  u32 v;
  std::memcpy(&v, p, 4);
  return v;
}

void ReadComponents(const u8* p, bool stream, const GXAttrFormat& f, u32 n, f32* out) {
  const u32 bytes = ComponentBytes(f.type);
  const f32 scale = 1.0f / static_cast<f32>(1u << std::min<u32>(f.frac, 31));
  for (u32 i = 0; i < n; ++i, p += bytes) {
    const u32 raw = ReadUnsigned(p, bytes, stream);
    switch (f.type) {
      case GX_U8:
      case GX_U16:
        out[i] = static_cast<f32>(raw) * scale;
        break;
      case GX_S8:
        out[i] = static_cast<f32>(static_cast<s8>(raw)) * scale;
        break;
      case GX_S16:
        out[i] = static_cast<f32>(static_cast<s16>(raw)) * scale;
        break;
      default: {
        f32 v;
        std::memcpy(&v, &raw, 4);
        out[i] = v;
        break;
      }
    }
  }
}

u8 Widen(u32 v, u32 bits) { return static_cast<u8>((v << (8 - bits)) | (v >> (2 * bits - 8))); }

GXColor ReadColor(const u8* p, bool stream, u32 type) {
  switch (type) {
    case GX_RGB565: {
      const u32 v = ReadUnsigned(p, 2, stream);
      return {Widen(v >> 11, 5), Widen((v >> 5) & 63, 6), Widen(v & 31, 5), 255};
    }
    case GX_RGB8:
    case GX_RGBX8:
      return {p[0], p[1], p[2], 255};
    case GX_RGBA4: {
      const u32 v = ReadUnsigned(p, 2, stream);
      return {static_cast<u8>((v >> 12) * 17), static_cast<u8>(((v >> 8) & 15) * 17),
              static_cast<u8>(((v >> 4) & 15) * 17), static_cast<u8>((v & 15) * 17)};
    }
    case GX_RGBA6: {
      const u32 v = ReadUnsigned(p, 3, true);
      return {Widen(v >> 18, 6), Widen((v >> 12) & 63, 6), Widen((v >> 6) & 63, 6), Widen(v & 63, 6)};
    }
    default:
      return {p[0], p[1], p[2], p[3]};
  }
}

// One vertex as read from the stream and the arrays.
struct VertexIn {
  u32 matrix;
  f32 pos[3];
  f32 nrm[9];  // normal, then binormal and tangent
  f32 tex[8][2];
  bool hasColor;
  GXColor color;
};

void DecodeVertex(const GXVertexUnitState& s, u32 format, const Layout& layout, const u8* data,
                  VertexIn& v) {
  v.matrix = s.currentMtx;
  v.pos[0] = v.pos[1] = v.pos[2] = 0.0f;
  std::fill(v.nrm, v.nrm + 9, 0.0f);
  std::memset(v.tex, 0, sizeof v.tex);
  v.hasColor = false;
  v.color = {255, 255, 255, 255};
  for (u32 i = 0; i < layout.count; ++i) {
    const AttrSlot& slot = layout.slots[i];
    const GXAttrFormat& f = s.format[format][slot.attr];
    const u8* p = data + slot.offset;
    bool stream = true;
    if (slot.type != GX_DIRECT) {
      const u32 index = slot.type == GX_INDEX8 ? p[0] : ReadUnsigned(p, 2, true);
      if (s.arrayBase[slot.attr] == nullptr) continue;
      p = s.arrayBase[slot.attr] + static_cast<std::size_t>(index) * s.arrayStride[slot.attr];
      stream = false;
    }
    switch (slot.attr) {
      case GX_VA_PNMTXIDX:
        v.matrix = (p[0] / 3) % GX_NUM_MATRICES;
        break;
      case GX_VA_POS:
        ReadComponents(p, stream, f, ComponentCount(GX_VA_POS, f), v.pos);
        break;
      case GX_VA_NRM:
        ReadComponents(p, stream, f, ComponentCount(GX_VA_NRM, f), v.nrm);
        break;
      case GX_VA_CLR0:
        v.color = ReadColor(p, stream, f.type);
        v.hasColor = true;
        break;
      default:  // texture coordinates; texture matrix indices and colour 1 are not used
        if (slot.attr >= GX_VA_TEX0 && slot.attr <= GX_VA_TEX7)
          ReadComponents(p, stream, f, ComponentCount(slot.attr, f), v.tex[slot.attr - GX_VA_TEX0]);
        break;
    }
  }
}

f32 Dot(const f32* a, const f32* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Diffuse times attenuation of one light at a vertex.
f32 LightFactor(const GXChanCtrl& c, const GXLightObj& l, const GXLitInput& in) {
  f32 L[3] = {l.px - in.pos[0], l.py - in.pos[1], l.pz - in.pos[2]};
  const f32 d2 = Dot(L, L);
  const f32 d = std::sqrt(d2);
  if (d > 0.0f) {
    const f32 inv = 1.0f / d;
    L[0] *= inv;
    L[1] *= inv;
    L[2] *= inv;
  }
  f32 diffuse = 1.0f;
  if (c.diffFn != GX_DF_NONE) {
    diffuse = Dot(in.nrm, L);
    if (c.diffFn == GX_DF_CLAMP) diffuse = std::max(diffuse, 0.0f);
  }
  f32 atten = 1.0f;
  if (c.attnFn == GX_AF_SPOT) {
    const f32 dir[3] = {l.dx, l.dy, l.dz};
    const f32 cosine = -Dot(L, dir);
    const f32 angular = std::max(0.0f, l.a0 + l.a1 * cosine + l.a2 * cosine * cosine);
    const f32 distance = l.k0 + l.k1 * d + l.k2 * d2;
    atten = angular / distance;
    if (!(atten == atten)) atten = 0.0f;  // 0 / 0
  }
  return diffuse * atten;
}

u8 ToByte(f32 v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<u8>(v + 0.5f);
}

// Diffuse times attenuation over 255 of each light, computed once for the
// colour and alpha channels when their functions agree.
struct LightFactors {
  GXDiffuseFn diffFn;
  GXAttnFn attnFn;
  u32 known = 0;  // lights whose factor is in `factor`
  f32 factor[8];
};

// One channel component set: colour (3 components) or alpha (1).
void LightComponents(const GXVertexUnitState& s, const GXChanCtrl& c, const GXLitInput& in, int first,
                     int n, LightFactors& factors, u8* out) {
  const u8* mat = c.matSrc == GX_SRC_VTX ? &in.vtxColor.r : &s.matColor[0].r;
  if (!c.enable) {
    for (int i = first; i < first + n; ++i) out[i] = mat[i];
    return;
  }
  if (factors.diffFn != c.diffFn || factors.attnFn != c.attnFn) {
    factors.diffFn = c.diffFn;
    factors.attnFn = c.attnFn;
    factors.known = 0;
  }
  const u8* amb = c.ambSrc == GX_SRC_VTX ? &in.vtxColor.r : &s.ambColor[0].r;
  f32 sum[4];
  for (int i = first; i < first + n; ++i) sum[i] = amb[i] * (1.0f / 255.0f);
  for (u32 light = 0; light < 8; ++light) {
    const u32 bit = 1u << light;
    if ((c.lightMask & bit) == 0) continue;
    const GXLightObj& l = s.lights[light];
    if ((factors.known & bit) == 0) {
      factors.factor[light] = LightFactor(c, l, in) * (1.0f / 255.0f);
      factors.known |= bit;
    }
    const f32 factor = factors.factor[light];
    const u8* lc = &l.color.r;
    for (int i = first; i < first + n; ++i) sum[i] += lc[i] * factor;
  }
  for (int i = first; i < first + n; ++i) out[i] = ToByte(mat[i] * std::clamp(sum[i], 0.0f, 1.0f));
}

void Reset(GXVertexUnitState& s) {
  s = GXVertexUnitState{};
  for (auto& m : s.posMtx) {
    for (int i = 0; i < 3; ++i) m[i][i] = 1.0f;
  }
  for (auto& m : s.nrmMtx) {
    for (int i = 0; i < 3; ++i) m[i][i] = 1.0f;
  }
  for (auto& fmt : s.format) {
    for (auto& f : fmt) f = {1, GX_F32, 0};
    fmt[GX_VA_CLR0] = fmt[GX_VA_CLR1] = {GX_CLR_RGBA, GX_RGBA8, 0};
    fmt[GX_VA_NRM] = {GX_NRM_XYZ, GX_F32, 0};
  }
}

// ---- Vertex processing ---------------------------------------------------

// Processed vertices of the primitive being drawn: vertex i of the
// primitive is vertices[order[i]]. Indexed vertices are processed once per
// run of the primitive: a cache keyed by their bytes in the stream finds
// the earlier copy.
struct CacheEntry {
  u64 k0 = 0, k1 = 0;
  u32 generation = 0;
  u32 index = 0;
};
constexpr u32 kCacheBits = 12;
// Primitives of at least this many vertices are processed by the drawing
// threads, in runs of at least kRunVertices.
constexpr u32 kParallelVertices = 512;
constexpr u32 kRunVertices = 256;

struct Cache {
  std::vector<CacheEntry> entries = std::vector<CacheEntry>(1u << kCacheBits);
  u32 generation = 0;
};

struct Scratch {
  std::vector<u8> raw;
  std::vector<Cache> caches;  // one per run
};
Scratch& Work() {
  static Scratch scratch;
  return scratch;
}

// The texture coordinates the texture stages read (texMask), generated from
// the vertex.
void GenerateTexCoords(const VertexIn& v, u32 texMask, const GXTexGenView& view, GXRasterVertex& out) {
  GXTexGenVertex in;
  std::memcpy(in.pos, v.pos, sizeof in.pos);
  std::memcpy(in.nrm, v.nrm, sizeof in.nrm);
  std::memcpy(in.binrm, v.nrm + 3, sizeof in.binrm);
  std::memcpy(in.tangent, v.nrm + 6, sizeof in.tangent);
  std::memcpy(in.tex, v.tex, sizeof in.tex);
  GXTexCoordValue coords[GX_MAX_TEXCOORD];
  GXTexGenCompute(GXHostTexGenState(), in, view, coords);
  for (u32 i = 0; i < GX_MAX_TEXCOORD; ++i) {
    if ((texMask & (1u << i)) == 0) continue;
    out.tex[i][0] = coords[i].s;
    out.tex[i][1] = coords[i].t;
    out.tex[i][2] = coords[i].q;
  }
}

void ProcessVertex(const GXVertexUnitState& s, const VertexIn& v, GXRasterVertex& out) {
  const f32(*m)[4] = s.posMtx[v.matrix];
  const f32(*n)[3] = s.nrmMtx[v.matrix];
  GXLitInput in;
  for (int i = 0; i < 3; ++i) {
    in.pos[i] = m[i][0] * v.pos[0] + m[i][1] * v.pos[1] + m[i][2] * v.pos[2] + m[i][3];
    in.nrm[i] = n[i][0] * v.nrm[0] + n[i][1] * v.nrm[1] + n[i][2] * v.nrm[2];
  }
  in.vtxColor = v.color;
  const f32* p = s.projection.p;
  if (s.projection.type == GX_PERSPECTIVE) {
    out.x = p[0] * in.pos[0] + p[1] * in.pos[2];
    out.y = p[2] * in.pos[1] + p[3] * in.pos[2];
    out.z = p[4] * in.pos[2] + p[5];
    out.w = -in.pos[2];
  } else {
    out.x = p[0] * in.pos[0] + p[1];
    out.y = p[2] * in.pos[1] + p[3];
    out.z = p[4] * in.pos[2] + p[5];
    out.w = 1.0f;
  }
  const GXColor c = GXLightChannel0(s, in);
  out.color[0] = c.r;
  out.color[1] = c.g;
  out.color[2] = c.b;
  out.color[3] = c.a;
}

// What the bump coordinate generators read of the transform unit.
void MakeTexGenView(const GXVertexUnitState& s, GXTexGenView& view) {
  std::memcpy(view.posMtx, s.posMtx[s.currentMtx], sizeof view.posMtx);
  std::memcpy(view.nrmMtx, s.nrmMtx[s.currentMtx], sizeof view.nrmMtx);
  for (u32 i = 0; i < 8; ++i) {
    view.lightPos[i][0] = s.lights[i].px;
    view.lightPos[i][1] = s.lights[i].py;
    view.lightPos[i][2] = s.lights[i].pz;
  }
}

// What a run of a primitive's vertices needs.
struct VertexJob {
  const GXVertexUnitState* s;
  u32 format;
  const Layout* layout;
  const u8* raw;
  u32 texMask;
  const GXTexGenView* view;
  bool cached;
  u32 count, runs;
  u64 keyMask[2];  // the bytes of one vertex within 16
  GXRasterVertex* vertices;
  u32* order;
};

void ProcessOne(const VertexJob& job, u32 i, VertexIn& in) {
  GXRasterVertex& out = job.vertices[i];
  DecodeVertex(*job.s, job.format, *job.layout, job.raw + static_cast<std::size_t>(i) * job.layout->size, in);
  ProcessVertex(*job.s, in, out);
  if (job.texMask != 0) GenerateTexCoords(in, job.texMask, *job.view, out);
  GXRasterPrepareVertex(out);
}

void ProcessRun(void* context, u32 run) {
  const VertexJob& job = *static_cast<const VertexJob*>(context);
  Scratch& w = Work();
  const u32 begin = static_cast<u32>(u64{job.count} * run / job.runs);
  const u32 end = static_cast<u32>(u64{job.count} * (run + 1) / job.runs);
  const u32 size = job.layout->size;
  VertexIn in;
  if (!job.cached) {
    for (u32 i = begin; i < end; ++i) {
      ProcessOne(job, i, in);
      job.order[i] = i;
    }
    return;
  }
  Cache& cache = w.caches[run];
  cache.generation += 1;
  for (u32 i = begin; i < end; ++i) {
    // The vertex's bytes (at most 16; the buffer has 16 spare bytes at its
    // end), the bytes beyond them cleared.
    const u8* bytes = job.raw + static_cast<std::size_t>(i) * size;
    u64 k0, k1;
    std::memcpy(&k0, bytes, 8);
    std::memcpy(&k1, bytes + 8, 8);
    k0 &= job.keyMask[0];
    k1 &= job.keyMask[1];
    const u64 h = (k0 * 0x9E3779B97F4A7C15ull) ^ (k1 * 0xC2B2AE3D27D4EB4Full);
    CacheEntry& e = cache.entries[(h ^ (h >> 29)) & ((1u << kCacheBits) - 1)];
    if (e.generation == cache.generation && e.k0 == k0 && e.k1 == k1) {
      job.order[i] = e.index;
      continue;
    }
    ProcessOne(job, i, in);
    job.order[i] = i;
    e.k0 = k0;
    e.k1 = k1;
    e.generation = cache.generation;
    e.index = i;
  }
}

}  // namespace

GXVertexUnitState& GXVertexUnit() { return gState; }

void GXVertexUnitReset() {
  Reset(gState);
  GXHostSetPrimitiveHandler(&GXVertexUnitPrimitive);
}

u32 GXVertexSize(const GXVertexUnitState& s, u32 format) { return MakeLayout(s, format & 7).size; }

GXColor GXLightChannel0(const GXVertexUnitState& s, const GXLitInput& in) {
  u8 out[4];
  LightFactors factors{s.chan[GX_COLOR0].diffFn, s.chan[GX_COLOR0].attnFn, 0, {}};
  LightComponents(s, s.chan[GX_COLOR0], in, 0, 3, factors, out);
  LightComponents(s, s.chan[GX_ALPHA0], in, 3, 1, factors, out);
  return {out[0], out[1], out[2], out[3]};
}

bool GXVertexUnitPrimitive(u8 opcode, u16 count, GXCommandSource& source) {
  const GXVertexUnitState& s = gState;
  const u32 format = opcode & 7;
  const Layout layout = MakeLayout(s, format);
  Scratch& w = Work();
  const std::size_t bytes = static_cast<std::size_t>(layout.size) * count;
  if (w.raw.size() < bytes + 16) w.raw.resize(bytes + 16);
  if (bytes > 0 && !source.Read(w.raw.data(), static_cast<u32>(bytes))) return false;
  // Without positions there is nothing to draw.
  if (s.desc[GX_VA_POS] == GX_NONE || count == 0) return true;

  GXRasterBeginPrimitive(s);
  const u32 texMask = GXRasterTexCoordMask();
  GXTexGenView view;
  if (texMask != 0) MakeTexGenView(s, view);
  GXRasterVertex* vertices;
  u32* order;
  GXRasterPrimitiveStorage(count, &vertices, &order);
  const u32 threads = HostGXRasterThreads();
  const u32 runs = threads > 1 && count >= kParallelVertices ? std::min(threads * 2, count / kRunVertices) : 1;
  if (w.caches.size() < runs) w.caches.resize(runs);
  VertexJob job{&s, format, &layout, w.raw.data(), texMask, &view, layout.allIndexed && layout.size <= 16, count, runs,
                {0, 0}, vertices, order};
  for (u32 b = 0; b < 16 && b < layout.size; ++b) job.keyMask[b / 8] |= u64{0xFF} << (8 * (b % 8));
  if (runs > 1) {
    GXRasterParallel(runs, &ProcessRun, &job);
  } else {
    ProcessRun(&job, 0);
  }
  GXRasterPrimitive(opcode, vertices, order, count);
  return true;
}

void GXHostResetUnits() {
  GXVertexUnitReset();
  GXRasterReset();
  GXHostTexReset();
  GXHostTexGenReset();
  GXHostTevReset();
}
