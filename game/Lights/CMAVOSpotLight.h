// A spot light: it owns no engine light, so it lights nothing and its
// colour, dimmer and attenuation lines change nothing. It writes no lines
// of its own.
#pragma once

#include "game/Lights/CMAVOLight.h"

class CMAVOSpotLight : public CMAVOLight {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CMAVOSpotLight(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOSpotLight() override = default;

  int WriteScript(CMAVOKelScriptWriter* writer) override;
};
