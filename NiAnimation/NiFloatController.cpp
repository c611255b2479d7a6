/*
 * Turns a shared track of float keys into one number per update for derived controllers, which get
 * it from ValueAtNewTime. That call passes the update gate and the target check, fetches the keys
 * and looks up the scaled time, keeping the segment index between calls. The data reference is
 * saved as a link id and becomes a pointer only when links are resolved.
 */
#include "NiAnimation/NiFloatController.h"

#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiFloatController, NiTimeController);

NiFloatController::~NiFloatController() = default;

NiAnimationKey* NiFloatController::GetKeys(u32& uiNumKeys, NiAnimationKey::KeyType& eType) const {
  if (m_spFloatData == nullptr) {
    uiNumKeys = 0;
    eType = NiAnimationKey::KEY_BASE;
    return nullptr;
  }
  return m_spFloatData->GetAnim(uiNumKeys, eType);
}

// On false fValue is left untouched, so callers must test the answer before using it.
bool NiFloatController::ValueAtNewTime(f32 fTime, float& fValue) {
  if (!PassesUpdateGate(fTime) || !TargetIsValid()) return false;
  u32 uiNumKeys = 0;
  NiAnimationKey::KeyType eType = NiAnimationKey::KEY_BASE;
  NiAnimationKey* pkKeys = GetKeys(uiNumKeys, eType);
  if (uiNumKeys == 0) return false;
  // m_uiLastIdx speeds up forward playback. SetFloatData does not reset it; FindSegment restarts
  // from 0 if it lies past the new keys.
  fValue = NiFloatContentKey::InterpolateAtTime(pkKeys, eType, uiNumKeys, m_uiLastIdx, GetScaledTime());
  return true;
}

void NiFloatController::CopyMembersTo(NiFloatController* pkClone) {
  NiTimeController::CopyMembersTo(pkClone);
  // The clone takes whatever the data's own NewClone answers. The cached index is not copied.
  pkClone->m_spFloatData = m_spFloatData ? NiKindCast<NiFloatData>(m_spFloatData->NewClone()) : nullptr;
}

void NiFloatController::ReadFromStream(NiStream& kStream) {
  NiTimeController::ReadFromStream(kStream);
  // The id is only queued here. ResolveLinks must take its object after the base class has taken
  // its own, in the same order as the ids were read.
  kStream.ReadLinkID();
}

void NiFloatController::ResolveLinks(NiStream& kStream) {
  NiTimeController::ResolveLinks(kStream);
  m_spFloatData = NiKindCast<NiFloatData>(kStream.GetNextLinkedObject());
}

bool NiFloatController::RegisterForSave(NiStream& kStream) {
  // When the base answers false, the float data is not registered through this call.
  if (!NiTimeController::RegisterForSave(kStream)) return false;
  if (m_spFloatData) m_spFloatData->RegisterForSave(kStream);
  return true;
}

void NiFloatController::WriteToStream(NiStream& kStream) {
  NiTimeController::WriteToStream(kStream);
  kStream.WriteLinkID(m_spFloatData);
}

bool NiFloatController::Equals(const NiObject* pkObject) const {
  if (!NiTimeController::Equals(pkObject)) return false;
  // The cast is unchecked and relies on the base comparison having turned away other kinds first.
  const NiFloatData* pkOther = static_cast<const NiFloatController*>(pkObject)->m_spFloatData;
  if (m_spFloatData == nullptr || pkOther == nullptr) return m_spFloatData == nullptr && pkOther == nullptr;
  return m_spFloatData->Equals(pkOther);
}

void NiFloatController::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiTimeController::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiFloatController"));
}
