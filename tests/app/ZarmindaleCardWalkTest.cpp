// The memory card on the sample disc: the title's create and load at
// power-on, the card pages' saves and loads by hand, the pause menu's save,
// the settings kept across a restart, and what a damaged save, a full or
// pulled card and a card folder another program holds do. Pad scripts in
// tests/app/card, goldens in tests/app/goldens/card.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/app/SampleDiscSupport.h"

namespace {

namespace fs = std::filesystem;

// The memory-card page's Load entry opens the load page, whose run finds no
// save on the blank card and asks in the message box; Exit leaves the page.
TEST(ZarmindaleCardWalkTest, TheLoadPageAsksAboutTheBlankCardAndExitLeavesIt) {
  ProgramFolder folder;
  const SampleDiscWalk walk = {
      "card/cardpages.pad",
      700,
      {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"opt_saveload_page_main\"", "\"load_page_main\"",
       "\"opt_saveload_page_main\""},
      {{"nosave", "frame_000580.png", 580}},
      {},
  };
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  std::string out;
  const std::string dir = SampleDiscRunWalk(folder, walk, &out);
  EXPECT_NE(out.find("gui message box opened \"titlem27\""), std::string::npos) << out;
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000580.png", 380, 112, 34, 102, 204, "the box's title plate"},
      {"frame_000580.png", 250, 200, 239, 241, 243, "the box's message area, near opaque"},
      {"frame_000580.png", 300, 331, 34, 84, 170, "the Exit button's plate"},
      {"frame_000580.png", 620, 200, 15, 30, 82, "the page's backdrop right of the box"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

// The title's card load at power-on. First boot, on the blank card each
// run starts with: the title slides in and asks "titlem12" (create a save?)
// with the focus on No; right moves it to Yes and A answers; "titlem9"
// waits its 100 frames, the save is written and "titlem11" offers
// Continue, which A presses; the title comes up. The player then turns the
// music down to 40 on the Sound page and the automatic save on on the
// Memory card page; back at the main menu the changes are saved silently
// ("titlem8", closing by itself). The card then lists "details.kec" as
// ZarmindaleSave, checking out, holding both settings. Second boot on that
// card: "titlem32" waits its 100 frames, the save is read and "titlem33"
// offers Continue; the title comes up, and the Sound page shows the music
// at 40. Goldens of the question, the info boxes, the confirmations and the
// Sound page.
TEST(ZarmindaleCardWalkTest, AtPowerOnTheTitleCreatesTheSaveOnABlankCardAndLoadsItAtTheNextStart) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  SampleDiscWalk create = {
      "card/cardboot.pad",
      1400,
      {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"opt_sound_page_main\"", "\"option_page\"",
       "\"opt_saveload_page_main\"", "\"option_page\"", "\"main_page\""},
      {{"card_create", "frame_000090.png", 90},
       {"card_create_focus_yes", "frame_000105.png", 105},
       {"card_creating", "frame_000160.png", 160},
       {"card_saved", "frame_000230.png", 230},
       {"card_silent_save", "frame_001300.png", 1300}},
      {},
  };
  create.titleCardLoad = true;
  std::string out;
  const std::string dir = SampleDiscRunWalk(folder, create, &out);
  // The question before and after right: the focused label alone is
  // yellow (No, then Yes), and the message reads at 4.5 to 1 or better
  // against the box (its darkest glyph texel against the box below it).
  {
    RefImage onNo, onYes;
    ASSERT_TRUE(RefReadPng(dir + "/frame_000090.png", onNo));
    ASSERT_TRUE(RefReadPng(dir + "/frame_000105.png", onYes));
    auto yellow = [](const RefImage& image, u32 x0) {
      u32 count = 0;
      for (u32 y = 308; y < 332; ++y)
        for (u32 x = x0; x < x0 + 130; ++x) {
          const u32 c = image.color[y * image.width + x];
          count += SampleDiscChannel(c, 0) >= 180 && SampleDiscChannel(c, 1) >= 160 && SampleDiscChannel(c, 2) < 100;
        }
      return count;
    };
    EXPECT_EQ(yellow(onNo, 70), 0u) << "Yes before";
    EXPECT_GT(yellow(onNo, 254), 10u) << "No before";
    EXPECT_GT(yellow(onYes, 70), 10u) << "Yes after";
    EXPECT_EQ(yellow(onYes, 254), 0u) << "No after";
    auto luminance = [](u32 c) {
      f64 sum = 0.0;
      const f64 weights[3] = {0.2126, 0.7152, 0.0722};
      for (int ch = 0; ch < 3; ++ch) {
        const f64 v = SampleDiscChannel(c, ch) / 255.0;
        sum += weights[ch] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
      }
      return sum;
    };
    f64 darkest = 1.0;
    for (u32 y = 160; y < 176; ++y)
      for (u32 x = 80; x < 300; ++x) darkest = std::min(darkest, luminance(onNo.color[y * onNo.width + x]));
    const f64 box = luminance(onNo.color[290 * onNo.width + 320]);
    EXPECT_GE((box + 0.05) / (darkest + 0.05), 4.5);
  }
  EXPECT_EQ(
      SampleDiscLinesWith(out, {"gui message box", "gui card "}),
      (std::vector<std::string>{
          "gui message box opened \"titlem12\"", "gui message box closed", "gui message box opened \"titlem9\"",
          "gui card save \"details.kec\" status 0", "gui message box opened \"titlem11\"", "gui message box closed",
          "gui message box opened \"titlem8\"", "gui card save \"details.kec\" status 0", "gui message box closed"}))
      << out;
  const std::string card = folder.Path("card-cardboot-one/slot-a.card");
  const std::string save = SampleDiscGameSave(folder, card);
  EXPECT_EQ(SampleDiscLinesWith(save, {"AutoSave", "MusicVolume"}),
            (std::vector<std::string>{"\tMusicVolume 0.4000", "\tAutoSave 1"}))
      << save;

  // The second boot's runs start on copies of that card.
  for (const char* run : {"one", "two"}) {
    fs::create_directories(folder.Path(std::string("card-cardload-") + run));
    fs::copy_file(card, folder.Path(std::string("card-cardload-") + run + "/slot-a.card"));
  }
  SampleDiscWalk load = {
      "card/cardload.pad",
      680,
      {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"opt_sound_page_main\""},
      {{"card_loading", "frame_000120.png", 120},
       {"card_loaded", "frame_000200.png", 200},
       {"card_loaded_sound", "frame_000670.png", 670}},
      {},
  };
  load.titleCardLoad = true;
  SampleDiscRunWalk(folder, load, &out);
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui message box", "gui card "}),
            (std::vector<std::string>{"gui message box opened \"titlem32\"", "gui card load \"details.kec\" status 0",
                                      "gui message box opened \"titlem33\"", "gui message box closed"}))
      << out;
  // Nothing was written: the card is the one the first boot left.
  EXPECT_TRUE(SampleDiscRead(folder.Path("card-cardload-one/slot-a.card")) == SampleDiscRead(card));
}

// The title's card load at power-on on a card whose save is damaged: the
// save is put on the card as the game writes it, and a byte of its text is
// then changed in the card image, so its checksum fails. "titlem32" waits
// its 100 frames, the read finds the damage and the notice offers Okay
// alone; Okay deletes the save and the page writes the status afresh
// ("titlem8", closing by itself). The card then holds one save of that
// name, checking out, without the damaged text. Golden of the notice.
TEST(ZarmindaleCardWalkTest, AtPowerOnADamagedSaveIsReportedDeletedAndWrittenAfresh) {
  ProgramFolder folder;
  const std::string text = "class CZMGameStatus\n{\n    MusicVolume 0.4000\n}\n";
  folder.Write("damaged.kec", text);
  for (const char* run : {"one", "two"}) {
    const std::string card = folder.Path(std::string("card-carddamaged-") + run + "/slot-a.card");
    fs::create_directories(fs::path(card).parent_path());
    const ProgramRun put =
        folder.Run(kSampleDiscTool, {"card", "put", card, "ZarmindaleSave", folder.Path("damaged.kec")});
    ASSERT_EQ(put.exitCode, 0) << put.err;
    // The card keeps a file's bytes as they are: one letter of the text
    // changed, the checksum no longer matches.
    std::string image = SampleDiscRead(card);
    const std::size_t at = image.find("MusicVolume");
    ASSERT_NE(at, std::string::npos);
    image[at] = 'm';
    std::ofstream(card, std::ios::binary | std::ios::trunc) << image;
  }
  const ProgramRun before =
      folder.Run(kSampleDiscTool, {"card", "list", folder.Path("card-carddamaged-one/slot-a.card")});
  EXPECT_NE(before.out.find("checksum bad"), std::string::npos) << before.out;

  SampleDiscWalk walk = {
      "card/carddamaged.pad", 420, {"\"front_page\""}, {{"card_damaged", "frame_000200.png", 200}}, {},
  };
  walk.titleCardLoad = true;
  walk.sanitizers = true;
  std::string out;
  SampleDiscRunWalk(folder, walk, &out);
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui message box", "gui card "}),
            (std::vector<std::string>{"gui message box opened \"titlem32\"", "gui card load \"details.kec\" status 5",
                                      "gui message box opened \"title_DEVICE_FILE_CORRUPT\"", "gui message box closed",
                                      "gui message box opened \"titlem8\"", "gui card save \"details.kec\" status 0",
                                      "gui message box closed"}))
      << out;
  const std::string save = SampleDiscGameSave(folder, folder.Path("card-carddamaged-one/slot-a.card"));
  EXPECT_EQ(save.find("musicVolume"), std::string::npos) << save;
  EXPECT_NE(save.find("CZMGameStatus"), std::string::npos) << save;
}

// The memory-card page by hand, on the blank card (cardmanual.pad): Save
// finds no save and asks "titlem12"; Yes waits "titlem8" its 100 frames,
// writes the save and "titlem11" offers Continue, back to the memory-card
// page. Load finds that save and asks "titlem46"; Yes waits "titlem32",
// reads it and "titlem33" offers Continue, which leaves the page. The card
// then holds the save, checking out. Goldens of both questions and of the
// load's confirmation.
TEST(ZarmindaleCardWalkTest, TheMemoryCardPageSavesTheGameByHandAndLoadsItBack) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const SampleDiscWalk walk = {
      "card/cardmanual.pad",
      1150,
      {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"opt_saveload_page_main\"", "\"save_page_main\"",
       "\"opt_saveload_page_main\"", "\"load_page_main\"", "\"opt_saveload_page_main\""},
      {{"card_manual_save_question", "frame_000570.png", 570},
       {"card_manual_load_question", "frame_000890.png", 890},
       {"card_manual_loaded", "frame_001040.png", 1040}},
      {},
  };
  std::string out;
  SampleDiscRunWalk(folder, walk, &out);
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui message box opened", "gui card "}),
            (std::vector<std::string>{"gui message box opened \"titlem12\"", "gui message box opened \"titlem8\"",
                                      "gui card save \"details.kec\" status 0", "gui message box opened \"titlem11\"",
                                      "gui message box opened \"titlem46\"", "gui message box opened \"titlem32\"",
                                      "gui card load \"details.kec\" status 0", "gui message box opened \"titlem33\""}))
      << out;
  const std::string save = SampleDiscGameSave(folder, folder.Path("card-cardmanual-one/slot-a.card"));
  EXPECT_NE(save.find("CZMGameStatus"), std::string::npos) << save;
}

// The memory-card page's save (cardmanual.pad) where it cannot be done, on
// a card holding an older save: first with the card full (a filler file
// leaves two of the three sectors a save takes), then with the card pulled
// out (--card-out) while "titlem8" waits and put back 100 frames later.
// The full card answers status 1 and "titlem1" asks whether to go on
// without saving; the pulled card makes "titlem4". Either way the older
// save stays on the card as it was, and the load page reads it back.
// Goldens of both questions.
TEST(ZarmindaleCardWalkTest, AFullOrPulledCardRefusesTheSaveAndKeepsTheOlderOne) {
  struct Case {
    const char* what;
    bool full;
    std::vector<std::string> args;
    const char* golden;
    std::vector<std::string> trace;
  };
  const Case cases[] = {
      {"full card",
       true,
       {},
       "card_full",
       {"gui message box opened \"titlem10\"", "gui message box opened \"titlem8\"",
        "gui card save \"details.kec\" status 1", "gui message box opened \"titlem1\"",
        "gui message box opened \"titlem46\"", "gui message box opened \"titlem32\"",
        "gui card load \"details.kec\" status 0", "gui message box opened \"titlem33\""}},
      {"card pulled",
       false,
       {"--card-out", "A,650,100"},
       "card_pulled",
       {"gui message box opened \"titlem10\"", "gui message box opened \"titlem8\"",
        "gui message box opened \"titlem4\"", "gui message box opened \"titlem46\"",
        "gui message box opened \"titlem32\"", "gui card load \"details.kec\" status 0",
        "gui message box opened \"titlem33\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramFolder folder;
    folder.Write("older.kec", "class CZMGameStatus\n{\n    MusicVolume 0.4000\n}\n");
    // 59 of the card's 61 free sectors.
    folder.Write("filler.kec", "# filler\n" + std::string(454500, 'x') + "\n");
    std::string before;
    for (const char* run : {"one", "two"}) {
      const std::string card = folder.Path(std::string("card-cardmanual-") + run + "/slot-a.card");
      fs::create_directories(fs::path(card).parent_path());
      ProgramRun put = folder.Run(kSampleDiscTool, {"card", "put", card, "ZarmindaleSave", folder.Path("older.kec")});
      ASSERT_EQ(put.exitCode, 0) << put.err;
      if (c.full) {
        put = folder.Run(kSampleDiscTool, {"card", "put", card, "FILLER", folder.Path("filler.kec")});
        ASSERT_EQ(put.exitCode, 0) << put.err;
      }
      if (before.empty()) before = SampleDiscRead(card);
    }
    SampleDiscWalk walk = {
        "card/cardmanual.pad",
        1150,
        {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"opt_saveload_page_main\"", "\"save_page_main\"",
         "\"opt_saveload_page_main\"", "\"load_page_main\"", "\"opt_saveload_page_main\""},
        {{c.golden, "frame_000720.png", 720}},
        {},
    };
    walk.args = c.args;
    walk.sanitizers = true;
    std::string out;
    SampleDiscRunWalk(folder, walk, &out);
    EXPECT_EQ(SampleDiscLinesWith(out, {"gui message box opened", "gui card "}), c.trace) << out;
    // Nothing was written: the card is as it was put, the older save on it.
    EXPECT_TRUE(SampleDiscRead(folder.Path("card-cardmanual-one/slot-a.card")) == before);
    EXPECT_NE(SampleDiscGameSave(folder, folder.Path("card-cardmanual-one/slot-a.card")).find("MusicVolume 0.4000"),
              std::string::npos);
  }
}

// One program per card folder, on the sample disc: while another program
// holds the folder (its lock on card.lock, taken here), a run finds the
// card busy, says so naming the folder, and leaves the saved card image as
// it was; once the folder is free a run takes the card again.
TEST(ZarmindaleCardWalkTest, ASecondProgramOnACardFolderFindsItBusyAndWritesNothing) {
  ProgramFolder folder;
  const std::string card = folder.Path("card");
  const std::vector<std::string> args = {"--headless", "--data", kSampleDisc, "--card", card, "--frames", "12"};
  const ProgramRun first = folder.Run(kSampleDiscProgram, args);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const std::string saved = SampleDiscRead(card + "/slot-a.card");
  ASSERT_FALSE(saved.empty());

  const std::string busy = "CARD: the card folder '" + card + "' is in use by another program";
  const int lock = ::open((card + "/card.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  const ProgramRun second = folder.Run(kSampleDiscProgram, args);
  ::close(lock);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_NE(second.err.find(busy), std::string::npos) << second.err;
  EXPECT_EQ(SampleDiscRead(card + "/slot-a.card"), saved);
  EXPECT_EQ(SampleDiscFiles(card), (std::vector<std::string>{"card.lock", "slot-a.card"}));

  const ProgramRun third = folder.Run(kSampleDiscProgram, args);
  EXPECT_EQ(third.exitCode, 0) << third.err;
  EXPECT_EQ(third.err.find(busy), std::string::npos) << third.err;
  EXPECT_EQ(SampleDiscRead(card + "/slot-a.card"), saved);
}

// The pause menu's card pages (pausecard.pad): the quick race with one lap
// on a blank card. Start pauses it at race frame 600; the menu now ends in
// "Save game" and "Load game", and three downs put the pointer on "Save
// game". The blank card is formatted and holds no save, so its page asks
// whether to save; left moves to Yes (pad 1's left and right reach the
// race GUI for this) and A writes the game status as the card's save:
// "Please wait - Saving" for the frame of the write, then "Saving
// complete." offers Continue alone, which goes back to the pause menu. "Load
// game" finds that save and asks; Yes reads it back and "Loading
// complete." leads back to the menu. "Resume", armed and then pressed,
// lets the race go on to its finish. The card then lists "details.kec" as
// ZarmindaleSave, and its text is the game status.
TEST(ZarmindaleCardWalkTest, ThePauseMenuSavesTheGameToABlankCardAndLoadsItBack) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const zmtest::WalkRuns runs =
      SampleDiscRunModeRace(folder, "pausecard", "data/races/quickrace.kec", zmtest::RaceFrame(1400),
                            {{zmtest::RaceFrame(680), "card/sample_disc_pause_card_menu"},
                             {zmtest::RaceFrame(720), "card/sample_disc_pause_card_question"},
                             {zmtest::RaceFrame(780), "card/sample_disc_pause_card_saved"}},
                            "card/pausecard.pad", {"--trace-gui"}, true);
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscRacePhases(run.out).changes,
              (std::vector<std::string>{"idle -> Start", "Start -> Preview", "Preview -> Countdown", "Countdown -> Go",
                                        "Go -> Racing", "Racing -> Paused", "Paused -> Racing"}))
        << run.out;
    // The race GUI hides the box as it starts; then save: the question, the
    // wait, the write, the completion; load: the same with the read.
    EXPECT_EQ(
        SampleDiscLinesWith(run.out, {"gui message box", "gui card "}),
        (std::vector<std::string>{
            "gui message box closed", "gui message box closed", "gui message box opened \"Warning\"",
            "gui message box closed", "gui message box opened \"Warning\"", "gui card save \"details.kec\" status 0",
            "gui message box opened \"Warning\"", "gui message box closed", "gui message box opened \"Warning\"",
            "gui message box closed", "gui message box opened \"Warning\"", "gui card load \"details.kec\" status 0",
            "gui message box opened \"Warning\"", "gui message box closed"}))
        << run.out;
    EXPECT_EQ(SampleDiscLinesWith(run.out, {"race: car "}),
              (std::vector<std::string>{"race: car 1 place 1 laps 1", "race: car 2 place 0 laps 1"}))
        << run.out;
  }
  const std::string save = SampleDiscGameSave(folder, folder.Path("card-pausecard-one/slot-a.card"));
  EXPECT_NE(save.find("CZMGameStatus"), std::string::npos) << save;
}

// What each settings page traces when it is left, in the order both
// settings walks leave them, with the changed values: 10 laps, the one-lap
// cheat, widescreen, the music at 40, player 1's layout 3 without
// vibration, the game-speed cheat, the automatic save. (The language page
// traces nothing; the speed of the user cheats is not part of the save,
// so after the restart it is 1 again.)
std::vector<std::string> SampleDiscSettingsLines(const char* unsaved, const char* speed) {
  const std::string end = std::string(" unsaved ") + unsaved;
  const std::string game =
      "gui options \"opt_game_page_main\" GhostCar 0 Laps 2 PowerUps 1 RearView 1 Warnings 1" + end;
  return {game,
          "gui options \"opt_cheat_page\" Cheat0 0 Cheat1 0 Cheat2 1 Cheat3 0 Cheat4 0 Cheat5 0" + end,
          game,
          "gui options \"opt_display_page_main\" Widescreen 1 Brightness 1" + end,
          game,
          "gui options \"opt_sound_page_main\" MusicVolume 0.4 EffectsVolume 1" + end,
          "gui options \"opt_controls_page_main\" Layout 2 Vibration 0" + end,
          std::string("gui options \"opt_cheatuser_page\" Cheat0 0 Cheat8 1 Cheat9 0 GameSpeed ") + speed + end,
          "gui options \"opt_saveload_page_main\" AutoSave 1" + end};
}

// Every settings page changed, saved and shown again after a restart. The
// first program (optionsave.pad, on a disc copy whose loose "userlocal.kec"
// turns cheat 6 on) creates the save at the title, then changes the game
// page (10 laps), the cheats (one lap), the display (widescreen), the sound
// (music 40), player 1's controls (layout 3, vibration off), the language
// (German, kept), the user cheats (the game-speed switch, the speed at 58)
// and the memory card (automatic save), which the main menu then saves. The
// second program (optionsave-restart.pad, on the plain disc: cheat 6 comes
// from the card) loads the save at power-on and opens each page: every
// page shows and traces the saved values, in German. Goldens of every page
// after the restart.
TEST(ZarmindaleCardWalkTest, EverySettingsPageKeepsItsChangesAcrossARestart) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const std::vector<std::string> pages = {"\"front_page\"",
                                          "\"main_page\"",
                                          "\"option_page\"",
                                          "\"opt_game_page_main\"",
                                          "\"opt_cheat_page\"",
                                          "\"opt_game_page_main\"",
                                          "\"opt_display_page_main\"",
                                          "\"opt_game_page_main\"",
                                          "\"option_page\"",
                                          "\"opt_sound_page_main\"",
                                          "\"option_page\"",
                                          "\"option_page_contPlayer\"",
                                          "\"opt_controls_page_main\"",
                                          "\"option_page_contPlayer\"",
                                          "\"option_page\"",
                                          "\"language_page\"",
                                          "\"option_page\"",
                                          "\"opt_cheatuser_page\"",
                                          "\"option_page\"",
                                          "\"opt_saveload_page_main\"",
                                          "\"option_page\"",
                                          "\"main_page\""};
  SampleDiscWalk change = {"card/optionsave.pad", 3250, pages, {}, {}};
  change.userLocal = "class CZMGameStatus { cheats 0, 0, 0, 0, 0, 0, 1, 0, 0, 0 }\n";
  change.optionLines = SampleDiscSettingsLines("1", "1.7576");
  change.titleCardLoad = true;
  change.secondLongRun = true;
  std::string out;
  SampleDiscRunWalk(folder, change, &out);
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui event 3 item \"language_but", "gui card "}),
            (std::vector<std::string>{"gui card save \"details.kec\" status 0",
                                      "gui event 3 item \"language_but3\" id 11003 param 1",
                                      "gui card save \"details.kec\" status 0"}))
      << out;
  const std::string card = SampleDiscCardForRestart(folder, "optionsave", "optionsave-restart");
  const std::string save = SampleDiscGameSave(folder, card);
  EXPECT_EQ(SampleDiscLinesWith(
                save, {"Laps", "MusicVolume", "Widescreen", "Layout", "Vibration", "AutoSave", "Language", "cheats"}),
            (std::vector<std::string>{"\tLaps 2", "\tMusicVolume 0.4000", "\tWidescreen 1", "\tLayout 2, 0, 0, 0",
                                      "\tVibration 0, 1, 1, 1", "\tAutoSave 1", "\tLanguage 3",
                                      "\tcheats 0, 0, 1, 0, 0, 0, 1, 0, 1, 0"}))
      << save;

  SampleDiscWalk restart = {
      "card/optionsave-restart.pad",
      2420,
      pages,
      {{"restart_options", "frame_000565.png", 565},
       {"restart_game", "frame_000645.png", 645},
       {"restart_cheats", "frame_000830.png", 830},
       {"restart_display", "frame_001050.png", 1050},
       {"restart_sound", "frame_001310.png", 1310},
       {"restart_controls", "frame_001630.png", 1630},
       {"restart_language", "frame_001920.png", 1920},
       {"restart_usercheats", "frame_002100.png", 2100},
       {"restart_memorycard", "frame_002295.png", 2295}},
      {},
  };
  restart.optionLines = SampleDiscSettingsLines("0", "1");
  restart.titleCardLoad = true;
  restart.secondLongRun = true;
  SampleDiscRunWalk(folder, restart, &out);
  EXPECT_EQ(SampleDiscLinesWith(out, {"gui card "}), std::vector<std::string>{"gui card load \"details.kec\" status 0"})
      << out;
  // Nothing was changed, so nothing was saved: the card is as it was.
  EXPECT_TRUE(SampleDiscRead(folder.Path("card-optionsave-restart-one/slot-a.card")) == SampleDiscRead(card));
}

}  // namespace
