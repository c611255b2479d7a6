// Group activation: a pushed group registers its sample directory, takes a
// use of each of its samples (uploading them to audio RAM), registers its
// macros, tables, keymaps and layers and, for an effect group, its effect
// table, and is recorded in the active-group table, where the song layer
// finds song groups. Groups are never popped.
//
// Every image comes with its byte count. The project and the sample
// directory are written (effect volume groups, sample use counts and
// audio-RAM addresses) and must stay in memory, as must the pool; the
// sample data is read only during the push, which returns once every upload
// has finished.
#pragma once

#include "platform/os/types.h"

constexpr u32 kSynthMaxGroups = 128;

struct SynthActiveGroup {
  const u8* record;  // inside the project
  u8* sampleDirectory;
  u32 sampleDirectorySize;
  u8* project;
  u32 projectSize;
};

struct SynthGroupTable {
  SynthActiveGroup groups[kSynthMaxGroups];
  s16 count;
};
extern SynthGroupTable gSynthGroups;

// 1 when the group was activated; 0 before SynthInit, with 128 groups
// active, or when the project's chain holds no whole record of that id.
u32 SynthPushGroup(u8* project, u32 projectSize, u16 groupId, const u8* sampleData, u32 sampleDataSize,
                   u8* sampleDirectory, u32 sampleDirectorySize, const u8* pool, u32 poolSize);
void SynthClearGroups();
