// A byte stream over memory: writable and growing (the default), or a
// read-only view of a caller's buffer.
#pragma once

#include "NiSystem/Console/NiByteStream.h"

class NiMemStream : public NiByteStream {
 public:
  static constexpr u32 kInitialCapacity = 1024;

  // Writable, 1024 bytes allocated, empty.
  NiMemStream();
  // Read-only view of size bytes at buffer; the stream never frees them.
  NiMemStream(const void* buffer, u32 size);
  ~NiMemStream() override;

  NiMemStream(const NiMemStream&) = delete;
  NiMemStream& operator=(const NiMemStream&) = delete;

  BOOL IsGood() override { return 1; }
  u32 Read(void* dst, u32 n) override;
  // 0 on a read-only stream. Grows to twice the capacity, or to exactly
  // what is needed when that is more.
  u32 Write(const void* src, u32 n) override;
  u64 GetBytesLeft() override { return readPos < size ? size - readPos : 0; }

  // Hands the buffer to the caller, who frees it (MAVOFree); the stream no
  // longer does.
  u8* DetachBuffer();

  u8* GetBuffer() const { return buffer; }
  u32 GetSize() const { return size; }
  u32 GetCapacity() const { return capacity; }
  u32 GetReadPos() const { return readPos; }

 private:
  u8* buffer = nullptr;
  u32 readPos = 0;
  u32 size = 0;
  u32 capacity = 0;  // 0: a read-only view of a caller's buffer
  u32 detached = 0;
};
