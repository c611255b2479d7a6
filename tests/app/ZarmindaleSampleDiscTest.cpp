// The sample disc the build makes from data/sample: made the same way twice
// it is the same bytes, its packs hold the expected entries, every script
// on it reads without an error, and the program boots on it headless with a
// clean log to the title page of the front end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/DSPAdpcm.h"
#include "tests/platform/gx/GXGolden.h"
#include "tests/support/AudioProbe.h"
#include "tests/support/ProgramWalk.h"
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

// A copy of the built disc in folder `disc`, sub-folders and all (a walk
// that changes the disc runs on it).
void SampleDiscCopy(const std::string& disc) {
  fs::create_directories(disc);
  for (const std::string& file : SampleDiscFiles(kSampleDisc)) {
    fs::create_directories((fs::path(disc) / file).parent_path());
    fs::copy_file(fs::path(kSampleDisc) / file, fs::path(disc) / file);
  }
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

// The disc made from the sources (the sample's by default) into `name`,
// with the build's padding and `morePadding` bytes more.
ProgramRun SampleDiscBuild(const ProgramFolder& folder, const std::string& name,
                           const std::string& sources = kSampleSources, int morePadding = 0) {
  return folder.Run(ZM_TEST_CMAKE,
                    {"-DZMTOOL=" + kSampleDiscTool, "-DSOURCE=" + sources,
                     "-DSTAGING=" + folder.Path(name + "-staging"), "-DDISC=" + folder.Path(name),
                     "-DPAD_BYTES=" + std::to_string(ZM_TEST_DISC_PAD_BYTES + morePadding), "-P", ZM_TEST_DISC_SCRIPT});
}

TEST(ZarmindaleSampleDiscTest, MadeTwiceItIsTheSameBytesAsTheBuildsDisc) {
  ProgramFolder folder;
  // Under the sanitizers the disc is made once: the build's own disc is the
  // other run (made by the release build's zmtool where that one is up to
  // date), and the instrumented zmtool takes ten times as long.
  std::vector<std::string> names = {"first"};
  if (!zmtest::kSanitizerBuild) names.push_back("second");
  for (const std::string& name : names) {
    const ProgramRun run = SampleDiscBuild(folder, name);
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  const std::vector<std::string> files = SampleDiscFiles(kSampleDisc);
  EXPECT_EQ(files, (std::vector<std::string>{
                       "DATA.PAK", "SCRIPTS.PAK", "banner.tpl", "data/music/fanfareL.dsp", "data/music/fanfareR.dsp",
                       "data/music/race1L.dsp", "data/music/race1R.dsp", "data/music/title1L.dsp",
                       "data/music/title1R.dsp", "data/music/title2L.dsp", "data/music/title2R.dsp",
                       "data/sound/script.txt", "data/sound/zarmin.pool", "data/sound/zarmin.proj",
                       "data/sound/zarmin.samp", "data/sound/zarmin.sdir", "icon.tpl", "opening.bnr"}));
  EXPECT_EQ(SampleDiscFiles(folder.Path("first")), files);
  for (const std::string& file : files) {
    const std::string bytes = SampleDiscRead(fs::path(kSampleDisc) / file);
    for (const std::string& name : names) EXPECT_EQ(SampleDiscRead(fs::path(folder.Path(name)) / file), bytes) << file;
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
        "SCRIPTS/GUI/BUTTON_LOCKED.KEC.LZR", "SCRIPTS/GUI/BUTTON_NORMAL_H.KEC.LZR", "SCRIPTS/GUI/BUTTON_CHAMP.KEC.LZR",
        "SCRIPTS/GUI/BUTTON_LOCKED_H.KEC.LZR", "SCRIPTS/GUI/LANGUAGE.KEC.LZR", "SCRIPTS/GUI/LANGUAGEG.KEC.LZR",
        "SCRIPTS/GUI/FRONT_END.KEC.LZR", "SCRIPTS/ZMCONTEXTGAME.KEC.LZR", "SCRIPTS/GUI/LOADINGCONTEXT.KEC.LZR",
        "SCRIPTS/KEYMAPS/KEYMAP_GAME.KEC.LZR", "SCRIPTS/CAMERAS/CAMFULL.KEC.LZR", "SCRIPTS/CAMERAS/CAMSPLIT2.KEC.LZR",
        "SCRIPTS/CAMERAS/CAMSPLIT3.KEC.LZR", "SCRIPTS/CAMERAS/CAMSPLIT4.KEC.LZR"}},
      {"DATA.PAK", {"DATA/CARS/SCRIPTS/CAR1.KEC.LZR",       "DATA/CARS/SCRIPTS/CAR2.KEC.LZR",
                    "DATA/CARS/SCRIPTS/CAR3.KEC.LZR",       "DATA/CARS/SCRIPTS/CAR4.KEC.LZR",
                    "DATA/CARS/SCRIPTS/CAR5.KEC.LZR",       "DATA/CARS/SCRIPTS/CAR6.KEC.LZR",
                    "DATA/CARS/MODELS/CARS.NIF.LZR",        "DATA/CARS/MODELS/MOTORS.NIF.LZR",
                    "DATA/GUI/IMAGE/PARTSYS.TGA.LZR",       "DATA/GUI/IMAGE/PADLOCK.TGA.LZR",
                    "DATA/GUI/IMAGE/ROOM1.TGA.LZR",         "DATA/GUI/IMAGE/ROOM2.TGA.LZR",
                    "DATA/GUI/IMAGE/TRACK101.TGA.LZR",      "DATA/GUI/IMAGE/TRACK204.TGA.LZR",
                    "DATA/CARS/SCRIPTS/CAR12.KEC.LZR",      "DATA/CARS/MODELS/BOXCARS.NIF.LZR",
                    "DATA/ROOMS/BASEMENT/BASEMENT.KEC.LZR", "DATA/ROOMS/BASEMENT/BASEMENTLIGHTING.KEC.LZR",
                    "DATA/ROOMS/BASEMENT/BASEMENT.NIF.LZR", "DATA/ROOMS/BASEMENT/FOG.TGA.LZR",
                    "DATA/TRACKS/SCRIPTS/PIECES.KEC.LZR",   "DATA/TRACKS/SCRIPTS/OVAL.KEC.LZR",
                    "DATA/TRACKS/SCRIPTS/VICE.KEC.LZR",     "DATA/TRACKS/SCRIPTS/DRILL.KEC.LZR",
                    "DATA/RACES/QUICKRACE.KEC.LZR",         "DATA/ASCIITINY.TGA.LZR"}},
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
    // Scripts that only a race reads, under the objects it makes for them,
    // are read there: the car scripts under a car, the tracks under the
    // track manager beside their piece types (TheSampleTracksClose...), the
    // views' cameras with the race's renderer (the race walks' clean log),
    // the power-up tuning under the race's tuning object (the track
    // objects' walk's clean log); the user track that `make run` puts on the
    // card is a track too. The track editor's children are read under the
    // room's world and its track manager (the editor walk's clean log).
    if (file.rfind("data/cars/scripts/", 0) == 0 || file.rfind("data/tracks/scripts/", 0) == 0 ||
        file.rfind("scripts/cameras/", 0) == 0 || file.rfind("scripts/ingame/", 0) == 0 ||
        file.rfind("card/", 0) == 0 || file.rfind("scripts/trackeditor/zmeditorchildren", 0) == 0 ||
        file.rfind("scripts/trackeditor/zmeditortrackchildren", 0) == 0) {
      continue;
    }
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
  // Of the 30 frames only the listed ones are written (the walk checks the
  // folder holds just those), the same both times; the list's order does
  // not matter.
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "dumpat";
  walk.args = {"--data", kSampleDisc};
  walk.frames = 30;
  walk.probed = {2, 0};
  if (zmtest::WalkRunsHere(walk.sanitizers)) {
    const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
    for (const std::string& dir : runs.dirs) {
      EXPECT_EQ(SampleDiscFiles(dir), (std::vector<std::string>{"frame_000000.png", "frame_000002.png"}));
    }
  }
  ExpectCommandLineCases(
      folder, kSampleDiscProgram,
      {
          {{"--headless", "--data", kSampleDisc, "--dump-at", "1"}, 2, "", "zarmindale: --dump-at needs --dump-frames"},
          {{"--dump-frames", "d", "--dump-at", "1,x"},
           2,
           "",
           "zarmindale: --dump-at '1,x' is not a list of whole numbers, race+N, reset+N or reset+race+N separated by "
           "commas"},
          {{"--dump-frames", "d", "--dump-at", "1,,2"},
           2,
           "",
           "zarmindale: --dump-at '1,,2' is not a list of whole numbers, race+N, reset+N or reset+race+N separated by "
           "commas"},
          {{"--dump-frames", "d", "--dump-at", "-3"},
           2,
           "",
           "zarmindale: --dump-at '-3' is not a list of whole numbers, race+N, reset+N or reset+race+N separated by "
           "commas"},
          {{"--dump-frames", "d", "--dump-at", "race0+3"},
           2,
           "",
           "zarmindale: --dump-at 'race0+3' is not a list of whole numbers, race+N, reset+N or reset+race+N separated "
           "by commas"},
          {{"--dump-frames", "d", "--dump-at", "race+"},
           2,
           "",
           "zarmindale: --dump-at 'race+' is not a list of whole numbers, race+N, reset+N or reset+race+N separated by "
           "commas"},
          {{"--dump-frames", "d", "--dump-at", "racex+1"},
           2,
           "",
           "zarmindale: --dump-at 'racex+1' is not a list of whole numbers, race+N, reset+N or reset+race+N separated "
           "by commas"},
          {{"--dump-frames", "d", "--dump-at", "reset0+3"},
           2,
           "",
           "zarmindale: --dump-at 'reset0+3' is not a list of whole numbers, race+N, reset+N or reset+race+N separated "
           "by commas"},
          {{"--dump-frames", "d", "--dump-at", "reset3"},
           2,
           "",
           "zarmindale: --dump-at 'reset3' is not a list of whole numbers, race+N, reset+N or reset+race+N separated "
           "by commas"},
          {{"--frames", "race+0"},
           2,
           "",
           "zarmindale: --frames 'race+0' is not a whole number from 1 up, race+N, reset+N or reset+race+N"},
          {{"--frames", "race2"},
           2,
           "",
           "zarmindale: --frames 'race2' is not a whole number from 1 up, race+N, reset+N or reset+race+N"},
      });
}

// The lines of a run's output that tell of a fault or of an object the
// scripts lack (a walk's log must hold none but those it expects).
std::vector<std::string> SampleDiscNotices(const std::string& output) {
  return SampleDiscLinesWith(
      output, {"error", "not found", "No object", "no object", "Unknown class", "missing", "PANIC", "Panic"});
}

// The race phases from the start to racing, as the race trace names them.
const std::vector<std::string> kSampleDiscToRacing = {"idle -> Start", "Start -> Preview", "Preview -> Countdown",
                                                      "Countdown -> Go", "Go -> Racing"};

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
  // A moving thing (a car, a digit that changes) is looked for within this
  // many pixels of (x, y) in both directions: the probe holds when any
  // pixel of that square has the colour.
  u32 reach = 0;
};

// Colours pass through the video encoder's 4:2:2 colour and vertical
// filter, hence the tolerance; glyph rows are probed on the second line of
// each doubled row. A large glyph's horizontal stroke, two rows high, shows
// three quarters of its colour and a quarter of what lies behind it (its
// vertical strokes, two columns wide, keep their colour only where they
// fill a colour pair), so the menu captions' looks are probed on strokes:
// the hover (1.0, 0.9, 0.3) over the skin's band (34, 102, 204) as
// (200, 197, 107), over (34, 86, 186) as (201, 193, 102).
void SampleDiscExpectProbes(const std::string& dir, const std::vector<SampleDiscProbe>& probes,
                            std::map<std::string, RefImage>& images) {
  for (const SampleDiscProbe& p : probes) {
    RefImage& image = images[p.file];
    if (image.width == 0) {
      ASSERT_TRUE(RefReadPng(dir + "/" + p.file, image)) << p.file;
    }
    const u32 colour = image.color[p.y * image.width + p.x];
    const int want[3] = {p.r, p.g, p.b};
    if (p.reach != 0) {
      bool found = false;
      for (u32 y = p.y > p.reach ? p.y - p.reach : 0; !found && y <= p.y + p.reach && y < image.height; ++y) {
        for (u32 x = p.x > p.reach ? p.x - p.reach : 0; !found && x <= p.x + p.reach && x < image.width; ++x) {
          const u32 c = image.color[y * image.width + x];
          found = std::abs(SampleDiscChannel(c, 0) - want[0]) <= 8 &&
                  std::abs(SampleDiscChannel(c, 1) - want[1]) <= 8 && std::abs(SampleDiscChannel(c, 2) - want[2]) <= 8;
        }
      }
      EXPECT_TRUE(found) << p.what << " within " << p.reach << " of " << p.x << "," << p.y << " in " << p.file;
      continue;
    }
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_NEAR(SampleDiscChannel(colour, ch), want[ch], 8) << p.what << " at " << p.x << "," << p.y;
    }
  }
}

// The largest red channel of the pixels in the box (corners included); 0
// for an image not read.
[[maybe_unused]] int SampleDiscMostRed(const RefImage& image, u32 x0, u32 y0, u32 x1, u32 y1) {
  int most = 0;
  for (u32 y = y0; y <= y1 && y < image.height; ++y) {
    for (u32 x = x0; x <= x1 && x < image.width; ++x) {
      most = std::max(most, SampleDiscChannel(image.color[y * image.width + x], 0));
    }
  }
  return most;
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
// centred on the screen (ten advances of 14 pixels from x 250). Below the
// title band the backdrop view (400 x 70 from (120, 186)) shows "velcam3"
// (from (0, -20, 0.9), 666.7 pixels a unit at distance 1) with the red
// car parked at the world's origin for its first 2 s, turned to face +x.
// The camera's look-at aims it at the car's node, half the car's height
// up at (0, 0, 0.75): it looks along +y tilted down by 0.15 / 20 rad, so
// the view's centre (320, 221) lies on the line through that point. The
// body (200, 30, 30; 4 long now across the view, z 0.5 to 1.5) has its
// near face 19 units away: it covers x 250 to 390 and, tilted, y 195 to
// 230 (level it would reach down to 235 and start at 200); its front end
// at x 1.57, z 1.27 lies at (375, 203). Beside it
// the camera's background follows the front-end root's colour cycle: its
// first update moves the scheme from 0 to 1 with 6 s to run, so 99 frames
// of 1/60 s later the background is scheme 1's (0, 0, 0.5) blended towards
// scheme 2's (0, 0.4, 0) by f = 99 / 360 = 0.275: (0, 0.11, 0.3625), that is
// (0, 28, 92). The sparks' fountain stands 3 units behind the car's path at
// x 4.8 (29 pixels a unit there): its particles are drawn only where the
// cycle's middle colour (alpha 0.15) reaches them, half way through their
// life, at the top of their rise (1.4 units up, around (456, 204)), where
// many of them add up to a light violet well above the background; the
// tilt lifts them by 5 pixels to around (456, 199). The streak jet stands
// 3 behind the car's path at x -4.8, 0.5 below the ground, and sends a
// white streak up its arc every 15 frames (4 a second, at (2, 0, 5),
// falling at 6 a second squared); the one born 75 frames into the walk has
// had 25 updates of 1/60 s by frame 100: its head has moved 2 x 25 / 60 to
// x -3.967 and risen (5 x 25 - 6 x 25 x 26 / 120) / 60 to z 1.042, 23 units
// away: at (205, 212), its top 0.5 above it at (205, 197), its tail behind
// and below on the arc, left of that edge.
void SampleDiscExpectPageProbes(const std::string& dir) {
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000100.png", 320, 2, 10, 13, 51, "backdrop, top row"},
      {"frame_000100.png", 320, 477, 25, 56, 127, "backdrop, bottom row"},
      {"frame_000100.png", 20, 144, 9, 15, 44, "title band: black at 0.4 over the backdrop"},
      {"frame_000100.png", 205, 268, 34, 102, 221, "start button's skin"},
      {"frame_000100.png", 320, 214, 200, 30, 30, "backdrop car's body, parked in the middle of the view"},
      {"frame_000100.png", 375, 203, 200, 30, 30, "backdrop car's front end: it faces +x"},
      {"frame_000100.png", 320, 197, 200, 30, 30, "the body's top, seen from the tilted view"},
      {"frame_000100.png", 320, 232, 0, 28, 92, "under the body: a level view would show the body here"},
      {"frame_000100.png", 160, 221, 0, 28, 92, "velcam3's background beside the car, in the colour cycle"},
      {"frame_000100.png", 456, 199, 104, 81, 219, "the sparks at the top of the fountain"},
      {"frame_000100.png", 205, 207, 255, 255, 255, "a streak's edge from its head to its top"},
      {"frame_000100.png", 200, 207, 0, 28, 92, "left of the streak: the background"},
      {"frame_000180.png", 205, 158, 0, 0, 0, "multiplayer panel, disabled"},
      {"frame_000180.png", 260, 180, 191, 0, 0, "multiplayer caption, disabled: a stroke at three quarters"},
      {"frame_000180.png", 292, 105, 255, 230, 77, "Play caption, highlighted"},
      {"frame_000180.png", 205, 350, 34, 102, 221, "Options entry's skin, the fifth entry"},
      {"frame_000260.png", 295, 140, 200, 197, 107, "first game mode, highlighted: a stroke at three quarters"},
      {"frame_000260.png", 250, 186, 255, 255, 255, "second game mode"},
      {"frame_000340.png", 155, 170, 34, 102, 221, "open voltage's skin"},
      {"frame_000340.png", 155, 230, 17, 51, 110, "locked voltage's skin at half colour"},
      {"frame_000340.png", 540, 230, 230, 200, 40, "3 V motor's top face through the voltage preview"},
      {"frame_000340.png", 554, 250, 230, 200, 40, "3 V motor's front face through the voltage preview"},
      {"frame_000340.png", 556, 264, 41, 36, 56, "below the 3 V motor, where the larger 6 V one would reach"},
      {"frame_000340.png", 475, 185, 41, 36, 56, "motor scene's background, top left of the preview"},
      {"frame_000340.png", 605, 295, 41, 36, 56, "motor scene's background, bottom right of the preview"},
      {"frame_000428.png", 225, 132, 34, 102, 221, "box set 1's skin"},
      {"frame_000428.png", 281, 140, 200, 197, 107, "box set 1's caption, highlighted: a stroke"},
      {"frame_000428.png", 225, 260, 17, 51, 110, "box set 3, locked: skin at half colour"},
      {"frame_000428.png", 225, 323, 17, 51, 110, "box set 5, locked: skin at half colour"},
      {"frame_000560.png", 97, 212, 201, 193, 102, "second car's caption, highlighted: a stroke"},
      // Above the headlights, which the model carries at its nose.
      {"frame_000560.png", 480, 215, 30, 60, 200, "car 2's body (car_blue) on the podium"},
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
      ASSERT_LT(SampleDiscChannel(table.color[y * table.width + x], 0), 60)
          << "empty best-lap rows at " << x << "," << y;
    }
  }
}

// What the two-pad walk's pages must show: the player count with "2
// players" highlighted and only the first two figures (red 0.90, 0.30,
// 0.25; the third's place shows the backdrop), and the multi-select page
// with player 1's area (the top left quarter) in its red (0.45, 0.12,
// 0.12) holding the ready button and player 2's (top right) in its green
// (0.10, 0.38, 0.16) holding its car list, the first car's skin at the
// list's top; the bottom quarters of players 3 and 4, who take no part,
// show the backdrop (at row 300 of its shading).
void SampleDiscExpectTwoPadProbes(const std::string& dir) {
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000335.png", 108, 184, 201, 193, 102, "2 players caption, highlighted: a stroke"},
      {"frame_000335.png", 300, 200, 230, 77, 64, "first figure"},
      {"frame_000335.png", 440, 200, 17, 31, 83, "third figure faded: the backdrop"},
      {"frame_000750.png", 20, 120, 115, 31, 31, "player 1's area"},
      {"frame_000750.png", 105, 139, 34, 102, 221, "player 1's ready button"},
      {"frame_000750.png", 340, 120, 26, 97, 41, "player 2's area"},
      {"frame_000750.png", 425, 79, 34, 102, 221, "player 2's first car"},
      {"frame_000750.png", 20, 300, 19, 40, 99, "player 3's quarter: the backdrop"},
      {"frame_000750.png", 620, 300, 19, 40, 99, "player 4's quarter: the backdrop"},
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
// leaves to others or out (the only ones allowed). It runs as walks do
// (tests/support/ProgramWalk.h): twice in release, and under the sanitizers
// once when marked.
struct SampleDiscWalk {
  const char* padScript;
  u32 frames;
  std::vector<std::string> pages;
  std::vector<SampleDiscPageFrame> atRest;
  std::vector<std::string> notices;
  // The text of a loose "userlocal.kec" put beside a copy of the disc (the
  // walk then runs on the copy); none when empty.
  std::string userLocal = {};
  // The lines the settings pages trace when hidden, in order (checked when
  // given).
  std::vector<std::string> optionLines = {};
  // Whether the runs capture their sound (--audio-wav NAME-one.wav and
  // NAME-two.wav in the folder; two runs must give the same bytes).
  bool audio = false;
  // The mark: the walk belongs to the sanitizer set (the editor's walks and
  // the faults a player can cause).
  bool sanitizers = false;
  // The title loads the card's save at power-on (see zmtest::Walk).
  bool titleCardLoad = false;
  // Further program options, after the walk's own.
  std::vector<std::string> args = {};
  // A walk over zmtest::kWalkTwiceUpTo frames runs twice too (see
  // zmtest::Walk).
  bool secondLongRun = false;
};

// Runs the walk: each run shows the pages in order with a clean log, the
// runs draw the same frames, each page at rest equals its golden picture
// (ZM_UPDATE_GOLDENS=1 rewrites them: look at them before committing).
// The first run's folder; its standard output goes to *out when given (the
// GUI and race traces).
std::string SampleDiscRunWalk(ProgramFolder& folder, const SampleDiscWalk& walk, std::string* out = nullptr) {
  zmtest::Walk run;
  run.program = kSampleDiscProgram;
  run.name = fs::path(walk.padScript).stem().string();
  run.frames = walk.frames;
  run.sanitizers = walk.sanitizers;
  run.audio = walk.audio;
  run.titleCardLoad = walk.titleCardLoad;
  run.secondLongRun = walk.secondLongRun;
  for (const SampleDiscPageFrame& f : walk.atRest) {
    run.goldens.push_back({f.frame, std::string("sample_disc_") + f.page});
  }
  std::string disc = kSampleDisc;
  if (!walk.userLocal.empty()) {
    disc = folder.Path(run.name + "-disc");
    SampleDiscCopy(disc);
    folder.Write(run.name + "-disc/userlocal.kec", walk.userLocal);
  }
  run.args = {"--data",      disc,          "--pad-script", kSampleSources + "/../../tests/app/" + walk.padScript,
              "--trace-gui", "--trace-race"};
  run.args.insert(run.args.end(), walk.args.begin(), walk.args.end());
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, run);
  for (const ProgramRun& result : runs.runs) {
    zmtest::ExpectWalkLines(walk.frames, SampleDiscPagesShown(result.out), walk.pages, result.out);
    zmtest::ExpectWalkLines(walk.frames, SampleDiscNotices(result.out + result.err), walk.notices, result.err);
    if (!walk.optionLines.empty()) {
      EXPECT_EQ(SampleDiscLinesWith(result.out, {"gui options "}), walk.optionLines) << result.out;
    }
  }
  if (out != nullptr) *out = runs.Out();
  return runs.dirs.empty() ? std::string() : runs.dirs.front();
}

TEST(ZarmindaleSampleDiscTest, PadOneWalksTheSetUpPagesTheSpecialPageAndTheTimeTrialTable) {
  ProgramFolder folder;
  const SampleDiscWalk walk = {
      "stage1.pad",
      1760,
      {"\"front_page\"",   "\"main_page\"",    "\"gamemode_page\"", "\"voltage_page\"", "\"boxset_page\"",
       "\"car_page\"",     "\"room_page\"",    "\"track_page\"",    "\"room_page\"",    "\"car_page\"",
       "\"boxset_page\"",  "\"voltage_page\"", "\"gamemode_page\"", "\"special_page\"", "\"gamemode_page\"",
       "\"voltage_page\"", "\"boxset_page\"",  "\"car_page\"",      "\"room_page\"",    "\"timetrack_page\""},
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
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  SampleDiscExpectPageProbes(SampleDiscRunWalk(folder, walk));
}

TEST(ZarmindaleSampleDiscTest, TwoPadsWalkThroughThePlayerCountAndTheMultiSelectToTheTrackPage) {
  ProgramFolder folder;
  const SampleDiscWalk walk = {
      "stage1-two.pad",
      1040,
      {"\"front_page\"", "\"main_page\"", "\"multiplayer_page\"", "\"gamemode_page\"", "\"voltage_page\"",
       "\"multiselect_page\"", "\"room_page\"", "\"track_page\""},
      {{"multiplayer", "frame_000335.png", 335}, {"multiselect", "frame_000750.png", 750}},
      {},
  };
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  SampleDiscExpectTwoPadProbes(SampleDiscRunWalk(folder, walk));
}

// What the options walks' pages must show, worked out from the scripts:
// the locked user-cheats entry at half the skin's colour (17, 51, 110)
// below the open entries' (34, 102, 221); a switch that is on in its green
// (0.25, 0.75, 0.35), one that is off in its grey (0.30, 0.32, 0.40), also
// under the pointer, where its frame (x 330 to 333) shows the hover gold
// (0.95, 0.80, 0.25), as does any other control under the pointer; the
// sliders and scroller tracks in their blue (0.16, 0.36, 0.80); a
// scroller's track is lit up to its value, its dark slab (0.06, 0.08, 0.20)
// starting at the value's percentage of the 200-pixel track from x 330:
// the music at 40 (x 410), the game speed at 58 (x 446).
void SampleDiscExpectOptionProbes(const std::string& dir) {
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000330.png", 225, 104, 34, 102, 221, "the Game entry's skin"},
      {"frame_000330.png", 225, 304, 34, 102, 221, "the language entry's skin (the disc sets pal)"},
      {"frame_000330.png", 225, 344, 17, 51, 110, "the locked user-cheats entry at half colour, the seventh"},
      {"frame_000690.png", 430, 110, 77, 82, 102, "unlock switch, off"},
      {"frame_000690.png", 430, 210, 64, 191, 89, "one-lap switch under the pointer, on"},
      {"frame_000690.png", 331, 210, 242, 204, 64, "one-lap switch's frame in the hover gold"},
      {"frame_000770.png", 430, 190, 64, 191, 89, "power-ups switch, on"},
      {"frame_000770.png", 430, 310, 77, 82, 102, "test-mode switch under the pointer, off"},
      {"frame_000770.png", 331, 310, 242, 204, 64, "test-mode switch's frame in the hover gold"},
      {"frame_000770.png", 340, 150, 41, 92, 204, "laps slider"},
      {"frame_001330.png", 407, 190, 242, 204, 64, "music track lit below 40 per cent"},
      {"frame_001330.png", 412, 190, 15, 20, 51, "music slab from 40 per cent"},
      {"frame_001330.png", 500, 270, 41, 92, 204, "effects track lit to the end"},
      {"frame_001610.png", 225, 140, 34, 102, 221, "load button's skin"},
      {"frame_001610.png", 430, 270, 64, 191, 89, "automatic save switch under the pointer, on"},
      {"frame_001610.png", 331, 270, 242, 204, 64, "automatic save switch's frame in the hover gold"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

TEST(ZarmindaleSampleDiscTest, PadOneWalksTheOptionsAndEachPageStoresWhatWasChanged) {
  ProgramFolder folder;
  const SampleDiscWalk walk = {
      "options.pad",
      1780,
      {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"opt_game_page_main\"", "\"opt_cheat_page\"",
       "\"opt_game_page_main\"", "\"opt_display_page_main\"", "\"opt_game_page_main\"", "\"option_page\"",
       "\"opt_sound_page_main\"", "\"option_page\"", "\"opt_saveload_page_main\"", "\"option_page\"", "\"main_page\""},
      {{"options", "frame_000330.png", 330},
       {"cheats", "frame_000690.png", 690},
       {"gameoptions", "frame_000770.png", 770},
       {"sound", "frame_001330.png", 1330},
       {"memorycard", "frame_001610.png", 1610}},
      {},
      {},
      {"gui options \"opt_game_page_main\" GhostCar 0 Laps 2 PowerUps 1 RearView 1 Warnings 1 unsaved 1",
       "gui options \"opt_cheat_page\" Cheat0 0 Cheat1 0 Cheat2 1 Cheat3 0 Cheat4 0 Cheat5 0 unsaved 1",
       "gui options \"opt_game_page_main\" GhostCar 0 Laps 2 PowerUps 1 RearView 1 Warnings 1 unsaved 1",
       "gui options \"opt_display_page_main\" Widescreen 1 Brightness 1 unsaved 1",
       "gui options \"opt_game_page_main\" GhostCar 0 Laps 2 PowerUps 1 RearView 1 Warnings 1 unsaved 1",
       "gui options \"opt_sound_page_main\" MusicVolume 0.4 EffectsVolume 1 unsaved 1",
       "gui options \"opt_saveload_page_main\" AutoSave 1 unsaved 1"},
  };
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  SampleDiscExpectOptionProbes(SampleDiscRunWalk(folder, walk));
}

// Back on the main menu from Options and from Party, the pointer lands on
// the entry the player left (the trace's first entry entered after the
// menu shows again), that entry alone is lit (its caption in the hover
// colour (1.0, 0.9, 0.3), the track editor's white), and A leads to that
// entry's page again.
TEST(ZarmindaleSampleDiscTest, BackOnTheMainMenuTheEntryLeftKeepsTheFocusAndTheLight) {
  ProgramFolder folder;
  const SampleDiscWalk walk = {
      "mainmenu-back.pad",
      680,
      {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"main_page\"", "\"multiplayer_page\"", "\"main_page\"",
       "\"multiplayer_page\""},
      {{"main_back_options", "frame_000410.png", 410}, {"main_back_party", "frame_000590.png", 590}},
      {},
  };
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  std::string out;
  const std::string dir = SampleDiscRunWalk(folder, walk, &out);
  // The entry each showing of the menu puts the pointer on first.
  std::vector<std::string> entered;
  bool looking = false;
  for (const std::string& line : SampleDiscLinesWith(out, {"gui page shown ", "gui event 8 item \"main_but"})) {
    if (line == "gui page shown \"main_page\"") {
      looking = true;
    } else if (looking && line.rfind("gui event 8 ", 0) == 0) {
      entered.push_back(line.substr(line.find('"')));
      looking = false;
    }
  }
  EXPECT_EQ(entered, (std::vector<std::string>{"\"main_but1\" id 11001 param 0", "\"main_but4\" id 11004 param 0",
                                               "\"main_but6\" id 11006 param 0"}))
      << out;
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000410.png", 277, 360, 200, 197, 107, "Options caption's top stroke, lit"},
      {"frame_000410.png", 296, 236, 255, 255, 255, "Track editor caption, not lit"},
      {"frame_000590.png", 291, 302, 201, 193, 102, "Party caption's stroke, lit"},
      {"frame_000590.png", 277, 360, 200, 216, 242, "Options caption's top stroke, no longer lit"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

// The memory-card page's Load entry opens the load page, whose run finds no
// save on the blank card and asks in the message box; Exit leaves the page.
TEST(ZarmindaleSampleDiscTest, TheLoadPageAsksAboutTheBlankCardAndExitLeavesIt) {
  ProgramFolder folder;
  const SampleDiscWalk walk = {
      "cardpages.pad",
      700,
      {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"opt_saveload_page_main\"", "\"load_page_main\"",
       "\"opt_saveload_page_main\""},
      {{"nosave", "frame_000580.png", 580}},
      {},
  };
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  std::string out;
  const std::string dir = SampleDiscRunWalk(folder, walk, &out);
  EXPECT_NE(out.find("gui message box opened \"titlem27\""), std::string::npos) << out;
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000580.png", 380, 112, 34, 102, 204, "the box's title plate"},
      {"frame_000580.png", 250, 200, 239, 241, 243, "the box's message area, near opaque"},
      {"frame_000580.png", 300, 331, 34, 84, 170, "the Exit button's plate"},
      {"frame_000580.png", 620, 200, 15, 30, 82, "the page's backdrop right of the box"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

// The game's save on a walk's card: the card lists one "details.kec", as
// ZarmindaleSave with a good checksum. Answers the save's text (empty,
// with a failure, when the card holds no such save).
std::string SampleDiscGameSave(const ProgramFolder& folder, const std::string& card) {
  const ProgramRun list = folder.Run(kSampleDiscTool, {"card", "list", card});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  const std::vector<std::string> saves = SampleDiscLinesWith(list.out, {"details.kec"});
  EXPECT_EQ(saves.size(), 1u) << list.out;
  if (saves.size() != 1) return "";
  EXPECT_NE(saves[0].find("ZarmindaleSave"), std::string::npos) << list.out;
  EXPECT_NE(saves[0].find("checksum ok"), std::string::npos) << list.out;
  const ProgramRun cat = folder.Run(kSampleDiscTool, {"card", "cat", card, "details.kec"});
  EXPECT_EQ(cat.exitCode, 0) << cat.err;
  return cat.out;
}

// The title's card load at power-on. First boot, on the blank card each
// run starts with: the title slides in and asks "titlem12" (create a save?)
// with the focus on No; right moves it to Yes and A answers; "titlem9"
// waits its 100 frames, the save is written and "titlem11" offers
// Continue, which A presses; the title comes up. The player then turns the
// music down to 40 on the Sound page and the automatic save on on the
// Memory card page; back at the main menu the changes are saved silently
// ("titlem8", closing by itself). The card then lists "details.kec" as
// ZarmindaleSave, checking out, holding both settings. Second boot on that
// card: "titlem32" waits its 100 frames, the save is read and "titlem33"
// offers Continue; the title comes up, and the Sound page shows the music
// at 40. Goldens of the question, the info boxes, the confirmations and the
// Sound page.
TEST(ZarmindaleSampleDiscTest, AtPowerOnTheTitleCreatesTheSaveOnABlankCardAndLoadsItAtTheNextStart) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  SampleDiscWalk create = {
      "cardboot.pad",
      1400,
      {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"opt_sound_page_main\"", "\"option_page\"",
       "\"opt_saveload_page_main\"", "\"option_page\"", "\"main_page\""},
      {{"card_create", "frame_000090.png", 90},
       {"card_create_focus_yes", "frame_000105.png", 105},
       {"card_creating", "frame_000160.png", 160},
       {"card_saved", "frame_000230.png", 230},
       {"card_silent_save", "frame_001300.png", 1300}},
      {},
  };
  create.titleCardLoad = true;
  std::string out;
  const std::string dir = SampleDiscRunWalk(folder, create, &out);
  // The question before and after right: the focused label alone is
  // yellow (No, then Yes), and the message reads at 4.5 to 1 or better
  // against the box (its darkest glyph texel against the box below it).
  {
    RefImage onNo, onYes;
    ASSERT_TRUE(RefReadPng(dir + "/frame_000090.png", onNo));
    ASSERT_TRUE(RefReadPng(dir + "/frame_000105.png", onYes));
    auto yellow = [](const RefImage& image, u32 x0) {
      u32 count = 0;
      for (u32 y = 308; y < 332; ++y)
        for (u32 x = x0; x < x0 + 130; ++x) {
          const u32 c = image.color[y * image.width + x];
          count += SampleDiscChannel(c, 0) >= 180 && SampleDiscChannel(c, 1) >= 160 && SampleDiscChannel(c, 2) < 100;
        }
      return count;
    };
    EXPECT_EQ(yellow(onNo, 70), 0u) << "Yes before";
    EXPECT_GT(yellow(onNo, 254), 10u) << "No before";
    EXPECT_GT(yellow(onYes, 70), 10u) << "Yes after";
    EXPECT_EQ(yellow(onYes, 254), 0u) << "No after";
    auto luminance = [](u32 c) {
      f64 sum = 0.0;
      const f64 weights[3] = {0.2126, 0.7152, 0.0722};
      for (int ch = 0; ch < 3; ++ch) {
        const f64 v = SampleDiscChannel(c, ch) / 255.0;
        sum += weights[ch] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
      }
      return sum;
    };
    f64 darkest = 1.0;
    for (u32 y = 160; y < 176; ++y)
      for (u32 x = 80; x < 300; ++x) darkest = std::min(darkest, luminance(onNo.color[y * onNo.width + x]));
    const f64 box = luminance(onNo.color[290 * onNo.width + 320]);
    EXPECT_GE((box + 0.05) / (darkest + 0.05), 4.5);
  }
  EXPECT_EQ(
      SampleDiscLinesWith(out, {"gui message box", "gui card "}),
      (std::vector<std::string>{
          "gui message box opened \"titlem12\"", "gui message box closed", "gui message box opened \"titlem9\"",
          "gui card save \"details.kec\" status 0", "gui message box opened \"titlem11\"", "gui message box closed",
          "gui message box opened \"titlem8\"", "gui card save \"details.kec\" status 0", "gui message box closed"}))
      << out;
  const std::string card = folder.Path("card-cardboot-one/slot-a.card");
  const std::string save = SampleDiscGameSave(folder, card);
  EXPECT_EQ(SampleDiscLinesWith(save, {"AutoSave", "MusicVolume"}),
            (std::vector<std::string>{"\tMusicVolume 0.4000", "\tAutoSave 1"}))
      << save;

  // The second boot's runs start on copies of that card.
  for (const char* run : {"one", "two"}) {
    fs::create_directories(folder.Path(std::string("card-cardload-") + run));
    fs::copy_file(card, folder.Path(std::string("card-cardload-") + run + "/slot-a.card"));
  }
  SampleDiscWalk load = {
      "cardload.pad",
      680,
      {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"opt_sound_page_main\""},
      {{"card_loading", "frame_000120.png", 120},
       {"card_loaded", "frame_000200.png", 200},
       {"card_loaded_sound", "frame_000670.png", 670}},
      {},
  };
  load.titleCardLoad = true;
  SampleDiscRunWalk(folder, load, &out);
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui message box", "gui card "}),
            (std::vector<std::string>{"gui message box opened \"titlem32\"", "gui card load \"details.kec\" status 0",
                                      "gui message box opened \"titlem33\"", "gui message box closed"}))
      << out;
  // Nothing was written: the card is the one the first boot left.
  EXPECT_TRUE(SampleDiscRead(folder.Path("card-cardload-one/slot-a.card")) == SampleDiscRead(card));
}

// The title's card load at power-on on a card whose save is damaged: the
// save is put on the card as the game writes it, and a byte of its text is
// then changed in the card image, so its checksum fails. "titlem32" waits
// its 100 frames, the read finds the damage and the notice offers Okay
// alone; Okay deletes the save and the page writes the status afresh
// ("titlem8", closing by itself). The card then holds one save of that
// name, checking out, without the damaged text. Golden of the notice.
TEST(ZarmindaleSampleDiscTest, AtPowerOnADamagedSaveIsReportedDeletedAndWrittenAfresh) {
  ProgramFolder folder;
  const std::string text = "class CZMGameStatus\n{\n    MusicVolume 0.4000\n}\n";
  folder.Write("damaged.kec", text);
  for (const char* run : {"one", "two"}) {
    const std::string card = folder.Path(std::string("card-carddamaged-") + run + "/slot-a.card");
    fs::create_directories(fs::path(card).parent_path());
    const ProgramRun put =
        folder.Run(kSampleDiscTool, {"card", "put", card, "ZarmindaleSave", folder.Path("damaged.kec")});
    ASSERT_EQ(put.exitCode, 0) << put.err;
    // The card keeps a file's bytes as they are: one letter of the text
    // changed, the checksum no longer matches.
    std::string image = SampleDiscRead(card);
    const std::size_t at = image.find("MusicVolume");
    ASSERT_NE(at, std::string::npos);
    image[at] = 'm';
    std::ofstream(card, std::ios::binary | std::ios::trunc) << image;
  }
  const ProgramRun before =
      folder.Run(kSampleDiscTool, {"card", "list", folder.Path("card-carddamaged-one/slot-a.card")});
  EXPECT_NE(before.out.find("checksum bad"), std::string::npos) << before.out;

  SampleDiscWalk walk = {
      "carddamaged.pad", 420, {"\"front_page\""}, {{"card_damaged", "frame_000200.png", 200}}, {},
  };
  walk.titleCardLoad = true;
  walk.sanitizers = true;
  std::string out;
  SampleDiscRunWalk(folder, walk, &out);
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui message box", "gui card "}),
            (std::vector<std::string>{"gui message box opened \"titlem32\"", "gui card load \"details.kec\" status 5",
                                      "gui message box opened \"title_DEVICE_FILE_CORRUPT\"", "gui message box closed",
                                      "gui message box opened \"titlem8\"", "gui card save \"details.kec\" status 0",
                                      "gui message box closed"}))
      << out;
  const std::string save = SampleDiscGameSave(folder, folder.Path("card-carddamaged-one/slot-a.card"));
  EXPECT_EQ(save.find("musicVolume"), std::string::npos) << save;
  EXPECT_NE(save.find("CZMGameStatus"), std::string::npos) << save;
}

// The memory-card page by hand, on the blank card (cardmanual.pad): Save
// finds no save and asks "titlem12"; Yes waits "titlem8" its 100 frames,
// writes the save and "titlem11" offers Continue, back to the memory-card
// page. Load finds that save and asks "titlem46"; Yes waits "titlem32",
// reads it and "titlem33" offers Continue, which leaves the page. The card
// then holds the save, checking out. Goldens of both questions and of the
// load's confirmation.
TEST(ZarmindaleSampleDiscTest, TheMemoryCardPageSavesTheGameByHandAndLoadsItBack) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const SampleDiscWalk walk = {
      "cardmanual.pad",
      1150,
      {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"opt_saveload_page_main\"", "\"save_page_main\"",
       "\"opt_saveload_page_main\"", "\"load_page_main\"", "\"opt_saveload_page_main\""},
      {{"card_manual_save_question", "frame_000570.png", 570},
       {"card_manual_load_question", "frame_000890.png", 890},
       {"card_manual_loaded", "frame_001040.png", 1040}},
      {},
  };
  std::string out;
  SampleDiscRunWalk(folder, walk, &out);
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui message box opened", "gui card "}),
            (std::vector<std::string>{"gui message box opened \"titlem12\"", "gui message box opened \"titlem8\"",
                                      "gui card save \"details.kec\" status 0", "gui message box opened \"titlem11\"",
                                      "gui message box opened \"titlem46\"", "gui message box opened \"titlem32\"",
                                      "gui card load \"details.kec\" status 0", "gui message box opened \"titlem33\""}))
      << out;
  const std::string save = SampleDiscGameSave(folder, folder.Path("card-cardmanual-one/slot-a.card"));
  EXPECT_NE(save.find("CZMGameStatus"), std::string::npos) << save;
}

// The memory-card page's save (cardmanual.pad) where it cannot be done, on
// a card holding an older save: first with the card full (a filler file
// leaves two of the three sectors a save takes), then with the card pulled
// out (--card-out) while "titlem8" waits and put back 100 frames later.
// The full card answers status 1 and "titlem1" asks whether to go on
// without saving; the pulled card makes "titlem4". Either way the older
// save stays on the card as it was, and the load page reads it back.
// Goldens of both questions.
TEST(ZarmindaleSampleDiscTest, AFullOrPulledCardRefusesTheSaveAndKeepsTheOlderOne) {
  struct Case {
    const char* what;
    bool full;
    std::vector<std::string> args;
    const char* golden;
    std::vector<std::string> trace;
  };
  const Case cases[] = {
      {"full card",
       true,
       {},
       "card_full",
       {"gui message box opened \"titlem10\"", "gui message box opened \"titlem8\"",
        "gui card save \"details.kec\" status 1", "gui message box opened \"titlem1\"",
        "gui message box opened \"titlem46\"", "gui message box opened \"titlem32\"",
        "gui card load \"details.kec\" status 0", "gui message box opened \"titlem33\""}},
      {"card pulled",
       false,
       {"--card-out", "A,650,100"},
       "card_pulled",
       {"gui message box opened \"titlem10\"", "gui message box opened \"titlem8\"",
        "gui message box opened \"titlem4\"", "gui message box opened \"titlem46\"",
        "gui message box opened \"titlem32\"", "gui card load \"details.kec\" status 0",
        "gui message box opened \"titlem33\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramFolder folder;
    folder.Write("older.kec", "class CZMGameStatus\n{\n    MusicVolume 0.4000\n}\n");
    // 59 of the card's 61 free sectors.
    folder.Write("filler.kec", "# filler\n" + std::string(454500, 'x') + "\n");
    std::string before;
    for (const char* run : {"one", "two"}) {
      const std::string card = folder.Path(std::string("card-cardmanual-") + run + "/slot-a.card");
      fs::create_directories(fs::path(card).parent_path());
      ProgramRun put = folder.Run(kSampleDiscTool, {"card", "put", card, "ZarmindaleSave", folder.Path("older.kec")});
      ASSERT_EQ(put.exitCode, 0) << put.err;
      if (c.full) {
        put = folder.Run(kSampleDiscTool, {"card", "put", card, "FILLER", folder.Path("filler.kec")});
        ASSERT_EQ(put.exitCode, 0) << put.err;
      }
      if (before.empty()) before = SampleDiscRead(card);
    }
    SampleDiscWalk walk = {
        "cardmanual.pad",
        1150,
        {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"opt_saveload_page_main\"", "\"save_page_main\"",
         "\"opt_saveload_page_main\"", "\"load_page_main\"", "\"opt_saveload_page_main\""},
        {{c.golden, "frame_000720.png", 720}},
        {},
    };
    walk.args = c.args;
    walk.sanitizers = true;
    std::string out;
    SampleDiscRunWalk(folder, walk, &out);
    EXPECT_EQ(SampleDiscLinesWith(out, {"gui message box opened", "gui card "}), c.trace) << out;
    // Nothing was written: the card is as it was put, the older save on it.
    EXPECT_TRUE(SampleDiscRead(folder.Path("card-cardmanual-one/slot-a.card")) == before);
    EXPECT_NE(SampleDiscGameSave(folder, folder.Path("card-cardmanual-one/slot-a.card")).find("MusicVolume 0.4000"),
              std::string::npos);
  }
}

TEST(ZarmindaleSampleDiscTest, WithCheatSixTheUserCheatsEntryOpensAndSetsTheGameSpeed) {
  ProgramFolder folder;
  const SampleDiscWalk walk = {
      "options-usercheats.pad",
      680,
      {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"opt_cheatuser_page\"", "\"option_page\""},
      {{"options_open", "frame_000330.png", 330}, {"usercheats", "frame_000600.png", 600}},
      {},
      // The build's disc with a loose "userlocal.kec" that turns cheat 6 on.
      "class CZMGameStatus { cheats 0, 0, 0, 0, 0, 0, 1, 0, 0, 0 }\n",
      {"gui options \"opt_cheatuser_page\" Cheat0 0 Cheat8 1 Cheat9 0 GameSpeed 1.7576 unsaved 0"},
  };
  // The open entry in the skin's full colour; the speed switch on; the
  // speed scroller's slab from 58 per cent; the unlock switch off.
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000330.png", 225, 344, 34, 102, 221, "the user-cheats entry, open"},
      {"frame_000600.png", 430, 150, 64, 191, 89, "speed switch, on"},
      {"frame_000600.png", 443, 190, 242, 204, 64, "speed track lit below 58 per cent"},
      {"frame_000600.png", 449, 190, 15, 20, 51, "speed slab from 58 per cent"},
      {"frame_000600.png", 430, 270, 77, 82, 102, "unlock switch, off"},
  };
  std::map<std::string, RefImage> images;
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  SampleDiscExpectProbes(SampleDiscRunWalk(folder, walk), probes, images);
}

// What the window-kit walk's frames must show, worked out from the script
// (the dialog's rows 19 high from its client area's top at 33):
// the list (0.6, 0, 0) at (40, 40), 200 x 140, its entries 20 apart from
// its top, their glyphs from 4 in and 2 down (the left stroke of a letter
// is 2 wide): unselected yellow at half alpha over the list, the selected
// third entry opaque yellow; the list's bar on its right edge (0.4, 0, 0)
// with its thumb over the first 140 of 240 and, after the scroll by 70,
// from 70 on, its grip (0.5, 0.5, 0) under the pointer; the console black
// at 0.6 over the backdrop (0.1, 0.12, 0.2); the bare window's client
// area (0.25, 0.25, 0.5) until its close button hides it; the dialog's
// camera row (x 345 to 625, 4 in from the client area's sides, from y 278,
// 50 high: centre (485, 303), 280 / 0.6 = 466.7 pixels a unit at distance
// 1) showing "kitcam" from (0, -18, 0.75) along +y: the red car turned to
// face +x, its body (200, 30, 30; 4 long, z 0.5 to 1.5) 17 away across
// x 430 to 540 and y 283 to 310, its wheels (40, 40, 40; 1 long at 1.3
// before and behind the middle, z 0 to 1) 16.6 away down to y 324, and the
// camera's background (0.16, 0.14, 0.22) beside it and between the wheels.
void SampleDiscExpectWindowKitProbes(const std::string& dir) {
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000100.png", 215, 60, 153, 0, 0, "the list"},
      {"frame_000100.png", 44, 88, 255, 255, 0, "the third entry's A, selected"},
      {"frame_000100.png", 44, 68, 204, 128, 0, "the second entry's B"},
      {"frame_000100.png", 235, 140, 102, 0, 0, "the list's bar below its thumb"},
      {"frame_000100.png", 625, 440, 10, 12, 20, "the console"},
      {"frame_000130.png", 44, 56, 204, 128, 0, "the fifth entry's M, scrolled up by 70"},
      {"frame_000130.png", 44, 88, 153, 0, 0, "between the scrolled entries"},
      {"frame_000130.png", 235, 60, 102, 0, 0, "the list's bar above its thumb"},
      {"frame_000130.png", 235, 140, 128, 128, 0, "the thumb's grip"},
      {"frame_000130.png", 60, 400, 64, 64, 128, "the bare window's client area"},
      {"frame_000455.png", 60, 400, 25, 31, 51, "the closed window's place: the backdrop"},
      {"frame_000455.png", 600, 303, 41, 36, 56, "the dialog's camera row: kitcam's background"},
      {"frame_000455.png", 485, 290, 200, 30, 30, "the red car's body in the camera row"},
      {"frame_000455.png", 448, 318, 40, 40, 40, "a wheel of the red car below its body"},
      {"frame_000455.png", 485, 318, 41, 36, 56, "between the wheels: kitcam's background"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
  // Labels' strokes are 2 wide, narrower than the video copy's colour
  // resolution: the looks are told apart by the green channel. The
  // toggle's "L" green at 0.5 before its click and 0.9 after; the dialog
  // list's third entry yellow at 0.5 over the list before, opaque after.
  const struct {
    u32 x, y;
    int before, after;  // green below `before` in frame 130, above `after` in frame 455
    const char* what;
  } looks[] = {{501, 78, 180, 200, "the toggle"}, {353, 270, 130, 170, "the dialog list's selected entry"}};
  for (const auto& look : looks) {
    const RefImage& before = images["frame_000130.png"];
    const RefImage& after = images["frame_000455.png"];
    EXPECT_LT(SampleDiscChannel(before.color[look.y * before.width + look.x], 1), look.before) << look.what;
    EXPECT_GT(SampleDiscChannel(after.color[look.y * after.width + look.x], 1), look.after) << look.what;
  }
}

// The window-kit screen run on its own with --script, walked with pad 1:
// the pointer selects the list's third entry, then clicks the list's bar
// below its thumb, which scrolls the list half a page (70 of its 240); in
// the dialog it turns the toggle on, selects a list entry and steps the
// slider, and it closes the bare window with its "X"; the
// console lists the GUI trace, newest lowest, rising as lines come. Two
// runs draw the same frames. The fonts come from the disc's DATA.PAK.
TEST(ZarmindaleSampleDiscTest, TheWindowKitScreenSelectsAnEntryAndScrollsItsList) {
  ProgramFolder folder;
  const ProgramRun packs = folder.Run(kSampleDiscTool, {"pak", "list", kSampleDisc + "/DATA.PAK"});
  for (const char* name : {"DATA/FONTS/FEURO.FNT", "DATA/FONTS/FEURO.TGA", "DATA/FONTS/FARIALSM.FNT"}) {
    EXPECT_NE(packs.out.find(std::string("  ") + name), std::string::npos) << name;
  }
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "windowkit";
  walk.args = {"--data",       kSampleDisc,
               "--script",     "scripts/gui/windowkit.kec",
               "--pad-script", kSampleSources + "/../../tests/app/windowkit.pad",
               "--trace-gui"};
  walk.frames = 460;
  walk.goldens = {{100, "windowkit_selected"}, {130, "windowkit_scrolled"}, {455, "windowkit_dialog"}};
  walk.card = false;
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& result : runs.runs) {
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(SampleDiscLinesWith(result.out + result.err, {"error", "not found", "No object", "no object",
                                                            "Unknown class", "missing", "PANIC"}),
              std::vector<std::string>{})
        << result.err;
    // The clicks: the third entry (id 3), then the list's bar.
    const std::vector<std::string> clicks = SampleDiscLinesWith(result.out, {"gui event 3 "});
    EXPECT_EQ(clicks, (std::vector<std::string>{
                          "gui event 3 item \"\" id 3 param 1", "gui event 3 item \"\" id 0 param 1",
                          "gui event 3 item \"Lights\" id 103 param 1", "gui event 3 item \"\" id 3 param 1",
                          "gui event 3 item \"\" id 108 param 1", "gui event 3 item \"\" id 12288 param 1"}))
        << result.out;
  }
  SampleDiscExpectWindowKitProbes(runs.dirs.front());
}

// The race phases a run went through, "from -> to" each, and the frames of
// the changes, from the race trace.
struct SampleDiscPhases {
  std::vector<std::string> changes;
  std::vector<unsigned> frames;
};

SampleDiscPhases SampleDiscRacePhases(const std::string& out) {
  SampleDiscPhases phases;
  for (const std::string& line : SampleDiscLinesWith(out, {"race: frame "})) {
    char from[32], to[32];
    unsigned frame = 0, counter = 0;
    if (std::sscanf(line.c_str(), "race: frame %u %31s -> %31s counter %u", &frame, from, to, &counter) == 4) {
      phases.changes.push_back(std::string(from) + " -> " + to);
      phases.frames.push_back(frame);
    }
  }
  return phases;
}

// Frames named from the race: a quick race run with --frames race+40 and
// --dump-at race+10 stops where the same run with the absolute numbers
// stops and dumps the same picture, every frame alike (the frame hashes);
// the race's first frame is the one the program names when the race
// begins (its frame, frames run and pad read), which the absolute run is
// given. The pad lines after "@race" are checked by every race walk, whose
// goldens keep the pictures they had with absolute reads.
TEST(ZarmindaleSampleDiscTest, RaceFramesCountFromTheRacesFirstFrame) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const std::vector<std::string> common = {"--headless",  "--data", kSampleDisc, "--race", "data/races/quickrace.kec",
                                           "--trace-race"};
  std::vector<std::string> relative = common;
  relative.insert(relative.end(), {"--frames", "race+40", "--dump-frames", folder.Path("relative"), "--dump-at",
                                   "race+10", "--frame-hashes", folder.Path("relative.hashes")});
  const ProgramRun first = folder.Run(kSampleDiscProgram, relative);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  unsigned frame = 0, run = 0, read = 0, dumped = 0;
  const std::vector<std::string> begins = SampleDiscLinesWith(first.err, {"zarmindale: race 1 begins: "});
  ASSERT_EQ(begins.size(), 1u) << first.err;
  ASSERT_EQ(
      std::sscanf(begins[0].c_str(), "zarmindale: race 1 begins: frame %u, frames run %u, pad read %u, dumped frame %u",
                  &frame, &run, &read, &dumped),
      4)
      << begins[0];
  EXPECT_EQ(frame, dumped) << "the traced frame is the dumped frame";
  EXPECT_EQ(read, run + 1) << "a read at start-up, then one a frame";
  EXPECT_EQ(SampleDiscRacePhases(first.out).frames.front(), frame) << first.out;
  std::vector<std::string> absolute = common;
  absolute.insert(absolute.end(),
                  {"--frames", std::to_string(run + 40), "--dump-frames", folder.Path("absolute"), "--dump-at",
                   std::to_string(dumped + 10), "--frame-hashes", folder.Path("absolute.hashes")});
  const ProgramRun second = folder.Run(kSampleDiscProgram, absolute);
  ASSERT_EQ(second.exitCode, 0) << second.err;
  const std::string hashes = SampleDiscRead(folder.Path("relative.hashes"));
  EXPECT_FALSE(hashes.empty());
  EXPECT_TRUE(hashes == SampleDiscRead(folder.Path("absolute.hashes"))) << "the runs stop at other frames";
  EXPECT_EQ(SampleDiscFiles(folder.Path("relative")), std::vector<std::string>{"race_000010.png"});
  const std::string picture = SampleDiscRead(folder.Path("relative/race_000010.png"));
  EXPECT_FALSE(picture.empty());
  EXPECT_TRUE(picture == SampleDiscRead(folder.Path("absolute/" + zmtest::WalkFrameFile(dumped + 10))));
}

// The sample tracks through the racing model: the piece types' lane lengths
// (a straight's lanes its length, a quarter turn's the arc at each lane's
// radius, 24 + 4 (lane + 0.5) units, plus nothing) and model sizes, each
// track closing on piece 1 with lane 0 as long as its pieces' lane 0 (the
// right turns' lane 0 runs round the outside), and car 1's handling on the
// oval: acceleration 0.05 against drag 0.01 + 0.02 v^2 holds the car at
// sqrt(2) units a frame, a lap of 291.36 units in 206 frames.
TEST(ZarmindaleSampleDiscTest, TheSampleTracksCloseAndCarOneLapsTheOval) {
  ProgramFolder folder;
  const std::string scripts = kSampleSources + "/data/tracks/scripts/";
  const ProgramRun types = folder.Run(kSampleDiscTool, {"track", "types", scripts + "pieces.kec"});
  ASSERT_EQ(types.exitCode, 0) << types.err;
  const struct {
    int id;
    const char* lengths[4];
  } pieces[] = {
      {2001, {"64.0000", "64.0000", "64.0000", "64.0000"}}, {2002, {"32.0000", "32.0000", "32.0000", "32.0000"}},
      {4001, {"40.8407", "47.1239", "53.4071", "59.6903"}}, {4002, {"59.6903", "53.4071", "47.1239", "40.8407"}},
      {5001, {"32.2490", "32.2490", "32.2490", "32.2490"}}, {5002, {"32.2490", "32.2490", "32.2490", "32.2490"}},
  };
  for (const auto& piece : pieces) {
    const std::size_t at = types.out.find("type " + std::to_string(piece.id) + " ");
    ASSERT_NE(at, std::string::npos) << piece.id << "\n" << types.out;
    const std::size_t next = types.out.find("\ntype ", at);
    const std::string block = types.out.substr(at, next == std::string::npos ? std::string::npos : next - at);
    EXPECT_NE(block.find(": lanes 4,"), std::string::npos) << block;
    for (int lane = 0; lane < 4; ++lane) {
      const std::size_t line = block.find("  lane " + std::to_string(lane) + ": ");
      ASSERT_NE(line, std::string::npos) << block;
      EXPECT_NE(
          block.substr(line, block.find('\n', line) - line).find(std::string(" length ") + piece.lengths[lane] + " "),
          std::string::npos)
          << piece.id << " lane " << lane << "\n"
          << block;
    }
    EXPECT_NE(block.find("  model: vertices 396, triangles 440"), std::string::npos) << block;
  }

  const struct {
    const char* track;
    int pieces;
    const char* length;
  } tracks[] = {{"oval.kec", 6, "291.3628"}, {"vice.kec", 8, "430.7610"}, {"drill.kec", 7, "291.8608"}};
  for (const auto& t : tracks) {
    SCOPED_TRACE(t.track);
    const ProgramRun run =
        folder.Run(kSampleDiscTool, {"track", "build", scripts + "pieces.kec", scripts + t.track, "--full"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("rebuild 1\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find(std::string("\ntrack length ") + t.length + "\n"), std::string::npos) << run.out;
    // Piece 1 stands at the origin; the last piece's lanes run into piece 1.
    EXPECT_NE(run.out.find("piece 1 type 2001 \"\": at (0.0000, 0.0000, 0.0000)"), std::string::npos) << run.out;
    const std::size_t last = run.out.find("piece " + std::to_string(t.pieces) + " type ");
    ASSERT_NE(last, std::string::npos) << run.out;
    for (int lane = 0; lane < 4; ++lane) {
      EXPECT_NE(run.out.find("  lane " + std::to_string(lane) + ": to 1:" + std::to_string(lane) + " ", last),
                std::string::npos)
          << run.out;
    }
  }

  // Car 1's handling lines, without the model (the tool reads the script
  // on its own).
  std::string handling;
  std::istringstream car(SampleDiscRead(kSampleSources + "/data/cars/scripts/car1.kec"));
  for (std::string line; std::getline(car, line);) {
    if (line.find("ifdef carvolt") != std::string::npos) break;
    if (line.find("carhandlingparam") != std::string::npos) handling += line + "\n";
  }
  folder.Write("handling.kec", handling);
  const ProgramRun laps = folder.Run(kSampleDiscTool, {"car", scripts + "pieces.kec", scripts + "oval.kec",
                                                       folder.Path("handling.kec"), "--laps", "3", "--every", "200"});
  ASSERT_EQ(laps.exitCode, 0) << laps.err;
  EXPECT_NE(laps.out.find("frame 400 car 1 piece "), std::string::npos) << laps.out;
  EXPECT_NE(laps.out.find(" speed 1.4142 state 0"), std::string::npos) << laps.out;
  std::vector<long> lapFrames;
  for (const std::string& line : SampleDiscLinesWith(laps.out, {"lap frame "})) {
    long frame = 0;
    if (std::sscanf(line.c_str(), "lap frame %ld", &frame) == 1) lapFrames.push_back(frame);
  }
  ASSERT_EQ(lapFrames.size(), 3u) << laps.out;
  for (std::size_t i = 1; i < lapFrames.size(); ++i) EXPECT_NEAR(lapFrames[i] - lapFrames[i - 1], 206, 2) << laps.out;
}

// The notes of the sample disc's music (data/sample/loose/data/music): the
// title music in C, the race music and the fanfare in D.
constexpr double kSampleDiscTitleMelody[] = {523.25, 659.26, 783.99};
constexpr double kSampleDiscTitleBass = 130.81;
constexpr double kSampleDiscRaceMelody[] = {587.33, 739.99, 880.00};
constexpr double kSampleDiscRaceBass = 146.83;

// The power of a note in one channel of interleaved samples over frames
// [from, to), summed over the whole quarter seconds (the music's shortest
// note) in it, so that notes played at different times do not cancel; each
// through a Hann window, so that a note 16 Hz away does not leak in.
double SampleDiscNotePower(const std::vector<s16>& samples, int channels, int channel, std::size_t from, std::size_t to,
                           double frequency) {
  double sum = 0;
  for (std::size_t at = from; at + 8000 <= to; at += 8000) {
    sum += zmtest::TonePower(samples, channels, channel, at, at + 8000, frequency, 32000.0, true);
  }
  return sum;
}

// Each music file on the disc: a 32,000 Hz header, and the notes of each
// quarter second that sounds are its track's (the melody's on the left,
// the bass's on the right).
TEST(ZarmindaleSampleDiscTest, TheMusicFilesHoldTheirTracksNotes) {
  const std::vector<double> title(std::begin(kSampleDiscTitleMelody), std::end(kSampleDiscTitleMelody));
  const std::vector<double> race(std::begin(kSampleDiscRaceMelody), std::end(kSampleDiscRaceMelody));
  const struct {
    const char* file;
    std::vector<double> notes;
  } cases[] = {
      {"title1L", title}, {"title1R", {kSampleDiscTitleBass}}, {"title2L", title}, {"title2R", {kSampleDiscTitleBass}},
      {"race1L", race},   {"race1R", {kSampleDiscRaceBass}},   {"fanfareL", race}, {"fanfareR", {kSampleDiscRaceBass}},
  };
  std::vector<double> every(title);
  every.insert(every.end(), race.begin(), race.end());
  every.insert(every.end(), {kSampleDiscTitleBass, kSampleDiscRaceBass});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = SampleDiscRead(fs::path(kSampleDisc) / "data/music" / (std::string(c.file) + ".dsp"));
    AdpcmSound sound;
    std::string error;
    ASSERT_TRUE(AdpcmReadFile(std::vector<u8>(bytes.begin(), bytes.end()), &sound, &error)) << error;
    EXPECT_EQ(sound.rate, 32000u);
    EXPECT_EQ((u32{static_cast<u8>(bytes[10])} << 8) | static_cast<u8>(bytes[11]), 32000u);
    const std::vector<s16> samples = AdpcmDecode(sound);
    std::vector<double> heard;
    for (std::size_t at = 0; at + 8000 <= samples.size(); at += 8000) {
      double best = 0, strongest = 1e5;  // a quieter quarter second is a rest
      for (double note : every) {
        const double power = zmtest::TonePower(samples, 1, 0, at, at + 8000, note, 32000.0, true);
        if (power > strongest) strongest = power, best = note;
      }
      if (best != 0 && std::find(heard.begin(), heard.end(), best) == heard.end()) heard.push_back(best);
    }
    std::sort(heard.begin(), heard.end());
    std::vector<double> want = c.notes;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(heard, want);
  }
}

// Walk A's sound (the capture of its first run): until the track click the
// title music, its melody on the left and its bass on the right, each 100
// times stronger than on the other channel, and no race note; from Racing
// the race music and no title note (20 times weaker than the race's). Within 3 frames (1,600 samples) of
// every A press on a page the 1 kHz click rises at least 10 times over the
// 10 frames before it, and the game modes' focus moves bring the 2 kHz hover
// the same way.
void SampleDiscExpectWalkSounds(const std::string& wav, unsigned racingFrame) {
  const std::vector<s16> samples = zmtest::WavSamples(wav);
  // Where each frame begins: loading takes time but no frames, so the cue
  // points the capture sets at every frame's end tell.
  const std::vector<u32> cues = zmtest::WavCues(wav);
  ASSERT_GT(cues.size(), racingFrame + 60u);
  const auto frame = [&cues](unsigned f) { return f == 0 ? std::size_t{0} : std::size_t{cues[f - 1]}; };
  const auto sum = [&samples](const std::vector<double>& notes, int channel, std::size_t from, std::size_t to) {
    double total = 0;
    for (double note : notes) total += SampleDiscNotePower(samples, 2, channel, from, to, note);
    return total;
  };
  const std::vector<double> titleMelody(std::begin(kSampleDiscTitleMelody), std::end(kSampleDiscTitleMelody));
  const std::vector<double> raceMelody(std::begin(kSampleDiscRaceMelody), std::end(kSampleDiscRaceMelody));
  std::vector<double> raceNotes(raceMelody), titleNotes(titleMelody);
  raceNotes.push_back(kSampleDiscRaceBass);
  titleNotes.push_back(kSampleDiscTitleBass);
  // The title music, from a second in (the start-up) to the track click.
  const std::size_t menusFrom = frame(60), menusTo = frame(730);
  const double melodyLeft = sum(titleMelody, 0, menusFrom, menusTo);
  const double bassRight = sum({kSampleDiscTitleBass}, 1, menusFrom, menusTo);
  EXPECT_GT(melodyLeft, 1e6);
  EXPECT_GT(bassRight, 1e6);
  EXPECT_GT(melodyLeft, 100 * sum(titleMelody, 1, menusFrom, menusTo));
  EXPECT_GT(bassRight, 100 * sum({kSampleDiscTitleBass}, 0, menusFrom, menusTo));
  for (int channel = 0; channel < 2; ++channel) {
    EXPECT_LT(100 * sum(raceNotes, channel, menusFrom, menusTo), melodyLeft + bassRight) << "channel " << channel;
  }
  // The race music from Racing to the walk's end.
  const std::size_t raceFrom = frame(racingFrame), raceTo = samples.size() / 2;
  const double raceLeft = sum(raceMelody, 0, raceFrom, raceTo);
  const double raceRight = sum({kSampleDiscRaceBass}, 1, raceFrom, raceTo);
  EXPECT_GT(raceLeft, 1e6);
  EXPECT_GT(raceRight, 1e6);
  // The race bass changes note within some of the quarter-second stretches
  // (where they fall depends on the frame Racing begins), and a note's edge
  // leaks a little into the title bass 16 Hz below: title music still
  // playing would be as strong as the race's, so 20 times weaker is none.
  for (int channel = 0; channel < 2; ++channel) {
    EXPECT_LT(20 * sum(titleNotes, channel, raceFrom, raceTo), raceLeft + raceRight) << "channel " << channel;
  }
  // The clicks and the hovers.
  const struct {
    unsigned frame;
    double frequency;
  } presses[] = {{110, 1000}, {190, 1000}, {250, 2000}, {264, 2000}, {270, 1000},
                 {350, 1000}, {430, 1000}, {570, 1000}, {650, 1000}, {730, 1000}};
  for (const auto& press : presses) {
    const std::size_t at = frame(press.frame);
    const double after = zmtest::TonePower(samples, 2, 0, at, at + 1600, press.frequency);
    const double before = zmtest::TonePower(samples, 2, 0, frame(press.frame - 10), at, press.frequency);
    EXPECT_GT(after, 10 * before) << press.frequency << " Hz at the press of frame " << press.frame;
    EXPECT_GT(after, 1e4) << press.frequency << " Hz at the press of frame " << press.frame;
  }
}

// The loose settings file of the race walks: cheat 2 makes every race one
// lap.
const char kSampleDiscOneLap[] = "class CZMGameStatus\n{\n    cheats 0, 0, 1, 0, 0, 0, 0, 0, 0, 0\n}\n";

// A copy of the sample disc in the folder whose loose "userlocal.kec" turns
// on the cheats given (ten switches, as the save writes them): the cheats
// page's switches as a player leaves them.
std::string SampleDiscWithCheats(ProgramFolder& folder, const char* name, const char* cheats) {
  const std::string disc = folder.Path(name);
  SampleDiscCopy(disc);
  folder.Write(std::string(name) + "/userlocal.kec", std::string("class CZMGameStatus { cheats ") + cheats + " }\n");
  return disc;
}

// Walk A: pad 1 from the title through the set-up pages to a single race
// on track 1 of room 1 against three computer cars (which stand on the
// grid until they have a driver that drives). The race builds, counts down
// and runs; the player's car (lane 3 of the grid, the last slot) drives its
// one lap and gets the first place. The countdown's frame shows the gantry
// over the start line with the lamps of positions 2 to 4 lit red (counter
// 1) and the first unlit; the racing frame the player's red car ahead of
// the camera, the fogged far wall (west of x 40) beside the unfogged one,
// and the floor where shelf 1 stands, hidden while the camera is in
// visibility space 1 (the start straight's); a frame at speed on the start
// straight the car's shadow and the sparks from its tail.
TEST(ZarmindaleSampleDiscTest, PadOneRacesASingleRaceFromTheTitleToTheFinish) {
  ProgramFolder folder;
  SampleDiscWalk walk = {
      "race1.pad",
      zmtest::RaceFrame(904),
      {"\"front_page\"", "\"main_page\"", "\"gamemode_page\"", "\"voltage_page\"", "\"boxset_page\"", "\"car_page\"",
       "\"room_page\"", "\"track_page\""},
      {{"countdown", "race_000449.png", zmtest::RaceFrame(449)},
       {"racing", "race_000509.png", zmtest::RaceFrame(509)},
       {"racing_effects", "race_000569.png", zmtest::RaceFrame(569)}},
      {},
      kSampleDiscOneLap,
  };
  walk.audio = true;
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  std::string out;
  const std::string dir = SampleDiscRunWalk(folder, walk, &out);
  const SampleDiscPhases phases = SampleDiscRacePhases(out);
  EXPECT_EQ(phases.changes, kSampleDiscToRacing) << out;
  if (phases.frames.size() == 5) SampleDiscExpectWalkSounds(SampleDiscRead(dir + ".wav"), phases.frames[4]);
  // The three computer cars drive their lap too, ahead of the player.
  const std::vector<std::string> finished = SampleDiscLinesWith(out, {" finished place "});
  ASSERT_EQ(finished.size(), 4u) << out;
  EXPECT_NE(finished[3].find(" car 1 finished place 3 laps 1"), std::string::npos) << finished[3];
  // Probes: the lamps and the car glow in their own colours, with the lens
  // flare's glare over them while the sun on the north wall is in view (36
  // over the countdown's frame, 20 over the racing one, 18 at speed; a
  // lamp under one of the flare's sprites gets a little more); the far wall's
  // two parts have one material and one light, so the fogged one is lighter
  // and bluer by the haze (120, 130, 150 at 96 / 255), which pulls every
  // channel towards it; the floor where the hidden shelf stands shows the
  // floor's colour, as the floor beside it does.
  const std::vector<SampleDiscProbe> probes = {
      {"race_000449.png", 315, 220, 255, 66, 66, "second lamp lit red, under the glare's 36"},
      {"race_000449.png", 388, 220, 255, 79, 79, "fourth lamp lit red, under the glare and a flare star's 13"},
      {"race_000449.png", 280, 220, 93, 93, 93, "first lamp unlit, under the glare and a flare circle's 17"},
      {"race_000449.png", 330, 205, 255, 255, 255, "start sign over the second lamp, under the glare"},
      {"race_000509.png", 405, 295, 220, 50, 50, "the player's car body (car_red), under the glare's 20"},
      {"race_000569.png", 270, 300, 151, 149, 151, "the track left of the car at speed, under the glare's 18"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
  const RefImage& racing = images["race_000509.png"];
  auto at = [&racing](u32 x, u32 y, int channel) {
    return SampleDiscChannel(racing.color[y * racing.width + x], channel);
  };
  // Fogged (300, 60) against unfogged (560, 120).
  EXPECT_GT(at(300, 60, 2), at(560, 120, 2) + 30);
  EXPECT_GT(at(300, 60, 0), at(560, 120, 0) + 20);
  EXPECT_GT(at(300, 60, 2), at(300, 60, 0)) << "the haze is bluer than the wall";
  EXPECT_LT(at(560, 120, 2), at(560, 120, 0)) << "the unfogged wall keeps its warm colour";
  // Just behind the front edge of shelf 1's foot (which would show its dark
  // frame, 90, 70, 50, unlit from the front) the floor shows, as it does
  // nearer the camera.
  for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(at(560, 198, ch), at(560, 300, ch), 4) << "channel " << ch;
  // At speed on the start straight, 80 frames into the race (the roadside
  // camera takes the view as the car reaches the first bend): the car's
  // shadow darkens the track beside its left wheels (the track, 127, 127,
  // 127, further left), and the yellow sparks from its tail light it up far
  // above the track in red and green.
  const RefImage& atSpeed = images["race_000569.png"];
  auto speedAt = [&atSpeed](u32 x, u32 y, int channel) {
    return SampleDiscChannel(atSpeed.color[y * atSpeed.width + x], channel);
  };
  for (int ch = 0; ch < 3; ++ch)
    EXPECT_LT(speedAt(360, 304, ch) + 25, speedAt(270, 300, ch)) << "shadow, channel " << ch;
  for (int ch = 0; ch < 2; ++ch)
    EXPECT_GT(speedAt(378, 346, ch), speedAt(270, 300, ch) + 60) << "sparks, channel " << ch;
}

// Walk B: two pads through the player count and the multi-select page to
// the same track: a race of the two players (box set 1's first and second
// cars) and two computer cars, shown in the screen's left and right
// halves. Once both drive, each half follows its own player's car, seen
// from behind at the half's lower middle: player 1's red body (car_red
// 200, 30, 30) in the left half, player 2's blue one (car_blue 30, 60, 200)
// in the right half, each under its own view's lens flare glare only (a
// view draws its flare within itself: about 9 over the left half, 17 over
// the right one). (Under the sanitizers the race-building test covers
// the split views.)
// The single race of race1.pad with the disc cover open from the 20th file
// the disc opens (the race's music, as the race begins) for 120 polls: the
// "Disc Error" box stands over the race's black first frames, refilled at
// each poll, and closes when the cover is shut; the race then goes on
// from Start into its preview. Golden of the box with its message wrapped.
TEST(ZarmindaleSampleDiscTest, ADiscErrorAsTheRaceBeginsHoldsItUnderTheBoxUntilTheCoverIsShut) {
  ProgramFolder folder;
  SampleDiscWalk walk = {
      "race1.pad",
      zmtest::RaceFrame(300),
      {"\"front_page\"", "\"main_page\"", "\"gamemode_page\"", "\"voltage_page\"", "\"boxset_page\"", "\"car_page\"",
       "\"room_page\"", "\"track_page\""},
      {{"disc_error", "race_000006.png", zmtest::RaceFrame(6)}},
      // The disc layer's line for each poll that found the cover open.
      std::vector<std::string>(120, "got error 5 "),
  };
  walk.args = {"--disc-state", "cover-open,20,120"};
  walk.sanitizers = true;
  std::string out;
  SampleDiscRunWalk(folder, walk, &out);
  const std::size_t start = out.find("race: frame "), box = out.find("gui message box opened \"Disc Error\"", start);
  ASSERT_NE(box, std::string::npos) << out;
  const std::size_t closed = out.find("gui message box closed", box);
  ASSERT_NE(closed, std::string::npos) << out;
  EXPECT_EQ(out.find("gui message box opened \"Disc Error\"", closed), std::string::npos) << out;
  const std::size_t preview = out.find("Start -> Preview");
  ASSERT_NE(preview, std::string::npos) << out;
  EXPECT_GT(preview, closed) << "the race waits for the disc";
  zmtest::ExpectWalkLines(walk.frames, SampleDiscRacePhases(out).changes,
                          (std::vector<std::string>{"idle -> Start", "Start -> Preview"}), out);
}

TEST(ZarmindaleSampleDiscTest, TwoPadsRaceSplitScreenEachViewFollowingItsPlayer) {
  ProgramFolder folder;
  const SampleDiscWalk walk = {
      "race2.pad",
      zmtest::RaceFrame(599),
      {"\"front_page\"", "\"main_page\"", "\"multiplayer_page\"", "\"gamemode_page\"", "\"voltage_page\"",
       "\"multiselect_page\"", "\"room_page\"", "\"track_page\""},
      {{"racing_two", "race_000524.png", zmtest::RaceFrame(524)}},
      {},
  };
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  std::string out;
  const std::string dir = SampleDiscRunWalk(folder, walk, &out);
  EXPECT_EQ(SampleDiscRacePhases(out).changes, kSampleDiscToRacing) << out;
  const std::vector<SampleDiscProbe> probes = {
      {"race_000524.png", 245, 295, 209, 38, 39, "player 1's car in the left view, under its own glare's 9"},
      {"race_000524.png", 510, 290, 47, 77, 217, "player 2's car in the right view, under its own glare's 17"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

// The race HUD walks: a race file of the disc started with --race, pads 2
// to 4 connected and pad 1 holding A from frame 90 (hud.pad); the preview
// runs to about frame 344, the countdown to 527 (the frames shown count the
// race's loading screen too), then the race (with four
// cars about 30 frames later). Each run
// keeps a clean log. The preview shows the letterbox bars closed (64 units
// high: black at (320, 32) and (320, 448)), "Start" and "Laps" and no HUD;
// once racing, every view shows its HUD panel "hud_new" (4, 4, 132, 40 in
// its layout; (0.10, 0.12, 0.30): 26, 31, 77) 10 units into it: the single
// view's layout at (0, 0); two views' at 1 % and 51 % across, 1 % down
// ((6, 4) and (326, 4)); four views' at 5 % and 51 % across, 3 % and 51 %
// down ((32, 14), (326, 14), (32, 244), (326, 244)). The split lines are
// white: x 318-321 and, with four views, y 238-241.
zmtest::WalkRuns SampleDiscRunHudRace(ProgramFolder& folder, const char* name, const char* race, u32 frames,
                                      std::vector<zmtest::WalkGolden> goldens, bool sanitizers,
                                      const std::string& disc = kSampleDisc) {
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = name;
  walk.frames = frames;
  walk.goldens = std::move(goldens);
  walk.sanitizers = sanitizers;
  walk.args = {"--data",      disc, "--race", race, "--pad-script", kSampleSources + "/../../tests/app/hud.pad",
               "--trace-race"};
  zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscLinesWith(run.out + run.err, {"error", "not found", "No object", "no object", "Unknown class",
                                                      "missing", "PANIC", "Panic", "ZarminHUD"}),
              std::vector<std::string>{})
        << run.err;
    EXPECT_EQ(SampleDiscRacePhases(run.out).changes, kSampleDiscToRacing) << run.out;
  }
  return runs;
}

std::vector<SampleDiscProbe> SampleDiscHudPanels(const char* file, std::vector<std::pair<u32, u32>> at) {
  std::vector<SampleDiscProbe> probes;
  for (const auto& [x, y] : at) probes.push_back({file, x, y, 26, 31, 77, "a view's HUD panel"});
  return probes;
}

TEST(ZarmindaleSampleDiscTest, OnePlayersHudShowsOnceRacingAndThePreviewShowsTheBarsAndStart) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  zmtest::WalkRuns runs = SampleDiscRunHudRace(
      folder, "hud-one", "data/races/quickrace.kec", zmtest::RaceFrame(529),
      {{zmtest::RaceFrame(153), "sample_disc_hud_preview"}, {zmtest::RaceFrame(509), "sample_disc_hud_racing"}}, false);
  std::vector<SampleDiscProbe> probes = SampleDiscHudPanels("race_000509.png", {{14, 14}});
  probes.push_back({"race_000153.png", 320, 32, 0, 0, 0, "the top bar, closed"});
  probes.push_back({"race_000153.png", 320, 448, 0, 0, 0, "the bottom bar, closed"});
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.empty() ? std::string() : runs.dirs.front(), probes, images);
  // No HUD in the preview: the panel's place shows the bar or the room.
  const RefImage& preview = images["race_000153.png"];
  if (preview.width != 0) {
    EXPECT_NE(SampleDiscChannel(preview.color[100 * preview.width + 14], 2), 77) << "no panel in the preview";
  }
}

TEST(ZarmindaleSampleDiscTest, TwoPlayersRaceSideBySideEachViewWithItsHud) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  zmtest::WalkRuns runs = SampleDiscRunHudRace(folder, "hud-two", "data/races/twoplayers.kec", zmtest::RaceFrame(529),
                                               {{zmtest::RaceFrame(474), "sample_disc_hud_two"}}, false);
  std::vector<SampleDiscProbe> probes = SampleDiscHudPanels("race_000474.png", {{20, 20}, {340, 20}});
  probes.push_back({"race_000474.png", 319, 240, 255, 255, 255, "the line between the views"});
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.empty() ? std::string() : runs.dirs.front(), probes, images);
}

TEST(ZarmindaleSampleDiscTest, FourPlayersRaceInQuartersEachViewWithItsHud) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  // Four cars load longer: the race starts about 30 frames later.
  zmtest::WalkRuns runs = SampleDiscRunHudRace(folder, "hud-four", "data/races/fourplayers.kec", zmtest::RaceFrame(589),
                                               {{zmtest::RaceFrame(533), "sample_disc_hud_four"}}, false);
  std::vector<SampleDiscProbe> probes =
      SampleDiscHudPanels("race_000533.png", {{46, 28}, {340, 28}, {46, 258}, {340, 258}});
  probes.push_back({"race_000533.png", 319, 240, 255, 255, 255, "the lines' crossing"});
  probes.push_back({"race_000533.png", 160, 239, 255, 255, 255, "the line between top and bottom"});
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.empty() ? std::string() : runs.dirs.front(), probes, images);
}

// The time trial of the disc (id 9, started without the menus: voltage and
// level 0) must beat the record "Zed" holds under 9, 4.50 s: its first lap
// takes under 4 s, and "NEW LAP RECORD!" rises over the view with the new
// best lap beside it.
TEST(ZarmindaleSampleDiscTest, ATimeTrialsFirstLapBeatsTheRecordAndFlashesNewLapRecord) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  SampleDiscRunHudRace(folder, "hud-record", "data/races/timetrial.kec", zmtest::RaceFrame(769),
                       {{zmtest::RaceFrame(750), "sample_disc_hud_record"}}, false);
}

// A time trial of the disc's track 1 (key 9 of a race started with
// --race, whose one record, "Zed"'s 4.50 s, any finished lap beats) of
// that many laps, on a copy of the disc, with the player's car 1 and a
// computer car 2, so that the player starts on lane 1, where full throttle
// holds the bends (alone on lane 0 the car flies off the first bend). The
// computer car finishes first, the player's car second, and at its finish
// the results page opens the name entry over the view. Walked with the
// pad script, GUI and race traced.
zmtest::WalkRuns SampleDiscRunRecordLap(ProgramFolder& folder, const std::string& name, u32 laps, u32 frames,
                                        std::vector<zmtest::WalkGolden> goldens, const char* padScript) {
  const std::string disc = folder.Path(name + "-disc");
  SampleDiscCopy(disc);
  folder.Write(name + "-disc/data/races/recordlap.kec",
               "class CZMGameDef\n{\n    id 9\n    room 1\n    track 1, 101\n    cars { 11, 101 12, 7 }\n"
               "    laps " +
                   std::to_string(laps) + "\n    racetype racetype_timetrial\n}\n");
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = name;
  walk.frames = frames;
  walk.goldens = std::move(goldens);
  walk.args = {"--data",       disc,
               "--race",       "data/races/recordlap.kec",
               "--pad-script", kSampleSources + "/../../tests/app/" + padScript,
               "--trace-gui",  "--trace-race"};
  zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
    const std::vector<std::string> finished = SampleDiscLinesWith(run.out, {" finished place "});
    EXPECT_EQ(finished.size(), 2u) << run.out;
    if (finished.size() == 2u) {
      EXPECT_NE(finished[1].find(" car 1 finished place 1 laps " + std::to_string(laps)), std::string::npos)
          << finished[1];
    }
  }
  return runs;
}

// The best-lap record at the end of a time trial of two laps: the
// player's laps take about 4.1 s. A types the focused first key, "A"; B
// backs out of the entry, so the record goes under the default name and
// the Retry/Quit box opens. Goldens of the entry with "A" typed and of the
// box.
TEST(ZarmindaleSampleDiscTest, ATimeTrialsBestLapOpensTheNameEntryAndBackingOutLeadsToRetryOrQuit) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs = SampleDiscRunRecordLap(
      folder, "recordname", 2, zmtest::RaceFrame(1330),
      {{zmtest::RaceFrame(1260), "sample_disc_record_name"}, {zmtest::RaceFrame(1320), "sample_disc_record_box"}},
      "recordname.pad");
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscLinesWith(run.out, {"gui event 3 item \"\" id 88"}),
              std::vector<std::string>{"gui event 3 item \"\" id 8800 param 1"})
        << run.out;
    EXPECT_EQ(SampleDiscLinesWith(run.out, {"gui message box opened"}),
              std::vector<std::string>{"gui message box opened \"RetryT\""})
        << run.out;
  }
}

// The record name that starts the credits: a time trial of two laps; the
// player's car finishes at about race frame 1010 and the name entry opens.
// The control pad moves along the key row and the pointer follows the
// selected key (recordzyv.pad): A clicks "Z", "Y" and "V" and then "END".
// The record goes under "ZYV", and the credits roll over the race in
// place of the Retry/Quit box. Goldens of the entry with "ZYV" typed and
// of the credits.
TEST(ZarmindaleSampleDiscTest, ARecordNamedZYVRollsTheCredits) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs = SampleDiscRunRecordLap(
      folder, "recordzyv", 2, zmtest::RaceFrame(1610),
      {{zmtest::RaceFrame(1385), "sample_disc_record_zyv"}, {zmtest::RaceFrame(1600), "sample_disc_record_credits"}},
      "recordzyv.pad");
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(
        SampleDiscLinesWith(run.out, {"gui event 3 item \"\" id 88"}),
        (std::vector<std::string>{"gui event 3 item \"\" id 8825 param 1", "gui event 3 item \"\" id 8824 param 1",
                                  "gui event 3 item \"\" id 8821 param 1", "gui event 3 item \"\" id 8837 param 1"}))
        << run.out;
    EXPECT_EQ(SampleDiscLinesWith(run.out, {"gui message box opened"}), std::vector<std::string>{}) << run.out;
  }
}

// The results walk: the disc's quick race (the player against a
// computer car, which drives) with the one-lap cheat of the race walks, pad
// 1 accelerating from after the start signal (hud.pad). The computer car
// finishes first (about frame 801), the player's car second (about frame
// 805); a second later the results panel
// rises from below the screen, an eighth of the way a frame, and after 35
// frames stands at y 42: the backdrop (0.10, 0.12, 0.30: 26, 31, 77) over
// the whole panel, 24 units in from the sides ((30, 48) and (610, 468)),
// the white title "Race Results", the computer car's row with the gold
// place icon (0.85, 0.65, 0.10: 217, 166, 26) and under it the player's row
// with its texts in yellow ("Player - Ruby", the time, "+3 Pts"; yellow
// glyphs come out of the video filter as 247, 247, 60). The race's HUD is
// hidden. The run goes on through the results: --race no longer stops at
// the finish when the race has a results page, and prints the cars as they
// stood when the player finished.
TEST(ZarmindaleSampleDiscTest, AfterTheFinishTheResultsPanelRisesWithThePlayersRow) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const std::string disc = folder.Path("results-disc");
  SampleDiscCopy(disc);
  folder.Write("results-disc/userlocal.kec", kSampleDiscOneLap);
  const zmtest::WalkRuns runs =
      SampleDiscRunHudRace(folder, "results", "data/races/quickrace.kec", zmtest::RaceFrame(910),
                           {{zmtest::RaceFrame(854), "sample_disc_results"}}, false, disc);
  for (const ProgramRun& run : runs.runs) {
    const std::vector<std::string> finished = SampleDiscLinesWith(run.out, {" finished place "});
    // The computer car drives and finishes first, the player second.
    ASSERT_EQ(finished.size(), 2u) << run.out;
    EXPECT_NE(finished[0].find(" car 2 finished place 0 laps 1"), std::string::npos) << finished[0];
    EXPECT_NE(finished[1].find(" car 1 finished place 1 laps 1"), std::string::npos) << finished[1];
    EXPECT_EQ(SampleDiscLinesWith(run.out, {"race: car "}),
              (std::vector<std::string>{"race: car 1 place 1 laps 1", "race: car 2 place 0 laps 1"}))
        << run.out;
  }
  const std::vector<SampleDiscProbe> probes = {
      {"race_000854.png", 30, 48, 26, 31, 77, "the backdrop's top-left"},
      {"race_000854.png", 610, 468, 26, 31, 77, "the backdrop's bottom-right"},
      {"race_000854.png", 302, 81, 255, 255, 255, "the title"},
      {"race_000854.png", 120, 170, 217, 166, 26, "the first place's icon"},
      {"race_000854.png", 232, 236, 247, 247, 60, "the player's name in yellow, second"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.empty() ? std::string() : runs.dirs.front(), probes, images);
}

// The podium walks, second and third place (the first place's podium is
// the championship walk's): the quick race of the results walk, where the
// computer car, which drives, finishes first and the player's car second,
// and the race against two computer cars (thirdplace.kec), which both
// finish ahead of it. The results run their 16 s and fade into the podium,
// which frees the race scene and shows the place's own scene: the blocks
// (gold between silver and bronze) before the backdrop (24, 28, 61 as
// drawn), seen from in front of the player's block, the silver's on the
// left of the gold, the bronze's on its right, with the player's red car
// (car_red 200, 30, 30) at 3.5 times its size on that block, seen through
// the scene's camera rig. Five seconds on the final page shows over it:
// the panel (0.10, 0.12, 0.30 at 0.85 over the floor: 27, 31, 75), the
// place's title and two lines, and "Continue", the page's exit button,
// under the pointer. Pad 1's A presses it: the race is left and the
// program stops.
TEST(ZarmindaleSampleDiscTest, AfterASingleRaceThePodiumShowsThePlayersCarOnItsPlacesBlock) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  const struct {
    const char* name;
    const char* race;
    u32 golden;
    const char* goldenName;
    std::vector<std::string> places;
    std::vector<SampleDiscProbe> probes;
  } cases[] = {
      {"podium",
       "data/races/quickrace.kec",
       2140,
       "sample_disc_podium",
       {"race: car 1 place 1 laps 1", "race: car 2 place 0 laps 1"},
       {{"frame_002140.png", 315, 185, 200, 30, 30, "the player's car on the silver block"},
        {"frame_002140.png", 240, 230, 170, 174, 189, "the silver block's top, beside the car"},
        {"frame_002140.png", 600, 220, 218, 147, 19, "the gold block on the right, taller"},
        {"frame_002140.png", 320, 60, 24, 28, 61, "the backdrop"},
        {"frame_002140.png", 100, 440, 27, 31, 75, "the final page's panel"}}},
      {"podium3",
       "data/races/thirdplace.kec",
       2200,
       "sample_disc_podium_third",
       {"race: car 1 place 2 laps 1", "race: car 2 place 1 laps 1", "race: car 3 place 0 laps 1"},
       {{"frame_002200.png", 315, 185, 200, 30, 30, "the player's car on the bronze block"},
        {"frame_002200.png", 240, 230, 176, 105, 49, "the bronze block's top, beside the car"},
        {"frame_002200.png", 40, 200, 218, 147, 19, "the gold block on the left, taller"},
        {"frame_002200.png", 100, 440, 27, 31, 75, "the final page's panel"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFolder folder;
    const std::string disc = folder.Path("podium-disc");
    SampleDiscCopy(disc);
    folder.Write("podium-disc/userlocal.kec", kSampleDiscOneLap);
    zmtest::Walk walk;
    walk.program = kSampleDiscProgram;
    walk.name = c.name;
    walk.frames = 2240;
    walk.goldens = {{c.golden, c.goldenName}};
    walk.args = {"--data",      disc, "--race", c.race, "--pad-script", kSampleSources + "/../../tests/app/podium.pad",
                 "--trace-race"};
    zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
    for (const ProgramRun& run : runs.runs) {
      EXPECT_EQ(SampleDiscLinesWith(run.out + run.err, {"error", "not found", "No object", "no object", "Unknown class",
                                                        "missing", "PANIC", "Panic", "Podium:", "never finished"}),
                std::vector<std::string>{})
          << run.err;
      EXPECT_EQ(SampleDiscLinesWith(run.out, {"Results -> exit"}).size(), 1u) << run.out;
      EXPECT_EQ(SampleDiscLinesWith(run.out, {"race: car "}), c.places) << run.out;
    }
    std::map<std::string, RefImage> images;
    SampleDiscExpectProbes(runs.dirs.empty() ? std::string() : runs.dirs.front(), c.probes, images);
  }
}

// The GUI-trace lines (events and focus moves) of players 3 and 4's areas
// that came while the multi-select page was not shown: their items' names
// hold "p3", "p4", "Player3" or "Player4", their ids (buttons, panels and
// ready buttons) lie in 8300-8499 or 9300-9499, locked buttons 10000 up.
std::vector<std::string> SampleDiscIdleRootLines(const std::string& out) {
  std::vector<std::string> stray;
  bool shown = false;
  for (const std::string& line : SampleDiscLinesWith(out, {"gui "})) {
    if (line == "gui page shown \"multiselect_page\"") shown = true;
    if (line == "gui page hidden \"multiselect_page\"") shown = false;
    if (shown || (line.rfind("gui event ", 0) != 0 && line.rfind("gui focus ", 0) != 0)) continue;
    bool theirs = false;
    for (const char* name : {"p3", "p4", "Player3", "Player4"}) theirs = theirs || line.find(name) != std::string::npos;
    const std::size_t at = line.find(" id ");
    if (at != std::string::npos) {
      const int id = std::atoi(line.c_str() + at + 4) % 10000;
      theirs = theirs || (id >= 8300 && id < 8500) || (id >= 9300 && id < 9500);
    }
    if (theirs) stray.push_back(line);
  }
  return stray;
}

// Walk C: four pads (pads 2 to 4 connected from the start) through the
// player count ("4 Players") and the multi-select page, where pad n takes
// box set 1's car n, to a race of the four players in the screen's
// quarters. Pads 3 and 4 also press A, B and the directions on the title,
// main-menu and track pages, where their roots are idle: no GUI event comes
// from their areas there, and no choice of theirs changes.
TEST(ZarmindaleSampleDiscTest, FourPadsChooseTheirCarsOnOneScreenAndRaceInFourViews) {
  ProgramFolder folder;
  const SampleDiscWalk walk = {
      "race4.pad",
      zmtest::RaceFrame(598),
      {"\"front_page\"", "\"main_page\"", "\"multiplayer_page\"", "\"gamemode_page\"", "\"voltage_page\"",
       "\"multiselect_page\"", "\"room_page\"", "\"track_page\""},
      {{"multiselect_four", "frame_000785.png", 785}, {"racing_four", "race_000519.png", zmtest::RaceFrame(519)}},
      {},
      kSampleDiscOneLap,
  };
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  std::string out;
  const std::string dir = SampleDiscRunWalk(folder, walk, &out);
  const SampleDiscPhases phases = SampleDiscRacePhases(out);
  EXPECT_EQ(phases.changes, kSampleDiscToRacing) << out;
  if (phases.frames.size() == 5) {
    EXPECT_NEAR(double(phases.frames[4] - phases.frames[0]), 489.0, 4.0)
        << "the racing frame is about 30 frames into Racing";
  }
  EXPECT_EQ(SampleDiscIdleRootLines(out), std::vector<std::string>{}) << out;
  // The multi-select page: each area in its colour (red 0.45, 0.12, 0.12;
  // green 0.10, 0.38, 0.16; ochre 0.42, 0.32, 0.06; violet 0.28, 0.12,
  // 0.40), player 1 on his ready button, players 2 to 4 on their car lists
  // (the first car's skin at the list's top). The race: each quarter's view
  // follows its player's car from behind, the body at the view's lower
  // middle in its model's colour: car_red (200, 30, 30), car_blue (30, 60,
  // 200), car_amber (230, 160, 30), car_green (40, 170, 60), each under its
  // own view's lens flare only: a view draws its flare within itself (the
  // glare and sprites add about 20, 24, 35 and 30 over the quarters here).
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000785.png", 20, 80, 115, 31, 31, "player 1's area"},
      {"frame_000785.png", 105, 139, 34, 102, 221, "player 1's ready button"},
      {"frame_000785.png", 340, 80, 26, 97, 41, "player 2's area"},
      {"frame_000785.png", 425, 79, 34, 102, 221, "player 2's first car"},
      {"frame_000785.png", 20, 260, 107, 82, 15, "player 3's area"},
      {"frame_000785.png", 105, 263, 34, 102, 221, "player 3's first car"},
      {"frame_000785.png", 340, 260, 71, 31, 102, "player 4's area"},
      {"frame_000785.png", 425, 263, 34, 102, 221, "player 4's first car"},
      {"race_000519.png", 205, 148, 221, 50, 51, "player 1's car in the top left view, its own flare"},
      {"race_000519.png", 493, 147, 54, 84, 224, "player 2's car in the top right view, its own flare"},
      {"race_000519.png", 145, 385, 254, 195, 67, "player 3's car in the bottom left view, its own flare"},
      {"race_000519.png", 450, 388, 70, 199, 89, "player 4's car in the bottom right view, its own flare"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
  // No two quarters of the race show the same picture.
  const RefImage& race = images["race_000519.png"];
  ASSERT_EQ(race.width, 640u);
  auto quarter = [&race](u32 q) {
    std::vector<u32> pixels;
    for (u32 y = 0; y < 240; ++y) {
      for (u32 x = 0; x < 320; ++x) pixels.push_back(race.color[(y + 240 * (q / 2)) * race.width + x + 320 * (q % 2)]);
    }
    return pixels;
  };
  for (u32 a = 0; a < 4; ++a) {
    for (u32 b = a + 1; b < 4; ++b) EXPECT_NE(quarter(a), quarter(b)) << "views " << a + 1 << " and " << b + 1;
  }
}

// The three-player race from a definition file (--race): three humans and
// one computer car, one lap (cheat 2). The camera script of three players
// splits the screen into three views; the computer car stands on grid slot
// 1, the humans behind it. The fourth quarter, which no view draws, is
// black, under the overlay: in the preview (frame 200) the letterbox bars
// and "Start" lie over it, and once every player has finished the results
// panel, at rest by frame 1200, shows its rows whole over it.
TEST(ZarmindaleSampleDiscTest, ThreeHumansRaceInThreeViewsFromADefinitionFile) {
  ProgramFolder folder;
  const std::string disc = folder.Path("race3-disc");
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "race3";
  walk.args = {"--data",      disc, "--race", "data/races/threeplayers.kec", "--pad-script", folder.Path("race3.pad"),
               "--trace-race"};
  walk.frames = zmtest::RaceFrame(1210);
  walk.goldens = {{zmtest::RaceFrame(200), "sample_disc_three_preview"},
                  {zmtest::RaceFrame(523), "sample_disc_racing_three"},
                  {zmtest::RaceFrame(1200), "sample_disc_three_results"}};
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  SampleDiscCopy(disc);
  folder.Write("race3-disc/userlocal.kec", kSampleDiscOneLap);
  folder.Write("race3-disc/data/races/threeplayers.kec",
               "class CZMGameDef\n{\n    room 1\n    track 1, 101\n    cars { 11, 101 12, 102 13, 103 14, 7 }\n"
               "    racetype racetype_arcade\n}\n");
  folder.Write("race3.pad", "0 1\n0 2\n@race\n493 0 a\n493 1 a\n493 2 a\n");
  zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  EXPECT_EQ(SampleDiscRacePhases(runs.Out()).changes, kSampleDiscToRacing) << runs.Out();
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
  }
  // Each of the three views follows its player's car, seen from behind at
  // the view's lower middle: car_red, car_blue and car_amber, each under
  // its own view's lens flare only (a view draws its flare within itself).
  const std::vector<SampleDiscProbe> probes = {
      // Above the tail's brake lights.
      {"race_000523.png", 190, 134, 214, 43, 44, "player 1's car in the top left view, its own flare"},
      {"race_000523.png", 464, 150, 47, 77, 217, "player 2's car in the top right view, its own flare"},
      {"race_000523.png", 110, 388, 241, 171, 42, "player 3's car in the bottom left view, its own flare"},
      {"race_000200.png", 480, 300, 0, 0, 0, "the fourth quarter, black"},
      {"race_001200.png", 520, 300, 13, 13, 31, "the third row's time in the fourth quarter"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.empty() ? std::string() : runs.dirs.front(), probes, images);
}

// The cheats page's "Demo": the front end walks its pages by itself (main
// menu, game mode, voltage, box set, car and room pages) and starts a
// championship race; pad 1 quits each race from the pause menu
// (demo-cheat.pad) and the walk goes on with the next. The walk's box-set
// sequence names sets 5, 6, 1, 2 and 4 for its first five races; the disc
// has no box set 6 or 4, so those races take the next set of the sequence
// that it has: the five races start with the cars of box sets 5, 1, 1, 2
// and 3, and each builds (no start is given up). The second race's grid
// (race frame 30): the starter set's cars, the red one in front of the
// view, where the walk named the absent set 6. A long walk: once, its
// frames hashed.
TEST(ZarmindaleSampleDiscTest, TheDemoCheatsWalkRacesOnlyBoxSetsTheDiscHas) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "demo-cheat";
  walk.frames = zmtest::RaceFrame(20, 5);
  walk.goldens = {{zmtest::RaceFrame(30, 2), "sample_disc_demo_cheat_second_race"}};
  walk.args = {"--data",       SampleDiscWithCheats(folder, "demo-cheat-disc", "0, 0, 0, 1, 0, 0, 0, 0, 0, 0"),
               "--pad-script", kSampleSources + "/../../tests/app/demo-cheat.pad",
               "--trace-gui",  "--trace-race"};
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  const std::string out = runs.Out();
  std::vector<std::string> cars;
  for (const std::string& line : SampleDiscLinesWith(out, {"gui race start "})) {
    cars.push_back(line.substr(line.find(" cars ") + 6));
  }
  EXPECT_EQ(cars, (std::vector<std::string>{"51/101 52/7 53/8 54/9", "11/101 12/7 13/8 14/9", "11/101 12/7 13/8 14/9",
                                            "21/101 22/7 23/8 24/9", "31/101 32/7 33/8 34/9"}))
      << out;
  EXPECT_EQ(SampleDiscLinesWith(out, {"idle -> Start"}).size(), 5u) << out;
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
  }
}

// Walk D: left alone, the title starts its demonstration race (level 3,
// race 3, at 6 volts): the preview lasts one frame, the computer cars drive
// their laps (the leader finishes) and the race hands back to the title
// page about 960 frames after the countdown began, well before its 60
// seconds (3,600 frames) are up; the title shows as at the start. The
// longest walk: over 2,000 frames, it runs once with its frames hashed.
TEST(ZarmindaleSampleDiscTest, TheTitlesDemonstrationRaceRunsAndReturnsToTheTitle) {
  ProgramFolder folder;
  SampleDiscWalk walk = {
      "demo.pad",
      zmtest::RaceFrame(1477),
      {"\"front_page\"", "\"front_page\""},
      {{"title_again", "race_001393.png", zmtest::RaceFrame(1393)}},
      {},
  };
  // Under the sanitizers: the demonstration race starts and runs.
  walk.sanitizers = true;
  std::string out;
  const std::string dir = SampleDiscRunWalk(folder, walk, &out);
  const SampleDiscPhases phases = SampleDiscRacePhases(out);
  zmtest::ExpectWalkLines(walk.frames, phases.changes,
                          (std::vector<std::string>{"idle -> Start", "Start -> Preview", "Preview -> Countdown",
                                                    "Countdown -> Go", "Go -> Racing", "Racing -> exit"}),
                          out);
  ZM_RETURN_IF_WALK_CUT(walk.frames);
  ASSERT_EQ(phases.changes.size(), 6u) << out;
  EXPECT_EQ(phases.frames[2] - phases.frames[1], 1u) << "the preview lasts one frame";
  EXPECT_NEAR(double(phases.frames[5] - phases.frames[2]), 961.0, 60.0) << out;
  EXPECT_GE(SampleDiscLinesWith(out, {" finished place "}).size(), 1u) << out;
  EXPECT_NE(out.find("gui page shown \"front_page\"", out.find("Racing -> exit")), std::string::npos) << out;
  const std::vector<SampleDiscProbe> probes = {
      {"race_001393.png", 320, 2, 10, 13, 51, "backdrop, top row"},
      {"race_001393.png", 320, 477, 25, 56, 127, "backdrop, bottom row"},
      {"race_001393.png", 205, 268, 34, 102, 221, "start button's skin"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

// Twelve single races from the title, each left from its pause menu in the
// countdown, back to the title (a walk over 16,000 frames; it runs once):
// from the third race on, every race begins and every return to the title
// ends with the engine holding as many blocks as in the third
// (--trace-memory), and the audio layer keeps no logs. Each return used to
// leave one more full-screen fade icon under the message box's GUI root
// (ten blocks a race), and the audio logs grew with every block played.
// The pad script is made here: from the title the menus of race1.pad
// (main menu, single race, 3 V, box set 1, car 1, room 1, track 1); in each
// race (its reads counted from the race) L skips the preview, Start
// pauses, down to "Quit", A, up to "Yes", A; once the title is back, the
// menus again.
TEST(ZarmindaleSampleDiscTest, TwelveRacesFromTheTitleLeaveTheEngineNoLarger) {
  struct Press {
    u32 read;
    const char* buttons;
  };
  const Press kMenus[] = {{0, "a"}, {80, "a"}, {160, "a"}, {240, "a"}, {320, "a"}, {460, "a"}, {540, "a"}, {620, "a"}};
  const Press kRace[] = {{130, "l"},    {140, "l"}, {150, "l"},  {200, "start"},
                         {216, "down"}, {236, "a"}, {266, "up"}, {286, "a"}};
  constexpr u32 kRaces = 12;
  constexpr u32 kTitleAgain = 460;  // the race's part: the title is back by about read 410
  std::string pads = "# Twelve races from the title, each quit from its countdown.\n";
  auto press = [&pads](u32 from, const Press& p) {
    pads += std::to_string(from + p.read) + " 0 " + p.buttons + "\n" + std::to_string(from + p.read + 1) + " 0\n";
  };
  for (const Press& p : kMenus) press(110, p);
  for (u32 race = 1; race <= kRaces; ++race) {
    pads += "@race\n";
    for (const Press& p : kRace) press(0, p);
    if (race == kRaces) break;
    for (const Press& p : kMenus) press(kTitleAgain, p);
  }
  ProgramFolder folder;
  folder.Write("cycles.pad", pads);
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "cycles";
  walk.args = {"--data", kSampleDisc, "--pad-script", folder.Path("cycles.pad"), "--trace-race", "--trace-memory"};
  walk.frames = zmtest::RaceFrame(500, kRaces);
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  const std::string out = runs.Out();
  EXPECT_EQ(SampleDiscLinesWith(out, {"Countdown -> Paused"}).size(), kRaces) << out;
  EXPECT_EQ(SampleDiscLinesWith(out, {"Paused -> exit"}).size(), kRaces) << out;
  // "memory: frame F race K begins: blocks B bytes Y audio log L", then
  // "... race K gone: ..." where the race context has gone.
  struct Held {
    u32 blocks = 0;
    u64 logged = 0;
  };
  std::map<std::pair<u32, std::string>, Held> held;
  for (const std::string& line : SampleDiscLinesWith(out, {"memory: "})) {
    u32 frame = 0, race = 0, blocks = 0, bytes = 0;
    unsigned long long logged = 0;
    char where[16] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "memory: frame %u race %u %15[a-z]: blocks %u bytes %u audio log %llu", &frame,
                          &race, where, &blocks, &bytes, &logged),
              6)
        << line;
    held[{race, where}] = Held{blocks, logged};
  }
  ASSERT_EQ(held.size(), 2 * kRaces) << out;
  for (u32 race = 1; race <= kRaces; ++race) {
    for (const char* where : {"begins", "gone"}) {
      const Held& now = held[{race, where}];
      EXPECT_EQ(now.logged, 0u) << "race " << race << " " << where;
      if (race > 3) {
        EXPECT_EQ(now.blocks, (held[{3, where}].blocks)) << "race " << race << " " << where;
      }
    }
  }
}

// The demonstration race's sound, a four-car race with the music: the cars'
// engines, rumbles and one-shots (a pack of cars jumping and landing
// together) add up well past full scale, and the mixer's limiter holds
// every sample at its ceiling (29,000) or below. Before it, seconds 46-55 of
// this capture held 12 % of their samples at full scale, in runs of up to
// 70; now none is, and the capture's peak is the ceiling.
TEST(ZarmindaleSampleDiscTest, TheDemonstrationRacesSoundStaysBelowFullScale) {
  ProgramFolder folder;
  // Race frame 900: the race is still on (its first cars finish near 925,
  // and the demonstration leaves soon after).
  SampleDiscWalk walk = {"demo.pad", zmtest::RaceFrame(900), {"\"front_page\""}, {}, {}};
  walk.audio = true;
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  std::string out;
  const std::string dir = SampleDiscRunWalk(folder, walk, &out);
  const SampleDiscPhases phases = SampleDiscRacePhases(out);
  ASSERT_EQ(phases.changes.size(), 5u) << out;
  EXPECT_GE(SampleDiscLinesWith(out, {" car 4 event "}).size(), 1u) << "four cars race";
  const std::vector<s16> samples = zmtest::WavSamples(SampleDiscRead(dir + ".wav"));
  ASSERT_GT(samples.size(), 2u * 32000 * 55) << "fifty-five seconds, the race's among them";
  for (int channel = 0; channel < 2; ++channel) {
    u32 atFullScale = 0, run = 0, longestRun = 0;
    s32 peak = 0;
    for (std::size_t i = static_cast<std::size_t>(channel); i < samples.size(); i += 2) {
      const s32 v = samples[i];
      peak = std::max(peak, std::abs(v));
      if (v >= 32767 || v <= -32768) {
        ++atFullScale;
        longestRun = std::max(longestRun, ++run);
      } else {
        run = 0;
      }
    }
    EXPECT_EQ(atFullScale, 0u) << "channel " << channel << ", longest run " << longestRun;
    EXPECT_EQ(peak, 29000) << "channel " << channel << ": the race reaches the limiter's ceiling, never past it";
  }
}

// The oval's track objects in a --race of data\races\pickups.kec: one
// player alone, so on lane 0 (pickups.pad never changes lane). The car
// takes the pick-up just after the start line (a shield, the leader's only
// draw), then runs unshielded at full speed into the barrier: two hits and
// a crash out. Put back on the track 100 units behind, it uses the shield
// and knocks the barrier flat, which launches it. The race runs from frame
// 534; A held from pad read 519 gives the start boost at frame 563, 29
// frames into the race, within its half second. The countdown's frame shows the pick-up (yellow, 240, 210, 30)
// standing on lane 0 before the car, under the lens flare's glare (40) and
// the inside of a flare circle (about 10 more): 255, 255, 80. Race frame
// 916 (the landing after the barrier) falls on the back straight, which
// the fly-by camera shows from the roadside: its golden keeps the picture.
TEST(ZarmindaleSampleDiscTest, TheOvalsPickUpIsCollectedAndTheBarrierKnocksTheCarOutThenLiesFlat) {
  ProgramFolder folder;
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "pickups";
  walk.args = {"--data",       kSampleDisc,
               "--race",       "data\\races\\pickups.kec",
               "--pad-script", kSampleSources + "/../../tests/app/pickups.pad",
               "--trace-race"};
  walk.frames = zmtest::RaceFrame(970);
  walk.goldens = {{zmtest::RaceFrame(396), "sample_disc_pickups_countdown"},
                  {zmtest::RaceFrame(916), "sample_disc_pickups_flat"}};
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) {
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(SampleDiscLinesWith(run.out + run.err, {"error", "not found", "No object", "no object", "Unknown class",
                                                      "missing", "PANIC", "Panic"}),
              std::vector<std::string>{})
        << run.err;
  }
  const std::string out = runs.Out();
  EXPECT_EQ(SampleDiscRacePhases(out).changes, kSampleDiscToRacing) << out;
  std::vector<std::string> events;
  for (const std::string& line : SampleDiscLinesWith(out, {" car 1 event "})) {
    const std::string name = line.substr(line.find(" event ") + 7);
    if (name != "EngineRestart" && name.rfind("LaneSound", 0) != 0) events.push_back(name);
  }
  EXPECT_EQ(events, (std::vector<std::string>{"Boost", "PickUpCollected", "HitBarrier", "HitBarrier", "CrashOut",
                                              "Jump", "Landing", "Jump", "Landing"}))
      << out;
  const std::vector<SampleDiscProbe> probes = {
      {"race_000396.png", 287, 324, 255, 255, 80, "the pick-up standing before the car, under the flare"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.front(), probes, images);
}
}  // namespace

// The developers' performance overlay on a copy of the disc, switched on by
// a loose "userlocal.kec": it draws over the title page with a clean log,
// the same frames twice. Hand-worked probes on the title frame: the
// background polygon halves the page's backdrop ((0.09, 0.19, 0.45) at
// y 400: (12, 25, 57)); the frame-period bars (1/60 s of the 0.05 s scale:
// up to y 0.196, row 386) lay their yellow at 3/4 over it (194, 197, 14)
// and over the first grid line (rows 416-417: (191, 255, 0), which the
// video filter softens to 241 green on a two-row line); the 'F' of "FPS"
// stands at x 32 with its stem white through rows 69-73 and the backdrop's
// half beside it.
TEST(ZarmindaleSampleDiscTest, PerfOverlayVariableShowsTheOverlayOverTheTitle) {
  ProgramFolder folder;
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "perfoverlay";
  walk.args = {"--data", folder.Path("disc")};
  walk.frames = 101;
  walk.probed = {100};
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  std::error_code error;
  fs::copy(kSampleDisc, folder.Path("disc"), fs::copy_options::recursive, error);
  ASSERT_FALSE(error) << error.message();
  folder.Write("disc/userlocal.kec", "var perfoverlay = 1\n");
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& result : runs.runs) {
    EXPECT_EQ(SampleDiscNotices(result.out + result.err), std::vector<std::string>{}) << result.err;
  }
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000100.png", 240, 400, 12, 25, 57, "the backdrop at half"},
      {"frame_000100.png", 100, 400, 194, 197, 14, "a frame-period bar over it"},
      {"frame_000100.png", 100, 417, 191, 241, 3, "the first grid line under the bar"},
      {"frame_000100.png", 32, 70, 253, 254, 255, "'F' stem"},
      {"frame_000100.png", 32, 72, 253, 254, 255, "'F' stem, lower"},
      {"frame_000100.png", 36, 71, 7, 10, 32, "past the middle bar"},
      {"frame_000100.png", 34, 73, 7, 10, 32, "beside the stem"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.front(), probes, images);
}

#ifndef __SANITIZE_ADDRESS__
// The title's backdrop view "velcam3" and its two developer plugins (run in
// release only; the stage-1 walk takes the look-at under the sanitizers).
// Left alone, the look-at keeps the view on the car: at frame 240 the car
// stands at x 3.5 (it drove right from 2 s to 3.5 s and turns half round
// there until 4.5 s), where a camera looking along +y would show it at
// 320 + 666.7 x 3.5 / 19 = 443; the view's centre (320, 221) shows its body
// and the places 123 pixels either side the camera's background in the
// colour cycle (f = 239 / 360 from (0, 0, 0.5) to (0, 0.4, 0): (0, 68, 43)).
// Behind the car lies its trail, laid from the wheels that trail as it
// drives (1.3 behind its middle, from the near wheel's bottom to the far
// wheel's top): the halves of the last 1.5 s reach back to where the car
// stood at 2.5 s, near x 0.9, and the texture's spots, a quarter of the way
// across each segment from the near bottom edge (z 0.25, y -0.6, about 19.3
// away), fall on row 238 left of the car, orange added to the background's
// red 0; in front of the car nothing is added.
// With "var freeflight = 1" on a copy of the disc nothing aims the view:
// pad 1's C stick turns it 0.108661 rad to the right about the world's up
// axis (freeflight.pad), so at frame 100 the parked car's middle lies at
// 320 - 666.7 tan(0.108661) = 247 and its near face (x -2 to 2, 19 away)
// from 175 to 317 (the level view's 250 to 390 moved left), from y 200 to
// 235 at the level camera's height; its wheels stand in front of the body's
// lower part.
TEST(ZarmindaleSampleDiscTest, TheBackdropViewFollowsTheCarOrIsFlownWithTheCStick) {
  ProgramFolder folder;
  const SampleDiscWalk following = {
      "demo.pad", 241, {"\"front_page\""}, {{"title_following", "frame_000240.png", 240}}, {},
  };
  std::map<std::string, RefImage> followingImages;
  SampleDiscExpectProbes(SampleDiscRunWalk(folder, following),
                         {
                             {"frame_000240.png", 320, 221, 200, 30, 30, "the car's body at the view's centre"},
                             {"frame_000240.png", 443, 221, 0, 68, 43, "where a camera along +y would show the car"},
                             {"frame_000240.png", 197, 221, 0, 68, 43, "as far left of the centre: the background"},
                         },
                         followingImages);
  const RefImage& followed = followingImages["frame_000240.png"];
  EXPECT_GE(SampleDiscMostRed(followed, 230, 234, 262, 242), 50) << "the trail's spots behind the car";
  EXPECT_LE(SampleDiscMostRed(followed, 400, 228, 440, 242), 8) << "nothing in front of the car";
  const SampleDiscWalk flown = {
      "freeflight.pad",       101, {"\"front_page\""}, {{"title_freeflight", "frame_000100.png", 100}}, {},
      "var freeflight = 1\n",
  };
  std::map<std::string, RefImage> flownImages;
  SampleDiscExpectProbes(SampleDiscRunWalk(folder, flown),
                         {
                             {"frame_000100.png", 247, 214, 200, 30, 30, "the car's middle, left of the centre"},
                             {"frame_000100.png", 185, 205, 200, 30, 30, "the body's left end, over a wheel"},
                             {"frame_000100.png", 165, 214, 0, 28, 92, "left of the car"},
                             {"frame_000100.png", 330, 214, 0, 28, 92, "where the body stood before the turn"},
                         },
                         flownImages);
}
#endif
namespace {

// The walk of race starts that make no race, on a copy of the sample disc
// whose DATA.PAK lacks the oval's and the drill's track files, with a loose
// "userlocal.kec" that opens every track: left alone, the title page's
// demonstration race (on the drill) fails; pad 1 then starts a race on
// track 1 (the oval) from the track page, which fails too; then a race on
// track 2 (the vice), which builds and shows its preview. After each
// failure one console line says why, the title page is back as the player
// first saw it (no black screen) and the pad drives it on. A long walk (once
// in release, its frames hashed); under the sanitizers the race-build test
// covers a start given up.
TEST(ZarmindaleSampleDiscTest, FailedRaceStartsComeBackToTheTitleAndASecondStartRaces) {
  zmtest::Walk walk;
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  ProgramFolder folder;
  // The fixture: the built disc with DATA.PAK made again without the two
  // track files.
  const std::string disc = folder.Path("disc");
  SampleDiscCopy(disc);
  const ProgramRun extract =
      folder.Run(kSampleDiscTool, {"pak", "extract", kSampleDisc + "/DATA.PAK", folder.Path("data")});
  ASSERT_EQ(extract.exitCode, 0) << extract.err;
  for (const char* track : {"OVAL.KEC", "DRILL.KEC"}) {
    ASSERT_TRUE(fs::remove(fs::path(folder.Path("data")) / "DATA/TRACKS/SCRIPTS" / track)) << track;
  }
  const ProgramRun build =
      folder.Run(kSampleDiscTool, {"pak", "build", folder.Path("data"), disc + "/DATA.PAK", "--compress"});
  ASSERT_EQ(build.exitCode, 0) << build.err;
  const ProgramRun list = folder.Run(kSampleDiscTool, {"pak", "list", disc + "/DATA.PAK"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out.find("/OVAL.KEC"), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find("/DRILL.KEC"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("  DATA/TRACKS/SCRIPTS/VICE.KEC.LZR  "), std::string::npos) << list.out;
  folder.Write("disc/userlocal.kec", "class CZMGameStatus { cheats 1, 0, 0, 0, 0, 0, 0, 0, 0, 0 }\n");

  const std::string pads = kSampleSources + "/../../tests/app/failed-starts.pad";
  // The title page after each failure, and the vice's race in its preview.
  const struct {
    const char* golden;
    u32 frame;
  } shown[] = {
      {"failed_start_demo", 2090}, {"failed_start_track", 3150}, {"failed_start_second", zmtest::RaceFrame(22)}};
  const std::vector<std::string> pagesToTrack = {"\"main_page\"",   "\"gamemode_page\"", "\"voltage_page\"",
                                                 "\"boxset_page\"", "\"car_page\"",      "\"room_page\"",
                                                 "\"track_page\""};
  std::vector<std::string> pages = {"\"front_page\"", "\"front_page\""};
  pages.insert(pages.end(), pagesToTrack.begin(), pagesToTrack.end());
  pages.push_back("\"front_page\"");
  pages.insert(pages.end(), pagesToTrack.begin(), pagesToTrack.end());
  walk.program = kSampleDiscProgram;
  walk.name = "failedstarts";
  walk.args = {"--data", disc, "--pad-script", pads, "--trace-gui", "--trace-race"};
  walk.frames = zmtest::RaceFrame(249);
  for (const auto& s : shown) walk.goldens.push_back({s.frame, std::string("sample_disc_") + s.golden});
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& result : runs.runs) {
    EXPECT_EQ(SampleDiscPagesShown(result.out), pages) << result.out;
    // Three starts: the demonstration, track 1 and track 2 of room 1.
    std::vector<std::string> tracks;
    for (const std::string& line : SampleDiscLinesWith(result.out, {"gui race start "})) {
      tracks.push_back(line.substr(line.find(" track ") + 7, line.find(" cars ") - line.find(" track ") - 7));
    }
    EXPECT_EQ(tracks,
              (std::vector<std::string>{"\"data\\tracks\\scripts\\drill.kec\"", "\"data\\tracks\\scripts\\oval.kec\"",
                                        "\"data\\tracks\\scripts\\vice.kec\""}))
        << result.out;
    // One line for each start given up, and nothing else amiss.
    EXPECT_EQ(SampleDiscLinesWith(result.err, {"Race start: "}),
              (std::vector<std::string>{
                  "Race start: the track \"data\\tracks\\scripts\\drill.kec\" has no pieces; back to the front end",
                  "Race start: the track \"data\\tracks\\scripts\\oval.kec\" has no pieces; back to the front end"}))
        << result.err;
    EXPECT_EQ(SampleDiscNotices(result.out + result.err), std::vector<std::string>{}) << result.err;
    // Only the vice's race ran its phases.
    EXPECT_EQ(SampleDiscRacePhases(result.out).changes, (std::vector<std::string>{"idle -> Start", "Start -> Preview"}))
        << result.out;
  }
  // The title page as the player first saw it (the first walk's probes):
  // the backdrop and the start button's skin, not a black screen (the
  // buttons, a few units short of their place at these frames, show a
  // slightly darker shade of the skin).
  std::vector<SampleDiscProbe> probes;
  for (const char* file : {"frame_002090.png", "frame_003150.png"}) {
    probes.push_back({file, 320, 2, 10, 13, 51, "backdrop, top row"});
    probes.push_back({file, 320, 477, 25, 56, 127, "backdrop, bottom row"});
    probes.push_back({file, 205, 268, 33, 95, 206, "start button's skin"});
  }
  // The vice's preview: the player's red car (car_red 200, 30, 30) ahead of
  // the camera, the sun on the north wall in view (the lens flare's glare
  // adds 36).
  probes.push_back(
      {"race_000022.png", 390, 365, 236, 66, 66, "the player's car on the vice's grid, under the glare's 36"});
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.empty() ? std::string() : runs.dirs.front(), probes, images);
}

// The "my tracks" pages on a card that holds the user track LOOP (put there
// with `zmtool card put`, as `make run` does), after the records page:
// the records of 3 V, Workshop, Track 1 (the status's four best laps of
// record 3101); the custom arcade list with every track that has a race
// (Track 1 of Workshop, Attic, Cellar and Garage) and My tracks' LOOP,
// LOOP chosen and the pointer on the start button; the custom championship
// with Workshop, Attic, Garage and LOOP chosen and Attic faded out, the
// other three closed up at 10, 32 and 54 per cent of their list. No race
// starts: a race needs the sample's race data, and the unit tests check the
// definition handed over.
TEST(ZarmindaleSampleDiscTest, OnACardWithLoopTheMyTracksPagesListItAndTheChampionshipTakesFourRaces) {
  ProgramFolder folder;
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "mytracks";
  walk.args = {"--data", kSampleDisc, "--pad-script", kSampleSources + "/../../tests/app/mytracks.pad", "--trace-gui"};
  walk.frames = 2320;
  walk.goldens = {{490, "sample_disc_records"}, {1330, "sample_disc_customarcade"}, {2310, "sample_disc_customchamp"}};
  walk.secondLongRun = true;
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  // Each run's card folder holds a card with LOOP.
  for (const char* run : {"one", "two"}) {
    const std::string card = "card-mytracks-" + std::string(run);
    fs::create_directories(folder.Path(card));
    const ProgramRun put = folder.Run(kSampleDiscTool, {"card", "put", folder.Path(card + "/slot-a.card"), "LOOP",
                                                        kSampleSources + "/card/loop.kec"});
    ASSERT_EQ(put.exitCode, 0) << put.err;
  }
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& result : runs.runs) {
    EXPECT_EQ(
        SampleDiscPagesShown(result.out),
        (std::vector<std::string>{"\"front_page\"",   "\"main_page\"",   "\"option_page\"",   "\"opt_records_page\"",
                                  "\"option_page\"",  "\"main_page\"",   "\"gamemode_page\"", "\"gamemode_page\"",
                                  "\"voltage_page\"", "\"boxset_page\"", "\"car_page\"",      "\"customarcade_page\"",
                                  "\"car_page\"",     "\"boxset_page\"", "\"voltage_page\"",  "\"gamemode_page\"",
                                  "\"voltage_page\"", "\"boxset_page\"", "\"car_page\"",      "\"customchamp_page\""}))
        << result.out;
    // The entries clicked: LOOP on the arcade page; four tracks, then the
    // chosen Attic, on the championship page.
    EXPECT_EQ(SampleDiscLinesWith(result.out, {"gui event 3 item \"trackid\""}),
              (std::vector<std::string>{
                  "gui event 3 item \"trackid\" id 15601 param 1", "gui event 3 item \"trackid\" id 15101 param 1",
                  "gui event 3 item \"trackid\" id 15201 param 1", "gui event 3 item \"trackid\" id 15401 param 1",
                  "gui event 3 item \"trackid\" id 15601 param 1", "gui event 3 item \"trackid\" id 16201 param 1"}))
        << result.out;
    EXPECT_EQ(SampleDiscLinesWith(result.out + result.err, {"error", "not found", "No object", "no object",
                                                            "Unknown class", "missing", "PANIC", "Panic"}),
              std::vector<std::string>{})
        << result.err;
  }
  // The records' voltage under the pointer in the hover gold (0.95, 0.80,
  // 0.25), the level and track entries in the skin's top band, the table
  // black at 0.5 over the backdrop (0.07, 0.135, 0.35 half way down); the
  // first and last arcade entries and the start button in the skin; the
  // three chosen races in the skin and the fourth place empty: the list's
  // black at 0.4 over the backdrop at 87 per cent of the height.
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000490.png", 340, 98, 242, 204, 64, "voltage entry under the pointer"},
      {"frame_000490.png", 335, 140, 34, 102, 221, "level entry's skin"},
      {"frame_000490.png", 335, 180, 34, 102, 221, "track entry's skin"},
      {"frame_000490.png", 190, 240, 9, 17, 45, "records table's background"},
      {"frame_001330.png", 70, 168, 34, 102, 221, "Workshop, Track 1: the first entry's skin"},
      {"frame_001330.png", 70, 296, 34, 102, 221, "My tracks, LOOP: the last entry's skin"},
      {"frame_001330.png", 410, 384, 34, 102, 221, "start button's skin"},
      {"frame_002310.png", 340, 284, 34, 102, 221, "first chosen race"},
      {"frame_002310.png", 340, 328, 34, 102, 221, "second chosen race, closed up"},
      {"frame_002310.png", 340, 372, 34, 102, 221, "third chosen race, closed up"},
      {"frame_002310.png", 340, 416, 14, 30, 70, "the fourth place, empty"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.empty() ? std::string() : runs.dirs.front(), probes, images);
}

// The five language scripts name the same keys, in the same order, each
// once, and give each a text.
TEST(ZarmindaleSampleDiscTest, TheFiveLanguageScriptsHoldTheSameKeys) {
  std::vector<std::string> english;
  for (const char* name : {"language", "languagef", "languageg", "languages", "languagei"}) {
    SCOPED_TRACE(name);
    const std::string text = SampleDiscRead(fs::path(kSampleSources) / "scripts/gui" / (std::string(name) + ".kec"));
    std::vector<std::string> keys;
    for (const std::string& line : SampleDiscLinesWith(text, {"entry \""})) {
      const std::size_t open = line.find('"'), close = line.find('"', open + 1);
      ASSERT_NE(close, std::string::npos) << line;
      keys.push_back(line.substr(open + 1, close - open - 1));
      EXPECT_EQ(std::count(line.begin(), line.end(), '"'), 4) << line;
    }
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
    if (english.empty()) {
      english = keys;
      EXPECT_GT(english.size(), 100u);
    } else {
      EXPECT_EQ(keys, english);
    }
  }
}

// What the controls walk's pages must show: the pad picture of layout 3
// (scheme C) with its stick mark in orange (230, 150, 40) and its C stick
// mark in green (60, 200, 90), both at 4 bits a channel; the vibration
// switch under the pointer in the hover gold (0.95, 0.80, 0.25); the first
// options entry relabelled "Spiel", whose stroke is white where "Game"
// shows the skin.
void SampleDiscExpectControlsProbes(const std::string& dir) {
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000745.png", 292, 254, 238, 153, 34, "scheme C: the stick's mark"},
      {"frame_000745.png", 344, 275, 51, 204, 85, "scheme C: the C stick's mark"},
      {"frame_000745.png", 430, 150, 64, 191, 89, "vibration switch under the pointer, on"},
      {"frame_000745.png", 331, 150, 242, 204, 64, "vibration switch's frame in the hover gold"},
      {"frame_001140.png", 345, 109, 255, 255, 255, "a stroke of Spiel, the first entry in German"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

// The controls, language and soundtrack pages from the options: player 1's
// controls get layout 3 and vibration (off, then on again); German
// relabels the options menu at once, English brings it back; the
// soundtrack page lists the front end's two title tracks and plays the
// second.
TEST(ZarmindaleSampleDiscTest, TheOptionsLeadToTheControlsLanguageAndSoundtrackPages) {
  ProgramFolder folder;
  const SampleDiscWalk walk = {
      "options-controls.pad",
      1660,
      {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"option_page_contPlayer\"", "\"opt_controls_page_main\"",
       "\"option_page_contPlayer\"", "\"option_page\"", "\"language_page\"", "\"option_page\"", "\"language_page\"",
       "\"option_page\"", "\"opt_sound_page_main\"", "\"opt_sound_page_other\""},
      {{"playercontrols", "frame_000480.png", 480},
       {"controls", "frame_000745.png", 745},
       {"options_german", "frame_001140.png", 1140},
       {"soundtrack", "frame_001650.png", 1650}},
      {},
      {},
      {"gui options \"opt_controls_page_main\" Layout 2 Vibration 1 unsaved 1",
       "gui options \"opt_sound_page_main\" MusicVolume 1 EffectsVolume 1 unsaved 1"},
  };
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  std::string out;
  SampleDiscExpectControlsProbes(SampleDiscRunWalk(folder, walk, &out));
  // The clicks: player 1, the switch twice, German, English, the
  // soundtrack button and the second track.
  EXPECT_EQ(
      SampleDiscLinesWith(out, {"gui event 3 item \"player1_but\"", "gui event 3 item \"controls_but2\"",
                                "gui event 3 item \"language_but", "gui event 3 item \"sound_but1\"",
                                "gui event 3 item \"\" id 19002"}),
      (std::vector<std::string>{
          "gui event 3 item \"player1_but\" id 18001 param 1", "gui event 3 item \"controls_but2\" id 1010 param 1",
          "gui event 3 item \"controls_but2\" id 1010 param 1", "gui event 3 item \"language_but3\" id 11003 param 1",
          "gui event 3 item \"language_but1\" id 11001 param 1", "gui event 3 item \"sound_but1\" id 0 param 1",
          "gui event 3 item \"\" id 19002 param 1"}))
      << out;
}

}  // namespace

namespace {

// A --race walk on the sample disc: the race file (a path on the disc), the
// frames, the golden frames, an optional pad script under tests/app and
// further options. Each run has a clean log; the runs draw the same frames
// (run twice, release only). The first run's folder; its standard output
// to *out.
std::string SampleDiscRunRace(ProgramFolder& folder, const char* name, const char* raceFile, u32 frames,
                              const std::vector<zmtest::WalkGolden>& goldens, const char* padScript, std::string* out,
                              const std::vector<std::string>& options = {}, const std::string& disc = kSampleDisc) {
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = name;
  walk.frames = frames;
  walk.goldens = goldens;
  walk.args = {"--data", disc, "--race", raceFile, "--trace-race"};
  if (padScript != nullptr) {
    walk.args.push_back("--pad-script");
    walk.args.push_back(kSampleSources + "/../../tests/app/" + padScript);
  }
  walk.args.insert(walk.args.end(), options.begin(), options.end());
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& result : runs.runs) {
    EXPECT_EQ(SampleDiscLinesWith(result.out + result.err, {"error", "not found", "No object", "no object",
                                                            "Unknown class", "missing", "PANIC", "Panic"}),
              std::vector<std::string>{})
        << result.err;
  }
  *out = runs.Out();
  return runs.dirs.empty() ? std::string() : runs.dirs.front();
}

// Track 4 of room 1, the oval with a camera key set: before the start the
// preview camera circles the room, 70 units from the oval's middle
// (-24, 32) and 45 up, looking at the middle, one round in 16 s; the race
// stays in its preview until the player skips it, as the prompt "Start"
// asks: pad 1's Start at race frame 300 (preview-skip.pad) ends it there
// and starts the countdown. Frame 74 (0.9 s of playback)
// looks north from south-east of the oval: the red car on the grid right
// of the view's middle, under the gantry, the sun on the north wall in
// view (the lens flare's glare adds 17); frame 304 (4.75 s) looks south
// from the north-east: the gantry and the cars in the view's lower middle.
// The frames count the race's loading screen too (the preview begins at
// frame 50).
TEST(ZarmindaleSampleDiscTest, TheOvalsPreviewCircleTheRoomUntilSkipped) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  std::string out;
  const std::string dir = SampleDiscRunRace(
      folder, "preview", "data\\races\\previewrace.kec", zmtest::RaceFrame(313),
      {{zmtest::RaceFrame(26), "sample_disc_preview_start"}, {zmtest::RaceFrame(256), "sample_disc_preview_round"}},
      "preview-skip.pad", &out);
  const SampleDiscPhases phases = SampleDiscRacePhases(out);
  EXPECT_EQ(phases.changes, (std::vector<std::string>{"idle -> Start", "Start -> Preview", "Preview -> Countdown"}))
      << out;
  if (phases.frames.size() == 3) {
    EXPECT_EQ(phases.frames[2] - phases.frames[0], 300u) << "skipped by Start";
  }
  const std::vector<SampleDiscProbe> probes = {
      {"race_000026.png", 429, 202, 217, 47, 47, "the red car on the grid, under the glare's 17"},
      {"race_000256.png", 446, 329, 200, 30, 30, "the red car on the grid"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

// The cheats page's "Skip preview" on the oval whose camera key set plays
// a preview until the player skips it: the race build takes the cheat into
// the race (and clears it, so that it is not left over for a later start)
// and the preview ends in its first frame, with no pad pressed; the view
// at race frame 26, where the preview walk shows the preview camera
// circling the room, is the start camera behind the red car on the grid.
TEST(ZarmindaleSampleDiscTest, TheSkipPreviewCheatEndsThePreviewAtOnce) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const std::string disc = SampleDiscWithCheats(folder, "skip-disc", "0, 1, 0, 0, 0, 0, 0, 0, 0, 0");
  std::string out;
  SampleDiscRunRace(folder, "preview-cheat", "data\\races\\previewrace.kec", zmtest::RaceFrame(30),
                    {{zmtest::RaceFrame(26), "sample_disc_preview_cheat"}}, nullptr, &out, {}, disc);
  const SampleDiscPhases phases = SampleDiscRacePhases(out);
  EXPECT_EQ(phases.changes, (std::vector<std::string>{"idle -> Start", "Start -> Preview", "Preview -> Countdown"}))
      << out;
  if (phases.frames.size() == 3) {
    EXPECT_EQ(phases.frames[2] - phases.frames[1], 1u) << "the preview's first frame ends it";
  }
  EXPECT_EQ(SampleDiscLinesWith(out, {"camera \"previewcam\""}).size(), 1u) << out;
  EXPECT_EQ(SampleDiscLinesWith(out, {"camera \"startracecam2\""}).size(), 1u) << out;
}

// The cheats page's "Cheat 6": five seconds into the race every car's lap
// count grows by one a frame. In the quick race with no pad pressed the
// player's car stands on the grid; its HUD's lap counter shows "1 / 3" at
// race frame 790, just under five seconds of racing, and "3 / 3" four
// frames later; the next frame both cars have finished their three laps
// (the lap count 4), the player's car without having moved, second.
TEST(ZarmindaleSampleDiscTest, CheatSixCountsALapEveryFrameAfterFiveSeconds) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const std::string disc = SampleDiscWithCheats(folder, "cheat6-disc", "0, 0, 0, 0, 0, 1, 0, 0, 0, 0");
  std::string out;
  SampleDiscRunRace(folder, "cheat6", "data\\races\\quickrace.kec", zmtest::RaceFrame(800),
                    {{zmtest::RaceFrame(790), "sample_disc_cheat6_first_lap"},
                     {zmtest::RaceFrame(794), "sample_disc_cheat6_third_lap"}},
                    nullptr, &out, {}, disc);
  const SampleDiscPhases phases = SampleDiscRacePhases(out);
  EXPECT_EQ(phases.changes, kSampleDiscToRacing) << out;
  const std::vector<std::string> finished = SampleDiscLinesWith(out, {" finished place "});
  ASSERT_EQ(finished.size(), 2u) << out;
  unsigned frame = 0, car = 0, place = 0, laps = 0;
  for (const std::string& line : finished) {
    ASSERT_EQ(std::sscanf(line.c_str(), "race: frame %u car %u finished place %u laps %u", &frame, &car, &place, &laps),
              4)
        << line;
    EXPECT_EQ(laps, 4u) << line;
    if (!phases.frames.empty()) {
      EXPECT_LE(frame - phases.frames.back(), 310u) << "about five seconds of racing: " << line;
    }
  }
}

// The rear view: in the quick race pad 1 holds the control pad's down from
// race read 640 to 700 while it drives. The camera manager shows "rearcam"
// while the button is held, the view from above the car's nose looking
// back down the track: at race frame 690 the oval's straight behind the
// car, the blue computer car following on it. Let go on the bend, the view
// goes to the bend's camera, whose piece names it.
TEST(ZarmindaleSampleDiscTest, HoldingDownShowsTheRearViewUntilLetGo) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  std::string out;
  SampleDiscRunRace(folder, "rearview", "data\\races\\quickrace.kec", zmtest::RaceFrame(720),
                    {{zmtest::RaceFrame(690), "sample_disc_rear_view"}}, "rearview.pad", &out);
  const SampleDiscPhases phases = SampleDiscRacePhases(out);
  ASSERT_FALSE(phases.frames.empty()) << out;
  const unsigned first = phases.frames.front();
  std::vector<std::string> cameras;
  for (const std::string& line : SampleDiscLinesWith(out, {"cammgr1 camera "})) {
    unsigned frame = 0;
    char name[32] = {};
    if (std::sscanf(line.c_str(), "race: frame %u cammgr1 camera \"%31[^\"]\"", &frame, name) == 2 &&
        frame >= first + 600) {
      cameras.push_back(std::to_string(frame - first) + " " + name);
    }
  }
  EXPECT_EQ(cameras, (std::vector<std::string>{"610 followcam", "640 rearcam", "700 bendcam"})) << out;
}

// The off-track camera: the rally set's cars slide in bends, and the beige
// rally car held at full throttle (offtrack.pad) slides out of the oval's
// first bend and flies off at race frame 557. Before, from the bend's
// camera, the car is too fast for the bend ahead: at race frame 545 the
// sliding warning, a red sign with a white "!", stands over its tail as
// its tail swings out. The view stays where the
// chase camera was and turns to watch the car: at frame 559 the car,
// thrown sideways, right of and under the view's middle on the bend, the
// start gantry left; at frame 576 the view has turned right,
// past the gantry, to the car tumbling away towards the boiler, small
// against the room's far wall.
TEST(ZarmindaleSampleDiscTest, TheRallyCarFliesOffTheFirstBendAndTheViewStaysToWatchIt) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  std::string out;
  const std::string dir = SampleDiscRunRace(folder, "offtrack", "data\\races\\rallyrace.kec", zmtest::RaceFrame(580),
                                            {{zmtest::RaceFrame(545), "sample_disc_sliding_warning"},
                                             {zmtest::RaceFrame(559), "sample_disc_offtrack_thrown"},
                                             {zmtest::RaceFrame(576), "sample_disc_offtrack_away"}},
                                            "offtrack.pad", &out);
  EXPECT_EQ(SampleDiscRacePhases(out).changes, kSampleDiscToRacing) << out;
  const std::vector<SampleDiscProbe> probes = {
      {"race_000559.png", 423, 271, 200, 181, 130, "the rally car thrown out of the bend", 100},
      {"race_000576.png", 390, 266, 200, 181, 130, "the rally car tumbling away"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

// The end-of-race orbit: the two-player race with the one-lap cheat, pad 1
// holding A (hud.pad) and pad 2 idle, so player 2 never finishes and no
// results panel covers the views. Player 1's red car finishes third (about
// race frame 790) and drives on; ten seconds later ("endracecam", from
// frame 1390) its view circles the car 40 away and 15 up, half a degree a
// frame. At frame 1480 the view looks down on the red car in the bend;
// 60 frames (30 degrees) on, at frame 1540, from another side, on the car
// on the straight with its trail behind it. Player 2's view stays behind
// its car.
TEST(ZarmindaleSampleDiscTest, TenSecondsAfterItsFinishTheViewCirclesTheCar) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const std::string disc = folder.Path("orbit-disc");
  SampleDiscCopy(disc);
  folder.Write("orbit-disc/userlocal.kec", kSampleDiscOneLap);
  const zmtest::WalkRuns runs = SampleDiscRunHudRace(
      folder, "orbit", "data/races/twoplayers.kec", zmtest::RaceFrame(1541),
      {{zmtest::RaceFrame(1480), "sample_disc_orbit_bend"}, {zmtest::RaceFrame(1540), "sample_disc_orbit_straight"}},
      false, disc);
  for (const ProgramRun& run : runs.runs) {
    const std::vector<std::string> finished = SampleDiscLinesWith(run.out, {" car 1 finished place "});
    ASSERT_EQ(finished.size(), 1u) << run.out;
    EXPECT_NE(finished[0].find(" car 1 finished place 2 laps 1"), std::string::npos) << finished[0];
  }
  // The red car's body (200, 29, 30), in the bend under the lens flare's
  // glare, which adds 12 to the left view while the sun is in it; on the
  // straight the sun has left the view, and its flare with it.
  const std::vector<SampleDiscProbe> probes = {
      {"race_001480.png", 160, 240, 212, 41, 42, "the red car in the bend", 100},
      {"race_001540.png", 160, 240, 200, 29, 30, "the red car on the straight", 100},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.empty() ? std::string() : runs.dirs.front(), probes, images);
}

// The cars' lamps in the quick race (the countdown ends at frame 536): at
// the grid (frame 412, before the start) both cars stand with the throttle
// at 0 and show their lit brake lights (255, 40, 40 boxes at the tail, lit
// full by the room); under full throttle (frame 560, just after the start,
// the red car's start boost at frame 551 carrying it off) the red car
// shows the unlit ones (90, 15, 15, lit to 118, 20, 19), and so does the
// blue computer car, which drives ahead of it (its lamps unlit, 90, 15, 15).
// The sun on the north wall is in view in both frames: the lens flare's
// glare adds 41 over the grid and 27 after the start, and the blue car's
// lamp on the grid and the red car's after the start lie under the edge of
// one of the flare's circles, which adds about 30 and 12 more.
TEST(ZarmindaleSampleDiscTest, TheCarsShowLitBrakeLightsAtTheGridAndUnlitOnesUnderThrottle) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  std::string out;
  const std::string dir = SampleDiscRunRace(
      folder, "lamps", "data\\races\\quickrace.kec", zmtest::RaceFrame(569),
      {{zmtest::RaceFrame(365), "sample_disc_lamps_grid"}, {zmtest::RaceFrame(513), "sample_disc_lamps_throttle"}},
      "lamps.pad", &out);
  EXPECT_EQ(SampleDiscRacePhases(out).changes, kSampleDiscToRacing) << out;
  const std::vector<SampleDiscProbe> probes = {
      {"race_000365.png", 290, 363, 255, 82, 81, "the red car's left brake light, lit"},
      {"race_000365.png", 316, 363, 255, 82, 81, "the red car's right brake light, lit"},
      {"race_000365.png", 220, 339, 255, 111, 111, "the blue car's brake light, lit, under a flare circle's edge"},
      {"race_000513.png", 280, 300, 157, 57, 58, "the red car's left brake light, unlit, under a flare circle"},
      {"race_000513.png", 310, 300, 157, 57, 58, "the red car's right brake light, unlit, under a flare circle"},
      {"race_000513.png", 237, 238, 117, 42, 42, "the blue computer car's brake light, unlit: it drives too", 6},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

// The race's sounds (--race data\races\quickrace.kec, pad 1 holding A): the
// countdown beeps (880 Hz square) at its three seconds, the go sound (1,320
// Hz square) as the race starts, and the player's engine, a 110 Hz saw at
// rest whose pitch rises with the speed through the car's gear graph. The
// race music sounds over them, so each is found where the music has
// nothing: a beep by its third harmonic (2,640 Hz), the go by its
// fundamental, the engine by the strongest frequency from 90 to 500 Hz on
// the left channel (the music's melody is left and lies above 500 Hz).
// Frames are those of the capture's cue points; the trace gives the
// countdown's and the race's frames, the capture begins some frames after
// the trace's count, so the beeps and the go are found at the trace's
// spacing from the first beep.
TEST(ZarmindaleSampleDiscTest, TheQuickRaceBeepsItsCountdownGoesAndItsEngineRisesWithTheSpeed) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "racesounds";
  walk.frames = 540;
  walk.audio = true;
  walk.args = {"--data",       kSampleDisc,
               "--race",       "data\\races\\quickrace.kec",
               "--pad-script", kSampleSources + "/../../tests/app/racesounds.pad",
               "--trace-race"};
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscLinesWith(run.out + run.err, {"error", "not found", "No object", "no object", "Unknown class",
                                                      "missing", "PANIC", "Panic"}),
              std::vector<std::string>{})
        << run.err;
  }
  const SampleDiscPhases phases = SampleDiscRacePhases(runs.Out());
  ASSERT_EQ(phases.changes, (std::vector<std::string>{"idle -> Start", "Start -> Preview", "Preview -> Countdown",
                                                      "Countdown -> Go", "Go -> Racing"}))
      << runs.Out();
  ASSERT_FALSE(runs.dirs.empty());
  const std::string wav = SampleDiscRead(runs.dirs.front() + ".wav");
  const std::vector<s16> samples = zmtest::WavSamples(wav);
  const std::vector<u32> cues = zmtest::WavCues(wav);
  ASSERT_EQ(cues.size(), std::size_t{walk.frames});
  const auto at = [&cues](unsigned f) {
    return f == 0 ? std::size_t{0} : std::size_t{cues[std::min<std::size_t>(f, cues.size()) - 1]};
  };
  // The power of a tone on the left over frames [f, f + n).
  const auto power = [&](unsigned f, unsigned n, double hz) {
    return zmtest::TonePower(samples, 2, 0, at(f), at(f + n), hz);
  };
  const auto strongest = [&power](unsigned f, unsigned n, double* hz) {
    double best = 0;
    for (double q = 90; q <= 500; q += 2) {
      const double p = power(f, n, q);
      if (p > best) best = p, *hz = q;
    }
    return best;
  };
  // The first beep: the first frame whose three frames ring loud at 2,640
  // Hz, 20 times over the three frames 20 later, when it has ended (a beep
  // gives about 1e6, the engine's 24th harmonic about 1e4).
  const unsigned countdown = phases.frames[2], racing = phases.frames[4];
  const auto rings = [&power](unsigned f) {
    const double p = power(f, 3, 2640);
    return p > 1e5 && p > 20 * power(f + 20, 3, 2640);
  };
  unsigned first = 0;
  while (first + 130 < cues.size() && !rings(first)) ++first;
  ASSERT_LT(first + 130, cues.size()) << "no beep";
  EXPECT_LE(first, countdown) << "the capture begins after the trace's count, never before";
  // The next two beeps a second apart, and not between them.
  for (unsigned beep : {first + 60, first + 120}) {
    double ring = 0;
    for (unsigned f = beep - 2; f <= beep + 2; ++f) ring = std::max(ring, power(f, 3, 2640));
    EXPECT_GT(ring, 20 * power(beep + 20, 3, 2640)) << "beep at " << beep;
    EXPECT_GT(ring, 20 * power(beep - 30, 3, 2640)) << "beep at " << beep;
  }
  // The go sound once the race runs, after the last beep.
  const unsigned go = first + (racing - countdown);
  ASSERT_LT(go + 40, cues.size());
  double goRing = 0;
  for (unsigned f = go - 2; f <= go + 3; ++f) goRing = std::max(goRing, power(f, 3, 1320));
  EXPECT_GT(goRing, 20 * power(go - 10, 3, 1320)) << "go at " << go;
  EXPECT_GT(goRing, 20 * power(first + 20, 3, 1320));
  // The engine: 110 Hz through the countdown, the car at rest, then higher
  // as the car speeds away.
  double rest = 0;
  strongest(go - 20, 10, &rest);
  EXPECT_NEAR(rest, 110, 4);
  double fastest = 0;
  for (unsigned f = go + 10; f + 10 <= cues.size(); f += 10) {
    double hz = 0;
    strongest(f, 10, &hz);
    fastest = std::max(fastest, hz);
  }
  EXPECT_GT(fastest, 160) << "the engine's pitch at speed";
}

// The scene and car effects on the oval's quick race (effects.pad: A from
// race read 555; the countdown ends at race frame 489). On the grid (race
// frame 365) the start camera looks north at the sun high on the north
// wall: the lens flare's sprites run from it through the screen's middle,
// over the glare, which adds about 41 to every pixel (the red car's body,
// 200, 30, 30, shows 242, 71, 72). 100 frames after the countdown the place
// indicator may show: at race frame 608 the roadside camera of the first
// bend sees the player's car, and far ahead over the track the "1" of the
// computer car, which drives and leads; the track behind the player's car
// holds the smoke its wheels poured out since it crossed the box past the
// gantry. The indicator's texture is opaque where it is drawn and the frame
// holds no alpha channel (its alpha reads 1), so the inverse destination
// alpha is 0: the indicator covers what lies behind it, the disc's yellow
// 255, 200, 0 and the digit's 20, 20, 20 (the disc spans x 250 to 305 on
// row 132, the digit's stroke x 274 to 277). The light shaft in the north-east
// corner (white once taken over, alpha r - 0.41 with r the squared distance
// over 300^2) shows faintly from the far side of the oval (race frame 753,
// the camera about 215 units away: r about 0.51, alpha about 0.1, so the
// shaft adds about a tenth of 255 less the wall's grey: 10 to 40 over the
// wall beside it) and is gone once the camera is within 190 units (race
// frame 775, back on the start straight, the flare again): where it stands
// at the view's right (x 566 to 599), the wall is even.
TEST(ZarmindaleSampleDiscTest, TheQuickRaceShowsTheFlareTheIndicatorTheSmokeAndTheLightShaft) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  std::string out;
  const std::string dir = SampleDiscRunRace(folder, "effects", "data\\races\\quickrace.kec", zmtest::RaceFrame(780),
                                            {{zmtest::RaceFrame(365), "sample_disc_effects_flare"},
                                             {zmtest::RaceFrame(608), "sample_disc_effects_indicator"},
                                             {zmtest::RaceFrame(753), "sample_disc_effects_shaft_far"},
                                             {zmtest::RaceFrame(775), "sample_disc_effects_shaft_near"}},
                                            "effects.pad", &out);
  EXPECT_EQ(SampleDiscRacePhases(out).changes, kSampleDiscToRacing) << out;
  const std::vector<SampleDiscProbe> probes = {
      {"race_000365.png", 300, 355, 242, 71, 72, "the red car's body under the glare"},
      {"race_000608.png", 256, 132, 255, 200, 0, "the indicator's yellow disc"},
      {"race_000608.png", 300, 132, 255, 200, 0, "the indicator's yellow disc"},
      {"race_000608.png", 275, 132, 20, 20, 20, "the indicator's digit", 12},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
  RefImage& far = images["race_000753.png"];
  if (RefReadPng(dir + "/race_000753.png", far)) {
    for (int ch = 0; ch < 3; ++ch) {
      const int added = SampleDiscChannel(far.color[140 * far.width + 280], ch) -
                        SampleDiscChannel(far.color[140 * far.width + 260], ch);
      EXPECT_GE(added, 10) << "the far shaft over the wall, channel " << ch;
      EXPECT_LE(added, 40) << "the far shaft over the wall, channel " << ch;
    }
  }
  RefImage& near = images["race_000775.png"];
  if (RefReadPng(dir + "/race_000775.png", near)) {
    for (u32 x = 540; x <= 636; x += 4) {
      for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(SampleDiscChannel(near.color[120 * near.width + x], ch),
                    SampleDiscChannel(near.color[120 * near.width + 540], ch), 2)
            << "no shaft near, at " << x;
      }
    }
  }
}

// The signs over the players' cars on the two-player race (signs.pad:
// both pads hold A from race read 500; the countdown runs to about race
// frame 490). The left view is player 1's (the red car), the right one
// player 2's (the blue car). On the grid (race frame 470) the blue car
// stands ahead of the red one in the lane to its left: the left view shows
// a white "2" over the blue car and no number over the red car (where the
// red car's "1" would stand, the gantry's backdrop shows), and not the
// blue car's alarm; the right view shows the blue car's R sign (the red
// car is behind it in a higher lane), orange added to the wall. At speed
// (race frame 620) the left view still shows the "2" over the blue car
// ahead; the right view shows the blue car's L and R signs, for the cars
// close behind it on both sides. (The starter set's cars have no speed
// limits in turns, so the sliding warning never stands over them; the
// rally set's do, see the off-track walk.)
TEST(ZarmindaleSampleDiscTest, TheTwoPlayerRaceShowsEachPlayerItsSignsAndTheOthersNumbers) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  std::string out;
  const std::string dir = SampleDiscRunRace(
      folder, "signs", "data\\races\\twoplayers.kec", zmtest::RaceFrame(630),
      {{zmtest::RaceFrame(470), "sample_disc_signs_grid"}, {zmtest::RaceFrame(620), "sample_disc_signs_speed"}},
      "signs.pad", &out);
  EXPECT_EQ(SampleDiscRacePhases(out).changes, kSampleDiscToRacing) << out;
  const std::vector<SampleDiscProbe> probes = {
      {"race_000470.png", 160, 255, 255, 255, 255, "player 2's number over the blue car in the left view"},
      {"race_000470.png", 228, 262, 106, 108, 109, "no number over player 1's own car: the backdrop"},
      {"race_000470.png", 197, 302, 115, 106, 93, "player 2's alarm culled in the left view: the backdrop"},
      {"race_000470.png", 570, 316, 254, 218, 89, "player 2's R sign in the right view over the wall"},
      {"race_000620.png", 176, 181, 255, 255, 255, "player 2's number over the blue car ahead, left view"},
      {"race_000620.png", 435, 243, 254, 241, 127, "player 2's L sign in the right view"},
      {"race_000620.png", 578, 243, 255, 195, 65, "player 2's R sign in the right view"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

// One program per card folder, on the sample disc: while another program
// holds the folder (its lock on card.lock, taken here), a run finds the
// card busy, says so naming the folder, and leaves the saved card image as
// it was; once the folder is free a run takes the card again.
TEST(ZarmindaleSampleDiscTest, ASecondProgramOnACardFolderFindsItBusyAndWritesNothing) {
  ProgramFolder folder;
  const std::string card = folder.Path("card");
  const std::vector<std::string> args = {"--headless", "--data", kSampleDisc, "--card", card, "--frames", "12"};
  const ProgramRun first = folder.Run(kSampleDiscProgram, args);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const std::string saved = SampleDiscRead(card + "/slot-a.card");
  ASSERT_FALSE(saved.empty());

  const std::string busy = "CARD: the card folder '" + card + "' is in use by another program";
  const int lock = ::open((card + "/card.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  const ProgramRun second = folder.Run(kSampleDiscProgram, args);
  ::close(lock);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_NE(second.err.find(busy), std::string::npos) << second.err;
  EXPECT_EQ(SampleDiscRead(card + "/slot-a.card"), saved);
  EXPECT_EQ(SampleDiscFiles(card), (std::vector<std::string>{"card.lock", "slot-a.card"}));

  const ProgramRun third = folder.Run(kSampleDiscProgram, args);
  EXPECT_EQ(third.exitCode, 0) << third.err;
  EXPECT_EQ(third.err.find(busy), std::string::npos) << third.err;
  EXPECT_EQ(SampleDiscRead(card + "/slot-a.card"), saved);
}

// The track editor's edit plugin, followed headless before the editor's
// pages reach it: tests/app/editor.kec (on a data root holding the sample
// disc's packs) gives it world 1, track manager 1 with piece 1 a two-lane
// left quarter turn (4011), a camera 200 above the origin looking straight
// down and the editor's actions on pad 0; editor.pad places three pieces
// (four quarter turns close a ring round the origin), steps on to piece 1
// and back, removes piece 4 and moves the track up. Frame 35 shows the ring
// of four pieces with piece 4, the selection, highlighted, and the red
// pointer model ("ed-pointer") on it. Worked by hand:
// lane 0's inner edge runs 24 from the origin and the track is 8 wide, so
// at radius 28 and 45 degrees (6.4 pixels a unit from 200 above) pieces
// 1-3 show the track's grey (127) and piece 4, half transparent, a lighter
// one; the ring's middle is the background (0.05, 0.05, 0.1).
TEST(ZarmindaleSampleDiscTest, TheTrackEditPluginPlacesStepsRemovesAndMovesPieces) {
  ProgramFolder folder;
  std::error_code error;
  fs::create_directories(folder.Path("disc"), error);
  for (const char* pack : {"DATA.PAK", "SCRIPTS.PAK"}) {
    fs::copy_file(kSampleDisc + "/" + pack, folder.Path(std::string("disc/") + pack), error);
    ASSERT_FALSE(error) << pack;
  }
  const std::string tests = kSampleSources + "/../../tests/app/";
  fs::copy_file(tests + "editor.kec", folder.Path("disc/editor.kec"), error);
  ASSERT_FALSE(error);
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "editor";
  walk.args = {"--data",       folder.Path("disc"),  "--script",      "editor.kec",
               "--pad-script", tests + "editor.pad", "--trace-editor"};
  walk.frames = 64;
  walk.goldens = {{35, "sample_disc_editor_ring"}};
  walk.card = false;
  walk.sanitizers = true;
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) {
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(SampleDiscLinesWith(run.out + run.err, {"error", "not found", "No object", "no object", "Unknown class",
                                                      "missing", "PANIC", "Panic"}),
              std::vector<std::string>{})
        << run.err;
  }
  EXPECT_EQ(SampleDiscLinesWith(runs.Out(), {"editor: "}),
            (std::vector<std::string>{
                "editor: frame 9 add 4011 -> piece 2 (pieces 2)", "editor: frame 19 add 4011 -> piece 3 (pieces 3)",
                "editor: frame 29 add 4011 -> piece 4 (pieces 4)", "editor: frame 39 next -> piece 1 lane 0",
                "editor: frame 44 previous -> piece 4 lane 0", "editor: frame 49 remove piece 4 -> piece 3 (pieces 3)",
                "editor: frame 60 move 0 0 3"}))
      << runs.Out();
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000035.png", 447, 113, 127, 127, 127, "piece 1"},
      {"frame_000035.png", 193, 113, 127, 127, 127, "piece 2"},
      {"frame_000035.png", 193, 367, 127, 127, 127, "piece 3"},
      {"frame_000035.png", 320, 240, 13, 13, 26, "the ring's middle"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.front(), probes, images);
  const RefImage& image = images["frame_000035.png"];
  ASSERT_GT(image.width, 447u);
  const u32 piece4 = image.color[367 * image.width + 447];
  EXPECT_GT(SampleDiscChannel(piece4, 0), 127) << "piece 4, highlighted";
  EXPECT_GT(SampleDiscChannel(piece4, 2), SampleDiscChannel(piece4, 0)) << "piece 4, highlighted";
}

// The track editor reached from the menus (tests/app/editor-screen.pad):
// "Track editor", "Yes", and the editor's screen over the basement: piece 1
// at the room's "trackdummy", the view brought in with R and the main
// stick. A places three straights, the C stick steps the open end down to
// the two-lane curve, A places it again; Z twice: the second finds nothing
// in palette 3 that may follow and goes on to the events window, where
// palette 1's straight takes the open end. Frame 540 shows palette 1 (mode
// button 110 red), frame 680 the events window (140 red). A grey mode
// button is (0.5, 0.5, 0.5) at alpha 0.25 over what lies beside it. Then
// the event and paddle pages: a barrier dropped on the end piece, grabbed,
// carried two pieces back and confirmed (frame 760); a paddle on the end
// piece attached to the barrier and to piece 1's boost lane, the two link
// lists showing the paddle's links (frame 940).
[[maybe_unused]] void SampleDiscExpectGreyOver(const RefImage& image, u32 x, u32 y, u32 besideX, const char* what) {
  const u32 colour = image.color[y * image.width + x];
  const u32 beside = image.color[y * image.width + besideX];
  for (int ch = 0; ch < 3; ++ch) {
    const double want = 0.25 * 127.5 + 0.75 * SampleDiscChannel(beside, ch);
    EXPECT_NEAR(SampleDiscChannel(colour, ch), want, 10) << what << " channel " << ch;
  }
}

// An editor walk from the menus: tests/app/NAME.pad on the sample disc with
// the editor's trace; every run ends well and without notices.
zmtest::WalkRuns SampleDiscRunEditorWalk(ProgramFolder& folder, const std::string& name, u32 frames,
                                         std::vector<zmtest::WalkGolden> goldens, bool sanitizers) {
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = name;
  walk.args = {"--data", kSampleDisc, "--pad-script", kSampleSources + "/../../tests/app/" + name + ".pad",
               "--trace-editor"};
  walk.frames = frames;
  walk.goldens = std::move(goldens);
  walk.sanitizers = sanitizers;
  zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
  }
  return runs;
}

// The editor's trace of the menu walks that build five pieces and carry a
// barrier two pieces back (editor-screen.pad and editor-walk.pad).
const std::vector<std::string> kSampleDiscEditorBarrierCarried = {
    "editor: frame 481 mode 0 window 100",
    "editor: frame 565 add 2011 -> piece 2 (pieces 2)",
    "editor: frame 575 add 2011 -> piece 3 (pieces 3)",
    "editor: frame 585 add 2011 -> piece 4 (pieces 4)",
    "editor: frame 595 palette 4011",
    "editor: frame 610 add 4011 -> piece 5 (pieces 5)",
    "editor: frame 625 mode 1 window 200",
    "editor: frame 640 mode 2 window 300",
    "editor: frame 640 mode 3 window 400",
    "editor: frame 715 drop BarrierLeft1 piece 5 lane 0",
    "editor: frame 715 event place kind 0 -> BarrierLeft1",
    "editor: frame 725 grab BarrierLeft1",
    "editor: frame 735 previous -> piece 4 lane 0",
    "editor: frame 745 previous -> piece 3 lane 0"};

TEST(ZarmindaleSampleDiscTest, TheTrackEditorScreenIsReachedFromTheMenus) {
  ProgramFolder folder;
  const zmtest::WalkRuns runs = SampleDiscRunEditorWalk(folder, "editor-screen", 950,
                                                        {{540, "sample_disc_editor_screen"},
                                                         {680, "sample_disc_editor_events_window"},
                                                         {760, "sample_disc_editor_barrier_carried"},
                                                         {940, "sample_disc_editor_paddle_links"}},
                                                        true);
  std::vector<std::string> trace = kSampleDiscEditorBarrierCarried;
  for (const char* line :
       {"editor: frame 815 next -> piece 4 lane 0", "editor: frame 825 next -> piece 5 lane 0",
        "editor: frame 840 drop Paddle2 piece 5 lane 0", "editor: frame 860 previous -> piece 4 lane 0",
        "editor: frame 870 previous -> piece 3 lane 0", "editor: frame 885 paddle tag BarrierLeft1 entry 9101",
        "editor: frame 895 previous -> piece 2 lane 0", "editor: frame 905 previous -> piece 1 lane 0",
        "editor: frame 915 lane 1", "editor: frame 930 paddle tag 1 entry 9101"}) {
    trace.push_back(line);
  }
  EXPECT_EQ(SampleDiscLinesWith(runs.Out(), {"editor: "}), trace) << runs.Out();
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000540.png", 446, 15, 255, 0, 0, "palette 1's mode button"},
      {"frame_000680.png", 566, 15, 255, 0, 0, "the events window's mode button"},
      {"frame_000940.png", 617, 71, 0, 0, 255, "the attach indicator"},
      {"frame_000940.png", 559, 187, 255, 255, 0, "the paddle entry \"enable\", selected"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.front(), probes, images);
  SampleDiscExpectGreyOver(images["frame_000540.png"], 606, 15, 586, "the last mode button, grey");
  SampleDiscExpectGreyOver(images["frame_000680.png"], 446, 15, 426, "palette 1's mode button, grey");
}

// The sample disc made again from its sources with a lighting file the
// light panel saved in place of the basement's own (the image specs read
// the start-up's glyph table beside the sample): its folder, "" (after a
// failure) when it could not be made.
std::string SampleDiscWithLighting(const ProgramFolder& folder, const std::string& name, const std::string& saved) {
  const std::string sources = folder.Path(name + "-tree/sample");
  fs::create_directories(sources);
  std::error_code copied;
  fs::copy(kSampleSources, sources, fs::copy_options::recursive, copied);
  EXPECT_FALSE(copied) << copied.message();
  fs::copy(kSampleSources + "/../startup", folder.Path(name + "-tree/startup"), fs::copy_options::recursive, copied);
  EXPECT_FALSE(copied) << copied.message();
  // Without a saved file (nothing clicked "Save") the walk fails here rather
  // than throwing.
  fs::copy_file(saved, sources + "/data/rooms/basement/basementlighting.kec", fs::copy_options::overwrite_existing,
                copied);
  EXPECT_FALSE(copied) << saved << ": " << copied.message();
  if (copied) return "";
  const ProgramRun built = SampleDiscBuild(folder, name, sources);
  EXPECT_EQ(built.exitCode, 0) << built.err;
  return built.exitCode == 0 ? folder.Path(name) : "";
}

// The lane attribute page and the light panel (tests/app/editor-lights.pad):
// in the editor over the basement, Z to the objects window, the C stick
// down twice to the lane attributes (mode 4, on "Boost"); A paints piece
// 1's lane 0 as a boost lane. START opens the editor menu, down to
// "Lights", A: the pads work the light panel, the pointer on its first row.
// Down to "Next light", A twice (the room's ambient light, the window, then
// the workbench lamp), up to the red slider, left steps it down by half a page
// (the lamp's red drops from 1.0 to 250 / 256; the golden shows the slider lit), down
// to "Apply" (the pieces choose their lights again) and "Save", which
// writes the lighting script into the debug output folder (golden); B
// gives the pads back to the track. A quick race on a copy of the disc
// whose basement reads that script instead of its own shows the lamp's
// light with a little less red.
const u32 kEditorLightsFrames = 990;
const u32 kEditorLightsRed = 850;
const u32 kEditorLightsSaved = 955;
const std::vector<std::string> kEditorLightsTrace = {
    "editor: frame 481 mode 0 window 100",
    "editor: frame 505 mode 1 window 200",
    "editor: frame 520 mode 2 window 300",
    "editor: frame 535 mode 3 window 400",
    "editor: frame 600 attribute lane 0 value 3",
    "editor: frame 675 menu 3006",
    "editor: frame 675 lights sliders 128 128 128 0 0 0 4 0",
    "editor: frame 675 lights open",
    "editor: frame 775 lights sliders 0 0 0 128 128 128 4 0",
    "editor: frame 775 lights edit \"basement window\"",
    "editor: frame 785 lights sliders 0 0 0 255 230.4 179.2 4 643.84",
    "editor: frame 785 lights edit \"workbench lamp\"",
    "editor: frame 855 lights row 9219 value 250",
    "editor: frame 935 lights applied",
    "editor: frame 955 lights saved data/rooms/basement/basementlighting.kec",
    "editor: frame 976 lights closed",
};

TEST(ZarmindaleSampleDiscTest, TheEditorPaintsALaneAndSavesTheLightsARaceThenUses) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const std::string tests = kSampleSources + "/../../tests/app/";
  const std::string out = folder.Path("debug-out");
  fs::create_directories(out);
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "editor-lights";
  walk.args = {"--data",      kSampleDisc, "--pad-script", tests + "editor-lights.pad", "--trace-editor",
               "--debug-out", out};
  walk.frames = kEditorLightsFrames;
  walk.goldens = {{kEditorLightsRed, "sample_disc_editor_lights_red"},
                  {kEditorLightsSaved, "sample_disc_editor_lights_saved"}};
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) {
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
  }
  EXPECT_EQ(SampleDiscLinesWith(runs.Out(), {"editor: "}), kEditorLightsTrace) << runs.Out();
  const std::string saved = out + "/data/rooms/basement/basementlighting.kec";
  std::ifstream in(saved);
  std::stringstream text;
  text << in.rdbuf();
  const std::string lighting = text.str();
  EXPECT_NE(lighting.find("name \"workbench lamp\""), std::string::npos) << lighting;
  EXPECT_NE(lighting.find("Diffuse 0.9766, 0.9000, 0.7000"), std::string::npos) << lighting;
  EXPECT_NE(lighting.find("position 105.0, -62.0, 40.0\n\tupdate"), std::string::npos) << lighting;
  EXPECT_EQ(lighting.find("CZMTrackEditorLightPanel"), std::string::npos) << lighting;

  // The race in the same room reads the saved lights.
  ProgramFolder raceFolder;
  const std::string disc = SampleDiscWithLighting(raceFolder, "lights-disc", saved);
  ASSERT_FALSE(disc.empty());
  zmtest::Walk race;
  race.program = kSampleDiscProgram;
  race.name = "editor-lights-race";
  race.args = {"--data", disc, "--race", "data/races/quickrace.kec"};
  race.frames = zmtest::RaceFrame(45);
  race.goldens = {{zmtest::RaceFrame(40), "sample_disc_editor_lights_race"}};
  const zmtest::WalkRuns raced = zmtest::RunWalk(raceFolder, race);
  for (const ProgramRun& run : raced.runs) {
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
  }
}

// A run of a walk through the editor's test drive: it ends well and without
// notices, and the race goes straight into Racing, is paused and quit; the
// phases of the races after it follow (`later`).
void SampleDiscExpectTestDrive(u32 frames, const ProgramRun& run, const std::vector<std::string>& later = {}) {
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
  std::vector<std::string> phases = {"idle -> Start", "Start -> Racing", "Racing -> Paused", "Paused -> exit"};
  phases.insert(phases.end(), later.begin(), later.end());
  zmtest::ExpectWalkLines(frames, SampleDiscRacePhases(run.out).changes, phases, run.out);
}

// A track with a lane change, lit, saved and raced after a restart
// (tests/app/editor-lanechange.pad, then editor-lanechange-race.pad): in
// the editor over the basement A places a straight, Z shows the second
// palette, whose lane change the open end takes (frame 555: its slots come
// together and part, its icon lit in the palette), A places a third piece,
// which Z twice makes a straight, A a fourth. The light panel opens with
// its sliders at the room's ambient light's values, "Next light" moves them
// to the window's, left on "Dimmer" puts the window out; "Apply", "Save"
// (the lighting file), B: the panel goes (frame 950, the room dark). "Save
// track" as LOOP on the card, "Test track" (race frame 30, golden). The
// program started again on a disc whose basement reads the saved lighting
// file, with that card: "Load track" LOOP, "Test track": its race frame 30
// is lit as the first part's (each block's mean colour within a level),
// and its own golden.
TEST(ZarmindaleSampleDiscTest, ATrackWithALaneChangeIsLitSavedAndRacedAfterARestartAsTheEditorShowedIt) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const std::string tests = kSampleSources + "/../../tests/app/";
  const std::string out = folder.Path("debug-out");
  fs::create_directories(out);
  const u32 raceFrame = zmtest::RaceFrame(30);
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "editor-lanechange";
  walk.args = {"--data",         kSampleDisc,    "--pad-script", tests + "editor-lanechange.pad",
               "--trace-editor", "--trace-race", "--debug-out",  out};
  walk.frames = zmtest::RaceFrame(330);
  walk.goldens = {{549, "sample_disc_editor_lane_change"},
                  {950, "sample_disc_editor_lane_change_lit"},
                  {raceFrame, "sample_disc_editor_lane_change_drive"}};
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) SampleDiscExpectTestDrive(walk.frames, run);
  zmtest::ExpectWalkLines(walk.frames, SampleDiscLinesWith(runs.Out(), {"editor: "}),
                          {"editor: frame 481 mode 0 window 100",
                           "editor: frame 515 add 2011 -> piece 2 (pieces 2)",
                           "editor: frame 535 mode 1 window 200",
                           "editor: frame 555 add 3017 -> piece 3 (pieces 3)",
                           "editor: frame 575 mode 2 window 300",
                           "editor: frame 575 mode 3 window 400",
                           "editor: frame 590 mode 0 window 100",
                           "editor: frame 625 add 2011 -> piece 4 (pieces 4)",
                           "editor: frame 695 menu 3006",
                           "editor: frame 695 lights sliders 128 128 128 0 0 0 4 0",
                           "editor: frame 695 lights open",
                           "editor: frame 795 lights sliders 0 0 0 128 128 128 4 0",
                           "editor: frame 795 lights edit \"basement window\"",
                           "editor: frame 845 lights row 9222 value 0",
                           "editor: frame 895 lights applied",
                           "editor: frame 915 lights saved data/rooms/basement/basementlighting.kec",
                           "editor: frame 936 lights closed",
                           "editor: frame 1045 menu 3001",
                           "editor: frame 1596 save LOOP status 0",
                           "editor: frame 1685 menu 3003",
                           "editor: frame 1729 test drive start (pieces 4)",
                           "editor: frame 2044 test drive end (pieces 4)"},
                          runs.Out());
  // The test drive's track: the lane change second, joined lane to lane.
  const std::vector<std::string> pieces = {
      " Track PieceA 1 2011 :: 2:: 0 1 :: from  0 0", " Track PieceA 2 3017 :: 3:: 0 1 :: from  1 1",
      " Track PieceA 3 2011 :: 4:: 0 1 :: from  2 2", " Track PieceA 4 2011 :: :: 0 0 :: from  3 3"};
  for (const ProgramRun& run : runs.runs) {
    zmtest::ExpectWalkLines(walk.frames, SampleDiscLinesWith(run.err, {" Track PieceA "}), pieces, run.err);
  }
  const std::string saved = out + "/data/rooms/basement/basementlighting.kec";

  ProgramFolder raceFolder;
  const std::string disc = SampleDiscWithLighting(raceFolder, "lanechange-disc", saved);
  ASSERT_FALSE(disc.empty());
  zmtest::Walk race;
  race.program = kSampleDiscProgram;
  race.name = "editor-lanechange-race";
  race.card = false;
  race.args = {"--data",         disc,           "--pad-script", tests + "editor-lanechange-race.pad",
               "--trace-editor", "--trace-race", "--card",       folder.Path("card-editor-lanechange-one")};
  race.frames = zmtest::RaceFrame(330);
  race.goldens = {{raceFrame, "sample_disc_editor_lane_change_raced"}};
  const zmtest::WalkRuns raced = zmtest::RunWalk(raceFolder, race);
  for (const ProgramRun& run : raced.runs) {
    SampleDiscExpectTestDrive(race.frames, run);
    EXPECT_EQ(SampleDiscLinesWith(run.out, {" load LOOP result 1 (pieces 4)"}).size(), 1u) << run.out;
    zmtest::ExpectWalkLines(race.frames, SampleDiscLinesWith(run.err, {" Track PieceA "}), pieces, run.err);
  }
  ZM_RETURN_IF_WALK_CUT(race.frames);
  // Side by side: the race lit by the saved file is the editor's test
  // drive, its room dark where the panel put the window out. The two runs
  // reach the frame along other paths (the car's place differs by a hair,
  // moving edges by a pixel), so each 32 x 32 block's mean colour is
  // compared, which a change of lighting moves by many levels.
  RefImage editor;
  RefImage restarted;
  const std::string frame = "/race_000030.png";
  ASSERT_TRUE(RefReadPng(runs.dirs.front() + frame, editor));
  ASSERT_TRUE(RefReadPng(raced.dirs.front() + frame, restarted));
  ASSERT_EQ(editor.width, restarted.width);
  ASSERT_EQ(editor.height, restarted.height);
  const u32 block = 32;
  for (u32 top = 0; top + block <= editor.height; top += block) {
    for (u32 left = 0; left + block <= editor.width; left += block) {
      for (int channel = 0; channel < 3; ++channel) {
        int sums[2] = {0, 0};
        for (u32 y = top; y < top + block; ++y) {
          for (u32 x = left; x < left + block; ++x) {
            sums[0] += SampleDiscChannel(editor.color[y * editor.width + x], channel);
            sums[1] += SampleDiscChannel(restarted.color[y * restarted.width + x], channel);
          }
        }
        EXPECT_LE(std::abs(sums[0] - sums[1]), static_cast<int>(block * block))
            << "the block at " << left << "," << top << ", channel " << channel << ": means more than a level apart";
      }
    }
  }
}

// The track editor's test drive (tests/app/test-drive.pad): the editor
// reached from the menus, three straights placed (four pieces), START opens
// the editor menu on "Back" (frame 640: the pointer on "Test track"), "Test
// track" races on the editor's own track: Start straight into Racing, the
// player's car driving the new straights (race frame 120). START pauses,
// the pause menu's "Quit", "Yes", and the editor is back with its four
// pieces and piece 1 selected (race frame 360). The menu's
// "Quit", "Yes": the title page (race frame 510).
TEST(ZarmindaleSampleDiscTest, TheEditorsTrackIsTestDrivenAndComesBackAsItWas) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const std::string tests = kSampleSources + "/../../tests/app/";
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "test-drive";
  walk.args = {"--data", kSampleDisc, "--pad-script", tests + "test-drive.pad", "--trace-editor", "--trace-race"};
  walk.frames = zmtest::RaceFrame(520);
  walk.goldens = {{640, "sample_disc_editor_menu"},
                  {zmtest::RaceFrame(120), "sample_disc_test_drive"},
                  {zmtest::RaceFrame(360), "sample_disc_test_drive_back"},
                  {zmtest::RaceFrame(510), "sample_disc_test_drive_title"}};
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) {
    SampleDiscExpectTestDrive(walk.frames, run);
  }
  zmtest::ExpectWalkLines(
      walk.frames, SampleDiscLinesWith(runs.Out(), {"editor: "}),
      (std::vector<std::string>{
          "editor: frame 481 mode 0 window 100", "editor: frame 565 add 2011 -> piece 2 (pieces 2)",
          "editor: frame 575 add 2011 -> piece 3 (pieces 3)", "editor: frame 585 add 2011 -> piece 4 (pieces 4)",
          "editor: frame 645 menu 3003", "editor: frame 689 test drive start (pieces 4)",
          "editor: frame 964 test drive end (pieces 4)", "editor: frame 1089 menu 3004",
          "editor: frame 1109 question 3 yes", "editor: frame 1110 quit"}),
      runs.Out());
}

// Four computer cars race a lap on the oval from a definition file beside
// the packs, one of each driver character (the hard, middle and easy
// scripts, and a second hard one): every car finishes with its own place.
// With no player in the race, the race shows as with one (frame 600: the
// cars on their lap, no panel) until its last car has finished; then the
// results panel lists the four by place with their times (at rest by frame
// 1000), and after its 16 s the race ends and the program with it, as
// after a race of several players (no one to put on the podium).
// None is held up by the back straight's barrier: the last finishes about
// a second after the first.
TEST(ZarmindaleSampleDiscTest, FourComputerCarsRaceALapAndEachFinishesWithItsPlace) {
  ProgramFolder folder;
  const std::string disc = folder.Path("computers-disc");
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "computers";
  walk.args = {"--data", disc, "--race", "data/races/fourcomputers.kec", "--trace-race"};
  walk.frames = zmtest::RaceFrame(2400);
  walk.goldens = {{zmtest::RaceFrame(600), "sample_disc_computers_racing"},
                  {zmtest::RaceFrame(1000), "sample_disc_computers_finish"}};
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  SampleDiscCopy(disc);
  folder.Write("computers-disc/userlocal.kec", kSampleDiscOneLap);
  folder.Write("computers-disc/data/races/fourcomputers.kec",
               "class CZMGameDef\n{\n    room 1\n    track 1, 101\n    cars { 11, 1 12, 5 13, 7 14, 2 }\n"
               "    racetype racetype_arcade\n}\n");
  zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  std::vector<std::string> phases = kSampleDiscToRacing;
  phases.push_back("Racing -> exit");
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(SampleDiscRacePhases(run.out).changes, phases) << run.out;
    EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
    std::vector<std::string> places = SampleDiscLinesWith(run.out, {" finished place "});
    ASSERT_EQ(places.size(), 4u) << run.out;
    for (std::size_t i = 0; i < places.size(); ++i) {
      EXPECT_NE(places[i].find(" finished place " + std::to_string(i) + " laps 1"), std::string::npos) << places[i];
    }
  }
  // The place icons of the four rows.
  const std::vector<SampleDiscProbe> probes = {
      {"race_001000.png", 124, 170, 220, 170, 30, "first place's icon"},
      {"race_001000.png", 124, 235, 178, 178, 191, "second place's icon"},
      {"race_001000.png", 124, 300, 165, 110, 51, "third place's icon"},
      {"race_001000.png", 124, 366, 80, 80, 95, "fourth place's icon"},
      {"race_001000.png", 320, 440, 26, 31, 77, "the panel"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.empty() ? std::string() : runs.dirs.front(), probes, images);
  // While the cars race, the panel's place shows the race, not the panel.
  RefImage racing;
  if (!runs.dirs.empty() && RefReadPng(runs.dirs.front() + "/race_000600.png", racing)) {
    for (const auto& [x, y] : {std::pair<u32, u32>{60, 100}, {320, 440}, {580, 300}}) {
      const u32 c = racing.color[y * racing.width + x];
      EXPECT_FALSE(std::abs(SampleDiscChannel(c, 0) - 26) <= 8 && std::abs(SampleDiscChannel(c, 1) - 31) <= 8 &&
                   std::abs(SampleDiscChannel(c, 2) - 77) <= 8)
          << "no panel at " << x << "," << y;
    }
  }
}

// The finish lines of a race walk's trace (" car N finished place P laps
// L"), in the order the cars finished: each with its frame.
struct SampleDiscFinish {
  unsigned frame;
  int car, place, laps;
};
std::vector<SampleDiscFinish> SampleDiscFinishes(const std::string& out) {
  std::vector<SampleDiscFinish> finishes;
  for (const std::string& line : SampleDiscLinesWith(out, {" finished place "})) {
    SampleDiscFinish f{};
    if (std::sscanf(line.c_str(), "race: frame %u car %d finished place %d laps %d", &f.frame, &f.car, &f.place,
                    &f.laps) == 4) {
      finishes.push_back(f);
    }
  }
  return finishes;
}

// Four computer drivers race a lap on each track of the sample disc (room
// 1's: the oval, the vice, the drill and the oval with its preview flight,
// which pad 1's L skips, tests/app/computers-preview.pad), from a
// definition beside the packs of a copy of the disc: every race ends by
// itself with each car placed once. On the oval a car that slows behind
// the back straight's barrier changes lane round it (the straight's
// lane-lock lane is the one next to the barrier's); over the drill's hump
// each car jumps and lands once a lap, not every other frame.
TEST(ZarmindaleSampleDiscTest, FourComputerDriversFinishALapOnEveryTrack) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const std::string disc = folder.Path("everytrack-disc");
  SampleDiscCopy(disc);
  const struct {
    int track;
    const char* pads;
  } tracks[] = {{101, nullptr}, {102, nullptr}, {103, nullptr}, {104, "computers-preview.pad"}};
  for (const auto& t : tracks) {
    SCOPED_TRACE(t.track);
    const std::string file = "race" + std::to_string(t.track) + ".kec";
    folder.Write("everytrack-disc/" + file, "class CZMGameDef\n{\n    room 1\n    track 1, " + std::to_string(t.track) +
                                                "\n    cars { 11, 1 12, 2 13, 3 14, 4 }\n    laps 1\n"
                                                "    racetype racetype_arcade\n}\n");
    zmtest::Walk walk;
    walk.program = kSampleDiscProgram;
    walk.name = "everytrack" + std::to_string(t.track);
    walk.args = {"--data", disc, "--race", file, "--trace-race"};
    if (t.pads != nullptr) {
      walk.args.push_back("--pad-script");
      walk.args.push_back(kSampleSources + "/../../tests/app/" + t.pads);
    }
    walk.frames = zmtest::RaceFrame(3000);
    const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
    for (const ProgramRun& run : runs.runs) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
      std::vector<std::string> expected = kSampleDiscToRacing;
      expected.push_back("Racing -> exit");
      EXPECT_EQ(SampleDiscRacePhases(run.out).changes, expected) << run.out;
      const std::vector<SampleDiscFinish> finishes = SampleDiscFinishes(run.out);
      ASSERT_EQ(finishes.size(), 4u) << run.out;
      std::vector<int> cars;
      for (std::size_t i = 0; i < finishes.size(); ++i) {
        EXPECT_EQ(finishes[i].place, static_cast<int>(i)) << run.out;
        EXPECT_EQ(finishes[i].laps, 1);
        cars.push_back(finishes[i].car);
      }
      std::sort(cars.begin(), cars.end());
      EXPECT_EQ(cars, (std::vector<int>{1, 2, 3, 4}));
      // A jump and then its landing, never a take-off again within a
      // second of a landing.
      for (int car = 1; car <= 4; ++car) {
        const std::string prefix = " car " + std::to_string(car) + " event ";
        unsigned landed = 0;
        std::string last = "Landing";
        for (const std::string& line : SampleDiscLinesWith(run.out, {prefix + "Jump", prefix + "Landing"})) {
          unsigned frame = 0;
          std::sscanf(line.c_str(), "race: frame %u", &frame);
          const std::string event = line.substr(line.find(" event ") + 7);
          EXPECT_NE(event, last) << line;
          if (event == "Jump" && landed != 0) {
            EXPECT_GT(frame, landed + 60) << line;
          }
          if (event == "Landing") landed = frame;
          last = event;
        }
      }
    }
  }
}

// A user track whose last piece is not joined to piece 1 (tests/app/ring.kec,
// as the track editor saved it, put on the card as LOOP) raced for five
// laps from the custom arcade page (tests/app/open-track.pad: the player
// and three computer drivers at 3 V, top speed 1.5). The rebuild ties the
// open end to piece 1, and the lap runs along the chain of pieces from
// piece 1 to the last one and back: the tool measures it as 300.2035 (three
// straights of 32 and five quarter turns of 40.8407). So no car finishes
// before it has driven five chains, 5 x 300.2035 / 1.5 = 1000.7 frames
// after the start signal, and the places are given in the order the cars
// finish. Race frame 1000 (the golden) shows the player's second lap of
// five.
TEST(ZarmindaleSampleDiscTest, AnOpenUserTrackCountsItsLapsAlongTheChainOfPieces) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const std::string tests = kSampleSources + "/../../tests/app/";
  const ProgramRun measured = folder.Run(
      kSampleDiscTool,
      {"track", "build", kSampleSources + "/data/tracks/scripts/editpieces.kec", tests + "ring.kec", "--full"});
  ASSERT_EQ(measured.exitCode, 0) << measured.err;
  EXPECT_EQ(SampleDiscLinesWith(measured.out, {"track length "}), std::vector<std::string>{"track length 300.2035"})
      << measured.out;
  const double chain = 300.2035;
  const double topSpeed = 1.5;

  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "opentrack";
  walk.args = {"--data", kSampleDisc, "--pad-script", tests + "open-track.pad", "--trace-race"};
  walk.frames = zmtest::RaceFrame(3000);
  walk.goldens = {{zmtest::RaceFrame(1000), "sample_disc_open_track_second_lap"}};
  for (const char* run : {"one", "two"}) {
    const std::string card = folder.Path(std::string("card-opentrack-") + run + "/slot-a.card");
    fs::create_directories(fs::path(card).parent_path());
    const ProgramRun put = folder.Run(kSampleDiscTool, {"card", "put", card, "LOOP", tests + "ring.kec"});
    ASSERT_EQ(put.exitCode, 0) << put.err;
  }
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
    const SampleDiscPhases phases = SampleDiscRacePhases(run.out);
    ASSERT_GE(phases.changes.size(), 5u) << run.out;
    EXPECT_EQ(std::vector<std::string>(phases.changes.begin(), phases.changes.begin() + 5), kSampleDiscToRacing);
    const unsigned go = phases.frames[4];
    const std::vector<SampleDiscFinish> finishes = SampleDiscFinishes(run.out);
    ASSERT_EQ(finishes.size(), 4u) << run.out;
    for (std::size_t i = 0; i < finishes.size(); ++i) {
      EXPECT_EQ(finishes[i].place, static_cast<int>(i)) << run.out;
      EXPECT_EQ(finishes[i].laps, 5);
      EXPECT_GE(finishes[i].frame - go, 5.0 * chain / topSpeed) << "car " << finishes[i].car;
    }
  }
}

// The car events of a race walk's trace (" car N event NAME"), but for the
// lane sounds and engine restarts that every car sends as it drives.
std::vector<std::string> SampleDiscCarEvents(const std::string& out) {
  std::vector<std::string> events;
  for (const std::string& line : SampleDiscLinesWith(out, {" event "})) {
    const std::string name = line.substr(line.find(" car "));
    if (name.find("LaneSound") == std::string::npos && name.find("EngineRestart") == std::string::npos) {
      events.push_back(name);
    }
  }
  return events;
}

// What the weapons walks' pick-ups give, whatever else draws random
// numbers before them: the leader's draw (any: the disc's tuning gives the
// leader only shields), then the second car's, 1 to 9 a charge (the
// second place's weights 0, 2, 1, 2, 7, 2, 7 of 21).
const char* const kSampleDiscChargeDraws = "50,5";

// The weapons walk: a --race of data\races\charges.kec, two players alone
// on the oval (charges.pad), the normal race's pools of charges and mines
// read after the power-up tuning. Pad 2's car (blue) leads on lane 0 and
// takes the pick-up (a shield, not used); pad 1's car (red), second, moves
// over to lane 0, takes the pick-up once it is back up (a charge, as the
// fixed draws have it) and fires it at
// the car ahead at race frame 631: Missile, then that car's HitBarrier a
// few frames later. Race frame 632 (a golden) shows the charge just fired,
// its glow white over the lit track; which view it fills depends on where
// the cars stand a frame either way, so it is not probed. Race frame 650
// shows the hit: the right view's
// off-track camera stays where the view was when the blue car left its slot
// and watches it fly off, high over the track ahead, while the red car
// drives on in its own view. Pad 2 holds A from before the start signal,
// so its car starts without the start boost whenever the signal comes.
TEST(ZarmindaleSampleDiscTest, ACarFiresAChargeAtTheCarAheadAndKnocksItOut) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  std::string out;
  const std::string dir = SampleDiscRunRace(
      folder, "charges", "data\\races\\charges.kec", zmtest::RaceFrame(652),
      {{zmtest::RaceFrame(632), "sample_disc_charge_flight"}, {zmtest::RaceFrame(650), "sample_disc_charge_hit"}},
      "charges.pad", &out, {"--pick-up-draws", kSampleDiscChargeDraws});
  EXPECT_EQ(SampleDiscRacePhases(out).changes,
            (std::vector<std::string>{"idle -> Start", "Start -> Preview", "Preview -> Countdown", "Countdown -> Go",
                                      "Go -> Racing"}))
      << out;
  EXPECT_EQ(SampleDiscCarEvents(out),
            (std::vector<std::string>{" car 2 event PickUpCollected", " car 1 event PickUpCollected",
                                      " car 1 event Missile", " car 2 event HitBarrier"}))
      << out;
  const std::vector<SampleDiscProbe> probes = {
      {"race_000650.png", 452, 165, 67, 92, 179, "the blue car knocked off the track, in the air", 20},
      {"race_000650.png", 20, 300, 200, 29, 30, "the red car driving on, in its own view"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

// The mine walk: the weapons walk's race (minedrop.pad) with the second
// car's draw a spike (24 to 57 for second place). Pad 1's car (red) takes
// the pick-up behind the blue car, drops the mine at race frame 588, well
// behind the car ahead, and brakes: Spike is the only event after the
// pick-ups (nothing runs into the mine). Race frame 630 shows the mine,
// a dark red drum lit brown, on the lane behind the red car in the left
// view, over the lane's orange glow ((212, 154, 119) there without the
// mine); the bare track beside it keeps its grey (123, 131, 139).
TEST(ZarmindaleSampleDiscTest, ACarDropsAMineThatStaysOnTheTrackBehindIt) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  std::string out;
  const std::string dir = SampleDiscRunRace(folder, "minedrop", "data\\races\\charges.kec", zmtest::RaceFrame(632),
                                            {{zmtest::RaceFrame(630), "sample_disc_mine_dropped"}}, "minedrop.pad",
                                            &out, {"--pick-up-draws", "50,40"});
  EXPECT_EQ(SampleDiscCarEvents(out), (std::vector<std::string>{" car 2 event PickUpCollected",
                                                                " car 1 event PickUpCollected", " car 1 event Spike"}))
      << out;
  const std::vector<SampleDiscProbe> probes = {
      {"race_000630.png", 80, 352, 117, 55, 12, "the mine behind the red car", 4},
      {"race_000630.png", 70, 350, 117, 55, 12, "the mine's other side"},
      {"race_000630.png", 200, 400, 123, 131, 139, "the bare track beside it"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

// The race modes' and the pause's walks: a --race of the disc (a copy with
// the one-lap cheat where the race is to be finished), with extra options,
// each run keeping a clean log; answers the runs.
zmtest::WalkRuns SampleDiscRunModeRace(ProgramFolder& folder, const char* name, const char* raceFile, u32 frames,
                                       std::vector<zmtest::WalkGolden> goldens, const char* padScript,
                                       std::vector<std::string> extra, bool oneLap, const std::string& raceText = "",
                                       bool sanitizers = false) {
  std::string disc = kSampleDisc;
  if (oneLap) {
    disc = folder.Path(std::string(name) + "-disc");
    SampleDiscCopy(disc);
    folder.Write(std::string(name) + "-disc/userlocal.kec", kSampleDiscOneLap);
    // A race of the walk's own, beside the disc's.
    if (!raceText.empty()) folder.Write(std::string(name) + "-disc/" + raceFile, raceText);
  }
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = name;
  walk.frames = frames;
  walk.goldens = std::move(goldens);
  walk.args = {"--data",
               disc,
               "--race",
               raceFile,
               "--trace-race",
               "--pad-script",
               kSampleSources + "/../../tests/app/" + padScript};
  walk.args.insert(walk.args.end(), extra.begin(), extra.end());
  walk.sanitizers = sanitizers;
  zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscLinesWith(run.out + run.err, {"error", "not found", "No object", "no object", "Unknown class",
                                                      "missing", "PANIC", "Panic"}),
              std::vector<std::string>{})
        << run.err;
  }
  return runs;
}

// The pause walk: the quick race with one lap (pause.pad). Racing, pad 1's
// Start pauses the race at race frame 600: game time stops and the pause
// menu opens over the race ("Resume" lit, "Restart", "Quit", "Save game",
// "Load game", the pointer on "Resume"). Start again at 680 resumes it, and the player's car drives
// on to its finish behind the computer car.
TEST(ZarmindaleSampleDiscTest, StartPausesTheRaceIntoThePauseMenuAndStartResumesIt) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs =
      SampleDiscRunModeRace(folder, "pause", "data/races/quickrace.kec", zmtest::RaceFrame(900),
                            {{zmtest::RaceFrame(640), "sample_disc_pause_menu"}}, "pause.pad", {}, true);
  for (const ProgramRun& run : runs.runs) {
    std::vector<std::string> changes = SampleDiscRacePhases(run.out).changes;
    EXPECT_EQ(changes,
              (std::vector<std::string>{"idle -> Start", "Start -> Preview", "Preview -> Countdown", "Countdown -> Go",
                                        "Go -> Racing", "Racing -> Paused", "Paused -> Racing"}))
        << run.out;
    EXPECT_EQ(SampleDiscLinesWith(run.out, {"race: car "}),
              (std::vector<std::string>{"race: car 1 place 1 laps 1", "race: car 2 place 0 laps 1"}))
        << run.out;
  }
}

// Every pad skips the preview and pauses for its player (skip-pause.pad):
// two players on the oval with its preview flight. Pad 1's Start ends the
// preview at race frame 200 and the countdown begins; racing, pad 2's Start
// pauses the race at 600 and the menu is player 2's alone: pad 1's Start
// and control pad do nothing (the golden: "Resume" still lit after pad 1's
// down), while pad 2 chooses "Restart" and "Yes". In the race run again,
// pad 2's A ends the preview at its frame 200.
TEST(ZarmindaleSampleDiscTest, EveryPadSkipsThePreviewAndPlayerTwoPausesAndDrivesTheMenu) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs = SampleDiscRunModeRace(
      folder, "skippause", "data/races/twopreview.kec", zmtest::RaceFrame(210, 2),
      {{zmtest::RaceFrame(670), "sample_disc_pause_player_two"}}, "skip-pause.pad", {"--trace-gui"}, true,
      "class CZMGameDef\n{\n    room 1\n    track 1, 104\n    cars { 11, 101 12, 102 }\n"
      "    racetype racetype_arcade\n}\n");
  for (const ProgramRun& run : runs.runs) {
    const SampleDiscPhases phases = SampleDiscRacePhases(run.out);
    EXPECT_EQ(phases.changes,
              (std::vector<std::string>{"idle -> Start", "Start -> Preview", "Preview -> Countdown", "Countdown -> Go",
                                        "Go -> Racing", "Racing -> Paused", "Paused -> idle", "idle -> Start",
                                        "Start -> Preview", "Preview -> Countdown"}))
        << run.out;
    if (phases.frames.size() == 10) {
      EXPECT_EQ(phases.frames[2] - phases.frames[0], 200u) << "pad 1's Start";
      EXPECT_EQ(phases.frames[5] - phases.frames[0], 600u) << "pad 2's Start";
      EXPECT_EQ(phases.frames[9] - phases.frames[7], 200u) << "pad 2's A";
    }
    EXPECT_EQ(SampleDiscLinesWith(run.out, {"gui event 3 item \"restart"}),
              (std::vector<std::string>{"gui event 3 item \"restart\" id 0 param 1",
                                        "gui event 3 item \"restarty\" id 0 param 1"}))
        << run.out;
  }
}

// The pause menu's Restart and Quit (pauseretry.pad): the quick race.
// Paused while racing, "Restart" asks its question and Yes starts the race
// again from its Start (no new build: a second race begins); paused again
// in the second race, "Quit" asks and Yes ends the race, and the program
// with it. Goldens of both questions over the paused race.
TEST(ZarmindaleSampleDiscTest, ThePauseMenusRestartRunsTheRaceAgainAndItsQuitEndsIt) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs = SampleDiscRunModeRace(
      folder, "pauseretry", "data/races/quickrace.kec", zmtest::RaceFrame(1800),
      {{zmtest::RaceFrame(690), "sample_disc_pause_restart"}, {zmtest::RaceFrame(1345), "sample_disc_pause_quit"}},
      "pauseretry.pad", {"--trace-gui"}, false);
  const std::vector<std::string> toRacing = kSampleDiscToRacing;
  std::vector<std::string> expected = toRacing;
  expected.push_back("Racing -> Paused");
  expected.push_back("Paused -> idle");
  expected.insert(expected.end(), toRacing.begin(), toRacing.end());
  expected.push_back("Racing -> Paused");
  expected.push_back("Paused -> exit");
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscRacePhases(run.out).changes, expected) << run.out;
    EXPECT_EQ(SampleDiscLinesWith(
                  run.out, {"gui event 3 item \"restart", "gui event 3 item \"ToQuit", "gui event 3 item \"quit"}),
              (std::vector<std::string>{
                  "gui event 3 item \"restart\" id 0 param 1", "gui event 3 item \"restarty\" id 0 param 1",
                  "gui event 3 item \"ToQuit\" id 0 param 1", "gui event 3 item \"quity\" id 0 param 1"}))
        << run.out;
  }
}

// A pad pulled out mid-race (unplug.pad): the quick race. Racing, pad 1 is
// pulled at race frame 500; the controller checker, looking every 16th
// frame, opens its "controller unplugged" box and pauses the race, and
// while the pad stays out it fills the box again at each look with the
// pause menu hidden under it. Pad 1 back at 600: the box closes and the
// menu comes up on "Resume", which the checker armed: one A resumes the
// race. Then Start pauses it and the quit question is opened; the pad
// pulled and put back brings the question back with No focused, B goes
// back to the menu and "Resume", armed and pressed, lets the race go on.
// Goldens of the box alone over the paused race and of the race running
// again.
TEST(ZarmindaleSampleDiscTest, APadPulledOutMidRacePausesItUnderTheCheckersBoxAndPluggedBackResumes) {
  ProgramFolder folder;
  const u32 frames = zmtest::RaceFrame(1160);
  const zmtest::WalkRuns runs = SampleDiscRunModeRace(
      folder, "unplug", "data/races/quickrace.kec", frames,
      {{zmtest::RaceFrame(560), "sample_disc_unplugged_box"}, {zmtest::RaceFrame(700), "sample_disc_unplugged_back"}},
      "unplug.pad", {"--trace-gui"}, false, "", true);
  const std::string unplugged = "gui message box opened \"UnpluggedT\"";
  for (const ProgramRun& run : runs.runs) {
    zmtest::ExpectWalkLines(frames, SampleDiscRacePhases(run.out).changes,
                            (std::vector<std::string>{"idle -> Start", "Start -> Preview", "Preview -> Countdown",
                                                      "Countdown -> Go", "Go -> Racing", "Racing -> Paused",
                                                      "Paused -> Racing", "Racing -> Paused", "Paused -> Racing"}),
                            run.out);
    // Pulled while racing: the pause's menu, then the box alone; back: the
    // menu. Pulled on the quit question: the box; back: the question, then
    // B and the menu.
    zmtest::ExpectWalkLines(frames, SampleDiscLinesWith(run.out, {"gui message box", "gui page shown"}),
                            (std::vector<std::string>{"gui message box closed",
                                                      "gui message box closed",
                                                      unplugged,
                                                      "gui page shown \"Ingame menu\"",
                                                      unplugged,
                                                      unplugged,
                                                      unplugged,
                                                      unplugged,
                                                      unplugged,
                                                      "gui message box closed",
                                                      "gui page shown \"Ingame menu\"",
                                                      "gui page shown \"Ingame menu\"",
                                                      "gui page shown \"Ingame menu\"",
                                                      "gui page shown \"quityn\"",
                                                      unplugged,
                                                      unplugged,
                                                      unplugged,
                                                      unplugged,
                                                      unplugged,
                                                      "gui message box closed",
                                                      "gui page shown \"Ingame menu\""}),
                            run.out);
  }
}

// The pause menu's card pages (pausecard.pad): the quick race with one lap
// on a blank card. Start pauses it at race frame 600; the menu now ends in
// "Save game" and "Load game", and three downs put the pointer on "Save
// game". The blank card is formatted and holds no save, so its page asks
// whether to save; left moves to Yes (pad 1's left and right reach the
// race GUI for this) and A writes the game status as the card's save:
// "Please wait - Saving" for the frame of the write, then "Saving
// complete." offers Continue alone, which goes back to the pause menu. "Load
// game" finds that save and asks; Yes reads it back and "Loading
// complete." leads back to the menu. "Resume", armed and then pressed,
// lets the race go on to its finish. The card then lists "details.kec" as
// ZarmindaleSave, and its text is the game status.
TEST(ZarmindaleSampleDiscTest, ThePauseMenuSavesTheGameToABlankCardAndLoadsItBack) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs =
      SampleDiscRunModeRace(folder, "pausecard", "data/races/quickrace.kec", zmtest::RaceFrame(1400),
                            {{zmtest::RaceFrame(680), "sample_disc_pause_card_menu"},
                             {zmtest::RaceFrame(720), "sample_disc_pause_card_question"},
                             {zmtest::RaceFrame(780), "sample_disc_pause_card_saved"}},
                            "pausecard.pad", {"--trace-gui"}, true);
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscRacePhases(run.out).changes,
              (std::vector<std::string>{"idle -> Start", "Start -> Preview", "Preview -> Countdown", "Countdown -> Go",
                                        "Go -> Racing", "Racing -> Paused", "Paused -> Racing"}))
        << run.out;
    // The race GUI hides the box as it starts; then save: the question, the
    // wait, the write, the completion; load: the same with the read.
    EXPECT_EQ(
        SampleDiscLinesWith(run.out, {"gui message box", "gui card "}),
        (std::vector<std::string>{
            "gui message box closed", "gui message box closed", "gui message box opened \"Warning\"",
            "gui message box closed", "gui message box opened \"Warning\"", "gui card save \"details.kec\" status 0",
            "gui message box opened \"Warning\"", "gui message box closed", "gui message box opened \"Warning\"",
            "gui message box closed", "gui message box opened \"Warning\"", "gui card load \"details.kec\" status 0",
            "gui message box opened \"Warning\"", "gui message box closed"}))
        << run.out;
    EXPECT_EQ(SampleDiscLinesWith(run.out, {"race: car "}),
              (std::vector<std::string>{"race: car 1 place 1 laps 1", "race: car 2 place 0 laps 1"}))
        << run.out;
  }
  const std::string save = SampleDiscGameSave(folder, folder.Path("card-pausecard-one/slot-a.card"));
  EXPECT_NE(save.find("CZMGameStatus"), std::string::npos) << save;
}

// The countdown walk: the special race 14 (--special 14: the countdown,
// 30 s) on the quick race's track; pad 1 never drives (countdown.pad). The
// race's clock, "CountdownTimer" over the view, counts down from 00:30.00
// as the race runs (00:25.03 at race frame 790, five seconds in); at
// 00:00.00 the race is lost: the end page shows the race's name and its
// "lost" line over the race.
TEST(ZarmindaleSampleDiscTest, TheCountdownsClockRunsOutAndTheRaceIsLost) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs =
      SampleDiscRunModeRace(folder, "countdown", "data/races/countdown.kec", zmtest::RaceFrame(2360),
                            {{zmtest::RaceFrame(790), "sample_disc_countdown_timer"},
                             {zmtest::RaceFrame(2350), "sample_disc_countdown_lost"}},
                            "countdown.pad", {"--special", "14"}, false);
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscRacePhases(run.out).changes, kSampleDiscToRacing) << run.out;
  }
  // The special race is a setting of --race alone.
  ExpectCommandLineCases(
      folder, kSampleDiscProgram,
      {
          {{"--headless", "--data", kSampleDisc, "--special", "14"}, 2, "", "zarmindale: --special needs --race"},
          {{"--special", "x"}, 2, "", "zarmindale: --special 'x' is not a whole number up to 65535"},
      });
}

// The free-for-all walk: the disc's two-player free-for-all (three lives
// each), both pads holding A from the start signal (freeforall.pad).
// Player 2's car takes a bend of the oval too fast and flies off (race
// frame about 607), is put back on its lane three seconds later and flies
// off again a lap on (about 908): down to its last life it is out, player
// 1 is the last one standing, and the free-for-all table shows player 1
// once first and player 2 once second; two seconds later "Press A to
// continue". Pad 1 lets go of A and presses it (race frame 1090): the press
// confirms (its release would not), the Retry/Quit box opens, and A on its
// focused "Retry" runs the race again.
// Goldens of the table and of the box.
TEST(ZarmindaleSampleDiscTest, AFreeForAllEndsInItsTableWhenACarIsDownToItsLastLife) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs =
      SampleDiscRunModeRace(folder, "freeforall", "data/races/freeforall.kec", zmtest::RaceFrame(1110),
                            {{zmtest::RaceFrame(1080), "sample_disc_freeforall_table"},
                             {zmtest::RaceFrame(1095), "sample_disc_freeforall_box"}},
                            "freeforall.pad", {"--trace-gui"}, false);
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscLinesWith(run.out, {"event CrashOut"}).size(), 2u) << run.out;
    for (const std::string& line : SampleDiscLinesWith(run.out, {"event CrashOut"})) {
      EXPECT_NE(line.find(" car 2 event CrashOut"), std::string::npos) << line;
    }
    EXPECT_EQ(SampleDiscLinesWith(run.out, {"gui message box opened", "gui event 3 item \"message_"}),
              (std::vector<std::string>{"gui message box opened \"RetryT\"",
                                        "gui event 3 item \"message_no_text\" id 20102 param 1"}))
        << run.out;
    const std::vector<std::string> changes = SampleDiscRacePhases(run.out).changes;
    EXPECT_EQ(std::vector<std::string>(changes.begin(), changes.begin() + std::min<size_t>(changes.size(), 7)),
              (std::vector<std::string>{"idle -> Start", "Start -> Preview", "Preview -> Countdown", "Countdown -> Go",
                                        "Go -> Racing", "Racing -> idle", "idle -> Start"}))
        << run.out;
  }
}

// The editor's track kept on the memory card (tests/app/savetrack.pad): the
// editor reached from the menus, three straights placed (four pieces);
// "Save track": the name entry, "LOOP" typed (frame 935: "LOO" with the O
// key selected), the card's question answered "Yes", the save, "Continue".
// "New track", "Yes": one piece; "Load track": the load page lists LOOP (frame 1450),
// A on it asks the question with the pointer on "No" (frame 1485), "Yes"
// loads the four pieces back (frame 1520). "Quit", "Yes": the title page.
// Each answer is reached with the pad: the load page's own yes and no
// (ids 20101, 20102, as the message box's) stay hidden beside the box.
// The card's LOOP holds the text of tests/app/savetrack-loop.kec.
TEST(ZarmindaleSampleDiscTest, TheEditorsTrackIsSavedOnTheCardAndLoadedBack) {
  ProgramFolder folder;
  const std::string tests = kSampleSources + "/../../tests/app/";
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "savetrack";
  walk.args = {"--data", kSampleDisc, "--pad-script", tests + "savetrack.pad", "--trace-editor", "--trace-gui"};
  walk.frames = 1700;
  walk.goldens = {{935, "sample_disc_editor_track_name"},
                  {1450, "sample_disc_editor_load_list"},
                  {1485, "sample_disc_editor_load_question"},
                  {1520, "sample_disc_editor_track_loaded"}};
  // Under the sanitizers it stops before the load; the save is checked
  // there too.
  walk.sanitizers = true;
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) {
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
    zmtest::ExpectWalkLines(walk.frames,
                            SampleDiscLinesWith(run.out, {"gui message box opened", "gui event 3 item \"message_",
                                                          "gui event 3 item \"load_", "gui page shown \"front_page\""}),
                            (std::vector<std::string>{
                                "gui page shown \"front_page\"",
                                "gui message box opened \"Question\"",
                                "gui event 3 item \"message_yes_text\" id 20101 param 1",
                                "gui message box opened \"titlem12t\"",
                                "gui event 3 item \"message_yes_text\" id 20101 param 1",
                                "gui message box opened \"titlem8\"",
                                "gui message box opened \"titlem11t\"",
                                "gui event 3 item \"message_no_text\" id 20102 param 1",
                                "gui message box opened \"New track\"",
                                "gui event 3 item \"message_yes_text\" id 20101 param 1",
                                "gui event 3 item \"load_yes\" id 20101 param 1",
                                "gui message box opened \"Quit\"",
                                "gui event 3 item \"message_yes_text\" id 20101 param 1",
                                "gui page shown \"front_page\"",
                            }),
                            run.out);
  }
  // The A that answers "New track" (one piece left), the load page and
  // "Quit" edits nothing else.
  zmtest::ExpectWalkLines(
      walk.frames, SampleDiscLinesWith(runs.Out(), {"editor: "}),
      (std::vector<std::string>{
          "editor: frame 481 mode 0 window 100", "editor: frame 565 add 2011 -> piece 2 (pieces 2)",
          "editor: frame 575 add 2011 -> piece 3 (pieces 3)", "editor: frame 585 add 2011 -> piece 4 (pieces 4)",
          "editor: frame 665 menu 3001", "editor: frame 1216 save LOOP status 0", "editor: frame 1315 menu 3000",
          "editor: frame 1345 question 1 yes", "editor: frame 1425 menu 3002",
          "editor: frame 1505 load LOOP result 1 (pieces 4)", "editor: frame 1565 menu 3004",
          "editor: frame 1595 question 3 yes", "editor: frame 1596 quit"}),
      runs.Out());
  // The card's LOOP: the editor's track text.
  const ProgramRun cat =
      folder.Run(kSampleDiscTool, {"card", "cat", folder.Path("card-savetrack-one/slot-a.card"), "LOOP"});
  ASSERT_EQ(cat.exitCode, 0) << cat.err;
  EXPECT_EQ(cat.out, SampleDiscRead(tests + "savetrack-loop.kec"));
  ZM_RETURN_IF_WALK_CUT(walk.frames);

  // A race reads that track from the card as "MEM0:\LOOP": its pieces are
  // the editor's, which the races' piece types include. The track is open
  // (four straights), so the race is only built and counted down.
  const std::string disc = folder.Path("looprace-disc");
  SampleDiscCopy(disc);
  folder.Write("looprace-disc/looprace.kec",
               "class CZMGameDef\n{\n    room 1\n    track 1, \"MEM0:\\LOOP\"\n    cars { 11, 101 12, 7 }\n"
               "    laps 1\n    racetype racetype_arcade\n}\n");
  const ProgramRun race =
      folder.Run(kSampleDiscProgram, {"--headless", "--data", disc, "--card", folder.Path("card-savetrack-one"),
                                      "--race", "looprace.kec", "--trace-race", "--frames", "race+400"});
  EXPECT_EQ(race.exitCode, 0) << race.err;
  EXPECT_EQ(SampleDiscLinesWith(race.err, {"error", "LOOP"}), std::vector<std::string>{}) << race.err;
  const std::vector<std::string> changes = SampleDiscRacePhases(race.out).changes;
  EXPECT_EQ(std::vector<std::string>(changes.begin(), changes.begin() + std::min<size_t>(changes.size(), 3)),
            (std::vector<std::string>{"idle -> Start", "Start -> Preview", "Preview -> Countdown"}))
      << race.out;
}

// The lane attribute page from the menus (tests/app/editor-lanes.pad): in
// the editor over the basement, Z three times to the objects window (on the
// first barrier); one C-stick deflection down steps it to the pick-up, the
// next to "Boost" (lane attributes, mode 4), each a single step although
// the second hands the stick to another page. A paints piece 1's lane 0 as
// a boost lane (frame 640: the status names the lane "Boost", its icon
// highlighted); the C stick right to "Slow", the d-pad down to lane 1, A
// paints it slow (frame 700: "Slow").
TEST(ZarmindaleSampleDiscTest, TheEditorPaintsBoostAndSlowLanesFromTheObjectsWindow) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs =
      SampleDiscRunEditorWalk(folder, "editor-lanes", 710,
                              {{640, "sample_disc_editor_boost_lane"}, {700, "sample_disc_editor_slow_lane"}}, false);
  EXPECT_EQ(SampleDiscLinesWith(runs.Out(), {"editor: "}), (std::vector<std::string>{
                                                               "editor: frame 481 mode 0 window 100",
                                                               "editor: frame 545 mode 1 window 200",
                                                               "editor: frame 560 mode 2 window 300",
                                                               "editor: frame 575 mode 3 window 400",
                                                               "editor: frame 635 attribute lane 0 value 3",
                                                               "editor: frame 670 lane 1",
                                                               "editor: frame 685 attribute lane 1 value 4",
                                                           }))
      << runs.Out();
}

// The pad's A, X and Y in the window shown (tests/app/editor-buttons.pad):
// A is PLACE in every window, X and Y act only where a window's legend
// names them. On a middle piece (piece 2 of three), A in the first palette
// replaces the piece by the palette's straight; in the objects window on
// "Boost" (lane attributes) the same A paints the piece's lane 0 and
// replaces, inserts and drops nothing, and X and Y, blank in that window's
// legends, do nothing (frame 700: the status names the lane "Boost" on
// piece 2, the legends read B DELETE and A PLACE only).
TEST(ZarmindaleSampleDiscTest, TheEditorsAXAndYActOnlyInTheWindowShown) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs =
      SampleDiscRunEditorWalk(folder, "editor-buttons", 720, {{700, "sample_disc_editor_buttons_boost"}}, false);
  EXPECT_EQ(SampleDiscLinesWith(runs.Out(), {"editor: "}), (std::vector<std::string>{
                                                               "editor: frame 481 mode 0 window 100",
                                                               "editor: frame 515 add 2011 -> piece 2 (pieces 2)",
                                                               "editor: frame 525 add 2011 -> piece 3 (pieces 3)",
                                                               "editor: frame 535 previous -> piece 2 lane 0",
                                                               "editor: frame 555 replace piece 2 -> 2011",
                                                               "editor: frame 575 mode 1 window 200",
                                                               "editor: frame 590 mode 2 window 300",
                                                               "editor: frame 605 mode 3 window 400",
                                                               "editor: frame 665 attribute lane 0 value 3",
                                                           }))
      << runs.Out();
}

// The won countdown (specialwon.pad): the special race 14 (--special 14,
// 30 s) on the oval, one lap, the player's car against a car without a
// driver. The player's car finishes its lap well inside the time (race
// frame about 744): the race is won, and the congratulations page shows
// over the race, whose HUD it hides, "Congratulations!", the race's name,
// "Challenge won" and what it unlocked, "Cheats unlocked"; five seconds on, "Press A to
// continue". A goes on: the Retry/Quit box opens; Retry runs the race
// again, in which the pause menu saves the game to the blank card. The
// save holds what the page wrote: cheat 6 on and special race 14
// completed. Goldens of the page with its prompt and of the box.
TEST(ZarmindaleSampleDiscTest, AWonCountdownShowsItsCongratulationsAndTheCardKeepsTheCheatsItUnlocked) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs = SampleDiscRunModeRace(
      folder, "specialwon", "data/races/specialwon.kec", zmtest::RaceFrame(2100),
      {{zmtest::RaceFrame(1250), "sample_disc_special_won"}, {zmtest::RaceFrame(1275), "sample_disc_special_box"}},
      "specialwon.pad", {"--special", "14", "--trace-gui"}, true,
      "class CZMGameDef\n{\n    room 1\n    track 1, 101\n    cars { 11, 101 12, 0 }\n    laps 3\n"
      "    racetype racetype_special\n}\n");
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscRacePhases(run.out).changes,
              (std::vector<std::string>{"idle -> Start", "Start -> Preview", "Preview -> Countdown", "Countdown -> Go",
                                        "Go -> Racing", "Racing -> idle", "idle -> Start", "Start -> Preview",
                                        "Preview -> Countdown", "Countdown -> Go", "Go -> Racing", "Racing -> Paused"}))
        << run.out;
    EXPECT_EQ(SampleDiscLinesWith(run.out, {" finished place "}).size(), 1u) << run.out;
    // The box after the page, Retry pressed; then the save from the pause.
    EXPECT_EQ(SampleDiscLinesWith(run.out, {"gui message box opened \"RetryT\"",
                                            "item \"message_no_text\" id 20102 param 1", "gui card save"}),
              (std::vector<std::string>{"gui message box opened \"RetryT\"",
                                        "gui event 3 item \"message_no_text\" id 20102 param 1",
                                        "gui card save \"details.kec\" status 0"}))
        << run.out;
  }
  const std::string save = SampleDiscGameSave(folder, folder.Path("card-specialwon-one/slot-a.card"));
  EXPECT_EQ(SampleDiscLinesWith(save, {"cheats"}), std::vector<std::string>{"\tcheats 0, 0, 1, 0, 0, 0, 1, 0, 0, 0"})
      << save;
  const std::size_t completed = save.find("\"completed special\"");
  ASSERT_NE(completed, std::string::npos) << save;
  EXPECT_NE(save.find("14, \"\"", completed), std::string::npos) << save;
}

}  // namespace

// The oval's race cameras (ovalcams.pad), traced as the view's manager
// switches them: the start cameras, the chase camera once racing; the
// first bend's first half names the roadside replay camera "bendcam" (1.5
// across, half way along, 6 up), which shows the red car passing (frame
// 557), and the bend's second half hands the view back. Z twice cycles the
// player's cameras to the cockpit; then the back straight names the room's
// fly-by camera "flyby", which plays the basement's camera path "flypath"
// from where it takes over: west of the straight's south end, looking north
// along it, the red car coming at it out of the bend under the gantry
// (frame 640). The second bend's first half hands the view back to the
// cockpit, 2.5 above the car, looking into the bend (frame 670).
TEST(ZarmindaleSampleDiscTest, TheOvalsRaceShowsTheReplayFlyByAndCockpitCameras) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  std::string out;
  const std::string dir = SampleDiscRunRace(folder, "ovalcams", "data\\races\\quickrace.kec", zmtest::RaceFrame(672),
                                            {{zmtest::RaceFrame(557), "sample_disc_replay_bend"},
                                             {zmtest::RaceFrame(615), "sample_disc_flyby"},
                                             {zmtest::RaceFrame(660), "sample_disc_cockpit"}},
                                            "ovalcams.pad", &out);
  EXPECT_EQ(SampleDiscRacePhases(out).changes, kSampleDiscToRacing) << out;
  // The cameras in the order the view showed them, and the frames the
  // fly-by began and ended (it plays while the car runs the straight).
  std::vector<std::string> cameras;
  std::vector<unsigned> flyby;
  for (const std::string& line : SampleDiscLinesWith(out, {" cammgr1 camera "})) {
    unsigned frame = 0;
    char camera[32] = {};
    if (std::sscanf(line.c_str(), "race: frame %u cammgr1 camera \"%31[^\"]\"", &frame, camera) != 2) continue;
    if (!cameras.empty() && (cameras.back() == "flyby" || std::string(camera) == "flyby")) flyby.push_back(frame);
    cameras.push_back(camera);
  }
  EXPECT_EQ(cameras, (std::vector<std::string>{"precountdowncam", "startracecam2", "followcam", "bendcam", "followcam",
                                               "highcam", "cockpit", "flyby", "cockpit"}))
      << out;
  ASSERT_EQ(flyby.size(), 2u) << out;
  EXPECT_NEAR(double(flyby[1] - flyby[0]), 45.0, 8.0) << "the fly-by lasts while the car runs the straight";
  const std::vector<SampleDiscProbe> probes = {
      {"race_000557.png", 440, 240, 200, 30, 30, "the red car passing the roadside camera", 100},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

// The restarts: a time trial's record and every settings page saved, then
// shown by the program started again on the same card.
namespace {

// Puts the card a walk's first run left into the card folders of a later
// walk's runs (named after its pad script), as the program started again
// on the same card finds it. Answers the card's path.
std::string SampleDiscCardForRestart(const ProgramFolder& folder, const std::string& savedBy,
                                     const std::string& restart) {
  const std::string card = folder.Path("card-" + savedBy + "-one/slot-a.card");
  for (const char* run : {"one", "two"}) {
    const std::string dir = folder.Path("card-" + restart + "-" + run);
    fs::create_directories(dir);
    fs::copy_file(card, dir + "/slot-a.card", fs::copy_options::overwrite_existing);
  }
  return card;
}

// The time trial from the title (trialrecord.pad), on a blank card that the
// title's card load fills with a new save and the memory-card page sets to
// save automatically (the main menu saves that at once). The time trial of
// 3 volts, room 1, track 1 (the oval, three laps alone): its table holds
// Ada's 23.45 s and three more. The car laps in under 4 s, so the results
// open the name entry for line 1; "QUIL" is typed (it also turns cheat 6
// on) and END taken, the Retry/Quit box's Quit leaves the race, and the
// title, back with unsaved progress, saves it silently. The save holds the
// record above Ada's (Dex's drops off) and cheat 6. The program started
// again on that card (trialrecord-restart.pad) loads the save at power-on:
// the options show the user cheats entry open, and the records page of
// 3 volts, room 1, track 1 shows QUIL's lap above Ada's. Goldens of the
// time-trial tracks, the typed name, the box, the options and the records.
TEST(ZarmindaleSampleDiscTest, ATimeTrialsRecordIsNamedSavedAndShownOnTheRecordsPageAfterARestart) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  SampleDiscWalk trial = {
      "trialrecord.pad",
      zmtest::RaceFrame(1900),
      {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"opt_saveload_page_main\"", "\"option_page\"",
       "\"main_page\"", "\"gamemode_page\"", "\"voltage_page\"", "\"boxset_page\"", "\"car_page\"", "\"room_page\"",
       "\"timetrack_page\"", "\"front_page\""},
      {{"trial_tracks", "frame_001785.png", 1785},
       {"trial_record_name", "race_001538.png", zmtest::RaceFrame(1538)},
       {"trial_record_box", "race_001630.png", zmtest::RaceFrame(1630)}},
      {},
  };
  trial.titleCardLoad = true;
  trial.secondLongRun = true;
  std::string out;
  SampleDiscRunWalk(folder, trial, &out);
  const std::vector<std::string> finished = SampleDiscLinesWith(out, {" finished place "});
  ASSERT_EQ(finished.size(), 1u) << out;
  EXPECT_NE(finished[0].find(" car 1 finished place 0 laps 3"), std::string::npos) << finished[0];
  // The keys clicked: Q, U, I, L and END; then Quit.
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui event 3 item \"\" id 88", "gui event 3 item \"message_"}),
            (std::vector<std::string>{"gui event 3 item \"message_yes_text\" id 20101 param 1",
                                      "gui event 3 item \"message_no_text\" id 20102 param 1",
                                      "gui event 3 item \"\" id 8816 param 1", "gui event 3 item \"\" id 8820 param 1",
                                      "gui event 3 item \"\" id 8808 param 1", "gui event 3 item \"\" id 8811 param 1",
                                      "gui event 3 item \"\" id 8837 param 1",
                                      "gui event 3 item \"message_yes_text\" id 20101 param 1"}))
      << out;
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui message box opened", "gui card "}),
            (std::vector<std::string>{"gui message box opened \"titlem12\"", "gui message box opened \"titlem9\"",
                                      "gui card save \"details.kec\" status 0", "gui message box opened \"titlem11\"",
                                      "gui message box opened \"titlem8\"", "gui card save \"details.kec\" status 0",
                                      "gui message box opened \"RetryT\"", "gui message box opened \"titlem8\"",
                                      "gui card save \"details.kec\" status 0"}))
      << out;
  const std::string card = SampleDiscCardForRestart(folder, "trialrecord", "trialrecord-restart");
  const std::string save = SampleDiscGameSave(folder, card);
  EXPECT_EQ(SampleDiscLinesWith(save, {"3101, ", "\"Ada\", 0, 2345", "\"Dex\"", "cheats "}),
            (std::vector<std::string>{"\tcheats 0, 0, 0, 0, 0, 0, 1, 0, 0, 0", "\t\t 3101, \"QUIL\", 0, 373",
                                      "\t\t 0, \"Ada\", 0, 2345"}))
      << save;

  SampleDiscWalk restart = {
      "trialrecord-restart.pad",
      800,
      {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"opt_records_page\""},
      {{"trial_restart_options", "frame_000560.png", 560}, {"trial_restart_records", "frame_000790.png", 790}},
      {},
  };
  restart.titleCardLoad = true;
  SampleDiscRunWalk(folder, restart, &out);
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui message box opened", "gui card "}),
            (std::vector<std::string>{"gui message box opened \"titlem32\"", "gui card load \"details.kec\" status 0",
                                      "gui message box opened \"titlem33\""}))
      << out;
  EXPECT_TRUE(SampleDiscRead(folder.Path("card-trialrecord-restart-one/slot-a.card")) == SampleDiscRead(card));
}

// The records page at 3, 6 and 9 volts. The card holds a save whose best
// laps are the disc's and two 6-volt laps of the Workshop's first track
// (VOLT's 19.87 s, Ada's 20.44 s); the title loads it at power-on. The
// records page opens on 3 volts (Ada's 23.45 s and three more); right on
// the voltage list: 6 volts keeps the Workshop and its first track (Bench
// Oval) and shows the two saved laps, the rows below them empty; right
// again: 9 volts lists the Attic first and keeps the Workshop selected, and
// its table is empty (no 9-volt laps). Goldens of the three.
TEST(ZarmindaleSampleDiscTest, TheRecordsPageShowsEachVoltagesLapsWithTheSavedSixVoltOnes) {
  ProgramFolder folder;
  folder.Write("records.kec",
               "class CZMGameStatus\n{\n    class CZMDataList\n    {\n        name \"BestLap\"\n        datalist\n"
               "        {\n            9, \"Zed\", 0, 450\n            3101, \"Ada\", 0, 2345\n"
               "            0, \"Bram\", 0, 2410\n            0, \"Cleo\", 0, 2533\n            0, \"Dex\", 0, 2698\n"
               "            3102, \"Cleo\", 0, 3120\n            0, \"Ada\", 0, 3275\n"
               "            6101, \"VOLT\", 0, 1987\n            0, \"Ada\", 0, 2044\n        }\n    }\n}\n");
  for (const char* run : {"one", "two"}) {
    const std::string card = folder.Path(std::string("card-records-volts-") + run + "/slot-a.card");
    fs::create_directories(fs::path(card).parent_path());
    const ProgramRun put =
        folder.Run(kSampleDiscTool, {"card", "put", card, "ZarmindaleSave", folder.Path("records.kec")});
    ASSERT_EQ(put.exitCode, 0) << put.err;
  }
  SampleDiscWalk walk = {
      "records-volts.pad",
      1000,
      {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"opt_records_page\""},
      {{"records_3volts", "frame_000790.png", 790},
       {"records_6volts", "frame_000890.png", 890},
       {"records_9volts", "frame_000990.png", 990}},
      {},
  };
  walk.titleCardLoad = true;
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  std::string out;
  const std::string dir = SampleDiscRunWalk(folder, walk, &out);
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui card ", "gui value \"SliderHandler_Rec"}),
            (std::vector<std::string>{"gui card load \"details.kec\" status 0", "gui value \"SliderHandler_Rec4\" 1",
                                      "gui value \"SliderHandler_Rec4\" 2", "gui value \"SliderHandler_Rec1\" 1"}))
      << out;
}

// What each settings page traces when it is left, in the order both
// settings walks leave them, with the changed values: 10 laps, the one-lap
// cheat, widescreen, the music at 40, player 1's layout 3 without
// vibration, the game-speed cheat, the automatic save. (The language page
// traces nothing; the speed of the user cheats is not part of the save,
// so after the restart it is 1 again.)
std::vector<std::string> SampleDiscSettingsLines(const char* unsaved, const char* speed) {
  const std::string end = std::string(" unsaved ") + unsaved;
  const std::string game =
      "gui options \"opt_game_page_main\" GhostCar 0 Laps 2 PowerUps 1 RearView 1 Warnings 1" + end;
  return {game,
          "gui options \"opt_cheat_page\" Cheat0 0 Cheat1 0 Cheat2 1 Cheat3 0 Cheat4 0 Cheat5 0" + end,
          game,
          "gui options \"opt_display_page_main\" Widescreen 1 Brightness 1" + end,
          game,
          "gui options \"opt_sound_page_main\" MusicVolume 0.4 EffectsVolume 1" + end,
          "gui options \"opt_controls_page_main\" Layout 2 Vibration 0" + end,
          std::string("gui options \"opt_cheatuser_page\" Cheat0 0 Cheat8 1 Cheat9 0 GameSpeed ") + speed + end,
          "gui options \"opt_saveload_page_main\" AutoSave 1" + end};
}

// Every settings page changed, saved and shown again after a restart. The
// first program (optionsave.pad, on a disc copy whose loose "userlocal.kec"
// turns cheat 6 on) creates the save at the title, then changes the game
// page (10 laps), the cheats (one lap), the display (widescreen), the sound
// (music 40), player 1's controls (layout 3, vibration off), the language
// (German, kept), the user cheats (the game-speed switch, the speed at 58)
// and the memory card (automatic save), which the main menu then saves. The
// second program (optionsave-restart.pad, on the plain disc: cheat 6 comes
// from the card) loads the save at power-on and opens each page: every
// page shows and traces the saved values, in German. Goldens of every page
// after the restart.
TEST(ZarmindaleSampleDiscTest, EverySettingsPageKeepsItsChangesAcrossARestart) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const std::vector<std::string> pages = {"\"front_page\"",
                                          "\"main_page\"",
                                          "\"option_page\"",
                                          "\"opt_game_page_main\"",
                                          "\"opt_cheat_page\"",
                                          "\"opt_game_page_main\"",
                                          "\"opt_display_page_main\"",
                                          "\"opt_game_page_main\"",
                                          "\"option_page\"",
                                          "\"opt_sound_page_main\"",
                                          "\"option_page\"",
                                          "\"option_page_contPlayer\"",
                                          "\"opt_controls_page_main\"",
                                          "\"option_page_contPlayer\"",
                                          "\"option_page\"",
                                          "\"language_page\"",
                                          "\"option_page\"",
                                          "\"opt_cheatuser_page\"",
                                          "\"option_page\"",
                                          "\"opt_saveload_page_main\"",
                                          "\"option_page\"",
                                          "\"main_page\""};
  SampleDiscWalk change = {"optionsave.pad", 3250, pages, {}, {}};
  change.userLocal = "class CZMGameStatus { cheats 0, 0, 0, 0, 0, 0, 1, 0, 0, 0 }\n";
  change.optionLines = SampleDiscSettingsLines("1", "1.7576");
  change.titleCardLoad = true;
  change.secondLongRun = true;
  std::string out;
  SampleDiscRunWalk(folder, change, &out);
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui event 3 item \"language_but", "gui card "}),
            (std::vector<std::string>{"gui card save \"details.kec\" status 0",
                                      "gui event 3 item \"language_but3\" id 11003 param 1",
                                      "gui card save \"details.kec\" status 0"}))
      << out;
  const std::string card = SampleDiscCardForRestart(folder, "optionsave", "optionsave-restart");
  const std::string save = SampleDiscGameSave(folder, card);
  EXPECT_EQ(SampleDiscLinesWith(
                save, {"Laps", "MusicVolume", "Widescreen", "Layout", "Vibration", "AutoSave", "Language", "cheats"}),
            (std::vector<std::string>{"\tLaps 2", "\tMusicVolume 0.4000", "\tWidescreen 1", "\tLayout 2, 0, 0, 0",
                                      "\tVibration 0, 1, 1, 1", "\tAutoSave 1", "\tLanguage 3",
                                      "\tcheats 0, 0, 1, 0, 0, 0, 1, 0, 1, 0"}))
      << save;

  SampleDiscWalk restart = {
      "optionsave-restart.pad",
      2420,
      pages,
      {{"restart_options", "frame_000565.png", 565},
       {"restart_game", "frame_000645.png", 645},
       {"restart_cheats", "frame_000830.png", 830},
       {"restart_display", "frame_001050.png", 1050},
       {"restart_sound", "frame_001310.png", 1310},
       {"restart_controls", "frame_001630.png", 1630},
       {"restart_language", "frame_001920.png", 1920},
       {"restart_usercheats", "frame_002100.png", 2100},
       {"restart_memorycard", "frame_002295.png", 2295}},
      {},
  };
  restart.optionLines = SampleDiscSettingsLines("0", "1");
  restart.titleCardLoad = true;
  restart.secondLongRun = true;
  SampleDiscRunWalk(folder, restart, &out);
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui card "}), std::vector<std::string>{"gui card load \"details.kec\" status 0"})
      << out;
  // Nothing was changed, so nothing was saved: the card is as it was.
  EXPECT_TRUE(SampleDiscRead(folder.Path("card-optionsave-restart-one/slot-a.card")) == SampleDiscRead(card));
}

}  // namespace

// The championship end to end (champ.pad): pad 1 from the title through
// the game mode (Championship), 3 volts, box set 1, car 1 and room 1 into
// the sample championship's four races against three computer drivers,
// three laps each. After each race the results (race 1: the player second,
// +3 points) and the standings (race 1: 5, 3, 1, 0; after the last race the
// final ones, the player first with 16 points); then the
// congratulations page: the 3 volt championship, "Room 2 unlocked at 3
// volts" and the prize car won by the place in race 1, with "Press A to
// continue"; A goes on to the podium, the player's car on the gold block
// with "Winner!", whose Continue ends the championship on the title page.
// From there the memory-card page saves the game on the blank card
// ("titlem12" answered Yes, "Saving" while "titlem8" waits, "titlem11"):
// the save holds the championship won and the player's place in each race.
// The program started again on that card loads the save at power-on
// (champload.pad) and shows what it unlocked: the champion set open on the
// box set page (the prize of race 1), room 2 (the Attic) open on the room
// page and the championship's tracks open on the track page. Goldens of
// every page at rest. Only the first race's finishes are traced: the
// trace names a race context's finishes once, and a championship's races
// share one context.
TEST(ZarmindaleSampleDiscTest, AChampionshipWonFromTheMenusIsSavedAndItsUnlocksShowAtTheNextStart) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const std::vector<std::string> setUp = {"\"front_page\"",  "\"main_page\"", "\"gamemode_page\"", "\"voltage_page\"",
                                          "\"boxset_page\"", "\"car_page\"",  "\"room_page\""};
  std::vector<std::string> pages = setUp;
  pages.insert(pages.end(), {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"opt_saveload_page_main\"",
                             "\"save_page_main\"", "\"opt_saveload_page_main\""});
  SampleDiscWalk walk = {
      "champ.pad",
      zmtest::RaceFrame(4400, 4),
      pages,
      {{"champ_results", "race_001390.png", zmtest::RaceFrame(1390)},
       {"champ_standings", "race_001870.png", zmtest::RaceFrame(1870)},
       {"champ_final_standings", "race4_002275.png", zmtest::RaceFrame(2275, 4)},
       {"champ_congratulations", "race4_002875.png", zmtest::RaceFrame(2875, 4)},
       {"champ_podium", "race4_003375.png", zmtest::RaceFrame(3375, 4)},
       {"champ_saving", "race4_004300.png", zmtest::RaceFrame(4300, 4)}},
      {},
  };
  walk.secondLongRun = true;
  std::string out;
  SampleDiscRunWalk(folder, walk, &out);
  // Four races from their start to racing; the first three go on to the
  // next, the last one through the podium to the way out.
  std::vector<std::string> phases;
  for (int race = 1; race <= 4; ++race) {
    phases.insert(phases.end(), kSampleDiscToRacing.begin(), kSampleDiscToRacing.end());
    if (race < 4) phases.insert(phases.end(), {"Racing -> NextRace", "NextRace -> idle"});
  }
  phases.insert(phases.end(), {"Racing -> Results", "Results -> exit"});
  EXPECT_EQ(SampleDiscRacePhases(out).changes, phases) << out;
  // Every car's place as it finished, four in each race; the player's
  // (car 1, places counted from 0): second, first, first, first.
  EXPECT_EQ(SampleDiscLinesWith(out, {" finished place "}).size(), 16u) << out;
  std::vector<std::string> player;
  for (const std::string& line : SampleDiscLinesWith(out, {" car 1 finished place "})) {
    player.push_back(line.substr(line.find("place ")));
  }
  EXPECT_EQ(player, (std::vector<std::string>{"place 1 laps 3", "place 0 laps 3", "place 0 laps 3", "place 0 laps 3"}))
      << out;
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui message box opened", "gui card "}),
            (std::vector<std::string>{"gui message box opened \"titlem12\"", "gui message box opened \"titlem8\"",
                                      "gui card save \"details.kec\" status 0", "gui message box opened \"titlem11\""}))
      << out;
  // What the end page wrote: the championship won (championship 1 at 3
  // volts, first) and the player's place in each race, by room and voltage
  // and track: second, first, first, first.
  const std::string card = folder.Path("card-champ-one/slot-a.card");
  const std::string save = SampleDiscGameSave(folder, card);
  EXPECT_EQ(SampleDiscLinesWith(save, {"3001, ", "401, ", "402, ", "403, ", "404, "}),
            (std::vector<std::string>{"\t\t 3001, \"3V\", 1", "\t\t 401, \"3V\", 2", "\t\t 402, \"3V\", 1",
                                      "\t\t 403, \"3V\", 1", "\t\t 404, \"3V\", 1"}))
      << save;

  // The second start's runs begin on copies of that card.
  for (const char* run : {"one", "two"}) {
    fs::create_directories(folder.Path(std::string("card-champload-") + run));
    fs::copy_file(card, folder.Path(std::string("card-champload-") + run + "/slot-a.card"));
  }
  std::vector<std::string> again = setUp;
  again.push_back("\"track_page\"");
  SampleDiscWalk load = {
      "champload.pad",
      970,
      again,
      {{"champ_unlocked_boxset", "frame_000658.png", 658},
       {"champ_unlocked_room", "frame_000870.png", 870},
       {"champ_unlocked_track", "frame_000958.png", 958}},
      {},
  };
  load.titleCardLoad = true;
  SampleDiscRunWalk(folder, load, &out);
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui message box opened", "gui card "}),
            (std::vector<std::string>{"gui message box opened \"titlem32\"", "gui card load \"details.kec\" status 0",
                                      "gui message box opened \"titlem33\""}))
      << out;
}

// The special races from the title page (specials.pad): the options'
// cheats page opens them ("Unlock all") and makes every race one lap; the
// special page lists them unlocked, and the head-to-head, the mine field
// and the countdown are each chosen there and raced against the computer
// car. It finishes first in all three, so each end page names the race,
// "Challenge lost" and "Press A to continue" (how the mine field's race
// goes turns on where the cars stand when the mines fall, which moves with
// the disc's load times: its end page is the one the player met). On each
// page A opens
// the Retry/Quit box and Quit
// brings the title page back for the next. The cop chase has a walk of its
// own (copchase.pad). A long walk, run twice.
TEST(ZarmindaleSampleDiscTest, TheSpecialRacesAreChosenOnTheSpecialPageAndEachEndsOnItsPage) {
  ProgramFolder folder;
  const std::vector<std::string> toSpecial = {"\"front_page\"", "\"main_page\"", "\"gamemode_page\"",
                                              "\"special_page\""};
  std::vector<std::string> pages = {
      "\"front_page\"",         "\"main_page\"",   "\"option_page\"", "\"opt_game_page_main\"", "\"opt_cheat_page\"",
      "\"opt_game_page_main\"", "\"option_page\"", "\"main_page\"",   "\"gamemode_page\"",      "\"special_page\""};
  for (int race = 0; race < 2; ++race) pages.insert(pages.end(), toSpecial.begin(), toSpecial.end());
  pages.push_back("\"front_page\"");
  SampleDiscWalk walk = {
      "specials.pad",
      zmtest::RaceFrame(1350, 3),
      pages,
      {{"specials_cheats", "frame_000710.png", 710},
       {"specials_page", "frame_001280.png", 1280},
       {"special_headtohead_lost", "race_001090.png", zmtest::RaceFrame(1090)},
       {"special_minefield_lost", "race2_001090.png", zmtest::RaceFrame(1090, 2)},
       {"special_countdown_lost", "race3_001090.png", zmtest::RaceFrame(1090, 3)}},
      {},
  };
  walk.secondLongRun = true;
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  std::string out;
  SampleDiscRunWalk(folder, walk, &out);
  // Each special race starts from the page with its definition from the
  // game database: the oval, the player's car against one computer car.
  std::vector<std::string> starts;
  for (const std::string& line : SampleDiscLinesWith(out, {"gui race start "})) starts.push_back(line);
  const std::string oval =
      " type 4 laps 3 room \"data\\rooms\\basement\\basement.kec\" track \"data\\tracks\\scripts\\oval.kec\" cars "
      "11/101 12/2";
  EXPECT_EQ(starts, (std::vector<std::string>{"gui race start level 12" + oval, "gui race start level 13" + oval,
                                              "gui race start level 14" + oval}))
      << out;
  // Three races, each run to its end and left through the box's Quit.
  std::vector<std::string> phases;
  for (int race = 0; race < 3; ++race) {
    phases.insert(phases.end(), kSampleDiscToRacing.begin(), kSampleDiscToRacing.end());
    phases.push_back("Racing -> exit");
  }
  EXPECT_EQ(SampleDiscRacePhases(out).changes, phases) << out;
  EXPECT_EQ(SampleDiscLinesWith(out, {" finished place "}).size(), 6u) << out;
  const std::vector<std::string> playerPlaces = SampleDiscLinesWith(out, {" car 1 finished place "});
  ASSERT_EQ(playerPlaces.size(), 3u) << out;
  for (int race = 0; race < 3; ++race) {
    EXPECT_NE(playerPlaces[race].find(" car 1 finished place 1 laps 1"), std::string::npos) << playerPlaces[race];
  }
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui message box opened", "gui event 3 item \"message_"}),
            (std::vector<std::string>{
                "gui message box opened \"RetryT\"", "gui event 3 item \"message_yes_text\" id 20101 param 1",
                "gui message box opened \"RetryT\"", "gui event 3 item \"message_yes_text\" id 20101 param 1",
                "gui message box opened \"RetryT\"", "gui event 3 item \"message_yes_text\" id 20101 param 1"}))
      << out;
}

namespace {

// Runs a walk whose one race is left by its Retry/Quit box and checks it:
// the front end's set-up and race-start lines are `starts`, the race runs
// to racing and exits, and the box opened once and was quit. The first
// run's standard output.
std::string SampleDiscRunOneRaceQuit(ProgramFolder& folder, const SampleDiscWalk& walk,
                                     const std::vector<std::string>& starts) {
  std::string out;
  SampleDiscRunWalk(folder, walk, &out);
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui set-up ", "gui race start "}), starts) << out;
  std::vector<std::string> phases = kSampleDiscToRacing;
  phases.push_back("Racing -> exit");
  EXPECT_EQ(SampleDiscRacePhases(out).changes, phases) << out;
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui message box opened", "gui event 3 item \"message_"}),
            (std::vector<std::string>{"gui message box opened \"RetryT\"",
                                      "gui event 3 item \"message_yes_text\" id 20101 param 1"}))
      << out;
  return out;
}

}  // namespace

// The free-for-all from the title page (ffa-menus.pad): two pads through
// Party, the player count and the game mode page's free-for-all to the
// multi-select, the room and the track; the race is the two players' alone,
// 99 laps, three lives each. Player 2's car flies off a bend twice and is
// out: the free-for-all table shows player 1 once first and player 2 once
// second, then "Press A to continue"; a press of A (letting go of it does
// not) opens the Retry/Quit box, and its Quit brings the title page back. Goldens of the game mode
// page for two and of the table. A long walk, run twice.
TEST(ZarmindaleSampleDiscTest, TheFreeForAllIsChosenFromThePartyMenuAndEndsInItsTable) {
  ProgramFolder folder;
  SampleDiscWalk walk = {
      "ffa-menus.pad",
      zmtest::RaceFrame(1350),
      {"\"front_page\"", "\"main_page\"", "\"multiplayer_page\"", "\"gamemode_page\"", "\"voltage_page\"",
       "\"multiselect_page\"", "\"room_page\"", "\"track_page\"", "\"front_page\""},
      {{"ffa_gamemode", "frame_000410.png", 410}, {"ffa_menus_table", "race_001080.png", zmtest::RaceFrame(1080)}},
      {},
  };
  walk.secondLongRun = true;
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  const std::string out = SampleDiscRunOneRaceQuit(
      folder, walk,
      {"gui set-up mode 7 variant 2 players 2 level 1 race 1 voltage 3 cars 1:1 1:2 0:0 0:0",
       "gui race start level 1 type 11 laps 99 room \"data\\rooms\\basement\\basement.kec\" track "
       "\"data\\tracks\\scripts\\oval.kec\" cars 11/101 12/102"});
  const std::vector<std::string> crashes = SampleDiscLinesWith(out, {"event CrashOut"});
  ASSERT_EQ(crashes.size(), 2u) << out;
  for (const std::string& line : crashes) EXPECT_NE(line.find(" car 2 event CrashOut"), std::string::npos) << line;
}

// The developers' performance overlay in a race (perfrace.pad): the quick
// race. Racing, pad 3's L ("performance") at race frame 600 shows the
// overlay over the race's view and HUD: the screen darkened by half, the
// histogram's grid, and twelve lines that read "TEST" on its first frame
// (each line shows the figures of the frame before); L again at 680 hides
// it. Goldens of that first frame and of the race after the overlay is
// hidden. The figures that follow are the program's own (memory in use,
// shares of the deterministic clock), the same in both runs (the frames are
// hashed) but moved by any change to what the program allocates or how
// often it reads the clock, so no golden holds them.
TEST(ZarmindaleSampleDiscTest, PadThreesLShowsThePerformanceOverlayOverTheRaceAndHidesIt) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs =
      SampleDiscRunModeRace(folder, "perfrace", "data/races/quickrace.kec", zmtest::RaceFrame(710),
                            {{zmtest::RaceFrame(601), "sample_disc_race_performance"},
                             {zmtest::RaceFrame(700), "sample_disc_race_no_performance"}},
                            "perfrace.pad", {}, false);
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscRacePhases(run.out).changes, kSampleDiscToRacing) << run.out;
  }
}

// The reset button in a race (reset.pad): the quick race, the button
// pressed while racing (--press-reset race+620). The program starts again
// from its boot and comes up at the title as after power-on (the boot
// walk's title golden), not in the race; the pad script's part after
// "@reset" plays in the new program (A on the title opens the main menu)
// rather than the script again from its start. The traces tell the two
// programs apart.
TEST(ZarmindaleSampleDiscTest, TheResetButtonInARaceStartsTheGameAgainAtTheTitle) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs =
      SampleDiscRunModeRace(folder, "reset", "data/races/quickrace.kec", zmtest::ResetFrame(200),
                            {{zmtest::ResetFrame(100), "sample_disc_title"}}, "reset.pad",
                            {"--press-reset", "race+620", "--trace-gui"}, false);
  for (const ProgramRun& run : runs.runs) {
    const std::string& out = run.out;
    EXPECT_EQ(SampleDiscRacePhases(out).changes, kSampleDiscToRacing) << out;
    const std::size_t reset = out.find("reset: frame ");
    const std::size_t again = out.find("reset: started again after reset 1\n");
    ASSERT_NE(reset, std::string::npos) << out;
    ASSERT_NE(again, std::string::npos) << out;
    EXPECT_NE(out.find(" reset 1: the program starts again\n", reset), std::string::npos) << out;
    // Before the reset the race ran; after it no race, the title and then
    // the main menu that the A after "@reset" opened.
    EXPECT_LT(out.rfind("race: frame "), reset) << out;
    EXPECT_LT(reset, again) << out;
    EXPECT_EQ(SampleDiscLinesWith(out.substr(again), {"page shown"}),
              (std::vector<std::string>{"gui page shown \"front_page\"", "gui page shown \"main_page\""}))
        << out;
    // One start-up before the reset and one after it.
    EXPECT_EQ(SampleDiscLinesWith(run.err, {"zarmindale: data "}).size(), 2u) << run.err;
  }
}

// The cop chase from the title page (copchase.pad): the box-set page on the
// road to a single race lists the pursuit set (box set 5, the cop chase's
// cars) locked like the champion set; then the cheats page's "Unlock all"
// and "One lap", and the special page's first special, the cop chase: the
// player in box set 5's car 4 against its car 1 on the oval. The player
// starts far behind and never runs the computer car off the track, so the
// end of the lap loses the chase: the end page "Challenge lost" with the
// chase's two prize cars locked (the view's HUD, its lives and meters
// included, hidden while the page shows), then the Retry/Quit box's Quit and the
// title page. Goldens of the box-set page, the special page and the end
// page. A long walk, run twice.
TEST(ZarmindaleSampleDiscTest, TheCopChaseIsChosenOnTheSpecialPageAndLostAtTheEndOfItsLap) {
  ProgramFolder folder;
  SampleDiscWalk walk = {
      "copchase.pad",
      zmtest::RaceFrame(1350),
      {"\"front_page\"", "\"main_page\"", "\"gamemode_page\"", "\"voltage_page\"", "\"boxset_page\"",
       "\"voltage_page\"", "\"gamemode_page\"", "\"main_page\"", "\"option_page\"", "\"opt_game_page_main\"",
       "\"opt_cheat_page\"", "\"opt_game_page_main\"", "\"option_page\"", "\"main_page\"", "\"gamemode_page\"",
       "\"special_page\"", "\"front_page\""},
      {{"copchase_boxsets", "frame_000430.png", 430},
       {"copchase_special_page", "frame_001780.png", 1780},
       {"copchase_lost", "race_001090.png", zmtest::RaceFrame(1090)}},
      {},
  };
  walk.secondLongRun = true;
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  // The special page's set-up of special race 11, and the race the game
  // database's definition of it starts: 3 laps (one by the cheat), the
  // player's car 54 and the computer's car 51.
  const std::string out = SampleDiscRunOneRaceQuit(
      folder, walk,
      {"gui set-up mode 5 variant 0 players 1 level 11 race 0 voltage 6 cars 5:4 0:0 0:0 0:0",
       "gui race start level 11 type 4 laps 3 room \"data\\rooms\\basement\\basement.kec\" track "
       "\"data\\tracks\\scripts\\oval.kec\" cars 54/101 51/2"});
  // Nobody leaves the track; the computer car finishes its lap first.
  EXPECT_TRUE(SampleDiscLinesWith(out, {"event CrashOut"}).empty()) << out;
  const std::vector<std::string> finished = SampleDiscLinesWith(out, {" finished place "});
  ASSERT_EQ(finished.size(), 2u) << out;
  EXPECT_NE(finished[0].find(" car 2 finished place 0 laps 1"), std::string::npos) << finished[0];
  EXPECT_NE(finished[1].find(" car 1 finished place 1 laps 1"), std::string::npos) << finished[1];
}

// Start pressed on the title (titlestart.pad) opens the main menu as A does.
TEST(ZarmindaleSampleDiscTest, StartOnTheTitleOpensTheMainMenu) {
  ProgramFolder folder;
  const SampleDiscWalk walk = {"titlestart.pad", 200, {"\"front_page\"", "\"main_page\""}, {}, {}};
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  SampleDiscRunWalk(folder, walk);
}

// The track editor end to end (walk 7).
// The track editor end to end from the title page (tests/app/editor-walk.pad):
// "Track editor", "Yes"; three straights placed after the first one, the C
// stick stepping the open end (piece 4) to the quarter turn, A placing a
// fifth piece, which the window changes (Z) make a straight again (the open
// end takes each window's palette piece); a barrier dropped and carried two
// pieces back; piece 3's lane 0 painted as a boost lane; a paddle on the
// end piece tagged to the barrier and, after a lane change to lane 1 of
// piece 1, to that lane; the light panel ("Lights" in the editor menu): the
// workbench lamp's red stepped down and applied (frame 1290: the red slider
// lit, the paddle's two link lists). "Test track" (the menu at frame 1465):
// the car changes to lane 1 and back (race frame 32: on lane 1; each change
// of the wanted lane is an EngineRestart event), runs into the barrier, the
// pause menu's "Quit" brings the editor back. "Save track" as LOOP (race
// frame 735: the name entry), "New track", "Load track" (race frame 1250:
// LOOP listed; 1320: the track back), "Quit": the title (race frame 1470).
// Play, My tracks, the custom arcade page: LOOP chosen (race frame 2155),
// "Ready": the race on the card's LOOP in the basement against three
// computer cars (its frame 200: the grid on the start piece; 540: the
// cars racing; 1300: the results panel once the player is in, after five
// laps of the chain of pieces, the open end tied to the start piece), to
// its Results phase. The card's LOOP holds the barrier, the paddle with its two links
// and the painted lanes.
TEST(ZarmindaleSampleDiscTest, ATrackBuiltInTheEditorIsDrivenSavedLoadedAndChosenToRace) {
  ProgramFolder folder;
  const std::string tests = kSampleSources + "/../../tests/app/";
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "editor-walk";
  walk.args = {"--data",         kSampleDisc,   "--pad-script", tests + "editor-walk.pad",
               "--trace-editor", "--trace-gui", "--trace-race"};
  walk.frames = zmtest::RaceFrame(2300, 2);
  walk.goldens = {{1290, "sample_disc_editor_walk_lights"},
                  {1465, "sample_disc_editor_walk_menu"},
                  {zmtest::RaceFrame(32), "sample_disc_editor_walk_test_drive"},
                  {zmtest::RaceFrame(735), "sample_disc_editor_walk_track_name"},
                  {zmtest::RaceFrame(1250), "sample_disc_editor_walk_load_list"},
                  {zmtest::RaceFrame(1320), "sample_disc_editor_walk_loaded"},
                  {zmtest::RaceFrame(1470), "sample_disc_editor_walk_title"},
                  {zmtest::RaceFrame(2155), "sample_disc_editor_walk_customarcade"},
                  {zmtest::RaceFrame(200, 2), "sample_disc_editor_walk_race_grid"},
                  {zmtest::RaceFrame(540, 2), "sample_disc_editor_walk_race"},
                  {zmtest::RaceFrame(1300, 2), "sample_disc_editor_walk_race_results"}};
  walk.secondLongRun = true;
  // Its first 1,500 frames build the track, work the light panel and start
  // the test drive.
  walk.sanitizers = true;
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) {
    SampleDiscExpectTestDrive(walk.frames, run,
                              {"idle -> Start", "Start -> Preview", "Preview -> Countdown", "Countdown -> Go",
                               "Go -> Racing", "Racing -> Results"});
    // The test drive's car (the lines before its exit): the start's boost,
    // the lane changes (each a change of the wanted lane), the barrier.
    const SampleDiscPhases phases = SampleDiscRacePhases(run.out);
    std::vector<std::string> drive;
    for (const std::string& line : SampleDiscLinesWith(run.out, {"race: frame "})) {
      unsigned frame = 0;
      if (phases.frames.size() < 4 || std::sscanf(line.c_str(), "race: frame %u", &frame) != 1 ||
          frame > phases.frames[3] || line.find(" car ") == std::string::npos ||
          line.find("LaneSound") != std::string::npos) {
        continue;
      }
      drive.push_back(line.substr(line.find(" car ")));
    }
    zmtest::ExpectWalkLines(
        walk.frames, drive,
        (std::vector<std::string>{" car 1 event Boost", " car 1 event EngineRestart", " car 1 event EngineRestart",
                                  " car 1 event HitBarrier", " car 1 event HitBarrier", " car 1 event CrashOut"}),
        run.out);
    zmtest::ExpectWalkLines(
        walk.frames, SampleDiscPagesShown(run.out),
        (std::vector<std::string>{"\"front_page\"", "\"main_page\"", "\"Ingame menu\"", "\"Ingame menu\"", "\"quityn\"",
                                  "\"front_page\"", "\"main_page\"", "\"gamemode_page\"", "\"gamemode_page\"",
                                  "\"voltage_page\"", "\"boxset_page\"", "\"car_page\"", "\"customarcade_page\""}),
        run.out);
    zmtest::ExpectWalkLines(
        walk.frames,
        SampleDiscLinesWith(run.out, {"gui message box opened", "gui event 3 item \"message_",
                                      "gui event 3 item \"load_", "gui event 3 item \"trackid\"", "gui race start "}),
        (std::vector<std::string>{
            "gui message box opened \"Question\"", "gui event 3 item \"message_yes_text\" id 20101 param 1",
            "gui message box opened \"titlem12t\"", "gui event 3 item \"message_yes_text\" id 20101 param 1",
            "gui message box opened \"titlem8\"", "gui message box opened \"titlem11t\"",
            "gui event 3 item \"message_no_text\" id 20102 param 1", "gui message box opened \"New track\"",
            "gui event 3 item \"message_yes_text\" id 20101 param 1", "gui event 3 item \"load_yes\" id 20101 param 1",
            "gui message box opened \"Quit\"", "gui event 3 item \"message_yes_text\" id 20101 param 1",
            "gui event 3 item \"trackid\" id 15601 param 1",
            "gui race start level 6 type 2 laps 5 room \"data\\rooms\\basement\\basement.kec\" track \"MEM0:\\LOOP\" "
            "cars 11/101 12/7 13/8 14/9"}),
        run.out);
    // The race on LOOP: the four cars finish their five laps, each with a
    // place of its own (which car wins moves with the drivers' timing).
    std::vector<std::string> finishes;
    for (const std::string& line : SampleDiscLinesWith(run.out, {" finished place "})) {
      finishes.push_back(line.substr(line.find(" car ")));
    }
    if (!zmtest::WalkCutHere(walk.frames)) {
      ASSERT_EQ(finishes.size(), 4u) << run.out;
      std::vector<std::string> cars;
      for (std::size_t place = 0; place < finishes.size(); ++place) {
        const std::string& f = finishes[place];
        EXPECT_NE(f.find(" finished place " + std::to_string(place) + " laps 5"), std::string::npos) << f;
        cars.push_back(f.substr(0, f.find(" finished")));
      }
      std::sort(cars.begin(), cars.end());
      EXPECT_EQ(cars, (std::vector<std::string>{" car 1", " car 2", " car 3", " car 4"}));
    }
  }
  std::vector<std::string> trace = kSampleDiscEditorBarrierCarried;
  for (const char* line : {"editor: frame 825 attribute lane 0 value 3",
                           "editor: frame 925 next -> piece 4 lane 0",
                           "editor: frame 935 next -> piece 5 lane 0",
                           "editor: frame 950 drop Paddle2 piece 5 lane 0",
                           "editor: frame 970 previous -> piece 4 lane 0",
                           "editor: frame 980 previous -> piece 3 lane 0",
                           "editor: frame 995 paddle tag BarrierLeft1 entry 9101",
                           "editor: frame 1005 previous -> piece 2 lane 0",
                           "editor: frame 1015 previous -> piece 1 lane 0",
                           "editor: frame 1025 lane 1",
                           "editor: frame 1040 paddle tag 1 entry 9101",
                           "editor: frame 1115 menu 3006",
                           "editor: frame 1115 lights sliders 128 128 128 0 0 0 4 0",
                           "editor: frame 1115 lights open",
                           "editor: frame 1215 lights sliders 0 0 0 128 128 128 4 0",
                           "editor: frame 1215 lights edit \"basement window\"",
                           "editor: frame 1225 lights sliders 0 0 0 255 230.4 179.2 4 643.84",
                           "editor: frame 1225 lights edit \"workbench lamp\"",
                           "editor: frame 1295 lights row 9219 value 250",
                           "editor: frame 1375 lights applied",
                           "editor: frame 1416 lights closed",
                           "editor: frame 1485 menu 3003",
                           "editor: frame 1529 test drive start (pieces 5)",
                           "editor: frame 1804 test drive end (pieces 5)",
                           "editor: frame 1979 menu 3001",
                           "editor: frame 2530 save LOOP status 0",
                           "editor: frame 2629 menu 3000",
                           "editor: frame 2659 question 1 yes",
                           "editor: frame 2739 menu 3002",
                           "editor: frame 2819 load LOOP result 1 (pieces 5)",
                           "editor: frame 2879 menu 3004",
                           "editor: frame 2909 question 3 yes",
                           "editor: frame 2910 quit"}) {
    trace.push_back(line);
  }
  zmtest::ExpectWalkLines(walk.frames, SampleDiscLinesWith(runs.Out(), {"editor: "}), trace, runs.Out());
  // The editor's track as the test drive takes it up (the debug console's
  // piece list: id, type, the piece lane 0 leads into): the quarter turn is
  // piece 4, the open end piece 5.
  const std::vector<std::string> pieces = {
      " Track PieceA 1 2011 :: 2::", " Track PieceA 2 2011 :: 3::", " Track PieceA 3 2011 :: 4::",
      " Track PieceA 4 4011 :: 5::", " Track PieceA 5 2011 :: ::"};
  for (const ProgramRun& run : runs.runs) {
    std::vector<std::string> listed;
    for (const std::string& line : SampleDiscLinesWith(run.err, {" Track PieceA "})) {
      listed.push_back(line.substr(0, line.find("::", line.find("::") + 2) + 2));
    }
    zmtest::ExpectWalkLines(walk.frames, listed, pieces, run.err);
  }
  ZM_RETURN_IF_WALK_CUT(walk.frames);
  // The card's LOOP: the same pieces with their own ids and joins, the
  // pieces' lanes painted, the barrier, the paddle and its two links.
  const ProgramRun cat =
      folder.Run(kSampleDiscTool, {"card", "cat", folder.Path("card-editor-walk-one/slot-a.card"), "LOOP"});
  ASSERT_EQ(cat.exitCode, 0) << cat.err;
  for (const char* line :
       {"id 1\n\ttrackpieceid 2011\n", "\ttracklaneto 0, 2, 0\n\ttracklaneto 1, 2, 1\n",
        "id 2\n\ttrackpieceid 2011\n\ttracklaneto 0, 3, 0\n\ttracklaneto 1, 3, 1\n",
        "id 3\n\ttrackpieceid 2011\n\ttracklaneto 0, 4, 0\n\ttracklaneto 1, 4, 1\n\ttracklaneattribute 0, 3\n",
        "id 4\n\ttrackpieceid 4011\n\ttracklaneto 0, 5, 0\n\ttracklaneto 1, 5, 1\n}", "id 5\n\ttrackpieceid 2011\n}",
        "name \"BarrierLeft1\"", "initialtrackpiece 3\n", "name \"Paddle2\"", "initialtrackpiece 5\n",
        "target \"BarrierLeft1\"", "class CZMChangeLaneAttributeEventDispatcher", "target \"1\"", "lane 1"}) {
    EXPECT_NE(cat.out.find(line), std::string::npos) << line << "\n" << cat.out;
  }
}

// The editor's 3-D view in a frame shows more than one colour: the track,
// the floor and what stands on it, not the inside of a piece or a wall.
// The region lies between the light panel and the palette, below the
// status band.
void SampleDiscExpectViewShowsTheTrack(const std::string& dir, const std::string& file) {
  RefImage image;
  ASSERT_TRUE(RefReadPng(dir + "/" + file, image)) << file;
  int darkest = 255 * 3;
  int brightest = 0;
  for (u32 y = 60; y < 440; y += 4) {
    for (u32 x = 210; x < 530; x += 4) {
      const u32 c = image.color[y * image.width + x];
      const int sum = SampleDiscChannel(c, 0) + SampleDiscChannel(c, 1) + SampleDiscChannel(c, 2);
      darkest = std::min(darkest, sum);
      brightest = std::max(brightest, sum);
    }
  }
  EXPECT_GT(brightest - darkest, 120) << file << ": the view is of one colour";
}

// The editor's first views and the track it keeps (tests/app/editor-keep.pad):
// the editor opens on the start piece, seen from 30 units off its middle
// (frame 482, the first frame of the editor's screen); three straights
// placed (four pieces) and saved as LOOP; the whole track moved forward and
// back and turned and back, saved as LOO9; a test drive, after whose quit
// the editor shows piece 1 again from the frame it is back in (race frame
// 276), saved as LOO8; LOOP loaded back: piece 1 again from the frame the
// load ends in (race frame 1341). The three saves are byte for byte the
// track the card walk saves (tests/app/savetrack-loop.kec). The A that
// answers the load page and the quit question edits nothing.
TEST(ZarmindaleSampleDiscTest, TheEditorShowsTheStartPieceAndKeepsItsTrackThroughMovesAndADrive) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const std::string tests = kSampleSources + "/../../tests/app/";
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "editor-keep";
  walk.args = {"--data", kSampleDisc, "--pad-script", tests + "editor-keep.pad", "--trace-editor", "--trace-race"};
  walk.frames = zmtest::RaceFrame(1460);
  walk.goldens = {{482, "sample_disc_editor_first_view"},
                  {zmtest::RaceFrame(276), "sample_disc_editor_view_after_drive"},
                  {zmtest::RaceFrame(1341), "sample_disc_editor_view_after_load"}};
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) SampleDiscExpectTestDrive(walk.frames, run);
  zmtest::ExpectWalkLines(walk.frames, SampleDiscLinesWith(runs.Out(), {"editor: "}),
                          (std::vector<std::string>{"editor: frame 481 mode 0 window 100",
                                                    "editor: frame 565 add 2011 -> piece 2 (pieces 2)",
                                                    "editor: frame 575 add 2011 -> piece 3 (pieces 3)",
                                                    "editor: frame 585 add 2011 -> piece 4 (pieces 4)",
                                                    "editor: frame 665 menu 3001",
                                                    "editor: frame 1216 save LOOP status 0",
                                                    "editor: frame 1260 move 0 3 0",
                                                    "editor: frame 1280 move 0 -3 0",
                                                    "editor: frame 1300 turn y 0.19634375",
                                                    "editor: frame 1320 turn y -0.19634375",
                                                    "editor: frame 1395 menu 3001",
                                                    "editor: frame 2126 save LOO9 status 0",
                                                    "editor: frame 2195 menu 3003",
                                                    "editor: frame 2239 test drive start (pieces 4)",
                                                    "editor: frame 2514 test drive end (pieces 4)",
                                                    "editor: frame 2709 menu 3001",
                                                    "editor: frame 3440 save LOO8 status 0",
                                                    "editor: frame 3499 menu 3002",
                                                    "editor: frame 3579 load LOOP result 1 (pieces 4)",
                                                    "editor: frame 3659 menu 3004",
                                                    "editor: frame 3689 question 3 yes",
                                                    "editor: frame 3690 quit"}),
                          runs.Out());
  if (runs.dirs.empty()) return;
  for (const char* file : {"frame_000482.png", "race_000276.png", "race_001341.png"}) {
    SampleDiscExpectViewShowsTheTrack(runs.dirs.front(), file);
  }
  ZM_RETURN_IF_WALK_CUT(walk.frames);
  const std::string saved = SampleDiscRead(tests + "savetrack-loop.kec");
  for (const char* name : {"LOOP", "LOO9", "LOO8"}) {
    const ProgramRun cat =
        folder.Run(kSampleDiscTool, {"card", "cat", folder.Path("card-editor-keep-one/slot-a.card"), name});
    ASSERT_EQ(cat.exitCode, 0) << cat.err;
    EXPECT_EQ(cat.out, saved) << name;
  }
}

// A disc whose first script (the one-view race's cameras, read by every
// race here) ends in a sector (2,048 bytes) of comment, so that the race's
// load reads more, every later file lies elsewhere and the pack is larger,
// plays every frame of a walk as the build's disc does: the clock moves
// only where the program waits, never by how much it reads. Two walks on both discs with
// every frame hashed, each into its race's racing: pad 1 through the menus
// into a single race (its presses counted from each page's showing), and
// the title's demonstration race, left alone from power-on.
TEST(ZarmindaleSampleDiscTest, APaddedDiscPlaysTheSameFrames) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const ProgramRun built = SampleDiscBuild(folder, "padded", kSampleSources, 2048);
  ASSERT_EQ(built.exitCode, 0) << built.err;
  // Random letters barely compress: the pack grows by the padding at least.
  EXPECT_GE(fs::file_size(folder.Path("padded/SCRIPTS.PAK")), fs::file_size(kSampleDisc + "/SCRIPTS.PAK") + 2048);
  {
    std::ofstream pads(folder.Path("menus.pad"));
    for (const char* page : {"front_page", "main_page", "gamemode_page", "voltage_page", "boxset_page", "car_page",
                             "room_page", "track_page"}) {
      // The title takes its time before it answers, the car page loads
      // its car.
      const std::string name = page;
      const int at = name == "front_page" ? 110 : name == "car_page" ? 100 : 60;
      pads << "@page " << page << "\n" << at << " 0 a\n" << at + 1 << " 0\n";
    }
    // A held from after the start signal.
    pads << "@race\n543 0 a\n";
  }
  const struct {
    const char* name;
    std::vector<std::string> args;
  } kWalks[] = {
      {"menus", {"--pad-script", folder.Path("menus.pad"), "--frames", "race+660"}},
      {"demo", {"--frames", "race+600"}},
  };
  for (const auto& walk : kWalks) {
    SCOPED_TRACE(walk.name);
    std::map<std::string, std::string> hashes, begins;
    for (const std::string& disc : {kSampleDisc, folder.Path("padded")}) {
      const std::string run = walk.name + std::string(disc == kSampleDisc ? "-built" : "-padded");
      std::vector<std::string> args = {"--headless",
                                       "--data",
                                       disc,
                                       "--skip-card-load",
                                       "--trace-race",
                                       "--frame-hashes",
                                       folder.Path(run + ".hashes")};
      args.insert(args.end(), walk.args.begin(), walk.args.end());
      const ProgramRun ran = folder.Run(kSampleDiscProgram, args);
      ASSERT_EQ(ran.exitCode, 0) << run << "\n" << ran.err;
      const std::vector<std::string> begun = SampleDiscLinesWith(ran.err, {"zarmindale: race 1 begins: "});
      ASSERT_EQ(begun.size(), 1u) << run << "\n" << ran.err;
      EXPECT_NE(ran.out.find("Go -> Racing"), std::string::npos) << run << "\n" << ran.out;
      begins[disc] = begun[0];
      hashes[disc] = SampleDiscRead(folder.Path(run + ".hashes"));
    }
    EXPECT_EQ(begins[kSampleDisc], begins[folder.Path("padded")]) << "the race begins at the same frame and clock";
    EXPECT_FALSE(hashes[kSampleDisc].empty());
    EXPECT_TRUE(hashes[kSampleDisc] == hashes[folder.Path("padded")]) << "a frame differs";
  }
}
