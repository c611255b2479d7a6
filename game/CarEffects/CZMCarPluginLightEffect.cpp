#include "game/CarEffects/CZMCarPluginLightEffect.h"

#include <iterator>

#include "engine/Game/mavokelgame.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/CarEffects/ZMCarEffect.h"
#include "game/cars/zmcar.h"

namespace {

constexpr MAVOScriptKeyword kLightEffectKeywords[] = {
    {"ambient", CZMCarPluginLightEffect::ReadAmbient},         {"continuous", CZMCarPluginLightEffect::ReadContinuous},
    {"directional", CZMCarPluginLightEffect::ReadDirectional}, {"point", CZMCarPluginLightEffect::ReadPoint},
    {"position", CZMCarPluginLightEffect::ReadPosition},
};
MAVOKelScriptMethod s_lightEffectMethods[std::size(kLightEffectKeywords) + 1] = {};

// The frames of a trigger that hold the full colour before the fade: the
// fade runs while the countdown is below this.
constexpr f32 kFadeFrames = 10.0f;

CZMCarPluginLightEffect* LightEffect(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CZMCarPluginLightEffect*>(reader->GetCurrentObject());
}

}  // namespace

MAVO_DEFINE_CREATE(CZMCarPluginLightEffect)

void CZMCarPluginLightEffect::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, s_lightEffectMethods);
}

void CZMCarPluginLightEffect::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_lightEffectMethods, kLightEffectKeywords);
}

CZMCarPluginLightEffect::CZMCarPluginLightEffect(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
}

CZMCarPluginLightEffect::~CZMCarPluginLightEffect() {
  if (light == nullptr) return;
  light->SetSwitch(false);
  light->DetachAllAffectedNodes();
  ZMDetachEffectNode(light);
}

void CZMCarPluginLightEffect::MakeLight(const NiColor& diffuse, f32 dimmer, f32 quadratic) {
  colour = diffuse;
  // The old light (if any) leaves the scene with its reference.
  if (light != nullptr) {
    light->DetachAllAffectedNodes();
    ZMDetachEffectNode(light);
  }
  light = MAVO_NEW NiPointLight;
  light->SetLinearAttenuation(0.0f);
  light->SetQuadraticAttenuation(quadratic);
  light->SetDimmer(dimmer);
  light->SetName("PluginLightEffect");
  light->SetAmbientColor(NiColor(0.0f, 0.0f, 0.0f));
  light->SetDiffuseColor(colour);
  light->SetSpecularColor(NiColor(0.0f, 0.0f, 0.0f));
  // Dark until triggered (or, continuous, until its first frame): a new
  // light is on, and would light the room from the car's load on.
  light->SetSwitch(countdown == kContinuous);
}

bool CZMCarPluginLightEffect::PlaceLight(const NiPoint3& at) {
  CZMCar* car = ZMEffectCar(this);
  NiNode* carNode = car != nullptr ? NiKindCast<NiNode>(car->GetNode()) : nullptr;
  if (light == nullptr || carNode == nullptr) return false;
  light->SetTranslate(at);
  light->DetachAllAffectedNodes();
  light->AttachAffectedNode(ZMWorldNode());
  if (light->GetParent() != carNode) {
    ZMDetachEffectNode(light);
    carNode->AddChild(light);
  }
  ZMMarkEffectSelective(light);
  return true;
}

void CZMCarPluginLightEffect::Trigger() {
  countdown = restartValue;
  if (light != nullptr) light->SetSwitch(true);
}

void CZMCarPluginLightEffect::SetDiffuse(const NiColor& diffuse) {
  if (light->GetDiffuseColor() != diffuse) light->SetDiffuseColor(diffuse);
}

int CZMCarPluginLightEffect::PreStage1(u32) {
  CZMCar* car = ZMEffectCar(this);
  // 1. No car or no light: nothing to show.
  if (car == nullptr || light == nullptr) return MAVO_STAGE_DELETE;
  // 2. A hidden car puts its light out and holds the countdown.
  if (car->GetNode() != nullptr && car->GetNode()->GetAppCulled()) {
    light->SetSwitch(false);
    SetDiffuse(colour);
    return MAVO_STAGE_CONTINUE;
  }
  // 3. Continuous.
  if (countdown == kContinuous) {
    light->SetSwitch(true);
    SetDiffuse(colour);
    return MAVO_STAGE_CONTINUE;
  }
  // 4. Holding, then fading.
  if (countdown > 0.0f) {
    countdown -= 1.0f;
    if (countdown < kFadeFrames) {
      const f32 f = countdown / kFadeFrames;
      SetDiffuse(NiColor(colour.r * f, colour.g * f, colour.b * f));
    }
    return MAVO_STAGE_CONTINUE;
  }
  // 5. Run out: off, with the full colour back for the next trigger.
  light->SetSwitch(false);
  SetDiffuse(colour);
  return MAVO_STAGE_CONTINUE;
}

int CZMCarPluginLightEffect::ReadAmbient(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  reader->ReadInt();
  return 1;
}

int CZMCarPluginLightEffect::ReadDirectional(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  reader->ReadInt();
  return 1;
}

int CZMCarPluginLightEffect::ReadContinuous(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  LightEffect(reader)->countdown = kContinuous;
  return 1;
}

int CZMCarPluginLightEffect::ReadPoint(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 a[11] = {};
  // A short line is reported by the reader and makes no light.
  if (!MAVOReadScriptNumbers(reader, a, 11)) return 1;
  LightEffect(reader)->MakeLight(NiColor(a[3], a[4], a[5]), a[9], a[10]);
  return 1;
}

int CZMCarPluginLightEffect::ReadPosition(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 v[3] = {};
  if (!MAVOReadScriptNumbers(reader, v, 3)) return 1;
  LightEffect(reader)->PlaceLight(NiPoint3(v[0], v[1], v[2]));
  return 1;
}
