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

// What the twins share, over their base (the polygon text or the effect
// polygon, both with corner colours, drawn colours and an alpha).
template <class Base>
class CMAVOGUIButton : public Base {
 public:
  CMAVOGUIButton(CMAVOKelChildList* parent, CMAVOKelRegistration* registration) : Base(parent, registration) {}

  // The event target first; then the looks.
  int OnEvent(CAMAVOEvent* event) override;
  int WriteScript(CMAVOKelScriptWriter* writer) override;
  int RefusesFocus() override { return looks.disabled != 0 ? 1 : 0; }
  virtual void SetDisabledColour(const NiColorRGBA& colour, u32 corner);
  virtual void SetHoverColour(const NiColorRGBA& colour, u32 corner);
  virtual void SetSelectedColour(const NiColorRGBA& colour, u32 corner);

  // The drawn colours of the look shown, alpha times the item's, flagged
  // for the next frame.
  void ApplyLook();
  // Each only when its colour set exists and the flag changes.
  void SetLook(bool selected);
  void SetDisabled(bool disabled);

  CMAVOGUILooks looks;

 protected:
  // The base's flag that hands the drawn colours over at the next frame.
  virtual void MarkColoursChanged() = 0;
};

class CMAVOGUIAutoText : public CMAVOGUIButton<CMAVOGUIPolyText> {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CMAVOGUIAutoText(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // The look's colours (the text's colour operation).
  void ApplyColours() override { ApplyLook(); }
  // An empty item empties the switch item.
  void SetSwitch(const CMAVOString& page, const CMAVOString& item);

 protected:
  void MarkColoursChanged() override { m_bColoursDirty = 1; }
};

class CMAVOGUIAutoIcon : public CMAVOGUIButton<CMAVOGUIFXPoly> {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CMAVOGUIAutoIcon(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // The look's colours (the polygon's colour operation).
  void ColourChanged() override { ApplyLook(); }
  // An empty item keeps the switch item.
  void SetSwitch(const CMAVOString& page, const CMAVOString& item);

 protected:
  void MarkColoursChanged() override { m_bColoursChanged = 1; }
};
