// The console's storage-device manager: one memory-card device (slot A),
// polled every frame. It also answers the script tokenizer's "MEM" sources
// with the script of a save on the card.
#pragma once

#include "engine/Storage/CAMAVOStorageDeviceManager.h"

class CMAVOStorageDeviceManagerConsole : public CAMAVOStorageDeviceManager {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Creates its device and sets the tokenizer's card-script loader.
  CMAVOStorageDeviceManagerConsole(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOStorageDeviceManagerConsole() override;

  // CARDInit, then one memory-card device (state 0, no card) as a child.
  void CreateDevices() override;
  int IsBusy() override { return 0; }
  // The probe of device 0.
  int PreStage1(u32 argument) override;

  // The text of "details.kec" of the save named saveName on the device of
  // that index (MAVOAlloc'd, zero-terminated), or null.
  static char* LoadCardScript(u32 device, const char* saveName);
};
