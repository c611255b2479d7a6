// Producers, listeners, the music plug-in and the GUI sound over the
// recorded sound library: range, pan and volume, finding each other in
// either order, tracks, effect names, and deleted listeners and producers.
#include "engine/Gui/MAVOGUIHooks.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/Sound/MAVOGUISound.h"
#include "engine/Sound/MAVOPluginMusic.h"
#include "engine/Sound/MAVOPluginSFXListener.h"
#include "engine/Sound/MAVOPluginSFXProducer.h"
#include "engine/Sound/MAVOResourceInstanceSFX.h"
#include "engine/Sound/MAVOSoundChannel.h"
#include "engine/Sound/MAVOSoundManager.h"
#include "tests/engine/Sound/sound_test_support.h"

namespace {

using soundtest::CallsStarting;
using soundtest::Recorder;

// The names get the numbers 0 for "bang" and 1 for "bump", which the expected start calls below
// rely on.
constexpr char kPluginNames[] = "bang_one\nbump_two\n|";

// Adds a resource manager and a loaded sound-name table to the shared fixture. Tests build their
// scenes from text with Read, fetch the objects by name and let Frame run the updates.
class SoundPluginTest : public soundtest::SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    // The base set-up comes first because the manager is created under the root object.
    resources = CMAVOResourceManager::Create(Root());
    // The length leaves out the literal's closing zero byte.
    MAVOSFXChannelConsole::LoadSoundNames(kPluginNames, sizeof kPluginNames - 1);
  }
  void TearDown() override {
    // Undone in reverse: the manager goes while the base fixture still stands.
    delete resources;
    SoundTest::TearDown();
  }
  static CMAVOKel* Root() { return soundtest::Root(); }

  // A world object at the origin hearing with distance factor 1.
  void MakeEar() {
    Read(R"(class CMAVOKelGame{ name "ear" node update
              class CMAVOPluginSFXListener{ name "listener" distancefactor 1 } })");
  }
  // A world object at x with a positional producer of "bang".
  CMAVOPluginSFXProducer* MakeSource(f32 x) {
    // The producer gets no name of its own and takes that of its effect, which is why it can be
    // fetched as "bang" below.
    Read(R"(class CMAVOKelGame{ name "source" node update
              class CMAVOPluginSFXProducer{ sfx "bang" } })");
    // Placed before the caller runs a frame, so the first update already sees the distance x.
    Place(Named<CMAVOKel>("source"), NiPoint3(x, 0.0f, 0.0f));
    return Named<CMAVOPluginSFXProducer>("bang");
  }

  CMAVOKel* resources = nullptr;
};

TEST_F(SoundPluginTest, VolumeAndPanFollowThePositionRelativeToTheListener) {
  struct Case {
    const char* what;
    NiPoint3 position;
    f32 channelVolume, effectVolume;
    f32 volume, pan;
  };
  // The volume falls in a straight line from the minimum range 1 to the maximum 128 and is
  // multiplied by both volumes: at 64.5 it is (128 - 64.5) / 127 = 0.5, times 0.8 and 0.5 gives
  // 0.2. It uses the true distance, so (3, 0, 2) lies 3.606 away and gives 0.979484. Only the pan
  // doubles the height: 3 / sqrt(3 * 3 + 4 * 4) = 0.6. Straight to the side that quotient would be
  // -1 or 1, but the pan is held at -0.3 and 0.7.
  const Case cases[] = {
      {"at the listener", {0, 0, 0}, 1.0f, 1.0f, 1.0f, 0.0f},
      {"at the listener, both volumes", {0, 0, 0}, 0.5f, 0.8f, 0.4f, 0.0f},
      {"left", {-1, 0, 0}, 1.0f, 1.0f, 1.0f, -0.3f},
      {"right", {1, 0, 0}, 1.0f, 1.0f, 1.0f, 0.7f},
      {"right and above: the height counts twice", {3, 0, 2}, 1.0f, 1.0f, 0.979484f, 0.6f},
      {"half way out", {0, 64.5f, 0}, 0.8f, 0.5f, 0.2f, 0.0f},
      {"beyond the maximum range", {0, 500, 0}, 1.0f, 1.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    // This channel has no listener, so the position passed in counts as relative to the ear.
    MAVOSFXChannelConsole channel;
    channel.SetDistanceFactor(1.0f);
    channel.SetMinRange(1.0f);
    channel.SetMaxRange(128.0f);
    channel.SetVolume(c.channelVolume);
    MAVOSFXChannelConsole::SetEffectVolume(c.effectVolume);
    NiPoint3 position = c.position;
    // Neither -1 is an expected result, so an output left unwritten fails the check.
    f32 volume = -1.0f, pan = -1.0f;
    channel.Compute3D(position, &volume, &pan);
    EXPECT_NEAR(volume, c.volume, 1e-5f) << c.what;
    EXPECT_NEAR(pan, c.pan, 1e-6f) << c.what;
  }
  // The effect volume is shared by the channels and outlives this test; left at the last case's
  // value it would change the volumes of later ones.
  MAVOSFXChannelConsole::SetEffectVolume(1.0f);
}

TEST_F(SoundPluginTest, APositionalProducerStartsOnlyWithinItsMaximumRange) {
  MakeEar();
  // Exactly at the maximum range, which still counts as within it.
  CMAVOPluginSFXProducer* producer = MakeSource(128.0f);
  ASSERT_NE(producer, nullptr);
  EXPECT_EQ(producer->soundId, 0);
  EXPECT_EQ(producer->Play(0), 1);
  Frame();
  EXPECT_EQ(CallsStarting("start"), std::vector<std::string>{"start 0 127 63 0"});
  EXPECT_EQ(producer->IsPlaying(), 1);
  producer->Stop();
  // Stop also switches the producer off, so it is not updated until it is played again.
  EXPECT_EQ(producer->GetEnableStage(), 0);

  // 128.5 away: mode 0 refuses at once, mode 1 waits for the listener.
  Place(Named<CMAVOKel>("source"), NiPoint3(128.5f, 0.0f, 0.0f));
  Recorder::calls.clear();
  EXPECT_EQ(producer->Play(0), 0);
  EXPECT_EQ(producer->Play(1), 1);
  // Two frames, because the waiting request must survive more than one update without starting.
  Frame();
  Frame();
  EXPECT_TRUE(CallsStarting("start").empty());
  EXPECT_EQ(producer->IsPlaying(), 0);
  // 100 straight up starts the waiting effect. The range test therefore takes the plain distance;
  // with the height doubled, as for the pan, it would be 200 and out of range.
  Place(Named<CMAVOKel>("source"), NiPoint3(0.0f, 0.0f, 100.0f));
  Frame();
  EXPECT_EQ(CallsStarting("start").size(), 1u);
  EXPECT_EQ(producer->IsPlaying(), 1);
}

TEST_F(SoundPluginTest, AStartedEffectGetsItsControllersEveryFrameAndStopsWhenItEnds) {
  MakeEar();
  CMAVOPluginSFXProducer* producer = MakeSource(0.0f);
  // A handle unlike the default makes the voice visible in the calls: in "ctrl 7 7 127" the first
  // 7 is the voice and the second the controller.
  Recorder::nextEffect = 7;
  producer->Play(0);
  Frame();
  // At the listener: full volume, centred, 44100 Hz unchanged.
  EXPECT_EQ(Recorder::calls,
            (std::vector<std::string>{"start 0 127 63 0", "ctrl 7 7 127", "ctrl 7 10 63", "ctrl14 7 132 8192"}));
  Recorder::calls.clear();
  Frame();
  // The prefix also matches "ctrl14", so the three are volume, pan and frequency, sent again
  // although nothing moved.
  EXPECT_EQ(CallsStarting("ctrl").size(), 3u);
  // The library reports the effect over: the producer stops and goes idle.
  Recorder::sounding.clear();
  Frame();
  EXPECT_EQ(producer->IsPlaying(), 0);
  EXPECT_EQ(producer->GetEnableStage(), 0);
}

TEST_F(SoundPluginTest, ProducersAndListenersFindEachOtherInEitherOrder) {
  // Listener first: the producer takes it when it is made.
  MakeEar();
  CMAVOPluginSFXProducer* late = MakeSource(0.0f);
  auto* listener = Named<CMAVOPluginSFXListener>("listener");
  EXPECT_EQ(late->HasListener(listener), 1);
  // Producer first: the listener joins it at its first update, then is off.
  Read(R"(class CMAVOKelGame{ node class CMAVOPluginSFXProducer{ name "early" } })");
  auto* early = Named<CMAVOPluginSFXProducer>("early");
  Read(R"(class CMAVOKelGame{ node class CMAVOPluginSFXListener{ name "second" } })");
  auto* second = Named<CMAVOPluginSFXListener>("second");
  // Making a listener does not tell the producers that already exist; only its first update does.
  EXPECT_EQ(early->HasListener(second), 0);
  Frame();
  EXPECT_EQ(early->HasListener(second), 1);
  EXPECT_EQ(late->HasListener(second), 1);
  // One is the listener that was there when the producer was made, the other is "second".
  EXPECT_EQ(late->GetListenerCount(), 2u);  // not added twice
  EXPECT_EQ(second->GetEnableStage(), 0);
  // One more frame shows that the listener, now off, does not join again.
  Frame();
  EXPECT_EQ(late->GetListenerCount(), 2u);
}

TEST_F(SoundPluginTest, EffectNamesAreLookedUpOnceAndAnUnknownOneLeavesTheProducerIdle) {
  MakeEar();
  CMAVOPluginSFXProducer* producer = MakeSource(0.0f);
  EXPECT_EQ(producer->GetName(), CMAVOString("bang"));
  // The table changes and the resource goes: the same name is not looked up
  // again, but still plays.
  delete CMAVOKelRegistrationManager::Get()->FindFirst(CMAVOResourceInstanceSFX::ms_classId, 0);
  MAVOSFXChannelConsole::ClearSoundNames();
  // In this table "bang" would be number 1, so a soundId still at 0 below proves that no new
  // look-up was made.
  MAVOSFXChannelConsole::LoadSoundNames("bump_\nbang_\n|", 13);
  EXPECT_EQ(producer->SetSFX(CMAVOString("bang"), 0, 0.5f), 1);
  EXPECT_EQ(producer->soundId, 0);
  EXPECT_EQ(CMAVOKelRegistrationManager::Get()->CountInstances(CMAVOResourceInstanceSFX::ms_classId, 0), 0u);
  Frame();
  EXPECT_EQ(CallsStarting("start"), std::vector<std::string>{"start 0 127 63 0"});
  // Half volume is 127 * 0.5 = 63.5, cut down to 63. The start call keeps its 127, since the
  // volume travels by controller.
  EXPECT_EQ(CallsStarting("ctrl 0 7"), std::vector<std::string>{"ctrl 0 7 63"});

  Recorder::calls.clear();
  // An unknown name is also answered with 1; the failure shows only in the soundId of -1, which
  // keeps the producer from starting anything.
  EXPECT_EQ(producer->SetSFX(CMAVOString("nosuch"), 0, 1.0f), 1);
  EXPECT_EQ(producer->soundId, -1);
  Frame();
  Frame();
  EXPECT_TRUE(CallsStarting("start").empty());
  EXPECT_EQ(producer->IsPlaying(), 0);
}

TEST_F(SoundPluginTest, TrackChoice) {
  Read(R"(class CMAVOPluginMusic{ name "one" track "a.dsp" }
          class CMAVOPluginMusic{ name "three" track "a.dsp" track "b.dsp" track "c.dsp" })");
  auto* one = Named<CMAVOPluginMusic>("one");
  auto* three = Named<CMAVOPluginMusic>("three");
  // With a single track there is nothing else to choose, so the index has to stay 0 whatever the
  // random numbers are.
  for (unsigned seed : {1u, 2u, 77u}) {
    std::srand(seed);
    one->Shuffle();
    EXPECT_EQ(one->GetTrackIndex(), 0u);
  }
  // The index starts at 0 and wraps at both ends: back from 0 to 2, then forward from 2 to 0.
  three->PreviousTrack();
  EXPECT_EQ(three->GetTrackIndex(), 2u);
  three->NextTrack();
  EXPECT_EQ(three->GetTrackIndex(), 0u);
  EXPECT_EQ(three->GetTrack(1), CMAVOString("b.dsp"));
}

TEST_F(SoundPluginTest, ASingleTrackPlaysOnceAndIsNotStartedAgain) {
  disc.Write("MUSIC/SONGL.DSP", soundtest::DspTone(440, 2000));
  disc.Write("MUSIC/SONGR.DSP", soundtest::DspTone(660, 2000));
  MakeEar();
  Read(R"(class CMAVOPluginMusic{ name "music" enablestage 1 track "music\song.wav" })");
  auto* music = Named<CMAVOPluginMusic>("music");
  Frame();
  EXPECT_EQ(MAVOSFXChannelConsole::ms_currentMusicId, 999);
  EXPECT_EQ(music->soundId, 999);
  EXPECT_EQ(music->IsPlaying(), 1);
  // One stream for each side's file.
  ASSERT_EQ(CallsStarting("stream start").size(), 2u);
  // The track ends: each slot's next refill stops its stream.
  for (void* slot : Recorder::streamUsers) MAVOMusicStreamUpdate(nullptr, 66192, nullptr, 0, slot);
  EXPECT_EQ(MAVOMusicStreamAnyActive(), 0u);
  // Several frames, because a plug-in moving on from its only track would come back to the same
  // one and start it again; the count of two stream starts below rules that out.
  for (int frame = 0; frame < 4; ++frame) {
    Frame();
    EXPECT_EQ(music->IsPlaying(), 0) << frame;
  }
  EXPECT_EQ(CallsStarting("stream start").size(), 2u);
  EXPECT_EQ(music->GetTrackIndex(), 0u);
}

TEST_F(SoundPluginTest, TheGUISoundNeedsAListener) {
  Read(R"(class CMAVOGUISound{ clicksound "bang", 0.5 hoveronsound "bump", 1 })");
  auto* gui = static_cast<CMAVOGUISound*>(CMAVOKelRegistrationManager::Get()->FindFirst(CMAVOGUISound::ms_classId, 0));
  ASSERT_NE(gui, nullptr);
  // Not positional means that distance does not matter, so the listener placed 1000 away further
  // down is enough.
  EXPECT_EQ(gui->GetClickProducer()->positional, 0u);
  EXPECT_EQ(gui->GetClickProducer()->volume, 0.5f);
  MAVOGUIPlaySound(MAVO_GUI_SOUND_CLICK);
  Frame();
  EXPECT_TRUE(CallsStarting("start").empty());
  // A listener anywhere: the non-positional producers take the first.
  Read(R"(class CMAVOKelGame{ node position 1000, 0, 0 update class CMAVOPluginSFXListener{ } })");
  // The listener joins the producers in this update; the sounds are asked for only after it.
  Frame();
  MAVOGUIPlaySound(MAVO_GUI_SOUND_HOVER);
  MAVOGUIPlaySound(MAVO_GUI_SOUND_CLICK);
  Frame();
  // The hover sound was asked for first, yet the click starts first: the starts follow the order
  // in which the producers are updated, not that of the requests. The calls were not cleared, so
  // the list also shows that the click sounded once in all.
  EXPECT_EQ(CallsStarting("start"), (std::vector<std::string>{"start 0 127 63 0", "start 1 127 63 0"}));
}

TEST_F(SoundPluginTest, DeletedListenersAndProducersAreSkipped) {
  MakeEar();
  CMAVOPluginSFXProducer* producer = MakeSource(0.0f);
  Read(R"(class CMAVOGUISound{ clicksound "bump", 1 })");
  auto* gui = static_cast<CMAVOGUISound*>(CMAVOKelRegistrationManager::Get()->FindFirst(CMAVOGUISound::ms_classId, 0));
  // The effect has to be playing first, so that its channel holds the listener when that is
  // deleted.
  producer->Play(0);
  Frame();
  ASSERT_EQ(producer->IsPlaying(), 1);
  ASSERT_NE(producer->GetChannel()->GetListener(), nullptr);
  // The listener's object goes (a race's camera): nothing reaches it again,
  // and a producer left without a listener does not start.
  delete Named<CMAVOKel>("ear");
  EXPECT_EQ(producer->GetChannel()->GetListener(), nullptr);
  EXPECT_EQ(producer->NearestListener(), nullptr);
  EXPECT_EQ(producer->GetListener(0), nullptr);
  Frame();
  producer->Stop();
  Recorder::calls.clear();
  // Mode 1 accepts the request and waits, so the 1 does not mean that anything sounds; the empty
  // list below does the real check.
  EXPECT_EQ(producer->Play(1), 1);
  gui->PlayClickSound();
  Frame();
  EXPECT_TRUE(CallsStarting("start").empty());
  // The GUI sound's producer goes: its sound plays nothing.
  delete gui->GetClickProducer();
  // The GUI sound does not keep a pointer to the deleted producer, so playing the click afterwards
  // finds none and does nothing.
  EXPECT_EQ(gui->GetClickProducer(), nullptr);
  gui->PlayClickSound();
  Frame();
  EXPECT_TRUE(CallsStarting("start").empty());
}

}  // namespace
