// The mixer's state: the buffers and records the DSP reads (the command-list
// buffer, the final-mix work buffer, each voice's 188-byte block, 128-byte
// update list and 64-byte work area, each studio's 54-byte block and mix
// buffers), the studios, the output mode and the defaults every voice starts
// from.
//
// Every DSP-shared structure comes from the allocation hooks (main memory)
// and is named to the DSP by its HostMemAddress. A studio's buffers are
// 1920 bytes each (left, right and surround channels of 160 big-endian
// 32-bit samples): main 0 and 1, aux A 0-2, aux B 0-2.
#pragma once

#include "platform/os/types.h"
#include "soundlib/SynthDSPVoice.h"

constexpr u32 kSynthStudios = 8;
constexpr u32 kSynthStudioInputs = 7;
constexpr u32 kSynthCommandListBytes = 2048;
constexpr u32 kSynthFinalMixBytes = 640;
constexpr u32 kSynthVoiceBlockBytes = 188;
constexpr u32 kSynthUpdateListBytes = 128;
constexpr u32 kSynthWorkAreaBytes = 64;
constexpr u32 kSynthStudioBlockBytes = 54;
constexpr u32 kSynthStudioBufferBytes = 1920;
constexpr u32 kSynthStudioBuffers = 8;
constexpr u32 kSynthResidues = 9;

// Output mode bits.
enum : u32 { kSynthOutputMono = 1u << 0, kSynthOutputSurround = 1u << 1 };

// The three channels of an aux buffer as its callback gets them.
struct SynthAuxBuffers {
  s32* left;
  s32* right;
  s32* surround;
};
// reason 0: the DSP filled the buffers.
using SynthAuxCallback = void (*)(u32 reason, SynthAuxBuffers* buffers, void* user);
// reason 1: the four aux parameters of the bus changed.
using SynthAuxParamCallback = void (*)(u32 reason, const u16 values[4], void* user);
using SynthDSPEventHandler = u32 (*)(u32 reason, u32 owner, SynthDSPVoice* record);

// One input of a studio: another studio's output of the previous frame at
// three gains, and the descriptor it was made from.
struct SynthStudioInput {
  u8 source;
  u16 gains[3];
  u8 descriptor[4];
};

struct SynthStudioRecord {
  u8* block;
  s32 residue[kSynthResidues];  // main L R S, aux A L R S, aux B L R S
  u8* mainBuffers[2];
  u8* auxABuffers[3];
  u8* auxBBuffers[3];
  SynthDSPVoice* voices;
  SynthDSPVoice* secondList;
  u8 active;
  u8 mixedIntoOutput;
  u8 inputCount;
  u32 surroundInput;
  SynthStudioInput inputs[kSynthStudioInputs];
  SynthAuxCallback auxACallback;
  SynthAuxCallback auxBCallback;
  void* auxAUser;
  void* auxBUser;
};

struct SynthMixerState {
  u32 outputRate;
  u32 outputMode;
  u8 voiceCount;
  u8 studioCount;
  u32 zeroBlock;  // audio-RAM address of the zero block
  u8* commandList;
  u8* finalMix;
  u8* workAreas;
  SynthStudioRecord studios[kSynthStudios];
  // Per studio and bus (0 aux A, 1 aux B): the aux parameter callback, its
  // user word and the channel and set it follows (channel 255: none).
  SynthAuxParamCallback auxParam[kSynthStudios][2];
  void* auxParamUser[kSynthStudios][2];
  u8 auxChannel[kSynthStudios][2];
  u8 auxSet[kSynthStudios][2];
  u8 startFlags[kSynthStudios][2];  // the start flag bytes of song and effect starts
  SynthDSPEventHandler eventHandler;
  u16 channelPriority[8][16];
};
extern SynthMixerState gSynthMixer;

// The DSP side: 1, or 0 when an allocation fails (what was allocated stays).
u32 SynthMixerStartDSP(u8 voices, u8 studios, u32 surroundInput);
// The host side: voices, volume groups, routing, allocator, handles, macros,
// wheel and the event handler.
void SynthMixerStart(u32 outputRate, u8 voices);
void SynthSetupStudio(u8 studio, u8 mixedIntoOutput, u32 surroundInput);
void SynthClearStudio(u8 studio);
// 0xFFFF when the song slot's channel has no override.
u16 SynthChannelPriorityOverride(u8 slot, u8 channel);
// Points the library's hooks at the mixer, the frame, the updates, the
// command-list builder and the host streams; start-up code calls it before
// SynthInit.
void SynthInstallMixerHooks();
