/*
 * The seconds clock is the tick clock passed through the tick conversion, so both count from one
 * static base; the string helpers work byte by byte without allocating.
 */
#include "NiSystem/Console/NiSystem.h"

#include <cctype>

#include "platform/os/os.h"

s64 NiGetCurrentTicks() {
  static bool started = false;
  static OSTime base = 0;
  if (!started) {
    started = true;
    base = OSGetTime();
  }
  return OSGetTime() - base;
}

f32 NiTicksToSeconds(s64 ticks) {
  static const f64 ticksPerSecond = f64(OSGetBusClock() / 4);
  static const f32 highScale = f32(4294967296.0 / ticksPerSecond);
  static const f32 lowScale = f32(1.0 / ticksPerSecond);
  if (ticks < 0) return -NiTicksToSeconds(-ticks);
  const u64 count = u64(ticks);
  // The halves are scaled apart and summed: a count of 2^32 + 5 gives 1 * highScale + 5 *
  // lowScale.
  return f32(u32(count >> 32)) * highScale + f32(u32(count)) * lowScale;
}

f32 NiGetCurrentTimeInSec() { return NiTicksToSeconds(NiGetCurrentTicks()); }

int NiStricmp(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // The cast keeps bytes above 127 from reaching toupper as negative values, which it does not
    // accept.
    const int ca = std::toupper(static_cast<unsigned char>(*a));
    const int cb = std::toupper(static_cast<unsigned char>(*b));
    // A string that ends first sorts first, its terminator being 0.
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

void NiStandardizePath(char*& path) {
  if (path == nullptr) return;
  // The result is never longer than the text, so it is written in place.
  char* out = path;
  bool lastWasSeparator = false;
  for (const char* in = path; *in != '\0'; ++in) {
    if (*in == '/' || *in == '\\') {
      if (lastWasSeparator) {
        // Clearing the flag lets a third separator through: "a///b" becomes "a//b".
        lastWasSeparator = false;
        continue;
      }
      *out++ = '/';
      lastWasSeparator = true;
    } else {
      *out++ = *in;
      lastWasSeparator = false;
    }
  }
  *out = '\0';
}
