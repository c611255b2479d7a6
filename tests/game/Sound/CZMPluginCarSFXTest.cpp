// The car sound plug-in over the recorded sound library: the engine's pitch
// (gear graph and free-revving model), volumes and stops, the lane and
// shield loops, the car's events, the pass barriers and the gear graph's
// script block.
#include <string>
#include <vector>

#include "engine/System/MAVOGeneralDispatcher.h"
#include "game/CarAI/czmplugincarai.h"
#include "game/Sound/CZMPluginCarSFX.h"
#include "game/TrackObject/CZMPickUp.h"
#include "tests/game/Sound/game_sound_test_support.h"
#include "tests/support/HooksGuard.h"

namespace {

using gamesoundtest::GameSoundTest;

// Every event sound named, with volumes 0.5 to tell them from the fixed
// pick-up sounds.
const char* const kCarSFXScript =
    "class CZMPluginCarSFX{ enginesfx \"engine\", \"rumble\", 9.0, 1.0, 9.0, 9.0 "
    "bargesfx \"barge1\", \"barge2\", \"barge3\", 0.5 laneswitchsfx \"laneswitch\", 0.5 "
    "slidesfx \"slide\", 0.5 passbarriersfx \"pass\", 0.5 crashoutsfx \"crashout\", 0.5 "
    "landingsfx \"landing\", 0.5 hitbarriersfx \"hitbarrier\", 0.5 missilesfx \"missile\", 0.5 "
    "boostsfx \"boost\", 0.5 spikesfx \"spike\", 0.5 jumpsfx \"jump\", 0.5 shieldsfx \"shield\", 0.5 "
    "magneticlanesfx \"magnetic\", 0.5 boostlanesfx \"boostlane\", 0.5 slowlanesfx \"slowlane\", 0.5 ";

class CarSFXTest : public GameSoundTest {
 protected:
  // A human-driven car (top speed 3) with the plug-in: every sound named,
  // then the extra keyword lines.
  CZMPluginCarSFX* MakeSounds(const std::string& extra = "") {
    car = MakeCar(std::string(kCarSFXScript) + extra + " }");
    car->topSpeed = 3.0f;
    return static_cast<CZMPluginCarSFX*>(car->FindChildByClass(CZMPluginCarSFX::ms_classId));
  }
  CMAVOPluginSFXProducer* P(CZMPluginCarSFX* sounds, u32 which) { return sounds->GetProducer(which); }
  void Event(CZMPluginCarSFX* sounds, s32 id) {
    CMAVOGeneralEvent event(id);
    EXPECT_EQ(sounds->OnEvent(&event), 1);
  }

  CZMCar* car = nullptr;
};

TEST_F(CarSFXTest, EachPitchModelGivesTheEngineItsRate) {
  struct Case {
    const char* what;
    const char* lines;
    f32 throttle, speed;
    std::vector<u32> rates;  // after each frame
  };
  const Case cases[] = {
      {"graph, fraction 0.25", "geargraph { 0,0, 0.5,12, 1,24, }", 1.0f, 1.0f, {62366}},
      {"graph, fraction clamped to 1", "geargraph { 0,0, 0.5,12, 1,24, }", 1.0f, 4.0f, {176400}},
      {"graph, fraction below its points", "geargraph { 0.2,0, 0.5,12, }", 1.0f, 0.2f, {44100}},
      {"graph of one point", "geargraph { 0,12, }", 1.0f, 1.0f, {44100}},
      {"equal x skipped", "geargraph { 0.5,0, 0.5,12, 1,24, }", 1.0f, 2.0f, {88200}},
      {"free-revving, rising", "random 0", 0.0f, 3.0f, {44200, 44300}},
      {"free-revving, falling", "random 0", 0.0f, 1.0f, {44000}},
      {"free-revving, interpolated", "random 0 interpolationspeed 4", 0.0f, 0.0f, {38075}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CZMPluginCarSFX* sounds = MakeSounds(c.lines);
    ASSERT_NE(sounds, nullptr);
    car->throttle = c.throttle;
    car->speed = c.speed;
    for (u32 rate : c.rates) {
      Racing();
      EXPECT_EQ(P(sounds, CZMPluginCarSFX::kEngine)->frequency, rate);
      EXPECT_EQ(P(sounds, CZMPluginCarSFX::kRumble)->frequency, rate);
      EXPECT_EQ(P(sounds, CZMPluginCarSFX::kEngine)->frequencyNotSet, 0u);
    }
    delete car;
  }
}

TEST_F(CarSFXTest, VolumesFollowTheDriverAndADeslottedCarIsSilent) {
  CZMPluginCarSFX* sounds = MakeSounds("random 0");
  car->throttle = 1.0f;
  car->speed = 3.0f;  // fraction 0.75: rumble (0.75 - 0.5) / 0.5
  Racing();
  EXPECT_FLOAT_EQ(P(sounds, CZMPluginCarSFX::kEngine)->volume, 1.0f);
  EXPECT_FLOAT_EQ(P(sounds, CZMPluginCarSFX::kRumble)->volume, 1.5f);
  EXPECT_FLOAT_EQ(P(sounds, CZMPluginCarSFX::kSlide)->volume, 0.375f);
  EXPECT_EQ(P(sounds, CZMPluginCarSFX::kEngine)->IsPlaying(), 1);
  EXPECT_EQ(P(sounds, CZMPluginCarSFX::kRumble)->IsPlaying(), 1);

  // A slide playing stops once the demand is below 0.3.
  Event(sounds, CZMCar::EventLaneSoundStart());
  Racing();
  EXPECT_EQ(P(sounds, CZMPluginCarSFX::kSlide)->IsPlaying(), 1);
  car->throttle = 0.09f;  // demand 0.27
  Racing();
  EXPECT_EQ(P(sounds, CZMPluginCarSFX::kSlide)->IsPlaying(), 0);

  // De-slotted: engine and rumble stop, the free-revving rate still moves.
  car->carState = CZMCar::kStateCrashed;
  const u32 before = P(sounds, CZMPluginCarSFX::kEngine)->frequency;
  Racing();
  EXPECT_EQ(P(sounds, CZMPluginCarSFX::kEngine)->IsPlaying(), 0);
  EXPECT_EQ(P(sounds, CZMPluginCarSFX::kRumble)->IsPlaying(), 0);
  EXPECT_EQ(P(sounds, CZMPluginCarSFX::kEngine)->frequency, before + 100);

  // A computer driver: three quarters of each.
  car->carState = CZMCar::kStateOnSlot;
  CMAVOKel* driver = CMAVOKelSystem::Get()->CreateObject(CZMPluginCarAI::ms_classId, car);
  driver->enablestage = 0;
  car->throttle = 1.0f;
  Racing();
  EXPECT_FLOAT_EQ(P(sounds, CZMPluginCarSFX::kEngine)->volume, 0.75f);
  EXPECT_FLOAT_EQ(P(sounds, CZMPluginCarSFX::kRumble)->volume, 1.125f);

  // A top speed of 0 gives the fraction 0: the graph's bottom, no fault.
  delete car;
  sounds = MakeSounds("geargraph { 0,0, 0.5,12, 1,24, }");
  car->topSpeed = 0.0f;
  car->throttle = 1.0f;
  car->speed = 1.0f;
  UseDraws({0x40000000});  // no spread
  Racing();
  // Free-revving (demand 0) towards the lowest rate: one step down.
  EXPECT_EQ(P(sounds, CZMPluginCarSFX::kEngine)->frequency, 44000u);
}

TEST_F(CarSFXTest, LaneLoopsStartOnceStopWhenLeftAndAfterALaneChange) {
  CZMPluginCarSFX* sounds = MakeSounds();
  CZMTrackPieceInstance* piece = MakePiece();
  ASSERT_TRUE(piece->SetLaneAttribute(1, CZMCar::kLaneMagnetic));
  ASSERT_TRUE(piece->SetLaneAttribute(2, CZMCar::kLaneBoost));
  car->piece = piece;
  car->laneCoord = 1.6f;  // truncated: lane 1
  car->throttle = 1.0f;
  CMAVOPluginSFXProducer* lane = P(sounds, CZMPluginCarSFX::kLaneAttribute);
  Racing(10);
  EXPECT_EQ(Starts(gamesoundtest::kMagnetic), 1u);
  EXPECT_EQ(lane->playMode, 1u);
  EXPECT_FLOAT_EQ(lane->volume, 0.5f);
  EXPECT_EQ(lane->IsPlaying(), 1);

  // A lane change stops it; the next frame starts it again.
  Event(sounds, CZMCar::EventEngineRestart());
  EXPECT_EQ(sounds->laneSound, -1);
  EXPECT_EQ(lane->IsPlaying(), 0);
  EXPECT_EQ(P(sounds, CZMPluginCarSFX::kLaneSwitch)->startRequested, 1u);
  Racing();
  EXPECT_EQ(Starts(gamesoundtest::kMagnetic), 2u);

  // The boost lane's sound is a one-shot (mode 0); a lane without an
  // attribute stops the lane producer, as does a car off the track.
  car->laneCoord = 2.0f;
  Racing();
  EXPECT_EQ(Starts(gamesoundtest::kBoostLane), 1u);
  EXPECT_EQ(lane->playMode, 0u);
  car->laneCoord = 3.0f;
  Racing();
  EXPECT_EQ(sounds->laneSound, -1);
  EXPECT_EQ(lane->IsPlaying(), 0);
  car->laneCoord = 1.0f;
  Racing();
  car->piece = nullptr;
  Racing();
  EXPECT_EQ(sounds->laneSound, -1);
  EXPECT_EQ(lane->IsPlaying(), 0);

  // Lane loops only while racing: the countdown leaves them.
  car->piece = piece;
  Frame(CZMContextGame::StateCountdown());
  EXPECT_EQ(sounds->laneSound, -1);

  // The shield's loop follows the shield time.
  CMAVOPluginSFXProducer* shield = P(sounds, CZMPluginCarSFX::kShield);
  car->shieldTimer = 2.0f;
  Racing(3);
  EXPECT_EQ(Starts(gamesoundtest::kShield), 1u);
  EXPECT_EQ(shield->IsPlaying(), 1);
  car->shieldTimer = 0.0f;
  Racing();
  EXPECT_EQ(shield->IsPlaying(), 0);
  car->piece = nullptr;  // the piece was never told of the car
}

TEST_F(CarSFXTest, EachEventPlaysItsSoundOnItsProducer) {
  struct Case {
    s32 (*event)();
    u32 producer;
    const char* sound;
    f32 volume;
  };
  const Case cases[] = {
      {CZMCar::EventCrashOut, CZMPluginCarSFX::kCrash, "crashout", 0.5f},
      {CZMCar::EventLanding, CZMPluginCarSFX::kCrash, "landing", 0.5f},
      {CZMCar::EventHitBarrier, CZMPluginCarSFX::kBarrierHit, "hitbarrier", 0.5f},
      {CZMCar::EventMissile, CZMPluginCarSFX::kWeapon, "missile", 0.5f},
      {CZMCar::EventBoost, CZMPluginCarSFX::kWeapon, "boost", 0.5f},
      {CZMCar::EventSpike, CZMPluginCarSFX::kWeapon, "spike", 0.5f},
      {CZMCar::EventJump, CZMPluginCarSFX::kJump, "jump", 0.5f},
      {CZMCar::EventPickUpDiscarded, CZMPluginCarSFX::kDiscard, "data\\sound\\discardpickup.sfx", 1.0f},
      {CZMCar::EventLaneLockUsed, CZMPluginCarSFX::kLaneLock, "data\\sound\\uselanelock.sfx", 1.0f},
      {CZMCar::EventPickUpCollected, CZMPluginCarSFX::kPickUp, "data\\sound\\pickup1.sfx", 1.0f},
      {CZMCar::EventEngineRestart, CZMPluginCarSFX::kLaneSwitch, "laneswitch", 0.5f},
      {CZMCar::EventLaneSoundStart, CZMPluginCarSFX::kSlide, "slide", 1.0f},  // its volume set by the frames
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sound);
    CZMPluginCarSFX* sounds = MakeSounds();
    CMAVOPluginSFXProducer* producer = P(sounds, c.producer);
    // Ignored in the countdown.
    race->phase = CZMContextGame::StateCountdown();
    Event(sounds, c.event());
    EXPECT_EQ(producer->startRequested, 0u);
    race->phase = CZMContextGame::StateRacing();
    Event(sounds, c.event());
    EXPECT_EQ(producer->startRequested, 1u);
    EXPECT_EQ(producer->playMode, 0u);
    EXPECT_EQ(std::string(producer->effectName.c_str()), c.sound);
    EXPECT_FLOAT_EQ(producer->volume, c.volume);
    delete car;
  }

  // The barrier hit is not started again while it plays; a crash is.
  CZMPluginCarSFX* sounds = MakeSounds();
  Event(sounds, CZMCar::EventHitBarrier());
  Event(sounds, CZMCar::EventCrashOut());
  Racing();
  soundtest::Recorder::calls.clear();
  Event(sounds, CZMCar::EventHitBarrier());
  Event(sounds, CZMCar::EventCrashOut());
  Racing();
  EXPECT_EQ(Starts(gamesoundtest::kHitBarrier), 0u);
  EXPECT_EQ(Starts(gamesoundtest::kCrashOut), 1u);

  // Barges: a draw of a quarter, a half and seven eighths of the range.
  UseDraws({0x20000000, 0x40000000, 0x70000000});
  for (u32 barge : {u32{CZMPluginCarSFX::kBarge1}, u32{CZMPluginCarSFX::kBarge2}, u32{CZMPluginCarSFX::kBarge3}}) {
    Event(sounds, CZMCar::EventBarge());
    EXPECT_EQ(P(sounds, barge)->startRequested, 1u) << barge;
    EXPECT_FLOAT_EQ(P(sounds, barge)->volume, 0.5f);
    EXPECT_FLOAT_EQ(P(sounds, barge)->maxRange, 256.0f);
  }

  // The start and the pause stop all eighteen; racing again starts only
  // the engine and its rumble.
  for (u32 phase : {CZMContextGame::StateStart(), CZMContextGame::StatePaused()}) {
    car->throttle = 1.0f;
    car->shieldTimer = 0.0f;
    Racing();
    Event(sounds, CZMCar::EventCrashOut());
    Event(sounds, CZMCar::EventLaneSoundStart());
    Racing();
    Frame(phase);
    for (u32 i = 0; i < CZMPluginCarSFX::kProducerCount; ++i) {
      EXPECT_EQ(P(sounds, i)->IsPlaying(), 0) << "producer " << i;
    }
    soundtest::Recorder::calls.clear();
    Racing();
    EXPECT_EQ(StartedEffects(), (std::vector<s32>{gamesoundtest::kEngine, gamesoundtest::kRumble}));
  }
}

TEST_F(CarSFXTest, APluginUnderAnotherObjectReadsNoCar) {
  Read(std::string("class CMAVOKelGame{ node ") + kCarSFXScript + " } }");
  auto* sounds = static_cast<CZMPluginCarSFX*>(holder->Last()->FindChildByClass(CZMPluginCarSFX::ms_classId));
  ASSERT_NE(sounds, nullptr);
  Racing(2);
  CMAVOGeneralEvent event(CZMCar::EventCrashOut());
  EXPECT_EQ(sounds->OnEvent(&event), 1);
  EXPECT_EQ(sounds->GetProducer(CZMPluginCarSFX::kEngine)->startRequested, 0u);
  EXPECT_EQ(sounds->GetProducer(CZMPluginCarSFX::kCrash)->startRequested, 0u);
}

class CarSFXBarrierTest : public CarSFXTest {
 protected:
  // An obstacle at (x, y) in the lane, its own step off.
  CZMPickUp* Barrier(f32 x, f32 y, f32 lane) {
    auto* barrier = static_cast<CZMPickUp*>(CMAVOKelSystem::Get()->CreateObject(CZMPickUp::ms_classId, holder));
    barrier->enablestage = 0;
    barrier->category = CZMPickUp::kObstacle;
    barrier->CreateNode();
    barrier->GetNode()->SetTranslate(NiPoint3(x, y, 0.0f));
    barrier->GetNode()->Update(0.0f);
    barrier->laneCoord = lane;
    return barrier;
  }
};

TEST_F(CarSFXBarrierTest, PassedBarriersInOtherLanesWhooshAfterSixteenFastFrames) {
  CZMPluginCarSFX* sounds = MakeSounds();
  car->throttle = 1.0f;
  car->speed = 3.0f;  // fraction 0.75
  // Made farther first: the nearer one then makes it the second.
  CZMPickUp* far = Barrier(0.0f, 150.0f, 1.0f);
  CZMPickUp* near = Barrier(0.0f, 20.0f, 2.0f);
  CZMPickUp* ownLane = Barrier(0.0f, 10.0f, 0.0f);
  ownLane->category = CZMPickUp::kPickUp;  // a pick-up is never a barrier
  CZMPickUp* beyond = Barrier(0.0f, 250.0f, 1.0f);
  CMAVOPluginSFXProducer* passA = P(sounds, CZMPluginCarSFX::kPassBarrierA);
  CMAVOPluginSFXProducer* passB = P(sounds, CZMPluginCarSFX::kPassBarrierB);
  EXPECT_EQ(passA->frequency, 90000u);
  EXPECT_FLOAT_EQ(passA->maxRange, 50.0f);
  for (int frame = 1; frame <= 16; ++frame) {
    Racing();
    EXPECT_EQ(passA->GetParent(), near);
    EXPECT_EQ(passB->GetParent(), far);
    EXPECT_FLOAT_EQ(passA->volume, frame < 16 ? 0.0f : 0.375f) << frame;
    EXPECT_EQ(passA->startRequested + passA->playing, frame < 16 ? 0u : 1u) << frame;
  }
  EXPECT_EQ(beyond->FindChildByClass(CMAVOPluginSFXProducer::ms_classId), beyond->GetSoundProducer());
  // A slower frame ends the run: silent and stopped.
  car->speed = 2.0f;
  Racing();
  EXPECT_EQ(sounds->fastFrames, 0);
  EXPECT_FLOAT_EQ(passA->volume, 0.0f);
  EXPECT_EQ(passA->IsPlaying(), 0);
}

TEST_F(CarSFXBarrierTest, OnlyAnActiveBarrierInAnotherLaneTakesAProducer) {
  struct Case {
    const char* what;
    f32 lane;
    s32 active;
    f32 holdTimer;
  };
  const Case cases[] = {
      {"in the car's lane", 0.0f, 1, 0.0f},
      {"disabled", 1.0f, 0, 0.0f},
      {"re-activating", 1.0f, 1, 5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CZMPluginCarSFX* sounds = MakeSounds();
    CZMPickUp* barrier = Barrier(0.0f, 20.0f, c.lane);
    barrier->active = c.active;
    barrier->holdTimer = c.holdTimer;
    Racing();
    EXPECT_EQ(P(sounds, CZMPluginCarSFX::kPassBarrierA)->GetParent(), car);
    delete barrier;
    delete car;
  }
}

TEST_F(CarSFXBarrierTest, ABarrierDeletedWithItsProducerIsSkippedAndTheCarDeletesWhatIsLeft) {
  CZMPluginCarSFX* sounds = MakeSounds();
  car->throttle = 1.0f;
  car->speed = 3.0f;
  CZMPickUp* far = Barrier(0.0f, 150.0f, 1.0f);
  CZMPickUp* near = Barrier(0.0f, 20.0f, 2.0f);
  Racing(20);
  ASSERT_EQ(P(sounds, CZMPluginCarSFX::kPassBarrierA)->GetParent(), near);
  delete near;
  EXPECT_EQ(P(sounds, CZMPluginCarSFX::kPassBarrierA), nullptr);
  Racing(2);
  Event(sounds, CZMCar::EventCrashOut());
  // Producer B still hangs under the far barrier: the plug-in deletes it.
  const u32 before = far->Count();
  delete car;
  EXPECT_EQ(far->Count(), before - 1);
}

TEST_F(CarSFXTest, GearGraphBlocksAppendAndEndAtTheirFaults) {
  struct Case {
    const char* what;
    const char* lines;
    std::vector<f32> points;  // x, y, ...
    const char* error;        // part of the error line, or ""
  };
  const Case cases[] = {
      {"two lines append", "geargraph { 0,0, 0.5,12, } geargraph { 1,24, }", {0, 0, 0.5f, 12, 1, 24}, ""},
      {"no brace", "geargraph 0,0, }", {}, "CZMPluginCarSFX::MethodParamGearGraph Missing open brace"},
      {"a word inside", "geargraph { 0,0, 0.5,12, freq 30000 }", {0, 0, 0.5f, 12}, "Missing close brace"},
      // The rest of the block is read out of step, to its brace.
      {"a missing comma", "geargraph { 0,0 0.5,12, }", {0, 0.5f, 12, 0}, "No comma seperator"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> errors;
    const zmtest::HooksGuard<MAVOTokenCacheHooks> errorHooks(MAVOGetTokenCacheHooks());
    MAVOGetTokenCacheHooks().scriptError = [](const char* text, void* into) {
      static_cast<std::vector<std::string>*>(into)->push_back(text);
    };
    MAVOGetTokenCacheHooks().scriptErrorContext = &errors;
    CZMPluginCarSFX* sounds = MakeSounds(c.lines);
    std::vector<f32> points;
    for (u32 i = 0; i < sounds->GetGearPointCount(); ++i) {
      points.push_back(sounds->GetGearPoint(i).x);
      points.push_back(sounds->GetGearPoint(i).y);
    }
    EXPECT_EQ(points, c.points);
    std::string all;
    for (const std::string& e : errors) all += e;
    if (*c.error == '\0') {
      EXPECT_EQ(all, "");
    } else {
      EXPECT_NE(all.find(c.error), std::string::npos) << all;
    }
    delete car;
  }
  // A block left open at the end of the script keeps its points.
  std::vector<std::string> errors;
  const zmtest::HooksGuard<MAVOTokenCacheHooks> errorHooks(MAVOGetTokenCacheHooks());
  MAVOGetTokenCacheHooks().scriptError = [](const char* text, void* into) {
    static_cast<std::vector<std::string>*>(into)->push_back(text);
  };
  MAVOGetTokenCacheHooks().scriptErrorContext = &errors;
  Read("class CZMPluginCarSFX{ geargraph { 0,0, 1,24,");
  auto* open = static_cast<CZMPluginCarSFX*>(holder->FindChildByClass(CZMPluginCarSFX::ms_classId));
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->GetGearPointCount(), 2u);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("Missing close brace"), std::string::npos) << errors[0];
}

}  // namespace
