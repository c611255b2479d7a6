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
  CAMAVOStorageDeviceManager::ms_classId = registry->Register(
      "CAMAVOStorageDeviceManager", CAMAVOStorageDeviceManager::Create, CAMAVOStorageDeviceManager::InitScript, 0);
  CMAVOStorageDeviceManagerConsole::ms_classId =
      registry->Register("CMAVOStorageDeviceManagerConsole", CMAVOStorageDeviceManagerConsole::Create,
                         CMAVOStorageDeviceManagerConsole::InitScript, 0);
  CAMAVOStorageDevice::ms_classId =
      registry->Register("CAMAVOStorageDevice", CAMAVOStorageDevice::Create, CAMAVOStorageDevice::InitScript, 0);
  CMAVOStorageDeviceConsole::ms_classId = registry->Register(
      "CMAVOStorageDeviceConsole", CMAVOStorageDeviceConsole::Create, CMAVOStorageDeviceConsole::InitScript, 0);
  CMAVOStorageDeviceFile::ms_classId = registry->Register("CMAVOStorageDeviceFile", CMAVOStorageDeviceFile::Create,
                                                          CMAVOStorageDeviceFile::InitScript, 0);
  CMAVOStorageDeviceSaveGame::ms_classId = registry->Register(
      "CMAVOStorageDeviceSaveGame", CMAVOStorageDeviceSaveGame::Create, CMAVOStorageDeviceSaveGame::InitScript, 0);
}
