// The per-voice DSP parameter records: what the command-list builder turns
// into the DSP's per-voice commands each frame. The core and the streams
// write them only through these setters, which store a value, remember the
// sub-frame it changed in and skip a write that changes nothing.
#pragma once

#include "platform/os/types.h"
#include "soundlib/SynthData.h"
#include "soundlib/SynthVoice.h"

constexpr u32 kSynthSubFrames = 5;
constexpr u8 kSynthNothingSent = 255;

// Change flag bits.
enum : u32 {
  kSynthDSPMainGains = 1u << 0,
  kSynthDSPAuxAGains = 1u << 1,
  kSynthDSPAuxBGains = 1u << 2,
  kSynthDSPPitch = 1u << 3,
  kSynthDSPEnvelope = 1u << 4,
  kSynthDSPStop = 1u << 5,
  kSynthDSPRelease = 1u << 6,
  kSynthDSPModeB = 1u << 7,
  kSynthDSPModeA = 1u << 8,
  kSynthDSPDelay = 1u << 9,
};
constexpr u32 kSynthDSPDelayMode = 1u << 31;

enum SynthDSPVoiceState : u8 { kSynthDSPFree = 0, kSynthDSPStarted = 1, kSynthDSPPlaying = 2 };

struct SynthDSPEnvelope {
  u8 mode;  // 0 values taken unchanged, 1 converted
  u32 attack;
  u32 decay;
  u16 sustain;
  u32 release;
  u8 fresh;  // cleared when a converted envelope is given
};

// The envelope forms the setter takes: four u16 values (mode 0), or the
// record of modes 1 and 2.
struct SynthEnvelopeValues {
  u16 attack;
  u16 decay;
  u16 sustain;
  u16 release;
};
struct SynthEnvelopeRecord {
  u32 attack;
  u32 decay;
  u16 sustain;
  u16 release;
  u32 velocityToAttack;
  u32 keyToDecay;
};

struct SynthDSPVoice {
  SynthDSPVoice* next;
  SynthDSPVoice* previous;
  u32 owner;
  u32 priority;
  u32 position;
  u32 changes[kSynthSubFrames];
  u32 pitch[kSynthSubFrames];  // 16.16
  u16 gains[3][3];             // main, aux A, aux B; {left, right, surround}
  u16 sampleId;
  SynthSampleDescription sample;
  u32 words[2];
  u8 status;
  u8 predictor;
  SynthDSPEnvelope envelope;
  u16 modeA;
  u16 modeB;
  u16 delay[2];
  u8 startSubFrame;
  u8 pitchSent;
  u8 gainsSent[3];
  u32 result;
  u8 state;
  u8 stopping;  // released by a stop; cut with a click residue at the next build
  u8 stopAtStart;
  u8 studio;
  u32 flags;
  // The command-list builder's own fields: the running volume envelope, the
  // DSP-shared block, update list and work area the mixer set-up gave the
  // record, the estimated play position in samples, and what was last handed
  // to the DSP.
  SynthEnvelope volumeEnvelope;
  u8* block;
  u8* updateList;
  u8* workArea;
  u32 samplePosition;
  u32 positionFraction;
  u32 lastPitch;  // 16.16
  u16 sentGains[3][3];
  u8 firstSubFrame;
  u8 loopEndPatched;
};

extern SynthDSPVoice gSynthDSPVoices[kSynthMaxVoices];
extern const u16 SynthDSPModeTable[4];
extern const u16 SynthDSPDelayTable[128];
// The word the command-list builder reads, cleared on an output-mode change.
extern u32 gSynthOutputModeWord;
// The function the builder calls for streamed voices.
using SynthBuilderStreamCallback = void (*)(u8 voice);
extern SynthBuilderStreamCallback gSynthStreamCallback;

void SynthSetSubFrame(u8 subFrame);
u8 SynthGetSubFrame();

void SynthStartDSPVoice(u8 voice, u16 sampleId, const SynthSampleDescription* sample, u32 reset, u32 priority,
                        u32 owner, u32 setModes, u32 delayOff);
void SynthSetDSPVoicePriority(u8 voice, u32 priority);
void SynthStopDSPVoice(u8 voice);
// envelope: SynthEnvelopeValues for mode 0, SynthEnvelopeRecord for 1 and 2.
void SynthSetDSPVoiceEnvelope(u8 voice, const void* envelope, u32 mode);
void SynthSetDSPVoiceWords(u8 voice, u32 first, u32 second);
u8 SynthGetDSPVoiceStatus(u8 voice);
u8 SynthGetDSPVoiceFormat(u8 voice);
u16 SynthGetDSPVoiceSample(u8 voice);
void SynthSetDSPVoicePredictor(u8 voice, u8 predictor);
void SynthLinkDSPVoice(u8 voice, u8 studio);
void SynthUnlinkDSPVoice(u8 voice);
void SynthReleaseDSPVoice(u8 voice);
// Pitch in 4.12 (4096 = the output rate).
void SynthSetDSPVoicePitch(u8 voice, u16 pitch);
void SynthSetDSPVoiceModeA(u8 voice, u32 selector);
void SynthSetDSPVoiceModeB(u8 voice, u32 selector);
void SynthSetDSPVoiceDelayMode(u8 voice, u32 off);
void SynthSetDSPVoiceMix(u8 voice, u8 panLaw, u32 pan, u32 span, f32 volume, f32 sendA, f32 sendB);
// Samples played from the start of the sample; 0 unless the voice plays.
u32 SynthGetDSPVoicePosition(u8 voice);
u32 SynthGetDSPVoiceResult(u8 voice);
u32 SynthIsDSPVoiceStarted(u8 voice);
u32 SynthIsDSPVoiceBusy(u8 voice);

u32 SynthAddStudioInput(u8 studio, const u8* input);
u32 SynthRemoveStudioInput(u8 studio, const u8* input);
void SynthSetStudioOutput(u8 studio, u8 mixedIntoOutput, u32 surroundInput);
void SynthClearStudioOutput(u8 studio);
void SynthClearOutputModeWord();
void SynthSetStreamCallback(SynthBuilderStreamCallback callback);
