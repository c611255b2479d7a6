/*
 * Builds the object tree once and then drives it frame by frame. Startup needs the classes
 * registered first; it finalises the registry, hangs the root under the singleton and makes the
 * start-up objects under that root. RunFrame then walks whatever hangs under the singleton.
 */
#include "engine/System/mavokelsystem.h"

#include "engine/System/mavokelregistrationmanager.h"

CMAVOKelSystem* CMAVOKelSystem::Get() {
  // Lives for the rest of the process (see CMAVOKelRegistrationManager::Get).
  static CMAVOKelSystem* const system = MAVO_NEW CMAVOKelSystem;
  return system;
}

CMAVOKelSystem::CMAVOKelSystem() {
  // The singleton holds objects but is none itself.
  m_flags &= ~1u;
}

void CMAVOKelSystem::Startup() {
  if (root != nullptr) return;
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  // Must come first: until the class table is built GetRegistration gives null, and Create passes
  // the root's registration on.
  registry->Finalise();
  root = static_cast<CMAVOKelRoot*>(CMAVOKelRoot::Create(this));
  if (root == nullptr) return;
  root->name = CMAVOString("Root");
  // The count is read again for every id.
  for (u32 classId = 1; classId <= registry->GetClassCount(); ++classId) {
    CMAVOKelRegistration* registration = registry->GetRegistration(classId);
    if (registration != nullptr && (registration->GetFlags() & MAVO_REGISTRATION_CREATE_AT_STARTUP) != 0) {
      if (MAVOKelCreateFunction create = registration->GetCreateFunction()) create(root);
    }
  }
}

int CMAVOKelSystem::RunFrame() {
  for (CMAVOKel* child = First(); child != nullptr;) {
    child->RunStage1(MAVO_ALLSTAGES, 0);
    // The sibling is read after the walk, so one added behind this child meanwhile is still
    // visited, but the child must survive its own walk.
    child = child->GetNextSibling();
  }
  for (CMAVOKel* child = First(); child != nullptr;) {
    child->RunStage2(MAVO_ALLSTAGES, 0);
    child = child->GetNextSibling();
  }
  return 1;
}

CMAVOKel* CMAVOKelSystem::CreateObject(u32 classId, CMAVOKelChildList* parent) {
  CMAVOKelRegistration* registration = CMAVOKelRegistrationManager::Get()->GetRegistration(classId);
  // Null answers both an id outside the table and a class registered without a create function.
  if (registration == nullptr || registration->GetCreateFunction() == nullptr) return nullptr;
  return registration->GetCreateFunction()(parent);
}

void MAVORegisterKelClasses() {
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  MAVORegisterClass<CMAVOKel>(registry, "CMAVOKel");
  MAVORegisterClass<CMAVOKelRoot>(registry, "CMAVOKelRoot");
}
