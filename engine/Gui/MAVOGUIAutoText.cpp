#include "engine/Gui/MAVOGUIAutoText.h"

#include <iterator>

#include "engine/Controller/MAVOControllerRegistration.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

// Seven keywords and the end entry, per class.
MAVOKelScriptMethod s_textMethods[8] = {};
MAVOKelScriptMethod s_iconMethods[8] = {};

template <class T>
void RegisterLookWords(MAVOKelScriptMethod* table) {
  using W = MAVOGUILookWords<T>;
  static const MAVOControllerKeyword kKeywords[] = {
      {"hover", W::Hover},   {"disabled", W::Disabled}, {"selected", W::Selected}, {"radio", W::Radio},
      {"toggle", W::Toggle}, {"disable", W::Disable},   {"switch", W::Switch},
  };
  MAVORegisterControllerWords(table, kKeywords, std::size(kKeywords), nullptr, 0);
}

}  // namespace

// ---- What the twins share ----------------------------------------------------------

template <class Base>
void CMAVOGUIButton<Base>::ApplyLook() {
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
  if (Base::OnEvent(event) != 0) return 1;
  bool hoverChanged = false;
  bool flip = false;
  const int result = looks.OnEvent(event, &hoverChanged, &flip);
  if (hoverChanged) {
    looks.hover = looks.hover != 0 ? 0 : 1;
    ApplyLook();
  }
  if (flip) SetLook(looks.selected == 0);
  return result;
}

template <class Base>
int CMAVOGUIButton<Base>::WriteScript(CMAVOKelScriptWriter* writer) {
  Base::WriteScript(writer);
  looks.Write(writer);
  return 1;
}

template class CMAVOGUIButton<CMAVOGUIPolyText>;
template class CMAVOGUIButton<CMAVOGUIFXPoly>;

// ---- Auto text -------------------------------------------------------------------

CMAVOKel* CMAVOGUIAutoText::Create(CMAVOKelChildList* parent) {
  return MAVO_NEW CMAVOGUIAutoText(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
}

void CMAVOGUIAutoText::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUIPolyText::ms_classId, s_textMethods);
}

void CMAVOGUIAutoText::RegisterWords() { RegisterLookWords<CMAVOGUIAutoText>(s_textMethods); }

CMAVOGUIAutoText::CMAVOGUIAutoText(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUIButton<CMAVOGUIPolyText>(parent, registration) {}

void CMAVOGUIAutoText::SetSwitch(const CMAVOString& page, const CMAVOString& item) {
  looks.switchPage = page;
  looks.switchItem = item;
}

// ---- Auto icon -------------------------------------------------------------------

CMAVOKel* CMAVOGUIAutoIcon::Create(CMAVOKelChildList* parent) {
  return MAVO_NEW CMAVOGUIAutoIcon(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
}

void CMAVOGUIAutoIcon::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUIFXPoly::ms_classId, s_iconMethods);
}

void CMAVOGUIAutoIcon::RegisterWords() { RegisterLookWords<CMAVOGUIAutoIcon>(s_iconMethods); }

CMAVOGUIAutoIcon::CMAVOGUIAutoIcon(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUIButton<CMAVOGUIFXPoly>(parent, registration) {}

void CMAVOGUIAutoIcon::SetSwitch(const CMAVOString& page, const CMAVOString& item) {
  looks.switchPage = page;
  if (item.Length() != 0) looks.switchItem = item;
}
