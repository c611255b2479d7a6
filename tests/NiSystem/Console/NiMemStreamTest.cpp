/*
 * Tests NiMemStream as a growing buffer of its own and as a view over given bytes, plus the line
 * and string helpers of NiByteStream. Writes append while reads advance separately from the start,
 * so a stream can be filled and then read back without a rewind.
 */
#include "NiSystem/Console/NiMemStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// When the data no longer fits, capacity becomes the larger of twice the old one and the size
// needed: 1000 + 100 gives 2048, 1000 + 3000 gives 4000, and 1000 + 24 just fits in 1024.
TEST(NiMemStream, GrowsToTwiceOrToWhatIsNeeded) {
  struct Case {
    u32 first, second, capacity;
  } cases[] = {
      {1000, 100, 2048}, {1000, 3000, 4000}, {1000, 24, 1024}, {0, 2048, 2048}, {1024, 1, 2048},
  };
  for (const Case& c : cases) {
    NiMemStream stream;
    EXPECT_EQ(stream.GetCapacity(), 1024u);
    const std::vector<u8> a(c.first, 0xA5);
    const std::vector<u8> b(c.second, 0x5A);
    EXPECT_EQ(stream.Write(a.data(), c.first), c.first);
    EXPECT_EQ(stream.Write(b.data(), c.second), c.second);
    EXPECT_EQ(stream.GetCapacity(), c.capacity) << c.first << "+" << c.second;
    ASSERT_EQ(stream.GetSize(), c.first + c.second);
    std::vector<u8> back(c.first + c.second);
    EXPECT_EQ(stream.Read(back.data(), u32(back.size()) + 10), back.size());
    EXPECT_TRUE(std::equal(a.begin(), a.end(), back.begin()));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), back.begin() + c.first));
  }
}

TEST(NiMemStream, ReadOnlyViewNeitherWritesNorFrees) {
  const char text[] = "hello";
  NiMemStream stream(text, 5);
  EXPECT_EQ(stream.GetCapacity(), 0u);
  EXPECT_EQ(stream.Write("x", 1), 0u);
  char got[8] = {};
  EXPECT_EQ(stream.Read(got, 3), 3u);
  EXPECT_EQ(stream.Read(got + 3, 8), 2u);
  EXPECT_EQ(stream.Read(got, 8), 0u);
  EXPECT_STREQ(got, "hello");
}

TEST(NiMemStream, DetachedBufferBelongsToTheCaller) {
  u8* buffer = nullptr;
  {
    NiMemStream stream;
    stream.PutString("kept");
    // Once detached, the buffer must outlive the stream's destructor at the end of this scope, and
    // the caller has to release it with MAVOFree.
    buffer = stream.DetachBuffer();
  }
  EXPECT_EQ(std::memcmp(buffer, "kept", 4), 0);
  MAVOFree(buffer);
}

TEST(NiByteStream, GetLineSplitsLinesAndCountsEveryByteConsumed) {
  // The count includes the line end and dropped carriage returns, so a blank line gives 1 and the
  // end of the data gives 0. The maximum includes the terminator: with 4, abcdef comes out as abc
  // and def, and with 1 nothing is consumed.
  struct Case {
    std::string text;
    u32 max;
    std::vector<std::pair<std::string, u32>> lines;  // text and bytes consumed, per call
  } cases[] = {
      {"ab\r\ncd\n", 64, {{"ab", 4}, {"cd", 3}, {"", 0}}},
      {"ab", 64, {{"ab", 2}, {"", 0}}},
      {"\n\nx", 64, {{"", 1}, {"", 1}, {"x", 1}}},
      {"abcdef\n", 4, {{"abc", 3}, {"def", 3}, {"", 1}}},
      {"a\r\r\rb\n", 64, {{"ab", 6}}},
      {"abc", 1, {{"", 0}}},
  };
  for (const Case& c : cases) {
    NiMemStream stream(c.text.data(), u32(c.text.size()));
    for (const auto& [line, consumed] : c.lines) {
      char buffer[64];
      // The filler would show in the comparison if GetLine left out the terminator.
      std::memset(buffer, 'Z', sizeof(buffer));
      EXPECT_EQ(stream.GetLine(buffer, c.max), consumed) << c.text;
      EXPECT_EQ(std::string(buffer), line) << c.text;
    }
  }
}

TEST(NiByteStream, PutStringWritesWithoutTheTerminator) {
  NiMemStream stream;
  EXPECT_EQ(stream.PutString("abc"), 3u);
  EXPECT_EQ(stream.PutString(""), 0u);
  EXPECT_EQ(stream.GetSize(), 3u);
  EXPECT_EQ(std::memcmp(stream.GetBuffer(), "abc", 3), 0);
}

}  // namespace
