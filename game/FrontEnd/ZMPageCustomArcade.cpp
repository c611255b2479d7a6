/*
 * Turns the open tracks and the card's user tracks into a scrolling list and writes the picked one
 * into the race set-up. The list is filled when the page is shown, and each entry carries its
 * level and track packed into the id of its "trackid" text. A click on a track moves the focus to
 * the start button; a click on that button makes Start unpack the id of the slider's selected
 * entry. The chosen race goes both to the front end's root and to the game status. The list, slide
 * and path helpers are free functions because other custom pages call them too.
 */
#include "game/FrontEnd/ZMPageCustomArcade.h"

#include <cstdio>
#include <cstring>

#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/Storage/CAMAVOStorageDeviceManager.h"
#include "engine/Storage/CMAVOStorageDeviceConsole.h"
#include "engine/Storage/CMAVOStorageDeviceSaveGame.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/interface/MAVOISlider.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/Race/ZMGameDef.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"

namespace {

constexpr const char* kPageCustomArcadeList = "customarcade_slider1";
constexpr const char* kSlider = "SliderHandler_CustomArcade_List1";
constexpr const char* kStart = "customarcade_but1";
constexpr const char* kPageCustomArcadeWho = "Custom arcade page";
constexpr const char* kButtonScript = "scripts\\gui\\button_champ.kec";
constexpr u32 kUserLevel = 6;

// A new entry under the slab: text 8888 the level, "trackid" the id and
// the right neighbour; the "trackid" text, or null when the script gave no
// button with both texts (then the half-made button is removed).
CMAVOGUIText* AddEntry(CMAVOGUI* slab, u32 level, s32 id, const char* startItem) {
  CMAVOGUI* button = ZMRunButtonScript(slab, kButtonScript);
  if (button == nullptr) return nullptr;
  CMAVOGUIText* levelText = ZMButtonText(button);
  CMAVOGUIText* trackText = ZMTrackIdText(button);
  if (levelText == nullptr || trackText == nullptr) {
    ZMNoteMissing("trackid", kPageCustomArcadeWho);
    delete button;
    return nullptr;
  }
  char key[32];
  std::snprintf(key, sizeof key, "Room %u", level);
  levelText->SetTextKey(key);
  // The id sits on the "trackid" text, not on the button, so whoever needs the race has to go
  // through ZMTrackIdText.
  trackText->id = id;
  trackText->trackto[MAVO_GUI_RIGHT] = CMAVOString(startItem);
  return trackText;
}

}  // namespace

// Accepts a null entry, so a slider's GetItem result can be passed straight in; the class check
// comes before the cast because an item of that name need not be a text.
CMAVOGUIText* ZMTrackIdText(CMAVOKel* entry) {
  CMAVOKel* text = entry != nullptr ? entry->FindByName(CMAVOString("trackid")) : nullptr;
  return text != nullptr && text->IsA(CMAVOGUIText::ms_classId) ? static_cast<CMAVOGUIText*>(text) : nullptr;
}

CMAVOString ZMUserTrackPath(const CMAVOGUIText* text) {
  std::string path = "MEM0:\\";
  // A text showing "Foo" gives "MEM0:\Foo"; a null or empty one leaves the bare prefix.
  if (text != nullptr && text->GetText() != nullptr) path += text->GetText();
  return CMAVOString(path.c_str());
}

u32 ZMCardTrackNames(CMAVOString* names, u32 capacity) {
  auto* manager = static_cast<CAMAVOStorageDeviceManager*>(
      CMAVOKelRegistrationManager::Get()->FindFirst(CAMAVOStorageDeviceManager::ms_classId, 1));
  if (manager == nullptr || manager->GetDeviceCount() == 0) return 0;
  CAMAVOStorageDevice* device = manager->GetDevice(0);
  if (device == nullptr || !device->IsA(CMAVOStorageDeviceConsole::ms_classId)) return 0;
  auto* card = static_cast<CMAVOStorageDeviceConsole*>(device);
  // Without a ready card the saves of an earlier scan would still be there.
  if (card->Mount() != CARD_RESULT_READY) return 0;
  // The manager's lastStatus doubles as the scan's result: it is set to OK first, so any other
  // value afterwards means the scan failed. The earlier value is put back on both outcomes, so
  // this scan leaves no trace in it.
  const u32 before = manager->lastStatus;
  manager->lastStatus = MAVO_STORAGE_OK;
  card->Scan();
  const bool scanned = manager->lastStatus == MAVO_STORAGE_OK;
  manager->lastStatus = before;
  if (!scanned) return 0;
  u32 count = 0;
  // Stops at capacity before names could be overrun. Skipped saves take no slot, so the names stay
  // packed from index 0.
  for (u32 i = 0; i < card->GetSaveGameCount() && count < capacity; ++i) {
    const CMAVOStorageDeviceSaveGame* save = card->GetSaveGame(i);
    const char* name = save != nullptr ? save->description.c_str() : nullptr;
    if (name == nullptr || name[0] == '\0' || std::strcmp(name, "ZarmindaleSave") == 0 ||
        std::strcmp(name, "Corrupt") == 0)
      continue;
    names[count++] = save->description;
  }
  return count;
}

void ZMFillAllTracksList(CZMPageHandler* page, const char* listName, const char* sliderName, const char* startItem,
                         const char* who) {
  CMAVOGUI* list = page->FindChild(listName);
  CMAVOGUI* slab = ZMSlabOf(list);
  if (slab == nullptr) {
    ZMNoteMissing(list == nullptr ? listName : "slider_slab", who);
    return;
  }
  // Emptied first, otherwise showing the page again would append a second copy of the list.
  slab->DeleteAllChildren();
  // Locks are asked for per voltage, so the same level can list different tracks after the voltage
  // changes.
  const u32 voltage = ZMStatusSetup::Voltage(CZMGameStatus::Get());
  const u32 levels = CZMInfo::GetRoomCount();
  char key[32];
  for (u32 level = 1; level <= levels; ++level) {
    // The user level is filled from the card further down, not from the database.
    if (level == kUserLevel) continue;
    CZMInfo::PrepareRoom(level);
    const u32 tracks = CZMInfo::GetRoomTrackCount(level);
    for (u32 t = 1; t <= tracks; ++t) {
      if (CZMInfo::IsTrackLocked(level, t, voltage) != 0) continue;
      // t is the position in the room and track the id stored there. The id, not the position,
      // goes into the button and the race lookup.
      const u32 track = CZMInfo::GetTrackId(level, t);
      // A position the database holds no race for would start an empty race.
      if (CZMInfo::FindChampionshipRace(level, track) == nullptr) continue;
      // Level 3, track 7 becomes 15000 + 300 + 7 = 15307. Two digits are left for the track, so an
      // id of 100 or more would read back as the next level.
      CMAVOGUIText* text = AddEntry(slab, level, static_cast<s32>(15000 + level * 100 + track), startItem);
      if (text == nullptr) continue;
      std::snprintf(key, sizeof key, "Track %u", track);
      text->SetTextKey(key);
    }
  }
  if (levels >= kUserLevel) {
    CMAVOString names[kZMMaxCardTracks];
    const u32 count = ZMCardTrackNames(names, kZMMaxCardTracks);
    for (u32 i = 0; i < count; ++i) {
      // Card tracks count from 1, so the first is 15601 and the 99th 15699; the limit of 99 names
      // keeps them inside level 6.
      CMAVOGUIText* text = AddEntry(slab, kUserLevel, static_cast<s32>(15000 + kUserLevel * 100 + i + 1), startItem);
      if (text != nullptr) text->SetText(names[i].c_str());
    }
  }
  ZMLayOutList(page, slab, listName, sliderName);
}

MAVO_DEFINE_CREATE(CZMPageCustomArcade)

void CZMPageCustomArcade::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

CZMPageCustomArcade::CZMPageCustomArcade(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPageHandler(parent, registration) {}

// Works from the slider's selection, because the clicked item is the start button and says nothing
// about the track. Without a selected entry, or with an id outside 15000 to 15999, nothing is
// written.
void CZMPageCustomArcade::Start() {
  auto* slider = static_cast<CMAVOISlider*>(ZMFindNeeded(kSlider, CMAVOISlider::ms_classId, kPageCustomArcadeWho));
  CMAVOGUIText* text = slider != nullptr ? ZMTrackIdText(slider->GetItem(slider->selected)) : nullptr;
  if (text == nullptr || text->id < 15000 || text->id > 15999) return;
  // Undoes the packing: 15307 gives key 307, level 3 and race 7.
  const u32 key = static_cast<u32>(text->id - 15000);
  const u32 level = key / 100;
  CZMGUIRoot* root = ZMFrontEndRoot();
  CZMGameStatus* status = CZMGameStatus::Get();
  u32 race = key % 100;
  if (level == kUserLevel) {
    // For a card track the last two digits are just its place in the list. The race becomes 0, the
    // entry that receives the card path below, so 15602 ends as level 6, race 0.
    race = 0;
    const CMAVOString path = ZMUserTrackPath(text);
    if (root != nullptr) root->userTrackPath = path;
    if (CZMGameDef* definition = CZMInfo::FindDataEntry(0)) {
      definition->SetRoomId(kUserLevel);
      definition->SetTrackName(path);
    }
  }
  if (root != nullptr) {
    root->level = level;
    root->raceNumber = race;
    root->mode = ZM_MODE_ARCADE;
    root->SetSelectionComplete(1);
  }
  // The status is written even when there is no front-end root; the two hold the same level, race
  // and mode.
  ZMStatusSetup::SetLevel(status, level);
  ZMStatusSetup::SetRaceNumber(status, race);
  ZMStatusSetup::SetMode(status, ZM_MODE_ARCADE);
}

int CZMPageCustomArcade::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  // An event without an item counts as id 0, which matches none of the ids tested below.
  const s32 id = e->item != nullptr ? e->item->id : 0;
  switch (e->code) {
    case MAVO_GUI_PAGE_SHOWN:
      ZMFillAllTracksList(this, kPageCustomArcadeList, kSlider, kStart, kPageCustomArcadeWho);
      return 0;
    case MAVO_GUI_CLICK:
      if (id >= 15000 && id <= 15999) SetFocusName(GetGUIRoot(), kStart);
      if (id == 7000) Start();
      return 1;
    case MAVO_GUI_PAGE_HIDDEN:
    case MAVO_GUI_BACK:
    case MAVO_GUI_TRANSITION_DONE:
    case MAVO_GUI_VALUE_CHANGED:
      return 1;
    default:
      return 0;
  }
}

void ZMSlideAllTracksList(CZMPageHandler* page, const char* listName, const char* who, bool in, s32 tag) {
  // Also used for the custom soundtrack page's list, so the two left-edge positions are common to
  // these pages; changing them here moves every list that slides through this function.
  if (CMAVOGUITransition* t = ZMSlideNeeded(page, listName, who)) {
    t->duration = 0.5f;
    t->tag = tag;
    t->fromRectAlign.left = in ? -160.0f : 64.0f;
    t->toRectAlign.left = in ? 64.0f : -160.0f;
  }
}

void CZMPageCustomArcade::SlideIn() {
  ZMSlideAllTracksList(this, kPageCustomArcadeList, kPageCustomArcadeWho, true, ZM_SLIDE_IN_DONE);
}

void CZMPageCustomArcade::SlideOut(s32 tag) {
  ZMSlideAllTracksList(this, kPageCustomArcadeList, kPageCustomArcadeWho, false, tag);
}
