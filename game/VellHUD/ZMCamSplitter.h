// The screen overlay that frames the race views: two letterbox bars that
// slide in over the picture outside the racing phases, the lines between
// two or four split views, the "Start" prompt of the track preview and the
// "Laps" label. It owns no graphics: it finds the parts in the GUI icon
// named "camsplitter" that the race GUI script provides, and moves or shows
// them. Every in-race HUD makes one as its child and sets its bar speed,
// its target bar height and its split lines; several HUDs drive the same
// parts with the same targets, so they agree.
#pragma once

#include "engine/System/mavokelscript.h"

class CMAVOGUI;
class CMAVOKelReference;

class CZMCamSplitter : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Frames of the preview before "Start" may show.
  static constexpr u32 kStartPromptFrames = 10;

  // Finds the overlay's parts and hides the lines, the prompt, "Laps" and
  // the bars; without "camsplitter" the object only counts frames.
  CZMCamSplitter(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMCamSplitter() override;

  // One frame with the race phase; always 0.
  int PreStage1(u32 argument) override;

  CMAVOGUI* GetBarTop() const;
  CMAVOGUI* GetBarBottom() const;
  CMAVOGUI* GetSplit2() const;
  CMAVOGUI* GetSplit4() const;
  CMAVOGUI* GetStartPrompt() const;
  // "Laps" under the overlay icon, looked up on each use (null: none).
  CMAVOGUI* FindLaps() const;
  // The split lines shown or hidden (an absent line is skipped).
  void ShowSplitLines(bool two, bool four);
  // Shows "Laps"; a text label reads the word "Laps" of the current
  // language with the race's lap count ("Laps: 3"), so that the preview
  // says how long the race is.
  void ShowLaps();

  u32 frameCount = 0;
  f32 targetHeight = 0.0f;
  f32 barSpeed = 0.1f;

 private:
  enum : u32 { kBarTop, kBarBottom, kSplit2, kSplit4, kStartPrompt, kOverlay, kPartCount };
  CMAVOGUI* Part(u32 index) const;
  CMAVOKelReference* m_parts[kPartCount] = {};
};
