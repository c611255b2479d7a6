/*
 * Builds a one-line text field from an outline, a text child and a hidden caret, and hands out the
 * child's text through GetValue. BuildParts runs once from the constructor and takes the field's
 * height from the text's font, so the font is set before the heights are read. The parts follow
 * the field through their alignment rules.
 */
#include "engine/Gui/MAVOCompTextEntry.h"

#include "engine/Gui/MAVOCompFrame.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/System/mavokelregistrationmanager.h"

MAVO_DEFINE_CREATE(CMAVOCompTextEntry)

void CMAVOCompTextEntry::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUIAutoIcon::ms_classId, nullptr);
}

CMAVOCompTextEntry::CMAVOCompTextEntry(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUIAutoIcon(parent, registration) {
  BuildParts();
}

int CMAVOCompTextEntry::OnEvent(CAMAVOEvent*) { return 0; }

void CMAVOCompTextEntry::BuildParts() {
  SetColour(NiColorRGBA(0.6f, 0.0f, 0.0f, 1.0f), MAVO_GUI_ALLCORNERS);
  SetHoverColour(NiColorRGBA(0.8f, 0.0f, 0.0f, 1.0f), MAVO_GUI_ALLCORNERS);

  auto* outline = static_cast<CMAVOCompFrame*>(CMAVOCompFrame::Create(this));
  outline->SetOffset(0.0f);
  outline->SetColour(NiColorRGBA(0.3f, 0.0f, 0.0f, 1.0f));

  text = static_cast<CMAVOGUIText*>(CMAVOGUIText::Create(this));
  text->alignarea = MAVO_ALIGN_LEFT | MAVO_ALIGN_EXPAND_RIGHT | MAVO_ALIGN_PERCENT_HEIGHT;
  text->SetFont(kMAVOCompFont);
  text->rectposition = CMAVOGUIArea(0.0f, 0.0f, 0.0f, static_cast<f32>(text->GetFontHeight()));
  // Centres the line: with a font 16 high the field is 24 high, and the text's y is 12 - 8 = 4.
  text->rectpercent = CMAVOGUIRect(0.0f, 0.0f, 50.0f, 0.0f);
  text->rectalign = CMAVOGUIRect();
  text->spaceWidth = 3;
  text->SetColour(NiColorRGBA(1.0f, 1.0f, 0.0f, 0.8f), MAVO_GUI_ALLCORNERS);
  text->flag = MAVO_GUI_IGNORE_COLLISION;
  text->clip = 1;
  rectposition.h = static_cast<f32>(text->GetFontHeight() + 8);
  // The value starts empty.
  text->SetText("");
  text->BuildGlyphs();

  caret = static_cast<CMAVOGUIPoly*>(CMAVOGUIPoly::Create(this));
  caret->rectposition = CMAVOGUIArea(0.0f, 0.0f, 2.0f, 2.0f);
  caret->SetColour(NiColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), MAVO_GUI_ALLCORNERS);
  caret->alignarea = MAVO_ALIGN_EXPAND_TOP | MAVO_ALIGN_EXPAND_BOTTOM;
  // Keeps the caret 2 clear of the top and bottom: 20 high in a field of 24.
  caret->rectalign = CMAVOGUIRect(0.0f, 0.0f, 2.0f, -2.0f);
  caret->SetVisible(false);
}

const char* CMAVOCompTextEntry::GetValue() const {
  // A missing child and a null text both end as an empty string, so callers get no null.
  const char* value = text != nullptr ? text->GetText() : nullptr;
  return value != nullptr ? value : "";
}
