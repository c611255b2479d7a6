// The environment sound and the race's start and lane-lock sounds over the
// recorded sound library.
#include <string>
#include <vector>

#include "engine/Game/mavogameworld.h"
#include "engine/Sound/MAVOMusicStream.h"
#include "engine/Sound/MAVOPluginMusic.h"
#include "game/Camera/CZMPluginCameraManager.h"
#include "game/FrontEnd/ZMPageFront.h"
#include "game/Sound/CZMEnvSound.h"
#include "game/Sound/CZMSound.h"
#include "tests/game/Sound/game_sound_test_support.h"

namespace {

using gamesoundtest::GameSoundTest;

// Fixture for the environment sound alone. A script makes the sound and the tests then look at its
// producer child and at the recorded library calls.
class EnvSoundTest : public GameSoundTest {
 protected:
  // The sound is read under the holder's last child, then looked up by class through the
  // registration manager and not through its parent. The lookup gives the first one registered, so
  // a test that makes several must delete each before making the next.
  CZMEnvSound* MakeEnv(const std::string& lines) {
    Read("class CZMEnvSound{ sfx \"hum\" volume 0.5 " + lines + " }", holder->Last());
    return static_cast<CZMEnvSound*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMEnvSound::ms_classId, 0));
  }
  // Counts direct children of the producer class, which tells one producer kept across frames from
  // a new one made for each start.
  static u32 Producers(CZMEnvSound* sound) {
    u32 n = 0;
    for (CMAVOKel* child = sound->First(); child != nullptr; child = sound->Next(child)) {
      if (child->IsA(CMAVOPluginSFXProducer::ms_classId)) ++n;
    }
    return n;
  }
};

TEST_F(EnvSoundTest, APositionedSoundKeepsOneProducerLoopingWithFixedRanges) {
  Read("class CMAVOGameWorld{ name \"room\" node }");
  auto* room = static_cast<CMAVOGameWorld*>(holder->Last());
  // The script's ranges, 7 and 500, differ on purpose from the 1 and 100 expected on the producer
  // below, so a range copied from the script would show.
  CZMEnvSound* sound = MakeEnv("position 3, 4, 0 freq 22050 minrange 7 maxrange 500");
  ASSERT_NE(sound, nullptr);
  ASSERT_NE(sound->GetNode(), nullptr);
  EXPECT_EQ(sound->GetNode()->GetParent(), room->GetStaticRoot());
  EXPECT_EQ(sound->GetNode()->GetWorldTranslate(), NiPoint3(3.0f, 4.0f, 0.0f));
  EXPECT_FLOAT_EQ(sound->maxRange, 500.0f);
  // The first frame is a paused one: the sound has to get its producer and start without the race
  // running.
  Frame(CZMContextGame::StatePaused());
  CMAVOPluginSFXProducer* producer = sound->GetProducer();
  ASSERT_NE(producer, nullptr);
  EXPECT_EQ(Producers(sound), 1u);
  EXPECT_EQ(producer->frequency, 22050u);
  EXPECT_EQ(producer->frequencyNotSet, 0u);
  EXPECT_FLOAT_EQ(producer->minRange, 1.0f);
  EXPECT_FLOAT_EQ(producer->maxRange, 100.0f);
  EXPECT_FLOAT_EQ(producer->volume, 0.5f);
  EXPECT_EQ(producer->playMode, 1u);
  EXPECT_EQ(producer->IsPlaying(), 1);
  EXPECT_EQ(Starts(gamesoundtest::kHum), 1u);
  // Stopped (the listener went away, say): asked again the next frame, in
  // whatever phase.
  producer->Stop();
  Frame(CZMContextGame::StateResults());
  EXPECT_EQ(Producers(sound), 1u);
  EXPECT_EQ(Starts(gamesoundtest::kHum), 2u);
  // 100 units is the reach, whatever maxrange said.
  sound->GetNode()->SetTranslate(NiPoint3(0.0f, 150.0f, 0.0f));
  // SetTranslate changes only the local position; the update carries it into the world position.
  sound->GetNode()->Update(0.0f);
  // The loop is stopped first, because only a stopped producer would need a new start. At 150
  // units the sound is beyond 100 but within the script's 500, so a third start would mean that
  // the script's range was used.
  producer->Stop();
  Frame(CZMContextGame::StateRacing());
  Frame(CZMContextGame::StateRacing());
  EXPECT_EQ(Starts(gamesoundtest::kHum), 2u);
}

TEST_F(EnvSoundTest, WithoutANodeThereIsNeverAProducer) {
  Read("class CMAVOKelGame{ name \"scene\" node }");
  // Two ways to end up without a node: no placing line at all, and a replace line whose name
  // matches nothing in the scene.
  const char* const cases[] = {"", "replace \"nothing here\""};
  for (const char* lines : cases) {
    SCOPED_TRACE(lines);
    CZMEnvSound* sound = MakeEnv(lines);
    Racing(3);
    EXPECT_EQ(sound->GetNode(), nullptr);
    EXPECT_EQ(sound->GetProducer(), nullptr);
    EXPECT_EQ(Producers(sound), 0u);
    // Must go before the next case, or MakeEnv could find this sound again.
    delete sound;
  }
  EXPECT_TRUE(soundtest::CallsStarting("start ").empty());
}

class RaceSoundTest : public GameSoundTest {
 protected:
  // The tile flag is static and outlives the objects of a test, so it is cleared both before and
  // after; a leftover 1 would count as a title page already shown.
  void SetUp() override {
    GameSoundTest::SetUp();
    CZMPageFront::ms_tilesShown = 0;
  }
  void TearDown() override {
    CZMPageFront::ms_tilesShown = 0;
    GameSoundTest::TearDown();
  }
  // The lane-lock sound is named for each test here, and the sound object is made as a child of
  // the race, where it is then looked up.
  CZMSound* MakeRaceSound(const std::string& lines = "") {
    Read("class CZMSound{ lanelock \"lanelock\", 0.8 " + lines + " }", race);
    return static_cast<CZMSound*>(race->FindChildByClass(CZMSound::ms_classId));
  }
  void Countdown(u32 counter) {
    race->counter = counter;
    Frame(CZMContextGame::StateCountdown());
  }
};

TEST_F(RaceSoundTest, TheCountdownBeepsOnAlternateProducersAndGoPlaysOnce) {
  // The script names "engine" for both start sounds, yet the checks below expect the fixed
  // zarminstart files: these two lines don't choose what is played.
  CZMSound* sound = MakeRaceSound("start1 \"engine\", 1.0 startgo \"engine\", 1.0");
  CMAVOPluginSFXProducer* one = sound->GetProducer(1);
  CMAVOPluginSFXProducer* two = sound->GetProducer(2);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(one->GetParent(), race);
  EXPECT_EQ(one->positional, 0u);
  // Each start gets its own handle: 3 on producer 1 (handle 1), 2 on
  // producer 2 (handle 2); the first beep ends before 1 comes.
  struct Step {
    u32 counter;
    CMAVOPluginSFXProducer* producer;
    u32 handle;
  };
  for (const Step& step : {Step{3, one, 1}, Step{3, nullptr, 0}, Step{2, two, 2}, Step{1, one, 3}}) {
    if (step.counter == 1) {
      soundtest::Recorder::sounding.erase(1);
      // The number stays at 2 for this frame, so no beep is due, and producer 1 can find its sound
      // ended before 1 comes. A beep whose producer is still busy would be skipped.
      Countdown(2);
    }
    soundtest::Recorder::calls.clear();
    // Sets the handle that the next start returns, so that the test can later end one chosen sound
    // by erasing its handle.
    soundtest::Recorder::nextEffect = step.handle;
    Countdown(step.counter);
    if (step.producer == nullptr) {
      EXPECT_TRUE(StartedEffects().empty()) << "the same number again";
      continue;
    }
    EXPECT_EQ(StartedEffects(), std::vector<s32>{gamesoundtest::kBeep}) << step.counter;
    EXPECT_EQ(std::string(step.producer->effectName.c_str()), "data\\sound\\zarminstart01.sfx");
    EXPECT_EQ(step.producer->frequency, 44100u);
    EXPECT_EQ(step.producer->frequencyNotSet, 0u);
    EXPECT_EQ(step.producer->IsPlaying(), 1);
  }
  // Producer 2 still rings: the go sound waits a frame, then plays once.
  ASSERT_EQ(two->IsPlaying(), 1);
  soundtest::Recorder::calls.clear();
  Racing();
  EXPECT_TRUE(StartedEffects().empty());
  // The last number stays at 1 while the go sound waits, which is how the following frames know
  // that it is still owed.
  EXPECT_EQ(sound->lastCountdown, 1);
  soundtest::Recorder::sounding.erase(2);
  Racing(3);
  EXPECT_EQ(StartedEffects(), std::vector<s32>{gamesoundtest::kGo});
  EXPECT_EQ(sound->lastCountdown, CZMSound::kGoPlayed);
  EXPECT_EQ(std::string(two->effectName.c_str()), "data\\sound\\zarminstart02.sfx");

  // A restarted race counts down again; a beep whose producer is still
  // busy is skipped.
  soundtest::Recorder::sounding.clear();
  Racing();
  soundtest::Recorder::calls.clear();
  Countdown(3);
  Countdown(2);
  Countdown(1);
  EXPECT_EQ(StartedEffects(), (std::vector<s32>{gamesoundtest::kBeep, gamesoundtest::kBeep}))
      << "1 skipped: producer 1 still rings 3";
  // The skipped number is recorded all the same, so its beep is not made up later.
  EXPECT_EQ(sound->lastCountdown, 1);
}

TEST_F(RaceSoundTest, TheMusicIsOnFromTheStartOrTheTitleAndOffWhenTheSoundGoes) {
  // The music hangs under the holder, not under the race, and the race sound still has to find and
  // switch it.
  Read("class CMAVOPluginMusic{ }");
  auto* music = static_cast<CMAVOPluginMusic*>(holder->Last());
  music->enablestage = 0;
  CZMSound* sound = MakeRaceSound();
  Frame(CZMContextGame::StatePreview());
  EXPECT_EQ(music->enablestage, 0u);
  Frame(CZMContextGame::StateStart());
  EXPECT_EQ(music->enablestage, MAVO_PRESTAGE1);
  // Off again, so that the next switch-on can come only from the title page.
  music->enablestage = 0;
  // The title page, once shown.
  CMAVOKel* page = CMAVOKelSystem::Get()->CreateObject(CZMPageFront::ms_classId, holder);
  page->enablestage = 0;
  Frame(CZMContextGame::StatePreview());
  EXPECT_EQ(music->enablestage, 0u);
  CZMPageFront::ms_tilesShown = 1;
  Frame(CZMContextGame::StatePreview());
  EXPECT_EQ(music->enablestage, MAVO_PRESTAGE1);
  // Set by hand, as no stream was started here; deleting the sound must clear this as well as the
  // stage.
  music->playing = 1;
  delete sound;
  EXPECT_EQ(music->enablestage, 0u);
  EXPECT_EQ(music->IsPlaying(), 0);
}

// The race's music list holds its own track and the podium's fanfare: the
// race's track, the first, repeats while the race runs (and is paused),
// whichever track the plug-in stood on; from the results on the list steps
// on.
TEST_F(RaceSoundTest, TheRacesMusicRepeatsUntilTheResultsThenStepsOn) {
  DiscRoot disc;
  // A track named race.dsp is read as a left and a right file, so each start of a track opens two
  // streams.
  disc.Write("MUSIC/RACEL.DSP", soundtest::DspTone(440, 2000));
  disc.Write("MUSIC/RACER.DSP", soundtest::DspTone(440, 2000));
  disc.Write("MUSIC/FANFAREL.DSP", soundtest::DspTone(660, 2000));
  disc.Write("MUSIC/FANFARER.DSP", soundtest::DspTone(660, 2000));
  // Static state that outlives a test, set before the slots are initialised so that no earlier
  // music counts as current.
  MAVOSFXChannelConsole::ms_currentMusicId = -2;
  MAVOSFXChannelConsole::ms_musicStreamHandle = -1;
  MAVOMusicStreamInitSlots();
  Read(R"(class CMAVOPluginMusic{ track "music\race.dsp" track "music\fanfare.dsp" })", race);
  auto* music = static_cast<CMAVOPluginMusic*>(race->FindChildByClass(CMAVOPluginMusic::ms_classId));
  ASSERT_NE(music, nullptr);
  music->enablestage = 0;
  MakeRaceSound();
  // Each track's end: every slot's refill finds no more data.
  const auto endTrack = [] {
    for (void* slot : soundtest::Recorder::streamUsers) MAVOMusicStreamUpdate(nullptr, 66192, nullptr, 0, slot);
    ASSERT_EQ(MAVOMusicStreamAnyActive(), 0u);
  };
  // Counts over the whole log, which is not cleared in this test, so the checks compare with an
  // earlier count.
  const auto streamStarts = [] { return soundtest::CallsStarting("stream start").size(); };
  Frame(CZMContextGame::StateStart());
  Frame(CZMContextGame::StateStart());
  ASSERT_EQ(music->IsPlaying(), 1);
  ASSERT_EQ(streamStarts(), 2u);
  // As the plug-in stands when it stepped on while the race had no listener
  // yet: the fanfare's index, while the race's stream plays.
  music->NextTrack();
  const u32 phases[] = {CZMContextGame::StateCountdown(), CZMContextGame::StateRacing(), CZMContextGame::StatePaused(),
                        CZMContextGame::StateRacing()};
  for (u32 phase : phases) {
    const std::size_t before = streamStarts();
    endTrack();
    for (int frame = 0; frame < 3; ++frame) Frame(phase);
    EXPECT_EQ(music->GetTrackIndex(), 0u) << "phase " << phase;
    EXPECT_EQ(std::string(music->effectName.c_str()), "music\\race.dsp") << "phase " << phase;
    EXPECT_EQ(music->IsPlaying(), 1) << "phase " << phase;
    // Exactly one left and right pair in three frames: the track starts again once, not on each
    // frame.
    EXPECT_EQ(streamStarts(), before + 2) << "phase " << phase;
  }
  // The race's track, index 0, has just been playing, so stepping on in the results gives index 1,
  // the fanfare.
  endTrack();
  for (int frame = 0; frame < 3; ++frame) Frame(CZMContextGame::StateResults());
  EXPECT_EQ(music->GetTrackIndex(), 1u);
  EXPECT_EQ(std::string(music->effectName.c_str()), "music\\fanfare.dsp");
  // Leaves no stream slot in use for the tests that follow.
  MAVOMusicStreamInitSlots();
}

TEST_F(RaceSoundTest, TheLaneLockLoopPlaysWhileAFollowedCarIsLocked) {
  CZMSound* sound = MakeRaceSound();
  CZMTrackPieceInstance* piece = MakePiece();
  ASSERT_TRUE(piece->SetLaneAttribute(2, CZMCar::kLaneLock));
  CZMCar* first = MakeCar("");
  CZMCar* second = MakeCar("");
  first->piece = second->piece = piece;
  for (CZMCar* car : {first, second}) {
    // Each car gets a camera manager that targets it, which makes both cars followed. Only the
    // second is ever locked, so looking at the first alone would fail.
    auto* manager = static_cast<CZMPluginCameraManager*>(
        CMAVOKelSystem::Get()->CreateObject(CZMPluginCameraManager::ms_classId, car));
    manager->enablestage = 0;
    manager->targetCarId = static_cast<u32>(car->id);
  }
  // The lane-lock loop uses producer 1, the same one that beeps for 3 and 1 in the countdown.
  CMAVOPluginSFXProducer* loop = sound->GetProducer(1);
  struct Case {
    const char* what;
    f32 timer;
    f32 lane;  // of the second car
    bool locked;
  };
  // The lane is rounded here: 1.6 gives lane 2, the locking one, and 1.4 gives lane 1. The car
  // plug-in's lane loops truncate instead, so there 1.6 is lane 1.
  const Case cases[] = {
      {"neither", 0.0f, 0.0f, false},
      {"the second's lock time", 1.0f, 0.0f, true},
      {"the second on a lane-lock lane, rounded", 0.0f, 1.6f, true},
      {"neither again", 0.0f, 1.4f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    second->laneLockTimer = c.timer;
    second->laneCoord = c.lane;
    Racing();
    EXPECT_EQ(loop->IsPlaying(), c.locked ? 1 : 0);
    if (c.locked) {
      EXPECT_EQ(std::string(loop->effectName.c_str()), "lanelock");
      EXPECT_FLOAT_EQ(loop->volume, 0.8f);
    }
  }
  // A car off the track counts as not locked, even with its lock time.
  second->laneCoord = 2.0f;
  second->laneLockTimer = 1.0f;
  second->piece = nullptr;
  Racing();
  EXPECT_EQ(loop->IsPlaying(), 0);
  // The two locked cases follow each other, so the loop runs on from one to the other with a
  // single start.
  EXPECT_EQ(Starts(gamesoundtest::kLaneLockLoop), 1u);
  first->piece = nullptr;  // the piece was never told of the cars
}

}  // namespace
