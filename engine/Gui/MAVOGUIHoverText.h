// The hover text: a GUI text with looks. Besides its normal colours it may
// hold hover, selected and disabled colour sets, shown by the priority
// disabled, hover, selected, normal. The pointer entering and leaving
// switches the hover look, a click flips the selected look of a toggle, and
// owners select or disable it. A look whose colours were never given cannot
// be switched on.
//
// Script keywords (besides the text's): hover, selected, disabled (each a
// colour r, g, b, a for all corners), toggle and disable (an integer each).
#pragma once

#include "engine/Gui/MAVOGUIText.h"

class CMAVOGUIHoverText : public CMAVOGUIText {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CMAVOGUIHoverText(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOGUIHoverText() override = default;

  // Pointer enter and leave switch the hover look; a click is consumed
  // while disabled and flips a toggle (select inputs 1 and 3 only), unless
  // the event target handled it.
  int OnEvent(CAMAVOEvent* event) override;
  int WriteScript(CMAVOKelScriptWriter* writer) override;
  // Non-zero while disabled: focus moves pass over the item.
  int RefusesFocus() override;
  // The drawn colours from the look shown (the text's colour operation).
  void ApplyColours() override;
  virtual void SetDisabledColour(const NiColorRGBA& colour, u32 corner);
  virtual void SetHoverColour(const NiColorRGBA& colour, u32 corner);
  virtual void SetSelectedColour(const NiColorRGBA& colour, u32 corner);

  // The drawn colours from the look shown.
  void ApplyLook();
  // Each only when its colour set exists and the flag changes.
  void SetLook(bool selected);
  void SetHover(bool on);
  void SetDisabled(bool on);

  static int ScriptHover(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptDisabled(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSelected(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptToggle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptDisable(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  u32 hover = 0;
  u32 hasHover = 0;
  u32 hasDisabled = 0;
  u32 hasSelected = 0;
  u32 toggle = 0;
  u32 radio = 0;
  u32 disabled = 0;
  u32 selected = 0;
  NiColorRGBA disabledColours[4];
  NiColorRGBA hoverColours[4];
  NiColorRGBA selectedColours[4];
};
