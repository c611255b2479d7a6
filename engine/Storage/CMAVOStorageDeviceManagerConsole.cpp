/*
 * Keeps a single card device in the list, passes the manager's probe on to it, and lets the
 * tokenizer load script text from a save. The loader is a static function, so it finds the live
 * manager through StorageManagerInstance. It refreshes, selects the save, then opens, measures and
 * reads the file, and gives null when a step up to the read fails.
 */
#include "engine/Storage/CMAVOStorageDeviceManagerConsole.h"

#include <cstring>

#include "engine/Mem/MAVONew.h"
#include "engine/Storage/CMAVOStorageDeviceConsole.h"
#include "engine/Storage/CMAVOStorageDeviceFile.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/Token/MAVOTokenCache.h"
#include "platform/card/card.h"

MAVO_DEFINE_CREATE(CMAVOStorageDeviceManagerConsole)

void CMAVOStorageDeviceManagerConsole::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOStorageDeviceManager::ms_classId, nullptr);
}

CMAVOStorageDeviceManagerConsole::CMAVOStorageDeviceManagerConsole(CMAVOKelChildList* parent,
                                                                   CMAVOKelRegistration* registration)
    : CAMAVOStorageDeviceManager(parent, registration) {
  CreateDevices();
  MAVOGetTokenCacheHooks().cardScriptLoader = LoadCardScript;
}

CMAVOStorageDeviceManagerConsole::~CMAVOStorageDeviceManagerConsole() {
  // If another manager has become the current one, the hook must stay in place for it.
  if (StorageManagerInstance == this) MAVOGetTokenCacheHooks().cardScriptLoader = nullptr;
}

void CMAVOStorageDeviceManagerConsole::CreateDevices() {
  CARDInit();
  CMAVOKel* device = CMAVOStorageDeviceConsole::Create(this);
  if (device == nullptr) return;
  CAMAVOStorageDevice* card = static_cast<CAMAVOStorageDevice*>(device);
  card->deviceState = MAVO_DEVICE_NO_CARD;
  deviceList.Insert(deviceList.end(), card);
}

int CMAVOStorageDeviceManagerConsole::PreStage1(u32 argument) {
  if (CAMAVOStorageDevice* device = GetDevice(0)) device->PreStage1(argument);
  return MAVO_STAGE_CONTINUE;
}

char* CMAVOStorageDeviceManagerConsole::LoadCardScript(u32 index, const char* saveName) {
  CAMAVOStorageDeviceManager* manager = StorageManagerInstance;
  if (manager == nullptr) return nullptr;
  manager->Refresh();
  CAMAVOStorageDevice* device = manager->GetDevice(index);
  if (device == nullptr || device->GetState() != MAVO_DEVICE_READY) return nullptr;
  // saveName is used only here, so this call has to pick the save before Open looks for
  // "details.kec".
  device->FindSave(saveName);
  if (manager->lastStatus != MAVO_STORAGE_OK) return nullptr;
  CMAVOStorageDeviceFile file(device);
  if (!file.Open("details.kec", MAVO_STORAGE_READ, 0)) return nullptr;
  // The end position is the size: 10 bytes give an 11-byte buffer with the zero at text[10].
  if (!file.Seek(0, MAVO_SEEK_END)) return nullptr;
  const u32 size = file.Tell();
  if (!file.Seek(0, MAVO_SEEK_START)) return nullptr;
  char* text = static_cast<char*>(MAVOAlloc(size + 1, __LINE__, __FILE__));
  if (text == nullptr) return nullptr;
  if (size == 0 || !file.Read(text, size)) {
    MAVOFree(text);
    return nullptr;
  }
  text[size] = '\0';
  // The text is complete by now, so these two results do not matter; the buffer passes to the
  // caller.
  file.Flush();
  file.Close();
  return text;
}
