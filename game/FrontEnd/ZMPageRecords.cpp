/*
 * Runs the records page around three kept values: voltage, level and trackKey, the last being
 * level * 100 + track. The lists depend on each other in that order: a new voltage rebuilds the
 * level and track lists, a new level rebuilds the track list, and a new track needs just the lap
 * table. Entries carry their level and track in the text's id, 15000 + level * 100 + track, and
 * OnEvent decodes the selected entry's id to update the kept values. Those values must be set
 * before the Fill methods and ShowBestLaps, which read them.
 */
#include "game/FrontEnd/ZMPageRecords.h"

#include <cstdio>

#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/interface/MAVOISlider.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/FrontEnd/ZMPageTimeTrialTrack.h"
#include "game/core/ZMDataList.h"
#include "game/core/ZMInfo.h"
#include "platform/os/os.h"

namespace {

constexpr const char* kPageRecordsWho = "Records page";
constexpr const char* kPageRecordsSlab = "opt_records_page_slab";
constexpr const char* kLevels = "opt_records_slider1";
constexpr const char* kTracks = "opt_records_slider2";
constexpr const char* kVoltages = "opt_records_slider4";
constexpr const char* kLevelSlider = "SliderHandler_Rec1";
constexpr const char* kTrackSlider = "SliderHandler_Rec2";
constexpr const char* kVoltageSlider = "SliderHandler_Rec4";
constexpr const char* kPageRecordsButtonScript = "scripts\\gui\\button_normal_h.kec";

// A built entry: the list's width, text 8888 with the key, name, id and the
// neighbours above and below.
void PageRecordsAddEntry(CMAVOGUI* slab, const char* key, const char* textName, s32 id, const char* up,
                         const char* down) {
  // Returns early if the button or its text is missing; in the second case the button stays in the
  // list without key, name or id.
  CMAVOGUI* button = ZMRunButtonScript(slab, kPageRecordsButtonScript);
  if (button == nullptr) return;
  // As wide as the list, so that the longest name of every language fits.
  CMAVOGUI* list = slab->GetGUIParent();
  button->rectposition.w = list != nullptr ? list->rectposition.w : 100.0f;
  CMAVOGUIText* text = ZMButtonText(button);
  if (text == nullptr) return;
  text->SetTextKey(key);
  text->name = CMAVOString(textName);
  text->id = id;
  // Up and down lead to the neighbouring lists, not to other entries of the same list.
  text->trackto[MAVO_GUI_UP] = CMAVOString(up);
  text->trackto[MAVO_GUI_DOWN] = CMAVOString(down);
}

// The id of the text of that name in the slider's selected entry; -1
// when there is none.
s32 SelectedId(CMAVOISlider* slider, const char* textName) {
  CMAVOGUI* entry = slider->GetItem(slider->selected);
  CMAVOKel* text = entry != nullptr ? entry->FindByName(CMAVOString(textName)) : nullptr;
  if (text == nullptr) {
    ZMNoteMissing(textName, kPageRecordsWho);
    // The callers treat ids below 15000 as no selection, so -1 leaves the page unchanged.
    return -1;
  }
  return text->id;
}

// The number of the level's tracks that the disc has.
u32 PageRecordsTrackCount(u32 level) {
  u32 count = 0;
  const u32 tracks = CZMInfo::GetRoomTrackCount(level);
  // Tracks of a level are numbered from 1, and that number is not the track id: GetTrackId
  // translates it, and the lookup key is level * 100 + id.
  for (u32 i = 1; i <= tracks; ++i) {
    if (CZMInfo::FindTrack(level * 100u + CZMInfo::GetTrackId(level, i)) != nullptr) ++count;
  }
  return count;
}

// The index of the entry whose text of that name has the id; -1 when none.
s32 IndexOfId(CMAVOGUI* slab, const char* textName, s32 id) {
  s32 index = 0;
  // Entries without the text are counted too, so the index stays the entry's position in the
  // slider.
  for (CMAVOKel* b = slab != nullptr ? slab->Next(nullptr) : nullptr; b != nullptr; b = slab->Next(b), ++index) {
    CMAVOKel* text = b->FindByName(CMAVOString(textName));
    if (text != nullptr && text->id == id) return index;
  }
  return -1;
}

}  // namespace

CMAVOString CZMPageRecords::FormatLapTime(u32 hundredths) {
  // Room for the largest u32: 715827 minutes.
  char text[24];
  // There are 6000 hundredths in a minute. For 6101 the parts are 1, 101 / 100 = 1 and 1, giving
  // "01:01.01".
  std::snprintf(text, sizeof text, "%02u:%02u.%02u", hundredths / 6000, hundredths % 6000 / 100, hundredths % 100);
  return CMAVOString(text);
}

MAVO_DEFINE_CREATE(CZMPageRecords)

void CZMPageRecords::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

CZMPageRecords::CZMPageRecords(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPageHandler(parent, registration) {}

void CZMPageRecords::NoteLeftOut(u32 l, u32 track) {
  // Voltage, level and track share one number: 6 volts, level 4, track 2 gives 600402. Track 0
  // stands for the whole level, so both kinds of note fit in one list.
  const u32 key = voltage * 100000u + l * 100u + track;
  for (u32 noted : m_leftOut) {
    if (noted == key) return;
  }
  m_leftOut.push_back(key);
  if (track == 0) {
    OSReport("%s: level %u of the %u volt level order has no track on the disc; it is left out\n", kPageRecordsWho, l,
             static_cast<u32>(voltage));
  } else {
    OSReport("%s: track %u of level %u is not on the disc; it is left out\n", kPageRecordsWho, track, l);
  }
}

void CZMPageRecords::FillRoomList() {
  char key[128];
  CMAVOGUI* slab = ZMSlabOf(FindChild(kLevels));
  if (slab == nullptr) {
    ZMNoteMissing(kLevels, kPageRecordsWho);
    return;
  }
  // The list is built afresh each time; entries left from the last voltage would otherwise stay
  // beside the new ones.
  slab->DeleteAllChildren();
  CZMDataList* order = CZMInfo::FindContentList("roomvoltagelevelorder");
  CZMDataItem* record = order != nullptr ? order->FindRecord(voltage) : nullptr;
  if (record != nullptr) {
    const CAZMDataItem& v = record->values;
    // The order ends at its first 0 or at the end of the record, whichever comes first.
    for (u32 i = 0; i < v.GetCount() && v.GetInt(i) != 0; ++i) {
      const s32 l = v.GetInt(i);
      // A level none of whose tracks is on the disc would list no track.
      if (l < 0 || PageRecordsTrackCount(static_cast<u32>(l)) == 0) {
        NoteLeftOut(static_cast<u32>(l), 0);
        continue;
      }
      CZMInfo::PrepareRoom(static_cast<u32>(l));
      std::snprintf(key, sizeof key, "Room %d", l);
      // Level 4 gets id 15400. The two digits left free hold the track in the track list's ids.
      PageRecordsAddEntry(slab, key, "roomID", 15000 + l * 100, kVoltages, kTracks);
    }
  }
  slab->Update();
  slab->UpdateScreenRect();
  // The page's level stays what it is; its entry is selected when the list
  // holds it.
  const s32 index = IndexOfId(slab, "roomID", 15000 + level * 100);
  // Selected after the slab's update, when the new entries are in place. With no match the first
  // entry is selected, though level may name another.
  SetSliderSelection(GetGUIRoot(), kLevels, kLevelSlider, static_cast<f32>(index < 0 ? 0 : index));
}

void CZMPageRecords::FillTrackList() {
  char key[128];
  CMAVOGUI* slab = ZMSlabOf(FindChild(kTracks));
  if (slab == nullptr) {
    ZMNoteMissing(kTracks, kPageRecordsWho);
    return;
  }
  slab->DeleteAllChildren();
  CZMInfo::PrepareRoom(level);
  const u32 tracks = CZMInfo::GetRoomTrackCount(level);
  for (u32 i = 1; i <= tracks; ++i) {
    const u32 track = CZMInfo::GetTrackId(level, i);
    // The list can be shorter than the level's track count, so an entry's position does not tell
    // its track; the id does.
    if (CZMInfo::FindTrack(level * 100u + track) == nullptr) {
      NoteLeftOut(level, track);
      continue;
    }
    // Named as the track page names it (the level's own track names).
    std::snprintf(key, sizeof key, "Track %u%u", static_cast<u32>(level), track);
    // Level 4, track 2 has the text key "Track 42" and the id 15402.
    PageRecordsAddEntry(slab, key, "trackID", static_cast<s32>(15000 + level * 100 + track), kLevels, kVoltages);
  }
  if (auto* slider = static_cast<CMAVOISlider*>(ZMFindObject(kTrackSlider, CMAVOISlider::ms_classId))) slider->Layout();
  slab->Update();
  slab->UpdateScreenRect();
  // trackKey already contains the level, so 402 looks for id 15402, the same number that was given
  // to the entry.
  const s32 index = IndexOfId(slab, "trackID", 15000 + trackKey);
  SetSliderSelection(GetGUIRoot(), kTracks, kTrackSlider, static_cast<f32>(index < 0 ? 0 : index));
}

void CZMPageRecords::ShowBestLaps() {
  // At 6 volts, trackKey 402 asks for table 6402.
  CZMPageTimeTrialTrack::ShowBestLapTable(this, voltage * 1000u + trackKey, "rec");
}

int CZMPageRecords::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  switch (e->code) {
    case MAVO_GUI_PAGE_SHOWN: {
      // 3, 6 and 9 volts give entries 0, 1 and 2; a voltage outside 3 to 9 selects the first
      // entry.
      const f32 voltageIndex = voltage >= 3 && voltage <= 9 ? static_cast<f32>(voltage / 3 - 1) : 0.0f;
      SetSliderSelection(GetPage(), kVoltages, kVoltageSlider, voltageIndex);
      // The track list and lap table follow from the kept level and trackKey, so a return to the
      // page shows the last choice again.
      FillRoomList();
      FillTrackList();
      ShowBestLaps();
      return 0;
    }
    case MAVO_GUI_VALUE_CHANGED: {
      CMAVOKel* control = e->firstObject;
      // The first object of a value change need not be a slider; the cast below depends on this
      // test.
      if (control == nullptr || !control->IsA(CMAVOISlider::ms_classId)) return 1;
      auto* slider = static_cast<CMAVOISlider*>(control);
      CMAVOGUI* window = slider->GetWindow();
      if (window == nullptr) return 1;
      // The three lists report through the same event, and the name of the slider's window tells
      // them apart.
      if (window->name == CMAVOString(kLevels)) {
        const s32 id = SelectedId(slider, "roomID");
        if (id < 15000) return 1;
        // Takes the level back out of the id: 15400 gives 4.
        const s32 l = (id - 15000) / 100;
        if (l != level) {
          level = static_cast<u16>(l);
          // Level first, since the key is made from it: level 4 starts at 401. An unchanged level
          // skips all this and so keeps the chosen track.
          trackKey = static_cast<u16>(level * 100 + 1);
          FillTrackList();
          ShowBestLaps();
        }
      } else if (window->name == CMAVOString(kTracks)) {
        const s32 id = SelectedId(slider, "trackID");
        if (id < 15000) return 1;
        // What remains is the whole key, level included: 15402 gives 402. No list depends on the
        // track, so the table alone is redrawn.
        trackKey = static_cast<u16>(id - 15000);
        ShowBestLaps();
      } else if (window->name == CMAVOString(kVoltages)) {
        // The reverse of the step on showing the page: entries 0, 1 and 2 give 3, 6 and 9 volts.
        const u16 v = static_cast<u16>((slider->selected + 1) * 3);
        if (v != voltage) {
          // The level stays; its track list is built again from track 1.
          voltage = v;
          trackKey = static_cast<u16>(level * 100 + 1);
          // The order of levels belongs to a voltage, so the level list is rebuilt as well.
          FillRoomList();
          FillTrackList();
          ShowBestLaps();
        }
      }
      // Changes of "opt_records_slider3" are not the page's.
      return 1;
    }
    case MAVO_GUI_PAGE_HIDDEN:
    case MAVO_GUI_BACK:
      return 1;
    default:
      return 0;
  }
}

void CZMPageRecords::SlideIn() {
  if (CMAVOGUITransition* t = ZMSlideNeeded(this, kPageRecordsSlab, kPageRecordsWho)) {
    t->duration = 0.5f;
    t->tag = ZM_SLIDE_IN_DONE;
    t->fromRectAlign.left = -200.0f;
    t->fromRectAlign.right = -200.0f;
    t->toRectAlign.left = 0.0f;
    t->toRectAlign.right = 0.0f;
    t->fromAlpha = 0.0f;
    t->toAlpha = 1.0f;
    // Shown once the transition has its start values, alpha 0 among them.
    ShowObject(kPageRecordsSlab, 0);
  }
}

void CZMPageRecords::SlideOut(s32 tag) {
  if (CMAVOGUITransition* t = ZMSlideNeeded(this, kPageRecordsSlab, kPageRecordsWho)) {
    t->duration = 0.5f;
    // The caller's tag travels with the transition, so the same slide serves for different ways of
    // leaving.
    t->tag = tag;
    t->fromRectAlign.left = 0.0f;
    t->fromRectAlign.right = 0.0f;
    t->toRectAlign.left = 200.0f;
    t->toRectAlign.right = 200.0f;
    t->fromAlpha = 1.0f;
    t->toAlpha = 0.0f;
  }
}
