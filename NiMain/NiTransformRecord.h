// The placement of a scene object: a rotation, a translation and one uniform
// scale, mapping p to scale x (rotate x p) + translate. A plain value type;
// its NIF form is the nine rotation floats row by row, the translation x, y,
// z, then the scale (52 bytes).
#pragma once

#include "NiMain/NiMatrix3.h"
#include "NiMain/NiPoint3.h"

class NiStream;

class NiTransformRecord {
 public:
  // Reads or writes the NIF record, element by element, little-endian.
  void ReadFromStream(NiStream& kStream);
  void WriteToStream(NiStream& kStream) const;

  NiMatrix3 m_kRotate = NiMatrix3::kIdentity;
  NiPoint3 m_kTranslate;
  float m_fScale = 1.0f;

  constexpr NiTransformRecord() = default;

  // True when the rotations, the translations or the scales differ (exact
  // comparison).
  bool operator!=(const NiTransformRecord& kOther) const;

  // The inverse placement: R' = transpose(R), s' = 1/s,
  // t' = s' x (R' x (-t)). A zero scale is not guarded.
  void Invert(NiTransformRecord& kOut) const;

  // The form of the two array hooks below: uiCount points from pkIn placed
  // into pkOut (separate arrays, 12-byte stride).
  typedef void (*ArrayFunction)(u32 uiCount, const NiPoint3* pkIn, NiPoint3* pkOut,
                                const NiTransformRecord& kTransform);

  // pkOut[i] = s x (R x pkIn[i]) + t.
  static void TransformPoints(u32 uiCount, const NiPoint3* pkIn, NiPoint3* pkOut, const NiTransformRecord& kTransform);
  // pkOut[i] = R x pkIn[i]: no scale, no translation.
  static void RotateVectors(u32 uiCount, const NiPoint3* pkIn, NiPoint3* pkOut, const NiTransformRecord& kTransform);

  // The geometry and particle code places its vertices and normals only
  // through these; a platform may install faster versions that give the
  // same results. They start as TransformPoints and RotateVectors.
  static ArrayFunction TransformPointsHook;
  static ArrayFunction RotateVectorsHook;
};

static_assert(sizeof(NiTransformRecord) == 52, "NiTransformRecord is thirteen packed floats");
