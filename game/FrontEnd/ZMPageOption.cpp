/*
 * Builds the option list afresh at each showing, because the entries depend on a script value and
 * a cheat that can differ between visits. A usable button gets the id 18000 plus its entry number,
 * and that number, not the place in the list, picks the target page on a click. The click also
 * stores the place in rememberedPosition, which the next RebuildList hands to the slider.
 */
#include "game/FrontEnd/ZMPageOption.h"

#include <cstdio>

#include "engine/Gui/MAVOGUI.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/Sound/MAVOPluginMusic.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/Token/MAVOTokenManager.h"
#include "engine/interface/MAVOISlider.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/core/ZMGameStatus.h"

namespace {

constexpr const char* kPageOptionList = "option_slider1";
constexpr const char* kPageOptionSlider = "SliderHandler_Option";
constexpr s32 kIdBase = 18000;
constexpr s32 kEntries = 7;
constexpr s32 kLanguageEntry = 6;
constexpr s32 kUserCheatsEntry = 7;

// Where each entry leads: the page and the item focused there.
struct OptionTarget {
  const char* page;
  const char* focus;
};
// Indexed by entry number less one, so the order here must match the numbers, with language sixth
// and user cheats seventh.
const OptionTarget kTargets[kEntries] = {
    {"opt_game_page_main", "opt_game_but1"},       {"opt_sound_page_main", "sound_but2"},
    {"option_page_contPlayer", "optionC_slider1"}, {"opt_records_page", "opt_records_slider4"},
    {"opt_saveload_page_main", "saveload_but1"},   {"language_page", "language_slider"},
    {"opt_cheatuser_page", "opt_cheat_but21"},
};

bool LanguageOffered() { return CMAVOTokenManager::Get()->GetValue(CMAVOString("pal")) != 0; }

// The host offers a choice of music when the front end's music plug-in
// holds two tracks or more.
bool SoundtrackOffered() {
  // A class id of 0 counts as no plug-in and skips the search.
  if (CMAVOPluginMusic::ms_classId == 0) return false;
  auto* music =
      static_cast<CMAVOPluginMusic*>(CMAVOKelRegistrationManager::Get()->FindFirst(CMAVOPluginMusic::ms_classId, 1));
  return music != nullptr && music->GetTrackCount() >= 2;
}

}  // namespace

MAVO_DEFINE_CREATE(CZMPageOption)

void CZMPageOption::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

int CZMPageOption::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  switch (e->code) {
    case MAVO_GUI_PAGE_SHOWN:
      RebuildList();
      return 0;
    case MAVO_GUI_CLICK:
      return OnClick(e->item);
    case MAVO_GUI_PAGE_HIDDEN:
    case MAVO_GUI_BACK:
      return 1;
    default:
      return 0;
  }
}

void CZMPageOption::RebuildList() {
  if (!SoundtrackOffered()) {
    // Once the page is gone, later visits find nothing to remove, and deleting a null pointer has
    // no effect.
    delete ZMFindObject("opt_sound_page_other", CMAVOGUIPage::ms_classId);
  }
  CMAVOGUI* list = FindChild(kPageOptionList);
  if (list == nullptr) return;
  if (CMAVOGUI* slab = ZMSlabOf(list)) {
    slab->DeleteAllChildren();
    const bool language = LanguageOffered();
    const bool userCheats = CZMGameStatus::GetCheat(6) != 0;
    char key[32];
    for (s32 n = 1; n <= kEntries; ++n) {
      // A left-out entry does not renumber the rest: without language, an unlocked user-cheats
      // entry still gets id 18007 although it stands at position 5.
      if (n == kLanguageEntry && !language) continue;
      const bool locked = n == kUserCheatsEntry && !userCheats;
      CMAVOGUI* button =
          ZMRunButtonScript(slab, locked ? "scripts\\gui\\button_locked.kec" : "scripts\\gui\\button_normal.kec");
      if (button == nullptr) continue;
      std::snprintf(key, sizeof key, "Opt %d", n);
      // Id 0 lies outside the range OnClick accepts, so a locked entry leads nowhere.
      ZMSetButtonText(ZMButtonText(button), key, locked ? 0 : kIdBase + n, nullptr, nullptr);
    }
    // The layout runs once the new buttons exist, then the slab is updated. The selection is set
    // last, because the buttons it referred to before went with DeleteAllChildren.
    if (auto* slider = static_cast<CMAVOISlider*>(ZMFindObject(kPageOptionSlider, CMAVOISlider::ms_classId)))
      slider->Layout();
    slab->Update();
    slab->UpdateScreenRect();
  }
  SetSliderSelection(GetGUIRoot(), kPageOptionList, kPageOptionSlider, static_cast<f32>(rememberedPosition));
}

int CZMPageOption::OnClick(CMAVOGUI* item) {
  if (item == nullptr) return 0;
  const s32 id = item->id;
  // A click on an item with this id is answered but opens no page.
  if (id == 9999999) return 1;
  if (id < kIdBase + 1 || id > kIdBase + kEntries) return 0;
  const s32 n = id - kIdBase;
  // Entry n sits at n - 1, but the user-cheats entry moves up when the
  // language entry is left out.
  rememberedPosition = n == kUserCheatsEntry && !LanguageOffered() ? n - 2 : n - 1;
  // Id 18007 gives n = 7 and so kTargets[6]; its remembered place is 6 with the language entry and
  // 5 without it.
  const OptionTarget& target = kTargets[n - 1];
  SetNextPageByName(kPageOptionList, target.page, target.focus);
  SlideOut(ZM_SLIDE_NEXT_PAGE);
  return 0;
}

void CZMPageOption::SlideIn() {
  if (CMAVOGUITransition* t = ZMSlideNeeded(this, kPageOptionList, "Options menu")) {
    t->duration = 0.5f;
    t->tag = ZM_SLIDE_IN_DONE;
    t->fromRectPercent.left = -25.0f;
    t->toRectPercent.left = 50.0f;
    ShowObject(kPageOptionList, 0);
  }
  if (CMAVOGUITransition* t = SlideObject("back_but")) {
    t->duration = 0.5f;
    t->toAlpha = 1.0f;
    t->toRectAlign.left = 70.0f;
  }
}

// The list leaves the way it came, from 50 back to -25 per cent; the back button gets no
// transition here.
void CZMPageOption::SlideOut(s32 tag) {
  if (CMAVOGUITransition* t = ZMSlideNeeded(this, kPageOptionList, "Options menu")) {
    t->duration = 0.5f;
    t->tag = tag;
    t->fromRectPercent.left = 50.0f;
    t->toRectPercent.left = -25.0f;
  }
}
