// Shared fixtures of the sound library tests: the audio devices started
// afresh in deterministic time, allocation hooks over an OS heap (with a
// failure switch), images placed in main memory, and sound projects made by
// zmtool's generator.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/AudioHost.h"
#include "platform/audio/ai.h"
#include "platform/audio/ar.h"
#include "platform/audio/arq.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "soundlib/SynthARAM.h"
#include "soundlib/SynthData.h"
#include "soundlib/SynthDirectory.h"
#include "soundlib/SynthGroup.h"
#include "soundlib/SynthHooks.h"
#include "soundlib/SynthInit.h"
#include "tools/zmtool_snd.h"

namespace synthtest {

inline OSHeapHandle Heap() {
  static const OSHeapHandle heap = [] {
    OSInit();
    u8* lo = static_cast<u8*>(OSGetArenaLo());
    u8* hi = lo + (64u << 20);
    void* start = OSInitAlloc(lo, hi, 1);
    OSSetArenaLo(hi);
    return OSCreateHeap(start, hi);
  }();
  return heap;
}

// Allocation number `failAt` (from 0) fails; -1: none fails.
inline int g_allocFailAt = -1;
inline int g_allocCount = 0;
inline void* TestAlloc(u32 size) {
  if (g_allocCount++ == g_allocFailAt) return nullptr;
  return OSAllocFromHeap(Heap(), size);
}
inline void TestFree(void* block) { OSFreeToHeap(Heap(), block); }

inline bool InterruptsEnabled() {
  const BOOL level = OSDisableInterrupts();
  OSRestoreInterrupts(level);
  return level != FALSE;
}

// An image in main memory (where transfers can read it), exactly as long as
// its bytes.
struct Image {
  u8* data = nullptr;
  u32 size = 0;
};
inline Image Place(const std::vector<u8>& bytes) {
  Image image;
  image.size = static_cast<u32>(bytes.size());
  image.data = static_cast<u8*>(OSAllocFromHeap(Heap(), image.size + 32));
  if (!bytes.empty()) std::memcpy(image.data, bytes.data(), bytes.size());
  return image;
}

inline SndProjectFiles Generate(const std::string& spec) {
  SndProjectFiles files;
  std::string error;
  EXPECT_TRUE(SndBuildProject("test.snd", spec, &files, &error)) << error;
  return files;
}

// A generated project in main memory.
struct Project {
  Image project, pool, directory, samples;
  explicit Project(const SndProjectFiles& files)
      : project(Place(files.project)),
        pool(Place(files.pool)),
        directory(Place(files.sampleDirectory)),
        samples(Place(files.sampleData)) {}
  u32 Push(u16 group) const {
    return SynthPushGroup(project.data, project.size, group, samples.data, samples.size, directory.data, directory.size,
                          pool.data, pool.size);
  }
  u8* Entry(u32 index) const { return directory.data + 32 * index; }
};

class SynthFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Heap();
    ASSERT_EQ(HostGetClockMode(), HostClockMode::Deterministic);
    ResetDevices();
    gSynthHooks = SynthLibraryHooks{};
    gSynthConfig = SynthConfig{};
    gSynthMask = SynthMaskState{};
    g_allocFailAt = -1;
    g_allocCount = 0;
    const SynthAllocHooks hooks{TestAlloc, TestFree};
    SynthSetAllocHooks(&hooks);
  }
  void TearDown() override {
    HostAudioSetManualBlocks(false);
    HostAudioReset();
  }
  // The devices as the engine finds them before it starts the library (the
  // DSP boots only the first task it is given).
  static void ResetDevices() {
    HostAudioReset();
    HostAudioKeepLogs(true);
    HostAudioSetManualBlocks(true);
    ARInit(nullptr, 0);
    ARQInit();
    AIInit(nullptr);
  }
  // The library started as the engine starts it, on fresh devices.
  void Start(u32 aramSize = 0x800000) {
    ResetDevices();
    ASSERT_EQ(SynthInit(64, 0, 64, 1, 0, aramSize), 0);
  }
};

}  // namespace synthtest
