#include "game/FrontEnd/ZMPageCar.h"

#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/core/ZMInfo.h"

namespace {

constexpr const char* kList = "car_slider1";
constexpr const char* kWho = "Car page";

u32 CarAt(u32 position, const void* context) {
  return CZMInfo::GetCarIdInBoxSet(*static_cast<const u32*>(context), position);
}
u32 CarLocked(u32 car, const void* context) { return CZMInfo::IsCarLocked(*static_cast<const u32*>(context), car); }

}  // namespace

CMAVOKel* CZMPageCar::Create(CMAVOKelChildList* parent) {
  return MAVO_NEW CZMPageCar(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
}

void CZMPageCar::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

CZMPageCar::CZMPageCar(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPageHandler(parent, registration) {}

int CZMPageCar::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  const s32 id = e->item != nullptr ? e->item->id : 0;
  CZMGUIRoot* root = ZMFrontEndRoot();
  switch (e->code) {
    case MAVO_GUI_PAGE_SHOWN: {
      focusedCar = 0;
      arenaCar = 0;
      if (e->item != nullptr) {
        e->item->Update();
        e->item->UpdateScreenRect();
      }
      const u32 boxSet = root != nullptr ? root->GetPlayerBoxSet(0) : 0;
      ZMButtonListRow row;
      row.listName = kList;
      row.sliderName = "SliderHandler_Car";
      row.count = CZMInfo::GetCarCount(boxSet);
      row.entry = CarAt;
      row.locked = CarLocked;
      row.context = &boxSet;
      row.keyFormat = "Car %d%d";
      row.keyHasFirst = true;
      row.keyFirst = static_cast<s32>(boxSet);
      row.lockedIdIsZero = true;
      row.switchPage = "room_page";
      row.switchItem = "room_slider1";
      ZMFillButtonList(this, row);
      return 0;
    }
    case MAVO_GUI_POINTER_ENTERED:
      if (id >= 10001 && id <= 10099 && id - 10000 != focusedCar) {
        focusedCar = static_cast<u8>(id - 10000);
        if (root != nullptr) root->SetPlayerCar(0, focusedCar);
        waitFrames = 0;
      }
      return 0;
    case MAVO_GUI_CLICK:
      if (id < 10001 || id > 10098) return 0;
      if (root != nullptr && root->raceVariant == 1) {
        if (root->mode == ZM_MODE_ARCADE) {
          SetNextPageByName(kList, "customarcade_page", "customarcade_slider1");
        } else {
          SetNextPageByName(kList, "customchamp_page", "customchamp_but1");
        }
      } else {
        SetNextPageFromControl(kList, e->item);
      }
      SlideOut(ZM_SLIDE_NEXT_PAGE);
      if (root != nullptr) root->SetPlayerCar(0, static_cast<u32>(id - 10000));
      return 1;
    case MAVO_GUI_BACK:
    case MAVO_GUI_TRANSITION_DONE:
      return 1;
    default:
      return 0;
  }
}

void CZMPageCar::SlideIn() { ZMSlideListLeft(this, kList, kWho, true, ZM_SLIDE_IN_DONE); }

void CZMPageCar::SlideOut(s32 tag) { ZMSlideListLeft(this, kList, kWho, false, tag); }
