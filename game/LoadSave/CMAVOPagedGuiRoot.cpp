#include "game/LoadSave/CMAVOPagedGuiRoot.h"

#include "engine/System/mavokelregistrationmanager.h"

CMAVOKel* CMAVOPagedGuiRoot::Create(CMAVOKelChildList* parent) {
  return MAVO_NEW CMAVOPagedGuiRoot(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
}

void CMAVOPagedGuiRoot::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUIRoot::ms_classId, nullptr);
}

CMAVOPagedGuiRoot::CMAVOPagedGuiRoot(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUIRoot(parent, registration) {}

CMAVOPagedGuiRoot::~CMAVOPagedGuiRoot() = default;

int CMAVOPagedGuiRoot::OnEvent(CAMAVOEvent* event) { return CMAVOGUIRoot::OnEvent(event); }
