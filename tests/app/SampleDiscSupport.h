// What the tests of the sample disc share (ZarmindaleSampleDiscTest and the
// walk files beside it, Zarmindale*WalkTest, one an area of the program):
// the programs and the disc the build made, the lines of a run's output,
// probes of the frames a walk dumped, and the pad, race and card walks built
// on zmtest::Walk (tests/support/ProgramWalk.h).
//
// A walk's pad script lies in its area's folder under tests/app and is
// named with it ("race/race1.pad"); its goldens lie in the same folder under
// tests/app/goldens and are named with it too ("race/sample_disc_countdown").
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/os/types.h"
#include "tests/platform/gx/GXGolden.h"
#include "tests/support/ProgramWalk.h"
#include "tests/tools/CommandLineSupport.h"

// The program, the tool, the disc the build made and the sources it made it
// from.
inline const std::string kSampleDiscProgram = ZM_TEST_ZARMINDALE;
inline const std::string kSampleDiscTool = ZM_TEST_ZMTOOL;
inline const std::string kSampleDisc = ZM_TEST_DISC;
inline const std::string kSampleSources = ZM_TEST_SAMPLE_SOURCES;

// The folder of the walks' own files (tests/app), with its slash: a pad
// script's name under it, area folder and all, follows.
inline const std::string kSampleDiscTests = kSampleSources + "/../../tests/app/";

// The bytes of a file (empty when it cannot be read).
std::string SampleDiscRead(const std::filesystem::path& path);

// Every file under `root`, by its path relative to it, sorted.
std::vector<std::string> SampleDiscFiles(const std::filesystem::path& root);

// A copy of the built disc in folder `disc`, sub-folders and all (a walk
// that changes the disc runs on it).
void SampleDiscCopy(const std::string& disc);

// The lines of `text` holding any of `parts`.
std::vector<std::string> SampleDiscLinesWith(const std::string& text, const std::vector<std::string>& parts);

// The disc made from the sources (the sample's by default) into `name`,
// with the build's padding and `morePadding` bytes more.
ProgramRun SampleDiscBuild(const ProgramFolder& folder, const std::string& name,
                           const std::string& sources = kSampleSources, int morePadding = 0);

// The lines of a run's output that tell of a fault or of an object the
// scripts lack (a walk's log must hold none but those it expects).
std::vector<std::string> SampleDiscNotices(const std::string& output);

// The race phases from the start to racing, as the race trace names them.
inline const std::vector<std::string> kSampleDiscToRacing = {"idle -> Start", "Start -> Preview",
                                                             "Preview -> Countdown", "Countdown -> Go", "Go -> Racing"};

// The pages a walk showed, in order, from the GUI trace.
std::vector<std::string> SampleDiscPagesShown(const std::string& out);

// One channel of a packed colour (red 0, green 1, blue 2).
inline int SampleDiscChannel(u32 colour, int channel) { return static_cast<int>((colour >> (8 * channel)) & 255); }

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

// Checks the probes against the frames dumped in `dir`, reading each frame
// once into `images` (by file name, for further checks).
// Colours pass through the video encoder's 4:2:2 colour and vertical
// filter, hence the tolerance; glyph rows are probed on the second line of
// each doubled row. A large glyph's horizontal stroke, two rows high, shows
// three quarters of its colour and a quarter of what lies behind it (its
// vertical strokes, two columns wide, keep their colour only where they
// fill a colour pair), so the menu captions' looks are probed on strokes:
// the hover (1.0, 0.9, 0.3) over the skin's band (34, 102, 204) as
// (200, 197, 107), over (34, 86, 186) as (201, 193, 102).
void SampleDiscExpectProbes(const std::string& dir, const std::vector<SampleDiscProbe>& probes,
                            std::map<std::string, RefImage>& images);

// One page at rest in a pad walk: its golden's name and the frame.
struct SampleDiscPageFrame {
  const char* page;
  const char* file;
  u32 frame;
};

// A pad walk: the pad script under tests/app (with its area's folder,
// "frontend/stage1.pad"), the frames run, the pages shown in order, the
// pages at rest (goldens "sample_disc_" and the page's name, in the pad
// script's folder) and the notices of objects the sample leaves to others or
// out (the only ones allowed). It runs as walks do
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
std::string SampleDiscRunWalk(ProgramFolder& folder, const SampleDiscWalk& walk, std::string* out = nullptr);

// The game's save on a walk's card: the card lists one "details.kec", as
// ZarmindaleSave with a good checksum. Answers the save's text (empty,
// with a failure, when the card holds no such save).
std::string SampleDiscGameSave(const ProgramFolder& folder, const std::string& card);

// The race phases a run went through, "from -> to" each, and the frames of
// the changes, from the race trace.
struct SampleDiscPhases {
  std::vector<std::string> changes;
  std::vector<unsigned> frames;
};

SampleDiscPhases SampleDiscRacePhases(const std::string& out);

// The notes of the sample disc's music (data/sample/loose/data/music): the
// title music in C, the race music and the fanfare in D.
inline constexpr double kSampleDiscTitleMelody[] = {523.25, 659.26, 783.99};
inline constexpr double kSampleDiscTitleBass = 130.81;
inline constexpr double kSampleDiscRaceMelody[] = {587.33, 739.99, 880.00};
inline constexpr double kSampleDiscRaceBass = 146.83;

// The loose settings file of the race walks: cheat 2 makes every race one
// lap.
inline constexpr char kSampleDiscOneLap[] = "class CZMGameStatus\n{\n    cheats 0, 0, 1, 0, 0, 0, 0, 0, 0, 0\n}\n";

// A copy of the sample disc in the folder whose loose "userlocal.kec" turns
// on the cheats given (ten switches, as the save writes them): the cheats
// page's switches as a player leaves them.
std::string SampleDiscWithCheats(ProgramFolder& folder, const char* name, const char* cheats);

// The race HUD walks: a race file of the disc started with --race, pads 2
// to 4 connected and pad 1 holding A from frame 90 (race/hud.pad); the
// preview runs to race frame 310 (RaceFrame), the countdown to 493, then
// the race, with one car or four. Each run keeps a clean log and reaches
// racing; answers the runs.
zmtest::WalkRuns SampleDiscRunHudRace(ProgramFolder& folder, const char* name, const char* race, u32 frames,
                                      std::vector<zmtest::WalkGolden> goldens, bool sanitizers,
                                      const std::string& disc = kSampleDisc);

// A --race walk on the sample disc: the race file (a path on the disc), the
// frames, the golden frames, an optional pad script under tests/app and
// further options. Each run has a clean log; the runs draw the same frames
// (run twice, release only). The first run's folder; its standard output
// to *out.
std::string SampleDiscRunRace(ProgramFolder& folder, const char* name, const char* raceFile, u32 frames,
                              const std::vector<zmtest::WalkGolden>& goldens, const char* padScript, std::string* out,
                              const std::vector<std::string>& options = {}, const std::string& disc = kSampleDisc);

// The finish lines of a race walk's trace (" car N finished place P laps
// L"), in the order the cars finished: each with its frame.
struct SampleDiscFinish {
  unsigned frame;
  int car, place, laps;
};

std::vector<SampleDiscFinish> SampleDiscFinishes(const std::string& out);

// The race modes' and the pause's walks: a --race of the disc (a copy with
// the one-lap cheat where the race is to be finished), with extra options,
// each run keeping a clean log; answers the runs.
zmtest::WalkRuns SampleDiscRunModeRace(ProgramFolder& folder, const char* name, const char* raceFile, u32 frames,
                                       std::vector<zmtest::WalkGolden> goldens, const char* padScript,
                                       std::vector<std::string> extra, bool oneLap, const std::string& raceText = "",
                                       bool sanitizers = false);

// Puts the card a walk's first run left into the card folders of a later
// walk's runs (named after its pad script), as the program started again
// on the same card finds it. Answers the card's path.
std::string SampleDiscCardForRestart(const ProgramFolder& folder, const std::string& savedBy,
                                     const std::string& restart);
