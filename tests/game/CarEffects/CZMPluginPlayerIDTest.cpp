// The player identification on races of the fixture data with four named
// human drivers: the sign, the pad number each driver shows (from the pads
// that play, the race type and the driver's name) and the view it is
// hidden in, following the car, and its removal with one human driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiBillboardNode.h"
#include "NiMain/NiTexturingProperty.h"
#include "NiMain/NiTriShape.h"
#include "engine/Game/mavokelgame.h"
#include "game/CarEffects/CZMPluginPlayerID.h"
#include "game/CarEffects/ZMCarEffect.h"
#include "game/Race/ZMGameDef.h"
#include "game/cars/czmplugincarpcont.h"
#include "tests/game/CarEffects/car_effects_support.h"

namespace {

// Adds two readers for the pad number's texture. Both look at the billboard node and not at the
// shape below it, because that is where the first step attaches the texture.
class PlayerIDTest : public careffects::SignsFixture {
 protected:
  // Gives null until the plug-in has made its first step, which the first test uses to show that
  // building alone attaches no number.
  static NiTexturingProperty* Texturing(CZMPluginPlayerID* id) {
    return static_cast<NiTexturingProperty*>(id->billboardNode->GetPropertyByType(NiProperty::TEXTURING));
  }
  static NiTexture* Shown(CZMPluginPlayerID* id) {
    NiTexturingProperty* texturing = Texturing(id);
    // A missing property, a missing base map and a base map without a texture all give null, so a
    // row that expects no picture can be compared directly.
    NiTexturingPropertyMap* base = texturing != nullptr ? texturing->GetMap(NiTexturingProperty::BASE_INDEX) : nullptr;
    return base != nullptr ? static_cast<NiTexture*>(base->m_spTexture) : nullptr;
  }
};

TEST_F(PlayerIDTest, TgaLoadsItsTextureAndBuildsAnUntexturedSign) {
  auto* id = StartSignsRaceFor<CZMPluginPlayerID>({"Player 1", "Player 2"});
  ASSERT_NE(id, nullptr);
  NiBillboardNode* node = id->billboardNode;
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetMode(), u32(NiBillboardNode::RIGID_FACE_CAMERA));
  EXPECT_FALSE(node->GetAppCulled());
  EXPECT_EQ(node->GetPropertyByType(NiProperty::TEXTURING), nullptr);
  auto* shape = NiKindCast<NiTriShape>(node->GetAt(0));
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->GetPropertyByType(NiProperty::TEXTURING), nullptr);
  // Opposite corners again: the sign is 5 wide, centred on the car, and reaches from 3 to 6 above
  // it.
  EXPECT_EQ(shape->GetVertices()[0], NiPoint3(-2.5f, 3.0f, 0.0f));
  EXPECT_EQ(shape->GetVertices()[2], NiPoint3(2.5f, 6.0f, 0.0f));
  auto* alpha = static_cast<NiAlphaProperty*>(node->GetPropertyByType(NiProperty::ALPHA));
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->GetDestinationBlend(), u32(NiAlphaProperty::ALPHA_ONE));
  EXPECT_FALSE(alpha->GetTesting());
  EXPECT_NE(ZMLoadEffectTexture("data\\careffects\\testid"), nullptr);

  // The first frame (paused): the pad number on the billboard, unfiltered,
  // shown; then it follows the car's centre in the countdown and the race.
  cars[0]->worldPoints[CZMCar::kCGPoint] = NiPoint3(7.0f, 8.0f, 9.0f);
  EXPECT_EQ(id->PreStage1(CZMContextGame::StatePaused()), 0);
  ASSERT_NE(Texturing(id), nullptr);
  EXPECT_EQ(Texturing(id)->GetMap(NiTexturingProperty::BASE_INDEX)->m_eFilter,
            u32(NiTexturingPropertyMap::FILTER_NEAREST));
  EXPECT_FALSE(node->GetAppCulled());
  EXPECT_EQ(node->GetFlags() & NiAVObject::SELECTIVE_RIGID_MASK, 0);
  // The paused step attaches the number but does not move the sign; the countdown step after it is
  // the first to do so.
  EXPECT_NE(node->GetTranslate(), NiPoint3(7.0f, 8.0f, 9.0f));
  EXPECT_EQ(id->PreStage1(CZMContextGame::StateCountdown()), 0);
  EXPECT_EQ(node->GetTranslate(), NiPoint3(7.0f, 8.0f, 9.0f));
  cars[0]->worldPoints[CZMCar::kCGPoint] = NiPoint3(1.0f, 1.0f, 1.0f);
  // The car's point has moved, but the results leave the sign at the old place. The racing step
  // that follows catches up with the new point.
  id->PreStage1(CZMContextGame::StateResults());
  EXPECT_EQ(node->GetTranslate(), NiPoint3(7.0f, 8.0f, 9.0f));
  id->PreStage1(CZMContextGame::StateRacing());
  EXPECT_EQ(node->GetTranslate(), NiPoint3(1.0f, 1.0f, 1.0f));
}

TEST_F(PlayerIDTest, EachDriverShowsThePadNumberOfItsPlaceAmongThePlayingPads) {
  // All four drivers must be human here, since each row hands out the pads among four drivers.
  cars = StartSignsRace({"Player 1", "Player 2", "Player 3", "Player 4"});
  for (CZMCar* car : cars) ASSERT_NE(car, nullptr);
  std::vector<CZMPluginCarPCont*> drivers;
  for (CZMCar* car : cars) drivers.push_back(ExactChild<CZMPluginCarPCont>(car));
  struct Row {
    std::vector<s32> controllerIds;  // of the four drivers; pad p plays with id p + 1
    bool demo;
    const char* driver;
    const char* texture;  // null: none
    s64 mask;
  };
  // An id is the pad number plus one, and 0 stands for a driver without a pad. So {2, 4, 0, 0}
  // means that pads 1 and 3 play.
  const std::vector<s32> allPads = {1, 2, 3, 4};
  const std::vector<s32> pads1And3 = {2, 4, 0, 0};
  const std::vector<s32> pads0To2 = {1, 2, 3, 0};
  // The name gives the place, and the place picks from the playing pads in order. With pads 1 and
  // 3, "Player 2" takes the second of them, pad 3, and shows Player4; in a demo the pads are
  // ignored and it shows Player2. "Player 3" finds no third pad and gets no texture. The mask
  // follows the name alone, 2 for the first player up to 16 for the fourth, and a name without a
  // number gets the Player1 picture with mask 16.
  const Row rows[] = {
      {allPads, false, "Player 1", "data\\carEffects\\Player1", 2},
      {allPads, false, "Player 2", "data\\carEffects\\Player2", 4},
      {pads1And3, false, "Player 1", "data\\carEffects\\Player2", 2},
      {pads1And3, false, "Player 2", "data\\carEffects\\Player4", 4},
      {pads1And3, true, "Player 1", "data\\carEffects\\Player1", 2},
      {pads1And3, true, "Player 2", "data\\carEffects\\Player2", 4},
      {pads0To2, false, "Player 3", "data\\carEffects\\Player3", 8},
      {pads1And3, false, "Player 3", nullptr, 8},
      {allPads, false, "Player 4", "data\\carEffects\\Player4", 16},
      {allPads, false, "Driver", "data\\carEffects\\Player1", 16},
  };
  CZMGameDef* definition = CZMContextGame::Get()->raceDefinition;
  ASSERT_NE(definition, nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.driver) + (row.demo ? " demo" : "") + " pad ids " +
                 std::to_string(row.controllerIds[0]) + std::to_string(row.controllerIds[1]));
    // All four drivers get an id in each row, as the playing pads are counted over the whole race
    // and ids left from the row before would change the count.
    for (std::size_t i = 0; i < 4; ++i) drivers[i]->controllerId = row.controllerIds[i];
    definition->SetRaceType(row.demo ? static_cast<u32>(ZM_RACETYPE_DEMO) : 0u);
    // Only the first driver is renamed, because the new sign is created under the first car and
    // reads its name from there.
    drivers[0]->controllerName = CMAVOString(row.driver);
    // Each row needs a fresh sign, since the texture is chosen in the first step. Name, pads and
    // race type therefore have to be set before PreStage1 is called.
    auto* id = static_cast<CZMPluginPlayerID*>(CZMPluginPlayerID::Create(cars[0]));
    id->Build("data\\careffects\\testid");
    EXPECT_EQ(id->PreStage1(CZMContextGame::StatePaused()), 0);
    EXPECT_EQ(CullMask(id->First()), row.mask);
    ASSERT_NE(Texturing(id), nullptr);
    // Compares pointers, which works because loading the same name again hands back the same
    // texture object.
    EXPECT_EQ(Shown(id), row.texture != nullptr ? ZMLoadEffectTexture(row.texture) : nullptr);
    // Deletes the row's sign so that the first car does not collect one for each row.
    delete id;
  }
}

TEST_F(PlayerIDTest, OneHumanDriverOrAComputerCarRemovesIt) {
  cars = StartSignsRace({"Player 1", ""});
  // Both cars answer 1 for different reasons: the first has a human driver but no second one to be
  // told apart from, the other is driven by the computer.
  for (CZMCar* car : cars) {
    ASSERT_NE(car, nullptr);
    auto* id = ExactChild<CZMPluginPlayerID>(car);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->PreStage1(CZMContextGame::StateRacing()), 1);
  }
}

}  // namespace
