/*
 * Renders an object tree to text in memory, checks that the device has room for it, then creates
 * the file and writes the text in one piece. The text outlives the writer that made it and is
 * freed on each path after that.
 */
#include "engine/Storage/CMAVOStorageDeviceScriptWriter.h"

#include <cstring>

#include "engine/Storage/CAMAVOStorageDevice.h"
#include "engine/Storage/CAMAVOStorageDeviceManager.h"
#include "engine/Storage/CMAVOStorageDeviceFile.h"
#include "engine/System/MAVOKelScriptWriter.h"

u32 CMAVOStorageDeviceScriptWriter::Write(const char* fileName, CMAVOKel* root, CAMAVOStorageDevice* device,
                                          u32 writerMode) {
  if (device == nullptr) return MAVO_FILE_NOT_CONNECTED;
  char* text = nullptr;
  {
    CMAVOKelScriptWriter writer(nullptr, root, writerMode, CMAVOKelScriptWriter::kOutputMemory);
    text = writer.GetText();
  }
  if (text == nullptr) return MAVO_FILE_WRITE_ERROR;
  const u32 length = u32(std::strlen(text));
  u32 result = MAVO_FILE_OK;
  {
    // The size of the file it replaces (a missing file is normal).
    u32 existing = 0;
    CMAVOStorageDeviceFile old(device);
    if (old.Open(fileName, MAVO_STORAGE_READ, 0)) {
      if (!old.Seek(0, MAVO_SEEK_END)) {
        MAVOFree(text);
        return old.GetStatus();
      }
      existing = old.Tell();
      if (!old.Seek(0, MAVO_SEEK_START)) {
        MAVOFree(text);
        return old.GetStatus();
      }
    }
    old.Close();
    // Clears the status an absent file leaves in the manager, so it is not taken for a failure of
    // this write.
    old.SetStatus(MAVO_FILE_OK);
    // With 5000 new bytes, an absent or empty file asks HasSpaceFor(5000), an old one of 3000
    // bytes HasSpaceToReplace(5000, 3000).
    const int space = existing < 1 ? device->HasSpaceFor(length) : device->HasSpaceToReplace(length, existing);
    if (!space) {
      if (device->GetManager() != nullptr) device->GetManager()->lastStatus = MAVO_STORAGE_NO_SPACE;
      MAVOFree(text);
      return MAVO_FILE_NO_SPACE;
    }
  }
  {
    CMAVOStorageDeviceFile file(device);
    // The status is read after Close, so a failed close is reported too; a step that fails earlier
    // leaves its own status.
    if (file.Open(fileName, MAVO_STORAGE_CREATE, 1) && file.Write(text, length) && file.Flush()) file.Close();
    result = file.GetStatus();
  }
  MAVOFree(text);
  return result;
}
