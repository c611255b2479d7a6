/*
 * Drives a shared message box, found by its global name and moved between GUI roots as it opens
 * and closes, and a page that lists the saves on a memory card and loads a chosen one into a
 * track. On the page openRequest starts a run, a click on an entry stores its name and moves
 * pageState to confirming, and yes reads the save of that name. The track is written to text
 * before it is emptied, so that a failed read can put it back. Close leaves result and done for
 * the owner to read.
 */
#include "game/LoadSave/ZMLoadTrack.h"

#include <cstdio>
#include <cstring>

#include "engine/Game/mavocontextgame.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Mem/MAVONew.h"
#include "engine/Storage/CAMAVOStorageDevice.h"
#include "engine/Storage/CAMAVOStorageDeviceManager.h"
#include "engine/Storage/CMAVOStorageDeviceSaveGame.h"
#include "engine/Storage/CMAVOStorageDeviceScriptReader.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOGeneralDispatcher.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/interface/MAVOISlider.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/FrontEnd/ZMPageAutoSaveLoad.h"
#include "game/TrackEditorGUI/MAVOEventEditor.h"
#include "game/TrackManager/CZMChangeLaneAttributeEventDispatcher.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/TrackObject/CZMPickUp.h"
#include "platform/card/card.h"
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
// Indexed by Part, so the rows must keep the enum's order. className is only printed; the class a
// part is tested against comes from PartClass, and a new part needs an entry in both.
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
// One bit for each Part, kNoPlate being 1 << 6 for example. The bits are not cleared again, so a
// missing part is reported once and not at every opening.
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

// Looked up anew by each function that needs it, since the box may be deleted between two calls.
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

// The cast relies on the class test made by FindPart, so T has to be the class that PartClass
// gives for the part.
template <class T>
T* Find(CMAVOGUI* box, Part part) {
  return static_cast<T*>(FindPart(box, part));
}

void LoadTrackLayOut(CMAVOGUI* item) {
  if (item == nullptr) return;
  item->Update();
  item->UpdateScreenRect();
}

// A label's hover look shows while it has the focus: on when the pointer
// of its root rests on it, else off (a label the pointer left while the
// box was parked, or one never focused, looks as the others do). The root
// sends the focused label its enter once it moves the pointer there.
void SetHover(CMAVOGUIAutoText* text, const CMAVOGUIRoot* root) {
  if (text == nullptr) return;
  const bool focused = root != nullptr && root->GetUnderPointer() == text;
  // Takes hasHover and not plain 1, so a label without a hover look is not switched to one.
  text->looks.hover = focused ? text->looks.hasHover : 0;
  text->ApplyLook();
}
void SetHover(CMAVOGUIAutoIcon* icon, bool on) {
  if (icon == nullptr) return;
  icon->looks.hover = on ? icon->looks.hasHover : 0;
  icon->ApplyLook();
}

// A text in the large font wider than the item it stands on (less a
// margin each side) is drawn in the small font: a long title or label of
// any language stays whole on its bar or plate.
void FitText(CMAVOGUIText* text) {
  if (text == nullptr) return;
  const CMAVOGUI* bar = text->GetGUIParent();
  if (bar == nullptr) return;
  constexpr f32 kMargin = 4.0f;
  // On a bar 200 wide the limit is 192, so a text of 193 goes to the small font. This only ever
  // switches to the small font: callers set the wanted font and the text first, or a box used
  // before would keep the small one.
  if (f32(text->GetTextWidth()) > bar->rectposition.w - 2.0f * kMargin) text->SetFont(kSmallFont);
}

void SetNavigable(CMAVOGUI* item, bool navigable) {
  if (item == nullptr) return;
  // Changes the one bit and keeps the item's other flags.
  item->flag = static_cast<u16>(navigable ? item->flag & ~MAVO_GUI_NO_FOCUS : item->flag | MAVO_GUI_NO_FOCUS);
}

void LoadTrackShow(CMAVOGUI* item, bool shown) {
  if (item != nullptr) item->SetVisible(shown);
}

// The yes or no button: label, font, looks and plate.
void FillButton(CMAVOGUI* box, const CMAVOGUIRoot* root, Part textPart, Part platePart, const char* key, int smallFont,
                bool alone) {
  auto* plate = Find<CMAVOGUIAutoIcon>(box, platePart);
  // An empty key hides the plate and leaves the label's old text and font as they were; the next
  // opening with a key sets them again.
  if (Empty(key)) {
    LoadTrackShow(plate, false);
    return;
  }
  auto* text = Find<CMAVOGUIAutoText>(box, textPart);
  if (text != nullptr) {
    text->SetFont(smallFont != 0 ? kSmallFont : kBigFont);
    text->SetTextKey(key);
    FitText(text);
    SetHover(text, root);
  }
  SetHover(Find<CMAVOGUIAutoIcon>(box, kPlateMiddle), false);
  SetHover(plate, false);
  LoadTrackShow(plate, true);
  // A lone answer gets the no-focus flag, as there is no second one to move to. With two answers
  // the flag is cleared, because the box is shared and may still carry it from an earlier opening.
  SetNavigable(text, !alone);
  LoadTrackLayOut(box);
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

// The format must hold exactly one %s, which is why a line without a text of its own passes "%s"
// and "". A null text prints as empty, and the line is cut at 255 characters.
void LoadTrackTrace(const char* format, const char* text) {
  if (!MAVOGUITraceOn()) return;
  char line[256];
  std::snprintf(line, sizeof line, format, text != nullptr ? text : "");
  MAVOGUITraceLine(line);
}

}  // namespace

// Shows the box under the GUI root of the newest game context or, when that has none, under the
// box's own root, which is first moved into the context. The result is the id of the yes label, by
// which an owner can tell a click on it, or 0 when the box or that label is missing. Null and
// empty keys are both accepted and mean no text or no button.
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
  // Comes after the move and before the texts: FitText compares each text with the width of its
  // bar, which must already be that of the box's new place.
  LoadTrackLayOut(root != nullptr ? static_cast<CMAVOGUI*>(root) : box);

  if (auto* title = Find<CMAVOGUIText>(box, kTitle)) {
    title->SetFont(kBigFont);
    title->SetTextKey(titleKey != nullptr ? titleKey : "");
    FitText(title);
  }
  if (auto* message = Find<CMAVOGUIText>(box, kMessage)) {
    LoadTrackLayOut(message);
    message->SetTextKey(messageKey != nullptr ? messageKey : "");
  }

  // Each button is told that it is alone when the other one's key is empty. With no yes key and
  // "Continue" for no, the yes plate is hidden and the no label takes the no-focus flag.
  FillButton(box, root, kYesText, kYesPlate, yesKey, yesSmallFont, Empty(noKey));
  FillButton(box, root, kNoText, kNoPlate, noKey, noSmallFont, Empty(yesKey));

  auto* yesText = Find<CMAVOGUIAutoText>(box, kYesText);
  auto* noText = Find<CMAVOGUIAutoText>(box, kNoText);
  auto* otherPlate = Find<CMAVOGUIAutoIcon>(box, kOtherPlate);
  // The third answer is shown only beside both others. Left from yes and right from no then lead
  // to it; otherwise those links join yes and no directly. Both cases write the links, since the
  // box keeps those of its last opening.
  if (!Empty(otherKey) && !Empty(yesKey) && !Empty(noKey)) {
    if (auto* other = Find<CMAVOGUIAutoText>(box, kOtherText)) {
      other->SetFont(kBigFont);
      other->SetTextKey(otherKey);
      FitText(other);
      SetHover(other, root);
    }
    LoadTrackShow(otherPlate, true);
    if (yesText != nullptr) yesText->trackto[MAVO_GUI_LEFT] = CMAVOString(kParts[kOtherText].name);
    if (noText != nullptr) noText->trackto[MAVO_GUI_RIGHT] = CMAVOString(kParts[kOtherText].name);
    LoadTrackLayOut(box);
  } else {
    LoadTrackShow(otherPlate, false);
    if (yesText != nullptr) yesText->trackto[MAVO_GUI_LEFT] = CMAVOString(kParts[kNoText].name);
    if (noText != nullptr) noText->trackto[MAVO_GUI_RIGHT] = CMAVOString(kParts[kYesText].name);
  }

  // The target is set by name, and a null owner leaves the one the box already had.
  if (owner != nullptr) box->eventtarget = owner->name;
  // Focus starts on No.
  if (root != nullptr) root->tracktoName = CMAVOString(kParts[kNoText].name);
  LoadTrackTrace("gui message box opened \"%s\"", titleKey);
  return yesText != nullptr ? yesText->id : 0;
}

// Hides the box and parks it under its own root, and that root under the system root, so that it
// no longer hangs in the tree of the context it was shown in. Does nothing when there is no box.
void CloseMessageBox() {
  CMAVOGUIAutoIcon* box = FindBox();
  if (box == nullptr) return;
  if (box->GetRoot() != nullptr) {
    // The answer texts' hover looks go back to normal.
    if (auto* yes = Find<CMAVOGUIAutoText>(box, kYesText)) {
      for (CMAVOGUI* text : {static_cast<CMAVOGUI*>(yes),
                             static_cast<CMAVOGUI*>(box->FindByName(CMAVOString(kParts[kOtherText].name)))}) {
        // The third label is looked up without FindPart, so a box that lacks it is not reported on
        // the console; its null and class tests are therefore made here.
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
  LoadTrackTrace("gui message box closed%s", "");
}

// Puts the box under its own root as closing does, but hangs that root under the given target and
// leaves the box's visibility alone. A null target leaves the root where it is, and the root is
// found by its global name even when there is no box.
void AttachMessageBox(CMAVOKel* target) {
  CMAVOGUIAutoIcon* box = FindBox();
  CMAVOGUIRoot* boxRoot = Find<CMAVOGUIRoot>(box, kBoxRoot);
  if (boxRoot == nullptr) return;
  if (target != nullptr) target->MoveToBack(boxRoot);
  if (box != nullptr) boxRoot->MoveToBack(box);
}

// ---- The load-track page --------------------------------------------------------------

namespace {

// A name the card's own writes could have made (they go through "~name").
bool ListableName(const char* name) {
  // The strict comparison leaves room for the "~" that the card's writes put in front of a name
  // while they work.
  const std::size_t length = name != nullptr ? std::strlen(name) : 0;
  return length > 0 && length < CARD_FILENAME_MAX;
}

template <class T>
T* LoadTrackFindIn(CMAVOKel* scope, const char* itemName, u32 classId) {
  if (scope == nullptr) return nullptr;
  CMAVOKel* found = scope->FindByName(CMAVOString(itemName));
  return found != nullptr && found->IsA(classId) ? static_cast<T*>(found) : nullptr;
}

CMAVOGUIPage* TrackPage() {
  return static_cast<CMAVOGUIPage*>(
      CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(ZMLoadTrack::kPageName), CMAVOGUIPage::ms_classId, 1));
}

// The root the page's focus goes to: the page's own (the first GUI root
// may be another screen's, or the parked message box's).
CMAVOGUIRoot* PageRoot() {
  CMAVOGUIPage* page = TrackPage();
  CMAVOGUIRoot* root = page != nullptr ? page->GetRoot() : nullptr;
  return root != nullptr ? root : static_cast<CMAVOGUIRoot*>(ZMFirstInstance(CMAVOGUIRoot::ms_classId));
}

// Piece 1 among the track's placed pieces (the manager may have id 1 too).
bool HasStartPiece(CZMTrackManager* track) {
  for (CMAVOKel* child = track->First(); child != nullptr; child = track->Next(child)) {
    if (child->id == 1 && child->IsA(CZMTrackPieceInstance::ms_classId)) return true;
  }
  return false;
}

// The track and its pick-ups gone (the pick-ups may live in the world).
void EmptyTrack(CZMTrackManager* track) {
  track->ClearTrack();
  CMAVOEventEditor::DeleteEveryPickUp();
}

}  // namespace

const CMAVOKelScriptCardRules* ZMUserTrackCardRules() {
  // Static because the caller gets a pointer to it: it stays valid, is shared by all callers and
  // is not to be freed. The class ids are filled in at each call, since they are set at run time
  // and an early call could have stored ids not yet given. The count in rules has to match the
  // array.
  static u32 classes[4];
  static CMAVOKelScriptCardRules rules{classes, 4};
  classes[0] = CZMTrackPieceInstance::ms_classId;
  classes[1] = CZMPickUp::ms_classId;
  classes[2] = CMAVOGeneralDispatcher::ms_classId;
  classes[3] = CZMChangeLaneAttributeEventDispatcher::ms_classId;
  return &rules;
}

MAVO_DEFINE_CREATE(ZMLoadTrack)

void ZMLoadTrack::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

ZMLoadTrack::ZMLoadTrack(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  // Enables the stage in which PreStage1 looks at openRequest.
  SetEnableStage(MAVO_PRESTAGE1);
  m_target = CreateReference(nullptr);
}

ZMLoadTrack::~ZMLoadTrack() = default;

// Null when no track was set, when it has gone or when the link leads to an object of another
// class, so callers test the answer before using it.
CZMTrackManager* ZMLoadTrack::TargetTrack() const {
  CMAVOKel* target = m_target != nullptr ? m_target->GetTarget() : nullptr;
  return target != nullptr && target->IsA(CZMTrackManager::ms_classId) ? static_cast<CZMTrackManager*>(target)
                                                                       : nullptr;
}

void ZMLoadTrack::SetTargetTrack(CZMTrackManager* track) { MAVOGUISetLink(m_target, track); }

void ZMLoadTrack::SetText(const char* key) {
  if (auto* text = LoadTrackFindIn<CMAVOGUIText>(TrackPage(), kTextName, CMAVOGUIText::ms_classId)) {
    LoadTrackLayOut(text);
    text->SetTextKey(key);
  }
}

void ZMLoadTrack::Focus(const char* itemName) {
  if (CMAVOGUIRoot* root = PageRoot()) root->tracktoName = CMAVOString(itemName);
}

// Leaves openRequest set: OnEvent clears it at the next event, and until then each pass through
// this stage enables the page and builds the list again.
int ZMLoadTrack::PreStage1(u32 argument) {
  if (openRequest != 0) {
    if (CMAVOGUIPage* page = TrackPage()) page->SetEnabled(true);
    BuildTrackList();
  }
  return CMAVOKelScript::PreStage1(argument);
}

// Lists the card's saves afresh and ends in one of three ways: the list has the focus with its
// first entry selected, or a text says that there are no tracks, or that there is no card, with
// the focus on the no item. Only the last two change pageState, which LoadChosenTrack relies on to
// tell whether a list is showing.
void ZMLoadTrack::BuildTrackList() {
  const u32 cardState = ZMCardPoll();
  CAMAVOStorageDevice* device = ZMCardDevice();
  CMAVOGUIPage* page = TrackPage();
  if (page != nullptr) {
    page->SetEnabled(true);
    page->SetVisible(true);
  }
  CMAVOGUI* list = LoadTrackFindIn<CMAVOGUI>(page, kListName, CMAVOGUI::ms_classId);
  CMAVOGUI* slab = LoadTrackFindIn<CMAVOGUI>(list, "slider_slab", CMAVOGUI::ms_classId);
  s32 listed = 0;
  if (slab != nullptr) {
    // The old buttons go whatever the card's state, so a card that was pulled out leaves no
    // entries to click.
    slab->DeleteAllChildren();
    if (cardState == MAVO_DEVICE_READY && device != nullptr) {
      device->Scan();
      for (u32 i = 0; i < device->GetSaveGameCount(); ++i) {
        const char* entry = device->GetSaveGame(i)->description.c_str();
        // The game's own save is on the same card but is not a track.
        if (!ListableName(entry) || std::strcmp(entry, kZMSaveName) == 0) continue;
        CMAVOGUI* button = ZMRunButtonScript(slab, kButtonScript);
        if (button == nullptr) continue;
        button->rectposition.w = 200.0f;
        button->rectposition.h = 30.0f;
        // Counts buttons made, not saves found: a card holding nothing but the game's own save
        // ends with 0 and so in the no-tracks text.
        ++listed;
        if (CMAVOGUIText* label = ZMButtonText(button)) {
          // The save's name serves as the label's text key; OnEvent reads it back from the clicked
          // label to know which save was meant.
          label->SetTextKey(entry);
          // Uses the save's index on the card, so ids have gaps where saves were skipped: if save
          // 0 is the game's own, save 1 is the first button and has kFirstEntryId + 1.
          label->id = kFirstEntryId + static_cast<s32>(i);
        }
      }
    }
  }
  CMAVOGUIRoot* root = PageRoot();
  if (cardState == MAVO_DEVICE_READY && listed > 0) {
    if (list != nullptr) {
      CMAVOGUIEvent preset(list, MAVO_GUI_PRESET);
      // Sent once the buttons exist and before item 0 is selected, so that the slider works on the
      // new row and not on the deleted one.
      list->OnEvent(&preset);
      LoadTrackLayOut(list);
      CMAVOKel* slider =
          CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(kSliderName), CMAVOISlider::ms_classId, 1);
      if (slider != nullptr) static_cast<CMAVOISlider*>(slider)->SelectItem(0);
      if (slab != nullptr && root != nullptr) root->tracktoName = CMAVOString(kListName);
    }
  } else if (cardState == MAVO_DEVICE_READY) {
    SetText(kNoTracksText);
    Focus(kNoItemName);
    pageState = kNoTracks;
  } else {
    SetText(kNoCardText);
    Focus(kNoItemName);
    pageState = kNoCard;
  }
}

void ZMLoadTrack::Close(s32 withResult) {
  if (CMAVOGUIPage* page = TrackPage()) {
    page->SetVisible(false);
    page->SetEnabled(false);
  }
  // The link is dropped with the page, so the owner sets the track again before a later run can
  // load one.
  SetTargetTrack(nullptr);
  result = withResult;
  done = 1;
}

// Reads the chosen save into a target that the caller has already emptied. False may also come
// after some objects were made, so the caller clears the track again on failure.
bool ZMLoadTrack::ReadTrack(CZMTrackManager* target) {
  CAMAVOStorageDevice* device = ZMCardDevice();
  if (device == nullptr) return false;
  CAMAVOStorageDeviceManager* manager = device->GetManager();
  // The save of that name chooses the card file that "details.kec" opens.
  device->FindSave(selectedName.c_str());
  // FindSave's outcome is read from the manager's lastStatus; it is cleared afterwards so that the
  // test at the end sees only what the read itself reported.
  if (manager == nullptr || manager->lastStatus != MAVO_STORAGE_OK) return false;
  manager->ClearStatus();
  CMAVOStorageDeviceScriptReader reader;
  const u32 read = reader.Read(kZMSaveFile, target, device, ZMUserTrackCardRules());
  // A clean read is not enough: a save that brings no start piece counts as failed too. As the
  // target was emptied before, a piece found here came from this save.
  return read == MAVO_STORAGE_OK && manager->lastStatus == MAVO_STORAGE_OK && HasStartPiece(target);
}

// Replaces the target's contents with the save named by selectedName, or puts the old track back.
// OnEvent sets pageState to kIdle before the call, which the path for a missing entry depends on.
void ZMLoadTrack::LoadChosenTrack() {
  CZMTrackManager* target = TargetTrack();
  if (target == nullptr) {
    if (CMAVOGUIPage* page = TrackPage()) {
      page->SetVisible(false);
      done = 1;
    }
    return;
  }
  // The entry goes by its name: a card swapped or rewritten since the list
  // was made is listed again, nothing touched.
  bool onCard = false;
  if (ZMCardPoll() == MAVO_DEVICE_READY) {
    if (CAMAVOStorageDevice* device = ZMCardDevice()) {
      device->Scan();
      for (u32 i = 0; i < device->GetSaveGameCount() && !onCard; ++i) {
        onCard = device->GetSaveGame(i)->description == selectedName;
      }
    }
  }
  if (!onCard) {
    result = 0;
    BuildTrackList();
    // Still kIdle means that BuildTrackList found entries, so the prompt goes up; in the other
    // states it has set a text of its own that must stay.
    if (pageState == kIdle) SetText(kSelectText);
    return;
  }
  // The track as it is, to be put back when the card brings none.
  char* kept = target->WriteTrack();
  EmptyTrack(target);
  if (ReadTrack(target)) {
    MAVOFree(kept);
    Close(1);
    return;
  }
  // A read that failed halfway may have left pieces behind, which would otherwise mix with the
  // restored track.
  EmptyTrack(target);
  if (kept != nullptr) {
    { CMAVOCacheKelScriptCreator script(kept, target, CMAVOTokenCache::kSourceText, 1000, 1); }
    // The creator above sits in its own block, so it is gone before the text it reads is freed.
    MAVOFree(kept);
  }
  trackRestored = 1;
  result = 0;
  SetText(kFailedText);
  Focus(kNoItemName);
  // Reuses the no-card state for its answers: yes builds the list again, no closes the page with
  // result 0.
  pageState = kNoCard;
}

int ZMLoadTrack::OnEvent(CAMAVOEvent* event) {
  // The first event after a request starts the run: done is cleared, the page shown and the list
  // built, and the same event then goes on to the code below. Once done is set, events go to the
  // base script only, until another request.
  if (openRequest != 0) {
    done = 0;
    openRequest = 0;
    if (CMAVOGUIPage* page = TrackPage()) {
      page->SetVisible(true);
      page->SetEnabled(true);
      SetText(kSelectText);
      BuildTrackList();
    }
  } else if (done != 0) {
    return CMAVOKelScript::OnEvent(event);
  }
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* gui = static_cast<CMAVOGUIEvent*>(event);
  switch (gui->code) {
    // These codes go straight to the base script. A click carries on below, and a code not listed
    // is answered 0 without reaching the base.
    case 2:
    case MAVO_GUI_POINTER_MOVED:
    case MAVO_GUI_POINTER_LEFT:
    case MAVO_GUI_NAVIGATED:
    case MAVO_GUI_BUTTON_UP:
    case 17:
    case MAVO_GUI_PAGE_SHOWN:
      return CMAVOKelScript::OnEvent(event);
    case MAVO_GUI_CLICK:
      break;
    default:
      return 0;
  }
  const s32 id = gui->item != nullptr ? gui->item->id : 0;
  if (id >= kFirstEntryId && id <= kLastEntryId) {
    // The question starts on no, so pressing on without moving does not replace the track.
    Focus(kNoItemName);
    pageState = kConfirming;
    selectedEntry = id - kFirstEntryId;
    const char* entryName = "";
    if (gui->item->IsA(CMAVOGUIText::ms_classId)) {
      const char* key = static_cast<CMAVOGUIText*>(gui->item)->GetKey().c_str();
      entryName = key != nullptr ? key : "";
    }
    // The name is what identifies the save from here on, as an index would point to another one if
    // the card changed before the answer.
    selectedName = CMAVOString(entryName);
    SetText(kConfirmText);
  } else if (id == kYesId) {
    if (pageState == kConfirming) {
      // Set before the call, because LoadChosenTrack and BuildTrackList leave their own state when
      // something is missing, and resetting it afterwards would lose that.
      pageState = kIdle;
      LoadChosenTrack();
    } else if (pageState == kNoCard || pageState == kNoTracks) {
      pageState = kIdle;
      SetText(kSelectText);
      BuildTrackList();
    }
  } else if (id == kNoId) {
    // Backing out of the question returns to the list as it stands, without reading the card
    // again; from the no-card, failed or no-tracks text it closes the page with result 0. In the
    // other states no does nothing here.
    if (pageState == kConfirming) {
      pageState = kSelecting;
      Focus(kListName);
      SetText(kSelectText);
    } else if (pageState == kNoCard || pageState == kNoTracks) {
      Close(0);
    }
  }
  return CMAVOKelScript::OnEvent(event);
}
