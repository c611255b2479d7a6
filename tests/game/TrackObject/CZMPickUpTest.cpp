/*
 * Tests the objects that stand on a track lane (pick-ups, barriers, lane switches and jump ramps),
 * from the script text that creates them to their effect on a car. The fixture builds a loop of
 * two three-lane straights and swaps the model loader, race queries and car event trace for local
 * functions backed by file-level variables. A typical test reads a script block into the world,
 * takes the new object as the world's last child, puts a car just behind it, calls Update by hand
 * and checks timers, car state and recorded events. Tests that put a car on the track for each
 * table row delete car and object before the next row.
 */
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "NiMain/NiNode.h"
#include "engine/Game/mavogameworld.h"
#include "engine/Game/mavokelgame.h"
#include "engine/Plugin/mavopluginaction.h"
#include "engine/Sound/MAVOPluginSFXProducer.h"
#include "engine/System/MAVOGeneralDispatcher.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/CarAI/czmplugincarai.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/TrackObject/CZMPickUp.h"
#include "game/TrackObject/CZMPickUpGlobalSetup.h"
#include "game/cars/zmcar.h"
#include "platform/os/OSRandom.h"
#include "tests/game/TrackManager/track_test_support.h"
#include "tests/support/HooksGuard.h"
#include "tests/support/ScriptText.h"

namespace {

using tracktest::ErrorLog;

// Written into the nifgroup line of a test object. The replacement loader ignores the file name
// and goes by the object name alone, so nothing is read from disk.
constexpr const char* kPickUpModels = "data\\tracks\\models\\trackpieces.NIF";

// The track objects' models as small scenes holding the named target
// nodes: "TO-BarrierTrack01" holds "TO-BarrierTrack01object", and so on.
NiRefPtr<NiAVObject> PickUpTestModel(const char*, const char* objectName) {
  if (objectName == nullptr) return nullptr;
  const std::string name = objectName;
  const char* inner = nullptr;
  if (name == "TO-BarrierTrack01") inner = "TO-BarrierTrack01object";
  if (name == "TO-JumpRamp01") inner = "TO-JumpRamp01dummy";
  if (name == "to-switchespaddle01dummy") inner = "to-switchespaddle01";
  // Names without an inner node are accepted only for the plain pick-up model and for names that
  // begin with "to-switchesaa0", the gantry sections. Any other name gives null, as for a model
  // that is not in the file.
  if (inner == nullptr && name != "pickup" && name.rfind("to-switchesaa0", 0) != 0) return nullptr;
  NiNode* node = MAVO_NEW NiNode;
  node->SetName(objectName);
  if (inner != nullptr) {
    NiNode* child = MAVO_NEW NiNode;
    child->SetName(inner);
    // A leaf box stands in for the shape.
    child->AddChild(MAVO_NEW NiNode);
    node->AddChild(child);
  }
  // The raw pointer becomes a NiRefPtr on return, so the caller holds the reference that keeps the
  // new scene alive.
  return node;
}

// The events the cars sent, by name.
std::vector<std::string> g_pickUpEvents;
// The car is dropped and only the name is kept, in order of arrival. Comparing the whole list
// therefore checks both the order of events and how often each was sent.
void RecordPickUpEvent(CZMCar*, s32 eventId) { g_pickUpEvents.push_back(CZMCar::EventName(eventId)); }

// The race around the objects: a race type, the special race's settings
// (none while negative) and a paused phase.
s32 g_pickUpRaceType = 0;
s32 g_pickUpSpecialNumber = 0;
s32 g_pickUpSetting = -1;
s32 g_pickUpBarriers = -1;
// The two phases differ from each other and from 0, which the tests pass to Update for an ordinary
// frame.
constexpr u32 kPickUpPausedPhase = 0x7001;
constexpr u32 kPickUpGoPhase = 0x7002;

// Random draws of a test: a fixed value.
s32 g_pickUpRandom = 0;
// Reads the variable at every call, so a table row can change the draw without installing the
// source again.
s32 PickUpRandom() { return g_pickUpRandom; }

// Adds hooks, tuning and a small track to the base fixture's world. The hooks are plain functions
// without captures, which is why the values they return live at file level rather than in this
// class.
class CZMPickUpTest : public tracktest::TrackWorldTest {
 protected:
  void SetUp() override {
    TrackWorldTest::SetUp();
    // The guard is made before the first hook is overwritten and is dropped in TearDown. Keep this
    // ahead of the assignments below.
    carHooks.emplace(ZMGetCarHooks());
    ZMCarHooks& hooks = ZMGetCarHooks();
    hooks.traceCarEvent = RecordPickUpEvent;
    hooks.race.raceType = [] { return g_pickUpRaceType; };
    hooks.race.specialRaceNumber = [] { return g_pickUpSpecialNumber; };
    hooks.race.pausedPhase = [] { return kPickUpPausedPhase; };
    hooks.race.goPhase = [] { return kPickUpGoPhase; };
    // Answers 0 and leaves the output untouched when there is no special setting, or 1 with the
    // setting stored. Zero is a real setting here (no pick-ups), so only a negative number can
    // stand for none.
    hooks.race.specialRacePickUps = [](u32* setting) {
      if (g_pickUpSetting < 0) return 0;
      *setting = static_cast<u32>(g_pickUpSetting);
      return 1;
    };
    hooks.race.specialRaceBarriers = [](u32* barriers) {
      if (g_pickUpBarriers < 0) return 0;
      *barriers = static_cast<u32>(g_pickUpBarriers);
      return 1;
    };
    // File-level values outlive a test, so the event list and race settings start afresh here.
    // Both settings return to -1, which means no special race setting.
    g_pickUpEvents.clear();
    g_pickUpRaceType = g_pickUpSpecialNumber = 0;
    g_pickUpSetting = g_pickUpBarriers = -1;
    CZMPickUpGlobalSetup::ResetTuning();
    gameHooks.emplace(MAVOGetKelGameHooks());
    // Must be in place before the first object is read, because models are asked for while a
    // script block is being read.
    MAVOGetKelGameHooks().nifClone = PickUpTestModel;
    // Three-lane straights of 40, pieces 1 and 2 in a loop.
    tracktest::PieceSpec spec;
    spec.id = 300;
    spec.lanes = 3;
    spec.length = NiPoint3(0.0f, 40.0f, 0.0f);
    // The piece type with id 300 is read first, since the instances below refer to it by that
    // number.
    ReadTrack(tracktest::PieceScript(spec));
    std::string text;
    for (s32 id = 1; id <= 2; ++id) {
      text += "class CZMTrackPieceInstance{ id " + std::to_string(id) + " trackpieceid 300";
      for (s32 lane = 0; lane < 3; ++lane) {
        // Each lane leads to the same lane of the other piece: 3 - id turns 1 into 2 and 2 into 1,
        // which closes the loop.
        text += " tracklaneto " + std::to_string(lane) + ", " + std::to_string(3 - id) + ", " + std::to_string(lane);
      }
      text += " }\n";
    }
    ReadTrack(text);
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on a
    // track that was not built.
    ASSERT_EQ(manager->Rebuild(0), 1);
  }
  // Undoes SetUp in reverse: game hooks, tuning, car hooks, then the base world. The random source
  // is cleared for every test, although only the collection test installs one.
  void TearDown() override {
    OSSetRandomSource(nullptr);
    gameHooks.reset();
    CZMPickUpGlobalSetup::ResetTuning();
    carHooks.reset();
    TrackWorldTest::TearDown();
  }

  // An object read from its block into the world, its model from the
  // track objects' file.
  CZMPickUp* Make(const std::string& lines, const char* model = nullptr) {
    std::string text = "class CZMPickUp{ ";
    if (model != nullptr) text += std::string("nifgroup \"") + kPickUpModels + "\", \"" + model + "\" ";
    zmtest::ReadScript(text + lines + " }", world);
    return static_cast<CZMPickUp*>(world->Last());
  }
  // "catagory" is the spelling the script keyword has, both when read and when written back, so it
  // must not be corrected here.
  CZMPickUp* Barrier(const std::string& lines = "") { return Make("catagory 1 " + lines, "TO-BarrierTrack01"); }
  // Placed on piece 1 at the fraction and lane, after its first frame.
  static void Place(CZMPickUp* object, f32 lane = 0.0f, f32 where = 0.5f) {
    object->PlaceOnTrack(Piece(1), lane, where);
  }
  // The default car (length 4, pin y 1) with a node, on piece 1, by
  // default just behind an object placed at 0.5.
  CZMCar* Car(f32 lane = 0.0f, f32 where = 0.49f, const std::string& lines = "") {
    zmtest::ReadScript("class CZMCar{ node " + lines + " }", world);
    auto* car = static_cast<CZMCar*>(world->Last());
    car->PlaceOnTrack(Piece(1), lane, where);
    return car;
  }
  // Gives null when the name is missing and also when it belongs to something that is not an
  // action script, so a wrong class cannot slip through the cast.
  static CMAVOPluginAction* Script(CMAVOKel* owner, const char* name) {
    CMAVOKel* found = owner->FindByName(CMAVOString(name));
    return found != nullptr && found->IsA(CMAVOPluginAction::ms_classId) ? static_cast<CMAVOPluginAction*>(found)
                                                                         : nullptr;
  }
  // Counts direct children only. With exact set, classes derived from the given one are left out;
  // otherwise they count too.
  static s32 CountChildren(CMAVOKel* owner, u32 classId, bool exact) {
    s32 count = 0;
    for (CMAVOKel* child = owner->First(); child != nullptr; child = owner->Next(child)) {
      if (exact ? child->GetClassId() == classId : child->IsA(classId)) ++count;
    }
    return count;
  }
  // Null when this switch does not carry the gantry, which is the normal case for a second switch
  // on the same piece.
  static CMAVOKelGame* Gantry(CZMPickUp* object) {
    CMAVOKel* found = object->FindChildByName(CMAVOString("switch-gantry"));
    return static_cast<CMAVOKelGame*>(found);
  }
  std::string Errors() const {
    std::string all;
    for (const std::string& e : ErrorLog) all += e;
    return all;
  }

  // Optional, so that a guard can be created after the base SetUp and destroyed before the base
  // TearDown instead of living as long as the fixture.
  std::optional<zmtest::HooksGuard<ZMCarHooks>> carHooks;
  std::optional<zmtest::HooksGuard<MAVOKelGameHooks>> gameHooks;
};

// A collapsible barrier, ramp or switch gets one script to go down and one to come up; a pick-up
// and a barrier with "collapsible 0" get none. The "obstacle 1" row shows that this older-looking
// key gives the same result as "catagory 1".
TEST_F(CZMPickUpTest, SetUpBuildsEachCategorysScripts) {
  const struct {
    const char* lines;
    const char* model;
    const char* target;  // null: no scripts
    u32 deactivateSteps, activateSteps;
    bool gantry;
  } table[] = {
      {"catagory 0", "pickup", nullptr, 0, 0, false},
      {"catagory 1", "TO-BarrierTrack01", "TO-BarrierTrack01object", 3, 5, false},
      {"obstacle 1", "TO-BarrierTrack01", "TO-BarrierTrack01object", 3, 5, false},
      {"catagory 3", "TO-JumpRamp01", "TO-JumpRamp01dummy", 3, 3, false},
      {"catagory 2 initialtrackpiece 1", "to-switchespaddle01dummy", "to-switchespaddle01", 4, 4, true},
      {"catagory 1 collapsible 0", "TO-BarrierTrack01", nullptr, 0, 0, false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.lines);
    CZMPickUp* object = Make(row.lines, row.model);
    EXPECT_TRUE(ErrorLog.empty()) << Errors();
    // The object itself runs from the start, while its two scripts are created with stage 0 and
    // wait for SetActive to switch one of them on.
    EXPECT_EQ(object->GetEnableStage(), MAVO_PRESTAGE1);
    ASSERT_NE(object->GetSoundProducer(), nullptr);
    const s32 scripts = CountChildren(object, CMAVOPluginAction::ms_classId, false);
    if (row.target == nullptr) {
      EXPECT_EQ(scripts, 0);
      continue;
    }
    EXPECT_EQ(scripts, 2);
    const struct {
      const char* name;
      u32 steps;
    } expected[] = {{"actionscript-deactivate", row.deactivateSteps}, {"actionscript-activate", row.activateSteps}};
    for (const auto& e : expected) {
      CMAVOPluginAction* script = Script(object, e.name);
      ASSERT_NE(script, nullptr) << e.name;
      EXPECT_EQ(script->id, -1);
      EXPECT_EQ(script->GetEnableStage(), 0);
      EXPECT_EQ(script->GetStepCount(), e.steps);
      // Played once, the first step picks the target inside the model.
      script->Start();
      // Called by hand because a script with enable stage 0 is not run by its owner. One call is
      // enough to carry out the first step, which sets the target.
      script->PreStage1(0);
      ASSERT_NE(script->GetTarget(), nullptr);
      EXPECT_STREQ(script->GetTarget()->GetName(), row.target);
      script->Stop();
    }
    EXPECT_EQ(Gantry(object) != nullptr, row.gantry);
    if (row.gantry) {
      // Set up again: still two scripts and one gantry.
      object->OnScriptParsed();
      // Setting up must replace the generated parts or leave them alone, not add to them; a second
      // pair would make four scripts.
      EXPECT_EQ(CountChildren(object, CMAVOPluginAction::ms_classId, false), 2);
      EXPECT_EQ(CountChildren(object, CMAVOKelGame::ms_classId, true), 1);
    }
  }
  // A fixed object shows an empty node of its own.
  CZMPickUp* fixed = Barrier("collapsible 0");
  auto* node = NiKindCast<NiNode>(fixed->GetNode());
  ASSERT_NE(node, nullptr);
  // The barrier model would bring one child, so an array count of 0 shows that the node is not the
  // loaded model.
  EXPECT_EQ(node->GetArrayCount(), 0u);
  EXPECT_EQ(fixed->collapsible, 0);
}

// Extra scripts numbered from 2 upwards start together with the main activate script, but only if
// number 2 exists. With "2 3 5" all three start despite the gap at 4; with "3" alone nothing extra
// starts.
TEST_F(CZMPickUpTest, SetActiveStartsTheFollowersOnlyAfterTheSecond) {
  const struct {
    const char* names;
    bool started;
  } table[] = {{"2 3 5", true}, {"3", false}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.names);
    std::string lines;
    std::vector<std::string> names;
    for (const char* c = row.names; *c != '\0'; ++c) {
      if (*c == ' ') continue;
      names.push_back(std::string("actionscript-activate") + *c);
      // Read as stopped and with stage 0, so a later MAVO_PRESTAGE1 can only come from SetActive.
      lines += "class CMAVOPluginAction{ name \"" + names.back() + "\" enablestage 0 stop } ";
    }
    CZMPickUp* object = Barrier(lines);
    // Lowered first so that raising it is a real change, and so that the deactivate script is
    // running when SetActive(true) has to switch it off.
    object->SetActive(false);
    EXPECT_EQ(Script(object, "actionscript-deactivate")->GetEnableStage(), MAVO_PRESTAGE1);
    object->SetActive(true);
    EXPECT_EQ(Script(object, "actionscript-deactivate")->GetEnableStage(), 0);
    EXPECT_EQ(Script(object, "actionscript-activate")->GetEnableStage(), MAVO_PRESTAGE1);
    for (const std::string& name : names) {
      EXPECT_EQ(Script(object, name.c_str())->GetEnableStage(), row.started ? u16(MAVO_PRESTAGE1) : u16(0)) << name;
    }
  }
  // Without scripts the model's app-culled flag shows and hides it; a
  // barrier without its script stays standing.
  CZMPickUp* pickUp = Make("", "pickup");
  pickUp->SetActive(false);
  EXPECT_TRUE(pickUp->GetNode()->GetAppCulled());
  // A leftover hold is set by hand to show that raising the object clears it.
  pickUp->holdTimer = 9.0f;
  pickUp->SetActive(true);
  EXPECT_FALSE(pickUp->GetNode()->GetAppCulled());
  EXPECT_EQ(pickUp->holdTimer, 0.0f);
  CZMPickUp* bare = Make("catagory 1", "pickup");
  bare->RemoveGeneratedParts();
  // Deleting null does nothing, so this line works whether or not the call above has already
  // removed the script.
  delete Script(bare, "actionscript-deactivate");
  bare->SetActive(false);
  EXPECT_FALSE(bare->GetNode()->GetAppCulled());
}

// Runs the five trigger actions: 0 disable, 1 enable, 2 toggle, 3 deactivate for a time, 4
// activate for a time. The timed ones keep the longer of the running time and 300: a hold of 0
// becomes 300, a hold of 500 stays 500.
TEST_F(CZMPickUpTest, TriggerActionsRaiseAndLower) {
  const struct {
    s32 active;
    f32 hold, up;
    s32 action;
    s32 activeAfter;
    f32 holdAfter, upAfter;
  } table[] = {
      {0, 50.0f, 9.0f, 2, 0, 0.0f, 0.0f},     // toggle while holding: the hold ends, stays down
      {1, 0.0f, 9.0f, 2, 0, 0.0f, 0.0f},      // toggle a present one: down
      {0, 0.0f, 0.0f, 2, 1, 0.0f, 0.0f},      // toggle an inactive one: up
      {1, 0.0f, 0.0f, 0, 0, 0.0f, 0.0f},      // disable
      {0, 0.0f, 0.0f, 1, 1, 0.0f, 0.0f},      // enable
      {0, 0.0f, 0.0f, 3, 0, 300.0f, 0.0f},    // deactivate an inactive one: held
      {0, 500.0f, 0.0f, 3, 0, 500.0f, 0.0f},  // a longer hold is kept
      {1, 0.0f, 0.0f, 3, 0, 300.0f, 0.0f},    // deactivate a present one
      {1, 0.0f, 0.0f, 4, 1, 0.0f, 300.0f},    // activate: up for a while
      {1, 0.0f, 500.0f, 4, 1, 0.0f, 500.0f},  // a longer up time is kept
      {1, 0.0f, 0.0f, 7, 1, 0.0f, 0.0f},      // no such action
  };
  CZMPickUp* object = Barrier();
  for (const auto& row : table) {
    SCOPED_TRACE(::testing::Message() << "action " << row.action << " active " << row.active << " hold " << row.hold);
    // Comes before the timers are set, because SetActive(true) resets the hold timer and would
    // wipe the row's value. Setting state and both timers for each row also lets one object serve
    // the whole table.
    object->SetActive(row.active != 0);
    object->holdTimer = row.hold;
    object->upTimer = row.up;
    CMAVOGeneralEvent event(row.action);
    EXPECT_EQ(object->OnEvent(&event), 1);
    EXPECT_EQ(object->active, row.activeAfter);
    EXPECT_EQ(object->holdTimer, row.holdAfter);
    EXPECT_EQ(object->upTimer, row.upAfter);
  }
  // Any other event is answered and changes nothing.
  CAMAVOEvent other;
  // A type id away from the general event's own, so OnEvent must not read the event as a trigger
  // action.
  other.typeId = CMAVOGeneralEvent::TypeId() + 1000;
  object->SetActive(true);
  EXPECT_EQ(object->OnEvent(&other), 1);
  EXPECT_TRUE(object->IsPresent());
}

TEST_F(CZMPickUpTest, TimersRunByFrameStepsAndWaitForTheCarToLeave) {
  CZMPickUp* object = Barrier("on_knockdown 0");
  Place(object, 0.0f, 0.5f);
  object->TriggerAction(CZMPickUp::kActionDeactivate);
  // Runs 299 frames, from step 1 to step 299, which leaves 1 of the 300 on the hold timer.
  for (int step = 1; step < 300; ++step) object->Update(0);
  EXPECT_FALSE(object->IsPresent());
  EXPECT_EQ(object->timeToChange, 1.0f);
  // The paused phase freezes the timer.
  object->Update(kPickUpPausedPhase);
  EXPECT_EQ(object->holdTimer, 1.0f);
  // A car on it keeps it down until the car has left.
  CZMCar* car = Car(0.0f, 0.49f);
  object->Update(0);
  // The first of these frames would have ended the hold. That the timer still reads 1 after the
  // second shows the rise is put off while the car is there, not merely late by a frame.
  object->Update(0);
  EXPECT_FALSE(object->IsPresent());
  EXPECT_EQ(object->holdTimer, 1.0f);
  // Half way along the other piece is 40 units from the object in either direction round the loop,
  // well clear of it.
  car->PlaceOnTrack(Piece(2), 0.0f, 0.5f);
  object->Update(0);
  EXPECT_TRUE(object->IsPresent());

  // Activated: up for 300 steps, then down.
  object->SetActive(false);
  object->TriggerAction(CZMPickUp::kActionActivate);
  for (int step = 1; step < 300; ++step) object->Update(0);
  EXPECT_TRUE(object->IsPresent());
  // Frame 300 brings it down. Running out of up time starts no hold, so the timer checked below
  // stays at 0.
  object->Update(0);
  EXPECT_FALSE(object->IsPresent());
  EXPECT_EQ(object->holdTimer, 0.0f);
}

// Checks which kind a car receives for each race setting. Holding something already does not stop
// the collection: the car keeps its kind 3, yet the pick-up still goes down for 60. In special
// race 13 the pick-up is not taken at all, so there is no event and no hold.
TEST_F(CZMPickUpTest, CollectionHandsOutThePowerUp) {
  const struct {
    const char* what;
    s32 raceType, specialNumber, setting, random, heldBefore, heldAfter, jumps;
    bool event;
  } table[] = {
      {"no special race: the draw", 1, 0, -1, 0, 0, 2, 0, true},
      {"offensive, odd draw", 4, 1, 8, 7, 0, 1, 0, true},
      {"offensive, even draw", 4, 1, 8, 6, 0, 4, 0, true},
      {"always shields", 4, 1, 5, 0, 0, 5, 0, true},
      {"always jumps", 4, 1, 6, 0, 0, 6, 1, true},
      {"the weighted draw setting", 3, 1, 9, 0, 0, 2, 0, true},
      {"special race 13", 4, 13, 5, 0, 0, 0, 0, false},
      {"already holding", 1, 0, -1, 0, 3, 3, 0, true},
  };
  // The draw gives lane locks to the leader (kind 2 only in column 0).
  for (s32 kind = 0; kind < CZMPickUpGlobalSetup::kWeightRows; ++kind) {
    // With a single non-zero weight in the column the draw can only give kind 2, whatever the
    // random number is, so the expected result does not depend on how the draw is computed.
    CZMPickUpGlobalSetup::collectionWeights[kind][0] = kind == 2 ? 1.0f : 0.0f;
  }
  // Stays installed for the rest of the test; TearDown takes it out again.
  OSSetRandomSource(PickUpRandom);
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    g_pickUpRaceType = row.raceType;
    g_pickUpSpecialNumber = row.specialNumber;
    g_pickUpSetting = row.setting;
    g_pickUpRandom = row.random;
    g_pickUpEvents.clear();
    CZMPickUp* object = Make("", "pickup");
    Place(object);
    CZMCar* car = Car();
    car->heldPickUp = row.heldBefore;
    object->Update(0);
    EXPECT_EQ(car->heldPickUp, row.heldAfter);
    EXPECT_EQ(car->jumpCharges, row.jumps);
    const bool sent =
        std::find(g_pickUpEvents.begin(), g_pickUpEvents.end(), "PickUpCollected") != g_pickUpEvents.end();
    EXPECT_EQ(sent, row.event);
    EXPECT_EQ(object->IsPresent(), !row.event);
    // Collected means down with a hold of 60, not collected means still up with no hold.
    EXPECT_EQ(object->holdTimer, row.event ? 60.0f : 0.0f);
    delete car;
    delete object;
  }
}

// A car standing exactly level with an object touches it: the object's
// searches count it as ahead at distance 0 instead of missing it both ways.
TEST_F(CZMPickUpTest, ACarLevelWithTheObjectTouchesIt) {
  const struct {
    const char* what;
    bool barrier;
    const char* event;
  } table[] = {{"a pick-up is collected", false, "PickUpCollected"}, {"a barrier is hit", true, "HitBarrier"}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    g_pickUpEvents.clear();
    CZMPickUp* object = row.barrier ? Barrier() : Make("", "pickup");
    Place(object);
    CZMCar* car = Car(0.0f, 0.5f);
    // The case needs exactly equal fractions, not nearly equal ones, since a tiny difference would
    // put the car plainly ahead or behind and miss what is tested.
    ASSERT_EQ(car->fraction, object->fraction);
    object->Update(0);
    EXPECT_NE(std::find(g_pickUpEvents.begin(), g_pickUpEvents.end(), row.event), g_pickUpEvents.end());
    delete car;
    delete object;
  }
}

// Removal depends on the object's category, not its model, as every row uses the same pick-up
// model. A pick-up setting of 0 removes pick-ups only, and a barrier setting of 0 removes barriers
// but not ramps.
TEST_F(CZMPickUpTest, RaceStartRemovesWhatTheSpecialRaceLeavesOut) {
  const struct {
    const char* what;
    const char* category;
    s32 setting, barriers;
    u32 phase;
    int result;
  } table[] = {
      {"no pick-ups: a pick-up goes", "0", 0, 1, 0, MAVO_STAGE_DELETE},
      {"no pick-ups at Go", "0", 0, 1, kPickUpGoPhase, MAVO_STAGE_DELETE},
      {"no pick-ups: a barrier stays", "1", 0, 1, 0, MAVO_STAGE_CONTINUE},
      {"no barriers: a barrier goes", "1", 9, 0, 0, MAVO_STAGE_DELETE},
      {"no barriers: a ramp stays", "3", 9, 0, 0, MAVO_STAGE_CONTINUE},
      {"no special race", "0", -1, -1, 0, MAVO_STAGE_CONTINUE},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    g_pickUpSetting = row.setting;
    g_pickUpBarriers = row.barriers;
    CZMPickUp* object = Make(std::string("catagory ") + row.category + " enabled 0", "pickup");
    EXPECT_FALSE(object->IsPresent());
    // A phase of 0 in the table stands for the ordinary start phase, which is fetched at run time.
    const u32 phase = row.phase != 0 ? row.phase : CMAVOKel::StateIdB();
    EXPECT_EQ(object->Update(phase), row.result);
    // Kept: set up for the race, up as it is enabled at the start.
    if (row.result == MAVO_STAGE_CONTINUE) {
      // The block said "enabled 0", so an object that is kept is still down after this phase.
      EXPECT_FALSE(object->IsPresent());
    }
    // Update only returns the request to be deleted; the object still exists and is freed here in
    // both cases.
    delete object;
  }
  // A computer-driven car passes an object only players set off.
  CZMPickUp* object = Make("player_controlled_only 1", "pickup");
  Place(object);
  CZMCar* car = Car(0.0f, 0.49f, "class CZMPluginCarAI{ }");
  object->Update(0);
  EXPECT_TRUE(object->IsPresent());
  EXPECT_EQ(car->heldPickUp, 0);
}

// A hit at 4.0 crashes the car out, while one at 3.0 stops it and sets it back. A shield instead
// knocks the barrier down and sends the car into the air at 0.8 of its speed, 3.0 to 2.4. If the
// barrier is fixed, the shielded car is set back like a slow one but without an event.
TEST_F(CZMPickUpTest, ObstacleHit) {
  const struct {
    const char* what;
    f32 speed, shield;
    const char* lines;
    s32 state;
    s32 hitFlag;
    bool ghost;
    s32 stateAfter;
    f32 speedAfter;
    f32 behind;  // the car's distance behind the obstacle, -1: unmoved
    bool obstacleDown;
    std::vector<std::string> events;
  } table[] = {
      {"fast",
       4.0f,
       0.0f,
       "",
       CZMCar::kStateOnSlot,
       0,
       false,
       CZMCar::kStateCrashed,
       4.0f,
       -1.0f,
       false,
       {"HitBarrier", "HitBarrier", "CrashOut"}},
      {"slow", 3.0f, 0.0f, "", CZMCar::kStateOnSlot, 0, false, CZMCar::kStateOnSlot, 0.0f, 5.5f, false, {"HitBarrier"}},
      {"shielded",
       3.0f,
       50.0f,
       "",
       CZMCar::kStateOnSlot,
       0,
       false,
       CZMCar::kStateAirborne,
       2.4f,
       -1.0f,
       true,
       {"Jump"}},
      {"shielded, fixed",
       3.0f,
       50.0f,
       "collapsible 0",
       CZMCar::kStateOnSlot,
       0,
       false,
       CZMCar::kStateOnSlot,
       0.0f,
       5.5f,
       false,
       {}},
      {"ghost", 4.0f, 0.0f, "", CZMCar::kStateOnSlot, 0, true, CZMCar::kStateOnSlot, 4.0f, -1.0f, false, {}},
      {"airborne after a hit",
       4.0f,
       0.0f,
       "",
       CZMCar::kStateAirborne,
       1,
       false,
       CZMCar::kStateAirborne,
       4.0f,
       -1.0f,
       false,
       {}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    CZMPickUp* obstacle = Barrier(row.lines);
    Place(obstacle, 1.0f, 0.5f);
    CZMCar* car = Car(1.0f, 0.49f);
    car->speed = row.speed;
    car->shieldTimer = row.shield;
    // State, flags and speed are written directly after the car is placed, so the row's values are
    // what Update meets.
    car->carState = row.state;
    car->hitFlag = row.hitFlag;
    car->ghostFlag = row.ghost ? 1 : 0;
    g_pickUpEvents.clear();
    obstacle->Update(0);
    EXPECT_EQ(car->carState, row.stateAfter);
    EXPECT_NEAR(car->speed, row.speedAfter, 1e-5f);
    if (row.behind >= 0.0f) {
      EXPECT_EQ(car->GetTrackPiece(), Piece(1));
      // The fractions can be subtracted only because both are on piece 1, as checked above. Times
      // the length of 40 this gives units: an obstacle at 20 and a car set back by 5.5 put the car
      // at 14.5, fraction 0.3625.
      EXPECT_NEAR((obstacle->fraction - car->fraction) * 40.0f, row.behind, 1e-4f);
      EXPECT_EQ(car->laneCoord, 1.0f);
    }
    EXPECT_EQ(!obstacle->IsPresent(), row.obstacleDown);
    if (row.obstacleDown) {
      EXPECT_EQ(obstacle->holdTimer, 60.0f);
    }
    // Compares the full list, so the fast row needs its two HitBarrier entries followed by
    // CrashOut, and no others.
    EXPECT_EQ(g_pickUpEvents, row.events);
    delete car;
    delete obstacle;
  }
  // A crashed-out car is not touched at all.
  CZMPickUp* obstacle = Barrier();
  Place(obstacle, 1.0f, 0.5f);
  CZMCar* car = Car(1.0f, 0.49f);
  car->carState = CZMCar::kStateCrashed;
  // Called directly, without the obstacle's own search, so the check that ignores a crashed car
  // has to be in HitObstacle itself.
  car->HitObstacle(obstacle);
  EXPECT_EQ(car->fraction, 0.49f);
  // The list is still empty from the last table row, which expects no events, so anything in it
  // now would come from this call.
  EXPECT_TRUE(g_pickUpEvents.empty());
}

// Both cars lose half their speed on the ramp, 4.0 to 2.0 and 0.5 to 0.25. Only the fast one
// leaves the slot; the slow one stays on it with its nose tilted up.
TEST_F(CZMPickUpTest, RampLaunchesOrSlowsTheCar) {
  const struct {
    f32 speed;
    s32 state;
    f32 speedAfter;
  } table[] = {{4.0f, CZMCar::kStateAirborne, 2.0f}, {0.5f, CZMCar::kStateOnSlot, 0.25f}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.speed);
    CZMPickUp* ramp = Make("catagory 3", "TO-JumpRamp01");
    Place(ramp, 0.0f, 0.5f);
    CZMCar* car = Car(0.0f, 0.49f);
    // Column 1 of the rotation is the car's forward axis. It is copied before Update, because the
    // ramp changes the rotation.
    const NiPoint3 forward = car->GetNode()->GetRotate().GetColumn(1);
    car->speed = row.speed;
    ramp->Update(0);
    EXPECT_EQ(car->carState, row.state);
    EXPECT_NEAR(car->speed, row.speedAfter, 1e-6f);
    if (row.state == CZMCar::kStateOnSlot) {
      // Nose up by 22.5 degrees.
      const NiPoint3 nose = car->GetNode()->GetRotate().GetColumn(1);
      // Rounding can lift the dot product slightly above 1, for which acos gives no number, hence
      // the limit. The expected value is 22.5 degrees in radians, pi / 8.
      EXPECT_NEAR(std::acos(std::min(1.0f, nose.Dot(forward))), 0.39269909f, 1e-4f);
      // The angle between two directions has no sign, so this separates nose up from nose down.
      EXPECT_GT(nose.z, forward.z);
    }
    delete car;
    delete ramp;
  }
}

// A car changing from lane 0 to lane 1 beside an object is turned back by a barrier or ramp that
// is up. A lowered barrier and a pick-up do not block the change, so the car ends in lane 1.
TEST_F(CZMPickUpTest, LaneChangeIntoAnObstacleOrRampBouncesBack) {
  const struct {
    const char* what;
    const char* lines;
    const char* model;
    bool lowered;
    f32 laneAfter;
  } table[] = {
      {"present barrier", "catagory 1", "TO-BarrierTrack01", false, 0.0f},
      {"present ramp", "catagory 3", "TO-JumpRamp01", false, 0.0f},
      {"lowered barrier", "catagory 1", "TO-BarrierTrack01", true, 1.0f},
      {"pick-up", "", "pickup", false, 1.0f},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    CZMPickUp* object = Make(row.lines, row.model);
    Place(object, 1.0f, 0.5f);
    if (row.lowered) object->SetActive(false);
    CZMCar* car = Car(0.0f, 0.49f);
    car->wantedLane = 1;
    // Five steps to the next lane; a bounce sends the car back.
    for (int step = 0; step < 10; ++step) car->UpdateLaneChange(1.0f);
    EXPECT_EQ(car->laneCoord, row.laneAfter);
    delete car;
    delete object;
  }
}

// Follows one gantry through its life: built by the first switch on a piece, shared by the second,
// and passed on when the first is deleted. In between it checks when a touched switch fires its
// dispatcher.
TEST_F(CZMPickUpTest, SwitchesShareOneGantryAndFireTheirDispatchers) {
  // Names the piece so that the dispatcher's target "start" can find it, and gives lane 2 the
  // attribute to be toggled. Attribute -1 in the dispatcher below acts as a toggle between none
  // and boost.
  zmtest::ReadScript("name \"start\" tracklaneattribute_toggled 2, trackLaneAttrib_Boost", Piece(1));
  CZMPickUp* first = Make(
      "catagory 2 initiallane 1 initialtrackpiece 1 initialtrackfraction 0.25 "
      "class CZMChangeLaneAttributeEventDispatcher{ target \"start\" lane 2 attribute -1 }",
      "to-switchespaddle01dummy");
  CMAVOKelGame* gantry = Gantry(first);
  ASSERT_NE(gantry, nullptr);
  EXPECT_EQ(gantry->GetEnableStage(), 0);
  EXPECT_EQ(gantry->propagatestage, 0);
  const char* names[] = {"to-switchesaa01", "to-switchesaa02", "to-switchesaa03"};
  const f32 xs[] = {-16.0f, 0.0f, 16.0f};
  s32 i = 0;
  for (CMAVOKel* section = gantry->First(); section != nullptr; section = gantry->Next(section), ++i) {
    // Stops before an extra section could read past the three names and positions. The count after
    // the loop catches missing sections.
    ASSERT_LT(i, 3);
    auto* part = static_cast<CMAVOKelGame*>(section);
    EXPECT_STREQ(part->GetObjectName().c_str(), names[i]);
    ASSERT_NE(part->GetNode(), nullptr);
    EXPECT_EQ(part->GetNode()->GetTranslate(), NiPoint3(xs[i], 0.0f, 0.0f));
  }
  EXPECT_EQ(i, 3);

  // A second switch on the piece builds none and stands in line.
  CZMPickUp* second =
      Make("catagory 2 initiallane 2 initialtrackpiece 1 initialtrackfraction 0.75", "to-switchespaddle01dummy");
  EXPECT_EQ(Gantry(second), nullptr);
  // The second switch asked for 0.75 but takes over the first one's 0.25, so that the switches of
  // a piece stand under the same gantry.
  EXPECT_EQ(second->initialTrackFraction, 0.25f);

  // A car on the first fires its dispatcher once and holds it down.
  first->PreStage1(0);
  CZMCar* car = Car(1.0f, 0.24f);
  EXPECT_EQ(Piece(1)->GetLaneAttribute(2), CZMTrackPieceInstance::kAttributeNone);
  first->Update(0);
  EXPECT_EQ(Piece(1)->GetLaneAttribute(2), CZMCar::kLaneBoost);
  EXPECT_FALSE(first->IsPresent());
  EXPECT_EQ(first->holdTimer, 300.0f);
  // The attribute is a toggle, so firing again would have turned boost back to none. Finding boost
  // still there proves that a lowered switch does not fire.
  first->Update(0);
  EXPECT_EQ(Piece(1)->GetLaneAttribute(2), CZMCar::kLaneBoost);
  // With on_knockdown 1 it stays up and fires every frame it is touched.
  first->onKnockdown = 1;
  first->SetActive(true);
  first->Update(0);
  EXPECT_EQ(Piece(1)->GetLaneAttribute(2), CZMTrackPieceInstance::kAttributeNone);
  first->Update(0);
  EXPECT_EQ(Piece(1)->GetLaneAttribute(2), CZMCar::kLaneBoost);
  EXPECT_TRUE(first->IsPresent());
  delete car;

  // Deleting the first hands the gantry to the second where it stands.
  first->GetNode()->SetTranslate(NiPoint3(0.0f, 0.0f, 0.0f));
  // The switches are set 16 units apart so that handing over the gantry needs a real correction of
  // its place. Were they in the same spot, a plain change of parent would pass as well.
  second->GetNode()->SetTranslate(NiPoint3(16.0f, 0.0f, 0.0f));
  // World positions are only refreshed by a scene update, so one is needed before they are read
  // here and another after the change of parent.
  world->GetNode()->Update(0.0f);
  std::vector<NiPoint3> before;
  for (CMAVOKel* section = gantry->First(); section != nullptr; section = gantry->Next(section)) {
    before.push_back(static_cast<CMAVOKelGame*>(section)->GetNode()->GetWorldTranslate());
  }
  delete first;
  // The same gantry object must move over, not a copy, which is also what keeps the pointer usable
  // after the delete.
  ASSERT_EQ(Gantry(second), gantry);
  EXPECT_EQ(gantry->GetNode()->GetParent(), second->GetNode());
  world->GetNode()->Update(0.0f);
  i = 0;
  for (CMAVOKel* section = gantry->First(); section != nullptr; section = gantry->Next(section), ++i) {
    EXPECT_LT((static_cast<CMAVOKelGame*>(section)->GetNode()->GetWorldTranslate() - before[i]).Length(), 1e-4f);
  }
  // A switch on a piece that does not exist gets an empty gantry.
  CZMPickUp* lost = Make("catagory 2 initialtrackpiece 99", "to-switchespaddle01dummy");
  ASSERT_NE(Gantry(lost), nullptr);
  EXPECT_EQ(Gantry(lost)->First(), nullptr);
}

TEST_F(CZMPickUpTest, KnockedSwitchPlaysThePaddleSound) {
  CZMPickUp* paddle = Make("catagory 2 initialtrackpiece 1", "to-switchespaddle01dummy");
  // With the default knock-down mode a switch stays down for 300, unlike the 60 of a barrier
  // broken by a shielded car.
  paddle->KnockDown();
  CMAVOPluginSFXProducer* producer = paddle->GetSoundProducer();
  ASSERT_NE(producer, nullptr);
  EXPECT_EQ(producer->effectName, CMAVOString("data\\sound\\paddle.sfx"));
  EXPECT_EQ(producer->volume, 0.4f);
  EXPECT_EQ(producer->minRange, 1.0f);
  EXPECT_EQ(producer->maxRange, 100.0f);
  EXPECT_EQ(paddle->holdTimer, 300.0f);
  // A pick-up or ramp is not affected; mode 0 only lowers.
  CZMPickUp* ramp = Make("catagory 3", "TO-JumpRamp01");
  ramp->KnockDown();
  EXPECT_TRUE(ramp->IsPresent());
  CZMPickUp* barrier = Barrier("on_knockdown 0");
  barrier->KnockDown();
  EXPECT_FALSE(barrier->IsPresent());
  // Mode 0 lowers the barrier without starting a hold, so no timer is running to bring it back.
  EXPECT_EQ(barrier->holdTimer, 0.0f);
}

// The object is down until the named node comes closer than the trigger distance, and until then
// timeToChange is the distance divided by how far the node moved in the last frame: at 40 with 2
// per frame it is 20.
TEST_F(CZMPickUpTest, TriggersRaiseTheObjectWhileTheirNodeIsNear) {
  NiNode* mover = MAVO_NEW NiNode;
  mover->SetName("mover");
  static_cast<NiNode*>(world->GetNode())->AddChild(mover);
  CZMPickUp* object = Make("enabled 0", "pickup");
  Place(object, 0.0f, 0.5f);
  object->GetNode()->SetTranslate(NiPoint3(0.0f, 0.0f, 0.0f));
  // The first step already expects a closing speed of 2, from 42 to 40, so the node stands at 42
  // with its world position updated before the triggers are read.
  mover->SetTranslate(NiPoint3(42.0f, 0.0f, 0.0f));
  world->GetNode()->Update(0.0f);
  zmtest::ReadScript("add_trigger \"mover\", 10 add_trigger \"nowhere\", 10 add_trigger \"\", 10", object);
  // Three trigger lines are read but only one is stored; a name with no node in the scene, such as
  // "nowhere", leaves no record.
  ASSERT_EQ(object->GetTriggerCount(), 1);
  for (int step = 1; step <= 20; ++step) {
    mover->SetTranslate(NiPoint3(42.0f - 2.0f * static_cast<f32>(step), 0.0f, 0.0f));
    world->GetNode()->Update(0.0f);
    object->Update(0);
    const f32 d = 42.0f - 2.0f * static_cast<f32>(step);
    SCOPED_TRACE(d);
    // The limit itself is outside: at step 16 the distance is 10 and the object is still down, at
    // step 17 it is 8 and the object is up.
    EXPECT_EQ(object->IsPresent(), d < 10.0f);
    if (!object->IsPresent()) {
      EXPECT_NEAR(object->timeToChange, d / 2.0f, 1e-4f);
    }
  }
  // The node leaves the scene: the record keeps it alive.
  static_cast<NiNode*>(world->GetNode())->RemoveChild(mover);
  object->Update(0);
  EXPECT_TRUE(object->IsPresent());
}

TEST_F(CZMPickUpTest, WrittenBackAndReadAgain) {
  NiNode* marker = MAVO_NEW NiNode;
  marker->SetName("marker");
  static_cast<NiNode*>(world->GetNode())->AddChild(marker);
  // The value 7 is there to be normalised: the flag comes back as 1. Two triggers on the same node
  // are both kept, in order, with distances 12 and 30.
  CZMPickUp* object = Barrier(
      "player_controlled_only 7 on_knockdown 1 dimensions 4, 2, 1 reserve_triggers 2 add_trigger \"marker\", 12 "
      "add_trigger \"marker\", 30");
  ASSERT_TRUE(ErrorLog.empty()) << Errors();
  EXPECT_EQ(object->GetWidth(), 4.0f);
  EXPECT_EQ(object->GetLength(), 2.0f);
  EXPECT_EQ(object->GetHeight(), 1.0f);
  const std::string text = zmtest::BlockText(object);
  // The generated scripts must not be written, since the reader builds them again and the copy
  // would end up with four instead of two.
  EXPECT_EQ(text.find("actionscript"), std::string::npos) << text;
  EXPECT_EQ(text.find("enabled"), std::string::npos) << text;
  zmtest::ReadScript(text, world);
  auto* copy = static_cast<CZMPickUp*>(world->Last());
  // Guards against a block that failed to read, in which case the last child would still be the
  // original and the comparisons would prove nothing.
  ASSERT_NE(copy, object);
  EXPECT_TRUE(ErrorLog.empty()) << Errors();
  EXPECT_EQ(copy->category, 1);
  EXPECT_EQ(copy->collapsible, 1);
  EXPECT_EQ(copy->playerControlledOnly, 1);
  EXPECT_EQ(copy->onKnockdown, 1);
  EXPECT_EQ(copy->ownDimensions, 1);
  EXPECT_EQ(copy->width, 4.0f);
  EXPECT_EQ(copy->length, 2.0f);
  EXPECT_EQ(copy->height, 1.0f);
  ASSERT_EQ(copy->GetTriggerCount(), 2);
  EXPECT_EQ(copy->GetTrigger(1).distance, 30.0f);
  EXPECT_EQ(copy->GetTrigger(0).target, static_cast<NiAVObject*>(marker));
  EXPECT_EQ(CountChildren(copy, CMAVOPluginAction::ms_classId, false), 2);

  // Down at writing: "enabled 0"; a pick-up writes no category keys.
  object->SetActive(false);
  EXPECT_NE(zmtest::BlockText(object).find("enabled 0"), std::string::npos);
  // Both values differ from the defaults, so their absence from the text is due to the category
  // and not to an unchanged value.
  CZMPickUp* pickUp = Make("collapsible 0 on_knockdown 1", "pickup");
  const std::string plain = zmtest::BlockText(pickUp);
  for (const char* key : {"catagory", "collapsible", "on_knockdown", "player_controlled_only"}) {
    EXPECT_EQ(plain.find(key), std::string::npos) << key;
  }
  // The manager writes its pieces before the objects.
  delete copy;
  delete pickUp;
  char* track = manager->WriteTrack();
  const std::string written = track;
  // The caller owns the returned buffer. It is copied into a string first and then released with
  // the engine's own free function.
  MAVOFree(track);
  EXPECT_NE(written.find("class CZMPickUp"), std::string::npos);
  // The last piece must come before the first object. If no piece were written, rfind would give
  // npos, the largest value, and the check would fail as it should.
  EXPECT_LT(written.rfind("class CZMTrackPieceInstance"), written.find("class CZMPickUp"));
}

// A refused line leaves the field as it was: the category stays 3 from the valid line before it,
// and the knock-down mode stays at its default of 3. A trigger whose node is missing is dropped
// without an error, unlike the malformed or out-of-range lines.
TEST_F(CZMPickUpTest, BadLinesStoreNothing) {
  const struct {
    const char* line;
    bool error;
  } table[] = {
      {"catagory 7", true},
      {"catagory -1", true},
      {"reserve_triggers -1", true},
      {"reserve_triggers 5000", true},
      {"dimensions 1, 2", true},
      {"dimensions 1 2 3", true},
      {"add_trigger \"gone\", 4", false},
      {"on_knockdown", true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.line);
    // Emptied for each row, so that an error from an earlier line is not counted for this one.
    ErrorLog.clear();
    CZMPickUp* object = Make(std::string("catagory 3 ") + row.line, "TO-JumpRamp01");
    EXPECT_EQ(!ErrorLog.empty(), row.error) << Errors();
    EXPECT_EQ(object->category, 3);
    EXPECT_EQ(object->ownDimensions, 0);
    EXPECT_EQ(object->triggerCapacity, 0);
    EXPECT_EQ(object->GetTriggerCount(), 0);
    EXPECT_EQ(object->onKnockdown, 3);
  }
}

}  // namespace
