// The per-voice updates the wheel runs: pitch (every 15 ms), state (on
// demand) and volume (once a frame, at its first step). They turn the
// voice's musical state, its routed controllers and the volume groups into
// what the DSP voice record takes: a pitch ratio, the channel gains, the
// priority word, and the start and release requests.
#pragma once

#include "platform/os/types.h"
#include "soundlib/SynthVoice.h"

constexpr u32 kSynthPitchUpdateTicks = 3840;  // 15 ms
constexpr u32 kSynthNoSample = 0xFFFFFFFFu;

void SynthUpdateVoicePitch(u8 voice);
void SynthUpdateVoiceState(u8 voice);
void SynthUpdateVoiceVolume(u8 voice);
// 4.12 ratio of key on a sample (root key << 24 | rate; -1: root 64 at
// 22,050 Hz) at the 32,000 Hz output rate, truncated.
u32 SynthKeyToPitch(s32 key, u32 sampleWord);
// ratio x 2^(1/12), truncated.
u32 SynthNextSemitonePitch(u32 ratio);
// The glide starts at the previous key (the portamento command).
void SynthSetGlideStart(SynthVoice* voice);
// 2^(n/12) and 2^(-n/12) for n = 0..127.
const f32* SynthPowerUpTable();
const f32* SynthPowerDownTable();
