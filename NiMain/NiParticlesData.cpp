/*
 * Keeps the per-particle arrays and the live count in step while particles are set up, removed,
 * streamed and compared. Live particles fill the front of the arrays, so the count alone marks
 * where the unused slots begin. The size array spans the full vertex count, and loading can build
 * it only after the base class has read that count. A null size array is a legal state that the
 * methods here allow for.
 */
#include "NiMain/NiParticlesData.h"

#include <cstring>

#include "NiMain/NiStream.h"
#include "NiMain/NiStreamArrays.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiParticlesData, NiGeometryData);

namespace {
// Streams before this version carry an extra u16 before the radius and
// store the has-sizes flag as a u32.
constexpr u32 kVersionByteSizesFlag = 0x04010007;  // 4.1.0.7

// Null comes back both for a zero count and for a failed allocation; GetSize then answers 1.0.
f32* NewSizes(u32 uiCount) {
  if (uiCount == 0) return nullptr;
  f32* pfSizes = MAVO_NEW_ARRAY(f32, uiCount);
  for (u32 i = 0; pfSizes != nullptr && i < uiCount; ++i) pfSizes[i] = 1.0f;
  return pfSizes;
}
}  // namespace

NiParticlesData::NiParticlesData(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor)
    : NiGeometryData(usVertices, pkVertex, pkNormal, pkColor, nullptr),
      m_usActive(usVertices),
      m_pfSizes(NewSizes(usVertices)) {}

NiParticlesData::NiParticlesData() = default;

NiParticlesData::~NiParticlesData() { MAVODeleteArray(m_pfSizes); }

NiObject* NiParticlesData::Create() { return MAVO_NEW NiParticlesData; }

void NiParticlesData::SetSizes(f32* pfSizes) {
  // Handing in the array already held must not free it, or the member would point at released
  // memory.
  if (pfSizes != m_pfSizes) MAVODeleteArray(m_pfSizes);
  m_pfSizes = pfSizes;
}

void NiParticlesData::SetActiveCount(u16 usActive) { m_usActive = usActive < m_usVertices ? usActive : m_usVertices; }

// Removal takes constant time but changes the order: with five live particles, removing index 1
// copies slot 4 into slot 1 and leaves four live.
void NiParticlesData::RemoveParticle(u16 usIndex) {
  if (m_usActive == 0 || usIndex >= m_usActive) return;
  const u16 usLast = u16(m_usActive - 1);
  if (usIndex != usLast) {
    if (m_pkVertex != nullptr) m_pkVertex[usIndex] = m_pkVertex[usLast];
    if (m_pkColor != nullptr) m_pkColor[usIndex] = m_pkColor[usLast];
    if (m_pkNormal != nullptr) m_pkNormal[usIndex] = m_pkNormal[usLast];
    if (m_pfSizes != nullptr) m_pfSizes[usIndex] = m_pfSizes[usLast];
  }
  m_usActive = usLast;
}

// Stream.

void NiParticlesData::ReadFromStream(NiStream& kStream) {
  NiGeometryData::ReadFromStream(kStream);
  const bool bOld = kStream.GetVersion() < kVersionByteSizesFlag;
  if (bOld) {
    u16 usIgnored = 0;
    NiBinaryLoad(kStream, usIgnored);
  }
  NiBinaryLoad(kStream, m_fRadius);
  NiBinaryLoad(kStream, m_usActive);
  const bool bHasSizes = NiStreamArrays::ReadPresence(kStream, bOld);
  // Factors of 1.0 go in first, so a stream without sizes still leaves a usable array in place of
  // any earlier one.
  SetSizes(NewSizes(m_usVertices));
  if (bHasSizes && m_usVertices != 0 && kStream.CheckAvailable(u64(m_usVertices) * 4)) {
    if (m_pfSizes != nullptr) {
      NiBinaryLoad(kStream, m_pfSizes, m_usVertices);
    } else {
      // The factors are still unread at this point, so later reads would start at the wrong place.
      kStream.MarkCutShort();
    }
  }
  // A file's live count never reaches past its vertices.
  SetActiveCount(m_usActive);
}

void NiParticlesData::WriteToStream(NiStream& kStream) {
  NiGeometryData::WriteToStream(kStream);
  NiBinarySave(kStream, m_fRadius);
  NiBinarySave(kStream, m_usActive);
  NiBinarySave(kStream, u8(m_pfSizes != nullptr ? 1 : 0));
  if (m_pfSizes != nullptr) NiBinarySave(kStream, m_pfSizes, m_usVertices);
}

bool NiParticlesData::Equals(const NiObject* pkObject) const {
  if (!NiGeometryData::Equals(pkObject)) return false;
  const NiParticlesData* pkOther = static_cast<const NiParticlesData*>(pkObject);
  if (m_fRadius != pkOther->m_fRadius || m_usActive != pkOther->m_usActive) return false;
  if ((m_pfSizes == nullptr) != (pkOther->m_pfSizes == nullptr)) return false;
  // Slots past the live count are compared too, so matching live particles alone do not make two
  // objects equal.
  for (u32 i = 0; m_pfSizes != nullptr && i < m_usVertices; ++i) {
    if (m_pfSizes[i] != pkOther->m_pfSizes[i]) return false;
  }
  return true;
}

void NiParticlesData::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiGeometryData::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiParticlesData::ms_kRTTI.GetName()));
  pkStrings->Add(NiGetViewerString("m_fRadius", m_fRadius));
  pkStrings->Add(NiGetViewerString("m_usActive", m_usActive));
  pkStrings->Add(NiGetViewerString("m_pfSizes", static_cast<const void*>(m_pfSizes)));
}
