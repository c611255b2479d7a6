/*
 * Manages the life of songs: start-up, starting, pausing, resuming, stopping, fading and handing
 * over from one song to another. A slot sits on one of three linked lists (free, active, paused),
 * and its state field names the list, so list moves and state changes go together. A start checks
 * the image header, takes a free slot, fills it from the group's project and the song image,
 * queues the opening events and hands out a handle last. Control calls find the slot by that
 * handle; when bit 31 is set they edit the slot's stored transition instead of the playing song.
 * SynthSongStartUp must run before the rest, since it builds the free list and the note pool.
 */
#include "soundlib/SynthSong.h"

#include <cstring>

#include "soundlib/SynthController.h"
#include "soundlib/SynthData.h"
#include "soundlib/SynthGroup.h"
#include "soundlib/SynthHooks.h"
#include "soundlib/SynthInit.h"
#include "soundlib/SynthMixer.h"
#include "soundlib/SynthUtil.h"
#include "soundlib/SynthVoice.h"
#include "soundlib/SynthVolume.h"

SynthSongTables gSynthSongs;
u8 gSynthSongTrackVolume[kSynthSongTracks];

namespace {

// Four leading bytes plus five bytes for each of 16 channels: 4 + 5 * 16 = 84.
constexpr u32 kSetupBytes = 84;
constexpr u32 kMapEntryBytes = 6;
// Clears bit 31, which marks a handle as naming a pending transition.
constexpr u32 kHandleMask = 0x7FFFFFFF;

SynthSongTables& SongS() { return gSynthSongs; }

// ---- Slot lists ------------------------------------------------------------
void SongUnlink(SynthSongSlot** list, SynthSongSlot* slot) {
  // A slot without a previous link is the head if the list points at it; otherwise the list
  // pointer is left alone.
  if (slot->previous != nullptr) {
    slot->previous->next = slot->next;
  } else if (*list == slot) {
    *list = slot->next;
  }
  if (slot->next != nullptr) slot->next->previous = slot->previous;
  // Cleared links keep the slot from reaching back into the list it left.
  slot->next = slot->previous = nullptr;
}

// Overwrites both links, so the slot must already be off its old list, or that list's neighbours
// would still point at it.
void PushFront(SynthSongSlot** list, SynthSongSlot* slot) {
  slot->previous = nullptr;
  slot->next = *list;
  if (*list != nullptr) (*list)->previous = slot;
  *list = slot;
}

// Goes by the state alone, so a caller must ask before it changes the state.
SynthSongSlot** ListOf(const SynthSongSlot* slot) {
  switch (slot->state) {
    case kSynthSongPlaying:
      return &SongS().active;
    case kSynthSongPaused:
      return &SongS().paused;
    default:
      return &SongS().free;
  }
}

SynthSongSlot* FindIn(SynthSongSlot* list, u32 handle) {
  for (SynthSongSlot* s = list; s != nullptr; s = s->next) {
    if (s->handle == handle) return s;
  }
  return nullptr;
}

// The handle still carries the song's own number in the low 31 bits; this bit tells the control
// calls to act on the song that is to follow.
bool Pending(u32 handle) { return (handle & kSynthSongHandleBit) != 0; }

// ---- Program maps ----------------------------------------------------------
// Entry index per program of the map at `offset`; a later entry for the same
// program wins. Programs above 127 are no programs.
void BuildProgramTable(const u8* project, u32 size, u32 offset, u8 table[128]) {
  // Programs the map doesn't name keep this value, and an offset of 0 leaves the whole table that
  // way.
  std::memset(table, kSynthNoProgram, 128);
  if (offset == 0) return;
  // Indexes run from 0 to 254, so a stored index can't be mistaken for kSynthNoProgram, which is
  // 255.
  for (u32 i = 0; i < 255; ++i) {
    // Computed in 64 bits so that an offset close to the 32-bit limit can't wrap round to a place
    // inside the image.
    const u64 at = u64{offset} + u64{i} * kMapEntryBytes;
    if (!SynthInImage(size, at, kMapEntryBytes)) return;
    const u8 program = project[at + 4];
    if (program == 0xFF) return;
    // Entries for programs 128 to 254 are passed over but still use up an index. If entries 0 and
    // 3 both name program 10, table[10] ends as 3.
    if (program < 128) table[program] = static_cast<u8>(i);
  }
}

}  // namespace

// On failure the channel keeps what it had; during a start that is kSynthNoObject, set just
// before. The entry is read without a new bounds check because BuildProgramTable stores an index
// only for an entry that lies whole inside the project.
bool SynthSongSelectProgram(SynthSongSlot* slot, u8 channel, u8 program) {
  if (program >= 128 || channel >= kSynthSongChannels) return false;
  const u32 map = channel == 9 ? 1 : 0;
  const u8 index = slot->programTables[map][program];
  if (index == kSynthNoProgram) return false;
  // Index 3 lies 18 bytes into the map. Bytes 0-1 give the object, byte 2 the priority and byte 3
  // the voice limit.
  const u8* entry = slot->project + slot->programMaps[map] + u32{index} * kMapEntryBytes;
  slot->channels[channel] = SynthSongChannel{SynthRead16(entry), entry[2], entry[3]};
  return true;
}

namespace {

// ---- Notes -----------------------------------------------------------------
void ReturnNotes(SynthSongSlot* slot, bool stopVoices) {
  // The loop variable refers to the slot's own list head, so emptying the list also leaves that
  // head null.
  for (SynthSongNote*& list : slot->notes) {
    while (list != nullptr) {
      SynthSongNote* node = list;
      list = node->next;
      // The voice handle has to be used before the node joins the pool, where another note may
      // take it over.
      if (stopVoices) SynthKillHandle(node->handle);
      // The pool is linked through next alone, so previous is simply cleared.
      node->previous = nullptr;
      node->next = SongS().pool;
      SongS().pool = node;
    }
  }
}

// ---- The image header ------------------------------------------------------
// Offsets the start relies on: each table whole inside the image, every
// track list starting inside it.
bool HeaderFits(const u8* song, u32 size) {
  // The first 84 bytes are enough for a song without a section map; the field at 84 is demanded
  // below only when bit 31 of the tempo word is set.
  if (song == nullptr || !SynthInImage(size, 0, kSynthSongSectionMap)) return false;
  const u32 tracks = SynthRead32(song + kSynthSongTrackTable);
  if (!SynthInImage(size, tracks, 4 * kSynthSongTracks)) return false;
  // A length of 0 tests just the starting offset, as the header gives no size for this table.
  if (!SynthInImage(size, SynthRead32(song + kSynthSongPatternTable), 0)) return false;
  if (!SynthInImage(size, SynthRead32(song + kSynthSongChannelTable), kSynthSongTracks)) return false;
  const u32 tempoMap = SynthRead32(song + kSynthSongTempoMap);
  // A map that is present must hold at least its first 8 bytes.
  if (tempoMap != 0 && !SynthInImage(size, tempoMap, 8)) return false;
  if ((SynthRead32(song + kSynthSongTempoWord) & 0x80000000u) != 0) {
    if (!SynthInImage(size, 0, kSynthSongHeaderBytes)) return false;
    if (!SynthInImage(size, SynthRead32(song + kSynthSongSectionMap), kSynthSongTracks)) return false;
  }
  for (u32 t = 0; t < kSynthSongTracks; ++t) {
    const u32 list = SynthRead32(song + tracks + 4 * t);
    // An offset of 0 means the track has no list. Otherwise one full 12-byte entry must fit; later
    // entries are not covered by this check.
    if (list != 0 && !SynthInImage(size, list, kSynthTrackEntryBytes)) return false;
  }
  return true;
}

// The first group with this id decides: if it is of another kind, the answer is null and the
// search goes no further.
const SynthActiveGroup* FindSongGroup(u16 groupId) {
  for (s16 i = 0; i < gSynthGroups.count; ++i) {
    const SynthActiveGroup& g = gSynthGroups.groups[i];
    if (SynthRead16(g.record + kSynthGroupId) == groupId) {
      return SynthRead16(g.record + kSynthGroupKindField) == kSynthSongGroup ? &g : nullptr;
    }
  }
  return nullptr;
}

// Walks 84-byte entries until id 0xFFFF or the end of the project. Two bytes are enough to read an
// id, so a closing 0xFFFF at the very end is still seen, and the full entry is checked only on a
// match.
const u8* FindSetup(const SynthActiveGroup& g, u16 songId) {
  const u32 table = SynthRead32(g.record + kSynthGroupSongSetups);
  for (u64 at = table; SynthInImage(g.projectSize, at, 2); at += kSetupBytes) {
    const u16 id = SynthRead16(g.project + at);
    if (id == 0xFFFF) return nullptr;
    if (id == songId) return SynthInImage(g.projectSize, at, kSetupBytes) ? g.project + at : nullptr;
  }
  return nullptr;
}

// After 0x7FFFFFFF the counter returns to 0, so numbers come round again; one still held by an
// active or paused song is skipped. Bit 31 stays clear in every number given out. The loop ends
// because at most eight slots hold handles.
u32 NextHandle() {
  for (;;) {
    const u32 h = SongS().handleCounter;
    SongS().handleCounter = (h + 1) & kHandleMask;
    if (FindIn(SongS().active, h) == nullptr && FindIn(SongS().paused, h) == nullptr) return h;
  }
}

// Null parameters count as no flags: all tracks on, speed 256, volume 127 reached in time 0. The
// slot's default volume group must be set before this call, as the fade below uses it.
void ApplyParams(SynthSongSlot* slot, const SynthSongParams* params) {
  const u32 flags = params != nullptr ? params->flags : 0;
  slot->trackMask[0] = slot->trackMask[1] = 0xFFFFFFFFu;
  if ((flags & kSynthSongParamMask) != 0) {
    slot->trackMask[0] = params->trackMask[0];
    slot->trackMask[1] = params->trackMask[1];
  }
  const u16 speed = (flags & kSynthSongParamSpeed) != 0 ? params->speed : 256;
  for (SynthSongSection& section : slot->sections) section.speed = speed;
  if ((flags & kSynthSongParamTrackGroups) != 0 && params->trackGroups != nullptr) {
    for (u32 i = 0; i < params->trackGroupCount; ++i) {
      const u8 track = params->trackGroups[2 * i];
      const u8 group = params->trackGroups[2 * i + 1];
      // A pair with a track or group out of range is skipped and the rest still apply.
      if (track >= kSynthSongTracks || group >= kSynthVolumeGroups) continue;
      slot->tracks[track].volumeGroup = group;
      // Drops an end action left on the group by an earlier fade, now that a track of this song
      // uses it.
      gSynthVolumeGroups[group].endAction = kSynthFadeNone;
    }
  }
  const bool volume = (flags & kSynthSongParamVolume) != 0;
  const u8 level = volume ? params->volume : 127;
  // The fade time counts only together with the volume flag.
  const u16 time = volume ? params->fadeTime : 0;
  SynthFadeGroups(level, time, slot->defaultVolumeGroup, kSynthFadeNone, kSynthNoOwner);
  // Unlike the track groups, this list has no flag; a non-null pointer is what turns it on.
  if (params != nullptr && params->fadeGroups != nullptr) {
    for (u32 i = 0; i < params->fadeGroupCount; ++i) {
      if (params->fadeGroups[i] < kSynthVolumeGroups) {
        SynthFadeGroups(level, time, params->fadeGroups[i], kSynthFadeNone, kSynthNoOwner);
      }
    }
  }
}

// Leaves the record itself as it is, since arming a transition overwrites it whole. The starts
// flag goes back to 1 because a stop of the pending song sets it to 0.
void ClearTransition(SynthSongSlot* slot) {
  slot->armed = 0;
  slot->transitionStarts = 1;
  slot->transitionResult = nullptr;
}

// A pending transition's share of an operation; the slot is not free.
SynthSongTransitionRecord& TransitionOf(SynthSongSlot* slot) { return slot->transition; }

// The section object lives until fn returns, so the handle lookup and the change that follows
// happen under one critical section.
template <typename Fn>
void Masked(Fn&& fn) {
  const SynthCriticalSection masked;
  fn();
}

}  // namespace

// ---- Tempo -----------------------------------------------------------------
u32 SynthSongTempo(const SynthSongSlot* slot, u32 value) {
  // The top four bits are dropped, so the header's tempo word and plain values both fit. The
  // format bit is read from the song's header whatever the value's source: a whole-number tempo of
  // 120 becomes 120 << 10 = 122880.
  const u32 tempo = value & 0x0FFFFFFF;
  return (SynthRead32(slot->song + kSynthSongTempoWord) & 0x40000000u) != 0 ? tempo : tempo << 10;
}

// Takes a whole-number tempo, not 22.10. For 120 the row gets 120 * 8 * 1536 / 240 = 6144;
// multiplying first keeps the precision.
void SynthSetTrackTempo(u8 slot, u8 section, u32 tempo) {
  if (slot >= kSynthTempoRows || section >= kSynthTempoSections) return;
  gSynthTrackTempo[slot][section] = tempo * 8u * 1536u / 240u;
}

// ---- Start-up and starts ---------------------------------------------------
void SynthSongStartUp() {
  SynthSongTables& s = SongS();
  s.active = s.paused = nullptr;
  s.free = nullptr;
  // Counting down while pushing to the front leaves slot 0 at the head, so slots are first handed
  // out in index order. The note nodes below are linked the same way.
  for (u32 i = kSynthSongSlots; i-- > 0;) {
    SynthSongSlot& slot = s.slots[i];
    slot.state = kSynthSongFree;
    slot.index = static_cast<u8>(i);
    // The heads are simply dropped, as the whole pool is rebuilt below.
    slot.notes[0] = slot.notes[1] = slot.notes[2] = nullptr;
    ClearTransition(&slot);
    PushFront(&s.free, &slot);
  }
  s.pool = nullptr;
  for (u32 i = kSynthSongNoteNodes; i-- > 0;) {
    s.nodes[i].previous = nullptr;
    s.nodes[i].next = s.pool;
    s.pool = &s.nodes[i];
  }
  s.handleCounter = 0;
  s.current = nullptr;
  // No song channel has a priority of its own.
  for (auto& slot : gSynthMixer.channelPriority) {
    for (u16& priority : slot) priority = 0xFFFF;
  }
}

// Returns kSynthNoHandle if the id names no song group or the group has no setup for the song. A
// nonzero alreadyMasked says that the caller holds the critical section, as SynthSongCarryOut does
// when it passes 1.
u32 SynthSongStart(u16 groupId, u16 songId, const u8* song, u32 songSize, const SynthSongParams* params,
                   u8 alreadyMasked, u8 studio) {
  const SynthActiveGroup* group = FindSongGroup(groupId);
  if (group == nullptr) return kSynthNoHandle;
  const u8* setup = FindSetup(*group, songId);
  if (setup == nullptr) return kSynthNoHandle;
  if (alreadyMasked != 0) return SynthSongStartSlot(groupId, group->record, setup, song, songSize, params, studio);
  const SynthCriticalSection masked;
  return SynthSongStartSlot(groupId, group->record, setup, song, songSize, params, studio);
}

u32 SynthSongStartLocked(u16 groupId, u16 songId, const u8* song, u32 songSize, const SynthSongParams* params) {
  return SynthSongStart(groupId, songId, song, songSize, params, 0, 0);
}

u32 SynthSongStartSlot(u16 groupId, const u8* groupRecord, const u8* setup, const u8* song, u32 songSize,
                       const SynthSongParams* params, u8 studio) {
  SynthSongTables& s = SongS();
  // Every reason to refuse is tested before a list or slot is touched, so a refused start changes
  // nothing.
  if (s.free == nullptr || studio >= kSynthStudios || !HeaderFits(song, songSize)) return kSynthNoHandle;
  const SynthActiveGroup* group = nullptr;
  for (s16 i = 0; i < gSynthGroups.count && group == nullptr; ++i) {
    // The record's address identifies the group, which supplies the project pointer and size for
    // the bounds checks.
    if (gSynthGroups.groups[i].record == groupRecord) group = &gSynthGroups.groups[i];
  }
  if (group == nullptr) return kSynthNoHandle;

  SynthSongSlot* slot = s.free;
  SongUnlink(&s.free, slot);
  PushFront(&s.active, slot);
  slot->state = kSynthSongPlaying;
  slot->handle = kSynthNoHandle;  // no song's handle until the end
  for (SynthSongSection& section : slot->sections) section.queue = nullptr;
  ClearTransition(slot);

  slot->groupId = groupId;
  slot->project = group->project;
  slot->projectSize = group->projectSize;
  slot->programMaps[0] = SynthRead32(groupRecord + kSynthGroupEffects);
  slot->programMaps[1] = SynthRead32(groupRecord + kSynthGroupDrumMap);
  for (u32 m = 0; m < 2; ++m) {
    BuildProgramTable(slot->project, slot->projectSize, slot->programMaps[m], slot->programTables[m]);
  }
  slot->song = song;
  slot->songSize = songSize;

  // Each slot gets a volume group of its own: slot 0 uses 23 and slot 7 uses 30.
  slot->defaultVolumeGroup = static_cast<u8>(slot->index + 23);
  for (SynthSongTrack& track : slot->tracks) track.volumeGroup = slot->defaultVolumeGroup;
  slot->studio = studio;
  // Comes after the defaults above, because it replaces the volume group of single tracks and
  // fades the default group.
  ApplyParams(slot, params);

  const u32 word = SynthRead32(song + kSynthSongTempoWord);
  slot->sectionMap = (word & 0x80000000u) != 0 ? 1 : 0;
  // SynthSongTempo reads the header through slot->song, so that field must be set by now.
  const u32 tempo = SynthSongTempo(slot, word);
  const u32 tempoMap = SynthRead32(song + kSynthSongTempoMap);
  for (u8 n = 0; n < kSynthSongSections; ++n) {
    SynthSongSection& section = slot->sections[n];
    section.tempo = tempo;
    // The shift takes the 22.10 tempo back to a whole number: 122880 >> 10 = 120.
    SynthSetTrackTempo(slot->index, n, tempo >> 10);
    // The image uses 0 for no map, while the slot uses kSynthSongNoOffset.
    section.tempoMap = tempoMap != 0 ? tempoMap : kSynthSongNoOffset;
    section.tempoCursor = section.tempoMap;
    section.noLoop = 0;
    section.loopCount = 0;
    section.loopPending = 0;
  }

  const u32 trackTable = SynthRead32(song + kSynthSongTrackTable);
  const u32 channelTable = SynthRead32(song + kSynthSongChannelTable);
  const u32 sectionMap = slot->sectionMap != 0 ? SynthRead32(song + kSynthSongSectionMap) : 0;
  for (u32 t = 0; t < kSynthSongTracks; ++t) {
    SynthSongTrack& track = slot->tracks[t];
    const u32 list = SynthRead32(song + trackTable + 4 * t);
    // Without a section map, tracks run in section 0.
    track.section = slot->sectionMap != 0 ? song[sectionMap + t] : 0;
    // A channel or section byte beyond the 16 rows keeps the track silent.
    if (track.section >= kSynthSongSections || song[channelTable + t] >= kSynthSongChannels) {
      track.section = 255;
    }
    track.first = list != 0 && track.section != 255 ? list : kSynthSongNoOffset;
    track.next = track.first;
    track.pattern.note = kSynthSongNoOffset;
    track.pattern.bend = track.pattern.modulation = kSynthSongNoOffset;
    track.event.next = track.event.previous = nullptr;
    // This table is shared, so starting a song also resets the track volumes of songs already
    // playing.
    gSynthSongTrackVolume[t] = 127;
  }

  slot->notes[0] = slot->notes[1] = slot->notes[2] = nullptr;
  for (u8 c = 0; c < kSynthSongChannels; ++c) {
    // The reset must come before the setup's controller values, which it would otherwise wipe out.
    SynthResetChannel(c, slot->index, kSynthFullReset);
    slot->channels[c] = SynthSongChannel{kSynthNoObject, 0, 0};
    u8* range = SynthBendRangeAddress(c, slot->index);
    if (range != nullptr) *range = 2;
  }
  if (setup != nullptr) {
    for (u8 c = 0; c < kSynthSongChannels; ++c) {
      // Channel c has five bytes at 4 + 5 * c, so channel 9 starts at byte 49: program, then the
      // values for MIDI controllers 7 (volume), 10 (pan), 91 (reverb) and 93 (chorus).
      const u8* ch = setup + 4 + 5 * c;
      SynthSongSelectProgram(slot, c, ch[0]);
      SynthSetChannelController(7, c, slot->index, ch[1]);
      SynthSetChannelController(10, c, slot->index, ch[2]);
      SynthSetChannelController(91, c, slot->index, ch[3]);
      SynthSetChannelController(93, c, slot->index, ch[4]);
    }
  }
  for (SynthSongSection& section : slot->sections) {
    section.lines[0] = section.lines[1] = SynthTimeLine{};
    section.currentLine = 0;
  }
  slot->releaseCheck = 0;

  if (params != nullptr && (params->flags & kSynthSongParamPaused) != 0) {
    // A song that starts paused is set up like any other and moves lists just before its opening
    // events are queued.
    SongUnlink(&s.active, slot);
    PushFront(&s.paused, slot);
    slot->state = kSynthSongPaused;
  }
  // The opening events are queued for the current song, so the new slot stands in for a moment.
  // The old value is put back because the update may be in the middle of another song.
  SynthSongSlot* const before = s.current;
  s.current = slot;
  SynthSongQueueOpeningEvents();
  s.current = before;
  slot->handle = NextHandle();
  return slot->handle;
}

// ---- Control ---------------------------------------------------------------
SynthSongSlot* SynthSongFind(u32 handle) {
  // With bit 31 removed, a pending handle finds the old song, whose slot holds the transition.
  // Free slots aren't searched, so an old handle left in one finds nothing.
  const u32 plain = handle & kHandleMask;
  SynthSongSlot* slot = FindIn(SongS().active, plain);
  return slot != nullptr ? slot : FindIn(SongS().paused, plain);
}

void SynthSongStopNotes(SynthSongSlot* slot) { ReturnNotes(slot, true); }

// Pausing kills the song's voices and returns their nodes, and resuming doesn't bring those notes
// back.
void SynthSongPause(u32 handle) {
  SynthSongSlot* slot = SynthSongFind(handle);
  if (slot == nullptr) return;
  if (Pending(handle)) {
    // The song to come is told to start paused; the one now playing goes on.
    TransitionOf(slot).flags |= kSynthTransitionStartPaused;
    return;
  }
  if (slot->state != kSynthSongPlaying) return;
  SongUnlink(&SongS().active, slot);
  PushFront(&SongS().paused, slot);
  slot->state = kSynthSongPaused;
  SynthSongStopNotes(slot);
}

void SynthSongResume(u32 handle) {
  SynthSongSlot* slot = SynthSongFind(handle);
  if (slot == nullptr) return;
  if (Pending(handle)) {
    TransitionOf(slot).flags &= static_cast<u8>(~kSynthTransitionStartPaused);
    return;
  }
  if (slot->state != kSynthSongPaused) return;
  SongUnlink(&SongS().paused, slot);
  PushFront(&SongS().active, slot);
  slot->state = kSynthSongPlaying;
}

// For a pending handle, the transition stays armed but is marked to start no song, and the
// caller's result variable is let go so that nothing is written to it later.
void SynthSongStop(u32 handle) {
  SynthSongSlot* slot = SynthSongFind(handle);
  if (slot == nullptr) return;
  if (Pending(handle)) {
    slot->transitionResult = nullptr;
    slot->transitionStarts = 0;
    return;
  }
  // A paused song had its voices killed when it was paused, so only a playing one needs this.
  if (slot->state == kSynthSongPlaying) SynthSongStopNotes(slot);
  SynthSongFreeSlot(slot);
}

void SynthSongFreeSlot(SynthSongSlot* slot) {
  // ListOf reads the state, so the unlinking must come before the state becomes free.
  SongUnlink(ListOf(slot), slot);
  ReturnNotes(slot, false);
  slot->state = kSynthSongFree;
  ClearTransition(slot);
  PushFront(&SongS().free, slot);
}

void SynthSongSetSpeed(u32 handle, u16 speed) {
  SynthSongSlot* slot = SynthSongFind(handle);
  if (slot == nullptr) return;
  if (Pending(handle)) {
    TransitionOf(slot).speed = speed;
    TransitionOf(slot).flags |= kSynthTransitionSpeed;
    return;
  }
  // All 16 sections get the same speed; 256 is what a start uses by default.
  for (SynthSongSection& section : slot->sections) section.speed = speed;
}

void SynthSongSetTrackMask(u32 handle, u32 mask0, u32 mask1) {
  SynthSongSlot* slot = SynthSongFind(handle);
  if (slot == nullptr) return;
  if (Pending(handle)) {
    TransitionOf(slot).trackMask[0] = mask0;
    TransitionOf(slot).trackMask[1] = mask1;
    TransitionOf(slot).flags |= kSynthTransitionMask;
    return;
  }
  slot->trackMask[0] = mask0;
  slot->trackMask[1] = mask1;
}

// The low four bits of endAction choose what happens. For a playing or paused song, the tracks'
// other groups fade along with its own group, but only its own carries the end action and the
// owner. For a pending handle nothing fades: volume and action are written into the transition,
// and time is unused.
void SynthSongFade(u8 volume, u16 time, u32 handle, u8 endAction) {
  SynthSongSlot* slot = SynthSongFind(handle);
  if (slot == nullptr) return;
  const u8 action = endAction & 15;
  if (Pending(handle)) {
    SynthSongTransitionRecord& t = TransitionOf(slot);
    switch (action) {
      case 0:
        t.volume = volume;
        break;
      case 1:
        slot->transitionResult = nullptr;
        slot->transitionStarts = 0;
        break;
      case 2:
        t.flags |= kSynthTransitionStartPaused;
        t.volume = volume;
        break;
      case 3:
        t.flags |= kSynthTransitionMuted;
        t.volume = volume;
        break;
      default:
        break;
    }
    return;
  }
  // Actions 4 to 15 do nothing.
  if (action > 3) return;
  // One bit per volume group already faded, so a group shared by several tracks is faded once.
  // With default group 23 and tracks on 23, 5 and 5, the calls are for 23 and then 5.
  u32 faded = 1u << slot->defaultVolumeGroup;
  const u8 group = slot->defaultVolumeGroup;
  const u32 owner = slot->handle;
  // The end action may stop the song at once; the tracks' groups are read
  // first.
  u32 others = 0;
  // The mask keeps the shift below 32, beyond which it would be undefined.
  for (const SynthSongTrack& track : slot->tracks) others |= 1u << (track.volumeGroup & 31);
  SynthFadeGroups(volume, time, group, action, owner);
  for (u8 g = 0; g < kSynthVolumeGroups; ++g) {
    if ((others & ~faded & (1u << g)) == 0) continue;
    faded |= 1u << g;
    SynthFadeGroups(volume, time, g, kSynthFadeNone, kSynthNoOwner);
  }
}

void SynthSongResumeLocked(u32 handle) {
  Masked([&] { SynthSongResume(handle); });
}
void SynthSongSetSpeedLocked(u32 handle, u16 speed) {
  Masked([&] { SynthSongSetSpeed(handle, speed); });
}
void SynthSongSetTrackMaskLocked(u32 handle, u32 mask0, u32 mask1) {
  Masked([&] { SynthSongSetTrackMask(handle, mask0, mask1); });
}
void SynthSongFadeLocked(u8 volume, u16 time, u32 handle, u8 endAction) {
  Masked([&] { SynthSongFade(volume, time, handle, endAction); });
}

void SynthSongTransition(const SynthSongTransitionRecord* record, u32* result, u8 atSyncPoint) {
  const SynthCriticalSection masked;
  SynthSongCarryOut(record, result, atSyncPoint, 1);
}

// Either stores the transition in the old song's slot to wait for its point, or carries it out at
// once: fade the old song, then start a new one or continue a paused one. The caller must already
// be in the critical section, because the start below is told so.
void SynthSongCarryOut(const SynthSongTransitionRecord* record, u32* result, u8 atSyncPoint, u8 startNew) {
  if ((record->flags & kSynthTransitionAtPoint) != 0) {
    SynthSongSlot* old = SynthSongFind(record->oldHandle);
    if (old != nullptr) {
      old->transition = *record;
      // With this flag cleared, passing the stored record in again carries it out instead of
      // arming it a second time.
      old->transition.flags &= static_cast<u8>(~kSynthTransitionAtPoint);
      old->armed = 1;
      old->transitionStarts = 1;
      old->transitionResult = result;
      // Until the change happens, the caller holds the old song's handle with bit 31 set, which
      // steers control calls to the pending song.
      if (result != nullptr) *result = old->handle | kSynthSongHandleBit;
      return;
    }
    // No song to wait for: carried out now.
  }
  const u8 flags = record->flags;
  // At a sync point the fade-out is raised to at least 5: 0 becomes 5, while 20 stays 20.
  const u16 fadeOut = atSyncPoint != 0 && record->fadeOutTime < 5 ? 5 : record->fadeOutTime;
  // If both flags are set, pausing wins over muting; with neither, the old song stops.
  const u8 action = (flags & kSynthTransitionPauseOld) != 0  ? kSynthFadePause
                    : (flags & kSynthTransitionMuteOld) != 0 ? kSynthFadeMute
                                                             : kSynthFadeStop;
  // Bit 31 is removed so that the fade acts on the old song itself. If the handle finds no song,
  // this does nothing and the new song still starts.
  SynthSongFade(0, fadeOut, record->oldHandle & kHandleMask, action);

  if (startNew == 0) return;
  if ((flags & kSynthTransitionContinue) == 0) {
    SynthSongParams params{};
    // The volume flag is set in every case, since the fade-in time would be ignored without it.
    params.flags = kSynthSongParamVolume;
    params.volume = record->volume;
    params.fadeTime = record->fadeInTime;
    if ((flags & kSynthTransitionStartPaused) != 0) params.flags |= kSynthSongParamPaused;
    if ((flags & kSynthTransitionSpeed) != 0) {
      params.flags |= kSynthSongParamSpeed;
      params.speed = record->speed;
    }
    if ((flags & kSynthTransitionMask) != 0) {
      params.flags |= kSynthSongParamMask;
      params.trackMask[0] = record->trackMask[0];
      params.trackMask[1] = record->trackMask[1];
    }
    const u32 handle =
        SynthSongStart(record->groupId, record->songId, record->songData, record->songSize, &params, 1, record->studio);
    // Muting is applied after the start and so replaces a track mask given in the record.
    if (handle != kSynthNoHandle && (flags & kSynthTransitionMuted) != 0) SynthSongSetTrackMask(handle, 0, 0);
    if (result != nullptr) *result = handle;
    return;
  }
  // A handle with bit 31 set would make the calls below edit a pending transition instead of the
  // song.
  const u32 handle = record->continueHandle & kHandleMask;
  SynthSongSlot* slot = SynthSongFind(handle);
  if (slot == nullptr) {
    if (result != nullptr) *result = kSynthNoHandle;
    return;
  }
  // Has no effect on a song that is already playing, so the same path serves to change its volume,
  // mask and speed.
  SynthSongResume(handle);
  SynthSongFade(record->volume, record->fadeInTime, handle, kSynthFadeNone);
  if ((flags & kSynthTransitionMask) != 0) SynthSongSetTrackMask(handle, record->trackMask[0], record->trackMask[1]);
  if ((flags & kSynthTransitionSpeed) != 0) SynthSongSetSpeed(handle, record->speed);
  if (result != nullptr) *result = handle;
}

void SynthInstallSongHooks() {
  // The hooks get the plain control functions, not the Locked ones, so they enter no critical
  // section of their own.
  SynthLibraryHooks& h = gSynthHooks;
  h.startSequencer = SynthSongStartUp;
  h.songUpdate = SynthSongUpdate;
  h.songStop = SynthSongStop;
  h.songPause = SynthSongPause;
  h.songSetTrackMask = SynthSongSetTrackMask;
  // A track number of 64 or more reads as 127, the value the table holds after a start.
  h.songTrackVolume = [](u8 track) -> u8 { return track < kSynthSongTracks ? gSynthSongTrackVolume[track] : 127; };
}
