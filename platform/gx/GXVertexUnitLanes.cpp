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
// Every function here is for the AVX-512 processor only (GXTevHasAvx512).
GX_AVX512_WARNINGS_OFF
namespace lanes16 {
namespace {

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

// SimpleTexCoords4's coordinate of the form g for sixteen vertices, from
// their source by component (z = 1 for a coordinate set): s, t and q.
[[gnu::always_inline, GX_TEV_AVX512_TARGET]] inline void SimpleTexCoord(const TexRows& g, F x, F y, F z, F out[3]) {
  out[0] = x;
  out[1] = y;
  out[2] = g.q ? z : Set(1.0f);
  if (!g.matrix) return;
  for (int k = 0; k < (g.q ? 3 : 2); ++k) {
    const f32* m = g.m[k];
    const F mz = g.source == TexRows::kTex ? Set(m[2]) : Mul(Set(m[2]), z);
    out[k] = Add(Add(Add(Mul(Set(m[0]), x), Mul(Set(m[1]), y)), mz), Set(m[3]));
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
  const u32 used = UsedStreams(words, lit, tex);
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
    F st[8][3];
    for (u32 mask = tex.mask; mask != 0; mask &= mask - 1) {
      const int i = __builtin_ctz(mask);
      if (tex.simple) {
        const TexRows& g = tex.rows[i];
        const WideWord* source = g.source == TexRows::kTex   ? words.tex[g.set]
                                 : g.source == TexRows::kPos ? words.pos
                                                             : words.nrm;
        const F sz = g.source == TexRows::kTex ? one : ReadF(source[2], read);
        SimpleTexCoord(g, ReadF(source[0], read), ReadF(source[1], read), sz, st[i]);
      } else {
        st[i][0] = ReadF(words.tex[tex.src[i]][0], read);
        st[i][1] = ReadF(words.tex[tex.src[i]][1], read);
        st[i][2] = one;
      }
      StoreWords(at, n, offsetof(GXRasterVertex, tex) + sizeof(f32) * 3 * i, 0x7, st[i][0], st[i][1], st[i][2], zero);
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
        rest[6] = Bits(Mul(st[0][2], iw));
        rest[7] = _mm512_setzero_si512();
        mask &= ~1u;
      }
      StoreWords(at, n, kScreen + offsetof(Screen, attr) + 8, (map.texMask & 1) != 0 ? 0x7F : 0x0F, rest);
      for (; mask != 0; mask &= mask - 1) {
        const int i = __builtin_ctz(mask);
        StoreWords(at, n, kScreen + offsetof(Screen, tex) + sizeof(f32) * 3 * i, 0x7, Mul(st[i][0], iw),
                   Mul(st[i][1], iw), Mul(st[i][2], iw), zero);
      }
    }
    if (!screen) {
      for (u32 j = 0; j < n; ++j) GXRasterPrepareVertex(out[k + j], job.setupRuns);
    }
  }
}

// SimpleTexCoords4 for up to sixteen decoded vertices (the plan of the
// simple form).
[[GX_TEV_AVX512_TARGET]] void SimpleTexCoordsOf(const TexPlan& plan, const VertexIn* in, u32 count,
                                                GXRasterVertex* out) {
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
      set[2] = _mm512_castps_si512(Set(1.0f));
    }
    const I* v = g.source == TexRows::kTex ? set : g.source == TexRows::kPos ? pos : nrm;
    F stq[3];
    SimpleTexCoord(g, _mm512_castsi512_ps(v[0]), _mm512_castsi512_ps(v[1]), _mm512_castsi512_ps(v[2]), stq);
    StoreWords(out, count, offsetof(GXRasterVertex, tex) + sizeof(f32) * 3 * i, 0x7, stq[0], stq[1], stq[2],
               _mm512_setzero_ps());
  }
}

}  // namespace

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

#if defined(GX_X86_VECTORS)
// ---- Eight vertices side by side (AVX2) -----------------------------------
// Where the processor has AVX2 and AVX-512 is not in use, the vertices the
// sixteen lanes would take are processed eight at a time: each lane does
// what the four-lane path does for one vertex, the same single-precision
// operations in the same order. Every function here is for the AVX2
// processor only (HostGXRasterAvx2).
namespace lanes8 {
namespace {

using F = __m256;
using I = __m256i;
[[gnu::always_inline, gnu::target("avx2")]] inline F Set(f32 v) { return _mm256_set1_ps(v); }
[[gnu::always_inline, gnu::target("avx2")]] inline I SetI(s32 v) { return _mm256_set1_epi32(v); }
[[gnu::always_inline, gnu::target("avx2")]] inline F Add(F a, F b) { return _mm256_add_ps(a, b); }
[[gnu::always_inline, gnu::target("avx2")]] inline F Sub(F a, F b) { return _mm256_sub_ps(a, b); }
[[gnu::always_inline, gnu::target("avx2")]] inline F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
[[gnu::always_inline, gnu::target("avx2")]] inline F Div(F a, F b) { return _mm256_div_ps(a, b); }
[[gnu::always_inline, gnu::target("avx2")]] inline F Neg(F a) { return _mm256_xor_ps(a, Set(-0.0f)); }
[[gnu::always_inline, gnu::target("avx2")]] inline F Dot3(F ax, F ay, F az, F bx, F by, F bz) {
  return Add(Add(Mul(ax, bx), Mul(ay, by)), Mul(az, bz));
}
// Comparisons: every bit of a lane set where it holds.
[[gnu::always_inline, gnu::target("avx2")]] inline I Less(F a, F b) {
  return _mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_LT_OQ));
}
[[gnu::always_inline, gnu::target("avx2")]] inline I Greater(F a, F b) {
  return _mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_GT_OQ));
}
[[gnu::always_inline, gnu::target("avx2")]] inline I Bits(F v) { return _mm256_castps_si256(v); }

// Eight vertices by component: lane j is vertex j.
struct Vertices8 {
  F px, py, pz, nx, ny, nz;
};

// Factors of LitColors4 for eight vertices.
[[gnu::always_inline, gnu::target("avx2")]] inline F Factors(const GXLightPlan& plan, const GXLightObj& l,
                                                             const Vertices8& v) {
  const F zero = _mm256_setzero_ps(), one = Set(1.0f);
  F lx = Sub(Set(l.px), v.px), ly = Sub(Set(l.py), v.py), lz = Sub(Set(l.pz), v.pz);
  const F d2 = Dot3(lx, ly, lz, lx, ly, lz);
  const F d = _mm256_sqrt_ps(d2);
  const F away = _mm256_castsi256_ps(Greater(d, zero));
  const F inv = Div(one, d);
  lx = _mm256_blendv_ps(lx, Mul(lx, inv), away);
  ly = _mm256_blendv_ps(ly, Mul(ly, inv), away);
  lz = _mm256_blendv_ps(lz, Mul(lz, inv), away);
  F diffuse = one;
  if (plan.diffuse) {
    diffuse = Dot3(v.nx, v.ny, v.nz, lx, ly, lz);
    if (plan.clamp) diffuse = _mm256_max_ps(zero, diffuse);  // diffuse < 0 ? 0 : diffuse
  }
  F atten = one;
  if (plan.spot) {
    const F cosine = Neg(Dot3(lx, ly, lz, Set(l.dx), Set(l.dy), Set(l.dz)));
    const F angular =
        _mm256_max_ps(Add(Add(Set(l.a0), Mul(Set(l.a1), cosine)), Mul(Mul(Set(l.a2), cosine), cosine)), zero);
    const F distance = Add(Add(Set(l.k0), Mul(Set(l.k1), d)), Mul(Set(l.k2), d2));
    atten = Div(angular, distance);
    atten = _mm256_and_ps(_mm256_cmp_ps(atten, atten, _CMP_EQ_OQ), atten);  // 0 / 0 gives 0
  }
  return Mul(Mul(diffuse, atten), Set(1.0f / 255.0f));
}

// ToBytes of each lane.
[[gnu::always_inline, gnu::target("avx2")]] inline I ToBytes(F v) {
  const I bytes = _mm256_cvttps_epi32(Add(v, Set(0.5f)));
  const I full = _mm256_blendv_epi8(bytes, SetI(255), Bits(_mm256_cmp_ps(v, Set(255.0f), _CMP_GE_OQ)));
  return _mm256_and_si256(full, Greater(v, _mm256_setzero_ps()));
}

// The packed colours' components (r in the lowest byte) as floats.
[[gnu::always_inline, gnu::target("avx2")]] inline void Components(I packed, F out[4]) {
  for (int c = 0; c < 4; ++c)
    out[c] = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(packed, 8 * c), SetI(0xFF)));
}

// LitColors4 for eight vertices: the colours' components as floats.
[[gnu::target("avx2")]] void LitColors(const GXLightPlan& plan, const Vertices8& v, I packed, F out[4]) {
  const F zero = _mm256_setzero_ps(), one = Set(1.0f);
  F vc[4];
  Components(packed, vc);
  F sum[4];
  for (int c = 0; c < 4; ++c) sum[c] = plan.ambFromVtx[c] ? Mul(vc[c], Set(1.0f / 255.0f)) : Set(plan.ambReg[c]);
  for (u32 l = 0; l < plan.count; ++l) {
    const F f = Factors(plan, plan.lights[l], v);
    for (int c = 0; c < 4; ++c) sum[c] = Add(sum[c], Mul(Set(plan.color[l][c]), f));
  }
  for (int c = 0; c < 4; ++c) {
    const F t = _mm256_min_ps(one, _mm256_max_ps(zero, sum[c]));
    const F mat = plan.matFromVtx[c] ? vc[c] : Set(plan.matReg[c]);
    out[c] = _mm256_cvtepi32_ps(ToBytes(Mul(mat, t)));
  }
}

// The first `words` (at most four) of the four words at `at`.
[[gnu::always_inline, gnu::target("avx2")]] inline void StoreFirst(u8* at, __m128i w, u32 words) {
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
// the records of the first n lanes (the first `words` of the four written).
[[gnu::always_inline, gnu::target("avx2")]] inline void StoreWords(GXRasterVertex* out, u32 n, std::size_t offset,
                                                                   u32 words, I a, I b, I c, I d) {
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
[[gnu::always_inline, gnu::target("avx2")]] inline void StoreWords(GXRasterVertex* out, u32 n, std::size_t offset,
                                                                   u32 words, F a, F b, F c, F d) {
  StoreWords(out, n, offset, words, Bits(a), Bits(b), Bits(c), Bits(d));
}
// Eight consecutive words likewise (the first `words`, more than four, written).
[[gnu::always_inline, gnu::target("avx2")]] inline void StoreWords(GXRasterVertex* out, u32 n, std::size_t offset,
                                                                   u32 words, const I (&r)[8]) {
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
// The position in sub-pixel steps (sub a pixel), rounded half away from zero.
[[gnu::always_inline, gnu::target("avx2")]] inline I Snap(F v, f32 sub) {
  const F scaled = Mul(v, Set(sub));
  const F half = _mm256_blendv_ps(Set(-0.5f), Set(0.5f), _mm256_cmp_ps(scaled, _mm256_setzero_ps(), _CMP_GE_OQ));
  return _mm256_cvttps_epi32(Add(scaled, half));
}
using Screen = GXRasterVertex::Screen;
constexpr std::size_t kScreen = offsetof(GXRasterVertex, screen);

// The first `words` words (1 to 3) of each lane's element (at its offset
// from base), by word.
[[gnu::always_inline, gnu::target("avx2")]] inline void LoadWords(const u8* base, const u32* offset, u32 words,
                                                                  I out[3]) {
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
[[gnu::always_inline, gnu::target("avx2")]] inline void LoadRun(const u8* at, u32 step, u32 words, I out[3]) {
  // The words they span, in at most three registers.
  const u32 span = 7 * step + words;
  const I kWord = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  I z[3];
  for (u32 r = 0; r < 3; ++r) {
    const I mask = _mm256_cmpgt_epi32(SetI(static_cast<s32>(span) - static_cast<s32>(8 * r)), kWord);
    z[r] = span > 8 * r ? _mm256_maskload_epi32(reinterpret_cast<const int*>(at + 32 * r), mask) : z[0];
  }
  const I lane = _mm256_mullo_epi32(kWord, SetI(static_cast<s32>(step)));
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

// SimpleTexCoords4's coordinate of the form g for eight vertices, from
// their source by component (z = 1 for a coordinate set): s, t and q.
[[gnu::always_inline, gnu::target("avx2")]] inline void SimpleTexCoord(const TexRows& g, F x, F y, F z, F out[3]) {
  out[0] = x;
  out[1] = y;
  out[2] = g.q ? z : Set(1.0f);
  if (!g.matrix) return;
  for (int k = 0; k < (g.q ? 3 : 2); ++k) {
    const f32* m = g.m[k];
    const F mz = g.source == TexRows::kTex ? Set(m[2]) : Mul(Set(m[2]), z);
    out[k] = Add(Add(Add(Mul(Set(m[0]), x), Mul(Set(m[1]), y)), mz), Set(m[3]));
  }
}

// The word of each lane's vertex, from the streams' words.
[[gnu::always_inline, gnu::target("avx2")]] inline I Read(const WideWord& w, const I (*streams)[3]) {
  return w.stream < 0 ? SetI(static_cast<s32>(w.value)) : streams[w.stream][w.word];
}
[[gnu::always_inline, gnu::target("avx2")]] inline F ReadF(const WideWord& w, const I (*streams)[3]) {
  return _mm256_castsi256_ps(Read(w, streams));
}

// ProcessVertices for eight vertices at a time (job.wide set, eight
// lanes); in: eight decoding buffers.
[[gnu::target("avx2")]] void ProcessVertices(const VertexJob& job, const u32* sources, u32 first, u32 count,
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
  const u32 used = UsedStreams(words, lit, tex);
  const I kLane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (u32 k = 0; k < count; k += 8) {
    const u32 n = std::min(8u, count - k);
    // The vertices, the lanes past the count repeating the first.
    const I valid = _mm256_cmpgt_epi32(SetI(static_cast<s32>(n)), kLane);
    I vertex = sources != nullptr ? _mm256_maskload_epi32(reinterpret_cast<const int*>(sources + k), valid)
                                  : _mm256_add_epi32(SetI(static_cast<s32>(first + k)), kLane);
    vertex = _mm256_blendv_epi8(_mm256_broadcastd_epi32(_mm256_castsi256_si128(vertex)), vertex, valid);
    const I own = _mm256_mullo_epi32(vertex, SetI(static_cast<s32>(job.size)));
    I dwords[GX_NUM_ATTRS];
    if (wide.direct) {
      for (u32 i = 0; i < wide.dwords; ++i)
        dwords[i] = _mm256_i32gather_epi32(reinterpret_cast<const int*>(job.raw + wide.dword[i]), own, 1);
    } else {
      alignas(32) u32 lanes[8];
      _mm256_store_si256(reinterpret_cast<I*>(lanes), vertex);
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
        offsets = _mm256_and_si256(valid, _mm256_mullo_epi32(kLane, SetI(sizeof(VertexIn))));
      } else {
        const I bytes = _mm256_srli_epi32(dwords[st.dword], static_cast<int>(st.shift));
        const I low = SetI(0xFF);
        // Two bytes: most significant first.
        const I index = st.indexBytes == 1 ? _mm256_and_si256(bytes, low)
                                           : _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(bytes, low), 8),
                                                             _mm256_and_si256(_mm256_srli_epi32(bytes, 8), low));
        base = st.base;
        offsets = _mm256_mullo_epi32(index, SetI(static_cast<s32>(st.stride)));
      }
      const u32 stride = st.indexBytes == 0 ? job.size : st.indexBytes == 3 ? 0 : st.stride;
      const u32 start = static_cast<u32>(_mm_cvtsi128_si32(_mm256_castsi256_si128(offsets)));
      const I run =
          _mm256_add_epi32(SetI(static_cast<s32>(start)), _mm256_mullo_epi32(kLane, SetI(static_cast<s32>(stride))));
      if (stride % 4 == 0 && stride <= 12 && st.indexBytes != 3 &&
          _mm256_movemask_epi8(_mm256_cmpeq_epi32(offsets, run)) == -1) {
        LoadRun(base + start, stride / 4, st.words, read[i]);
      } else {
        alignas(32) u32 at[8];
        _mm256_store_si256(reinterpret_cast<I*>(at), offsets);
        LoadWords(base, at, st.words, read[i]);
      }
      if (st.swap) {
        const I reverse = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5, 4,
                                           11, 10, 9, 8, 15, 14, 13, 12);
        for (u32 c = 0; c < st.words; ++c) read[i][c] = _mm256_shuffle_epi8(read[i][c], reverse);
      }
    }
    const F x = ReadF(words.pos[0], read), y = ReadF(words.pos[1], read), z = ReadF(words.pos[2], read);
    Vertices8 v;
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
    StoreWords(
        at, n, offsetof(GXRasterVertex, x), 8,
        {Bits(cx), Bits(cy), Bits(cz), Bits(cw), Bits(color[0]), Bits(color[1]), Bits(color[2]), Bits(color[3])});
    const F zero = _mm256_setzero_ps(), one = Set(1.0f);
    F st[8][3];
    for (u32 mask = tex.mask; mask != 0; mask &= mask - 1) {
      const int i = __builtin_ctz(mask);
      if (tex.simple) {
        const TexRows& g = tex.rows[i];
        const WideWord* source = g.source == TexRows::kTex   ? words.tex[g.set]
                                 : g.source == TexRows::kPos ? words.pos
                                                             : words.nrm;
        const F sz = g.source == TexRows::kTex ? one : ReadF(source[2], read);
        SimpleTexCoord(g, ReadF(source[0], read), ReadF(source[1], read), sz, st[i]);
      } else {
        st[i][0] = ReadF(words.tex[tex.src[i]][0], read);
        st[i][1] = ReadF(words.tex[tex.src[i]][1], read);
        st[i][2] = one;
      }
      StoreWords(at, n, offsetof(GXRasterVertex, tex) + sizeof(f32) * 3 * i, 3, st[i][0], st[i][1], st[i][2], zero);
    }
    if (screen) {
      // GXRasterPrepareVertex: the clip codes, then the window position and
      // the attributes over w, the position snapped.
      const F gx = Mul(Set(map.guardX), cw), gy = Mul(Set(map.guardY), cw);
      const I planes[6] = {Less(Add(cz, cw), zero), Less(Neg(cz), zero),     Less(Sub(gx, cx), zero),
                           Less(Add(gx, cx), zero), Less(Sub(gy, cy), zero), Less(Add(gy, cy), zero)};
      I codes = _mm256_setzero_si256();
      for (int i = 0; i < 6; ++i) codes = _mm256_or_si256(codes, _mm256_and_si256(planes[i], SetI(1 << i)));
      const F iw = Div(one, cw);
      const F sx = Add(Mul(Mul(cx, iw), Set(map.sx)), Set(map.cx));
      const F sy = Add(Mul(Mul(cy, iw), Set(map.sy)), Set(map.cy));
      const F limit = Set(map.limit), magnitude = _mm256_castsi256_ps(SetI(0x7FFFFFFF));
      const I within = _mm256_and_si256(Bits(_mm256_cmp_ps(_mm256_and_ps(sx, magnitude), limit, _CMP_LE_OQ)),
                                        Bits(_mm256_cmp_ps(_mm256_and_ps(sy, magnitude), limit, _CMP_LE_OQ)));
      const I on = _mm256_and_si256(
          _mm256_and_si256(_mm256_cmpeq_epi32(codes, _mm256_setzero_si256()), Greater(cw, zero)), within);
      const I on1 = map.drawable ? _mm256_and_si256(on, SetI(1)) : _mm256_setzero_si256();
      const F depth = Add(Mul(Mul(cz, iw), Set(map.zScale)), Set(map.zOffset));
      StoreWords(at, n, offsetof(GXRasterVertex, clipCodes), 8,
                 {codes, on1, Bits(sx), Bits(sy), Snap(sx, map.sub), Snap(sy, map.sub), Bits(depth), Bits(iw)});
      // The colour over w, then coordinate 0 over w where it is used.
      u32 mask = map.texMask;
      const I colorOverW[4] = {Bits(Mul(color[0], iw)), Bits(Mul(color[1], iw)), Bits(Mul(color[2], iw)),
                               Bits(Mul(color[3], iw))};
      static_assert(offsetof(Screen, tex) == offsetof(Screen, attr) + 24);
      if ((mask & 1) != 0) {
        StoreWords(at, n, kScreen + offsetof(Screen, attr) + 8, 7,
                   {colorOverW[0], colorOverW[1], colorOverW[2], colorOverW[3], Bits(Mul(st[0][0], iw)),
                    Bits(Mul(st[0][1], iw)), Bits(Mul(st[0][2], iw)), _mm256_setzero_si256()});
        mask &= ~1u;
      } else {
        StoreWords(at, n, kScreen + offsetof(Screen, attr) + 8, 4, colorOverW[0], colorOverW[1], colorOverW[2],
                   colorOverW[3]);
      }
      for (; mask != 0; mask &= mask - 1) {
        const int i = __builtin_ctz(mask);
        StoreWords(at, n, kScreen + offsetof(Screen, tex) + sizeof(f32) * 3 * i, 3, Mul(st[i][0], iw),
                   Mul(st[i][1], iw), Mul(st[i][2], iw), zero);
      }
    }
    if (!screen) {
      for (u32 j = 0; j < n; ++j) GXRasterPrepareVertex(out[k + j], job.setupRuns);
    }
  }
}

}  // namespace
}  // namespace lanes8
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
