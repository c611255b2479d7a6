// A directional light: its node is an NiDirectionalLight, turned at
// construction by Rz(0.8) x Ry(-0.8). It writes its name, colours, dimmer,
// scene-light flag, position and rotation, then `update`, so that the light
// read back shines the way it did.
#pragma once

#include "game/Lights/CMAVOLight.h"

class CMAVODirectionalLight : public CMAVOLight {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CMAVODirectionalLight(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVODirectionalLight() override = default;

  // The rotation goes out as the `matrix` line reads it (column by
  // column), so a written light reads back turned the same way.
  int WriteScript(CMAVOKelScriptWriter* writer) override;
};
