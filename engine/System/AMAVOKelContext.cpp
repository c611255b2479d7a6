/*
 * Registers the context class as a script class derived from CMAVOKelScript; the null method table
 * means it adds no keywords.
 */
#include "engine/System/AMAVOKelContext.h"

#include "engine/System/mavokelregistrationmanager.h"

MAVO_DEFINE_CREATE(CAMAVOKelContext)

void CAMAVOKelContext::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

CAMAVOKelContext::CAMAVOKelContext(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {}
