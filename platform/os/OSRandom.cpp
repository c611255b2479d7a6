#include "platform/os/OSRandom.h"

namespace {
// A 64-bit linear congruential stream; its top 31 bits are the value.
u64 s_ulState = 1;
OSRandomSource s_pfnSource = nullptr;
}  // namespace

s32 OSRandom() {
  if (s_pfnSource != nullptr) return s_pfnSource() & kOSRandomMax;
  s_ulState = s_ulState * 6364136223846793005ull + 1442695040888963407ull;
  return s32(s_ulState >> 33);
}

void OSSeedRandom(u32 uiSeed) { s_ulState = uiSeed; }

void OSSetRandomSource(OSRandomSource pfnSource) { s_pfnSource = pfnSource; }
