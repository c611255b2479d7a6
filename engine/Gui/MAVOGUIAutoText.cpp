/*
 * Gives a polygon text and an effect polygon the same button behaviour through one template over
 * either base. Setters and events change the flags and colour sets in looks; ApplyLook then picks
 * the set to show and writes the drawn colours, and MarkColoursChanged tells the base to hand them
 * over. The twins add their keyword tables, their class registration and SetSwitch.
 */
#include "engine/Gui/MAVOGUIAutoText.h"

#include <iterator>

#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

// The looks' keywords of a button class, in table order; a table per class.
template <class T>
constexpr MAVOScriptKeyword kLookKeywords[] = {
    {"hover", MAVOGUILookWords<T>::Hover},       {"disabled", MAVOGUILookWords<T>::Disabled},
    {"selected", MAVOGUILookWords<T>::Selected}, {"radio", MAVOGUILookWords<T>::Radio},
    {"toggle", MAVOGUILookWords<T>::Toggle},     {"disable", MAVOGUILookWords<T>::Disable},
    {"switch", MAVOGUILookWords<T>::Switch},
};
// Sized from the keyword list plus one zeroed entry, so a keyword added above grows the table by
// itself.
MAVOKelScriptMethod s_textMethods[std::size(kLookKeywords<CMAVOGUIAutoText>) + 1] = {};
MAVOKelScriptMethod s_iconMethods[std::size(kLookKeywords<CMAVOGUIAutoIcon>) + 1] = {};

}  // namespace

// ---- What the twins share ----------------------------------------------------------

template <class Base>
void CMAVOGUIButton<Base>::ApplyLook() {
  // The source colours are read and not written back, so repeated calls do not compound the alpha:
  // a corner alpha of 0.8 on an item at 0.5 is drawn at 0.4 every time.
  const NiColorRGBA* source = looks.Shown(this->m_akCorners);
  for (u32 i = 0; i < 4; ++i) {
    this->m_akDrawn[i] = source[i];
    this->m_akDrawn[i].a = source[i].a * this->alpha;
  }
  MarkColoursChanged();
}

template <class Base>
void CMAVOGUIButton<Base>::SetDisabledColour(const NiColorRGBA& colour, u32 corner) {
  CMAVOGUILooks::SetCorners(looks.disabledColours, colour, corner);
  // Setting one corner is enough to make the set exist; from then on SetDisabled has an effect.
  looks.hasDisabled = 1;
  ApplyLook();
}

template <class Base>
void CMAVOGUIButton<Base>::SetHoverColour(const NiColorRGBA& colour, u32 corner) {
  CMAVOGUILooks::SetCorners(looks.hoverColours, colour, corner);
  looks.hasHover = 1;
  ApplyLook();
}

template <class Base>
void CMAVOGUIButton<Base>::SetSelectedColour(const NiColorRGBA& colour, u32 corner) {
  CMAVOGUILooks::SetCorners(looks.selectedColours, colour, corner);
  looks.hasSelected = 1;
  ApplyLook();
}

template <class Base>
void CMAVOGUIButton<Base>::SetLook(bool on) {
  // Without selected colours the flag stays as it is, so a toggle given none does not flip.
  if (looks.hasSelected == 0 || (looks.selected != 0) == on) return;
  looks.selected = on ? 1 : 0;
  ApplyLook();
}

template <class Base>
void CMAVOGUIButton<Base>::SetDisabled(bool on) {
  if (looks.hasDisabled == 0 || (looks.disabled != 0) == on) return;
  looks.disabled = on ? 1 : 0;
  ApplyLook();
}

template <class Base>
int CMAVOGUIButton<Base>::OnEvent(CAMAVOEvent* event) {
  // A non-zero answer from the base ends the event here: neither the hover nor the selected look
  // changes.
  if (Base::OnEvent(event) != 0) return 1;
  bool hoverChanged = false;
  bool flip = false;
  const int result = looks.OnEvent(event, &hoverChanged, &flip);
  if (hoverChanged) {
    looks.hover = looks.hover != 0 ? 0 : 1;
    ApplyLook();
  }
  // Unlike the hover flag, which flips with or without hover colours, the selected one goes
  // through SetLook and so needs its colours to exist.
  if (flip) SetLook(looks.selected == 0);
  return result;
}

template <class Base>
int CMAVOGUIButton<Base>::WriteScript(CMAVOKelScriptWriter* writer) {
  Base::WriteScript(writer);
  looks.Write(writer);
  return 1;
}

// The member bodies are in this source file, so each base needs its instantiation here for other
// files to link.
template class CMAVOGUIButton<CMAVOGUIPolyText>;
template class CMAVOGUIButton<CMAVOGUIFXPoly>;

// ---- Auto text -------------------------------------------------------------------

MAVO_DEFINE_CREATE(CMAVOGUIAutoText)

void CMAVOGUIAutoText::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUIPolyText::ms_classId, s_textMethods);
}

void CMAVOGUIAutoText::RegisterWords() { MAVORegisterScriptWords(s_textMethods, kLookKeywords<CMAVOGUIAutoText>); }

CMAVOGUIAutoText::CMAVOGUIAutoText(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUIButton<CMAVOGUIPolyText>(parent, registration) {}

void CMAVOGUIAutoText::SetSwitch(const CMAVOString& page, const CMAVOString& item) {
  looks.switchPage = page;
  looks.switchItem = item;
}

// ---- Auto icon -------------------------------------------------------------------

MAVO_DEFINE_CREATE(CMAVOGUIAutoIcon)

void CMAVOGUIAutoIcon::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUIFXPoly::ms_classId, s_iconMethods);
}

void CMAVOGUIAutoIcon::RegisterWords() { MAVORegisterScriptWords(s_iconMethods, kLookKeywords<CMAVOGUIAutoIcon>); }

CMAVOGUIAutoIcon::CMAVOGUIAutoIcon(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUIButton<CMAVOGUIFXPoly>(parent, registration) {}

void CMAVOGUIAutoIcon::SetSwitch(const CMAVOString& page, const CMAVOString& item) {
  looks.switchPage = page;
  if (item.Length() != 0) looks.switchItem = item;
}
