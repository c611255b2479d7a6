/*
 * Turns the keywords of a dialog's script into controls stacked down the window's client area. The
 * handlers read their arguments from the reader, take the dialog being parsed from it and place
 * controls at rowPosition, the shared running height at which the next row starts. AddRow makes
 * the labelled kinds and threads the pad links through them; splitters, cameras, lists and radio
 * groups are made in their own handlers. Radio rows and list entries need a group or list opened
 * before them, and OnScriptParsed closes what the script left open.
 */
#include "engine/Gui/MAVOCompDialog.h"

#include <cmath>
#include <iterator>

#include "engine/Gui/MAVOCompBar.h"
#include "engine/Gui/MAVOCompFrame.h"
#include "engine/Gui/MAVOCompListBox.h"
#include "engine/Gui/MAVOCompTextEntry.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUICamera.h"
#include "engine/Gui/MAVOGUIHoverText.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptArgs.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

const NiColorRGBA kLabel(1.0f, 1.0f, 1.0f, 0.5f);
const NiColorRGBA kLabelDisabled(1.0f, 1.0f, 1.0f, 0.25f);
const NiColorRGBA kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const NiColorRGBA kRadio(1.0f, 1.0f, 0.0f, 0.5f);
const NiColorRGBA kRadioSelected(1.0f, 1.0f, 0.0f, 0.9f);
const NiColorRGBA kToggle(0.0f, 1.0f, 0.0f, 0.5f);
const NiColorRGBA kToggleSelected(0.0f, 1.0f, 0.0f, 0.9f);

// The window's height below the last row.
constexpr f32 kRowMargin = 26.0f;

CMAVOCompDialog* Current(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOCompDialog*>(reader->GetCurrentObject());
}

// "id, text".
bool ReadIdText(CMAVOCacheKelScriptCreator* reader, s32& rowId, CMAVOString& text) {
  // Reading stops at the first piece that fails, so rowId may already be written when the result
  // is false; callers use the values only on true.
  return MAVOReadArgInt(reader, rowId) && MAVOReadArgComma(reader) && MAVOReadArgString(reader, text);
}

// "id, min, max, text"; a range that is not one is reported (the row is
// still made; the bar keeps it at min).
bool ReadSliderRow(CMAVOCacheKelScriptCreator* reader, s32& rowId, f32& min, f32& max, CMAVOString& text) {
  // Kept before anything is read, so that a bad range is reported at the row's first argument and
  // not behind its text.
  CMAVOToken* start = reader->GetCursor();
  if (!MAVOReadArgInt(reader, rowId) || !MAVOReadArgComma(reader) || !MAVOReadArgFloat(reader, min) ||
      !MAVOReadArgComma(reader) || !MAVOReadArgFloat(reader, max) || !MAVOReadArgComma(reader) ||
      !MAVOReadArgString(reader, text)) {
    return false;
  }
  // Written as a negated comparison so that a NaN on either side is caught too; a test for max at
  // or below min would let it pass. The isfinite tests add the infinities: 0 to infinity passes
  // the first test and fails the last. Equal ends, such as 5 and 5, are reported as well.
  if (!(max > min) || !std::isfinite(min) || !std::isfinite(max)) reader->ReportError(start, "A max above the min");
  return true;
}

}  // namespace

MAVO_DEFINE_CREATE(CMAVOCompDialog)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kKeywords[] = {
    {"button", CMAVOCompDialog::ScriptButton},
    {"toggle", CMAVOCompDialog::ScriptToggle},
    {"textentry", CMAVOCompDialog::ScriptTextEntry},
    {"slider", CMAVOCompDialog::ScriptSlider},
    {"sliderentry", CMAVOCompDialog::ScriptSliderEntry},
    {"blank", CMAVOCompDialog::ScriptBlank},
    {"splitter", CMAVOCompDialog::ScriptSplitter},
    {"radiostart", CMAVOCompDialog::ScriptRadioStart},
    {"radio", CMAVOCompDialog::ScriptRadio},
    {"radioend", CMAVOCompDialog::ScriptRadioEnd},
    {"liststart", CMAVOCompDialog::ScriptListStart},
    {"listentry", CMAVOCompDialog::ScriptListEntry},
    {"listend", CMAVOCompDialog::ScriptListEnd},
    {"camera", CMAVOCompDialog::ScriptCamera},
};
MAVOKelScriptMethod s_methods[std::size(kKeywords) + 1] = {};

}  // namespace

void CMAVOCompDialog::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOCompDialogFrame::ms_classId, s_methods);
}

void CMAVOCompDialog::RegisterWords() { MAVORegisterScriptWords(s_methods, kKeywords); }

CMAVOCompDialog::CMAVOCompDialog(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOCompDialogFrame(parent, registration) {
  // The base constructor has already run Build, so clientArea exists before a row can be added.
  rowPosition = 0.0f;
  rectposition.w = 200.0f;
  m_radioGroup = CreateReference(nullptr);
  m_list = CreateReference(nullptr);
}

// The links are the dialog's own references and go with it.
CMAVOCompDialog::~CMAVOCompDialog() = default;

int CMAVOCompDialog::OnEvent(CAMAVOEvent* event) { return CMAVOCompDialogFrame::OnEvent(event); }

CMAVOGUIPage* CMAVOCompDialog::GetRadioGroup() const {
  return m_radioGroup != nullptr ? static_cast<CMAVOGUIPage*>(m_radioGroup->GetTarget()) : nullptr;
}

CMAVOCompListBox* CMAVOCompDialog::GetOpenList() const {
  return m_list != nullptr ? static_cast<CMAVOCompListBox*>(m_list->GetTarget()) : nullptr;
}

// The 26 is the frame's 22 above the client area and 1 below it, plus 3 spare: rows ending at 36
// give a height of 62, of which the client area gets 39. The height is assigned, not only raised,
// so it follows rowPosition whatever it was before.
void CMAVOCompDialog::GrowToRows() { rectposition.h = rowPosition + kRowMargin; }

// Makes the label first for every kind, since its text height is the row's height even when a
// control is added beside it. The returned object is the one that carries rowId, so callers may
// cast it to the control type of the kind they asked for.
CMAVOGUI* CMAVOCompDialog::AddRow(const char* text, s32 rowId, s32 kind) {
  const f32 y = rowPosition;
  auto* label = static_cast<CMAVOGUIHoverText*>(CMAVOGUIHoverText::Create(clientArea));
  label->id = rowId;
  label->alignarea = MAVO_ALIGN_PERCENT_WIDTH;
  label->rectposition = CMAVOGUIArea(0.0f, y, 0.0f, 0.0f);
  label->rectpercent = CMAVOGUIRect(50.0f, 0.0f, 0.0f, 0.0f);
  label->SetFont(kMAVOCompFont);
  label->spaceWidth = 3;
  label->letterGap = 1;
  label->clip = 0;
  label->name = CMAVOString(text != nullptr ? text : "");
  label->SetColour(kLabel, MAVO_GUI_ALLCORNERS);
  label->SetDisabledColour(kLabelDisabled, MAVO_GUI_ALLCORNERS);
  label->SetText(text);
  label->SetSize(static_cast<f32>(label->GetTextWidth()), static_cast<f32>(label->GetTextHeight()));

  CMAVOGUI* result = label;
  switch (kind) {
    case MAVO_ROW_BUTTON:
      label->SetHoverColour(kWhite, MAVO_GUI_ALLCORNERS);
      break;
    case MAVO_ROW_RADIO:
      label->SetColour(kRadio, MAVO_GUI_ALLCORNERS);
      label->SetSelectedColour(kRadioSelected, MAVO_GUI_ALLCORNERS);
      label->SetHoverColour(kWhite, MAVO_GUI_ALLCORNERS);
      label->radio = 1;
      if (CMAVOGUIPage* group = GetRadioGroup()) group->MoveToBack(label);
      break;
    case MAVO_ROW_TOGGLE:
      label->SetColour(kToggle, MAVO_GUI_ALLCORNERS);
      label->SetSelectedColour(kToggleSelected, MAVO_GUI_ALLCORNERS);
      label->SetHoverColour(kWhite, MAVO_GUI_ALLCORNERS);
      label->toggle = 1;
      break;
    case MAVO_ROW_TEXTENTRY:
    case MAVO_ROW_SLIDER:
    case MAVO_ROW_SLIDERENTRY: {
      // The label on the left; the control takes the row's id and the rest
      // of the width.
      label->SetColour(kWhite, MAVO_GUI_ALLCORNERS);
      label->alignarea = MAVO_ALIGN_LEFT;
      label->rectalign = CMAVOGUIRect(4.0f, 0.0f, 0.0f, 0.0f);
      // The control carries the row's id, so the label gives it up; otherwise a search by id could
      // return the label in place of the control.
      label->id = 0;
      // The control starts just behind the label, which sits 4 in from the left: with a label 60
      // wide, ending at 64, a text entry starts at 68 and a slider at 72.
      const f32 labelWidth = static_cast<f32>(label->GetTextWidth());
      CMAVOGUI* control = nullptr;
      if (kind == MAVO_ROW_TEXTENTRY) {
        control = static_cast<CMAVOGUI*>(CMAVOCompTextEntry::Create(clientArea));
        control->SetPosition(labelWidth + 8.0f, y - 4.0f);
        control->rectalign = CMAVOGUIRect(0.0f, -4.0f, 0.0f, 0.0f);
      } else if (kind == MAVO_ROW_SLIDER) {
        auto* bar = static_cast<CMAVOCompBar*>(CMAVOCompBar::Create(clientArea));
        bar->orientation = 2;
        bar->mode = MAVO_BAR_POINT;
        bar->thumb->rectposition.w = 8.0f;
        bar->thumb->rectposition.h = 20.0f;
        bar->thumb->flag = static_cast<u16>(bar->thumb->flag | MAVO_GUI_IGNORE_COLLISION);
        control = bar;
      } else {
        auto* entry = static_cast<CMAVOCompBarEntry*>(CMAVOCompBarEntry::Create(clientArea));
        entry->orientation = 2;
        entry->mode = MAVO_BAR_POINT;
        entry->thumb->rectposition.w = 8.0f;
        entry->thumb->rectposition.h = 20.0f;
        control = entry;
      }
      if (kind != MAVO_ROW_TEXTENTRY) {
        control->SetPosition(labelWidth + 12.0f, y);
        control->rectalign = CMAVOGUIRect(0.0f, -8.0f, 0.0f, 0.0f);
      }
      control->id = rowId;
      control->alignarea = MAVO_ALIGN_EXPAND_RIGHT;
      result = control;
      break;
    }
    default:
      break;
  }
  // Threads the row into the pad chain, which stores ids, not pointers. With button 5, text entry
  // 6 and toggle 7, the text entry is passed over, so 5 gets down 7 and 7 gets up 5. Id 0 stands
  // for no row and stays out.
  if (rowId != 0 && kind != MAVO_ROW_TEXTENTRY && kind != MAVO_ROW_SLIDERENTRY) {
    // The previous row is looked up afresh and its type checked, as it may be gone by now; the new
    // row then gets no up link but still becomes the last one.
    CMAVOKel* previous = m_lastFocusRow != 0 ? clientArea->FindById(m_lastFocusRow) : nullptr;
    if (previous != nullptr && previous->IsA(CMAVOGUI::ms_classId)) {
      static_cast<CMAVOGUI*>(previous)->tracking[MAVO_GUI_DOWN] = static_cast<u32>(rowId);
      result->tracking[MAVO_GUI_UP] = static_cast<u32>(m_lastFocusRow);
    }
    if (m_firstFocusRow == 0) m_firstFocusRow = rowId;
    m_lastFocusRow = rowId;
  }
  // The row takes the label's height only, whatever the height of the control beside it: labels 12
  // high put three rows at 0, 12 and 24.
  rowPosition += static_cast<f32>(label->GetTextHeight());
  GrowToRows();
  return result;
}

// The search covers the whole window, its title, close and grip parts included, so the type is
// checked before the cast.
const char* CMAVOCompDialog::GetRowValue(s32 rowId) {
  CMAVOKel* found = FindById(rowId);
  if (found == nullptr || !found->IsA(CMAVOCompTextEntry::ms_classId)) return nullptr;
  return static_cast<CMAVOCompTextEntry*>(found)->GetValue();
}

// The list is fetched before the link is cleared, since GetOpenList answers null afterwards. With
// no open list only the link and the place are reset, so OnScriptParsed can call this without a
// test.
void CMAVOCompDialog::CloseList() {
  CMAVOCompListBox* list = GetOpenList();
  MAVOGUISetLink(m_list, nullptr);
  m_listOpened = CMAVOTokenPlace();
  if (list == nullptr) return;
  // The dialog's rectangles up to date (even while hidden), so that the
  // list knows its height.
  const u32 stage = enablestage;
  enablestage = 1;
  Update();
  UpdateScreenRect();
  enablestage = stage;
  list->LayoutEntries();
}

// Only a group or list that is still open is reported, and with no reader at hand it is closed
// without a report.
void CMAVOCompDialog::OnScriptParsed() {
  CMAVOCompDialogFrame::OnScriptParsed();
  // Reported through the reader whose class statement ends here; the group
  // or list may have been opened by an included file's reader, long gone.
  CMAVOCacheKelScriptCreator* reader = CMAVOCacheKelScriptCreator::Reading();
  if (GetRadioGroup() != nullptr && reader != nullptr) {
    reader->ReportAt(m_radioOpened, "A radioend before the end of the dialog");
  }
  MAVOGUISetLink(m_radioGroup, nullptr);
  m_radioOpened = CMAVOTokenPlace();
  if (GetOpenList() != nullptr && reader != nullptr) {
    reader->ReportAt(m_listOpened, "A listend before the end of the dialog");
  }
  CloseList();
}

// ---- Row keywords ----------------------------------------------------------------

namespace {

// Shared by rows whose arguments are just an id and a text. Unreadable arguments make no row, and
// 1 is returned either way, as in every handler below.
int LabelledRow(CMAVOCacheKelScriptCreator* reader, s32 kind) {
  s32 rowId = 0;
  CMAVOString text;
  if (ReadIdText(reader, rowId, text)) Current(reader)->AddRow(text.c_str(), rowId, kind);
  return 1;
}

}  // namespace

int CMAVOCompDialog::ScriptButton(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  return LabelledRow(reader, MAVO_ROW_BUTTON);
}

int CMAVOCompDialog::ScriptToggle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  return LabelledRow(reader, MAVO_ROW_TOGGLE);
}

int CMAVOCompDialog::ScriptTextEntry(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  return LabelledRow(reader, MAVO_ROW_TEXTENTRY);
}

// The arguments are read before the group is checked, so the cursor is past them even when the
// radio is refused; start keeps the place for that error.
int CMAVOCompDialog::ScriptRadio(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOToken* start = reader->GetCursor();
  s32 rowId = 0;
  CMAVOString text;
  if (!ReadIdText(reader, rowId, text)) return 1;
  CMAVOCompDialog* dialog = Current(reader);
  if (dialog->GetRadioGroup() == nullptr) {
    reader->ReportError(start, "A radiostart before radio");
    return 1;
  }
  dialog->AddRow(text.c_str(), rowId, MAVO_ROW_RADIO);
  return 1;
}

int CMAVOCompDialog::ScriptSlider(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 rowId = 0;
  f32 min = 0.0f;
  f32 max = 0.0f;
  CMAVOString text;
  if (!ReadSliderRow(reader, rowId, min, max, text)) return 1;
  // The cast holds because AddRow returns the bar, not the label, for this kind. AddRow knows no
  // ranges, so min and max are written here, after the row is made and linked.
  auto* bar = static_cast<CMAVOCompBar*>(Current(reader)->AddRow(text.c_str(), rowId, MAVO_ROW_SLIDER));
  bar->min = min;
  bar->max = max;
  bar->SetPosition(0.0f);
  return 1;
}

int CMAVOCompDialog::ScriptSliderEntry(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 rowId = 0;
  f32 min = 0.0f;
  f32 max = 0.0f;
  CMAVOString text;
  if (!ReadSliderRow(reader, rowId, min, max, text)) return 1;
  auto* entry = static_cast<CMAVOCompBarEntry*>(Current(reader)->AddRow(text.c_str(), rowId, MAVO_ROW_SLIDERENTRY));
  entry->min = min;
  entry->max = max;
  entry->SetValue(1, 0.0f);
  return 1;
}

int CMAVOCompDialog::ScriptBlank(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOCompDialog* dialog = Current(reader);
  dialog->rowPosition += 12.0f;
  dialog->GrowToRows();
  return 1;
}

int CMAVOCompDialog::ScriptSplitter(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 rowId = 0;
  f32 height = 0.0f;
  if (!MAVOReadArgInt(reader, rowId) || !MAVOReadArgComma(reader) || !MAVOReadArgFloat(reader, height)) return 1;
  CMAVOCompDialog* dialog = Current(reader);
  auto* line = static_cast<CMAVOGUIPoly*>(CMAVOGUIPoly::Create(dialog->clientArea));
  line->id = rowId;
  // The line runs from 10 to 90 percent of the client width, so the 50 in the rectangle below does
  // not decide its length: in a client area 198 wide it spans about 20 to 178.
  line->alignarea = MAVO_ALIGN_PERCENT_LEFT | MAVO_ALIGN_PERCENT_RIGHT;
  line->rectposition = CMAVOGUIArea(0.0f, dialog->rowPosition, 50.0f, height);
  line->rectpercent = CMAVOGUIRect(10.0f, 90.0f, 0.0f, 0.0f);
  line->SetColour(kWhite, MAVO_GUI_ALLCORNERS);
  dialog->rowPosition += height;
  dialog->GrowToRows();
  return 1;
}

int CMAVOCompDialog::ScriptCamera(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 rowId = 0;
  f32 height = 0.0f;
  CMAVOString target;
  if (!MAVOReadArgInt(reader, rowId) || !MAVOReadArgComma(reader) || !MAVOReadArgFloat(reader, height) ||
      !MAVOReadArgComma(reader) || !MAVOReadArgString(reader, target)) {
    return 1;
  }
  CMAVOCompDialog* dialog = Current(reader);
  auto* view = static_cast<CMAVOGUICamera*>(CMAVOGUICamera::Create(dialog->clientArea));
  view->alignarea = MAVO_ALIGN_EXPAND_LEFT | MAVO_ALIGN_EXPAND_RIGHT;
  view->rectposition = CMAVOGUIArea(0.0f, dialog->rowPosition, 10.0f, height);
  view->rectalign = CMAVOGUIRect(4.0f, -4.0f, 0.0f, 0.0f);
  view->id = rowId;
  view->SetTarget(target.c_str());
  // The window's height is not touched here; the next labelled row, blank or splitter takes this
  // height in when it calls GrowToRows.
  dialog->rowPosition += height;
  return 1;
}

int CMAVOCompDialog::ScriptRadioStart(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOToken* start = reader->GetCursor();
  CMAVOCompDialog* dialog = Current(reader);
  // Reporting does not stop the new group: the link moves on to the new page, and the earlier one
  // stays in the client area with its radios.
  if (dialog->GetRadioGroup() != nullptr) reader->ReportError(start, "A radioend before the next radiostart");
  auto* group = static_cast<CMAVOGUIPage*>(CMAVOGUIPage::Create(dialog->clientArea));
  group->SetEnabled(true);
  group->SetVisible(true);
  group->alignarea = MAVO_ALIGN_PERCENT_WIDTH;
  group->rectposition = CMAVOGUIArea(0.0f, 0.0f, 0.0f, 0.0f);
  group->rectpercent = CMAVOGUIRect(50.0f, 0.0f, 0.0f, 0.0f);
  MAVOGUISetLink(dialog->m_radioGroup, group);
  dialog->m_radioOpened = reader->PlaceOf(start);
  return 1;
}

int CMAVOCompDialog::ScriptRadioEnd(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOCompDialog* dialog = Current(reader);
  if (dialog->GetRadioGroup() == nullptr) {
    reader->ReportError(reader->GetCursor(), "A radiostart before radioend");
    return 1;
  }
  // Only the link is let go; the page and its radios stay in the dialog. From here on a radio is
  // refused until the next radiostart.
  MAVOGUISetLink(dialog->m_radioGroup, nullptr);
  dialog->m_radioOpened = CMAVOTokenPlace();
  return 1;
}

int CMAVOCompDialog::ScriptListStart(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOToken* start = reader->GetCursor();
  s32 rowId = 0;
  f32 height = 0.0f;
  s32 selectable = 0;
  if (!MAVOReadArgInt(reader, rowId) || !MAVOReadArgComma(reader) || !MAVOReadArgFloat(reader, height) ||
      !MAVOReadArgComma(reader) || !MAVOReadArgInt(reader, selectable)) {
    return 1;
  }
  CMAVOCompDialog* dialog = Current(reader);
  if (dialog->GetOpenList() != nullptr) {
    reader->ReportError(start, "A listend before the next liststart");
    // Must come before the link is moved to the new list: CloseList finds the earlier list through
    // that link and lays out its entries.
    dialog->CloseList();
  }
  auto* list = static_cast<CMAVOCompListBox*>(CMAVOCompListBox::Create(dialog->clientArea));
  list->alignarea = MAVO_ALIGN_EXPAND_LEFT | MAVO_ALIGN_EXPAND_RIGHT;
  list->rectposition = CMAVOGUIArea(0.0f, dialog->rowPosition, 10.0f, height);
  list->rectalign = CMAVOGUIRect(4.0f, -4.0f, 0.0f, 0.0f);
  list->selectable = selectable != 0 ? 1 : 0;
  list->id = rowId;
  MAVOGUISetLink(dialog->m_list, list);
  dialog->m_listOpened = reader->PlaceOf(start);
  dialog->rowPosition += height;
  return 1;
}

int CMAVOCompDialog::ScriptListEntry(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOToken* start = reader->GetCursor();
  s32 rowId = 0;
  CMAVOString text;
  if (!ReadIdText(reader, rowId, text)) return 1;
  CMAVOCompListBox* list = Current(reader)->GetOpenList();
  if (list == nullptr) {
    reader->ReportError(start, "A liststart before listentry");
    return 1;
  }
  // Entries fill the list only: rowPosition passed the list's full height at liststart, so ten
  // entries move the next row no further than one.
  list->AddEntry(text.c_str(), rowId);
  return 1;
}

int CMAVOCompDialog::ScriptListEnd(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOCompDialog* dialog = Current(reader);
  if (dialog->GetOpenList() == nullptr) {
    reader->ReportError(reader->GetCursor(), "A liststart before listend");
    return 1;
  }
  // Unlike radioend, this does work on the object itself: the entries added since liststart are
  // laid out now.
  dialog->CloseList();
  return 1;
}
