/*
 * Activates one group of a project: its record is looked up by id, its samples are registered
 * first, then its macros, tables, keymaps and layers, and last its effect table if it has one. The
 * id lists and the effect table are found through 32-bit offsets read from the record. The group's
 * entry is filled in early but counted only at the end, once the sample transfers are over.
 */
#include "soundlib/SynthGroup.h"

#include "soundlib/SynthARAM.h"
#include "soundlib/SynthData.h"
#include "soundlib/SynthDirectory.h"
#include "soundlib/SynthInit.h"

SynthGroupTable gSynthGroups;

// Only the count is reset; the old entries stay in place until later pushes overwrite them.
void SynthClearGroups() { gSynthGroups.count = 0; }

u32 SynthPushGroup(u8* project, u32 projectSize, u16 groupId, const u8* sampleData, u32 sampleDataSize,
                   u8* sampleDirectory, u32 sampleDirectorySize, const u8* pool, u32 poolSize) {
  if (gSynthConfig.initialised == 0 || gSynthGroups.count >= static_cast<s16>(kSynthMaxGroups)) return 0;
  const s64 found = SynthFindGroupRecord(project, projectSize, groupId);
  if (found < 0) return 0;
  const u8* record = project + found;
  gSynthGroups.groups[gSynthGroups.count] =
      SynthActiveGroup{record, sampleDirectory, sampleDirectorySize, project, projectSize};

  // Samples: this push's sample data serves every first use from its own
  // directory, even when the directory came with an earlier push.
  if (SynthRegisterSampleDirectory(sampleDirectory, sampleDirectorySize, sampleData, sampleDataSize) != 0) {
    const SynthSampleDirectoryEntry data{sampleDirectory, sampleDirectorySize, sampleData, sampleDataSize, 0};
    SynthForEachIdRun(project, projectSize, SynthRead32(record + kSynthGroupSamples), [&](u16 first, u16 last) {
      SynthRegisterObjects(first, last, pool, poolSize, kSynthKindSample, &data);
    });
  }
  const struct {
    u32 list;
    u32 kind;
  } lists[] = {{kSynthGroupMacros, kSynthKindMacro},
               {kSynthGroupTables, kSynthKindTable},
               {kSynthGroupKeymaps, kSynthKindKeymap},
               {kSynthGroupLayers, kSynthKindLayer}};
  for (const auto& list : lists) {
    SynthForEachIdRun(project, projectSize, SynthRead32(record + list.list),
                      [&](u16 first, u16 last) { SynthRegisterObjects(first, last, pool, poolSize, list.kind); });
  }

  // Only an effect group's record is read for an effect table offset.
  if (SynthRead16(record + kSynthGroupKindField) == kSynthEffectGroup) {
    const u32 table = SynthRead32(record + kSynthGroupEffects);
    if (SynthInImage(projectSize, table, 4)) {
      // A count larger than the image holds is cut to the entries there.
      const u32 room = (projectSize - table - 4) / kSynthEffectEntryBytes;
      // The table opens with a 16-bit count, and its entries begin 4 bytes in.
      const u32 count = SynthRead16(project + table);
      SynthRegisterEffectTable(groupId, project + table + 4, static_cast<u16>(count < room ? count : room));
    }
  }
  // The caller may release the sample data once the push returns, so no transfer may still be
  // reading it.
  SynthWaitSampleTransfers();
  ++gSynthGroups.count;
  return 1;
}
