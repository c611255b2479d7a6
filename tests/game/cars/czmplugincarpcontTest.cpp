// The player controller over scripted pads: the pad source sets the ports,
// a pad manager decodes them and the mapping groups' mappers sample them,
// then the controller's update runs with the phase of the frame.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/Controller/MAVOPadManagerConsole.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOGeneralDispatcher.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/CarAI/czmplugincarai.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/cars/czmplugincarpcont.h"
#include "game/cars/zmcar.h"
#include "platform/pad/PADHost.h"
#include "tests/engine/Controller/pad_test_support.h"
#include "tests/game/TrackManager/track_test_support.h"
#include "tests/support/HooksGuard.h"

namespace {

using tracktest::PieceSpec;
using tracktest::TrackTest;

constexpr u32 kPContCountdown = 9001;
constexpr u32 kPContRacing = 9002;
constexpr u32 kPContResults = 9003;

// What the hooks answer and what they were asked.
struct PContWorld {
  u32 vibration = 1;
  u32 layout = 0;
  u32 cheat1 = 0;
  int hasRace = 0;
  u32 raceType = 1;
  u32 laps = 3;
  s32 endRaceCalls = 0;
  bool lookingBack = false;
  std::vector<s32> used;  // directions
  s32 dumped = 0;
};
PContWorld* s_pcontWorld = nullptr;

// Two pads: group 1 reads port 0 (digital throttle, lanes, pick-ups, the
// rotate stick), group 2 port 1 (the analogue throttle and lane stick
// beside the digital ones); groups 33 and 5 are empty.
const char* const kPContGroups =
    "class CMAVOVirtualControllerMappingGroup{ id 1\n"
    "  class CMAVOPadMapper{ name \"digaccel\" device pad padnumber 1 digital pad_button_a }\n"
    "  class CMAVOPadMapper{ name \"digdeccel\" device pad padnumber 1 digital pad_button_b }\n"
    "  class CMAVOPadMapper{ name \"game_usepickup\" device pad padnumber 1 digital pad_button_x }\n"
    "  class CMAVOPadMapper{ name \"game_dumppickup\" device pad padnumber 1 digital pad_button_y }\n"
    "  class CMAVOPadMapper{ name \"digleft\" device pad padnumber 1 digital pad_button_lleft }\n"
    "  class CMAVOPadMapper{ name \"digright\" device pad padnumber 1 digital pad_button_lright }\n"
    "  class CMAVOPadMapper{ name \"rotateaccel\" device pad padnumber 1 analogue right_stick_x }\n"
    "  class CMAVOPadMapper{ name \"Switch control\" device pad padnumber 1 digital pad_button_z }\n"
    "}\n"
    "class CMAVOVirtualControllerMappingGroup{ id 2\n"
    "  class CMAVOPadMapper{ name \"digaccel\" device pad padnumber 2 digital pad_button_a }\n"
    "  class CMAVOPadMapper{ name \"analogaccel\" device pad padnumber 2 analogue left_stick_y }\n"
    "  class CMAVOPadMapper{ name \"digright\" device pad padnumber 2 digital pad_button_lright }\n"
    "  class CMAVOPadMapper{ name \"analglane\" device pad padnumber 2 analogue left_stick_x }\n"
    "}\n"
    "class CMAVOVirtualControllerMappingGroup{ id 33 }\n"
    "class CMAVOVirtualControllerMappingGroup{ id 5 }\n";

class CZMPluginCarPContTest : public TrackTest {
 protected:
  void SetUp() override {
    TrackTest::SetUp();
    s_pcontWorld = &state;
    CZMPluginCarAI::ResetDriverCount();
    playerHooks.emplace(ZMGetPlayerControllerHooks());
    ZMPlayerControllerHooks& hooks = ZMGetPlayerControllerHooks();
    hooks.vibration = [](u32 pad) { return pad < 2 ? s_pcontWorld->vibration : 0u; };
    hooks.padLayout = [](u32) { return s_pcontWorld->layout; };
    hooks.cheat = [](u32 cheat) { return cheat == 1 ? s_pcontWorld->cheat1 : 0u; };
    hooks.race = [](u32* type, u32* laps) {
      *type = s_pcontWorld->raceType;
      *laps = s_pcontWorld->laps;
      return s_pcontWorld->hasRace;
    };
    hooks.endRace = [] { ++s_pcontWorld->endRaceCalls; };
    hooks.countdownPhase = kPContCountdown;
    hooks.racingPhase = kPContRacing;
    hooks.usePickUp = [](CZMCar*, s32 direction) { s_pcontWorld->used.push_back(direction); };
    hooks.dumpPickUp = [](CZMCar*) { ++s_pcontWorld->dumped; };
    hooks.isLookingBack = [](CZMCar*) { return s_pcontWorld->lookingBack; };

    HostPadResetForTest();
    HostPadSetSource(&pads);
    pads.Connect(0);
    pads.Connect(1);
    while (CAMAVOPadManager* old = CAMAVOPadManager::Find()) delete old;
    padManager = CMAVOPadManagerConsole::Create(tracktest::Root());
    groups = CMAVOKelScript::Create(top);
    CMAVOCacheKelScriptCreator reader(kPContGroups, groups, CMAVOTokenCache::kSourceText, 1000, 1);

    // Four-lane straights: type 100 and the crossing type 3001.
    manager = static_cast<CZMTrackManager*>(CZMTrackManager::Create(top));
    std::string text;
    for (s32 id : {100, 3001}) {
      PieceSpec spec;
      spec.id = id;
      spec.lanes = 4;
      spec.model = "";
      text += tracktest::PieceScript(spec);
    }
    text +=
        "class CZMTrackPieceInstance{ id 1 trackpieceid 100 }\n"
        "class CZMTrackPieceInstance{ id 2 trackpieceid 3001 }\n";
    CMAVOCacheKelScriptCreator trackReader(text.c_str(), manager, CMAVOTokenCache::kSourceText, 1000, 1);

    SetClock(0.0f);
    Read("class CZMCar{ carhandlingparam carh_breaking, 2.0 }");
    car = static_cast<CZMCar*>(top->Last());
    car->piece = Piece(1);
    car->fraction = 0.2f;
  }
  void TearDown() override {
    playerHooks.reset();
    // The car was set on its piece without joining the piece's object list,
    // and the pieces go first.
    car->piece = nullptr;
    TrackTest::TearDown();
    delete padManager;
    HostPadResetForTest();
    s_pcontWorld = nullptr;
    CMAVONDLInterface::Get()->frameStartTime = 0.0f;
    CMAVONDLInterface::Get()->frameTime = 0.0f;
  }

  static void SetClock(f32 seconds) { CMAVONDLInterface::Get()->frameStartTime = seconds; }
  CZMTrackPieceInstance* Piece(s32 id) {
    return static_cast<CZMTrackPieceInstance*>(
        CMAVOKelRegistrationManager::Get()->FindById(id, CZMTrackPieceInstance::ms_classId, 0));
  }
  // A controller for the pad, bound at the idle state.
  CZMPluginCarPCont* Controller(s32 controllerId) {
    auto* controller = static_cast<CZMPluginCarPCont*>(CZMPluginCarPCont::Create(car));
    controller->controllerId = controllerId;
    controller->Update(CMAVOKel::StateIdB());
    return controller;
  }
  // One frame: the pads sampled, then the controller's update.
  int Frame(CZMPluginCarPCont* controller, u16 buttons, u32 phase = kPContRacing, s8 stickX = 0, s8 stickY = 0) {
    const s32 port = controller->controllerId == 2 ? 1 : 0;
    pads.Connect(port, buttons);
    pads.ports[port].stickX = stickX;
    pads.ports[port].stickY = stickY;
    padManager->RunStage1(MAVO_ALLSTAGES, 0);
    groups->RunStage1(MAVO_ALLSTAGES, 0);
    return controller->Update(phase);
  }
  CZMPluginCarAI* Driver() { return static_cast<CZMPluginCarAI*>(car->FindChildByClass(CZMPluginCarAI::ms_classId)); }

  PContWorld state;
  std::optional<zmtest::HooksGuard<ZMPlayerControllerHooks>> playerHooks;
  padtest::TestPads pads;
  CMAVOKel* padManager = nullptr;
  CMAVOKel* groups = nullptr;
  CZMTrackManager* manager = nullptr;
  CZMCar* car = nullptr;
};

TEST_F(CZMPluginCarPContTest, RegistrationKeywordsAndTheCarsHooks) {
  EXPECT_EQ(ZMGetCarHooks().playerControllerClassId, CZMPluginCarPCont::ms_classId);
  Read("class CZMPluginCarPCont{ name \"Player Two\" controllerid 3 }");
  auto* controller = static_cast<CZMPluginCarPCont*>(top->Last());
  EXPECT_EQ(controller->controllerId, 3);
  EXPECT_STREQ(controller->controllerName.c_str(), "Player Two");
  // Its own name keyword leaves the object's name alone.
  const char* objectName = controller->GetName().c_str();
  EXPECT_STREQ(objectName != nullptr ? objectName : "", "");
  EXPECT_EQ(controller->GetEnableStage(), MAVO_PRESTAGE1);
  // Car events reach it and are taken.
  CZMPluginCarPCont* mine = Controller(1);
  EXPECT_TRUE(car->HasPlayerController());
  CMAVOGeneralEvent event(CZMCar::EventBarge());
  EXPECT_EQ(mine->OnEvent(&event), 1);
}

TEST_F(CZMPluginCarPContTest, MappingGroupFromControllerIdAndLayout) {
  const struct {
    s32 controllerId;
    u32 layout;
    s32 group;  // 0: none
  } kCases[] = {{1, 0, 1}, {2, 0, 2}, {1, 2, 33}, {5, 3, 5}, {3, 0, 0}, {0, 2, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.controllerId * 100 + static_cast<s32>(c.layout));
    state.layout = c.layout;
    CZMPluginCarPCont* controller = Controller(c.controllerId);
    if (c.group == 0) {
      EXPECT_EQ(controller->GetGroup(), nullptr);
    } else {
      ASSERT_NE(controller->GetGroup(), nullptr);
      EXPECT_EQ(controller->GetGroup()->GetId(), c.group);
    }
    delete controller;
  }
  // Group 1 has no analogue throttle: found actions are its mappers, the
  // rest none. With no group the car gets no input.
  state.layout = 0;
  CZMPluginCarPCont* one = Controller(1);
  EXPECT_NE(one->GetAction(CZMPluginCarPCont::kDigAccel), nullptr);
  EXPECT_EQ(one->GetAction(CZMPluginCarPCont::kAnalogAccel), nullptr);
  delete one;
  CZMPluginCarPCont* none = Controller(3);
  Frame(none, PAD_BUTTON_A);
  EXPECT_EQ(car->throttle, 0.0f);
}

TEST_F(CZMPluginCarPContTest, DigitalThrottleOverFrames) {
  CZMPluginCarPCont* controller = Controller(1);
  const struct {
    u16 buttons;
    f32 throttle;
  } kFrames[] = {
      {PAD_BUTTON_A, 1.0f},
      {0, 0.0f},
      {PAD_BUTTON_B, -1.0f},
      {PAD_BUTTON_A, 0.0f},
      {PAD_BUTTON_A, 1.0f},
      {PAD_BUTTON_B, 0.0f},
      {PAD_BUTTON_B, -1.0f},
      // Released, braking stays (the throttle is not above the floor).
      {0, -1.0f},
      {PAD_BUTTON_A | PAD_BUTTON_B, 0.0f},
      {PAD_BUTTON_A | PAD_BUTTON_B, 1.0f},
  };
  for (std::size_t i = 0; i < std::size(kFrames); ++i) {
    SCOPED_TRACE(i);
    Frame(controller, kFrames[i].buttons);
    EXPECT_FLOAT_EQ(car->throttle, kFrames[i].throttle);
  }
}

TEST_F(CZMPluginCarPContTest, AnalogueThrottleOverridesTheDigitalOne) {
  CZMPluginCarPCont* controller = Controller(2);
  // Stick up reads negative (throttle), down positive (brake); 36 is about
  // half, 72 about full.
  const struct {
    s8 stickY;
    u16 buttons;
    f32 throttle;
    f32 tolerance;
  } kCases[] = {
      {36, 0, 0.5f, 0.01f},
      {72, 0, 1.0f, 0.001f},
      {0, PAD_BUTTON_A, 0.0f, 0.0f},
      {-36, PAD_BUTTON_A, -0.496063f * 2.0f, 1e-5f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.stickY);
    Frame(controller, c.buttons, kPContRacing, 0, c.stickY);
    EXPECT_NEAR(car->throttle, c.throttle, c.tolerance);
  }
}

TEST_F(CZMPluginCarPContTest, LaneChangesLatchesAndBarges) {
  CZMPluginCarPCont* controller = Controller(1);
  car->wantedLane = 0;
  const struct {
    f32 clock;
    u16 buttons;
    s32 lane;
    s32 barge;
    s32 latch;
  } kFrames[] = {
      {1.0f, PAD_BUTTON_RIGHT, 1, 0, 2},   // first press: one lane
      {1.05f, PAD_BUTTON_RIGHT, 1, 0, 2},  // held: no more
      {1.1f, 0, 1, 0, 0},                  // released
      {1.2f, PAD_BUTTON_RIGHT, 2, 1, 2},   // again within 0.3 s: a lane and a barge
      {1.3f, 0, 2, 0, 0},
      {1.6f, PAD_BUTTON_RIGHT, 3, 0, 2},  // 0.4 s later: no barge
      {1.65f, 0, 3, 0, 0},
      {1.7f, PAD_BUTTON_RIGHT, 3, 0, 0},                    // the last lane: nothing, no latch
      {1.75f, PAD_BUTTON_LEFT, 2, 0, 1},                    // left from the last lane
      {1.8f, PAD_BUTTON_LEFT | PAD_BUTTON_RIGHT, 3, 1, 3},  // right wins: 0.2 s after the last right
  };
  for (std::size_t i = 0; i < std::size(kFrames); ++i) {
    SCOPED_TRACE(i);
    SetClock(kFrames[i].clock);
    Frame(controller, kFrames[i].buttons);
    EXPECT_EQ(car->wantedLane, kFrames[i].lane);
    EXPECT_EQ(car->bargeRequest, kFrames[i].barge);
    EXPECT_EQ(controller->laneLatch, kFrames[i].latch);
    car->bargeRequest = 0;
  }
}

TEST_F(CZMPluginCarPContTest, ClosedLanesAndLaneLock) {
  const struct {
    const char* what;
    s32 endLaneRight;  // lane given the end attribute, -1 none
    s32 lockLane;      // lane given the lane-lock attribute, -1 none
    f32 laneLockTimer;
    s32 lane;  // the wanted lane after pressing right from 1
    s32 latch;
  } kCases[] = {
      {"open", -1, -1, 0.0f, 2, 2},
      {"towards an end lane", 2, -1, 0.0f, 1, 0},
      {"lane-lock timer", -1, -1, 30.0f, 1, 2},
      {"in a lane-lock lane", -1, 1, 0.0f, 1, 2},
      {"lane lock on another lane", -1, 3, 0.0f, 2, 2},
  };
  CZMTrackPieceInstance* piece = Piece(1);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    for (s32 lane = 0; lane < 4; ++lane) piece->SetLaneAttribute(lane, CZMTrackPieceInstance::kAttributeNone);
    if (c.endLaneRight >= 0) piece->SetLaneAttribute(c.endLaneRight, 1);
    if (c.lockLane >= 0) piece->SetLaneAttribute(c.lockLane, 5);
    CZMPluginCarPCont* controller = Controller(1);
    car->wantedLane = 1;
    car->laneCoord = 1.2f;
    car->laneLockTimer = c.laneLockTimer;
    SetClock(0.1f);
    Frame(controller, PAD_BUTTON_RIGHT);
    EXPECT_EQ(car->wantedLane, c.lane);
    EXPECT_EQ(controller->laneLatch, c.latch);
    // A quick press still barges when the change was only blocked.
    EXPECT_EQ(car->bargeRequest, c.latch != 0 ? 1 : 0);
    car->bargeRequest = 0;
    delete controller;
  }
}

TEST_F(CZMPluginCarPContTest, CrossingPieceReversesPastItsMiddle) {
  const struct {
    s32 piece;
    f32 fraction;
    u16 buttons;
    s32 lane;
  } kCases[] = {
      {2, 0.3f, PAD_BUTTON_RIGHT, 2},
      {2, 0.7f, PAD_BUTTON_RIGHT, 0},
      {2, 0.7f, PAD_BUTTON_LEFT, 2},
      {1, 0.7f, PAD_BUTTON_RIGHT, 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.piece * 10 + static_cast<s32>(c.fraction * 10));
    CZMPluginCarPCont* controller = Controller(1);
    car->piece = Piece(c.piece);
    car->fraction = c.fraction;
    car->wantedLane = 1;
    Frame(controller, c.buttons);
    EXPECT_EQ(car->wantedLane, c.lane);
    delete controller;
  }
}

TEST_F(CZMPluginCarPContTest, AnalogueLaneStickOverridesTheButtons) {
  CZMPluginCarPCont* controller = Controller(2);
  car->wantedLane = 1;
  // Pushed left past half while the right button is held: left.
  Frame(controller, PAD_BUTTON_RIGHT, kPContRacing, -50, 0);
  EXPECT_EQ(car->wantedLane, 0);
  // Inside the dead band the button decides.
  Frame(controller, 0, kPContRacing, 0, 0);
  Frame(controller, PAD_BUTTON_RIGHT, kPContRacing, 20, 0);
  EXPECT_EQ(car->wantedLane, 1);
}

TEST_F(CZMPluginCarPContTest, PickUpUseAndDumpAreEdgeTriggered) {
  CZMPluginCarPCont* controller = Controller(1);
  car->heldPickUp = 3;
  const struct {
    u16 buttons;
    bool lookingBack;
    std::vector<s32> used;
    s32 dumped;
  } kFrames[] = {
      {PAD_BUTTON_A | PAD_BUTTON_X, false, {1}, 0},  // forwards at full throttle
      {PAD_BUTTON_A | PAD_BUTTON_X, false, {1}, 0},  // held: once
      {PAD_BUTTON_A, false, {1}, 0},
      {PAD_BUTTON_A | PAD_BUTTON_X, true, {1, -1}, 0},  // through the rear camera
      {PAD_BUTTON_B, false, {1, -1}, 0},
      {PAD_BUTTON_B | PAD_BUTTON_X, false, {1, -1, -1}, 0},  // braking
      {0, false, {1, -1, -1}, 0},
      {PAD_BUTTON_X, false, {1, -1, -1, -1}, 0},  // still braking
      {PAD_BUTTON_Y, false, {1, -1, -1, -1}, 1},
      {PAD_BUTTON_Y, false, {1, -1, -1, -1}, 1},
  };
  for (std::size_t i = 0; i < std::size(kFrames); ++i) {
    SCOPED_TRACE(i);
    state.lookingBack = kFrames[i].lookingBack;
    Frame(controller, kFrames[i].buttons);
    EXPECT_EQ(state.used, kFrames[i].used);
    EXPECT_EQ(state.dumped, kFrames[i].dumped);
  }
  // Nothing held: nothing used or dumped.
  car->heldPickUp = 0;
  Frame(controller, 0);
  Frame(controller, PAD_BUTTON_X | PAD_BUTTON_Y);
  EXPECT_EQ(state.used.size(), 4u);
  EXPECT_EQ(state.dumped, 1);
}

TEST_F(CZMPluginCarPContTest, HandOverToTheComputerAndTakeBack) {
  const struct {
    const char* what;
    u32 cheat1;
    int hasRace;
    u32 raceType;
    s32 lapCount;
    s32 request;
    bool handedOver;
  } kCases[] = {
      {"driving", 0, 1, 1, 3, 0, false},  {"cheat 1", 1, 0, 1, 0, 0, true},
      {"laps done", 0, 1, 1, 4, 0, true}, {"laps done, no race", 0, 0, 1, 9, 0, false},
      {"request", 0, 0, 1, 0, 1, true},   {"demo race", 0, 1, 6, 1, 0, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    state.cheat1 = c.cheat1;
    state.hasRace = c.hasRace;
    state.raceType = c.raceType;
    car->lapCount = c.lapCount;
    CZMPluginCarPCont* controller = Controller(1);
    controller->handOverRequest = c.request;
    controller->rumbleStrength = 0.5f;
    EXPECT_EQ(Frame(controller, PAD_BUTTON_A), 0);
    EXPECT_EQ(Driver() != nullptr, c.handedOver);
    EXPECT_EQ(car->IsHumanDriven(), !c.handedOver);
    EXPECT_EQ(controller->handOverRequest, c.handedOver ? 0 : c.request);
    if (c.handedOver) {
      // The computer drives: the player's input no longer reaches the car.
      car->throttle = 0.25f;
      Frame(controller, PAD_BUTTON_A);
      EXPECT_EQ(car->throttle, 0.25f);
      EXPECT_EQ(CZMPluginCarAI::GetDriverCount(), 1u);
    }
    // The next idle state takes the car back (the cheat hands it over at once
    // again).
    controller->Update(CMAVOKel::StateIdB());
    const bool again = c.cheat1 != 0 || (c.hasRace != 0 && (c.lapCount - 1 >= 3 || c.raceType == 6));
    EXPECT_EQ(Driver() != nullptr, again);
    delete controller;
    delete Driver();
  }
}

TEST_F(CZMPluginCarPContTest, DemoRaceEndsAtItsLapCount) {
  state.hasRace = 1;
  state.raceType = 6;
  state.laps = 2;
  CZMPluginCarPCont* controller = Controller(1);
  car->lapCount = 2;
  EXPECT_EQ(Frame(controller, 0), 0);
  EXPECT_EQ(state.endRaceCalls, 0);
  car->lapCount = 3;
  EXPECT_EQ(Frame(controller, 0), MAVO_STAGE_SKIP_CHILDREN);
  EXPECT_EQ(state.endRaceCalls, 1);
}

TEST_F(CZMPluginCarPContTest, RumbleMergesAndRunsOut) {
  CZMPluginCarPCont* controller = Controller(1);
  CMAVONDLInterface::Get()->frameTime = 0.25f;
  Frame(controller, 0);
  car->Rumble(0.5f, 0.4f);
  EXPECT_TRUE(HostPadMotorOn(0));
  car->Rumble(0.3f, 1.0f);  // weaker but longer
  EXPECT_FLOAT_EQ(controller->rumbleStrength, 0.5f);
  EXPECT_FLOAT_EQ(controller->rumbleTime, 1.0f);
  car->Rumble(0.8f, 0.1f);  // stronger but shorter
  EXPECT_FLOAT_EQ(controller->rumbleStrength, 0.8f);
  EXPECT_FLOAT_EQ(controller->rumbleTime, 1.0f);
  // Outside the race the pad is quiet, but the rumble is kept.
  Frame(controller, 0, kPContResults);
  EXPECT_FALSE(HostPadMotorOn(0));
  EXPECT_FLOAT_EQ(controller->rumbleStrength, 0.8f);
  // Seconds of scaled frame time run it out.
  const bool kOn[] = {true, true, true, false};
  for (bool on : kOn) {
    car->Rumble(0.9f, 0.0f);  // the strength comes back on
    Frame(controller, 0, kPContCountdown);
    EXPECT_EQ(HostPadMotorOn(0), on);
  }
  EXPECT_EQ(controller->rumbleStrength, 0.0f);
  // With vibration off nothing is asked and nothing runs.
  state.vibration = 0;
  car->Rumble(1.0f, 2.0f);
  EXPECT_FALSE(HostPadMotorOn(0));
  EXPECT_EQ(controller->rumbleTime, 0.0f);
  // ... and a rumble left over does not run out.
  controller->rumbleTime = 1.0f;
  Frame(controller, 0, kPContRacing);
  EXPECT_EQ(controller->rumbleTime, 1.0f);
  // Destroyed: the rumble goes off.
  state.vibration = 1;
  car->Rumble(1.0f, 2.0f);
  EXPECT_TRUE(HostPadMotorOn(0));
  delete controller;
  EXPECT_FALSE(HostPadMotorOn(0));
  // Groups deleted before the controller: its mapper is not touched.
  CZMPluginCarPCont* late = Controller(1);
  car->Rumble(1.0f, 2.0f);
  EXPECT_TRUE(HostPadMotorOn(0));
  delete groups;
  groups = nullptr;
  delete late;
  EXPECT_TRUE(HostPadMotorOn(0));
}

TEST_F(CZMPluginCarPContTest, RotateStickThrottle) {
  const struct {
    f32 x, y;
    bool taken;
    f32 throttle;
  } kCases[] = {
      {0.0f, 0.0f, true, 0.0f},
      {0.0f, 1.0f, true, 0.66125f},
      {1.0f, 0.0f, true, 0.34875f},
      {-1.0f, 0.0f, true, 0.97375f},
      {0.0f, -1.0f, true, 0.03625f},
      {-0.479426f, -0.877583f, false, 0.0f},  // angle -pi + 0.5
      {-0.909297f, -0.416147f, false, 0.0f},  // angle -2
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.x * 10 + c.y);
    f32 throttle = -7.0f;
    EXPECT_EQ(CZMPluginCarPCont::RotateThrottle(c.x, c.y, &throttle), c.taken);
    EXPECT_NEAR(throttle, c.taken ? c.throttle : -7.0f, 1e-4f);
  }
  // In rotate mode the stick drives; holding "Switch control" leaves it.
  CZMPluginCarPCont* controller = Controller(1);
  controller->rotateMode = 1;
  pads.ports[0].substickX = 0;
  Frame(controller, PAD_BUTTON_A);
  EXPECT_EQ(car->throttle, 0.0f);
  Frame(controller, PAD_BUTTON_A | PAD_TRIGGER_Z);
  EXPECT_EQ(controller->rotateMode, 0);
  EXPECT_EQ(car->throttle, 1.0f);
}

TEST_F(CZMPluginCarPContTest, OffTheSlotOrComputerDrivenTakesNoInput) {
  CZMPluginCarPCont* controller = Controller(1);
  car->carState = CZMCar::kStateAirborne;
  Frame(controller, PAD_BUTTON_A | PAD_BUTTON_RIGHT);
  EXPECT_EQ(car->throttle, 0.0f);
  EXPECT_EQ(car->wantedLane, 0);
  // A computer driver: only the rumble runs out, vibration option or not.
  car->carState = CZMCar::kStateOnSlot;
  controller->rumbleTime = 0.2f;
  controller->rumbleStrength = 0.7f;
  CZMPluginCarAI::Create(car);
  state.vibration = 0;
  CMAVONDLInterface::Get()->frameTime = 0.25f;
  Frame(controller, PAD_BUTTON_A);
  EXPECT_EQ(car->throttle, 0.0f);
  EXPECT_EQ(controller->rumbleStrength, 0.0f);
}

}  // namespace
