// Euler rotation keys: the axis turns combined in each order, empty
// tracks, insertion, copies and their records.
#include <gtest/gtest.h>

#include <cmath>

#include "NiAnimation/NiEulerRotKey.h"
#include "NiAnimation/NiKeyframeData.h"
#include "NiAnimation/NiLinFloatKey.h"
#include "NiKeyTestSupport.h"

namespace {

using K = NiAnimationKey;

// The key classes are registered once before the first test.
class NiEulerKeyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { NiRegisterAnimationTestClasses(); }
};

// A linear float track holding one angle at time 0.
NiAnimationKey* AngleTrack(float fAngle) {
  // The key's time is left at its default of 0.
  NiAnimationKey* pkTrack = NiLinFloatKey::CreateArray(1);
  static_cast<NiLinFloatKey*>(pkTrack)->m_fValue = fAngle;
  return pkTrack;
}

NiQuaternion Turn(float fAngle, const NiPoint3& kAxis) { return NiQuaternion::FromAngleAxis(fAngle, kAxis); }

TEST_F(NiEulerKeyTest, AxisTurnsCombineInTheKeysOrder) {
  // The angles differ in size and sign, so a swapped axis or order changes the product.
  const float a = 0.7f, b = -0.4f, c = 1.1f;
  const NiQuaternion qX = Turn(a, NiPoint3::kUnitX), qY = Turn(b, NiPoint3::kUnitY), qZ = Turn(c, NiPoint3::kUnitZ);
  // The first axis named turns first and thus stands rightmost in the product: XYZ gives qZ * qY *
  // qX. An axis without a track counts as no turn, so ZXY without Y gives qX * qZ. An order that
  // names an axis twice, such as XYX, applies that one track twice.
  const struct Case {
    NiEulerRotKey::AxisOrder eOrder;
    bool abTrack[3];
    NiQuaternion kExpected;
  } akCases[] = {
      {NiEulerRotKey::XYZ, {false, false, false}, NiQuaternion::kIdentity},
      {NiEulerRotKey::XYZ, {true, false, true}, qZ * qX},
      {NiEulerRotKey::ZXY, {true, false, true}, qX * qZ},
      {NiEulerRotKey::XYZ, {true, true, true}, qZ * qY * qX},
      {NiEulerRotKey::YZX, {true, true, true}, qX * qZ * qY},
      {NiEulerRotKey::ZYX, {true, true, true}, qX * qY * qZ},
      {NiEulerRotKey::XYX, {true, true, true}, qX * qY * qX},
      {NiEulerRotKey::ZXZ, {true, true, true}, qZ * qX * qZ},
  };
  const float afAngles[3] = {a, b, c};
  for (const Case& kCase : akCases) {
    // The case number comes from the element's address, so the loop variable must remain a
    // reference.
    SCOPED_TRACE(int(&kCase - akCases));
    NiAnimationKey* pkKeys = NiEulerRotKey::CreateArray(1);
    auto* pkKey = static_cast<NiEulerRotKey*>(pkKeys);
    pkKey->m_eOrder = kCase.eOrder;
    for (u32 i = 0; i < 3; ++i) {
      if (kCase.abTrack[i]) pkKey->SetTrack(NiEulerRotKey::Axis(i), AngleTrack(afAngles[i]), 1, K::KEY_LINEAR);
    }
    // With one key in each track the angle is held, so 5 s must give the same rotation as 0 s.
    for (float fTime : {0.0f, 5.0f}) {
      NiQuaternion kResult;
      u32 uiUnused = 0;
      NiRotContentKey::InterpolateAtTime(kResult, pkKeys, K::KEY_EULER, 1, uiUnused, fTime);
      EXPECT_NEAR(kResult.w, kCase.kExpected.w, 1e-6f);
      EXPECT_NEAR(kResult.x, kCase.kExpected.x, 1e-6f);
      EXPECT_NEAR(kResult.y, kCase.kExpected.y, 1e-6f);
      EXPECT_NEAR(kResult.z, kCase.kExpected.z, 1e-6f);
    }
    // The tracks go first, because the pointers to them are stored in the array that the next call
    // frees.
    NiEulerRotKey::ClearTracks(pkKeys);
    NiEulerRotKey::DeleteArray(pkKeys);
  }

  // A quarter turn about X alone.
  NiAnimationKey* pkKeys = NiEulerRotKey::CreateArray(1);
  static_cast<NiEulerRotKey*>(pkKeys)->SetTrack(NiEulerRotKey::X, AngleTrack(kNiHalfPi), 1, K::KEY_LINEAR);
  NiQuaternion kResult;
  NiRotContentKey::ValueAtTime(kResult, pkKeys, K::KEY_EULER, 1, 3.0f);
  // A quaternion holds half the angle, so a turn of pi/2 gives the cosine and sine of pi/4.
  EXPECT_FLOAT_EQ(kResult.w, std::cos(kNiPi / 4));
  EXPECT_FLOAT_EQ(kResult.x, std::sin(kNiPi / 4));
  EXPECT_EQ(kResult.y, 0.0f);
  EXPECT_EQ(kResult.z, 0.0f);
  NiEulerRotKey::ClearTracks(pkKeys);
  NiEulerRotKey::DeleteArray(pkKeys);
}

TEST_F(NiEulerKeyTest, InsertionGoesIntoTheTracksThatHaveKeys) {
  NiAnimationKey* pkKeys = nullptr;
  u32 uiCount = 0;
  // Starting from null, the call creates the one Euler key but returns false, since no track
  // existed to take a key.
  EXPECT_FALSE(NiEulerRotKey::InsertKeyAtTime(pkKeys, uiCount, 1.0f));
  ASSERT_EQ(uiCount, 1u);
  auto* pkKey = static_cast<NiEulerRotKey*>(pkKeys);
  EXPECT_EQ(pkKey->m_auiNumKeys[0] + pkKey->m_auiNumKeys[1] + pkKey->m_auiNumKeys[2], 0u);

  NiAnimationKey* pkTrack = NiLinFloatKey::CreateArray(2);
  static_cast<NiLinFloatKey*>(pkTrack)[1].m_fTime = 2.0f;
  static_cast<NiLinFloatKey*>(pkTrack)[1].m_fValue = 1.0f;
  pkKey->SetTrack(NiEulerRotKey::Y, pkTrack, 2, K::KEY_LINEAR);
  // Success now means that a track grew. The array still has one Euler key, while Y goes from two
  // keys to three, the new one at 1 s with 0.5, halfway between 0 and 1.
  EXPECT_TRUE(NiEulerRotKey::InsertKeyAtTime(pkKeys, uiCount, 1.0f));
  EXPECT_EQ(uiCount, 1u);
  ASSERT_EQ(pkKey->m_auiNumKeys[1], 3u);
  EXPECT_EQ(static_cast<NiLinFloatKey*>(pkKey->m_apkKeys[1])[1].m_fValue, 0.5f);
  // Y already has a key at 1 s and the other tracks are empty, so nothing is inserted.
  EXPECT_FALSE(NiEulerRotKey::InsertKeyAtTime(pkKeys, uiCount, 1.0f));

  // A copy owns tracks of its own with the same keys.
  NiAnimationKey* pkCopy = NiEulerRotKey::CreateArray(1);
  NiEulerRotKey::CopyKey(pkCopy, pkKeys);
  auto* pkCopied = static_cast<NiEulerRotKey*>(pkCopy);
  EXPECT_NE(pkCopied->m_apkKeys[1], pkKey->m_apkKeys[1]);
  EXPECT_TRUE(NiEulerRotKey::Equals(pkCopy, pkKeys));
  // Changing the original after the copy was found equal shows that the copied keys do not follow
  // it.
  static_cast<NiLinFloatKey*>(pkKey->m_apkKeys[1])[2].m_fValue = 9.0f;
  EXPECT_FALSE(NiEulerRotKey::Equals(pkCopy, pkKeys));
  pkCopied->m_eOrder = NiEulerRotKey::ZYX;
  NiEulerRotKey::ClearTracks(pkCopy);
  NiEulerRotKey::DeleteArray(pkCopy);

  // The keyframe data frees the tracks with the array.
  NiRefPtr<NiKeyframeData> spData = MAVO_NEW NiKeyframeData;
  spData->ReplaceRotationKeys(pkKeys, uiCount, K::KEY_EULER);
}

}  // namespace
