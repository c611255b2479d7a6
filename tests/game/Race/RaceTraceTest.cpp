// A race context run headless by the program with --trace-race: the trace
// times the phases in frames of the deterministic 60 Hz clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ScriptRoot.h"
#include "tests/tools/CommandLineSupport.h"

namespace {

const std::string kProgram = ZM_TEST_ZARMINDALE;

struct Change {
  unsigned frame;
  std::string from, to;
  unsigned counter;
};

std::vector<Change> Changes(const std::string& out) {
  std::vector<Change> changes;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    char from[32], to[32];
    Change change;
    if (std::sscanf(line.c_str(), "race: frame %u %31s -> %31s counter %u", &change.frame, from, to, &change.counter) ==
        4) {
      change.from = from;
      change.to = to;
      changes.push_back(change);
    }
  }
  return changes;
}

TEST(RaceTrace, HeadlessRaceWalksThroughItsPhases) {
  ProgramFolder folder;
  std::vector<std::string> args =
      zmtest::WriteScene(folder, "race.kec", "class CZMContextGame{ renderer 640, 480, 0 }\n");
  args.insert(args.end(), {"--frames", "560", "--trace-race"});
  const ProgramRun run = folder.Run(kProgram, args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<Change> changes = Changes(run.out);
  ASSERT_EQ(changes.size(), 5u) << run.out;
  const char* const expected[][2] = {
      {"idle", "Start"}, {"Start", "Preview"}, {"Preview", "Countdown"}, {"Countdown", "Go"}, {"Go", "Racing"}};
  const unsigned counters[] = {2, 5, 3, 0, 0};
  for (size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(changes[i].from, expected[i][0]);
    EXPECT_EQ(changes[i].to, expected[i][1]);
    EXPECT_EQ(changes[i].counter, counters[i]);
  }
  // Two Start frames; five steps of more than a second (60 or 61 frames of
  // 1/60 s, as the summed frame times round), then three; Go for one frame.
  EXPECT_EQ(changes[1].frame - changes[0].frame, 2u);
  EXPECT_GE(changes[2].frame - changes[1].frame, 5u * 60u);
  EXPECT_LE(changes[2].frame - changes[1].frame, 5u * 61u);
  EXPECT_GE(changes[3].frame - changes[2].frame, 3u * 60u);
  EXPECT_LE(changes[3].frame - changes[2].frame, 3u * 61u);
  EXPECT_EQ(changes[4].frame - changes[3].frame, 1u);
}

}  // namespace
