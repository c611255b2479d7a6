/*
 * Checks the AI driver plug-in in two ways. One test reads a car with two plug-ins from script
 * text, one bare and one with each keyword given, and compares their fields with the expected
 * defaults and settings. The other creates and deletes drivers directly and follows the shared
 * driver count and each driver's index. That count is static and outlives a test, so the fixture
 * resets it on both sides.
 */
#include <string>

#include "game/CarAI/czmplugincarai.h"
#include "game/cars/zmcar.h"
#include "tests/game/TrackManager/track_test_support.h"

namespace {

using tracktest::ErrorLog;
using tracktest::TrackTest;

class CZMPluginCarAITest : public TrackTest {
 protected:
  void SetUp() override {
    TrackTest::SetUp();
    CZMPluginCarAI::ResetDriverCount();
  }
  void TearDown() override {
    TrackTest::TearDown();
    // Deleting a driver changes the count, so the reset comes after the base teardown.
    CZMPluginCarAI::ResetDriverCount();
  }
};

TEST_F(CZMPluginCarAITest, KeywordsAndDefaults) {
  Read(
      "class CZMCar{ class CZMPluginCarAI{ } class CZMPluginCarAI{ reactionTime 4 confidence 0.5 actionDelay 2.5 "
      "trackSpeedTolerance 0.75 carSpeedTolerance 0.8 throttleFingerShake 0.2 aggression 1.5 } }");
  ASSERT_TRUE(ErrorLog.empty()) << Errors();
  CMAVOKel* car = top->Last();
  // The casts are unchecked and rely on script order: the bare plug-in is the first child, the
  // tuned one the next.
  auto* plain = static_cast<CZMPluginCarAI*>(car->First());
  auto* tuned = static_cast<CZMPluginCarAI*>(car->Next(plain));
  const struct {
    const char* what;
    f32 plain, tuned;
  } values[] = {
      {"reactionTime", f32(plain->reactionTime), f32(tuned->reactionTime)},
      {"confidence", plain->confidence, tuned->confidence},
      {"actionDelay", plain->actionDelay, tuned->actionDelay},
      {"trackSpeedTolerance", plain->trackSpeedTolerance, tuned->trackSpeedTolerance},
      {"carSpeedTolerance", plain->carSpeedTolerance, tuned->carSpeedTolerance},
      {"throttleFingerShake", plain->throttleFingerShake, tuned->throttleFingerShake},
      {"aggression", plain->aggression, tuned->aggression},
  };
  // Both arrays are matched to the table by position, so a new row needs its number at the same
  // index in each.
  const f32 defaults[] = {1.0f, 0.925f, 1.0f, 0.9f, 1.0f, 0.0f, 0.0f};
  const f32 set[] = {4.0f, 0.5f, 2.5f, 0.75f, 0.8f, 0.2f, 1.5f};
  for (std::size_t i = 0; i < std::size(values); ++i) {
    EXPECT_EQ(values[i].plain, defaults[i]) << values[i].what;
    EXPECT_EQ(values[i].tuned, set[i]) << values[i].what;
  }
  EXPECT_EQ(plain->actionTimer, 0.0f);
  EXPECT_EQ(plain->stoppedTime, 0.0f);
  EXPECT_EQ(plain->noticedPickUp, 0);
  EXPECT_EQ(plain->GetEnableStage(), MAVO_PRESTAGE1);
  EXPECT_FALSE(static_cast<CZMCar*>(car)->IsHumanDriven());
}

TEST_F(CZMPluginCarAITest, DriversCountAndCloseUpTheTurnOrder) {
  CMAVOKel* car = CZMCar::Create(top);
  CMAVOKel* drivers[3];
  for (u32 i = 0; i < 3; ++i) {
    drivers[i] = CZMPluginCarAI::Create(car);
    EXPECT_EQ(drivers[i]->GetParent(), car);
    EXPECT_EQ(static_cast<CZMPluginCarAI*>(drivers[i])->GetIndex(), i);
  }
  EXPECT_EQ(CZMPluginCarAI::GetDriverCount(), 3u);
  // A deletion moves the later drivers down one; a newcomer takes the
  // count.
  delete drivers[0];
  EXPECT_EQ(CZMPluginCarAI::GetDriverCount(), 2u);
  EXPECT_EQ(static_cast<CZMPluginCarAI*>(drivers[1])->GetIndex(), 0u);
  EXPECT_EQ(static_cast<CZMPluginCarAI*>(drivers[2])->GetIndex(), 1u);
  auto* late = static_cast<CZMPluginCarAI*>(CZMPluginCarAI::Create(car));
  EXPECT_EQ(late->GetIndex(), 2u);
  EXPECT_EQ(CZMPluginCarAI::GetDriverCount(), 3u);
  // The car takes its three remaining drivers with it, which brings the count from 3 to 0.
  delete car;
  EXPECT_EQ(CZMPluginCarAI::GetDriverCount(), 0u);
}

}  // namespace
