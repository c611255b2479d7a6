/*
 * Turns two script words into a fog texture projected onto nodes of the room. ScriptFogMap leads
 * to MakeFogMap, which builds the effect, ties it to a node found in the world and measures the
 * fog box. AttachOther extends that same effect to a further node, so `FogMap` has to come before
 * `AttachOther` in a script.
 */
#include "game/SceneEffects/ZMFog.h"

#include <iterator>

#include "NiMain/NiSourceTexture.h"
#include "NiMain/NiTexturingProperty.h"
#include "engine/ResManager/MAVOResourceInstanceTexture.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/SceneEffects/ZMPVSSpace.h"
#include "platform/os/os.h"

namespace {

// Turns a null c_str() into "", so that the lookups and debug lines get a valid string.
const char* FogNameOf(const CMAVOString& name) { return name.c_str() != nullptr ? name.c_str() : ""; }

// The named object of the world's scene when it can hold an effect; a
// debug line when it is there but is no node.
NiNode* FindEffectNode(const char* name) {
  NiAVObject* object = ZMPVSSpace::FindInWorld(name);
  if (object == nullptr) return nullptr;
  NiNode* node = NiKindCast<NiNode>(object);
  if (node == nullptr) OSReport("Fog: '%s' is no node and cannot be fogged\n", name);
  return node;
}

NiTexture* LoadTexture(const char* name) {
  CMAVOResourceManager* manager = CMAVOResourceManager::Get();
  if (manager == nullptr) return nullptr;
  auto* resource = static_cast<CMAVOResourceInstanceTexture*>(
      manager->FindOrLoadResource(CMAVOResourceInstanceTexture::ms_classId, name));
  NiTexture* texture = resource != nullptr ? resource->GetTexture() : nullptr;
  if (texture == nullptr) return nullptr;
  // A file texture not read yet (no renderer has prepared it) is read now;
  // the last fall-back gives an empty texture for a file that is not there.
  auto* source = NiKindCast<NiSourceTexture>(texture);
  if (source != nullptr && source->GetWidth() == 0 && source->GetPixelData() == nullptr) {
    source->LoadPixelDataFromFile();
  }
  // A width of 0 after the read means that there is no picture, and null lets MakeFogMap report
  // it.
  return texture->GetWidth() != 0 ? texture : nullptr;
}

}  // namespace

MAVO_DEFINE_CREATE(ZMFog)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kFogKeywords[] = {{"FogMap", ZMFog::ScriptFogMap},
                                              {"AttachOther", ZMFog::ScriptAttachOther}};
// InitScript hands the table over without a length, so one zeroed entry more than there are
// keywords is kept at its end.
MAVOKelScriptMethod s_fogMethods[std::size(kFogKeywords) + 1] = {};

}  // namespace

void ZMFog::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelGame::ms_classId, s_fogMethods);
}

void ZMFog::RegisterWords() { MAVORegisterScriptWords(s_fogMethods, kFogKeywords); }

ZMFog::ZMFog(CMAVOKelChildList* parent, CMAVOKelRegistration* registration) : CMAVOKelGame(parent, registration) {
  enablestage = 0;
  propagatestage = 0;
}

void ZMFog::MakeFogMap(const char* textureName) {
  NiNode* own = NiKindCast<NiNode>(m_spNode);
  if (own == nullptr) return;
  // Loaded before the effect is made, so a failure leaves nothing hanging under the node.
  NiRefPtr<NiTexture> texture = LoadTexture(textureName);
  if (texture == nullptr) {
    OSReport("Fog: the texture '%s' does not load; no fog\n", textureName);
    return;
  }
  NiRefPtr<NiTextureEffect> effect = MAVO_NEW NiTextureEffect;
  effect->SetTexture(texture);
  effect->m_eFilter = NiTexturingPropertyMap::FILTER_BILERP;
  effect->m_eClamp = NiTexturingPropertyMap::CLAMP_S_CLAMP_T;
  effect->m_eTextureMode = NiTextureEffect::FOG_MAP;
  effect->m_eCoordMode = NiTextureEffect::WORLD_PARALLEL;
  effect->UpdateWorldProjection();
  // 1.57 radians is nearly a quarter turn about X, which makes height (Z) instead of Y drive the
  // second texture coordinate.
  effect->m_kModelProjMat.MakeXRotation(1.57f);
  effect->m_kModelProjTrans = NiPoint3(0.5f, -0.05f, 0.0f);
  // Stretches the map over 1000 units. Under an unrotated, unscaled parent, the offset of 0.5 puts
  // X distances of -500 to 500 from the effect onto 0 to 1, and the clamp holds the edge beyond
  // that.
  effect->SetScale(1000.0f);
  own->AddChild(effect);

  NiNode* dummy = FindEffectNode("fogdummy");
  // The effect stays a child of the node here, but fogEffect is still null, so a later AttachOther
  // does nothing.
  if (dummy == nullptr) return;
  effect->AttachAffectedNode(dummy);
  effect->SetSwitch(true);
  effect->Update(0.0f, true);
  fogEffect = effect;

  fogBox = ZMPVSSpace::FindInWorld("fogbox");
  if (fogBox != nullptr) ZMPVSSpace::MeasureVertices(ZMPVSSpace::GeometryWithVertices(fogBox), &lower, &upper);
}

void ZMFog::AttachOther(const char* objectName) {
  if (fogEffect == nullptr) return;
  if (NiNode* node = FindEffectNode(objectName)) fogEffect->AttachAffectedNode(node);
}

int ZMFog::ScriptFogMap(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString textureName;
  reader->ReadString(textureName);
  // The cast is unchecked; it relies on the word being read for a ZMFog, in whose table it stands.
  static_cast<ZMFog*>(reader->GetCurrentObject())->MakeFogMap(FogNameOf(textureName));
  return 1;
}

int ZMFog::ScriptAttachOther(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString objectName;
  reader->ReadString(objectName);
  static_cast<ZMFog*>(reader->GetCurrentObject())->AttachOther(FogNameOf(objectName));
  return 1;
}
