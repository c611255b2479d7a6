// Starting macros, keymaps and layers, the legato retrigger and the handle
// operations, over a generated project.
#include <functional>
#include <vector>

#include "soundlib/Synth.h"
#include "soundlib/SynthController.h"
#include "soundlib/SynthStartObject.h"
#include "tests/soundlib/SynthMixerSupport.h"

namespace {

using namespace synthtest;

// Macro 1 waits for key-off; macro 2 plays sample 10 and waits.
const char* const kStartObjectProject = R"(
group 1 effect
  macros 1-2
  samples 10
  keymaps 5
  layers 6-9
  effect 0 Plain 1 limit=8 priority=50 volume=100 pan=30 key=60
  effect 1 Keyed keymap:5 limit=8 priority=50 key=60
  effect 2 Layered layer:6 limit=8 priority=50 volume=100 key=0
  effect 3 Endless layer:8 limit=8 key=60
macro 1
  cmd 0x04 b2=1 b4b5=0xFFFF
  cmd 0x00
macro 2
  cmd 0x10 b1b2=10
  cmd 0x04 b2=1 b4b5=0xFFFF
  cmd 0x00
keymap 5
  key 60 1 transpose=2 pan=0x80 priority=5
  key 61 1 transpose=-3 pan=80 priority=-60
  key 62 keymap:5
layer 6
  entry 1 low=0 high=0 volume=64 priority=10 pan=70
  entry 1 low=1 high=127
  entry 1 low=0 high=127 transpose=5 priority=10
layer 7
  entry 1
  entry 0x3333
  entry 1 transpose=1
layer 8
  entry layer:8
layer 9
  entry layer:7
sample 10 format=2 rate=32000 key=60 wave=sine frequency=1000 amplitude=8000 length=3200 loop=0:3200
)";

// The voices of a handle's chain, in order.
std::vector<SynthVoice*> Chain(u32 handle) {
  std::vector<SynthVoice*> voices;
  // The low 6 bits of an id select the voice slot. The limit of 64, the number of slots, ends the
  // walk if the links ever form a loop.
  for (u32 id = SynthLookupHandle(handle); id != kSynthNoVoice && voices.size() < 64;) {
    SynthVoice* v = &gSynthVoices[id & 0x3F];
    voices.push_back(v);
    id = v->nextId;
  }
  return voices;
}

// Runs over a real mixer and the generated project, so that macro 2 can bring a voice to the
// sounding state the legato test needs.
class SynthStartObjectTest : public SynthMixerFixture {
 protected:
  void SetUp() override {
    SynthMixerFixture::SetUp();
    project_ = new Project(Generate(kStartObjectProject));
    StartMixer();
    ASSERT_EQ(project_->Push(1), 1u);
    // Raised to 64 so the song voice limit doesn't decide whether a note of the portamento test
    // starts.
    gSynthConfig.songVoiceLimit = 64;
  }
  void TearDown() override {
    // The project goes before the base fixture is torn down, the reverse of the order in SetUp. If
    // SetUp stopped early the pointer may still be null, which delete accepts.
    delete project_;
    SynthMixerFixture::TearDown();
  }
  Project* project_ = nullptr;
};

TEST_F(SynthStartObjectTest, Starts) {
  struct Voice {
    u8 key, volume, pan, priority;
  };
  // The start is stored as a callable, so each row runs only after the voices of the row before it
  // are killed. The top two bits of an object id choose its kind: 0x4005 is keymap 5, 0x8007 is
  // layer 7, 0x0002 is macro 2.
  const struct Case {
    const char* what;
    std::function<u32()> start;
    // Key 61 of the keymap gives 61 - 3 = 58, pan 20 + (80 - 64) = 36 and priority 50 - 60, held
    // at 0. In layer 6 the first entry scales volume 100 by 64/127 to 50 and moves pan 64 by 70 -
    // 64 to 70; the second starts at key 1 and is passed over for key 0.
    std::vector<Voice> voices;  // the chain, in order
  } cases[] = {
      {"effect: 255 takes the entry's volume and pan",
       [] { return SynthStartEffectVoice(0, 255, 255, 0, 0); },
       {{60, 100, 30, 50}}},
      {"effect: 254 is taken literally", [] { return SynthStartEffectVoice(0, 254, 254, 0, 0); }, {{60, 254, 254, 50}}},
      {"keymap: transpose, pan 0x80 behind, priority offset",
       [] { return SynthStartEffectVoice(1, 90, 20, 0, 0); },
       {{62, 90, 128, 55}}},
      {"keymap: pan around 64, priority clamped at 0",
       [] { return SynthStartObject(0x4005, 50, 255, 61 | 0x80, 90, 20, 255, 255, 0, 0, 255, 31, 0, 0, 0); },
       {{58, 90, 36, 0}}},
      {"keymap entry naming a keymap",
       [] { return SynthStartObject(0x4005, 50, 255, 62 | 0x80, 90, 20, 255, 255, 0, 0, 255, 31, 0, 0, 0); },
       {}},
      {"layer: key 0 inside 0-0, volume scaled, +10 and +10",
       [] { return SynthStartEffectVoice(2, 255, 64, 0, 0); },
       {{0, 50, 70, 60}, {5, 100, 64, 60}}},
      {"layer: a later entry failing keeps the started voices",
       [] { return SynthStartObject(0x8007, 40, 255, 64 | 0x80, 127, 64, 255, 255, 0, 0, 255, 31, 0, 0, 0); },
       {{64, 127, 64, 40}, {65, 127, 64, 40}}},
      {"layer inside a layer",
       [] { return SynthStartObject(0x8009, 40, 255, 64 | 0x80, 127, 64, 255, 255, 0, 0, 255, 31, -10, 0, 0); },
       {{64, 127, 64, 30}, {65, 127, 64, 30}}},
      {"a layer naming itself ends at the nesting limit", [] { return SynthStartEffectVoice(3, 255, 255, 0, 0); }, {}},
      {"kind 11", [] { return SynthStartObject(0xC001, 40, 255, 64, 127, 64, 255, 255, 0, 0, 255, 31, 0, 0, 0); }, {}},
  };
  for (const Case& c : cases) {
    const u32 handle = c.start();
    const std::vector<SynthVoice*> chain = Chain(handle);
    ASSERT_EQ(chain.size(), c.voices.size()) << c.what;
    // A start returns no handle exactly when no voice was started, so a partly failed layer still
    // yields one.
    EXPECT_EQ(handle == kSynthNoHandle, c.voices.empty()) << c.what;
    for (size_t i = 0; i < chain.size(); ++i) {
      const SynthVoice& v = *chain[i];
      EXPECT_EQ(v.startKey, c.voices[i].key) << c.what << " voice " << i;
      EXPECT_EQ(v.startVolume, c.voices[i].volume) << c.what << " voice " << i;
      EXPECT_EQ(v.startPan, c.voices[i].pan) << c.what << " voice " << i;
      EXPECT_EQ(v.priority, c.voices[i].priority) << c.what << " voice " << i;
      EXPECT_EQ(v.reserved, 0) << c.what << " voice " << i;
      EXPECT_EQ(v.voiceClass, 1) << c.what;
      if (i > 0) {
        EXPECT_EQ(v.previousId, chain[i - 1]->id) << c.what;
      }
    }
    if (!chain.empty()) {
      // Here 0 means success, unlike the other handle operations, which return 1.
      EXPECT_EQ(SynthKillHandle(handle), 0) << c.what;
    }
    // Looks at the whole voice array, not just the chain, so a voice left running by a failed or
    // nested start is caught before the next row.
    for (const SynthVoice& v : gSynthVoices) ASSERT_EQ(v.macro.data, nullptr) << c.what;
  }
}

TEST_F(SynthStartObjectTest, PortamentoRetriggersAHeldVoice) {
  // Notes go to channel 3 of set 1 and use macro 2, because a retrigger needs a voice whose sample
  // has started.
  auto note = [](u8 key) { return SynthStartObject(2, 64, 255, key, 127, 64, 3, 1, 0, 0, 255, 23, 0, 0, 0); };
  // 63 reads 8064: no portamento, a second voice.
  SynthSetChannelController(65, 3, 1, 63);
  const u32 first = note(60);
  // Lets the mixer start the sample; without it the later glide would find a voice that isn't
  // sounding yet.
  HostAudioStepBlocks(2);
  const u32 second = note(62);
  EXPECT_NE(SynthLookupHandle(second) & 0x3F, SynthLookupHandle(first) & 0x3F);
  // Leaves the first voice as the only one on the channel, so the glide can only land there.
  SynthKillHandle(second);

  // 64 reads 8192: the sounding voice glides to the new key.
  SynthSetChannelController(65, 3, 1, 64);
  SynthVoice& v = gSynthVoices[SynthLookupHandle(first) & 0x3F];
  ASSERT_NE(v.flagsLow & kSynthSampleStarted, 0u);
  const u32 glide = note(64);
  ASSERT_NE(glide, kSynthNoHandle);
  EXPECT_EQ(&gSynthVoices[SynthLookupHandle(glide) & 0x3F], &v);
  EXPECT_EQ(SynthLookupHandle(first), kSynthNoVoice);  // moved to the new handle
  EXPECT_EQ(v.key, 64);
  EXPECT_EQ(v.previousKey, 60);
  // The glide begins at the old key, 60, with 16 fraction bits, while the voice's key is already
  // the new one.
  EXPECT_EQ(v.glidePitch, 60u << 16);
  EXPECT_NE(v.flagsLow & kSynthLegatoPending, 0u);
  EXPECT_EQ(SynthGetLastKey(3, 1), 64);

  // A note while the channel's only voice has not started yet: busy.
  SynthKillHandle(glide);
  HostAudioStepBlocks(1);
  // No blocks run after this start, so the voice is still waiting for its sample. The next note is
  // then refused instead of getting a second voice.
  EXPECT_NE(note(60), kSynthNoHandle);
  u8 busy = 0;
  EXPECT_EQ(SynthLegatoRetrigger(62, 3, 1, 1, &busy), kSynthNoHandle);
  EXPECT_EQ(busy, 1);
  EXPECT_EQ(note(62), kSynthNoHandle);
}

TEST_F(SynthStartObjectTest, HandleOperationsStopAtAReusedVoice) {
  const u32 handle = SynthStartEffectVoice(2, 255, 64, 0, 0);
  const std::vector<SynthVoice*> chain = Chain(handle);
  ASSERT_EQ(chain.size(), 2u);
  const u8 a = SynthVoiceIndex(chain[0]);
  const u8 b = SynthVoiceIndex(chain[1]);
  EXPECT_EQ(SynthHandleSetController(handle, 7, 100), 1u);
  // An effect voice has its own controllers in the effect set, under its voice index as channel.
  // The 7-bit value is stored shifted up by 7, while the 14-bit call below stores its value as
  // given.
  EXPECT_EQ(SynthGetChannelController(7, a, kSynthEffectSet), 100u << 7);
  EXPECT_EQ(SynthGetChannelController(7, b, kSynthEffectSet), 100u << 7);
  EXPECT_EQ(SynthHandleSetController14(handle, 132, 16383), 1u);
  EXPECT_EQ(SynthGetChannelController(132, b, kSynthEffectSet), 16383u);

  // The second voice is taken by another start.
  chain[1]->id ^= 0x10000;
  EXPECT_EQ(SynthHandleSetController(handle, 7, 20), 1u);
  EXPECT_EQ(SynthGetChannelController(7, a, kSynthEffectSet), 20u << 7);
  EXPECT_EQ(SynthGetChannelController(7, b, kSynthEffectSet), 100u << 7);
  EXPECT_EQ(SynthHandleKeyOff(handle), 1u);
  EXPECT_NE(chain[0]->flagsLow & kSynthKeyIsOff, 0u);
  EXPECT_EQ(chain[1]->flagsLow & kSynthKeyIsOff, 0u);
  // The same flip restores the id, so the link is valid again.
  chain[1]->id ^= 0x10000;

  EXPECT_EQ(SynthHandleSetController(0x7777, 7, 1), 0u);
  gSynthConfig.initialised = 0;
  EXPECT_EQ(SynthHandleKeyOff(handle), 0u);
  // Set back so that the teardown finds an initialised library.
  gSynthConfig.initialised = 1;
}

TEST_F(SynthStartObjectTest, CopyVoiceControllers) {
  SynthResetChannel(4, kSynthEffectSet, kSynthFullReset);
  SynthResetChannel(5, kSynthEffectSet, kSynthFullReset);
  // Controller 11 is set as well, to show that the copy takes a chosen list and not the whole
  // channel.
  for (u8 c : {7, 10, 91, 128, 132, 11}) SynthSetChannelController(c, 4, kSynthEffectSet, 3);
  gSynthVoices[4].channel = 4;
  gSynthVoices[4].controllerSet = kSynthEffectSet;
  gSynthVoices[5].channel = 5;
  gSynthVoices[5].controllerSet = kSynthEffectSet;
  // The destination comes first: voice 5 receives the values of voice 4. Both are unstarted slots
  // that only have their channel and set filled in.
  SynthCopyVoiceControllers(&gSynthVoices[5], &gSynthVoices[4]);
  for (u8 c : {7, 10, 91, 128, 132}) {
    EXPECT_EQ(SynthGetChannelController(c, 5, kSynthEffectSet), SynthGetChannelController(c, 4, kSynthEffectSet))
        << int{c};
  }
  EXPECT_EQ(SynthGetChannelController(11, 5, kSynthEffectSet), 127u << 7);  // not copied
}

}  // namespace
