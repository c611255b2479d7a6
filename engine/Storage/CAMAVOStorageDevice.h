// A storage device: a small file interface (open by name, read, write,
// seek, tell, close, delete, format, free space) and the list of saves its
// last scan found. Every operation reports through the manager's last status
// and the device state; the memory card is the one implementation.
#pragma once

#include "engine/Mem/array.h"
#include "engine/System/MAVOString.h"
#include "engine/System/mavokelscript.h"

class CAMAVOStorageDeviceManager;
class CMAVOStorageDeviceSaveGame;

// Device states.
enum : u32 {
  MAVO_DEVICE_NO_CARD = 0,
  MAVO_DEVICE_UNFORMATTED = 1,  // not produced by the memory card
  MAVO_DEVICE_READY = 2,
  MAVO_DEVICE_WRONG_DEVICE = 3,
  MAVO_DEVICE_ENCODING = 4,
  MAVO_DEVICE_DAMAGED = 5,
  MAVO_DEVICE_SAVE_DAMAGED = 6,  // a save's length or checksum is wrong, or no save matched
  MAVO_DEVICE_IO_ERROR = 7,
};

// Open modes.
enum : u32 { MAVO_STORAGE_READ = 0, MAVO_STORAGE_WRITE = 1, MAVO_STORAGE_CREATE = 2 };
// Seek origins.
enum : u32 { MAVO_SEEK_CURRENT = 0, MAVO_SEEK_END = 1, MAVO_SEEK_START = 2 };

class CAMAVOStorageDevice : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);  // abstract: null
  static void InitScript(CMAVOKelRegistration* registration);

  // The device's manager is its parent; pre-stage 1 only.
  CAMAVOStorageDevice(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CAMAVOStorageDevice() override;

  virtual void AddFile(CMAVOKel* object);
  virtual void AddSaveGame(CMAVOStorageDeviceSaveGame* save);
  virtual int HasSpaceFor(u32 dataSize);
  virtual int HasSpaceToReplace(u32 dataSize, u32 existingSize);
  virtual int LacksSpaceFor(u32 dataSize);
  virtual void Close(s32 handle);
  // The current save name (see CMAVOStorageDeviceConsole.h).
  virtual void SetComment(const char* text);
  virtual void Delete(const char* fileName);
  virtual void DeleteSave(const char* name);
  virtual void Flush(s32 handle);
  virtual void Format();
  virtual u32 GetFreeSpace();
  virtual CMAVOString GetComment();
  virtual CMAVOKel* GetFile(u32 index);
  virtual u32 GetFileCount();
  virtual u32 GetSaveGameCount();
  virtual CMAVOStorageDeviceSaveGame* GetSaveGame(u32 index);
  virtual void Open(const char* fileName, s32* handle, u32 mode);
  virtual void FindSave(const char* description);
  // Deletes every object of the list (last first) and empties it.
  virtual void DeleteFiles();
  virtual void DeleteSaveGames();
  virtual void Read(s32 handle, void* buffer, u32 size);
  virtual void Scan();
  virtual void Seek(s32 handle, s32 offset, u32 whence);
  virtual void SetCommentString(const CMAVOString& text);
  virtual u32 Tell(s32 handle);
  virtual void Write(s32 handle, const void* data, u32 size);

  CAMAVOStorageDeviceManager* GetManager() const { return manager; }
  u32 GetState() const { return deviceState; }
  // Sets the manager's last status.
  void SetLastStatus(u32 status);

  MAVOArray<CMAVOKel*> fileList;
  MAVOArray<CMAVOStorageDeviceSaveGame*> saveList;
  CAMAVOStorageDeviceManager* manager;
  u32 deviceState = 0;
};
