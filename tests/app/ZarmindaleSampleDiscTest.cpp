// The sample disc the build makes from data/sample: made the same way twice
// it is the same bytes, its packs hold the expected entries, every script
// on it reads without an error, and the program boots on it headless with a
// clean log to the title page of the front end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/CommandLineSupport.h"

namespace {

namespace fs = std::filesystem;

const std::string kSampleDiscProgram = ZM_TEST_ZARMINDALE;
const std::string kSampleDiscTool = ZM_TEST_ZMTOOL;
const std::string kSampleDisc = ZM_TEST_DISC;
const std::string kSampleSources = ZM_TEST_SAMPLE_SOURCES;

std::string SampleDiscRead(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file under `root`, by its path relative to it, sorted.
std::vector<std::string> SampleDiscFiles(const fs::path& root) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The lines of `text` holding any of `parts`.
std::vector<std::string> SampleDiscLinesWith(const std::string& text, const std::vector<std::string>& parts) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    for (const std::string& part : parts) {
      if (line.find(part) != std::string::npos) {
        found.push_back(line);
        break;
      }
    }
  }
  return found;
}

ProgramRun SampleDiscBuild(const ProgramFolder& folder, const std::string& name) {
  return folder.Run(ZM_TEST_CMAKE, {"-DZMTOOL=" + kSampleDiscTool, "-DSOURCE=" + kSampleSources,
                                    "-DSTAGING=" + folder.Path(name + "-staging"), "-DDISC=" + folder.Path(name),
                                    "-P", ZM_TEST_DISC_SCRIPT});
}

TEST(ZarmindaleSampleDiscTest, MadeTwiceItIsTheSameBytesAsTheBuildsDisc) {
  ProgramFolder folder;
  for (const char* name : {"first", "second"}) {
    const ProgramRun run = SampleDiscBuild(folder, name);
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  const std::vector<std::string> files = SampleDiscFiles(kSampleDisc);
  EXPECT_EQ(files, (std::vector<std::string>{"DATA.PAK", "SCRIPTS.PAK", "banner.tpl", "icon.tpl", "opening.bnr"}));
  EXPECT_EQ(SampleDiscFiles(folder.Path("first")), files);
  for (const std::string& file : files) {
    const std::string bytes = SampleDiscRead(fs::path(kSampleDisc) / file);
    EXPECT_EQ(SampleDiscRead(fs::path(folder.Path("first")) / file), bytes) << file;
    EXPECT_EQ(SampleDiscRead(fs::path(folder.Path("second")) / file), bytes) << file;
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
        "SCRIPTS/GUI/BUTTON_LOCKED.KEC.LZR", "SCRIPTS/GUI/LANGUAGE.KEC.LZR",
        "SCRIPTS/GUI/FRONT_END.KEC.LZR"}},
      {"DATA.PAK",
       {"DATA/CARS/SCRIPTS/CAR1.KEC.LZR", "DATA/CARS/SCRIPTS/CAR2.KEC.LZR", "DATA/CARS/MODELS/CARS.NIF.LZR",
        "DATA/CARS/MODELS/MOTORS.NIF.LZR", "DATA/GUI/IMAGE/PARTSYS.TGA.LZR",
        "DATA/GUI/IMAGE/PADLOCK.TGA.LZR", "DATA/GUI/IMAGE/ROOM1.TGA.LZR", "DATA/GUI/IMAGE/ROOM2.TGA.LZR",
        "DATA/GUI/IMAGE/TRACK101.TGA.LZR", "DATA/GUI/IMAGE/TRACK204.TGA.LZR"}},
  };
  for (const Case& c : cases) {
    const ProgramRun run = folder.Run(kSampleDiscTool, {"pak", "list", kSampleDisc + "/" + c.pack});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const std::string& name : c.names) {
      EXPECT_NE(run.out.find("  " + name + "  "), std::string::npos) << c.pack << " lacks " << name << "\n" << run.out;
    }
    for (const std::string& line : SampleDiscLinesWith(run.out, {"/"})) {
      const std::string name = line.substr(0, line.find("  (")).substr(line.find_last_of(' ', line.find("  (") - 1) + 1);
      EXPECT_LE(name.size(), 55u) << name;
      EXPECT_EQ(name.find_first_of("abcdefghijklmnopqrstuvwxyz\\"), std::string::npos) << name;
    }
  }
}

TEST(ZarmindaleSampleDiscTest, EverySampleScriptReadsWithEveryClassTheProgramRegisters) {
  ProgramFolder folder;
  std::vector<std::string> args = {"kec", "--root", kSampleSources};
  for (const std::string& file : SampleDiscFiles(kSampleSources)) {
    if (fs::path(file).extension() == ".kec") args.push_back(kSampleSources + "/" + file);
  }
  ASSERT_GT(args.size(), 8u);
  const ProgramRun run = folder.Run(kSampleDiscTool, args);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(SampleDiscLinesWith(run.out + run.err, {"error", "rror:"}), std::vector<std::string>{}) << run.err;
}

TEST(ZarmindaleSampleDiscTest, TheProgramBootsOnTheDiscWithACleanLog) {
  ProgramFolder folder;
  const ProgramRun run = folder.Run(kSampleDiscProgram, {"--headless", "--data", kSampleDisc, "--card",
                                                         folder.Path("card"), "--frames", "12"});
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
  for (const char* dir : {"one", "two"}) {
    // Of the 30 frames only the listed ones are written.
    const ProgramRun run = folder.Run(kSampleDiscProgram, {"--headless", "--data", kSampleDisc, "--card",
                                                           folder.Path(std::string("card-") + dir), "--frames", "30",
                                                           "--dump-frames", folder.Path(dir), "--dump-at", "2,0"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(SampleDiscFiles(folder.Path(dir)), (std::vector<std::string>{"frame_000000.png", "frame_000002.png"}));
  }
  for (const char* frame : {"frame_000000.png", "frame_000002.png"}) {
    EXPECT_EQ(SampleDiscRead(fs::path(folder.Path("one")) / frame), SampleDiscRead(fs::path(folder.Path("two")) / frame))
        << frame;
  }
  ExpectCommandLineCases(folder, kSampleDiscProgram,
                         {
                             {{"--headless", "--data", kSampleDisc, "--dump-at", "1"}, 2, "",
                              "zarmindale: --dump-at needs --dump-frames"},
                             {{"--dump-frames", "d", "--dump-at", "1,x"}, 2, "",
                              "zarmindale: --dump-at '1,x' is not a list of whole numbers separated by commas"},
                             {{"--dump-frames", "d", "--dump-at", "1,,2"}, 2, "",
                              "zarmindale: --dump-at '1,,2' is not a list of whole numbers separated by commas"},
                             {{"--dump-frames", "d", "--dump-at", "-3"}, 2, "",
                              "zarmindale: --dump-at '-3' is not a list of whole numbers separated by commas"},
                         });
}

// The pages a walk showed, in order, from the GUI trace.
std::vector<std::string> SampleDiscPagesShown(const std::string& out) {
  std::vector<std::string> pages;
  for (const std::string& line : SampleDiscLinesWith(out, {"gui page shown "})) {
    if (line.rfind("gui page shown ", 0) == 0) pages.push_back(line.substr(15));
  }
  return pages;
}

TEST(ZarmindaleSampleDiscTest, ThePadWalksFromTheTitleToTheBoxSetPageWithACleanLogAndTheSameFramesTwice) {
  ProgramFolder folder;
  const std::string pads = kSampleSources + "/../../tests/app/stage1.pad";
  const std::vector<std::string> frames = {"frame_000140.png", "frame_000260.png", "frame_000320.png",
                                           "frame_000399.png"};
  for (const char* dir : {"one", "two"}) {
    const ProgramRun run = folder.Run(
        kSampleDiscProgram, {"--headless", "--data", kSampleDisc, "--card", folder.Path(std::string("card-") + dir),
                             "--pad-script", pads, "--trace-gui", "--dump-frames", folder.Path(dir), "--dump-at",
                             "140,260,320,399", "--frames", "400"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(SampleDiscPagesShown(run.out),
              (std::vector<std::string>{"\"front_page\"", "\"main_page\"", "\"gamemode_page\"", "\"voltage_page\"",
                                        "\"boxset_page\""}))
        << run.out;
    EXPECT_EQ(SampleDiscLinesWith(run.out + run.err,
                                  {"error", "not found", "No object", "Unknown class", "missing", "PANIC", "Panic"}),
              std::vector<std::string>{})
        << run.err;
    EXPECT_EQ(SampleDiscFiles(folder.Path(dir)), frames);
  }
  for (const std::string& frame : frames) {
    EXPECT_EQ(SampleDiscRead(fs::path(folder.Path("one")) / frame), SampleDiscRead(fs::path(folder.Path("two")) / frame))
        << frame;
  }
}

}  // namespace
