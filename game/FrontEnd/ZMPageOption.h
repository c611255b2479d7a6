// The options menu: a carousel list ("option_slider1") rebuilt at every
// showing, whose entries lead to the game, sound, controls, records,
// memory-card, language and user-cheats pages. The language entry is there
// only while the script value `pal` is non-zero; the user-cheats entry is
// locked (id 0) while cheat 6 is off. The entry chosen last is selected
// again when the menu comes back. The custom soundtrack page is removed
// when the host offers no choice of music (no music plug-in, or one with
// fewer than two tracks).
//
// No script keywords.
#pragma once

#include "game/FrontEnd/ZMPageHandler.h"

class CZMPageOption : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMPageOption(CMAVOKelChildList* parent, CMAVOKelRegistration* registration) : CZMPageHandler(parent, registration) {}
  ~CZMPageOption() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;

  // The list position of the entry chosen last.
  s32 rememberedPosition = 0;

 private:
  void RebuildList();
  int OnClick(CMAVOGUI* item);
};
