// Song playback: every 1-ms step each playing song applies its tempo maps,
// runs the events that are due on each section's queue, ends the notes
// whose duration has run out and ends itself when nothing is left.
#include <cmath>

#include "soundlib/SynthController.h"
#include "soundlib/SynthData.h"
#include "soundlib/SynthMixer.h"
#include "soundlib/SynthSong.h"
#include "soundlib/SynthStartObject.h"
#include "soundlib/SynthUtil.h"
#include "soundlib/SynthVoice.h"
#include "soundlib/SynthVolume.h"

namespace {

SynthSongTables& SongPlayS() { return gSynthSongs; }

// ---- Queues and note lists -------------------------------------------------
// Into a list sorted by key, after every node of the same key.
template <typename Node, typename Key>
void InsertAfterEqual(Node** list, Node* node, Key key) {
  // The walk carries the node before the insertion point, so the head case needs no second pass.
  // Both links of the node are overwritten below, so a node taken from the pool needs no clearing,
  // but it must not still be in another list.
  Node* before = nullptr;
  Node* after = *list;
  // Equal keys are stepped over, so two events queued for the same tick run in the order they were
  // queued. With keys 5, 10, 20 in the list, a new 10 lands between the old 10 and 20.
  while (after != nullptr && key(after) <= key(node)) {
    before = after;
    after = after->next;
  }
  node->previous = before;
  node->next = after;
  if (before != nullptr) {
    before->next = node;
  } else {
    *list = node;
  }
  if (after != nullptr) after->previous = node;
}

// The queue stays sorted by tick, which is why SynthSongRunSection needs to look only at its head.
// The event is the one embedded in its track, so it must be out of the queue before it is filled
// again.
void Enqueue(SynthSongSection& section, SynthSongEvent* event) {
  InsertAfterEqual(&section.queue, event, [](const SynthSongEvent* e) { return e->tick; });
}

// The queue must not be empty. The event stays owned by its track; clearing its links only
// detaches it.
SynthSongEvent* Dequeue(SynthSongSection& section) {
  SynthSongEvent* event = section.queue;
  section.queue = event->next;
  if (section.queue != nullptr) section.queue->previous = nullptr;
  event->next = event->previous = nullptr;
  return event;
}

// The list passed must be the one that holds the node: a node without a predecessor is taken to be
// its head, and that list's head is moved on.
void UnlinkNote(SynthSongNote** list, SynthSongNote* node) {
  if (node->previous != nullptr) {
    node->previous->next = node->next;
  } else {
    *list = node->next;
  }
  if (node->next != nullptr) node->next->previous = node->previous;
  node->next = node->previous = nullptr;
}

// Sorted by end tick, so SynthSongUpdate can take ended notes off the front.
void InsertNote(SynthSongNote** list, SynthSongNote* node) {
  InsertAfterEqual(list, node, [](const SynthSongNote* n) { return n->endTick; });
}

// The node must already be unlinked. The walk to the tail costs time in proportion to the list; it
// keeps released notes in the order of their key-offs.
void AppendNote(SynthSongNote** list, SynthSongNote* node) {
  SynthSongNote* last = *list;
  while (last != nullptr && last->next != nullptr) last = last->next;
  node->previous = last;
  node->next = nullptr;
  if (last != nullptr) {
    last->next = node;
  } else {
    *list = node;
  }
}

// The pool is a stack linked through next alone. Unlink the node first, since its next is
// overwritten here and the rest of its old list would be lost.
void ToPool(SynthSongNote* node) {
  node->previous = nullptr;
  node->next = SongPlayS().pool;
  SongPlayS().pool = node;
}

// ---- Image reads -----------------------------------------------------------
bool Fits(const SynthSongSlot* slot, u64 offset, u64 bytes) { return SynthInImage(slot->songSize, offset, bytes); }

// One {time delta, value delta} pair of a delta stream at `*at`; false at the
// stream's end or where it leaves the image.
bool ReadPair(const SynthSongSlot* slot, u32* at, u32* time, s16* value) {
  // The cursor is written back only after a whole pair has been read, so a pair cut off by the
  // image's end leaves it where it was.
  const u8* song = slot->song;
  u32 o = *at;
  if (!Fits(slot, o, 1)) return false;
  u32 b = song[o];
  if (b < 0x80) {
    *time = b;
    o += 1;
  } else {
    // Times from 128 up take two bytes, high part first: 81 05 (hex) gives 0x105, or 261. The pair
    // 80 00 is the end mark, so it is tested before the bytes are read as a time.
    if (!Fits(slot, o, 2)) return false;
    if (b == 0x80 && song[o + 1] == 0x00) return false;
    *time = (b & 0x7F) << 8 | song[o + 1];
    o += 2;
  }
  if (!Fits(slot, o, 1)) return false;
  // The value is signed at both lengths. In one byte, bit 6 is the sign: 3F is 63 and 7F is -1.
  b = song[o];
  if (b < 0x80) {
    *value = static_cast<s16>((b & 0x40) != 0 ? static_cast<s32>(b) - 0x80 : static_cast<s32>(b));
    o += 1;
  } else {
    if (!Fits(slot, o, 2)) return false;
    // Two bytes hold 15 bits with the sign in bit 14: FF FF is -1 and C0 00 is -16384. Here 80 00
    // is simply the value 0, as only the time position can end the stream.
    const s32 v = static_cast<s32>((b & 0x7F) << 8 | song[o + 1]);
    *value = static_cast<s16>((v & 0x4000) != 0 ? v - 0x8000 : v);
    o += 2;
  }
  *at = o;
  return true;
}

// The stream's first pair (from `offset`, 0: none) or its next pair.
void StreamStep(const SynthSongSlot* slot, u32* at, u32* nextTick, s16* delta, bool first) {
  u32 time = 0;
  s16 value = 0;
  // Times add up from the start of the pattern: deltas 10 and 5 give ticks 10 and 15. The value
  // delta is only stored; SynthSongExecuteEvent applies it when the tick is reached and then steps
  // again. At the end the cursor becomes kSynthSongNoOffset, which keeps SynthSongNextEvent from
  // finding the stream due.
  if (*at != kSynthSongNoOffset && ReadPair(slot, at, &time, &value)) {
    *nextTick = first ? time : *nextTick + time;
    *delta = value;
    return;
  }
  *at = kSynthSongNoOffset;
  *nextTick = kSynthSongNoStream;
  *delta = 0;
}

// A track owns a single event that is reused each time, so at most one event per track is queued.
// Whatever was in the previous event is gone after this call.
SynthSongEvent* MakeEvent(SynthSongTrack& track, u8 index, u8 kind, u32 tick, u32 item) {
  SynthSongEvent& e = track.event;
  e.next = e.previous = nullptr;
  e.kind = kind;
  e.tick = tick;
  e.item = item;
  e.track = index;
  return &e;
}

// The entry at index `index` of the list at `first`, or none when the list
// ends (or leaves the image) before it.
u32 ListEntry(const SynthSongSlot* slot, u32 first, u32 index) {
  // Entries have a fixed size, but the list has no stored length, so it is walked from the start
  // to find an end mark lying before the wanted index.
  for (u32 i = 0;; ++i) {
    const u64 at = u64{first} + u64{i} * kSynthTrackEntryBytes;
    if (!Fits(slot, at, kSynthTrackEntryBytes)) return kSynthSongNoOffset;
    // The index is compared before the end mark is tested, so the end entry itself can be
    // returned. A loop to it ends the track at the next fetch.
    if (i == index) return static_cast<u32>(at);
    if (SynthRead16(slot->song + at + 8) == kSynthTrackEnd) return kSynthSongNoOffset;
  }
}

// Applies every change that has come due on the section's current line, so a large step over
// several changes ends with the last of them. With changes at 0, 480 and 960 and the line at tick
// 500, the first two are applied and the cursor rests on the third.
void ApplyTempoMap(SynthSongSlot* slot, u8 n) {
  SynthSongSection& section = slot->sections[n];
  const u32 tick = section.lines[section.currentLine].tick;
  while (section.tempoCursor != kSynthSongNoOffset) {
    if (!Fits(slot, section.tempoCursor, 8)) {
      section.tempoCursor = kSynthSongNoOffset;
      return;
    }
    const u8* pair = slot->song + section.tempoCursor;
    const u32 at = SynthRead32(pair);
    // The cursor is left in place, either on the end mark, where later calls return at once, or on
    // a change still to come.
    if (at == 0xFFFFFFFFu || at > tick) return;
    section.tempo = SynthSongTempo(slot, SynthRead32(pair + 4));
    SynthSetTrackTempo(slot->index, n, section.tempo >> 10);
    section.tempoCursor += 8;
  }
}

// Carries out the transition armed in the slot at its synchronisation point.
void RunArmedTransition(SynthSongSlot* slot) {
  if (slot->armed == 0) return;
  // The slot is disarmed and its fields are copied out and reset before the call below, which
  // therefore works on local copies and finds no transition armed.
  slot->armed = 0;
  const SynthSongTransitionRecord record = slot->transition;
  u32* result = slot->transitionResult;
  const u8 startNew = slot->transitionStarts;
  slot->transitionResult = nullptr;
  slot->transitionStarts = 1;
  // Told to start nothing, only the old song fades.
  SynthSongCarryOut(&record, result, 1, startNew);
}

// Takes the head until the line is empty. The nodes are kept on the released list, and
// SynthSongUpdate returns them to the pool once their handles no longer lead to a voice.
void KeyOffLine(SynthSongSlot* slot, u32 line) {
  while (slot->notes[line] != nullptr) {
    SynthSongNote* node = slot->notes[line];
    UnlinkNote(&slot->notes[line], node);
    SynthHandleKeyOff(node->handle);
    AppendNote(&slot->notes[kSynthNotesReleased], node);
  }
}

// A note item is a 16-bit time delta, a key byte, a velocity byte and a 16-bit duration. The note
// is dropped without a trace if its channel is out of range, its track is masked off, its channel
// has no object or the pool is empty.
void PlayNote(SynthSongSlot* slot, SynthSongEvent* event, u8 n, const u8* item) {
  SynthSongTrack& track = slot->tracks[event->track];
  const u8 channel = track.pattern.channel;
  if (channel >= kSynthSongChannels) return;
  // The mask is split into 32-bit words: track 37 is bit 5 of word 1.
  const u32 bit = 1u << (event->track & 31);
  if ((slot->trackMask[event->track >> 5] & bit) == 0) return;
  const SynthSongChannel& ch = slot->channels[channel];
  if (ch.object == kSynthNoObject) return;
  const u8* entry = slot->song + track.pattern.entry;
  const auto clamp = [](s32 v) { return static_cast<u8>(v < 0 ? 0 : v > 127 ? 127 : v); };
  // The track entry that started the pattern carries signed offsets for key and velocity. Key 120
  // with an offset of 12 becomes 127, not 132.
  const u8 key = clamp(s32{item[2]} + static_cast<s8>(entry[10]));
  const u8 velocity = clamp(s32{item[3]} + static_cast<s8>(entry[11]));
  SynthSongNote* node = SongPlayS().pool;
  if (node == nullptr) return;
  SongPlayS().pool = node->next;
  SynthSongSection& section = slot->sections[n];
  // The end counts from the tick the note was written for, not from where the line stands now, so
  // a late step does not lengthen the note.
  node->endTick = event->tick + SynthRead16(item + 4);
  node->section = n;
  node->handle = kSynthNoHandle;
  // The node joins the line that is current now, because its end tick is counted on that line.
  // After a loop the other line becomes current, while this one runs on for the notes it holds.
  SynthSongNote** list = &slot->notes[section.currentLine];
  InsertNote(list, node);
  const u8 flag = slot->studio < kSynthStudios ? gSynthMixer.startFlags[slot->studio][0] : 0;
  node->handle = SynthStartObject(ch.object, ch.priority, ch.voiceLimit, key, velocity, 64, channel, slot->index, n, 0,
                                  event->track, track.volumeGroup, 0, slot->studio, flag);
  // A note that got no voice must leave the line again, or its node would keep the song alive
  // until its end tick.
  if (node->handle == kSynthNoHandle) {
    UnlinkNote(list, node);
    ToPool(node);
  }
}

// Reached only for items whose third byte has bit 7 set; the other seven bits are the value. The
// fourth byte is 0 for a program, 1 for controller 130, or a controller number with bit 7 set: 85
// 87 (hex) sets controller 7 to 5.
void ChannelEvent(SynthSongSlot* slot, SynthSongEvent* event, const u8* item) {
  const u8 channel = slot->tracks[event->track].pattern.channel;
  if (channel >= kSynthSongChannels) return;
  const u8 value = item[2] & 127;
  const u8 kind = item[3];
  if (kind == 0) {
    SynthSongSelectProgram(slot, channel, value);
    return;
  }
  if (kind == 1) {
    SynthSetChannelController(130, channel, slot->index, value);
    return;
  }
  if ((kind & 0x80) == 0) return;
  switch (kind & 127) {
    case 104:
      RunArmedTransition(slot);
      break;
    // These two numbers are swallowed here, so they do not reach the channel as controllers.
    case 105:
    case 106:
      break;
    case 121:
      SynthResetChannel(channel, slot->index, kSynthPartialReset);
      break;
    case 123:
      // Both lines are keyed off, so notes held over from before a loop end too, on whichever
      // channel they play.
      KeyOffLine(slot, kSynthNotesLine0);
      KeyOffLine(slot, kSynthNotesLine1);
      break;
    default:
      SynthSetChannelController(kind & 127, channel, slot->index, value);
      break;
  }
}

void StartPattern(SynthSongSlot* slot, SynthSongEvent* event) {
  SynthSongTrack& track = slot->tracks[event->track];
  SynthPatternState& p = track.pattern;
  const u8* song = slot->song;
  const u8* entry = song + event->item;
  // Cleared first, so a pattern outside the image plays nothing and SynthSongNextEvent goes
  // straight on to the next track entry.
  p.note = p.bend = p.modulation = kSynthSongNoOffset;
  // The sum is made in 64 bits, so a huge table offset cannot wrap round and pass the range check.
  const u64 at = u64{SynthRead32(song + kSynthSongPatternTable)} + 4u * u64{SynthRead16(entry + 8)};
  if (Fits(slot, at, 4)) {
    const u32 pattern = SynthRead32(song + at);
    if (Fits(slot, pattern, kSynthPatternHeaderBytes)) {
      p.note = pattern + kSynthPatternHeaderBytes;
      // In the pattern header an offset of 0 means no stream; it is turned into the mark the
      // stream code tests for.
      const u32 bend = SynthRead32(song + pattern + 4);
      const u32 modulation = SynthRead32(song + pattern + 8);
      p.bend = bend != 0 ? bend : kSynthSongNoOffset;
      p.modulation = modulation != 0 ? modulation : kSynthSongNoOffset;
    }
  }
  p.patternTick = 0;
  // Ticks inside a pattern count from its start, and this base is added when an event is made.
  p.entryTick = SynthRead32(entry);
  p.entry = event->item;
  StreamStep(slot, &p.bend, &p.nextBendTick, &p.bendDelta, true);
  // The stream holds differences, so it needs a starting point: 8192 is the centre of the 14-bit
  // bend range.
  p.bendValue = 8192;
  StreamStep(slot, &p.modulation, &p.nextModulationTick, &p.modulationDelta, true);
  p.modulationValue = 0;
  // The channel has to be known before the two optional settings below, where 0xFF leaves the
  // channel's program or controller 7 as it is.
  p.channel = song[SynthRead32(song + kSynthSongChannelTable) + event->track];
  if (entry[4] != 0xFF) SynthSongSelectProgram(slot, p.channel, entry[4]);
  if (entry[5] != 0xFF) SynthSetChannelController(7, p.channel, slot->index, entry[5]);
}

}  // namespace

// Turns tempo and step length into ticks per step, split into a whole part and 65536ths. Speed is
// 8.8 fixed point with 256 as normal. A tempo of 61440000 with step 1 and speed 256 gives about
// 1.5 ticks: whole 1, fraction near 32768.
void SynthSongIncrement(u32 tempo, u32 step, u16 speed, SynthTimeLine* line) {
  static const f32 kTickScale = static_cast<f32>(1.0 / 40960000.0);
  const f32 x = kTickScale * static_cast<f32>(tempo) * static_cast<f32>(step) * (static_cast<f32>(speed) / 256.0f);
  line->incrementFraction = static_cast<u16>(static_cast<u32>(std::fmod(65536.0 * static_cast<double>(x), 65536.0)));
  line->incrementWhole = SynthFloatToU32(std::floor(x));
}

// Gives the track's next event in time order and moves its cursors past it, bend and modulation
// excepted: those streams advance when the event is executed. The current slot must be set, and
// the track's previous event must be finished with.
SynthSongEvent* SynthSongNextEvent(u8 track) {
  SynthSongSlot* slot = SongPlayS().current;
  if (slot == nullptr || track >= kSynthSongTracks) return nullptr;
  SynthSongTrack& t = slot->tracks[track];
  // While a pattern plays, this already points to the entry after it, so no offset here means the
  // whole track is done.
  if (t.next == kSynthSongNoOffset) return nullptr;
  SynthPatternState& p = t.pattern;
  const u8* song = slot->song;
  while (p.note != kSynthSongNoOffset) {
    if (!Fits(slot, p.note, 4)) {
      p.note = kSynthSongNoOffset;
      break;
    }
    const u8* item = song + p.note;
    const u32 tick = p.patternTick + SynthRead16(item);
    // Streams are compared with the next item's tick, end mark included, and go first when equal.
    // The item is not consumed then and is looked at again on the next call. Stream changes later
    // than the end mark are never played.
    const bool bendDue = p.bend != kSynthSongNoOffset && p.nextBendTick <= tick;
    const bool modulationDue = p.modulation != kSynthSongNoOffset && p.nextModulationTick <= tick;
    if (bendDue || modulationDue) {
      // Modulation wins a tie. With modulation, bend and a note all at tick 48, they come out in
      // that order.
      const bool bend = bendDue && (!modulationDue || p.nextBendTick < p.nextModulationTick);
      return bend ? MakeEvent(t, track, kSynthEventBend, p.nextBendTick + p.entryTick, 0)
                  : MakeEvent(t, track, kSynthEventModulation, p.nextModulationTick + p.entryTick, 0);
    }
    // This test must come before the one for bit 7, which the end mark would also pass.
    if (item[2] == 0xFF && item[3] == 0xFF) {
      p.note = kSynthSongNoOffset;
      break;
    }
    const u32 at = p.note;
    if ((item[2] & 0x80) != 0) {
      p.patternTick = tick;
      p.note += 4;
      return MakeEvent(t, track, kSynthEventItem, tick + p.entryTick, at);
    }
    // Such an item only moves time forward, which lets a gap exceed the 65535 ticks that one delta
    // can hold.
    if (item[2] == 0 && item[3] == 0) {
      p.patternTick = tick;
      p.note += 4;
      continue;
    }
    if (!Fits(slot, at, 6)) {
      p.note = kSynthSongNoOffset;
      break;
    }
    p.patternTick = tick;
    p.note += 6;
    return MakeEvent(t, track, kSynthEventItem, tick + p.entryTick, at);
  }

  // The pattern is used up, so the track list supplies the next event.
  if (!Fits(slot, t.next, kSynthTrackEntryBytes)) {
    t.next = kSynthSongNoOffset;
    return nullptr;
  }
  const u8* entry = song + t.next;
  const u16 pattern = SynthRead16(entry + 8);
  const u32 at = t.next;
  if (pattern == kSynthTrackEnd) {
    t.next = kSynthSongNoOffset;
    return nullptr;
  }
  if (pattern == kSynthTrackLoop) {
    // The loop entry names its target by index within the track's list. The cursor moves there
    // now, but the loop event is still returned at its own tick, so the section can wait for its
    // other tracks.
    const u32 target = ListEntry(slot, t.first, SynthRead16(entry + 10));
    t.next = slot->sections[t.section].noLoop != 0 ? kSynthSongNoOffset : target;
    if (t.next == kSynthSongNoOffset) return nullptr;
    return MakeEvent(t, track, kSynthEventLoop, SynthRead32(entry), at);
  }
  t.next += kSynthTrackEntryBytes;
  return MakeEvent(t, track, kSynthEventPattern, SynthRead32(entry), at);
}

// Runs one event and returns the same track's next one for the caller to queue. Both share the
// track's single event record, so the fetch comes last and the old pointer must not be read as the
// old event afterwards.
SynthSongEvent* SynthSongExecuteEvent(SynthSongEvent* event, u8 section, u8* loopFlag) {
  SynthSongSlot* slot = SongPlayS().current;
  SynthSongTrack& track = slot->tracks[event->track];
  SynthPatternState& p = track.pattern;
  switch (event->kind) {
    case kSynthEventPattern:
      StartPattern(slot, event);
      break;
    case kSynthEventBend:
      // The sum is cut to 16 bits, which makes negative deltas work: 8192 with a delta of -100
      // gives 8092.
      p.bendValue = static_cast<u16>(p.bendValue + p.bendDelta);
      StreamStep(slot, &p.bend, &p.nextBendTick, &p.bendDelta, false);
      SynthSetChannelController14(128, p.channel, slot->index, p.bendValue);
      break;
    case kSynthEventModulation:
      p.modulationValue = static_cast<u16>(p.modulationValue + p.modulationDelta);
      StreamStep(slot, &p.modulation, &p.nextModulationTick, &p.modulationDelta, false);
      SynthSetChannelController14(1, p.channel, slot->index, p.modulationValue);
      break;
    case kSynthEventItem: {
      const u8* item = slot->song + event->item;
      if ((item[2] & 0x80) == 0) {
        PlayNote(slot, event, section, item);
      } else {
        ChannelEvent(slot, event, item);
      }
      break;
    }
    case kSynthEventLoop:
      *loopFlag = 1;
      // Nothing is fetched yet: ticks after the loop belong to the other line, and
      // SynthSongRunSection fetches for all the section's tracks once it has switched.
      return nullptr;
    default:
      break;
  }
  return SynthSongNextEvent(event->track);
}

// Needs the current slot and its tracks to be set up. It seeds the one-event-per-track scheme;
// afterwards each executed event fetches its own successor.
void SynthSongQueueOpeningEvents() {
  SynthSongSlot* slot = SongPlayS().current;
  for (u8 t = 0; t < kSynthSongTracks; ++t) {
    SynthSongEvent* event = SynthSongNextEvent(t);
    if (event != nullptr) Enqueue(slot->sections[slot->tracks[t].section], event);
  }
}

// Runs whatever is due in one section and returns 1 while events or a loop remain, 0 once it is
// finished.
u32 SynthSongRunSection(u8 n, u32 step) {
  SynthSongSlot* slot = SongPlayS().current;
  SynthSongSection& section = slot->sections[n];
  u8 loopMet = section.loopPending;
  section.loopPending = 0;
  bool looped = false;
  for (;;) {
    // An empty queue means that every track of the section has ended or met its loop mark, so
    // tracks of different lengths start the next round together.
    if (section.queue == nullptr) {
      if (loopMet == 0) return 0;
      if (looped) {
        // A loop shorter than one call: the next call carries it out, so a
        // call always ends.
        section.loopPending = 1;
        return 1;
      }
      looped = true;
      loopMet = 0;
      const u8 old = section.currentLine;
      // The two lines alternate. The old one keeps its tick and increment and goes on counting, so
      // notes begun before the loop still end on time.
      const u8 line = old ^ 1;
      section.lines[line].tick = SynthRead32(slot->song + kSynthSongLoopTicks + 4u * n);
      // Carrying the fraction over keeps the part of a tick already elapsed, so repeated loops do
      // not drift.
      section.lines[line].fraction = section.lines[old].fraction;
      section.currentLine = line;
      // The tempo map is replayed from its start up to the loop tick, which restores the tempo
      // that holds there.
      section.tempoCursor = section.tempoMap;
      ApplyTempoMap(slot, n);
      SynthSongIncrement(section.tempo, step, section.speed, &section.lines[line]);
      ++section.loopCount;
      for (u8 t = 0; t < kSynthSongTracks; ++t) {
        if (slot->tracks[t].section != n) continue;
        SynthSongEvent* event = SynthSongNextEvent(t);
        if (event != nullptr) Enqueue(section, event);
      }
      continue;
    }
    if (section.queue->tick > section.lines[section.currentLine].tick) return 1;
    SynthSongEvent* event = SynthSongExecuteEvent(Dequeue(section), n, &loopMet);
    if (event != nullptr) Enqueue(section, event);
  }
}

void SynthSongUpdate(u32 step) {
  if (step == 0) return;
  SynthSongTables& s = SongPlayS();
  SynthSongSlot* next = nullptr;
  for (SynthSongSlot* slot = s.active; slot != nullptr; slot = next) {
    // Taken beforehand, since the slot may be freed at the end of its turn.
    next = slot->next;
    s.current = slot;
    bool events = false;
    const u8 sections = slot->sectionMap != 0 ? kSynthSongSections : 1;
    for (u8 n = 0; n < sections; ++n) {
      SynthSongSection& section = slot->sections[n];
      ApplyTempoMap(slot, n);
      SynthSongIncrement(section.tempo, step, section.speed, &section.lines[section.currentLine]);
      if (SynthSongRunSection(n, step) != 0) events = true;
    }
    // Checked after the events have run: a slot not in the playing state gets no note ends, no
    // advance of its lines and no freeing here.
    if (slot->state != kSynthSongPlaying) continue;
    for (u32 line = 0; line < 2; ++line) {
      SynthSongNote** list = &slot->notes[line];
      // A note is timed on its own section and on the line it started on, not on the section's
      // current line.
      while (*list != nullptr && (*list)->endTick <= slot->sections[(*list)->section].lines[line].tick) {
        SynthSongNote* node = *list;
        UnlinkNote(list, node);
        SynthHandleKeyOff(node->handle);
        AppendNote(&slot->notes[kSynthNotesReleased], node);
      }
    }
    const bool waiting = slot->notes[0] != nullptr || slot->notes[1] != nullptr;
    // Released notes are looked up only on every fifth pass. Until then their nodes stay out of
    // the pool, even if the voice has already gone.
    if (slot->releaseCheck == 0) {
      SynthSongNote* node = slot->notes[kSynthNotesReleased];
      while (node != nullptr) {
        SynthSongNote* following = node->next;
        if (SynthLookupHandle(node->handle) == kSynthNoVoice) {
          UnlinkNote(&slot->notes[kSynthNotesReleased], node);
          ToPool(node);
        }
        node = following;
      }
    }
    slot->releaseCheck = static_cast<u8>((slot->releaseCheck + 1) % 5);
    // Lines advance after the events and note ends, so what stands at a song's first tick runs
    // before time moves. Both lines advance, whichever is current.
    for (SynthSongSection& section : slot->sections) {
      for (SynthTimeLine& line : section.lines) {
        // The overflow of the 16-bit fraction carries into the tick: 40000 + 30000 leaves 4464 and
        // adds one tick.
        const u32 fraction = u32{line.fraction} + line.incrementFraction;
        line.fraction = static_cast<u16>(fraction);
        line.tick += line.incrementWhole + (fraction >> 16);
      }
    }
    // Notes already released do not hold the song; only queued events, a pending loop or notes
    // still held do.
    if (!events && !waiting) {
      SynthSongFreeSlot(slot);
    }
  }
  s.current = nullptr;
}
