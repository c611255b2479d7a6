/*
 * Finds pad devices by object id, kind or pad index and forwards questions to the one found. The
 * accessors ending in "Of" go through FindDevice and turn a missing device into null or 0, so
 * callers need no look-up of their own. The device count is set from outside and limits only
 * CountConnected; the other searches ignore it.
 */
#include "engine/Controller/AMAVOPadManager.h"

#include "engine/System/mavokelregistrationmanager.h"

namespace {

// The class check must come before the static_cast, which verifies nothing at run time. Null goes
// in and comes out as null, so look-up results can be passed straight through.
CAMAVOPadDevice* AsDevice(CMAVOKel* object) {
  return object != nullptr && object->IsA(CAMAVOPadDevice::ms_classId) ? static_cast<CAMAVOPadDevice*>(object)
                                                                       : nullptr;
}

}  // namespace

void CAMAVOPadManager::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

CAMAVOPadManager* CAMAVOPadManager::Find() {
  static const CMAVOString kName("Controller Manager");
  return static_cast<CAMAVOPadManager*>(CMAVOKelRegistrationManager::Get()->FindByName(kName, ms_classId, 1));
}

CAMAVOPadManager::CAMAVOPadManager(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
  propagatestage = MAVO_PRESTAGE1;
}

u32 CAMAVOPadManager::CountConnected() {
  u32 count = 0;
  // Device ids start at 1, so a count of 2 examines ids 1 and 2. An id without a device is skipped
  // and does not end the loop.
  for (u32 deviceId = 1; deviceId <= deviceCount; ++deviceId) {
    CAMAVOPadDevice* device = FindById(static_cast<s32>(deviceId));
    if (device != nullptr && device->GetConnectionState() == MAVO_PAD_CONNECTED) ++count;
  }
  return count;
}

// The CMAVOKel qualifier selects the base search; without it this method would call itself
// forever.
CAMAVOPadDevice* CAMAVOPadManager::FindById(s32 deviceId) { return AsDevice(CMAVOKel::FindById(deviceId)); }

CAMAVOPadDevice* CAMAVOPadManager::FindFirstOfKind(u32 deviceKind) {
  for (CMAVOKel* child = First(); child != nullptr; child = Next(child)) {
    CAMAVOPadDevice* device = AsDevice(child);
    if (device != nullptr && device->GetKind() == deviceKind) return device;
  }
  return nullptr;
}

u32 CAMAVOPadManager::GetPortOfPad(u32 padNumber) {
  for (CMAVOKel* child = First(); child != nullptr; child = Next(child)) {
    CAMAVOPadDevice* device = AsDevice(child);
    // For pad number 0 the unsigned subtraction wraps to the largest u32, so a device with an
    // ordinary index does not match and the result is 0.
    if (device != nullptr && device->GetPadIndex() == padNumber - 1) return device->GetPort();
  }
  return 0;
}

int CAMAVOPadManager::SpareHookA() { return 0; }
int CAMAVOPadManager::SpareHookB() { return 0; }

CAMAVOPadDevice* CAMAVOPadManager::FindDevice(u32 deviceKind, u32 padNumber) {
  // The pad number serves directly as the object id, so pad 2 is id 2, and the found device's kind
  // is not compared.
  if (deviceKind == MAVO_PAD_KIND_PAD && padNumber != 0) return FindById(static_cast<s32>(padNumber));
  return FindFirstOfKind(deviceKind);
}

CMAVOPadAnalogueState* CAMAVOPadManager::GetAnalogueOf(u32 deviceKind, u32 padNumber, u32 index) {
  CAMAVOPadDevice* device = FindDevice(deviceKind, padNumber);
  return device != nullptr ? device->GetAnalogue(index) : nullptr;
}

CMAVOPadDigitalState* CAMAVOPadManager::GetInputStatesOf(u32 deviceKind, u32 padNumber) {
  CAMAVOPadDevice* device = FindDevice(deviceKind, padNumber);
  return device != nullptr ? device->GetInputStates() : nullptr;
}

u32 CAMAVOPadManager::GetAnalogueCountOf(u32 deviceKind, u32 padNumber) {
  CAMAVOPadDevice* device = FindDevice(deviceKind, padNumber);
  return device != nullptr ? device->GetAnalogueCount() : 0;
}

u32 CAMAVOPadManager::GetDigitalCountOf(u32 deviceKind, u32 padNumber) {
  CAMAVOPadDevice* device = FindDevice(deviceKind, padNumber);
  return device != nullptr ? device->GetDigitalCount() : 0;
}

int CAMAVOPadManager::IsPadConnected(u32 port) {
  // Port 0 maps to id 1. The port comparison below rejects a device that has this id but was
  // assigned another port.
  CAMAVOPadDevice* device = FindById(static_cast<s32>(port + 1));
  return device != nullptr && device->GetPort() == port && device->GetConnectionState() == MAVO_PAD_CONNECTED ? 1 : 0;
}

void CAMAVOPadManager::GetPointerXY(u32* x, u32* y) {
  if (x != nullptr) *x = pointerX;
  if (y != nullptr) *y = pointerY;
}

u32 CAMAVOPadManager::GetDeviceCount() { return deviceCount; }
void CAMAVOPadManager::SetDeviceCount(u32 count) { deviceCount = count; }
