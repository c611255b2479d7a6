/*
 * Passes the script class's id along at class initialisation and zeroes both stage fields after
 * the base constructor, replacing whatever value that left.
 */
#include "engine/Plugin/AMAVOPlugin.h"

#include "engine/System/mavokelregistrationmanager.h"

MAVO_DEFINE_CREATE(CAMAVOPlugin)

void CAMAVOPlugin::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

CAMAVOPlugin::CAMAVOPlugin(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  enablestage = 0;
  propagatestage = 0;
}

CAMAVOPlugin::~CAMAVOPlugin() = default;
