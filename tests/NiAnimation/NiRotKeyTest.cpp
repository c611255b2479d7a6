// Rotation keys: sign alignment, slerp and squad through the control
// points of Bezier and TCB keys.
#include <gtest/gtest.h>

#include <cmath>

#include "NiAnimation/NiBezRotKey.h"
#include "NiAnimation/NiTCBRotKey.h"
#include "NiKeyTestSupport.h"

namespace {

using K = NiAnimationKey;

class NiRotKeyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { NiRegisterAnimationTestClasses(); }
};

NiQuaternion AboutZ(float fAngle) { return NiQuaternion::FromAngleAxis(fAngle, NiPoint3::kUnitZ); }

void ExpectQuat(const NiQuaternion& kActual, const NiQuaternion& kExpected, float fTolerance) {
  EXPECT_NEAR(kActual.w, kExpected.w, fTolerance);
  EXPECT_NEAR(kActual.x, kExpected.x, fTolerance);
  EXPECT_NEAR(kActual.y, kExpected.y, fTolerance);
  EXPECT_NEAR(kActual.z, kExpected.z, fTolerance);
}

NiQuaternion& QuatAt(NiTestKeys& kKeys, u32 i) { return kKeys.At<NiRotContentKey>(i).m_kQuat; }

TEST_F(NiRotKeyTest, AlignmentRunsForwardAlongTheChainAndClampsW) {
  for (K::KeyType eType : {K::KEY_LINEAR, K::KEY_BEZIER, K::KEY_TCB}) {
    SCOPED_TRACE(eType);
    NiTestKeys kKeys(K::CONTENT_ROTATION, eType, 3);
    const NiQuaternion kQ1 = AboutZ(0.5f), kQ2 = AboutZ(1.0f);
    QuatAt(kKeys, 0) = NiQuaternion(1.0000001f, 0, 0, 0);
    QuatAt(kKeys, 1) = kQ1.Negated();  // against q0
    QuatAt(kKeys, 2) = kQ2.Negated();  // with q1 as loaded, against it once q1 turns
    for (u32 i = 0; i < 3; ++i) kKeys.At<NiRotContentKey>(i).m_fTime = float(i);
    kKeys.Prepare();
    EXPECT_EQ(QuatAt(kKeys, 0).w, 1.0f);
    EXPECT_EQ(QuatAt(kKeys, 1).w, kQ1.w);
    EXPECT_EQ(QuatAt(kKeys, 1).z, kQ1.z);
    EXPECT_EQ(QuatAt(kKeys, 2).w, kQ2.w);
    EXPECT_EQ(QuatAt(kKeys, 2).z, kQ2.z);
  }
}

TEST_F(NiRotKeyTest, OppositeSignsOfOneRotationInterpolateToIt) {
  for (K::KeyType eType : {K::KEY_LINEAR, K::KEY_BEZIER, K::KEY_TCB}) {
    SCOPED_TRACE(eType);
    NiTestKeys kKeys(K::CONTENT_ROTATION, eType, 2);
    QuatAt(kKeys, 0) = NiQuaternion(1, 0, 0, 0);
    QuatAt(kKeys, 1) = NiQuaternion(-1, 0, 0, 0);
    kKeys.At<NiRotContentKey>(1).m_fTime = 1.0f;
    kKeys.Prepare();
    EXPECT_EQ(QuatAt(kKeys, 1).w, 1.0f);
    for (float fTime : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
      NiQuaternion kResult;
      NiRotContentKey::ValueAtTime(kResult, kKeys.m_pkKeys, eType, 2, fTime);
      ExpectQuat(kResult, NiQuaternion::kIdentity, 1e-6f);
    }
  }
}

TEST_F(NiRotKeyTest, HalfwayToAQuarterTurnIsAnEighthTurn) {
  NiTestKeys kKeys(K::CONTENT_ROTATION, K::KEY_LINEAR, 2);
  QuatAt(kKeys, 0) = NiQuaternion::kIdentity;
  QuatAt(kKeys, 1) = AboutZ(kNiHalfPi);
  kKeys.At<NiRotContentKey>(1).m_fTime = 2.0f;
  kKeys.Prepare();
  NiQuaternion kResult;
  NiRotContentKey::ValueAtTime(kResult, kKeys.m_pkKeys, K::KEY_LINEAR, 2, 1.0f);
  ExpectQuat(kResult, AboutZ(kNiHalfPi * 0.5f), 1e-4f);
}

TEST_F(NiRotKeyTest, ControlPointsOfBezierAndPlainTCBKeysAgree) {
  const NiQuaternion akQuats[] = {AboutZ(0.0f), NiQuaternion::FromAngleAxis(0.7f, NiPoint3(0.6f, 0.8f, 0.0f)),
                                  AboutZ(1.3f), NiQuaternion::FromAngleAxis(0.4f, NiPoint3::kUnitX)};
  NiTestKeys kBez(K::CONTENT_ROTATION, K::KEY_BEZIER, 4);
  NiTestKeys kTCB(K::CONTENT_ROTATION, K::KEY_TCB, 4);
  for (u32 i = 0; i < 4; ++i) {
    kBez.At<NiRotContentKey>(i).m_fTime = kTCB.At<NiRotContentKey>(i).m_fTime = float(i);
    QuatAt(kBez, i) = QuatAt(kTCB, i) = akQuats[i];
  }
  kBez.Prepare();
  kTCB.Prepare();
  // Equal spans, zero tension, continuity and bias: the TCB control points
  // of an inner key are the Bezier one.
  for (u32 i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    ExpectQuat(kTCB.At<NiTCBRotKey>(i).m_kA, kBez.At<NiBezRotKey>(i).m_kIntQuat, 1e-5f);
    ExpectQuat(kTCB.At<NiTCBRotKey>(i).m_kB, kBez.At<NiBezRotKey>(i).m_kIntQuat, 1e-5f);
  }
  // Squad passes through the keys.
  for (NiTestKeys* pkKeys : {&kBez, &kTCB}) {
    for (u32 i = 0; i < 4; ++i) {
      NiQuaternion kResult;
      u32 uiIndex = 0;
      NiRotContentKey::InterpolateAtTime(kResult, pkKeys->m_pkKeys, pkKeys->m_eType, 4, uiIndex, float(i));
      ExpectQuat(kResult, akQuats[i], 1e-5f);
    }
  }
}

TEST_F(NiRotKeyTest, TCBControlPointsWeighTheSpansTheOtherWayRound) {
  // Uneven spans: the outgoing control point scales with the previous span,
  // so a key reached after a long span leaves it more steeply.
  NiTestKeys kKeys(K::CONTENT_ROTATION, K::KEY_TCB, 3);
  const float afTimes[] = {0.0f, 3.0f, 4.0f};
  for (u32 i = 0; i < 3; ++i) {
    kKeys.At<NiRotContentKey>(i).m_fTime = afTimes[i];
    QuatAt(kKeys, i) = AboutZ(0.3f * float(i));
  }
  kKeys.Prepare();
  // About one axis the logarithms add as angles: with L1 = L2 = 0.15 z,
  // Tout = 0.75 x 0.3 and Tin = 0.25 x 0.3, so a turns by 0.5 (Tout - L2)
  // and b by 0.5 (L1 - Tin) beyond q1's half-angle 0.15.
  const NiTCBRotKey& kMiddle = kKeys.At<NiTCBRotKey>(1);
  EXPECT_NEAR(std::atan2(kMiddle.m_kA.z, kMiddle.m_kA.w), 0.15f + 0.5f * (0.225f - 0.15f), 1e-5f);
  EXPECT_NEAR(std::atan2(kMiddle.m_kB.z, kMiddle.m_kB.w), 0.15f + 0.5f * (0.15f - 0.075f), 1e-5f);

  // Keys sharing one time: finite control points.
  for (u32 i = 0; i < 3; ++i) kKeys.At<NiRotContentKey>(i).m_fTime = 2.0f;
  kKeys.Prepare();
  for (u32 i = 0; i < 3; ++i) {
    const NiTCBRotKey& k = kKeys.At<NiTCBRotKey>(i);
    EXPECT_TRUE(std::isfinite(k.m_kA.w + k.m_kA.x + k.m_kA.y + k.m_kA.z + k.m_kB.w + k.m_kB.x + k.m_kB.y + k.m_kB.z));
  }
}

TEST_F(NiRotKeyTest, InsertionRecomputesEveryControlPoint) {
  NiTestKeys kKeys(K::CONTENT_ROTATION, K::KEY_BEZIER, 3);
  for (u32 i = 0; i < 3; ++i) {
    kKeys.At<NiRotContentKey>(i).m_fTime = float(i);
    QuatAt(kKeys, i) = NiQuaternion::FromAngleAxis(0.5f * float(i * i), NiPoint3(0, 0.6f, 0.8f));
  }
  kKeys.Prepare();
  ASSERT_TRUE(K::FunctionTables.InsertKeyAtTime[kKeys.Row()](kKeys.m_pkKeys, kKeys.m_uiCount, 1.5f));
  NiTestKeys kFresh(K::CONTENT_ROTATION, K::KEY_BEZIER, 4);
  for (u32 i = 0; i < 4; ++i)
    K::FunctionTables.CopyKey[kKeys.Row()](K::GetKeyAt(kFresh.m_pkKeys, i), K::GetKeyAt(kKeys.m_pkKeys, i));
  kFresh.Prepare();
  for (u32 i = 0; i < 4; ++i)
    EXPECT_TRUE(NiBezRotKey::Equals(&kKeys.At<NiBezRotKey>(i), &kFresh.At<NiBezRotKey>(i))) << i;
}

}  // namespace
