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
#include <functional>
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

  // What the reader of the FIFO "pipe" gets while `write` writes into it (a
  // FIFO the write never opened is opened here, so that its reader ends);
  // `written` is what the write answered.
  std::vector<u8> Piped(const std::function<bool(const std::string& fifo)>& write, bool* written) {
    const wavfs::path fifo = dir_ / "pipe";
    std::vector<u8> piped;
    *written = false;
    if (::mkfifo(fifo.c_str(), 0644) != 0) return piped;
    std::thread reader([&] { piped = WavBytesOf(fifo); });
    *written = write(fifo.string());
    if (!*written) {
      const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (unblock >= 0) ::close(unblock);
    }
    reader.join();
    return piped;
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

  bool captured = false;
  const std::vector<u8> piped = Piped([&](const std::string& fifo) { return Capture(wav, fifo, &reason); }, &captured);
  ASSERT_TRUE(captured) << reason;
  ASSERT_EQ(piped.size(), 44u + 16);
  EXPECT_EQ(std::vector<u8>(piped.begin(), piped.begin() + 4), std::vector<u8>(written.begin(), written.begin() + 4));
  EXPECT_EQ(WavWord(piped, 4), 0xFFFFFFFFu);
  EXPECT_EQ(WavWord(piped, 40), 0xFFFFFFFFu - 36);
  EXPECT_EQ(std::vector<u8>(piped.begin() + 44, piped.end()),
            std::vector<u8>(written.begin() + 44, written.begin() + 60));
  EXPECT_TRUE(wavfs::is_fifo(dir_ / "pipe"));
}

// A capture opened again after a reset goes on after what the program
// before wrote: a file's samples and cue points are copied first (one of
// other channels is written anew); a pipe kept open across the reset is
// written on, with no second header.
TEST_F(WavCaptureTest, ACaptureAfterAResetGoesOnAfterTheOneBefore) {
  const s16 more[6] = {5, -5, 6, -6, 7, -7};
  // Three more stereo frames, a cue point after the second.
  const auto goOn = [&](HostWavWriter& wav, const std::string& path, std::string* reason) {
    if (!wav.Open(path, 2, 32000, reason, "TEST_CAPTURE", true)) return false;
    wav.Write(more, 4);
    wav.Mark();
    wav.Write(more + 4, 2);
    return wav.Close(reason);
  };
  const struct {
    const char* name;
    u16 channelsBefore;
    std::vector<s16> samples;
    std::vector<u32> cues;
  } cases[] = {
      {"a capture before", 2, {1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6, 7, -7}, {2, 6}},
      {"a mono file", 1, {5, -5, 6, -6, 7, -7}, {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const wavfs::path file = dir_ / (std::string(c.name) + ".wav");
    HostWavWriter wav;
    std::string reason;
    ASSERT_TRUE(wav.Open(file.string(), c.channelsBefore, 32000, &reason)) << reason;
    const s16 before[8] = {1, -1, 2, -2, 3, -3, 4, -4};
    wav.Write(before, 4);
    wav.Mark();
    wav.Write(before + 4, 4);
    ASSERT_TRUE(wav.KeepForRestart(&reason)) << reason;
    ASSERT_TRUE(goOn(wav, file.string(), &reason)) << reason;
    const std::vector<u8> written = WavBytesOf(file);
    ASSERT_GE(written.size(), 44u + 2 * c.samples.size());
    EXPECT_EQ(WavWord(written, 40), 2 * c.samples.size());
    std::vector<s16> samples;
    for (std::size_t i = 0; i < c.samples.size(); ++i)
      samples.push_back(s16(written[44 + 2 * i] | written[45 + 2 * i] << 8));
    EXPECT_EQ(samples, c.samples);
    const std::size_t cue = 44 + 2 * c.samples.size();
    ASSERT_EQ(written.size(), cue + 12 + 24 * c.cues.size());
    std::vector<u32> cues;
    for (std::size_t i = 0; i < c.cues.size(); ++i) cues.push_back(WavWord(written, cue + 12 + 24 * i + 20));
    EXPECT_EQ(cues, c.cues);
  }

  HostWavWriter wav;
  std::string reason;
  bool captured = false;
  const std::vector<u8> piped = Piped(
      [&](const std::string& fifo) {
        if (!wav.Open(fifo, 2, 32000, &reason, "TEST_CAPTURE")) return false;
        const s16 before[4] = {1, -1, 2, -2};
        wav.Write(before, 4);
        return wav.KeepForRestart(&reason) && goOn(wav, fifo, &reason);
      },
      &captured);
  ASSERT_TRUE(captured) << reason;
  ASSERT_EQ(piped.size(), 44u + 20);
  EXPECT_EQ(WavWord(piped, 40), 0xFFFFFFFFu - 36);
  EXPECT_EQ(WavWord(piped, 44), 0xFFFF0001u);  // 1, -1
  EXPECT_EQ(WavWord(piped, 60), 0xFFF90007u);  // 7, -7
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
