/*
 * Stateless helpers for sine, search and unit conversion, plus a random generator and a tempo
 * table held in globals.
 */
#include "soundlib/SynthUtil.h"

#include <cmath>

#include "soundlib/SynthInit.h"

u32 gSynthRandomState = 1;

u32 SynthRandom() {
  // An odd state times an odd multiplier stays odd, so starting from 1 it cannot get stuck at 0.
  gSynthRandomState *= 0xA8351D63u;
  return (gSynthRandomState >> 6) & 0xFFFF;
}

namespace {

struct SineTable {
  s16 entries[1024];
  SineTable() {
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 1024; ++i) entries[i] = static_cast<s16>(std::floor(4096.0 * std::sin(pi * i / 2048.0)));
  }
};

}  // namespace

const s16* SynthSineTable() {
  static const SineTable table;
  return table.entries;
}

s32 SynthSine(u32 phase) {
  const s16* table = SynthSineTable();
  const u32 p = phase & 0xFFF;
  const u32 q = p & 1023;
  if (p < 1024) return table[q];
  // The second quarter reads the table backwards and the second half negates it: phase 1024 reads
  // entry 1023, the peak of 4095.
  if (p < 2048) return table[1023 - q];
  if (p < 3072) return -table[q];
  return -table[1023 - q];
}

const void* SynthBisect(const void* key, const void* base, u32 count, u32 size, SynthCompareFn compare) {
  if (count == 0) return nullptr;
  // Positions count from 1 and are signed, so hi can fall to 0 without wrapping.
  s64 lo = 1;
  s64 hi = count;
  const u8* bytes = static_cast<const u8*>(base);
  while (lo <= hi) {
    const s64 mid = (lo + hi) / 2;
    const void* entry = bytes + static_cast<u64>(size) * static_cast<u64>(mid - 1);
    const int r = compare(key, entry);
    if (r == 0) return entry;
    if (r < 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return nullptr;
}

void SynthMsToClock(u32* time) { *time <<= 8; }
u32 SynthClockToMs(u32 time) { return time >> 8; }

u32 gSynthTrackTempo[kSynthTempoRows][kSynthTempoSections] = {{}, {}, {}, {}, {}, {}, {}, {}, {6144}};

u32 SynthTrackTempo(u8 controllerSet, u8 section) {
  const u32 row = controllerSet == 255 ? 8 : controllerSet & 7;
  return gSynthTrackTempo[row][section & 15];
}

u32 SynthTicksToClock(u32* time, u8 controllerSet, u8 section) {
  // At tempo 6144, 96 ticks become 1024 * 1000 >> 5 = 32000 clock units, or 125 ms.
  const u32 t = SynthTrackTempo(controllerSet, section);
  // A song whose tempo is 0 leaves a row of 0; it divides as 1.
  *time = ((*time << 16) / (t != 0 ? t : 1)) * 1000 >> 5;
  return t;
}

u32 SynthRateToPitch(u32 rate) {
  const float pitch = 4096.0f * static_cast<float>(rate) / static_cast<float>(gSynthConfig.outputRate);
  return static_cast<u32>(pitch);
}

void SynthNoHook() {}

u32 SynthFloatToU32(f32 value) {
  // The negated test also catches NaN. Both bounds come before the cast, which is undefined for
  // values outside the range.
  if (!(value > 0.0f)) return 0;
  if (value >= 4294967296.0f) return 0xFFFFFFFFu;
  return static_cast<u32>(value);
}
