// The player view masks of the signs over the players' cars (by the name
// of the car's driver, through each sign's cull plug-in), the signs without
// the race's effects node, and sign lines with names missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NiMain/NiTexturingProperty.h"
#include "engine/Game/mavokelgame.h"
#include "game/CarEffects/CZMPluginCarWarning.h"
#include "game/CarEffects/CZMPluginPlayerID.h"
#include "game/CarEffects/CZMPluginProximityAlarm.h"
#include "game/CarEffects/ZMCarEffect.h"
#include "game/cars/czmplugincarpcont.h"
#include "tests/game/CarEffects/car_effects_support.h"

namespace {

// Checks in which players' views the signs of a car are hidden, and what happens when the race's
// effects node or part of a script line is missing. Signs are made directly on a car, built with
// their texture names and run for one stage call, after which their holders, nodes and cull masks
// can be read. The masks follow from the driver's name, so that name must be set before the signs
// are made. The last test goes through real car scripts instead, because it is about how the lines
// are read.
const std::vector<std::string> kFourPlayers = {"Player 1", "Player 2", "Player 3", "Player 4"};

class SignMaskTest : public careffects::SignsFixture {
 protected:
  // Fresh signs on the car, built as their script lines build them.
  struct Signs {
    // The signs are created on the car, and the tests delete them through these pointers when a
    // check is over.
    CZMPluginProximityAlarm* alarm;
    CZMPluginCarWarning* warning;
    CZMPluginPlayerID* id;
  };
  static Signs MakeSigns(CZMCar* car) {
    Signs signs{static_cast<CZMPluginProximityAlarm*>(CZMPluginProximityAlarm::Create(car)),
                static_cast<CZMPluginCarWarning*>(CZMPluginCarWarning::Create(car)),
                static_cast<CZMPluginPlayerID*>(CZMPluginPlayerID::Create(car))};
    // Build takes the three names in the order m, l, r, the order of the sign's nodes.
    const char* const alarmTextures[3] = {"data\\careffects\\testalarmm", "data\\careffects\\testalarml",
                                          "data\\careffects\\testalarmr"};
    signs.alarm->Build(alarmTextures);
    signs.warning->Build("data\\careffects\\testwarning");
    signs.id->Build("data\\careffects\\testid");
    return signs;
  }
  // One call is enough to have the signs attached and masked, even in the paused state. The result
  // 0 says that each sign stays alive.
  static void FirstFrame(const Signs& signs) {
    const u32 paused = CZMContextGame::StatePaused();
    EXPECT_EQ(signs.alarm->PreStage1(paused), 0);
    EXPECT_EQ(signs.warning->PreStage1(paused), 0);
    EXPECT_EQ(signs.id->PreStage1(paused), 0);
  }
};

TEST_F(SignMaskTest, EachDriverNameHidesTheSignsInTheRightViews) {
  std::vector<CZMCar*> cars = StartSignsRace(kFourPlayers);
  ASSERT_EQ(cars.size(), 4u);
  ASSERT_NE(cars[0], nullptr);
  struct Row {
    const char* driver;
    s64 own;     // warning and alarm
    s64 others;  // identification
  };
  // Player n has bit 1 << n, and the four bits together make 30. A set bit hides the sign in that
  // view. The warning and the alarm are for the driver alone, so player 1 gets 30 - 2 = 28, while
  // the identification is hidden just from him, with 2. An unknown name hides the first two from
  // nobody and treats the identification like player 4's.
  const Row rows[] = {
      {"Player 1", 28, 2}, {"Player 2", 26, 4}, {"Player 3", 22, 8}, {"Player 4", 14, 16}, {"Driver", 0, 16},
  };
  CZMPluginCarPCont* driver = ExactChild<CZMPluginCarPCont>(cars[0]);
  ASSERT_NE(driver, nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.driver);
    // Renaming the driver of one car covers each case without a new race. The signs are made after
    // it, as a sign built earlier could still carry the mask of the former name.
    driver->controllerName = CMAVOString(row.driver);
    const Signs signs = MakeSigns(cars[0]);
    FirstFrame(signs);
    u32 holders = 0;
    for (CMAVOKel* holder = signs.alarm->First(); holder != nullptr; holder = holder->GetNextSibling(), ++holders) {
      EXPECT_EQ(CullMask(holder), row.own) << "alarm holder " << holders;
      EXPECT_EQ(static_cast<CMAVOKelGame*>(holder)->GetNode()->GetParent(), World()->GetDynamicRoot());
    }
    // One holder for each alarm texture. The count also keeps the loop above from passing with no
    // holder to check.
    EXPECT_EQ(holders, 3u);
    EXPECT_EQ(CullMask(signs.warning->First()), row.own);
    EXPECT_EQ(CullMask(signs.id->First()), row.others);
    EXPECT_STREQ(signs.warning->warningNode->GetName(), "Car sliding warning");
    EXPECT_STREQ(signs.id->billboardNode->GetName(), "Car Player ID");
    EXPECT_STREQ(signs.alarm->nodeR->GetName(), "Car Proximity Alarm R");
    delete signs.alarm;
    delete signs.warning;
    delete signs.id;
  }
}

TEST_F(SignMaskTest, WithoutTheEffectsNodeNoMaskIsWrittenAndTheNodesHangUnderTheWorld) {
  std::vector<CZMCar*> cars = StartSignsRace(kFourPlayers);
  ASSERT_NE(cars[1], nullptr);
  // Deleted before the signs exist, so that neither their build nor their first stage can find it.
  delete EffectsUpdate();
  const Signs signs = MakeSigns(cars[1]);
  FirstFrame(signs);
  for (CMAVOKel* holder = signs.alarm->First(); holder != nullptr; holder = holder->GetNextSibling()) {
    EXPECT_EQ(CullMask(holder), 0);
  }
  EXPECT_EQ(CullMask(signs.warning->First()), 0);
  EXPECT_EQ(CullMask(signs.id->First()), 0);
  // The nodes differ in type, and the casts give the list one common element type.
  for (NiAVObject* node :
       {static_cast<NiAVObject*>(signs.alarm->nodeM), static_cast<NiAVObject*>(signs.alarm->nodeL),
        static_cast<NiAVObject*>(signs.alarm->nodeR), static_cast<NiAVObject*>(signs.warning->warningNode),
        static_cast<NiAVObject*>(signs.id->billboardNode)}) {
    EXPECT_EQ(node->GetParent(), World()->GetNode());
    EXPECT_EQ(node->GetName(), nullptr);
  }
  EXPECT_EQ(signs.id->billboardNode->GetPropertyByType(NiProperty::TEXTURING), nullptr);
  // The sign counts as attached in this case too, although its node has no name and no texture.
  EXPECT_TRUE(signs.id->attached);
  delete signs.alarm;
  delete signs.warning;
  delete signs.id;
}

// A line with a name (or the comma before it) missing is reported and
// builds nothing; the sign then does nothing, and the block's other lines
// are still read.
TEST_F(SignMaskTest, ASignLineWithANameMissingBuildsNothing) {
  struct Row {
    const char* lines;
    const char* said;
  };
  // The first row lacks the comma after the second name, the second has a number where a name
  // belongs, and the other two have no name at all. Each block ends with a `name` line, which has
  // to survive the bad one.
  const Row rows[] = {
      {"class CZMPluginProximityAlarm { tif \"data\\careffects\\testalarmm\", \"data\\careffects\\testalarml\" "
       "name \"short\" }",
       "No comma seperator"},
      {"class CZMPluginProximityAlarm { tif \"data\\careffects\\testalarmm\", 5, \"x\" name \"short\" }", "No string"},
      {"class CZMPluginCarWarning { tif name \"short\" }", "No string"},
      {"class CZMPluginPlayerID { tga name \"short\" }", "No string"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.lines);
    // The car scripts are read while the race starts, so the capture has to span the whole start.
    testing::internal::CaptureStderr();
    std::vector<CZMCar*> cars =
        StartRaceOfDrivers("badsigns", careffects::CarScript(row.lines), {"Player 1", "Player 2"});
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find(row.said), std::string::npos) << console;
    ASSERT_NE(cars[0], nullptr);
    // Finding the sign by this name proves that reading went on after the error.
    CMAVOKel* sign = cars[0]->FindByName(CMAVOString("short"));
    ASSERT_NE(sign, nullptr) << "the block's lines after the bad one";
    EXPECT_EQ(sign->First(), nullptr) << "no holder";
    // A stage call in a running race must cope with a sign that was never built, and must not
    // build it late.
    EXPECT_EQ(static_cast<CAMAVOPlugin*>(sign)->PreStage1(CZMContextGame::StateRacing()), 0);
    EXPECT_EQ(sign->First(), nullptr);
    // Each row starts a race of its own, so the present one has to go first.
    delete CZMContextGame::Get();
  }
}

}  // namespace
