/*
 * Lets the player collect four races from the all-tracks list into a second list and writes them
 * into the user championship. The id range tells the lists apart: 15001 to 15999 adds a race,
 * 16001 to 16999 removes one. Removal takes three steps across frames: RemoveSelectedRace starts a
 * fade and records the entry in m_leaving, the end of the fade marks it, and PreStage1 deletes it
 * and closes the gap. While it fades, an entry is still in the slab but no longer counts as
 * chosen. Start accepts exactly four counted races.
 */
#include "game/FrontEnd/ZMPageCustomChamp.h"

#include <cstdio>

#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/interface/MAVOISlider.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/FrontEnd/ZMPageCustomArcade.h"
#include "game/Race/ZMGameDef.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"

namespace {

constexpr const char* kAllList = "customchamp_slider1";
constexpr const char* kAllSlider = "SliderHandler_CustomChamp_List1";
constexpr const char* kChosenList = "customchamp_slider2";
constexpr const char* kChosenSlider = "SliderHandler_CustomChamp_List2";
constexpr const char* kPageCustomChampStart = "customchamp_but1";
constexpr const char* kPageCustomChampWho = "Custom championship page";
constexpr const char* kPageCustomChampButtonScript = "scripts\\gui\\button_champ.kec";
constexpr u32 kPageCustomChampUserLevel = 6;
constexpr u32 kRaces = 4;
// Tag of the fade-out transition. The fade-in uses 0, so the end of an entry's arrival is not
// mistaken for the end of its removal.
constexpr s32 kFadedOut = 3;

CMAVOISlider* ChosenSlider() {
  return static_cast<CMAVOISlider*>(ZMFindNeeded(kChosenSlider, CMAVOISlider::ms_classId, kPageCustomChampWho));
}

// The entry's height in the list: 10, 32, 54, 76 per cent.
void PlaceAt(CMAVOGUI* entry, u32 index) {
  entry->alignarea |= MAVO_ALIGN_PERCENT_HEIGHT;
  entry->rectpercent.top = 10.0f + 22.0f * static_cast<f32>(index);
}

}  // namespace

MAVO_DEFINE_CREATE(CZMPageCustomChamp)

void CZMPageCustomChamp::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

CZMPageCustomChamp::CZMPageCustomChamp(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPageHandler(parent, registration) {
  SetEnableStage(MAVO_PRESTAGE1);
}

CMAVOGUI* CZMPageCustomChamp::ChosenSlab() {
  CMAVOGUI* slab = ZMSlabOf(FindChild(kChosenList));
  if (slab == nullptr) ZMNoteMissing(kChosenList, kPageCustomChampWho);
  return slab;
}

bool CZMPageCustomChamp::IsLeaving(const CMAVOKel* entry) const {
  for (const Leaving& l : m_leaving) {
    // A record whose entry is already deleted has a null target and so matches no live entry.
    if (l.entry->GetTarget() == entry) return true;
  }
  return false;
}

std::vector<CMAVOGUI*> CZMPageCustomChamp::ChosenRaces() {
  std::vector<CMAVOGUI*> races;
  // Looks the slab up directly instead of through ChosenSlab, so a missing list yields an empty
  // result without a note.
  CMAVOGUI* slab = ZMSlabOf(FindChild(kChosenList));
  if (slab == nullptr) return races;
  for (CMAVOKel* child = slab->Next(nullptr); child != nullptr; child = slab->Next(child)) {
    if (child->IsA(CMAVOGUI::ms_classId) && !IsLeaving(child)) races.push_back(static_cast<CMAVOGUI*>(child));
  }
  return races;
}

void CZMPageCustomChamp::AddRace(CMAVOGUI* clicked) {
  CMAVOGUI* slab = ChosenSlab();
  if (slab == nullptr || clicked == nullptr) return;
  // Fading entries are not counted: with four races and one of them fading, the count is 3 and a
  // new race is accepted at once, leaving five entries in the slab for a moment.
  const u32 n = static_cast<u32>(ChosenRaces().size());
  if (n >= kRaces) return;
  const s32 k = clicked->id;
  CMAVOGUI* entry = ZMRunButtonScript(slab, kPageCustomChampButtonScript);
  if (entry == nullptr) return;
  CMAVOGUIText* levelText = ZMButtonText(entry);
  CMAVOGUIText* trackText = ZMTrackIdText(entry);
  if (levelText == nullptr || trackText == nullptr) {
    ZMNoteMissing("trackid", kPageCustomChampWho);
    delete entry;
    return;
  }
  // Placed after the entries already there, fading ones included.
  u32 index = 0;
  // The new entry is already a child of the slab, so the count stops at it. Three entries ahead
  // give index 3 and a top of 10 + 66 = 76 per cent; a fifth entry stands at 98 until PreStage1
  // restacks the list.
  for (CMAVOKel* child = slab->Next(nullptr); child != nullptr && child != entry; child = slab->Next(child)) ++index;
  PlaceAt(entry, index);
  // The clicked id is packed as in the all-tracks list: 15307 gives level 3 here and track 7
  // below.
  const u32 level = static_cast<u32>(k - 15000) / 100;
  char key[32];
  std::snprintf(key, sizeof key, "Room %u", level);
  levelText->SetTextKey(key);
  if (level == kPageCustomChampUserLevel) {
    // A card track has no text key; its name exists as the text shown on the clicked entry. It is
    // copied because Start later builds the card path from it.
    const auto* shown = clicked->IsA(CMAVOGUIText::ms_classId) ? static_cast<CMAVOGUIText*>(clicked) : nullptr;
    trackText->SetText(shown != nullptr && shown->GetText() != nullptr ? shown->GetText() : "");
  } else {
    std::snprintf(key, sizeof key, "Track %u", static_cast<u32>(k - 15000) % 100);
    trackText->SetTextKey(key);
  }
  // Moves the id into the chosen list's range, 15307 to 16307, so that a click on this entry
  // removes it instead of adding it again.
  trackText->id = k + 1000;
  trackText->trackto[MAVO_GUI_LEFT] = CMAVOString(kPageCustomChampStart);
  auto* t = MAVO_NEW CMAVOGUITransition();
  if (t == nullptr) return;
  // Both ends are taken from the entry as it is placed now, so PlaceAt has to come first; after
  // that just the left edge and the alpha are made to differ.
  t->CaptureFrom(entry);
  t->CaptureTo(entry);
  t->fromRectPercent.left = -200.0f;
  t->toRectPercent.left = 50.0f;
  t->fromAlpha = 0.0f;
  t->toAlpha = 1.0f;
  t->duration = 0.5f;
  t->tag = 0;
  entry->SetTransition(t);
}

// Acts on the slider's selected entry, not on the clicked item. An entry that is already fading is
// left alone, so a second click does not restart its fade.
void CZMPageCustomChamp::RemoveSelectedRace() {
  CMAVOISlider* slider = ChosenSlider();
  CMAVOGUI* entry = slider != nullptr ? slider->GetItem(slider->selected) : nullptr;
  if (entry == nullptr || IsLeaving(entry)) return;
  auto* t = MAVO_NEW CMAVOGUITransition();
  if (t == nullptr) return;
  t->CaptureFrom(entry);
  t->CaptureTo(entry);
  t->fromRectPercent.left = 50.0f;
  t->toRectPercent.left = 250.0f;
  t->fromAlpha = 1.0f;
  t->toAlpha = 0.0f;
  t->duration = 0.5f;
  t->tag = kFadedOut;
  entry->SetTransition(t);
  // A record whose entry is gone is reused, so the vector grows no further than the largest number
  // of entries that were leaving at the same time.
  for (Leaving& l : m_leaving) {
    if (l.entry->GetTarget() == nullptr) {
      MAVOGUISetLink(l.entry, entry);
      l.faded = false;
      return;
    }
  }
  m_leaving.push_back({CreateReference(entry), false});
}

bool CZMPageCustomChamp::Start() {
  const std::vector<CMAVOGUI*> races = ChosenRaces();
  if (races.size() != kRaces) return false;
  // Every entry is checked before anything is written.
  s32 keys[kRaces];
  for (u32 i = 0; i < kRaces; ++i) {
    CMAVOGUIText* text = ZMTrackIdText(races[i]);
    if (text == nullptr || text->id < 16000 || text->id > 16999) return false;
    // Takes off the chosen list's offset: 16307 becomes 307, level 3 and track 7.
    keys[i] = text->id - 16000;
  }
  for (u32 i = 0; i < kRaces; ++i) {
    const u32 level = static_cast<u32>(keys[i]) / 100, track = static_cast<u32>(keys[i]) % 100;
    // The four races fill entries 1 to 4 in list order; entry 0 belongs to the custom arcade page.
    // An entry that is not found is skipped and the others are still written.
    CZMGameDef* d = CZMInfo::FindDataEntry(i + 1);
    if (d == nullptr) continue;
    if (level == kPageCustomChampUserLevel) {
      d->SetRoomId(kPageCustomChampUserLevel);
      d->SetTrackName(ZMUserTrackPath(ZMTrackIdText(races[i])));
    } else {
      // A database race is copied by its room and track names, because the level set below is 6
      // for the whole championship and can't tell where each race came from.
      const CZMGameDef* s = CZMInfo::FindChampionshipRace(level, track);
      d->SetRoomId(0);
      if (s != nullptr) {
        d->SetRoomName(s->GetRoomName());
        d->SetTrackName(s->GetTrackName());
      }
    }
  }
  CZMGUIRoot* root = ZMFrontEndRoot();
  CZMGameStatus* status = CZMGameStatus::Get();
  if (root != nullptr) {
    root->level = kPageCustomChampUserLevel;
    root->mode = ZM_MODE_CHAMPIONSHIP;
    root->SetSelectionComplete(1);
  }
  ZMStatusSetup::SetLevel(status, kPageCustomChampUserLevel);
  ZMStatusSetup::SetMode(status, ZM_MODE_CHAMPIONSHIP);
  return true;
}

int CZMPageCustomChamp::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  const s32 id = e->item != nullptr ? e->item->id : 0;
  switch (e->code) {
    case MAVO_GUI_PAGE_SHOWN:
      ZMFillAllTracksList(this, kAllList, kAllSlider, kPageCustomChampStart, kPageCustomChampWho);
      return 0;
    case MAVO_GUI_CLICK:
      if (id >= 15001 && id <= 15999) AddRace(e->item);
      if (id >= 16001 && id <= 16999) RemoveSelectedRace();
      // The id test comes first for a reason: 7000 can't come from an event without an item, so
      // the name is read from a real one.
      if (id == 7000 && e->item->name == CMAVOString(kPageCustomChampStart)) return Start() ? 1 : 0;
      return 0;
    case MAVO_GUI_POINTER_ENTERED:
      if (e->item != nullptr && e->item->name == CMAVOString(kPageCustomChampStart)) {
        // Decided each time the pointer enters the button, since the second list may have filled
        // or emptied meanwhile. With no chosen race the link is cleared, so the pointer can't move
        // into an empty list.
        e->item->trackto[MAVO_GUI_RIGHT] = ChosenRaces().empty() ? CMAVOString() : CMAVOString(kChosenList);
      }
      return 0;
    case MAVO_GUI_TRANSITION_DONE:
      if (e->parameter == kFadedOut) {
        for (Leaving& l : m_leaving) {
          // Marked here and deleted later in PreStage1, so the entry is not destroyed while an
          // event that points to it is still being handled.
          if (l.entry->GetTarget() == e->item) l.faded = true;
        }
      }
      return 1;
    case MAVO_GUI_PAGE_HIDDEN:
    case MAVO_GUI_BACK:
    case MAVO_GUI_VALUE_CHANGED:
      return 1;
    default:
      return 0;
  }
}

int CZMPageCustomChamp::PreStage1(u32) {
  bool any = false;
  for (const Leaving& l : m_leaving) any = any || (l.faded && l.entry->GetTarget() != nullptr);
  if (!any) return 0;
  CMAVOISlider* slider = ChosenSlider();
  // Remembered before the deletions, to be compared with what the list holds afterwards.
  const s32 sel = slider != nullptr ? slider->selected : 0;
  CMAVOGUIRoot* root = GetGUIRoot();
  for (Leaving& l : m_leaving) {
    CMAVOKel* entry = l.entry->GetTarget();
    if (!l.faded || entry == nullptr) continue;
    // Cleared so the record can serve a later removal; once the entry is deleted its reference is
    // empty.
    l.faded = false;
    delete entry;
    if (root != nullptr) root->ReleaseItem(nullptr);
  }
  CMAVOGUI* slab = ZMSlabOf(FindChild(kChosenList));
  u32 index = 0;
  if (slab != nullptr) {
    for (CMAVOKel* child = slab->Next(nullptr); child != nullptr; child = slab->Next(child)) {
      // Entries still fading keep a place here. After the second of four is deleted, the rest move
      // from 10, 54 and 76 to 10, 32 and 54 per cent.
      if (child->IsA(CMAVOGUI::ms_classId)) PlaceAt(static_cast<CMAVOGUI*>(child), index++);
    }
  }
  // When a later entry has moved up into the old index, the selection stays. Deleting the last of
  // three leaves index 2 empty, so 1 is selected; deleting the only one sends the focus to the
  // start button.
  if (slider != nullptr && slider->GetItem(sel) == nullptr) {
    if (sel <= 0 || index == 0) {
      SetFocusName(root, kPageCustomChampStart);
    } else {
      slider->SetSelection(sel - 1);
    }
  }
  return 0;
}

void CZMPageCustomChamp::SlideIn() {
  // The tag is handed to the all-tracks list alone; the chosen list slides beside it from the
  // right without being given one.
  ZMSlideAllTracksList(this, kAllList, kPageCustomChampWho, true, ZM_SLIDE_IN_DONE);
  if (CMAVOGUITransition* t = ZMSlideNeeded(this, kChosenList, kPageCustomChampWho)) {
    t->duration = 0.5f;
    t->fromRectAlign.right = 160.0f;
    t->toRectAlign.right = -64.0f;
  }
}

void CZMPageCustomChamp::SlideOut(s32 tag) {
  ZMSlideAllTracksList(this, kAllList, kPageCustomChampWho, false, tag);
  if (CMAVOGUITransition* t = ZMSlideNeeded(this, kChosenList, kPageCustomChampWho)) {
    t->duration = 0.5f;
    t->fromRectAlign.right = -64.0f;
    t->toRectAlign.right = 160.0f;
  }
}
