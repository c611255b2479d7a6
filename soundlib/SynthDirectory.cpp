/*
 * Maps object ids to data that stays in the caller's images, with a use count for each id. Macros,
 * keymaps, layers and tables have arrays kept sorted by id for bisecting, and registering or
 * unregistering there masks interrupts. Macros are further split into runs of 64 ids, whose starts
 * must follow every insertion and removal. Samples keep their use count and audio RAM address
 * inside the directory image itself: the first use uploads the data and the last release gives it
 * back. Lookups return pointers into the images, so these must outlive their registration.
 */
#include "soundlib/SynthDirectory.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/os/os.h"
#include "soundlib/SynthARAM.h"
#include "soundlib/SynthInit.h"
#include "soundlib/SynthUtil.h"

SynthDirectories gSynthDirectories;

namespace {

SynthDirectories& D() { return gSynthDirectories; }

// Masks interrupts for a scope.
struct Critical {
  Critical() { SynthEnterCritical(); }
  ~Critical() { SynthLeaveCritical(); }
  Critical(const Critical&) = delete;
  Critical& operator=(const Critical&) = delete;
};

// The key is in native byte order. Both ids are widened to int, so the difference keeps its sign:
// 1 against 0xFFFF gives -65534.
int CompareEntryId(const void* key, const void* entry) {
  return int{*static_cast<const u16*>(key)} - int{static_cast<const SynthObjectEntry*>(entry)->id};
}

// Sample directory entries and effect entries keep their id big-endian in
// their first two bytes.
int CompareImageId(const void* key, const void* entry) {
  return int{*static_cast<const u16*>(key)} - int{SynthRead16(static_cast<const u8*>(entry))};
}

// Inserts into entries[from, from + runCount) of an array of `count`
// entries; the position, or -1 when the id was there (one more use) or the
// array is full.
s32 Insert(SynthObjectEntry* entries, u16* count, u32 capacity, u32 from, u32 runCount, const SynthObjectEntry& entry) {
  u32 at = from;
  while (at < from + runCount && entries[at].id < entry.id) ++at;
  // A repeated id keeps the data it was first registered with and only gains a use. The caller
  // gets -1, the same as for a full array.
  if (at < from + runCount && entries[at].id == entry.id) {
    ++entries[at].uses;
    return -1;
  }
  if (*count >= capacity) return -1;
  // Everything from the insertion point to the end of the array moves, beyond the given run too;
  // macro runs stored later therefore shift by one, and the caller has to correct their starts.
  std::memmove(entries + at + 1, entries + at, (*count - at) * sizeof(SynthObjectEntry));
  entries[at] = entry;
  // The count starts at 1 whatever the passed entry says, so one release undoes one registration.
  entries[at].uses = 1;
  ++*count;
  return static_cast<s32>(at);
}

// One use less of entries[at]; true when the entry went.
bool Release(SynthObjectEntry* entries, u16* count, u32 at) {
  if (--entries[at].uses != 0) return false;
  // Closes the gap so that the entries stay packed and in order. With 5 entries and index 2, the
  // last two move down.
  std::memmove(entries + at, entries + at + 1, (*count - at - 1) * sizeof(SynthObjectEntry));
  --*count;
  return true;
}

s32 IndexOf(const SynthObjectEntry* entries, u32 from, u32 count, u16 id) {
  const void* hit = SynthBisect(&id, entries + from, count, sizeof(SynthObjectEntry), CompareEntryId);
  // The index counts from the start of the array, not of the searched run, so it can be used on
  // the whole array directly.
  return hit == nullptr ? -1 : static_cast<s32>(static_cast<const SynthObjectEntry*>(hit) - entries);
}

u32 RegisterPlain(SynthObjectEntry* entries, u16* count, u32 capacity, const SynthObjectEntry& entry) {
  Critical masked;
  // 1 means a new entry; a repeated id gives 0 although its use was counted.
  return Insert(entries, count, capacity, 0, *count, entry) >= 0 ? 1 : 0;
}

u32 UnregisterPlain(SynthObjectEntry* entries, u16* count, u16 id) {
  Critical masked;
  const s32 at = IndexOf(entries, 0, *count, id);
  // 1 only when the last use went and the entry was removed.
  return at >= 0 && Release(entries, count, static_cast<u32>(at)) ? 1 : 0;
}

const u8* FindPlain(const SynthObjectEntry* entries, u32 count, u16 id, u32* size) {
  const s32 at = IndexOf(entries, 0, count, id);
  if (at < 0) return nullptr;
  if (size != nullptr) *size = entries[at].size;
  return entries[at].data;
}

// The first usable entry of that id, in registration order: its directory
// record and the entry's bytes.
u8* FindSampleEntry(u16 id, const SynthSampleDirectoryEntry** owner) {
  SynthDirectories& d = D();
  for (u32 i = 0; i < d.sampleDirectoryCount; ++i) {
    const SynthSampleDirectoryEntry& dir = d.sampleDirectories[i];
    u8* entry = static_cast<u8*>(
        const_cast<void*>(SynthBisect(&id, dir.directory, dir.count, kSynthSampleEntryBytes, CompareImageId)));
    // A later directory's copy of an id is marked hidden when that directory is registered.
    // Skipping it keeps the use count and the address of a sample in one single entry.
    if (entry != nullptr && SynthRead16(entry + kSynthSampleUses) != kSynthSampleHidden) {
      *owner = &dir;
      return entry;
    }
  }
  return nullptr;
}

// A sample's data, loop and ADPCM information must lie inside their images.
bool SampleFits(const u8* entry, const SynthSampleDirectoryEntry& dir, const SynthSampleDirectoryEntry& data) {
  const u32 formatAndLength = SynthRead32(entry + kSynthSampleFormatLength);
  const u32 format = SynthSampleFormat(formatAndLength);
  const u32 offset = SynthRead32(entry + kSynthSampleOffset);
  // The length is in samples, so it is turned into bytes for the format before it is checked
  // against the data image.
  if (!SynthInImage(data.sampleDataSize, offset, SynthSampleBytes(format, SynthSampleLength(formatAndLength)))) {
    return false;
  }
  // Added in 64 bits so that the sum cannot wrap: a start of 0xFFFFFFFF and a length of 2 would
  // otherwise pass as 1. The loop end is checked apart from the length, since it may lie beyond
  // it. A loop length of 0 means there is no loop to check.
  const u64 loopEnd = u64{SynthRead32(entry + kSynthSampleLoopStart)} + SynthRead32(entry + kSynthSampleLoopLength);
  if (SynthRead32(entry + kSynthSampleLoopLength) != 0 &&
      (loopEnd > 0xFFFFFF ||
       !SynthInImage(data.sampleDataSize, offset, SynthSampleBytes(format, static_cast<u32>(loopEnd))))) {
    return false;
  }
  const u32 info = SynthRead32(entry + kSynthSampleAdpcmInfo);
  // Offset 0 stands for no ADPCM record, which is accepted.
  return info == 0 || SynthInImage(dir.directorySize, info, kSynthAdpcmInfoBytes);
}

}  // namespace

u32 SynthRegisterMacro(u16 id, const u8* data, u32 size) {
  if (!SynthMacroIdValid(id)) return 0;
  Critical masked;
  SynthDirectories& d = D();
  // A bucket covers 64 consecutive ids: 130 >> 6 is 2, the bucket of ids 128 to 191. Entries are
  // sorted inside a run, but the runs lie in the order in which they were first filled.
  SynthMacroBucket& bucket = d.buckets[id >> 6];
  if (bucket.count == 0) bucket.start = d.macroCount;  // a new run starts at the end
  const u16 start = bucket.start;
  const s32 at =
      Insert(d.macros, &d.macroCount, kSynthMaxMacros, start, bucket.count, SynthObjectEntry{data, size, id, 0, 0});
  // Nothing moved in the array, for a repeated id as for a full one, so neither the run's count
  // nor any start may change.
  if (at < 0) return 0;
  ++bucket.count;
  // Runs behind this one were pushed up by the insertion. With runs starting at 0 and 3, an
  // insertion into the first moves the second to 4. The comparison is strict, so the run that grew
  // keeps its own start.
  for (SynthMacroBucket& other : d.buckets) {
    if (other.start > start) ++other.start;
  }
  return 1;
}

u32 SynthUnregisterMacro(u16 id) {
  if (!SynthMacroIdValid(id)) return 0;
  Critical masked;
  SynthDirectories& d = D();
  SynthMacroBucket& bucket = d.buckets[id >> 6];
  const s32 at = IndexOf(d.macros, bucket.start, bucket.count, id);
  if (at < 0) return 0;
  // Only the last release removes the entry; before that the array and the runs stay as they are.
  if (Release(d.macros, &d.macroCount, static_cast<u32>(at))) {
    --bucket.count;
    const u16 start = bucket.start;
    // The reverse of registering: the runs behind the gap have moved down by one.
    for (SynthMacroBucket& other : d.buckets) {
      if (other.start > start) --other.start;
    }
  }
  return 0;
}

const u8* SynthFindMacro(u16 id, u32* size) {
  if (!SynthMacroIdValid(id)) return nullptr;
  const SynthDirectories& d = D();
  const SynthMacroBucket& bucket = d.buckets[id >> 6];
  // An empty bucket's start can be out of date, since it is set again only when the next macro of
  // the bucket arrives.
  if (bucket.count == 0) return nullptr;
  const s32 at = IndexOf(d.macros, bucket.start, bucket.count, id);
  if (at < 0) return nullptr;
  if (size != nullptr) *size = d.macros[at].size;
  return d.macros[at].data;
}

u32 SynthRegisterKeymap(u16 id, const u8* data, u32 size) {
  return RegisterPlain(D().keymaps, &D().keymapCount, kSynthMaxKeymaps, SynthObjectEntry{data, size, id, 0, 0});
}
u32 SynthRegisterLayer(u16 id, const u8* data, u32 size, u16 entryCount) {
  return RegisterPlain(D().layers, &D().layerCount, kSynthMaxLayers, SynthObjectEntry{data, size, id, entryCount, 0});
}
u32 SynthRegisterTable(u16 id, const u8* data, u32 size) {
  return RegisterPlain(D().tables, &D().tableCount, kSynthMaxTables, SynthObjectEntry{data, size, id, 0, 0});
}
u32 SynthUnregisterKeymap(u16 id) { return UnregisterPlain(D().keymaps, &D().keymapCount, id); }
u32 SynthUnregisterLayer(u16 id) { return UnregisterPlain(D().layers, &D().layerCount, id); }
u32 SynthUnregisterTable(u16 id) { return UnregisterPlain(D().tables, &D().tableCount, id); }

const u8* SynthFindKeymap(u16 id, u32* size) { return FindPlain(D().keymaps, D().keymapCount, id, size); }
const u8* SynthFindTable(u16 id, u32* size) { return FindPlain(D().tables, D().tableCount, id, size); }
const u8* SynthFindLayer(u16 id, u16* entryCount, u32* size) {
  const SynthDirectories& d = D();
  const s32 at = IndexOf(d.layers, 0, d.layerCount, id);
  if (at < 0) return nullptr;
  if (entryCount != nullptr) *entryCount = d.layers[at].entryCount;
  if (size != nullptr) *size = d.layers[at].size;
  return d.layers[at].data;
}

u32 SynthRegisterObject(u16 id, const u8* pool, u32 poolSize, u32 kind, u32 remove,
                        const SynthSampleDirectoryEntry* sampleData) {
  // Samples are found through the registered sample directories, so the pool is not used for them.
  if (kind == kSynthKindSample) return remove != 0 ? SynthReleaseSampleRef(id) : SynthRetainSample(id, sampleData);
  SynthPoolChain chain;
  // The key is the id with its kind bit, the form in which both the pool and the directory hold
  // it: keymap 5 is 0x4005, layer 5 is 0x8005. An id that already has the bit gives the same key.
  u16 key = id;
  switch (kind) {
    case kSynthKindMacro:
      chain = kSynthPoolMacros;
      break;
    case kSynthKindKeymap:
      chain = kSynthPoolKeymaps;
      key = static_cast<u16>(id | kSynthKeymapBit);
      break;
    case kSynthKindLayer:
      chain = kSynthPoolLayers;
      key = static_cast<u16>(id | kSynthLayerBit);
      break;
    case kSynthKindTable:
      chain = kSynthPoolTables;
      break;
    default:
      return 0;
  }
  // Removing needs the key alone; the pool is not read.
  if (remove != 0) {
    switch (kind) {
      case kSynthKindMacro:
        return SynthUnregisterMacro(key);
      case kSynthKindKeymap:
        return SynthUnregisterKeymap(key);
      case kSynthKindLayer:
        return SynthUnregisterLayer(key);
      default:
        return SynthUnregisterTable(key);
    }
  }
  // An id the pool does not hold still gets an entry, with null data and size 0. Looking it up
  // then gives null, and a later removal still finds its entry.
  const SynthPoolObject object = SynthFindPoolObject(pool, poolSize, chain, key);
  switch (kind) {
    case kSynthKindMacro:
      return SynthRegisterMacro(key, object.data, object.size);
    case kSynthKindKeymap:
      return SynthRegisterKeymap(key, object.data, object.size);
    case kSynthKindLayer:
      return SynthRegisterLayer(key, object.data, object.size, object.entryCount);
    default:
      return SynthRegisterTable(key, object.data, object.size);
  }
}

namespace {

// The directory of one kind, the key an id of that kind is stored under and
// the entry of a key already registered.
struct KindDirectory {
  SynthObjectEntry* entries;
  // A pointer to the live count, so a caller that keeps this record sees the entries added in the
  // meantime.
  u16* count;
  u32 capacity;
};

KindDirectory DirectoryOf(u32 kind) {
  SynthDirectories& d = D();
  switch (kind) {
    case kSynthKindMacro:
      return {d.macros, &d.macroCount, kSynthMaxMacros};
    case kSynthKindKeymap:
      return {d.keymaps, &d.keymapCount, kSynthMaxKeymaps};
    case kSynthKindLayer:
      return {d.layers, &d.layerCount, kSynthMaxLayers};
    // Any other kind falls to the tables, so callers have to rule out unknown kinds first.
    default:
      return {d.tables, &d.tableCount, kSynthMaxTables};
  }
}

u16 KindBit(u32 kind) {
  return kind == kSynthKindKeymap ? kSynthKeymapBit : kind == kSynthKindLayer ? kSynthLayerBit : u16{0};
}

s32 IndexOfKey(u32 kind, u16 key) {
  const SynthDirectories& d = D();
  // Macros are sorted only within their run, so a bisection over the whole array would miss some.
  // The key must be a valid macro id, as it picks the bucket.
  if (kind == kSynthKindMacro) {
    const SynthMacroBucket& bucket = d.buckets[key >> 6];
    return bucket.count == 0 ? -1 : IndexOf(d.macros, bucket.start, bucket.count, key);
  }
  const KindDirectory dir = DirectoryOf(kind);
  return IndexOf(dir.entries, 0, *dir.count, key);
}

// Samples: only ids some registered directory holds can be retained, so a
// run wider than all their entries walks those entries instead of the ids.
void RetainSamples(u16 first, u16 last, const SynthSampleDirectoryEntry* sampleData) {
  const SynthDirectories& d = D();
  u32 held = 0;
  for (u32 i = 0; i < d.sampleDirectoryCount; ++i) held += d.sampleDirectories[i].count;
  // The difference is the run's length less one, so this holds when the run is no longer than the
  // entries held. Ids 10 to 19 with 10 entries go by id; with 9 entries they go by entry.
  if (u32{last} - first < held) {
    // The counter is 32 bits wide, so the loop also ends when the last id is 0xFFFF.
    for (u32 id = first; id <= last; ++id) SynthRetainSample(static_cast<u16>(id), sampleData);
    return;
  }
  std::vector<u16> ids;
  ids.reserve(held);
  for (u32 i = 0; i < d.sampleDirectoryCount; ++i) {
    const SynthSampleDirectoryEntry& dir = d.sampleDirectories[i];
    for (u32 e = 0; e < dir.count; ++e) {
      const u16 id = SynthRead16(dir.directory + e * kSynthSampleEntryBytes);
      if (id >= first && id <= last) ids.push_back(id);
    }
  }
  // Two directories may hold the same id; sorting and dropping repeats retains each id once, as
  // the walk by id does.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  for (const u16 id : ids) SynthRetainSample(id, sampleData);
}

}  // namespace

void SynthRegisterObjects(u16 first, u16 last, const u8* pool, u32 poolSize, u32 kind,
                          const SynthSampleDirectoryEntry* sampleData) {
  if (last < first) return;
  if (kind == kSynthKindSample) {
    RetainSamples(first, last, sampleData);
    return;
  }
  if (kind != kSynthKindMacro && kind != kSynthKindKeymap && kind != kSynthKindLayer && kind != kSynthKindTable) {
    return;
  }
  const KindDirectory dir = DirectoryOf(kind);
  const u16 bit = KindBit(kind);
  // Kept outside the loop: where it stops tells the code below which ids are still to be counted.
  u32 id = first;
  for (; id <= last; ++id) {
    const u16 key = static_cast<u16>(id | bit);
    if (kind == kSynthKindMacro && !SynthMacroIdValid(key)) return;  // so is every later id
    {
      // An id already there takes one more use, whatever the pool holds.
      Critical masked;
      const s32 at = IndexOfKey(kind, key);
      if (at >= 0) {
        ++dir.entries[at].uses;
        continue;
      }
      // Leaves the loop with id at the first one not handled yet.
      if (*dir.count >= dir.capacity) break;
    }
    // Done with the mask released, so interrupts can come in between ids and are not held off for
    // the whole range.
    SynthRegisterObject(static_cast<u16>(id), pool, poolSize, kind, 0);
  }
  // The loop ran to its end, so every id was dealt with above.
  if (id > last) return;
  // The directory is full, so the ids id..last add nothing new: each adds
  // one use to the entry of its key. Every key has at most two ids (the one
  // with the kind bit and the one without), so the entries are walked once.
  Critical masked;
  for (u32 e = 0; e < *dir.count; ++e) {
    SynthObjectEntry& entry = dir.entries[e];
    // Without the kind bit an entry cannot be a key of this kind. For macros and tables the bit is
    // 0 and every entry passes.
    if ((entry.id & bit) != bit) continue;
    u16 uses = 0;
    // If the ids left are 5 to 0x4005, the keymap entry 0x4005 is reached by both 5 and 0x4005 and
    // gains two uses. Where the bit is 0 both values are the same, so only the first is counted.
    const u32 ids[2] = {entry.id, u32{entry.id} & ~u32{bit}};
    for (u32 k = 0; k < (bit == 0 ? 1u : 2u); ++k) uses += ids[k] >= id && ids[k] <= last ? 1 : 0;
    entry.uses = static_cast<u16>(entry.uses + uses);
  }
}

u32 SynthRegisterSampleDirectory(u8* directory, u32 directorySize, const u8* sampleData, u32 sampleDataSize) {
  Critical masked;
  SynthDirectories& d = D();
  for (u32 i = 0; i < d.sampleDirectoryCount; ++i) {
    // Registering the same directory again changes nothing; its use counts go on as they are.
    if (d.sampleDirectories[i].directory == directory) return 1;
  }
  if (d.sampleDirectoryCount >= kSynthMaxSampleDirectories) return 0;
  const u32 count = SynthCountSampleEntries(directory, directorySize);
  // Counts are 16-bit: a directory of more entries keeps its first 65535.
  const u16 kept = static_cast<u16>(count > 0xFFFF ? 0xFFFF : count);
  for (u32 e = 0; e < kept; ++e) {
    u8* entry = directory + e * kSynthSampleEntryBytes;
    const u16 id = SynthRead16(entry);
    bool earlier = false;
    for (u32 i = 0; i < d.sampleDirectoryCount && !earlier; ++i) {
      const SynthSampleDirectoryEntry& dir = d.sampleDirectories[i];
      // The bisection needs the entries of every directory sorted by id.
      earlier = SynthBisect(&id, dir.directory, dir.count, kSynthSampleEntryBytes, CompareImageId) != nullptr;
    }
    // Written into the image, which must therefore be writable. Whatever count was stored there is
    // replaced.
    SynthWrite16(entry + kSynthSampleUses, earlier ? kSynthSampleHidden : 0);
  }
  // Added only after the scan, so the new directory is not compared with itself and its own
  // entries are not hidden.
  d.sampleDirectories[d.sampleDirectoryCount++] =
      SynthSampleDirectoryEntry{directory, directorySize, sampleData, sampleDataSize, kept};
  return 1;
}

u32 SynthRetainSample(u16 id, const SynthSampleDirectoryEntry* sampleData) {
  const SynthSampleDirectoryEntry* owner = nullptr;
  u8* entry = FindSampleEntry(id, &owner);
  if (entry == nullptr) return 0;
  const u16 uses = SynthRead16(entry + kSynthSampleUses);
  if (uses == 0) {
    // The caller's sample data is used only if it belongs to the directory that holds the entry;
    // otherwise the data given at registration serves.
    const SynthSampleDirectoryEntry& data =
        sampleData != nullptr && sampleData->directory == owner->directory ? *sampleData : *owner;
    if (data.sampleData == nullptr || !SampleFits(entry, *owner, data)) {
      OSReport("Synth: sample %u lies outside its images; left out\n", id);
      return 0;
    }
    const u32 offset = SynthRead32(entry + kSynthSampleOffset);
    // The upload also gets the number of bytes left in the data image from the sample's start.
    const u32 address = SynthUploadSample(SynthRead32(entry + kSynthSampleFormatLength), data.sampleData + offset,
                                          data.sampleDataSize - offset);
    // Address 0 means the upload failed. The count stays 0, so the next retain tries again.
    if (address == 0) return 0;
    // Stored before the count is raised, because a count above 0 tells lookups that the address is
    // valid.
    SynthWrite32(entry + kSynthSampleAddress, address);
  } else if (uses == 0xFFFE) {
    // One more use would make the count 0xFFFF, the hidden mark, and lookups would then skip the
    // sample.
    return 1;  // the count is saturated
  }
  SynthWrite16(entry + kSynthSampleUses, static_cast<u16>(uses + 1));
  return 1;
}

u32 SynthReleaseSampleRef(u16 id) {
  const SynthSampleDirectoryEntry* owner = nullptr;
  u8* entry = FindSampleEntry(id, &owner);
  if (entry == nullptr) return 0;
  const u16 uses = SynthRead16(entry + kSynthSampleUses);
  // The id is known but not in use, so there is no audio RAM to give back and the count must not
  // go below 0.
  if (uses == 0) return 1;
  SynthWrite16(entry + kSynthSampleUses, static_cast<u16>(uses - 1));
  if (uses == 1) {
    // The entry keeps its old address, but with the count at 0 it is no longer handed out.
    SynthReleaseSample(SynthRead32(entry + kSynthSampleFormatLength), SynthRead32(entry + kSynthSampleAddress));
  }
  return 1;
}

s32 SynthFindSample(u16 id, SynthSampleDescription* description) {
  const SynthSampleDirectoryEntry* owner = nullptr;
  const u8* entry = FindSampleEntry(id, &owner);
  // A known sample that nobody retains counts as missing, since its address is set only by an
  // upload. The description is left untouched then.
  if (entry == nullptr || SynthRead16(entry + kSynthSampleUses) == 0) return -1;
  description->rateAndKey = SynthRead32(entry + kSynthSampleRateKey);
  description->address = SynthRead32(entry + kSynthSampleAddress);
  description->reserved = 0;
  // One word holds both: 0x02000100 is format 2 with a length of 256 samples.
  const u32 formatAndLength = SynthRead32(entry + kSynthSampleFormatLength);
  description->length = SynthSampleLength(formatAndLength);
  description->format = static_cast<u8>(SynthSampleFormat(formatAndLength));
  description->loopStart = SynthRead32(entry + kSynthSampleLoopStart);
  description->loopLength = SynthRead32(entry + kSynthSampleLoopLength);
  const u32 info = SynthRead32(entry + kSynthSampleAdpcmInfo);
  // A record that does not lie whole in the directory image counts as none.
  const bool held = info != 0 && SynthInImage(owner->directorySize, info, kSynthAdpcmInfoBytes);
  description->adpcmInfo = held ? owner->directory + info : nullptr;
  description->adpcmInfoBytes = held ? owner->directorySize - info : 0;
  return 0;
}

u32 SynthRegisterEffectTable(u16 groupId, u8* entries, u16 count) {
  Critical masked;
  SynthDirectories& d = D();
  for (u32 i = 0; i < d.effectTableCount; ++i) {
    // The first table registered for a group stays; a second one is refused and its entries are
    // not changed.
    if (d.effectTables[i].groupId == groupId) return 0;
  }
  if (d.effectTableCount >= kSynthMaxEffectTables) return 0;
  d.effectTables[d.effectTableCount++] = SynthEffectTableEntry{groupId, count, entries};
  // Sets the volume group byte of each entry in the caller's table, which must therefore be
  // writable.
  for (u32 e = 0; e < count; ++e) entries[e * kSynthEffectEntryBytes + kSynthEffectVolumeGroup] = 31;
  return 1;
}

u8* SynthFindEffect(u16 number) {
  const SynthDirectories& d = D();
  for (u32 i = 0; i < d.effectTableCount; ++i) {
    const SynthEffectTableEntry& table = d.effectTables[i];
    // Tables are searched in registration order, so the earlier one wins if two hold the number.
    // Each must be sorted by number. The entry returned is the one in the table itself, not a
    // copy.
    const void* hit = SynthBisect(&number, table.entries, table.count, kSynthEffectEntryBytes, CompareImageId);
    if (hit != nullptr) return static_cast<u8*>(const_cast<void*>(hit));
  }
  return nullptr;
}

void SynthResetDirectories(u32, u32 aramSize) {
  SynthDirectories& d = D();
  // Clearing the counts is enough to put all entries out of reach; the arrays keep their old
  // contents. Use counts inside sample directory images are not touched here, but are written anew
  // when a directory is registered again.
  d.macroCount = d.keymapCount = d.layerCount = d.tableCount = 0;
  d.sampleDirectoryCount = d.effectTableCount = 0;
  for (SynthMacroBucket& bucket : d.buckets) bucket = SynthMacroBucket{0, 0};
  SynthARAMStart(aramSize);
}
