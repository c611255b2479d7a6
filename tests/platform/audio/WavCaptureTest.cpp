// The WAV capture's writer: into a file it fixes the sizes and appends the
// cue points when it closes; into a pipe, which cannot be rewound, the header
// states the largest sizes at once and nothing follows the samples; a write
// that fails makes the close fail with its reason, the file left as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/AudioWav.h"

namespace {

namespace wavfs = std::filesystem;

std::vector<u8> WavBytesOf(const wavfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

u32 WavWord(const std::vector<u8>& bytes, std::size_t at) {
  return u32(bytes[at]) | u32(bytes[at + 1]) << 8 | u32(bytes[at + 2]) << 16 | u32(bytes[at + 3]) << 24;
}

class WavCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zm-wav-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    wavfs::remove_all(dir_, ec);
  }

  // Four stereo frames with a cue point after the second.
  static bool Capture(HostWavWriter& wav, const std::string& path, std::string* reason) {
    if (!wav.Open(path, 2, 32000, reason)) return false;
    const s16 samples[8] = {1, -1, 2, -2, 3, -3, 4, -4};
    wav.Write(samples, 4);
    wav.Mark();
    wav.Write(samples + 4, 4);
    return wav.Close(reason);
  }

  wavfs::path dir_;
};

TEST_F(WavCaptureTest, AFileGetsItsSizesAndCuesAPipeTheLargestSizesAlone) {
  HostWavWriter wav;
  std::string reason;
  const wavfs::path file = dir_ / "capture.wav";
  ASSERT_TRUE(Capture(wav, file.string(), &reason)) << reason;
  const std::vector<u8> written = WavBytesOf(file);
  ASSERT_EQ(written.size(), 44u + 16 + 12 + 24);
  EXPECT_EQ(WavWord(written, 4), 36u + 16 + 12 + 24);
  EXPECT_EQ(WavWord(written, 40), 16u);
  EXPECT_EQ(std::string(written.begin() + 60, written.begin() + 64), "cue ");
  EXPECT_EQ(WavWord(written, 68), 1u);       // one cue point
  EXPECT_EQ(WavWord(written, 72 + 20), 2u);  // at sample frame 2

  const wavfs::path fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::vector<u8> piped;
  std::thread reader([&] { piped = WavBytesOf(fifo); });
  const bool captured = Capture(wav, fifo.string(), &reason);
  if (!captured) {
    const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (unblock >= 0) ::close(unblock);
  }
  reader.join();
  ASSERT_TRUE(captured) << reason;
  ASSERT_EQ(piped.size(), 44u + 16);
  EXPECT_EQ(std::vector<u8>(piped.begin(), piped.begin() + 4), std::vector<u8>(written.begin(), written.begin() + 4));
  EXPECT_EQ(WavWord(piped, 4), 0xFFFFFFFFu);
  EXPECT_EQ(WavWord(piped, 40), 0xFFFFFFFFu - 36);
  EXPECT_EQ(std::vector<u8>(piped.begin() + 44, piped.end()),
            std::vector<u8>(written.begin() + 44, written.begin() + 60));
  EXPECT_TRUE(wavfs::is_fifo(fifo));
}

TEST_F(WavCaptureTest, ACaptureThatCannotBeWrittenSaysWhy) {
  HostWavWriter wav;
  std::string reason;
  EXPECT_FALSE(Capture(wav, "/dev/full", &reason));
  EXPECT_EQ(reason, std::strerror(ENOSPC));
  EXPECT_FALSE(Capture(wav, dir_.string(), &reason));
  EXPECT_EQ(reason, "it is a folder, not a file");
  EXPECT_FALSE(Capture(wav, (dir_ / "none" / "capture.wav").string(), &reason));
  EXPECT_EQ(reason, std::strerror(ENOENT));
}

}  // namespace
