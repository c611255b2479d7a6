// Bounding spheres: fitting, merging, placing, plane sides and moving
// contact.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "NiMain/NiBound.h"
#include "engine/Mem/MAVONew.h"

namespace {

void ExpectNearPoint(const NiPoint3& kActual, const NiPoint3& kExpected, float fTolerance) {
  EXPECT_NEAR(kActual.x, kExpected.x, fTolerance);
  EXPECT_NEAR(kActual.y, kExpected.y, fTolerance);
  EXPECT_NEAR(kActual.z, kExpected.z, fTolerance);
}

// The inner sphere's farthest point lies at the centre distance plus the inner radius, and that
// must not exceed the outer radius. The slack is relative, so it grows with the outer sphere: for
// an outer radius of 3 and a unit sphere 2 away, 2 + 1 is compared with about 3.000003.
bool Encloses(const NiBound& kOuter, const NiBound& kInner) {
  return (kInner.m_kCenter - kOuter.m_kCenter).Length() + kInner.m_fRadius <= kOuter.m_fRadius * (1.0f + 1e-6f);
}

TEST(NiBoundFit, BoxCentredSphereAroundPoints) {
  const NiPoint3 akPoints[] = {{0, 0, 0}, {2, 0, 0}, {1, 3, -1}, {1, 0, 1}};
  struct Case {
    const char* pcName;
    int iCount;
    NiBound kExpected;
  } const akCases[] = {
      {"no points", 0, NiBound(NiPoint3::kZero, 0.0f)},
      {"negative count", -3, NiBound(NiPoint3::kZero, 0.0f)},
      {"two points", 2, NiBound(NiPoint3(1, 0, 0), 1.0f)},
      // Box (0..2, 0..3, -1..1): centre (1, 1.5, 0); farthest is (1, 3, -1).
      {"box centre, not the minimal sphere", 4, NiBound(NiPoint3(1, 1.5f, 0), std::sqrt(1.5f * 1.5f + 1.0f))},
  };
  for (const Case& k : akCases) {
    SCOPED_TRACE(k.pcName);
    // Starting from a bound full of 9s shows that a count of zero or below resets centre and
    // radius instead of leaving the old values.
    NiBound kBound(NiPoint3(9, 9, 9), 9.0f);
    kBound.ComputeFromPoints(k.iCount, akPoints);
    EXPECT_EQ(kBound.m_kCenter, k.kExpected.m_kCenter);
    EXPECT_EQ(kBound.m_fRadius, k.kExpected.m_fRadius);
  }

  // One point gives a sphere of radius 0 centred exactly on it.
  const NiPoint3 kSingle(1, 2, 3);
  NiBound kBound;
  kBound.ComputeFromPoints(1, &kSingle);
  EXPECT_TRUE(kBound == NiBound(kSingle, 0.0f));
}

// For separate spheres the merged radius is half the total span. Radii 1 and 3 with centres 10
// apart reach from -1 to 13 along y, so the radius is 7 and the centre sits at 6, nearer the
// larger sphere. Where one sphere already holds the other, even touching from inside, the result
// is the larger one.
TEST(NiBoundMerge, GrowsToHoldBoth) {
  struct Case {
    const char* pcName;
    NiBound kA, kB, kExpected;
  } const akCases[] = {
      {"other contains this", {{0, 0, 0}, 1}, {{1, 0, 0}, 5}, {{1, 0, 0}, 5}},
      {"this contains other", {{0, 0, 0}, 5}, {{1, 0, 0}, 1}, {{0, 0, 0}, 5}},
      {"apart", {{0, 0, 0}, 1}, {{4, 0, 0}, 1}, {{2, 0, 0}, 3}},
      {"apart, different sizes", {{0, 0, 0}, 1}, {{0, 10, 0}, 3}, {{0, 6, 0}, 7}},
      {"same centre, larger other", {{1, 1, 1}, 2}, {{1, 1, 1}, 3}, {{1, 1, 1}, 3}},
      {"same centre, larger this", {{1, 1, 1}, 3}, {{1, 1, 1}, 2}, {{1, 1, 1}, 3}},
      {"inner sphere touches from inside", {{0, 0, 0}, 4}, {{3, 0, 0}, 1}, {{0, 0, 0}, 4}},
  };
  for (const Case& k : akCases) {
    SCOPED_TRACE(k.pcName);
    // Merge changes its own bound, so it runs on a copy and kA stays intact for the enclosure
    // check.
    NiBound kBound = k.kA;
    kBound.Merge(k.kB);
    ExpectNearPoint(kBound.m_kCenter, k.kExpected.m_kCenter, 1e-5f);
    EXPECT_NEAR(kBound.m_fRadius, k.kExpected.m_fRadius, 1e-5f);
    EXPECT_TRUE(Encloses(kBound, k.kA));
    EXPECT_TRUE(Encloses(kBound, k.kB));
  }
}

TEST(NiBoundMerge, ArrayMergesEveryBoundAndSkipsEmptySlots) {
  NiBound kA({0, 0, 0}, 1), kB({4, 0, 0}, 1), kC({2, 0, 0}, 0.5f);
  NiTArray<NiBound*> kBounds(2, 2);
  kBounds.Add(&kA);
  kBounds.Add(&kC);
  kBounds.Add(&kB);
  kBounds.Add(&kC);
  kBounds.RemoveAt(1);  // an empty slot inside the used size
  NiBound kMerged;
  // The merge has to pass the gap at slot 1 and still reach slots 2 and 3. kA and kB span x from
  // -1 to 5, giving centre 2 and radius 3; kC lies inside that and changes nothing.
  kMerged.MergeArray(kBounds);
  ExpectNearPoint(kMerged.m_kCenter, NiPoint3(2, 0, 0), 1e-6f);
  EXPECT_NEAR(kMerged.m_fRadius, 3.0f, 1e-6f);

  kBounds.RemoveAt(0);  // empty leading slots: the first bound found leads
  kBounds.RemoveAt(3);
  // Just kB in slot 2 is left. The result equals it exactly, so the bound kMerged held before the
  // call is replaced, not merged in.
  kMerged.MergeArray(kBounds);
  EXPECT_TRUE(kMerged == kB);

  const NiTArray<NiBound*> kEmpty;
  kMerged.MergeArray(kEmpty);  // no bound at all
  EXPECT_TRUE(kMerged == NiBound());
}

TEST(NiBound, TransformedPlacesCentreAndScalesRadius) {
  NiTransformRecord kRecord;
  kRecord.m_kRotate.MakeZRotation(kNiHalfPi);  // (1, 0, 0) -> (0, -1, 0)
  kRecord.m_kTranslate = NiPoint3(0, 0, 5);
  kRecord.m_fScale = 2.0f;
  NiBound kPlaced;
  // The centre is rotated to (0, -1, 0), scaled to (0, -2, 0) and then moved to (0, -2, 5). The
  // translation itself is not scaled. The radius takes only the scale: 1.5 * 2 = 3.
  kPlaced.Transformed(NiBound(NiPoint3(1, 0, 0), 1.5f), kRecord);
  ExpectNearPoint(kPlaced.m_kCenter, NiPoint3(0, -2, 5), 1e-6f);
  EXPECT_EQ(kPlaced.m_fRadius, 3.0f);
}

// The signed distance, normal dot centre minus the plane constant, is compared with the radius: at
// or below -radius is negative, at or above +radius is positive, anything between straddles. The
// last row meets both limits at once, so the negative one takes precedence.
TEST(NiBound, WhichSideOfAPlane) {
  struct Case {
    NiPlane kPlane;
    NiBound kBound;
    int iSide;
  } const akCases[] = {
      {{{1, 0, 0}, 1}, {{0, 0, 0}, 1}, NiBound::NEGATIVE_SIDE},  // distance -1 touches: wholly negative
      {{{1, 0, 0}, -1}, {{0, 0, 0}, 1}, NiBound::POSITIVE_SIDE},
      {{{1, 0, 0}, 0}, {{0, 0, 0}, 1}, NiBound::NO_SIDE},
      {{{0, 1, 0}, 0}, {{7, -3, 7}, 2.5f}, NiBound::NEGATIVE_SIDE},
      {{{0, 0, 2}, 0}, {{0, 0, 1}, 1.5f}, NiBound::POSITIVE_SIDE},  // unnormalised: distance 2
      {{{0, 0, 1}, 0}, {{0, 0, 0}, 0}, NiBound::NEGATIVE_SIDE},     // a point on the plane
  };
  // k refers into akCases, so the pointer difference prints the index of the failing row.
  for (const Case& k : akCases) EXPECT_EQ(k.kBound.WhichSide(k.kPlane), k.iSide) << int(&k - akCases);
}

// Contact comes when the centre distance has shrunk to the sum of the radii. Head on, (10 - 2) / 2
// gives time 4, with centres at x = 4 and 6 touching at 5. The chaser closes a gap of 6 at speed 1
// and touches at 12 + 3 = 15. Spheres that overlap at the start meet at time 0 whichever way they
// move.
TEST(NiBoundMoving, ContactTimePointAndNormals) {
  struct Case {
    const char* pcName;
    NiBound kB0;
    NiPoint3 kV0;
    NiBound kB1;
    NiPoint3 kV1;
    float fSpan;
    bool bMeet;
    float fTime;
    NiPoint3 kContact;
    // Points from sphere 0 towards sphere 1, and is zero when the centres coincide at contact, as
    // there is then no direction.
    NiPoint3 kNormal0;
  } const akCases[] = {
      {"head on, in the span",
       {{0, 0, 0}, 1},
       {1, 0, 0},
       {{10, 0, 0}, 1},
       {-1, 0, 0},
       5,
       true,
       4,
       {5, 0, 0},
       {1, 0, 0}},
      {"head on, span too short", {{0, 0, 0}, 1}, {1, 0, 0}, {{10, 0, 0}, 1}, {-1, 0, 0}, 3, false, 0, {}, {}},
      {"touch exactly at the end",
       {{0, 0, 0}, 1},
       {1, 0, 0},
       {{10, 0, 0}, 1},
       {-1, 0, 0},
       4,
       true,
       4,
       {5, 0, 0},
       {1, 0, 0}},
      {"chaser, unequal sizes",
       {{0, 0, 0}, 3},
       {0, 2, 0},
       {{0, 10, 0}, 1},
       {0, 1, 0},
       10,
       true,
       6,
       {0, 15, 0},
       {0, 1, 0}},
      {"passing wide", {{0, 0, 0}, 1}, {1, 0, 0}, {{10, 3, 0}, 1}, {-1, 0, 0}, 10, false, 0, {}, {}},
      {"overlapping, separating",
       {{0, 0, 0}, 2},
       {-5, 0, 0},
       {{1, 0, 0}, 2},
       {5, 0, 0},
       1,
       true,
       0,
       {0.5f, 0, 0},
       {1, 0, 0}},
      {"overlapping, approaching",
       {{0, 0, 0}, 2},
       {0, 0, 1},
       {{0, 0, 3}, 2},
       {0, 0, -1},
       1,
       true,
       0,
       {0, 0, 1.5f},
       {0, 0, 1}},
      {"resting apart", {{0, 0, 0}, 1}, {2, 0, 0}, {{5, 0, 0}, 1}, {2, 0, 0}, 100, false, 0, {}, {}},
      {"same centre", {{1, 1, 1}, 1}, {}, {{1, 1, 1}, 1}, {}, 1, true, 0, {1, 1, 1}, {0, 0, 0}},
      {"two points meeting", {{0, 0, 0}, 0}, {1, 0, 0}, {{4, 0, 0}, 0}, {-1, 0, 0}, 5, true, 2, {2, 0, 0}, {0, 0, 0}},
  };
  for (const Case& k : akCases) {
    SCOPED_TRACE(k.pcName);
    EXPECT_EQ(NiBound::TestMovingIntersect(k.kB0, k.kV0, k.kB1, k.kV1, k.fSpan), k.bMeet);

    // Values no row expects, so a write by a call that reports no meeting shows up.
    float fTime = -1.0f;
    NiPoint3 kContact(9, 9, 9), kNormal0(9, 9, 9), kNormal1(9, 9, 9);
    ASSERT_EQ(
        NiBound::FindMovingIntersect(k.kB0, k.kV0, k.kB1, k.kV1, k.fSpan, fTime, kContact, true, kNormal0, kNormal1),
        k.bMeet);
    if (!k.bMeet) {
      // Nothing is written when they do not meet.
      EXPECT_EQ(fTime, -1.0f);
      EXPECT_EQ(kContact, NiPoint3(9, 9, 9));
      continue;
    }
    EXPECT_NEAR(fTime, k.fTime, 1e-5f);
    ExpectNearPoint(kContact, k.kContact, 1e-5f);
    ExpectNearPoint(kNormal0, k.kNormal0, 1e-6f);
    ExpectNearPoint(kNormal1, -k.kNormal0, 1e-6f);

    // Without the flag the normals are left alone.
    NiPoint3 kUntouched(7, 7, 7);
    // One variable serves as both normals, so a write through either parameter is caught.
    NiBound::FindMovingIntersect(k.kB0, k.kV0, k.kB1, k.kV1, k.fSpan, fTime, kContact, false, kUntouched, kUntouched);
    EXPECT_EQ(kUntouched, NiPoint3(7, 7, 7));
  }
}

TEST(NiBound, ComparisonAndViewerString) {
  // The differing operands are one float step above 1 and 3, so equality is exact, with no
  // tolerance.
  EXPECT_FALSE(NiBound(NiPoint3(1, 2, 3), 1.0f) == NiBound(NiPoint3(1, 2, 3), 1.0000001f));
  EXPECT_FALSE(NiBound(NiPoint3(1, 2, 3), 1.0f) == NiBound(NiPoint3(1, 2, 3.0000002f), 1.0f));
  EXPECT_TRUE(NiBound(NiPoint3(1, 2, 3), 1.0f) == NiBound(NiPoint3(1, 2, 3), 1.0f));

  char* pcText = NiBound(NiPoint3(1, -2.5f, 0), 4.0f).GetViewerString("m_kBound");
  EXPECT_STREQ(pcText, "m_kBound = (1, -2.5, 0) , 4");
  // The caller owns the returned text and has to free it as an array.
  MAVODeleteArray(pcText);
}

}  // namespace
