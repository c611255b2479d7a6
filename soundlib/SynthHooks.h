// The library's internal interface to its later layers (the mixer, the
// streams, the host streams, the sequencer, the positional layer, the frame
// driver and the command-list builder). Each layer sets its functions when
// it is built in; an unset function skips its step.
#pragma once

#include "platform/os/types.h"

struct SynthVoice;
struct SynthDSPVoice;

struct SynthLibraryHooks {
  // Hardware start: clear the frame driver's two state bytes and the host
  // stream callback.
  void (*resetFrameDriver)() = nullptr;
  // Hardware start: the DSP side of the mixer for the voices, studios and
  // flag bit 0; false fails the start.
  bool (*startMixerDSP)(u8 voices, u8 studios, u32 flagBit0) = nullptr;
  // Library start-up, in this order.
  void (*startSequencer)() = nullptr;
  void (*startMixer)(u32 outputRate, u8 voices) = nullptr;
  void (*startStreams)() = nullptr;
  void (*startHostStreams)() = nullptr;
  void (*resetEmitters)(u32 flags) = nullptr;
  // The audio frame, run by the frame gate.
  void (*audioFrame)() = nullptr;
  // Builds the frame's command list; leaves its address and first block's
  // length in gSynthDSP.
  void (*buildCommandList)(u32 frameArgument, u32 microsecondsSinceDMA) = nullptr;

  // The voices' DSP records: whether a voice's DSP voice still sounds (unset:
  // idle), stopping it, and its priority word (priority << 24 | age >> 15).
  bool (*dspVoiceBusy)(u8 voice) = nullptr;
  void (*stopDSPVoice)(u8 voice) = nullptr;
  void (*setDSPVoicePriority)(u8 voice, u32 word) = nullptr;
  // The update wheel: a voice's parameter updates restarted (first run) or
  // due now (wake).
  void (*scheduleVoiceReset)(u8 voice) = nullptr;
  void (*scheduleVoiceNow)(u8 voice) = nullptr;
  // The update wheel: a voice's state update due now.
  void (*scheduleVoiceState)(u8 voice) = nullptr;
  // The stream owning a reserved voice that was killed is stopped and told.
  void (*stopStreamOfVoice)(u8 voice) = nullptr;
  // A song channel's priority override; 0xFFFF none.
  u16 (*channelPriorityOverride)(u8 slot, u8 channel) = nullptr;
  // The voice's routed modulation value (14 bits).
  u32 (*routedModulation)(SynthVoice* voice) = nullptr;
  // A sound command of a voice's macro (the current command in
  // gSynthMacro.command); true when the voice stops running for this step.
  bool (*macroSoundCommand)(SynthVoice* voice, u32 opcode) = nullptr;

  // The studio code: a DSP voice record linked into or out of its studio's
  // voice list, the studio's surround-input flag, its inputs and its output.
  void (*linkStudioVoice)(SynthDSPVoice* record, u8 studio) = nullptr;
  void (*unlinkStudioVoice)(SynthDSPVoice* record) = nullptr;
  bool (*studioSurroundInput)(u8 studio) = nullptr;
  u32 (*addStudioInput)(u8 studio, const u8* input) = nullptr;
  u32 (*removeStudioInput)(u8 studio, const u8* input) = nullptr;
  void (*setStudioOutput)(u8 studio, u8 mixedIntoOutput, u32 surroundInput) = nullptr;
  void (*clearStudioOutput)(u8 studio) = nullptr;
  // The studio whose aux A (bus 0) or aux B (bus 1) follows a channel:
  // false when the bus follows none; else its channel and set. The bus's
  // parameter callback gets reason 1, the four values and its user word.
  bool (*studioAuxChannel)(u8 studio, u32 bus, u8* channel, u8* set) = nullptr;
  void (*studioAuxCallback)(u8 studio, u32 bus, const u16 values[4]) = nullptr;
  // The voice update wheel: a glide starting at the previous key.
  void (*setGlideStart)(SynthVoice* voice) = nullptr;
  // The songs' end actions on a song handle.
  void (*songStop)(u32 handle) = nullptr;
  void (*songPause)(u32 handle) = nullptr;
  void (*songSetTrackMask)(u32 handle, u32 mask0, u32 mask1) = nullptr;

  // The audio frame's later services: one millisecond of the songs, the
  // positional sound, the streamed voices and the host stream slots.
  void (*songUpdate)(u32 ticks) = nullptr;
  void (*positionalUpdate)() = nullptr;
  void (*streamService)() = nullptr;
  void (*serviceHostStreams)() = nullptr;
  // The per-track volume (0-127) a song voice's second volume group names;
  // unset: 127.
  u8 (*songTrackVolume)(u8 group) = nullptr;
  // Host streams of DSP voices that play format 5: opened when the voice
  // starts (a handle, or -1), closed when it stops or ends.
  u32 (*openHostStream)(SynthDSPVoice* record) = nullptr;
  void (*closeHostStream)(SynthDSPVoice* record) = nullptr;
};

extern SynthLibraryHooks gSynthHooks;
