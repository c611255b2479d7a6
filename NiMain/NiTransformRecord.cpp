/*
 * Compares, inverts and applies placements; its two loops also serve as the starting values of the
 * array hooks.
 */
#include "NiMain/NiTransformRecord.h"

// A function address is a constant initialiser, so both hooks are set before any constructor of a
// static object runs.
NiTransformRecord::ArrayFunction NiTransformRecord::TransformPointsHook = NiTransformRecord::TransformPoints;
NiTransformRecord::ArrayFunction NiTransformRecord::RotateVectorsHook = NiTransformRecord::RotateVectors;

bool NiTransformRecord::operator!=(const NiTransformRecord& kOther) const {
  return !(m_kRotate == kOther.m_kRotate) || !(m_kTranslate == kOther.m_kTranslate) || m_fScale != kOther.m_fScale;
}

void NiTransformRecord::Invert(NiTransformRecord& kOut) const {
  const NiTransformRecord kIn = *this;  // kOut may be this record
  kOut.m_kRotate = kIn.m_kRotate.Transpose();
  kOut.m_fScale = 1.0f / kIn.m_fScale;
  // Uses the rotation and scale just stored in kOut, so it must come last. With no rotation, scale
  // 2 and translation (4, 0, 0), the inverse has scale 0.5 and translation (-2, 0, 0).
  kOut.m_kTranslate = kOut.m_fScale * kOut.m_kRotate.TimesVector(-kIn.m_kTranslate);
}

void NiTransformRecord::TransformPoints(u32 uiCount, const NiPoint3* pkIn, NiPoint3* pkOut,
                                        const NiTransformRecord& kTransform) {
  for (u32 i = 0; i < uiCount; ++i) {
    pkOut[i] = kTransform.m_fScale * kTransform.m_kRotate.TimesVector(pkIn[i]) + kTransform.m_kTranslate;
  }
}

void NiTransformRecord::RotateVectors(u32 uiCount, const NiPoint3* pkIn, NiPoint3* pkOut,
                                      const NiTransformRecord& kTransform) {
  for (u32 i = 0; i < uiCount; ++i) pkOut[i] = kTransform.m_kRotate.TimesVector(pkIn[i]);
}
