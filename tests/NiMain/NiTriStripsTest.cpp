// Triangle strips: the winding rule of the single strip and of indexed
// strips, the strip triangle cursor in every order of asking and across data
// objects, active counts, strip normals, picks through the cursor, the two
// records in both vertex-data forms, and records whose counts or indices do
// not fit their vertices.
#include <gtest/gtest.h>

#include "NiMain/NiRayPick.h"
#include "NiMain/NiTriStrip.h"
#include "NiMain/NiTriStrips.h"
#include "tests/NiMain/NiTriangleTestObjects.h"

namespace {

class NiTriStripsTest : public ::testing::Test {
 protected:
  void SetUp() override { NiRegisterTriangleTestClasses(); }
};

NiTriStripData* MakeStrip(const std::vector<NiPoint3>& kPoints) {
  return MAVO_NEW NiTriStripData(u16(kPoints.size()), NiTrackedCopy(kPoints), nullptr, nullptr, nullptr);
}

NiTriStripsData* MakeStrips(const std::vector<NiPoint3>& kPoints, const std::vector<u16>& kLengths,
                            const std::vector<u16>& kList) {
  u32 uiTriangles = 0;
  for (u16 usLength : kLengths) uiTriangles += usLength - 2u;
  return MAVO_NEW NiTriStripsData(u16(kPoints.size()), NiTrackedCopy(kPoints), nullptr, nullptr, nullptr,
                                  u16(uiTriangles), u16(kLengths.size()), NiTrackedCopy(kLengths),
                                  NiTrackedCopy(kList));
}

std::vector<NiPoint3> Row(u32 uiCount) {
  std::vector<NiPoint3> kPoints;
  for (u32 i = 0; i < uiCount; ++i) kPoints.emplace_back(f32(i / 2), f32(i % 2), 0.0f);
  return kPoints;
}

NiCorners Ask(const NiTriBasedGeomData& kData, u16 usTriangle) {
  NiCorners kCorners{};
  kData.GetTriangleIndices(usTriangle, kCorners[0], kCorners[1], kCorners[2]);
  return kCorners;
}

TEST_F(NiTriStripsTest, SingleStripWindingAndModelTriangles) {
  NiRefPtr<NiTriStrip> spStrip = MAVO_NEW NiTriStrip(MakeStrip(Row(5)));
  NiTriStripData* pkData = spStrip->GetStripData();
  EXPECT_EQ(pkData->GetTriangleCount(), 3);
  EXPECT_EQ(NiTrianglesOf(*pkData), (std::vector<NiCorners>{{0, 1, 2}, {1, 3, 2}, {2, 3, 4}}));

  // Model triangles are in strip order, odd ones not turned round.
  NiPoint3* apkCorners[3];
  spStrip->GetModelTriangle(1, apkCorners[0], apkCorners[1], apkCorners[2]);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(apkCorners[c], pkData->GetVertices() + 1 + c);
  spStrip->GetWorldTriangle(1, apkCorners[0], apkCorners[1], apkCorners[2]);
  EXPECT_EQ(apkCorners[0], nullptr);
}

TEST_F(NiTriStripsTest, SingleStripActiveCounts) {
  struct Case {
    const char* m_pcName;
    bool m_bByVertices;
    u16 m_usAsked;
    u16 m_usTriangles;
    u16 m_usVertices;
  };
  const Case akCases[] = {
      {"two vertices", true, 2, 0, 0},        {"none", true, 0, 0, 0},
      {"four vertices", true, 4, 2, 4},       {"all vertices", true, 6, 4, 6},
      {"past the vertices", true, 9, 4, 6},   {"one triangle", false, 1, 1, 3},
      {"past the triangles", false, 9, 4, 6},
  };
  for (const Case& kCase : akCases) {
    NiRefPtr<NiTriStripData> spData = MakeStrip(Row(6));
    if (kCase.m_bByVertices) {
      spData->SetActiveVertexCount(kCase.m_usAsked);
    } else {
      spData->SetActiveTriangleCount(kCase.m_usAsked);
    }
    EXPECT_EQ(spData->GetActiveTriangleCount(), kCase.m_usTriangles) << kCase.m_pcName;
    EXPECT_EQ(spData->GetActiveVertexCount(), kCase.m_usVertices) << kCase.m_pcName;
  }
}

// Strips of 4 and 3 indices; every order of asking gives the triangles the
// winding rule gives.
TEST_F(NiTriStripsTest, CursorAnswersEveryOrderOfAsking) {
  const std::vector<u16> kLengths = {4, 3, 5};
  const std::vector<u16> kList = {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3};
  const std::vector<NiCorners> kExpected = NiReferenceStripTriangles(kLengths, kList);
  ASSERT_EQ(kExpected.size(), 6u);
  EXPECT_EQ(kExpected[2], (NiCorners{4, 5, 6}));
  NiRefPtr<NiTriStripsData> spData = MakeStrips(Row(8), kLengths, kList);

  const std::vector<std::vector<u16>> kOrders = {
      {0, 1, 2, 3, 4, 5}, {0, 1, 2, 0}, {5, 4, 3, 2, 1, 0}, {2, 3, 2, 3}, {1, 1, 1}, {4, 5, 0, 1}, {3, 0, 5},
  };
  for (const std::vector<u16>& kOrder : kOrders) {
    for (u16 usTriangle : kOrder) {
      EXPECT_EQ(Ask(*spData, usTriangle), kExpected[usTriangle]) << "triangle " << usTriangle;
    }
  }
}

// The cursor belongs to one data object at a time: another object, new
// strips in the same object, or a new object in a dead one's place never
// continue from it. Data ids wrap at 16 bits, so two live objects may carry
// the same id; they are still told apart.
TEST_F(NiTriStripsTest, CursorIsNeverTakenOverByOtherStrips) {
  const std::vector<u16> kLengthsA = {4, 3};
  const std::vector<u16> kListA = {0, 1, 2, 3, 4, 5, 6};
  const std::vector<u16> kLengthsB = {3, 4};
  const std::vector<u16> kListB = {6, 5, 4, 3, 2, 1, 0};
  const std::vector<NiCorners> kExpectedA = NiReferenceStripTriangles(kLengthsA, kListA);
  const std::vector<NiCorners> kExpectedB = NiReferenceStripTriangles(kLengthsB, kListB);

  NiRefPtr<NiTriStripsData> spA = MakeStrips(Row(7), kLengthsA, kListA);
  NiRefPtr<NiTriStripsData> spB = MakeStrips(Row(7), kLengthsB, kListB);
  for (u16 t = 0; t < 3; ++t) {
    EXPECT_EQ(Ask(*spA, t), kExpectedA[t]) << "A " << t;
    EXPECT_EQ(Ask(*spB, t), kExpectedB[t]) << "B " << t;
  }

  // Same data id: make objects until the id comes round again.
  NiRefPtr<NiTriStripsData> spTwin;
  for (u32 i = 0; i < 0x10000 && spTwin == nullptr; ++i) {
    NiRefPtr<NiTriStripsData> spNext = MAVO_NEW NiTriStripsData;
    if (spNext->GetDataID() == spA->GetDataID()) spTwin = spNext;
  }
  ASSERT_NE(spTwin, nullptr);
  spTwin->ReplaceArrays(7, NiTrackedCopy(Row(7)), nullptr, nullptr, nullptr);
  spTwin->SetTriangleCount(3);
  spTwin->SetStrips(2, NiTrackedCopy(kLengthsB), NiTrackedCopy(kListB));
  EXPECT_EQ(Ask(*spA, 0), kExpectedA[0]);
  EXPECT_EQ(Ask(*spTwin, 1), kExpectedB[1]);
  EXPECT_EQ(Ask(*spA, 1), kExpectedA[1]);

  // New strips in the middle of a sequential walk.
  EXPECT_EQ(Ask(*spA, 2), kExpectedA[2]);
  spA->SetStrips(2, NiTrackedCopy(kLengthsB), NiTrackedCopy(kListB));
  EXPECT_EQ(Ask(*spA, 0), kExpectedB[0]);
  EXPECT_EQ(Ask(*spA, 1), kExpectedB[1]);

  // A new object, likely in the block the last one used.
  spB = nullptr;
  spB = MakeStrips(Row(7), kLengthsA, kListA);
  EXPECT_EQ(Ask(*spB, 2), kExpectedA[2]);
}

// Smooth normals of a folded strip against plainly computed ones (the face
// normals are made unit through the table root, so a tolerance applies);
// inactive triangles add nothing and inactive vertices keep zero.
TEST_F(NiTriStripsTest, SingleStripNormals) {
  const std::vector<NiPoint3> kPoints = {{0, 0, 0}, {1, 0, 0.5f}, {0, 1, 0}, {1, 1, -0.25f}, {0, 2, 1}, {1, 2, 0}};
  for (u16 usActive : {u16(4), u16(2)}) {
    NiRefPtr<NiTriStripData> spData = MakeStrip(kPoints);
    spData->SetActiveTriangleCount(usActive);
    spData->CalculateNormals();
    std::vector<NiCorners> kTriangles = NiTrianglesOf(*spData);
    kTriangles.resize(usActive);
    NiExpectNormalsNear(spData->GetNormals(), NiReferenceSmoothNormals(kPoints, kTriangles), 1e-2f);
    EXPECT_EQ(spData->GetRevisionID() & NiGeometryData::NORMAL_MASK, NiGeometryData::NORMAL_MASK);
  }
}

TEST_F(NiTriStripsTest, StripsNormals) {
  struct Case {
    const char* m_pcName;
    std::vector<NiPoint3> m_kPoints;
    std::vector<u16> m_kLengths;
    std::vector<u16> m_kList;
  };
  const Case akCases[] = {
      // The second strip starts over with the even corner order: its
      // counter-clockwise first triangle faces +z.
      {"alternation restarts per strip",
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {3, 0, 0}, {4, 0, 0}, {3, 1, 0}},
       {4, 3},
       {0, 1, 2, 3, 4, 5, 6}},
      // A repeated index joins two runs: the degenerate triangles add
      // nothing and the triangles after them keep facing +z.
      {"degenerate join", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 2, 0}, {1, 1, 0}}, {6}, {0, 1, 2, 2, 3, 4}},
      {"folded strips",
       {{0, 0, 0}, {1, 0, 0.5f}, {0, 1, 0}, {1, 1, -0.25f}, {0, 2, 1}, {1, 2, 0}},
       {5, 4},
       {0, 1, 2, 3, 4, 5, 4, 3, 2}},
  };
  for (const Case& kCase : akCases) {
    NiRefPtr<NiTriStripsData> spData = MakeStrips(kCase.m_kPoints, kCase.m_kLengths, kCase.m_kList);
    spData->CalculateNormals();
    const std::vector<NiPoint3> kReference =
        NiReferenceSmoothNormals(kCase.m_kPoints, NiReferenceStripTriangles(kCase.m_kLengths, kCase.m_kList));
    SCOPED_TRACE(kCase.m_pcName);
    NiExpectNormalsNear(spData->GetNormals(), kReference, 1e-2f);
    if (kCase.m_kPoints[1].z == 0.0f) {
      for (u32 i = 0; i < kCase.m_kPoints.size(); ++i) EXPECT_NEAR(spData->GetNormals()[i].z, 1.0f, 1e-6f);
    }
  }
}

// The pick walks the strips through the cursor: a hit in the second strip
// names its triangle number and its corners.
TEST_F(NiTriStripsTest, PickNamesTheStripTriangle) {
  NiRefPtr<NiTriStrips> spStrips = MAVO_NEW NiTriStrips(MakeStrips(
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {3, 0, 0}, {4, 0, 0}, {3, 1, 0}}, {4, 3}, {0, 1, 2, 3, 4, 5, 6}));
  spStrips->Update(0.0f);
  NiRayPick kPick;
  EXPECT_TRUE(spStrips->PickRay(NiPoint3(3.25f, 0.25f, 5), NiPoint3(0, 0, -1), kPick));
  ASSERT_EQ(kPick.GetResults().GetEffectiveSize(), 1u);
  const NiRayPickRecord* pkRecord = kPick.GetResults().GetAt(0);
  EXPECT_EQ(pkRecord->m_usTriangleIndex, 2);
  EXPECT_EQ(pkRecord->m_ausVertexIndex[0], 4);
  EXPECT_EQ(pkRecord->m_ausVertexIndex[1], 5);
  EXPECT_EQ(pkRecord->m_ausVertexIndex[2], 6);
}

// Both records after the vertex data of either form; written back in the
// current form, byte for byte as a current file holds them.
TEST_F(NiTriStripsTest, RecordsInEitherVertexForm) {
  const std::vector<NiPoint3> kPoints = Row(6);
  auto StripFile = [&](u32 uiVersion) {
    NiGeomBytes kBytes;
    kBytes.Header(uiVersion, 2).Str("NiTriStripData");
    NiVertexRecord(kBytes, uiVersion, kPoints);
    kBytes.U16(4).U16(3);  // triangles, active triangles
    kBytes.Str("NiTriStripsData");
    NiVertexRecord(kBytes, uiVersion, kPoints);
    kBytes.U16(4).U16(2).U16(4).U16(4).U16(0).U16(1).U16(2).U16(3).U16(5).U16(4).U16(3).U16(2);
    return kBytes.Top({0, 1});
  };
  for (u32 uiVersion : {kNiOldestVersion, kNiCurrentVersion}) {
    SCOPED_TRACE(uiVersion);
    NiStream kIn;
    ASSERT_TRUE(StripFile(uiVersion).Load(kIn)) << NiStream::GetLastErrorMessage();
    NiTriStripData* pkStrip = NiKindCast<NiTriStripData>(kIn.GetObjectAt(0));
    NiTriStripsData* pkStrips = NiKindCast<NiTriStripsData>(kIn.GetObjectAt(1));
    ASSERT_NE(pkStrip, nullptr);
    ASSERT_NE(pkStrips, nullptr);
    EXPECT_EQ(pkStrip->GetTriangleCount(), 4);
    EXPECT_EQ(pkStrip->GetActiveTriangleCount(), 3);
    EXPECT_EQ(pkStrips->GetStripCount(), 2);
    EXPECT_EQ(NiTrianglesOf(*pkStrips), (std::vector<NiCorners>{{0, 1, 2}, {2, 1, 3}, {5, 4, 3}, {3, 4, 2}}));

    NiStream kOut;
    kOut.AddTopObject(pkStrip);
    kOut.AddTopObject(pkStrips);
    u8* pucBuffer = nullptr;
    u32 uiSize = 0;
    ASSERT_TRUE(kOut.SaveMemory(pucBuffer, uiSize));
    const std::vector<u8> kSaved(pucBuffer, pucBuffer + uiSize);
    MAVOFree(pucBuffer);
    EXPECT_EQ(kSaved, StripFile(kNiCurrentVersion).m_kBytes);

    // The active count is not compared; the strips are.
    NiStream kAgain;
    ASSERT_TRUE(kAgain.LoadMemory(kSaved.data(), u32(kSaved.size())));
    NiTriStripsData* pkCopy = NiKindCast<NiTriStripsData>(kAgain.GetObjectAt(1));
    EXPECT_TRUE(pkStrips->Equals(pkCopy));
    pkCopy->GetStripLists()[7] = 1;
    EXPECT_FALSE(pkStrips->Equals(pkCopy));
    NiKindCast<NiTriStripData>(kAgain.GetObjectAt(0))->SetActiveTriangleCount(0);
    EXPECT_TRUE(pkStrip->Equals(kAgain.GetObjectAt(0)));
  }
}

// Strip records whose counts or indices reach past their vertices load
// without triangles; the file goes on being read at the right place, and
// nothing reads or writes past the arrays afterwards.
TEST_F(NiTriStripsTest, RecordsReachingPastTheirVerticesLoadWithoutTriangles) {
  struct Case {
    const char* m_pcName;
    const char* m_pcClass;
    u16 m_usTriangles;
    std::vector<u16> m_kTail;  // after the triangle count
  };
  const Case akCases[] = {
      {"strip triangles past the vertices", "NiTriStripData", 3, {3}},
      {"strip index past the vertices", "NiTriStripsData", 2, {1, 4, 0, 1, 2, 4}},
      {"lengths past the index list", "NiTriStripsData", 1, {1, 4, 0, 1, 2}},
      {"lengths short of the index list", "NiTriStripsData", 2, {1, 3, 0, 1, 2, 3}},
      {"index count past 16 bits", "NiTriStripsData", 0xFFFF, {1, 1, 0}},
  };
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.m_pcName);
    NiGeomBytes kBytes;
    kBytes.Header(kNiCurrentVersion, 3).Str(kCase.m_pcClass);
    NiVertexRecord(kBytes, kNiCurrentVersion, Row(4));
    kBytes.U16(kCase.m_usTriangles);
    for (u16 usValue : kCase.m_kTail) kBytes.U16(usValue);
    kBytes.Str("NiTriStrips").AVObject().U32(0).U32(NiStream::kNullLink);
    kBytes.Str("NiTriStripData");
    NiVertexRecord(kBytes, kNiCurrentVersion, Row(5));
    kBytes.U16(3).U16(3).Top({1, 2});

    NiStream kIn;
    ASSERT_TRUE(kBytes.Load(kIn)) << NiStream::GetLastErrorMessage();
    NiTriStripData* pkAfter = NiKindCast<NiTriStripData>(kIn.GetObjectAt(1));
    ASSERT_NE(pkAfter, nullptr);
    EXPECT_EQ(pkAfter->GetVertexCount(), 5);
    EXPECT_EQ(pkAfter->GetActiveTriangleCount(), 3);

    NiTriStrips* pkGeometry = NiKindCast<NiTriStrips>(kIn.GetObjectAt(0));
    ASSERT_NE(pkGeometry, nullptr);
    NiTriBasedGeomData* pkData = pkGeometry->GetTriData();
    ASSERT_NE(pkData, nullptr);
    EXPECT_EQ(pkData->GetTriangleCount(), 0);
    EXPECT_EQ(pkData->GetActiveTriangleCount(), 0);
    if (NiTriStripsData* pkStrips = NiKindCast<NiTriStripsData>(pkData)) {
      EXPECT_EQ(pkStrips->GetStripCount(), 0);
      EXPECT_EQ(pkStrips->GetStripLists(), nullptr);
    }
    pkData->CalculateNormals();
    pkGeometry->Update(0.0f);
    NiRayPick kPick;
    EXPECT_FALSE(pkGeometry->PickRay(NiPoint3(0.25f, 0.25f, 5), NiPoint3(0, 0, -1), kPick));
  }
}

}  // namespace
