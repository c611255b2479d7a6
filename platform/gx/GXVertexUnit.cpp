// The vertex unit's front door: the processor's vertex-pipeline state, the
// vertex layouts and how a primitive's vertices are decoded, the vertex
// cache and the runs of a primitive's vertices (processed at once, by the
// drawing threads, or deferred to the raster's next flush), and the
// primitive handler. GXVertexUnitInternal.h lists the files that do the
// rest.
#include "platform/gx/GXVertexUnit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gx/GXVertexUnitInternal.h"

namespace GXVertexUnitDetail {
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
    const u32 bytes = type == GX_DIRECT ? DataBytes(attr, s.format[format][attr]) : type == GX_INDEX8 ? 1 : 2;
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

void MakeDecodePlan(const GXVertexUnitState& s, u32 format, const Layout& layout, DecodePlan& plan) {
  VertexIn& d = plan.defaults;
  d.matrix = s.currentMtx;
  d.color = {255, 255, 255, 255};
  std::fill(d.pos, d.pos + 3, 0.0f);
  std::fill(d.nrm, d.nrm + 9, 0.0f);
  std::fill(&d.tex[0][0], &d.tex[0][0] + 16, 0.0f);
  plan.count = 0;
  plan.matrixIndex = false;
  for (u32 i = 0; i < layout.count; ++i) {
    const AttrSlot& slot = layout.slots[i];
    const GXAttrFormat& f = s.format[format][slot.attr];
    AttrReader r{};
    r.indexBytes = slot.type == GX_DIRECT ? 0 : slot.type == GX_INDEX8 ? 1 : 2;
    if (r.indexBytes != 0 && s.arrayBase[slot.attr] == nullptr) continue;
    r.attr = static_cast<u8>(slot.attr);
    r.offset = slot.offset;
    r.format = f;
    r.base = s.arrayBase[slot.attr];
    r.stride = s.arrayStride[slot.attr];
    const Reader components = f.type == GX_F32 ? Reader::kF32 : Reader::kComponents;
    if (slot.attr == GX_VA_PNMTXIDX) {
      r.kind = Reader::kMatrix;
      plan.matrixIndex = true;
    } else if (slot.attr == GX_VA_POS) {
      r.kind = components;
      r.field = offsetof(VertexIn, pos);
    } else if (slot.attr == GX_VA_NRM) {
      r.kind = components;
      r.field = offsetof(VertexIn, nrm);
    } else if (slot.attr == GX_VA_CLR0) {
      r.kind = Reader::kColor;
    } else if (slot.attr >= GX_VA_TEX0 && slot.attr <= GX_VA_TEX7) {
      r.kind = components;
      r.field = static_cast<u32>(offsetof(VertexIn, tex) + sizeof(f32) * 2 * (slot.attr - GX_VA_TEX0));
    } else {
      continue;
    }
    r.count = static_cast<u8>(ComponentCount(slot.attr, f));
    plan.readers[plan.count++] = r;
  }
  plan.copies = true;
  u32 bytes[GX_NUM_ATTRS];
  for (u32 i = 0; i < plan.count && plan.copies; ++i) {
    const AttrReader& r = plan.readers[i];
    bytes[i] = 4u * r.count;
    if (r.kind == Reader::kColor) {
      // The colour formats ReadColor takes byte by byte.
      const u32 type = r.format.type;
      bytes[i] = 4;
      plan.copies = PlainColor(type);
    } else {
      plan.copies = r.kind == Reader::kF32;
    }
    plan.copies = plan.copies && r.indexBytes == 2;
  }
  if (!plan.copies) return;
  u32 n = 0;
  for (u32 k = 0; k < 4; ++k) {
    for (u32 i = 0; i < plan.count; ++i) {
      if (bytes[i] != kCopySizes[k]) continue;
      const AttrReader& r = plan.readers[i];
      const u32 field = r.kind == Reader::kColor ? static_cast<u32>(offsetof(VertexIn, color)) : r.field;
      plan.copy[n++] = {r.offset, field, r.stride, i, r.base};
    }
    plan.copyEnd[k] = n;
  }
  plan.copies = n == plan.count;
}

// Copies the array elements of vertex `data` of the given size.
template <u32 kBytes>
[[gnu::always_inline]] inline void CopyElements(const IndexedCopy* begin, const IndexedCopy* end, const u8* data,
                                                u8* fields) {
  for (const IndexedCopy* c = begin; c != end; ++c) {
    const u8* index = data + c->offset;
    std::memcpy(fields + c->field, c->base + static_cast<std::size_t>((u32{index[0]} << 8) | index[1]) * c->stride,
                kBytes);
  }
}

}  // namespace

void DecodeVertex(const DecodePlan& plan, const u8* data, VertexIn& v) {
  if (plan.copies) {
    // Fixed sizes: a copy of variable length costs more than the data.
    u8* const fields = reinterpret_cast<u8*>(&v);
    const IndexedCopy* const c = plan.copy;
    CopyElements<36>(c, c + plan.copyEnd[0], data, fields);
    CopyElements<12>(c + plan.copyEnd[0], c + plan.copyEnd[1], data, fields);
    CopyElements<8>(c + plan.copyEnd[1], c + plan.copyEnd[2], data, fields);
    CopyElements<4>(c + plan.copyEnd[2], c + plan.copyEnd[3], data, fields);
    return;
  }
  for (u32 i = 0; i < plan.count; ++i) {
    const AttrReader& r = plan.readers[i];
    const u8* p = data + r.offset;
    bool stream = true;
    if (r.indexBytes != 0) {
      const u32 index = r.indexBytes == 1 ? p[0] : (u32{p[0]} << 8) | p[1];
      p = r.base + static_cast<std::size_t>(index) * r.stride;
      stream = false;
    }
    f32* out = reinterpret_cast<f32*>(reinterpret_cast<u8*>(&v) + r.field);
    switch (r.kind) {
      case Reader::kMatrix:
        v.matrix = (p[0] / 3) % GX_NUM_MATRICES;
        break;
      case Reader::kF32:
        if (!stream) {
          // Fixed sizes: a copy of variable length costs more than the data.
          switch (r.count) {
            case 3:
              std::memcpy(out, p, 12);
              break;
            case 2:
              std::memcpy(out, p, 8);
              break;
            case 1:
              std::memcpy(out, p, 4);
              break;
            default:
              std::memcpy(out, p, 36);
              break;
          }
        } else {
          for (u32 k = 0; k < r.count; ++k) {
            u32 raw;
            std::memcpy(&raw, p + 4 * k, 4);
            raw = __builtin_bswap32(raw);
            std::memcpy(out + k, &raw, 4);
          }
        }
        break;
      case Reader::kComponents:
        ReadComponents(p, stream, r.format, r.count, out);
        break;
      case Reader::kColor:
        v.color = ReadColor(p, stream, r.format.type);
        break;
    }
  }
}

void MakeTexPlan(const GXTexGenState& state, u32 texMask, TexPlan& plan) {
  plan.state = &state;
  plan.mask = texMask;
  plan.passThrough = true;
  plan.simple = true;
  for (u32 i = 0; i < GX_MAX_TEXCOORD; ++i) {
    if ((texMask & (1u << i)) == 0) continue;
    const GXTexGen& g = state.gens[i];
    if (i >= state.numTexGens) {
      plan.passThrough = plan.simple = false;
      return;
    }
    if (GXTexGenPassesThrough(g)) {
      plan.src[i] = static_cast<u8>(g.src - GX_TG_TEX0);
    } else {
      plan.passThrough = false;
    }
    // Anything but a matrix (or the identity) times a vertex's position,
    // normal or coordinate set is generated one vertex at a time.
    const bool set = g.src >= GX_TG_TEX0 && g.src <= GX_TG_TEX7;
    if ((g.type != GX_TG_MTX2x4 && g.type != GX_TG_MTX3x4) || (g.src != GX_TG_POS && g.src != GX_TG_NRM && !set) ||
        g.normalize || GXTexGenPostMatrix(state, g.postMtx) != nullptr) {
      plan.simple = false;
      continue;
    }
    TexRows& r = plan.rows[i];
    r.source = set ? TexRows::kTex : g.src == GX_TG_POS ? TexRows::kPos : TexRows::kNrm;
    r.set = static_cast<u8>(set ? g.src - GX_TG_TEX0 : 0);
    r.q = g.type == GX_TG_MTX3x4;
    const auto m = GXTexGenMatrix(state, g.mtx);
    r.matrix = m != nullptr;
    if (m != nullptr) std::memcpy(r.m, m, sizeof r.m);
  }
  // Pass-through coordinates are copied as they are.
  plan.simple = plan.simple && !plan.passThrough;
}

namespace {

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
// the earlier copy, in the entry their position index selects (meshes use
// neighbouring indices together, so the entries used together are close).
// Each run stores its processed vertices one after the other from its first
// vertex on.
struct CacheEntry {
  u64 k0 = 0, k1 = 0;
  u32 generation = 0;
  u32 index = 0;
};
constexpr u32 kCacheBits = 12;
// With several drawing threads, triangles and quads of at least
// kDeferVertices vertices are processed at the raster's next flush, in runs
// of at least kRunVertices, together with every other primitive's runs:
// keeping the primitive's state costs about as much as a few dozen
// vertices. Other primitives (strips, fans, lines) of at least
// kParallelVertices are processed at once by the drawing threads: each
// such job is a join of the threads, which costs tens of microseconds once
// they sleep, so smaller ones are processed sooner by the calling thread
// alone.
constexpr u32 kDeferVertices = 128;
constexpr u32 kParallelVertices = 2048;
constexpr u32 kRunVertices = 512;

// What the cache found for a run of indexed vertices: which vertices are
// distinct follows from the run's bytes alone (with the vertex layout and
// the run's place in its primitive), so a run whose bytes are the same as
// a remembered one's (the same mesh drawn again, as in each view of a split
// screen) takes the remembered result instead of looking its vertices up.
// Runs of kMemoMinVertices to kMemoMaxVertices vertices are remembered, in
// the slot their data's address selects (the address only chooses where to
// look: the bytes are always compared).
struct RunMemo {
  u32 begin = 0, end = 0, size = 0, posOffset = 0;
  bool posIndex16 = false;
  u32 distinct = 0;
  std::vector<u8> bytes;     // of vertices [begin, end)
  std::vector<u32> order;    // of vertices [begin, end)
  std::vector<u32> sources;  // of the distinct vertices
};
constexpr u32 kRunMemos = 16;
constexpr u32 kMemoMinVertices = 96;
constexpr u32 kMemoMaxVertices = 1u << 15;

struct Cache {
  std::vector<CacheEntry> entries = std::vector<CacheEntry>(1u << kCacheBits);
  u32 generation = 0;
  std::vector<u32> sources;  // the primitive's vertex behind each processed vertex of the run
  std::vector<RunMemo> memos = std::vector<RunMemo>(kRunMemos);
  // The processed vertices and order of a run that sets up its own
  // triangles, reused by the thread's next such run (its caches hold them).
  std::vector<GXRasterVertex> runVertices;
  std::vector<u32> runOrder;
};

struct Deferred;

struct Scratch {
  std::vector<u8> raw;
  // One per drawing thread slot, made by that thread on its first use (a
  // flush may run with more threads than when its runs were deferred).
  std::unique_ptr<Cache> caches[kHostGXMaxRasterThreads];
  // Records of primitives whose runs wait for the raster's next flush, kept
  // for reuse: those below deferredUsed are in use until the flush count
  // moves on from deferredFlushes.
  std::vector<std::unique_ptr<Deferred>> deferred;
  u32 deferredUsed = 0, deferredFlushes = 0;
};
Scratch& Work() {
  static Scratch scratch;
  return scratch;
}

// The calling drawing thread's cache.
Cache& ThreadCache(Scratch& w) {
  std::unique_ptr<Cache>& cache = w.caches[GXRasterThreadSlot()];
  if (cache == nullptr) cache = std::make_unique<Cache>();
  return *cache;
}

// Decodes, transforms and lights the `count` vertices of `raw` and hands the
// primitive to the rasteriser.
// `lasting`: the bytes stay where they are until the raster's next flush.
void DrawPrimitive(const GXVertexUnitState& s, u8 opcode, u16 count, const Layout& layout, const u8* raw, u32 bytes,
                   bool lasting);

void MakeColumns(const GXVertexUnitState& s, u32 slot, MatrixColumns& m) {
  const f32(*p)[4] = s.posMtx[slot];
  const f32(*n)[3] = s.nrmMtx[slot];
  for (int c = 0; c < 4; ++c) m.pos[c] = MakeVec4(p[0][c], p[1][c], p[2][c], 0.0f);
  for (int c = 0; c < 3; ++c) m.nrm[c] = MakeVec4(n[0][c], n[1][c], n[2][c], 0.0f);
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

#if defined(GX_X86_VECTORS)
void MakeTransformLanes(const GXVertexUnitState& s, TransformLanes& t) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) t.pos[r][c] = Splat(s.posMtx[s.currentMtx][r][c]);
    for (int c = 0; c < 3; ++c) t.nrm[r][c] = Splat(s.nrmMtx[s.currentMtx][r][c]);
  }
  for (int i = 0; i < 6; ++i) t.projection[i] = Splat(s.projection.p[i]);
  t.perspective = s.projection.type == GX_PERSPECTIVE;
}
#endif

// Vertices [begin, end) of run `run`.
void RunRange(const VertexJob& job, u32 run, u32& begin, u32& end) {
  const u32 units = job.count / job.align;
  begin = static_cast<u32>(u64{units} * run / job.runs) * job.align;
  end = run + 1 == job.runs ? job.count : static_cast<u32>(u64{units} * (run + 1) / job.runs) * job.align;
}

// Finds the distinct vertices of a run by their bytes (at most 16, the
// bytes beyond them cleared) in the cache's entries.
struct DistinctRun {
  CacheEntry* entries;
  u32* sources;
  u32* order;
  u32 generation;
  u32 begin;
  u32 distinct;

  // Vertex i of the primitive, its key and position index. Without `wide`
  // the second word of the key is 0 for every vertex of the run, and is
  // neither compared nor stored (an entry of this run holds 0 there).
  [[gnu::always_inline]] void Add(u32 i, u64 k0, u64 k1, u32 posIndex, bool wide) {
    // Without branches (whether a vertex was seen is not predictable): a
    // vertex seen before rewrites its entry as it was.
    CacheEntry& e = entries[posIndex & ((1u << kCacheBits) - 1)];
    bool seen = (e.generation == generation) & (e.k0 == k0);
    if (wide) seen &= e.k1 == k1;
    const u32 index = seen ? e.index : begin + distinct;
    e.k0 = k0;
    if (wide) e.k1 = k1;
    e.generation = generation;
    e.index = index;
    order[i] = index;
    sources[distinct] = i;
    distinct += seen ? 0 : 1;
  }
};

// Vertices [begin, end) of the primitive. Indexed ones go through the
// calling thread's cache.
void ProcessRunVertices(const VertexJob& job, u32 begin, u32 end) {
  Scratch& w = Work();
  const u32 size = job.size;
  VertexIn in[16];
  // Eight or sixteen vertices read straight from their streams leave the
  // decoding buffers unread.
  const u32 buffers =
      job.wide != nullptr && job.wide->direct ? 0 : std::min(job.wide != nullptr ? job.wideLanes : 4u, end - begin);
  for (u32 i = 0; i < buffers; ++i) in[i] = job.decode->defaults;
  if (!job.cached) {
    for (u32 i = begin; i < end; ++i) job.order[i] = i;
    ProcessVertices(job, nullptr, begin, end - begin, in, job.vertices + begin);
    return;
  }
  // First the distinct vertices are found, then they are processed one
  // after the other.
  Cache& cache = ThreadCache(w);
  const u32 count = end - begin;
  const u8* const first = job.raw + std::size_t{begin} * size;
  const std::size_t runBytes = std::size_t{count} * size;
  RunMemo* memo = nullptr;
  if (count >= kMemoMinVertices && count <= kMemoMaxVertices) {
    memo = &cache.memos[(reinterpret_cast<std::uintptr_t>(first) / 64 + count) % kRunMemos];
    if (memo->begin == begin && memo->end == end && memo->size == size && memo->posOffset == job.posOffset &&
        memo->posIndex16 == job.posIndex16 && std::memcmp(memo->bytes.data(), first, runBytes) == 0) {
      std::memcpy(job.order + begin, memo->order.data(), sizeof(u32) * count);
      ProcessVertices(job, memo->sources.data(), 0, memo->distinct, in, job.vertices + begin);
      return;
    }
  }
  cache.generation += 1;
  if (cache.sources.size() < count) cache.sources.resize(count);
  // The job's fields in locals: the stores to the order, the sources and the
  // entries could otherwise change them for all the compiler knows.
  DistinctRun run{cache.entries.data(), cache.sources.data(), job.order, cache.generation, begin, 0};
  const u8* const raw = job.raw;
  const u32 posOffset = job.posOffset;
  const bool posIndex16 = job.posIndex16;
  // The vertices whose 16 bytes lie within the data are read in place, the
  // last ones through a cleared copy.
  const u32 inPlace = job.rawBytes >= 16 ? std::clamp((job.rawBytes - 16) / size + 1, begin, end) : begin;
  const bool wide = job.keyMask[1] != 0;
  if (!wide) {
    // Vertices of at most 8 bytes: the key is one word.
    const u64 mask = job.keyMask[0];
    for (u32 i = begin; i < inPlace; ++i) {
      const u8* bytes = raw + std::size_t{i} * size;
      u64 k0;
      std::memcpy(&k0, bytes, 8);
      const u8* pos = bytes + posOffset;
      run.Add(i, k0 & mask, 0, posIndex16 ? (u32{pos[0]} << 8) | pos[1] : pos[0], false);
    }
  } else {
    const u64 mask0 = job.keyMask[0], mask1 = job.keyMask[1];
    for (u32 i = begin; i < inPlace; ++i) {
      const u8* bytes = raw + std::size_t{i} * size;
      u64 k0, k1;
      std::memcpy(&k0, bytes, 8);
      std::memcpy(&k1, bytes + 8, 8);
      const u8* pos = bytes + posOffset;
      run.Add(i, k0 & mask0, k1 & mask1, posIndex16 ? (u32{pos[0]} << 8) | pos[1] : pos[0], true);
    }
  }
  for (u32 i = inPlace; i < end; ++i) {
    u8 tail[16] = {};
    std::memcpy(tail, raw + std::size_t{i} * size, size);
    u64 k0, k1;
    std::memcpy(&k0, tail, 8);
    std::memcpy(&k1, tail + 8, 8);
    const u8* pos = tail + posOffset;
    run.Add(i, k0, k1, posIndex16 ? (u32{pos[0]} << 8) | pos[1] : pos[0], wide);
  }
  if (memo != nullptr) {
    memo->begin = begin;
    memo->end = end;
    memo->size = size;
    memo->posOffset = posOffset;
    memo->posIndex16 = posIndex16;
    memo->distinct = run.distinct;
    memo->bytes.assign(first, first + runBytes);
    memo->order.assign(job.order + begin, job.order + end);
    memo->sources.assign(run.sources, run.sources + run.distinct);
  }
  ProcessVertices(job, run.sources, 0, run.distinct, in, job.vertices + begin);
}

// Run `run` of the primitive's vertices, then, where the raster takes them
// from the runs, the triangles of those vertices.
void ProcessRun(void* context, u32 run) {
  const VertexJob& job = *static_cast<const VertexJob*>(context);
  u32 begin, end;
  RunRange(job, run, begin, end);
  if (job.setupRuns == kGXRasterNoRuns) {
    ProcessRunVertices(job, begin, end);
    return;
  }
  // A run that sets up its own triangles processes its vertices into the
  // running thread's scratch, indexed from `begin` as the primitive's
  // storage would be: they are read only by that set-up.
  Cache& cache = ThreadCache(Work());
  if (cache.runVertices.size() < end - begin) {
    cache.runVertices.resize(end - begin);
    cache.runOrder.resize(end - begin);
  }
  VertexJob local = job;
  local.vertices = cache.runVertices.data() - begin;
  local.order = cache.runOrder.data() - begin;
  ProcessRunVertices(local, begin, end);
  GXRasterSetupRun(job.setupRuns, run, begin, end, local.vertices, local.order);
}

}  // namespace
}  // namespace GXVertexUnitDetail

using namespace GXVertexUnitDetail;

GXVertexUnitState& GXVertexUnit() { return gState; }

void GXVertexUnitReset() {
  Reset(gState);
  GXHostGetHooks().primitive = &GXVertexUnitPrimitive;
}

u32 GXVertexSize(const GXVertexUnitState& s, u32 format) { return MakeLayout(s, format & 7).size; }

bool GXVertexUnitPrimitive(u8 opcode, u16 count, GXCommandSource& source) {
  const GXVertexUnitState& s = gState;
  const u32 format = opcode & 7;
  const Layout layout = MakeLayout(s, format);
  Scratch& w = Work();
  const u32 bytes = layout.size * count;
  // The vertex data is read where it lies (a display list, the FIFO) when
  // it is there in one piece, else copied out of the stream.
  const u8* raw = bytes > 0 ? source.Peek(bytes) : nullptr;
  const bool inPlace = raw != nullptr;
  if (!inPlace) {
    if (w.raw.size() < bytes) w.raw.resize(bytes);
    if (bytes > 0 && !source.Read(w.raw.data(), bytes)) return false;
    raw = w.raw.data();
  }
  // Without positions there is nothing to draw.
  if (s.desc[GX_VA_POS] != GX_NONE && count != 0)
    DrawPrimitive(s, opcode, count, layout, raw, bytes, inPlace && source.Lasting());
  if (inPlace) source.Skip(bytes);
  return true;
}

namespace GXVertexUnitDetail {
namespace {

// The state resolved once for a primitive's vertices.
struct Plans {
  MatrixColumns matrices[GX_NUM_MATRICES];
  GXLightPlan light;
  LightLanes lightLanes[8];
  TexPlan tex;
  GXTexGenView view;
  TransformLanes transform;
};

// The decode plan and the wide read plan (eight or sixteen lanes read it
// alike) of the processor's last primitive, with what they were made from:
// primitive after primitive mostly shares its vertex layout, and a new mesh
// changes only the arrays' bases (and the current matrix), which are
// written into the plans as they stand. The plans are made anew whenever
// any other input differs.
struct DecodeKeySlot {
  u8 attr, type;         // the layout's slot
  u8 count, comp, frac;  // the attribute's format
  bool array;            // an array is set (indexed attributes without one are not read)
  u16 unused;
  u32 stride;
};
struct PlanMemo {
  bool made = false;
  u32 slots = 0;
  DecodeKeySlot key[GX_NUM_ATTRS];
  DecodePlan decode;
  bool wideMade = false;  // `wide`, from `decode` and the layout's size
  WideDecode wide;
};
PlanMemo& Memo() {
  static PlanMemo memo;
  return memo;
}
std::atomic<bool> gReusePlans{true};

// The decode plan of the primitive's vertices (in the memo).
DecodePlan& CurrentDecodePlan(PlanMemo& memo, const GXVertexUnitState& s, u32 format, const Layout& layout) {
  DecodeKeySlot key[GX_NUM_ATTRS];
  for (u32 i = 0; i < layout.count; ++i) {
    const AttrSlot& slot = layout.slots[i];
    const GXAttrFormat& f = s.format[format][slot.attr];
    key[i] = {static_cast<u8>(slot.attr),
              static_cast<u8>(slot.type),
              f.count,
              f.type,
              f.frac,
              s.arrayBase[slot.attr] != nullptr,
              0,
              s.arrayStride[slot.attr]};
  }
  DecodePlan& plan = memo.decode;
  if (!memo.made || memo.slots != layout.count || std::memcmp(memo.key, key, sizeof key[0] * layout.count) != 0 ||
      !gReusePlans.load(std::memory_order_relaxed)) {
    MakeDecodePlan(s, format, layout, plan);
    std::memcpy(memo.key, key, sizeof key[0] * layout.count);
    memo.slots = layout.count;
    memo.made = true;
    memo.wideMade = false;
    return plan;
  }
  plan.defaults.matrix = s.currentMtx;
  bool moved = false;
  for (u32 i = 0; i < plan.count; ++i) {
    AttrReader& r = plan.readers[i];
    moved |= r.base != s.arrayBase[r.attr];
    r.base = s.arrayBase[r.attr];
  }
  if (moved) {
    // The copies and the streams (stream k reads by reader k) take the
    // readers' bases.
    if (plan.copies) {
      for (u32 k = 0; k < plan.count; ++k) plan.copy[k].base = plan.readers[plan.copy[k].reader].base;
    }
    if (memo.wideMade) {
      for (u32 k = 0; k < memo.wide.streams; ++k) memo.wide.stream[k].base = plan.readers[k].base;
    }
  }
  return plan;
}

// A primitive whose runs wait for the raster's next flush: it keeps all
// they read, as it was when the primitive was sent.
struct Deferred {
  GXVertexUnitState s;  // what the runs read of it (KeepState)
  GXTexGenState texGen;
  Plans plans;
  DecodePlan decode;  // the parts read (KeepPlans)
  WideDecode wide;
  std::vector<u8> raw;  // the vertex bytes, unless they last where they lie
  VertexJob job;
};

// What a deferred primitive's runs read of the state: the current matrix,
// the projection and the lighting (the plans hold the rest).
void KeepState(const GXVertexUnitState& live, GXVertexUnitState& kept) {
  kept.currentMtx = live.currentMtx;
  std::memcpy(kept.posMtx[live.currentMtx], live.posMtx[live.currentMtx], sizeof live.posMtx[0]);
  std::memcpy(kept.nrmMtx[live.currentMtx], live.nrmMtx[live.currentMtx], sizeof live.nrmMtx[0]);
  kept.projection = live.projection;
  kept.viewport = live.viewport;
  kept.numChans = live.numChans;
  std::copy_n(live.chan, 4, kept.chan);
  std::copy_n(live.ambColor, 2, kept.ambColor);
  std::copy_n(live.matColor, 2, kept.matColor);
  std::copy_n(live.lights, 8, kept.lights);
}

// What the runs read of the decode plan: its readers, or its copies.
void KeepPlan(const DecodePlan& from, DecodePlan& to) {
  to.count = from.count;
  to.matrixIndex = from.matrixIndex;
  to.defaults = from.defaults;
  to.copies = from.copies;
  if (from.copies) {
    std::copy_n(from.copy, from.count, to.copy);
    std::copy_n(from.copyEnd, 4, to.copyEnd);
  } else {
    std::copy_n(from.readers, from.count, to.readers);
  }
}

#if defined(GX_X86_VECTORS)
// What the runs read of the wide read plan: the streams and words
// of the attributes or those of the decoded vertices.
void KeepPlan(const WideDecode& from, WideDecode& to) {
  to.direct = from.direct;
  if (from.direct) {
    to.streams = from.streams;
    std::copy_n(from.stream, from.streams, to.stream);
    to.dwords = from.dwords;
    std::copy_n(from.dword, from.dwords, to.dword);
    to.words = from.words;
  } else {
    to.decodedStreams = from.decodedStreams;
    std::copy_n(from.decodedStream, from.decodedStreams, to.decodedStream);
    to.decoded = from.decoded;
  }
}
#endif

// A record for a primitive deferred now (reusing those of primitives
// already drawn).
Deferred& NextDeferred() {
  Scratch& w = Work();
  const u32 flushes = GXRasterFlushes();
  if (flushes != w.deferredFlushes) {
    w.deferredFlushes = flushes;
    w.deferredUsed = 0;
  }
  if (w.deferredUsed == w.deferred.size()) w.deferred.push_back(std::make_unique<Deferred>());
  return *w.deferred[w.deferredUsed++];
}

void DrawPrimitive(const GXVertexUnitState& live, u8 opcode, u16 count, const Layout& layout, const u8* raw, u32 bytes,
                   bool lasting) {
  const u32 format = opcode & 7;

  GXRasterBeginPrimitive(live);
  const u32 threads = HostGXRasterThreads();
  // Runs of a primitive whose triangles keep to their own run's vertices
  // set those triangles up as well; they run at the raster's next flush,
  // with all they read kept in a record of their own. At most one per
  // thread: a primitive within one thread's tiles (a view of a split
  // screen) has all its runs taken by that thread, and each run is a batch
  // of its own that every tile it reaches visits apart.
  const u32 align = threads > 1 && count >= kDeferVertices ? GXRasterRunAlignment(opcode) : 0;
  u32 runs = 1;
  if (align != 0) {
    runs = std::clamp(count / kRunVertices, 1u, threads);
  } else if (threads > 1 && count >= kParallelVertices) {
    runs = std::min(threads * 2, count / kRunVertices);
  }
  const u32 setupRuns = align != 0 ? GXRasterBeginRuns(opcode, count, runs) : kGXRasterNoRuns;
  // Runs that set up their triangles keep their vertices in the running
  // thread's scratch; the others need storage until the primitive is drawn.
  GXRasterVertex* vertices = nullptr;
  u32* order = nullptr;
  if (setupRuns == kGXRasterNoRuns) GXRasterPrimitiveStorage(count, &vertices, &order);
  Deferred* deferred = nullptr;
  const GXVertexUnitState* state = &live;
  Plans local;
  Plans* plans = &local;
  if (setupRuns != kGXRasterNoRuns) {
    deferred = &NextDeferred();
    KeepState(live, deferred->s);
    if (!lasting) {
      deferred->raw.assign(raw, raw + bytes);
      raw = deferred->raw.data();
    }
    state = &deferred->s;
    plans = &deferred->plans;
  }
  const GXVertexUnitState& s = *state;
  Plans& plan = *plans;
  PlanMemo& memo = Memo();
  const DecodePlan* decode = &CurrentDecodePlan(memo, live, format, layout);
  if (deferred != nullptr) {
    // Its runs read a copy of their own.
    KeepPlan(*decode, deferred->decode);
    decode = &deferred->decode;
  }
  // The plans are made from the live state; the runs read `s`.
  if (decode->matrixIndex) {
    for (u32 m = 0; m < GX_NUM_MATRICES; ++m) MakeColumns(live, m, plan.matrices[m]);
  } else {
    MakeColumns(live, live.currentMtx, plan.matrices[live.currentMtx]);
  }
  GXLightPlanInit(s, plan.light);
  for (u32 l = 0; l < plan.light.count; ++l) plan.lightLanes[l] = MakeLanes(plan.light.lights[l]);
  const u32 texMask = GXRasterTexCoordMask();
  // The rows and sources are read only for the coordinates of the mask that
  // MakeTexPlan made them for.
  plan.tex.mask = 0;
  plan.tex.passThrough = plan.tex.simple = false;
  plan.tex.state = nullptr;
  if (texMask != 0) {
    const GXTexGenState& texGen = GXHostTexGenState();
    MakeTexPlan(texGen, texMask, plan.tex);
    if (!plan.tex.passThrough) {
      // Only generators that are not pass-through read their state later:
      // a deferred primitive's general generators read its own copy (the
      // simple form's rows are copied into the plan already).
      if (deferred != nullptr) {
        deferred->texGen = texGen;
        plan.tex.state = &deferred->texGen;
      }
      if (!plan.tex.simple) MakeTexGenView(live, plan.view);
    }
  }
  const TransformLanes* lanes4 = nullptr;
  const WideDecode* wide = nullptr;
  u32 wideLanes = 0;
#if defined(GX_X86_VECTORS)
  if (!decode->matrixIndex && plan.light.mode != GXLightPlan::Mode::kGeneral) {
    MakeTransformLanes(live, plan.transform);
    lanes4 = &plan.transform;
    // Eight at a time where the raster shades eight pixels at a time,
    // sixteen where it shades sixteen.
    if ((plan.tex.mask == 0 || plan.tex.passThrough || plan.tex.simple) && HostGXRasterAvx2()) {
      wideLanes = HostGXRasterAvx512() ? 16 : 8;
      if (!memo.wideMade) {
        MakeWideDecode(memo.decode, layout.size, memo.wide);
        memo.wideMade = true;
      }
      wide = &memo.wide;
      if (deferred != nullptr) {
        KeepPlan(memo.wide, deferred->wide);
        wide = &deferred->wide;
      }
    }
  }
#endif
  VertexJob job{&s,
                decode,
                plan.matrices,
                &plan.light,
                plan.lightLanes,
                &plan.tex,
                &plan.view,
                raw,
                bytes,
                layout.size,
                layout.allIndexed && layout.size <= 16,
                count,
                runs,
                {0, 0},
                0,
                false,
                vertices,
                order,
                align != 0 ? align : 1,
                setupRuns,
                lanes4,
                wide,
                wideLanes};
  for (u32 b = 0; b < 16 && b < layout.size; ++b) job.keyMask[b / 8] |= u64{0xFF} << (8 * (b % 8));
  for (u32 i = 0; i < layout.count; ++i) {
    if (layout.slots[i].attr != GX_VA_POS) continue;
    job.posOffset = layout.slots[i].offset;
    job.posIndex16 = layout.slots[i].type == GX_INDEX16;
  }
  if (deferred != nullptr) {
    deferred->job = job;
    GXRasterDeferRuns(setupRuns, runs, &ProcessRun, &deferred->job);
    return;
  }
  if (runs > 1) {
    GXRasterParallel(runs, &ProcessRun, &job);
  } else {
    ProcessRun(&job, 0);
  }
  GXRasterPrimitive(opcode, vertices, order, count);
}

}  // namespace
}  // namespace GXVertexUnitDetail

void GXVertexUnitReusePlans(bool reuse) { gReusePlans.store(reuse, std::memory_order_relaxed); }

void GXHostResetUnits() {
  GXVertexUnitReset();
  GXRasterReset();
  GXHostTexReset();
  GXHostTexGenReset();
  GXHostTevReset();
}
