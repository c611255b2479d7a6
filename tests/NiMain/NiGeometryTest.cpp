// The drawable leaf: lazy world caches, model data replacement, baked
// transforms, the property and effect passes, the skinned update rules,
// cloning and the geometry record.
#include <gtest/gtest.h>

#include "NiMain/NiAccumulator.h"
#include "NiMain/NiPropertyState.h"
#include "tests/NiMain/NiGeometryTestObjects.h"

namespace {

// Routes the point transforms through a counter, so that tests can tell a recomputed cache from
// one left alone. The hook is global: TearDown has to put the real function back, or later tests
// would go on calling the counter.
class NiGeometryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NiRegisterGeometryTestClasses();
    // The count is static and outlives each test, so it starts from zero here.
    s_iTransforms = 0;
    NiTransformRecord::TransformPointsHook = CountingTransform;
  }
  void TearDown() override { NiTransformRecord::TransformPointsHook = NiTransformRecord::TransformPoints; }

  // Does the real work after counting, so results are the same as without the hook. It has to be
  // static to fit the plain function pointer.
  static void CountingTransform(u32 uiCount, const NiPoint3* pkIn, NiPoint3* pkOut, const NiTransformRecord& kT) {
    ++s_iTransforms;
    NiTransformRecord::TransformPoints(uiCount, pkIn, pkOut, kT);
  }
  // Hands out an object that nobody holds yet; callers put it straight into a NiRefPtr.
  static NiTestTriGeom* MakeGeom() {
    return MAVO_NEW NiTestTriGeom(MAVO_NEW NiTestTriData(NiUnitTrianglePoints(), {0, 1, 2}));
  }

  static int s_iTransforms;
};
int NiGeometryTest::s_iTransforms = 0;

TEST_F(NiGeometryTest, WorldVerticesAreComputedOnlyWhenAskedAndDirty) {
  NiRefPtr<NiTestTriGeom> spGeom = MakeGeom();
  spGeom->SetTranslate(NiPoint3(10, 0, 0));
  spGeom->Update(0.0f);
  spGeom->CreateWorldVertices();
  ASSERT_NE(spGeom->GetWorldVertices(), nullptr);
  // Creating the cache only allocates it and leaves it marked as out of date; the positions come
  // with the first UpdateWorldVertices.
  EXPECT_TRUE(spGeom->GetWorldVerticesDirty());
  spGeom->UpdateWorldVertices();
  EXPECT_EQ(spGeom->GetWorldVertices()[1], NiPoint3(11, 0, 0));
  // The cache is clean now, so this second request must not transform again; the count stays at 1.
  spGeom->UpdateWorldVertices();
  EXPECT_EQ(s_iTransforms, 1);

  // A transform update marks the cache; it keeps the old positions until
  // someone asks.
  spGeom->SetTranslate(NiPoint3(20, 0, 0));
  spGeom->Update(0.0f);
  EXPECT_EQ(spGeom->GetWorldVertices()[1], NiPoint3(11, 0, 0));
  spGeom->UpdateWorldVertices();
  EXPECT_EQ(spGeom->GetWorldVertices()[1], NiPoint3(21, 0, 0));
  EXPECT_EQ(s_iTransforms, 2);

  // Normals: rotated only; the cache exists even without model normals.
  NiMatrix3 kRotate;
  kRotate.MakeZRotation(0.5f);
  spGeom->SetRotate(kRotate);
  // The scale of 3 must not show up in the world normals: the expected value below is the model
  // normal put through the rotation alone.
  spGeom->SetScale(3.0f);
  spGeom->CreateWorldNormals();
  ASSERT_NE(spGeom->GetWorldNormals(), nullptr);
  spGeom->Update(0.0f);
  spGeom->UpdateWorldNormals();
  // There were no model normals to rotate, so the cache stays dirty. That is what lets the later
  // call fill it once normals exist, without another Update.
  EXPECT_TRUE(spGeom->GetWorldNormalsDirty());
  spGeom->GetModelData()->CreateNormals(true);
  spGeom->GetModelData()->GetNormals()[0] = NiPoint3(1, 0, 0);
  spGeom->UpdateWorldNormals();
  EXPECT_EQ(spGeom->GetWorldNormals()[0], kRotate.TimesVector(NiPoint3(1, 0, 0)));
}

// Default-constructed data has no vertices, so asking for a cache is allowed but makes none, and
// the update returns without calling the transform.
TEST_F(NiGeometryTest, NoCacheForDataWithoutVertices) {
  NiRefPtr<NiTestTriGeom> spGeom = MAVO_NEW NiTestTriGeom(MAVO_NEW NiTestTriData);
  spGeom->CreateWorldVertices();
  spGeom->UpdateWorldVertices();
  EXPECT_EQ(spGeom->GetWorldVertices(), nullptr);
  EXPECT_EQ(s_iTransforms, 0);
}

TEST_F(NiGeometryTest, SetModelDataFollowsTheVertexCount) {
  NiRefPtr<NiTestTriGeom> spGeom = MakeGeom();
  spGeom->SetTranslate(NiPoint3(0, 0, 5));
  spGeom->Update(0.0f);
  spGeom->CreateWorldVertices();
  spGeom->UpdateWorldVertices();
  NiPoint3* pkCache = spGeom->GetWorldVertices();

  // Same count: the allocation stays, the contents follow the new data.
  NiRefPtr<NiTestTriData> spSame =
      MAVO_NEW NiTestTriData({NiPoint3(2, 0, 0), NiPoint3(3, 0, 0), NiPoint3(4, 0, 0)}, {0, 1, 2});
  // The refresh happens inside SetModelData; no UpdateWorldVertices follows before the contents
  // are read. The last point (4, 0, 0) moved by (0, 0, 5) gives (4, 0, 5).
  spGeom->SetModelData(spSame);
  EXPECT_EQ(spGeom->GetWorldVertices(), pkCache);
  EXPECT_EQ(spGeom->GetWorldVertices()[2], NiPoint3(4, 0, 5));

  // Another count: a new cache of that size, filled from the new data.
  NiRefPtr<NiTestTriData> spBigger =
      MAVO_NEW NiTestTriData({NiPoint3(), NiPoint3(), NiPoint3(), NiPoint3(1, 1, 1)}, {0, 1, 2, 1, 2, 3});
  // Four vertices do not fit the cache for three, so reusing it would write past its end. The
  // added point (1, 1, 1) ends at (1, 1, 6).
  spGeom->SetModelData(spBigger);
  EXPECT_EQ(spGeom->GetWorldVertices()[3], NiPoint3(1, 1, 6));
  EXPECT_EQ(spGeom->GetModelData(), spBigger);

  // Null changes nothing; the previous data went with its last reference.
  spGeom->SetModelData(nullptr);
  EXPECT_EQ(spGeom->GetModelData(), spBigger);
  // Only the test's own pointer is left, which proves that the geometry let go of the data it
  // replaced.
  EXPECT_EQ(spSame->GetRefCount(), 1u);
}

// Data that grows in place (ReplaceArrays on the shared data) after the
// cache was made: the refresh fills the cache it has and writes no further.
TEST_F(NiGeometryTest, DataGrownInPlaceDoesNotOverrunTheCache) {
  NiRefPtr<NiTestTriGeom> spGeom = MakeGeom();
  spGeom->CreateWorldVertices();
  spGeom->CreateWorldNormals();
  NiPoint3* pkMore = MAVO_NEW_ARRAY(NiPoint3, 300);
  // Index 2 is the last entry the three-point cache can hold, so this value shows that the refresh
  // uses the new positions right up to the cache's limit.
  pkMore[2] = NiPoint3(5, 5, 5);
  spGeom->GetModelData()->ReplaceArrays(300, pkMore, MAVO_NEW_ARRAY(NiPoint3, 300), nullptr, nullptr);
  // Marks both caches dirty; a clean cache would make the following calls return early and test
  // nothing.
  spGeom->Update(0.0f);
  spGeom->UpdateWorldVertices();
  spGeom->UpdateWorldNormals();
  EXPECT_EQ(spGeom->GetWorldVertices()[2], NiPoint3(5, 5, 5));
}

// ApplyTransform moves the vertices, normals and model bound, not the
// local transform.
TEST_F(NiGeometryTest, ApplyTransformInOwnAndParentSpace) {
  NiRefPtr<NiTestTriGeom> spGeom = MakeGeom();
  spGeom->GetModelData()->CreateNormals(true);
  spGeom->GetModelData()->GetNormals()[0] = NiPoint3(0, 0, 1);
  NiMatrix3 kQuarter;
  kQuarter.MakeZRotation(-1.5707964f);  // (1, 0, 0) to about (0, 1, 0)

  // Vertex (1, 0, 0) doubles and shifts to (3, 0, 0). The normal is halved instead, as the inverse
  // transpose of a doubling gives, and is not brought back to unit length. The points become (1,
  // 0, 0), (3, 0, 0) and (1, 2, 0), hence the centre (2, 1, 0) and radius sqrt(2).
  spGeom->ApplyTransform(NiMatrix3::kIdentity.Scaled(2.0f), NiPoint3(1, 0, 0), false);
  EXPECT_EQ(spGeom->GetModelData()->GetVertices()[1], NiPoint3(3, 0, 0));
  EXPECT_EQ(spGeom->GetModelData()->GetNormals()[0], NiPoint3(0, 0, 0.5f));
  EXPECT_EQ(spGeom->GetModelData()->GetBound(), NiBound(NiPoint3(2, 1, 0), std::sqrt(2.0f)));
  EXPECT_EQ(spGeom->GetTranslate(), NiPoint3(0, 0, 0));

  // In parent space with identity and zero: nothing moves.
  spGeom->SetRotate(kQuarter);
  spGeom->SetTranslate(NiPoint3(4, 5, 6));
  spGeom->SetScale(2.0f);
  // A copy, since ApplyTransform rewrites the vertex array in place.
  const NiPoint3 kBefore = spGeom->GetModelData()->GetVertices()[2];
  spGeom->ApplyTransform(NiMatrix3::kIdentity, NiPoint3(0, 0, 0), true);
  EXPECT_EQ(spGeom->GetModelData()->GetVertices()[2], kBefore);

  // A parent-space translation reaches the model through R and s: moving by
  // (0, 2, 0) in the parent is (1, 0, 0) in the rotated, doubled model.
  spGeom->ApplyTransform(NiMatrix3::kIdentity, NiPoint3(0, 2, 0), true);
  const NiPoint3 kMoved = spGeom->GetModelData()->GetVertices()[2] - kBefore;
  // Compared with a tolerance because the angle is a rounded quarter turn, so the rotation is not
  // exact.
  EXPECT_NEAR(kMoved.x, 1.0f, 1e-6f);
  EXPECT_NEAR(kMoved.y, 0.0f, 1e-6f);
}

TEST_F(NiGeometryTest, EqualEffectStatesAreShared) {
  NiRefPtr<NiTestTriGeom> spA = MakeGeom();
  NiRefPtr<NiTestTriGeom> spB = MakeGeom();
  NiRefPtr<NiDynamicEffectState> spFirst = MAVO_NEW NiDynamicEffectState;
  NiRefPtr<NiDynamicEffectState> spSecond = MAVO_NEW NiDynamicEffectState;
  // Sharing works through this static: a state equal to the last one used is replaced by that one.
  // Clearing it first makes spFirst the state that is remembered, whatever ran before.
  NiDynamicEffectState::ms_spLastState = nullptr;
  spA->ApplyEffectStateDownward(spFirst);
  spB->ApplyEffectStateDownward(spSecond);
  EXPECT_EQ(spA->GetEffectState(), spFirst.Get());
  // The second leaf was given spSecond but holds spFirst, since the two are equal.
  EXPECT_EQ(spB->GetEffectState(), spFirst.Get());
  spB->ApplyEffectStateDownward(nullptr);
  EXPECT_EQ(spB->GetEffectState(), nullptr);
  // Cleared again so that the static does not keep this test's state alive for later tests.
  NiDynamicEffectState::ms_spLastState = nullptr;

  // Properties: the parent's state itself when the leaf has none.
  NiRefPtr<NiPropertyState> spState = MAVO_NEW NiPropertyState;
  spA->ApplyPropertyStateDownward(spState);
  EXPECT_EQ(spA->GetPropertyState(), spState.Get());
}

TEST_F(NiGeometryTest, SkinnedGeometryNeedsSelectiveNonRigidUpdates) {
  NiRefPtr<NiTestTriGeom> spGeom = MakeGeom();
  bool bSelective = false;
  bool bRigid = false;
  // The first and third arguments are references that the call may change; a leaf without a skin
  // leaves selective alone and sets rigid.
  spGeom->SetSelectiveUpdateFlags(bSelective, false, bRigid);
  EXPECT_FALSE(bSelective);
  EXPECT_TRUE(bRigid);

  spGeom->SetSkinInstance(MAVO_NEW NiSkinInstance);
  // Starts from the values the first call left, false and true, so both must be flipped by the
  // skin. Skinned vertices follow bones elsewhere in the scene, so the leaf's own transform does
  // not tell whether they moved.
  spGeom->SetSelectiveUpdateFlags(bSelective, false, bRigid);
  EXPECT_TRUE(bSelective);
  EXPECT_FALSE(bRigid);
  EXPECT_TRUE(spGeom->GetSelectiveUpdate());
  EXPECT_TRUE(spGeom->GetSelectiveUpdateTransforms());
}

TEST_F(NiGeometryTest, CloneSharesTheData) {
  NiRefPtr<NiTestTriGeom> spGeom = MakeGeom();
  spGeom->SetTranslate(NiPoint3(1, 2, 3));
  NiRefPtr<NiTestTriGeom> spClone = NiKindCast<NiTestTriGeom>(spGeom->MakeClone());
  ASSERT_NE(spClone, nullptr);
  // Both leaves point at one data object, so an edit to the vertices through either shows in both.
  EXPECT_EQ(spClone->GetModelData(), spGeom->GetModelData());
  EXPECT_EQ(spClone->GetTranslate(), NiPoint3(1, 2, 3));
  EXPECT_EQ(spClone->GetSkinInstance(), nullptr);
}

// An accumulator that keeps everything it is offered.
class NiKeepingAccumulator : public NiAccumulator {
 public:
  NiObject* NewClone() override { return nullptr; }
  // Answering true tells the geometry that its drawing has been taken over, so Display goes no
  // further than the states.
  bool TakeObject(NiAVObject* pkGeometry) override {
    m_kKept.push_back(pkGeometry);
    return true;
  }
  // Plain pointers without references; the test keeps the geometry alive while it reads them.
  std::vector<NiAVObject*> m_kKept;
};

TEST_F(NiGeometryTest, DisplayDrawsNowOrLeavesItToTheAccumulator) {
  NiRefPtr<NiTestTriGeom> spGeom = MakeGeom();
  spGeom->SetControllers(MAVO_NEW NiLoggingController);
  spGeom->SetSkinInstance(MAVO_NEW NiSkinInstance);
  spGeom->SetTranslate(NiPoint3(0, 3, 0));
  spGeom->Update(0.0f);
  NiRefPtr<NiPropertyState> spState = MAVO_NEW NiPropertyState;
  spGeom->ApplyPropertyStateDownward(spState);
  NiRefPtr<NiCamera> spCamera = MAVO_NEW NiCamera;
  NiRefPtr<NiLoggingRenderer> spRenderer = MAVO_NEW NiLoggingRenderer;
  spCamera->SetRenderer(spRenderer);

  // The log is static and shared by all logging renderers, so whatever the setup wrote is dropped
  // before the part under test.
  NiLoggingRenderer::ms_kLog.clear();
  spGeom->Display(spCamera);
  // The order matters: states are set before anything else, and the planes are in place before the
  // draw that depends on them.
  EXPECT_EQ(NiLoggingRenderer::ms_kLog, (std::vector<std::string>{"states", "deferred", "planes", "draw"}));
  EXPECT_EQ(spRenderer->GetPropertyState(), spState.Get());
  EXPECT_EQ(spRenderer->m_pkDrawnSkin, spGeom->GetSkinInstance());
  EXPECT_EQ(spRenderer->m_kDrawnWorld.m_kTranslate, NiPoint3(0, 3, 0));
  EXPECT_EQ(spRenderer->m_kDrawnBound, spGeom->GetWorldBound());

  NiRefPtr<NiKeepingAccumulator> spAccumulator = MAVO_NEW NiKeepingAccumulator;
  spRenderer->SetAccumulator(spAccumulator);
  NiLoggingRenderer::ms_kLog.clear();
  spGeom->Display(spCamera);
  // Neither planes nor a draw: the accumulator accepted the leaf, and drawing it is now the
  // accumulator's job.
  EXPECT_EQ(NiLoggingRenderer::ms_kLog, std::vector<std::string>{"states"});
  EXPECT_EQ(spAccumulator->m_kKept, std::vector<NiAVObject*>{spGeom.Get()});
  spRenderer->SetAccumulator(nullptr);
}

// Destroying data or a partition tells every renderer first.
TEST_F(NiGeometryTest, RenderersHearOfDestroyedDataAndPartitions) {
  // Never attached to the data or the partition, so the notices have to reach it merely because it
  // exists. It must therefore be made before they are destroyed.
  NiRefPtr<NiLoggingRenderer> spRenderer = MAVO_NEW NiLoggingRenderer;
  NiLoggingRenderer::ms_kLog.clear();
  NiRefPtr<NiTestTriData> spData = MAVO_NEW NiTestTriData(NiUnitTrianglePoints(), {0, 1, 2});
  NiRefPtr<NiSkinPartition> spPartition = MAVO_NEW NiSkinPartition;
  // Dropping the only reference destroys the object at once, which fixes the order of the two log
  // lines.
  spData = nullptr;
  spPartition = nullptr;
  EXPECT_EQ(NiLoggingRenderer::ms_kLog, (std::vector<std::string>{"purge geometry", "purge partition"}));
}

TEST_F(NiGeometryTest, RecordLinksDataAndSkinAndRoundTrips) {
  NiRefPtr<NiTestTriGeom> spGeom = MakeGeom();
  spGeom->SetTranslate(NiPoint3(1, 0, 0));
  NiStream kIn;
  const std::vector<u8> kSaved = NiSaveBytes(spGeom);
  ASSERT_TRUE(kIn.LoadMemory(kSaved.data(), u32(kSaved.size())));
  NiTestTriGeom* pkLoaded = NiKindCast<NiTestTriGeom>(kIn.GetObjectAt(0));
  ASSERT_NE(pkLoaded, nullptr);
  EXPECT_TRUE(spGeom->Equals(pkLoaded));
  EXPECT_EQ(pkLoaded->GetSkinInstance(), nullptr);

  // Links of the wrong kind resolve to nothing.
  NiGeomBytes kBytes;
  // Record 0 links both its data and its skin to record 1, which is a NiNode and so neither of the
  // two.
  kBytes.Header(0x04020100, 2).Str("NiTestTriGeom").AVObject().U32(1).U32(1);
  // The two zeros are the node's empty child and effect lists.
  kBytes.Str("NiNode").AVObject().U32(0).U32(0);
  kBytes.Top({0});
  NiStream kWrong;
  ASSERT_TRUE(kBytes.Load(kWrong)) << NiStream::GetLastErrorMessage();
  NiTestTriGeom* pkWrong = NiKindCast<NiTestTriGeom>(kWrong.GetObjectAt(0));
  ASSERT_NE(pkWrong, nullptr);
  EXPECT_EQ(pkWrong->GetModelData(), nullptr);
  EXPECT_EQ(pkWrong->GetSkinInstance(), nullptr);
  // A geometry without data survives the passes that read it.
  pkWrong->Update(0.0f);
  pkWrong->CreateWorldVertices();
  pkWrong->ApplyTransform(NiMatrix3::kIdentity, NiPoint3(), false);
}

}  // namespace
