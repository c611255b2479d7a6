// The game context the track editor runs under, named "mainloop" by the
// editor's scripts. In its first frame it rebuilds track manager 1 once;
// each frame it ends the frame like every game context, except while a test
// drive runs (the race context ends the frames then); when the piece editor
// asks to quit, it deletes the editor, frees what the editor and its test
// drives loaded and starts the front end again.
#pragma once

#include "engine/Game/mavocontextgame.h"

class CZMContextBodgeEditor : public CMAVOContextGame {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMContextBodgeEditor(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMContextBodgeEditor() override = default;

  // The rebuild once, then the quit request: 3 after quitting, else 0.
  int PreStage1(u32 argument) override;
  // Waits for the renderer. The frame the editor is launched in ran its
  // scripts inside the front end's step, which then ended that frame's
  // update walk: the editor's objects (its screen, the view) have had no
  // update yet, and would be drawn unplaced. The context runs its own
  // update walk first in that frame.
  int PreStage2(u32 argument) override;
  // Ends the frame unless a test drive runs; 0.
  int PostStage2(u32 argument) override;

  // Deletes the editor (every child), frees the cars' and the editor's
  // resources and brings the front end back.
  virtual void Quit();
  // The loading screen, the front-end script, and the loading context
  // deleted: what quitting ends with.
  static void RestartFrontEnd();

  u32 rebuildPending = 1;
};
