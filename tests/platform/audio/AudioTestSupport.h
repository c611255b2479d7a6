// Shared fixtures of the audio device and mixer tests: main memory carved
// from the top of the arena, big-endian writers, and builders for voice
// blocks and command lists in the layout the sound library writes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/audio/AudioHost.h"
#include "platform/audio/DSPMixer.h"
#include "platform/audio/ar.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"

namespace audiotest {

inline void Put16(u8* p, u16 v) {
  p[0] = static_cast<u8>(v >> 8);
  p[1] = static_cast<u8>(v);
}
inline void Put32(u8* p, u32 v) {
  Put16(p, static_cast<u16>(v >> 16));
  Put16(p + 2, static_cast<u16>(v));
}
inline u16 Get16(const u8* p) { return static_cast<u16>(p[0] << 8 | p[1]); }
inline u32 Get32(const u8* p) { return u32{Get16(p)} << 16 | Get16(p + 2); }

// Bump allocation of zeroed, 32-byte aligned main memory.
class MainMemory {
 public:
  void Reset() {
    next_ = static_cast<u8*>(OSGetArenaHi()) - kBytes;
    end_ = next_ + kBytes;
  }
  u8* Alloc(u32 bytes) {
    u8* p = next_;
    next_ += (bytes + 31) & ~31u;
    EXPECT_LE(next_, end_);
    std::memset(p, 0, bytes);
    return p;
  }
  u32 AllocAddress(u32 bytes) { return HostMemAddress(Alloc(bytes)); }

 private:
  static constexpr u32 kBytes = 8u << 20;
  u8* next_ = nullptr;
  u8* end_ = nullptr;
};

// A voice block with its update list and work area; words by index.
struct Voice {
  u8* block = nullptr;
  u8* updates = nullptr;
  u8* work = nullptr;
  u32 address = 0;
  int counts[5] = {};
  std::vector<std::pair<u16, u16>> entries[5];

  void Create(MainMemory& memory) {
    block = memory.Alloc(kMixerVoiceBlockBytes);
    updates = memory.Alloc(kMixerUpdateListBytes);
    work = memory.Alloc(kMixerWorkAreaBytes);
    address = HostMemAddress(block);
    Put32(block + 4, address);
    Put32(block + 56, HostMemAddress(work));
    Put32(block + 78, HostMemAddress(updates));
    Set(7, 1);           // voice on
    Set(50, 0x7FFF);     // envelope level
    Set32(83, 0x10000);  // ratio 1.0
    Set(4, 2);           // no resampling
  }
  void Set(int word, u16 v) { Put16(block + 2 * word, v); }
  void Set32(int word, u32 v) { Put32(block + 2 * word, v); }
  u16 Get(int word) const { return Get16(block + 2 * word); }
  u32 Get32Word(int word) const { return Get32(block + 2 * word); }
  void Link(const Voice& next) { Put32(block, next.address); }

  // PCM16 sample at audio-RAM byte address a, `length` samples, looping
  // from `loopStart` when loopLength > 0, else ending on `silence` (a byte
  // address of zeros).
  void Pcm16(u32 a, u32 length, u32 loopStart, u32 loopLength, u32 silence) {
    Set(56, 10);
    Set(79, 2048);
    Set32(61, a / 2);
    if (loopLength > 0) {
      Set(55, 1);
      Set32(57, a / 2 + loopStart);
      Set32(59, a / 2 + loopStart + loopLength - 1);
    } else {
      Set(55, 0);
      Set32(57, silence / 2);
      Set32(59, a / 2 + length);
    }
  }
  void Update(int subFrame, u16 index, u16 value) { entries[subFrame].push_back({index, value}); }
  // Writes the update list and its counts.
  void CommitUpdates() {
    int at = 0;
    for (int k = 0; k < 5; ++k) {
      Set(34 + k, static_cast<u16>(entries[k].size()));
      for (auto [index, value] : entries[k]) {
        Put16(updates + 4 * at, index);
        Put16(updates + 4 * at + 2, value);
        ++at;
      }
      entries[k].clear();
    }
  }
};

// A command list in one chunk.
struct CommandList {
  std::vector<u16> words;
  void Cmd(u16 code) { words.push_back(code); }
  void Addr(u32 a) {
    words.push_back(static_cast<u16>(a >> 16));
    words.push_back(static_cast<u16>(a));
  }
  void Studio(u32 block) { Cmd(0), Addr(block); }
  void Input(u32 buffer, u16 l, u16 r, u16 s) { Cmd(1), Addr(buffer), words.insert(words.end(), {l, r, s}); }
  void Voices(u32 first) { Cmd(2), Addr(first), Cmd(3); }
  void StudioEnd(u32 mainBuffer) { Cmd(6), Addr(mainBuffer); }
  void Final(u32 work, const std::vector<u32>& mains, u32 out) {
    Cmd(17), Addr(work);
    for (u32 m : mains) Cmd(9), Addr(m);
    Cmd(14), Addr(work), Addr(out), Cmd(15);
  }
  // Copies the list into main memory; returns its address.
  u32 Place(MainMemory& memory) const {
    u8* p = memory.Alloc(static_cast<u32>(words.size() * 2));
    for (std::size_t i = 0; i < words.size(); ++i) Put16(p + 2 * i, words[i]);
    return HostMemAddress(p);
  }
  u32 Bytes() const { return static_cast<u32>(words.size() * 2); }
};

// Starts the devices afresh for each test, in deterministic time.
class AudioFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    OSInit();
    ASSERT_EQ(HostGetClockMode(), HostClockMode::Deterministic);
    HostAudioReset();
    HostAudioKeepLogs(true);
    ARInit(nullptr, 0);
    memory.Reset();
  }
  void TearDown() override {
    HostAudioSetOutput(nullptr);
    HostAudioReset();
  }

  // The 160 stereo frames of an output block as host samples.
  static std::vector<s16> Left(const u8* out) {
    std::vector<s16> v(kMixerFrameSamples);
    for (u32 n = 0; n < kMixerFrameSamples; ++n) v[n] = static_cast<s16>(Get16(out + 4 * n));
    return v;
  }
  static std::vector<s16> Right(const u8* out) {
    std::vector<s16> v(kMixerFrameSamples);
    for (u32 n = 0; n < kMixerFrameSamples; ++n) v[n] = static_cast<s16>(Get16(out + 4 * n + 2));
    return v;
  }

  MainMemory memory;
};

}  // namespace audiotest
