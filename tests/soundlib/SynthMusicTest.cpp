// Music heard: the four streams the engine's music player allocates, two of
// them playing a stereo track from music files, refilled half a ring at a
// time by a test owner that answers the library's callback the way the
// player does (the "disc read" completes after the next output block).
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio/DSPAdpcm.h"
#include "soundlib/Synth.h"
#include "soundlib/SynthDSPVoice.h"
#include "tests/soundlib/SynthMixerSupport.h"
#include "tools/zmtool_tone.h"

namespace {

using namespace synthtest;

constexpr u32 kRing = 132384;
constexpr u32 kHalf = kRing / 2;
constexpr u32 kRingBytes = 75648;
constexpr u32 kHalfBytes = kRingBytes / 2;
constexpr u32 kRate = 44100;
constexpr u32 kFileSamples = 4 * kRate;

// A music file as `zmtool gen dsp` writes it for a sine tone.
std::vector<u8> MusicFile(double frequency, double amplitude) {
  return AdpcmWriteFile(AdpcmEncode(ZmToolTone("sine", frequency, amplitude, kRate, kFileSamples, 0), kRate));
}

struct Owner {
  u32 stream = kSynthNoStream;
  const std::vector<u8>* file = nullptr;
  u8* ring = nullptr;
  u32 readPosition = 0;  // bytes of frame data read so far
  u32 nextHalf = 0;
  bool reading = false;
  u32 destination = 0;
  u32 requests = 0;

  // Starts the "read" of the next half; its data arrive in Complete.
  void ScheduleRead() {
    destination = nextHalf != 0 ? kHalfBytes : 0;
    reading = true;
    nextHalf ^= 1;
  }
  void Complete() {
    if (!reading) return;
    reading = false;
    const u32 available = static_cast<u32>(file->size()) - kAdpcmFileHeaderBytes;
    const u32 count = readPosition < available ? std::min(kHalfBytes, available - readPosition) : 0;
    std::memset(ring + destination, 0, kHalfBytes);
    std::memcpy(ring + destination, file->data() + kAdpcmFileHeaderBytes + readPosition, count);
    readPosition += kHalfBytes;
    SynthStreamARAMUpdate(stream, destination == 0 ? 0 : kHalf, kHalf, 0, 0);
  }
};

Owner g_owners[4];

u32 Refill(u8*, u32 firstCount, u8*, u32 secondCount, void* user) {
  Owner* owner = static_cast<Owner*>(user);
  ++owner->requests;
  if (firstCount + secondCount < kHalf) return 0;
  owner->ScheduleRead();
  return kHalf;
}

// The Catmull-Rom value between d[i + 1] and d[i + 2] at fraction t.
double CubicAt(const std::vector<s16>& d, s64 i, double t) {
  const auto at = [&d](s64 k) { return k < 0 || k >= static_cast<s64>(d.size()) ? 0.0 : static_cast<double>(d[k]); };
  const double h0 = at(i), h1 = at(i + 1), h2 = at(i + 2), h3 = at(i + 3);
  return h1 + 0.5 * t * (h2 - h0 + t * (2 * h0 - 5 * h1 + 4 * h2 - h3 + t * (3 * (h1 - h2) + h3 - h0)));
}

class SynthMusicTest : public SynthMixerFixture {
 protected:
  // Plays a track for `blocks` output blocks; the capture is in g_heard.
  void Play(const std::vector<u8>& left, const std::vector<u8>& right, u32 blocks) {
    StartMixer();
    static Image rings[4];
    for (u32 i = 0; i < 4; ++i) {
      if (rings[i].data == nullptr) rings[i] = Place(std::vector<u8>(kRingBytes));
      std::memset(rings[i].data, 0, kRingBytes);
      g_owners[i] = Owner{};
      g_owners[i].ring = rings[i].data;
      g_owners[i].stream = SynthStreamAllocate(255, rings[i].data, kRing, kRate, 0, 64, 0, 0, 0, 0, 0x30001, Refill,
                                               &g_owners[i], nullptr);
      ASSERT_NE(g_owners[i].stream, kSynthNoStream);
    }
    SynthFadeGroups(127, 0, 255, 0, kSynthNoOwner);
    const std::vector<u8>* files[2] = {&left, &right};
    for (u32 i = 0; i < 2; ++i) {
      Owner& o = g_owners[i];
      o.file = files[i];
      o.ScheduleRead();
      o.Complete();  // the first half, before playback begins
      SynthStreamSetVolume(o.stream, 127, i == 0 ? 0 : 127, 0, 0, 0);
      SynthStreamSetRate(o.stream, kRate);
      SynthStreamSetADPCMInfo(o.stream, files[i]->data() + 28);
      ASSERT_EQ(SynthStreamStart(o.stream), 1u);
      o.ScheduleRead();  // the second half
    }
    for (u32 b = 0; b < blocks; ++b) {
      HostAudioStepBlocks(1);
      for (Owner& o : g_owners) o.Complete();
    }
  }
};

// Samples of one channel.
std::vector<s16> Channel(u32 channel) {
  std::vector<s16> out;
  for (u32 i = channel; i < g_heard.size(); i += 2) out.push_back(g_heard[i]);
  return out;
}

// The largest difference between a capture and the decoded tone resampled
// by the voice's pitch, with the onset found among the first samples.
s32 Mismatch(const std::vector<s16>& heard, const std::vector<s16>& decoded, u32 pitch, s32 gain) {
  u32 first = 0;
  while (first < heard.size() && heard[first] == 0) ++first;
  s32 best = 1 << 30;
  for (u32 onset = first > 8 ? first - 8 : 0; onset <= first; ++onset) {
    s32 worst = 0;
    for (u32 k = onset; k < heard.size() && worst < best; ++k) {
      // After output sample n the resampler has taken floor((n + 1) x pitch)
      // input samples and reads between the third and second last.
      const u64 position = u64{k - onset + 1} * pitch;
      const s64 taken = static_cast<s64>(position >> 16);
      const double v = CubicAt(decoded, taken - 4, static_cast<double>(position & 0xFFFF) / 65536.0);
      const s32 expected = static_cast<s32>(std::lround(v * 32767 / 32768 * gain / 32768));
      worst = std::max(worst, std::abs(heard[k] - expected));
    }
    best = std::min(best, worst);
  }
  return best;
}

TEST_F(SynthMusicTest, AStereoTrackHeardThroughTheRingRefills) {
  const std::vector<u8> left = MusicFile(441, 8000);
  const std::vector<u8> right = MusicFile(660, 6000);
  AdpcmSound sounds[2];
  std::string error;
  ASSERT_TRUE(AdpcmReadFile(left, &sounds[0], &error)) << error;
  ASSERT_TRUE(AdpcmReadFile(right, &sounds[1], &error)) << error;

  // 3.3 s: past the ring's wrap at 3 s into the first refilled half.
  constexpr u32 kBlocks = 660;
  Play(left, right, kBlocks);
  EXPECT_GE(g_owners[0].requests, 2u);
  // Two halves at the start, a refill at half the ring and one at the wrap.
  EXPECT_EQ(g_owners[0].readPosition, 4 * kHalfBytes);
  EXPECT_EQ(g_owners[2].requests, 0u);  // allocated, never started
  EXPECT_EQ(SynthCountActiveVoices(), 2u);

  const u32 pitch = 4096 * kRate / 32000 * 16;  // the 4.12 pitch as the mixer's 16.16
  for (u32 c = 0; c < 2; ++c) {
    const SynthStreamRecord& s = gSynthStreams.records[c];
    const SynthDSPVoice& r = gSynthDSPVoices[s.voice];
    EXPECT_EQ(r.gains[0][1 - c], 0) << c;  // hard left, hard right
    const std::vector<s16> heard = Channel(c);
    ASSERT_GE(heard.size(), kBlocks * 160u);
    // The cubic resampler against the same curve in double precision, and
    // the 16-bit products after it: a few LSB.
    EXPECT_LE(Mismatch(heard, AdpcmDecode(sounds[c]), pitch, r.gains[0][c]), 3) << c;
  }
  const std::vector<s16> first = g_heard;

  // A second run hears the same.
  TearDown();
  SetUp();
  Play(left, right, kBlocks);
  EXPECT_EQ(g_heard, first);
}

}  // namespace
