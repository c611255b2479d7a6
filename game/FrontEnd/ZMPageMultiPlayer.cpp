/*
 * Turns list events into two things: the fading of the figures and the player count of the coming
 * race. Showing the page resets the figures and shownPlayers to two together; after that a change
 * of the slider is compared with shownPlayers, and only the figures between the old and the new
 * count are faded. A click on a count sets the next page, starts the slide out and writes the
 * count to both the front end's root and the game status.
 */
#include "game/FrontEnd/ZMPageMultiPlayer.h"

#include "engine/Gui/MAVOGUI.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/interface/MAVOISlider.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/core/ZMGameStatus.h"

namespace {

constexpr const char* kPageMultiPlayerWho = "Multi-player page";
constexpr const char* kPageMultiPlayerList = "multiplayer_slider1";
constexpr const char* kFigures = "man_slab";
constexpr const char* kThirdFigure = "man_shape3";
constexpr const char* kFourthFigure = "man_shape4";
constexpr s32 kTwoPlayers = 17002;
constexpr s32 kFourPlayers = 17004;
constexpr f32 kPageMultiPlayerFadeSeconds = 0.5f;

// The list slides between the insets 0 and 120 and the figures' row
// between 75 and 65 per cent from the left, both fading.
void SlidePage(CZMPageHandler* page, bool in, s32 tag) {
  // The tag goes to the list's transition alone, so the end of the figures' move is not reported
  // under it.
  if (ZMFindNeeded(kPageMultiPlayerList, CMAVOGUI::ms_classId, kPageMultiPlayerWho) != nullptr) {
    ZMSlideInset(page, kPageMultiPlayerList, 0.5f, tag, in ? 0.0f : 120.0f, in ? 120.0f : 0.0f, in ? 0.0f : 1.0f,
                 in ? 1.0f : 0.0f);
  }
  if (CMAVOGUITransition* t = ZMSlideNeeded(page, kFigures, kPageMultiPlayerWho)) {
    t->duration = 0.5f;
    t->fromRectPercent.left = in ? 75.0f : 65.0f;
    t->toRectPercent.left = in ? 65.0f : 75.0f;
    t->fromAlpha = in ? 0.0f : 1.0f;
    t->toAlpha = in ? 1.0f : 0.0f;
  }
}

}  // namespace

MAVO_DEFINE_CREATE(CZMPageMultiPlayer)

void CZMPageMultiPlayer::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

CZMPageMultiPlayer::CZMPageMultiPlayer(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPageHandler(parent, registration) {}

// Sets the end alpha and the duration but no start alpha, and does nothing when the figure gives
// no transition.
void CZMPageMultiPlayer::FadeFigure(const char* figure, f32 alpha, f32 seconds) {
  CMAVOGUITransition* t = ZMSlideNeeded(this, figure, kPageMultiPlayerWho);
  if (t == nullptr) return;
  t->duration = seconds;
  t->toAlpha = alpha;
  if (seconds == 0.0f && t->owner != nullptr) {
    // A transition without duration holds its item where it is (and so
    // stops a fade still running); the figure takes the end alpha now.
    CMAVOGUI* item = t->owner;
    item->alpha = alpha;
    // The own-alpha flag is dropped at full alpha and set at other values, such as the 0 used when
    // the page is shown.
    if (alpha == 1.0f) {
      item->flag = static_cast<u16>(item->flag & ~MAVO_GUI_OWN_ALPHA);
    } else {
      item->flag = static_cast<u16>(item->flag | MAVO_GUI_OWN_ALPHA);
    }
  }
}

int CZMPageMultiPlayer::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  switch (e->code) {
    case MAVO_GUI_PAGE_SHOWN:
      // The figures start at two players; the count they show starts there
      // too, so that the first moves of the selection fade the right ones.
      FadeFigure(kThirdFigure, 0.0f, 0.0f);
      FadeFigure(kFourthFigure, 0.0f, 0.0f);
      shownPlayers = 2;
      return 1;
    case MAVO_GUI_PAGE_HIDDEN:
    case MAVO_GUI_BACK:
      return 1;
    case MAVO_GUI_VALUE_CHANGED: {
      // Changes that come from something other than a slider are answered but move no figure.
      if (e->firstObject == nullptr || !e->firstObject->IsA(CMAVOISlider::ms_classId)) return 1;
      const s32 selected = static_cast<CMAVOISlider*>(e->firstObject)->selected;
      // Position 0 stands for two players, 1 for three and 2 for four; a negative selection also
      // counts as two.
      const u32 n = selected > 0 ? static_cast<u32>(selected) + 2 : 2;
      const u32 p = shownPlayers;
      if (n > p) {
        // From 2 to 4 both figures fade in; from 3 to 4 the third is already there and only the
        // fourth fades.
        if (n > 2 && p != 3) FadeFigure(kThirdFigure, 1.0f, kPageMultiPlayerFadeSeconds);
        if (n == 4) FadeFigure(kFourthFigure, 1.0f, kPageMultiPlayerFadeSeconds);
      } else if (n < p) {
        // From 4 to 2 both figures fade out, from 4 to 3 only the fourth and from 3 to 2 only the
        // third.
        if (n <= 2) FadeFigure(kThirdFigure, 0.0f, kPageMultiPlayerFadeSeconds);
        if (n <= 3 && p == 4) FadeFigure(kFourthFigure, 0.0f, kPageMultiPlayerFadeSeconds);
      }
      shownPlayers = n;
      return 1;
    }
    case MAVO_GUI_CLICK: {
      const s32 id = e->item != nullptr ? e->item->id : 0;
      if (id < kTwoPlayers || id > kFourPlayers) return 0;
      SetNextPageFromControl(kPageMultiPlayerList, e->item);
      SlideOut(ZM_SLIDE_NEXT_PAGE);
      // The id carries the count: 17003 gives 3 players.
      const u32 players = static_cast<u32>(id - 17000);
      if (CZMGUIRoot* root = ZMFrontEndRoot()) root->players = players;
      ZMStatusSetup::SetPlayers(CZMGameStatus::Get(), players);
      return 1;
    }
    default:
      return 0;
  }
}

void CZMPageMultiPlayer::SlideIn() {
  SlidePage(this, true, ZM_SLIDE_IN_DONE);
  if (CMAVOGUITransition* t = ZMSlideNeeded(this, "back_but", kPageMultiPlayerWho)) {
    t->duration = 0.5f;
    t->toRectAlign.left = 70.0f;
    t->toAlpha = 1.0f;
  }
}

// The back button stays.
void CZMPageMultiPlayer::SlideOut(s32 tag) { SlidePage(this, false, tag); }
