// The title page's logic: the reveal (a 4 x 4 tile mosaic fading away, the
// title panel and logo sliding in, then the front buttons; only then does
// the start button work), the language question on consoles that ask for
// it, the automatic memory-card load or save before the title comes up,
// the pads of players 2 to 4 sent to the GUI root, and a demonstration race
// after 30 s without pad input (three set-ups in turn).
//
// The automatic load and save page and the save-on-card query live with
// the memory-card pages; they are reached through the hooks below. Unset,
// there is no automatic page (the title comes up at once) and no save on
// the card.
//
// No script keywords. Back does nothing on this page.
#pragma once

#include "game/FrontEnd/ZMPageHandler.h"

// The automatic load and save page, as the title and main menu pages use
// it. `exists` null or false: there is no such page.
struct ZMAutoSaveLoadHooks {
  bool (*exists)() = nullptr;
  // Sets the page's save-silently flag.
  void (*setSaveSilently)() = nullptr;
  void (*start)() = nullptr;
  bool (*finished)() = nullptr;
  // Whether a save is on the memory card; null: none.
  bool (*isSaveOnCard)() = nullptr;
};
ZMAutoSaveLoadHooks& ZMGetAutoSaveLoadHooks();
// Whether the automatic page exists / has finished, through the hooks.
bool ZMAutoPageExists();
bool ZMAutoPageFinished();

class CZMPageFront : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Back off, stage mask 1 (the idle timer and the end of the automatic run
  // are watched from construction on), start-button and tiles flags
  // cleared.
  CZMPageFront(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPageFront() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  int PreStage1(u32 argument) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;
  virtual void ResetIdleTime() { idleTime = 0.0f; }

  void RevealTiles();
  void ShowFrontButtons();
  void ShowTitle();

  // The GUI root's idle-reset step: resets the first title page's idle time.
  static void ResetTitleIdle();
  // Whether the title's tiles have been revealed in this front end (the
  // menu music starts then).
  static bool HasBeenShown() { return ms_tilesShown != 0; }

  u32 autoRunStarted = 0;
  u32 autoRunDone = 0;
  u32 idleCounting = 0;
  f32 idleTime = 0.0f;

  // Kept across front ends unless the constructor clears them.
  static inline u32 ms_startButtonOn = 0;
  static inline u32 ms_tilesShown = 0;
  static inline u32 ms_startUpLoad = 1;
  static inline u32 ms_titleFlag = 1;
  static inline u32 ms_idleArmed = 0;
  static inline u32 ms_demoIndex = 0;
  // Set once a demo could not start: the title page then idles without one.
  static inline u32 ms_demoUnavailable = 0;

  static constexpr f32 kIdleLimit = 30.0f;

 private:
  void AfterSlideIn();
  void AfterLanguage();
  void StartAutoRun();
  void RevealTitle();
  void StartDemo();
};
