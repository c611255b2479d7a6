/*
 * Draws the world around a view camera, either straight to the view or into a texture. Until
 * SetRenderTarget has made a texture, Render points the engine camera at the world's node, lets
 * each CZMCull hide its parent object, draws, and undoes both changes. Once a texture exists,
 * Render only switches on a stage, and RenderToTexture does the drawing when that stage runs.
 * CZMCull never acts by itself: Render calls Cull before the draw and reads wasCulled after it.
 */
#include "game/Camera/CZMGameSubCamera.h"

#include <iterator>

#include "engine/Game/mavogameworld.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/Camera/CZMPluginCameraManager.h"

namespace {

constexpr u32 kRenderTextureSize = 128;

// Whether the point lies well inside (2 % from every edge) the view of
// some camera manager's view camera.
bool SubCameraPointInSomeView(const NiPoint3& point) {
  // Managers without a view or engine camera are passed over, as are views the point cannot be
  // projected into. The limits are exclusive, so x = 0.02 fails and x = 0.03 passes.
  CMAVOKelInstanceIterator it(CZMPluginCameraManager::ms_classId, 0);
  while (CMAVOKel* manager = it.Next()) {
    auto* view = static_cast<CMAVOGameCamera*>(manager->ParentIfClass(CMAVOGameCamera::ms_classId));
    if (view == nullptr || view->GetCamera() == nullptr) continue;
    f32 x = 0.0f;
    f32 y = 0.0f;
    if (!view->GetCamera()->WorldPointToViewport(point, x, y)) continue;
    if (x > 0.02f && x < 0.98f && y > 0.02f && y < 0.98f) return true;
  }
  return false;
}

}  // namespace

MAVO_DEFINE_CREATE(CZMGameSubCamera)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kSubCameraKeywords[] = {{"rendertotexture", CZMGameSubCamera::ScriptRenderToTexture}};
MAVOKelScriptMethod s_subCameraMethods[std::size(kSubCameraKeywords) + 1] = {};

}  // namespace

void CZMGameSubCamera::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGameCamera::ms_classId, s_subCameraMethods);
}

void CZMGameSubCamera::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_subCameraMethods, kSubCameraKeywords);
}

CZMGameSubCamera::CZMGameSubCamera(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGameCamera(parent, registration) {
  ownScene = MAVO_NEW NiNode;
  world = EnclosingWorld();
  if (m_spCamera != nullptr) m_spCamera->SetScene(ownScene);
}

CZMGameSubCamera::~CZMGameSubCamera() {
  // The engine camera must let go of the scene before the own node is released; the base class,
  // which holds that camera, is destroyed only after this body.
  if (m_spCamera != nullptr) m_spCamera->SetScene(nullptr);
  ownScene = nullptr;
  renderTexture = nullptr;
}

// The rectangle is copied, so the caller may pass a local array. A second request before the next
// draw replaces the first.
void CZMGameSubCamera::SetBlur(const f32 rectangle[4], s32 a, s32 b, f32 amount) {
  for (int i = 0; i < 4; ++i) blurRectangle[i] = rectangle[i];
  blurIntegers[0] = a;
  blurIntegers[1] = b;
  blurAmount = amount;
  blurRequested = 1;
}

void CZMGameSubCamera::Render() {
  if (renderTexture != nullptr) {
    // The stage bit makes the engine call PreStage1 and with it RenderToTexture, so the first
    // texture is drawn only after Render has run once.
    enablestage |= MAVO_PRESTAGE1;
    return;
  }
  // Outside a game world there is nothing to draw.
  if (world == nullptr || world->GetNode() == nullptr || m_spCamera == nullptr) {
    blurRequested = 0;
    return;
  }
  m_spCamera->SetScene(world->GetNode());
  {
    // Hiding has to come before the base draw and showing after it. The hidden flag sits on the
    // shared world node, so an object left hidden would be missing from the other views too.
    CMAVOKelInstanceIterator it(CZMCull::ms_classId, 0);
    while (CMAVOKel* cull = it.Next()) static_cast<CZMCull*>(cull)->Cull(this);
  }
  CMAVOGameCamera::Render();
  {
    CMAVOKelInstanceIterator it(CZMCull::ms_classId, 0);
    while (CMAVOKel* object = it.Next()) {
      auto* cull = static_cast<CZMCull*>(object);
      NiAVObject* node = cull->ParentNode();
      // Only nodes found visible are shown again. With two plug-ins under one object, the first
      // hides it and the second then notes wasCulled = 1; the first still shows it again, while
      // the second leaves it alone.
      if (cull->wasCulled == 0 && node != nullptr) node->SetAppCulled(false);
    }
  }
  m_spCamera->SetScene(ownScene);
  blurRequested = 0;
}

int CZMGameSubCamera::RenderToTexture(u32) {
  // All checks come before the render target is changed, so an early return leaves the renderer as
  // it was.
  if (renderTexture == nullptr || targetObject == nullptr || m_spCamera == nullptr) return MAVO_STAGE_CONTINUE;
  if (!SubCameraPointInSomeView(targetObject->GetTranslate())) return MAVO_STAGE_CONTINUE;
  if (world == nullptr || world->GetNode() == nullptr) return MAVO_STAGE_CONTINUE;
  NiRenderer* renderer = m_spCamera->GetRenderer();
  if (renderer == nullptr) return MAVO_STAGE_CONTINUE;
  m_spCamera->SetLODAdjust(5.0f);
  renderer->SetRenderTarget(renderTexture);
  if (m_iClearFlags != 0) {
    renderer->SetBackgroundColor(m_kBackground);
    m_spCamera->ClearViewport(static_cast<u32>(m_iClearFlags));
  }
  m_spCamera->SetScene(world->GetNode());
  m_spCamera->RenderFrame();
  m_spCamera->PresentRendererFrame();
  renderer->SetRenderTarget(nullptr);
  return MAVO_STAGE_CONTINUE;
}

void CZMGameSubCamera::SetRenderTarget(const char* objectName) {
  // Only the first successful call counts. A call that fails on the way leaves renderTexture null,
  // so a later one can try again.
  if (renderTexture != nullptr || objectName == nullptr) return;
  auto* parent = static_cast<CMAVOKelGame*>(ParentIfClass(CMAVOKelGame::ms_classId));
  NiAVObject* parentNode = parent != nullptr ? parent->GetNode() : nullptr;
  if (parentNode == nullptr) return;
  NiAVObject* target = parentNode->FindObjectByName(objectName);
  // The texture is made only for a target that can show it.
  NiNode* node = NiKindCast<NiNode>(target);
  // The texturing property is looked up on the first child of the named node, while targetObject
  // remains the named node itself.
  NiAVObject* first = node != nullptr && node->GetArrayCount() > 0 ? node->GetAt(0) : nullptr;
  if (first == nullptr) return;
  NiTexturingProperty* texturing = nullptr;
  for (auto* entry = first->GetPropertyList().GetHead(); entry != nullptr; entry = entry->GetNext()) {
    NiProperty* property = entry->GetItem();
    if (property != nullptr && property->GetType() == NiProperty::TEXTURING) {
      texturing = static_cast<NiTexturingProperty*>(property);
      break;
    }
  }
  if (texturing == nullptr) return;
  NiRenderedTexture* texture =
      NiRenderedTexture::Create(kRenderTextureSize, kRenderTextureSize, CMAVONDLInterface::Get()->renderer);
  if (texture == nullptr) return;
  renderTexture = texture;
  targetObject = target;
  texturingProperty = texturing;
  NiTexturingPropertyMap* base = texturing->GetMap(NiTexturingProperty::BASE_INDEX);
  // An existing base map keeps its wrap and filter modes and only has its texture exchanged; a new
  // one is made only where the property has none.
  if (base == nullptr) {
    base = MAVO_NEW NiTexturingPropertyMap(nullptr, NiTexturingPropertyMap::WRAP_S_WRAP_T,
                                           NiTexturingPropertyMap::FILTER_NEAREST, 0);
    base->m_sL = 0;
    base->m_sK = -75;
    texturing->SetMap(NiTexturingProperty::BASE_INDEX, base);
  }
  base->m_spTexture = renderTexture.Get();
}

int CZMGameSubCamera::ScriptRenderToTexture(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  const CMAVOString objectName = reader->ReadStringValue();
  static_cast<CZMGameSubCamera*>(reader->GetCurrentObject())->SetRenderTarget(objectName.c_str());
  return 1;
}

// ---- Cull plug-in ----------------------------------------------------------

MAVO_DEFINE_CREATE(CZMCull)

void CZMCull::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, nullptr);
}

CZMCull::CZMCull(CMAVOKelChildList* parent, CMAVOKelRegistration* registration) : CAMAVOPlugin(parent, registration) {
  // With both masks clear the plug-in asks for no stage calls; its work is done from
  // CZMGameSubCamera::Render.
  enablestage = 0;
  propagatestage = 0;
}

CZMCull::~CZMCull() = default;

NiAVObject* CZMCull::ParentNode() const {
  auto* parent = static_cast<CMAVOKelGame*>(const_cast<CZMCull*>(this)->ParentIfClass(CMAVOKelGame::ms_classId));
  return parent != nullptr ? parent->GetNode() : nullptr;
}

void CZMCull::Cull(CMAVOKel* viewCamera) {
  NiAVObject* node = ParentNode();
  if (node == nullptr) return;
  if (node->GetAppCulled()) {
    wasCulled = 1;
    return;
  }
  wasCulled = 0;
  // The view's id is the pass. A passMask of 6 (2 + 4) hides the object in views 1000 and 1001 and
  // leaves it in 1002 and 1003; a null view gives pass 0, which matches no bit.
  const s32 pass = viewCamera != nullptr ? viewCamera->GetId() : 0;
  if (((passMask & kPass1000) != 0 && pass == 1000) || ((passMask & kPass1001) != 0 && pass == 1001) ||
      ((passMask & kPass1002) != 0 && pass == 1002) || ((passMask & kPass1003) != 0 && pass == 1003)) {
    node->SetAppCulled(true);
  }
}
