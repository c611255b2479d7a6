// The script-built buttons: the auto text (a polygon text) and the auto
// icon (an effect polygon), each with the looks of CMAVOGUILooks. A click
// flips a toggle's selected look whatever input made it; a disabled button
// consumes clicks and refuses focus; "switch" names the page and the item a
// click leads to (read by the page switch and the page logic).
//
// Script keywords of both (besides their bases'): hover, disabled, selected
// (corner, r, g, b, a), radio, toggle, disable (an integer each), switch
// (page, item). The twins differ in one point: a switch line with an empty
// item empties the text's item but keeps the icon's.
#pragma once

#include "engine/Gui/MAVOGUIFXPoly.h"
#include "engine/Gui/MAVOGUILooks.h"
#include "engine/Gui/MAVOGUIPolyText.h"

class CMAVOGUIAutoText : public CMAVOGUIPolyText {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CMAVOGUIAutoText(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);

  int OnEvent(CAMAVOEvent* event) override;
  int WriteScript(CMAVOKelScriptWriter* writer) override;
  int RefusesFocus() override { return looks.disabled != 0 ? 1 : 0; }
  // The look's colours (the text's colour operation).
  void ApplyColours() override { ApplyLook(); }
  virtual void SetDisabledColour(const NiColorRGBA& colour, u32 corner);
  virtual void SetHoverColour(const NiColorRGBA& colour, u32 corner);
  virtual void SetSelectedColour(const NiColorRGBA& colour, u32 corner);

  void ApplyLook();
  // Each only when its colour set exists and the flag changes.
  void SetLook(bool selected);
  void SetDisabled(bool disabled);
  void SetSwitch(const CMAVOString& page, const CMAVOString& item);

  CMAVOGUILooks looks;
};

class CMAVOGUIAutoIcon : public CMAVOGUIFXPoly {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CMAVOGUIAutoIcon(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);

  int OnEvent(CAMAVOEvent* event) override;
  int WriteScript(CMAVOKelScriptWriter* writer) override;
  int RefusesFocus() override { return looks.disabled != 0 ? 1 : 0; }
  // The look's colours (the polygon's colour operation).
  void ColourChanged() override { ApplyLook(); }
  virtual void SetDisabledColour(const NiColorRGBA& colour, u32 corner);
  virtual void SetHoverColour(const NiColorRGBA& colour, u32 corner);
  virtual void SetSelectedColour(const NiColorRGBA& colour, u32 corner);

  void ApplyLook();
  void SetLook(bool selected);
  void SetDisabled(bool disabled);
  void SetSwitch(const CMAVOString& page, const CMAVOString& item);

  CMAVOGUILooks looks;
};
