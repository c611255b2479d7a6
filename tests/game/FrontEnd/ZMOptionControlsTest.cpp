// The game, sound, display and memory-card settings pages over one fixture
// front end: what showing sets, what hiding stores and when it marks the
// status unsaved, the volumes heard at once, the party scores' reset, the
// controls a page script leaves out, kept floats that must not drift, the
// trace line, and the status's volumes reaching the sound manager.
#include "game/FrontEnd/ZMOptionControls.h"

#include <functional>

#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Sound/MAVOSoundManager.h"
#include "engine/interface/MAVOIScroller.h"
#include "engine/interface/MAVOISlider.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"
#include "tests/game/FrontEnd/frontend_test_support.h"

namespace {

using frontendtest::FrontEndTest;

// A slider window with its three entries, a scroller track with its slab,
// a switch inside its panel.
std::string OptSlider(const char* name, const char* slider) {
  // The text closes three levels at its end: the last entry, the slab and the window. The
  // eventtarget is the slider's name, which ties the window to the CMAVOISlider declared under
  // that name in SettingsScript.
  return std::string("class CMAVOGUI { name \"") + name + "\" eventtarget \"" + slider +
         "\" rectposition 0, 0, 200, 32 class CMAVOGUI { name \"slider_slab\" rectposition 0, 0, 200, 32 "
         "class CMAVOGUI { rectposition 0, 0, 60, 32 } class CMAVOGUI { rectposition 0, 0, 60, 32 } "
         "class CMAVOGUI { rectposition 0, 0, 60, 32 } } }\n";
}
// The item and its handler have separate names: pad steps are sent to the item, while the value is
// read from the CMAVOIScroller named by the eventtarget.
std::string OptScroller(const char* name, const char* scroller, int id) {
  return std::string("class CMAVOGUI { name \"") + name + "\" id " + std::to_string(id) + " eventtarget \"" + scroller +
         "\" rectposition 0, 0, 200, 32 class CMAVOGUI { name \"scroller\" rectposition 0, 0, 8, 32 "
         "alignarea align_percent_left } }\n";
}
// The name goes on the inner icon, the one with toggle 1, and the outer panel stays unnamed. A
// lookup by name therefore reaches the switch itself, which Look and Toggle depend on.
std::string OptSwitch(const char* name) {
  return std::string("class CMAVOGUIAutoIcon { colour 4, 0, 0, 0, 0 class CMAVOGUIAutoIcon { name \"") + name +
         "\" rectposition 0, 0, 40, 32 toggle 1 normal 4, 0.5, 0.5, 0.5, 1 selected 4, 0.4, 1, 0.4, 1 } }\n";
}
// The body is pasted inside the page's braces, so it has to close whatever it opens; this function
// adds just the page's own closing brace.
std::string OptPage(const char* name, const char* handler, const std::string& body) {
  return std::string("class CMAVOGUIPage { name \"") + name + "\" eventtarget \"" + handler +
         "\" rectposition 0, 0, 640, 480\n" + body + "}\n";
}

// The four pages; `leaveOut` names a control the page script does not
// have.
std::string SettingsScript(const std::string& leaveOut = "") {
  // A control whose name equals leaveOut becomes empty text, and the braces around it stay
  // balanced. This works just for the controls wrapped in keep, opt_game_but3 and sound_but2;
  // another name leaves the script whole.
  auto keep = [&](const char* name, const std::string& text) { return leaveOut == name ? std::string() : text; };
  // The GUI root and the page switch are still open where this text ends, so that the pages added
  // below become children of the switch. The last piece of the script closes both.
  std::string s = R"(
class CZMGameStatus { }
class CZMInfo { name "zarmin database" }
class CZMPageOption1 { name "gameh" }
class CZMPageOption2 { name "soundh" }
class CZMPageOption3 { name "displayh" }
class CZMPageMemoryCards { name "cardh" }
class CMAVOISlider { name "SliderHandler_Ghost" settings 0, 0.0, 0.25, 0.0 }
class CMAVOISlider { name "SliderHandler_Laps" settings 0, 0.0, 0.25, 0.0 }
class CMAVOIScroller { name "ScrollerHandler_Music" }
class CMAVOIScroller { name "ScrollerHandler_Effects" }
class CMAVOIScroller { name "ScrollerHandler_Gamma" }
class CZMGUIRoot { name "Zarmin Gui Root"
  class CMAVOGUIPageSwitch { name "sw" rectposition 0, 0, 640, 480
    class CMAVOGUIPage { name "rest_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "rest_item" } }
)";
  s +=
      OptPage("opt_game_page_main", "gameh",
              "class CMAVOGUI { name \"opt_game_page_slab\"\n" + OptSlider("opt_game_but1", "SliderHandler_Ghost") +
                  OptSlider("opt_game_but2", "SliderHandler_Laps") + keep("opt_game_but3", OptSwitch("opt_game_but3")) +
                  OptSwitch("opt_game_but6") + OptSwitch("opt_game_but4") + OptSwitch("opt_game_but5") +
                  "class CMAVOGUIAutoText { name \"cheats_but\" id 1009 }\n"
                  "class CMAVOGUIAutoText { name \"reset_but\" id 1010 } }\n");
  s += OptPage("opt_sound_page_main", "soundh",
               "class CMAVOGUI { name \"opt_sound_page_slab\"\n" +
                   keep("sound_but2", OptScroller("sound_but2", "ScrollerHandler_Music", 1003)) +
                   OptScroller("sound_but3", "ScrollerHandler_Effects", 1004) + "}\n");
  s += OptPage("opt_display_page_main", "displayh",
               "class CMAVOGUI { name \"opt_display_page_slab\"\n" + OptSwitch("display_but2") +
                   OptScroller("display_but3", "ScrollerHandler_Gamma", 0) + "}\n");
  s += OptPage("opt_saveload_page_main", "cardh",
               "class CMAVOGUI { name \"opt_saveload_page_slab1\" }\nclass CMAVOGUI { name "
               "\"opt_saveload_page_slab2\"\n" +
                   OptSwitch("saveload_but3") + "}\n");
  // After the cheat page, the two lone braces close the page switch and the GUI root. The sound
  // manager follows them and so stands outside the GUI tree.
  s += "class CMAVOGUIPage { name \"opt_cheat_page\" rectposition 0, 0, 640, 480 class CMAVOGUI { name "
       "\"opt_cheat_but1\" } }\n} }\nclass CMAVOSoundManager { name \"sound\" }\n";
  return s;
}

// Fixture that builds the settings front end from script and drives it as a player would. A test
// sets fields on the status, shows a page, acts on its controls and hides it again, then compares
// the status and the sound manager. The two pointers are looked up anew by Load, so a test that
// loads again must not hold on to older copies.
class OptionControlsTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    Load(SettingsScript());
  }
  void Load(const std::string& script) {
    ReadFresh(script);
    status = CZMGameStatus::Get();
    sound = Named<CMAVOSoundManager>("sound");
  }
  // Six frames run after the switch, so the page change has had time to work before a test reads
  // or moves a control.
  void Show(const char* page, const char* item) {
    SwitchPage(page, item);
    Frames(6);
  }
  // Hiding is done by moving to another page. The rest page has no eventtarget, so none of the
  // four settings handlers is attached to the page that comes up.
  void Hide() {
    SwitchPage("rest_page", "rest_item");
    Frames(2);
  }

 public:
  // Used by the tables' steps.
  CMAVOISlider* Slider(const char* name) { return Named<CMAVOISlider>(name); }
  CMAVOIScroller* Scroller(const char* name) { return Named<CMAVOIScroller>(name); }
  // The icon has to be in the loaded script, because the lookup's result is dereferenced at once.
  bool Look(const char* name) { return Named<CMAVOGUIAutoIcon>(name)->looks.selected != 0; }
  void Toggle(const char* name) { SendGUIEvent(Named(name), MAVO_GUI_CLICK); }
  // Pad steps on a scroller's item, as the root sends them.
  void Steps(const char* item, u32 direction, int n) {
    // One event is one step of 5 units on the 0 to 100 scale: twelve steps left take a volume from
    // 100 to 40.
    for (int i = 0; i < n; ++i) SendGUIEvent(Named(item), MAVO_GUI_NAVIGATED, static_cast<s32>(direction));
  }

  CZMGameStatus* status = nullptr;
  CMAVOSoundManager* sound = nullptr;
};

// The controls are spread over four pages, so the status is filled first and the pages are then
// shown in turn. The values differ from one another where they can, so a control wired to the
// wrong field would show up.
TEST_F(OptionControlsTest, ShowingSetsEachControlFromTheStatus) {
  status->ghostCar = 2;
  status->laps = 1;
  status->musicVolume = 0.4f;
  status->effectsVolume = 0.53f;
  status->brightness = 0.75f;
  status->autoSave = 1;
  status->powerUps = 0;
  status->widescreen = 1;
  // The test mode flag belongs to CZMInfo and not to the status. It is set back to 0 at the end so
  // that it does not carry over into another test.
  CZMInfo::SetCheatFlag(1);
  Show("opt_game_page_main", "opt_game_but1");
  EXPECT_EQ(Slider("SliderHandler_Ghost")->selected, 2);
  EXPECT_EQ(Slider("SliderHandler_Laps")->selected, 1);
  EXPECT_FALSE(Look("opt_game_but3"));
  // Rear view is not set above: opt_game_but6 shows on because the status starts with it on.
  EXPECT_TRUE(Look("opt_game_but6"));
  EXPECT_TRUE(Look("opt_game_but5"));
  Show("opt_sound_page_main", "sound_but2");
  EXPECT_EQ(Scroller("ScrollerHandler_Music")->value, 40.0f);
  // In float, 0.53f times 100 falls just under 53. The exact comparison therefore holds only if
  // the handler rounds to whole units; cutting off the fraction would give 52.
  EXPECT_EQ(Scroller("ScrollerHandler_Effects")->value, 53.0f);
  Show("opt_display_page_main", "display_but2");
  EXPECT_EQ(Scroller("ScrollerHandler_Gamma")->value, 75.0f);
  EXPECT_TRUE(Look("display_but2"));
  Show("opt_saveload_page_main", "saveload_but3");
  EXPECT_TRUE(Look("saveload_but3"));
  CZMInfo::SetCheatFlag(0);
}

TEST_F(OptionControlsTest, HidingStoresTheControlsAndMarksOnlyKeptChanges) {
  struct Case {
    const char* what;
    const char* page;
    const char* item;
    // Runs while the page is shown, so whatever it changes should reach the status at hiding and
    // not before.
    std::function<void(OptionControlsTest*)> act;
    std::function<bool(const CZMGameStatus&)> stored;
    // The flag expected after hiding. It is 0 for the test mode and gamma rows although their
    // values do change, to 1 and to 0.6: those two are stored without counting as unsaved changes.
    u32 unsaved;
  } cases[] = {
      {"nothing touched", "opt_game_page_main", "opt_game_but1", [](OptionControlsTest*) {},
       [](const CZMGameStatus& s) { return s.laps == 0 && s.ghostCar == 0 && s.powerUps == 1; }, 0},
      {"laps 0 to 2", "opt_game_page_main", "opt_game_but1",
       [](OptionControlsTest* t) { t->Slider("SliderHandler_Laps")->SetSelection(2); },
       [](const CZMGameStatus& s) { return s.laps == 2; }, 1},
      {"rear view off", "opt_game_page_main", "opt_game_but1",
       [](OptionControlsTest* t) { t->Toggle("opt_game_but6"); },
       [](const CZMGameStatus& s) { return s.rearView == 0; }, 1},
      {"test mode only", "opt_game_page_main", "opt_game_but1",
       [](OptionControlsTest* t) { t->Toggle("opt_game_but5"); },
       [](const CZMGameStatus& s) { return CZMInfo::GetCheatFlag() == 1 && s.powerUps == 1 && s.warnings == 1; }, 0},
      {"gamma only", "opt_display_page_main", "display_but2",
       [](OptionControlsTest* t) { t->Scroller("ScrollerHandler_Gamma")->SetValue(60.0f); },
       [](const CZMGameStatus& s) { return s.brightness == 0.6f && s.widescreen == 0; }, 0},
      {"widescreen on", "opt_display_page_main", "display_but2",
       [](OptionControlsTest* t) { t->Toggle("display_but2"); },
       [](const CZMGameStatus& s) { return s.widescreen == 1; }, 1},
      {"automatic save on", "opt_saveload_page_main", "saveload_but3",
       [](OptionControlsTest* t) { t->Toggle("saveload_but3"); },
       [](const CZMGameStatus& s) { return s.autoSave == 1; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new read for each row keeps the values and the unsaved flag of the row before out of this
    // one.
    Load(SettingsScript());
    CZMInfo::SetCheatFlag(0);
    // Laps is set by hand because the first row expects 0 and the second has to be a real change,
    // from 0 to 2.
    status->laps = 0;
    Show(c.page, c.item);
    c.act(this);
    EXPECT_EQ(status->unsavedChanges, 0u) << "nothing is stored while the page is shown";
    Hide();
    EXPECT_TRUE(c.stored(*status));
    EXPECT_EQ(status->unsavedChanges, c.unsaved);
  }
  CZMInfo::SetCheatFlag(0);
}

TEST_F(OptionControlsTest, VolumesAreHeardAtOnceAndStayUnsavedWhenMovedBack) {
  Show("opt_sound_page_main", "sound_but2");
  ASSERT_EQ(Scroller("ScrollerHandler_Music")->value, 100.0f);
  Steps("sound_but2", MAVO_GUI_LEFT, 12);
  EXPECT_FLOAT_EQ(status->musicVolume, 0.4f);
  EXPECT_FLOAT_EQ(sound->GetMusicVolume(), 0.4f);
  EXPECT_EQ(status->unsavedChanges, 1u);
  Steps("sound_but3", MAVO_GUI_LEFT, 1);
  EXPECT_FLOAT_EQ(sound->GetSFXVolume(), 0.95f);
  // Twelve of the twenty steps bring the volume from 40 back to 100; the other eight push against
  // the end and must not take it past 1.0.
  Steps("sound_but2", MAVO_GUI_RIGHT, 20);
  EXPECT_FLOAT_EQ(sound->GetMusicVolume(), 1.0f);
  EXPECT_EQ(status->unsavedChanges, 1u) << "moved back, still changed";
  // A value-changed report that moves nothing (a step past the end, the
  // page switch's jump onto the item) changes nothing.
  status->unsavedChanges = 0;
  Steps("sound_but2", MAVO_GUI_RIGHT, 1);
  EXPECT_EQ(status->unsavedChanges, 0u);
  // Hiding gives both volumes to the sound manager again.
  sound->SetMusicVolume(0.0f);
  // The status still holds 1.0 and 0.95 here. With the sound manager at zero, the volumes checked
  // after hiding can only have been sent again.
  sound->SetSFXVolume(0.0f);
  Hide();
  EXPECT_FLOAT_EQ(status->musicVolume, 1.0f);
  EXPECT_FLOAT_EQ(sound->GetMusicVolume(), 1.0f);
  EXPECT_FLOAT_EQ(sound->GetSFXVolume(), 0.95f);
  EXPECT_EQ(status->unsavedChanges, 0u) << "the volumes were kept as they moved: hiding finds no difference";
}

TEST_F(OptionControlsTest, ResetPartyScoresClearsTheSixteenTalliesOnly) {
  // Players and places both count from 1. The product is never zero, for example 12 for player 3
  // in place 4, so a tally that the reset missed would be seen.
  for (u32 player = 1; player <= 4; ++player) {
    for (u32 place = 1; place <= 4; ++place)
      status->SetFreeForAllTally(player, place, static_cast<s32>(player * place));
  }
  status->laps = 2;
  Show("opt_game_page_main", "opt_game_but1");
  SendGUIEvent(Named("reset_but"), MAVO_GUI_CLICK);
  for (u32 player = 1; player <= 4; ++player) {
    for (u32 place = 1; place <= 4; ++place) EXPECT_EQ(status->GetFreeForAllTally(player, place), 0);
  }
  EXPECT_EQ(status->laps, 2u);
  // The reset clears the tallies without marking the status unsaved, and laps shows that the other
  // settings are left alone.
  EXPECT_EQ(status->unsavedChanges, 0u);
  EXPECT_EQ(CurrentPageName(), "opt_game_page_main");
}

TEST_F(OptionControlsTest, CheatsButtonSlidesOutToTheCheatsPage) {
  Show("opt_game_page_main", "opt_game_but1");
  auto* handler = Named<CZMPageHandler>("gameh");
  SendGUIEvent(Named("cheats_but"), MAVO_GUI_CLICK);
  // The target is checked before a frame has run, so this is what the click itself recorded. The
  // assertion also guards the dereference on the next line.
  ASSERT_NE(handler->GetNextPage(), nullptr);
  EXPECT_EQ(std::string(handler->GetNextPage()->name.c_str()), "opt_cheat_page");
  EXPECT_EQ(std::string(handler->GetNextFocusItem()->name.c_str()), "opt_cheat_but1");
  // The return item is opt_game_but5, not the cheats button that was clicked nor the item the page
  // was shown with.
  EXPECT_EQ(std::string(handler->GetReturnItem()->name.c_str()), "opt_game_but5");
  Frames(8);
  EXPECT_EQ(CurrentPageName(), "opt_cheat_page");
}

TEST_F(OptionControlsTest, MissingControlKeepsItsValueAndIsNamedOnce) {
  struct Case {
    const char* leaveOut;
    const char* page;
    const char* item;
    // Applied before the first visit. 0.437 is not a whole hundredth, so a trip through whole
    // units would alter it; power-ups are 1, which a missing switch read as off would turn to 0.
    std::function<void(CZMGameStatus&)> set;
    std::function<bool(const CZMGameStatus&)> kept;
  } cases[] = {
      {"sound_but2", "opt_sound_page_main", "sound_but3", [](CZMGameStatus& s) { s.musicVolume = 0.437f; },
       [](const CZMGameStatus& s) { return s.musicVolume == 0.437f; }},
      {"opt_game_but3", "opt_game_page_main", "opt_game_but1", [](CZMGameStatus& s) { s.powerUps = 1; },
       [](const CZMGameStatus& s) { return s.powerUps == 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leaveOut);
    Load(SettingsScript(c.leaveOut));
    c.set(*status);
    ::testing::internal::CaptureStderr();
    // The page is visited twice because a control reported on each visit would then appear twice
    // in the captured text.
    Show(c.page, c.item);
    Hide();
    Show(c.page, c.item);
    Hide();
    // This also ends the capture, which has to happen before the next row starts its own: the test
    // library allows one stderr capture at a time.
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(c.kept(*status));
    EXPECT_EQ(status->unsavedChanges, 0u);
    // Named once per program run: at most once here.
    const std::string quoted = std::string("\"") + c.leaveOut + "\"";
    const size_t first = report.find(quoted);
    // With no first mention the expression is npos itself and passes; otherwise the search goes on
    // just past the first mention and must find nothing.
    EXPECT_EQ(first == std::string::npos ? first : report.find(quoted, first + 1), std::string::npos) << report;
  }
}

TEST_F(OptionControlsTest, KeptVolumesAndGammaDoNotDriftOverVisits) {
  // Covers each whole hundredth from 0 to 1. The comparisons are exact, so a kept float must come
  // back bit for bit and not merely close.
  for (int k = 0; k <= 100; ++k) {
    SCOPED_TRACE(k);
    const f32 kept = static_cast<f32>(k) / 100.0f;
    status->musicVolume = kept;
    status->effectsVolume = kept;
    status->brightness = kept;
    status->unsavedChanges = 0;
    // The second visit starts from what the first one stored, so an error that builds up from
    // visit to visit would show.
    for (int visit = 0; visit < 2; ++visit) {
      Show("opt_sound_page_main", "sound_but2");
      EXPECT_EQ(Scroller("ScrollerHandler_Music")->value, static_cast<f32>(k));
      Hide();
      Show("opt_display_page_main", "display_but2");
      Hide();
    }
    EXPECT_EQ(status->musicVolume, kept);
    EXPECT_EQ(status->effectsVolume, kept);
    EXPECT_EQ(status->brightness, kept);
    EXPECT_EQ(status->unsavedChanges, 0u);
  }
  // The second argument is the scale: 0.1 times 33 is 3.3 and gives 3, and 100/33 times 33 gives
  // 100. The last two calls check the limits, where -100 becomes 0 and 700 becomes 100.
  EXPECT_EQ(ZMControlUnits(0.1f, 33.0f), 3);
  EXPECT_EQ(ZMControlUnits(100.0f / 33.0f, 33.0f), 100);
  EXPECT_EQ(ZMControlUnits(-1.0f, 100.0f), 0);
  EXPECT_EQ(ZMControlUnits(7.0f, 100.0f), 100);
}

// The lines are kept in a static because the trace hook captures nothing and so cannot reach a
// local of the test.
std::vector<std::string>& OptionTraceLines() {
  static std::vector<std::string> lines;
  return lines;
}

TEST_F(OptionControlsTest, TraceNamesThePageTheStoredValuesAndTheFlag) {
  OptionTraceLines().clear();
  MAVOGetGUIHooks().trace = [](const char* line) {
    // Searching backwards from position 0 can match only at the start of the line, so this keeps
    // lines that begin with the prefix and drops other trace output.
    if (std::string(line).rfind("gui options", 0) == 0) OptionTraceLines().push_back(line);
  };
  status->laps = 0;
  Show("opt_game_page_main", "opt_game_but1");
  Slider("SliderHandler_Laps")->SetSelection(2);
  Hide();
  Show("opt_sound_page_main", "sound_but2");
  Steps("sound_but2", MAVO_GUI_LEFT, 12);
  Hide();
  // The list is compared whole, so each hidden settings page must give exactly one line, in order,
  // and the rest page none. Twelve steps left give the music volume of 0.4.
  EXPECT_EQ(OptionTraceLines(),
            (std::vector<std::string>{
                "gui options \"opt_game_page_main\" GhostCar 0 Laps 2 PowerUps 1 RearView 1 Warnings 1 unsaved 1",
                "gui options \"opt_sound_page_main\" MusicVolume 0.4 EffectsVolume 1 unsaved 1"}));
}

TEST_F(OptionControlsTest, StatusScriptVolumesReachTheSoundManager) {
  // No page is shown in this test: reading the status script is enough to pass the volumes on.
  Read("class CZMGameStatus { MusicVolume 0.25 EffectsVolume 0.5 }");
  EXPECT_FLOAT_EQ(sound->GetMusicVolume(), 0.25f);
  EXPECT_FLOAT_EQ(sound->GetSFXVolume(), 0.5f);
  // A volume out of range is heard as the status keeps it.
  Read("class CZMGameStatus { MusicVolume 0.75 EffectsVolume 3 }");
  EXPECT_FLOAT_EQ(sound->GetMusicVolume(), 0.75f);
  // The 3 is limited to 1.0, while the music volume from the same script arrives unchanged.
  EXPECT_FLOAT_EQ(sound->GetSFXVolume(), 1.0f);
}

}  // namespace
