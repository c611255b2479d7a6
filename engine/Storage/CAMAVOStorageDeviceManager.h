// The storage-device manager: owns the storage devices (as its children),
// keeps the last storage status of every device operation, and polls its
// devices each frame in its pre-stage 1.
#pragma once

#include "engine/Mem/array.h"
#include "engine/System/mavokelscript.h"

class CAMAVOStorageDevice;

// Storage status codes: the manager's last status.
enum : u32 {
  MAVO_STORAGE_OK = 0,
  MAVO_STORAGE_NO_SPACE = 1,
  MAVO_STORAGE_EXISTS = 2,  // not produced by the memory card
  MAVO_STORAGE_NOT_FOUND = 3,
  MAVO_STORAGE_WRITE_FAILED = 4,
  MAVO_STORAGE_READ_FAILED = 5,
  MAVO_STORAGE_READ_NOTHING = 6,
  MAVO_STORAGE_DELETE_FAILED = 7,
  MAVO_STORAGE_FORMAT_FAILED = 8,
  MAVO_STORAGE_SCAN_FAILED = 9,
  MAVO_STORAGE_UNUSABLE = 10,
};

class CAMAVOStorageDeviceManager : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);  // abstract: null
  static void InitScript(CMAVOKelRegistration* registration);

  // Becomes the global StorageManagerInstance; pre-stage 1 only.
  CAMAVOStorageDeviceManager(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CAMAVOStorageDeviceManager() override;

  virtual void CreateDevices();
  virtual void ClearStatus();
  virtual CAMAVOStorageDevice* GetDevice(u32 index);
  // Runs the pre-stage 1 (a poll of the devices) now, then WaitReady.
  virtual void Refresh();
  virtual int WaitReady();
  virtual int IsBusy();

  // The base manager polls nothing.
  int PreStage1(u32 argument) override;

  u32 GetDeviceCount() const { return deviceList.size(); }

  MAVOArray<CAMAVOStorageDevice*> deviceList;
  u32 refresh = 0;
  u32 lastStatus = MAVO_STORAGE_OK;
  u32 waitFlag = 1;
};

// The manager game code and the script tokenizer reach the devices through.
extern CAMAVOStorageDeviceManager* StorageManagerInstance;
