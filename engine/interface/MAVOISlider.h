// The slider: the carousel list of the front end. A script object bound to
// the GUI item (the window) whose event target names it. The window's
// "slider_slab" holds the items in child order; the selected one glides to
// the middle of the window by an eighth of the distance a frame, items fade
// out towards the window's ends, the selection may wrap, and "arrow_u" and
// "arrow_d" show whether there is more to either side. Every navigation
// event is followed by GUI event 24.
//
// Script keywords: settings (vertical, spacing, fade, unused), wrap, fixed,
// slab_align (align_top: a list that fits starts at the window's start,
// align_bottom: ends at its end; otherwise centred; vertical sliders only).
#pragma once

#include "engine/System/mavokelscript.h"

class CMAVOGUI;
class CMAVOKelReference;

class CMAVOISlider : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  // Idle (both stage masks 0) until the pointer enters the window.
  CMAVOISlider(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOISlider() override;

  // Binds, then navigation and pointer enter and leave; always 0.
  int OnEvent(CAMAVOEvent* event) override;
  // The layout; once it rests after the pointer left, the slider idles.
  int PreStage1(u32 argument) override;

  // Places the slab and the items; non-zero when at rest.
  int Layout();
  // Clamps, selects, snaps the slab and lays out.
  void SetSelection(s32 n);
  void SelectItem(s32 index);
  // The n-th item of the slab; null outside 0 .. N - 1.
  CMAVOGUI* GetItem(s32 n) const;
  // The number of items (the slab's children; 0 without a slab).
  s32 GetCount() const;

  CMAVOGUI* GetWindow() const;
  CMAVOGUI* GetSlab() const;
  CMAVOGUI* GetArrowUp() const;
  CMAVOGUI* GetArrowDown() const;

  static int ScriptSettings(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptWrap(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptFixed(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSlabAlign(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  s32 slabAlign = 0;
  u32 left = 0;
  s32 selected = 0;
  f32 fade = 0.25f;
  f32 spacing = 64.0f;
  u32 vertical = 1;
  u32 hovered = 0;
  u32 wrap = 0;
  u32 fixed = 0;

 private:
  // Position along the axis (rectposition), layout position and length.
  f32& Position(CMAVOGUI* item) const;
  f32 LayoutPosition(const CMAVOGUI* item) const;
  f32 Length(const CMAVOGUI* item) const;
  void ShowArrows(bool up, bool down);
  // The wrap's slab shift, then the window's passes and the layout.
  void Wrap(f32 shift, s32 index);
  void Navigate(s32 direction);

  CMAVOKelReference* m_window = nullptr;
  CMAVOKelReference* m_arrowUp = nullptr;
  CMAVOKelReference* m_arrowDown = nullptr;
  CMAVOKelReference* m_slab = nullptr;
};
