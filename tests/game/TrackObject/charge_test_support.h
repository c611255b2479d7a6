// The track the charge and mine tests fly over: straight four-lane pieces
// of length 100, piece 1 linking lane l into lane 3 - l of piece 2, piece 2
// linking each lane into the same lane of piece 3, whose lanes end
// unlinked; frame step 1.0. Cars (length 4), barriers, pick-ups, charges
// with their trail and burst emitters and mines with their model ("mine01"
// holding "mine01lights") are made on it, and the race around them is set
// by the tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "NiMain/NiBillboardNode.h"
#include "NiMain/NiNode.h"
#include "engine/Game/MAVOGameParticleEmitter.h"
#include "game/SceneEffects/ZMExpandingBillBoard.h"
#include "game/TrackObject/CZMCharge.h"
#include "game/TrackObject/CZMMine.h"
#include "game/TrackObject/CZMPickUp.h"
#include "game/TrackObject/CZMPickUpGlobalSetup.h"
#include "game/cars/zmcar.h"
#include "tests/game/TrackManager/track_test_support.h"
#include "tests/support/HooksGuard.h"

namespace chargetest {

constexpr u32 kRacingPhase = 0x7B01;
constexpr u32 kPausedPhase = 0x7B02;
constexpr u32 kGoPhase = 0x7B03;

// The race the objects ask about.
inline s32 g_raceType = 0;
inline s32 g_specialRace = 0;
// The events the cars sent, by name.
inline std::vector<std::string> g_events;

// The models: "mine01" (a node holding "mine01lights"), "minebb" (a
// billboard node: a mine of a kind never re-armed), the barrier.
inline NiRefPtr<NiAVObject> Model(const char*, const char* objectName) {
  if (objectName == nullptr) return nullptr;
  const std::string name = objectName;
  if (name == "minebb") {
    NiBillboardNode* node = MAVO_NEW NiBillboardNode;
    node->SetName("minebb");
    return node;
  }
  const char* inner =
      name == "mine01" ? "mine01lights" : (name == "TO-BarrierTrack01" ? "TO-BarrierTrack01object" : nullptr);
  if (inner == nullptr && name != "pickup") return nullptr;
  NiNode* node = MAVO_NEW NiNode;
  node->SetName(objectName);
  if (inner != nullptr) {
    NiNode* child = MAVO_NEW NiNode;
    child->SetName(inner);
    child->AddChild(MAVO_NEW NiNode);
    node->AddChild(child);
  }
  return node;
}

class ChargeTrackTest : public tracktest::TrackWorldTest {
 protected:
  void SetUp() override {
    TrackWorldTest::SetUp();
    carHooks.emplace(ZMGetCarHooks());
    ZMCarHooks& hooks = ZMGetCarHooks();
    hooks.race = ZMCarHooks::Race{};
    hooks.race.raceType = [] { return g_raceType; };
    hooks.race.specialRaceNumber = [] { return g_specialRace; };
    hooks.race.pausedPhase = [] { return kPausedPhase; };
    hooks.race.goPhase = [] { return kGoPhase; };
    hooks.traceCarEvent = [](CZMCar*, s32 eventId) { g_events.push_back(CZMCar::EventName(eventId)); };
    g_raceType = g_specialRace = 0;
    g_events.clear();
    CZMPickUpGlobalSetup::ResetTuning();
    gameHooks.emplace(MAVOGetKelGameHooks());
    MAVOGetKelGameHooks().nifClone = Model;
    ReadTrack(FourLaneType(300, {0, 0, 0}, {0, 100, 0}, {0, 0, 0}));
    std::string text;
    for (s32 id = 1; id <= 3; ++id) {
      text += "class CZMTrackPieceInstance{ id " + std::to_string(id) + " trackpieceid 300";
      for (s32 lane = 0; id < 3 && lane < 4; ++lane) {
        const s32 to = id == 1 ? 3 - lane : lane;
        text += " tracklaneto " + std::to_string(lane) + ", " + std::to_string(id + 1) + ", " + std::to_string(to);
      }
      text += " }\n";
    }
    ReadTrack(text);
    ASSERT_EQ(manager->Rebuild(0), 1);
  }
  void TearDown() override {
    gameHooks.reset();
    CZMPickUpGlobalSetup::ResetTuning();
    carHooks.reset();
    TrackWorldTest::TearDown();
  }

  // A charge in the pool with its trail and burst emitters.
  CZMCharge* MakeCharge(bool startUp = true) {
    zmtest::ReadScript(std::string("class CZMCharge{ ") + (startUp ? "StartUp " : "") +
                           "class CMAVOGameParticleEmitter{ } class CMAVOGameParticleEmitter{ } }",
                       world);
    return static_cast<CZMCharge*>(world->Last());
  }
  // A mine in the pool with its burst emitter.
  CZMMine* MakeMine(bool startUp = true) {
    zmtest::ReadScript(
        std::string("class CZMMine{ ") + (startUp ? "StartUp " : "") + "class CMAVOGameParticleEmitter{ } }", world);
    return static_cast<CZMMine*>(world->Last());
  }
  // The default car (length 4) on piece 1.
  CZMCar* MakeCar(f32 where, f32 lane = 0.0f) {
    zmtest::ReadScript("class CZMCar{ node }", world);
    auto* car = static_cast<CZMCar*>(world->Last());
    car->PlaceOnTrack(Piece(1), lane, where);
    return car;
  }
  // A barrier (category 1) or a pick-up (category 0) on piece 1.
  CZMPickUp* MakePickUp(s32 category, f32 where, f32 lane = 0.0f) {
    const std::string model = category == CZMPickUp::kObstacle ? "TO-BarrierTrack01" : "pickup";
    zmtest::ReadScript("class CZMPickUp{ nifgroup \"data\\tracks\\models\\trackpieces.NIF\", \"" + model +
                           "\" catagory " + std::to_string(category) + " }",
                       world);
    auto* object = static_cast<CZMPickUp*>(world->Last());
    object->PlaceOnTrack(Piece(1), lane, where);
    return object;
  }
  // A charge taken from the pool and set flying at the position.
  static CZMCharge* Flying(s32 pieceId, f32 where, f32 lane, f32 speed) {
    CZMCharge* charge = CZMCharge::Take();
    if (charge == nullptr) return nullptr;
    charge->PlaceOnTrack(Piece(pieceId), lane, where);
    charge->speed = speed;
    return charge;
  }
  static CAMAVOGameParticleEmitter* Emitter(CMAVOKel* owner, s32 index) {
    s32 seen = 0;
    for (CMAVOKel* child = owner->First(); child != nullptr; child = owner->Next(child)) {
      if (child->IsA(CMAVOGameParticleEmitter::ms_classId) && seen++ == index) {
        return static_cast<CAMAVOGameParticleEmitter*>(child);
      }
    }
    return nullptr;
  }
  // Every object made on the world is deleted (the track stays).
  void ClearObjects() {
    for (CMAVOKel* child = world->First(); child != nullptr;) {
      CMAVOKel* next = world->Next(child);
      if (child->IsA(CZMTrackObject::ms_classId)) delete child;
      child = next;
    }
  }

  std::optional<zmtest::HooksGuard<ZMCarHooks>> carHooks;
  std::optional<zmtest::HooksGuard<MAVOKelGameHooks>> gameHooks;
};

}  // namespace chargetest
