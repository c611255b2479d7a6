/*
 * Builds the objects that stand for saves found on a device. The four-argument Create goes through
 * the one-argument Create and then fills in the number and names, so a new save is a child of the
 * device and takes its file steps from CMAVOStorageDeviceFile.
 */
#include "engine/Storage/CMAVOStorageDeviceSaveGame.h"

#include "engine/Mem/MAVONew.h"
#include "engine/Storage/CAMAVOStorageDevice.h"
#include "engine/System/mavokelregistrationmanager.h"

MAVO_DEFINE_CREATE(CMAVOStorageDeviceSaveGame)

CMAVOStorageDeviceSaveGame* CMAVOStorageDeviceSaveGame::Create(CAMAVOStorageDevice* device, s32 fileNumber,
                                                               const char* fileName, const char* description) {
  // The cast holds because the one-argument Create makes this very class.
  CMAVOStorageDeviceSaveGame* save = static_cast<CMAVOStorageDeviceSaveGame*>(Create(device));
  if (save == nullptr) return nullptr;
  save->id = fileNumber;
  save->word1 = fileNumber;
  save->fileName = CMAVOString(fileName);
  save->description = CMAVOString(description);
  return save;
}

void CMAVOStorageDeviceSaveGame::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOStorageDeviceFile::ms_classId, nullptr);
}

CMAVOStorageDeviceSaveGame::CMAVOStorageDeviceSaveGame(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOStorageDeviceFile(parent, registration) {}
