/*
 * Keeps an owned array of quaternions parallel to the particle arrays, one per vertex slot.
 * Construction, SetRotations and loading replace the array, and removal keeps it packed in step
 * with the base data. A null array means no rotations, a state that saving, comparing and removing
 * each handle.
 */
#include "NiMain/NiRotatingParticlesData.h"

#include "NiMain/NiStream.h"
#include "NiMain/NiStreamArrays.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiRotatingParticlesData, NiParticlesData);

namespace {
// Streams before this version store the has-rotations flag as a u32.
constexpr u32 kVersionByteRotationsFlag = 0x04010000;  // 4.1.0.0
}  // namespace

NiRotatingParticlesData::NiRotatingParticlesData(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal,
                                                 NiColorRGBA* pkColor)
    : NiParticlesData(usVertices, pkVertex, pkNormal, pkColor) {
  // With zero vertices the pointer stays null rather than naming an empty array.
  if (usVertices != 0) m_pkRotations = MAVO_NEW_ARRAY(NiQuaternion, usVertices);
}

NiRotatingParticlesData::~NiRotatingParticlesData() { MAVODeleteArray(m_pkRotations); }

NiObject* NiRotatingParticlesData::Create() { return MAVO_NEW NiRotatingParticlesData; }

void NiRotatingParticlesData::SetRotations(NiQuaternion* pkRotations) {
  // Passing the array already held is allowed: it is kept, not freed.
  if (pkRotations != m_pkRotations) MAVODeleteArray(m_pkRotations);
  m_pkRotations = pkRotations;
}

void NiRotatingParticlesData::RemoveParticle(u16 usIndex) {
  if (m_usActive == 0 || usIndex >= m_usActive) return;
  const u16 usLast = u16(m_usActive - 1);
  // The last live rotation fills the gap: with 5 active and index 1, slot 4 is copied to slot 1.
  // This uses m_usActive as it stands before the base removes the particle.
  if (m_pkRotations != nullptr && usIndex != usLast) m_pkRotations[usIndex] = m_pkRotations[usLast];
  NiParticlesData::RemoveParticle(usIndex);
}

// Stream.

void NiRotatingParticlesData::ReadFromStream(NiStream& kStream) {
  NiParticlesData::ReadFromStream(kStream);
  const bool bHasRotations = NiStreamArrays::ReadPresence(kStream, kStream.GetVersion() < kVersionByteRotationsFlag);
  // Drops rotations from earlier contents, so a record with zero vertices ends with a null array.
  SetRotations(nullptr);
  if (m_usVertices == 0) return;
  m_pkRotations = MAVO_NEW_ARRAY(NiQuaternion, m_usVertices);
  if (m_pkRotations == nullptr) {
    kStream.MarkCutShort();
    return;
  }
  // Identity rotations go in first, so a record without rotations, or with too few bytes left,
  // still has usable values.
  for (u32 i = 0; i < m_usVertices; ++i) m_pkRotations[i] = NiQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
  // A quaternion takes four 4-byte floats, so 100 vertices need 1600 bytes.
  if (bHasRotations && kStream.CheckAvailable(u64(m_usVertices) * 16)) {
    for (u32 i = 0; i < m_usVertices; ++i) m_pkRotations[i].ReadFromStream(kStream);
  }
}

void NiRotatingParticlesData::WriteToStream(NiStream& kStream) {
  NiParticlesData::WriteToStream(kStream);
  NiBinarySave(kStream, u8(m_pkRotations != nullptr ? 1 : 0));
  // Every vertex slot is written, not just the active ones, because the reader also counts by
  // m_usVertices.
  for (u32 i = 0; m_pkRotations != nullptr && i < m_usVertices; ++i) m_pkRotations[i].WriteToStream(kStream);
}

bool NiRotatingParticlesData::Equals(const NiObject* pkObject) const {
  if (!NiParticlesData::Equals(pkObject)) return false;
  const NiRotatingParticlesData* pkOther = static_cast<const NiRotatingParticlesData*>(pkObject);
  if ((m_pkRotations == nullptr) != (pkOther->m_pkRotations == nullptr)) return false;
  for (u32 i = 0; m_pkRotations != nullptr && i < m_usVertices; ++i) {
    const NiQuaternion& a = m_pkRotations[i];
    const NiQuaternion& b = pkOther->m_pkRotations[i];
    if (a.w != b.w || a.x != b.x || a.y != b.y || a.z != b.z) return false;
  }
  return true;
}

void NiRotatingParticlesData::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiParticlesData::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiRotatingParticlesData::ms_kRTTI.GetName()));
}
