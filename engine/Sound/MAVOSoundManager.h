// The sound manager: the one object that starts the platform's sound, holds
// the music and effect volumes and finds effects and music by name. Callers
// that need the object find it as the first instance of its class.
#pragma once

#include "engine/System/mavokelscript.h"

class CMAVOSoundManager : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  // Starts the platform's sound; runs post-stage 2 only.
  CMAVOSoundManager(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOSoundManager() override;

  // The first sound manager, or null.
  static CMAVOSoundManager* Find();

  // Starts the track unless one plays; always 999 here.
  static s32 PlayMusic(const char* name);
  // The effect number of the name, or -1.
  static s32 FindSFX(const char* name);
  int SetMusicVolume(f32 volume);
  int SetSFXVolume(f32 volume);
  f32 GetMusicVolume() const { return musicVolume; }
  f32 GetSFXVolume() const { return effectVolume; }
  static int PauseAll();
  static int ResumeAll();
  // Voices sounding (effects and streams).
  static u32 CountActiveVoices();
  static int ReleaseSFX(s32 id);

  // The platform's per-frame update, and a disc error the music player met
  // since the last frame, reported here on the main thread.
  int PostStage2(u32 argument) override;

  static int ScriptMasterVolume(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  f32 musicVolume = 1.0f;
  f32 effectVolume = 1.0f;
};
