#include "NiSystem/Console/NiSystem.h"

#include <cctype>

#include "platform/os/os.h"

f32 NiGetCurrentTimeInSec() {
  static bool started = false;
  static OSTime base = 0;
  static f32 highScale = 0.0f;
  static f32 lowScale = 0.0f;
  if (!started) {
    started = true;
    base = OSGetTime();
    const f64 ticksPerSecond = f64(OSGetBusClock() / 4);
    highScale = f32(4294967296.0 / ticksPerSecond);
    lowScale = f32(1.0 / ticksPerSecond);
  }
  const u64 elapsed = u64(OSGetTime() - base);
  const u32 high = u32(elapsed >> 32);
  const u32 low = u32(elapsed);
  return f32(high) * highScale + f32(low) * lowScale;
}

int NiStricmp(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int ca = std::toupper(static_cast<unsigned char>(*a));
    const int cb = std::toupper(static_cast<unsigned char>(*b));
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
