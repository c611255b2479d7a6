// zmtool's command line as a user meets it: folders, devices and missing
// files where a file is expected, files that are not packs, truncated packs,
// names that collide in a pack, host paths for scripts, errors on stderr
// only, unknown options named, and the version.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "NiMain/NiStream.h"
#include "NiMain/NiStringExtraData.h"
#include "NiMain/Pak/MAVOPakBuilder.h"
#include "engine/Token/MAVOTokenCache.h"
#include "platform/audio/AudioWav.h"
#include "tests/support/AudioProbe.h"
#include "tests/tools/CommandLineSupport.h"
#include "tests/tools/OutputTargets.h"

namespace {

const std::string kTool = ZM_TEST_ZMTOOL;

std::string Pack(const std::vector<MAVOPakBuildEntry>& entries) {
  std::vector<u8> pack;
  std::string error;
  EXPECT_TRUE(MAVOPakBuild(entries, &pack, &error)) << error;
  return std::string(pack.begin(), pack.end());
}

class ZmToolCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<u8> text = {'h', 'e', 'l', 'l', 'o'};
    const std::string pack = Pack({{"A.TXT", text}, {"B.TXT", text}});
    folder_.Write("two.pak", pack);
    // Cut inside the directory (64 bytes an entry, at the end): one entry left.
    folder_.Write("cut.pak", pack.substr(0, pack.size() - 64));
    folder_.Write("text.pak", "plain text, not a pack");
    // "A.TXT" and "A.TXT.LZR" both extract to A.TXT.
    folder_.Write("twice.pak", Pack({{"A.TXT", text}, {"A.TXT.LZR", MAVOLzrEncode(text, true)}}));
    folder_.Write("case/Sub/x.txt", "1");
    folder_.Write("case/sub/x.txt", "2");
    folder_.Write("scripts/good.kec", "class CMAVOKelScript { id 77 }\n");
    folder_.Write("scripts/bad.kec", "class CMAVOKelScript { id 5 }\n,");
    folder_.Write("other/elsewhere.kec", "class CMAVOKelScript { id 1 }\n");
    folder_.Write("saves/good.kec", "class CZMGameStatus{ Laps 2 }\n");
    folder_.Write("saves/foreign.kec", "class CZMGameStatus{\n class CMAVOKelScript{ } }\n");
    // Model files with no objects: version 4.2.1.0, no objects, no top objects.
    const std::string noObjects(
        "\x00\x01\x02\x04"
        "\0\0\0\0"
        "\0\0\0\0",
        12);
    folder_.Write("gen/good.img", "size 9 2\nfill 255 0 240 51\n");
    folder_.Write("gen/bad.img", "size 16 16\n# a comment\nsparkle 1\n");
    folder_.Write("gen/glyphs.txt", "code 32\n.....\n....\n");
    folder_.Write("gen/bad.font", "glyphs glyphs.txt\npage 256 64\ncell 16 9\nscale 1\nlineheight 9\n");
    folder_.Write("gen/good.scene", "node n 0 0 1\n  box b 1 1 1 0 0 0 255 0 0\nend\n");
    folder_.Write("gen/bad.scene", "node n\n  box b 1 1 1 0 0 0 255 0 0\n");
    folder_.Write("empty.nif", "Zarmindale File Format, Version 4.2.1.0\n" + noObjects);
    folder_.Write("other.nif", "Some Other File Format, Version 4.2.1.0\n" + noObjects);
  }
  // A model file of the top objects, in that order.
  void WriteModel(const char* name, std::initializer_list<NiObject*> tops) {
    NiStream out;
    for (NiObject* top : tops) out.AddTopObject(top);
    u8* buffer = nullptr;
    u32 size = 0;
    ASSERT_TRUE(out.SaveMemory(buffer, size));
    folder_.Write(name, std::string(reinterpret_cast<const char*>(buffer), size));
    MAVOFree(buffer);
  }
  ProgramFolder folder_;
};

TEST_F(ZmToolCommandLineTest, EachCaseHasItsExitCodeAndFirstLines) {
  ExpectCommandLineCases(
      folder_, kTool,
      {
          {{"--version"}, 0, "zmtool " ZM_TEST_VERSION, ""},
          {{"frobnicate"}, 2, "", "zmtool: unknown command 'frobnicate'"},
          // folders, devices and missing files where a file is expected
          {{"pak", "list", "scripts"}, 1, "", "zmtool pak: 'scripts' is a folder, not a file"},
          {{"pak", "extract", "scripts", "out"}, 1, "", "zmtool pak: 'scripts' is a folder, not a file"},
          {{"pak", "list", "/dev/null"}, 1, "", "zmtool pak: '/dev/null' is not a regular file"},
          {{"pak", "list", "missing.pak"}, 1, "", "zmtool pak: cannot read 'missing.pak': No such file"},
          {{"nif", "scripts"}, 1, "", "zmtool nif: 'scripts' is a folder, not a file"},
          // the model file's header line decides
          {{"nif", "empty.nif"}, 0, "version 4.2.1.0", ""},
          {{"nif", "other.nif"}, 1, "", "zmtool nif: 'other.nif': error 2: is not a NIF file"},
          {{"img", "scripts", "out.tga"}, 1, "", "zmtool img: 'scripts' is a folder, not a file"},
          {{"img", "/dev/zero", "out.tga"}, 1, "", "zmtool img: '/dev/zero' is not a regular file"},
          {{"kec", "scripts"}, 1, "", "zmtool kec: 'scripts' is a folder, not a file"},
          // packs that are not packs or are cut short
          {{"pak", "list", "text.pak"}, 1, "", "zmtool pak: 'text.pak' is not a pack"},
          {{"pak", "list", "cut.pak"}, 1, "", "zmtool pak: 'cut.pak' is truncated: 1 of 2 entries"},
          {{"pak", "extract", "cut.pak", "out"}, 1, "", "zmtool pak: 'cut.pak' is truncated: 1 of 2 entries"},
          {{"pak", "list", "two.pak"}, 0, "", ""},
          // names that collide
          {{"pak", "build", "case", "case.pak"},
           1,
           "",
           "zmtool pak: 'case/Sub/x.txt' and 'case/sub/x.txt' would both be stored as 'SUB/X.TXT'"},
          {{"pak", "extract", "twice.pak", "out"},
           1,
           "",
           "zmtool pak: skipping 'A.TXT.LZR': 'out/A.TXT' was already written from this pack"},
          // scripts by host path; errors on stderr, the script alone on stdout
          {{"kec", "scripts/good.kec"}, 0, "", ""},
          {{"kec", "--write", "scripts/good.kec"}, 0, "class CMAVOKelScript{", ""},
          {{"kec", "--write", "scripts/bad.kec"},
           1,
           "class CMAVOKelScript{",
           "bad.kec(2) : error: Bad syntax, found ',' syntax instead."},
          {{"kec", "--root", ".", "scripts/good.kec"}, 0, "", ""},
          {{"kec", "--root", "scripts", "other/elsewhere.kec"},
           1,
           "",
           "zmtool kec: 'other/elsewhere.kec' is not under the root 'scripts'"},
          {{"kec", "--root", "scripts", "nothere.kec"},
           1,
           "",
           "zmtool kec: cannot open 'nothere.kec' under the root 'scripts'"},
          // saves: read in card mode with the save's classes, written back
          {{"kec", "--save", "saves/good.kec"}, 0, "class CZMGameStatus{", ""},
          {{"kec", "--save", "saves/foreign.kec"},
           1,
           "class CZMGameStatus{",
           "Command Script(2) : error: This class is not allowed in card data"},
          {{"kec", "--save", "saves/good.kec", "scripts/good.kec"}, 2, "", "usage: zmtool kec"},
          // read under an object of a class; the object is what is written
          {{"kec", "--under", "CMAVOKelScript", "--write", "scripts/good.kec"}, 0, "class CMAVOKelScript{", ""},
          {{"kec", "--under", "CZMNope", "scripts/good.kec"},
           2,
           "",
           "zmtool kec: --under 'CZMNope' is no class the program makes objects of"},
          {{"kec", "--under", "CZMCar", "--save", "saves/good.kec"}, 2, "", "usage: zmtool kec"},

          {{"kec", "--save", "saves/missing.kec"}, 1, "", "zmtool kec: cannot read 'saves/missing.kec'"},
          // output names and unknown options, named for every subcommand
          {{"img", "two.pak", "out.png"}, 2, "", "zmtool img: the output 'out.png' must be a .tga file"},
          {{"pak", "list", "--long", "two.pak"}, 2, "", "zmtool pak: unknown option '--long'"},
          {{"pak", "extract", "two.pak", "out", "--compress"}, 2, "", "zmtool pak: unknown option '--compress'"},
          {{"kec", "--check", "scripts/good.kec"}, 2, "", "zmtool kec: unknown option '--check'"},
          {{"nif", "-v", "x.nif"}, 2, "", "zmtool nif: unknown option '-v'"},
          {{"img", "--scale", "a", "b.tga"}, 2, "", "zmtool img: unknown option '--scale'"},
          // generators: a bad spec or glyph table names its file and line
          {{"gen", "img", "gen/good.img", "good.tga"}, 0, "", ""},
          {{"gen", "img", "gen/bad.img", "bad.tga"}, 1, "", "gen/bad.img:3: unknown word 'sparkle'"},
          {{"gen", "img", "gen/none.img", "x.tga"}, 1, "", "zmtool gen: cannot read 'gen/none.img'"},
          {{"gen", "img", "--scale", "gen/good.img", "x.tga"}, 2, "", "usage: zmtool gen"},
          {{"gen", "font", "gen/bad.font", "f.fnt"},
           1,
           "",
           "gen/glyphs.txt:3: a glyph row must be five characters of '.' and '#'"},
          {{"gen", "font", "gen/bad.font", "f.png"}, 2, "", "zmtool gen: the font file 'f.png' must end in .fnt"},
          {{"gen", "card", "two.pak"}, 1, "", "zmtool gen: 'two.pak' is not a folder"},
          {{"gen", "nif", "gen/good.scene", "good.nif"}, 0, "", ""},
          {{"nif", "good.nif"}, 0, "version 4.2.1.0", ""},
          {{"gen", "nif", "gen/bad.scene", "bad.nif"}, 1, "", "gen/bad.scene:1: 'node n' has no 'end'"},
          {{"gen", "nif", "gen/none.scene", "x.nif"}, 1, "", "zmtool gen: cannot read 'gen/none.scene'"},
          {{"gen", "nif", "gen/good.scene"}, 2, "", "usage: zmtool gen"},
          {{"gen", "sparkle"}, 2, "", "usage: zmtool gen"},
      });
}

// A spec's records: the high four bits of red, green, blue and alpha, each
// record big-endian.
TEST_F(ZmToolCommandLineTest, GenImgWritesTheTgaAndTheRecords) {
  ASSERT_EQ(folder_.Run(kTool, {"gen", "img", "gen/good.img", "good.tga"}).exitCode, 0);
  ASSERT_EQ(folder_.Run(kTool, {"gen", "img", "--record", "gen/good.img", "good.rec"}).exitCode, 0);
  auto read = [this](const char* name) {
    std::ifstream in(folder_.Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string tga = read("good.tga");
  ASSERT_EQ(tga.size(), 18u + 9 * 2 * 4);
  EXPECT_EQ(tga.substr(12, 6), std::string("\x09\x00\x02\x00\x20\x28", 6));
  EXPECT_EQ(tga.substr(18, 4), std::string("\xF0\x00\xFF\x33", 4));
  EXPECT_EQ(read("good.rec"), [] {
    std::string records;
    for (int i = 0; i < 18; ++i) records += "\xF0\xF3";
    return records;
  }());
}

TEST_F(ZmToolCommandLineTest, TrackTypesPrintsLanesLinksAndModels) {
  folder_.Write("tracks/types.kec",
                "class CZMTrackLaneLinkList{ id 5 pieceids { 2, 3 } }\n"
                "class CZMTrackPiece{ name \"bend\" id 2 numberoflanes 2 trackangle 0, 0, 1.5707963\n"
                "  trackradius 0, 0, 10 numberofslices 4 linkgroupid 0, 5 slotattribute 1, 1 construct }\n");
  folder_.Write("tracks/bad.kec", "class CZMTrackPiece{ numberoflanes -1 }\n");
  ExpectCommandLineCases(
      folder_, kTool,
      {
          {{"track", "types", "tracks/types.kec"}, 0, "type 2 \"bend\": lanes 2, flags 0, flipped 0", ""},
          {{"track", "types", "tracks/bad.kec"},
           1,
           "type 0 \"\": lanes 0, flags 0, flipped 0",
           "bad.kec(1) : error: A lane count of 0 or more"},
          {{"track", "types", "missing.kec"}, 2, "", "zmtool track: 'missing.kec' is not a readable file"},
          {{"track", "types", "tracks"}, 2, "", "zmtool track: 'tracks' is a folder, not a file"},
          {{"track", "types", "tracks/types.kec", "--fast"}, 2, "", "zmtool track: unknown option '--fast'"},
      });
  const ProgramRun run = folder_.Run(kTool, {"track", "types", "tracks/types.kec", "--points", "2"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("length 18.8496 to [2 3] from [] attribute 0 sections 0\n"
                         "    0.0000 (12.0000, 0.0000, 1.0000)\n"
                         "    0.5000 (8.4853, 8.4853, 1.0000)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("length 25.1327 to [] from [] attribute 1 sections 0\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  model: vertices 96, triangles 96\n"), std::string::npos) << run.out;
}

TEST_F(ZmToolCommandLineTest, TrackBuildRebuildsMeasuresAndWrites) {
  folder_.Write("types.kec",
                "class CZMTrackPiece{ id 100 numberoflanes 2 tracklength 0, 10, 0 construct }\n"
                "class CZMTrackPiece{ id 101 numberoflanes 2 trackangle 0, 0, 1.5707963 trackradius 0, 0, 10 "
                "construct }\n");
  std::string track;
  const int types[] = {100, 101, 101, 100, 101, 101};
  for (int id = 1; id <= 6; ++id) {
    track += "class CZMTrackPieceInstance{ id " + std::to_string(id) + " trackpieceid " +
             std::to_string(types[id - 1]) + " tracklaneto 0, " + std::to_string(id % 6 + 1) + ", 0 }\n";
  }
  folder_.Write("tracks/loop.kec", track);
  ExpectCommandLineCases(
      folder_, kTool,
      {
          {{"track", "build", "types.kec", "tracks/loop.kec"}, 0, "rebuild 1", ""},
          {{"track", "build", "types.kec", "tracks/loop.kec", "--walk", "1,0"}, 2, "", "usage: zmtool track"},
          {{"track", "build", "types.kec"}, 2, "", "usage: zmtool track"},
          {{"track", "build", "types.kec", "tracks"}, 2, "", "zmtool track: 'tracks' is a folder, not a file"},
      });
  const ProgramRun full =
      folder_.Run(kTool, {"track", "build", "types.kec", "tracks/loop.kec", "--full", "--walk", "1,0,0.5,20,1"});
  EXPECT_EQ(full.exitCode, 0) << full.err;
  for (const char* line :
       {"  lane 1: to 2:1 from 6:1", "track length 95.3982\n", "walk 1: piece 2 fraction 0.7958 lane 0.0000"}) {
    EXPECT_NE(full.out.find(line), std::string::npos) << line << "\n" << full.out;
  }
  const ProgramRun run = folder_.Run(kTool, {"track", "build", "types.kec", "tracks/loop.kec", "--write", "out.kec"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::ifstream written(folder_.Path("out.kec"));
  const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  // The pieces are top-level blocks: the text reads back under a manager
  // without a manager block of its own.
  EXPECT_NE(text.find("\nclass CZMTrackPieceInstance{\n\tid 6\n\ttrackpieceid 101\n\ttracklaneto 0, 1, 0\n"
                      "\ttracklaneto 1, 1, 1\n}"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("CZMTrackPiece{"), std::string::npos) << text;
  EXPECT_EQ(text.find("CZMTrackManager"), std::string::npos) << text;
  // Read back, it rebuilds to the same track and writes the same text.
  const ProgramRun again = folder_.Run(kTool, {"track", "build", "types.kec", "out.kec", "--write", "again.kec"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out, run.out);
  std::ifstream rewritten(folder_.Path("again.kec"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(rewritten), {}), text);

  // --write goes beside the file and is renamed over it: a link planted in
  // the temporary file's place is not written through, and a failure (here a
  // folder where the file goes) leaves what was there.
  std::ifstream typesIn(folder_.Path("types.kec"));
  const std::string typesText((std::istreambuf_iterator<char>(typesIn)), std::istreambuf_iterator<char>());
  std::filesystem::create_symlink(folder_.Path("types.kec"), folder_.Path("linked.kec.new"));
  EXPECT_EQ(folder_.Run(kTool, {"track", "build", "types.kec", "out.kec", "--write", "linked.kec"}).exitCode, 0);
  std::ifstream typesAfter(folder_.Path("types.kec"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(typesAfter), {}), typesText);
  std::ifstream linked(folder_.Path("linked.kec"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(linked), {}), text);

  // --write into each kind of place (OutputTargets): a FIFO or a device
  // takes the text as it is written, a link's file is replaced beside
  // itself; a link to nothing, a folder, a full device or a full disc end
  // the command with exit 1 and a line naming the file and why.
  OutputTargets targets(folder_);
  for (OutputKind kind : kOutputKinds) {
    const std::string name = "track-" + std::to_string(int(kind));
    const std::string path = targets.Make(kind, name);
    if (path.empty()) continue;  // no device nodes here: the FIFO and the link stand for them
    const ProgramRun written = targets.Run(kind, kTool, {"track", "build", "types.kec", "out.kec", "--write", path});
    targets.Expect(kind, name, path, written, {1, 1}, text);
  }
}

// The sample disc's cars read whole, their effect and sound plug-ins
// registered as the program registers them, and drive.
TEST_F(ZmToolCommandLineTest, CarDrivesEverySampleCar) {
  folder_.Write("types.kec", "class CZMTrackPiece{ id 100 numberoflanes 2 tracklength 0, 20, 0 construct }\n");
  folder_.Write("loop.kec", "class CZMTrackPieceInstance{ id 1 trackpieceid 100 tracklaneto 0, 1, 0 }\n");
  const std::filesystem::path cars = std::filesystem::path(ZM_TEST_SAMPLE_SOURCES) / "data/cars/scripts";
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(cars)) {
    SCOPED_TRACE(entry.path().string());
    const ProgramRun run =
        folder_.Run(kTool, {"car", "types.kec", "loop.kec", entry.path().string(), "--frames", "2", "--every", "2"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("error"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("frame 2 car 1 piece 1"), std::string::npos) << run.out;
    ++read;
  }
  EXPECT_GE(read, 16);
}

// Script errors name the file as given on the command line would find it:
// an absolute path keeps its leading slash.
TEST_F(ZmToolCommandLineTest, TrackAndCarNameScriptsByTheirAbsolutePaths) {
  folder_.Write("types.kec", "class CZMTrackPiece{ id 100 numberoflanes 1 tracklength 0, 10, 0 construct }\n,\n");
  folder_.Write("loop.kec", "class CZMTrackPieceInstance{ id 1 trackpieceid 100 tracklaneto 0, 1, 0 }\n");
  folder_.Write("car.kec", "node carhandlingparam carh_topspeed, 1\n");
  const std::string types = folder_.Path("types.kec");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"track", "build", types, "loop.kec"},
        std::vector<std::string>{"car", types, "loop.kec", "car.kec", "--frames", "1"}}) {
    SCOPED_TRACE(args[0]);
    const ProgramRun run = folder_.Run(kTool, args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(FirstLine(run.err).substr(0, types.size() + 4), types + "(2) ") << run.err;
  }
}

// Two cars driven round a loop of straights: the printed frames follow the
// frame step and the lane change asked for; bad arguments are usage errors.
TEST_F(ZmToolCommandLineTest, CarDrivesCarsRoundARebuiltTrack) {
  folder_.Write("types.kec",
                "class CZMTrackPiece{ id 100 numberoflanes 4 numberofslices 4 trackangle 0, 0, 0\n"
                "  tracklength 0, 20, 0 trackradius 0, 0, 0 trackstartangle 0, 0, 0 construct }\n");
  std::string track;
  for (int id = 1; id <= 4; ++id) {
    track += "class CZMTrackPieceInstance{ id " + std::to_string(id) + " trackpieceid 100 tracklaneto 0, " +
             std::to_string(id % 4 + 1) + ", 0 }\n";
  }
  folder_.Write("loop.kec", track);
  folder_.Write("car.kec",
                "node carhandlingparam carh_acceleration, 0.1 carhandlingparam carh_drag, 0.01\n"
                "carhandlingparam carh_dragc, 0.01 carhandlingparam carh_topspeed, 3\n");
  ExpectCommandLineCases(
      folder_, kTool,
      {
          {{"car", "types.kec", "loop.kec"}, 2, "", "usage: zmtool car"},
          {{"car", "types.kec", "loop.kec", "car.kec", "--lane", "3:1"}, 2, "", "usage: zmtool car"},
          {{"car", "types.kec", "loop.kec", "car.kec", "--cars", "0"}, 2, "", "usage: zmtool car"},
          {{"car", "types.kec", "loop.kec", "car.kec", "--fast"}, 2, "", "zmtool car: unknown option '--fast'"},
          {{"car", "types.kec", "loop.kec", "nocar.kec"}, 2, "", "zmtool car: 'nocar.kec' is not a readable file"},
          {{"car", "types.kec", "loop.kec", "car.kec", "--laps", "0"}, 2, "", "usage: zmtool car"},
      });
  const std::vector<std::string> args = {"car", "types.kec", "loop.kec", "car.kec",  "--cars", "2",       "--throttle",
                                         "1,0", "--lane",    "2:1:1",    "--frames", "10",     "--every", "5"};
  const ProgramRun run = folder_.Run(kTool, args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Car 1 accelerates (0.1 a frame less drag: 0.4574 after 5 frames) and
  // moves towards lane 1 at 0.2 a frame from frame 2; at 0.6 it meets car 2,
  // which has no throttle, bounces back and settles in lane 0 again.
  for (const char* line : {"rebuild 1\n", "frame 5 car 1 piece 1 fraction 0.0698 lane 0.2000 speed 0.4574 state 0",
                           "frame 5 car 2 piece 1 fraction 0.0000 lane 1.0000 speed 0.0000 state 0",
                           "frame 10 car 1 piece 1 fraction 0.2491 lane 0.0000 speed 0.8867 state 0 height 0.0000\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
  EXPECT_EQ(folder_.Run(kTool, args).out, run.out);

  // Laps: the run stops once the car has two laps done, and each completed
  // lap prints with its time and the best so far.
  const ProgramRun laps =
      folder_.Run(kTool, {"car", "types.kec", "loop.kec", "car.kec", "--laps", "2", "--every", "100000"});
  ASSERT_EQ(laps.exitCode, 0) << laps.err;
  for (const char* line : {"car 1 lap 1 time ", "car 1 lap 2 time "}) {
    EXPECT_NE(laps.out.find(line), std::string::npos) << line << "\n" << laps.out;
  }
  EXPECT_EQ(laps.out.find("lap 3 "), std::string::npos) << laps.out;
}

// A save is normalised: values out of range come back as the game keeps
// them, and whatever a save may not hold is left out.
TEST_F(ZmToolCommandLineTest, KecSaveWritesTheStatusAsTheGameSavesIt) {
  folder_.Write("saves/odd.kec",
                "class CZMGameStatus{ MusicVolume 7 cheats 1, 0, 0, 0, 0, 0, 0, 0, 0, 5\n"
                " class CZMInfo{ }\n"
                " class CZMDataList{ name \"completed races\" datalist { 503, \"3V\", 2 } } }\n");
  const ProgramRun run = folder_.Run(kTool, {"kec", "--save", "saves/odd.kec"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out,
            "\n\nclass CZMGameStatus{\n\tunlocklevel 0, 1515017044\n\tGhostCar 0\n\tLaps 1\n\tPowerUps 1"
            "\n\tSoundStereo 1\n\tMusicVolume 1.0\n\tEffectsVolume 1.0\n\tWidescreen 0\n\tBrightness 1.0"
            "\n\tLayout 0, 0, 0, 0\n\tVibration 1, 1, 1, 1\n\tWarnings 1\n\tAutoSave 0\n\tLanguage 0"
            "\n\tcheats 1, 0, 0, 0, 0, 0, 0, 0, 0, 1"
            "\n\n\tclass CZMDataList{\n\t\tname \"completed races\"\n\t\tdatalist \n\t\t{ \n\t\t 503, \"3V\", 2"
            "\n\t\t \n\t\t} \n\t}\n}\n");
}

// Every object in link order, those under the top objects too, and no host
// address: two runs print the same text.
TEST_F(ZmToolCommandLineTest, KecWriteRoundTripsARoomsLights) {
  folder_.Write("scripts/lights.kec",
                "class CMAVODirectionalLight{ name \"sun\" Ambient 0.0, 0.0, 0.0 SceneLight 1 }\n"
                "class CMAVOPointLight{ name \"lamp\" Quadratic 0.00004 position 1.5, 0.0, 2.0 }\n"
                "class CMAVOPointLight{ name \"bulb\" }\n");
  const ProgramRun first = folder_.Run(kTool, {"kec", "--write", "scripts/lights.kec"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.out.find("\tmatrix 0.4854, -0.4998, -0.7174, 0.7174, 0.6967, 0.0, 0.4998, -0.5146, 0.6967\n"),
            std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("\tQuadratic 0.00004\n\tSceneLight 0\n\tposition 1.5000, 0.0, 2.0\n"), std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("\tname \"bulb\"\n"), std::string::npos);
  EXPECT_NE(first.out.find("\tLinear 1.0\n"), std::string::npos) << first.out;
  // What it writes reads back to the same text.
  folder_.Write("scripts/again.kec", first.out);
  const ProgramRun second = folder_.Run(kTool, {"kec", "--write", "scripts/again.kec"});
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.out, first.out);
}

// Scripts the fuzzer and the last review found, each ending at once with
// its lines and exit code: a dialog's list left open at the end of the
// script, reported at its line (kec/dialog-unclosed-list-at-eof-uaf.kec); a
// light panel inside a light, which wrote without end once inside a world
// (lighting/world-light-panel-zmtool-write-hang.kec: one line, exit 1; alone,
// lighting/light-panel-under-light-hang.kec, there is no world whose lights
// it writes, so it is written as it is); a megabyte of zero bytes, one
// line an error up to the hundredth.
TEST_F(ZmToolCommandLineTest, KecEndsHostileScriptsAtOnceWithTheirLines) {
  folder_.Write("scripts/dialog.kec", "class CMAVOCompDialog\nliststart 1,0,1");
  folder_.Write("scripts/panel.kec",
                "class CMAVOPointLight\n{\n    name \"lamp\"\n    class CZMTrackEditorLightPanel\n    {\n    }\n}\n");
  folder_.Write("scripts/world.kec",
                "class CZMWorld\n{\n    id 1\n    class CMAVOPointLight\n    {\n        name \"lamp\"\n"
                "        class CZMTrackEditorLightPanel\n        {\n        }\n    }\n}\n");
  folder_.Write("scripts/zeros.kec", std::string(1 << 20, '\0'));
  std::vector<std::string> zeros(CMAVOTokenCache::kMaxErrors, "zeros.kec(1) : error: Bad syntax, found ' instead.");
  zeros.push_back("zeros.kec(1) : error: too many errors, the rest of the script is not read");
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> err;
    const char* out;  // found in the output
  } cases[] = {
      {{"kec", "scripts/dialog.kec"},
       1,
       {"dialog.kec(2) : error: A listend before the end of the dialog, found 'liststart' token instead."},
       ""},
      {{"kec", "--write", "scripts/world.kec"},
       1,
       {"zmtool kec: cannot write 'world.kec': CMAVOPointLight \"lamp\" would be written inside itself"},
       ""},
      {{"kec", "--write", "scripts/panel.kec"}, 0, {}, "\n\tclass CZMTrackEditorLightPanel{"},
      {{"kec", "scripts/zeros.kec"}, 1, zeros, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ProgramRun run = folder_.Run(kTool, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    std::string expected;
    for (const std::string& line : c.err) expected += line + "\n";
    EXPECT_EQ(run.err, expected);
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
  }
}

// Every script of the sample disc's packs reads without a word as the game
// reads it, named as the game names it (the tool mounts the disc's packs):
// in a world with its node (the view cameras' node lines need it), a car's
// car and driver scripts under a car, a track's pieces under the track
// manager after the piece types the races read, the power-up tuning under
// its set-up object. The names come from the packs, so a script added to
// the disc is read too.
TEST_F(ZmToolCommandLineTest, KecReadsEveryScriptOfTheSampleDiscAsTheGameDoes) {
  const std::string disc = ZM_TEST_DISC;
  std::vector<std::string> scripts;
  for (const char* pack : {"DATA.PAK", "SCRIPTS.PAK"}) {
    const ProgramRun listed = folder_.Run(kTool, {"pak", "list", disc + "/" + pack});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    std::istringstream lines(listed.out);
    for (std::string offset, size, name, rest; lines >> offset >> size >> name && std::getline(lines, rest);) {
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".LZR") == 0) name.resize(name.size() - 4);
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".KEC") == 0) scripts.push_back(name);
    }
  }
  ASSERT_GT(scripts.size(), 60u);
  const std::string types = "DATA/TRACKS/SCRIPTS/PIECES.KEC";
  const struct {
    const char* folder;
    const char* under;
  } kParents[] = {{"DATA/CARS/SCRIPTS/", "CZMCar"},
                  {"DATA/DRIVERS/", "CZMCar"},
                  {"DATA/TRACKS/SCRIPTS/", "CZMTrackManager"},
                  {"SCRIPTS/INGAME/POWERUPS", "CZMPickUpGlobalSetup"}};
  std::vector<std::vector<std::string>> runs = {{"kec", "--root", disc}};
  for (const std::string& script : scripts) {
    const auto parent = std::find_if(std::begin(kParents), std::end(kParents),
                                     [&](const auto& p) { return script.rfind(p.folder, 0) == 0; });
    if (parent == std::end(kParents)) {
      runs.front().push_back(script);
      continue;
    }
    std::vector<std::string> run = {"kec", "--root", disc, "--under", parent->under};
    // The piece types come first, but for the files of types themselves
    // (the races' PIECES.KEC and the editor's EDITPIECES.KEC).
    const bool typesFile = script.size() >= 10 && script.compare(script.size() - 10, 10, "PIECES.KEC") == 0;
    if (parent->under == std::string("CZMTrackManager") && !typesFile) run.push_back(types);
    run.push_back(script);
    runs.push_back(run);
  }
  ASSERT_GT(runs.front().size(), 40u);
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args.back());
    const ProgramRun run = folder_.Run(kTool, args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("error"), std::string::npos) << run.err;
  }
}

TEST_F(ZmToolCommandLineTest, NifListsEveryObjectTheSameOnEveryRun) {
  NiRefPtr<NiStringExtraData> first = MAVO_NEW NiStringExtraData, last = MAVO_NEW NiStringExtraData;
  NiRefPtr<NiExtraData> middle = MAVO_NEW NiExtraData;
  first->SetValue("first", 6);
  last->SetValue("last", 5);
  first->SetNext(middle);
  middle->SetNext(last);
  WriteModel("chain.nif", {last, first});

  const ProgramRun run = folder_.Run(kTool, {"nif", "chain.nif"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const char* const expected[] = {
      "objects 3\nobject 0: NiStringExtraData\nobject 1: NiStringExtraData\nobject 2: NiExtraData\n",
      "top objects 2\ntop object 0: object 0, NiStringExtraData\n",
      "top object 1: object 1, NiStringExtraData\n",
  };
  for (const char* text : expected) EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
  EXPECT_EQ(run.out.find("0x"), std::string::npos) << run.out;
  EXPECT_EQ(folder_.Run(kTool, {"nif", "chain.nif"}).out, run.out);
}

// A model whose top objects share one object shows its strings once and
// refers to it after (nif/viewer-text-10mb-from-16kb.nif: 16 KB listed as
// 10 MB of text when each top object showed the shared property again).
TEST_F(ZmToolCommandLineTest, NifShowsASharedTopObjectOnce) {
  NiRefPtr<NiStringExtraData> shared = MAVO_NEW NiStringExtraData, other = MAVO_NEW NiStringExtraData;
  shared->SetValue("shared", 7);
  other->SetValue("other", 6);
  WriteModel("shared.nif", {shared, other, shared, shared});

  const ProgramRun run = folder_.Run(kTool, {"nif", "shared.nif"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string tops = run.out.substr(run.out.find("top objects"));
  const auto count = [&tops](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = tops.find(text); at != std::string::npos; at = tops.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("= shared"), 1u) << tops;
  EXPECT_EQ(count("= other"), 1u) << tops;
  EXPECT_NE(tops.find("top object 2: object 0, NiStringExtraData (shown at top object 0)\n"
                      "top object 3: object 0, NiStringExtraData (shown at top object 0)\n"),
            std::string::npos)
      << tops;
}

// Every subcommand that reads a file, given a folder, an empty file, a
// missing file and one whose reads fail: never an abort; the three that
// cannot be read fail with the path named, the empty one is judged as data
// (refused with a message, or taken).
TEST_F(ZmToolCommandLineTest, EverySubcommandThatReadsAFileFailsPolitely) {
  folder_.Write("empty.dat", "");
  const std::vector<std::vector<std::string>> commands = {
      {"pak", "list", "@"},
      {"pak", "extract", "@", "out"},
      {"kec", "@"},
      {"kec", "--save", "@"},
      {"nif", "@"},
      {"img", "@", "out.tga"},
      {"gen", "dsp", "@", "out.dsp"},
      {"gen", "dsp", "--decode", "@", "out.wav"},
      {"gen", "snd", "@", "snd"},
      {"gen", "img", "@", "out.tga"},
      {"gen", "font", "@", "out.fnt"},
      {"gen", "nif", "@", "out.nif"},
      {"card", "list", "@"},
      {"card", "cat", "@", "NAME"},
      {"track", "types", "@"},
      {"track", "build", "@", "@"},
      {"car", "@", "@", "@"},
  };
  struct Input {
    std::string path;
    bool readable;
  };
  // /proc/self/mem is a regular file whose first read fails, even for root.
  const std::vector<Input> inputs = {
      {"scripts", false}, {"empty.dat", true}, {"missing.dat", false}, {"/proc/self/mem", false}};
  for (const std::vector<std::string>& command : commands) {
    for (const Input& input : inputs) {
      std::vector<std::string> args = command;
      for (std::string& arg : args) {
        if (arg == "@") arg = input.path;
      }
      std::string shown;
      for (const std::string& arg : args) shown += " " + arg;
      SCOPED_TRACE(shown);
      const ProgramRun run = folder_.Run(kTool, args);
      if (input.readable) {
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << " " << run.err;
        if (run.exitCode != 0) {
          EXPECT_NE(run.err, "");
        }
      } else {
        // 1 for data; the script commands (kec, track, car) check their
        // files as arguments first and answer 2 as for any bad argument.
        EXPECT_TRUE(run.exitCode == 1 || run.exitCode == 2) << run.exitCode << " " << run.err;
        EXPECT_NE(run.err.find(input.path), std::string::npos) << run.err;
      }
    }
  }
}

// The description files the generators read hold at most 16 MiB: a larger
// one (a sparse file here) is refused as data, named, before it is read.
TEST_F(ZmToolCommandLineTest, DescriptionsPastTheirCapAreRefusedUnread) {
  folder_.Write("huge.txt", "");
  ASSERT_EQ(::truncate(folder_.Path("huge.txt").c_str(), (16 << 20) + 1), 0);
  const std::vector<std::vector<std::string>> commands = {
      {"gen", "snd", "huge.txt", "snd"},
      {"gen", "img", "huge.txt", "out.tga"},
      {"gen", "font", "huge.txt", "out.fnt"},
      {"gen", "nif", "huge.txt", "out.nif"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[1]);
    const ProgramRun run = folder_.Run(kTool, command);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("'huge.txt' is larger than 16777216 bytes"), std::string::npos) << run.err;
  }
}

// Every script the tools read is held to the cap of a script (64 MiB, the
// most text a memory card holds): a larger one (a sparse file here) is
// refused, named, before it is read; the track and car commands answer 2 as
// for any bad argument.
TEST_F(ZmToolCommandLineTest, ScriptsPastTheScriptCapAreRefusedUnread) {
  folder_.Write("huge.kec", "");
  ASSERT_EQ(::truncate(folder_.Path("huge.kec").c_str(), (off_t{64} << 20) + 1), 0);
  folder_.Write("types.kec", "class CZMTrackPiece{ id 100 numberoflanes 1 tracklength 0, 10, 0 construct }\n");
  const struct {
    std::vector<std::string> command;
    const char* what;
    int exitCode;
  } cases[] = {
      {{"kec", "huge.kec"}, "kec", 1},
      {{"kec", "--save", "huge.kec"}, "kec", 1},
      {{"track", "types", "huge.kec"}, "track", 2},
      {{"track", "build", "types.kec", "huge.kec"}, "track", 2},
      {{"car", "types.kec", "huge.kec", "types.kec"}, "car", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command[1]);
    const ProgramRun run = folder_.Run(kTool, c.command);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.err, std::string("zmtool ") + c.what + ": 'huge.kec' is larger than 67108864 bytes\n");
  }
}

// Packs the engine mounts although they are not laid out as the tool builds
// them: listed and extracted, with what the mount passes over mentioned.
TEST_F(ZmToolCommandLineTest, PakListsWhatTheEngineMounts) {
  const std::string pack = Pack({{"A.TXT", {'a'}}, {"B.TXT", {'b', 'b'}}});
  std::string slack = pack + std::string(20, '\xEE');
  const u32 dirLength = 2 * 64 + 20;
  for (int i = 0; i < 4; ++i) slack[8 + i] = char(dirLength >> (24 - 8 * i));
  folder_.Write("slack.pak", slack);
  folder_.Write("tail.pak", pack + std::string(100, 'x'));
  struct PakCase {
    const char* file;
    const char* note;
  };
  for (const PakCase& c : {PakCase{"slack.pak", "zmtool pak: 'slack.pak': ignoring the last 20 bytes of the directory"},
                           PakCase{"tail.pak", "zmtool pak: 'tail.pak': ignoring 100 bytes after the directory"}}) {
    SCOPED_TRACE(c.file);
    const ProgramRun listed = folder_.Run(kTool, {"pak", "list", c.file});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(FirstLine(listed.err).substr(0, std::strlen(c.note)), c.note);
    EXPECT_NE(listed.out.find("A.TXT"), std::string::npos);
    EXPECT_NE(listed.out.find("B.TXT"), std::string::npos);
    const std::string out = std::string("out-") + c.file;
    const ProgramRun extracted = folder_.Run(kTool, {"pak", "extract", c.file, out});
    EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
    std::ifstream b(folder_.Path(out + "/B.TXT"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(b), {}), "bb");
  }
}

// Tone specs played as notes: 440 Hz then 660 Hz, 16,000 samples each, and
// a rest, made into a music file and decoded back with --decode. Each half
// carries its own note at least 100 times stronger than the other's, the
// rest is silent, and the same spec gives the same bytes. Notes without
// samples, frequencies of 0 or less and a length that is not the notes' sum
// are refused with the file and line.
TEST_F(ZmToolCommandLineTest, GenDspPlaysNotesAndRestsInOrder) {
  folder_.Write("tune.tone",
                "wave sine\namplitude 10000\nrate 32000\nnote 440 16000\nnote 660 16000\nrest 8000\n"
                "length 40000 # the sum\n");
  std::string files[2];
  for (int run = 0; run < 2; ++run) {
    const std::string out = "tune" + std::to_string(run) + ".dsp";
    const ProgramRun made = folder_.Run(kTool, {"gen", "dsp", "tune.tone", out});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::ifstream in(folder_.Path(out), std::ios::binary);
    files[run].assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ(files[0], files[1]);
  const ProgramRun decoded = folder_.Run(kTool, {"gen", "dsp", "--decode", "tune0.dsp", "tune.wav"});
  ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
  std::ifstream in(folder_.Path("tune.wav"), std::ios::binary);
  const std::vector<u8> wav{std::istreambuf_iterator<char>(in), {}};
  std::vector<s16> samples;
  u32 rate = 0;
  std::string error;
  ASSERT_TRUE(HostWavReadMono16(wav, &samples, &rate, &error)) << error;
  EXPECT_EQ(rate, 32000u);
  ASSERT_GE(samples.size(), 40000u);
  const double first440 = zmtest::TonePower(samples, 1, 0, 0, 16000, 440, rate);
  const double first660 = zmtest::TonePower(samples, 1, 0, 0, 16000, 660, rate);
  const double second440 = zmtest::TonePower(samples, 1, 0, 16000, 32000, 440, rate);
  const double second660 = zmtest::TonePower(samples, 1, 0, 16000, 32000, 660, rate);
  EXPECT_GT(first440, 1e6);
  EXPECT_GT(second660, 1e6);
  EXPECT_GT(first440, 100 * first660);
  EXPECT_GT(second660, 100 * second440);
  // The rest is silent from the first 14-sample ADPCM frame wholly in it.
  for (std::size_t i = 32004; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0) << "the rest, sample " << i;
  // The notes fade in and out: no jump at the join.
  EXPECT_LT(std::abs(samples[16000] - samples[15999]), 1000);

  const std::string head = "wave sine\namplitude 100\nrate 32000\n";
  folder_.Write("no-samples.tone", head + "note 440\n");
  folder_.Write("zero.tone", head + "note 0 100\n");
  folder_.Write("negative.tone", head + "note 440 100\nnote -5 100\n");
  folder_.Write("rest.tone", head + "rest 0\n");
  folder_.Write("sum.tone", head + "length 300\nnote 440 100\nrest 100\n");
  ExpectCommandLineCases(
      folder_, kTool,
      {
          {{"gen", "dsp", "no-samples.tone", "x.dsp"},
           1,
           "",
           "no-samples.tone:4: 'note' needs a frequency and a number of samples"},
          {{"gen", "dsp", "zero.tone", "x.dsp"}, 1, "", "zero.tone:4: a note's frequency must be a number above 0"},
          {{"gen", "dsp", "negative.tone", "x.dsp"},
           1,
           "",
           "negative.tone:5: a note's frequency must be a number above 0"},
          {{"gen", "dsp", "rest.tone", "x.dsp"}, 1, "", "rest.tone:4: a rest's samples must be a whole number"},
          {{"gen", "dsp", "sum.tone", "x.dsp"},
           1,
           "",
           "sum.tone:4: length 300 differs from the notes' and rests' sum 200"},
      });
}

}  // namespace
