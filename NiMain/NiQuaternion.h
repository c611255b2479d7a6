// Rotation quaternion: w is the scalar part, (x, y, z) the vector part; a
// rotation by angle a about the unit axis u is (cos(a/2), u sin(a/2)).
// Nothing keeps it unit length. A plain value type; its NIF form is w, x, y,
// z as four little-endian floats.
#pragma once

#include "NiMain/NiMatrix3.h"
#include "NiMain/NiPoint3.h"

class NiStream;

class NiQuaternion {
 public:
  // Reads or writes the NIF record, element by element, little-endian.
  void ReadFromStream(NiStream& kStream);
  void WriteToStream(NiStream& kStream) const;

  float w = 0.0f;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr NiQuaternion() = default;
  constexpr NiQuaternion(float fW, float fX, float fY, float fZ) : w(fW), x(fX), y(fY), z(fZ) {}

  // w = cos(angle/2), (x, y, z) = axis x sin(angle/2); the axis is used as
  // given, not normalised.
  void SetFromAngleAxis(float fAngle, const NiPoint3& kAxis);
  static NiQuaternion FromAngleAxis(float fAngle, const NiPoint3& kAxis);
  // Angle in [0, 2 pi] and unit axis. A vector part shorter than 0.001 gives
  // angle 0 and the zero axis; w outside [-1, 1] is clamped.
  void ToAngleAxis(float& fAngle, NiPoint3& kAxis) const;
  // Sets this quaternion from a rotation matrix.
  void FromRotation(const NiMatrix3& kRotation);
  // The rotation matrix of this (unit) quaternion; FromRotation inverted.
  NiMatrix3 ToRotation() const;

  constexpr NiQuaternion operator+(const NiQuaternion& q) const {
    return NiQuaternion(w + q.w, x + q.x, y + q.y, z + q.z);
  }
  constexpr NiQuaternion operator-(const NiQuaternion& q) const {
    return NiQuaternion(w - q.w, x - q.x, y - q.y, z - q.z);
  }
  constexpr NiQuaternion Negated() const { return NiQuaternion(-w, -x, -y, -z); }
  constexpr NiQuaternion Scaled(float fScale) const {
    return NiQuaternion(w * fScale, x * fScale, y * fScale, z * fScale);
  }
  // The product this x q.
  NiQuaternion operator*(const NiQuaternion& q) const;
  constexpr NiQuaternion Conjugate() const { return NiQuaternion(w, -x, -y, -z); }

  // Logarithm of a unit quaternion: (0, (angle / sin angle) x vector part).
  NiQuaternion Log() const;
  // Exponential of (ignored w, vector part v): (cos |v|, (sin |v| / |v|) v).
  NiQuaternion Exp() const;

  // Fast approximate spherical interpolation from p (t = 0) to q (t = 1): a
  // blend of the components with a corrected parameter, renormalised. No
  // sign correction: pass p and q in the same hemisphere for the short arc.
  static NiQuaternion Slerp(float fT, const NiQuaternion& kP, const NiQuaternion& kQ);
  // Slerp(2t(1 - t), Slerp(t, p, q), Slerp(t, a, b)).
  static NiQuaternion Squad(float fT, const NiQuaternion& kP, const NiQuaternion& kA, const NiQuaternion& kB,
                            const NiQuaternion& kQ);
  // The inner spline control point at q:
  // q x Exp(-0.25 x (Log(q* x previous) + Log(q* x next))).
  static NiQuaternion ComputeIntermediate(const NiQuaternion& kPrevious, const NiQuaternion& kQ,
                                          const NiQuaternion& kNext);

  static const NiQuaternion kIdentity;
};

inline constexpr NiQuaternion NiQuaternion::kIdentity{1.0f, 0.0f, 0.0f, 0.0f};

static_assert(sizeof(NiQuaternion) == 16, "NiQuaternion is four packed floats");
