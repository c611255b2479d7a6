// Streamed voices: a sound longer than audio RAM holds plays from a ring.
// The owner keeps the ring in main memory; the library keeps a copy of it
// in an audio-RAM stream block and loops a DSP voice over that copy. Every
// fourth audio frame the service follows the voice's play position and asks
// the owner, through its update callback, to refill what has been played.
//
// The owner's ring buffer must be SynthStreamRingBytes long: copies move
// whole 32-byte blocks. Positions and counts are in samples.
#pragma once

#include "platform/os/types.h"
#include "soundlib/SynthData.h"

constexpr u32 kSynthStreams = 64;
constexpr u32 kSynthNoStream = 0xFFFFFFFFu;

// Flag bits.
enum : u32 {
  kSynthStreamADPCM = 1u << 0,
  kSynthStreamNoAutoStart = 1u << 16,
  kSynthStreamOwnerUploads = 1u << 17,
};

enum SynthStreamState : u8 {
  kSynthStreamFree = 0,
  kSynthStreamStarting = 1,  // voice taken, DSP voice not yet started
  kSynthStreamRunning = 2,
  kSynthStreamPrepared = 3,  // no voice
};

// (first, first count, second or null, second count, user data) -> samples
// supplied. All four are 0 when a voice kill stopped the stream.
using SynthStreamCallback = u32 (*)(u8* first, u32 firstCount, u8* second, u32 secondCount, void* user);

struct SynthStreamRecord {
  u32 link;  // the linked stream's id, or kSynthNoStream
  u32 id;
  u32 flags;
  u8 state;
  u8 format;  // 0 PCM16, 1 DSP-ADPCM
  u8 block;   // audio-RAM stream block
  u8 predictor;
  SynthStreamCallback callback;
  u8* ring;
  u32 length;  // samples
  u32 bytes;
  u32 write;                           // the ring holds data still to be played up to here
  u8 adpcmInfo[kSynthAdpcmInfoBytes];  // big-endian, as a sample directory holds it
  u32 voice;
  void* user;
  u32 rate;
  u8 priority;
  u8 volume;
  u8 pan;
  u8 span;
  u8 sendA;
  u8 sendB;
  u8 requestedPan;
  u8 requestedSpan;
  u8 studio;
};

struct SynthStreamTable {
  SynthStreamRecord records[kSynthStreams];
  u32 idCounter;
  u8 countdown;
  u8 reload;
};
extern SynthStreamTable gSynthStreams;

// Bytes a ring of that many samples takes: 2 per sample for PCM16, 8 per
// started group of 14 for DSP-ADPCM; rounded up to 32.
u32 SynthStreamRingBytes(u32 samples, bool adpcm);

// adpcmInfo: a 40-byte information record (its coefficients at byte 8), or
// null. A stream id, or -1: no free record, ring length 0, no audio-RAM
// block, or no voice for a start at allocation.
u32 SynthStreamAllocate(u8 priority, u8* ring, u32 length, u32 rate, u8 volume, u8 pan, u8 span, u8 sendA, u8 sendB,
                        u8 studio, u32 flags, SynthStreamCallback callback, void* user, const u8* adpcmInfo);
// 1 when the stream and its chain started or were started; 0 when no voice
// could be taken or no record holds the id.
u32 SynthStreamStart(u32 id);
void SynthStreamStop(u32 id);
// All 0..127.
void SynthStreamSetVolume(u32 id, u8 volume, u8 pan, u8 span, u8 sendA, u8 sendB);
void SynthStreamSetRate(u32 id, u32 rate);
// coefficients: 16 big-endian s16, as a file header holds them.
void SynthStreamSetADPCMInfo(u32 id, const u8* coefficients);
// Copies up to two stretches of the ring to audio RAM; a length of 0 skips
// its stretch, and a stretch past the ring's end is refused.
void SynthStreamARAMUpdate(u32 id, u32 offset1, u32 length1, u32 offset2, u32 length2);
void SynthStreamService();
void SynthStreamRepan();
void SynthStreamVoiceLost(u8 voice);
void SynthStreamInit();
void SynthFrameHook();

// Sets the library's hooks to the streams (start-up, frame service, kills).
void SynthInstallStreamHooks();
