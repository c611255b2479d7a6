/*
 * Stores the clicked language in the game status, then leaves by sending a back event from the
 * page, so the base handler does the slide-out and the page change. Showing the page aims the
 * pointer at the entry of the stored language, and the end of the slide-in aims it again. Both
 * steps read the status afresh, so no copy of the language is kept here.
 */
#include "game/FrontEnd/ZMPageLanguage.h"

#include "engine/Gui/MAVOGUI.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/Gui/MAVOGUIRoot.h"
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
  // The type check must come before the cast, because only a GUI event can be read as
  // CMAVOGUIEvent.
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  switch (e->code) {
    case MAVO_GUI_CLICK: {
      const s32 id = e->item != nullptr ? e->item->id : 0;
      // An id becomes a language by subtracting 11000, so 11003 stores language 3; a click without
      // an item counts as id 0 and is dropped here.
      if (id < 11001 || id > 11005) return 0;
      if (CZMGameStatus* status = CZMGameStatus::Get()) status->SetLanguage(static_cast<u32>(id - 11000));
      ZMSendBackFromPage(this, kPageLanguagePage);
      return 0;
    }
    case MAVO_GUI_PAGE_SHOWN:
      // The pointer goes to the language in use as soon as the page shows
      // (the switch puts it on the list's middle entry first) and again
      // when the slide-in hands the pad back to the list.
      SetFocusName(GetGUIRoot(), CurrentLanguageEntry());
      return 0;
    case MAVO_GUI_TRANSITION_DONE:
      if (e->parameter == ZM_SLIDE_IN_DONE) {
        CMAVOGUIRoot* root = GetGUIRoot();
        CMAVOGUI* entry = FindChild(CurrentLanguageEntry());
        if (root != nullptr && entry != nullptr) root->MovePointerTo(entry);
      }
      return 0;
    case MAVO_GUI_PAGE_HIDDEN:
    case MAVO_GUI_BACK:
    case MAVO_GUI_VALUE_CHANGED:
      return 1;
    default:
      return 0;
  }
}

const char* CZMPageLanguage::CurrentLanguageEntry() {
  static const char* const kEntries[] = {"language_but1", "language_but2", "language_but3", "language_but4",
                                         "language_but5"};
  const CZMGameStatus* status = CZMGameStatus::Get();
  const u32 language = status != nullptr ? status->language : 1;
  // Languages count from 1 and entries from 0: language 3 gives index 2, "language_but3". The
  // range test comes before the subtraction because an unsigned 0 minus 1 would wrap; 0 or 6 falls
  // back to the first entry.
  return kEntries[language >= 1 && language <= 5 ? language - 1 : 0];
}

void CZMPageLanguage::SlideIn() { ZMSlideSlab(this, kPageLanguageList, -200.0f, 0.0f, 0.0f, 1.0f, ZM_SLIDE_IN_DONE); }

void CZMPageLanguage::SlideOut(s32 tag) { ZMSlideSlab(this, kPageLanguageList, 0.0f, 200.0f, 1.0f, 0.0f, tag); }
