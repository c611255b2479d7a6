// The GUI root of a race ("Zarmin HUD Root" in the race GUI script). Besides
// what every GUI root does (pad navigation, the pointer, the layout) it runs
// the in-race pause menu: shown while the race is paused, hidden otherwise;
// its buttons resume, restart or quit the race, a championship asks before
// it is abandoned, and leaving fades the screen to black before the race
// context exits. A confirm press (a pad mapper named "mouseclick...")
// shortens the waits of the results and podium pages.
//
// The race context and the controller checker reach it by name and call
// ShowPauseMenu and StartQuitFade; the race is paused through
// CZMContextGame::Pause. The menu's resume and restart switch every
// player's HUD controller and pause dispatcher on again, whoever paused.
#pragma once

#include "engine/Gui/MAVOGUIRoot.h"

class CZMContextGame;

class CZMGUIRootHUD : public CMAVOGUIRoot {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // The ids the race GUI script gives the two question pages.
  static constexpr s32 kQuitQuestionPageId = 101010;
  static constexpr s32 kRestartQuestionPageId = 101011;
  // The wait a confirm press cuts the results and podium pages' timers to.
  static constexpr f32 kShortenedWait = 3.0f;

  // state values.
  enum : s32 { kNormal = 2, kQuitting = 3 };
  // menuPosition values: where the player is in the menu.
  enum : s32 {
    kMenuMain = 0,
    kMenuResumeArmed = 1,
    kMenuRestartQuestion = 2,
    kMenuQuitQuestion = 3,
    kMenuLoseDataBox = 4,
  };

  CZMGUIRootHUD(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMGUIRootHUD() override;

  // The first live root of this class, or null.
  static CZMGUIRootHUD* FindFirst();

  // Shows or hides the pause menu; nothing when show equals menuShown.
  void ShowPauseMenu(s32 show);
  // Starts leaving the race: game time runs again, the screen fades to
  // black over a second, then the next update hands the race its exit.
  void StartQuitFade();

  // Quitting consumes everything; then the root's own handling, the
  // confirm press and the menu's pages and buttons. 1 when consumed.
  int OnEvent(CAMAVOEvent* event) override;
  // The root's update, then the menu by the race's phase (or the exit once
  // the quit fade is over); answers the root's update result.
  int PreStage1(u32 phase) override;

  // The confirm press on the race-end pages, each a no-op without its page.
  static void ShortenResultsWait();
  static void ShortenPodiumWait();

  s32 messageBoxId = 0;
  s32 state = kNormal;
  // Starts at 1 so that the first update hides the menu.
  s32 menuShown = 1;
  s32 menuPosition = kMenuMain;
  s32 resumeArmed = 0;

 private:
  void OnPageShown(s32 pageId);
  void OnClick(CMAVOGUI* item);
  void SetTrackTo(const char* itemName);
  static CZMContextGame* RaceContext();
};
