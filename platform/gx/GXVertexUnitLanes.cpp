// Processing a primitive's decoded vertices: transformed, lit, given their
// texture coordinates and prepared for the rasteriser four side by side
// (SSE2, or one at a time without the x86 vector units), or eight or
// sixteen side by side where the processor has AVX2 or AVX-512, and how
// those are read.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/gx/GXVertexUnitInternal.h"

#if defined(GX_X86_VECTORS)
#include <emmintrin.h>
#endif

namespace GXVertexUnitDetail {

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

namespace {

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

// The texture coordinates of four decoded vertices side by side (lane j:
// in[j]), every one of the simple form: GXTexGenCompute's, the same
// single-precision operations in the same order in each lane; out: the
// first `count` of the four.
void SimpleTexCoords4(const TexPlan& plan, const VertexIn* in, u32 count, GXRasterVertex* out) {
  const __m128 one = Splat(1.0f);
  for (u32 mask = plan.mask; mask != 0; mask &= mask - 1) {
    const int i = __builtin_ctz(mask);
    const TexRows& g = plan.rows[i];
    // The source by component, z = 1 for a coordinate set.
    __m128 v[4];
    if (g.source == TexRows::kTex) {
      const u32 t = g.set;
      v[0] = _mm_setr_ps(in[0].tex[t][0], in[1].tex[t][0], in[2].tex[t][0], in[3].tex[t][0]);
      v[1] = _mm_setr_ps(in[0].tex[t][1], in[1].tex[t][1], in[2].tex[t][1], in[3].tex[t][1]);
      v[2] = one;
    } else {
      const auto vector = [&g](const VertexIn& vertex) { return g.source == TexRows::kPos ? vertex.pos : vertex.nrm; };
      v[0] = _mm_loadu_ps(vector(in[0]));
      v[1] = _mm_loadu_ps(vector(in[1]));
      v[2] = _mm_loadu_ps(vector(in[2]));
      v[3] = _mm_loadu_ps(vector(in[3]));
      _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
    }
    __m128 r[4] = {v[0], v[1], g.q ? v[2] : one, _mm_setzero_ps()};
    if (g.matrix) {
      for (int k = 0; k < (g.q ? 3 : 2); ++k) {
        const f32* m = g.m[k];
        // m[k][2] * 1 and m[k][3] * 1 are m[k][2] and m[k][3].
        const __m128 z = g.source == TexRows::kTex ? Splat(m[2]) : _mm_mul_ps(Splat(m[2]), v[2]);
        r[k] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(Splat(m[0]), v[0]), _mm_mul_ps(Splat(m[1]), v[1])), z),
                          Splat(m[3]));
      }
    }
    _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
    for (u32 j = 0; j < count; ++j) {
      alignas(16) f32 stq[4];
      _mm_store_ps(stq, r[j]);
      std::memcpy(out[j].tex[i], stq, sizeof out[j].tex[i]);
    }
  }
}

// The streams (bits by index) whose words the eight or sixteen lanes use:
// the position's, the colour's, the normal's when lit, and those of the
// texture coordinates' sources.
u32 UsedStreams(const WideWords& words, bool lit, const TexPlan& tex) {
  u32 used = 0;
  const auto use = [&used](const WideWord& w) { used |= w.stream < 0 ? 0 : 1u << w.stream; };
  for (u32 k = 0; k < 3; ++k) {
    use(words.pos[k]);
    if (lit) use(words.nrm[k]);
  }
  use(words.color);
  for (u32 mask = tex.mask; mask != 0; mask &= mask - 1) {
    const int i = __builtin_ctz(mask);
    const TexRows& g = tex.rows[i];
    if (tex.simple && g.source == TexRows::kNrm) {
      for (u32 k = 0; k < 3; ++k) use(words.nrm[k]);
    } else if (!tex.simple || g.source == TexRows::kTex) {
      const u32 set = tex.simple ? g.set : tex.src[i];
      use(words.tex[set][0]);
      use(words.tex[set][1]);
    }
  }
  return used;
}
#endif

}  // namespace

#if defined(GX_X86_VECTORS)
// ---- Sixteen vertices side by side (AVX-512) ------------------------------
// Every function here is for the AVX-512 processor only (GXTevHasAvx512):
// compiled for its instructions, those of GXVertexUnitWide.inc included.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512dq,avx512vl")
#endif
GX_AVX512_WARNINGS_OFF
namespace lanes16 {
namespace {

using F = __m512;
using I = __m512i;
using M = __mmask16;
constexpr u32 kLanes = 16;
[[gnu::always_inline]] inline F Set(f32 v) { return _mm512_set1_ps(v); }
[[gnu::always_inline]] inline I SetI(s32 v) { return _mm512_set1_epi32(v); }
[[gnu::always_inline]] inline F Add(F a, F b) { return _mm512_add_ps(a, b); }
[[gnu::always_inline]] inline F Sub(F a, F b) { return _mm512_sub_ps(a, b); }
[[gnu::always_inline]] inline F Mul(F a, F b) { return _mm512_mul_ps(a, b); }
[[gnu::always_inline]] inline F Div(F a, F b) { return _mm512_div_ps(a, b); }
[[gnu::always_inline]] inline F Min(F a, F b) { return _mm512_min_ps(a, b); }
[[gnu::always_inline]] inline F Max(F a, F b) { return _mm512_max_ps(a, b); }
[[gnu::always_inline]] inline F Sqrt(F a) { return _mm512_sqrt_ps(a); }
[[gnu::always_inline]] inline F Xor(F a, F b) { return _mm512_xor_ps(a, b); }
[[gnu::always_inline]] inline F Abs(F a) { return _mm512_abs_ps(a); }
[[gnu::always_inline]] inline I Bits(F v) { return _mm512_castps_si512(v); }
[[gnu::always_inline]] inline F Floats(I v) { return _mm512_castsi512_ps(v); }
[[gnu::always_inline]] inline I Truncate(F v) { return _mm512_cvttps_epi32(v); }
[[gnu::always_inline]] inline F ToFloats(I v) { return _mm512_cvtepi32_ps(v); }
[[gnu::always_inline]] inline I AddI(I a, I b) { return _mm512_add_epi32(a, b); }
[[gnu::always_inline]] inline I MulI(I a, I b) { return _mm512_mullo_epi32(a, b); }
[[gnu::always_inline]] inline I AndI(I a, I b) { return _mm512_and_si512(a, b); }
[[gnu::always_inline]] inline I OrI(I a, I b) { return _mm512_or_si512(a, b); }
[[gnu::always_inline]] inline I ShiftRight(I a, u32 bits) { return _mm512_srli_epi32(a, bits); }
[[gnu::always_inline]] inline I ShiftLeft(I a, u32 bits) { return _mm512_slli_epi32(a, bits); }
[[gnu::always_inline]] inline M Less(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
[[gnu::always_inline]] inline M LessEqual(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_LE_OQ); }
[[gnu::always_inline]] inline M Greater(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }
[[gnu::always_inline]] inline M GreaterEqual(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ); }
[[gnu::always_inline]] inline M Equal(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
[[gnu::always_inline]] inline M EqualI(I a, I b) { return _mm512_cmpeq_epi32_mask(a, b); }
[[gnu::always_inline]] inline M And(M a, M b) { return a & b; }
// Select: b in the lanes of m, a in the others; Keep: a in the lanes of m,
// zero in the others.
[[gnu::always_inline]] inline F Select(M m, F a, F b) { return _mm512_mask_blend_ps(m, a, b); }
[[gnu::always_inline]] inline I SelectI(M m, I a, I b) { return _mm512_mask_blend_epi32(m, a, b); }
[[gnu::always_inline]] inline F Keep(M m, F a) { return _mm512_maskz_mov_ps(m, a); }
[[gnu::always_inline]] inline I KeepI(M m, I a) { return _mm512_maskz_mov_epi32(m, a); }

// The lanes' numbers; the first n lanes.
[[gnu::always_inline]] inline I LaneNumbers() {
  return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}
[[gnu::always_inline]] inline M FirstLanes(u32 n) { return static_cast<M>((1u << n) - 1); }
// sources[j] (first + j without sources) in lane j of the valid lanes, the
// others repeating lane 0.
[[gnu::always_inline]] inline I LaneVertices(const u32* sources, u32 first, M valid) {
  const I v = sources != nullptr ? _mm512_maskz_loadu_epi32(valid, sources)
                                 : _mm512_add_epi32(SetI(static_cast<s32>(first)), LaneNumbers());
  return _mm512_mask_blend_epi32(valid, _mm512_permutexvar_epi32(_mm512_setzero_si512(), v), v);
}
// The four bytes at each lane's offset from base.
[[gnu::always_inline]] inline I Gather(const u8* base, I offsets) { return _mm512_i32gather_epi32(offsets, base, 1); }
[[gnu::always_inline]] inline void StoreLanes(u32* at, I v) { _mm512_store_si512(at, v); }
[[gnu::always_inline]] inline u32 FirstLane(I v) {
  return static_cast<u32>(_mm_cvtsi128_si32(_mm512_castsi512_si128(v)));
}
[[gnu::always_inline]] inline bool AllEqual(I a, I b) { return _mm512_cmpeq_epi32_mask(a, b) == 0xFFFF; }
// Each word's bytes reversed.
[[gnu::always_inline]] inline I ReverseBytes(I v) {
  return _mm512_shuffle_epi8(
      v, _mm512_broadcast_i32x4(_mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12)));
}

// Four consecutive words of the processed vertices (GXRasterVertex) from
// the byte offset on, the lanes' values of each word in a, b, c and d, into
// the records of the first n lanes (the first `words` of them written).
[[gnu::always_inline]] inline void StoreWords(GXRasterVertex* out, u32 n, std::size_t offset, u32 words, I a, I b, I c,
                                              I d) {
  const __mmask8 keep = static_cast<__mmask8>((1u << words) - 1);
  const I t0 = _mm512_unpacklo_epi32(a, b), t1 = _mm512_unpackhi_epi32(a, b);
  const I t2 = _mm512_unpacklo_epi32(c, d), t3 = _mm512_unpackhi_epi32(c, d);
  // In 128-bit lane L of v[m]: the words of vertex 4L + m.
  const I v[4] = {_mm512_unpacklo_epi64(t0, t2), _mm512_unpackhi_epi64(t0, t2), _mm512_unpacklo_epi64(t1, t3),
                  _mm512_unpackhi_epi64(t1, t3)};
  u8* const at = reinterpret_cast<u8*>(out) + offset;
  for (u32 m = 0; m < 4; ++m) {
    const __m128i w[4] = {_mm512_castsi512_si128(v[m]), _mm512_extracti32x4_epi32(v[m], 1),
                          _mm512_extracti32x4_epi32(v[m], 2), _mm512_extracti32x4_epi32(v[m], 3)};
    for (u32 l = 0; l < 4; ++l) {
      if (4 * l + m < n) _mm_mask_storeu_epi32(at + sizeof(GXRasterVertex) * (4 * l + m), keep, w[l]);
    }
  }
}
// Eight consecutive words likewise (the first `words` written).
[[gnu::always_inline]] inline void StoreWords(GXRasterVertex* out, u32 n, std::size_t offset, u32 words,
                                              const I (&r)[8]) {
  const __mmask8 keep = static_cast<__mmask8>((1u << words) - 1);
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
    const __m256i w[4] = {_mm512_castsi512_si256(a), _mm512_extracti64x4_epi64(a, 1), _mm512_castsi512_si256(b),
                          _mm512_extracti64x4_epi64(b, 1)};
    for (u32 l = 0; l < 4; ++l) {
      if (4 * l + m < n) _mm256_mask_storeu_epi32(at + sizeof(GXRasterVertex) * (4 * l + m), keep, w[l]);
    }
  }
}

// The first `words` words (1 to 3) of each lane's element (at its offset
// from base), by word.
[[gnu::always_inline]] inline void LoadWords(const u8* base, const u32* offset, u32 words, I out[3]) {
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
[[gnu::always_inline]] inline void LoadRun(const u8* at, u32 step, u32 words, I out[3]) {
  // The words they span, in at most three registers.
  const u32 span = 15 * step + words;
  I z[3];
  for (u32 r = 0; r < 3; ++r) {
    const u32 in = span > 16 * r ? std::min(span - 16 * r, 16u) : 0;
    z[r] = _mm512_maskz_loadu_epi32(static_cast<__mmask16>((1u << in) - 1), at + 64 * r);
  }
  const I lane = _mm512_mullo_epi32(LaneNumbers(), SetI(static_cast<s32>(step)));
  for (u32 c = 0; c < words; ++c) {
    const I word = _mm512_add_epi32(lane, SetI(static_cast<s32>(c)));
    const I low = _mm512_permutex2var_epi32(z[0], word, z[1]), high = _mm512_permutexvar_epi32(word, z[2]);
    out[c] = _mm512_mask_blend_epi32(_mm512_cmpge_epu32_mask(word, SetI(32)), low, high);
  }
}

#include "platform/gx/GXVertexUnitWide.inc"

// SimpleTexCoords4 for up to sixteen decoded vertices (the plan of the
// simple form).
void SimpleTexCoordsOf(const TexPlan& plan, const VertexIn* in, u32 count, GXRasterVertex* out) {
  alignas(64) u32 at[16];
  for (u32 j = 0; j < 16; ++j) at[j] = static_cast<u32>(sizeof(VertexIn) * (j < count ? j : 0));
  const u8* const base = reinterpret_cast<const u8*>(in);
  I pos[3], nrm[3];
  LoadWords(base + offsetof(VertexIn, pos), at, 3, pos);
  LoadWords(base + offsetof(VertexIn, nrm), at, 3, nrm);
  for (u32 mask = plan.mask; mask != 0; mask &= mask - 1) {
    const int i = __builtin_ctz(mask);
    const TexRows& g = plan.rows[i];
    I set[3];
    if (g.source == TexRows::kTex) {
      LoadWords(base + offsetof(VertexIn, tex) + sizeof(f32) * 2 * g.set, at, 2, set);
      set[2] = Bits(Set(1.0f));
    }
    const I* v = g.source == TexRows::kTex ? set : g.source == TexRows::kPos ? pos : nrm;
    F stq[3];
    SimpleTexCoord(g, Floats(v[0]), Floats(v[1]), Floats(v[2]), stq);
    StoreWords(out, count, offsetof(GXRasterVertex, tex) + sizeof(f32) * 3 * i, 3, stq[0], stq[1], stq[2], Set(0.0f));
  }
}

}  // namespace
}  // namespace lanes16
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// (Outside the target region, whose options would make this function
// another version of the one declared.)
namespace lanes16 {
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
    const VertexLanes v = {Floats(pos[0]), Floats(pos[1]), Floats(pos[2]),
                           Floats(nrm[0]), Floats(nrm[1]), Floats(nrm[2])};
    F lit[4];
    LitColors(plan, v, color[0], lit);
    I packed = _mm512_setzero_si512();
    for (int c = 0; c < 4; ++c) packed = _mm512_or_si512(packed, _mm512_slli_epi32(_mm512_cvttps_epi32(lit[c]), 8 * c));
    _mm512_mask_storeu_epi32(out + k, static_cast<__mmask16>((1u << n) - 1), packed);
  }
}
}  // namespace lanes16
GX_AVX512_WARNINGS_ON

// ---- Eight vertices side by side (AVX2) -----------------------------------
// Where the processor has AVX2 and AVX-512 is not in use, the vertices the
// sixteen lanes would take are processed eight at a time. Every function
// here is for the AVX2 processor only (HostGXRasterAvx2): compiled for its
// instructions, those of GXVertexUnitWide.inc included.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace lanes8 {
namespace {

using F = __m256;
using I = __m256i;
using M = __m256i;  // all ones in the lanes of the mask
constexpr u32 kLanes = 8;
[[gnu::always_inline]] inline F Set(f32 v) { return _mm256_set1_ps(v); }
[[gnu::always_inline]] inline I SetI(s32 v) { return _mm256_set1_epi32(v); }
[[gnu::always_inline]] inline F Add(F a, F b) { return _mm256_add_ps(a, b); }
[[gnu::always_inline]] inline F Sub(F a, F b) { return _mm256_sub_ps(a, b); }
[[gnu::always_inline]] inline F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
[[gnu::always_inline]] inline F Div(F a, F b) { return _mm256_div_ps(a, b); }
[[gnu::always_inline]] inline F Min(F a, F b) { return _mm256_min_ps(a, b); }
[[gnu::always_inline]] inline F Max(F a, F b) { return _mm256_max_ps(a, b); }
[[gnu::always_inline]] inline F Sqrt(F a) { return _mm256_sqrt_ps(a); }
[[gnu::always_inline]] inline F Xor(F a, F b) { return _mm256_xor_ps(a, b); }
[[gnu::always_inline]] inline F Abs(F a) { return _mm256_and_ps(a, _mm256_castsi256_ps(SetI(0x7FFFFFFF))); }
[[gnu::always_inline]] inline I Bits(F v) { return _mm256_castps_si256(v); }
[[gnu::always_inline]] inline F Floats(I v) { return _mm256_castsi256_ps(v); }
[[gnu::always_inline]] inline I Truncate(F v) { return _mm256_cvttps_epi32(v); }
[[gnu::always_inline]] inline F ToFloats(I v) { return _mm256_cvtepi32_ps(v); }
[[gnu::always_inline]] inline I AddI(I a, I b) { return _mm256_add_epi32(a, b); }
[[gnu::always_inline]] inline I MulI(I a, I b) { return _mm256_mullo_epi32(a, b); }
[[gnu::always_inline]] inline I AndI(I a, I b) { return _mm256_and_si256(a, b); }
[[gnu::always_inline]] inline I OrI(I a, I b) { return _mm256_or_si256(a, b); }
[[gnu::always_inline]] inline I ShiftRight(I a, u32 bits) { return _mm256_srli_epi32(a, static_cast<int>(bits)); }
[[gnu::always_inline]] inline I ShiftLeft(I a, u32 bits) { return _mm256_slli_epi32(a, static_cast<int>(bits)); }
[[gnu::always_inline]] inline M Less(F a, F b) { return Bits(_mm256_cmp_ps(a, b, _CMP_LT_OQ)); }
[[gnu::always_inline]] inline M LessEqual(F a, F b) { return Bits(_mm256_cmp_ps(a, b, _CMP_LE_OQ)); }
[[gnu::always_inline]] inline M Greater(F a, F b) { return Bits(_mm256_cmp_ps(a, b, _CMP_GT_OQ)); }
[[gnu::always_inline]] inline M GreaterEqual(F a, F b) { return Bits(_mm256_cmp_ps(a, b, _CMP_GE_OQ)); }
[[gnu::always_inline]] inline M Equal(F a, F b) { return Bits(_mm256_cmp_ps(a, b, _CMP_EQ_OQ)); }
[[gnu::always_inline]] inline M EqualI(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
[[gnu::always_inline]] inline M And(M a, M b) { return _mm256_and_si256(a, b); }
// Select: b in the lanes of m, a in the others; Keep: a in the lanes of m,
// zero in the others.
[[gnu::always_inline]] inline F Select(M m, F a, F b) { return _mm256_blendv_ps(a, b, Floats(m)); }
[[gnu::always_inline]] inline I SelectI(M m, I a, I b) { return _mm256_blendv_epi8(a, b, m); }
[[gnu::always_inline]] inline F Keep(M m, F a) { return _mm256_and_ps(Floats(m), a); }
[[gnu::always_inline]] inline I KeepI(M m, I a) { return _mm256_and_si256(m, a); }

// The lanes' numbers; the first n lanes.
[[gnu::always_inline]] inline I LaneNumbers() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
[[gnu::always_inline]] inline M FirstLanes(u32 n) {
  return _mm256_cmpgt_epi32(SetI(static_cast<s32>(n)), LaneNumbers());
}
// sources[j] (first + j without sources) in lane j of the valid lanes, the
// others repeating lane 0.
[[gnu::always_inline]] inline I LaneVertices(const u32* sources, u32 first, M valid) {
  const I v = sources != nullptr ? _mm256_maskload_epi32(reinterpret_cast<const int*>(sources), valid)
                                 : _mm256_add_epi32(SetI(static_cast<s32>(first)), LaneNumbers());
  return _mm256_blendv_epi8(_mm256_broadcastd_epi32(_mm256_castsi256_si128(v)), v, valid);
}
// The four bytes at each lane's offset from base.
[[gnu::always_inline]] inline I Gather(const u8* base, I offsets) {
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), offsets, 1);
}
[[gnu::always_inline]] inline void StoreLanes(u32* at, I v) { _mm256_store_si256(reinterpret_cast<I*>(at), v); }
[[gnu::always_inline]] inline u32 FirstLane(I v) {
  return static_cast<u32>(_mm_cvtsi128_si32(_mm256_castsi256_si128(v)));
}
[[gnu::always_inline]] inline bool AllEqual(I a, I b) { return _mm256_movemask_epi8(_mm256_cmpeq_epi32(a, b)) == -1; }
// Each word's bytes reversed.
[[gnu::always_inline]] inline I ReverseBytes(I v) {
  return _mm256_shuffle_epi8(
      v, _mm256_broadcastsi128_si256(_mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12)));
}

// The first `words` (at most four) of the four words w at `at`: plain
// stores (masked ones are slow on some of these processors).
[[gnu::always_inline]] inline void StoreFirst(u8* at, __m128i w, u32 words) {
  if (words == 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), w);
    return;
  }
  if (words >= 2) _mm_storel_epi64(reinterpret_cast<__m128i*>(at), w);
  if (words % 2 != 0) {
    const s32 last = words == 1 ? _mm_cvtsi128_si32(w) : _mm_extract_epi32(w, 2);
    std::memcpy(at + 4 * (words - 1), &last, 4);
  }
}

// Four consecutive words of the processed vertices (GXRasterVertex) from
// the byte offset on, the lanes' values of each word in a, b, c and d, into
// the records of the first n lanes (the first `words` of them written).
[[gnu::always_inline]] inline void StoreWords(GXRasterVertex* out, u32 n, std::size_t offset, u32 words, I a, I b, I c,
                                              I d) {
  const I t0 = _mm256_unpacklo_epi32(a, b), t1 = _mm256_unpackhi_epi32(a, b);
  const I t2 = _mm256_unpacklo_epi32(c, d), t3 = _mm256_unpackhi_epi32(c, d);
  // In 128-bit lane L of v[m]: the words of vertex 4L + m.
  const I v[4] = {_mm256_unpacklo_epi64(t0, t2), _mm256_unpackhi_epi64(t0, t2), _mm256_unpacklo_epi64(t1, t3),
                  _mm256_unpackhi_epi64(t1, t3)};
  u8* const at = reinterpret_cast<u8*>(out) + offset;
  for (u32 m = 0; m < 4; ++m) {
    if (m < n) StoreFirst(at + sizeof(GXRasterVertex) * m, _mm256_castsi256_si128(v[m]), words);
    if (4 + m < n) StoreFirst(at + sizeof(GXRasterVertex) * (4 + m), _mm256_extracti128_si256(v[m], 1), words);
  }
}
// Eight consecutive words likewise (the first `words`, more than four,
// written).
[[gnu::always_inline]] inline void StoreWords(GXRasterVertex* out, u32 n, std::size_t offset, u32 words,
                                              const I (&r)[8]) {
  I v[2][4];
  for (int h = 0; h < 2; ++h) {
    const I t0 = _mm256_unpacklo_epi32(r[4 * h], r[4 * h + 1]), t1 = _mm256_unpackhi_epi32(r[4 * h], r[4 * h + 1]);
    const I t2 = _mm256_unpacklo_epi32(r[4 * h + 2], r[4 * h + 3]);
    const I t3 = _mm256_unpackhi_epi32(r[4 * h + 2], r[4 * h + 3]);
    v[h][0] = _mm256_unpacklo_epi64(t0, t2);
    v[h][1] = _mm256_unpackhi_epi64(t0, t2);
    v[h][2] = _mm256_unpacklo_epi64(t1, t3);
    v[h][3] = _mm256_unpackhi_epi64(t1, t3);
  }
  // Vertex 4L + m's eight words: lane L of v[0][m], then of v[1][m].
  u8* const at = reinterpret_cast<u8*>(out) + offset;
  for (u32 m = 0; m < 4; ++m) {
    const I vertex[2] = {_mm256_permute2x128_si256(v[0][m], v[1][m], 0x20),
                         _mm256_permute2x128_si256(v[0][m], v[1][m], 0x31)};
    for (u32 l = 0; l < 2; ++l) {
      if (4 * l + m >= n) continue;
      u8* const record = at + sizeof(GXRasterVertex) * (4 * l + m);
      if (words == 8) {
        _mm256_storeu_si256(reinterpret_cast<I*>(record), vertex[l]);
      } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(record), _mm256_castsi256_si128(vertex[l]));
        StoreFirst(record + 16, _mm256_extracti128_si256(vertex[l], 1), words - 4);
      }
    }
  }
}

// The first `words` words (1 to 3) of each lane's element (at its offset
// from base), by word.
[[gnu::always_inline]] inline void LoadWords(const u8* base, const u32* offset, u32 words, I out[3]) {
  // Only the element's words are read: the words past it may lie past the
  // array's end.
  const __m128i mask = _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<s32>(words)), _mm_setr_epi32(0, 1, 2, 3));
  // q[a]: the elements of lanes a and 4 + a, one in each 128-bit lane; then
  // four by four transposed within the 128-bit lanes.
  I q[4];
  for (int a = 0; a < 4; ++a) {
    const __m128i low = _mm_maskload_epi32(reinterpret_cast<const int*>(base + offset[a]), mask);
    const __m128i high = _mm_maskload_epi32(reinterpret_cast<const int*>(base + offset[4 + a]), mask);
    q[a] = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
  }
  const I t0 = _mm256_unpacklo_epi32(q[0], q[1]), t1 = _mm256_unpackhi_epi32(q[0], q[1]);
  const I t2 = _mm256_unpacklo_epi32(q[2], q[3]), t3 = _mm256_unpackhi_epi32(q[2], q[3]);
  out[0] = _mm256_unpacklo_epi64(t0, t2);
  out[1] = _mm256_unpackhi_epi64(t0, t2);
  out[2] = _mm256_unpacklo_epi64(t1, t3);
}

// LoadWords for eight elements one after the other from `at` on, `step`
// words apart (at most 3; meshes often list their vertices in the order
// they are first used).
[[gnu::always_inline]] inline void LoadRun(const u8* at, u32 step, u32 words, I out[3]) {
  // The words they span, in at most three registers.
  const u32 span = 7 * step + words;
  I z[3];
  for (u32 r = 0; r < 3; ++r) {
    const M in = _mm256_cmpgt_epi32(SetI(static_cast<s32>(span) - static_cast<s32>(8 * r)), LaneNumbers());
    z[r] = span > 8 * r ? _mm256_maskload_epi32(reinterpret_cast<const int*>(at + 32 * r), in) : z[0];
  }
  const I lane = _mm256_mullo_epi32(LaneNumbers(), SetI(static_cast<s32>(step)));
  for (u32 c = 0; c < words; ++c) {
    // Word w of the span is word w % 8 of z[w / 8].
    const I word = _mm256_add_epi32(lane, SetI(static_cast<s32>(c)));
    const I low = _mm256_permutevar8x32_epi32(z[0], word);
    const I mid = _mm256_permutevar8x32_epi32(z[1], word);
    const I high = _mm256_permutevar8x32_epi32(z[2], word);
    out[c] = _mm256_blendv_epi8(_mm256_blendv_epi8(low, mid, _mm256_cmpgt_epi32(word, SetI(7))), high,
                                _mm256_cmpgt_epi32(word, SetI(15)));
  }
}

#include "platform/gx/GXVertexUnitWide.inc"

}  // namespace
}  // namespace lanes8
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

// Vertices sources[k] (first + k without sources) of the primitive into
// out[k], k < count, four at a time, or job.wideLanes with job.wide; in: as
// many decoding buffers.
void ProcessVertices(const VertexJob& job, const u32* sources, u32 first, u32 count, VertexIn* in,
                     GXRasterVertex* out) {
#if defined(GX_X86_VECTORS)
  if (job.wide != nullptr) {
    if (job.wideLanes == 16) {
      lanes16::ProcessVertices(job, sources, first, count, in, out);
    } else {
      lanes8::ProcessVertices(job, sources, first, count, in, out);
    }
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
    const bool simple = job.tex->simple;
    if (simple) SimpleTexCoords4(*job.tex, in, n, out + k);
#else
    const bool simple = false;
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
      if (job.tex->mask != 0 && !simple) GenerateTexCoords(in[j], *job.tex, *job.view, v);
      GXRasterPrepareVertex(v, job.setupRuns);
    }
  }
}

}  // namespace GXVertexUnitDetail

void GXVertexUnitTexCoords(const GXTexGenState& s, const GXTexGenView& view, u32 mask, const GXTexGenVertex* in,
                           u32 count, GXTexCoordValue (*out)[GX_MAX_TEXCOORD]) {
  using namespace GXVertexUnitDetail;
  TexPlan plan;
  MakeTexPlan(s, mask, plan);
  for (u32 k = 0; k < count; k += 16) {
    const u32 n = std::min(16u, count - k);
    VertexIn v[16] = {};
    for (u32 j = 0; j < n; ++j) {
      const GXTexGenVertex& from = in[k + j];
      std::memcpy(v[j].pos, from.pos, sizeof v[j].pos);
      std::memcpy(v[j].nrm, from.nrm, sizeof from.nrm);
      std::memcpy(v[j].nrm + 3, from.binrm, sizeof from.binrm);
      std::memcpy(v[j].nrm + 6, from.tangent, sizeof from.tangent);
      std::memcpy(v[j].tex, from.tex, sizeof v[j].tex);
    }
    GXRasterVertex made[16] = {};
#if defined(GX_X86_VECTORS)
    if (plan.simple && HostGXRasterAvx512()) {
      lanes16::SimpleTexCoordsOf(plan, v, n, made);
    } else if (plan.simple) {
      for (u32 j = 0; j < n; j += 4) SimpleTexCoords4(plan, v + j, std::min(4u, n - j), made + j);
    } else
#endif
    {
      for (u32 j = 0; j < n; ++j) GenerateTexCoords(v[j], plan, view, made[j]);
    }
    for (u32 j = 0; j < n; ++j) {
      for (u32 left = mask; left != 0; left &= left - 1) {
        const int i = __builtin_ctz(left);
        out[k + j][i] = {made[j].tex[i][0], made[j].tex[i][1], made[j].tex[i][2]};
      }
    }
  }
}
