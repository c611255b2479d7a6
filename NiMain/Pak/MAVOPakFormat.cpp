/*
 * Translates pack headers, directory entries and ".LZR" headers between big-endian bytes and plain
 * structs. The pack header is decoded without a check, while the two entry decoders compare
 * lengths and ranges with the limit the caller passes and answer false on a mismatch. The encoders
 * clear the whole record first, so bytes without a field go out as zero.
 */
#include "NiMain/Pak/MAVOPakFormat.h"

#include <cstring>

MAVOPakHeader MAVOPakDecodeHeader(const u8 header[kMAVOPakHeaderSize]) {
  MAVOPakHeader result;
  result.dirOffset = MAVOReadBE32(header + 4);
  result.dirLength = MAVOReadBE32(header + 8);
  return result;
}

bool MAVOPakDecodeDirEntry(const u8 raw[kMAVOPakDirEntrySize], u64 limit, MAVOPakDirEntry* out) {
  const void* end = std::memchr(raw, 0, kMAVOPakNameSize);
  if (end == nullptr || end == raw) return false;
  std::memcpy(out->name, raw, kMAVOPakNameSize);
  out->offset = MAVOReadBE32(raw + kMAVOPakNameSize);
  out->size = MAVOReadBE32(raw + kMAVOPakNameSize + 4);
  // Summed in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and pass. On
  // false, out has already been filled.
  return u64(out->offset) + u64(out->size) <= limit;
}

void MAVOPakEncodeDirEntry(const MAVOPakDirEntry& entry, u8 raw[kMAVOPakDirEntrySize]) {
  std::memset(raw, 0, kMAVOPakDirEntrySize);
  // Stops at 55 characters, so the zero fill leaves the terminator that decoding looks for.
  std::memcpy(raw, entry.name, strnlen(entry.name, kMAVOPakNameSize - 1));
  MAVOWriteBE32(raw + kMAVOPakNameSize, entry.offset);
  MAVOWriteBE32(raw + kMAVOPakNameSize + 4, entry.size);
}

u64 MAVOLzssMaxExpansion(u32 payloadLength) {
  // A copy item is two bytes and yields at most 16; flag words only add
  // input, so 8 output bytes per payload byte is a safe upper bound.
  return u64(payloadLength) * 8;
}

bool MAVOLzrDecodeHeader(const u8* entry, u32 entrySize, MAVOLzrHeader* out) {
  if (entry == nullptr || entrySize < kMAVOLzrHeaderSize) return false;
  const u32 counted = MAVOReadBE32(entry + 12);
  // A count below 4 would make payloadLength wrap round to a huge value.
  if (counted < 4 || u64(16) + counted > entrySize) return false;
  out->expandedSize = MAVOReadBE32(entry + 8);
  out->payloadLength = counted - 4;
  out->method = entry[16];
  if (!out->stored() && out->expandedSize > MAVOLzssMaxExpansion(out->payloadLength)) return false;
  return true;
}

void MAVOLzrEncodeHeader(const MAVOLzrHeader& header, u8 raw[kMAVOLzrHeaderSize]) {
  std::memset(raw, 0, kMAVOLzrHeaderSize);
  std::memcpy(raw, "LZR1", 4);
  MAVOWriteBE32(raw + 8, header.expandedSize);
  MAVOWriteBE32(raw + 12, header.payloadLength + 4);
  raw[16] = header.method;
}

bool MAVOPakIsLzrName(const char* name) {
  const std::size_t n = std::strlen(name);
  const std::size_t s = sizeof(kMAVOLzrSuffix) - 1;
  return n >= s && std::memcmp(name + n - s, kMAVOLzrSuffix, s) == 0;
}
