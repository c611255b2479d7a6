// The four sound data images (project, pool, sample directory, sample data)
// as the library reads them in place: every field big-endian, addressed by
// byte offsets from the start of its image. Every image comes with its
// length, and every read here is checked against it, so a damaged image
// yields "nothing there" instead of a read outside it.
//
// Project: a chain of group records from offset 0 (next offset, id, kind,
// offsets of the five id lists, the effect table or program maps, the song
// setups). Pool: four chain starts (macros, tables, keymaps, layers), each
// record {u32 size, u16 id, u16 -, data}. Sample directory: 32-byte entries
// sorted by id, ended by id 0xFFFF. Sample data: the samples' bytes at the
// offsets their entries give.
#pragma once

#include "platform/os/types.h"

// ---- Byte order ------------------------------------------------------------
inline u16 SynthRead16(const u8* p) { return static_cast<u16>(p[0] << 8 | p[1]); }
inline u32 SynthRead32(const u8* p) { return u32{p[0]} << 24 | u32{p[1]} << 16 | u32{p[2]} << 8 | u32{p[3]}; }
inline void SynthWrite16(u8* p, u16 v) {
  p[0] = static_cast<u8>(v >> 8);
  p[1] = static_cast<u8>(v);
}
inline void SynthWrite32(u8* p, u32 v) {
  SynthWrite16(p, static_cast<u16>(v >> 16));
  SynthWrite16(p + 2, static_cast<u16>(v));
}

// True when [offset, offset + bytes) lies inside an image of `size` bytes.
inline bool SynthInImage(u32 size, u64 offset, u64 bytes) { return offset <= size && bytes <= size - offset; }

constexpr u32 kSynthChainEnd = 0xFFFFFFFFu;
constexpr u16 kSynthIdListEnd = 0xFFFF;

// ---- Object ids ------------------------------------------------------------
using SynthObjectId = u16;
constexpr u16 kSynthKeymapBit = 0x4000;
constexpr u16 kSynthLayerBit = 0x8000;

// ---- Id lists --------------------------------------------------------------
// Calls fn(first, last) for every entry of the list at `offset`: a single id
// below 0x8000 as a run of one, a range {first | 0x8000, last} (bit 14 of
// first dropped; nothing when last is below first, and 0xFFFF is no id) as
// its run; 0xFFFF ends. A list that runs off the image stops there.
template <typename Fn>
void SynthForEachIdRun(const u8* image, u32 size, u32 offset, Fn&& fn) {
  u64 at = offset;
  while (SynthInImage(size, at, 2)) {
    const u16 value = SynthRead16(image + at);
    if (value == kSynthIdListEnd) return;
    if ((value & 0x8000) == 0) {
      fn(value, value);
      at += 2;
      continue;
    }
    if (!SynthInImage(size, at + 2, 2)) return;
    const u16 first = value & 0x3FFF;
    const u16 last = SynthRead16(image + at + 2);
    if (first <= last) fn(first, last == kSynthIdListEnd ? u16{0xFFFE} : last);
    at += 4;
  }
}

// Calls fn(id) for every id of the list, in list order.
template <typename Fn>
void SynthForEachId(const u8* image, u32 size, u32 offset, Fn&& fn) {
  SynthForEachIdRun(image, size, offset, [&](u16 first, u16 last) {
    for (u32 id = first; id <= last; ++id) fn(static_cast<u16>(id));
  });
}

// ---- Project ---------------------------------------------------------------
constexpr u32 kSynthGroupRecordBytes = 40;
enum SynthGroupKind : u16 { kSynthSongGroup = 0, kSynthEffectGroup = 1 };
// Offsets of the group record's fields.
enum : u32 {
  kSynthGroupNext = 0,
  kSynthGroupId = 4,
  kSynthGroupKindField = 6,
  kSynthGroupMacros = 8,
  kSynthGroupSamples = 12,
  kSynthGroupTables = 16,
  kSynthGroupKeymaps = 20,
  kSynthGroupLayers = 24,
  kSynthGroupEffects = 28,  // song groups: program map for channels other than 9
  kSynthGroupDrumMap = 32,
  kSynthGroupSongSetups = 36,
};

// Finds the group record with that id in the project's chain; the record's
// offset, or -1 when the chain ends (0xFFFFFFFF), loops or leaves the image
// first, or when the record found is cut off by the image's end.
s64 SynthFindGroupRecord(const u8* project, u32 size, u16 groupId);

// Effect table entries: 10 bytes {u16 number, u16 object, limit, priority,
// volume, pan, key, volume group}.
constexpr u32 kSynthEffectEntryBytes = 10;
constexpr u32 kSynthEffectVolumeGroup = 9;

// ---- Pool ------------------------------------------------------------------
enum SynthPoolChain : u32 { kSynthPoolMacros = 0, kSynthPoolTables = 1, kSynthPoolKeymaps = 2, kSynthPoolLayers = 3 };
struct SynthPoolObject {
  const u8* data = nullptr;  // 8 bytes into the record (12 for layers); null: not held
  u32 size = 0;              // bytes of the record from `data` on
  u16 entryCount = 0;        // layers: low 16 bits of the word at 8
};
// Walks one chain for a record with the id (as stored: kind bits included).
// Records of size below 8 (12 for layers), or running past the image, end
// the walk; a record found there has no data.
SynthPoolObject SynthFindPoolObject(const u8* pool, u32 size, SynthPoolChain chain, u16 id);

// ---- Sample directory ------------------------------------------------------
constexpr u32 kSynthSampleEntryBytes = 32;
enum : u32 {
  kSynthSampleId = 0,
  kSynthSampleUses = 2,
  kSynthSampleOffset = 4,
  kSynthSampleAddress = 8,
  kSynthSampleRateKey = 12,
  kSynthSampleFormatLength = 16,
  kSynthSampleLoopStart = 20,
  kSynthSampleLoopLength = 24,
  kSynthSampleAdpcmInfo = 28,
};
constexpr u16 kSynthSampleHidden = 0xFFFF;  // use count of an entry another directory holds
constexpr u32 kSynthAdpcmInfoBytes = 40;

// Entries before the 0xFFFF id (or before the image's end when none ends it).
u32 SynthCountSampleEntries(const u8* directory, u32 size);

// Sample formats: 0, 1, 4, 5 DSP-ADPCM; 2 PCM16; 3 PCM8; 6 and up none.
// Bytes a sample of `samples` samples takes (not rounded to 32).
u32 SynthSampleBytes(u32 format, u32 samples);
inline u32 SynthSampleFormat(u32 formatAndLength) { return formatAndLength >> 24; }
inline u32 SynthSampleLength(u32 formatAndLength) { return formatAndLength & 0xFFFFFF; }
inline u32 SynthRoundUp32(u32 bytes) { return static_cast<u32>((u64{bytes} + 31) & ~u64{31}); }

// What a DSP voice start takes of a sample: its rate and base key, its place
// in audio RAM, its ADPCM information record (none for PCM or when the entry
// has none), its format, length and loop.
struct SynthSampleDescription {
  u32 rateAndKey = 0;
  u32 address = 0;
  const u8* adpcmInfo = nullptr;
  u32 reserved = 0;
  u32 length = 0;
  u32 loopStart = 0;
  u32 loopLength = 0;
  u8 format = 0;
  // Bytes of the directory image from adpcmInfo on (0 without a record).
  u32 adpcmInfoBytes = 0;
};
