// The front-end context with the race start and the editor launch as test
// doubles: its states and the 2 s fade before the start, the definition it
// fills by mode from a fixture database, the voltage constants, the editor,
// the refusal while a start is not available, and the demo walk.
#include "game/FrontEnd/ZMContextFrontEnd.h"

#include <optional>

#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/Token/MAVOTokenManager.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/VellHUD/ZMFadeEffect.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "tests/game/FrontEnd/frontend_test_support.h"
#include "tests/support/HooksGuard.h"

namespace {

using frontendtest::FrontEndTest;

// Box sets 1, 2, 3 and 5 (as the sample disc: none of the demo walk's 4
// and 6); championship 2 with races 1 and 3, special race 13; rooms 1 to 3
// in order at voltage 3.
const char* const kFrontEndDatabase = R"(class CZMInfo{
  class CZMDataList{ name "boxsets"
    class CZMDataList{ id 1 datalist { 1, "", "a.kec" } }
    class CZMDataList{ id 2 datalist { 1, "", "b.kec" } }
    class CZMDataList{ id 3 datalist { 1, "", "c.kec" } }
    class CZMDataList{ id 5 datalist { 1, "", "p.kec" 2, "", "q.kec" 3, "", "r.kec" 4, "", "s.kec" } } }
  class CZMDataList{ name "roomvoltagelevelorder" datalist { 3, "", 1, 2, 3 } }
  class CZMChampionship{ id 2 class CZMGameDef{ id 1 laps 5 room "r21" track "d", "t21" }
                              class CZMGameDef{ id 3 laps 7 room "r23" track "d", "t23" } }
  class CZMSpecialRace{ id 13 class CZMGameDef{ id 1 laps 4 room "s13" } }
}
class CZMGameStatus{ })";

// Holds copies of what the race start double saw, since the definition is deleted once the start
// returns and cannot be read afterwards.
struct Started {
  bool called = false;
  u32 raceType = 0, laps = 0, cars = 0, level = 0;
  std::string room;
};
// The doubles are plain functions without captures, so their results go to function-local statics.
// These outlive a test and must be reset before each start that is checked.
Started& LastStart() {
  static Started started;
  return started;
}
// Not cleared in SetUp: a test that reads the trace clears it first and then installs
// KeepFrontEndTrace.
std::vector<std::string>& FrontEndTrace() {
  static std::vector<std::string> lines;
  return lines;
}
// Keeps a line only if it begins with one of the two prefixes (rfind from position 0 matches
// nowhere else), so other GUI trace lines cannot disturb the exact comparison.
void KeepFrontEndTrace(const char* line) {
  const std::string text = line;
  if (text.rfind("gui set-up", 0) == 0 || text.rfind("gui race start", 0) == 0) FrontEndTrace().push_back(text);
}
std::string& LastEditor() {
  static std::string opened;
  return opened;
}

class ContextFrontEndTest : public FrontEndTest {
 protected:
  // The database is read before the front end is built, and the hook guard is made before the
  // doubles go in, so that resetting it brings back the real hooks.
  void SetUp() override {
    FrontEndTest::SetUp();
    OSInit();
    Read(kFrontEndDatabase);
    status = CZMGameStatus::Get();
    // The page names are the ones the demo walk switches to; the other tests need only the context
    // and its root.
    Read(R"(class CZMContextFrontEnd { name "frontend"
              class CZMGUIRoot { name "Zarmin Gui Root"
                class CMAVOGUIPageSwitch { name "menus"
                  class CMAVOGUIPage { name "main_page" } class CMAVOGUIPage { name "gamemode_page" }
                  class CMAVOGUIPage { name "voltage_page" } class CMAVOGUIPage { name "boxset_page" }
                  class CMAVOGUIPage { name "car_page" } class CMAVOGUIPage { name "room_page" } } } })");
    // These are raw pointers into the tree. A successful start deletes the context and its root,
    // so both must be looked up again through Reopen.
    context = Named<CZMContextFrontEnd>("frontend");
    root = Named<CZMGUIRoot>("Zarmin Gui Root");
    hooks.emplace(ZMGetContextFrontEndHooks());
    savedLoadingClass = CZMContextFrontEnd::ms_loadingContextClassId;
    // Reads everything it needs during the call and starts no race, so each test can check the
    // definition on its own.
    ZMGetContextFrontEndHooks().startRace = [](CZMGameDef* d, u32 level) {
      Started& s = LastStart();
      s.called = true;
      s.raceType = d->GetRaceType();
      s.laps = d->GetLaps();
      s.cars = d->GetCarCount();
      s.level = level;
      const CMAVOString room = d->GetRoomName();
      // An unset room name can give a null c_str, which std::string must not be assigned from; it
      // is recorded as "".
      s.room = room.c_str() != nullptr ? room.c_str() : "";
    };
    // Joins both arguments with a bar so that one string compares them: room r23 and track t23
    // give "r23|t23", and an empty track leaves a trailing bar.
    ZMGetContextFrontEndHooks().launchEditor = [](const char* room, const char* track) {
      LastEditor() = std::string(room) + "|" + track;
    };
    LastStart() = Started();
    LastEditor().clear();
    fader = CZMFadeEffect::Get();
    // A zero duration ends a running fade, so one left from earlier cannot delay the first start.
    fader->duration = 0.0f;
  }
  // Undoes the process-wide changes: the hooks, the loading class, cheats 0 to 9 and the fade.
  // Cheats left on would change the next test's rooms or start its demo walk.
  void TearDown() override {
    hooks.reset();
    CZMContextFrontEnd::ms_loadingContextClassId = savedLoadingClass;
    for (u32 cheat = 0; cheat < 10; ++cheat) CZMGameStatus::SetCheat(cheat, 0);
    fader->duration = 0.0f;
    FrontEndTest::TearDown();
  }
  // Asks the registration manager by class instead of using the context member, which dangles once
  // the context has deleted itself.
  bool ContextAlive() {
    return CMAVOKelRegistrationManager::Get()->CountInstances(CZMContextFrontEnd::ms_classId, 0) != 0;
  }
  // One frame of everything under the holder, the fader and one retrace.
  void Step() {
    // The context runs before the fader, and the clock moves last, so a fade begun in this frame
    // starts counting from the next one.
    holder->RunStage1(MAVO_ALLSTAGES, 0);
    fader->PreStage1(0);
    HostWaitStep();
  }
  // A new front end after the last one started its race.
  void Reopen() {
    // Builds only the context and its root, without menu pages, which is enough for StartNow. The
    // new objects take the old names, so the lookups below find them.
    Read(R"(class CZMContextFrontEnd { name "frontend" class CZMGUIRoot { name "Zarmin Gui Root" } })");
    context = Named<CZMContextFrontEnd>("frontend");
    root = Named<CZMGUIRoot>("Zarmin Gui Root");
  }
  // Straight to the start: the set-up complete and the fade over.
  void StartNow(u32 mode) {
    // Sets the state by hand to skip the 2 s fade, so a single Step reaches the start. The fader
    // must be idle beforehand, otherwise the context goes on waiting for it.
    root->mode = mode;
    root->selectionComplete = 1;
    context->state = CZMContextFrontEnd::kStateFadingOut;
    Step();
  }

  CZMGameStatus* status = nullptr;
  // Both this and root are invalid after a successful start, until Reopen or a new lookup.
  CZMContextFrontEnd* context = nullptr;
  CZMGUIRoot* root = nullptr;
  CZMFadeEffect* fader = nullptr;
  // Optional so that TearDown can put the hooks back at a chosen moment, before the base class
  // takes the tree down.
  std::optional<zmtest::HooksGuard<ZMContextFrontEndHooks>> hooks;
  u32 savedLoadingClass = 0;
};

// Follows one whole start: state 0, then 2 while the menus run, 3 during the fade, and finally the
// context gone with the race started.
TEST_F(ContextFrontEndTest, ACompleteSetUpFadesOutForTwoSecondsThenStartsTheRaceAndGoes) {
  EXPECT_EQ(context->state, 0u);
  Step();
  EXPECT_EQ(context->state, 2u);
  ZMStatusSetup::SetLevel(status, 2);
  // A plain game context stands in for the loading screen, matched by the name and the class id
  // set below; the start is expected to delete it.
  Read(R"(class CMAVOContextGame { name "Loading Context" })");
  CZMContextFrontEnd::ms_loadingContextClassId = CMAVOContextGame::ms_classId;
  // The database holds definitions of its own, so the count is compared with this one and not with
  // zero.
  const u32 definitions = CMAVOKelRegistrationManager::Get()->CountInstances(CZMGameDef::ms_classId, 0);
  root->mode = ZM_MODE_CHAMPIONSHIP;
  root->level = 2;
  root->voltage = 6;
  // Box set 5 and car 2 come back in the trace as "5:2" in the set-up line and as car 52 at the
  // head of the race start line.
  root->SetPlayerBoxSet(0, 5);
  root->SetPlayerCar(0, 2);
  root->selectionComplete = 1;
  FrontEndTrace().clear();
  MAVOGetGUIHooks().trace = KeepFrontEndTrace;
  Step();
  EXPECT_EQ(context->state, 3u);
  EXPECT_TRUE(fader->IsFading());
  EXPECT_EQ(fader->duration, 2.0f);
  EXPECT_TRUE(CZMContextFrontEnd::AnyFadingOut());
  // Starts at 1 for the Step that began the fade. The limit of 400 makes a start that never comes
  // fail instead of hanging.
  int frames = 1;
  while (ContextAlive() && frames < 400) {
    Step();
    ++frames;
  }
  EXPECT_FALSE(ContextAlive());
  // Two seconds at 60 retraces each need at least 120 frames, so a start that cuts the fade short
  // fails here.
  EXPECT_GE(frames, 120) << "two seconds of retraces";
  ASSERT_TRUE(LastStart().called);
  EXPECT_EQ(LastStart().level, 2u);
  EXPECT_EQ(LastStart().raceType, 1u);
  EXPECT_EQ(LastStart().laps, 5u) << "race 1 of the level";
  EXPECT_EQ(LastStart().room, "r21");
  EXPECT_EQ(CMAVOKelRegistrationManager::Get()->CountInstances(CZMGameDef::ms_classId, 0), definitions)
      << "the definition goes after the start";
  EXPECT_EQ(holder->FindByName(CMAVOString("Loading Context")), nullptr);
  // The set-up line still says race 0, while the start line carries the 5 laps, room and track of
  // race 1: a championship begins with its first race whatever the root's race number.
  const std::vector<std::string> trace = {
      "gui set-up mode 2 variant 0 players 1 level 2 race 0 voltage 6 cars 5:2 0:0 0:0 0:0",
      "gui race start level 2 type 1 laps 5 room \"r21\" track \"t21\" cars 52/101 53/5 54/6 51/7"};
  EXPECT_EQ(FrontEndTrace(), trace);
  EXPECT_EQ(CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("Zarmin Gui Root"), CZMGUIRoot::ms_classId, 0),
            nullptr);
}

// Runs one start per mode against the same database. The level goes into the game status, and the
// race number into the root.
TEST_F(ContextFrontEndTest, TheDefinitionComesFromTheRaceTheModeNames) {
  struct Case {
    const char* what;
    u32 mode;
    u32 level;
    u32 race;
    u32 players;  // kept in the game status
    u32 raceType;
    u32 laps;
    u32 cars;
    const char* room;
  };
  // Only the championship (5) and the special race (4) take their laps from the database; the 7
  // laps stored for race 3 appear in no row. A missing race still starts, with the mode's type,
  // laps and cars but no room.
  const Case cases[] = {
      {"arcade: the race number", 1, 2, 3, 1, 2, 10, 4, "r23"},
      {"time trial: the race number", 3, 2, 3, 1, 3, 3, 1, "r23"},
      {"demo: the race number", 8, 2, 3, 1, 6, 3, 4, "r23"},
      {"championship: race 1", 2, 2, 3, 1, 1, 5, 4, "r21"},
      {"special: the special race", 5, 13, 1, 1, 4, 4, 4, "s13"},
      {"free-for-all", 7, 2, 3, 3, 11, 99, 3, "r23"},
      {"another mode: empty", 4, 2, 3, 1, 0, 3, 0, ""},
      {"a race missing from the database", 1, 2, 6, 1, 2, 10, 4, ""},
  };
  // With this lap setting both arcade rows expect 10 laps, whether or not the race is found.
  status->laps = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case's start deleted the front end, so every case after the first needs a new
    // one.
    if (!ContextAlive()) Reopen();
    ZMStatusSetup::SetLevel(status, c.level);
    // The player count is set in the status and in the root, so the two agree; free-for-all with 3
    // players then expects 3 cars.
    ZMStatusSetup::SetPlayers(status, c.players);
    root->players = c.players;
    root->raceNumber = c.race;
    root->SetPlayerBoxSet(0, 5);
    root->SetPlayerCar(0, 1);
    // Clears the earlier case's record, so that called can only come from the start below.
    LastStart() = Started();
    StartNow(c.mode);
    ASSERT_TRUE(LastStart().called);
    EXPECT_EQ(LastStart().raceType, c.raceType);
    EXPECT_EQ(LastStart().laps, c.laps);
    EXPECT_EQ(LastStart().cars, c.cars);
    EXPECT_EQ(LastStart().room, c.room);
    EXPECT_FALSE(ContextAlive());
  }
}

TEST_F(ContextFrontEndTest, TheVoltageSetsItsCarConstant) {
  struct Case {
    u32 voltage;
    u32 v3, v6, v9;
  };
  // The constants persist from case to case, so the order matters: after 6 has set carvolt6, 9
  // must put it back to 0. Voltage 0 counts as 3.
  for (const Case& c : {Case{6, 0, 1, 0}, Case{9, 0, 0, 1}, Case{3, 1, 0, 0}, Case{0, 1, 0, 0}}) {
    SCOPED_TRACE(c.voltage);
    if (!ContextAlive()) Reopen();
    ZMStatusSetup::SetVoltage(status, c.voltage);
    StartNow(ZM_MODE_ARCADE);
    CMAVOTokenManager* words = CMAVOTokenManager::Get();
    EXPECT_EQ(words->GetValue(CMAVOString("carvolt3")), c.v3);
    EXPECT_EQ(words->GetValue(CMAVOString("carvolt6")), c.v6);
    EXPECT_EQ(words->GetValue(CMAVOString("carvolt9")), c.v9);
  }
}

// The same mode is started twice, with cheat 4 on and then off; only the first may use the chosen
// level and race.
TEST_F(ContextFrontEndTest, TheTrackEditorOpensOnTheChosenRaceWithCheatFourElseOnTheBasement) {
  ZMStatusSetup::SetLevel(status, 2);
  root->raceNumber = 3;
  CZMGameStatus::SetCheat(4, 1);
  StartNow(ZM_MODE_TRACK_EDITOR);
  // Level 2 and race 3 lead to the second definition of championship 2, with room r23 and track
  // t23.
  EXPECT_EQ(LastEditor(), "r23|t23");
  EXPECT_FALSE(ContextAlive());
  EXPECT_FALSE(LastStart().called);

  CZMGameStatus::SetCheat(4, 0);
  Reopen();
  StartNow(ZM_MODE_TRACK_EDITOR);
  // The trailing bar means that the basement opens with an empty track name.
  EXPECT_EQ(LastEditor(), "data\\rooms\\basement\\basement.kec|");
}

TEST_F(ContextFrontEndTest, WithoutTheStartItNeedsTheSetUpIsRefusedAndTheMenusStay) {
  // Replaces the doubles with default hooks, which offer neither start; the guard still restores
  // the real ones in TearDown.
  ZMGetContextFrontEndHooks() = ZMContextFrontEndHooks();
  // No Reopen is needed between the modes, because a refusal must leave the same context alive.
  for (u32 mode : {ZM_MODE_ARCADE, ZM_MODE_TRACK_EDITOR}) {
    SCOPED_TRACE(mode);
    ::testing::internal::CaptureStderr();
    StartNow(mode);
    // Back from black.
    EXPECT_TRUE(fader->IsFading());
    // Alpha runs from 1 by -1 to 0, so the picture that had faded out returns.
    EXPECT_EQ(fader->fromAlpha, 1.0f);
    EXPECT_EQ(fader->deltaAlpha, -1.0f);
    // Ends the fade back from black, so that the second attempt reaches the start within its
    // single Step.
    fader->duration = 0.0f;
    StartNow(mode);
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find(mode == ZM_MODE_ARCADE ? "race start" : "track editor"), std::string::npos) << report;
    // If the first and the last newline are the same one, two refused attempts wrote one report
    // line between them.
    EXPECT_EQ(report.find('\n'), report.rfind('\n')) << "named once";
    EXPECT_TRUE(ContextAlive());
    // The selection and mode are cleared and the state is back at 2, so the menus can take a new
    // choice and the refused start is not retried every frame.
    EXPECT_EQ(root->selectionComplete, 0u);
    EXPECT_EQ(root->mode, 0u);
    EXPECT_EQ(context->state, 2u);
    fader->duration = 0.0f;
    EXPECT_NE(Named("menus"), nullptr) << "nothing deleted";
  }
}

TEST_F(ContextFrontEndTest, TheDemoWalkSwitchesThePagesAndStartsAChampionship) {
  CZMGameStatus::SetCheat(3, 1);
  CZMGameStatus::SetCheat(4, 1);  // every room open
  // The walk keeps its place in statics that outlive a context, so the test sets the starting
  // point itself.
  CZMContextFrontEnd::ms_walkLevel = 0;
  CZMContextFrontEnd::ms_walkVoltage = 3;
  CZMContextFrontEnd::ms_walkIndex = 0;
  auto* menus = Named<CMAVOGUIPageSwitch>("menus");
  // Each entry is the frame at which a page must appear, counted from the context's first frame.
  const std::pair<int, const char*> switches[] = {{30, "main_page"},    {60, "gamemode_page"}, {90, "voltage_page"},
                                                  {120, "boxset_page"}, {200, "car_page"},     {230, "room_page"}};
  std::string shown = "-";
  for (int frame = 1; frame <= 260; ++frame) {
    // Runs the stage without Step, so the clock stands still: the walk is timed in frames, not
    // seconds.
    holder->RunStage1(MAVO_ALLSTAGES, 0);
    CMAVOGUI* page = menus->GetCurrentPage();
    const std::string now = page != nullptr ? page->name.c_str() : "-";
    if (now != shown) {
      shown = now;
      // A page change passes only if frame and name match the same entry; a right page at a wrong
      // frame fails.
      bool expected = false;
      for (const auto& s : switches) expected = expected || (s.first == frame && now == s.second);
      EXPECT_TRUE(expected) << "frame " << frame << " " << now;
    }
    if (frame == 30) {
      EXPECT_EQ(root->GetPlayerBoxSet(0), 3u);
      EXPECT_EQ(root->level, 1u);
      EXPECT_EQ(ZMStatusSetup::Level(status), 1u);
    }
    // The set-up must become complete at frame 260 exactly and not before, or the context would
    // start fading early.
    EXPECT_EQ(root->selectionComplete, frame == 260 ? 1u : 0u) << frame;
  }
  EXPECT_EQ(shown, "room_page");
  EXPECT_EQ(root->mode, 2u);
  EXPECT_EQ(root->players, 1u);
  EXPECT_EQ(root->GetPlayerBoxSet(3), 5u) << "the first demo";
  EXPECT_EQ(root->GetPlayerCar(3), 4u);

  // The second demo: the next room; the sequence names box set 6, which
  // the database lacks: its next set, 1.
  Read(R"(class CZMContextFrontEnd { name "second" class CZMGUIRoot { name "Zarmin Gui Root" } })");
  // The new context is read before the old one goes, and both roots have the same name. Looking
  // the root up after the delete makes sure the new one is found.
  delete context;
  root = Named<CZMGUIRoot>("Zarmin Gui Root");
  for (int frame = 1; frame <= 260; ++frame) {
    holder->RunStage1(MAVO_ALLSTAGES, 0);
    if (frame == 30) {
      // The walk goes on through the sequence: 5 at this frame, and by the end the named 6 has
      // given way to 1.
      EXPECT_EQ(root->GetPlayerBoxSet(0), 5u);
    }
  }
  // The order for voltage 3 is 1, 2, 3, so the room after the first demo's 1 is 2.
  EXPECT_EQ(root->level, 2u);
  EXPECT_EQ(root->GetPlayerBoxSet(0), 1u);

  // A level above 5 with no next room becomes 1.
  CZMContextFrontEnd::ms_walkLevel = 7;
  Read(R"(class CZMContextFrontEnd { name "third" class CZMGUIRoot { name "Zarmin Gui Root" } })");
  delete holder->FindByName(CMAVOString("second"));
  root = Named<CZMGUIRoot>("Zarmin Gui Root");
  // Thirty frames are enough, as the walk has set the level by frame 30.
  for (int frame = 1; frame <= 30; ++frame) holder->RunStage1(MAVO_ALLSTAGES, 0);
  EXPECT_EQ(root->level, 1u);
}

// The walk's box sets over the whole sequence (3, 5, 6, 1, 2, 4, 4, 4):
// a set the database has is taken as named, an absent one gives way to the
// next set of the sequence that the database has, wrapping round; with
// none of them the named set stays.
TEST_F(ContextFrontEndTest, TheDemoWalkTakesOnlyBoxSetsTheDatabaseHas) {
  // Index 2 names 6, which is absent, and takes the 1 after it. Indices 5 to 7 name 4; nothing
  // after them is present, so they wrap round to the 3 at index 0.
  const u32 expected[8] = {3, 5, 1, 1, 2, 3, 3, 3};
  for (u32 index = 0; index < 8; ++index) {
    EXPECT_EQ(CZMContextFrontEnd::WalkBoxSet(index), expected[index]) << index;
    EXPECT_EQ(CZMContextFrontEnd::WalkBoxSet(index + 8), expected[index]) << index << " after one round";
  }
  // Without the list no set counts as present, so the search finds nothing and the named 6 and 4
  // come back unchanged.
  delete Named<CMAVOKel>("boxsets");
  EXPECT_EQ(CZMContextFrontEnd::WalkBoxSet(2), 6u);
  EXPECT_EQ(CZMContextFrontEnd::WalkBoxSet(5), 4u);
}

// The front end's registration hands its race start to the race context,
// and the race build's screen fade reaches the fade effect.
TEST(ZMFrontEndRegistrationTest, RacesStartInTheRaceContext) {
  // Runs without the fixture, so the hooks seen below are those of the registration and not the
  // doubles.
  frontendtest::Root();
  EXPECT_EQ(ZMGetContextFrontEndHooks().startRace, &CZMContextGame::StartRace);
  CZMContextGame::FadeBlack("", 1.0f, 0.0f, 1.0f);
  CZMFadeEffect* fader = CZMFadeEffect::Get();
  ASSERT_NE(fader, nullptr);
  EXPECT_TRUE(fader->IsFading());
  delete fader;
}

}  // namespace
