/*
 * Checks the LZSS decoder and encoder, and the test that decides whether an LZR entry header is
 * usable. Decode expands a payload into a memory file of the declared size and returns the bytes
 * reported as produced, so hand-written streams, damaged streams and encoder output all end in the
 * same comparison. The hand-written tables pin the byte format itself, which a round trip cannot
 * do: an encoder and a decoder sharing one mistake would still agree.
 */
#include "NiMain/Pak/MAVOLzss.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "NiMain/Pak/MAVOPakBuilder.h"

namespace {

// expandedSize caps the output, and a damaged stream may yield less. The result is sized by the
// decoder's own count, so a short decode shows up as a shorter vector.
std::vector<u8> Decode(const std::vector<u8>& payload, u32 expandedSize) {
  CMAVOFragmentedMemoryFile file(expandedSize);
  EXPECT_TRUE(file.IsComplete());
  const u32 produced = MAVOLzssDecode(payload.data(), u32(payload.size()), &file);
  std::vector<u8> out(produced);
  EXPECT_EQ(file.ReadAt(out.data(), 0, produced), produced);
  return out;
}

std::vector<u8> Bytes(const std::string& text) { return std::vector<u8>(text.begin(), text.end()); }

struct DecodeCase {
  const char* what;
  std::vector<u8> payload;
  u32 expandedSize;
  std::vector<u8> expected;
};

TEST(MAVOLzssDecode, HandMadeStreams) {
  // A flag word, low byte first, governs the next 16 items, starting at bit 0. A clear bit means a
  // literal byte, a set bit a pair: the low nibble of its first byte is the length minus 1, and
  // the high nibble with the second byte is the distance back. So 0F 01 copies 16 bytes from
  // distance 1, and 05 02 copies 6 from distance 2.
  const DecodeCase cases[] = {
      {"one literal", {0x00, 0x00, 0x41}, 1, {0x41}},
      {"literal then copy of 16 at distance 1 (overlap repeats the byte)",
       {0x02, 0x00, 'x', 0x0F, 0x01},
       17,
       std::vector<u8>(17, 'x')},
      {"overlapping pattern of two", {0x04, 0x00, 'a', 'b', 0x05, 0x02}, 8, Bytes("abababab")},
      {"copy reaching exactly the start of the output", {0x08, 0x00, 'a', 'b', 'c', 0x02, 0x03}, 6, Bytes("abcabc")},
      {"high distance nibble from b0: distance 0x123",
       [] {
         // 0x123 literals (two full groups of 16 and change), then a copy of 3.
         std::vector<u8> p;
         u32 written = 0;
         while (written < 0x123) {
           const u32 n = std::min<u32>(16, 0x123 - written);
           // 0x123 is 291, which is 18 groups of 16 and 3 over. The last group thus gets flags 1
           // << 3, making its fourth item the copy.
           const bool withCopy = written + n == 0x123 && n < 16;
           const u16 flags = withCopy ? u16(1u << n) : 0;
           p.push_back(u8(flags));
           p.push_back(u8(flags >> 8));
           for (u32 i = 0; i < n; ++i) p.push_back(u8(written + i));
           written += n;
           if (withCopy) {
             p.push_back(0x12);  // distance high nibble 1, length 3
             p.push_back(0x23);
           }
         }
         return p;
       }(),
       0x126,
       [] {
         std::vector<u8> e;
         for (u32 i = 0; i < 0x123; ++i) e.push_back(u8(i));
         // At position 0x123 a distance of 0x123 reaches back to position 0, so the first three
         // bytes repeat.
         e.push_back(0);
         e.push_back(1);
         e.push_back(2);
         return e;
       }()},
      {"17 literals use two flag words",
       [] {
         std::vector<u8> p{0, 0};
         for (int i = 0; i < 16; ++i) p.push_back(u8('A' + i));
         p.push_back(0);
         p.push_back(0);
         p.push_back('Q');
         return p;
       }(),
       17, Bytes("ABCDEFGHIJKLMNOPQ")},
      {"15 literals, then a copy flagged by bit 15 (high byte)",
       {0x00, 0x80, 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '0', '1', '2', '3', 0x01, 0x01},
       17,
       Bytes("pqrstuvwxyz012333")},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(Decode(c.payload, c.expandedSize), c.expected) << c.what;
  }
}

TEST(MAVOLzssDecode, CorruptStreamsStopWithinThePayloadAndTheFile) {
  // Each expected value is what was decoded before the bad item; for the oversized copy, 1 + 16
  // bytes are cut to the 5 declared.
  const DecodeCase cases[] = {
      {"ends inside a flag word", {0x00}, 4, {}},
      {"ends right after a flag word", {0x00, 0x00, 'a', 'b', 'c'}, 8, Bytes("abc")},
      {"ends inside a copy pair", {0x02, 0x00, 'a', 0x00}, 4, Bytes("a")},
      {"copy before the start of the output", {0x02, 0x00, 'a', 0x00, 0x02}, 8, Bytes("a")},
      {"copy from its own position", {0x02, 0x00, 'a', 0x00, 0x00}, 8, Bytes("a")},
      {"copy as the very first item", {0x01, 0x00, 0x0F, 0x01}, 16, {}},
      {"output beyond the declared size is not stored", {0x02, 0x00, 'z', 0x0F, 0x01}, 5, Bytes("zzzzz")},
      {"empty payload", {}, 0, {}},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(Decode(c.payload, c.expandedSize), c.expected) << c.what;
  }
}

TEST(MAVOLzssEncode, RoundTripsThroughTheDecoder) {
  // A fixed seed gives the same inputs on every run.
  std::mt19937 rng(7);
  std::vector<std::vector<u8>> inputs;
  inputs.push_back({});
  inputs.push_back({42});
  inputs.push_back(std::vector<u8>(100000, 0));
  std::vector<u8> random(50000);
  for (u8& b : random) b = u8(rng());
  inputs.push_back(random);
  std::vector<u8> text;
  const std::string words[] = {"class ", "CMAVOGUIText", "{ ", "position ", "0.5 ", "}\n", "rectposition "};
  for (int i = 0; i < 20000; ++i) {
    const std::string& w = words[rng() % 7];
    text.insert(text.end(), w.begin(), w.end());
  }
  inputs.push_back(text);
  std::vector<u8> farRepeat = random;  // repeats just inside and just outside the window
  farRepeat.resize(4095 + 20);
  // The repeat lies 4115 bytes back, more than the 4095 a 12-bit distance can express.
  for (int i = 0; i < 20; ++i) farRepeat.push_back(farRepeat[i]);
  inputs.push_back(farRepeat);

  for (const std::vector<u8>& input : inputs) {
    const std::vector<u8> payload = MAVOLzssEncode(input.data(), input.size());
    EXPECT_EQ(Decode(payload, u32(input.size())), input) << "size " << input.size();
    EXPECT_LE(input.size(), MAVOLzssMaxExpansion(u32(payload.size())) + 0);
  }
  EXPECT_LT(MAVOLzssEncode(text.data(), text.size()).size(), text.size() / 3);
}

TEST(MAVOLzrHeader, SaneHeadersOnly) {
  // The word at 12 counts the bytes from offset 16 on: 4 and then the payload. With 4 + 10 the
  // entry needs 16 + 14 = 30 bytes, so 4 + 11 no longer fits.
  auto entry = [](u32 expanded, u32 counted, u8 method, u32 total) {
    std::vector<u8> e(total, 0);
    MAVOWriteBE32(e.data() + 8, expanded);
    MAVOWriteBE32(e.data() + 12, counted);
    if (total > 16) e[16] = method;
    return e;
  };
  struct Case {
    const char* what;
    std::vector<u8> bytes;
    bool ok;
  } cases[] = {
      {"stored, exact", entry(0, 4 + 10, 1, 30), true},
      {"lzss, exact", entry(80, 4 + 10, 2, 30), true},
      {"entry longer than counted", entry(80, 4 + 10, 2, 40), true},
      {"shorter than the header", entry(0, 4, 1, 19), false},
      {"length word below 4", entry(0, 3, 1, 30), false},
      {"length word past the entry", entry(0, 4 + 11, 1, 30), false},
      {"length word wrapping", entry(0, 0xFFFFFFF0u, 1, 30), false},
      {"lzss expanded size beyond what the payload can make", entry(81, 4 + 10, 2, 30), false},
      {"stored ignores the expanded size", entry(0xFFFFFFFFu, 4 + 10, 1, 30), true},
  };
  for (const Case& c : cases) {
    MAVOLzrHeader header;
    EXPECT_EQ(MAVOLzrDecodeHeader(c.bytes.data(), u32(c.bytes.size()), &header), c.ok) << c.what;
  }
}

}  // namespace
