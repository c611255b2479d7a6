// The audio frame and the update wheel.
//
// Every 5 ms the frame mails the command list for the output block two
// ahead of the one playing, runs the studios' aux callbacks and then moves
// the synthesizer on by five 1-ms steps (256 ticks of 1/256 ms each). In
// each step the macros run and the wheel's current slot runs the voices'
// pitch, state and volume updates that are due.
//
// The wheel has 32 slots, one per millisecond; each holds three lists: pitch
// updates (kind 0), state updates (kind 2) and volume updates (kind 1), in
// the order they are walked.
#pragma once

#include "platform/os/types.h"
#include "soundlib/SynthVoice.h"

constexpr u32 kSynthWheelSlots = 32;
constexpr u32 kSynthTicksPerStep = 256;
constexpr u32 kSynthStepsPerFrame = 5;

enum SynthUpdateKind : u32 { kSynthUpdatePitch = 0, kSynthUpdateVolume = 1, kSynthUpdateState = 2 };

struct SynthWheelSlot {
  SynthWheelNode* lists[kSynthUpdateKinds];  // pitch, state, volume
};
struct SynthUpdateWheelState {
  SynthWheelSlot slots[kSynthWheelSlots];
  u8 current;
};

extern SynthUpdateWheelState SynthUpdateWheel;
// Ticks since start-up, advanced at the end of every 1-ms step.
extern u64 SynthVoiceClock;
// Frames modulo 3 and modulo 2: which studio buffers the DSP writes.
extern u8 SynthFrameOf3;
extern u8 SynthFrameParity;

// Every slot empty, the current slot 0, every voice's nodes unscheduled.
void SynthResetUpdateWheel();

void SynthAudioFrame();
void SynthRunAuxCallbacks();
// One 1-ms step of the voice layer.
void SynthUpdateVoices(u32 ticks);

void SynthScheduleVoice(u8 voice, u32 kind, u32 delayTicks);
void SynthScheduleVoiceReset(u8 voice);
void SynthScheduleVoiceNow(u8 voice);
void SynthScheduleVoiceState(u8 voice);
