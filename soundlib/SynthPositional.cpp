/*
 * Drives voices from the positions of emitters, listeners and rooms, all reached through lists in
 * one shared state. One SynthPositionalUpdate call in four walks the emitters through
 * ProcessEmitter, which recomputes their parameters, updates, starts or drops their voices and
 * queues limited emitters that have no voice. Only then are the queued candidates compared with
 * the emitters already playing, since that needs the whole list. Rooms come next and may take
 * studios from each other, silencing emitters as they do, and links come last because they depend
 * on the studio each room ended up with.
 */
#include "soundlib/SynthPositional.h"

#include <cmath>

#include "soundlib/Synth.h"
#include "soundlib/SynthHooks.h"
#include "soundlib/SynthMixer.h"
#include "soundlib/SynthStartObject.h"
#include "soundlib/SynthVoice.h"

SynthPositionalState gSynthPositional;

namespace {

constexpr u8 kNoStudio = 255;
constexpr u32 kFadingIn = 1u << 31;
constexpr u32 kFadingOut = 1u << 30;
// Shares bit 31 with kFadingIn, but belongs to the flags of a link, not of a room.
constexpr u32 kLinked = 1u << 31;
// 127.0 in 16.16 fixed point; a step is 4.0, so a whole fade takes 32 updates.
constexpr u32 kLevelFull = 0x7F0000;
constexpr u32 kLevelStep = 0x40000;

SynthPositionalState& P() { return gSynthPositional; }

// Saturating, with values that are not finite reading as 0.
u32 ToInteger(f32 value, u32 high) {
  // Infinity is caught here as well, so it reads as 0 and not as the upper bound.
  if (!std::isfinite(value) || !(value > 0.0f)) return 0;
  if (value >= static_cast<f32>(high)) return high;
  return static_cast<u32>(value);
}

f32 Length(f32 x, f32 y, f32 z) { return std::sqrt(x * x + y * y + z * z); }

bool Sounds(u32 handle) { return handle != kSynthNoHandle && SynthLookupHandle(handle) != kSynthNoVoice; }

// The handle is forgotten at once, so the emitter counts as voiceless and sends nothing more to
// the voice while it releases.
void ReleaseVoice(SynthEmitter* e) {
  if (e->handle != kSynthNoHandle) SynthHandleKeyOff(e->handle);
  e->handle = kSynthNoHandle;
}

void PositionalUnlink(SynthEmitter* e) {
  if (e->previous != nullptr) {
    // Without a previous emitter the head moves only if it is this emitter, so unlinking one that
    // has already left the list changes nothing.
    e->previous->next = e->next;
  } else if (P().emitters == e) {
    P().emitters = e->next;
  }
  if (e->next != nullptr) e->next->previous = e->previous;
  e->next = e->previous = nullptr;
}

void Remove(SynthEmitter* e) {
  PositionalUnlink(e);
  // Clears the state bits (16 and up) and keeps the option bits below them.
  e->flags &= 0xFFFF;
  ReleaseVoice(e);
}

// Silent with the keep flag, else gone.
void SilenceOrRemove(SynthEmitter* e) {
  if ((e->flags & kSynthEmitterKeep) != 0) {
    // Does not touch the voice: callers arrive with no handle, or release it first.
    e->flags = (e->flags & ~(kSynthEmitterActive | kSynthEmitterStart)) | kSynthEmitterSilent;
  } else {
    Remove(e);
  }
}

bool CanSound(const SynthEmitter* e) { return e->room == nullptr || e->room->studio != kNoStudio; }
u8 StudioOf(const SynthEmitter* e) { return e->room != nullptr ? e->room->studio : e->studio; }

// Centre values are 64 for controllers 10 and 131 and 8192 for 132. A pan of -1 gives 0, 0 gives
// 64, and 1 gives 128, which saturates to 127. Depth is inverted: fully in front (1) gives 0. A
// Doppler factor of 1.0 gives 8192, and factors near 2 and above stop at 16383.
void SetControllers(SynthEmitter* e, f32 volume, f32 doppler, f32 x, f32 depth) {
  f32 v = 127.0f * volume;
  if ((e->flags & kSynthEmitterFadingIn) != 0) v *= e->volumeScale;
  SynthHandleSetController(e->handle, 7, static_cast<u8>(ToInteger(v, 127)));
  SynthHandleSetController(e->handle, 10, static_cast<u8>(ToInteger(64.0f * (1.0f + x), 127)));
  SynthHandleSetController(e->handle, 131, static_cast<u8>(ToInteger(64.0f * (1.0f - depth), 127)));
  SynthHandleSetController14(e->handle, 132, static_cast<u16>(ToInteger(8192.0f * doppler, 16383)));
  // The emitter's own list is sent last, so an entry for one of the controllers above replaces the
  // computed value.
  if (e->controllers == nullptr || e->controllers->entries == nullptr) return;
  for (u32 i = 0; i < e->controllers->count; ++i) {
    const SynthEmitterController& c = e->controllers->entries[i];
    if (c.controller >= 64 && c.controller != 128 && c.controller != 132) {
      SynthHandleSetController(e->handle, c.controller, static_cast<u8>(c.value));
    } else {
      SynthHandleSetController14(e->handle, c.controller, c.value);
    }
  }
}

// A start of the emitter's effect in its room's studio (or its own).
bool StartVoice(SynthEmitter* e) {
  // Fails without touching the emitter, so callers decide between silencing and removing it. After
  // a success they must call SetControllers at once, as the voice starts with fixed values of 127
  // and 64 and not with the emitter's volume and pan.
  if (!CanSound(e)) return false;
  const u8 studio = StudioOf(e);
  if (studio >= kSynthStudios) return false;
  const u32 handle =
      SynthStartEffectVoice(e->effect, 127, 64, studio, (e->flags & kSynthEmitterStudioFlag) != 0 ? 1 : 0);
  if (handle == kSynthNoHandle) return false;
  e->handle = handle;
  e->flags &= ~kSynthEmitterStart;
  if ((e->flags & kSynthEmitterFullScale) != 0) {
    e->volumeScale = 1.0f;
  } else {
    // The fade starts from zero: the first controllers sent carry volume 0, and ProcessEmitter
    // raises the scale by 0.3 per update.
    e->volumeScale = 0.0f;
    e->flags |= kSynthEmitterFadingIn;
  }
  return true;
}

// Finds the record of a sound id, or adds an empty one. Records last for one update, because
// SynthPositionalUpdate sets idCount back to 0; null means that the table is full.
SynthCandidateId* IdEntry(u32 id) {
  SynthPositionalState& p = P();
  for (u32 i = 0; i < p.idCount; ++i) {
    if (p.ids[i].id == id) return &p.ids[i];
  }
  if (p.idCount >= kSynthPositionalIds) return nullptr;
  SynthCandidateId& entry = p.ids[p.idCount++];
  entry = SynthCandidateId{id, nullptr, nullptr, 0};
  return &entry;
}

// Loudest first; a new one after those of equal volume.
void InsertByVolume(SynthCandidate** list, SynthCandidate* c) {
  SynthCandidate** at = list;
  while (*at != nullptr && (*at)->volume >= c->volume) at = &(*at)->next;
  c->next = *at;
  *at = c;
}

// Copies the emitter's parameters into the next free pool slot. Slots are not given back singly;
// the counts restart at 0 with the next update.
SynthCandidate* NewCandidate(SynthCandidate* pool, u32* count, const SynthEmitter* e) {
  if (*count >= kSynthPositionalCandidates) return nullptr;
  SynthCandidate* c = &pool[(*count)++];
  *c = SynthCandidate{nullptr, e->volume, e->doppler, e->pan, e->height, e->depth, const_cast<SynthEmitter*>(e)};
  return c;
}

void EnterPlaying(SynthEmitter* e) {
  SynthCandidateId* id = IdEntry(e->soundId);
  if (id == nullptr) return;
  SynthCandidate* c = NewCandidate(P().playing, &P().playingCount, e);
  if (c != nullptr) InsertByVolume(&id->playing, c);
}

// The step of a playing emitter; false when it stopped playing.
bool UpdateVoice(SynthEmitter* e) {
  // Entered before the silence test, so that StartCandidates can weigh waiting emitters of the
  // same sound against this one.
  if ((e->flags & kSynthEmitterLimited) != 0) EnterPlaying(e);
  if (e->volume == 0.0f && (e->flags & kSynthEmitterStopSilent) != 0) {
    ReleaseVoice(e);
    SilenceOrRemove(e);
    return false;
  }
  SetControllers(e, e->volume, e->doppler, e->pan, e->depth);
  return true;
}

void ProcessEmitter(SynthEmitter* e) {
  if ((e->flags & kSynthEmitterRemove) != 0) {
    Remove(e);
    return;
  }
  // A silent emitter only has its volume watched. Once it is audible and its room has a studio it
  // becomes active, and its voice starts in the next update, not in this one.
  if ((e->flags & kSynthEmitterSilent) != 0) {
    SynthPositionalParameters(e);
    if (CanSound(e) && e->volume != 0.0f) e->flags = (e->flags & ~kSynthEmitterSilent) | kSynthEmitterActive;
    return;
  }
  // StartVoice clears the start bit, so an emitter that had only that bit comes here afterwards:
  // its voice gets no further controllers and is just watched until it ends. With the keep flag it
  // then turns active and is started again by the next update.
  if ((e->flags & (kSynthEmitterStart | kSynthEmitterActive)) == 0) {
    if (!Sounds(e->handle)) {
      e->handle = kSynthNoHandle;
      if ((e->flags & kSynthEmitterKeep) != 0) {
        e->flags |= kSynthEmitterActive;
      } else {
        Remove(e);
      }
    }
    return;
  }
  SynthPositionalParameters(e);
  if (e->handle != kSynthNoHandle && !Sounds(e->handle)) {
    // Its voice ended: started again (keep) or gone.
    e->handle = kSynthNoHandle;
    if ((e->flags & kSynthEmitterKeep) == 0) {
      Remove(e);
      return;
    }
  }
  // Reached with no voice, either before the first start or after a kept emitter's voice ended.
  // The two silence tests come before any start, so that an inaudible emitter takes no voice;
  // stop-silent can leave it listed, remove-silent drops it even with the keep flag.
  if (e->handle == kSynthNoHandle) {
    if (e->volume == 0.0f && (e->flags & kSynthEmitterStopSilent) != 0) {
      SilenceOrRemove(e);
      return;
    }
    if (e->volume == 0.0f && (e->flags & kSynthEmitterRemoveSilent) != 0) {
      Remove(e);
      return;
    }
    // Limited emitters do not start here, because whether one may play depends on emitters further
    // down the list.
    if ((e->flags & kSynthEmitterLimited) != 0) {
      SynthPositionalQueueCandidate(e);
      return;
    }
    // A room without a studio fails here too, so an emitter without the keep flag is removed and
    // does not wait for one.
    if (!StartVoice(e)) {
      SilenceOrRemove(e);
      return;
    }
    SetControllers(e, e->volume, e->doppler, e->pan, e->depth);
  } else if (!UpdateVoice(e)) {
    return;
  }
  if ((e->flags & kSynthEmitterFadingIn) != 0) {
    // Steps after the controllers went out: the scale runs 0, 0.3, 0.6, 0.9 and then passes 1,
    // which ends the fade, so the next update sends the full volume.
    e->volumeScale += 0.3f;
    if (e->volumeScale >= 1.0f) e->flags &= ~kSynthEmitterFadingIn;
  }
}

// The studio runs while the level is at least half of full. Fading in from 0, it switches on at
// the 16th step (64 of 127). Force skips the comparison with studioOn, which says nothing about a
// studio the room has only just received.
void SwitchStudio(SynthRoom* room, bool force) {
  const bool on = static_cast<f32>(room->level) / (127.0f * 65536.0f) >= 0.5f;
  if (!force && (room->studioOn != 0) == on) return;
  room->studioOn = on ? 1 : 0;
  if (on) {
    SynthActivateStudio(room->studio, 1, 0);
  } else {
    SynthDeactivateStudio(room->studio);
  }
}

// The caller passes the length of the listener list, which must not be 0. The result stays
// squared, as it is only compared with other rooms' results.
f32 MeanSquaredDistance(const SynthRoom* room, u32 listeners) {
  f32 sum = 0.0f;
  for (const SynthListener* l = P().listeners; l != nullptr; l = l->next) {
    const f32 dx = room->x - l->x, dy = room->y - l->y, dz = room->z - l->z;
    sum += dx * dx + dy * dy + dz * dz;
  }
  return sum / static_cast<f32>(listeners);
}

// Goes by the room the listener names, not by its position.
bool ListenerIn(const SynthRoom* room) {
  for (const SynthListener* l = P().listeners; l != nullptr; l = l->next) {
    if (l->room == room) return true;
  }
  return false;
}

// The level is set outright, without a fade: full if a listener is in the room, otherwise 0, which
// switches the studio off. The in-use bit stays set when a studio passes from room to room; only a
// reset clears it.
void AssignStudio(SynthRoom* room, u8 studio) {
  P().studiosInUse |= 1u << studio;
  room->studio = studio;
  room->level = ListenerIn(room) ? kLevelFull : 0;
  SwitchStudio(room, true);
  if (room->assigned != nullptr) room->assigned(studio, room->user);
}

// Emitters of the losing room are keyed off while it still owns the studio, then marked silent
// whatever their keep flag, so they can return once the room gets a studio again. The released
// callback runs before the studio is deactivated and handed on.
void TakeStudio(SynthRoom* from, SynthRoom* to) {
  const u8 studio = from->studio;
  for (SynthEmitter* e = P().emitters; e != nullptr; e = e->next) {
    if (e->room != from) continue;
    ReleaseVoice(e);
    e->flags = (e->flags & ~(kSynthEmitterActive | kSynthEmitterStart)) | kSynthEmitterSilent;
  }
  if (from->released != nullptr) from->released(studio);
  SynthDeactivateStudio(studio);
  from->studio = kNoStudio;
  from->studioOn = 0;
  from->flags &= ~(kFadingIn | kFadingOut);
  AssignStudio(to, studio);
}

void FadeRoom(SynthRoom* room) {
  if ((room->flags & kFadingIn) != 0) {
    room->level += kLevelStep;
    if (room->level >= kLevelFull) {
      room->level = kLevelFull;
      room->flags &= ~kFadingIn;
    }
  } else if ((room->flags & kFadingOut) != 0) {
    // Compared before subtracting because the level is unsigned: from 127 the fade reaches 3 after
    // 31 steps, and one more subtraction would wrap around.
    if (room->level <= kLevelStep) {
      room->level = 0;
      room->flags &= ~kFadingOut;
    } else {
      room->level -= kLevelStep;
    }
  } else {
    return;
  }
  SwitchStudio(room, false);
}

// Both gains are scaled by the send level and truncated: a level of 0.5 with a value of 100 gives
// 63 and 50. Both rooms must exist and hold studios.
void LinkInput(const SynthRoomLink* link, u8 input[4], u8* destination) {
  const u32 from = link->flags & 1;
  input[0] = static_cast<u8>(ToInteger(127.0f * link->sendLevel, 127));
  input[1] = static_cast<u8>(ToInteger(static_cast<f32>(link->value) * link->sendLevel, 127));
  input[2] = 0;
  input[3] = link->rooms[from]->studio;
  *destination = link->rooms[from ^ 1]->studio;
}

void UpdateLinks() {
  for (SynthRoomLink* link = P().links; link != nullptr; link = link->next) {
    const bool both = link->rooms[0] != nullptr && link->rooms[1] != nullptr && link->rooms[0]->studio != kNoStudio &&
                      link->rooms[1]->studio != kNoStudio;
    const bool linked = (link->flags & kLinked) != 0;
    if (linked && !both) {
      // Removal uses the studio and bytes stored when the input was added, since the rooms may
      // have changed studios since then.
      SynthStudioRemoveInput(link->studio, link->input);
      link->flags &= ~kLinked;
      continue;
    }
    if (!both) continue;
    u8 input[4];
    u8 destination = 0;
    LinkInput(link, input, &destination);
    if (linked) {
      // Byte 2 is left out of the comparison because LinkInput sets it to 0 every time.
      if (destination == link->studio && input[0] == link->input[0] && input[1] == link->input[1] &&
          input[3] == link->input[3]) {
        continue;
      }
      SynthStudioRemoveInput(link->studio, link->input);
    }
    for (u32 i = 0; i < 4; ++i) link->input[i] = input[i];
    link->studio = destination;
    SynthStudioAddInput(destination, link->input);
    link->flags |= kLinked;
  }
}

}  // namespace

// Clears the list heads only; the records that were listed keep their links, flags and handles.
// Rooms share studios 1 to 3, and a countdown of 0 makes the next update call do a full pass.
void SynthPositionalReset(u32 flags) {
  SynthPositionalState& p = P();
  p.rooms = nullptr;
  p.listeners = nullptr;
  p.emitters = nullptr;
  p.links = nullptr;
  p.flags = flags;
  p.roomStudios = 3;
  p.firstStudio = 1;
  p.studiosInUse = 0;
  p.countdown = 0;
  p.idCount = p.candidateCount = p.playingCount = 0;
}

SynthVector SynthTransformPoint(const f32 m[3][4], const SynthVector& v) {
  return SynthVector{m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + m[0][3],
                     m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + m[1][3],
                     m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z + m[2][3]};
}

void SynthNormalize(SynthVector* v) {
  const f32 squared = v->x * v->x + v->y * v->y + v->z * v->z;
  // A zero vector stays as it is, since dividing by its length would give values that are not
  // finite.
  if (squared == 0.0f) return;
  const f32 r = 1.0f / std::sqrt(squared);
  v->x *= r;
  v->y *= r;
  v->z *= r;
}

// Volumes add up over the listeners, while pan, height and depth are averaged over all of them,
// including those out of range. The Doppler factor is not combined: the last listener that
// qualifies sets it.
void SynthPositionalParameters(SynthEmitter* e) {
  u32 n = 0;
  f32 volume = 0.0f, xSum = 0.0f, ySum = 0.0f, depthSum = 0.0f;
  e->doppler = 1.0f;
  for (const SynthListener* l = P().listeners; l != nullptr; l = l->next) {
    ++n;
    const f32 hx = l->x + l->ox * l->offsetLength;
    const f32 hy = l->y + l->oy * l->offsetLength;
    const f32 hz = l->z + l->oz * l->offsetLength;
    const f32 d = Length(e->x - hx, e->y - hy, e->z - hz);
    // A maximum distance of 0 or less hears nothing.
    if (e->maxDistance > 0.0f && d <= e->maxDistance) {
      const f32 r = d / e->maxDistance;
      // Falls from 1 at the listener to 0 at the maximum distance, bent by the shape. Halfway (r =
      // 0.5), a shape of 0 gives 0.5, 1 gives 0.75 and -1 gives 0.25.
      const f32 c = e->shape;
      const f32 f = c >= 0.0f ? 1.0f - ((1.0f - c) * r + c * r * r)
                              : 1.0f - ((1.0f + c) * r - c * (1.0f - (1.0f - r) * (1.0f - r)));
      volume += l->volumeScale * (e->quietest + (e->loudest - e->quietest) * f);
    }
    if ((e->flags & kSynthEmitterSilent) == 0 && ((e->flags & kSynthEmitterDoppler) != 0 || (l->doppler & 1) != 0) &&
        (e->vx != l->vx || e->vy != l->vy || e->vz != l->vz)) {
      const f32 v = Length(e->vx - l->vx, e->vy - l->vy, e->vz - l->vz);
      const f32 step = 1.0f / 60.0f;
      // Distance a sixtieth of a second ahead, used only to tell approaching from receding. With a
      // sound speed of 340 and a relative speed of 34 the factor is about 1.11 when approaching
      // and 0.91 when receding.
      const f32 after = Length(e->x + e->vx * step - (hx + l->vx * step), e->y + e->vy * step - (hy + l->vy * step),
                               e->z + e->vz * step - (hz + l->vz * step));
      e->doppler = after < d ? l->soundSpeed / (l->soundSpeed - v) : l->soundSpeed / (l->soundSpeed + v);
    }
    // An emitter exactly at the listening point has no direction and adds 0 to the sums. Otherwise
    // a listener-space z of 0 or less is in front, giving depth up to 1, and positive z is behind,
    // down to -1.
    if (d != 0.0f) {
      SynthVector p = SynthTransformPoint(l->matrix, SynthVector{e->x, e->y, e->z});
      if (p.z <= 0.0f) {
        depthSum += l->frontDistance != 0.0f ? std::fmin(1.0f, -p.z / l->frontDistance) : 0.0f;
      } else {
        depthSum += l->backDistance != 0.0f ? std::fmax(-1.0f, -p.z / l->backDistance) : 0.0f;
      }
      SynthNormalize(&p);
      xSum += p.x;
      ySum -= p.y;
    }
  }
  e->volume = volume;
  if (n > 0) {
    e->pan = xSum / static_cast<f32>(n);
    e->height = ySum / static_cast<f32>(n);
    e->depth = depthSum / static_cast<f32>(n);
  } else {
    e->pan = e->height = e->depth = 0.0f;
  }
}

void SynthPositionalQueueCandidate(SynthEmitter* e) {
  SynthCandidateId* id = IdEntry(e->soundId);
  // With the id table or the pool full the emitter is passed over; its flags are unchanged, so it
  // tries again in the next update.
  if (id == nullptr) return;
  SynthCandidate* c = NewCandidate(P().candidates, &P().candidateCount, e);
  if (c != nullptr) InsertByVolume(&id->candidates, c);
}

void SynthPositionalStartCandidates() {
  SynthPositionalState& p = P();
  for (u32 i = 0; i < p.idCount; ++i) {
    SynthCandidateId& id = p.ids[i];
    const bool limited = (p.flags & 2) != 0 && (id.id & 0x80000000u) != 0;
    // The playing emitters, quietest last.
    SynthCandidate* playing[kSynthPositionalCandidates];
    u32 playingCount = 0;
    for (SynthCandidate* c = id.playing; c != nullptr; c = c->next) playing[playingCount++] = c;
    u32 compare = playingCount;  // the next quietest one is playing[compare - 1]
    for (SynthCandidate* c = id.candidates; c != nullptr; c = c->next) {
      SynthEmitter* e = c->emitter;
      // At the limit a candidate must beat the quietest playing emitter not yet beaten. With a
      // limit of 2 and 0.5 and 0.3 playing, a candidate at 0.6 starts at once and the next one is
      // measured against 0.5; one at 0.4 is ahead by only 0.1 and starts on its 20th such update;
      // one at 0.35 is refused and its count restarts.
      if (limited && playingCount + id.started >= e->maxVoices) {
        if (compare == 0) continue;
        const f32 louder = c->volume - playing[compare - 1]->volume;
        if (louder <= 0.08f) {
          e->frames = 0;
          continue;
        }
        if (louder <= 0.15f) {
          if (++e->frames < 20) continue;
        }
        e->frames = 0;
        --compare;
      }
      if (!StartVoice(e)) {
        SilenceOrRemove(e);
        continue;
      }
      ++id.started;
      SetControllers(e, c->volume, c->doppler, c->x, c->depth);
    }
  }
}

void SynthPositionalRooms() {
  SynthPositionalState& p = P();
  u32 listeners = 0;
  for (const SynthListener* l = p.listeners; l != nullptr; l = l->next) ++listeners;
  // Without listeners there is no mean distance, so fades and studio assignments stand still.
  if (listeners == 0) return;
  // Distances of all studio holders are refreshed before any room competes, so that the search for
  // the farthest compares current values.
  for (SynthRoom* room = p.rooms; room != nullptr; room = room->next) {
    if (room->studio != kNoStudio) room->distance = MeanSquaredDistance(room, listeners);
  }
  for (SynthRoom* room = p.rooms; room != nullptr; room = room->next) {
    if (room->studio != kNoStudio) FadeRoom(room);
  }
  for (SynthRoom* room = p.rooms; room != nullptr; room = room->next) {
    if (room->studio != kNoStudio) continue;
    room->distance = MeanSquaredDistance(room, listeners);
    u8 free = kNoStudio;
    // The bound of 32 matches the bits of studiosInUse.
    for (u32 s = p.firstStudio; s < u32{p.firstStudio} + p.roomStudios && s < 32; ++s) {
      if ((p.studiosInUse & (1u << s)) == 0) {
        free = static_cast<u8>(s);
        break;
      }
    }
    if (free != kNoStudio) {
      AssignStudio(room, free);
      continue;
    }
    SynthRoom* farthest = nullptr;
    for (SynthRoom* r = p.rooms; r != nullptr; r = r->next) {
      if (r->studio != kNoStudio && (farthest == nullptr || r->distance > farthest->distance)) farthest = r;
    }
    // The distance must be strictly greater, so equally distant rooms do not take the studio from
    // each other. A room with a listener in it takes the farthest holder's studio regardless of
    // distance.
    if (farthest != nullptr && (ListenerIn(room) || farthest->distance > room->distance)) TakeStudio(farthest, room);
  }
}

void SynthPositionalUpdate() {
  SynthPositionalState& p = P();
  if (p.countdown != 0) {
    --p.countdown;
    return;
  }
  p.countdown = 3;
  p.idCount = p.candidateCount = p.playingCount = 0;
  SynthEmitter* next = nullptr;
  for (SynthEmitter* e = p.emitters; e != nullptr; e = next) {
    // Read beforehand, because ProcessEmitter may unlink the emitter and clear its next pointer.
    next = e->next;
    ProcessEmitter(e);
  }
  SynthPositionalStartCandidates();
  SynthPositionalRooms();
  UpdateLinks();
}

void SynthInstallPositionalHooks() {
  gSynthHooks.resetEmitters = SynthPositionalReset;
  gSynthHooks.positionalUpdate = SynthPositionalUpdate;
}
