// The custom soundtrack page ("opt_sound_page_other"): the disc's music,
// the tracks of the front end's music plug-in, one entry each, the playing
// one selected; a click plays that track from then on (until the program
// ends: nothing is saved). "customsound_but1" goes back.
//
// No script keywords.
#pragma once

#include "game/FrontEnd/ZMPageHandler.h"

class CMAVOPluginMusic;

class CZMPageCustomSound : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMPageCustomSound(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
      : CZMPageHandler(parent, registration) {}
  ~CZMPageCustomSound() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  // Keeps the handler's stage bit while the page is shown; nothing else.
  int PreStage1(u32) override { return 0; }
  void SlideIn() override;
  void SlideOut(s32 tag) override;

  // The first live music plug-in (the front end's), or null.
  static CMAVOPluginMusic* Music();

 private:
  void FillList();
  void PlayTrack(s32 index);
  void SlideButton(bool in, s32 tag);
};
