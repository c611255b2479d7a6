// The byte-oriented LZSS code of ".LZR" pack entries.
//
// A payload is a run of groups: a 16-bit flag word (little-endian) and up to
// 16 items, one flag bit each from bit 0 up. Bit 0 clear: one literal byte.
// Bit set: two bytes b0 b1, a copy of (b0 & 15) + 1 bytes from
// ((b0 >> 4) << 8 | b1) bytes back in the output, read byte by byte so that
// a short distance repeats what was just written. The payload ends right
// after its last item.
#pragma once

#include <vector>

#include "NiMain/Pak/MAVOFragmentedMemoryFile.h"
#include "platform/os/types.h"

constexpr u32 kMAVOLzssMaxLength = 16;
constexpr u32 kMAVOLzssMaxDistance = 4095;

// Expands a payload into the memory file from offset 0 and answers the bytes
// produced. Decoding stops at the end of the payload, at the end of the
// memory file, and at the first corrupt item (a flag word or copy pair cut
// off by the end of the payload, or a copy reaching before the start of the
// output or onto itself); the bytes produced up to there stay.
u32 MAVOLzssDecode(const u8* payload, u32 payloadLength, CMAVOFragmentedMemoryFile* file);

// Compresses bytes into a payload that MAVOLzssDecode reads back. Host-side
// tooling (pack building); greedy matching over hash chains.
std::vector<u8> MAVOLzssEncode(const u8* data, std::size_t size);
