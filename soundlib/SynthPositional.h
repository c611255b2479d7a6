// Positional sound: emitters heard by listeners, grouped in rooms that share
// a studio each. Every fourth audio frame the update turns distances and
// directions into each emitter's volume, pan, span and pitch controllers,
// starts and stops voices so that each limited sound plays only on its
// loudest emitters, hands the few studios to the nearest rooms and links
// the studios of linked rooms.
//
// The library fills none of the four lists itself; positional records come
// from their owner, which keeps them alive while they are listed.
// Arithmetic is single precision; a float reaching an integer saturates,
// and a value that is not finite reads as 0.
#pragma once

#include "platform/os/types.h"

struct SynthRoom {
  SynthRoom* next;
  u32 flags;  // bit 31 fading in, bit 30 fading out
  f32 x, y, z;
  f32 distance;  // mean squared distance to the listeners
  u8 studio;     // 255: none
  void (*assigned)(u8 studio, u32 user);
  void (*released)(u8 studio);
  u32 user;
  u32 level;    // 16.16, 0 to 0x7F0000
  u8 studioOn;  // the studio's last switch
};

struct SynthListener {
  SynthListener* next;
  SynthRoom* room;
  u32 doppler;  // bit 0
  f32 x, y, z;
  f32 offsetLength;
  f32 vx, vy, vz;
  f32 ox, oy, oz;    // offset direction
  f32 matrix[3][4];  // world to listener space: rotation rows and translation
  f32 frontDistance;
  f32 backDistance;
  f32 soundSpeed;
  f32 volumeScale;
};

struct SynthEmitterController {
  u8 controller;
  u16 value;
};
struct SynthEmitterControllers {
  u32 count;
  const SynthEmitterController* entries;
};

// Emitter flags.
enum : u32 {
  kSynthEmitterLimited = 1u << 0,
  kSynthEmitterKeep = 1u << 1,
  kSynthEmitterStopSilent = 1u << 2,
  kSynthEmitterDoppler = 1u << 3,
  kSynthEmitterStudioFlag = 1u << 4,
  kSynthEmitterFullScale = 1u << 5,
  kSynthEmitterRemoveSilent = 1u << 6,
  kSynthEmitterStart = 1u << 16,
  kSynthEmitterActive = 1u << 17,
  kSynthEmitterRemove = 1u << 18,
  kSynthEmitterSilent = 1u << 19,
  kSynthEmitterFadingIn = 1u << 20,
};

struct SynthEmitter {
  SynthEmitter* next;
  SynthEmitter* previous;
  SynthRoom* room;
  const SynthEmitterControllers* controllers;
  u32 flags;
  f32 x, y, z;
  f32 vx, vy, vz;
  f32 maxDistance;
  f32 loudest, quietest;
  f32 shape;  // falloff, -1 to 1
  u32 handle;
  u32 soundId;  // bit 31: the per-sound limit applies
  u16 effect;
  u8 studio;     // without a room
  u8 maxVoices;  // of its sound id, under the per-sound limit
  u16 frames;    // updates in a row it was barely louder than a playing one
  f32 volumeScale;
  // The last update's parameters.
  f32 volume, doppler, pan, height, depth;
};

// Room links: bit 31 linked, bit 0 the direction (0: the first room's
// studio into the second's).
struct SynthRoomLink {
  SynthRoomLink* next;
  f32 sendLevel;
  u8 value;   // 0-127
  u8 studio;  // the studio the input went into
  SynthRoom* rooms[2];
  u32 flags;
  u8 input[4];  // {volume, value, 0, source studio}
};

constexpr u32 kSynthPositionalIds = 64;
constexpr u32 kSynthPositionalCandidates = 64;

struct SynthCandidate {
  SynthCandidate* next;
  f32 volume;
  f32 doppler;
  f32 x, y;
  f32 depth;
  SynthEmitter* emitter;
};
struct SynthCandidateId {
  u32 id;
  SynthCandidate* candidates;  // loudest first
  SynthCandidate* playing;     // loudest first
  u32 started;
};

struct SynthPositionalState {
  SynthRoom* rooms;
  SynthListener* listeners;
  SynthEmitter* emitters;
  SynthRoomLink* links;
  u32 flags;  // the start-up flags; bit 1: the per-sound limit
  u8 roomStudios;
  u8 firstStudio;
  u32 studiosInUse;
  u8 countdown;
  SynthCandidateId ids[kSynthPositionalIds];
  u32 idCount;
  SynthCandidate candidates[kSynthPositionalCandidates];
  u32 candidateCount;
  SynthCandidate playing[kSynthPositionalCandidates];
  u32 playingCount;
};
extern SynthPositionalState gSynthPositional;

struct SynthVector {
  f32 x, y, z;
};

void SynthPositionalReset(u32 flags);
void SynthPositionalUpdate();
// The emitter's volume, Doppler factor, pan direction and depth over every
// listener.
void SynthPositionalParameters(SynthEmitter* emitter);
void SynthPositionalQueueCandidate(SynthEmitter* emitter);
void SynthPositionalStartCandidates();
void SynthPositionalRooms();
SynthVector SynthTransformPoint(const f32 matrix[3][4], const SynthVector& point);
void SynthNormalize(SynthVector* v);

void SynthInstallPositionalHooks();
