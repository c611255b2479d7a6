// The barge emitter and the barge itself on races of the fixture data: the
// emitter's class and angle, the system it finds (its own car's first, then
// any point system of the name, again after its system has gone), and the
// car's barge putting the emitter and the light on the side of the contact.
#include <gtest/gtest.h>

#include <string>

#include "engine/Game/MAVOGameParticleSys.h"
#include "engine/Game/MAVOParticleEmitterRay.h"
#include "game/CarEffects/CZMCarPluginLightEffect.h"
#include "game/CarEffects/CZMParticleEmitter.h"
#include "game/SceneEffects/ZMEffectsRegistration.h"
#include "tests/game/CarEffects/car_effects_support.h"

namespace {

constexpr const char* kEmitterCarName = "emitcar";
constexpr const char* kEmitterCarPath = "data\\cars\\scripts\\emitcar.kec";

// A barge emitter with its own system under the car, and the barge light.
std::string EmitterCarLines() {
  return "class CZMParticleEmitter { system \"sparks\" particles 60 time 0.5, 0 angle 90, 0, 0, 1 }\n"
         "class CMAVOGameParticleSys { name \"sparks\" particles 16 }\n"
         "class CZMCarPluginLightEffect { point 0,0,0, 1,1,1, 0,0,0, 1, 0.01 position 0, 0, 3 }\n";
}

class ParticleEmitterTest : public careffects::Fixture {
 protected:
  // Two cars of the emitter script; the first.
  CZMCar* StartTwoCars() {
    CZMCar* first = StartRace(kEmitterCarName, careffects::CarScript(EmitterCarLines()), kEmitterCarPath);
    if (first == nullptr) return nullptr;
    CMAVOKelInstanceIterator cars(CZMCar::ms_classId, 1);
    while (CMAVOKel* car = cars.Next()) {
      if (car != first) second = static_cast<CZMCar*>(car);
    }
    return first;
  }
  // Emits once with three particles due; the system's next slot after it.
  static u32 EmitThree(CZMParticleEmitter* emitter, CAMAVOGameParticleSys* system) {
    emitter->accumulator = 0.05f;
    const u32 before = system != nullptr ? system->GetNextSlot() : 0;
    emitter->EmitIntoSystem();
    return system != nullptr ? system->GetNextSlot() - before : 0;
  }
  CZMCar* second = nullptr;
};

TEST_F(ParticleEmitterTest, CountsAsARayEmitterAndTurnsByTheAngleAboutTheAxis) {
  CZMCar* car = StartTwoCars();
  ASSERT_NE(car, nullptr);
  auto* emitter = ExactChild<CZMParticleEmitter>(car);
  ASSERT_NE(emitter, nullptr);
  EXPECT_TRUE(emitter->IsA(CMAVOParticleEmitterRay::ms_classId));
  EXPECT_TRUE(emitter->IsA(CAMAVOGameParticleEmitter::ms_classId));
  EXPECT_FALSE(emitter->IsA(CMAVOGameParticleEmitter::ms_classId));
  // The base's keywords.
  EXPECT_STREQ(emitter->GetSystemName().c_str(), "sparks");
  EXPECT_EQ(emitter->GetRate(), 60.0f);
  EXPECT_EQ(emitter->life, 0.5f);
  // 90 degrees as 1.57 radians about z.
  const NiMatrix3& r = emitter->GetNode()->GetRotate();
  EXPECT_NEAR(r.GetEntry(0, 0), 0.000796f, 1e-6f);
  EXPECT_NEAR(r.GetEntry(1, 1), 0.000796f, 1e-6f);
  EXPECT_NEAR(std::fabs(r.GetEntry(0, 1)), 0.9999997f, 1e-6f);
  EXPECT_EQ(r.GetEntry(1, 0), -r.GetEntry(0, 1));
  EXPECT_EQ(r.GetEntry(2, 2), 1.0f);
  // No axis: unchanged.
  const NiMatrix3 before = r;
  emitter->SetAngle(45.0f, NiPoint3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(emitter->GetNode()->GetRotate(), before);

  // The car's landing dust takes it as its first ray emitter.
  ZMCarLandingDust(car);
  EXPECT_EQ(emitter->GetEjectionLeft(), 0.1f);
}

TEST_F(ParticleEmitterTest, EachCarFeedsItsOwnSystemThenTheNextOfThatNameOnceItsOwnHasGone) {
  CZMCar* car = StartTwoCars();
  ASSERT_NE(car, nullptr);
  ASSERT_NE(second, nullptr);
  auto* firstEmitter = ExactChild<CZMParticleEmitter>(car);
  auto* secondEmitter = ExactChild<CZMParticleEmitter>(second);
  auto* firstSystem = ExactChild<CMAVOGameParticleSys>(car);
  auto* secondSystem = ExactChild<CMAVOGameParticleSys>(second);
  ASSERT_NE(firstSystem, nullptr);
  ASSERT_NE(secondSystem, nullptr);
  // Whichever emits first, each its own.
  EXPECT_EQ(EmitThree(secondEmitter, secondSystem), 3u);
  EXPECT_EQ(firstSystem->GetNextSlot(), 0u);
  EXPECT_EQ(EmitThree(firstEmitter, firstSystem), 3u);
  EXPECT_EQ(secondSystem->GetNextSlot(), 3u);

  // Its own gone: the next "sparks" of the registry, the other car's.
  delete firstSystem;
  EXPECT_EQ(EmitThree(firstEmitter, secondSystem), 3u);
  EXPECT_EQ(secondSystem->GetNextSlot(), 6u);
}

TEST_F(ParticleEmitterTest, ANameThatMatchesNothingEmitsNothingAndLooksAgainEachTime) {
  CZMCar* car = StartTwoCars();
  ASSERT_NE(car, nullptr);
  auto* emitter = ExactChild<CZMParticleEmitter>(car);
  emitter->SetSystemName("later");
  // An object of the name that is no particle system does not count.
  zmtest::ReadScript("class CMAVOKelGame { name \"later\" }", car);
  for (int k = 0; k < 3; ++k) {
    EmitThree(emitter, nullptr);
    EXPECT_EQ(emitter->FirstOwnedReference(), nullptr) << k;
  }
  zmtest::ReadScript("class CMAVOGameParticleSys { name \"later\" particles 8 }", World());
  auto* system = static_cast<CAMAVOGameParticleSys*>(World()->Last());
  EXPECT_EQ(EmitThree(emitter, system), 3u);
}

// The barge: the car's step moves the emitter and the light to the side of
// the contact (speed 0.2: 12 units a second, over the 10 the sparks need).
TEST_F(ParticleEmitterTest, ABargePutsTheEmitterAndTheLightOnTheSideOfTheContact) {
  CZMCar* car = StartTwoCars();
  ASSERT_NE(car, nullptr);
  ASSERT_NE(second, nullptr);
  auto* emitter = ExactChild<CZMParticleEmitter>(car);
  auto* effect = ExactChild<CZMCarPluginLightEffect>(car);
  CZMTrackPieceInstance* piece = car->GetTrackPiece();
  ASSERT_NE(piece, nullptr);
  struct Row {
    const char* name;
    f32 from;
    s32 wanted;
    f32 blockerLane;
    f32 height;
    NiPoint3 emitterAt;
    f32 ejection;
    NiPoint3 lightAt;
    f32 countdown;
  };
  const Row rows[] = {
      {"up a lane", 1.4f, 2, 2.0f, 0.0f, {6.0f, 1.0f, 3.0f}, 0.1f, {8.0f, 0.0f, 3.0f}, 20.0f},
      {"up a lane, above the track", 1.4f, 2, 2.0f, 0.002f, {6.0f, 1.0f, 3.0f}, 0.0f, {8.0f, 0.0f, 3.0f}, 20.0f},
      // The restart value is left as it was (7 here).
      {"down a lane", 1.6f, 1, 1.0f, 0.002f, {-6.0f, 1.0f, 3.0f}, 0.1f, {-8.0f, 0.0f, 3.0f}, 7.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Settle(car);
    car->PlaceOnTrack(piece, row.from, 0.5f);
    second->PlaceOnTrack(piece, row.blockerLane, 0.52f);
    second->carState = CZMCar::kStateOnSlot;
    car->laneCoord = row.from;
    car->wantedLane = row.wanted;
    car->speed = 0.2f;
    car->heightAboveTrack = row.height;
    emitter->SetEjectionLeft(5.0f);
    effect->restartValue = 7.0f;
    effect->countdown = 0.0f;
    car->UpdateLaneChange(1.0f);
    EXPECT_EQ(car->laneCoord, row.from) << "bounced back";
    EXPECT_EQ(emitter->GetNode()->GetTranslate(), row.emitterAt);
    EXPECT_EQ(emitter->GetEjectionLeft(), row.ejection);
    EXPECT_EQ(effect->light->GetTranslate(), row.lightAt);
    EXPECT_EQ(effect->countdown, row.countdown);
    EXPECT_TRUE(effect->light->GetSwitch());
  }
  // Slow (10 units a second or less): the light only.
  Settle(car);
  car->PlaceOnTrack(piece, 1.4f, 0.5f);
  second->PlaceOnTrack(piece, 2.0f, 0.52f);
  car->laneCoord = 1.4f;
  car->wantedLane = 2;
  car->speed = 0.1f;
  emitter->GetNode()->SetTranslate(NiPoint3(0.0f, 0.0f, 0.0f));
  emitter->SetEjectionLeft(0.0f);
  effect->countdown = 0.0f;
  car->UpdateLaneChange(1.0f);
  EXPECT_EQ(emitter->GetNode()->GetTranslate(), NiPoint3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(emitter->GetEjectionLeft(), 0.0f);
  EXPECT_EQ(effect->countdown, 20.0f);
}

}  // namespace
