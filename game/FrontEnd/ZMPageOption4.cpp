/*
 * Runs the controls page for the player whom ZMStatusSetup::ControlsPlayer names. GUI events drive
 * it: showing the page fills the controls and the layout picture, moving the pointer over the
 * layout entries previews their pictures, and a click on the vibration switch stores it and may
 * start a test rumble. PreStage1 counts that rumble down. Two references remember the picture
 * shown and the pad mapper that rumbles, so that the right one is hidden or stopped later even if
 * the player or layout has changed meanwhile.
 */
#include "game/FrontEnd/ZMPageOption4.h"

#include <iterator>

#include "engine/Controller/MAVOPadMapper.h"
#include "engine/Gui/MAVOGUI.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/FrontEnd/ZMOptionControls.h"
#include "game/core/ZMGameStatus.h"

namespace {

constexpr const char* kSwitch = "controls_but2";
constexpr u8 kRumbleFrames = 20;
constexpr f32 kRumbleStrength = 0.4f;

u32 Player(const CZMGameStatus& status) { return ZMStatusSetup::ControlsPlayer(&status); }

// The click handler uses row 1 as the vibration switch, so the order matters. The functions look
// the player up at each call, so the same rows serve whichever player is being edited.
const ZMOptionControl kControls[] = {
    {"controls_but1", ZM_OPTION_SLIDER, "SliderHandler_Layout", true,
     [](const CZMGameStatus& s) { return static_cast<s32>(s.GetPadLayout(Player(s))); },
     [](CZMGameStatus& s, s32 v) { s.SetPadLayout(static_cast<u32>(v), Player(s)); }, "Layout"},
    {kSwitch, ZM_OPTION_SWITCH, nullptr, true,
     [](const CZMGameStatus& s) { return static_cast<s32>(s.GetVibration(Player(s))); },
     [](CZMGameStatus& s, s32 v) { s.SetVibration(static_cast<u32>(v), Player(s)); }, "Vibration"},
};

// The picture and the four labels of each layout.
struct Scheme {
  const char* picture;
  bool secondLabels;  // "AnL2" and "AnR2" instead of "AnL" and "AnR"
};
// Indexed by the layout number, 0 to 3; layout 2 alone uses the second pair of labels.
constexpr Scheme kSchemes[4] = {{"schemeA", false}, {"schemeB", false}, {"schemeC", true}, {"schemeD", false}};

CMAVOGUI* Icon(const char* name) { return static_cast<CMAVOGUI*>(ZMFindObject(name, CMAVOGUIAutoIcon::ms_classId)); }

void PageOption4Show(const char* name, bool visible) {
  if (CMAVOGUI* icon = Icon(name)) icon->SetVisible(visible);
}

// Each player's pad is reached through that player's back mapper.
CMAVOPadMapper* PlayerMapper(u32 player) {
  static const char* const kMappers[4] = {"back", "2back", "3back", "4back"};
  // Players count from 0 here, so player 1 has "2back"; the test also keeps the index inside the
  // array.
  if (player > 3 || CMAVOPadMapper::ms_classId == 0) return nullptr;
  return static_cast<CMAVOPadMapper*>(ZMFindObject(kMappers[player], CMAVOPadMapper::ms_classId));
}

}  // namespace

MAVO_DEFINE_CREATE(CZMPageOption4)

void CZMPageOption4::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

CZMPageOption4::CZMPageOption4(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPageHandler(parent, registration) {
  // Both references exist from the start with no target, so the other methods can ask for a target
  // without testing the reference itself.
  m_scheme = CreateReference(nullptr);
  m_rumbled = CreateReference(nullptr);
}

CZMPageOption4::~CZMPageOption4() {
  // Must come before the deletes, because it finds the rumbling mapper through m_rumbled.
  StopRumble();
  delete m_scheme;
  delete m_rumbled;
}

CMAVOGUI* CZMPageOption4::SchemePicture() const { return static_cast<CMAVOGUI*>(m_scheme->GetTarget()); }

void CZMPageOption4::ShowScheme(u32 layout) {
  // An unknown layout falls back to the first one; the table has four entries.
  if (layout > 3) layout = 0;
  // The old picture is hidden before the new one is shown. The other way round, showing the same
  // layout twice would leave it hidden.
  if (CMAVOGUI* shown = SchemePicture()) shown->SetVisible(false);
  const Scheme& scheme = kSchemes[layout];
  PageOption4Show("AnL", !scheme.secondLabels);
  PageOption4Show("AnL2", scheme.secondLabels);
  PageOption4Show("AnR", !scheme.secondLabels);
  PageOption4Show("AnR2", scheme.secondLabels);
  CMAVOGUI* picture = Icon(scheme.picture);
  // Linked even when the picture was not found, so that SchemePicture then gives null and not the
  // one just hidden.
  MAVOGUISetLink(m_scheme, picture);
  if (picture != nullptr) picture->SetVisible(true);
}

void CZMPageOption4::StartRumble() {
  const CZMGameStatus* status = CZMGameStatus::Get();
  if (status == nullptr) return;
  // Ends a rumble still running, perhaps on another player's pad, before m_rumbled is pointed
  // elsewhere; otherwise that pad would lose its stop.
  StopRumble();
  CMAVOPadMapper* mapper = PlayerMapper(Player(*status));
  if (mapper == nullptr) return;
  mapper->SetRumble(kRumbleStrength);
  MAVOGUISetLink(m_rumbled, mapper);
  rumbleCountdown = kRumbleFrames;
}

void CZMPageOption4::StopRumble() {
  rumbleCountdown = 0;
  auto* mapper = static_cast<CMAVOPadMapper*>(m_rumbled->GetTarget());
  // No target means that nothing rumbles or that the mapper is gone; the countdown is cleared in
  // either case.
  if (mapper == nullptr) return;
  mapper->SetRumble(0.0f);
  MAVOGUISetLink(m_rumbled, nullptr);
}

void CZMPageOption4::PointerOnSwitch() {
  CMAVOGUI* button = FindChild(kSwitch);
  CMAVOGUIRoot* root = GetGUIRoot();
  if (button != nullptr && root != nullptr) root->MovePointerTo(button);
}

int CZMPageOption4::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  CZMGameStatus* status = CZMGameStatus::Get();
  const s32 id = e->item != nullptr ? e->item->id : 0;
  switch (e->code) {
    case MAVO_GUI_PAGE_SHOWN:
      ZMShowOptionControls(this, kControls, std::size(kControls));
      if (CMAVOGUI* button = FindChild(kSwitch)) button->SetVisible(true);
      PointerOnSwitch();
      ShowScheme(status != nullptr ? status->GetPadLayout(Player(*status)) : 0);
      return 0;
    case MAVO_GUI_POINTER_MOVED:
      // Ids 1001 to 1004 are layouts 0 to 3, so 1003 shows "schemeC". This is a preview: the
      // status is not written.
      if (id >= 1001 && id <= 1004) ShowScheme(static_cast<u32>(id - 1001));
      return 0;
    case MAVO_GUI_CLICK:
      if (id >= 1001 && id <= 1004) return 1;
      if (id != 1010) return 0;
      if (status != nullptr && ZMOptionControlExists(this, kControls[1])) {
        // The switch's value is read from the control and stored at once; only switching it on
        // starts the rumble.
        const s32 on = ZMOptionControlValue(this, kControls[1]);
        kControls[1].store(*status, on);
        if (on != 0) StartRumble();
      }
      return 1;
    case MAVO_GUI_TRANSITION_DONE:
      // At the root's next update: a transition ends while the items' screen
      // rectangles are being laid out again.
      if (FindChild(kSwitch) != nullptr) SetFocusName(GetGUIRoot(), kSwitch);
      return 0;
    case MAVO_GUI_PAGE_HIDDEN:
      // Stopped here because the countdown may still have frames left when the page goes.
      StopRumble();
      ZMStoreOptionControls(this, kControls, std::size(kControls));
      ZMTraceOptionControls(this, kControls, std::size(kControls), nullptr);
      return 0;
    case MAVO_GUI_BACK:
    case MAVO_GUI_VALUE_CHANGED:
      return 1;
    default:
      return 0;
  }
}

int CZMPageOption4::PreStage1(u32) {
  // The test for 0 keeps the u8 from wrapping to 255 when idle. Started at 20, the rumble stops on
  // the 20th call.
  if (rumbleCountdown != 0 && --rumbleCountdown == 0) StopRumble();
  return 0;
}

void CZMPageOption4::SlideIn() {
  ZMSlideSlab(this, "opt_controls_page_slab1", 200.0f, 0.0f, 0.0f, 1.0f, ZM_SLIDE_IN_DONE);
  // The two slabs come in from opposite sides. Only the first carries the done tag, so the end of
  // the slide is not tagged twice.
  ZMSlideSlab(this, "opt_controls_page_slab2", -200.0f, 0.0f, 0.0f, 1.0f, 0);
}

void CZMPageOption4::SlideOut(s32 tag) {
  ZMSlideSlab(this, "opt_controls_page_slab1", 0.0f, -200.0f, 1.0f, 0.0f, tag);
  ZMSlideSlab(this, "opt_controls_page_slab2", 0.0f, 200.0f, 1.0f, 0.0f, 0);
}
