// The music plug-in: a producer that plays its tracks one after another,
// each until its stream ends, wrapping to the first.
#pragma once

#include "engine/Sound/MAVOPluginSFXProducer.h"

class CMAVOPluginMusic : public CMAVOPluginSFXProducer {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CMAVOPluginMusic(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOPluginMusic() override;

  int PreStage1(u32 argument) override;
  // Only while it has no listener.
  void AddListener(CMAVOPluginSFXListener* listener) override;

  virtual void NextTrack();
  virtual void PreviousTrack();
  virtual void SelectTrack(u32 index);
  virtual void AddTrack(const CMAVOString& track);
  virtual u32 GetTrackCount();
  virtual CMAVOString GetTrack(u32 index);
  // A track chosen with the C library's rand.
  virtual void Shuffle();
  virtual void PlayTrack(u32 index, u32 mode);

  u32 GetTrackIndex() const { return trackIndex; }

  static int ScriptTrack(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptShuffle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  MAVOSoundArray<CMAVOString> tracks;
  u32 started = 0;
  u32 trackIndex = 0;
};
