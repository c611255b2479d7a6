/*
 * Gives event conditions their common firing step: Fire walks the direct children and calls the
 * virtual Dispatch on each dispatcher it meets. The class adds no keywords, hence the null method
 * table.
 */
#include "engine/System/AMAVOEventCondition.h"

#include "engine/System/AMAVOEventDispatcher.h"
#include "engine/System/mavokelregistrationmanager.h"

MAVO_DEFINE_CREATE(CAMAVOEventCondition)

void CAMAVOEventCondition::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

CAMAVOEventCondition::CAMAVOEventCondition(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {}

void CAMAVOEventCondition::Fire() {
  for (CMAVOKel* child = First(); child != nullptr; child = Next(child)) {
    // The class test guards the cast, since other objects may be children too.
    if (child->IsA(CAMAVOEventDispatcher::ms_classId)) static_cast<CAMAVOEventDispatcher*>(child)->Dispatch();
  }
}
