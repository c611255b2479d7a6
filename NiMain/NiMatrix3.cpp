/*
 * Builds rotations and does the arithmetic, inversion, column repair and symmetric eigenvalue
 * solving of 3x3 matrices. The arithmetic answers new matrices and leaves its operands alone,
 * while the builders and Reorthonormalize overwrite the matrix they are called on. Invert,
 * Reorthonormalize and EigenSolveSymmetric report failure through their bool, and by then their
 * outputs have already been written, so callers must check it before using the result.
 */
#include "NiMain/NiMatrix3.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/Mem/MAVONew.h"

namespace {

// Cosine and sine taken in double precision, then rounded.
void CosSin(float fAngle, float& fCos, float& fSin) {
  fCos = float(std::cos(double(fAngle)));
  fSin = float(std::sin(double(fAngle)));
}

float Determinant(const float m[3][3]) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Stores kColumn as column iCol of kMatrix and scales both to unit length.
// A column shorter than the reorthonormalisation tolerance (1e-5) is stored
// as it is and false is answered.
bool StoreUnitColumn(NiMatrix3& kMatrix, int iCol, NiPoint3& kColumn) {
  kMatrix.SetColumn(iCol, kColumn);
  const float fLength = kColumn.Length();
  if (fLength < 1e-5f) return false;
  kColumn *= 1.0f / fLength;
  kMatrix.SetColumn(iCol, kColumn);
  return true;
}

}  // namespace

// A positive angle turns y towards -z: at 90 degrees TimesVector takes (0, 1, 0) to (0, c, -s) =
// (0, 0, -1).
void NiMatrix3::MakeXRotation(float fAngle) {
  float c, s;
  CosSin(fAngle, c, s);
  *this = NiMatrix3(1.0f, 0.0f, 0.0f, 0.0f, c, s, 0.0f, -s, c);
}

void NiMatrix3::MakeYRotation(float fAngle) {
  float c, s;
  CosSin(fAngle, c, s);
  *this = NiMatrix3(c, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, c);
}

void NiMatrix3::MakeZRotation(float fAngle) {
  float c, s;
  CosSin(fAngle, c, s);
  *this = NiMatrix3(c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f);
}

void NiMatrix3::MakeRotation(float fAngle, float x, float y, float z) {
  float c, s;
  CosSin(fAngle, c, s);
  // For the axis (0, 0, 1) at 90 degrees c = 0, s = 1 and k = 1, which gives the rows (0, 1, 0),
  // (-1, 0, 0), (0, 0, 1), the same as MakeZRotation.
  const float k = 1.0f - c;
  *this = NiMatrix3(x * x * k + c, x * y * k + z * s, x * z * k - y * s,  //
                    x * y * k - z * s, y * y * k + c, y * z * k + x * s,  //
                    x * z * k + y * s, y * z * k - x * s, z * z * k + c);
}

// The product meets a column vector from the right, so the Z rotation is applied first and the X
// rotation last.
void NiMatrix3::FromEulerAnglesXYZ(float fXAngle, float fYAngle, float fZAngle) {
  NiMatrix3 kX, kY, kZ;
  kX.MakeXRotation(fXAngle);
  kY.MakeYRotation(fYAngle);
  kZ.MakeZRotation(fZAngle);
  *this = kX * kY * kZ;
}

void NiMatrix3::FromEulerAnglesZXY(float fZAngle, float fXAngle, float fYAngle) {
  NiMatrix3 kX, kY, kZ;
  kZ.MakeZRotation(fZAngle);
  kX.MakeXRotation(fXAngle);
  kY.MakeYRotation(fYAngle);
  *this = kZ * kX * kY;
}

bool NiMatrix3::operator==(const NiMatrix3& kOther) const {
  for (int i = 0; i < 9; ++i) {
    // Row and column come from one index: i = 5 is row 1, column 2.
    if (m_pEntry[i / 3][i % 3] != kOther.m_pEntry[i / 3][i % 3]) return false;
  }
  return true;
}

NiMatrix3 NiMatrix3::operator+(const NiMatrix3& kOther) const {
  NiMatrix3 kResult;
  for (int i = 0; i < 9; ++i) kResult.m_pEntry[i / 3][i % 3] = m_pEntry[i / 3][i % 3] + kOther.m_pEntry[i / 3][i % 3];
  return kResult;
}

NiMatrix3 NiMatrix3::operator-(const NiMatrix3& kOther) const {
  NiMatrix3 kResult;
  for (int i = 0; i < 9; ++i) kResult.m_pEntry[i / 3][i % 3] = m_pEntry[i / 3][i % 3] - kOther.m_pEntry[i / 3][i % 3];
  return kResult;
}

NiMatrix3 NiMatrix3::operator*(const NiMatrix3& kOther) const {
  const auto& a = m_pEntry;
  const auto& b = kOther.m_pEntry;
  NiMatrix3 kResult;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) kResult.m_pEntry[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
  }
  return kResult;
}

NiMatrix3 NiMatrix3::Scaled(float fScale) const {
  NiMatrix3 kResult;
  for (int i = 0; i < 9; ++i) kResult.m_pEntry[i / 3][i % 3] = m_pEntry[i / 3][i % 3] * fScale;
  return kResult;
}

NiPoint3 NiMatrix3::TimesVector(const NiPoint3& v) const {
  const auto& m = m_pEntry;
  return NiPoint3(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                  m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}

NiPoint3 NiMatrix3::VectorTimes(const NiPoint3& v) const {
  const auto& m = m_pEntry;
  return NiPoint3(v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
                  v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]);
}

NiMatrix3 NiMatrix3::Transpose() const {
  const auto& m = m_pEntry;
  return NiMatrix3(m[0][0], m[1][0], m[2][0], m[0][1], m[1][1], m[2][1], m[0][2], m[1][2], m[2][2]);
}

// Swapping the indices of a saves a transposed temporary. For a pure rotation the result is
// inverse(this) x other.
NiMatrix3 NiMatrix3::TransposeTimes(const NiMatrix3& kOther) const {
  const auto& a = m_pEntry;
  const auto& b = kOther.m_pEntry;
  NiMatrix3 kResult;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) kResult.m_pEntry[r][c] = a[0][r] * b[0][c] + a[1][r] * b[1][c] + a[2][r] * b[2][c];
  }
  return kResult;
}

bool NiMatrix3::Invert(NiMatrix3& kOut) const {
  // Read from a copy so that the result may overwrite this matrix.
  const NiMatrix3 kIn = *this;
  const auto& m = kIn.m_pEntry;
  auto& o = kOut.m_pEntry;
  // Entry o[r][c] is the signed 2x2 minor left when row c and column r of m are struck out.
  o[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  o[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
  o[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
  o[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  o[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
  o[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
  o[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  o[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
  o[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];

  // Row 0 of m times column 0 of the adjugate is the determinant, so the minors are not worked out
  // twice.
  const float fDet = m[0][0] * o[0][0] + m[0][1] * o[1][0] + m[0][2] * o[2][0];
  // The bound is absolute, so scale counts: the identity scaled by 0.005 has determinant 1.25e-7
  // and is refused.
  if (std::fabs(fDet) <= 1e-6f) return false;

  const float fInvDet = 1.0f / fDet;
  kOut = kOut.Scaled(fInvDet);
  return true;
}

NiMatrix3 NiMatrix3::Inverse() const {
  NiMatrix3 kResult;
  if (!Invert(kResult)) return kZero;
  return kResult;
}

bool NiMatrix3::Reorthonormalize() {
  NiPoint3 kCol0 = GetColumn(0);
  // kCol0 comes back at unit length, which the projections below need. The steps keep the
  // handedness of the columns: a mirrored matrix stays mirrored.
  if (!StoreUnitColumn(*this, 0, kCol0)) return false;

  NiPoint3 kCol1 = GetColumn(1);
  // Removes the part along column 0: with kCol0 = (1, 0, 0), the column (1, 1, 0) becomes (0, 1,
  // 0).
  kCol1 -= kCol0.Dot(kCol1) * kCol0;
  if (!StoreUnitColumn(*this, 1, kCol1)) return false;

  NiPoint3 kCol2 = GetColumn(2);
  kCol2 -= kCol0.Dot(kCol2) * kCol0;
  // Uses the column already reduced by kCol0, so the order of these two steps affects the
  // rounding.
  kCol2 -= kCol1.Dot(kCol2) * kCol1;
  return StoreUnitColumn(*this, 2, kCol2);
}

void NiMatrix3::TransformPoints(const NiPoint3& kTranslate, u32 uiCount, const NiPoint3* pkIn, NiPoint3* pkOut) const {
  // Each sum is complete before it is stored, so pkOut may be the same array as pkIn.
  for (u32 i = 0; i < uiCount; ++i) pkOut[i] = TimesVector(pkIn[i]) + kTranslate;
}

bool NiMatrix3::EigenSolveSymmetric(float afEigenvalues[3], NiMatrix3& kEigenvectors) const {
  const auto& a = m_pEntry;
  float d[3];
  float e[3];
  NiMatrix3 kQ = kIdentity;
  auto& q = kQ.m_pEntry;

  // Householder step: reduce to a symmetric tridiagonal matrix (d on the
  // diagonal, e beside it) with kQ holding the reflection.
  d[0] = a[0][0];
  // With the corner entry this small the matrix already counts as tridiagonal, and kQ stays the
  // identity.
  if (std::fabs(a[0][2]) >= 1e-8f) {
    // The reflection folds the row's two off-diagonal entries into one: 3 and 4 give fL = 5, fA =
    // 0.6, fB = 0.8, and the corner becomes 0.
    const float fL = std::sqrt(a[0][1] * a[0][1] + a[0][2] * a[0][2]);
    const float fA = a[0][1] / fL;
    const float fB = a[0][2] / fL;
    const float fQ = 2.0f * fA * a[1][2] + fB * (a[2][2] - a[1][1]);
    d[1] = a[1][1] + fB * fQ;
    d[2] = a[2][2] - fB * fQ;
    e[0] = fL;
    e[1] = a[1][2] - fA * fQ;
    q[1][1] = fA;
    q[1][2] = fB;
    q[2][1] = fB;
    q[2][2] = -fA;
  } else {
    d[1] = a[1][1];
    d[2] = a[2][2];
    e[0] = a[0][1];
    e[1] = a[1][2];
  }
  // A spare slot: the rotations below store into e[i + 1], which reaches e[2] when m is 2.
  e[2] = 0.0f;

  // Implicit-shift QL iteration on the tridiagonal matrix; every Givens
  // rotation is applied to the columns of kQ as well.
  bool bConverged = true;
  for (int l = 0; l < 3 && bConverged; ++l) {
    for (int iIteration = 0;; ++iIteration) {
      int m = l;
      // Finds the end m of the block starting at l that is still coupled. For l = 2 the loop does
      // not run, so the last value needs no iteration.
      for (; m <= 1; ++m) {
        const float fDD = std::fabs(d[m]) + std::fabs(d[m + 1]);
        // An entry counts as zero when adding it leaves the float sum of its diagonal neighbours
        // unchanged.
        if (std::fabs(e[m]) + fDD == fDD) break;
      }
      if (m == l) break;
      if (iIteration == 32) {
        bConverged = false;
        break;
      }

      // e[l] is not zero here, since a zero would have ended the search at m == l.
      float g = (d[l + 1] - d[l]) / (2.0f * e[l]);
      float r = std::sqrt(g * g + 1.0f);
      // Giving r the sign of g keeps the divisor at least 1 in size. For d = 1, 4 and e = 2: g =
      // 0.75, r = 1.25, and the shift is 1 - 2 / 2 = 0, an eigenvalue of that 2x2 block.
      g = d[m] - d[l] + e[l] / (g < 0.0f ? g - r : g + r);
      float s = 1.0f;
      float c = 1.0f;
      float p = 0.0f;
      for (int i = m - 1; i >= l; --i) {
        float f = s * e[i];
        const float b = c * e[i];
        if (std::fabs(f) >= std::fabs(g)) {
          c = g / f;
          r = std::sqrt(c * c + 1.0f);
          e[i + 1] = f * r;
          s = 1.0f / r;
          c *= s;
        } else {
          s = f / g;
          r = std::sqrt(s * s + 1.0f);
          e[i + 1] = g * r;
          c = 1.0f / r;
          s *= c;
        }
        g = d[i + 1] - p;
        r = (d[i] - g) * s + 2.0f * c * b;
        p = s * r;
        d[i + 1] = g + p;
        g = c * r - b;

        for (int k = 0; k < 3; ++k) {
          f = q[k][i + 1];
          q[k][i + 1] = s * q[k][i] + c * f;
          q[k][i] = c * q[k][i] - s * f;
        }
      }
      // Each rotation adds p to the lower diagonal entry and leaves the matching subtraction to
      // the next one; the last is settled here.
      d[l] -= p;
      e[l] = g;
      e[m] = 0.0f;
    }
  }

  for (int i = 0; i < 3; ++i) afEigenvalues[i] = d[i];
  // The eigenvectors are kQ's columns and become rows. The input is no longer read at this point,
  // so kEigenvectors may be this matrix.
  kEigenvectors = kQ.Transpose();
  // The reflection has determinant -1 and the rotations keep it. Negating one row restores a
  // right-handed set, and a negated eigenvector is still one.
  if (Determinant(kEigenvectors.m_pEntry) < 0.0f) {
    for (int c = 0; c < 3; ++c) kEigenvectors.m_pEntry[2][c] = -kEigenvectors.m_pEntry[2][c];
  }
  return bConverged;
}

char* NiMatrix3::GetViewerString(const char* pcName) const {
  // A %g float takes at most 12 characters, as in -1.23457e-38: nine make 108, the punctuation 19
  // and the terminator 1, together 128.
  const size_t uiLen = std::strlen(pcName) + 128;
  char* pcString = MAVO_NEW char[uiLen];
  if (pcString != nullptr) {
    const auto& m = m_pEntry;
    std::snprintf(pcString, uiLen, "%s = ((%g,%g,%g),(%g,%g,%g),(%g,%g,%g))", pcName, m[0][0], m[0][1], m[0][2],
                  m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]);
  }
  return pcString;
}
