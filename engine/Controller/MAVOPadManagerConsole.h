// The console pad manager, made once under the root at start-up (before any
// script runs). It creates one console device per port and polls the ports
// once a frame, before its devices decode them.
#pragma once

#include "engine/Controller/AMAVOPadManager.h"

class CMAVOPadManagerConsole : public CAMAVOPadManager {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // The ports whose devices stay at start-up: ports 0 and 1, and, as each
  // port is tested with its own and every lower port's bit, all four.
  static constexpr u32 kStartupPortMask = 0xC0000000u;

  // Named "Controller Manager"; initialises the controllers.
  CMAVOPadManagerConsole(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOPadManagerConsole() override = default;

  // Polls the ports; the device count is 4 from then on.
  int PreStage1(u32 argument) override;

  // A console device under the manager with id pad index + 1, the counts
  // set and its tables cleared. Returns 0.
  virtual int CreateDevice(u32 padIndex, u32 port, u32 deviceKind, u32 digitalCount, u32 analogueCount);
  // Starts the controller layer, waits about 20 ms for it, drops one read
  // and creates the devices.
  virtual void Initialise();
  // 1 to keep the device (its status copied when the port delivered one),
  // 0 when the port has no controller.
  virtual int ReadDeviceStatus(u32 port, u32 padIndex);
};
