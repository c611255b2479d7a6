/*
 * Keeps the connect flags of line data in step with the vertex count that NiGeometryData holds.
 * The array may be null, which writing treats as one zero byte per vertex; loading such a record
 * then gives an array of zeros, not null.
 */
#include "NiMain/NiLinesData.h"

#include <cstring>

#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiLinesData, NiGeometryData);

NiLinesData::NiLinesData(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor,
                         NiPoint2* pkTexture, u8* pucFlags)
    : NiGeometryData(usVertices, pkVertex, pkNormal, pkColor, pkTexture), m_pkFlags(pucFlags) {}

NiLinesData::NiLinesData() = default;

NiLinesData::~NiLinesData() { MAVODeleteArray(m_pkFlags); }

NiObject* NiLinesData::Create() { return MAVO_NEW NiLinesData; }

void NiLinesData::ReadFromStream(NiStream& kStream) {
  NiGeometryData::ReadFromStream(kStream);
  MAVODeleteArray(m_pkFlags);
  // Cleared before the early returns, so that none of them leaves a freed pointer for the
  // destructor to delete again.
  m_pkFlags = nullptr;
  if (m_usVertices == 0 || !kStream.CheckAvailable(m_usVertices)) return;
  m_pkFlags = MAVO_NEW_ARRAY(u8, m_usVertices);
  if (m_pkFlags == nullptr) {
    kStream.MarkCutShort();
    return;
  }
  NiBinaryLoad(kStream, m_pkFlags, m_usVertices);
}

void NiLinesData::WriteToStream(NiStream& kStream) {
  NiGeometryData::WriteToStream(kStream);
  if (m_pkFlags != nullptr) {
    NiBinarySave(kStream, m_pkFlags, m_usVertices);
  } else {
    // No flags: nothing is joined, and the record keeps its layout.
    for (u32 i = 0; i < m_usVertices; ++i) NiBinarySave(kStream, u8(0));
  }
}

bool NiLinesData::Equals(const NiObject* pkObject) const {
  if (!NiGeometryData::Equals(pkObject)) return false;
  const NiLinesData* pkOther = static_cast<const NiLinesData*>(pkObject);
  // Null and an array of zeros compare as different, although both are written as the same bytes.
  if ((m_pkFlags == nullptr) != (pkOther->m_pkFlags == nullptr)) return false;
  // One count serves both arrays: the base comparison must already have found the vertex counts
  // equal.
  return m_pkFlags == nullptr || std::memcmp(m_pkFlags, pkOther->m_pkFlags, m_usVertices) == 0;
}

void NiLinesData::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiGeometryData::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiLinesData::ms_kRTTI.GetName()));
  pkStrings->Add(NiGetViewerString("m_pkFlags", static_cast<const void*>(m_pkFlags)));
}
