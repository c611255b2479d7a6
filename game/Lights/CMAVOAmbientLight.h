// An ambient light: its node is an NiAmbientLight. It writes no lines of
// its own.
#pragma once

#include "game/Lights/CMAVOLight.h"

class CMAVOAmbientLight : public CMAVOLight {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CMAVOAmbientLight(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOAmbientLight() override = default;

  int WriteScript(CMAVOKelScriptWriter* writer) override;
};
