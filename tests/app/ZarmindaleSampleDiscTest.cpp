// The sample disc the build makes from data/sample: made the same way twice
// it is the same bytes, its packs hold the expected entries, every script
// on it reads without an error, its tracks close, its music holds its notes
// and its language scripts the same keys, and the program boots on it
// headless with a clean log to the title page of the front end, dumping
// the frames asked for, counted from the start or from a race. The walks
// of the program's areas on this disc lie beside this file
// (Zarmindale*WalkTest.cpp, SampleDiscSupport.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/DSPAdpcm.h"
#include "tests/app/SampleDiscSupport.h"
#include "tests/support/AudioProbe.h"

namespace {

namespace fs = std::filesystem;

TEST(ZarmindaleSampleDiscTest, MadeTwiceItIsTheSameBytesAsTheBuildsDisc) {
  ProgramFolder folder;
  // Under the sanitizers the disc is made once: the build's own disc is the
  // other run (made by the release build's zmtool where that one is up to
  // date), and the instrumented zmtool takes ten times as long.
  std::vector<std::string> names = {"first"};
  if (!zmtest::kSanitizerBuild) names.push_back("second");
  for (const std::string& name : names) {
    const ProgramRun run = SampleDiscBuild(folder, name);
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  const std::vector<std::string> files = SampleDiscFiles(kSampleDisc);
  EXPECT_EQ(files, (std::vector<std::string>{
                       "DATA.PAK", "SCRIPTS.PAK", "banner.tpl", "data/music/fanfareL.dsp", "data/music/fanfareR.dsp",
                       "data/music/race1L.dsp", "data/music/race1R.dsp", "data/music/title1L.dsp",
                       "data/music/title1R.dsp", "data/music/title2L.dsp", "data/music/title2R.dsp",
                       "data/sound/script.txt", "data/sound/zarmin.pool", "data/sound/zarmin.proj",
                       "data/sound/zarmin.samp", "data/sound/zarmin.sdir", "icon.tpl", "opening.bnr"}));
  EXPECT_EQ(SampleDiscFiles(folder.Path("first")), files);
  for (const std::string& file : files) {
    const std::string bytes = SampleDiscRead(fs::path(kSampleDisc) / file);
    for (const std::string& name : names) EXPECT_EQ(SampleDiscRead(fs::path(folder.Path(name)) / file), bytes) << file;
  }
  EXPECT_EQ(SampleDiscRead(fs::path(kSampleDisc) / "opening.bnr").substr(0, 4), "BNR1");
  EXPECT_EQ(fs::file_size(fs::path(kSampleDisc) / "opening.bnr"), 6496u);
}

TEST(ZarmindaleSampleDiscTest, PacksHoldTheStartUpsFiles) {
  ProgramFolder folder;
  struct Case {
    const char* pack;
    std::vector<std::string> names;
  } const cases[] = {
      {"SCRIPTS.PAK",
       {"SCRIPTS/USERINIT.KEC.LZR", "SCRIPTS/ZMSTUP.KEC.LZR", "SCRIPTS/GUI/BUTTON_NORMAL.KEC.LZR",
        "SCRIPTS/GUI/BUTTON_LOCKED.KEC.LZR", "SCRIPTS/GUI/BUTTON_NORMAL_H.KEC.LZR", "SCRIPTS/GUI/BUTTON_CHAMP.KEC.LZR",
        "SCRIPTS/GUI/BUTTON_LOCKED_H.KEC.LZR", "SCRIPTS/GUI/LANGUAGE.KEC.LZR", "SCRIPTS/GUI/LANGUAGEG.KEC.LZR",
        "SCRIPTS/GUI/FRONT_END.KEC.LZR", "SCRIPTS/ZMCONTEXTGAME.KEC.LZR", "SCRIPTS/GUI/LOADINGCONTEXT.KEC.LZR",
        "SCRIPTS/KEYMAPS/KEYMAP_GAME.KEC.LZR", "SCRIPTS/CAMERAS/CAMFULL.KEC.LZR", "SCRIPTS/CAMERAS/CAMSPLIT2.KEC.LZR",
        "SCRIPTS/CAMERAS/CAMSPLIT3.KEC.LZR", "SCRIPTS/CAMERAS/CAMSPLIT4.KEC.LZR"}},
      {"DATA.PAK", {"DATA/CARS/SCRIPTS/CAR1.KEC.LZR",       "DATA/CARS/SCRIPTS/CAR2.KEC.LZR",
                    "DATA/CARS/SCRIPTS/CAR3.KEC.LZR",       "DATA/CARS/SCRIPTS/CAR4.KEC.LZR",
                    "DATA/CARS/SCRIPTS/CAR5.KEC.LZR",       "DATA/CARS/SCRIPTS/CAR6.KEC.LZR",
                    "DATA/CARS/MODELS/CARS.NIF.LZR",        "DATA/CARS/MODELS/MOTORS.NIF.LZR",
                    "DATA/GUI/IMAGE/PARTSYS.TGA.LZR",       "DATA/GUI/IMAGE/PADLOCK.TGA.LZR",
                    "DATA/GUI/IMAGE/ROOM1.TGA.LZR",         "DATA/GUI/IMAGE/ROOM2.TGA.LZR",
                    "DATA/GUI/IMAGE/TRACK101.TGA.LZR",      "DATA/GUI/IMAGE/TRACK204.TGA.LZR",
                    "DATA/CARS/SCRIPTS/CAR12.KEC.LZR",      "DATA/CARS/MODELS/BOXCARS.NIF.LZR",
                    "DATA/ROOMS/BASEMENT/BASEMENT.KEC.LZR", "DATA/ROOMS/BASEMENT/BASEMENTLIGHTING.KEC.LZR",
                    "DATA/ROOMS/BASEMENT/BASEMENT.NIF.LZR", "DATA/ROOMS/BASEMENT/FOG.TGA.LZR",
                    "DATA/TRACKS/SCRIPTS/PIECES.KEC.LZR",   "DATA/TRACKS/SCRIPTS/OVAL.KEC.LZR",
                    "DATA/TRACKS/SCRIPTS/VICE.KEC.LZR",     "DATA/TRACKS/SCRIPTS/DRILL.KEC.LZR",
                    "DATA/RACES/QUICKRACE.KEC.LZR",         "DATA/ASCIITINY.TGA.LZR"}},
  };
  for (const Case& c : cases) {
    const ProgramRun run = folder.Run(kSampleDiscTool, {"pak", "list", kSampleDisc + "/" + c.pack});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const std::string& name : c.names) {
      EXPECT_NE(run.out.find("  " + name + "  "), std::string::npos) << c.pack << " lacks " << name << "\n" << run.out;
    }
    for (const std::string& line : SampleDiscLinesWith(run.out, {"/"})) {
      const std::string name =
          line.substr(0, line.find("  (")).substr(line.find_last_of(' ', line.find("  (") - 1) + 1);
      EXPECT_LE(name.size(), 55u) << name;
      EXPECT_EQ(name.find_first_of("abcdefghijklmnopqrstuvwxyz\\"), std::string::npos) << name;
    }
  }
}

TEST(ZarmindaleSampleDiscTest, EverySampleScriptReadsWithEveryClassTheProgramRegisters) {
  ProgramFolder folder;
  std::vector<std::string> args = {"kec", "--root", kSampleSources};
  for (const std::string& file : SampleDiscFiles(kSampleSources)) {
    // Scripts that only a race reads, under the objects it makes for them,
    // are read there: the car scripts under a car, the tracks under the
    // track manager beside their piece types (TheSampleTracksClose...), the
    // views' cameras with the race's renderer (the race walks' clean log),
    // the power-up tuning under the race's tuning object (the track
    // objects' walk's clean log); the user track that `make run` puts on the
    // card is a track too. The track editor's children are read under the
    // room's world and its track manager (the editor walk's clean log).
    if (file.rfind("data/cars/scripts/", 0) == 0 || file.rfind("data/tracks/scripts/", 0) == 0 ||
        file.rfind("scripts/cameras/", 0) == 0 || file.rfind("scripts/ingame/", 0) == 0 ||
        file.rfind("card/", 0) == 0 || file.rfind("scripts/trackeditor/zmeditorchildren", 0) == 0 ||
        file.rfind("scripts/trackeditor/zmeditortrackchildren", 0) == 0) {
      continue;
    }
    if (fs::path(file).extension() == ".kec") args.push_back(kSampleSources + "/" + file);
  }
  ASSERT_GT(args.size(), 8u);
  const ProgramRun run = folder.Run(kSampleDiscTool, args);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(SampleDiscLinesWith(run.out + run.err, {"error", "rror:"}), std::vector<std::string>{}) << run.err;
}

TEST(ZarmindaleSampleDiscTest, TheProgramBootsOnTheDiscWithACleanLog) {
  ProgramFolder folder;
  const ProgramRun run = folder.Run(
      kSampleDiscProgram, {"--headless", "--data", kSampleDisc, "--card", folder.Path("card"), "--frames", "12"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("zarmindale: start-up: renderer 640 x 480, DATA.PAK mounted, SCRIPTS.PAK mounted, "
                         "USERINIT.KEC run, ZMSTUP.KEC run, game database yes, game status yes, Front_End.kec run\n"),
            std::string::npos)
      << run.err;
  // No script error (of the compiled-in scripts or the disc's) and no
  // missing object or file.
  EXPECT_EQ(SampleDiscLinesWith(run.out + run.err,
                                {"error", "not found", "No object", "Unknown class", "missing", "PANIC", "Panic"}),
            std::vector<std::string>{})
      << run.err;
  // The storage device formatted a blank card in slot A over the disc's
  // banner and icon files.
  EXPECT_TRUE(fs::exists(folder.Path("card/slot-a.card")));
}

TEST(ZarmindaleSampleDiscTest, DumpAtKeepsTheListedFramesAndTwoRunsDrawTheSame) {
  ProgramFolder folder;
  // Of the 30 frames only the listed ones are written (the walk checks the
  // folder holds just those), the same both times; the list's order does
  // not matter.
  zmtest::Walk walk;
  walk.program = kSampleDiscProgram;
  walk.name = "dumpat";
  walk.args = {"--data", kSampleDisc};
  walk.frames = 30;
  walk.probed = {2, 0};
  if (zmtest::WalkRunsHere(walk.sanitizers)) {
    const zmtest::WalkRuns runs = zmtest::RunWalk(folder, walk);
    for (const std::string& dir : runs.dirs) {
      EXPECT_EQ(SampleDiscFiles(dir), (std::vector<std::string>{"frame_000000.png", "frame_000002.png"}));
    }
  }
  ExpectCommandLineCases(
      folder, kSampleDiscProgram,
      {
          {{"--headless", "--data", kSampleDisc, "--dump-at", "1"}, 2, "", "zarmindale: --dump-at needs --dump-frames"},
          {{"--dump-frames", "d", "--dump-at", "1,x"},
           2,
           "",
           "zarmindale: --dump-at '1,x' is not a list of whole numbers, race+N, reset+N or reset+race+N separated by "
           "commas"},
          {{"--dump-frames", "d", "--dump-at", "1,,2"},
           2,
           "",
           "zarmindale: --dump-at '1,,2' is not a list of whole numbers, race+N, reset+N or reset+race+N separated by "
           "commas"},
          {{"--dump-frames", "d", "--dump-at", "-3"},
           2,
           "",
           "zarmindale: --dump-at '-3' is not a list of whole numbers, race+N, reset+N or reset+race+N separated by "
           "commas"},
          {{"--dump-frames", "d", "--dump-at", "race0+3"},
           2,
           "",
           "zarmindale: --dump-at 'race0+3' is not a list of whole numbers, race+N, reset+N or reset+race+N separated "
           "by commas"},
          {{"--dump-frames", "d", "--dump-at", "race+"},
           2,
           "",
           "zarmindale: --dump-at 'race+' is not a list of whole numbers, race+N, reset+N or reset+race+N separated by "
           "commas"},
          {{"--dump-frames", "d", "--dump-at", "racex+1"},
           2,
           "",
           "zarmindale: --dump-at 'racex+1' is not a list of whole numbers, race+N, reset+N or reset+race+N separated "
           "by commas"},
          {{"--dump-frames", "d", "--dump-at", "reset0+3"},
           2,
           "",
           "zarmindale: --dump-at 'reset0+3' is not a list of whole numbers, race+N, reset+N or reset+race+N separated "
           "by commas"},
          {{"--dump-frames", "d", "--dump-at", "reset3"},
           2,
           "",
           "zarmindale: --dump-at 'reset3' is not a list of whole numbers, race+N, reset+N or reset+race+N separated "
           "by commas"},
          {{"--frames", "race+0"},
           2,
           "",
           "zarmindale: --frames 'race+0' is not a whole number from 1 up, race+N, reset+N or reset+race+N"},
          {{"--frames", "race2"},
           2,
           "",
           "zarmindale: --frames 'race2' is not a whole number from 1 up, race+N, reset+N or reset+race+N"},
      });
}

// Frames named from the race: a quick race run with --frames race+40 and
// --dump-at race+10 stops where the same run with the absolute numbers
// stops and dumps the same picture, every frame alike (the frame hashes);
// the race's first frame is the one the program names when the race
// begins (its frame, frames run and pad read), which the absolute run is
// given. The pad lines after "@race" are checked by every race walk, whose
// goldens keep the pictures they had with absolute reads.
TEST(ZarmindaleSampleDiscTest, RaceFramesCountFromTheRacesFirstFrame) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const std::vector<std::string> common = {"--headless",  "--data", kSampleDisc, "--race", "data/races/quickrace.kec",
                                           "--trace-race"};
  std::vector<std::string> relative = common;
  relative.insert(relative.end(), {"--frames", "race+40", "--dump-frames", folder.Path("relative"), "--dump-at",
                                   "race+10", "--frame-hashes", folder.Path("relative.hashes")});
  const ProgramRun first = folder.Run(kSampleDiscProgram, relative);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  unsigned frame = 0, run = 0, read = 0, dumped = 0;
  const std::vector<std::string> begins = SampleDiscLinesWith(first.err, {"zarmindale: race 1 begins: "});
  ASSERT_EQ(begins.size(), 1u) << first.err;
  ASSERT_EQ(
      std::sscanf(begins[0].c_str(), "zarmindale: race 1 begins: frame %u, frames run %u, pad read %u, dumped frame %u",
                  &frame, &run, &read, &dumped),
      4)
      << begins[0];
  EXPECT_EQ(frame, dumped) << "the traced frame is the dumped frame";
  EXPECT_EQ(read, run + 1) << "a read at start-up, then one a frame";
  EXPECT_EQ(SampleDiscRacePhases(first.out).frames.front(), frame) << first.out;
  std::vector<std::string> absolute = common;
  absolute.insert(absolute.end(),
                  {"--frames", std::to_string(run + 40), "--dump-frames", folder.Path("absolute"), "--dump-at",
                   std::to_string(dumped + 10), "--frame-hashes", folder.Path("absolute.hashes")});
  const ProgramRun second = folder.Run(kSampleDiscProgram, absolute);
  ASSERT_EQ(second.exitCode, 0) << second.err;
  const std::string hashes = SampleDiscRead(folder.Path("relative.hashes"));
  EXPECT_FALSE(hashes.empty());
  EXPECT_TRUE(hashes == SampleDiscRead(folder.Path("absolute.hashes"))) << "the runs stop at other frames";
  EXPECT_EQ(SampleDiscFiles(folder.Path("relative")), std::vector<std::string>{"race_000010.png"});
  const std::string picture = SampleDiscRead(folder.Path("relative/race_000010.png"));
  EXPECT_FALSE(picture.empty());
  EXPECT_TRUE(picture == SampleDiscRead(folder.Path("absolute/" + zmtest::WalkFrameFile(dumped + 10))));
}

// The sample tracks through the racing model: the piece types' lane lengths
// (a straight's lanes its length, a quarter turn's the arc at each lane's
// radius, 24 + 4 (lane + 0.5) units, plus nothing) and model sizes, each
// track closing on piece 1 with lane 0 as long as its pieces' lane 0 (the
// right turns' lane 0 runs round the outside), and car 1's handling on the
// oval: acceleration 0.05 against drag 0.01 + 0.02 v^2 holds the car at
// sqrt(2) units a frame, a lap of 291.36 units in 206 frames.
TEST(ZarmindaleSampleDiscTest, TheSampleTracksCloseAndCarOneLapsTheOval) {
  ProgramFolder folder;
  const std::string scripts = kSampleSources + "/data/tracks/scripts/";
  const ProgramRun types = folder.Run(kSampleDiscTool, {"track", "types", scripts + "pieces.kec"});
  ASSERT_EQ(types.exitCode, 0) << types.err;
  const struct {
    int id;
    const char* lengths[4];
  } pieces[] = {
      {2001, {"64.0000", "64.0000", "64.0000", "64.0000"}}, {2002, {"32.0000", "32.0000", "32.0000", "32.0000"}},
      {4001, {"40.8407", "47.1239", "53.4071", "59.6903"}}, {4002, {"59.6903", "53.4071", "47.1239", "40.8407"}},
      {5001, {"32.2490", "32.2490", "32.2490", "32.2490"}}, {5002, {"32.2490", "32.2490", "32.2490", "32.2490"}},
  };
  for (const auto& piece : pieces) {
    const std::size_t at = types.out.find("type " + std::to_string(piece.id) + " ");
    ASSERT_NE(at, std::string::npos) << piece.id << "\n" << types.out;
    const std::size_t next = types.out.find("\ntype ", at);
    const std::string block = types.out.substr(at, next == std::string::npos ? std::string::npos : next - at);
    EXPECT_NE(block.find(": lanes 4,"), std::string::npos) << block;
    for (int lane = 0; lane < 4; ++lane) {
      const std::size_t line = block.find("  lane " + std::to_string(lane) + ": ");
      ASSERT_NE(line, std::string::npos) << block;
      EXPECT_NE(
          block.substr(line, block.find('\n', line) - line).find(std::string(" length ") + piece.lengths[lane] + " "),
          std::string::npos)
          << piece.id << " lane " << lane << "\n"
          << block;
    }
    EXPECT_NE(block.find("  model: vertices 396, triangles 440"), std::string::npos) << block;
  }

  const struct {
    const char* track;
    int pieces;
    const char* length;
  } tracks[] = {{"oval.kec", 6, "291.3628"}, {"vice.kec", 8, "430.7610"}, {"drill.kec", 7, "291.8608"}};
  for (const auto& t : tracks) {
    SCOPED_TRACE(t.track);
    const ProgramRun run =
        folder.Run(kSampleDiscTool, {"track", "build", scripts + "pieces.kec", scripts + t.track, "--full"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("rebuild 1\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find(std::string("\ntrack length ") + t.length + "\n"), std::string::npos) << run.out;
    // Piece 1 stands at the origin; the last piece's lanes run into piece 1.
    EXPECT_NE(run.out.find("piece 1 type 2001 \"\": at (0.0000, 0.0000, 0.0000)"), std::string::npos) << run.out;
    const std::size_t last = run.out.find("piece " + std::to_string(t.pieces) + " type ");
    ASSERT_NE(last, std::string::npos) << run.out;
    for (int lane = 0; lane < 4; ++lane) {
      EXPECT_NE(run.out.find("  lane " + std::to_string(lane) + ": to 1:" + std::to_string(lane) + " ", last),
                std::string::npos)
          << run.out;
    }
  }

  // Car 1's handling lines, without the model (the tool reads the script
  // on its own).
  std::string handling;
  std::istringstream car(SampleDiscRead(kSampleSources + "/data/cars/scripts/car1.kec"));
  for (std::string line; std::getline(car, line);) {
    if (line.find("ifdef carvolt") != std::string::npos) break;
    if (line.find("carhandlingparam") != std::string::npos) handling += line + "\n";
  }
  folder.Write("handling.kec", handling);
  const ProgramRun laps = folder.Run(kSampleDiscTool, {"car", scripts + "pieces.kec", scripts + "oval.kec",
                                                       folder.Path("handling.kec"), "--laps", "3", "--every", "200"});
  ASSERT_EQ(laps.exitCode, 0) << laps.err;
  EXPECT_NE(laps.out.find("frame 400 car 1 piece "), std::string::npos) << laps.out;
  EXPECT_NE(laps.out.find(" speed 1.4142 state 0"), std::string::npos) << laps.out;
  std::vector<long> lapFrames;
  for (const std::string& line : SampleDiscLinesWith(laps.out, {"lap frame "})) {
    long frame = 0;
    if (std::sscanf(line.c_str(), "lap frame %ld", &frame) == 1) lapFrames.push_back(frame);
  }
  ASSERT_EQ(lapFrames.size(), 3u) << laps.out;
  for (std::size_t i = 1; i < lapFrames.size(); ++i) EXPECT_NEAR(lapFrames[i] - lapFrames[i - 1], 206, 2) << laps.out;
}

// Each music file on the disc: a 32,000 Hz header, and the notes of each
// quarter second that sounds are its track's (the melody's on the left,
// the bass's on the right).
TEST(ZarmindaleSampleDiscTest, TheMusicFilesHoldTheirTracksNotes) {
  const std::vector<double> title(std::begin(kSampleDiscTitleMelody), std::end(kSampleDiscTitleMelody));
  const std::vector<double> race(std::begin(kSampleDiscRaceMelody), std::end(kSampleDiscRaceMelody));
  const struct {
    const char* file;
    std::vector<double> notes;
  } cases[] = {
      {"title1L", title}, {"title1R", {kSampleDiscTitleBass}}, {"title2L", title}, {"title2R", {kSampleDiscTitleBass}},
      {"race1L", race},   {"race1R", {kSampleDiscRaceBass}},   {"fanfareL", race}, {"fanfareR", {kSampleDiscRaceBass}},
  };
  std::vector<double> every(title);
  every.insert(every.end(), race.begin(), race.end());
  every.insert(every.end(), {kSampleDiscTitleBass, kSampleDiscRaceBass});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = SampleDiscRead(fs::path(kSampleDisc) / "data/music" / (std::string(c.file) + ".dsp"));
    AdpcmSound sound;
    std::string error;
    ASSERT_TRUE(AdpcmReadFile(std::vector<u8>(bytes.begin(), bytes.end()), &sound, &error)) << error;
    EXPECT_EQ(sound.rate, 32000u);
    EXPECT_EQ((u32{static_cast<u8>(bytes[10])} << 8) | static_cast<u8>(bytes[11]), 32000u);
    const std::vector<s16> samples = AdpcmDecode(sound);
    std::vector<double> heard;
    for (std::size_t at = 0; at + 8000 <= samples.size(); at += 8000) {
      double best = 0, strongest = 1e5;  // a quieter quarter second is a rest
      for (double note : every) {
        const double power = zmtest::TonePower(samples, 1, 0, at, at + 8000, note, 32000.0, true);
        if (power > strongest) strongest = power, best = note;
      }
      if (best != 0 && std::find(heard.begin(), heard.end(), best) == heard.end()) heard.push_back(best);
    }
    std::sort(heard.begin(), heard.end());
    std::vector<double> want = c.notes;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(heard, want);
  }
}

// The five language scripts name the same keys, in the same order, each
// once, and give each a text.
TEST(ZarmindaleSampleDiscTest, TheFiveLanguageScriptsHoldTheSameKeys) {
  std::vector<std::string> english;
  for (const char* name : {"language", "languagef", "languageg", "languages", "languagei"}) {
    SCOPED_TRACE(name);
    const std::string text = SampleDiscRead(fs::path(kSampleSources) / "scripts/gui" / (std::string(name) + ".kec"));
    std::vector<std::string> keys;
    for (const std::string& line : SampleDiscLinesWith(text, {"entry \""})) {
      const std::size_t open = line.find('"'), close = line.find('"', open + 1);
      ASSERT_NE(close, std::string::npos) << line;
      keys.push_back(line.substr(open + 1, close - open - 1));
      EXPECT_EQ(std::count(line.begin(), line.end(), '"'), 4) << line;
    }
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
    if (english.empty()) {
      english = keys;
      EXPECT_GT(english.size(), 100u);
    } else {
      EXPECT_EQ(keys, english);
    }
  }
}

}  // namespace

// A disc whose first script (the one-view race's cameras, read by every
// race here) ends in a sector (2,048 bytes) of comment, so that the race's
// load reads more, every later file lies elsewhere and the pack is larger,
// plays every frame of a walk as the build's disc does: the clock moves
// only where the program waits, never by how much it reads. Two walks on both discs with
// every frame hashed, each into its race's racing: pad 1 through the menus
// into a single race (its presses counted from each page's showing), and
// the title's demonstration race, left alone from power-on.
TEST(ZarmindaleSampleDiscTest, APaddedDiscPlaysTheSameFrames) {
  ZM_SKIP_WALK_UNLESS_RUN(false);
  ProgramFolder folder;
  const ProgramRun built = SampleDiscBuild(folder, "padded", kSampleSources, 2048);
  ASSERT_EQ(built.exitCode, 0) << built.err;
  // Random letters barely compress: the pack grows by the padding at least.
  EXPECT_GE(fs::file_size(folder.Path("padded/SCRIPTS.PAK")), fs::file_size(kSampleDisc + "/SCRIPTS.PAK") + 2048);
  {
    std::ofstream pads(folder.Path("menus.pad"));
    for (const char* page : {"front_page", "main_page", "gamemode_page", "voltage_page", "boxset_page", "car_page",
                             "room_page", "track_page"}) {
      // The title takes its time before it answers, the car page loads
      // its car.
      const std::string name = page;
      const int at = name == "front_page" ? 110 : name == "car_page" ? 100 : 60;
      pads << "@page " << page << "\n" << at << " 0 a\n" << at + 1 << " 0\n";
    }
    // A held from after the start signal.
    pads << "@race\n543 0 a\n";
  }
  const struct {
    const char* name;
    std::vector<std::string> args;
  } kWalks[] = {
      {"menus", {"--pad-script", folder.Path("menus.pad"), "--frames", "race+660"}},
      {"demo", {"--frames", "race+600"}},
  };
  for (const auto& walk : kWalks) {
    SCOPED_TRACE(walk.name);
    std::map<std::string, std::string> hashes, begins;
    for (const std::string& disc : {kSampleDisc, folder.Path("padded")}) {
      const std::string run = walk.name + std::string(disc == kSampleDisc ? "-built" : "-padded");
      std::vector<std::string> args = {"--headless",
                                       "--data",
                                       disc,
                                       "--skip-card-load",
                                       "--trace-race",
                                       "--frame-hashes",
                                       folder.Path(run + ".hashes")};
      args.insert(args.end(), walk.args.begin(), walk.args.end());
      const ProgramRun ran = folder.Run(kSampleDiscProgram, args);
      ASSERT_EQ(ran.exitCode, 0) << run << "\n" << ran.err;
      const std::vector<std::string> begun = SampleDiscLinesWith(ran.err, {"zarmindale: race 1 begins: "});
      ASSERT_EQ(begun.size(), 1u) << run << "\n" << ran.err;
      EXPECT_NE(ran.out.find("Go -> Racing"), std::string::npos) << run << "\n" << ran.out;
      begins[disc] = begun[0];
      hashes[disc] = SampleDiscRead(folder.Path(run + ".hashes"));
    }
    EXPECT_EQ(begins[kSampleDisc], begins[folder.Path("padded")]) << "the race begins at the same frame and clock";
    EXPECT_FALSE(hashes[kSampleDisc].empty());
    EXPECT_TRUE(hashes[kSampleDisc] == hashes[folder.Path("padded")]) << "a frame differs";
  }
}
