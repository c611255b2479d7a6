#include <string>
#include <vector>

#include "game/TrackObject/CZMPickUpGlobalSetup.h"
#include "platform/os/OSRandom.h"
#include "tests/game/TrackManager/track_test_support.h"

namespace {

using tracktest::ErrorLog;
using tracktest::TrackTest;
using Tuning = CZMPickUpGlobalSetup;

class CZMPickUpGlobalSetupTest : public TrackTest {
 protected:
  void SetUp() override {
    TrackTest::SetUp();
    Tuning::ResetTuning();
  }
  void TearDown() override {
    OSSetRandomSource(nullptr);
    Tuning::SetFixedDraws(nullptr, 0);
    Tuning::ResetTuning();
    TrackTest::TearDown();
  }
  void Tune(const std::string& lines) { Read("class CZMPickUpGlobalSetup{ " + lines + " }"); }
  static std::string Text(const CMAVOString& s) { return s.c_str() != nullptr ? s.c_str() : ""; }

  // The values rand() gives, in order.
  static inline std::vector<s32> draws;
  static inline std::size_t next = 0;
  static s32 Draw() { return draws[next++ % draws.size()]; }
  void Random(std::vector<s32> values) {
    draws = std::move(values);
    next = 0;
    OSSetRandomSource(Draw);
  }
};

struct TuningValue {
  const char* key;
  f32* value;
  f32 start;
};
const TuningValue kTuningValues[] = {
    {"boostSpeedFactor", &Tuning::boostSpeedFactor, 1.5f},
    {"boostAccelFactor", &Tuning::boostAccelFactor, 1.5f},
    {"boostTime", &Tuning::boostTime, 300.0f},
    {"chargeSpeed", &Tuning::chargeSpeed, 4.0f},
    {"aftChargeSpeed", &Tuning::aftChargeSpeed, 2.0f},
    {"chargeSize", &Tuning::chargeSize, 10.0f},
    {"chargeTime", &Tuning::chargeTime, 300.0f},
    {"laneLockTime", &Tuning::laneLockTime, 300.0f},
    {"pickupRespawnDelay", &Tuning::pickupRespawnDelay, 60.0f},
    {"paddleUpDelay", &Tuning::paddleUpDelay, 300.0f},
    {"sheildTime", &Tuning::sheildTime, 300.0f},
    {"spikeTime", &Tuning::spikeTime, 1800.0f},
    {"rampVertical", &Tuning::rampVertical, 0.5f},
    {"rampHorizontal", &Tuning::rampHorizontal, 0.5f},
    {"rampAngle", &Tuning::rampAngle, 0.39269909f},
    {"obstacleKnockDownVertical", &Tuning::obstacleKnockDownVertical, 0.2f},
    {"obstacleKnockDownHorizontal", &Tuning::obstacleKnockDownHorizontal, 0.8f},
    {"obstacleKnockDownAngle", &Tuning::obstacleKnockDownAngle, 0.19634955f},
    {"obstacleCrashOutThreshold", &Tuning::obstacleCrashOutThreshold, 0.75f},
    {"raceHandicapFactor", &Tuning::raceHandicapFactor, 0.1f},
    {"jumpVertical", &Tuning::jumpVertical, 0.375f},
    {"magnetGMod", &Tuning::magnetGMod, 0.0f},
};

TEST_F(CZMPickUpGlobalSetupTest, EachKeySetsItsValueAndLaterScriptsKeepTheRest) {
  for (const TuningValue& v : kTuningValues) EXPECT_EQ(*v.value, v.start) << v.key;
  EXPECT_EQ(Text(Tuning::ChargeTexture()), "data\\CarEffects\\spike_FX");
  EXPECT_EQ(Tuning::collectionWeights[4][0], 8.0f);
  EXPECT_EQ(Tuning::collectionWeights[5][4], 4.0f);

  // Each key sets its own value only (angles from degrees).
  for (const TuningValue& v : kTuningValues) {
    SCOPED_TRACE(v.key);
    Tuning::ResetTuning();
    Tune(std::string(v.key) + " 45");
    const bool angle = std::string(v.key).find("Angle") != std::string::npos;
    EXPECT_EQ(*v.value, angle ? 0.78539819f : 45.0f);
    for (const TuningValue& other : kTuningValues) {
      if (other.value != v.value) {
        EXPECT_EQ(*other.value, other.start) << other.key;
      }
    }
  }
  EXPECT_TRUE(ErrorLog.empty()) << Errors();

  Tuning::ResetTuning();
  Tune(
      "spikeTime 900 chargeTexture \"data\\fx\\bolt\" chargesfx \"zap\", 0.5, 10, 200 "
      "collectpickupsfx \"ding\", 1, 2, 3 minesfx \"boom\", 4, 5, 6 collectionWeights 2, 1, 2, 3, 4, 5, 6, 7, 8");
  // A second script (the next race's) names other keys only.
  Tune("chargeTime 120 collectionWeights 3, 0, 0, 0, 0, 0, 0, 0, 0");
  EXPECT_EQ(Tuning::spikeTime, 900.0f);
  EXPECT_EQ(Tuning::chargeTime, 120.0f);
  EXPECT_EQ(Text(Tuning::ChargeTexture()), "data\\fx\\bolt");
  EXPECT_EQ(Text(Tuning::ChargeSound().name), "zap");
  EXPECT_EQ(Tuning::ChargeSound().volume, 0.5f);
  EXPECT_EQ(Tuning::ChargeSound().minRange, 10.0f);
  EXPECT_EQ(Tuning::ChargeSound().maxRange, 200.0f);
  EXPECT_EQ(Text(Tuning::CollectPickUpSound().name), "ding");
  EXPECT_EQ(Tuning::CollectPickUpSound().maxRange, 3.0f);
  EXPECT_EQ(Text(Tuning::MineSound().name), "boom");
  EXPECT_EQ(Tuning::MineSound().volume, 4.0f);
  for (s32 column = 0; column < 8; ++column) {
    EXPECT_EQ(Tuning::collectionWeights[2][column], f32(column + 1));
    EXPECT_EQ(Tuning::collectionWeights[3][column], 0.0f);
    EXPECT_EQ(Tuning::collectionWeights[4][column], Tuning::kDefaultWeights[4][column]);
  }
  EXPECT_TRUE(ErrorLog.empty()) << Errors();

  // A row outside the table is a script error; no weight changes.
  for (const char* line :
       {"collectionWeights 7, 9, 9, 9, 9, 9, 9, 9, 9", "collectionWeights -1, 9, 9, 9, 9, 9, 9, 9, 9"}) {
    ErrorLog.clear();
    Tune(line);
    EXPECT_EQ(ErrorLog.size(), 1u) << line;
    for (s32 row = 0; row < 7; ++row) {
      for (s32 column = 0; column < 8; ++column) EXPECT_NE(Tuning::collectionWeights[row][column], 9.0f);
    }
  }
}

TEST_F(CZMPickUpGlobalSetupTest, PickPowerUpDrawsByPlace) {
  // rand() % 100 + 1 scaled to the column's sum (20 in columns 0 and 7),
  // then walked down the rows.
  const struct {
    u32 place;
    s32 draw;
    s32 kind;
  } cases[] = {
      // The leader: charge 1, lane lock 1, boost 1, spike 8, shield 1, jump 8.
      {0, 4, 1},    // r 5 -> v 1.0: row 0 (0) passed, charge takes 1.0
      {0, 5, 2},    // v 1.2
      {0, 14, 3},   // v 3.0
      {0, 15, 4},   // v 3.2
      {0, 54, 4},   // v 11.0
      {0, 55, 5},   // v 11.2
      {0, 60, 6},   // v 12.2
      {0, 99, 6},   // v 20.0: jump takes what remains
      {0, 199, 6},  // only the remainder of the draw counts
      // Place 12 reads column 7: charge 8, lane lock 1, boost 8, spike 1 ...
      {12, 39, 1},  // v 8.0
      {12, 40, 2},  // v 8.2
      {7, 40, 2},
      {12, 85, 4},  // v 17.2
  };
  for (const auto& c : cases) {
    Random({c.draw});
    EXPECT_EQ(Tuning::PickPowerUp(c.place), c.kind) << "place " << c.place << " draw " << c.draw;
  }
  // A column of zeros and a draw that lands in row 0 both give a boost.
  std::string lines = "collectionWeights 0, 5, 0, 1, 1, 1, 1, 1, 1";
  for (int row = 1; row < 7; ++row) lines += " collectionWeights " + std::to_string(row) + ", 0, 0, 1, 1, 1, 1, 1, 1";
  Tune(lines);
  for (s32 draw : {0, 49, 99}) {
    Random({draw});
    EXPECT_EQ(Tuning::PickPowerUp(1), 3) << draw;  // an all-zero column
    Random({draw});
    EXPECT_EQ(Tuning::PickPowerUp(0), 3) << draw;  // all weight in row 0
  }
}

TEST_F(CZMPickUpGlobalSetupTest, FixedDrawsTakeTheRandomDrawsPlaceInTurn) {
  // The leader's column: charge 1, lane lock 1, boost 1, spike 8, shield
  // 1, jump 8. Random draws r 5, 15, 5 (a charge, a boost, a charge); the
  // fixed r 56 and 100 replace the first two, and every collection still
  // takes its number from the stream.
  Random({4, 14, 4});
  const s32 fixed[] = {56, 100};
  Tuning::SetFixedDraws(fixed, 2);
  EXPECT_EQ(Tuning::PickPowerUp(0), 5);  // v 11.2: shield
  EXPECT_EQ(Tuning::PickPowerUp(0), 6);  // v 20.0: jump
  EXPECT_EQ(Tuning::PickPowerUp(0), 1);  // random again: r 5
  EXPECT_EQ(next, 3u);
  // A draw out of 1 .. 100 ends the list there; null clears it.
  const s32 cut[] = {1, 0, 1};
  Tuning::SetFixedDraws(cut, 3);
  Random({98});
  EXPECT_EQ(Tuning::PickPowerUp(0), 1);  // fixed r 1: charge
  EXPECT_EQ(Tuning::PickPowerUp(0), 6);  // random r 99: jump
  Tuning::SetFixedDraws(fixed, 2);
  Tuning::SetFixedDraws(nullptr, 0);
  EXPECT_EQ(Tuning::PickPowerUp(0), 6);  // random, not the fixed 56's shield
}

TEST_F(CZMPickUpGlobalSetupTest, CategoryDimensions) {
  // Never given: 1.0, and from then on a record of its own.
  EXPECT_EQ(Tuning::GetCategoryCount(), 0);
  EXPECT_EQ(Tuning::GetCategoryLength(2), 1.0f);
  EXPECT_EQ(Tuning::GetCategoryCount(), 1);
  EXPECT_EQ(Tuning::GetCategoryHeight(2), 1.0f);
  EXPECT_EQ(Tuning::GetCategoryCount(), 1);
  // A second line for a category overwrites; records stay sorted.
  Tune("dimensions 2, 3, 5, 7 dimensions 0, 2, 2, 2 dimensions 2, 4, 6, 8 dimensions 3, 1, 1, 9 dimensions 1, 9, 9, 9");
  EXPECT_EQ(Tuning::GetCategoryCount(), 4);
  for (s32 i = 0; i < 4; ++i) EXPECT_EQ(Tuning::GetCategoryAt(i)->category, i);
  EXPECT_EQ(Tuning::GetCategoryWidth(2), 4.0f);
  EXPECT_EQ(Tuning::GetCategoryLength(2), 6.0f);
  EXPECT_EQ(Tuning::GetCategoryHeight(2), 8.0f);
  EXPECT_EQ(Tuning::GetCategoryHeight(3), 9.0f);
  EXPECT_EQ(Tuning::GetCategoryWidth(-5), 1.0f);
  EXPECT_EQ(Tuning::GetCategoryAt(0)->category, -5);
  EXPECT_EQ(Tuning::GetCategoryCount(), 5);
  // A line missing a number sets nothing.
  Tune("dimensions 2, 9, 9");
  Tune("chargesfx \"hum\", 1, 2");
  EXPECT_FALSE(ErrorLog.empty());
  ErrorLog.clear();
  EXPECT_EQ(Tuning::GetCategoryWidth(2), 4.0f);
  EXPECT_EQ(Tuning::GetCategoryLength(2), 6.0f);
  EXPECT_EQ(Text(Tuning::ChargeSound().name), "");
  EXPECT_EQ(Tuning::ChargeSound().volume, 0.0f);
  // The object holds nothing and runs no stage; deleting it changes nothing.
  auto* setup = static_cast<CZMPickUpGlobalSetup*>(top->Last());
  EXPECT_EQ(setup->GetEnableStage(), 0);
  delete setup;
  EXPECT_EQ(Tuning::GetCategoryWidth(2), 4.0f);
  EXPECT_TRUE(ErrorLog.empty()) << Errors();
}

}  // namespace
