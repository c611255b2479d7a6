// zmtool nif --render: the renderer's acceptance scene drawn by the tool
// is the picture the engine draws in this process with black clears; a file
// without a camera fails naming the file; the option combinations that make
// no sense are usage errors.
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "NiMain/NiDevImageConverter.h"
#include "NiMain/NiGeometryRegistration.h"
#include "NiMain/NiSceneRegistration.h"
#include "platform/dvd/DVDHost.h"
#include "platform/dvd/dvd.h"
#include "platform/gx/GXHost.h"
#include "platform/os/os.h"
#include "tests/NiConsoleRenderer/NiConsoleSceneSupport.h"
#include "tests/tools/CommandLineSupport.h"

namespace {

const std::string kNifTool = ZM_TEST_ZMTOOL;

// An RGB PNG file's bytes, rows top first; empty when it cannot be read.
std::vector<u8> ReadPngRgb(const std::string& path, u32* width, u32* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<u8> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  *width = image.width;
  *height = image.height;
  return rgb;
}

class ZmToolNifRender : public ::testing::Test {
 protected:
  void SetUp() override {
    OSInit();
    NiStream::RegisterObjectLoaders();
    NiRegisterSceneClasses();
    NiRegisterGeometryClasses();
    ASSERT_TRUE(scenetest::WriteScene(folder_.Path("scene.nif")));
    // A model file of one node: no camera.
    NiStream stream;
    stream.AddTopObject(MAVO_NEW NiNode);
    u8* buffer = nullptr;
    u32 size = 0;
    ASSERT_TRUE(stream.SaveMemory(buffer, size));
    folder_.Write("plain.nif", std::string(reinterpret_cast<const char*>(buffer), size));
    MAVOFree(buffer);
  }
  ProgramFolder folder_;
};

TEST_F(ZmToolNifRender, TheToolDrawsWhatTheEngineDraws) {
  const ProgramRun run = folder_.Run(kNifTool, {"nif", "scene.nif", "--render", "out.png"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("rendered 3 frames to out.png (640 x 480)"), std::string::npos) << run.out;
  u32 width = 0, height = 0;
  const std::vector<u8> tool = ReadPngRgb(folder_.Path("out.png"), &width, &height);
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 480u);

  HostDvdSetRoot(folder_.dir());
  DVDInit();
  NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter);
  const HostVIFrame here = scenetest::RenderFile("scene.nif", NiColor(0, 0, 0));
  NiImageConverter::SetDefault(nullptr);
  HostGXShutdown();
  EXPECT_TRUE(here.rgb == tool) << "the tool's picture differs from the engine's";
}

TEST_F(ZmToolNifRender, CamerasFramesAndUsage) {
  ExpectCommandLineCases(
      folder_, kNifTool,
      {
          // a file whose top objects hold no camera
          {{"nif", "plain.nif", "--render", "out.png"},
           1,
           "",
           "zmtool nif: 'plain.nif' has no camera among its top objects"},
          // --render goes without --resave; --frames and --data only with --render
          {{"nif", "scene.nif", "--render", "out.png", "--resave", "copy.nif"}, 2, "", "usage: zmtool nif"},
          {{"nif", "scene.nif", "--frames", "2"}, 2, "", "usage: zmtool nif"},
          {{"nif", "scene.nif", "--data", "."}, 2, "", "usage: zmtool nif"},
          {{"nif", "scene.nif", "--render", "out.png", "--frames", "0"}, 2, "", "usage: zmtool nif"},
          {{"nif", "scene.nif", "--render", "out.png", "--frames", "x"}, 2, "", "usage: zmtool nif"},
          {{"nif", "scene.nif", "--render"}, 2, "", "usage: zmtool nif"},
          {{"nif", "scene.nif", "--render", "one.png", "--frames", "1", "--data", "."},
           0,
           "rendered 1 frame to one.png",
           ""},
      });
}

}  // namespace
