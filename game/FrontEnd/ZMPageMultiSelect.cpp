/*
 * Runs up to four separate box, car and ready sequences and joins them through readyBits. Click
 * and Back start panel transitions with a tag; when one ends, PanelDone reads the panel's id and
 * the tag and takes the next step, so no variable holds a player's current panel. Show has to come
 * first: it enables the extra GUI roots, clears readyBits and fills the box lists, and Hide
 * switches those roots off again. Click also fills the car list for the chosen box set and, once
 * the bits cover the players in the race, picks the next page.
 */
#include "game/FrontEnd/ZMPageMultiSelect.h"

#include "engine/Controller/MAVOPadEventDispatcher.h"
#include "engine/Gui/MAVOGUI.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"

namespace {

constexpr const char* kPageMultiSelectWho = "Multi-select page";
constexpr const char* kDispatcher = "GuiDispatcherPlayer2";
constexpr u32 kPlayerCount = 4;
constexpr f32 kPanelSeconds = 0.5f;

// Tags of the panel transitions.
enum : s32 {
  // Values repeat between panels (kBoxOut and kCarIn are both 1), which works because PanelDone
  // looks at the panel's id before the tag. The tags of one panel must differ from each other.
  kBoxIn = 0,
  kBoxOut = 1,
  kCarIn = 1,
  kCarChosen = 2,
  kCarBack = 4,
  kReadyIn = 5,
  kReadyOut = 0,
};

// One player's objects; the root of player 1 is the page's GUI root.
struct MultiSelectPlayer {
  const char* root;
  const char* area;
  const char* boxPanel;
  const char* boxList;
  const char* boxSlider;
  const char* carPanel;
  const char* carList;
  const char* carSlider;
  const char* readyPanel;
  const char* readyButton;
  const char* connectButton;  // null: none
  const char* startButton;
};

// The index is the player number less one, the same one that ButtonBase, PanelId and the bits of
// readyBits use. Player 1's null root is never looked up by name, as PlayerRoot returns early for
// him.
constexpr MultiSelectPlayer kPlayers[kPlayerCount] = {
    {nullptr, "p1", "boxselect_p1_slab", "boxselect_p1_but1", "SliderHandler_Player1_Box", "carselect_p1_slab",
     "carselect_p1_but1", "SliderHandler_Player1_Car", "carready_p1_slab", "carready_p1_but1", "connect_p1_but1",
     "carstart_p1_but1"},
    {"GuiPlayer2", "p2", "boxselect_p2_slab", "boxselect_p2_but1", "SliderHandler_Player2_Box", "carselect_p2_slab",
     "carselect_p2_but1", "SliderHandler_Player2_Car", "carready_p2_slab", "carready_p2_but1", "connect_p2_but1",
     "carstart_p2_but1"},
    {"GuiPlayer3", "p3", "boxselect_p3_slab", "boxselect_p3_but1", "SliderHandler_Player3_Box", "carselect_p3_slab",
     "carselect_p3_but1", "SliderHandler_Player3_Car", "carready_p3_slab", "carready_p3_but1", nullptr, nullptr},
    {"GuiPlayer4", "p4", "boxselect_p4_slab", "boxselect_p4_but1", "SliderHandler_Player4_Box", "carselect_p4_slab",
     "carselect_p4_but1", "SliderHandler_Player4_Car", "carready_p4_slab", "carready_p4_but1", nullptr, nullptr},
};

// Player index 0-3: the base of his button ids and the id of his box panel
// (the car and ready panels follow).
s32 ButtonBase(u32 player) { return 8100 + 100 * static_cast<s32>(player); }
// Player 3 has index 2, so his panels are 9301 for the box sets, 9302 for the cars and 9303 for
// ready.
s32 PanelId(u32 player) { return 9101 + 100 * static_cast<s32>(player); }

f32 PageMultiSelectDisplayWidth() { return static_cast<f32>(CMAVONDLInterface::Get()->width); }

u32 PlayersInRace() {
  // The front end's root has the first word on the count; the game status answers only when there
  // is no such root.
  const CZMGUIRoot* root = ZMFrontEndRoot();
  return root != nullptr ? root->players : ZMStatusSetup::Players(CZMGameStatus::Get());
}

// A panel slides in from the right edge or out to it.
void SlidePanel(CZMPageHandler* page, const char* panel, bool in, s32 tag) {
  CMAVOGUITransition* t = ZMSlideNeeded(page, panel, kPageMultiSelectWho);
  if (t == nullptr) return;
  t->duration = kPanelSeconds;
  t->tag = tag;
  if (in) t->fromRectPosition.x = PageMultiSelectDisplayWidth();
  t->toRectPosition.x = in ? 0.0f : PageMultiSelectDisplayWidth();
}

// The ready panel fades in or out.
void FadePanel(CZMPageHandler* page, const char* panel, bool in, s32 tag) {
  CMAVOGUITransition* t = ZMSlideNeeded(page, panel, kPageMultiSelectWho);
  if (t == nullptr) return;
  t->duration = kPanelSeconds;
  t->tag = tag;
  t->fromAlpha = in ? 0.0f : 1.0f;
  t->toAlpha = in ? 1.0f : 0.0f;
}

// The areas slide along their left and right alignments, one after
// another: in, player 1 first; out, player 1 last.
void SlideAreas(CZMPageHandler* page, bool in, s32 tag) {
  const f32 w = PageMultiSelectDisplayWidth();
  for (u32 p = 0; p < kPlayerCount; ++p) {
    CMAVOGUITransition* t = ZMSlideNeeded(page, kPlayers[p].area, kPageMultiSelectWho);
    if (t == nullptr) continue;
    const f32 step = 0.25f * static_cast<f32>(p);
    // Coming in, the four areas take 0.5, 0.75, 1 and 1.25 seconds; going out, 1.25, 1, 0.75 and
    // 0.5. Player 1's area carries the tag, so on the way out it belongs to the longest slide,
    // when the other areas have had time to leave, and on the way in to the shortest.
    t->duration = in ? 0.5f + step : 1.25f - step;
    t->tag = p == 0 ? tag : 0;
    t->fromRectAlign.left = in ? w : 0.0f;
    t->fromRectAlign.right = in ? w : 0.0f;
    t->toRectAlign.left = in ? 0.0f : w;
    t->toRectAlign.right = in ? 0.0f : w;
  }
}

u32 PageMultiSelectBoxSetAt(u32 position, const void*) { return CZMInfo::GetBoxSetId(position); }
u32 PageMultiSelectBoxSetLocked(u32 boxSet, const void*) { return CZMInfo::IsBoxSetLocked(boxSet); }
u32 PageMultiSelectCarAt(u32 position, const void* boxSet) {
  return CZMInfo::GetCarIdInBoxSet(*static_cast<const u32*>(boxSet), position);
}
u32 PageMultiSelectCarLocked(u32 car, const void* boxSet) {
  return CZMInfo::IsCarLocked(*static_cast<const u32*>(boxSet), car);
}

// The multi-select rows of the button list: h-scripts as wide as the list
// (the longest car name of every language fits), no switch, no slider
// layout and no selection.
ZMButtonListRow MultiSelectRow(const char* listName, s32 base) {
  ZMButtonListRow row;
  row.listName = listName;
  row.globalList = true;
  row.normalScript = "scripts\\gui\\button_normal_h.kec";
  row.lockedScript = "scripts\\gui\\button_locked_h.kec";
  row.openIdBase = base;
  // Locked rows lie 10000 higher: with base 8150, box set 3 gets 8153 when open and 18153 when
  // locked. The second is outside the ranges Click tests, but Back can still tell whose it is.
  row.lockedIdBase = base + 10000;
  row.buttonWidth = ZMButtonListRow::kListWidth;
  row.select = false;
  return row;
}

// Player index 0-3's GUI root: the page's root for player 1, else looked up
// by name each time; a missing one is named once when `needed`.
CMAVOGUIRoot* PlayerRoot(const CZMPageHandler* page, u32 player, bool needed) {
  if (player == 0) return page->GetGUIRoot();
  const char* name = kPlayers[player].root;
  CMAVOKel* root = needed ? ZMFindNeeded(name, CMAVOGUIRoot::ms_classId, kPageMultiSelectWho)
                          : ZMFindObject(name, CMAVOGUIRoot::ms_classId);
  return static_cast<CMAVOGUIRoot*>(root);
}

void PointerHome(const CZMPageHandler* page, u32 player) {
  if (CMAVOGUIRoot* root = PlayerRoot(page, player, true)) root->MovePointerToPosition(0.0f, 0.0f);
}

}  // namespace

MAVO_DEFINE_CREATE(CZMPageMultiSelect)

void CZMPageMultiSelect::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

CZMPageMultiSelect::CZMPageMultiSelect(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPageHandler(parent, registration) {}

void CZMPageMultiSelect::FillBoxList(const char* listName, s32 base) {
  ZMButtonListRow row = MultiSelectRow(listName, base);
  row.count = CZMInfo::GetBoxSetCount();
  row.entry = PageMultiSelectBoxSetAt;
  row.locked = PageMultiSelectBoxSetLocked;
  row.keyFormat = "Box %d";
  ZMFillButtonList(this, row);
}

void CZMPageMultiSelect::FillCarList(const char* listName, s32 base, u32 boxSet) {
  ZMButtonListRow row = MultiSelectRow(listName, base);
  row.count = CZMInfo::GetCarCount(boxSet);
  row.entry = PageMultiSelectCarAt;
  row.locked = PageMultiSelectCarLocked;
  // The row holds the address of this function's own parameter, which is valid only until the
  // return, so the callbacks may use it only while the fill below runs.
  row.context = &boxSet;
  row.keyFormat = "Car %d%d";
  row.keyHasFirst = true;
  row.keyFirst = static_cast<s32>(boxSet);
  ZMFillButtonList(this, row);
}

void CZMPageMultiSelect::Show() {
  auto* dispatcher = static_cast<CMAVOPadEventDispatcher*>(
      ZMFindNeeded(kDispatcher, CMAVOPadEventDispatcher::ms_classId, kPageMultiSelectWho));
  CMAVOKel* padTwoRoot = ZMFindNeeded(kPlayers[1].root, CMAVOKel::ms_classId, kPageMultiSelectWho);
  if (dispatcher != nullptr && padTwoRoot != nullptr) dispatcher->SetTarget(padTwoRoot);
  // This page handles back itself.
  backEnabled = 0;
  // Bits left from an earlier visit would count players as ready before they had chosen.
  readyBits = 0;
  const u32 players = PlayersInRace();
  for (u32 p = 0; p < kPlayerCount; ++p) {
    // Player 1 is set up whatever the count says; with three players the loop stops at index 3.
    if (p != 0 && players <= p) break;
    const MultiSelectPlayer& objects = kPlayers[p];
    CMAVOGUIRoot* root = PlayerRoot(this, p, true);
    if (p != 0) {
      if (root == nullptr) continue;
      // Hide leaves the roots of players 2 to 4 without stages, so they are enabled and brought up
      // to date here before their panels are set up.
      root->propagatestage = MAVO_PRESTAGE2;
      root->SetEnableStage(MAVO_PRESTAGE1 | MAVO_PRESTAGE2);
      root->Update();
      root->UpdateScreenRect();
    }
    ShowObject(objects.boxPanel, 0);
    ShowObject(objects.carPanel, 0);
    ShowObject(objects.readyPanel, 0);
    if (objects.connectButton != nullptr) ShowObject(objects.connectButton, 0);
    if (objects.startButton != nullptr) ShowObject(objects.startButton, 0);
    SetSliderSelection(root, objects.boxList, objects.boxSlider, 0.0f);
    SlidePanel(this, objects.boxPanel, true, kBoxIn);
    // The offset of 50 keeps box sets apart from cars within a player's hundred: player 2's box
    // set 4 is 8254, his car 4 is 8204.
    FillBoxList(objects.boxList, ButtonBase(p) + 50);
  }
}

void CZMPageMultiSelect::Hide() {
  auto* dispatcher = static_cast<CMAVOPadEventDispatcher*>(
      ZMFindNeeded(kDispatcher, CMAVOPadEventDispatcher::ms_classId, kPageMultiSelectWho));
  CMAVOKel* frontEndRoot = ZMFindNeeded("Zarmin Gui Root", CMAVOKel::ms_classId, kPageMultiSelectWho);
  // Points the dispatcher at the front end's root again, so that it no longer feeds player 2's
  // root once the page is gone.
  if (dispatcher != nullptr && frontEndRoot != nullptr) dispatcher->SetTarget(frontEndRoot);
  // Goes through all three extra roots, whatever the number of players, and so does not ask for a
  // missing one to be named.
  for (u32 p = 1; p < kPlayerCount; ++p) {
    if (CMAVOGUIRoot* root = PlayerRoot(this, p, false)) {
      root->propagatestage = 0;
      root->SetEnableStage(0);
    }
  }
}

// An id fits at most one player, as the bases are 100 apart and the ranges end at base + 98. Id
// 8253 is player 2's box set 3; id 8203 is his car 3 and sets bit 1 of readyBits. An id outside
// the ranges stores nothing but still reaches the readiness test below.
int CZMPageMultiSelect::Click(s32 id) {
  CZMGUIRoot* setUp = ZMFrontEndRoot();
  for (u32 p = 0; p < kPlayerCount; ++p) {
    const MultiSelectPlayer& objects = kPlayers[p];
    const s32 base = ButtonBase(p);
    if (id > base + 50 && id <= base + 98) {
      SlidePanel(this, objects.boxPanel, false, kBoxOut);
      const u32 boxSet = static_cast<u32>(id - base - 50);
      if (setUp != nullptr) setUp->SetPlayerBoxSet(p, boxSet);
      // The list is filled while the box panel is still leaving; PanelDone brings the car panel in
      // only after that slide has ended.
      FillCarList(objects.carList, base, boxSet);
      PointerHome(this, p);
    } else if (id > base && id <= base + 49) {
      if (setUp != nullptr) setUp->SetPlayerCar(p, static_cast<u32>(id - base));
      readyBits |= 1u << p;
      SlidePanel(this, objects.carPanel, false, kCarChosen);
      PointerHome(this, p);
    }
  }
  const u32 players = PlayersInRace();
  // Three players give (1 << 3) - 1 = 7, bits 0 to 2. The case for 32 or more avoids a shift by
  // the full width of the type, which C++ leaves undefined.
  const u32 everyone = players >= 32 ? ~0u : (1u << players) - 1;
  if (readyBits != everyone) return 0;
  const u32 variant = setUp != nullptr ? setUp->raceVariant : ZMStatusSetup::RaceVariant(CZMGameStatus::Get());
  const u32 mode = setUp != nullptr ? setUp->mode : ZMStatusSetup::Mode(CZMGameStatus::Get());
  // Only variant 1 looks at the mode; the other variants go to the room page.
  if (variant == 1) {
    if (mode == ZM_MODE_ARCADE) {
      SetNextPageByName("car_slider1", "customarcade_page", "customarcade_slider1");
    } else {
      SetNextPageByName("car_slider1", "customchamp_page", "customchamp_but1");
    }
  } else {
    CMAVOGUI* page = GetPage();
    SetNextPageByName(page != nullptr ? page->name.c_str() : nullptr, "room_page", "room_slider1");
  }
  SlideOut(ZM_SLIDE_NEXT_PAGE);
  return 1;
}

int CZMPageMultiSelect::Back(CMAVOGUI* item) {
  const s32 id = item != nullptr ? item->id : 0;
  for (u32 p = 0; p < kPlayerCount; ++p) {
    const MultiSelectPlayer& objects = kPlayers[p];
    const s32 base = ButtonBase(p);
    // Player 1 leaves from any box set, player 2 from an open one; players
    // 3 and 4 stay.
    const bool leaves = (p == 0 && ((id >= 8151 && id <= 8198) || (id >= 18151 && id <= 18198))) ||
                        (p == 1 && id >= 8251 && id <= 8298);
    // Back from the ready panel clears the player's bit at once, without waiting for the panels,
    // so the page cannot move on with a choice he is taking back.
    if (id == base) {
      FadePanel(this, objects.readyPanel, false, kReadyOut);
      SlidePanel(this, objects.carPanel, true, kCarIn);
      readyBits &= ~(1u << p);
      PointerHome(this, p);
    } else if (leaves) {
      SetNextPage(item);
      SlideOut(ZM_SLIDE_BACK);
      return 1;
    } else if ((id > base && id <= base + 49) || (id > base + 10000 && id <= base + 10049)) {
      SlidePanel(this, objects.carPanel, false, kCarBack);
      PointerHome(this, p);
    }
  }
  // Back is answered with 1 even when no case fits, as for a box set of player 3 or 4.
  return 1;
}

// Each departure leads to the next arrival: the end of kBoxOut starts the car panel with kCarIn,
// the end of kCarChosen starts the ready panel with kReadyIn, and the end of kCarBack starts the
// box panel with kBoxIn. When one of those arrivals ends, the focus of that player's root is set
// to the panel's list or button.
void CZMPageMultiSelect::PanelDone(s32 id, s32 tag) {
  for (u32 p = 0; p < kPlayerCount; ++p) {
    const MultiSelectPlayer& objects = kPlayers[p];
    const s32 panel = PanelId(p);
    if (id == panel) {
      if (tag == kBoxIn) {
        SetFocusName(PlayerRoot(this, p, true), objects.boxList);
      } else if (tag == kBoxOut) {
        ShowObject(objects.boxPanel, 0);
        SetSliderSelection(PlayerRoot(this, p, true), objects.carList, objects.carSlider, 0.0f);
        SlidePanel(this, objects.carPanel, true, kCarIn);
      }
    } else if (id == panel + 1) {
      if (tag == kCarIn) {
        SetFocusName(PlayerRoot(this, p, true), objects.carList);
        ShowObject(objects.readyPanel, 0);
      } else if (tag == kCarChosen) {
        ShowObject(objects.carPanel, 0);
        FadePanel(this, objects.readyPanel, true, kReadyIn);
      } else if (tag == kCarBack) {
        ShowObject(objects.carPanel, 0);
        SlidePanel(this, objects.boxPanel, true, kBoxIn);
      }
    } else if (id == panel + 2 && tag == kReadyIn) {
      SetFocusName(PlayerRoot(this, p, true), objects.readyButton);
    } else if (id == panel + 2 && tag == kReadyOut) {
      // The car panel, which hides the ready panel when it has come back,
      // ends in the same frame as this fade but before it, and the fade's
      // last frame shows its panel again: without this the faded panel
      // would stay over the car list and take the pointer's hits.
      ShowObject(objects.readyPanel, 0);
    }
  }
}

int CZMPageMultiSelect::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  switch (e->code) {
    case MAVO_GUI_PAGE_SHOWN:
      Show();
      return 0;
    case MAVO_GUI_PAGE_HIDDEN:
      Hide();
      return 0;
    case MAVO_GUI_CLICK:
      return Click(e->item != nullptr ? e->item->id : 0);
    case MAVO_GUI_BACK:
      return Back(e->item);
    case MAVO_GUI_TRANSITION_DONE:
      PanelDone(e->item != nullptr ? e->item->id : 0, e->parameter);
      return 1;
    default:
      return 0;
  }
}

void CZMPageMultiSelect::SlideIn() { SlideAreas(this, true, ZM_SLIDE_IN_DONE); }

void CZMPageMultiSelect::SlideOut(s32 tag) { SlideAreas(this, false, tag); }
