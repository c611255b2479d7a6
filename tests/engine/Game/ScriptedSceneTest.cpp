// A scripted scene on screen: the program compiles a scene script (a game
// context holding a world with a vertex-coloured model and game cameras)
// and renders it headless through the console renderer and the host
// graphics processor; the dumped frames show the cameras' backgrounds and
// the model where the camera's frustum puts it.
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/Game/scene_test_support.h"
#include "tests/support/ProgramWalk.h"
#include "tests/tools/CommandLineSupport.h"

namespace {

const std::string kProgram = ZM_TEST_ZARMINDALE;

struct Image {
  u32 width = 0;
  u32 height = 0;
  std::vector<u8> rgb;
  std::vector<u8> bytes;  // the file as written
};

bool ReadPng(const std::string& path, Image* image) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  volatile bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    image->width = png_get_image_width(png, info);
    image->height = png_get_image_height(png, info);
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8) {
      image->rgb.resize(std::size_t(image->width) * image->height * 3);
      for (u32 y = 0; y < image->height; ++y) {
        png_read_row(png, image->rgb.data() + std::size_t(y) * image->width * 3, nullptr);
      }
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fseek(file, 0, SEEK_END);
  image->bytes.resize(std::size_t(std::ftell(file)));
  std::fseek(file, 0, SEEK_SET);
  ok = ok && std::fread(image->bytes.data(), 1, image->bytes.size(), file) == image->bytes.size();
  std::fclose(file);
  return ok;
}

// Whether the pixel is within a few steps of the colour (the Y'CbCr round
// trip of the frame buffer blurs colours a little).
::testing::AssertionResult Near(const Image& image, u32 x, u32 y, int r, int g, int b) {
  const u8* p = &image.rgb[(std::size_t(y) * image.width + x) * 3];
  if (std::abs(p[0] - r) <= 24 && std::abs(p[1] - g) <= 24 && std::abs(p[2] - b) <= 24) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(p[0]) << ", " << int(p[1])
                                       << ", " << int(p[2]);
}

class ScriptedScene : public ::testing::Test {
 protected:
  // Runs the scene script for 8 frames as a walk named `out` and reads the
  // last frame (of its first run).
  Image Run(const std::string& script, const std::string& out) {
    zmtest::Walk walk;
    walk.program = kProgram;
    walk.name = out;
    walk.args = zmtest::WriteScene(folder_, "scene.kec", script);
    walk.frames = 8;
    walk.probed = {7};
    walk.card = false;
    walk.sanitizers = true;
    const zmtest::WalkRuns runs = zmtest::RunWalk(folder_, walk);
    Image image;
    EXPECT_TRUE(ReadPng(runs.FramePath(7), &image)) << (runs.runs.empty() ? "" : runs.runs.front().err);
    return image;
  }
  ProgramFolder folder_;
};

TEST_F(ScriptedScene, ModelShowsInsideItsFrustumRectangleOverTheBackground) {
  const std::string nif = gametest::SquareNIF();
  ASSERT_FALSE(nif.empty());
  folder_.Write("disc/square.nif", nif);
  // The square, 100 units ahead of the camera, spans 10 / 25 of the half
  // width (frustum 0.25 at distance 1) and 10 / 18.75 of the half height:
  // x 192 to 448, y 112 to 368 on a 640 x 480 screen.
  // Models come through the resource manager, which the start-up script
  // makes in the full game.
  const std::string script = R"(
class CMAVOResourceManager{ }
class CMAVOContextGame{ renderer 640, 480, 0 imageconvertor alphasorter
  class CMAVOGameWorld{ node
    class CMAVOKelGame{ nif "square.nif" position 0, 100, 0 dynamic update }
    class CMAVOGameCamera{ background 1, 0, 0 update }
    update
  }
}
)";
  const Image first = Run(script, "out1");
  ASSERT_EQ(first.width, 640u);
  ASSERT_EQ(first.height, 480u);
  for (auto [x, y] : {std::pair{10u, 10u}, {630u, 470u}, {180u, 240u}, {460u, 240u}, {320u, 100u}, {320u, 380u}}) {
    EXPECT_TRUE(Near(first, x, y, 255, 0, 0));
  }
  for (auto [x, y] : {std::pair{320u, 240u}, {200u, 120u}, {440u, 360u}, {200u, 360u}, {440u, 120u}}) {
    EXPECT_TRUE(Near(first, x, y, 0, 255, 0));
  }
  const Image second = Run(script, "out2");
  EXPECT_TRUE(first.bytes == second.bytes);
}

TEST_F(ScriptedScene, TwoCamerasClearTheirHalvesInTheirOwnColours) {
  const Image image = Run(R"(
class CMAVOContextGame{ renderer 640, 480, 0 alphasorter
  class CMAVOGameWorld{ node
    class CMAVOGameCamera{ viewport 0, 0.5, 1, 0 background 0, 0, 1 update }
    class CMAVOGameCamera{ viewport 0.5, 1, 1, 0 background 1, 1, 0 update }
  }
}
)",
                          "out");
  ASSERT_EQ(image.width, 640u);
  for (u32 y : {10u, 240u, 470u}) {
    EXPECT_TRUE(Near(image, 10, y, 0, 0, 255));
    EXPECT_TRUE(Near(image, 310, y, 0, 0, 255));
    EXPECT_TRUE(Near(image, 330, y, 255, 255, 0));
    EXPECT_TRUE(Near(image, 630, y, 255, 255, 0));
  }
}

TEST_F(ScriptedScene, ScriptThatCannotBeOpenedOrHasErrorsStopsTheStart) {
  struct Case {
    const char* file;
    const char* text;  // null: the file is not there
    const char* says;
  };
  const Case cases[] = {
      {"missing.kec", nullptr, "zarmindale: script 'missing.kec' cannot be opened"},
      {"broken.kec", "class CMAVOContextGame{ }\nclass CMAVONoSuchClass{ }\n",
       "zarmindale: script 'broken.kec' has 1 error(s)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (c.text != nullptr) folder_.Write(std::string("disc/") + c.file, c.text);
    folder_.Write("disc/readme.txt", "data");
    const ProgramRun run =
        folder_.Run(kProgram, {"--headless", "--data", "disc", "--script", c.file, "--dump-frames", "out"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // No frame was run.
    EXPECT_FALSE(std::filesystem::exists(folder_.Path("out/frame_000000.png")));
  }
}

}  // namespace
