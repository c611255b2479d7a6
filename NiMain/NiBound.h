// Bounding sphere: the world bound of every scene object and the model bound
// of geometry. A plain value type; its NIF form is the centre x, y, z, then
// the radius (16 bytes).
#pragma once

#include "NiMain/NiPlane.h"
#include "NiMain/NiPoint3.h"
#include "NiMain/NiTArray.h"
#include "NiMain/NiTransformRecord.h"

class NiStream;

class NiBound {
 public:
  // Reads or writes the NIF record, element by element, little-endian.
  void ReadFromStream(NiStream& kStream);
  void WriteToStream(NiStream& kStream) const;

  NiPoint3 m_kCenter;
  float m_fRadius = 0.0f;

  constexpr NiBound() = default;
  constexpr NiBound(const NiPoint3& kCenter, float fRadius) : m_kCenter(kCenter), m_fRadius(fRadius) {}

  // Radius first, then the centre; exact comparison.
  bool operator==(const NiBound& kOther) const {
    return m_fRadius == kOther.m_fRadius && m_kCenter == kOther.m_kCenter;
  }

  // The sphere centred on the middle of the points' axis-aligned box that
  // reaches the farthest point (not the minimal sphere). No points give the
  // zero sphere.
  void ComputeFromPoints(int iCount, const NiPoint3* pkPoints);
  // Grows this sphere to enclose kOther.
  void Merge(const NiBound& kOther);
  // The first bound of the array merged in turn with every later one up to
  // the array's used size. Empty slots (null) are passed over; an array
  // without any bound gives the zero sphere.
  void MergeArray(const NiTArray<NiBound*>& kBounds);
  // centre = s x (R x centre) + t, radius = s x radius.
  void Transformed(const NiBound& kBound, const NiTransformRecord& kTransform);

  enum { NO_SIDE = 0, POSITIVE_SIDE = 1, NEGATIVE_SIDE = 2 };
  // NEGATIVE_SIDE when the sphere lies wholly on the negative side of the
  // plane, POSITIVE_SIDE when wholly on the positive side, NO_SIDE when it
  // crosses it (touching counts as wholly on one side).
  int WhichSide(const NiPlane& kPlane) const;

  // Whether two spheres moving with constant velocities from their places
  // at time 0 touch at some time in [0, fSpan].
  static bool TestMovingIntersect(const NiBound& kBound0, const NiPoint3& kVelocity0, const NiBound& kBound1,
                                  const NiPoint3& kVelocity1, float fSpan);
  // As TestMovingIntersect, also giving the time of first contact, the
  // contact point and, when bComputeNormals is set, the unit normals (from
  // sphere 0 towards sphere 1, and its negation). Spheres that already
  // overlap touch at time 0 at the midpoint of their centres. Outputs are
  // written only when true is answered.
  static bool FindMovingIntersect(const NiBound& kBound0, const NiPoint3& kVelocity0, const NiBound& kBound1,
                                  const NiPoint3& kVelocity1, float fSpan, float& fTime, NiPoint3& kContact,
                                  bool bComputeNormals, NiPoint3& kNormal0, NiPoint3& kNormal1);

  // New text "<name> = (x, y, z) , radius" with %g, owned by the caller
  // (free it with MAVODeleteArray).
  char* GetViewerString(const char* pcName) const;
};

static_assert(sizeof(NiBound) == 16, "NiBound is four packed floats");
