// Points, colours, planes, the angle constants and the table square root.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "NiMain/NiColor.h"
#include "NiMain/NiColorRGBA.h"
#include "NiMain/NiPlane.h"
#include "NiMain/NiPoint2.h"
#include "NiMain/NiPoint3.h"
#include "engine/Mem/MAVONew.h"

namespace {

// Exercises the math types against values worked out in the tests: constants and square-root table
// entries bit for bit, array helpers over strided and partial ranges, exact equality, plane sides
// and viewer text. The tests share no state, so they can run in any order. Viewer strings arrive
// as heap arrays the caller owns; TakeString copies the text, turns null into "<null>" and frees
// the array, so a pointer must not be used after passing through it.
std::string TakeString(char* pcText) {
  std::string kText = pcText != nullptr ? pcText : "<null>";
  MAVODeleteArray(pcText);
  return kText;
}

TEST(NiMathConstants, AngleConstantsMatchTheStartUpDerivationBitForBit) {
  // atan(1) in double, rounded to float, times 4 in float.
  volatile double dOne = 1.0;
  // The volatile operand keeps atan from being folded at compile time, so the library result is
  // what gets compared. Multiplying by 4 only changes the exponent, so the only rounding is the
  // one to float.
  const float fDerivedPi = float(std::atan(dOne)) * 4.0f;
  struct Case {
    const char* pcName;
    float fValue;
    float fDerived;
    u32 uiBits;  // the float nearest to pi, pi/2 and 2 pi
  } const akCases[] = {
      {"kNiPi", kNiPi, fDerivedPi, 0x40490FDBu},
      {"kNiHalfPi", kNiHalfPi, fDerivedPi * 0.5f, 0x3FC90FDBu},
      {"kNiTwoPi", kNiTwoPi, fDerivedPi + fDerivedPi, 0x40C90FDBu},
  };
  for (const Case& k : akCases) {
    SCOPED_TRACE(k.pcName);
    // Comparing the bit patterns makes a failure print the exact words and allows no tolerance.
    EXPECT_EQ(std::bit_cast<u32>(k.fValue), std::bit_cast<u32>(k.fDerived));
    EXPECT_EQ(std::bit_cast<u32>(k.fValue), k.uiBits);
  }
}

TEST(NiMathConstants, OpaqueBlackHasAlphaOne) {
  EXPECT_EQ(NiColorRGBA::kBlack, NiColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_EQ(NiColorRGBA::kWhite, NiColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
  EXPECT_EQ(NiColor::kWhite, NiColor(1.0f, 1.0f, 1.0f));
  EXPECT_EQ(NiPoint3::kUnitY, NiPoint3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(NiPoint2::kZero, NiPoint2(0.0f, 0.0f));
}

TEST(NiPoint3FastSqrt, TableHoldsTheMantissasOfTheRoundedRoots) {
  // The lower 128 entries cover inputs from 1 to 2 in steps of 1/128, the upper 128 those from 2
  // to 4 in steps of 1/64. Both give roots from 1 up to 2, so the exponent is constant and only
  // the 23 mantissa bits are stored. Entry 144 stands for 2.25: root 1.5, stored as 0x400000.
  for (u32 i = 0; i < 128; ++i) {
    const float fLow = float(std::sqrt(1.0 + i / 128.0));
    const float fHigh = float(std::sqrt(2.0 + i / 64.0));
    EXPECT_EQ(NiPoint3::SqrtTable[i], std::bit_cast<u32>(fLow) & 0x7FFFFFu) << "entry " << i;
    EXPECT_EQ(NiPoint3::SqrtTable[128 + i], std::bit_cast<u32>(fHigh) & 0x7FFFFFu) << "entry " << 128 + i;
  }
}

TEST(NiPoint3FastSqrt, SelectsTheEntryByExponentParityAndTopMantissaBits) {
  struct Case {
    float fInput;
    float fExpected;
  } const akCases[] = {
      {1.0f, 1.0f},                         // entry 0
      {4.0f, 2.0f},                         // entry 0, exponent 2
      {2.0f, float(std::sqrt(2.0))},        // entry 128
      {0.25f, 0.5f},                        // exponent -2
      {0.5f, float(std::sqrt(0.5))},        // exponent -1 is odd: upper half
      {9.0f, 3.0f},                         // upper half, sqrt(2.25) * 2
      {1.9f, float(std::sqrt(1.8984375))},  // only seven mantissa bits count
  };
  // Worked through for 9 = 1.125 * 2^3: the odd exponent picks the upper half, 0.125 * 128 gives
  // index 16, and entry 144 holds 1.5, which is scaled by 2 to 3. For 1.9, 0.9 * 128 = 115.2 is
  // cut to 115, so the root is that of 1 + 115/128 = 1.8984375.
  for (const auto& k : akCases) {
    EXPECT_EQ(NiPoint3::FastSqrt(k.fInput), k.fExpected) << k.fInput;
  }
}

TEST(NiPoint3FastSqrt, StaysWithinSevenBitsOverTheWholeExponentRange) {
  // The factor 1.37 is no power of two, so the steps vary the mantissa as well as the exponent.
  // Dropping the low mantissa bits lowers the input by less than 1/128 of itself, and the root by
  // about half that, so the bound leaves some room.
  for (float f = 1.0e-35f; f < 1.0e35f; f *= 1.37f) {
    const float fExact = std::sqrt(f);
    ASSERT_LE(std::fabs(NiPoint3::FastSqrt(f) - fExact), fExact / 128.0f) << f;
    ASSERT_LE(NiPoint3::FastSqrt(f), fExact) << f;  // truncated index: never above
  }
}

TEST(NiPoint3Arrays, UnitizeArrayNormalisesEachPointAtItsStride) {
  // Interleaved records of a point and one more float that must stay put.
  struct Record {
    NiPoint3 kPoint;
    float fTag;
  } akRecords[] = {{{3.0f, 0.0f, 4.0f}, 7.0f}, {{0.0f, 0.0f, 0.0f}, 8.0f}, {{-1.0f, 2.0f, -2.0f}, 9.0f}};
  // The stride is in bytes from one point to the next. The lengths are 5, 0 and 3, which gives the
  // simple fractions expected below.
  NiPoint3::UnitizeArray(&akRecords[0].kPoint, 3, sizeof(Record));

  EXPECT_NEAR(akRecords[0].kPoint.x, 0.6f, 1e-6f);
  EXPECT_NEAR(akRecords[0].kPoint.z, 0.8f, 1e-6f);
  EXPECT_EQ(akRecords[1].kPoint, NiPoint3::kZero);  // zero length stays zero, no NaN
  EXPECT_NEAR(akRecords[2].kPoint.x, -1.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(akRecords[2].kPoint.y, 2.0f / 3.0f, 1e-6f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(akRecords[i].fTag, 7.0f + i);

  NiPoint3 akPacked[2] = {{0.0f, 5.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
  NiPoint3::UnitizeArray(akPacked, 2, sizeof(NiPoint3));
  // A point along one axis must come out exactly as the unit vector; the diagonal one needs a
  // tolerance because 1/sqrt(3) has no exact float.
  EXPECT_EQ(akPacked[0], NiPoint3::kUnitY);
  EXPECT_NEAR(akPacked[1].Length(), 1.0f, 1e-6f);
}

TEST(NiPoint3Arrays, AddScaledArrayTouchesOnlyCountPoints) {
  NiPoint3 akA[3] = {{1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.0f}, {9.0f, 9.0f, 9.0f}};
  const NiPoint3 akB[3] = {{1.0f, 1.0f, 1.0f}, {2.0f, -2.0f, 0.5f}, {1.0f, 1.0f, 1.0f}};
  // Each point becomes a + 2 * b, so the first is (1,2,3) + (2,2,2). With a count of 2 the third
  // stays at 9; one step too many would make it 11.
  NiPoint3::AddScaledArray(akA, akB, 2, 2.0f);
  EXPECT_EQ(akA[0], NiPoint3(3.0f, 4.0f, 5.0f));
  EXPECT_EQ(akA[1], NiPoint3(4.0f, -4.0f, 1.0f));
  EXPECT_EQ(akA[2], NiPoint3(9.0f, 9.0f, 9.0f));
}

TEST(NiMathEquality, ComponentsCompareExactly) {
  const float fNaN = std::nanf("");
  struct Case {
    NiPoint3 kA, kB;
    bool bEqual;
  } const akCases[] = {
      {{1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f}, true},        {{1.0f, 2.0f, 3.0f}, {1.0000001f, 2.0f, 3.0f}, false},
      {{1.0f, 2.0f, 3.0f}, {1.0f, 2.0000002f, 3.0f}, false}, {{1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, -3.0f}, false},
      {{0.0f, 0.0f, 0.0f}, {-0.0f, -0.0f, -0.0f}, true},     {{fNaN, 0.0f, 0.0f}, {fNaN, 0.0f, 0.0f}, false},
  };
  for (const Case& k : akCases) {
    EXPECT_EQ(k.kA == k.kB, k.bEqual);
    // The colours compare the same way, component by component.
    EXPECT_EQ(NiColor(k.kA.x, k.kA.y, k.kA.z) == NiColor(k.kB.x, k.kB.y, k.kB.z), k.bEqual);
    EXPECT_EQ(NiColorRGBA(k.kA.x, k.kA.y, k.kA.z, 1.0f) == NiColorRGBA(k.kB.x, k.kB.y, k.kB.z, 1.0f), k.bEqual);
  }
  // Alpha is 1 on both sides in the loop, so this is the check that it takes part in the
  // comparison.
  EXPECT_FALSE(NiColorRGBA(0.0f, 0.0f, 0.0f, 1.0f) == NiColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST(NiPlane, ConstructionAndSides) {
  const NiPlane kDefault;
  EXPECT_EQ(kDefault.m_kNormal, NiPoint3::kZero);
  EXPECT_EQ(kDefault.m_fConstant, 0.0f);

  NiPlane kPlane;
  kPlane.SetNormalPoint(NiPoint3(0.0f, 0.0f, 1.0f), NiPoint3(5.0f, 6.0f, 7.0f));
  // The constant is the dot product of normal and point, here 1 * 7. Distance subtracts it from
  // the dot product with the tested point: 9 - 7 = 2, positive on the side the normal points to.
  EXPECT_EQ(kPlane.m_fConstant, 7.0f);
  EXPECT_EQ(kPlane.Distance(NiPoint3(100.0f, -3.0f, 9.0f)), 2.0f);

  // The normal is kept as given, not normalised.
  kPlane.SetNormalConstant(NiPoint3(0.0f, 2.0f, 0.0f), -1.5f);
  EXPECT_EQ(kPlane.m_kNormal, NiPoint3(0.0f, 2.0f, 0.0f));
  EXPECT_EQ(kPlane.m_fConstant, -1.5f);
}

TEST(NiMathViewerStrings, FormatsAsTheViewerListsShowThem) {
  NiPlane kPlane(NiPoint3(0.0f, 0.0f, 1.0f), 2.0f);
  EXPECT_EQ(TakeString(NiPoint3(1.0f, 2.5f, -3.0f).GetViewerString("m_kPos")), "m_kPos = (1,2.5,-3)");
  // Points print with six significant digits and switch to exponents, while colours print three
  // fixed decimals.
  EXPECT_EQ(TakeString(NiPoint3(1.0e-7f, 1234567.0f, 0.0f).GetViewerString("p")), "p = (1e-07,1.23457e+06,0)");
  EXPECT_EQ(TakeString(NiColor(1.0f, 0.5f, 0.0f).GetViewerString("m_kAmbient")), "m_kAmbient = (1.000,0.500,0.000)");
  // The plane's text leaves out the name it is given, so both calls agree.
  EXPECT_EQ(TakeString(kPlane.GetViewerString("any name")), "(0,0,1), 2");
  EXPECT_EQ(TakeString(kPlane.GetViewerString("")), "(0,0,1), 2");
}

TEST(NiMathViewerStrings, ExtremeValuesStayInsideTheBuffer) {
  // Colours are not clamped: a huge one would print far more than the
  // buffer's margin; the text is cut short instead of overrunning it.
  const float fHuge = 1.0e30f;
  char* pcText = NiColor(fHuge, -fHuge, fHuge).GetViewerString("c");
  ASSERT_NE(pcText, nullptr);
  // The block is the one-letter name plus 28 bytes. The cut text has 28 characters, which with the
  // terminator fills all 29. The size has to be read before TakeString frees the block.
  EXPECT_EQ(MAVOBlockSize(pcText), 1u + 28u);
  EXPECT_EQ(TakeString(pcText), "c = (10000000150474662198766");

  pcText = NiPoint3(-fHuge, -1.17549435e-38f, -3.4028235e38f).GetViewerString("c");
  // This text has 38 characters, more than the colour's whole block, and must still come out
  // uncut.
  EXPECT_EQ(TakeString(pcText), "c = (-1e+30,-1.17549e-38,-3.40282e+38)");
}

}  // namespace
