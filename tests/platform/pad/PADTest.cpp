// The controller layer: reads, clamping, motors, pad-state scripts and the
// recorder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pad/PADHost.h"

namespace {

class PadLayer : public ::testing::Test {
 protected:
  void SetUp() override { HostPadResetForTest(); }
  void TearDown() override { HostPadResetForTest(); }

  // N reads of the layer, each as four formatted states.
  static std::vector<std::string> Reads(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
      PADStatus status[PAD_MAX_CONTROLLERS];
      PADRead(status);
      std::string line;
      for (const PADStatus& s : status) line += "[" + HostPadFormatState(s) + "]";
      out.push_back(line);
    }
    return out;
  }
};

PADStatus Pad(u16 buttons, s8 sx = 0, s8 sy = 0, s8 cx = 0, s8 cy = 0, u8 tl = 0, u8 tr = 0) {
  PADStatus s;
  s.button = buttons;
  s.stickX = sx;
  s.stickY = sy;
  s.substickX = cx;
  s.substickY = cy;
  s.triggerLeft = tl;
  s.triggerRight = tr;
  return s;
}

PADStatus Err(s8 err) {
  PADStatus s;
  s.err = err;
  return s;
}

TEST(PadScript, GoodLinesParse) {
  static const struct {
    const char* line;
    u64 read;
    s32 port;
    PADStatus status;
  } kCases[] = {
      {"0 0", 0, 0, Pad(0)},
      {"12 3 none", 12, 3, Err(PAD_ERR_NO_CONTROLLER)},
      {"12 1 notready  # a comment", 12, 1, Err(PAD_ERR_NOT_READY)},
      {"  40\t2 transfer\r", 40, 2, Err(PAD_ERR_TRANSFER)},
      {"7 0 left right down up z r l a b x y start", 7, 0, Pad(0x1F7F)},
      {"7 0 a stick=-128,127 cstick=59,-59 trig=0,255", 7, 0, Pad(PAD_BUTTON_A, -128, 127, 59, -59, 0, 255)},
      {"99999999999 1 start start", 99999999999ULL, 1, Pad(PAD_BUTTON_START)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    HostPadScript script;
    std::string error;
    ASSERT_TRUE(script.Parse(c.line, "s.pad", &error)) << error;
    ASSERT_EQ(script.Lines().size(), 1u);
    EXPECT_EQ(script.Lines()[0].read, c.read);
    EXPECT_EQ(script.Lines()[0].port, c.port);
    EXPECT_EQ(script.Lines()[0].status, c.status);
  }
  HostPadScript empty;
  EXPECT_TRUE(empty.Parse("# nothing\n\n   \n", "e.pad", nullptr));
  EXPECT_TRUE(empty.Lines().empty());
}

TEST(PadScript, HostileLinesStopWithFileLineAndReason) {
  static const struct {
    const char* text;
    const char* error;
  } kCases[] = {
      {"0 0 jump", "h.pad:1: unknown word 'jump'"},
      {"0 0\n1 4 a", "h.pad:2: PORT '4' is not a port from 0 to 3"},
      {"0 -1", "h.pad:1: PORT '-1' is not a port from 0 to 3"},
      {"0 0 stick=128,0", "h.pad:1: 'stick=128,0' needs two numbers from -128 to 127"},
      {"0 0 cstick=0,-129", "h.pad:1: 'cstick=0,-129' needs two numbers from -128 to 127"},
      {"0 0 trig=-1,0", "h.pad:1: 'trig=-1,0' needs two numbers from 0 to 255"},
      {"0 0 trig=256,0", "h.pad:1: 'trig=256,0' needs two numbers from 0 to 255"},
      {"0 0 stick=1", "h.pad:1: 'stick=1' needs two numbers from -128 to 127"},
      {"0 0 stick=1,2,3", "h.pad:1: 'stick=1,2,3' needs two numbers from -128 to 127"},
      {"0 0 stick=,", "h.pad:1: 'stick=,' needs two numbers from -128 to 127"},
      {"0 0 stick=99999999999999999999999,0", "h.pad:1: 'stick=99999999999999999999999,0' needs two numbers"},
      {"0 0 speed=3", "h.pad:1: unknown word 'speed=3'"},
      {"0 0 none a", "h.pad:1: 'none' stands alone"},
      {"5 0\n4 1", "h.pad:2: READ 4 goes back before 5"},
      {"-1 0", "h.pad:1: READ '-1' is not a read number"},
      {"x 0", "h.pad:1: READ 'x' is not a read number"},
      {"1e3 0", "h.pad:1: READ '1e3' is not a read number"},
      {"3", "h.pad:1: a line needs READ and PORT"},
      {"0 0\n@lap\n", "h.pad:2: unknown marker '@lap'"},
      {"@race 4\n", "h.pad:1: '@race' stands alone"},
      {"@race\n5 0\n4 1", "h.pad:3: READ 4 goes back before 5"},
      {"@reset x\n", "h.pad:1: '@reset' stands alone"},
      {"@reset\n5 0\n4 1", "h.pad:3: READ 4 goes back before 5"},
      {"@page\n", "h.pad:1: '@page' needs a page name"},
      {"@page  \t # only a comment\n", "h.pad:1: '@page' needs a page name"},
      {"@page main_page\n5 0\n4 1", "h.pad:3: READ 4 goes back before 5"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    HostPadScript script;
    std::string error;
    EXPECT_FALSE(script.Parse(c.text, "h.pad", &error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_TRUE(script.Lines().empty());
  }
  HostPadScript script;
  std::string error;
  EXPECT_FALSE(script.Parse("0 0\n0 0 " + std::string(300, 'a'), "long.pad", &error));
  EXPECT_EQ(error, "long.pad:2: line longer than 256 characters");
  EXPECT_FALSE(script.Load("/nonexistent/dir/x.pad", &error));
  EXPECT_EQ(error, "/nonexistent/dir/x.pad: cannot be read");
  // A script is a regular file of at most the cap (a sparse file past it
  // costs nothing to make).
  const std::string huge = testing::TempDir() + "pad_huge_test.pad";
  { std::ofstream(huge) << "0 0 a\n"; }
  ASSERT_EQ(::truncate(huge.c_str(), off_t(HostPadScript::kMaxFileBytes) + 1), 0);
  const struct {
    std::string path;
    std::string error;
  } kRefused[] = {
      {"/dev/zero", "/dev/zero: is not a regular file"},
      {"/tmp", "/tmp: is a folder, not a file"},
      {huge, huge + ": is larger than 67108864 bytes"},
  };
  for (const auto& c : kRefused) {
    EXPECT_FALSE(script.Load(c.path, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(script.Lines().empty());
  }
  std::remove(huge.c_str());
}

TEST_F(PadLayer, WithoutASourcePortZeroHasAnIdleController) {
  EXPECT_EQ(Reads(1), std::vector<std::string>{"[][none][none][none]"});
}

TEST_F(PadLayer, AScriptDeliversEachStateFromItsRead) {
  HostPadScript script;
  ASSERT_TRUE(
      script.Parse("1 1 a\n"
                   "3 0 none\n"
                   "3 1 b stick=10,-10\n"
                   "3 1 x          # the later line of a read wins\n"
                   "4 2 transfer\n",
                   "run.pad", nullptr));
  HostPadSetSource(&script);
  EXPECT_EQ(Reads(6), (std::vector<std::string>{
                          "[][none][none][none]",
                          "[][a][none][none]",
                          "[][a][none][none]",
                          "[none][x][none][none]",
                          "[none][x][transfer][none]",
                          "[none][x][transfer][none]",
                      }));
  EXPECT_EQ(HostPadReadCount(), 6u);
}

// A race part's reads count from the read of its race's first frame,
// however late that comes: the same script gives the same states around
// the race whether the race begins at read 3 or read 7. Lines wait for
// their race (the second part for the second race), a part's READs may
// start again below the lines before it, and lines of different parts
// come in the order of the reads they fall on.
TEST_F(PadLayer, RacePartsCountFromTheReadOfTheirRacesFirstFrame) {
  const std::string text =
      "0 0 start\n"
      "2 0\n"
      "9 1 y          # counted from read 0, whenever the race begins\n"
      "@race\n"
      "0 0 a\n"
      "2 0 b\n"
      "@race          # the second race\n"
      "1 0 x\n";
  for (u64 raceAt : {3u, 7u}) {
    SCOPED_TRACE(raceAt);
    HostPadResetForTest();
    HostPadScript script;
    ASSERT_TRUE(script.Parse(text, "race.pad", nullptr));
    ASSERT_EQ(script.Lines().size(), 6u);
    EXPECT_EQ(script.Lines()[3].race, 1u);
    EXPECT_EQ(script.Lines()[5].race, 2u);
    HostPadSetSource(&script);
    std::vector<std::string> reads = Reads(int(raceAt) + 1);  // the race's first frame reads raceAt
    HostPadMarkRace();
    for (const std::string& r : Reads(6)) reads.push_back(r);
    for (u64 r = 0; r < reads.size(); ++r) {
      SCOPED_TRACE(r);
      // Port 0: the start press, idle, then the race's a (its first frame
      // had read before the race began, so from the read after) and b two
      // reads after the race's; the second race never begins: no x.
      const char* port0 = r < 2 ? "start" : r <= raceAt ? "" : r < raceAt + 2 ? "a" : "b";
      EXPECT_EQ(reads[r].substr(0, reads[r].find(']') + 1), std::string("[") + port0 + "]");
      EXPECT_EQ(reads[r].find("[y]") != std::string::npos, r >= 9);
    }
    // The second race: its part's READ 1 is the read after its first frame's.
    HostPadMarkRace();
    EXPECT_EQ(Reads(1).back().substr(0, 3), "[x]");
  }
}

// A page part's reads count from the read of the frame in which its page
// was first shown after the part before it began: a showing before then,
// or of another page, starts nothing. Steps: "rN" N reads, "R" a race's
// first frame, "p:NAME" a page shown; each read gives port 0's state.
TEST_F(PadLayer, PagePartsCountFromTheFirstShowingOfTheirPageAfterThePartBefore) {
  const struct {
    const char* what;
    const char* script;
    std::vector<std::string> steps;
    std::string port0;  // one state a read, '-' idle
  } kCases[] = {
      {"from its page's read", "@page main_page\n0 0 a\n2 0 b\n", {"r3", "p:main_page", "r4"}, "---abbb"},
      {"another page starts nothing", "@page main_page\n0 0 a\n", {"r2", "p:car_page", "r3"}, "-----"},
      {"a name with a blank", "@page Ingame menu\n1 0 a\n", {"r1", "p:Ingame menu", "r3"}, "-aaa"},
      {"not from a showing before the race part",
       "@race\n0 0 x\n@page results\n1 0 b\n",
       {"r1", "p:results", "r1", "R", "r2", "p:results", "r3"},
       "--xxbbb"},
      {"the same page twice: its second showing",
       "@page track_page\n0 0 a\n@page track_page\n0 0 b\n",
       {"r1", "p:track_page", "r2", "p:track_page", "r2"},
       "-aabb"},
      {"a page part waits for the page part before",
       "@page car_page\n0 0 a\n@page track_page\n0 0 b\n",
       {"r1", "p:track_page", "r1", "p:car_page", "r1", "p:track_page", "r1"},
       "--ab"},
      {"parts of pages and absolute lines in read order",
       "0 0 y\n4 0 x\n@page main_page\n1 0 a\n",
       {"r1", "p:main_page", "r5"},
       "yaaaxx"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    HostPadResetForTest();
    HostPadScript script;
    std::string error;
    ASSERT_TRUE(script.Parse(c.script, "page.pad", &error)) << error;
    HostPadSetSource(&script);
    std::string port0;
    for (const std::string& step : c.steps) {
      if (step == "R") {
        HostPadMarkRace();
      } else if (step.rfind("p:", 0) == 0) {
        HostPadMarkPage(step.substr(2));
      } else {
        for (const std::string& r : Reads(std::stoi(step.substr(1)))) {
          const std::string state = r.substr(1, r.find(']') - 1);
          port0 += state.empty() ? "-" : state;
        }
      }
    }
    EXPECT_EQ(port0, c.port0);
  }
  HostPadScript named;
  ASSERT_TRUE(named.Parse("@page  Ingame menu  # the pause menu\n", "n.pad", nullptr));
  ASSERT_EQ(named.Parts().size(), 2u);
  EXPECT_EQ(named.Parts()[1].kind, HostPadScript::Part::kPage);
  EXPECT_EQ(named.Parts()[1].page, "Ingame menu");
}

// A program started again after its K-th reset plays the lines after the
// K-th "@reset" alone, counted from its own start (its races too); a script
// without "@reset" plays whole in every program.
TEST_F(PadLayer, ResetPartsPlayInTheProgramStartedAgainAfterTheirReset) {
  const std::string text =
      "0 0 start\n"
      "@race\n"
      "1 0 a\n"
      "@reset\n"
      "0 1 b          # counted from the new program's start\n"
      "@race\n"
      "1 1 x\n"
      "@reset\n"
      "2 2 y\n";
  const struct {
    u32 resets;
    std::vector<std::string> reads;  // three reads, the race marked after the first
  } kCases[] = {
      {0, {"[start][none][none][none]", "[a][none][none][none]", "[a][none][none][none]"}},
      {1, {"[][b][none][none]", "[][x][none][none]", "[][x][none][none]"}},
      {2, {"[][none][none][none]", "[][none][none][none]", "[][none][y][none]"}},
      {3, {"[][none][none][none]", "[][none][none][none]", "[][none][none][none]"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.resets);
    HostPadResetForTest();
    HostPadScript script;
    ASSERT_TRUE(script.Parse(text, "reset.pad", nullptr));
    EXPECT_EQ(script.Lines()[1].reset, 0u);
    EXPECT_EQ(script.Lines()[3].reset, 1u);
    EXPECT_EQ(script.Lines()[3].race, 1u);
    script.KeepResetPart(c.resets);
    HostPadSetSource(&script);
    std::vector<std::string> reads = Reads(1);
    HostPadMarkRace();
    for (const std::string& r : Reads(2)) reads.push_back(r);
    EXPECT_EQ(reads, c.reads);
  }
  HostPadResetForTest();
  HostPadScript whole;
  ASSERT_TRUE(whole.Parse("0 0 start\n1 0 a\n", "old.pad", nullptr));
  whole.KeepResetPart(1);
  HostPadSetSource(&whole);
  EXPECT_EQ(Reads(2), (std::vector<std::string>{"[start][none][none][none]", "[a][none][none][none]"}));
}

TEST_F(PadLayer, ARecordedRunReplaysTheSameReads) {
  HostPadScript original;
  ASSERT_TRUE(
      original.Parse("0 1 a trig=200,3\n"
                     "2 0 stick=100,-100 cstick=-60,60 start\n"
                     "2 3 notready\n"
                     "5 0 none\n"
                     "6 1 transfer\n"
                     "7 1 none\n",
                     "original.pad", nullptr));
  HostPadSetSource(&original);
  const std::string path = testing::TempDir() + "pad_record_test.pad";
  std::string error;
  ASSERT_TRUE(HostPadStartRecording(path, &error)) << error;
  const std::vector<std::string> recorded = Reads(9);
  HostPadStopRecording();

  HostPadResetForTest();
  HostPadScript replay;
  ASSERT_TRUE(replay.Load(path, &error)) << error;
  HostPadSetSource(&replay);
  EXPECT_EQ(Reads(9), recorded);
  // Out-of-range values are recorded as read, clamped only by PADClamp.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("2 0 start stick=100,-100 cstick=-60,60\n"), std::string::npos) << text.str();
  std::remove(path.c_str());
  EXPECT_FALSE(HostPadStartRecording("/nonexistent/dir/r.pad", &error));
}

// A recording is written beside its file and renamed over it when it stops:
// the old recording stays whole until then, and a link planted at the
// temporary name is removed, never written through.
TEST_F(PadLayer, ARecordingReplacesItsFileOnlyWhenItStops) {
  const std::string path = testing::TempDir() + "pad_record_replace.pad";
  const std::string victim = testing::TempDir() + "pad_record_victim.txt";
  auto text = [](const std::string& file) {
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  };
  std::ofstream(path) << "old recording\n";
  std::ofstream(victim) << "not a recording\n";
  std::remove((path + ".new").c_str());
  ASSERT_EQ(::symlink(victim.c_str(), (path + ".new").c_str()), 0);
  std::string error;
  ASSERT_TRUE(HostPadStartRecording(path, &error)) << error;
  Reads(3);
  EXPECT_EQ(text(path), "old recording\n");
  ASSERT_TRUE(HostPadStopRecording(&error)) << error;
  EXPECT_EQ(text(victim), "not a recording\n");
  EXPECT_EQ(text(path).rfind("# pad states", 0), 0u) << text(path);
  EXPECT_NE(::access((path + ".new").c_str(), F_OK), 0);
  std::remove(path.c_str());
  std::remove(victim.c_str());
}

// A program started again after a reset goes on from the recording the
// programs before left: their lines first, an "@reset" line for each reset
// they have not recorded yet, then its own reads counted from its start. A
// file with as many "@reset" lines as the resets or more is no part of the
// run and is written anew; so is one without a reset.
TEST_F(PadLayer, ARecordingAfterAResetGoesOnFromTheRecordingBefore) {
  const std::string comment = "# pad states delivered by each read: READ PORT STATE\n";
  const std::string idle = "0 0\n0 1 none\n0 2 none\n0 3 none\n";
  const std::string first = comment + idle + "5 0 a\n";
  const struct {
    const char* name;
    bool file;
    std::string before;
    u32 resets;
    std::string expected;
  } cases[] = {
      {"after the first reset", true, first, 1, first + "@reset\n" + idle},
      {"after the second reset", true, first + "@reset\n" + idle, 2, first + "@reset\n" + idle + "@reset\n" + idle},
      {"a last line without its end", true, "0 0 a", 1, "0 0 a\n@reset\n" + idle},
      {"a file of a later run's part", true, first + "@reset\n", 1, comment + "@reset\n" + idle},
      {"no file, after the second reset", false, "", 2, comment + "@reset\n@reset\n" + idle},
      {"no reset", true, first, 0, comment + idle},
  };
  const std::string path = testing::TempDir() + "pad_record_reset.pad";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostPadResetForTest();
    std::remove(path.c_str());
    if (c.file) std::ofstream(path) << c.before;
    std::string error;
    ASSERT_TRUE(HostPadStartRecording(path, &error, c.resets)) << error;
    Reads(2);
    ASSERT_TRUE(HostPadStopRecording(&error)) << error;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), c.expected);
  }
  std::remove(path.c_str());
}

TEST_F(PadLayer, ClampLimitsEveryFieldToThePadsRanges) {
  static const struct {
    PADStatus in;
    PADStatus out;
  } kCases[] = {
      {Pad(0, 127, -128, 127, -128, 255, 128), Pad(0, 78, -78, 59, -59, 127, 127)},
      {Pad(0x1000, 78, -78, 59, -59, 127, 0), Pad(0x1000, 78, -78, 59, -59, 127, 0)},
      {Pad(0, 79, 0, -60, 0, 0, 0), Pad(0, 78, 0, -59, 0, 0, 0)},
  };
  for (const auto& c : kCases) {
    PADStatus status[PAD_MAX_CONTROLLERS] = {c.in, c.in, c.in, c.in};
    PADClamp(status);
    for (const PADStatus& s : status) EXPECT_EQ(s, c.out) << HostPadFormatState(c.in);
  }
}

TEST_F(PadLayer, MotorsRunUntilStoppedOrTheirPortIsReset) {
  PADControlMotor(1, PAD_MOTOR_RUMBLE);
  PADControlMotor(2, PAD_MOTOR_RUMBLE);
  PADControlMotor(3, PAD_MOTOR_RUMBLE);
  PADControlMotor(7, PAD_MOTOR_RUMBLE);  // no such channel
  EXPECT_TRUE(HostPadMotorOn(1));
  PADControlMotor(1, 0);  // not a command
  EXPECT_TRUE(HostPadMotorOn(1));
  PADControlMotor(1, PAD_MOTOR_STOP_HARD);
  EXPECT_FALSE(HostPadMotorOn(1));
  PADReset(PADChannelBit(2));
  EXPECT_FALSE(HostPadMotorOn(2));
  EXPECT_TRUE(HostPadMotorOn(3));
  PADRecalibrate(PAD_ALL_CHANNELS);
  EXPECT_FALSE(HostPadMotorOn(3));
  const std::vector<HostPadCall> calls = HostPadCalls();
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[3], (HostPadCall{HostPadCall::kControlMotor, 7, PAD_MOTOR_RUMBLE}));
  EXPECT_EQ(calls[6], (HostPadCall{HostPadCall::kReset, 0x20000000u}));
  EXPECT_EQ(calls[7], (HostPadCall{HostPadCall::kRecalibrate, 0xF0000000u}));
}

}  // namespace
