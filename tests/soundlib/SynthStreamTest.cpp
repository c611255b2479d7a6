// Streamed voices: allocation, start and stop, the service that follows the
// play position and asks the owner for data, linked streams, lost voices and
// the output mode.
#include <vector>

#include "soundlib/Synth.h"
#include "soundlib/SynthDSPVoice.h"
#include "tests/soundlib/SynthMixerSupport.h"

namespace {

using namespace synthtest;

// One recorded call of the owner's callback. The defaulted comparison looks at pointers and
// counts, not at the bytes behind them, so an expected call names an exact place in the ring.
struct Call {
  u8* first;
  u32 firstCount;
  u8* second;
  u32 secondCount;
  void* user;
  bool operator==(const Call&) const = default;
};
std::vector<Call> g_calls;
u32 g_supply = 0;  // samples each call reports; ~0: all offered

// Stands in for the owner: it notes what was offered and answers with g_supply, so a test decides
// how far the write position may move. With 0 the owner supplies nothing.
u32 Record(u8* first, u32 firstCount, u8* second, u32 secondCount, void* user) {
  g_calls.push_back({first, firstCount, second, secondCount, user});
  return g_supply == ~0u ? firstCount + secondCount : g_supply;
}

int g_user = 0;

class SynthStreamTest : public SynthMixerFixture {
 protected:
  void SetUp() override {
    SynthMixerFixture::SetUp();
    StartMixer();
    SynthStreamInit();
    // The recorder is global and would otherwise carry calls and the answer over from the test
    // before.
    g_calls.clear();
    g_supply = 0;
  }

  // A ring of `samples` filled with a byte pattern, in main memory.
  static Image Ring(u32 samples, bool adpcm) {
    // The byte count is rounded up to whole 32-byte blocks, so 1000 PCM samples give 2016 bytes,
    // not 2000.
    std::vector<u8> bytes(SynthStreamRingBytes(samples, adpcm));
    // Since 7 is odd, 256 bytes in a row all differ. A copy landing a block too early or too late
    // therefore shows in a comparison.
    for (u32 i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<u8>(i * 7 + 3);
    return Place(bytes);
  }
  // The address of g_user comes back as the last field of each recorded Call. Unless flags hold
  // kSynthStreamNoAutoStart, the stream takes a voice at once.
  static u32 Allocate(const Image& ring, u32 samples, u32 flags, u8 pan = 64, u8 span = 0) {
    return SynthStreamAllocate(100, ring.data, samples, 44100, 127, pan, span, 0, 0, 0, flags, Record, &g_user,
                               nullptr);
  }
  // Free records are skipped so that an id left in one cannot match. When nothing matches, the
  // test is marked as failed and record 0 is returned only so that there is something to refer to.
  static SynthStreamRecord& S(u32 id) {
    for (SynthStreamRecord& s : gSynthStreams.records) {
      if (s.state != kSynthStreamFree && s.id == id) return s;
    }
    ADD_FAILURE() << "no stream " << id;
    return gSynthStreams.records[0];
  }
  // Runs the service now, whatever its countdown.
  static void ServiceNow() {
    // The service works only when its countdown has run out, so clearing it saves stepping through
    // idle calls.
    gSynthStreams.countdown = 0;
    SynthStreamService();
  }
  // The stream's DSP voice playing at `samples` into its ring.
  static void PlayAt(const SynthStreamRecord& s, u32 samples) {
    SynthDSPVoice& r = gSynthDSPVoices[s.voice];
    r.state = kSynthDSPPlaying;
    const u32 a = r.sample.address;
    // ADPCM positions count nibbles: a 14-sample frame takes 16, the first 2 being its header.
    // Sample 145 is frame 10, sample 5, so 160 + 2 + 5 = 167 nibbles past the start. PCM positions
    // count 16-bit words, hence half the byte address. The stream's own format code is 1 for
    // ADPCM, while its DSP voice uses 4.
    r.position = s.format == 1 ? 2 * a + 16 * (samples / 14) + 2 + samples % 14 : a / 2 + samples;
  }
  static std::vector<u8> ReadBlock(const SynthStreamRecord& s, u32 offset, u32 bytes) {
    // Queued transfers must finish first, or the read would return what the block held before
    // them.
    HostAudioRunPending();
    std::vector<u8> out(bytes);
    HostARRead(SynthStreamBlockAddress(s.block) + offset, out.data(), bytes);
    return out;
  }
};

TEST_F(SynthStreamTest, RingBytes) {
  const struct {
    u32 samples;
    bool adpcm;
    // ADPCM takes 8 bytes per started frame of 14 samples and the sum is rounded up to 32. So 57
    // samples make 5 frames, 40 bytes, and a ring of 64.
    u32 bytes;
  } cases[] = {{132384, true, 75648}, {1000, false, 2016}, {14, true, 32}, {15, true, 32},
               {57, true, 64},        {16, false, 32},     {0, false, 0}};
  for (const auto& c : cases) EXPECT_EQ(SynthStreamRingBytes(c.samples, c.adpcm), c.bytes) << c.samples;
}

TEST_F(SynthStreamTest, AllocationAndItsFailures) {
  const Image ring = Ring(1000, false);
  // The level is kept to show later that a failed allocation gives back all it took.
  const u32 top = gSynthARAM.streamTop;
  // A ring of 0 samples is refused before anything is taken.
  EXPECT_EQ(Allocate(ring, 0, 0), kSynthNoStream);
  EXPECT_EQ(gSynthARAM.streamTop, top);

  // No voice for the start at allocation: the record and the block go back.
  gSynthConfig.suspended = 1;
  // While the library is suspended no voice can be had, so a stream that starts at allocation
  // fails after its record and block were already taken.
  EXPECT_EQ(Allocate(ring, 1000, 0), kSynthNoStream);
  EXPECT_EQ(gSynthARAM.streamTop, top);
  gSynthConfig.suspended = 0;
  for (const SynthStreamRecord& s : gSynthStreams.records) EXPECT_EQ(s.state, kSynthStreamFree);

  // This stream stays prepared and holds no voice; the next one starts at once. That is why one
  // active voice is counted below.
  const u32 a = Allocate(ring, 1000, kSynthStreamNoAutoStart);
  const u32 b = Allocate(ring, 1000, 0);
  EXPECT_EQ(a, 1u);  // the failed allocation had taken id 0
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(S(a).state, kSynthStreamPrepared);
  EXPECT_EQ(S(b).state, kSynthStreamStarting);
  // Blocks are handed out downwards from the stream top, 2016 bytes for each ring, so the second
  // lies at 4032 below it.
  EXPECT_EQ(SynthStreamBlockAddress(S(a).block), top - 2016);
  EXPECT_EQ(SynthStreamBlockAddress(S(b).block), top - 4032);
  EXPECT_EQ(gSynthVoices[S(b).voice].reserved, 1);
  EXPECT_EQ(SynthCountActiveVoices(), 1u);

  // No audio-RAM block: refused, and the counter moves past ids in use.
  EXPECT_EQ(SynthStreamAllocate(1, ring.data, 0x7FFFFFFF, 1, 0, 0, 0, 0, 0, 0, 0, Record, nullptr, nullptr),
            kSynthNoStream);
  // Ids 1 and 2 are still in use, so the counter has to step over both and gives 3.
  gSynthStreams.idCounter = 1;
  EXPECT_EQ(Allocate(ring, 1000, kSynthStreamNoAutoStart), 3u);
  // This value is the failure result and must not be given out as an id; the counter moves on to
  // 0.
  gSynthStreams.idCounter = kSynthNoStream;
  EXPECT_EQ(Allocate(ring, 1000, kSynthStreamNoAutoStart), 0u);
}

TEST_F(SynthStreamTest, ServiceRunsOnTheFirstFrameThenEveryFourth) {
  const Image ring = Ring(1000, false);
  const u32 a = Allocate(ring, 1000, 0);
  // The first call after the init does its work at once and sets the countdown for the calls that
  // follow.
  SynthStreamService();
  EXPECT_EQ(S(a).state, kSynthStreamRunning);
  const u32 b = Allocate(ring, 1000, 0);
  std::vector<u8> states;
  // Stream b arrived just after a working call, so three calls leave it starting (1) and the
  // fourth makes it running (2).
  for (int i = 0; i < 5; ++i) {
    SynthStreamService();
    states.push_back(S(b).state);
  }
  EXPECT_EQ(states, (std::vector<u8>{1, 1, 1, 2, 2}));

  // The audio frame calls it.
  SynthStreamInit();
  // The init before this restarted the countdown, so the single block stepped next is enough to
  // reach the service.
  const u32 c = Allocate(ring, 1000, 0);
  HostAudioStepBlocks(1);
  EXPECT_EQ(S(c).state, kSynthStreamRunning);
}

TEST_F(SynthStreamTest, StartingVoicePlaysTheRingInALoop) {
  struct Case {
    u32 flags;
    u32 samples;
    u8 format;
  };
  for (const Case& c : {Case{0, 1000, 2}, Case{kSynthStreamADPCM | kSynthStreamOwnerUploads, 1400, 4}}) {
    SynthStreamInit();
    const Image ring = Ring(c.samples, c.format == 4);
    // Automatic start is held off so that the new rate is in place before the voice is set up.
    const u32 id = Allocate(ring, c.samples, c.flags | kSynthStreamNoAutoStart, 30, 0);
    SynthStreamSetRate(id, 48000);
    ASSERT_EQ(SynthStreamStart(id), 1u);
    EXPECT_EQ(SynthStreamStart(id), 1u);  // already started
    // One ADPCM frame of 14 samples from the ring's start; the second stretch is empty.
    SynthStreamARAMUpdate(id, 0, 14, 0, 0);
    ServiceNow();
    const SynthStreamRecord& s = S(id);
    const SynthDSPVoice& r = gSynthDSPVoices[s.voice];
    EXPECT_EQ(s.state, kSynthStreamRunning);
    EXPECT_EQ(r.sampleId, 0xFFFF);
    EXPECT_EQ(r.owner, gSynthVoices[s.voice].id);
    EXPECT_EQ(r.sample.format, c.format);
    // The top byte holds the key, 0x40 being 64, and the bits below it hold the rate.
    EXPECT_EQ(r.sample.rateAndKey, 48000u | 0x40000000u);
    EXPECT_EQ(r.sample.address, SynthStreamBlockAddress(s.block));
    EXPECT_EQ(r.sample.length, c.samples);
    EXPECT_EQ(r.sample.loopStart, 0u);
    // The loop covers the whole ring from sample 0, so the voice wraps round instead of running
    // out.
    EXPECT_EQ(r.sample.loopLength, c.samples);
    EXPECT_EQ(r.pitch[r.pitchSent], 6144u * 16);  // 4096 * 48000 / 32000
    EXPECT_GT(r.gains[0][0], r.gains[0][1]);      // pan 30: left of centre
    EXPECT_EQ(r.studio, 0);
    if (c.format == 4) {
      // The predictor byte read from the ring's first frame, in both places.
      EXPECT_EQ(r.predictor, ring.data[0]);
      // Byte 2 serves the start and byte 3 the loop. Both need the same value because the loop
      // returns to the ring's first frame.
      EXPECT_EQ(s.adpcmInfo[2], ring.data[0]);
      EXPECT_EQ(s.adpcmInfo[3], ring.data[0]);
      EXPECT_EQ(r.sample.adpcmInfo, s.adpcmInfo);
    } else {
      // Without flag 17 the whole ring went to audio RAM.
      EXPECT_EQ(ReadBlock(s, 0, 2016), std::vector<u8>(ring.data, ring.data + 2016));
    }
  }
}

// The owner is offered the samples between the write position and the play position. Where that
// range crosses the ring's end it is split in two, and the write position then moves by what the
// owner supplied, at most what was offered.
TEST_F(SynthStreamTest, CallbackStretchesAndTheWritePosition) {
  const Image ring = Ring(1000, false);
  u8* const r = ring.data;
  const struct {
    u32 write;
    u32 play;
    u32 supply;
    // Pointers are in bytes and counts in 16-bit samples, so write position 100 gives r + 200.
    // From 900 to 50 there are 100 samples to the end and 50 from the start.
    std::vector<Call> calls;
    // The new position wraps with the ring: 900 + 120 = 1020 becomes 20. When play equals write
    // nothing is due and no call is made.
    u32 writeAfter;
  } cases[] = {
      {100, 100, ~0u, {}, 100},
      {100, 300, ~0u, {{r + 200, 200, nullptr, 0, &g_user}}, 300},
      {100, 300, 50, {{r + 200, 200, nullptr, 0, &g_user}}, 150},
      {100, 300, 0, {{r + 200, 200, nullptr, 0, &g_user}}, 100},
      {100, 300, 5000, {{r + 200, 200, nullptr, 0, &g_user}}, 300},  // more than offered
      {900, 50, ~0u, {{r + 1800, 100, r, 50, &g_user}}, 50},
      {900, 50, 120, {{r + 1800, 100, r, 50, &g_user}}, 20},
      {900, 0, ~0u, {{r + 1800, 100, nullptr, 0, &g_user}}, 0},
  };
  for (const auto& c : cases) {
    SynthStreamInit();
    const u32 id = Allocate(ring, 1000, 0);
    ServiceNow();
    SynthStreamRecord& s = S(id);
    // The positions are set by hand after the first service has made the voice run, so each row is
    // independent of what that service did.
    s.write = c.write;
    PlayAt(s, c.play);
    g_calls.clear();
    g_supply = c.supply;
    ServiceNow();
    EXPECT_EQ(g_calls, c.calls) << c.write << " " << c.play << " " << c.supply;
    EXPECT_EQ(s.write, c.writeAfter) << c.write << " " << c.play << " " << c.supply;
  }
}

TEST_F(SynthStreamTest, SuppliedStretchesGoToAudioRAM) {
  const Image ring = Ring(1000, false);
  const u32 id = Allocate(ring, 1000, 0);
  ServiceNow();
  SynthStreamRecord& s = S(id);
  // The upload made at the start must land before the block is zeroed, or it would overwrite the
  // zeros.
  HostAudioRunPending();
  const std::vector<u8> zeros(2016, 0);
  HostARWrite(SynthStreamBlockAddress(s.block), zeros.data(), 2016);
  s.write = 900;
  PlayAt(s, 50);
  g_supply = 120;  // wraps: 100 samples at the end, 20 from the start
  ServiceNow();
  const std::vector<u8> block = ReadBlock(s, 0, 2016);
  // Whole 32-byte blocks around [1800, 2000) and [0, 40).
  EXPECT_EQ(std::vector<u8>(block.begin() + 1792, block.end()), std::vector<u8>(ring.data + 1792, ring.data + 2016));
  // The 20 wrapped samples are 40 bytes, which round up to two blocks of 32. At the other end,
  // 1800 rounds down to 1792. Everything between must still be zero.
  EXPECT_EQ(std::vector<u8>(block.begin(), block.begin() + 64), std::vector<u8>(ring.data, ring.data + 64));
  EXPECT_EQ(std::vector<u8>(block.begin() + 64, block.begin() + 1792), std::vector<u8>(1728, 0));
}

TEST_F(SynthStreamTest, AdpcmFollowsWholeFramesAndRereadsThePredictor) {
  const Image ring = Ring(1400, true);
  const u32 id = Allocate(ring, 1400, kSynthStreamADPCM);
  ServiceNow();
  SynthStreamRecord& s = S(id);
  PlayAt(s, 145);  // 10 frames and 5 samples
  g_supply = ~0u;
  // Changed in main memory only after the start, so the new value can reach the voice only if the
  // service reads the byte again.
  ring.data[0] = 0x47;
  ServiceNow();
  ASSERT_EQ(g_calls.size(), 1u);
  // The 5 samples of the unfinished frame are held back: 10 x 14 = 140. The 10 frames are 80
  // bytes, copied as 96.
  EXPECT_EQ(g_calls[0].firstCount, 140u);
  EXPECT_EQ(s.write, 140u);
  EXPECT_EQ(gSynthDSPVoices[s.voice].predictor, 0x47);
  EXPECT_EQ(ReadBlock(s, 0, 96), std::vector<u8>(ring.data, ring.data + 96));

  // The owner's own copies: stretches outside the ring are refused.
  const u32 pending = gSynthARAM.high.pending;
  // Sample 1400 is one past the end, and 1386 + 15 passes it by one. Neither may queue a transfer.
  SynthStreamARAMUpdate(id, 1400, 14, 0, 0);
  SynthStreamARAMUpdate(id, 1386, 15, 0, 0);
  EXPECT_EQ(gSynthARAM.high.pending, pending);
  ring.data[0] = 0x21;
  // 1386 + 14 ends exactly at the ring's end and is accepted. Each of the two stretches queues one
  // transfer, and the second covers the first frame, so the predictor is read again.
  SynthStreamARAMUpdate(id, 1386, 14, 0, 14);
  EXPECT_EQ(gSynthARAM.high.pending, pending + 2);
  EXPECT_EQ(s.predictor, 0x21);
  EXPECT_EQ(gSynthDSPVoices[s.voice].predictor, 0x21);
}

TEST_F(SynthStreamTest, LinkedStreamsFollowTheFirstId) {
  const Image left = Ring(1000, false);
  const Image right = Ring(1000, false);
  const u32 a = Allocate(left, 1000, kSynthStreamNoAutoStart);
  const u32 b = Allocate(right, 1000, kSynthStreamNoAutoStart);
  // Only a points onwards, so calls with a's id reach both streams while calls with b's reach b
  // alone.
  S(a).link = b;
  EXPECT_EQ(SynthStreamStart(a), 1u);
  EXPECT_EQ(S(b).state, kSynthStreamStarting);
  ServiceNow();
  SynthStreamSetVolume(a, 90, 10, 0, 20, 30);
  SynthStreamSetRate(a, 16000);
  for (const u32 id : {a, b}) {
    const SynthStreamRecord& s = S(id);
    EXPECT_EQ(s.volume, 90);
    EXPECT_EQ(s.pan, 10);
    EXPECT_EQ(s.sendA, 20);
    EXPECT_EQ(s.sendB, 30);
    EXPECT_EQ(s.rate, 16000u);
    const SynthDSPVoice& r = gSynthDSPVoices[s.voice];
    // 4096 is the pitch at 32,000 Hz, so 16,000 Hz gives half of it.
    EXPECT_EQ(r.pitch[r.pitchSent], 2048u * 16);
  }
  EXPECT_EQ(gSynthDSPVoices[S(a).voice].gains[0][0], gSynthDSPVoices[S(b).voice].gains[0][0]);
  // The second id alone reaches only its own stream.
  SynthStreamSetVolume(b, 10, 64, 0, 0, 0);
  EXPECT_EQ(S(a).volume, 90);
  SynthStreamStop(a);
  EXPECT_EQ(S(a).state, kSynthStreamPrepared);
  EXPECT_EQ(S(b).state, kSynthStreamPrepared);
  EXPECT_EQ(SynthCountActiveVoices(), 0u);

  // A chain that links back into itself ends; an unknown id does nothing.
  S(b).link = a;
  EXPECT_EQ(SynthStreamStart(a), 1u);
  EXPECT_EQ(SynthStreamStart(77), 0u);
  SynthStreamStop(a);
}

TEST_F(SynthStreamTest, StartFailsWithoutAVoice) {
  const Image ring = Ring(1000, false);
  const u32 a = Allocate(ring, 1000, kSynthStreamNoAutoStart);
  gSynthConfig.suspended = 1;
  EXPECT_EQ(SynthStreamStart(a), 0u);
  // The stream stays prepared after the failure and can be started later.
  EXPECT_EQ(S(a).state, kSynthStreamPrepared);
  gSynthConfig.suspended = 0;
}

TEST_F(SynthStreamTest, ALostVoiceStopsTheStreamAndTellsTheOwner) {
  const Image ring = Ring(1000, false);
  for (const bool running : {false, true}) {
    SynthStreamInit();
    const u32 id = Allocate(ring, 1000, 0);
    if (running) ServiceNow();
    // Kept beforehand because a stopped stream no longer holds its voice number.
    const u8 voice = static_cast<u8>(S(id).voice);
    g_calls.clear();
    SynthKillVoice(voice);
    // The loss is told once, through the same callback, with null pointers and zero counts, so an
    // owner must be ready for a call that offers no room.
    EXPECT_EQ(g_calls, (std::vector<Call>{{nullptr, 0, nullptr, 0, &g_user}})) << running;
    EXPECT_EQ(S(id).state, kSynthStreamPrepared);
    EXPECT_EQ(gSynthVoices[voice].reserved, 0);
    EXPECT_EQ(SynthCountActiveVoices(), 0u);
  }
}

TEST_F(SynthStreamTest, StopAndStartAgainPlaysFromTheRingsStart) {
  const Image ring = Ring(1000, false);
  const u32 id = Allocate(ring, 1000, 0);
  ServiceNow();
  SynthStreamRecord& s = S(id);
  PlayAt(s, 600);
  g_supply = ~0u;
  ServiceNow();
  EXPECT_EQ(s.write, 600u);
  SynthStreamStop(id);
  EXPECT_EQ(s.state, kSynthStreamPrepared);
  EXPECT_EQ(s.voice, kSynthNoStream);
  ASSERT_EQ(SynthStreamStart(id), 1u);
  // Stopping forgets the position reached: the restart begins at 0, not at 600.
  EXPECT_EQ(s.write, 0u);
  ServiceNow();
  const SynthDSPVoice& r = gSynthDSPVoices[s.voice];
  EXPECT_EQ(r.state, kSynthDSPStarted);
  EXPECT_EQ(r.sample.reserved, 0u);  // start offset
  g_calls.clear();
  HostAudioStepBlocks(1);
  EXPECT_EQ(r.state, kSynthDSPPlaying);
  // A voice that had resumed at 600 would fail this limit.
  EXPECT_LT(SynthGetDSPVoicePosition(s.voice), 200u);
}

TEST_F(SynthStreamTest, OutputModeChangesRepanTheStreams) {
  const Image ring = Ring(1000, false);
  const u32 id = Allocate(ring, 1000, 0, 20, 100);
  ServiceNow();
  const SynthStreamRecord& s = S(id);
  const SynthDSPVoice& r = gSynthDSPVoices[s.voice];
  const struct {
    u32 mode;
    u8 pan, span;
    // Mode 0 forces the centre and drops the span, mode 1 keeps the pan only, and mode 2 keeps
    // both.
    bool centred;
  } cases[] = {{0, 64, 0, true}, {1, 20, 0, false}, {2, 20, 100, false}};
  for (const auto& c : cases) {
    SynthSetOutputMode(c.mode);
    EXPECT_EQ(s.pan, c.pan) << c.mode;
    EXPECT_EQ(s.span, c.span) << c.mode;
    EXPECT_EQ(r.gains[0][0] == r.gains[0][1], c.centred) << c.mode;
    EXPECT_EQ(r.gains[0][2] != 0, c.span != 0) << c.mode;
  }
  // The requested values survive every mode.
  EXPECT_EQ(s.requestedPan, 20);
  // The requested pair is stored apart from the pair in effect, which lets a later mode bring back
  // pan 20 after mode 0 had replaced it with 64.
  EXPECT_EQ(s.requestedSpan, 100);
}

}  // namespace
