// The road from the title to a race over a small front end: clicks on the
// buttons a player would press lead through the pages in order, and the
// race start receives the definition of the set-up made on the way.
#include "engine/Gui/MAVOGUIAutoText.h"
#include "game/FrontEnd/ZMContextFrontEnd.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/FrontEnd/ZMPageFront.h"
#include "game/FrontEnd/ZMPageRoom.h"
#include "game/Race/ZMGameDef.h"
#include "game/VellHUD/ZMFadeEffect.h"
#include "game/core/ZMGameStatus.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "tests/game/FrontEnd/frontend_button_scripts.h"
#include "tests/game/FrontEnd/frontend_test_support.h"
#include "tests/game/FrontEnd/frontend_walk_script.h"

namespace {

using frontendtest::FrontEndTest;

struct WalkStart {
  int calls = 0;
  u32 raceType = 0, laps = 0, cars = 0, level = 0;
  std::string room;
};
WalkStart& WalkStarted() {
  static WalkStart started;
  return started;
}

class FrontEndWalkTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    OSInit();
    frontendtest::WriteButtonScripts(disc);
    savedStart = CZMContextFrontEnd::ms_startRace;
    savedAuto = ZMGetAutoSaveLoadHooks();
    ZMGetAutoSaveLoadHooks() = ZMAutoSaveLoadHooks();
    WalkStarted() = WalkStart();
    CZMContextFrontEnd::ms_startRace = [](CZMGameDef* d, u32 level) {
      WalkStart& s = WalkStarted();
      ++s.calls;
      s.raceType = d->GetRaceType();
      s.laps = d->GetLaps();
      s.cars = d->GetCarCount();
      s.level = level;
      const CMAVOString room = d->GetRoomName();
      s.room = room.c_str() != nullptr ? room.c_str() : "";
    };
    CZMPageFront::ms_startUpLoad = 0;
    CZMPageFront::ms_titleFlag = 1;
    Read(frontendtest::kWalkDatabase);
    Read(frontendtest::kWalkFrontEnd);
  }
  void TearDown() override {
    CZMContextFrontEnd::ms_startRace = savedStart;
    ZMGetAutoSaveLoadHooks() = savedAuto;
    FrontEndTest::TearDown();
  }
  // The button text of that id in the list.
  CMAVOGUI* Entry(const char* list, s32 id) {
    CMAVOKel* slab = Named(list)->FindByName(CMAVOString("slider_slab"));
    for (CMAVOKel* b = slab->Next(nullptr); b != nullptr; b = slab->Next(b)) {
      CMAVOKel* text = b->Next(nullptr);
      if (text != nullptr && text->id == id) return static_cast<CMAVOGUI*>(text);
    }
    return nullptr;
  }

  DiscRoot disc;
  void (*savedStart)(CZMGameDef*, u32) = nullptr;
  ZMAutoSaveLoadHooks savedAuto;
};

TEST_F(FrontEndWalkTest, FromTheTitleToATrackClickStartsTheRace) {
  SwitchPage("front_page", "front_but1");
  std::vector<std::string> pages = {CurrentPageName()};
  // Each step: the button pressed once the page has slid in, then frames
  // for the slide-out and the next page's slide-in.
  struct Step {
    const char* list;  // null: a named button
    const char* button;
    s32 id;
  } steps[] = {{nullptr, "front_but1", 0},       {nullptr, "main_but1", 0},
               {"gamemode_slider1", nullptr, 12001}, {"voltage_slider1", nullptr, 10003},
               {nullptr, "boxseth_item", 0},     {nullptr, "carh_item", 0},
               {"room_slider1", nullptr, 10001}, {"track_slider1", nullptr, 10001}};
  for (const Step& step : steps) {
    Frames(20);
    CMAVOGUI* button = step.list != nullptr ? Entry(step.list, step.id) : Named(step.button);
    ASSERT_NE(button, nullptr) << "on " << CurrentPageName();
    SendGUIEvent(button, MAVO_GUI_CLICK);
    Frames(8);
    if (Named("sw") == nullptr) break;
    if (pages.back() != CurrentPageName()) pages.push_back(CurrentPageName());
  }
  const std::vector<std::string> expected = {"front_page",  "main_page", "gamemode_page", "voltage_page",
                                             "boxset_page", "car_page",  "room_page",     "track_page"};
  EXPECT_EQ(pages, expected);
  // The fade to black (2 s of the fader's own clock), then the start.
  CZMFadeEffect* fader = CZMFadeEffect::Get();
  for (int i = 0; i < 300 && WalkStarted().calls == 0; ++i) {
    Frame();
    fader->PreStage1(0);
    HostWaitStep();
  }
  ASSERT_EQ(WalkStarted().calls, 1);
  EXPECT_EQ(WalkStarted().raceType, 2u);  // arcade
  EXPECT_EQ(WalkStarted().laps, 5u);      // the status's lap option 1
  EXPECT_EQ(WalkStarted().cars, 4u);
  EXPECT_EQ(WalkStarted().level, 1u);
  EXPECT_EQ(WalkStarted().room, "r11");
}

}  // namespace
