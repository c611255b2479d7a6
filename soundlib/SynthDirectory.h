// The object directories: every macro, keymap, layer, table, sample
// directory and effect table that pushed groups brought in, by 16-bit id,
// with use counts, in arrays sorted by id and searched by bisection. Macros
// are further split into 256 buckets (id >> 6), each a contiguous run of the
// macro array. Keymaps are registered under id | 0x4000, layers under
// id | 0x8000.
//
// An object pointer addresses the object's data inside the pool image; the
// entry also keeps how many bytes of the image follow it. An id the pool
// lacks is registered with no data.
#pragma once

#include "platform/os/types.h"
#include "soundlib/SynthData.h"

constexpr u32 kSynthMaxMacros = 2048;
constexpr u32 kSynthMaxKeymaps = 256;
constexpr u32 kSynthMaxLayers = 256;
constexpr u32 kSynthMaxTables = 2048;
constexpr u32 kSynthMaxSampleDirectories = 128;
constexpr u32 kSynthMaxEffectTables = 128;
constexpr u32 kSynthMacroBuckets = 256;

// Macro ids are 14 bits (0 to 16383, the buckets' range): a larger id names
// no macro, is never registered and is never found.
constexpr bool SynthMacroIdValid(u32 id) { return (id >> 6) < kSynthMacroBuckets; }

struct SynthObjectEntry {
  const u8* data;
  u32 size;
  u16 id;
  u16 entryCount;  // layers only
  u16 uses;
};

struct SynthMacroBucket {
  u16 count;
  u16 start;
};

struct SynthSampleDirectoryEntry {
  u8* directory;
  u32 directorySize;
  const u8* sampleData;
  u32 sampleDataSize;
  u16 count;
};

struct SynthEffectTableEntry {
  u16 groupId;
  u16 count;
  u8* entries;
};

struct SynthDirectories {
  SynthObjectEntry macros[kSynthMaxMacros];
  SynthMacroBucket buckets[kSynthMacroBuckets];
  SynthObjectEntry keymaps[kSynthMaxKeymaps];
  SynthObjectEntry layers[kSynthMaxLayers];
  SynthObjectEntry tables[kSynthMaxTables];
  SynthSampleDirectoryEntry sampleDirectories[kSynthMaxSampleDirectories];
  SynthEffectTableEntry effectTables[kSynthMaxEffectTables];
  u16 macroCount;
  u16 keymapCount;
  u16 layerCount;
  u16 tableCount;
  u16 sampleDirectoryCount;
  u16 effectTableCount;
};
extern SynthDirectories gSynthDirectories;

enum SynthObjectKind : u32 {
  kSynthKindMacro = 0,
  kSynthKindSample = 1,
  kSynthKindKeymap = 2,
  kSynthKindLayer = 3,
  kSynthKindTable = 4,
};

// Registers (remove 0) or unregisters (remove 1) object `id` (plain; the
// kind bit is added here) of that kind, its data found in the pool's chain.
// Samples take or give back one use (`sampleData` as for SynthRetainSample).
u32 SynthRegisterObject(u16 id, const u8* pool, u32 poolSize, u32 kind, u32 remove,
                        const SynthSampleDirectoryEntry* sampleData = nullptr);

// Registers every id of the run first..last (ascending) as
// SynthRegisterObject does one by one, with work bounded by the data and not
// by the run's span: a run of 0 to 0xFFFE costs no more than the objects the
// pool and the sample directories hold (once a directory is full, the ids
// left only add uses to the entries there).
void SynthRegisterObjects(u16 first, u16 last, const u8* pool, u32 poolSize, u32 kind,
                          const SynthSampleDirectoryEntry* sampleData = nullptr);

// 1 when a new entry was added; 0 when the id was there (one more use) or
// the directory is full.
u32 SynthRegisterMacro(u16 id, const u8* data, u32 size);
u32 SynthRegisterKeymap(u16 id, const u8* data, u32 size);
u32 SynthRegisterLayer(u16 id, const u8* data, u32 size, u16 entryCount);
u32 SynthRegisterTable(u16 id, const u8* data, u32 size);
// One use less; at zero the entry goes. 1 when an entry was removed (macros
// always answer 0).
u32 SynthUnregisterMacro(u16 id);
u32 SynthUnregisterKeymap(u16 id);
u32 SynthUnregisterLayer(u16 id);
u32 SynthUnregisterTable(u16 id);
// The object's data, or null; `size` receives the bytes that follow it.
const u8* SynthFindMacro(u16 id, u32* size = nullptr);
const u8* SynthFindKeymap(u16 id, u32* size = nullptr);
const u8* SynthFindLayer(u16 id, u16* entryCount, u32* size = nullptr);
const u8* SynthFindTable(u16 id, u32* size = nullptr);

// 1 (also for a directory already registered), 0 when 128 are.
u32 SynthRegisterSampleDirectory(u8* directory, u32 directorySize, const u8* sampleData, u32 sampleDataSize);
// One use of a sample: the first uploads it from the sample data registered
// with its directory, or from `sampleData` when that is the same directory
// (a push hands its own sample data). 1, or 0 when no usable entry holds the
// id (also when the sample is damaged or does not fit: it counts as missing).
u32 SynthRetainSample(u16 id, const SynthSampleDirectoryEntry* sampleData = nullptr);
// One use less; at zero its audio RAM is given back. 1 when found.
u32 SynthReleaseSampleRef(u16 id);
// 0 with the description filled, or -1 when no directory holds an uploaded
// entry of that id.
s32 SynthFindSample(u16 id, SynthSampleDescription* description);

// 1, or 0 when the group id is already registered or 128 tables are. Writes
// 31 into the volume group byte of every entry.
u32 SynthRegisterEffectTable(u16 groupId, u8* entries, u16 count);
u8* SynthFindEffect(u16 number);

void SynthResetDirectories(u32 unused, u32 aramSize);
