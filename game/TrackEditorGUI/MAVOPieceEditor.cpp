/*
 * Runs the track editor's main screen, from building it out of scripts to handling its input.
 * Launch creates the editor, room and world and loads a track if one is given. Each frame
 * PreStage1 then renews the links to the other pages, sends the view to the camera and refills the
 * status lines before the GUI update. OnEvent offers an event to a pending page, then to the GUI
 * root, and passes remaining pad events to HandleAction or HandleDevice. editMode ties these
 * together: it decides the window, the legends, the status lines and which page is asked whether
 * it holds an object.
 */
#include "game/TrackEditorGUI/MAVOPieceEditor.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "NiMain/NiAVObject.h"
#include "engine/Controller/AMAVOPadDevice.h"
#include "engine/Controller/MAVOPadEvent.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/Game/mavokelgame.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPoly.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/Sound/MAVOPluginSFXProducer.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/Camera/CZMPluginTrackEditCam.h"
#include "game/TrackEdit/ZMContextBodgeEditor.h"
#include "game/TrackEditorGUI/MAVOAttributeEditor.h"
#include "game/TrackEditorGUI/MAVOEventEditor.h"
#include "game/TrackEditorGUI/MAVOPaddleEditor.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/TrackManager/czmtrackpiece.h"
#include "game/core/ZMInfo.h"
#include "platform/os/os.h"

namespace {

// A class id of 0 is answered with null before the registry is asked.
CMAVOKel* PieceEditorFindNamed(const char* name, u32 classId, int withSubclasses) {
  if (classId == 0) return nullptr;
  return CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(name), classId, withSubclasses);
}

// Constructing the creator is what runs the file; the local object is then discarded at the end of
// the call.
void PieceEditorRunScript(const char* file, CMAVOKel* parent) {
  CMAVOCacheKelScriptCreator script(file, parent, CMAVOTokenCache::kSourceFile, 1000, 1);
}

// True just for the frame in which the key goes down, so holding it steps ten pieces once and not
// on every frame.
bool IsDown(const char* mapperName) {
  auto* mapper = static_cast<CMAVOPadMapper*>(PieceEditorFindNamed(mapperName, CMAVOPadMapper::ms_classId, 1));
  return mapper != nullptr && mapper->IsDown() != 0 && mapper->WasDown() == 0;
}

bool PieceEditorNameIs(const CMAVOPadMapper* mapper, const char* name) { return mapper->name == CMAVOString(name); }

}  // namespace

MAVO_DEFINE_CREATE(CMAVOPieceEditor)

void CMAVOPieceEditor::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUIRoot::ms_classId, nullptr);
}

CMAVOPieceEditor::CMAVOPieceEditor(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUIRoot(parent, registration) {
  name = CMAVOString("Track Piece Editor");
  // The references have to exist before FindLinks runs, because it skips null ones.
  pluginLink = CreateReference(nullptr);
  eventEditorLink = CreateReference(nullptr);
  paddleEditorLink = CreateReference(nullptr);
  attributeEditorLink = CreateReference(nullptr);
  testDriveLabelLink = CreateReference(nullptr);
  FindLinks();
}

CMAVOPieceEditor::~CMAVOPieceEditor() = default;

CMAVOPieceEditor* CMAVOPieceEditor::Find() {
  if (ms_classId == 0) return nullptr;
  return static_cast<CMAVOPieceEditor*>(CMAVOKelRegistrationManager::Get()->FindFirst(ms_classId, 1));
}

// ---- Links ---------------------------------------------------------------------

void CMAVOPieceEditor::FindLinks() {
  // A reference with a live target is left alone, so the search by name happens just while one is
  // empty. If a page is deleted and created again, the next call links the new one.
  auto link = [](CMAVOKelReference* reference, const char* wanted, u32 classId) {
    if (reference == nullptr || reference->GetTarget() != nullptr) return;
    if (CMAVOKel* found = PieceEditorFindNamed(wanted, classId, 1)) found->AddReferrer(reference);
  };
  link(pluginLink, "Bodge Track Editor", BodgeTrackEditPlugin::ms_classId);
  // The three pages are looked up as plain CMAVOKel objects. Their users must convert or test the
  // type, as EventEditor() and UpdateStatus do.
  link(eventEditorLink, "Track Event Editor", CMAVOKel::ms_classId);
  link(paddleEditorLink, "Track Paddle Editor", CMAVOKel::ms_classId);
  link(attributeEditorLink, "Track Lane Attribute Editor", CMAVOKel::ms_classId);
}

BodgeTrackEditPlugin* CMAVOPieceEditor::Plugin() const {
  return pluginLink != nullptr ? static_cast<BodgeTrackEditPlugin*>(pluginLink->GetTarget()) : nullptr;
}
// Null when the page is not linked, so callers test the result before using it.
ZMTrackEditPage* CMAVOPieceEditor::EventEditor() const {
  return eventEditorLink != nullptr ? ZMTrackEditPageOf(eventEditorLink->GetTarget()) : nullptr;
}
ZMTrackEditPage* CMAVOPieceEditor::PaddleEditor() const {
  return paddleEditorLink != nullptr ? ZMTrackEditPageOf(paddleEditorLink->GetTarget()) : nullptr;
}

CZMPluginTrackEditCam* CMAVOPieceEditor::Camera() {
  return static_cast<CZMPluginTrackEditCam*>(
      PieceEditorFindNamed("Track Editor Camera", CZMPluginTrackEditCam::ms_classId, 1));
}

bool CMAVOPieceEditor::IsBusy() const {
  return testDriving != 0 || savePending != 0 || loadPending != 0 || menuOpen != 0 || questionOpen != 0 ||
         lightsOpen != 0;
}

// The stamp expires by itself: a press taken at counter 41 stores 42, which matches for the rest
// of that frame, while the next frame compares with 43. Because of the + 1, a stored 0 does not
// match frame 0.
bool CMAVOPieceEditor::IsPressTaken() { return pressTakenFrame == CMAVONDLInterface::Get()->frameCounter + 1; }

void CMAVOPieceEditor::TakePress() { pressTakenFrame = CMAVONDLInterface::Get()->frameCounter + 1; }

bool CMAVOPieceEditor::IsPieceLocked(s32 typeId) { return CZMInfo::IsEditorPieceLocked(static_cast<u32>(typeId)) != 0; }

// ---- Launch --------------------------------------------------------------------

void CMAVOPieceEditor::Launch(const char* roomScript, const char* trackScript) {
  // The order matters: the editor script creates the context that the room script runs under, and
  // the world is looked up after the room script has run.
  CMAVOKel* root = CMAVOKelSystem::Get()->root;
  PieceEditorRunScript(kEditorScript, root);
  CMAVOKel* context = PieceEditorFindNamed("mainloop", CZMContextBodgeEditor::ms_classId, 0);
  CMAVOPieceEditor* editor = Find();
  if (context == nullptr || editor == nullptr) {
    // A broken editor script: nothing on screen could be chosen. The front
    // end comes back as after quitting.
    OSReport("Track editor: %s is missing from the editor's scripts; back to the front end\n",
             context == nullptr ? "the editor context \"mainloop\"" : "the piece editor");
    // The context may exist although the piece editor does not. Deleting null has no effect, so
    // both cases share this line.
    delete context;
    CZMContextBodgeEditor::RestartFrontEnd();
    return;
  }
  PieceEditorRunScript(roomScript, context);
  // The race world (CZMWorld in the game) with id 1.
  CMAVOKelGame* world = BodgeTrackEditPlugin::World();
  if (world != nullptr) {
    PieceEditorRunScript(kChildrenScript, world);
    if (CMAVOKel* manager = CMAVOKelRegistrationManager::Get()->FindFirst(CZMTrackManager::ms_classId, 1)) {
      PieceEditorRunScript(kTrackChildrenScript, manager);
    }
  }
  if (world != nullptr && world->GetNode() != nullptr) {
    if (auto* dummy = world->GetNode()->FindObjectByName("trackdummy")) {
      // World transforms are worked out by Update, so the dummy's world position is read after it;
      // earlier it could still be out of date.
      world->GetNode()->Update(0.0f, true);
      CZMTrackPieceInstance* first = BodgeTrackEditPlugin::FindPiece(1);
      if (first != nullptr && first->GetNode() != nullptr) {
        first->GetNode()->SetTranslate(dummy->GetWorldTranslate());
        first->StampFrame();
      }
    }
  }
  editor = Find();
  if (editor != nullptr) editor->roomScriptName = CMAVOString(roomScript);
  // Without a track script the track that the editor's scripts set up stays as it is.
  if (trackScript != nullptr && trackScript[0] != '\0') {
    if (CZMTrackManager* manager = BodgeTrackEditPlugin::TrackManager()) {
      // The old pieces and pick-ups are removed before the script runs, so the loaded track does
      // not mix with them. Rebuild follows once all the new pieces exist.
      manager->ClearTrack();
      if (ZMTrackEditPage* events =
              ZMTrackEditPageOf(PieceEditorFindNamed("Track Event Editor", CMAVOKel::ms_classId, 1))) {
        events->DeleteAllPickUps();
      }
      PieceEditorRunScript(trackScript, manager);
      manager->Rebuild(0);
    }
    if (editor != nullptr) {
      // No frame has run yet to renew the links, and Plugin() would be null if the plugin had not
      // been linked before.
      editor->FindLinks();
      if (BodgeTrackEditPlugin* plugin = editor->Plugin()) {
        plugin->SetCurrentPieceId(1);
        plugin->AdoptObjects();
        plugin->highlightedPieceId = 1;
      }
      editor->RefreshWorld();
    }
  }
  if (CMAVOResourceManager* resources = CMAVOResourceManager::Get()) {
    // Polls until nothing is reported as outstanding, at most 10001 times, so the launch goes on
    // even if that never happens.
    for (int i = 0; i < 10001 && resources->Poll() != 0; ++i) {
    }
  }
  // Refreshed again because resources may have arrived during the polling above.
  if (editor != nullptr) editor->RefreshWorld();
}

// ---- Frames --------------------------------------------------------------------

int CMAVOPieceEditor::PreStage1(u32 argument) {
  // During a test drive the editor's frame work stops here, camera updates included.
  if (testDriving != 0) return MAVO_STAGE_CONTINUE;
  if (initialised == 0) {
    // Left to the first frame because the child windows are created under this object, so they
    // cannot exist while its constructor runs.
    initialised = 1;
    ResetWindows();
    ShowChild(9007, false);
  }
  FindLinks();
  // The paddle page uses the held Mode key for its own position steps, so pieces are not stepped
  // in that mode.
  if (modeHeld != 0 && editMode != kModePaddles) StepTenPieces();
  // Comes after the step above, so the camera is given the newly selected piece in the same frame.
  SendView();
  UpdateStatus();
  UpdatePieceIcons();
  PreUpdate(argument);
  if (lightsPointerRow != 0) {
    // Moved here, once the panel is laid out, and not in the click that
    // opened it: a pointer moved under a click drags the clicked item.
    CMAVOKel* row = FindById(lightsPointerRow);
    // Cleared before the row is used, so the move is tried once even if the row was not found.
    lightsPointerRow = 0;
    if (row != nullptr && row->IsA(CMAVOGUI::ms_classId)) MovePointerTo(static_cast<CMAVOGUI*>(row));
  }
  return MAVO_STAGE_CONTINUE;
}

int CMAVOPieceEditor::PostStage1(u32) {
  // The scene is refreshed in each of the first 20 frames and after that just on request.
  if (startupRefreshCount < 20) {
    ++startupRefreshCount;
    RefreshWorld();
  }
  return MAVO_STAGE_CONTINUE;
}

void CMAVOPieceEditor::StepTenPieces() {
  BodgeTrackEditPlugin* plugin = Plugin();
  if (plugin == nullptr) return;
  if (IsDown("Previous piece")) {
    // 0 means the step was not made. Going back then wraps to the end of the track, and going
    // forwards below wraps to piece 1.
    if (plugin->StepSelection(-10) == 0) {
      // The ids have gaps after removals: the live piece with the greatest
      // id is the last one.
      u32 last = 0;
      CMAVOKelInstanceIterator pieces(CZMTrackPieceInstance::ms_classId, 0);
      // With the ids 1, 2, 5 and 9 this finds 9, whereas the number of pieces would give 4.
      while (CMAVOKel* piece = pieces.Next()) {
        if (piece->id > 0 && static_cast<u32>(piece->id) > last) last = static_cast<u32>(piece->id);
      }
      if (last != 0) plugin->SetCurrentPieceId(last);
    }
  } else if (IsDown("Next piece")) {
    if (plugin->StepSelection(10) == 0) plugin->SetCurrentPieceId(1);
  }
  SetPaletteType(plugin->GetCurrentPieceTypeId());
}

// ChangeDistance and RotateView change fields of this object; this call is what carries them to
// the camera.
void CMAVOPieceEditor::SendView() {
  BodgeTrackEditPlugin* plugin = Plugin();
  CZMPluginTrackEditCam* camera = Camera();
  if (plugin == nullptr || camera == nullptr) return;
  CZMPluginTrackEditCam::SetMode(camera, plugin->GetCurrentPieceId());
  CZMPluginTrackEditCam::SetOffset(camera, viewOffset);
  CZMPluginTrackEditCam::SetViewParams(camera, pitch, yaw);
}

void CMAVOPieceEditor::RefreshWorld() { BodgeTrackEditPlugin::RefreshWorldScene(); }

// Called by the paddle page after a step or a new link, when the sizes remembered for the two
// lists no longer describe what should be shown.
void CMAVOPieceEditor::ClearPaddleListSizes() {
  paddleListShown[0] = 0;
  paddleListShown[1] = 0;
}

// ---- Children ------------------------------------------------------------------

void CMAVOPieceEditor::ShowChild(s32 id, bool show) {
  // An id that is missing or belongs to something other than a GUI item is ignored, so a script
  // may leave out items that the code switches.
  CMAVOKel* child = FindById(id);
  if (child != nullptr && child->IsA(CMAVOGUI::ms_classId)) static_cast<CMAVOGUI*>(child)->SetVisible(show);
}

void CMAVOPieceEditor::SetChildText(s32 id, const char* text) {
  CMAVOKel* child = FindById(id);
  if (child == nullptr || !child->IsA(CMAVOGUIText::ms_classId)) return;
  // Null becomes a blank, so callers can pass on a name they failed to find and thereby clear the
  // line.
  static_cast<CMAVOGUIText*>(child)->SetText(text != nullptr ? text : " ");
}

// Id 0 means no icon. An item of another class also gives null, which SetIconColour ignores.
CMAVOGUIPoly* CMAVOPieceEditor::Icon(s32 id) {
  if (id == 0) return nullptr;
  CMAVOKel* child = FindById(id);
  return child != nullptr && child->IsA(CMAVOGUIPoly::ms_classId) ? static_cast<CMAVOGUIPoly*>(child) : nullptr;
}

void CMAVOPieceEditor::SetIconColour(s32 id, f32 r, f32 g, f32 b, f32 a) {
  if (CMAVOGUIPoly* icon = Icon(id)) icon->SetColour(NiColorRGBA(r, g, b, a), MAVO_GUI_ALLCORNERS);
}

void CMAVOPieceEditor::PlaySound(const char* file) {
  BodgeTrackEditPlugin* plugin = Plugin();
  if (plugin == nullptr) return;
  if (CMAVOPluginSFXProducer* sound = plugin->GetSound()) sound->SetSFX(CMAVOString(file), 0, 1.0f);
}

// ---- Windows and mode ----------------------------------------------------------

void CMAVOPieceEditor::SetEditMode(s32 mode) {
  // The window on screen stays as it is; changing that as well takes ShowWindow.
  editMode = mode;
  UpdateButtonLegends();
}

void CMAVOPieceEditor::ResetWindows() {
  editMode = 0;
  for (s32 i = 0; i < kWindowCount; ++i) windows[i] = kWindows[i];
  windowCount = kWindowCount;
  cycleCount = kWindowCount;
  // Transition 0 is neither forwards (2) nor backwards (1).
  ShowWindow(windows[0], 0);
}

void CMAVOPieceEditor::ShowWindow(s32 windowId, s32 transition) {
  ZMTrackEditPage* events = EventEditor();
  // Runs first because it can change editMode: the window of mode 3 also holds entries of modes 4
  // and 5, and everything below depends on the final mode. It is limited to forward moves,
  // transition 2.
  if (events != nullptr && editMode == kModeEvents && transition == 2) events->UpdateModeFromSelection();
  ShowChild(500, false);
  for (s32 i = 0; i < windowCount; ++i) ShowChild(windows[i], false);
  ShowChild(700, false);
  ShowChild(windowId, true);
  BodgeTrackEditPlugin* plugin = Plugin();
  // A new window starts on lane 0. ReplaceOpenEnd, which NextWindow and PreviousWindow call
  // afterwards, therefore sees this lane and not the earlier one.
  if (plugin != nullptr) plugin->SetCurrentLane(0);
  if (editMode >= 0 && editMode <= 2) {
    ChoosePaletteTypeForWindow();
  } else if (editMode == kModeEvents) {
    if (events != nullptr) events->ShowSelectedEntry();
  } else if (editMode == kModeLaneAttributes) {
    if (plugin != nullptr) plugin->SetPointerModel(nullptr, nullptr);
  }
  UpdateButtonLegends();
  UpdateModeButtons();
  PlaySound(kModeSound);
  if (editMode != kModePaddles) {
    // The two list boxes are found by name and are not among the windows hidden above, so they
    // need hiding here when the mode is not the paddles'.
    for (const char* dialog : {"Paddle - event list box", "Paddle - lane attribute list box"}) {
      CMAVOKel* found = PieceEditorFindNamed(dialog, CMAVOGUI::ms_classId, 1);
      if (found != nullptr) static_cast<CMAVOGUI*>(found)->SetVisible(false);
    }
  }
  if (ms_trace) ZMEditorTrace("mode %d window %d", editMode, windowId);
}

// At the open end of the track a window change also swaps the last piece for one that fits the new
// window. Anywhere else the track is left alone.
void CMAVOPieceEditor::ReplaceOpenEnd(bool forwards, bool laneForJunction) {
  BodgeTrackEditPlugin* plugin = Plugin();
  if (plugin == nullptr || !plugin->IsAtTrackEnd()) return;
  const s32 keptLane = plugin->GetCurrentLane();
  if (laneForJunction) {
    CZMTrackPieceInstance* previous = plugin->GetPreviousOfCurrent();
    // After a piece of type 3004 the lane is set for the search below: a count of 1 gives lane 0
    // and 2 gives lane 1. A current piece of type 3322 overrides both with lane 0.
    if (previous != nullptr && previous->GetPieceTypeId() == 3004) {
      const s32 own = plugin->GetPreviousLaneCount(-1);
      if (own == 1) plugin->SetCurrentLane(0);
      if (own == 2) plugin->SetCurrentLane(1);
      if (plugin->GetCurrentPieceTypeId() == 3322) plugin->SetCurrentLane(0);
    }
  }
  FindFittingPiece(forwards);
  // The lane chosen above serves the search alone, so the earlier one is restored before the piece
  // is replaced.
  plugin->SetCurrentLane(keptLane);
  plugin->ReplaceCurrentPiece(paletteType);
  if (laneClass != 3) plugin->RelinkToPrevious();
}

namespace {

// Changing the window is refused while the page in charge holds something; for the paddle page
// that means attaching. In the other modes the event page is asked, and a missing page does not
// refuse.
bool WindowRefused(CMAVOPieceEditor* editor) {
  if (editor->IsBusy()) return true;
  if (editor->editMode == CMAVOPieceEditor::kModePaddles) {
    ZMTrackEditPage* paddles = editor->PaddleEditor();
    if (paddles != nullptr && paddles->IsHoldingObject()) return true;
  } else {
    ZMTrackEditPage* events = editor->EventEditor();
    if (events != nullptr && events->IsHoldingObject()) return true;
  }
  BodgeTrackEditPlugin* plugin = editor->Plugin();
  return plugin != nullptr && plugin->GetCurrentPieceTypeId() == 3000;
}

}  // namespace

void CMAVOPieceEditor::NextWindow() {
  if (WindowRefused(this) || cycleCount <= 0) return;
  // With a cycleCount of 4, mode 3 is followed by 0. Modes 4 and 5, reached through the entries of
  // the event window, go to 0 as well.
  editMode = editMode + 1 < cycleCount ? editMode + 1 : 0;
  // Modes beyond the last window share that window: with 4 windows, mode 5 uses windows[3].
  ShowWindow(windows[editMode < windowCount ? editMode : windowCount - 1], 2);
  ReplaceOpenEnd(true, true);
}

void CMAVOPieceEditor::PreviousWindow() {
  if (WindowRefused(this) || cycleCount <= 0) return;
  // Modes from 3 up share one window, so going back leaves it at once; subtracting 1 from mode 5
  // would just change the page inside it.
  if (editMode >= kModeEvents) {
    editMode = 2;
  } else {
    editMode = editMode == 0 ? cycleCount - 1 : editMode - 1;
  }
  ShowWindow(windows[editMode < windowCount ? editMode : windowCount - 1], 1);
  ReplaceOpenEnd(false, false);
}

void CMAVOPieceEditor::UpdateButtonLegends() {
  struct Legends {
    const char* texts[4];  // children 18, 14, 12, 16
  };
  static const Legends kLegends[4] = {
      {{"DELETE", "FLIP", "INSERT", "PLACE"}},
      {{"DELETE", "TOOGLE", " ", "PLACE"}},
      {{"DELETE", " ", " ", "PLACE"}},
      {{"DELETE", "ATTACH", "ACTION", "PLACE"}},
  };
  // Modes 0 to 2 share row 0, and 3, 4 and 5 take rows 1, 2 and 3. A mode above these keeps the
  // texts that are already shown.
  const s32 row = editMode <= 2 ? 0 : editMode <= kModePaddles ? editMode - 2 : -1;
  if (row < 0) return;
  static const s32 kIds[4] = {18, 14, 12, 16};
  for (s32 i = 0; i < 4; ++i) SetChildText(kIds[i], kLegends[row].texts[i]);
}

void CMAVOPieceEditor::UpdateModeButtons() {
  static const s32 kButtons[5] = {110, 120, 130, 140, 150};
  // Modes 3 to 5 light the same button, 140.
  const s32 current = editMode < 3 ? editMode : 3;
  for (s32 i = 0; i < 5; ++i) {
    if (i == current) {
      SetIconColour(kButtons[i], 1.0f, 0.0f, 0.0f, 1.0f);
    } else {
      SetIconColour(kButtons[i], 0.5f, 0.5f, 0.5f, 0.25f);
    }
  }
}

void CMAVOPieceEditor::UpdateStatus() {
  BodgeTrackEditPlugin* plugin = Plugin();
  char number[16];
  if (editMode >= 0 && editMode <= 2) {
    SetChildText(3, "Name : ");
    // Stays null when there is no plugin, piece or type, and SetChildText then shows a blank.
    const char* typeName = nullptr;
    if (plugin != nullptr) {
      CZMTrackPieceInstance* piece = plugin->GetCurrentPiece();
      if (piece != nullptr && piece->GetPiece() != nullptr) typeName = piece->GetPiece()->name.c_str();
    }
    SetChildText(31, typeName);
    SetChildText(4, "Pieces : ");
    std::snprintf(number, sizeof number, "%u", plugin != nullptr ? plugin->CountPieces() : 0u);
    SetChildText(41, number);
  } else {
    // The event, lane attribute and paddle pages fill in their lines.
    static const char* const kLabels[3][2] = {
        {"Name : ", "Objects : "}, {"Name : ", "Paddles : "}, {"Name - ", "Objects linked : "}};
    // Row 0 is for events, 1 for lane attributes and 2 for paddles.
    const s32 row = editMode - kModeEvents;
    if (row >= 0 && row < 3) {
      SetChildText(3, kLabels[row][0]);
      // The blank name and the "0" are written first, so they remain if the page that should fill
      // them is missing.
      SetChildText(31, " ");
      SetChildText(4, kLabels[row][1]);
      SetChildText(41, "0");
    }
    CMAVOEventEditor* events = Events();
    CMAVOPaddleEditor* paddles = Paddles();
    if (editMode == kModeEvents && events != nullptr) {
      SetChildText(31, events->GetObjectNameAtPointer());
      SetChildText(41, std::to_string(events->CountObjectsOnPiece()).c_str());
    } else if (editMode == kModePaddles) {
      if (paddles != nullptr) {
        SetChildText(31, paddles->GetPaddleName());
        // A paddle without links shows its count, while no paddle at all shows a blank.
        SetChildText(41, paddles->HasPaddleAtPointer() ? paddles->GetEventLinkCountText().c_str() : " ");
      }
      RefreshLinkLists();
    } else if (editMode == kModeLaneAttributes) {
      CMAVOKel* page = attributeEditorLink->GetTarget();
      // The link was made by name to an object of any class, so the class is tested before the
      // cast.
      if (page != nullptr && CMAVOAttributeEditor::ms_classId != 0 && page->IsA(CMAVOAttributeEditor::ms_classId)) {
        const auto* attributes = static_cast<CMAVOAttributeEditor*>(page);
        SetChildText(31, attributes->GetAttributeName());
        SetChildText(41, std::to_string(attributes->CountAttributeActions()).c_str());
      }
    }
  }
  SetChildText(5, "Piece : ");
  std::snprintf(number, sizeof number, "%u", plugin != nullptr ? plugin->GetCurrentPieceId() : 0u);
  SetChildText(51, number);
}

// ---- View ----------------------------------------------------------------------

void CMAVOPieceEditor::ChangeDistance(f32 delta) {
  f32 distance = viewOffset.y;
  // Where the room's walls stop the view short of the distance, a change
  // starts from where it stands: pulling in moves it at once.
  if (const CZMPluginTrackEditCam* camera = Camera()) {
    // With 800 asked for, 500 shown and a delta of -50, the result before the limits is 450.
    // Counting from 800 would give 750, and the view would not move.
    if (camera->shownDistance > 0.0f && camera->shownDistance < distance) distance = camera->shownDistance;
  }
  distance += delta;
  if (distance < kMinDistance) distance = kMinDistance;
  if (distance > kMaxDistance) distance = kMaxDistance;
  viewOffset = NiPoint3(0.0f, distance, 0.0f);
}

void CMAVOPieceEditor::RotateView(f32 pitchStep, f32 yawStep) {
  yaw += yawStep;
  // A full turn is about 6.28. Yaw jumps to the other end and drops the remainder: 6.20 + 0.10
  // becomes 0, not 0.02.
  if (yaw < 0.0f) yaw = 6.27f;
  if (yaw >= 6.28f) yaw = 0.0f;
  const f32 turned = pitch + pitchStep;
  // A step that would reach straight up or down is refused as a whole, not cut short: at 1.50 a
  // step of 0.10 leaves the pitch at 1.50.
  if (turned > -1.57f && turned < 1.57f) pitch = turned;
}

// ---- Input ---------------------------------------------------------------------

int CMAVOPieceEditor::OnEvent(CAMAVOEvent* event) {
  if (event == nullptr) return 0;
  int pageAnswer = 0;
  // A pending page sees the event first, and its answer ends the handling, so neither the GUI nor
  // the actions below react to the same input.
  if (ForwardToPendingPage(event, &pageAnswer)) return pageAnswer;
  // A handler on the way may delete the clicked item: its id is read first.
  s32 clicked = 0;
  bool back = false;
  if (event->typeId == CMAVOGUIEvent::GetType()) {
    const auto* gui = static_cast<CMAVOGUIEvent*>(event);
    if (gui->code == MAVO_GUI_CLICK && gui->item != nullptr) clicked = gui->item->id;
    back = gui->code == MAVO_GUI_BACK;
  }
  if (CMAVOGUIRoot::OnEvent(event) != 0) return 1;
  if (event->typeId == CMAVOGUIEvent::GetType()) {
    if (back && lightsOpen != 0) CloseLights();
    // Called for GUI events other than clicks too, with an id of 0.
    OnGuiEvent(clicked);
    return 1;
  }
  if (event->typeId != CMAVOPadEvent::GetTypeId()) return 0;
  auto* pad = static_cast<CMAVOPadEvent*>(event);
  // The lights panel finishes closing on the release of the back action, not on its press.
  if (lightsClosing != 0 && pad->source == MAVO_PAD_SOURCE_MAPPING && pad->mapper != nullptr &&
      static_cast<u32>(pad->mapper->id) == MAVO_GUI_GO_BACK && pad->edge == MAVO_PAD_EDGE_RELEASED) {
    LightsClosed();
  }
  if (pad->source == MAVO_PAD_SOURCE_MAPPING) return pad->mapper != nullptr ? HandleAction(pad) : 0;
  return HandleDevice(pad);
}

// The mode, window and zoom actions answer 0 during a test drive. Names that are not known here
// are answered with 1.
int CMAVOPieceEditor::HandleAction(CMAVOPadEvent* event) {
  const CMAVOPadMapper* mapper = event->mapper;
  const bool pressed = event->edge == MAVO_PAD_EDGE_PRESSED;
  const bool released = event->edge == MAVO_PAD_EDGE_RELEASED;
  const bool blocked = testDriving != 0;
  if (PieceEditorNameIs(mapper, "Mode") || PieceEditorNameIs(mapper, "Mode - joypad")) {
    if (blocked) return 0;
    if (pressed) modeHeld = 1;
    if (released) modeHeld = 0;
    return 1;
  }
  if (PieceEditorNameIs(mapper, "Zoom")) return blocked ? 0 : 1;
  if (PieceEditorNameIs(mapper, "Next objects window") || PieceEditorNameIs(mapper, "Next objects window - joypad")) {
    if (blocked) return 0;
    if (pressed) NextWindow();
    return 1;
  }
  if (PieceEditorNameIs(mapper, "Previous objects window") ||
      PieceEditorNameIs(mapper, "Previous objects window - joypad")) {
    if (blocked) return 0;
    if (pressed) PreviousWindow();
    return 1;
  }
  if (PieceEditorNameIs(mapper, "Zoom in")) {
    if (blocked) return 0;
    // Zooming by these actions needs the view drag button to be held.
    if (pressed && viewDragHeld != 0) ChangeDistance(-50.0f);
    return 1;
  }
  if (PieceEditorNameIs(mapper, "Zoom out")) {
    if (blocked) return 0;
    if (pressed && viewDragHeld != 0) ChangeDistance(50.0f);
    return 1;
  }
  if (PieceEditorNameIs(mapper, "Menu")) {
    // Stricter than the test drive check above: an open question, the lights panel or a pending
    // save or load also keeps the menu shut.
    if (IsBusy()) return 0;
    return pressed ? OpenMenu() : 1;
  }
  return 1;
}

int CMAVOPieceEditor::HandleDevice(CMAVOPadEvent* event) {
  // Each path through this method answers 0, so device readings are not claimed even when they
  // were used.
  if (IsBusy()) return 0;
  if (event->deviceKind == MAVO_PAD_KIND_MOUSE) {
    if (event->inputClass == MAVO_PAD_INPUT_BUTTON) {
      if (event->inputIndex == 1) {
        if (event->edge == MAVO_PAD_EDGE_PRESSED) viewDragHeld = 1;
        if (event->edge == MAVO_PAD_EDGE_RELEASED) viewDragHeld = 0;
      }
      return 0;
    }
    if (event->inputClass != MAVO_PAD_INPUT_ANALOGUE || event->axisSet != 2) return 0;
    const s32 x = event->axisX;
    const s32 y = event->axisY;
    const s32 wheel = event->firstValue;
    if (viewDragHeld != 0) {
      // The mouse's vertical movement changes the pitch and its horizontal movement the yaw: 50
      // units across turn the view by 0.5.
      RotateView(static_cast<f32>(y) / 100.0f, static_cast<f32>(x) / 100.0f);
      if (wheel > 0) ChangeDistance(-50.0f);
      if (wheel < 0) ChangeDistance(50.0f);
      return 0;
    }
    // Movement without the drag button or the wheel steps the selection, just like the second
    // stick.
    if (wheel == 0) {
      StickStep(x, y);
      return 0;
    }
    BodgeTrackEditPlugin* plugin = Plugin();
    if (plugin == nullptr) return 0;
    // A step that was not made ends at piece 1, whichever way the wheel was turned.
    if (plugin->StepSelection(wheel < 0 ? -1 : 1) == 0) plugin->SetCurrentPieceId(1);
    const s32 lane = plugin->GetCurrentLane();
    plugin->ResetLane();
    // The event and lane attribute modes work on a chosen lane, so the lane from before the reset
    // is restored for them.
    if (editMode == kModeEvents || editMode == kModeLaneAttributes) plugin->SetCurrentLane(lane);
    SetPaletteType(plugin->GetCurrentPieceTypeId());
    return 0;
  }
  if (event->deviceKind != MAVO_PAD_KIND_PAD || event->inputClass != MAVO_PAD_INPUT_ANALOGUE) return 0;
  const s32 x = event->axisX;
  const s32 y = event->axisY;
  if (event->recordIndex == 0) {
    if (modeHeld != 0) {
      // With Mode held the first stick changes the distance instead of turning the view; a
      // deflection of 100 adds 5 on each event.
      ChangeDistance(static_cast<f32>(y) / 20.0f);
    } else {
      // The vertical axis is negated here, unlike for the mouse. A deflection of 80 turns the view
      // by 0.1 on each event.
      RotateView(y != 0 ? static_cast<f32>(-y) / 800.0f : 0.0f, x != 0 ? static_cast<f32>(x) / 800.0f : 0.0f);
    }
  } else if (event->recordIndex == 1) {
    StickStep(x, y);
  }
  return 0;
}
