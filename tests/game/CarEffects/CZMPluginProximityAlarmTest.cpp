// The proximity alarm on a race of the fixture data: the three signs, the
// search for the nearest car behind in the same, a lower and a higher lane
// (with the track distances set by hand: each car at the end of its own
// piece, so its distance is that piece's start distance), the fading, the
// car states and the warnings option; an alarm built wrongly does nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiBillboardNode.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiTriShape.h"
#include "engine/Game/mavokelgame.h"
#include "game/CarEffects/CZMPluginProximityAlarm.h"
#include "game/CarEffects/ZMCarEffect.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/core/ZMGameStatus.h"
#include "tests/game/CarEffects/car_effects_support.h"

namespace {

class AlarmTest : public careffects::SignsFixture {
 protected:
  // The player's car (own) and two others; the track 800 long.
  void StartAlarmRace() {
    alarm = StartSignsRaceFor<CZMPluginProximityAlarm>({"Player 1", "", ""});
    ASSERT_NE(alarm, nullptr);
    auto* manager =
        static_cast<CZMTrackManager*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMTrackManager::ms_classId, 1));
    ASSERT_NE(manager, nullptr);
    manager->trackLength = 800.0f;
    CZMTrackPieceInstance* piece = cars[0]->GetTrackPiece();
    ASSERT_NE(piece, nullptr);
    for (CZMTrackPieceInstance*& p : pieces) {
      p = piece;
      piece = piece->GetNextInstance(0);
      ASSERT_NE(piece, nullptr);
    }
  }
  // Puts the car at the end of piece k with that track distance (null:
  // off the track) in the lane.
  void Place(u32 car, f32 distance, f32 lane) {
    pieces[car]->SetStartDistance(distance);
    cars[car]->SetTrackPiece(pieces[car]);
    cars[car]->fraction = 1.0f;
    cars[car]->laneCoord = lane;
  }
  // The shown signs and their alphas after a frame in the phase.
  struct Seen {
    bool shown[3];
    f32 alpha[3];
  };
  Seen Frame(u32 phase) {
    EXPECT_EQ(alarm->PreStage1(phase), 0);
    Seen seen{};
    for (u32 sign = 0; sign < 3; ++sign) {
      NiNode* node = alarm->Node(sign);
      seen.shown[sign] = !node->GetAppCulled();
      EXPECT_EQ((node->GetFlags() & NiAVObject::SELECTIVE_UPDATE_MASK) != 0, seen.shown[sign]) << sign;
      seen.alpha[sign] = ZMEffectMaterial(node)->GetAlpha();
    }
    return seen;
  }

  CZMTrackPieceInstance* pieces[3] = {};
  CZMPluginProximityAlarm* alarm = nullptr;
};

TEST_F(AlarmTest, TifBuildsThreeHiddenAdditiveSignsWithTheirCulledHolders) {
  StartAlarmRace();
  EXPECT_EQ(alarm->GetEnableStage(), MAVO_PRESTAGE1);
  const f32 left[3] = {-0.5f, -3.0f, 2.0f};
  CMAVOKel* holder = alarm->First();
  for (u32 sign = 0; sign < 3; ++sign) {
    SCOPED_TRACE(sign);
    NiNode* node = alarm->Node(sign);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->GetAppCulled());
    auto* billboard = NiKindCast<NiBillboardNode>(node->GetAt(0));
    ASSERT_NE(billboard, nullptr);
    EXPECT_EQ(billboard->GetMode(), u32(NiBillboardNode::RIGID_FACE_CAMERA));
    auto* shape = NiKindCast<NiTriShape>(billboard->GetAt(0));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetVertices()[0], NiPoint3(left[sign], 2.0f, 0.0f));
    EXPECT_EQ(shape->GetVertices()[2], NiPoint3(left[sign] + 1.0f, 3.0f, 0.0f));
    EXPECT_EQ(shape->GetModelData()->GetTextures()[0].y, 0.0f) << "flat";
    auto* alpha = static_cast<NiAlphaProperty*>(node->GetPropertyByType(NiProperty::ALPHA));
    ASSERT_NE(alpha, nullptr);
    EXPECT_TRUE(alpha->GetBlending());
    EXPECT_FALSE(alpha->GetTesting());
    EXPECT_EQ(alpha->GetDestinationBlend(), u32(NiAlphaProperty::ALPHA_ONE));
    EXPECT_EQ(ZMEffectMaterial(node)->GetAlpha(), 1.0f);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->GetClassId(), CMAVOKelGame::ms_classId);
    EXPECT_EQ(CullMask(holder), 0);
    holder = holder->GetNextSibling();
  }
  EXPECT_EQ(holder, nullptr);
}

TEST_F(AlarmTest, TheNearestCarBehindInEachLaneFadesInItsSign) {
  StartAlarmRace();
  const u32 racing = CZMContextGame::StateRacing();
  constexpr f32 kOwnLane = 1.0f;
  constexpr f32 kSame = 1.7f;    // truncated: lane 1
  constexpr f32 kLower = 0.5f;   // lane 0
  constexpr f32 kHigher = 2.2f;  // lane 2
  constexpr f32 kNone = -1.0f;   // the other car off the track
  constexpr s32 kHidden = -1;
  struct Row {
    f32 own;
    f32 first, firstLane;
    f32 second, secondLane;
    s32 sign;  // M, L, R or hidden
    f32 alpha;
  };
  const Row rows[] = {
      {500.0f, 540.0f, kSame, kNone, 0.0f, CZMPluginProximityAlarm::kSame, 0.5f},
      {500.0f, 589.0f, kSame, kNone, 0.0f, CZMPluginProximityAlarm::kSame, 0.01f},
      {500.0f, 590.0f, kSame, kNone, 0.0f, kHidden, 0.0f},  // g = 100
      {500.0f, 500.0f, kSame, kNone, 0.0f, kHidden, 0.0f},  // level
      {500.0f, 460.0f, kSame, kNone, 0.0f, kHidden, 0.0f},  // ahead
      {500.0f, 540.0f, kSame, 520.0f, kSame, CZMPluginProximityAlarm::kSame, 0.7f},
      {500.0f, 540.0f, kLower, kNone, 0.0f, CZMPluginProximityAlarm::kLower, 0.5f},
      {500.0f, 540.0f, kHigher, kNone, 0.0f, CZMPluginProximityAlarm::kHigher, 0.5f},
      // Behind across the start line; with a second car close behind on
      // this side of it, both are seen and the nearer wins.
      {790.0f, 20.0f, kSame, kNone, 0.0f, CZMPluginProximityAlarm::kSame, 0.6f},
      {790.0f, 20.0f, kSame, 795.0f, kSame, CZMPluginProximityAlarm::kSame, 0.85f},
  };
  cars[0]->worldPoints[CZMCar::kCentreBack] = NiPoint3(1.0f, 2.0f, 3.0f);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.own) + " " + std::to_string(row.first) + " " + std::to_string(row.second));
    Place(0, row.own, kOwnLane);
    Place(1, row.first, row.firstLane);
    if (row.second == kNone) {
      cars[2]->SetTrackPiece(nullptr);
    } else {
      Place(2, row.second, row.secondLane);
    }
    const Seen seen = Frame(racing);
    for (s32 sign = 0; sign < 3; ++sign) {
      EXPECT_EQ(seen.shown[sign], sign == row.sign) << sign;
      if (sign == row.sign) {
        EXPECT_NEAR(seen.alpha[sign], row.alpha, 1e-5f);
      }
    }
  }
  for (CMAVOKel* holder = alarm->First(); holder != nullptr; holder = holder->GetNextSibling()) {
    EXPECT_EQ(static_cast<CMAVOKelGame*>(holder)->GetNode()->GetTranslate(), NiPoint3(1.0f, 2.0f, 3.0f));
  }
}

TEST_F(AlarmTest, StatesPhasesAndTheTrackDecideWhetherTheSignsShow) {
  StartAlarmRace();
  const u32 racing = CZMContextGame::StateRacing();
  Place(0, 500.0f, 0.0f);
  Place(1, 540.0f, 0.0f);
  cars[2]->SetTrackPiece(nullptr);
  struct Row {
    const char* what;
    u32 phase;
    s32 state;
    bool ownOnTrack;
    bool shown;
  };
  const Row rows[] = {
      {"racing", racing, CZMCar::kStateOnSlot, true, true},
      {"off the slot", racing, CZMCar::kStateCrashed, true, false},
      {"airborne", racing, CZMCar::kStateAirborne, true, true},
      {"paused keeps it", CZMContextGame::StatePaused(), CZMCar::kStateCrashed, true, true},
      {"countdown", CZMContextGame::StateCountdown(), CZMCar::kStateCrashed, true, false},
      {"results keep it", CZMContextGame::StateResults(), CZMCar::kStateOnSlot, true, false},
      {"own car off the track", racing, CZMCar::kStateOnSlot, false, false},
      {"back on", racing, CZMCar::kStateOnSlot, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    cars[0]->carState = row.state;
    if (row.ownOnTrack) {
      Place(0, 500.0f, 0.0f);
    } else {
      cars[0]->SetTrackPiece(nullptr);
    }
    EXPECT_EQ(Frame(row.phase).shown[CZMPluginProximityAlarm::kSame], row.shown);
  }
}

TEST_F(AlarmTest, WarningsOffOrNoHumanDriverRemoveIt) {
  StartAlarmRace();
  // A computer driver's car: removed.
  auto* computers = ExactChild<CZMPluginProximityAlarm>(cars[1]);
  ASSERT_NE(computers, nullptr);
  EXPECT_EQ(computers->PreStage1(CZMContextGame::StateRacing()), 1);
  // Warnings off: removed (as the frame walk does), and switching them on
  // again brings nothing back.
  ASSERT_NE(CZMGameStatus::Get(), nullptr);
  CZMGameStatus::Get()->warnings = 0;
  EXPECT_EQ(alarm->PreStage1(CZMContextGame::StateRacing()), 1);
  delete alarm;
  CZMGameStatus::Get()->warnings = 1;
  EXPECT_EQ(ExactChild<CZMPluginProximityAlarm>(cars[0]), nullptr);
}

// Holders that are not the build's (no tif line, another kind of object
// first)
// leave the alarm doing nothing; a cull plug-in gets the mask only when it
// is the holder's first child.
TEST_F(AlarmTest, AnAlarmWithoutItsThreeHoldersDoesNothing) {
  StartAlarmRace();
  const u32 racing = CZMContextGame::StateRacing();
  auto* bare = static_cast<CZMPluginProximityAlarm*>(CZMPluginProximityAlarm::Create(cars[0]));
  EXPECT_EQ(bare->PreStage1(racing), 0);
  EXPECT_FALSE(bare->attached);
  auto* crowded = static_cast<CZMPluginProximityAlarm*>(CZMPluginProximityAlarm::Create(cars[0]));
  CZMCull::Create(crowded);
  const char* const textures[3] = {"data\\careffects\\testalarmm", "data\\careffects\\testalarml",
                                   "data\\careffects\\testalarmr"};
  crowded->Build(textures);
  EXPECT_EQ(crowded->PreStage1(racing), 0);
  EXPECT_FALSE(crowded->attached);
  EXPECT_EQ(crowded->nodeM->GetParent(), nullptr);

  auto* reordered = static_cast<CZMPluginProximityAlarm*>(CZMPluginProximityAlarm::Create(cars[0]));
  reordered->Build(textures);
  auto* holder = static_cast<CMAVOKelGame*>(reordered->First());
  holder->MoveToFront(CMAVOKelGame::Create(holder));
  EXPECT_EQ(reordered->PreStage1(racing), 0);
  EXPECT_TRUE(reordered->attached);
  EXPECT_EQ(CullMask(holder), -1);
  EXPECT_EQ(CullMask(holder->GetNextSibling()), 28);
}

}  // namespace
