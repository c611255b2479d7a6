// The barge light: a car plug-in that owns a point light,
// "PluginLightEffect", hung under the car's node and lighting the whole
// world scene. Triggered (by the car, when it barges another), the light
// comes on at full colour, holds for 10 frames, fades out over the next 10
// and goes off; `continuous` keeps it on. One step a frame, in every phase.
//
// Script:
//   point a1, ..., a11   makes the light: a4-a6 the colour, a10 the dimmer,
//                        a11 the quadratic attenuation (the rest ignored)
//   position x, y, z     the light's place in car space (after `point`)
//   continuous           the light stays on
//   ambient n, directional n   read and ignored
// Without a light the plug-in removes itself on its first frame.
#pragma once

#include "NiMain/NiColor.h"
#include "NiMain/NiPointLight.h"
#include "NiMain/NiRefPtr.h"
#include "engine/Plugin/AMAVOPlugin.h"
#include "engine/System/mavokelscript.h"

class CMAVOCacheKelScriptCreator;
struct MAVOKelScriptMethod;

class CZMCarPluginLightEffect : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  // The countdown that stands for a light that stays on.
  static constexpr f32 kContinuous = -3.0f;

  CZMCarPluginLightEffect(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Switches the light off and takes it out of the scene: out of the nodes
  // it lights and from under the car's node (the plug-in can go while the
  // car stays, as on "reloadcars").
  ~CZMCarPluginLightEffect() override;

  // Makes a new light of the colour, dimmer and quadratic attenuation.
  void MakeLight(const NiColor& diffuse, f32 dimmer, f32 quadratic);
  // Places the light in car space, lighting the world; false (nothing done)
  // without a light, a car or a car node.
  bool PlaceLight(const NiPoint3& at);
  // Countdown = restart value; the light on.
  void Trigger();
  // Answers 1 (removed) without a car or a light, else 0.
  int PreStage1(u32 phase) override;

  static int ReadAmbient(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ReadContinuous(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ReadDirectional(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ReadPoint(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ReadPosition(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  NiRefPtr<NiPointLight> light;
  f32 countdown = 0.0f;
  NiColor colour{1.0f, 1.0f, 1.0f};
  f32 restartValue = 20.0f;

 private:
  // Sets the diffuse colour when it differs (each change moves the light's
  // revision, which makes renderers reload it).
  void SetDiffuse(const NiColor& diffuse);
};
