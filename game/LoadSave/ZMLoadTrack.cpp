#include "game/LoadSave/ZMLoadTrack.h"

#include <cstdio>

#include "engine/Game/mavocontextgame.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "platform/os/os.h"

namespace {

constexpr const char* kBoxRootName = "message box gui";
constexpr const char* kBoxName = "message_box_general";
constexpr const char* kBigFont = "data\\gui\\font\\femblem";
constexpr const char* kSmallFont = "data\\gui\\font\\femblemsm";

// The parts the functions use, in the order of the bits that remember
// which were named on the debug console.
enum Part : u32 {
  kTitle,
  kMessage,
  kYesText,
  kNoText,
  kOtherText,
  kYesPlate,
  kNoPlate,
  kOtherPlate,
  kPlateMiddle,
  kBoxRoot,
  kPartCount
};
struct PartName {
  const char* name;
  const char* className;
};
constexpr PartName kParts[kPartCount] = {
    {"message_title", "text"},
    {"message_text", "text"},
    {"message_yes_text", "auto text"},
    {"message_no_text", "auto text"},
    {"message_other_text", "auto text"},
    {"message_yes_but", "auto icon"},
    {"message_no_but", "auto icon"},
    {"message_other_but", "auto icon"},
    {"but_m", "auto icon"},
    {kBoxRootName, "GUI root"},
};
u32 s_named = 0;

u32 PartClass(Part part) {
  switch (part) {
    case kTitle:
    case kMessage:
      return CMAVOGUIText::ms_classId;
    case kYesText:
    case kNoText:
    case kOtherText:
      return CMAVOGUIAutoText::ms_classId;
    case kBoxRoot:
      return CMAVOGUIRoot::ms_classId;
    default:
      return CMAVOGUIAutoIcon::ms_classId;
  }
}

bool Empty(const char* key) { return key == nullptr || key[0] == '\0'; }

CMAVOGUIAutoIcon* FindBox() {
  return static_cast<CMAVOGUIAutoIcon*>(
      CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(kBoxName), CMAVOGUIAutoIcon::ms_classId, 1));
}

// A part of the box (the box's root by its global name), null when it is
// missing or of another class; named once then.
CMAVOKel* FindPart(CMAVOGUI* box, Part part) {
  CMAVOKel* found = nullptr;
  if (part == kBoxRoot) {
    found = CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(kBoxRootName), CMAVOGUIRoot::ms_classId, 1);
  } else if (box != nullptr) {
    found = box->FindByName(CMAVOString(kParts[part].name));
    if (found != nullptr && !found->IsA(PartClass(part))) found = nullptr;
  }
  if (found == nullptr && (s_named & (1u << part)) == 0) {
    s_named |= 1u << part;
    OSReport("Message box: no %s \"%s\": its step is skipped\n", kParts[part].className, kParts[part].name);
  }
  return found;
}

template <class T>
T* Find(CMAVOGUI* box, Part part) {
  return static_cast<T*>(FindPart(box, part));
}

void LayOut(CMAVOGUI* item) {
  if (item == nullptr) return;
  item->Update();
  item->UpdateScreenRect();
}

void SetHover(CMAVOGUIAutoText* text, bool on) {
  if (text == nullptr) return;
  text->looks.hover = on ? text->looks.hasHover : 0;
  text->ApplyLook();
}
void SetHover(CMAVOGUIAutoIcon* icon, bool on) {
  if (icon == nullptr) return;
  icon->looks.hover = on ? icon->looks.hasHover : 0;
  icon->ApplyLook();
}

void SetNavigable(CMAVOGUI* item, bool navigable) {
  if (item == nullptr) return;
  item->flag = static_cast<u16>(navigable ? item->flag & ~MAVO_GUI_NO_FOCUS : item->flag | MAVO_GUI_NO_FOCUS);
}

void Show(CMAVOGUI* item, bool shown) {
  if (item != nullptr) item->SetVisible(shown);
}

// The yes or no button: label, font, looks and plate.
void FillButton(CMAVOGUI* box, Part textPart, Part platePart, const char* key, int smallFont, bool alone) {
  auto* plate = Find<CMAVOGUIAutoIcon>(box, platePart);
  if (Empty(key)) {
    Show(plate, false);
    return;
  }
  auto* text = Find<CMAVOGUIAutoText>(box, textPart);
  if (text != nullptr) {
    text->SetFont(smallFont != 0 ? kSmallFont : kBigFont);
    text->SetTextKey(key);
    SetHover(text, true);
  }
  SetHover(Find<CMAVOGUIAutoIcon>(box, kPlateMiddle), false);
  SetHover(plate, false);
  Show(plate, true);
  SetNavigable(text, !alone);
  LayOut(box);
}

// The newest game context: the last one the registry visits.
CMAVOKel* NewestContext() {
  CMAVOKel* newest = nullptr;
  CMAVOKelInstanceIterator contexts(CMAVOContextGame::ms_classId, 1);
  while (CMAVOKel* context = contexts.Next()) newest = context;
  return newest;
}

CMAVOGUIRoot* FirstRootIn(CMAVOKel* start) {
  CMAVOKelTreeIterator walk(start);
  while (CMAVOKel* object = walk.Next()) {
    if (object->IsA(CMAVOGUIRoot::ms_classId)) return static_cast<CMAVOGUIRoot*>(object);
  }
  return nullptr;
}

void Trace(const char* format, const char* text) {
  if (!MAVOGUITraceOn()) return;
  char line[256];
  std::snprintf(line, sizeof line, format, text != nullptr ? text : "");
  MAVOGUITraceLine(line);
}

}  // namespace

s32 OpenMessageBox(const char* titleKey, const char* messageKey, const char* yesKey, const char* noKey, CMAVOKel* owner,
                   int yesSmallFont, int noSmallFont, const char* otherKey) {
  CMAVOGUIAutoIcon* box = FindBox();
  if (box == nullptr) return 0;

  CMAVOKel* context = NewestContext();
  CMAVOGUIRoot* root = context != nullptr ? FirstRootIn(context) : nullptr;
  if (root == nullptr) {
    root = Find<CMAVOGUIRoot>(box, kBoxRoot);
    if (root != nullptr) {
      if (context != nullptr) context->MoveToBack(root);
      // Visible as a root is: it updates and draws, its children draw.
      root->SetVisible(true);
      root->enablestage = MAVO_PRESTAGE1 | MAVO_PRESTAGE2;
    }
  }
  if (root != nullptr) root->MoveToBack(box);
  box->SetVisible(true);
  LayOut(root != nullptr ? static_cast<CMAVOGUI*>(root) : box);

  if (auto* title = Find<CMAVOGUIText>(box, kTitle)) title->SetTextKey(titleKey != nullptr ? titleKey : "");
  if (auto* message = Find<CMAVOGUIText>(box, kMessage)) {
    LayOut(message);
    message->SetTextKey(messageKey != nullptr ? messageKey : "");
  }

  FillButton(box, kYesText, kYesPlate, yesKey, yesSmallFont, Empty(noKey));
  FillButton(box, kNoText, kNoPlate, noKey, noSmallFont, Empty(yesKey));

  auto* yesText = Find<CMAVOGUIAutoText>(box, kYesText);
  auto* noText = Find<CMAVOGUIAutoText>(box, kNoText);
  auto* otherPlate = Find<CMAVOGUIAutoIcon>(box, kOtherPlate);
  if (!Empty(otherKey) && !Empty(yesKey) && !Empty(noKey)) {
    if (auto* other = Find<CMAVOGUIAutoText>(box, kOtherText)) other->SetTextKey(otherKey);
    Show(otherPlate, true);
    if (yesText != nullptr) yesText->trackto[MAVO_GUI_LEFT] = CMAVOString(kParts[kOtherText].name);
    if (noText != nullptr) noText->trackto[MAVO_GUI_RIGHT] = CMAVOString(kParts[kOtherText].name);
    LayOut(box);
  } else {
    Show(otherPlate, false);
    if (yesText != nullptr) yesText->trackto[MAVO_GUI_LEFT] = CMAVOString(kParts[kNoText].name);
    if (noText != nullptr) noText->trackto[MAVO_GUI_RIGHT] = CMAVOString(kParts[kYesText].name);
  }

  if (owner != nullptr) box->eventtarget = owner->name;
  // Focus starts on No.
  if (root != nullptr) root->tracktoName = CMAVOString(kParts[kNoText].name);
  Trace("gui message box opened \"%s\"", titleKey);
  return yesText != nullptr ? yesText->id : 0;
}

void CloseMessageBox() {
  CMAVOGUIAutoIcon* box = FindBox();
  if (box == nullptr) return;
  if (box->GetRoot() != nullptr) {
    // The answer texts' hover looks go back to normal.
    if (auto* yes = Find<CMAVOGUIAutoText>(box, kYesText)) {
      for (CMAVOGUI* text : {static_cast<CMAVOGUI*>(yes),
                             static_cast<CMAVOGUI*>(box->FindByName(CMAVOString(kParts[kOtherText].name)))}) {
        if (text == nullptr || !text->IsA(CMAVOGUIAutoText::ms_classId)) continue;
        CMAVOGUIEvent leave(text, MAVO_GUI_POINTER_LEFT);
        leave.firstObject = text;
        CMAVOGUI::SendEvent(text, text, &leave);
      }
    }
  }
  // The event handlers may have deleted the box.
  box = FindBox();
  if (box == nullptr) return;
  box->SetVisible(false);
  CMAVOKel* systemRoot = CMAVOKelSystem::Get()->root;
  CMAVOGUIRoot* boxRoot = Find<CMAVOGUIRoot>(box, kBoxRoot);
  if (boxRoot != nullptr) {
    if (systemRoot != nullptr) systemRoot->MoveToBack(boxRoot);
    boxRoot->MoveToBack(box);
  }
  Trace("gui message box closed%s", "");
}

void AttachMessageBox(CMAVOKel* target) {
  CMAVOGUIAutoIcon* box = FindBox();
  CMAVOGUIRoot* boxRoot = Find<CMAVOGUIRoot>(box, kBoxRoot);
  if (boxRoot == nullptr) return;
  if (target != nullptr) target->MoveToBack(boxRoot);
  if (box != nullptr) boxRoot->MoveToBack(box);
}
