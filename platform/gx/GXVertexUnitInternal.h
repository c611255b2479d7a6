// What the vertex unit's files share (GXVertexUnit.h is the public side):
//   GXVertexUnit.cpp          the front door: the state, vertex layouts and
//                             decoding, the vertex cache and the runs of a
//                             primitive's vertices, primitives in
//   GXVertexUnitLanes.cpp     processing decoded vertices: transformed,
//                             lit and prepared four side by side, or
//                             eight with AVX2, sixteen with AVX-512
//   GXVertexUnitWide.inc      the eight- and sixteen-lane processing,
//                             compiled for each width by
//                             GXVertexUnitLanes.cpp
//   GXVertexUnitLighting.cpp  colour channel 0: per-vertex lighting, one
//                             vertex at a time or four side by side, and
//                             the light plans
#pragma once

#include <cstring>

#include "platform/gx/GXRaster.h"
#include "platform/gx/GXTev.h"
#include "platform/gx/GXVertexUnit.h"

#if defined(GX_X86_VECTORS)
#include <emmintrin.h>
#endif

namespace GXVertexUnitDetail {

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
  u8 attr;        // the attribute read (whose array it reads)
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
  u32 reader;  // the plan's reader it stands for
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
inline bool PlainColor(u32 type) {
  return type != GX_RGB565 && type != GX_RGB8 && type != GX_RGBX8 && type != GX_RGBA4 && type != GX_RGBA6;
}

// Decodes the vertex whose bytes in the stream begin at `data`
// (GXVertexUnit.cpp).
void DecodeVertex(const DecodePlan& plan, const u8* data, VertexIn& v);

// ---- Eight or sixteen vertices side by side: how they are read ----------
// Where the processor has AVX2 (or AVX-512), vertices of the current matrix
// whose colour channel 0 is unlit or lit side by side and whose texture
// coordinates pass through or are of the simple form (TexRows) are
// processed eight (or sixteen) at a time: each lane does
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
// How the vertices of the plan are read eight or sixteen at a time
// (GXVertexUnitLanes.cpp).
void MakeWideDecode(const DecodePlan& plan, u32 vertexSize, WideDecode& wide);
#endif

#if defined(GX_X86_VECTORS)
// Four single-precision values: a vertex's camera-space position or normal
// in lanes 0-2, or one component of four vertices.
using Vec4 = __m128;
inline Vec4 MakeVec4(f32 a, f32 b, f32 c, f32 d) { return _mm_setr_ps(a, b, c, d); }
inline void StoreVec4(f32* out, Vec4 v) { _mm_storeu_ps(out, v); }

inline __m128 Splat(f32 v) { return _mm_set1_ps(v); }

// One light's terms in every lane.
struct LightLanes {
  __m128 px, py, pz, dx, dy, dz, a0, a1, a2, k0, k1, k2;
  __m128 color[4];  // the colour's components as floats (GXLightPlan::color)
};

inline LightLanes MakeLanes(const GXLightObj& l) {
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

#else
// Without the x86 vector units the four values lie in an array, and the
// vertices are lit one at a time by LightComponents.
struct Vec4 {
  f32 v[4];
};
inline Vec4 MakeVec4(f32 a, f32 b, f32 c, f32 d) { return {{a, b, c, d}}; }
inline void StoreVec4(f32* out, Vec4 v) { std::memcpy(out, v.v, sizeof v.v); }
// Nothing to prepare per light.
struct LightLanes {};
inline LightLanes MakeLanes(const GXLightObj&) { return {}; }
#endif

inline GXColor UnlitColor(const GXLightPlan& plan, GXColor vtx) {
  const u8* v = &vtx.r;
  u8 out[4];
  for (int i = 0; i < 4; ++i) out[i] = plan.matFromVtx[i] ? v[i] : static_cast<u8>(plan.matReg[i]);
  return {out[0], out[1], out[2], out[3]};
}

#if defined(GX_X86_VECTORS)
// Colour channel 0 of four lit vertices (plan mode kLit); lanes: the plan's
// lights (GXVertexUnitLighting.cpp).
void LitColors4(const GXLightPlan& plan, const LightLanes* lanes, const Vertices4& v, const GXColor vtx[4],
                GXColor out[4]);
#endif
// Colour channel 0 of up to four vertices (camera-space positions and
// normals in lanes 0-2) (GXVertexUnitLighting.cpp).
void LightColors(const GXLightPlan& plan, const LightLanes* lanes, const Vec4* pos, const Vec4* nrm, const GXColor* vtx,
                 u32 count, GXColor* out);

// A position/normal matrix by columns (lane r holds row r).
struct MatrixColumns {
  Vec4 pos[4];
  Vec4 nrm[3];
};

// A generated coordinate of the simple form: s, t (and q) are rows of a
// texture matrix, or of the identity, times the vertex's position, its
// normal or a texture coordinate set (s, t, 1); q = 1 for two rows. With
// w = 1 each row is what GXTexGenCompute's is, left to right:
// m[r][0] x + m[r][1] y + m[r][2] z + m[r][3].
struct TexRows {
  enum Source : u8 { kPos, kNrm, kTex };
  Source source;
  u8 set;       // kTex: the texture coordinate set
  bool matrix;  // else the identity
  bool q;       // three rows (GX_TG_MTX3x4)
  f32 m[3][4];
};

// The texture coordinates the stages read and how they are generated: all
// of them passed on from the vertex's sets (src), all of the simple form
// (rows), read side by side, or through the generators one vertex at a
// time.
struct TexPlan {
  u32 mask = 0;
  bool passThrough = false;
  bool simple = false;
  u8 src[GX_MAX_TEXCOORD] = {};
  TexRows rows[GX_MAX_TEXCOORD];
  const GXTexGenState* state = nullptr;  // the generators
};
// The plan of coordinates `texMask` under the generator state, whose
// matrices it reads (GXVertexUnit.cpp).
void MakeTexPlan(const GXTexGenState& state, u32 texMask, TexPlan& plan);

#if defined(GX_X86_VECTORS)
// The current matrix and the projection, each term in every lane, for
// vertices transformed four side by side (lane j: vertex j).
struct TransformLanes {
  __m128 pos[3][4];  // row, column
  __m128 nrm[3][3];
  __m128 projection[6];
  bool perspective;
};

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
  // When those vertices' texture coordinates pass through or are of the
  // simple form and the processor has AVX2: how to read them wideLanes at
  // a time (eight, or sixteen with AVX-512).
  const WideDecode* wide;
  u32 wideLanes;
};

// Vertices sources[k] (first + k without sources) of the primitive into
// out[k], k < count, four at a time, or job.wideLanes with job.wide; in: as
// many decoding buffers (GXVertexUnitLanes.cpp).
void ProcessVertices(const VertexJob& job, const u32* sources, u32 first, u32 count, VertexIn* in, GXRasterVertex* out);

#if defined(GX_X86_VECTORS)
namespace lanes16 {
// GXLightPlanColors sixteen at a time (plan mode kLit), for the AVX-512
// processor only (GXVertexUnitLanes.cpp).
[[GX_TEV_AVX512_TARGET]] void LitColorsOf(const GXLightPlan& plan, const GXLitInput* in, u32 count, GXColor* out);
}  // namespace lanes16
#endif

}  // namespace GXVertexUnitDetail
