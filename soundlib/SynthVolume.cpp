/*
 * Keeps the table of volume groups and moves their gains along linear fades. SynthFadeGroups turns
 * a group code into table entries, stores each fade's target and sets its bit in gSynthFadeMask;
 * SynthFadeStep advances just the groups whose bit is set and clears the bit on arrival. End
 * actions reach the owning song through gSynthHooks, and one whose hook is not installed does
 * nothing. SynthStudioAuxStep polls the studios' aux-bus parameters and uses none of the fade
 * state.
 */
#include "soundlib/SynthVolume.h"

#include "soundlib/SynthHooks.h"
#include "soundlib/SynthInit.h"
#include "soundlib/SynthRouting.h"
#include "soundlib/SynthUtil.h"

SynthVolumeGroup gSynthVolumeGroups[kSynthVolumeGroups];
u32 gSynthFadeMask = 0;

namespace {

constexpr u32 kStudios = 8;

// Codes from 250 up match by kind, so changing a group's kind changes which fades reach it. Codes
// 32 to 249 match no group.
bool CodeSelects(u8 code, u32 group) {
  const u8 kind = gSynthVolumeGroups[group].kind;
  switch (code) {
    case 250:
      return kind == kSynthGroupSongKind2;
    case 251:
      return kind == kSynthGroupSongKind3;
    case 252:
      return kind == kSynthGroupSongKind2 || kind == kSynthGroupSongKind3;
    case 253:
      return kind == kSynthGroupSongSlot;
    case 254:
      return kind == kSynthGroupEffect;
    case 255:
      return kind == kSynthGroupSongSlot || kind == kSynthGroupEffect;
    default:
      return code == group;
  }
}

void PerformEndAction(const SynthVolumeGroup& g) {
  if (g.owner == kSynthNoOwner) return;
  switch (g.endAction) {
    case kSynthFadeStop:
      if (gSynthHooks.songStop != nullptr) gSynthHooks.songStop(g.owner);
      break;
    case kSynthFadePause:
      if (gSynthHooks.songPause != nullptr) gSynthHooks.songPause(g.owner);
      break;
    case kSynthFadeMute:
      if (gSynthHooks.songSetTrackMask != nullptr) gSynthHooks.songSetTrackMask(g.owner, 0, 0);
      break;
    default:
      break;
  }
}

}  // namespace

void SynthResetVolumeGroups() {
  for (SynthVolumeGroup& g : gSynthVolumeGroups) {
    g = SynthVolumeGroup{};
    g.secondGain = 1.0f;
    g.owner = kSynthNoOwner;
    // No code from 250 up matches this kind, so such a group can be faded only by its own number.
    g.kind = kSynthGroupDirectOnly;
  }
  for (u32 g = 23; g <= 30; ++g) gSynthVolumeGroups[g].kind = kSynthGroupSongSlot;
  gSynthVolumeGroups[31].kind = kSynthGroupEffect;
  gSynthVolumeGroups[21].gain = gSynthVolumeGroups[22].gain = 1.0f;
  gSynthFadeMask = 0;
}

void SynthFadeGroups(u8 volume, u16 time, u8 groupCode, u8 endAction, u32 owner) {
  const f32 target = static_cast<f32>(volume) / 127.0f;
  for (u32 group = 0; group < kSynthVolumeGroups; ++group) {
    if (!CodeSelects(groupCode, group)) continue;
    SynthVolumeGroup& g = gSynthVolumeGroups[group];
    g.endAction = endAction;
    // A code from 250 up can select several groups, so no single song is recorded and
    // PerformEndAction returns without acting.
    g.owner = groupCode >= 250 ? kSynthNoOwner : owner;
    g.target = target;
    if (time != 0) {
      u32 ticks = time;
      SynthMsToClock(&ticks);
      g.start = g.gain;
      g.remaining = 1.0f;
      // The share of the fade covered by one step: 5120 ticks give 0.25, which is four calls of
      // SynthFadeStep.
      g.rate = 1280.0f / static_cast<f32>(ticks);
    } else {
      g.gain = target;
      PerformEndAction(g);
    }
    gSynthFadeMask |= 1u << group;
  }
}

u32 SynthIsGroupFadingDown(u8 group) {
  if (group >= kSynthVolumeGroups) return 0;
  const SynthVolumeGroup& g = gSynthVolumeGroups[group];
  return g.kind != kSynthGroupDirectOnly && (gSynthFadeMask & (1u << group)) != 0 && g.start > g.target ? 1 : 0;
}

void SynthSetGroupKind(u8 group, u8 kind) {
  if (gSynthConfig.initialised == 0 || group >= kSynthVolumeGroups) return;
  gSynthVolumeGroups[group].kind = kind;
}

void SynthFadeStep() {
  for (u32 group = 0; group < kSynthVolumeGroups && gSynthFadeMask != 0; ++group) {
    if ((gSynthFadeMask & (1u << group)) == 0) continue;
    SynthVolumeGroup& g = gSynthVolumeGroups[group];
    // Computed before remaining drops, so the first step still yields start. From 0 to 1 at rate
    // 0.25 the gains are 0, 0.25 and 0.5, and the fourth step lands on the target exactly.
    g.gain = g.target - g.remaining * (g.target - g.start);
    g.remaining -= g.rate;
    if (g.remaining <= 0.0f) {
      g.gain = g.target;
      PerformEndAction(g);
      gSynthFadeMask &= ~(1u << group);
    }
  }
}

void SynthStudioAuxStep() {
  if (gSynthHooks.studioAuxChannel == nullptr || gSynthHooks.studioAuxCallback == nullptr) return;
  for (u8 studio = 0; studio < kStudios; ++studio) {
    for (u32 bus = 0; bus < 2; ++bus) {
      // Preset to 255, so a hook that returns true without filling in a channel is skipped too.
      u8 channel = 255;
      u8 set = 255;
      if (!gSynthHooks.studioAuxChannel(studio, bus, &channel, &set) || channel == 255) continue;
      u16 values[4];
      for (u32 j = 0; j < 4; ++j) {
        values[j] =
            bus == 0 ? SynthStudioAuxAParam(studio, j, channel, set) : SynthStudioAuxBParam(studio, j, channel, set);
      }
      gSynthHooks.studioAuxCallback(studio, bus, values);
    }
  }
}
