// Float and colour keys: interpolation, TCB tangents, and key insertion of
// every type that takes inserted keys.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "NiAnimation/NiBezFloatKey.h"
#include "NiAnimation/NiBezPosKey.h"
#include "NiAnimation/NiBezRotKey.h"
#include "NiAnimation/NiKeyInterp.h"
#include "NiAnimation/NiLinFloatKey.h"
#include "NiAnimation/NiTCBFloatKey.h"
#include "NiAnimation/NiTCBRotKey.h"
#include "NiKeyTestSupport.h"

namespace {

using K = NiAnimationKey;

class NiFloatKeyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { NiRegisterAnimationTestClasses(); }
};

TEST_F(NiFloatKeyTest, LinearBezierAndColourValues) {
  NiTestKeys kLinear(K::CONTENT_FLOAT, K::KEY_LINEAR, 2);
  kLinear.At<NiLinFloatKey>(1).m_fTime = 2.0f;
  kLinear.At<NiLinFloatKey>(1).m_fValue = 10.0f;
  EXPECT_EQ(NiFloatContentKey::ValueAtTime(kLinear.m_pkKeys, K::KEY_LINEAR, 2, 1.0f), 5.0f);

  // Flat tangents: the smooth step 3t^2 - 2t^3.
  NiTestKeys kBezier(K::CONTENT_FLOAT, K::KEY_BEZIER, 2);
  kBezier.At<NiBezFloatKey>(1).m_fTime = 1.0f;
  kBezier.At<NiBezFloatKey>(1).m_fValue = 1.0f;
  EXPECT_EQ(NiFloatContentKey::ValueAtTime(kBezier.m_pkKeys, K::KEY_BEZIER, 2, 0.5f), 0.5f);
  EXPECT_EQ(NiFloatContentKey::ValueAtTime(kBezier.m_pkKeys, K::KEY_BEZIER, 2, 0.25f), 0.15625f);
  // The tangents are slopes per segment: an out-tangent of 1 on a segment
  // from 0 to 0 rises to t (1 - t)^2 at t.
  kBezier.At<NiBezFloatKey>(1).m_fValue = 0.0f;
  kBezier.At<NiBezFloatKey>(0).m_fOutTan = 1.0f;
  EXPECT_FLOAT_EQ(NiFloatContentKey::ValueAtTime(kBezier.m_pkKeys, K::KEY_BEZIER, 2, 0.5f), 0.125f);

  NiTestKeys kColor(K::CONTENT_COLOR, K::KEY_LINEAR, 2);
  kColor.At<NiLinColorKey>(1).m_fTime = 4.0f;
  kColor.At<NiLinColorKey>(1).m_kColor = NiColorRGBA(1, 0.5f, -2, 4);
  NiColorRGBA kResult;
  u32 uiIndex = 0;
  NiColorContentKey::InterpolateAtTime(kResult, kColor.m_pkKeys, K::KEY_LINEAR, 2, uiIndex, 1.0f);
  EXPECT_EQ(kResult, NiColorRGBA(0.25f, 0.125f, -0.5f, 1.0f));
}

TEST_F(NiFloatKeyTest, TCBTangentsFromNeighboursAndEndReflections) {
  NiTestKeys kKeys(K::CONTENT_FLOAT, K::KEY_TCB, 3);
  const float afValues[] = {0, 1, 0};
  for (u32 i = 0; i < 3; ++i) {
    kKeys.At<NiTCBFloatKey>(i).m_fTime = float(i);
    kKeys.At<NiTCBFloatKey>(i).m_fValue = afValues[i];
  }
  kKeys.Prepare();
  EXPECT_EQ(kKeys.At<NiTCBFloatKey>(1).m_fInTan, 0.0f);
  EXPECT_EQ(kKeys.At<NiTCBFloatKey>(1).m_fOutTan, 0.0f);
  EXPECT_EQ(kKeys.At<NiTCBFloatKey>(0).m_fOutTan, 1.0f);
  EXPECT_EQ(kKeys.At<NiTCBFloatKey>(2).m_fInTan, -1.0f);

  // The middle key's tangents scale by the spans: the out-tangent takes the
  // next span, the in-tangent the previous one.
  kKeys.At<NiTCBFloatKey>(1).m_fValue = 2.0f;
  kKeys.At<NiTCBFloatKey>(2).m_fValue = 6.0f;
  kKeys.At<NiTCBFloatKey>(2).m_fTime = 4.0f;  // spans 1 and 3; DP 2, DN 4
  kKeys.Prepare();
  EXPECT_FLOAT_EQ(kKeys.At<NiTCBFloatKey>(1).m_fInTan, 3.0f * 2.0f / 4.0f);
  EXPECT_FLOAT_EQ(kKeys.At<NiTCBFloatKey>(1).m_fOutTan, 3.0f * 6.0f / 4.0f);
  // Tension 1 flattens the key.
  kKeys.At<NiTCBFloatKey>(1).m_fTension = 1.0f;
  kKeys.Prepare();
  EXPECT_EQ(kKeys.At<NiTCBFloatKey>(1).m_fOutTan, 0.0f);

  // Three keys at one time: equal spans stand in for the empty ones.
  for (u32 i = 0; i < 3; ++i) {
    kKeys.At<NiTCBFloatKey>(i).m_fTime = 1.0f;
    kKeys.At<NiTCBFloatKey>(i).m_fValue = float(i);
    kKeys.At<NiTCBFloatKey>(i).m_fTension = 0.0f;
  }
  kKeys.Prepare();
  EXPECT_EQ(kKeys.At<NiTCBFloatKey>(1).m_fInTan, 1.0f);
  EXPECT_EQ(kKeys.At<NiTCBFloatKey>(1).m_fOutTan, 1.0f);
}

// Samples of an array's curve at evenly spaced times.
std::vector<float> FloatCurve(NiAnimationKey* pkKeys, K::KeyType eType, u32 uiCount, float fFrom, float fTo) {
  std::vector<float> kSamples;
  for (int i = 0; i <= 40; ++i) {
    kSamples.push_back(NiFloatContentKey::ValueAtTime(pkKeys, eType, uiCount, fFrom + (fTo - fFrom) * float(i) / 40));
  }
  return kSamples;
}

TEST_F(NiFloatKeyTest, BezierInsertionKeepsTheCurve) {
  NiTestKeys kKeys(K::CONTENT_FLOAT, K::KEY_BEZIER, 2);
  NiBezFloatKey& k0 = kKeys.At<NiBezFloatKey>(0);
  NiBezFloatKey& k1 = kKeys.At<NiBezFloatKey>(1);
  k0.m_fTime = 1.0f;
  k0.m_fValue = 2.0f;
  k0.m_fOutTan = 3.0f;
  k1.m_fTime = 3.0f;
  k1.m_fValue = -1.0f;
  k1.m_fInTan = 5.0f;
  const std::vector<float> kBefore = FloatCurve(kKeys.m_pkKeys, K::KEY_BEZIER, 2, 1.0f, 3.0f);

  ASSERT_TRUE(K::FunctionTables.InsertKeyAtTime[2](kKeys.m_pkKeys, kKeys.m_uiCount, 1.7f));
  ASSERT_EQ(kKeys.m_uiCount, 3u);
  const std::vector<float> kAfter = FloatCurve(kKeys.m_pkKeys, K::KEY_BEZIER, 3, 1.0f, 3.0f);
  for (std::size_t i = 0; i < kBefore.size(); ++i) EXPECT_NEAR(kAfter[i], kBefore[i], 1e-5f) << i;

  // Outside the range the new key is flat and the neighbour keeps its
  // tangents.
  ASSERT_TRUE(K::FunctionTables.InsertKeyAtTime[2](kKeys.m_pkKeys, kKeys.m_uiCount, 5.0f));
  EXPECT_EQ(kKeys.At<NiBezFloatKey>(3).m_fValue, -1.0f);
  EXPECT_EQ(kKeys.At<NiBezFloatKey>(3).m_fInTan, 0.0f);
  EXPECT_EQ(kKeys.At<NiBezFloatKey>(3).m_fOutTan, 0.0f);
  EXPECT_EQ(kKeys.At<NiBezFloatKey>(2).m_fOutTan, 0.0f);
  EXPECT_FLOAT_EQ(kKeys.At<NiBezFloatKey>(2).m_fInTan, 5.0f * (3.0f - 1.7f) / 2.0f);
}

TEST_F(NiFloatKeyTest, SplitHermiteSegmentGivesBothHalvesTheirShare) {
  // A straight segment from 0 to 4 over 0..2 s with slope 4 per segment:
  // each half of a split at 1 s has slope 2 per (half) segment.
  float fD0 = 4.0f, fD1 = 4.0f, fIn = 0.0f, fOut = 0.0f;
  NiKeyInterp::SplitHermiteSegment(fD0, fD1, fIn, fOut, 0.0f, 0.0f, 4.0f, 2.0f, 1.0f);
  EXPECT_FLOAT_EQ(fD0, 2.0f);
  EXPECT_FLOAT_EQ(fD1, 2.0f);
  EXPECT_FLOAT_EQ(fIn, 2.0f);
  EXPECT_FLOAT_EQ(fOut, 2.0f);
}

TEST_F(NiFloatKeyTest, TCBInsertionRecomputesEveryTangent) {
  const float afTimes[] = {0, 1, 2};
  const float afValues[] = {0, 1, 0};
  NiTestKeys kKeys(K::CONTENT_FLOAT, K::KEY_TCB, 3);
  for (u32 i = 0; i < 3; ++i) {
    kKeys.At<NiTCBFloatKey>(i).m_fTime = afTimes[i];
    kKeys.At<NiTCBFloatKey>(i).m_fValue = afValues[i];
  }
  kKeys.Prepare();
  const float fInserted = NiFloatContentKey::ValueAtTime(kKeys.m_pkKeys, K::KEY_TCB, 3, 1.5f);
  ASSERT_TRUE(K::FunctionTables.InsertKeyAtTime[3](kKeys.m_pkKeys, kKeys.m_uiCount, 1.5f));

  // The same four keys prepared from scratch.
  NiTestKeys kFresh(K::CONTENT_FLOAT, K::KEY_TCB, 4);
  const float afFreshTimes[] = {0, 1, 1.5f, 2};
  const float afFreshValues[] = {0, 1, fInserted, 0};
  for (u32 i = 0; i < 4; ++i) {
    kFresh.At<NiTCBFloatKey>(i).m_fTime = afFreshTimes[i];
    kFresh.At<NiTCBFloatKey>(i).m_fValue = afFreshValues[i];
  }
  kFresh.Prepare();
  EXPECT_NE(kFresh.At<NiTCBFloatKey>(1).m_fOutTan, 0.0f);
  for (u32 i = 0; i < 4; ++i)
    EXPECT_TRUE(NiTCBFloatKey::Equals(&kKeys.At<NiTCBFloatKey>(i), &kFresh.At<NiTCBFloatKey>(i))) << i;
}

// Every row that takes inserted keys: keys at 1 s and 3 s.
struct InsertRow {
  K::KeyContent eContent;
  K::KeyType eType;
};
const InsertRow kInsertRows[] = {
    {K::CONTENT_FLOAT, K::KEY_LINEAR},    {K::CONTENT_FLOAT, K::KEY_BEZIER},    {K::CONTENT_FLOAT, K::KEY_TCB},
    {K::CONTENT_POSITION, K::KEY_LINEAR}, {K::CONTENT_POSITION, K::KEY_BEZIER}, {K::CONTENT_POSITION, K::KEY_TCB},
    {K::CONTENT_ROTATION, K::KEY_LINEAR}, {K::CONTENT_ROTATION, K::KEY_BEZIER}, {K::CONTENT_ROTATION, K::KEY_TCB},
};

void FillTwoKeys(NiTestKeys& kKeys) {
  for (u32 i = 0; i < 2; ++i) {
    NiAnimationKey* pkKey = K::GetKeyAt(kKeys.m_pkKeys, i);
    pkKey->m_fTime = 1.0f + 2.0f * float(i);
    const float v = i == 0 ? 1.0f : 5.0f;
    switch (kKeys.m_eContent) {
      case K::CONTENT_FLOAT:
        static_cast<NiFloatContentKey*>(pkKey)->m_fValue = v;
        break;
      case K::CONTENT_POSITION:
        static_cast<NiPosContentKey*>(pkKey)->m_kPos = NiPoint3(v, -v, 2 * v);
        break;
      default:
        static_cast<NiRotContentKey*>(pkKey)->m_kQuat = NiQuaternion::FromAngleAxis(v * 0.2f, NiPoint3::kUnitY);
        break;
    }
  }
  kKeys.Prepare();
}

// The value of the array at the time, as four floats.
std::vector<float> ValueOf(NiTestKeys& kKeys, float fTime) {
  switch (kKeys.m_eContent) {
    case K::CONTENT_FLOAT:
      return {NiFloatContentKey::ValueAtTime(kKeys.m_pkKeys, kKeys.m_eType, kKeys.m_uiCount, fTime)};
    case K::CONTENT_POSITION: {
      NiPoint3 p;
      NiPosContentKey::ValueAtTime(p, kKeys.m_pkKeys, kKeys.m_eType, kKeys.m_uiCount, fTime);
      return {p.x, p.y, p.z};
    }
    default: {
      NiQuaternion q;
      NiRotContentKey::ValueAtTime(q, kKeys.m_pkKeys, kKeys.m_eType, kKeys.m_uiCount, fTime);
      return {q.w, q.x, q.y, q.z};
    }
  }
}

TEST_F(NiFloatKeyTest, InsertedKeysTakeTheCurveValueAndExistingTimesAreRefused) {
  for (const InsertRow& r : kInsertRows) {
    NiTestKeys kKeys(r.eContent, r.eType, 2);
    SCOPED_TRACE(kKeys.Row());
    FillTwoKeys(kKeys);
    const K::InsertKeyFunction pfnInsert = K::FunctionTables.InsertKeyAtTime[kKeys.Row()];

    // A key at an existing time: refused, the array untouched.
    const u32 uiStride = kKeys.m_pkKeys->m_uiStride;
    const std::vector<u8> kBytes(reinterpret_cast<u8*>(kKeys.m_pkKeys),
                                 reinterpret_cast<u8*>(kKeys.m_pkKeys) + 2 * uiStride);
    NiAnimationKey* pkBefore = kKeys.m_pkKeys;
    EXPECT_FALSE(pfnInsert(kKeys.m_pkKeys, kKeys.m_uiCount, 3.0f));
    EXPECT_EQ(kKeys.m_pkKeys, pkBefore);
    EXPECT_EQ(kKeys.m_uiCount, 2u);
    EXPECT_EQ(std::memcmp(kKeys.m_pkKeys, kBytes.data(), kBytes.size()), 0);

    // Before, inside and after the range: the new key sits in time order
    // and carries the old curve's value there.
    for (float fTime : {2.0f, 0.0f, 4.0f}) {
      const std::vector<float> kExpected = ValueOf(kKeys, fTime);
      const u32 uiCount = kKeys.m_uiCount;
      ASSERT_TRUE(pfnInsert(kKeys.m_pkKeys, kKeys.m_uiCount, fTime)) << fTime;
      ASSERT_EQ(kKeys.m_uiCount, uiCount + 1);
      u32 uiAt = 0;
      EXPECT_FALSE(K::FindInsertPosition(kKeys.m_pkKeys, kKeys.m_uiCount, uiAt, fTime));
      const std::vector<float> kActual = ValueOf(kKeys, fTime);
      for (std::size_t c = 0; c < kExpected.size(); ++c) EXPECT_NEAR(kActual[c], kExpected[c], 2e-6f) << fTime;
    }
    for (u32 i = 0; i + 1 < kKeys.m_uiCount; ++i) {
      EXPECT_LT(K::GetKeyAt(kKeys.m_pkKeys, i)->m_fTime, K::GetKeyAt(kKeys.m_pkKeys, i + 1)->m_fTime);
    }

    // An empty track takes its first key with the content's default.
    NiAnimationKey* pkEmpty = nullptr;
    u32 uiEmpty = 0;
    ASSERT_TRUE(pfnInsert(pkEmpty, uiEmpty, 1.0f));
    EXPECT_EQ(uiEmpty, 1u);
    EXPECT_EQ(pkEmpty->m_fTime, 1.0f);
    K::FunctionTables.DeleteArray[kKeys.Row()](pkEmpty);
  }
}

}  // namespace
