// The synthesizer core's voices: the voice records, the allocator that picks
// a voice for a new macro (free voices, class limits, per-object limits,
// priority and age stealing), the handle registry that names every voice one
// start produced, and the channels' last-voice tables.
//
// A voice id word holds the voice index in bits 0-7, the start key in 8-15
// and the macro id in 16-31; -1 marks a free voice, and a voice a stream
// holds has bits 8-31 all ones. A handle is a 32-bit number; -1 is none.
#pragma once

#include "platform/os/types.h"
#include "soundlib/SynthEnvelope.h"

constexpr u32 kSynthMaxVoices = 64;
constexpr u32 kSynthNoVoice = 0xFFFFFFFFu;
constexpr u32 kSynthNoHandle = 0xFFFFFFFFu;
constexpr u8 kSynthNoIndex = 255;
constexpr u32 kSynthHandleNodes = 128;
constexpr u32 kSynthMacroCommandBytes = 8;
constexpr u32 kSynthRoutingLists = 13;
constexpr u32 kSynthRoutingEntries = 4;
constexpr u32 kSynthMacroCallDepth = 4;
constexpr u32 kSynthMessageSlots = 4;
constexpr u32 kSynthVoiceVariables = 16;
constexpr u32 kSynthGlobalVariables = 16;
constexpr u32 kSynthAgeStart = 60000u << 15;
constexpr u32 kSynthAgeStepStart = 1024;

// Flag bits, low half.
enum : u32 {
  kSynthStopPrevious = 1u << 0,  // stop the stolen voice's old sound first
  kSynthStartPending = 1u << 1,  // the macro has not run its first step
  kSynthWaitKeyOff = 1u << 2,
  kSynthKeyIsOff = 1u << 3,
  kSynthKeptAcrossStart = 1u << 4,
  kSynthSampleStartPending = 1u << 5,  // the sample start is requested
  kSynthSampleStarted = 1u << 6,       // the DSP voice was linked into its studio
  kSynthReleasePending = 1u << 7,
  kSynthEnvelopeSet = 1u << 8,
  kSynthGlideActive = 1u << 10,
  kSynthGlideSetUp = 1u << 11,
  kSynthLegatoPending = 1u << 12,
  kSynthVibratoByModulation = 1u << 14,
  kSynthBendFollow = 1u << 16,
  kSynthWaitSampleEnd = 1u << 18,
};
// Flag bits, high half.
enum : u32 {
  kSynthPedalHeld = 1u << 8,
  kSynthPitchEnvelopeRunning = 1u << 9,
  kSynthModesSet = 1u << 11,
  kSynthKeyOffDeferred = 1u << 10,
  kSynthVolumeUpdatePending = 1u << 12,
  kSynthPanUpdatePending = 1u << 13,
};

enum SynthMacroState : u32 { kSynthMacroActive = 0, kSynthMacroWaiting = 1, kSynthMacroStopped = 2 };
enum SynthTrap : u32 { kSynthTrapKeyOff = 0, kSynthTrapSampleEnd = 1, kSynthTrapMessage = 2, kSynthTraps = 3 };

// A macro as its pool record: the commands and their byte count. Steps are
// 8-byte commands counted from the record's start.
struct SynthMacroRef {
  const u8* data = nullptr;
  u32 size = 0;
  u32 Steps() const { return size / kSynthMacroCommandBytes; }
};

// A place in a program: a macro and a step within it.
struct SynthMacroPlace {
  SynthMacroRef macro;
  u32 step = 0;
};

struct SynthHandleNode {
  SynthHandleNode* next;
  SynthHandleNode* previous;
  u32 handle;
  u32 voiceId;
};

// One routing list: up to four {controller, mode, scale 16.16} entries, the
// cached result and the entry count.
struct SynthRoutingEntry {
  u8 controller;
  u8 mode;
  u32 scale;
};
struct SynthRouting {
  SynthRoutingEntry entries[kSynthRoutingEntries];
  u16 cached;
  u8 count;
};

struct SynthLFO {
  u32 period;
  u32 phase;
  s16 value;
  s16 lastValue;
  u8 routingRead;
};

struct SynthPitchSweep {
  u8 reloadCount;
  s32 timeLeft;
  s32 step;
  s32 value;
};

// A voice's place in the update wheel, one per kind of update.
struct SynthWheelNode {
  SynthWheelNode* next;
  SynthWheelNode* previous;
  u8 voice;
  u8 slot;  // 255: not scheduled
};
constexpr u32 kSynthUpdateKinds = 3;
constexpr u8 kSynthNotScheduled = 255;

struct SynthVoice {
  // Identity.
  u32 id;
  u16 macroId;
  u16 rootId;
  u8 startKey;
  u16 key;
  s8 detune;
  u8 voiceClass;  // 1 effect voice, 0 song voice
  u8 reserved;    // held by a stream (or protected during a child start)
  u8 volumeGroup;
  u8 secondVolumeGroup;
  u8 studio;
  // Handle chain.
  u32 nextId;
  u32 previousId;
  SynthHandleNode* ownHandle;
  SynthHandleNode* rootHandle;
  u32 lastChildHandle;
  // Priority.
  u8 priority;
  u32 age;  // 17.15
  u16 ageStep;
  // Channel.
  u8 channel;
  u8 controllerSet;
  u8 songSection;
  u8 startChannel;
  u8 startControllerSet;
  u8 startSongSection;
  // Start values.
  u8 startVolume;
  u8 startPan;
  u8 startStudioFlag;  // 1 when the start's studio flag was 0
  u8 startSecondVolumeGroup;
  u8 startVolumeGroup;
  u8 startStudio;
  u8 delayOff;  // the start-flag byte as the macro runs
  u8 exclusiveGroup;
  // Macro state.
  SynthMacroRef macro;
  u32 step;  // the next command
  u32 state;
  SynthVoice* activeNext;
  SynthVoice* activePrevious;
  SynthVoice* waitNext;
  SynthVoice* waitPrevious;
  u64 waitDeadline;  // 0 none, all ones: an event only
  u64 referenceTime;
  u64 macroStartTime;
  SynthMacroPlace traps[kSynthTraps];
  u8 trapsSet;
  SynthMacroPlace callStack[kSynthMacroCallDepth];
  u8 callDepth;
  u8 callTop;
  u16 loopCounter;
  s32 variables[kSynthVoiceVariables];
  u32 messages[kSynthMessageSlots];
  u8 messageCount;
  u8 messageRead;
  u8 messageWrite;
  // Flags.
  u32 flagsLow;
  u32 flagsHigh;
  // Sound state the first run sets up; the sound commands and the voice
  // updates own it.
  u8 previousKey;
  u8 portamentoMode;
  u16 cachedPortamento;
  u32 glideTime;
  u32 glideElapsed;
  u8 bendRangeDown;
  u8 bendRangeUp;
  u16 cachedBend;
  s16 vibratoModulationDepth;
  SynthLFO lfo[2];
  SynthPitchSweep sweep[2];
  u32 sampleWord;  // root key in the top byte, rate in the low 24 bits; -1 none
  u32 targetRate;  // -1 none
  u32 pan;
  u32 panTarget;
  u32 span;
  u32 spanTarget;
  u32 volume;
  u32 volumeStart;
  u16 levelScale;
  u16 outputVolume;
  u8 sendALevel;
  u8 sendAConstant;
  // Sound parameters the sound commands set and the voice updates run.
  u8 vibratoSemitones;
  u8 vibratoCents;
  u32 vibratoPeriod;  // clock units; 0 off
  u32 vibratoPhase;
  u16 levelModulation;  // 4096 = 1.0
  f32 tremoloSmoothing;
  u8 fading;
  u32 fadeStart;
  u32 fadeTarget;
  s32 fadeStep;  // per millisecond
  u32 fadeSteps;
  u32 panTime;  // ms
  s32 panStep;  // per millisecond
  u32 spanTime;
  s32 spanStep;
  u8 panLaw;
  SynthEnvelope pitchEnvelope;
  s16 pitchEnvelopeDepth;  // 8.8 semitones
  // Routing.
  SynthRouting routing[kSynthRoutingLists];
  u16 routingDirty;
  u8 controllersChanged;
  // The per-voice updates: wheel nodes by kind (pitch, volume, state), the
  // voice clock at the last pitch and volume updates, and what they keep.
  SynthWheelNode wheel[kSynthUpdateKinds];
  u64 lastPitchUpdate;
  u64 lastVolumeUpdate;
  u32 glidePitch;  // key 16.16
  s32 vibratoValue;
  f32 cachedGroupGain;
  u32 panOut;
  u32 spanOut;
};

extern SynthVoice gSynthVoices[kSynthMaxVoices];

inline u8 SynthVoiceIndex(const SynthVoice* voice) { return static_cast<u8>(voice - gSynthVoices); }
inline u32 SynthMakeVoiceId(u8 index, u8 key, u16 macroId) { return u32{index} | u32{key} << 8 | u32{macroId} << 16; }

// ---- Allocation ------------------------------------------------------------
struct SynthVoiceLinks {
  u8 previous;
  u8 next;
  u16 inList;
};
struct SynthPriorityOrder {
  u16 next;
  u16 previous;
};
struct SynthVoiceAllocator {
  SynthVoiceLinks freeLinks[kSynthMaxVoices];
  u8 freeHead;
  u8 freeTail;
  SynthVoiceLinks priorityLinks[kSynthMaxVoices];
  u8 priorityFirst[256];
  SynthPriorityOrder priorityOrder[256];
  u16 priorityHead;  // lowest priority with voices; 0xFFFF none
  u8 songInUse;
  u8 effectInUse;
};
extern SynthVoiceAllocator gSynthAllocator;

// Every voice free, in index order; no priority has voices.
void SynthResetVoiceAllocator();
// A voice index for a start, or -1.
s32 SynthAllocateVoice(u8 priority, u8 voiceLimit, u16 rootId, u8 effect);
void SynthSetVoicePriority(SynthVoice* voice, u8 priority);
void SynthFreeVoice(SynthVoice* voice);
void SynthKillVoice(u8 index);
// 0 when a voice was killed; -1 when none was or the library is not started.
s32 SynthKillHandle(u32 handle);
// A handle (newHandle 1), the new voice's id word (0), or -1.
u32 SynthStartMacro(u16 macroId, u8 priority, u8 voiceLimit, u16 rootId, u8 key, u8 volume, u8 pan, u8 channel,
                    u8 controllerSet, u8 songSection, u16 startStep, u8 secondVolumeGroup, u8 newHandle, u8 volumeGroup,
                    u8 studio, u8 studioFlag);
s32 SynthAllocateStreamVoice(u8 priority);
void SynthFreeStreamVoice(u8 index);

// ---- Handles ---------------------------------------------------------------
struct SynthHandleRegistry {
  SynthHandleNode nodes[kSynthHandleNodes];
  SynthHandleNode* freeList;
  SynthHandleNode* used;  // sorted by handle ascending
  u32 counter;
};
extern SynthHandleRegistry gSynthHandles;

void SynthResetHandles();
// The handle (newHandle 1) or the voice's id word (0); -1 when no node is
// free.
u32 SynthAssignHandle(SynthVoice* voice, u8 newHandle);
// The id word of the chain's first voice, or -1.
u32 SynthLookupHandle(u32 handle);
void SynthReleaseHandle(SynthVoice* voice);
u32 SynthMakeRootHandle(SynthVoice* voice);

// ---- Channel last voices ---------------------------------------------------
// The index of the voice that last started on each channel (255 none): song
// voices by [set][channel], the others by voice index.
extern u8 gSynthLastVoiceSong[8][16];
extern u8 gSynthLastVoiceEffect[kSynthMaxVoices];
void SynthResetChannelLastVoices();
void SynthSetChannelLastVoice(const SynthVoice* voice);
u32 SynthIsChannelLastVoice(const SynthVoice* voice);
void SynthClearChannelLastVoice(const SynthVoice* voice);
