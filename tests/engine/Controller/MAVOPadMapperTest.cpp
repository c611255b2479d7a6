// Pad mappers and mapping groups.
#include <gtest/gtest.h>

#include "tests/engine/Controller/pad_test_support.h"
#include "tests/support/HooksGuard.h"

namespace {

using padtest::PadTest;

// The value FrameTime returns. Changing it has no effect on a mapper until FrameTime is installed
// as the hook.
f32 s_frameTime = 0.0f;
f32 FrameTime() { return s_frameTime; }

TEST_F(PadTest, AChordIsDownOnlyWhileEveryInputIsDown) {
  MakeManager();
  Read(
      "class CMAVOPadMapper { name \"chord\" device pad digital pad_button_a digital pad_button_b }\n"
      "class CMAVOPadMapper { name \"nodigital\" device pad analogue left_stick_x }\n"
      "class CMAVOPadMapper { name \"nodevice\" digital pad_button_a analogue left_stick_x }\n");
  auto* chord = Named<CMAVOPadMapper>("chord");
  auto* noDigital = Named<CMAVOPadMapper>("nodigital");
  auto* noDevice = Named<CMAVOPadMapper>("nodevice");
  ASSERT_NE(chord, nullptr);
  EXPECT_EQ(chord->GetDigitalCount(), 2u);
  // The third row shows that an extra button does not break the chord. The fourth shows that
  // releasing one of its two inputs does.
  const struct {
    u16 buttons;
    u32 down;
  } kFrames[] = {
      {PAD_BUTTON_A, 0},
      {PAD_BUTTON_A | PAD_BUTTON_B, 1},
      {PAD_BUTTON_A | PAD_BUTTON_B | PAD_BUTTON_X, 1},
      {PAD_BUTTON_B, 0},
      {0, 0},
  };
  // Carries the expected result of one frame into the next, because WasDown must equal the IsDown
  // of the frame before. It starts at 0 since nothing was down before the first frame.
  u32 wasDown = 0;
  for (const auto& f : kFrames) {
    SCOPED_TRACE(f.buttons);
    pads.Connect(0, f.buttons);
    // Has to follow Connect, which zeroes the sticks. A deflection of 78 reads as 137 / 127.
    pads.ports[0].stickX = 78;
    Frame();
    EXPECT_EQ(chord->IsDown(), f.down);
    EXPECT_EQ(chord->WasDown(), wasDown);
    wasDown = f.down;
    // A mapper with no digital inputs is never down, so an empty list does not count as every
    // input being down.
    EXPECT_EQ(noDigital->IsDown(), 0u);
    EXPECT_FLOAT_EQ(noDigital->GetAnalogueValue(), 137.0f / 127.0f);
    // Without a device line the mapper reads zero for both kinds of input, even in frames where A
    // is held and the stick is deflected.
    EXPECT_EQ(noDevice->IsDown(), 0u);
    EXPECT_EQ(noDevice->GetAnalogueValue(), 0.0f);
    EXPECT_EQ(noDevice->GetDevice(), nullptr);
  }
}

TEST_F(PadTest, PadNumberChoosesTheDevice) {
  pads.Connect(0, PAD_BUTTON_Y);
  pads.Connect(1, PAD_BUTTON_START);
  MakeManager();
  Read(
      "class CMAVOPadMapper { name \"first\" device pad padnumber 0 digital pad_button_y }\n"
      "class CMAVOPadMapper { name \"second\" device pad padnumber 2 digital pad_button_start }\n"
      "class CMAVOPadMapper { name \"second-y\" device pad padnumber 2 digital pad_button_y }\n"
      "class CMAVOPadMapper { name \"absent\" device pad padnumber 7 digital pad_button_y }\n"
      "class CMAVOPadMapper { name \"keys\" device keyboard digital pad_button_y }\n");
  Frame();
  // Pad number 0 gives the first pad, and 2 gives the device with id 2.
  EXPECT_EQ(Named<CMAVOPadMapper>("first")->GetDevice(), Device(1));
  EXPECT_EQ(Named<CMAVOPadMapper>("first")->IsDown(), 1u);
  EXPECT_EQ(Named<CMAVOPadMapper>("second")->GetDevice(), Device(2));
  EXPECT_EQ(Named<CMAVOPadMapper>("second")->IsDown(), 1u);
  // Y is held on pad 1 only, so this fails if the mapper reads any pad but its own.
  EXPECT_EQ(Named<CMAVOPadMapper>("second-y")->IsDown(), 0u);
  EXPECT_EQ(Named<CMAVOPadMapper>("absent")->IsDown(), 0u);
  EXPECT_EQ(Named<CMAVOPadMapper>("keys")->GetDevice(), nullptr);
}

TEST_F(PadTest, EachAnalogueIdReadsItsRecordAndComponent) {
  pads.Connect(0);
  // The inputs decode to 68, -137, -137 and -23 for the sticks and to -127 and -64 for the
  // triggers, each then divided by 127.
  pads.ports[0].stickX = 39;
  pads.ports[0].stickY = 78;
  pads.ports[0].substickX = -59;
  pads.ports[0].substickY = 10;
  pads.ports[0].triggerLeft = 127;
  pads.ports[0].triggerRight = 64;
  MakeManager();
  static const struct {
    const char* id;
    f32 expected;
  } kCases[] = {
      {"left_stick_x", 68.0f / 127.0f},
      {"left_stick_y", -137.0f / 127.0f},
      {"right_stick_x", -137.0f / 127.0f},
      {"right_stick_y", -23.0f / 127.0f},
      {"pad_analogue_lshoulder", -1.0f},
      {"pad_analogue_rshoulder", -64.0f / 127.0f},
      {"7", 0.0f},
  };
  std::vector<CMAVOPadMapper*> mappers;
  for (const auto& c : kCases) {
    Read(std::string("class CMAVOPadMapper { device pad analogue ") + c.id + " }");
    // These mappers have no name, so each is fetched as the container's last child right after it
    // is read. This keeps the list in step with kCases.
    mappers.push_back(static_cast<CMAVOPadMapper*>(top->Last()));
  }
  Frame();
  for (std::size_t i = 0; i < mappers.size(); ++i) {
    SCOPED_TRACE(kCases[i].id);
    // HasAnalogue tells only that an analogue line was given. Id 7 names no record, so it still
    // reports 1 here while its value stays 0.
    EXPECT_EQ(mappers[i]->HasAnalogue(), 1u);
    EXPECT_FLOAT_EQ(mappers[i]->GetAnalogueValue(), kCases[i].expected);
  }
}

TEST_F(PadTest, AMapperSamplesAtTheFrameStartTime) {
  MakeManager();
  s_frameTime = 2.5f;
  Read("class CMAVOPadMapper { name \"timed\" device pad digital pad_button_a }");
  auto* mapper = Named<CMAVOPadMapper>("timed");
  // The time is 0 although s_frameTime already holds 2.5, because the hook is not installed.
  EXPECT_EQ(mapper->GetSampleTime(), 0.0f);  // no time source yet
  const zmtest::HooksGuard<MAVOPadMapperHooks> mapperHooks(MAVOGetPadMapperHooks());
  MAVOGetPadMapperHooks().frameTime = FrameTime;
  pads.Connect(0, PAD_BUTTON_A);
  Frame();
  EXPECT_EQ(mapper->GetSampleTime(), 2.5f);
  // Down in its first frame, yet never down before it.
  EXPECT_EQ(mapper->IsDown(), 1u);
  EXPECT_EQ(mapper->WasDown(), 0u);
  // With the hook removed the sample time falls back to 0 instead of keeping 2.5. A is still held,
  // so WasDown turns 1 in the same frame.
  MAVOGetPadMapperHooks().frameTime = nullptr;
  Frame();
  EXPECT_EQ(mapper->GetSampleTime(), 0.0f);
  EXPECT_EQ(mapper->WasDown(), 1u);
}

TEST_F(PadTest, RumbleGoesToTheMappersDeviceOnly) {
  MakeManager();
  Read(
      "class CMAVOPadMapper { name \"p2\" device pad padnumber 2 }\n"
      "class CMAVOPadMapper { name \"gone\" device pad padnumber 6 }\n");
  Frame();
  HostPadClearCalls();
  Named<CMAVOPadMapper>("gone")->SetRumble(0.5f);
  // A mapper whose pad does not exist makes no motor call at all, rather than falling back to
  // another pad.
  EXPECT_TRUE(HostPadCalls().empty());
  Named<CMAVOPadMapper>("p2")->SetRumble(0.5f);
  // Pad number 2 is the device on port 1, so motor 1 runs.
  EXPECT_TRUE(HostPadMotorOn(1));
  Named<CMAVOPadMapper>("p2")->SetRumble(0.0f);
  EXPECT_FALSE(HostPadMotorOn(1));
}

TEST_F(PadTest, AFifthDigitalInputIsReportedAndIgnored) {
  MakeManager();
  // Must exist before the script is read in order to collect its errors.
  padtest::ErrorLog errors;
  Read(
      "class CMAVOPadMapper { name \"five\" device pad\n"
      "  digital pad_button_a digital pad_button_b digital pad_button_x digital pad_button_y\n"
      "  digital pad_button_start }\n"
      "class CMAVOPadMapper { name \"far\" device pad digital 4000 }\n");
  // The single line is for the fifth input. The out-of-range id 4000 in the second mapper is
  // accepted without a report.
  ASSERT_EQ(errors.lines.size(), 1u);
  EXPECT_NE(errors.lines[0].find("(3) : error: A pad mapping takes at most four digital inputs"), std::string::npos)
      << errors.lines[0];
  auto* five = Named<CMAVOPadMapper>("five");
  EXPECT_EQ(five->GetDigitalCount(), 4u);
  // Start is deliberately not held. If the fifth input had been kept, the chord could not be down.
  pads.Connect(0, PAD_BUTTON_A | PAD_BUTTON_B | PAD_BUTTON_X | PAD_BUTTON_Y);
  Frame();
  EXPECT_EQ(five->IsDown(), 1u);
  // An input id beyond the device's table is never down.
  EXPECT_EQ(Named<CMAVOPadMapper>("far")->IsDown(), 0u);
}

TEST_F(PadTest, AGroupOwnsTheMappersMadeInIt) {
  MakeManager();
  Read(
      "class CMAVOVirtualControllerMappingGroup { name \"player1\"\n"
      "  class CMAVOPadMapper { name \"accel\" device pad digital pad_button_a }\n"
      "  class CPadTarget { name \"stray\" }\n"
      "}\n"
      "class CMAVOPadMapper { name \"loose\" }\n");
  auto* group = Named<CMAVOVirtualControllerMappingGroup>("player1");
  ASSERT_NE(group, nullptr);
  // No stage is enabled on the group, so the mapper update checked below depends on the walk still
  // reaching its children.
  EXPECT_EQ(group->GetEnableStage(), 0);
  EXPECT_EQ(Named<CMAVOPadMapper>("accel")->GetGroup(), group);
  // A mapper made outside any group has a null group and is still valid.
  EXPECT_EQ(Named<CMAVOPadMapper>("loose")->GetGroup(), nullptr);
  // The group runs no handler of its own, yet its mappers are walked.
  pads.Connect(0, PAD_BUTTON_A);
  Frame();
  EXPECT_EQ(Named<CMAVOPadMapper>("accel")->IsDown(), 1u);
}

}  // namespace
