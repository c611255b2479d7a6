// The program's command line as a user meets it: options and their values,
// the folders it checks before the first frame, the data-folder search and
// the clean stop on SIGINT and SIGTERM.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "NiMain/Pak/MAVOPakBuilder.h"
#include "tests/game/Race/race_fixture_data.h"
#include "tests/support/AudioProbe.h"
#include "tests/support/ProgramWalk.h"
#include "tests/tools/CommandLineSupport.h"
#include "tests/tools/OutputTargets.h"

namespace {

const std::string kProgram = ZM_TEST_ZARMINDALE;

// The memory card's banner the start-up needs on the data root.
std::string Banner() { return "BNR1" + std::string(6492, '\0'); }

class ZarmindaleCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Write("disc/opening.bnr", Banner());
    folder_.Write("file.txt", "not a folder");
  }
  // The race fixture's disc under "race" with the camera script given, a
  // race of two human cars (cars 11 and 12 of the database, driven by
  // players one and two; three laps, which cheat 2 makes one) in race.kec,
  // and a pad script that holds both accelerators from well after the start
  // signal (a press in the countdown is a false start); the walk's
  // arguments.
  std::vector<std::string> WriteTwoPlayerRace(const std::string& cameras) {
    racefixture::WriteRaceFixtureData(folder_.Path("race"));
    folder_.Write("race/opening.bnr", Banner());
    folder_.Write("race/scripts/cameras/camsplit2.kec", cameras);
    folder_.Write("race/race.kec", racefixture::RaceDefinitionText({{"", "", 11, 1}, {"", "", 12, 2}}, 2, 3));
    folder_.Write("pads.txt", "1 1\n520 0 a\n520 1 a\n");
    return {"--data", "race", "--race", "race.kec", "--pad-script", "pads.txt", "--trace-race"};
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
          {{"--data", "disc", "--race", "race.kec", "--script", "scene.kec"},
           2,
           "",
           "zarmindale: --race and --script cannot be used together"},
          {{"--script", "scene.kec", "--race", "race.kec"},
           2,
           "",
           "zarmindale: --race and --script cannot be used together"},
          {{"--race"}, 2, "", "zarmindale: --race needs a value (FILE)"},
          {{"--data", "file.txt"}, 1, "", "zarmindale: no data root 'file.txt' (give the game's disc with --data DIR)"},
          {{"--data", "missing"}, 1, "", "zarmindale: no data root 'missing' (give the game's disc with --data DIR)"},
          {{"--data", "disc", "--press-reset", "x"}, 2, "", "zarmindale: --press-reset 'x' is not a whole number"},
          {{"--data", "disc", "--press-reset", "1.5"}, 2, "", "zarmindale: --press-reset '1.5' is not a whole number"},
          {{"--data", "disc", "--press-reset", "reset+5"},
           2,
           "",
           "zarmindale: --press-reset 'reset+5' is not a whole number up to 4294967295 or race+N"},
          {{"--data", "disc", "--press-reset", "race0+5"},
           2,
           "",
           "zarmindale: --press-reset 'race0+5' is not a whole number up to 4294967295 or race+N"},
          {{"--data", "disc", "--resets", "-1"}, 2, "", "zarmindale: --resets '-1' is not a whole number up to 65535"},
          {{"--data", "disc", "--frames", "reset+0"},
           2,
           "",
           "zarmindale: --frames 'reset+0' is not a whole number from 1 up, race+N, reset+N or reset+race+N"},
          {{"--data", "disc", "--frames", "resetx+5"},
           2,
           "",
           "zarmindale: --frames 'resetx+5' is not a whole number from 1 up, race+N, reset+N or reset+race+N"},
          // a race of a reset's program: the reset first, then the race
          {{"--data", "disc", "--frames", "race+reset+5"},
           2,
           "",
           "zarmindale: --frames 'race+reset+5' is not a whole number from 1 up, race+N, reset+N or reset+race+N"},
          {{"--data", "disc", "--dump-frames", "frames", "--dump-at", "reset+race2"},
           2,
           "",
           "zarmindale: --dump-at 'reset+race2' is not a list of whole numbers, race+N, reset+N or reset+race+N "
           "separated by commas"},
          {{"--data", "disc", "--frames", "reset2+race+5", "--press-reset", "3"},
           2,
           "",
           "zarmindale: --frames counts from reset 2, which does not come (give --press-reset)"},
          {{"--data", "disc", "--card-out", "C,10,5"},
           2,
           "",
           "zarmindale: --card-out 'C,10,5' is not A or B and two whole numbers from 1 up"},
          {{"--data", "disc", "--card-out", "A,0,5"},
           2,
           "",
           "zarmindale: --card-out 'A,0,5' is not A or B and two whole numbers from 1 up"},
          {{"--data", "disc", "--card-out", "B,10"},
           2,
           "",
           "zarmindale: --card-out 'B,10' is not A or B and two whole numbers from 1 up"},
          {{"--data", "disc", "--card", "file.txt"}, 1, "", "zarmindale: --card 'file.txt' is not a folder"},
          {{"--data", "disc", "--dump-frames", "file.txt/frames"},
           1,
           "",
           "zarmindale: --dump-frames 'file.txt/frames' cannot be created"},
          {{"--data", "disc", "--dump-frames", "file.txt"},
           1,
           "",
           "zarmindale: --dump-frames 'file.txt' is not a folder"},
          {{"--data", "disc", "--frame-hashes"}, 2, "", "zarmindale: --frame-hashes needs a value (FILE)"},
          {{"--data", "disc", "--frame-hashes", "file.txt/hashes"},
           1,
           "",
           "zarmindale: --frame-hashes 'file.txt/hashes' cannot be created"},
          // Input files that are not regular files, and a capture file that is a folder.
          {{"--data", "disc", "--pad-script", "disc"}, 2, "", "pad script: disc: is a folder, not a file"},
          {{"--data", "disc", "--pad-script", "/dev/zero"}, 2, "", "pad script: /dev/zero: is not a regular file"},
          {{"--data", "disc", "--audio-wav", "disc"},
           2,
           "",
           "zarmindale: --audio-wav 'disc' cannot be written: it is a folder, not a file"},
          {{"--data", "disc", "--pad-record", "disc"},
           2,
           "",
           "zarmindale: --pad-record 'disc' cannot be written: it is a folder, not a file"},
          {{"--data", "disc", "--frame-hashes", "disc"},
           2,
           "",
           "zarmindale: --frame-hashes 'disc' cannot be written: it is a folder, not a file"},
          // A frame limit counted from a reset nothing makes would only wait;
          // a reset at a frame the frame counters cannot reach never comes.
          {{"--data", "disc", "--frames", "reset+5"},
           2,
           "",
           "zarmindale: --frames counts from reset 1, which does not come (give --press-reset)"},
          {{"--data", "disc", "--frames", "reset2+5", "--press-reset", "3"},
           2,
           "",
           "zarmindale: --frames counts from reset 2, which does not come (give --press-reset)"},
          {{"--data", "disc", "--frames", "reset2+5", "--resets", "1"},
           2,
           "",
           "zarmindale: --frames counts from reset 2, which does not come (give --press-reset)"},
          {{"--data", "disc", "--press-reset", "99999999999"},
           2,
           "",
           "zarmindale: --press-reset '99999999999' is not a whole number up to 4294967295 or race+N"},
          {{"--data", "disc", "--press-reset", "race+4294967296"},
           2,
           "",
           "zarmindale: --press-reset 'race+4294967296' is not a whole number up to 4294967295 or race+N"},
          {{"--data", "disc", "--headless", "--frames", "2", "--press-reset", "4294967295"},
           0,
           "",
           "zarmindale: data disc, card in memory, deterministic clock, headless"},
          {{"--data", "disc", "--headless", "--frames", "2"},
           0,
           "",
           "zarmindale: data disc, card in memory, deterministic clock, headless"},
          {{"--data", "disc", "--headless", "--frames", "1", "--card", "saves", "--dump-frames", "frames"},
           0,
           "",
           "zarmindale: data disc, card saves, deterministic clock, headless"},
          // The drawing threads: the last count given holds; a missing or
          // invalid count stops the program before anything runs.
          {{"--data", "disc", "--headless", "--gx-threads", "3", "--frames", "2"},
           0,
           "",
           "zarmindale: data disc, card in memory, deterministic clock, headless"},
          {{"--data", "disc", "--gx-threads", "2", "--gx-threads", "5", "--headless", "--frames", "1"},
           0,
           "",
           "zarmindale: data disc, card in memory, deterministic clock, headless"},
          {{"--gx-threads"}, 2, "", "zarmindale: --gx-threads needs a value (N)"},
          {{"--gx-threads", "0", "--headless"},
           2,
           "",
           "zarmindale: --gx-threads '0' is not a thread count from 1 to 256"},
          {{"--gx-threads", "4", "--gx-threads", "lots"},
           2,
           "",
           "zarmindale: --gx-threads 'lots' is not a thread count from 1 to 256"},
          {{"--gx-threads", "--headless"},
           2,
           "",
           "zarmindale: --gx-threads '--headless' is not a thread count from 1 to 256"},
          // The fixed pick-up draws: 1 to 100 each, at most 16.
          {{"--data", "disc", "--headless", "--pick-up-draws", "1,100,57", "--frames", "1"},
           0,
           "",
           "zarmindale: data disc, card in memory, deterministic clock, headless"},
          {{"--pick-up-draws"}, 2, "", "zarmindale: --pick-up-draws needs a value (R[,R...])"},
          {{"--pick-up-draws", "0"},
           2,
           "",
           "zarmindale: --pick-up-draws '0' is not a list of up to 16 whole numbers from 1 to 100 separated by commas"},
          {{"--pick-up-draws", "5,101"},
           2,
           "",
           "zarmindale: --pick-up-draws '5,101' is not a list of up to 16 whole numbers from 1 to 100 separated by "
           "commas"},
          {{"--pick-up-draws", "5,,6"},
           2,
           "",
           "zarmindale: --pick-up-draws '5,,6' is not a list of up to 16 whole numbers from 1 to 100 separated by "
           "commas"},
          {{"--pick-up-draws", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17"},
           2,
           "",
           "zarmindale: --pick-up-draws '1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17' is not a list of up to 16 whole "
           "numbers from 1 to 100 separated by commas"},
      });
}

// Standard error of a start with the sample disc, at the title and into a
// race: every line ends with a line end (the sound's " atest 2 btest 2"
// pieces included, which the start-up summary once followed on their line),
// the program's own lines begin their lines, and the disc's waiting reads
// show only with --trace-host.
TEST_F(ZarmindaleCommandLineTest, AStartPrintsWholeLinesAndTheHostTracesOnlyWhenAsked) {
  const std::string disc = ZM_TEST_DISC;
  const struct {
    std::vector<std::string> args;
    bool traces;
  } cases[] = {
      {{"--frames", "60"}, false},
      {{"--race", "data/races/quickrace.kec", "--frames", "race+5"}, false},
      {{"--race", "data/races/quickrace.kec", "--frames", "race+5", "--trace-host"}, true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--headless", "--skip-card-load", "--data", disc};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(args.back());
    const ProgramRun run = folder_.Run(kProgram, args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.back(), '\n') << run.err;
    EXPECT_NE(run.err.find(" atest 2 btest 2\nzarmindale: start-up: "), std::string::npos) << run.err;
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_EQ(line.find("zarmindale:", 1), std::string::npos) << line;
      EXPECT_EQ(line.find("DVD queue:", 1), std::string::npos) << line;
    }
    EXPECT_EQ(run.err.find("\nDVD queue: ") != std::string::npos, c.traces) << run.err;
  }
}

TEST_F(ZarmindaleCommandLineTest, DataFolderIsTheFirstThatExistsOfLocalUserAndSystem) {
  if (std::filesystem::exists("/usr/share/games/zarmindale")) GTEST_SKIP() << "a system data folder is installed";
  const std::string xdg = folder_.Path("xdg");
  const std::vector<std::string> args = {"--headless", "--frames", "1"};

  ProgramRun run = folder_.Run(kProgram, args, {{"XDG_DATA_HOME", xdg}});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(FirstLine(run.err), "zarmindale: no data folder found (looked in ./data, " + xdg +
                                    "/zarmindale, /usr/share/games/zarmindale); give one with --data DIR");

  folder_.Write("xdg/zarmindale/opening.bnr", Banner());
  run = folder_.Run(kProgram, args, {{"XDG_DATA_HOME", xdg}});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(FirstLine(run.err),
            "zarmindale: data " + xdg + "/zarmindale, card in memory, deterministic clock, headless");

  folder_.Write("data/opening.bnr", Banner());
  run = folder_.Run(kProgram, args, {{"XDG_DATA_HOME", xdg}});
  EXPECT_EQ(FirstLine(run.err), "zarmindale: data ./data, card in memory, deterministic clock, headless");

  // Without XDG_DATA_HOME the user's folder is under ~/.local/share.
  run = folder_.Run(kProgram, args, {{"XDG_DATA_HOME", ""}, {"HOME", folder_.Path("home")}});
  EXPECT_EQ(FirstLine(run.err), "zarmindale: data ./data, card in memory, deterministic clock, headless");
  folder_.Write("home/.local/share/zarmindale/opening.bnr", Banner());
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
  // The frame hashes are written to "NAME.new" and renamed over NAME as the
  // program ends normally: after a stop at a frame boundary NAME is there;
  // a process ended at once leaves only "NAME.new".
  namespace fs = std::filesystem;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    const std::string hashes = "hashes-" + std::to_string(c.signal);
    const ProgramRun run = folder_.Run(kProgram, {"--data", "disc", "--headless", "--frame-hashes", hashes}, {},
                                       c.signal, "deterministic clock, headless");
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_TRUE(fs::exists(folder_.Path(hashes))) << "a stop at a frame boundary ends the run normally";
    EXPECT_FALSE(fs::exists(folder_.Path(hashes + ".new")));
  }
  // Two signals taken at once (sent while the program is stopped): the
  // process ends at once with one of their codes, whichever its handlers
  // took second, and never runs on: it writes nothing more.
  const ProgramRun twice = folder_.Run(kProgram, {"--data", "disc", "--headless", "--frame-hashes", "twice"}, {},
                                       SIGINT, "deterministic clock, headless", SIGTERM);
  EXPECT_TRUE(twice.exitCode == 130 || twice.exitCode == 143) << twice.exitCode << " " << twice.err;
  EXPECT_FALSE(fs::exists(folder_.Path("twice"))) << "the second signal ends the process at once";
  EXPECT_TRUE(fs::exists(folder_.Path("twice.new")));
}

// Each file the program writes, into each kind of place (OutputTargets): a
// FIFO or a device is written as the run goes, nothing made in its place and
// nothing truncated; a link's file is replaced beside itself and the link
// stays; a link to nothing and a folder are refused before the first frame
// (exit 2); a write that fails (a full device, a full disc) ends the run
// with exit 1 and a line naming the file and why, the file that was there
// left whole. The sample disc's first three frames.
TEST_F(ZarmindaleCommandLineTest, EachOutputIntoEachKindOfPlaceIsWrittenOrRefusedAsSaid) {
  OutputTargets targets(folder_);
  const struct {
    const char* option;
    const char* begins;  // what the output begins with
  } outputs[] = {{"--audio-wav", "RIFF"}, {"--frame-hashes", "000000 "}, {"--pad-record", "# pad states"}};
  for (const auto& output : outputs) {
    SCOPED_TRACE(output.option);
    for (OutputKind kind : kOutputKinds) {
      const std::string name = std::string(output.option + 2) + "-" + std::to_string(int(kind));
      const std::string path = targets.Make(kind, name);
      if (path.empty()) continue;  // no device nodes here: the FIFO and the link stand for them
      const ProgramRun run =
          targets.Run(kind, kProgram,
                      {"--data", ZM_TEST_DISC, "--headless", "--skip-card-load", "--frames", "3", output.option, path});
      targets.Expect(kind, name, path, run, {2, 1}, output.begins);
    }
  }
}

// The frame dump's folder: a FIFO or a device in its place is not a folder,
// a link to a folder is followed and a link to nothing cannot be made a
// folder (exit 1 before the first frame); on a full disc the dump fails its
// first write or loses its frames, and a frame whose name a folder takes is
// lost: the run names it and ends with exit 1.
TEST_F(ZarmindaleCommandLineTest, TheFrameDumpSaysWhereItCannotGoAndWhatItLost) {
  OutputTargets targets(folder_);
  std::filesystem::create_directories(folder_.Path("frames-real"));
  std::filesystem::create_symlink(folder_.Path("frames-real"), folder_.Path("frames-link"));
  std::filesystem::create_directories(folder_.Path("frames-taken/frame_000001.png"));
  struct Case {
    std::string dir;  // "": cannot be made here
    OutputKind kind;
    int exitCode;
    const char* says;
  };
  const Case cases[] = {
      {targets.Make(OutputKind::Fifo, "frames-fifo"), OutputKind::Fifo, 1, "' is not a folder"},
      {targets.Make(OutputKind::NullDevice, "frames-null"), OutputKind::NullDevice, 1, "' is not a folder"},
      {"frames-link", OutputKind::Link, 0, ""},
      {targets.Make(OutputKind::DanglingLink, "frames-nowhere"), OutputKind::DanglingLink, 1, "' cannot be created"},
      {targets.MakeFullDiscFolder("frames"), OutputKind::FullDisc, 1, ""},
      {"frames-taken", OutputKind::Folder, 1, "' could not be written: 1 frame lost"},
  };
  for (const Case& c : cases) {
    if (c.dir.empty()) continue;
    SCOPED_TRACE(c.dir);
    const ProgramRun run = targets.Run(
        c.kind, kProgram,
        {"--data", ZM_TEST_DISC, "--headless", "--skip-card-load", "--frames", "3", "--dump-frames", c.dir});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.exitCode != 0) {
      EXPECT_NE(run.err.find("zarmindale: --dump-frames '" + c.dir + c.says), std::string::npos) << run.err;
    }
  }
  EXPECT_TRUE(std::filesystem::exists(folder_.Path("frames-real/frame_000002.png")));
  EXPECT_TRUE(std::filesystem::is_symlink(folder_.Path("frames-link")));
  EXPECT_TRUE(std::filesystem::exists(folder_.Path("frames-taken/frame_000002.png")));
  EXPECT_TRUE(std::filesystem::is_directory(folder_.Path("frames-taken/frame_000001.png")));
}

// A card folder whose lock is a link to nothing: the lock can be neither
// taken nor found busy, so it would keep no second program out. Each program
// then says so and keeps its cards in memory only: the image on disc stays
// as it was, and a slot A card made fresh for a missing image is not saved.
TEST_F(ZarmindaleCommandLineTest, ACardFolderWhoseLockCannotBeTakenKeepsItsCardsInMemory) {
  namespace fs = std::filesystem;
  const std::string card = folder_.Path("card");
  const std::vector<std::string> args = {"--headless", "--data", ZM_TEST_DISC, "--card", card, "--frames", "12"};
  ASSERT_EQ(folder_.Run(kProgram, args).exitCode, 0);
  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string image = read(card + "/slot-a.card");
  ASSERT_FALSE(image.empty());
  fs::remove(card + "/card.lock");
  fs::create_symlink(card + "/nowhere", card + "/card.lock");
  const std::string memoryOnly = "CARD: the card folder '" + card + "' cannot be locked ('" + card +
                                 "/card.lock': a link is in its place): its cards are kept in memory only, not saved";
  for (int program = 1; program <= 2; ++program) {
    SCOPED_TRACE(program);
    const ProgramRun run = folder_.Run(kProgram, args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find(memoryOnly), std::string::npos) << run.err;
    EXPECT_EQ(read(card + "/slot-a.card"), image);
  }
  fs::remove(card + "/slot-a.card");
  EXPECT_EQ(folder_.Run(kProgram, args).exitCode, 0);
  EXPECT_FALSE(fs::exists(card + "/slot-a.card"));
  EXPECT_FALSE(fs::exists(card + "/nowhere"));
  EXPECT_TRUE(fs::is_symlink(card + "/card.lock"));
}

// Without a scene script the start-up runs on the data root, which must be
// there and hold the card banner.
TEST_F(ZarmindaleCommandLineTest, TheStartUpNeedsADataRootWithTheBanner) {
  folder_.Write("nobanner/readme.txt", "data");
  std::filesystem::create_directories(folder_.Path("empty"));
  const std::string banner = "' has no '/opening.bnr' (the memory card's banner); give the game's disc with --data DIR";
  ExpectCommandLineCases(
      folder_, kProgram,
      {
          {{"--headless", "--data", "gone"},
           1,
           "",
           "zarmindale: no data root 'gone' (give the game's disc with --data DIR)"},
          {{"--headless", "--data", "nobanner"}, 1, "", "zarmindale: the data root 'nobanner" + banner},
          {{"--headless", "--data", "empty"}, 1, "", "zarmindale: the data root 'empty" + banner},
      });
}

// A data root with the two packs: the start-up reaches its summary, the run
// its frame limit; a reset restarts the program once, which then runs to
// the limit.
// A data root "game" with the banner and the two packs, and the start-up's
// summary line for it.
const char kZarmindaleFixtureSummary[] =
    "zarmindale: start-up: renderer 640 x 480, DATA.PAK mounted, SCRIPTS.PAK mounted, USERINIT.KEC run, "
    "ZMSTUP.KEC run, game database yes, game status yes, Front_End.kec run\n";

void WriteZarmindaleFixtureRoot(ProgramFolder& folder) {
  auto pack = [](const std::vector<MAVOPakBuildEntry>& entries) {
    std::vector<u8> image;
    std::string error;
    EXPECT_TRUE(MAVOPakBuild(entries, &image, &error)) << error;
    return std::string(image.begin(), image.end());
  };
  auto bytes = [](const std::string& text) { return std::vector<u8>(text.begin(), text.end()); };
  folder.Write("game/opening.bnr", Banner());
  folder.Write("game/DATA.PAK", pack({{"DATA/README.TXT", bytes("data")}}));
  folder.Write("game/SCRIPTS.PAK", pack({{"SCRIPTS/USERINIT.KEC", bytes("class CZMInfo{ }")},
                                         {"SCRIPTS/ZMSTUP.KEC", bytes("class CZMGameStatus{ }")},
                                         {"SCRIPTS/GUI/FRONT_END.KEC", {}}}));
}

std::size_t ZarmindaleCountOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(ZarmindaleCommandLineTest, TheStartUpBootsTheFixtureRootAndAResetRestartsTheProgramOnce) {
  WriteZarmindaleFixtureRoot(folder_);
  const std::string summary = kZarmindaleFixtureSummary;
  auto count = ZarmindaleCountOf;

  ProgramRun run = folder_.Run(kProgram, {"--headless", "--data", "game", "--frames", "5"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(count(run.err, summary), 1u) << run.err;
  EXPECT_EQ(run.err.find("not found in"), std::string::npos) << run.err;

  run = folder_.Run(kProgram, {"--headless", "--data", "game", "--frames", "20", "--press-reset", "2"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(count(run.err, summary), 2u) << run.err;
  EXPECT_EQ(count(run.err, " called \n"), 1u) << run.err;

  // Counted from the program after the reset: it stops 10 frames after its
  // start; the trace says where the reset came and where the program after
  // it began, and the frame hashes of both programs stay in the one file.
  run = folder_.Run(kProgram, {"--headless", "--data", "game", "--frames", "reset+10", "--press-reset", "2",
                               "--trace-gui", "--frame-hashes", "hashes.txt"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(count(run.err, summary), 2u) << run.err;
  EXPECT_EQ(count(run.out, " reset 1: the program starts again\n"), 1u) << run.out;
  EXPECT_EQ(count(run.out, "reset: started again after reset 1\n"), 1u) << run.out;
  EXPECT_LT(run.out.find("reset: frame "), run.out.find("reset: started again")) << run.out;
  std::ifstream in(folder_.Path("hashes.txt"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The fixture's start-up shows its pictures in its first frames: as many
  // before the reset as after it, the same.
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  const auto after = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l[0] == 'r'; });
  ASSERT_GT(after - lines.begin(), 0) << all;
  ASSERT_EQ(lines.end() - after, after - lines.begin()) << all;
  for (std::size_t i = 0; after + i != lines.end(); ++i) EXPECT_EQ(after[i], "reset1+" + lines[i]) << all;
}

// The drive reports the state for the polls asked for from the open asked
// for, then the start-up reads on; a state or number it does not know is a
// bad option.
// A reset in a recorded run (the sample disc's title, the button pressed at
// frame 40, 20 frames after it): the pad recording and the sound capture
// keep the part before the reset and go on with the program after it. The
// part after it is what that program records alone (started by hand with
// --resets 1), after an "@reset" line in the recording and after the
// samples and cue points before it in the capture; the recording replays
// the whole run. Into FIFOs the readers get one stream each, the same
// recording and the same samples under one header.
TEST_F(ZarmindaleCommandLineTest, AResetDuringARecordedRunKeepsBothParts) {
  const auto text = [this](const std::string& relative) {
    std::ifstream in(folder_.Path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::vector<std::string> start = {"--headless", "--skip-card-load", "--data", ZM_TEST_DISC};
  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), start.begin(), start.end());
    const ProgramRun done = folder_.Run(kProgram, args);
    EXPECT_EQ(done.exitCode, 0) << done.err;
  };
  const std::vector<std::string> reset = {"--press-reset", "40", "--frames", "reset+20"};
  const auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  run(with(reset, {"--pad-record", "both.pad", "--audio-wav", "both.wav"}));
  run({"--resets", "1", "--frames", "20", "--pad-record", "after.pad", "--audio-wav", "after.wav"});

  const std::string both = text("both.pad"), after = text("after.pad");
  const std::size_t mark = both.find("\n@reset\n");
  ASSERT_NE(mark, std::string::npos) << both;
  EXPECT_EQ(both.find("@reset", mark + 8), std::string::npos) << both;
  EXPECT_EQ(both.rfind("# pad states", 0), 0u) << both;
  EXPECT_NE(both.find("\n0 0\n"), std::string::npos) << both;
  ASSERT_NE(after.find("@reset\n"), std::string::npos) << after;
  EXPECT_EQ(both.substr(mark + 8), after.substr(after.find("@reset\n") + 7));

  const std::vector<s16> samples = zmtest::WavSamples(text("both.wav"));
  const std::vector<s16> afterSamples = zmtest::WavSamples(text("after.wav"));
  ASSERT_GT(afterSamples.size(), 0u);
  ASSERT_GT(samples.size(), afterSamples.size());
  const std::size_t beforeFrames = (samples.size() - afterSamples.size()) / 2;
  EXPECT_TRUE(std::equal(afterSamples.begin(), afterSamples.end(), samples.end() - afterSamples.size()));
  const std::vector<u32> cues = zmtest::WavCues(text("both.wav"));
  std::vector<u32> afterCues = zmtest::WavCues(text("after.wav"));
  ASSERT_EQ(afterCues.size(), 20u);
  ASSERT_GT(cues.size(), afterCues.size() + 40);
  for (u32& cue : afterCues) cue += u32(beforeFrames);
  EXPECT_EQ(std::vector<u32>(cues.end() - afterCues.size(), cues.end()), afterCues);
  EXPECT_LE(cues[cues.size() - afterCues.size() - 1], beforeFrames);

  // The recording played back makes the same run and records it again.
  run(with(reset, {"--pad-script", "both.pad", "--pad-record", "again.pad"}));
  EXPECT_EQ(text("again.pad"), both);

  OutputTargets targets(folder_);
  const std::string padFifo = targets.Make(OutputKind::Fifo, "pad");
  const std::string wavFifo = targets.Make(OutputKind::Fifo, "wav");
  ASSERT_FALSE(padFifo.empty() || wavFifo.empty());
  run(with(reset, {"--pad-record", padFifo, "--audio-wav", wavFifo}));
  EXPECT_EQ(targets.Collected("pad"), both);
  const std::string piped = targets.Collected("wav");
  EXPECT_EQ(piped.rfind("RIFF", 0), 0u);
  EXPECT_EQ(piped.find("RIFF", 4), std::string::npos);
  EXPECT_EQ(zmtest::WavSamples(piped), samples);
}

// A race of the program started again after a reset: the reset pressed on
// the title at frame 5, then the sample disc's menu walk to a single race
// (race1.pad's lines before its race, after an "@reset" line). Frame 5 of
// that program's race is dumped as reset_race_000005.png and the run stops
// 10 frames into it; "race+5", a race of the first program, never comes.
TEST_F(ZarmindaleCommandLineTest, FramesOfARaceAfterAResetAreNamedWithBoth) {
  std::ifstream in(std::string(ZM_TEST_SAMPLE_SOURCES) + "/../../tests/app/race/race1.pad");
  std::string pads = "@reset\n";
  for (std::string line; std::getline(in, line) && line != "@race";) pads += line + "\n";
  folder_.Write("menus.pad", pads);
  const ProgramRun run =
      folder_.Run(kProgram, {"--headless", "--skip-card-load", "--data", ZM_TEST_DISC, "--pad-script", "menus.pad",
                             "--press-reset", "5", "--frames", "reset+race+10", "--dump-frames", "frames", "--dump-at",
                             "race+5,reset+race+5", "--trace-race"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path("frames"))) {
    files.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(files, std::vector<std::string>{"reset_race_000005.png"});
  EXPECT_EQ(ZarmindaleCountOf(run.err, "zarmindale: race 1 begins"), 1u) << run.err;
  EXPECT_LT(run.out.find("reset: started again after reset 1"), run.out.find("race: frame")) << run.out;
}

TEST_F(ZarmindaleCommandLineTest, DiscStateHasTheDriveReportTroubleFromAnOpen) {
  const std::string rule = "' is not a drive state and two whole numbers from 1 up";
  std::vector<CommandLineCase> cases;
  for (const char* value :
       {"cover", "cover-open", "cover-open,1", "cover-open,1,2,3", "open,1,2", "cover-open,0,2", "cover-open,1,0",
        "cover-open,1.5,2", "cover-open,1,2x", "retry,-1,2", "no-disc,,2", "Wrong-Disc,1,2"}) {
    cases.push_back(
        {{"--data", "disc", "--disc-state", value}, 2, "", std::string("zarmindale: --disc-state '") + value + rule});
  }
  ExpectCommandLineCases(folder_, kProgram, cases);

  WriteZarmindaleFixtureRoot(folder_);
  for (int polls : {1, 3}) {
    ProgramRun run = folder_.Run(kProgram, {"--headless", "--data", "game", "--frames", "2", "--disc-state",
                                            "cover-open,1," + std::to_string(polls)});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ZarmindaleCountOf(run.err, "got error 5"), std::size_t(polls)) << run.err;
    EXPECT_EQ(ZarmindaleCountOf(run.err, kZarmindaleFixtureSummary), 1u) << run.err;
  }
  // A disc that never recovers holds the start-up inside one frame: a stop
  // signal ends its retries.
  const ProgramRun stuck = folder_.Run(kProgram, {"--data", "game", "--headless", "--disc-state", "retry,1,2000000000"},
                                       {}, SIGINT, "deterministic clock, headless");
  EXPECT_EQ(stuck.exitCode, 130) << stuck.err;
}

// --race runs the start-up without the front end and then reads the race
// definition; a file that gives no race stops the program as a scene script
// that fails does, before any race frame.
TEST_F(ZarmindaleCommandLineTest, ARaceFileThatGivesNoRaceStopsTheStartNamingTheFile) {
  struct Case {
    const char* file;
    const char* text;  // null: the file is not there
    const char* says;
  };
  const Case cases[] = {
      {"missing.kec", nullptr, "zarmindale: script 'missing.kec' cannot be opened"},
      {"broken.kec", "class CZMGameDef{ laps 1 }\nclass CMAVONoSuchClass{ }\n",
       "zarmindale: script 'broken.kec' has 1 error(s)"},
      {"nodef.kec", "class CMAVOKelScript{ }\n", "zarmindale: script 'nodef.kec' holds no CZMGameDef"},
      // The disc has no SCRIPTS\ZMCONTEXTGAME.KEC to make the race context.
      {"norace.kec", "class CZMGameDef{ laps 1 }\n",
       "zarmindale: script 'norace.kec': the race start made no race context"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (c.text != nullptr) folder_.Write(std::string("disc/") + c.file, c.text);
    const ProgramRun run = folder_.Run(kProgram, {"--headless", "--data", "disc", "--race", c.file, "--frames", "30"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(std::string(c.says) + "\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Front_End.kec skipped\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("race: car"), std::string::npos) << run.out;
  }
}

// The colours the two views clear to, so the frames show where each is.
const char kZarmindaleRaceCameras[] =
    "class CZMGameSubCamera{ id 1000 viewport 0.0, 0.5, 1.0, 0.0 background 1, 0, 0\n"
    "  class CZMPluginCameraManager{ } }\n"
    "class CZMGameSubCamera{ id 1001 viewport 0.5, 1.0, 1.0, 0.0 background 0, 0, 1\n"
    "  class CZMPluginCameraManager{ } }\n";

struct ZarmindaleRacePhase {
  unsigned frame;
  std::string from, to;
};

std::vector<ZarmindaleRacePhase> ZarmindaleRacePhases(const std::string& out) {
  std::vector<ZarmindaleRacePhase> phases;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    char from[32], to[32];
    unsigned frame = 0, counter = 0;
    if (std::sscanf(line.c_str(), "race: frame %u %31s -> %31s counter %u", &frame, from, to, &counter) == 4) {
      phases.push_back({frame, from, to});
    }
  }
  return phases;
}

// The lines of the output that start with the prefix.
std::vector<std::string> ZarmindaleRaceLines(const std::string& out, const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
  }
  return found;
}

// A PNG file's bytes as RGB rows; empty when they cannot be read.
struct ZarmindaleRaceImage {
  u32 width = 0, height = 0;
  std::vector<u8> rgb;
  // Whether the pixel is within a few steps of the colour (the frame
  // buffer's Y'CbCr round trip blurs colours a little).
  bool Near(u32 x, u32 y, int r, int g, int b) const {
    if (x >= width || y >= height) return false;
    const u8* p = &rgb[(std::size_t(y) * width + x) * 3];
    return std::abs(p[0] - r) <= 24 && std::abs(p[1] - g) <= 24 && std::abs(p[2] - b) <= 24;
  }
};

ZarmindaleRaceImage ZarmindaleRaceDecode(const std::string& png) {
  ZarmindaleRaceImage image;
  png_image reader{};
  reader.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&reader, png.data(), png.size())) return image;
  reader.format = PNG_FORMAT_RGB;
  image.rgb.resize(PNG_IMAGE_SIZE(reader));
  if (!png_image_finish_read(&reader, nullptr, image.rgb.data(), 0, nullptr)) {
    png_image_free(&reader);
    image.rgb.clear();
    return image;
  }
  image.width = reader.width;
  image.height = reader.height;
  return image;
}

// The race command end to end: the fixture's disc (a room, a closed
// four-piece track, two cars, the start-up script with cheat 2 on), a race
// definition with two human cars and a pad script that holds both
// accelerators once the race is on. The program walks the race's phases,
// both cars finish their one lap, the split-screen frames show both views,
// and a second run prints the same lines and dumps the same frames.
TEST_F(ZarmindaleCommandLineTest, ARaceFromADefinitionFileRunsToTheFinishTheSameEveryTime) {
  // --frames only bounds a run that would not end. The walk's runs dump
  // every frame and must draw the same ones.
  zmtest::Walk walk;
  walk.program = kProgram;
  walk.name = "out";
  walk.args = WriteTwoPlayerRace(kZarmindaleRaceCameras);
  walk.frames = 3000;
  walk.card = false;
  walk.dumpAll = true;
  walk.secondLongRun = true;
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder_, walk);
  std::map<std::string, std::string> firstFrames;
  for (std::size_t r = 0; r < runs.runs.size(); ++r) {
    SCOPED_TRACE("run " + std::to_string(r + 1));
    const ProgramRun& run = runs.runs[r];
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<ZarmindaleRacePhase> phases = ZarmindaleRacePhases(run.out);
    const char* const expected[][2] = {
        {"idle", "Start"}, {"Start", "Preview"}, {"Preview", "Countdown"}, {"Countdown", "Go"}, {"Go", "Racing"}};
    ASSERT_EQ(phases.size(), std::size(expected)) << run.out;
    for (std::size_t i = 0; i < phases.size(); ++i) {
      EXPECT_EQ(phases[i].from, expected[i][0]);
      EXPECT_EQ(phases[i].to, expected[i][1]);
    }
    // The second car starts a grid slot ahead (slot 1) and both drive alike.
    EXPECT_EQ(ZarmindaleRaceLines(run.out, "race: car "),
              (std::vector<std::string>{"race: car 1 place 1 laps 1", "race: car 2 place 0 laps 1"}))
        << run.out;

    const std::map<std::string, std::string> frames = runs.RunFrames(r);
    ASSERT_FALSE(frames.empty());
    // A lap takes at least 64 frames at the cars' top speed of 2 units a
    // frame, so the last 40 frames are frames of the race: the left view
    // cleared red and the right blue, and each draws the world (grey)
    // across its middle.
    ASSERT_GE(frames.size(), 40u);
    auto frame = frames.rbegin();
    for (int n = 0; n < 40; ++n, ++frame) {
      SCOPED_TRACE(frame->first);
      const ZarmindaleRaceImage image = ZarmindaleRaceDecode(frame->second);
      ASSERT_EQ(image.width, 640u);
      ASSERT_EQ(image.height, 480u);
      EXPECT_TRUE(image.Near(10, 10, 255, 0, 0) && image.Near(310, 470, 255, 0, 0));
      EXPECT_TRUE(image.Near(330, 10, 0, 0, 255) && image.Near(630, 470, 0, 0, 255));
      EXPECT_TRUE(image.Near(80, 232, 127, 127, 127) && image.Near(400, 232, 127, 127, 127));
    }
    if (r == 0) {
      firstFrames = frames;
    } else {
      EXPECT_EQ(run.out, runs.Out());
      EXPECT_TRUE(frames == firstFrames) << frames.size() << " frames against " << firstFrames.size();
    }
  }
}

// The same race with a results page: the camera script also makes the race
// GUI with the results panel (its backdrop, the title and a row per car)
// and the page. When both players have finished, the panel rises over the
// two views; the race results stay 16 s and, with two players, the race
// ends in the exit phase: the program stops when the race context is gone,
// printing the cars as they stood at the finish. The frame with the panel
// at its top equals its golden picture; two runs print the same lines.
const char kZarmindaleRaceResultsGui[] =
    "class CMAVOGUIRoot{ name \"Zarmin HUD Root\" clear 0 rectposition 0, 0, 640, 480\n"
    "  class CMAVOGUIAutoIcon{ name \"results\" rectposition 24, 480, 592, 432 visible 0\n"
    "    class CMAVOGUIAutoIcon{ alignarea align_left | align_top | align_expand_right | align_expand_bottom\n"
    "      colour 4, 0.1, 0.12, 0.3, 1.0 }\n"
    "    class CMAVOGUIText{ name \"raceresults_text\" rectposition 220, 30, 1, 1 normal 4, 1, 1, 1, 1 font "
    "\"data\\gui\\font\\femblem\" }\n"
    "    class CMAVOGUI{ name \"handle1\" alignarea align_percent_width | align_percent_height\n"
    "      rectposition 0, 0, 512, 32 rectpercent 50, 0, 30, 0\n"
    "      class CMAVOGUIAutoIcon{ name \"position_icon\" rectposition 0, 0, 32, 32 colour 4, 1, 0.8, 0, 1 }\n"
    "      class CMAVOGUIText{ name \"carname_text\" rectposition 40, 8, 1, 1 font \"data\\gui\\font\\femblem\" }\n"
    "      class CMAVOGUIText{ name \"time_text\" rectposition 240, 8, 1, 1 font \"data\\gui\\font\\femblem\" }\n"
    "      class CMAVOGUIText{ name \"points_text\" rectposition 400, 8, 1, 1 font \"data\\gui\\font\\femblem\" } }\n"
    "    class CMAVOGUI{ name \"handle2\" alignarea align_percent_width | align_percent_height\n"
    "      rectposition 0, 0, 512, 32 rectpercent 50, 0, 45, 0\n"
    "      class CMAVOGUIAutoIcon{ name \"position_icon\" rectposition 0, 0, 32, 32 colour 4, 0.7, 0.7, 0.7, 1 }\n"
    "      class CMAVOGUIText{ name \"carname_text\" rectposition 40, 8, 1, 1 font \"data\\gui\\font\\femblem\" }\n"
    "      class CMAVOGUIText{ name \"time_text\" rectposition 240, 8, 1, 1 font \"data\\gui\\font\\femblem\" }\n"
    "      class CMAVOGUIText{ name \"points_text\" rectposition 400, 8, 1, 1 font \"data\\gui\\font\\femblem\" } } } "
    "}\n"
    "class ZarminResults{ }\n";

// The frame with the panel at its top: the last finish (frame 581), 60
// frames of delay, 35 of rising.
constexpr u32 kZarmindaleResultsFrame = 680;

TEST_F(ZarmindaleCommandLineTest, ARaceWithAResultsPageShowsTheResultsThenLeaves) {
  zmtest::Walk walk;
  walk.program = kProgram;
  walk.name = "results";
  walk.args = WriteTwoPlayerRace(std::string(kZarmindaleRaceCameras) + kZarmindaleRaceResultsGui);
  walk.frames = 3000;
  walk.card = false;
  walk.goldens = {{kZarmindaleResultsFrame, "commandline/race_fixture_results"}};
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder_, walk);
  for (std::size_t r = 0; r < runs.runs.size(); ++r) {
    SCOPED_TRACE("run " + std::to_string(r + 1));
    const ProgramRun& run = runs.runs[r];
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<ZarmindaleRacePhase> phases = ZarmindaleRacePhases(run.out);
    const char* const expected[][2] = {{"idle", "Start"},   {"Start", "Preview"}, {"Preview", "Countdown"},
                                       {"Countdown", "Go"}, {"Go", "Racing"},     {"Racing", "exit"}};
    ASSERT_EQ(phases.size(), std::size(expected)) << run.out;
    for (std::size_t i = 0; i < phases.size(); ++i) {
      EXPECT_EQ(phases[i].from, expected[i][0]);
      EXPECT_EQ(phases[i].to, expected[i][1]);
    }
    EXPECT_EQ(ZarmindaleRaceLines(run.out, "race: car "),
              (std::vector<std::string>{"race: car 1 place 1 laps 1", "race: car 2 place 0 laps 1"}))
        << run.out;
    // The last finish, one second of delay, 16 s of results: the exit.
    const std::vector<std::string> finishes = ZarmindaleRaceLines(run.out, "race: frame ");
    unsigned lastFinish = 0;
    for (const std::string& line : finishes) {
      unsigned frame = 0;
      int car = 0;
      if (line.find(" finished ") != std::string::npos &&
          std::sscanf(line.c_str(), "race: frame %u car %d", &frame, &car) == 2) {
        lastFinish = frame;
      }
    }
    EXPECT_NEAR(double(phases.back().frame), double(lastFinish + 60 + 960), 3.0) << run.out;
    if (r > 0) {
      EXPECT_EQ(run.out, runs.Out());
    }
  }
}

// A race of four computer cars alone: the fixture's disc with the status's
// one-lap cheat off, a car script of its own with drag, two laps. The
// drivers take the cars round; the program stops by itself once every car
// has finished and prints each car with its place, the same every run.
TEST_F(ZarmindaleCommandLineTest, FourComputerCarsRaceToTheFinishAndTheRunStops) {
  racefixture::WriteRaceFixtureData(folder_.Path("race"));
  folder_.Write("race/opening.bnr", Banner());
  std::string startUp = racefixture::FixtureStartUp();
  const std::string cheat = "cheats 0, 0, 1,";
  ASSERT_NE(startUp.find(cheat), std::string::npos);
  startUp.replace(startUp.find(cheat), cheat.size(), "cheats 0, 0, 0,");
  folder_.Write("race/scripts/zmstup.kec", startUp);
  folder_.Write("race/data/cars/scripts/dragcar.kec",
                "ifndef initkec\nnif \"data\\cars\\car1.nif\"\n"
                "carhandlingparam carh_acceleration, 0.1 carhandlingparam carh_drag, 0.02\n"
                "carhandlingparam carh_dragc, 0.01 carhandlingparam carh_topspeed, 2\nendif\n");
  const racefixture::FixtureEntry computer{"data\\cars\\scripts\\dragcar.kec", "", 0, 3};
  folder_.Write("race/race.kec", racefixture::RaceDefinitionText({computer, computer, computer, computer}, 2, 2));
  const std::vector<std::string> args = {"--headless", "--data",       "race",     "--race",
                                         "race.kec",   "--trace-race", "--frames", "20000"};
  std::string first;
  for (int r = 0; r < 2; ++r) {
    SCOPED_TRACE("run " + std::to_string(r + 1));
    const ProgramRun run = folder_.Run(kProgram, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> cars = ZarmindaleRaceLines(run.out, "race: car ");
    ASSERT_EQ(cars.size(), 4u) << run.out;
    std::vector<int> places;
    for (int i = 0; i < 4; ++i) {
      int id = 0, place = -1, laps = 0;
      ASSERT_EQ(std::sscanf(cars[std::size_t(i)].c_str(), "race: car %d place %d laps %d", &id, &place, &laps), 3)
          << cars[std::size_t(i)];
      EXPECT_EQ(id, i + 1);
      EXPECT_EQ(laps, 2);
      places.push_back(place);
    }
    std::sort(places.begin(), places.end());
    EXPECT_EQ(places, (std::vector<int>{0, 1, 2, 3}));
    if (r == 0) {
      first = run.out;
    } else {
      EXPECT_EQ(run.out, first);
    }
  }
}

}  // namespace
