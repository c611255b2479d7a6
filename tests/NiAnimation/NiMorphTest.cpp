// Morph data and the geometry morpher: the blend of relative and absolute
// targets, when the morph runs, normals and bound, shapes the targets do not
// cover, and the morph records with their version gates.
#include <gtest/gtest.h>

#include <cmath>

#include "NiAnimation/NiGeomMorpherController.h"
#include "NiAnimation/NiLinFloatKey.h"
#include "NiKeyTestSupport.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTriShape.h"
#include "NiMain/NiTriShapeData.h"

namespace {

using K = NiAnimationKey;

class NiMorphTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { NiRegisterAnimationTestClasses(); }
};

// A triangle shape of usVertices vertices (the first three make the
// triangle), all at (7, 7, 7), with or without normals.
NiTriShape* Shape(u16 usVertices, bool bNormals) {
  NiPoint3* pkVertex = MAVO_NEW_ARRAY(NiPoint3, usVertices);
  // No blend in these tests gives (7, 7, 7), so a vertex that still has this value was not
  // morphed.
  for (u16 i = 0; i < usVertices; ++i) pkVertex[i] = NiPoint3(7, 7, 7);
  NiPoint3* pkNormal = bNormals ? MAVO_NEW_ARRAY(NiPoint3, usVertices) : nullptr;
  u16* pusTriangles = MAVO_NEW u16[3]{0, 1, 2};
  // The geometry data takes over the vertex, normal and triangle arrays, so nothing here frees
  // them.
  return MAVO_NEW NiTriShape(
      MAVO_NEW NiTriShapeData(usVertices, pkVertex, pkNormal, nullptr, nullptr, 1, pusTriangles));
}

// Two targets of usVertices vertices: target 0 puts vertex k at (k, 1, 0),
// vertex 2 at (2, 5, 0) (a triangle on z = 0), target 1 at (10, 0, k). Null weights mean no keys.
NiMorphData* TwoTargets(u32 uiVertices, bool bRelative, const float* pfWeight0, const float* pfWeight1) {
  NiMorphData* pkData = MAVO_NEW NiMorphData;
  pkData->SetTargets(2, uiVertices);
  pkData->SetRelativeTargets(bRelative);
  for (u32 k = 0; k < uiVertices; ++k) {
    // Vertex 2 is raised to y = 5 because with y = 1 the three points would lie on one line and
    // the triangle would have no normal.
    pkData->GetTarget(0)->GetVertices()[k] = NiPoint3(float(k), k == 2 ? 5.0f : 1.0f, 0.0f);
    pkData->GetTarget(1)->GetVertices()[k] = NiPoint3(10.0f, 0.0f, float(k));
  }
  const float* apfWeights[] = {pfWeight0, pfWeight1};
  for (u32 i = 0; i < 2; ++i) {
    // Having no keys is a case of its own, not the same as weight 0: a relative base counts once
    // either way, and the blend tests tell the cases apart.
    if (apfWeights[i] == nullptr) continue;
    // A single key at time 0 gives the same weight at each time. The target takes over the key
    // array.
    pkData->GetTarget(i)->ReplaceKeys(NiLinearFloatKeys({{0.0f, *apfWeights[i]}}), 1, K::KEY_LINEAR);
  }
  return pkData;
}

// Attaches a morpher over the data with the key range 0 to 1 s.
NiGeomMorpherController* Morpher(NiMorphData* pkData, NiTriShape* pkShape) {
  // The controller holds the data from here on, so callers can pass a freshly made one without
  // keeping a reference.
  NiGeomMorpherController* pkController = MAVO_NEW NiGeomMorpherController(pkData);
  pkController->SetKeyRange(0.0f, 1.0f);
  pkController->SetTarget(pkShape);
  return pkController;
}

// Vertex 1 is (1, 1, 0) in target 0 and (10, 0, 1) in target 1. With relative targets, target 0 is
// the base and counts once whatever its keys say, so weight 0.5 on target 1 gives (1 + 5, 1, 0.5)
// = (6, 1, 0.5). With absolute targets each one is scaled by its own weight, and those without
// keys add nothing. If nothing adds, the vertex ends at the origin and does not keep its old
// place.
TEST_F(NiMorphTest, BlendAddsWeightedTargets) {
  const float fOne = 1.0f, fHalf = 0.5f, fZero = 0.0f, fMinusOne = -1.0f;
  const struct {
    const char* pcName;
    bool bRelative;
    const float* pfWeight0;
    const float* pfWeight1;
    NiPoint3 kVertex1;  // the morphed vertex 1
  } akCases[] = {
      {"relative base without keys counts once", true, nullptr, &fOne, NiPoint3(11, 1, 1)},
      {"relative base ignores its keys", true, &fZero, &fHalf, NiPoint3(6, 1, 0.5f)},
      {"relative offset subtracted", true, nullptr, &fMinusOne, NiPoint3(-9, 1, -1)},
      {"absolute target without keys skipped", false, nullptr, &fOne, NiPoint3(10, 0, 1)},
      {"absolute weight 0 skipped", false, &fHalf, &fZero, NiPoint3(0.5f, 0.5f, 0)},
      {"absolute negative weight", false, &fOne, &fMinusOne, NiPoint3(-9, 1, -1)},
      {"no keys at all", false, nullptr, nullptr, NiPoint3(0, 0, 0)},
  };
  for (const auto& c : akCases) {
    SCOPED_TRACE(c.pcName);
    NiRefPtr<NiTriShape> spShape = Shape(3, false);
    NiRefPtr<NiGeomMorpherController> spController =
        Morpher(TwoTargets(3, c.bRelative, c.pfWeight0, c.pfWeight1), spShape);
    spController->Update(0.0f);
    // Update alone leaves the vertices as they are; the blend is written here, in the step that
    // belongs to drawing.
    spController->ApplyDeferred();
    const NiPoint3& kVertex = spShape->GetModelData()->GetVertices()[1];
    EXPECT_NEAR(kVertex.x, c.kVertex1.x, 1e-6f);
    EXPECT_NEAR(kVertex.y, c.kVertex1.y, 1e-6f);
    EXPECT_NEAR(kVertex.z, c.kVertex1.z, 1e-6f);
  }
}

TEST_F(NiMorphTest, MorphRunsOnceAtDrawForTheLatestKeyTime) {
  for (bool bAlways : {false, true}) {
    SCOPED_TRACE(bAlways ? "always update" : "new key times only");
    NiRefPtr<NiTriShape> spShape = Shape(3, false);
    NiRefPtr<NiMorphData> spData = TwoTargets(3, true, nullptr, nullptr);
    // The weight of target 1 equals the time in seconds, so the result shows which update was
    // used: vertex 2 would be (4.5, 5, 0.5) for 0.25 s and is (7, 5, 1) for 0.5 s.
    spData->GetTarget(1)->ReplaceKeys(NiLinearFloatKeys({{0.0f, 0.0f}, {1.0f, 1.0f}}), 2, K::KEY_LINEAR);
    NiRefPtr<NiGeomMorpherController> spController = Morpher(spData, spShape);
    spController->SetAlwaysUpdate(bAlways);
    NiGeometryData* pkData = spShape->GetModelData();
    // Cleared so that the revision ID checked below comes from the morph and not from building the
    // shape.
    pkData->ClearRevisionID();

    spController->Update(0.25f);
    spController->Update(0.5f);
    EXPECT_EQ(pkData->GetVertices()[2], NiPoint3(7, 7, 7));  // no draw, no morph
    spController->ApplyDeferred();
    EXPECT_EQ(pkData->GetVertices()[2], NiPoint3(7, 5, 1));  // base + 0.5 x (10, 0, 2)
    EXPECT_EQ(pkData->GetRevisionID(), 0x0001);

    // A second draw without an update, then an update at the same time.
    pkData->GetVertices()[2] = NiPoint3(0, 0, 0);
    spController->ApplyDeferred();
    spController->Update(0.5f);
    spController->ApplyDeferred();
    // With always update off, neither a draw without an update nor an update at the known key time
    // 0.5 morphs again. With it on, the repeated update is enough to rewrite the vertex.
    EXPECT_EQ(pkData->GetVertices()[2], bAlways ? NiPoint3(7, 5, 1) : NiPoint3(0, 0, 0));
  }
}

TEST_F(NiMorphTest, NormalsFollowOnlyWithTheFlagAndNormalsPresent) {
  const struct {
    bool bFlag;
    bool bNormals;
  } akCases[] = {{true, true}, {false, true}, {true, false}};
  for (const auto& c : akCases) {
    SCOPED_TRACE(testing::Message() << "flag " << c.bFlag << " normals " << c.bNormals);
    NiRefPtr<NiTriShape> spShape = Shape(3, c.bNormals);
    const float fOne = 1.0f;
    // Target 1 has no keys and the targets are absolute, so the morphed shape is exactly target 0.
    NiRefPtr<NiGeomMorpherController> spController = Morpher(TwoTargets(3, false, &fOne, nullptr), spShape);
    // Adds the bit to the flags already set, so the controller's other settings stay.
    if (c.bFlag) spController->SetFlags(u16(spController->GetFlags() | NiGeomMorpherController::kRecomputeNormalsMask));
    spController->Update(0.0f);
    spController->ApplyDeferred();
    const NiPoint3* pkNormals = spShape->GetModelData()->GetNormals();
    if (!c.bNormals) {
      // The flag must not create normals for a shape that has none; the check below would read
      // through a null pointer, so this case ends here.
      EXPECT_EQ(pkNormals, nullptr);
      continue;
    }
    // Target 0 lies in the plane z = 0: a recomputed normal is a unit
    // vector along z; otherwise the normals stay zero.
    EXPECT_NEAR(std::fabs(pkNormals[0].z), c.bFlag ? 1.0f : 0.0f, 1e-6f);
  }
}

TEST_F(NiMorphTest, ShapesTheTargetsDoNotCoverKeepTheirVertices) {
  const float fOne = 1.0f;
  // Morph data of 4 vertices on a 6-vertex shape.
  NiRefPtr<NiTriShape> spShape = Shape(6, false);
  // The counts differ, 4 against 6, and the morph is refused as a whole: the first four vertices
  // are not moved either.
  NiRefPtr<NiGeomMorpherController> spController = Morpher(TwoTargets(4, true, nullptr, &fOne), spShape);
  spShape->GetModelData()->ClearRevisionID();
  spController->Update(0.0f);
  spController->ApplyDeferred();
  for (u16 k = 0; k < 6; ++k) EXPECT_EQ(spShape->GetModelData()->GetVertices()[k], NiPoint3(7, 7, 7)) << k;
  EXPECT_EQ(spShape->GetModelData()->GetRevisionID(), 0);
  // A refused morph must not stay queued, or each later draw would try it again.
  EXPECT_FALSE(spController->GetMorphPending());

  // A shape that gave up its vertex array.
  spShape = Shape(3, false);
  spController = Morpher(TwoTargets(3, true, nullptr, &fOne), spShape);
  // The vertex count stays 3 and matches the targets, so a comparison of counts cannot catch this
  // case; the null array has to be noticed by itself.
  spShape->GetModelData()->ReplaceArrays(3, nullptr, nullptr, nullptr, nullptr);
  spController->Update(0.0f);
  spController->ApplyDeferred();
  EXPECT_EQ(spShape->GetModelData()->GetVertices(), nullptr);
}

// Neither an update nor a draw runs here, so the bound has to be right as soon as the controller
// is attached. The origin belongs to it because the blend puts vertices there when no target
// counts. The target points lie between 10 and 14 on each axis, so a sphere around them alone
// would miss it.
TEST_F(NiMorphTest, ModelBoundHoldsEveryTargetAndTheOrigin) {
  NiRefPtr<NiMorphData> spData = MAVO_NEW NiMorphData;
  spData->SetTargets(2, 2);
  spData->GetTarget(0)->GetVertices()[0] = NiPoint3(10, 10, 10);
  spData->GetTarget(0)->GetVertices()[1] = NiPoint3(12, 10, 10);
  spData->GetTarget(1)->GetVertices()[0] = NiPoint3(10, 14, 10);
  spData->GetTarget(1)->GetVertices()[1] = NiPoint3(10, 14, 12);
  NiRefPtr<NiTriShape> spShape = Shape(3, false);
  NiRefPtr<NiGeomMorpherController> spController = Morpher(spData, spShape);
  const NiBound& kBound = spShape->GetModelData()->GetBound();
  // The origin and one outer vertex of each target stand for the whole set.
  const NiPoint3 akPoints[] = {NiPoint3(0, 0, 0), NiPoint3(12, 10, 10), NiPoint3(10, 14, 12)};
  for (const NiPoint3& kPoint : akPoints) {
    const NiPoint3 d = kPoint - kBound.m_kCenter;
    // The small factor allows for rounding of points that lie on the sphere itself.
    EXPECT_LE(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), kBound.m_fRadius * 1.0001f);
  }

  // A target that is not geometry detaches the controller.
  NiRefPtr<NiNode> spNode = MAVO_NEW NiNode;
  // The shape's list drops the controller here; spController keeps it alive for the checks that
  // follow.
  spController->SetTarget(spNode);
  EXPECT_EQ(spController->GetTarget(), nullptr);
  EXPECT_EQ(spShape->GetControllers(), nullptr);
  EXPECT_EQ(spNode->GetControllers(), nullptr);
}

// One vertex per target; target 0 without keys (type 0), target 1 with
// linear weight keys at 1 and 2 s.
std::vector<u8> MorphDataRecord() {
  // In order: 2 targets, 1 vertex each, the relative byte, then for each target its key count, key
  // type, keys and vertices. The keys of target 1 are (1 s, 0.25) and (2 s, 0.75).
  return NiAnimBytes()
      .U32(2)
      .U32(1)
      .U8(1)
      .U32(0)
      .U32(0)
      .Floats({1, 2, 3})
      .U32(2)
      .U32(1)
      .Floats({1, 0.25f, 2, 0.75f})
      .Floats({4, 5, 6})
      .m_kBytes;
}

// Two things depend on the version. The file at 0x04000001 has no always-update byte and loads as
// false, while the later ones carry it. Up to 0x0401000C the two keys at 1 and 2 s become four,
// with the first at 0 and the last at 3 s, the ends of the key range written by NiControllerPart;
// from 0x04010010 on they load as stored.
TEST_F(NiMorphTest, MorpherRecordsFollowTheFileVersion) {
  const struct {
    u32 uiVersion;
    bool bAlwaysByte;
    bool bAlwaysUpdate;
    u32 uiKeys;  // of target 1 after loading
  } akCases[] = {
      {0x04000001, false, false, 4},
      {0x04000002, true, true, 4},
      {0x0401000C, true, true, 4},
      {0x04010010, true, true, 2},
      {NiStream::kMaximumVersion, true, true, 2},
  };
  for (const auto& c : akCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.uiVersion);
    // Link 1 is the index of the morph data, the second object in the file.
    NiAnimBytes kController = NiControllerPart().U32(1);
    if (c.bAlwaysByte) kController.U8(1);
    NiRefPtr<NiObject> spObject;
    const std::vector<u8> kFile = NiObjectsFile(
        c.uiVersion, {{"NiGeomMorpherController", kController.m_kBytes}, {"NiMorphData", MorphDataRecord()}});
    {
      // The stream ends with this block, so the checks below also show that spObject keeps the
      // controller and its morph data alive.
      NiStream kIn;
      ASSERT_TRUE(kIn.LoadMemory(kFile.data(), u32(kFile.size()))) << NiStream::GetLastErrorMessage();
      spObject = kIn.GetObjectAt(0);
    }
    // Saving takes no version, so the bytes can be expected back just for a file that already has
    // the newest one.
    if (c.uiVersion == NiStream::kMaximumVersion) {
      EXPECT_EQ(NiSaveAlone(spObject), kFile);
    }
    auto* pkController = NiKindCast<NiGeomMorpherController>(spObject);
    ASSERT_NE(pkController, nullptr);
    EXPECT_EQ(pkController->GetAlwaysUpdate(), c.bAlwaysUpdate);
    NiMorphData* pkData = pkController->GetMorphData();
    ASSERT_NE(pkData, nullptr);
    EXPECT_TRUE(pkData->GetRelativeTargets());
    EXPECT_EQ(pkData->GetTarget(0)->GetNumKeys(), 0u);
    u32 uiCount = 0;
    K::KeyType eType = K::KEY_BASE;
    auto* pkKeys = static_cast<NiLinFloatKey*>(pkData->GetTarget(1)->GetKeys(uiCount, eType));
    ASSERT_EQ(uiCount, c.uiKeys);
    // Four keys mean that one was added at each end; two mean that the stored times 1 and 2 s are
    // unchanged.
    EXPECT_EQ(pkKeys[0].m_fTime, c.uiKeys == 4 ? 0.0f : 1.0f);
    EXPECT_EQ(pkKeys[uiCount - 1].m_fTime, c.uiKeys == 4 ? 3.0f : 2.0f);
    EXPECT_EQ(pkData->GetTarget(1)->GetVertices()[0], NiPoint3(4, 5, 6));
  }
}

// Each record promises more than it holds or names a key type that does not fit weights, and the
// load has to fail instead of reading on. 0x10000000 vertices of 12 bytes would take 0xC0000000
// bytes, and 1000 linear keys of 8 bytes need 8000 where 8 follow.
TEST_F(NiMorphTest, MorphDataCountsBeyondTheFileFailTheLoad) {
  const struct {
    const char* pcName;
    std::vector<u8> kRecord;
  } akCases[] = {
      {"vertices beyond the file", NiAnimBytes().U32(1).U32(0x10000000).U8(0).U32(0).U32(0).m_kBytes},
      {"targets beyond the file", NiAnimBytes().U32(0xFFFFFFFF).U32(0xFFFFFFFF).U8(0).m_kBytes},
      {"key type of another content", NiAnimBytes().U32(1).U32(0).U8(0).U32(1).U32(4).Floats({0, 1, 2, 3, 4}).m_kBytes},
      {"keys beyond the file", NiAnimBytes().U32(1).U32(0).U8(0).U32(1000).U32(1).Floats({0, 1}).m_kBytes},
  };
  for (const auto& c : akCases) {
    EXPECT_EQ(NiLoadAlone(NiOneObjectFile("NiMorphData", c.kRecord)), nullptr) << c.pcName;
  }
  // A good record of the same class takes the same path, so the nulls above come from the broken
  // records and not from the file around them.
  NiRefPtr<NiObject> spData = NiLoadAlone(NiOneObjectFile("NiMorphData", MorphDataRecord()));
  ASSERT_NE(spData, nullptr);
  // The saved file has one object and one top link, the layout NiRecordOf expects, so the record
  // comes back whole.
  EXPECT_EQ(NiRecordOf(NiSaveAlone(spData), "NiMorphData"), MorphDataRecord());
}

}  // namespace
