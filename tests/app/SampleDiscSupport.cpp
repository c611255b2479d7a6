/*
 * Helpers for tests that run the built program over a sample disc and judge what it prints and
 * draws. A run helper picks the disc, copying it first when a userlocal.kec has to go in, fills a
 * zmtest::Walk with program, arguments and goldens, and hands it to zmtest::RunWalk. The printed
 * text then passes through SampleDiscLinesWith, and the selected lines are compared with the
 * expected ones or parsed into phases and finishes.
 */
#include "tests/app/SampleDiscSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace {

namespace fs = std::filesystem;

}  // namespace

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string SampleDiscRead(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Paths are relative to root with forward slashes, and sorted because directory iteration has no
// fixed order, so two trees can be compared as lists.
std::vector<std::string> SampleDiscFiles(const fs::path& root) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Needs a target without these files, since copy_file throws when one exists already. Empty
// folders are not carried over, as the list holds regular files.
void SampleDiscCopy(const std::string& disc) {
  fs::create_directories(disc);
  for (const std::string& file : SampleDiscFiles(kSampleDisc)) {
    fs::create_directories((fs::path(disc) / file).parent_path());
    fs::copy_file(fs::path(kSampleDisc) / file, fs::path(disc) / file);
  }
}

// Keeps the lines in their original order and lists a line once even if several parts match it.
// The search is case-sensitive, which is why callers pass both No object and no object.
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

// Runs the disc script through CMake. The -D definitions have to come before -P for the script to
// see them. Both the staging folder and the disc folder are derived from name, so builds under
// different names stay apart.
ProgramRun SampleDiscBuild(const ProgramFolder& folder, const std::string& name, const std::string& sources,
                           int morePadding) {
  return folder.Run(ZM_TEST_CMAKE,
                    {"-DZMTOOL=" + kSampleDiscTool, "-DSOURCE=" + sources,
                     "-DSTAGING=" + folder.Path(name + "-staging"), "-DDISC=" + folder.Path(name),
                     "-DPAD_BYTES=" + std::to_string(ZM_TEST_DISC_PAD_BYTES + morePadding), "-P", ZM_TEST_DISC_SCRIPT});
}

std::vector<std::string> SampleDiscNotices(const std::string& output) {
  return SampleDiscLinesWith(
      output, {"error", "not found", "No object", "no object", "Unknown class", "missing", "PANIC", "Panic"});
}

std::vector<std::string> SampleDiscPagesShown(const std::string& out) {
  std::vector<std::string> pages;
  for (const std::string& line : SampleDiscLinesWith(out, {"gui page shown "})) {
    // The search also finds the text in mid-line, so a match at position 0 is required here. 15 is
    // the length of the prefix with its trailing space, which leaves the page name.
    if (line.rfind("gui page shown ", 0) == 0) pages.push_back(line.substr(15));
  }
  return pages;
}

// Checks colours in PNG frames. The images map caches decoded files by name, a width of 0 meaning
// not yet read, so probes on the same file decode it once. An unreadable file ends the whole
// check, because ASSERT_TRUE returns from the function.
void SampleDiscExpectProbes(const std::string& dir, const std::vector<SampleDiscProbe>& probes,
                            std::map<std::string, RefImage>& images) {
  for (const SampleDiscProbe& p : probes) {
    RefImage& image = images[p.file];
    if (image.width == 0) {
      ASSERT_TRUE(RefReadPng(dir + "/" + p.file, image)) << p.file;
    }
    const u32 colour = image.color[p.y * image.width + p.x];
    const int want[3] = {p.r, p.g, p.b};
    // With a reach, one pixel in the surrounding square has to match in all three channels; reach
    // 2 around x 10 covers columns 8 to 12. With 0 the pixel itself must match.
    if (p.reach != 0) {
      bool found = false;
      // Starting at 0 when the coordinate is not above the reach keeps the unsigned subtraction
      // from wrapping: y 3 with reach 5 scans rows 0 to 8.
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

// Plays one pad script through the program and checks pages and notices for each run. The walk is
// named after the script without folder and extension, so race/hud.pad becomes hud. Returns the
// first run's folder, or an empty string when there is none.
std::string SampleDiscRunWalk(ProgramFolder& folder, const SampleDiscWalk& walk, std::string* out) {
  zmtest::Walk run;
  run.program = kSampleDiscProgram;
  run.name = fs::path(walk.padScript).stem().string();
  run.frames = walk.frames;
  run.sanitizers = walk.sanitizers;
  run.audio = walk.audio;
  run.titleCardLoad = walk.titleCardLoad;
  run.secondLongRun = walk.secondLongRun;
  // The goldens lie in the pad script's folder.
  const fs::path goldens = fs::path(walk.padScript).parent_path();
  for (const SampleDiscPageFrame& f : walk.atRest) {
    run.goldens.push_back({f.frame, (goldens / (std::string("sample_disc_") + f.page)).generic_string()});
  }
  std::string disc = kSampleDisc;
  if (!walk.userLocal.empty()) {
    // The override goes into a copy, so the shared sample disc stays as it is for other walks.
    disc = folder.Path(run.name + "-disc");
    SampleDiscCopy(disc);
    folder.Write(run.name + "-disc/userlocal.kec", walk.userLocal);
  }
  run.args = {"--data", disc, "--pad-script", kSampleDiscTests + walk.padScript, "--trace-gui", "--trace-race"};
  run.args.insert(run.args.end(), walk.args.begin(), walk.args.end());
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, run);
  for (const ProgramRun& result : runs.runs) {
    zmtest::ExpectWalkLines(walk.frames, SampleDiscPagesShown(result.out), walk.pages, result.out);
    zmtest::ExpectWalkLines(walk.frames, SampleDiscNotices(result.out + result.err), walk.notices, result.err);
    // An empty list means the option lines are not checked, not that none are expected.
    if (!walk.optionLines.empty()) {
      EXPECT_EQ(SampleDiscLinesWith(result.out, {"gui options "}), walk.optionLines) << result.out;
    }
  }
  if (out != nullptr) *out = runs.Out();
  return runs.dirs.empty() ? std::string() : runs.dirs.front();
}

// Returns the contents of details.kec from a card, after checking that the listing shows it once,
// under the expected save and with a good checksum.
std::string SampleDiscGameSave(const ProgramFolder& folder, const std::string& card) {
  const ProgramRun list = folder.Run(kSampleDiscTool, {"card", "list", card});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  const std::vector<std::string> saves = SampleDiscLinesWith(list.out, {"details.kec"});
  EXPECT_EQ(saves.size(), 1u) << list.out;
  // A failed EXPECT carries on, and an empty list has no saves[0] to look at, so the function has
  // to leave here.
  if (saves.size() != 1) return "";
  EXPECT_NE(saves[0].find("ZarmindaleSave"), std::string::npos) << list.out;
  EXPECT_NE(saves[0].find("checksum ok"), std::string::npos) << list.out;
  const ProgramRun cat = folder.Run(kSampleDiscTool, {"card", "cat", card, "details.kec"});
  EXPECT_EQ(cat.exitCode, 0) << cat.err;
  return cat.out;
}

// The lists changes and frames grow together, so one index describes the same phase change in
// both.
SampleDiscPhases SampleDiscRacePhases(const std::string& out) {
  SampleDiscPhases phases;
  for (const std::string& line : SampleDiscLinesWith(out, {"race: frame "})) {
    char from[32], to[32];
    unsigned frame = 0, counter = 0;
    // Lines that do not give four values are skipped; a car's finish line also begins with race:
    // frame but has no arrow. The width 31 leaves room for the terminator in the 32-byte buffers.
    if (std::sscanf(line.c_str(), "race: frame %u %31s -> %31s counter %u", &frame, from, to, &counter) == 4) {
      phases.changes.push_back(std::string(from) + " -> " + to);
      phases.frames.push_back(frame);
    }
  }
  return phases;
}

// Returns a private disc copy whose userlocal.kec sets the cheats. The name must be new in the
// folder, because SampleDiscCopy does not overwrite files.
std::string SampleDiscWithCheats(ProgramFolder& folder, const char* name, const char* cheats) {
  const std::string disc = folder.Path(name);
  SampleDiscCopy(disc);
  folder.Write(std::string(name) + "/userlocal.kec", std::string("class CZMGameStatus { cheats ") + cheats + " }\n");
  return disc;
}

zmtest::WalkRuns SampleDiscRunHudRace(ProgramFolder& folder, const char* name, const char* race, u32 frames,
                                      std::vector<zmtest::WalkGolden> goldens, bool sanitizers,
                                      const std::string& disc) {
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = name;
  walk.frames = frames;
  walk.goldens = std::move(goldens);
  walk.sanitizers = sanitizers;
  walk.args = {"--data", disc, "--race", race, "--pad-script", kSampleDiscTests + "race/hud.pad", "--trace-race"};
  zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscLinesWith(run.out + run.err, {"error", "not found", "No object", "no object", "Unknown class",
                                                      "missing", "PANIC", "Panic", "ZarminHUD"}),
              std::vector<std::string>{})
        << run.err;
    // The list must match exactly, so frames has to be high enough for the last expected change
    // and low enough that no further one occurs.
    EXPECT_EQ(SampleDiscRacePhases(run.out).changes, kSampleDiscToRacing) << run.out;
  }
  return runs;
}

std::string SampleDiscRunRace(ProgramFolder& folder, const char* name, const char* raceFile, u32 frames,
                              const std::vector<zmtest::WalkGolden>& goldens, const char* padScript, std::string* out,
                              const std::vector<std::string>& options, const std::string& disc) {
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = name;
  walk.frames = frames;
  walk.goldens = goldens;
  walk.args = {"--data", disc, "--race", raceFile, "--trace-race"};
  // A null padScript leaves the option out of the command line altogether.
  if (padScript != nullptr) {
    walk.args.push_back("--pad-script");
    walk.args.push_back(kSampleDiscTests + padScript);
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

std::vector<SampleDiscFinish> SampleDiscFinishes(const std::string& out) {
  std::vector<SampleDiscFinish> finishes;
  for (const std::string& line : SampleDiscLinesWith(out, {" finished place "})) {
    SampleDiscFinish f{};
    // A line counts when all four numbers parse, and the results keep the order of the output.
    if (std::sscanf(line.c_str(), "race: frame %u car %d finished place %d laps %d", &f.frame, &f.car, &f.place,
                    &f.laps) == 4) {
      finishes.push_back(f);
    }
  }
  return finishes;
}

// The raceText argument takes effect with oneLap alone, since it is written into the private copy
// made for that case; raceFile then names both the written file and the race started. Notices are
// checked here, while phases and finishes are left to the caller.
zmtest::WalkRuns SampleDiscRunModeRace(ProgramFolder& folder, const char* name, const char* raceFile, u32 frames,
                                       std::vector<zmtest::WalkGolden> goldens, const char* padScript,
                                       std::vector<std::string> extra, bool oneLap, const std::string& raceText,
                                       bool sanitizers) {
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
  walk.args = {"--data", disc, "--race", raceFile, "--trace-race", "--pad-script", kSampleDiscTests + padScript};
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

// Puts the card saved by an earlier walk into the folders of both runs of a later one, so the two
// start from the same save. The source must exist by then or copy_file throws, while copies
// already in place are replaced. The returned path is the source card.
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
