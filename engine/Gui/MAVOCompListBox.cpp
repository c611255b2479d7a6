/*
 * Keeps a column of text entries in step with a scroll bar. Entries are children of the list;
 * Update compares their number with the one stored by the last LayoutEntries, which gives each
 * entry its y, hides or clips those at the border and sets the bar's range and position. The bar's
 * drags and clicks come back through OnEvent, which copies the bar's position into scroll and lays
 * the entries out again. Build must have made the bar first, since LayoutEntries uses it
 * unchecked.
 */
#include "engine/Gui/MAVOCompListBox.h"

#include <iterator>

#include "engine/Gui/MAVOCompBar.h"
#include "engine/Gui/MAVOCompFrame.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/System/MAVOScriptArgs.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

const NiColorRGBA kListColour(0.6f, 0.0f, 0.0f, 1.0f);
const NiColorRGBA kListOutline(0.3f, 0.0f, 0.0f, 1.0f);
const NiColorRGBA kEntryNormal(1.0f, 1.0f, 0.0f, 0.5f);
const NiColorRGBA kEntryHover(1.0f, 1.0f, 1.0f, 1.0f);
const NiColorRGBA kEntrySelected(1.0f, 1.0f, 0.0f, 1.0f);
const NiColorRGBA kEntryDisabled(1.0f, 1.0f, 0.0f, 0.25f);

// Whole pixels toward zero, as the layout measures the scroll.
f32 Whole(f32 value) { return static_cast<f32>(MAVOGUIPixels(value)); }

}  // namespace

// ---- Entry -----------------------------------------------------------------------

MAVO_DEFINE_CREATE(CMAVOCompListBoxEntry)

void CMAVOCompListBoxEntry::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUIHoverText::ms_classId, nullptr);
}

CMAVOCompListBoxEntry::CMAVOCompListBoxEntry(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUIHoverText(parent, registration) {
  Build();
}

void CMAVOCompListBoxEntry::Build() {
  // No vertical rule is set, so the y that LayoutEntries writes into rectposition survives Align.
  // In a list 100 wide the entry gets x 4 and width 86.
  alignarea = MAVO_ALIGN_LEFT | MAVO_ALIGN_EXPAND_RIGHT;
  rectposition = CMAVOGUIArea(0.0f, 0.0f, 0.0f, 0.0f);
  rectalign = CMAVOGUIRect(4.0f, -10.0f, 0.0f, 0.0f);
  SetFont(kMAVOCompFont);
  lineSpacing = 2;
  spaceWidth = 4;
  letterGap = 1;
  clip = 1;
  SetColour(kEntryNormal, MAVO_GUI_ALLCORNERS);
  SetHoverColour(kEntryHover, MAVO_GUI_ALLCORNERS);
  SetSelectedColour(kEntrySelected, MAVO_GUI_ALLCORNERS);
  SetDisabledColour(kEntryDisabled, MAVO_GUI_ALLCORNERS);
  BuildGlyphs();
  SetSize(static_cast<f32>(GetTextWidth()), static_cast<f32>(GetTextHeight()));
  m_bClipped = 1;
  toggle = 1;
}

// ---- List ------------------------------------------------------------------------

MAVO_DEFINE_CREATE(CMAVOCompListBox)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kCompListBoxKeywords[] = {{"entry", CMAVOCompListBox::ScriptEntry}};
MAVOKelScriptMethod s_compListBoxMethods[std::size(kCompListBoxKeywords) + 1] = {};

}  // namespace

void CMAVOCompListBox::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUIPoly::ms_classId, s_compListBoxMethods);
}

void CMAVOCompListBox::RegisterWords() { MAVORegisterScriptWords(s_compListBoxMethods, kCompListBoxKeywords); }

int CMAVOCompListBox::ScriptEntry(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 entryId = 0;
  CMAVOString text;
  if (!MAVOReadArgInt(reader, entryId) || !MAVOReadArgComma(reader) || !MAVOReadArgString(reader, text)) return 1;
  static_cast<CMAVOCompListBox*>(reader->GetCurrentObject())->AddEntry(text.c_str(), entryId);
  return 1;
}

CMAVOCompListBox::CMAVOCompListBox(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUIPoly(parent, registration) {
  Build();
}

void CMAVOCompListBox::Build() {
  SetColour(kListColour, MAVO_GUI_ALLCORNERS);
  CMAVOGUI::StoreLayoutRect();
  auto* outline = static_cast<CMAVOCompFrame*>(CMAVOCompFrame::Create(this));
  outline->SetOffset(0.0f);
  outline->SetColour(kListOutline);
  scrollBar = static_cast<CMAVOCompBar*>(CMAVOCompBar::Create(this));
  // The bar stands on the list's right edge: the list's outline is its left
  // side.
  scrollBar->frame->leftEdge->enablestage = 0;
}

CMAVOCompListBoxEntry* CMAVOCompListBox::AsEntry(CMAVOKel* object) {
  // The class id is 0 until the class is registered. The parent test keeps out entries that belong
  // to another list.
  if (object == nullptr || CMAVOCompListBoxEntry::ms_classId == 0 || !object->IsA(CMAVOCompListBoxEntry::ms_classId) ||
      object->GetParent() != this) {
    return nullptr;
  }
  return static_cast<CMAVOCompListBoxEntry*>(object);
}

s32 CMAVOCompListBox::CountEntries() {
  s32 count = 0;
  for (CMAVOKel* child = First(); child != nullptr; child = Next(child)) {
    if (AsEntry(child) != nullptr) ++count;
  }
  return count;
}

CMAVOCompListBoxEntry* CMAVOCompListBox::AddEntry(const char* text, s32 entryId) {
  auto* entry = static_cast<CMAVOCompListBoxEntry*>(CMAVOCompListBoxEntry::Create(this));
  if (entry == nullptr) return nullptr;
  entry->SetText(text);
  entry->id = entryId;
  return entry;
}

void CMAVOCompListBox::RemoveEntries() {
  // An iterator is used because a walk by Next(child) would read a child that has just been
  // deleted.
  CMAVOKelChildIterator it(this);
  while (CMAVOKel* child = it.Next()) {
    if (AsEntry(child) != nullptr) delete child;
  }
}

void CMAVOCompListBox::ResetEntryLooks() {
  for (CMAVOKel* child = First(); child != nullptr; child = Next(child)) {
    if (CMAVOCompListBoxEntry* entry = AsEntry(child)) entry->SetLook(false);
  }
}

void CMAVOCompListBox::ScrollToEntry(CMAVOGUI* entry) {
  if (AsEntry(entry) == nullptr) return;
  // rectposition.y is the entry's top less the scroll of the last layout, so adding it gives the
  // top itself: top 60 at scroll 20 has y 40, and scroll becomes 60. The entry must have been laid
  // out before; a new one still has y 0.
  scroll += entry->rectposition.y;
  LayoutEntries();
}

void CMAVOCompListBox::LayoutEntries() {
  m_bLaidOut = 1;
  const f32 boxHeight = screenRect.h;
  entryCount = 0;
  contentHeight = 0.0f;
  for (CMAVOKel* child = First(); child != nullptr; child = Next(child)) {
    if (CMAVOCompListBoxEntry* entry = AsEntry(child)) {
      ++entryCount;
      contentHeight += static_cast<f32>(entry->GetFontHeight() + entry->lineSpacing);
    }
  }
  // Keeps the end of the content from rising above the box's bottom: content 140 in a box of 100
  // at scroll 60 would leave 20 empty, so scroll becomes 40.
  if (contentHeight - Whole(scroll) <= boxHeight) scroll = contentHeight - boxHeight;
  // Must come second: for content 60 in a box of 100 the line above gives -40.
  if (contentHeight <= boxHeight) scroll = 0.0f;

  f32 top = 0.0f;
  for (CMAVOKel* child = First(); child != nullptr; child = Next(child)) {
    CMAVOCompListBoxEntry* entry = AsEntry(child);
    if (entry == nullptr) continue;
    const f32 y = top - scroll;
    const f32 h = static_cast<f32>(entry->GetFontHeight());
    entry->rectposition.y = y;
    // With h 12 and a box of 100, y below -12 or from 100 up is hidden, and y from 0 to below 88
    // is whole; the rest, including exactly 88, takes the clipped branch.
    if (y < -h || y >= boxHeight) {
      entry->SetVisible(false);
    } else if (y >= 0.0f && y < boxHeight - h) {
      entry->SetVisible(true);
      // Glyphs last laid out cut by the border are laid out whole again.
      if (entry->GetTextDirty() != 0) entry->InvalidateLayout();
    } else {
      // Cut by the border: laid out again, clipped, at its next draw.
      entry->SetVisible(true);
      entry->InvalidateLayout();
      entry->SetTextDirty();
    }
    top += h + static_cast<f32>(entry->lineSpacing);
  }

  if (contentHeight >= boxHeight) {
    scrollBar->SetVisible(true);
    scrollBar->min = 0.0f;
    // Content 0 gets here only when the box has no height; max 1 then keeps the bar's range from
    // being empty.
    scrollBar->max = contentHeight != 0.0f ? contentHeight : 1.0f;
    scrollBar->page = boxHeight;
    scrollBar->SetPosition(scroll);
    // Drawn over the entries.
    MoveToBack(scrollBar);
  } else {
    scrollBar->SetVisible(false);
  }
}

void CMAVOCompListBox::Update() {
  // Handlers that run during the layout pass may delete the list, so the guard is asked before a
  // member is read again.
  CMAVOGUILiveGuard self(this);
  CMAVOGUIPoly::Update();
  if (self.Get() == nullptr || (enablestage == 0 && propagatestage == 0)) return;
  // A change that keeps the number of entries, such as one removed and one added, is not noticed
  // here and needs a direct call of LayoutEntries.
  if (m_bLaidOut != 0 && CountEntries() == entryCount) return;
  LayoutEntries();
  // The base pass has already laid the children out with their old y, so they need another pass to
  // take over the new one.
  UpdateChildren();
}

int CMAVOCompListBox::OnEvent(CAMAVOEvent* event) {
  if (CMAVOGUIPoly::OnEvent(event) != 0) return 1;
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  const bool fromBar = e->item != nullptr && e->item == scrollBar;
  switch (e->code) {
    case MAVO_GUI_DRAG:
      // A move within the same whole pixel changes nothing: at scroll 40, position 40.6 still
      // counts as 40 and the entries are not laid out again.
      if (fromBar && scroll != Whole(scrollBar->position)) {
        scroll = Whole(scrollBar->position);
        LayoutEntries();
      }
      // No drag goes further up than a list box.
      return 1;
    case MAVO_GUI_CLICK: {
      if (fromBar) {
        if (scroll != Whole(scrollBar->position)) {
          scroll = Whole(scrollBar->position);
          LayoutEntries();
        }
        return 0;
      }
      CMAVOCompListBoxEntry* entry = AsEntry(e->item);
      if (entry == nullptr || selectable == 0) return 0;
      if (entry->disabled != 0) return 1;
      // Clearing all looks and then setting this one keeps the clicked entry selected even when
      // the click has just toggled its look off.
      ResetEntryLooks();
      entry->SetLook(true);
      return 0;
    }
    default:
      return 0;
  }
}
