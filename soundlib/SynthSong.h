// Songs: pattern-based sequences whose notes start voices through the
// program maps of a song group, on 16 channels of the song slot's controller
// set. Eight slots play at once; each keeps its tracks, sections (tempo,
// speed, two time lines, event queue, loop) and the notes it started.
//
// A song image is read in place, big-endian, with its byte count: every
// offset into it is checked, so a damaged image ends the track, pattern or
// stream that reaches outside it, and header offsets outside it refuse the
// start. Cursors into the image are kept as byte offsets.
//
// Image header: track table (64 offsets of track lists), pattern table,
// track channel table (64 bytes), tempo map (0: none), tempo word (bit 31 a
// section map at 84; bit 30 tempos in 22.10, else whole numbers; bits 27-0
// the starting tempo), 16 loop ticks, section map offset.
#pragma once

#include "platform/os/types.h"

constexpr u32 kSynthSongSlots = 8;
constexpr u32 kSynthSongTracks = 64;
constexpr u32 kSynthSongChannels = 16;
constexpr u32 kSynthSongSections = 16;
constexpr u32 kSynthSongNoteNodes = 224;
constexpr u32 kSynthSongNoOffset = 0xFFFFFFFFu;
constexpr u32 kSynthSongNoStream = 0x7FFFFFFF;
constexpr u32 kSynthSongHandleBit = 0x80000000u;
constexpr u8 kSynthNoProgram = 255;
constexpr u16 kSynthNoObject = 0xFFFF;

// Header fields of a song image.
enum : u32 {
  kSynthSongTrackTable = 0,
  kSynthSongPatternTable = 4,
  kSynthSongChannelTable = 8,
  kSynthSongTempoMap = 12,
  kSynthSongTempoWord = 16,
  kSynthSongLoopTicks = 20,
  kSynthSongSectionMap = 84,
  kSynthSongHeaderBytes = 88,
};
constexpr u32 kSynthTrackEntryBytes = 12;
constexpr u32 kSynthPatternHeaderBytes = 12;
constexpr u16 kSynthTrackEnd = 0xFFFF;
constexpr u16 kSynthTrackLoop = 0xFFFE;

enum SynthSongState : u8 { kSynthSongFree = 0, kSynthSongPlaying = 1, kSynthSongPaused = 2 };
enum SynthSongEventKind : u8 {
  kSynthEventItem = 0,
  kSynthEventModulation = 1,
  kSynthEventBend = 2,
  kSynthEventLoop = 3,
  kSynthEventPattern = 4,
};

// Play parameters of a start. Flags: 1 track mask, 2 speed, 4 volume, 8
// track volume groups, 16 start paused.
enum : u32 {
  kSynthSongParamMask = 1,
  kSynthSongParamSpeed = 2,
  kSynthSongParamVolume = 4,
  kSynthSongParamTrackGroups = 8,
  kSynthSongParamPaused = 16,
};
struct SynthSongParams {
  u32 flags;
  u32 trackMask[2];
  u16 speed;
  u16 fadeTime;
  u8 volume;
  u8 trackGroupCount;
  const u8* trackGroups;  // {track, volume group} pairs
  u8 fadeGroupCount;
  const u8* fadeGroups;  // further volume groups faded with the song
};

// Transition flags.
enum : u8 {
  kSynthTransitionPauseOld = 1,
  kSynthTransitionContinue = 2,
  kSynthTransitionAtPoint = 4,
  kSynthTransitionStartPaused = 8,
  kSynthTransitionMask = 16,
  kSynthTransitionSpeed = 32,
  kSynthTransitionMuteOld = 64,
  kSynthTransitionMuted = 128,
};
struct SynthSongTransitionRecord {
  u32 oldHandle;
  u16 fadeOutTime;
  u32 continueHandle;
  u16 fadeInTime;
  const u8* songData;
  u32 songSize;  // the image's byte count
  u16 groupId;
  u16 songId;
  u8 volume;
  u8 studio;
  u32 trackMask[2];
  u16 speed;
  u8 flags;
};

struct SynthSongEvent {
  SynthSongEvent* next;
  SynthSongEvent* previous;
  u32 tick;
  u32 item;  // pattern item or track list entry (offset)
  u8 kind;
  u8 track;
};

struct SynthPatternState {
  u32 patternTick;
  u32 entryTick;
  u32 note;   // the next note stream item (offset), or none
  u32 entry;  // the list entry that started the pattern (offset)
  u32 bend;   // the next pair of the bend stream (offset), or none
  u16 bendValue;
  s16 bendDelta;
  u32 nextBendTick;
  u32 modulation;
  u16 modulationValue;
  s16 modulationDelta;
  u32 nextModulationTick;
  u8 channel;
};

struct SynthSongTrack {
  u32 first;  // track list (offset), or none
  u32 next;   // the entry the list continues with, or none
  u8 volumeGroup;
  u8 section;  // 255: the track never plays
  SynthPatternState pattern;
  SynthSongEvent event;
};

struct SynthSongNote {
  SynthSongNote* next;
  SynthSongNote* previous;
  u32 handle;
  u32 endTick;
  u8 section;
};

struct SynthTimeLine {
  u16 incrementFraction;
  u32 incrementWhole;
  u16 fraction;
  u32 tick;
};

struct SynthSongSection {
  u32 tempoMap;     // offset, or none
  u32 tempoCursor;  // offset of the next pair
  u32 tempo;        // 22.10
  SynthTimeLine lines[2];
  SynthSongEvent* queue;
  u8 currentLine;
  u16 speed;
  u16 loopCount;
  u8 noLoop;
  u8 loopPending;  // a second loop met in one call, carried out in the next
};

struct SynthSongChannel {
  u16 object;  // kSynthNoObject: no program
  u8 priority;
  u8 voiceLimit;
};

enum SynthNoteList : u32 { kSynthNotesLine0 = 0, kSynthNotesLine1 = 1, kSynthNotesReleased = 2 };

struct SynthSongSlot {
  SynthSongSlot* next;
  SynthSongSlot* previous;
  u8 state;
  u8 index;
  u16 groupId;
  u32 handle;
  // The group's project and its two program maps (offsets; 0: none), and
  // per map the entry index of each program (255: none).
  const u8* project;
  u32 projectSize;
  u32 programMaps[2];
  u8 programTables[2][128];
  const u8* song;
  u32 songSize;
  u32 trackMask[2];
  SynthSongTrack tracks[kSynthSongTracks];
  SynthSongNote* notes[3];
  SynthSongChannel channels[kSynthSongChannels];
  u8 defaultVolumeGroup;
  u8 studio;
  SynthSongTransitionRecord transition;
  u8 armed;
  u8 transitionStarts;  // cleared when the pending transition is told to start no song
  u32* transitionResult;
  u8 releaseCheck;
  u8 sectionMap;  // 1 when the image has one
  SynthSongSection sections[kSynthSongSections];
};

struct SynthSongTables {
  SynthSongSlot slots[kSynthSongSlots];
  SynthSongSlot* free;
  SynthSongSlot* active;
  SynthSongSlot* paused;
  SynthSongNote nodes[kSynthSongNoteNodes];
  SynthSongNote* pool;
  u32 handleCounter;
  // The song the update is playing.
  SynthSongSlot* current;
};
extern SynthSongTables gSynthSongs;
// Per track of the song last started (shared by all slots): 0-127, 127 at
// every start; scales the voices of the track.
extern u8 gSynthSongTrackVolume[kSynthSongTracks];

// ---- Image access ----------------------------------------------------------
// The tempo of a tempo word or map value in 22.10.
u32 SynthSongTempo(const SynthSongSlot* slot, u32 value);
// value = tempo * 8 * 1536 / 240 into row `slot`, entry `section`.
// (SynthTrackTempo, which reads the rows, is with the time conversions.)
void SynthSetTrackTempo(u8 slot, u8 section, u32 tempo);

// ---- Control ---------------------------------------------------------------
void SynthSongStartUp();
u32 SynthSongStart(u16 groupId, u16 songId, const u8* song, u32 songSize, const SynthSongParams* params,
                   u8 alreadyMasked, u8 studio);
u32 SynthSongStartLocked(u16 groupId, u16 songId, const u8* song, u32 songSize, const SynthSongParams* params);
// setup: the song's 84-byte setup entry inside the group's project, or null.
u32 SynthSongStartSlot(u16 groupId, const u8* groupRecord, const u8* setup, const u8* song, u32 songSize,
                       const SynthSongParams* params, u8 studio);
void SynthSongPause(u32 handle);
void SynthSongResume(u32 handle);
void SynthSongStop(u32 handle);
void SynthSongSetSpeed(u32 handle, u16 speed);
void SynthSongSetTrackMask(u32 handle, u32 mask0, u32 mask1);
void SynthSongFade(u8 volume, u16 time, u32 handle, u8 endAction);
void SynthSongResumeLocked(u32 handle);
void SynthSongSetSpeedLocked(u32 handle, u16 speed);
void SynthSongSetTrackMaskLocked(u32 handle, u32 mask0, u32 mask1);
void SynthSongFadeLocked(u8 volume, u16 time, u32 handle, u8 endAction);
void SynthSongTransition(const SynthSongTransitionRecord* record, u32* result, u8 atSyncPoint);
// The transition; startNew 0 only fades the old song (the pending transition
// was told to start none).
void SynthSongCarryOut(const SynthSongTransitionRecord* record, u32* result, u8 atSyncPoint, u8 startNew);
// The channel takes the program's map entry (channel 9: the second map);
// false when the program has none.
bool SynthSongSelectProgram(SynthSongSlot* slot, u8 channel, u8 program);
// The slot leaves its list for the free slots; its note nodes go back to
// the pool, their voices left sounding.
void SynthSongFreeSlot(SynthSongSlot* slot);
// The slot holding the handle (bit 31 ignored), active or paused; null.
SynthSongSlot* SynthSongFind(u32 handle);

// ---- Playback --------------------------------------------------------------
void SynthSongUpdate(u32 step);
u32 SynthSongRunSection(u8 section, u32 step);
SynthSongEvent* SynthSongNextEvent(u8 track);
SynthSongEvent* SynthSongExecuteEvent(SynthSongEvent* event, u8 section, u8* loopFlag);
void SynthSongQueueOpeningEvents();
// The increment of a time line per call.
void SynthSongIncrement(u32 tempo, u32 step, u16 speed, SynthTimeLine* line);
// Stops every voice in the slot's three note lists at once and returns their
// nodes to the pool.
void SynthSongStopNotes(SynthSongSlot* slot);

// Points the library's song hooks (start-up, update, fade end actions,
// per-track volume) at this layer.
void SynthInstallSongHooks();
