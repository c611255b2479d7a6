/*
 * Reads lines and writes strings through the stream's own Read and Write, one byte at a time.
 */
#include "NiSystem/Console/NiByteStream.h"

u32 NiByteStream::GetLine(char* buffer, u32 max) {
  if (buffer == nullptr || max == 0) return 0;
  u32 consumed = 0;
  u32 stored = 0;
  // Stops with room for the terminator; the rest of a longer line stays for the next call.
  while (stored + 1 < max) {
    char c = 0;
    if (Read(&c, 1) != 1) break;
    ++consumed;
    if (c == '\n') break;
    if (c == '\r') continue;
    buffer[stored++] = c;
  }
  buffer[stored] = '\0';
  return consumed;
}

u32 NiByteStream::PutString(const char* text) {
  u32 written = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (Write(p, 1) != 1) break;
    ++written;
  }
  return written;
}
