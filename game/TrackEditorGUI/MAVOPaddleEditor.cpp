/*
 * Turns the pad actions of the paddle mode into changes to the switch pick-ups and to the link
 * objects that are their children. PreStage1 copies the selected entry from the event page and
 * refreshes the attach indicator; OnEvent passes mapped actions to HandleAction and the stick to
 * the event page. Attaching spans several actions: ToggleAttaching keeps the paddle under the
 * pointer in sourceLink, and Tag then creates a link under that source for whatever the pointer is
 * on. Links are read afresh from the paddle's children on each query, so there is no second list
 * to keep in step.
 */
#include "game/TrackEditorGUI/MAVOPaddleEditor.h"

#include <initializer_list>

#include "engine/Controller/AMAVOPadDevice.h"
#include "engine/Controller/MAVOPadEvent.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/System/MAVOGeneralDispatcher.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/TrackEditorGUI/MAVOEventEditor.h"
#include "game/TrackEditorGUI/MAVOPieceEditor.h"
#include "game/TrackManager/CZMChangeLaneAttributeEventDispatcher.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackObject/CZMPickUp.h"

namespace {

// A mapper class without an id or a mapper that does not exist reads as a key that is up.
bool MapperDown(const char* mapperName) {
  if (CMAVOPadMapper::ms_classId == 0) return false;
  auto* mapper = static_cast<CMAVOPadMapper*>(
      CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(mapperName), CMAVOPadMapper::ms_classId, 1));
  return mapper != nullptr && mapper->IsDown() != 0;
}

// The walk over the instances is finished before the caller gets the list, so the caller may
// delete objects while going through it.
std::vector<CZMPickUp*> Paddles() {
  std::vector<CZMPickUp*> paddles;
  if (CZMPickUp::ms_classId == 0) return paddles;
  CMAVOKelInstanceIterator it(CZMPickUp::ms_classId, 1);
  while (CMAVOKel* object = it.Next()) {
    auto* paddle = static_cast<CZMPickUp*>(object);
    if (paddle->category == CZMPickUp::kSwitch) paddles.push_back(paddle);
  }
  return paddles;
}

// Building a std::string from a null pointer is undefined, so a string without text becomes ""
// here.
std::string PaddleEditorText(const CMAVOString& s) { return s.c_str() != nullptr ? s.c_str() : ""; }

// Indexed by a link's eventNumber and in the order of the palette entries from 9100: entry 9102
// gives number 2, "Toggle".
const char* const kEventNames[5] = {"Disable", "Enable", "Toggle", "Deactivate", "Activate"};

// Takes a list that was gathered beforehand. Deleting inside the walk over the children would
// destroy the child that the walk needs for its next step.
template <typename Link>
void DeleteAll(const std::vector<Link*>& links) {
  for (Link* link : links) delete link;
}

}  // namespace

MAVO_DEFINE_CREATE(CMAVOPaddleEditor)

void CMAVOPaddleEditor::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

CMAVOPaddleEditor::CMAVOPaddleEditor(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  // The editor's scripts rename it "Track Paddle Editor".
  name = CMAVOString("Track Padddle Editor");
  // All five references start without a target. FindLinks fills the first three, ToggleAttaching
  // the source and DeletePaddle the paddle that a question is about.
  pluginLink = CreateReference(nullptr);
  pieceEditorLink = CreateReference(nullptr);
  eventEditorLink = CreateReference(nullptr);
  sourceLink = CreateReference(nullptr);
  awaitingLink = CreateReference(nullptr);
}

CMAVOPaddleEditor::~CMAVOPaddleEditor() = default;

// ---- Links and queries ---------------------------------------------------------------------

void CMAVOPaddleEditor::FindLinks() {
  // Runs at the start of each frame and of each event, so the pages need not exist when this one
  // is constructed.
  ZMEditorFindLink(pluginLink, "Bodge Track Editor", BodgeTrackEditPlugin::ms_classId);
  ZMEditorFindLink(pieceEditorLink, "Track Piece Editor", CMAVOPieceEditor::ms_classId);
  ZMEditorFindLink(eventEditorLink, "Track Event Editor", CMAVOEventEditor::ms_classId);
}

BodgeTrackEditPlugin* CMAVOPaddleEditor::Plugin() const {
  return static_cast<BodgeTrackEditPlugin*>(pluginLink->GetTarget());
}
CMAVOPieceEditor* CMAVOPaddleEditor::PieceEditor() const {
  return static_cast<CMAVOPieceEditor*>(pieceEditorLink->GetTarget());
}
CMAVOEventEditor* CMAVOPaddleEditor::EventEditor() const {
  return static_cast<CMAVOEventEditor*>(eventEditorLink->GetTarget());
}
CZMPickUp* CMAVOPaddleEditor::AttachSource() const { return static_cast<CZMPickUp*>(sourceLink->GetTarget()); }

// OnEvent depends on the null case: once this answers false, PieceEditor() can be dereferenced
// without another test.
bool CMAVOPaddleEditor::IsBusy() const {
  CMAVOPieceEditor* editor = PieceEditor();
  return editor == nullptr || editor->IsBusy() || editor->IsPressTaken();
}

// More than a getter: it also clears the flag when the source has gone. Ask it before using
// AttachSource(), as Tag does, because a true answer means that the source exists.
bool CMAVOPaddleEditor::IsAttaching() {
  // Attaching ends with its source (the paddle was deleted, the track
  // cleared or loaded).
  if (attaching != 0 && AttachSource() == nullptr) attaching = 0;
  return attaching != 0;
}

// FindObjectAt compares fractions exactly, so this lookup and Place must both take the fraction
// from the positions table. A computed value such as index * 0.1f could differ in its last bit and
// miss the paddle.
CZMPickUp* CMAVOPaddleEditor::PaddleAtPointer() const {
  BodgeTrackEditPlugin* plugin = Plugin();
  if (plugin == nullptr) return nullptr;
  return CMAVOEventEditor::FindObjectAt(plugin->GetCurrentPieceId(), plugin->GetCurrentLane(), CZMPickUp::kSwitch,
                                        positions[positionIndex]);
}

// While attaching, the pointer travels to the targets, yet the lists and counts have to go on
// describing the source.
CZMPickUp* CMAVOPaddleEditor::ShownPaddle() {
  if (IsAttaching()) return AttachSource();
  return PaddleAtPointer();
}

// The result points into the paddle's own name, so use it at once and do not keep it past a rename
// or deletion. The blank stands for no paddle or no name.
const char* CMAVOPaddleEditor::GetPaddleName() const {
  CZMPickUp* paddle = PaddleAtPointer();
  return paddle != nullptr && paddle->name.c_str() != nullptr ? paddle->name.c_str() : " ";
}

// The result keeps the order of the child list, and the index taken by GetEventLinkText and
// RemoveEventLinkAt refers to that order. A null paddle gives an empty list, so callers can pass a
// lookup's result unchecked.
std::vector<CMAVOGeneralDispatcher*> CMAVOPaddleEditor::EventLinks(CZMPickUp* paddle) {
  std::vector<CMAVOGeneralDispatcher*> links;
  if (paddle == nullptr || CMAVOGeneralDispatcher::ms_classId == 0) return links;
  for (CMAVOKel* child = paddle->First(); child != nullptr; child = paddle->Next(child)) {
    if (child->IsA(CMAVOGeneralDispatcher::ms_classId)) links.push_back(static_cast<CMAVOGeneralDispatcher*>(child));
  }
  return links;
}

// An index into this list counts lane links, not children, so it cannot be used for the list from
// EventLinks.
std::vector<CZMChangeLaneAttributeEventDispatcher*> CMAVOPaddleEditor::LaneLinks(CZMPickUp* paddle) {
  std::vector<CZMChangeLaneAttributeEventDispatcher*> links;
  if (paddle == nullptr || CZMChangeLaneAttributeEventDispatcher::ms_classId == 0) return links;
  for (CMAVOKel* child = paddle->First(); child != nullptr; child = paddle->Next(child)) {
    if (child->IsA(CZMChangeLaneAttributeEventDispatcher::ms_classId)) {
      links.push_back(static_cast<CZMChangeLaneAttributeEventDispatcher*>(child));
    }
  }
  return links;
}

s32 CMAVOPaddleEditor::CountEventLinks() { return s32(EventLinks(ShownPaddle()).size()); }
s32 CMAVOPaddleEditor::CountLaneLinks() { return s32(LaneLinks(ShownPaddle()).size()); }
std::string CMAVOPaddleEditor::GetEventLinkCountText() { return std::to_string(CountEventLinks()); }

// A link to "Door" with event number 1 reads "Door : Enable". A number outside 0 to 4 leaves the
// part after the colon empty.
std::string CMAVOPaddleEditor::EventLinkText(const CMAVOGeneralDispatcher* link) {
  std::string text = PaddleEditorText(link->targetName) + " : ";
  if (link->eventNumber >= 0 && link->eventNumber < 5) text += kEventNames[link->eventNumber];
  return text;
}

// Lanes are stored from 0 and shown from 1: target "12", lane 0 and attribute 4 read "Piece : 12 -
// Lane : 1 - Slow".
std::string CMAVOPaddleEditor::LaneLinkText(const CZMChangeLaneAttributeEventDispatcher* link) {
  std::string text = "Piece : " + PaddleEditorText(link->targetName) + " - Lane : " + std::to_string(link->lane + 1);
  static const char* const kAttributes[4] = {"Boost", "Slow", "Lock", "Magnetic"};
  // 2 and -1 are the values Tag stores for entries 9100 and 9102. 3 to 6 index the names after
  // subtracting 3, and other values add no suffix.
  if (link->attribute == 2) {
    text += " - Off";
  } else if (link->attribute == -1) {
    text += " - Toggle";
  } else if (link->attribute >= 3 && link->attribute <= 6) {
    text += std::string(" - ") + kAttributes[link->attribute - 3];
  }
  return text;
}

// Without a paddle the list is empty, so the range test also covers that case and gives a blank
// row.
std::string CMAVOPaddleEditor::GetEventLinkText(s32 index) {
  const auto links = EventLinks(ShownPaddle());
  return index >= 0 && index < s32(links.size()) ? EventLinkText(links[std::size_t(index)]) : " ";
}

std::string CMAVOPaddleEditor::GetLaneLinkText(s32 index) {
  const auto links = LaneLinks(ShownPaddle());
  return index >= 0 && index < s32(links.size()) ? LaneLinkText(links[std::size_t(index)]) : " ";
}

void CMAVOPaddleEditor::RemoveEventLinkAt(s32 index) {
  const auto links = EventLinks(PaddleAtPointer());
  if (index >= 0 && index < s32(links.size())) delete links[std::size_t(index)];
}

void CMAVOPaddleEditor::RemoveLaneLinkAt(s32 index) {
  const auto links = LaneLinks(PaddleAtPointer());
  if (index >= 0 && index < s32(links.size())) delete links[std::size_t(index)];
}

// A link holds its target as a name, so each switch has to be searched for it. A piece has one
// name for all its lanes, which is why lane links must match the lane too: removing those to lane
// 1 leaves the ones to lane 0.
void CMAVOPaddleEditor::RemoveLinksTo(const char* targetName, bool events, s32 selectedLane) {
  if (targetName == nullptr) return;
  const std::string wanted = targetName;
  for (CZMPickUp* paddle : Paddles()) {
    if (events) {
      std::vector<CMAVOGeneralDispatcher*> doomed;
      for (CMAVOGeneralDispatcher* link : EventLinks(paddle)) {
        if (PaddleEditorText(link->targetName) == wanted) doomed.push_back(link);
      }
      DeleteAll(doomed);
    } else {
      std::vector<CZMChangeLaneAttributeEventDispatcher*> doomed;
      for (CZMChangeLaneAttributeEventDispatcher* link : LaneLinks(paddle)) {
        if (PaddleEditorText(link->targetName) == wanted && link->lane == selectedLane) doomed.push_back(link);
      }
      DeleteAll(doomed);
    }
  }
}

void CMAVOPaddleEditor::RemoveLinksTo(const char* targetName, bool events) {
  BodgeTrackEditPlugin* plugin = Plugin();
  RemoveLinksTo(targetName, events, plugin != nullptr ? plugin->GetCurrentLane() : 0);
}

// ---- Frames --------------------------------------------------------------------------------

void CMAVOPaddleEditor::UpdateAttachIndicator() {
  CMAVOPieceEditor* editor = PieceEditor();
  if (editor == nullptr) return;
  // IsAttaching ends an attachment whose source has gone, so the indicator goes out on this same
  // call.
  const bool on = IsAttaching();
  editor->ShowChild(9199, on);
  if (on) {
    editor->SetIconColour(9199, 0.0f, 0.0f, 1.0f, 1.0f);
  } else {
    editor->SetIconColour(9199, 1.0f, 1.0f, 1.0f, 1.0f);
  }
}

int CMAVOPaddleEditor::PreStage1(u32) {
  FindLinks();
  CMAVOPieceEditor* editor = PieceEditor();
  if (editor == nullptr) return 0;
  // Done before the mode test so that the indicator stays right in the other edit modes as well.
  UpdateAttachIndicator();
  if (editor->IsBusy() || editor->editMode != CMAVOPieceEditor::kModePaddles) return 0;
  CMAVOEventEditor* events = EventEditor();
  BodgeTrackEditPlugin* plugin = Plugin();
  if (plugin != nullptr && events != nullptr) {
    if (CZMTrackPieceInstance* piece = plugin->GetCurrentPiece()) {
      // The same limit as in Tag, which makes no lane link to a lane whose attribute is 2 or less.
      events->ShadePaddleEntries(piece->GetLaneAttribute(plugin->GetCurrentLane()) <= 2);
    }
  }
  if (events != nullptr) selectedEntry = events->GetSelectedEntry();
  editor->HighlightPieceIcon(selectedEntry);
  // Repeated after the highlight so that the indicator's colour is the last one set in this frame.
  UpdateAttachIndicator();
  return 0;
}

// ---- Input ---------------------------------------------------------------------------------

int CMAVOPaddleEditor::OnEvent(CAMAVOEvent* event) {
  // 0 is returned for a null event or while busy; otherwise the answer is 1, even when the event
  // was of no use here.
  FindLinks();
  if (event == nullptr || IsBusy()) return 0;
  if (event->typeId != CMAVOPadEvent::GetTypeId()) return 1;
  if (PieceEditor()->editMode != CMAVOPieceEditor::kModePaddles) return 1;
  auto* pad = static_cast<CMAVOPadEvent*>(event);
  if (pad->source == MAVO_PAD_SOURCE_MAPPING) {
    if (pad->mapper != nullptr) HandleAction(pad);
    return 1;
  }
  if (pad->deviceKind == MAVO_PAD_KIND_PAD && pad->inputClass == MAVO_PAD_INPUT_ANALOGUE && pad->axisSet == 2 &&
      pad->recordIndex == 1) {
    StickStep(pad->axisX, pad->axisY);
  }
  return 1;
}

void CMAVOPaddleEditor::StickStep(s32 x, s32 y) {
  if (CMAVOEventEditor* events = EventEditor()) events->StickStep(x, y);
}

int CMAVOPaddleEditor::HandleAction(CMAVOPadEvent* event) {
  const CMAVOPadMapper* mapper = event->mapper;
  const bool pressed = event->edge == MAVO_PAD_EDGE_PRESSED;
  // Handled ahead of the press filter below, because the release has to arrive as well or modeHeld
  // would stay at 1.
  if (ZMEditorActionIs(mapper, {"Mode", "Mode - joypad"})) {
    if (pressed) modeHeld = 1;
    if (event->edge == MAVO_PAD_EDGE_RELEASED) modeHeld = 0;
    return 1;
  }
  if (!pressed) return 1;
  if (ZMEditorActionIs(mapper, {"Place paddle", "Place paddle - mouse", "Place paddle - joypad"})) {
    Place();
  } else if (ZMEditorActionIs(mapper, {"Delete paddle", "Delete paddle - mouse", "Delete paddle - joypad"})) {
    DeletePaddle(false);
  } else if (ZMEditorActionIs(mapper, {"Next paddle position", "Next paddle position - joypad"})) {
    if (modeHeld != 0) StepPosition(1);
  } else if (ZMEditorActionIs(mapper, {"Previous paddle position", "Previous paddle position - joypad"})) {
    if (modeHeld != 0) StepPosition(-1);
  } else if (ZMEditorActionIs(mapper, {"Set paddle action attaching", "Set paddle action attaching - joypad"})) {
    ToggleAttaching();
  } else if (ZMEditorActionIs(mapper, {"Tag event", "Tag event - joypad"})) {
    Tag();
  }
  return 1;
}

// ---- Actions -------------------------------------------------------------------------------

void CMAVOPaddleEditor::Place() {
  BodgeTrackEditPlugin* plugin = Plugin();
  // A paddle already on this piece, lane and fraction blocks another one: lookups return the first
  // match, so a second would be out of the pointer's reach.
  if (IsAttaching() || plugin == nullptr || HasPaddleAtPointer()) return;
  plugin->DropObject(4, positions[positionIndex]);
}

void CMAVOPaddleEditor::StepPosition(s32 step) {
  positionIndex = ZMEditorStepIndex(positionIndex, positionCount, step);
  // The pointer may now stand on a different paddle, so the list sizes remembered for the old one
  // are dropped.
  if (CMAVOPieceEditor* editor = PieceEditor()) editor->ClearPaddleListSizes();
}

// The flag and the reference change together, since IsAttaching needs both. Starting requires a
// paddle under the pointer; ending does not, so it works from any place on the track.
void CMAVOPaddleEditor::ToggleAttaching() {
  if (IsAttaching()) {
    if (CZMPickUp* source = AttachSource()) source->RemoveReferrer(sourceLink);
    attaching = 0;
    return;
  }
  CZMPickUp* paddle = PaddleAtPointer();
  if (paddle == nullptr) return;
  paddle->AddReferrer(sourceLink);
  attaching = 1;
}

// Works in two calls when the paddle has links: the first opens the question and remembers the
// paddle, the second, with confirmed set, deletes it. A paddle without links goes on the first
// call.
void CMAVOPaddleEditor::DeletePaddle(bool confirmed) {
  if (MapperDown("Mode") || MapperDown("Mode 1") || IsAttaching()) return;
  CZMPickUp* paddle = nullptr;
  if (confirmed) {
    // The paddle in question may have gone since: nothing is deleted then.
    paddle = static_cast<CZMPickUp*>(awaitingLink->GetTarget());
    // Emptied before the deletion, so a repeated confirmation finds no paddle and does nothing.
    if (paddle != nullptr) paddle->RemoveReferrer(awaitingLink);
  } else {
    paddle = PaddleAtPointer();
  }
  if (paddle == nullptr) return;
  const auto eventLinks = EventLinks(paddle);
  const auto laneLinks = LaneLinks(paddle);
  CMAVOPieceEditor* editor = PieceEditor();
  if (!confirmed && (!eventLinks.empty() || !laneLinks.empty())) {
    if (editor != nullptr) {
      editor->OpenQuestion(4, "Delete Paddle ?", "Warning - all attached links will be lost !");
      editor->ShowEventLinkList(false);
      editor->ShowLaneLinkList(false);
    }
    // The pointer may move and the paddle may vanish while the question is open, so a
    // self-clearing reference is kept instead of a raw pointer.
    paddle->AddReferrer(awaitingLink);
    return;
  }
  // The links go while their parent still exists; after the paddle's deletion these pointers could
  // no longer be relied on.
  DeleteAll(eventLinks);
  DeleteAll(laneLinks);
  delete paddle;
  if (editor != nullptr) editor->RefreshWorld();
}

// An object at the pointer takes precedence and gets an event link. With no object there the lane
// itself is the target and gets a lane link.
void CMAVOPaddleEditor::Tag() {
  CMAVOEventEditor* events = EventEditor();
  BodgeTrackEditPlugin* plugin = Plugin();
  if (!IsAttaching() || events == nullptr || plugin == nullptr) return;
  CZMPickUp* source = AttachSource();
  const s32 entry = events->GetSelectedEntry();
  const s32 lane = plugin->GetCurrentLane();
  CZMPickUp* object = CMAVOEventEditor::FindObjectAt(plugin->GetCurrentPieceId(), lane, CMAVOEventEditor::kAnyCategory,
                                                     positions[positionIndex]);
  std::string tagged;
  if (object != nullptr) {
    // A paddle cannot be its own target.
    if (object == source) return;
    const auto links = EventLinks(source);
    if (s32(links.size()) >= kMaxLinks || CMAVOGeneralDispatcher::ms_classId == 0) return;
    const std::string target = PaddleEditorText(object->name);
    // One event link per target: tagging "Door" with Enable and then with Toggle leaves just the
    // Toggle link.
    for (CMAVOGeneralDispatcher* link : links) {
      if (PaddleEditorText(link->targetName) == target) {
        delete link;
        break;
      }
    }
    // Created as a child of the source, which is where EventLinks looks for it.
    auto* link = static_cast<CMAVOGeneralDispatcher*>(CMAVOGeneralDispatcher::Create(source));
    if (link == nullptr) return;
    link->targetName = CMAVOString(target.c_str());
    // Entry 9100 becomes 0 (Disable) and 9104 becomes 4 (Activate).
    link->eventNumber = entry - 9100;
    const s32 number = link->eventNumber;
    link->name =
        CMAVOString((std::string("Event - ") + (number >= 0 && number < 5 ? kEventNames[number] : "")).c_str());
    tagged = target;
  } else {
    CZMTrackPieceInstance* piece = plugin->GetCurrentPiece();
    if (piece == nullptr || piece->GetLaneAttribute(lane) <= 2) return;
    const auto links = LaneLinks(source);
    if (s32(links.size()) >= kMaxLinks || CZMChangeLaneAttributeEventDispatcher::ms_classId == 0) return;
    // A piece without a name of its own is named by its id, which the
    // links then target.
    const std::string idText = std::to_string(piece->GetId());
    const std::string pieceName = PaddleEditorText(piece->name).empty() ? idText : PaddleEditorText(piece->name);
    for (CZMChangeLaneAttributeEventDispatcher* link : links) {
      const std::string target = PaddleEditorText(link->targetName);
      // An older link may hold the id from before the piece was named, so both spellings count as
      // the same target. The lane must match too, since each lane can have its own link.
      if ((target == idText || target == pieceName) && link->lane == lane) {
        delete link;
        break;
      }
    }
    auto* link =
        static_cast<CZMChangeLaneAttributeEventDispatcher*>(CZMChangeLaneAttributeEventDispatcher::Create(source));
    if (link == nullptr) return;
    link->lane = lane;
    // 9100 stores 2, shown as "Off". 9101 stores what the lane has now, so a lane with 4 gives a
    // link shown as "Slow". 9102 stores -1 and also hands the piece the value 2 for its toggled
    // state.
    if (entry == 9100) {
      link->attribute = 2;
    } else if (entry == 9101) {
      link->attribute = piece->GetLaneAttribute(lane);
    } else if (entry == 9102) {
      link->attribute = -1;
      piece->SetLaneToggledAttribute(lane, 2);
    }
    // The link finds its piece by name, so an unnamed piece has to receive its id as a name before
    // that name is copied.
    if (PaddleEditorText(piece->name).empty()) piece->name = CMAVOString(idText.c_str());
    link->targetName = piece->name;
    tagged = pieceName;
  }
  if (CMAVOPieceEditor::ms_trace) ZMEditorTrace("paddle tag %s entry %d", tagged.c_str(), entry);
  CMAVOPieceEditor* editor = PieceEditor();
  if (editor == nullptr) return;
  editor->ClearPaddleListSizes();
  // Puts each list on its last row, index 2 with three links. An empty list is skipped because n -
  // 1 would be -1.
  if (const s32 n = s32(EventLinks(source).size()); n > 0) editor->SelectEventLink(n - 1);
  if (const s32 n = s32(LaneLinks(source).size()); n > 0) editor->SelectLaneLink(n - 1);
}
