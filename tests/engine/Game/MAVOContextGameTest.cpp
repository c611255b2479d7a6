// The game context: its render stage brackets the frame (the wait before
// anything below it renders, the end of frame after), its display keywords
// and constants, and the frames it ends without cameras.
#include <gtest/gtest.h>

#include "NiMain/NiDevImageConverter.h"
#include "NiMain/NiSceneRegistration.h"
#include "engine/Game/mavocontextgame.h"
#include "engine/Game/mavogamecamera.h"
#include "platform/gx/GXHost.h"
#include "platform/os/os.h"
#include "platform/vi/VIHost.h"
#include "platform/vi/vi.h"
#include "tests/engine/Game/frame_test_support.h"

namespace {

using gametest::Calls;
using gametest::FrameTest;
using gametest::GameTest;
using gametest::Joined;

TEST_F(FrameTest, ContextWaitsBeforeItsChildrenRenderAndEndsTheFrameAfter) {
  Read(R"(class CMAVOContextGame{ name "c"
    class CTestDispatcher{ name "before" }
    class CMAVOGameWorld{ name "w" node
      class CMAVOGameCamera{ name "cam" background 0.5, 0.25, 1 clear 5 }
    }
    class CTestDispatcher{ name "after" }
  })");
  CMAVOKel* context = top->FindByName(CMAVOString("c"));
  ASSERT_NE(context, nullptr);
  context->RunStage2(MAVO_ALLSTAGES, 0);
  EXPECT_EQ(Joined(),
            "wait|before pre2|before post2|background 0.500000 0.250000 1.000000|clear 5|camera|after pre2|"
            "after post2|end|present");
  // The default stage-1 handlers switch themselves off on their first call.
  context->RunStage1(MAVO_ALLSTAGES, 0);
  EXPECT_EQ(context->GetEnableStage(), MAVO_PRESTAGE2 | MAVO_POSTSTAGE2);
}

TEST_F(FrameTest, EveryContextEndsAFrameInEveryWalkWithOrWithoutCameras) {
  Read(R"(class CMAVOContextGame{ name "a" } class CMAVOContextGame{ name "b" })");
  const u32 before = CMAVONDLInterface::Get()->frameCounter;
  top->RunStage2(MAVO_ALLSTAGES, 0);
  EXPECT_EQ(Joined(), "wait|end|present|wait|end|present");
  EXPECT_EQ(CMAVONDLInterface::Get()->frameCounter, before + 2);
  delete top->FindByName(CMAVOString("b"));
  Calls().clear();
  top->RunStage2(MAVO_ALLSTAGES, 0);
  EXPECT_EQ(Joined(), "wait|end|present");
}

TEST_F(FrameTest, ImageConvertorInstallsTheDevelopmentConverter) {
  NiImageConverter::SetDefault(MAVO_NEW NiImageConverter);
  ASSERT_EQ(dynamic_cast<NiDevImageConverter*>(NiImageConverter::GetDefault()), nullptr);
  Read(R"(class CMAVOContextGame{ imageconvertor })");
  EXPECT_NE(dynamic_cast<NiDevImageConverter*>(NiImageConverter::GetDefault()), nullptr);
}

// The renderer keyword over the console renderer on the host's graphics
// processor.
class ContextRenderer : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    OSInit();
    NiRegisterSceneClasses();
    HostVISetTvFormat(VI_NTSC);
  }
  void TearDown() override {
    GameTest::TearDown();
    CMAVONDLInterface* display = CMAVONDLInterface::Get();
    display->ReleaseRenderer(0, 0, 0);
    display->width = display->height = display->flags = 0;
    HostGXShutdown();
  }
};

TEST_F(ContextRenderer, RendererLineKeepsAnUnchangedModeAndReplacesAChangedOne) {
  CMAVONDLInterface* display = CMAVONDLInterface::Get();
  Read(R"(class CMAVOContextGame{ name "c" renderer 640, 480, sys_ntsc | r_zbuffer_24 alphasorter })");
  ASSERT_NE(display->renderer, nullptr);
  EXPECT_EQ(display->width, 640u);
  EXPECT_EQ(display->height, 480u);
  EXPECT_EQ(display->flags, 33u);
  ASSERT_NE(display->renderer->GetAccumulator(), nullptr);
  CMAVOKel* context = top->FindByName(CMAVOString("c"));
  // The same mode keeps the renderer and so its sorter.
  Read("renderer 640, 480, 33", context);
  ASSERT_NE(display->renderer, nullptr);
  EXPECT_NE(display->renderer->GetAccumulator(), nullptr);
  // Other flags alone make a new renderer, without a sorter until one is
  // asked for.
  Read("renderer 640, 480, sys_ntsc", context);
  ASSERT_NE(display->renderer, nullptr);
  EXPECT_EQ(display->flags, 1u);
  EXPECT_EQ(display->renderer->GetAccumulator(), nullptr);
  Read("texturesorter", context);
  EXPECT_NE(display->renderer->GetAccumulator(), nullptr);
  EXPECT_TRUE(gametest::ErrorLog.empty());
}

// A second renderer line while a world's camera of the first renderer
// exists (gui/renderer-switch-with-camera.kec): the old renderer's command
// pipe is gone, so the camera draws with the new one.
TEST_F(ContextRenderer, ACameraDrawsWithTheRendererThatReplacedItsOwn) {
  CMAVONDLInterface* display = CMAVONDLInterface::Get();
  Read(R"(class CMAVOContextGame { renderer 640, 480, 0 }
    class CMAVOGameWorld { name "w" node class CMAVOGameCamera { name "cam" } }
    class CMAVOContextGame { renderer 320, 240, 0 })");
  ASSERT_NE(display->renderer, nullptr);
  EXPECT_EQ(display->width, 320u);
  auto* camera = static_cast<CMAVOGameCamera*>(top->FindByName(CMAVOString("cam")));
  ASSERT_NE(camera, nullptr);
  // One draw of the camera (whole frames would wait for retraces this
  // fixture does not run).
  camera->Render();
  ASSERT_NE(camera->GetCamera(), nullptr);
  EXPECT_EQ(camera->GetCamera()->GetRenderer(), display->renderer.Get());
  EXPECT_TRUE(gametest::ErrorLog.empty());
}

}  // namespace
