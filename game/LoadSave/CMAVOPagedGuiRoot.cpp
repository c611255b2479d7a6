/*
 * Registers a class derived from the GUI root and adds no state or behaviour: construction and
 * events are forwarded, so a change to the root's handling reaches it.
 */
#include "game/LoadSave/CMAVOPagedGuiRoot.h"

#include "engine/System/mavokelregistrationmanager.h"

MAVO_DEFINE_CREATE(CMAVOPagedGuiRoot)

void CMAVOPagedGuiRoot::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUIRoot::ms_classId, nullptr);
}

CMAVOPagedGuiRoot::CMAVOPagedGuiRoot(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUIRoot(parent, registration) {}

CMAVOPagedGuiRoot::~CMAVOPagedGuiRoot() = default;

int CMAVOPagedGuiRoot::OnEvent(CAMAVOEvent* event) { return CMAVOGUIRoot::OnEvent(event); }
