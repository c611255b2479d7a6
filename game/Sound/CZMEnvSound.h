// A looping ambient sound at a point of a room: machinery, water, a crowd.
// Its node is the point the sound comes from: a new empty node at a
// scripted position under the world's static root, or a named object of
// the parent's scene. Once it has a node it makes one positional producer
// as its child and keeps that producer's loop going, in every phase; the
// producer starts it whenever a listener is within 100 units.
#pragma once

#include "NiMain/NiPoint3.h"
#include "engine/Game/mavokelgame.h"
#include "engine/System/MAVOString.h"

class CMAVOCacheKelScriptCreator;
class CMAVOPluginSFXProducer;
struct MAVOKelScriptMethod;

class CZMEnvSound : public CMAVOKelGame {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  // No producer yet; pre-stage 1 only.
  CZMEnvSound(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMEnvSound() override;

  // Makes the producer once there is a node, then asks it to start the
  // loop whenever it is not playing; answers 0.
  int PreStage1(u32 phase) override;

  CMAVOPluginSFXProducer* GetProducer() const;

  static int ScriptPosition(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptReplace(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSFX(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptVolume(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptMinRange(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptMaxRange(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptFreq(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  f32 volume = 1.0f;
  CMAVOString soundName;
  f32 frequency = 44100.0f;
  // Stored; the producer's ranges are fixed at 1 and 100.
  f32 minRange = 1.0f;
  f32 maxRange = 1000.0f;
  NiPoint3 position{0.0f, 0.0f, 0.0f};

 private:
  CMAVOKelReference* producer = nullptr;
};
