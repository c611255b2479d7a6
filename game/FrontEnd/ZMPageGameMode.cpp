/*
 * Turns a click on a game mode into a mode number and race variant, written to both the GUI root
 * and the game status. The button ids carry the meaning: 12000 plus a mode, or 13000 plus a
 * variant. The base handler starts the slide-in, then FillList rebuilds the buttons from the
 * player count and variant held by the root. Since the variant survives the page change, choosing
 * 13001 brings the same page back with another list.
 */
#include "game/FrontEnd/ZMPageGameMode.h"

#include "engine/Gui/MAVOGUI.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/core/ZMGameStatus.h"

namespace {

constexpr const char* kPageGameModeList = "gamemode_slider1";
constexpr const char* kVoltage = "voltage_page";
constexpr const char* kVoltageList = "voltage_slider1";

struct ModeButton {
  const char* key;
  s32 id;
  const char* page;
  const char* item;
};
constexpr ModeButton kOnePlayer[] = {{"Mode 1", 12001, kVoltage, kVoltageList},
                                     {"Mode 2", 12002, kVoltage, kVoltageList},
                                     {"Mode 3", 12003, kVoltage, kVoltageList},
                                     {"Mode 4", 13001, "gamemode_page", kPageGameModeList},
                                     {"Mode 5", 12005, "special_page", "special_slider1"}};
constexpr ModeButton kMultiplayer[] = {{"Mode 1", 12001, kVoltage, kVoltageList},
                                       {"Mode 2", 12002, kVoltage, kVoltageList},
                                       {"Mode 4", 13001, "gamemode_page", kPageGameModeList},
                                       {"Mode 6", 13002, kVoltage, kVoltageList}};
constexpr ModeButton kUserTracks[] = {{"Mode 1", 12001, kVoltage, kVoltageList},
                                      {"Mode 2", 12002, kVoltage, kVoltageList}};

// A null variant keeps the one already chosen and copies it from the root to the status. After
// Mode 4 has set variant 1, a click on Mode 1 therefore gives mode 1 with variant 1, not a plain
// mode 1.
void SetModeAndVariant(u32 mode, const u32* variant) {
  CZMGUIRoot* root = ZMFrontEndRoot();
  CZMGameStatus* status = CZMGameStatus::Get();
  if (root != nullptr) root->mode = mode;
  ZMStatusSetup::SetMode(status, mode);
  if (variant != nullptr) {
    if (root != nullptr) root->raceVariant = *variant;
    ZMStatusSetup::SetRaceVariant(status, *variant);
  } else if (root != nullptr) {
    ZMStatusSetup::SetRaceVariant(status, root->raceVariant);
  }
}

}  // namespace

MAVO_DEFINE_CREATE(CZMPageGameMode)

void CZMPageGameMode::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

CZMPageGameMode::CZMPageGameMode(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPageHandler(parent, registration) {}

void CZMPageGameMode::AddModeButton(CMAVOGUI* slab, const char* key, s32 id, u32 index, u32 count, const char* page,
                                    const char* item) {
  CMAVOGUI* button = ZMRunButtonScript(slab, "scripts\\gui\\button_normal.kec");
  if (button == nullptr) return;
  button->alignarea |= MAVO_ALIGN_PERCENT_HEIGHT;
  const f32 i = static_cast<f32>(index);
  const f32 n = static_cast<f32>(count);
  // The index counts from 1, which centres the diagonal on 50 percent. With five buttons the first
  // gets left 30 and top 16.7, the third 50 and 50, and the fifth 70 and 83.3.
  button->rectpercent.left = 50.0f + 10.0f * (i - (n + 1.0f) / 2.0f);
  button->rectpercent.top = 100.0f * i / (n + 1.0f);
  ZMSetButtonText(ZMButtonText(button), key, id, page, item);
}

void CZMPageGameMode::FillList() {
  CMAVOGUI* list = FindChild(kPageGameModeList);
  if (list == nullptr) return;
  CMAVOGUI* slab = ZMSlabOf(list);
  if (slab != nullptr) {
    slab->DeleteAllChildren();
    const CZMGUIRoot* root = ZMFrontEndRoot();
    const u32 players = root != nullptr ? root->players : 1;
    const u32 variant = root != nullptr ? root->raceVariant : 0;
    const ModeButton* buttons = nullptr;
    u32 count = 0;
    // Variant 1 gives the user-track table whatever the player count. One player with variant 2
    // matches no case, so no buttons are added. Each count must equal the length of its table,
    // since the loop below indexes by it.
    if (players == 1 && variant == 0) {
      buttons = kOnePlayer;
      count = 5;
    } else if (players > 1 && variant != 1) {
      buttons = kMultiplayer;
      count = 4;
    } else if (variant == 1) {
      buttons = kUserTracks;
      count = 2;
    }
    for (u32 k = 0; k < count; ++k) {
      AddModeButton(slab, buttons[k].key, buttons[k].id, k + 1, count, buttons[k].page, buttons[k].item);
    }
  }
  ZMLayOutList(this, slab, kPageGameModeList, "SliderHandler_GameMode");
}

int CZMPageGameMode::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  switch (e->code) {
    case MAVO_GUI_PAGE_SHOWN:
      FillList();
      return 0;
    case MAVO_GUI_CLICK: {
      const s32 id = e->item != nullptr ? e->item->id : 0;
      if (id == 12001 || id == 12002 || id == 12003 || id == 12005) {
        SetNextPageFromControl(kPageGameModeList, e->item);
        SlideOut(ZM_SLIDE_NEXT_PAGE);
        // The page change waits for the end of the slide, so the set-up written here is in place
        // before the next page is shown.
        SetModeAndVariant(static_cast<u32>(id - 12000), nullptr);
        return 1;
      }
      if (id == 13001 || id == 13002) {
        SetNextPageFromControl(kPageGameModeList, e->item);
        SlideOut(ZM_SLIDE_NEXT_PAGE);
        const u32 variant = static_cast<u32>(id - 13000);
        SetModeAndVariant(id == 13001 ? ZM_MODE_ARCADE : ZM_MODE_NONE, &variant);
        return 1;
      }
      return 0;
    }
    // The base handler has already dealt with the back itself. This drops the choice, so a later
    // visit does not start with the user-track list.
    case MAVO_GUI_BACK: {
      const u32 none = 0;
      SetModeAndVariant(ZM_MODE_NONE, &none);
      return 1;
    }
    case MAVO_GUI_PAGE_HIDDEN:
      return 1;
    default:
      return 0;
  }
}

void CZMPageGameMode::SlideIn() {
  if (ZMSlideInset(this, kPageGameModeList, 0.5f, ZM_SLIDE_IN_DONE, 0.0f, 100.0f, 0.0f, 1.0f) != nullptr)
    ShowObject(kPageGameModeList, 0);
  if (CMAVOGUITransition* t = SlideObject("back_but")) {
    t->duration = 0.5f;
    t->toRectAlign.left = 70.0f;
    t->toAlpha = 1.0f;
  }
}

// Mirrors the list's slide-in, and the tag tells the base handler which page change to ask for
// when the list has gone.
void CZMPageGameMode::SlideOut(s32 tag) { ZMSlideInset(this, kPageGameModeList, 0.5f, tag, 100.0f, 0.0f, 1.0f, 0.0f); }
