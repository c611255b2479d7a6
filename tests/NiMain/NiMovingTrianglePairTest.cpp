// Two moving triangles: both forms over one table of pairs (parallel faces
// approaching, already intersecting, the exact-touch boundary, a zero span,
// corners meeting faces, crossing edges, degenerate triangles), the sort's
// tie rule, and the normal outputs. Coordinates are exactly representable,
// so the expected times and points are exact.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <ostream>
#include <string>

#include "NiMain/NiMovingTrianglePair.h"

namespace {

using Tri = std::array<NiPoint3, 3>;
using Axis = NiMovingTrianglePair::Axis;

// Triangle 1 of most rows: the right triangle with legs of 4 in z = 0.
const Tri kFloor = {NiPoint3(0, 0, 0), NiPoint3(4, 0, 0), NiPoint3(0, 4, 0)};
const NiPoint3 kStill(0, 0, 0);
const NiPoint3 kDown(0, 0, -1);

struct PairCase {
  const char* m_pcName;
  Tri m_kA;
  NiPoint3 m_kV1;
  Tri m_kB;
  NiPoint3 m_kV2;
  f32 m_fSpan;
  int m_iHit;
  f32 m_fTime;
  NiPoint3 m_kPoint;
  u32 m_uiAxis;
};

const PairCase kPairCases[] = {
    // Parallel faces: triangle 2 at height 2 comes down face on; the entry
    // is triangle 1's normal, then the in-plane axes judge the triangles
    // where they meet.
    {"parallel approach",
     kFloor,
     kStill,
     {NiPoint3(1, 1, 2), NiPoint3(3, 1, 2), NiPoint3(1, 3, 2)},
     kDown,
     4.0f,
     1,
     2.0f,
     NiPoint3(1, 1, 0),
     Axis::AXIS_N1},
    {"parallel, too slow",
     kFloor,
     kStill,
     {NiPoint3(1, 1, 2), NiPoint3(3, 1, 2), NiPoint3(1, 3, 2)},
     kDown,
     1.0f,
     0,
     0.0f,
     NiPoint3(),
     0},
    // Sliding in while coming down: inside triangle 1 when the plane is
    // reached.
    {"parallel, slides in",
     kFloor,
     kStill,
     {NiPoint3(10, 1, 2), NiPoint3(12, 1, 2), NiPoint3(10, 3, 2)},
     NiPoint3(-5, 0, -1),
     4.0f,
     1,
     2.0f,
     NiPoint3(0, 1, 0),
     Axis::AXIS_N1},
    // Beside triangle 1 when the plane is reached; it would pass over it
    // later in the span, but in-plane motion no longer counts then.
    {"parallel, reaches the plane beside",
     kFloor,
     kStill,
     {NiPoint3(10, 1, 2), NiPoint3(12, 1, 2), NiPoint3(10, 3, 2)},
     NiPoint3(-2.5f, 0, -1),
     8.0f,
     0,
     0.0f,
     NiPoint3(),
     0},
    // Ends exactly touching at the end of the span: not separated.
    {"exact touch at the span's end",
     kFloor,
     kStill,
     {NiPoint3(1, 1, 2), NiPoint3(3, 1, 2), NiPoint3(1, 3, 2)},
     kDown,
     2.0f,
     1,
     2.0f,
     NiPoint3(1, 1, 0),
     Axis::AXIS_N1},
    {"just short of touching",
     kFloor,
     kStill,
     {NiPoint3(1, 1, 2), NiPoint3(3, 1, 2), NiPoint3(1, 3, 2)},
     kDown,
     1.5f,
     0,
     0.0f,
     NiPoint3(),
     0},
    // A zero span reports only what already overlaps.
    {"zero span, apart",
     kFloor,
     kStill,
     {NiPoint3(1, 1, 2), NiPoint3(3, 1, 2), NiPoint3(1, 3, 2)},
     kDown,
     0.0f,
     0,
     0.0f,
     NiPoint3(),
     0},
    // Already intersecting: time 0, the centroid of the smaller triangle
    // (triangle 1 on a tie), no velocity term.
    {"intersecting, triangle 2 smaller",
     kFloor,
     kDown,
     {NiPoint3(1, 1, -1), NiPoint3(1, 1, 2), NiPoint3(1, 4, 2)},
     kStill,
     0.0f,
     1,
     0.0f,
     NiPoint3(1, 2, 1),
     Axis::AXIS_NONE},
    {"intersecting, equal sizes",
     {NiPoint3(0, 0, 0), NiPoint3(3, 0, 0), NiPoint3(0, 3, 0)},
     kDown,
     {NiPoint3(1, 1, -1), NiPoint3(1, 1, 2), NiPoint3(1, 4, 2)},
     kStill,
     2.0f,
     1,
     0.0f,
     NiPoint3(1, 1, 0),
     Axis::AXIS_NONE},
    // A corner of a tilted triangle lands inside the other's face.
    {"corner of triangle 2 meets the face",
     kFloor,
     kStill,
     {NiPoint3(1, 1, 1), NiPoint3(3, 1, 3), NiPoint3(1, 3, 3)},
     kDown,
     2.0f,
     1,
     1.0f,
     NiPoint3(1, 1, 0),
     Axis::AXIS_N1},
    {"corner of triangle 1 meets the face",
     {NiPoint3(1, 1, 1), NiPoint3(3, 1, 3), NiPoint3(1, 3, 3)},
     kDown,
     kFloor,
     kStill,
     2.0f,
     1,
     1.0f,
     NiPoint3(1, 1, 0),
     Axis::AXIS_N2},
    // An edge lying level lands on the face with its corner inside.
    {"edge meets the face",
     {NiPoint3(1, 1, 1), NiPoint3(3, 1, 1), NiPoint3(2, 1, 3)},
     kDown,
     kFloor,
     kStill,
     2.0f,
     1,
     1.0f,
     NiPoint3(1, 1, 0),
     Axis::AXIS_N2},
    // Two upright triangles whose edges cross: the top edge of triangle 1
    // along x, the bottom edge of triangle 2 along y coming down.
    {"crossing edges",
     {NiPoint3(-2, 0, 0), NiPoint3(2, 0, 0), NiPoint3(0, 0, -2)},
     kStill,
     {NiPoint3(0, -2, 1), NiPoint3(0, 2, 1), NiPoint3(0, 0, 3)},
     kDown,
     2.0f,
     1,
     1.0f,
     NiPoint3(0, 0, 0),
     Axis::AXIS_E1F1},
    {"crossing edges, standing still",
     {NiPoint3(-2, 0, 0), NiPoint3(2, 0, 0), NiPoint3(0, 0, -2)},
     kStill,
     {NiPoint3(0, -2, 1), NiPoint3(0, 2, 1), NiPoint3(0, 0, 3)},
     kStill,
     2.0f,
     0,
     0.0f,
     NiPoint3(),
     0},
    // A degenerate triangle 1 (collinear corners) landing flat: the face
    // contact has no plane coordinates to use and reports A0 at the time.
    {"degenerate triangle 1 lands",
     {NiPoint3(1, 1, 1), NiPoint3(2, 2, 1), NiPoint3(3, 3, 1)},
     kDown,
     kFloor,
     kStill,
     2.0f,
     1,
     1.0f,
     NiPoint3(1, 1, 0),
     Axis::AXIS_N2},
};

void PrintTo(const PairCase& c, std::ostream* pkOut) { *pkOut << c.m_pcName; }

class NiMovingTrianglePairTable : public ::testing::TestWithParam<PairCase> {};

TEST_P(NiMovingTrianglePairTable, TestAndFindAgree) {
  const PairCase& c = GetParam();
  NiMovingTrianglePair kTest(&c.m_kA[0], &c.m_kA[1], &c.m_kA[2], &c.m_kV1, &c.m_kB[0], &c.m_kB[1], &c.m_kB[2],
                             &c.m_kV2);
  EXPECT_EQ(kTest.Test(c.m_fSpan), c.m_iHit);

  NiMovingTrianglePair kFind(&c.m_kA[0], &c.m_kA[1], &c.m_kA[2], &c.m_kV1, &c.m_kB[0], &c.m_kB[1], &c.m_kB[2],
                             &c.m_kV2);
  f32 fTime = -1.0f;
  NiPoint3 kPoint(-7, -7, -7);
  NiPoint3 kNormal1, kNormal2;
  ASSERT_EQ(kFind.Find(c.m_fSpan, fTime, kPoint, true, kNormal1, kNormal2), c.m_iHit);
  if (c.m_iHit == 0) {
    // A separated pair leaves the outputs alone.
    EXPECT_EQ(fTime, -1.0f);
    EXPECT_EQ(kPoint, NiPoint3(-7, -7, -7));
    return;
  }
  EXPECT_EQ(fTime, c.m_fTime);
  EXPECT_EQ(kPoint, c.m_kPoint) << kPoint.x << ", " << kPoint.y << ", " << kPoint.z;
  EXPECT_EQ(kFind.GetContactAxis(), c.m_uiAxis);
}

INSTANTIATE_TEST_SUITE_P(Pairs, NiMovingTrianglePairTable, ::testing::ValuesIn(kPairCases),
                         [](const ::testing::TestParamInfo<PairCase>& info) {
                           std::string name;
                           for (const char* p = info.param.m_pcName; *p != 0; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

TEST(NiMovingTrianglePairTest, NormalsAreUnitFaceNormalsOrZeroAndOnlyWrittenWhenWanted) {
  // The tilted triangle's normal is (-4, -4, 4): unit length 1/sqrt(3) per
  // component; the floor's is +z.
  const Tri kTilted = {NiPoint3(1, 1, 1), NiPoint3(3, 1, 3), NiPoint3(1, 3, 3)};
  NiMovingTrianglePair kPair(&kFloor[0], &kFloor[1], &kFloor[2], &kStill, &kTilted[0], &kTilted[1], &kTilted[2],
                             &kDown);
  f32 fTime = 0.0f;
  NiPoint3 kPoint;
  NiPoint3 kNormal1(9, 9, 9), kNormal2(9, 9, 9);
  ASSERT_EQ(kPair.Find(2.0f, fTime, kPoint, false, kNormal1, kNormal2), 1);
  EXPECT_EQ(kNormal1, NiPoint3(9, 9, 9));
  EXPECT_EQ(kNormal2, NiPoint3(9, 9, 9));

  ASSERT_EQ(kPair.Find(2.0f, fTime, kPoint, true, kNormal1, kNormal2), 1);
  EXPECT_EQ(kNormal1, NiPoint3(0, 0, 1));
  const f32 fThird = 1.0f / std::sqrt(3.0f);
  EXPECT_NEAR(kNormal2.x, -fThird, 1e-6f);
  EXPECT_NEAR(kNormal2.y, -fThird, 1e-6f);
  EXPECT_NEAR(kNormal2.z, fThird, 1e-6f);

  // A degenerate triangle on either side gives a zero normal and a finite
  // point.
  const Tri kLine = {NiPoint3(1, 1, 1), NiPoint3(2, 2, 1), NiPoint3(3, 3, 1)};
  for (bool bLineFirst : {true, false}) {
    SCOPED_TRACE(bLineFirst ? "line first" : "line second");
    const Tri& kA = bLineFirst ? kLine : kFloor;
    const Tri& kB = bLineFirst ? kFloor : kLine;
    const NiPoint3 kUp(0, 0, 1);
    const NiPoint3& kV1 = bLineFirst ? kDown : kStill;
    const NiPoint3& kV2 = bLineFirst ? kStill : kDown;
    NiMovingTrianglePair kDegenerate(&kA[0], &kA[1], &kA[2], &kV1, &kB[0], &kB[1], &kB[2], &kV2);
    ASSERT_EQ(kDegenerate.Find(2.0f, fTime, kPoint, true, kNormal1, kNormal2), 1);
    EXPECT_EQ(fTime, 1.0f);
    EXPECT_TRUE(std::isfinite(kPoint.x) && std::isfinite(kPoint.y) && std::isfinite(kPoint.z));
    EXPECT_EQ(bLineFirst ? kNormal1 : kNormal2, NiPoint3(0, 0, 0));
    EXPECT_EQ(bLineFirst ? kNormal2 : kNormal1, kUp);
  }
}

TEST(NiMovingTrianglePairTest, SortKeepsTheLowerCornerFirstOnTies) {
  struct SortCase {
    f32 m_af[3];
    f32 m_afSorted[3];
    u32 m_auiCorners[3];
  };
  const SortCase kCases[] = {
      {{3, 2, 1}, {1, 2, 3}, {2, 1, 0}}, {{1, 1, 1}, {1, 1, 1}, {0, 1, 2}},   {{2, 1, 1}, {1, 1, 2}, {1, 2, 0}},
      {{1, 0, 1}, {0, 1, 1}, {1, 0, 2}}, {{0, 0, -1}, {-1, 0, 0}, {2, 0, 1}},
  };
  for (const SortCase& c : kCases) {
    f32 afSorted[3];
    u32 auiCorners[3];
    NiMovingTrianglePair::SortCorners(c.m_af[0], c.m_af[1], c.m_af[2], afSorted, auiCorners);
    for (u32 i = 0; i < 3; ++i) {
      EXPECT_EQ(afSorted[i], c.m_afSorted[i]) << "case " << c.m_af[0] << c.m_af[1] << c.m_af[2] << " at " << i;
      EXPECT_EQ(auiCorners[i], c.m_auiCorners[i]) << "case " << c.m_af[0] << c.m_af[1] << c.m_af[2] << " at " << i;
    }
  }
}

}  // namespace
