/*
 * Decides which of the cameras placed under this plug-in is current, and passes each change of
 * camera through one routine, SwitchTo. Update takes the race phase and chooses first by the track
 * piece under the followed car, then by the phase, then by the laps done; OnEvent makes its
 * choices from pad presses and releases. Both work on the same state: currentCamera, playerCamera
 * (where RestoreCamera goes back to), pieceCamera with pieceCameraActive, and the playerShown and
 * automaticShown flags. The static helpers look a manager up by the car it follows, so a caller
 * needs only the car. The piece test relies on the names PrepareNames has spread along the track,
 * which Update arranges as soon as a car exists.
 */
#include "game/Camera/CZMPluginCameraManager.h"

#include <cstdio>
#include <cstring>

#include "engine/Controller/MAVOPadEvent.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/Game/mavokelgame.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/AMAVOEvent.h"
#include "engine/System/mavokelregistration.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/Camera/CZMCameraKeySet.h"
#include "game/Camera/CZMPluginCamera.h"
#include "game/Camera/CZMPluginPreviewCam.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/cars/zmcar.h"

namespace {

// The pad mapping ids the manager acts on.
enum : s32 { kMapNextPlayerCamera = 1, kMapNextCar = 2, kMapNextCamera = 3, kMapRearView = 4 };

// An empty name matches nothing, and the length test comes first so that strcmp is not reached for
// it.
bool CameraNameIs(const CMAVOString& name, const char* text) {
  return name.Length() != 0 && std::strcmp(name.c_str(), text) == 0;
}

// One set of hooks serves every manager; SwitchTo tests cameraTrace for null before calling it, so
// leaving it unset is allowed.
ZMCameraManagerHooks s_cameraManagerHooks;

}  // namespace

ZMCameraManagerHooks& ZMGetCameraManagerHooks() { return s_cameraManagerHooks; }

MAVO_DEFINE_CREATE(CZMPluginCameraManager)

void CZMPluginCameraManager::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, nullptr);
}

CZMPluginCameraManager::CZMPluginCameraManager(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
}

CZMPluginCameraManager::~CZMPluginCameraManager() {
  ms_namesPrepared = 0;
  // The cameras go while the manager they report to is still whole.
  DeleteAllChildren();
}

int CZMPluginCameraManager::PostStage1(u32) { return MAVO_STAGE_CONTINUE; }

// ---- Cars ----------------------------------------------------------------

int CZMPluginCameraManager::SetTargetCar(u32 carId) {
  // Only the id is kept. GetTargetCar resolves it on each call, so no car pointer can go stale
  // here, but callers must be ready for null.
  targetCarId = carId;
  return 1;
}

CZMCar* CZMPluginCameraManager::GetTargetCar() const {
  if (CZMCar::ms_classId == 0) return nullptr;
  return static_cast<CZMCar*>(
      CMAVOKelRegistrationManager::Get()->FindById(static_cast<s32>(targetCarId), CZMCar::ms_classId, 0));
}

// Compares each manager's resolved car with the given one and answers the first match; null when
// the car is null or no manager follows it.
CZMPluginCameraManager* CZMPluginCameraManager::FindForCar(CMAVOKel* car) {
  if (car == nullptr || ms_classId == 0) return nullptr;
  CMAVOKelInstanceIterator it(ms_classId, 0);
  while (CMAVOKel* object = it.Next()) {
    auto* manager = static_cast<CZMPluginCameraManager*>(object);
    if (manager->GetTargetCar() == car) return manager;
  }
  return nullptr;
}

CZMPluginCamera* CZMPluginCameraManager::FindCameraOfCar(CMAVOKel* car, const char* cameraName) {
  CZMPluginCameraManager* manager = FindForCar(car);
  return manager != nullptr ? manager->FindCamera(cameraName) : nullptr;
}

// Does nothing while switchingEnabled is 0, which is the state after the end-of-race camera has
// been chosen. RestoreForCar has no such test because RestoreCamera makes its own.
void CZMPluginCameraManager::SelectForCar(CMAVOKel* car, const char* cameraName, s32 playerFlag) {
  CZMPluginCameraManager* manager = FindForCar(car);
  if (manager != nullptr && manager->switchingEnabled != 0) manager->SelectCamera(cameraName, playerFlag);
}

void CZMPluginCameraManager::RestoreForCar(CMAVOKel* car) {
  if (CZMPluginCameraManager* manager = FindForCar(car)) manager->RestoreCamera();
}

int CZMPluginCameraManager::IsCollisionTestOn(CMAVOKel* car) {
  CZMPluginCameraManager* manager = FindForCar(car);
  return manager != nullptr && manager->m_collisionTest != 0 ? 1 : 0;
}

int CZMPluginCameraManager::IsRearViewOn(CMAVOKel* car) {
  CZMPluginCameraManager* manager = FindForCar(car);
  if (manager == nullptr) return 0;
  CZMPluginCamera* rear = FindCameraOfCar(car, "rearcam");
  return rear != nullptr && manager->currentCamera == rear ? 1 : 0;
}

bool CZMPluginCameraManager::HasPreviewKeys() {
  // No key set exists while the race cameras are not registered.
  return CZMCameraKeySet::ms_classId != 0 &&
         CMAVOKelRegistrationManager::Get()->CountInstances(CZMCameraKeySet::ms_classId, 1) > 0;
}

u32 CZMPluginCameraManager::CountManagers() {
  return CMAVOKelRegistrationManager::Get()->CountInstances(ms_classId, 0);
}

// ---- Choosing cameras ----------------------------------------------------

CZMPluginCamera* CZMPluginCameraManager::FindCamera(const char* cameraName) {
  // A child of that name that is not a camera counts as not found, which keeps the cast below
  // valid.
  CMAVOKel* child = FindChildByName(CMAVOString(cameraName));
  if (child == nullptr || !child->IsA(CZMPluginCamera::ms_classId)) return nullptr;
  return static_cast<CZMPluginCamera*>(child);
}

bool CZMPluginCameraManager::IsCurrentNamed(const char* cameraName) const {
  return currentCamera != nullptr && CameraNameIs(currentCamera->name, cameraName);
}

// While the camera named "freeflightcam" is current, choices by name are ignored, including those
// Update makes each frame. SwitchTo, RestoreCamera and NextCamera do not make this test.
void CZMPluginCameraManager::SelectCamera(const char* cameraName, s32 playerFlag) {
  if (IsCurrentNamed("freeflightcam")) return;
  SelectCameraObject(FindCamera(cameraName), playerFlag);
}

void CZMPluginCameraManager::SelectCameraObject(CZMPluginCamera* camera, s32 playerFlag) {
  // Asking for the current camera again leaves the flags alone, so Update can repeat the same
  // choice every frame without effect.
  if (camera == nullptr || camera == currentCamera) return;
  SwitchTo(camera);
  playerShown = playerFlag != 0 ? 1 : 0;
  automaticShown = playerFlag != 0 ? 0 : 1;
}

// Hands over from the current camera to the given one; null or the current camera is a no-op that
// does not even restart timeSinceSwitch. The order matters: the old camera's position and rotation
// are copied first, so the new one starts from the same view, then the old one is deactivated, and
// only then is the new one activated and given its stages. The shown flags are left to the caller.
void CZMPluginCameraManager::SwitchTo(CZMPluginCamera* camera) {
  if (camera == nullptr || camera == currentCamera) return;
  timeSinceSwitch = 0.0f;
  CZMPluginCamera* left = currentCamera;
  if (left != nullptr) {
    switchBlurTimer = 100.0f;
    camera->position = left->position;
    camera->rotation = left->rotation;
    left->SetEnableStage(0);
    left->Deactivate(camera);
    // During a piece camera the camera being left is remembered, so that releasing the rear view
    // can return to it.
    if (pieceCameraActive != 0) pieceCamera = left;
  }
  camera->Activate(left);
  currentCamera = camera;
  camera->SetEnableStage(MAVO_PRESTAGE1 | MAVO_PRESTAGE2 | MAVO_POSTSTAGE2);
  if (s_cameraManagerHooks.cameraTrace != nullptr) {
    // snprintf cuts a long line to the buffer, so long names shorten the trace and do not overrun
    // it.
    char line[160];
    std::snprintf(line, sizeof line, "race: frame %u %s camera \"%s\"", CMAVONDLInterface::Get()->frameCounter,
                  name.c_str() != nullptr ? name.c_str() : "",
                  camera->name.c_str() != nullptr ? camera->name.c_str() : "");
    s_cameraManagerHooks.cameraTrace(line);
  }
}

// Goes back to the piece camera if one is active, even when switching is disabled, and leaves the
// flags as they are. Otherwise it returns to playerCamera and marks the player's view as shown.
// Callers that want the player's camera must clear pieceCameraActive first.
void CZMPluginCameraManager::RestoreCamera() {
  if (pieceCameraActive != 0) {
    SwitchTo(pieceCamera);
    return;
  }
  if (switchingEnabled == 0) return;
  if (playerCamera != nullptr && playerCamera != currentCamera) SwitchTo(playerCamera);
  playerShown = 1;
  automaticShown = 0;
}

// Steps through the sibling cameras from the current one to the next whose playerSelectable fits
// the flag. A player request is refused with 0 while an automatic camera is shown.
int CZMPluginCameraManager::NextCamera(s32 playerFlag) {
  if (playerFlag != 0 && automaticShown != 0) return 0;
  CZMPluginCamera* candidate = currentCamera;
  u32 wraps = 0;
  for (;;) {
    CMAVOKel* next = candidate != nullptr ? candidate->NextSiblingByClass(CZMPluginCamera::ms_classId) : nullptr;
    if (next == nullptr) {
      next = FindChildByClass(CZMPluginCamera::ms_classId);
      ++wraps;
    }
    candidate = static_cast<CZMPluginCamera*>(next);
    if (candidate == nullptr) break;
    if (playerFlag != 0) {
      if (candidate->playerSelectable != 0) {
        playerShown = 1;
        automaticShown = 0;
        playerCamera = candidate;
        break;
      }
    } else if (candidate->playerSelectable == 0) {
      automaticShown = 0;
      playerShown = 0;
      break;
    }
    // Ends the search when no camera fits. With three cameras, the second current and none
    // fitting, it visits 3, 1, 2, 3 and then 1 with wraps at 2; it stops there and switches to the
    // first camera without touching the flags.
    if (wraps > 1) break;
  }
  if (candidate != nullptr) SwitchTo(candidate);
  return 1;
}

int CZMPluginCameraManager::NextTargetCar() {
  ++targetCarId;
  const u32 cars =
      CZMCar::ms_classId != 0 ? CMAVOKelRegistrationManager::Get()->CountInstances(CZMCar::ms_classId, 1) : 0;
  // Car ids run from 1 to the number of cars: with 4 cars, id 4 becomes 5 and wraps to 1. The
  // answer is 1 only on a wrap.
  if (targetCarId > cars) {
    targetCarId = 1;
    return 1;
  }
  return 0;
}

void CZMPluginCameraManager::SetViewRotation(const NiMatrix3& rotation) {
  auto* view = static_cast<CMAVOKelGame*>(ParentIfClass(CMAVOKelGame::ms_classId));
  if (view == nullptr || view->GetNode() == nullptr) return;
  view->GetNode()->SetRotate(rotation);
  view->StampFrame();
}

void CZMPluginCameraManager::SetViewTranslation(const NiPoint3& translation) {
  auto* view = static_cast<CMAVOKelGame*>(ParentIfClass(CMAVOKelGame::ms_classId));
  if (view == nullptr || view->GetNode() == nullptr) return;
  view->GetNode()->SetTranslate(translation);
  view->StampFrame();
}

// ---- Per frame -----------------------------------------------------------

void CZMPluginCameraManager::PrepareNames(CZMCar* car) {
  CZMTrackPieceInstance* start = car->GetTrackPiece();
  if (start == nullptr) return;
  // The walk follows lane 0 and ends at an open end, back at the car's
  // piece, or at the first piece it reaches a second time (a loop that
  // does not pass the car's piece); it can visit each placed piece once.
  const u32 limit = CMAVOKelRegistrationManager::Get()->CountInstances(CZMTrackPieceInstance::ms_classId, 1) + 1;
  auto** visited =
      static_cast<CZMTrackPieceInstance**>(MAVOAlloc(sizeof(CZMTrackPieceInstance*) * limit, __LINE__, __FILE__));
  if (visited == nullptr) return;
  u32 count = 0;
  CMAVOString carried;
  bool carry = false;
  CZMTrackPieceInstance* piece = start;
  while (piece != nullptr && count < limit) {
    visited[count++] = piece;
    const CMAVOString& own = piece->cameraName;
    if (own.Length() != 0) {
      carry = false;
      // Names starting with 'j' and the name "end" hold for their own piece only, and stop any
      // name carried so far.
      if (own.c_str()[0] != 'j' && !CameraNameIs(own, "end")) {
        carry = true;
        carried = own;
      }
    } else {
      const s32 typeId = piece->GetPieceTypeId();
      // Unnamed pieces with an odd type id from 4501 to 4999 get a loop camera: 4599 gives
      // "loopcamright", 4601 gives "loopcam". The piece after it on every lane becomes "end",
      // replacing any name it had.
      if ((typeId & 1) != 0 && typeId >= 4501 && typeId <= 4999) {
        piece->cameraName = CMAVOString(typeId <= 4600 ? "loopcamright" : "loopcam");
        const s32 lanes = piece->GetPiece() != nullptr ? piece->GetPiece()->GetNumberOfLanes() : 0;
        for (s32 lane = 0; lane < lanes; ++lane) {
          if (CZMTrackPieceInstance* next = piece->GetNextInstance(lane)) next->cameraName = CMAVOString("end");
        }
      }
    }
    // A carried name wins over the loop name just given, but the "end" set on the next piece still
    // stops the carry there.
    if (carry) piece->cameraName = carried;
    CZMTrackPieceInstance* next = piece->GetNextInstance(0);
    for (u32 i = 0; next != nullptr && i < count; ++i) {
      if (visited[i] == next) next = nullptr;
    }
    piece = next;
  }
  MAVOFree(visited);
}

int CZMPluginCameraManager::Update(u32 phase) {
  CZMCar* car = GetTargetCar();
  if (ms_namesPrepared == 0 && car != nullptr) {
    ms_namesPrepared = 1;
    // The light numbering is left alone: lights made later must not take
    // the numbers of lights still alive.
    PrepareNames(car);
  }
  // Pausing returns before pieceCameraActive is cleared, so the camera state survives the pause;
  // the stages are passed on again at the first update in another phase.
  if (phase == CZMContextGame::StatePaused()) {
    propagatestage = 0;
    return MAVO_STAGE_CONTINUE;
  }
  propagatestage = MAVO_PRESTAGE1 | MAVO_PRESTAGE2 | MAVO_POSTSTAGE2;
  // Cleared on every update and set again only if the piece below still asks for a camera. This
  // also makes RestoreCamera at an "end" piece choose the player's camera.
  pieceCameraActive = 0;

  if (car != nullptr && car->carState != CZMCar::kStateCrashed && car->GetTrackPiece() != nullptr &&
      car->GetTrackPiece()->cameraName.Length() != 0) {
    const CMAVOString pieceName = car->GetTrackPiece()->cameraName;
    CZMPluginCamera* rear = FindCamera("rearcam");
    if (CameraNameIs(pieceName, "end") && currentCamera != rear) {
      RestoreCamera();
    } else {
      const f32 ratio = car->speed / car->topSpeed;
      CZMPluginCamera* camera = FindCamera(pieceName.c_str());
      // The range includes its low end and excludes its high end. With the default 0 to 1.2, a
      // speed of 60 against a top speed of 100 gives 0.6 and passes. Outside the range the current
      // camera simply stays.
      if (camera != nullptr && camera->speedRangeLow <= ratio && ratio < camera->speedRangeHigh) {
        pieceCameraActive = 1;
        pieceCamera = camera;
        // While the rear view is held the piece camera is only recorded, and the release in
        // OnEvent switches to it.
        if (rear == nullptr || currentCamera != rear) {
          SwitchTo(camera);
          automaticShown = 1;
          playerShown = 0;
        }
      }
    }
  }

  if (phase == CZMContextGame::StateStart()) {
    ms_previewFinished = 0;
    switchingEnabled = 1;
    switchBlurTimer = 100.0f;
    endRaceDelay = 10.0f;
    // Drops what the piece test above may have just chosen, so the start cameras are selected from
    // a clean state.
    pieceCameraActive = 0;
    pieceCamera = nullptr;
    if (CMAVOKel* view = ParentIfClass(CMAVOKel::ms_classId)) view->SetEnableStage(MAVO_PRESTAGE2);
    // The iterator goes by class, not through this manager's children, and ends any hand-over
    // still running.
    CMAVOKelInstanceIterator it(CZMPluginCamera::ms_classId, 1);
    while (CMAVOKel* object = it.Next()) {
      auto* camera = static_cast<CZMPluginCamera*>(object);
      if (camera->transitionActive != 0) camera->EndSmoothTransition();
    }
  }

  CZMContextGame* race = CZMContextGame::Get();
  if (phase == CZMContextGame::StatePreview() || phase == CZMContextGame::StateStart()) {
    if (HasPreviewKeys()) {
      const u32 raceType = race != nullptr ? race->GetRaceType() : 0;
      // The preview flight is used only with a single manager and outside the demo race type;
      // otherwise the start camera is selected and snapped on each update.
      if (CountManagers() == 1 && raceType != ZM_RACETYPE_DEMO) {
        SelectCamera("previewcam", 0);
        // Without the race cameras registered the preview never finishes.
        if (IsCurrentNamed("previewcam") && CZMPluginPreviewCam::ms_classId != 0 &&
            CZMPluginPreviewCam::CameraFinished(currentCamera) != 0) {
          ms_previewFinished = 1;
        }
      } else {
        SelectCamera("startracecam2", 0);
        if (currentCamera != nullptr) currentCamera->Snap();
      }
    } else {
      SelectCamera("precountdowncam", 0);
    }
  } else if (phase == CZMContextGame::StateCountdown()) {
    if (HasPreviewKeys()) {
      // With a counter running 3, 2, 1 this shows "startracecam2" for 3 and 2 and "startracecam"
      // for 1.
      SelectCamera(race != nullptr && race->counter > 1 ? "startracecam2" : "startracecam", 0);
    } else {
      SelectCamera("startracecam2", 0);
    }
    // Makes the first racing update do its one-time setup again; the return also skips the lap
    // test.
    racingStarted = 0;
    return MAVO_STAGE_CONTINUE;
  } else if (phase == CZMContextGame::StateRacing()) {
    if (racingStarted == 0) {
      // Must be cleared before NextCamera(1), which refuses to act while an automatic camera is
      // shown.
      automaticShown = 0;
      playerShown = 1;
      NextCamera(1);
      if (currentCamera != nullptr) currentCamera->Snap();
      racingStarted = 1;
      playerCamera = currentCamera;
    }
    if (currentCamera != nullptr && currentCamera->replayCamera != 0) {
      timeSinceSwitch += CMAVONDLInterface::Get()->frameTime;
      if (timeSinceSwitch > currentCamera->holdTime) {
        // Without this RestoreCamera would go to the piece camera and not to the player's.
        pieceCameraActive = 0;
        RestoreCamera();
      }
    }
  }

  if (car != nullptr && race != nullptr && race->raceDefinition != nullptr) {
    // lapCount is one ahead of the laps completed: in a 3-lap race, 4 means 3 done. Zero or less
    // gives 0, as a negative value would turn into a huge unsigned number and end the race at
    // once.
    const u32 lapsDone = car->lapCount <= 0 ? 0u : static_cast<u32>(car->lapCount - 1);
    if (lapsDone >= race->raceDefinition->GetLaps()) {
      // The delay, set to 10 in the start phase, runs down by frame time before the end camera is
      // chosen. Disabling switching afterwards blocks SelectForCar and the rear view, while the
      // direct SelectCamera call here goes on working.
      if (endRaceDelay > 0.0f) {
        endRaceDelay -= CMAVONDLInterface::Get()->frameTime;
      } else {
        SelectCamera("endracecam", 0);
        switchingEnabled = 0;
      }
    }
  }
  return MAVO_STAGE_CONTINUE;
}

int CZMPluginCameraManager::OnEvent(CAMAVOEvent* event) {
  CZMContextGame* race = CZMContextGame::Get();
  if (race != nullptr && race->phase == CZMContextGame::StatePaused()) return 1;
  if (event == nullptr || event->typeId != CMAVOPadEvent::GetTypeId()) return 1;
  auto* pad = static_cast<CMAVOPadEvent*>(event);
  if (pad->source != MAVO_PAD_SOURCE_MAPPING || pad->mapper == nullptr) return 1;
  const s32 mapping = pad->mapper->GetId();
  CZMPluginCamera* rear = FindCamera("rearcam");
  if (pad->edge == MAVO_PAD_EDGE_PRESSED) {
    // Matched by the mapping's name and not its id, so it toggles in addition to whatever the
    // switch does.
    if (CameraNameIs(pad->mapper->GetName(), "collisiontest")) m_collisionTest = m_collisionTest != 0 ? 0 : 1;
    switch (mapping) {
      case kMapNextPlayerCamera:
        NextCamera(1);
        break;
      case kMapNextCar:
        NextTargetCar();
        break;
      case kMapNextCamera:
        NextCamera(0);
        break;
      case kMapRearView: {
        CZMCar* car = GetTargetCar();
        if (car != nullptr && car->carState != CZMCar::kStateCrashed && switchingEnabled != 0 && race != nullptr &&
            race->phase == CZMContextGame::StateRacing() && rear != nullptr && currentCamera != rear) {
          SwitchTo(rear);
          // Marks the rear view as automatic, so NextCamera(1) is refused until the button is
          // released.
          automaticShown = 1;
          playerShown = 0;
        }
        break;
      }
      default:
        break;
    }
  } else if (pad->edge == MAVO_PAD_EDGE_RELEASED && mapping == kMapRearView && rear != nullptr &&
             currentCamera == rear) {
    if (pieceCameraActive != 0) {
      SwitchTo(pieceCamera);
      automaticShown = 1;
      playerShown = 0;
    } else {
      RestoreCamera();
    }
  }
  return 1;
}
