// Writing a host file whole: written beside its target and renamed over it,
// so a failure leaves the target as it was and nothing is written through a
// link planted in the temporary file's place; a link named is followed, a
// pipe or device written in place, and what cannot take a file refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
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

// What a path names decides how it is written: a link is followed and the
// file it names replaced beside itself (the link stays), a pipe is written
// in place (nothing made beside it), a device's failed write is reported;
// a link to nothing, a folder and a socket are refused untouched.
TEST_F(HostFileTest, LinksAreFollowedStreamsWrittenInPlaceAndTheRestRefused) {
  hostfs::create_directories(dir_ / "sub");
  const hostfs::path fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const hostfs::path socket = dir_ / "socket";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  struct Case {
    const char* what;
    hostfs::path path;
    std::function<void()> make;
    HostWriteKind kind;
    hostfs::path written;  // the file or pipe that gets the bytes
    const char* refusal;
  };
  const Case cases[] = {
      {"a link to the file", dir_ / "link", [&] { hostfs::create_symlink(target_, dir_ / "link"); },
       HostWriteKind::Replace, target_, ""},
      {"a relative link to a link to the file", dir_ / "sub/chain",
       [&] {
         hostfs::create_symlink("../link2", dir_ / "sub/chain");
         hostfs::create_symlink("out.bin", dir_ / "link2");
       },
       HostWriteKind::Replace, target_, ""},
      {"a pipe", fifo, [] {}, HostWriteKind::Stream, fifo, ""},
      {"a link to a pipe", dir_ / "pipelink", [&] { hostfs::create_symlink(fifo, dir_ / "pipelink"); },
       HostWriteKind::Stream, fifo, ""},
      {"a link to nothing", dir_ / "dangling", [&] { hostfs::create_symlink(dir_ / "nowhere", dir_ / "dangling"); },
       HostWriteKind::Refused, "", "it is a link to a file that does not exist"},
      {"a link in a loop", dir_ / "loop", [&] { hostfs::create_symlink(dir_ / "loop", dir_ / "loop"); },
       HostWriteKind::Refused, "", std::strerror(ELOOP)},
      {"a folder", dir_ / "sub", [] {}, HostWriteKind::Refused, "", "it is a folder, not a file"},
      {"a socket", socket, [] {}, HostWriteKind::Refused, "", "it is not a file, a character device or a pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(target_, std::ios::binary | std::ios::trunc) << "old";
    c.make();
    const bool isLink = hostfs::is_symlink(c.path);
    std::string target, reason;
    EXPECT_EQ(HostResolveWrite(c.path.string(), &target, &reason), c.kind);
    EXPECT_EQ(reason, c.refusal);
    std::string read;
    std::thread reader;
    if (c.kind == HostWriteKind::Stream) reader = std::thread([&] { read = HostFileTextOf(fifo); });
    EXPECT_EQ(HostReplaceFile(c.path.string(), "new bytes", 9, &reason), c.kind != HostWriteKind::Refused) << reason;
    if (reader.joinable()) {
      // A pipe the write never opened is opened here, so that its reader ends.
      const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (unblock >= 0) ::close(unblock);
      reader.join();
    }
    EXPECT_EQ(isLink, hostfs::is_symlink(c.path));
    if (c.kind == HostWriteKind::Stream) {
      EXPECT_EQ(read, "new bytes");
      EXPECT_TRUE(hostfs::is_fifo(fifo));
    } else {
      EXPECT_EQ(HostFileTextOf(target_), c.kind == HostWriteKind::Replace ? "new bytes" : "old");
    }
    EXPECT_FALSE(hostfs::exists(c.path.string() + ".new"));
    EXPECT_FALSE(hostfs::exists(target_.string() + ".new"));
  }
  EXPECT_FALSE(hostfs::exists(dir_ / "nowhere"));
  EXPECT_TRUE(hostfs::is_socket(socket));
  ::close(listener);

  // A device that takes nothing: the write is reported with its reason.
  std::string reason;
  EXPECT_FALSE(HostReplaceFile("/dev/full", "x", 1, &reason));
  EXPECT_EQ(reason, std::strerror(ENOSPC));
}

// Before a reset starts the program again, a stream is kept open across the
// start: the program after it takes it over by the key when its path names
// the same pipe, and only then; a file is committed and nothing is kept.
TEST_F(HostFileTest, AStreamKeptForARestartIsTakenOverByItsOwnPathOnly) {
  const hostfs::path fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const struct {
    const char* what;
    hostfs::path reopened;  // the path the program after the reset opens
    bool continued;
    const char* piped;  // what the pipe's reader gets in all
  } cases[] = {
      {"the same pipe", fifo, true, "before after"},
      {"a file in the pipe's place", target_, false, "before "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string read;
    std::thread reader([&] { read = HostFileTextOf(fifo); });
    HostFileReplacement before, after;
    std::string reason;
    ASSERT_TRUE(before.Open(fifo.string(), &reason, "TEST_KEEP")) << reason;
    std::fputs("before ", before.File());
    ASSERT_TRUE(before.KeepForRestart("TEST_KEEP", &reason)) << reason;
    EXPECT_EQ(before.File(), nullptr);
    ASSERT_NE(std::getenv("ZARMINDALE_KEPT_STREAM_TEST_KEEP"), nullptr);
    ASSERT_TRUE(after.Open(c.reopened.string(), &reason, "TEST_KEEP")) << reason;
    EXPECT_EQ(std::getenv("ZARMINDALE_KEPT_STREAM_TEST_KEEP"), nullptr);
    EXPECT_EQ(after.Continued(), c.continued);
    std::fputs("after", after.File());
    EXPECT_TRUE(after.Commit(&reason)) << reason;
    reader.join();
    EXPECT_EQ(read, c.piped);
  }
  EXPECT_EQ(HostFileTextOf(target_), "after");
  HostFileReplacement file;
  std::string reason;
  ASSERT_TRUE(file.Open(target_.string(), &reason, "TEST_KEEP")) << reason;
  std::fputs("kept", file.File());
  EXPECT_TRUE(file.KeepForRestart("TEST_KEEP", &reason)) << reason;
  EXPECT_EQ(HostFileTextOf(target_), "kept");
  EXPECT_EQ(std::getenv("ZARMINDALE_KEPT_STREAM_TEST_KEEP"), nullptr);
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
