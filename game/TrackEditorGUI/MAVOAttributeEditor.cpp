/*
 * Sets, clears and reports the attribute of the lane that the edit plugin has selected. PreStage1
 * and OnEvent first refresh the links to the plugin and the other pages, then act only while the
 * piece editor is in lane attribute mode and not busy. The chosen entry belongs to the event page:
 * this page copies it each such frame and again before placing, and ValueOfEntry turns it into the
 * value stored in the piece. Taking an attribute off also removes the paddle links aimed at that
 * lane.
 */
#include "game/TrackEditorGUI/MAVOAttributeEditor.h"

#include "engine/Controller/AMAVOPadDevice.h"
#include "engine/Controller/MAVOPadEvent.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/TrackEditorGUI/MAVOEventEditor.h"
#include "game/TrackEditorGUI/MAVOPaddleEditor.h"
#include "game/TrackEditorGUI/MAVOPieceEditor.h"
#include "game/TrackManager/CZMChangeLaneAttributeEventDispatcher.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"

MAVO_DEFINE_CREATE(CMAVOAttributeEditor)

void CMAVOAttributeEditor::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

CMAVOAttributeEditor::CMAVOAttributeEditor(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  name = CMAVOString("Track Lane Attribute Editor");
  // The links start without a target and FindLinks looks the objects up by name and class, so what
  // the accessors return needs a null check.
  pluginLink = CreateReference(nullptr);
  pieceEditorLink = CreateReference(nullptr);
  eventEditorLink = CreateReference(nullptr);
  paddleEditorLink = CreateReference(nullptr);
  ResetSelection();
}

CMAVOAttributeEditor::~CMAVOAttributeEditor() = default;

// ---- Links and queries ---------------------------------------------------------------------

void CMAVOAttributeEditor::FindLinks() {
  ZMEditorFindLink(pluginLink, "Bodge Track Editor", BodgeTrackEditPlugin::ms_classId);
  ZMEditorFindLink(pieceEditorLink, "Track Piece Editor", CMAVOPieceEditor::ms_classId);
  ZMEditorFindLink(eventEditorLink, "Track Event Editor", CMAVOEventEditor::ms_classId);
  ZMEditorFindLink(paddleEditorLink, "Track Paddle Editor", CMAVOPaddleEditor::ms_classId);
}

BodgeTrackEditPlugin* CMAVOAttributeEditor::Plugin() const {
  return static_cast<BodgeTrackEditPlugin*>(pluginLink->GetTarget());
}
CMAVOPieceEditor* CMAVOAttributeEditor::PieceEditor() const {
  return static_cast<CMAVOPieceEditor*>(pieceEditorLink->GetTarget());
}
CMAVOEventEditor* CMAVOAttributeEditor::EventEditor() const {
  return static_cast<CMAVOEventEditor*>(eventEditorLink->GetTarget());
}
CMAVOPaddleEditor* CMAVOAttributeEditor::PaddleEditor() const {
  return static_cast<CMAVOPaddleEditor*>(paddleEditorLink->GetTarget());
}

// For example, 8003 gives kLaneLock (5), while an event entry such as 9001 gives 0, which the
// piece refuses in SetSelectedLane.
s32 CMAVOAttributeEditor::ValueOfEntry(u32 entry) {
  switch (entry) {
    case 8001:
      return kBoost;
    case 8002:
      return kSlow;
    case 8003:
      return kLaneLock;
    case 8004:
      return kMagnetic;
    case 8005:
      return kNone;
    default:
      return 0;
  }
}

// A non-null piece also proves that the plugin link has a target, which is why callers use
// Plugin() unchecked after testing the piece.
CZMTrackPieceInstance* CMAVOAttributeEditor::SelectedPiece() const {
  BodgeTrackEditPlugin* plugin = Plugin();
  return plugin != nullptr ? plugin->GetCurrentPiece() : nullptr;
}

const char* CMAVOAttributeEditor::GetAttributeName() const {
  CZMTrackPieceInstance* piece = SelectedPiece();
  if (piece == nullptr) return " ";
  switch (piece->GetLaneAttribute(Plugin()->GetCurrentLane())) {
    case kBoost:
      return "Boost";
    case kSlow:
      return "Slow";
    case kLaneLock:
      return "Lane lock";
    case kMagnetic:
      return "Magnetic";
    default:
      return " ";
  }
}

bool CMAVOAttributeEditor::HasAttribute() const {
  CZMTrackPieceInstance* piece = SelectedPiece();
  return piece != nullptr && piece->GetLaneAttribute(Plugin()->GetCurrentLane()) != kNone;
}

s32 CMAVOAttributeEditor::CountAttributeActions() const {
  // HasAttribute comes first: when it is true, the piece and the plugin both exist and the lines
  // below can use them.
  if (!HasAttribute() || CZMChangeLaneAttributeEventDispatcher::ms_classId == 0) return 0;
  const CMAVOString& pieceName = SelectedPiece()->name;
  const s32 lane = Plugin()->GetCurrentLane();
  s32 count = 0;
  CMAVOKelInstanceIterator it(CZMChangeLaneAttributeEventDispatcher::ms_classId, 1);
  while (CMAVOKel* object = it.Next()) {
    const auto* link = static_cast<CZMChangeLaneAttributeEventDispatcher*>(object);
    // A link names its target piece by text, so lane and name must both match: a link to lane 2 of
    // this piece does not count for lane 1.
    if (link->lane == lane && link->targetName == pieceName) ++count;
  }
  return count;
}

// ---- Actions -------------------------------------------------------------------------------

void CMAVOAttributeEditor::SetSelectedLane(s32 value) {
  CZMTrackPieceInstance* piece = SelectedPiece();
  // Needs a selected piece, which the callers check; neither the piece nor the plugin is tested
  // here.
  const s32 lane = Plugin()->GetCurrentLane();
  // The piece refuses values outside 1-6 (an unknown entry's 0): the lane
  // keeps its attribute.
  const bool set = piece->SetLaneAttribute(lane, value);
  if (set && CMAVOPieceEditor::ms_trace) ZMEditorTrace("attribute lane %d value %d", lane, value);
}

void CMAVOAttributeEditor::PlaceAttribute() {
  if (SelectedPiece() == nullptr) return;
  // Read again because the entry may have changed since PreStage1 copied it. Without an event page
  // the last copy is used.
  if (CMAVOEventEditor* events = EventEditor()) selectedEntry = static_cast<u32>(events->GetSelectedEntry());
  SetSelectedLane(ValueOfEntry(selectedEntry));
}

void CMAVOAttributeEditor::DeleteAttribute() {
  CZMTrackPieceInstance* piece = SelectedPiece();
  if (piece == nullptr) return;
  // kNone is 2, inside the range the piece accepts, so taking an attribute off uses the same path
  // as placing one.
  SetSelectedLane(kNone);
  if (PaddleEditor() != nullptr)
    CMAVOPaddleEditor::RemoveLinksTo(piece->name.c_str(), false, Plugin()->GetCurrentLane());
}

// ---- Frames and input ----------------------------------------------------------------------

int CMAVOAttributeEditor::PreStage1(u32) {
  // Must come before the mode test, which reaches the piece editor through its link.
  FindLinks();
  CMAVOPieceEditor* editor = PieceEditor();
  if (editor == nullptr || editor->IsBusy() || editor->editMode != CMAVOPieceEditor::kModeLaneAttributes) return 0;
  if (CMAVOEventEditor* events = EventEditor()) selectedEntry = static_cast<u32>(events->GetSelectedEntry());
  editor->HighlightPieceIcon(static_cast<s32>(selectedEntry));
  return 0;
}

void CMAVOAttributeEditor::StickStep(s32 x, s32 y) {
  if (CMAVOEventEditor* events = EventEditor()) events->StickStep(x, y);
}

// Returns 0 for a null event, or while the piece editor is busy or has taken the press, and 1 in
// every other case, whether or not the event was used.
int CMAVOAttributeEditor::OnEvent(CAMAVOEvent* event) {
  FindLinks();
  if (event == nullptr) return 0;
  CMAVOPieceEditor* editor = PieceEditor();
  if (editor != nullptr && (editor->IsBusy() || editor->IsPressTaken())) return 0;
  if (event->typeId != CMAVOPadEvent::GetTypeId()) return 1;
  // Without a piece editor the mode is unknown, so nothing is handled.
  if (editor == nullptr || editor->editMode != CMAVOPieceEditor::kModeLaneAttributes) return 1;
  auto* pad = static_cast<CMAVOPadEvent*>(event);
  if (pad->source == MAVO_PAD_SOURCE_MAPPING) {
    const CMAVOPadMapper* mapper = pad->mapper;
    // Acts on the press alone, so letting the button go does not place or delete a second time.
    if (mapper == nullptr || pad->edge != MAVO_PAD_EDGE_PRESSED) return 1;
    if (ZMEditorActionIs(mapper,
                         {"Place lane attribute", "Place lane attribute - mouse", "Place lane attribute - joypad"})) {
      PlaceAttribute();
    } else if (ZMEditorActionIs(mapper, {"Delete lane attribute", "Delete lane attribute - mouse",
                                         "Delete lane attribute - joypad"})) {
      DeleteAttribute();
    }
    return 1;
  }
  if (pad->deviceKind == MAVO_PAD_KIND_PAD && pad->inputClass == MAVO_PAD_INPUT_ANALOGUE && pad->axisSet == 2 &&
      pad->recordIndex == 1) {
    StickStep(pad->axisX, pad->axisY);
  }
  return 1;
}
