// The on-disc layout of packs and of ".LZR" entries, and the byte-order
// helpers that read and write them. Pack headers, directories and ".LZR"
// headers are big-endian; the LZSS flag words inside a payload are
// little-endian. Nothing here casts a struct over file bytes.
//
// Pack file:
//   0   u32  (not read)
//   4   u32  directory offset
//   8   u32  directory length in bytes
//   directory: 64-byte entries {name[56] zero-terminated, u32 offset, u32 size}
//
// ".LZR" entry:
//   0   u32  (not read)
//   4   u32  (not read)
//   8   u32  expanded size
//   12  u32  bytes from offset 16 to the end of the entry (payload length + 4)
//   16  u8   method: 1 stored, anything else LZSS
//   17  3    (not read)
//   20       payload
#pragma once

#include <cstddef>

#include "platform/os/types.h"

inline u32 MAVOReadBE32(const u8* p) { return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]); }
inline void MAVOWriteBE32(u8* p, u32 v) {
  p[0] = u8(v >> 24);
  p[1] = u8(v >> 16);
  p[2] = u8(v >> 8);
  p[3] = u8(v);
}
inline u16 MAVOReadLE16(const u8* p) { return u16(p[0] | (p[1] << 8)); }
inline void MAVOWriteLE16(u8* p, u16 v) {
  p[0] = u8(v);
  p[1] = u8(v >> 8);
}

constexpr u32 kMAVOPakHeaderSize = 12;
constexpr u32 kMAVOPakDirEntrySize = 64;
constexpr u32 kMAVOPakNameSize = 56;  // including the terminator: names of at most 55 characters

constexpr u32 kMAVOLzrHeaderSize = 20;  // up to the payload
constexpr u8 kMAVOLzrMethodStored = 1;
constexpr u8 kMAVOLzrMethodLzss = 2;  // what the pack builder writes; any value but 1 means LZSS
constexpr char kMAVOLzrSuffix[] = ".LZR";

// A pack's header: where its directory lies.
struct MAVOPakHeader {
  u32 dirOffset = 0;
  u32 dirLength = 0;
};
MAVOPakHeader MAVOPakDecodeHeader(const u8 header[kMAVOPakHeaderSize]);

// One directory entry as read from the disc. Decoding refuses (false) an
// entry whose name is not terminated within its field, is empty, or whose
// data range [offset, offset + size) does not lie within the first `limit`
// bytes of the pack (the bytes the pack can actually deliver).
struct MAVOPakDirEntry {
  char name[kMAVOPakNameSize] = {};
  u32 offset = 0;
  u32 size = 0;
};
bool MAVOPakDecodeDirEntry(const u8 raw[kMAVOPakDirEntrySize], u64 limit, MAVOPakDirEntry* out);
void MAVOPakEncodeDirEntry(const MAVOPakDirEntry& entry, u8 raw[kMAVOPakDirEntrySize]);

// A checked ".LZR" header. The length word must count at least the method
// word, the entry must hold all it counts, and an LZSS entry may not declare
// more output than its payload could ever produce (16 bytes per two-byte
// copy item), so a corrupt header can neither send a read past the entry
// nor make the expansion ask for an absurd amount of memory.
struct MAVOLzrHeader {
  u32 expandedSize = 0;
  u32 payloadLength = 0;
  u8 method = 0;
  bool stored() const { return method == kMAVOLzrMethodStored; }
};
bool MAVOLzrDecodeHeader(const u8* entry, u32 entrySize, MAVOLzrHeader* out);
void MAVOLzrEncodeHeader(const MAVOLzrHeader& header, u8 raw[kMAVOLzrHeaderSize]);

// The most bytes an LZSS payload of the given length can expand to.
u64 MAVOLzssMaxExpansion(u32 payloadLength);

// Whether a name ends in ".LZR" (exactly, upper case, as stored in packs).
bool MAVOPakIsLzrName(const char* name);
