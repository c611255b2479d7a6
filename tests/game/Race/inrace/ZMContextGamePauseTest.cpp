// The race context's pad events over the race GUI root's fixture: four
// human players pausing and resuming through their dispatchers, the pause
// menu's restart entry, the refused pauses, the demo race's quit, and the
// developer actions.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "NiMain/NiNode.h"
#include "NiMain/NiPixelData.h"
#include "NiMain/NiStream.h"
#include "engine/Controller/MAVOPadEventDispatcher.h"
#include "engine/Game/mavokelgame.h"
#include "engine/Plugin/mavopluginperformance.h"
#include "game/core/ZMWorld.h"
#include "platform/os/os.h"
#include "tests/game/HUD/guiroot_test_support.h"
#include "tests/support/NullRenderer.h"

namespace {

using guiroottest::GUIRootTest;

// A renderer whose screenshot is a 4 x 2 picture.
class PictureRenderer : public zmtest::NullRenderer {
 public:
  // Makes a new picture on each call. The 4 x 2 size matters to the screenshot test, which works
  // out the length of the written file from it.
  NiPixelData* TakeScreenshot() override { return MAVO_NEW NiPixelData(4, 2, NiPixelFormatDesc::RGBA32, 1); }
};

// Puts four human cars and eight pad dispatchers beside the race GUI, then hands events straight
// to the race context's OnEvent. No dispatcher delivers anything by itself here, so PressPause has
// to imitate the on/off check and the tests read the switches back through Enabled.
class RacePauseTest : public GUIRootTest {
 protected:
  void SetUp() override {
    GUIRootTest::SetUp();
    // A static, so it outlives the test that changed it; it is set here and put back in TearDown.
    CZMContextGame::ms_guiVisible = 1;
    root = MakeRoot();
    // Four human cars, ids 1-4 (the fixture's car 7 is a fifth).
    for (s32 player = 1; player <= 4; ++player) cars[player - 1] = MakeCar(player, player);
    // The names, "HUD Controller1" to "contextpause4", are how Enabled and PressPause find the
    // dispatchers again, so prefix and number must match there. They start switched on, which
    // makes "1111/1111" the state before a pause.
    for (u32 player = 1; player <= 4; ++player) {
      for (const char* prefix : {"HUD Controller", "contextpause"}) {
        auto* dispatcher = CMAVOKelSystem::Get()->CreateObject(CMAVOPadEventDispatcher::ms_classId, holder);
        dispatcher->name = CMAVOString((prefix + std::to_string(player)).c_str());
        dispatcher->enablestage = MAVO_PRESTAGE1;
      }
    }
    // Called by hand, since no frame loop runs in the fixture, and last, so that the cars and
    // dispatchers exist by then.
    root->PreStage1(race->phase);
  }
  // The display interface is shared between tests, so a slow motion left on by a failed test would
  // otherwise carry over into the next one.
  void TearDown() override {
    CMAVONDLInterface* display = CMAVONDLInterface::Get();
    display->fixedStep = 0;
    display->fixedStepScale = 1.0f;
    CZMContextGame::ms_guiVisible = 1;
    GUIRootTest::TearDown();
  }

  // Which of the eight dispatchers are on, as "HUD controllers/pause
  // dispatchers" of players 1-4: "1111/1111".
  std::string Enabled() {
    // A dispatcher that can't be found reads "0", the same as one switched off. With player 2
    // holding the pause the result is "0100/0100".
    std::string text;
    for (const char* prefix : {"HUD Controller", "contextpause"}) {
      if (!text.empty()) text += "/";
      for (u32 player = 1; player <= 4; ++player) {
        CMAVOKel* dispatcher = holder->FindByName(CMAVOString((prefix + std::to_string(player)).c_str()));
        text += dispatcher != nullptr && dispatcher->enablestage != 0 ? "1" : "0";
      }
    }
    return text;
  }
  // A mapper's pressed event delivered to the race context.
  void Send(const char* mapperName, s32 mapperId, u32 inputClass = MAVO_PAD_INPUT_BUTTON) {
    // The mapper lives just for this one delivery: the event is on the stack and the mapper is
    // deleted after the call. OnEvent has to return 1 even when the event changes nothing, as with
    // an unknown action name.
    CMAVOPadMapper* mapper = MakeMapper(mapperName);
    mapper->id = mapperId;
    CMAVOPadEvent event;
    event.source = MAVO_PAD_SOURCE_MAPPING;
    event.edge = MAVO_PAD_EDGE_PRESSED;
    event.mapper = mapper;
    event.inputClass = inputClass;
    EXPECT_EQ(race->OnEvent(&event), 1);
    delete mapper;
  }
  // Player n's pause button, as its dispatcher sends it: only while that
  // dispatcher is on.
  void PressPause(u32 player) {
    // Without the check below, a press by player 1 during player 2's pause would reach OnEvent
    // directly, and the tests would no longer show that the switched-off dispatchers are what
    // holds the other players back.
    const std::string dispatcher = "contextpause" + std::to_string(player);
    if (holder->FindByName(CMAVOString(dispatcher.c_str()))->enablestage == 0) return;
    Send(("pause" + std::to_string(player)).c_str(), CZMContextGame::kPauseMapperBase + static_cast<s32>(player));
  }
  std::string Phase() const { return CZMContextGame::PhaseName(race->phase); }
  // Gives the name stored as the item's neighbour in that direction, so that the links between
  // menu entries can be compared as text.
  std::string Neighbour(const char* item, u32 direction) { return Str(Item(root, item)->trackto[direction]); }

  CZMGUIRootHUD* root = nullptr;
  // Indexed from 0 while the ids start at 1: cars[1] is player 2's car and cars[2] has id 3.
  CZMCar* cars[4] = {};
};

TEST_F(RacePauseTest, OnlyThePlayerWhoPausedCanResume) {
  struct Step {
    u32 player;  // whose pause button
    const char* enabled;
    const char* phase;
    u32 paused;  // the game-time stop flag
    s32 menu;
  };
  // The steps run on one race, each starting from where the last one ended. Player 2 pauses, the
  // presses of 1, 3 and 4 are swallowed by their switched-off dispatchers, and player 2's second
  // press resumes. Player 3 then pauses and resumes, which shows that the right to resume moves to
  // whoever paused last.
  const Step steps[] = {
      {2, "0100/0100", "Paused", 1, 1}, {1, "0100/0100", "Paused", 1, 1}, {3, "0100/0100", "Paused", 1, 1},
      {4, "0100/0100", "Paused", 1, 1}, {2, "1111/1111", "Racing", 0, 0}, {3, "0010/0010", "Paused", 1, 1},
      {3, "1111/1111", "Racing", 0, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE("player " + std::to_string(step.player));
    PressPause(step.player);
    EXPECT_EQ(Enabled(), step.enabled);
    EXPECT_EQ(Phase(), step.phase);
    EXPECT_EQ(CMAVONDLInterface::Get()->paused, step.paused);
    EXPECT_EQ(root->menuShown, step.menu);
  }
  // The phase kept for the resume is not cleared by it; it still holds the racing phase after the
  // last step.
  EXPECT_EQ(race->savedPhase, CZMContextGame::StateRacing());
}

TEST_F(RacePauseTest, RefusedPausesLeaveEveryPlayersDispatchersOn) {
  struct Case {
    const char* what;
    u32 raceType;
    s32 endPageState;  // -1: no results page
    s32 lapCount;      // player 2's car's lap counter
    u32 phase;
    const char* expected;
  };
  // The first two rows mark the lap limit: a counter of 3 is the last lap and may pause, 4 means
  // the laps are done. The results page refuses a pause from state 2 on a free-for-all or special
  // race, but not in state 1 and not on an arcade race, so the race type and the page state count
  // together.
  const Case cases[] = {
      {"a car that has driven the race's laps", ZM_RACETYPE_ARCADE, -1, 4, CZMContextGame::StateRacing(), "Racing"},
      {"on its last lap it still can", ZM_RACETYPE_ARCADE, -1, 3, CZMContextGame::StateRacing(), "Paused"},
      {"a free-for-all's table is up", ZM_RACETYPE_FREEFORALL, 2, 0, CZMContextGame::StateRacing(), "Racing"},
      {"a special race's end page is up", ZM_RACETYPE_SPECIAL, 2, 0, CZMContextGame::StateRacing(), "Racing"},
      {"a free-for-all before its table", ZM_RACETYPE_FREEFORALL, 1, 0, CZMContextGame::StateRacing(), "Paused"},
      {"an arcade race past its first page", ZM_RACETYPE_ARCADE, 2, 0, CZMContextGame::StateRacing(), "Paused"},
      {"the preview", ZM_RACETYPE_ARCADE, -1, 0, CZMContextGame::StatePreview(), "Preview"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    race->raceDefinition->SetRaceType(c.raceType);
    race->phase = c.phase;
    // Player 2 presses pause below, so it is this car's counter that decides. It is written in
    // every case, or the 4 of the first row would go on refusing the later ones.
    cars[1]->lapCount = c.lapCount;
    ZarminResults* results = nullptr;
    if (c.endPageState >= 0) {
      results = static_cast<ZarminResults*>(CMAVOKelSystem::Get()->CreateObject(ZarminResults::ms_classId, holder));
      results->endPageState = c.endPageState;
    }
    PressPause(2);
    EXPECT_EQ(Phase(), c.expected);
    // A pause that was accepted is undone by the same player, so both outcomes reach the
    // dispatcher check with the race unpaused. A refused one must not have stopped the game time
    // either.
    if (Phase() == "Paused") {
      PressPause(2);
    } else {
      EXPECT_EQ(CMAVONDLInterface::Get()->paused, 0u);
    }
    EXPECT_EQ(Enabled(), "1111/1111");
    // Removed before the next case, which may expect no results page; deleting null is harmless
    // when none was made.
    delete results;
  }
}

TEST_F(RacePauseTest, TheMenuOffersRestartOutsideTheCountdownAndChampionships) {
  struct Case {
    u32 raceType;
    u32 phase;
    bool restart;
  };
  const Case cases[] = {
      {ZM_RACETYPE_ARCADE, CZMContextGame::StateCountdown(), false},
      {ZM_RACETYPE_CHAMPIONSHIP, CZMContextGame::StateRacing(), false},
      {ZM_RACETYPE_ARCADE, CZMContextGame::StateRacing(), true},
      {ZM_RACETYPE_SPECIAL, CZMContextGame::StateRacing(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.raceType) + " " + CZMContextGame::PhaseName(c.phase));
    race->raceDefinition->SetRaceType(c.raceType);
    race->phase = c.phase;
    PressPause(1);
    ASSERT_EQ(Phase(), "Paused");
    // Visibility and links have to change together, or the pad could move onto a hidden entry.
    // With restart the chain is Resume, restart, ToQuit; without it Resume and ToQuit point at
    // each other.
    EXPECT_EQ(Item(root, "restartButton")->IsVisible(), c.restart);
    EXPECT_EQ(Neighbour("Resume", MAVO_GUI_DOWN), c.restart ? "restart" : "ToQuit");
    EXPECT_EQ(Neighbour("ToQuit", MAVO_GUI_UP), c.restart ? "restart" : "Resume");
    // The resume returns to the phase paused in.
    PressPause(1);
    EXPECT_EQ(race->phase, c.phase);
  }
}

TEST_F(RacePauseTest, PauseWithoutTheMenuItemsOrTheRoot) {
  // Without "Resume" and "ToQuit" the restart entry is still set; without
  // the root there is no pause, and the pause mapper does nothing else.
  delete Item(root, "Resume");
  delete Item(root, "ToQuit");
  // The countdown is a phase in which restart is not offered, so the hidden button below shows
  // that the entry was handled although its two neighbours are gone.
  race->phase = CZMContextGame::StateCountdown();
  race->Pause();
  EXPECT_FALSE(Item(root, "restartButton")->IsVisible());
  EXPECT_EQ(Phase(), "Paused");
  race->Resume();
  EXPECT_EQ(Phase(), "Countdown");

  delete root;
  race->Pause();
  EXPECT_EQ(Phase(), "Countdown");
  PressPause(1);
  EXPECT_EQ(Phase(), "Countdown");
  // The press found no root to pause with, so the dispatchers must not have been switched: with
  // three players off and no pause to resume from, nothing would turn them on again.
  EXPECT_EQ(Enabled(), "1111/1111");
}

// The menu entries are a second way out of a pause, beside the pausing player's own button. They
// must switch the other three players' dispatchers back on too, because a press on a switched-off
// dispatcher is dropped.
TEST_F(RacePauseTest, TheMenusResumeSwitchesEveryPlayerOnAgain) {
  PressPause(3);
  ASSERT_EQ(Enabled(), "0010/0010");
  Click(root, "Resume");
  Click(root, "Resume");
  EXPECT_EQ(Phase(), "Racing");
  EXPECT_EQ(Enabled(), "1111/1111");
  PressPause(4);
  ASSERT_EQ(Enabled(), "0001/0001");
  Click(root, "restarty");
  // Restart leaves the pause without going back to the saved phase, so switching the dispatchers
  // on can't depend on a resume to racing.
  EXPECT_EQ(race->phase, CMAVOKel::StateIdB());
  EXPECT_EQ(Enabled(), "1111/1111");
}

TEST_F(RacePauseTest, ADemoRaceQuitsOnAPadButtonAndAFadeStopsEverything) {
  race->raceDefinition->SetRaceType(ZM_RACETYPE_DEMO);
  // Name and id are the same in both sends; the input class alone decides, and a key does not quit
  // the demo.
  Send("anything", 5, MAVO_PAD_INPUT_KEY);
  EXPECT_EQ(root->state, CZMGUIRootHUD::kNormal);
  Send("anything", 5, MAVO_PAD_INPUT_BUTTON);
  EXPECT_EQ(root->state, CZMGUIRootHUD::kQuitting);
  ASSERT_TRUE(CZMFadeEffect::Get()->IsFading());

  // While the quit fade runs, not even a pause or an action is taken.
  race->raceDefinition->SetRaceType(ZM_RACETYPE_ARCADE);
  // With the type back to arcade and the root back to normal, the running fade is the one reason
  // left for ignoring the pause and the restart.
  root->state = CZMGUIRootHUD::kNormal;
  PressPause(1);
  Send("restartrace", 0);
  EXPECT_EQ(Phase(), "Racing");
}

class RaceActionTest : public RacePauseTest {
 protected:
  void SetUp() override {
    RacePauseTest::SetUp();
    // Named after the running test so that two tests don't share files, and emptied first in case
    // an earlier run stopped before its TearDown.
    folder = std::filesystem::temp_directory_path() /
             ("zm_race_actions_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    // The debug folder setting and the renderer are global, so both are cleared before the folder
    // they may write to is deleted.
    MAVOSetDebugOutputFolder(nullptr);
    CMAVONDLInterface::Get()->renderer = nullptr;
    std::filesystem::remove_all(folder);
    RacePauseTest::TearDown();
  }
  // Reads in binary so that no byte is translated; a file that is missing gives an empty string,
  // not an error.
  static std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path folder;
};

TEST_F(RaceActionTest, HideGuiReloadCarsAndReloadLevel) {
  auto* gui = static_cast<CMAVOGUI*>(CMAVOKelRegistrationManager::Get()->FindFirst(CMAVOGUIRoot::ms_classId, 1));
  ASSERT_NE(gui, nullptr);
  gui->SetVisible(true);
  Send("hidegui", 0);
  EXPECT_FALSE(gui->IsVisible());
  Send("hidegui", 0);
  EXPECT_TRUE(gui->IsVisible());

  // A reload drops what the car script made (here a stand-in child) and
  // keeps the drivers, in every car.
  for (CZMCar* car : cars) CMAVOKelScript::Create(car)->name = CMAVOString("made by the script");
  Send("reloadcars", 0);
  for (CZMCar* car : cars) {
    EXPECT_EQ(car->FindByName(CMAVOString("made by the script")), nullptr);
    EXPECT_NE(car->FindChildByClass(CZMPluginCarPCont::ms_classId), nullptr);
  }

  // Comes last because it takes the race out of racing. No Update follows, so the test sees the
  // phase change without a build being run.
  Send("reloadlevel", 0);
  EXPECT_EQ(Phase(), "BuildRace");
}

TEST_F(RaceActionTest, ExportAndScreenshotsGoToTheDebugFolder) {
  auto* world = static_cast<CZMWorld*>(CMAVOKelSystem::Get()->CreateObject(CZMWorld::ms_classId, holder));
  world->CreateNode();
  ASSERT_NE(world->GetNode(), nullptr);
  // The name is the mark by which the exported scene is recognised after it has been read back.
  world->GetNode()->SetName("room scene");
  // Installed before the first sends, so that the empty folder below is due to the unset debug
  // folder and not to a lacking renderer.
  CMAVONDLInterface::Get()->renderer = MAVO_NEW PictureRenderer;

  // Nothing without a debug folder.
  Send("exportniff", 0);
  Send("takescreenshot", 0);
  EXPECT_TRUE(std::filesystem::is_empty(folder));

  MAVOSetDebugOutputFolder(folder.c_str());
  Send("exportniff", 0);
  const std::string bytes = FileBytes(folder / "myfile.nif");
  NiStream stream;
  ASSERT_TRUE(stream.LoadMemory(bytes.data(), static_cast<u32>(bytes.size())));
  ASSERT_EQ(stream.GetObjectCount(), 1u);
  const NiNode* scene = NiKindCast<NiNode>(stream.GetObjectAt(0));
  ASSERT_NE(scene, nullptr);
  EXPECT_STREQ(scene->GetName(), "room scene");

  Send("takescreenshot", 0);
  // Taken twice to show that the number goes up from 0 and the second picture does not overwrite
  // the first.
  Send("takescreenshot", 0);
  EXPECT_TRUE(std::filesystem::exists(folder / "screenshot_0.tga"));
  EXPECT_TRUE(std::filesystem::exists(folder / "screenshot_1.tga"));
  // An 18-byte TGA header and 4 x 2 pixels of 3 bytes make 42 bytes, so the alpha of the RGBA
  // picture is not written.
  EXPECT_EQ(std::filesystem::file_size(folder / "screenshot_1.tga"), 18u + 4u * 2u * 3u);
}

TEST_F(RaceActionTest, SlowMotionAndThePerformanceOverlayToggle) {
  CMAVONDLInterface* display = CMAVONDLInterface::Get();
  Send("slowmotion", 0);
  EXPECT_EQ(display->fixedStep, 1u);
  EXPECT_EQ(display->fixedStepScale, 5.0f);
  Send("slowmotion", 0);
  EXPECT_EQ(display->fixedStep, 0u);
  EXPECT_EQ(display->fixedStepScale, 1.0f);

  Send("performance", 0);  // no overlay: nothing
  CMAVOKel* overlay = CMAVOKelSystem::Get()->CreateObject(CMAVOPluginPerformance::ms_classId, holder);
  ASSERT_NE(overlay, nullptr);
  ASSERT_EQ(overlay->enablestage, 0u);
  Send("performance", 0);
  // Switching on writes the stage value 4, not just any nonzero value, and switching off returns
  // it to 0.
  EXPECT_EQ(overlay->enablestage, 4u);
  Send("performance", 0);
  EXPECT_EQ(overlay->enablestage, 0u);
}

TEST_F(RaceActionTest, SkipPreviewAndRestartRace) {
  Read(hudtest::RaceGui());
  auto* start = static_cast<CMAVOGUI*>(
      CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("Start"), CMAVOGUIText::ms_classId, 1));
  ASSERT_NE(start, nullptr);
  // Stands for 12.5 seconds. Being nonzero it can't be confused with the cleared timer, and the
  // half second would expose a timer rounded to whole seconds.
  const s64 frameStart = OSSecondsToTicks(12) + OS_TIMER_CLOCK / 2;
  CMAVONDLInterface::Get()->frameStartTicks = frameStart;
  struct Case {
    const char* what;
    const char* mapper;
    s32 mapperId;
    u32 phase;
    bool startShown;
    const char* expected;
    u32 counter;
  };
  // A counter of 9 is the value set before each send, so 9 afterwards means the action was not
  // taken. A skip leaves 6 and a restart 2. The second row carries another action's name, so there
  // the id 666 alone causes the skip.
  const Case cases[] = {
      {"skip in the preview", "skippreview", 0, CZMContextGame::StatePreview(), true, "Countdown", 6},
      {"any mapper of id 666", "camswitch1", 666, CZMContextGame::StatePreview(), true, "Countdown", 6},
      {"not while Start is hidden", "skippreview", 0, CZMContextGame::StatePreview(), false, "Preview", 9},
      {"not outside the preview", "skippreview", 0, CZMContextGame::StateRacing(), true, "Racing", 9},
      {"restart from racing", "restartrace", 0, CZMContextGame::StateRacing(), true, "Start", 2},
      {"an unknown action", "rewind", 0, CZMContextGame::StateRacing(), true, "Racing", 9},
      {"a pause id beyond player 4", "pause5", 10055, CZMContextGame::StateRacing(), true, "Racing", 9},
  };
  CZMGameDef* definition = race->raceDefinition;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    race->phase = c.phase;
    race->counter = 9;
    race->phaseTimer = 0;
    start->SetVisible(c.startShown);
    Send(c.mapper, c.mapperId);
    EXPECT_EQ(Phase(), c.expected);
    EXPECT_EQ(race->counter, c.counter);
    // The timer follows the counter: untouched cases keep 0, and a phase change stamps the current
    // frame's start time.
    EXPECT_EQ(race->phaseTimer, c.counter == 9 ? 0 : frameStart);
  }
  // The restart rebuilds nothing: the definition and the cars stay.
  EXPECT_EQ(race->raceDefinition, definition);
  // The same pointer, not just a car with id 3, proves that the car was kept and not made anew.
  EXPECT_EQ(CMAVOKelRegistrationManager::Get()->FindById(3, CZMCar::ms_classId, 1), cars[2]);
  CMAVONDLInterface::Get()->frameStartTicks = 0;
}

}  // namespace
