// 3x3 float matrix: the rotation and general-purpose matrix of the 3-D
// engine. Row-major; vectors are columns, so M x v multiplies the rows by v.
// Element m[r][c] is float number 3r + c, which is also the NIF order of the
// nine floats. A plain value type: copied by value, no virtual operations.
#pragma once

#include "NiMain/NiPoint3.h"

class NiStream;

class NiMatrix3 {
 public:
  // Reads or writes the NIF record, element by element, little-endian.
  void ReadFromStream(NiStream& kStream);
  void WriteToStream(NiStream& kStream) const;

  float m_pEntry[3][3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};

  constexpr NiMatrix3() = default;
  constexpr NiMatrix3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22)
      : m_pEntry{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}} {}

  float GetEntry(int iRow, int iCol) const { return m_pEntry[iRow][iCol]; }
  void SetEntry(int iRow, int iCol, float fValue) { m_pEntry[iRow][iCol] = fValue; }
  NiPoint3 GetColumn(int iCol) const { return NiPoint3(m_pEntry[0][iCol], m_pEntry[1][iCol], m_pEntry[2][iCol]); }
  void SetColumn(int iCol, const NiPoint3& kColumn) {
    m_pEntry[0][iCol] = kColumn.x;
    m_pEntry[1][iCol] = kColumn.y;
    m_pEntry[2][iCol] = kColumn.z;
  }
  // m[r][c] = column c's component r.
  void SetColumns(const NiPoint3& kCol0, const NiPoint3& kCol1, const NiPoint3& kCol2) {
    SetColumn(0, kCol0);
    SetColumn(1, kCol1);
    SetColumn(2, kCol2);
  }

  void MakeIdentity() { *this = kIdentity; }
  // Rows (1, 0, 0), (0, c, s), (0, -s, c); c and s are the cosine and sine
  // of the angle, taken in double precision and rounded.
  void MakeXRotation(float fAngle);
  // Rows (c, 0, -s), (0, 1, 0), (s, 0, c).
  void MakeYRotation(float fAngle);
  // Rows (c, s, 0), (-s, c, 0), (0, 0, 1).
  void MakeZRotation(float fAngle);
  // Rotation about the axis (x, y, z), which the caller gives as a unit
  // vector (it is not normalised here); same sense as the builders above.
  void MakeRotation(float fAngle, float fX, float fY, float fZ);
  // X(x) Y(y) Z(z) and Z(z) X(x) Y(y) of the single-axis rotations.
  void FromEulerAnglesXYZ(float fXAngle, float fYAngle, float fZAngle);
  void FromEulerAnglesZXY(float fZAngle, float fXAngle, float fYAngle);

  // Exact comparison of the nine floats in storage order.
  bool operator==(const NiMatrix3& kOther) const;
  NiMatrix3 operator+(const NiMatrix3& kOther) const;
  NiMatrix3 operator-(const NiMatrix3& kOther) const;
  // this x other.
  NiMatrix3 operator*(const NiMatrix3& kOther) const;
  NiMatrix3 Scaled(float fScale) const;
  // M x v.
  NiPoint3 TimesVector(const NiPoint3& kVector) const;
  // v as a row times M, which equals transpose(M) x v.
  NiPoint3 VectorTimes(const NiPoint3& kVector) const;
  NiMatrix3 Transpose() const;
  // transpose(this) x other.
  NiMatrix3 TransposeTimes(const NiMatrix3& kOther) const;

  // Writes the adjugate into kOut, then divides it by the determinant. When
  // |determinant| <= 1e-6 answers false and kOut keeps the undivided
  // adjugate. kOut may be this matrix.
  bool Invert(NiMatrix3& kOut) const;
  // The inverse, or nine zeros when Invert fails.
  NiMatrix3 Inverse() const;

  // Gram-Schmidt on the columns, in place, with tolerance 1e-5. Answers
  // false as soon as a column's length falls below the tolerance; the
  // columns handled before it (and its own projection step) stay changed.
  bool Reorthonormalize();

  // pkOut[i] = M x pkIn[i] + kTranslate for i < uiCount.
  void TransformPoints(const NiPoint3& kTranslate, u32 uiCount, const NiPoint3* pkIn, NiPoint3* pkOut) const;

  // Eigenvalues and eigenvectors of this symmetric matrix (its upper
  // triangle is read). Row i of kEigenvectors belongs to afEigenvalues[i];
  // the values are not sorted and the rows form a right-handed set. Answers
  // false when the iteration does not settle within 32 steps for one value;
  // the outputs then hold the state reached so far.
  bool EigenSolveSymmetric(float afEigenvalues[3], NiMatrix3& kEigenvectors) const;

  // New text "<name> = ((m00,m01,m02),(m10,m11,m12),(m20,m21,m22))" with %g,
  // owned by the caller (free it with MAVODeleteArray).
  char* GetViewerString(const char* pcName) const;

  static const NiMatrix3 kZero;
  static const NiMatrix3 kIdentity;
};

inline constexpr NiMatrix3 NiMatrix3::kZero{};
inline constexpr NiMatrix3 NiMatrix3::kIdentity{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

static_assert(sizeof(NiMatrix3) == 36, "NiMatrix3 is nine packed floats");
