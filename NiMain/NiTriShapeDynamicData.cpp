/*
 * Index data, streaming, comparison and viewer text for a triangle list whose active vertex and
 * triangle counts can be lower than its array sizes. The two counts are extra state on top of the
 * base data, so streaming, comparing and listing first run the base step and then handle the
 * counts.
 */
#include "NiMain/NiTriShapeDynamicData.h"

#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiTriShapeDynamicData, NiTriShapeData);

NiObject* NiTriShapeDynamicData::Create() { return MAVO_NEW NiTriShapeDynamicData; }

void NiTriShapeDynamicData::GetIndexData(u16& usPrimitives, u16*& pusLengths, u16*& pusList, u32& uiIndices) const {
  // The stored count is taken as given by its setter, so it passes through WalkableTriangles
  // before use. Both outputs then rest on that one result, and 3u keeps the product in 32 bits:
  // 30000 triangles give 90000 indices.
  const u16 usTriangles = WalkableTriangles(m_usActiveTriangles);
  usPrimitives = usTriangles;
  pusLengths = nullptr;
  pusList = GetTriList();
  uiIndices = 3u * usTriangles;
}

void NiTriShapeDynamicData::ReadFromStream(NiStream& kStream) {
  NiTriShapeData::ReadFromStream(kStream);
  // Same order as in WriteToStream: base record, vertices, triangles.
  NiBinaryLoad(kStream, m_usActiveVertices);
  NiBinaryLoad(kStream, m_usActiveTriangles);
}

void NiTriShapeDynamicData::WriteToStream(NiStream& kStream) {
  NiTriShapeData::WriteToStream(kStream);
  NiBinarySave(kStream, m_usActiveVertices);
  NiBinarySave(kStream, m_usActiveTriangles);
}

bool NiTriShapeDynamicData::Equals(const NiObject* pkObject) const {
  // Must come first: the cast below checks nothing itself.
  if (!NiTriShapeData::Equals(pkObject)) return false;
  const NiTriShapeDynamicData* pkOther = static_cast<const NiTriShapeDynamicData*>(pkObject);
  return m_usActiveVertices == pkOther->m_usActiveVertices && m_usActiveTriangles == pkOther->m_usActiveTriangles;
}

void NiTriShapeDynamicData::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiTriShapeData::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiTriShapeDynamicData::ms_kRTTI.GetName()));
  pkStrings->Add(NiGetViewerString("m_usActiveVertices", m_usActiveVertices));
  pkStrings->Add(NiGetViewerString("m_usActiveTriangles", m_usActiveTriangles));
}
