// The 3x3 matrix and the transform record with its point hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "NiMain/NiMatrix3.h"
#include "NiMain/NiTransformRecord.h"
#include "engine/Mem/MAVONew.h"

namespace {

void ExpectNear(const NiPoint3& kActual, const NiPoint3& kExpected, float fTolerance) {
  EXPECT_NEAR(kActual.x, kExpected.x, fTolerance);
  EXPECT_NEAR(kActual.y, kExpected.y, fTolerance);
  EXPECT_NEAR(kActual.z, kExpected.z, fTolerance);
}

void ExpectNear(const NiMatrix3& kActual, const NiMatrix3& kExpected, float fTolerance) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(kActual.m_pEntry[r][c], kExpected.m_pEntry[r][c], fTolerance) << r << c;
  }
}

// The axis may have any length but zero, since it is scaled to unit length before the builder gets
// it.
NiMatrix3 Rotation(float fAngle, const NiPoint3& kAxis) {
  NiMatrix3 kResult;
  const NiPoint3 kUnit = kAxis * (1.0f / kAxis.Length());
  kResult.MakeRotation(fAngle, kUnit.x, kUnit.y, kUnit.z);
  return kResult;
}

// Multiplying by the unit vectors picks out the columns, and their triple product x . (y x z) is
// the determinant: 1 for a rotation, -1 for a mirrored one.
float Determinant(const NiMatrix3& k) {
  return k.TimesVector(NiPoint3::kUnitX).Dot(k.TimesVector(NiPoint3::kUnitY).Cross(k.TimesVector(NiPoint3::kUnitZ)));
}

// Entry (r, c) of k times its transpose is the dot product of rows r and c, so the identity means
// unit rows at right angles.
void ExpectOrthonormalRows(const NiMatrix3& k, float fTolerance) {
  ExpectNear(k * k.Transpose(), NiMatrix3::kIdentity, fTolerance);
}

TEST(NiMatrix3Rotation, SingleAxisBuildersTurnTheAxesThisWay) {
  enum Axis { X, Y, Z };
  struct Case {
    Axis eAxis;
    float fAngle;
    NiPoint3 kIn;
    NiPoint3 kOut;
  } const akCases[] = {
      {X, kNiHalfPi, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}}, {X, kNiHalfPi, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}},
      {Y, kNiHalfPi, {0.0f, 0.0f, 1.0f}, {-1.0f, 0.0f, 0.0f}}, {Y, kNiHalfPi, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
      {Z, kNiHalfPi, {1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}}, {Z, kNiPi, {1.0f, 2.0f, 3.0f}, {-1.0f, -2.0f, 3.0f}},
      {Z, -kNiHalfPi, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
  };
  // The table fixes the sign convention: a positive quarter turn about z takes (1, 0, 0) to (0,
  // -1, 0), the reverse of the usual counter-clockwise form. Code that builds matrices by hand has
  // to match it.
  for (const Case& k : akCases) {
    // The distance from the start of the array is the row index, which names the failing case.
    SCOPED_TRACE(int(&k - akCases));
    NiMatrix3 kSingle;
    (k.eAxis == X   ? kSingle.MakeXRotation(k.fAngle)
     : k.eAxis == Y ? kSingle.MakeYRotation(k.fAngle)
                    : kSingle.MakeZRotation(k.fAngle));
    ExpectNear(kSingle.TimesVector(k.kIn), k.kOut, 1e-6f);

    // The general builder about the same axis turns the same way.
    const NiPoint3 kAxis = k.eAxis == X ? NiPoint3::kUnitX : k.eAxis == Y ? NiPoint3::kUnitY : NiPoint3::kUnitZ;
    ExpectNear(Rotation(k.fAngle, kAxis), kSingle, 1e-6f);
  }
}

TEST(NiMatrix3Rotation, CompositionAndTransposes) {
  const float afAngles[][3] = {{0.3f, -1.2f, 2.5f}, {kNiHalfPi, kNiPi, -kNiHalfPi}, {0.0f, 0.7f, 0.0f}};
  for (const auto& afA : afAngles) {
    NiMatrix3 kX, kY, kZ, kXYZ, kZXY;
    kX.MakeXRotation(afA[0]);
    kY.MakeYRotation(afA[1]);
    kZ.MakeZRotation(afA[2]);
    kXYZ.FromEulerAnglesXYZ(afA[0], afA[1], afA[2]);
    // The arguments follow the order in the name, z, x, y, so the indices are 2, 0, 1.
    kZXY.FromEulerAnglesZXY(afA[2], afA[0], afA[1]);
    // These two compare without a tolerance. Multiplying in another grouping could change the last
    // bits and fail here, even though the rotation would be the same.
    EXPECT_EQ(kXYZ, kX * kY * kZ);
    EXPECT_EQ(kZXY, kZ * kX * kY);
    // Orthonormal rows alone would also pass for a mirrored matrix; the determinant of 1 rules
    // that out.
    ExpectOrthonormalRows(kXYZ, 1e-6f);
    EXPECT_NEAR(Determinant(kXYZ), 1.0f, 1e-6f);

    // Turning about one axis twice adds the angles.
    NiMatrix3 kZSum;
    kZSum.MakeZRotation(afA[0] + afA[2]);
    ExpectNear(kZ * Rotation(afA[0], NiPoint3::kUnitZ), kZSum, 1e-6f);

    // Transposed forms agree with the plain ones.
    const NiPoint3 kV(0.5f, -2.0f, 3.0f);
    // VectorTimes treats the vector as a row on the left, which equals the transposed matrix times
    // a column.
    ExpectNear(kXYZ.VectorTimes(kV), kXYZ.Transpose().TimesVector(kV), 1e-6f);
    ExpectNear(kXYZ.TransposeTimes(kZXY), kXYZ.Transpose() * kZXY, 1e-6f);
    ExpectNear(kXYZ.TransposeTimes(kXYZ), NiMatrix3::kIdentity, 1e-6f);
  }
}

TEST(NiMatrix3Arithmetic, ProductSumScaleAndPointTransform) {
  const NiMatrix3 kA(1, 2, 3, 4, 5, 6, 7, 8, 10);
  const NiMatrix3 kB(0, 1, 0, -1, 0, 0, 0, 0, 2);
  // The constructor takes rows. The first row (1, 2, 3) against the columns (0, -1, 0), (1, 0, 0)
  // and (0, 0, 2) of kB gives -2, 1, 6.
  EXPECT_EQ(kA * kB, NiMatrix3(-2, 1, 6, -5, 4, 12, -8, 7, 20));
  EXPECT_EQ(kA + kB, NiMatrix3(1, 3, 3, 3, 5, 6, 7, 8, 12));
  EXPECT_EQ(kA - kA, NiMatrix3::kZero);
  // Zero times a negative factor is -0.0f in floating point, and the expected matrix is written
  // that way.
  EXPECT_EQ(kB.Scaled(-2.0f), NiMatrix3(-0.0f, -2, -0.0f, 2, -0.0f, -0.0f, -0.0f, -0.0f, -4));
  EXPECT_FALSE(kA == kB);

  NiMatrix3 kColumns;
  kColumns.SetColumns(NiPoint3(1, 4, 7), NiPoint3(2, 5, 8), NiPoint3(3, 6, 10));
  EXPECT_EQ(kColumns, kA);

  const NiPoint3 akIn[2] = {{1, 0, 0}, {0, 1, -1}};
  // The third slot holds a marker: with a count of 2 it must stay as it is.
  NiPoint3 akOut[3] = {{}, {}, {9, 9, 9}};
  kA.TransformPoints(NiPoint3(10, 20, 30), 2, akIn, akOut);
  // The first point picks column 0, (1, 4, 7), and the offset (10, 20, 30) is added. The second is
  // column 1 minus column 2, (-1, -1, -2), plus the same offset.
  EXPECT_EQ(akOut[0], NiPoint3(11, 24, 37));
  EXPECT_EQ(akOut[1], NiPoint3(9, 19, 28));
  EXPECT_EQ(akOut[2], NiPoint3(9, 9, 9));
}

TEST(NiMatrix3Invert, ThresholdDecidesAndTheAdjugateStaysOnFailure) {
  struct Case {
    const char* pcName;
    NiMatrix3 kIn;
    bool bInvertible;
    NiMatrix3 kOut;  // the inverse, or the undivided adjugate on failure
  } const akCases[] = {
      {"identity", NiMatrix3::kIdentity, true, NiMatrix3::kIdentity},
      {"determinant 1e-7", NiMatrix3(1e-7f, 0, 0, 0, 1, 0, 0, 0, 1), false,
       NiMatrix3(1, 0, 0, 0, 1e-7f, 0, 0, 0, 1e-7f)},
      {"determinant at the limit", NiMatrix3(1e-6f, 0, 0, 0, 1, 0, 0, 0, 1), false,
       NiMatrix3(1, 0, 0, 0, 1e-6f, 0, 0, 0, 1e-6f)},
      {"determinant just above", NiMatrix3(2e-6f, 0, 0, 0, 1, 0, 0, 0, 1), true,
       NiMatrix3(1.0f / 2e-6f, 0, 0, 0, 1, 0, 0, 0, 1)},
      {"singular", NiMatrix3(1, 2, 3, 2, 4, 6, 0, 0, 1), false, NiMatrix3(4, -2, 0, -2, 1, 0, 0, 0, 0)},
      {"scaled swap", NiMatrix3(0, 2, 0, 4, 0, 0, 0, 0, -1), true, NiMatrix3(0, 0.25f, 0, 0.5f, 0, 0, 0, 0, -1)},
  };
  // A determinant of exactly 1e-6 still counts as singular, while 2e-6 does not. On failure the
  // output holds the adjugate without the division: for the singular row its corner is 4 * 1 - 6 *
  // 0 = 4.
  for (const Case& k : akCases) {
    SCOPED_TRACE(k.pcName);
    // Filling the output with nines shows that the failing cases write every entry too.
    NiMatrix3 kOut(9, 9, 9, 9, 9, 9, 9, 9, 9);
    EXPECT_EQ(k.kIn.Invert(kOut), k.bInvertible);
    // The tolerance grows with the corner entry, because 1 / 2e-6 is 500000 and a float that large
    // cannot be held to 1e-6.
    ExpectNear(kOut, k.kOut, 1e-6f * std::fabs(k.kOut.m_pEntry[0][0]) + 1e-7f);
    // Inverse has no way to report failure and answers the zero matrix instead of the adjugate.
    // For the scaled swap the corner is 0, so the tolerance is 0 and the match must be exact.
    ExpectNear(k.kIn.Inverse(), k.bInvertible ? k.kOut : NiMatrix3::kZero, 1e-6f * std::fabs(k.kOut.m_pEntry[0][0]));
  }
}

TEST(NiMatrix3Invert, GeneralMatrixInPlace) {
  // The added terms break the symmetry of a scaled rotation, so a transpose could not pass for the
  // inverse.
  NiMatrix3 kM = Rotation(0.8f, NiPoint3(1, 2, 3)).Scaled(3.0f) + NiMatrix3(0, 0.5f, 0, 0, 0, 0, 0.25f, 0, 0);
  const NiMatrix3 kOriginal = kM;
  ASSERT_TRUE(kM.Invert(kM));  // the result may overwrite its input
  ExpectNear(kOriginal * kM, NiMatrix3::kIdentity, 1e-6f);
  ExpectNear(kM * kOriginal, NiMatrix3::kIdentity, 1e-6f);
}

TEST(NiMatrix3Reorthonormalize, RepairsDriftAndReportsDegenerateColumns) {
  // A rotation that has drifted: the result is orthonormal, right-handed and
  // keeps the direction of the first column.
  const NiMatrix3 kRotation = Rotation(1.1f, NiPoint3(-1, 2, 0.5f));
  NiMatrix3 kDrifted = kRotation + NiMatrix3(0.01f, -0.02f, 0.0f, 0.015f, 0.0f, 0.01f, -0.01f, 0.02f, 0.03f);
  // The first column is read before the repair, since the call overwrites the matrix.
  const NiPoint3 kFirst = kDrifted.GetColumn(0);
  ASSERT_TRUE(kDrifted.Reorthonormalize());
  ExpectNear(kDrifted.TransposeTimes(kDrifted), NiMatrix3::kIdentity, 1e-6f);
  ExpectNear(kDrifted.GetColumn(0), kFirst * (1.0f / kFirst.Length()), 1e-6f);
  // The tolerance is wide because the repair only makes the columns orthonormal; it cannot recover
  // the rotation from before the drift.
  ExpectNear(kDrifted, kRotation, 0.05f);

  // A zero first column fails at once and changes nothing.
  const NiMatrix3 kZeroColumn(0, 1, 0, 0, 0, 1, 0, 0, 0);
  NiMatrix3 kCopy = kZeroColumn;
  EXPECT_FALSE(kCopy.Reorthonormalize());
  EXPECT_EQ(kCopy, kZeroColumn);

  // A second column parallel to the first fails; the first column has been
  // normalised by then.
  NiMatrix3 kParallel(2, 4, 0, 0, 0, 1, 0, 0, 0);
  // The columns are (2, 0, 0) and (4, 0, 0). Taking the part along the first out of the second
  // leaves nothing to normalise. Callers must not expect the matrix to be unchanged after this
  // failure.
  EXPECT_FALSE(kParallel.Reorthonormalize());
  EXPECT_EQ(kParallel.GetColumn(0), NiPoint3::kUnitX);

  // So does a third column in the plane of the first two.
  NiMatrix3 kFlat(1, 0, 1, 0, 1, 1, 0, 0, 0);
  // The third column (1, 1, 0) is the sum of the first two, so nothing remains once their parts
  // are removed.
  EXPECT_FALSE(kFlat.Reorthonormalize());
}

TEST(NiMatrix3Eigen, SymmetricMatricesAreRebuiltFromTheirEigenSystems) {
  struct Case {
    const char* pcName;
    NiMatrix3 kSym;
  } const akCases[] = {
      {"full", NiMatrix3(4, 1, 2, 1, 3, 0.5f, 2, 0.5f, 5)},
      {"no corner term", NiMatrix3(2, 1, 0, 1, 2, 1, 0, 1, 2)},
      {"repeated values", NiMatrix3(2, 1, 1, 1, 2, 1, 1, 1, 2)},
      {"negative and large", NiMatrix3(-100, 30, -20, 30, 50, 10, -20, 10, 0.001f)},
      {"box fit", NiMatrix3(0.08f, 0.002f, -0.01f, 0.002f, 0.5f, 0.03f, -0.01f, 0.03f, 0.02f)},
      {"rank one", NiMatrix3(1, 2, 3, 2, 4, 6, 3, 6, 9)},
  };
  // The vectors are not compared with fixed ones: a repeated eigenvalue, such as the 1 in the
  // values 4, 1, 1 of the third row, allows many valid pairs. The checks use only properties that
  // hold for any right choice.
  for (const Case& k : akCases) {
    SCOPED_TRACE(k.pcName);
    float afValues[3];
    NiMatrix3 kVectors;
    ASSERT_TRUE(k.kSym.EigenSolveSymmetric(afValues, kVectors));
    ExpectOrthonormalRows(kVectors, 1e-5f);
    EXPECT_GT(Determinant(kVectors), 0.0f);  // right-handed rows

    // sum of value_i x row_i x row_i^T gives the matrix back; each row is an
    // eigenvector of its own value.
    NiMatrix3 kRebuilt = NiMatrix3::kZero;
    float fScale = 0.0f;
    for (int i = 0; i < 3; ++i) {
      // The eigenvectors are the rows of the result, not its columns.
      const NiPoint3 kRow(kVectors.m_pEntry[i][0], kVectors.m_pEntry[i][1], kVectors.m_pEntry[i][2]);
      NiMatrix3 kOuter;
      // Column j of the outer product is the row scaled by its own component j.
      kOuter.SetColumns(kRow * kRow.x, kRow * kRow.y, kRow * kRow.z);
      kRebuilt = kRebuilt + kOuter.Scaled(afValues[i]);
      ExpectNear(k.kSym.TimesVector(kRow), kRow * afValues[i], 1e-4f * (1.0f + std::fabs(afValues[i])));
      // The largest eigenvalue by magnitude sets the size of the rounding error allowed below. For
      // the rank one matrix that is 14, giving a tolerance of 1.4e-4.
      fScale = std::max(fScale, std::fabs(afValues[i]));
    }
    ExpectNear(kRebuilt, k.kSym, 1e-5f * fScale);
  }
}

TEST(NiMatrix3Eigen, DiagonalKeepsItsOrderAndGivesTheIdentity) {
  float afValues[3];
  NiMatrix3 kVectors;
  ASSERT_TRUE(NiMatrix3(3, 0, 0, 0, 1, 0, 0, 0, 2).EigenSolveSymmetric(afValues, kVectors));
  // The values come back in diagonal order, 3, 1, 2, so a caller that needs them sorted has to
  // sort them.
  EXPECT_EQ(afValues[0], 3.0f);
  EXPECT_EQ(afValues[1], 1.0f);
  EXPECT_EQ(afValues[2], 2.0f);
  EXPECT_EQ(kVectors, NiMatrix3::kIdentity);
}

TEST(NiMatrix3Eigen, GivesUpOnValuesThatNeverSettle) {
  const float fNaN = std::numeric_limits<float>::quiet_NaN();
  float afValues[3];
  NiMatrix3 kVectors;
  // Comparisons with NaN are false, so a convergence test on such values can never succeed; the
  // solver has to stop by itself and return false.
  EXPECT_FALSE(NiMatrix3(1, fNaN, 0, fNaN, 1, 0, 0, 0, 1).EigenSolveSymmetric(afValues, kVectors));
}

TEST(NiMatrix3, ViewerStringListsTheRows) {
  // The caller owns the returned text and releases it with MAVODeleteArray.
  char* pcText = NiMatrix3(1, 2, 3, 4, 5, 6, 7, 8, -0.5f).GetViewerString("m_kRotate");
  EXPECT_STREQ(pcText, "m_kRotate = ((1,2,3),(4,5,6),(7,8,-0.5))");
  MAVODeleteArray(pcText);

  // Nine of the longest %g forms still fit the buffer.
  const float fLong = -1.23456789e-38f;
  pcText = NiMatrix3(fLong, fLong, fLong, fLong, fLong, fLong, fLong, fLong, fLong).GetViewerString("m");
  // The label "m = " takes 4 characters, each number such as -1.23457e-38 takes 12, and the 8
  // parentheses and 8 commas make 16: 128 in all. A longer label or format needs a larger buffer.
  EXPECT_EQ(std::string(pcText).size(), 4u + 9u * 12u + 16u);  // fills the buffer exactly
  MAVODeleteArray(pcText);
}

TEST(NiTransformRecord, DefaultInverseAndComparison) {
  const NiTransformRecord kDefault;
  EXPECT_EQ(kDefault.m_kRotate, NiMatrix3::kIdentity);
  EXPECT_EQ(kDefault.m_kTranslate, NiPoint3::kZero);
  EXPECT_EQ(kDefault.m_fScale, 1.0f);
  EXPECT_FALSE(kDefault != NiTransformRecord());

  NiTransformRecord kRecord;
  kRecord.m_kTranslate = NiPoint3(1, 2, 3);
  kRecord.m_fScale = 2.0f;
  NiTransformRecord kInverse;
  kRecord.Invert(kInverse);
  EXPECT_EQ(kInverse.m_fScale, 0.5f);
  // The inverse translation is the negated one, rotated back and divided by the scale: -(1, 2, 3)
  // / 2 here, as the rotation is the identity.
  EXPECT_EQ(kInverse.m_kTranslate, NiPoint3(-0.5f, -1.0f, -1.5f));
  EXPECT_EQ(kInverse.m_kRotate, NiMatrix3::kIdentity);

  // A general record and its inverse undo each other.
  kRecord.m_kRotate = Rotation(2.0f, NiPoint3(1, -1, 2));
  kRecord.Invert(kInverse);
  const NiPoint3 kP(3, -4, 5);
  NiPoint3 kPlaced, kBack;
  NiTransformRecord::TransformPoints(1, &kP, &kPlaced, kRecord);
  NiTransformRecord::TransformPoints(1, &kPlaced, &kBack, kInverse);
  ExpectNear(kBack, kP, 1e-5f);

  NiTransformRecord kSelf = kRecord;
  // The new translation depends on the old rotation and scale, so an in-place inversion must not
  // overwrite an input it still needs.
  kSelf.Invert(kSelf);  // in place
  EXPECT_FALSE(kSelf != kInverse);

  struct Case {
    const char* pcName;
    void (*pfnChange)(NiTransformRecord&);
  } const akChanges[] = {
      {"rotation", [](NiTransformRecord& k) { k.m_kRotate.m_pEntry[2][1] = 1e-30f; }},
      {"translation", [](NiTransformRecord& k) { k.m_kTranslate.z = -0.0001f; }},
      {"scale", [](NiTransformRecord& k) { k.m_fScale = 1.0000001f; }},
  };
  // The comparison has no tolerance: even 1e-30 in place of a zero, or the next float above 1 as
  // the scale, makes two records differ.
  for (const Case& k : akChanges) {
    NiTransformRecord kChanged;
    k.pfnChange(kChanged);
    EXPECT_TRUE(kChanged != kDefault) << k.pcName;
    EXPECT_TRUE(kDefault != kChanged) << k.pcName;
  }
}

TEST(NiTransformRecord, PointHooksPlaceAndRotateArrays) {
  // The hooks are replaceable function pointers, and they start out on the plain implementations.
  EXPECT_EQ(NiTransformRecord::TransformPointsHook, &NiTransformRecord::TransformPoints);
  EXPECT_EQ(NiTransformRecord::RotateVectorsHook, &NiTransformRecord::RotateVectors);

  NiTransformRecord kRecord;
  kRecord.m_kRotate.MakeZRotation(kNiHalfPi);  // (1, 0, 0) -> (0, -1, 0)
  kRecord.m_kTranslate = NiPoint3(10, 0, -1);
  kRecord.m_fScale = 3.0f;

  const NiPoint3 akIn[2] = {{1, 0, 0}, {0, 2, 1}};
  NiPoint3 akOut[3];
  akOut[2] = NiPoint3(7, 7, 7);
  NiTransformRecord::TransformPointsHook(2, akIn, akOut, kRecord);
  // Scaling, rotating and then translating takes (1, 0, 0) to (3, 0, 0), (0, -3, 0) and (10, -3,
  // -1).
  ExpectNear(akOut[0], NiPoint3(10, -3, -1), 1e-5f);
  ExpectNear(akOut[1], NiPoint3(16, 0, 2), 1e-5f);
  EXPECT_EQ(akOut[2], NiPoint3(7, 7, 7));

  NiTransformRecord::RotateVectorsHook(2, akIn, akOut, kRecord);
  // RotateVectors applies the rotation alone, so the scale of 3 and the translation leave no mark
  // on directions.
  ExpectNear(akOut[0], NiPoint3(0, -1, 0), 1e-6f);
  ExpectNear(akOut[1], NiPoint3(2, 0, 1), 1e-6f);

  // A count of 0 writes nothing.
  NiPoint3 kUntouched(5, 5, 5);
  NiTransformRecord::TransformPointsHook(0, akIn, &kUntouched, kRecord);
  NiTransformRecord::RotateVectorsHook(0, akIn, &kUntouched, kRecord);
  EXPECT_EQ(kUntouched, NiPoint3(5, 5, 5));
}

}  // namespace
