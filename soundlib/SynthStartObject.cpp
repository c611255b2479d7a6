/*
 * Resolves a sound object id, by its top two bits, down to macro starts and links the resulting
 * voices through nextId and previousId. SynthStartObject packs its arguments into one parameter
 * record; keymaps and layers change a copy of it per entry and call one another until a macro is
 * reached. Voices started by a layer stay reserved until SynthStartObject has the whole tree,
 * which keeps the legato search from retriggering voices of the same start. The handle functions
 * walk the finished chain and compare ids at each step, since a voice slot may have been reused.
 */
#include "soundlib/SynthStartObject.h"

#include "soundlib/SynthController.h"
#include "soundlib/SynthDSPVoice.h"
#include "soundlib/SynthData.h"
#include "soundlib/SynthDirectory.h"
#include "soundlib/SynthInit.h"
#include "soundlib/SynthMacro.h"

namespace {

// The values are the top two bits of an id: 0x4005 >> 14 is 1, a keymap, and 0x8005 >> 14 is 2, a
// layer.
enum Kind : u32 { kMacro = 0, kKeymap = 1, kLayer = 2, kRefused = 3 };
Kind KindOf(u16 id) { return static_cast<Kind>(id >> 14); }

u8 StartObjectClamp(s32 value, s32 high) { return static_cast<u8>(value < 0 ? 0 : value > high ? high : value); }

// Keymaps and layers entered by the start in progress.
u32 g_depth = 0;
// Bounds recursion, so a layer that names itself ends. The count rises even when the limit is
// passed and the destructor lowers it on each return path, so a refused ninth level leaves the
// depth balanced.
struct Nest {
  bool ok;
  Nest() : ok(++g_depth <= kSynthMaxStartDepth) {}
  ~Nest() { --g_depth; }
};

// The masks turn any id into a valid slot, even a stale one. Callers that walk a chain must
// therefore compare the slot's id with the one they followed.
SynthVoice* VoiceOf(u32 id) { return &gSynthVoices[id & 0xFF & (kSynthMaxVoices - 1)]; }

// 8064 is 63 * 128: on the 14-bit scale a coarse value of 64 (8192) switches portamento on, while
// 63 with a fine part of 0 does not. A start without a channel never glides.
bool StartObjectPortamento(u8 channel, u8 set) {
  return channel != kSynthNoChannel && SynthGetChannelController(65, channel, set) > 8064;
}

// Bit 7 in the entry overrides the caller's pan with 128. Otherwise 64 is neutral and the entry
// shifts the pan: 100 with entry 80 gives 116, and 100 with entry 110 gives 146, held at 127.
u8 EntryPan(u8 pan, u8 entryPan) {
  return (entryPan & 0x80) != 0 ? 128 : StartObjectClamp(s32{pan} + entryPan - 64, 127);
}

u32 StartMacro(u16 macro, const SynthStartParams& p, u8 newHandle) {
  return SynthStartMacro(macro, p.priority, p.voiceLimit, p.rootId, p.key, p.volume, p.pan, p.channel, p.controllerSet,
                         p.songSection, p.startStep, p.secondVolumeGroup, newHandle, p.volumeGroup, p.studio,
                         p.studioFlag);
}

// A macro, through a held voice when the channel glides.
u32 StartMacroOrLegato(u16 macro, const SynthStartParams& p, u8 newHandle) {
  if (StartObjectPortamento(p.channel, p.controllerSet)) {
    u8 busy = 0;
    const u32 handle = SynthLegatoRetrigger(p.key & 0x7F, p.channel, p.controllerSet, newHandle, &busy);
    // Busy means a matching voice is still starting. Falling through here would sound a second
    // voice beside it.
    if (busy != 0) return kSynthNoHandle;
    if (handle != kSynthNoHandle) return handle;
  }
  return StartMacro(macro, p, newHandle);
}

// The chain from the voice with that id on, each voice marked reserved; the
// last voice.
SynthVoice* ReserveChain(u32 id) {
  SynthVoice* last = nullptr;
  // The count limit ends the walk even if the links form a loop.
  for (u32 n = 0; id != kSynthNoVoice && n < kSynthMaxVoices; ++n) {
    SynthVoice* v = VoiceOf(id);
    if (v->id != id) break;
    v->reserved = 1;
    last = v;
    id = v->nextId;
  }
  return last;
}

// Takes a handle, not a voice id, so the first voice has to be looked up before the marks set by
// ReserveChain can be cleared.
void ReleaseChain(u32 handle) {
  u32 id = SynthLookupHandle(handle);
  for (u32 n = 0; id != kSynthNoVoice && n < kSynthMaxVoices; ++n) {
    SynthVoice* v = VoiceOf(id);
    if (v->id != id) break;
    v->reserved = 0;
    id = v->nextId;
  }
}

// The chain of a handle, voice by voice, stopping at a voice reused by
// another start.
template <typename Fn>
u32 ForEachVoice(u32 handle, Fn&& fn) {
  u32 reached = 0;
  u32 id = SynthLookupHandle(handle);
  for (u32 n = 0; id != kSynthNoVoice && n < kSynthMaxVoices; ++n) {
    SynthVoice* v = VoiceOf(id);
    if (v->id != id) break;
    fn(v);
    reached = 1;
    id = v->nextId;
  }
  return reached;
}

u8 SetOf(const SynthVoice* v) {
  return (v->flagsLow & kSynthStartPending) != 0 ? v->startControllerSet : v->controllerSet;
}

}  // namespace

// A volume or pan of 255 selects the value stored in the effect's entry. Bit 7 of the key marks an
// effect start and is carried through keymaps and layers.
u32 SynthStartEffectVoice(u16 effect, u8 volume, u8 pan, u8 studio, u8 studioFlag) {
  const u8* entry = SynthFindEffect(effect);
  if (entry == nullptr) return kSynthNoHandle;
  return SynthStartObject(SynthRead16(entry + 2), entry[5], entry[4], static_cast<u8>(entry[8] | 0x80),
                          volume == 255 ? entry[6] : volume, pan == 255 ? entry[7] : pan, kSynthNoChannel,
                          kSynthEffectSet, 0, 0, 255, entry[kSynthEffectVolumeGroup], 0, studio, studioFlag);
}

u32 SynthStartObject(u16 object, u8 priority, u8 voiceLimit, u8 key, u8 volume, u8 pan, u8 channel, u8 controllerSet,
                     u8 songSection, u16 startStep, u8 secondVolumeGroup, u8 volumeGroup, s16 priorityOffset, u8 studio,
                     u8 studioFlag) {
  const SynthStartParams p{static_cast<u8>(priority + priorityOffset),
                           voiceLimit,
                           object,
                           key,
                           volume,
                           pan,
                           channel,
                           controllerSet,
                           songSection,
                           startStep,
                           secondVolumeGroup,
                           volumeGroup,
                           studio,
                           studioFlag};
  u32 result = kSynthNoHandle;
  switch (KindOf(object)) {
    case kMacro:
      return StartMacroOrLegato(object, p, 1);
    case kKeymap:
      result = SynthStartKeymap(object, p, 1);
      break;
    case kLayer:
      result = SynthStartLayer(object, p, 1);
      break;
    default:
      return kSynthNoHandle;
  }
  // Only the outermost call lifts the reservations: a nested layer returning earlier still has
  // siblings to be started.
  if (result != kSynthNoHandle) ReleaseChain(result);
  return result;
}

u32 SynthStartKeymap(u16 keymap, const SynthStartParams& params, u8 newHandle) {
  const Nest nest;
  if (!nest.ok) return kSynthNoHandle;
  u32 size = 0;
  const u8* data = SynthFindKeymap(keymap, &size);
  // The full 1024 bytes are required before indexing, so each of the 128 keys has its 8-byte
  // entry; key 60 reads at byte 480.
  if (data == nullptr || size < kSynthKeymapBytes) return kSynthNoHandle;
  const u8* entry = data + 8 * (params.key & 0x7F);
  const u16 id = SynthRead16(entry);
  if (id == 0xFFFF || KindOf(id) == kKeymap) return kSynthNoHandle;
  SynthStartParams p = params;
  // The transposition is signed and works on the 7-bit key alone; bit 7 is put back after
  // clamping. Key 120 with +12 becomes 127.
  p.key = static_cast<u8>(StartObjectClamp((params.key & 0x7F) + static_cast<s8>(entry[2]), 127) | (params.key & 0x80));
  p.pan = EntryPan(params.pan, entry[3]);
  p.priority = StartObjectClamp(s32{params.priority} + static_cast<s16>(SynthRead16(entry + 4)), 255);
  return KindOf(id) == kMacro ? StartMacroOrLegato(id, p, newHandle) : SynthStartLayer(id, p, newHandle);
}

u32 SynthStartLayer(u16 layer, const SynthStartParams& params, u8 newHandle) {
  const Nest nest;
  if (!nest.ok) return kSynthNoHandle;
  u16 count = 0;
  u32 size = 0;
  const u8* data = SynthFindLayer(layer, &count, &size);
  if (data == nullptr) return kSynthNoHandle;
  // Trusts the data size over the stored count: 30 bytes hold 2 entries of 12, whatever the count
  // says.
  if (count > size / kSynthLayerEntryBytes) count = static_cast<u16>(size / kSynthLayerEntryBytes);
  const u8 key = params.key & 0x7F;
  u32 result = kSynthNoHandle;
  SynthVoice* last = nullptr;
  for (u32 i = 0; i < count; ++i) {
    const u8* e = data + kSynthLayerEntryBytes * i;
    const u16 id = SynthRead16(e);
    if (id == 0xFFFF || key < e[2] || key > e[3]) continue;
    const u8 newKey = StartObjectClamp(key + static_cast<s8>(e[4]), 127);
    u32 started = kSynthNoHandle;
    bool retriggered = false;
    // Only macro entries are tried for legato here; a keymap or nested layer makes the same test
    // when it reaches its own macros.
    if (KindOf(id) == kMacro && StartObjectPortamento(params.channel, params.controllerSet)) {
      u8 busy = 0;
      started = SynthLegatoRetrigger(newKey, params.channel, params.controllerSet, 0, &busy);
      if (busy != 0) continue;
      retriggered = started != kSynthNoHandle;
    }
    if (!retriggered) {
      SynthStartParams p = params;
      p.key = static_cast<u8>(newKey | (params.key & 0x80));
      p.pan = EntryPan(params.pan, e[8]);
      // The entry's volume scales the caller's, with 127 as unity: 100 * 64 / 127 gives 50.
      p.volume = static_cast<u8>(u32{params.volume} * e[5] / 127);
      p.priority = StartObjectClamp(s32{params.priority} + static_cast<s16>(SynthRead16(e + 6)), 255);
      switch (KindOf(id)) {
        case kMacro:
          started = StartMacro(id, p, 0);
          break;
        case kKeymap:
          started = SynthStartKeymap(id, p, 0);
          break;
        case kLayer:
          started = SynthStartLayer(id, p, 0);
          break;
        default:
          break;
      }
    }
    if (started == kSynthNoHandle) continue;
    SynthVoice* first = VoiceOf(started);
    if (result == kSynthNoHandle) {
      // The first voice that starts decides the result. An inner layer returns the plain voice id,
      // which the outer layer needs for linking.
      result = newHandle != 0 ? SynthMakeRootHandle(first) : started;
    } else if (last != nullptr) {
      last->nextId = started;
      first->previousId = last->id;
    }
    // An entry may have started several voices, so the next link must hang on the end of its
    // chain, not on its first voice.
    SynthVoice* end = ReserveChain(started);
    if (end != nullptr) last = end;
  }
  return result;
}

// Moves the held voices of a channel and controller set to a new key instead of starting others,
// and chains them under the first one's handle. With no voice moved, busy tells the caller whether
// to give up or start afresh.
u32 SynthLegatoRetrigger(u8 key, u8 channel, u8 set, u8 newHandle, u8* busy) {
  bool starting = false;
  bool first = true;
  u32 result = kSynthNoHandle;
  SynthVoice* previous = nullptr;
  for (u32 i = 0; i < gSynthConfig.maxVoices && i < kSynthMaxVoices; ++i) {
    SynthVoice* v = &gSynthVoices[i];
    if (v->reserved != 0 || v->id == kSynthNoVoice) continue;
    // A voice whose macro has not run yet has only its start copies.
    const bool pending = (v->flagsLow & kSynthStartPending) != 0;
    if ((pending ? v->startChannel : v->channel) != channel || SetOf(v) != set) continue;
    starting = starting || pending;
    const bool held = (v->flagsLow & kSynthKeyIsOff) == 0 || (v->flagsHigh & kSynthPedalHeld) != 0;
    if ((v->flagsLow & kSynthSampleStarted) == 0 || !held || SynthIsDSPVoiceBusy(static_cast<u8>(i)) == 0) continue;
    // Tested only before the first voice is changed, so a refusal leaves the voices as they were.
    if (first && pending && (v->flagsLow & kSynthLegatoPending) != 0) {
      *busy = 1;
      return kSynthNoHandle;
    }
    // The glide starts from the current pitch in 16.16 semitones, so it must be taken before key
    // and detune change: key 60 with detune 50 gives 60.5 * 65536.
    v->glidePitch = static_cast<u32>(s32{v->key} * 65536 + (s32{v->detune} * 65536) / 100);
    v->previousKey = static_cast<u8>(v->key);
    // Keeps the offset the voice had from its start key: sounding 67 from start key 60, a new key
    // 64 gives 71. startKey must be replaced afterwards.
    v->key = static_cast<u16>((s32{v->key} - v->startKey) + key);
    v->startKey = key;
    v->detune = 0;
    v->glideElapsed = 0;
    v->flagsLow |= kSynthLegatoPending;
    SynthReleaseHandle(v);
    if (first) {
      result = SynthAssignHandle(v, newHandle);
    } else {
      previous->nextId = v->id;
      v->previousId = previous->id;
      SynthAssignHandle(v, 0);
    }
    first = false;
    previous = v;
  }
  if (previous != nullptr) {
    SynthSetChannelLastVoice(previous);
    SynthSetLastKey(channel, set, key);
    *busy = 0;
    return result;
  }
  *busy = starting ? 1 : 0;
  return kSynthNoHandle;
}

u32 SynthHandleSetController(u32 handle, u8 controller, u8 value) {
  return ForEachVoice(
      handle, [&](SynthVoice* v) { SynthSetChannelController(controller, SynthVoiceIndex(v), SetOf(v), value); });
}

u32 SynthHandleSetController14(u32 handle, u8 controller, u16 value) {
  return ForEachVoice(
      handle, [&](SynthVoice* v) { SynthSetChannelController14(controller, SynthVoiceIndex(v), SetOf(v), value); });
}

u32 SynthHandleKeyOff(u32 handle) {
  if (gSynthConfig.initialised == 0) return 0;
  // A voice reused by another start ends the walk: going on would key off
  // that start's voices.
  return ForEachVoice(handle, [](SynthVoice* v) { SynthMacroKeyOff(v); });
}

// 7, 10 and 91 are MIDI volume, pan and reverb send; 128 and 132 lie beyond the MIDI controller
// range.
void SynthCopyVoiceControllers(SynthVoice* to, const SynthVoice* from) {
  for (u8 controller : {7, 10, 91, 128, 132}) SynthCopyVoiceController(controller, to, from);
}
