/*
 * Builds the list of voltage classes, passes the chosen one on to the race set-up and keeps a
 * camera preview in step with the highlighted button. The list and the preview meet in
 * shownVoltage: a highlight change writes it and starts the fly-out, and the end of the fly-out
 * reads it to pick the new camera. A click first fixes the next page, then starts the slide-out
 * whose tag leads there, and stores the voltage in root and status.
 */
#include "game/FrontEnd/ZMPageVoltage.h"

#include <cstdio>

#include "engine/Gui/MAVOGUICamera.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/interface/MAVOISlider.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"

namespace {

constexpr const char* kPageVoltageList = "voltage_slider1";
constexpr const char* kCamera = "bigvoltcam";
constexpr s32 kFlyOutTag = 2;

f32 PageVoltageDisplayWidth() { return static_cast<f32>(CMAVONDLInterface::Get()->width); }

}  // namespace

MAVO_DEFINE_CREATE(CZMPageVoltage)

void CZMPageVoltage::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

CZMPageVoltage::CZMPageVoltage(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPageHandler(parent, registration) {}

// The name is built from shownVoltage, so 6 selects "volt6camera"; set the field before calling.
// The class is checked before the cast because the child is found by name alone.
void CZMPageVoltage::SetCameraTarget() {
  CMAVOGUI* camera = FindChild(kCamera);
  if (camera == nullptr || !camera->IsA(CMAVOGUICamera::ms_classId)) return;
  char target[32];
  std::snprintf(target, sizeof target, "volt%dcamera", static_cast<s32>(shownVoltage));
  static_cast<CMAVOGUICamera*>(camera)->SetTarget(target);
}

// Rebuilds the list from nothing, so a lock that has changed since the last showing is picked up.
void CZMPageVoltage::FillList() {
  char key[128];
  CMAVOGUI* list = FindChild(kPageVoltageList);
  if (list == nullptr) return;
  CMAVOGUI* slab = ZMSlabOf(list);
  if (slab != nullptr) {
    // Without this, every showing of the page would add three more buttons.
    slab->DeleteAllChildren();
    for (u32 i = 1; i <= 3; ++i) {
      const u32 voltage = 3 * i;
      const bool locked = CZMInfo::IsVoltageLocked(voltage) != 0;
      CMAVOGUI* button =
          ZMRunButtonScript(slab, locked ? "scripts\\gui\\button_locked.kec" : "scripts\\gui\\button_normal.kec");
      // A script that yields no button leaves a gap; the others keep their places, since these are
      // worked out from i.
      if (button == nullptr) continue;
      button->alignarea |= MAVO_ALIGN_PERCENT_HEIGHT;
      // The buttons form a diagonal: left 40, 50 and 60 percent, top 25, 50 and 75 percent.
      button->rectpercent.left = 50.0f + 10.0f * (static_cast<f32>(i) - 2.0f);
      button->rectpercent.top = 25.0f * static_cast<f32>(i);
      std::snprintf(key, sizeof key, "%d Volts", static_cast<s32>(voltage));
      if (locked) {
        ZMSetButtonText(ZMButtonText(button), key, 0, nullptr, nullptr);
      } else {
        // The id carries the class, 10003, 10006 or 10009, and the click handler subtracts 10000
        // to get it back. A locked button's id 0 fails that handler's test.
        ZMSetButtonText(ZMButtonText(button), key, static_cast<s32>(10000 + voltage), "boxset_page", "boxset_slider1");
      }
    }
  }
  ZMLayOutList(this, slab, kPageVoltageList, "SliderHandler_Voltage");
}

int CZMPageVoltage::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  switch (e->code) {
    case MAVO_GUI_PAGE_SHOWN:
      if (CMAVOGUI* page = GetPage()) {
        // The page's own rectangle is refreshed before the buttons are placed, as their positions
        // are percentages.
        page->Update();
        page->UpdateScreenRect();
      }
      FillList();
      SetCameraTarget();
      return 0;
    case MAVO_GUI_CLICK: {
      const s32 id = e->item != nullptr ? e->item->id : 0;
      if (id != 10003 && id != 10006 && id != 10009) return 0;
      CZMGUIRoot* root = ZMFrontEndRoot();
      if (root != nullptr && root->players > 1) {
        // The next page must be set before SlideOut starts the move that ends with
        // ZM_SLIDE_NEXT_PAGE. Without a root the game counts as single-player and the button's own
        // target is used.
        SetNextPageByName(kPageVoltageList, "multiselect_page", "boxset_p1_but1");
      } else {
        SetNextPageFromControl(kPageVoltageList, e->item);
      }
      SlideOut(ZM_SLIDE_NEXT_PAGE);
      const u32 voltage = static_cast<u32>(id - 10000);
      if (root != nullptr) root->voltage = voltage;
      ZMStatusSetup::SetVoltage(CZMGameStatus::Get(), voltage);
      return 1;
    }
    case MAVO_GUI_VALUE_CHANGED: {
      if (e->firstObject == nullptr || e->firstObject->GetClassId() != CMAVOISlider::ms_classId) return 0;
      // The slider counts from 0, so selections 0, 1 and 2 stand for 3, 6 and 9.
      const s32 v = (static_cast<CMAVOISlider*>(e->firstObject)->selected + 1) * 3;
      if (v == shownVoltage) return 1;
      // Written before the test for a running fly-out, so the last highlight wins: going from 3
      // over 6 to 9 during one fly-out brings back the camera of 9.
      shownVoltage = static_cast<u8>(v);
      CMAVOGUI* camera = FindChild(kCamera);
      if (camera != nullptr && (camera->transition == nullptr || camera->transition->tag != kFlyOutTag)) {
        if (CMAVOGUITransition* t = SlideObject(kCamera)) {
          t->duration = 0.25f;
          // Both edges move by the display width less 150, which keeps the view's size: at a width
          // of 640, left goes from 150 to 640 and right from 0 to 490.
          t->toRectAlign.left = PageVoltageDisplayWidth();
          t->toRectAlign.right = PageVoltageDisplayWidth() - 150.0f;
          t->tag = kFlyOutTag;
        }
      }
      return 1;
    }
    case MAVO_GUI_TRANSITION_DONE:
      if (e->parameter == 1) {
        if (CMAVOGUITransition* t = SlideObject("title_pic")) {
          t->duration = 0.5f;
          t->toAlpha = 0.0f;
          // Top and bottom meet at 50 percent, so the title closes to a line at mid-height while
          // it fades.
          t->toRectPercent.top = 50.0f;
          t->toRectPercent.bottom = 50.0f;
        }
      } else if (e->parameter == kFlyOutTag) {
        // The camera is changed while the view is off the screen, so the switch is not seen.
        SetCameraTarget();
        if (CMAVOGUITransition* t = SlideObject(kCamera)) {
          t->duration = 0.25f;
          t->toRectAlign.left = 150.0f;
          t->toRectAlign.right = 0.0f;
        }
      }
      return 1;
    case MAVO_GUI_PAGE_HIDDEN:
    case MAVO_GUI_BACK:
      return 1;
    default:
      return 0;
  }
}

void CZMPageVoltage::SlideIn() {
  if (ZMSlideInset(this, kPageVoltageList, 0.5f, ZM_SLIDE_IN_DONE, 0.0f, 120.0f, 0.0f, 1.0f) != nullptr)
    ShowObject(kPageVoltageList, 0);
  if (CMAVOGUITransition* t = SlideObject(kCamera)) {
    t->duration = 0.5f;
    // The start is given explicitly, so the view enters from outside wherever its last move left
    // it.
    t->fromRectAlign.left = PageVoltageDisplayWidth();
    t->fromRectAlign.right = PageVoltageDisplayWidth() - 150.0f;
    t->toRectAlign.left = 150.0f;
    t->toRectAlign.right = 0.0f;
    ShowObject(kCamera, 0);
  }
}

// The caller's tag goes on the list's slide alone; the camera leaves beside it in the same half
// second and reports nothing under that tag.
void CZMPageVoltage::SlideOut(s32 tag) {
  ZMSlideInset(this, kPageVoltageList, 0.5f, tag, 120.0f, 0.0f, 1.0f, 0.0f);
  if (CMAVOGUITransition* t = SlideObject(kCamera)) {
    t->duration = 0.5f;
    t->toRectAlign.left = PageVoltageDisplayWidth();
    t->toRectAlign.right = PageVoltageDisplayWidth() - 150.0f;
  }
}
