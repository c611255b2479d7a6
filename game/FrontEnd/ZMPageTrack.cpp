/*
 * Fills the page with a level's tracks, runs a picture preview of the track under the pointer and
 * turns a click into the race number. OnEvent does most of the work: showing the page builds the
 * list from TrackRow, and the end of the slide-in enables the stage in which PreStage1 cross-fades
 * the two picture layers. The preview's state lives in statics shared with CZMPageRoom, so the
 * event code asks for a new picture by setting ms_swapWanted and does not fade anything itself.
 * Transitions report back through their tags, which keep the preview cycling.
 */
#include "game/FrontEnd/ZMPageTrack.h"

#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/interface/MAVOISlider.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/FrontEnd/ZMPageRoom.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"

namespace {

constexpr const char* kPageTrackList = "track_slider1";
constexpr const char* kPageTrackSlider = "SliderHandler_Track";
// OnEvent compares these tags with the parameter of a finished transition to tell which one ended,
// so they must differ from each other and from ZM_SLIDE_IN_DONE.
constexpr s32 kPageTrackFadedTag = 2;
constexpr s32 kPageTrackHoldTag = 3;

u32 TrackAt(u32 position, const void* context) {
  return CZMInfo::GetTrackId(static_cast<const u32*>(context)[0], position);
}
// The context is the array given to TrackRow: element 0 is the level, element 1 the voltage.
// Swapping the two would still compile, as both are plain numbers.
u32 TrackLocked(u32 track, const void* context) {
  const u32* lv = static_cast<const u32*>(context);
  return CZMInfo::IsTrackLocked(lv[0], track, lv[1]);
}

// Reads the shared statics at the moment of the call, so ms_focusedTrack and ms_pictureIndex have
// to be set before it.
void LoadTrackPicture(bool createOnly) {
  CZMPageRoom::LoadNextPicture(
      CZMInfo::GetTrackImage(CZMPageRoom::ms_room, CZMPageTrack::ms_focusedTrack, CZMPageRoom::ms_pictureIndex),
      createOnly);
}

}  // namespace

MAVO_DEFINE_CREATE(CZMPageTrack)

void CZMPageTrack::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

CZMPageTrack::CZMPageTrack(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPageHandler(parent, registration) {}

// The row keeps the pointer to levelAndVoltage, not a copy, so the array must stay alive until the
// list has been filled.
ZMButtonListRow CZMPageTrack::TrackRow(const u32* levelAndVoltage) {
  ZMButtonListRow row;
  row.listName = kPageTrackList;
  row.sliderName = kPageTrackSlider;
  row.count = CZMInfo::GetRoomTrackCount(levelAndVoltage[0]);
  row.entry = TrackAt;
  row.locked = TrackLocked;
  row.context = levelAndVoltage;
  row.keyFormat = "Track %d%d";
  row.keyHasFirst = true;
  // The level is the first number of the text key: for level 2 the keys begin "Track 2".
  row.keyFirst = static_cast<s32>(levelAndVoltage[0]);
  // The two bases let OnEvent tell open from locked tracks by id alone: track 5 is 10005 when open
  // and 11005 when locked.
  row.openIdBase = 10000;
  row.lockedIdBase = 11000;
  row.switchPage = "loading_page";
  row.switchItem = "loading_but1";
  return row;
}

int CZMPageTrack::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  const s32 id = e->item != nullptr ? e->item->id : 0;
  switch (e->code) {
    case MAVO_GUI_PAGE_SHOWN: {
      const CZMGameStatus* status = CZMGameStatus::Get();
      const u32 levelAndVoltage[2] = {ZMStatusSetup::Level(status), ZMStatusSetup::Voltage(status)};
      ZMFillButtonList(this, TrackRow(levelAndVoltage));
      CZMPageRoom::ResetPictureShow();
      return 0;
    }
    case MAVO_GUI_POINTER_ENTERED:
      if ((id >= 10001 && id <= 10099) || (id >= 11001 && id <= 11099)) {
        // Both id ranges give the plain track number, 10003 and 11003 both giving 3, so locked
        // tracks are previewed too. The picture index restarts at 0 because it counts within one
        // track.
        ms_focusedTrack = static_cast<u32>(id >= 11001 ? id - 11000 : id - 10000);
        CZMPageRoom::ms_pictureIndex = 0;
        LoadTrackPicture(false);
        CZMPageRoom::ms_swapWanted = 1;
      }
      return 0;
    case MAVO_GUI_NAVIGATED:
      if (e->item != nullptr) {
        e->item->Update();
        e->item->UpdateScreenRect();
      }
      if (auto* slider =
              static_cast<CMAVOISlider*>(ZMFindNeeded(kPageTrackSlider, CMAVOISlider::ms_classId, "Track page"))) {
        slider->SetSelection(slider->selected);
      }
      return 0;
    case MAVO_GUI_CLICK: {
      if (id < 10001 || id > 10098) return 0;
      CZMGUIRoot* root = ZMFrontEndRoot();
      CZMGameStatus* status = CZMGameStatus::Get();
      // Race variant 2 forces free-for-all. Root and status each hold the mode, so both are
      // written.
      if (root != nullptr && root->raceVariant == 2) {
        root->mode = ZM_MODE_FREE_FOR_ALL;
        ZMStatusSetup::SetMode(status, ZM_MODE_FREE_FOR_ALL);
      }
      const u32 race = static_cast<u32>(id - 10000);
      // The race number is stored in both places before the selection is reported complete, so
      // that whatever acts on the completion finds it. Without a root the status still gets the
      // number.
      if (root != nullptr) root->raceNumber = race;
      ZMStatusSetup::SetRaceNumber(status, race);
      if (root != nullptr) root->SetSelectionComplete(1);
      return 1;
    }
    case MAVO_GUI_BACK:
      return 1;
    case MAVO_GUI_TRANSITION_DONE:
      // The preview's cycle: after a fade, a two-second transition without a target serves as a
      // timer while the next picture is loaded; when it ends, the swap is requested and the next
      // fade can follow.
      if (e->parameter == kPageTrackFadedTag) {
        CMAVOGUI* pic = static_cast<CMAVOGUI*>(ZMFindNeeded("track_pic1", CMAVOGUI::ms_classId, "Track page"));
        if (pic != nullptr) {
          if (CMAVOGUITransition* t = SlideObject("track_pic1")) {
            t->duration = 2.0f;
            t->tag = kPageTrackHoldTag;
          }
        }
        LoadTrackPicture(false);
      } else if (e->parameter == kPageTrackHoldTag) {
        CZMPageRoom::ms_swapWanted = 1;
      } else if (e->parameter == ZM_SLIDE_IN_DONE) {
        SetFocusName(GetGUIRoot(), kPageTrackList);
        // Enabled only now, so the cross-fade does not run while the page is still sliding in.
        SetEnableStage(MAVO_PRESTAGE1);
      }
      return 1;
    default:
      return 0;
  }
}

int CZMPageTrack::PreStage1(u32) {
  // Both layers are needed for the cross-fade; a missing one is named once.
  if (ZMFindNeeded("track_pic1", CMAVOGUI::ms_classId, "Track page") == nullptr ||
      ZMFindNeeded("track_pic2", CMAVOGUI::ms_classId, "Track page") == nullptr) {
    return 0;
  }
  CZMPageRoom::CrossFade(this, "track_pic1", "track_pic2");
  return 0;
}

void CZMPageTrack::SlideIn() { ZMSlideListAndWindow(this, kPageTrackList, "track_window", true, ZM_SLIDE_IN_DONE); }

void CZMPageTrack::SlideOut(s32 tag) {
  // The preview stops first.
  SetEnableStage(0);
  ZMSlideListAndWindow(this, kPageTrackList, "track_window", false, tag);
}
