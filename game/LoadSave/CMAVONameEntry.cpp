/*
 * Builds the key row of the name page, turns clicks on its keys into edits of the page's text and
 * hands that text to the owner. Open finds or makes the page, replaces the keys and selects the
 * first one; OnEvent then maps the id of a clicked key to a character, DEL or END until done is
 * set. TakeName and TryTakeName close the page and clear done, which lets clicks act again in a
 * later entry. The page and its parts are looked up by name at each use and no pointer to them is
 * kept, so a missing part ends a step early.
 */
#include "game/LoadSave/CMAVONameEntry.h"

#include <string>

#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "engine/interface/MAVOISlider.h"
#include "game/HUD/ZMGUIRootHUD.h"

namespace {

constexpr const char* kNameEntryPage = "trackname";
constexpr const char* kNameBox = "message_box_loadtrackname";
constexpr const char* kNameText = "load_track_text";
constexpr const char* kKeyRow = "name_entry";
constexpr const char* kNameEntrySlab = "slider_slab";
constexpr const char* kNameEntrySlider = "tracknameslider";
constexpr const char* kKeyFont = "data\\gui\\font\\femblem";
constexpr const char* kDeleteText = "DEL";
constexpr const char* kEndText = "END";

template <class T>
T* FindLive(const char* name, u32 classId) {
  // A class id of 0 is answered with null before the registry is asked, so the cast below only
  // follows a search by a real class.
  if (classId == 0) return nullptr;
  return static_cast<T*>(CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(name), classId, 1));
}

// A null scope gives null, so lookups can be chained: without the page the row is null, and then
// the slab is too, and one test at the end covers them all.
template <class T>
T* NameEntryFindIn(CMAVOKel* under, const char* name, u32 classId) {
  if (under == nullptr) return nullptr;
  CMAVOKel* found = under->FindByName(CMAVOString(name));
  return found != nullptr && found->IsA(classId) ? static_cast<T*>(found) : nullptr;
}

// The character a letter or digit key types.
char KeyCharacter(s32 id) {
  // Id 8803 gives 'A' + 3 = 'D' and id 8829 gives '0' + 3 = '3'. The id must be below kDeleteId:
  // 8836 would come out as ':'.
  if (id < CMAVONameEntry::kFirstDigitId) return static_cast<char>('A' + (id - CMAVONameEntry::kFirstLetterId));
  return static_cast<char>('0' + (id - CMAVONameEntry::kFirstDigitId));
}

void LayOut(CMAVOGUI* item) {
  if (item == nullptr) return;
  item->Update();
  item->UpdateScreenRect();
}

}  // namespace

MAVO_DEFINE_CREATE(CMAVONameEntry)

void CMAVONameEntry::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

CMAVONameEntry::CMAVONameEntry(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  name = CMAVOString("tracknameentry");
}

CMAVONameEntry::~CMAVONameEntry() = default;

void CMAVONameEntry::SelectKey(s32 index) {
  if (auto* slider = FindLive<CMAVOISlider>(kNameEntrySlider, CMAVOISlider::ms_classId)) slider->SetSelection(index);
}

void CMAVONameEntry::Open() {
  cancelled = 0;
  CMAVOGUIRoot* root = CZMGUIRootHUD::FindFirst();
  // A game without the page makes it from its script before anything else.
  if (root != nullptr && FindLive<CMAVOGUI>(kKeyRow, CMAVOGUIAutoIcon::ms_classId) == nullptr) {
    CMAVOCacheKelScriptCreator reader(kPageScript, root, CMAVOTokenCache::kSourceFile, 1000, 1);
  }

  auto* page = FindLive<CMAVOGUIPage>(kNameEntryPage, CMAVOGUIPage::ms_classId);
  if (page == nullptr) return;
  page->SetEnabled(true);
  page->SetVisible(true);
  auto* row = NameEntryFindIn<CMAVOGUI>(page, kKeyRow, CMAVOGUI::ms_classId);
  auto* slab = NameEntryFindIn<CMAVOGUI>(row, kNameEntrySlab, CMAVOGUI::ms_classId);
  if (row == nullptr || slab == nullptr) return;
  // The memory-card pages open the entry outside a race: the page's own
  // root serves then.
  if (root == nullptr) root = page->GetRoot();

  // The keys of an earlier opening go first; without this a second opening would add another 38 to
  // the same slab.
  slab->DeleteAllChildren();
  const NiColorRGBA normal(1.0f, 1.0f, 1.0f, 0.8f);
  const NiColorRGBA hover(1.0f, 1.0f, 0.0f, 0.8f);
  for (s32 k = 0; k < kKeyCount; ++k) {
    // k is also the key's place on the slider: 0 to 25 are the letters, 26 to 35 the digits, 36 is
    // DEL and 37 is END, which is why kEndItem is 37. Changing the order of the keys means
    // changing that constant and the ids together.
    const s32 id = kFirstLetterId + k;
    auto* key = static_cast<CMAVOGUIAutoText*>(CMAVOKelSystem::Get()->CreateObject(CMAVOGUIAutoText::ms_classId, slab));
    if (key == nullptr) continue;
    key->SetFont(kKeyFont);
    if (id == kDeleteId) {
      key->SetText(kDeleteText);
    } else if (id == kEndId) {
      key->SetText(kEndText);
    } else {
      const char text[2] = {KeyCharacter(id), '\0'};
      key->SetText(text);
    }
    key->alignarea = kKeyAlign;
    key->rectpercent.left = 0.0f;
    key->rectpercent.right = 0.0f;
    key->rectpercent.top = 50.0f;
    key->rectpercent.bottom = 0.0f;
    key->SetColour(normal, 4);
    key->SetHoverColour(hover, 4);
    key->id = id;
  }

  // The pre-set event binds the slider to the row.
  CMAVOGUILiveGuard rowGuard(row);
  CMAVOGUIEvent preset(row, MAVO_GUI_PRESET);
  CMAVOGUI::SendEvent(this, row, &preset);
  // Handlers of the event may delete the row, so the guard is asked before the row is used again.
  if (rowGuard.Get() == nullptr) return;
  if (root != nullptr) {
    LayOut(root);
    LayOut(page);
    LayOut(row);
  }
  // Has to follow the pre-set event, since the slider acts on this row only once it is bound to
  // it.
  SelectKey(0);
  if (root != nullptr) root->tracktoName = CMAVOString(kKeyRow);
}

// Both pointers are written even when the answer is false, and the page may then be set while the
// text is null; callers use them only after true.
bool CMAVONameEntry::FindNameParts(CMAVOGUIPage** page, CMAVOGUIText** text) const {
  *page = FindLive<CMAVOGUIPage>(kNameEntryPage, CMAVOGUIPage::ms_classId);
  auto* box = NameEntryFindIn<CMAVOGUI>(*page, kNameBox, CMAVOGUI::ms_classId);
  *text = NameEntryFindIn<CMAVOGUIText>(box, kNameText, CMAVOGUIText::ms_classId);
  return *page != nullptr && box != nullptr && *text != nullptr;
}

CMAVOString CMAVONameEntry::TakeName() {
  // Stays the answer when TryTakeName fails, because that writes the name only on success.
  CMAVOString name("none");
  TryTakeName(&name);
  return name;
}

bool CMAVONameEntry::TryTakeName(CMAVOString* name) {
  CMAVOGUIPage* page = nullptr;
  CMAVOGUIText* text = nullptr;
  if (!FindNameParts(&page, &text)) return false;
  page->SetEnabled(false);
  page->SetVisible(false);
  // Only done is cleared. cancelled stays readable until the next Open, and length stays in step
  // with the text that is kept.
  done = 0;
  if (name != nullptr) *name = CMAVOString(text->GetText() != nullptr ? text->GetText() : "");
  return true;
}

int CMAVONameEntry::OnEvent(CAMAVOEvent* event) {
  CMAVOKelScript::OnEvent(event);
  // Between END and the owner's TakeName the entry is finished, and further clicks must not change
  // the text.
  if (done != 0 || event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  const auto* gui = static_cast<CMAVOGUIEvent*>(event);
  if (gui->code == MAVO_GUI_BACK) {
    done = 1;
    cancelled = 1;
    // Closes the page and puts done back to 0, so the owner recognises a cancelled entry by
    // cancelled; done stays 1 only when a part of the page is missing.
    TakeName();
    return 1;
  }
  if (gui->code != MAVO_GUI_CLICK || gui->item == nullptr) return 0;
  const s32 id = gui->item->id;
  if (id < kFirstLetterId || id > kLastId) return 0;
  CMAVOGUIPage* page = nullptr;
  CMAVOGUIText* text = nullptr;
  if (!FindNameParts(&page, &text)) return 0;

  const std::string typed = text->GetText() != nullptr ? text->GetText() : "";
  if (id < kDeleteId) {
    // With "AB" typed and length 2, key 8802 makes "ABC" and length 3; one more key brings length
    // to 4 and moves the selection to END.
    if (length < kMaxLength) {
      text->SetText((typed + KeyCharacter(id)).c_str());
      ++length;
    }
    // A full name: the next key is END, also for a key pressed once the
    // name was already full.
    if (length >= kMaxLength) SelectKey(kEndItem);
  } else if (id == kDeleteId) {
    if (length > 0) {
      // The text may be shorter than what was typed (set by someone
      // else): what there is goes, never more.
      if (!typed.empty()) text->SetText(typed.substr(0, typed.size() - 1).c_str());
      // Counts down even when the text is already empty, so that length still gets back to 0 and
      // new keys are accepted.
      --length;
    }
  } else if (id == kEndId) {
    // The page stays open with its text until the owner collects it.
    done = 1;
  }
  return 1;
}
