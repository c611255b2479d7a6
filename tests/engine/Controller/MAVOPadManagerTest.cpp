// Pad devices, the pad manager and the pad poller.
#include <gtest/gtest.h>

#include <functional>

#include "tests/engine/Controller/pad_test_support.h"

namespace {

using padtest::PadTest;

// Reads the current flag of ids 0 to count - 1 straight from the device's table without a bounds
// check, so count must not exceed the table's length. The callers here pass 20, which covers ids 0
// to 19.
std::vector<u32> CurrentInputs(CAMAVOPadDevice* device, u32 count) {
  std::vector<u32> out;
  for (u32 i = 0; i < count; ++i) out.push_back(device->GetInputStates()[i].current);
  return out;
}

TEST_F(PadTest, EachButtonBitFillsItsInputId) {
  static const struct {
    u16 bit;
    u32 input;
  } kCases[] = {
      {PAD_BUTTON_LEFT, 0}, {PAD_BUTTON_RIGHT, 1}, {PAD_BUTTON_UP, 2},     {PAD_BUTTON_DOWN, 3},
      {PAD_BUTTON_B, 4},    {PAD_BUTTON_X, 5},     {PAD_BUTTON_Y, 6},      {PAD_BUTTON_A, 7},
      {PAD_TRIGGER_L, 8},   {PAD_TRIGGER_R, 9},    {PAD_BUTTON_START, 12}, {PAD_TRIGGER_Z, 13},
  };
  MakeManager();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    // Connect clears the whole port status before setting the buttons, so the bit of the previous
    // case is already released in this frame.
    pads.Connect(0, c.bit);
    Frame();
    // The full table is compared, not just the expected id, so a bit that also sets a second input
    // fails the case.
    std::vector<u32> expected(20, 0);
    expected[c.input] = 1;
    EXPECT_EQ(CurrentInputs(Device(1), 20), expected);
  }
  // Every bit at once still leaves ids 10, 11 and 14-19 up.
  pads.Connect(0, 0xFFFF);
  Frame();
  const std::vector<u32> all = CurrentInputs(Device(1), 20);
  EXPECT_EQ(all, (std::vector<u32>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0}));
}

TEST_F(PadTest, SticksAndTriggersDecodeWithTruncation) {
  // The two member pointers choose which integer field and which float field a case checks, so one
  // loop can cover both the stick components and the trigger value. Records 0 and 1 are the main
  // stick and the C stick, 2 and 3 the left and right trigger.
  struct Case {
    const char* what;
    std::function<void(PADStatus&)> set;
    u32 record;
    s32 CMAVOPadAnalogueState::*raw;
    s32 expected;
    f32 CMAVOPadAnalogueState::*normalised;
    f32 expectedNormalised;
  };
  using A = CMAVOPadAnalogueState;
  // The scale that takes 78 to 137 is at least 1.756 per unit, so an input of 1 comes to more than
  // 1.75 and still reads 1: the fraction is cut, not rounded. Since -1 reads -1, the cut goes
  // toward zero. Both y axes change sign, so up is negative, and a pulled trigger is negative too.
  // The normalised value is the truncated integer over 127 and is not limited to 1: 137 / 127 is
  // about 1.079.
  const Case kCases[] = {
      {"stick x 78", [](PADStatus& s) { s.stickX = 78; }, 0, &A::x, 137, &A::normalisedX, 137.0f / 127.0f},
      {"stick x 1", [](PADStatus& s) { s.stickX = 1; }, 0, &A::x, 1, &A::normalisedX, 1.0f / 127.0f},
      {"stick x -1", [](PADStatus& s) { s.stickX = -1; }, 0, &A::x, -1, &A::normalisedX, -1.0f / 127.0f},
      {"stick y 78 (up)", [](PADStatus& s) { s.stickY = 78; }, 0, &A::y, -137, &A::normalisedY, -137.0f / 127.0f},
      {"c stick x 59", [](PADStatus& s) { s.substickX = 59; }, 1, &A::x, 137, &A::normalisedX, 137.0f / 127.0f},
      {"c stick y -59", [](PADStatus& s) { s.substickY = -59; }, 1, &A::y, 137, &A::normalisedY, 137.0f / 127.0f},
      {"left trigger 100", [](PADStatus& s) { s.triggerLeft = 100; }, 2, &A::value, -100, &A::normalisedValue,
       -100.0f / 127.0f},
      {"right trigger 127", [](PADStatus& s) { s.triggerRight = 127; }, 3, &A::value, -127, &A::normalisedValue, -1.0f},
  };
  MakeManager();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Zeroes the port first, so the axis set by the previous case cannot leak into this one.
    pads.Connect(0);
    c.set(pads.ports[0]);
    Frame();
    const CMAVOPadAnalogueState* record = Device(1)->GetAnalogue(c.record);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->*c.raw, c.expected);
    EXPECT_FLOAT_EQ(record->*c.normalised, c.expectedNormalised);
  }
  EXPECT_NEAR(137.0f / 127.0f, 1.0787f, 1e-4f);
  EXPECT_NEAR(-100.0f / 127.0f, -0.787f, 1e-3f);
  // There are four records, 0 to 3, and the first index past them gives null.
  EXPECT_EQ(Device(1)->GetAnalogue(4), nullptr);
}

TEST_F(PadTest, StartUpMakesFourDevicesWhateverIsConnected) {
  for (s32 p = 0; p < PAD_MAX_CONTROLLERS; ++p) pads.Error(p, PAD_ERR_NO_CONTROLLER);
  MakeManager();
  EXPECT_EQ(manager->name, CMAVOString("Controller Manager"));
  EXPECT_EQ(manager->GetDeviceCount(), 4u);
  // Following the sibling chain four steps to null checks that the devices are linked as the
  // manager's children, independently of its own count.
  EXPECT_EQ(manager->First()->GetNextSibling()->GetNextSibling()->GetNextSibling()->GetNextSibling(), nullptr);
  // The layer was started, reset on ports 0 and 1 and read once before any
  // device exists.
  const std::vector<HostPadCall> calls = HostPadCalls();
  // Stops the test here if fewer calls were recorded, because the next lines index the first four.
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0], (HostPadCall{HostPadCall::kInit}));
  EXPECT_EQ(calls[1], (HostPadCall{HostPadCall::kReset, 0xC0000000u}));
  EXPECT_EQ(calls[2], (HostPadCall{HostPadCall::kRead}));
  EXPECT_EQ(calls[3], (HostPadCall{HostPadCall::kClamp}));
  EXPECT_EQ(HostPadReadCount(), 1u);
  Frame();
  for (s32 id = 1; id <= 4; ++id) {
    SCOPED_TRACE(id);
    CMAVOPadConsole* device = Device(id);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->name, CMAVOString(("Controller Device " + std::to_string(id)).c_str()));
    // Device ids start at 1 while ports start at 0, so each device serves port id - 1.
    EXPECT_EQ(device->GetPort(), static_cast<u32>(id - 1));
    EXPECT_EQ(device->GetPadIndex(), static_cast<u32>(id - 1));
    EXPECT_EQ(device->GetKind(), MAVO_PAD_KIND_PAD);
    EXPECT_EQ(device->GetDigitalCount(), 12u);
    EXPECT_EQ(device->GetAnalogueCount(), 4u);
    EXPECT_EQ(device->GetConnectionState(), MAVO_PAD_NOT_CONNECTED);
  }
  EXPECT_EQ(manager->CountConnected(), 0u);
}

// Ports 1 and 2 need no setup, since the pad source starts with ports 1 to 3 empty. Only port 0
// has to be disconnected by hand.
TEST_F(PadTest, ManagerLookupsWithAControllerOnPortThreeOnly) {
  pads.Error(0, PAD_ERR_NO_CONTROLLER);
  pads.Connect(3, PAD_BUTTON_A);
  MakeManager();
  Frame();
  for (s32 id = 1; id <= 3; ++id) EXPECT_EQ(Device(id)->GetConnectionState(), MAVO_PAD_NOT_CONNECTED) << id;
  EXPECT_EQ(Device(4)->GetConnectionState(), MAVO_PAD_CONNECTED);
  EXPECT_EQ(Device(4)->GetInputStates()[7].current, 1u);
  EXPECT_EQ(manager->CountConnected(), 1u);
  // IsPadConnected takes a port from 0 to 3, whereas GetPortOfPad below takes a device id from 1
  // to 4. The same controller is therefore 3 here and 4 there.
  EXPECT_EQ(manager->IsPadConnected(3), 1);
  EXPECT_EQ(manager->IsPadConnected(1), 0);
  EXPECT_EQ(manager->IsPadConnected(4), 0);
  EXPECT_EQ(manager->GetPortOfPad(4), 3u);
  // An unknown id gives 0, which is also the port of pad 1, so the result alone cannot tell a
  // caller that the lookup failed.
  EXPECT_EQ(manager->GetPortOfPad(9), 0u);
  // Pad number 0 finds the same device as pad number 1. From 1 upward the number equals the device
  // id, and a number past the last device gives null.
  EXPECT_EQ(manager->FindDevice(MAVO_PAD_KIND_PAD, 0), Device(1));
  EXPECT_EQ(manager->FindDevice(MAVO_PAD_KIND_PAD, 3), Device(3));
  EXPECT_EQ(manager->FindDevice(MAVO_PAD_KIND_PAD, 5), nullptr);
  EXPECT_EQ(manager->FindDevice(MAVO_PAD_KIND_KEYBOARD, 1), nullptr);
  EXPECT_EQ(manager->FindDevice(MAVO_PAD_KIND_MOUSE, 0), nullptr);
  EXPECT_EQ(manager->GetInputStatesOf(MAVO_PAD_KIND_KEYBOARD, 0), nullptr);
  EXPECT_EQ(manager->GetDigitalCountOf(MAVO_PAD_KIND_PAD, 4), 12u);
  EXPECT_EQ(manager->GetAnalogueCountOf(MAVO_PAD_KIND_MOUSE, 0), 0u);
  // The arguments are the kind, the pad number and the record index, so this asks for record 3 of
  // pad 4.
  EXPECT_EQ(manager->GetAnalogueOf(MAVO_PAD_KIND_PAD, 4, 3), Device(4)->GetAnalogue(3));
  // The manager's own id (0) names no device.
  EXPECT_EQ(manager->FindById(0), nullptr);
  // A device moved to another port is no longer that port's pad.
  Device(2)->SetPort(3);
  EXPECT_EQ(manager->IsPadConnected(1), 0);
  EXPECT_EQ(CAMAVOPadManager::Find(), manager);
}

TEST_F(PadTest, ATransferErrorKeepsTheLastStatusWithoutEdges) {
  pads.Connect(0, PAD_BUTTON_A);
  pads.ports[0].stickX = 40;
  MakeManager();
  Frame();
  // The reference stays valid over the frames below because the device updates its table in place.
  CMAVOPadDigitalState& a = Device(1)->GetInputStates()[7];
  EXPECT_EQ(a.current, 1u);
  EXPECT_EQ(a.previous, 0u);
  // Error also zeroes the port's buttons and sticks. The held A and the stick value checked next
  // can therefore only come from the status the device kept.
  pads.Error(0, PAD_ERR_TRANSFER);
  Frame();
  EXPECT_EQ(Device(1)->GetConnectionState(), MAVO_PAD_CONNECTED);
  EXPECT_EQ(a.current, 1u);
  // Previous still advances to 1 on a failed read, so a held button does not look newly pressed.
  // The release shows up only with the next good read, as current 0 and previous 1.
  EXPECT_EQ(a.previous, 1u);
  EXPECT_EQ(Device(1)->GetAnalogue(0)->x, 70);
  // Not ready: the same.
  pads.Error(0, PAD_ERR_NOT_READY);
  Frame();
  EXPECT_EQ(a.current, 1u);
  EXPECT_EQ(a.previous, 1u);
  pads.Connect(0);
  Frame();
  EXPECT_EQ(a.current, 0u);
  EXPECT_EQ(a.previous, 1u);
}

TEST_F(PadTest, ALostControllerClearsItsDeviceAndItsPortIsResetWhileAway) {
  pads.Connect(2, PAD_BUTTON_B);
  pads.ports[2].triggerLeft = 50;
  MakeManager();
  Frame();
  CMAVOPadConsole* device = Device(3);
  EXPECT_EQ(device->GetInputStates()[4].current, 1u);
  // Drops the calls made at start-up and in the first frame, so that only resets issued while the
  // controller is away are counted.
  HostPadClearCalls();
  pads.Error(2, PAD_ERR_NO_CONTROLLER);
  // The first lost frame already shows previous as 0 although B was down the frame before, so
  // losing a controller produces no release edge. The second frame shows that the cleared state
  // lasts.
  for (int frame = 0; frame < 2; ++frame) {
    Frame();
    EXPECT_EQ(device->GetConnectionState(), MAVO_PAD_NOT_CONNECTED);
    EXPECT_EQ(device->GetInputStates()[4].current, 0u);
    EXPECT_EQ(device->GetInputStates()[4].previous, 0u);
    EXPECT_EQ(device->GetAnalogue(2)->value, 0);
    EXPECT_EQ(device->GetAnalogue(2)->normalisedValue, 0.0f);
  }
  // Ports 1 and 3 never delivered anything after start-up, so only ports
  // that were seen (0 and 1 at start-up, 2 since) are reset; port 0 is
  // connected.
  std::vector<HostPadCall> resets;
  for (const HostPadCall& call : HostPadCalls()) {
    if (call.kind == HostPadCall::kReset) resets.push_back(call);
  }
  // Both absent ports go into one mask and one call. The call is repeated in each of the two
  // frames, hence two equal entries.
  const HostPadCall expected{HostPadCall::kReset, PADChannelBit(1) | PADChannelBit(2)};
  EXPECT_EQ(resets, (std::vector<HostPadCall>{expected, expected}));
  pads.Connect(2, PAD_BUTTON_B);
  Frame();
  EXPECT_EQ(device->GetConnectionState(), MAVO_PAD_CONNECTED);
  EXPECT_EQ(device->GetInputStates()[4].current, 1u);
  // The loss cleared the history, so a B held while reconnecting counts as a new press.
  EXPECT_EQ(device->GetInputStates()[4].previous, 0u);
}

TEST_F(PadTest, RumbleStrengthZeroStopsHardAnythingElseRumbles) {
  MakeManager();
  HostPadClearCalls();
  // Device 2 sits on port 1, which is the motor number checked below.
  Device(2)->Rumble(0.01f);
  EXPECT_TRUE(HostPadMotorOn(1));
  Device(2)->Rumble(0.0f);
  EXPECT_FALSE(HostPadMotorOn(1));
  // Negative zero compares equal to zero, so it must stop the motor as well. The call is recorded
  // even though the motor is already off, so repeated stops are not filtered out.
  Device(2)->Rumble(-0.0f);
  EXPECT_EQ(HostPadCalls(), (std::vector<HostPadCall>{{HostPadCall::kControlMotor, 1, PAD_MOTOR_RUMBLE},
                                                      {HostPadCall::kControlMotor, 1, PAD_MOTOR_STOP_HARD},
                                                      {HostPadCall::kControlMotor, 1, PAD_MOTOR_STOP_HARD}}));
}

TEST_F(PadTest, AScriptedRunReachesTheDevicesAtItsReads) {
  HostPadScript script;
  // Each script line gives the read number, the port and the buttons held from then on. A port
  // without a new line keeps its state, which is why B is still down at read 3.
  ASSERT_TRUE(script.Parse("0 0 a\n1 0\n2 0 b\n3 1 x\n", "run.pad", nullptr));
  HostPadSetSource(&script);
  MakeManager();  // read 0, the start-up's discarded read: A is never seen
  std::vector<std::string> seen;
  for (int frame = 1; frame <= 3; ++frame) {
    Frame();
    // The digits are pad 1's A, pad 1's B, pad 2's connection state and pad 2's X. The third digit
    // is 3 while pad 2 is absent and 1 once it appears, so the last frame reads 0111.
    seen.push_back(std::to_string(Device(1)->GetInputStates()[7].current) +
                   std::to_string(Device(1)->GetInputStates()[4].current) +
                   std::to_string(Device(2)->GetConnectionState()) +
                   std::to_string(Device(2)->GetInputStates()[5].current));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"0030", "0130", "0111"}));
}

TEST_F(PadTest, ADeviceWithoutAManagerSkipsItsUpdate) {
  MakeManager();
  pads.Connect(0, PAD_BUTTON_X);
  Frame();
  CMAVOPadConsole* device = Device(1);
  // Moving the device under the container takes it away from the manager it would get its status
  // from.
  top->MoveToBack(device);
  pads.Connect(0);
  // The port is now idle, so a working update would release X. The unchanged state below shows
  // that the device kept its old values instead of reading or clearing.
  device->RunStage1(MAVO_ALLSTAGES, 0);
  EXPECT_EQ(device->GetConnectionState(), MAVO_PAD_CONNECTED);
  EXPECT_EQ(device->GetInputStates()[5].current, 1u);
}

}  // namespace
