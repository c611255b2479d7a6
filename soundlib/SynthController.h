// Channel controller state: the controller rows that steer voices like the
// channels of a musical instrument, their pitch-bend ranges and last keys,
// the sets' dirty words, and the per-voice routing lists that say which
// controllers drive which voice parameter.
//
// A song voice uses row [set 0-7][channel 0-15]; every other voice has set
// 255 and a private row numbered by its voice index. Channel 255 is no row.
// Rows store controller numbers 0-133; higher numbers are never stored (a
// write changes nothing, a read gives 0).
#pragma once

#include "platform/os/types.h"
#include "soundlib/SynthVoice.h"

constexpr u32 kSynthControllerSets = 8;
constexpr u32 kSynthSetChannels = 16;
constexpr u32 kSynthControllers = 134;
constexpr u8 kSynthEffectSet = 255;
constexpr u8 kSynthNoChannel = 255;
constexpr u32 kSynthStudioRoutingTables = 2;
constexpr u32 kSynthStudioRoutingStudios = 8;
constexpr u32 kSynthStudioRoutingLists = 4;

struct SynthControllerState {
  u8 songValues[kSynthControllerSets][kSynthSetChannels][kSynthControllers];
  u8 effectValues[kSynthMaxVoices][kSynthControllers];
  u8 songBendRange[kSynthControllerSets][kSynthSetChannels];
  u8 effectBendRange[kSynthMaxVoices];
  u8 songLastKey[kSynthControllerSets][kSynthSetChannels];
  u8 effectLastKey[kSynthMaxVoices];
  u32 dirty[kSynthControllerSets][kSynthSetChannels];
  SynthRouting studioRouting[kSynthStudioRoutingTables][kSynthStudioRoutingStudios][kSynthStudioRoutingLists];
};
extern SynthControllerState gSynthControllers;

enum SynthResetMode : u32 { kSynthPartialReset = 0, kSynthFullReset = 1 };

// Macro numbers 128-136 to the stored or internal numbers; others as they
// are.
u8 SynthMapControllerNumber(u8 controller);
void SynthSetChannelController(u8 controller, u8 channel, u8 set, u8 value);
void SynthSetChannelController14(u8 controller, u8 channel, u8 set, u16 value);
u16 SynthGetChannelController(u8 controller, u8 channel, u8 set);
void SynthResetChannel(u8 channel, u8 set, u32 mode);
// The row's bend range; null for no row.
u8* SynthBendRangeAddress(u8 channel, u8 set);
void SynthResetBendRange(u8 channel, u8 set);
void SynthSetLastKey(u8 channel, u8 set, u8 key);
// 255 when none (or no row).
u8 SynthGetLastKey(u8 channel, u8 set);
void SynthFlagChannelDirty(u8 channel, u8 set, u32 bits);
u16 SynthGetVoiceController(const SynthVoice* voice, u8 controller);
void SynthSetVoiceController(SynthVoice* voice, u8 controller, s32 value);
void SynthCopyVoiceController(u8 controller, const SynthVoice* to, const SynthVoice* from);
// Appends to a routing list (mode 0 empties it first); null when it holds
// four.
SynthRoutingEntry* SynthAddRouting(SynthRouting* list, u8 controller, u32 scale, u8 mode, u8 raw);
// A voice's 13 default lists, or (null) every studio list emptied and every
// set's dirty words set.
void SynthInitRouting(SynthVoice* voice);
