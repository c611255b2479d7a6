// A scripted scene heard: the program runs headless on a data root made by
// the generators (a sound project with a 1 kHz effect, its sound-name
// script, and a track whose left file holds 440 Hz and right file 660 Hz)
// and captures its sound output. The music plays on its side, the effect in
// the middle; two runs write the same bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio/DSPAdpcm.h"
#include "tests/engine/Sound/sound_test_support.h"
#include "tests/support/AudioProbe.h"
#include "tests/support/ScriptRoot.h"
#include "tests/tools/CommandLineSupport.h"
#include "tools/zmtool_snd.h"
#include "tools/zmtool_tone.h"

namespace {

const std::string kHeardProgram = ZM_TEST_ZARMINDALE;

// The manager, a listener, the music plug-in and the effect's producer (a
// music plug-in whose track is named like the effect its "sfx" line looked
// up before its first update, so it plays that effect).
const char* const kHeardScene = R"(
class CMAVOResourceManager{ }
class CMAVOSoundManager{ mastervolume 1.0, 1.0 }
class CMAVOKelGame{ name "camera" node update
  class CMAVOPluginSFXListener{ distancefactor 1 }
}
class CMAVOKelGame{ name "radio" node position 3, 0, 0 update
  class CMAVOPluginMusic{ name "music" enablestage 1 track "music\song.wav" }
  class CMAVOPluginMusic{ enablestage 1 sfx "beep" track "beep" volume 0.5 }
}
)";

std::string HeardBytes(const std::vector<u8>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string HeardDspTone(double frequency) {
  constexpr u32 kRate = 32000;
  return HeardBytes(AdpcmWriteFile(AdpcmEncode(ZmToolTone("sine", frequency, 12000.0, kRate, 2 * kRate, 1), kRate)));
}

bool HeardReadFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

// The power of one frequency in a channel from frame `from` on, per sample.
double HeardPower(const std::vector<s16>& stereo, int channel, std::size_t from, double frequency) {
  return zmtest::TonePower(stereo, 2, channel, from, stereo.size() / 2, frequency);
}

TEST(SoundHeard, SceneWithMusicAndAnEffect) {
  ProgramFolder folder;
  SndProjectFiles project;
  std::string error;
  ASSERT_TRUE(SndBuildProject("heard.snd", soundtest::kBeepSoundSpec, &project, &error)) << error;
  folder.Write("disc/data/sound/zarmin.proj", HeardBytes(project.project));
  folder.Write("disc/data/sound/zarmin.pool", HeardBytes(project.pool));
  folder.Write("disc/data/sound/zarmin.sdir", HeardBytes(project.sampleDirectory));
  folder.Write("disc/data/sound/zarmin.samp", HeardBytes(project.sampleData));
  folder.Write("disc/data/sound/script.txt", project.script);
  folder.Write("disc/music/songL.dsp", HeardDspTone(440));
  folder.Write("disc/music/songR.dsp", HeardDspTone(660));
  const std::vector<std::string> scene = zmtest::WriteScene(folder, "scene.kec", kHeardScene);

  std::string captures[2];
  for (int run = 0; run < 2; ++run) {
    const std::string wav = "heard" + std::to_string(run) + ".wav";
    std::vector<std::string> args = scene;
    args.insert(args.end(), {"--audio-wav", wav, "--frames", "60"});
    const ProgramRun result = folder.Run(kHeardProgram, args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_TRUE(HeardReadFile(folder.Path(wav), &captures[run]));
  }
  EXPECT_TRUE(captures[0] == captures[1]);

  const std::vector<s16> samples = zmtest::WavSamples(captures[0]);
  const std::size_t frames = samples.size() / 2;
  ASSERT_GT(frames, 16000u);      // at least half a second
  const std::size_t from = 6400;  // past the start-up
  const double left440 = HeardPower(samples, 0, from, 440), right440 = HeardPower(samples, 1, from, 440);
  const double left660 = HeardPower(samples, 0, from, 660), right660 = HeardPower(samples, 1, from, 660);
  const double left1k = HeardPower(samples, 0, from, 1000), right1k = HeardPower(samples, 1, from, 1000);
  EXPECT_GT(left440, 1e4);
  EXPECT_GT(right660, 1e4);
  EXPECT_GT(left1k, 1e4);
  EXPECT_GT(right1k, 1e4);
  EXPECT_GT(left440, 100 * right440);
  EXPECT_GT(right660, 100 * left660);
  EXPECT_LT(left1k, 4 * right1k);
  EXPECT_LT(right1k, 4 * left1k);
}

}  // namespace
