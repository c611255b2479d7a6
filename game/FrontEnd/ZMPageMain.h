// The main menu's logic: a slider of entries ("main_slider1") leading to
// the one-player and multiplayer games, the track editor and the other
// menus. It stores the number of players in the race set-up, asks before it
// starts the track editor (a "Yes" starts it, a "No" brings the menu
// back), enables the multiplayer entry only while pads are in ports 0 and
// 1, and, when the player comes back with unsaved settings and auto-save
// on, saves them once per visit through the automatic load and save page
// (ZMAutoSaveLoadHooks).
//
// No script keywords.
#pragma once

#include "game/FrontEnd/ZMPageHandler.h"

class CZMPageMain : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Stage mask 1: the per-frame steps run from construction on.
  CZMPageMain(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPageMain() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  int PreStage1(u32 argument) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;

  // The id the multiplayer entry has while it is disabled.
  static constexpr s32 kDisabledId = 9999999;

  u32 question = 0;  // the message box's yes id while the question is open
  u32 autoSaveStarted = 0;
  u32 autoSaveDone = 0;
  s32 frameCounter = 0;

 private:
  int OnClick(CMAVOGUI* item);
  void AnswerQuestion(s32 id);
  void UpdateMultiplayerEntry();
};
