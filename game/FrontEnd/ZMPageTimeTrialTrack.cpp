/*
 * Shows the tracks of the chosen level with the best laps of the highlighted one, and starts a
 * time trial on click. Showing the page copies voltage and level from the game status; together
 * with the focused track they form the key for the lap table, which is redrawn on each highlight.
 * A click either starts the race at once or, with a certain cheat on, first opens a warning box
 * and remembers the button until the player answers. The box's id and the remembered button are
 * set and cleared together.
 */
#include "game/FrontEnd/ZMPageTimeTrialTrack.h"

#include <cstdio>

#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/FrontEnd/ZMPageRecords.h"
#include "game/FrontEnd/ZMPageTrack.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/core/ZMDataList.h"
#include "game/core/ZMGameStatus.h"

namespace {

constexpr const char* kPageTimeTrialTrackList = "track_slider2";
constexpr const char* kWindow = "track_window";
constexpr const char* kPageTimeTrialTrackWho = "Time-trial track page";
constexpr u32 kSpeedCheat = 8;
constexpr u32 kTimeTrialRules = 10;

// The page's text of that name; a missing one is named once.
CMAVOGUIText* TableText(CZMPageHandler* page, const char* name) {
  CMAVOGUI* item = page->FindChild(name);
  if (item == nullptr || !item->IsA(CMAVOGUIText::ms_classId)) {
    ZMNoteMissing(name, kPageTimeTrialTrackWho);
    return nullptr;
  }
  return static_cast<CMAVOGUIText*>(item);
}

}  // namespace

MAVO_DEFINE_CREATE(CZMPageTimeTrialTrack)

void CZMPageTimeTrialTrack::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

CZMPageTimeTrialTrack::CZMPageTimeTrialTrack(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPageHandler(parent, registration) {
  // The chosen button is held through a reference instead of a bare pointer, so that one deleted
  // while the box is open reads as null.
  m_chosenButton = CreateReference(nullptr);
}

CMAVOGUI* CZMPageTimeTrialTrack::GetChosenButton() const { return static_cast<CMAVOGUI*>(m_chosenButton->GetTarget()); }

// Works on the page it is given, so another page can use it with its own prefix. Without a game
// status or a "BestLap" list it returns early and leaves the texts as they are.
void CZMPageTimeTrialTrack::ShowBestLapTable(CZMPageHandler* page, u32 key, const char* prefix) {
  CZMGameStatus* status = CZMGameStatus::Get();
  if (status == nullptr || status->FindByName(CMAVOString("BestLap")) == nullptr) return;
  // Rows past the key's last line, and every row of a key without lines,
  // are emptied: kept, they would show another track's times. The key's
  // table ends where the next key's begins.
  CZMDataItem* lines[4] = {};
  const u32 count = CZMGameStatus::FindBestLapLines(key, lines, 4);
  char name[64];
  for (u32 row = 1; row <= 4; ++row) {
    // Rows count from 1 and lines from 0. With two lines found, rows 1 and 2 are filled and rows 3
    // and 4 get empty strings.
    const CZMDataItem* record = row <= count ? lines[row - 1] : nullptr;
    const char* driver = "";
    CMAVOString time;
    if (record != nullptr) {
      driver = record->name.c_str() != nullptr ? record->name.c_str() : "";
      const s32 hundredths = record->values.GetInt(1);
      // A negative time is shown as zero, since the conversion to unsigned would make it huge.
      time = CZMPageRecords::FormatLapTime(hundredths > 0 ? static_cast<u32>(hundredths) : 0);
    }
    // With the prefix "rectt", row 1 writes to "rectt1_name" and "rectt1_time".
    std::snprintf(name, sizeof name, "%s%u_name", prefix, row);
    if (CMAVOGUIText* text = TableText(page, name)) text->SetText(driver);
    std::snprintf(name, sizeof name, "%s%u_time", prefix, row);
    if (CMAVOGUIText* text = TableText(page, name)) text->SetText(time.c_str() != nullptr ? time.c_str() : "");
  }
}

void CZMPageTimeTrialTrack::ShowBestLaps() {
  // Voltage 6, level 3 and track 2 give the key 6302.
  ShowBestLapTable(this, voltage * 1000u + level * 100u + focusedTrack, "rectt");
}

// The button id carries the race number: 10003 is race 3. Callers check the range first, as a
// smaller id would wrap around in the conversion to unsigned.
void CZMPageTimeTrialTrack::Start(s32 id) {
  const u32 race = static_cast<u32>(id - 10000);
  CZMGUIRoot* root = ZMFrontEndRoot();
  CZMGameStatus* status = CZMGameStatus::Get();
  if (root != nullptr) root->raceNumber = race;
  ZMStatusSetup::SetRaceNumber(status, race);
  if (root != nullptr) root->SetSelectionComplete(1);
  if (status != nullptr) status->currentSpecialRace = kTimeTrialRules;
}

void CZMPageTimeTrialTrack::CloseBox() {
  CloseMessageBox();
  // Zero means that no box is open. Left set, a later click with the same id would be taken for an
  // answer to the box.
  messageBoxButton = 0;
  MAVOGUISetLink(m_chosenButton, nullptr);
}

int CZMPageTimeTrialTrack::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  const s32 id = e->item != nullptr ? e->item->id : 0;
  switch (e->code) {
    case MAVO_GUI_PAGE_SHOWN: {
      const CZMGameStatus* status = CZMGameStatus::Get();
      voltage = static_cast<u16>(ZMStatusSetup::Voltage(status));
      level = static_cast<u16>(ZMStatusSetup::Level(status));
      // No button has been highlighted yet, so the table starts with track 1.
      focusedTrack = 1;
      ShowBestLaps();
      // TrackRow gets the level first and the voltage second. The row is the track page's own,
      // with only the list and slider names replaced for this page.
      const u32 levelAndVoltage[2] = {level, voltage};
      ZMButtonListRow row = CZMPageTrack::TrackRow(levelAndVoltage);
      row.listName = kPageTimeTrialTrackList;
      row.sliderName = "SliderHandler_TimeTrialTrack";
      ZMFillButtonList(this, row);
      return 0;
    }
    case MAVO_GUI_POINTER_ENTERED:
      if ((id >= 10001 && id <= 10099) || (id >= 11001 && id <= 11099)) {
        // Locked tracks show their times too: 10004 and 11004 both select track 4.
        focusedTrack = static_cast<u16>(id >= 11001 ? id - 11000 : id - 10000);
        ShowBestLaps();
      }
      return 0;
    case MAVO_GUI_CLICK:
      if (id >= 10001 && id <= 10098) {
        if (CZMGameStatus::GetCheat(kSpeedCheat) == 0) {
          Start(id);
          return 1;
        }
        // The returned value is used as the id of the box's first button, with the second one
        // right after it; zero means no box came up, and then no button is remembered.
        messageBoxButton = static_cast<u32>(OpenMessageBox("heavyT", "heavyM", "Continue", "Return", this, 0, 0, ""));
        MAVOGUISetLink(m_chosenButton, messageBoxButton != 0 ? e->item : nullptr);
        return 1;
      }
      if (messageBoxButton != 0 && id == static_cast<s32>(messageBoxButton)) {
        CMAVOGUI* chosen = GetChosenButton();
        // The id has to be read before CloseBox, which clears the reference.
        const s32 chosenId = chosen != nullptr ? chosen->id : 0;
        CloseBox();
        // The button may have gone meanwhile: then nothing is chosen.
        if (chosenId >= 10001 && chosenId <= 10098) Start(chosenId);
        return 1;
      }
      if (messageBoxButton != 0 && id == static_cast<s32>(messageBoxButton) + 1) {
        // Declining starts nothing and gives the focus back to the track list.
        CloseBox();
        SetFocusName(GetGUIRoot(), kPageTimeTrialTrackList);
        return 1;
      }
      return 0;
    case MAVO_GUI_BACK:
      CloseBox();
      return 1;
    case MAVO_GUI_TRANSITION_DONE:
      if (e->parameter == ZM_SLIDE_IN_DONE) SetFocusName(GetGUIRoot(), kPageTimeTrialTrackList);
      return 1;
    default:
      return 0;
  }
}

void CZMPageTimeTrialTrack::SlideIn() {
  // Only the list's slide is given the tag here; the window fades beside it over half a second.
  ZMSlideListLeft(this, kPageTimeTrialTrackList, kPageTimeTrialTrackWho, true, ZM_SLIDE_IN_DONE);
  if (CMAVOGUITransition* t = ZMSlideNeeded(this, kWindow, kPageTimeTrialTrackWho)) {
    t->duration = 0.5f;
    t->fromAlpha = 0.0f;
    t->toAlpha = 1.0f;
    ShowObject(kWindow, 0);
  }
}

// The reverse of SlideIn: the caller's tag travels with the list while the window fades out.
void CZMPageTimeTrialTrack::SlideOut(s32 tag) {
  ZMSlideListLeft(this, kPageTimeTrialTrackList, kPageTimeTrialTrackWho, false, tag);
  if (CMAVOGUITransition* t = ZMSlideNeeded(this, kWindow, kPageTimeTrialTrackWho)) {
    t->duration = 0.5f;
    t->fromAlpha = 1.0f;
    t->toAlpha = 0.0f;
  }
}
