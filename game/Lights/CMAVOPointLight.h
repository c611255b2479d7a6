// A point light: its node is an NiPointLight with the attenuation
// (constant 0, linear 1, quadratic 0). `Constant`, `Linear` and `Quadratic`
// each set their term and zero the other two. The race's start lights make
// theirs through Create.
//
// It writes its name, colours, dimmer, attenuation, scene-light flag and
// position, then `update`, so that the light read back stands where it
// did. The attenuation goes out as the one non-zero term under its own
// keyword (`Quadratic 0.0` when every term is 0), with as many decimals as
// the value needs, so that reading the line back restores all three terms.
// Two non-zero terms, which only code can make, cannot be written as one
// line: the quadratic term is written and a debug line says so.
#pragma once

#include "NiMain/NiPointLight.h"
#include "game/Lights/CMAVOLight.h"

class CMAVOPointLight : public CMAVOLight {
 public:
  static inline u32 ms_classId = 0;
  // A new point light as a child of the parent.
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The keywords `Constant`, `Linear`, `Quadratic` (once).
  static void RegisterWords();

  CMAVOPointLight(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOPointLight() override = default;

  int WriteScript(CMAVOKelScriptWriter* writer) override;

  NiPointLight* GetPointLight() const { return NiKindCast<NiPointLight>(m_spNode); }

  static int ScriptConstant(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptLinear(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptQuadratic(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
};
