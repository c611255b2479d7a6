/*
 * Runs the objects window and the event page: a selection moves over a table of entries, the piece
 * editor's mode follows it, and pick-ups are placed, deleted, toggled, raised or grabbed at the
 * edit plugin's pointer. OnEvent hands mapped buttons to HandleAction and the stick to
 * StepObjectSelection. In events mode PreStage1 makes a grabbed object follow the pointer, so
 * confirming only ends the grab while cancelling moves the object back. Objects are found by their
 * initial piece, lane and fraction, which MoveObject keeps in step with their placement.
 */
#include "game/TrackEditorGUI/MAVOEventEditor.h"

#include <vector>

#include "NiMain/NiAVObject.h"
#include "engine/Controller/AMAVOPadDevice.h"
#include "engine/Controller/MAVOPadEvent.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/Sound/MAVOPluginSFXProducer.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/TrackEditorGUI/MAVOPaddleEditor.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackObject/CZMPickUp.h"
#include "game/core/ZMInfo.h"

namespace {

// Compares class ids for equality, so an object of a derived class is left out.
bool IsExactPickUp(const CMAVOKel* object) {
  return CZMPickUp::ms_classId != 0 && object->GetClassId() == CZMPickUp::ms_classId;
}

std::vector<CZMPickUp*> ExactPickUps() {
  std::vector<CZMPickUp*> objects;
  if (CZMPickUp::ms_classId == 0) return objects;
  CMAVOKelInstanceIterator it(CZMPickUp::ms_classId, 0);
  while (CMAVOKel* object = it.Next()) {
    if (IsExactPickUp(object)) objects.push_back(static_cast<CZMPickUp*>(object));
  }
  return objects;
}

// The pointer models of the event entries (9007 shares 9003's).
const char* EntryModel(s32 entry) {
  switch (entry) {
    case 9001:
      return "TO-BarrierTrack01";
    case 9002:
      return "TO-BarrierTrack02";
    case 9003:
    case 9007:
      return "TO-BarrierTrack03";
    case 9004:
      return "pickup";
    case 9005:
      return "to-switchespaddle01dummy";
    case 9006:
      return "TO-JumpRamp01";
    default:
      return nullptr;
  }
}

}  // namespace

// Each row holds an entry, its neighbours to the left, right, above and below, and its position in
// the table. The position must equal the row number, because stepping by index uses it as a
// subscript. The window wraps round: 9001 has 9003 on its left and 9104 above. 8004 has itself
// above and below, so vertical steps do not leave it. The paddle entries must stay in rows 10 to
// 14, which StepObjectSelection tests for.
const ZMPaletteRecord CMAVOEventEditor::kRecords[kRecordCount] = {
    {9001, 9003, 9002, 9104, 9004, 0},  {9002, 9001, 9003, 9103, 9005, 1},  {9003, 9001, 9004, 9102, 9006, 2},
    {9004, 9006, 9005, 9001, 8001, 3},  {9005, 9004, 9006, 9002, 8002, 4},  {9006, 9005, 9004, 9003, 8003, 5},
    {8001, 8004, 8002, 9004, 9101, 6},  {8002, 8001, 8003, 9005, 9100, 7},  {8003, 8002, 8004, 9006, 9102, 8},
    {8004, 8003, 8001, 8004, 8004, 9},  {9101, 9102, 9100, 8001, 9104, 10}, {9100, 9101, 9102, 8002, 9103, 11},
    {9102, 9100, 9101, 8003, 9003, 12}, {9104, 9103, 9103, 9101, 9001, 13}, {9103, 9104, 9104, 9100, 9002, 14},
};

MAVO_DEFINE_CREATE(CMAVOEventEditor)

void CMAVOEventEditor::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

CMAVOEventEditor::CMAVOEventEditor(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  name = CMAVOString("Track Event Editor");
  pluginLink = CreateReference(nullptr);
  pieceEditorLink = CreateReference(nullptr);
  paddleEditorLink = CreateReference(nullptr);
  grabbedLink = CreateReference(nullptr);
}

CMAVOEventEditor::~CMAVOEventEditor() = default;

// ---- Links and queries ---------------------------------------------------------------------

void CMAVOEventEditor::FindLinks() {
  ZMEditorFindLink(pluginLink, "Bodge Track Editor", BodgeTrackEditPlugin::ms_classId);
  ZMEditorFindLink(pieceEditorLink, "Track Piece Editor", CMAVOPieceEditor::ms_classId);
  ZMEditorFindLink(paddleEditorLink, "Track Paddle Editor", CMAVOPaddleEditor::ms_classId);
}

BodgeTrackEditPlugin* CMAVOEventEditor::Plugin() const {
  return static_cast<BodgeTrackEditPlugin*>(pluginLink->GetTarget());
}
CMAVOPieceEditor* CMAVOEventEditor::PieceEditor() const {
  return static_cast<CMAVOPieceEditor*>(pieceEditorLink->GetTarget());
}
CMAVOPaddleEditor* CMAVOEventEditor::PaddleEditor() const {
  return static_cast<CMAVOPaddleEditor*>(paddleEditorLink->GetTarget());
}
CZMPickUp* CMAVOEventEditor::Grabbed() const { return static_cast<CZMPickUp*>(grabbedLink->GetTarget()); }

// Counts a missing piece editor as busy, so a caller that gets false can use PieceEditor() without
// a null test.
bool CMAVOEventEditor::IsBusy() const {
  CMAVOPieceEditor* editor = PieceEditor();
  return editor == nullptr || editor->IsBusy() || editor->IsPressTaken();
}

void CMAVOEventEditor::DeleteEveryPickUp() {
  if (CZMPickUp::ms_classId == 0) return;
  // Collects first and deletes afterwards, so that no object disappears while the iterator is
  // still walking the instances.
  std::vector<CMAVOKel*> objects;
  CMAVOKelInstanceIterator it(CZMPickUp::ms_classId, 1);
  while (CMAVOKel* object = it.Next()) objects.push_back(object);
  for (CMAVOKel* object : objects) delete object;
}

// The match is exact, even for the fraction, so it relies on objects keeping the very value that
// GetPositionFraction gave when they were moved. The first match is returned.
CZMPickUp* CMAVOEventEditor::FindObjectAt(u32 pieceId, s32 lane, s32 category, f32 fraction) {
  for (CZMPickUp* object : ExactPickUps()) {
    if (object->initialTrackPiece != s32(pieceId) || object->initialLane != f32(lane) ||
        object->initialTrackFraction != fraction) {
      continue;
    }
    if (category == kAnyCategory || object->category == category) return object;
  }
  return nullptr;
}

CZMPickUp* CMAVOEventEditor::ObjectAtPointer() const {
  BodgeTrackEditPlugin* plugin = Plugin();
  if (plugin == nullptr) return nullptr;
  return FindObjectAt(plugin->GetCurrentPieceId(), plugin->GetCurrentLane(), kAnyCategory, GetPositionFraction());
}

const char* CMAVOEventEditor::GetObjectNameAtPointer() const {
  CZMPickUp* object = ObjectAtPointer();
  return object != nullptr ? object->name.c_str() : nullptr;
}

s32 CMAVOEventEditor::CountObjectsOnPiece() const {
  BodgeTrackEditPlugin* plugin = Plugin();
  if (plugin == nullptr || CZMPickUp::ms_classId == 0) return 0;
  s32 count = 0;
  CMAVOKelInstanceIterator it(CZMPickUp::ms_classId, 1);
  while (CMAVOKel* object = it.Next()) {
    if (static_cast<CZMPickUp*>(object)->initialTrackPiece == s32(plugin->GetCurrentPieceId())) ++count;
  }
  return count;
}

// ---- The objects window --------------------------------------------------------------------

const ZMPaletteRecord* CMAVOEventEditor::Record(s32 entry) {
  for (const ZMPaletteRecord& record : kRecords) {
    if (record.id == entry) return &record;
  }
  return nullptr;
}

// Entries outside these ranges, such as 9007 and 8005, give 0, which UpdateModeFromSelection takes
// as no change.
s32 CMAVOEventEditor::ModeOfEntry(s32 entry) {
  if (entry >= 9001 && entry <= 9006) return CMAVOPieceEditor::kModeEvents;
  if (entry >= 8001 && entry <= 8004) return CMAVOPieceEditor::kModeLaneAttributes;
  if (entry >= 9100 && entry <= 9104) return CMAVOPieceEditor::kModePaddles;
  return 0;
}

// Flag 1 asks for the event lock, any other value for the event type lock. LockFlag picks it from
// the edit mode, so an entry's lock can differ between modes.
bool CMAVOEventEditor::IsEntryLocked(s32 entry, s32 flag) {
  return (flag == 1 ? CZMInfo::IsEditorEventLocked(u32(entry)) : CZMInfo::IsEditorEventTypeLocked(u32(entry))) != 0;
}

// Directions 1 to 4 are left, right, up and down; by index only 1 (back) and 2 (forward) move. An
// unknown entry or direction gives the entry itself.
s32 CMAVOEventEditor::Neighbour(s32 entry, s32 direction, bool byIndex) const {
  const ZMPaletteRecord* record = Record(entry);
  if (record == nullptr) return entry;
  if (byIndex) {
    // Adding kRecordCount - 1 steps back without going below zero: with 15 rows, index 0 gives 14,
    // so 9103 comes before 9001.
    if (direction == 1) return kRecords[(record->index + kRecordCount - 1) % kRecordCount].id;
    if (direction == 2) return kRecords[(record->index + 1) % kRecordCount].id;
    return entry;
  }
  switch (direction) {
    case 1:
      return record->left;
    case 2:
      return record->right;
    case 3:
      return record->up;
    case 4:
      return record->down;
    default:
      return entry;
  }
}

// Tests the start entry first, then moves on in the same direction: a step right from 9001 starts
// at 9002 and, if that is locked, ends at 9003.
s32 CMAVOEventEditor::SkipLocked(s32 start, s32 fallback, s32 direction, bool byIndex, s32 flag) {
  s32 entry = start;
  // A round of the table at most: with every entry that way locked the
  // selection stays where it was.
  for (s32 steps = 0; IsEntryLocked(entry, flag); ++steps) {
    if (steps >= kRecordCount) return fallback;
    entry = Neighbour(entry, direction, byIndex);
  }
  return entry;
}

s32 CMAVOEventEditor::LockFlag() const {
  CMAVOPieceEditor* editor = PieceEditor();
  return editor != nullptr && editor->editMode == CMAVOPieceEditor::kModeLaneAttributes ? 1 : 0;
}

// Moves the selection one step, then lets the new entry decide the edit mode. Locks depend on the
// mode, so a step into another mode is tested again: going down from 9004 to 8001 asks for the
// event type lock first and, once in lane attribute mode, for the event lock. Direction 0 moves
// nothing but still brings the pointer and the mode into line.
void CMAVOEventEditor::StepObjectSelection(s32 direction, bool byIndex) {
  CMAVOPieceEditor* editor = PieceEditor();
  if (IsGrabbing() || editor == nullptr) return;
  const s32 mode = editor->editMode;
  if (mode < CMAVOPieceEditor::kModeEvents || mode > CMAVOPieceEditor::kModePaddles) return;
  const s32 old = selectedEntry;
  s32 entry = SkipLocked(Neighbour(old, direction, byIndex), old, direction, byIndex, LockFlag());
  if (mode == CMAVOPieceEditor::kModePaddles) {
    CMAVOPaddleEditor* paddles = PaddleEditor();
    const ZMPaletteRecord* record = Record(entry);
    // While a link is being attached the selection may not leave the paddle entries; the step is
    // dropped before anything has changed.
    if (paddles != nullptr && paddles->IsAttaching() && (record == nullptr || record->index < 10)) return;
  }
  selectedEntry = entry;
  if (mode == CMAVOPieceEditor::kModeEvents && selectedEntry != pointerEntry) {
    SetPointerForEntry();
    // Recorded even for an entry without a model. Going down from 9004 stores 8001, and the mode
    // change then shows the lane pointer. On the way back up 9004 differs from 8001, so the later
    // check sets its model again; had 9004 stayed recorded, the lane pointer would remain.
    pointerEntry = selectedEntry;
  }
  BodgeTrackEditPlugin* plugin = Plugin();
  if (direction != 0 && plugin != nullptr) {
    if (CMAVOPluginSFXProducer* sound = plugin->GetSound()) {
      sound->SetSFX(CMAVOString(CMAVOPieceEditor::kMenuSound), 0, 1.0f);
    }
  }
  UpdateModeFromSelection();
  if (direction == 0) return;
  // Here the entry is its own fallback, so it stays selected, though locked, when no free one is
  // found. The skip can land in yet another mode, which is why the mode and the locks are settled
  // once more below.
  selectedEntry = SkipLocked(selectedEntry, selectedEntry, direction, byIndex, LockFlag());
  UpdateModeFromSelection();
  selectedEntry = SkipLocked(selectedEntry, selectedEntry, direction, byIndex, LockFlag());
  ColourLockedEntries();
  // UpdateModeFromSelection sets no pointer model for events mode, so a step into that mode gets
  // its model here.
  if (editor->editMode == CMAVOPieceEditor::kModeEvents && selectedEntry != pointerEntry) {
    SetPointerForEntry();
    pointerEntry = selectedEntry;
  }
  if (editor->editMode != CMAVOPieceEditor::kModePaddles) {
    editor->ShowEventLinkList(false);
    editor->ShowLaneLinkList(false);
  }
}

void CMAVOEventEditor::UpdateModeFromSelection() {
  const s32 mode = ModeOfEntry(selectedEntry);
  CMAVOPieceEditor* editor = PieceEditor();
  if (mode == 0 || editor == nullptr || editor->editMode == mode) return;
  editor->SetEditMode(mode);
  BodgeTrackEditPlugin* plugin = Plugin();
  if (plugin == nullptr) return;
  if (mode == CMAVOPieceEditor::kModeLaneAttributes) {
    plugin->SetPointerModel(BodgeTrackEditPlugin::kModelFile, kLanePointer);
  } else if (mode == CMAVOPieceEditor::kModePaddles) {
    plugin->SetPointerModel(nullptr, nullptr);
  }
}

void CMAVOEventEditor::SetPointerForEntry() {
  BodgeTrackEditPlugin* plugin = Plugin();
  const char* model = EntryModel(selectedEntry);
  // Entries without a model, such as 8001, leave the current pointer as it is.
  if (plugin != nullptr && model != nullptr) plugin->SetPointerModel(BodgeTrackEditPlugin::kModelFile, model);
}

void CMAVOEventEditor::ShowSelectedEntry() {
  SetPointerForEntry();
  pointerEntry = selectedEntry;
  ColourLockedEntries();
}

void CMAVOEventEditor::ColourLockedEntries() {
  CMAVOPieceEditor* editor = PieceEditor();
  if (editor == nullptr) return;
  for (const ZMPaletteRecord& record : kRecords) {
    // The selected entry keeps its colour even when it is locked.
    if (record.id != selectedEntry && IsEntryLocked(record.id, LockFlag())) {
      editor->SetIconColour(record.id, 1.0f, 0.0f, 0.0f, 0.25f);
    }
  }
}

void CMAVOEventEditor::ShadePaddleEntries(bool all) {
  CMAVOPieceEditor* editor = PieceEditor();
  if (editor == nullptr) return;
  // All five go back to white first, so a call with all set undoes an earlier shading.
  for (s32 id = 9100; id <= 9104; ++id) editor->SetIconColour(id, 1.0f, 1.0f, 1.0f, 1.0f);
  if (all) return;
  editor->SetIconColour(9103, 0.5f, 0.5f, 0.5f, 0.25f);
  editor->SetIconColour(9104, 0.5f, 0.5f, 0.5f, 0.25f);
}

// The latches are members because they carry the stick's state from one event to the next. The
// lane attribute page steps through here too, so both pages share them.
void CMAVOEventEditor::StickStep(s32 x, s32 y) {
  const s32 direction = ZMEditorStickDirection(&stickLatchX, &stickLatchY, x, y);
  StepObjectSelection(direction, false);
}

// ---- Frames --------------------------------------------------------------------------------

int CMAVOEventEditor::PreStage1(u32) {
  FindLinks();
  CMAVOPieceEditor* editor = PieceEditor();
  if (editor == nullptr || editor->IsBusy()) return 0;
  if (editor->editMode != CMAVOPieceEditor::kModeEvents) return 0;
  UpdateGrabAndLegends();
  editor->HighlightPieceIcon(selectedEntry);
  return 0;
}

void CMAVOEventEditor::DropLostGrab() {
  // The grabbed object went (the track was cleared or loaded): the grab ends.
  if (grabbing != 0 && Grabbed() == nullptr) EndGrab();
}

// Leaves the object where it is, so it serves a confirmed, cancelled or lost grab alike. Child 12
// gets its text back from UpdateGrabAndLegends in the next events mode frame.
void CMAVOEventEditor::EndGrab() {
  grabbing = 0;
  if (CZMPickUp* object = Grabbed()) object->RemoveReferrer(grabbedLink);
  if (CMAVOPieceEditor* editor = PieceEditor()) {
    editor->SetChildText(16, "PLACE");
    editor->SetChildText(14, "TOGGLE");
  }
}

void CMAVOEventEditor::UpdateGrabAndLegends() {
  DropLostGrab();
  BodgeTrackEditPlugin* plugin = Plugin();
  CMAVOPieceEditor* editor = PieceEditor();
  if (plugin == nullptr || editor == nullptr) return;
  if (IsGrabbing()) {
    editor->SetChildText(14, "CANCEL");
    editor->SetChildText(16, "CONFIRM");
    editor->SetChildText(12, " ");
  } else {
    editor->SetChildText(12, HasObjectAtPointer() ? "GRAB" : " ");
    return;
  }
  CZMPickUp* object = Grabbed();
  const u32 pieceId = plugin->GetCurrentPieceId();
  const f32 lane = f32(plugin->GetCurrentLane());
  const f32 fraction = GetPositionFraction();
  if (object->initialTrackPiece == s32(pieceId) && object->initialLane == lane &&
      object->initialTrackFraction == fraction) {
    return;
  }
  if (BodgeTrackEditPlugin::FindPiece(pieceId) == nullptr) return;
  // Read before MoveObject overwrites it, as MoveSwitches needs the piece the object came from.
  const u32 oldPiece = u32(object->initialTrackPiece);
  MoveObject(object, pieceId, lane, fraction);
  MoveSwitches(oldPiece, pieceId, fraction);
}

// The initial values must change together with the placement: FindObjectAt and the test in
// UpdateGrabAndLegends read them, and stale ones would make the object impossible to find at its
// new place.
void CMAVOEventEditor::MoveObject(CZMPickUp* object, u32 pieceId, f32 lane, f32 fraction) {
  CZMTrackPieceInstance* piece = BodgeTrackEditPlugin::FindPiece(pieceId);
  if (piece == nullptr) return;
  object->PlaceOnTrack(piece, lane, fraction);
  object->UpdateNode();
  object->initialTrackPiece = s32(pieceId);
  object->initialLane = lane;
  object->initialTrackFraction = fraction;
}

// Takes the switches along when the object changes piece: in a move from piece 4 to piece 7, each
// switch on 4 goes to 7, keeps its lane and takes the new fraction. A move within one piece leaves
// them alone.
void CMAVOEventEditor::MoveSwitches(u32 fromPieceId, u32 toPieceId, f32 fraction) {
  if (fromPieceId == toPieceId) return;
  for (CZMPickUp* object : ExactPickUps()) {
    if (object->category != CZMPickUp::kSwitch || object->initialTrackPiece != s32(fromPieceId)) continue;
    MoveObject(object, toPieceId, object->initialLane, fraction);
  }
}

// ---- Input ---------------------------------------------------------------------------------

int CMAVOEventEditor::OnEvent(CAMAVOEvent* event) {
  FindLinks();
  if (event == nullptr || IsBusy()) return 0;
  if (event->typeId != CMAVOPadEvent::GetTypeId()) return 1;
  CMAVOPieceEditor* editor = PieceEditor();
  if (editor->editMode != CMAVOPieceEditor::kModeEvents) return 1;
  // Ends a lost grab before any action, so the handlers can count on a grabbed object while
  // IsGrabbing() holds.
  DropLostGrab();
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

int CMAVOEventEditor::HandleAction(CMAVOPadEvent* event) {
  const CMAVOPadMapper* mapper = event->mapper;
  const bool pressed = event->edge == MAVO_PAD_EDGE_PRESSED;
  if (ZMEditorActionIs(mapper, {"Mode", "Mode - joypad"})) {
    // The held state needs both edges, so it is handled before the filter that lets only presses
    // through. Position and height steps work only while it is set.
    if (pressed) modeHeld = 1;
    if (event->edge == MAVO_PAD_EDGE_RELEASED) modeHeld = 0;
    return 1;
  }
  if (!pressed) return 1;
  if (ZMEditorActionIs(mapper, {"Place event", "Place event - mouse", "Place event - joypad"})) {
    PlaceOrConfirm();
  } else if (ZMEditorActionIs(mapper, {"Delete event", "Delete event - mouse", "Delete event - joypad"})) {
    DeleteAtPointer();
  } else if (ZMEditorActionIs(mapper, {"Next event position", "Next event position - joypad"})) {
    if (modeHeld != 0) StepPosition(1);
  } else if (ZMEditorActionIs(mapper, {"Previous event position", "Previous event position - joypad"})) {
    if (modeHeld != 0) StepPosition(-1);
  } else if (ZMEditorActionIs(mapper, {"Move event up"})) {
    if (modeHeld != 0) StepHeight(kHeightStep);
  } else if (ZMEditorActionIs(mapper, {"Move event down"})) {
    if (modeHeld != 0) StepHeight(-kHeightStep);
  } else if (ZMEditorActionIs(mapper, {"Toggle event starting status", "Toggle event starting status - joypad"})) {
    ToggleAtPointer();
  } else if (ZMEditorActionIs(mapper, {"Grab event"})) {
    Grab();
  } else if (ZMEditorActionIs(mapper, {"Cancel grab"})) {
    CancelGrab();
  }
  return 1;
}

// ---- Actions -------------------------------------------------------------------------------

void CMAVOEventEditor::PlaceOrConfirm() {
  if (IsGrabbing()) {
    // PreStage1 has been moving the object along with the pointer, so confirming needs no move of
    // its own.
    EndGrab();
    return;
  }
  BodgeTrackEditPlugin* plugin = Plugin();
  // An occupied place is refused: a lookup by piece, lane and fraction would return only one of
  // two objects there.
  if (plugin == nullptr || HasObjectAtPointer()) return;
  // Entries 9001 to 9006 become kinds 0 to 5, so 9004 gives 3.
  const s32 kind = selectedEntry - 9001;
  CZMPickUp* object = plugin->DropObject(kind, GetPositionFraction());
  if (object != nullptr && CMAVOPieceEditor::ms_trace) {
    ZMEditorTrace("event place kind %d -> %s", kind, object->name.c_str());
  }
}

void CMAVOEventEditor::DeleteAtPointer() {
  if (IsGrabbing()) return;
  CZMPickUp* object = ObjectAtPointer();
  if (object == nullptr || object->category == CZMPickUp::kSwitch) return;
  // The links are found by the object's name, so they are removed while the object still exists to
  // supply it.
  if (CMAVOPaddleEditor* paddles = PaddleEditor()) paddles->RemoveLinksTo(object->name.c_str(), true);
  delete object;
  if (CMAVOPieceEditor* editor = PieceEditor()) editor->RefreshWorld();
}

void CMAVOEventEditor::StepPosition(s32 step) {
  // The index moves even without a grab, because it sets where the next object is placed or looked
  // for.
  positionIndex = ZMEditorStepIndex(positionIndex, positionCount, step);
  CZMPickUp* object = Grabbed();
  BodgeTrackEditPlugin* plugin = Plugin();
  if (!IsGrabbing() || plugin == nullptr) return;
  const u32 oldPiece = u32(object->initialTrackPiece);
  const u32 pieceId = plugin->GetCurrentPieceId();
  if (BodgeTrackEditPlugin::FindPiece(pieceId) == nullptr) return;
  MoveObject(object, pieceId, object->initialLane, GetPositionFraction());
  MoveSwitches(oldPiece, pieceId, GetPositionFraction());
}

void CMAVOEventEditor::StepHeight(f32 step) {
  CZMPickUp* object = ObjectAtPointer();
  if (object == nullptr) return;
  CZMTrackPieceInstance* piece = BodgeTrackEditPlugin::FindPiece(u32(object->initialTrackPiece));
  if (piece == nullptr) return;
  // The height above the track is what placement and the track text use:
  // the object stays on its place and only rises or sinks.
  object->initialHeightAboveTrack += step;
  object->PlaceOnTrack(piece, object->initialLane, object->initialTrackFraction);
  object->UpdateNode();
}

void CMAVOEventEditor::ToggleAtPointer() {
  if (IsGrabbing()) return;
  CZMPickUp* object = ObjectAtPointer();
  if (object == nullptr) return;
  object->SetActive(!object->IsPresent());
  object->UpdateNode();
  if (CMAVOPieceEditor* editor = PieceEditor()) editor->RefreshWorld();
}

void CMAVOEventEditor::Grab() {
  if (IsGrabbing()) return;
  CZMPickUp* object = ObjectAtPointer();
  BodgeTrackEditPlugin* plugin = Plugin();
  if (object == nullptr || plugin == nullptr) return;
  // Kept for CancelGrab. They are also the object's own values, since ObjectAtPointer matches all
  // three exactly.
  grabPieceId = plugin->GetCurrentPieceId();
  grabLane = plugin->GetCurrentLane();
  grabFraction = GetPositionFraction();
  // The link is filled before the flag is set, because DropLostGrab takes a set flag with an empty
  // link for a lost grab.
  object->AddReferrer(grabbedLink);
  grabbing = 1;
  if (CMAVOPieceEditor::ms_trace) ZMEditorTrace("grab %s", object->name.c_str());
}

void CMAVOEventEditor::CancelGrab() {
  DropLostGrab();
  if (!IsGrabbing()) return;
  CZMPickUp* object = Grabbed();
  BodgeTrackEditPlugin* plugin = Plugin();
  // If the piece the object came from is gone, the object stays at its present place and only the
  // grab ends.
  if (BodgeTrackEditPlugin::FindPiece(grabPieceId) != nullptr) {
    // Worked out before MoveObject, which overwrites initialTrackPiece.
    const u32 from = plugin != nullptr ? plugin->GetCurrentPieceId() : u32(object->initialTrackPiece);
    MoveObject(object, grabPieceId, f32(grabLane), grabFraction);
    MoveSwitches(from, grabPieceId, grabFraction);
  }
  EndGrab();
}
