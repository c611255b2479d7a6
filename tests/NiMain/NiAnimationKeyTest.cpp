// The fixed key-table entries of the base keys and the linear keys, called
// through a small stand-in for the key function tables (rows content x 5 +
// key type), filled the way the key types' register functions fill them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "NiMain/NiAnimationKey.h"

namespace {

// Rows run content x 5 + key type, so 30 gives room for six contents of five types. The highest
// row filled below is 16, colour 3 x 5 + linear 1.
constexpr u32 kRows = 30;

// Slots that the constructor doesn't fill stay null, and calling one would crash, so a test may
// use just the row and function pairs assigned below.
struct FakeKeyTables {
  NiAnimationKey::DeleteArrayFunction apfnDeleteArray[kRows] = {};
  NiAnimationKey::CopyKeyFunction apfnCopyKey[kRows] = {};
  NiAnimationKey::CreateArrayFunction apfnCreateArray[kRows] = {};
  NiAnimationKey::InterpFunction apfnInterpolate[kRows] = {};
  NiAnimationKey::InterpFunction apfnSecondDerivative[kRows] = {};
  NiAnimationKey::EqualsFunction apfnEquals[kRows] = {};
  NiAnimationKey::PrepareDerivedFunction apfnPrepareDerived[kRows] = {};
  NiAnimationKey::CurvatureFunction apfnMaxCurvature[kRows] = {};
  NiAnimationKey::InterpFunction apfnFirstDerivative[kRows] = {};

  FakeKeyTables() {
    using K = NiAnimationKey;
    // The tests index these tables with plain numbers such as 0, 5 and 16. They stay right because
    // RowsSitWhereContentAndTypeSay pins TableRow to those numbers.
    const u32 uiFloat = K::TableRow(K::CONTENT_FLOAT, K::KEY_BASE);
    apfnDeleteArray[uiFloat] = NiFloatContentKey::DeleteArray;
    apfnCopyKey[uiFloat] = NiFloatContentKey::CopyKey;
    apfnCreateArray[uiFloat] = NiFloatContentKey::CreateArray;
    apfnPrepareDerived[uiFloat] = NiFloatContentKey::PrepareDerived;

    const u32 uiPos = K::TableRow(K::CONTENT_POSITION, K::KEY_BASE);
    apfnDeleteArray[uiPos] = NiPosContentKey::DeleteArray;
    apfnCopyKey[uiPos] = NiPosContentKey::CopyKey;
    apfnCreateArray[uiPos] = NiPosContentKey::CreateArray;
    apfnInterpolate[uiPos] = NiPosContentKey::Interpolate;
    apfnFirstDerivative[uiPos] = NiPosContentKey::FirstDerivative;
    apfnSecondDerivative[uiPos] = NiPosContentKey::SecondDerivative;
    apfnMaxCurvature[uiPos] = NiPosContentKey::MaxCurvature;
    apfnPrepareDerived[uiPos] = NiPosContentKey::PrepareDerived;

    const u32 uiRot = K::TableRow(K::CONTENT_ROTATION, K::KEY_BASE);
    apfnDeleteArray[uiRot] = NiRotContentKey::DeleteArray;
    apfnCopyKey[uiRot] = NiRotContentKey::CopyKey;
    // Rotation's base row gets no curve entries and no PrepareDerived, which is why row 10 is
    // absent from the tests that call those.
    apfnCreateArray[uiRot] = NiRotContentKey::CreateArray;

    const u32 uiColor = K::TableRow(K::CONTENT_COLOR, K::KEY_BASE);
    apfnDeleteArray[uiColor] = NiColorContentKey::DeleteArray;
    apfnCopyKey[uiColor] = NiColorContentKey::CopyKey;
    apfnCreateArray[uiColor] = NiColorContentKey::CreateArray;
    apfnInterpolate[uiColor] = NiColorContentKey::Interpolate;

    apfnEquals[K::TableRow(K::CONTENT_POSITION, K::KEY_LINEAR)] = NiLinPosKey::Equals;
    apfnPrepareDerived[K::TableRow(K::CONTENT_POSITION, K::KEY_LINEAR)] = NiLinPosKey::PrepareDerived;
    apfnEquals[K::TableRow(K::CONTENT_ROTATION, K::KEY_LINEAR)] = NiLinRotKey::Equals;
    apfnEquals[K::TableRow(K::CONTENT_COLOR, K::KEY_LINEAR)] = NiLinColorKey::Equals;
  }
};

// Const and shared by the tests, so no test can leave a changed entry behind for the next.
const FakeKeyTables kTables;

TEST(NiKeyBaseEntries, RowsSitWhereContentAndTypeSay) {
  using K = NiAnimationKey;
  EXPECT_EQ(K::TableRow(K::CONTENT_FLOAT, K::KEY_BASE), 0u);
  EXPECT_EQ(K::TableRow(K::CONTENT_POSITION, K::KEY_LINEAR), 6u);
  EXPECT_EQ(K::TableRow(K::CONTENT_ROTATION, K::KEY_LINEAR), 11u);
  EXPECT_EQ(K::TableRow(K::CONTENT_COLOR, K::KEY_BASE), 15u);
  // Euler is type 4, the last of the five: 3 x 5 + 4 = 19, and the next content would start at row
  // 20.
  EXPECT_EQ(K::TableRow(K::CONTENT_COLOR, K::KEY_EULER), 19u);

  // Constructors stamp each key with its own record size.
  EXPECT_EQ(NiFloatContentKey().m_uiStride, 12u);
  // The sizes are 8 bytes more than the value: 8 + 12 for a point's three floats, 8 + 16 for the
  // four of a quaternion or colour.
  EXPECT_EQ(NiLinPosKey().m_uiStride, 20u);
  EXPECT_EQ(NiLinRotKey().m_uiStride, 24u);
  EXPECT_EQ(NiLinColorKey().m_uiStride, 24u);
}

TEST(NiKeyBaseEntries, BaseRowsMakeCopyAndFreeNothing) {
  // These are the base rows of the float, position, rotation and colour contents.
  for (u32 uiRow : {0u, 5u, 10u, 15u}) {
    SCOPED_TRACE(uiRow);
    // The count must not matter: zero and 100000 both give null, so a caller can't take null from
    // a base row as a sign of failed allocation.
    for (u32 uiCount : {0u, 1u, 7u, 100000u}) EXPECT_EQ(kTables.apfnCreateArray[uiRow](uiCount), nullptr);

    NiLinColorKey kDest;  // the largest record: a copy of any content would show
    kDest.m_fTime = 1.5f;
    kDest.m_kColor = NiColorRGBA(0.1f, 0.2f, 0.3f, 0.4f);
    NiLinColorKey kSource;
    kSource.m_fTime = 9.0f;
    kSource.m_kColor = NiColorRGBA(9, 9, 9, 9);
    // The snapshot is compared as raw bytes, so a change to the time or stride would show as well
    // as one to the colour.
    NiLinColorKey kBefore = kDest;
    kTables.apfnCopyKey[uiRow](&kDest, &kSource);
    EXPECT_EQ(std::memcmp(&kDest, &kBefore, sizeof kDest), 0);

    // kDest lives on the stack, so this call is only valid while the base entry frees nothing.
    kTables.apfnDeleteArray[uiRow](&kDest);
    kTables.apfnDeleteArray[uiRow](nullptr);
    EXPECT_EQ(std::memcmp(&kDest, &kBefore, sizeof kDest), 0);
  }
  NiLinPosKey akKeys[2];
  // Row 0 is the float row but is handed position keys, which works only as long as the entry
  // leaves the array alone.
  kTables.apfnPrepareDerived[0](akKeys, 2);
  kTables.apfnPrepareDerived[5](akKeys, 2);
  kTables.apfnPrepareDerived[6](akKeys, 2);
  EXPECT_EQ(akKeys[1].m_kPos, NiPoint3::kZero);
}

TEST(NiKeyBaseEntries, PositionBaseCurveIsTheZeroPointAtAnyTime) {
  NiPosContentKey kKey0, kKey1;
  // The keys hold different non-zero points, so an entry that returned or blended them would miss
  // the zero point.
  kKey0.m_kPos = NiPoint3(1, 2, 3);
  kKey1.m_fTime = 2.0f;
  kKey1.m_kPos = NiPoint3(4, 5, 6);
  const NiAnimationKey::InterpFunction apfnEntries[] = {kTables.apfnInterpolate[5], kTables.apfnFirstDerivative[5],
                                                        kTables.apfnSecondDerivative[5]};
  for (NiAnimationKey::InterpFunction pfnEntry : apfnEntries) {
    // -3 and 7.5 lie outside the 0 to 1 span between two keys; the constant curve must hold there
    // too.
    for (float fTime : {0.0f, 0.5f, 1.0f, -3.0f, 7.5f}) {
      // Starting from 9, 9, 9 catches an entry that returns without writing its result.
      NiPoint3 kResult(9, 9, 9);
      pfnEntry(&kKey0, &kKey1, &kResult, fTime);
      EXPECT_EQ(kResult, NiPoint3::kZero) << fTime;
    }
  }

  NiPosContentKey akKeys[3];
  EXPECT_EQ(kTables.apfnMaxCurvature[5](akKeys, 3), 0.0f);
  // With a count of zero the array may be null, so the entry must not read a key before looking at
  // the count.
  EXPECT_EQ(kTables.apfnMaxCurvature[5](nullptr, 0), 0.0f);
}

TEST(NiKeyBaseEntries, ColourBaseCurveIsOpaqueBlack) {
  NiColorContentKey kKey0, kKey1;
  kKey1.m_kColor = NiColorRGBA(1, 1, 1, 0);
  for (float fTime : {0.0f, 0.25f, 1.0f, 2.0f}) {
    // Alpha starts at 0 and must end at 1, so the entry has to write all four components, not just
    // clear the colour.
    NiColorRGBA kResult(0.5f, 0.5f, 0.5f, 0.0f);
    kTables.apfnInterpolate[15](&kKey0, &kKey1, &kResult, fTime);
    EXPECT_EQ(kResult, NiColorRGBA(0, 0, 0, 1)) << fTime;
  }
}

TEST(NiKeyLinearEntries, EqualityIsTimeAndValue) {
  struct PosCase {
    float fTime;
    NiPoint3 kPos;
    // The false rows change one field at a time, so an Equals that skipped the time or one
    // coordinate fails on exactly one row.
    bool bEqual;
  } const akPos[] = {
      {1.0f, {1, 2, 3}, true},     {1.5f, {1, 2, 3}, false},    {1.0f, {1.5f, 2, 3}, false},
      {1.0f, {1, 2.5f, 3}, false}, {1.0f, {1, 2, 3.5f}, false},
  };
  NiLinPosKey kPosA;
  kPosA.m_fTime = 1.0f;
  kPosA.m_kPos = NiPoint3(1, 2, 3);
  for (const PosCase& k : akPos) {
    NiLinPosKey kPosB;
    kPosB.m_fTime = k.fTime;
    kPosB.m_kPos = k.kPos;
    EXPECT_EQ(kTables.apfnEquals[6](&kPosA, &kPosB), k.bEqual) << int(&k - akPos);
  }

  // Rotation and colour keys: time, then every one of four components.
  NiLinRotKey kRotA;
  kRotA.m_fTime = 0.5f;
  kRotA.m_kQuat = NiQuaternion(1, 0.5f, 0.25f, 0.125f);
  NiLinColorKey kColA;
  kColA.m_fTime = 0.5f;
  kColA.m_kColor = NiColorRGBA(1, 0.5f, 0.25f, 0.125f);
  // -1 changes nothing and expects equality; 0 changes the time and 1 to 4 one component each.
  for (int iChange = -1; iChange < 5; ++iChange) {
    SCOPED_TRACE(iChange);
    NiLinRotKey kRotB = kRotA;
    NiLinColorKey kColB = kColA;
    // The pointers aim into this pass's fresh copies, so the change made in one pass doesn't carry
    // into the next.
    float* apfRot[5] = {&kRotB.m_fTime, &kRotB.m_kQuat.w, &kRotB.m_kQuat.x, &kRotB.m_kQuat.y, &kRotB.m_kQuat.z};
    float* apfCol[5] = {&kColB.m_fTime, &kColB.m_kColor.r, &kColB.m_kColor.g, &kColB.m_kColor.b, &kColB.m_kColor.a};
    // nextafter moves the value by the smallest float step towards 2, so an Equals with a
    // tolerance would wrongly report a match.
    if (iChange >= 0) {
      *apfRot[iChange] = std::nextafter(*apfRot[iChange], 2.0f);
      *apfCol[iChange] = std::nextafter(*apfCol[iChange], 2.0f);
    }
    EXPECT_EQ(kTables.apfnEquals[11](&kRotA, &kRotB), iChange < 0);
    EXPECT_EQ(kTables.apfnEquals[16](&kColA, &kColB), iChange < 0);
  }
}

}  // namespace
