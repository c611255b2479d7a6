// Quaternion: angle-axis forms, rotation matrices, products, log and exp,
// and the fast interpolation.
#include <gtest/gtest.h>

#include <cmath>

#include "NiMain/NiMatrix3.h"
#include "NiMain/NiQuaternion.h"

namespace {

// Compares component by component, so q and -q count as different here although they turn alike. A
// tolerance of 0.0f demands numerically equal components, which the exact cases below rely on.
void ExpectNear(const NiQuaternion& kActual, const NiQuaternion& kExpected, float fTolerance) {
  EXPECT_NEAR(kActual.w, kExpected.w, fTolerance);
  EXPECT_NEAR(kActual.x, kExpected.x, fTolerance);
  EXPECT_NEAR(kActual.y, kExpected.y, fTolerance);
  EXPECT_NEAR(kActual.z, kExpected.z, fTolerance);
}

// The same rotation: q and -q.
void ExpectSameRotation(const NiQuaternion& kActual, const NiQuaternion& kExpected, float fTolerance) {
  // The sign of the four-component dot tells whether the two lie in opposite halves of quaternion
  // space. For (0, 0, 0, -1) against (0, 0, 0, 1) it is -1, so the actual value is negated before
  // the strict comparison. Without this a correct rotation with the other sign would fail.
  const float fDot =
      kActual.w * kExpected.w + kActual.x * kExpected.x + kActual.y * kExpected.y + kActual.z * kExpected.z;
  ExpectNear(fDot < 0.0f ? kActual.Negated() : kActual, kExpected, fTolerance);
}

// Euclidean length over all four components. A quaternion is a pure rotation when this is 1.
float Length(const NiQuaternion& q) { return std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z); }

// The raw vector has length sqrt(5.25), about 2.291, so the axis is roughly (0.436, -0.873,
// 0.218). It must be unit length because FromAngleAxis does not normalise. Three different
// non-zero components, one negative, expose swapped or sign-flipped axes.
const NiPoint3 kSkewAxis = NiPoint3(1.0f, -2.0f, 0.5f) * (1.0f / NiPoint3(1.0f, -2.0f, 0.5f).Length());

// The table pins the special cases of ToAngleAxis. The loop after it checks that FromAngleAxis and
// ToAngleAxis undo each other, and the last step shows what a non-unit axis does.
TEST(NiQuaternionAngleAxis, RoundTripsAndClamps) {
  struct Case {
    const char* pcName;
    NiQuaternion kQ;
    float fAngle;
    // In the clamped rows the axis is still a unit vector, so it comes from dividing by the length
    // of the vector part (0.01), not by the sine of an angle that clamped to 0. In the tiny row w
    // = 0.5 alone would mean an angle of 2 * acos(0.5), about 2.09, but a vector part that short
    // yields angle 0 and a zero axis.
    NiPoint3 kAxis;
  } const akCases[] = {
      {"identity", NiQuaternion(1, 0, 0, 0), 0.0f, NiPoint3::kZero},
      {"half turn", NiQuaternion(0, 1, 0, 0), kNiPi, NiPoint3::kUnitX},
      {"w just above 1 is clamped", NiQuaternion(1.0000001f, 0.01f, 0, 0), 0.0f, NiPoint3::kUnitX},
      {"w just below -1 is clamped", NiQuaternion(-1.0000001f, 0, 0.01f, 0), kNiTwoPi, NiPoint3::kUnitY},
      {"tiny vector part", NiQuaternion(0.5f, 0.0005f, 0.0005f, 0), 0.0f, NiPoint3::kZero},
      {"quarter turn about z", NiQuaternion(std::cos(kNiPi / 4), 0, 0, std::sin(kNiPi / 4)), kNiHalfPi,
       NiPoint3::kUnitZ},
  };
  for (const Case& k : akCases) {
    SCOPED_TRACE(k.pcName);
    // The starting values -1 and (9, 9, 9) match no expected row, so an output that ToAngleAxis
    // leaves unwritten fails the checks.
    float fAngle = -1.0f;
    NiPoint3 kAxis(9, 9, 9);
    k.kQ.ToAngleAxis(fAngle, kAxis);
    EXPECT_NEAR(fAngle, k.fAngle, 1e-6f);
    EXPECT_NEAR(kAxis.x, k.kAxis.x, 1e-6f);
    EXPECT_NEAR(kAxis.y, k.kAxis.y, 1e-6f);
    EXPECT_NEAR(kAxis.z, k.kAxis.z, 1e-6f);
  }

  // The angles stay between 0 and two pi, the range that 2 * acos(w) can return. That is why 5.0
  // comes back as 5.0 and not as the equal turn of about -1.283; a negative input would not
  // round-trip in this form.
  for (float fAngle : {0.1f, 1.0f, 2.5f, 3.0f, 5.0f}) {
    const NiQuaternion kQ = NiQuaternion::FromAngleAxis(fAngle, kSkewAxis);
    EXPECT_NEAR(Length(kQ), 1.0f, 1e-6f);
    float fBack;
    NiPoint3 kAxis;
    kQ.ToAngleAxis(fBack, kAxis);
    EXPECT_NEAR(fBack, fAngle, 1e-5f);
    // The length of the difference checks all three axis components, signs included, in one
    // number.
    EXPECT_NEAR((kAxis - kSkewAxis).Length(), 0.0f, 1e-5f);
  }

  // The axis is used as given.
  const NiQuaternion kLong = NiQuaternion::FromAngleAxis(kNiPi, NiPoint3(0, 0, 2));
  // Half of pi gives a sine of 1, and 1 times the axis length 2 is 2. The result is therefore not
  // a unit quaternion, and callers have to pass a unit axis to get a rotation.
  EXPECT_NEAR(kLong.z, 2.0f, 1e-6f);
}

// The half turns all have trace -1, which makes w zero, so the result has to be built from the
// largest diagonal entry instead. The entry that is +1 sits on the turning axis, and each row puts
// it in a different place.
TEST(NiQuaternionFromRotation, EveryBranchGivesTheMatrixRotation) {
  struct Case {
    const char* pcName;
    NiMatrix3 kM;
    NiQuaternion kQ;
  } const akCases[] = {
      {"identity", NiMatrix3::kIdentity, NiQuaternion(1, 0, 0, 0)},
      {"half turn, z branch", NiMatrix3(-1, 0, 0, 0, -1, 0, 0, 0, 1), NiQuaternion(0, 0, 0, 1)},
      {"half turn, y branch", NiMatrix3(-1, 0, 0, 0, 1, 0, 0, 0, -1), NiQuaternion(0, 0, 1, 0)},
      {"half turn, x branch", NiMatrix3(1, 0, 0, 0, -1, 0, 0, 0, -1), NiQuaternion(0, 1, 0, 0)},
  };
  for (const Case& k : akCases) {
    SCOPED_TRACE(k.pcName);
    // Every component starts at 9, so one that FromRotation does not assign shows up as a failure.
    NiQuaternion kQ(9, 9, 9, 9);
    kQ.FromRotation(k.kM);
    ExpectNear(kQ, k.kQ, 1e-6f);
  }

  // The matrix builders turn by -angle in the quaternion's sense (their
  // rows hold the rotated axes), whichever branch picks the result.
  for (float fAngle : {0.4f, 2.0f, 3.0f, -2.9f, kNiPi}) {
    // The trace is 1 + 2 * cos(angle): about 2.84 for 0.4 and 0.17 for 2.0, but -0.98 for 3.0,
    // -0.94 for -2.9 and -1 for pi. Crossing these with four axes reaches both positive and
    // negative traces with different dominant diagonals.
    for (const NiPoint3& kAxis : {NiPoint3::kUnitX, NiPoint3::kUnitY, NiPoint3::kUnitZ, kSkewAxis}) {
      NiMatrix3 kM;
      kM.MakeRotation(fAngle, kAxis.x, kAxis.y, kAxis.z);
      NiQuaternion kQ;
      kQ.FromRotation(kM);
      // The sign of the extracted quaternion depends on how it was built, so only the rotation is
      // compared. At pi, for instance, the expected vector part is the negated axis, while an
      // extraction may just as well yield the axis itself.
      ExpectSameRotation(kQ, NiQuaternion::FromAngleAxis(-fAngle, kAxis), 1e-5f);
      // ToRotation gives the matrix back.
      const NiMatrix3 kBack = kQ.ToRotation();
      // Comparing whole columns by distance covers all nine entries; the message names the angle
      // and the column that failed.
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR((kBack.GetColumn(i) - kM.GetColumn(i)).Length(), 0.0f, 1e-5f) << fAngle << " " << i;
      }
    }
  }
}

// The first products use only components of 0, 1 and -1, so they are exact and the tolerance can
// be zero. They fix the handedness: i * j = k, while j * i = -k.
TEST(NiQuaternionAlgebra, ProductsConjugatesLogAndExp) {
  ExpectNear(NiQuaternion(0, 1, 0, 0) * NiQuaternion(0, 0, 1, 0), NiQuaternion(0, 0, 0, 1), 0.0f);
  ExpectNear(NiQuaternion(0, 0, 1, 0) * NiQuaternion(0, 1, 0, 0), NiQuaternion(0, 0, 0, -1), 0.0f);
  ExpectNear(NiQuaternion(0, 1, 0, 0) * NiQuaternion(0, 1, 0, 0), NiQuaternion(-1, 0, 0, 0), 0.0f);

  // Turns about one axis add up.
  ExpectNear(NiQuaternion::FromAngleAxis(0.5f, kSkewAxis) * NiQuaternion::FromAngleAxis(1.25f, kSkewAxis),
             NiQuaternion::FromAngleAxis(1.75f, kSkewAxis), 1e-6f);
  const NiQuaternion kQ = NiQuaternion::FromAngleAxis(2.2f, kSkewAxis);
  // The conjugate is the inverse only for a unit quaternion, which kQ is because kSkewAxis has
  // unit length.
  ExpectNear(kQ * kQ.Conjugate(), NiQuaternion::kIdentity, 1e-6f);
  ExpectNear(kQ + kQ.Negated(), NiQuaternion(0, 0, 0, 0), 0.0f);
  ExpectNear(kQ - kQ.Scaled(2.0f), kQ.Negated(), 1e-7f);

  // The identity has no vector part to normalise, so Log must return zero here instead of dividing
  // zero by zero.
  ExpectNear(NiQuaternion::kIdentity.Log(), NiQuaternion(0, 0, 0, 0), 0.0f);
  // Exp takes its input as a pure quaternion and ignores w: with a zero vector part the result is
  // cos(0) = 1, not scaled by e to the 7th.
  ExpectNear(NiQuaternion(7, 0, 0, 0).Exp(), NiQuaternion(1, 0, 0, 0), 0.0f);
  // Log of a turn by a is (0, axis a/2); Exp undoes it.
  const NiQuaternion kLog = kQ.Log();
  // The turn is 2.2, so the vector part has length 1.1, and x is about 0.436 * 1.1 = 0.48.
  ExpectNear(kLog, NiQuaternion(0, kSkewAxis.x * 1.1f, kSkewAxis.y * 1.1f, kSkewAxis.z * 1.1f), 1e-6f);
  ExpectNear(kLog.Exp(), kQ, 1e-6f);
  // Clamped w: no NaN from acos.
  const NiQuaternion kOver = NiQuaternion(1.0000001f, 0, 0, 0).Log();
  // An exact comparison also fails for NaN, since NaN equals nothing.
  EXPECT_EQ(kOver.x, 0.0f);
}

TEST(NiQuaternionSlerp, EndsMidpointsAndArcs) {
  const NiQuaternion kQuarterZ = NiQuaternion::FromAngleAxis(kNiHalfPi, NiPoint3::kUnitZ);
  // Halfway to a quarter turn is an eighth turn, whose half angle is pi / 8: cosine 0.9239, sine
  // 0.3827.
  ExpectNear(NiQuaternion::Slerp(0.5f, NiQuaternion::kIdentity, kQuarterZ),
             NiQuaternion(0.92387953f, 0, 0, 0.38268343f), 1e-4f);

  struct Pair {
    NiQuaternion kP, kQ;
  } const akPairs[] = {
      {NiQuaternion::kIdentity, kQuarterZ},
      {NiQuaternion::FromAngleAxis(-0.3f, kSkewAxis), NiQuaternion::FromAngleAxis(1.2f, NiPoint3::kUnitY)},
      {NiQuaternion::FromAngleAxis(1.0f, NiPoint3::kUnitX), NiQuaternion::FromAngleAxis(1.0f, NiPoint3::kUnitX)},
  };
  for (const Pair& k : akPairs) {
    ExpectNear(NiQuaternion::Slerp(0.0f, k.kP, k.kQ), k.kP, 1e-6f);
    ExpectNear(NiQuaternion::Slerp(1.0f, k.kP, k.kQ), k.kQ, 1e-6f);
    // With equal ends every fraction must give the same quaternion back; 0.37 is just a fraction
    // that is neither an end nor the middle.
    ExpectNear(NiQuaternion::Slerp(0.37f, k.kP, k.kP), k.kP, 1e-6f);
    // Along the way the result is unit length and close to the true arc.
    float fAngle;
    NiPoint3 kAxis;
    (k.kP.Conjugate() * k.kQ).ToAngleAxis(fAngle, kAxis);
    // The step 0.125 is exact in binary, so the loop reaches 1.0 without rounding drift and both
    // ends are included.
    for (float fT = 0.0f; fT <= 1.0f; fT += 0.125f) {
      const NiQuaternion kSlerp = NiQuaternion::Slerp(fT, k.kP, k.kQ);
      EXPECT_NEAR(Length(kSlerp), 1.0f, 1e-6f);
      // The reference point is p followed by a fraction of the relative turn from p to q. The
      // tolerance is 2e-3, far wider than the 1e-6 for the length: the interpolation may run
      // slightly ahead of or behind the true arc but has to stay normalised. For the pair with
      // equal ends the relative angle is 0 and the reference is p.
      ExpectNear(kSlerp, k.kP * NiQuaternion::FromAngleAxis(fT * fAngle, kAxis), 2e-3f);
    }
  }

  // Squad runs from p to q whatever the inner points.
  const NiQuaternion kA = NiQuaternion::FromAngleAxis(0.2f, kSkewAxis);
  // The inner points go between the two ends in the argument list, so kA and kB steer the curve
  // while the first and last quaternions are its ends.
  const NiQuaternion kB = NiQuaternion::FromAngleAxis(1.3f, kSkewAxis);
  ExpectNear(NiQuaternion::Squad(0.0f, NiQuaternion::kIdentity, kA, kB, kQuarterZ), NiQuaternion::kIdentity, 1e-6f);
  ExpectNear(NiQuaternion::Squad(1.0f, NiQuaternion::kIdentity, kA, kB, kQuarterZ), kQuarterZ, 1e-6f);
}

// p and -p are one rotation; halfway their blend is zero, and the result is
// p rather than NaN.
TEST(NiQuaternionSlerp, OppositeQuaternionsHalfwayGiveTheFirst) {
  // The identity has mostly zero components, while the other two check the rule with several
  // non-zero ones and with a negative angle.
  for (const NiQuaternion& kP : {NiQuaternion::kIdentity, NiQuaternion::FromAngleAxis(kNiHalfPi, NiPoint3::kUnitZ),
                                 NiQuaternion::FromAngleAxis(-0.3f, kSkewAxis)}) {
    const NiQuaternion kMinus = kP.Scaled(-1.0f);
    const NiQuaternion kHalf = NiQuaternion::Slerp(0.5f, kP, kMinus);
    // Exact equality is intended: the components of p must come back unchanged, not merely close
    // after another normalisation.
    EXPECT_EQ(kHalf.w, kP.w);
    EXPECT_EQ(kHalf.x, kP.x);
    EXPECT_EQ(kHalf.y, kP.y);
    EXPECT_EQ(kHalf.z, kP.z);
  }
}

TEST(NiQuaternionSpline, EvenTurnsNeedNoInnerCorrection) {
  // Three keys turning evenly about one axis: the control point is the
  // middle key itself.
  const NiQuaternion kPrev = NiQuaternion::FromAngleAxis(0.2f, kSkewAxis);
  const NiQuaternion kQ = NiQuaternion::FromAngleAxis(0.9f, kSkewAxis);
  const NiQuaternion kNext = NiQuaternion::FromAngleAxis(1.6f, kSkewAxis);
  // Seen from the middle key the neighbours are turns of -0.7 and +0.7 about the same axis. Their
  // logarithms cancel, so nothing is left to move the control point.
  ExpectNear(NiQuaternion::ComputeIntermediate(kPrev, kQ, kNext), kQ, 1e-5f);

  // An uneven turn moves it off the key but keeps it unit length.
  const NiQuaternion kBent = NiQuaternion::FromAngleAxis(1.0f, NiPoint3::kUnitZ);
  const NiQuaternion kInner = NiQuaternion::ComputeIntermediate(kPrev, kQ, kBent);
  EXPECT_NEAR(Length(kInner), 1.0f, 1e-5f);
  // The third key now turns about z, so the logarithms no longer cancel. The lower limit of 1e-3
  // shows that a real correction was applied, not rounding noise.
  EXPECT_GT(std::fabs(kInner.z - kQ.z), 1e-3f);
}

}  // namespace
