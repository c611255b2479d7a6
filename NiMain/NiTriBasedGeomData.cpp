/*
 * Keeps the triangle count that every triangle geometry's data shares, and carries it through
 * streaming, comparison and the viewer strings after the vertex part of NiGeometryData. Derived
 * data classes supply the index list through GetIndexData, which GetQueryTriangleCount asks before
 * it lets a pick or collision read triangles. The static helpers read index lists, check them and
 * scale face normals for those classes.
 */
#include "NiMain/NiTriBasedGeomData.h"

#include <bit>

#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiTriBasedGeomData, NiGeometryData);

NiTriBasedGeomData::NiTriBasedGeomData(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor,
                                       NiPoint2* pkTexture, u16 usTriangles)
    : NiGeometryData(usVertices, pkVertex, pkNormal, pkColor, pkTexture), m_usTriangles(usTriangles) {}

NiTriBasedGeomData::NiTriBasedGeomData() = default;

u16 NiTriBasedGeomData::GetQueryTriangleCount(bool bActive) const {
  if (m_pkVertex == nullptr) return 0;
  u16 usPrimitives = 0;
  u16* pusLengths = nullptr;
  u16* pusList = nullptr;
  u32 uiIndices = 0;
  GetIndexData(usPrimitives, pusLengths, pusList, uiIndices);
  // The base GetIndexData writes nothing, so uiIndices stays 0 and data without an index list
  // passes. A shape of 12 triangles whose list is gone reports 36 indices and a null list, and
  // answers 0.
  if (uiIndices != 0 && pusList == nullptr) return 0;
  return bActive ? GetActiveTriangleCount() : m_usTriangles;
}

NiPoint3 NiTriBasedGeomData::UnitizeFaceNormal(const NiPoint3& kNormal) {
  const f32 fLength2 = kNormal.SqrLength();
  // A triangle with two equal corners has a zero cross product and leaves here, before the
  // reciprocal of the root is taken.
  if (std::bit_cast<u32>(fLength2) == 0) return NiPoint3::kZero;
  return kNormal * (1.0f / NiPoint3::FastSqrt(fLength2));
}

bool NiTriBasedGeomData::IndicesInRange(const u16* pusIndices, u32 uiCount, u16 usVertices) {
  for (u32 i = 0; i < uiCount; ++i) {
    if (pusIndices[i] >= usVertices) return false;
  }
  return true;
}

u16* NiTriBasedGeomData::ReadIndices(NiStream& kStream, u32 uiCount) {
  // The byte count is formed in 64 bits: 0x80000000 indices times 2 would wrap to 0 in 32 bits and
  // pass the check.
  if (uiCount == 0 || !kStream.CheckAvailable(u64(uiCount) * 2)) return nullptr;
  u16* pusIndices = MAVO_NEW_ARRAY(u16, uiCount);
  if (pusIndices == nullptr) {
    kStream.MarkCutShort();
    return nullptr;
  }
  NiBinaryLoad(kStream, pusIndices, uiCount);
  return pusIndices;
}

void NiTriBasedGeomData::ReadFromStream(NiStream& kStream) {
  NiGeometryData::ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_usTriangles);
}

void NiTriBasedGeomData::WriteToStream(NiStream& kStream) {
  NiGeometryData::WriteToStream(kStream);
  NiBinarySave(kStream, m_usTriangles);
}

bool NiTriBasedGeomData::Equals(const NiObject* pkObject) const {
  if (!NiGeometryData::Equals(pkObject)) return false;
  return m_usTriangles == static_cast<const NiTriBasedGeomData*>(pkObject)->m_usTriangles;
}

void NiTriBasedGeomData::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiGeometryData::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiTriBasedGeomData::ms_kRTTI.GetName()));
  pkStrings->Add(NiGetViewerString("m_usTriangles", m_usTriangles));
}
