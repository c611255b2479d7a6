#include "platform/gx/GXVertexUnit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gx/GXRaster.h"
#include "platform/gx/GXTev.h"

#if defined(GX_X86_VECTORS)
#include <emmintrin.h>
#endif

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

// One vertex as read from the stream and the arrays.
struct VertexIn {
  u32 matrix;
  GXColor color;
  f32 pos[3];
  f32 nrm[9];  // normal, then binormal and tangent
  f32 tex[8][2];
};

// How one attribute of the vertices of a primitive is read: the layout
// and formats resolved once per primitive. Attributes nothing reads (the
// texture matrix indices, colour 1, indexed attributes without an array)
// have no reader.
enum class Reader : u8 { kMatrix, kF32, kComponents, kColor };
struct AttrReader {
  Reader kind;
  u8 indexBytes;  // 0: the data is in the stream
  u8 count;       // components
  u32 offset;     // in the vertex's bytes in the stream
  u32 field;      // byte offset of the components in VertexIn
  GXAttrFormat format;
  const u8* base;
  u32 stride;
};

// A reader of an attribute by 16-bit index whose array element is copied
// as it lies: single-precision components, or a colour of four bytes.
struct IndexedCopy {
  u32 offset;  // of the index in the vertex's bytes in the stream
  u32 field;   // byte offset of the data in VertexIn
  u32 stride;
  const u8* base;
};
// The sizes of such copies: normal, binormal and tangent; three, two or one
// components or a colour.
constexpr u32 kCopySizes[4] = {36, 12, 8, 4};

struct DecodePlan {
  AttrReader readers[GX_NUM_ATTRS];
  u32 count = 0;
  bool matrixIndex = false;  // the vertices name their matrix
  VertexIn defaults;         // what the vertices' absent attributes read as
  // When every reader is such a copy (meshes of indexed vertices, the
  // common case), the copies, which give what the readers give: by size as
  // kCopySizes lists them, those of size kCopySizes[k] up to copyEnd[k].
  bool copies = false;
  IndexedCopy copy[GX_NUM_ATTRS];
  u32 copyEnd[4];
};

// Whether a colour of the type is read as its four bytes (ReadColor).
bool PlainColor(u32 type) {
  return type != GX_RGB565 && type != GX_RGB8 && type != GX_RGBX8 && type != GX_RGBA4 && type != GX_RGBA6;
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
      plan.copy[n++] = {r.offset, field, r.stride, r.base};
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

// ---- Sixteen vertices side by side: how they are read -------------------
// Where the processor has AVX-512, vertices of the current matrix whose
// colour channel 0 is unlit or lit side by side and whose texture
// coordinates pass through are processed sixteen at a time: each lane does
// what the four-lane path does for one vertex, the same single-precision
// operations in the same order. The words they read of VertexIn (position,
// normal, colour, texture coordinates) come from streams: each attribute's
// array element by index, or its data in the vertex's own bytes; a word no
// stream gives is the same for every vertex (an absent attribute).
struct WideStream {
  // 0: the data in the vertex's own bytes at `offset`; 1 or 2: an index
  // there, most significant byte first, of an element of the array at
  // `base`; 3: the decoded vertex of the lane (DecodeVertex), at `offset`.
  u8 indexBytes;
  u8 words;   // words of the element read: 1 to 3
  bool swap;  // their bytes reversed (single precision in the command stream)
  u32 offset;
  const u8* base;
  u32 stride;
  // An index is read with four bytes of the vertex, WideDecode::dword[dword]
  // on, `shift` bits below its first byte.
  u32 dword, shift;
};
struct WideWord {
  s32 stream;  // -1: `value` for every vertex
  u32 word;    // of the stream's element
  u32 value;
};
struct WideWords {
  WideWord pos[3], nrm[3], color, tex[8][2];
};
struct WideDecode {
  // The words read straight from the streams of the attributes, or, when a
  // reader does more than copy or reverse words, from each vertex decoded
  // by DecodeVertex (`decoded`).
  bool direct = false;
  u32 streams = 0, decodedStreams = 0;
  WideStream stream[GX_NUM_ATTRS], decodedStream[12];
  u32 dwords = 0;
  u32 dword[GX_NUM_ATTRS];  // in the vertex's bytes
  WideWords words, decoded;
};

#if defined(GX_X86_VECTORS)
void MakeWideDecode(const DecodePlan& plan, u32 vertexSize, WideDecode& wide) {
  const VertexIn& d = plan.defaults;
  const auto fixed = [](const void* p) {
    u32 bits;
    std::memcpy(&bits, p, 4);
    return WideWord{-1, 0, bits};
  };
  // The decoded vertices' words, one stream per field.
  wide.decodedStreams = 0;
  const auto decoded = [&wide](std::size_t offset, u32 words, WideWord* out) {
    const s32 s = static_cast<s32>(wide.decodedStreams++);
    wide.decodedStream[s] = {3, static_cast<u8>(words), false, static_cast<u32>(offset), nullptr, 0, 0, 0};
    for (u32 k = 0; k < words; ++k) out[k] = {s, k, 0};
  };
  WideWords& w = wide.words;
  for (u32 k = 0; k < 3; ++k) {
    w.pos[k] = fixed(&d.pos[k]);
    w.nrm[k] = fixed(&d.nrm[k]);
  }
  w.color = fixed(&d.color);
  for (u32 t = 0; t < 8; ++t) {
    for (u32 k = 0; k < 2; ++k) w.tex[t][k] = fixed(&d.tex[t][k]);
  }
  WideWords& in = wide.decoded;
  decoded(offsetof(VertexIn, pos), 3, in.pos);
  decoded(offsetof(VertexIn, nrm), 3, in.nrm);
  decoded(offsetof(VertexIn, color), 1, &in.color);
  for (u32 t = 0; t < 8; ++t) decoded(offsetof(VertexIn, tex) + sizeof(f32) * 2 * t, 2, in.tex[t]);

  wide.direct = true;
  wide.streams = 0;
  wide.dwords = 0;
  for (u32 i = 0; i < plan.count && wide.direct; ++i) {
    const AttrReader& r = plan.readers[i];
    const bool color = r.kind == Reader::kColor && PlainColor(r.format.type);
    // Byte offsets of the elements within 32 bits; indices read within the
    // vertex's bytes.
    const u64 last = r.indexBytes == 0 ? u64{0xFFFF} * vertexSize : (u64{1} << (8 * r.indexBytes)) * r.stride;
    wide.direct = (r.kind == Reader::kF32 || color) && last < (u64{1} << 30) && (r.indexBytes == 0 || vertexSize >= 4);
    if (!wide.direct) break;
    // The four bytes from the index's own four-byte boundary when they
    // hold it, else from the index, but never past the vertex's end.
    const u32 aligned = r.offset & ~3u;
    const u32 start =
        r.indexBytes == 0 ? 0 : std::min(r.offset - aligned + r.indexBytes <= 4 ? aligned : r.offset, vertexSize - 4);
    u32 dw = 0;
    while (dw < wide.dwords && wide.dword[dw] != start) ++dw;
    if (r.indexBytes != 0 && dw == wide.dwords) wide.dword[wide.dwords++] = start;
    const s32 s = static_cast<s32>(wide.streams++);
    const bool tex = !color && r.field >= offsetof(VertexIn, tex);
    const u32 words = color ? 1 : std::min<u32>(r.count, tex ? 2 : 3);
    wide.stream[s] = {r.indexBytes, static_cast<u8>(words), !color && r.indexBytes == 0, r.offset, r.base, r.stride,
                      dw,           8 * (r.offset - start)};
    WideWord* out = color                                ? &w.color
                    : tex                                ? w.tex[(r.field - offsetof(VertexIn, tex)) / 8]
                    : r.field == offsetof(VertexIn, pos) ? w.pos
                                                         : w.nrm;
    for (u32 k = 0; k < words; ++k) out[k] = {s, k, 0};
  }
}
#endif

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
void LightComponents(const GXVertexUnitState& s, const GXChanCtrl& c, const GXLitInput& in, int first, int n,
                     LightFactors& factors, u8* out) {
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

// ---- Colour channel 0, four vertices side by side -----------------------
// Each lane does what LightFactor and LightComponents do for one vertex:
// the same single-precision operations in the same order.

#if defined(GX_X86_VECTORS)
// Four single-precision values: a vertex's camera-space position or normal
// in lanes 0-2, or one component of four vertices.
using Vec4 = __m128;
Vec4 MakeVec4(f32 a, f32 b, f32 c, f32 d) { return _mm_setr_ps(a, b, c, d); }
void StoreVec4(f32* out, Vec4 v) { _mm_storeu_ps(out, v); }

__m128 Splat(f32 v) { return _mm_set1_ps(v); }
// mask ? a : b, lane by lane.
__m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
__m128 Dot3(__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz));
}

// One light's terms in every lane.
struct LightLanes {
  __m128 px, py, pz, dx, dy, dz, a0, a1, a2, k0, k1, k2;
  __m128 color[4];  // the colour's components as floats (GXLightPlan::color)
};

LightLanes MakeLanes(const GXLightObj& l) {
  return {Splat(l.px),
          Splat(l.py),
          Splat(l.pz),
          Splat(l.dx),
          Splat(l.dy),
          Splat(l.dz),
          Splat(l.a0),
          Splat(l.a1),
          Splat(l.a2),
          Splat(l.k0),
          Splat(l.k1),
          Splat(l.k2),
          {Splat(l.color.r), Splat(l.color.g), Splat(l.color.b), Splat(l.color.a)}};
}

// Four vertices by component: lane j is vertex j.
struct Vertices4 {
  __m128 px, py, pz, nx, ny, nz;
};

// Diffuse times attenuation over 255 of the light at four vertices.
__m128 Factors(const GXLightPlan& plan, const LightLanes& l, const Vertices4& v) {
  const __m128 zero = _mm_setzero_ps(), one = Splat(1.0f);
  __m128 lx = _mm_sub_ps(l.px, v.px), ly = _mm_sub_ps(l.py, v.py), lz = _mm_sub_ps(l.pz, v.pz);
  const __m128 d2 = Dot3(lx, ly, lz, lx, ly, lz);
  const __m128 d = _mm_sqrt_ps(d2);
  const __m128 away = _mm_cmpgt_ps(d, zero);
  const __m128 inv = _mm_div_ps(one, d);
  lx = Select(away, _mm_mul_ps(lx, inv), lx);
  ly = Select(away, _mm_mul_ps(ly, inv), ly);
  lz = Select(away, _mm_mul_ps(lz, inv), lz);
  __m128 diffuse = one;
  if (plan.diffuse) {
    diffuse = Dot3(v.nx, v.ny, v.nz, lx, ly, lz);
    if (plan.clamp) diffuse = _mm_max_ps(zero, diffuse);  // diffuse < 0 ? 0 : diffuse
  }
  __m128 atten = one;
  if (plan.spot) {
    const __m128 cosine = _mm_xor_ps(Dot3(lx, ly, lz, l.dx, l.dy, l.dz), Splat(-0.0f));
    const __m128 angular =
        _mm_max_ps(_mm_add_ps(_mm_add_ps(l.a0, _mm_mul_ps(l.a1, cosine)), _mm_mul_ps(_mm_mul_ps(l.a2, cosine), cosine)),
                   zero);  // 0 < a ? a : 0
    const __m128 distance = _mm_add_ps(_mm_add_ps(l.k0, _mm_mul_ps(l.k1, d)), _mm_mul_ps(l.k2, d2));
    atten = _mm_div_ps(angular, distance);
    atten = _mm_and_ps(_mm_cmpeq_ps(atten, atten), atten);  // 0 / 0 gives 0
  }
  return _mm_mul_ps(_mm_mul_ps(diffuse, atten), Splat(1.0f / 255.0f));
}

// ToByte of each lane, as 32-bit integers.
__m128i ToBytes(__m128 v) {
  __m128i bytes = _mm_cvttps_epi32(_mm_add_ps(v, Splat(0.5f)));
  const __m128i full = _mm_castps_si128(_mm_cmpge_ps(v, Splat(255.0f)));
  bytes = _mm_or_si128(_mm_and_si128(full, _mm_set1_epi32(255)), _mm_andnot_si128(full, bytes));
  return _mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(v, _mm_setzero_ps())), bytes);
}

// Colour channel 0 of four lit vertices (plan mode kLit); lanes: the plan's
// lights.
void LitColors4(const GXLightPlan& plan, const LightLanes* lanes, const Vertices4& v, const GXColor vtx[4],
                GXColor out[4]) {
  const __m128 zero = _mm_setzero_ps(), one = Splat(1.0f);
  // The vertex colours by component.
  __m128 vc[4];
  {
    alignas(16) u32 packed[4];
    std::memcpy(packed, vtx, sizeof packed);
    const __m128i all = _mm_load_si128(reinterpret_cast<const __m128i*>(packed));
    const __m128i low = _mm_set1_epi32(0xFF);
    for (int c = 0; c < 4; ++c) vc[c] = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(all, 8 * c), low));
  }
  __m128 sum[4];
  for (int c = 0; c < 4; ++c)
    sum[c] = plan.ambFromVtx[c] ? _mm_mul_ps(vc[c], Splat(1.0f / 255.0f)) : Splat(plan.ambReg[c]);
  for (u32 l = 0; l < plan.count; ++l) {
    const __m128 f = Factors(plan, lanes[l], v);
    for (int c = 0; c < 4; ++c) sum[c] = _mm_add_ps(sum[c], _mm_mul_ps(lanes[l].color[c], f));
  }
  __m128i packed = _mm_setzero_si128();
  for (int c = 0; c < 4; ++c) {
    // std::clamp(sum, 0, 1) (0 > sum ? 0 : sum, then 1 < t ? 1 : t, NaN
    // kept), then ToByte(material x it).
    const __m128 t = _mm_min_ps(one, _mm_max_ps(zero, sum[c]));
    const __m128 mat = plan.matFromVtx[c] ? vc[c] : Splat(plan.matReg[c]);
    packed = _mm_or_si128(packed, _mm_slli_epi32(ToBytes(_mm_mul_ps(mat, t)), 8 * c));
  }
  alignas(16) u32 colors[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(colors), packed);
  std::memcpy(out, colors, sizeof colors);
}
#else
// Without the x86 vector units the four values lie in an array, and the
// vertices are lit one at a time by LightComponents.
struct Vec4 {
  f32 v[4];
};
Vec4 MakeVec4(f32 a, f32 b, f32 c, f32 d) { return {{a, b, c, d}}; }
void StoreVec4(f32* out, Vec4 v) { std::memcpy(out, v.v, sizeof v.v); }
// Nothing to prepare per light.
struct LightLanes {};
LightLanes MakeLanes(const GXLightObj&) { return {}; }
#endif

GXColor UnlitColor(const GXLightPlan& plan, GXColor vtx) {
  const u8* v = &vtx.r;
  u8 out[4];
  for (int i = 0; i < 4; ++i) out[i] = plan.matFromVtx[i] ? v[i] : static_cast<u8>(plan.matReg[i]);
  return {out[0], out[1], out[2], out[3]};
}

#if defined(GX_X86_VECTORS)
// Up to four vertices (count) of positions and normals into lanes; the
// lanes past count repeat vertex 0.
Vertices4 Transpose(const __m128* pos, const __m128* nrm, u32 count) {
  __m128 p[4], n[4];
  for (u32 j = 0; j < 4; ++j) {
    p[j] = pos[j < count ? j : 0];
    n[j] = nrm[j < count ? j : 0];
  }
  _MM_TRANSPOSE4_PS(p[0], p[1], p[2], p[3]);
  _MM_TRANSPOSE4_PS(n[0], n[1], n[2], n[3]);
  return {p[0], p[1], p[2], n[0], n[1], n[2]};
}

#endif

// Colour channel 0 of up to four vertices (camera-space positions and
// normals in lanes 0-2).
void LightColors(const GXLightPlan& plan, [[maybe_unused]] const LightLanes* lanes, const Vec4* pos, const Vec4* nrm,
                 const GXColor* vtx, u32 count, GXColor* out) {
  if (plan.mode == GXLightPlan::Mode::kUnlit) {
    for (u32 j = 0; j < count; ++j) out[j] = UnlitColor(plan, vtx[j]);
    return;
  }
#if defined(GX_X86_VECTORS)
  if (plan.mode == GXLightPlan::Mode::kLit) {
    GXColor colors[4], lit[4];
    for (u32 j = 0; j < 4; ++j) colors[j] = vtx[j < count ? j : 0];
    LitColors4(plan, lanes, Transpose(pos, nrm, count), colors, lit);
    for (u32 j = 0; j < count; ++j) out[j] = lit[j];
    return;
  }
#endif
  for (u32 j = 0; j < count; ++j) {
    GXLitInput in;
    f32 p[4], n[4];
    StoreVec4(p, pos[j]);
    StoreVec4(n, nrm[j]);
    std::memcpy(in.pos, p, sizeof in.pos);
    std::memcpy(in.nrm, n, sizeof in.nrm);
    in.vtxColor = vtx[j];
    out[j] = GXLightChannel0(*plan.s, in);
  }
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

// A position/normal matrix by columns (lane r holds row r).
struct MatrixColumns {
  Vec4 pos[4];
  Vec4 nrm[3];
};

void MakeColumns(const GXVertexUnitState& s, u32 slot, MatrixColumns& m) {
  const f32(*p)[4] = s.posMtx[slot];
  const f32(*n)[3] = s.nrmMtx[slot];
  for (int c = 0; c < 4; ++c) m.pos[c] = MakeVec4(p[0][c], p[1][c], p[2][c], 0.0f);
  for (int c = 0; c < 3; ++c) m.nrm[c] = MakeVec4(n[0][c], n[1][c], n[2][c], 0.0f);
}

// The texture coordinates the stages read and how they are generated: all
// of them passed on from the vertex's sets (src), or through the generators.
struct TexPlan {
  u32 mask = 0;
  bool passThrough = false;
  u8 src[GX_MAX_TEXCOORD] = {};
  const GXTexGenState* state = nullptr;  // the generators
};

void MakeTexPlan(u32 texMask, TexPlan& plan) {
  const GXTexGenState& state = GXHostTexGenState();
  plan.state = &state;
  plan.mask = texMask;
  plan.passThrough = true;
  for (u32 i = 0; i < GX_MAX_TEXCOORD; ++i) {
    if ((texMask & (1u << i)) == 0) continue;
    const GXTexGen& g = state.gens[i];
    if (i >= state.numTexGens || !GXTexGenPassesThrough(g)) {
      plan.passThrough = false;
      return;
    }
    plan.src[i] = static_cast<u8>(g.src - GX_TG_TEX0);
  }
}

// The texture coordinates the texture stages read, generated from the
// vertex. A coordinate the generators do not make reads as (0, 0).
void GenerateTexCoords(const VertexIn& v, const TexPlan& plan, const GXTexGenView& view, GXRasterVertex& out) {
  if (plan.passThrough) {
    for (u32 mask = plan.mask; mask != 0; mask &= mask - 1) {
      const int i = __builtin_ctz(mask);
      out.tex[i][0] = v.tex[plan.src[i]][0];
      out.tex[i][1] = v.tex[plan.src[i]][1];
      out.tex[i][2] = 1.0f;
    }
    return;
  }
  GXTexGenVertex in;
  std::memcpy(in.pos, v.pos, sizeof in.pos);
  std::memcpy(in.nrm, v.nrm, sizeof in.nrm);
  std::memcpy(in.binrm, v.nrm + 3, sizeof in.binrm);
  std::memcpy(in.tangent, v.nrm + 6, sizeof in.tangent);
  std::memcpy(in.tex, v.tex, sizeof in.tex);
  GXTexCoordValue coords[GX_MAX_TEXCOORD];
  for (GXTexCoordValue& c : coords) c = {0.0f, 0.0f, 1.0f};
  GXTexGenCompute(*plan.state, in, view, coords);
  for (u32 mask = plan.mask; mask != 0; mask &= mask - 1) {
    const int i = __builtin_ctz(mask);
    out.tex[i][0] = coords[i].s;
    out.tex[i][1] = coords[i].t;
    out.tex[i][2] = coords[i].q;
  }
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
// The current matrix and the projection, each term in every lane, for
// vertices transformed four side by side (lane j: vertex j).
struct TransformLanes {
  __m128 pos[3][4];  // row, column
  __m128 nrm[3][3];
  __m128 projection[6];
  bool perspective;
};

void MakeTransformLanes(const GXVertexUnitState& s, TransformLanes& t) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) t.pos[r][c] = Splat(s.posMtx[s.currentMtx][r][c]);
    for (int c = 0; c < 3; ++c) t.nrm[r][c] = Splat(s.nrmMtx[s.currentMtx][r][c]);
  }
  for (int i = 0; i < 6; ++i) t.projection[i] = Splat(s.projection.p[i]);
  t.perspective = s.projection.type == GX_PERSPECTIVE;
}
#else
// Without the x86 vector units each vertex is transformed alone.
struct TransformLanes {};
#endif

// What a run of a primitive's vertices needs: the state resolved once for
// the primitive.
struct VertexJob {
  const GXVertexUnitState* s;
  const DecodePlan* decode;
  const MatrixColumns* matrices;  // by slot; only the current one unless the vertices name theirs
  const GXLightPlan* light;
  const LightLanes* lightLanes;  // the plan's lights
  const TexPlan* tex;
  const GXTexGenView* view;
  const u8* raw;
  u32 rawBytes;
  u32 size;  // bytes of a vertex in the stream
  bool cached;
  u32 count, runs;
  u64 keyMask[2];  // the bytes of one vertex within 16
  u32 posOffset;   // of the position index in the vertex's bytes
  bool posIndex16;
  GXRasterVertex* vertices;
  u32* order;
  u32 align;      // runs start on multiples of this many vertices
  u32 setupRuns;  // from GXRasterBeginRuns: each run sets up its triangles
  // When the vertices share the current matrix and colour channel 0 is
  // unlit or lit side by side: the terms to transform four at a time with.
  const TransformLanes* lanes4;
  // When those vertices' texture coordinates pass through and the
  // processor has AVX-512: how to read them sixteen at a time.
  const WideDecode* wide;
};

// Vertices [begin, end) of run `run`.
void RunRange(const VertexJob& job, u32 run, u32& begin, u32& end) {
  const u32 units = job.count / job.align;
  begin = static_cast<u32>(u64{units} * run / job.runs) * job.align;
  end = run + 1 == job.runs ? job.count : static_cast<u32>(u64{units} * (run + 1) / job.runs) * job.align;
}

// Transforms and projects the decoded vertex; its camera-space position
// and normal in lanes 0-2.
void TransformVertex(const VertexJob& job, const VertexIn& v, GXRasterVertex& out, Vec4& pos, Vec4& nrm) {
  const MatrixColumns& m = job.matrices[v.matrix];
#if defined(GX_X86_VECTORS)
  pos = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m.pos[0], Splat(v.pos[0])), _mm_mul_ps(m.pos[1], Splat(v.pos[1]))),
                              _mm_mul_ps(m.pos[2], Splat(v.pos[2]))),
                   m.pos[3]);
  nrm = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m.nrm[0], Splat(v.nrm[0])), _mm_mul_ps(m.nrm[1], Splat(v.nrm[1]))),
                   _mm_mul_ps(m.nrm[2], Splat(v.nrm[2])));
#else
  for (int r = 0; r < 4; ++r) {
    pos.v[r] = m.pos[0].v[r] * v.pos[0] + m.pos[1].v[r] * v.pos[1] + m.pos[2].v[r] * v.pos[2] + m.pos[3].v[r];
    nrm.v[r] = m.nrm[0].v[r] * v.nrm[0] + m.nrm[1].v[r] * v.nrm[1] + m.nrm[2].v[r] * v.nrm[2];
  }
#endif
  f32 eye[4];
  StoreVec4(eye, pos);
  const GXProjection& projection = job.s->projection;
  const f32* p = projection.p;
  if (projection.type == GX_PERSPECTIVE) {
    out.x = p[0] * eye[0] + p[1] * eye[2];
    out.y = p[2] * eye[1] + p[3] * eye[2];
    out.z = p[4] * eye[2] + p[5];
    out.w = -eye[2];
  } else {
    out.x = p[0] * eye[0] + p[1];
    out.y = p[2] * eye[1] + p[3];
    out.z = p[4] * eye[2] + p[5];
    out.w = 1.0f;
  }
}

#if defined(GX_X86_VECTORS)
// TransformVertex for four decoded vertices side by side (the same
// single-precision operations in the same order in each lane), and the
// camera-space positions and normals by component; out: the first `count`
// of the four.
Vertices4 TransformVertices4(const TransformLanes& t, const VertexIn* in, u32 count, GXRasterVertex* out) {
  // Each vertex's position and normal, then one more float of its record.
  __m128 x = _mm_loadu_ps(in[0].pos), y = _mm_loadu_ps(in[1].pos), z = _mm_loadu_ps(in[2].pos),
         w = _mm_loadu_ps(in[3].pos);
  _MM_TRANSPOSE4_PS(x, y, z, w);
  __m128 nx = _mm_loadu_ps(in[0].nrm), ny = _mm_loadu_ps(in[1].nrm), nz = _mm_loadu_ps(in[2].nrm),
         nw = _mm_loadu_ps(in[3].nrm);
  _MM_TRANSPOSE4_PS(nx, ny, nz, nw);
  __m128 eye[3], normal[3];
  for (int r = 0; r < 3; ++r) {
    eye[r] = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(t.pos[r][0], x), _mm_mul_ps(t.pos[r][1], y)), _mm_mul_ps(t.pos[r][2], z)),
        t.pos[r][3]);
    normal[r] =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(t.nrm[r][0], nx), _mm_mul_ps(t.nrm[r][1], ny)), _mm_mul_ps(t.nrm[r][2], nz));
  }
  const __m128* p = t.projection;
  __m128 cx, cy, cz = _mm_add_ps(_mm_mul_ps(p[4], eye[2]), p[5]), cw;
  if (t.perspective) {
    cx = _mm_add_ps(_mm_mul_ps(p[0], eye[0]), _mm_mul_ps(p[1], eye[2]));
    cy = _mm_add_ps(_mm_mul_ps(p[2], eye[1]), _mm_mul_ps(p[3], eye[2]));
    cw = _mm_xor_ps(eye[2], Splat(-0.0f));
  } else {
    cx = _mm_add_ps(_mm_mul_ps(p[0], eye[0]), p[1]);
    cy = _mm_add_ps(_mm_mul_ps(p[2], eye[1]), p[3]);
    cw = Splat(1.0f);
  }
  // x, y, z and w lie one after the other in the vertex.
  _MM_TRANSPOSE4_PS(cx, cy, cz, cw);
  const __m128 clip[4] = {cx, cy, cz, cw};
  for (u32 j = 0; j < count; ++j) _mm_storeu_ps(&out[j].x, clip[j]);
  return {eye[0], eye[1], eye[2], normal[0], normal[1], normal[2]};
}
#endif

#if defined(GX_X86_VECTORS)
// ---- Sixteen vertices side by side (AVX-512) ------------------------------
// Every function here is for the AVX-512 processor only (GXTevHasAvx512).
GX_AVX512_WARNINGS_OFF
namespace lanes16 {

using F = __m512;
using I = __m512i;
[[gnu::always_inline, GX_TEV_AVX512_TARGET]] inline F Set(f32 v) { return _mm512_set1_ps(v); }
[[gnu::always_inline, GX_TEV_AVX512_TARGET]] inline F Add(F a, F b) { return _mm512_add_ps(a, b); }
[[gnu::always_inline, GX_TEV_AVX512_TARGET]] inline F Sub(F a, F b) { return _mm512_sub_ps(a, b); }
[[gnu::always_inline, GX_TEV_AVX512_TARGET]] inline F Mul(F a, F b) { return _mm512_mul_ps(a, b); }
[[gnu::always_inline, GX_TEV_AVX512_TARGET]] inline F Div(F a, F b) { return _mm512_div_ps(a, b); }
[[gnu::always_inline, GX_TEV_AVX512_TARGET]] inline F Neg(F a) { return _mm512_xor_ps(a, Set(-0.0f)); }
[[gnu::always_inline, GX_TEV_AVX512_TARGET]] inline F Dot3(F ax, F ay, F az, F bx, F by, F bz) {
  return Add(Add(Mul(ax, bx), Mul(ay, by)), Mul(az, bz));
}
[[gnu::always_inline, GX_TEV_AVX512_TARGET]] inline __mmask16 Less(F a, F b) {
  return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ);
}
[[gnu::always_inline, GX_TEV_AVX512_TARGET]] inline __mmask16 Greater(F a, F b) {
  return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ);
}

// Sixteen vertices by component: lane j is vertex j.
struct Vertices16 {
  F px, py, pz, nx, ny, nz;
};

// Factors of LitColors4 for sixteen vertices.
[[gnu::always_inline, GX_TEV_AVX512_TARGET]] inline F Factors(const GXLightPlan& plan, const GXLightObj& l,
                                                              const Vertices16& v) {
  const F zero = _mm512_setzero_ps(), one = Set(1.0f);
  F lx = Sub(Set(l.px), v.px), ly = Sub(Set(l.py), v.py), lz = Sub(Set(l.pz), v.pz);
  const F d2 = Dot3(lx, ly, lz, lx, ly, lz);
  const F d = _mm512_sqrt_ps(d2);
  const __mmask16 away = Greater(d, zero);
  const F inv = Div(one, d);
  lx = _mm512_mask_mul_ps(lx, away, lx, inv);
  ly = _mm512_mask_mul_ps(ly, away, ly, inv);
  lz = _mm512_mask_mul_ps(lz, away, lz, inv);
  F diffuse = one;
  if (plan.diffuse) {
    diffuse = Dot3(v.nx, v.ny, v.nz, lx, ly, lz);
    if (plan.clamp) diffuse = _mm512_max_ps(zero, diffuse);  // diffuse < 0 ? 0 : diffuse
  }
  F atten = one;
  if (plan.spot) {
    const F cosine = Neg(Dot3(lx, ly, lz, Set(l.dx), Set(l.dy), Set(l.dz)));
    const F angular =
        _mm512_max_ps(Add(Add(Set(l.a0), Mul(Set(l.a1), cosine)), Mul(Mul(Set(l.a2), cosine), cosine)), zero);
    const F distance = Add(Add(Set(l.k0), Mul(Set(l.k1), d)), Mul(Set(l.k2), d2));
    atten = Div(angular, distance);
    atten = _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(atten, atten, _CMP_EQ_OQ), atten);  // 0 / 0 gives 0
  }
  return Mul(Mul(diffuse, atten), Set(1.0f / 255.0f));
}

// ToBytes of each lane.
[[gnu::always_inline, GX_TEV_AVX512_TARGET]] inline I ToBytes(F v) {
  const I bytes = _mm512_cvttps_epi32(Add(v, Set(0.5f)));
  const I full = _mm512_mask_mov_epi32(bytes, _mm512_cmp_ps_mask(v, Set(255.0f), _CMP_GE_OQ), _mm512_set1_epi32(255));
  return _mm512_maskz_mov_epi32(Greater(v, _mm512_setzero_ps()), full);
}

// The packed colours' components (r in the lowest byte) as floats.
[[gnu::always_inline, GX_TEV_AVX512_TARGET]] inline void Components(I packed, F out[4]) {
  for (int c = 0; c < 4; ++c)
    out[c] = _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(packed, 8 * c), _mm512_set1_epi32(0xFF)));
}

// LitColors4 for sixteen vertices: the colours' components as floats.
[[GX_TEV_AVX512_TARGET]] void LitColors(const GXLightPlan& plan, const Vertices16& v, I packed, F out[4]) {
  const F zero = _mm512_setzero_ps(), one = Set(1.0f);
  F vc[4];
  Components(packed, vc);
  F sum[4];
  for (int c = 0; c < 4; ++c) sum[c] = plan.ambFromVtx[c] ? Mul(vc[c], Set(1.0f / 255.0f)) : Set(plan.ambReg[c]);
  for (u32 l = 0; l < plan.count; ++l) {
    const F f = Factors(plan, plan.lights[l], v);
    for (int c = 0; c < 4; ++c) sum[c] = Add(sum[c], Mul(Set(plan.color[l][c]), f));
  }
  for (int c = 0; c < 4; ++c) {
    const F t = _mm512_min_ps(one, _mm512_max_ps(zero, sum[c]));
    const F mat = plan.matFromVtx[c] ? vc[c] : Set(plan.matReg[c]);
    out[c] = _mm512_cvtepi32_ps(ToBytes(Mul(mat, t)));
  }
}

// Four consecutive words of the processed vertices (GXRasterVertex) from
// the byte offset on, the lanes' values of each word in a, b, c and d, into
// the records of the first n lanes (keep: the words written).
[[gnu::always_inline, GX_TEV_AVX512_TARGET]] inline void StoreWords(GXRasterVertex* out, u32 n, std::size_t offset,
                                                                    __mmask8 keep, I a, I b, I c, I d) {
  const I t0 = _mm512_unpacklo_epi32(a, b), t1 = _mm512_unpackhi_epi32(a, b);
  const I t2 = _mm512_unpacklo_epi32(c, d), t3 = _mm512_unpackhi_epi32(c, d);
  // In 128-bit lane L of v[m]: the words of vertex 4L + m.
  const I v[4] = {_mm512_unpacklo_epi64(t0, t2), _mm512_unpackhi_epi64(t0, t2), _mm512_unpacklo_epi64(t1, t3),
                  _mm512_unpackhi_epi64(t1, t3)};
  u8* const at = reinterpret_cast<u8*>(out) + offset;
  for (u32 m = 0; m < 4; ++m) {
    const __m128i words[4] = {_mm512_castsi512_si128(v[m]), _mm512_extracti32x4_epi32(v[m], 1),
                              _mm512_extracti32x4_epi32(v[m], 2), _mm512_extracti32x4_epi32(v[m], 3)};
    for (u32 l = 0; l < 4; ++l) {
      if (4 * l + m < n) _mm_mask_storeu_epi32(at + sizeof(GXRasterVertex) * (4 * l + m), keep, words[l]);
    }
  }
}
[[gnu::always_inline, GX_TEV_AVX512_TARGET]] inline void StoreWords(GXRasterVertex* out, u32 n, std::size_t offset,
                                                                    __mmask8 keep, F a, F b, F c, F d) {
  StoreWords(out, n, offset, keep, _mm512_castps_si512(a), _mm512_castps_si512(b), _mm512_castps_si512(c),
             _mm512_castps_si512(d));
}
// Eight consecutive words likewise (keep: the words written).
[[gnu::always_inline, GX_TEV_AVX512_TARGET]] inline void StoreWords(GXRasterVertex* out, u32 n, std::size_t offset,
                                                                    __mmask8 keep, const I (&r)[8]) {
  I v[2][4];
  for (int h = 0; h < 2; ++h) {
    const I t0 = _mm512_unpacklo_epi32(r[4 * h], r[4 * h + 1]), t1 = _mm512_unpackhi_epi32(r[4 * h], r[4 * h + 1]);
    const I t2 = _mm512_unpacklo_epi32(r[4 * h + 2], r[4 * h + 3]);
    const I t3 = _mm512_unpackhi_epi32(r[4 * h + 2], r[4 * h + 3]);
    v[h][0] = _mm512_unpacklo_epi64(t0, t2);
    v[h][1] = _mm512_unpackhi_epi64(t0, t2);
    v[h][2] = _mm512_unpacklo_epi64(t1, t3);
    v[h][3] = _mm512_unpackhi_epi64(t1, t3);
  }
  // Vertex 4L + m's eight words: lane L of v[0][m], then of v[1][m].
  const I first = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), second = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
  u8* const at = reinterpret_cast<u8*>(out) + offset;
  for (u32 m = 0; m < 4; ++m) {
    const I a = _mm512_permutex2var_epi64(v[0][m], first, v[1][m]);
    const I b = _mm512_permutex2var_epi64(v[0][m], second, v[1][m]);
    const __m256i words[4] = {_mm512_castsi512_si256(a), _mm512_extracti64x4_epi64(a, 1), _mm512_castsi512_si256(b),
                              _mm512_extracti64x4_epi64(b, 1)};
    for (u32 l = 0; l < 4; ++l) {
      if (4 * l + m < n) _mm256_mask_storeu_epi32(at + sizeof(GXRasterVertex) * (4 * l + m), keep, words[l]);
    }
  }
}
[[gnu::always_inline, GX_TEV_AVX512_TARGET]] inline I Bits(F v) { return _mm512_castps_si512(v); }
// The position in sub-pixel steps (sub a pixel), rounded half away from zero.
[[gnu::always_inline, GX_TEV_AVX512_TARGET]] inline I Snap(F v, f32 sub) {
  const F scaled = Mul(v, Set(sub));
  const F half =
      _mm512_mask_blend_ps(_mm512_cmp_ps_mask(scaled, _mm512_setzero_ps(), _CMP_GE_OQ), Set(-0.5f), Set(0.5f));
  return _mm512_cvttps_epi32(Add(scaled, half));
}
using Screen = GXRasterVertex::Screen;
constexpr std::size_t kScreen = offsetof(GXRasterVertex, screen);
static_assert(offsetof(GXRasterVertex, onScreen) == offsetof(GXRasterVertex, clipCodes) + 4 &&
                  kScreen == offsetof(GXRasterVertex, onScreen) + 4 && offsetof(Screen, y) == offsetof(Screen, x) + 4 &&
                  offsetof(Screen, fx) == offsetof(Screen, y) + 4 && offsetof(Screen, fy) == offsetof(Screen, fx) + 4 &&
                  offsetof(Screen, attr) == offsetof(Screen, fy) + 4,
              "the clip codes, onScreen (alone in its word) and the screen position, one word after the other");

// The first `words` words (1 to 3) of each lane's element (at its offset
// from base), by word.
[[gnu::always_inline, GX_TEV_AVX512_TARGET]] inline void LoadWords(const u8* base, const u32* offset, u32 words,
                                                                   I out[3]) {
  const __mmask8 mask = static_cast<__mmask8>((1u << words) - 1);
  // q[a]: the elements of lanes a, 4 + a, 8 + a and 12 + a, one in each
  // 128-bit lane; then four by four transposed within the 128-bit lanes.
  I q[4];
  for (int a = 0; a < 4; ++a) {
    q[a] = _mm512_castsi128_si512(_mm_maskz_loadu_epi32(mask, base + offset[a]));
    for (int l = 1; l < 4; ++l) {
      const __m128i e = _mm_maskz_loadu_epi32(mask, base + offset[4 * l + a]);
      q[a] = l == 1   ? _mm512_inserti32x4(q[a], e, 1)
             : l == 2 ? _mm512_inserti32x4(q[a], e, 2)
                      : _mm512_inserti32x4(q[a], e, 3);
    }
  }
  const I t0 = _mm512_unpacklo_epi32(q[0], q[1]), t1 = _mm512_unpackhi_epi32(q[0], q[1]);
  const I t2 = _mm512_unpacklo_epi32(q[2], q[3]), t3 = _mm512_unpackhi_epi32(q[2], q[3]);
  out[0] = _mm512_unpacklo_epi64(t0, t2);
  out[1] = _mm512_unpackhi_epi64(t0, t2);
  out[2] = _mm512_unpacklo_epi64(t1, t3);
}

// LoadWords for sixteen elements one after the other from `at` on, `step`
// words apart (at most 3; meshes often list their vertices in the order
// they are first used).
[[gnu::always_inline, GX_TEV_AVX512_TARGET]] inline void LoadRun(const u8* at, u32 step, u32 words, I out[3]) {
  // The words they span, in at most three registers.
  const u32 span = 15 * step + words;
  I z[3];
  for (u32 r = 0; r < 3; ++r) {
    const u32 in = span > 16 * r ? std::min(span - 16 * r, 16u) : 0;
    z[r] = _mm512_maskz_loadu_epi32(static_cast<__mmask16>((1u << in) - 1), at + 64 * r);
  }
  const I lane = _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                    _mm512_set1_epi32(static_cast<s32>(step)));
  for (u32 c = 0; c < words; ++c) {
    const I word = _mm512_add_epi32(lane, _mm512_set1_epi32(static_cast<s32>(c)));
    const I low = _mm512_permutex2var_epi32(z[0], word, z[1]), high = _mm512_permutexvar_epi32(word, z[2]);
    out[c] = _mm512_mask_blend_epi32(_mm512_cmpge_epu32_mask(word, _mm512_set1_epi32(32)), low, high);
  }
}

// The word of each lane's vertex, from the streams' words.
[[gnu::always_inline, GX_TEV_AVX512_TARGET]] inline I Read(const WideWord& w, const I (*streams)[3]) {
  return w.stream < 0 ? _mm512_set1_epi32(static_cast<s32>(w.value)) : streams[w.stream][w.word];
}
[[gnu::always_inline, GX_TEV_AVX512_TARGET]] inline F ReadF(const WideWord& w, const I (*streams)[3]) {
  return _mm512_castsi512_ps(Read(w, streams));
}

// ProcessVertices for sixteen vertices at a time (job.wide set); in:
// sixteen decoding buffers.
[[GX_TEV_AVX512_TARGET]] void ProcessVertices(const VertexJob& job, const u32* sources, u32 first, u32 count,
                                              VertexIn* in, GXRasterVertex* out) {
  const WideDecode& wide = *job.wide;
  const GXVertexUnitState& s = *job.s;
  const GXLightPlan& plan = *job.light;
  const TexPlan& tex = *job.tex;
  const GXRasterScreenMap map = GXRasterVertexScreenMap(job.setupRuns);
  // The raster divides the coordinates the vertices carry (else each
  // vertex is prepared by the raster).
  const bool screen = map.texMask == tex.mask;
  const WideWords& words = wide.direct ? wide.words : wide.decoded;
  const WideStream* const streams = wide.direct ? wide.stream : wide.decodedStream;
  const f32(*m)[4] = s.posMtx[s.currentMtx];
  const f32(*nm)[3] = s.nrmMtx[s.currentMtx];
  const f32* p = s.projection.p;
  const bool perspective = s.projection.type == GX_PERSPECTIVE;
  const bool lit = plan.mode == GXLightPlan::Mode::kLit;
  // The streams whose words are used.
  u32 used = 0;
  const auto use = [&used](const WideWord& w) { used |= w.stream < 0 ? 0 : 1u << w.stream; };
  for (u32 k = 0; k < 3; ++k) {
    use(words.pos[k]);
    if (lit) use(words.nrm[k]);
  }
  use(words.color);
  for (u32 mask = tex.mask; mask != 0; mask &= mask - 1) {
    const int i = __builtin_ctz(mask);
    use(words.tex[tex.src[i]][0]);
    use(words.tex[tex.src[i]][1]);
  }
  const I kLane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  for (u32 k = 0; k < count; k += 16) {
    const u32 n = std::min(16u, count - k);
    // The vertices, the lanes past the count repeating the first.
    const __mmask16 valid = static_cast<__mmask16>((1u << n) - 1);
    I vertex = sources != nullptr ? _mm512_maskz_loadu_epi32(valid, sources + k)
                                  : _mm512_add_epi32(_mm512_set1_epi32(static_cast<s32>(first + k)), kLane);
    vertex = _mm512_mask_blend_epi32(valid, _mm512_permutexvar_epi32(_mm512_setzero_si512(), vertex), vertex);
    const I own = _mm512_mullo_epi32(vertex, _mm512_set1_epi32(static_cast<s32>(job.size)));
    I dwords[GX_NUM_ATTRS];
    if (wide.direct) {
      for (u32 i = 0; i < wide.dwords; ++i) dwords[i] = _mm512_i32gather_epi32(own, job.raw + wide.dword[i], 1);
    } else {
      alignas(64) u32 lanes[16];
      _mm512_store_si512(lanes, vertex);
      for (u32 j = 0; j < n; ++j)
        DecodeVertex(*job.decode, job.raw + static_cast<std::size_t>(lanes[j]) * job.size, in[j]);
    }
    I read[GX_NUM_ATTRS][3];
    for (u32 left = used; left != 0; left &= left - 1) {
      const u32 i = static_cast<u32>(__builtin_ctz(left));
      const WideStream& st = streams[i];
      const u8* base;
      I offsets;
      if (st.indexBytes == 0) {
        base = job.raw + st.offset;
        offsets = own;
      } else if (st.indexBytes == 3) {
        base = reinterpret_cast<const u8*>(in) + st.offset;
        offsets = _mm512_maskz_mov_epi32(valid, _mm512_mullo_epi32(kLane, _mm512_set1_epi32(sizeof(VertexIn))));
      } else {
        const I bytes = _mm512_srli_epi32(dwords[st.dword], st.shift);
        const I low = _mm512_set1_epi32(0xFF);
        // Two bytes: most significant first.
        const I index = st.indexBytes == 1 ? _mm512_and_si512(bytes, low)
                                           : _mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(bytes, low), 8),
                                                             _mm512_and_si512(_mm512_srli_epi32(bytes, 8), low));
        base = st.base;
        offsets = _mm512_mullo_epi32(index, _mm512_set1_epi32(static_cast<s32>(st.stride)));
      }
      const u32 stride = st.indexBytes == 0 ? job.size : st.indexBytes == 3 ? 0 : st.stride;
      const u32 start = static_cast<u32>(_mm_cvtsi128_si32(_mm512_castsi512_si128(offsets)));
      const I run = _mm512_add_epi32(_mm512_set1_epi32(static_cast<s32>(start)),
                                     _mm512_mullo_epi32(kLane, _mm512_set1_epi32(static_cast<s32>(stride))));
      if (stride % 4 == 0 && stride <= 12 && st.indexBytes != 3 && _mm512_cmpeq_epi32_mask(offsets, run) == 0xFFFF) {
        LoadRun(base + start, stride / 4, st.words, read[i]);
      } else {
        alignas(64) u32 at[16];
        _mm512_store_si512(at, offsets);
        LoadWords(base, at, st.words, read[i]);
      }
      if (st.swap) {
        const I reverse = _mm512_broadcast_i32x4(_mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
        for (u32 c = 0; c < st.words; ++c) read[i][c] = _mm512_shuffle_epi8(read[i][c], reverse);
      }
    }
    const F x = ReadF(words.pos[0], read), y = ReadF(words.pos[1], read), z = ReadF(words.pos[2], read);
    Vertices16 v;
    F* const eye[3] = {&v.px, &v.py, &v.pz};
    for (int r = 0; r < 3; ++r)
      *eye[r] = Add(Add(Add(Mul(Set(m[r][0]), x), Mul(Set(m[r][1]), y)), Mul(Set(m[r][2]), z)), Set(m[r][3]));
    F cx, cy, cz = Add(Mul(Set(p[4]), v.pz), Set(p[5])), cw;
    if (perspective) {
      cx = Add(Mul(Set(p[0]), v.px), Mul(Set(p[1]), v.pz));
      cy = Add(Mul(Set(p[2]), v.py), Mul(Set(p[3]), v.pz));
      cw = Neg(v.pz);
    } else {
      cx = Add(Mul(Set(p[0]), v.px), Set(p[1]));
      cy = Add(Mul(Set(p[2]), v.py), Set(p[3]));
      cw = Set(1.0f);
    }
    const I packed = Read(words.color, read);
    F color[4];
    if (lit) {
      const F nx = ReadF(words.nrm[0], read), ny = ReadF(words.nrm[1], read), nz = ReadF(words.nrm[2], read);
      F* const normal[3] = {&v.nx, &v.ny, &v.nz};
      for (int r = 0; r < 3; ++r)
        *normal[r] = Add(Add(Mul(Set(nm[r][0]), nx), Mul(Set(nm[r][1]), ny)), Mul(Set(nm[r][2]), nz));
      LitColors(plan, v, packed, color);
    } else {
      Components(packed, color);
      for (int c = 0; c < 4; ++c)
        if (!plan.matFromVtx[c]) color[c] = Set(plan.matReg[c]);
    }
    GXRasterVertex* const at = out + k;
    static_assert(offsetof(GXRasterVertex, color) == offsetof(GXRasterVertex, x) + 16);
    StoreWords(
        at, n, offsetof(GXRasterVertex, x), 0xFF,
        {Bits(cx), Bits(cy), Bits(cz), Bits(cw), Bits(color[0]), Bits(color[1]), Bits(color[2]), Bits(color[3])});
    const F zero = _mm512_setzero_ps(), one = Set(1.0f);
    F st[8][2];
    for (u32 mask = tex.mask; mask != 0; mask &= mask - 1) {
      const int i = __builtin_ctz(mask);
      st[i][0] = ReadF(words.tex[tex.src[i]][0], read);
      st[i][1] = ReadF(words.tex[tex.src[i]][1], read);
      StoreWords(at, n, offsetof(GXRasterVertex, tex) + sizeof(f32) * 3 * i, 0x7, st[i][0], st[i][1], one, zero);
    }
    if (screen) {
      // GXRasterPrepareVertex: the clip codes, then the window position and
      // the attributes over w, the position snapped.
      const F gx = Mul(Set(map.guardX), cw), gy = Mul(Set(map.guardY), cw);
      const __mmask16 planes[6] = {Less(Add(cz, cw), zero), Less(Neg(cz), zero),     Less(Sub(gx, cx), zero),
                                   Less(Add(gx, cx), zero), Less(Sub(gy, cy), zero), Less(Add(gy, cy), zero)};
      I codes = _mm512_setzero_si512();
      for (int i = 0; i < 6; ++i) codes = _mm512_mask_or_epi32(codes, planes[i], codes, _mm512_set1_epi32(1 << i));
      const F iw = Div(one, cw);
      const F sx = Add(Mul(Mul(cx, iw), Set(map.sx)), Set(map.cx));
      const F sy = Add(Mul(Mul(cy, iw), Set(map.sy)), Set(map.cy));
      const F limit = Set(map.limit);
      __mmask16 on = _mm512_cmpeq_epi32_mask(codes, _mm512_setzero_si512()) & Greater(cw, zero) &
                     _mm512_cmp_ps_mask(_mm512_abs_ps(sx), limit, _CMP_LE_OQ) &
                     _mm512_cmp_ps_mask(_mm512_abs_ps(sy), limit, _CMP_LE_OQ);
      if (!map.drawable) on = 0;
      const I on1 = _mm512_maskz_mov_epi32(on, _mm512_set1_epi32(1));
      const F depth = Add(Mul(Mul(cz, iw), Set(map.zScale)), Set(map.zOffset));
      StoreWords(at, n, offsetof(GXRasterVertex, clipCodes), 0xFF,
                 {codes, on1, Bits(sx), Bits(sy), Snap(sx, map.sub), Snap(sy, map.sub), Bits(depth), Bits(iw)});
      // The colour over w, then coordinate 0 over w where it is used.
      u32 mask = map.texMask;
      I rest[8] = {Bits(Mul(color[0], iw)), Bits(Mul(color[1], iw)), Bits(Mul(color[2], iw)), Bits(Mul(color[3], iw))};
      static_assert(offsetof(Screen, tex) == offsetof(Screen, attr) + 24);
      if ((mask & 1) != 0) {
        rest[4] = Bits(Mul(st[0][0], iw));
        rest[5] = Bits(Mul(st[0][1], iw));
        rest[6] = Bits(Mul(one, iw));
        rest[7] = _mm512_setzero_si512();
        mask &= ~1u;
      }
      StoreWords(at, n, kScreen + offsetof(Screen, attr) + 8, (map.texMask & 1) != 0 ? 0x7F : 0x0F, rest);
      for (; mask != 0; mask &= mask - 1) {
        const int i = __builtin_ctz(mask);
        StoreWords(at, n, kScreen + offsetof(Screen, tex) + sizeof(f32) * 3 * i, 0x7, Mul(st[i][0], iw),
                   Mul(st[i][1], iw), Mul(one, iw), zero);
      }
    }
    if (!screen) {
      for (u32 j = 0; j < n; ++j) GXRasterPrepareVertex(out[k + j], job.setupRuns);
    }
  }
}

// GXLightPlanColors sixteen at a time (plan mode kLit).
[[GX_TEV_AVX512_TARGET]] void LitColorsOf(const GXLightPlan& plan, const GXLitInput* in, u32 count, GXColor* out) {
  for (u32 k = 0; k < count; k += 16) {
    const u32 n = std::min(16u, count - k);
    alignas(64) u32 at[16];
    for (u32 j = 0; j < 16; ++j) at[j] = static_cast<u32>(sizeof(GXLitInput) * (j < n ? j : 0));
    const u8* const base = reinterpret_cast<const u8*>(in + k);
    I pos[3], nrm[3], color[3];
    LoadWords(base + offsetof(GXLitInput, pos), at, 3, pos);
    LoadWords(base + offsetof(GXLitInput, nrm), at, 3, nrm);
    LoadWords(base + offsetof(GXLitInput, vtxColor), at, 1, color);
    const Vertices16 v = {_mm512_castsi512_ps(pos[0]), _mm512_castsi512_ps(pos[1]), _mm512_castsi512_ps(pos[2]),
                          _mm512_castsi512_ps(nrm[0]), _mm512_castsi512_ps(nrm[1]), _mm512_castsi512_ps(nrm[2])};
    F lit[4];
    LitColors(plan, v, color[0], lit);
    I packed = _mm512_setzero_si512();
    for (int c = 0; c < 4; ++c) packed = _mm512_or_si512(packed, _mm512_slli_epi32(_mm512_cvttps_epi32(lit[c]), 8 * c));
    _mm512_mask_storeu_epi32(out + k, static_cast<__mmask16>((1u << n) - 1), packed);
  }
}

}  // namespace lanes16
GX_AVX512_WARNINGS_ON
#endif

// Vertices sources[k] (first + k without sources) of the primitive into
// out[k], k < count, four at a time, or sixteen with job.wide; in: as many
// decoding buffers.
void ProcessVertices(const VertexJob& job, const u32* sources, u32 first, u32 count, VertexIn* in,
                     GXRasterVertex* out) {
#if defined(GX_X86_VECTORS)
  if (job.wide != nullptr) {
    lanes16::ProcessVertices(job, sources, first, count, in, out);
    return;
  }
#endif
  for (u32 k = 0; k < count; k += 4) {
    const u32 n = std::min(4u, count - k);
    GXColor vtx[4], colors[4] = {};
#if defined(GX_X86_VECTORS)
    if (job.lanes4 != nullptr) {
      for (u32 j = 0; j < n; ++j) {
        const u32 i = sources != nullptr ? sources[k + j] : first + k + j;
        DecodeVertex(*job.decode, job.raw + static_cast<std::size_t>(i) * job.size, in[j]);
      }
      const Vertices4 lanes = TransformVertices4(*job.lanes4, in, n, out + k);
      const GXLightPlan& plan = *job.light;
      if (plan.mode == GXLightPlan::Mode::kUnlit) {
        for (u32 j = 0; j < n; ++j) colors[j] = UnlitColor(plan, in[j].color);
      } else {
        // Lanes past the count hold earlier vertices; their colours are
        // not used.
        for (u32 j = 0; j < 4; ++j) vtx[j] = in[j].color;
        LitColors4(plan, job.lightLanes, lanes, vtx, colors);
      }
    } else
#endif
    {
      Vec4 pos[4], nrm[4];
      for (u32 j = 0; j < n; ++j) {
        const u32 i = sources != nullptr ? sources[k + j] : first + k + j;
        DecodeVertex(*job.decode, job.raw + static_cast<std::size_t>(i) * job.size, in[j]);
        TransformVertex(job, in[j], out[k + j], pos[j], nrm[j]);
        vtx[j] = in[j].color;
      }
      LightColors(*job.light, job.lightLanes, pos, nrm, vtx, n, colors);
    }
#if defined(GX_X86_VECTORS)
    // The four colours' bytes widened to 32 bits and converted at once.
    __m128 rgba[4];
    {
      __m128i all;
      std::memcpy(&all, colors, sizeof all);
      const __m128i zero = _mm_setzero_si128();
      const __m128i low = _mm_unpacklo_epi8(all, zero), high = _mm_unpackhi_epi8(all, zero);
      rgba[0] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero));
      rgba[1] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero));
      rgba[2] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero));
      rgba[3] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero));
    }
#endif
    for (u32 j = 0; j < n; ++j) {
      GXRasterVertex& v = out[k + j];
#if defined(GX_X86_VECTORS)
      _mm_storeu_ps(v.color, rgba[j]);
#else
      v.color[0] = colors[j].r;
      v.color[1] = colors[j].g;
      v.color[2] = colors[j].b;
      v.color[3] = colors[j].a;
#endif
      if (job.tex->mask != 0) GenerateTexCoords(in[j], *job.tex, *job.view, v);
      GXRasterPrepareVertex(v, job.setupRuns);
    }
  }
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
  const u32 buffers = std::min(job.wide != nullptr ? 16u : 4u, end - begin);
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

GXVertexUnitState& GXVertexUnit() { return gState; }

void GXVertexUnitReset() {
  Reset(gState);
  GXHostGetHooks().primitive = &GXVertexUnitPrimitive;
}

u32 GXVertexSize(const GXVertexUnitState& s, u32 format) { return MakeLayout(s, format & 7).size; }

GXColor GXLightChannel0(const GXVertexUnitState& s, const GXLitInput& in) {
  u8 out[4];
  LightFactors factors{s.chan[GX_COLOR0].diffFn, s.chan[GX_COLOR0].attnFn, 0, {}};
  LightComponents(s, s.chan[GX_COLOR0], in, 0, 3, factors, out);
  LightComponents(s, s.chan[GX_ALPHA0], in, 3, 1, factors, out);
  return {out[0], out[1], out[2], out[3]};
}

void GXLightPlanInit(const GXVertexUnitState& s, GXLightPlan& plan) {
  plan = GXLightPlan{};
  plan.s = &s;
  const GXChanCtrl& c = s.chan[GX_COLOR0];
  const GXChanCtrl& a = s.chan[GX_ALPHA0];
  if (!c.enable && !a.enable) {
    plan.mode = GXLightPlan::Mode::kUnlit;
  } else if (c.enable && a.enable && c.lightMask == a.lightMask && c.diffFn == a.diffFn && c.attnFn == a.attnFn) {
    plan.mode = GXLightPlan::Mode::kLit;
  } else {
    plan.mode = GXLightPlan::Mode::kGeneral;
    return;
  }
  const u8* amb = &s.ambColor[0].r;
  const u8* mat = &s.matColor[0].r;
  for (int i = 0; i < 4; ++i) {
    const GXChanCtrl& ch = i < 3 ? c : a;
    plan.ambFromVtx[i] = ch.ambSrc == GX_SRC_VTX;
    plan.matFromVtx[i] = ch.matSrc == GX_SRC_VTX;
    plan.ambReg[i] = amb[i] * (1.0f / 255.0f);
    plan.matReg[i] = mat[i];
  }
  plan.diffuse = c.diffFn != GX_DF_NONE;
  plan.clamp = c.diffFn == GX_DF_CLAMP;
  plan.spot = c.attnFn == GX_AF_SPOT;
  for (u32 light = 0; light < 8; ++light) {
    if ((c.lightMask & (1u << light)) == 0) continue;
    const GXLightObj& l = s.lights[light];
    plan.lights[plan.count] = l;
    const u8* lc = &l.color.r;
    for (int i = 0; i < 4; ++i) plan.color[plan.count][i] = lc[i];
    ++plan.count;
  }
}

f32 GXLightFactor(const GXChanCtrl& c, const GXLightObj& l, const GXLitInput& in) { return LightFactor(c, l, in); }

void GXLightPlanFactors(const GXLightPlan& plan, const GXLitInput& in, f32 out[8]) {
#if defined(GX_X86_VECTORS)
  const Vertices4 v = {Splat(in.pos[0]), Splat(in.pos[1]), Splat(in.pos[2]),
                       Splat(in.nrm[0]), Splat(in.nrm[1]), Splat(in.nrm[2])};
  for (u32 l = 0; l < plan.count; ++l) out[l] = _mm_cvtss_f32(Factors(plan, MakeLanes(plan.lights[l]), v));
#else
  for (u32 l = 0; l < plan.count; ++l)
    out[l] = LightFactor(plan.s->chan[GX_COLOR0], plan.lights[l], in) * (1.0f / 255.0f);
#endif
}

void GXLightPlanColors(const GXLightPlan& plan, const GXLitInput* in, u32 count, GXColor* out) {
#if defined(GX_X86_VECTORS)
  // Sixteen at a time where primitives' vertices are lit so.
  if (plan.mode == GXLightPlan::Mode::kLit && HostGXRasterAvx512()) {
    lanes16::LitColorsOf(plan, in, count, out);
    return;
  }
#endif
  LightLanes lanes[8];
  for (u32 l = 0; l < plan.count; ++l) lanes[l] = MakeLanes(plan.lights[l]);
  for (u32 k = 0; k < count; k += 4) {
    const u32 n = std::min(4u, count - k);
    Vec4 pos[4], nrm[4];
    GXColor vtx[4];
    for (u32 j = 0; j < n; ++j) {
      const GXLitInput& v = in[k + j];
      pos[j] = MakeVec4(v.pos[0], v.pos[1], v.pos[2], 0.0f);
      nrm[j] = MakeVec4(v.nrm[0], v.nrm[1], v.nrm[2], 0.0f);
      vtx[j] = v.vtxColor;
    }
    LightColors(plan, lanes, pos, nrm, vtx, n, out + k);
  }
}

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

namespace {

// The state resolved once for a primitive's vertices.
struct Plans {
  DecodePlan decode;
  MatrixColumns matrices[GX_NUM_MATRICES];
  GXLightPlan light;
  LightLanes lightLanes[8];
  TexPlan tex;
  GXTexGenView view;
  TransformLanes transform;
  WideDecode wide;
};

// A primitive whose runs wait for the raster's next flush: it keeps all
// they read, as it was when the primitive was sent.
struct Deferred {
  GXVertexUnitState s;
  GXTexGenState texGen;
  Plans plans;
  std::vector<u8> raw;  // the vertex bytes, unless they last where they lie
  VertexJob job;
};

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
    deferred->s = live;
    if (!lasting) {
      deferred->raw.assign(raw, raw + bytes);
      raw = deferred->raw.data();
    }
    state = &deferred->s;
    plans = &deferred->plans;
  }
  const GXVertexUnitState& s = *state;
  Plans& plan = *plans;
  MakeDecodePlan(s, format, layout, plan.decode);
  if (plan.decode.matrixIndex) {
    for (u32 m = 0; m < GX_NUM_MATRICES; ++m) MakeColumns(s, m, plan.matrices[m]);
  } else {
    MakeColumns(s, s.currentMtx, plan.matrices[s.currentMtx]);
  }
  GXLightPlanInit(s, plan.light);
  for (u32 l = 0; l < plan.light.count; ++l) plan.lightLanes[l] = MakeLanes(plan.light.lights[l]);
  const u32 texMask = GXRasterTexCoordMask();
  plan.tex = TexPlan{};
  if (texMask != 0) {
    MakeTexPlan(texMask, plan.tex);
    if (!plan.tex.passThrough) {
      // Only generators that are not pass-through read their state later.
      if (deferred != nullptr) {
        deferred->texGen = GXHostTexGenState();
        plan.tex.state = &deferred->texGen;
      }
      MakeTexGenView(s, plan.view);
    }
  }
  const TransformLanes* lanes4 = nullptr;
  const WideDecode* wide = nullptr;
#if defined(GX_X86_VECTORS)
  if (!plan.decode.matrixIndex && plan.light.mode != GXLightPlan::Mode::kGeneral) {
    MakeTransformLanes(s, plan.transform);
    lanes4 = &plan.transform;
    if ((plan.tex.mask == 0 || plan.tex.passThrough) && HostGXRasterAvx512()) {
      MakeWideDecode(plan.decode, layout.size, plan.wide);
      wide = &plan.wide;
    }
  }
#endif
  VertexJob job{&s,
                &plan.decode,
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
                wide};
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

void GXHostResetUnits() {
  GXVertexUnitReset();
  GXRasterReset();
  GXHostTexReset();
  GXHostTexGenReset();
  GXHostTevReset();
}
