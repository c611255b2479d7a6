// The rasteriser's front door: the raster state of the primitives that
// follow, their storage, the primitives themselves (set up at once with one
// drawing thread, else left to the flush), the runs of large ones, and the
// reset. GXRasterInternal.h lists the files that do the rest.
#include "platform/gx/GXRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/gx/GXRasterInternal.h"
#include "platform/gx/GXTev.h"

namespace GXRasterDetail {

Batch& Raster::Fill(u32 i) {
  if (batches[i] == nullptr) {
    std::vector<Batch*>& own = freeBatches[tThreadSlot];
    if (own.empty()) {
      auto batch = std::make_unique<Batch>();
      batch->owner = tThreadSlot;
      own.push_back(batch.get());
      std::lock_guard<std::mutex> lock(batchMutex);
      ownedBatches.push_back(std::move(batch));
    }
    batches[i] = own.back();
    own.pop_back();
    batches[i]->Clear();
  }
  return *batches[i];
}

namespace {

// Whether the alpha test passes a pixel of alpha `a`: both compares and
// their logic op, as AlphaPass does them on lanes.
bool AlphaTestPasses(const GXRasterState& r, u32 a) {
  const auto compare = [a](GXCompare func, u32 ref) {
    switch (func) {
      case GX_NEVER:
        return false;
      case GX_LESS:
        return a < ref;
      case GX_EQUAL:
        return a == ref;
      case GX_LEQUAL:
        return a <= ref;
      case GX_GREATER:
        return a > ref;
      case GX_NEQUAL:
        return a != ref;
      case GX_GEQUAL:
        return a >= ref;
      default:
        return true;
    }
  };
  const bool first = compare(r.alphaComp0, r.alphaRef0), second = compare(r.alphaComp1, r.alphaRef1);
  switch (static_cast<u32>(r.alphaOp)) {
    case 0:
      return first && second;
    case 1:
      return first || second;
    case 2:
      return first != second;
    default:
      return first == second;
  }
}

// Whether the alpha test rejects every pixel of the primitive, so that
// drawing it changes nothing: its rasterised alpha is one whole number at
// every vertex, which every pixel then gets exactly (zero, or a constant
// w: no perspective division that could round it), the stages make one
// alpha of it whatever the texture holds, the test rejects that alpha, and
// no depth is written before the test.
bool RejectedByAlphaTest(const PixelState& st, const GXRasterVertex* vertices, const u32* order, u32 count) {
  const GXRasterState& r = st.raster;
  if (r.alphaComp0 == GX_ALWAYS && r.alphaComp1 == GX_ALWAYS && r.alphaOp == GX_AOP_AND) return false;
  if (r.zCompare && r.zUpdate && r.zCompareBeforeTex) return false;
  const GXRasterVertex& first = vertices[order[0]];
  const f32 a = first.color[3];
  if (!(a >= 0.0f && a <= 255.0f) || a != static_cast<f32>(static_cast<u32>(a))) return false;
  for (u32 i = 1; i < count; ++i) {
    const GXRasterVertex& v = vertices[order[i]];
    if (v.color[3] != a) return false;
    if (a != 0.0f && !(v.onScreen && first.onScreen && v.screen.attr[1] == first.screen.attr[1])) return false;
  }
  u32 alpha = static_cast<u32>(a);
  if (st.tev != nullptr && !GXTevConstantAlpha(*st.tev, alpha, &alpha)) return false;
  return !AlphaTestPasses(r, alpha);
}

}  // namespace

}  // namespace GXRasterDetail

using namespace GXRasterDetail;

void GXRasterBeginPrimitive(const GXVertexUnitState& s) {
  Raster& ras = R();
  const GXGpuState& gpu = GXHostGpuState();
  PixelState st;
  std::memset(static_cast<void*>(&st), 0, sizeof st);
  std::memcpy(&st.raster, &gpu.raster, sizeof st.raster);
  st.format = gpu.efb.Format();
  st.projection = s.projection.type;
  st.p4 = s.projection.p[4];
  st.p5 = s.projection.p[5];
  const GXViewport& vp = s.viewport;
  st.zScale = (vp.farZ - vp.nearZ) * kDepthMax;
  st.zOffset = vp.farZ * kDepthMax;
  const GXRect& sc = gpu.raster.scissor;
  st.sx0 = static_cast<s32>(std::min<u32>(sc.left, GXEfb::kWidth));
  st.sy0 = static_cast<s32>(std::min<u32>(sc.top, GXEfb::kHeight));
  st.sx1 = static_cast<s32>(std::min<u64>(u64{sc.left} + sc.width, GXEfb::kWidth));
  st.sy1 = static_cast<s32>(std::min<u64>(u64{sc.top} + sc.height, GXEfb::kHeight));
  std::shared_ptr<const GXTevProgram> program = GXTevCurrentProgram();
  if (program->kind != GXTevProgram::Kind::kRasterised) {
    st.tev = program.get();
    st.texMask = program->coordMask;
  }
  if (ras.states.empty() || std::memcmp(&ras.states.back(), &st, sizeof st) != 0) {
    AppendShared(ras.states, st);
    if (st.tev != nullptr && (ras.programs.empty() || ras.programs.back().get() != st.tev))
      ras.programs.push_back(std::move(program));
  }

  Setup& su = ras.current;
  su.state = static_cast<u32>(ras.states.size() - 1);
  su.zScale = st.zScale;
  su.zOffset = st.zOffset;
  su.texMask = st.texMask;
  su.sx = vp.width * 0.5f;
  su.cx = vp.left + vp.width * 0.5f;
  su.sy = -vp.height * 0.5f;
  su.cy = vp.top + vp.height * 0.5f;
  // Guard band: clip-space x / w and y / w limits that keep screen
  // coordinates within the fixed-point range.
  auto guard = [](f32 half, f32 centre) {
    const f32 h = std::fabs(half);
    if (!(h > 0.0f)) return 1.0f;
    return std::max(1.0f, (kGuardLimit * 0.5f - std::fabs(centre)) / h);
  };
  su.guardX = guard(su.sx, su.cx);
  su.guardY = guard(su.sy, su.cy);
  su.lineWidth = gpu.raster.lineWidth / 6.0f;
  su.cull = gpu.raster.cullMode;
}

void GXRasterPrimitiveStorage(u32 count, GXRasterVertex** vertices, u32** order) {
  Raster& ras = R();
  if (ras.storageUsed == ras.storage.size()) ras.storage.push_back(std::make_unique<VertexStorage>());
  VertexStorage& storage = *ras.storage[ras.storageUsed++];
  if (storage.vertices.size() < count) storage.vertices.resize(count);
  if (storage.order.size() < count) storage.order.resize(count);
  *vertices = storage.vertices.data();
  *order = storage.order.data();
}

void GXRasterPrimitive(u32 kind, const GXRasterVertex* vertices, const u32* order, u32 count) {
  Raster& ras = R();
  if (ras.states.empty()) return;
  kind &= 0xF8;
  const Primitive p{kind, count, vertices, order, ras.current};
  if (Weight(p) == 0) return;  // points, or too few vertices for a triangle or line
  if (CountingDraws()) CountTriangles(Triangles(p));
  // A primitive whose every pixel the alpha test rejects is not rasterised.
  if (RejectedByAlphaTest(ras.states[p.setup.state], vertices, order, count)) {
    if (ras.storageUsed > 0 && ras.storage[ras.storageUsed - 1]->vertices.data() == vertices) --ras.storageUsed;
    return;
  }
  if (HostGXRasterThreads() <= 1 && ras.primitives.empty()) {
    // One thread: set up at once, while the vertices are fresh, into the
    // last batch, drawn whenever enough has gathered (the flush keeps only
    // the current state, now the first); the storage is free again.
    const u32 triangles = Triangles(p);
    const u32 runs = IsLines(p.kind) ? 1 : std::max<u32>(1, triangles / kSingleThreadRun);
    Primitive q = p;
    for (u32 run = 0; run < runs; ++run) {
      if (ras.batchCount == 0) ras.Reserve(1);
      Batch& batch = ras.Fill(ras.batchCount - 1);
      SetupPrimitive(batch, q, run, runs);
      if (batch.tris.size() >= kSingleThreadBatch) {
        GXRasterFlush();
        q.setup.state = ras.current.state;
      }
    }
    if (ras.storageUsed > 0 && ras.storage[ras.storageUsed - 1]->vertices.data() == vertices) --ras.storageUsed;
    return;
  }
  ras.primitives.push_back(p);
}

u32 GXRasterRunAlignment(u32 kind) {
  switch (kind & 0xF8) {
    case GX_TRIANGLES:
      return 3;
    case GX_QUADS:
      return 4;
    default:
      return 0;
  }
}

u32 GXRasterBeginRuns(u32 kind, u32 count, u32 runs) {
  Raster& ras = R();
  kind &= 0xF8;
  const Primitive p{kind, count, nullptr, nullptr, ras.current};
  if (ras.states.empty() || GXRasterRunAlignment(kind) == 0 || Triangles(p) == 0) return kGXRasterNoRuns;
  if (CountingDraws()) CountTriangles(Triangles(p));
  // The primitives sent before it keep their places in front of it.
  PlanSetup();
  const u32 first = ras.batchCount;
  ras.Reserve(first + runs);
  AppendShared(ras.runPrimitives, p);
  AppendShared(ras.runBatches, first);
  return static_cast<u32>(ras.runPrimitives.size() - 1);
}

void GXRasterSetupRun(u32 primitive, u32 run, u32 begin, u32 end, const GXRasterVertex* vertices, const u32* order) {
  Raster& ras = R();
  Primitive p = ras.runPrimitives[primitive];
  p.vertices = vertices;
  p.order = order;
  const u32 perTriangle = p.kind == GX_QUADS ? 2 : 1, unit = GXRasterRunAlignment(p.kind);
  SetupTriangles(ras.Fill(ras.runBatches[primitive] + run), p, begin / unit * perTriangle, end / unit * perTriangle);
}

u32 GXRasterFlushes() { return R().flushes; }

u32 GXRasterTexCoordMask() {
  const Raster& ras = R();
  return ras.states.empty() ? 0 : ras.states.back().texMask;
}

void GXRasterReset() {
  Raster& ras = R();
  EndStream(false);
  EndDrawing();
  ras.ReleaseBatches(ras.batches, ras.batchCount);
  ras.batchCount = 0;
  ras.clears.clear();
  ras.primitives.clear();
  ras.planned = 0;
  SetupRuns().clear();
  ras.EndRuns();
  ras.storageUsed = 0;
  ras.current = Setup{};
  ras.states.clear();
  ras.programs.clear();
}

void GXRasterStopRuns() {
  EndStream(false);
  EndDrawing();
}

void GXHostFlushDrawing() { GXRasterFlush(); }
void GXHostFlushAtStop(void (*announce)()) { GXRasterFlushAtStop(announce); }
