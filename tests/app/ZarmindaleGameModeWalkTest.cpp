// The game modes beyond the single race on the sample disc: the time trial
// and its records, the championship (the disc's and a user track's), the
// special races and the free-for-all, from the menus or started with
// --race. Pad scripts in tests/app/gamemode, goldens in
// tests/app/goldens/gamemode.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/SampleDiscSupport.h"

namespace {

namespace fs = std::filesystem;

// The time trial of the disc (id 9, started without the menus: voltage and
// level 0) must beat the record "Zed" holds under 9, 4.50 s: its first lap
// takes under 4 s, and "NEW LAP RECORD!" rises over the view with the new
// best lap beside it.
TEST(ZarmindaleGameModeWalkTest, ATimeTrialsFirstLapBeatsTheRecordAndFlashesNewLapRecord) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  SampleDiscRunHudRace(folder, "hud-record", "data/races/timetrial.kec", zmtest::RaceFrame(769),
                       {{zmtest::RaceFrame(750), "gamemode/sample_disc_hud_record"}}, false);
}

// A time trial of the disc's track 1 (key 9 of a race started with
// --race, whose one record, "Zed"'s 4.50 s, any finished lap beats) of
// that many laps, on a copy of the disc, with the player's car 1 and a
// computer car 2, so that the player starts on lane 1, where full throttle
// holds the bends (alone on lane 0 the car flies off the first bend). The
// computer car finishes first, the player's car second, and at its finish
// the results page opens the name entry over the view. Walked with the
// pad script, GUI and race traced.
zmtest::WalkRuns SampleDiscRunRecordLap(ProgramFolder& folder, const std::string& name, u32 laps, u32 frames,
                                        std::vector<zmtest::WalkGolden> goldens, const char* padScript) {
  const std::string disc = folder.Path(name + "-disc");
  SampleDiscCopy(disc);
  folder.Write(name + "-disc/data/races/recordlap.kec",
               "class CZMGameDef\n{\n    id 9\n    room 1\n    track 1, 101\n    cars { 11, 101 12, 7 }\n"
               "    laps " +
                   std::to_string(laps) + "\n    racetype racetype_timetrial\n}\n");
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = name;
  walk.frames = frames;
  walk.goldens = std::move(goldens);
  walk.args = {
      "--data",      disc,          "--race", "data/races/recordlap.kec", "--pad-script", kSampleDiscTests + padScript,
      "--trace-gui", "--trace-race"};
  zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
    const std::vector<std::string> finished = SampleDiscLinesWith(run.out, {" finished place "});
    EXPECT_EQ(finished.size(), 2u) << run.out;
    if (finished.size() == 2u) {
      EXPECT_NE(finished[1].find(" car 1 finished place 1 laps " + std::to_string(laps)), std::string::npos)
          << finished[1];
    }
  }
  return runs;
}

// The best-lap record at the end of a time trial of two laps: the
// player's best lap takes about 3.2 s. A types the focused first key, "A"; B
// backs out of the entry, so the record goes under the default name and
// the Retry/Quit box opens. Goldens of the entry with "A" typed and of the
// box.
TEST(ZarmindaleGameModeWalkTest, ATimeTrialsBestLapOpensTheNameEntryAndBackingOutLeadsToRetryOrQuit) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs = SampleDiscRunRecordLap(folder, "recordname", 2, zmtest::RaceFrame(1330),
                                                       {{zmtest::RaceFrame(1260), "gamemode/sample_disc_record_name"},
                                                        {zmtest::RaceFrame(1320), "gamemode/sample_disc_record_box"}},
                                                       "gamemode/recordname.pad");
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscLinesWith(run.out, {"gui event 3 item \"\" id 88"}),
              std::vector<std::string>{"gui event 3 item \"\" id 8800 param 1"})
        << run.out;
    EXPECT_EQ(SampleDiscLinesWith(run.out, {"gui message box opened"}),
              std::vector<std::string>{"gui message box opened \"RetryT\""})
        << run.out;
  }
}

// The record name that starts the credits: a time trial of two laps; the
// player's car finishes at about race frame 1020 and the name entry opens.
// The control pad moves along the key row and the pointer follows the
// selected key (recordzyv.pad): A clicks "Z", "Y" and "V" and then "END".
// The record goes under "ZYV", and the credits roll over the race in
// place of the Retry/Quit box. Goldens of the entry with "ZYV" typed and
// of the credits.
TEST(ZarmindaleGameModeWalkTest, ARecordNamedZYVRollsTheCredits) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs =
      SampleDiscRunRecordLap(folder, "recordzyv", 2, zmtest::RaceFrame(1610),
                             {{zmtest::RaceFrame(1385), "gamemode/sample_disc_record_zyv"},
                              {zmtest::RaceFrame(1600), "gamemode/sample_disc_record_credits"}},
                             "gamemode/recordzyv.pad");
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(
        SampleDiscLinesWith(run.out, {"gui event 3 item \"\" id 88"}),
        (std::vector<std::string>{"gui event 3 item \"\" id 8825 param 1", "gui event 3 item \"\" id 8824 param 1",
                                  "gui event 3 item \"\" id 8821 param 1", "gui event 3 item \"\" id 8837 param 1"}))
        << run.out;
    EXPECT_EQ(SampleDiscLinesWith(run.out, {"gui message box opened"}), std::vector<std::string>{}) << run.out;
  }
}

// The "my tracks" pages on a card that holds the user track LOOP (put there
// with `zmtool card put`, as `make run` does), after the records page:
// the records of 3 V, Workshop, Track 1 (the status's four best laps of
// record 3101); the custom arcade list with every track that has a race
// (Track 1 of Workshop, Attic, Cellar and Garage) and My tracks' LOOP,
// LOOP chosen and the pointer on the start button; the custom championship
// with Workshop, Attic, Garage and LOOP chosen and Attic faded out, the
// other three closed up at 10, 32 and 54 per cent of their list. No race
// starts: a race needs the sample's race data, and the unit tests check the
// definition handed over.
TEST(ZarmindaleGameModeWalkTest, OnACardWithLoopTheMyTracksPagesListItAndTheChampionshipTakesFourRaces) {
  ProgramFolder folder;
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "mytracks";
  walk.args = {"--data", kSampleDisc, "--pad-script", kSampleDiscTests + "gamemode/mytracks.pad", "--trace-gui"};
  walk.frames = 2320;
  walk.goldens = {{490, "gamemode/sample_disc_records"},
                  {1330, "gamemode/sample_disc_customarcade"},
                  {2310, "gamemode/sample_disc_customchamp"}};
  walk.secondLongRun = true;
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  // Each run's card folder holds a card with LOOP.
  for (const char* run : {"one", "two"}) {
    const std::string card = "card-mytracks-" + std::string(run);
    fs::create_directories(folder.Path(card));
    const ProgramRun put = folder.Run(kSampleDiscTool, {"card", "put", folder.Path(card + "/slot-a.card"), "LOOP",
                                                        kSampleSources + "/card/loop.kec"});
    ASSERT_EQ(put.exitCode, 0) << put.err;
  }
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& result : runs.runs) {
    EXPECT_EQ(
        SampleDiscPagesShown(result.out),
        (std::vector<std::string>{"\"front_page\"",   "\"main_page\"",   "\"option_page\"",   "\"opt_records_page\"",
                                  "\"option_page\"",  "\"main_page\"",   "\"gamemode_page\"", "\"gamemode_page\"",
                                  "\"voltage_page\"", "\"boxset_page\"", "\"car_page\"",      "\"customarcade_page\"",
                                  "\"car_page\"",     "\"boxset_page\"", "\"voltage_page\"",  "\"gamemode_page\"",
                                  "\"voltage_page\"", "\"boxset_page\"", "\"car_page\"",      "\"customchamp_page\""}))
        << result.out;
    // The entries clicked: LOOP on the arcade page; four tracks, then the
    // chosen Attic, on the championship page.
    EXPECT_EQ(SampleDiscLinesWith(result.out, {"gui event 3 item \"trackid\""}),
              (std::vector<std::string>{
                  "gui event 3 item \"trackid\" id 15601 param 1", "gui event 3 item \"trackid\" id 15101 param 1",
                  "gui event 3 item \"trackid\" id 15201 param 1", "gui event 3 item \"trackid\" id 15401 param 1",
                  "gui event 3 item \"trackid\" id 15601 param 1", "gui event 3 item \"trackid\" id 16201 param 1"}))
        << result.out;
    EXPECT_EQ(SampleDiscNotices(result.out + result.err), std::vector<std::string>{}) << result.err;
  }
  // The records' voltage under the pointer in the hover gold (0.95, 0.80,
  // 0.25), the level and track entries in the skin's top band, the table
  // black at 0.5 over the backdrop (0.07, 0.135, 0.35 half way down); the
  // first and last arcade entries and the start button in the skin; the
  // three chosen races in the skin and the fourth place empty: the list's
  // black at 0.4 over the backdrop at 87 per cent of the height.
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000490.png", 340, 98, 242, 204, 64, "voltage entry under the pointer"},
      {"frame_000490.png", 335, 140, 34, 102, 221, "level entry's skin"},
      {"frame_000490.png", 335, 180, 34, 102, 221, "track entry's skin"},
      {"frame_000490.png", 190, 240, 9, 17, 45, "records table's background"},
      {"frame_001330.png", 70, 168, 34, 102, 221, "Workshop, Track 1: the first entry's skin"},
      {"frame_001330.png", 70, 296, 34, 102, 221, "My tracks, LOOP: the last entry's skin"},
      {"frame_001330.png", 410, 384, 34, 102, 221, "start button's skin"},
      {"frame_002310.png", 340, 284, 34, 102, 221, "first chosen race"},
      {"frame_002310.png", 340, 328, 34, 102, 221, "second chosen race, closed up"},
      {"frame_002310.png", 340, 372, 34, 102, 221, "third chosen race, closed up"},
      {"frame_002310.png", 340, 416, 14, 30, 70, "the fourth place, empty"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.empty() ? std::string() : runs.dirs.front(), probes, images);
}

// The countdown walk: the special race 14 (--special 14: the countdown,
// 30 s) on the quick race's track; pad 1 never drives (countdown.pad). The
// race's clock, "CountdownTimer" over the view, counts down from 00:30.00
// as the race runs (00:25.03 at race frame 790, five seconds in); at
// 00:00.00 the race is lost: the end page shows the race's name and its
// "lost" line over the race.
TEST(ZarmindaleGameModeWalkTest, TheCountdownsClockRunsOutAndTheRaceIsLost) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs =
      SampleDiscRunModeRace(folder, "countdown", "data/races/countdown.kec", zmtest::RaceFrame(2360),
                            {{zmtest::RaceFrame(790), "gamemode/sample_disc_countdown_timer"},
                             {zmtest::RaceFrame(2350), "gamemode/sample_disc_countdown_lost"}},
                            "gamemode/countdown.pad", {"--special", "14"}, false);
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscRacePhases(run.out).changes, kSampleDiscToRacing) << run.out;
  }
  // The special race is a setting of --race alone.
  ExpectCommandLineCases(
      folder, kSampleDiscProgram,
      {
          {{"--headless", "--data", kSampleDisc, "--special", "14"}, 2, "", "zarmindale: --special needs --race"},
          {{"--special", "x"}, 2, "", "zarmindale: --special 'x' is not a whole number up to 65535"},
      });
}

// The free-for-all walk: the disc's two-player free-for-all (three lives
// each), both pads holding A from the start signal (freeforall.pad).
// Player 2's car takes a bend of the oval too fast and flies off (race
// frame about 607), is put back on its lane three seconds later and flies
// off again a lap on (about 908): down to its last life it is out, player
// 1 is the last one standing, and the free-for-all table shows player 1
// once first and player 2 once second; two seconds later "Press A to
// continue". Pad 1 lets go of A and presses it (race frame 1090): the press
// confirms (its release would not), the Retry/Quit box opens, and A on its
// focused "Retry" runs the race again.
// Goldens of the table and of the box.
TEST(ZarmindaleGameModeWalkTest, AFreeForAllEndsInItsTableWhenACarIsDownToItsLastLife) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs =
      SampleDiscRunModeRace(folder, "freeforall", "data/races/freeforall.kec", zmtest::RaceFrame(1110),
                            {{zmtest::RaceFrame(1080), "gamemode/sample_disc_freeforall_table"},
                             {zmtest::RaceFrame(1095), "gamemode/sample_disc_freeforall_box"}},
                            "gamemode/freeforall.pad", {"--trace-gui"}, false);
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscLinesWith(run.out, {"event CrashOut"}).size(), 2u) << run.out;
    for (const std::string& line : SampleDiscLinesWith(run.out, {"event CrashOut"})) {
      EXPECT_NE(line.find(" car 2 event CrashOut"), std::string::npos) << line;
    }
    EXPECT_EQ(SampleDiscLinesWith(run.out, {"gui message box opened", "gui event 3 item \"message_"}),
              (std::vector<std::string>{"gui message box opened \"RetryT\"",
                                        "gui event 3 item \"message_no_text\" id 20102 param 1"}))
        << run.out;
    const std::vector<std::string> changes = SampleDiscRacePhases(run.out).changes;
    EXPECT_EQ(std::vector<std::string>(changes.begin(), changes.begin() + std::min<size_t>(changes.size(), 7)),
              (std::vector<std::string>{"idle -> Start", "Start -> Preview", "Preview -> Countdown", "Countdown -> Go",
                                        "Go -> Racing", "Racing -> idle", "idle -> Start"}))
        << run.out;
  }
}

// The won countdown (specialwon.pad): the special race 14 (--special 14,
// 30 s) on the oval, one lap, the player's car against a car without a
// driver. The player's car finishes its lap well inside the time (race
// frame about 744): the race is won, and the congratulations page shows
// over the race, whose HUD it hides, "Congratulations!", the race's name,
// "Challenge won" and what it unlocked, "Cheats unlocked"; five seconds on, "Press A to
// continue". A goes on: the Retry/Quit box opens; Retry runs the race
// again, in which the pause menu saves the game to the blank card. The
// save holds what the page wrote: cheat 6 on and special race 14
// completed. Goldens of the page with its prompt and of the box.
TEST(ZarmindaleGameModeWalkTest, AWonCountdownShowsItsCongratulationsAndTheCardKeepsTheCheatsItUnlocked) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs = SampleDiscRunModeRace(
      folder, "specialwon", "data/races/specialwon.kec", zmtest::RaceFrame(2100),
      {{zmtest::RaceFrame(1250), "gamemode/sample_disc_special_won"},
       {zmtest::RaceFrame(1275), "gamemode/sample_disc_special_box"}},
      "gamemode/specialwon.pad", {"--special", "14", "--trace-gui"}, true,
      "class CZMGameDef\n{\n    room 1\n    track 1, 101\n    cars { 11, 101 12, 0 }\n    laps 3\n"
      "    racetype racetype_special\n}\n");
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscRacePhases(run.out).changes,
              (std::vector<std::string>{"idle -> Start", "Start -> Preview", "Preview -> Countdown", "Countdown -> Go",
                                        "Go -> Racing", "Racing -> idle", "idle -> Start", "Start -> Preview",
                                        "Preview -> Countdown", "Countdown -> Go", "Go -> Racing", "Racing -> Paused"}))
        << run.out;
    EXPECT_EQ(SampleDiscLinesWith(run.out, {" finished place "}).size(), 1u) << run.out;
    // The box after the page, Retry pressed; then the save from the pause.
    EXPECT_EQ(SampleDiscLinesWith(run.out, {"gui message box opened \"RetryT\"",
                                            "item \"message_no_text\" id 20102 param 1", "gui card save"}),
              (std::vector<std::string>{"gui message box opened \"RetryT\"",
                                        "gui event 3 item \"message_no_text\" id 20102 param 1",
                                        "gui card save \"details.kec\" status 0"}))
        << run.out;
  }
  const std::string save = SampleDiscGameSave(folder, folder.Path("card-specialwon-one/slot-a.card"));
  EXPECT_EQ(SampleDiscLinesWith(save, {"cheats"}), std::vector<std::string>{"\tcheats 0, 0, 1, 0, 0, 0, 1, 0, 0, 0"})
      << save;
  const std::size_t completed = save.find("\"completed special\"");
  ASSERT_NE(completed, std::string::npos) << save;
  EXPECT_NE(save.find("14, \"\"", completed), std::string::npos) << save;
}

// The time trial from the title (trialrecord.pad), on a blank card that the
// title's card load fills with a new save and the memory-card page sets to
// save automatically (the main menu saves that at once). The time trial of
// 3 volts, room 1, track 1 (the oval, three laps alone): its table holds
// Ada's 23.45 s and three more. The car laps in under 4 s, so the results
// open the name entry for line 1; "QUIL" is typed (it also turns cheat 6
// on) and END taken, the Retry/Quit box's Quit leaves the race, and the
// title, back with unsaved progress, saves it silently. The save holds the
// record above Ada's (Dex's drops off) and cheat 6. The program started
// again on that card (trialrecord-restart.pad) loads the save at power-on:
// the options show the user cheats entry open, and the records page of
// 3 volts, room 1, track 1 shows QUIL's lap above Ada's. Goldens of the
// time-trial tracks, the typed name, the box, the options and the records.
TEST(ZarmindaleGameModeWalkTest, ATimeTrialsRecordIsNamedSavedAndShownOnTheRecordsPageAfterARestart) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  SampleDiscWalk trial = {
      "gamemode/trialrecord.pad",
      zmtest::RaceFrame(1900),
      {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"opt_saveload_page_main\"", "\"option_page\"",
       "\"main_page\"", "\"gamemode_page\"", "\"voltage_page\"", "\"boxset_page\"", "\"car_page\"", "\"room_page\"",
       "\"timetrack_page\"", "\"front_page\""},
      {{"trial_tracks", "frame_001785.png", 1785},
       {"trial_record_name", "race_001538.png", zmtest::RaceFrame(1538)},
       {"trial_record_box", "race_001630.png", zmtest::RaceFrame(1630)}},
      {},
  };
  trial.titleCardLoad = true;
  trial.secondLongRun = true;
  std::string out;
  SampleDiscRunWalk(folder, trial, &out);
  const std::vector<std::string> finished = SampleDiscLinesWith(out, {" finished place "});
  ASSERT_EQ(finished.size(), 1u) << out;
  EXPECT_NE(finished[0].find(" car 1 finished place 0 laps 3"), std::string::npos) << finished[0];
  // The keys clicked: Q, U, I, L and END; then Quit.
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui event 3 item \"\" id 88", "gui event 3 item \"message_"}),
            (std::vector<std::string>{"gui event 3 item \"message_yes_text\" id 20101 param 1",
                                      "gui event 3 item \"message_no_text\" id 20102 param 1",
                                      "gui event 3 item \"\" id 8816 param 1", "gui event 3 item \"\" id 8820 param 1",
                                      "gui event 3 item \"\" id 8808 param 1", "gui event 3 item \"\" id 8811 param 1",
                                      "gui event 3 item \"\" id 8837 param 1",
                                      "gui event 3 item \"message_yes_text\" id 20101 param 1"}))
      << out;
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui message box opened", "gui card "}),
            (std::vector<std::string>{"gui message box opened \"titlem12\"", "gui message box opened \"titlem9\"",
                                      "gui card save \"details.kec\" status 0", "gui message box opened \"titlem11\"",
                                      "gui message box opened \"titlem8\"", "gui card save \"details.kec\" status 0",
                                      "gui message box opened \"RetryT\"", "gui message box opened \"titlem8\"",
                                      "gui card save \"details.kec\" status 0"}))
      << out;
  const std::string card = SampleDiscCardForRestart(folder, "trialrecord", "trialrecord-restart");
  const std::string save = SampleDiscGameSave(folder, card);
  EXPECT_EQ(SampleDiscLinesWith(save, {"3101, ", "\"Ada\", 0, 2345", "\"Dex\"", "cheats "}),
            (std::vector<std::string>{"\tcheats 0, 0, 0, 0, 0, 0, 1, 0, 0, 0", "\t\t 3101, \"QUIL\", 0, 373",
                                      "\t\t 0, \"Ada\", 0, 2345"}))
      << save;

  SampleDiscWalk restart = {
      "gamemode/trialrecord-restart.pad",
      800,
      {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"opt_records_page\""},
      {{"trial_restart_options", "frame_000560.png", 560}, {"trial_restart_records", "frame_000790.png", 790}},
      {},
  };
  restart.titleCardLoad = true;
  SampleDiscRunWalk(folder, restart, &out);
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui message box opened", "gui card "}),
            (std::vector<std::string>{"gui message box opened \"titlem32\"", "gui card load \"details.kec\" status 0",
                                      "gui message box opened \"titlem33\""}))
      << out;
  EXPECT_TRUE(SampleDiscRead(folder.Path("card-trialrecord-restart-one/slot-a.card")) == SampleDiscRead(card));
}

// The records page at 3, 6 and 9 volts. The card holds a save whose best
// laps are the disc's and two 6-volt laps of the Workshop's first track
// (VOLT's 19.87 s, Ada's 20.44 s); the title loads it at power-on. The
// records page opens on 3 volts (Ada's 23.45 s and three more); right on
// the voltage list: 6 volts keeps the Workshop and its first track (Bench
// Oval) and shows the two saved laps, the rows below them empty; right
// again: 9 volts lists the Attic first and keeps the Workshop selected, and
// its table is empty (no 9-volt laps). Goldens of the three.
TEST(ZarmindaleGameModeWalkTest, TheRecordsPageShowsEachVoltagesLapsWithTheSavedSixVoltOnes) {
  ProgramFolder folder;
  folder.Write("records.kec",
               "class CZMGameStatus\n{\n    class CZMDataList\n    {\n        name \"BestLap\"\n        datalist\n"
               "        {\n            9, \"Zed\", 0, 450\n            3101, \"Ada\", 0, 2345\n"
               "            0, \"Bram\", 0, 2410\n            0, \"Cleo\", 0, 2533\n            0, \"Dex\", 0, 2698\n"
               "            3102, \"Cleo\", 0, 3120\n            0, \"Ada\", 0, 3275\n"
               "            6101, \"VOLT\", 0, 1987\n            0, \"Ada\", 0, 2044\n        }\n    }\n}\n");
  for (const char* run : {"one", "two"}) {
    const std::string card = folder.Path(std::string("card-records-volts-") + run + "/slot-a.card");
    fs::create_directories(fs::path(card).parent_path());
    const ProgramRun put =
        folder.Run(kSampleDiscTool, {"card", "put", card, "ZarmindaleSave", folder.Path("records.kec")});
    ASSERT_EQ(put.exitCode, 0) << put.err;
  }
  SampleDiscWalk walk = {
      "gamemode/records-volts.pad",
      1000,
      {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"opt_records_page\""},
      {{"records_3volts", "frame_000790.png", 790},
       {"records_6volts", "frame_000890.png", 890},
       {"records_9volts", "frame_000990.png", 990}},
      {},
  };
  walk.titleCardLoad = true;
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  std::string out;
  const std::string dir = SampleDiscRunWalk(folder, walk, &out);
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui card ", "gui value \"SliderHandler_Rec"}),
            (std::vector<std::string>{"gui card load \"details.kec\" status 0", "gui value \"SliderHandler_Rec4\" 1",
                                      "gui value \"SliderHandler_Rec4\" 2", "gui value \"SliderHandler_Rec1\" 1"}))
      << out;
}

// The championship end to end (champ.pad): pad 1 from the title through
// the game mode (Championship), 3 volts, box set 1, car 1 and room 1 into
// the sample championship's four races against three computer drivers,
// three laps each. After each race the results (race 1: the player third,
// +1 point) and the standings (race 1: 5, 3, 1, 0; after the last race the
// final ones, the player first with 14 points); then the
// congratulations page: the 3 volt championship, "Room 2 unlocked at 3
// volts" and the prize car won by the place in race 1, with "Press A to
// continue"; A goes on to the podium, the player's car on the gold block
// with "Winner!", whose Continue ends the championship on the title page.
// From there the memory-card page saves the game on the blank card
// ("titlem12" answered Yes, "Saving" while "titlem8" waits, "titlem11"):
// the save holds the championship won and the player's place in each race.
// The program started again on that card loads the save at power-on
// (champload.pad) and shows what it unlocked: the champion set open on the
// box set page (the prize of race 1), room 2 (the Attic) open on the room
// page and the championship's tracks open on the track page. Goldens of
// every page at rest. Only the first race's finishes are traced: the
// trace names a race context's finishes once, and a championship's races
// share one context.
TEST(ZarmindaleGameModeWalkTest, AChampionshipWonFromTheMenusIsSavedAndItsUnlocksShowAtTheNextStart) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const std::vector<std::string> setUp = {"\"front_page\"",  "\"main_page\"", "\"gamemode_page\"", "\"voltage_page\"",
                                          "\"boxset_page\"", "\"car_page\"",  "\"room_page\""};
  std::vector<std::string> pages = setUp;
  pages.insert(pages.end(), {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"opt_saveload_page_main\"",
                             "\"save_page_main\"", "\"opt_saveload_page_main\""});
  SampleDiscWalk walk = {
      "gamemode/champ.pad",
      zmtest::RaceFrame(4400, 4),
      pages,
      {{"champ_results", "race_001390.png", zmtest::RaceFrame(1390)},
       {"champ_standings", "race_001870.png", zmtest::RaceFrame(1870)},
       {"champ_final_standings", "race4_002275.png", zmtest::RaceFrame(2275, 4)},
       {"champ_congratulations", "race4_002875.png", zmtest::RaceFrame(2875, 4)},
       {"champ_podium", "race4_003375.png", zmtest::RaceFrame(3375, 4)},
       {"champ_saving", "race4_004300.png", zmtest::RaceFrame(4300, 4)}},
      {},
  };
  walk.secondLongRun = true;
  std::string out;
  SampleDiscRunWalk(folder, walk, &out);
  // Four races from their start to racing; the first three go on to the
  // next, the last one through the podium to the way out.
  std::vector<std::string> phases;
  for (int race = 1; race <= 4; ++race) {
    phases.insert(phases.end(), kSampleDiscToRacing.begin(), kSampleDiscToRacing.end());
    if (race < 4) phases.insert(phases.end(), {"Racing -> NextRace", "NextRace -> idle"});
  }
  phases.insert(phases.end(), {"Racing -> Results", "Results -> exit"});
  EXPECT_EQ(SampleDiscRacePhases(out).changes, phases) << out;
  // Every car's place as it finished, four in each race; the player's
  // (car 1, places counted from 0): third, first, second, first.
  EXPECT_EQ(SampleDiscLinesWith(out, {" finished place "}).size(), 16u) << out;
  std::vector<std::string> player;
  for (const std::string& line : SampleDiscLinesWith(out, {" car 1 finished place "})) {
    player.push_back(line.substr(line.find("place ")));
  }
  EXPECT_EQ(player, (std::vector<std::string>{"place 2 laps 3", "place 0 laps 3", "place 1 laps 3", "place 0 laps 3"}))
      << out;
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui message box opened", "gui card "}),
            (std::vector<std::string>{"gui message box opened \"titlem12\"", "gui message box opened \"titlem8\"",
                                      "gui card save \"details.kec\" status 0", "gui message box opened \"titlem11\""}))
      << out;
  // What the end page wrote: the championship won (championship 1 at 3
  // volts, first) and the player's place in each race, by room and voltage
  // and track: third, first, second, first.
  const std::string card = folder.Path("card-champ-one/slot-a.card");
  const std::string save = SampleDiscGameSave(folder, card);
  EXPECT_EQ(SampleDiscLinesWith(save, {"3001, ", "401, ", "402, ", "403, ", "404, "}),
            (std::vector<std::string>{"\t\t 3001, \"3V\", 1", "\t\t 401, \"3V\", 3", "\t\t 402, \"3V\", 1",
                                      "\t\t 403, \"3V\", 2", "\t\t 404, \"3V\", 1"}))
      << save;

  // The second start's runs begin on copies of that card.
  for (const char* run : {"one", "two"}) {
    fs::create_directories(folder.Path(std::string("card-champload-") + run));
    fs::copy_file(card, folder.Path(std::string("card-champload-") + run + "/slot-a.card"));
  }
  std::vector<std::string> again = setUp;
  again.push_back("\"track_page\"");
  SampleDiscWalk load = {
      "gamemode/champload.pad",
      970,
      again,
      {{"champ_unlocked_boxset", "frame_000658.png", 658},
       {"champ_unlocked_room", "frame_000870.png", 870},
       {"champ_unlocked_track", "frame_000958.png", 958}},
      {},
  };
  load.titleCardLoad = true;
  SampleDiscRunWalk(folder, load, &out);
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui message box opened", "gui card "}),
            (std::vector<std::string>{"gui message box opened \"titlem32\"", "gui card load \"details.kec\" status 0",
                                      "gui message box opened \"titlem33\""}))
      << out;
}

// The special races from the title page (specials.pad): the options'
// cheats page opens them ("Unlock all") and makes every race one lap; the
// special page lists them unlocked, and the head-to-head, the mine field
// and the countdown are each chosen there and raced against the computer
// car. It finishes first in all three, so each end page names the race,
// "Challenge lost" and "Press A to continue" (how the mine field's race
// goes turns on where the cars stand when the mines fall, which moves with
// the disc's load times: its end page is the one the player met). On each
// page A opens
// the Retry/Quit box and Quit
// brings the title page back for the next. The cop chase has a walk of its
// own (copchase.pad). A long walk, run twice.
TEST(ZarmindaleGameModeWalkTest, TheSpecialRacesAreChosenOnTheSpecialPageAndEachEndsOnItsPage) {
  ProgramFolder folder;
  const std::vector<std::string> toSpecial = {"\"front_page\"", "\"main_page\"", "\"gamemode_page\"",
                                              "\"special_page\""};
  std::vector<std::string> pages = {
      "\"front_page\"",         "\"main_page\"",   "\"option_page\"", "\"opt_game_page_main\"", "\"opt_cheat_page\"",
      "\"opt_game_page_main\"", "\"option_page\"", "\"main_page\"",   "\"gamemode_page\"",      "\"special_page\""};
  for (int race = 0; race < 2; ++race) pages.insert(pages.end(), toSpecial.begin(), toSpecial.end());
  pages.push_back("\"front_page\"");
  SampleDiscWalk walk = {
      "gamemode/specials.pad",
      zmtest::RaceFrame(1350, 3),
      pages,
      {{"specials_cheats", "frame_000710.png", 710},
       {"specials_page", "frame_001280.png", 1280},
       {"special_headtohead_lost", "race_001090.png", zmtest::RaceFrame(1090)},
       {"special_minefield_lost", "race2_001090.png", zmtest::RaceFrame(1090, 2)},
       {"special_countdown_lost", "race3_001090.png", zmtest::RaceFrame(1090, 3)}},
      {},
  };
  walk.secondLongRun = true;
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  std::string out;
  SampleDiscRunWalk(folder, walk, &out);
  // Each special race starts from the page with its definition from the
  // game database: the oval, the player's car against one computer car.
  std::vector<std::string> starts;
  for (const std::string& line : SampleDiscLinesWith(out, {"gui race start "})) starts.push_back(line);
  const std::string oval =
      " type 4 laps 3 room \"data\\rooms\\basement\\basement.kec\" track \"data\\tracks\\scripts\\oval.kec\" cars "
      "11/101 12/2";
  EXPECT_EQ(starts, (std::vector<std::string>{"gui race start level 12" + oval, "gui race start level 13" + oval,
                                              "gui race start level 14" + oval}))
      << out;
  // Three races, each run to its end and left through the box's Quit.
  std::vector<std::string> phases;
  for (int race = 0; race < 3; ++race) {
    phases.insert(phases.end(), kSampleDiscToRacing.begin(), kSampleDiscToRacing.end());
    phases.push_back("Racing -> exit");
  }
  EXPECT_EQ(SampleDiscRacePhases(out).changes, phases) << out;
  EXPECT_EQ(SampleDiscLinesWith(out, {" finished place "}).size(), 6u) << out;
  const std::vector<std::string> playerPlaces = SampleDiscLinesWith(out, {" car 1 finished place "});
  ASSERT_EQ(playerPlaces.size(), 3u) << out;
  for (int race = 0; race < 3; ++race) {
    EXPECT_NE(playerPlaces[race].find(" car 1 finished place 1 laps 1"), std::string::npos) << playerPlaces[race];
  }
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui message box opened", "gui event 3 item \"message_"}),
            (std::vector<std::string>{
                "gui message box opened \"RetryT\"", "gui event 3 item \"message_yes_text\" id 20101 param 1",
                "gui message box opened \"RetryT\"", "gui event 3 item \"message_yes_text\" id 20101 param 1",
                "gui message box opened \"RetryT\"", "gui event 3 item \"message_yes_text\" id 20101 param 1"}))
      << out;
}

// Runs a walk whose one race is left by its Retry/Quit box and checks it:
// the front end's set-up and race-start lines are `starts`, the race runs
// to racing and exits, and the box opened once and was quit. The first
// run's standard output.
std::string SampleDiscRunOneRaceQuit(ProgramFolder& folder, const SampleDiscWalk& walk,
                                     const std::vector<std::string>& starts) {
  std::string out;
  SampleDiscRunWalk(folder, walk, &out);
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui set-up ", "gui race start "}), starts) << out;
  std::vector<std::string> phases = kSampleDiscToRacing;
  phases.push_back("Racing -> exit");
  EXPECT_EQ(SampleDiscRacePhases(out).changes, phases) << out;
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui message box opened", "gui event 3 item \"message_"}),
            (std::vector<std::string>{"gui message box opened \"RetryT\"",
                                      "gui event 3 item \"message_yes_text\" id 20101 param 1"}))
      << out;
  return out;
}

// The free-for-all from the title page (ffa-menus.pad): two pads through
// Party, the player count and the game mode page's free-for-all to the
// multi-select, the room and the track; the race is the two players' alone,
// 99 laps, three lives each. Player 2's car flies off a bend twice and is
// out: the free-for-all table shows player 1 once first and player 2 once
// second, then "Press A to continue"; a press of A (letting go of it does
// not) opens the Retry/Quit box, and its Quit brings the title page back. Goldens of the game mode
// page for two and of the table. A long walk, run twice.
TEST(ZarmindaleGameModeWalkTest, TheFreeForAllIsChosenFromThePartyMenuAndEndsInItsTable) {
  ProgramFolder folder;
  SampleDiscWalk walk = {
      "gamemode/ffa-menus.pad",
      zmtest::RaceFrame(1350),
      {"\"front_page\"", "\"main_page\"", "\"multiplayer_page\"", "\"gamemode_page\"", "\"voltage_page\"",
       "\"multiselect_page\"", "\"room_page\"", "\"track_page\"", "\"front_page\""},
      {{"ffa_gamemode", "frame_000410.png", 410}, {"ffa_menus_table", "race_001080.png", zmtest::RaceFrame(1080)}},
      {},
  };
  walk.secondLongRun = true;
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  const std::string out = SampleDiscRunOneRaceQuit(
      folder, walk,
      {"gui set-up mode 7 variant 2 players 2 level 1 race 1 voltage 3 cars 1:1 1:2 0:0 0:0",
       "gui race start level 1 type 11 laps 99 room \"data\\rooms\\basement\\basement.kec\" track "
       "\"data\\tracks\\scripts\\oval.kec\" cars 11/101 12/102"});
  const std::vector<std::string> crashes = SampleDiscLinesWith(out, {"event CrashOut"});
  ASSERT_EQ(crashes.size(), 2u) << out;
  for (const std::string& line : crashes) EXPECT_NE(line.find(" car 2 event CrashOut"), std::string::npos) << line;
}

// The cop chase from the title page (copchase.pad): the box-set page on the
// road to a single race lists the pursuit set (box set 5, the cop chase's
// cars) locked like the champion set; then the cheats page's "Unlock all"
// and "One lap", and the special page's first special, the cop chase: the
// player in box set 5's car 4 against its car 1 on the oval. The player
// starts far behind and never runs the computer car off the track, so the
// end of the lap loses the chase: the end page "Challenge lost" with the
// chase's two prize cars locked (the view's HUD, its lives and meters
// included, hidden while the page shows), then the Retry/Quit box's Quit and the
// title page. Goldens of the box-set page, the special page and the end
// page. A long walk, run twice.
TEST(ZarmindaleGameModeWalkTest, TheCopChaseIsChosenOnTheSpecialPageAndLostAtTheEndOfItsLap) {
  ProgramFolder folder;
  SampleDiscWalk walk = {
      "gamemode/copchase.pad",
      zmtest::RaceFrame(1350),
      {"\"front_page\"", "\"main_page\"", "\"gamemode_page\"", "\"voltage_page\"", "\"boxset_page\"",
       "\"voltage_page\"", "\"gamemode_page\"", "\"main_page\"", "\"option_page\"", "\"opt_game_page_main\"",
       "\"opt_cheat_page\"", "\"opt_game_page_main\"", "\"option_page\"", "\"main_page\"", "\"gamemode_page\"",
       "\"special_page\"", "\"front_page\""},
      {{"copchase_boxsets", "frame_000430.png", 430},
       {"copchase_special_page", "frame_001780.png", 1780},
       {"copchase_lost", "race_001090.png", zmtest::RaceFrame(1090)}},
      {},
  };
  walk.secondLongRun = true;
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  // The special page's set-up of special race 11, and the race the game
  // database's definition of it starts: 3 laps (one by the cheat), the
  // player's car 54 and the computer's car 51.
  const std::string out = SampleDiscRunOneRaceQuit(
      folder, walk,
      {"gui set-up mode 5 variant 0 players 1 level 11 race 0 voltage 6 cars 5:4 0:0 0:0 0:0",
       "gui race start level 11 type 4 laps 3 room \"data\\rooms\\basement\\basement.kec\" track "
       "\"data\\tracks\\scripts\\oval.kec\" cars 54/101 51/2"});
  // Nobody leaves the track; the computer car finishes its lap first.
  EXPECT_TRUE(SampleDiscLinesWith(out, {"event CrashOut"}).empty()) << out;
  const std::vector<std::string> finished = SampleDiscLinesWith(out, {" finished place "});
  ASSERT_EQ(finished.size(), 2u) << out;
  EXPECT_NE(finished[0].find(" car 2 finished place 0 laps 1"), std::string::npos) << finished[0];
  EXPECT_NE(finished[1].find(" car 1 finished place 1 laps 1"), std::string::npos) << finished[1];
}

}  // namespace
