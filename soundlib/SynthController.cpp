/*
 * Stores controller values in rows, reads them back as 14-bit numbers and sets up the lists that
 * tie them to voice parameters. Nearly all access goes through Row, which turns a channel and set
 * into a row or null, so a bad pair is ignored. A write through SynthSetChannelController also
 * marks the voices that use the row, and for song sets the channel's dirty word, so that the
 * change can be picked up later. Voice-level reads and writes treat the two LFO numbers apart, as
 * those have no row.
 */
#include "soundlib/SynthController.h"

#include <cstring>
#include <initializer_list>

#include "soundlib/SynthInit.h"

SynthControllerState gSynthControllers;

namespace {

constexpr u32 kScaleOne = 0x10000;
// Thirteen bits, as many as a voice has routing lists.
constexpr u32 kDirtyAll = 0x1FFF;
constexpr u8 kMaxBendRange = 24;

SynthControllerState& S() { return gSynthControllers; }

u8* Row(u8 channel, u8 set) {
  if (channel == kSynthNoChannel) return nullptr;
  // Tested before the range check on sets, which 255 would fail.
  if (set == kSynthEffectSet) return channel < kSynthMaxVoices ? S().effectValues[channel] : nullptr;
  if (set >= kSynthControllerSets || channel >= kSynthSetChannels) return nullptr;
  return S().songValues[set][channel];
}

// Row does the range checks for both indices. SynthBendRangeAddress works the same way.
u8* LastKey(u8 channel, u8 set) {
  if (Row(channel, set) == nullptr) return nullptr;
  return set == kSynthEffectSet ? &S().effectLastKey[channel] : &S().songLastKey[set][channel];
}

// The low part of a 14-bit pair, or -1 for a single controller.
s32 PairLow(u8 controller) {
  if (controller < 32) return controller + 32;
  if (controller == 128 || controller == 132) return controller + 1;
  return -1;
}

u32 VoiceCount() { return gSynthConfig.maxVoices < kSynthMaxVoices ? gSynthConfig.maxVoices : kSynthMaxVoices; }

// For set 255 the channel is a voice index, so this reaches the voice that owns the private row;
// for a song set it reaches all voices playing on that channel.
template <typename Fn>
void ForEachVoiceOfRow(u8 channel, u8 set, Fn&& fn) {
  for (u32 i = 0; i < VoiceCount(); ++i) {
    SynthVoice& v = gSynthVoices[i];
    if (v.controllerSet == set && v.channel == channel) fn(v);
  }
}

}  // namespace

// The shift is uneven: 129 becomes 130, 133 becomes 132, and 130 and 131 become the LFO numbers
// 160 and 161. Mapping a number twice can therefore give a wrong one, as 132 becomes 131 and then
// 161.
u8 SynthMapControllerNumber(u8 controller) {
  static constexpr u8 kMapped[9] = {128, 130, 160, 161, 131, 132, 162, 163, 164};
  return controller >= 128 && controller <= 136 ? kMapped[controller - 128] : controller;
}

void SynthSetChannelController(u8 controller, u8 channel, u8 set, u8 value) {
  u8* row = Row(channel, set);
  if (row == nullptr || controller >= kSynthControllers) return;
  // In MIDI terms, zero in both 100 and 101 selects the pitch-bend range. A full reset puts 127 in
  // both, so data entry leaves the range alone until a song selects it. The value is stored in the
  // row as well.
  if ((controller == 6 || controller == 96 || controller == 97) && row[100] == 0 && row[101] == 0) {
    u8* range = SynthBendRangeAddress(channel, set);
    if (controller == 6) {
      *range = value < kMaxBendRange ? value : kMaxBendRange;
    } else if (controller == 96) {
      if (*range != 0) --*range;
    } else if (*range < kMaxBendRange) {
      ++*range;
    }
    const u8 newRange = *range;
    // Voices keep their own copy of the range, so those already sounding are updated here.
    ForEachVoiceOfRow(channel, set, [newRange](SynthVoice& v) { v.bendRangeDown = v.bendRangeUp = newRange; });
  }
  row[controller] = value & 127;
  ForEachVoiceOfRow(channel, set, [](SynthVoice& v) {
    v.routingDirty = kDirtyAll;
    v.controllersChanged = 1;
  });
  // Set 255 has no dirty words; its voices are marked by the loop above alone.
  if (set < kSynthControllerSets) S().dirty[set][channel] = 0xFF;
}

// Either half's number addresses the pair: 7 and 39 both write 7 and 39, and 8192 is stored as 64
// and 0. Single controllers keep just the upper seven bits.
void SynthSetChannelController14(u8 controller, u8 channel, u8 set, u16 value) {
  if (channel == kSynthNoChannel) return;
  const u8 high = static_cast<u8>(value >> 7);
  const u8 low = value & 127;
  if (controller < 64) {
    SynthSetChannelController(controller % 32, channel, set, high);
    SynthSetChannelController(controller % 32 + 32, channel, set, low);
  } else if (controller == 128 || controller == 129 || controller == 132 || controller == 133) {
    const u8 even = controller & 0xFE;
    SynthSetChannelController(even, channel, set, high);
    SynthSetChannelController(even + 1, channel, set, low);
  } else {
    SynthSetChannelController(controller, channel, set, high);
  }
}

// A pair holding 100 and 0 reads as 12800. Controllers 64 to 69 act as switches, 0 below 64 and
// 16383 from there on. Other single controllers are shifted up, so 127 reads as 16256, and 96 to
// 101 read as 0.
u16 SynthGetChannelController(u8 controller, u8 channel, u8 set) {
  const u8* row = Row(channel, set);
  if (row == nullptr || controller >= kSynthControllers) return 0;
  if (controller < 64) return static_cast<u16>(row[controller % 32] << 7 | row[controller % 32 + 32]);
  if (controller >= 64 && controller <= 69) return row[controller] < 64 ? 0 : 16383;
  if (controller >= 96 && controller <= 101) return 0;
  if (controller == 128 || controller == 129 || controller == 132 || controller == 133) {
    const u8 even = controller & 0xFE;
    return static_cast<u16>(row[even] << 7 | row[even + 1]);
  }
  return static_cast<u16>(row[controller] << 7);
}

// Writes the row directly, so no voice or dirty word is marked here, and the bend range is left to
// SynthResetBendRange.
void SynthResetChannel(u8 channel, u8 set, u32 mode) {
  u8* row = Row(channel, set);
  if (row == nullptr) return;
  if (mode == kSynthFullReset) {
    std::memset(row, 0, kSynthControllers);
    for (const u8 c : {7, 11, 98, 99, 100, 101}) row[c] = 127;
    // High halves of 64 over zeroed low halves read as 8192, the middle of the range.
    for (const u8 c : {10, 128, 132}) row[c] = 64;
  } else {
    for (const u8 c : {1, 33, 64, 65, 66, 67, 69}) row[c] = 0;
    row[11] = row[43] = 127;
    row[128] = 64;
  }
  *LastKey(channel, set) = 255;
}

u8* SynthBendRangeAddress(u8 channel, u8 set) {
  if (Row(channel, set) == nullptr) return nullptr;
  return set == kSynthEffectSet ? &S().effectBendRange[channel] : &S().songBendRange[set][channel];
}

void SynthResetBendRange(u8 channel, u8 set) {
  if (u8* range = SynthBendRangeAddress(channel, set)) *range = 2;
}

void SynthSetLastKey(u8 channel, u8 set, u8 key) {
  if (u8* last = LastKey(channel, set)) *last = key;
}

u8 SynthGetLastKey(u8 channel, u8 set) {
  const u8* last = LastKey(channel, set);
  return last != nullptr ? *last : 255;
}

void SynthFlagChannelDirty(u8 channel, u8 set, u32 bits) {
  if (set < kSynthControllerSets && channel < kSynthSetChannels) S().dirty[set][channel] |= bits;
}

u16 SynthGetVoiceController(const SynthVoice* voice, u8 controller) {
  const u8 mapped = SynthMapControllerNumber(controller);
  // Puts the LFO around the middle: 0 reads as 8192 and -4096 as 0. This comes before the channel
  // test, so it also works for a voice without a channel.
  if (mapped == 160 || mapped == 161) return static_cast<u16>(voice->lfo[mapped - 160].value * 2 + 8192);
  if (voice->channel == kSynthNoChannel) return 0;
  return SynthGetChannelController(controller, voice->channel, voice->controllerSet);
}

void SynthSetVoiceController(SynthVoice* voice, u8 controller, s32 value) {
  const u16 clamped = static_cast<u16>(value < 0 ? 0 : value > 16383 ? 16383 : value);
  const u8 mapped = SynthMapControllerNumber(controller);
  // LFO values can be read but not written as controllers.
  if (mapped == 160 || mapped == 161 || voice->channel == kSynthNoChannel) return;
  SynthSetChannelController14(controller, voice->channel, voice->controllerSet, clamped);
}

// Works on the private rows numbered by voice index, whatever set the voices use. Copying 7 takes
// 39 along, so that the pair stays whole.
void SynthCopyVoiceController(u8 controller, const SynthVoice* to, const SynthVoice* from) {
  if (controller >= kSynthControllers) return;
  const u8* source = S().effectValues[SynthVoiceIndex(from)];
  u8* target = S().effectValues[SynthVoiceIndex(to)];
  target[controller] = source[controller];
  const s32 low = PairLow(controller);
  if (low >= 0) target[low] = source[low];
}

SynthRoutingEntry* SynthAddRouting(SynthRouting* list, u8 controller, u32 scale, u8 mode, u8 raw) {
  // Emptying the list first means that an entry of mode 0 always finds room.
  if (mode == 0) list->count = 0;
  if (list->count >= kSynthRoutingEntries) return nullptr;
  SynthRoutingEntry& entry = list->entries[list->count++];
  // A raw number is stored unmapped and marked with 16 in the mode. Otherwise 129, for example, is
  // stored as 130.
  entry.controller = raw != 0 ? controller : SynthMapControllerNumber(controller);
  entry.mode = raw != 0 ? static_cast<u8>(mode | 16) : mode;
  entry.scale = scale;
  return &entry;
}

void SynthInitRouting(SynthVoice* voice) {
  if (voice == nullptr) {
    for (auto& table : S().studioRouting) {
      for (auto& studio : table) {
        for (SynthRouting& list : studio) list.count = 0;
      }
    }
    for (auto& set : S().dirty) {
      // Marks every song channel as changed.
      for (u32& word : set) word = 0xFF;
    }
    return;
  }
  // Stored numbers: the defaults name them directly.
  struct Default {
    u8 list;
    u8 controller;
    u8 mode;
  };
  // List, controller and mode. List 0 gets two entries, 7 and then 11; lists 8, 10 and 12 start
  // empty. The entries bypass SynthAddRouting, whose mapping would turn the 131 of list 2 into
  // 161, an LFO.
  static constexpr Default kDefaults[] = {{0, 7, 0}, {0, 11, 2}, {1, 10, 0}, {2, 131, 0}, {3, 128, 0}, {4, 132, 0},
                                          {5, 1, 0}, {6, 64, 0}, {7, 65, 0}, {9, 91, 0},  {11, 93, 0}};
  for (SynthRouting& list : voice->routing) list = SynthRouting{};
  for (const Default& d : kDefaults) {
    SynthRouting& list = voice->routing[d.list];
    list.entries[list.count++] = SynthRoutingEntry{d.controller, d.mode, kScaleOne};
  }
  voice->routingDirty = kDirtyAll;
  voice->controllersChanged = 0;
  voice->lfo[0].routingRead = 0;
  voice->lfo[1].routingRead = 0;
}
