// The generic lookups over key arrays of every content: the cached segment
// walk, clamped evaluation and its defaults, the insert position and the
// visibility lookup.
#include <gtest/gtest.h>

#include <cmath>

#include "NiKeyTestSupport.h"

namespace {

using K = NiAnimationKey;

// Checks how a time becomes a key segment and a value, for interpolated keys and for visibility.
// One set of keys and one table of lookups serve float, position, colour and rotation, so these
// must agree on the segment, the factor inside it and the index left behind. InterpolateAtTime
// starts from a cached index passed by reference and updates it, while ValueAtTime takes no index
// and clamps to the end keys. Outside the rotations the numbers are chosen so that float
// arithmetic is exact and results can be compared with ==.
class NiKeyLookupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { NiRegisterAnimationTestClasses(); }
};

// Linear keys at times 0, 1, 3, 3, 4 (two keys share time 3) with float
// values 0, 10, 30, 50, 60; the other contents carry values made from these
// exactly (a position (v, 2v, -v), a colour (v, 2v, -v, 4v)), or a turn of
// v / 100 radians about z.
constexpr float kTimes[] = {0, 1, 3, 3, 4};
// The two keys at time 3 hold different values, 30 and 50, so a result shows which of the pair was
// used.
constexpr float kValues[] = {0, 10, 30, 50, 60};
constexpr u32 kCount = 5;

// For v = 5 this is (5, 10, -5); the components differ in size or sign, so swapped ones show up.
NiPoint3 PosOf(float v) { return NiPoint3(v, 2 * v, -v); }
NiColorRGBA ColorOf(float v) { return NiColorRGBA(v, 2 * v, -v, 4 * v); }
// The largest value, 60, is a turn of 0.6 radians, so the keys lie close together and in one
// hemisphere.
NiQuaternion RotOf(float v) { return NiQuaternion::FromAngleAxis(v / 100.0f, NiPoint3::kUnitZ); }

struct LookupCase {
  const char* pcWhat;
  float fTime;
  // The cached segment the caller passes in, which may be stale or past the array.
  u32 uiIndexIn;
  float fValue;   // the float result
  // This and fT serve only the rotation test, which has to repeat the Slerp call with the same
  // arguments; the other contents compare with fValue.
  u32 uiSegment;  // the segment evaluated (kCount - 1: the last key as it is)
  float fT;
  // What the lookup leaves in the cache. It is the segment just evaluated, so it equals uiSegment
  // in each row.
  u32 uiIndexOut;
};

const LookupCase kLookups[] = {
    {"inside the first segment", 0.5f, 0, 5.0f, 0, 0.5f, 0},
    {"at key 1: end of segment 0", 1.0f, 0, 10.0f, 0, 1.0f, 0},
    {"walks forward", 2.0f, 0, 20.0f, 1, 0.5f, 1},
    {"time runs back", 0.5f, 3, 5.0f, 0, 0.5f, 0},
    {"keys sharing a time give t 0", 3.0f, 2, 30.0f, 2, 0.0f, 2},
    {"after the shared time", 3.5f, 0, 55.0f, 3, 0.5f, 3},
    {"at the last key", 4.0f, 0, 60.0f, 3, 1.0f, 3},
    {"after the last key", 9.0f, 0, 60.0f, 4, 0.0f, 4},
    {"before the first key extrapolates", -1.0f, 0, -10.0f, 0, -1.0f, 0},
    {"stale cached index past the array", 2.0f, 7, 20.0f, 1, 0.5f, 1},
};

// Key cannot be deduced from the arguments, so callers name it. The array must not hold more than
// kCount keys, because kTimes and kValues end there.
template <class Key, class Fill>
void FillKeys(NiTestKeys& kKeys, Fill fnFill) {
  for (u32 i = 0; i < kKeys.m_uiCount; ++i) {
    Key& kKey = kKeys.At<Key>(i);
    kKey.m_fTime = kTimes[i];
    fnFill(kKey, kValues[i]);
  }
}

TEST_F(NiKeyLookupTest, FloatLookupWalksTheCachedSegment) {
  NiTestKeys kKeys(K::CONTENT_FLOAT, K::KEY_LINEAR, kCount);
  FillKeys<NiFloatContentKey>(kKeys, [](NiFloatContentKey& k, float v) { k.m_fValue = v; });
  for (const LookupCase& c : kLookups) {
    // A copy, because the lookup writes the index through a reference and the table is const.
    u32 uiIndex = c.uiIndexIn;
    EXPECT_EQ(NiFloatContentKey::InterpolateAtTime(kKeys.m_pkKeys, K::KEY_LINEAR, kCount, uiIndex, c.fTime), c.fValue)
        << c.pcWhat;
    EXPECT_EQ(uiIndex, c.uiIndexOut) << c.pcWhat;
  }
}

TEST_F(NiKeyLookupTest, PositionAndColourLookupsWalkTheSameSegments) {
  NiTestKeys kPos(K::CONTENT_POSITION, K::KEY_LINEAR, kCount);
  FillKeys<NiPosContentKey>(kPos, [](NiPosContentKey& k, float v) { k.m_kPos = PosOf(v); });
  NiTestKeys kColor(K::CONTENT_COLOR, K::KEY_LINEAR, kCount);
  FillKeys<NiColorContentKey>(kColor, [](NiColorContentKey& k, float v) { k.m_kColor = ColorOf(v); });
  for (const LookupCase& c : kLookups) {
    u32 uiPosIndex = c.uiIndexIn;
    // No row expects (7, 7, 7), so a lookup that leaves its result untouched fails. The colour
    // below starts the same way.
    NiPoint3 kPoint(7, 7, 7);
    NiPosContentKey::InterpolateAtTime(kPoint, kPos.m_pkKeys, K::KEY_LINEAR, kCount, uiPosIndex, c.fTime);
    EXPECT_EQ(kPoint, PosOf(c.fValue)) << c.pcWhat;
    EXPECT_EQ(uiPosIndex, c.uiIndexOut) << c.pcWhat;

    u32 uiColorIndex = c.uiIndexIn;
    NiColorRGBA kResult(7, 7, 7, 7);
    NiColorContentKey::InterpolateAtTime(kResult, kColor.m_pkKeys, K::KEY_LINEAR, kCount, uiColorIndex, c.fTime);
    EXPECT_EQ(kResult, ColorOf(c.fValue)) << c.pcWhat;
    EXPECT_EQ(uiColorIndex, c.uiIndexOut) << c.pcWhat;
  }
}

TEST_F(NiKeyLookupTest, RotationLookupSlerpsTheSegmentFound) {
  NiTestKeys kRot(K::CONTENT_ROTATION, K::KEY_LINEAR, kCount);
  FillKeys<NiRotContentKey>(kRot, [](NiRotContentKey& k, float v) { k.m_kQuat = RotOf(v); });
  for (const LookupCase& c : kLookups) {
    u32 uiIndex = c.uiIndexIn;
    NiQuaternion kResult;
    NiRotContentKey::InterpolateAtTime(kResult, kRot.m_pkKeys, K::KEY_LINEAR, kCount, uiIndex, c.fTime);
    // Past the last key there is no next one, and kValues[5] would lie outside the array, so the
    // key is expected as it is. Elsewhere the same Slerp is computed: at time 2, halfway between
    // 0.1 and 0.3 radians. RotOf(20) could differ in the last bits and fail the exact comparison.
    const NiQuaternion kExpected = c.uiSegment == kCount - 1 ? RotOf(kValues[c.uiSegment])
                                                             : NiQuaternion::Slerp(c.fT, RotOf(kValues[c.uiSegment]),
                                                                                   RotOf(kValues[c.uiSegment + 1]));
    // A turn about z keeps x and y at 0, so w and z describe it fully.
    EXPECT_EQ(kResult.w, kExpected.w) << c.pcWhat;
    EXPECT_EQ(kResult.z, kExpected.z) << c.pcWhat;
    EXPECT_EQ(uiIndex, c.uiIndexOut) << c.pcWhat;
  }
}

TEST_F(NiKeyLookupTest, SingleKeyAndNoKeys) {
  // One key makes no segment, so its value comes back as stored before, at and after its time 2,
  // whatever the key type tried here. Nothing is extrapolated as it is before the first of several
  // keys.
  NiTestKeys kFloat(K::CONTENT_FLOAT, K::KEY_BEZIER, 1);
  kFloat.At<NiFloatContentKey>(0).m_fTime = 2.0f;
  kFloat.At<NiFloatContentKey>(0).m_fValue = 4.5f;
  NiTestKeys kPos(K::CONTENT_POSITION, K::KEY_TCB, 1);
  kPos.At<NiPosContentKey>(0).m_fTime = 2.0f;
  kPos.At<NiPosContentKey>(0).m_kPos = NiPoint3(1, 2, 3);
  NiTestKeys kRot(K::CONTENT_ROTATION, K::KEY_BEZIER, 1);
  kRot.At<NiRotContentKey>(0).m_fTime = 2.0f;
  kRot.At<NiRotContentKey>(0).m_kQuat = NiQuaternion(0, 1, 0, 0);
  NiTestKeys kColor(K::CONTENT_COLOR, K::KEY_LINEAR, 1);
  kColor.At<NiColorContentKey>(0).m_fTime = 2.0f;
  kColor.At<NiColorContentKey>(0).m_kColor = NiColorRGBA(0.1f, 0.2f, 0.3f, 0.4f);

  for (float fTime : {-5.0f, 0.0f, 2.0f, 3.0f, 100.0f}) {
    SCOPED_TRACE(fTime);
    // One cached index per content, so that no lookup starts from what another left behind.
    u32 auiIndex[4] = {0, 0, 0, 0};
    EXPECT_EQ(NiFloatContentKey::InterpolateAtTime(kFloat.m_pkKeys, K::KEY_BEZIER, 1, auiIndex[0], fTime), 4.5f);
    EXPECT_EQ(NiFloatContentKey::ValueAtTime(kFloat.m_pkKeys, K::KEY_BEZIER, 1, fTime), 4.5f);
    NiPoint3 kPoint;
    NiPosContentKey::InterpolateAtTime(kPoint, kPos.m_pkKeys, K::KEY_TCB, 1, auiIndex[1], fTime);
    EXPECT_EQ(kPoint, NiPoint3(1, 2, 3));
    NiPosContentKey::ValueAtTime(kPoint, kPos.m_pkKeys, K::KEY_TCB, 1, fTime);
    EXPECT_EQ(kPoint, NiPoint3(1, 2, 3));
    NiQuaternion kQuat;
    NiRotContentKey::InterpolateAtTime(kQuat, kRot.m_pkKeys, K::KEY_BEZIER, 1, auiIndex[2], fTime);
    // x is 1 in the stored key but 0 in the identity that lookups without keys answer, so this
    // tells the two apart.
    EXPECT_EQ(kQuat.x, 1.0f);
    NiRotContentKey::ValueAtTime(kQuat, kRot.m_pkKeys, K::KEY_BEZIER, 1, fTime);
    EXPECT_EQ(kQuat.x, 1.0f);
    NiColorRGBA kColorResult;
    NiColorContentKey::InterpolateAtTime(kColorResult, kColor.m_pkKeys, K::KEY_LINEAR, 1, auiIndex[3], fTime);
    EXPECT_EQ(kColorResult, NiColorRGBA(0.1f, 0.2f, 0.3f, 0.4f));
  }

  // No keys: every lookup answers its content's default, the colour lookup
  // (0, 0, 0, 0), and reads nothing.
  u32 uiIndex = 3;
  // The cached index of 3 fits no key here and must be ignored along with the null array.
  EXPECT_EQ(NiFloatContentKey::InterpolateAtTime(nullptr, K::KEY_LINEAR, 0, uiIndex, 1.0f), 0.0f);
  EXPECT_EQ(NiFloatContentKey::ValueAtTime(nullptr, K::KEY_LINEAR, 0, 1.0f), 0.0f);
  // Starts as ones, so the zeros can only have been written by the lookup.
  NiPoint3 kPoint(1, 1, 1);
  NiPosContentKey::InterpolateAtTime(kPoint, nullptr, K::KEY_LINEAR, 0, uiIndex, 1.0f);
  EXPECT_EQ(kPoint, NiPoint3::kZero);
  kPoint = NiPoint3(1, 1, 1);
  NiPosContentKey::ValueAtTime(kPoint, nullptr, K::KEY_LINEAR, 0, 1.0f);
  EXPECT_EQ(kPoint, NiPoint3::kZero);
  // Both key types must answer the identity, w 1 and the rest 0. The quaternion starts with w 0 so
  // that leaving it alone fails.
  for (K::KeyType eType : {K::KEY_LINEAR, K::KEY_EULER}) {
    NiQuaternion kQuat(0, 1, 1, 1);
    NiRotContentKey::InterpolateAtTime(kQuat, nullptr, eType, 0, uiIndex, 1.0f);
    EXPECT_EQ(kQuat.w, 1.0f);
    EXPECT_EQ(kQuat.x, 0.0f);
    kQuat = NiQuaternion(0, 1, 1, 1);
    NiRotContentKey::ValueAtTime(kQuat, nullptr, eType, 0, 1.0f);
    EXPECT_EQ(kQuat.w, 1.0f);
  }
  NiColorRGBA kColorResult(1, 1, 1, 1);
  NiColorContentKey::InterpolateAtTime(kColorResult, nullptr, K::KEY_LINEAR, 0, uiIndex, 1.0f);
  EXPECT_EQ(kColorResult, NiColorRGBA(0, 0, 0, 0));
}

// At time -1 the answer is the first key's 0, where InterpolateAtTime on the same keys runs on to
// -10.
TEST_F(NiKeyLookupTest, ValueAtTimeClampsToTheEndKeys) {
  NiTestKeys kKeys(K::CONTENT_FLOAT, K::KEY_LINEAR, kCount);
  FillKeys<NiFloatContentKey>(kKeys, [](NiFloatContentKey& k, float v) { k.m_fValue = v; });
  NiTestKeys kPos(K::CONTENT_POSITION, K::KEY_LINEAR, kCount);
  FillKeys<NiPosContentKey>(kPos, [](NiPosContentKey& k, float v) { k.m_kPos = PosOf(v); });
  const struct {
    float fTime;
    float fValue;
  } akCases[] = {{-1.0f, 0.0f}, {0.5f, 5.0f}, {1.0f, 10.0f}, {3.5f, 55.0f}, {4.0f, 60.0f}, {9.0f, 60.0f}};
  for (const auto& c : akCases) {
    EXPECT_EQ(NiFloatContentKey::ValueAtTime(kKeys.m_pkKeys, K::KEY_LINEAR, kCount, c.fTime), c.fValue) << c.fTime;
    NiPoint3 kPoint;
    NiPosContentKey::ValueAtTime(kPoint, kPos.m_pkKeys, K::KEY_LINEAR, kCount, c.fTime);
    EXPECT_EQ(kPoint, PosOf(c.fValue)) << c.fTime;
  }
}

// The return value says whether the time is still free. With keys at 0, 1 and 2, time 0.5 gives
// index 1 and true, time 1 gives index 1 and false because a key sits there, and time 5 gives
// index 3, one past the end, which means appending.
TEST_F(NiKeyLookupTest, InsertPositionIsTheFirstKeyNotBeforeTheTime) {
  NiTestKeys kKeys(K::CONTENT_FLOAT, K::KEY_LINEAR, 3);
  for (u32 i = 0; i < 3; ++i) kKeys.At<NiFloatContentKey>(i).m_fTime = float(i);
  const struct {
    u32 uiCount;
    float fTime;
    u32 uiIndex;
    bool bFree;
  } akCases[] = {{0, 1.0f, 0, true},  {3, 1.0f, 1, false}, {3, 5.0f, 3, true},
                 {3, -1.0f, 0, true}, {3, 0.5f, 1, true},  {3, 2.0f, 2, false}};
  for (const auto& c : akCases) {
    // 99 is no possible answer, so the index has to be written even when there are no keys and the
    // array is null.
    u32 uiIndex = 99;
    EXPECT_EQ(K::FindInsertPosition(c.uiCount != 0 ? kKeys.m_pkKeys : nullptr, c.uiCount, uiIndex, c.fTime), c.bFree)
        << c.uiCount << " keys, time " << c.fTime;
    EXPECT_EQ(uiIndex, c.uiIndex) << c.uiCount << " keys, time " << c.fTime;
  }
}

TEST(NiBoolKeyLookup, VisibilityInForceAtTheTime) {
  // The answer comes from the key that starts the segment found. The last segment starts at key 1,
  // so times 2 and 7 still give 1 and the last key's 0 is not used. A lone key answers 1 although
  // it holds 0 here.
  const K::BoolKey akKeys[] = {{0.0f, 0}, {1.0f, 1}, {2.0f, 0}};
  const struct {
    u32 uiCount;
    float fTime;
    u32 uiIndexIn;
    u32 uiVisible;
  } akCases[] = {
      {3, 0.5f, 0, 0},  {3, 1.5f, 0, 1},  {3, 2.0f, 0, 1},
      {3, 7.0f, 0, 1},  {3, -1.0f, 0, 0}, {3, 0.5f, 2, 0},  // time runs back
      {3, 1.5f, 9, 1},                                      // stale cached index
      {1, -1.0f, 0, 1}, {1, 0.0f, 0, 1},  {1, 5.0f, 0, 1},  // one key: visible everywhere
      {0, 1.0f, 0, 1},                                      // no keys
  };
  for (const auto& c : akCases) {
    u32 uiIndex = c.uiIndexIn;
    EXPECT_EQ(K::FindBoolKey(akKeys, c.uiCount, uiIndex, c.fTime), c.uiVisible)
        << c.uiCount << " keys, time " << c.fTime << ", index " << c.uiIndexIn;
    // The next lookup starts from this index, so a stale 9 must come back inside the array.
    // Without keys no index could fit.
    if (c.uiCount != 0) {
      EXPECT_LT(uiIndex, c.uiCount);
    }
  }
}

}  // namespace
