/*
 * Drives the app-culled flag of a scene object from visibility keys: Update passes the time gate,
 * looks up the key for the scaled time and sets the flag to its opposite. Loading takes two steps,
 * ReadFromStream consuming the data's link id and ResolveLinks fetching the object later. In both
 * steps, and in saving, the base class goes first, which keeps ids and objects paired. The key
 * data may be shared, while the lookup index belongs to each controller.
 */
#include "NiAnimation/NiVisController.h"

#include "NiMain/NiAVObject.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiVisController, NiTimeController);

NiVisController::~NiVisController() = default;

NiObject* NiVisController::Create() { return MAVO_NEW NiVisController; }

NiObject* NiVisController::NewClone() {
  NiVisController* pkClone = MAVO_NEW NiVisController;
  if (pkClone == nullptr) return nullptr;
  CopyMembersTo(pkClone);
  pkClone->m_spVisData = m_spVisData ? NiKindCast<NiVisData>(m_spVisData->NewClone()) : nullptr;
  return pkClone;
}

void NiVisController::ReadFromStream(NiStream& kStream) {
  NiTimeController::ReadFromStream(kStream);
  kStream.ReadLinkID();
}

void NiVisController::ResolveLinks(NiStream& kStream) {
  NiTimeController::ResolveLinks(kStream);
  m_spVisData = NiKindCast<NiVisData>(kStream.GetNextLinkedObject());
}

bool NiVisController::RegisterForSave(NiStream& kStream) {
  if (!NiTimeController::RegisterForSave(kStream)) return false;
  // The result of registering the data is not passed on; only the base class decides what is
  // returned.
  if (m_spVisData) m_spVisData->RegisterForSave(kStream);
  return true;
}

void NiVisController::WriteToStream(NiStream& kStream) {
  NiTimeController::WriteToStream(kStream);
  kStream.WriteLinkID(m_spVisData);
}

bool NiVisController::Equals(const NiObject* pkObject) const {
  if (!NiTimeController::Equals(pkObject)) return false;
  const NiVisData* pkOther = static_cast<const NiVisController*>(pkObject)->m_spVisData;
  // Past this line both pointers are set, which the call below needs.
  if (m_spVisData == nullptr || pkOther == nullptr) return m_spVisData == nullptr && pkOther == nullptr;
  return m_spVisData->Equals(pkOther);
}

void NiVisController::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiTimeController::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiVisController"));
}

bool NiVisController::TargetIsValid() const { return IsKindOf(GetTarget(), NiAVObject::ms_kRTTI); }

void NiVisController::Update(f32 fTime) {
  // The gate is asked before the target is checked, so it sees every update, even one without a
  // usable target.
  if (!PassesUpdateGate(fTime) || !TargetIsValid()) return;
  if (m_spVisData == nullptr || m_spVisData->GetNumKeys() == 0) return;
  const u32 uiVisible =
      NiAnimationKey::FindBoolKey(m_spVisData->GetKeys(), m_spVisData->GetNumKeys(), m_uiLastIdx, GetScaledTime());
  // A key of 1 gives 1 != 1, false, and shows the object; 0 gives true and hides it. The cast
  // relies on the TargetIsValid check above.
  static_cast<NiAVObject*>(GetTarget())->SetAppCulled(uiVisible != 1);
}
