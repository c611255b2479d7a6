/*
 * Loads a whole script file from a device into memory and parses it into an object. The size is
 * measured by seeking to the end, and the parser runs only after read, flush and close have all
 * succeeded.
 */
#include "engine/Storage/CMAVOStorageDeviceScriptReader.h"

#include "engine/Storage/CAMAVOStorageDevice.h"
#include "engine/Storage/CMAVOStorageDeviceFile.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"

u32 CMAVOStorageDeviceScriptReader::Read(const char* fileName, CMAVOKel* target, CAMAVOStorageDevice* device,
                                         const CMAVOKelScriptCardRules* rules) {
  CMAVOStorageDeviceFile file(device);
  if (!file.Open(fileName, MAVO_STORAGE_READ, 1)) return file.GetStatus();
  if (!file.Seek(0, MAVO_SEEK_END)) return file.GetStatus();
  const u32 size = file.Tell();
  if (!file.Seek(0, MAVO_SEEK_START)) return file.GetStatus();
  char* text = static_cast<char*>(MAVOAlloc(std::size_t(size) + 1, __LINE__, __FILE__));
  if (text == nullptr) return MAVO_FILE_READ_ERROR;
  // An empty file stops here, since Read refuses size 0, and is never parsed.
  const bool read = file.Read(text, size) && file.Flush() && file.Close();
  if (!read) {
    MAVOFree(text);
    return file.GetStatus();
  }
  text[size] = '\0';
  { CMAVOCacheKelScriptCreator creator(text, target, CMAVOTokenCache::kSourceText, 1000, 1, rules); }
  MAVOFree(text);
  return file.GetStatus();
}
