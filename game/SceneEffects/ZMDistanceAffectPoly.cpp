/*
 * Fades one object of the world by its distance from the camera, from clear when near to more
 * opaque further off. The script word passes a name to TakePolygon, the object found becomes this
 * object's node, and PreStage1 then sets its material's alpha from the squared distance.
 */
#include "game/SceneEffects/ZMDistanceAffectPoly.h"

#include <iterator>

#include "NiMain/NiMaterialProperty.h"
#include "engine/Game/mavogamecamera.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/SceneEffects/ZMLensFlare.h"
#include "game/SceneEffects/ZMPVSSpace.h"

namespace {

// The alpha at and beyond the fade range; nearer, it is the squared
// distance's share of the range's square, less this much.
constexpr f32 kDistanceAffectPolyFarAlpha = 0.59f;
// Equals 1 - 0.59, so the near formula meets the far alpha at the edge of the range without a
// step.
constexpr f32 kNearCut = 0.41f;

constexpr MAVOScriptKeyword kFadeKeywords[] = {{"PolyName", ZMDistanceAffectPoly::ScriptPolyName}};
MAVOKelScriptMethod s_fadeMethods[std::size(kFadeKeywords) + 1] = {};

NiMaterialProperty* FadeMaterial(NiAVObject* node) {
  return static_cast<NiMaterialProperty*>(node->GetPropertyByType(NiProperty::MATERIAL));
}

}  // namespace

MAVO_DEFINE_CREATE(ZMDistanceAffectPoly)

void ZMDistanceAffectPoly::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelGame::ms_classId, s_fadeMethods);
}

void ZMDistanceAffectPoly::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_fadeMethods, kFadeKeywords);
}

ZMDistanceAffectPoly::ZMDistanceAffectPoly(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelGame(parent, registration) {}

ZMDistanceAffectPoly::~ZMDistanceAffectPoly() = default;

// The first name that finds an object wins; once a node is set, a later PolyName changes nothing.
void ZMDistanceAffectPoly::TakePolygon(const char* objectName) {
  // 1 - 2.
  if (GetNode() != nullptr) return;
  NiAVObject* object = ZMPVSSpace::FindInWorld(objectName);
  if (object == nullptr) return;
  // 3. It stays where it is in the room.
  SetNode(object);
  // 4. White, at the far alpha.
  if (NiMaterialProperty* material = FadeMaterial(object)) {
    material->SetAlpha(kDistanceAffectPolyFarAlpha);
    material->IncrementRevision();
    const NiColor white(1.0f, 1.0f, 1.0f);
    material->SetAmbient(white);
    material->IncrementRevision();
    material->SetDiffuse(white);
    material->IncrementRevision();
    material->SetEmissive(white);
    material->IncrementRevision();
  }
  // 5.
  object->Update(1.0f, true);
  object->PropagateProperties();
  object->PropagateEffects();
}

int ZMDistanceAffectPoly::PreStage1(u32) {
  // 1.
  NiAVObject* node = GetNode();
  // Nothing to fade, for instance because the name was not found.
  if (node == nullptr) return MAVO_STAGE_DELETE;
  // 2. Only a camera measures.
  CMAVOGameCamera* camera = ZMParentGameCamera(this);
  NiAVObject* eye = camera != nullptr ? camera->GetNode() : nullptr;
  // Without a parent camera the alpha stays as it was last set.
  if (eye == nullptr) return MAVO_STAGE_CONTINUE;
  // 3 - 4.
  const f32 r = (eye->GetWorldTranslate() - node->GetWorldTranslate()).SqrLength() / fadeRangeSquared;
  NiMaterialProperty* material = FadeMaterial(node);
  if (material != nullptr && r < 1.0f) {
    // At 0.8 of the range r is 0.64 and the alpha 0.23. At half the range r is 0.25, the
    // difference is negative and the alpha is held at 0, as it is for any r up to 0.41. From r = 1
    // on, no alpha is written.
    const f32 alpha = r - kNearCut;
    material->SetAlpha(alpha > 0.0f ? alpha : 0.0f);
    material->IncrementRevision();
  }
  return MAVO_STAGE_CONTINUE;
}

int ZMDistanceAffectPoly::ScriptPolyName(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  const CMAVOString name = reader->ReadStringValue();
  static_cast<ZMDistanceAffectPoly*>(reader->GetCurrentObject())->TakePolygon(name.c_str());
  return 1;
}
