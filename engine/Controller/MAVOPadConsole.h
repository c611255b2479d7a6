// A console controller on one port. Each frame (pre-stage 1, after its
// manager has polled the ports) it asks the manager for its port's status
// and decodes it; a port without a controller clears the device.
#pragma once

#include "engine/Controller/AMAVOPadDevice.h"
#include "platform/pad/pad.h"

class CMAVOPadConsole : public CAMAVOPadDevice {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Named "Controller Device N", N counting the live console devices
  // including this one.
  CMAVOPadConsole(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOPadConsole() override = default;

  int PreStage1(u32 argument) override;
  // The decode of the last status into the input table and the records.
  void Update() override;
  // Exactly 0.0 stops the motor hard; any other strength starts it.
  void Rumble(f32 strength) override;

  void SetStatus(const PADStatus& value) { status = value; }
  const PADStatus& GetStatus() const { return status; }

 private:
  PADStatus status;  // the last status copied from the poller
};
