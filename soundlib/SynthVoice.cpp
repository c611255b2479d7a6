/*
 * Hands out the voices, decides which one gives way when none can be had, and maps handles to
 * chains of voices. A free voice waits in the free list; one in use is linked under its priority,
 * and the priorities that have voices form an ascending list that the search for a victim walks
 * from the bottom. Starting a macro allocates a voice, releases what its former user left, fills
 * in the start values, links the priority, assigns a handle and then activates the macro. Freeing
 * runs through ReturnVoice, which undoes the links and lowers the class count.
 */
#include "soundlib/SynthVoice.h"

#include "soundlib/SynthController.h"
#include "soundlib/SynthDirectory.h"
#include "soundlib/SynthHooks.h"
#include "soundlib/SynthInit.h"
#include "soundlib/SynthMacro.h"

SynthVoice gSynthVoices[kSynthMaxVoices];
SynthVoiceAllocator gSynthAllocator;
SynthHandleRegistry gSynthHandles;

namespace {

// Wider than a byte because all 256 byte values are usable priorities.
constexpr u16 kNoPriority = 0xFFFF;

SynthVoiceAllocator& A() { return gSynthAllocator; }

u32 VoiceVoiceCount() { return gSynthConfig.maxVoices < kSynthMaxVoices ? gSynthConfig.maxVoices : kSynthMaxVoices; }

bool DSPBusy(u8 index) { return gSynthHooks.dspVoiceBusy != nullptr && gSynthHooks.dspVoiceBusy(index); }
void StopDSP(u8 index) {
  if (gSynthHooks.stopDSPVoice != nullptr) gSynthHooks.stopDSPVoice(index);
}

// ---- Free list ---------------------------------------------------------------

void FreeListAppend(u8 index) {
  SynthVoiceLinks& link = A().freeLinks[index];
  if (link.inList != 0) return;
  link.inList = 1;
  link.next = kSynthNoIndex;
  link.previous = A().freeTail;
  if (A().freeTail != kSynthNoIndex) {
    A().freeLinks[A().freeTail].next = index;
  } else {
    A().freeHead = index;
  }
  A().freeTail = index;
}

void FreeListRemove(u8 index) {
  SynthVoiceLinks& link = A().freeLinks[index];
  if (link.inList == 0) return;
  if (link.previous != kSynthNoIndex) {
    A().freeLinks[link.previous].next = link.next;
  } else {
    A().freeHead = link.next;
  }
  if (link.next != kSynthNoIndex) {
    A().freeLinks[link.next].previous = link.previous;
  } else {
    A().freeTail = link.previous;
  }
  // Clearing inList along with the links is what lets the voice be appended again later.
  link = SynthVoiceLinks{kSynthNoIndex, kSynthNoIndex, 0};
}

// ---- Priority lists ------------------------------------------------------------

void PriorityUnlink(u8 index) {
  SynthVoiceLinks& link = A().priorityLinks[index];
  if (link.inList == 0) return;
  // The list is found through the voice's stored priority, so a voice must be unlinked before that
  // field is changed.
  const u8 p = gSynthVoices[index].priority;
  if (link.previous != kSynthNoIndex) {
    A().priorityLinks[link.previous].next = link.next;
  } else {
    A().priorityFirst[p] = link.next;
  }
  if (link.next != kSynthNoIndex) A().priorityLinks[link.next].previous = link.previous;
  link = SynthVoiceLinks{kSynthNoIndex, kSynthNoIndex, 0};
  if (A().priorityFirst[p] != kSynthNoIndex) return;
  // The priority has no voices left: it leaves the ascending list.
  SynthPriorityOrder& order = A().priorityOrder[p];
  if (order.previous != kNoPriority) {
    A().priorityOrder[order.previous].next = order.next;
  } else {
    A().priorityHead = order.next;
  }
  if (order.next != kNoPriority) A().priorityOrder[order.next].previous = order.previous;
  order = SynthPriorityOrder{kNoPriority, kNoPriority};
}

// Puts the voice at the front of its priority's list but does not store the priority in the voice;
// the caller does that. If levels 10 and 40 exist, a first voice at 25 is inserted between them,
// which keeps the order ascending.
void PriorityLink(u8 index, u8 p) {
  if (A().priorityFirst[p] == kSynthNoIndex) {
    // A priority gaining its first voice enters the ascending list.
    u16 previous = kNoPriority;
    u16 next = A().priorityHead;
    while (next != kNoPriority && next < p) {
      previous = next;
      next = A().priorityOrder[next].next;
    }
    A().priorityOrder[p] = SynthPriorityOrder{next, previous};
    if (previous != kNoPriority) {
      A().priorityOrder[previous].next = p;
    } else {
      A().priorityHead = p;
    }
    if (next != kNoPriority) A().priorityOrder[next].previous = p;
  }
  SynthVoiceLinks& link = A().priorityLinks[index];
  link.previous = kSynthNoIndex;
  link.next = A().priorityFirst[p];
  link.inList = 1;
  if (link.next != kSynthNoIndex) A().priorityLinks[link.next].previous = index;
  A().priorityFirst[p] = index;
}

u8& InUse(u8 voiceClass) { return voiceClass != 0 ? A().effectInUse : A().songInUse; }

void LowerInUse(u8 voiceClass) {
  u8& count = InUse(voiceClass);
  if (count != 0) --count;
}

// A stream voice or one whose start is still pending may not be taken. When the class is full its
// count must not grow, so only a voice of the same class can be replaced.
bool Stealable(const SynthVoice& v, bool classFull, u8 effect) {
  if (v.reserved != 0 || (v.flagsLow & kSynthStartPending) != 0) return false;
  return !classFull || v.voiceClass == effect;
}

// Walks the priority levels from the lowest up. Among levels not above
// `ceiling`, the first level with a stealable voice (of root id `rootId`
// when `sameRoot`) gives the candidate: its smallest age, first met on ties.
// With `countRoot`, also counts voices of `rootId` level by level until
// `limit` is reached.
struct Walk {
  s32 candidate = -1;
  u32 counted = 0;
};
Walk WalkPriorities(u8 ceiling, bool classFull, u8 effect, bool sameRoot, u16 rootId, bool countRoot, u32 limit) {
  Walk walk;
  for (u16 p = A().priorityHead; p != kNoPriority; p = A().priorityOrder[p].next) {
    // Decided once per level, so the whole level is compared by age after a first candidate turns
    // up, while higher levels can no longer replace it.
    const bool seekCandidate = walk.candidate < 0 && p <= ceiling;
    // With a candidate found or the ceiling passed, the walk goes on only to finish counting.
    if (!seekCandidate && (!countRoot || walk.counted >= limit)) break;
    for (u8 i = A().priorityFirst[p]; i != kSynthNoIndex; i = A().priorityLinks[i].next) {
      const SynthVoice& v = gSynthVoices[i];
      const bool matches = !sameRoot || v.rootId == rootId;
      if (countRoot && v.rootId == rootId) ++walk.counted;
      if (seekCandidate && matches && Stealable(v, classFull, effect) &&
          (walk.candidate < 0 || v.age < gSynthVoices[walk.candidate].age)) {
        walk.candidate = i;
      }
    }
  }
  return walk;
}

s32 Take(s32 index, bool fromFreeList, u8 effect) {
  const u8 i = static_cast<u8>(index);
  if (fromFreeList) {
    FreeListRemove(i);
  } else {
    // A stolen voice leaves its old class count before joining the new one. It keeps its id,
    // handle and priority link here; the callers release and relink them afterwards.
    LowerInUse(gSynthVoices[i].voiceClass);
  }
  ++InUse(effect);
  gSynthVoices[i].voiceClass = effect;
  return index;
}

// ---- Handles -----------------------------------------------------------------

SynthHandleRegistry& H() { return gSynthHandles; }

// Moves a node from the used list to the front of the free list. It must not be given a node that
// is already free, since the unlinking would then damage both lists.
void FreeNode(SynthHandleNode* node) {
  if (node == nullptr) return;
  if (node->previous != nullptr) {
    node->previous->next = node->next;
  } else {
    H().used = node->next;
  }
  if (node->next != nullptr) node->next->previous = node->previous;
  node->previous = nullptr;
  node->next = H().freeList;
  H().freeList = node;
}

// Steps over the value that means no handle when the counter reaches it.
u32 NextCounter() {
  u32 value = H().counter++;
  if (value == kSynthNoHandle) value = H().counter++;
  return value;
}

// The last-voice byte of a voice's channel, or null.
u8* LastVoiceSlot(const SynthVoice* voice) {
  // Effects have a table indexed by channel alone, songs one indexed by set and channel. Values
  // outside the tables give null, which the callers treat as no entry.
  if (voice->id == kSynthNoVoice || voice->channel == kSynthNoChannel) return nullptr;
  if (voice->controllerSet == kSynthEffectSet) {
    return voice->channel < kSynthMaxVoices ? &gSynthLastVoiceEffect[voice->channel] : nullptr;
  }
  if (voice->controllerSet >= kSynthControllerSets || voice->channel >= kSynthSetChannels) return nullptr;
  return &gSynthLastVoiceSong[voice->controllerSet][voice->channel];
}

}  // namespace

u8 gSynthLastVoiceSong[kSynthControllerSets][kSynthSetChannels];
u8 gSynthLastVoiceEffect[kSynthMaxVoices];

void SynthResetVoiceAllocator() {
  SynthVoiceAllocator& a = A();
  a.freeHead = a.freeTail = kSynthNoIndex;
  for (u32 i = 0; i < kSynthMaxVoices; ++i) {
    a.freeLinks[i] = SynthVoiceLinks{kSynthNoIndex, kSynthNoIndex, 0};
    a.priorityLinks[i] = SynthVoiceLinks{kSynthNoIndex, kSynthNoIndex, 0};
  }
  for (u32 p = 0; p < 256; ++p) {
    a.priorityFirst[p] = kSynthNoIndex;
    a.priorityOrder[p] = SynthPriorityOrder{kNoPriority, kNoPriority};
  }
  a.priorityHead = kNoPriority;
  a.songInUse = a.effectInUse = 0;
  // Only the configured number of voices enters the free list, so the configuration must be in
  // place before this runs.
  for (u32 i = 0; i < VoiceVoiceCount(); ++i) {
    gSynthVoices[i].id = kSynthNoVoice;
    FreeListAppend(static_cast<u8>(i));
  }
}

s32 SynthAllocateVoice(u8 priority, u8 voiceLimit, u16 rootId, u8 effect) {
  if (gSynthConfig.suspended != 0) return -1;
  effect = effect != 0 ? 1 : 0;
  const u32 classLimit = effect != 0 ? gSynthConfig.effectVoiceLimit : gSynthConfig.songVoiceLimit;
  // A class limit at or above the number of voices never makes the class full; the free list
  // running out is then the bound.
  const bool classFull = classLimit <= InUse(effect) && classLimit < VoiceVoiceCount();
  if (voiceLimit < classLimit) {
    const Walk walk = WalkPriorities(priority, classFull, effect, true, rootId, true, voiceLimit);
    // Once rootId has as many voices as it may, a new one can only replace one of them, even if
    // other voices are free. With a limit of 2, two voices at priority 50 and a request at 40,
    // there is no candidate and the call returns -1.
    if (walk.counted >= voiceLimit) return walk.candidate < 0 ? -1 : Take(walk.candidate, false, effect);
  }
  if (A().freeHead != kSynthNoIndex && !classFull) return Take(A().freeHead, true, effect);
  // The last resort takes the youngest-valued age on the lowest level that has a stealable voice,
  // at or below the requested priority.
  const Walk walk = WalkPriorities(priority, classFull, effect, false, 0, false, 0);
  return walk.candidate < 0 ? -1 : Take(walk.candidate, false, effect);
}

void SynthSetVoicePriority(SynthVoice* voice, u8 priority) {
  const u8 index = SynthVoiceIndex(voice);
  if (A().priorityLinks[index].inList != 0) {
    // An unchanged priority keeps the voice's place in its list and sends nothing to the DSP
    // voice.
    if (voice->priority == priority) return;
    PriorityUnlink(index);
  }
  PriorityLink(index, priority);
  voice->priority = priority;
  if (gSynthHooks.setDSPVoicePriority != nullptr) {
    gSynthHooks.setDSPVoicePriority(index, u32{priority} << 24 | voice->age >> 15);
  }
}

namespace {

// Back to the free list: macro and priority cleared, class count lowered.
void ReturnVoice(SynthVoice* voice) {
  const u8 index = SynthVoiceIndex(voice);
  // Comes before the priority is cleared, because the unlinking looks it up.
  PriorityUnlink(index);
  voice->macro = SynthMacroRef{};
  voice->priority = 0;
  // The test keeps a voice that is already free from being appended or counted down twice.
  if (A().freeLinks[index].inList == 0) {
    FreeListAppend(index);
    LowerInUse(voice->voiceClass);
  }
  voice->id = kSynthNoVoice;
}

}  // namespace

// Releases neither the handle nor the DSP voice; a caller that needs those done does them itself.
void SynthFreeVoice(SynthVoice* voice) {
  SynthMacroSetState(voice, kSynthMacroStopped);
  ReturnVoice(voice);
}

void SynthKillVoice(u8 index) {
  if (index >= kSynthMaxVoices) return;
  SynthVoice* voice = &gSynthVoices[index];
  if (voice->macro.data != nullptr) {
    // The handle goes first: ReturnVoice clears the id, and SynthReleaseHandle does nothing for a
    // voice without one.
    SynthReleaseHandle(voice);
    voice->flagsLow &= ~(kSynthStopPrevious | kSynthStartPending);
    voice->age = 0;
    SynthMacroSetState(voice, kSynthMacroStopped);
    ReturnVoice(voice);
  }
  if (voice->reserved != 0 && gSynthHooks.stopStreamOfVoice != nullptr) gSynthHooks.stopStreamOfVoice(index);
  // Runs even for a voice without a macro, which may still be sounding.
  StopDSP(index);
}

s32 SynthKillHandle(u32 handle) {
  if (gSynthConfig.initialised == 0) return -1;
  bool killed = false;
  u32 id = SynthLookupHandle(handle);
  // A chain never holds more voices than there are; the bound keeps stale
  // links of reused voices from walking in circles.
  for (u32 walked = 0; id != kSynthNoVoice && walked < kSynthMaxVoices; ++walked) {
    SynthVoice* voice = &gSynthVoices[id & 0xFF & (kSynthMaxVoices - 1)];
    // Read before the kill, because releasing the handle clears the links of the voice.
    const u32 next = voice->nextId;
    // A voice that was reused since carries another id and is left alone.
    if (voice->id == id) {
      SynthKillVoice(SynthVoiceIndex(voice));
      killed = true;
    }
    id = next;
  }
  return killed ? 0 : -1;
}

u32 SynthStartMacro(u16 macroId, u8 priority, u8 voiceLimit, u16 rootId, u8 key, u8 volume, u8 pan, u8 channel,
                    u8 controllerSet, u8 songSection, u16 startStep, u8 secondVolumeGroup, u8 newHandle, u8 volumeGroup,
                    u8 studio, u8 studioFlag) {
  u32 size = 0;
  const u8* data = SynthFindMacro(macroId, &size);
  if (data == nullptr) return kSynthNoHandle;
  // The top bit of the key marks an effect: 0xBC is an effect at key 60, and the bit is removed
  // below.
  const u8 effect = (key & 0x80) != 0 ? 1 : 0;
  if (effect == 0 && gSynthHooks.channelPriorityOverride != nullptr) {
    // Applies to songs only; 0xFFFF means that the channel keeps the priority passed in.
    const u16 override = gSynthHooks.channelPriorityOverride(controllerSet, channel);
    if (override != 0xFFFF) priority = static_cast<u8>(override);
  }
  const s32 index = SynthAllocateVoice(priority, voiceLimit, rootId, effect);
  if (index < 0) return kSynthNoHandle;
  const u8 i = static_cast<u8>(index);
  SynthVoice* v = &gSynthVoices[i];

  // Must come before the new id, channel and links are written, since it uses the old ones to take
  // a stolen voice out of its chain. For a voice from the free list it does nothing.
  SynthReleaseHandle(v);
  SynthMacroSetState(v, kSynthMacroStopped);
  // The pending mark also keeps Stealable from offering this voice to another start.
  v->flagsLow = (v->flagsLow & kSynthKeptAcrossStart) | kSynthStartPending;
  v->flagsHigh = 0;
  if (DSPBusy(i)) v->flagsLow |= kSynthStopPrevious;
  v->waitDeadline = 0;

  v->voiceClass = effect;
  if (effect != 0) {
    // An effect has no song channel, so it uses its own voice index as the channel in the effect
    // set and begins with reset controllers.
    SynthResetChannel(i, kSynthEffectSet, kSynthFullReset);
    SynthResetBendRange(i, kSynthEffectSet);
    v->startChannel = i;
    v->startControllerSet = kSynthEffectSet;
    v->startSongSection = 0;
    key &= 0x7F;
  } else {
    v->startChannel = channel;
    v->startControllerSet = controllerSet;
    v->startSongSection = songSection;
  }

  v->macroId = macroId;
  v->macro = SynthMacroRef{data, size};
  v->step = startStep;
  v->rootId = rootId;
  v->age = kSynthAgeStart;
  v->ageStep = kSynthAgeStepStart;
  v->startKey = key;
  v->key = key;
  v->detune = 0;
  v->startVolume = volume;
  v->startPan = pan;
  v->startSecondVolumeGroup = secondVolumeGroup;
  v->callDepth = 0;
  v->callTop = 0;
  v->nextId = v->previousId = kSynthNoVoice;
  v->lastChildHandle = kSynthNoHandle;
  v->startVolumeGroup = volumeGroup;
  v->startStudio = studio;
  // Stored inverted: an argument of 0 becomes 1, and any other value becomes 0.
  v->startStudioFlag = studioFlag == 0 ? 1 : 0;
  v->messageCount = v->messageRead = v->messageWrite = 0;
  // Set before the handle is assigned, because the handle node copies the id.
  v->id = SynthMakeVoiceId(i, key, macroId);

  SynthSetVoicePriority(v, priority);
  const u32 result = SynthAssignHandle(v, newHandle);
  // No handle node was left, so the start is undone: the sound is stopped and the voice goes back
  // to the free list.
  if (result == kSynthNoHandle) {
    if (DSPBusy(i)) StopDSP(i);
    SynthFreeVoice(v);
    return kSynthNoHandle;
  }
  SynthMacroActivate(v);
  return result;
}

s32 SynthAllocateStreamVoice(u8 priority) {
  const s32 index = SynthAllocateVoice(priority, 255, 0xFFFF, 1);
  if (index < 0) return -1;
  const u8 i = static_cast<u8>(index);
  SynthVoice* v = &gSynthVoices[i];
  // Keeps the voice from being stolen and makes the state update skip it until
  // SynthFreeStreamVoice clears the mark.
  v->reserved = 1;
  SynthReleaseHandle(v);
  // The index stays in the low byte, as in voice 5 giving 0xFFFFFF05. No handle is assigned, so
  // callers work with the index.
  v->id = u32{i} | 0xFFFFFF00u;
  v->rootId = 0xFFFF;
  if (DSPBusy(i)) StopDSP(i);
  SynthMacroSetState(v, kSynthMacroStopped);
  v->macro = SynthMacroRef{};
  SynthSetVoicePriority(v, priority);
  return index;
}

void SynthFreeStreamVoice(u8 index) {
  if (index >= kSynthMaxVoices) return;
  SynthVoice* v = &gSynthVoices[index];
  if (DSPBusy(index)) StopDSP(index);
  SynthMacroSetState(v, kSynthMacroStopped);
  ReturnVoice(v);
  v->reserved = 0;
}

// ---- Handles -------------------------------------------------------------------

void SynthResetHandles() {
  H().used = nullptr;
  H().freeList = nullptr;
  // Counting down leaves node 0 at the head of the free list.
  for (u32 i = kSynthHandleNodes; i-- > 0;) {
    H().nodes[i] = SynthHandleNode{H().freeList, nullptr, 0, kSynthNoVoice};
    H().freeList = &H().nodes[i];
  }
  H().counter = 0;
}

// Returns the new handle when newHandle is set, and otherwise the voice id, with the node kept as
// the voice's own but not as a root. If no node is free, nothing is linked.
u32 SynthAssignHandle(SynthVoice* voice, u8 newHandle) {
  u32 handle = NextCounter();
  for (const SynthHandleNode* n = H().used; n != nullptr; n = n->next) {
    // The used list ascends, so later nodes catch a replacement that collides too: with 5 and 6
    // taken, 5 becomes 6 and then 7.
    if (n->handle == handle) handle = NextCounter();
  }
  SynthHandleNode* node = H().freeList;
  if (node == nullptr) return kSynthNoHandle;
  H().freeList = node->next;
  SynthHandleNode* previous = nullptr;
  SynthHandleNode* next = H().used;
  // Inserting in ascending order is what allows SynthLookupHandle to stop early.
  while (next != nullptr && next->handle < handle) {
    previous = next;
    next = next->next;
  }
  *node = SynthHandleNode{next, previous, handle, voice->id};
  if (previous != nullptr) {
    previous->next = node;
  } else {
    H().used = node;
  }
  if (next != nullptr) next->previous = node;
  voice->ownHandle = node;
  voice->rootHandle = newHandle != 0 ? node : nullptr;
  return newHandle != 0 ? handle : voice->id;
}

u32 SynthLookupHandle(u32 handle) {
  if (handle == kSynthNoHandle) return kSynthNoVoice;
  for (const SynthHandleNode* n = H().used; n != nullptr; n = n->next) {
    if (n->handle == handle) return n->voiceId;
    if (n->handle > handle) break;
  }
  return kSynthNoVoice;
}

void SynthReleaseHandle(SynthVoice* voice) {
  if (voice->id == kSynthNoVoice) return;
  // The slot is cleared only if it still names this voice, so a newer voice on the channel keeps
  // its entry.
  if (SynthIsChannelLastVoice(voice) != 0) SynthClearChannelLastVoice(voice);
  SynthVoice* next = voice->nextId != kSynthNoVoice ? &gSynthVoices[voice->nextId & (kSynthMaxVoices - 1)] : nullptr;
  // A voice with a predecessor is cut out of the chain by joining its neighbours, and only its own
  // node is freed.
  if (voice->previousId != kSynthNoVoice) {
    gSynthVoices[voice->previousId & (kSynthMaxVoices - 1)].nextId = voice->nextId;
    if (next != nullptr) next->previousId = voice->previousId;
    FreeNode(voice->ownHandle);
  } else if (next != nullptr) {
    SynthHandleNode* root = voice->rootHandle;
    // The first voice of a chain passes its root handle to the next one, so the handle still
    // reaches the rest. Its own node is freed only if it is not that root.
    if (root != nullptr) root->voiceId = voice->nextId;
    next->previousId = kSynthNoVoice;
    next->rootHandle = root;
    if (voice->ownHandle != root) FreeNode(voice->ownHandle);
  } else {
    FreeNode(voice->ownHandle);
    // Both fields may point to the same node, which must be freed once only.
    if (voice->rootHandle != voice->ownHandle) FreeNode(voice->rootHandle);
  }
  voice->ownHandle = nullptr;
  voice->rootHandle = nullptr;
  voice->nextId = voice->previousId = kSynthNoVoice;
}

// Makes the voice's own node its root as well and returns that handle, for a voice that was
// started without one.
u32 SynthMakeRootHandle(SynthVoice* voice) {
  voice->rootHandle = voice->ownHandle;
  return voice->ownHandle != nullptr ? voice->ownHandle->handle : kSynthNoHandle;
}

// ---- Channel last voices ---------------------------------------------------------

void SynthResetChannelLastVoices() {
  // Index 0 is a real voice, so zeroed tables would name it as the last voice everywhere; they are
  // filled with the no-voice index instead.
  for (auto& set : gSynthLastVoiceSong) {
    for (u8& slot : set) slot = kSynthNoIndex;
  }
  for (u8& slot : gSynthLastVoiceEffect) slot = kSynthNoIndex;
}

void SynthSetChannelLastVoice(const SynthVoice* voice) {
  if (u8* slot = LastVoiceSlot(voice)) *slot = SynthVoiceIndex(voice);
}

u32 SynthIsChannelLastVoice(const SynthVoice* voice) {
  const u8* slot = LastVoiceSlot(voice);
  return slot != nullptr && *slot == SynthVoiceIndex(voice) ? 1 : 0;
}

// Clears the slot whichever voice it names, so callers check SynthIsChannelLastVoice first.
void SynthClearChannelLastVoice(const SynthVoice* voice) {
  if (u8* slot = LastVoiceSlot(voice)) *slot = kSynthNoIndex;
}
