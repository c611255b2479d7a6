// The DSP voice blocks and update lists, and the studios' voice lists,
// inputs and click residues.
//
// Each frame the command-list builder hands every record of a studio's
// voice list to SynthPrepareDSPVoice: a new record gets its 188-byte block
// filled from its sample, a playing one gets its gains ramped and its end
// detected, and both get an update list of timed changes (voice on/off,
// envelope level and step, pitch, gain steps) that the DSP applies at the
// 1-ms boundaries of the frame. The volume envelope runs here, a millisecond
// at a time.
//
// Block words (16-bit, big-endian) are addressed by index = byte offset / 2.
#pragma once

#include "platform/os/types.h"
#include "soundlib/SynthDSPVoice.h"

constexpr u32 kSynthMaxUpdateEntries = 32;

enum SynthPrepareResult : u32 {
  kSynthPrepareEnded = 0,         // notified and unlinked; nothing emitted
  kSynthPrepareEmitted = 1,       // chained this frame
  kSynthPrepareEndedInFrame = 2,  // chained, but its update list ends it
};

// Block word indices.
enum : u32 {
  kSynthBlockNext = 0,
  kSynthBlockSelf = 2,
  kSynthBlockModeA = 4,
  kSynthBlockModeB = 5,
  kSynthBlockMixFlags = 6,
  kSynthBlockVoiceOn = 7,
  kSynthBlockStream = 8,
  kSynthBlockDelayMode = 27,
  kSynthBlockWorkArea = 28,
  kSynthBlockDelayCurrent = 30,
  kSynthBlockDelayTarget = 32,
  kSynthBlockUpdateCounts = 34,
  kSynthBlockUpdateList = 39,
  kSynthBlockLastOutput = 41,
  kSynthBlockEnvelopeLevel = 50,
  kSynthBlockEnvelopeStep = 51,
  kSynthBlockLoopOn = 55,
  kSynthBlockFormat = 56,
  kSynthBlockLoopStart = 57,
  kSynthBlockEnd = 59,
  kSynthBlockCurrent = 61,
  kSynthBlockCoefficients = 63,
  kSynthBlockSampleGain = 79,
  kSynthBlockPredScale = 80,
  kSynthBlockHistory1 = 81,
  kSynthBlockHistory2 = 82,
  kSynthBlockPitch = 83,
  kSynthBlockCleared = 85,
  kSynthBlockLoopPredScale = 90,
  kSynthBlockLoopHistory1 = 91,
  kSynthBlockLoopHistory2 = 92,
  kSynthBlockLoopReached = 93,
};
// Mix flag bits.
enum : u16 {
  kSynthMixAuxA = 1,
  kSynthMixAuxB = 2,
  kSynthMixSurround = 4,
  kSynthMixRamps = 8,
  kSynthMixRear = 16,
};

u16 SynthBlockWord(const u8* block, u32 index);
u32 SynthBlockWord32(const u8* block, u32 index);
void SynthSetBlockWord(u8* block, u32 index, u16 value);
void SynthSetBlockWord32(u8* block, u32 index, u32 value);

// The block's own address, update-list and work-area fields, written back.
void SynthInitVoiceBlock(SynthDSPVoice* record);
// The nibble address of sample n of an ADPCM sample at byte address a.
u32 SynthAdpcmNibble(u32 a, u32 n);

// Sets up or updates the record's block and writes its update list; the
// entries written are left in *entries.
SynthPrepareResult SynthPrepareDSPVoice(u8 studio, SynthDSPVoice* record, u32* entries);
void SynthRampGainSet(s16* step, u16* sent, u16 target);
u32 SynthRampGainFine(u16* gain, s16* step, u16* sent, u16 target, u16 stopMasks[5], u16 bit);
void SynthAdvanceDSPPosition(SynthDSPVoice* record);
void SynthAddClickResidue(u8 studio, SynthDSPVoice* record);
void SynthRefreshStudioBlock(u8 studio);
void SynthLinkStudioVoice(SynthDSPVoice* record, u8 studio);
void SynthUnlinkStudioVoice(SynthDSPVoice* record);
// input: gains left, right, surround (0-127) and the source studio.
u32 SynthAddStudioInputEntry(u8 studio, const u8* input);
u32 SynthRemoveStudioInputEntry(u8 studio, const u8* input);
// The builder's event: notifies the record's owner through the installed
// handler; -1 without one.
u32 SynthNotifyDSPVoice(SynthDSPVoice* record, u32 reason);
