/*
 * Fills the room list, turns a click on it into the chosen level, and drives a two-layer picture
 * show for the highlighted room. FillList puts each room's number into its button id, and OnEvent
 * takes it out again on highlight and click. The show is a loop between OnEvent and PreStage1: a
 * highlight loads a picture and asks for a swap, PreStage1 tries CrossFade until that picture is
 * loaded, and the ends of the fade and of the hold come back as tagged transition events that load
 * and request the next one. The static show fields carry the state between these steps.
 */
#include "game/FrontEnd/ZMPageRoom.h"

#include <cstdio>

#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPoly.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/ResManager/MAVOResourceInstanceTexture.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/interface/MAVOISlider.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/core/ZMDataList.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"

namespace {

constexpr const char* kPageRoomList = "room_slider1";
constexpr const char* kPageRoomSlider = "SliderHandler_Room";
// These two values are put on transitions as tags and come back in OnEvent as the event's
// parameter, so they must differ from each other and from the slide tags handled there.
constexpr s32 kFadedTag = 2;
constexpr s32 kHoldTag = 3;

CAMAVOResourceInstance* DefaultLoadPicture(const char* file, bool createOnly) {
  CMAVOResourceManager* manager = CMAVOResourceManager::Get();
  if (manager == nullptr) return nullptr;
  const u32 texture = CMAVOResourceInstanceTexture::ms_classId;
  return createOnly ? manager->FindOrCreateResource(texture, file) : manager->FindOrLoadResource(texture, file);
}

// The front end root's mode wins while a root exists; the game status is asked only without one.
u32 Mode() {
  const CZMGUIRoot* root = ZMFrontEndRoot();
  return root != nullptr ? root->mode : ZMStatusSetup::Mode(CZMGameStatus::Get());
}

}  // namespace

ZMPageRoomHooks& ZMGetPageRoomHooks() {
  static ZMPageRoomHooks hooks;
  return hooks;
}

MAVO_DEFINE_CREATE(CZMPageRoom)

void CZMPageRoom::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

CZMPageRoom::CZMPageRoom(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPageHandler(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
}

// Only the resource's name is kept. A failed load leaves the name empty, so LoadedNextPicture
// finds nothing and CrossFade keeps waiting. Loading is started only for an idle resource, so one
// already loading or loaded is not started again.
void CZMPageRoom::LoadNextPicture(const CMAVOString& file, bool createOnly) {
  auto* load = ZMGetPageRoomHooks().loadPicture;
  if (load == nullptr) load = DefaultLoadPicture;
  CAMAVOResourceInstance* picture = load(file.c_str() != nullptr ? file.c_str() : "", createOnly);
  ms_nextPicture = picture != nullptr ? picture->name : CMAVOString();
  if (picture != nullptr && (picture->GetLoadState() & MAVO_RES_IDLE) != 0) picture->StartLoading();
}

// A swap is wanted but no picture is named, so nothing fades until a highlight calls
// LoadNextPicture.
void CZMPageRoom::ResetPictureShow() {
  ms_swapWanted = 1;
  ms_pictureIndex = 0;
  ms_topPicture = 0;
  ms_nextPicture = CMAVOString();
}

CAMAVOResourceInstance* CZMPageRoom::LoadedNextPicture() {
  if (ms_nextPicture.Length() == 0) return nullptr;
  CMAVOKel* found = ZMFindObject(ms_nextPicture.c_str(), CAMAVOResourceInstance::ms_classId);
  if (found == nullptr) return nullptr;
  auto* picture = static_cast<CAMAVOResourceInstance*>(found);
  return (picture->GetLoadState() & MAVO_RES_LOADED) != 0 ? picture : nullptr;
}

// Called at each pre-stage while the page is shown. The request in ms_swapWanted is cleared only
// once the picture is loaded, so a slow load just delays the swap, and each request gives one
// swap.
void CZMPageRoom::CrossFade(CZMPageHandler* page, const char* pic1, const char* pic2) {
  if (ms_swapWanted == 0) return;
  CAMAVOResourceInstance* picture = LoadedNextPicture();
  if (picture == nullptr) return;
  ms_swapWanted = 0;
  CMAVOGUI* first = page->FindChild(pic1);
  CMAVOGUI* second = page->FindChild(pic2);
  // The layer that fades out is drawn over the one fading in.
  CMAVOGUI* in = ms_topPicture == 1 ? second : first;
  // A ms_topPicture of 1 means pic1 is the layer now showing. After a reset it is 0, so the first
  // swap brings in pic1 and sends out pic2, and the next one does the reverse.
  CMAVOGUI* out = ms_topPicture == 1 ? first : second;
  // In both cases the faded tag lands on pic1's transition, whether that layer comes or goes. One
  // swap therefore reports one tagged end, and OnEvent can use "room_pic1" for the hold that
  // follows.
  const s32 inTag = ms_topPicture == 1 ? 0 : kFadedTag;
  const s32 outTag = ms_topPicture == 1 ? kFadedTag : 0;
  if (out != nullptr) {
    if (CMAVOKelChildList* parent = out->GetParent()) parent->MoveToBack(out);
  }
  if (in != nullptr && in->IsA(CMAVOGUIPoly::ms_classId)) {
    static_cast<CMAVOGUIPoly*>(in)->SetTexture(picture->name.c_str());
  }
  if (in != nullptr) {
    if (CMAVOGUITransition* t = page->SlideObject(in->name.c_str())) {
      t->duration = 1.0f;
      // The incoming layer is nearly opaque from the start; what the player sees as the fade is
      // the outgoing layer above it going to zero.
      t->fromAlpha = 0.99f;
      t->toAlpha = 1.0f;
      t->tag = inTag;
    }
  }
  if (out != nullptr) {
    if (CMAVOGUITransition* t = page->SlideObject(out->name.c_str())) {
      t->duration = 1.0f;
      t->toAlpha = 0.0f;
      t->tag = outTag;
    }
  }
  ms_topPicture = ms_topPicture == 1 ? 0 : 1;
  // Moved on at the swap, so the load made when the fade ends already asks for the following
  // picture: 0, 1, 2, then 0 again.
  ms_pictureIndex = (ms_pictureIndex + 1) % 3;
}

void CZMPageRoom::FillList() {
  char key[128];
  CMAVOGUI* list = FindChild(kPageRoomList);
  CMAVOGUI* slab = ZMSlabOf(list);
  if (slab != nullptr) {
    // The page refills at every showing, so the old buttons have to go first or the rooms would be
    // listed twice.
    slab->DeleteAllChildren();
    const u32 voltage = ZMStatusSetup::Voltage(CZMGameStatus::Get());
    u32 rooms[256];
    u32 count = 0;
    if (Mode() == ZM_MODE_TRACK_EDITOR) {
      const u32 last = CZMInfo::GetRoomCount();
      for (u32 r = 0; r <= last && count < 256; ++r) rooms[count++] = r;
    } else if (CZMDataList* order = CZMInfo::FindContentList("roomvoltagelevelorder")) {
      if (CZMDataItem* record = order->FindRecord(static_cast<s32>(voltage))) {
        const CAZMDataItem& v = record->values;
        // The record's room numbers end at the first zero, at the end of its values or when the
        // array of 256 is full, whichever comes first.
        for (u32 i = 0; i < v.GetCount() && v.GetInt(i) != 0 && count < 256; ++i) {
          rooms[count++] = static_cast<u32>(v.GetInt(i));
        }
      }
    }
    for (u32 i = 0; i < count; ++i) {
      const u32 room = rooms[i];
      // A room in the lock list gets no button at all, while one locked only by voltage still
      // appears, with the locked button.
      if (CZMInfo::IsRoomInLockList(room) != 0) continue;
      const bool locked = CZMInfo::IsRoomVoltageLocked(room, voltage) != 0;
      CMAVOGUI* button =
          ZMRunButtonScript(slab, locked ? "scripts\\gui\\button_locked.kec" : "scripts\\gui\\button_normal.kec");
      if (button == nullptr) continue;
      std::snprintf(key, sizeof key, "Room %d", static_cast<s32>(room));
      if (locked) {
        // Room 3 gets id 11003 when locked and 10003 when open. OnEvent relies on these two
        // ranges, and a locked button is given no target page.
        ZMSetButtonText(ZMButtonText(button), key, static_cast<s32>(11000 + room), nullptr, nullptr);
      } else {
        ZMSetButtonText(ZMButtonText(button), key, static_cast<s32>(10000 + room), "track_page", "track_slider1");
      }
    }
  }
  ZMLayOutList(this, slab, kPageRoomList, kPageRoomSlider);
  ResetPictureShow();
}

int CZMPageRoom::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  const s32 id = e->item != nullptr ? e->item->id : 0;
  switch (e->code) {
    case MAVO_GUI_PAGE_SHOWN:
      FillList();
      return 0;
    case MAVO_GUI_POINTER_ENTERED:
      // Locked rooms show their pictures too: both 10003 and 11003 give room 3. The picture index
      // goes back to 0 so that each newly highlighted room starts with its first picture.
      if ((id >= 10001 && id <= 10099) || (id >= 11001 && id <= 11099)) {
        ms_room = static_cast<u32>(id >= 11001 ? id - 11000 : id - 10000);
        ms_pictureIndex = 0;
        LoadNextPicture(CZMInfo::GetRoomImage(ms_room, 0), true);
        ms_swapWanted = 1;
      }
      return 0;
    case MAVO_GUI_NAVIGATED:
      if (e->item != nullptr) {
        e->item->Update();
        e->item->UpdateScreenRect();
      }
      if (auto* slider =
              static_cast<CMAVOISlider*>(ZMFindNeeded(kPageRoomSlider, CMAVOISlider::ms_classId, "Room page"))) {
        slider->SetSelection(slider->selected);
      }
      return 0;
    case MAVO_GUI_CLICK: {
      // Locked buttons, with ids above 11000, drop out here and cannot choose a level.
      if (id < 10001 || id > 10098) return 0;
      const u32 mode = Mode();
      if (mode == ZM_MODE_TIME_TRIAL) {
        SetNextPageByName(kPageRoomList, "timetrack_page", "track_slider2");
      } else {
        SetNextPageFromControl(kPageRoomList, e->item);
      }
      const u32 level = static_cast<u32>(id - 10000);
      CZMGUIRoot* root = ZMFrontEndRoot();
      // The level is written to both the root and the game status before the set-up is completed
      // or the page leaves.
      if (root != nullptr) root->level = level;
      ZMStatusSetup::SetLevel(CZMGameStatus::Get(), level);
      if (mode == ZM_MODE_CHAMPIONSHIP) {
        if (root != nullptr) root->SetSelectionComplete(1);
      } else {
        SlideOut(ZM_SLIDE_NEXT_PAGE);
      }
      return 1;
    }
    case MAVO_GUI_TRANSITION_DONE:
      if (e->parameter == ZM_SLIDE_IN_DONE) {
        SetFocusName(GetGUIRoot(), kPageRoomList);
        // Turns PreStage1 back on after SlideOut switched it off; without it the show would stand
        // still on a second visit.
        SetEnableStage(MAVO_PRESTAGE1);
      } else if (e->parameter == kFadedTag) {
        // The transition serves as a timer here: no alpha is set, and its end after two seconds
        // arrives with the hold tag and asks for the next swap. The next picture loads in the
        // meantime, so a swap needs both the hold to be over and the load to be done.
        if (CMAVOGUITransition* t = SlideObject("room_pic1")) {
          t->duration = 2.0f;
          t->tag = kHoldTag;
        }
        LoadNextPicture(CZMInfo::GetRoomImage(ms_room, ms_pictureIndex), false);
      } else if (e->parameter == kHoldTag) {
        ms_swapWanted = 1;
      }
      return 1;
    case MAVO_GUI_BACK:
      return 1;
    default:
      return 0;
  }
}

int CZMPageRoom::PreStage1(u32) {
  // The show's state is shared with the track page: a room page that has
  // not been shown (its stage runs from construction on) must not take the
  // track page's pictures.
  if (shown != 0) CrossFade(this, "room_pic1", "room_pic2");
  return 0;
}

void CZMPageRoom::SlideIn() { ZMSlideListAndWindow(this, kPageRoomList, "room_window", true, ZM_SLIDE_IN_DONE); }

void CZMPageRoom::SlideOut(s32 tag) {
  // No picture is swapped while the page leaves.
  SetEnableStage(0);
  ZMSlideListAndWindow(this, kPageRoomList, "room_window", false, tag);
}
