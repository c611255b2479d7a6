/*
 * Enters the storage classes in the shared class registry, each paired with its name as a string.
 * The abstract device manager and the abstract device each come before their console form, and the
 * file and save-game classes follow. The registry is fetched once and passed to each call.
 */
#include "engine/Storage/MAVOStorageRegistration.h"

#include "engine/Storage/CAMAVOStorageDevice.h"
#include "engine/Storage/CAMAVOStorageDeviceManager.h"
#include "engine/Storage/CMAVOStorageDeviceConsole.h"
#include "engine/Storage/CMAVOStorageDeviceFile.h"
#include "engine/Storage/CMAVOStorageDeviceManagerConsole.h"
#include "engine/Storage/CMAVOStorageDeviceSaveGame.h"
#include "engine/System/mavokelregistrationmanager.h"

void MAVORegisterStorageClasses() {
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  MAVORegisterClass<CAMAVOStorageDeviceManager>(registry, "CAMAVOStorageDeviceManager");
  MAVORegisterClass<CMAVOStorageDeviceManagerConsole>(registry, "CMAVOStorageDeviceManagerConsole");
  MAVORegisterClass<CAMAVOStorageDevice>(registry, "CAMAVOStorageDevice");
  MAVORegisterClass<CMAVOStorageDeviceConsole>(registry, "CMAVOStorageDeviceConsole");
  MAVORegisterClass<CMAVOStorageDeviceFile>(registry, "CMAVOStorageDeviceFile");
  MAVORegisterClass<CMAVOStorageDeviceSaveGame>(registry, "CMAVOStorageDeviceSaveGame");
}
