// The loading context: the loading screen drawn from inside the loading
// itself. A race is built while no frame loop runs, so the screen is drawn
// by the disc-status callback that the file layer calls on every file open,
// on read progress and on drive trouble. The script
// "SCRIPTS\GUI\LoadingContext.kec" makes the context, named "Loading
// Context", with its GUI below it (a status bar, a blinking "Now Loading"
// text, a legal page and an encore page); once the script is read the
// context installs DrawLoadingScreen as the disc-status callback. The
// callback keeps the start-up licence screen up for its first two seconds,
// renders a loading-screen frame now and then, and turns disc trouble into
// the shared message box on the loading screen, or on the "LoadingError"
// context when no loading screen is up.
//
// A report raised while the callback runs (a file opened by the frame it
// draws) is not delivered: the callback never re-enters itself.
#pragma once

#include "engine/Game/mavocontextgame.h"
#include "engine/Mem/MAVOAllocator.h"

class CMAVOAllocator;
struct MAVOFileStatus;

class CZMContextLoading : public CMAVOContextGame {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  enum : u32 { kDisplayLoading = 0, kDisplayLegal = 1, kDisplayEncore = 2 };

  // Closes the shared message box; the loading time starts again.
  CZMContextLoading(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // The loading screen is no longer active.
  ~CZMContextLoading() override;

  // Installs the callback, starts the loading clock and activates the
  // loading screen.
  void OnScriptParsed() override;

  // The disc-status callback; the race flow also calls it with null to
  // draw while it builds a race.
  static void DrawLoadingScreen(MAVOFileStatus* status);
  // Fades the GUI root "Loading Gui Root" in black.
  static void FadeLoadingScreen(f32 from, f32 to, f32 duration);
  // One step of the loading screen, with the loading heap current.
  static void DrawLoadingFrame(CZMContextLoading* context, const MAVOFileStatus* status);

  // 0.0 before the first step, then the status bar's length in pixels.
  f32 progress = 0.0f;
  // The allocator current at construction, held for the context's life.
  MAVORefPtr allocator;
  // Divisor of the status bar's length.
  f32 loadScale = 300.0f;
  u32 displayState = kDisplayLoading;

  // The screen's state between callback calls. The times are readings of
  // the 3-D engine's clock in ticks (NiGetCurrentTicks); only the spans
  // between them become seconds, so the screen's pages change after the
  // same waits whenever the load started. loadingTime is in seconds.
  struct Globals {
    u32 active = 0;
    f32 loadingTime = 0.0f;
    s64 lastCallTime = 0;
    s64 firstCallTime = 0;
    bool firstCallSet = false;
    s64 lastDrawnTime = 0;
    bool lastDrawnSet = false;
    u32 lastKind = 100;
    u32 errorShowing = 0;
    u32 bytesRead = 0;
    u32 stepCounter = 0;
  };
  static Globals& GetGlobals();
  // Start-up state again (tests).
  static void ResetGlobals();

  // The heap every loading-screen step allocates from. It is made once, on
  // the first call, and lives to program exit.
  static CMAVOAllocator* GetLoadingHeap();
  // The loading heap's size. The console's screen fitted in 256 KB; its
  // objects are mostly pointers, which take twice the room on this host.
  static constexpr u32 kLoadingHeapSize = 0x80000;

  // Seconds the licence screen stays up, and the loading time the legal
  // and the encore page end at.
  static constexpr f32 kLicenceSeconds = 2.0f;
  static constexpr f32 kLegalSeconds = 3.0f;
  static constexpr f32 kEncoreSeconds = 5.0f;
  // Seconds between fade frames, and since the last drawn frame before a
  // step draws again.
  static constexpr f32 kFadeFrameSeconds = 0.016f;
  static constexpr f32 kRedrawSeconds = 0.03f;
  static constexpr f32 kMaxProgress = 200.0f;

  // The messages of the disc-error box.
  static constexpr const char* kErrorTitle = "Disc Error";
  static constexpr const char* kCoverOpenText =
      "The Disc Cover is open. If you want to continue the game, please close the Disc Cover.";
  static constexpr const char* kNoDiscText = "Please insert the Zarmindale Game Disc";
  static constexpr const char* kUnreadableText =
      "The Game Disc could not be read. Please read the console's instruction booklet for more information.";

  // Wires the program to this screen: the start-up's disc-status hook, the
  // race's loading hooks and the front end's loading-context class.
  static void InstallHooks();
};
