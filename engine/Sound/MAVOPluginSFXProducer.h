// The sound-effect producer plug-in: plays one named effect (or music
// track), placed relative to the nearest listener unless it is
// non-positional. Its listeners are self-clearing references: a listener
// that has been deleted is skipped, and a producer left without any does
// not start.
#pragma once

#include "NiMain/NiPoint3.h"
#include "engine/Plugin/AMAVOPlugin.h"
#include "engine/Sound/MAVOSoundArray.h"
#include "engine/System/MAVOString.h"

class CMAVOKelReference;
class CMAVOPluginSFXListener;
class MAVOSoundChannel;

class CMAVOPluginSFXProducer : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  // Makes the channel and takes every listener that exists.
  CMAVOPluginSFXProducer(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Stops, deletes the channel and frees the listener array.
  ~CMAVOPluginSFXProducer() override;

  int PreStage1(u32 argument) override;

  virtual void AddListener(CMAVOPluginSFXListener* listener);
  // The nearest listener still alive (the first wins ties), or null.
  virtual CMAVOPluginSFXListener* NearestListener();
  virtual f32 DistanceToListener(CMAVOPluginSFXListener* listener);
  // Null for an index past the array or a listener that has gone.
  virtual CMAVOPluginSFXListener* GetListener(u32 index);
  virtual int HasListener(CMAVOPluginSFXListener* listener);
  virtual int IsPlaying() { return static_cast<int>(playing); }
  // 0 when a positional producer has no listener within its maximum range
  // (unless the mode is 1, which waits for one); else the start is
  // requested for the next update and 1 returned.
  virtual int Play(u32 mode);
  virtual int SetSFX(const CMAVOString& effect, u32 mode, f32 newVolume);
  virtual int Stop();

  // The first step of SetSFX: a new name is looked up (a music track is
  // started instead when is-music is set) and names the producer.
  void TakeSFXName(const CMAVOString& effect);
  u32 GetListenerCount() const { return listeners.Size(); }
  MAVOSoundChannel* GetChannel() const { return channel; }

  static int ScriptVolume(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSFX(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptMaxRange(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptMinRange(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptFreq(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  MAVOSoundArray<CMAVOKelReference*> listeners;
  u32 frequency = 44100;
  CMAVOString effectName;
  f32 volume = 1.0f;
  f32 maxRange = 128.0f;
  f32 minRange = 1.0f;
  u32 playMode = 1;
  u32 positional = 1;
  MAVOSoundChannel* channel = nullptr;
  u32 playing = 0;
  u32 startRequested = 0;
  u32 isMusic = 0;
  u32 frequencyNotSet = 1;
  s32 soundId = -1;
};

// The world translation and rotation of the scene node of a plug-in's owner
// (its parent); an owner without a node stands at the origin, unturned.
NiPoint3 MAVOSoundOwnerTranslate(CMAVOKel* plugin);
