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

// The drawn colours of the look shown, alpha times the item's.
void ShowLook(const CMAVOGUILooks& looks, const NiColorRGBA* normal, f32 alpha, NiColorRGBA* drawn) {
  const NiColorRGBA* source = looks.Shown(normal);
  for (u32 i = 0; i < 4; ++i) {
    drawn[i] = source[i];
    drawn[i].a = source[i].a * alpha;
  }
}

}  // namespace

// ---- Auto text -------------------------------------------------------------------

CMAVOKel* CMAVOGUIAutoText::Create(CMAVOKelChildList* parent) {
  return MAVO_NEW CMAVOGUIAutoText(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
}

void CMAVOGUIAutoText::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUIPolyText::ms_classId, s_textMethods);
}

void CMAVOGUIAutoText::RegisterWords() { RegisterLookWords<CMAVOGUIAutoText>(s_textMethods); }

CMAVOGUIAutoText::CMAVOGUIAutoText(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUIPolyText(parent, registration) {}

void CMAVOGUIAutoText::ApplyLook() {
  ShowLook(looks, m_akCorners, alpha, m_akDrawn);
  m_bColoursDirty = 1;
}

void CMAVOGUIAutoText::SetDisabledColour(const NiColorRGBA& colour, u32 corner) {
  CMAVOGUILooks::SetCorners(looks.disabledColours, colour, corner);
  looks.hasDisabled = 1;
  ApplyLook();
}

void CMAVOGUIAutoText::SetHoverColour(const NiColorRGBA& colour, u32 corner) {
  CMAVOGUILooks::SetCorners(looks.hoverColours, colour, corner);
  looks.hasHover = 1;
  ApplyLook();
}

void CMAVOGUIAutoText::SetSelectedColour(const NiColorRGBA& colour, u32 corner) {
  CMAVOGUILooks::SetCorners(looks.selectedColours, colour, corner);
  looks.hasSelected = 1;
  ApplyLook();
}

void CMAVOGUIAutoText::SetLook(bool on) {
  if (looks.hasSelected == 0 || (looks.selected != 0) == on) return;
  looks.selected = on ? 1 : 0;
  ApplyLook();
}

void CMAVOGUIAutoText::SetDisabled(bool on) {
  if (looks.hasDisabled == 0 || (looks.disabled != 0) == on) return;
  looks.disabled = on ? 1 : 0;
  ApplyLook();
}

void CMAVOGUIAutoText::SetSwitch(const CMAVOString& page, const CMAVOString& item) {
  looks.switchPage = page;
  looks.switchItem = item;
}

int CMAVOGUIAutoText::OnEvent(CAMAVOEvent* event) {
  if (CMAVOGUIPolyText::OnEvent(event) != 0) return 1;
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

int CMAVOGUIAutoText::WriteScript(CMAVOKelScriptWriter* writer) {
  CMAVOGUIPolyText::WriteScript(writer);
  looks.Write(writer);
  return 1;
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
    : CMAVOGUIFXPoly(parent, registration) {}

void CMAVOGUIAutoIcon::ApplyLook() {
  ShowLook(looks, m_akCorners, alpha, m_akDrawn);
  m_bColoursChanged = 1;
}

void CMAVOGUIAutoIcon::SetDisabledColour(const NiColorRGBA& colour, u32 corner) {
  CMAVOGUILooks::SetCorners(looks.disabledColours, colour, corner);
  looks.hasDisabled = 1;
  ApplyLook();
}

void CMAVOGUIAutoIcon::SetHoverColour(const NiColorRGBA& colour, u32 corner) {
  CMAVOGUILooks::SetCorners(looks.hoverColours, colour, corner);
  looks.hasHover = 1;
  ApplyLook();
}

void CMAVOGUIAutoIcon::SetSelectedColour(const NiColorRGBA& colour, u32 corner) {
  CMAVOGUILooks::SetCorners(looks.selectedColours, colour, corner);
  looks.hasSelected = 1;
  ApplyLook();
}

void CMAVOGUIAutoIcon::SetLook(bool on) {
  if (looks.hasSelected == 0 || (looks.selected != 0) == on) return;
  looks.selected = on ? 1 : 0;
  ApplyLook();
}

void CMAVOGUIAutoIcon::SetDisabled(bool on) {
  if (looks.hasDisabled == 0 || (looks.disabled != 0) == on) return;
  looks.disabled = on ? 1 : 0;
  ApplyLook();
}

void CMAVOGUIAutoIcon::SetSwitch(const CMAVOString& page, const CMAVOString& item) {
  looks.switchPage = page;
  // The icon keeps its item when the line names none.
  if (item.Length() != 0) looks.switchItem = item;
}

int CMAVOGUIAutoIcon::OnEvent(CAMAVOEvent* event) {
  if (CMAVOGUIFXPoly::OnEvent(event) != 0) return 1;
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

int CMAVOGUIAutoIcon::WriteScript(CMAVOKelScriptWriter* writer) {
  CMAVOGUIFXPoly::WriteScript(writer);
  looks.Write(writer);
  return 1;
}
