// Box trees of a 2,048-triangle mesh: building one with split threshold 1,
// and a reporting find between two such meshes moving into each other
// (depth limits -1, a callback answering 0), against a plain loop of
// moving-triangle finds over all 2,048 x 2,048 triangle pairs.
#include <benchmark/benchmark.h>

#include <vector>

#include "NiMain/NiCollisionRegistration.h"
#include "NiMain/NiMovingTrianglePair.h"
#include "NiMain/NiOBBRoot.h"
#include "NiMain/NiTriShape.h"

namespace {

// Times building a box tree and finding contacts through a pair of trees, with an exhaustive
// triangle loop as the yardstick. The three rows each make the same two meshes afresh, with world
// vertices filled in before timing starts, because the tree constructor and the exhaustive loop
// both read them. The tree row counts contacts through a callback and a global, while the
// exhaustive row adds up the finds' answers.
constexpr u32 kSide = 32;  // 32 x 32 quads: 2,048 triangles
constexpr f32 kSpan = 1.0f;

// A bumpy square grid at height fZ, two triangles a quad; uiTwist varies
// the bumps.
NiTriShape* MakeMesh(f32 fZ, u32 uiTwist) {
  const u32 uiVertices = (kSide + 1) * (kSide + 1);
  NiPoint3* pkPoints = MAVO_NEW_ARRAY(NiPoint3, uiVertices);
  for (u32 y = 0; y <= kSide; ++y) {
    for (u32 x = 0; x <= kSide; ++x) {
      // The remainder is 0 to 4, so a bump adds 0 to 1.0 to fZ. At x 2, y 0 the lower mesh (twist
      // 0) gets 14 % 5 = 4 and stands at 1.0; the upper one (fZ 1.9, twist 1) gets 15 % 5 = 0 and
      // stands at 1.9.
      pkPoints[y * (kSide + 1) + x] =
          NiPoint3(f32(x), f32(y), fZ + f32((x * 7 + y * (3 + uiTwist) + uiTwist) % 5) * 0.25f);
    }
  }
  const u32 uiTriangles = 2 * kSide * kSide;
  u16* pusList = MAVO_NEW_ARRAY(u16, 3 * uiTriangles);
  u32 i = 0;
  for (u32 y = 0; y < kSide; ++y) {
    for (u32 x = 0; x < kSide; ++x) {
      const u16 a = u16(y * (kSide + 1) + x), b = u16(a + 1), c = u16(a + kSide + 1), d = u16(c + 1);
      // In the first quad a, b, c, d are 0, 1, 33, 34, giving triangles 0 1 34 and 0 34 33, which
      // share the diagonal and wind counter-clockwise seen from above.
      for (u16 usIndex : {a, b, d, a, d, c}) pusList[i++] = usIndex;
    }
  }
  NiTriShape* pkShape =
      MAVO_NEW NiTriShape(u16(uiVertices), pkPoints, nullptr, nullptr, nullptr, u16(uiTriangles), pusList);
  pkShape->SetCollisionPropagation(NiAVObject::USE_OBBS);
  pkShape->Update(0.0f);
  pkShape->CreateWorldVertices();
  pkShape->UpdateWorldVertices();
  return pkShape;
}

int g_iContacts = 0;
int CountContact(NiCollisionRecord*) {
  ++g_iContacts;
  return 0;
}

// The lower mesh still, the upper one 1.5 above it coming down by 1.
struct Meshes {
  NiRefPtr<NiTriShape> m_spLower;
  NiRefPtr<NiTriShape> m_spUpper;
  Meshes() {
    NiRegisterCollisionClasses();
    m_spLower = MakeMesh(0.0f, 0);
    m_spUpper = MakeMesh(1.9f, 1);
    // Over a span of 1 this covers more than the 0.9 gap at x 2, y 0, so the surfaces meet within
    // the span.
    m_spUpper->SetVelocity(NiPoint3(0, 0, -1));
    // MakeMesh updated the mesh before it had a velocity, so it is updated again for the world
    // velocity.
    m_spUpper->Update(0.0f);
    m_spUpper->SetCollisionCallback(CountContact);
  }
};

void BM_TreeBuild(benchmark::State& state) {
  Meshes kMeshes;
  NiTriShape* pkMesh = kMeshes.m_spLower;
  const NiTriShapeData* pkData = pkMesh->GetShapeData();
  for (auto _ : state) {
    NiOBBRoot* pkRoot = MAVO_NEW NiOBBRoot(pkData->GetTriangleCount(), pkData->GetTriList(), pkData->GetVertices(),
                                           pkMesh->GetWorldVertices(), 1);
    benchmark::DoNotOptimize(pkRoot);
    // Freed inside the loop, so the row's time covers tearing the tree down as well as building
    // it.
    delete pkRoot;
  }
}
BENCHMARK(BM_TreeBuild)->Unit(benchmark::kMicrosecond);

void BM_TreeFind(benchmark::State& state) {
  Meshes kMeshes;
  NiTriShape* pkUpper = kMeshes.m_spUpper;
  NiTriShape* pkLower = kMeshes.m_spLower;
  NiCollisionMember kUpper{0, 2, pkUpper, pkUpper, -1, 1};
  NiCollisionMember kLower{0, 2, pkLower, pkLower, -1, 1};
  pkUpper->TestCollisions(kSpan, &kUpper, &kLower);  // builds both trees
  // The untimed call above has already run the callback, so its contacts are dropped before
  // counting.
  g_iContacts = 0;
  for (auto _ : state) benchmark::DoNotOptimize(pkUpper->TestCollisions(kSpan, &kUpper, &kLower));
  state.counters["contacts"] = double(g_iContacts) / double(state.iterations());
}
BENCHMARK(BM_TreeFind)->Unit(benchmark::kMicrosecond);

void BM_NaiveFind(benchmark::State& state) {
  Meshes kMeshes;
  NiTriShape* pkUpper = kMeshes.m_spUpper;
  NiTriShape* pkLower = kMeshes.m_spLower;
  // One count serves both loops because MakeMesh gives both meshes 2,048 triangles; meshes of
  // different sizes would need a count each.
  const u16 usTriangles = pkUpper->GetShapeData()->GetTriangleCount();
  u32 uiTouching = 0;
  f32 fTime = 0.0f;
  NiPoint3 kPoint, kNormal1, kNormal2;
  for (auto _ : state) {
    // Cleared on each pass, so the counter holds one pass's hits, comparable with the tree row's
    // average per call.
    uiTouching = 0;
    for (u16 i = 0; i < usTriangles; ++i) {
      NiPoint3 *pkA0, *pkA1, *pkA2;
      pkUpper->GetWorldTriangle(i, pkA0, pkA1, pkA2);
      for (u16 j = 0; j < usTriangles; ++j) {
        NiPoint3 *pkB0, *pkB1, *pkB2;
        pkLower->GetWorldTriangle(j, pkB0, pkB1, pkB2);
        NiMovingTrianglePair kPair(pkA0, pkA1, pkA2, &pkUpper->GetWorldVelocity(), pkB0, pkB1, pkB2,
                                   &pkLower->GetWorldVelocity());
        uiTouching += u32(kPair.Find(kSpan, fTime, kPoint, true, kNormal1, kNormal2));
      }
    }
  }
  benchmark::DoNotOptimize(kPoint);
  state.counters["touching"] = double(uiTouching);
}
BENCHMARK(BM_NaiveFind)->Unit(benchmark::kMillisecond);

}  // namespace
