/*
 * Drives a race context one update walk at a time and checks its phase, its counter, what its
 * child receives and what lands in a shared log. A test builds a race with MakeRace, may set a
 * phase from outside, and calls Frame with a time in seconds. Frame time and the running clock are
 * moved separately, since different phases depend on different ones. The hooks, the engine's frame
 * values and the log are global, so SetUp and TearDown bring them to a known state around each
 * test. The exit tests walk from the parent instead, because the race is gone when that walk
 * returns.
 */
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "NiSystem/Console/NiSystem.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "game/Camera/CZMCameraKeySet.h"
#include "game/Camera/CZMPluginCameraManager.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMRaceRuleBase.h"
#include "platform/os/OSHost.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/game/core/raceflow_test_support.h"
#include "tests/support/HooksGuard.h"

namespace {

using racedoubles::CTestEditorContext;
using racedoubles::CTestPieceEditor;
using racedoubles::CTestRecorder;
using racedoubles::CTestResource;
using racedoubles::Log;
using raceflowtest::RaceFlowTest;
using raceflowtest::Root;
using raceflowtest::Text;

// The order matters: loops run from Idle up to None, so a new phase has to go before None. None
// itself stands for no phase, both as a row's default and as Frame's result.
enum P { Idle, Start, Preview, Countdown, Go, Racing, Paused, Results, NextRace, BuildRace, Exit, None };

// Asks the classes for the ids at each call instead of keeping them. Idle and Exit have no id of
// their own in the race context: they are the base class's StateIdB and StateIdA. None gives 0.
u32 Id(P p) {
  switch (p) {
    case Idle:
      return CMAVOKel::StateIdB();
    case Start:
      return CZMContextGame::StateStart();
    case Preview:
      return CZMContextGame::StatePreview();
    case Countdown:
      return CZMContextGame::StateCountdown();
    case Go:
      return CZMContextGame::StateGo();
    case Racing:
      return CZMContextGame::StateRacing();
    case Paused:
      return CZMContextGame::StatePaused();
    case Results:
      return CZMContextGame::StateResults();
    case NextRace:
      return CZMContextGame::StateNextRace();
    case BuildRace:
      return CZMContextGame::StateBuildRace();
    case Exit:
      return CMAVOKel::StateIdA();
    case None:
      break;
  }
  return 0;
}

// The race's steps on the front end's screens, as its trace names them
// (the message box, the loading screen), join the log.
void NoteScreenStep(const char* line) {
  // A match at position 0 means the line starts with the step's name, so lines that carry values,
  // such as "progress scale 260", are logged whole. Other trace lines are dropped, which keeps the
  // expected logs short.
  for (const char* step : {"close message box", "draw loading", "fade loading", "progress scale"}) {
    if (std::string(line).rfind(step, 0) == 0) Log().push_back(line);
  }
}

// Moves the deterministic clock on by at least the given seconds.
void AdvanceClock(f32 seconds) {
  // Relies on HostWaitStep moving the clock; the loop ends on the first step that reaches the
  // span, so the clock may go a little past it.
  const f32 start = NiGetCurrentTimeInSec();
  while (NiGetCurrentTimeInSec() - start < seconds) HostWaitStep();
}

class ZMContextGameTest : public RaceFlowTest {
 protected:
  // The guard is built over the hook table before the hooks in it are replaced; in the other order
  // it would hold the replaced ones. NoteScreenStep goes in after SetDoubleHooks, so that call
  // cannot overwrite it. The log is cleared last among the logging parts, so a test starts with no
  // lines from the setup.
  void SetUp() override {
    RaceFlowTest::SetUp();
    OSInit();
    raceHooks.emplace(ZMGetRaceHooks());
    racedoubles::SetDoubleHooks(ZMGetRaceHooks());
    ZMGetRaceHooks().raceBuildTrace = NoteScreenStep;
    CZMPluginCameraManager::ms_previewFinished = 0;
    Log().clear();
    CMAVONDLInterface::Get()->frameStartTime = 0.0f;
    CMAVONDLInterface::Get()->frameStartTicks = 0;
    CMAVONDLInterface::Get()->paused = 0;
    Read("class CZMGameStatus{ }");
  }
  // The log is cleared after the base teardown because recorders write a "gone" line when they are
  // deleted, and such lines would otherwise reach the next test.
  void TearDown() override {
    CZMPluginCameraManager::ms_previewFinished = 0;
    raceHooks.reset();
    CMAVONDLInterface::Get()->frameStartTime = 0.0f;
    CMAVONDLInterface::Get()->frameStartTicks = 0;
    CMAVONDLInterface::Get()->paused = 0;
    RaceFlowTest::TearDown();
    Log().clear();
  }

  // A race context of that race type with its definition and a child that
  // records what it receives.
  void MakeRace(u32 raceType) {
    // The definition and the child are made under the race. The three pointers are simply
    // overwritten by the next call, so a test that loops over cases deletes the race itself before
    // making another.
    race = Make<CZMContextGame>();
    definition = Make<CZMGameDef>(race);
    definition->SetRaceType(raceType);
    race->raceDefinition = definition;
    child = Make<CTestRecorder>(race);
  }

  // One update walk of the context at the frame start time; the phase its
  // child received, or None when the children were not walked.
  P Frame(f32 time) {
    // Seconds and ticks are set from the same time so that code reading either one sees the same
    // frame. The product is taken in f64, as f32 would lose ticks at larger times.
    CMAVONDLInterface::Get()->frameStartTime = time;
    CMAVONDLInterface::Get()->frameStartTicks = s64(f64(time) * OS_TIMER_CLOCK);
    // Emptied first, so that an entry found after the walk can only come from this frame.
    child->stage1.clear();
    race->RunStage1(MAVO_ALLSTAGES, 0);
    if (child->stage1.empty()) return None;
    // Turns the received id back into a phase. An id that matches no phase also ends as None, so
    // None in a failed check can mean an unknown id as well as an unwalked child.
    for (int p = Idle; p < None; ++p) {
      if (Id(static_cast<P>(p)) == child->stage1.front()) return static_cast<P>(p);
    }
    return None;
  }

  // Optional, so that the guard's life can start in SetUp and end in TearDown instead of spanning
  // the whole fixture object.
  std::optional<zmtest::HooksGuard<ZMRaceHooks>> raceHooks;
  CZMContextGame* race = nullptr;
  CZMGameDef* definition = nullptr;
  CTestRecorder* child = nullptr;
};

// Each id is asked for twice and must not change, then is compared with those before it. The
// second half checks that a new race starts idle and is the one Get returns until it is deleted.
TEST_F(ZMContextGameTest, PhaseIdsAreDistinctAndDrawnOnce) {
  std::vector<u32> ids;
  for (int p = Idle; p < None; ++p) {
    const u32 id = Id(static_cast<P>(p));
    EXPECT_EQ(Id(static_cast<P>(p)), id);
    for (u32 other : ids) EXPECT_NE(other, id);
    ids.push_back(id);
  }
  MakeRace(2);
  EXPECT_EQ(race->phase, CMAVOKel::StateIdB());
  EXPECT_EQ(race->GetEnableStage(), 13);
  EXPECT_EQ(CZMContextGame::Get(), race);
  delete race;
  EXPECT_EQ(CZMContextGame::Get(), nullptr);
}

// Runs each case frame by frame from a fresh race. A row gives the input of one frame and what
// must hold after it; the rows build on each other, so a changed time also shifts what later rows
// should expect.
TEST_F(ZMContextGameTest, PhaseMachine) {
  struct Row {
    f32 time;
    // The child receives the phase as it was when the children were walked, while the next field
    // is the phase at the end of the frame. They differ on a frame that changes phase: at 5.7 the
    // child still gets Preview and the race ends in Countdown.
    P seen;  // what the child receives; None: children not walked
    P after;
    u32 counter;
    P set = None;       // phase set from outside before the frame
    int finished = -1;  // the camera manager's preview-finished flag from this frame on
    f32 clock = 0.0f;   // seconds the clock moves on before the frame
  };
  // Start counts frames, not seconds: the counter is 2 after the idle frame, 1 after the next, and
  // the third frame enters Preview with counter 5 without walking the children.
  const std::vector<Row> opening = {{0.0f, Idle, Start, 2}, {0.1f, Start, Start, 1}, {0.2f, None, Preview, 5}};
  auto with = [&](std::vector<Row> rows) {
    rows.insert(rows.begin(), opening.begin(), opening.end());
    return rows;
  };
  // Preview and Countdown drop the counter by at most one a frame, once more than a second has
  // passed since the last drop. Without a key set, 5 set at 0.2 is still 5 at 1.0, becomes 4 at
  // 1.3 and 3 at 2.4. A long gap does not catch up: 0.2 to 5.7 in one frame only gives 4. The demo
  // race leaves by the clock, not by frame time: 59.5 seconds keep it racing, and 0.6 more, 60.1
  // in all, send it to Exit.
  struct Case {
    const char* name;
    u32 raceType;
    u32 cheat1;
    bool keys;  // a camera key set exists
    std::vector<Row> rows;
  } cases[] = {
      {"no key set", 2, 0, false,
       with({{1.0f, Preview, Preview, 5},
             {1.3f, Preview, Preview, 4},
             {2.4f, Preview, Preview, 3},
             {3.5f, Preview, Preview, 2},
             {4.6f, Preview, Preview, 1},
             {5.7f, Preview, Countdown, 3},
             {6.0f, Countdown, Countdown, 3},
             {6.8f, Countdown, Countdown, 2},
             {7.9f, Countdown, Countdown, 1},
             {9.0f, Countdown, Go, 0},
             {9.1f, Go, Racing, 0},
             {90.0f, Racing, Racing, 0, None, -1, 70.0f}})},
      {"test drive",
       5,
       0,
       false,
       {{0.0f, Idle, Start, 2}, {0.1f, Start, Start, 1}, {0.2f, None, Racing, 5}, {9.0f, Racing, Racing, 5}}},
      {"demo race", 6, 0, false,
       with({{0.3f, Preview, Countdown, 5},
             {1.4f, Countdown, Countdown, 4},
             {2.5f, Countdown, Countdown, 3},
             {3.6f, Countdown, Countdown, 2},
             {4.7f, Countdown, Countdown, 1},
             {5.8f, Countdown, Go, 0},
             {5.9f, Go, Racing, 0},
             {6.0f, Racing, Racing, 0, None, -1, 59.5f},
             {6.1f, None, Exit, 0, None, -1, 0.6f}})},
      {"skip-preview cheat", 2, 1, false, with({{0.3f, Preview, Countdown, 5}, {1.4f, Countdown, Countdown, 4}})},
      {"key set, preview running", 2, 0, true,
       with({{1.5f, Preview, Preview, 5},
             {2.6f, Preview, Preview, 5},
             {2.7f, Preview, Countdown, 6, None, 1},
             {3.8f, Countdown, Countdown, 5}})},
      {"key set, preview finished", 2, 0, true, with({{0.3f, Preview, Countdown, 6, None, 1}})},
      {"paused and results", 2, 0, false,
       with({{5.7f, Preview, Preview, 4},
             {20.0f, Paused, Paused, 4, Paused},
             {30.0f, Paused, Paused, 4},
             {40.0f, Results, Results, 4, Results},
             {6.0f, Preview, Preview, 4, Preview},
             {6.8f, Preview, Preview, 3}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeRace(c.raceType);
    // Written for each case, 0 included, because the game status outlives the race and would carry
    // the cheat into the next case.
    CZMGameStatus::SetCheat(1, c.cheat1);
    CMAVOKel* keys = c.keys ? Make<CZMCameraKeySet>() : nullptr;
    CZMPluginCameraManager::ms_previewFinished = 0;
    for (size_t i = 0; i < c.rows.size(); ++i) {
      const Row& row = c.rows[i];
      SCOPED_TRACE(i);
      // The outside changes come before the frame, so the walk already sees them. A set phase is
      // therefore what the child receives in that same frame.
      if (row.set != None) race->phase = Id(row.set);
      if (row.finished >= 0) CZMPluginCameraManager::ms_previewFinished = row.finished != 0 ? 1 : 0;
      if (row.clock > 0.0f) AdvanceClock(row.clock);
      EXPECT_EQ(Frame(row.time), row.seen);
      EXPECT_EQ(race->phase, Id(row.after));
      EXPECT_EQ(race->counter, row.counter);
    }
    delete keys;
    delete race;
  }
}

// The program counts a walk's race frames from the race's first frame: the
// hook comes on the idle step only, before anything of that step (the
// countdown's start time is still the one before), and again when a race
// built anew starts from idle.
CZMContextGame* g_firstFrameRace = nullptr;

TEST_F(ZMContextGameTest, TheRacesFirstFrameIsToldAtEachIdleStep) {
  // The lambda captures nothing and reaches the race through the global pointer, which has to be
  // set before the first Frame call.
  ZMGetRaceHooks().raceFirstFrame = [] {
    Log().push_back("first frame, countdown start " + std::to_string(g_firstFrameRace->countdownStart));
  };
  MakeRace(3);
  g_firstFrameRace = race;
  // A value no frame would leave behind: finding it in the log proves that the hook ran before the
  // idle step wrote the start time. The second run uses -2 so that its line differs from the
  // first.
  race->countdownStart = -1;
  Frame(0.0f);
  EXPECT_EQ(Log(), (std::vector<std::string>{"first frame, countdown start -1"}));
  for (f32 time : {0.1f, 0.2f, 1.5f, 2.7f}) Frame(time);
  EXPECT_EQ(Log().size(), 1u) << "the later steps tell nothing";
  race->phase = Id(Idle);  // a race built again
  race->countdownStart = -2;
  Frame(3.0f);
  EXPECT_EQ(Log(), (std::vector<std::string>{"first frame, countdown start -1", "first frame, countdown start -2"}));
  g_firstFrameRace = nullptr;
  delete race;
}

TEST_F(ZMContextGameTest, NextRace) {
  Read(R"(class CZMInfo{
    class CZMChampionship{ id 6
      class CZMGameDef{ id 1 room "hall.kec" track "defs.kec", "oval.kec" laps 2 }
      class CZMGameDef{ id 2 room "attic.kec" track "defs.kec", "eight.kec" laps 7 } }
    class CZMChampionship{ id 3 class CZMGameDef{ id 1 } class CZMGameDef{ id 5 } } })");
  // Only race type 1 moves on. Championship 6 has races 1 and 2: from 1 the number becomes 2 and
  // that definition is taken over, from 2 the race exits. Championship 3 has ids 1 and 5, so from
  // 1 the number becomes 2, no definition fits and the phase stays NextRace with the children
  // walked.
  const struct {
    const char* name;
    u32 raceType;
    u32 championship;
    u32 raceNumber;
    P seen;
    P after;
    u32 raceNumberAfter;
  } cases[] = {
      {"a race left", 1, 6, 1, None, Idle, 2},
      {"the last race", 1, 6, 2, None, Exit, 2},
      {"no definition", 1, 3, 1, NextRace, NextRace, 2},
      {"not a championship", 2, 6, 1, NextRace, NextRace, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log().clear();
    MakeRace(c.raceType);
    // A marker: the next race names its room by file, which resets the id to 0, so a 4 left over
    // shows that the definition was not touched.
    definition->roomId = 4;
    race->championshipId = c.championship;
    race->raceNumber = c.raceNumber;
    race->phase = Id(NextRace);
    EXPECT_EQ(Frame(1.0f), c.seen);
    EXPECT_EQ(race->phase, Id(c.after));
    EXPECT_EQ(race->raceNumber, c.raceNumberAfter);
    EXPECT_EQ(Log(), std::vector<std::string>{"close message box"});
    if (c.after == Idle) {
      EXPECT_EQ(Text(definition->GetTrackName()), "eight.kec");
      EXPECT_EQ(definition->roomId, 0u);
      EXPECT_EQ(Text(definition->GetRoomName()), "attic.kec");
      EXPECT_EQ(definition->GetLaps(), 7u);
    } else {
      EXPECT_EQ(definition->roomId, 4u);
    }
    delete race;
  }
}

TEST_F(ZMContextGameTest, BuildRacePhaseRebuildsAndSkipsTheChildren) {
  MakeRace(2);
  race->phase = Id(BuildRace);
  EXPECT_EQ(Frame(1.0f), None);
  EXPECT_EQ(race->phase, Id(Idle));
}

TEST_F(ZMContextGameTest, RaceTypeOfTheContextSelectsSpecialRaceAndFreeForAll) {
  Read("class CZMSpecialRace{ id 13 } class CZMFreeForAll{ }");
  // Names a special race that the database holds, so that a null answer further down can only be
  // due to the race type.
  CZMGameStatus::Get()->currentSpecialRace = 13;
  // Without a race context both answer.
  EXPECT_NE(CZMGameStatus::GetCurrentSpecialRace(), nullptr);
  EXPECT_NE(CZMGameStatus::GetFreeForAll(), nullptr);
  for (u32 raceType = 0; raceType <= 11; ++raceType) {
    SCOPED_TRACE(raceType);
    MakeRace(raceType);
    EXPECT_EQ(CZMGameStatus::GetCurrentSpecialRace() != nullptr, raceType == 3 || raceType == 4);
    EXPECT_EQ(CZMGameStatus::GetFreeForAll() != nullptr, raceType == 11);
    delete race;
  }
}

// Adds what leaving a race needs: scripts on a disc root that make named recorders as the loading
// screen and the front end, so their coming and going appears in the log.
class ZMContextGameExitTest : public ZMContextGameTest {
 protected:
  void SetUp() override {
    ZMContextGameTest::SetUp();
    disc.Write("scripts/gui/loadingcontext.kec", "class CTestRecorder{ name \"Loading Context\" }");
    disc.Write("scripts/gui/front_end.kec", "class CTestRecorder{ name \"FrontEnd\" }");
    // Set after the base SetUp, which installs hooks of its own. Both lines carry the name of the
    // object passed in, so a test can tell that the right one was handed over.
    ZMRaceHooks& hooks = ZMGetRaceHooks();
    hooks.returnTrackToEditor = [](CMAVOKel*, CMAVOKel* editor) { Log().push_back("return to " + Text(editor->name)); };
    hooks.endTestDrive = [](CMAVOKel* editor) { Log().push_back("end test drive " + Text(editor->name)); };
  }
  // The front end is looked up because the race's exit made it, not the test. Where a test made no
  // front end or no manager the pointer is null, and deleting null does nothing.
  void TearDown() override {
    delete Root()->FindChildByName(CMAVOString("FrontEnd"));
    delete manager;
    ZMContextGameTest::TearDown();
  }

  // The resource manager, and each arena named with one loaded resource of
  // its name.
  void MakeLoadedArenas(std::initializer_list<const char*> arenas) {
    manager = CMAVOResourceManager::Create(Root());
    ASSERT_NE(manager, nullptr);
    for (const char* arenaName : arenas) {
      // The manager has made "DEFAULT" itself.
      auto* arena = static_cast<CMAVOResourceArena*>(
          CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(arenaName), CMAVOResourceArena::ms_classId, 0));
      if (arena == nullptr) arena = static_cast<CMAVOResourceArena*>(CMAVOResourceArena::Create(manager));
      arena->name = CMAVOString(arenaName);
      // Made under the manager and then added to the arena. It bears the arena's name so that its
      // "unload" line tells which arena was flushed.
      auto* resource =
          static_cast<CTestResource*>(CMAVOKelSystem::Get()->CreateObject(CTestResource::ms_classId, manager));
      resource->name = CMAVOString(arenaName);
      arena->AddResource(resource);
    }
  }

  // A race in the exit phase with a named child, and a sibling behind it.
  void MakeLeavingRace() {
    MakeRace(2);
    child->name = CMAVOString("child");
    race->phase = Id(Exit);
    // Made after the race, so a walk from the parent would reach it next; an empty record shows
    // that the walk stopped at the race.
    after = Make<CTestRecorder>();
  }

  DiscRoot disc;
  CMAVOKel* manager = nullptr;
  CTestRecorder* after = nullptr;
};

// With the piece editor and the main loop context present under these names, the exit goes back to
// the editor and makes no front end. "gone child" comes last, so both hooks run while the race's
// children still exist.
TEST_F(ZMContextGameExitTest, TestDriveHandsTheTrackBackToTheEditor) {
  Make<CTestPieceEditor>()->name = CMAVOString("Track Piece Editor");
  Make<CTestEditorContext>()->name = CMAVOString("mainloop");
  MakeLeavingRace();
  Log().clear();
  EXPECT_EQ(top->RunStage1(MAVO_ALLSTAGES, 0), MAVO_STAGE_STOPPED);
  EXPECT_EQ(CZMContextGame::Get(), nullptr);
  EXPECT_TRUE(after->stage1.empty());
  const std::vector<std::string> expected = {"return to mainloop", "end test drive Track Piece Editor", "gone child"};
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(Root()->FindChildByName(CMAVOString("FrontEnd")), nullptr);
}

// The expected log fixes the order: the loading screen is up before the race's child goes, the
// arenas are flushed after that, and the loading screen goes only once the front end is made. The
// pause set beforehand must be lifted on the way.
TEST_F(ZMContextGameExitTest, LeavingLoadsTheFrontEndAfterFreeingTheRace) {
  Read(R"(class CZMInfo{ class CZMDataList{ name "boxsets" class CZMDataList{ id 1 datalist { 2, "c12", "" } } } })");
  // One loaded resource in each arena, named after it; the names are made
  // in the reverse of the flushing order.
  MakeLoadedArenas(
      {"trackOTextures", "cam resources", "fx resources", "cam", "fx", "room", "track", "cars", "DEFAULT", "rescar12"});
  MakeLeavingRace();
  CMAVONDLInterface::Get()->paused = 1;
  Log().clear();
  EXPECT_EQ(top->RunStage1(MAVO_ALLSTAGES, 0), MAVO_STAGE_STOPPED);
  EXPECT_EQ(CZMContextGame::Get(), nullptr);
  EXPECT_TRUE(after->stage1.empty());
  EXPECT_EQ(CMAVONDLInterface::Get()->paused, 0u);
  const std::vector<std::string> expected = {
      "close message box",  "made Loading Context", "fade loading 1 0 1",   "draw loading",
      "progress scale 260", "gone child",           "unload rescar12",      "unload DEFAULT",
      "unload cars",        "unload track",         "unload room",          "unload cam",
      "unload fx",          "unload fx resources",  "unload cam resources", "unload trackOTextures",
      "made FrontEnd",      "gone Loading Context",
  };
  EXPECT_EQ(Log(), expected);
  EXPECT_NE(Root()->FindChildByName(CMAVOString("FrontEnd")), nullptr);
}

// The box sets are the database's, whatever their ids: box set 5 after box
// set 1 (no 2 to 4) has its car's arena flushed too, and no arena of a box
// set the database does not hold is asked for.
TEST_F(ZMContextGameExitTest, LeavingFlushesTheCarArenasOfEveryBoxSetTheDatabaseHolds) {
  Read(R"(class CZMInfo{ class CZMDataList{ name "boxsets"
            class CZMDataList{ id 1 datalist { 2, "c12", "" } }
            class CZMDataList{ id 5 datalist { 4, "c54", "" } } } })");
  // An arena's name joins box set id and car number: set 5 with car 4 gives "rescar54". "rescar22"
  // is loaded too, but the database has no box set 2, so it must not show up among the unloads.
  MakeLoadedArenas({"rescar22", "rescar54", "rescar12"});
  MakeLeavingRace();
  Log().clear();
  EXPECT_EQ(top->RunStage1(MAVO_ALLSTAGES, 0), MAVO_STAGE_STOPPED);
  std::vector<std::string> unloads;
  for (const std::string& line : Log()) {
    if (line.rfind("unload rescar", 0) == 0) unloads.push_back(line);
  }
  EXPECT_EQ(unloads, (std::vector<std::string>{"unload rescar12", "unload rescar54"}));
}

TEST_F(ZMContextGameTest, TraceNamesEveryPhaseChange) {
  // Static because the hook's lambda captures nothing; cleared because a static keeps its lines if
  // the test runs again in the same process.
  static std::vector<std::string> lines;
  lines.clear();
  ZMGetRaceHooks().raceTrace = [](const char* line) { lines.push_back(line); };
  MakeRace(5);
  CMAVONDLInterface::Get()->frameCounter = 12;
  Frame(0.0f);
  Frame(0.1f);
  Frame(0.2f);
  // A phase set from outside is also traced, at the next frame. Four frames give three lines, as
  // the second frame only lowers the counter within Start.
  race->phase = Id(Paused);
  Frame(0.3f);
  const std::vector<std::string> expected = {"race: frame 12 idle -> Start counter 2",
                                             "race: frame 12 Start -> Racing counter 5",
                                             "race: frame 12 Racing -> Paused counter 5"};
  EXPECT_EQ(lines, expected);
}

}  // namespace
