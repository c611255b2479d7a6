// Texture coordinate generation: the generator and matrix commands and the
// per-vertex computation.
#include "platform/gx/GXTexGen.h"

#include <cmath>
#include <cstring>

#include "platform/gx/GXHost.h"
#include "platform/gx/GXRecorder.h"

namespace {

void SetIdentity(f32 m[3][4]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
}

// Constructed on first use, so the identity matrices are in place before a command or a reader
// reaches the state.
GXTexGenState& S() {
  static GXTexGenState state;
  return state;
}

struct NumPayload {
  u32 count;
};
void ExecNumTexGens(const NumPayload& p) { S().numTexGens = p.count; }

struct GenPayload {
  u32 dst;
  GXTexGen gen;
};
// Indexes without a check: GXSetTexCoordGen2 drops an out-of-range dst before it queues the
// command.
void ExecTexCoordGen(const GenPayload& p) { S().gens[p.dst] = p.gen; }

struct MtxPayload {
  f32 m[3][4];
  u32 id;
  u32 rows;
};
void ExecLoadTexMtx(const MtxPayload& p) {
  f32(*dst)[4] = nullptr;
  // Matrix ids advance by three, one per row: 39 gives (39 - 30) / 3 = matrix 3, while 40 names no
  // matrix and the load is dropped.
  if (p.id >= GX_TEXMTX0 && p.id <= GX_TEXMTX9 && (p.id - GX_TEXMTX0) % 3 == 0)
    dst = S().texMtx[(p.id - GX_TEXMTX0) / 3];
  else if (p.id >= GX_PTTEXMTX0 && p.id < GX_PTTEXMTX0 + 60 && (p.id - GX_PTTEXMTX0) % 3 == 0)
    dst = S().postMtx[(p.id - GX_PTTEXMTX0) / 3];
  if (dst == nullptr) return;
  // A two-row load leaves the third row as the previous load, or the initial identity, set it.
  std::memcpy(dst, p.m, sizeof(f32) * 4 * p.rows);
}

// Row r of M times (v, w).
f32 Row(const f32 m[3][4], int r, const f32 v[3], f32 w) {
  return m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2] + m[r][3] * w;
}

f32 Dot(const f32 a[3], const f32 b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void MulNrm(const f32 m[3][3], const f32 v[3], f32 out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = Dot(m[r], v);
}

}  // namespace

GXTexGenState::GXTexGenState() {
  for (auto& m : texMtx) SetIdentity(m);
  for (auto& m : postMtx) SetIdentity(m);
  // Replaces the member default of GX_TG_TEX0, so generator i starts by passing on texture
  // coordinate set i.
  for (u32 i = 0; i < GX_MAX_TEXCOORD; ++i) gens[i].src = static_cast<GXTexGenSrc>(GX_TG_TEX0 + i);
}

void GXSetNumTexGens(u8 count) {
  GXRecord("GXSetNumTexGens", count);
  GXHostPut<NumPayload, ExecNumTexGens>({count > GX_MAX_TEXCOORD ? u32{GX_MAX_TEXCOORD} : count});
}

void GXSetTexCoordGen2(GXTexCoordID dst, GXTexGenType type, GXTexGenSrc src, u32 mtx, u8 normalize, u32 postMtx) {
  GXRecord("GXSetTexCoordGen2", dst, type, src, mtx, normalize, postMtx);
  if (dst >= GX_MAX_TEXCOORD) return;
  GXHostPut<GenPayload, ExecTexCoordGen>({dst, {type, src, mtx, normalize != 0, postMtx}});
}

void GXLoadTexMtxImm(const f32 mtx[][4], u32 id, GXTexMtxType type) {
  GXRecord("GXLoadTexMtxImm", static_cast<const void*>(mtx), id, type);
  MtxPayload p{};
  p.id = id;
  p.rows = type == GX_MTX2x4 ? 2 : 3;
  // Reads just the rows the type has, 32 bytes for 2 x 4 and 48 otherwise, since a 2 x 4 caller
  // may supply no third row. The payload holds its own copy.
  std::memcpy(p.m, mtx, sizeof(f32) * 4 * p.rows);
  GXHostPut<MtxPayload, ExecLoadTexMtx>(p);
}

void GXTexGenCompute(const GXTexGenState& state, const GXTexGenVertex& v, const GXTexGenView& view,
                     GXTexCoordValue out[GX_MAX_TEXCOORD]) {
  // Ascending order matters: a bump generator reads coordinates finished earlier in this loop.
  for (u32 i = 0; i < state.numTexGens && i < GX_MAX_TEXCOORD; ++i) {
    const GXTexGen& g = state.gens[i];
    if (GXTexGenPassesThrough(g)) {
      out[i] = {v.tex[g.src - GX_TG_TEX0][0], v.tex[g.src - GX_TG_TEX0][1], 1.0f};
      continue;
    }
    if (g.type >= GX_TG_BUMP0 && g.type <= GX_TG_BUMP7) {
      // The source coordinate moved by the light direction projected on the
      // binormal (the direction of increasing s) and the tangent. The frame
      // arrives scaled by the bump scale, so a full projection moves it by
      // one texel.
      const u32 from = g.src >= GX_TG_TEXCOORD0 ? g.src - GX_TG_TEXCOORD0 : 0;
      // Generator 2 with source GX_TG_TEXCOORD1 starts from out[1]; naming itself or a later
      // coordinate would read an unwritten entry, so it starts from (0, 0, 1).
      const GXTexCoordValue base = from < i ? out[from] : GXTexCoordValue{0, 0, 1};
      const f32 p[3] = {Row(view.posMtx, 0, v.pos, 1), Row(view.posMtx, 1, v.pos, 1), Row(view.posMtx, 2, v.pos, 1)};
      const f32* lp = view.lightPos[g.type - GX_TG_BUMP0];
      f32 l[3] = {lp[0] - p[0], lp[1] - p[1], lp[2] - p[2]};
      const f32 len = std::sqrt(Dot(l, l));
      // A light exactly at the vertex leaves l zero, and the base coordinate unshifted.
      if (len > 0.0f)
        for (f32& c : l) c /= len;
      f32 b[3], t[3];
      // The results are not renormalised, because their length carries the bump scale.
      MulNrm(view.nrmMtx, v.binrm, b);
      MulNrm(view.nrmMtx, v.tangent, t);
      out[i] = {base.s + Dot(l, b), base.t + Dot(l, t), base.q};
      continue;
    }
    f32 src[3] = {0, 0, 0};
    // Ordered as GX_TG_POS to GX_TG_TANGENT, 0 to 3, so the source indexes it directly.
    const f32* const vectors[4] = {v.pos, v.nrm, v.binrm, v.tangent};
    if (g.src <= GX_TG_TANGENT) {
      std::memcpy(src, vectors[g.src], sizeof src);
    } else if (g.src <= GX_TG_TEX7) {
      src[0] = v.tex[g.src - GX_TG_TEX0][0];
      src[1] = v.tex[g.src - GX_TG_TEX0][1];
      // With this 1 and Row's w of 1, the third and fourth matrix columns both act as
      // translations.
      src[2] = 1.0f;
    }
    f32 r[3];
    if (const auto m = GXTexGenMatrix(state, g.mtx)) {
      r[0] = Row(m, 0, src, 1);
      r[1] = Row(m, 1, src, 1);
      r[2] = g.type == GX_TG_MTX3x4 ? Row(m, 2, src, 1) : 1.0f;
    } else {
      r[0] = src[0];
      r[1] = src[1];
      r[2] = g.type == GX_TG_MTX3x4 ? src[2] : 1.0f;
    }
    // Runs between the two matrices and includes q: (2, 2, 1) has length 3 and becomes (2/3, 2/3,
    // 1/3).
    if (g.normalize) {
      const f32 len = std::sqrt(Dot(r, r));
      if (len > 0.0f)
        for (f32& c : r) c /= len;
    }
    if (const auto p = GXTexGenPostMatrix(state, g.postMtx)) {
      // Each row needs the whole input, so it is copied before r is overwritten.
      const f32 q[3] = {r[0], r[1], r[2]};
      for (int k = 0; k < 3; ++k) r[k] = Row(p, k, q, 1);
    }
    out[i] = {r[0], r[1], r[2]};
  }
}

const f32 (*GXTexGenMatrix(const GXTexGenState& s, u32 id))[4] {
  if (id >= GX_TEXMTX0 && id <= GX_TEXMTX9 && (id - GX_TEXMTX0) % 3 == 0) return s.texMtx[(id - GX_TEXMTX0) / 3];
  return nullptr;
}

const f32 (*GXTexGenPostMatrix(const GXTexGenState& s, u32 id))[4] {
  // Twenty matrices of three rows span 60 ids: 121 is the last, matrix 19, and GX_PTIDENTITY (125)
  // falls outside and yields null.
  if (id >= GX_PTTEXMTX0 && id < GX_PTTEXMTX0 + 60 && (id - GX_PTTEXMTX0) % 3 == 0)
    return s.postMtx[(id - GX_PTTEXMTX0) / 3];
  return nullptr;
}

const GXTexGenState& GXHostTexGenState() { return S(); }

void GXHostTexGenReset() { S() = GXTexGenState{}; }
