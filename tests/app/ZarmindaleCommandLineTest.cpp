// The program's command line as a user meets it: options and their values,
// the folders it checks before the first frame, the data-folder search and
// the clean stop on SIGINT and SIGTERM.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/CommandLineSupport.h"

namespace {

const std::string kProgram = ZM_TEST_ZARMINDALE;

class ZarmindaleCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Write("disc/readme.txt", "data");
    folder_.Write("file.txt", "not a folder");
  }
  ProgramFolder folder_;
};

TEST_F(ZarmindaleCommandLineTest, EachCaseHasItsExitCodeAndFirstLine) {
  ExpectCommandLineCases(
      folder_, kProgram,
      {
          {{"--version"}, 0, "zarmindale " ZM_TEST_VERSION, ""},
          {{"--help"}, 0, "usage: zarmindale [options]", ""},
          {{"--frames"}, 2, "", "zarmindale: --frames needs a value (N)"},
          {{"--frames", "-1"}, 2, "", "zarmindale: --frames '-1' is not a whole number from 1 up"},
          {{"--frames", ""}, 2, "", "zarmindale: --frames '' is not a whole number from 1 up"},
          {{"--frames", "0"}, 2, "", "zarmindale: --frames '0' is not a whole number from 1 up"},
          {{"--frames", "18446744073709551616"},
           2,
           "",
           "zarmindale: --frames '18446744073709551616' is not a whole number from 1 up"},
          {{"--frames", "3x"}, 2, "", "zarmindale: --frames '3x' is not a whole number from 1 up"},
          {{"--frames", " 3"}, 2, "", "zarmindale: --frames ' 3' is not a whole number from 1 up"},
          {{"--fast"}, 2, "", "zarmindale: unknown option '--fast' (see --help)"},
          {{"--data", "file.txt"}, 1, "", "zarmindale: --data 'file.txt' is not a folder"},
          {{"--data", "missing"}, 1, "", "zarmindale: --data 'missing' is not a folder"},
          {{"--data", "disc", "--card", "file.txt"}, 1, "", "zarmindale: --card 'file.txt' is not a folder"},
          {{"--data", "disc", "--dump-frames", "file.txt/frames"},
           1,
           "",
           "zarmindale: --dump-frames 'file.txt/frames' cannot be created"},
          {{"--data", "disc", "--dump-frames", "file.txt"},
           1,
           "",
           "zarmindale: --dump-frames 'file.txt' is not a folder"},
          {{"--data", "disc", "--headless", "--frames", "2"},
           0,
           "",
           "zarmindale: data disc, card in memory, deterministic clock, headless"},
          {{"--data", "disc", "--headless", "--frames", "1", "--card", "saves", "--dump-frames", "frames"},
           0,
           "",
           "zarmindale: data disc, card saves, deterministic clock, headless"},
      });
}

TEST_F(ZarmindaleCommandLineTest, DataFolderIsTheFirstThatExistsOfLocalUserAndSystem) {
  if (std::filesystem::exists("/usr/share/games/zarmindale")) GTEST_SKIP() << "a system data folder is installed";
  const std::string xdg = folder_.Path("xdg");
  const std::vector<std::string> args = {"--headless", "--frames", "1"};

  ProgramRun run = folder_.Run(kProgram, args, {{"XDG_DATA_HOME", xdg}});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(FirstLine(run.err), "zarmindale: no data folder found (looked in ./data, " + xdg +
                                    "/zarmindale, /usr/share/games/zarmindale); give one with --data DIR");

  folder_.Write("xdg/zarmindale/readme.txt", "user data");
  run = folder_.Run(kProgram, args, {{"XDG_DATA_HOME", xdg}});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(FirstLine(run.err), "zarmindale: data " + xdg + "/zarmindale, card in memory, deterministic clock, headless");

  folder_.Write("data/readme.txt", "local data");
  run = folder_.Run(kProgram, args, {{"XDG_DATA_HOME", xdg}});
  EXPECT_EQ(FirstLine(run.err), "zarmindale: data ./data, card in memory, deterministic clock, headless");

  // Without XDG_DATA_HOME the user's folder is under ~/.local/share.
  run = folder_.Run(kProgram, args, {{"XDG_DATA_HOME", ""}, {"HOME", folder_.Path("home")}});
  EXPECT_EQ(FirstLine(run.err), "zarmindale: data ./data, card in memory, deterministic clock, headless");
  folder_.Write("home/.local/share/zarmindale/readme.txt", "user data");
  std::filesystem::remove_all(folder_.Path("data"));
  run = folder_.Run(kProgram, args, {{"XDG_DATA_HOME", ""}, {"HOME", folder_.Path("home")}});
  EXPECT_EQ(FirstLine(run.err), "zarmindale: data " + folder_.Path("home") +
                                    "/.local/share/zarmindale, card in memory, deterministic clock, "
                                    "headless");
}

TEST_F(ZarmindaleCommandLineTest, StopSignalsEndAnEndlessHeadlessRunAtAFrameBoundary) {
  const struct {
    int signal;
    int exitCode;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    const ProgramRun run =
        folder_.Run(kProgram, {"--data", "disc", "--headless"}, {}, c.signal, "deterministic clock, headless");
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  }
}

}  // namespace
