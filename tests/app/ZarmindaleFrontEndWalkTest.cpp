// Walks of the front end on the sample disc: the title page, its backdrop
// view and its demonstration race, the set-up pages from the main menu to
// the track page with one pad and with two, the options and their pages,
// the window kit's screen, and race starts that fail back to the title.
// Pad scripts in tests/app/frontend, goldens in tests/app/goldens/frontend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/SampleDiscSupport.h"
#include "tests/support/AudioProbe.h"

namespace {

namespace fs = std::filesystem;

// The largest red channel of the pixels in the box (corners included); 0
// for an image not read.
[[maybe_unused]] int SampleDiscMostRed(const RefImage& image, u32 x0, u32 y0, u32 x1, u32 y1) {
  int most = 0;
  for (u32 y = y0; y <= y1 && y < image.height; ++y) {
    for (u32 x = x0; x <= x1 && x < image.width; ++x) {
      most = std::max(most, SampleDiscChannel(image.color[y * image.width + x], 0));
    }
  }
  return most;
}

// What the first walk's pages must show, checked by hand against the
// scripts: the page switch's backdrop shading from (0.04, 0.05, 0.20) at
// the top to (0.10, 0.22, 0.50) at the bottom, the button skin's top band
// (34, 102, 221) at full and, on locked entries, half colour, the disabled
// multiplayer entry (a black panel, a red caption) with one pad, the entry
// under the pointer in the hover colour (1.0, 0.9, 0.3), the voltage
// preview showing "volt3camera": the 3 V motor (230, 200, 40) centred in
// the view over the front-end scene's background (0.16, 0.14, 0.22), the
// car page's showroom with the second car's model (its body 30, 60, 200)
// where the podium's centre projects and the 3 V motor on its "motor"
// node, over the same background,
// the special page's description (white) on black at 0.4, the time-trial
// table on black at 0.5 with the names in white, the room and track
// pictures (their textures keep an alpha channel, so the texture format
// holds 4 bits a colour channel), and the title "Zarmindale"
// in the large built-in font: its 'Z' at twice the 5 x 7 glyph's size,
// centred on the screen (ten advances of 14 pixels from x 250). Below the
// title band the backdrop view (400 x 70 from (120, 186)) shows "velcam3"
// (from (0, -20, 0.9), 666.7 pixels a unit at distance 1) with the red
// car parked at the world's origin for its first 2 s, turned to face +x.
// The camera's look-at aims it at the car's node, half the car's height
// up at (0, 0, 0.75): it looks along +y tilted down by 0.15 / 20 rad, so
// the view's centre (320, 221) lies on the line through that point. The
// body (200, 30, 30; 4 long now across the view, z 0.5 to 1.5) has its
// near face 19 units away: it covers x 250 to 390 and, tilted, y 195 to
// 230 (level it would reach down to 235 and start at 200); its front end
// at x 1.57, z 1.27 lies at (375, 203). Beside it
// the camera's background follows the front-end root's colour cycle: its
// first update moves the scheme from 0 to 1 with 6 s to run, so 99 frames
// of 1/60 s later the background is scheme 1's (0, 0, 0.5) blended towards
// scheme 2's (0, 0.4, 0) by f = 99 / 360 = 0.275: (0, 0.11, 0.3625), that is
// (0, 28, 92). The sparks' fountain stands 3 units behind the car's path at
// x 4.8 (29 pixels a unit there): its particles are drawn only where the
// cycle's middle colour (alpha 0.15) reaches them, half way through their
// life, at the top of their rise (1.4 units up, around (456, 204)), where
// many of them add up to a light violet well above the background; the
// tilt lifts them by 5 pixels to around (456, 199). The streak jet stands
// 3 behind the car's path at x -4.8, 0.5 below the ground, and sends a
// white streak up its arc every 15 frames (4 a second, at (2, 0, 5),
// falling at 6 a second squared); the one born 75 frames into the walk has
// had 25 updates of 1/60 s by frame 100: its head has moved 2 x 25 / 60 to
// x -3.967 and risen (5 x 25 - 6 x 25 x 26 / 120) / 60 to z 1.042, 23 units
// away: at (205, 212), its top 0.5 above it at (205, 197), its tail behind
// and below on the arc, left of that edge.
void SampleDiscExpectPageProbes(const std::string& dir) {
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000100.png", 320, 2, 10, 13, 51, "backdrop, top row"},
      {"frame_000100.png", 320, 477, 25, 56, 127, "backdrop, bottom row"},
      {"frame_000100.png", 20, 144, 9, 15, 44, "title band: black at 0.4 over the backdrop"},
      {"frame_000100.png", 205, 268, 34, 102, 221, "start button's skin"},
      {"frame_000100.png", 320, 214, 200, 30, 30, "backdrop car's body, parked in the middle of the view"},
      {"frame_000100.png", 375, 203, 200, 30, 30, "backdrop car's front end: it faces +x"},
      {"frame_000100.png", 320, 197, 200, 30, 30, "the body's top, seen from the tilted view"},
      {"frame_000100.png", 320, 232, 0, 28, 92, "under the body: a level view would show the body here"},
      {"frame_000100.png", 160, 221, 0, 28, 92, "velcam3's background beside the car, in the colour cycle"},
      {"frame_000100.png", 456, 199, 104, 81, 219, "the sparks at the top of the fountain"},
      {"frame_000100.png", 205, 207, 255, 255, 255, "a streak's edge from its head to its top"},
      {"frame_000100.png", 200, 207, 0, 28, 92, "left of the streak: the background"},
      {"frame_000180.png", 205, 158, 0, 0, 0, "multiplayer panel, disabled"},
      {"frame_000180.png", 260, 180, 191, 0, 0, "multiplayer caption, disabled: a stroke at three quarters"},
      {"frame_000180.png", 292, 105, 255, 230, 77, "Play caption, highlighted"},
      {"frame_000180.png", 205, 350, 34, 102, 221, "Options entry's skin, the fifth entry"},
      {"frame_000260.png", 295, 140, 200, 197, 107, "first game mode, highlighted: a stroke at three quarters"},
      {"frame_000260.png", 250, 186, 255, 255, 255, "second game mode"},
      {"frame_000340.png", 155, 170, 34, 102, 221, "open voltage's skin"},
      {"frame_000340.png", 155, 230, 17, 51, 110, "locked voltage's skin at half colour"},
      {"frame_000340.png", 540, 230, 230, 200, 40, "3 V motor's top face through the voltage preview"},
      {"frame_000340.png", 554, 250, 230, 200, 40, "3 V motor's front face through the voltage preview"},
      {"frame_000340.png", 556, 264, 41, 36, 56, "below the 3 V motor, where the larger 6 V one would reach"},
      {"frame_000340.png", 475, 185, 41, 36, 56, "motor scene's background, top left of the preview"},
      {"frame_000340.png", 605, 295, 41, 36, 56, "motor scene's background, bottom right of the preview"},
      {"frame_000428.png", 225, 132, 34, 102, 221, "box set 1's skin"},
      {"frame_000428.png", 281, 140, 200, 197, 107, "box set 1's caption, highlighted: a stroke"},
      {"frame_000428.png", 225, 260, 17, 51, 110, "box set 3, locked: skin at half colour"},
      {"frame_000428.png", 225, 323, 17, 51, 110, "box set 5, locked: skin at half colour"},
      {"frame_000560.png", 97, 212, 201, 193, 102, "second car's caption, highlighted: a stroke"},
      // Above the headlights, which the model carries at its nose.
      {"frame_000560.png", 480, 215, 30, 60, 200, "car 2's body (car_blue) on the podium"},
      {"frame_000560.png", 439, 177, 230, 200, 40, "the 3 V motor on top of the body"},
      {"frame_000560.png", 285, 125, 41, 36, 56, "showroom background, top left of the view"},
      {"frame_000560.png", 615, 355, 41, 36, 56, "showroom background, bottom right of the view"},
      {"frame_000640.png", 300, 170, 85, 51, 17, "room 1's picture: its wall (90, 60, 30) at 4 bits a channel"},
      {"frame_000729.png", 290, 290, 34, 85, 34, "track 1's picture: its grass (40, 90, 40) at 4 bits a channel"},
      {"frame_001188.png", 85, 133, 17, 51, 110, "special 1, locked: skin at half colour"},
      {"frame_001188.png", 308, 222, 255, 255, 255, "what opens special 1, shown at once"},
      {"frame_001188.png", 310, 260, 11, 22, 55, "description panel: black at 0.4 over the backdrop"},
      {"frame_001750.png", 70, 133, 34, 102, 221, "track 1's skin"},
      {"frame_001750.png", 70, 197, 17, 51, 110, "track 2, locked: skin at half colour"},
      {"frame_001750.png", 346, 161, 255, 255, 255, "best lap 1's driver"},
      {"frame_001750.png", 340, 222, 9, 16, 43, "best lap 3, empty: black at 0.5 over the backdrop"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
  // The 'Z' of the title, row by row as the glyph table draws it.
  const char* const zRows[7] = {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"};
  const RefImage& title = images["frame_000100.png"];
  for (u32 row = 0; row < 7; ++row) {
    for (u32 column = 0; column < 5; ++column) {
      const u32 x = 250 + 2 * column, y = 136 + 2 * row;
      const int red = SampleDiscChannel(title.color[y * title.width + x], 0);
      if (zRows[row][column] == '#') {
        EXPECT_GT(red, 150) << "glyph row " << row << " column " << column;
      } else {
        EXPECT_LT(red, 100) << "glyph row " << row << " column " << column;
      }
    }
  }
  // Track 2 has two best laps: rows 3 and 4 of the table (from y 212)
  // show nothing over the table's dark background.
  const RefImage& table = images["frame_001750.png"];
  for (u32 y = 212; y < 290; ++y) {
    for (u32 x = 320; x < 600; ++x) {
      ASSERT_LT(SampleDiscChannel(table.color[y * table.width + x], 0), 60)
          << "empty best-lap rows at " << x << "," << y;
    }
  }
}

// What the two-pad walk's pages must show: the player count with "2
// players" highlighted and only the first two figures (red 0.90, 0.30,
// 0.25; the third's place shows the backdrop), and the multi-select page
// with player 1's area (the top left quarter) in its red (0.45, 0.12,
// 0.12) holding the ready button and player 2's (top right) in its green
// (0.10, 0.38, 0.16) holding its car list, the first car's skin at the
// list's top; the bottom quarters of players 3 and 4, who take no part,
// show the backdrop (at row 300 of its shading).
void SampleDiscExpectTwoPadProbes(const std::string& dir) {
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000335.png", 108, 184, 201, 193, 102, "2 players caption, highlighted: a stroke"},
      {"frame_000335.png", 300, 200, 230, 77, 64, "first figure"},
      {"frame_000335.png", 440, 200, 17, 31, 83, "third figure faded: the backdrop"},
      {"frame_000750.png", 20, 120, 115, 31, 31, "player 1's area"},
      {"frame_000750.png", 105, 139, 34, 102, 221, "player 1's ready button"},
      {"frame_000750.png", 340, 120, 26, 97, 41, "player 2's area"},
      {"frame_000750.png", 425, 79, 34, 102, 221, "player 2's first car"},
      {"frame_000750.png", 20, 300, 19, 40, 99, "player 3's quarter: the backdrop"},
      {"frame_000750.png", 620, 300, 19, 40, 99, "player 4's quarter: the backdrop"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

TEST(ZarmindaleFrontEndWalkTest, PadOneWalksTheSetUpPagesTheSpecialPageAndTheTimeTrialTable) {
  ProgramFolder folder;
  const SampleDiscWalk walk = {
      "frontend/stage1.pad",
      1760,
      {"\"front_page\"",   "\"main_page\"",    "\"gamemode_page\"", "\"voltage_page\"", "\"boxset_page\"",
       "\"car_page\"",     "\"room_page\"",    "\"track_page\"",    "\"room_page\"",    "\"car_page\"",
       "\"boxset_page\"",  "\"voltage_page\"", "\"gamemode_page\"", "\"special_page\"", "\"gamemode_page\"",
       "\"voltage_page\"", "\"boxset_page\"",  "\"car_page\"",      "\"room_page\"",    "\"timetrack_page\""},
      {{"title", "frame_000100.png", 100},
       {"main", "frame_000180.png", 180},
       {"gamemode", "frame_000260.png", 260},
       {"voltage", "frame_000340.png", 340},
       {"boxset", "frame_000428.png", 428},
       {"car", "frame_000560.png", 560},
       {"room", "frame_000640.png", 640},
       {"track", "frame_000729.png", 729},
       {"races", "frame_001188.png", 1188},
       {"timetrack", "frame_001750.png", 1750}},
      {},
  };
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  SampleDiscExpectPageProbes(SampleDiscRunWalk(folder, walk));
}

TEST(ZarmindaleFrontEndWalkTest, TwoPadsWalkThroughThePlayerCountAndTheMultiSelectToTheTrackPage) {
  ProgramFolder folder;
  const SampleDiscWalk walk = {
      "frontend/stage1-two.pad",
      1040,
      {"\"front_page\"", "\"main_page\"", "\"multiplayer_page\"", "\"gamemode_page\"", "\"voltage_page\"",
       "\"multiselect_page\"", "\"room_page\"", "\"track_page\""},
      {{"multiplayer", "frame_000335.png", 335}, {"multiselect", "frame_000750.png", 750}},
      {},
  };
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  SampleDiscExpectTwoPadProbes(SampleDiscRunWalk(folder, walk));
}

// What the options walks' pages must show, worked out from the scripts:
// the locked user-cheats entry at half the skin's colour (17, 51, 110)
// below the open entries' (34, 102, 221); a switch that is on in its green
// (0.25, 0.75, 0.35), one that is off in its grey (0.30, 0.32, 0.40), also
// under the pointer, where its frame (x 330 to 333) shows the hover gold
// (0.95, 0.80, 0.25), as does any other control under the pointer; the
// sliders and scroller tracks in their blue (0.16, 0.36, 0.80); a
// scroller's track is lit up to its value, its dark slab (0.06, 0.08, 0.20)
// starting at the value's percentage of the 200-pixel track from x 330:
// the music at 40 (x 410), the game speed at 58 (x 446).
void SampleDiscExpectOptionProbes(const std::string& dir) {
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000330.png", 225, 104, 34, 102, 221, "the Game entry's skin"},
      {"frame_000330.png", 225, 304, 34, 102, 221, "the language entry's skin (the disc sets pal)"},
      {"frame_000330.png", 225, 344, 17, 51, 110, "the locked user-cheats entry at half colour, the seventh"},
      {"frame_000690.png", 430, 110, 77, 82, 102, "unlock switch, off"},
      {"frame_000690.png", 430, 210, 64, 191, 89, "one-lap switch under the pointer, on"},
      {"frame_000690.png", 331, 210, 242, 204, 64, "one-lap switch's frame in the hover gold"},
      {"frame_000770.png", 430, 190, 64, 191, 89, "power-ups switch, on"},
      {"frame_000770.png", 430, 310, 77, 82, 102, "test-mode switch under the pointer, off"},
      {"frame_000770.png", 331, 310, 242, 204, 64, "test-mode switch's frame in the hover gold"},
      {"frame_000770.png", 340, 150, 41, 92, 204, "laps slider"},
      {"frame_001330.png", 407, 190, 242, 204, 64, "music track lit below 40 per cent"},
      {"frame_001330.png", 412, 190, 15, 20, 51, "music slab from 40 per cent"},
      {"frame_001330.png", 500, 270, 41, 92, 204, "effects track lit to the end"},
      {"frame_001610.png", 225, 140, 34, 102, 221, "load button's skin"},
      {"frame_001610.png", 430, 270, 64, 191, 89, "automatic save switch under the pointer, on"},
      {"frame_001610.png", 331, 270, 242, 204, 64, "automatic save switch's frame in the hover gold"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

TEST(ZarmindaleFrontEndWalkTest, PadOneWalksTheOptionsAndEachPageStoresWhatWasChanged) {
  ProgramFolder folder;
  const SampleDiscWalk walk = {
      "frontend/options.pad",
      1780,
      {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"opt_game_page_main\"", "\"opt_cheat_page\"",
       "\"opt_game_page_main\"", "\"opt_display_page_main\"", "\"opt_game_page_main\"", "\"option_page\"",
       "\"opt_sound_page_main\"", "\"option_page\"", "\"opt_saveload_page_main\"", "\"option_page\"", "\"main_page\""},
      {{"options", "frame_000330.png", 330},
       {"cheats", "frame_000690.png", 690},
       {"gameoptions", "frame_000770.png", 770},
       {"sound", "frame_001330.png", 1330},
       {"memorycard", "frame_001610.png", 1610}},
      {},
      {},
      {"gui options \"opt_game_page_main\" GhostCar 0 Laps 2 PowerUps 1 RearView 1 Warnings 1 unsaved 1",
       "gui options \"opt_cheat_page\" Cheat0 0 Cheat1 0 Cheat2 1 Cheat3 0 Cheat4 0 Cheat5 0 unsaved 1",
       "gui options \"opt_game_page_main\" GhostCar 0 Laps 2 PowerUps 1 RearView 1 Warnings 1 unsaved 1",
       "gui options \"opt_display_page_main\" Widescreen 1 Brightness 1 unsaved 1",
       "gui options \"opt_game_page_main\" GhostCar 0 Laps 2 PowerUps 1 RearView 1 Warnings 1 unsaved 1",
       "gui options \"opt_sound_page_main\" MusicVolume 0.4 EffectsVolume 1 unsaved 1",
       "gui options \"opt_saveload_page_main\" AutoSave 1 unsaved 1"},
  };
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  SampleDiscExpectOptionProbes(SampleDiscRunWalk(folder, walk));
}

// Back on the main menu from Options and from Party, the pointer lands on
// the entry the player left (the trace's first entry entered after the
// menu shows again), that entry alone is lit (its caption in the hover
// colour (1.0, 0.9, 0.3), the track editor's white), and A leads to that
// entry's page again.
TEST(ZarmindaleFrontEndWalkTest, BackOnTheMainMenuTheEntryLeftKeepsTheFocusAndTheLight) {
  ProgramFolder folder;
  const SampleDiscWalk walk = {
      "frontend/mainmenu-back.pad",
      680,
      {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"main_page\"", "\"multiplayer_page\"", "\"main_page\"",
       "\"multiplayer_page\""},
      {{"main_back_options", "frame_000410.png", 410}, {"main_back_party", "frame_000590.png", 590}},
      {},
  };
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  std::string out;
  const std::string dir = SampleDiscRunWalk(folder, walk, &out);
  // The entry each showing of the menu puts the pointer on first.
  std::vector<std::string> entered;
  bool looking = false;
  for (const std::string& line : SampleDiscLinesWith(out, {"gui page shown ", "gui event 8 item \"main_but"})) {
    if (line == "gui page shown \"main_page\"") {
      looking = true;
    } else if (looking && line.rfind("gui event 8 ", 0) == 0) {
      entered.push_back(line.substr(line.find('"')));
      looking = false;
    }
  }
  EXPECT_EQ(entered, (std::vector<std::string>{"\"main_but1\" id 11001 param 0", "\"main_but4\" id 11004 param 0",
                                               "\"main_but6\" id 11006 param 0"}))
      << out;
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000410.png", 277, 360, 200, 197, 107, "Options caption's top stroke, lit"},
      {"frame_000410.png", 296, 236, 255, 255, 255, "Track editor caption, not lit"},
      {"frame_000590.png", 291, 302, 201, 193, 102, "Party caption's stroke, lit"},
      {"frame_000590.png", 277, 360, 200, 216, 242, "Options caption's top stroke, no longer lit"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

TEST(ZarmindaleFrontEndWalkTest, WithCheatSixTheUserCheatsEntryOpensAndSetsTheGameSpeed) {
  ProgramFolder folder;
  const SampleDiscWalk walk = {
      "frontend/options-usercheats.pad",
      680,
      {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"opt_cheatuser_page\"", "\"option_page\""},
      {{"options_open", "frame_000330.png", 330}, {"usercheats", "frame_000600.png", 600}},
      {},
      // The build's disc with a loose "userlocal.kec" that turns cheat 6 on.
      "class CZMGameStatus { cheats 0, 0, 0, 0, 0, 0, 1, 0, 0, 0 }\n",
      {"gui options \"opt_cheatuser_page\" Cheat0 0 Cheat8 1 Cheat9 0 GameSpeed 1.7576 unsaved 0"},
  };
  // The open entry in the skin's full colour; the speed switch on; the
  // speed scroller's slab from 58 per cent; the unlock switch off.
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000330.png", 225, 344, 34, 102, 221, "the user-cheats entry, open"},
      {"frame_000600.png", 430, 150, 64, 191, 89, "speed switch, on"},
      {"frame_000600.png", 443, 190, 242, 204, 64, "speed track lit below 58 per cent"},
      {"frame_000600.png", 449, 190, 15, 20, 51, "speed slab from 58 per cent"},
      {"frame_000600.png", 430, 270, 77, 82, 102, "unlock switch, off"},
  };
  std::map<std::string, RefImage> images;
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  SampleDiscExpectProbes(SampleDiscRunWalk(folder, walk), probes, images);
}

// What the window-kit walk's frames must show, worked out from the script
// (the dialog's rows 19 high from its client area's top at 33):
// the list (0.6, 0, 0) at (40, 40), 200 x 140, its entries 20 apart from
// its top, their glyphs from 4 in and 2 down (the left stroke of a letter
// is 2 wide): unselected yellow at half alpha over the list, the selected
// third entry opaque yellow; the list's bar on its right edge (0.4, 0, 0)
// with its thumb over the first 140 of 240 and, after the scroll by 70,
// from 70 on, its grip (0.5, 0.5, 0) under the pointer; the console black
// at 0.6 over the backdrop (0.1, 0.12, 0.2); the bare window's client
// area (0.25, 0.25, 0.5) until its close button hides it; the dialog's
// camera row (x 345 to 625, 4 in from the client area's sides, from y 278,
// 50 high: centre (485, 303), 280 / 0.6 = 466.7 pixels a unit at distance
// 1) showing "kitcam" from (0, -18, 0.75) along +y: the red car turned to
// face +x, its body (200, 30, 30; 4 long, z 0.5 to 1.5) 17 away across
// x 430 to 540 and y 283 to 310, its wheels (40, 40, 40; 1 long at 1.3
// before and behind the middle, z 0 to 1) 16.6 away down to y 324, and the
// camera's background (0.16, 0.14, 0.22) beside it and between the wheels.
void SampleDiscExpectWindowKitProbes(const std::string& dir) {
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000100.png", 215, 60, 153, 0, 0, "the list"},
      {"frame_000100.png", 44, 88, 255, 255, 0, "the third entry's A, selected"},
      {"frame_000100.png", 44, 68, 204, 128, 0, "the second entry's B"},
      {"frame_000100.png", 235, 140, 102, 0, 0, "the list's bar below its thumb"},
      {"frame_000100.png", 625, 440, 10, 12, 20, "the console"},
      {"frame_000130.png", 44, 56, 204, 128, 0, "the fifth entry's M, scrolled up by 70"},
      {"frame_000130.png", 44, 88, 153, 0, 0, "between the scrolled entries"},
      {"frame_000130.png", 235, 60, 102, 0, 0, "the list's bar above its thumb"},
      {"frame_000130.png", 235, 140, 128, 128, 0, "the thumb's grip"},
      {"frame_000130.png", 60, 400, 64, 64, 128, "the bare window's client area"},
      {"frame_000455.png", 60, 400, 25, 31, 51, "the closed window's place: the backdrop"},
      {"frame_000455.png", 600, 303, 41, 36, 56, "the dialog's camera row: kitcam's background"},
      {"frame_000455.png", 485, 290, 200, 30, 30, "the red car's body in the camera row"},
      {"frame_000455.png", 448, 318, 40, 40, 40, "a wheel of the red car below its body"},
      {"frame_000455.png", 485, 318, 41, 36, 56, "between the wheels: kitcam's background"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
  // Labels' strokes are 2 wide, narrower than the video copy's colour
  // resolution: the looks are told apart by the green channel. The
  // toggle's "L" green at 0.5 before its click and 0.9 after; the dialog
  // list's third entry yellow at 0.5 over the list before, opaque after.
  const struct {
    u32 x, y;
    int before, after;  // green below `before` in frame 130, above `after` in frame 455
    const char* what;
  } looks[] = {{501, 78, 180, 200, "the toggle"}, {353, 270, 130, 170, "the dialog list's selected entry"}};
  for (const auto& look : looks) {
    const RefImage& before = images["frame_000130.png"];
    const RefImage& after = images["frame_000455.png"];
    EXPECT_LT(SampleDiscChannel(before.color[look.y * before.width + look.x], 1), look.before) << look.what;
    EXPECT_GT(SampleDiscChannel(after.color[look.y * after.width + look.x], 1), look.after) << look.what;
  }
}

// The window-kit screen run on its own with --script, walked with pad 1:
// the pointer selects the list's third entry, then clicks the list's bar
// below its thumb, which scrolls the list half a page (70 of its 240); in
// the dialog it turns the toggle on, selects a list entry and steps the
// slider, and it closes the bare window with its "X"; the
// console lists the GUI trace, newest lowest, rising as lines come. Two
// runs draw the same frames. The fonts come from the disc's DATA.PAK.
TEST(ZarmindaleFrontEndWalkTest, TheWindowKitScreenSelectsAnEntryAndScrollsItsList) {
  ProgramFolder folder;
  const ProgramRun packs = folder.Run(kSampleDiscTool, {"pak", "list", kSampleDisc + "/DATA.PAK"});
  for (const char* name : {"DATA/FONTS/FEURO.FNT", "DATA/FONTS/FEURO.TGA", "DATA/FONTS/FARIALSM.FNT"}) {
    EXPECT_NE(packs.out.find(std::string("  ") + name), std::string::npos) << name;
  }
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "windowkit";
  walk.args = {"--data",       kSampleDisc,
               "--script",     "scripts/gui/windowkit.kec",
               "--pad-script", kSampleDiscTests + "frontend/windowkit.pad",
               "--trace-gui"};
  walk.frames = 460;
  walk.goldens = {
      {100, "frontend/windowkit_selected"}, {130, "frontend/windowkit_scrolled"}, {455, "frontend/windowkit_dialog"}};
  walk.card = false;
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& result : runs.runs) {
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(SampleDiscLinesWith(result.out + result.err, {"error", "not found", "No object", "no object",
                                                            "Unknown class", "missing", "PANIC"}),
              std::vector<std::string>{})
        << result.err;
    // The clicks: the third entry (id 3), then the list's bar.
    const std::vector<std::string> clicks = SampleDiscLinesWith(result.out, {"gui event 3 "});
    EXPECT_EQ(clicks, (std::vector<std::string>{
                          "gui event 3 item \"\" id 3 param 1", "gui event 3 item \"\" id 0 param 1",
                          "gui event 3 item \"Lights\" id 103 param 1", "gui event 3 item \"\" id 3 param 1",
                          "gui event 3 item \"\" id 108 param 1", "gui event 3 item \"\" id 12288 param 1"}))
        << result.out;
  }
  SampleDiscExpectWindowKitProbes(runs.dirs.front());
}

// The cheats page's "Demo": the front end walks its pages by itself (main
// menu, game mode, voltage, box set, car and room pages) and starts a
// championship race; pad 1 quits each race from the pause menu
// (demo-cheat.pad) and the walk goes on with the next. The walk's box-set
// sequence names sets 5, 6, 1, 2 and 4 for its first five races; the disc
// has no box set 6 or 4, so those races take the next set of the sequence
// that it has: the five races start with the cars of box sets 5, 1, 1, 2
// and 3, and each builds (no start is given up). The second race's grid
// (race frame 35): the starter set's cars, the red one in front of the
// view, where the walk named the absent set 6. A long walk: once, its
// frames hashed.
TEST(ZarmindaleFrontEndWalkTest, TheDemoCheatsWalkRacesOnlyBoxSetsTheDiscHas) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "demo-cheat";
  walk.frames = zmtest::RaceFrame(20, 5);
  walk.goldens = {{zmtest::RaceFrame(35, 2), "frontend/sample_disc_demo_cheat_second_race"}};
  walk.args = {"--data",       SampleDiscWithCheats(folder, "demo-cheat-disc", "0, 0, 0, 1, 0, 0, 0, 0, 0, 0"),
               "--pad-script", kSampleDiscTests + "frontend/demo-cheat.pad",
               "--trace-gui",  "--trace-race"};
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  const std::string out = runs.Out();
  std::vector<std::string> cars;
  for (const std::string& line : SampleDiscLinesWith(out, {"gui race start "})) {
    cars.push_back(line.substr(line.find(" cars ") + 6));
  }
  EXPECT_EQ(cars, (std::vector<std::string>{"51/101 52/7 53/8 54/9", "11/101 12/7 13/8 14/9", "11/101 12/7 13/8 14/9",
                                            "21/101 22/7 23/8 24/9", "31/101 32/7 33/8 34/9"}))
      << out;
  EXPECT_EQ(SampleDiscLinesWith(out, {"idle -> Start"}).size(), 5u) << out;
  for (const ProgramRun& run : runs.runs) {
    EXPECT_EQ(SampleDiscNotices(run.out + run.err), std::vector<std::string>{}) << run.err;
  }
}

// Walk D: left alone, the title starts its demonstration race (level 3,
// race 3, at 6 volts): the preview lasts one frame, the computer cars drive
// their laps (the leader finishes) and the race hands back to the title
// page about 960 frames after the countdown began, well before its 60
// seconds (3,600 frames) are up; the title shows as at the start. The
// longest walk: over 2,000 frames, it runs once with its frames hashed.
TEST(ZarmindaleFrontEndWalkTest, TheTitlesDemonstrationRaceRunsAndReturnsToTheTitle) {
  ProgramFolder folder;
  SampleDiscWalk walk = {
      "frontend/demo.pad",
      zmtest::RaceFrame(1436),
      {"\"front_page\"", "\"front_page\""},
      {{"title_again", "race_001352.png", zmtest::RaceFrame(1352)}},
      {},
  };
  // Under the sanitizers: the demonstration race starts and runs.
  walk.sanitizers = true;
  std::string out;
  const std::string dir = SampleDiscRunWalk(folder, walk, &out);
  const SampleDiscPhases phases = SampleDiscRacePhases(out);
  zmtest::ExpectWalkLines(walk.frames, phases.changes,
                          (std::vector<std::string>{"idle -> Start", "Start -> Preview", "Preview -> Countdown",
                                                    "Countdown -> Go", "Go -> Racing", "Racing -> exit"}),
                          out);
  ZM_RETURN_IF_WALK_CUT(walk.frames);
  ASSERT_EQ(phases.changes.size(), 6u) << out;
  EXPECT_EQ(phases.frames[2] - phases.frames[1], 1u) << "the preview lasts one frame";
  EXPECT_NEAR(double(phases.frames[5] - phases.frames[2]), 961.0, 60.0) << out;
  EXPECT_GE(SampleDiscLinesWith(out, {" finished place "}).size(), 1u) << out;
  EXPECT_NE(out.find("gui page shown \"front_page\"", out.find("Racing -> exit")), std::string::npos) << out;
  const std::vector<SampleDiscProbe> probes = {
      {"race_001352.png", 320, 2, 10, 13, 51, "backdrop, top row"},
      {"race_001352.png", 320, 477, 25, 56, 127, "backdrop, bottom row"},
      {"race_001352.png", 205, 268, 34, 102, 221, "start button's skin"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

// Twelve single races from the title, each left from its pause menu in the
// countdown, back to the title (a walk over 16,000 frames; it runs once):
// from the third race on, every race begins with the engine holding as
// many blocks as in the third and no return to the title holds more than
// the first returns did (--trace-memory), and the audio layer keeps no
// logs. Each return used to
// leave one more full-screen fade icon under the message box's GUI root
// (ten blocks a race), and the audio logs grew with every block played.
// The pad script is made here: from the title the menus of race1.pad
// (main menu, single race, 3 V, box set 1, car 1, room 1, track 1); in each
// race (its reads counted from the race) L skips the preview, Start
// pauses, down to "Quit", A, up to "Yes", A; once the title is back, the
// menus again.
TEST(ZarmindaleFrontEndWalkTest, TwelveRacesFromTheTitleLeaveTheEngineNoLarger) {
  struct Press {
    u32 read;
    const char* buttons;
  };
  const Press kMenus[] = {{0, "a"}, {80, "a"}, {160, "a"}, {240, "a"}, {320, "a"}, {460, "a"}, {540, "a"}, {620, "a"}};
  const Press kRace[] = {{130, "l"},    {140, "l"}, {150, "l"},  {200, "start"},
                         {216, "down"}, {236, "a"}, {266, "up"}, {286, "a"}};
  constexpr u32 kRaces = 12;
  constexpr u32 kTitleAgain = 460;  // the race's part: the title is back by about read 410
  std::string pads = "# Twelve races from the title, each quit from its countdown.\n";
  auto press = [&pads](u32 from, const Press& p) {
    pads += std::to_string(from + p.read) + " 0 " + p.buttons + "\n" + std::to_string(from + p.read + 1) + " 0\n";
  };
  for (const Press& p : kMenus) press(110, p);
  for (u32 race = 1; race <= kRaces; ++race) {
    pads += "@race\n";
    for (const Press& p : kRace) press(0, p);
    if (race == kRaces) break;
    for (const Press& p : kMenus) press(kTitleAgain, p);
  }
  ProgramFolder folder;
  folder.Write("cycles.pad", pads);
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "cycles";
  walk.args = {"--data", kSampleDisc, "--pad-script", folder.Path("cycles.pad"), "--trace-race", "--trace-memory"};
  walk.frames = zmtest::RaceFrame(500, kRaces);
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  const std::string out = runs.Out();
  EXPECT_EQ(SampleDiscLinesWith(out, {"Countdown -> Paused"}).size(), kRaces) << out;
  EXPECT_EQ(SampleDiscLinesWith(out, {"Paused -> exit"}).size(), kRaces) << out;
  // "memory: frame F race K begins: blocks B bytes Y audio log L", then
  // "... race K gone: ..." where the race context has gone.
  struct Held {
    u32 blocks = 0;
    u64 logged = 0;
  };
  std::map<std::pair<u32, std::string>, Held> held;
  for (const std::string& line : SampleDiscLinesWith(out, {"memory: "})) {
    u32 frame = 0, race = 0, blocks = 0, bytes = 0;
    unsigned long long logged = 0;
    char where[16] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "memory: frame %u race %u %15[a-z]: blocks %u bytes %u audio log %llu", &frame,
                          &race, where, &blocks, &bytes, &logged),
              6)
        << line;
    held[{race, where}] = Held{blocks, logged};
  }
  ASSERT_EQ(held.size(), 2 * kRaces) << out;
  // Where a race has gone, the renderer's sorting lists of its scene are
  // still held (until the next race's load frees them), their spare room
  // sized by the race's busiest frame: some races leave a few more blocks
  // there than others, none more than the busiest of races 3 to 6. What a
  // race leaks stays leaked at the next race's beginning, which holds
  // exactly as many blocks from the third race on.
  u32 goneMost = 0;
  for (u32 race = 3; race <= 6; ++race) goneMost = std::max(goneMost, held[{race, "gone"}].blocks);
  for (u32 race = 1; race <= kRaces; ++race) {
    for (const char* where : {"begins", "gone"}) {
      const Held& now = held[{race, where}];
      EXPECT_EQ(now.logged, 0u) << "race " << race << " " << where;
      if (race > 3 && std::string(where) == "begins") {
        EXPECT_EQ(now.blocks, (held[{3, where}].blocks)) << "race " << race << " " << where;
      } else if (race > 6) {
        EXPECT_LE(now.blocks, goneMost) << "race " << race << " " << where;
      }
    }
  }
}

// The demonstration race's sound, a four-car race with the music: the cars'
// engines, rumbles and one-shots (a pack of cars jumping and landing
// together) add up well past full scale, and the mixer's limiter holds
// every sample at its ceiling (29,000) or below. Before it, the race's last
// nine seconds in this capture held 12 % of their samples at full scale, in
// runs of up to 70; now none is, and the capture's peak is the ceiling.
TEST(ZarmindaleFrontEndWalkTest, TheDemonstrationRacesSoundStaysBelowFullScale) {
  ProgramFolder folder;
  // Race frame 900: the race is still on (its first cars finish near 925,
  // and the demonstration leaves soon after).
  SampleDiscWalk walk = {"frontend/demo.pad", zmtest::RaceFrame(900), {"\"front_page\""}, {}, {}};
  walk.audio = true;
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  std::string out;
  const std::string dir = SampleDiscRunWalk(folder, walk, &out);
  const SampleDiscPhases phases = SampleDiscRacePhases(out);
  ASSERT_EQ(phases.changes.size(), 5u) << out;
  EXPECT_GE(SampleDiscLinesWith(out, {" car 4 event "}).size(), 1u) << "four cars race";
  const std::vector<s16> samples = zmtest::WavSamples(SampleDiscRead(dir + ".wav"));
  // The title's 34 seconds before the race's first frame, then the race's
  // 900 frames.
  ASSERT_GT(samples.size(), 2u * 32000 * 49) << "forty-nine seconds, the race's fifteen among them";
  for (int channel = 0; channel < 2; ++channel) {
    u32 atFullScale = 0, run = 0, longestRun = 0;
    s32 peak = 0;
    for (std::size_t i = static_cast<std::size_t>(channel); i < samples.size(); i += 2) {
      const s32 v = samples[i];
      peak = std::max(peak, std::abs(v));
      if (v >= 32767 || v <= -32768) {
        ++atFullScale;
        longestRun = std::max(longestRun, ++run);
      } else {
        run = 0;
      }
    }
    EXPECT_EQ(atFullScale, 0u) << "channel " << channel << ", longest run " << longestRun;
    EXPECT_EQ(peak, 29000) << "channel " << channel << ": the race reaches the limiter's ceiling, never past it";
  }
}

// The developers' performance overlay on a copy of the disc, switched on by
// a loose "userlocal.kec": it draws over the title page with a clean log,
// the same frames twice. Hand-worked probes on the title frame: the
// background polygon halves the page's backdrop ((0.09, 0.19, 0.45) at
// y 400: (12, 25, 57)); the frame-period bars (1/60 s of the 0.05 s scale:
// up to y 0.196, row 386) lay their yellow at 3/4 over it (194, 197, 14)
// and over the first grid line (rows 416-417: (191, 255, 0), which the
// video filter softens to 241 green on a two-row line); the 'F' of "FPS"
// stands at x 32 with its stem white through rows 69-73 and the backdrop's
// half beside it.
TEST(ZarmindaleFrontEndWalkTest, PerfOverlayVariableShowsTheOverlayOverTheTitle) {
  ProgramFolder folder;
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "perfoverlay";
  walk.args = {"--data", folder.Path("disc")};
  walk.frames = 101;
  walk.probed = {100};
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  std::error_code error;
  fs::copy(kSampleDisc, folder.Path("disc"), fs::copy_options::recursive, error);
  ASSERT_FALSE(error) << error.message();
  folder.Write("disc/userlocal.kec", "var perfoverlay = 1\n");
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& result : runs.runs) {
    EXPECT_EQ(SampleDiscNotices(result.out + result.err), std::vector<std::string>{}) << result.err;
  }
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000100.png", 240, 400, 12, 25, 57, "the backdrop at half"},
      {"frame_000100.png", 100, 400, 194, 197, 14, "a frame-period bar over it"},
      {"frame_000100.png", 100, 417, 191, 241, 3, "the first grid line under the bar"},
      {"frame_000100.png", 32, 70, 253, 254, 255, "'F' stem"},
      {"frame_000100.png", 32, 72, 253, 254, 255, "'F' stem, lower"},
      {"frame_000100.png", 36, 71, 7, 10, 32, "past the middle bar"},
      {"frame_000100.png", 34, 73, 7, 10, 32, "beside the stem"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.front(), probes, images);
}

#ifndef __SANITIZE_ADDRESS__
// The title's backdrop view "velcam3" and its two developer plugins (run in
// release only; the stage-1 walk takes the look-at under the sanitizers).
// Left alone, the look-at keeps the view on the car: at frame 240 the car
// stands at x 3.5 (it drove right from 2 s to 3.5 s and turns half round
// there until 4.5 s), where a camera looking along +y would show it at
// 320 + 666.7 x 3.5 / 19 = 443; the view's centre (320, 221) shows its body
// and the places 123 pixels either side the camera's background in the
// colour cycle (f = 239 / 360 from (0, 0, 0.5) to (0, 0.4, 0): (0, 68, 43)).
// Behind the car lies its trail, laid from the wheels that trail as it
// drives (1.3 behind its middle, from the near wheel's bottom to the far
// wheel's top): the halves of the last 1.5 s reach back to where the car
// stood at 2.5 s, near x 0.9, and the texture's spots, a quarter of the way
// across each segment from the near bottom edge (z 0.25, y -0.6, about 19.3
// away), fall on row 238 left of the car, orange added to the background's
// red 0; in front of the car nothing is added.
// With "var freeflight = 1" on a copy of the disc nothing aims the view:
// pad 1's C stick turns it 0.108661 rad to the right about the world's up
// axis (freeflight.pad), so at frame 100 the parked car's middle lies at
// 320 - 666.7 tan(0.108661) = 247 and its near face (x -2 to 2, 19 away)
// from 175 to 317 (the level view's 250 to 390 moved left), from y 200 to
// 235 at the level camera's height; its wheels stand in front of the body's
// lower part.
TEST(ZarmindaleFrontEndWalkTest, TheBackdropViewFollowsTheCarOrIsFlownWithTheCStick) {
  ProgramFolder folder;
  const SampleDiscWalk following = {
      "frontend/demo.pad", 241, {"\"front_page\""}, {{"title_following", "frame_000240.png", 240}}, {},
  };
  std::map<std::string, RefImage> followingImages;
  SampleDiscExpectProbes(SampleDiscRunWalk(folder, following),
                         {
                             {"frame_000240.png", 320, 221, 200, 30, 30, "the car's body at the view's centre"},
                             {"frame_000240.png", 443, 221, 0, 68, 43, "where a camera along +y would show the car"},
                             {"frame_000240.png", 197, 221, 0, 68, 43, "as far left of the centre: the background"},
                         },
                         followingImages);
  const RefImage& followed = followingImages["frame_000240.png"];
  EXPECT_GE(SampleDiscMostRed(followed, 230, 234, 262, 242), 50) << "the trail's spots behind the car";
  EXPECT_LE(SampleDiscMostRed(followed, 400, 228, 440, 242), 8) << "nothing in front of the car";
  const SampleDiscWalk flown = {
      "frontend/freeflight.pad", 101, {"\"front_page\""}, {{"title_freeflight", "frame_000100.png", 100}}, {},
      "var freeflight = 1\n",
  };
  std::map<std::string, RefImage> flownImages;
  SampleDiscExpectProbes(SampleDiscRunWalk(folder, flown),
                         {
                             {"frame_000100.png", 247, 214, 200, 30, 30, "the car's middle, left of the centre"},
                             {"frame_000100.png", 185, 205, 200, 30, 30, "the body's left end, over a wheel"},
                             {"frame_000100.png", 165, 214, 0, 28, 92, "left of the car"},
                             {"frame_000100.png", 330, 214, 0, 28, 92, "where the body stood before the turn"},
                         },
                         flownImages);
}
#endif

// The walk of race starts that make no race, on a copy of the sample disc
// whose DATA.PAK lacks the oval's and the drill's track files, with a loose
// "userlocal.kec" that opens every track: left alone, the title page's
// demonstration race (on the drill) fails; pad 1 then starts a race on
// track 1 (the oval) from the track page, which fails too; then a race on
// track 2 (the vice), which builds and shows its preview. After each
// failure one console line says why, the title page is back as the player
// first saw it (no black screen) and the pad drives it on. A long walk (once
// in release, its frames hashed); under the sanitizers the race-build test
// covers a start given up.
TEST(ZarmindaleFrontEndWalkTest, FailedRaceStartsComeBackToTheTitleAndASecondStartRaces) {
  zmtest::Walk walk;
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  ProgramFolder folder;
  // The fixture: the built disc with DATA.PAK made again without the two
  // track files.
  const std::string disc = folder.Path("disc");
  SampleDiscCopy(disc);
  const ProgramRun extract =
      folder.Run(kSampleDiscTool, {"pak", "extract", kSampleDisc + "/DATA.PAK", folder.Path("data")});
  ASSERT_EQ(extract.exitCode, 0) << extract.err;
  for (const char* track : {"OVAL.KEC", "DRILL.KEC"}) {
    ASSERT_TRUE(fs::remove(fs::path(folder.Path("data")) / "DATA/TRACKS/SCRIPTS" / track)) << track;
  }
  const ProgramRun build =
      folder.Run(kSampleDiscTool, {"pak", "build", folder.Path("data"), disc + "/DATA.PAK", "--compress"});
  ASSERT_EQ(build.exitCode, 0) << build.err;
  const ProgramRun list = folder.Run(kSampleDiscTool, {"pak", "list", disc + "/DATA.PAK"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out.find("/OVAL.KEC"), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find("/DRILL.KEC"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("  DATA/TRACKS/SCRIPTS/VICE.KEC.LZR  "), std::string::npos) << list.out;
  folder.Write("disc/userlocal.kec", "class CZMGameStatus { cheats 1, 0, 0, 0, 0, 0, 0, 0, 0, 0 }\n");

  const std::string pads = kSampleDiscTests + "frontend/failed-starts.pad";
  // The title page after each failure, and the vice's race in its preview.
  const struct {
    const char* golden;
    u32 frame;
  } shown[] = {
      {"failed_start_demo", 2090}, {"failed_start_track", 3150}, {"failed_start_second", zmtest::RaceFrame(22)}};
  const std::vector<std::string> pagesToTrack = {"\"main_page\"",   "\"gamemode_page\"", "\"voltage_page\"",
                                                 "\"boxset_page\"", "\"car_page\"",      "\"room_page\"",
                                                 "\"track_page\""};
  std::vector<std::string> pages = {"\"front_page\"", "\"front_page\""};
  pages.insert(pages.end(), pagesToTrack.begin(), pagesToTrack.end());
  pages.push_back("\"front_page\"");
  pages.insert(pages.end(), pagesToTrack.begin(), pagesToTrack.end());
  walk.program = kSampleDiscProgram;
  walk.name = "failedstarts";
  walk.args = {"--data", disc, "--pad-script", pads, "--trace-gui", "--trace-race"};
  walk.frames = zmtest::RaceFrame(249);
  for (const auto& s : shown) walk.goldens.push_back({s.frame, std::string("frontend/sample_disc_") + s.golden});
  const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
  for (const ProgramRun& result : runs.runs) {
    EXPECT_EQ(SampleDiscPagesShown(result.out), pages) << result.out;
    // Three starts: the demonstration, track 1 and track 2 of room 1.
    std::vector<std::string> tracks;
    for (const std::string& line : SampleDiscLinesWith(result.out, {"gui race start "})) {
      tracks.push_back(line.substr(line.find(" track ") + 7, line.find(" cars ") - line.find(" track ") - 7));
    }
    EXPECT_EQ(tracks,
              (std::vector<std::string>{"\"data\\tracks\\scripts\\drill.kec\"", "\"data\\tracks\\scripts\\oval.kec\"",
                                        "\"data\\tracks\\scripts\\vice.kec\""}))
        << result.out;
    // One line for each start given up, and nothing else amiss.
    EXPECT_EQ(SampleDiscLinesWith(result.err, {"Race start: "}),
              (std::vector<std::string>{
                  "Race start: the track \"data\\tracks\\scripts\\drill.kec\" has no pieces; back to the front end",
                  "Race start: the track \"data\\tracks\\scripts\\oval.kec\" has no pieces; back to the front end"}))
        << result.err;
    EXPECT_EQ(SampleDiscNotices(result.out + result.err), std::vector<std::string>{}) << result.err;
    // Only the vice's race ran its phases.
    EXPECT_EQ(SampleDiscRacePhases(result.out).changes, (std::vector<std::string>{"idle -> Start", "Start -> Preview"}))
        << result.out;
  }
  // The title page as the player first saw it (the first walk's probes):
  // the backdrop and the start button's skin, not a black screen (the
  // buttons have come to rest in their place by these frames).
  std::vector<SampleDiscProbe> probes;
  for (const char* file : {"frame_002090.png", "frame_003150.png"}) {
    probes.push_back({file, 320, 2, 10, 13, 51, "backdrop, top row"});
    probes.push_back({file, 320, 477, 25, 56, 127, "backdrop, bottom row"});
    probes.push_back({file, 205, 268, 34, 102, 221, "start button's skin"});
  }
  // The vice's preview: the player's red car (car_red 200, 30, 30) ahead of
  // the camera, the sun on the north wall in view (the lens flare's glare
  // adds 36).
  probes.push_back(
      {"race_000022.png", 390, 365, 236, 66, 66, "the player's car on the vice's grid, under the glare's 36"});
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(runs.dirs.empty() ? std::string() : runs.dirs.front(), probes, images);
}

// What the controls walk's pages must show: the pad picture of layout 3
// (scheme C) with its stick mark in orange (230, 150, 40) and its C stick
// mark in green (60, 200, 90), both at 4 bits a channel; the vibration
// switch under the pointer in the hover gold (0.95, 0.80, 0.25); the first
// options entry relabelled "Spiel", whose stroke is white where "Game"
// shows the skin.
void SampleDiscExpectControlsProbes(const std::string& dir) {
  const std::vector<SampleDiscProbe> probes = {
      {"frame_000745.png", 292, 254, 238, 153, 34, "scheme C: the stick's mark"},
      {"frame_000745.png", 344, 275, 51, 204, 85, "scheme C: the C stick's mark"},
      {"frame_000745.png", 430, 150, 64, 191, 89, "vibration switch under the pointer, on"},
      {"frame_000745.png", 331, 150, 242, 204, 64, "vibration switch's frame in the hover gold"},
      {"frame_001140.png", 345, 109, 255, 255, 255, "a stroke of Spiel, the first entry in German"},
  };
  std::map<std::string, RefImage> images;
  SampleDiscExpectProbes(dir, probes, images);
}

// The controls, language and soundtrack pages from the options: player 1's
// controls get layout 3 and vibration (off, then on again); German
// relabels the options menu at once, English brings it back; the
// soundtrack page lists the front end's two title tracks and plays the
// second.
TEST(ZarmindaleFrontEndWalkTest, TheOptionsLeadToTheControlsLanguageAndSoundtrackPages) {
  ProgramFolder folder;
  const SampleDiscWalk walk = {
      "frontend/options-controls.pad",
      1660,
      {"\"front_page\"", "\"main_page\"", "\"option_page\"", "\"option_page_contPlayer\"", "\"opt_controls_page_main\"",
       "\"option_page_contPlayer\"", "\"option_page\"", "\"language_page\"", "\"option_page\"", "\"language_page\"",
       "\"option_page\"", "\"opt_sound_page_main\"", "\"opt_sound_page_other\""},
      {{"playercontrols", "frame_000480.png", 480},
       {"controls", "frame_000745.png", 745},
       {"options_german", "frame_001140.png", 1140},
       {"soundtrack", "frame_001650.png", 1650}},
      {},
      {},
      {"gui options \"opt_controls_page_main\" Layout 2 Vibration 1 unsaved 1",
       "gui options \"opt_sound_page_main\" MusicVolume 1 EffectsVolume 1 unsaved 1"},
  };
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  std::string out;
  SampleDiscExpectControlsProbes(SampleDiscRunWalk(folder, walk, &out));
  // The clicks: player 1, the switch twice, German, English, the
  // soundtrack button and the second track.
  EXPECT_EQ(
      SampleDiscLinesWith(out, {"gui event 3 item \"player1_but\"", "gui event 3 item \"controls_but2\"",
                                "gui event 3 item \"language_but", "gui event 3 item \"sound_but1\"",
                                "gui event 3 item \"\" id 19002"}),
      (std::vector<std::string>{
          "gui event 3 item \"player1_but\" id 18001 param 1", "gui event 3 item \"controls_but2\" id 1010 param 1",
          "gui event 3 item \"controls_but2\" id 1010 param 1", "gui event 3 item \"language_but3\" id 11003 param 1",
          "gui event 3 item \"language_but1\" id 11001 param 1", "gui event 3 item \"sound_but1\" id 0 param 1",
          "gui event 3 item \"\" id 19002 param 1"}))
      << out;
}

// Start pressed on the title (titlestart.pad) opens the main menu as A does.
TEST(ZarmindaleFrontEndWalkTest, StartOnTheTitleOpensTheMainMenu) {
  ProgramFolder folder;
  const SampleDiscWalk walk = {"frontend/titlestart.pad", 200, {"\"front_page\"", "\"main_page\""}, {}, {}};
  ZM_SKIP_WALK_UNLESS_RUN(walk.sanitizers);
  SampleDiscRunWalk(folder, walk);
}

}  // namespace
