// The 32 volume groups whose gains scale the voices, their linear fades
// with the end actions on the songs that own them, and the per-frame step
// of the fades and of the studios' aux-bus parameters.
#pragma once

#include "platform/os/types.h"

constexpr u32 kSynthVolumeGroups = 32;
constexpr u32 kSynthNoOwner = 0xFFFFFFFFu;

enum SynthVolumeGroupKind : u8 {
  kSynthGroupSongSlot = 0,
  kSynthGroupEffect = 1,
  kSynthGroupSongKind2 = 2,
  kSynthGroupSongKind3 = 3,
  kSynthGroupDirectOnly = 4,
};
enum SynthFadeEnd : u8 { kSynthFadeNone = 0, kSynthFadeStop = 1, kSynthFadePause = 2, kSynthFadeMute = 3 };

struct SynthVolumeGroup {
  f32 gain;
  f32 target;
  f32 start;
  f32 remaining;  // 1.0 at the start of a fade, down to 0
  f32 rate;       // taken from remaining once a frame
  f32 secondGain;
  f32 secondTarget;
  f32 secondStart;
  f32 secondRemaining;
  f32 secondRate;
  u32 owner;  // the song handle of the end action
  u8 endAction;
  u8 kind;
};

extern SynthVolumeGroup gSynthVolumeGroups[kSynthVolumeGroups];
extern u32 gSynthFadeMask;

// Start-up values: gains 0, kinds 4; 23-30 song slots, 31 effects; groups 21
// and 22 at 1.0.
void SynthResetVolumeGroups();
// Group codes: 0-249 one group; 250 kind 2; 251 kind 3; 252 kinds 2 and 3;
// 253 kind 0; 254 kind 1; 255 kinds 0 and 1.
void SynthFadeGroups(u8 volume, u16 time, u8 groupCode, u8 endAction, u32 owner);
u32 SynthIsGroupFadingDown(u8 group);
void SynthSetGroupKind(u8 group, u8 kind);
// One audio frame of the fades.
void SynthFadeStep();
// One audio frame of the studios' aux-bus parameter callbacks.
void SynthStudioAuxStep();
