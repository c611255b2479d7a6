// The controls page: the scheme shown for each layout and under the
// pointer, the test rumble on the controls player's pad (and its stop when
// the page goes), and what leaving the page stores.
#include "game/FrontEnd/ZMPageOption4.h"

#include "engine/Controller/AMAVOPadManager.h"
#include "engine/interface/MAVOISlider.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/core/ZMGameStatus.h"
#include "platform/pad/PADHost.h"
#include "tests/game/FrontEnd/frontend_test_support.h"

namespace {

using frontendtest::FrontEndTest;

// Ports 0 to 2 connected, idle.
class ControlsPagePads : public HostPadSource {
 public:
  // The default states fill the whole array first, and port 0's entry is then copied over ports 1
  // and 2. Copying earlier would be undone by the defaults.
  void Read(u64, PADStatus status[PAD_MAX_CONTROLLERS]) override {
    HostPadDefaultStates(status);
    status[1] = status[0];
    status[2] = status[0];
  }
};

// The page hands its events to "controlsh", and the texts 1001 to 1004 are the four entries of the
// layout slider, so 1001 stands for layout 0 and 1004 for layout 3. Text 1005 sits outside the
// slider. The scheme pictures and the switch start with visible 0, so a test that finds one
// visible knows the page showed it. "other_page" exists to give Leave a destination.
const char* const kControlsPageScript = R"(
class CZMGameStatus { }
class CZMPageOption4 { name "controlsh" }
class CMAVOISlider { name "SliderHandler_Layout" settings 0, 100.0, 0.0, 0.0 }
class CMAVOPadMapper { name "back" device pad digital pad_button_b }
class CMAVOPadMapper { name "2back" device pad padnumber 2 digital pad_button_b }
class CMAVOPadMapper { name "3back" device pad padnumber 3 digital pad_button_b }
class CZMGUIRoot { name "Zarmin Gui Root"
  class CMAVOGUIPageSwitch { name "sw" rectposition 0, 0, 640, 480
    class CMAVOGUIPage { name "opt_controls_page_main" eventtarget "controlsh" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "opt_controls_page_slab1" rectposition 0, 0, 640, 240
        class CMAVOGUIAutoIcon { name "controls_but1" eventtarget "SliderHandler_Layout" rectposition 100, 40, 100, 24
          class CMAVOGUI { name "slider_slab" rectposition 0, 0, 100, 24
            class CMAVOGUIAutoText { id 1001 rectposition 0, 0, 100, 24 }
            class CMAVOGUIAutoText { id 1002 rectposition 0, 0, 100, 24 }
            class CMAVOGUIAutoText { id 1003 rectposition 0, 0, 100, 24 }
            class CMAVOGUIAutoText { id 1004 rectposition 0, 0, 100, 24 } } }
        class CMAVOGUIAutoText { id 1005 rectposition 300, 40, 100, 24 }
        class CMAVOGUIAutoIcon { rectposition 100, 100, 100, 24
          class CMAVOGUIAutoIcon { name "controls_but2" id 1010 rectposition 0, 0, 100, 24 toggle 1 visible 0
            normal 4, 0.3, 0.3, 0.4, 1.0 selected 4, 0.2, 0.8, 0.3, 1.0 } } }
      class CMAVOGUI { name "opt_controls_page_slab2" rectposition 0, 240, 640, 240
        class CMAVOGUIAutoIcon { name "schemeA" visible 0 rectposition 0, 0, 10, 10 }
        class CMAVOGUIAutoIcon { name "schemeB" visible 0 rectposition 0, 0, 10, 10 }
        class CMAVOGUIAutoIcon { name "schemeC" visible 0 rectposition 0, 0, 10, 10 }
        class CMAVOGUIAutoIcon { name "schemeD" visible 0 rectposition 0, 0, 10, 10 }
        class CMAVOGUIAutoIcon { name "AnL" rectposition 0, 0, 10, 10 }
        class CMAVOGUIAutoIcon { name "AnL2" rectposition 0, 0, 10, 10 }
        class CMAVOGUIAutoIcon { name "AnR" rectposition 0, 0, 10, 10 }
        class CMAVOGUIAutoIcon { name "AnR2" rectposition 0, 0, 10, 10 } } }
    class CMAVOGUIPage { name "other_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "other_item" } } } }
)";

// The script's objects are rebuilt for each test, which lets a test delete items from the page
// without harming the next one.
class PageOption4Test : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    HostPadResetForTest();
    // The pad host is given the address of a member, so TearDown has to take the source away again
    // before the fixture is destroyed.
    HostPadSetSource(&padSource);
    pads = CAMAVOPadManager::Find();
    Read(kControlsPageScript);
    // The script creates both the status and the handler, so they can be looked up only after
    // Read.
    status = CZMGameStatus::Get();
    handler = Named<CZMPageOption4>("controlsh");
    PadFrame();
  }
  void TearDown() override {
    // The source goes first, and the pad stage then runs once more without it before the pad host
    // is reset.
    HostPadSetSource(nullptr);
    if (pads != nullptr) pads->RunStage1(MAVO_ALLSTAGES, 0);
    HostPadResetForTest();
    FrontEndTest::TearDown();
  }
  // The pad stage runs before the frame, and the two together are one step of the rumble's length:
  // the motor test counts its twenty frames in calls of this method.
  void PadFrame() {
    if (pads != nullptr) pads->RunStage1(MAVO_ALLSTAGES, 0);
    Frame();
  }
  // Eight frames pass after the switch, so checks made after Show see the page once it has
  // settled.
  void Show() {
    SwitchPage("opt_controls_page_main", "controls_but2");
    for (int i = 0; i < 8; ++i) PadFrame();
  }
  // One frame is enough here, and it matters that it is only one: a rumble that stops within Leave
  // was stopped by the page going, not by its own count running out.
  void Leave() {
    SwitchPage("other_page", "other_item");
    PadFrame();
  }
  // The scheme on show: the visible picture, then the visible labels.
  std::string Shown() {
    // The fixed order of the names makes the result comparable as one string, for example "schemeC
    // AnL2 AnR2" for layout 2. An item that has been deleted is skipped like a hidden one.
    std::string out;
    for (const char* name : {"schemeA", "schemeB", "schemeC", "schemeD", "AnL", "AnL2", "AnR", "AnR2"}) {
      CMAVOGUI* item = Named(name);
      if (item != nullptr && item->IsVisible()) out += std::string(out.empty() ? "" : " ") + name;
    }
    return out;
  }
  CMAVOGUI* Page() { return Named("opt_controls_page_main"); }
  // A click on the switch, which the switch turns to that look.
  void ClickSwitch(s32 look) {
    // The button is first put in the opposite state, because a click toggles it: for look 1 it is
    // set to 0 and the click brings it to 1.
    handler->SetButtonState(Page(), "controls_but2", look == 0 ? 1 : 0);
    SendGUIEvent(Named("controls_but2"), MAVO_GUI_CLICK);
    // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
    ASSERT_EQ(handler->GetButtonState(Page(), "controls_but2"), look);
  }

  ControlsPagePads padSource;
  CAMAVOPadManager* pads = nullptr;
  CZMGameStatus* status = nullptr;
  CZMPageOption4* handler = nullptr;
};

TEST_F(PageOption4Test, EachLayoutShowsItsPictureAndLabelsAndThePointerPreviewsOthers) {
  // Only layout 2 swaps the labels to AnL2 and AnR2; the other three share AnL and AnR and differ
  // in the picture alone.
  struct Case {
    u32 layout;
    const char* shown;
  } const cases[] = {{0, "schemeA AnL AnR"}, {1, "schemeB AnL AnR"}, {2, "schemeC AnL2 AnR2"}, {3, "schemeD AnL AnR"}};
  ZMStatusSetup::SetControlsPlayer(status, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << c.layout);
    // The value comes first and the player second. It is stored before Show because the page takes
    // the layout up when it is shown.
    status->SetPadLayout(c.layout, 0);
    Show();
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(handler->GetSliderSelection(Page(), "SliderHandler_Layout"), static_cast<s32>(c.layout));
    EXPECT_TRUE(Named("controls_but2")->IsVisible());
    // Leaving ends the showing, so the next layout is picked up by a fresh one.
    Leave();
  }
  // Layout 2, then the pointer over 1001 previews layout 0; 1005 keeps it.
  status->SetPadLayout(2, 0);
  Show();
  // The preview changes the labels as well as the picture: AnL2 and AnR2 of layout 2 give way to
  // AnL and AnR.
  SendGUIEvent(static_cast<CMAVOGUI*>(Page()->FindById(1001)), MAVO_GUI_POINTER_MOVED);
  EXPECT_EQ(Shown(), "schemeA AnL AnR");
  SendGUIEvent(static_cast<CMAVOGUI*>(Page()->FindById(1005)), MAVO_GUI_POINTER_MOVED);
  EXPECT_EQ(Shown(), "schemeA AnL AnR");
  // The picture is held by a self-clearing link.
  delete Named("schemeA");
  // With the picture deleted the link reads null, so the next preview has no old picture to hide
  // and must still show schemeD.
  EXPECT_EQ(handler->SchemePicture(), nullptr);
  SendGUIEvent(static_cast<CMAVOGUI*>(Page()->FindById(1004)), MAVO_GUI_POINTER_MOVED);
  EXPECT_EQ(Shown(), "schemeD AnL AnR");
}

TEST_F(PageOption4Test, SwitchingVibrationOnRumblesThePlayersPadForTwentyFramesOrUntilThePageGoes) {
  ZMStatusSetup::SetControlsPlayer(status, 1);
  // Player 1 starts with vibration off, so the click below is a real change from 0 to 1.
  status->SetVibration(0, 1);
  Show();
  ClickSwitch(1);
  EXPECT_EQ(status->GetVibration(1), 1u);
  EXPECT_TRUE(HostPadMotorOn(1));
  EXPECT_FALSE(HostPadMotorOn(0));
  // After 19 frames the motor still runs and the 20th stops it, which pins the length from both
  // sides.
  for (int i = 0; i < 19; ++i) PadFrame();
  EXPECT_TRUE(HostPadMotorOn(1));
  PadFrame();
  EXPECT_FALSE(HostPadMotorOn(1));
  // Switched off: no rumble.
  ClickSwitch(0);
  EXPECT_EQ(status->GetVibration(1), 0u);
  EXPECT_FALSE(HostPadMotorOn(1));
  // On again, then the page goes after 5 frames: the pad stops at once,
  // the one that started even though the controls player changed.
  ClickSwitch(1);
  // Five of the twenty frames are used up, and Leave adds only one, so the count cannot be what
  // stops the motor.
  for (int i = 0; i < 5; ++i) PadFrame();
  // The controls player is now 2 while pad 1 rumbles. A stop sent to the current player's pad
  // would leave pad 1 running.
  ZMStatusSetup::SetControlsPlayer(status, 2);
  EXPECT_TRUE(HostPadMotorOn(1));
  Leave();
  EXPECT_FALSE(HostPadMotorOn(1));
  EXPECT_FALSE(HostPadMotorOn(2));
}

TEST_F(PageOption4Test, LeavingStoresThePlayersLayoutAndMarksOnlyAChange) {
  ZMStatusSetup::SetControlsPlayer(status, 1);
  status->SetPadLayout(1, 0);
  status->SetPadLayout(0, 1);
  status->SetVibration(1, 1);
  // The mark is cleared after the values are set up, so that only what the page does is measured.
  status->unsavedChanges = 0;
  Show();
  Leave();
  // Showing and leaving with nothing touched stores the same layout and must not mark a change.
  EXPECT_EQ(status->unsavedChanges, 0u);
  Show();
  // The selection is passed as a float and comes back from the status as layout 3.
  handler->SetSliderSelection(Page(), "controls_but1", "SliderHandler_Layout", 3.0f);
  Leave();
  EXPECT_EQ(status->unsavedChanges, 1u);
  EXPECT_EQ(status->GetPadLayout(1), 3u);
  // Player 0 keeps layout 1, which shows that the page stores for the controls player alone.
  EXPECT_EQ(status->GetPadLayout(0), 1u);
  EXPECT_EQ(status->GetVibration(1), 1u);
}

TEST_F(PageOption4Test, AMissingLayoutSliderOrSwitchLeavesItsValueAsItWas) {
  ZMStatusSetup::SetControlsPlayer(status, 0);
  // Layout 2 and vibration 1 are both non-zero, so a missing control that was read as 0 would show
  // up as a changed value.
  status->SetPadLayout(2, 0);
  status->SetVibration(1, 0);
  status->unsavedChanges = 0;
  delete Named("controls_but1");
  delete Named("controls_but2");
  Show();
  // The picture comes from the stored layout, so it is right even with no slider entry to read.
  EXPECT_EQ(Shown(), "schemeC AnL2 AnR2");
  Leave();
  EXPECT_EQ(status->GetPadLayout(0), 2u);
  EXPECT_EQ(status->GetVibration(0), 1u);
  EXPECT_EQ(status->unsavedChanges, 0u);
}

}  // namespace
