// The screenshot writer: the header, a known 2 x 2 frame written bottom-up
// as blue, green, red, the first free number, number 99 written over, and
// nothing without a debug folder.
#include "game/core/ZMScreenshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "NiMain/NiPixelData.h"
#include "engine/Game/mavokelgame.h"
#include "tests/game/core/raceflow_test_support.h"

namespace {

class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    raceflowtest::Root();
    // The test name in the path keeps the tests of this fixture out of each other's folders.
    folder = std::filesystem::temp_directory_path() /
             ("zm_screenshots_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Files left by an aborted run would shift the first free number.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    MAVOSetDebugOutputFolder(folder.c_str());
  }
  void TearDown() override {
    // Cleared before the folder goes, so no later code is pointed at a deleted path.
    MAVOSetDebugOutputFolder(nullptr);
    std::filesystem::remove_all(folder);
  }
  // A missing file gives an empty vector, so a size or content check fails instead of the read.
  std::vector<u8> FileBytes(s32 n) {
    std::ifstream in(folder / ("screenshot_" + std::to_string(n) + ".tga"), std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Writes a single byte, which makes a placeholder easy to tell from a real picture.
  void Touch(s32 n) { std::ofstream(folder / ("screenshot_" + std::to_string(n) + ".tga")) << "x"; }

  std::filesystem::path folder;
};

// A 2 x 2 picture: top row (1,2,3) (4,5,6), bottom row (7,8,9) (10,11,12),
// alpha 255.
NiRefPtr<NiPixelData> KnownFrame(u32 width = 2, u32 height = 2) {
  NiRefPtr<NiPixelData> picture = MAVO_NEW NiPixelData(width, height, NiPixelFormatDesc::RGBA32, 1);
  u8* p = picture->GetPixels();
  for (u32 i = 0; i < width * height; ++i) {
    // Pixel i gets 3i+1, 3i+2 and 3i+3, so every colour byte of the 2 x 2 frame is different and
    // any swap shows. Larger frames wrap at 256.
    p[4 * i + 0] = static_cast<u8>(3 * i + 1);
    p[4 * i + 1] = static_cast<u8>(3 * i + 2);
    p[4 * i + 2] = static_cast<u8>(3 * i + 3);
    p[4 * i + 3] = 255;
  }
  return picture;
}

TEST_F(ScreenshotTest, AKnownFrameIsWrittenBottomUpAsBlueGreenRed) {
  ASSERT_EQ(ZMWriteScreenshot(KnownFrame()), 0);
  // The first 18 bytes are the header, with 24 bits per pixel at offset 16. Pixel data starts with
  // 9, 8, 7: the bottom left pixel (7,8,9) reversed, its alpha dropped.
  const std::vector<u8> want = {0, 0,  2, 0, 0, 0, 0,  0,  0,  0, 0, 0, 2, 0, 2,
                                0, 24, 0, 9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4};
  EXPECT_EQ(FileBytes(0), want);

  // A 640 x 480 frame: its size at offsets 12 to 15.
  ASSERT_EQ(ZMWriteScreenshot(KnownFrame(640, 480)), 1);
  const std::vector<u8> big = FileBytes(1);
  ASSERT_EQ(big.size(), 18u + 640u * 480u * 3u);
  // Low byte first: 640 is 0x0280 and 480 is 0x01E0.
  EXPECT_EQ(big[12], 0x80);
  EXPECT_EQ(big[13], 0x02);
  EXPECT_EQ(big[14], 0xE0);
  EXPECT_EQ(big[15], 0x01);
}

TEST_F(ScreenshotTest, TheFirstFreeNumberIsTakenAndNinetyNineIsWrittenOver) {
  for (s32 n = 0; n < 5; ++n) Touch(n);
  EXPECT_EQ(ZMWriteScreenshot(KnownFrame()), 5);
  // Starts at 6 because the call above has just created number 5.
  for (s32 n = 6; n < 100; ++n) Touch(n);
  EXPECT_EQ(ZMWriteScreenshot(KnownFrame()), 99);
  // 18 header bytes plus 4 pixels of 3 bytes; the placeholder had one byte, so it was replaced.
  EXPECT_EQ(FileBytes(99).size(), 18u + 12u);
  EXPECT_FALSE(std::filesystem::exists(folder / "screenshot_100.tga"));
}

TEST_F(ScreenshotTest, NothingWithoutADebugFolderOrAPicture) {
  EXPECT_EQ(ZMWriteScreenshot(nullptr), -1);
  MAVOSetDebugOutputFolder(nullptr);
  EXPECT_EQ(ZMWriteScreenshot(KnownFrame()), -1);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
