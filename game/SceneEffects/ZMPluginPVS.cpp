/*
 * Switches app-culling on before a camera renders and off again afterwards. PreStage2 picks the
 * space, moves the tracking reference to it and notes in m_culled what it hid; PostStage2 empties
 * that list, so the two stages belong together as a pair.
 */
#include "game/SceneEffects/ZMPluginPVS.h"

#include "engine/Game/mavogamecamera.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/SceneEffects/ZMPVSSpace.h"

MAVO_DEFINE_CREATE(ZMPluginPVS)

void ZMPluginPVS::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelGame::ms_classId, nullptr);
}

ZMPluginPVS::ZMPluginPVS(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelGame(parent, registration) {
  m_currentSpace = CreateReference(nullptr);
  CreateNode();
  enablestage = MAVO_PRESTAGE2 | MAVO_POSTSTAGE2;
}

ZMPVSSpace* ZMPluginPVS::GetCurrentSpace() const {
  return m_currentSpace != nullptr ? static_cast<ZMPVSSpace*>(m_currentSpace->GetTarget()) : nullptr;
}

int ZMPluginPVS::PreStage2(u32) {
  auto* camera = static_cast<CMAVOGameCamera*>(FindChildByClass(CMAVOGameCamera::ms_classId));
  if (camera == nullptr || camera->GetNode() == nullptr) return MAVO_STAGE_CONTINUE;
  const NiPoint3 position = camera->GetNode()->GetTranslate();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  ZMPVSSpace* chosen = nullptr;
  // Ids must run without a gap: with spaces 1, 2 and 4 the search ends at 3. Where boxes overlap,
  // the lowest id wins.
  for (s32 id = 1;; ++id) {
    auto* space = static_cast<ZMPVSSpace*>(registry->FindById(id, ZMPVSSpace::ms_classId, 1));
    if (space == nullptr) break;
    if (space->Holds(position)) {
      chosen = space;
      break;
    }
  }
  if (m_currentSpace != nullptr) {
    // The old space lets go of the reference before the new one takes it, even when both are the
    // same.
    if (CMAVOKel* before = m_currentSpace->GetTarget()) before->RemoveReferrer(m_currentSpace);
    if (chosen != nullptr) chosen->AddReferrer(m_currentSpace);
  }
  if (chosen == nullptr) return MAVO_STAGE_CONTINUE;
  for (u32 i = 0; i < chosen->hidden.GetSize(); ++i) {
    NiAVObject* object = chosen->hidden.GetAt(i);
    // An object listed twice is already culled at its second entry, so it enters m_culled only
    // once.
    if (object == nullptr || object->GetAppCulled()) continue;
    object->SetAppCulled(true);
    ZMPVSSpace::AppendDoubling(m_culled, object);
  }
  return MAVO_STAGE_CONTINUE;
}

int ZMPluginPVS::PostStage2(u32) {
  // Emptied from the end, which shrinks the array's used size each time.
  for (u32 i = m_culled.GetSize(); i-- > 0;) {
    // The local pointer keeps the object alive once it has left the array.
    if (NiRefPtr<NiAVObject> object = m_culled.RemoveAt(i)) object->SetAppCulled(false);
  }
  return MAVO_STAGE_CONTINUE;
}
