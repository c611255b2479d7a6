// The DSP command list: once a frame, for each active studio its block, its
// inputs, its chain of voice blocks, its aux buses and its main buffer, then
// the final mix into the output block; big-endian 16-bit commands in
// 384-byte chunks that jump to each other. The voices go in priority order
// against a budget of DSP cycles; those beyond it are dropped for good.
#pragma once

#include "platform/os/types.h"
#include "soundlib/SynthDSPVoice.h"

constexpr u32 kSynthChunkBytes = 384;

enum SynthListCommand : u16 {
  kSynthCmdStudio = 0,
  kSynthCmdInput = 1,
  kSynthCmdVoices = 2,
  kSynthCmdVoicesEnd = 3,
  kSynthCmdAuxA = 4,
  kSynthCmdAuxB = 5,
  kSynthCmdStudioEnd = 6,
  kSynthCmdFinalAdd = 9,
  kSynthCmdJump = 13,
  kSynthCmdOutput = 14,
  kSynthCmdEnd = 15,
  kSynthCmdRear = 16,
  kSynthCmdFinalBegin = 17,
};

// The cycles the last build charged, for the tests and the benchmark.
extern u32 gSynthListBudget;

void SynthBuildCommandList(u32 outputBlock, u32 microsecondsSinceDMA);
u32 SynthDSPVoiceEvent(u32 reason, u32 owner, SynthDSPVoice* record);
void SynthSortByPriority(SynthDSPVoice** records, s32 first, s32 last);
// What a voice block costs the DSP.
u32 SynthVoiceCost(const u8* block, u32 entries);
