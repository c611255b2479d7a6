// Test-only operations on the positional lists, which the library leaves to
// the records' owner: adding, moving and removing rooms, listeners, emitters
// and room links, and records with usable defaults.
#pragma once

#include "soundlib/SynthPositional.h"
#include "soundlib/SynthVoice.h"

namespace synthtest {

inline SynthListener PositionalListener(f32 x = 0, f32 y = 0, f32 z = 0) {
  SynthListener l{};
  l.x = x;
  l.y = y;
  l.z = z;
  // Identity rotation; the translation takes the world to the listener.
  for (u32 i = 0; i < 3; ++i) l.matrix[i][i] = 1.0f;
  l.matrix[0][3] = -x;
  l.matrix[1][3] = -y;
  l.matrix[2][3] = -z;
  l.frontDistance = 8.0f;
  l.backDistance = 8.0f;
  l.soundSpeed = 340.0f;
  l.volumeScale = 1.0f;
  return l;
}

inline SynthEmitter PositionalEmitter(f32 x, f32 y, f32 z, u32 flags = kSynthEmitterActive | kSynthEmitterFullScale) {
  SynthEmitter e{};
  e.x = x;
  e.y = y;
  e.z = z;
  e.flags = flags;
  e.maxDistance = 100.0f;
  e.loudest = 1.0f;
  e.quietest = 0.0f;
  e.handle = kSynthNoHandle;
  e.maxVoices = 1;
  return e;
}

inline SynthRoom PositionalRoom(f32 x, f32 y, f32 z) {
  SynthRoom r{};
  r.x = x;
  r.y = y;
  r.z = z;
  r.studio = 255;
  return r;
}

inline void PositionalAddListener(SynthListener* l) {
  SynthListener** at = &gSynthPositional.listeners;
  while (*at != nullptr) at = &(*at)->next;
  l->next = nullptr;
  *at = l;
}

inline void PositionalAddRoom(SynthRoom* r) {
  SynthRoom** at = &gSynthPositional.rooms;
  while (*at != nullptr) at = &(*at)->next;
  r->next = nullptr;
  *at = r;
}

// The room leaves the list and gives its studio back.
inline void PositionalRemoveRoom(SynthRoom* r) {
  for (SynthRoom** at = &gSynthPositional.rooms; *at != nullptr; at = &(*at)->next) {
    if (*at != r) continue;
    *at = r->next;
    r->next = nullptr;
    if (r->studio != 255) gSynthPositional.studiosInUse &= ~(1u << r->studio);
    r->studio = 255;
    return;
  }
}

inline void PositionalAddLink(SynthRoomLink* link) {
  SynthRoomLink** at = &gSynthPositional.links;
  while (*at != nullptr) at = &(*at)->next;
  link->next = nullptr;
  *at = link;
}

// Emitters join at the end of the list.
inline void PositionalAddEmitter(SynthEmitter* e) {
  SynthEmitter* last = gSynthPositional.emitters;
  while (last != nullptr && last->next != nullptr) last = last->next;
  e->next = nullptr;
  e->previous = last;
  if (last != nullptr) {
    last->next = e;
  } else {
    gSynthPositional.emitters = e;
  }
}

inline void PositionalMoveEmitter(SynthEmitter* e, f32 x, f32 y, f32 z) {
  e->x = x;
  e->y = y;
  e->z = z;
}

// The next update takes it out of the list and releases its voice.
inline void PositionalRemoveEmitter(SynthEmitter* e) { e->flags |= kSynthEmitterRemove; }

}  // namespace synthtest
