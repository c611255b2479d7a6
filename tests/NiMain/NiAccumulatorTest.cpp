// Accumulators and the cluster sorter: which geometry the alpha accumulator
// keeps, back-to-front order by depth clusters, screen clusters and pairwise
// comparison, the passed-plane set each kept geometry is drawn with, the
// idle and busy states, and the sort node pool.
#include <gtest/gtest.h>

#include <string>

#include "NiMain/NiAlphaAccumulator.h"
#include "NiMain/NiAlphaProperty.h"
#include "tests/NiMain/NiDrawTestObjects.h"

namespace {

class NiAccumulatorTest : public NiDrawTest {
 protected:
  static NiTestDrawGeometry* Ball(const char* pcName, float fX, float fY, float fZ, float fRadius) {
    return MAVO_NEW NiTestDrawGeometry(pcName, NiBound(NiPoint3(fX, fY, fZ), fRadius));
  }
};

TEST_F(NiAccumulatorTest, AlphaAccumulatorKeepsOnlySortableBlendedGeometry) {
  struct Case {
    const char* pcWhat;
    NiProperty* (*pfnProperty)();
    bool bKept;
  };
  const Case akCases[] = {
      {"no alpha property", [] { return (NiProperty*)nullptr; }, false},
      {"blending off", [] { return (NiProperty*)MAVO_NEW NiAlphaProperty; }, false},
      {"blending on",
       [] {
         NiAlphaProperty* pkAlpha = MAVO_NEW NiAlphaProperty;
         pkAlpha->SetBlending(true);
         return (NiProperty*)pkAlpha;
       },
       true},
      {"blending on, no-sort",
       [] {
         NiAlphaProperty* pkAlpha = MAVO_NEW NiAlphaProperty;
         pkAlpha->SetBlending(true);
         pkAlpha->SetFlags(u16(pkAlpha->GetFlags() | NiAlphaProperty::NO_SORTER_MASK));
         return (NiProperty*)pkAlpha;
       },
       false},
      {"testing only",
       [] {
         NiAlphaProperty* pkAlpha = MAVO_NEW NiAlphaProperty;
         pkAlpha->SetTesting(true);
         return (NiProperty*)pkAlpha;
       },
       false},
      {"another class in the alpha entry",
       [] {
         NiProperty* pkOther = MAVO_NEW NiTestProperty(NiProperty::ALPHA);
         pkOther->SetFlags(1);
         return pkOther;
       },
       false},
  };
  m_spRenderer->SetAccumulator(MAVO_NEW NiAlphaAccumulator);
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.pcWhat);
    NiTestDrawGeometry* pkGeometry = Ball("g", 1.5f, 0, 0, 0.1f);
    if (NiProperty* pkProperty = kCase.pfnProperty()) pkGeometry->GetPropertyList().AddHead(pkProperty);
    const std::vector<std::string> kDraws = RenderDraws({pkGeometry, Ball("o", 1.2f, 0, 0, 0.1f)});
    if (kCase.bKept) {
      EXPECT_EQ(kDraws, (std::vector<std::string>{"take g", "draw o 0", "draw g 0"}));
    } else {
      EXPECT_EQ(kDraws, (std::vector<std::string>{"draw g 0", "draw o 0"}));
    }
  }
}

TEST_F(NiAccumulatorTest, StartFinishAndTheIdleState) {
  NiRefPtr<NiAlphaAccumulator> spAccumulator = MAVO_NEW NiAlphaAccumulator;
  // Finishing while idle draws nothing and stays idle.
  spAccumulator->FinishAccumulating();
  EXPECT_EQ(spAccumulator->GetCamera(), nullptr);
  // Taking while idle keeps nothing.
  NiRefPtr<NiTestDrawGeometry> spLoose = Ball("loose", 1.5f, 0, 0, 0.1f);
  EXPECT_FALSE(spAccumulator->TakeObject(spLoose));

  NiRefPtr<NiCamera> spOther = NiMakeDefaultCamera();
  ASSERT_TRUE(spAccumulator->StartAccumulating(m_spCamera));
  EXPECT_FALSE(spAccumulator->StartAccumulating(spOther));
  EXPECT_EQ(spAccumulator->GetCamera(), m_spCamera.Get());
  EXPECT_EQ(spAccumulator->GetSorter().GetCamera(), m_spCamera.Get());
  spAccumulator->FinishAccumulating();

  // A frame of opaque geometry only: nothing kept, nothing drawn late, idle
  // afterwards with the camera let go.
  m_spRenderer->SetAccumulator(spAccumulator);
  const u32 uiCameraRefs = m_spCamera->GetRefCount();
  EXPECT_EQ(RenderDraws({Ball("o", 1.5f, 0, 0, 0.1f)}), (std::vector<std::string>{"draw o 0"}));
  EXPECT_EQ(spAccumulator->GetCamera(), nullptr);
  EXPECT_EQ(spAccumulator->GetSorter().GetCamera(), nullptr);
  EXPECT_EQ(spAccumulator->GetItems().GetSize(), 0u);
  EXPECT_EQ(m_spCamera->GetRefCount(), uiCameraRefs);
}

TEST_F(NiAccumulatorTest, ClusterAccumulatorDrawsBackToFront) {
  struct Case {
    const char* pcWhat;
    std::vector<NiAVObject*> (*pfnObjects)();
    std::vector<std::string> kDraws;
  };
  const Case akCases[] = {
      // Depth intervals apart: the farther first, whatever the screen
      // positions and the scene order.
      {"depth apart",
       [] {
         return std::vector<NiAVObject*>{Ball("a", 1.2f, 0.3f, 0, 0.1f), Ball("b", 1.8f, -0.3f, 0, 0.1f)};
       },
       {"take a", "take b", "draw b 0", "draw a 0"}},
      {"depth apart, other order",
       [] {
         return std::vector<NiAVObject*>{Ball("b", 1.8f, -0.3f, 0, 0.1f), Ball("a", 1.2f, 0.3f, 0, 0.1f)};
       },
       {"take b", "take a", "draw b 0", "draw a 0"}},
      // Same depth, apart in y: separate clusters by minimum y, the larger
      // minimum y drawn first.
      {"y apart",
       [] {
         return std::vector<NiAVObject*>{Ball("lo", 1.5f, -0.4f, 0, 0.05f), Ball("hi", 1.5f, 0.4f, 0, 0.05f)};
       },
       {"take lo", "take hi", "draw hi 0", "draw lo 0"}},
      // Overlapping on screen and in depth: the camera is nearer a, so a is
      // in front and drawn after b.
      {"overlapping pair",
       [] {
         return std::vector<NiAVObject*>{Ball("a", 1.4f, 0, 0, 0.2f), Ball("b", 1.5f, 0, 0.05f, 0.2f)};
       },
       {"take a", "take b", "draw b 0", "draw a 0"}},
      // Three in one cluster: ordered through the visibility matrix.
      {"overlapping three",
       [] {
         return std::vector<NiAVObject*>{Ball("mid", 1.4f, 0, 0, 0.15f), Ball("far", 1.5f, 0, 0, 0.15f),
                                         Ball("near", 1.3f, 0, 0, 0.15f)};
       },
       {"take mid", "take far", "take near", "draw far 0", "draw mid 0", "draw near 0"}},
  };
  m_spRenderer->SetAccumulator(MAVO_NEW NiClusterAccumulator);
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.pcWhat);
    EXPECT_EQ(RenderDraws(kCase.pfnObjects()), kCase.kDraws);
  }
}

TEST_F(NiAccumulatorTest, CompareNodesDecidesOnlyOverlappingBoxes) {
  NiRefPtr<NiTestDrawGeometry> spA = Ball("a", 1.4f, 0, 0, 0.2f);
  NiRefPtr<NiTestDrawGeometry> spB = Ball("b", 1.5f, 0, 0.05f, 0.2f);
  NiAccumulatedObject kA;
  kA.m_pkObject = spA;
  NiAccumulatedObject kB;
  kB.m_pkObject = spB;
  NiSortNode kNodeA{&kA, NiPoint3(-0.5f, -0.5f, 0.2f), NiPoint3(0.5f, 0.5f, 0.6f)};
  NiSortNode kNodeB{&kB, NiPoint3(-0.4f, -0.4f, 0.3f), NiPoint3(0.6f, 0.6f, 0.7f)};
  NiPoint3 kNearA(0, 0, 0);
  EXPECT_EQ(NiClusterSorter::CompareNodes(&kNodeA, &kNodeB, &kNearA), -1);
  EXPECT_EQ(NiClusterSorter::CompareNodes(&kNodeB, &kNodeA, &kNearA), 1);
  NiPoint3 kNearB(3, 0, 0.1f);
  EXPECT_EQ(NiClusterSorter::CompareNodes(&kNodeA, &kNodeB, &kNearB), 1);
  // Apart in x or y: no order; apart in depth: depth decides.
  NiSortNode kRight{&kB, NiPoint3(0.6f, -0.4f, 0.3f), NiPoint3(0.9f, 0.6f, 0.7f)};
  EXPECT_EQ(NiClusterSorter::CompareNodes(&kNodeA, &kRight, &kNearA), 0);
  NiSortNode kBehind{&kB, NiPoint3(-0.4f, -0.4f, 0.65f), NiPoint3(0.6f, 0.6f, 0.9f)};
  EXPECT_EQ(NiClusterSorter::CompareNodes(&kNodeA, &kBehind, &kNearB), -1);
  EXPECT_EQ(NiClusterSorter::CompareNodes(&kBehind, &kNodeA, &kNearB), 1);
  // Two points: the split point is a's centre; the camera on a's side
  // puts a in front.
  NiRefPtr<NiTestDrawGeometry> spPointA = Ball("pa", 1.4f, 0, 0, 0);
  NiRefPtr<NiTestDrawGeometry> spPointB = Ball("pb", 1.6f, 0, 0, 0);
  kA.m_pkObject = spPointA;
  kB.m_pkObject = spPointB;
  EXPECT_EQ(NiClusterSorter::CompareNodes(&kNodeA, &kNodeB, &kNearA), -1);
}

TEST_F(NiAccumulatorTest, KeptGeometryIsDrawnWithThePlaneSetItHadWhenKept) {
  // "edge" crosses the left plane, "inside" crosses none; both are drawn
  // after culling, when the camera's own set is back to none passed.
  const std::vector<std::string> kImmediate =
      RenderDraws({Ball("edge", 1.8f, 0, -0.9f, 0.05f), Ball("inside", 1.2f, 0, 0, 0.05f)});
  EXPECT_EQ(kImmediate, (std::vector<std::string>{"draw edge 4", "draw inside 0"}));
  m_spRenderer->SetAccumulator(MAVO_NEW NiClusterAccumulator);
  EXPECT_EQ(RenderDraws({Ball("inside", 1.2f, 0, 0, 0.05f), Ball("edge", 1.8f, 0, -0.9f, 0.05f)}),
            (std::vector<std::string>{"take inside", "take edge", "draw edge 4", "draw inside 0"}));
  EXPECT_EQ(m_spCamera->GetPassedPlanes()[0], 0u);
  EXPECT_EQ(m_spCamera->GetActivePlaneCount(), 6u);
}

TEST_F(NiAccumulatorTest, ManyObjectsGrowTheNodePoolOnceAndReuseIt) {
  m_spCamera->SetViewFrustum(NiCameraFrustum(-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 1000.0f));
  m_spCamera->Update(0.0f);
  m_spRenderer->SetAccumulator(MAVO_NEW NiClusterAccumulator);
  auto kMakeObjects = [] {
    std::vector<NiAVObject*> kObjects;
    for (int i = 0; i < 1001; ++i) {
      kObjects.push_back(Ball(("o" + std::to_string(i)).c_str(), 2.0f + 0.5f * float(i), 0, 0, 0.01f));
    }
    return kObjects;
  };
  std::vector<std::string> kDraws = RenderDraws(kMakeObjects());
  ASSERT_EQ(kDraws.size(), 2002u);
  EXPECT_EQ(kDraws[1001], "draw o1000 0");
  EXPECT_EQ(kDraws[2001], "draw o0 0");
  const u32 uiBlocks = NiSortNodePool::GetBlockCount();
  EXPECT_GE(uiBlocks, 3u);
  kDraws = RenderDraws(kMakeObjects());
  EXPECT_EQ(kDraws.size(), 2002u);
  EXPECT_EQ(NiSortNodePool::GetBlockCount(), uiBlocks);
}

TEST_F(NiAccumulatorTest, ClonesAreEmptyAccumulatorsOfTheSameClassAndRecordsHoldOnlyTheClass) {
  NiRefPtr<NiAlphaAccumulator> spAlpha = MAVO_NEW NiAlphaAccumulator;
  ASSERT_TRUE(spAlpha->StartAccumulating(m_spCamera));
  NiRefPtr<NiObject> spClone = spAlpha->NewClone();
  ASSERT_TRUE(IsExactKindOf(spClone, NiAlphaAccumulator::ms_kRTTI));
  EXPECT_EQ(static_cast<NiAccumulator*>(spClone.Get())->GetCamera(), nullptr);
  spAlpha->FinishAccumulating();

  NiRefPtr<NiClusterAccumulator> spCluster = MAVO_NEW NiClusterAccumulator;
  NiRefPtr<NiObject> aspSources[] = {spAlpha, spCluster};
  for (NiObject* pkSource : aspSources) {
    NiRefPtr<NiObject> spLoaded = NiSaveAndLoad(pkSource);
    ASSERT_TRUE(spLoaded);
    EXPECT_EQ(spLoaded->GetTypeRecord(), pkSource->GetTypeRecord());
    EXPECT_TRUE(spLoaded->Equals(pkSource));
  }
  EXPECT_STREQ(NiAlphaAccumulator::ms_kRTTI.GetBaseRecord()->GetName(), "NiClusterAccumulator");
  EXPECT_STREQ(NiClusterAccumulator::ms_kRTTI.GetBaseRecord()->GetName(), "NiAccumulator");
}

}  // namespace
