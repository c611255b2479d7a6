// A save on a storage device, made by the device's scan for every card file
// of this game: its object id is the card file number, its file name the
// card file's name, and its description the save's name ("ZarmindaleSave",
// a track's name, or "Corrupt").
#pragma once

#include "engine/Storage/CMAVOStorageDeviceFile.h"

class CMAVOStorageDeviceSaveGame : public CMAVOStorageDeviceFile {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The scan's save: a child of the device.
  static CMAVOStorageDeviceSaveGame* Create(CAMAVOStorageDevice* device, s32 fileNumber, const char* fileName,
                                            const char* description);

  CMAVOStorageDeviceSaveGame(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOStorageDeviceSaveGame() override = default;

  CMAVOString description;
  CMAVOString third;
};
