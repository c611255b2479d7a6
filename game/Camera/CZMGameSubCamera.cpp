#include "game/Camera/CZMGameSubCamera.h"

#include "engine/System/mavokelregistrationmanager.h"

namespace {

// The end entry.
MAVOKelScriptMethod s_subCameraMethods[1] = {};

}  // namespace

CMAVOKel* CZMGameSubCamera::Create(CMAVOKelChildList* parent) {
  return MAVO_NEW CZMGameSubCamera(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
}

void CZMGameSubCamera::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGameCamera::ms_classId, s_subCameraMethods);
}

void CZMGameSubCamera::RegisterWords() {}

CZMGameSubCamera::CZMGameSubCamera(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGameCamera(parent, registration) {}

CZMGameSubCamera::~CZMGameSubCamera() = default;

void CZMGameSubCamera::SetBlur(const f32 rectangle[4], s32 a, s32 b, f32 amount) {
  for (int i = 0; i < 4; ++i) blurRectangle[i] = rectangle[i];
  blurIntegers[0] = a;
  blurIntegers[1] = b;
  blurAmount = amount;
  blurRequested = 1;
}
