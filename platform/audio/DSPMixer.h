// The host's DSP program: a mixer that carries out the sound library's
// command lists (studios, their inputs, voice chains, aux buses, the final
// mix into an output block) over the voice blocks, update lists and studio
// blocks the library shares with it in main memory, reading samples from
// audio RAM.
//
// Everything it reads is checked: audio-RAM reads past the end read zeros; a
// main-memory range outside the arena, an unknown command or a chain of more
// than 16 chunks ends the list with one line on the debug console. The
// output block a list names is written even then.
#pragma once

#include "platform/os/types.h"

constexpr u32 kMixerFrameSamples = 160;
constexpr u32 kMixerSubFrameSamples = 32;
constexpr u32 kMixerVoiceBlockBytes = 188;
constexpr u32 kMixerUpdateListBytes = 128;
constexpr u32 kMixerWorkAreaBytes = 64;
constexpr u32 kMixerStudioBlockBytes = 54;
constexpr u32 kMixerStudioBufferBytes = 1920;
constexpr u32 kMixerOutputBlockBytes = 640;
constexpr u32 kMixerMaxChunks = 16;
// Voices a studio renders at most per list (its chains together).
constexpr u32 kMixerMaxStudioVoices = 64;
// Pitch ratios above 8.0 (16.16) are clamped.
constexpr u32 kMixerMaxPitch = 0x80000;

// Runs the list whose first chunk lies at `address` (main memory) and is
// `firstLength` bytes long. False when it ended early.
bool HostDSPRunList(u32 address, u32 firstLength);
