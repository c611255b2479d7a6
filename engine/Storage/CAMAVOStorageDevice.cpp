/*
 * Supplies the base behaviour of a storage device. The file operations do nothing or answer with a
 * failure value, so a real device overrides those it supports. What works here is the bookkeeping:
 * the file and save lists, and the link to the manager that receives each status.
 */
#include "engine/Storage/CAMAVOStorageDevice.h"

#include "engine/Storage/CAMAVOStorageDeviceManager.h"
#include "engine/Storage/CMAVOStorageDeviceSaveGame.h"
#include "engine/System/mavokelregistrationmanager.h"

CMAVOKel* CAMAVOStorageDevice::Create(CMAVOKelChildList*) { return nullptr; }

void CAMAVOStorageDevice::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

// The parent becomes the manager only when its class says it is one; under any other parent the
// manager is null, and the code that uses it tests for that.
CAMAVOStorageDevice::CAMAVOStorageDevice(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration),
      manager(parent != nullptr && parent->IsObject() &&
                      static_cast<CMAVOKel*>(parent)->IsA(CAMAVOStorageDeviceManager::ms_classId)
                  ? static_cast<CAMAVOStorageDeviceManager*>(parent)
                  : nullptr) {
  enablestage = MAVO_PRESTAGE1;
}

CAMAVOStorageDevice::~CAMAVOStorageDevice() {
  // The save games are children: the tree deletes them; the lists only
  // forget them.
  if (manager != nullptr) {
    for (CAMAVOStorageDevice*& device : manager->deviceList) {
      // The slot is emptied, not erased, so the other devices keep their index in GetDevice.
      if (device == this) device = nullptr;
    }
  }
}

void CAMAVOStorageDevice::SetLastStatus(u32 status) {
  // Without a manager the status is dropped.
  if (manager != nullptr) manager->lastStatus = status;
}

void CAMAVOStorageDevice::AddFile(CMAVOKel* object) { fileList.Insert(fileList.end(), object); }
void CAMAVOStorageDevice::AddSaveGame(CMAVOStorageDeviceSaveGame* save) { saveList.Insert(saveList.end(), save); }
// The base has no room to offer, so LacksSpaceFor, which turns this virtual answer round, gives 1
// until a device overrides it.
int CAMAVOStorageDevice::HasSpaceFor(u32) { return 0; }
int CAMAVOStorageDevice::HasSpaceToReplace(u32, u32) { return 0; }
int CAMAVOStorageDevice::LacksSpaceFor(u32 dataSize) { return HasSpaceFor(dataSize) ? 0 : 1; }
void CAMAVOStorageDevice::Close(s32) {}
void CAMAVOStorageDevice::SetComment(const char*) {}
void CAMAVOStorageDevice::Delete(const char*) {}
void CAMAVOStorageDevice::DeleteSave(const char*) {}
void CAMAVOStorageDevice::Flush(s32) {}
void CAMAVOStorageDevice::Format() {}
u32 CAMAVOStorageDevice::GetFreeSpace() { return 0; }
CMAVOString CAMAVOStorageDevice::GetComment() { return CMAVOString(); }
CMAVOKel* CAMAVOStorageDevice::GetFile(u32 index) { return index < fileList.size() ? fileList[index] : nullptr; }
u32 CAMAVOStorageDevice::GetFileCount() { return fileList.size(); }
u32 CAMAVOStorageDevice::GetSaveGameCount() { return saveList.size(); }
CMAVOStorageDeviceSaveGame* CAMAVOStorageDevice::GetSaveGame(u32 index) {
  return index < saveList.size() ? saveList[index] : nullptr;
}
void CAMAVOStorageDevice::Open(const char*, s32* handle, u32) {
  // -1 is the handle of a failed open.
  if (handle != nullptr) *handle = -1;
}
void CAMAVOStorageDevice::FindSave(const char*) {}

void CAMAVOStorageDevice::DeleteFiles() {
  while (!fileList.empty()) {
    CMAVOKel* object = fileList[fileList.size() - 1];
    // Taken out of the list before the delete, so the list holds no pointer to a dead object;
    // working from the end moves no other entry.
    fileList.Erase(fileList.end() - 1);
    delete object;
  }
}

void CAMAVOStorageDevice::DeleteSaveGames() {
  while (!saveList.empty()) {
    CMAVOStorageDeviceSaveGame* save = saveList[saveList.size() - 1];
    // The same order as in DeleteFiles: out of the list first, then deleted.
    saveList.Erase(saveList.end() - 1);
    delete save;
  }
}

void CAMAVOStorageDevice::Read(s32, void*, u32) {}
void CAMAVOStorageDevice::Scan() {}
void CAMAVOStorageDevice::Seek(s32, s32, u32) {}
void CAMAVOStorageDevice::SetCommentString(const CMAVOString&) {}
u32 CAMAVOStorageDevice::Tell(s32) { return 0; }
void CAMAVOStorageDevice::Write(s32, const void*, u32) {}
