// Colour channel 0: each light's diffuse and attenuation terms and the
// channel's sum, for one vertex at a time or four side by side, and the
// light plans that resolve the channel once for a primitive's vertices.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gx/GXVertexUnitInternal.h"

#if defined(GX_X86_VECTORS)
#include <emmintrin.h>
#endif

namespace GXVertexUnitDetail {
namespace {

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
// mask ? a : b, lane by lane.
__m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
__m128 Dot3(__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz));
}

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

#endif

}  // namespace

#if defined(GX_X86_VECTORS)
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
#endif

namespace {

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

}  // namespace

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

}  // namespace GXVertexUnitDetail

using namespace GXVertexUnitDetail;

GXColor GXLightChannel0(const GXVertexUnitState& s, const GXLitInput& in) {
  u8 out[4];
  LightFactors factors{s.chan[GX_COLOR0].diffFn, s.chan[GX_COLOR0].attnFn, 0, {}};
  LightComponents(s, s.chan[GX_COLOR0], in, 0, 3, factors, out);
  LightComponents(s, s.chan[GX_ALPHA0], in, 3, 1, factors, out);
  return {out[0], out[1], out[2], out[3]};
}

void GXLightPlanInit(const GXVertexUnitState& s, GXLightPlan& plan) {
  // The lights and their colours are read only below the count: they are
  // not cleared.
  plan.s = &s;
  plan.diffuse = plan.clamp = plan.spot = false;
  plan.count = 0;
  for (int i = 0; i < 4; ++i) {
    plan.ambFromVtx[i] = plan.matFromVtx[i] = false;
    plan.ambReg[i] = plan.matReg[i] = 0.0f;
  }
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
    GXVertexUnitDetail::lanes16::LitColorsOf(plan, in, count, out);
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
