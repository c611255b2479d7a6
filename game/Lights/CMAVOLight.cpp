/*
 * Implements the script keywords that change an engine light, the attaching and detaching of the
 * nodes it lights, and the writing steps that derived lights combine. A colour or dimmer handler
 * takes the light from the reader's current object and applies its values only after all of them
 * have passed the finite check. The engine light is not kept in a field of its own: GetLight finds
 * it from the node at each use, so the code here has to allow for null.
 */
#include "game/Lights/CMAVOLight.h"

#include <cmath>
#include <iterator>

#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/core/ZMWorld.h"

namespace {

CMAVOLight* LightCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOLight*>(reader->GetCurrentObject());
}

enum class Colour { kAmbient, kDiffuse, kSpecular };

// Reads the numbers before looking for the engine light, so the line is consumed even when there
// is nothing to change. The answer is 1 in every case, rejected values included.
int ReadColour(CMAVOCacheKelScriptCreator* reader, Colour which) {
  f32 rgb[3];
  if (!CMAVOLight::ReadFiniteValues(reader, rgb, 3)) return 1;
  NiLight* light = LightCurrent(reader)->GetLight();
  if (light == nullptr) return 1;
  const NiColor colour(rgb[0], rgb[1], rgb[2]);
  switch (which) {
    case Colour::kAmbient:
      light->SetAmbientColor(colour);
      break;
    case Colour::kDiffuse:
      light->SetDiffuseColor(colour);
      break;
    case Colour::kSpecular:
      light->SetSpecularColor(colour);
      break;
  }
  return 1;
}

void WriteColour(CMAVOKelScriptWriter* writer, const char* key, const NiColor& colour) {
  writer->WriteKey(key);
  writer->WriteFloat(colour.r);
  writer->WriteFloat(colour.g);
  writer->WriteFloat(colour.b);
}

}  // namespace

MAVO_DEFINE_CREATE(CMAVOLight)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kLightKeywords[] = {
    {"Ambient", CMAVOLight::ScriptAmbient},       {"Diffuse", CMAVOLight::ScriptDiffuse},
    {"Specular", CMAVOLight::ScriptSpecular},     {"Multiplier", CMAVOLight::ScriptMultiplier},
    {"SceneLight", CMAVOLight::ScriptSceneLight},
};
// Five keywords give six entries: the size follows the keyword list, with one spare entry that
// starts zeroed.
MAVOKelScriptMethod s_lightMethods[std::size(kLightKeywords) + 1] = {};

}  // namespace

void CMAVOLight::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelGame::ms_classId, s_lightMethods);
}

void CMAVOLight::RegisterWords() { MAVORegisterScriptWords(s_lightMethods, kLightKeywords); }

CMAVOLight::CMAVOLight(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelGame(parent, registration) {
  sceneLight = 0;
  enablestage = 0;
}

// The cast goes by the node's runtime type, so a node that was replaced by something other than a
// light gives null here.
NiLight* CMAVOLight::GetLight() const { return NiKindCast<NiLight>(m_spNode); }

void CMAVOLight::TakeLight(NiLight* light) {
  SetNode(light);
  if (NiNode* parentNode = ParentNode()) light->AttachAffectedNode(parentNode);
}

// Switching off empties the whole list, the parent's node included; RelightOwnNodes is what
// attaches the parent again. Switching on only adds the world's node to what is already lit.
void CMAVOLight::SetSceneLight(u32 on) {
  NiLight* light = GetLight();
  if (on == 0) {
    sceneLight = 0;
    if (light != nullptr) light->DetachAllAffectedNodes();
    return;
  }
  // Set before the world is looked up, so the flag stays 1 and is written as 1 even when there is
  // no world yet; a later RelightOwnNodes tries the world again.
  sceneLight = 1;
  CMAVOKel* world = CMAVOKelRegistrationManager::Get()->FindById(1, CZMWorld::ms_classId, 0);
  if (world == nullptr || light == nullptr) return;
  if (NiNode* node = NiKindCast<NiNode>(static_cast<CZMWorld*>(world)->GetNode())) light->AttachAffectedNode(node);
}

// Only adds nodes and never empties the list, so a caller that wants just these nodes lit detaches
// the others first, as the editor's light panel does.
void CMAVOLight::RelightOwnNodes() {
  NiLight* light = GetLight();
  if (light == nullptr) return;
  if (NiNode* parentNode = ParentNode()) light->AttachAffectedNode(parentNode);
  if (sceneLight != 0) SetSceneLight(1);
}

// A bad value does not stop the loop: for a count of 3 it still reads three numbers and two
// commas, then reports a single error. The array is filled even on failure, so callers use it only
// when the answer is true.
bool CMAVOLight::ReadFiniteValues(CMAVOCacheKelScriptCreator* reader, f32* values, u32 count) {
  bool finite = true;
  for (u32 i = 0; i < count; ++i) {
    if (i != 0) reader->ReadComma();
    values[i] = reader->ReadFloat();
    if (!std::isfinite(values[i])) finite = false;
  }
  if (!finite) reader->ReportError(reader->GetCursor(), "Finite light values");
  return finite;
}

int CMAVOLight::ScriptAmbient(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  return ReadColour(reader, Colour::kAmbient);
}

int CMAVOLight::ScriptDiffuse(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  return ReadColour(reader, Colour::kDiffuse);
}

int CMAVOLight::ScriptSpecular(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  return ReadColour(reader, Colour::kSpecular);
}

int CMAVOLight::ScriptMultiplier(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 value = 0.0f;
  if (!ReadFiniteValues(reader, &value, 1)) return 1;
  if (NiLight* light = LightCurrent(reader)->GetLight()) light->SetDimmer(value);
  return 1;
}

int CMAVOLight::ScriptSceneLight(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // Any non-zero number counts as on: a 5 in the script is stored, and later written, as 1.
  const s32 flag = reader->ReadInt();
  LightCurrent(reader)->SetSceneLight(flag != 0 ? 1 : 0);
  return 1;
}

int CMAVOLight::WriteScript(CMAVOKelScriptWriter*) { return 1; }

void CMAVOLight::WriteNameAndColours(CMAVOKelScriptWriter* writer) {
  writer->WriteKey("name");
  writer->WriteStringObject(name);
  NiLight* light = GetLight();
  if (light == nullptr) {
    // Its engine light was replaced (`node`, `nif`, `nifgroup`): the line
    // that made the node reads the light back as it is, with no colours,
    // where without it the light would come back as a new white one.
    if (GetNode() != nullptr) WriteNodeSource(writer);
    return;
  }
  WriteColour(writer, "Ambient", light->GetAmbientColor());
  WriteColour(writer, "Diffuse", light->GetDiffuseColor());
  WriteColour(writer, "Specular", light->GetSpecularColor());
  writer->WriteKey("Multiplier");
  writer->WriteFloat(light->GetDimmer());
}

void CMAVOLight::WriteSceneLight(CMAVOKelScriptWriter* writer) {
  writer->WriteKey("SceneLight");
  writer->WriteInt(static_cast<s32>(sceneLight));
}

void CMAVOLight::WriteUpdate(CMAVOKelScriptWriter* writer) {
  if (GetNode() != nullptr) writer->WriteKey("update");
}
