// The audio devices and the sound library as the engine's sound layer calls
// them: one table of functions, filled with the real devices and library.
// Tests put recorders in its place to see what the sound layer asks for.
#pragma once

#include "platform/os/types.h"
#include "soundlib/SynthInit.h"
#include "soundlib/SynthStream.h"

struct MAVOSoundLibraryCalls {
  u32 (*arInit)(u32* stack, u32 entries);
  void (*arqInit)();
  void (*aiInit)(u8* stack);
  void (*installMixerHooks)();
  void (*setAllocHooks)(const SynthAllocHooks* hooks);
  s32 (*init)(u8 voices, u8 songVoiceLimit, u8 effectVoiceLimit, u8 studios, u8 flags, u32 aramSize);
  u32 (*pushGroup)(u8* project, u32 projectSize, u16 groupId, const u8* sampleData, u32 sampleDataSize,
                   u8* sampleDirectory, u32 sampleDirectorySize, const u8* pool, u32 poolSize);
  void (*setMasterVolume)(u8 volume, u16 time, u8 selector);
  void (*setOutputMode)(u32 mode);
  u32 (*startEffect)(u16 effect, u8 volume, u8 pan, u8 studio);
  u32 (*setController)(u32 handle, u8 controller, u8 value);
  u32 (*setController14)(u32 handle, u8 controller, u16 value);
  u32 (*stopEffect)(u32 handle);
  u32 (*checkEffect)(u32 handle);
  u32 (*countActiveVoices)();
  u32 (*streamAllocate)(u8 priority, u8* ring, u32 length, u32 rate, u8 volume, u8 pan, u8 span, u8 sendA, u8 sendB,
                        u8 studio, u32 flags, SynthStreamCallback callback, void* user, const u8* adpcmInfo);
  u32 (*streamStart)(u32 id);
  void (*streamStop)(u32 id);
  void (*streamSetVolume)(u32 id, u8 volume, u8 pan, u8 span, u8 sendA, u8 sendB);
  void (*streamSetRate)(u32 id, u32 rate);
  void (*streamSetADPCMInfo)(u32 id, const u8* coefficients);
  void (*streamARAMUpdate)(u32 id, u32 offset1, u32 length1, u32 offset2, u32 length2);
};

// The real devices and library.
const MAVOSoundLibraryCalls& MAVOSoundLibraryDefaults();
extern MAVOSoundLibraryCalls gMAVOSoundLib;
