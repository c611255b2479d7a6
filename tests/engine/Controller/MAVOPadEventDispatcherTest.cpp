// Pad events and the pad event dispatcher.
#include <gtest/gtest.h>

#include "tests/engine/Controller/pad_test_support.h"

namespace {

using padtest::CPadTarget;
using padtest::PadTest;
using padtest::Received;

// Fixture of the dispatcher tests. A test makes its target with MakeTarget, reads a script that
// names it, then drives port 0 frame by frame through FrameWith and checks what the target
// received, in order of arrival.
class Dispatch : public PadTest {
 protected:
  void SetUp() override {
    PadTest::SetUp();
    MakeManager();
  }
  // Runs one frame with port 0 holding the buttons and answers the events
  // the target received in it.
  std::vector<Received> FrameWith(u16 buttons) {
    // Only the buttons are replaced, and they stay set afterwards. Sticks and triggers keep what
    // the test last wrote to the port, so a stick set once is still deflected in later frames.
    pads.ports[0].button = buttons;
    // Cleared before the frame and returned by copy, so an answer holds one frame's events and
    // later frames do not alter it.
    target->received.clear();
    Frame();
    return target->received;
  }
  CPadTarget* MakeTarget(const char* targetName) {
    auto* t = static_cast<CPadTarget*>(CPadTarget::Create(top));
    // The name is what a script's `target "..."` is matched against, so it must be set before a
    // frame is expected to find the object.
    t->name = CMAVOString(targetName);
    return t;
  }
  static std::vector<u32> Edges(const std::vector<Received>& events) {
    std::vector<u32> out;
    for (const Received& e : events) out.push_back(e.edge);
    return out;
  }
  // Null until the test sets it. FrameWith dereferences it, so a test without a target has to set
  // the port and call Frame itself.
  CPadTarget* target = nullptr;
};

TEST_F(Dispatch, MappingBindingsSendTheEdgesTheyAskFor) {
  target = MakeTarget("gui");
  Read(
      "class CMAVOPadMapper { name \"ok\" id 31 device pad digital pad_button_a }\n"
      "class CMAVOPadEventDispatcher { name \"d-pressed\" target \"gui\" mappingevent \"ok\" pressed }\n"
      "class CMAVOPadEventDispatcher { name \"d-released\" target \"gui\" mappingevent \"ok\" released }\n"
      "class CMAVOPadEventDispatcher { name \"d-both\" target \"gui\" mappingevent \"ok\" both }\n");
  auto* pressed = Named<CMAVOPadEventDispatcher>("d-pressed");
  auto* released = Named<CMAVOPadEventDispatcher>("d-released");
  auto* both = Named<CMAVOPadEventDispatcher>("d-both");
  EXPECT_EQ(both->GetEnableStage(), MAVO_PRESTAGE1);
  // The target was made before the script was read, so it is already found here, before any frame
  // has run.
  EXPECT_EQ(both->IsTargetSet(), 1u);

  EXPECT_TRUE(FrameWith(0).empty());
  // Of the three dispatchers the one for releases stays silent. The other two answer in the order
  // the script lists them.
  std::vector<Received> events = FrameWith(PAD_BUTTON_A);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].sender, pressed);
  EXPECT_EQ(events[1].sender, both);
  const Received& e = events[0];
  EXPECT_EQ(e.source, MAVO_PAD_SOURCE_MAPPING);
  EXPECT_EQ(e.edge, MAVO_PAD_EDGE_PRESSED);
  EXPECT_EQ(e.mapper, "ok");
  EXPECT_EQ(e.inputClass, MAVO_PAD_INPUT_BUTTON);
  EXPECT_EQ(e.deviceKind, MAVO_PAD_KIND_PAD);
  EXPECT_EQ(e.inputIndex, 0u);
  // Held: nothing, never a held edge for a mapping.
  EXPECT_TRUE(FrameWith(PAD_BUTTON_A).empty());
  events = FrameWith(0);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].sender, released);
  EXPECT_EQ(events[1].sender, both);
  EXPECT_EQ(Edges(events), (std::vector<u32>{MAVO_PAD_EDGE_RELEASED, MAVO_PAD_EDGE_RELEASED}));
}

TEST_F(Dispatch, DeviceBindingsSendButtonsBelowTheDigitalCount) {
  target = MakeTarget("pages");
  // One dispatcher with two bindings: every button event of pad 1, and the mapper of Start. Start
  // could match both but must arrive once.
  Read(
      "class CMAVOPadMapper { name \"pause\" device pad digital pad_button_start }\n"
      "class CMAVOPadEventDispatcher { target \"pages\" generalevent pad, 1, both mappingevent \"pause\" both }\n");
  std::vector<Received> events = FrameWith(PAD_BUTTON_B | PAD_BUTTON_START | PAD_TRIGGER_Z);
  // B (id 4) from the device binding; Start only through its mapper; Z never.
  ASSERT_EQ(events.size(), 2u);
  // The mapping's event comes first although the script names the device binding first.
  EXPECT_EQ(events[0].source, MAVO_PAD_SOURCE_MAPPING);
  EXPECT_EQ(events[0].mapper, "pause");
  EXPECT_EQ(events[1].source, MAVO_PAD_SOURCE_DEVICE);
  EXPECT_EQ(events[1].edge, MAVO_PAD_EDGE_PRESSED);
  EXPECT_EQ(events[1].inputIndex, 4u);
  EXPECT_EQ(events[1].inputClass, MAVO_PAD_INPUT_BUTTON);
  EXPECT_EQ(events[1].mapper, "");
  // A held button is sent as held every frame it stays down.
  for (int frame = 0; frame < 2; ++frame) {
    events = FrameWith(PAD_BUTTON_B | PAD_BUTTON_START | PAD_TRIGGER_Z);
    // Start is held as well, but a mapping sends no held edge, so B's device event is the only
    // one.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].edge, MAVO_PAD_EDGE_HELD);
    EXPECT_EQ(events[0].inputIndex, 4u);
  }
  // Both let go in one frame: one release from the mapping and one from the device binding.
  events = FrameWith(0);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(Edges(events), (std::vector<u32>{MAVO_PAD_EDGE_RELEASED, MAVO_PAD_EDGE_RELEASED}));
}

TEST_F(Dispatch, GeneralEventTakesAPadNumberOnlyForPads) {
  target = MakeTarget("t");
  // Ports count from 0 and script pads from 1, so port 1 is the script's `pad, 2`.
  pads.Connect(1);
  Read(
      "class CMAVOPadEventDispatcher { name \"d\" target \"t\"\n"
      "  generalevent pad, 2, pressed generalevent keyboard, pressed generalevent pad, 4, pressed }\n");
  auto* d = Named<CMAVOPadEventDispatcher>("d");
  // `keyboard` is followed directly by its event kind, with no number between. Three bindings show
  // that the clause after it was still read correctly.
  EXPECT_EQ(d->GetDeviceBindingCount(), 3u);
  pads.ports[1].button = PAD_BUTTON_X;
  pads.ports[3] = PADStatus{};  // pad 4 exists but reads nothing
  // Y goes down on pad 1, which no binding names, while X is already down on pad 2.
  std::vector<Received> events = FrameWith(PAD_BUTTON_Y);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].inputIndex, 5u);  // X of pad 2, not Y of pad 1
  EXPECT_EQ(events[0].deviceKind, MAVO_PAD_KIND_PAD);
}

TEST_F(Dispatch, SticksSendOnChangeAndEverythingAlwaysWithEventAllways) {
  target = MakeTarget("t");
  Read(
      "class CMAVOPadEventDispatcher { name \"change\" target \"t\" generalevent pad, 1, pressed }\n"
      "class CMAVOPadEventDispatcher { name \"always\" target \"t\" generalevent pad, 1, pressed eventallways }\n");
  auto* change = Named<CMAVOPadEventDispatcher>("change");
  auto* always = Named<CMAVOPadEventDispatcher>("always");
  EXPECT_EQ(always->GetSendMode(), 2u);
  // Both dispatchers send to the same target, so the events are separated by sender. The answer is
  // the record indices of one sender in order of arrival.
  auto count = [](const std::vector<Received>& events, CMAVOKel* sender) {
    std::vector<u32> records;
    for (const Received& e : events) {
      if (e.sender == sender) records.push_back(e.recordIndex);
    }
    return records;
  };
  std::vector<Received> events = FrameWith(0);
  EXPECT_EQ(count(events, change), std::vector<u32>{});
  // With nothing held or moved, `eventallways` still sends all four records, 0 to 3, each frame.
  EXPECT_EQ(count(events, always), (std::vector<u32>{0, 1, 2, 3}));
  pads.ports[0].stickX = 78;
  pads.ports[0].stickY = -78;
  events = FrameWith(0);
  ASSERT_EQ(count(events, change), std::vector<u32>{0});
  // This refers into `events`, so it must not be read after `events` is assigned again below.
  const Received& stick = events[0];
  EXPECT_EQ(stick.source, MAVO_PAD_SOURCE_DEVICE);
  EXPECT_EQ(stick.edge, MAVO_PAD_EDGE_NONE);
  EXPECT_EQ(stick.inputClass, MAVO_PAD_INPUT_ANALOGUE);
  EXPECT_EQ(stick.axisX, 137);
  // The raw stickY of -78 gives the same positive 137 as the stickX of 78: the vertical axis
  // arrives with its sign turned.
  EXPECT_EQ(stick.axisY, 137);
  EXPECT_EQ(stick.axisSet, 2u);
  EXPECT_EQ(count(events, always), (std::vector<u32>{0, 1, 2, 3}));
  // Still: nothing on change. A trigger alone: nothing on change either.
  EXPECT_EQ(count(FrameWith(0), change), std::vector<u32>{});
  pads.ports[0].triggerRight = 90;
  events = FrameWith(0);
  EXPECT_EQ(count(events, change), std::vector<u32>{});
  EXPECT_EQ(count(events, always), (std::vector<u32>{0, 1, 2, 3}));
}

TEST_F(Dispatch, AMappersAnalogueChangesAreSentWhateverTheEventKind) {
  target = MakeTarget("t");
  Read(
      "class CMAVOPadMapper { name \"steer\" device pad digital pad_button_a analogue left_stick_x }\n"
      "class CMAVOPadEventDispatcher { target \"t\" mappingevent \"steer\" pressed }\n");
  pads.ports[0].stickX = 20;
  std::vector<Received> events = FrameWith(0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].edge, MAVO_PAD_EDGE_NONE);
  EXPECT_EQ(events[0].inputClass, MAVO_PAD_INPUT_ANALOGUE);
  EXPECT_EQ(events[0].mapper, "steer");
  EXPECT_TRUE(FrameWith(0).empty());
  // Returning to the centre is a change too. The press made in the same frame arrives before the
  // analogue event.
  pads.ports[0].stickX = 0;
  events = FrameWith(PAD_BUTTON_A);
  EXPECT_EQ(Edges(events), (std::vector<u32>{MAVO_PAD_EDGE_PRESSED, MAVO_PAD_EDGE_NONE}));
}

TEST_F(Dispatch, ATargetNamedBeforeItExistsIsFoundLater) {
  Read(
      "class CMAVOPadMapper { name \"go\" device pad digital pad_button_a }\n"
      "class CMAVOPadEventDispatcher { name \"d\" target \"late\" mappingevent \"go\" both }\n");
  auto* d = Named<CMAVOPadEventDispatcher>("d");
  EXPECT_EQ(d->IsTargetSet(), 0u);
  pads.ports[0].button = PAD_BUTTON_A;
  Frame();  // nobody to receive it: nothing is kept for later
  target = MakeTarget("late");
  // A has been down since the frame without a target, so there is no new edge. The release below
  // is the first event the late target sees.
  EXPECT_TRUE(FrameWith(PAD_BUTTON_A).empty());
  EXPECT_EQ(Edges(FrameWith(0)), std::vector<u32>{MAVO_PAD_EDGE_RELEASED});
  EXPECT_EQ(d->GetTarget(), target);
}

TEST_F(Dispatch, TheThirtyThirdBindingIsRefused) {
  std::string script = "class CMAVOVirtualControllerMappingGroup { name \"many\"\n";
  for (int i = 0; i < 33; ++i) script += "  class CMAVOPadMapper { name \"m" + std::to_string(i) + "\" }\n";
  // The group offers m0 to m32 for 32 places: m0 to m31 fill places 0 to 31, and m32 and the extra
  // `mappingevent "m0"` are refused. The device bindings are counted apart and have 32 places of
  // their own.
  script += "}\nclass CMAVOPadEventDispatcher { name \"d\" groupevent \"many\" both mappingevent \"m0\" both\n";
  for (int i = 0; i < 33; ++i) script += "  generalevent pad, 1, both\n";
  script += "}\n";
  Read(script);
  auto* d = Named<CMAVOPadEventDispatcher>("d");
  EXPECT_EQ(d->GetMappingBindingCount(), 32u);
  EXPECT_EQ(d->GetBoundMapper(31), Named<CMAVOPadMapper>("m31"));
  EXPECT_EQ(d->GetDeviceBindingCount(), 32u);
  // The add calls answer 0 for a refusal, the same limit the script ran into.
  EXPECT_EQ(d->AddDeviceBinding(MAVO_PAD_KIND_PAD, 1, MAVO_PAD_EVENT_BOTH), 0);
  EXPECT_EQ(d->AddMappingBinding(Named<CMAVOPadMapper>("m32"), MAVO_PAD_EVENT_BOTH), 0);
  EXPECT_EQ(d->AddMappingBinding(nullptr, MAVO_PAD_EVENT_BOTH), 0);
}

TEST_F(Dispatch, DeletedTargetsAndMappersAreNeverCalled) {
  target = MakeTarget("hud");
  Read(
      "class CMAVOPadMapper { name \"fire\" device pad digital pad_button_a }\n"
      "class CMAVOPadMapper { name \"jump\" device pad digital pad_button_b }\n"
      "class CMAVOPadEventDispatcher { name \"d\" target \"hud\" mappingevent \"fire\" both\n"
      "  mappingevent \"jump\" both }\n");
  auto* d = Named<CMAVOPadEventDispatcher>("d");
  EXPECT_EQ(FrameWith(PAD_BUTTON_A).size(), 1u);
  delete target;
  target = nullptr;
  delete Named<CMAVOPadMapper>("fire");
  // The deleted mapper's binding keeps its place with a null mapper, so the count and the index of
  // "jump" do not move.
  EXPECT_EQ(d->GetMappingBindingCount(), 2u);
  EXPECT_EQ(d->GetBoundMapper(0), nullptr);
  // No target: the jump press is sent nowhere.
  pads.ports[0].button = PAD_BUTTON_B;
  Frame();
  EXPECT_EQ(d->IsTargetSet(), 0u);
  // A new object of the target's name receives what follows; the binding
  // of the deleted mapper is skipped.
  target = MakeTarget("hud");
  std::vector<Received> events = FrameWith(0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].mapper, "jump");
  EXPECT_EQ(events[0].edge, MAVO_PAD_EDGE_RELEASED);
  EXPECT_EQ(d->GetTarget(), target);
}

TEST_F(Dispatch, AReceiverMayDeleteTheMapperItIsToldAbout) {
  // A target that deletes the mapper of the first event it receives.
  class CDeleting : public CPadTarget {
   public:
    using CPadTarget::CPadTarget;
    int OnEvent(CAMAVOEvent* event) override {
      CPadTarget::OnEvent(event);
      // The base call has already recorded the event, so a size of 1 means the first one since
      // FrameWith cleared the list. Testing before that call would delete on the second event
      // instead.
      if (received.size() == 1) delete static_cast<CMAVOPadEvent*>(event)->mapper;
      return 1;
    }
  };
  // MakeTarget would create a plain CPadTarget, so this one is built by hand with the registration
  // of its base class.
  target = MAVO_NEW CDeleting(top, CMAVOKelRegistrationManager::Get()->GetRegistration(CPadTarget::ms_classId));
  target->name = CMAVOString("eater");
  Read(
      "class CMAVOPadMapper { name \"steer\" device pad digital pad_button_a analogue left_stick_x }\n"
      "class CMAVOPadEventDispatcher { target \"eater\" mappingevent \"steer\" pressed }\n");
  pads.ports[0].stickX = 30;
  // Pressed and moved in one frame: the analogue event is not sent for the
  // mapper deleted by the press.
  EXPECT_EQ(FrameWith(PAD_BUTTON_A).size(), 1u);
  EXPECT_EQ(Named<CMAVOPadMapper>("steer"), nullptr);
}

TEST(PadEvent, AxesAndTypeId) {
  padtest::Root();
  CMAVOPadEvent event;
  EXPECT_EQ(event.typeId, CMAVOPadEvent::GetTypeId());
  EXPECT_NE(CMAVOPadEvent::GetTypeId(), 0u);
  EXPECT_EQ(event.source, 0u);
  EXPECT_EQ(event.mapper, nullptr);
  event.SetAxesEx(1, 2, 3, 4, 5);
  s32 v[5] = {};
  event.GetAxesEx(&v[0], &v[1], &v[2], &v[3], &v[4]);
  EXPECT_EQ(std::vector<s32>(v, v + 5), (std::vector<s32>{1, 2, 3, 4, 5}));
  // The third and fourth arguments of SetAxesEx land in firstValue and secondAxisX.
  EXPECT_EQ(event.firstValue, 3);
  EXPECT_EQ(event.secondAxisX, 4);
  event.SetAxes(-7, 8);
  event.GetAxes(&v[0], &v[1]);
  EXPECT_EQ(v[0], -7);
  EXPECT_EQ(v[1], 8);
}

}  // namespace
