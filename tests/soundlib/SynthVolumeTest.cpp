// Volume groups: group codes, linear fades by audio frame, end actions on
// the owning song, and immediate changes.
#include "soundlib/SynthVolume.h"

#include <vector>

#include "tests/soundlib/SynthCoreSupport.h"

namespace synthtest {
namespace {

struct SongCall {
  char action;
  u32 handle;
  bool operator==(const SongCall&) const = default;
};
std::vector<SongCall> g_songCalls;

class SynthVolumeTest : public SynthCoreFixture {
 protected:
  void SetUp() override {
    SynthCoreFixture::SetUp();
    SynthResetVolumeGroups();
    g_songCalls.clear();
    gSynthHooks.songStop = [](u32 h) { g_songCalls.push_back({'s', h}); };
    gSynthHooks.songPause = [](u32 h) { g_songCalls.push_back({'p', h}); };
    gSynthHooks.songSetTrackMask = [](u32 h, u32 a, u32 b) {
      if (a == 0 && b == 0) g_songCalls.push_back({'m', h});
    };
  }
  static f32 Gain(u32 g) { return gSynthVolumeGroups[g].gain; }
};

TEST_F(SynthVolumeTest, GroupCodesReachGroupsByKind) {
  for (u32 g = 0; g < 23; ++g) gSynthVolumeGroups[g].gain = 0.25f;
  SynthFadeGroups(127, 0, 255, 0, kSynthNoOwner);  // the master volume
  for (u32 g = 0; g < kSynthVolumeGroups; ++g) EXPECT_EQ(Gain(g), g >= 23 ? 1.0f : 0.25f) << g;

  SynthSetGroupKind(3, kSynthGroupSongKind2);
  SynthSetGroupKind(4, kSynthGroupSongKind3);
  const struct {
    u8 code;
    std::vector<u32> groups;
  } cases[] = {{253, {23, 24, 25, 26, 27, 28, 29, 30}},
               {254, {31}},
               {250, {3}},
               {251, {4}},
               {252, {3, 4}},
               {7, {7}},
               {21, {21}}};
  for (const auto& c : cases) {
    for (SynthVolumeGroup& g : gSynthVolumeGroups) g.gain = 0.5f;
    SynthFadeGroups(0, 0, c.code, 0, kSynthNoOwner);
    std::vector<u32> reached;
    for (u32 g = 0; g < kSynthVolumeGroups; ++g) {
      if (Gain(g) == 0.0f) reached.push_back(g);
    }
    EXPECT_EQ(reached, c.groups) << int{c.code};
  }
  // Kinds change only in a started library.
  gSynthConfig.initialised = 0;
  SynthSetGroupKind(5, kSynthGroupEffect);
  EXPECT_EQ(gSynthVolumeGroups[5].kind, kSynthGroupDirectOnly);
}

TEST_F(SynthVolumeTest, FadesMoveLinearlyAndEndOnTarget) {
  SynthFadeGroups(127, 1000, 31, kSynthFadeNone, kSynthNoOwner);
  EXPECT_EQ(gSynthFadeMask, 1u << 31);
  EXPECT_EQ(Gain(31), 0.0f);
  SynthFadeStep();
  EXPECT_EQ(Gain(31), 0.0f);  // the first frame starts from the start gain
  for (int frame = 2; frame <= 100; ++frame) SynthFadeStep();
  EXPECT_NEAR(Gain(31), 99.0f / 200.0f, 1e-4f);
  u32 frames = 100;
  while (gSynthFadeMask != 0 && frames < 300) {
    SynthFadeStep();
    ++frames;
  }
  EXPECT_EQ(Gain(31), 1.0f);
  EXPECT_NEAR(frames, 200u, 1u);

  SynthFadeGroups(0, 3, 31, kSynthFadeNone, kSynthNoOwner);  // rate 1.6667 a frame
  EXPECT_EQ(SynthIsGroupFadingDown(31), 1u);
  SynthFadeStep();
  EXPECT_EQ(Gain(31), 0.0f);
  EXPECT_EQ(gSynthFadeMask, 0u);
  EXPECT_EQ(SynthIsGroupFadingDown(31), 0u);
}

TEST_F(SynthVolumeTest, EndActionsReachTheOwningSong) {
  // An immediate change acts before returning.
  SynthFadeGroups(0, 0, 24, kSynthFadeStop, 0x51);
  EXPECT_EQ(g_songCalls, (std::vector<SongCall>{{'s', 0x51}}));
  g_songCalls.clear();
  // A fade acts when it ends; codes of 250 and up name no owner.
  SynthFadeGroups(0, 5, 25, kSynthFadePause, 0x52);
  SynthFadeGroups(0, 5, 253, kSynthFadeMute, 0x53);
  EXPECT_TRUE(g_songCalls.empty());
  SynthFadeGroups(0, 5, 26, kSynthFadeMute, 0x54);
  SynthFadeStep();
  EXPECT_EQ(g_songCalls, (std::vector<SongCall>{{'m', 0x54}}));
  EXPECT_EQ(gSynthVolumeGroups[25].owner, kSynthNoOwner);
}

TEST_F(SynthVolumeTest, RunningFadeOvertakesAnImmediateChange) {
  SynthFadeGroups(127, 1000, 5, kSynthFadeNone, kSynthNoOwner);
  for (int i = 0; i < 11; ++i) SynthFadeStep();
  SynthFadeGroups(64, 0, 5, kSynthFadeNone, kSynthNoOwner);
  EXPECT_EQ(Gain(5), 64.0f / 127.0f);
  SynthFadeStep();
  // From the fade's start gain (0) toward the new target, 11/200 of the way.
  EXPECT_NEAR(Gain(5), 64.0f / 127.0f * 11.0f / 200.0f, 1e-4f);
  EXPECT_EQ(SynthIsGroupFadingDown(5), 0u);  // kind 4: never reported
}

}  // namespace
}  // namespace synthtest
