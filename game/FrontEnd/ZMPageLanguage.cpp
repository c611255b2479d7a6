#include "game/FrontEnd/ZMPageLanguage.h"

#include "engine/Gui/MAVOGUI.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/FrontEnd/ZMOptionControls.h"
#include "game/core/ZMGameStatus.h"

namespace {

constexpr const char* kPageLanguagePage = "language_page";
constexpr const char* kPageLanguageList = "language_slider";

}  // namespace

void ZMSendBackFromPage(CZMPageHandler* handler, const char* pageName) {
  if (auto* page = static_cast<CMAVOGUI*>(ZMFindObject(pageName, CMAVOGUIPage::ms_classId))) {
    CMAVOGUIEvent back(page, MAVO_GUI_BACK);
    CMAVOGUI::SendEvent(handler, page, &back);
  }
}

MAVO_DEFINE_CREATE(CZMPageLanguage)

void CZMPageLanguage::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

int CZMPageLanguage::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  switch (e->code) {
    case MAVO_GUI_CLICK: {
      const s32 id = e->item != nullptr ? e->item->id : 0;
      if (id < 11001 || id > 11005) return 0;
      if (CZMGameStatus* status = CZMGameStatus::Get()) status->SetLanguage(static_cast<u32>(id - 11000));
      ZMSendBackFromPage(this, kPageLanguagePage);
      return 0;
    }
    case MAVO_GUI_PAGE_HIDDEN:
    case MAVO_GUI_BACK:
    case MAVO_GUI_VALUE_CHANGED:
      return 1;
    default:
      return 0;
  }
}

void CZMPageLanguage::SlideIn() { ZMSlideSlab(this, kPageLanguageList, -200.0f, 0.0f, 0.0f, 1.0f, ZM_SLIDE_IN_DONE); }

void CZMPageLanguage::SlideOut(s32 tag) { ZMSlideSlab(this, kPageLanguageList, 0.0f, 200.0f, 1.0f, 0.0f, tag); }
