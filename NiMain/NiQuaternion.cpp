/*
 * Converts rotations between quaternion, angle-axis and matrix form, and interpolates between
 * them. Squad is three Slerp calls, and ComputeIntermediate builds its inner control points from
 * the conjugate, the product, Log and Exp. The formulas expect unit quaternions, but nothing
 * checks this; Slerp is the step that renormalises its result.
 */
#include "NiMain/NiQuaternion.h"

#include <cmath>

namespace {

// acos of w with w clamped to [-1, 1]; taken in double precision, rounded.
float ClampedAcos(float fW) {
  // Rounding can leave w just above 1, for example 1.0000001, where std::acos would return NaN.
  if (fW <= -1.0f) return kNiPi;
  if (fW >= 1.0f) return 0.0f;
  return float(std::acos(double(fW)));
}

}  // namespace

void NiQuaternion::SetFromAngleAxis(float fAngle, const NiPoint3& kAxis) {
  const float fHalf = fAngle * 0.5f;
  w = float(std::cos(double(fHalf)));
  const float fSin = float(std::sin(double(fHalf)));
  x = kAxis.x * fSin;
  y = kAxis.y * fSin;
  z = kAxis.z * fSin;
}

NiQuaternion NiQuaternion::FromAngleAxis(float fAngle, const NiPoint3& kAxis) {
  NiQuaternion kResult;
  kResult.SetFromAngleAxis(fAngle, kAxis);
  return kResult;
}

void NiQuaternion::ToAngleAxis(float& fAngle, NiPoint3& kAxis) const {
  const float fLength = std::sqrt(y * y + x * x + z * z);
  // So short a vector part gives no usable direction, and dividing by its length would magnify
  // rounding noise. This also catches w near -1, a full turn, which is the same rotation as angle
  // 0.
  if (fLength < 0.001f) {
    fAngle = 0.0f;
    kAxis = NiPoint3::kZero;
    return;
  }
  fAngle = 2.0f * ClampedAcos(w);
  kAxis = NiPoint3(x, y, z) * (1.0f / fLength);
}

void NiQuaternion::FromRotation(const NiMatrix3& kRotation) {
  const auto& m = kRotation.m_pEntry;
  const float fTrace = m[0][0] + m[1][1] + m[2][2];
  // For a rotation matrix the trace is 4w² - 1, so here fRoot = 2w is above 1 and safe to divide
  // by. A quarter turn about z has trace 1: fRoot is 1.4142, w is 0.7071 and z is 2 x 0.5 / 1.4142
  // = 0.7071.
  if (fTrace > 0.0f) {
    const float fRoot = std::sqrt(fTrace + 1.0f);
    w = 0.5f * fRoot;
    const float f = 0.5f / fRoot;
    x = (m[2][1] - m[1][2]) * f;
    y = (m[0][2] - m[2][0]) * f;
    z = (m[1][0] - m[0][1]) * f;
    return;
  }

  // Largest diagonal element; ties keep the lower index.
  static constexpr int aiNext[3] = {1, 2, 0};
  // Here w may be near 0, so the root is taken from the largest vector component instead. A half
  // turn about x has the diagonal 1, -1, -1: i is 0, fRoot is 2, x becomes 1 and the rest 0.
  // Taking j and k in cyclic order keeps the sign of w right.
  int i = 0;
  if (m[1][1] > m[0][0]) i = 1;
  if (m[2][2] > m[i][i]) i = 2;
  const int j = aiNext[i];
  const int k = aiNext[j];

  float* apfVector[3] = {&x, &y, &z};
  const float fRoot = std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0f);
  *apfVector[i] = 0.5f * fRoot;
  const float f = 0.5f / fRoot;
  w = (m[k][j] - m[j][k]) * f;
  *apfVector[j] = (m[j][i] + m[i][j]) * f;
  *apfVector[k] = (m[k][i] + m[i][k]) * f;
}

NiMatrix3 NiQuaternion::ToRotation() const {
  const float xx = x * x, yy = y * y, zz = z * z;
  const float xy = x * y, xz = x * z, yz = y * z;
  const float wx = w * x, wy = w * y, wz = w * z;
  return NiMatrix3(1.0f - 2.0f * (yy + zz), 2.0f * (xy - wz), 2.0f * (xz + wy),  //
                   2.0f * (xy + wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz - wx),  //
                   2.0f * (xz - wy), 2.0f * (yz + wx), 1.0f - 2.0f * (xx + yy));
}

// Order matters: for unit quaternions the matrix of the product is this one's matrix times q's, so
// on column vectors q acts first.
NiQuaternion NiQuaternion::operator*(const NiQuaternion& q) const {
  return NiQuaternion(w * q.w - x * q.x - y * q.y - z * q.z,  //
                      w * q.x + x * q.w + y * q.z - z * q.y,  //
                      w * q.y + y * q.w + z * q.x - x * q.z,  //
                      w * q.z + z * q.w + x * q.y - y * q.x);
}

NiQuaternion NiQuaternion::Log() const {
  const float fAngle = ClampedAcos(w);
  const float fSin = float(std::sin(double(fAngle)));
  // Near w = 1 the angle and its sine both go to 0 and their ratio to 1, so the factor 1 avoids 0
  // / 0. A quarter turn about z has w = 0.7071 and fAngle = 0.7854, half the turn, and gives z =
  // 0.7854.
  const float fFactor = std::fabs(fSin) < 0.001f ? 1.0f : fAngle / fSin;
  return NiQuaternion(0.0f, fFactor * x, fFactor * y, fFactor * z);
}

NiQuaternion NiQuaternion::Exp() const {
  const float fAngle = float(std::sqrt(double(x * x + y * y + z * z)));
  const float fSin = float(std::sin(double(fAngle)));
  const float fCos = float(std::cos(double(fAngle)));
  // A zero vector part would divide 0 by 0; with factor 1 it gives the identity.
  const float fFactor = std::fabs(fSin) < 0.001f ? 1.0f : fSin / fAngle;
  return NiQuaternion(fCos, fFactor * x, fFactor * y, fFactor * z);
}

NiQuaternion NiQuaternion::Slerp(float fT, const NiQuaternion& kP, const NiQuaternion& kQ) {
  // The blend parameter is corrected by a cubic in t whose strength k grows
  // as the two rotations move apart, so that a plain component blend follows
  // the arc closely.
  const float fCos = ((kP.x * kQ.x + kP.w * kQ.w) + kP.y * kQ.y) + kP.z * kQ.z;
  // Equal unit inputs have fCos = 1 and fK of about 0.018, almost a plain blend; at fCos = 0, fK
  // is 0.585.
  const float fBase = 1.0f - 0.8227969f * fCos;
  const float fK = 0.5854922f * (fBase * fBase);

  float fTCorrected;
  // The cubic is measured from the nearer end, so t and 1 - t give results that add up to 1, and
  // both halves meet at 0.5 whatever fK is. With fCos = 0, t = 0.25 becomes about 0.305, which
  // puts the blend at 23.7 degrees of the 90; uncorrected it would be at 18.4, and the exact arc
  // has 22.5.
  if (fT <= 0.5f) {
    fTCorrected = fT * (fK * fT * (2.0f * fT - 3.0f) + 1.0f + fK);
  } else {
    const float fU = 1.0f - fT;
    fTCorrected = 1.0f - fU * (fK * fU * (2.0f * fU - 3.0f) + 1.0f + fK);
  }

  NiQuaternion kResult(kP.w + fTCorrected * (kQ.w - kP.w), kP.x + fTCorrected * (kQ.x - kP.x),
                       kP.y + fTCorrected * (kQ.y - kP.y), kP.z + fTCorrected * (kQ.z - kP.z));
  const float fLen2 = kResult.y * kResult.y + kResult.x * kResult.x + kResult.z * kResult.z + kResult.w * kResult.w;
  // Opposite quaternions (one rotation) blend to zero halfway: p itself,
  // not a NaN that would spread through every transform below.
  if (fLen2 == 0.0f) return kP;
  return kResult.Scaled(1.0f / std::sqrt(fLen2));
}

NiQuaternion NiQuaternion::Squad(float fT, const NiQuaternion& kP, const NiQuaternion& kA, const NiQuaternion& kB,
                                 const NiQuaternion& kQ) {
  // The outer parameter is 0 at both ends, so the curve passes through p and q; it peaks at 0.5
  // for t = 0.5, where a and b pull hardest.
  return Slerp(2.0f * fT * (1.0f - fT), Slerp(fT, kP, kQ), Slerp(fT, kA, kB));
}

NiQuaternion NiQuaternion::ComputeIntermediate(const NiQuaternion& kPrevious, const NiQuaternion& kQ,
                                               const NiQuaternion& kNext) {
  // The conjugate is the inverse only for a unit quaternion. When both neighbours lie equally far
  // from q on opposite sides, the logarithms cancel and the control point is q itself.
  const NiQuaternion kInverse = kQ.Conjugate();
  const NiQuaternion kSum = (kInverse * kPrevious).Log() + (kInverse * kNext).Log();
  return kQ * kSum.Scaled(-0.25f).Exp();
}
