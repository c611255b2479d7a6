// The console end of the sound layer: starts the audio devices and the sound
// library with the sound project, reads the sound-name script, plays effects
// through the library's effect starts and controllers, and starts music
// tracks (two mono DSP-ADPCM files each) on the music player.
#pragma once

#include "engine/Sound/AMAVOSFXChannel.h"
#include "engine/Sound/MAVOMusicStream.h"

class MAVOSFXChannelConsole : public CAMAVOSFXChannel {
 public:
  MAVOSFXChannelConsole() = default;
  ~MAVOSFXChannelConsole() override;

  int SetSound(s32 id, u32 mode) override;
  int IsSounding() override;
  int Start(NiPoint3& position) override;
  int SetDistanceFactor(f32 factor) override;
  int SetDopplerFactor(f32 factor) override;
  int SetFrequency(f32 frequency) override;
  int SetMaxRange(f32 range) override;
  int SetMinRange(f32 range) override;
  int SetRolloffFactor(f32 factor) override;
  int SetVolume(f32 volume) override;
  int RequestStart(u32 mode) override;
  int Stop() override;
  int IsActive() override;

  bool IsMusicChannel() const { return soundId == ms_currentMusicId; }

  // Starts the devices and the library from the sound files (once a
  // program; later calls do nothing); returns 1.
  static int InitSound();
  // The whole file in a buffer of its size rounded up to 32 (the rest
  // 0xE0), with its size; null when it cannot be read.
  static u8* LoadFile(const char* name, u32* size = nullptr);
  // Fills the sound-name table from the script's `length` bytes.
  static void LoadSoundNames(const char* text, u32 length);
  static void ClearSoundNames();
  static u32 GetSoundNameCount();
  // Effects (music 0): the number of the file part's name, or -1. Music
  // (music 1): starts the track; 999.
  static s32 FindSound(const char* name, u32 music);
  // The playing stream's handle while one plays; else the new one (-1 when
  // none could start).
  static s32 PlayMusicStream(const char* left, const char* right, f32 volume);
  static int StopMusic();
  static int SetMusicVolume(f32 volume);
  static int SetEffectVolume(f32 volume);
  static u32 CountPlayingVoices();
  // What the other platforms do here; nothing on this one.
  static int PauseAll() { return 1; }
  static int ResumeAll() { return 1; }
  static int SetMasterVolume(f32, f32) { return 1; }
  static int ReleaseSound(s32) { return 1; }
  static int Update() { return 1; }

  // The track's left and right file names: the name without its last four
  // characters, upper-cased, '\' turned into '/', then "L.DSP" and "R.DSP".
  // False for a name shorter than four characters or too long to build.
  static bool MusicFileNames(const char* track, char* left, char* right, u32 size);
  // Fills the descriptor from the file's 96-byte header (the data length
  // limited to what the file holds); false when the file cannot be read,
  // is shorter than its header or gives a rate of 0.
  static bool ReadDSPHeader(const char* fileName, MAVOMusicStreamDesc* desc);

  static inline s32 ms_currentMusicId = -2;
  static inline s32 ms_musicStreamHandle = -1;
  static inline f32 ms_musicVolume = 1.0f;
  static inline f32 ms_effectVolume = 1.0f;
  // Whether InitSound has run (cleared only to start afresh).
  static inline bool ms_soundStarted = false;
  // The buffers kept for the program's life.
  static inline u8* ms_project = nullptr;
  static inline u8* ms_sampleDirectory = nullptr;
  static inline u8* ms_pool = nullptr;

  u32 startPending = 0;
};
