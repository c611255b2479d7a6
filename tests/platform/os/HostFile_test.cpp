// Writing a host file whole: written beside its target and renamed over it,
// so a failure leaves the target as it was and nothing is written through a
// link planted in the temporary file's place.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os/HostFile.h"

namespace {

namespace hostfs = std::filesystem;

std::string HostFileTextOf(const hostfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class HostFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zm-hostfile-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    target_ = dir_ / "out.bin";
    std::ofstream(target_, std::ios::binary) << "old";
  }
  void TearDown() override {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    std::error_code ec;
    hostfs::remove_all(dir_, ec);
  }

  hostfs::path dir_;
  hostfs::path target_;
  bool mounted_ = false;
};

TEST_F(HostFileTest, AReplacementLandsWholeOrLeavesTheTargetAsItWas) {
  const hostfs::path victim = dir_ / "victim";
  struct Case {
    const char* what;
    std::function<void()> plant;
    bool written;
  };
  const Case cases[] = {
      {"nothing in the way", [] {}, true},
      {"a leftover temporary file", [&] { std::ofstream(target_.string() + ".new") << "half"; }, true},
      {"a link in the temporary file's place",
       [&] {
         std::ofstream(victim) << "victim";
         hostfs::create_symlink(victim, target_.string() + ".new");
       },
       true},
      {"a dangling link in its place", [&] { hostfs::create_symlink(dir_ / "nowhere", target_.string() + ".new"); },
       true},
      {"a folder in its place", [&] { hostfs::create_directory(target_.string() + ".new"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(target_, std::ios::binary) << "old";
    c.plant();
    std::string reason;
    EXPECT_EQ(HostReplaceFile(target_.string(), "new bytes", 9, &reason), c.written) << reason;
    EXPECT_EQ(HostFileTextOf(target_), c.written ? "new bytes" : "old");
    EXPECT_EQ(reason.empty(), c.written);
    if (hostfs::exists(victim)) {
      EXPECT_EQ(HostFileTextOf(victim), "victim");
    }
    EXPECT_FALSE(hostfs::is_symlink(target_));
    std::error_code ec;
    hostfs::remove_all(target_.string() + ".new", ec);
    if (c.written) {
      EXPECT_FALSE(hostfs::exists(target_.string() + ".new"));
    }
    EXPECT_FALSE(hostfs::exists(dir_ / "nowhere"));
  }
  // A target in a folder that does not exist is refused.
  EXPECT_FALSE(HostReplaceFile((dir_ / "none" / "out.bin").string(), "x", 1));
}

// A full disc fails the write, not the file that was there.
TEST_F(HostFileTest, AFullDiscLeavesTheTargetWhole) {
  if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=8k") != 0) GTEST_SKIP() << "no tmpfs can be mounted here";
  mounted_ = true;
  const std::string old(3000, 'o');
  ASSERT_TRUE(HostReplaceFile(target_.string(), old.data(), old.size()));
  const std::vector<char> large(64 * 1024, 'n');
  std::string reason;
  EXPECT_FALSE(HostReplaceFile(target_.string(), large.data(), large.size(), &reason, true));
  EXPECT_NE(reason.find("space"), std::string::npos) << reason;
  EXPECT_EQ(HostFileTextOf(target_), old);
  EXPECT_FALSE(hostfs::exists(target_.string() + ".new"));

  // Streamed the same way: a writer that stops early leaves the target too.
  {
    HostFileReplacement replacement;
    ASSERT_TRUE(replacement.Open(target_.string()));
    std::fputs("partial", replacement.File());
  }
  EXPECT_EQ(HostFileTextOf(target_), old);
  EXPECT_FALSE(hostfs::exists(target_.string() + ".new"));
}

}  // namespace
