/*
 * Builds an engine camera under a node of its own, renders the enclosing world through it in the
 * render stage, and keeps the frustum in proportion to the viewport. The constructor decides
 * whether the camera can work: only then does it set the engine camera, and the methods that use
 * that pointer test it first. The frustum and viewport keywords store their value and then refit,
 * so line order matters: a pixel viewport needs the display size, and a fit uses the pixel ratio
 * in force at that moment.
 */
#include "engine/Game/mavogamecamera.h"

#include <cmath>
#include <iterator>

#include "NiSystem/Console/NiSystem.h"
#include "engine/Game/mavogameworld.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/NDL/MAVONDLScriptOperators.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

// 0.5 wide and 0.375 high, a 4:3 shape. The near plane of 10 is already above the 0.35 that
// ClampNear demands for a far plane of 3500.
const NiCameraFrustum kDefaultFrustum{-0.25f, 0.25f, 0.1875f, -0.1875f, 10.0f, 3500.0f};
// The order is left, right, top, bottom; top is 1 and bottom 0, so the fractions grow upwards.
const NiRect kWholeScreen{0.0f, 1.0f, 1.0f, 0.0f};

// The cast is unchecked: it relies on this class's keywords being run with a game camera as the
// current object.
CMAVOGameCamera* GameCameraCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOGameCamera*>(reader->GetCurrentObject());
}

// The near plane at least a ten-thousandth of the far plane and at least
// 0.1, so the depth range stays usable.
NiCameraFrustum ClampNear(NiCameraFrustum frustum) {
  // A far plane of 3500 gives a lower limit of 0.35; one of 500 would give 0.05, so 0.1 wins. fmax
  // also replaces a NaN near plane with the limit.
  frustum.m_fNear = std::fmax(frustum.m_fNear, std::fmax(frustum.m_fFar / 10000.0f, 0.1f));
  return frustum;
}

bool Finite(const NiCameraFrustum& f) {
  return std::isfinite(f.m_fLeft) && std::isfinite(f.m_fRight) && std::isfinite(f.m_fTop) &&
         std::isfinite(f.m_fBottom) && std::isfinite(f.m_fNear) && std::isfinite(f.m_fFar);
}

}  // namespace

MAVO_DEFINE_CREATE(CMAVOGameCamera)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kGameCameraKeywords[] = {
    {"frustum", CMAVOGameCamera::ScriptFrustum},
    {"viewport", CMAVOGameCamera::ScriptViewport},
    {"pixelviewport", CMAVOGameCamera::ScriptPixelViewport},
    {"background", CMAVOGameCamera::ScriptBackground},
    {"clear", CMAVOGameCamera::ScriptClear},
    {"pixelratiox", CMAVOGameCamera::ScriptPixelRatioX},
};
MAVOKelScriptMethod s_gameCameraMethods[std::size(kGameCameraKeywords) + 1] = {};

}  // namespace

void CMAVOGameCamera::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelGame::ms_classId, s_gameCameraMethods);
}

void CMAVOGameCamera::RegisterWords() {
  static const MAVOScriptConstant kConstants[] = {
      {"horizontal", kFitHorizontal},   {"vertical", kFitVertical},       {"clear_backbuffer", kClearBackbuffer},
      {"clear_stencil", kClearStencil}, {"clear_zbuffer", kClearZBuffer},
  };
  MAVORegisterScriptWords(s_gameCameraMethods, kGameCameraKeywords, kConstants);
}

CMAVOGameCamera::CMAVOGameCamera(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelGame(parent, registration) {
  CMAVOGameWorld* world = EnclosingWorld();
  NiNode* parentNode = ParentNode();
  // Outside a world, or without a node to hang under, the camera stays
  // without node and engine camera and never renders.
  if (world == nullptr || world->GetNode() == nullptr || parentNode == nullptr) return;
  // The local references keep both new objects alive until the scene graph and the members hold
  // them.
  NiRefPtr<NiNode> node = MAVO_NEW NiNode;
  NiRefPtr<CMAVONiCamera> camera = MAVO_NEW CMAVONiCamera;
  camera->SetViewFrustum(ClampNear(kDefaultFrustum));
  camera->FlagScreenPolygonsChanged();
  camera->SetViewPort(kWholeScreen);
  camera->SetRenderer(CMAVONDLInterface::Get()->renderer);
  camera->SetScene(world->GetNode());
  // Looks along the node's +y axis with +z up and +x to the right.
  NiMatrix3 rotation;
  // The columns are the view direction, the up direction and the right direction, in that order.
  rotation.SetColumns(NiPoint3(0.0f, 1.0f, 0.0f), NiPoint3(0.0f, 0.0f, 1.0f), NiPoint3(1.0f, 0.0f, 0.0f));
  camera->SetRotate(rotation);
  parentNode->AddChild(node);
  node->AddChild(camera);
  // The node was hung by hand above, so this only records it and stamps the frame.
  SetNode(node);
  m_spCamera = camera;
  SetEnableStage(MAVO_PRESTAGE2);
}

CMAVOGameCamera::~CMAVOGameCamera() {
  if (NiNode* node = NiKindCast<NiNode>(m_spNode)) {
    // The parent test leaves the camera alone if it has since been moved under some other node.
    if (m_spCamera != nullptr && m_spCamera->GetParent() == node) node->RemoveChild(m_spCamera);
  }
  m_spCamera = nullptr;
}

int CMAVOGameCamera::PreStage2(u32) {
  Render();
  return MAVO_STAGE_CONTINUE;
}

void CMAVOGameCamera::Render() {
  if (m_spCamera == nullptr) return;
  // The display's renderer may have been replaced since the camera was made
  // (a second renderer line): the old one's command pipe is gone, so the
  // camera draws with the current one, or not at all without one.
  NiRenderer* renderer = CMAVONDLInterface::Get()->renderer;
  // A camera that has no renderer of its own is not given one here, so it stays inert even when
  // the display gets a renderer later.
  if (m_spCamera->GetRenderer() != nullptr && m_spCamera->GetRenderer() != renderer) m_spCamera->SetRenderer(renderer);
  if (renderer == nullptr || m_spCamera->GetRenderer() == nullptr) return;
  const f32 start = NiGetCurrentTimeInSec();
  // The colour is handed over right before the clear, so cameras that share the renderer each
  // clear with their own. Flags of 0 skip both steps.
  if (m_iClearFlags != 0) {
    renderer->SetBackgroundColor(m_kBackground);
    m_spCamera->ClearViewport(static_cast<u32>(m_iClearFlags));
  }
  const NiRect& port = m_spCamera->GetViewPort();
  // An empty viewport skips only the scene; the time is still recorded.
  if (port.m_left - port.m_right != 0.0f && port.m_top - port.m_bottom != 0.0f) m_spCamera->RenderScene();
  m_fRenderTime = NiGetCurrentTimeInSec() - start;
}

void CMAVOGameCamera::SetFrustum(const NiCameraFrustum& frustum) {
  if (m_spCamera == nullptr) return;
  m_spCamera->SetViewFrustum(ClampNear(frustum));
  m_spCamera->FlagScreenPolygonsChanged();
}

void CMAVOGameCamera::FitFrustumToViewport() {
  // Keeps the extent along the fit axis and derives the other from it. On a 640 x 480 display with
  // full viewport, aspect correction 1 and pixel ratio 1, the horizontal fit of the default
  // frustum gives k = 480 / 640 = 0.75 and half = 0.25, so top and bottom become 0.1875 and
  // -0.1875. The derived extent is centred on zero, so an off-centre frustum loses its offset on
  // that axis.
  if (m_spCamera == nullptr) return;
  const CMAVONDLInterface* display = CMAVONDLInterface::Get();
  const f32 width = f32(display->width);
  const f32 height = f32(display->height);
  const f32 aspect = display->GetAspectCorrection();
  const NiRect& port = m_spCamera->GetViewPort();
  const f32 across = port.m_right - port.m_left;
  const f32 up = port.m_top - port.m_bottom;
  // Such a viewport draws nothing; the frustum stays writable.
  if (across == 0.0f || up == 0.0f) return;
  NiCameraFrustum frustum = m_spCamera->GetViewFrustum();
  // The axis comes unchecked from the script; every value other than kFitVertical is fitted
  // horizontally.
  if (m_iFitAxis == kFitVertical) {
    const f32 k = (across * width * aspect) / (up * height * m_fPixelRatioX);
    const f32 half = (frustum.m_fTop - frustum.m_fBottom) * 0.5f;
    frustum.m_fLeft = -k * half;
    frustum.m_fRight = k * half;
  } else {
    const f32 k = (up * height * m_fPixelRatioX) / (across * width * aspect);
    const f32 half = (frustum.m_fRight - frustum.m_fLeft) * 0.5f;
    frustum.m_fBottom = -k * half;
    frustum.m_fTop = k * half;
  }
  // A display without a size (or a pixel ratio of 0 on the vertical fit)
  // gives no usable extent.
  if (!Finite(frustum)) return;
  SetFrustum(frustum);
}

void CMAVOGameCamera::CreateNode() {
  // A replacement node would leave the engine camera hanging under the discarded one. An inert
  // camera has nothing to lose and gets a plain node from the base.
  if (m_spCamera != nullptr) return;
  CMAVOKelGame::CreateNode();
}

int CMAVOGameCamera::WriteScript(CMAVOKelScriptWriter* writer) {
  CMAVOKelGame::WriteScript(writer);
  WriteCamera(writer);
  return 1;
}

void CMAVOGameCamera::WriteCamera(CMAVOKelScriptWriter* writer) {
  // A camera that can never render writes no camera lines either.
  if (m_spCamera == nullptr || m_spCamera->GetRenderer() == nullptr) return;
  // The frustum goes first: when the lines are read back, the viewport line refits it to the
  // viewport that is finally in force.
  writer->WriteKey("frustum");
  writer->WriteInt(m_iFitAxis);
  *writer << m_spCamera->GetViewFrustum();
  writer->WriteKey("viewport");
  *writer << m_spCamera->GetViewPort();
}

// ---- Script words -----------------------------------------------------------

int CMAVOGameCamera::ScriptFrustum(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  const s32 axis = reader->ReadInt();
  reader->ReadComma();
  NiCameraFrustum frustum;
  *reader >> frustum;
  CMAVOGameCamera* camera = GameCameraCurrent(reader);
  camera->m_iFitAxis = axis;
  // Stored before the fit, which starts from the camera's current frustum. On a horizontal fit the
  // top and bottom just read are then replaced.
  camera->SetFrustum(frustum);
  camera->FitFrustumToViewport();
  return 1;
}

int CMAVOGameCamera::ScriptViewport(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  NiRect port;
  *reader >> port;
  CMAVOGameCamera* camera = GameCameraCurrent(reader);
  if (camera->m_spCamera == nullptr) return 1;
  camera->m_spCamera->SetViewPort(port);
  camera->FitFrustumToViewport();
  return 1;
}

int CMAVOGameCamera::ScriptPixelViewport(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  NiRect port;
  *reader >> port;
  CMAVOGameCamera* camera = GameCameraCurrent(reader);
  const CMAVONDLInterface* display = CMAVONDLInterface::Get();
  // Guards the divisions below; the numbers have been read by now, so the reader is past them.
  if (display->width == 0 || display->height == 0) {
    reader->ReportError(reader->GetCursor(), "A display size (a renderer line) before pixelviewport");
    return 1;
  }
  if (camera->m_spCamera == nullptr) return 1;
  const f32 width = f32(display->width);
  const f32 height = f32(display->height);
  // On a 640 x 480 display, left 0, right 320, top 480 and bottom 240 become 0, 0.5, 1 and 0.5,
  // the upper left quarter.
  camera->m_spCamera->SetViewPort(
      NiRect(port.m_left / width, port.m_right / width, port.m_top / height, port.m_bottom / height));
  camera->FitFrustumToViewport();
  return 1;
}

int CMAVOGameCamera::ScriptBackground(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  *reader >> GameCameraCurrent(reader)->m_kBackground;
  return 1;
}

int CMAVOGameCamera::ScriptClear(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  GameCameraCurrent(reader)->m_iClearFlags = reader->ReadInt();
  return 1;
}

int CMAVOGameCamera::ScriptPixelRatioX(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // Nothing is refitted here; the value counts from the next frustum or viewport line on.
  GameCameraCurrent(reader)->m_fPixelRatioX = reader->ReadFloat();
  return 1;
}
