#include "game/FrontEnd/ZMButtonList.h"

#include <cstdio>
#include <set>
#include <string>

#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/Token/MAVOTokenCache.h"
#include "engine/interface/MAVOISlider.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/FrontEnd/ZMPageHandler.h"
#include "platform/os/os.h"

namespace {

constexpr s32 kButtonTextId = 8888;

CMAVOKel* FindById(CMAVOKel* object, s32 id) {
  if (object == nullptr) return nullptr;
  if (object->id == id) return object;
  for (CMAVOKel* child = object->Next(nullptr); child != nullptr; child = object->Next(child)) {
    if (CMAVOKel* found = FindById(child, id)) return found;
  }
  return nullptr;
}

}  // namespace

CMAVOKel* ZMFindObject(const char* name, u32 classId) {
  if (name == nullptr || classId == 0) return nullptr;
  return CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(name), classId, 1);
}

CMAVOKel* ZMFindNeeded(const char* name, u32 classId, const char* who) {
  CMAVOKel* found = ZMFindObject(name, classId);
  if (found == nullptr && name != nullptr) {
    static std::set<std::string> named;
    if (named.insert(name).second) OSReport("%s: no object \"%s\"; the step that needs it is skipped\n", who, name);
  }
  return found;
}

CZMGUIRoot* ZMFrontEndRoot() {
  return static_cast<CZMGUIRoot*>(ZMFindObject("Zarmin Gui Root", CZMGUIRoot::ms_classId));
}

CMAVOGUI* ZMRunButtonScript(CMAVOGUI* slab, const char* script) {
  if (slab == nullptr || script == nullptr) return nullptr;
  {
    CMAVOCacheKelScriptCreator reader(script, slab, CMAVOTokenCache::kSourceFile, 1000, 1);
  }
  CMAVOKel* last = slab->Prev(nullptr);
  return last != nullptr && last->IsA(CMAVOGUI::ms_classId) ? static_cast<CMAVOGUI*>(last) : nullptr;
}

CMAVOGUIText* ZMButtonText(CMAVOKel* button) {
  CMAVOKel* text = FindById(button, kButtonTextId);
  return text != nullptr && text->IsA(CMAVOGUIText::ms_classId) ? static_cast<CMAVOGUIText*>(text) : nullptr;
}

void ZMSetButtonText(CMAVOGUIText* text, const char* key, s32 id, const char* page, const char* item) {
  if (text == nullptr) return;
  text->SetTextKey(key);
  text->id = id;
  if (page != nullptr && text->IsA(CMAVOGUIAutoText::ms_classId)) {
    auto* autoText = static_cast<CMAVOGUIAutoText*>(text);
    autoText->looks.switchPage = CMAVOString(page);
    autoText->looks.switchItem = CMAVOString(item != nullptr ? item : page);
  }
}

void ZMFillButtonList(CZMPageHandler* page, const ZMButtonListRow& row) {
  char key[128];
  CMAVOGUI* list = row.globalList ? static_cast<CMAVOGUI*>(ZMFindObject(row.listName, CMAVOGUI::ms_classId))
                                  : page->FindChild(row.listName);
  if (list == nullptr) return;
  CMAVOKel* slabObject = list->FindByName(CMAVOString("slider_slab"));
  CMAVOGUI* slab = slabObject != nullptr && slabObject->IsA(CMAVOGUI::ms_classId) ? static_cast<CMAVOGUI*>(slabObject)
                                                                                   : nullptr;
  if (slab != nullptr) {
    slab->DeleteAllChildren();
    for (u32 k = 1; k <= row.count; ++k) {
      const u32 entry = row.entry != nullptr ? row.entry(k, row.context) : k;
      const bool locked = row.locked != nullptr && row.locked(entry, row.context) != 0;
      CMAVOGUI* button = ZMRunButtonScript(slab, locked ? row.lockedScript : row.normalScript);
      if (button == nullptr) continue;
      if (row.buttonWidth > 0.0f) button->rectposition.w = row.buttonWidth;
      CMAVOGUIText* text = ZMButtonText(button);
      if (text == nullptr) continue;
      if (row.keyHasFirst) {
        std::snprintf(key, sizeof key, row.keyFormat, row.keyFirst, static_cast<s32>(entry));
      } else {
        std::snprintf(key, sizeof key, row.keyFormat, static_cast<s32>(entry));
      }
      const s32 id = locked ? (row.lockedIdIsZero ? 0 : row.lockedIdBase + static_cast<s32>(entry))
                            : row.openIdBase + static_cast<s32>(entry);
      ZMSetButtonText(text, key, id, locked ? nullptr : row.switchPage, row.switchItem);
    }
    if (row.select) {
      if (auto* slider = static_cast<CMAVOISlider*>(ZMFindObject(row.sliderName, CMAVOISlider::ms_classId))) {
        slider->Layout();
      }
    }
    slab->Update();
    slab->UpdateScreenRect();
  }
  if (row.select) page->SetSliderSelection(page->GetGUIRoot(), row.listName, row.sliderName, 0.0f);
}
