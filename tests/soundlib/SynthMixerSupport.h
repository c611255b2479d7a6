// The library started with its mixer, frame and command-list builder, with
// every output block the interface takes collected.
#pragma once

#include <vector>

#include "soundlib/SynthCommandList.h"
#include "soundlib/SynthFrame.h"
#include "soundlib/SynthMacro.h"
#include "soundlib/SynthMixer.h"
#include "soundlib/SynthUpdate.h"
#include "soundlib/SynthVoiceBlock.h"
#include "soundlib/SynthVolume.h"
#include "tests/soundlib/SynthTestSupport.h"

namespace synthtest {

// Macro 1 holds a looping 1000 Hz sine (sample 10) until key-off and then
// releases it.
inline const char* const kSynthHeldSine = R"(
macro 1
  cmd 0x10 b1b2=10
  cmd 0x04 b2=1 b4b5=0xFFFF
  cmd 0x12
  cmd 0x04 b0=1 b4b5=0xFFFF
  cmd 0x00
sample 10 format=2 rate=32000 key=60 wave=sine frequency=1000 amplitude=16000 length=3200 loop=0:3200
)";

// Interleaved left, right frames of every block taken.
inline std::vector<s16> g_heard;

class SynthMixerFixture : public SynthFixture {
 protected:
  void SetUp() override {
    SynthFixture::SetUp();
    SynthInstallMixerHooks();
    g_heard.clear();
    const HostAudioOutput output{
        [](const s16* frames, u32 count, void*) { g_heard.insert(g_heard.end(), frames, frames + 2 * count); }, nullptr,
        nullptr, 0, nullptr};
    HostAudioSetOutput(&output);
  }
  void TearDown() override {
    HostAudioSetOutput(nullptr);
    gSynthHooks = SynthLibraryHooks{};
    SynthFixture::TearDown();
  }
  // Started, with the first block's interrupt taken.
  void StartMixer() {
    Start();
    HostAudioRunPending();
  }
  static std::vector<s16> Left(u32 from = 0) {
    std::vector<s16> left;
    for (u32 i = 2 * from; i < g_heard.size(); i += 2) left.push_back(g_heard[i]);
    return left;
  }
};

}  // namespace synthtest
