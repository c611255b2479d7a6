// The place indicator over the car ahead: which car it chooses, where its
// polygon goes, how long it holds a car, when it waits and when it stays
// idle, and what a rebuilt race leaves it with.
#include <cmath>
#include <string>
#include <vector>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiTexturingProperty.h"
#include "game/Race/ZMContextGame.h"
#include "game/SceneEffects/CZMPluginScreenCarPosition.h"
#include "game/cars/czmplugincarpcont.h"
#include "game/cars/zmcar.h"
#include "tests/game/SceneEffects/effects_test_support.h"
#include "tests/support/HooksGuard.h"

namespace {

using effectstest::ScreenEffectsTest;

// The running order of the case: the place of car id n at [n - 1].
std::vector<u32> g_indicatorPlaces;

u32 IndicatorPlace(u32 carId) {
  return carId >= 1 && carId <= g_indicatorPlaces.size() ? g_indicatorPlaces[carId - 1] : 0u;
}

// The camera looks along +y from the origin; cars stand 10 ahead, their
// screen x from their x (0.5 + x / 20).
class CZMPluginScreenCarPositionTest : public ScreenEffectsTest {
 protected:
  void SetUp() override {
    ScreenEffectsTest::SetUp();
    ZMGetCarHooks().race.positionOfCar = IndicatorPlace;
    g_indicatorPlaces.clear();
    camera = MakeCamera(NiPoint3(0, 0, 0));
  }
  // n cars (ids 1 .. n) in places 0 .. n - 1 at (10, 0, 0); car `player`
  // drives with a pad.
  void MakeCars(u32 n, u32 player) {
    for (u32 k = 1; k <= n; ++k) {
      Read("class CZMCar{ node }", world);
      CZMCar* car = Last<CZMCar>(world);
      car->id = s32(k);
      cars.push_back(car);
      g_indicatorPlaces.push_back(k - 1);
      Place(k, NiPoint3(0, 10, 0));
      if (k == player) Read("class CZMPluginCarPCont{ }", car);
    }
  }
  void Place(u32 carId, const NiPoint3& at) { cars[carId - 1]->GetNode()->SetTranslate(at); }
  CZMPluginScreenCarPosition* MakeIndicator(const std::string& lines) {
    Read("class CZMPluginScreenCarPosition{ " + lines + " }");
    return Last<CZMPluginScreenCarPosition>();
  }
  // A countdown frame, the 100 frames of the start pause, then `frames`
  // racing frames; the polygons drawn in the last.
  std::vector<NiScreenPolygon*> Race(CZMPluginScreenCarPosition* indicator, u32 frames) {
    indicator->PreStage1(CZMContextGame::StateCountdown());
    Run(indicator, 100);
    return Run(indicator, frames);
  }
  std::vector<NiScreenPolygon*> Run(CZMPluginScreenCarPosition* indicator, u32 frames) {
    for (u32 i = 0; i < frames; ++i) {
      recorder->drawn.clear();
      EXPECT_EQ(indicator->PreStage1(CZMContextGame::StateRacing()), 0);
      EXPECT_EQ(indicator->PreStage2(CZMContextGame::StateRacing()), 0);
    }
    return recorder->drawn;
  }
  // A car dead ahead lands at the middle of the camera's viewport: a
  // viewport 0 .. 0.1 (or 0.9 .. 1) across puts it exactly at 0.05 (0.95),
  // which no point reaches in a viewport over the whole screen.
  void ViewportAcross(f32 left, f32 right) { camera->GetCamera()->SetViewPort(NiRect(left, right, 1.0f, 0.0f)); }

  CMAVOGameCamera* camera = nullptr;
  std::vector<CZMCar*> cars;
  zmtest::HooksGuard<ZMCarHooks> carHooks{ZMGetCarHooks()};
};

const char* const kIndicatorTga = "tga \"p1\", \"p2\", \"p3\", \"p4\"";

TEST_F(CZMPluginScreenCarPositionTest, KeywordsAndPolygons) {
  CZMPluginScreenCarPosition* indicator = MakeIndicator(std::string(kIndicatorTga) + " distance 50 buffer 7.5");
  EXPECT_EQ(indicator->GetEnableStage(), MAVO_PRESTAGE1 | MAVO_PRESTAGE2);
  EXPECT_EQ(indicator->distance, 50.0f);
  EXPECT_EQ(indicator->buffer, 7.5f);
  for (u32 place = 0; place < 4; ++place) {
    SCOPED_TRACE(place);
    NiScreenPolygon* polygon = indicator->Polygon(place);
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(polygon->GetVertices()[1], NiPoint3(0.6f, 0.4f, 0.0f));
    EXPECT_EQ(polygon->GetTextures()[0].y, 1.0f);
    EXPECT_EQ(polygon->GetTextures()[3].y, 0.0f);
    EXPECT_EQ(polygon->GetColors(), nullptr);
    NiPropertyState* state = polygon->GetPropertyState();
    EXPECT_EQ(static_cast<NiAlphaProperty*>(state->GetProperty(NiProperty::ALPHA))->GetFlags(), 0x172d);
    auto* material = static_cast<NiMaterialProperty*>(state->GetProperty(NiProperty::MATERIAL));
    EXPECT_EQ(material->GetEmissive(), NiColor(1, 1, 1));
    EXPECT_EQ(material->GetAlpha(), 1.0f);
    auto* texturing = static_cast<NiTexturingProperty*>(state->GetProperty(NiProperty::TEXTURING));
    ASSERT_NE(texturing, nullptr);
    EXPECT_EQ(texturing->GetMap(NiTexturingProperty::BASE_INDEX)->m_eClamp, u32(NiTexturingPropertyMap::WRAP_S_WRAP_T));
  }
  // The start pause is truncated.
  EXPECT_EQ(MakeIndicator("startPause 20.9")->startPause, 20);
  EXPECT_EQ(MakeIndicator("")->startPause, 100);
  EXPECT_EQ(MakeIndicator("")->distance, 100.0f);
}

TEST_F(CZMPluginScreenCarPositionTest, ChoosesTheCarOnePlaceAheadWhenNearAndInView) {
  const struct {
    const char* name;
    u32 player;  // car id and place + 1 of the player
    f32 aheadX;  // the car ahead's x (screen x = 0.5 + x / 20), or its screen x
    NiPoint3 playerAt;
    bool exactX;  // aheadX is the screen x, hit exactly
    s32 shown;    // the polygon drawn, or -1
  } rows[] = {
      {"fifth place sees place 4", 5, 2.0f, NiPoint3(0, 0, 0), false, 3},
      {"second place sees place 1", 2, -4.0f, NiPoint3(0, 0, 0), false, 0},
      {"leading sees nothing", 1, 0.0f, NiPoint3(0, 0, 0), false, -1},
      {"sixth place sees nothing", 6, 0.0f, NiPoint3(0, 0, 0), false, -1},
      {"the car ahead at x 0.05", 3, 0.05f, NiPoint3(0, 0, 0), true, -1},
      {"the car ahead at x 0.95", 3, 0.95f, NiPoint3(0, 0, 0), true, -1},
      {"the car ahead just inside 0.95", 3, 8.9f, NiPoint3(0, 0, 0), false, 1},
      {"the car ahead beyond the distance", 3, 0.0f, NiPoint3(0, -100, 0), false, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MakeCars(6, row.player);
    const NiPoint3 ahead(row.exactX ? 0.0f : row.aheadX, 10, 0);
    if (row.exactX) {
      ViewportAcross(row.aheadX - 0.05f, row.aheadX + 0.05f);
      ASSERT_EQ(Project(camera, ahead).x, row.aheadX);
    }
    // Every car but the player's at the same place on screen.
    for (u32 k = 1; k <= 6; ++k) Place(k, ahead);
    Place(row.player, row.playerAt);
    CZMPluginScreenCarPosition* indicator = MakeIndicator(kIndicatorTga);
    const std::vector<NiScreenPolygon*> drawn = Race(indicator, 1);
    if (row.shown < 0) {
      EXPECT_TRUE(drawn.empty());
      EXPECT_EQ(indicator->GetChosenCar(), nullptr);
    } else {
      ASSERT_EQ(drawn.size(), 1u);
      EXPECT_EQ(drawn[0], indicator->Polygon(u32(row.shown)));
      EXPECT_EQ(indicator->GetChosenCar(), cars[row.player - 2]);
      EXPECT_EQ(indicator->chosenPlace, row.shown);
      // Centred a tenth above the car, a tenth wide.
      const NiPoint2 at = Project(camera, ahead);
      const NiPoint3* v = drawn[0]->GetVertices();
      EXPECT_FLOAT_EQ(v[0].x, at.x - 0.05f);
      EXPECT_FLOAT_EQ(v[2].x, at.x + 0.05f);
      EXPECT_FLOAT_EQ(v[0].y, at.y + 0.1f - 0.05f);
      EXPECT_FLOAT_EQ(v[2].y, at.y + 0.1f + 0.05f);
      EXPECT_EQ(recorder->cameraDirection, NiPoint3(0, 1, 0));
    }
    ViewportAcross(0.0f, 1.0f);
    delete indicator;
    for (CZMCar* car : cars) delete car;
    cars.clear();
    g_indicatorPlaces.clear();
  }
}

TEST_F(CZMPluginScreenCarPositionTest, EveryCountdownGivesAHundredFramesOfPause) {
  MakeCars(2, 2);
  CZMPluginScreenCarPosition* indicator = MakeIndicator("tga \"p1\", \"p2\", \"p3\", \"p4\" startPause 20");
  indicator->PreStage1(CZMContextGame::StateCountdown());
  EXPECT_TRUE(Run(indicator, 100).empty());
  EXPECT_EQ(indicator->startPause, 0);
  EXPECT_EQ(Run(indicator, 1).size(), 1u);
  // Preview and idle reset it as well; the pause keeps the frame.
  for (u32 phase : {CZMContextGame::StatePreview(), CMAVOKel::StateIdB()}) {
    indicator->PreStage1(phase);
    EXPECT_EQ(indicator->startPause, 100);
    EXPECT_FALSE(indicator->shown0);
  }
  indicator->PreStage1(CZMContextGame::StatePaused());
  EXPECT_EQ(indicator->startPause, 100);
}

TEST_F(CZMPluginScreenCarPositionTest, AChosenCarIsHeldSixteenFramesOrUntilItLeavesTheView) {
  MakeCars(3, 3);
  Place(3, NiPoint3(0, 0, 0));
  CZMPluginScreenCarPosition* indicator = MakeIndicator(kIndicatorTga);
  Race(indicator, 1);
  ASSERT_EQ(indicator->GetChosenCar(), cars[1]);
  // Cars 1 and 2 swap places: the hold keeps car 2 and its polygon for 15
  // more frames, following it on screen.
  g_indicatorPlaces = {1, 0, 2};
  for (u32 frame = 1; frame <= 15; ++frame) {
    Place(2, NiPoint3(f32(frame) * 0.1f, 10, 0));
    const std::vector<NiScreenPolygon*> drawn = Run(indicator, 1);
    ASSERT_EQ(drawn.size(), 1u) << frame;
    EXPECT_EQ(drawn[0], indicator->Polygon(1)) << frame;
    EXPECT_EQ(indicator->GetChosenCar(), cars[1]) << frame;
    EXPECT_FLOAT_EQ(drawn[0]->GetVertices()[0].x, Project(camera, NiPoint3(f32(frame) * 0.1f, 10, 0)).x - 0.05f);
  }
  // The 17th frame searches again.
  Run(indicator, 1);
  EXPECT_EQ(indicator->GetChosenCar(), cars[0]);
  EXPECT_TRUE(indicator->shown1);
  // Leaving the view during the hold: dropped in that frame, searched for
  // in the next.
  Run(indicator, 3);
  Place(1, NiPoint3(0, -10, 0));
  EXPECT_TRUE(Run(indicator, 1).empty());
  EXPECT_EQ(indicator->GetChosenCar(), nullptr);
  Place(1, NiPoint3(0, 10, 0));
  EXPECT_EQ(Run(indicator, 1).size(), 1u);
  EXPECT_EQ(indicator->GetChosenCar(), cars[0]);
}

TEST_F(CZMPluginScreenCarPositionTest, TwoHumanPlayersNeverSeeIt) {
  MakeCars(3, 3);
  Read("class CZMPluginCarPCont{ }", cars[1]);
  CZMPluginScreenCarPosition* indicator = MakeIndicator(kIndicatorTga);
  EXPECT_TRUE(Race(indicator, 200).empty());
  EXPECT_FALSE(indicator->setUpDone);
  EXPECT_EQ(indicator->GetPlayerCar(), nullptr);
}

TEST_F(CZMPluginScreenCarPositionTest, MissingPolygonsDrawNothing) {
  MakeCars(2, 2);
  // No tga line; then a short one without the polygon of place 1.
  CZMPluginScreenCarPosition* bare = MakeIndicator("");
  EXPECT_TRUE(Race(bare, 1).empty());
  EXPECT_TRUE(bare->shown0);
  EXPECT_EQ(bare->GetChosenCar(), cars[0]);
  delete bare;

  CZMPluginScreenCarPosition* shortLine = nullptr;
  {
    effectstest::ErrorLog errors;
    shortLine = MakeIndicator("tga \"p1\" startPause 7");
    EXPECT_EQ(errors.lines.size(), 1u) << "the reader reports the short line";
  }
  EXPECT_NE(shortLine->Polygon(0), nullptr);
  EXPECT_EQ(shortLine->Polygon(1), nullptr);
  EXPECT_EQ(shortLine->startPause, 7) << "the line after it still reads";
  EXPECT_EQ(Race(shortLine, 1).size(), 1u);
  delete shortLine;
}

TEST_F(CZMPluginScreenCarPositionTest, ARebuiltRaceSendsItBackToItsSetUp) {
  MakeCars(2, 2);
  CZMPluginScreenCarPosition* indicator = MakeIndicator(kIndicatorTga);
  Race(indicator, 2);
  ASSERT_EQ(indicator->GetChosenCar(), cars[0]);
  // The race goes: cars and camera deleted, the indicator lives on.
  for (CZMCar* car : cars) delete car;
  cars.clear();
  g_indicatorPlaces.clear();
  delete camera;
  EXPECT_EQ(indicator->GetCamera(), nullptr);
  EXPECT_EQ(indicator->GetPlayerCar(), nullptr);
  EXPECT_EQ(indicator->GetChosenCar(), nullptr);
  EXPECT_TRUE(Run(indicator, 1).empty());
  EXPECT_FALSE(indicator->setUpDone);
  // The next race: set up again with its camera and cars.
  camera = MakeCamera(NiPoint3(0, 0, 0));
  MakeCars(2, 2);
  Race(indicator, 1);
  EXPECT_TRUE(indicator->setUpDone);
  EXPECT_EQ(indicator->GetCamera(), camera);
  EXPECT_EQ(indicator->GetPlayerCar(), cars[1]);
  EXPECT_EQ(indicator->GetChosenCar(), cars[0]);
}

}  // namespace
