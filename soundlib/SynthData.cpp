/*
 * Searches the project and pool images in place and works out sample counts and sizes. Group
 * records link by offset and may point anywhere, so that walk limits its steps, while the pool
 * walk moves by record size. A failed bounds check ends a search just as a missing id does.
 */
#include "soundlib/SynthData.h"

s64 SynthFindGroupRecord(const u8* project, u32 size, u16 groupId) {
  // A well-formed chain visits each record once; more steps than the image
  // has words means it loops.
  u64 at = 0;
  for (u32 steps = 0; steps <= size / 4; ++steps) {
    if (!SynthInImage(size, at, 4)) return -1;
    const u32 next = SynthRead32(project + at + kSynthGroupNext);
    // The record that carries the end mark only closes the chain; its id is not compared.
    if (next == kSynthChainEnd) return -1;
    if (!SynthInImage(size, at, 8)) return -1;
    if (SynthRead16(project + at + kSynthGroupId) == groupId) {
      return SynthInImage(size, at, kSynthGroupRecordBytes) ? static_cast<s64>(at) : -1;
    }
    at = next;
  }
  return -1;
}

SynthPoolObject SynthFindPoolObject(const u8* pool, u32 size, SynthPoolChain chain, u16 id) {
  SynthPoolObject found;
  if (!SynthInImage(size, 4 * chain, 4)) return found;
  const u32 header = chain == kSynthPoolLayers ? 12 : 8;
  u64 at = SynthRead32(pool + 4 * chain);
  // Every record is at least 8 bytes long, so the walk moves forward and
  // ends within the image.
  while (SynthInImage(size, at, 4)) {
    const u32 recordSize = SynthRead32(pool + at);
    if (recordSize == kSynthChainEnd || recordSize < 8 || !SynthInImage(size, at, 8)) break;
    if (SynthRead16(pool + at + 4) == id) {
      // A match that is shorter than its header or cut off ends the search with null data.
      if (recordSize >= header && SynthInImage(size, at, recordSize)) {
        found.data = pool + at + header;
        found.size = recordSize - header;
        if (chain == kSynthPoolLayers) found.entryCount = static_cast<u16>(SynthRead32(pool + at + 8));
      }
      break;
    }
    at += recordSize;
  }
  return found;
}

u32 SynthCountSampleEntries(const u8* directory, u32 size) {
  u32 count = 0;
  while (SynthInImage(size, u64{count} * kSynthSampleEntryBytes, kSynthSampleEntryBytes) &&
         SynthRead16(directory + count * kSynthSampleEntryBytes) != 0xFFFF) {
    ++count;
  }
  return count;
}

u32 SynthSampleBytes(u32 format, u32 samples) {
  switch (format) {
    case 0:
    case 1:
    case 4:
    case 5:
      // ADPCM packs 14 samples into 8 bytes, and a part frame takes a whole one: 15 samples need
      // 16 bytes.
      return (samples + 13) / 14 * 8;
    case 2:
      return 2 * samples;
    default:
      return samples;
  }
}
