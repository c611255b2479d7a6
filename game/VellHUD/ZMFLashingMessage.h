// A one-line message in the middle of a GUI item ("NEW LAP RECORD!") that
// rises slowly and fades out over a few seconds of game time, then removes
// itself together with its text. The message lives in the object tree (the
// HUD makes it as its own child); the text it shows is a new GUI text made
// as a child of the item it is shown on, watched through a self-clearing
// link, so a text deleted with its item ends the message at its next
// update without being touched.
#pragma once

#include "engine/System/mavokel.h"

class CMAVOGUI;
class CMAVOGUIText;
class CMAVOKelReference;

class CZMFlashingMessage : public CMAVOKel {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Rises by this many screen units a second.
  static constexpr f32 kRiseSpeed = 32.0f;

  // No text yet; only pre-stage 1 runs.
  CZMFlashingMessage(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Deletes the text when it still exists.
  ~CZMFlashingMessage() override;

  // Makes the text (key in the font) under the item, centred across it with
  // its top edge at the item's middle, invisible until the first update,
  // and starts a fade of the given seconds. A second call replaces the text.
  // Without an item nothing is made, and the message ends at its update.
  void Show(CMAVOGUI* parent, const char* key, const char* font, f32 seconds);
  // The text shown, null once it was deleted (or never made).
  CMAVOGUIText* GetText() const;

  // One frame: 1 (delete the message) once the text is gone or the time has
  // run out; else the text rises and fades, and 0.
  int PreStage1(u32 argument) override;

  f32 duration = 0.0f;
  f32 remaining = 0.0f;

 private:
  CMAVOKelReference* m_text = nullptr;
};
