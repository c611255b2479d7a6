// The developer plugins in the program: scene scripts run headless through
// the console renderer, the pads played from a pad script. A camera flown
// forward by the d-pad sees a square grow as its distance says; a camera
// with a look-at sees an off-axis model at the screen centre; the overlay
// darkens a white view to half grey and draws its grid and tiny text. Each
// frame is compared with its golden picture and probed where the geometry
// puts things; in release a second run gives the same bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gx/GXEfb.h"
#include "tests/engine/Game/scene_test_support.h"
#include "tests/platform/gx/GXGolden.h"
#include "tests/support/ProgramWalk.h"
#include "tests/tools/CommandLineSupport.h"
#include "tools/gen/ZMGenFont.h"
#include "tools/gen/ZMGenImage.h"

namespace {

const std::string kPluginSceneProgram = ZM_TEST_ZARMINDALE;

// The tiny font as the sample disc has it, drawn from its spec.
std::string PluginSceneTinyFont() {
  const std::string path = ZM_TEST_SOURCE_DIR "/data/sample/data/asciitiny.img";
  std::string spec;
  ZMGenImage image;
  std::string error;
  if (!ZMGenReadText(path, &spec) || !ZMGenParseImage(path, spec, &image, &error)) return "";
  const std::vector<uint8_t> tga = ZMGenTga(image);
  return std::string(tga.begin(), tga.end());
}

struct PluginSceneProbe {
  u32 x, y;
  int r, g, b;
  const char* what;
};

::testing::AssertionResult PluginSceneNear(const RefImage& image, const PluginSceneProbe& p) {
  const u32 c = image.color[std::size_t(p.y) * image.width + p.x];
  const int r = int(GXRed(c)), g = int(GXGreen(c)), b = int(GXBlue(c));
  if (std::abs(r - p.r) <= 24 && std::abs(g - p.g) <= 24 && std::abs(b - p.b) <= 24) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << p.what << ": pixel (" << p.x << ", " << p.y << ") is " << r << ", " << g
                                       << ", " << b;
}

class DeveloperPluginScene : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string square = gametest::SquareNIF();
    const std::string font = PluginSceneTinyFont();
    ASSERT_FALSE(square.empty());
    ASSERT_FALSE(font.empty());
    folder_.Write("disc/square.nif", square);
    folder_.Write("disc/data/asciitiny.tga", font);
  }
  // Runs the scene as a walk for `frames` frames and answers its last
  // frame (in release both runs' frames are the same bytes).
  RefImage Run(const std::string& script, u32 frames, const std::string& pads = "") {
    zmtest::Walk walk;
    walk.program = kPluginSceneProgram;
    walk.name = "out";
    walk.args = zmtest::WriteScene(folder_, "scene.kec", script);
    if (!pads.empty()) {
      folder_.Write("pads.pad", pads);
      walk.args.insert(walk.args.end(), {"--pad-script", "pads.pad"});
    }
    walk.frames = frames;
    walk.probed = {frames - 1};
    walk.card = false;
    walk.sanitizers = true;
    zmtest::WalkRuns runs = zmtest::RunWalk(folder_, walk);
    return runs.Image(frames - 1);
  }
  ProgramFolder folder_;
};

// The world and its model: models come through the resource manager.
constexpr char kPluginSceneHead[] = R"(
class CMAVOResourceManager{ }
class CMAVOContextGame{ renderer 640, 480, 0 imageconvertor alphasorter
  class CMAVOGameWorld{ node
)";

TEST_F(DeveloperPluginScene, DPadUpFliesTheCameraTowardsTheSquare) {
  // d-pad up held for reads 10 to 39 (after the first frames, whose steps
  // count the script's loading): thirty frames of one unit each, so
  // the square 100 ahead is 70 away. Its half side 10 spans 10 / (0.25 x
  // 70) of the half width, 183 pixels: x 137 to 503, y 57 to 423.
  const RefImage image = Run(std::string(kPluginSceneHead) + R"(
    class CMAVOKelGame{ nif "square.nif" position 0, 100, 0 dynamic update }
    class CMAVOGameCamera{ background 1, 0, 0 dynamic update class CMAVOPluginFreeFlight{ padmove } }
    update
  }
}
)",
                             48, "10 0 up\n40 0\n");
  ASSERT_EQ(image.width, 640u);
  ExpectMatchesGolden("plugin_freeflight", image);
  const PluginSceneProbe probes[] = {
      {320, 240, 0, 255, 0, "centre"},
      {145, 65, 0, 255, 0, "near the top-left corner"},
      {495, 415, 0, 255, 0, "near the bottom-right corner"},
      {130, 240, 255, 0, 0, "left of the square"},
      {510, 240, 255, 0, 0, "right of it"},
      {320, 50, 255, 0, 0, "above it"},
      {320, 430, 255, 0, 0, "below it"},
  };
  for (const PluginSceneProbe& p : probes) EXPECT_TRUE(PluginSceneNear(image, p));
}

TEST_F(DeveloperPluginScene, LookAtCentresAnOffAxisModel) {
  // The model sits up and to the right; the camera at the origin turns to
  // it, so it shows at the centre, a 20-unit square seen from about 117
  // units away: roughly 60 pixels across.
  const RefImage image = Run(std::string(kPluginSceneHead) + R"(
    class CMAVOKelGame{ name "model" nif "square.nif" position 60, 100, 0 dynamic update }
    class CMAVOGameCamera{ background 1, 0, 0 dynamic update class CMAVOPluginLookAt{ target "model" } }
    update
  }
}
)",
                             8);
  ASSERT_EQ(image.width, 640u);
  ExpectMatchesGolden("plugin_lookat", image);
  const PluginSceneProbe probes[] = {
      {320, 240, 0, 255, 0, "centre"},
      {300, 240, 0, 255, 0, "left of the centre"},
      {320, 220, 0, 255, 0, "above the centre"},
      {200, 240, 255, 0, 0, "well left"},
      {560, 240, 255, 0, 0, "where the model lay straight ahead"},
  };
  for (const PluginSceneProbe& p : probes) EXPECT_TRUE(PluginSceneNear(image, p));
}

TEST_F(DeveloperPluginScene, OverlayDarkensTheViewAndDrawsGridAndText) {
  const RefImage image = Run(std::string(kPluginSceneHead) + R"(
    class CMAVOGameCamera{ background 1, 1, 1 update }
    update
  }
  class CMAVOPluginPerformance{ enablestage prestage2 backgroundpoly 1, 0.5 }
}
)",
                             5);
  ASSERT_EQ(image.width, 640u);
  // The memory line's figures follow every allocation the program makes:
  // its rows are left out of the golden (painted black), the rest is exact.
  RefImage masked = image;
  for (u32 y = 100; y < 120; ++y) {
    for (u32 x = 0; x < masked.width; ++x) masked.color[std::size_t(y) * masked.width + x] = GXPackRGBA(0, 0, 0, 255);
  }
  ExpectMatchesGolden("plugin_overlay", masked);
  // The fifth frame: the text set in the fourth, the histogram still empty
  // (its first sample comes on the sixth). The background halves the
  // white; the first grid line spans y 0.13-0.1325 of the height (rows 416
  // and 417 from the top), x 0.05-0.35 (32-224). 'F' of "FPS" stands at
  // x 32 from row 68 (the renderer puts a screen rectangle's top one row
  // above its pixel value, and the display copy's vertical filter spreads
  // a one-row bar over its neighbours): the stem x 32 through rows 69-73,
  // the top bar and the middle bar (x 32-35, row 71) at about 3/4 white.
  const PluginSceneProbe probes[] = {
      {600, 20, 128, 128, 128, "the background: white at half"},
      {100, 417, 32, 224, 32, "the first grid line (softened by the copy filter)"},
      {100, 410, 128, 128, 128, "between the grid lines"},
      {240, 417, 128, 128, 128, "right of the grid"},
      {32, 70, 255, 255, 255, "'F' stem"},
      {32, 73, 255, 255, 255, "'F' stem, lower"},
      {34, 71, 192, 192, 192, "'F' middle bar"},
      {36, 71, 128, 128, 128, "past the middle bar"},
      {34, 73, 128, 128, 128, "beside the stem"},
      {31, 71, 128, 128, 128, "left of the stem"},
      {37, 70, 128, 128, 128, "the gap before the next cell"},
  };
  for (const PluginSceneProbe& p : probes) EXPECT_TRUE(PluginSceneNear(image, p));
}

}  // namespace
