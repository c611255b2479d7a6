// The in-race HUD over a fixture race GUI: the time format, the layout of
// each view and its player name, the readouts, the final lap, the power-up
// roulette and slide-in, the lane-lock warning, the time trial's record
// lap, and what the idle phase and the race phases do.
#include "game/VellHUD/ZarminHUD.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "NiSystem/Console/NiSystem.h"

#include "game/core/ZMRaceRuleBase.h"
#include "platform/os/OSHost.h"
#include "tests/game/VellHUD/hud_test_support.h"

namespace {

using hudtest::HUDTest;

// Drives a ZarminHUD through single frames and compares what its elements then hold with tables of
// expected values. A test writes plain fields on the car, the status or the race, calls Run with a
// phase id, and reads the result back from the HUD. The HUD remembers what it last saw, such as
// lives, power-up and final-lap state, so tests of a change run one frame before making it.
// Restart sets the fixture up afresh between cases, so a HUD pointer from before it must be
// replaced by a new MakeHud. FormatTime and the pad and finish queries are static and are called
// without a HUD object.
TEST(ZarminHUDFormatTime, FormatsMinutesSecondsAndHundredthsSafely) {
  struct Case {
    f32 seconds;
    u32 size;
    const char* text;
  };
  // Hundredths are cut, not rounded: 59.999 gives 59.99. A negative time and NaN both read as
  // zero. 1e9 s is 16666666.67 minutes, for which the nearest f32 is 16666667; size 9 has room for
  // those eight digits and the terminator, so the rest is dropped.
  const Case cases[] = {
      {75.5f, 32, "01:15.50"},   {0.0f, 32, "00:00.00"},  {59.999f, 32, "00:59.99"},
      {3600.0f, 32, "60:00.00"}, {-0.5f, 32, "00:00.00"}, {std::numeric_limits<f32>::quiet_NaN(), 32, "00:00.00"},
      {1e9f, 9, "16666667"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    char buffer[32];
    // The fill makes a write beyond c.size visible, since an untouched byte still reads 'x'.
    std::memset(buffer, 'x', sizeof buffer);
    const u32 written = ZarminHUD::FormatTime(buffer, c.size, c.seconds);
    EXPECT_STREQ(buffer, c.text);
    // The returned count is of the characters kept, without the terminator: 8 for the shortened
    // text, not the length the full time would have had.
    EXPECT_EQ(written, std::strlen(c.text));
    // With a size of 32 there is no byte after the end to look at, and buffer[32] would be outside
    // the array.
    if (c.size < sizeof buffer) {
      EXPECT_EQ(buffer[c.size], 'x') << "nothing past the buffer";
    }
  }
}

TEST_F(HUDTest, EachViewFindsItsLayoutAndPlacesIt) {
  struct Case {
    const char* hud;
    int padCars;
    const char* layout;  // null: none
    f32 left, right, top, bottom;
  };
  // The view's name alone sets the rectangle, while the layout also depends on how many cars have
  // pads: "41" keeps 5..49 by 3..49 in both its rows, but takes hud#14 with four pad cars and
  // hud#12 with two. "12" would be a second view of one and gets no layout.
  const Case cases[] = {
      {"11", 1, "hud#1", 0, 100, 0, 100}, {"21", 2, "hud#12", 1, 49, 1, 100}, {"22", 2, "hud#2", 51, 99, 1, 100},
      {"41", 4, "hud#14", 5, 49, 3, 49},  {"42", 4, "hud#24", 51, 97, 3, 49}, {"43", 4, "hud#3", 5, 49, 51, 97},
      {"44", 4, "hud#4", 51, 97, 51, 97}, {"41", 2, "hud#12", 5, 49, 3, 49},  {"12", 1, nullptr, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hud) + " with " + std::to_string(c.padCars));
    Restart();
    // The fixture already has one pad car, so the loop starts at 1: for four it adds cars 21, 22
    // and 23 on controllers 2, 3 and 4.
    for (int extra = 1; extra < c.padCars; ++extra) MakeCar(20 + extra, extra + 1);
    ZarminHUD* hud = MakeHud(c.hud);
    Run(hud, CZMContextGame::StateRacing());
    CMAVOGUI* gui = hud->GetHudGui();
    if (c.layout == nullptr) {
      EXPECT_EQ(gui, nullptr);
      continue;
    }
    // Must stop the test here, as the lines below dereference the layout.
    ASSERT_NE(gui, nullptr);
    EXPECT_STREQ(gui->name.c_str(), c.layout);
    EXPECT_EQ(gui->rectpercent.left, c.left);
    EXPECT_EQ(gui->rectpercent.right, c.right);
    EXPECT_EQ(gui->rectpercent.top, c.top);
    EXPECT_EQ(gui->rectpercent.bottom, c.bottom);
  }
}

TEST_F(HUDTest, PlayerNamesFollowThePadsThatPlay) {
  struct Case {
    const char* hud;
    bool demo;
    const char* key;
  };
  // The demo row has no second pad car and even loses the first car's pad control, yet view "22"
  // must still be labelled Player 2.
  const Case cases[] = {
      {"21", false, "Player 1"}, {"22", false, "Player 2"}, {"22", true, "Player 2"}, {"44", false, "Player 4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hud);
    Restart();
    if (c.demo) {
      race->raceDefinition->SetRaceType(ZM_RACETYPE_DEMO);
      delete car->FindChildByClass(CZMPluginCarPCont::ms_classId);
    } else {
      MakeCar(8, 2);
    }
    ZarminHUD* hud = MakeHud(c.hud);
    Run(hud, CZMContextGame::StateRacing());
    ASSERT_NE(hud->GetHudGui(), nullptr);
    auto* label = static_cast<CMAVOGUIText*>(hud->GetHudGui()->FindByName(CMAVOString("playerName")));
    EXPECT_STREQ(label->GetKey().c_str(), c.key);
  }
  // Relies on the last row, which leaves pad cars on controllers 1 and 2. The argument counts from
  // 0, so 1 asks for the second controller and 2 for the third, which nobody holds.
  EXPECT_TRUE(ZarminHUD::IsPadPlaying(1));
  EXPECT_FALSE(ZarminHUD::IsPadPlaying(2));
}

TEST_F(HUDTest, ReadoutsShowLapsPlaceSpeedMeterAndLives) {
  // Static so that the hook's lambda can read it without a capture; a capturing lambda would not
  // convert to a plain function pointer.
  static s32 place = 0;
  ZMCarHooks hooks = ZMGetCarHooks();
  hooks.race.positionOfCar = [](u32) { return static_cast<u32>(place); };
  zmtest::HooksGuard<ZMCarHooks> guard(ZMGetCarHooks(), hooks);
  ZarminHUD* hud = MakeHud("11");
  const u32 racing = CZMContextGame::StateRacing();
  Run(hud, racing);

  struct Lap {
    u32 laps;
    s32 counter;
    const char* text;
  };
  // The counter is held within 1 and the lap count: 0 shows as lap 1, and 5 of 3 shows as 3. The
  // two digits of 10 are set apart by spaces.
  for (const Lap& c : {Lap{10, 10, "1  0 / 1  0"}, Lap{10, 9, "9 / 1  0"}, Lap{3, 0, "1 / 3"}, Lap{3, 5, "3 / 3"}}) {
    race->raceDefinition->SetLaps(c.laps);
    car->lapCount = c.counter;
    Run(hud, racing);
    EXPECT_EQ(Element(hud, ZarminHUD::kLapIndicator), c.text) << c.laps << " laps, counter " << c.counter;
  }
  // The last row left the counter at 5 of 3 laps, a finished car; this puts it back in the race
  // for the readouts below.
  car->lapCount = 0;
  struct Place {
    s32 place;
    const char* text;
  };
  // The hook's place counts from 0, so 0 is "1 st" and 3 is "4 th". A place of 4 still reads "4
  // th", the last one the readout has.
  for (const Place& c : {Place{0, "1 st"}, Place{3, "4 th"}, Place{4, "4 th"}}) {
    place = c.place;
    Run(hud, racing);
    EXPECT_EQ(Element(hud, ZarminHUD::kPositionIndicator), c.text) << "place " << c.place;
  }
  // Speed is scaled by 60 and padded to three digits: 0.25 gives 015. Doubling the speed factor
  // below doubles the figure to 030.
  car->speed = 0.25f;
  Run(hud, racing);
  EXPECT_EQ(Element(hud, ZarminHUD::kSpeedValue), "015");
  status->speedFactor = 2.0f;
  Run(hud, racing);
  EXPECT_EQ(Element(hud, ZarminHUD::kSpeedValue), "030");

  // The barge meter: (meter, bar, red, top) rows.
  struct Bar {
    f32 meter;
    int bar;
    bool red;
    f32 top;
  };
  // Each bar takes 15 units, and they fill from bar 3 down to bar 1. At 22.5 bar 3 is full (red,
  // top 0), bar 2 has 7.5 of its 15 (top 58) and bar 1 is empty (top 100). At 37.5 the half-full
  // bar is bar 1. An empty bar 3 rests at 108 instead of 100.
  const Bar bars[] = {{0.0f, 3, false, 108.0f}, {0.0f, 2, false, 100.0f},  {22.5f, 3, true, 0.0f},
                      {22.5f, 2, false, 58.0f}, {22.5f, 1, false, 100.0f}, {37.5f, 2, true, 0.0f},
                      {37.5f, 1, false, 58.0f}, {45.0f, 1, true, 0.0f}};
  for (const Bar& c : bars) {
    car->meter = c.meter;
    Run(hud, racing);
    auto* item =
        static_cast<CMAVOGUIPoly*>(hud->GetElement(ZarminHUD::kSpeedoDisc)
                                       ->FindByName(CMAVOString(("barge" + std::to_string(c.bar) + "_top").c_str())));
    NiColorRGBA colour;
    item->GetColour(colour, 0);
    EXPECT_NEAR(item->rectpercent.top, c.top, 1e-3f) << "meter " << c.meter << " bar " << c.bar;
    // The green channel is enough to tell the two states apart: 0 on a full bar, 1 on one still
    // filling.
    EXPECT_EQ(colour.g, c.red ? 0.0f : 1.0f) << "meter " << c.meter << " bar " << c.bar;
  }

  car->lives = 3;
  Run(hud, racing);
  // The readout is one less than the car's count, while lastLives keeps the count itself.
  EXPECT_EQ(Element(hud, ZarminHUD::kNumLives), "2");
  EXPECT_EQ(hud->lastLives, 3);
}

TEST_F(HUDTest, FinalLapPulsesThreeSecondsAndRaceOverStays) {
  ZarminHUD* hud = MakeHud("11");
  const u32 racing = CZMContextGame::StateRacing();
  Run(hud, racing);
  CMAVOGUI* text = hud->GetElement(ZarminHUD::kFinalLapText);
  EXPECT_FALSE(text->IsVisible());
  // With three laps, a counter of 3 means two laps are done and the last is being driven; 4,
  // further down, means the race is finished.
  car->lapCount = 3;
  Run(hud, racing);
  EXPECT_TRUE(text->IsVisible());
  EXPECT_EQ(Element(hud, ZarminHUD::kFinalLapText), "FINAL LAP");
  const f32 before = static_cast<CMAVOGUIText*>(text)->GetDrawnColour(0).a;
  // Makes 171 frames since the text came up, 2.85 s at 60 a second. The 15 after that make 186, or
  // 3.1 s, so the two checks lie on either side of the 3 s limit.
  Run(hud, racing, 170);
  EXPECT_TRUE(text->IsVisible()) << "still pulsing before 3 s";
  EXPECT_NE(static_cast<CMAVOGUIText*>(text)->GetDrawnColour(0).a, before);
  Run(hud, racing, 15);
  EXPECT_FALSE(text->IsVisible()) << "hidden after 3 s";

  car->lapCount = 4;
  EXPECT_TRUE(ZarminHUD::HasCarFinished(car));
  Run(hud, racing);
  EXPECT_EQ(Element(hud, ZarminHUD::kFinalLapText), "RACE OVER");
  EXPECT_EQ(hud->finalLapState, 2);
  // Ten seconds, well past the point where FINAL LAP would have gone.
  Run(hud, racing, 600);
  EXPECT_TRUE(text->IsVisible()) << "RACE OVER stays for 1000 s";

  // A one-lap race is on its final lap from the start.
  Restart();
  race->raceDefinition->SetLaps(1);
  hud = MakeHud("11");
  Run(hud, racing, 2);
  EXPECT_EQ(Element(hud, ZarminHUD::kFinalLapText), "FINAL LAP");
  // Being on the final lap is not the same as having finished: the counter must pass the lap
  // count. A null car counts as not finished.
  EXPECT_FALSE(ZarminHUD::HasCarFinished(car));
  EXPECT_FALSE(ZarminHUD::HasCarFinished(nullptr));
}

TEST_F(HUDTest, ANewPowerUpRollsThenSlidesIn) {
  ZarminHUD* hud = MakeHud("11");
  const u32 racing = CZMContextGame::StateRacing();
  Run(hud, racing);
  // The pick-up number is not the icon number: pick-up 3 is drawn by icon 5, while charge (1) and
  // jump (6) are checked under their own numbers.
  car->heldPickUp = 3;  // boost
  // The first frame already shows the real power-up, then the roll puts other names over it before
  // BOOST comes back for good.
  const char* const expected[] = {"BOOST", "CHARGE", "CHARGE", "CHARGE", "JUMP"};
  for (int frame = 0; frame < 5; ++frame) {
    Run(hud, racing);
    EXPECT_EQ(Element(hud, ZarminHUD::kPowerUpText), expected[frame]) << "frame " << frame + 1;
    // One step covers a sixteenth of the way to 0: 288 * 15/16 = 270 and -272 * 15/16 = -255.
    if (frame == 0) {
      // From the view's middle (288, -272), one step in.
      EXPECT_NEAR(hud->GetPowerUpIcon(5)->rectalign.left, 270.0f, 1e-3f);
      EXPECT_NEAR(hud->GetPowerUpIcon(5)->rectalign.bottom, -255.0f, 1e-3f);
    }
  }
  Run(hud, racing, 90);
  EXPECT_EQ(Element(hud, ZarminHUD::kPowerUpText), "BOOST");
  EXPECT_TRUE(hud->GetPowerUpIcon(5)->IsVisible());
  // Icon 1 belongs to CHARGE, which the roll passed through, so it must have been hidden again
  // when the roll ended.
  EXPECT_FALSE(hud->GetPowerUpIcon(1)->IsVisible());
  EXPECT_NEAR(hud->GetPowerUpIcon(5)->rectalign.left, 0.0f, 1.0f) << "slid into place";
  car->heldPickUp = 0;
  Run(hud, racing);
  EXPECT_EQ(Element(hud, ZarminHUD::kPowerUpText), " ");
  EXPECT_EQ(static_cast<CMAVOGUIText*>(hud->GetElement(ZarminHUD::kPowerUpText))->GetKey().Length(), 0u)
      << "set as text, not as a key";
  car->heldPickUp = 42;
  Run(hud, racing);
  EXPECT_EQ(Element(hud, ZarminHUD::kPowerUpText), " ") << "an unknown type changes nothing";
}

TEST_F(HUDTest, NoRouletteInASpecialRaceOrWhenTheViewChangesCar) {
  const u32 racing = CZMContextGame::StateRacing();
  // A special race that gives only shields.
  race->raceDefinition->SetRaceType(ZM_RACETYPE_SPECIAL);
  Read("class CZMSpecialRace { id 3 pickup 5 }");
  // Has to match the id in the script just read, as this number is what picks the special race.
  status->currentSpecialRace = 3;
  ZarminHUD* hud = MakeHud("11");
  Run(hud, racing);
  car->heldPickUp = 5;
  Run(hud, racing);
  EXPECT_EQ(Element(hud, ZarminHUD::kPowerUpText), "SHIELD");
  EXPECT_EQ(hud->rouletteTime, 0.0f);

  // A view that switches to a car holding a jump: no roll, no slide.
  Restart();
  hud = MakeHud("11");
  // The HUD has to have seen the first car before the view changes; otherwise the switch could not
  // be told from a first sight.
  Run(hud, racing);
  CZMCar* other = MakeCar(9, 2);
  other->heldPickUp = 6;
  // The HUD takes its car from its parent camera manager, so changing the target there is what
  // switches the view. The jump was in hand before the switch and must not pass for a new pick-up.
  static_cast<CZMPluginCameraManager*>(hud->GetParent())->targetCarId = 9;
  Run(hud, racing);
  EXPECT_EQ(Element(hud, ZarminHUD::kPowerUpText), "JUMP");
  EXPECT_EQ(hud->rouletteTime, 0.0f);
  EXPECT_EQ(hud->GetPowerUpIcon(6)->rectalign.left, 0.0f);

  // Three players: the text alone, and the fourth quarter's panel.
  Restart();
  status->frontEndSetupBytes[1] = 3;
  hud = MakeHud("11");
  Run(hud, racing);
  car->heldPickUp = 1;
  // Long enough for a roll to have ended, so the hidden icon below is not just one that the roll
  // has yet to reach.
  Run(hud, racing, 100);
  EXPECT_EQ(Element(hud, ZarminHUD::kPowerUpText), "CHARGE");
  EXPECT_FALSE(hud->GetPowerUpIcon(1)->IsVisible());
  EXPECT_TRUE(Named("player3pan")->IsVisible());
}

TEST_F(HUDTest, LaneLockWarningShowsTheTimeLeft) {
  OSInit();
  ZarminHUD* hud = MakeHud("11");
  const u32 racing = CZMContextGame::StateRacing();
  Run(hud, racing);
  CMAVOGUI* icon = hud->GetElement(ZarminHUD::kLaneLockWarn);
  EXPECT_FALSE(icon->IsVisible()) << "no lock and no piece";
  // The timer counts frames: 90 / 60 is the 1.50 shown.
  car->laneLockTimer = 90.0f;
  Run(hud, racing);
  EXPECT_TRUE(icon->IsVisible());
  EXPECT_EQ(TextOf(static_cast<CMAVOGUI*>(icon->First())), "1.50");
  // The blink counts from the warning's coming up, whatever the clock.
  NiColorRGBA colour;
  static_cast<CMAVOGUIPoly*>(icon)->GetColour(colour, 2);
  EXPECT_NEAR(colour.a, 0.5f, 1e-6f) << "the blink starts at half";
  // The blink follows the tick clock, not the number of updates. Each wait moves that clock by one
  // retrace period and Run does not move it, which the exact comparison below depends on.
  for (int i = 0; i < 3; ++i) HostWaitStep();
  Run(hud, racing);
  ASSERT_EQ(NiGetCurrentTicks() - hud->laneLockShownAt, 3 * HostGetRetracePeriod());
  static_cast<CMAVOGUIPoly*>(icon)->GetColour(colour, 2);
  // The wave is 0.5 + 0.5 * sin(15 t) with t in seconds. At 60 retraces a second, three of them
  // are 0.05 s, so alpha is 0.5 + 0.5 * sin(0.75), about 0.84.
  const f32 expected = 0.5f + 0.5f * std::sin(15.0f * NiTicksToSeconds(NiGetCurrentTicks() - hud->laneLockShownAt));
  EXPECT_NEAR(colour.a, expected, 1e-6f) << "the colour follows the clock since";
  car->laneLockTimer = 0.0f;
  Run(hud, racing);
  EXPECT_FALSE(icon->IsVisible());
}

TEST_F(HUDTest, ARecordLapInATimeTrialFlashesOnce) {
  struct Case {
    const char* what;
    bool withBestText;
    s32 raceNumber;  // 5: the record of 45.50 s; 7: none
    int messages;
    const char* best;
  };
  // A lap of 44.00 beats the 45.50 record and gives one message, whether or not the text element
  // exists. With no stored time there is nothing to beat, so the lap gives no message and the text
  // stays at zero.
  const Case cases[] = {{"with the text", true, 5, 1, "00:44.00"},
                        {"without the text", false, 5, 1, nullptr},
                        {"no record", true, 7, 0, "00:00.00"},
                        {"a record without its time", true, 6, 0, "00:00.00"}};
  const u32 racing = CZMContextGame::StateRacing();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    race->raceDefinition->SetRaceType(ZM_RACETYPE_TIMETRIAL);
    race->raceNumber = static_cast<u32>(c.raceNumber);
    ZarminHUD* hud = MakeHud("11");
    // Comes before the first Run, so the HUD meets the layout without this text from its first
    // update.
    if (!c.withBestText) DeleteAll("BestLapTime");
    Run(hud, racing);
    if (c.raceNumber == 5) {
      EXPECT_EQ(hud->bestLap, 45.5f);
      if (c.withBestText) {
        EXPECT_EQ(Element(hud, ZarminHUD::kBestLapTime), "00:45.50");
      }
    }
    car->lapCount = 2;
    car->lastLapTime = 44.0f;
    // Five frames with the same lap time: a message made per frame would show as a count above 1.
    Run(hud, racing, 5);
    EXPECT_EQ(Count(CZMFlashingMessage::ms_classId), static_cast<u32>(c.messages));
    if (c.best != nullptr) {
      EXPECT_EQ(Element(hud, ZarminHUD::kBestLapTime), c.best);
    }
  }
}

TEST_F(HUDTest, IdleRestartsAndOnlyTheDrivingPhasesShowTheHud) {
  ZarminHUD* hud = MakeHud("11");
  const u32 idle = CMAVOKel::StateIdB();
  Run(hud, idle);
  car->lives = 2;
  car->heldPickUp = 3;
  car->lapCount = 3;
  // Leaves state behind for the idle phase to clear: a power-up seen, the final lap announced and
  // frames counted.
  Run(hud, CZMContextGame::StateRacing(), 3);
  EXPECT_NE(hud->lastPowerUp, 0);
  EXPECT_EQ(hud->finalLapState, 1);
  ASSERT_NE(hud->GetSplitter(), nullptr);
  // The race reset puts the lap counter back.
  car->lapCount = 0;
  Run(hud, idle);
  EXPECT_EQ(hud->finalLapState, 0);
  EXPECT_EQ(hud->rouletteTime, 0.0f) << "a car first seen does not roll";
  EXPECT_EQ(hud->lastLives, 2) << "lives are kept";
  // The idle update sets the count back and then counts itself, so it reads 1 and not 5.
  EXPECT_EQ(hud->frameCount, 1);
  EXPECT_EQ(Count(CZMCamSplitter::ms_classId), 1u) << "the old splitter went";

  struct Case {
    u32 phase;
    bool shown;
  };
  const Case cases[] = {{CZMContextGame::StateRacing(), true},  {CZMContextGame::StateCountdown(), true},
                        {CZMContextGame::StateGo(), true},      {CZMContextGame::StatePreview(), false},
                        {CZMContextGame::StatePaused(), false}, {CZMContextGame::StateResults(), false}};
  for (const Case& c : cases) {
    race->phase = c.phase;
    Run(hud, c.phase);
    EXPECT_EQ(hud->GetHudGui()->IsVisible(), c.shown) << CZMContextGame::PhaseName(c.phase);
    // The splitter's target moves against the HUD: 0 while the HUD is shown, 64 while it is
    // hidden.
    EXPECT_EQ(hud->GetSplitter()->targetHeight, c.shown ? 0.0f : 64.0f) << CZMContextGame::PhaseName(c.phase);
  }
  // Another parent than a camera manager gives no car.
  auto* stray = static_cast<ZarminHUD*>(CMAVOKelSystem::Get()->CreateObject(ZarminHUD::ms_classId, holder));
  // Given a valid view name, so that the parent is what differs from the HUDs above.
  stray->name = CMAVOString("11");
  Run(stray, CZMContextGame::StateRacing());
  EXPECT_EQ(stray->GetLastCar(), nullptr);
}

}  // namespace
