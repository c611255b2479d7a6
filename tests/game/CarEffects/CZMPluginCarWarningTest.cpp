// The sliding warning on a race of the fixture data: the sign, and when it
// stands over the car (the speed against the lowest limit the look-ahead
// finds before the half turn ahead, the car's state, the phase).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiBillboardNode.h"
#include "NiMain/NiTriShape.h"
#include "engine/Game/mavokelgame.h"
#include "game/CarAI/czmplugincarai.h"
#include "game/CarEffects/CZMPluginCarWarning.h"
#include "game/CarEffects/ZMCarEffect.h"
#include "game/core/ZMGameStatus.h"
#include "tests/game/CarEffects/car_effects_support.h"

namespace {

// Starts a race with one human driver and one computer driver and keeps the human's car and its
// warning. The tests set the car's state and speed by hand, then make single steps.
class WarningTest : public careffects::SignsFixture {
 protected:
  void StartWarningRace() {
    warning = StartSignsRaceFor<CZMPluginCarWarning>({"Player 1", ""});
    ASSERT_NE(warning, nullptr);
    car = cars[0];
    ASSERT_NE(car->GetTrackPiece(), nullptr);
  }
  // Makes one step, expects the plug-in to stay, and reads the sign's culled flag. It must not be
  // used where a removal is expected.
  bool ShownAfter(u32 phase) {
    EXPECT_EQ(warning->PreStage1(phase), 0);
    return !warning->warningNode->GetAppCulled();
  }
  CZMCar* car = nullptr;
  CZMPluginCarWarning* warning = nullptr;
};

TEST_F(WarningTest, TifBuildsAHiddenUprightSignAndDistanceChangesNothing) {
  StartWarningRace();
  EXPECT_EQ(warning->lookAhead, 100.0f) << "the script's distance 50 is ignored";
  NiNode* node = warning->warningNode;
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->GetAppCulled());
  // The sign is nested: the plug-in's node carries the position and the culled flag, the billboard
  // under it turns to the camera, and the shape under that holds the picture.
  auto* billboard = NiKindCast<NiBillboardNode>(node->GetAt(0));
  ASSERT_NE(billboard, nullptr);
  EXPECT_EQ(billboard->GetMode(), u32(NiBillboardNode::RIGID_FACE_CAMERA));
  auto* shape = NiKindCast<NiTriShape>(billboard->GetAt(0));
  ASSERT_NE(shape, nullptr);
  // Vertices 0 and 2 are opposite corners, so these two checks fix the whole square: 2 wide,
  // centred on the node, and from 4 to 6 above it.
  EXPECT_EQ(shape->GetVertices()[0], NiPoint3(-1.0f, 4.0f, 0.0f));
  EXPECT_EQ(shape->GetVertices()[2], NiPoint3(1.0f, 6.0f, 0.0f));
  EXPECT_EQ(shape->GetModelData()->GetTextures()[0].y, 1.0f) << "upright";
  auto* alpha = static_cast<NiAlphaProperty*>(node->GetPropertyByType(NiProperty::ALPHA));
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->GetDestinationBlend(), u32(NiAlphaProperty::ALPHA_INVDESTALPHA));
  EXPECT_TRUE(alpha->GetTesting());
  EXPECT_EQ(alpha->GetTestFunction(), u32(NiAlphaProperty::TEST_GREATER));
  EXPECT_EQ(node->GetPropertyByType(NiProperty::ZBUFFER), nullptr);
  ASSERT_NE(warning->First(), nullptr);
  EXPECT_EQ(warning->First()->GetClassId(), CMAVOKelGame::ms_classId);
}

TEST_F(WarningTest, TheSignStandsWhileTheSpeedReachesTheLimitAheadOnTheSlot) {
  StartWarningRace();
  const u32 racing = CZMContextGame::StateRacing();
  // A car that slides in turns, at the start of the straight with the half
  // turn 32 ahead: the turn's limit counts, the straight has none.
  car->handling[CZMCar::kSlideAmount] = 1.0f;
  car->handling[CZMCar::kSlideThreshold] = 0.2f;
  car->handling[CZMCar::kSlideFallOffAngle] = 0.2f;
  car->fraction = 0.0f;
  car->laneCoord = 0.0f;
  // Asks with the same look-ahead of 100 that the plug-in holds, so the rows can test the exact
  // limit and 0.001 below it.
  const f32 limit =
      CZMPluginCarAI::GetLowestSpeedLimitAhead(car, car->GetTrackPiece(), car->laneCoord, car->fraction, 100.0f);
  ASSERT_LT(limit, car->GetSpeedLimitAt(car->GetTrackPiece(), 0.0f, 0.0f)) << "the turn is slower than the straight";
  car->worldPoints[CZMCar::kCentreBack] = NiPoint3(4.0f, 5.0f, 6.0f);
  struct Row {
    const char* what;
    u32 phase;
    s32 state;
    f32 speed;
    bool shown;
  };
  // The order matters, since the rows that keep the sign only prove something after the row
  // before. Countdown and pause run at speed 0, which would hide the sign in a race, yet it stays
  // up from "back on the slot". The results run at the limit, which would show it, yet it stays
  // hidden from "slow again".
  const Row rows[] = {
      {"at the limit", racing, CZMCar::kStateOnSlot, limit, true},
      {"just below", racing, CZMCar::kStateOnSlot, limit - 0.001f, false},
      {"above", racing, CZMCar::kStateOnSlot, limit + 1.0f, true},
      {"airborne", racing, CZMCar::kStateAirborne, limit + 1.0f, false},
      {"off the slot", racing, CZMCar::kStateCrashed, limit + 1.0f, false},
      {"back on the slot", racing, CZMCar::kStateOnSlot, limit, true},
      {"the countdown keeps it", CZMContextGame::StateCountdown(), CZMCar::kStateOnSlot, 0.0f, true},
      {"the pause keeps it", CZMContextGame::StatePaused(), CZMCar::kStateOnSlot, 0.0f, true},
      {"slow again", racing, CZMCar::kStateOnSlot, 0.0f, false},
      {"the results keep it", CZMContextGame::StateResults(), CZMCar::kStateOnSlot, limit, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    car->carState = row.state;
    car->speed = row.speed;
    EXPECT_EQ(ShownAfter(row.phase), row.shown);
  }
  // The sign stands at the car's centre back point, which was set before the rows ran.
  EXPECT_EQ(warning->warningNode->GetTranslate(), NiPoint3(4.0f, 5.0f, 6.0f));
  // The mask names the views the sign is hidden in. 28 is 4 + 8 + 16, the bits of the second,
  // third and fourth player; the first player's bit, 2, is left out, so the warning shows only to
  // its own driver.
  EXPECT_EQ(CullMask(warning->First()), 28);
  // Off the track there is no track ahead: no sign.
  car->speed = limit + 1.0f;
  // The sign is brought up first, so that its absence in the next step comes from the missing
  // track piece and not from the speed.
  EXPECT_TRUE(ShownAfter(racing));
  car->SetTrackPiece(nullptr);
  EXPECT_FALSE(ShownAfter(racing));
}

TEST_F(WarningTest, WarningsOffOrNoHumanDriverRemoveIt) {
  StartWarningRace();
  // The second car was started with an empty driver name, which makes it a computer's car. It
  // carries the plug-in from the same script, but the first step asks for its removal.
  auto* computers = ExactChild<CZMPluginCarWarning>(cars[1]);
  ASSERT_NE(computers, nullptr);
  EXPECT_EQ(computers->PreStage1(CZMContextGame::StateRacing()), 1);
  CZMGameStatus::Get()->warnings = 0;
  EXPECT_EQ(warning->PreStage1(CZMContextGame::StateCountdown()), 1);
  // The option belongs to the shared game status and not to this plug-in, so it is put back once
  // the check is done.
  CZMGameStatus::Get()->warnings = 1;
}

}  // namespace
