// The track editor on the sample disc: its edit plugin alone on a scene
// script, its screen reached from the menus, lanes painted, lights and lane
// changes saved, the test drive, tracks kept on the card and loaded back,
// and user tracks raced. Pad scripts and scripts in tests/app/editor,
// goldens in tests/app/goldens/editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/SampleDiscSupport.h"

namespace {

namespace fs = std::filesystem;

// The track editor's edit plugin, followed headless before the editor's
// pages reach it: tests/app/editor/editor.kec (on a data root holding the sample
// disc's packs) gives it world 1, track manager 1 with piece 1 a two-lane
// left quarter turn (4011), a camera 200 above the origin looking straight
// down and the editor's actions on pad 0; editor.pad places three pieces
// (four quarter turns close a ring round the origin), steps on to piece 1
// and back, removes piece 4 and moves the track up. Frame 35 shows the ring
// of four pieces with piece 4, the selection, highlighted, and the red
// pointer model ("ed-pointer") on it. Worked by hand:
// lane 0's inner edge runs 24 from the origin and the track is 8 wide, so
// at radius 28 and 45 degrees (6.4 pixels a unit from 200 above) pieces
// 1-3 show the track's grey (127) and piece 4, half transparent, a lighter
// one; the ring's middle is the background (0.05, 0.05, 0.1).
TEST(ZarmindaleEditorWalkTest, TheTrackEditPluginPlacesStepsRemovesAndMovesPieces) {
  ProgramFolder folder;
  std::error_code error;
  fs::create_directories(folder.Path("disc"), error);
  for (const char* pack : {"DATA.PAK", "SCRIPTS.PAK"}) {
    fs::copy_file(kSampleDisc + "/" + pack, folder.Path(std::string("disc/") + pack), error);
    ASSERT_FALSE(error) << pack;
  }
  fs::copy_file(kSampleDiscTests + "editor/editor.kec", folder.Path("disc/editor.kec"), error);
  ASSERT_FALSE(error);
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "editor";
  walk.args = {"--data",        folder.Path("disc"), "--script",
               "editor.kec",    "--pad-script",      kSampleDiscTests + "editor/editor.pad",
               "--trace-editor"};
  walk.frames = 64;
  walk.goldens = {{35, "editor/sample_disc_editor_ring"}};
  walk.card = false;
  walk.sanitizers = true;
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) {
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
  }
  EXPECT_EQ(SampleDiscLinesWith(runs.Out(), {"editor: "}),
            (std::vector<std::string>{
                "editor: frame 9 add 4011 -> piece 2 (pieces 2)", "editor: frame 19 add 4011 -> piece 3 (pieces 3)",
                "editor: frame 29 add 4011 -> piece 4 (pieces 4)", "editor: frame 39 next -> piece 1 lane 0",
                "editor: frame 44 previous -> piece 4 lane 0", "editor: frame 49 remove piece 4 -> piece 3 (pieces 3)",
                "editor: frame 60 move 0 0 3"}))
      << runs.Out();
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000035.png", 447, 113, 127, 127, 127, "piece 1"},
      {"frame_000035.png", 193, 113, 127, 127, 127, "piece 2"},
      {"frame_000035.png", 193, 367, 127, 127, 127, "piece 3"},
      {"frame_000035.png", 320, 240, 13, 13, 26, "the ring's middle"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.front(), probes, images);
  const RefImage& image = images["frame_000035.png"];
  ASSERT_GT(image.width, 447u);
  const u32 piece4 = image.color[367 * image.width + 447];
  EXPECT_GT(SampleDiscChannel(piece4, 0), 127) << "piece 4, highlighted";
  EXPECT_GT(SampleDiscChannel(piece4, 2), SampleDiscChannel(piece4, 0)) << "piece 4, highlighted";
}

// The track editor reached from the menus (tests/app/editor/editor-screen.pad):
// "Track editor", "Yes", and the editor's screen over the basement: piece 1
// at the room's "trackdummy", the view brought in with R and the main
// stick. A places three straights, the C stick steps the open end down to
// the two-lane curve, A places it again; Z twice: the second finds nothing
// in palette 3 that may follow and goes on to the events window, where
// palette 1's straight takes the open end. Frame 526 shows palette 1 (mode
// button 110 red), frame 666 the events window (140 red). A grey mode
// button is (0.5, 0.5, 0.5) at alpha 0.25 over what lies beside it. Then
// the event and paddle pages: a barrier dropped on the end piece, grabbed,
// carried two pieces back and confirmed (frame 746); a paddle on the end
// piece attached to the barrier and to piece 1's boost lane, the two link
// lists showing the paddle's links (frame 926).
[[maybe_unused]] void SampleDiscExpectGreyOver(const RefImage& image, u32 x, u32 y, u32 besideX, const char* what) {
  const u32 colour = image.color[y * image.width + x];
  const u32 beside = image.color[y * image.width + besideX];
  for (int ch = 0; ch < 3; ++ch) {
    const double want = 0.25 * 127.5 + 0.75 * SampleDiscChannel(beside, ch);
    EXPECT_NEAR(SampleDiscChannel(colour, ch), want, 10) << what << " channel " << ch;
  }
}

// An editor walk from the menus: tests/app/editor/NAME.pad on the sample disc with
// the editor's trace; every run ends well and without notices.
zmtest::WalkRuns SampleDiscRunEditorWalk(ProgramFolder& folder, const std::string& name, u32 frames,
                                         std::vector<zmtest::WalkGolden> goldens, bool sanitizers) {
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = name;
  walk.args = {"--data", kSampleDisc, "--pad-script", kSampleDiscTests + "editor/" + name + ".pad", "--trace-editor"};
  walk.frames = frames;
  walk.goldens = std::move(goldens);
  walk.sanitizers = sanitizers;
  zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
  }
  return runs;
}

// The editor's trace of the menu walks that build five pieces and carry a
// barrier two pieces back (editor-screen.pad and editor-walk.pad).
const std::vector<std::string> kSampleDiscEditorBarrierCarried = {
    "editor: frame 467 mode 0 window 100",
    "editor: frame 551 add 2011 -> piece 2 (pieces 2)",
    "editor: frame 561 add 2011 -> piece 3 (pieces 3)",
    "editor: frame 571 add 2011 -> piece 4 (pieces 4)",
    "editor: frame 581 palette 4011",
    "editor: frame 596 add 4011 -> piece 5 (pieces 5)",
    "editor: frame 611 mode 1 window 200",
    "editor: frame 626 mode 2 window 300",
    "editor: frame 626 mode 3 window 400",
    "editor: frame 701 drop BarrierLeft1 piece 5 lane 0",
    "editor: frame 701 event place kind 0 -> BarrierLeft1",
    "editor: frame 711 grab BarrierLeft1",
    "editor: frame 721 previous -> piece 4 lane 0",
    "editor: frame 731 previous -> piece 3 lane 0"};

TEST(ZarmindaleEditorWalkTest, TheTrackEditorScreenIsReachedFromTheMenus) {
  ProgramFolder folder;
  const zmtest::WalkRuns runs = SampleDiscRunEditorWalk(folder, "editor-screen", 936,
                                                        {{526, "editor/sample_disc_editor_screen"},
                                                         {666, "editor/sample_disc_editor_events_window"},
                                                         {746, "editor/sample_disc_editor_barrier_carried"},
                                                         {926, "editor/sample_disc_editor_paddle_links"}},
                                                        true);
  std::vector<std::string> trace = kSampleDiscEditorBarrierCarried;
  for (const char* line :
       {"editor: frame 801 next -> piece 4 lane 0", "editor: frame 811 next -> piece 5 lane 0",
        "editor: frame 826 drop Paddle2 piece 5 lane 0", "editor: frame 846 previous -> piece 4 lane 0",
        "editor: frame 856 previous -> piece 3 lane 0", "editor: frame 871 paddle tag BarrierLeft1 entry 9101",
        "editor: frame 881 previous -> piece 2 lane 0", "editor: frame 891 previous -> piece 1 lane 0",
        "editor: frame 901 lane 1", "editor: frame 916 paddle tag 1 entry 9101"}) {
    trace.push_back(line);
  }
  EXPECT_EQ(SampleDiscLinesWith(runs.Out(), {"editor: "}), trace) << runs.Out();
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000526.png", 446, 15, 255, 0, 0, "palette 1's mode button"},
      {"frame_000666.png", 566, 15, 255, 0, 0, "the events window's mode button"},
      {"frame_000926.png", 617, 71, 0, 0, 255, "the attach indicator"},
      {"frame_000926.png", 559, 187, 255, 255, 0, "the paddle entry \"enable\", selected"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.front(), probes, images);
  SampleDiscExpectGreyOver(images["frame_000526.png"], 606, 15, 586, "the last mode button, grey");
  SampleDiscExpectGreyOver(images["frame_000666.png"], 446, 15, 426, "palette 1's mode button, grey");
}

// The sample disc made again from its sources with a lighting file the
// light panel saved in place of the basement's own (the image specs read
// the start-up's glyph table beside the sample): its folder, "" (after a
// failure) when it could not be made.
std::string SampleDiscWithLighting(const ProgramFolder& folder, const std::string& name, const std::string& saved) {
  const std::string sources = folder.Path(name + "-tree/sample");
  fs::create_directories(sources);
  std::error_code copied;
  fs::copy(kSampleSources, sources, fs::copy_options::recursive, copied);
  EXPECT_FALSE(copied) << copied.message();
  fs::copy(kSampleSources + "/../startup", folder.Path(name + "-tree/startup"), fs::copy_options::recursive, copied);
  EXPECT_FALSE(copied) << copied.message();
  // Without a saved file (nothing clicked "Save") the walk fails here rather
  // than throwing.
  fs::copy_file(saved, sources + "/data/rooms/basement/basementlighting.kec", fs::copy_options::overwrite_existing,
                copied);
  EXPECT_FALSE(copied) << saved << ": " << copied.message();
  if (copied) return "";
  const ProgramRun built = SampleDiscBuild(folder, name, sources);
  EXPECT_EQ(built.exitCode, 0) << built.err;
  return built.exitCode == 0 ? folder.Path(name) : "";
}

// The lane attribute page and the light panel (tests/app/editor/editor-lights.pad):
// in the editor over the basement, Z to the objects window, the C stick
// down twice to the lane attributes (mode 4, on "Boost"); A paints piece
// 1's lane 0 as a boost lane. START opens the editor menu, down to
// "Lights", A: the pads work the light panel, the pointer on its first row.
// Down to "Next light", A twice (the room's ambient light, the window, then
// the workbench lamp), up to the red slider, left steps it down by half a page
// (the lamp's red drops from 1.0 to 250 / 256; the golden shows the slider lit), down
// to "Apply" (the pieces choose their lights again) and "Save", which
// writes the lighting script into the debug output folder (golden); B
// gives the pads back to the track. A quick race on a copy of the disc
// whose basement reads that script instead of its own shows the lamp's
// light with a little less red.
const u32 kEditorLightsFrames = 976;

const u32 kEditorLightsRed = 836;

const u32 kEditorLightsSaved = 941;

const std::vector<std::string> kEditorLightsTrace = {
    "editor: frame 467 mode 0 window 100",
    "editor: frame 491 mode 1 window 200",
    "editor: frame 506 mode 2 window 300",
    "editor: frame 521 mode 3 window 400",
    "editor: frame 586 attribute lane 0 value 3",
    "editor: frame 661 menu 3006",
    "editor: frame 661 lights sliders 128 128 128 0 0 0 4 0",
    "editor: frame 661 lights open",
    "editor: frame 761 lights sliders 0 0 0 128 128 128 4 0",
    "editor: frame 761 lights edit \"basement window\"",
    "editor: frame 771 lights sliders 0 0 0 255 230.4 179.2 4 643.84",
    "editor: frame 771 lights edit \"workbench lamp\"",
    "editor: frame 841 lights row 9219 value 250",
    "editor: frame 921 lights applied",
    "editor: frame 941 lights saved data/rooms/basement/basementlighting.kec",
    "editor: frame 962 lights closed",
};

TEST(ZarmindaleEditorWalkTest, TheEditorPaintsALaneAndSavesTheLightsARaceThenUses) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const std::string out = folder.Path("debug-out");
  fs::create_directories(out);
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "editor-lights";
  walk.args = {
      "--data",      kSampleDisc, "--pad-script", kSampleDiscTests + "editor/editor-lights.pad", "--trace-editor",
      "--debug-out", out};
  walk.frames = kEditorLightsFrames;
  walk.goldens = {{kEditorLightsRed, "editor/sample_disc_editor_lights_red"},
                  {kEditorLightsSaved, "editor/sample_disc_editor_lights_saved"}};
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) {
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
  }
  EXPECT_EQ(SampleDiscLinesWith(runs.Out(), {"editor: "}), kEditorLightsTrace) << runs.Out();
  const std::string saved = out + "/data/rooms/basement/basementlighting.kec";
  std::ifstream in(saved);
  std::stringstream text;
  text << in.rdbuf();
  const std::string lighting = text.str();
  EXPECT_NE(lighting.find("name \"workbench lamp\""), std::string::npos) << lighting;
  EXPECT_NE(lighting.find("Diffuse 0.9766, 0.9000, 0.7000"), std::string::npos) << lighting;
  EXPECT_NE(lighting.find("position 105.0, -62.0, 40.0\n\tupdate"), std::string::npos) << lighting;
  EXPECT_EQ(lighting.find("CZMTrackEditorLightPanel"), std::string::npos) << lighting;

  // The race in the same room reads the saved lights.
  ProgramFolder raceFolder;
  const std::string disc = SampleDiscWithLighting(raceFolder, "lights-disc", saved);
  ASSERT_FALSE(disc.empty());
  zmtest::Walk race;
  race.program = kSampleDiscProgram;
  race.name = "editor-lights-race";
  race.args = {"--data", disc, "--race", "data/races/quickrace.kec"};
  race.frames = zmtest::RaceFrame(45);
  race.goldens = {{zmtest::RaceFrame(40), "editor/sample_disc_editor_lights_race"}};
  const zmtest::WalkRuns raced = zmtest::RunWalk(raceFolder, race);
  for (const ProgramRun& run : raced.runs) {
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
  }
}

// A run of a walk through the editor's test drive: it ends well and without
// notices, and the race goes straight into Racing, is paused and quit; the
// phases of the races after it follow (`later`).
void SampleDiscExpectTestDrive(u32 frames, const ProgramRun& run, const std::vector<std::string>& later = {}) {
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
  std::vector<std::string> phases = {"idle -> Start", "Start -> Racing", "Racing -> Paused", "Paused -> exit"};
  phases.insert(phases.end(), later.begin(), later.end());
  zmtest::ExpectWalkLines(frames, SampleDiscRacePhases(run.out).changes, phases, run.out);
}

// A track with a lane change, lit, saved and raced after a restart
// (tests/app/editor/editor-lanechange.pad, then editor-lanechange-race.pad): in
// the editor over the basement A places a straight, Z shows the second
// palette, whose lane change the open end takes (frame 535: its slots come
// together and part, its icon lit in the palette), A places a third piece,
// which Z twice makes a straight, A a fourth. The light panel opens with
// its sliders at the room's ambient light's values, "Next light" moves them
// to the window's, left on "Dimmer" puts the window out; "Apply", "Save"
// (the lighting file), B: the panel goes (frame 936, the room dark). "Save
// track" as LOOP on the card, "Test track" (race frame 30, golden). The
// program started again on a disc whose basement reads the saved lighting
// file, with that card: "Load track" LOOP, "Test track": its race frame 30
// is lit as the first part's (each block's mean colour within a level),
// and its own golden.
TEST(ZarmindaleEditorWalkTest, ATrackWithALaneChangeIsLitSavedAndRacedAfterARestartAsTheEditorShowedIt) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const std::string out = folder.Path("debug-out");
  fs::create_directories(out);
  const u32 raceFrame = zmtest::RaceFrame(30);
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "editor-lanechange";
  walk.args = {"--data",         kSampleDisc,    "--pad-script", kSampleDiscTests + "editor/editor-lanechange.pad",
               "--trace-editor", "--trace-race", "--debug-out",  out};
  walk.frames = zmtest::RaceFrame(330);
  walk.goldens = {{535, "editor/sample_disc_editor_lane_change"},
                  {936, "editor/sample_disc_editor_lane_change_lit"},
                  {raceFrame, "editor/sample_disc_editor_lane_change_drive"}};
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) SampleDiscExpectTestDrive(walk.frames, run);
  zmtest::ExpectWalkLines(walk.frames, SampleDiscLinesWith(runs.Out(), {"editor: "}),
                          {"editor: frame 467 mode 0 window 100",
                           "editor: frame 501 add 2011 -> piece 2 (pieces 2)",
                           "editor: frame 521 mode 1 window 200",
                           "editor: frame 541 add 3017 -> piece 3 (pieces 3)",
                           "editor: frame 561 mode 2 window 300",
                           "editor: frame 561 mode 3 window 400",
                           "editor: frame 576 mode 0 window 100",
                           "editor: frame 611 add 2011 -> piece 4 (pieces 4)",
                           "editor: frame 681 menu 3006",
                           "editor: frame 681 lights sliders 128 128 128 0 0 0 4 0",
                           "editor: frame 681 lights open",
                           "editor: frame 781 lights sliders 0 0 0 128 128 128 4 0",
                           "editor: frame 781 lights edit \"basement window\"",
                           "editor: frame 831 lights row 9222 value 0",
                           "editor: frame 881 lights applied",
                           "editor: frame 901 lights saved data/rooms/basement/basementlighting.kec",
                           "editor: frame 922 lights closed",
                           "editor: frame 1031 menu 3001",
                           "editor: frame 1582 save LOOP status 0",
                           "editor: frame 1671 menu 3003",
                           "editor: frame 1671 test drive start (pieces 4)",
                           "editor: frame 1986 test drive end (pieces 4)"},
                          runs.Out());
  // The test drive's track: the lane change second, joined lane to lane.
  const std::vector<std::string> pieces = {
      " Track PieceA 1 2011 :: 2:: 0 1 :: from  0 0", " Track PieceA 2 3017 :: 3:: 0 1 :: from  1 1",
      " Track PieceA 3 2011 :: 4:: 0 1 :: from  2 2", " Track PieceA 4 2011 :: :: 0 0 :: from  3 3"};
  for (const ProgramRun& run : runs.runs) {
    zmtest::ExpectWalkLines(walk.frames, SampleDiscLinesWith(run.err, {" Track PieceA "}), pieces, run.err);
  }
  const std::string saved = out + "/data/rooms/basement/basementlighting.kec";

  ProgramFolder raceFolder;
  const std::string disc = SampleDiscWithLighting(raceFolder, "lanechange-disc", saved);
  ASSERT_FALSE(disc.empty());
  zmtest::Walk race;
  race.program = kSampleDiscProgram;
  race.name = "editor-lanechange-race";
  race.card = false;
  race.args = {"--data",         disc,           "--pad-script", kSampleDiscTests + "editor/editor-lanechange-race.pad",
               "--trace-editor", "--trace-race", "--card",       folder.Path("card-editor-lanechange-one")};
  race.frames = zmtest::RaceFrame(330);
  race.goldens = {{raceFrame, "editor/sample_disc_editor_lane_change_raced"}};
  const zmtest::WalkRuns raced = zmtest::RunWalk(raceFolder, race);
  for (const ProgramRun& run : raced.runs) {
    SampleDiscExpectTestDrive(race.frames, run);
    EXPECT_EQ(SampleDiscLinesWith(run.out, {" load LOOP result 1 (pieces 4)"}).size(), 1u) << run.out;
    zmtest::ExpectWalkLines(race.frames, SampleDiscLinesWith(run.err, {" Track PieceA "}), pieces, run.err);
  }
  ZM_RETURN_IF_WALK_CUT(race.frames);
  // Side by side: the race lit by the saved file is the editor's test
  // drive, its room dark where the panel put the window out. The two runs
  // reach the frame along other paths (the car's place differs by a hair,
  // moving edges by a pixel), so each 32 x 32 block's mean colour is
  // compared, which a change of lighting moves by many levels.
  RefImage editor;
  RefImage restarted;
  const std::string frame = "/race_000030.png";
  ASSERT_TRUE(RefReadPng(runs.dirs.front() + frame, editor));
  ASSERT_TRUE(RefReadPng(raced.dirs.front() + frame, restarted));
  ASSERT_EQ(editor.width, restarted.width);
  ASSERT_EQ(editor.height, restarted.height);
  const u32 block = 32;
  for (u32 top = 0; top + block <= editor.height; top += block) {
    for (u32 left = 0; left + block <= editor.width; left += block) {
      for (int channel = 0; channel < 3; ++channel) {
        int sums[2] = {0, 0};
        for (u32 y = top; y < top + block; ++y) {
          for (u32 x = left; x < left + block; ++x) {
            sums[0] += SampleDiscChannel(editor.color[y * editor.width + x], channel);
            sums[1] += SampleDiscChannel(restarted.color[y * restarted.width + x], channel);
          }
        }
        EXPECT_LE(std::abs(sums[0] - sums[1]), static_cast<int>(block * block))
            << "the block at " << left << "," << top << ", channel " << channel << ": means more than a level apart";
      }
    }
  }
}

// The track editor's test drive (tests/app/editor/test-drive.pad): the editor
// reached from the menus, three straights placed (four pieces), START opens
// the editor menu on "Back" (frame 626: the pointer on "Test track"), "Test
// track" races on the editor's own track: Start straight into Racing, the
// player's car driving the new straights (race frame 120). START pauses,
// the pause menu's "Quit", "Yes", and the editor is back with its four
// pieces and piece 1 selected (race frame 360). The menu's
// "Quit", "Yes": the title page (race frame 510).
TEST(ZarmindaleEditorWalkTest, TheEditorsTrackIsTestDrivenAndComesBackAsItWas) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "test-drive";
  walk.args = {"--data",         kSampleDisc,   "--pad-script", kSampleDiscTests + "editor/test-drive.pad",
               "--trace-editor", "--trace-race"};
  walk.frames = zmtest::RaceFrame(520);
  walk.goldens = {{626, "editor/sample_disc_editor_menu"},
                  {zmtest::RaceFrame(120), "editor/sample_disc_test_drive"},
                  {zmtest::RaceFrame(360), "editor/sample_disc_test_drive_back"},
                  {zmtest::RaceFrame(510), "editor/sample_disc_test_drive_title"}};
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) {
    SampleDiscExpectTestDrive(walk.frames, run);
  }
  zmtest::ExpectWalkLines(
      walk.frames, SampleDiscLinesWith(runs.Out(), {"editor: "}),
      (std::vector<std::string>{
          "editor: frame 467 mode 0 window 100", "editor: frame 551 add 2011 -> piece 2 (pieces 2)",
          "editor: frame 561 add 2011 -> piece 3 (pieces 3)", "editor: frame 571 add 2011 -> piece 4 (pieces 4)",
          "editor: frame 631 menu 3003", "editor: frame 631 test drive start (pieces 4)",
          "editor: frame 906 test drive end (pieces 4)", "editor: frame 1031 menu 3004",
          "editor: frame 1051 question 3 yes", "editor: frame 1052 quit"}),
      runs.Out());
}

// A user track whose last piece is not joined to piece 1 (tests/app/editor/ring.kec,
// as the track editor saved it, put on the card as LOOP) raced for five
// laps from the custom arcade page (tests/app/editor/open-track.pad: the player
// and three computer drivers at 3 V, top speed 1.5). The rebuild ties the
// open end to piece 1, and the lap runs along the chain of pieces from
// piece 1 to the last one and back: the tool measures it as 300.2035 (three
// straights of 32 and five quarter turns of 40.8407). So no car finishes
// before it has driven five chains, 5 x 300.2035 / 1.5 = 1000.7 frames
// after the start signal, and the places are given in the order the cars
// finish. Race frame 1000 (the golden) shows the player's second lap of
// five.
TEST(ZarmindaleEditorWalkTest, AnOpenUserTrackCountsItsLapsAlongTheChainOfPieces) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const ProgramRun measured =
      folder.Run(kSampleDiscTool, {"track", "build", kSampleSources + "/data/tracks/scripts/editpieces.kec",
                                   kSampleDiscTests + "editor/ring.kec", "--full"});
  ASSERT_EQ(measured.exitCode, 0) << measured.err;
  EXPECT_EQ(SampleDiscLinesWith(measured.out, {"track length "}), std::vector<std::string>{"track length 300.2035"})
      << measured.out;
  const double chain = 300.2035;
  const double topSpeed = 1.5;

  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "opentrack";
  walk.args = {"--data", kSampleDisc, "--pad-script", kSampleDiscTests + "editor/open-track.pad", "--trace-race"};
  walk.frames = zmtest::RaceFrame(3000);
  walk.goldens = {{zmtest::RaceFrame(1000), "editor/sample_disc_open_track_second_lap"}};
  for (const char* run : {"one", "two"}) {
    const std::string card = folder.Path(std::string("card-opentrack-") + run + "/slot-a.card");
    fs::create_directories(fs::path(card).parent_path());
    const ProgramRun put =
        folder.Run(kSampleDiscTool, {"card", "put", card, "LOOP", kSampleDiscTests + "editor/ring.kec"});
    ASSERT_EQ(put.exitCode, 0) << put.err;
  }
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
    const SampleDiscPhases phases = SampleDiscRacePhases(run.out);
    ASSERT_GE(phases.changes.size(), 5u) << run.out;
    EXPECT_EQ(std::vector<std::string>(phases.changes.begin(), phases.changes.begin() + 5), kSampleDiscToRacing);
    const unsigned go = phases.frames[4];
    const std::vector<SampleDiscFinish> finishes = SampleDiscFinishes(run.out);
    ASSERT_EQ(finishes.size(), 4u) << run.out;
    for (std::size_t i = 0; i < finishes.size(); ++i) {
      EXPECT_EQ(finishes[i].place, static_cast<int>(i)) << run.out;
      EXPECT_EQ(finishes[i].laps, 5);
      EXPECT_GE(finishes[i].frame - go, 5.0 * chain / topSpeed) << "car " << finishes[i].car;
    }
  }
}

// The editor's track kept on the memory card (tests/app/editor/savetrack.pad): the
// editor reached from the menus, three straights placed (four pieces);
// "Save track": the name entry, "LOOP" typed (frame 921: "LOO" with the O
// key selected), the card's question answered "Yes", the save, "Continue".
// "New track", "Yes": one piece; "Load track": the load page lists LOOP (frame 1436),
// A on it asks the question with the pointer on "No" (frame 1471), "Yes"
// loads the four pieces back (frame 1506). "Quit", "Yes": the title page.
// Each answer is reached with the pad: the load page's own yes and no
// (ids 20101, 20102, as the message box's) stay hidden beside the box.
// The card's LOOP holds the text of tests/app/editor/savetrack-loop.kec.
TEST(ZarmindaleEditorWalkTest, TheEditorsTrackIsSavedOnTheCardAndLoadedBack) {
  ProgramFolder folder;
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "savetrack";
  walk.args = {"--data",         kSampleDisc,  "--pad-script", kSampleDiscTests + "editor/savetrack.pad",
               "--trace-editor", "--trace-gui"};
  walk.frames = 1686;
  walk.goldens = {{921, "editor/sample_disc_editor_track_name"},
                  {1436, "editor/sample_disc_editor_load_list"},
                  {1471, "editor/sample_disc_editor_load_question"},
                  {1506, "editor/sample_disc_editor_track_loaded"}};
  // Under the sanitizers it stops before the load; the save is checked
  // there too.
  walk.sanitizers = true;
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) {
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
    zmtest::ExpectWalkLines(walk.frames,
                            SampleDiscLinesWith(run.out, {"gui message box opened", "gui event 3 item \"message_",
                                                          "gui event 3 item \"load_", "gui page shown \"front_page\""}),
                            (std::vector<std::string>{
                                "gui page shown \"front_page\"",
                                "gui message box opened \"Question\"",
                                "gui event 3 item \"message_yes_text\" id 20101 param 1",
                                "gui message box opened \"titlem12t\"",
                                "gui event 3 item \"message_yes_text\" id 20101 param 1",
                                "gui message box opened \"titlem8\"",
                                "gui message box opened \"titlem11t\"",
                                "gui event 3 item \"message_no_text\" id 20102 param 1",
                                "gui message box opened \"New track\"",
                                "gui event 3 item \"message_yes_text\" id 20101 param 1",
                                "gui event 3 item \"load_yes\" id 20101 param 1",
                                "gui message box opened \"Quit\"",
                                "gui event 3 item \"message_yes_text\" id 20101 param 1",
                                "gui page shown \"front_page\"",
                            }),
                            run.out);
  }
  // The A that answers "New track" (one piece left), the load page and
  // "Quit" edits nothing else.
  zmtest::ExpectWalkLines(
      walk.frames, SampleDiscLinesWith(runs.Out(), {"editor: "}),
      (std::vector<std::string>{
          "editor: frame 467 mode 0 window 100", "editor: frame 551 add 2011 -> piece 2 (pieces 2)",
          "editor: frame 561 add 2011 -> piece 3 (pieces 3)", "editor: frame 571 add 2011 -> piece 4 (pieces 4)",
          "editor: frame 651 menu 3001", "editor: frame 1202 save LOOP status 0", "editor: frame 1301 menu 3000",
          "editor: frame 1331 question 1 yes", "editor: frame 1411 menu 3002",
          "editor: frame 1491 load LOOP result 1 (pieces 4)", "editor: frame 1551 menu 3004",
          "editor: frame 1581 question 3 yes", "editor: frame 1582 quit"}),
      runs.Out());
  // The card's LOOP: the editor's track text.
  const ProgramRun cat =
      folder.Run(kSampleDiscTool, {"card", "cat", folder.Path("card-savetrack-one/slot-a.card"), "LOOP"});
  ASSERT_EQ(cat.exitCode, 0) << cat.err;
  EXPECT_EQ(cat.out, SampleDiscRead(kSampleDiscTests + "editor/savetrack-loop.kec"));
  ZM_RETURN_IF_WALK_CUT(walk.frames);

  // A race reads that track from the card as "MEM0:\LOOP": its pieces are
  // the editor's, which the races' piece types include. The track is open
  // (four straights), so the race is only built and counted down.
  const std::string disc = folder.Path("looprace-disc");
  SampleDiscCopy(disc);
  folder.Write("looprace-disc/looprace.kec",
               "class CZMGameDef\n{\n    room 1\n    track 1, \"MEM0:\\LOOP\"\n    cars { 11, 101 12, 7 }\n"
               "    laps 1\n    racetype racetype_arcade\n}\n");
  const ProgramRun race =
      folder.Run(kSampleDiscProgram, {"--headless", "--data", disc, "--card", folder.Path("card-savetrack-one"),
                                      "--race", "looprace.kec", "--trace-race", "--frames", "race+400"});
  EXPECT_EQ(race.exitCode, 0) << race.err;
  EXPECT_EQ(SampleDiscLinesWith(race.err, {"error", "LOOP"}), std::vector<std::string>{}) << race.err;
  const std::vector<std::string> changes = SampleDiscRacePhases(race.out).changes;
  EXPECT_EQ(std::vector<std::string>(changes.begin(), changes.begin() + std::min<size_t>(changes.size(), 3)),
            (std::vector<std::string>{"idle -> Start", "Start -> Preview", "Preview -> Countdown"}))
      << race.out;
}

// The lane attribute page from the menus (tests/app/editor/editor-lanes.pad): in
// the editor over the basement, Z three times to the objects window (on the
// first barrier); one C-stick deflection down steps it to the pick-up, the
// next to "Boost" (lane attributes, mode 4), each a single step although
// the second hands the stick to another page. A paints piece 1's lane 0 as
// a boost lane (frame 626: the status names the lane "Boost", its icon
// highlighted); the C stick right to "Slow", the d-pad down to lane 1, A
// paints it slow (frame 686: "Slow").
TEST(ZarmindaleEditorWalkTest, TheEditorPaintsBoostAndSlowLanesFromTheObjectsWindow) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs = SampleDiscRunEditorWalk(
      folder, "editor-lanes", 696,
      {{626, "editor/sample_disc_editor_boost_lane"}, {686, "editor/sample_disc_editor_slow_lane"}}, false);
  EXPECT_EQ(SampleDiscLinesWith(runs.Out(), {"editor: "}), (std::vector<std::string>{
                                                               "editor: frame 467 mode 0 window 100",
                                                               "editor: frame 531 mode 1 window 200",
                                                               "editor: frame 546 mode 2 window 300",
                                                               "editor: frame 561 mode 3 window 400",
                                                               "editor: frame 621 attribute lane 0 value 3",
                                                               "editor: frame 656 lane 1",
                                                               "editor: frame 671 attribute lane 1 value 4",
                                                           }))
      << runs.Out();
}

// The pad's A, X and Y in the window shown (tests/app/editor/editor-buttons.pad):
// A is PLACE in every window, X and Y act only where a window's legend
// names them. On a middle piece (piece 2 of three), A in the first palette
// replaces the piece by the palette's straight; in the objects window on
// "Boost" (lane attributes) the same A paints the piece's lane 0 and
// replaces, inserts and drops nothing, and X and Y, blank in that window's
// legends, do nothing (frame 686: the status names the lane "Boost" on
// piece 2, the legends read B DELETE and A PLACE only).
TEST(ZarmindaleEditorWalkTest, TheEditorsAXAndYActOnlyInTheWindowShown) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs =
      SampleDiscRunEditorWalk(folder, "editor-buttons", 706, {{686, "editor/sample_disc_editor_buttons_boost"}}, false);
  EXPECT_EQ(SampleDiscLinesWith(runs.Out(), {"editor: "}), (std::vector<std::string>{
                                                               "editor: frame 467 mode 0 window 100",
                                                               "editor: frame 501 add 2011 -> piece 2 (pieces 2)",
                                                               "editor: frame 511 add 2011 -> piece 3 (pieces 3)",
                                                               "editor: frame 521 previous -> piece 2 lane 0",
                                                               "editor: frame 541 replace piece 2 -> 2011",
                                                               "editor: frame 561 mode 1 window 200",
                                                               "editor: frame 576 mode 2 window 300",
                                                               "editor: frame 591 mode 3 window 400",
                                                               "editor: frame 651 attribute lane 0 value 3",
                                                           }))
      << runs.Out();
}

// The track editor end to end (walk 7).
// The track editor end to end from the title page (tests/app/editor/editor-walk.pad):
// "Track editor", "Yes"; three straights placed after the first one, the C
// stick stepping the open end (piece 4) to the quarter turn, A placing a
// fifth piece, which the window changes (Z) make a straight again (the open
// end takes each window's palette piece); a barrier dropped and carried two
// pieces back; piece 3's lane 0 painted as a boost lane; a paddle on the
// end piece tagged to the barrier and, after a lane change to lane 1 of
// piece 1, to that lane; the light panel ("Lights" in the editor menu): the
// workbench lamp's red stepped down and applied (frame 1276: the red slider
// lit, the paddle's two link lists). "Test track" (the menu at frame 1451):
// the car changes to lane 1 and back (race frame 32: on lane 1; each change
// of the wanted lane is an EngineRestart event), runs into the barrier, the
// pause menu's "Quit" brings the editor back. "Save track" as LOOP (race
// frame 735: the name entry), "New track", "Load track" (race frame 1250:
// LOOP listed; 1320: the track back), "Quit": the title (race frame 1470).
// Play, My tracks, the custom arcade page: LOOP chosen (race frame 2155),
// "Ready": the race on the card's LOOP in the basement against three
// computer cars (its frame 200: the grid on the start piece; 540: the
// cars racing; 1300: the results panel once the player is in, after five
// laps of the chain of pieces, the open end tied to the start piece), to
// its Results phase. The card's LOOP holds the barrier, the paddle with its two links
// and the painted lanes.
TEST(ZarmindaleEditorWalkTest, ATrackBuiltInTheEditorIsDrivenSavedLoadedAndChosenToRace) {
  ProgramFolder folder;
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "editor-walk";
  walk.args = {"--data",         kSampleDisc,   "--pad-script", kSampleDiscTests + "editor/editor-walk.pad",
               "--trace-editor", "--trace-gui", "--trace-race"};
  walk.frames = zmtest::RaceFrame(2300, 2);
  walk.goldens = {{1276, "editor/sample_disc_editor_walk_lights"},
                  {1451, "editor/sample_disc_editor_walk_menu"},
                  {zmtest::RaceFrame(32), "editor/sample_disc_editor_walk_test_drive"},
                  {zmtest::RaceFrame(735), "editor/sample_disc_editor_walk_track_name"},
                  {zmtest::RaceFrame(1250), "editor/sample_disc_editor_walk_load_list"},
                  {zmtest::RaceFrame(1320), "editor/sample_disc_editor_walk_loaded"},
                  {zmtest::RaceFrame(1470), "editor/sample_disc_editor_walk_title"},
                  {zmtest::RaceFrame(2155), "editor/sample_disc_editor_walk_customarcade"},
                  {zmtest::RaceFrame(200, 2), "editor/sample_disc_editor_walk_race_grid"},
                  {zmtest::RaceFrame(540, 2), "editor/sample_disc_editor_walk_race"},
                  {zmtest::RaceFrame(1300, 2), "editor/sample_disc_editor_walk_race_results"}};
  walk.secondLongRun = true;
  // Its first 1,500 frames build the track, work the light panel and start
  // the test drive.
  walk.sanitizers = true;
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) {
    SampleDiscExpectTestDrive(walk.frames, run,
                              {"idle -> Start", "Start -> Preview", "Preview -> Countdown", "Countdown -> Go",
                               "Go -> Racing", "Racing -> Results"});
    // The test drive's car (the lines before its exit): the start's boost,
    // the lane changes (each a change of the wanted lane), the barrier.
    const SampleDiscPhases phases = SampleDiscRacePhases(run.out);
    std::vector<std::string> drive;
    for (const std::string& line : SampleDiscLinesWith(run.out, {"race: frame "})) {
      unsigned frame = 0;
      if (phases.frames.size() < 4 || std::sscanf(line.c_str(), "race: frame %u", &frame) != 1 ||
          frame > phases.frames[3] || line.find(" car ") == std::string::npos ||
          line.find("LaneSound") != std::string::npos) {
        continue;
      }
      drive.push_back(line.substr(line.find(" car ")));
    }
    zmtest::ExpectWalkLines(
        walk.frames, drive,
        (std::vector<std::string>{" car 1 event Boost", " car 1 event EngineRestart", " car 1 event EngineRestart",
                                  " car 1 event HitBarrier", " car 1 event HitBarrier", " car 1 event CrashOut"}),
        run.out);
    zmtest::ExpectWalkLines(
        walk.frames, SampleDiscPagesShown(run.out),
        (std::vector<std::string>{"\"front_page\"", "\"main_page\"", "\"Ingame menu\"", "\"Ingame menu\"", "\"quityn\"",
                                  "\"front_page\"", "\"main_page\"", "\"gamemode_page\"", "\"gamemode_page\"",
                                  "\"voltage_page\"", "\"boxset_page\"", "\"car_page\"", "\"customarcade_page\""}),
        run.out);
    zmtest::ExpectWalkLines(
        walk.frames,
        SampleDiscLinesWith(run.out, {"gui message box opened", "gui event 3 item \"message_",
                                      "gui event 3 item \"load_", "gui event 3 item \"trackid\"", "gui race start "}),
        (std::vector<std::string>{
            "gui message box opened \"Question\"", "gui event 3 item \"message_yes_text\" id 20101 param 1",
            "gui message box opened \"titlem12t\"", "gui event 3 item \"message_yes_text\" id 20101 param 1",
            "gui message box opened \"titlem8\"", "gui message box opened \"titlem11t\"",
            "gui event 3 item \"message_no_text\" id 20102 param 1", "gui message box opened \"New track\"",
            "gui event 3 item \"message_yes_text\" id 20101 param 1", "gui event 3 item \"load_yes\" id 20101 param 1",
            "gui message box opened \"Quit\"", "gui event 3 item \"message_yes_text\" id 20101 param 1",
            "gui event 3 item \"trackid\" id 15601 param 1",
            "gui race start level 6 type 2 laps 5 room \"data\\rooms\\basement\\basement.kec\" track \"MEM0:\\LOOP\" "
            "cars 11/101 12/7 13/8 14/9"}),
        run.out);
    // The race on LOOP: the four cars finish their five laps, each with a
    // place of its own (which car wins moves with the drivers' timing).
    std::vector<std::string> finishes;
    for (const std::string& line : SampleDiscLinesWith(run.out, {" finished place "})) {
      finishes.push_back(line.substr(line.find(" car ")));
    }
    if (!zmtest::WalkCutHere(walk.frames)) {
      ASSERT_EQ(finishes.size(), 4u) << run.out;
      std::vector<std::string> cars;
      for (std::size_t place = 0; place < finishes.size(); ++place) {
        const std::string& f = finishes[place];
        EXPECT_NE(f.find(" finished place " + std::to_string(place) + " laps 5"), std::string::npos) << f;
        cars.push_back(f.substr(0, f.find(" finished")));
      }
      std::sort(cars.begin(), cars.end());
      EXPECT_EQ(cars, (std::vector<std::string>{" car 1", " car 2", " car 3", " car 4"}));
    }
  }
  std::vector<std::string> trace = kSampleDiscEditorBarrierCarried;
  for (const char* line : {"editor: frame 811 attribute lane 0 value 3",
                           "editor: frame 911 next -> piece 4 lane 0",
                           "editor: frame 921 next -> piece 5 lane 0",
                           "editor: frame 936 drop Paddle2 piece 5 lane 0",
                           "editor: frame 956 previous -> piece 4 lane 0",
                           "editor: frame 966 previous -> piece 3 lane 0",
                           "editor: frame 981 paddle tag BarrierLeft1 entry 9101",
                           "editor: frame 991 previous -> piece 2 lane 0",
                           "editor: frame 1001 previous -> piece 1 lane 0",
                           "editor: frame 1011 lane 1",
                           "editor: frame 1026 paddle tag 1 entry 9101",
                           "editor: frame 1101 menu 3006",
                           "editor: frame 1101 lights sliders 128 128 128 0 0 0 4 0",
                           "editor: frame 1101 lights open",
                           "editor: frame 1201 lights sliders 0 0 0 128 128 128 4 0",
                           "editor: frame 1201 lights edit \"basement window\"",
                           "editor: frame 1211 lights sliders 0 0 0 255 230.4 179.2 4 643.84",
                           "editor: frame 1211 lights edit \"workbench lamp\"",
                           "editor: frame 1281 lights row 9219 value 250",
                           "editor: frame 1361 lights applied",
                           "editor: frame 1402 lights closed",
                           "editor: frame 1471 menu 3003",
                           "editor: frame 1471 test drive start (pieces 5)",
                           "editor: frame 1746 test drive end (pieces 5)",
                           "editor: frame 1921 menu 3001",
                           "editor: frame 2472 save LOOP status 0",
                           "editor: frame 2571 menu 3000",
                           "editor: frame 2601 question 1 yes",
                           "editor: frame 2681 menu 3002",
                           "editor: frame 2761 load LOOP result 1 (pieces 5)",
                           "editor: frame 2821 menu 3004",
                           "editor: frame 2851 question 3 yes",
                           "editor: frame 2852 quit"}) {
    trace.push_back(line);
  }
  zmtest::ExpectWalkLines(walk.frames, SampleDiscLinesWith(runs.Out(), {"editor: "}), trace, runs.Out());
  // The editor's track as the test drive takes it up (the debug console's
  // piece list: id, type, the piece lane 0 leads into): the quarter turn is
  // piece 4, the open end piece 5.
  const std::vector<std::string> pieces = {
      " Track PieceA 1 2011 :: 2::", " Track PieceA 2 2011 :: 3::", " Track PieceA 3 2011 :: 4::",
      " Track PieceA 4 4011 :: 5::", " Track PieceA 5 2011 :: ::"};
  for (const ProgramRun& run : runs.runs) {
    std::vector<std::string> listed;
    for (const std::string& line : SampleDiscLinesWith(run.err, {" Track PieceA "})) {
      listed.push_back(line.substr(0, line.find("::", line.find("::") + 2) + 2));
    }
    zmtest::ExpectWalkLines(walk.frames, listed, pieces, run.err);
  }
  ZM_RETURN_IF_WALK_CUT(walk.frames);
  // The card's LOOP: the same pieces with their own ids and joins, the
  // pieces' lanes painted, the barrier, the paddle and its two links.
  const ProgramRun cat =
      folder.Run(kSampleDiscTool, {"card", "cat", folder.Path("card-editor-walk-one/slot-a.card"), "LOOP"});
  ASSERT_EQ(cat.exitCode, 0) << cat.err;
  for (const char* line :
       {"id 1\n\ttrackpieceid 2011\n", "\ttracklaneto 0, 2, 0\n\ttracklaneto 1, 2, 1\n",
        "id 2\n\ttrackpieceid 2011\n\ttracklaneto 0, 3, 0\n\ttracklaneto 1, 3, 1\n",
        "id 3\n\ttrackpieceid 2011\n\ttracklaneto 0, 4, 0\n\ttracklaneto 1, 4, 1\n\ttracklaneattribute 0, 3\n",
        "id 4\n\ttrackpieceid 4011\n\ttracklaneto 0, 5, 0\n\ttracklaneto 1, 5, 1\n}", "id 5\n\ttrackpieceid 2011\n}",
        "name \"BarrierLeft1\"", "initialtrackpiece 3\n", "name \"Paddle2\"", "initialtrackpiece 5\n",
        "target \"BarrierLeft1\"", "class CZMChangeLaneAttributeEventDispatcher", "target \"1\"", "lane 1"}) {
    EXPECT_NE(cat.out.find(line), std::string::npos) << line << "\n" << cat.out;
  }
}

// The editor's 3-D view in a frame shows more than one colour: the track,
// the floor and what stands on it, not the inside of a piece or a wall.
// The region lies between the light panel and the palette, below the
// status band.
void SampleDiscExpectViewShowsTheTrack(const std::string& dir, const std::string& file) {
  RefImage image;
  ASSERT_TRUE(RefReadPng(dir + "/" + file, image)) << file;
  int darkest = 255 * 3;
  int brightest = 0;
  for (u32 y = 60; y < 440; y += 4) {
    for (u32 x = 210; x < 530; x += 4) {
      const u32 c = image.color[y * image.width + x];
      const int sum = SampleDiscChannel(c, 0) + SampleDiscChannel(c, 1) + SampleDiscChannel(c, 2);
      darkest = std::min(darkest, sum);
      brightest = std::max(brightest, sum);
    }
  }
  EXPECT_GT(brightest - darkest, 120) << file << ": the view is of one colour";
}

// The editor's first views and the track it keeps (tests/app/editor/editor-keep.pad):
// the editor opens on the start piece, seen from 30 units off its middle
// (frame 468, the first frame of the editor's screen); three straights
// placed (four pieces) and saved as LOOP; the whole track moved forward and
// back and turned and back, saved as LOO9; a test drive, after whose quit
// the editor shows piece 1 again from the frame it is back in (race frame
// 276), saved as LOO8; LOOP loaded back: piece 1 again from the frame the
// load ends in (race frame 1341). The three saves are byte for byte the
// track the card walk saves (tests/app/editor/savetrack-loop.kec). The A that
// answers the load page and the quit question edits nothing.
TEST(ZarmindaleEditorWalkTest, TheEditorShowsTheStartPieceAndKeepsItsTrackThroughMovesAndADrive) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "editor-keep";
  walk.args = {"--data",         kSampleDisc,   "--pad-script", kSampleDiscTests + "editor/editor-keep.pad",
               "--trace-editor", "--trace-race"};
  walk.frames = zmtest::RaceFrame(1460);
  walk.goldens = {{468, "editor/sample_disc_editor_first_view"},
                  {zmtest::RaceFrame(276), "editor/sample_disc_editor_view_after_drive"},
                  {zmtest::RaceFrame(1341), "editor/sample_disc_editor_view_after_load"}};
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) SampleDiscExpectTestDrive(walk.frames, run);
  zmtest::ExpectWalkLines(walk.frames, SampleDiscLinesWith(runs.Out(), {"editor: "}),
                          (std::vector<std::string>{"editor: frame 467 mode 0 window 100",
                                                    "editor: frame 551 add 2011 -> piece 2 (pieces 2)",
                                                    "editor: frame 561 add 2011 -> piece 3 (pieces 3)",
                                                    "editor: frame 571 add 2011 -> piece 4 (pieces 4)",
                                                    "editor: frame 651 menu 3001",
                                                    "editor: frame 1202 save LOOP status 0",
                                                    "editor: frame 1246 move 0 3 0",
                                                    "editor: frame 1266 move 0 -3 0",
                                                    "editor: frame 1286 turn y 0.19634375",
                                                    "editor: frame 1306 turn y -0.19634375",
                                                    "editor: frame 1381 menu 3001",
                                                    "editor: frame 2112 save LOO9 status 0",
                                                    "editor: frame 2181 menu 3003",
                                                    "editor: frame 2181 test drive start (pieces 4)",
                                                    "editor: frame 2456 test drive end (pieces 4)",
                                                    "editor: frame 2651 menu 3001",
                                                    "editor: frame 3382 save LOO8 status 0",
                                                    "editor: frame 3441 menu 3002",
                                                    "editor: frame 3521 load LOOP result 1 (pieces 4)",
                                                    "editor: frame 3601 menu 3004",
                                                    "editor: frame 3631 question 3 yes",
                                                    "editor: frame 3632 quit"}),
                          runs.Out());
  if (runs.dirs.empty()) return;
  for (const char* file : {"frame_000468.png", "race_000276.png", "race_001341.png"}) {
    SampleDiscExpectViewShowsTheTrack(runs.dirs.front(), file);
  }
  ZM_RETURN_IF_WALK_CUT(walk.frames);
  const std::string saved = SampleDiscRead(kSampleDiscTests + "editor/savetrack-loop.kec");
  for (const char* name : {"LOOP", "LOO9", "LOO8"}) {
    const ProgramRun cat =
        folder.Run(kSampleDiscTool, {"card", "cat", folder.Path("card-editor-keep-one/slot-a.card"), name});
    ASSERT_EQ(cat.exitCode, 0) << cat.err;
    EXPECT_EQ(cat.out, saved) << name;
  }
}

}  // namespace
