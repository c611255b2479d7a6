/*
 * Converts renderer value types to and from script numbers. Each point, colour, frustum and
 * rectangle operator lists its fields in a fixed order and hands the list to ReadComponents or
 * WriteComponents; the matrix operators go through the point operators, one column at a time.
 * Where a type has both a reader and a writer, the two orders must stay equal, or a written value
 * reads back with its components exchanged.
 */
#include "engine/NDL/MAVONDLScriptOperators.h"

#include <initializer_list>

#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"

namespace {
// Reads the components in order, a comma before each but the first.
void ReadComponents(CMAVOCacheKelScriptCreator& kReader, std::initializer_list<f32*> kComponents) {
  bool bFirst = true;
  for (f32* pfComponent : kComponents) {
    if (!bFirst) kReader.ReadComma();
    bFirst = false;
    *pfComponent = kReader.ReadFloat();
  }
}

// Issues one WriteFloat per component and no separator of its own, whereas ReadComponents asks for
// a comma between values.
void WriteComponents(CMAVOKelScriptWriter& kWriter, std::initializer_list<f32> kComponents) {
  for (f32 fComponent : kComponents) kWriter.WriteFloat(fComponent);
}
}  // namespace

CMAVOCacheKelScriptCreator& operator>>(CMAVOCacheKelScriptCreator& kReader, NiPoint2& kValue) {
  ReadComponents(kReader, {&kValue.x, &kValue.y});
  return kReader;
}

CMAVOCacheKelScriptCreator& operator>>(CMAVOCacheKelScriptCreator& kReader, NiPoint3& kValue) {
  ReadComponents(kReader, {&kValue.x, &kValue.y, &kValue.z});
  return kReader;
}

CMAVOCacheKelScriptCreator& operator>>(CMAVOCacheKelScriptCreator& kReader, NiMatrix3& kValue) {
  // Three points, each one column.
  for (int iColumn = 0; iColumn < 3; ++iColumn) {
    // ReadComponents takes no comma before its first component, so the one between columns is read
    // here: two here and two inside each point make eight for nine numbers.
    if (iColumn > 0) kReader.ReadComma();
    NiPoint3 kColumn;
    kReader >> kColumn;
    kValue.SetColumn(iColumn, kColumn);
  }
  return kReader;
}

CMAVOCacheKelScriptCreator& operator>>(CMAVOCacheKelScriptCreator& kReader, NiColor& kValue) {
  ReadComponents(kReader, {&kValue.r, &kValue.g, &kValue.b});
  return kReader;
}

CMAVOCacheKelScriptCreator& operator>>(CMAVOCacheKelScriptCreator& kReader, NiColorRGBA& kValue) {
  ReadComponents(kReader, {&kValue.r, &kValue.g, &kValue.b, &kValue.a});
  return kReader;
}

CMAVOCacheKelScriptCreator& operator>>(CMAVOCacheKelScriptCreator& kReader, NiCameraFrustum& kValue) {
  // The order is by opposite sides, then depth: -1, 1, 0.75, -0.75, 1, 100 gives left -1, right 1,
  // top 0.75, bottom -0.75, near 1, far 100.
  ReadComponents(
      kReader, {&kValue.m_fLeft, &kValue.m_fRight, &kValue.m_fTop, &kValue.m_fBottom, &kValue.m_fNear, &kValue.m_fFar});
  return kReader;
}

CMAVOCacheKelScriptCreator& operator>>(CMAVOCacheKelScriptCreator& kReader, NiRect& kValue) {
  ReadComponents(kReader, {&kValue.m_left, &kValue.m_right, &kValue.m_top, &kValue.m_bottom});
  return kReader;
}

CMAVOKelScriptWriter& operator<<(CMAVOKelScriptWriter& kWriter, const NiPoint2& kValue) {
  WriteComponents(kWriter, {kValue.x, kValue.y});
  return kWriter;
}

CMAVOKelScriptWriter& operator<<(CMAVOKelScriptWriter& kWriter, const NiPoint3& kValue) {
  WriteComponents(kWriter, {kValue.x, kValue.y, kValue.z});
  return kWriter;
}

CMAVOKelScriptWriter& operator<<(CMAVOKelScriptWriter& kWriter, const NiMatrix3& kValue) {
  // Columns go out in the order the reader fills them, so the x of column 1 is the fourth number.
  for (int iColumn = 0; iColumn < 3; ++iColumn) kWriter << kValue.GetColumn(iColumn);
  return kWriter;
}

CMAVOKelScriptWriter& operator<<(CMAVOKelScriptWriter& kWriter, const NiColorRGBA& kValue) {
  WriteComponents(kWriter, {kValue.r, kValue.g, kValue.b, kValue.a});
  return kWriter;
}

CMAVOKelScriptWriter& operator<<(CMAVOKelScriptWriter& kWriter, const NiCameraFrustum& kValue) {
  WriteComponents(kWriter,
                  {kValue.m_fLeft, kValue.m_fRight, kValue.m_fTop, kValue.m_fBottom, kValue.m_fNear, kValue.m_fFar});
  return kWriter;
}

CMAVOKelScriptWriter& operator<<(CMAVOKelScriptWriter& kWriter, const NiRect& kValue) {
  WriteComponents(kWriter, {kValue.m_left, kValue.m_right, kValue.m_top, kValue.m_bottom});
  return kWriter;
}
