/*
 * Builds the table through which the sound layer reaches the audio devices and the synthesiser.
 */
#include "engine/Sound/MAVOSoundLibrary.h"

#include "platform/audio/ai.h"
#include "platform/audio/ar.h"
#include "platform/audio/arq.h"
#include "soundlib/Synth.h"
#include "soundlib/SynthMixer.h"

const MAVOSoundLibraryCalls& MAVOSoundLibraryDefaults() {
  // Filled by position, so the order must follow the struct; swapping SynthStopEffect and
  // SynthCheckEffect would still compile, as their signatures match.
  static const MAVOSoundLibraryCalls calls = {
      ARInit,
      ARQInit,
      AIInit,
      SynthInstallMixerHooks,
      SynthSetAllocHooks,
      SynthInit,
      SynthPushGroup,
      SynthSetMasterVolume,
      SynthSetOutputMode,
      SynthStartEffect,
      SynthSetController,
      SynthSetController14,
      SynthStopEffect,
      SynthCheckEffect,
      SynthCountActiveVoices,
      SynthStreamAllocate,
      SynthStreamStart,
      SynthStreamStop,
      SynthStreamSetVolume,
      SynthStreamSetRate,
      SynthStreamSetADPCMInfo,
      SynthStreamARAMUpdate,
  };
  return calls;
}

// A copy, so replaced entries can be restored from the defaults.
MAVOSoundLibraryCalls gMAVOSoundLib = MAVOSoundLibraryDefaults();
