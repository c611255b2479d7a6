// The listener plug-in: stands for the object that hears. At its first
// update it joins every producer that does not have it yet, then switches
// itself off.
#pragma once

#include "engine/Plugin/AMAVOPlugin.h"

class CMAVOPluginSFXListener : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CMAVOPluginSFXListener(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOPluginSFXListener() override;

  int PreStage1(u32 argument) override;

  static int ScriptDistanceFactor(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptDopplerFactor(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptRolloffFactor(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  f32 dopplerFactor = 10.0f;
  f32 rolloffFactor = 1.0f;
  f32 distanceFactor = 0.01f;
};
