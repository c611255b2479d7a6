/*
 * Draws a game camera's scene in a GUI rectangle from the item's pre-stage. PreStage2 resolves the
 * target name to an owned reference, RenderView sets the viewport and frustum and renders, and
 * PreStage2 then puts the renderer's camera data back. SetTarget only stores the name and drops
 * the reference; the lookup waits for the next PreStage2.
 */
#include "engine/Gui/MAVOGUICamera.h"

#include <algorithm>
#include <iterator>

#include "engine/Game/mavogamecamera.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptArgs.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"

namespace {

// The near plane raised to at least far / 10000 and at least 0.1.
f32 RaisedNear(const NiCameraFrustum& frustum) {
  // The largest bound wins: with a near plane of 0.01, a far plane of 5000 gives 0.5 and one of
  // 500 gives 0.1, since 0.05 is below the floor.
  return std::max(std::max(frustum.m_fNear, frustum.m_fFar / 10000.0f), 0.1f);
}

}  // namespace

MAVO_DEFINE_CREATE(CMAVOGUICamera)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kGUICameraKeywords[] = {{"target", CMAVOGUICamera::ScriptTarget}};
MAVOKelScriptMethod s_guiCameraMethods[std::size(kGUICameraKeywords) + 1] = {};

}  // namespace

void CMAVOGUICamera::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUIPoly::ms_classId, s_guiCameraMethods);
}

void CMAVOGUICamera::RegisterWords() { MAVORegisterScriptWords(s_guiCameraMethods, kGUICameraKeywords); }

int CMAVOGUICamera::ScriptTarget(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString name;
  if (MAVOReadArgString(reader, name))
    static_cast<CMAVOGUICamera*>(reader->GetCurrentObject())->SetTarget(name.c_str());
  return 1;
}

CMAVOGUICamera::CMAVOGUICamera(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUIPoly(parent, registration) {}

void CMAVOGUICamera::SetTarget(const char* name) {
  target = CMAVOString(name != nullptr ? name : "");
  DeleteOwnedReferences();
}

int CMAVOGUICamera::PreStage2(u32 argument) {
  // An owned reference means the name was already resolved, so the tree search runs only while
  // there is none.
  CMAVOKelReference* reference = FirstOwnedReference();
  if (reference == nullptr) {
    if (target.Length() == 0) return CMAVOGUIPoly::PreStage2(argument);
    CMAVOKel* root = CMAVOKelSystem::Get()->root;
    CMAVOKel* found = root != nullptr ? root->FindByName(target) : nullptr;
    // Only a game camera can be shown: an object of another class under
    // that name counts as not found.
    if (found == nullptr || !found->IsA(CMAVOGameCamera::ms_classId)) return CMAVOGUIPoly::PreStage2(argument);
    reference = CreateReference(found);
    if (reference == nullptr) return 0;
  }
  CMAVOKel* object = reference->GetTarget();
  if (object == nullptr) {
    // The camera was deleted: nothing this frame, a new lookup the next.
    delete reference;
    return 0;
  }
  // A view cut to nothing draws nothing and leaves the renderer as it is.
  if (!RenderView(static_cast<CMAVOGameCamera*>(object))) return 0;

  // Rendering the view leaves the game camera's data in the renderer; items drawn next need the
  // full-display viewport again.
  if (NiRenderer* renderer = CMAVONDLInterface::Get()->renderer) {
    renderer->SetCameraData(NiPoint3(0.0f, 0.0f, 0.0f), NiPoint3(0.0f, 1.0f, 0.0f), NiPoint3(0.0f, 0.0f, 1.0f),
                            NiPoint3(1.0f, 0.0f, 0.0f), NiCameraFrustum(-1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 10.0f),
                            NiRect(0.0f, 1.0f, 1.0f, 0.0f));
  }
  return 0;
}

bool CMAVOGUICamera::RenderView(CMAVOGameCamera* camera) {
  CMAVONiCamera* niCamera = camera->GetCamera();
  if (niCamera == nullptr) return true;
  const CMAVONDLInterface* display = CMAVONDLInterface::Get();
  const f32 W = static_cast<f32>(display->width);
  const f32 H = static_cast<f32>(display->height);
  f32 L = screenRect.x;
  f32 R = screenRect.x + screenRect.w;
  f32 T = screenRect.y;
  f32 B = screenRect.y + screenRect.h;

  if (L >= 0.0f && R <= W && T >= 0.0f && B <= H) {
    // Viewport fractions count from the bottom while the item's y runs down: on a display 600 high
    // a top of 150 becomes 0.75.
    niCamera->SetViewPort(NiRect(L / W, R / W, (H - T) / H, (H - B) / H));
    camera->FitFrustumToViewport();
    camera->Render();
    return true;
  }

  // Kept because the cut is for this frame only; the camera's own sides are put back after the
  // render.
  const NiCameraFrustum saved = niCamera->GetViewFrustum();
  NiCameraFrustum cut = saved;
  if (L < 0.0f) {
    // The share of the rectangle off the display is the share of the frustum cut: x from -100 to
    // 300 drops a quarter, so a frustum of -1 to 1 starts at -0.5.
    cut.m_fLeft = cut.m_fLeft + (cut.m_fRight - cut.m_fLeft) * (-L / (R - L));
    L = 0.0f;
  }
  if (R > W) {
    // L is already 0 if the left was cut, matching the narrowed frustum: -100 to 900 on a width of
    // 800 cuts a tenth, then a ninth of what is left, giving -0.8 to 0.8.
    cut.m_fRight = cut.m_fRight - (cut.m_fRight - cut.m_fLeft) * ((R - W) / (R - L));
    R = W - 1.0f;
  }
  if (T < 0.0f) {
    cut.m_fTop = cut.m_fTop + (cut.m_fBottom - cut.m_fTop) * (-T / (B - T));
    T = 0.0f;
  }
  if (B > H) {
    cut.m_fBottom = cut.m_fBottom - (cut.m_fBottom - cut.m_fTop) * ((B - H) / (B - T));
    B = H - 1.0f;
  }
  // Cut to nothing (or wholly off the display): no draw, frustum untouched.
  if (!(cut.m_fLeft < cut.m_fRight) || !(cut.m_fTop > cut.m_fBottom)) return false;

  niCamera->SetViewPort(NiRect(L / W, R / W, (H - T) / H, (H - B) / H));
  cut.m_fNear = RaisedNear(cut);
  niCamera->SetViewFrustum(cut);
  niCamera->FlagScreenPolygonsChanged();
  camera->FitFrustumToViewport();
  camera->Render();

  NiCameraFrustum restored = saved;
  // The sides return to the saved ones, but the near plane keeps its raised value.
  restored.m_fNear = RaisedNear(saved);
  niCamera->SetViewFrustum(restored);
  niCamera->FlagScreenPolygonsChanged();
  return true;
}

int CMAVOGUICamera::WriteScript(CMAVOKelScriptWriter* writer) {
  CMAVOGUIPoly::WriteScript(writer);
  if (target.Length() != 0) {
    writer->WriteKey("target");
    writer->WriteStringObject(target);
  }
  return 1;
}
