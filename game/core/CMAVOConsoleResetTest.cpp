#include "game/core/CMAVOConsoleResetTest.h"

#include "engine/Storage/CMAVOStorageDeviceConsole.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "platform/os/OSHost.h"
#include "platform/vi/vi.h"

MAVO_DEFINE_CREATE(CMAVOConsoleResetTest)

void CMAVOConsoleResetTest::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

CMAVOConsoleResetTest::CMAVOConsoleResetTest(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  if (ms_setupPending.load() != 0) SetUp();
}

int CMAVOConsoleResetTest::PreStage1(u32) { return MAVO_STAGE_CONTINUE; }

void CMAVOConsoleResetTest::SetUp() {
  OSReport(" init thread !!\n");
  OSCreateAlarm(&ms_alarm);
  OSSetPeriodicAlarm(&ms_alarm, OSGetTime(), PollPeriod(), OnAlarm);
  // In place of the reset thread: the main thread's safe points.
  HostGetHooks().safePointCheck = CheckResetRequest;
  ms_setupCount.fetch_add(1);
  ms_setupPending.store(0);
}

void CMAVOConsoleResetTest::OnAlarm(OSAlarm*, OSContext*) {
  const bool down = OSGetResetButtonState() != 0;
  if (ms_buttonState.load() == 0 && down) ms_buttonState.store(1);
  if (ms_buttonState.load() == 1 && !down) ms_buttonState.store(2);
  if (StorageCardBusy.load() == 0 && ms_buttonState.load() == 2) {
    OSCancelAlarm(&ms_alarm);
    ms_resetRequested.store(1);
  }
}

void CMAVOConsoleResetTest::CheckResetRequest() {
  // The save flag is read again here, on the thread that writes it: a save
  // that began after the alarm's check holds the reset back until it ends.
  if (ms_resetRequested.load() == 0 || StorageCardBusy.load() != 0) return;
  ms_resetRequested.store(0);
  PerformReset();
}

void CMAVOConsoleResetTest::PerformReset() {
  OSReport(" called \n");
  OSCancelAlarm(&ms_alarm);
  VISetBlack(TRUE);
  VIFlush();
  VIWaitForRetrace();
  OSResetSystem(0, 0, FALSE);
}

void CMAVOConsoleResetTest::ResetStateForTest() {
  OSCancelAlarm(&ms_alarm);
  HostGetHooks().safePointCheck = nullptr;
  ms_setupPending.store(1);
  ms_buttonState.store(0);
  ms_resetRequested.store(0);
  ms_setupCount.store(0);
}
