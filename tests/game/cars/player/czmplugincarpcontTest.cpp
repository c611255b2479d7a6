// The player controller over scripted pads: the pad source sets the ports,
// a pad manager decodes them and the mapping groups' mappers sample them,
// then the controller's update runs with the phase of the frame. The game
// status, the race context, the camera manager following the car and a
// charge in the pool are the real objects.
#include <cmath>
#include <string>
#include <vector>

#include "engine/Controller/MAVOPadManagerConsole.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOGeneralDispatcher.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/Camera/CZMPluginCamera.h"
#include "game/Camera/CZMPluginCameraManager.h"
#include "game/CarAI/czmplugincarai.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/TrackObject/CZMCharge.h"
#include "game/cars/czmplugincarpcont.h"
#include "game/cars/zmcar.h"
#include "game/core/ZMGameStatus.h"
#include "platform/pad/PADHost.h"
#include "tests/engine/Controller/pad_test_support.h"
#include "tests/game/TrackManager/track_test_support.h"
#include "tests/game/cars/player/player_test_support.h"

namespace {

using tracktest::PieceSpec;
using tracktest::TrackTest;

u32 PContCountdown() { return CZMContextGame::StateCountdown(); }
u32 PContRacing() { return CZMContextGame::StateRacing(); }
u32 PContResults() { return CZMContextGame::StateResults(); }
// The cheat that lets the computer drive the player's car.
constexpr u32 kPContComputerDrivesCheat = 1;
constexpr u32 kPContChargePickUp = 1;

// What the car did with its pick-ups: the directions of the charges it
// fired and the number of pick-ups it dumped.
struct PContPickUps {
  std::vector<s32> used;
  s32 dumped = 0;
};

// Two pads: group 1 reads port 0 (digital throttle, lanes, pick-ups, the
// rotate stick), group 2 port 1 (the analogue throttle and lane stick
// beside the digital ones); groups 33, 50 and 5 are empty.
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
    "class CMAVOVirtualControllerMappingGroup{ id 50 }\n"
    "class CMAVOVirtualControllerMappingGroup{ id 5 }\n";

class CZMPluginCarPContTest : public playertest::WithRaceFlow<TrackTest> {
 protected:
  void SetUp() override {
    WithRaceFlow::SetUp();
    CZMPluginCarAI::ResetDriverCount();
    // The game status: vibration on for the first two pads only, every pad
    // on layout 0, no cheat.
    Read("class CZMGameStatus{ }");
    status = CZMGameStatus::Get();
    SetVibration(1);
    status->SetVibration(0, 2);
    status->SetVibration(0, 3);
    SetLayout(0);
    CZMGameStatus::SetCheat(kPContComputerDrivesCheat, 0);
    // The race context with its definition (race type 1, three laps), not
    // given to it: no race runs.
    race = static_cast<CZMContextGame*>(CZMContextGame::Create(top));
    definition = static_cast<CZMGameDef*>(CZMGameDef::Create(race));
    SetRace(false, 1, 3);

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
    car->id = 7;
    car->piece = Piece(1);
    car->fraction = 0.2f;
    // The camera manager following the car, showing its chase camera.
    cameras = static_cast<CZMPluginCameraManager*>(CZMPluginCameraManager::Create(top));
    cameras->targetCarId = 7;
    zmtest::ReadScript("class CZMPluginCamera{ name \"chase\" } class CZMPluginCamera{ name \"rearcam\" }", cameras);
    LookBack(false);
    // One charge with its model in the pool: a used charge pick-up flies
    // the way the controller asks.
    charge = static_cast<CZMCharge*>(CZMCharge::Create(top));
    charge->CreateNode();
  }
  void TearDown() override {
    // The charge leaves the piece it flew on while the piece is still there.
    delete charge;
    // The car was set on its piece without joining the piece's object list,
    // and the pieces go first.
    car->piece = nullptr;
    TrackTest::TearDown();
    delete padManager;
    HostPadResetForTest();
    CMAVONDLInterface::Get()->frameStartTime = 0.0f;
    CMAVONDLInterface::Get()->frameTime = 0.0f;
  }

  // The vibration option of the first two pads.
  void SetVibration(u32 on) {
    status->SetVibration(on, 0);
    status->SetVibration(on, 1);
  }
  // The controller layout of every pad.
  void SetLayout(u32 layout) {
    for (u32 pad = 0; pad < 4; ++pad) status->SetPadLayout(layout, pad);
  }
  // The race definition given to the race context (a race runs) or not.
  void SetRace(bool running, u32 raceType, u32 laps) {
    definition->SetRaceType(raceType);
    definition->SetLaps(laps);
    race->raceDefinition = running ? definition : nullptr;
  }
  // The rear camera shown, or the chase camera.
  void LookBack(bool back) { cameras->currentCamera = cameras->FindCamera(back ? "rearcam" : "chase"); }
  // One frame with a charge pick-up held, noting what became of it.
  void PickUpFrame(CZMPluginCarPCont* controller, u16 buttons) {
    car->heldPickUp = kPContChargePickUp;
    charge->speed = 0.0f;
    Frame(controller, buttons);
    if (charge->speed != 0.0f) {
      pickUps.used.push_back(charge->speed > 0.0f ? 1 : -1);
    } else if (car->heldPickUp == 0) {
      ++pickUps.dumped;
    }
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
  int Frame(CZMPluginCarPCont* controller, u16 buttons, u32 phase = PContRacing(), s8 stickX = 0, s8 stickY = 0) {
    const s32 port = controller->controllerId == 2 ? 1 : 0;
    pads.Connect(port, buttons);
    pads.ports[port].stickX = stickX;
    pads.ports[port].stickY = stickY;
    padManager->RunStage1(MAVO_ALLSTAGES, 0);
    groups->RunStage1(MAVO_ALLSTAGES, 0);
    return controller->Update(phase);
  }
  CZMPluginCarAI* Driver() { return static_cast<CZMPluginCarAI*>(car->FindChildByClass(CZMPluginCarAI::ms_classId)); }

  CZMGameStatus* status = nullptr;
  CZMContextGame* race = nullptr;
  CZMGameDef* definition = nullptr;
  CZMPluginCameraManager* cameras = nullptr;
  CZMCharge* charge = nullptr;
  PContPickUps pickUps;
  padtest::TestPads pads;
  CMAVOKel* padManager = nullptr;
  CMAVOKel* groups = nullptr;
  CZMTrackManager* manager = nullptr;
  CZMCar* car = nullptr;
};

TEST_F(CZMPluginCarPContTest, RegistrationKeywordsAndTheCarsHooks) {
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
    SetLayout(c.layout);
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
  SetLayout(0);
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
    Frame(controller, c.buttons, PContRacing(), 0, c.stickY);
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
  Frame(controller, PAD_BUTTON_RIGHT, PContRacing(), -50, 0);
  EXPECT_EQ(car->wantedLane, 0);
  // Inside the dead band the button decides.
  Frame(controller, 0, PContRacing(), 0, 0);
  Frame(controller, PAD_BUTTON_RIGHT, PContRacing(), 20, 0);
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
    LookBack(kFrames[i].lookingBack);
    PickUpFrame(controller, kFrames[i].buttons);
    EXPECT_EQ(pickUps.used, kFrames[i].used);
    EXPECT_EQ(pickUps.dumped, kFrames[i].dumped);
  }
  // Nothing held: nothing used or dumped.
  car->heldPickUp = 0;
  charge->speed = 0.0f;
  Frame(controller, 0);
  Frame(controller, PAD_BUTTON_X | PAD_BUTTON_Y);
  EXPECT_EQ(charge->speed, 0.0f);
  EXPECT_EQ(pickUps.used.size(), 4u);
  EXPECT_EQ(pickUps.dumped, 1);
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
    CZMGameStatus::SetCheat(kPContComputerDrivesCheat, c.cheat1);
    SetRace(c.hasRace != 0, c.raceType, 3);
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
  SetRace(true, 6, 2);
  CZMPluginCarPCont* controller = Controller(1);
  car->lapCount = 2;
  EXPECT_EQ(Frame(controller, 0), 0);
  EXPECT_NE(race->phase, CMAVOKel::StateIdA());
  car->lapCount = 3;
  EXPECT_EQ(Frame(controller, 0), MAVO_STAGE_SKIP_CHILDREN);
  EXPECT_EQ(race->phase, CMAVOKel::StateIdA());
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
  Frame(controller, 0, PContResults());
  EXPECT_FALSE(HostPadMotorOn(0));
  EXPECT_FLOAT_EQ(controller->rumbleStrength, 0.8f);
  // Seconds of scaled frame time run it out.
  const bool kOn[] = {true, true, true, false};
  for (bool on : kOn) {
    car->Rumble(0.9f, 0.0f);  // the strength comes back on
    Frame(controller, 0, PContCountdown());
    EXPECT_EQ(HostPadMotorOn(0), on);
  }
  EXPECT_EQ(controller->rumbleStrength, 0.0f);
  // With vibration off nothing is asked and nothing runs.
  SetVibration(0);
  car->Rumble(1.0f, 2.0f);
  EXPECT_FALSE(HostPadMotorOn(0));
  EXPECT_EQ(controller->rumbleTime, 0.0f);
  // ... and a rumble left over does not run out.
  controller->rumbleTime = 1.0f;
  Frame(controller, 0, PContRacing());
  EXPECT_EQ(controller->rumbleTime, 1.0f);
  // Destroyed: the rumble goes off.
  SetVibration(1);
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
  SetVibration(0);
  CMAVONDLInterface::Get()->frameTime = 0.25f;
  Frame(controller, PAD_BUTTON_A);
  EXPECT_EQ(car->throttle, 0.0f);
  EXPECT_EQ(controller->rumbleStrength, 0.0f);
}

// The car's rumble reaches the player controller read in its block (its
// pad's vibration on, as a new game status has it); a computer-driven car
// has none to reach.
TEST_F(CZMPluginCarPContTest, TheCarsRumbleReachesItsPlayerController) {
  Read("class CZMCar{ class CZMPluginCarPCont{ controllerid 1 } }");
  auto* driven = static_cast<CZMCar*>(top->Last());
  auto* pad = static_cast<CZMPluginCarPCont*>(driven->First());
  ASSERT_TRUE(pad->IsA(CZMPluginCarPCont::ms_classId));
  Read("class CZMCar{ class CZMPluginCarAI{ } }");
  auto* computer = static_cast<CZMCar*>(top->Last());
  driven->Rumble(0.25f, 0.5f);
  computer->Rumble(1.0f, 1.0f);
  EXPECT_EQ(pad->rumbleStrength, 0.25f);
  EXPECT_EQ(pad->rumbleTime, 0.5f);
}

// Each controller reads its own pad's options from the game status: the
// vibration of pad 3 but not of pad 1, the layout of pad 2.
TEST_F(CZMPluginCarPContTest, EachControllerReadsItsOwnPadsOptions) {
  status->SetVibration(1, 2);
  status->SetVibration(0, 0);
  const struct {
    s32 controllerId;
    f32 strength;
  } kRumbles[] = {{3, 0.5f}, {1, 0.0f}};
  for (const auto& c : kRumbles) {
    SCOPED_TRACE(c.controllerId);
    CZMPluginCarPCont* controller = Controller(c.controllerId);
    car->Rumble(0.5f, 1.0f);
    EXPECT_EQ(controller->rumbleStrength, c.strength);
    delete controller;
  }
  // Layout 3 of pad 2: group 2 + 16 x 3; pad 1 stays on layout 0.
  status->SetPadLayout(3, 1);
  const struct {
    s32 controllerId;
    s32 group;
  } kGroups[] = {{2, 50}, {1, 1}};
  for (const auto& c : kGroups) {
    SCOPED_TRACE(c.controllerId);
    CZMPluginCarPCont* controller = Controller(c.controllerId);
    ASSERT_NE(controller->GetGroup(), nullptr);
    EXPECT_EQ(controller->GetGroup()->GetId(), c.group);
    delete controller;
  }
}

}  // namespace
