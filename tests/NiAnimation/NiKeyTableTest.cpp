// The key function tables as the register functions fill them: which rows
// hold which entries, the entries taken over from the content base keys, and
// registration that runs once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "NiAnimation/NiAnimationRegistration.h"
#include "NiAnimation/NiBezFloatKey.h"
#include "NiAnimation/NiBezPosKey.h"
#include "NiAnimation/NiBezRotKey.h"
#include "NiAnimation/NiEulerRotKey.h"
#include "NiAnimation/NiLinFloatKey.h"
#include "NiAnimation/NiTCBFloatKey.h"
#include "NiAnimation/NiTCBPosKey.h"
#include "NiAnimation/NiTCBRotKey.h"
#include "NiKeyTestSupport.h"

namespace {

using K = NiAnimationKey;

// One letter per table in table order (Delete, Load, Save, Copy, Create,
// Insert, Interpolate, 2nd derivative, Equals, Prepare, Curvature, 1st
// derivative): Y an entry, - none.
const char* const kPresence[K::kTableRows] = {
    "YYYYY-Y-YY--", "YYYYYYY-YY--", "YYYYYYY-YY--", "YYYYYYY-YY--", "------------",  // float
    "YYYYY-YYYYYY", "YYYYYYYYYYYY", "YYYYYYYYYYYY", "YYYYYYYYYYYY", "------------",  // position
    "YYYYY-Y-YY--", "YYYYYYY-YY--", "YYYYYYY-YY--", "YYYYYYY-YY--", "YYYYYYY-YY--",  // rotation
    "YYYYY-Y-Y---", "YYYYY-Y-Y---", "------------", "------------", "------------",  // colour
    "------------", "------------", "------------", "------------", "------------",
    "------------", "------------", "------------", "------------", "------------",
};

// The entries of one row in table order, as untyped addresses.
std::vector<const void*> RowEntries(u32 uiRow) {
  const K::KeyFunctionTables& t = K::FunctionTables;
  return {
      reinterpret_cast<const void*>(t.DeleteArray[uiRow]),  reinterpret_cast<const void*>(t.LoadArray[uiRow]),
      reinterpret_cast<const void*>(t.SaveArray[uiRow]),    reinterpret_cast<const void*>(t.CopyKey[uiRow]),
      reinterpret_cast<const void*>(t.CreateArray[uiRow]),  reinterpret_cast<const void*>(t.InsertKeyAtTime[uiRow]),
      reinterpret_cast<const void*>(t.Interpolate[uiRow]),  reinterpret_cast<const void*>(t.SecondDerivative[uiRow]),
      reinterpret_cast<const void*>(t.Equals[uiRow]),       reinterpret_cast<const void*>(t.PrepareDerived[uiRow]),
      reinterpret_cast<const void*>(t.MaxCurvature[uiRow]), reinterpret_cast<const void*>(t.FirstDerivative[uiRow])};
}

TEST(NiKeyTables, EveryRowHoldsExactlyTheEntriesOfItsType) {
  NiRegisterAnimationTestClasses();
  for (u32 uiRow = 0; uiRow < K::kTableRows; ++uiRow) {
    const std::vector<const void*> kEntries = RowEntries(uiRow);
    for (u32 uiTable = 0; uiTable < 12; ++uiTable) {
      EXPECT_EQ(kEntries[uiTable] != nullptr, kPresence[uiRow][uiTable] == 'Y')
          << "row " << uiRow << " table " << uiTable;
    }
  }
}

TEST(NiKeyTables, RowsShareTheEntriesTheirTypesTakeOver) {
  NiRegisterAnimationTestClasses();
  const K::KeyFunctionTables& t = K::FunctionTables;
  // The content bases' fixed entries sit in the base rows.
  EXPECT_EQ(t.CreateArray[0], NiFloatContentKey::CreateArray);
  EXPECT_EQ(t.Interpolate[5], NiPosContentKey::Interpolate);
  EXPECT_EQ(t.CopyKey[10], NiRotContentKey::CopyKey);
  EXPECT_EQ(t.Interpolate[15], NiColorContentKey::Interpolate);
  // "Same as base" and the neutral entries of the interpolating rows.
  EXPECT_EQ(t.Equals[1], NiFloatContentKey::Equals);
  EXPECT_EQ(t.Equals[6], NiLinPosKey::Equals);
  EXPECT_EQ(t.SecondDerivative[6], NiPosContentKey::SecondDerivative);
  EXPECT_EQ(t.MaxCurvature[6], NiPosContentKey::MaxCurvature);
  EXPECT_EQ(t.PrepareDerived[11], NiRotContentKey::PrepareDerived);
  EXPECT_EQ(t.Equals[16], NiLinColorKey::Equals);
  // Each type's own entries.
  EXPECT_EQ(t.PrepareDerived[3], NiTCBFloatKey::PrepareDerived);
  EXPECT_EQ(t.MaxCurvature[7], NiBezPosKey::MaxCurvature);
  EXPECT_EQ(t.FirstDerivative[8], NiTCBPosKey::FirstDerivative);
  EXPECT_EQ(t.Interpolate[12], NiBezRotKey::Interpolate);
  EXPECT_EQ(t.Equals[13], NiTCBRotKey::Equals);
}

TEST(NiKeyTables, NewArraysCarryTheirStridesAndZeroFields) {
  NiRegisterAnimationTestClasses();
  struct Case {
    u32 uiRow;
    u32 uiStride;
  } const akCases[] = {{1, 12}, {2, 20}, {3, 32}, {6, 20}, {7, 68}, {8, 80}, {11, 24}, {12, 40}, {13, 68}, {16, 24}};
  EXPECT_EQ(NiEulerRotKey().m_uiStride, sizeof(NiEulerRotKey));
  for (const Case& c : akCases) {
    SCOPED_TRACE(c.uiRow);
    NiTestKeys kKeys(K::KeyContent(c.uiRow / 5), K::KeyType(c.uiRow % 5), 3);
    ASSERT_NE(kKeys.m_pkKeys, nullptr);
    for (u32 i = 0; i < 3; ++i) {
      const u8* pucKey = reinterpret_cast<const u8*>(K::GetKeyAt(kKeys.m_pkKeys, i));
      EXPECT_EQ(K::GetKeyAt(kKeys.m_pkKeys, i)->m_uiStride, c.uiStride);
      for (u32 b = 0; b < c.uiStride; ++b) {
        if (b < 4 || b >= 8) {
          EXPECT_EQ(pucKey[b], 0) << "key " << i << " byte " << b;
        }
      }
    }
    EXPECT_EQ(K::FunctionTables.CreateArray[c.uiRow](0), nullptr);

    // A copy takes every field but keeps the destination's stride.
    NiTestKeys kSource(K::KeyContent(c.uiRow / 5), K::KeyType(c.uiRow % 5), 1);
    std::vector<u8> kPattern(c.uiStride);
    for (u32 b = 0; b < c.uiStride; ++b) kPattern[b] = u8(b + 1);
    std::memcpy(reinterpret_cast<u8*>(kSource.m_pkKeys) + 8, kPattern.data() + 8, c.uiStride - 8);
    K::FunctionTables.CopyKey[c.uiRow](K::GetKeyAt(kKeys.m_pkKeys, 1), kSource.m_pkKeys);
    const u8* pucCopy = reinterpret_cast<const u8*>(K::GetKeyAt(kKeys.m_pkKeys, 1));
    EXPECT_EQ(K::GetKeyAt(kKeys.m_pkKeys, 1)->m_uiStride, c.uiStride);
    EXPECT_EQ(std::memcmp(pucCopy + 8, kPattern.data() + 8, c.uiStride - 8), 0);
  }
}

// Every register function once, in a fresh process: each answers 1, a
// second round answers 0 and leaves every entry as it was.
int RegisterTwiceInFreshProcess() {
  using Register = bool (*)();
  const Register apfnRegister[] = {
      NiFloatContentKey::RegisterFunctions, NiLinFloatKey::RegisterFunctions,     NiBezFloatKey::RegisterFunctions,
      NiTCBFloatKey::RegisterFunctions,     NiPosContentKey::RegisterFunctions,   NiLinPosKey::RegisterFunctions,
      NiBezPosKey::RegisterFunctions,       NiTCBPosKey::RegisterFunctions,       NiRotContentKey::RegisterFunctions,
      NiLinRotKey::RegisterFunctions,       NiBezRotKey::RegisterFunctions,       NiTCBRotKey::RegisterFunctions,
      NiEulerRotKey::RegisterFunctions,     NiColorContentKey::RegisterFunctions, NiLinColorKey::RegisterFunctions,
  };
  int iFaults = 0;
  for (Register pfn : apfnRegister) iFaults += pfn() ? 0 : 1;
  K::KeyFunctionTables kFirst;
  std::memcpy(&kFirst, &K::FunctionTables, sizeof kFirst);
  for (Register pfn : apfnRegister) iFaults += pfn() ? 1 : 0;
  NiRegisterAnimationClasses();
  iFaults += std::memcmp(&kFirst, &K::FunctionTables, sizeof kFirst) != 0 ? 100 : 0;
  std::fprintf(stderr, "faults %d\n", iFaults);
  return iFaults;
}

TEST(NiKeyTables, EachRegisterFunctionAnswersOneThenZeroAndASecondRoundChangesNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(RegisterTwiceInFreshProcess()), ::testing::ExitedWithCode(0), "faults 0");
}

}  // namespace
