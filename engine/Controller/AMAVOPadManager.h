// The pad manager: owns the pad devices (its children) and answers which
// device a mapper or dispatcher reads. The one instance is named
// "Controller Manager"; others find it by that name (CAMAVOPadManager::Find).
#pragma once

#include "engine/Controller/AMAVOPadDevice.h"

class CAMAVOPadManager : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static void InitScript(CMAVOKelRegistration* registration);

  // The live manager named "Controller Manager" (subclasses included), or
  // null.
  static CAMAVOPadManager* Find();

  // Runs pre-stage 1 only and hands only pre-stage 1 to its devices.
  CAMAVOPadManager(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CAMAVOPadManager() override = default;

  // The number of devices with ids 1 .. device count that are connected.
  virtual u32 CountConnected();
  // The device with that object id in the manager's subtree, or null.
  virtual CAMAVOPadDevice* FindById(s32 deviceId);
  // The first child device of that kind, or null.
  virtual CAMAVOPadDevice* FindFirstOfKind(u32 deviceKind);
  // The port of the child device whose pad index is pad number - 1; 0 when
  // there is none.
  virtual u32 GetPortOfPad(u32 padNumber);
  // Two hooks that do nothing; nobody calls them.
  virtual int SpareHookA();
  virtual int SpareHookB();
  // Kind 1 with a pad number: the device of that id; kind 1 with pad number
  // 0 or any other kind: the first device of the kind.
  virtual CAMAVOPadDevice* FindDevice(u32 deviceKind, u32 padNumber);
  // FindDevice, then the device's accessor; null or 0 without a device.
  virtual CMAVOPadAnalogueState* GetAnalogueOf(u32 deviceKind, u32 padNumber, u32 index);
  virtual CMAVOPadDigitalState* GetInputStatesOf(u32 deviceKind, u32 padNumber);
  virtual u32 GetAnalogueCountOf(u32 deviceKind, u32 padNumber);
  virtual u32 GetDigitalCountOf(u32 deviceKind, u32 padNumber);
  // 1 when the device with id port + 1 exists, sits on that port and is
  // connected.
  virtual int IsPadConnected(u32 port);
  virtual void GetPointerXY(u32* x, u32* y);
  virtual u32 GetDeviceCount();
  virtual void SetDeviceCount(u32 count);

 protected:
  u32 deviceCount = 0;
  u32 pointerX = 0;
  u32 pointerY = 0;
};
