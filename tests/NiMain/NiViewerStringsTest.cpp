/*
 * Checks the text of the viewer lines, the size of the block behind each one, and the freeing of a
 * whole array of them. Each formatter hands its caller a block to free, so the tests return it
 * with MAVODeleteArray or leave that to NiFreeViewerStrings.
 */
#include "NiMain/NiViewerStrings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// Each formatter's text and the room it gives (the block's size).
TEST(NiViewerStrings, FormatsAndSizes) {
  struct Case {
    char* text;
    const char* expected;
    // The name's length plus a fixed room for the kind of value: any float under "m_fPhase" gets 8
    // + 20 = 28 bytes. A string value adds its own length, so "name" and "Wheel" need 4 + 5, three
    // for " = " and one for the end.
    u32 size;
  } cases[] = {
      {NiGetViewerHeaderString("NiNode"), "--- NiNode ---", 6 + 9},
      {NiGetViewerString("b", true), "b = true", 1 + 9},
      {NiGetViewerString("b", false), "b = false", 1 + 9},
      {NiGetViewerString("c", static_cast<unsigned char>(255)), "c = 255", 1 + 7},
      {NiGetViewerString("s", static_cast<short>(SHRT_MIN)), "s = -32768", 1 + 10},
      {NiGetViewerString("us", static_cast<unsigned short>(65535)), "us = 65535", 2 + 9},
      {NiGetViewerString("i", INT_MIN), "i = -2147483648", 1 + 15},
      {NiGetViewerString("u", UINT_MAX), "u = 4294967295", 1 + 14},
      {NiGetViewerString("m_fPhase", 0.5f), "m_fPhase = 0.5", 8 + 20},
      {NiGetViewerString("f", -1.17549435e-38f), "f = -1.17549e-38", 1 + 20},
      {NiGetViewerString("p", static_cast<const char*>(nullptr)), "p = NULL", 1 + 8},
      {NiGetViewerString("name", "Wheel"), "name = Wheel", 4 + 5 + 4},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.text, nullptr);
    EXPECT_STREQ(c.text, c.expected);
    EXPECT_EQ(MAVOBlockSize(c.text), c.size) << c.expected;
    // Strictly less, to leave a byte for the terminator: "b = false" has 9 characters in a block
    // of 10.
    EXPECT_LT(std::strlen(c.text), c.size) << c.expected;
    MAVODeleteArray(c.text);
  }
}

// A 64-bit address fits the pointer line whole.
TEST(NiViewerStrings, PointerFitsA64BitAddress) {
  const void* address = reinterpret_cast<const void*>(~std::uintptr_t(0));
  char* text = NiGetViewerString("this", address);
  char expected[64];
  // The form of %p differs between C libraries, so the expected text is made with it too.
  std::snprintf(expected, sizeof(expected), "this = %p", address);
  EXPECT_STREQ(text, expected);
  MAVODeleteArray(text);
}

TEST(NiViewerStrings, FreeingEmptiesTheArray) {
  NiTArray<char*> strings(1, 1);
  strings.Add(NiGetViewerHeaderString("A"));
  strings.Add(NiGetViewerString("x", 1));
  NiFreeViewerStrings(strings);
  EXPECT_EQ(strings.GetSize(), 0u);
  EXPECT_EQ(strings.GetEffectiveSize(), 0u);
}

}  // namespace
