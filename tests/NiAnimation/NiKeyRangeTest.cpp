// Range editing of key arrays: extraction, keys at the range ends and
// dropping keys that repeat a time, for plain and Euler arrays.
#include <gtest/gtest.h>

#include <vector>

#include "NiAnimation/NiEulerRotKey.h"
#include "NiAnimation/NiLinFloatKey.h"
#include "NiKeyTestSupport.h"

namespace {

using K = NiAnimationKey;

// Runs the range edits on linear float arrays, and on an Euler key whose tracks are such arrays.
// InsertRangeEnds and DropRedundantKeys work on the caller's own pointer and count, so both must
// be read again after the call. ExtractRange leaves its source alone and answers a new array for
// the caller to delete. Where no keys remain the array is null, which DeleteArray accepts.
class NiKeyRangeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { NiRegisterAnimationTestClasses(); }
};

// Each value is ten times the key's index, so it tells which source key a result came from. The
// caller owns the array.
NiAnimationKey* LinearKeys(const std::vector<float>& kTimes) {
  NiAnimationKey* pkKeys = NiLinFloatKey::CreateArray(u32(kTimes.size()));
  for (u32 i = 0; i < kTimes.size(); ++i) {
    static_cast<NiLinFloatKey*>(pkKeys)[i].m_fTime = kTimes[i];
    static_cast<NiLinFloatKey*>(pkKeys)[i].m_fValue = 10.0f * float(i);
  }
  return pkKeys;
}

// GetKeyAt finds the key by its position whatever its type; indexing the base pointer would step
// by the size of the base class.
std::vector<float> Times(const NiAnimationKey* pkKeys, u32 uiCount) {
  std::vector<float> kTimes;
  for (u32 i = 0; i < uiCount; ++i) kTimes.push_back(K::GetKeyAt(pkKeys, i)->m_fTime);
  return kTimes;
}

TEST_F(NiKeyRangeTest, ExtractionCopiesTheKeysInTheRangeFromTimeZero) {
  NiAnimationKey* pkKeys = LinearKeys({0, 1, 2, 3});
  // Both ends belong to the range, and its begin is subtracted from the times: 1 to 2 gives 0 and
  // 1, while a begin of -1 moves the times up by 1.
  const struct {
    float fBegin, fEnd;
    std::vector<float> kTimes;
    std::vector<float> kValues;
  } akCases[] = {
      {1.0f, 2.0f, {0, 1}, {10, 20}},
      {1.5f, 1.5f, {}, {}},
      {-1.0f, 9.0f, {1, 2, 3, 4}, {0, 10, 20, 30}},
      {3.0f, 3.0f, {0}, {30}},
  };
  for (const auto& c : akCases) {
    // Neither start value can be a result, so both must be written even when no key lies in the
    // range.
    NiAnimationKey* pkNew = reinterpret_cast<NiAnimationKey*>(1);
    u32 uiNew = 99;
    K::ExtractRange(K::CONTENT_FLOAT, K::KEY_LINEAR, pkKeys, 4, c.fBegin, c.fEnd, pkNew, uiNew);
    EXPECT_EQ(Times(pkNew, uiNew), c.kTimes) << c.fBegin;
    for (u32 i = 0; i < uiNew; ++i) EXPECT_EQ(static_cast<NiLinFloatKey*>(pkNew)[i].m_fValue, c.kValues[i]);
    if (uiNew == 0) {
      EXPECT_EQ(pkNew, nullptr);
    }
    NiLinFloatKey::DeleteArray(pkNew);
  }
  EXPECT_EQ(static_cast<NiLinFloatKey*>(pkKeys)[1].m_fTime, 1.0f);  // the source stays
  NiLinFloatKey::DeleteArray(pkKeys);
}

TEST_F(NiKeyRangeTest, RangeEndsAndRepeatedTimes) {
  NiAnimationKey* pkKeys = LinearKeys({0, 1, 2, 3});
  u32 uiCount = 4;
  // 0.5 and 2.5 fall between keys, so the two new keys take the interpolated values 5 and 25.
  K::InsertRangeEnds(K::CONTENT_FLOAT, K::KEY_LINEAR, pkKeys, uiCount, 0.5f, 2.5f);
  EXPECT_EQ(Times(pkKeys, uiCount), (std::vector<float>{0, 0.5f, 1, 2, 2.5f, 3}));
  EXPECT_EQ(static_cast<NiLinFloatKey*>(pkKeys)[1].m_fValue, 5.0f);
  EXPECT_EQ(static_cast<NiLinFloatKey*>(pkKeys)[4].m_fValue, 25.0f);
  NiLinFloatKey::DeleteArray(pkKeys);

  // In the first row each run of equal times keeps its first key, so keys 0, 2 and 4 remain with
  // values 0, 20 and 40. In {0, 1, 1} the first two times differ and the array stays as it is,
  // repeat included. Rows with just one distinct time end up empty.
  const struct {
    std::vector<float> kIn;
    std::vector<float> kOut;
    std::vector<float> kValues;
  } akCases[] = {
      {{0, 0, 1, 1, 2}, {0, 1, 2}, {0, 20, 40}},
      {{0, 1, 1}, {0, 1, 1}, {0, 10, 20}},
      {{4}, {}, {}},
      {{2, 2, 2}, {}, {}},
  };
  for (const auto& c : akCases) {
    pkKeys = LinearKeys(c.kIn);
    uiCount = u32(c.kIn.size());
    K::DropRedundantKeys(K::CONTENT_FLOAT, K::KEY_LINEAR, pkKeys, uiCount);
    EXPECT_EQ(Times(pkKeys, uiCount), c.kOut);
    for (u32 i = 0; i < uiCount; ++i) EXPECT_EQ(static_cast<NiLinFloatKey*>(pkKeys)[i].m_fValue, c.kValues[i]);
    if (uiCount == 0) {
      EXPECT_EQ(pkKeys, nullptr);
    }
    NiLinFloatKey::DeleteArray(pkKeys);
  }
}

TEST_F(NiKeyRangeTest, EulerArraysAreEditedTrackByTrack) {
  NiAnimationKey* pkEuler = NiEulerRotKey::CreateArray(1);
  auto* pkKey = static_cast<NiEulerRotKey*>(pkEuler);
  pkKey->m_eOrder = NiEulerRotKey::YXZ;
  pkKey->SetTrack(NiEulerRotKey::X, LinearKeys({0, 1, 2, 3}), 4, K::KEY_LINEAR);
  pkKey->SetTrack(NiEulerRotKey::Z, LinearKeys({5}), 1, K::KEY_LINEAR);
  u32 uiCount = 1;
  // The X track already has a key at time 1, so only 0.5 is added to it.
  K::InsertRangeEnds(K::CONTENT_ROTATION, K::KEY_EULER, pkEuler, uiCount, 0.5f, 1.0f);
  EXPECT_EQ(uiCount, 1u);
  EXPECT_EQ(Times(pkKey->m_apkKeys[0], pkKey->m_auiNumKeys[0]), (std::vector<float>{0, 0.5f, 1, 2, 3}));
  // The one-key Z track took two keys (0.5 and 1 s, before its key) and
  // kept its three, their first two times differing.
  EXPECT_EQ(Times(pkKey->m_apkKeys[2], pkKey->m_auiNumKeys[2]), (std::vector<float>{0.5f, 1, 5}));

  // Extraction always gives one key, empty tracks included.
  for (float fBegin : {1.0f, 7.0f}) {
    NiAnimationKey* pkNew = nullptr;
    u32 uiNew = 0;
    K::ExtractRange(K::CONTENT_ROTATION, K::KEY_EULER, pkEuler, 1, fBegin, fBegin + 1.0f, pkNew, uiNew);
    ASSERT_EQ(uiNew, 1u);
    auto* pkCut = static_cast<NiEulerRotKey*>(pkNew);
    EXPECT_EQ(pkCut->m_eOrder, NiEulerRotKey::YXZ);
    const std::vector<float> kExpected = fBegin == 1.0f ? std::vector<float>{0, 1} : std::vector<float>{};
    EXPECT_EQ(Times(pkCut->m_apkKeys[0], pkCut->m_auiNumKeys[0]), kExpected);
    EXPECT_EQ(pkCut->m_auiNumKeys[1], 0u);
    // The tracks are separate arrays reached through the key, so they are cleared before the key
    // is deleted. pkEuler is used again in the next round, so the cut must not share its tracks.
    NiEulerRotKey::ClearTracks(pkNew);
    NiEulerRotKey::DeleteArray(pkNew);
  }
  NiEulerRotKey::ClearTracks(pkEuler);
  NiEulerRotKey::DeleteArray(pkEuler);
}

}  // namespace
