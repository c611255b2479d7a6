// Reads a device file of KEC script text into an object. Card data is
// outside input: it is parsed in card mode, creating only the classes the
// caller allows.
#pragma once

#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

class CAMAVOStorageDevice;
class CMAVOKel;
struct CMAVOKelScriptCardRules;

class CMAVOStorageDeviceScriptReader {
 public:
  MAVO_ALLOC_OPERATORS
  virtual ~CMAVOStorageDeviceScriptReader() = default;

  // The file status: 0 when the file was read and parsed into target; the
  // first failing step's status otherwise (target untouched).
  u32 Read(const char* fileName, CMAVOKel* target, CAMAVOStorageDevice* device, const CMAVOKelScriptCardRules* rules);
};
