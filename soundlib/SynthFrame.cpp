/*
 * Runs the sound engine's work for one audio frame and decides in which step a voice is updated.
 * SynthAudioFrame sends the command list, runs the aux callbacks, then calls SynthUpdateVoices
 * once per step, and ends with the positional and stream hooks. Voice updates wait on a wheel of
 * slots, each with a pitch, a state and a volume list, linked through nodes embedded in
 * gSynthVoices. SynthScheduleVoice links a node into a slot; SynthUpdateVoices walks the current
 * slot and then turns the wheel.
 */
#include "soundlib/SynthFrame.h"

#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "soundlib/SynthDSP.h"
#include "soundlib/SynthDSPVoice.h"
#include "soundlib/SynthHooks.h"
#include "soundlib/SynthInit.h"
#include "soundlib/SynthMacro.h"
#include "soundlib/SynthMixer.h"
#include "soundlib/SynthStream.h"
#include "soundlib/SynthUpdate.h"
#include "soundlib/SynthUtil.h"
#include "soundlib/SynthVolume.h"

SynthUpdateWheelState SynthUpdateWheel;
// Sum of the ticks handed to SynthUpdateVoices; it stands still while voiceClock in the
// configuration is 0.
u64 SynthVoiceClock = 0;
u8 SynthFrameOf3 = 0;
u8 SynthFrameParity = 0;

namespace {

// Kind 0 (pitch) is walked first, then kind 2 (state), then kind 1 (volume).
constexpr u32 kListOfKind[kSynthUpdateKinds] = {0, 2, 1};
// The inverse of kListOfKind. The two must change together, or a node queued as one kind would run
// another kind's handler.
constexpr u32 kKindOfList[kSynthUpdateKinds] = {kSynthUpdatePitch, kSynthUpdateState, kSynthUpdateVolume};

// The node the walk in progress visits next: unlinking it moves the walk on.
SynthWheelNode* g_walkNext = nullptr;

void Unlink(SynthWheelNode* node, u32 list) {
  // A handler may move the very node the walk would visit next; without this the walk would follow
  // it into another slot's list.
  if (node == g_walkNext) g_walkNext = node->next;
  // A node without a previous one need not be the slot's head, because WalkList detaches the list
  // it walks. The head is replaced only if it is this node, so nodes queued in the slot since then
  // are not lost.
  if (node->previous != nullptr) {
    node->previous->next = node->next;
  } else if (SynthUpdateWheel.slots[node->slot].lists[list] == node) {
    SynthUpdateWheel.slots[node->slot].lists[list] = node->next;
  }
  if (node->next != nullptr) node->next->previous = node->previous;
  node->next = node->previous = nullptr;
  node->slot = kSynthNotScheduled;
}

void RunHandler(u32 kind, u8 voice) {
  switch (kind) {
    case kSynthUpdatePitch:
      SynthUpdateVoicePitch(voice);
      break;
    case kSynthUpdateState:
      SynthUpdateVoiceState(voice);
      break;
    default:
      SynthUpdateVoiceVolume(voice);
      break;
  }
}

// Walks one list of the current slot. The list is taken whole before the
// walk, so a node scheduled into it meanwhile waits a full turn.
void WalkList(u32 list) {
  SynthWheelSlot& slot = SynthUpdateWheel.slots[SynthUpdateWheel.current];
  SynthWheelNode* node = slot.lists[list];
  slot.lists[list] = nullptr;
  while (node != nullptr) {
    // The successor is saved and the node marked unscheduled before the handler runs, so the
    // handler can schedule this same node again.
    g_walkNext = node->next;
    if (g_walkNext != nullptr) g_walkNext->previous = nullptr;
    node->next = node->previous = nullptr;
    node->slot = kSynthNotScheduled;
    const u8 voice = node->voice;
    // A voice with reserved set loses this update, as its node is already off the wheel.
    if (voice < kSynthMaxVoices && gSynthVoices[voice].reserved == 0) RunHandler(kKindOfList[list], voice);
    node = g_walkNext;
  }
  g_walkNext = nullptr;
}

void ScheduleIfCounted(u8 voice, u32 kind) {
  if (voice < kSynthMaxVoices) SynthScheduleVoice(voice, kind, 0);
}

}  // namespace

// The nodes must be reset along with the lists: a stale slot would make SynthScheduleVoice take a
// node as queued, and return early or unlink it from a list that is gone.
void SynthResetUpdateWheel() {
  SynthUpdateWheel = SynthUpdateWheelState{};
  g_walkNext = nullptr;
  for (u32 v = 0; v < kSynthMaxVoices; ++v) {
    for (SynthWheelNode& node : gSynthVoices[v].wheel) {
      node.next = node.previous = nullptr;
      node.voice = static_cast<u8>(v);
      node.slot = kSynthNotScheduled;
    }
  }
}

void SynthAudioFrame() {
  if (gSynthConfig.initialised == 0) return;
  SynthFrameHook();

  // Each stage holds interrupts off by itself, which leaves gaps between the stages for pending
  // ones.
  SynthDisableInterrupts();
  SynthSendCommandList(HostMemAddress(SynthGetMixBuffer()));
  SynthEnableInterrupts();

  // This comes before SynthFrameOf3 advances, because the callbacks choose their buffers by it.
  SynthDisableInterrupts();
  SynthRunAuxCallbacks();
  SynthEnableInterrupts();

  SynthDisableInterrupts();
  SynthFrameOf3 = static_cast<u8>((SynthFrameOf3 + 1) % 3);
  SynthFrameParity ^= 1;
  for (SynthDSPVoice& record : gSynthDSPVoices) {
    for (u32& changes : record.changes) changes = 0;
  }
  SynthEnableInterrupts();

  for (u8 m = 0; m < kSynthStepsPerFrame; ++m) {
    SynthDisableInterrupts();
    SynthSetSubFrame(m);
    if (gSynthHooks.songUpdate != nullptr) gSynthHooks.songUpdate(kSynthTicksPerStep);
    SynthUpdateVoices(kSynthTicksPerStep);
    SynthEnableInterrupts();
  }

  SynthDisableInterrupts();
  // The loop leaves the sub-frame at its last step, so it is set back before the positional hook
  // runs.
  SynthSetSubFrame(0);
  if (gSynthHooks.positionalUpdate != nullptr) gSynthHooks.positionalUpdate();
  SynthEnableInterrupts();

  SynthDisableInterrupts();
  if (gSynthHooks.streamService != nullptr) gSynthHooks.streamService();
  SynthEnableInterrupts();

  SynthDisableInterrupts();
  if (gSynthHooks.serviceHostStreams != nullptr) gSynthHooks.serviceHostStreams();
  SynthEnableInterrupts();
}

void SynthRunAuxCallbacks() {
  // The buffer one behind SynthFrameOf3 in the cycle of three: 0 selects 2, 1 selects 0 and 2
  // selects 1.
  const u32 index = (SynthFrameOf3 + 2u) % 3u;
  const auto run = [](SynthAuxCallback callback, u8* buffer, void* user) {
    // The buffer holds three runs of 640 bytes, 160 s32 values each, one after the other.
    SynthAuxBuffers buffers{reinterpret_cast<s32*>(buffer), reinterpret_cast<s32*>(buffer + 640),
                            reinterpret_cast<s32*>(buffer + 1280)};
    callback(0, &buffers, user);
    // Writes the callback's changes from the data cache to memory, for readers that do not go
    // through the cache.
    DCFlushRange(buffer, kSynthStudioBufferBytes);
  };
  for (SynthStudioRecord& studio : gSynthMixer.studios) {
    if (studio.active == 0) continue;
    if (studio.auxACallback != nullptr) run(studio.auxACallback, studio.auxABuffers[index], studio.auxAUser);
    if (studio.surroundInput == 0 && studio.auxBCallback != nullptr) {
      run(studio.auxBCallback, studio.auxBBuffers[index], studio.auxBUser);
    }
  }
}

// Macros step first, so an update scheduled without delay meanwhile is still walked in this step.
// The clock moves last, so handlers see the time at which the step began.
void SynthUpdateVoices(u32 ticks) {
  if (gSynthConfig.voiceClock == 0) return;
  SynthMacroStep(ticks);
  for (u32 list = 0; list < kSynthUpdateKinds; ++list) WalkList(list);
  SynthUpdateWheel.current = static_cast<u8>((SynthUpdateWheel.current + 1) % kSynthWheelSlots);
  if (SynthGetSubFrame() == 0) {
    SynthFadeStep();
    SynthStudioAuxStep();
  }
  SynthNoHook();
  SynthVoiceClock += ticks;
}

void SynthScheduleVoice(u8 voice, u32 kind, u32 delayTicks) {
  if (voice >= kSynthMaxVoices || kind >= kSynthUpdateKinds) return;
  SynthWheelNode* node = &gSynthVoices[voice].wheel[kind];
  const u32 list = kListOfKind[kind];
  // Delays count in whole steps: less than one step lands in the current slot, and
  // kSynthWheelSlots steps or more wrap round and come early.
  const u8 slot = static_cast<u8>((SynthUpdateWheel.current + delayTicks / kSynthTicksPerStep) % kSynthWheelSlots);
  if (node->slot != kSynthNotScheduled) {
    // A queued state update keeps its slot whatever the new delay, while pitch and volume updates
    // move to the new slot.
    if (kind == kSynthUpdateState || node->slot == slot) return;
    Unlink(node, list);
  }
  node->voice = voice;
  node->slot = slot;
  node->previous = nullptr;
  node->next = SynthUpdateWheel.slots[slot].lists[list];
  if (node->next != nullptr) node->next->previous = node;
  SynthUpdateWheel.slots[slot].lists[list] = node;
}

void SynthScheduleVoiceReset(u8 voice) {
  if (voice >= kSynthMaxVoices) return;
  gSynthVoices[voice].lastPitchUpdate = SynthVoiceClock;
  gSynthVoices[voice].lastVolumeUpdate = SynthVoiceClock;
  SynthScheduleVoiceNow(voice);
}

// Between steps the wheel has already turned, so this reaches the next step. From within a
// handler, a list already taken for walking waits a full turn.
void SynthScheduleVoiceNow(u8 voice) {
  ScheduleIfCounted(voice, kSynthUpdatePitch);
  ScheduleIfCounted(voice, kSynthUpdateVolume);
}

void SynthScheduleVoiceState(u8 voice) { ScheduleIfCounted(voice, kSynthUpdateState); }
