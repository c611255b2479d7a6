/*
 * Lists the music plugin's tracks as buttons and plays the one that is clicked. The list is
 * rebuilt when the page is shown, and each button's text gets an id made from the track's index,
 * which a click turns back into that index. The track list, current track and play mode stay in
 * the plugin, which is looked up anew for each use, so the page keeps no copy that could go stale.
 * The "Done" button sends the page back.
 */
#include "game/FrontEnd/ZMPageCustomSound.h"

#include <string>

#include "engine/Gui/MAVOGUI.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/Sound/MAVOPluginMusic.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/interface/MAVOISlider.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/FrontEnd/ZMPageCustomArcade.h"
#include "game/FrontEnd/ZMPageLanguage.h"

namespace {

constexpr const char* kPage = "opt_sound_page_other";
constexpr const char* kPageCustomSoundList = "othersound_slider1";
constexpr const char* kPageCustomSoundSlider = "SliderHandler_CustomSound_List1";
constexpr const char* kDone = "customsound_but1";
constexpr const char* kPageCustomSoundWho = "Custom soundtrack page";
constexpr s32 kFirstId = 19001;
// Together with the first id this limits the buttons to 19001 to 19999, the range OnEvent accepts
// as tracks.
constexpr s32 kMaxTracks = 999;

// A track's file name without its folder and extension.
std::string TrackTitle(const CMAVOString& track) {
  std::string name = track.c_str() != nullptr ? track.c_str() : "";
  const std::size_t folder = name.find_last_of("\\/:");
  // The folder goes first, so a dot in a folder name is not taken for the extension:
  // "a.b\song.wav" becomes "song.wav" and then "song".
  if (folder != std::string::npos) name.erase(0, folder + 1);
  const std::size_t dot = name.find_last_of('.');
  // A dot in first place is kept, as cutting there would leave an empty title.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

}  // namespace

MAVO_DEFINE_CREATE(CZMPageCustomSound)

void CZMPageCustomSound::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

CMAVOPluginMusic* CZMPageCustomSound::Music() {
  // With a class id of 0 there is nothing to search for, and the page behaves as if there were no
  // plugin: an empty list and no playback.
  if (CMAVOPluginMusic::ms_classId == 0) return nullptr;
  return static_cast<CMAVOPluginMusic*>(CMAVOKelRegistrationManager::Get()->FindFirst(CMAVOPluginMusic::ms_classId, 1));
}

void CZMPageCustomSound::FillList() {
  CMAVOGUI* list = FindChild(kPageCustomSoundList);
  CMAVOGUI* slab = ZMSlabOf(list);
  if (slab == nullptr) {
    ZMNoteMissing(list == nullptr ? kPageCustomSoundList : "slider_slab", kPageCustomSoundWho);
    return;
  }
  slab->DeleteAllChildren();
  CMAVOPluginMusic* music = Music();
  const u32 count = music != nullptr ? music->GetTrackCount() : 0;
  for (u32 i = 0; i < count && i < static_cast<u32>(kMaxTracks); ++i) {
    CMAVOGUI* button = ZMRunButtonScript(slab, "scripts\\gui\\button_normal.kec");
    CMAVOGUIText* text = ZMButtonText(button);
    if (text == nullptr) {
      // The text is also null when the script made no button; deleting null does nothing, so both
      // cases end here.
      delete button;
      continue;
    }
    text->SetText(TrackTitle(music->GetTrack(i)).c_str());
    // Built from the track's index, not from the number of buttons made, so a skipped button does
    // not shift the ids after it. Index 4 gets 19005.
    text->id = kFirstId + static_cast<s32>(i);
    // Right from any track reaches "Done".
    text->trackto[MAVO_GUI_RIGHT] = CMAVOString(kDone);
  }
  ZMLayOutList(this, slab, kPageCustomSoundList, kPageCustomSoundSlider);
  // The playing track selected.
  if (music != nullptr && music->GetTrackIndex() < count) {
    // Has to follow ZMLayOutList, which sets the selection to 0.
    SetSliderSelection(GetPage(), kPageCustomSoundList, kPageCustomSoundSlider,
                       static_cast<f32>(music->GetTrackIndex()));
  }
}

void CZMPageCustomSound::PlayTrack(s32 index) {
  CMAVOPluginMusic* music = Music();
  if (music == nullptr) return;
  // A list changed since the page was filled: an index it no longer holds
  // plays the first track.
  const u32 track = index >= 0 && static_cast<u32>(index) < music->GetTrackCount() ? static_cast<u32>(index) : 0;
  // Passes the plugin's present play mode back in, so picking a track leaves the mode as it was.
  music->PlayTrack(track, music->playMode);
  // Its next pre-stage would otherwise step on to the track after this one.
  music->started = 0;
}

int CZMPageCustomSound::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  switch (e->code) {
    case MAVO_GUI_PAGE_SHOWN:
      FillList();
      return 0;
    case MAVO_GUI_CLICK: {
      if (e->item == nullptr) return 0;
      const s32 id = e->item->id;
      if (id >= kFirstId && id < kFirstId + kMaxTracks) {
        // Undoes the id: 19005 plays index 4.
        PlayTrack(id - kFirstId);
        return 1;
      }
      if (e->item->name == CMAVOString(kDone)) {
        ZMSendBackFromPage(this, kPage);
        return 1;
      }
      return 0;
    }
    case MAVO_GUI_NAVIGATED:
      if (e->item != nullptr) {
        // The item's position is refreshed before the slider is given its own selection again, so
        // the slider does not work from the rectangle of before the move.
        e->item->Update();
        e->item->UpdateScreenRect();
      }
      if (auto* slider = static_cast<CMAVOISlider*>(ZMFindObject(kPageCustomSoundSlider, CMAVOISlider::ms_classId))) {
        slider->SetSelection(slider->selected);
      }
      return 0;
    case MAVO_GUI_PAGE_HIDDEN:
    case MAVO_GUI_BACK:
    case MAVO_GUI_TRANSITION_DONE:
    case MAVO_GUI_VALUE_CHANGED:
      return 1;
    default:
      return 0;
  }
}

// The list comes in from the left as the custom pages' lists do, "Done"
// from the right.
void CZMPageCustomSound::SlideButton(bool in, s32 tag) {
  if (CMAVOGUITransition* t = ZMSlideNeeded(this, kDone, kPageCustomSoundWho)) {
    t->duration = 0.5f;
    t->tag = tag;
    t->fromRectAlign.right = in ? 160.0f : -64.0f;
    t->toRectAlign.right = in ? -64.0f : 160.0f;
  }
}

void CZMPageCustomSound::SlideIn() {
  ZMSlideAllTracksList(this, kPageCustomSoundList, kPageCustomSoundWho, true, ZM_SLIDE_IN_DONE);
  // The button gets tag 0 while the list carries the page's tag, so the end of the slide is
  // reported under that tag by the list and not a second time by the button.
  SlideButton(true, 0);
}

void CZMPageCustomSound::SlideOut(s32 tag) {
  ZMSlideAllTracksList(this, kPageCustomSoundList, kPageCustomSoundWho, false, tag);
  SlideButton(false, 0);
}
