// The sample disc the build makes from data/sample: made the same way twice
// it is the same bytes, its packs hold the expected entries, every script
// on it reads without an error, and the program boots on it headless with a
// clean log to the title page of the front end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/gx/GXGolden.h"
#include "tests/tools/CommandLineSupport.h"

namespace {

namespace fs = std::filesystem;

const std::string kSampleDiscProgram = ZM_TEST_ZARMINDALE;
const std::string kSampleDiscTool = ZM_TEST_ZMTOOL;
const std::string kSampleDisc = ZM_TEST_DISC;
const std::string kSampleSources = ZM_TEST_SAMPLE_SOURCES;

std::string SampleDiscRead(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file under `root`, by its path relative to it, sorted.
std::vector<std::string> SampleDiscFiles(const fs::path& root) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The lines of `text` holding any of `parts`.
std::vector<std::string> SampleDiscLinesWith(const std::string& text, const std::vector<std::string>& parts) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    for (const std::string& part : parts) {
      if (line.find(part) != std::string::npos) {
        found.push_back(line);
        break;
      }
    }
  }
  return found;
}

ProgramRun SampleDiscBuild(const ProgramFolder& folder, const std::string& name) {
  return folder.Run(ZM_TEST_CMAKE, {"-DZMTOOL=" + kSampleDiscTool, "-DSOURCE=" + kSampleSources,
                                    "-DSTAGING=" + folder.Path(name + "-staging"), "-DDISC=" + folder.Path(name), "-P",
                                    ZM_TEST_DISC_SCRIPT});
}

TEST(ZarmindaleSampleDiscTest, MadeTwiceItIsTheSameBytesAsTheBuildsDisc) {
  ProgramFolder folder;
  for (const char* name : {"first", "second"}) {
    const ProgramRun run = SampleDiscBuild(folder, name);
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  const std::vector<std::string> files = SampleDiscFiles(kSampleDisc);
  EXPECT_EQ(files, (std::vector<std::string>{"DATA.PAK", "SCRIPTS.PAK", "banner.tpl", "icon.tpl", "opening.bnr"}));
  EXPECT_EQ(SampleDiscFiles(folder.Path("first")), files);
  for (const std::string& file : files) {
    const std::string bytes = SampleDiscRead(fs::path(kSampleDisc) / file);
    EXPECT_EQ(SampleDiscRead(fs::path(folder.Path("first")) / file), bytes) << file;
    EXPECT_EQ(SampleDiscRead(fs::path(folder.Path("second")) / file), bytes) << file;
  }
  EXPECT_EQ(SampleDiscRead(fs::path(kSampleDisc) / "opening.bnr").substr(0, 4), "BNR1");
  EXPECT_EQ(fs::file_size(fs::path(kSampleDisc) / "opening.bnr"), 6496u);
}

TEST(ZarmindaleSampleDiscTest, PacksHoldTheStartUpsFiles) {
  ProgramFolder folder;
  struct Case {
    const char* pack;
    std::vector<std::string> names;
  } const cases[] = {
      {"SCRIPTS.PAK",
       {"SCRIPTS/USERINIT.KEC.LZR", "SCRIPTS/ZMSTUP.KEC.LZR", "SCRIPTS/GUI/BUTTON_NORMAL.KEC.LZR",
        "SCRIPTS/GUI/BUTTON_LOCKED.KEC.LZR", "SCRIPTS/GUI/BUTTON_NORMAL_H.KEC.LZR", "SCRIPTS/GUI/BUTTON_LOCKED_H.KEC.LZR",
        "SCRIPTS/GUI/LANGUAGE.KEC.LZR", "SCRIPTS/GUI/FRONT_END.KEC.LZR"}},
      {"DATA.PAK",
       {"DATA/CARS/SCRIPTS/CAR1.KEC.LZR", "DATA/CARS/SCRIPTS/CAR2.KEC.LZR", "DATA/CARS/SCRIPTS/CAR3.KEC.LZR",
        "DATA/CARS/SCRIPTS/CAR4.KEC.LZR", "DATA/CARS/SCRIPTS/CAR5.KEC.LZR", "DATA/CARS/SCRIPTS/CAR6.KEC.LZR",
        "DATA/CARS/MODELS/CARS.NIF.LZR",
        "DATA/CARS/MODELS/MOTORS.NIF.LZR", "DATA/GUI/IMAGE/PARTSYS.TGA.LZR",
        "DATA/GUI/IMAGE/PADLOCK.TGA.LZR", "DATA/GUI/IMAGE/ROOM1.TGA.LZR", "DATA/GUI/IMAGE/ROOM2.TGA.LZR",
        "DATA/GUI/IMAGE/TRACK101.TGA.LZR", "DATA/GUI/IMAGE/TRACK204.TGA.LZR"}},
  };
  for (const Case& c : cases) {
    const ProgramRun run = folder.Run(kSampleDiscTool, {"pak", "list", kSampleDisc + "/" + c.pack});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const std::string& name : c.names) {
      EXPECT_NE(run.out.find("  " + name + "  "), std::string::npos) << c.pack << " lacks " << name << "\n" << run.out;
    }
    for (const std::string& line : SampleDiscLinesWith(run.out, {"/"})) {
      const std::string name =
          line.substr(0, line.find("  (")).substr(line.find_last_of(' ', line.find("  (") - 1) + 1);
      EXPECT_LE(name.size(), 55u) << name;
      EXPECT_EQ(name.find_first_of("abcdefghijklmnopqrstuvwxyz\\"), std::string::npos) << name;
    }
  }
}

TEST(ZarmindaleSampleDiscTest, EverySampleScriptReadsWithEveryClassTheProgramRegisters) {
  ProgramFolder folder;
  std::vector<std::string> args = {"kec", "--root", kSampleSources};
  for (const std::string& file : SampleDiscFiles(kSampleSources)) {
    if (fs::path(file).extension() == ".kec") args.push_back(kSampleSources + "/" + file);
  }
  ASSERT_GT(args.size(), 8u);
  const ProgramRun run = folder.Run(kSampleDiscTool, args);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(SampleDiscLinesWith(run.out + run.err, {"error", "rror:"}), std::vector<std::string>{}) << run.err;
}

TEST(ZarmindaleSampleDiscTest, TheProgramBootsOnTheDiscWithACleanLog) {
  ProgramFolder folder;
  const ProgramRun run = folder.Run(
      kSampleDiscProgram, {"--headless", "--data", kSampleDisc, "--card", folder.Path("card"), "--frames", "12"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("zarmindale: start-up: renderer 640 x 480, DATA.PAK mounted, SCRIPTS.PAK mounted, "
                         "USERINIT.KEC run, ZMSTUP.KEC run, game database yes, game status yes, Front_End.kec run\n"),
            std::string::npos)
      << run.err;
  // No script error (of the compiled-in scripts or the disc's) and no
  // missing object or file.
  EXPECT_EQ(SampleDiscLinesWith(run.out + run.err,
                                {"error", "not found", "No object", "Unknown class", "missing", "PANIC", "Panic"}),
            std::vector<std::string>{})
      << run.err;
  // The storage device formatted a blank card in slot A over the disc's
  // banner and icon files.
  EXPECT_TRUE(fs::exists(folder.Path("card/slot-a.card")));
}

TEST(ZarmindaleSampleDiscTest, DumpAtKeepsTheListedFramesAndTwoRunsDrawTheSame) {
  ProgramFolder folder;
  for (const char* dir : {"one", "two"}) {
    // Of the 30 frames only the listed ones are written.
    const ProgramRun run = folder.Run(
        kSampleDiscProgram, {"--headless", "--data", kSampleDisc, "--card", folder.Path(std::string("card-") + dir),
                             "--frames", "30", "--dump-frames", folder.Path(dir), "--dump-at", "2,0"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(SampleDiscFiles(folder.Path(dir)), (std::vector<std::string>{"frame_000000.png", "frame_000002.png"}));
  }
  for (const char* frame : {"frame_000000.png", "frame_000002.png"}) {
    EXPECT_EQ(SampleDiscRead(fs::path(folder.Path("one")) / frame),
              SampleDiscRead(fs::path(folder.Path("two")) / frame))
        << frame;
  }
  ExpectCommandLineCases(
      folder, kSampleDiscProgram,
      {
          {{"--headless", "--data", kSampleDisc, "--dump-at", "1"}, 2, "", "zarmindale: --dump-at needs --dump-frames"},
          {{"--dump-frames", "d", "--dump-at", "1,x"},
           2,
           "",
           "zarmindale: --dump-at '1,x' is not a list of whole numbers separated by commas"},
          {{"--dump-frames", "d", "--dump-at", "1,,2"},
           2,
           "",
           "zarmindale: --dump-at '1,,2' is not a list of whole numbers separated by commas"},
          {{"--dump-frames", "d", "--dump-at", "-3"},
           2,
           "",
           "zarmindale: --dump-at '-3' is not a list of whole numbers separated by commas"},
      });
}

// The pages a walk showed, in order, from the GUI trace.
std::vector<std::string> SampleDiscPagesShown(const std::string& out) {
  std::vector<std::string> pages;
  for (const std::string& line : SampleDiscLinesWith(out, {"gui page shown "})) {
    if (line.rfind("gui page shown ", 0) == 0) pages.push_back(line.substr(15));
  }
  return pages;
}

// One channel of a packed colour (red 0, green 1, blue 2).
int SampleDiscChannel(u32 colour, int channel) { return static_cast<int>((colour >> (8 * channel)) & 255); }

// A pixel of a walked page that must show a colour worked out by hand from
// the scripts.
struct SampleDiscProbe {
  const char* file;
  u32 x, y;
  int r, g, b;
  const char* what;
};

// Colours pass through the video encoder's 4:2:2 colour and vertical
// filter, hence the tolerance; glyph rows are probed on the second line of
// each doubled row.
void SampleDiscExpectProbes(const std::string& dir, const std::vector<SampleDiscProbe>& probes,
                            std::map<std::string, RefImage>& images) {
  for (const SampleDiscProbe& p : probes) {
    RefImage& image = images[p.file];
    if (image.width == 0) {
      ASSERT_TRUE(RefReadPng(dir + "/" + p.file, image)) << p.file;
    }
    const u32 colour = image.color[p.y * image.width + p.x];
    const int want[3] = {p.r, p.g, p.b};
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_NEAR(SampleDiscChannel(colour, ch), want[ch], 8) << p.what << " at " << p.x << "," << p.y;
    }
  }
}

// What the first walk's pages must show, checked by hand against the
// scripts: the page switch's backdrop shading from (0.04, 0.05, 0.20) at
// the top to (0.10, 0.22, 0.50) at the bottom, the button skin's top band
// (34, 102, 221) at full and, on locked entries, half colour, the disabled
// multiplayer entry (a black panel, a red caption) with one pad, the entry
// under the pointer in the hover colour (1.0, 0.9, 0.3), the voltage
// preview showing "volt3camera": the 3 V motor (230, 200, 40) centred in
// the view over the front-end scene's background (0.16, 0.14, 0.22), the
// car page's showroom with the second car's model (its body 30, 60, 200)
// where the podium's centre projects and the 3 V motor on its "motor"
// node, over the same background,
// the special page's description (white) on black at 0.4, the time-trial
// table on black at 0.5 with the names in white, the room and track
// pictures (their textures keep an alpha channel, so the texture format
// holds 4 bits a colour channel), and the title "Zarmindale"
// in the large built-in font: its 'Z' at twice the 5 x 7 glyph's size,
// centred on the screen (ten advances of 14 pixels from x 250).
void SampleDiscExpectPageProbes(const std::string& dir) {
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000100.png", 320, 2, 10, 13, 51, "backdrop, top row"},
      {"frame_000100.png", 320, 477, 25, 56, 127, "backdrop, bottom row"},
      {"frame_000100.png", 20, 144, 9, 15, 44, "title band: black at 0.4 over the backdrop"},
      {"frame_000100.png", 205, 268, 34, 102, 221, "start button's skin"},
      {"frame_000180.png", 205, 222, 0, 0, 0, "multiplayer panel, disabled"},
      {"frame_000180.png", 250, 233, 255, 0, 0, "multiplayer caption, disabled"},
      {"frame_000180.png", 292, 153, 255, 230, 77, "Play caption, highlighted"},
      {"frame_000260.png", 250, 139, 255, 230, 77, "first game mode, highlighted"},
      {"frame_000260.png", 307, 186, 255, 255, 255, "second game mode"},
      {"frame_000340.png", 155, 170, 34, 102, 221, "open voltage's skin"},
      {"frame_000340.png", 155, 230, 17, 51, 110, "locked voltage's skin at half colour"},
      {"frame_000340.png", 540, 230, 230, 200, 40, "3 V motor's top face through the voltage preview"},
      {"frame_000340.png", 554, 250, 230, 200, 40, "3 V motor's front face through the voltage preview"},
      {"frame_000340.png", 556, 264, 41, 36, 56, "below the 3 V motor, where the larger 6 V one would reach"},
      {"frame_000340.png", 475, 185, 41, 36, 56, "motor scene's background, top left of the preview"},
      {"frame_000340.png", 605, 295, 41, 36, 56, "motor scene's background, bottom right of the preview"},
      {"frame_000428.png", 225, 165, 34, 102, 221, "box set 1's skin"},
      {"frame_000428.png", 282, 175, 255, 230, 77, "box set 1's caption, highlighted"},
      {"frame_000428.png", 225, 293, 17, 51, 110, "box set 3, locked: skin at half colour"},
      {"frame_000560.png", 98, 203, 255, 230, 77, "second car's caption, highlighted"},
      {"frame_000560.png", 450, 266, 30, 60, 200, "car 2's body (car_blue) at the podium's centre"},
      {"frame_000560.png", 439, 177, 230, 200, 40, "the 3 V motor on top of the body"},
      {"frame_000560.png", 285, 125, 41, 36, 56, "showroom background, top left of the view"},
      {"frame_000560.png", 615, 355, 41, 36, 56, "showroom background, bottom right of the view"},
      {"frame_000640.png", 300, 170, 85, 51, 17, "room 1's picture: its wall (90, 60, 30) at 4 bits a channel"},
      {"frame_000728.png", 290, 290, 34, 85, 34, "track 1's picture: its grass (40, 90, 40) at 4 bits a channel"},
      {"frame_001188.png", 85, 133, 17, 51, 110, "special 1, locked: skin at half colour"},
      {"frame_001188.png", 308, 222, 255, 255, 255, "what opens special 1, shown at once"},
      {"frame_001188.png", 310, 260, 11, 22, 55, "description panel: black at 0.4 over the backdrop"},
      {"frame_001750.png", 70, 133, 34, 102, 221, "track 1's skin"},
      {"frame_001750.png", 70, 197, 17, 51, 110, "track 2, locked: skin at half colour"},
      {"frame_001750.png", 346, 161, 255, 255, 255, "best lap 1's driver"},
      {"frame_001750.png", 340, 222, 9, 16, 43, "best lap 3, empty: black at 0.5 over the backdrop"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
  // The 'Z' of the title, row by row as the glyph table draws it.
  const char* const zRows[7] = {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"};
  const RefImage& title = images["frame_000100.png"];
  for (u32 row = 0; row < 7; ++row) {
    for (u32 column = 0; column < 5; ++column) {
      const u32 x = 250 + 2 * column, y = 136 + 2 * row;
      const int red = SampleDiscChannel(title.color[y * title.width + x], 0);
      if (zRows[row][column] == '#') {
        EXPECT_GT(red, 150) << "glyph row " << row << " column " << column;
      } else {
        EXPECT_LT(red, 100) << "glyph row " << row << " column " << column;
      }
    }
  }
  // Track 2 has two best laps: rows 3 and 4 of the table (from y 212)
  // show nothing over the table's dark background.
  const RefImage& table = images["frame_001750.png"];
  for (u32 y = 212; y < 290; ++y) {
    for (u32 x = 320; x < 600; ++x) {
      ASSERT_LT(SampleDiscChannel(table.color[y * table.width + x], 0), 60) << "empty best-lap rows at " << x << ","
                                                                              << y;
    }
  }
}

// What the two-pad walk's pages must show: the player count with "2
// players" highlighted and only the first two figures (red 0.90, 0.30,
// 0.25; the third's place shows the backdrop), and the multi-select page
// with player 1's area in its red (0.45, 0.12, 0.12) holding the ready
// button and player 2's in its green (0.10, 0.38, 0.16) holding its car
// list.
void SampleDiscExpectTwoPadProbes(const std::string& dir) {
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000335.png", 108, 175, 255, 230, 77, "2 players caption, highlighted"},
      {"frame_000335.png", 300, 200, 230, 77, 64, "first figure"},
      {"frame_000335.png", 440, 200, 17, 31, 83, "third figure faded: the backdrop"},
      {"frame_000750.png", 20, 120, 115, 31, 31, "player 1's area"},
      {"frame_000750.png", 100, 240, 34, 102, 221, "player 1's ready button"},
      {"frame_000750.png", 340, 120, 26, 97, 41, "player 2's area"},
      {"frame_000750.png", 420, 145, 34, 102, 221, "player 2's first car"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

// One page at rest in a pad walk: its golden's name and the frame.
struct SampleDiscPageFrame {
  const char* page;
  const char* file;
  u32 frame;
};

// A pad walk: the pad script under tests/app, the frames run, the pages
// shown in order, the pages at rest and the notices of objects the sample
// leaves to others or out (the only ones allowed).
struct SampleDiscWalk {
  const char* padScript;
  u32 frames;
  std::vector<std::string> pages;
  std::vector<SampleDiscPageFrame> atRest;
  std::vector<std::string> notices;
  // Console lines (a beginning each) that must be printed, in order.
  std::vector<std::string> consoleLines = {};
};

// Runs the walk twice: the pages in order, a clean log, the same frames
// both times, each page at rest equal to its golden picture
// (ZM_UPDATE_GOLDENS=1 rewrites them: look at them before committing).
// The first run's folder.
std::string SampleDiscRunWalk(ProgramFolder& folder, const SampleDiscWalk& walk) {
  const std::string pads = kSampleSources + "/../../tests/app/" + walk.padScript;
  std::vector<std::string> frames;
  std::string dumpAt;
  for (const SampleDiscPageFrame& f : walk.atRest) {
    frames.push_back(f.file);
    dumpAt += (dumpAt.empty() ? "" : ",") + std::to_string(f.frame);
  }
  std::sort(frames.begin(), frames.end());
  const std::string name = fs::path(walk.padScript).stem().string();
  for (const char* run : {"one", "two"}) {
    const std::string dir = name + "-" + run;
    const ProgramRun result = folder.Run(
        kSampleDiscProgram, {"--headless", "--data", kSampleDisc, "--card", folder.Path("card-" + dir), "--pad-script",
                             pads, "--trace-gui", "--dump-frames", folder.Path(dir), "--dump-at", dumpAt, "--frames",
                             std::to_string(walk.frames)});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(SampleDiscPagesShown(result.out), walk.pages) << result.out;
    EXPECT_EQ(SampleDiscLinesWith(result.out + result.err, {"error", "not found", "No object", "no object",
                                                            "Unknown class", "missing", "PANIC", "Panic"}),
              walk.notices)
        << result.err;
    EXPECT_EQ(SampleDiscFiles(folder.Path(dir)), frames);
    std::vector<std::string> said;
    for (const std::string& line : SampleDiscLinesWith(result.err, walk.consoleLines)) {
      for (const std::string& wanted : walk.consoleLines) {
        if (line.rfind(wanted, 0) == 0) {
          said.push_back(wanted);
          break;
        }
      }
    }
    EXPECT_EQ(said, walk.consoleLines) << result.err;
  }
  for (const std::string& frame : frames) {
    EXPECT_EQ(SampleDiscRead(fs::path(folder.Path(name + "-one")) / frame),
              SampleDiscRead(fs::path(folder.Path(name + "-two")) / frame))
        << frame;
  }
  for (const SampleDiscPageFrame& f : walk.atRest) {
    RefImage image;
    if (!RefReadPng(folder.Path(name + "-one/" + f.file), image)) {
      ADD_FAILURE() << f.file;
      continue;
    }
    ExpectMatchesGolden(std::string("sample_disc_") + f.page, image);
  }
  return folder.Path(name + "-one");
}

TEST(ZarmindaleSampleDiscTest, PadOneWalksTheSetUpPagesTheSpecialPageAndTheTimeTrialTable) {
  ProgramFolder folder;
  const SampleDiscWalk walk = {
      "stage1.pad",
      1760,
      {"\"front_page\"", "\"main_page\"", "\"gamemode_page\"", "\"voltage_page\"", "\"boxset_page\"", "\"car_page\"",
       "\"room_page\"", "\"track_page\"", "\"room_page\"", "\"car_page\"", "\"boxset_page\"", "\"voltage_page\"",
       "\"gamemode_page\"", "\"special_page\"", "\"gamemode_page\"", "\"voltage_page\"", "\"boxset_page\"",
       "\"car_page\"", "\"room_page\"", "\"timetrack_page\""},
      {{"title", "frame_000100.png", 100},
       {"main", "frame_000180.png", 180},
       {"gamemode", "frame_000260.png", 260},
       {"voltage", "frame_000340.png", 340},
       {"boxset", "frame_000428.png", 428},
       {"car", "frame_000560.png", 560},
       {"room", "frame_000640.png", 640},
       {"track", "frame_000728.png", 728},
       {"races", "frame_001188.png", 1188},
       {"timetrack", "frame_001750.png", 1750}},
      {},
  };
  SampleDiscExpectPageProbes(SampleDiscRunWalk(folder, walk));
}

TEST(ZarmindaleSampleDiscTest, TwoPadsWalkThroughThePlayerCountAndTheMultiSelectToTheTrackPage) {
  ProgramFolder folder;
  // Players 3 and 4 are left out of the sample: the multi-select page
  // names their areas once.
  const SampleDiscWalk walk = {
      "stage1-two.pad",
      1040,
      {"\"front_page\"", "\"main_page\"", "\"multiplayer_page\"", "\"gamemode_page\"", "\"voltage_page\"",
       "\"multiselect_page\"", "\"room_page\"", "\"track_page\""},
      {{"multiplayer", "frame_000335.png", 335}, {"multiselect", "frame_000750.png", 750}},
      {"Multi-select page: no object \"p3\"; the step that needs it is skipped",
       "Multi-select page: no object \"p4\"; the step that needs it is skipped"},
  };
  SampleDiscExpectTwoPadProbes(SampleDiscRunWalk(folder, walk));
}

}  // namespace

// Race starts that make no race (the sample disc holds no race data): the
// title page idle past its demo time, then a race started from the track
// page. Each time one console line says why, the title page comes back and
// the pad drives it on to the main menu.
TEST(ZarmindaleSampleDiscTest, FailedRaceStartsComeBackToTheTitlePage) {
  ProgramFolder folder;
  const std::string why = "Race start: \"SCRIPTS\\ZMCONTEXTGAME.KEC\" made no race context; back to the front end";
  const SampleDiscWalk walk = {
      "failed-starts.pad",
      3480,
      {"\"front_page\"", "\"front_page\"", "\"main_page\"", "\"front_page\"", "\"main_page\"", "\"gamemode_page\"",
       "\"voltage_page\"", "\"boxset_page\"", "\"car_page\"", "\"room_page\"", "\"track_page\"", "\"front_page\"",
       "\"main_page\""},
      // The title page after the failed demo: as the player first saw it.
      {{"title", "frame_002080.png", 2080}},
      {},
      {why, why},
  };
  SampleDiscRunWalk(folder, walk);
}
