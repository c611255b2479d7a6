/*
 * Handles a point light's attenuation: three script keywords share one reader that leaves at most
 * one term non-zero, and the writer turns the engine light's terms back into one such line. The
 * term numbers passed to the reader and the key order in the writer must agree, or a saved light
 * would come back with another kind of fall-off. When the node is no longer a point light, the
 * reader changes nothing and the writer leaves the attenuation out.
 */
#include "game/Lights/CMAVOPointLight.h"

#include <iterator>

#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "platform/os/os.h"

namespace {

// Sets the term (0 constant, 1 linear, 2 quadratic) and zeroes the others.
int ReadAttenuation(CMAVOCacheKelScriptCreator* reader, int term) {
  f32 value = 0.0f;
  if (!CMAVOLight::ReadFiniteValues(reader, &value, 1)) return 1;
  // Zero is accepted and leaves all three terms at 0.
  if (value < 0.0f) {
    reader->ReportError(reader->GetCursor(), "An attenuation of 0 or more");
    return 1;
  }
  NiLight* light = static_cast<CMAVOLight*>(reader->GetCurrentObject())->GetLight();
  auto* point = NiKindCast<NiPointLight>(light);
  if (point == nullptr) return 1;
  point->SetConstantAttenuation(term == 0 ? value : 0.0f);
  point->SetLinearAttenuation(term == 1 ? value : 0.0f);
  point->SetQuadraticAttenuation(term == 2 ? value : 0.0f);
  return 1;
}

}  // namespace

MAVO_DEFINE_CREATE(CMAVOPointLight)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kPointLightKeywords[] = {{"Constant", CMAVOPointLight::ScriptConstant},
                                                     {"Linear", CMAVOPointLight::ScriptLinear},
                                                     {"Quadratic", CMAVOPointLight::ScriptQuadratic}};
MAVOKelScriptMethod s_pointLightMethods[std::size(kPointLightKeywords) + 1] = {};

}  // namespace

void CMAVOPointLight::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOLight::ms_classId, s_pointLightMethods);
}

void CMAVOPointLight::RegisterWords() { MAVORegisterScriptWords(s_pointLightMethods, kPointLightKeywords); }

CMAVOPointLight::CMAVOPointLight(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOLight(parent, registration) {
  // A new engine point light already has the attenuation (0, 1, 0).
  TakeLight(NiRefPtr<NiPointLight>(MAVO_NEW NiPointLight));
}

int CMAVOPointLight::ScriptConstant(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  return ReadAttenuation(reader, 0);
}

int CMAVOPointLight::ScriptLinear(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  return ReadAttenuation(reader, 1);
}

int CMAVOPointLight::ScriptQuadratic(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  return ReadAttenuation(reader, 2);
}

int CMAVOPointLight::WriteScript(CMAVOKelScriptWriter* writer) {
  WriteNameAndColours(writer);
  if (NiPointLight* point = GetPointLight()) {
    static const char* const kKeys[3] = {"Constant", "Linear", "Quadratic"};
    const f32 terms[3] = {point->GetConstantAttenuation(), point->GetLinearAttenuation(),
                          point->GetQuadraticAttenuation()};
    // Starts at Quadratic for the case where every term is 0. Terms (0, 1, 0) set it to 1 on the
    // second pass, giving a Linear line; terms (0.5, 0, 2) first set it to 0, but the count of 2
    // then puts it back to Quadratic.
    int written = 2;
    int nonZero = 0;
    for (int i = 0; i < 3; ++i) {
      if (terms[i] == 0.0f) continue;
      if (nonZero++ == 0) written = i;
    }
    if (nonZero > 1) {
      written = 2;
      OSReport("Point light '%s': two attenuation terms cannot be written; only Quadratic is\n",
               name.c_str() != nullptr ? name.c_str() : "");
    }
    writer->WriteKey(kKeys[written]);
    // Quadratic terms can be tiny: the editor slider at 1 gives 1 / 160960, about 0.0000062, which
    // a few decimals would round to nothing.
    writer->WriteFloatAllDigits(terms[written]);
  }
  WriteSceneLight(writer);
  WritePosition(writer);
  WriteUpdate(writer);
  return 1;
}
