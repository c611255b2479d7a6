// Writes an object subtree as KEC script text to a device file.
#pragma once

#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

class CAMAVOStorageDevice;
class CMAVOKel;

class CMAVOStorageDeviceScriptWriter {
 public:
  MAVO_ALLOC_OPERATORS
  virtual ~CMAVOStorageDeviceScriptWriter() = default;

  // The file status of the write: 0 when written, 3 (not enough space,
  // nothing written) when the device has no room for a new file, else the
  // status of the first failing step.
  u32 Write(const char* fileName, CMAVOKel* root, CAMAVOStorageDevice* device, u32 writerMode);
};
