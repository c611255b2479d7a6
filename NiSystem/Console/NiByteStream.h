// The abstract byte stream that files and memory streams share.
#pragma once

#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

class NiByteStream {
 public:
  MAVO_ALLOC_OPERATORS

  virtual ~NiByteStream() = default;
  // Non-zero when the stream is usable.
  virtual BOOL IsGood() = 0;
  // Bytes copied into dst.
  virtual u32 Read(void* dst, u32 n) = 0;
  // Bytes accepted from src.
  virtual u32 Write(const void* src, u32 n) = 0;
  // The bytes left to read from the current position, or kUnknownSize when
  // the stream cannot tell.
  static constexpr u64 kUnknownSize = ~u64(0);
  virtual u64 GetBytesLeft() { return kUnknownSize; }

  // Reads one line, a byte at a time, into buffer (max bytes including the
  // terminator). A carriage return is consumed and dropped; the line feed
  // ends the line and is consumed but not stored. Answers the bytes
  // consumed, carriage returns and the line feed included.
  u32 GetLine(char* buffer, u32 max);
  // Writes the characters of text, a byte at a time, without the terminator;
  // answers the characters written.
  u32 PutString(const char* text);
};
