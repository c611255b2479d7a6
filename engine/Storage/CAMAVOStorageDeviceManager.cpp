/*
 * Keeps the device list and the last status, and gives access to both through one global pointer.
 * Refresh runs a poll at once and then waits; a derived manager supplies the real polling and the
 * busy test.
 */
#include "engine/Storage/CAMAVOStorageDeviceManager.h"

#include "engine/Storage/CAMAVOStorageDevice.h"
#include "engine/System/mavokelregistrationmanager.h"

CAMAVOStorageDeviceManager* StorageManagerInstance = nullptr;

CMAVOKel* CAMAVOStorageDeviceManager::Create(CMAVOKelChildList*) { return nullptr; }

void CAMAVOStorageDeviceManager::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

CAMAVOStorageDeviceManager::CAMAVOStorageDeviceManager(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
  StorageManagerInstance = this;
}

CAMAVOStorageDeviceManager::~CAMAVOStorageDeviceManager() {
  // Cleared only if it still points here, since a manager built later takes the global over.
  if (StorageManagerInstance == this) StorageManagerInstance = nullptr;
  // The devices are children, deleted after this manager's own fields are
  // gone: they must no longer reach it.
  for (CAMAVOStorageDevice* device : deviceList) {
    if (device != nullptr) device->manager = nullptr;
  }
}

void CAMAVOStorageDeviceManager::CreateDevices() {}

void CAMAVOStorageDeviceManager::ClearStatus() { lastStatus = MAVO_STORAGE_OK; }

CAMAVOStorageDevice* CAMAVOStorageDeviceManager::GetDevice(u32 index) {
  return index < deviceList.size() ? deviceList[index] : nullptr;
}

void CAMAVOStorageDeviceManager::Refresh() {
  refresh = 1;
  // A virtual call, so a derived manager's own poll runs here.
  PreStage1(0);
  WaitReady();
}

int CAMAVOStorageDeviceManager::WaitReady() {
  // Any waitFlag but 1 skips the wait. The loop polls while the manager is busy; the base IsBusy
  // gives 0, so it ends at once.
  if (waitFlag == 1) {
    while (IsBusy()) PreStage1(0);
  }
  return 1;
}

int CAMAVOStorageDeviceManager::IsBusy() { return 0; }

int CAMAVOStorageDeviceManager::PreStage1(u32) { return MAVO_STAGE_CONTINUE; }
