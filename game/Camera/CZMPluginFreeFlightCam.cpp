/*
 * Plays an animated path from the race world's scene through the game's view. SetPath, reached
 * from the script word, finds the nodes once and holds them by counted pointers. Activate saves
 * the view node's transform and the start tick, Update poses the path for the elapsed time and
 * hands the matching view transform to the manager, and Deactivate writes the saved transform
 * back. Without a path camera, Update does no more than the base's update.
 */
#include "game/Camera/CZMPluginFreeFlightCam.h"

#include <iterator>
#include <string>

#include "NiMain/NiCamera.h"
#include "NiMain/NiNode.h"
#include "NiSystem/Console/NiSystem.h"
#include "engine/Game/mavogamecamera.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/Camera/CZMPluginCameraManager.h"
#include "game/core/ZMWorld.h"

namespace {

constexpr MAVOScriptKeyword kFreeFlightCamKeywords[] = {
    {"path", CZMPluginFreeFlightCam::ScriptPath},
};
// One slot more than there are keywords, so one keyword gives two slots, all zero until
// RegisterWords passes the table on.
MAVOKelScriptMethod s_freeFlightCamMethods[std::size(kFreeFlightCamKeywords) + 1] = {};

}  // namespace

MAVO_DEFINE_CREATE(CZMPluginFreeFlightCam)

void CZMPluginFreeFlightCam::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPluginCamera::ms_classId, s_freeFlightCamMethods);
}

void CZMPluginFreeFlightCam::RegisterWords() {
  // The flag makes repeated calls harmless: the words are registered on the first call only.
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_freeFlightCamMethods, kFreeFlightCamKeywords);
}

CZMPluginFreeFlightCam::CZMPluginFreeFlightCam(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPluginCamera(parent, registration) {}

CZMPluginFreeFlightCam::~CZMPluginFreeFlightCam() = default;

// All three pointers are cleared first, so a lookup that fails part way leaves no node of an
// earlier path in use. The search runs only here and Update does not repeat it, so the world and
// its scene must exist when this is called.
void CZMPluginFreeFlightCam::SetPath(const char* pathName) {
  pathNode = nullptr;
  targetNode = nullptr;
  pathCamera = nullptr;
  if (pathName == nullptr || CZMWorld::ms_classId == 0) return;
  auto* world = static_cast<CZMWorld*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMWorld::ms_classId, 0));
  NiAVObject* scene = world != nullptr ? world->GetNode() : nullptr;
  if (scene == nullptr) return;
  pathNode = scene->FindObjectByName(pathName);
  // For a path named "Fly" this looks for "Fly.Target"; a null result is allowed and only skips
  // the target's updates.
  targetNode = scene->FindObjectByName((std::string(pathName) + ".Target").c_str());
  NiNode* path = NiKindCast<NiNode>(pathNode.Get());
  if (path == nullptr) return;
  // Only direct children are looked at, and the loop does not stop at a match: with two camera
  // children the later one is kept.
  for (u32 i = 0; i < path->GetArrayCount(); ++i) {
    if (NiCamera* camera = NiKindCast<NiCamera>(path->GetAt(i))) pathCamera = camera;
  }
  path->SetSelectiveUpdatePropertyControllers(true);
  if (targetNode != nullptr) targetNode->SetSelectiveUpdatePropertyControllers(true);
}

void CZMPluginFreeFlightCam::Activate(CZMPluginCamera* previous) {
  CMAVOGameCamera* view = GetViewCamera();
  NiAVObject* node = view != nullptr ? view->GetNode() : nullptr;
  if (node != nullptr) {
    keptViewRotation = node->GetRotate();
    keptViewTranslation = node->GetTranslate();
  }
  // Without a view node the kept values are those of an earlier activation, or the identity and
  // origin they start with.
  position = keptViewTranslation;
  startTime = NiGetCurrentTicks();
  CZMPluginCamera::Activate(previous);
}

int CZMPluginFreeFlightCam::Update(u32 argument) {
  CZMPluginCamera::Update(argument);
  if (pathCamera == nullptr) return MAVO_STAGE_CONTINUE;
  // The ticks are subtracted as whole numbers before the conversion, so a large clock value costs
  // the seconds no precision.
  const f32 t = NiTicksToSeconds(NiGetCurrentTicks() - startTime);
  if (targetNode != nullptr) targetNode->UpdateSelectiveDownward(t);
  // This has to come before the path camera's world transform is read below, or the view would
  // show the pose of the previous update.
  if (pathNode != nullptr) pathNode->UpdateSelectiveDownward(t);
  NiCamera* camera = GetViewNiCamera();
  if (camera == nullptr || manager == nullptr) return MAVO_STAGE_CONTINUE;
  // The view's engine camera hangs under the view node with a turn of its
  // own: the node is placed so that the engine camera stands and looks as
  // the path camera does. The node is where every camera puts the view (the
  // visibility spaces, the lens flare and the listener read it there).
  NiTransformRecord nodeToCamera;
  // The engine camera's world transform is node times local, so the node must be path camera times
  // inverse local. With no turns, a local offset of 2 along x inverts to -2, and a path camera at
  // x = 10 puts the node at x = 8.
  camera->GetLocalTransform().Invert(nodeToCamera);
  const NiMatrix3& turn = pathCamera->GetWorldRotate();
  manager->SetViewRotation(turn * nodeToCamera.m_kRotate);
  manager->SetViewTranslation(pathCamera->GetWorldTranslate() + turn.TimesVector(nodeToCamera.m_kTranslate));
  return MAVO_STAGE_CONTINUE;
}

void CZMPluginFreeFlightCam::Deactivate(CZMPluginCamera* next) {
  CMAVOGameCamera* view = GetViewCamera();
  if (view != nullptr && view->GetNode() != nullptr) {
    view->GetNode()->SetRotate(keptViewRotation);
    view->GetNode()->SetTranslate(keptViewTranslation);
    view->StampFrame();
  }
  // The camera's own position goes back too, so the base's deactivation starts from the kept place
  // and not from the path.
  position = keptViewTranslation;
  CZMPluginCamera::Deactivate(next);
}

int CZMPluginFreeFlightCam::ScriptPath(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // The local string keeps the characters alive while SetPath uses the bare pointer.
  const CMAVOString name = reader->ReadStringValue();
  static_cast<CZMPluginFreeFlightCam*>(reader->GetCurrentObject())->SetPath(name.c_str());
  return 1;
}
