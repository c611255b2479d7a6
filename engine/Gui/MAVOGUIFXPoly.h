// The effect polygon: a GUI polygon whose texture coordinates are computed
// every drawn frame from a texture transform (angle, centre, offset, scale)
// and up to seven waveforms that add to the transform's terms: scrolling,
// pulsing, rotating and tiled backgrounds and icons.
//
// Feeder slots: 0 angle (degrees), 1 offset u, 2 offset v, 3 scale u,
// 4 scale v, 5 centre u, 6 centre v. Feeders run only while the item is
// drawn with a texture.
//
// Script keywords: feeder (slot, type, phase, frequency, amplitude), tmatrix
// (angle, centre u, v, offset u, v, scale u, v). Constants: autoscale,
// autoscale2 (flag bits) and the wave forms.
#pragma once

#include "engine/Gui/MAVOGUIPoly.h"
#include "engine/Gui/MAVOWaveform.h"

class CMAVOGUIFXPoly : public CMAVOGUIPoly {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  static constexpr u32 kFeederCount = 7;
  // Degrees to radians as the transform has always converted them.
  static constexpr double kDegreesToRadians = 0.017453312522222222;

  CMAVOGUIFXPoly(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOGUIFXPoly() override = default;

  int PreStage2(u32 argument) override;
  int WriteScript(CMAVOKelScriptWriter* writer) override;

  // Runs the feeders by dt and writes the four corners' texture
  // coordinates; nothing without a texture.
  void UpdateTextureTransform(f32 dt);

  static int ScriptFeeder(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTMatrix(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  CMAVOWaveform feeders[kFeederCount];
  f32 angle = 0.0f;
  f32 centre[2] = {0.0f, 0.0f};
  f32 scale[2] = {1.0f, 1.0f};
  f32 offset[2] = {0.0f, 0.0f};
};
