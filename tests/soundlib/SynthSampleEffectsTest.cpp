// The sample disc's effect sounds heard through the library and the host
// mixer, without the program: the project its spec (data/sample/loose) makes
// is pushed as the engine pushes it, and every effect number is started in
// turn. Each one sounds in the first block the output plays after it (20 ms
// later); a one-shot is silent again within its
// sample's length plus 50 ms, a loop still sounds after a second and is
// silent within 50 ms of its stop.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "soundlib/Synth.h"
#include "soundlib/SynthGains.h"
#include "tests/soundlib/SynthMixerSupport.h"

namespace {

using namespace synthtest;

constexpr u32 kEffectsFramesPerMs = 32;
constexpr u32 kEffectsBlockFrames = 160;  // 5 ms
constexpr u32 kEffectsCount = 35;

// The sample disc's sound project text, from the source tree (this file
// lies in tests/soundlib).
std::string SampleEffectsSpec() {
  const std::filesystem::path root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  std::ifstream in(root / "data/sample/loose/data/sound/zarmin.snd", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The left channel's swing (largest minus smallest) over frames
// [from, from + count): a stopped voice leaves a constant residue, which
// does not count as sound.
s32 EffectsSwing(u32 from, u32 count) {
  s32 lo = 32767, hi = -32768;
  for (u32 i = from; i < from + count && 2 * i < g_heard.size(); ++i) {
    lo = std::min<s32>(lo, g_heard[2 * i]);
    hi = std::max<s32>(hi, g_heard[2 * i]);
  }
  return hi < lo ? 0 : hi - lo;
}

constexpr s32 kEffectsSounding = 400;
constexpr s32 kEffectsSilent = 40;

// Steps the output until at least `frames` frames past `from` are heard.
void EffectsHearUntil(u32 from, u32 frames) {
  while (g_heard.size() / 2 < from + frames) HostAudioStepBlocks(1);
}

class SynthSampleEffectsTest : public SynthMixerFixture {};

TEST_F(SynthSampleEffectsTest, EveryEffectSoundsAndEndsInTime) {
  SndProjectFiles files;
  std::string error;
  ASSERT_TRUE(SndBuildProject("zarmin.snd", SampleEffectsSpec(), &files, &error)) << error;
  EXPECT_LT(files.sampleData.size(), 256u * 1024);
  const Project p(files);
  StartMixer();
  ASSERT_EQ(p.Push(0), 1u);
  SynthFadeGroups(127, 0, 255, 0, kSynthNoOwner);  // the master volume
  for (u32 n = 0; n < kEffectsCount; ++n) {
    SCOPED_TRACE("effect " + std::to_string(n));
    // Effect n plays sample n: its length and loop from the directory.
    const u8* entry = p.Entry(n);
    ASSERT_EQ(SynthRead16(entry), n);
    const u32 rate = SynthRead32(entry + 12) & 0xFFFFFF;
    const u32 length = SynthRead32(entry + 16) & 0xFFFFFF;
    const bool loops = SynthRead32(entry + 24) != 0;
    const u32 start = static_cast<u32>(g_heard.size() / 2);
    const u32 handle = SynthStartEffect(static_cast<u16>(n), 127, 64, 0);
    ASSERT_NE(handle, kSynthNoHandle);
    // It starts at once: the output plays four blocks behind the library,
    // so the block that begins 20 ms after the start sounds, and nothing
    // before it.
    EffectsHearUntil(start, 20 * kEffectsFramesPerMs + kEffectsBlockFrames);
    EXPECT_LE(EffectsSwing(start, 20 * kEffectsFramesPerMs), kEffectsSilent);
    EXPECT_GE(EffectsSwing(start + 20 * kEffectsFramesPerMs, kEffectsBlockFrames), kEffectsSounding)
        << "no sound in the block 20 ms after the start";
    u32 end = 0;
    if (loops) {
      EffectsHearUntil(start, 1000 * kEffectsFramesPerMs + kEffectsBlockFrames);
      EXPECT_GE(EffectsSwing(start + 1000 * kEffectsFramesPerMs, kEffectsBlockFrames), kEffectsSounding)
          << "the loop no longer sounds after 1 s";
      end = static_cast<u32>(g_heard.size() / 2);
      SynthStopEffect(handle);
    } else {
      end = start + static_cast<u32>(u64{length} * 32000 / rate);
    }
    // Silent from 50 ms after the sample's end or the stop, for 10 ms.
    EffectsHearUntil(end, 60 * kEffectsFramesPerMs);
    EXPECT_LE(EffectsSwing(end + 50 * kEffectsFramesPerMs, 10 * kEffectsFramesPerMs), kEffectsSilent)
        << (loops ? "still sounding 50 ms after the stop" : "still sounding 50 ms after the sample's end");
    EXPECT_EQ(SynthCheckEffect(handle), kSynthNoHandle);
  }
}

}  // namespace
