/*
 * Reads from and appends to one block of memory, keeping the read position apart from the size, so
 * written bytes can be read back. The block is grown and freed here only while capacity is
 * non-zero and it has not been detached. Detaching ends writing, but reading still works.
 */
#include "NiSystem/Console/NiMemStream.h"

#include <algorithm>
#include <cstring>

NiMemStream::NiMemStream() : capacity(kInitialCapacity) {
  buffer = static_cast<u8*>(MAVOAlloc(capacity, __LINE__, "NiSystem/Console/NiMemStream"));
  if (buffer == nullptr) capacity = 0;
}

NiMemStream::NiMemStream(const void* data, u32 n) : buffer(static_cast<u8*>(const_cast<void*>(data))), size(n) {}

NiMemStream::~NiMemStream() {
  if (capacity != 0 && !detached) MAVOFree(buffer);
}

u32 NiMemStream::Read(void* dst, u32 n) {
  const u32 k = std::min(n, size - readPos);
  if (k != 0) std::memcpy(dst, buffer + readPos, k);
  readPos += k;
  return k;
}

u32 NiMemStream::Write(const void* src, u32 n) {
  if (capacity == 0 || detached) return 0;
  if (n > capacity - size) {
    const u64 needed = u64(size) + n;
    const u64 doubled = u64(capacity) * 2;
    // At least doubles: capacity 100, size 90 and n 20 need 110 and get 200.
    const u64 grown = needed > doubled ? needed : doubled;
    if (grown > 0xFFFFFFFFu) return 0;
    u8* block = static_cast<u8*>(MAVOAlloc(std::size_t(grown), __LINE__, "NiSystem/Console/NiMemStream"));
    if (block == nullptr) return 0;
    std::memcpy(block, buffer, size);
    MAVOFree(buffer);
    buffer = block;
    capacity = u32(grown);
  }
  if (n != 0) std::memcpy(buffer + size, src, n);
  size += n;
  return n;
}

u8* NiMemStream::DetachBuffer() {
  detached = 1;
  return buffer;
}
