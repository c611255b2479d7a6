// The reset button over deterministic ticks with a fake button: nothing
// while it is held, a reset at the first poll after the release, held back
// by a save in progress (also one that starts after the alarm's check), one
// alarm for any number of handlers, the video blanked before the restart.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/os/OSHost.h"
#include "tests/game/core/startup/startup_test_support.h"
#include "tests/support/HooksGuard.h"

namespace {

using startuptest::Root;

struct ResetRecord {
  OSTime time;
  bool black;
};
std::vector<ResetRecord> g_resets;

void RecordReset(int, u32, BOOL) { g_resets.push_back({OSGetTime(), HostVIIsBlack()}); }

class ResetButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Root();
    startuptest::ClearBoot();
    VIInit();
    g_resets.clear();
    resetHooks.emplace(HostGetHooks());
    HostGetHooks().resetSystem = RecordReset;
    HostSetResetButton(false);
    StorageCardBusy = 0;
    top = CMAVOKelScript::Create(Root());
  }
  void TearDown() override {
    delete top;
    HostSetResetButton(false);
    StorageCardBusy = 0;
    resetHooks.reset();
    startuptest::ClearBoot();
    VISetBlack(FALSE);
    VIWaitForRetrace();
  }
  std::optional<zmtest::HooksGuard<HostHooks>> resetHooks;
  CMAVOKel* MakeHandler() { return CMAVOKelSystem::Get()->CreateObject(CMAVOConsoleResetTest::ms_classId, top); }
  // Wait steps until a reset or the limit; the number taken.
  static int StepUntilReset(int limit) {
    for (int step = 1; step <= limit; ++step) {
      HostWaitStep();
      if (!g_resets.empty()) return step;
    }
    return limit + 1;
  }
  // Holds the button for a while, then releases it.
  static void PressAndRelease() {
    HostSetResetButton(true);
    for (int step = 0; step < 12; ++step) HostWaitStep();
    HostSetResetButton(false);
  }

  CMAVOKel* top = nullptr;
  // A poll period is 2.4 steps of 1/60 s: the first poll after a change is
  // at most three steps away.
  static constexpr int kStepsPerPoll = 3;
};

TEST_F(ResetButtonTest, HoldingDoesNothingAndTheReleaseResetsAtTheNextPollWithTheVideoBlack) {
  MakeHandler();
  HostSetResetButton(true);
  for (int step = 0; step < 30; ++step) HostWaitStep();
  EXPECT_TRUE(g_resets.empty());
  EXPECT_EQ(CMAVOConsoleResetTest::ms_buttonState.load(), 1u);
  HostSetResetButton(false);
  EXPECT_LE(StepUntilReset(10), kStepsPerPoll);
  ASSERT_EQ(g_resets.size(), 1u);
  EXPECT_TRUE(g_resets[0].black);
  EXPECT_EQ(CMAVOConsoleResetTest::ms_buttonState.load(), 2u);
  // The alarm has stopped: nothing more happens.
  for (int step = 0; step < 30; ++step) HostWaitStep();
  EXPECT_EQ(g_resets.size(), 1u);
}

TEST_F(ResetButtonTest, ASaveInProgressDefersTheResetUntilItsFlagClears) {
  MakeHandler();
  StorageCardBusy = 1;
  PressAndRelease();
  EXPECT_EQ(StepUntilReset(60), 61);
  StorageCardBusy = 0;
  EXPECT_LE(StepUntilReset(10), kStepsPerPoll);
  EXPECT_EQ(g_resets.size(), 1u);
}

// The alarm found no save and asked for the reset during a wait inside the
// interrupt lock (no safe point); a save then starts on the main thread
// before its next safe point. The save finishes first.
TEST_F(ResetButtonTest, ASaveThatStartsAfterTheAlarmsCheckIsNotCutOff) {
  MakeHandler();
  PressAndRelease();
  {
    OSInterruptGuard locked;
    for (int step = 0; step < kStepsPerPoll; ++step) HostWaitStep();
  }
  ASSERT_EQ(CMAVOConsoleResetTest::ms_resetRequested.load(), 1u);
  ASSERT_TRUE(g_resets.empty());
  StorageCardBusy = 1;  // the save begins
  HostWaitStep();       // the card write's waits
  HostNoteFrame();
  EXPECT_TRUE(g_resets.empty());
  StorageCardBusy = 0;  // the save is complete
  HostNoteFrame();
  EXPECT_EQ(g_resets.size(), 1u);
}

TEST_F(ResetButtonTest, ASecondHandlerMakesNoSecondAlarm) {
  MakeHandler();
  MakeHandler();
  EXPECT_EQ(CMAVOConsoleResetTest::ms_setupCount.load(), 1u);
  EXPECT_EQ(CMAVOConsoleResetTest::ms_setupPending.load(), 0u);
  PressAndRelease();
  StepUntilReset(10);
  for (int step = 0; step < 30; ++step) HostWaitStep();
  EXPECT_EQ(g_resets.size(), 1u);
}

}  // namespace
