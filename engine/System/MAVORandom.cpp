#include "engine/System/MAVORandom.h"

namespace {

// The seed the stream has when nobody seeded it.
constexpr u64 kDefaultSeed = 1;

u64 s_state = kDefaultSeed;
MAVORandomSource s_source = nullptr;

}  // namespace

s32 MAVORand() {
  if (s_source != nullptr) return s_source() & 0x7FFFFFFF;
  // A 64-bit linear congruential stream; the high bits are the best mixed.
  s_state = s_state * 6364136223846793005ULL + 1442695040888963407ULL;
  return static_cast<s32>((s_state >> 33) & 0x7FFFFFFF);
}

void MAVOSRand(u32 seed) { s_state = seed; }

MAVORandomSource MAVOSetRandomSource(MAVORandomSource source) {
  MAVORandomSource previous = s_source;
  s_source = source;
  return previous;
}
