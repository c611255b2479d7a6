/*
 * Brings the controller ports up and keeps their records fresh. The constructor runs Initialise,
 * which resets the ports, waits, throws one read away and makes the devices; PreStage1 then
 * refreshes the shared poll records each frame, and ReadDeviceStatus copies a port's record into
 * its device. Device ids are pad index + 1 throughout, so they start at 1.
 */
#include "engine/Controller/MAVOPadManagerConsole.h"

#include "engine/Controller/MAVOPadConsole.h"
#include "engine/Controller/MAVOPadPoll.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"

namespace {

constexpr u32 kConsoleDigitalCount = 12;
constexpr u32 kConsoleAnalogueCount = 4;
// How long the controllers are given to settle after start-up.
constexpr OSTime kSettleMilliseconds = 20;

}  // namespace

MAVO_DEFINE_CREATE(CMAVOPadManagerConsole)

void CMAVOPadManagerConsole::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPadManager::ms_classId, nullptr);
}

CMAVOPadManagerConsole::CMAVOPadManagerConsole(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPadManager(parent, registration) {
  name = CMAVOString("Controller Manager");
  Initialise();
}

int CMAVOPadManagerConsole::PreStage1(u32) {
  PadPollRead();
  deviceCount = PAD_MAX_CONTROLLERS;
  return MAVO_STAGE_CONTINUE;
}

int CMAVOPadManagerConsole::CreateDevice(u32 padIndex, u32 port, u32 deviceKind, u32 digitalCount, u32 analogueCount) {
  auto* device = static_cast<CMAVOPadConsole*>(CMAVOPadConsole::Create(this));
  if (device == nullptr) return 0;
  device->SetPadIndex(padIndex);
  device->SetPort(port);
  device->SetKind(deviceKind);
  device->id = static_cast<s32>(padIndex + 1);
  device->SetDigitalCount(digitalCount);
  device->SetAnalogueCount(analogueCount);
  device->Reset();
  return 0;
}

void CMAVOPadManagerConsole::Initialise() {
  // A second run has to start without devices, as the ids are handed out from 1 again and FindById
  // would meet duplicates.
  if (deviceCount != 0) DeleteAllChildren();
  u32 padIndex = 0;
  PADInit();
  PadPollInit(kStartupPortMask, 0);
  // The controllers settle for about 20 ms; each turn waits (in
  // deterministic time a whole retrace), as reading the clock moves nothing.
  const OSTime start = OSGetTime();
  while (OSGetTime() - start < OSMillisecondsToTicks(kSettleMilliseconds)) HostWaitStep();
  u32 discarded = 0;
  PadPollDiscard(&discarded);
  for (u32 port = 0; port < PAD_MAX_CONTROLLERS; ++port) {
    // This port's bit and every lower port's.
    const u32 testMask = static_cast<u32>(static_cast<s32>(0x80000000u) >> port);
    CreateDevice(padIndex, port, MAVO_PAD_KIND_PAD, kConsoleDigitalCount, kConsoleAnalogueCount);
    CAMAVOPadDevice* device = FindById(static_cast<s32>(padIndex + 1));
    // Shifting the signed value copies the top bit down: port 2 gives 0xE0000000, which meets the
    // mask 0xC0000000, so its device stays and the next port takes the next index.
    if ((kStartupPortMask & testMask) != 0) {
      ++padIndex;
    } else {
      delete device;  // the next port reuses the index
    }
  }
  deviceCount = padIndex;
}

int CMAVOPadManagerConsole::ReadDeviceStatus(u32 port, u32 padIndex) {
  CAMAVOPadDevice* device = FindById(static_cast<s32>(padIndex + 1));
  if (device == nullptr) return 1;
  const PADStatus* record = PadPollStatus(port);
  if (record == nullptr || record->err == PAD_ERR_NO_CONTROLLER) return 0;
  // Any other error, such as a failed transfer, leaves the device with its last status but still
  // returns 1.
  if (record->err == PAD_ERR_NONE && device->IsA(CMAVOPadConsole::ms_classId)) {
    static_cast<CMAVOPadConsole*>(device)->SetStatus(*record);
  }
  return 1;
}
