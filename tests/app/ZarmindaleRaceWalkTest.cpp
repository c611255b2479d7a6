// Race walks on the sample disc: a single race from the title to its
// finish, two to four players in split views with their HUDs, the preview,
// the results and the podium, computer drivers, the pause menu, and what a
// disc error, a pad pulled out or the reset button does to a race. Pad
// scripts in tests/app/race, goldens in tests/app/goldens/race.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/SampleDiscSupport.h"
#include "tests/support/AudioProbe.h"

namespace {

// The power of a note in one channel of interleaved samples over frames
// [from, to), summed over the whole quarter seconds (the music's shortest
// note) in it, so that notes played at different times do not cancel; each
// through a Hann window, so that a note 16 Hz away does not leak in.
double SampleDiscNotePower(const std::vector<s16>& samples, int channels, int channel, std::size_t from, std::size_t to,
                           double frequency) {
  double sum = 0;
  for (std::size_t at = from; at + 8000 <= to; at += 8000) {
    sum += zmtest::TonePower(samples, channels, channel, at, at + 8000, frequency, 32000.0, true);
  }
  return sum;
}

// Walk A's sound (the capture of its first run): until the track click the
// title music, its melody on the left and its bass on the right, each 100
// times stronger than on the other channel, and no race note; from Racing
// the race music and no title note (20 times weaker than the race's). Within 3 frames (1,600 samples) of
// every A press on a page the 1 kHz click rises at least 10 times over the
// 10 frames before it, and the game modes' focus moves bring the 2 kHz hover
// the same way.
void SampleDiscExpectWalkSounds(const std::string& wav, unsigned racingFrame) {
  const std::vector<s16> samples = zmtest::WavSamples(wav);
  // Where each frame begins: loading takes time but no frames, so the cue
  // points the capture sets at every frame's end tell.
  const std::vector<u32> cues = zmtest::WavCues(wav);
  ASSERT_GT(cues.size(), racingFrame + 60u);
  const auto frame = [&cues](unsigned f) { return f == 0 ? std::size_t{0} : std::size_t{cues[f - 1]}; };
  const auto sum = [&samples](const std::vector<double>& notes, int channel, std::size_t from, std::size_t to) {
    double total = 0;
    for (double note : notes) total += SampleDiscNotePower(samples, 2, channel, from, to, note);
    return total;
  };
  const std::vector<double> titleMelody(std::begin(kSampleDiscTitleMelody), std::end(kSampleDiscTitleMelody));
  const std::vector<double> raceMelody(std::begin(kSampleDiscRaceMelody), std::end(kSampleDiscRaceMelody));
  std::vector<double> raceNotes(raceMelody), titleNotes(titleMelody);
  raceNotes.push_back(kSampleDiscRaceBass);
  titleNotes.push_back(kSampleDiscTitleBass);
  // The title music, from a second in (the start-up) to the track click.
  const std::size_t menusFrom = frame(60), menusTo = frame(730);
  const double melodyLeft = sum(titleMelody, 0, menusFrom, menusTo);
  const double bassRight = sum({kSampleDiscTitleBass}, 1, menusFrom, menusTo);
  EXPECT_GT(melodyLeft, 1e6);
  EXPECT_GT(bassRight, 1e6);
  EXPECT_GT(melodyLeft, 100 * sum(titleMelody, 1, menusFrom, menusTo));
  EXPECT_GT(bassRight, 100 * sum({kSampleDiscTitleBass}, 0, menusFrom, menusTo));
  for (int channel = 0; channel < 2; ++channel) {
    EXPECT_LT(100 * sum(raceNotes, channel, menusFrom, menusTo), melodyLeft + bassRight) << "channel " << channel;
  }
  // The race music from Racing to the walk's end.
  const std::size_t raceFrom = frame(racingFrame), raceTo = samples.size() / 2;
  const double raceLeft = sum(raceMelody, 0, raceFrom, raceTo);
  const double raceRight = sum({kSampleDiscRaceBass}, 1, raceFrom, raceTo);
  EXPECT_GT(raceLeft, 1e6);
  EXPECT_GT(raceRight, 1e6);
  // The race bass changes note within some of the quarter-second stretches
  // (where they fall depends on the frame Racing begins), and a note's edge
  // leaks a little into the title bass 16 Hz below: title music still
  // playing would be as strong as the race's, so 20 times weaker is none.
  for (int channel = 0; channel < 2; ++channel) {
    EXPECT_LT(20 * sum(titleNotes, channel, raceFrom, raceTo), raceLeft + raceRight) << "channel " << channel;
  }
  // The clicks and the hovers.
  const struct {
    unsigned frame;
    double frequency;
  } presses[] = {{110, 1000}, {190, 1000}, {250, 2000}, {264, 2000}, {270, 1000},
                 {350, 1000}, {430, 1000}, {570, 1000}, {650, 1000}, {730, 1000}};
  for (const auto& press : presses) {
    const std::size_t at = frame(press.frame);
    const double after = zmtest::TonePower(samples, 2, 0, at, at + 1600, press.frequency);
    const double before = zmtest::TonePower(samples, 2, 0, frame(press.frame - 10), at, press.frequency);
    EXPECT_GT(after, 10 * before) << press.frequency << " Hz at the press of frame " << press.frame;
    EXPECT_GT(after, 1e4) << press.frequency << " Hz at the press of frame " << press.frame;
  }
}

// Walk A: pad 1 from the title through the set-up pages to a single race
// on track 1 of room 1 against three computer cars (which stand on the
// grid until they have a driver that drives). The race builds, counts down
// and runs; the player's car (lane 3 of the grid, the last slot) drives its
// one lap and gets the first place. The countdown's frame shows the gantry
// over the start line with the lamps of positions 2 to 4 lit red (counter
// 1) and the first unlit; the racing frame the player's red car ahead of
// the camera, the fogged far wall (west of x 40) beside the unfogged one,
// and the floor where shelf 1 stands, hidden while the camera is in
// visibility space 1 (the start straight's); a frame at speed on the start
// straight the car's shadow and the sparks from its tail.
TEST(ZarmindaleRaceWalkTest, PadOneRacesASingleRaceFromTheTitleToTheFinish) {
  ProgramFolder folder;
  SampleDiscWalk walk = {
      "race/race1.pad",
      zmtest::RaceFrame(904),
      {"\"front_page\"", "\"main_page\"", "\"gamemode_page\"", "\"voltage_page\"", "\"boxset_page\"", "\"car_page\"",
       "\"room_page\"", "\"track_page\""},
      {{"countdown", "race_000449.png", zmtest::RaceFrame(449)},
       {"racing", "race_000509.png", zmtest::RaceFrame(509)},
       {"racing_effects", "race_000569.png", zmtest::RaceFrame(569)}},
      {},
      kSampleDiscOneLap,
  };
  walk.audio = true;
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  std::string out;
  const std::string dir = SampleDiscRunWalk(folder, walk, &out);
  const SampleDiscPhases phases = SampleDiscRacePhases(out);
  EXPECT_EQ(phases.changes, kSampleDiscToRacing) << out;
  if (phases.frames.size() == 5) SampleDiscExpectWalkSounds(SampleDiscRead(dir + ".wav"), phases.frames[4]);
  // The three computer cars drive their lap too, ahead of the player.
  const std::vector<std::string> finished = SampleDiscLinesWith(out, {" finished place "});
  ASSERT_EQ(finished.size(), 4u) << out;
  EXPECT_NE(finished[3].find(" car 1 finished place 3 laps 1"), std::string::npos) << finished[3];
  // Probes: the lamps and the car glow in their own colours, with the lens
  // flare's glare over them while the sun on the north wall is in view (36
  // over the countdown's frame, 20 over the racing one, 18 at speed; a
  // lamp under one of the flare's sprites gets a little more); the far wall's
  // two parts have one material and one light, so the fogged one is lighter
  // and bluer by the haze (120, 130, 150 at 96 / 255), which pulls every
  // channel towards it; the floor where the hidden shelf stands shows the
  // floor's colour, as the floor beside it does.
  const std::vector<SampleDiscProbe> probes = {
      {"race_000449.png", 315, 220, 255, 66, 66, "second lamp lit red, under the glare's 36"},
      {"race_000449.png", 388, 220, 255, 79, 79, "fourth lamp lit red, under the glare and a flare star's 13"},
      {"race_000449.png", 280, 220, 93, 93, 93, "first lamp unlit, under the glare and a flare circle's 17"},
      {"race_000449.png", 330, 205, 255, 255, 255, "start sign over the second lamp, under the glare"},
      {"race_000509.png", 405, 295, 220, 50, 50, "the player's car body (car_red), under the glare's 20"},
      {"race_000569.png", 270, 300, 151, 149, 151, "the track left of the car at speed, under the glare's 18"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
  const RefImage& racing = images["race_000509.png"];
  auto at = [&racing](u32 x, u32 y, int channel) {
    return SampleDiscChannel(racing.color[y * racing.width + x], channel);
  };
  // Fogged (300, 60) against unfogged (560, 120).
  EXPECT_GT(at(300, 60, 2), at(560, 120, 2) + 30);
  EXPECT_GT(at(300, 60, 0), at(560, 120, 0) + 20);
  EXPECT_GT(at(300, 60, 2), at(300, 60, 0)) << "the haze is bluer than the wall";
  EXPECT_LT(at(560, 120, 2), at(560, 120, 0)) << "the unfogged wall keeps its warm colour";
  // Just behind the front edge of shelf 1's foot (which would show its dark
  // frame, 90, 70, 50, unlit from the front) the floor shows, as it does
  // nearer the camera.
  for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(at(560, 198, ch), at(560, 300, ch), 4) << "channel " << ch;
  // At speed on the start straight, 80 frames into the race (the roadside
  // camera takes the view as the car reaches the first bend): the car's
  // shadow darkens the track beside its left wheels (the track, 127, 127,
  // 127, further left), and the yellow sparks from its tail light it up far
  // above the track in red and green.
  const RefImage& atSpeed = images["race_000569.png"];
  auto speedAt = [&atSpeed](u32 x, u32 y, int channel) {
    return SampleDiscChannel(atSpeed.color[y * atSpeed.width + x], channel);
  };
  for (int ch = 0; ch < 3; ++ch)
    EXPECT_LT(speedAt(360, 304, ch) + 25, speedAt(270, 300, ch)) << "shadow, channel " << ch;
  for (int ch = 0; ch < 2; ++ch)
    EXPECT_GT(speedAt(378, 346, ch), speedAt(270, 300, ch) + 60) << "sparks, channel " << ch;
}

// Walk B: two pads through the player count and the multi-select page to
// the same track: a race of the two players (box set 1's first and second
// cars) and two computer cars, shown in the screen's left and right
// halves. Once both drive, each half follows its own player's car, seen
// from behind at the half's lower middle: player 1's red body (car_red
// 200, 30, 30) in the left half, player 2's blue one (car_blue 30, 60, 200)
// in the right half, each under its own view's lens flare glare only (a
// view draws its flare within itself: about 9 over the left half, 17 over
// the right one). (Under the sanitizers the race-building test covers
// the split views.)
// The single race of race1.pad with the disc cover open from the 20th file
// the disc opens (the race's music, as the race begins) for 120 polls: the
// "Disc Error" box stands over the race's black first frames, refilled at
// each poll, and closes when the cover is shut; the race then goes on
// from Start into its preview. Golden of the box with its message wrapped.
TEST(ZarmindaleRaceWalkTest, ADiscErrorAsTheRaceBeginsHoldsItUnderTheBoxUntilTheCoverIsShut) {
  ProgramFolder folder;
  SampleDiscWalk walk = {
      "race/race1.pad",
      zmtest::RaceFrame(300),
      {"\"front_page\"", "\"main_page\"", "\"gamemode_page\"", "\"voltage_page\"", "\"boxset_page\"", "\"car_page\"",
       "\"room_page\"", "\"track_page\""},
      {{"disc_error", "race_000006.png", zmtest::RaceFrame(6)}},
      // The disc layer's line for each poll that found the cover open.
      std::vector<std::string>(120, "got error 5 "),
  };
  walk.args = {"--disc-state", "cover-open,20,120"};
  walk.sanitizers = true;
  std::string out;
  SampleDiscRunWalk(folder, walk, &out);
  const std::size_t start = out.find("race: frame "), box = out.find("gui message box opened \"Disc Error\"", start);
  ASSERT_NE(box, std::string::npos) << out;
  const std::size_t closed = out.find("gui message box closed", box);
  ASSERT_NE(closed, std::string::npos) << out;
  EXPECT_EQ(out.find("gui message box opened \"Disc Error\"", closed), std::string::npos) << out;
  const std::size_t preview = out.find("Start -> Preview");
  ASSERT_NE(preview, std::string::npos) << out;
  EXPECT_GT(preview, closed) << "the race waits for the disc";
  zmtest::ExpectWalkLines(walk.frames, SampleDiscRacePhases(out).changes,
                          (std::vector<std::string>{"idle -> Start", "Start -> Preview"}), out);
}

TEST(ZarmindaleRaceWalkTest, TwoPadsRaceSplitScreenEachViewFollowingItsPlayer) {
  ProgramFolder folder;
  const SampleDiscWalk walk = {
      "race/race2.pad",
      zmtest::RaceFrame(599),
      {"\"front_page\"", "\"main_page\"", "\"multiplayer_page\"", "\"gamemode_page\"", "\"voltage_page\"",
       "\"multiselect_page\"", "\"room_page\"", "\"track_page\""},
      {{"racing_two", "race_000524.png", zmtest::RaceFrame(524)}},
      {},
  };
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  std::string out;
  const std::string dir = SampleDiscRunWalk(folder, walk, &out);
  EXPECT_EQ(SampleDiscRacePhases(out).changes, kSampleDiscToRacing) << out;
  const std::vector<SampleDiscProbe> probes = {
      {"race_000524.png", 245, 295, 209, 38, 39, "player 1's car in the left view, under its own glare's 9"},
      {"race_000524.png", 510, 290, 47, 77, 217, "player 2's car in the right view, under its own glare's 17"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

// The race HUD walks (SampleDiscRunHudRace). The preview shows the
// letterbox bars closed (64 units high: black at (320, 32) and (320, 448)),
// "Start" and "Laps" and no HUD; once racing, every view shows its HUD
// panel "hud_new" (4, 4, 132, 40 in its layout; (0.10, 0.12, 0.30): 26, 31,
// 77) 10 units into it: the single view's layout at (0, 0); two views' at
// 1 % and 51 % across, 1 % down ((6, 4) and (326, 4)); four views' at 5 %
// and 51 % across, 3 % and 51 % down ((32, 14), (326, 14), (32, 244),
// (326, 244)). The split lines are white: x 318-321 and, with four views,
// y 238-241. The probes of each view's panel:
std::vector<SampleDiscProbe> SampleDiscHudPanels(const char* file, std::vector<std::pair<u32, u32>> at) {
  std::vector<SampleDiscProbe> probes;
  for (const auto& [x, y] : at) probes.push_back({file, x, y, 26, 31, 77, "a view's HUD panel"});
  return probes;
}

TEST(ZarmindaleRaceWalkTest, OnePlayersHudShowsOnceRacingAndThePreviewShowsTheBarsAndStart) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  zmtest::WalkRuns runs = SampleDiscRunHudRace(folder, "hud-one", "data/races/quickrace.kec", zmtest::RaceFrame(529),
                                               {{zmtest::RaceFrame(153), "race/sample_disc_hud_preview"},
                                                {zmtest::RaceFrame(510), "race/sample_disc_hud_racing"}},
                                               false);
  std::vector<SampleDiscProbe> probes = SampleDiscHudPanels("race_000510.png", {{14, 14}});
  probes.push_back({"race_000153.png", 320, 32, 0, 0, 0, "the top bar, closed"});
  probes.push_back({"race_000153.png", 320, 448, 0, 0, 0, "the bottom bar, closed"});
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.empty() ? std::string() : runs.dirs.front(), probes, images);
  // No HUD in the preview: the panel's place shows the bar or the room.
  const RefImage& preview = images["race_000153.png"];
  if (preview.width != 0) {
    EXPECT_NE(SampleDiscChannel(preview.color[100 * preview.width + 14], 2), 77) << "no panel in the preview";
  }
}

TEST(ZarmindaleRaceWalkTest, TwoPlayersRaceSideBySideEachViewWithItsHud) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  zmtest::WalkRuns runs = SampleDiscRunHudRace(folder, "hud-two", "data/races/twoplayers.kec", zmtest::RaceFrame(529),
                                               {{zmtest::RaceFrame(474), "race/sample_disc_hud_two"}}, false);
  std::vector<SampleDiscProbe> probes = SampleDiscHudPanels("race_000474.png", {{20, 20}, {340, 20}});
  probes.push_back({"race_000474.png", 319, 240, 255, 255, 255, "the line between the views"});
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.empty() ? std::string() : runs.dirs.front(), probes, images);
}

TEST(ZarmindaleRaceWalkTest, FourPlayersRaceInQuartersEachViewWithItsHud) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  zmtest::WalkRuns runs = SampleDiscRunHudRace(folder, "hud-four", "data/races/fourplayers.kec", zmtest::RaceFrame(592),
                                               {{zmtest::RaceFrame(536), "race/sample_disc_hud_four"}}, false);
  std::vector<SampleDiscProbe> probes =
      SampleDiscHudPanels("race_000536.png", {{46, 28}, {340, 28}, {46, 258}, {340, 258}});
  probes.push_back({"race_000536.png", 319, 240, 255, 255, 255, "the lines' crossing"});
  probes.push_back({"race_000536.png", 160, 239, 255, 255, 255, "the line between top and bottom"});
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.empty() ? std::string() : runs.dirs.front(), probes, images);
}

// The results walk: the disc's quick race (the player against a
// computer car, which drives) with the one-lap cheat of the race walks, pad
// 1 accelerating from after the start signal (hud.pad). The computer car
// finishes first (about race frame 755), the player's car second (about race
// frame 759); a second later the results panel
// rises from below the screen, an eighth of the way a frame, and after 35
// frames stands at y 42: the backdrop (0.10, 0.12, 0.30: 26, 31, 77) over
// the whole panel, 24 units in from the sides ((30, 48) and (610, 468)),
// the white title "Race Results", the computer car's row with the gold
// place icon (0.85, 0.65, 0.10: 217, 166, 26) and under it the player's row
// with its texts in yellow ("Player - Ruby", the time, "+3 Pts"; yellow
// glyphs come out of the video filter as 247, 247, 60). The race's HUD is
// hidden. The run goes on through the results: --race no longer stops at
// the finish when the race has a results page, and prints the cars as they
// stood when the player finished.
TEST(ZarmindaleRaceWalkTest, AfterTheFinishTheResultsPanelRisesWithThePlayersRow) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const std::string disc = folder.Path("results-disc");
  SampleDiscCopy(disc);
  folder.Write("results-disc/userlocal.kec", kSampleDiscOneLap);
  const zmtest::WalkRuns runs =
      SampleDiscRunHudRace(folder, "results", "data/races/quickrace.kec", zmtest::RaceFrame(911),
                           {{zmtest::RaceFrame(855), "race/sample_disc_results"}}, false, disc);
  for (const ProgramRun& run : runs.runs) {
    const std::vector<std::string> finished = SampleDiscLinesWith(run.out, {" finished place "});
    // The computer car drives and finishes first, the player second.
    ASSERT_EQ(finished.size(), 2u) << run.out;
    EXPECT_NE(finished[0].find(" car 2 finished place 0 laps 1"), std::string::npos) << finished[0];
    EXPECT_NE(finished[1].find(" car 1 finished place 1 laps 1"), std::string::npos) << finished[1];
    EXPECT_EQ(SampleDiscLinesWith(run.out, {"race: car "}),
              (std::vector<std::string>{"race: car 1 place 1 laps 1", "race: car 2 place 0 laps 1"}))
        << run.out;
  }
  const std::vector<SampleDiscProbe> probes = {
      {"race_000855.png", 30, 48, 26, 31, 77, "the backdrop's top-left"},
      {"race_000855.png", 610, 468, 26, 31, 77, "the backdrop's bottom-right"},
      {"race_000855.png", 302, 81, 255, 255, 255, "the title"},
      {"race_000855.png", 120, 170, 217, 166, 26, "the first place's icon"},
      {"race_000855.png", 232, 236, 247, 247, 60, "the player's name in yellow, second"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.empty() ? std::string() : runs.dirs.front(), probes, images);
}

// The podium walks, second and third place (the first place's podium is
// the championship walk's): the quick race of the results walk, where the
// computer car, which drives, finishes first and the player's car second,
// and the race against two computer cars (thirdplace.kec), which both
// finish ahead of it. The results run their 16 s and fade into the podium,
// which frees the race scene and shows the place's own scene: the blocks
// (gold between silver and bronze) before the backdrop (24, 28, 61 as
// drawn), seen from in front of the player's block, the silver's on the
// left of the gold, the bronze's on its right, with the player's red car
// (car_red 200, 30, 30) at 3.5 times its size on that block, seen through
// the scene's camera rig. Five seconds on the final page shows over it:
// the panel (0.10, 0.12, 0.30 at 0.85 over the floor: 27, 31, 75), the
// place's title and two lines, and "Continue", the page's exit button,
// under the pointer. Pad 1's A presses it: the race is left and the
// program stops.
TEST(ZarmindaleRaceWalkTest, AfterASingleRaceThePodiumShowsThePlayersCarOnItsPlacesBlock) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  const struct {
    const char* name;
    const char* race;
    u32 golden;
    const char* goldenName;
    std::vector<std::string> places;
    std::vector<SampleDiscProbe> probes;
  } cases[] = {
      {"podium",
       "data/races/quickrace.kec",
       2140,
       "race/sample_disc_podium",
       {"race: car 1 place 1 laps 1", "race: car 2 place 0 laps 1"},
       {{"frame_002140.png", 315, 185, 200, 30, 30, "the player's car on the silver block"},
        {"frame_002140.png", 240, 230, 170, 174, 189, "the silver block's top, beside the car"},
        {"frame_002140.png", 600, 220, 218, 147, 19, "the gold block on the right, taller"},
        {"frame_002140.png", 320, 60, 24, 28, 61, "the backdrop"},
        {"frame_002140.png", 100, 440, 27, 31, 75, "the final page's panel"}}},
      {"podium3",
       "data/races/thirdplace.kec",
       2140,
       "race/sample_disc_podium_third",
       {"race: car 1 place 2 laps 1", "race: car 2 place 1 laps 1", "race: car 3 place 0 laps 1"},
       {{"frame_002140.png", 315, 185, 200, 30, 30, "the player's car on the bronze block"},
        {"frame_002140.png", 240, 230, 176, 105, 49, "the bronze block's top, beside the car"},
        {"frame_002140.png", 40, 200, 218, 147, 19, "the gold block on the left, taller"},
        {"frame_002140.png", 100, 440, 27, 31, 75, "the final page's panel"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFolder folder;
    const std::string disc = folder.Path("podium-disc");
    SampleDiscCopy(disc);
    folder.Write("podium-disc/userlocal.kec", kSampleDiscOneLap);
    zmtest::Walk walk;
    walk.program = kSampleDiscProgram;
    walk.name = c.name;
    walk.frames = 2240;
    walk.goldens = {{c.golden, c.goldenName}};
    walk.args = {"--data",      disc, "--race", c.race, "--pad-script", kSampleDiscTests + "race/podium.pad",
                 "--trace-race"};
    zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
    for (const ProgramRun& run : runs.runs) {
      EXPECT_EQ(SampleDiscLinesWith(run.out + run.err, {"error", "not found", "No object", "no object", "Unknown class",
                                                        "missing", "PANIC", "Panic", "Podium:", "never finished"}),
                std::vector<std::string>{})
          << run.err;
      EXPECT_EQ(SampleDiscLinesWith(run.out, {"Results -> exit"}).size(), 1u) << run.out;
      EXPECT_EQ(SampleDiscLinesWith(run.out, {"race: car "}), c.places) << run.out;
    }
    std::map<std::string, RefImage> images;
    SampleDiscExpectProbes(runs.dirs.empty() ? std::string() : runs.dirs.front(), c.probes, images);
  }
}

// The GUI-trace lines (events and focus moves) of players 3 and 4's areas
// that came while the multi-select page was not shown: their items' names
// hold "p3", "p4", "Player3" or "Player4", their ids (buttons, panels and
// ready buttons) lie in 8300-8499 or 9300-9499, locked buttons 10000 up.
std::vector<std::string> SampleDiscIdleRootLines(const std::string& out) {
  std::vector<std::string> stray;
  bool shown = false;
  for (const std::string& line : SampleDiscLinesWith(out, {"gui "})) {
    if (line == "gui page shown \"multiselect_page\"") shown = true;
    if (line == "gui page hidden \"multiselect_page\"") shown = false;
    if (shown || (line.rfind("gui event ", 0) != 0 && line.rfind("gui focus ", 0) != 0)) continue;
    bool theirs = false;
    for (const char* name : {"p3", "p4", "Player3", "Player4"}) theirs = theirs || line.find(name) != std::string::npos;
    const std::size_t at = line.find(" id ");
    if (at != std::string::npos) {
      const int id = std::atoi(line.c_str() + at + 4) % 10000;
      theirs = theirs || (id >= 8300 && id < 8500) || (id >= 9300 && id < 9500);
    }
    if (theirs) stray.push_back(line);
  }
  return stray;
}

// Walk C: four pads (pads 2 to 4 connected from the start) through the
// player count ("4 Players") and the multi-select page, where pad n takes
// box set 1's car n, to a race of the four players in the screen's
// quarters. Pads 3 and 4 also press A, B and the directions on the title,
// main-menu and track pages, where their roots are idle: no GUI event comes
// from their areas there, and no choice of theirs changes.
TEST(ZarmindaleRaceWalkTest, FourPadsChooseTheirCarsOnOneScreenAndRaceInFourViews) {
  ProgramFolder folder;
  const SampleDiscWalk walk = {
      "race/race4.pad",
      zmtest::RaceFrame(598),
      {"\"front_page\"", "\"main_page\"", "\"multiplayer_page\"", "\"gamemode_page\"", "\"voltage_page\"",
       "\"multiselect_page\"", "\"room_page\"", "\"track_page\""},
      {{"multiselect_four", "frame_000785.png", 785}, {"racing_four", "race_000519.png", zmtest::RaceFrame(519)}},
      {},
      kSampleDiscOneLap,
  };
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  std::string out;
  const std::string dir = SampleDiscRunWalk(folder, walk, &out);
  const SampleDiscPhases phases = SampleDiscRacePhases(out);
  EXPECT_EQ(phases.changes, kSampleDiscToRacing) << out;
  if (phases.frames.size() == 5) {
    EXPECT_NEAR(double(phases.frames[4] - phases.frames[0]), 489.0, 4.0)
        << "the racing frame is about 30 frames into Racing";
  }
  EXPECT_EQ(SampleDiscIdleRootLines(out), std::vector<std::string>{}) << out;
  // The multi-select page: each area in its colour (red 0.45, 0.12, 0.12;
  // green 0.10, 0.38, 0.16; ochre 0.42, 0.32, 0.06; violet 0.28, 0.12,
  // 0.40), player 1 on his ready button, players 2 to 4 on their car lists
  // (the first car's skin at the list's top). The race: each quarter's view
  // follows its player's car from behind, the body at the view's lower
  // middle in its model's colour: car_red (200, 30, 30), car_blue (30, 60,
  // 200), car_amber (230, 160, 30), car_green (40, 170, 60), each under its
  // own view's lens flare only: a view draws its flare within itself (the
  // glare and sprites add about 20, 24, 35 and 30 over the quarters here).
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000785.png", 20, 80, 115, 31, 31, "player 1's area"},
      {"frame_000785.png", 105, 139, 34, 102, 221, "player 1's ready button"},
      {"frame_000785.png", 340, 80, 26, 97, 41, "player 2's area"},
      {"frame_000785.png", 425, 79, 34, 102, 221, "player 2's first car"},
      {"frame_000785.png", 20, 260, 107, 82, 15, "player 3's area"},
      {"frame_000785.png", 105, 263, 34, 102, 221, "player 3's first car"},
      {"frame_000785.png", 340, 260, 71, 31, 102, "player 4's area"},
      {"frame_000785.png", 425, 263, 34, 102, 221, "player 4's first car"},
      {"race_000519.png", 205, 148, 221, 50, 51, "player 1's car in the top left view, its own flare"},
      {"race_000519.png", 493, 147, 54, 84, 224, "player 2's car in the top right view, its own flare"},
      {"race_000519.png", 145, 385, 254, 195, 67, "player 3's car in the bottom left view, its own flare"},
      {"race_000519.png", 450, 388, 70, 199, 89, "player 4's car in the bottom right view, its own flare"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
  // No two quarters of the race show the same picture.
  const RefImage& race = images["race_000519.png"];
  ASSERT_EQ(race.width, 640u);
  auto quarter = [&race](u32 q) {
    std::vector<u32> pixels;
    for (u32 y = 0; y < 240; ++y) {
      for (u32 x = 0; x < 320; ++x) pixels.push_back(race.color[(y + 240 * (q / 2)) * race.width + x + 320 * (q % 2)]);
    }
    return pixels;
  };
  for (u32 a = 0; a < 4; ++a) {
    for (u32 b = a + 1; b < 4; ++b) EXPECT_NE(quarter(a), quarter(b)) << "views " << a + 1 << " and " << b + 1;
  }
}

// The three-player race from a definition file (--race): three humans and
// one computer car, one lap (cheat 2). The camera script of three players
// splits the screen into three views; the computer car stands on grid slot
// 1, the humans behind it. The fourth quarter, which no view draws, is
// black, under the overlay: in the preview (frame 200) the letterbox bars
// and "Start" lie over it, and once every player has finished the results
// panel, at rest by frame 1200, shows its rows whole over it.
TEST(ZarmindaleRaceWalkTest, ThreeHumansRaceInThreeViewsFromADefinitionFile) {
  ProgramFolder folder;
  const std::string disc = folder.Path("race3-disc");
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "race3";
  walk.args = {"--data",      disc, "--race", "data/races/threeplayers.kec", "--pad-script", folder.Path("race3.pad"),
               "--trace-race"};
  walk.frames = zmtest::RaceFrame(1210);
  walk.goldens = {{zmtest::RaceFrame(200), "race/sample_disc_three_preview"},
                  {zmtest::RaceFrame(523), "race/sample_disc_racing_three"},
                  {zmtest::RaceFrame(1200), "race/sample_disc_three_results"}};
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  SampleDiscCopy(disc);
  folder.Write("race3-disc/userlocal.kec", kSampleDiscOneLap);
  folder.Write("race3-disc/data/races/threeplayers.kec",
               "class CZMGameDef\n{\n    room 1\n    track 1, 101\n    cars { 11, 101 12, 102 13, 103 14, 7 }\n"
               "    racetype racetype_arcade\n}\n");
  folder.Write("race3.pad", "0 1\n0 2\n@race\n493 0 a\n493 1 a\n493 2 a\n");
  zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  EXPECT_EQ(SampleDiscRacePhases(runs.Out()).changes, kSampleDiscToRacing) << runs.Out();
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
  }
  // Each of the three views follows its player's car, seen from behind at
  // the view's lower middle: car_red, car_blue and car_amber, each under
  // its own view's lens flare only (a view draws its flare within itself):
  // the first two views' glare (14 and 17) is theirs alone, and the third
  // view, with no sun in sight at this frame, shows the amber car bare.
  const std::vector<SampleDiscProbe> probes = {
      // Above the tail's brake lights.
      {"race_000523.png", 190, 134, 214, 43, 44, "player 1's car in the top left view, its own flare"},
      {"race_000523.png", 464, 150, 47, 77, 217, "player 2's car in the top right view, its own flare"},
      {"race_000523.png", 110, 388, 230, 160, 31, "player 3's car in the bottom left view, no flare"},
      {"race_000200.png", 480, 300, 0, 0, 0, "the fourth quarter, black"},
      {"race_001200.png", 520, 300, 13, 13, 31, "the third row's time in the fourth quarter"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.empty() ? std::string() : runs.dirs.front(), probes, images);
}

// Track 4 of room 1, the oval with a camera key set: before the start the
// preview camera circles the room, 70 units from the oval's middle
// (-24, 32) and 45 up, looking at the middle, one round in 16 s; the race
// stays in its preview until the player skips it, as the prompt "Start"
// asks: pad 1's Start at race frame 300 (preview-skip.pad) ends it there
// and starts the countdown. Frame 74 (0.9 s of playback)
// looks north from south-east of the oval: the red car on the grid right
// of the view's middle, under the gantry, the sun on the north wall in
// view (the lens flare's glare adds 17); frame 304 (4.75 s) looks south
// from the north-east: the gantry and the cars in the view's lower middle.
// The frames count the race's loading screen too (the preview begins at
// frame 50).
TEST(ZarmindaleRaceWalkTest, TheOvalsPreviewCircleTheRoomUntilSkipped) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  std::string out;
  const std::string dir = SampleDiscRunRace(folder, "preview", "data\\races\\previewrace.kec", zmtest::RaceFrame(313),
                                            {{zmtest::RaceFrame(26), "race/sample_disc_preview_start"},
                                             {zmtest::RaceFrame(256), "race/sample_disc_preview_round"}},
                                            "race/preview-skip.pad", &out);
  const SampleDiscPhases phases = SampleDiscRacePhases(out);
  EXPECT_EQ(phases.changes, (std::vector<std::string>{"idle -> Start", "Start -> Preview", "Preview -> Countdown"}))
      << out;
  if (phases.frames.size() == 3) {
    EXPECT_EQ(phases.frames[2] - phases.frames[0], 300u) << "skipped by Start";
  }
  const std::vector<SampleDiscProbe> probes = {
      {"race_000026.png", 429, 202, 217, 47, 47, "the red car on the grid, under the glare's 17"},
      {"race_000256.png", 446, 329, 200, 30, 30, "the red car on the grid"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

// The cheats page's "Skip preview" on the oval whose camera key set plays
// a preview until the player skips it: the race build takes the cheat into
// the race (and clears it, so that it is not left over for a later start)
// and the preview ends in its first frame, with no pad pressed; the view
// at race frame 26, where the preview walk shows the preview camera
// circling the room, is the start camera behind the red car on the grid.
TEST(ZarmindaleRaceWalkTest, TheSkipPreviewCheatEndsThePreviewAtOnce) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const std::string disc = SampleDiscWithCheats(folder, "skip-disc", "0, 1, 0, 0, 0, 0, 0, 0, 0, 0");
  std::string out;
  SampleDiscRunRace(folder, "preview-cheat", "data\\races\\previewrace.kec", zmtest::RaceFrame(30),
                    {{zmtest::RaceFrame(26), "race/sample_disc_preview_cheat"}}, nullptr, &out, {}, disc);
  const SampleDiscPhases phases = SampleDiscRacePhases(out);
  EXPECT_EQ(phases.changes, (std::vector<std::string>{"idle -> Start", "Start -> Preview", "Preview -> Countdown"}))
      << out;
  if (phases.frames.size() == 3) {
    EXPECT_EQ(phases.frames[2] - phases.frames[1], 1u) << "the preview's first frame ends it";
  }
  EXPECT_EQ(SampleDiscLinesWith(out, {"camera \"previewcam\""}).size(), 1u) << out;
  EXPECT_EQ(SampleDiscLinesWith(out, {"camera \"startracecam2\""}).size(), 1u) << out;
}

// The cheats page's "Cheat 6": five seconds into the race every car's lap
// count grows by one a frame. In the quick race with no pad pressed the
// player's car stands on the grid; its HUD's lap counter shows "1 / 3" at
// race frame 791, just under five seconds of racing, and "3 / 3" four
// frames later; the next frame both cars have finished their three laps
// (the lap count 4), the player's car without having moved, second.
TEST(ZarmindaleRaceWalkTest, CheatSixCountsALapEveryFrameAfterFiveSeconds) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const std::string disc = SampleDiscWithCheats(folder, "cheat6-disc", "0, 0, 0, 0, 0, 1, 0, 0, 0, 0");
  std::string out;
  SampleDiscRunRace(folder, "cheat6", "data\\races\\quickrace.kec", zmtest::RaceFrame(801),
                    {{zmtest::RaceFrame(791), "race/sample_disc_cheat6_first_lap"},
                     {zmtest::RaceFrame(795), "race/sample_disc_cheat6_third_lap"}},
                    nullptr, &out, {}, disc);
  const SampleDiscPhases phases = SampleDiscRacePhases(out);
  EXPECT_EQ(phases.changes, kSampleDiscToRacing) << out;
  const std::vector<std::string> finished = SampleDiscLinesWith(out, {" finished place "});
  ASSERT_EQ(finished.size(), 2u) << out;
  unsigned frame = 0, car = 0, place = 0, laps = 0;
  for (const std::string& line : finished) {
    ASSERT_EQ(std::sscanf(line.c_str(), "race: frame %u car %u finished place %u laps %u", &frame, &car, &place, &laps),
              4)
        << line;
    EXPECT_EQ(laps, 4u) << line;
    if (!phases.frames.empty()) {
      EXPECT_LE(frame - phases.frames.back(), 310u) << "about five seconds of racing: " << line;
    }
  }
}

// Four computer cars race a lap on the oval from a definition file beside
// the packs, one of each driver character (the hard, middle and easy
// scripts, and a second hard one): every car finishes with its own place.
// With no player in the race, the race shows as with one (frame 600: the
// cars on their lap, no panel) until its last car has finished; then the
// results panel lists the four by place with their times (at rest by frame
// 1000), and after its 16 s the race ends and the program with it, as
// after a race of several players (no one to put on the podium).
// None is held up by the back straight's barrier: the last finishes about
// a second after the first.
TEST(ZarmindaleRaceWalkTest, FourComputerCarsRaceALapAndEachFinishesWithItsPlace) {
  ProgramFolder folder;
  const std::string disc = folder.Path("computers-disc");
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "computers";
  walk.args = {"--data", disc, "--race", "data/races/fourcomputers.kec", "--trace-race"};
  walk.frames = zmtest::RaceFrame(2400);
  walk.goldens = {{zmtest::RaceFrame(600), "race/sample_disc_computers_racing"},
                  {zmtest::RaceFrame(1000), "race/sample_disc_computers_finish"}};
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  SampleDiscCopy(disc);
  folder.Write("computers-disc/userlocal.kec", kSampleDiscOneLap);
  folder.Write("computers-disc/data/races/fourcomputers.kec",
               "class CZMGameDef\n{\n    room 1\n    track 1, 101\n    cars { 11, 1 12, 5 13, 7 14, 2 }\n"
               "    racetype racetype_arcade\n}\n");
  zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  std::vector<std::string> phases = kSampleDiscToRacing;
  phases.push_back("Racing -> exit");
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(SampleDiscRacePhases(run.out).changes, phases) << run.out;
    EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
    std::vector<std::string> places = SampleDiscLinesWith(run.out, {" finished place "});
    ASSERT_EQ(places.size(), 4u) << run.out;
    for (std::size_t i = 0; i < places.size(); ++i) {
      EXPECT_NE(places[i].find(" finished place " + std::to_string(i) + " laps 1"), std::string::npos) << places[i];
    }
  }
  // The place icons of the four rows.
  const std::vector<SampleDiscProbe> probes = {
      {"race_001000.png", 124, 170, 220, 170, 30, "first place's icon"},
      {"race_001000.png", 124, 235, 178, 178, 191, "second place's icon"},
      {"race_001000.png", 124, 300, 165, 110, 51, "third place's icon"},
      {"race_001000.png", 124, 366, 80, 80, 95, "fourth place's icon"},
      {"race_001000.png", 320, 440, 26, 31, 77, "the panel"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.empty() ? std::string() : runs.dirs.front(), probes, images);
  // While the cars race, the panel's place shows the race, not the panel.
  RefImage racing;
  if (!runs.dirs.empty() && RefReadPng(runs.dirs.front() + "/race_000600.png", racing)) {
    for (const auto& [x, y] : {std::pair<u32, u32>{60, 100}, {320, 440}, {580, 300}}) {
      const u32 c = racing.color[y * racing.width + x];
      EXPECT_FALSE(std::abs(SampleDiscChannel(c, 0) - 26) <= 8 && std::abs(SampleDiscChannel(c, 1) - 31) <= 8 &&
                   std::abs(SampleDiscChannel(c, 2) - 77) <= 8)
          << "no panel at " << x << "," << y;
    }
  }
}

// Four computer drivers race a lap on each track of the sample disc (room
// 1's: the oval, the vice, the drill and the oval with its preview flight,
// which pad 1's L skips, tests/app/race/computers-preview.pad), from a
// definition beside the packs of a copy of the disc: every race ends by
// itself with each car placed once. On the oval a car that slows behind
// the back straight's barrier changes lane round it (the straight's
// lane-lock lane is the one next to the barrier's); over the drill's hump
// each car jumps and lands once a lap, not every other frame.
TEST(ZarmindaleRaceWalkTest, FourComputerDriversFinishALapOnEveryTrack) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const std::string disc = folder.Path("everytrack-disc");
  SampleDiscCopy(disc);
  const struct {
    int track;
    const char* pads;
  } tracks[] = {{101, nullptr}, {102, nullptr}, {103, nullptr}, {104, "race/computers-preview.pad"}};
  for (const auto& t : tracks) {
    SCOPED_TRACE(t.track);
    const std::string file = "race" + std::to_string(t.track) + ".kec";
    folder.Write("everytrack-disc/" + file, "class CZMGameDef\n{\n    room 1\n    track 1, " + std::to_string(t.track) +
                                                "\n    cars { 11, 1 12, 2 13, 3 14, 4 }\n    laps 1\n"
                                                "    racetype racetype_arcade\n}\n");
    zmtest::Walk walk;
    walk.program = kSampleDiscProgram;
    walk.name = "everytrack" + std::to_string(t.track);
    walk.args = {"--data", disc, "--race", file, "--trace-race"};
    if (t.pads != nullptr) {
      walk.args.push_back("--pad-script");
      walk.args.push_back(kSampleDiscTests + t.pads);
    }
    walk.frames = zmtest::RaceFrame(3000);
    const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
    for (const ProgramRun& run : runs.runs) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
      std::vector<std::string> expected = kSampleDiscToRacing;
      expected.push_back("Racing -> exit");
      EXPECT_EQ(SampleDiscRacePhases(run.out).changes, expected) << run.out;
      const std::vector<SampleDiscFinish> finishes = SampleDiscFinishes(run.out);
      ASSERT_EQ(finishes.size(), 4u) << run.out;
      std::vector<int> cars;
      for (std::size_t i = 0; i < finishes.size(); ++i) {
        EXPECT_EQ(finishes[i].place, static_cast<int>(i)) << run.out;
        EXPECT_EQ(finishes[i].laps, 1);
        cars.push_back(finishes[i].car);
      }
      std::sort(cars.begin(), cars.end());
      EXPECT_EQ(cars, (std::vector<int>{1, 2, 3, 4}));
      // A jump and then its landing, never a take-off again within a
      // second of a landing.
      for (int car = 1; car <= 4; ++car) {
        const std::string prefix = " car " + std::to_string(car) + " event ";
        unsigned landed = 0;
        std::string last = "Landing";
        for (const std::string& line : SampleDiscLinesWith(run.out, {prefix + "Jump", prefix + "Landing"})) {
          unsigned frame = 0;
          std::sscanf(line.c_str(), "race: frame %u", &frame);
          const std::string event = line.substr(line.find(" event ") + 7);
          EXPECT_NE(event, last) << line;
          if (event == "Jump" && landed != 0) {
            EXPECT_GT(frame, landed + 60) << line;
          }
          if (event == "Landing") landed = frame;
          last = event;
        }
      }
    }
  }
}

// The pause walk: the quick race with one lap (pause.pad). Racing, pad 1's
// Start pauses the race at race frame 600: game time stops and the pause
// menu opens over the race ("Resume" lit, "Restart", "Quit", "Save game",
// "Load game", the pointer on "Resume"). Start again at 680 resumes it, and the player's car drives
// on to its finish behind the computer car.
TEST(ZarmindaleRaceWalkTest, StartPausesTheRaceIntoThePauseMenuAndStartResumesIt) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs =
      SampleDiscRunModeRace(folder, "pause", "data/races/quickrace.kec", zmtest::RaceFrame(900),
                            {{zmtest::RaceFrame(640), "race/sample_disc_pause_menu"}}, "race/pause.pad", {}, true);
  for (const ProgramRun& run : runs.runs) {
    std::vector<std::string> changes = SampleDiscRacePhases(run.out).changes;
    EXPECT_EQ(changes,
              (std::vector<std::string>{"idle -> Start", "Start -> Preview", "Preview -> Countdown", "Countdown -> Go",
                                        "Go -> Racing", "Racing -> Paused", "Paused -> Racing"}))
        << run.out;
    EXPECT_EQ(SampleDiscLinesWith(run.out, {"race: car "}),
              (std::vector<std::string>{"race: car 1 place 1 laps 1", "race: car 2 place 0 laps 1"}))
        << run.out;
  }
}

// Every pad skips the preview and pauses for its player (skip-pause.pad):
// two players on the oval with its preview flight. Pad 1's Start ends the
// preview at race frame 200 and the countdown begins; racing, pad 2's Start
// pauses the race at 600 and the menu is player 2's alone: pad 1's Start
// and control pad do nothing (the golden: "Resume" still lit after pad 1's
// down), while pad 2 chooses "Restart" and "Yes". In the race run again,
// pad 2's A ends the preview at its frame 200.
TEST(ZarmindaleRaceWalkTest, EveryPadSkipsThePreviewAndPlayerTwoPausesAndDrivesTheMenu) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs = SampleDiscRunModeRace(
      folder, "skippause", "data/races/twopreview.kec", zmtest::RaceFrame(210, 2),
      {{zmtest::RaceFrame(670), "race/sample_disc_pause_player_two"}}, "race/skip-pause.pad", {"--trace-gui"}, true,
      "class CZMGameDef\n{\n    room 1\n    track 1, 104\n    cars { 11, 101 12, 102 }\n"
      "    racetype racetype_arcade\n}\n");
  for (const ProgramRun& run : runs.runs) {
    const SampleDiscPhases phases = SampleDiscRacePhases(run.out);
    EXPECT_EQ(phases.changes,
              (std::vector<std::string>{"idle -> Start", "Start -> Preview", "Preview -> Countdown", "Countdown -> Go",
                                        "Go -> Racing", "Racing -> Paused", "Paused -> idle", "idle -> Start",
                                        "Start -> Preview", "Preview -> Countdown"}))
        << run.out;
    if (phases.frames.size() == 10) {
      EXPECT_EQ(phases.frames[2] - phases.frames[0], 200u) << "pad 1's Start";
      EXPECT_EQ(phases.frames[5] - phases.frames[0], 600u) << "pad 2's Start";
      EXPECT_EQ(phases.frames[9] - phases.frames[7], 200u) << "pad 2's A";
    }
    EXPECT_EQ(SampleDiscLinesWith(run.out, {"gui event 3 item \"restart"}),
              (std::vector<std::string>{"gui event 3 item \"restart\" id 0 param 1",
                                        "gui event 3 item \"restarty\" id 0 param 1"}))
        << run.out;
  }
}

// The pause menu's Restart and Quit (pauseretry.pad): the quick race.
// Paused while racing, "Restart" asks its question and Yes starts the race
// again from its Start (no new build: a second race begins); paused again
// in the second race, "Quit" asks and Yes ends the race, and the program
// with it. Goldens of both questions over the paused race.
TEST(ZarmindaleRaceWalkTest, ThePauseMenusRestartRunsTheRaceAgainAndItsQuitEndsIt) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs =
      SampleDiscRunModeRace(folder, "pauseretry", "data/races/quickrace.kec", zmtest::RaceFrame(1800),
                            {{zmtest::RaceFrame(690), "race/sample_disc_pause_restart"},
                             {zmtest::RaceFrame(1345), "race/sample_disc_pause_quit"}},
                            "race/pauseretry.pad", {"--trace-gui"}, false);
  const std::vector<std::string> toRacing = kSampleDiscToRacing;
  std::vector<std::string> expected = toRacing;
  expected.push_back("Racing -> Paused");
  expected.push_back("Paused -> idle");
  expected.insert(expected.end(), toRacing.begin(), toRacing.end());
  expected.push_back("Racing -> Paused");
  expected.push_back("Paused -> exit");
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscRacePhases(run.out).changes, expected) << run.out;
    EXPECT_EQ(SampleDiscLinesWith(
                  run.out, {"gui event 3 item \"restart", "gui event 3 item \"ToQuit", "gui event 3 item \"quit"}),
              (std::vector<std::string>{
                  "gui event 3 item \"restart\" id 0 param 1", "gui event 3 item \"restarty\" id 0 param 1",
                  "gui event 3 item \"ToQuit\" id 0 param 1", "gui event 3 item \"quity\" id 0 param 1"}))
        << run.out;
  }
}

// A pad pulled out mid-race (unplug.pad): the quick race. Racing, pad 1 is
// pulled at race frame 500; the controller checker, looking every 16th
// frame, opens its "controller unplugged" box and pauses the race, and
// while the pad stays out it fills the box again at each look with the
// pause menu hidden under it. Pad 1 back at 600: the box closes and the
// menu comes up on "Resume", which the checker armed: one A resumes the
// race. Then Start pauses it and the quit question is opened; the pad
// pulled and put back brings the question back with No focused, B goes
// back to the menu and "Resume", armed and pressed, lets the race go on.
// Goldens of the box alone over the paused race and of the race running
// again.
TEST(ZarmindaleRaceWalkTest, APadPulledOutMidRacePausesItUnderTheCheckersBoxAndPluggedBackResumes) {
  ProgramFolder folder;
  const u32 frames = zmtest::RaceFrame(1160);
  const zmtest::WalkRuns runs = SampleDiscRunModeRace(folder, "unplug", "data/races/quickrace.kec", frames,
                                                      {{zmtest::RaceFrame(560), "race/sample_disc_unplugged_box"},
                                                       {zmtest::RaceFrame(700), "race/sample_disc_unplugged_back"}},
                                                      "race/unplug.pad", {"--trace-gui"}, false, "", true);
  const std::string unplugged = "gui message box opened \"UnpluggedT\"";
  for (const ProgramRun& run : runs.runs) {
    zmtest::ExpectWalkLines(frames, SampleDiscRacePhases(run.out).changes,
                            (std::vector<std::string>{"idle -> Start", "Start -> Preview", "Preview -> Countdown",
                                                      "Countdown -> Go", "Go -> Racing", "Racing -> Paused",
                                                      "Paused -> Racing", "Racing -> Paused", "Paused -> Racing"}),
                            run.out);
    // Pulled while racing: the pause's menu, then the box alone; back: the
    // menu. Pulled on the quit question: the box; back: the question, then
    // B and the menu.
    zmtest::ExpectWalkLines(frames, SampleDiscLinesWith(run.out, {"gui message box", "gui page shown"}),
                            (std::vector<std::string>{"gui message box closed",
                                                      "gui message box closed",
                                                      unplugged,
                                                      "gui page shown \"Ingame menu\"",
                                                      unplugged,
                                                      unplugged,
                                                      unplugged,
                                                      unplugged,
                                                      unplugged,
                                                      "gui message box closed",
                                                      "gui page shown \"Ingame menu\"",
                                                      "gui page shown \"Ingame menu\"",
                                                      "gui page shown \"Ingame menu\"",
                                                      "gui page shown \"quityn\"",
                                                      unplugged,
                                                      unplugged,
                                                      unplugged,
                                                      unplugged,
                                                      unplugged,
                                                      "gui message box closed",
                                                      "gui page shown \"Ingame menu\""}),
                            run.out);
  }
}

// The developers' performance overlay in a race (perfrace.pad): the quick
// race. Racing, pad 3's L ("performance") at race frame 600 shows the
// overlay over the race's view and HUD: the screen darkened by half, the
// histogram's grid, and twelve lines that read "TEST" on its first frame
// (each line shows the figures of the frame before); L again at 680 hides
// it. Goldens of that first frame and of the race after the overlay is
// hidden. The figures that follow are the program's own (memory in use,
// shares of the deterministic clock), the same in both runs (the frames are
// hashed) but moved by any change to what the program allocates or how
// often it reads the clock, so no golden holds them.
TEST(ZarmindaleRaceWalkTest, PadThreesLShowsThePerformanceOverlayOverTheRaceAndHidesIt) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs =
      SampleDiscRunModeRace(folder, "perfrace", "data/races/quickrace.kec", zmtest::RaceFrame(710),
                            {{zmtest::RaceFrame(601), "race/sample_disc_race_performance"},
                             {zmtest::RaceFrame(700), "race/sample_disc_race_no_performance"}},
                            "race/perfrace.pad", {}, false);
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscRacePhases(run.out).changes, kSampleDiscToRacing) << run.out;
  }
}

// The reset button in a race (reset.pad): the quick race, the button
// pressed while racing (--press-reset race+620). The program starts again
// from its boot and comes up at the title as after power-on (the boot
// walk's title golden), not in the race; the pad script's part after
// "@reset" plays in the new program (A on the title opens the main menu)
// rather than the script again from its start. The traces tell the two
// programs apart.
TEST(ZarmindaleRaceWalkTest, TheResetButtonInARaceStartsTheGameAgainAtTheTitle) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs =
      SampleDiscRunModeRace(folder, "reset", "data/races/quickrace.kec", zmtest::ResetFrame(200),
                            {{zmtest::ResetFrame(100), "frontend/sample_disc_title"}}, "race/reset.pad",
                            {"--press-reset", "race+620", "--trace-gui"}, false);
  for (const ProgramRun& run : runs.runs) {
    const std::string& out = run.out;
    EXPECT_EQ(SampleDiscRacePhases(out).changes, kSampleDiscToRacing) << out;
    const std::size_t reset = out.find("reset: frame ");
    const std::size_t again = out.find("reset: started again after reset 1\n");
    ASSERT_NE(reset, std::string::npos) << out;
    ASSERT_NE(again, std::string::npos) << out;
    EXPECT_NE(out.find(" reset 1: the program starts again\n", reset), std::string::npos) << out;
    // Before the reset the race ran; after it no race, the title and then
    // the main menu that the A after "@reset" opened.
    EXPECT_LT(out.rfind("race: frame "), reset) << out;
    EXPECT_LT(reset, again) << out;
    EXPECT_EQ(SampleDiscLinesWith(out.substr(again), {"page shown"}),
              (std::vector<std::string>{"gui page shown \"front_page\"", "gui page shown \"main_page\""}))
        << out;
    // One start-up before the reset and one after it.
    EXPECT_EQ(SampleDiscLinesWith(run.err, {"zarmindale: data "}).size(), 2u) << run.err;
  }
}

}  // namespace
