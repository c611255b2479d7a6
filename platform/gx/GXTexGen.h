// Texture coordinate generation: up to eight coordinates per vertex, each
// from a vertex attribute through a texture matrix, optional normalisation
// and a post-transform matrix, or (the emboss bump types) a generated
// coordinate shifted towards a light in the vertex's tangent frame.
#pragma once

#include "platform/gx/GXTypes.h"

enum GXTexCoordID : u32 {
  GX_TEXCOORD0 = 0,
  GX_TEXCOORD1,
  GX_TEXCOORD2,
  GX_TEXCOORD3,
  GX_TEXCOORD4,
  GX_TEXCOORD5,
  GX_TEXCOORD6,
  GX_TEXCOORD7,
  GX_MAX_TEXCOORD,
  GX_TEXCOORD_NULL = 0xFF,
};

enum GXTexGenType : u32 {
  GX_TG_MTX3x4 = 0,  // s, t, q: projected per pixel
  GX_TG_MTX2x4 = 1,  // s, t; q = 1
  GX_TG_BUMP0 = 2,   // GX_TG_BUMP0 + n: shifted towards light n
  GX_TG_BUMP1,
  GX_TG_BUMP2,
  GX_TG_BUMP3,
  GX_TG_BUMP4,
  GX_TG_BUMP5,
  GX_TG_BUMP6,
  GX_TG_BUMP7,
};

enum GXTexGenSrc : u32 {
  GX_TG_POS = 0,
  GX_TG_NRM,
  GX_TG_BINRM,
  GX_TG_TANGENT,
  GX_TG_TEX0,  // GX_TG_TEX0 + n: texture coordinate set n of the vertex
  GX_TG_TEX1,
  GX_TG_TEX2,
  GX_TG_TEX3,
  GX_TG_TEX4,
  GX_TG_TEX5,
  GX_TG_TEX6,
  GX_TG_TEX7,
  GX_TG_TEXCOORD0,  // GX_TG_TEXCOORD0 + n: generated coordinate n (bump types)
  GX_TG_TEXCOORD1,
  GX_TG_TEXCOORD2,
  GX_TG_TEXCOORD3,
  GX_TG_TEXCOORD4,
  GX_TG_TEXCOORD5,
  GX_TG_TEXCOORD6,
};

// Texture matrices (ten, 3 x 4) and post-transform matrices (twenty, 3 x 4).
enum GXTexMtx : u32 {
  GX_TEXMTX0 = 30,  // GX_TEXMTX0 + 3 n
  GX_TEXMTX1 = 33,
  GX_TEXMTX2 = 36,
  GX_TEXMTX3 = 39,
  GX_TEXMTX4 = 42,
  GX_TEXMTX5 = 45,
  GX_TEXMTX6 = 48,
  GX_TEXMTX7 = 51,
  GX_TEXMTX8 = 54,
  GX_TEXMTX9 = 57,
  GX_IDENTITY = 60,
};

enum GXPTTexMtx : u32 {
  GX_PTTEXMTX0 = 64,  // GX_PTTEXMTX0 + 3 n, n < 20
  GX_PTTEXMTX1 = 67,
  GX_PTTEXMTX2 = 70,
  GX_PTIDENTITY = 125,
};

enum GXTexMtxType : u32 {
  GX_MTX3x4 = 0,
  GX_MTX2x4 = 1,
};

void GXSetNumTexGens(u8 count);
void GXSetTexCoordGen2(GXTexCoordID dst, GXTexGenType type, GXTexGenSrc src, u32 mtx, u8 normalize, u32 postMtx);
// Loads a texture matrix (GX_TEXMTXn) or a post-transform matrix
// (GX_PTTEXMTXn); a 2 x 4 load writes the first two rows only.
void GXLoadTexMtxImm(const f32 mtx[][4], u32 id, GXTexMtxType type);

// ---- Processor side --------------------------------------------------------
struct GXTexGen {
  GXTexGenType type = GX_TG_MTX2x4;
  GXTexGenSrc src = GX_TG_TEX0;
  u32 mtx = GX_IDENTITY;
  bool normalize = false;
  u32 postMtx = GX_PTIDENTITY;
};

struct GXTexGenState {
  u32 numTexGens = 1;
  GXTexGen gens[GX_MAX_TEXCOORD];
  f32 texMtx[10][3][4];
  f32 postMtx[20][3][4];
  GXTexGenState();
};

// One vertex as the coordinate generators read it: model-space position,
// normal, binormal and tangent, and its texture coordinate sets.
struct GXTexGenVertex {
  f32 pos[3];
  f32 nrm[3];
  f32 binrm[3];
  f32 tangent[3];
  f32 tex[8][2];
};

// What the bump types need of the transform unit: the model-view matrix of
// the vertex, the matrix its normals are transformed by, and the positions
// of the eight lights in view space.
struct GXTexGenView {
  f32 posMtx[3][4];
  f32 nrmMtx[3][3];
  f32 lightPos[8][3];
};

struct GXTexCoordValue {
  f32 s, t, q;
};

// Whether the generator hands a texture coordinate set on as it is (the
// usual case): s and t of set src - GX_TG_TEX0, q = 1.
inline bool GXTexGenPassesThrough(const GXTexGen& g) {
  return g.type == GX_TG_MTX2x4 && g.mtx == GX_IDENTITY && g.postMtx == GX_PTIDENTITY && !g.normalize &&
         g.src >= GX_TG_TEX0 && g.src <= GX_TG_TEX7;
}

// The texture matrix (GX_TEXMTXn) or post-transform matrix (GX_PTTEXMTXn)
// an id names, or null for the identity (GX_IDENTITY, GX_PTIDENTITY and any
// id that names no matrix).
const f32 (*GXTexGenMatrix(const GXTexGenState& s, u32 id))[4];
const f32 (*GXTexGenPostMatrix(const GXTexGenState& s, u32 id))[4];

// The generated coordinates 0 .. numTexGens - 1 of one vertex.
void GXTexGenCompute(const GXTexGenState& state, const GXTexGenVertex& v, const GXTexGenView& view,
                     GXTexCoordValue out[GX_MAX_TEXCOORD]);

// The processor's generator state (processor thread; tests read it when idle).
const GXTexGenState& GXHostTexGenState();
void GXHostTexGenReset();
