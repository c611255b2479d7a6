// zarmindale: the program's host start-up. Parses the host options, brings
// the platform layer up and hands over to the game's entry, which runs frames
// until the platform layer asks it to stop.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "NiAnimation/NiAnimationRegistration.h"
#include "NiMain/NiGeometryRegistration.h"
#include "NiMain/NiSceneRegistration.h"
#include "NiMain/NiStream.h"
#include "engine/Controller/MAVOControllerRegistration.h"
#include "engine/Game/MAVOGameRegistration.h"
#include "engine/Game/mavokelgame.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIRegistration.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/ResManager/MAVOResourceRegistration.h"
#include "engine/System/mavokelscript.h"
#include "engine/Storage/MAVOStorageRegistration.h"
#include "engine/System/mavomain.h"
#include "platform/audio/AudioHost.h"
#include "platform/card/CARDHost.h"
#include "platform/dvd/DVDHost.h"
#include "platform/dvd/dvd.h"
#include "platform/gx/GXRaster.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "platform/pad/PADHost.h"
#include "platform/vi/VIHost.h"
#ifdef ZM_HAVE_HOST_WINDOW
#include "platform/host/HostAudio.h"
#include "platform/host/HostPadInput.h"
#include "platform/host/HostWindow.h"
#endif

namespace {

struct HostOptions {
  std::string dataDir = "data";
  std::string cardDir;  // empty: the user's card folder in a window, none headless
  std::string dumpFramesDir;  // empty: presented frames are not written
  std::string debugOutDir;    // empty: debug exports are not written
  std::string audioWav;       // empty: the sound output is not captured
  std::string padScript;      // empty: live input (a window) or an idle pad on port 0
  std::string padRecord;      // empty: pad states are not recorded
  bool headless = false;
  bool traceGui = false;
  u64 frames = 0;  // 0: run until the window is closed
};

void PrintHelp() {
  std::printf(
      "usage: zarmindale [options]\n"
      "  --data DIR     the game's data root (the disc), default ./data\n"
      "  --card DIR     the memory-card folder; default in a window: %s,\n"
      "                 headless: a card in memory that is never saved\n"
      "  --headless     no window: deterministic clock, frames kept in memory\n"
      "  --frames N     stop after N frames\n"
      "  --dump-frames DIR  write every presented frame as DIR/frame_NNNNNN.png\n"
      "  --debug-out DIR    write debug exports (such as ASCII mesh files) into DIR\n"
      "  --audio-wav FILE   capture the sound output as a 32,000 Hz stereo WAV file\n"
      "  --pad-script FILE  play the pad states of FILE instead of live input\n"
      "  --pad-record FILE  write the pad states read to FILE (a pad script)\n"
      "  --trace-gui    print every GUI event the GUI root sends and every focus change\n"
      "  --gx-threads N drawing threads (default ZM_GX_THREADS, else the cores it may use)\n"
      "  --help         this text\n",
      HostCardUserFolder().c_str());
}

// Returns 0 to go on, 1 for a clean exit (help), 2 for a usage error.
int ParseOptions(int argc, char** argv, HostOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      PrintHelp();
      return 1;
    } else if (std::strcmp(arg, "--headless") == 0) {
      options.headless = true;
    } else if (std::strcmp(arg, "--trace-gui") == 0) {
      options.traceGui = true;
    } else if (std::strcmp(arg, "--data") == 0 && hasValue) {
      options.dataDir = argv[++i];
    } else if (std::strcmp(arg, "--card") == 0 && hasValue) {
      options.cardDir = argv[++i];
    } else if (std::strcmp(arg, "--dump-frames") == 0 && hasValue) {
      options.dumpFramesDir = argv[++i];
    } else if (std::strcmp(arg, "--debug-out") == 0 && hasValue) {
      options.debugOutDir = argv[++i];
    } else if (std::strcmp(arg, "--audio-wav") == 0 && hasValue) {
      options.audioWav = argv[++i];
    } else if (std::strcmp(arg, "--pad-script") == 0 && hasValue) {
      options.padScript = argv[++i];
    } else if (std::strcmp(arg, "--pad-record") == 0 && hasValue) {
      options.padRecord = argv[++i];
    } else if (std::strcmp(arg, "--frames") == 0 && hasValue) {
      char* end = nullptr;
      const unsigned long long n = std::strtoull(argv[++i], &end, 10);
      if (end == nullptr || *end != '\0') {
        std::fprintf(stderr, "zarmindale: --frames needs a whole number\n");
        return 2;
      }
      options.frames = n;
    } else {
      std::fprintf(stderr, "zarmindale: unknown or incomplete option '%s'\n", arg);
      PrintHelp();
      return 2;
    }
  }
  return 0;
}

// The GUI trace goes to standard output, a line at a time.
void PrintGuiTrace(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

#ifdef ZM_HAVE_HOST_WINDOW
HostWindow g_window;
HostPadInput g_padInput;

// Runs on the main thread after every frame of the game.
void ShowFrame() {
  g_window.PumpEvents();
  g_window.Present();
}
#endif

}  // namespace

int main(int argc, char** argv) {
  HostOptions options;
  if (!HostGXTakeThreadsOption(&argc, argv)) return 2;  // --gx-threads N: drawing threads
  if (const int rc = ParseOptions(argc, argv, options); rc != 0) return rc == 1 ? 0 : rc;
  if (!HostPadStart(options.padScript, options.padRecord)) return 2;
  if (options.traceGui) MAVOGUISetTraceFunction(PrintGuiTrace);

#ifdef ZM_HAVE_HOST_WINDOW
  if (!options.headless) {
    if (g_window.Open("Zarmindale", 1)) {
      HostSetFrameHook(ShowFrame);
      // A pad script takes the place of the keyboard and controllers.
      if (options.padScript.empty()) g_padInput.Open(g_window);
    } else {
      OSReport("zarmindale: no window can be opened; running headless\n");
      options.headless = true;
    }
  }
#else
  options.headless = true;
#endif

  HostSetClockMode(options.headless ? HostClockMode::Deterministic : HostClockMode::Real);
  if (!options.dumpFramesDir.empty()) HostVISetDumpDirectory(options.dumpFramesDir);
  HostSetFrameLimit(options.frames);
  if (!options.debugOutDir.empty()) MAVOSetDebugOutputFolder(options.debugOutDir.c_str());
  HostDvdSetRoot(options.dataDir);
  if (options.cardDir.empty() && !options.headless) options.cardDir = HostCardUserFolder();
  HostCardSetFolder(options.cardDir);
  OSInit();
  DVDInit();
  if (!options.audioWav.empty()) HostAudioOpenWav(options.audioWav);
#ifdef ZM_HAVE_HOST_WINDOW
  if (!options.headless) HostAudioOpenDevice();
#endif

  // One registration function per subsystem, in the fixed order that decides
  // the class ids; the object system's own classes register before these.
  static const MAVORegisterFunction kSubsystems[] = {
      MAVORegisterKelScriptClasses,     // scripts, events and dispatchers
      MAVORegisterControllerClasses,    // pads: made at start-up before the race flow's objects
      MAVORegisterGUIClasses,           // GUI items and the GUI root
      NiStream::RegisterObjectLoaders,  // 3-D engine objects
      NiRegisterSceneClasses,           // scene graph, drawing path, lights
      NiRegisterGeometryClasses,        // geometry, images, textures
      NiRegisterAnimationClasses,       // key tables, key data
      MAVORegisterStorageClasses,       // storage devices and the memory card
      MAVORegisterResourceClasses,      // resource manager, arenas and resource kinds
      MAVORegisterGameClasses,          // world objects, the game world, level of detail
  };
  const int result = mavo::main(kSubsystems, sizeof kSubsystems / sizeof kSubsystems[0]);
  // The renderer goes while the graphics processor and the heaps still run.
  CMAVONDLInterface::Get()->ReleaseRenderer(0, 0, 0);
#ifdef ZM_HAVE_HOST_WINDOW
  HostAudioCloseDevice();
#endif
  HostAudioShutdown();
  return result;
}
