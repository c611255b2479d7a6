// Host stand-in for the console's OS alarms, reset button and system reset,
// with their host controls.
//
// An alarm calls its handler at interrupt level (holding the interrupt lock)
// when the clock reaches its time: in real mode from the retrace timer
// thread, in deterministic mode from the main thread's wait steps as the
// clock steps, so an alarm fires on schedule in clock time. A handler never
// runs inside the call that arms the alarm.
#pragma once

#include <string>
#include <vector>

#include "platform/os/os.h"

struct OSContext;
struct OSAlarm;
using OSAlarmHandler = void (*)(OSAlarm* alarm, OSContext* context);
struct OSAlarm {
  OSAlarmHandler handler = nullptr;
  OSTime fire = 0;    // the clock time of the next call
  OSTime period = 0;  // 0: a one-off alarm
  bool armed = false;
};
// Makes the alarm idle.
void OSCreateAlarm(OSAlarm* alarm);
// Arms the alarm to call handler at start + n * period, first at the earliest
// such time after the present.
void OSSetPeriodicAlarm(OSAlarm* alarm, OSTime start, OSTime period, OSAlarmHandler handler);
// Disarms the alarm; cancelling an idle alarm does nothing.
void OSCancelAlarm(OSAlarm* alarm);

// Whether the reset button is held down (host: HostSetResetButton).
BOOL OSGetResetButtonState();
// Restarts the program (host: see HostHooks::resetSystem). Returns only when
// a test hook replaces the restart.
void OSResetSystem(int reset, u32 resetCode, BOOL forceMenu);

// ---- Host controls -----------------------------------------------------------

// Calls the handler of every armed alarm whose time has come (at interrupt
// level); the wait steps and the real-mode timer call it.
void HostRunAlarms();

// The reset button's state as OSGetResetButtonState reports it (the window's
// reset key, the program's --press-reset, tests).
void HostSetResetButton(bool down);
// What OSResetSystem does: by default the program is executed again, as
// /proc/self/exe with the arguments set here (argument 0 first), so every
// static starts fresh as after a console reset. HostHooks::resetSystem
// replaces that.
void HostSetRestartArguments(const std::vector<std::string>& arguments);
// Executes the program again with the restart arguments (what
// OSResetSystem does without a hook; a hook that only looks on calls it).
[[noreturn]] void HostRestartProgram();
