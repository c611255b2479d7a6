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
#include "game/core/ZMWorld.h"

namespace {

constexpr MAVOScriptKeyword kFreeFlightCamKeywords[] = {
    {"path", CZMPluginFreeFlightCam::ScriptPath},
};
MAVOKelScriptMethod s_freeFlightCamMethods[std::size(kFreeFlightCamKeywords) + 1] = {};

// The object's world transform from its parent's world transform and its
// own local one (the local one may have changed since the last update).
NiTransformRecord FreshWorldTransform(const NiAVObject* object) {
  const NiTransformRecord& local = object->GetLocalTransform();
  const NiAVObject* parent = object->GetParent();
  if (parent == nullptr) return local;
  const NiTransformRecord& above = parent->GetWorldTransform();
  NiTransformRecord world;
  world.m_kRotate = above.m_kRotate * local.m_kRotate;
  world.m_fScale = above.m_fScale * local.m_fScale;
  world.m_kTranslate = above.m_kTranslate + above.m_kRotate.TimesVector(local.m_kTranslate) * above.m_fScale;
  return world;
}

}  // namespace

CMAVOKel* CZMPluginFreeFlightCam::Create(CMAVOKelChildList* parent) {
  return MAVO_NEW CZMPluginFreeFlightCam(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
}

void CZMPluginFreeFlightCam::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPluginCamera::ms_classId, s_freeFlightCamMethods);
}

void CZMPluginFreeFlightCam::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_freeFlightCamMethods, kFreeFlightCamKeywords);
}

CZMPluginFreeFlightCam::CZMPluginFreeFlightCam(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPluginCamera(parent, registration) {}

CZMPluginFreeFlightCam::~CZMPluginFreeFlightCam() = default;

void CZMPluginFreeFlightCam::SetPath(const char* pathName) {
  pathNode = nullptr;
  targetNode = nullptr;
  pathCamera = nullptr;
  if (pathName == nullptr || CZMWorld::ms_classId == 0) return;
  auto* world = static_cast<CZMWorld*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMWorld::ms_classId, 0));
  NiAVObject* scene = world != nullptr ? world->GetNode() : nullptr;
  if (scene == nullptr) return;
  pathNode = scene->FindObjectByName(pathName);
  targetNode = scene->FindObjectByName((std::string(pathName) + ".Target").c_str());
  NiNode* path = NiKindCast<NiNode>(pathNode.Get());
  if (path == nullptr) return;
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
  if (NiCamera* camera = GetViewNiCamera()) keptCameraTransform = camera->GetLocalTransform();
  position = keptViewTranslation;
  startTime = NiGetCurrentTimeInSec();
  CZMPluginCamera::Activate(previous);
}

int CZMPluginFreeFlightCam::Update(u32 argument) {
  CZMPluginCamera::Update(argument);
  if (pathCamera == nullptr) return MAVO_STAGE_CONTINUE;
  const f32 t = NiGetCurrentTimeInSec() - startTime;
  if (targetNode != nullptr) targetNode->UpdateSelectiveDownward(t);
  if (pathNode != nullptr) pathNode->UpdateSelectiveDownward(t);
  NiCamera* camera = GetViewNiCamera();
  if (camera == nullptr) return MAVO_STAGE_CONTINUE;
  // The engine camera hangs under the view node, which stays where the
  // camera before this one left it: seen from the node, the path camera's
  // world transform is the one the engine camera takes.
  NiTransformRecord above;
  if (camera->GetParent() != nullptr) above = FreshWorldTransform(camera->GetParent());
  NiTransformRecord toNode;
  above.Invert(toNode);
  camera->SetRotate(toNode.m_kRotate * pathCamera->GetWorldRotate());
  camera->SetTranslate(toNode.m_kTranslate +
                       toNode.m_kRotate.TimesVector(pathCamera->GetWorldTranslate()) * toNode.m_fScale);
  if (CMAVOGameCamera* view = GetViewCamera()) view->StampFrame();
  return MAVO_STAGE_CONTINUE;
}

void CZMPluginFreeFlightCam::Deactivate(CZMPluginCamera* next) {
  CMAVOGameCamera* view = GetViewCamera();
  if (view != nullptr && view->GetNode() != nullptr) {
    view->GetNode()->SetRotate(keptViewRotation);
    view->GetNode()->SetTranslate(keptViewTranslation);
    view->StampFrame();
  }
  if (NiCamera* camera = GetViewNiCamera()) camera->SetLocalTransform(keptCameraTransform);
  position = keptViewTranslation;
  CZMPluginCamera::Deactivate(next);
}

int CZMPluginFreeFlightCam::ScriptPath(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  const CMAVOString name = reader->ReadStringValue();
  static_cast<CZMPluginFreeFlightCam*>(reader->GetCurrentObject())->SetPath(name.c_str());
  return 1;
}
