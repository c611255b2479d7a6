// Matrices, projection and viewport: CPU-side calls and their processor-side
// effect on the vertex pipeline.
#include "platform/gx/GXTransform.h"

#include <cstring>

#include "platform/gx/GXRecorder.h"
#include "platform/gx/GXVertexUnit.h"

namespace {

struct ProjectionPayload {
  GXProjection projection;
};
void ExecProjection(const ProjectionPayload& p) { GXVertexUnit().projection = p.projection; }

struct ViewportPayload {
  GXViewport viewport;
};
void ExecViewport(const ViewportPayload& p) { GXVertexUnit().viewport = p.viewport; }

// The slot is a matrix number, already divided by 3 from the caller's id; ExecCurrentMtx reads
// only the slot, so m stays zero there.
struct MtxPayload {
  f32 m[3][4];
  u32 slot;
};
void ExecPosMtx(const MtxPayload& p) { std::memcpy(GXVertexUnit().posMtx[p.slot], p.m, sizeof p.m); }
// Copies element by element because the payload's rows hold four floats and the normal matrix's
// three; one block copy would shift rows 1 and 2. The fourth column is dropped.
void ExecNrmMtx(const MtxPayload& p) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) GXVertexUnit().nrmMtx[p.slot][i][j] = p.m[i][j];
}
void ExecCurrentMtx(const MtxPayload& p) { GXVertexUnit().currentMtx = p.slot; }

// The Exec functions index the matrix arrays unchecked, so this is where the range is kept: 27
// gives slot 9, 28 is refused and leaves *slot alone.
bool SlotOf(u32 id, u32* slot) {
  if (id % 3 != 0 || id / 3 >= GX_NUM_MATRICES) return false;
  *slot = id / 3;
  return true;
}

// A null matrix or refused id queues nothing, though the caller has already recorded the call.
void PutMatrix(const Mtx m, u32 id, void (*put)(const MtxPayload&)) {
  MtxPayload p{};
  if (m == nullptr || !SlotOf(id, &p.slot)) return;
  std::memcpy(p.m, m, sizeof p.m);
  put(p);
}

}  // namespace

void GXSetProjection(const Mtx44 m, GXProjectionType type) {
  GXRecord("GXSetProjection", m[0][0], m[0][2], m[0][3], m[1][1], m[1][2], m[1][3], m[2][2], m[2][3], type);
  ProjectionPayload p;
  p.projection.type = type;
  // The off-centre terms multiply z in a perspective matrix (column 2) and are plain translations
  // in an orthographic one (column 3).
  const int column = type == GX_PERSPECTIVE ? 2 : 3;
  const f32 values[6] = {m[0][0], m[0][column], m[1][1], m[1][column], m[2][2], m[2][3]};
  std::memcpy(p.projection.p, values, sizeof values);
  GXHostPut<ProjectionPayload, ExecProjection>(p);
}

void GXSetViewport(f32 left, f32 top, f32 width, f32 height, f32 nearZ, f32 farZ) {
  GXRecord("GXSetViewport", left, top, width, height, nearZ, farZ);
  GXHostPut<ViewportPayload, ExecViewport>({{left, top, width, height, nearZ, farZ}});
}

void GXSetViewportJitter(f32 left, f32 top, f32 width, f32 height, f32 nearZ, f32 farZ, u32 field) {
  GXRecord("GXSetViewportJitter", left, top, width, height, nearZ, farZ, field);
  // The record above keeps the caller's top; only the queued viewport moves, for example from 0 to
  // -0.5.
  if (field == 0) top -= 0.5f;
  GXHostPut<ViewportPayload, ExecViewport>({{left, top, width, height, nearZ, farZ}});
}

void GXLoadPosMtxImm(const Mtx m, u32 id) {
  GXRecord("GXLoadPosMtxImm", id);
  PutMatrix(m, id, &GXHostPut<MtxPayload, ExecPosMtx>);
}

void GXLoadNrmMtxImm(const Mtx m, u32 id) {
  GXRecord("GXLoadNrmMtxImm", id);
  PutMatrix(m, id, &GXHostPut<MtxPayload, ExecNrmMtx>);
}

// Sets the matrix for vertices that carry no matrix index of their own.
void GXSetCurrentMtx(u32 id) {
  GXRecord("GXSetCurrentMtx", id);
  MtxPayload p{};
  if (!SlotOf(id, &p.slot)) return;
  GXHostPut<MtxPayload, ExecCurrentMtx>(p);
}
