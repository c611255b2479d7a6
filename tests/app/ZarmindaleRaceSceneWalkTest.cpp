// What a race on the sample disc shows and sounds: its cameras (the rear
// view, the roadside replay, the fly-by and the cockpit, the view staying
// with a car thrown off or circling it after its finish), the cars' lamps,
// the scene's and the cars' effects, the signs over the players' cars, the
// track objects (pick-ups, barriers, charges and mines) and the race's
// sounds. Pad scripts in tests/app/racescene, goldens in
// tests/app/goldens/racescene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/app/SampleDiscSupport.h"
#include "tests/support/AudioProbe.h"

namespace {

// The oval's track objects in a --race of data\races\pickups.kec: one
// player alone, so on lane 0 (pickups.pad never changes lane). The car
// takes the pick-up just after the start line (a shield, the leader's only
// draw), then runs unshielded at full speed into the barrier: two hits and
// a crash out. Put back on the track 100 units behind, it uses the shield
// and knocks the barrier flat, which launches it. Racing begins at race
// frame 494; A held from race read 517 gives the start boost at frame 521,
// 27 frames into Racing, within its half second. The countdown's frame
// shows the pick-up (yellow, 240, 210, 30) standing on lane 0 before the
// car, under the lens flare's glare (40) and the inside of a flare circle
// (about 10 more): 255, 255, 80. Race frame 915 (the landing after the
// barrier) falls on the back straight, which the fly-by camera shows from
// the roadside: its golden keeps the picture.
TEST(ZarmindaleRaceSceneWalkTest, TheOvalsPickUpIsCollectedAndTheBarrierKnocksTheCarOutThenLiesFlat) {
  ProgramFolder folder;
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "pickups";
  walk.args = {"--data",       kSampleDisc,
               "--race",       "data\\races\\pickups.kec",
               "--pad-script", kSampleDiscTests + "racescene/pickups.pad",
               "--trace-race"};
  walk.frames = zmtest::RaceFrame(970);
  walk.goldens = {{zmtest::RaceFrame(397), "racescene/sample_disc_pickups_countdown"},
                  {zmtest::RaceFrame(915), "racescene/sample_disc_pickups_flat"}};
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) {
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
  }
  const std::string out = runs.Out();
  EXPECT_EQ(SampleDiscRacePhases(out).changes, kSampleDiscToRacing) << out;
  std::vector<std::string> events;
  for (const std::string& line : SampleDiscLinesWith(out, {" car 1 event "})) {
    const std::string name = line.substr(line.find(" event ") + 7);
    if (name != "EngineRestart" && name.rfind("LaneSound", 0) != 0) events.push_back(name);
  }
  EXPECT_EQ(events, (std::vector<std::string>{"Boost", "PickUpCollected", "HitBarrier", "HitBarrier", "CrashOut",
                                              "Jump", "Landing", "Jump", "Landing"}))
      << out;
  const std::vector<SampleDiscProbe> probes = {
      {"race_000397.png", 287, 324, 255, 255, 80, "the pick-up standing before the car, under the flare"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.front(), probes, images);
}

// The rear view: in the quick race pad 1 holds the control pad's down from
// race read 640 to 700 while it drives. The camera manager shows "rearcam"
// while the button is held, the view from above the car's nose looking
// back down the track: at race frame 690 the oval's straight behind the
// car, the blue computer car following on it. Let go on the bend, the view
// goes to the bend's camera, whose piece names it.
TEST(ZarmindaleRaceSceneWalkTest, HoldingDownShowsTheRearViewUntilLetGo) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  std::string out;
  SampleDiscRunRace(folder, "rearview", "data\\races\\quickrace.kec", zmtest::RaceFrame(720),
                    {{zmtest::RaceFrame(690), "racescene/sample_disc_rear_view"}}, "racescene/rearview.pad", &out);
  const SampleDiscPhases phases = SampleDiscRacePhases(out);
  ASSERT_FALSE(phases.frames.empty()) << out;
  const unsigned first = phases.frames.front();
  std::vector<std::string> cameras;
  for (const std::string& line : SampleDiscLinesWith(out, {"cammgr1 camera "})) {
    unsigned frame = 0;
    char name[32] = {};
    if (std::sscanf(line.c_str(), "race: frame %u cammgr1 camera \"%31[^\"]\"", &frame, name) == 2 &&
        frame >= first + 600) {
      cameras.push_back(std::to_string(frame - first) + " " + name);
    }
  }
  EXPECT_EQ(cameras, (std::vector<std::string>{"610 followcam", "640 rearcam", "700 bendcam"})) << out;
}

// The off-track camera: the rally set's cars slide in bends, and the beige
// rally car held at full throttle (offtrack.pad) slides out of the oval's
// first bend and flies off at race frame 559. Before, from the bend's
// camera, the car is too fast for the bend ahead: at race frame 547 the
// sliding warning, a red sign with a white "!", stands over its tail as
// its tail swings out. The view stays where the
// chase camera was and turns to watch the car: at frame 561 the car,
// thrown sideways, right of and under the view's middle on the bend, the
// start gantry left; at frame 578 the view has turned right,
// past the gantry, to the car tumbling away towards the boiler, small
// against the room's far wall.
TEST(ZarmindaleRaceSceneWalkTest, TheRallyCarFliesOffTheFirstBendAndTheViewStaysToWatchIt) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  std::string out;
  const std::string dir = SampleDiscRunRace(folder, "offtrack", "data\\races\\rallyrace.kec", zmtest::RaceFrame(582),
                                            {{zmtest::RaceFrame(547), "racescene/sample_disc_sliding_warning"},
                                             {zmtest::RaceFrame(561), "racescene/sample_disc_offtrack_thrown"},
                                             {zmtest::RaceFrame(578), "racescene/sample_disc_offtrack_away"}},
                                            "racescene/offtrack.pad", &out);
  EXPECT_EQ(SampleDiscRacePhases(out).changes, kSampleDiscToRacing) << out;
  const std::vector<SampleDiscProbe> probes = {
      {"race_000561.png", 423, 271, 200, 181, 130, "the rally car thrown out of the bend", 100},
      {"race_000578.png", 390, 266, 200, 181, 130, "the rally car tumbling away"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

// The end-of-race orbit: the two-player race with the one-lap cheat, pad 1
// holding A (hud.pad) and pad 2 idle, so player 2 never finishes and no
// results panel covers the views. Player 1's red car finishes third (about
// race frame 790) and drives on; ten seconds later ("endracecam", from
// frame 1390) its view circles the car 40 away and 15 up, half a degree a
// frame. At frame 1480 the view looks down on the red car in the bend;
// 60 frames (30 degrees) on, at frame 1540, from another side, on the car
// on the straight with its trail behind it. Player 2's view stays behind
// its car.
TEST(ZarmindaleRaceSceneWalkTest, TenSecondsAfterItsFinishTheViewCirclesTheCar) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const std::string disc = folder.Path("orbit-disc");
  SampleDiscCopy(disc);
  folder.Write("orbit-disc/userlocal.kec", kSampleDiscOneLap);
  const zmtest::WalkRuns runs =
      SampleDiscRunHudRace(folder, "orbit", "data/races/twoplayers.kec", zmtest::RaceFrame(1541),
                           {{zmtest::RaceFrame(1480), "racescene/sample_disc_orbit_bend"},
                            {zmtest::RaceFrame(1540), "racescene/sample_disc_orbit_straight"}},
                           false, disc);
  for (const ProgramRun& run : runs.runs) {
    const std::vector<std::string> finished = SampleDiscLinesWith(run.out, {" car 1 finished place "});
    ASSERT_EQ(finished.size(), 1u) << run.out;
    EXPECT_NE(finished[0].find(" car 1 finished place 2 laps 1"), std::string::npos) << finished[0];
  }
  // The red car's body (200, 29, 30), in the bend under the lens flare's
  // glare, which adds 12 to the left view while the sun is in it; on the
  // straight the sun has left the view, and its flare with it.
  const std::vector<SampleDiscProbe> probes = {
      {"race_001480.png", 160, 240, 212, 41, 42, "the red car in the bend", 100},
      {"race_001540.png", 160, 240, 200, 29, 30, "the red car on the straight", 100},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.empty() ? std::string() : runs.dirs.front(), probes, images);
}

// The cars' lamps in the quick race (race frames: the countdown ends at
// 493): at the grid (frame 365, before the start) both cars stand with the
// throttle at 0 and show their lit brake lights (255, 40, 40 boxes at the
// tail, lit full by the room); under full throttle (frame 513, just after
// the start, the red car's start boost at frame 507 carrying it off) the red car
// shows the unlit ones (90, 15, 15, lit to 118, 20, 19), and so does the
// blue computer car, which drives ahead of it (its lamps unlit, 90, 15, 15).
// The sun on the north wall is in view in both frames: the lens flare's
// glare adds 41 over the grid and 27 after the start, and the blue car's
// lamp on the grid and the red car's after the start lie under the edge of
// one of the flare's circles, which adds about 30 and 12 more.
TEST(ZarmindaleRaceSceneWalkTest, TheCarsShowLitBrakeLightsAtTheGridAndUnlitOnesUnderThrottle) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  std::string out;
  const std::string dir = SampleDiscRunRace(folder, "lamps", "data\\races\\quickrace.kec", zmtest::RaceFrame(569),
                                            {{zmtest::RaceFrame(365), "racescene/sample_disc_lamps_grid"},
                                             {zmtest::RaceFrame(513), "racescene/sample_disc_lamps_throttle"}},
                                            "racescene/lamps.pad", &out);
  EXPECT_EQ(SampleDiscRacePhases(out).changes, kSampleDiscToRacing) << out;
  const std::vector<SampleDiscProbe> probes = {
      {"race_000365.png", 290, 363, 255, 82, 81, "the red car's left brake light, lit"},
      {"race_000365.png", 316, 363, 255, 82, 81, "the red car's right brake light, lit"},
      {"race_000365.png", 220, 339, 255, 111, 111, "the blue car's brake light, lit, under a flare circle's edge"},
      {"race_000513.png", 280, 300, 157, 57, 58, "the red car's left brake light, unlit, under a flare circle"},
      {"race_000513.png", 310, 300, 157, 57, 58, "the red car's right brake light, unlit, under a flare circle"},
      {"race_000513.png", 237, 238, 117, 42, 42, "the blue computer car's brake light, unlit: it drives too", 6},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

// The race's sounds (--race data\races\quickrace.kec, pad 1 holding A): the
// countdown beeps (880 Hz square) at its three seconds, the go sound (1,320
// Hz square) as the race starts, and the player's engine, a 110 Hz saw at
// rest whose pitch rises with the speed through the car's gear graph. The
// race music sounds over them, so each is found where the music has
// nothing: a beep by its third harmonic (2,640 Hz), the go by its
// fundamental, the engine by the strongest frequency from 90 to 500 Hz on
// the left channel (the music's melody is left and lies above 500 Hz).
// Frames are those of the capture's cue points; the trace gives the
// countdown's and the race's frames, the capture begins some frames after
// the trace's count, so the beeps and the go are found at the trace's
// spacing from the first beep.
TEST(ZarmindaleRaceSceneWalkTest, TheQuickRaceBeepsItsCountdownGoesAndItsEngineRisesWithTheSpeed) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "racesounds";
  walk.frames = 540;
  walk.audio = true;
  walk.args = {"--data",       kSampleDisc,
               "--race",       "data\\races\\quickrace.kec",
               "--pad-script", kSampleDiscTests + "racescene/racesounds.pad",
               "--trace-race"};
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
  }
  const SampleDiscPhases phases = SampleDiscRacePhases(runs.Out());
  ASSERT_EQ(phases.changes, (std::vector<std::string>{"idle -> Start", "Start -> Preview", "Preview -> Countdown",
                                                      "Countdown -> Go", "Go -> Racing"}))
      << runs.Out();
  ASSERT_FALSE(runs.dirs.empty());
  const std::string wav = SampleDiscRead(runs.dirs.front() + ".wav");
  const std::vector<s16> samples = zmtest::WavSamples(wav);
  const std::vector<u32> cues = zmtest::WavCues(wav);
  ASSERT_EQ(cues.size(), std::size_t{walk.frames});
  const auto at = [&cues](unsigned f) {
    return f == 0 ? std::size_t{0} : std::size_t{cues[std::min<std::size_t>(f, cues.size()) - 1]};
  };
  // The power of a tone on the left over frames [f, f + n).
  const auto power = [&](unsigned f, unsigned n, double hz) {
    return zmtest::TonePower(samples, 2, 0, at(f), at(f + n), hz);
  };
  const auto strongest = [&power](unsigned f, unsigned n, double* hz) {
    double best = 0;
    for (double q = 90; q <= 500; q += 2) {
      const double p = power(f, n, q);
      if (p > best) best = p, *hz = q;
    }
    return best;
  };
  // The first beep: the first frame whose three frames ring loud at 2,640
  // Hz, 20 times over the three frames 20 later, when it has ended (a beep
  // gives about 1e6, the engine's 24th harmonic about 1e4).
  const unsigned countdown = phases.frames[2], racing = phases.frames[4];
  const auto rings = [&power](unsigned f) {
    const double p = power(f, 3, 2640);
    return p > 1e5 && p > 20 * power(f + 20, 3, 2640);
  };
  unsigned first = 0;
  while (first + 130 < cues.size() && !rings(first)) ++first;
  ASSERT_LT(first + 130, cues.size()) << "no beep";
  EXPECT_LE(first, countdown) << "the capture begins after the trace's count, never before";
  // The next two beeps a second apart, and not between them.
  for (unsigned beep : {first + 60, first + 120}) {
    double ring = 0;
    for (unsigned f = beep - 2; f <= beep + 2; ++f) ring = std::max(ring, power(f, 3, 2640));
    EXPECT_GT(ring, 20 * power(beep + 20, 3, 2640)) << "beep at " << beep;
    EXPECT_GT(ring, 20 * power(beep - 30, 3, 2640)) << "beep at " << beep;
  }
  // The go sound once the race runs, after the last beep.
  const unsigned go = first + (racing - countdown);
  ASSERT_LT(go + 40, cues.size());
  double goRing = 0;
  for (unsigned f = go - 2; f <= go + 3; ++f) goRing = std::max(goRing, power(f, 3, 1320));
  EXPECT_GT(goRing, 20 * power(go - 10, 3, 1320)) << "go at " << go;
  EXPECT_GT(goRing, 20 * power(first + 20, 3, 1320));
  // The engine: 110 Hz through the countdown, the car at rest, then higher
  // as the car speeds away.
  double rest = 0;
  strongest(go - 20, 10, &rest);
  EXPECT_NEAR(rest, 110, 4);
  double fastest = 0;
  for (unsigned f = go + 10; f + 10 <= cues.size(); f += 10) {
    double hz = 0;
    strongest(f, 10, &hz);
    fastest = std::max(fastest, hz);
  }
  EXPECT_GT(fastest, 160) << "the engine's pitch at speed";
}

// The scene and car effects on the oval's quick race (effects.pad: A from
// race read 555; the countdown ends at race frame 493). On the grid (race
// frame 365) the start camera looks north at the sun high on the north
// wall: the lens flare's sprites run from it through the screen's middle,
// over the glare, which adds about 41 to every pixel (the red car's body,
// 200, 30, 30, shows 242, 71, 72). 100 frames after the countdown the place
// indicator may show: at race frame 608 the roadside camera of the first
// bend sees the player's car, and far ahead over the track the "1" of the
// computer car, which drives and leads; the track behind the player's car
// holds the smoke its wheels poured out since it crossed the box past the
// gantry. The indicator's texture is opaque where it is drawn and the frame
// holds no alpha channel (its alpha reads 1), so the inverse destination
// alpha is 0: the indicator covers what lies behind it, the disc's yellow
// 255, 200, 0 and the digit's 20, 20, 20 (the disc spans x 250 to 305 on
// row 132, the digit's stroke x 274 to 277). The light shaft in the north-east
// corner (white once taken over, alpha r - 0.41 with r the squared distance
// over 300^2) shows faintly from the far side of the oval (race frame 753,
// the camera about 215 units away: r about 0.51, alpha about 0.1, so the
// shaft adds about a tenth of 255 less the wall's grey: 10 to 40 over the
// wall beside it) and is gone once the camera is within 190 units (race
// frame 775, back on the start straight, the flare again): where it stands
// at the view's right (x 566 to 599), the wall is even.
TEST(ZarmindaleRaceSceneWalkTest, TheQuickRaceShowsTheFlareTheIndicatorTheSmokeAndTheLightShaft) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  std::string out;
  const std::string dir = SampleDiscRunRace(folder, "effects", "data\\races\\quickrace.kec", zmtest::RaceFrame(780),
                                            {{zmtest::RaceFrame(365), "racescene/sample_disc_effects_flare"},
                                             {zmtest::RaceFrame(608), "racescene/sample_disc_effects_indicator"},
                                             {zmtest::RaceFrame(753), "racescene/sample_disc_effects_shaft_far"},
                                             {zmtest::RaceFrame(775), "racescene/sample_disc_effects_shaft_near"}},
                                            "racescene/effects.pad", &out);
  EXPECT_EQ(SampleDiscRacePhases(out).changes, kSampleDiscToRacing) << out;
  const std::vector<SampleDiscProbe> probes = {
      {"race_000365.png", 300, 355, 242, 71, 72, "the red car's body under the glare"},
      {"race_000608.png", 256, 132, 255, 200, 0, "the indicator's yellow disc"},
      {"race_000608.png", 300, 132, 255, 200, 0, "the indicator's yellow disc"},
      {"race_000608.png", 275, 132, 20, 20, 20, "the indicator's digit", 12},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
  RefImage& far = images["race_000753.png"];
  if (RefReadPng(dir + "/race_000753.png", far)) {
    for (int ch = 0; ch < 3; ++ch) {
      const int added = SampleDiscChannel(far.color[140 * far.width + 280], ch) -
                        SampleDiscChannel(far.color[140 * far.width + 260], ch);
      EXPECT_GE(added, 10) << "the far shaft over the wall, channel " << ch;
      EXPECT_LE(added, 40) << "the far shaft over the wall, channel " << ch;
    }
  }
  RefImage& near = images["race_000775.png"];
  if (RefReadPng(dir + "/race_000775.png", near)) {
    for (u32 x = 540; x <= 636; x += 4) {
      for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(SampleDiscChannel(near.color[120 * near.width + x], ch),
                    SampleDiscChannel(near.color[120 * near.width + 540], ch), 2)
            << "no shaft near, at " << x;
      }
    }
  }
}

// The signs over the players' cars on the two-player race (signs.pad:
// both pads hold A from race read 500; the countdown runs to race frame
// 493). The left view is player 1's (the red car), the right one
// player 2's (the blue car). On the grid (race frame 470) the blue car
// stands ahead of the red one in the lane to its left: the left view shows
// a white "2" over the blue car and no number over the red car (where the
// red car's "1" would stand, the gantry's backdrop shows), and not the
// blue car's alarm; the right view shows the blue car's R sign (the red
// car is behind it in a higher lane), orange added to the wall. At speed
// (race frame 620) the left view still shows the "2" over the blue car
// ahead; the right view shows the blue car's L and R signs, for the cars
// close behind it on both sides. (The starter set's cars have no speed
// limits in turns, so the sliding warning never stands over them; the
// rally set's do, see the off-track walk.)
TEST(ZarmindaleRaceSceneWalkTest, TheTwoPlayerRaceShowsEachPlayerItsSignsAndTheOthersNumbers) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  std::string out;
  const std::string dir = SampleDiscRunRace(folder, "signs", "data\\races\\twoplayers.kec", zmtest::RaceFrame(630),
                                            {{zmtest::RaceFrame(470), "racescene/sample_disc_signs_grid"},
                                             {zmtest::RaceFrame(620), "racescene/sample_disc_signs_speed"}},
                                            "racescene/signs.pad", &out);
  EXPECT_EQ(SampleDiscRacePhases(out).changes, kSampleDiscToRacing) << out;
  const std::vector<SampleDiscProbe> probes = {
      {"race_000470.png", 160, 255, 255, 255, 255, "player 2's number over the blue car in the left view"},
      {"race_000470.png", 228, 262, 106, 108, 109, "no number over player 1's own car: the backdrop"},
      {"race_000470.png", 197, 302, 115, 106, 93, "player 2's alarm culled in the left view: the backdrop"},
      {"race_000470.png", 570, 316, 254, 218, 89, "player 2's R sign in the right view over the wall"},
      {"race_000620.png", 176, 181, 255, 255, 255, "player 2's number over the blue car ahead, left view"},
      {"race_000620.png", 435, 243, 254, 241, 127, "player 2's L sign in the right view"},
      {"race_000620.png", 578, 243, 255, 195, 65, "player 2's R sign in the right view"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

// The car events of a race walk's trace (" car N event NAME"), but for the
// lane sounds and engine restarts that every car sends as it drives.
std::vector<std::string> SampleDiscCarEvents(const std::string& out) {
  std::vector<std::string> events;
  for (const std::string& line : SampleDiscLinesWith(out, {" event "})) {
    const std::string name = line.substr(line.find(" car "));
    if (name.find("LaneSound") == std::string::npos && name.find("EngineRestart") == std::string::npos) {
      events.push_back(name);
    }
  }
  return events;
}

// What the weapons walks' pick-ups give, whatever else draws random
// numbers before them: the leader's draw (any: the disc's tuning gives the
// leader only shields), then the second car's, 1 to 9 a charge (the
// second place's weights 0, 2, 1, 2, 7, 2, 7 of 21).
const char* const kSampleDiscChargeDraws = "50,5";

// The weapons walk: a --race of data\races\charges.kec, two players alone
// on the oval (charges.pad), the normal race's pools of charges and mines
// read after the power-up tuning. Pad 2's car (blue) leads on lane 0 and
// takes the pick-up (a shield, not used); pad 1's car (red), second, moves
// over to lane 0, takes the pick-up once it is back up (a charge, as the
// fixed draws have it) and fires it at
// the car ahead at race frame 631: Missile, then that car's HitBarrier a
// few frames later. Race frame 632 (a golden) shows the charge just fired,
// its glow white over the lit track; which view it fills depends on where
// the cars stand a frame either way, so it is not probed. Race frame 650
// shows the hit: the right view's
// off-track camera stays where the view was when the blue car left its slot
// and watches it fly off, high over the track ahead, while the red car
// drives on in its own view. Pad 2 holds A from before the start signal,
// so its car starts without the start boost whenever the signal comes.
TEST(ZarmindaleRaceSceneWalkTest, ACarFiresAChargeAtTheCarAheadAndKnocksItOut) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  std::string out;
  const std::string dir = SampleDiscRunRace(folder, "charges", "data\\races\\charges.kec", zmtest::RaceFrame(652),
                                            {{zmtest::RaceFrame(632), "racescene/sample_disc_charge_flight"},
                                             {zmtest::RaceFrame(650), "racescene/sample_disc_charge_hit"}},
                                            "racescene/charges.pad", &out, {"--pick-up-draws", kSampleDiscChargeDraws});
  EXPECT_EQ(SampleDiscRacePhases(out).changes,
            (std::vector<std::string>{"idle -> Start", "Start -> Preview", "Preview -> Countdown", "Countdown -> Go",
                                      "Go -> Racing"}))
      << out;
  EXPECT_EQ(SampleDiscCarEvents(out),
            (std::vector<std::string>{" car 2 event PickUpCollected", " car 1 event PickUpCollected",
                                      " car 1 event Missile", " car 2 event HitBarrier"}))
      << out;
  const std::vector<SampleDiscProbe> probes = {
      {"race_000650.png", 452, 165, 67, 92, 179, "the blue car knocked off the track, in the air", 20},
      {"race_000650.png", 20, 300, 200, 29, 30, "the red car driving on, in its own view"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

// The mine walk: the weapons walk's race (minedrop.pad) with the second
// car's draw a spike (24 to 57 for second place). Pad 1's car (red) takes
// the pick-up behind the blue car, drops the mine at race frame 588, well
// behind the car ahead, and brakes: Spike is the only event after the
// pick-ups (nothing runs into the mine). Race frame 630 shows the mine,
// a dark red drum lit brown, on the lane behind the red car in the left
// view, over the lane's orange glow ((212, 154, 119) there without the
// mine); the bare track beside it keeps its grey (123, 131, 139).
TEST(ZarmindaleRaceSceneWalkTest, ACarDropsAMineThatStaysOnTheTrackBehindIt) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  std::string out;
  const std::string dir = SampleDiscRunRace(folder, "minedrop", "data\\races\\charges.kec", zmtest::RaceFrame(632),
                                            {{zmtest::RaceFrame(630), "racescene/sample_disc_mine_dropped"}},
                                            "racescene/minedrop.pad", &out, {"--pick-up-draws", "50,40"});
  EXPECT_EQ(SampleDiscCarEvents(out), (std::vector<std::string>{" car 2 event PickUpCollected",
                                                                " car 1 event PickUpCollected", " car 1 event Spike"}))
      << out;
  const std::vector<SampleDiscProbe> probes = {
      {"race_000630.png", 80, 352, 117, 55, 12, "the mine behind the red car", 4},
      {"race_000630.png", 70, 350, 117, 55, 12, "the mine's other side"},
      {"race_000630.png", 200, 400, 123, 131, 139, "the bare track beside it"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

// The oval's race cameras (ovalcams.pad), traced as the view's manager
// switches them: the start cameras, the chase camera once racing; the
// first bend's first half names the roadside replay camera "bendcam" (1.5
// across, half way along, 6 up), which shows the red car passing (frame
// 557), and the bend's second half hands the view back. Z twice cycles the
// player's cameras to the cockpit; then the back straight names the room's
// fly-by camera "flyby", which plays the basement's camera path "flypath"
// from where it takes over: west of the straight's south end, looking north
// along it, the red car coming at it out of the bend under the gantry
// (frame 640). The second bend's first half hands the view back to the
// cockpit, 2.5 above the car, looking into the bend (frame 670).
TEST(ZarmindaleRaceSceneWalkTest, TheOvalsRaceShowsTheReplayFlyByAndCockpitCameras) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  std::string out;
  const std::string dir = SampleDiscRunRace(folder, "ovalcams", "data\\races\\quickrace.kec", zmtest::RaceFrame(672),
                                            {{zmtest::RaceFrame(557), "racescene/sample_disc_replay_bend"},
                                             {zmtest::RaceFrame(615), "racescene/sample_disc_flyby"},
                                             {zmtest::RaceFrame(660), "racescene/sample_disc_cockpit"}},
                                            "racescene/ovalcams.pad", &out);
  EXPECT_EQ(SampleDiscRacePhases(out).changes, kSampleDiscToRacing) << out;
  // The cameras in the order the view showed them, and the frames the
  // fly-by began and ended (it plays while the car runs the straight).
  std::vector<std::string> cameras;
  std::vector<unsigned> flyby;
  for (const std::string& line : SampleDiscLinesWith(out, {" cammgr1 camera "})) {
    unsigned frame = 0;
    char camera[32] = {};
    if (std::sscanf(line.c_str(), "race: frame %u cammgr1 camera \"%31[^\"]\"", &frame, camera) != 2) continue;
    if (!cameras.empty() && (cameras.back() == "flyby" || std::string(camera) == "flyby")) flyby.push_back(frame);
    cameras.push_back(camera);
  }
  EXPECT_EQ(cameras, (std::vector<std::string>{"precountdowncam", "startracecam2", "followcam", "bendcam", "followcam",
                                               "highcam", "cockpit", "flyby", "cockpit"}))
      << out;
  ASSERT_EQ(flyby.size(), 2u) << out;
  EXPECT_NEAR(double(flyby[1] - flyby[0]), 45.0, 8.0) << "the fly-by lasts while the car runs the straight";
  const std::vector<SampleDiscProbe> probes = {
      {"race_000557.png", 440, 240, 200, 30, 30, "the red car passing the roadside camera", 100},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

}  // namespace
