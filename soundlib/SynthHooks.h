// The library's internal interface to its later layers (the mixer, the
// streams, the host streams, the sequencer, the positional layer, the frame
// driver and the command-list builder). Each layer sets its functions when
// it is built in; an unset function skips its step.
#pragma once

#include "platform/os/types.h"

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
};

extern SynthLibraryHooks gSynthHooks;
