// Skinning: deformation by bone transforms, the skinned bound, the clone
// rule of the skin instance, the skin records with their version gates, and
// files whose bones and weights do not fit the mesh.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/NiMain/NiGeometryTestObjects.h"

namespace {

NiSkinData::BoneData* Bones(u32 uiCount) { return MAVO_NEW_ARRAY(NiSkinData::BoneData, uiCount); }

void SetWeights(NiSkinData::BoneData& kBone, std::initializer_list<NiSkinData::VertexWeight> kWeights) {
  kBone.m_pkBoneVertData = MAVO_NEW_ARRAY(NiSkinData::VertexWeight, kWeights.size());
  kBone.m_usVerts = u16(kWeights.size());
  u32 i = 0;
  for (const auto& kWeight : kWeights) kBone.m_pkBoneVertData[i++] = kWeight;
}

NiTransformRecord Translation(f32 fX, f32 fY, f32 fZ) {
  NiTransformRecord kT;
  kT.m_kTranslate = NiPoint3(fX, fY, fZ);
  return kT;
}

// A skeleton: a root with two bone children.
struct Skeleton {
  NiRefPtr<NiNode> m_spRoot = MAVO_NEW NiNode;
  NiNode* m_apkBones[2];
  Skeleton() {
    for (NiNode*& pkBone : m_apkBones) {
      pkBone = MAVO_NEW NiNode;
      m_spRoot->AddChild(pkBone);
    }
  }
};

class NiSkinTest : public ::testing::Test {
 protected:
  void SetUp() override { NiRegisterGeometryTestClasses(); }

  // Two bones at the skeleton's bone nodes; vertex 0 follows both by half,
  // vertex 1 bone 0 by 0.25, vertex 2 nothing.
  NiSkinInstance* MakeSkin(const Skeleton& kSkeleton) {
    NiSkinData::BoneData* pkBones = Bones(2);
    SetWeights(pkBones[0], {{0, 0.5f}, {1, 0.25f}});
    SetWeights(pkBones[1], {{0, 0.5f}});
    pkBones[0].m_kBound = NiBound(NiPoint3(0, 0, 0), 1.0f);
    pkBones[1].m_kBound = NiBound(NiPoint3(0, 0, 0), 1.0f);
    NiSkinInstance* pkSkin =
        MAVO_NEW NiSkinInstance(MAVO_NEW NiSkinData(NiTransformRecord(), 2, pkBones), kSkeleton.m_spRoot);
    for (u32 b = 0; b < 2; ++b) pkSkin->SetBoneNode(b, kSkeleton.m_apkBones[b]);
    return pkSkin;
  }
};

TEST_F(NiSkinTest, DeformationWeighsTheBoneTransforms) {
  Skeleton kSkeleton;
  kSkeleton.m_apkBones[0]->SetTranslate(NiPoint3(2, 0, 0));
  kSkeleton.m_apkBones[1]->SetTranslate(NiPoint3(0, 4, 0));
  NiMatrix3 kQuarter;
  kQuarter.MakeZRotation(-1.5707964f);
  kSkeleton.m_apkBones[1]->SetRotate(kQuarter);
  kSkeleton.m_spRoot->SetTranslate(NiPoint3(100, 0, 0));  // cancelled by the root's inverse
  kSkeleton.m_spRoot->Update(0.0f);
  NiRefPtr<NiSkinInstance> spSkin = MakeSkin(kSkeleton);

  const NiPoint3 akModel[3] = {NiPoint3(1, 0, 0), NiPoint3(4, 0, 0), NiPoint3(9, 9, 9)};
  const NiPoint3 akNormal[3] = {NiPoint3(1, 0, 0), NiPoint3(0, 0, 1), NiPoint3(0, 1, 0)};
  NiPoint3 akOut[3] = {NiPoint3(7, 7, 7), NiPoint3(7, 7, 7), NiPoint3(7, 7, 7)};
  NiPoint3 akOutNormal[3];
  spSkin->Deform(akModel, akNormal, 3, akOut, akOutNormal, sizeof(NiPoint3));
  // Vertex 0: the mean of (3, 0, 0) and about (0, 5, 0).
  EXPECT_NEAR(akOut[0].x, 1.5f, 1e-6f);
  EXPECT_NEAR(akOut[0].y, 2.5f, 1e-6f);
  // Vertex 1: a quarter of (6, 0, 0), pulled towards the origin.
  EXPECT_EQ(akOut[1], NiPoint3(1.5f, 0, 0));
  // Vertex 2: no bone moves it.
  EXPECT_EQ(akOut[2], NiPoint3(0, 0, 0));
  // Normals: rotated only, then unit length.
  const f32 fHalf = std::sqrt(0.5f);
  EXPECT_NEAR(akOutNormal[0].x, fHalf, 1e-6f);
  EXPECT_NEAR(akOutNormal[0].y, fHalf, 1e-6f);
  EXPECT_EQ(akOutNormal[1], NiPoint3(0, 0, 1));

  // Another stride, and no normals unless both arrays are given.
  struct Strided {
    NiPoint3 m_kPoint;
    f32 m_fPad;
  };
  Strided akStrided[3];
  NiPoint3 akUntouched[3] = {NiPoint3(5, 5, 5), NiPoint3(5, 5, 5), NiPoint3(5, 5, 5)};
  spSkin->Deform(akModel, nullptr, 3, &akStrided[0].m_kPoint, akUntouched, sizeof(Strided));
  EXPECT_EQ(akStrided[1].m_kPoint, NiPoint3(1.5f, 0, 0));
  EXPECT_EQ(akStrided[2].m_kPoint, NiPoint3(0, 0, 0));
  EXPECT_EQ(akUntouched[0], NiPoint3(5, 5, 5));
}

TEST_F(NiSkinTest, SkinTransformAndRootPlaceTheResult) {
  Skeleton kSkeleton;
  kSkeleton.m_spRoot->SetScale(2.0f);
  kSkeleton.m_apkBones[0]->SetTranslate(NiPoint3(1, 0, 0));
  kSkeleton.m_spRoot->Update(0.0f);
  NiSkinData::BoneData* pkBones = Bones(1);
  SetWeights(pkBones[0], {{0, 1.0f}});
  pkBones[0].m_kSkinToBone = Translation(0, 0, 3);
  NiRefPtr<NiSkinInstance> spSkin =
      MAVO_NEW NiSkinInstance(MAVO_NEW NiSkinData(Translation(0, 10, 0), 1, pkBones), kSkeleton.m_spRoot);
  spSkin->SetBoneNode(0, kSkeleton.m_apkBones[0]);
  // Model (1, 0, 0): skin-to-bone (1, 0, 3), bone world (2 + 2, 0, 6), root
  // inverse (2, 0, 3), skin transform (2, 10, 3).
  const NiPoint3 kModel(1, 0, 0);
  NiPoint3 kOut;
  spSkin->Deform(&kModel, nullptr, 1, &kOut, nullptr, sizeof(NiPoint3));
  EXPECT_EQ(kOut, NiPoint3(2, 10, 3));
}

TEST_F(NiSkinTest, SkinnedBoundBecomesTheModelBound) {
  Skeleton kSkeleton;
  kSkeleton.m_apkBones[0]->SetTranslate(NiPoint3(-2, 0, 0));
  kSkeleton.m_apkBones[1]->SetTranslate(NiPoint3(2, 0, 0));
  kSkeleton.m_spRoot->SetTranslate(NiPoint3(0, 0, 7));
  NiRefPtr<NiTestTriGeom> spGeom = MAVO_NEW NiTestTriGeom(MAVO_NEW NiTestTriData(NiUnitTrianglePoints(), {0, 1, 2}));
  spGeom->SetSkinInstance(MakeSkin(kSkeleton));
  kSkeleton.m_spRoot->AddChild(spGeom);
  kSkeleton.m_spRoot->Update(0.0f);
  // The two unit spheres at x = -2 and 2 merge into radius 3 about the
  // root's origin; carried back into model space and out again.
  EXPECT_EQ(spGeom->GetModelData()->GetBound(), NiBound(NiPoint3(0, 0, 0), 3.0f));
  EXPECT_EQ(spGeom->GetWorldBound(), NiBound(NiPoint3(0, 0, 7), 3.0f));

  // A skin whose bones have no nodes leaves the model bound alone.
  NiRefPtr<NiSkinInstance> spLoose = MAVO_NEW NiSkinInstance(spGeom->GetSkinInstance()->GetSkinData(), nullptr);
  NiBound kBound(NiPoint3(1, 1, 1), 1);
  EXPECT_FALSE(spLoose->ComputeSkinnedBound(kBound));
  EXPECT_EQ(kBound, NiBound(NiPoint3(1, 1, 1), 1));
}

TEST_F(NiSkinTest, CloneRule) {
  Skeleton kSkeleton;
  NiRefPtr<NiTestTriGeom> spGeom = MAVO_NEW NiTestTriGeom(MAVO_NEW NiTestTriData(NiUnitTrianglePoints(), {0, 1, 2}));
  spGeom->SetSkinInstance(MakeSkin(kSkeleton));

  // The geometry alone: the skeleton is not cloned, the instance is shared.
  NiRefPtr<NiTestTriGeom> spAlone = NiKindCast<NiTestTriGeom>(spGeom->MakeClone());
  EXPECT_EQ(spAlone->GetSkinInstance(), spGeom->GetSkinInstance());

  // With the skeleton: a new instance on the cloned nodes, the data shared.
  kSkeleton.m_spRoot->AddChild(spGeom);
  NiRefPtr<NiNode> spRootClone = NiKindCast<NiNode>(kSkeleton.m_spRoot->MakeClone());
  NiTestTriGeom* pkGeomClone = NiKindCast<NiTestTriGeom>(spRootClone->GetAt(2));
  ASSERT_NE(pkGeomClone, nullptr);
  NiSkinInstance* pkSkinClone = pkGeomClone->GetSkinInstance();
  ASSERT_NE(pkSkinClone, nullptr);
  EXPECT_NE(pkSkinClone, spGeom->GetSkinInstance());
  EXPECT_EQ(pkSkinClone->GetSkinData(), spGeom->GetSkinInstance()->GetSkinData());
  EXPECT_EQ(pkSkinClone->GetRootParent(), spRootClone.Get());
  EXPECT_EQ(pkSkinClone->GetBoneNode(1), spRootClone->GetAt(1));
  EXPECT_EQ(pkSkinClone->m_uiDeformFrame, 0xFFFFFFFFu);
}

// The skin data record in each of its forms.
struct SkinDataCase {
  const char* m_pcName;
  u32 m_uiVersion;
  bool m_bPartitionLink;
  bool m_bWeightsFlag;
  bool m_bTrailingByte;
};

class NiSkinDataRecordTest : public NiSkinTest, public ::testing::WithParamInterface<SkinDataCase> {};

TEST_P(NiSkinDataRecordTest, ReadsItsVersionAndWritesTheCurrentForm) {
  const SkinDataCase& kCase = GetParam();
  NiGeomBytes kBytes;
  kBytes.Header(kCase.m_uiVersion, 1).Str("NiSkinData");
  kBytes.Identity().U32(2);
  if (kCase.m_bPartitionLink) kBytes.U32(NiStream::kNullLink);
  if (kCase.m_bWeightsFlag) kBytes.U8(1);
  for (u32 b = 0; b < 2; ++b) {
    kBytes.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, f32(b), 0, 0, 1}).Floats({0, 0, 0, 2});
    kBytes.U16(1).U16(u16(b)).F32(0.75f);
  }
  if (kCase.m_bTrailingByte) kBytes.U8(0xAB);
  kBytes.Top({0});

  NiStream kIn;
  ASSERT_TRUE(kBytes.Load(kIn)) << NiStream::GetLastErrorMessage();
  NiSkinData* pkData = NiKindCast<NiSkinData>(kIn.GetObjectAt(0));
  ASSERT_NE(pkData, nullptr);
  ASSERT_EQ(pkData->GetBoneCount(), 2u);
  const NiSkinData::BoneData& kBone = pkData->GetBoneData()[1];
  EXPECT_EQ(kBone.m_kSkinToBone.m_kTranslate, NiPoint3(1, 0, 0));
  EXPECT_EQ(kBone.m_kBound, NiBound(NiPoint3(), 2.0f));
  ASSERT_EQ(kBone.m_usVerts, 1);
  EXPECT_EQ(kBone.m_pkBoneVertData[0].m_usVert, 1);
  EXPECT_EQ(kBone.m_pkBoneVertData[0].m_fWeight, 0.75f);

  const std::vector<u8> kSaved = NiSaveBytes(pkData);
  const u32 uiRecord = 48 + 4 + 10;
  EXPECT_EQ(kSaved[uiRecord + 52 + 4 + 4], 1);  // the has-weights byte after the partition link
  EXPECT_EQ(kSaved.size(), 48 + 4 + 10 + 52 + 4 + 4 + 1 + 2 * (52 + 16 + 2 + 6) + 8);
  NiStream kAgain;
  ASSERT_TRUE(kAgain.LoadMemory(kSaved.data(), u32(kSaved.size())));
  EXPECT_TRUE(pkData->Equals(kAgain.GetObjectAt(0)));
}

INSTANTIATE_TEST_SUITE_P(Versions, NiSkinDataRecordTest,
                         ::testing::Values(SkinDataCase{"V3_3_0_11", 0x0303000B, false, false, false},
                                           SkinDataCase{"V4_0_0_1", 0x04000001, true, false, false},
                                           SkinDataCase{"V4_1_0_9", 0x04010009, true, false, true},
                                           SkinDataCase{"V4_1_0_12", 0x0401000C, true, false, false},
                                           SkinDataCase{"V4_1_0_13", 0x0401000D, true, true, false}),
                         [](const auto& kInfo) { return std::string(kInfo.param.m_pcName); });

TEST_F(NiSkinTest, SkinDataWithoutWeightsMovesNothing) {
  NiGeomBytes kBytes;
  kBytes.Header(0x04020100, 1).Str("NiSkinData").Identity().U32(1).U32(NiStream::kNullLink).U8(0);
  kBytes.Identity().Floats({0, 0, 0, 1}).U16(3);
  kBytes.Top({0});
  NiStream kIn;
  ASSERT_TRUE(kBytes.Load(kIn));
  NiRefPtr<NiSkinData> spData = NiKindCast<NiSkinData>(kIn.GetObjectAt(0));
  EXPECT_EQ(spData->GetBoneData()[0].m_pkBoneVertData, nullptr);
  EXPECT_EQ(spData->GetBoneData()[0].m_usVerts, 3);

  Skeleton kSkeleton;
  kSkeleton.m_spRoot->Update(0.0f);
  NiRefPtr<NiSkinInstance> spSkin = MAVO_NEW NiSkinInstance(spData, kSkeleton.m_spRoot);
  spSkin->SetBoneNode(0, kSkeleton.m_apkBones[0]);
  const NiPoint3 akModel[3] = {NiPoint3(1, 1, 1), NiPoint3(1, 1, 1), NiPoint3(1, 1, 1)};
  NiPoint3 akOut[3] = {NiPoint3(1, 1, 1), NiPoint3(1, 1, 1), NiPoint3(1, 1, 1)};
  spSkin->Deform(akModel, nullptr, 3, akOut, nullptr, sizeof(NiPoint3));
  EXPECT_EQ(akOut[2], NiPoint3(0, 0, 0));
  // Written back: no weights, the count kept.
  NiStream kAgain;
  const std::vector<u8> kSaved = NiSaveBytes(spData);
  ASSERT_TRUE(kAgain.LoadMemory(kSaved.data(), u32(kSaved.size())));
  EXPECT_TRUE(spData->Equals(kAgain.GetObjectAt(0)));
}

// A scene with a skinned geometry and a partition, saved and read back.
TEST_F(NiSkinTest, SkinnedSceneRoundTrip) {
  Skeleton kSkeleton;
  kSkeleton.m_spRoot->SetName("root");
  NiRefPtr<NiTestTriGeom> spGeom = MAVO_NEW NiTestTriGeom(MAVO_NEW NiTestTriData(NiUnitTrianglePoints(), {0, 1, 2}));
  NiSkinInstance* pkSkin = MakeSkin(kSkeleton);
  spGeom->SetSkinInstance(pkSkin);
  kSkeleton.m_spRoot->AddChild(spGeom);

  NiSkinPartitionEntry* pkEntries = MAVO_NEW_ARRAY(NiSkinPartitionEntry, 2);
  pkEntries[0].m_usVertices = 2;
  pkEntries[0].m_usBones = 1;
  pkEntries[0].m_usBonesPerVertex = 1;
  pkEntries[0].m_usStrips = 1;
  pkEntries[0].m_pusBones = MAVO_NEW_ARRAY(u16, 1);
  pkEntries[0].m_pusVertexMap = MAVO_NEW_ARRAY(u16, 2);
  pkEntries[0].m_pusVertexMap[1] = 9;
  pkEntries[0].m_pfWeights = MAVO_NEW_ARRAY(f32, 2);
  pkEntries[0].m_pusStripLengths = MAVO_NEW_ARRAY(u16, 1);
  pkEntries[0].m_pusStripLengths[0] = 4;
  pkEntries[0].m_pusTriList = MAVO_NEW_ARRAY(u16, 4);
  pkEntries[0].m_pusTriList[3] = 1;
  pkEntries[0].m_pucBonePalette = MAVO_NEW_ARRAY(u8, 2);
  pkEntries[1].m_usTriangles = 1;
  pkEntries[1].m_pusTriList = MAVO_NEW_ARRAY(u16, 3);
  NiSkinPartition* pkPartition = MAVO_NEW NiSkinPartition;
  pkPartition->SetPartitions(2, pkEntries);
  pkSkin->GetSkinData()->SetSkinPartition(pkPartition);

  const std::vector<u8> kSaved = NiSaveBytes(kSkeleton.m_spRoot);
  NiStream kIn;
  ASSERT_TRUE(kIn.LoadMemory(kSaved.data(), u32(kSaved.size()))) << NiStream::GetLastErrorMessage();
  NiNode* pkRoot = NiKindCast<NiNode>(kIn.GetObjectAt(0));
  ASSERT_NE(pkRoot, nullptr);
  EXPECT_TRUE(kSkeleton.m_spRoot->Equals(pkRoot));
  NiTestTriGeom* pkGeom = NiKindCast<NiTestTriGeom>(pkRoot->GetAt(2));
  NiSkinInstance* pkLoaded = pkGeom->GetSkinInstance();
  ASSERT_NE(pkLoaded, nullptr);
  EXPECT_EQ(pkLoaded->GetRootParent(), pkRoot);
  EXPECT_EQ(pkLoaded->GetBoneNode(0), pkRoot->GetAt(0));
  NiSkinPartition* pkLoadedPartition = pkLoaded->GetSkinData()->GetSkinPartition();
  ASSERT_NE(pkLoadedPartition, nullptr);
  EXPECT_EQ(pkLoadedPartition->GetPartitions()[0].m_pusVertexMap[1], 9);

  // Partitions compare array by array.
  EXPECT_TRUE(pkPartition->Equals(pkLoadedPartition));
  pkLoadedPartition->GetPartitions()[0].m_pusTriList[3] = 2;
  EXPECT_FALSE(pkPartition->Equals(pkLoadedPartition));

  EXPECT_EQ(NiGeomViewerLines(pkLoaded).back(), "Bone Count = 2");
  const std::vector<std::string> kLines = NiGeomViewerLines(pkLoaded);
  EXPECT_EQ(kLines[kLines.size() - 2], "Root Parent = root");
}

// Bone lists in files that do not match the skin data, and weights that
// name vertices the mesh does not have: nothing is written past the
// arrays (the sanitizer build checks every access).
TEST_F(NiSkinTest, HostileSkinsStayInsideTheirArrays) {
  struct Case {
    const char* m_pcName;
    u32 m_uiFileBones;  // bone links in the instance record
    u16 m_usWeightVertex;
  };
  const Case akCases[] = {
      {"fewer bone links than bones", 1, 0},
      {"more bone links than bones", 5, 0},
      {"weight past the mesh", 3, 0xFFFF},
  };
  for (const Case& kCase : akCases) {
    // Objects: 0 root node, 1 skin data (3 bones), 2 skin instance.
    NiGeomBytes kBytes;
    kBytes.Header(0x04020100, 3);
    kBytes.Str("NiNode").AVObject().U32(0).U32(0);
    kBytes.Str("NiSkinData").Identity().U32(3).U32(NiStream::kNullLink).U8(1);
    for (u32 b = 0; b < 3; ++b) kBytes.Identity().Floats({0, 0, 0, 1}).U16(1).U16(kCase.m_usWeightVertex).F32(1.0f);
    kBytes.Str("NiSkinInstance").U32(1).U32(0).U32(kCase.m_uiFileBones);
    for (u32 b = 0; b < kCase.m_uiFileBones; ++b) kBytes.U32(0);
    kBytes.Top({2, 0});  // the skeleton is held as a scene holds it
    NiStream kIn;
    ASSERT_TRUE(kBytes.Load(kIn)) << kCase.m_pcName << ": " << NiStream::GetLastErrorMessage();
    NiRefPtr<NiSkinInstance> spSkin = NiKindCast<NiSkinInstance>(kIn.GetObjectAt(0));
    ASSERT_NE(spSkin, nullptr) << kCase.m_pcName;
    EXPECT_EQ(spSkin->GetBoneNodeCount(), 3u) << kCase.m_pcName;
    EXPECT_EQ(spSkin->GetBoneNode(2) != nullptr, kCase.m_uiFileBones >= 3) << kCase.m_pcName;
    NiNode* pkRoot = NiKindCast<NiNode>(spSkin->GetRootParent());
    ASSERT_NE(pkRoot, nullptr);
    pkRoot->Update(0.0f);

    // A mesh of one vertex, deformed into arrays of exactly that size.
    NiPoint3* pkModel = MAVO_NEW_ARRAY(NiPoint3, 1);
    NiPoint3* pkNormal = MAVO_NEW_ARRAY(NiPoint3, 1);
    NiPoint3* pkOut = MAVO_NEW_ARRAY(NiPoint3, 1);
    NiPoint3* pkOutNormal = MAVO_NEW_ARRAY(NiPoint3, 1);
    pkModel[0] = NiPoint3(1, 2, 3);
    pkNormal[0] = NiPoint3(0, 0, 1);
    spSkin->Deform(pkModel, pkNormal, 1, pkOut, pkOutNormal, sizeof(NiPoint3));
    const f32 fBones = kCase.m_usWeightVertex != 0 ? 0.0f : f32(std::min<u32>(kCase.m_uiFileBones, 3));
    EXPECT_EQ(pkOut[0], NiPoint3(1, 2, 3) * fBones) << kCase.m_pcName;
    NiBound kBound;
    EXPECT_TRUE(spSkin->ComputeSkinnedBound(kBound)) << kCase.m_pcName;
    MAVODeleteArray(pkModel);
    MAVODeleteArray(pkNormal);
    MAVODeleteArray(pkOut);
    MAVODeleteArray(pkOutNormal);

    // Saved with one link per bone of the data.
    NiStream kAgain;
    const std::vector<u8> kSaved = NiSaveBytes(spSkin);
    ASSERT_TRUE(kAgain.LoadMemory(kSaved.data(), u32(kSaved.size()))) << kCase.m_pcName;
    EXPECT_EQ(NiKindCast<NiSkinInstance>(kAgain.GetObjectAt(0))->GetBoneNodeCount(), 3u);
  }
}

// Bones the skin names by plain pointer: one a file places outside the root
// parent's subtree is dropped when the file is read (it dies with the
// stream), and one that game code detaches and destroys empties its slot.
// Deforming and bounding afterwards touch only the bones that remain.
TEST_F(NiSkinTest, BonesOutsideTheSceneOrDestroyedLeaveEmptySlots) {
  // Objects: 0 root node with child 1, 1 bone, 2 a loose node, 3 skin data
  // (2 bones, each moving vertex 0 fully), 4 skin instance.
  NiGeomBytes kBytes;
  kBytes.Header(0x04020100, 5);
  kBytes.Str("NiNode").AVObject().U32(1).U32(1).U32(0);
  kBytes.Str("NiNode").AVObject().U32(0).U32(0);
  kBytes.Str("NiNode").AVObject().U32(0).U32(0);
  kBytes.Str("NiSkinData").Identity().U32(2).U32(NiStream::kNullLink).U8(1);
  for (u32 b = 0; b < 2; ++b) kBytes.Identity().Floats({0, 0, 0, 1}).U16(1).U16(0).F32(1.0f);
  kBytes.Str("NiSkinInstance").U32(3).U32(0).U32(2).U32(1).U32(2);
  kBytes.Top({4, 0});
  NiRefPtr<NiSkinInstance> spSkin;
  NiRefPtr<NiNode> spRoot;
  {
    NiStream kIn;
    ASSERT_TRUE(kBytes.Load(kIn)) << NiStream::GetLastErrorMessage();
    spSkin = NiKindCast<NiSkinInstance>(kIn.GetObjectAt(0));
    spRoot = NiKindCast<NiNode>(kIn.GetObjectAt(1));
    ASSERT_NE(spSkin, nullptr);
    ASSERT_NE(spRoot, nullptr);
    EXPECT_EQ(spSkin->GetBoneNode(0), spRoot->GetAt(0));
    EXPECT_EQ(spSkin->GetBoneNode(1), nullptr);
  }
  NiAVObject* pkBone = spSkin->GetBoneNode(0);
  pkBone->SetTranslate(NiPoint3(5, 0, 0));
  spRoot->Update(0.0f);

  NiPoint3* pkModel = MAVO_NEW_ARRAY(NiPoint3, 1);
  NiPoint3* pkOut = MAVO_NEW_ARRAY(NiPoint3, 1);
  pkModel[0] = NiPoint3(1, 2, 3);
  NiBound kBound;
  spSkin->Deform(pkModel, nullptr, 1, pkOut, nullptr, sizeof(NiPoint3));
  EXPECT_EQ(pkOut[0], NiPoint3(6, 2, 3));
  EXPECT_TRUE(spSkin->ComputeSkinnedBound(kBound));

  spRoot->RemoveChild(pkBone);  // the last reference: the bone is destroyed
  EXPECT_EQ(spSkin->GetBoneNode(0), nullptr);
  spRoot->Update(0.0f);
  spSkin->Deform(pkModel, nullptr, 1, pkOut, nullptr, sizeof(NiPoint3));
  EXPECT_EQ(pkOut[0], NiPoint3(0, 0, 0));
  EXPECT_FALSE(spSkin->ComputeSkinnedBound(kBound));

  spRoot = nullptr;  // the root parent goes too
  EXPECT_EQ(spSkin->GetRootParent(), nullptr);
  MAVODeleteArray(pkModel);
  MAVODeleteArray(pkOut);
}

TEST_F(NiSkinTest, AnnouncedCountsLargerThanTheFileFail) {
  struct Case {
    const char* m_pcName;
    NiGeomBytes m_kBytes;
  };
  std::vector<Case> kCases(3);
  kCases[0].m_pcName = "bones";
  kCases[0].m_kBytes.Header(0x04020100, 1).Str("NiSkinData").Identity().U32(0x10000000).U32(0).U8(1);
  kCases[1].m_pcName = "weights";
  kCases[1].m_kBytes.Header(0x04020100, 1).Str("NiSkinData").Identity().U32(1).U32(0).U8(1);
  kCases[1].m_kBytes.Identity().Floats({0, 0, 0, 1}).U16(0xFFFF).U16(0).F32(1);
  kCases[2].m_pcName = "partition arrays";
  kCases[2].m_kBytes.Header(0x04020100, 1).Str("NiSkinPartition").U32(1);
  kCases[2].m_kBytes.U16(0xFFFF).U16(0).U16(0).U16(0).U16(0xFFFF).U16(0);
  for (Case& kCase : kCases) {
    kCase.m_kBytes.Top({0});
    NiStream kIn;
    EXPECT_FALSE(kCase.m_kBytes.Load(kIn)) << kCase.m_pcName;
    EXPECT_EQ(NiStream::GetLastError(), NiStream::kErrorEndOfFile) << kCase.m_pcName;
  }
}

}  // namespace
