#include "NiMain/Pak/MAVOLzss.h"

#include <algorithm>
#include <cstddef>

#include "NiMain/Pak/MAVOPakFormat.h"

u32 MAVOLzssDecode(const u8* payload, u32 payloadLength, CMAVOFragmentedMemoryFile* file) {
  const u32 limit = file->GetTotalSize();
  // The output only moves forward, so the fragment holding it is followed
  // along instead of being looked up from the first fragment each time.
  // Copies that stay inside that fragment run in place; the others go
  // through the memory file's own piecewise copy.
  CMAVOFragmentedMemoryFile::Fragment* fragment = file->GetFirstFragment();
  u32 fragmentStart = 0;
  u32 in = 0;
  u32 out = 0;
  u32 flags = 0;
  u32 bitsLeft = 0;
  while (in < payloadLength && out < limit) {
    while (fragment != nullptr && out - fragmentStart >= fragment->fragmentSize) {
      fragmentStart += fragment->fragmentSize;
      fragment = fragment->nextFragment;
    }
    if (fragment == nullptr) break;
    if (bitsLeft == 0) {
      if (payloadLength - in < 2) break;
      flags = MAVOReadLE16(payload + in);
      in += 2;
      bitsLeft = 16;
      // A flag word with no item after it: nothing more to decode.
      if (in == payloadLength) break;
    }
    u8* here = fragment->Data() + (out - fragmentStart);
    if (flags & 1) {
      if (payloadLength - in < 2) break;
      const u8 b0 = payload[in];
      const u8 b1 = payload[in + 1];
      in += 2;
      const u32 length = (b0 & 15u) + 1;
      const u32 distance = (u32(b0 >> 4) << 8) | b1;
      if (distance == 0 || distance > out) break;
      if (out - distance >= fragmentStart && out - fragmentStart + length <= fragment->fragmentSize) {
        // Byte by byte upward: a distance below the length repeats the
        // bytes just written.
        for (u32 i = 0; i < length; ++i) here[i] = here[i - std::ptrdiff_t(distance)];
        out += length;
      } else {
        out += CMAVOFragmentedMemoryFile::CopyWithin(file, out, file, out - distance, length);
      }
    } else {
      *here = payload[in];
      in += 1;
      out += 1;
    }
    flags >>= 1;
    --bitsLeft;
  }
  return std::min(out, limit);
}

namespace {

constexpr u32 kMinMatch = 3;  // a copy item of 2 bytes saves nothing on 2 literals
constexpr u32 kHashBits = 13;
constexpr u32 kMaxChain = 64;

u32 Hash3(const u8* p) { return ((u32(p[0]) << 16 | u32(p[1]) << 8 | p[2]) * 2654435761u) >> (32 - kHashBits); }

}  // namespace

std::vector<u8> MAVOLzssEncode(const u8* data, std::size_t size) {
  std::vector<u8> out;
  out.reserve(size + size / 8 + 4);
  std::vector<s64> head(std::size_t(1) << kHashBits, -1);
  std::vector<s64> chain(size, -1);

  std::size_t flagPos = 0;
  u32 bit = 16;  // no open group
  auto beginItem = [&](bool copy) {
    if (bit == 16) {
      flagPos = out.size();
      out.push_back(0);
      out.push_back(0);
      bit = 0;
    }
    if (copy) out[flagPos + (bit >> 3)] |= u8(1u << (bit & 7));
    ++bit;
  };
  auto insert = [&](std::size_t pos) {
    if (pos + kMinMatch > size) return;
    const u32 h = Hash3(data + pos);
    chain[pos] = head[h];
    head[h] = s64(pos);
  };

  std::size_t pos = 0;
  while (pos < size) {
    u32 bestLength = 0;
    std::size_t bestDistance = 0;
    if (pos + kMinMatch <= size) {
      const std::size_t maxLength = std::min<std::size_t>(kMAVOLzssMaxLength, size - pos);
      s64 candidate = head[Hash3(data + pos)];
      for (u32 steps = 0; candidate >= 0 && steps < kMaxChain; ++steps) {
        const std::size_t distance = pos - std::size_t(candidate);
        if (distance > kMAVOLzssMaxDistance) break;
        u32 length = 0;
        while (length < maxLength && data[std::size_t(candidate) + length] == data[pos + length]) ++length;
        if (length > bestLength) {
          bestLength = length;
          bestDistance = distance;
          if (length == maxLength) break;
        }
        candidate = chain[std::size_t(candidate)];
      }
    }
    if (bestLength >= kMinMatch) {
      beginItem(true);
      const u32 b0 = ((u32(bestDistance) >> 8) << 4) | (bestLength - 1);
      out.push_back(u8(b0));
      out.push_back(u8(bestDistance & 0xFF));
      for (u32 i = 0; i < bestLength; ++i) insert(pos + i);
      pos += bestLength;
    } else {
      beginItem(false);
      out.push_back(data[pos]);
      insert(pos);
      pos += 1;
    }
  }
  return out;
}
