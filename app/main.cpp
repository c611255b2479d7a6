// zarmindale: the program's host start-up. Parses the host options, checks
// the folders they name, brings the platform layer up and hands over to the
// game's entry, which runs frames until the platform layer asks it to stop
// (window closed, frame limit, SIGINT or SIGTERM).
#include <unistd.h>

#include <strings.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "NiAnimation/NiAnimationRegistration.h"
#include "NiMain/NiGeometryRegistration.h"
#include "NiMain/NiSceneRegistration.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTexture.h"
#include "NiMain/Pak/MAVOPakFile.h"
#include "app/RaceDriver.h"
#include "app/Traces.h"
#include "app/ZarmindaleSubsystems.h"
#include "engine/Controller/MAVOControllerRegistration.h"
#include "engine/Game/MAVOGameRegistration.h"
#include "engine/Game/mavokelgame.h"
#include "engine/Gui/MAVOGUIHooks.h"
#include "engine/Gui/MAVOGUIRegistration.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/Plugin/MAVODeveloperPluginRegistration.h"
#include "engine/Plugin/mavopluginaction.h"
#include "engine/ResManager/MAVOResourceRegistration.h"
#include "engine/Sound/MAVOSoundRegistration.h"
#include "engine/Storage/MAVOStorageRegistration.h"
#include "engine/System/mavokelscript.h"
#include "engine/System/mavomain.h"
#include "game/Camera/ZMCameraRegistration.h"
#include "game/FrontEnd/ZMFrontEndRegistration.h"
#include "game/FrontEnd/ZMPageFront.h"
#include "game/Race/ZMContextGame.h"
#include "game/SceneEffects/ZMEffectsRegistration.h"
#include "game/TrackManager/ZMRacingRegistration.h"
#include "game/TrackObject/CZMPickUpGlobalSetup.h"
#include "game/core/ZMContextStartUp.h"
#include "game/core/ZMRaceFlowRegistration.h"
#include "game/core/ZMStartUpRegistration.h"
#include "platform/audio/AudioHost.h"
#include "platform/card/CARDHost.h"
#include "platform/dvd/DVDHost.h"
#include "platform/dvd/dvd.h"
#include "platform/gx/GXHost.h"
#include "platform/gx/GXRaster.h"
#include "platform/os/HostFile.h"
#include "platform/os/OSAlarm.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "platform/pad/PADHost.h"
#include "platform/vi/VIHost.h"
#ifdef ZM_HAVE_HOST_WINDOW
#include "platform/host/HostAudio.h"
#include "platform/host/HostPadInput.h"
#include "platform/host/HostWindow.h"
#endif

#ifndef ZM_VERSION_TEXT
#define ZM_VERSION_TEXT "unknown version"
#endif

namespace fs = std::filesystem;

namespace {

struct HostOptions {
  std::string dataDir;  // empty: the first of DataFolderCandidates that exists
  std::string cardDir;  // empty: the user's card folder in a window, a card in memory headless
  bool cardGiven = false;
  bool skipCardLoad = false;              // the title does not load the card's save at power-on
  std::string dumpFramesDir;              // empty: presented frames are not written
  std::vector<HostVIFrameNumber> dumpAt;  // with dumpFramesDir: the only frames written (empty: all)
  bool dumpAtGiven = false;
  std::string frameHashes;    // empty: no frame hashes written
  std::string debugOutDir;    // empty: debug exports are not written
  std::string audioWav;       // empty: the sound output is not captured
  std::string padScript;      // empty: live input (a window) or an idle pad on port 0
  std::string padRecord;      // empty: pad states are not recorded
  std::string script;         // empty: no scene script compiled at start-up
  std::string race;           // empty: the start-up loads the front end
  bool specialGiven = false;  // --special: the race's special race number
  u64 special = 0;
  bool headless = false;
  bool traceGui = false;
  bool traceRace = false;
  bool traceEditor = false;
  bool traceMemory = false;
  bool traceHost = false;
  u64 frames = 0;       // 0: run until the window is closed or a signal arrives
  u32 framesRace = 0;   // k: `frames` counts from the k-th race's first frame
  u32 framesReset = 0;  // k: `frames` counts from the start of the program after the k-th reset
  bool pressReset = false;
  HostVIFrameNumber pressResetAt;  // the first frame the reset button is held in
  u32 resets = 0;                  // --resets: the resets before this program's start
  // --disc-state: the drive state, the file open it starts with, its polls.
  bool discState = false;
  s32 discStateValue = 0;
  u32 discStateOpen = 0;
  u32 discStatePolls = 0;
  // --card-out: the slot whose card is pulled, the frame it goes out in and
  // how many frames it stays out.
  bool cardOut = false;
  s32 cardOutSlot = 0;
  u64 cardOutFrame = 0;
  u64 cardOutFrames = 0;
  u32 gxThreads = 0;             // 0: ZM_GX_THREADS, else the cores the program may use
  std::vector<s32> pickUpDraws;  // --pick-up-draws: the collections' draws in turn
};

// Exit codes: 0 done, 1 a folder or file that cannot be used (an output
// that could not be written completely among them), 2 bad usage.
constexpr int kExitUnusable = 1;
constexpr int kExitUsage = 2;

// The last frame number a frame option may name.
constexpr u64 kHostLastFrame = 0xFFFFFFFFu;

// A whole number from 0 up: digits only, no sign, no overflow.
bool ParseWholeNumber(const char* text, u64* out) {
  if (text[0] < '0' || text[0] > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(text, &end, 10);
  if (errno == ERANGE || *end != '\0') return false;
  *out = n;
  return true;
}

// A whole number from 1 up.
bool ParseFrameCount(const char* text, u64* out) { return ParseWholeNumber(text, out) && *out != 0; }

// A frame number "N", or "race+N" / "raceK+N": N counted from the first
// frame of the run's first (K-th, K from 1) race, or "reset+N" /
// "resetK+N": N counted from the start of the program after the run's
// first (K-th) reset, or both, "reset+race+N" / "resetK+raceJ+N": N counted
// from the first frame of the first (J-th) race of that program.
bool ParseFrameNumber(const std::string& text, HostVIFrameNumber* out) {
  HostVIFrameNumber number;
  std::string rest = text;
  for (const char* kind : {"reset", "race"}) {
    const std::size_t length = std::strlen(kind);
    if (rest.rfind(kind, 0) != 0) continue;
    const std::size_t plus = rest.find('+');
    if (plus == std::string::npos) return false;
    const std::string count = rest.substr(length, plus - length);
    u64 k = 1;
    if (!count.empty() && (!ParseWholeNumber(count.c_str(), &k) || k == 0 || k > 0xFFFFu)) return false;
    (length == 4 ? number.race : number.reset) = u32(k);
    rest = rest.substr(plus + 1);
  }
  if (!ParseWholeNumber(rest.c_str(), &number.frame)) return false;
  *out = number;
  return true;
}

// --disc-state STATE,N,POLLS: a drive-state word, then two whole numbers
// from 1 up. False for anything else.
bool ParseDiscState(const char* text, HostOptions& options) {
  struct Word {
    const char* name;
    s32 state;
  };
  static const Word kWords[] = {{"cover-open", DVD_STATE_COVER_OPEN},
                                {"no-disc", DVD_STATE_NO_DISK},
                                {"wrong-disc", DVD_STATE_WRONG_DISK},
                                {"retry", DVD_STATE_RETRY}};
  const std::string all(text);
  const size_t first = all.find(',');
  const size_t second = first == std::string::npos ? first : all.find(',', first + 1);
  if (second == std::string::npos) return false;
  const std::string word = all.substr(0, first);
  const std::string open = all.substr(first + 1, second - first - 1);
  const std::string polls = all.substr(second + 1);
  const Word* match = nullptr;
  for (const Word& w : kWords) {
    if (word == w.name) match = &w;
  }
  u64 openNumber = 0, pollCount = 0;
  if (match == nullptr || !ParseFrameCount(open.c_str(), &openNumber) || !ParseFrameCount(polls.c_str(), &pollCount) ||
      openNumber > 0xFFFFFFFFu || pollCount > 0x7FFFFFFFu) {
    return false;
  }
  options.discState = true;
  options.discStateValue = match->state;
  options.discStateOpen = u32(openNumber);
  options.discStatePolls = u32(pollCount);
  return true;
}

// --card-out SLOT,N,FRAMES: slot A or B, a frame and a count of frames,
// both from 1 up. False for anything else.
bool ParseCardOut(const char* text, HostOptions& options) {
  const std::string all(text);
  if (all.size() < 2 || (all[0] != 'A' && all[0] != 'B') || all[1] != ',') return false;
  const size_t comma = all.find(',', 2);
  if (comma == std::string::npos) return false;
  u64 frame = 0, frames = 0;
  if (!ParseFrameCount(all.substr(2, comma - 2).c_str(), &frame) ||
      !ParseFrameCount(all.substr(comma + 1).c_str(), &frames) || frames > 0xFFFFFFFFu) {
    return false;
  }
  options.cardOut = true;
  options.cardOutSlot = all[0] == 'A' ? 0 : 1;
  options.cardOutFrame = frame;
  options.cardOutFrames = frames;
  return true;
}

// The program's options, one entry each. `apply` stores a value (nullptr for
// a switch); for a value it cannot take it answers what the value must be.
struct HostOption {
  const char* name;
  const char* value;  // the value's name in the usage; nullptr: a switch
  const char* help;
  const char* (*apply)(HostOptions& options, const char* value);
};

static_assert(kHostGXMaxRasterThreads == 256, "--gx-threads names the most drawing threads in its rule");

const HostOption kHostOptions[] = {
    {"--data", "DIR",
     "the game's data root (the disc); default: the first of ./data,\n"
     "                     $XDG_DATA_HOME/zarmindale, /usr/share/games/zarmindale",
     [](HostOptions& o, const char* v) -> const char* {
       o.dataDir = v;
       return nullptr;
     }},
    {"--card", "DIR",
     "the memory-card folder; default in a window: $XDG_DATA_HOME/zarmindale/card,\n"
     "                     headless: a card in memory that is never saved",
     [](HostOptions& o, const char* v) -> const char* {
       o.cardDir = v;
       o.cardGiven = true;
       return nullptr;
     }},
    {"--skip-card-load", nullptr,
     "the title comes up without loading the memory card's save at power-on (the card is left\n"
     "                     unread; an automatic save asks before it replaces a save it has not read)",
     [](HostOptions& o, const char*) -> const char* {
       o.skipCardLoad = true;
       return nullptr;
     }},
    {"--headless", nullptr, "no window: deterministic clock, frames kept in memory",
     [](HostOptions& o, const char*) -> const char* {
       o.headless = true;
       return nullptr;
     }},
    {"--frames", "N",
     "stop after N frames (a whole number from 1 up); race+N or raceK+N: N frames from the\n"
     "                     first frame of the first (K-th) race; reset+N or resetK+N: N frames of the\n"
     "                     program started again after the first (K-th) reset; reset+race+N or\n"
     "                     resetK+raceJ+N: N frames from the first frame of that program's first (J-th) race",
     [](HostOptions& o, const char* v) -> const char* {
       HostVIFrameNumber number;
       if (!ParseFrameNumber(v, &number) || number.frame == 0) {
         return "a whole number from 1 up, race+N, reset+N or reset+race+N";
       }
       o.frames = number.frame;
       o.framesRace = number.race;
       o.framesReset = number.reset;
       return nullptr;
     }},
    {"--dump-frames", "DIR", "write every presented frame as DIR/frame_NNNNNN.png",
     [](HostOptions& o, const char* v) -> const char* {
       o.dumpFramesDir = v;
       return nullptr;
     }},
    {"--dump-at", "N[,N...]",
     "with --dump-frames, write only the frames numbered N (counted from 0); race+N or raceK+N:\n"
     "                     frame N of the first (K-th) race, counted from its first frame (race_NNNNNN.png,\n"
     "                     raceK_NNNNNN.png); reset+N or resetK+N: frame N of the program started again\n"
     "                     after the first (K-th) reset (reset_NNNNNN.png, resetK_NNNNNN.png);\n"
     "                     reset+race+N or resetK+raceJ+N: frame N of that program's first (J-th) race\n"
     "                     (reset_race_NNNNNN.png, resetK_raceJ_NNNNNN.png)",
     [](HostOptions& o, const char* v) -> const char* {
       o.dumpAtGiven = true;
       o.dumpAt.clear();
       std::string list = v;
       for (std::size_t start = 0;;) {
         const std::size_t comma = list.find(',', start);
         const std::string entry = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
         HostVIFrameNumber frame;
         if (!ParseFrameNumber(entry, &frame)) {
           return "a list of whole numbers, race+N, reset+N or reset+race+N separated by commas";
         }
         o.dumpAt.push_back(frame);
         if (comma == std::string::npos) break;
         start = comma + 1;
       }
       return nullptr;
     }},
    {"--frame-hashes", "FILE", "write a line for every presented frame to FILE: its number and a hash of its pixels",
     [](HostOptions& o, const char* v) -> const char* {
       o.frameHashes = v;
       return nullptr;
     }},
    {"--debug-out", "DIR",
     "write debug exports (ASCII mesh files), screenshots and the track editor's lighting\n"
     "                     scripts into DIR (without it none is written)",
     [](HostOptions& o, const char* v) -> const char* {
       o.debugOutDir = v;
       return nullptr;
     }},
    {"--audio-wav", "FILE", "capture the sound output as a 32,000 Hz stereo WAV file",
     [](HostOptions& o, const char* v) -> const char* {
       o.audioWav = v;
       return nullptr;
     }},
    {"--pad-script", "FILE", "play the pad states of FILE instead of live input",
     [](HostOptions& o, const char* v) -> const char* {
       o.padScript = v;
       return nullptr;
     }},
    {"--pad-record", "FILE", "write the pad states read to FILE (a pad script)",
     [](HostOptions& o, const char* v) -> const char* {
       o.padRecord = v;
       return nullptr;
     }},
    {"--script", "FILE",
     "compile the KEC script FILE (under --data) under the root before the first frame; the data\n"
     "                     folder's DATA.PAK and SCRIPTS.PAK are mounted first when they are there",
     [](HostOptions& o, const char* v) -> const char* {
       o.script = v;
       return nullptr;
     }},
    {"--race", "FILE",
     "start the race of the CZMGameDef in the KEC script FILE (under --data) in place of the\n"
     "                     front end; stops when the race ends or every human car has driven its laps\n"
     "                     (a race with a results page runs on through its results); after a reset\n"
     "                     the program starts again at the title",
     [](HostOptions& o, const char* v) -> const char* {
       o.race = v;
       return nullptr;
     }},
    {"--special", "N",
     "with --race: the game status's current special race is N before the race starts, as the\n"
     "                     special races page sets it (the race modes rule the race of their number)",
     [](HostOptions& o, const char* v) -> const char* {
       o.specialGiven = true;
       return ParseWholeNumber(v, &o.special) && o.special <= 0xFFFFu ? nullptr : "a whole number up to 65535";
     }},
    {"--press-reset", "N",
     "hold the reset button for six frames from frame N (0.1 s; race+N or raceK+N: frame N of the\n"
     "                     first (K-th) race); the program then starts again with --resets 1",
     [](HostOptions& o, const char* v) -> const char* {
       o.pressReset = true;
       // The frame counts the game keeps are 32-bit: a later frame never comes.
       return ParseFrameNumber(v, &o.pressResetAt) && o.pressResetAt.reset == 0 &&
                      o.pressResetAt.frame <= kHostLastFrame
                  ? nullptr
                  : "a whole number up to 4294967295 or race+N";
     }},
    {"--resets", "K",
     "the program starts again after the run's K-th reset (a reset adds it): the pad script plays\n"
     "                     its part after its K-th @reset line, and the frames reset+N are the ones dumped",
     [](HostOptions& o, const char* v) -> const char* {
       u64 k = 0;
       if (!ParseWholeNumber(v, &k) || k > 0xFFFFu) return "a whole number up to 65535";
       o.resets = u32(k);
       return nullptr;
     }},
    {"--disc-state", "STATE,N,POLLS",
     "from the N-th file the disc opens, the drive reports STATE (cover-open, no-disc,\n"
     "                     wrong-disc or retry) for POLLS polls; N and POLLS whole numbers from 1 up",
     [](HostOptions& o, const char* v) -> const char* {
       return ParseDiscState(v, o) ? nullptr : "a drive state and two whole numbers from 1 up";
     }},
    {"--card-out", "SLOT,N,FRAMES",
     "the card in slot SLOT (A or B) is pulled out at frame N and put back FRAMES frames later\n"
     "                     (N and FRAMES whole numbers from 1 up)",
     [](HostOptions& o, const char* v) -> const char* {
       return ParseCardOut(v, o) ? nullptr : "A or B and two whole numbers from 1 up";
     }},
    {"--trace-gui", nullptr,
     "print every GUI event the GUI root sends, every focus change and every page shown or hidden",
     [](HostOptions& o, const char*) -> const char* {
       o.traceGui = true;
       return nullptr;
     }},
    {"--trace-race", nullptr,
     "print every race phase change with its frame number and counter, each camera switch of a\n"
     "                     view, each car event and each car's finish place when it gets one",
     [](HostOptions& o, const char*) -> const char* {
       o.traceRace = true;
       return nullptr;
     }},
    {"--trace-editor", nullptr, "print every edit the track editor performs or refuses, with its frame number",
     [](HostOptions& o, const char*) -> const char* {
       o.traceEditor = true;
       return nullptr;
     }},
    {"--trace-memory", nullptr,
     "print the engine's live memory blocks and bytes and the audio logs' entries where each race\n"
     "                     begins and where its race context has gone",
     [](HostOptions& o, const char*) -> const char* {
       o.traceMemory = true;
       return nullptr;
     }},
    {"--trace-host", nullptr,
     "print the host layer's own traces on stderr (the disc's waiting reads each time the game\n"
     "                     services the drive)",
     [](HostOptions& o, const char*) -> const char* {
       o.traceHost = true;
       return nullptr;
     }},
    {"--pick-up-draws", "R[,R...]",
     "the draws (1 to 100, at most 16) that the pick-ups collected take in turn in place of\n"
     "                     random ones; the collecting car's place still weighs the kinds",
     [](HostOptions& o, const char* v) -> const char* {
       constexpr const char* kRule = "a list of up to 16 whole numbers from 1 to 100 separated by commas";
       o.pickUpDraws.clear();
       std::string list = v;
       for (std::size_t start = 0;;) {
         const std::size_t comma = list.find(',', start);
         const std::string entry = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
         u64 draw = 0;
         if (!ParseWholeNumber(entry.c_str(), &draw) || draw < 1 || draw > 100 ||
             o.pickUpDraws.size() == CZMPickUpGlobalSetup::kMaxFixedDraws) {
           return kRule;
         }
         o.pickUpDraws.push_back(static_cast<s32>(draw));
         if (comma == std::string::npos) break;
         start = comma + 1;
       }
       return nullptr;
     }},
    {"--gx-threads", "N", "drawing threads (default ZM_GX_THREADS, else the cores it may use)",
     [](HostOptions& o, const char* v) -> const char* {
       return HostGXParseRasterThreads(v, &o.gxThreads) ? nullptr : "a thread count from 1 to 256";
     }},
};

void PrintUsage(FILE* out) {
  std::fprintf(out, "usage: zarmindale [options]\n");
  for (const HostOption& option : kHostOptions) {
    std::string left = std::string(option.name) + (option.value != nullptr ? std::string(" ") + option.value : "");
    std::fprintf(out, "  %-18s %s\n", left.c_str(), option.help);
  }
  std::fprintf(out, "  %-18s %s\n  %-18s %s\n", "--version", "the program's version and commit", "--help", "this text");
}

// Returns -1 to go on, otherwise the exit code (0 after --help or --version).
int ParseOptions(int argc, char** argv, HostOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      PrintUsage(stdout);
      return 0;
    }
    if (std::strcmp(arg, "--version") == 0) {
      std::printf("zarmindale %s\n", ZM_VERSION_TEXT);
      return 0;
    }
    const HostOption* match = nullptr;
    for (const HostOption& option : kHostOptions) {
      if (std::strcmp(arg, option.name) == 0) match = &option;
    }
    if (match == nullptr) {
      std::fprintf(stderr, "zarmindale: unknown option '%s' (see --help)\n", arg);
      return kExitUsage;
    }
    const char* value = nullptr;
    if (match->value != nullptr) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "zarmindale: %s needs a value (%s)\n", arg, match->value);
        return kExitUsage;
      }
      value = argv[++i];
    }
    if (const char* rule = match->apply(options, value); rule != nullptr) {
      std::fprintf(stderr, "zarmindale: %s '%s' is not %s\n", arg, value, rule);
      return kExitUsage;
    }
  }
  if (options.dumpAtGiven && options.dumpFramesDir.empty()) {
    std::fprintf(stderr, "zarmindale: --dump-at needs --dump-frames\n");
    return kExitUsage;
  }
  if (options.specialGiven && options.race.empty()) {
    std::fprintf(stderr, "zarmindale: --special needs --race\n");
    return kExitUsage;
  }
  if (!options.race.empty() && !options.script.empty()) {
    std::fprintf(stderr, "zarmindale: --race and --script cannot be used together\n");
    return kExitUsage;
  }
  // A limit counted from a reset this run never makes would only wait: the
  // program's own --press-reset makes the next one, the program started
  // again by it makes none.
  if (options.framesReset > options.resets + (options.pressReset ? 1u : 0u)) {
    std::fprintf(stderr, "zarmindale: --frames counts from reset %u, which does not come (give --press-reset)\n",
                 options.framesReset);
    return kExitUsage;
  }
  return -1;
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// The data folder when --data is not given: ./data, then the user's and the
// system's game data folders ($XDG_DATA_HOME defaults to ~/.local/share).
std::vector<std::string> DataFolderCandidates() {
  std::vector<std::string> places = {"./data"};
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] != '\0') {
    places.push_back(std::string(xdg) + "/zarmindale");
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    places.push_back(std::string(home) + "/.local/share/zarmindale");
  }
  places.push_back("/usr/share/games/zarmindale");
  return places;
}

// A folder the program writes into: created when missing, then written to
// and cleaned up once, so a folder that cannot take files fails here and not
// in the middle of a run.
bool PrepareWritableFolder(const char* what, const std::string& dir) {
  std::error_code ec;
  if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "zarmindale: %s '%s' is not a folder\n", what, dir.c_str());
    return false;
  }
  fs::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "zarmindale: %s '%s' cannot be created: %s\n", what, dir.c_str(), ec.message().c_str());
    return false;
  }
  const std::string probe = dir + "/.zarmindale-write-test";
  FILE* file = std::fopen(probe.c_str(), "wb");
  const bool written = file != nullptr && std::fputc(0, file) != EOF;
  const bool closed = file != nullptr && std::fclose(file) == 0;
  std::remove(probe.c_str());
  if (!written || !closed) {
    std::fprintf(stderr, "zarmindale: %s '%s' is not writable\n", what, dir.c_str());
    return false;
  }
  return true;
}

// Checks the folders before the first frame; false (with one line on
// stderr) when one cannot be used.
bool CheckFolders(HostOptions& options) {
  if (!options.dataDir.empty()) {
    if (!IsFolder(options.dataDir)) {
      std::fprintf(stderr, "zarmindale: no data root '%s' (give the game's disc with --data DIR)\n",
                   options.dataDir.c_str());
      return false;
    }
  } else {
    const std::vector<std::string> places = DataFolderCandidates();
    for (const std::string& place : places) {
      if (IsFolder(place)) {
        options.dataDir = place;
        break;
      }
    }
    if (options.dataDir.empty()) {
      std::string list;
      for (const std::string& place : places) list += (list.empty() ? "" : ", ") + place;
      std::fprintf(stderr, "zarmindale: no data folder found (looked in %s); give one with --data DIR\n", list.c_str());
      return false;
    }
  }
  if (options.cardGiven && !PrepareWritableFolder("--card", options.cardDir)) return false;
  if (!options.dumpFramesDir.empty() && !PrepareWritableFolder("--dump-frames", options.dumpFramesDir)) return false;
  return true;
}

// The files the run writes (the capture, the pad recording, the frame
// hashes) are checked before the first frame: a path that cannot take a
// file (a folder, a link to nothing, a block device, a socket) is refused
// here, with one line naming it, rather than failing at the end. A device
// or a pipe is written as it goes, a link's file replaced beside itself
// (HostResolveWrite).
bool CheckOutputFiles(const HostOptions& options) {
  const std::pair<const char*, const std::string*> outputs[] = {{"--audio-wav", &options.audioWav},
                                                                {"--pad-record", &options.padRecord},
                                                                {"--frame-hashes", &options.frameHashes}};
  for (const auto& [option, path] : outputs) {
    std::string target, reason;
    if (path->empty() || HostResolveWrite(*path, &target, &reason) != HostWriteKind::Refused) continue;
    std::fprintf(stderr, "zarmindale: %s '%s' cannot be written: %s\n", option, path->c_str(), reason.c_str());
    return false;
  }
  return true;
}

// Completes the run's outputs; false, with a line naming each output that
// could not be written completely and why, when any one could not.
bool FinishOutputs(const HostOptions& options) {
  bool written = true;
  const auto report = [&](const char* option, const std::string& path, const std::string& reason) {
    HostReportLine("zarmindale: %s '%s' could not be written: %s\n", option, path.c_str(), reason.c_str());
    written = false;
  };
  if (std::string reason; !options.audioWav.empty() && !HostAudioCloseWav(&reason)) {
    report("--audio-wav", options.audioWav, reason);
  }
  if (std::string reason; !options.frameHashes.empty() && !HostVISetHashFile("", &reason)) {
    report("--frame-hashes", options.frameHashes, reason);
  }
  if (std::string reason; !options.padRecord.empty() && !HostPadStopRecording(&reason)) {
    report("--pad-record", options.padRecord, reason);
  }
  if (const u64 lost = HostVILostFrames(); !options.dumpFramesDir.empty() && lost != 0) {
    report("--dump-frames", options.dumpFramesDir,
           std::to_string(lost) + (lost == 1 ? " frame" : " frames") + " lost (each named above)");
  }
  return written;
}

// The file of the folder whose name matches without regard to case (as the
// disc finds it), or "".
std::string FindInFolder(const std::string& dir, const char* name) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string found = it->path().filename().string();
    if (found.size() == std::strlen(name) && strcasecmp(found.c_str(), name) == 0) return it->path().string();
  }
  return "";
}

// What the start-up needs of the data root: the card banner, without which
// the storage manager cannot start (false, with one line).
bool CheckStartUpBanner(const std::string& dir) {
  if (!FindInFolder(dir, "opening.bnr").empty()) return true;
  std::fprintf(stderr,
               "zarmindale: the data root '%s' has no '/opening.bnr' (the memory card's banner); "
               "give the game's disc with --data DIR\n",
               dir.c_str());
  return false;
}

// A missing pack is told in one line; the start-up reads loose files instead.
void ReportMissingPacks(const std::string& dir) {
  for (const char* pack : {"DATA.PAK", "SCRIPTS.PAK"}) {
    if (FindInFolder(dir, pack).empty()) {
      std::fprintf(stderr, "zarmindale: %s not found in %s: reading loose files\n", pack, dir.c_str());
    }
  }
}

// A scene script (--script) runs without the start-up, which mounts the
// packs: the packs the data root holds are mounted for it (silently when
// there are none), so that its fonts, models and scripts come from them.
std::vector<CMAVOPakFile*> MountScriptPacks(const std::string& dir) {
  std::vector<CMAVOPakFile*> mounted;
  const struct {
    const char* name;
    u32 mode;
  } packs[] = {{"DATA.PAK", CMAVOPakFile::kModeStreamed}, {"SCRIPTS.PAK", CMAVOPakFile::kModeMemory}};
  for (const auto& pack : packs) {
    if (FindInFolder(dir, pack.name).empty()) continue;
    mounted.push_back(MAVO_NEW CMAVOPakFile(CMAVOPakManager::Instance(), pack.name, pack.mode));
  }
  return mounted;
}

// The arguments the program starts again with after a reset: these, but
// without --press-reset and --card-out (what happened to the console) nor
// --race and --special (a reset comes back to the title, as on the
// console), and with --resets counting this reset.
std::vector<std::string> RestartArguments(int argc, char** argv, u32 resets) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && (std::strcmp(argv[i], "--press-reset") == 0 || std::strcmp(argv[i], "--card-out") == 0 ||
                  std::strcmp(argv[i], "--race") == 0 || std::strcmp(argv[i], "--special") == 0 ||
                  std::strcmp(argv[i], "--resets") == 0)) {
      ++i;
      continue;
    }
    arguments.push_back(argv[i]);
  }
  arguments.insert(arguments.end(), {"--resets", std::to_string(resets + 1)});
  return arguments;
}

// SIGINT and SIGTERM end the run at the next frame boundary: the handler
// only records the signal, the frame hook asks the frame loop to stop, so
// whatever is being written when the signal arrives is finished first.
// Taken with one exchange, so that of two signals handled at once (on two
// threads) exactly one is the first.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop signal is kept without a lock");

// The first stop signal asks for a stop at the next frame boundary; waits
// inside a frame (the disc's retries, the loading screen's fade) see the
// request too. A second one ends the process at once, with its own code
// (128 + its number): nothing more is written.
void OnStopSignal(int signal) {
  if (g_signal.exchange(signal) != 0) ::_exit(128 + signal);
  HostRequestStop();
}

void InstallStopSignals() {
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  // On one thread each handler runs whole before the other signal's.
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

#ifdef ZM_HAVE_HOST_WINDOW
HostWindow g_window;
HostPadInput g_padInput;
#endif

// --press-reset: the reset button is held in frames [from, from + 6) (a
// frame of a race: from once the race has begun).
bool g_pressReset = false;
u64 g_pressResetFrom = 0;
constexpr u64 kPressResetFrames = 6;

void HoldResetButtonFor(u64 frame) {
  if (g_pressReset) HostSetResetButton(frame >= g_pressResetFrom && frame - g_pressResetFrom < kPressResetFrames);
}

HostVIFrameNumber g_pressResetRace;  // race != 0: --press-reset race+N, armed when that race begins
u32 g_resets = 0;                    // the resets before this program's start

// The reset restarts the program: the frame hashes, the pad recording and
// the sound capture so far are completed (a device or a pipe kept open) for
// the program after it, which goes on writing them.
void OnResetSystem(int, u32, BOOL) {
  ZMTraceReset(g_resets + 1);
  const struct {
    const char* option;
    bool (*keep)(std::string* reason);
  } kOutputs[] = {{"--frame-hashes", HostVIKeepHashFileForRestart},
                  {"--pad-record", HostPadKeepRecordingForRestart},
                  {"--audio-wav", HostAudioKeepWavForRestart}};
  for (const auto& output : kOutputs) {
    if (std::string reason; !output.keep(&reason)) {
      HostReportLine("zarmindale: %s could not be written: %s\n", output.option, reason.c_str());
    }
  }
  HostRestartProgram();
}

// --card-out: the slot's card is out in frames [from, from + frames).
bool g_cardOut = false;
s32 g_cardOutSlot = 0;
u64 g_cardOutFrom = 0;
u64 g_cardOutFrames = 0;

void PullCardFor(u64 frame) {
  if (!g_cardOut) return;
  if (frame == g_cardOutFrom) HostCardRemove(g_cardOutSlot);
  if (frame == g_cardOutFrom + g_cardOutFrames) HostCardInsert(g_cardOutSlot);
}

// The clock when the previous frame ended.
OSTime g_lastFrameEnd = -1;

// Runs on the main thread after every frame of the game.
// The races whose first frame has run, and the frame limit that waits for
// one (--frames race+N).
struct RaceFrames {
  u32 begun = 0;
  u32 limitRace = 0;  // 0: the frame limit counts from the start
  u64 limitFrames = 0;
};
RaceFrames g_raceFrames;

// Frames run while waiting for the race a race-counted frame limit names:
// a run whose race never begins stops here (ten minutes of frames) rather
// than running for ever.
constexpr u64 kRaceWaitFrames = 36000;

// A race's first frame runs: the pad script's and the frame dump's race
// parts count from it, and so does a frame limit given from this race.
void OnRaceFirstFrame() {
  ++g_raceFrames.begun;
  const u64 read = HostPadMarkRace();
  const u64 shown = HostVIMarkRace();
  ZMTraceRaceBegins(g_raceFrames.begun, read, shown);
  if (g_raceFrames.limitRace == g_raceFrames.begun) {
    HostSetFrameLimit(HostGetFrameCount() + g_raceFrames.limitFrames);
  }
  if (g_pressResetRace.race == g_raceFrames.begun) {
    g_pressReset = true;
    g_pressResetFrom = HostGetFrameCount() + g_pressResetRace.frame;
  }
}

// A page switch shows a page: the pad script's "@page" parts count from
// this frame's read.
void OnPageShown(const char* name) { HostPadMarkPage(name); }

void AfterFrame() {
  HoldResetButtonFor(HostGetFrameCount() + 1);
  PullCardFor(HostGetFrameCount() + 1);
  // A frame takes at least one retrace, as on the console: a frame in which
  // nothing waited (no context draws yet) waits once here, so the clock, and
  // with it the reset button's alarm, goes on.
  if (OSGetTime() == g_lastFrameEnd) HostWaitStep();
  g_lastFrameEnd = OSGetTime();
  // The sound capture marks where the next frame begins.
  HostAudioMarkWav();
#ifdef ZM_HAVE_HOST_WINDOW
  if (g_window.IsOpen()) {
    g_window.PumpEvents();
    g_window.Present();
  }
#endif
  ZMTraceFinishPlaces();
  ZMWatchRaceDriver();
  ZMTraceMemoryAfterFrame(g_raceFrames.begun);
  if (g_signal != 0) HostRequestStop();
}

}  // namespace

int main(int argc, char** argv) {
  HostOptions options;
  if (const int rc = ParseOptions(argc, argv, options); rc >= 0) return rc;
  const std::vector<std::string> restartArguments = RestartArguments(argc, argv, options.resets);
  HostVISetResets(options.resets);
  if (options.gxThreads != 0) HostGXSetRasterThreads(options.gxThreads);
  if (!CheckFolders(options)) return kExitUnusable;
  if (!CheckOutputFiles(options)) return kExitUsage;
  // Ignored, so that a pipe whose reader has gone fails the write (and the
  // run says so) rather than ending the program.
  std::signal(SIGPIPE, SIG_IGN);
  if (std::string reason; !options.frameHashes.empty() && !HostVISetHashFile(options.frameHashes, &reason)) {
    std::fprintf(stderr, "zarmindale: --frame-hashes '%s' cannot be created: %s\n", options.frameHashes.c_str(),
                 reason.c_str());
    return kExitUnusable;
  }
  // Without a scene script the game's start-up runs on the data root.
  if (options.script.empty() && !CheckStartUpBanner(options.dataDir)) return kExitUnusable;
  if (!HostPadStart(options.padScript, "", options.resets)) return kExitUsage;
  if (std::string error;
      !options.padRecord.empty() && !HostPadStartRecording(options.padRecord, &error, options.resets)) {
    std::fprintf(stderr, "zarmindale: --pad-record %s\n", error.c_str());
    return kExitUnusable;
  }
  ZMStartTraces({options.traceGui, options.traceRace, options.traceEditor, options.traceMemory});
  HostSetTraces(options.traceHost);
  CZMPickUpGlobalSetup::SetFixedDraws(options.pickUpDraws.data(), static_cast<u32>(options.pickUpDraws.size()));
  InstallStopSignals();

#ifdef ZM_HAVE_HOST_WINDOW
  if (!options.headless) {
    if (g_window.Open("Zarmindale", 1)) {
      // A pad script takes the place of the keyboard and controllers.
      if (options.padScript.empty()) g_padInput.Open(g_window);
    } else {
      std::fprintf(stderr, "zarmindale: no display; running headless\n");
      options.headless = true;
    }
  }
#else
  options.headless = true;
#endif
  if (options.cardDir.empty() && !options.headless) options.cardDir = HostCardUserFolder();
  HostGetHooks().frame = AfterFrame;
  std::fprintf(stderr, "zarmindale: data %s, card %s, %s clock, %s\n", options.dataDir.c_str(),
               options.cardDir.empty() ? "in memory" : options.cardDir.c_str(),
               options.headless ? "deterministic" : "real", options.headless ? "headless" : "window");
  if (options.script.empty()) ReportMissingPacks(options.dataDir);

  HostSetClockMode(options.headless ? HostClockMode::Deterministic : HostClockMode::Real);
  if (!options.dumpFramesDir.empty()) {
    HostVISetDumpOnly(options.dumpAt);
    HostVISetDumpDirectory(options.dumpFramesDir);
  }
  // A limit counted from a later program's start (after a reset still to
  // come) waits as one counted from a race does; a plain one counts in
  // every program, one of a reset's program in that program only (from its
  // start, or from its race's first frame).
  const bool laterProgram = options.framesReset > options.resets;
  const bool limitProgram = options.framesReset == 0 || options.framesReset == options.resets;
  const bool thisProgram = options.framesRace == 0 && limitProgram;
  g_raceFrames.limitRace = limitProgram ? options.framesRace : 0;
  g_raceFrames.limitFrames = options.frames;
  HostSetFrameLimit(thisProgram ? options.frames : kRaceWaitFrames);
  ZMGetRaceHooks().raceFirstFrame = OnRaceFirstFrame;
  MAVOGetGUIHooks().pageShown = OnPageShown;
  HostSetRestartArguments(restartArguments);
  HostGetHooks().resetSystem = OnResetSystem;
  g_resets = options.resets;
  ZMTraceStartedAgain(options.resets);
  g_pressReset = options.pressReset && options.pressResetAt.race == 0;
  g_pressResetFrom = options.pressResetAt.frame;
  g_pressResetRace = options.pressReset ? options.pressResetAt : HostVIFrameNumber{};
  HoldResetButtonFor(0);
  g_cardOut = options.cardOut;
  g_cardOutSlot = options.cardOutSlot;
  g_cardOutFrom = options.cardOutFrame;
  g_cardOutFrames = options.cardOutFrames;
  CZMContextStartUp::ms_skip = !options.script.empty();
  // The start-up load counts as done: the title page reveals itself at once.
  if (options.skipCardLoad) CZMPageFront::ms_startUpLoad = 0;
  if (!options.race.empty()) ZMStartRaceDriver(options.race, options.specialGiven, static_cast<u32>(options.special));
  if (!options.debugOutDir.empty()) MAVOSetDebugOutputFolder(options.debugOutDir.c_str());
  HostDvdSetRoot(options.dataDir);
  HostCardSetFolder(options.cardDir);
  OSInit();
  DVDInit();
  if (options.discState) {
    HostDvdInjectDriveStateAtOpen(options.discStateValue, options.discStateOpen, int(options.discStatePolls));
  }
  if (std::string reason;
      !options.audioWav.empty() && !HostAudioOpenWav(options.audioWav, &reason, options.resets != 0)) {
    std::fprintf(stderr, "zarmindale: --audio-wav '%s' cannot be created: %s\n", options.audioWav.c_str(),
                 reason.c_str());
    return kExitUnusable;
  }
#ifdef ZM_HAVE_HOST_WINDOW
  if (!options.headless) HostAudioOpenDevice();
#endif

    // One registration function per subsystem, in the fixed order that decides
    // the class ids (app/ZarmindaleSubsystems.h); the object system's own
    // classes register before these.
#define ZM_SUBSYSTEM_FUNCTION(name, function) function,
  static const MAVORegisterFunction kSubsystems[] = {ZM_SUBSYSTEMS(ZM_SUBSYSTEM_FUNCTION)};
#undef ZM_SUBSYSTEM_FUNCTION
  const std::vector<CMAVOPakFile*> scriptPacks =
      options.script.empty() ? std::vector<CMAVOPakFile*>() : MountScriptPacks(options.dataDir);
  const int rc = mavo::main(kSubsystems, sizeof kSubsystems / sizeof kSubsystems[0],
                            options.script.empty() ? nullptr : options.script.c_str());
  // The renderer goes while the graphics processor and the heaps still run.
  CMAVONDLInterface::Get()->ReleaseRenderer(0, 0, 0);
  // The graphics thread may still be drawing the last frame: it stops here,
  // before the exit handlers destroy the working state it draws with (made on
  // that thread after its own exit handler was registered).
  HostGXShutdown();
  // The object tree stays to the end; its textures' renderer data goes now.
  NiTexture::DropAllRendererData();
  for (auto it = scriptPacks.rbegin(); it != scriptPacks.rend(); ++it) delete *it;
#ifdef ZM_HAVE_HOST_WINDOW
  HostAudioCloseDevice();
#endif
  const bool outputsWritten = FinishOutputs(options);
  HostAudioShutdown();
  const bool raceGiven = ZMEndRaceDriver();
  if (laterProgram && g_signal.load() == 0) {
    HostReportLine("zarmindale: --frames: reset %u did not come within %llu frames\n", options.framesReset,
                   static_cast<unsigned long long>(kRaceWaitFrames));
    return kExitUnusable;
  }
  if (g_raceFrames.limitRace > g_raceFrames.begun && g_signal.load() == 0) {
    HostReportLine("zarmindale: --frames: race %u did not begin within %llu frames\n", g_raceFrames.limitRace,
                   static_cast<unsigned long long>(kRaceWaitFrames));
    return kExitUnusable;
  }
  if (const int signal = g_signal.load(); signal != 0) return 128 + signal;
  if (!raceGiven || !outputsWritten) return kExitUnusable;
  return rc;
}
