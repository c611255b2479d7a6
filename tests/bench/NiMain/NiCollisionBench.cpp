// Moving-triangle pairs per second in both forms on a mixed table (apart on
// a face axis, apart on an edge axis, touching); and a collision group's
// test of a 48-triangle mesh flying past a collision model of 64 shapes of
// 128 triangles, whose spheres let through the four shapes under the mesh,
// against a plain loop testing the mesh against all 8,192 triangles.
#include <benchmark/benchmark.h>

#include <vector>

#include "NiMain/NiCollisionGroup.h"
#include "NiMain/NiCollisionRegistration.h"
#include "NiMain/NiMovingTrianglePair.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiTriShape.h"

namespace {

struct Pair {
  NiPoint3 m_akA[3];
  NiPoint3 m_kV1;
  NiPoint3 m_akB[3];
  NiPoint3 m_kV2;
};

const Pair kPairs[] = {
    // Level triangles too far apart for the span: triangle 1's normal.
    {{NiPoint3(0, 0, 0), NiPoint3(4, 0, 0), NiPoint3(0, 4, 0)},
     NiPoint3(0, 0, 0),
     {NiPoint3(1, 1, 2), NiPoint3(3, 1, 2), NiPoint3(1, 3, 2)},
     NiPoint3(0, 0, -1)},
    // Upright triangles with skew edges: an edge-cross axis.
    {{NiPoint3(-2, 0, 0), NiPoint3(2, 0, 0), NiPoint3(0, 0, -2)},
     NiPoint3(0, 0, 0),
     {NiPoint3(0, -2, 1), NiPoint3(0, 2, 1), NiPoint3(0, 0, 3)},
     NiPoint3(0, 0, 0)},
    // A tilted triangle's corner lands on a level one.
    {{NiPoint3(0, 0, 0), NiPoint3(4, 0, 0), NiPoint3(0, 4, 0)},
     NiPoint3(0, 0, 0),
     {NiPoint3(1, 1, 1), NiPoint3(3, 1, 3), NiPoint3(1, 3, 3)},
     NiPoint3(0, 0, -1)},
};
constexpr f32 kSpan = 1.0f;

void SetPairRate(benchmark::State& state, u64 uiPairs) {
  state.counters["pairs/s"] = benchmark::Counter(double(uiPairs), benchmark::Counter::kIsRate);
}

void BM_PairTest(benchmark::State& state) {
  u64 uiPairs = 0;
  for (auto _ : state) {
    for (const Pair& p : kPairs) {
      NiMovingTrianglePair kPair(&p.m_akA[0], &p.m_akA[1], &p.m_akA[2], &p.m_kV1, &p.m_akB[0], &p.m_akB[1], &p.m_akB[2],
                                 &p.m_kV2);
      benchmark::DoNotOptimize(kPair.Test(kSpan));
    }
    uiPairs += std::size(kPairs);
  }
  SetPairRate(state, uiPairs);
}
BENCHMARK(BM_PairTest);

void BM_PairFind(benchmark::State& state) {
  u64 uiPairs = 0;
  f32 fTime = 0.0f;
  NiPoint3 kPoint, kNormal1, kNormal2;
  for (auto _ : state) {
    for (const Pair& p : kPairs) {
      NiMovingTrianglePair kPair(&p.m_akA[0], &p.m_akA[1], &p.m_akA[2], &p.m_kV1, &p.m_akB[0], &p.m_akB[1], &p.m_akB[2],
                                 &p.m_kV2);
      benchmark::DoNotOptimize(kPair.Find(kSpan, fTime, kPoint, true, kNormal1, kNormal2));
    }
    uiPairs += std::size(kPairs);
  }
  benchmark::DoNotOptimize(kPoint);
  SetPairRate(state, uiPairs);
}
BENCHMARK(BM_PairFind);

// A level grid of uiColumns x uiRows quads of the given size from the
// origin, two triangles each.
NiTriShape* MakeGrid(u32 uiColumns, u32 uiRows, f32 fSize) {
  const u32 uiVertices = (uiColumns + 1) * (uiRows + 1);
  NiPoint3* pkPoints = MAVO_NEW_ARRAY(NiPoint3, uiVertices);
  for (u32 y = 0; y <= uiRows; ++y) {
    for (u32 x = 0; x <= uiColumns; ++x) pkPoints[y * (uiColumns + 1) + x] = NiPoint3(x * fSize, y * fSize, 0.0f);
  }
  const u32 uiTriangles = 2 * uiColumns * uiRows;
  u16* pusList = MAVO_NEW_ARRAY(u16, 3 * uiTriangles);
  u32 i = 0;
  for (u32 y = 0; y < uiRows; ++y) {
    for (u32 x = 0; x < uiColumns; ++x) {
      const u16 usCorner = u16(y * (uiColumns + 1) + x);
      const u16 usRight = u16(usCorner + 1);
      const u16 usUp = u16(usCorner + uiColumns + 1);
      const u16 usDiagonal = u16(usUp + 1);
      for (u16 usIndex : {usCorner, usRight, usDiagonal, usCorner, usDiagonal, usUp}) pusList[i++] = usIndex;
    }
  }
  NiTriShape* pkShape =
      MAVO_NEW NiTriShape(u16(uiVertices), pkPoints, nullptr, nullptr, nullptr, u16(uiTriangles), pusList);
  pkShape->SetCollisionPropagation(NiAVObject::USE_TRIANGLES);
  return pkShape;
}

int g_iContacts = 0;
int CountContact(NiCollisionRecord*) {
  ++g_iContacts;
  return 0;
}

// The mesh: 4 x 6 quads of 0.5 (48 triangles) centred 3 above the corner
// where four of the model's 8 x 8 tiles meet, flying along x. The model:
// 64 tiles of 8 x 8 unit quads (128 triangles each).
struct FlyPast {
  NiRefPtr<NiTriShape> m_spMesh;
  NiRefPtr<NiNode> m_spModel;
  NiCollisionGroup m_kGroup;

  FlyPast() {
    NiRegisterCollisionClasses();
    m_spMesh = MakeGrid(4, 6, 0.5f);
    m_spMesh->SetTranslate(NiPoint3(-1.0f, -1.5f, 3.0f));
    m_spMesh->SetVelocity(NiPoint3(1, 0, 0));
    m_spMesh->SetCollisionCallback(CountContact);
    m_spModel = MAVO_NEW NiNode;
    m_spModel->SetCollisionPropagation(NiAVObject::USE_TRIANGLES);
    for (u32 j = 0; j < 8; ++j) {
      for (u32 i = 0; i < 8; ++i) {
        NiTriShape* pkTile = MakeGrid(8, 8, 1.0f);
        pkTile->SetTranslate(NiPoint3(8.0f * (f32(i) - 4.0f), 8.0f * (f32(j) - 4.0f), 0.0f));
        m_spModel->AddChild(pkTile);
      }
    }
    m_spMesh->Update(0.0f);
    m_spModel->Update(0.0f);
    m_kGroup.AddCollider(m_spMesh, -1, 1);
    m_kGroup.AddCollidee(m_spModel, -1, 1);
    m_spMesh->UpdateWorldVertices();
    m_spModel->UpdateWorldVertices();
  }
  // The shapes whose spheres the mesh's sphere meets within the span.
  u32 ShapesMet() {
    u32 uiMet = 0;
    for (u32 i = 0; i < m_spModel->GetArrayCount(); ++i) {
      if (m_spMesh->TestBoundsCollision(m_spModel->GetAt(i), kSpan)) ++uiMet;
    }
    return uiMet;
  }
};

void BM_GroupFlyPast(benchmark::State& state) {
  FlyPast kScene;
  g_iContacts = 0;
  for (auto _ : state) kScene.m_kGroup.TestCollisions(kSpan);
  state.counters["shapes met"] = double(kScene.ShapesMet());
  state.counters["contacts"] = double(g_iContacts);
  state.counters["calls/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GroupFlyPast)->Unit(benchmark::kMicrosecond);

void BM_NaiveFlyPast(benchmark::State& state) {
  FlyPast kScene;
  NiTriShape* pkMesh = kScene.m_spMesh;
  u32 uiTouching = 0;
  for (auto _ : state) {
    for (u32 c = 0; c < kScene.m_spModel->GetArrayCount(); ++c) {
      NiTriShape* pkTile = static_cast<NiTriShape*>(kScene.m_spModel->GetAt(c));
      const u16 usTileTriangles = pkTile->GetTriData()->GetQueryTriangleCount(false);
      const u16 usMeshTriangles = pkMesh->GetTriData()->GetQueryTriangleCount(false);
      for (u16 i = 0; i < usMeshTriangles; ++i) {
        NiPoint3 *pkA0, *pkA1, *pkA2;
        pkMesh->GetWorldTriangle(i, pkA0, pkA1, pkA2);
        for (u16 j = 0; j < usTileTriangles; ++j) {
          NiPoint3 *pkB0, *pkB1, *pkB2;
          pkTile->GetWorldTriangle(j, pkB0, pkB1, pkB2);
          NiMovingTrianglePair kPair(pkA0, pkA1, pkA2, &pkMesh->GetWorldVelocity(), pkB0, pkB1, pkB2,
                                     &pkTile->GetWorldVelocity());
          uiTouching += u32(kPair.Test(kSpan));
        }
      }
    }
  }
  benchmark::DoNotOptimize(uiTouching);
  state.counters["touching"] = double(uiTouching);
  state.counters["calls/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NaiveFlyPast)->Unit(benchmark::kMicrosecond);

}  // namespace
