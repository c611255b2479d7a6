// Position keys: cubic segments, derivatives, curvature and the moving
// frame of a curve.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NiAnimation/NiBezPosKey.h"
#include "NiAnimation/NiTCBPosKey.h"
#include "NiKeyTestSupport.h"

namespace {

using K = NiAnimationKey;

// Checks position keys of the linear, Bezier and TCB kinds against values worked out by hand. Each
// test fills a NiTestKeys array and then calls either NiPosContentKey or the entry of
// K::FunctionTables that Row() selects for that kind of key. Bezier and TCB keys need Prepare
// after every change to their times, positions or tangents, since evaluation relies on what it
// derives. FrameAt collects the moving frame of one segment for the tests that look at direction
// and curvature.
class NiPosKeyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { NiRegisterAnimationTestClasses(); }
};

void ExpectNear(const NiPoint3& kActual, const NiPoint3& kExpected, float fTolerance = 1e-6f) {
  EXPECT_NEAR(kActual.x, kExpected.x, fTolerance);
  EXPECT_NEAR(kActual.y, kExpected.y, fTolerance);
  EXPECT_NEAR(kActual.z, kExpected.z, fTolerance);
}

struct Frame {
  NiPoint3 kTangent, kNormal, kBinormal;
  // The expected curvatures are 0 or more, so -1 reveals an output that was not written.
  float fCurvature = -1.0f;
};

Frame FrameAt(NiTestKeys& kKeys, u32 uiSegment, float fT) {
  Frame f;
  // The key after uiSegment is read too, so uiSegment must stay below the index of the last key.
  // The fT argument is the fraction of the segment, not a time.
  NiPosContentKey::ValueAndDerivatives(K::GetKeyAt(kKeys.m_pkKeys, uiSegment),
                                       K::GetKeyAt(kKeys.m_pkKeys, uiSegment + 1), kKeys.m_eType, f.kTangent, f.kNormal,
                                       f.kBinormal, f.fCurvature, fT);
  return f;
}

TEST_F(NiPosKeyTest, LinearSegmentValueDerivativesAndFrame) {
  NiTestKeys kKeys(K::CONTENT_POSITION, K::KEY_LINEAR, 2);
  kKeys.At<NiLinPosKey>(1).m_fTime = 1.0f;
  kKeys.At<NiLinPosKey>(1).m_kPos = NiPoint3(2, 4, 6);
  NiPoint3 kValue;
  NiPosContentKey::ValueAtTime(kValue, kKeys.m_pkKeys, K::KEY_LINEAR, 2, 0.5f);
  EXPECT_EQ(kValue, NiPoint3(1, 2, 3));

  const u32 uiRow = kKeys.Row();
  for (float fT : {0.0f, 0.3f, 1.0f}) {
    // The second derivative starts at 9 so that the zero expected below has to be written by the
    // call.
    NiPoint3 kD1, kD2(9, 9, 9);
    K::FunctionTables.FirstDerivative[uiRow](kKeys.m_pkKeys, K::GetKeyAt(kKeys.m_pkKeys, 1), &kD1, fT);
    K::FunctionTables.SecondDerivative[uiRow](kKeys.m_pkKeys, K::GetKeyAt(kKeys.m_pkKeys, 1), &kD2, fT);
    // On a line the derivative is the difference of the two positions, whatever the fraction.
    EXPECT_EQ(kD1, NiPoint3(2, 4, 6));
    EXPECT_EQ(kD2, NiPoint3::kZero);
  }
  EXPECT_EQ(K::FunctionTables.MaxCurvature[uiRow](kKeys.m_pkKeys, 2), 0.0f);

  const Frame f = FrameAt(kKeys, 0, 0.25f);
  const float fLength = std::sqrt(56.0f);
  ExpectNear(f.kTangent, NiPoint3(2 / fLength, 4 / fLength, 6 / fLength));
  EXPECT_EQ(f.fCurvature, 0.0f);
  // Straight: the normal is the tangent turned in the xy plane.
  const float fXY = std::sqrt(20.0f);
  // Turning the xy part (2, 4) by a quarter gives (4, -2), whose length is the root of 20. It is
  // perpendicular to the tangent, as 2 * 4 - 4 * 2 = 0.
  ExpectNear(f.kNormal, NiPoint3(4 / fXY, -2 / fXY, 0));
  ExpectNear(f.kBinormal, f.kTangent.Cross(f.kNormal));
}

TEST_F(NiPosKeyTest, StraightFramesAndACurveThatStandsStill) {
  NiTestKeys kKeys(K::CONTENT_POSITION, K::KEY_LINEAR, 2);
  kKeys.At<NiLinPosKey>(1).m_fTime = 1.0f;
  // The path runs straight up, so the tangent has no xy part to turn and the normal takes the
  // fixed direction (0, -1, 0). The binormal is still tangent cross normal, which is (1, 0, 0).
  kKeys.At<NiLinPosKey>(1).m_kPos = NiPoint3(0, 0, 3);
  Frame f = FrameAt(kKeys, 0, 0.5f);
  EXPECT_EQ(f.kTangent, NiPoint3(0, 0, 1));
  EXPECT_EQ(f.kNormal, NiPoint3(0, -1, 0));
  EXPECT_EQ(f.kBinormal, NiPoint3(1, 0, 0));
  EXPECT_EQ(f.fCurvature, 0.0f);

  // Two keys at one point: no direction, no curvature, zero vectors.
  kKeys.At<NiLinPosKey>(1).m_kPos = NiPoint3::kZero;
  f = FrameAt(kKeys, 0, 0.5f);
  EXPECT_EQ(f.kTangent, NiPoint3::kZero);
  EXPECT_EQ(f.kNormal, NiPoint3::kZero);
  EXPECT_EQ(f.kBinormal, NiPoint3::kZero);
  EXPECT_EQ(f.fCurvature, 0.0f);
}

// Bezier keys P0 = 0 with out-tangent (2, 0, 0) and P1 = (2, 1, 0) with in-
// tangent (2, 2, 0): A = (0, 1, 0), B = 0, so D1 = (2, 2t, 0), D2 = (0, 2, 0)
// and |D1 x D2| / |D1|^2 = 1 / (1 + t^2), largest (1) at t = 0.
void FillCurved(NiTestKeys& kKeys) {
  NiBezPosKey& k0 = kKeys.At<NiBezPosKey>(0);
  NiBezPosKey& k1 = kKeys.At<NiBezPosKey>(1);
  k0.m_kOutTan = NiPoint3(2, 0, 0);
  k1.m_fTime = 1.0f;
  k1.m_kPos = NiPoint3(2, 1, 0);
  k1.m_kInTan = NiPoint3(2, 2, 0);
  kKeys.Prepare();
}

TEST_F(NiPosKeyTest, BezierCubicDerivativesAndCurvature) {
  NiTestKeys kKeys(K::CONTENT_POSITION, K::KEY_BEZIER, 2);
  FillCurved(kKeys);
  // With P1 - P0 = (2, 1, 0), A is three times that less twice the out-tangent and less the
  // in-tangent: (6, 3, 0) - (4, 0, 0) - (2, 2, 0) = (0, 1, 0). B is the sum of the tangents less
  // twice the span: (4, 2, 0) - (4, 2, 0) = 0.
  EXPECT_EQ(kKeys.At<NiBezPosKey>(0).m_kA, NiPoint3(0, 1, 0));
  EXPECT_EQ(kKeys.At<NiBezPosKey>(0).m_kB, NiPoint3::kZero);
  EXPECT_FLOAT_EQ(K::FunctionTables.MaxCurvature[kKeys.Row()](kKeys.m_pkKeys, 2), 1.0f);
  // A single key forms no segment, so the largest curvature is 0.
  EXPECT_EQ(K::FunctionTables.MaxCurvature[kKeys.Row()](kKeys.m_pkKeys, 1), 0.0f);

  const Frame f = FrameAt(kKeys, 0, 0.5f);
  const float fLength = std::sqrt(5.0f);
  ExpectNear(f.kTangent, NiPoint3(2 / fLength, 1 / fLength, 0));
  // At t = 0.5 the formula above gives 1 / (1 + 0.25) = 0.8.
  EXPECT_FLOAT_EQ(f.fCurvature, 0.8f);
  // The normal is the part of D2 across the tangent, turned to unit length.
  ExpectNear(f.kNormal, NiPoint3(-1 / fLength, 2 / fLength, 0));
  ExpectNear(f.kBinormal, NiPoint3(0, 0, 1));

  // A straight segment whose tangents are P1 - P0: A = B = 0 and the same
  // derivative everywhere.
  NiTestKeys kStraight(K::CONTENT_POSITION, K::KEY_BEZIER, 2);
  const NiPoint3 kSpan(3, -1, 2);
  kStraight.At<NiBezPosKey>(0).m_kOutTan = kSpan;
  kStraight.At<NiBezPosKey>(1).m_fTime = 1.0f;
  kStraight.At<NiBezPosKey>(1).m_kPos = kSpan;
  kStraight.At<NiBezPosKey>(1).m_kInTan = kSpan;
  kStraight.Prepare();
  EXPECT_EQ(kStraight.At<NiBezPosKey>(0).m_kA, NiPoint3::kZero);
  EXPECT_EQ(kStraight.At<NiBezPosKey>(0).m_kB, NiPoint3::kZero);
  for (float fT : {0.0f, 0.4f, 1.0f}) {
    NiPoint3 kD1;
    // The second key may be null here because a prepared Bezier key holds all the coefficients of
    // its segment.
    K::FunctionTables.FirstDerivative[kStraight.Row()](kStraight.m_pkKeys, nullptr, &kD1, fT);
    EXPECT_EQ(kD1, kSpan);
  }
  EXPECT_EQ(K::FunctionTables.MaxCurvature[kStraight.Row()](kStraight.m_pkKeys, 2), 0.0f);
}

TEST_F(NiPosKeyTest, TCBTangentsPerComponentAndSegmentsThroughTheKeys) {
  NiTestKeys kKeys(K::CONTENT_POSITION, K::KEY_TCB, 3);
  const NiPoint3 akPoints[] = {NiPoint3(0, 0, 0), NiPoint3(1, 2, 3), NiPoint3(0, 0, 0)};
  for (u32 i = 0; i < 3; ++i) {
    kKeys.At<NiTCBPosKey>(i).m_fTime = float(i);
    kKeys.At<NiTCBPosKey>(i).m_kPos = akPoints[i];
  }
  kKeys.Prepare();
  // The path goes out to (1, 2, 3) and straight back, so at the middle key the steps (1, 2, 3) and
  // (-1, -2, -3) cancel and both tangents are zero. The end keys have one neighbour each and take
  // the whole step towards or from it.
  EXPECT_EQ(kKeys.At<NiTCBPosKey>(1).m_kInTan, NiPoint3::kZero);
  EXPECT_EQ(kKeys.At<NiTCBPosKey>(1).m_kOutTan, NiPoint3::kZero);
  EXPECT_EQ(kKeys.At<NiTCBPosKey>(0).m_kOutTan, NiPoint3(1, 2, 3));
  EXPECT_EQ(kKeys.At<NiTCBPosKey>(2).m_kInTan, NiPoint3(-1, -2, -3));
  // Each segment runs from its key to the next with the keys' tangents.
  for (u32 i = 0; i < 2; ++i) {
    NiPoint3 kEnd, kSlope;
    K::FunctionTables.Interpolate[kKeys.Row()](K::GetKeyAt(kKeys.m_pkKeys, i), nullptr, &kEnd, 1.0f);
    ExpectNear(kEnd, akPoints[i + 1]);
    K::FunctionTables.FirstDerivative[kKeys.Row()](K::GetKeyAt(kKeys.m_pkKeys, i), nullptr, &kSlope, 1.0f);
    ExpectNear(kSlope, kKeys.At<NiTCBPosKey>(i + 1).m_kInTan);
  }
  EXPECT_GT(K::FunctionTables.MaxCurvature[kKeys.Row()](kKeys.m_pkKeys, 3), 0.0f);

  // Keys sharing one time never give a NaN tangent.
  for (u32 i = 0; i < 3; ++i) kKeys.At<NiTCBPosKey>(i).m_fTime = 1.0f;
  // With equal times every span between keys is 0, and a ratio of spans would be 0 / 0.
  kKeys.Prepare();
  for (u32 i = 0; i < 3; ++i) {
    const NiPoint3& kIn = kKeys.At<NiTCBPosKey>(i).m_kInTan;
    const NiPoint3& kOut = kKeys.At<NiTCBPosKey>(i).m_kOutTan;
    // One NaN or infinite component makes the whole sum non-finite, so a single check covers all
    // six.
    EXPECT_TRUE(std::isfinite(kIn.x + kIn.y + kIn.z + kOut.x + kOut.y + kOut.z)) << i;
  }
}

TEST_F(NiPosKeyTest, BezierInsertionKeepsTheCurve) {
  NiTestKeys kKeys(K::CONTENT_POSITION, K::KEY_BEZIER, 2);
  FillCurved(kKeys);
  // Stretching the segment to 2 units makes time differ from fraction: the key inserted at time
  // 0.6 splits the curve at 0.3. The tangents must be rescaled to the shorter pieces for the curve
  // to stay the same.
  kKeys.At<NiBezPosKey>(1).m_fTime = 2.0f;
  kKeys.Prepare();
  std::vector<NiPoint3> kBefore;
  for (int i = 0; i <= 20; ++i) {
    NiPoint3 p;
    NiPosContentKey::ValueAtTime(p, kKeys.m_pkKeys, K::KEY_BEZIER, kKeys.m_uiCount, float(i) * 0.1f);
    kBefore.push_back(p);
  }
  // The samples after this read the array pointer and the count from kKeys again, so they see the
  // keys as they stand after the insertion.
  ASSERT_TRUE(K::FunctionTables.InsertKeyAtTime[kKeys.Row()](kKeys.m_pkKeys, kKeys.m_uiCount, 0.6f));
  for (int i = 0; i <= 20; ++i) {
    NiPoint3 p;
    NiPosContentKey::ValueAtTime(p, kKeys.m_pkKeys, K::KEY_BEZIER, kKeys.m_uiCount, float(i) * 0.1f);
    // The 21 samples run from time 0 to 2 and so test both new pieces as well as the inserted key
    // itself, near i = 6.
    ExpectNear(p, kBefore[std::size_t(i)], 1e-5f);
  }
}

}  // namespace
