// A file on a storage device: opens one named file, reads, writes and seeks
// it, and turns the device's outcome (the manager's last status) into a file
// status with a fixed text after every step.
#pragma once

#include "engine/System/MAVOString.h"
#include "engine/System/mavokelscript.h"

class CAMAVOStorageDevice;
class CAMAVOStorageDeviceManager;

// File statuses.
enum : u32 {
  MAVO_FILE_OK = 0,
  MAVO_FILE_UNFORMATTED = 1,
  MAVO_FILE_NOT_CONNECTED = 2,
  MAVO_FILE_NO_SPACE = 3,
  MAVO_FILE_EXISTS = 4,
  MAVO_FILE_NOT_FOUND = 5,
  MAVO_FILE_WRITE_ERROR = 6,
  MAVO_FILE_READ_ERROR = 7,
  MAVO_FILE_DELETE_ERROR = 8,
  MAVO_FILE_UNKNOWN_ERROR = 9,
};

class CMAVOStorageDeviceFile : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // A file of the device, made its child (also when on the stack).
  explicit CMAVOStorageDeviceFile(CAMAVOStorageDevice* device);
  CMAVOStorageDeviceFile(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Closes the file.
  ~CMAVOStorageDeviceFile() override;

  // Each answers 1 when the new status is 0.
  int Open(const char* name, u32 mode, u32 openFlag);
  int Read(void* buffer, u32 size);
  int Write(const void* buffer, u32 size);
  int Seek(s32 offset, u32 whence);
  u32 Tell();
  int Flush();
  int Close();

  u32 GetStatus() const { return status; }
  // Sets the status; 0 also clears the manager's last status.
  void SetStatus(u32 code);
  CMAVOString GetStatusText() const;
  // The text of a file status (" UNKNOWN ERROR " for any other value).
  static const char* StatusText(u32 code);
  // The file status a storage status maps to.
  static u32 StatusFor(u32 storageStatus);

  u32 status = MAVO_FILE_OK;
  u32 openFlag = 0;
  s32 handle = -1;
  u32 mode = 0;
  s32 word1 = -1;
  s32 word2 = -1;
  CMAVOString fileName;
  CAMAVOStorageDevice* device;
  CAMAVOStorageDeviceManager* manager;
  u32 waitFlag = 1;

 protected:
  // The status update after a step: wait while the manager is busy, then
  // map its last status. Answers 1 for status 0.
  int UpdateStatus();
};
