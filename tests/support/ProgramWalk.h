// Walks: runs of the program through its command line (a pad script on the
// sample disc, a race from a definition file, a scene script on a data
// root of the test's own) whose frames and traces a test checks. A walk
// record says what to run and which frames to look at; RunWalk runs it as
// often as the build asks and checks what every walk must hold.
//
//   zmtest::Walk walk;
//   walk.program = ZM_TEST_ZARMINDALE;
//   walk.name = "race1";                        // its runs' folders: race1-one, race1-two
//   walk.args = {"--data", disc, "--pad-script", pads, "--trace-race"};
//   walk.frames = 1760;                         // --frames
//   walk.goldens = {{1380, "sample_disc_countdown"}};  // frames matched with golden pictures
//   walk.probed = {1440};                       // further frames the test reads
//   walk.sanitizers = true;                     // the mark: also run under the sanitizers
//   ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);   // before the run: skips the test where the walk does not run
//   zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
//   runs.Out();              // the first run's standard output (the traces)
//   runs.runs[i]             // each run's exit code, stdout and stderr, for checks per run
//   runs.Image(1440)         // a dumped frame's pixels for probes (the first run's)
//
// How often a walk runs: in release twice when it has up to kWalkTwiceUpTo
// frames, and the second run's frames must be the same bytes as the
// first's (the program is deterministic headless, whether the graphics
// processor keeps in step with the game, as in the first run, or lags
// behind it, as in the second: ZM_GX_IN_STEP); a longer walk runs once
// with every frame hashed along the way (--frame-hashes), and a second run
// must give the same hashes only where `secondLongRun` asks. Under the
// sanitizers only the walks marked `sanitizers` run (the editor's walks and
// the faults a player can cause: what the other tests run under the
// sanitizers reaches least), once and no further than their first
// kWalkSanitizerFrames frames: they check memory, not determinism. A walk
// longer than that, or counted from a race (whose first frame is known only
// once it has run), stops at that frame there: nothing is dumped or matched
// with its golden, its runs must still end well, and the test ends its
// checks of what comes later with ZM_RETURN_IF_WALK_CUT; lines it checks
// before that (ExpectWalkLines) need only agree as far as both go.
//
// Race walks count their frames from the race (so a race's loading screen
// that takes longer moves none of their numbers; what a race frame shows
// can still change with the clock at the race's start, see
// docs/PAD_SCRIPTS.md): a frame number
// RaceFrame(N) is frame N from the first frame of the run's first race
// (RaceFrame(N, K): of its K-th), passed as "race+N" to --dump-at and
// --frames and dumped as race_NNNNNN.png; its pad script counts its reads
// from the race too ("@race", docs/PAD_SCRIPTS.md). A race walk's frames
// are always hashed; whether it runs twice is decided by the frames its
// first run showed. A walk through a reset (--press-reset) counts the
// frames of the program started again from its start: ResetFrame(N),
// "reset+N", dumped as reset_NNNNNN.png.
//
// Only the frames named (goldens and probed) are dumped (--dump-at), so a
// run writes a handful of pictures; a walk with `dumpAll` writes every frame
// (the test then reads RunFrames). Each run gets its own card folder
// (--card) unless `card` is false, and runs without the title's card load
// at power-on (--skip-card-load) unless `titleCardLoad` asks for it; a
// scene script walk takes its `args`
// from WriteScene (tests/support/ScriptRoot.h). ZM_UPDATE_GOLDENS=1 rewrites the goldens (look at
// them before committing).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/types.h"
#include "tests/platform/gx/GXGolden.h"
#include "tests/support/SanitizerBuild.h"
#include "tests/support/ScriptRoot.h"
#include "tests/tools/CommandLineSupport.h"

namespace zmtest {

// Walks up to this many frames run twice in release.
inline constexpr u32 kWalkTwiceUpTo = 2000;

// The frames a walk runs at most under the sanitizers.
inline constexpr u32 kWalkSanitizerFrames = 1500;

// Frame numbers from this up count from a race's first frame (see the top
// of this file): the race's number times this, plus the frame.
inline constexpr u32 kWalkRaceFrame = 1u << 24;
// Frame numbers from this up count from the start of the program started
// again after the run's reset (--press-reset; "reset+N").
inline constexpr u32 kWalkResetFrame = 1u << 31;
inline constexpr u32 RaceFrame(u32 frame, u32 race = 1) { return race * kWalkRaceFrame + frame; }
inline constexpr u32 ResetFrame(u32 frame) { return kWalkResetFrame + frame; }
inline constexpr bool IsResetFrame(u32 frame) { return frame >= kWalkResetFrame; }
inline constexpr bool IsRaceFrame(u32 frame) { return frame >= kWalkRaceFrame && !IsResetFrame(frame); }

// A frame number as the program's options take it: "N", "race+N"
// ("raceK+N" for the K-th race) or "reset+N".
inline std::string WalkFrameArgument(u32 frame) {
  if (IsResetFrame(frame)) return "reset+" + std::to_string(frame - kWalkResetFrame);
  if (!IsRaceFrame(frame)) return std::to_string(frame);
  const u32 race = frame / kWalkRaceFrame;
  return "race" + (race == 1 ? std::string() : std::to_string(race)) + "+" + std::to_string(frame % kWalkRaceFrame);
}

// A frame compared with a golden picture (under the test program's golden
// folder, without ".png").
struct WalkGolden {
  u32 frame;
  std::string name;
};

struct Walk {
  std::string program;            // the program run
  std::string name;               // the runs' folders and card folders are named after it
  std::vector<std::string> args;  // everything but --card, --frames and the dumps (--headless added)
  u32 frames = 0;                 // --frames (RaceFrame(N): N frames from the race's first)
  std::vector<WalkGolden> goldens;
  std::vector<u32> probed;     // further frames dumped for the test to read
  bool sanitizers = false;     // the mark: the walk belongs to the sanitizer set
  bool card = true;            // each run its own --card folder
  bool secondLongRun = false;  // a walk over kWalkTwiceUpTo frames runs twice too (hashes compared)
  bool dumpAll = false;        // every frame dumped, not only the named ones
  bool audio = false;          // each run captures its sound (--audio-wav NAME-one.wav); two runs give the same bytes
  // The title loads the card's save at power-on (or asks to create one),
  // as a player's program does. Other walks run with --skip-card-load: the
  // title comes up at once, the walk's card is left unread.
  bool titleCardLoad = false;
};

// Whether a walk runs in this build: every walk in release, the marked
// ones (`sanitizers`) under the sanitizers.
inline bool WalkRunsHere(bool sanitizers) { return !kSanitizerBuild || sanitizers; }

// How many times `walk` runs in this build (a race walk's second run in
// release also waits for what its first one showed).
inline int WalkRunCount(const Walk& walk) {
  if (kSanitizerBuild) return walk.sanitizers ? 1 : 0;
  return IsRaceFrame(walk.frames) || IsResetFrame(walk.frames) || walk.frames <= kWalkTwiceUpTo || walk.secondLongRun
             ? 2
             : 1;
}

// Skips the calling test where a walk with the mark `sanitizers` does not
// run (a test of one walk; a test that checks more calls WalkRunsHere).
#define ZM_SKIP_WALK_UNLESS_RUN(sanitizers) \
  if (!::zmtest::WalkRunsHere(sanitizers)) GTEST_SKIP() << "a walk outside the sanitizer set"

// Whether a walk of `frames` (its --frames) stops before its end in this
// build: under the sanitizers, one longer than kWalkSanitizerFrames or
// counted from a race.
inline bool WalkCutHere(u32 frames) {
  return kSanitizerBuild && (IsRaceFrame(frames) || frames > kWalkSanitizerFrames);
}

// Ends the calling test where its walk of `frames` stops before its end
// (WalkCutHere): the checks after it look at what the cut run never got to.
#define ZM_RETURN_IF_WALK_CUT(frames) \
  if (::zmtest::WalkCutHere(frames)) return

// Lines a walk's run gave against those it must give: the same, or, where
// the run was cut (WalkCutHere), the same as far as both go (the cut run
// may stop before the last of them, and a race walk's run may go on past
// the walk's end).
template <typename T>
void ExpectWalkLines(u32 frames, const std::vector<T>& got, const std::vector<T>& want, const std::string& context) {
  if (!WalkCutHere(frames)) {
    EXPECT_EQ(got, want) << context;
    return;
  }
  const std::size_t n = std::min(got.size(), want.size());
  EXPECT_EQ(std::vector<T>(got.begin(), got.begin() + n), std::vector<T>(want.begin(), want.begin() + n)) << context;
}

// The file name the program dumps frame `frame` under.
inline std::string WalkFrameFile(u32 frame) {
  char name[48];
  const u32 race = frame / kWalkRaceFrame, n = frame % kWalkRaceFrame;
  if (IsResetFrame(frame)) {
    std::snprintf(name, sizeof name, "reset_%06u.png", frame - kWalkResetFrame);
  } else if (race == 0) {
    std::snprintf(name, sizeof name, "frame_%06u.png", n);
  } else if (race == 1) {
    std::snprintf(name, sizeof name, "race_%06u.png", n);
  } else {
    std::snprintf(name, sizeof name, "race%u_%06u.png", race, n);
  }
  return name;
}

inline std::string WalkFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files of a folder by name, with their bytes.
inline std::map<std::string, std::string> WalkFolderFiles(const std::string& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = WalkFileBytes(entry.path().string());
  }
  return files;
}

// What a walk's runs gave.
struct WalkRuns {
  bool cut = false;  // stopped at kWalkSanitizerFrames, before the walk's end (WalkCutHere)
  std::vector<ProgramRun> runs;
  std::vector<std::string> dirs;  // each run's frame folder
  std::map<u32, RefImage> images;

  const std::string& Out() const {
    static const std::string none;
    return runs.empty() ? none : runs.front().out;
  }
  // The path of a dumped frame of the first run.
  std::string FramePath(u32 frame) const { return dirs.empty() ? "" : dirs.front() + "/" + WalkFrameFile(frame); }
  // A dumped frame of the first run (empty when it cannot be read, with a
  // failure).
  const RefImage& Image(u32 frame) {
    RefImage& image = images[frame];
    if (image.width == 0 && !RefReadPng(FramePath(frame), image)) {
      ADD_FAILURE() << "no frame " << FramePath(frame);
    }
    return image;
  }
  // Every frame a run dumped (a `dumpAll` walk), by file name.
  std::map<std::string, std::string> RunFrames(std::size_t run) const {
    return run < dirs.size() ? WalkFolderFiles(dirs[run]) : std::map<std::string, std::string>{};
  }
};

// The frame-hash lines of a run ("N HASH" a presented frame).
inline std::string WalkHashes(const ProgramFolder& folder, const std::string& file) {
  return WalkFileBytes(folder.Path(file));
}

// Runs the walk (see the top of this file) and checks: every run ends with
// exit code 0; it dumped exactly the frames named; a second run dumped the
// same bytes (or, for a long walk, hashed every frame alike); the golden
// frames match their pictures. Runs not at all where WalkRunsHere is false;
// a cut run (WalkCutHere) only to kWalkSanitizerFrames, without dumps.
inline WalkRuns RunWalk(const ProgramFolder& folder, const Walk& walk) {
  WalkRuns result;
  result.cut = WalkCutHere(walk.frames);
  const int count = WalkRunCount(walk);
  // The frames named, in the order given (--dump-at takes any order), and
  // the files they make, sorted as a folder lists them.
  std::vector<u32> named;
  if (!result.cut) {
    for (const WalkGolden& g : walk.goldens) named.push_back(g.frame);
    named.insert(named.end(), walk.probed.begin(), walk.probed.end());
  }
  std::string dumpAt;
  std::vector<std::string> files;
  for (u32 frame : named) {
    const std::string file = WalkFrameFile(frame);
    if (std::find(files.begin(), files.end(), file) != files.end()) continue;
    dumpAt += (dumpAt.empty() ? "" : ",") + WalkFrameArgument(frame);
    files.push_back(file);
  }
  std::sort(files.begin(), files.end());
  // A race walk's length is known only once it has run: its frames are
  // hashed, and the lines of the first run tell whether it runs again.
  const bool raceWalk = IsRaceFrame(walk.frames) || IsResetFrame(walk.frames);
  const bool hashed = !result.cut && (raceWalk || walk.frames > kWalkTwiceUpTo);
  const u32 frames = result.cut ? kWalkSanitizerFrames : walk.frames;
  const char* const suffixes[] = {"one", "two"};
  for (int r = 0; r < count && r < 2; ++r) {
    if (r == 1 && raceWalk && !walk.secondLongRun) {
      const std::string hashes = WalkHashes(folder, walk.name + "-one.hashes");
      if (std::size_t(std::count(hashes.begin(), hashes.end(), '\n')) > kWalkTwiceUpTo) break;
    }
    const std::string run = walk.name + "-" + suffixes[r];
    std::vector<std::string> args = walk.args;
    if (std::find(args.begin(), args.end(), "--headless") == args.end()) args.insert(args.begin(), "--headless");
    // One drawing thread: walks run side by side under ctest, a core's worth
    // each; the renderer's own tests compare thread counts.
    if (std::find(args.begin(), args.end(), "--gx-threads") == args.end()) {
      args.insert(args.begin(), {"--gx-threads", "1"});
    }
    if (walk.card) args.insert(args.end(), {"--card", folder.Path("card-" + run)});
    if (!walk.titleCardLoad && std::find(args.begin(), args.end(), "--skip-card-load") == args.end()) {
      args.insert(args.end(), "--skip-card-load");
    }
    const bool dumps = !result.cut && (walk.dumpAll || !named.empty());
    if (dumps) args.insert(args.end(), {"--dump-frames", folder.Path(run)});
    if (!walk.dumpAll && !named.empty()) args.insert(args.end(), {"--dump-at", dumpAt});
    if (hashed) args.insert(args.end(), {"--frame-hashes", folder.Path(run + ".hashes")});
    if (walk.audio) args.insert(args.end(), {"--audio-wav", folder.Path(run + ".wav")});
    args.insert(args.end(), {"--frames", WalkFrameArgument(frames)});
    // The first run keeps the graphics processor in step with the game, the
    // second leaves it to itself (usually late): a game that rewrites what a
    // queued frame still reads draws the two runs differently.
    std::vector<std::pair<std::string, std::string>> env;
    if (r == 0) env.emplace_back("ZM_GX_IN_STEP", "1");
    result.runs.push_back(folder.Run(walk.program, args, env));
    result.dirs.push_back(folder.Path(run));
    const ProgramRun& last = result.runs.back();
    EXPECT_EQ(last.exitCode, 0) << walk.name << " run " << r + 1 << "\n" << last.err;
    std::vector<std::string> dumped;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path(run), ec)) {
      dumped.push_back(entry.path().filename().string());
    }
    std::sort(dumped.begin(), dumped.end());
    if (!walk.dumpAll && dumps) {
      EXPECT_EQ(dumped, files) << walk.name << " run " << r + 1;
    }
    if (hashed) {
      // A line a frame with a picture: as many as a full dump writes.
      const std::string hashes = WalkHashes(folder, run + ".hashes");
      const std::size_t lines = std::size_t(std::count(hashes.begin(), hashes.end(), '\n'));
      EXPECT_GT(lines, 0u) << walk.name << " run " << r + 1 << ": no frame hashes";
      if (walk.dumpAll) {
        EXPECT_EQ(lines, dumped.size()) << walk.name << " run " << r + 1;
      }
    }
  }
  if (result.runs.size() == 2) {
    const std::map<std::string, std::string> first = result.RunFrames(0), second = result.RunFrames(1);
    EXPECT_EQ(first.size(), second.size()) << walk.name << ": the second run dumped other frames";
    for (const auto& [file, bytes] : first) {
      const auto other = second.find(file);
      EXPECT_TRUE(other != second.end() && other->second == bytes)
          << walk.name << ": the second run drew " << file << " otherwise";
    }
    if (hashed) {
      const std::string hashes = WalkHashes(folder, walk.name + "-one.hashes");
      EXPECT_TRUE(hashes == WalkHashes(folder, walk.name + "-two.hashes")) << walk.name << ": the runs' frames differ";
    }
    if (walk.audio) {
      EXPECT_TRUE(WalkFileBytes(folder.Path(walk.name + "-one.wav")) ==
                  WalkFileBytes(folder.Path(walk.name + "-two.wav")))
          << walk.name << ": the two runs' sound differs";
    }
  }
  if (!result.runs.empty() && !result.cut) {
    for (const WalkGolden& g : walk.goldens) {
      const RefImage& image = result.Image(g.frame);
      if (image.width != 0) ExpectMatchesGolden(g.name, image);
    }
  }
  return result;
}

}  // namespace zmtest
