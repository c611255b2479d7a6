// The game mode and voltage pages: the lists they build by players, race
// variant and locks, where their clicks lead, back, and the voltage
// camera's fly-out.
#include "game/FrontEnd/ZMPageGameMode.h"

#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUICamera.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/interface/MAVOISlider.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/FrontEnd/ZMPageVoltage.h"
#include "game/core/ZMGameStatus.h"
#include "tests/game/FrontEnd/frontend_button_scripts.h"
#include "tests/game/FrontEnd/frontend_test_support.h"

namespace {

using frontendtest::FrontEndTest;

// The pages a click can lead to are all here, each with one item to land on. The two handlers
// build their buttons inside the slider_slab of their list, which starts empty.
const char* const kGameModeScript = R"(
class CZMGameStatus { }
class CZMPageGameMode { name "modeh" }
class CZMPageVoltage { name "volth" }
class CMAVOISlider { name "SliderHandler_GameMode" }
class CMAVOISlider { name "SliderHandler_Voltage" }
class CZMGUIRoot { name "Zarmin Gui Root"
  class CMAVOGUIPageSwitch { name "sw" rectposition 0, 0, 640, 480
    class CMAVOGUIPage { name "main_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "main_slider1" } }
    class CMAVOGUIPage { name "gamemode_page" eventtarget "modeh" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "gamemode_slider1" eventtarget "SliderHandler_GameMode" rectposition 0, 0, 640, 400
        class CMAVOGUI { name "slider_slab" rectposition 0, 0, 640, 400 } } }
    class CMAVOGUIPage { name "voltage_page" eventtarget "volth" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "voltage_slider1" eventtarget "SliderHandler_Voltage" rectposition 0, 0, 640, 400
        class CMAVOGUI { name "slider_slab" rectposition 0, 0, 640, 400 } }
      class CMAVOGUICamera { name "bigvoltcam" rectposition 0, 0, 200, 150 } }
    class CMAVOGUIPage { name "special_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "special_slider1" } }
    class CMAVOGUIPage { name "boxset_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "boxset_slider1" } }
    class CMAVOGUIPage { name "multiselect_page" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "boxset_p1_but1" } } } }
)";

class PageGameModeTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    // The button scripts must be on the disc before a page is shown, because the lists are built
    // from them.
    frontendtest::WriteButtonScripts(disc);
    Read(kGameModeScript);
    status = CZMGameStatus::Get();
    root = Named<CZMGUIRoot>("Zarmin Gui Root");
  }
  // The buttons of a list: each one's text key and id.
  struct Button {
    CMAVOGUI* button;
    CMAVOGUIAutoText* text;
  };
  // Next with a null pointer gives the first child and then Next with a child gives the one after
  // it. The text is taken as the first child of its button. Showing the page again rebuilds the
  // list, so the pointers must be fetched anew after that.
  std::vector<Button> Buttons(const char* list) {
    std::vector<Button> out;
    CMAVOKel* slab = Named(list)->FindByName(CMAVOString("slider_slab"));
    for (CMAVOKel* b = slab->Next(nullptr); b != nullptr; b = slab->Next(b)) {
      out.push_back({static_cast<CMAVOGUI*>(b), static_cast<CMAVOGUIAutoText*>(b->Next(nullptr))});
    }
    return out;
  }
  // The key names the text independently of the language, so the tests need no string table.
  static std::string Key(const Button& b) { return b.text->GetKey().c_str(); }
  void Click(CMAVOGUI* item) { SendGUIEvent(item, MAVO_GUI_CLICK); }

  DiscRoot disc;
  CZMGameStatus* status = nullptr;
  CZMGUIRoot* root = nullptr;
};

TEST_F(PageGameModeTest, ModeListsByPlayersAndVariant) {
  // One player gets modes 3 and 5, which several players lose in exchange for mode 6. Variant 1
  // cuts the list to the first two modes for any of the player counts here, and variant 2 leaves
  // one player with nothing. Modes 4 and 6 have ids from 13001 on, apart from the 12000 range of
  // the others.
  struct Case {
    u32 players, variant;
    std::vector<std::string> keys;
    std::vector<s32> ids;
  } cases[] = {
      {1, 0, {"Mode 1", "Mode 2", "Mode 3", "Mode 4", "Mode 5"}, {12001, 12002, 12003, 13001, 12005}},
      {2, 0, {"Mode 1", "Mode 2", "Mode 4", "Mode 6"}, {12001, 12002, 13001, 13002}},
      {3, 2, {"Mode 1", "Mode 2", "Mode 4", "Mode 6"}, {12001, 12002, 13001, 13002}},
      {1, 1, {"Mode 1", "Mode 2"}, {12001, 12002}},
      {2, 1, {"Mode 1", "Mode 2"}, {12001, 12002}},
      {1, 2, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.players << " players, variant " << c.variant);
    root->players = c.players;
    root->raceVariant = c.variant;
    SwitchPage("gamemode_page", "gamemode_slider1");
    const std::vector<Button> buttons = Buttons("gamemode_slider1");
    // The page is entered again for each case without leaving it. An exact count therefore also
    // shows that the buttons of the case before are gone, down to the empty last list.
    ASSERT_EQ(buttons.size(), c.keys.size());
    for (size_t k = 0; k < buttons.size(); ++k) {
      EXPECT_EQ(Key(buttons[k]), c.keys[k]);
      EXPECT_EQ(buttons[k].text->id, c.ids[k]);
      // The percentages compared below mean something only when this flag is set.
      EXPECT_NE(buttons[k].button->alignarea & MAVO_ALIGN_PERCENT_HEIGHT, 0u);
    }
    if (c.keys.size() == 5) {
      // Five buttons split the height into six equal parts: the first sits at 100 / 6 = 16.67 and
      // the fifth at 5 * 100 / 6 = 83.33. From one to the next they also step 10 per cent to the
      // right, centred on 50.
      const f32 left[] = {30.0f, 40.0f, 50.0f, 60.0f, 70.0f};
      const f32 top[] = {16.67f, 33.33f, 50.0f, 66.67f, 83.33f};
      for (size_t k = 0; k < 5; ++k) {
        EXPECT_FLOAT_EQ(buttons[k].button->rectpercent.left, left[k]);
        EXPECT_NEAR(buttons[k].button->rectpercent.top, top[k], 0.01f);
      }
    }
  }
}

TEST_F(PageGameModeTest, ModeFourReopensWithUserTracksAndBackResets) {
  SwitchPage("gamemode_page", "gamemode_slider1");
  Frames(8);
  // Index 3 is mode 4 in the list for one player.
  Click(Buttons("gamemode_slider1")[3].text);
  EXPECT_EQ(root->raceVariant, 1u);
  EXPECT_EQ(root->mode, ZM_MODE_ARCADE);
  Frames(8);
  EXPECT_EQ(CurrentPageName(), "gamemode_page");
  // The list was rebuilt when the page reopened, so the buttons are read again instead of using
  // those from before the click.
  std::vector<Button> buttons = Buttons("gamemode_slider1");
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(Key(buttons[0]), "Mode 1");
  EXPECT_EQ(Key(buttons[1]), "Mode 2");
  Frames(8);
  CMAVOGUIEvent back(buttons[0].text, MAVO_GUI_BACK);
  // No frame runs between this event and the checks, so the handler must reset the root and the
  // game status at once and not when a slide ends.
  CMAVOGUI::SendEvent(buttons[0].text, buttons[0].text, &back);
  EXPECT_EQ(root->raceVariant, 0u);
  EXPECT_EQ(root->mode, 0u);
  EXPECT_EQ(ZMStatusSetup::RaceVariant(status), 0u);
  EXPECT_EQ(ZMStatusSetup::Mode(status), 0u);
}

TEST_F(PageGameModeTest, ModeClicksStoreModeAndVariant) {
  // The index counts within the list for that number of players. With two players index 3 is mode
  // 6, which stores mode 0 and variant 2. With one player index 1 is mode 2 and index 4 is mode 5,
  // and only the latter leads to the special page.
  struct Case {
    u32 players;
    size_t index;
    u32 mode, variant;
    const char* next;
  } cases[] = {{2, 3, 0, 2, "voltage_page"}, {1, 1, 2, 0, "voltage_page"}, {1, 4, 5, 0, "special_page"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    root->players = c.players;
    // The first case leaves variant 2 behind. One player with that variant has an empty list, so
    // without this line the next case would index past its end.
    root->raceVariant = 0;
    SwitchPage("gamemode_page", "gamemode_slider1");
    Frames(8);
    Click(Buttons("gamemode_slider1")[c.index].text);
    Frames(8);
    EXPECT_EQ(CurrentPageName(), c.next);
    EXPECT_EQ(root->mode, c.mode);
    EXPECT_EQ(ZMStatusSetup::Mode(status), c.mode);
    EXPECT_EQ(root->raceVariant, c.variant);
    EXPECT_EQ(ZMStatusSetup::RaceVariant(status), c.variant);
  }
}

TEST_F(PageGameModeTest, VoltageListLocksAndLeadsOn) {
  // An open voltage has the id 10000 plus its volts, such as 10009 for 9 volts, and a locked one
  // has id 0. With nothing opened only 3 volts is available.
  struct Case {
    u32 allOpen, players;
    std::vector<s32> ids;
    const char* next;
  } cases[] = {{0, 1, {10003, 0, 0}, "boxset_page"},
               {1, 1, {10003, 10006, 10009}, "boxset_page"},
               {1, 2, {10003, 10006, 10009}, "multiselect_page"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "all open " << c.allOpen << " players " << c.players);
    status->cheats[0] = c.allOpen;
    root->players = c.players;
    SwitchPage("voltage_page", "voltage_slider1");
    Frames(8);
    const std::vector<Button> buttons = Buttons("voltage_slider1");
    ASSERT_EQ(buttons.size(), 3u);
    const char* keys[] = {"3 Volts", "6 Volts", "9 Volts"};
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(Key(buttons[k]), keys[k]);
      EXPECT_EQ(buttons[k].text->id, c.ids[k]);
      EXPECT_STREQ(buttons[k].button->name.c_str(), c.ids[k] == 0 ? "locked_button" : "button");
      // A locked button carries no page to switch to, which is what keeps its click on this page.
      EXPECT_EQ(buttons[k].text->looks.switchPage.Length() != 0, c.ids[k] != 0);
    }
    // The click goes to 9 volts, the entry that is locked in the first case. There the page and
    // the voltage must stay as they were, and the next page of that case is not used.
    Click(buttons[2].text);
    Frames(8);
    EXPECT_EQ(CurrentPageName(), c.ids[2] != 0 ? c.next : "voltage_page");
    EXPECT_EQ(root->voltage, c.ids[2] != 0 ? 9u : 0u);
    // One side is made a string so that the text is compared and not the two pointers.
    if (c.next == std::string("multiselect_page")) {
      EXPECT_STREQ(Named<CMAVOGUIPageSwitch>("sw")->GetCurrentItem()->name.c_str(), "boxset_p1_but1");
    }
    // Without this the 9 stored by one case would let the next one pass even if its own click
    // stored nothing.
    root->voltage = 0;
  }
}

TEST_F(PageGameModeTest, HighlightBurstFliesTheCameraOutOnce) {
  SwitchPage("voltage_page", "voltage_slider1");
  Frames(8);
  auto* camera = Named<CMAVOGUICamera>("bigvoltcam");
  // The list's first selection counts as the first highlight.
  EXPECT_STREQ(camera->GetTarget().c_str(), "volt3camera");
  auto* slider = static_cast<CMAVOISlider*>(CMAVOKelRegistrationManager::Get()->FindByName(
      CMAVOString("SliderHandler_Voltage"), CMAVOISlider::ms_classId, 1));
  auto* handler = Named<CZMPageVoltage>("volth");
  CMAVOGUITransition* first = nullptr;
  // Three changes arrive with no frame between them. The first starts the fly-out, and the others
  // must leave that same transition running instead of starting it over.
  for (s32 selected : {1, 2, 1}) {
    slider->selected = selected;
    CMAVOGUIEvent changed(Named("voltage_slider1"), MAVO_GUI_VALUE_CHANGED);
    // The handler gets the slider through the event, and the slider holds the selection.
    changed.firstObject = slider;
    EXPECT_EQ(handler->OnEvent(&changed), 1);
    if (first == nullptr) first = camera->transition;
    EXPECT_EQ(camera->transition, first) << "one fly-out";
  }
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->tag, 2);
  // Both edges move by 490 from the resting place checked at the end: 150 becomes 640 and 0
  // becomes 490. The camera keeps its width and leaves on one side.
  EXPECT_FLOAT_EQ(first->toRectAlign.left, 640.0f);
  EXPECT_FLOAT_EQ(first->toRectAlign.right, 490.0f);
  // The fly-out ends within these frames, and only then is the new target set and the way back
  // begun. The target is the last selection, index 1 or 6 volts, and not the 9 volts passed on the
  // way.
  Frames(3);
  EXPECT_STREQ(camera->GetTarget().c_str(), "volt6camera");
  ASSERT_NE(camera->transition, nullptr);
  EXPECT_FLOAT_EQ(camera->transition->toRectAlign.left, 150.0f);
  EXPECT_FLOAT_EQ(camera->transition->toRectAlign.right, 0.0f);
}

}  // namespace
