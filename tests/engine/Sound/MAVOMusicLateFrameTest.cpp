// The music plug-in over the real sound library and audio devices, with one
// audio frame that begins late, as frames do on the real clock when the
// audio thread is held up: the command-list builder then has no DSP time
// left, drops every voice and so takes the music's streams. The music must
// still go on to its next track rather than wait for good on streams that
// will never call again.
#include "engine/Sound/MAVOPluginMusic.h"
#include "engine/Sound/MAVOSoundManager.h"
#include "platform/audio/AudioHost.h"
#include "platform/os/OSHost.h"
#include "soundlib/SynthHooks.h"
#include "tests/engine/Sound/sound_test_support.h"
#include "tests/support/AudioProbe.h"
#include "tests/support/HooksGuard.h"
#include "tools/zmtool_snd.h"

namespace {

// Every frame the interface takes.
std::vector<s16> s_lateFrameHeard;

// The builder the mixer installed, and the lateness the fake clock adds to
// the next frame (once).
void (*s_lateFrameBuild)(u32, u32) = nullptr;
u32 s_lateFrameMicroseconds = 0;

void LateFrameBuild(u32 block, u32 microseconds) {
  const u32 late = s_lateFrameMicroseconds;
  s_lateFrameMicroseconds = 0;
  s_lateFrameBuild(block, microseconds + late);
}

class MusicLateFrameTest : public soundtest::SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    SndProjectFiles project;
    std::string error;
    ASSERT_TRUE(SndBuildProject("late.snd", soundtest::kBeepSoundSpec, &project, &error)) << error;
    disc.Write("data/sound/zarmin.proj", project.project);
    disc.Write("data/sound/zarmin.pool", project.pool);
    disc.Write("data/sound/zarmin.sdir", project.sampleDirectory);
    disc.Write("data/sound/zarmin.samp", project.sampleData);
    disc.Write("data/sound/script.txt", project.script);
    // Two tracks of two seconds: 440 Hz, then 660 Hz.
    disc.Write("MUSIC/AL.DSP", soundtest::DspTone(440, 64000));
    disc.Write("MUSIC/AR.DSP", soundtest::DspTone(440, 64000));
    disc.Write("MUSIC/BL.DSP", soundtest::DspTone(660, 64000));
    disc.Write("MUSIC/BR.DSP", soundtest::DspTone(660, 64000));
    // The real library on fresh devices, heard.
    gMAVOSoundLib = MAVOSoundLibraryDefaults();
    HostAudioReset();
    s_lateFrameHeard.clear();
    const HostAudioOutput output{[](const s16* frames, u32 count, void*) {
                                   s_lateFrameHeard.insert(s_lateFrameHeard.end(), frames, frames + 2 * count);
                                 },
                                 nullptr, nullptr, 0, nullptr};
    HostAudioSetOutput(&output);
  }
  void TearDown() override {
    delete top;
    top = nullptr;
    HostAudioSetOutput(nullptr);
    HostAudioReset();
    soundtest::InstallRecorder();
    SoundTest::TearDown();
  }
  // A frame of the tree, then one retrace of deterministic time, in which
  // the disc reads and the interface takes its blocks.
  void Step() {
    Frame();
    HostWaitStep();
  }
  // Whether the plug-in plays track `index` with both channels streaming.
  static bool Playing(CMAVOPluginMusic* music, u32 index) {
    u32 streaming = 0;
    for (u32 i = 0; i < kMAVOMusicStreamSlots; ++i)
      streaming += MAVOMusicStreamSlots()[i].state == MAVO_MUSIC_SLOT_PLAYING;
    return music->IsPlaying() != 0 && music->GetTrackIndex() == index && streaming == 2;
  }
};

TEST_F(MusicLateFrameTest, AFrameThatBeginsLateDropsTheMusicAndTheNextTrackPlays) {
  zmtest::HooksGuard<SynthLibraryHooks> hooks(gSynthHooks);
  Read(R"(class CMAVOSoundManager{ }
          class CMAVOKelGame{ node update class CMAVOPluginSFXListener{ } }
          class CMAVOPluginMusic{ name "music" enablestage 1 track "music\a.dsp" track "music\b.dsp" })");
  ASSERT_NE(gSynthHooks.buildCommandList, nullptr);
  s_lateFrameBuild = gSynthHooks.buildCommandList;
  gSynthHooks.buildCommandList = LateFrameBuild;
  auto* music = Named<CMAVOPluginMusic>("music");
  ASSERT_NE(music, nullptr);

  // Track a starts and plays for half a second.
  for (int frame = 0; frame < 60 && !Playing(music, 0); ++frame) Step();
  ASSERT_TRUE(Playing(music, 0));
  for (int i = 0; i < 30; ++i) Step();
  ASSERT_TRUE(Playing(music, 0));

  // The next audio frame begins 10 ms after its output interrupt: twice the
  // DSP's time for a frame, so every voice is dropped.
  s_lateFrameMicroseconds = 10000;
  const std::size_t lateAt = s_lateFrameHeard.size() / 2;
  Step();
  ASSERT_EQ(s_lateFrameMicroseconds, 0u) << "no audio frame ran";
  EXPECT_FALSE(Playing(music, 0));

  // The plug-in moves on to track b within a few frames, and it is heard.
  for (int frame = 0; frame < 30 && !Playing(music, 1); ++frame) Step();
  ASSERT_TRUE(Playing(music, 1)) << "the music stayed on its dropped track";
  const std::size_t bFrom = s_lateFrameHeard.size() / 2;
  for (int i = 0; i < 30; ++i) Step();
  const std::size_t bTo = s_lateFrameHeard.size() / 2;
  ASSERT_GT(bTo, bFrom + 8000);
  for (int channel = 0; channel < 2; ++channel) {
    const double b = zmtest::TonePower(s_lateFrameHeard, 2, channel, bFrom + 3200, bTo, 660);
    EXPECT_GT(b, 1e4) << "channel " << channel;
    EXPECT_GT(b, 100 * zmtest::TonePower(s_lateFrameHeard, 2, channel, bFrom + 3200, bTo, 440))
        << "channel " << channel;
    // Track a was heard before the late frame.
    EXPECT_GT(zmtest::TonePower(s_lateFrameHeard, 2, channel, lateAt - 8000, lateAt, 440), 1e4)
        << "channel " << channel;
  }
}

}  // namespace
