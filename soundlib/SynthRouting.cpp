/*
 * Combines controllers, LFOs, variables and voice properties into 14-bit parameters by running a
 * list of scaled entries in order. Readers for voices and for studio aux buses go through a dirty
 * bit first and get the list's cached result while nothing is marked as changed. Otherwise
 * SynthEvaluateRouting fetches each entry's source, applies it to an accumulator and stores the
 * new result in the list. Studio lists are evaluated without a voice.
 */
#include "soundlib/SynthRouting.h"

#include "soundlib/SynthController.h"
#include "soundlib/SynthMacro.h"

namespace {

// Lies above the four mode bits that select the operation, so one mode byte holds both.
constexpr u32 kVariableSource = 16;

s32 RoutingClamp(s32 value, s32 low, s32 high) { return value < low ? low : value > high ? high : value; }

// Bipolar values are centred on 0 (-8192 to 8191 once scaled); the others count up from 0 to at
// most 16383.
struct Source {
  s32 value;
  bool bipolar;
};

Source ReadSource(SynthVoice* v, const SynthRoutingEntry& entry, u8 channel, u8 set) {
  const u8 source = entry.controller;
  if ((entry.mode & kVariableSource) != 0) {
    // Without a voice even the global variables read as 0.
    if (v == nullptr) return {0, true};
    const u8 index = source & 31;
    const s32 value =
        index < kSynthVoiceVariables ? v->variables[index] : gSynthGlobalVariables[index - kSynthVoiceVariables];
    return {static_cast<s16>(value), true};
  }
  switch (source) {
    case 128:
    case 1:
    case 10:
    case 131:
      // Moves the controller's centre of 8192 to 0.
      return {s32{SynthGetChannelController(source, channel, set)} - 8192, true};
    case 160:
    case 161: {
      if (v == nullptr) return {0, true};
      SynthLFO& lfo = v->lfo[source - 160];
      lfo.routingRead = 1;
      return {lfo.value * 2, true};
    }
    case 162:
      // Key 60 gives 7680.
      return {v != nullptr ? s32{v->startKey} * 128 : 0, false};
    case 163:
      return {v != nullptr ? static_cast<s32>(v->volume >> 9) : 0, false};
    case 164: {
      if (v == nullptr) return {0, false};
      const u64 ms = (gSynthMacro.clock - v->macroStartTime) >> 8;
      // This source grows with time and without any controller being written, so reading it marks
      // the voice's controllers as changed.
      v->controllersChanged = 1;
      return {ms > 16383 ? 16383 : static_cast<s32>(ms), false};
    }
    default:
      return {SynthGetChannelController(source, channel, set), false};
  }
}

// Bit n of routingDirty stands for list n; reading a changed list clears its bit, so later reads
// get the cached value.
u16 Routed(SynthVoice* v, u32 list) {
  const u16 bit = static_cast<u16>(1u << list);
  if ((v->routingDirty & bit) == 0) return v->routing[list].cached;
  v->routingDirty &= static_cast<u16>(~bit);
  return SynthEvaluateRouting(v, &v->routing[list], v->channel, v->controllerSet);
}

u32* DirtyWord(u8 channel, u8 set) {
  if (set >= kSynthControllerSets || channel >= kSynthSetChannels) return nullptr;
  return &gSynthControllers.dirty[set][channel];
}

u16 AuxParam(u32 bus, u8 studio, u32 j, u8 channel, u8 set) {
  if (studio >= kSynthStudioRoutingStudios || j >= kSynthStudioRoutingLists) return 0;
  SynthRouting& list = gSynthControllers.studioRouting[bus][studio][j];
  // Bus 0 uses bits 0 and up, bus 1 bits 4 and up: list 2 of bus 1 is bit 6. With a channel or set
  // out of range there is no dirty word, and the list is evaluated on every call.
  const u32 own = 1u << (bus * 4 + j);
  u32* dirty = DirtyWord(channel, set);
  if (dirty != nullptr) {
    if ((*dirty & (own | kSynthAuxAllDirty)) == 0) return list.cached;
    *dirty &= ~(own | kSynthAuxAllDirty);
  }
  return SynthEvaluateRouting(nullptr, &list, channel, set);
}

}  // namespace

// The accumulator starts as unipolar 0, which is also the result of an empty list. While bipolar
// it is stored with 8192 added, so each operation takes that off, clamps and adds it back.
u16 SynthEvaluateRouting(SynthVoice* v, SynthRouting* list, u8 channel, u8 set) {
  s32 acc = 0;
  bool accBipolar = false;
  const u32 count = list->count < kSynthRoutingEntries ? list->count : kSynthRoutingEntries;
  for (u32 i = 0; i < count; ++i) {
    const SynthRoutingEntry& entry = list->entries[i];
    const u32 mode = entry.mode & 15;
    if (mode > 3) continue;
    const Source source = ReadSource(v, entry, channel, set);
    // A scale of 0x10000 leaves the value unchanged and 0x8000 halves it; the 64-bit product keeps
    // large scales from overflowing.
    s32 value = static_cast<s32>((s64{source.value} * static_cast<s32>(entry.scale >> 1)) >> 15);
    value = source.bipolar ? RoutingClamp(value, -8192, 8191) : (value > 16383 ? 16383 : value);
    switch (mode) {
      // Discards whatever earlier entries produced, including their polarity.
      case 0:
        acc = source.bipolar ? value + 8192 : value;
        accBipolar = source.bipolar;
        break;
      case 1:
        acc = accBipolar ? RoutingClamp(acc - 8192 + value, -8192, 8191) + 8192 : RoutingClamp(acc + value, 0, 16383);
        break;
      case 2:
        // 8192 counts as one for a bipolar factor and 16384 for a unipolar one, hence shifts of 13
        // and 14. A unipolar 8192 times a bipolar 4096 gives 4096, stored as 12288, and the
        // accumulator is bipolar from then on.
        if (accBipolar) {
          acc = RoutingClamp(static_cast<s32>((s64{acc - 8192} * value) >> (source.bipolar ? 13 : 14)), -8192, 8191) +
                8192;
        } else if (source.bipolar) {
          acc = RoutingClamp(static_cast<s32>((s64{acc} * value) >> 13), -8192, 8191) + 8192;
          accBipolar = true;
        } else {
          const s64 product = (s64{acc} * value) >> 14;
          acc = static_cast<s32>(product > 16383 ? 16383 : product);
        }
        break;
      case 3:
        acc = accBipolar ? RoutingClamp(acc - 8192 - value, -8192, 8191) + 8192 : RoutingClamp(acc - value, 0, 16383);
        break;
    }
  }
  list->cached = static_cast<u16>(acc);
  return list->cached;
}

u16 SynthRoutedVolume(SynthVoice* v) { return Routed(v, kSynthRouteVolume); }
u16 SynthRoutedPan(SynthVoice* v) { return Routed(v, kSynthRoutePan); }
u16 SynthRoutedSpan(SynthVoice* v) { return Routed(v, kSynthRouteSpan); }
u16 SynthRoutedPitchBend(SynthVoice* v) { return Routed(v, kSynthRouteBend); }
u16 SynthRoutedPitchScale(SynthVoice* v) { return Routed(v, kSynthRoutePitchScale); }
u16 SynthRoutedModulation(SynthVoice* v) { return Routed(v, kSynthRouteModulation); }
u16 SynthRoutedSustain(SynthVoice* v) { return Routed(v, kSynthRouteSustain); }
u16 SynthRoutedSendAPre(SynthVoice* v) { return Routed(v, kSynthRouteSendAPre); }
u16 SynthRoutedSendA(SynthVoice* v) { return Routed(v, kSynthRouteSendA); }
u16 SynthRoutedSendBPre(SynthVoice* v) { return Routed(v, kSynthRouteSendBPre); }
u16 SynthRoutedSendB(SynthVoice* v) { return Routed(v, kSynthRouteSendB); }
u16 SynthRoutedTremolo(SynthVoice* v) { return Routed(v, kSynthRouteTremolo); }

u16 SynthStudioAuxAParam(u8 studio, u32 j, u8 channel, u8 set) { return AuxParam(0, studio, j, channel, set); }
u16 SynthStudioAuxBParam(u8 studio, u32 j, u8 channel, u8 set) { return AuxParam(1, studio, j, channel, set); }
