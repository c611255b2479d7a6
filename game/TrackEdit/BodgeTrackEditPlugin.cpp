// The track edit plugin: the selection, the pointer and the editing step
// that turns the editor's pad actions into edits.
#include "game/TrackEdit/BodgeTrackEditPlugin.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <iterator>

#include "NiMain/NiMatrix3.h"
#include "engine/Controller/AMAVOPadManager.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/Game/mavokelgame.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/Sound/MAVOPluginSFXProducer.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelscript.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/TrackManager/czmtrackpiece.h"

// ---- Pages and the trace ------------------------------------------------------------------

namespace {

// Pairs a page class with the function that turns an object of that class into its page interface.
// The first s_pageClassCount entries of the table are in use.
struct PageClass {
  u32 classId = 0;
  ZMTrackEditPageCast cast = nullptr;
};
PageClass s_pageClasses[16];
u32 s_pageClassCount = 0;

ZMTrackEditHooks s_bodgeTrackEditPluginHooks;

}  // namespace

// Registering a class id again replaces its cast in place, so it does not use up a second slot. A
// new entry with id 0 or a null cast is ignored, and so is one that comes when the sixteen slots
// are taken; the caller is not told.
void ZMRegisterTrackEditPageClass(u32 classId, ZMTrackEditPageCast cast) {
  for (u32 i = 0; i < s_pageClassCount; ++i) {
    if (s_pageClasses[i].classId == classId) {
      s_pageClasses[i].cast = cast;
      return;
    }
  }
  if (classId == 0 || cast == nullptr || s_pageClassCount == std::size(s_pageClasses)) return;
  s_pageClasses[s_pageClassCount++] = {classId, cast};
}

ZMTrackEditPage* ZMTrackEditPageOf(CMAVOKel* object) {
  if (object == nullptr) return nullptr;
  // A class may be a page class's subclass: the first class whose cast
  // answers wins.
  for (u32 i = 0; i < s_pageClassCount; ++i) {
    // A cast may still answer null for an object of its class, in which case the search goes on
    // with the later entries.
    if (!object->IsA(s_pageClasses[i].classId)) continue;
    if (ZMTrackEditPage* page = s_pageClasses[i].cast(object)) return page;
  }
  return nullptr;
}

// The hooks are handed out by reference, so whoever installs one writes straight into the shared
// structure.
ZMTrackEditHooks& ZMGetTrackEditHooks() { return s_bodgeTrackEditPluginHooks; }

void ZMEditorTrace(const char* format, ...) {
  // Without a hook nothing is formatted, so the trace calls spread over the edits cost little when
  // tracing is off.
  if (s_bodgeTrackEditPluginHooks.editorTrace == nullptr) return;
  char line[256];
  // With a ten-digit frame number the prefix is 25 characters long, so head stays well inside the
  // buffer and the size passed below cannot wrap round. A longer message is cut off at the end of
  // the buffer.
  const int head = std::snprintf(line, sizeof line, "editor: frame %u ", CMAVONDLInterface::Get()->frameCounter);
  va_list args;
  va_start(args, format);
  std::vsnprintf(line + head, sizeof line - std::size_t(head), format, args);
  va_end(args);
  s_bodgeTrackEditPluginHooks.editorTrace(line);
}

// ---- The pad actions ----------------------------------------------------------------------

namespace {

// The order matters twice: it must match kActionNames line by line, and the six moves from
// kForward to kDown must stay together, because they are addressed as kForward + i and that i also
// indexes the offsets and axes in MoveTrack.
enum Action : int {
  kPlace,
  kInsert,
  kRemove,
  kNext,
  kPrevious,
  kNextType,
  kPreviousType,
  kLaneUp,
  kLaneDown,
  kForward,
  kBackward,
  kLeft,
  kRight,
  kUp,
  kDown,
  kRotation,
  kMode1,
  kDropPickup,
  kDropBarrier,
  kFlip,
  kActionCount
};

// The mapper names of each action; the second is read only while the first
// is not down.
const char* const kActionNames[kActionCount][2] = {
    {"Place piece", "Place piece - joypad"},
    {"Insert piece", "Insert piece - joypad"},
    {"Remove piece", "Remove piece - joypad"},
    {"Next piece", nullptr},
    {"Previous piece", nullptr},
    {"Next piece type", nullptr},
    {"Previous piece type", nullptr},
    {"Move lane selection up", nullptr},
    {"Move lane selection down", nullptr},
    {"Move track forward", nullptr},
    {"Move track backward", nullptr},
    {"Move track left", nullptr},
    {"Move track right", nullptr},
    {"Move track up", nullptr},
    {"Move track down", nullptr},
    {"Track rotation", nullptr},
    {"Mode 1", nullptr},
    {"Drop pickup", nullptr},
    {"Drop barrier", nullptr},
    {"Flip piece", "Flip piece - joypad"},
};

constexpr int kMoveCount = 6;  // forward .. down

// A null name gives null, which is how actions without a second mapper pass through ReadActions.
// The mappers are looked up anew on each call, so no pointer to one is held between frames.
CMAVOPadMapper* FindMapper(const char* name) {
  if (name == nullptr || CMAVOPadMapper::ms_classId == 0) return nullptr;
  return static_cast<CMAVOPadMapper*>(
      CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(name), CMAVOPadMapper::ms_classId, 1));
}

// A vector too short to have a usable direction becomes zero instead of being divided by a length
// near zero.
NiPoint3 Normalised(const NiPoint3& v) {
  const f32 length = v.Length();
  return length > 1e-6f ? v * (1.0f / length) : NiPoint3(0.0f, 0.0f, 0.0f);
}

}  // namespace

// The pad state of one frame. PreStage1 makes a new one each time, so what has to last longer,
// such as the start of a hold, lives in the plugin's repeatTime or in the mappers.
struct BodgeTrackEditPlugin::Actions {
  struct Key {
    bool now = false;
    bool was = false;
    // A press is the frame in which the key goes down; a key that stays down does not count again.
    bool Press() const { return now && !was; }
  };
  Key key[kActionCount];
  bool repeating[kMoveCount] = {};
  // FilterActions sets this and Dispatch hands it to MoveTrack, where it has the same effect as
  // holding "Track rotation".
  bool rotationHeld = false;  // "Mode 1" turned a left or right move into a turn
  bool Press(int action) const { return key[action].Press(); }
  // Both states are wiped, so a cleared key gives no press and, for a move, also ends its hold as
  // far as the repeat rule can see.
  void Clear(std::initializer_list<int> actions) {
    for (int action : actions) key[action] = Key();
  }
};

void BodgeTrackEditPlugin::ReadActions(Actions* actions) const {
  for (int i = 0; i < kActionCount; ++i) {
    Actions::Key& key = actions->key[i];
    if (const CMAVOPadMapper* first = FindMapper(kActionNames[i][0])) {
      key.now = first->IsDown() != 0;
      key.was = first->WasDown() != 0;
    }
    if (key.now) continue;
    if (const CMAVOPadMapper* second = FindMapper(kActionNames[i][1])) {
      key.now = second->IsDown() != 0;
      // The earlier state of the first mapper is kept in the result. Letting go of the first key
      // in the frame in which the second goes down therefore reads as one continued hold, not as a
      // new press.
      key.was = key.was || second->WasDown() != 0;
    }
  }
}

// The numbered rules change the same key table in turn, so their order counts: the paddle lists
// must see Previous and Next before rule 4 clears them, and the repeat rule at the end looks only
// at the moves that are left.
void BodgeTrackEditPlugin::FilterActions(Actions* a, s32 mode) {
  ZMTrackEditPage* editor = PieceEditor();
  const bool modeHeld = editor != nullptr && editor->IsModeHeld();
  const bool mode1 = a->key[kMode1].now;
  // 1. The piece editor's "Mode" keeps the selection still (but paddles).
  if (modeHeld && mode != kModePaddles) a->Clear({kPrevious, kNext});
  // 2. In paddle mode, with a modifier, the selection keys walk a paddle list.
  if (mode == kModePaddles && (modeHeld || mode1)) {
    // When both modifiers are held, "Mode" wins and list 0 is walked.
    const s32 list = modeHeld ? 0 : 1;
    if (editor != nullptr) {
      if (a->Press(kPrevious)) editor->StepPaddleList(list, +1);
      if (a->Press(kNext)) editor->StepPaddleList(list, -1);
      if (a->Press(kRemove)) editor->DeletePaddleListEntry(list);
    }
    // The keys are cleared even when there is no editor to take them, so that in this state they
    // do not move the selection or remove a piece as well.
    a->Clear({kPrevious, kNext, kRemove});
  }
  // 3. The flat moves need a modifier.
  if (modeHeld && IsPieceMode(mode)) {
    // The flat moves come through only here, with "Mode" held in a piece mode and "Mode 1" up.
    // With "Mode 1" down they survive until rule 4, which turns them into other moves.
    a->Clear({kPrevious, kNext, kLaneUp, kLaneDown});
  } else if (!mode1) {
    a->Clear({kForward, kBackward, kLeft, kRight});
  }
  // 4. "Mode 1": forward and backward move up and down, left and right turn.
  if (mode1) {
    // The keys for up and down are overwritten, so while "Mode 1" is held their own mappers have
    // no effect.
    a->key[kUp] = a->key[kForward];
    a->key[kDown] = a->key[kBackward];
    // Left and right take precedence over forward and backward. They travel on as moves 4 and 5,
    // for which MoveTrack turns about the y axis: left by +kTurnStep, right by -kTurnStep.
    if (a->key[kLeft].now || a->key[kRight].now) {
      a->rotationHeld = true;
      a->key[kUp] = a->key[kLeft];
      a->key[kDown] = a->key[kRight];
    }
    a->Clear({kForward, kBackward, kLeft, kRight, kPrevious, kNext, kLaneUp, kLaneDown});
  }
  // 5. Dragging the view.
  if (editor != nullptr && editor->IsViewDragHeld()) a->Clear({kPrevious, kNext});
  // 6. Piece edits belong to the piece modes.
  if (!IsPieceMode(mode)) a->Clear({kPlace, kRemove, kInsert, kFlip});
  // 7. Event mode with "Mode" held.
  if (modeHeld && mode == kModeEvents) a->Clear({kPrevious, kNext, kLaneUp, kLaneDown});

  // The repeat rule: the first move held since the frame before repeats
  // once its hold has lasted more than the delay.
  // A released move does not repeat.
  const f32 now = CMAVONDLInterface::Get()->GetFrameStartTime();
  // The moves share one clock, and the first one in enum order that was held owns it.
  int held = -1;
  for (int i = 0; i < kMoveCount && held < 0; ++i) {
    if (a->key[kForward + i].was) held = i;
  }
  if (held < 0) {
    // The clock is reset in every frame in which no move was held before, including the one in
    // which a move is first pressed. The hold is therefore measured from the press.
    repeatTime = now;
  } else if (a->key[kForward + held].now && now - repeatTime > kRepeatDelay) {
    a->repeating[held] = true;
  }
}

// ---- Construction -------------------------------------------------------------------------

MAVO_DEFINE_CREATE(BodgeTrackEditPlugin)

void BodgeTrackEditPlugin::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, nullptr);
}

BodgeTrackEditPlugin::BodgeTrackEditPlugin(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration) {
  enablestage = 0;
  propagatestage = MAVO_PRESTAGE1;
  // The references start out empty and are filled as their objects turn up: the pages by FindPage,
  // the pointer by CreatePointer and the sound by PreStage1. The getters answer null until then.
  pointer = CreateReference(nullptr);
  pieceEditor = CreateReference(nullptr);
  eventEditor = CreateReference(nullptr);
  attributeEditor = CreateReference(nullptr);
  paddleEditor = CreateReference(nullptr);
  sound = CreateReference(nullptr);
  repeatTime = CMAVONDLInterface::Get()->GetFrameStartTime();
}

BodgeTrackEditPlugin::~BodgeTrackEditPlugin() {
  // The producer was made by this plugin and goes with it; an empty reference gives null, and
  // deleting that does nothing. The pointer model is not deleted here, as it was created under the
  // world.
  if (sound != nullptr) delete sound->GetTarget();
}

// ---- Look-ups ------------------------------------------------------------------------------

CZMTrackManager* BodgeTrackEditPlugin::TrackManager() {
  if (CZMTrackManager::ms_classId == 0) return nullptr;
  return static_cast<CZMTrackManager*>(CMAVOKelRegistrationManager::Get()->FindById(1, CZMTrackManager::ms_classId, 1));
}

CMAVOKelGame* BodgeTrackEditPlugin::World() {
  const u32 worldClass = ZMTrackWorldClassId();
  if (worldClass == 0) return nullptr;
  return static_cast<CMAVOKelGame*>(CMAVOKelRegistrationManager::Get()->FindById(1, worldClass, 1));
}

void BodgeTrackEditPlugin::RefreshWorldScene() {
  const u32 worldClass = ZMTrackWorldClassId();
  if (worldClass == 0) return;
  auto* world = static_cast<CMAVOKelGame*>(CMAVOKelRegistrationManager::Get()->FindFirst(worldClass, 1));
  if (world == nullptr || world->GetNode() == nullptr) return;
  NiAVObject* node = world->GetNode();
  // The transforms are updated first, then the properties and effects are passed down the tree. A
  // world without a node, such as one whose model has not loaded, has nothing to refresh.
  node->Update(CMAVONDLInterface::Get()->GetFrameStartTime(), true);
  node->PropagateProperties();
  node->PropagateEffects();
}

// Id 0 means "no piece", so an unset link or selection gives null without a search. Most methods
// here pass the result on and let the next check deal with null.
CZMTrackPieceInstance* BodgeTrackEditPlugin::FindPiece(u32 pieceId) {
  if (pieceId == 0 || CZMTrackPieceInstance::ms_classId == 0) return nullptr;
  return static_cast<CZMTrackPieceInstance*>(
      CMAVOKelRegistrationManager::Get()->FindById(s32(pieceId), CZMTrackPieceInstance::ms_classId, 0));
}

ZMTrackEditPage* BodgeTrackEditPlugin::PageOf(CMAVOKelReference* reference) {
  return reference != nullptr ? ZMTrackEditPageOf(reference->GetTarget()) : nullptr;
}

// A reference that has a target is left alone, so PreStage1 can call this each frame at little
// cost. While a page is missing, the search by name is simply repeated.
void BodgeTrackEditPlugin::FindPage(CMAVOKelReference* reference, const char* name) {
  if (reference == nullptr || reference->GetTarget() != nullptr) return;
  CMAVOKel* page = CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(name), CMAVOKel::ms_classId, 1);
  if (page != nullptr) page->AddReferrer(reference);
}

void BodgeTrackEditPlugin::FindPages() {
  FindPage(pieceEditor, "Track Piece Editor");
  FindPage(eventEditor, "Track Event Editor");
  FindPage(attributeEditor, "Track Lane Attribute Editor");
  FindPage(paddleEditor, "Track Paddle Editor");
}

ZMTrackEditPage* BodgeTrackEditPlugin::PieceEditor() const { return PageOf(pieceEditor); }
ZMTrackEditPage* BodgeTrackEditPlugin::EventEditor() const { return PageOf(eventEditor); }
ZMTrackEditPage* BodgeTrackEditPlugin::AttributeEditor() const { return PageOf(attributeEditor); }
ZMTrackEditPage* BodgeTrackEditPlugin::PaddleEditor() const { return PageOf(paddleEditor); }
CMAVOKel* BodgeTrackEditPlugin::EventEditorObject() const {
  return eventEditor != nullptr ? eventEditor->GetTarget() : nullptr;
}

// Without a piece editor the mode is 0.
s32 BodgeTrackEditPlugin::GetEditMode() const {
  ZMTrackEditPage* editor = PieceEditor();
  return editor != nullptr ? editor->GetEditMode() : 0;
}

CMAVOKelGame* BodgeTrackEditPlugin::GetPointer() const {
  return pointer != nullptr ? static_cast<CMAVOKelGame*>(pointer->GetTarget()) : nullptr;
}

CMAVOPluginSFXProducer* BodgeTrackEditPlugin::GetSound() const {
  return sound != nullptr ? static_cast<CMAVOPluginSFXProducer*>(sound->GetTarget()) : nullptr;
}

// ---- Selection -----------------------------------------------------------------------------

CZMTrackPieceInstance* BodgeTrackEditPlugin::PreviousOn(CZMTrackPieceInstance* piece, s32 lane, s32* fromLane) {
  // fromLane is written only when a predecessor is returned, so callers give it a starting value.
  // The link record of a lane serves both directions: its fromLane belongs to the incoming link,
  // its toInstanceId to the outgoing one.
  if (piece == nullptr || !piece->IsLane(lane)) return nullptr;
  CZMTrackPieceInstance* previous = piece->GetPreviousInstance(lane);
  // A piece leading into itself is never its own predecessor.
  if (previous == nullptr || previous == piece) return nullptr;
  if (fromLane != nullptr) *fromLane = piece->GetLink(lane)->fromLane;
  return previous;
}

// Unlike PreviousOn this may return the piece itself when it leads into itself; DeletePiece tests
// for that. toLane is left as it was when nothing follows.
CZMTrackPieceInstance* BodgeTrackEditPlugin::NextOn(CZMTrackPieceInstance* piece, s32 lane, s32* toLane) {
  if (piece == nullptr || !piece->IsLane(lane)) return nullptr;
  CZMTrackPieceInstance* next = piece->GetNextInstance(lane);
  if (next != nullptr && toLane != nullptr) *toLane = piece->GetLaneTarget(lane);
  return next;
}

// The paddle list sizes in the editor are cleared together with the lane, so a method that changes
// the selection calls this instead of just writing 0 to currentLane.
void BodgeTrackEditPlugin::ResetLane() {
  currentLane = 0;
  if (ZMTrackEditPage* editor = PieceEditor()) editor->ClearPaddleListSizes();
}

CZMTrackPieceInstance* BodgeTrackEditPlugin::GetCurrentPiece() const { return FindPiece(currentPieceId); }

s32 BodgeTrackEditPlugin::GetCurrentPieceTypeId() const {
  const CZMTrackPieceInstance* piece = GetCurrentPiece();
  return piece != nullptr ? piece->GetPieceTypeId() : 0;
}

CZMTrackPieceInstance* BodgeTrackEditPlugin::FindPreviousFromLane(CZMTrackPieceInstance* piece, s32 lane,
                                                                  s32* foundLane) const {
  // On failure foundLane holds the lane that was asked for. Only that lane and the higher ones are
  // searched; GetPreviousOfCurrent adds the lower ones.
  if (foundLane != nullptr) *foundLane = lane;
  if (piece == nullptr) return nullptr;
  for (s32 i = lane < 0 ? 0 : lane; i < piece->GetLaneCount(); ++i) {
    if (CZMTrackPieceInstance* previous = PreviousOn(piece, i, nullptr)) {
      if (foundLane != nullptr) *foundLane = i;
      return previous;
    }
  }
  return nullptr;
}

CZMTrackPieceInstance* BodgeTrackEditPlugin::GetPreviousOfCurrent(s32* foundLane) const {
  CZMTrackPieceInstance* piece = GetCurrentPiece();
  s32 lane = currentLane;
  CZMTrackPieceInstance* previous = FindPreviousFromLane(piece, currentLane, &lane);
  // On lane 2 of a four-lane piece without predecessors the order is 2, 3 and then 3, 2, 1, 0.
  // Without a piece the count starts at -1 and the loop does not run.
  for (s32 i = piece != nullptr ? piece->GetLaneCount() - 1 : -1; previous == nullptr && i >= 0; --i) {
    previous = PreviousOn(piece, i, nullptr);
    lane = i;
  }
  if (foundLane != nullptr) *foundLane = previous != nullptr ? lane : currentLane;
  return previous;
}

s32 BodgeTrackEditPlugin::GetPreviousLaneCount(s32 which) const {
  const CZMTrackPieceInstance* piece = GetCurrentPiece();
  if (piece == nullptr) return 0;
  // Piece 1 starts the track, so its own lane count stands in for a predecessor's, just as it does
  // for a piece without one.
  if (which == -1 || currentPieceId == 1) return piece->GetLaneCount();
  const CZMTrackPieceInstance* previous = GetPreviousOfCurrent();
  return previous != nullptr ? previous->GetLaneCount() : piece->GetLaneCount();
}

bool BodgeTrackEditPlugin::IsAtTrackEnd() const {
  CZMTrackPieceInstance* piece = GetCurrentPiece();
  // This is about the current lane alone: a piece whose other lanes lead on still counts as an end
  // here. With nothing selected the answer is false.
  return piece != nullptr && NextOn(piece, currentLane, nullptr) == nullptr;
}

// Counts the live objects themselves, independently of the pieceCount field that the edits keep up
// to date.
u32 BodgeTrackEditPlugin::CountPieces() const {
  u32 count = 0;
  if (CZMTrackPieceInstance::ms_classId == 0) return 0;
  CMAVOKelInstanceIterator pieces(CZMTrackPieceInstance::ms_classId, 1);
  while (pieces.Next() != nullptr) ++count;
  return count;
}

// Walks until the steps are used up or no neighbour is found, leaving pieceId and lane at the last
// piece reached. The result keeps the sign of the request: asked for -3 with two pieces before it,
// it returns -2. The step count bounds the walk on a track that forms a loop.
s32 BodgeTrackEditPlugin::StepAlongLanes(u32* pieceId, s32* lane, s32 steps) const {
  const bool forward = steps > 0;
  const s32 count = steps < 0 ? -steps : steps;
  s32 made = 0;
  for (; made < count; ++made) {
    CZMTrackPieceInstance* piece = FindPiece(*pieceId);
    if (piece == nullptr) break;
    CZMTrackPieceInstance* neighbour = nullptr;
    s32 neighbourLane = 0;
    // Lane offsets 0, +1, -1, +2, -2, ... up to the lane count.
    for (s32 offset = 0; offset < piece->GetLaneCount() && neighbour == nullptr; ++offset) {
      for (s32 side : {+1, -1}) {
        // From lane 1 of a four-lane piece the lanes are tried in the order 1, 2, 0, 3, so the
        // walk goes on through the nearest joined lane. Offset 0 is tried once, as both sides name
        // the same lane.
        const s32 l = *lane + side * offset;
        if (!piece->IsLane(l)) continue;
        neighbour = forward ? NextOn(piece, l, &neighbourLane) : PreviousOn(piece, l, &neighbourLane);
        if (neighbour != nullptr || offset == 0) break;
      }
    }
    if (neighbour == nullptr) break;
    *pieceId = u32(neighbour->GetId());
    *lane = neighbourLane;
  }
  return forward ? made : -made;
}

s32 BodgeTrackEditPlugin::StepSelection(s32 steps) { return StepAlongLanes(&currentPieceId, &currentLane, steps); }

bool BodgeTrackEditPlugin::CanFollow(s32 typeId, s32* suggested, bool fromPrevious) const {
  // The list tested belongs to the piece the new type would come after: the selected piece when
  // adding, its predecessor when the selected piece itself is in question.
  const CZMTrackPieceInstance* reference = fromPrevious ? GetPreviousOfCurrent() : GetCurrentPiece();
  const CZMTrackPiece* type = reference != nullptr ? reference->GetPiece() : nullptr;
  *suggested = typeId;
  if (type == nullptr) return false;
  const s32 count = type->GetToLinkCount(currentLane);
  const s32* ids = type->GetToLinkIds(currentLane);
  for (s32 i = 0; ids != nullptr && i < count; ++i) {
    if (ids[i] == typeId) return true;
  }
  // On a refusal the first type the lane allows is offered instead. If there is no list, suggested
  // keeps the type that was asked for.
  if (ids != nullptr && count > 0) *suggested = ids[0];
  return false;
}

void BodgeTrackEditPlugin::SetPieceHighlight(u32 pieceId, bool on) const {
  // An id whose piece is gone is ignored, so a stale highlightedPieceId does no harm.
  if (CZMTrackPieceInstance* piece = FindPiece(pieceId)) piece->SetGhosted(on);
}

// ---- The pointer ---------------------------------------------------------------------------

void BodgeTrackEditPlugin::LoadPointerModel(const char* modelFile, const char* objectName, f32 scale) {
  CMAVOKelGame* model = GetPointer();
  if (model == nullptr) return;
  model->LoadNIFObject(modelFile, objectName);
  // A missing model leaves the pointer without a node: nothing to set up.
  if (NiAVObject* node = model->GetNode()) {
    // The scale goes onto the newly loaded node, so it has to be set again after each change of
    // model.
    node->SetScale(scale);
    model->StampFrame();
    model->MakeDynamic();
    model->UpdateNode();
  }
}

void BodgeTrackEditPlugin::CreatePointer() {
  CMAVOKelGame* world = World();
  // Without a world nothing is made and the reference stays empty, so PreStage1 tries again in the
  // next frame.
  if (world == nullptr || CMAVOKelGame::ms_classId == 0) return;
  CMAVOKel* model = CMAVOKelGame::Create(world);
  if (model == nullptr) return;
  model->AddReferrer(pointer);
  LoadPointerModel(kModelFile, "ed-pointer", 0.5f);
  // In the first frame the pages have not been looked up yet, because PreStage1 does that after
  // making the pointer. The piece editor is fetched here so that it can be told about the new
  // model at once.
  FindPage(pieceEditor, "Track Piece Editor");
  if (ZMTrackEditPage* editor = PieceEditor()) editor->RefreshWorld();
}

void BodgeTrackEditPlugin::SetPointerModel(const char* modelFile, const char* objectName) {
  if (GetPointer() == nullptr) return;
  // A null file name brings back the default pointer at scale 0.5; other models are shown at 0.4.
  if (modelFile == nullptr) {
    LoadPointerModel(kModelFile, "ed-pointer", 0.5f);
  } else {
    LoadPointerModel(modelFile, objectName, 0.4f);
  }
  if (ZMTrackEditPage* editor = PieceEditor()) editor->RefreshWorld();
}

void BodgeTrackEditPlugin::ShowPointer() {
  CMAVOKelGame* model = GetPointer();
  if (model == nullptr || model->GetNode() == nullptr) return;
  model->GetNode()->SetAppCulled(false);
  model->UpdateNode();
}

void BodgeTrackEditPlugin::HidePointer() {
  CMAVOKelGame* model = GetPointer();
  if (model == nullptr || model->GetNode() == nullptr) return;
  model->GetNode()->SetAppCulled(true);
  model->UpdateNode();
}

// The position along the piece comes from the page that belongs to the mode. Other modes, or a
// missing page, give 0.4.
f32 BodgeTrackEditPlugin::PointerLanePosition(s32 mode) const {
  if (mode == kModeEvents) {
    if (ZMTrackEditPage* events = EventEditor()) return events->GetPosition();
  } else if (mode == kModePaddles) {
    if (ZMTrackEditPage* paddles = PaddleEditor()) return paddles->GetPosition();
  }
  return 0.4f;
}

void BodgeTrackEditPlugin::OrientPointer(s32 mode) {
  CMAVOKelGame* model = GetPointer();
  CZMTrackPieceInstance* piece = GetCurrentPiece();
  if (model == nullptr || model->GetNode() == nullptr || piece == nullptr) return;
  f32 u = PointerLanePosition(mode);
  f32 lane = f32(currentLane);
  // This call fills laneForward and laneUp on the piece, so they must be read after it. The
  // position and lane are passed by address and are therefore copies.
  piece->GetLaneFrame(&u, &lane);
  const NiPoint3 forward = piece->laneForward;
  const NiPoint3 up = piece->laneUp;
  // The axes are rebuilt from two cross products so that they stand at right angles even if the
  // lane's forward and up do not quite. With forward (0, 1, 0) and up (0, 0, 1), side becomes (1,
  // 0, 0), the second product gives (0, 1, 0) again and the pointer is not turned.
  const NiPoint3 side = Normalised(forward.Cross(up));
  NiMatrix3 rotation;
  rotation.SetColumns(side, Normalised(up.Cross(side)), up);
  model->GetNode()->SetRotate(rotation);
  model->StampFrame();
  model->UpdateNode();
}

void BodgeTrackEditPlugin::PlacePointer(s32 mode) {
  CMAVOKelGame* model = GetPointer();
  CZMTrackPieceInstance* piece = GetCurrentPiece();
  if (model == nullptr || model->GetNode() == nullptr || piece == nullptr || piece->GetPiece() == nullptr) return;
  const f32 lane = f32(currentLane);
  if (IsPieceMode(mode)) {
    model->GetNode()->SetTranslate(
        piece->GetLanePointWorld(piece->GetPiece()->GetLanePointBlended(pointerFraction, lane)));
    model->StampFrame();
    // In the piece modes the pointer runs to and fro along the piece, one fixed step per call and
    // not by elapsed time.
    pointerFraction += f32(pointerDirection) * kPointerStep;
    // A step past either end is taken back and the direction reversed: from 1.0 with step s the
    // fraction goes to 1.0 + s and returns to 1.0. The value stored for the next frame thus stays
    // in range, and the end point is shown twice.
    if (pointerFraction > 1.0f || pointerFraction < 0.0f) {
      pointerDirection = -pointerDirection;
      pointerFraction += f32(pointerDirection) * kPointerStep;
    }
    return;
  }
  NiPoint3 at = piece->GetLanePointWorld(piece->GetPiece()->GetLanePointBlended(PointerLanePosition(mode), lane));
  if (mode == kModeEvents) {
    if (ZMTrackEditPage* events = EventEditor(); events != nullptr && events->IsObjectAtPointer()) {
      // In event mode the pointer is lifted along z when an object stands at its place, so that
      // the two do not cover each other.
      at.z += kObjectRaise;
    }
  }
  model->GetNode()->SetTranslate(at);
  model->StampFrame();
}

// ---- The editing step ----------------------------------------------------------------------

void BodgeTrackEditPlugin::PlayEditSound() {
  if (CMAVOPluginSFXProducer* producer = GetSound()) producer->SetSFX(CMAVOString(kEditSound), 0, 1.0f);
}

void BodgeTrackEditPlugin::Refresh() {
  if (ZMTrackEditPage* editor = PieceEditor()) editor->ClearPaddleListSizes();
}

int BodgeTrackEditPlugin::PreStage1(u32) {
  // 1. Nothing while the piece editor is busy, nor in the frame whose press
  // it took.
  if (ZMTrackEditPage* editor = PieceEditor()) {
    // This leaves before the pointer is touched, so the pointer also stands still while the editor
    // is busy.
    if (editor->IsTestDriving() || editor->IsSavePending() || editor->IsLoadPending() || editor->IsMenuOpen() ||
        editor->IsQuestionOpen() || editor->IsLightPanelOpen() || editor->IsPressTaken()) {
      return 0;
    }
  }
  // 2. Nothing without the pads.
  if (CAMAVOPadManager::ms_classId == 0 || CAMAVOPadManager::Find() == nullptr) return 0;
  // 3, 4. The sound and the pointer, once.
  if (GetSound() == nullptr && CMAVOPluginSFXProducer::ms_classId != 0) {
    if (CMAVOKel* producer = CMAVOPluginSFXProducer::Create(this)) {
      // The edit sound is a plain interface sound without a place in the world. Once it is put
      // into the reference below, GetSound finds it and no second producer is made.
      static_cast<CMAVOPluginSFXProducer*>(producer)->positional = 0;
      producer->AddReferrer(sound);
    }
  }
  if (GetPointer() == nullptr) CreatePointer();
  // 5-8. The pointer follows the selection; the pages are found.
  const s32 mode = GetEditMode();
  // The mode was read before FindPages runs, so a piece editor found in this frame can receive
  // actions at once, but its mode counts only from the next frame.
  OrientPointer(mode);
  PlacePointer(mode);
  FindPages();
  // 9. At most one action.
  Actions actions;
  ReadActions(&actions);
  FilterActions(&actions, mode);
  bool removed = false;
  bool moved = false;
  bool replaced = false;
  Dispatch(&actions, mode, &removed, &moved, &replaced);
  // 10. Finishing the frame.
  bool rebuilt = false;
  // Removing a piece and moving the track only report what they did, and the rebuild follows here.
  // Adding and replacing pieces have already rebuilt inside their own methods.
  if (removed || moved) {
    RebuildTrack(true);
    rebuilt = true;
  }
  // A replaced piece keeps its id, so comparing ids would miss it; the flag makes sure its new
  // model gets the highlight. After a removal the old piece no longer exists and there is nothing
  // to switch off.
  if (highlightedPieceId != currentPieceId || replaced) {
    if (!removed) SetPieceHighlight(highlightedPieceId, false);
    SetPieceHighlight(currentPieceId, true);
    highlightedPieceId = currentPieceId;
    // RebuildTrack has already set the flag if it ran; otherwise the change of highlight alone
    // calls for a refresh.
    if (!rebuilt) changed = 1;
  }
  if (changed != 0) {
    // Without a piece editor the plugin brings the scene up to date itself:
    // a moved track would otherwise be drawn where it was.
    if (ZMTrackEditPage* editor = PieceEditor()) {
      editor->RefreshWorld();
    } else {
      RefreshWorldScene();
    }
    changed = 0;
  }
  return 0;
}

void BodgeTrackEditPlugin::Dispatch(Actions* a, s32 mode, bool* removed, bool* moved, bool* replaced) {
  // The branches below are tried in a fixed order and each one that applies returns, so when
  // several keys are pressed in one frame the earlier branch wins.
  ZMTrackEditPage* pages[] = {PieceEditor(), EventEditor(), AttributeEditor(), PaddleEditor()};
  ZMTrackEditPage* editor = pages[0];
  // 1, 2. The type lists.
  if (a->Press(kNextType) || a->Press(kPreviousType)) {
    const s32 step = a->Press(kNextType) ? +1 : -1;
    // The four pages step together, whichever of them is in use; pages not found are skipped.
    for (ZMTrackEditPage* page : pages) {
      if (page != nullptr) page->StepPaletteSelection(step);
    }
    return;
  }
  // 3. The piece before.
  if (a->Press(kPrevious)) {
    s32 lane = 0;
    // Only the exact lane is followed here, unlike in RemoveSelected, which also tries the others.
    // On a lane without a predecessor the selection stays.
    CZMTrackPieceInstance* previous = PreviousOn(GetCurrentPiece(), currentLane, &lane);
    if (previous == nullptr) return;
    currentPieceId = u32(previous->GetId());
    ResetLane();
    // ResetLane has just set the lane to 0, so outside the piece modes the lane from which the
    // predecessor leads here is put back afterwards.
    if (!IsPieceMode(mode)) currentLane = lane;
    if (editor != nullptr) editor->SetPaletteType(previous->GetPieceTypeId());
    ZMEditorTrace("previous -> piece %u lane %d", currentPieceId, currentLane);
    return;
  }
  // 4. Next, place and insert.
  if (a->Press(kNext) || a->Press(kInsert) || a->Press(kPlace)) {
    // Place and Insert are passed as held, not as pressed: keeping Place down while pressing Next
    // lays or replaces one piece after another.
    NextPlaceInsert(a->Press(kInsert), a->key[kPlace].now, a->key[kInsert].now, mode, replaced);
    Refresh();
    return;
  }
  // 5. Remove.
  if (a->Press(kRemove)) {
    RemoveSelected(removed);
    return;
  }
  // 6, 7. The lane.
  if (a->Press(kLaneUp) || a->Press(kLaneDown)) {
    const bool up = a->Press(kLaneUp);
    // In the piece modes the lane keys choose a branch of a junction or move the link into a
    // merge; elsewhere they step through the lanes one at a time, and lane 0 and the piece's last
    // lane are the limits.
    if (IsPieceMode(mode)) {
      MoveJunctionLane(up);
    } else if (up) {
      if (currentLane > 0) --currentLane;
    } else {
      const CZMTrackPieceInstance* piece = GetCurrentPiece();
      if (piece != nullptr && piece->IsLane(currentLane + 1)) ++currentLane;
    }
    Refresh();
    ZMEditorTrace("lane %d", currentLane);
    return;
  }
  // 8. Moving and turning the track: the first move held or repeating is
  // taken, whether or not it acts this frame.
  for (int i = 0; i < kMoveCount; ++i) {
    const Actions::Key& key = a->key[kForward + i];
    // A move that is held but neither new nor repeating still ends the search, so a later move or
    // a drop is not taken in its place.
    if (key.now || a->repeating[i]) {
      *moved = MoveTrack(i, key.Press(), a->repeating[i], a->key[kRotation].now || a->rotationHeld);
      return;
    }
  }
  // 9, 10. Test objects.
  if (a->Press(kDropPickup) || a->Press(kDropBarrier)) {
    // If both keys are pressed in the same frame, the pickup is dropped.
    const bool barrier = !a->Press(kDropPickup);
    const f32 lane = f32(currentLane);
    if (barrier) {
      DropTestBarrier(lane, 0.5f, currentPieceId, "data/tracks/models/trackpieces.NIF", "TO-BarrierTrack01");
    } else {
      DropTestObject(lane, 0.5f, currentPieceId, "data/tracks/models/trackpieces.NIF", "pickup");
    }
    ZMEditorTrace("drop %s piece %u lane %d", barrier ? "barrier" : "pickup", currentPieceId, currentLane);
    return;
  }
  // 11. Flip.
  if (a->Press(kFlip)) FlipCurrentPiece();
}

// The whole track is moved through piece 1: its node gets the new transform, and the rebuild that
// PreStage1 makes when this returns true places the other pieces after it. The index counts from
// forward to down, in the order of the enum.
bool BodgeTrackEditPlugin::MoveTrack(int move, bool press, bool repeating, bool rotation) {
  static const NiPoint3 kOffsets[kMoveCount] = {
      {0.0f, kMoveStep, 0.0f}, {0.0f, -kMoveStep, 0.0f}, {-kMoveStep, 0.0f, 0.0f},
      {kMoveStep, 0.0f, 0.0f}, {0.0f, 0.0f, kMoveStep},  {0.0f, 0.0f, -kMoveStep},
  };
  // These are the turning axes, in the same order as the offsets: forward and backward turn about
  // x, left and right about z, up and down about y.
  static const char kAxes[kMoveCount] = {'x', 'x', 'z', 'z', 'y', 'y'};
  CZMTrackPieceInstance* first = FindPiece(1);
  NiAVObject* node = first != nullptr ? first->GetNode() : nullptr;
  if (node == nullptr) return false;
  if (rotation && press && !repeating) {
    // Even indices are forward, left and up and turn by the positive step; their opposites have
    // odd indices and turn back by the same amount.
    const f32 angle = (move % 2 == 0) ? kTurnStep : -kTurnStep;
    NiMatrix3 turn;
    if (kAxes[move] == 'x') {
      turn.MakeXRotation(angle);
    } else if (kAxes[move] == 'y') {
      turn.MakeYRotation(angle);
    } else {
      turn.MakeZRotation(angle);
    }
    // The turn stands on the right of the product, so it is made about the piece's own axes as
    // they are now, not about those of the world.
    node->SetRotate(node->GetWorldRotate() * turn);
    first->StampFrame();
    ZMEditorTrace("turn %c %.8g", kAxes[move], double(angle));
    return true;
  }
  // A key held for less than the repeat delay changes nothing, and returning false spares
  // PreStage1 a rebuild for that frame.
  if (!press && !repeating) return false;
  const NiPoint3 offset = kOffsets[move];
  node->SetTranslate(node->GetWorldTranslate() + offset);
  first->StampFrame();
  ZMEditorTrace("move %g %g %g", double(offset.x), double(offset.y), double(offset.z));
  return true;
}
