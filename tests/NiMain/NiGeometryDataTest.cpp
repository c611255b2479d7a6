// The vertex store: bounds from the constructor and ReplaceArrays, array
// ownership, texture sets, the NIF record in its old and current forms,
// equality and viewer strings, and files that announce more than they hold.
#include <gtest/gtest.h>

#include "tests/NiMain/NiGeometryTestObjects.h"

namespace {

// The round-trip cases and the truncated-file cases share this version; it is above 0x04010000, so
// its presence flags take one byte.
constexpr u32 kCurrent = 0x04020100;

// Allocates with MAVO_NEW_ARRAY because the result goes to ReplaceArrays, which takes the array
// over; the tests never free it themselves.
NiPoint3* Points(std::initializer_list<NiPoint3> kPoints) {
  NiPoint3* pkArray = MAVO_NEW_ARRAY(NiPoint3, kPoints.size());
  u32 i = 0;
  for (const NiPoint3& kPoint : kPoints) pkArray[i++] = kPoint;
  return pkArray;
}

// Entry i is (fBase + i, -i), so Coords(2, 5) gives (5, 0) and (6, -1).
NiPoint2* Coords(u32 uiCount, f32 fBase) {
  NiPoint2* pkArray = MAVO_NEW_ARRAY(NiPoint2, uiCount);
  for (u32 i = 0; i < uiCount; ++i) pkArray[i] = NiPoint2(fBase + f32(i), -f32(i));
  return pkArray;
}

class NiGeometryDataTest : public ::testing::Test {
 protected:
  void SetUp() override { NiRegisterGeometryTestClasses(); }
};

TEST_F(NiGeometryDataTest, ConstructorBoundAndTextureSets) {
  NiRefPtr<NiTestTriData> spData = MAVO_NEW NiTestTriData;
  spData->ReplaceArrays(3, Points({{0, 0, 0}, {4, 0, 0}, {0, 2, 0}}), nullptr, nullptr, Coords(3, 0));
  // The centre is the middle of the extents, x 0..4 and y 0..2, not the average of the points. The
  // radius reaches the farthest vertex: from (2, 1, 0) to a corner is sqrt(4 + 1).
  EXPECT_EQ(spData->GetBound(), NiBound(NiPoint3(2, 1, 0), std::sqrt(5.0f)));
  EXPECT_EQ(spData->GetTextureSets(), 1);
  EXPECT_EQ(spData->GetTextureSet(0), spData->GetTextures());
  // An index past the last set answers null, not a pointer behind the coordinates.
  EXPECT_EQ(spData->GetTextureSet(1), nullptr);

  // Without positions: the zero sphere; ids count up per construction.
  NiRefPtr<NiTestTriData> spEmpty = MAVO_NEW NiTestTriData;
  EXPECT_EQ(spEmpty->GetBound(), NiBound());
  EXPECT_EQ(spEmpty->GetTextureSet(0), nullptr);
  // The difference is cut to 16 bits so that a counter wrapping between the two constructions
  // still passes: 0 - 65535 becomes 1. No other geometry data may be constructed between the two.
  EXPECT_EQ(u16(spEmpty->GetDataID() - spData->GetDataID()), 1);
}

TEST_F(NiGeometryDataTest, ReplaceArraysKeepsItsOwnArraysAndTheBoundWithoutPositions) {
  NiRefPtr<NiTestTriData> spData = MAVO_NEW NiTestTriData;
  NiPoint3* pkPoints = Points({{0, 0, 0}, {2, 0, 0}});
  NiPoint3* pkNormals = Points({{0, 0, 1}, {0, 0, 1}});
  spData->ReplaceArrays(2, pkPoints, pkNormals, nullptr, Coords(2, 5));
  // Taken by value, since the next call works on the same object: centre (1, 0, 0), radius 1.
  const NiBound kBound = spData->GetBound();

  // The same pointers come back: nothing is freed (the sanitizer build
  // would see the reads below touch freed memory).
  spData->ReplaceArrays(2, nullptr, pkNormals, nullptr, nullptr);
  EXPECT_EQ(spData->GetNormals(), pkNormals);
  EXPECT_EQ(pkNormals[1], NiPoint3(0, 0, 1));
  EXPECT_EQ(spData->GetVertices(), nullptr);
  EXPECT_EQ(spData->GetTextureSets(), 0);
  EXPECT_EQ(spData->GetBound(), kBound);

  // With positions present the bound is computed afresh, and a single point gives a sphere of
  // radius zero around it.
  spData->ReplaceArrays(1, Points({{7, 7, 7}}), pkNormals, nullptr, nullptr);
  EXPECT_EQ(spData->GetBound(), NiBound(NiPoint3(7, 7, 7), 0.0f));
}

// Without the request, CreateNormals allocates only when there are no normals and otherwise leaves
// them alone. With it, the existing array is zeroed in place, which is why the last check can
// still read through pkNormals.
TEST_F(NiGeometryDataTest, CreateNormalsClearsOnRequest) {
  NiRefPtr<NiTestTriData> spData = MAVO_NEW NiTestTriData(NiUnitTrianglePoints(), {0, 1, 2});
  spData->CreateNormals(false);
  ASSERT_NE(spData->GetNormals(), nullptr);
  NiPoint3* pkNormals = spData->GetNormals();
  pkNormals[2] = NiPoint3(1, 2, 3);
  spData->CreateNormals(false);
  EXPECT_EQ(spData->GetNormals(), pkNormals);
  EXPECT_EQ(pkNormals[2], NiPoint3(1, 2, 3));
  spData->CreateNormals(true);
  EXPECT_EQ(pkNormals[2], NiPoint3(0, 0, 0));
}

// The data record: vertex count, positions, normals, bound, colours, texture
// sets and coordinates; old files use u32 presence words and one more u32
// after the set count.
struct RecordCase {
  // Becomes the suffix of the test's name, so googletest accepts only letters, digits and
  // underscores here.
  const char* m_pcName;
  u32 m_uiVersion;
  u32 m_uiPresentWord;  // what an old file stores for "present"
};

class NiGeometryDataRecordTest : public NiGeometryDataTest, public ::testing::WithParamInterface<RecordCase> {};

// Writes one presence mark in the width the version calls for: four bytes in old files, one byte
// from 0x04010000 on.
void Presence(NiGeomBytes& kBytes, bool bOld, u32 uiWord, bool bPresent) {
  if (bOld) {
    kBytes.U32(bPresent ? uiWord : 0);
  } else {
    kBytes.U8(bPresent ? 1 : 0);
  }
}

// Builds the record by hand in the case's format, loads it, checks the fields, then saves it and
// compares both the layout and the reloaded copy.
TEST_P(NiGeometryDataRecordTest, ReadsEachFormAndWritesTheCurrentOne) {
  const RecordCase& kCase = GetParam();
  // The limit itself already belongs to the one-byte form; the FirstByteFlags case sits exactly on
  // it.
  const bool bOld = kCase.m_uiVersion < 0x04010000;
  NiGeomBytes kBytes;
  kBytes.Header(kCase.m_uiVersion, 1).Str("NiTestTriData");
  kBytes.U16(3);
  Presence(kBytes, bOld, kCase.m_uiPresentWord, true);
  kBytes.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
  Presence(kBytes, bOld, kCase.m_uiPresentWord, false);
  // Differs on purpose from the radius these positions would give, about 0.707, so the check
  // further down shows that the stored bound is kept and not recomputed.
  kBytes.Floats({0.5f, 0.5f, 0, 0.75f});
  Presence(kBytes, bOld, kCase.m_uiPresentWord, true);
  kBytes.Floats({1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1});
  // Two sets of three coordinates follow, one whole set after the other; set 1 starts at (10, 10),
  // which makes its entry 2 (10, 11).
  kBytes.U16(2);
  // A reader that did not step over this word would take it for the first coordinate, and all
  // later fields would be off by four bytes.
  if (bOld) kBytes.U32(0xDEADBEEF);
  kBytes.Floats({0, 0, 1, 0, 0, 1, 10, 10, 11, 10, 10, 11});
  // The part the derived classes read: one triangle, then its three indices.
  kBytes.U16(1).U16(0).U16(1).U16(2);
  kBytes.Top({0});

  NiStream kIn;
  ASSERT_TRUE(kBytes.Load(kIn)) << NiStream::GetLastErrorMessage();
  NiTestTriData* pkData = NiKindCast<NiTestTriData>(kIn.GetObjectAt(0));
  ASSERT_NE(pkData, nullptr);
  EXPECT_EQ(pkData->GetVertexCount(), 3);
  EXPECT_EQ(pkData->GetVertices()[1], NiPoint3(1, 0, 0));
  EXPECT_EQ(pkData->GetNormals(), nullptr);
  EXPECT_EQ(pkData->GetBound(), NiBound(NiPoint3(0.5f, 0.5f, 0), 0.75f));
  EXPECT_EQ(pkData->GetColors()[2], NiColorRGBA(0, 0, 1, 1));
  EXPECT_EQ(pkData->GetTextureSets(), 2);
  EXPECT_EQ(pkData->GetTextureSet(1)[2], NiPoint2(10, 11));
  EXPECT_EQ(pkData->GetTriangleCount(), 1);

  // Written back in the current form: one-byte presence flags and no extra
  // word; the copy reads back equal.
  const std::vector<u8> kSaved = NiSaveBytes(pkData);
  const u32 uiRecord = 48 + 4 + 13;  // header, class name
  // The record starts at byte 65. Two bytes of vertex count put the positions flag at 67, and 36
  // bytes of positions (nine floats) put the normals flag at 104.
  EXPECT_EQ(kSaved[uiRecord + 2], 1);
  EXPECT_EQ(kSaved[uiRecord + 3 + 36], 0);
  NiStream kAgain;
  ASSERT_TRUE(kAgain.LoadMemory(kSaved.data(), u32(kSaved.size())));
  EXPECT_TRUE(pkData->Equals(kAgain.GetObjectAt(0)));
  // Each of the three presence marks shrinks from four bytes to one, and the extra word goes: 9 +
  // 4 = 13 bytes less than an old file. A file already in the one-byte form keeps its size.
  EXPECT_EQ(kSaved.size(), kBytes.m_kBytes.size() - (bOld ? 3 * 3 + 4 : 0));
}

// The word 0x80000000 has a zero low byte, so a reader that cut the presence word down to a byte
// would wrongly see "absent".
INSTANTIATE_TEST_SUITE_P(Versions, NiGeometryDataRecordTest,
                         ::testing::Values(RecordCase{"Oldest", 0x0303000B, 1},
                                           RecordCase{"OldAnyNonZeroWord", 0x04000002, 0x80000000},
                                           RecordCase{"FirstByteFlags", 0x04010000, 1},
                                           RecordCase{"Current", kCurrent, 1}),
                         [](const auto& kInfo) { return std::string(kInfo.param.m_pcName); });

TEST_F(NiGeometryDataTest, EqualityLooksAtEveryArrayAndTheBound) {
  auto Make = [] { return NiRefPtr<NiTestTriData>(MAVO_NEW NiTestTriData(NiUnitTrianglePoints(), {0, 1, 2})); };
  NiRefPtr<NiTestTriData> spA = Make();
  struct Change {
    const char* m_pcName;
    void (*m_pfnApply)(NiTestTriData&);
  };
  // Each entry makes a single difference. The first hands the object its own positions back, so
  // they survive and only the colours differ; the second moves a point by 1e-7, which shows that
  // positions are compared without a tolerance.
  const Change akChanges[] = {
      {"colours on one side",
       [](NiTestTriData& k) { k.ReplaceArrays(3, k.GetVertices(), nullptr, MAVO_NEW_ARRAY(NiColorRGBA, 3), nullptr); }},
      {"a moved position", [](NiTestTriData& k) { k.GetVertices()[2].z = 1e-7f; }},
      {"another bound", [](NiTestTriData& k) { k.SetBound(NiBound(NiPoint3(), 9.0f)); }},
      {"another triangle count", [](NiTestTriData& k) { k.SetTriangleCount(0); }},
  };
  EXPECT_TRUE(spA->Equals(Make()));
  for (const Change& kChange : akChanges) {
    // A fresh copy for each change, so that no earlier difference can hide one that Equals
    // overlooks.
    NiRefPtr<NiTestTriData> spB = Make();
    kChange.m_pfnApply(*spB);
    EXPECT_FALSE(spA->Equals(spB)) << kChange.m_pcName;
  }
}

TEST_F(NiGeometryDataTest, ViewerStrings) {
  NiRefPtr<NiTestTriData> spData = MAVO_NEW NiTestTriData(NiUnitTrianglePoints(), {0, 1, 2});
  const std::vector<std::string> kLines = NiGeomViewerLines(spData);
  const std::vector<std::string> kTail(kLines.end() - 10, kLines.end());
  EXPECT_EQ(kTail[0], "--- NiGeometryData ---");
  EXPECT_EQ(kTail[1], "m_usVertices = 3");
  // Only the start is compared, because the rest of the line is an address that changes from run
  // to run.
  EXPECT_EQ(kTail[2].rfind("m_pkVertex = ", 0), 0u);
  // The unit triangle's extents have their middle at (0.5, 0.5, 0), and sqrt(0.5) prints as
  // 0.707107.
  EXPECT_EQ(kTail[4], "m_kBound = (0.5, 0.5, 0) , 0.707107");
  EXPECT_EQ(kTail[6], "m_usTextureSets = 0");
  EXPECT_EQ(kTail[8], "--- NiTriBasedGeomData ---");
  EXPECT_EQ(kTail[9], "m_usTriangles = 1");
}

// Files that announce arrays they do not hold fail to load without reading
// past their end or allocating what they announce.
TEST_F(NiGeometryDataTest, AnnouncedArraysLargerThanTheFileFail) {
  struct Case {
    const char* m_pcName;
    u16 m_usVertices;
    u16 m_usSets;
  };
  // The first case announces 65535 positions, 786420 bytes, and holds one. The second announces
  // 65535 sets of two coordinates, 1048560 bytes, and holds a single coordinate.
  for (const Case& kCase : {Case{"positions", 0xFFFF, 0}, Case{"texture sets", 2, 0xFFFF}}) {
    NiGeomBytes kBytes;
    kBytes.Header(kCurrent, 1).Str("NiTestTriData").U16(kCase.m_usVertices);
    if (kCase.m_usSets == 0) {
      kBytes.U8(1).Floats({1, 2, 3});
    } else {
      // Everything before the set count is complete and valid, so the load can fail only at the
      // coordinates.
      kBytes.U8(1).Floats({0, 0, 0, 1, 1, 1}).U8(0).Floats({0, 0, 0, 1}).U8(0).U16(kCase.m_usSets).Floats({1, 2});
    }
    NiStream kIn;
    EXPECT_FALSE(kBytes.Load(kIn)) << kCase.m_pcName;
    EXPECT_EQ(NiStream::GetLastError(), NiStream::kErrorEndOfFile) << kCase.m_pcName;
  }
}

}  // namespace
