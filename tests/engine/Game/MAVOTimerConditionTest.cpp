// The timer condition: firing on the display's clock at most once a frame,
// catching up after a long frame without dropping a firing, idle without a
// positive interval, restarted by a second timer line; its dispatchers are
// fired but never walked.
#include <gtest/gtest.h>

#include <vector>

#include "engine/Game/MAVOTimerCondition.h"
#include "tests/engine/Game/frame_test_support.h"

namespace {

using gametest::Calls;
using gametest::FrameTest;

struct TimerCase {
  const char* what;
  const char* timerLine;    // read at clock 0
  std::vector<f32> frames;  // the clock at the start of each frame
  int restartFrame;         // before this frame's walk a second line is read (-1: none)
  const char* restartLine;
  const char* fired;  // '1' for each frame in which it fired
};

TEST_F(FrameTest, TimerFiresOnItsClockAtMostOnceAFrame) {
  const TimerCase cases[] = {
      {"quarter-second frames fire every second frame",
       "timer 0.5",
       {0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f},
       -1,
       nullptr,
       "010101"},
      {"0.375 s frames fire late, each firing moving the due time on by one interval",
       "timer 0.5",
       {0.375f, 0.75f, 1.125f, 1.5f, 1.875f, 2.25f},
       -1,
       nullptr,
       "011101"},
      {"a 2 s frame catches up over four frames",
       "timer 0.5",
       {2.0f, 2.0625f, 2.125f, 2.1875f, 2.25f},
       -1,
       nullptr,
       "11110"},
      {"an interval of 0 never fires", "timer 0", {0.25f, 1.0f, 5.0f}, -1, nullptr, "000"},
      {"a negative interval never fires", "timer -1", {0.25f, 1.0f, 5.0f}, -1, nullptr, "000"},
      {"no timer line never fires", "", {0.25f, 1.0f, 5.0f}, -1, nullptr, "000"},
      {"a second line restarts the count from the current time",
       "timer 0.5",
       {0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f},
       1,
       "timer 0.5",
       "000101"},
      {"a second line with 0 stops it", "timer 0.5", {0.5f, 1.0f, 1.5f}, 1, "timer 0", "100"},
  };
  CMAVONDLInterface* display = CMAVONDLInterface::Get();
  for (const TimerCase& c : cases) {
    SCOPED_TRACE(c.what);
    display->frameStartTime = 0.0f;
    Calls().clear();
    Read(std::string(R"(class CMAVOTimerCondition{ name "t" )") + c.timerLine +
         R"( class CTestDispatcher{ name "d" } })");
    auto* timer = static_cast<CMAVOTimerCondition*>(top->FindByName(CMAVOString("t")));
    ASSERT_NE(timer, nullptr);
    std::string fired;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      display->frameStartTime = c.frames[i];
      if (static_cast<int>(i) == c.restartFrame) Read(c.restartLine, timer);
      Calls().clear();
      timer->RunStage1(MAVO_ALLSTAGES, 0);
      timer->RunStage2(MAVO_ALLSTAGES, 0);
      // Fired or not, the dispatcher is never walked.
      const std::vector<std::string> expected = {"d dispatch"};
      fired += Calls() == expected ? '1' : (Calls().empty() ? '0' : '?');
    }
    EXPECT_EQ(fired, c.fired);
    delete timer;
  }
  EXPECT_TRUE(gametest::ErrorLog.empty()) << gametest::ErrorLog[0];
}

}  // namespace
