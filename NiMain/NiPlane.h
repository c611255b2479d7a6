// A plane: the points p with normal . p = constant. The signed distance of p
// is normal . p - constant; the normal is not forced to unit length. A plain
// value type; its NIF form is normal x, y, z, then the constant.
#pragma once

#include "NiMain/NiPoint3.h"

class NiStream;

class NiPlane {
 public:
  // Reads or writes the NIF record, element by element, little-endian.
  void ReadFromStream(NiStream& kStream);
  void WriteToStream(NiStream& kStream) const;

  NiPoint3 m_kNormal;
  float m_fConstant = 0.0f;

  constexpr NiPlane() = default;
  constexpr NiPlane(const NiPoint3& kNormal, float fConstant) : m_kNormal(kNormal), m_fConstant(fConstant) {}

  void SetNormalConstant(const NiPoint3& kNormal, float fConstant) {
    m_kNormal = kNormal;
    m_fConstant = fConstant;
  }
  // Stores the normal; the constant becomes normal . point.
  void SetNormalPoint(const NiPoint3& kNormal, const NiPoint3& kPoint) {
    m_kNormal = kNormal;
    m_fConstant = kNormal.Dot(kPoint);
  }
  float Distance(const NiPoint3& kPoint) const { return m_kNormal.Dot(kPoint) - m_fConstant; }

  // New text "(x,y,z), constant" with %g; the name only sizes the buffer and
  // is not printed. Owned by the caller (free it with MAVODeleteArray).
  char* GetViewerString(const char* pcName) const;
};

static_assert(sizeof(NiPlane) == 16, "NiPlane is four packed floats");
