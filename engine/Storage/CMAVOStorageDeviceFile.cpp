/*
 * Forwards each step on a file to the device that is its parent, then turns the outcome into a
 * file status. The code takes outcomes from the manager's lastStatus, which all files of the same
 * manager share, so UpdateStatus has to follow a step at once, before another step overwrites it.
 * The handle ties the steps together: Open gives its address to the device, later steps pass its
 * value back, and Close resets it to -1.
 */
#include "engine/Storage/CMAVOStorageDeviceFile.h"

#include "engine/Mem/MAVONew.h"
#include "engine/Storage/CAMAVOStorageDevice.h"
#include "engine/Storage/CAMAVOStorageDeviceManager.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

// Indexed by the MAVO_FILE_ codes, so the order must follow that enum: code 5 gives " FILE NOT
// FOUND ".
const char* const kStatusTexts[] = {
    " OK ",
    " DEVICE IS UNFORMATTED ",
    " DEVICE IS NOT CONNECTED ",
    " NOT ENOUGH SPACE ",
    " FILE ALREADY EXISTS ",
    " FILE NOT FOUND ",
    " WRITE ERROR ",
    " READ ERROR ",
    " DELETE ERROR ",
    " UNKNOWN ERROR ",
};

// The device among the parent's ancestors-or-self, when the parent is one.
CAMAVOStorageDevice* DeviceOf(CMAVOKelChildList* parent) {
  // Only the parent itself is tested. IsObject has to hold before the cast below, and a parent of
  // another class gives null.
  if (parent == nullptr || !parent->IsObject()) return nullptr;
  CMAVOKel* object = static_cast<CMAVOKel*>(parent);
  return object->IsA(CAMAVOStorageDevice::ms_classId) ? static_cast<CAMAVOStorageDevice*>(object) : nullptr;
}

}  // namespace

MAVO_DEFINE_CREATE(CMAVOStorageDeviceFile)

void CMAVOStorageDeviceFile::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

CMAVOStorageDeviceFile::CMAVOStorageDeviceFile(CAMAVOStorageDevice* device)
    : CMAVOStorageDeviceFile(device, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId)) {}

// manager is computed from device, so device must stay declared before it in the class.
CMAVOStorageDeviceFile::CMAVOStorageDeviceFile(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration),
      device(DeviceOf(parent)),
      manager(device != nullptr ? device->GetManager() : nullptr) {}

CMAVOStorageDeviceFile::~CMAVOStorageDeviceFile() { Close(); }

int CMAVOStorageDeviceFile::UpdateStatus() {
  if (manager == nullptr) {
    status = MAVO_FILE_NOT_CONNECTED;
    return 0;
  }
  // Polling moves a busy manager on, so the status read below belongs to the finished step; with
  // another waitFlag it is taken at once.
  if (waitFlag == 1) {
    while (manager->IsBusy()) manager->PreStage1(0);
  }
  status = StatusFor(manager->lastStatus);
  return status == MAVO_FILE_OK ? 1 : 0;
}

int CMAVOStorageDeviceFile::Open(const char* fileName_, u32 mode_, u32 openFlag_) {
  openFlag = openFlag_;
  mode = mode_;
  name = CMAVOString(fileName_);
  fileName = name;
  if (device != nullptr) device->Open(fileName_, &handle, mode_);
  return UpdateStatus();
}

int CMAVOStorageDeviceFile::Read(void* buffer, u32 size) {
  // Both statuses are set by hand, because MAVO_STORAGE_READ_NOTHING has no case in StatusFor and
  // would come out as an unknown error.
  if (size == 0) {
    status = MAVO_FILE_READ_ERROR;
    if (manager != nullptr) manager->lastStatus = MAVO_STORAGE_READ_NOTHING;
    return 0;
  }
  if (device != nullptr) device->Read(handle, buffer, size);
  return UpdateStatus();
}

int CMAVOStorageDeviceFile::Write(const void* buffer, u32 size) {
  if (device != nullptr) device->Write(handle, buffer, size);
  return UpdateStatus();
}

int CMAVOStorageDeviceFile::Seek(s32 offset, u32 whence) {
  if (device != nullptr) device->Seek(handle, offset, whence);
  return UpdateStatus();
}

u32 CMAVOStorageDeviceFile::Tell() { return device != nullptr ? device->Tell(handle) : 0; }

int CMAVOStorageDeviceFile::Flush() {
  if (device != nullptr) device->Flush(handle);
  return UpdateStatus();
}

int CMAVOStorageDeviceFile::Close() {
  // A file with no open handle keeps its status, so the error of a failed Open survives this call,
  // and the destructor can run after an explicit Close.
  if (handle < 0) return status == MAVO_FILE_OK ? 1 : 0;
  if (device != nullptr) device->Close(handle);
  handle = -1;
  return UpdateStatus();
}

void CMAVOStorageDeviceFile::SetStatus(u32 code) {
  status = code;
  if (code == MAVO_FILE_OK && manager != nullptr) manager->lastStatus = MAVO_STORAGE_OK;
}

CMAVOString CMAVOStorageDeviceFile::GetStatusText() const { return CMAVOString(StatusText(status)); }

const char* CMAVOStorageDeviceFile::StatusText(u32 code) {
  // The code is unsigned, so one bound check is enough: 10 and above take the fallback text.
  return code < sizeof kStatusTexts / sizeof kStatusTexts[0] ? kStatusTexts[code] : " UNKNOWN ERROR ";
}

u32 CMAVOStorageDeviceFile::StatusFor(u32 storageStatus) {
  switch (storageStatus) {
    case MAVO_STORAGE_OK:
      return MAVO_FILE_OK;
    case MAVO_STORAGE_NO_SPACE:
      return MAVO_FILE_NO_SPACE;
    case MAVO_STORAGE_EXISTS:
      return MAVO_FILE_EXISTS;
    case MAVO_STORAGE_NOT_FOUND:
      return MAVO_FILE_NOT_FOUND;
    case MAVO_STORAGE_WRITE_FAILED:
      return MAVO_FILE_WRITE_ERROR;
    case MAVO_STORAGE_READ_FAILED:
      return MAVO_FILE_READ_ERROR;
    case MAVO_STORAGE_DELETE_FAILED:
      return MAVO_FILE_DELETE_ERROR;
    default:
      return MAVO_FILE_UNKNOWN_ERROR;
  }
}
