// Triangle shapes: shapes built from arrays and their triangle access, smooth
// normals with and without shared-normal groups, the index pool that holds
// the groups, dynamic data and its active counts, vertex remapping, the
// records in either vertex-data form, and records whose lists or groups name
// vertices they do not have.
#include <gtest/gtest.h>

#include "NiMain/NiRayPick.h"
#include "NiMain/NiTriShapeDynamicData.h"
#include "tests/NiMain/NiTriangleTestObjects.h"

namespace {

class NiTriShapeTest : public ::testing::Test {
 protected:
  void SetUp() override { NiRegisterTriangleTestClasses(); }
  NiCollisionHooksGuard m_kCollisionGuard{NiGetTriBasedGeomHooks()};
};

NiTriShape* MakeShape(const std::vector<NiPoint3>& kPoints, const std::vector<u16>& kList) {
  return MAVO_NEW NiTriShape(u16(kPoints.size()), NiTrackedCopy(kPoints), nullptr, nullptr, nullptr,
                             u16(kList.size() / 3), NiTrackedCopy(kList));
}

// A shape data record: the vertex data, the triangle count, the index list
// and the groups (one list per group; none at all for an empty vector).
struct ShapeRecord {
  const char* m_pcClass = "NiTriShapeData";
  std::vector<NiPoint3> m_kPoints;
  u16 m_usTriangles = 0;
  std::vector<u16> m_kList;
  std::vector<std::vector<u16>> m_kGroups;
  u16 m_usActiveVertices = 0;
  u16 m_usActiveTriangles = 0;

  void Write(NiGeomBytes& kBytes, u32 uiVersion) const {
    kBytes.Str(m_pcClass);
    NiVertexRecord(kBytes, uiVersion, m_kPoints);
    kBytes.U16(m_usTriangles).U32(u32(m_kList.size()));
    for (u16 usIndex : m_kList) kBytes.U16(usIndex);
    kBytes.U16(u16(m_kGroups.size()));
    for (const std::vector<u16>& kGroup : m_kGroups) {
      kBytes.U16(u16(kGroup.size()));
      for (u16 usIndex : kGroup) kBytes.U16(usIndex);
    }
    if (std::string(m_pcClass) == "NiTriShapeDynamicData") kBytes.U16(m_usActiveVertices).U16(m_usActiveTriangles);
  }
  NiGeomBytes File(u32 uiVersion) const {
    NiGeomBytes kBytes;
    kBytes.Header(uiVersion, 1);
    Write(kBytes, uiVersion);
    return kBytes.Top({0});
  }
};

// Loads the record alone; the data it made, or null.
NiRefPtr<NiTriShapeData> Load(const ShapeRecord& kRecord, u32 uiVersion = kNiCurrentVersion) {
  NiStream kIn;
  if (!kRecord.File(uiVersion).Load(kIn)) return nullptr;
  return NiKindCast<NiTriShapeData>(kIn.GetObjectAt(0));
}

TEST_F(NiTriShapeTest, ShapeFromArraysAndTriangleAccess) {
  NiRefPtr<NiTriShape> spShape = MakeShape(NiUnitTrianglePoints(), {0, 1, 2});
  NiTriShapeData* pkData = spShape->GetShapeData();
  ASSERT_NE(pkData, nullptr);
  EXPECT_EQ(pkData->GetTriListLength(), 3u);
  EXPECT_EQ(pkData->GetSharedNormalGroupCount(), 0);
  EXPECT_EQ(pkData->GetSharedNormalGroups(), nullptr);
  u16 usPrimitives = 0;
  u16* pusLengths = nullptr;
  u16* pusList = nullptr;
  u32 uiIndices = 0;
  pkData->GetIndexData(usPrimitives, pusLengths, pusList, uiIndices);
  EXPECT_EQ(usPrimitives, 1);
  EXPECT_EQ(pusLengths, nullptr);
  EXPECT_EQ(pusList, pkData->GetTriList());
  EXPECT_EQ(uiIndices, 3u);

  NiPoint3* apkCorners[3];
  spShape->GetModelTriangle(0, apkCorners[0], apkCorners[1], apkCorners[2]);
  EXPECT_EQ(apkCorners[2], pkData->GetVertices() + 2);
  spShape->GetWorldTriangle(0, apkCorners[0], apkCorners[1], apkCorners[2]);
  EXPECT_EQ(apkCorners[0], nullptr);

  // Lists past 21,845 triangles: the last triangle reads its own entries,
  // not entries wrapped round to the start of the list.
  const u32 uiEntries = 3 * 21846;
  std::vector<u16> kList(uiEntries);
  for (u32 i = 0; i < uiEntries; ++i) kList[i] = u16(i % 1000);
  NiRefPtr<NiTriShapeData> spLong =
      MAVO_NEW NiTriShapeData(1000, nullptr, nullptr, nullptr, nullptr, 21846, NiTrackedCopy(kList));
  NiCorners kCorners{};
  spLong->GetTriangleIndices(21845, kCorners[0], kCorners[1], kCorners[2]);
  EXPECT_EQ(kCorners, (NiCorners{kList[65535], kList[65536], kList[65537]}));
}

// Smooth normals against plainly computed ones (a tolerance: face normals
// are made unit through the table root). Two triangles meet along an edge
// through copies of its vertices (1 = 3, 2 = 4): without groups each copy
// has its own triangle's normal; with groups naming each other's copies,
// both copies get the sum of the two.
TEST_F(NiTriShapeTest, NormalsWithAndWithoutSharedGroups) {
  const std::vector<NiPoint3> kPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
  const std::vector<u16> kList = {0, 1, 2, 3, 5, 4};
  const NiPoint3 kA = NiReferenceFaceNormal(kPoints[0], kPoints[1], kPoints[2]);
  const NiPoint3 kB = NiReferenceFaceNormal(kPoints[3], kPoints[5], kPoints[4]);
  NiPoint3 kBoth = kA + kB;
  kBoth *= 1.0f / kBoth.Length();
  const std::vector<std::vector<u16>> kGroups = {{}, {3}, {4}, {1}, {2}, {}};

  struct Case {
    const char* m_pcName;
    std::vector<std::vector<u16>> m_kGroups;
    std::vector<NiPoint3> m_kExpected;
  };
  const Case akCases[] = {
      {"no groups", {}, {kA, kA, kA, kB, kB, kB}},
      {"groups", kGroups, {kA, kBoth, kBoth, kBoth, kBoth, kB}},
      {"groups of another count", {{}, {3}, {4}, {1}, {2}}, {kA, kA, kA, kB, kB, kB}},
  };
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.m_pcName);
    ShapeRecord kRecord;
    kRecord.m_kPoints = kPoints;
    kRecord.m_usTriangles = 2;
    kRecord.m_kList = kList;
    kRecord.m_kGroups = kCase.m_kGroups;
    NiRefPtr<NiTriShapeData> spData = Load(kRecord);
    ASSERT_NE(spData, nullptr);
    spData->CalculateNormals();
    NiExpectNormalsNear(spData->GetNormals(), kCase.m_kExpected, 1e-2f);
    EXPECT_EQ(spData->GetRevisionID() & NiGeometryData::NORMAL_MASK, NiGeometryData::NORMAL_MASK);
  }

  // A folded shape built from arrays.
  const std::vector<NiPoint3> kFolded = {{0, 0, 0}, {2, 0, 0.5f}, {0, 2, 0}, {2, 2, -1}, {4, 1, 2}};
  const std::vector<u16> kFoldedList = {0, 1, 2, 2, 1, 3, 1, 4, 3};
  NiRefPtr<NiTriShape> spShape = MakeShape(kFolded, kFoldedList);
  spShape->CalculateNormals();
  NiExpectNormalsNear(spShape->GetShapeData()->GetNormals(),
                      NiReferenceSmoothNormals(kFolded, NiTrianglesOf(*spShape->GetShapeData())), 1e-2f);
}

// Groups sit in pool blocks: the first holds one index per group, a later
// one twice the head block's, and always at least the group that needs it
// (here 11 indices after a head of 5, then 25 after a head of 11).
TEST_F(NiTriShapeTest, IndexPoolBlocksHoldTheirGroups) {
  ShapeRecord kRecord;
  kRecord.m_kGroups = {{3}, {0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2}, {}, {2, 0}, std::vector<u16>(25, 4)};
  kRecord.m_kPoints.resize(kRecord.m_kGroups.size());
  NiRefPtr<NiTriShapeData> spData = Load(kRecord);
  ASSERT_NE(spData, nullptr);
  ASSERT_EQ(spData->GetSharedNormalGroupCount(), kRecord.m_kGroups.size());
  for (u32 i = 0; i < kRecord.m_kGroups.size(); ++i) {
    const NiTriShapeData::SharedNormalGroup& kGroup = spData->GetSharedNormalGroups()[i];
    const std::vector<u16>& kExpected = kRecord.m_kGroups[i];
    ASSERT_EQ(kGroup.m_usCount, kExpected.size()) << "group " << i;
    if (kExpected.empty()) {
      EXPECT_EQ(kGroup.m_pusIndices, nullptr);
      continue;
    }
    EXPECT_EQ(std::vector<u16>(kGroup.m_pusIndices, kGroup.m_pusIndices + kGroup.m_usCount), kExpected);
    // The list lies whole inside one block.
    bool bInside = false;
    for (const NiTriShapeData::PoolBlock* pkBlock = spData->GetIndexPool(); pkBlock; pkBlock = pkBlock->m_pkNext) {
      bInside |= kGroup.m_pusIndices >= pkBlock->m_pusArray &&
                 kGroup.m_pusIndices + kGroup.m_usCount <= pkBlock->m_pusArray + pkBlock->m_usCapacity;
    }
    EXPECT_TRUE(bInside) << "group " << i;
  }
  std::vector<u16> kCapacities;
  for (const NiTriShapeData::PoolBlock* pkBlock = spData->GetIndexPool(); pkBlock; pkBlock = pkBlock->m_pkNext) {
    kCapacities.push_back(pkBlock->m_usCapacity);
  }
  EXPECT_EQ(kCapacities, (std::vector<u16>{25, 11, 5}));
}

// Dynamic data: only the active vertices and triangles take part; the
// counts are stored as given and read from the record.
TEST_F(NiTriShapeTest, DynamicDataActiveCounts) {
  NiRefPtr<NiTriShapeDynamicData> spEmpty = MAVO_NEW NiTriShapeDynamicData;
  EXPECT_EQ(spEmpty->GetActiveVertexCount(), 0);
  EXPECT_EQ(spEmpty->GetActiveTriangleCount(), 0);

  struct Case {
    const char* m_pcName;
    u16 m_usActiveVertices;
    u16 m_usActiveTriangles;
    u16 m_usDrawnTriangles;
    u32 m_uiNonZeroNormals;
  };
  const Case akCases[] = {
      {"nothing active", 0, 0, 0, 0},
      {"first triangle", 3, 1, 1, 3},
      {"everything", 6, 2, 2, 6},
      {"counts past the arrays", 60000, 9, 2, 6},
  };
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.m_pcName);
    ShapeRecord kRecord;
    kRecord.m_pcClass = "NiTriShapeDynamicData";
    kRecord.m_kPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {6, 5, 5}, {5, 5, 6}};
    kRecord.m_usTriangles = 2;
    kRecord.m_kList = {0, 1, 2, 3, 4, 5};
    kRecord.m_usActiveVertices = kCase.m_usActiveVertices;
    kRecord.m_usActiveTriangles = kCase.m_usActiveTriangles;
    NiRefPtr<NiTriShapeData> spData = Load(kRecord);
    ASSERT_NE(spData, nullptr);
    EXPECT_EQ(spData->GetActiveVertexCount(), kCase.m_usActiveVertices);
    EXPECT_EQ(spData->GetActiveTriangleCount(), kCase.m_usActiveTriangles);
    u16 usPrimitives = 0;
    u16* pusLengths = nullptr;
    u16* pusList = nullptr;
    u32 uiIndices = 0;
    spData->GetIndexData(usPrimitives, pusLengths, pusList, uiIndices);
    EXPECT_EQ(usPrimitives, kCase.m_usDrawnTriangles);
    EXPECT_EQ(uiIndices, 3u * kCase.m_usDrawnTriangles);
    EXPECT_EQ(NiSaveBytes(spData), kRecord.File(kNiCurrentVersion).m_kBytes);

    spData->CalculateNormals();
    u32 uiNonZero = 0;
    for (u32 i = 0; i < 6; ++i) uiNonZero += spData->GetNormals()[i] == NiPoint3::kZero ? 0 : 1;
    EXPECT_EQ(uiNonZero, kCase.m_uiNonZeroNormals);
    EXPECT_EQ(spData->GetRevisionID() & NiGeometryData::NORMAL_MASK, NiGeometryData::NORMAL_MASK);
  }
}

// Remapping moves every array's entries to their new places, texture sets
// and all; dropped vertices leave nothing behind.
TEST_F(NiTriShapeTest, RemapVertices) {
  struct Case {
    const char* m_pcName;
    u16 m_usVertices;
    std::vector<u32> m_kMap;
  };
  const Case akCases[] = {
      {"identity", 4, {0, 1, 2, 3}},
      {"reversed", 4, {3, 2, 1, 0}},
      {"dropped and grown", 5, {4, 0xFFFFFFFF, 0, 2}},
      {"places past the new count", 2, {1, 0, 2, 0x10000}},
  };
  const std::vector<NiPoint3> kPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.m_pcName);
    NiLoggingRenderer::ms_kLog.clear();
    NiInstallFakeCollision();
    std::vector<NiPoint3> kNormals;
    std::vector<NiColorRGBA> kColors;
    std::vector<NiPoint2> kTexture;
    for (u32 i = 0; i < 4; ++i) {
      kNormals.emplace_back(0, 0, f32(i));
      kColors.emplace_back(f32(i), 0, 0, 1);
    }
    for (u32 i = 0; i < 8; ++i) kTexture.emplace_back(f32(i), f32(i / 4));
    NiRefPtr<NiTriShape> spShape =
        MAVO_NEW NiTriShape(4, NiTrackedCopy(kPoints), NiTrackedCopy(kNormals), NiTrackedCopy(kColors),
                            NiTrackedCopy(kTexture), 1, NiTrackedCopy(std::vector<u16>{0, 1, 2}));
    NiTriShapeData* pkData = spShape->GetShapeData();
    pkData->SetTextureSets(2);
    spShape->CreateCollisionData(1);
    ASSERT_NE(spShape->GetOBBRoot(), nullptr);

    spShape->RemapVertices(kCase.m_usVertices, kCase.m_kMap.data());
    const u32 uiNew = kCase.m_usVertices;
    EXPECT_EQ(pkData->GetVertexCount(), uiNew);
    EXPECT_EQ(pkData->GetTextureSets(), 2);
    EXPECT_EQ(spShape->GetOBBRoot(), nullptr);
    EXPECT_EQ(MAVOBlockSize(spShape->GetWorldVertices()), uiNew * sizeof(NiPoint3));
    std::vector<bool> kFilled(uiNew, false);
    for (u32 i = 0; i < 4; ++i) {
      const u32 uiTo = kCase.m_kMap[i];
      if (uiTo >= uiNew) continue;
      kFilled[uiTo] = true;
      EXPECT_EQ(pkData->GetVertices()[uiTo], kPoints[i]);
      EXPECT_EQ(pkData->GetNormals()[uiTo], kNormals[i]);
      EXPECT_EQ(pkData->GetColors()[uiTo], kColors[i]);
      EXPECT_EQ(pkData->GetTextureSet(0)[uiTo], kTexture[i]);
      EXPECT_EQ(pkData->GetTextureSet(1)[uiTo], kTexture[4 + i]);
    }
    for (u32 i = 0; i < uiNew; ++i) {
      if (!kFilled[i]) {
        EXPECT_EQ(pkData->GetColors()[i], NiColorRGBA(0, 0, 0, 0)) << "vertex " << i;
      }
    }
    NiRemoveCollisionFunctions();
  }
}

// Both records after the vertex data of either form, written back byte for
// byte in the current form (groups included); equality looks at the list
// and not at the groups.
TEST_F(NiTriShapeTest, RecordsInEitherVertexForm) {
  ShapeRecord kRecord;
  kRecord.m_kPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  kRecord.m_usTriangles = 2;
  kRecord.m_kList = {0, 1, 2, 2, 1, 3};
  kRecord.m_kGroups = {{}, {2}, {1, 3}, {}};
  for (const char* pcClass : {"NiTriShapeData", "NiTriShapeDynamicData"}) {
    kRecord.m_pcClass = pcClass;
    kRecord.m_usActiveVertices = 3;
    kRecord.m_usActiveTriangles = 1;
    for (u32 uiVersion : {kNiOldestVersion, kNiCurrentVersion}) {
      SCOPED_TRACE(std::string(pcClass) + " " + std::to_string(uiVersion));
      NiRefPtr<NiTriShapeData> spData = Load(kRecord, uiVersion);
      ASSERT_NE(spData, nullptr);
      EXPECT_STREQ(spData->GetTypeRecord()->GetName(), pcClass);
      EXPECT_EQ(NiTrianglesOf(*spData), (std::vector<NiCorners>{{0, 1, 2}, {2, 1, 3}}));
      EXPECT_EQ(spData->GetSharedNormalGroupCount(), 4);
      EXPECT_EQ(NiSaveBytes(spData), kRecord.File(kNiCurrentVersion).m_kBytes);
    }
    ShapeRecord kOtherGroups = kRecord;
    kOtherGroups.m_kGroups = {};
    EXPECT_TRUE(Load(kRecord)->Equals(Load(kOtherGroups)));
    ShapeRecord kOtherList = kRecord;
    kOtherList.m_kList[5] = 0;
    EXPECT_FALSE(Load(kRecord)->Equals(Load(kOtherList)));
  }
  ShapeRecord kOtherActive = kRecord;
  kOtherActive.m_usActiveTriangles = 2;
  EXPECT_FALSE(Load(kRecord)->Equals(Load(kOtherActive)));

  // No groups: nothing read or made for them.
  kRecord.m_pcClass = "NiTriShapeData";
  kRecord.m_kGroups = {};
  NiRefPtr<NiTriShapeData> spPlain = Load(kRecord);
  ASSERT_NE(spPlain, nullptr);
  EXPECT_EQ(spPlain->GetSharedNormalGroups(), nullptr);
  EXPECT_EQ(spPlain->GetIndexPool(), nullptr);
}

// Lists and groups that name vertices the data does not have, and lists too
// short for their triangles, load without triangles, list or groups; the
// file is read on at the right place.
TEST_F(NiTriShapeTest, RecordsNamingMissingVerticesLoadWithoutTriangles) {
  ShapeRecord kSound;
  kSound.m_kPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  kSound.m_usTriangles = 2;
  kSound.m_kList = {0, 1, 2, 2, 1, 3};
  kSound.m_kGroups = {{}, {2}, {1}, {}};
  struct Case {
    const char* m_pcName;
    void (*m_pfnBreak)(ShapeRecord&);
  };
  const Case akCases[] = {
      {"list index past the vertices", [](ShapeRecord& k) { k.m_kList[4] = 4; }},
      {"list shorter than its triangles", [](ShapeRecord& k) { k.m_kList.resize(5); }},
      {"group index past the vertices",
       [](ShapeRecord& k) {
         k.m_kGroups[1] = {0, 0xFFFF};
       }},
  };
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.m_pcName);
    ShapeRecord kBroken = kSound;
    kCase.m_pfnBreak(kBroken);
    NiGeomBytes kBytes;
    kBytes.Header(kNiCurrentVersion, 3);
    kBroken.Write(kBytes, kNiCurrentVersion);
    kBytes.Str("NiTriShape").AVObject().U32(0).U32(NiStream::kNullLink);
    kSound.Write(kBytes, kNiCurrentVersion);
    kBytes.Top({1, 2});
    NiStream kIn;
    ASSERT_TRUE(kBytes.Load(kIn)) << NiStream::GetLastErrorMessage();

    NiTriShapeData* pkAfter = NiKindCast<NiTriShapeData>(kIn.GetObjectAt(1));
    ASSERT_NE(pkAfter, nullptr);
    EXPECT_EQ(pkAfter->GetTriangleCount(), 2);
    EXPECT_EQ(pkAfter->GetSharedNormalGroupCount(), 4);

    NiTriShape* pkShape = NiKindCast<NiTriShape>(kIn.GetObjectAt(0));
    ASSERT_NE(pkShape, nullptr);
    NiTriShapeData* pkData = pkShape->GetShapeData();
    ASSERT_NE(pkData, nullptr);
    EXPECT_EQ(pkData->GetTriangleCount(), 0);
    EXPECT_EQ(pkData->GetTriList(), nullptr);
    EXPECT_EQ(pkData->GetSharedNormalGroups(), nullptr);
    EXPECT_EQ(pkData->GetIndexPool(), nullptr);
    pkData->CalculateNormals();
    pkShape->Update(0.0f);
    NiRayPick kPick;
    EXPECT_FALSE(pkShape->PickRay(NiPoint3(0.25f, 0.25f, 5), NiPoint3(0, 0, -1), kPick));
  }
}

}  // namespace
