/*
 * Tests path handling by NiFilename and NiStandardizePath, the case-blind NiStricmp and the
 * seconds clock. A NiFilename splits a path when built, its setters replace single parts, and
 * GetFullPath joins them into the caller's buffer, returning false when the result does not fit.
 */
#include "NiSystem/Console/NiFilename.h"

#include <gtest/gtest.h>

#include <string>

#include "NiSystem/Console/NiSystem.h"
#include "platform/os/OSHost.h"

namespace {

// The extension starts at the last dot after the last separator, so car.body.nif splits into
// car.body and .nif, while the dot in dir.v2/file belongs to the directory. The directory keeps
// its closing separator, which lets the parts join back into the same text.
TEST(NiFilename, SplitsAndJoinsPaths) {
  struct Case {
    const char* path;
    const char *drive, *dir, *base, *ext, *full;
  } cases[] = {
      {"c:\\data/models\\car.body.nif", "c:", "\\data/models\\", "car.body", ".nif", "c:\\data/models\\car.body.nif"},
      {"dir.v2/file", "", "dir.v2/", "file", "", "dir.v2/file"},
      {"plain.txt", "", "", "plain", ".txt", "plain.txt"},
      {"a/b/", "", "a/b/", "", "", "a/b/"},
      {"x:", "x:", "", "", "", "x:"},
      {".hidden", "", "", "", ".hidden", ".hidden"},
      {"", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    NiFilename name(c.path);
    EXPECT_STREQ(name.GetDrive(), c.drive) << c.path;
    EXPECT_STREQ(name.GetDir(), c.dir) << c.path;
    EXPECT_STREQ(name.GetBase(), c.base) << c.path;
    EXPECT_STREQ(name.GetExt(), c.ext) << c.path;
    char full[260];
    EXPECT_TRUE(name.GetFullPath(full));
    EXPECT_STREQ(full, c.full) << c.path;
  }
}

// The directory data gains a backslash and kec gains a dot, while sub/ already ends in a separator
// and gains none.
TEST(NiFilename, FullPathAddsSeparatorsAndDot) {
  NiFilename name("file");
  ASSERT_TRUE(name.SetDir("data"));
  ASSERT_TRUE(name.SetSubDir("sub/"));
  ASSERT_TRUE(name.SetExt("kec"));
  char full[260];
  ASSERT_TRUE(name.GetFullPath(full));
  EXPECT_STREQ(full, "data\\sub/file.kec");
}

TEST(NiFilename, OverlongPartsAndPathsAreRefusedNotOverrun) {
  const std::string longDir = std::string(300, 'd') + "/file.txt";
  NiFilename name(longDir.c_str());
  EXPECT_STREQ(name.GetDir(), "");
  EXPECT_STREQ(name.GetBase(), "");
  EXPECT_STREQ(name.GetExt(), "");

  NiFilename parts("x.txt");
  EXPECT_FALSE(parts.SetDir(std::string(256, 'd').c_str()));
  // 200 characters fit in either part, but together they exceed the 260-byte buffer, so the join
  // fails and leaves an empty string.
  ASSERT_TRUE(parts.SetDir(std::string(200, 'd').c_str()));
  ASSERT_TRUE(parts.SetSubDir(std::string(200, 's').c_str()));
  char full[260];
  EXPECT_FALSE(parts.GetFullPath(full, sizeof(full)));
  EXPECT_STREQ(full, "");
}

// The third argument is the lowest index examined: from 4 on, a/b/c holds just the c, so the slash
// at 3 is not found.
TEST(NiFilename, FindLastCharScansFromTheEndDownToStart) {
  EXPECT_EQ(NiFilename::FindLastChar('/', "a/b/c", 0), 3);
  EXPECT_EQ(NiFilename::FindLastChar('/', "a/b/c", 4), -1);
  EXPECT_EQ(NiFilename::FindLastChar('a', "a/b/c", 0), 0);
  EXPECT_EQ(NiFilename::FindLastChar('z', "a/b/c", 0), -1);
}

TEST(NiStandardizePath, SeparatorRunsLoseEverySecondSeparator) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\\b", "a/b"}, {"a//b", "a/b"}, {"a\\/\\b", "a//b"}, {"a////b", "a//b"}, {"", ""}, {"\\x\\", "/x/"},
  };
  for (const Case& c : cases) {
    // The path is edited in place, so the literal is copied first. A run of separators keeps half
    // of them, rounded up: three leave two, and four also leave two.
    std::string text = c.in;
    char* p = text.data();
    NiStandardizePath(p);
    EXPECT_STREQ(p, c.out) << c.in;
  }
}

// The answer is exactly -1, 0 or 1, and a string that ends first sorts lower, as ab does against
// ABC.
TEST(NiStricmp, ComparesIgnoringCaseAndAnswersByTheFirstDifference) {
  EXPECT_EQ(NiStricmp("abc", "ABC"), 0);
  EXPECT_EQ(NiStricmp("abc", "ABD"), -1);
  EXPECT_EQ(NiStricmp("abd", "ABC"), 1);
  EXPECT_EQ(NiStricmp("ab", "ABC"), -1);
  EXPECT_EQ(NiStricmp("abc", "AB"), 1);
  EXPECT_EQ(NiStricmp("", ""), 0);
}

TEST(NiGetCurrentTimeInSec, CountsSecondsOfTheOSClock) {
  OSInit();
  const f32 start = NiGetCurrentTimeInSec();
  const OSTime t0 = OSGetTime();
  while (OSGetTime() - t0 < OSSecondsToTicks(1)) HostWaitStep();
  const f32 elapsed = NiGetCurrentTimeInSec() - start;
  EXPECT_NEAR(elapsed, 1.0f, 0.05f);
}

}  // namespace
