// The game camera: what a camera made inside a world gets, fitting the
// frustum to the viewport over fit axis, display and pixel ratio, the near
// clamp, what the render stage clears and draws, the inert cameras, and the
// write-back that reads back into the same camera.
#include <gtest/gtest.h>

#include "engine/Game/mavogamecamera.h"
#include "tests/engine/Game/frame_test_support.h"

namespace {

using gametest::Calls;
using gametest::FrameTest;
using gametest::Joined;

// Compares with the small tolerance of EXPECT_FLOAT_EQ because fitted extents are computed.
// Initialisers list left, right, top, bottom, near and far, in that order.
void ExpectFrustum(const NiCameraFrustum& f, const NiCameraFrustum& expected) {
  EXPECT_FLOAT_EQ(f.m_fLeft, expected.m_fLeft);
  EXPECT_FLOAT_EQ(f.m_fRight, expected.m_fRight);
  EXPECT_FLOAT_EQ(f.m_fTop, expected.m_fTop);
  EXPECT_FLOAT_EQ(f.m_fBottom, expected.m_fBottom);
  EXPECT_FLOAT_EQ(f.m_fNear, expected.m_fNear);
  EXPECT_FLOAT_EQ(f.m_fFar, expected.m_fFar);
}

// Adds a helper that builds one world and one camera per call. Tests that call it in a loop delete
// the world each time, so the fixed names stay unique.
class CameraTest : public FrameTest {
 protected:
  // A world "w" holding a camera "cam" with the given lines.
  CMAVOGameCamera* MakeCamera(const std::string& lines) {
    // The extra lines run in the order given, after the camera has been created inside a world
    // that already has its node. That order matters for keywords such as pixelratiox.
    Read(R"(class CMAVOGameWorld{ name "w" node class CMAVOGameCamera{ name "cam" )" + lines + " } }");
    return Named<CMAVOGameCamera>("cam");
  }
};

TEST_F(CameraTest, CameraInsideAWorldHangsItsEngineCameraUnderItsNode) {
  CMAVOGameCamera* camera = MakeCamera("");
  CMAVOGameWorld* world = Named<CMAVOGameWorld>("w");
  ASSERT_NE(camera->GetCamera(), nullptr);
  // The default extents have the 4:3 shape of the display: 0.1875 / 0.25 is 0.75, the same as 480
  // / 640.
  ExpectFrustum(camera->GetCamera()->GetViewFrustum(), {-0.25f, 0.25f, 0.1875f, -0.1875f, 10.0f, 3500.0f});
  EXPECT_EQ(camera->GetCamera()->GetViewPort(), NiRect(0.0f, 1.0f, 1.0f, 0.0f));
  const NiMatrix3& rotation = camera->GetCamera()->GetRotate();
  // The columns are the y, z and x axes, so the engine camera is turned relative to its node
  // instead of sharing the node's axes.
  EXPECT_EQ(rotation.GetColumn(0), NiPoint3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(rotation.GetColumn(1), NiPoint3(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(rotation.GetColumn(2), NiPoint3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(camera->GetCamera()->GetParent(), camera->GetNode());
  EXPECT_EQ(camera->GetNode()->GetParent(), world->GetNode());
  EXPECT_EQ(camera->GetCamera()->GetScene(), world->GetNode());
  EXPECT_EQ(camera->GetCamera()->GetRenderer(), CMAVONDLInterface::Get()->renderer);
  // Only the stage before the children's rendering is enabled, so the camera does its drawing
  // there.
  EXPECT_EQ(camera->GetEnableStage(), MAVO_PRESTAGE2);
  EXPECT_EQ(camera->GetClearFlags(), 7);
  EXPECT_EQ(camera->GetFitAxis(), 0);
  EXPECT_EQ(camera->GetPixelRatioX(), 1.0f);
  // Going, it takes its node out of the world's.
  NiRefPtr<NiAVObject> node = camera->GetNode();
  delete camera;
  EXPECT_EQ(node->GetParent(), nullptr);
  EXPECT_EQ(NiKindCast<NiNode>(node)->GetChildCount(), 0u);
}

// One script and display size with the frustum they must produce. The lines are read in order, so
// the same keywords in another order can be a different case.
struct FitCase {
  const char* lines;
  u32 width;
  u32 height;
  NiCameraFrustum expected;
};

TEST_F(CameraTest, FittingKeepsOneExtentAndShapesTheOtherToTheViewport) {
  // Half a viewport across 640 by 480 is 320 by 480, a ratio of 1.5, so the horizontal fit gives
  // 0.25 * 1.5 = 0.375 and the vertical fit 0.1875 / 1.5 = 0.125. At 640 by 528 the result is
  // still 0.375, not the 0.4125 that raw pixels would give. A pixel ratio of 0.5 halves the fitted
  // height to 0.09375, or doubles the fitted width to 0.5. For the near plane, 3500 / 10000 gives
  // 0.35, while 100 / 10000 is only 0.01 and is raised to 0.1.
  const FitCase cases[] = {
      // The horizontal fit keeps left and right.
      {"viewport 0, 0.5, 1, 0", 640, 480, {-0.25f, 0.25f, 0.375f, -0.375f, 10.0f, 3500.0f}},
      {"viewport 0, 0.5, 1, 0", 640, 528, {-0.25f, 0.25f, 0.375f, -0.375f, 10.0f, 3500.0f}},
      {"viewport 0.5, 1, 1, 0.5", 640, 480, {-0.25f, 0.25f, 0.1875f, -0.1875f, 10.0f, 3500.0f}},
      {"pixelratiox 0.5 viewport 0, 1, 1, 0", 640, 480, {-0.25f, 0.25f, 0.09375f, -0.09375f, 10.0f, 3500.0f}},
      {"pixelratiox 0 viewport 0, 1, 1, 0", 640, 480, {-0.25f, 0.25f, 0.0f, 0.0f, 10.0f, 3500.0f}},
      // A pixel ratio alone does not refit.
      {"viewport 0, 0.5, 1, 0 pixelratiox 0.5", 640, 480, {-0.25f, 0.25f, 0.375f, -0.375f, 10.0f, 3500.0f}},
      // The vertical fit keeps top and bottom.
      {"frustum vertical, -1, 1, 0.1875, -0.1875, 10, 3500 viewport 0, 0.5, 1, 0",
       640,
       480,
       {-0.125f, 0.125f, 0.1875f, -0.1875f, 10.0f, 3500.0f}},
      {"pixelratiox 0.5 frustum 1, -1, 1, 0.1875, -0.1875, 10, 3500",
       640,
       528,
       {-0.5f, 0.5f, 0.1875f, -0.1875f, 10.0f, 3500.0f}},
      // pixelviewport in pixels of the display.
      {"pixelviewport 0, 320, 480, 0", 640, 480, {-0.25f, 0.25f, 0.375f, -0.375f, 10.0f, 3500.0f}},
      // The near plane: at least far / 10000 and at least 0.1.
      {"frustum 0, -0.5, 0.5, 1, -1, 0.01, 3500", 640, 480, {-0.5f, 0.5f, 0.375f, -0.375f, 0.35f, 3500.0f}},
      {"frustum 0, -0.5, 0.5, 1, -1, 0.01, 100", 640, 480, {-0.5f, 0.5f, 0.375f, -0.375f, 0.1f, 100.0f}},
      // A viewport without width or height keeps the frustum it had.
      {"viewport 0.5, 0.5, 1, 0", 640, 480, {-0.25f, 0.25f, 0.1875f, -0.1875f, 10.0f, 3500.0f}},
      {"viewport 0, 1, 0.25, 0.25", 640, 480, {-0.25f, 0.25f, 0.1875f, -0.1875f, 10.0f, 3500.0f}},
      // So does a display without a size.
      {"viewport 0, 0.5, 1, 0", 0, 0, {-0.25f, 0.25f, 0.1875f, -0.1875f, 10.0f, 3500.0f}},
  };
  CMAVONDLInterface* display = CMAVONDLInterface::Get();
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.lines);
    // The size must be set before the camera is read, since fitting happens while its lines run.
    display->width = c.width;
    display->height = c.height;
    CMAVOGameCamera* camera = MakeCamera(c.lines);
    ASSERT_NE(camera->GetCamera(), nullptr);
    ExpectFrustum(camera->GetCamera()->GetViewFrustum(), c.expected);
    // Removes the world and its camera, so the next lookup of "cam" finds the new one.
    delete Named("w");
  }
  EXPECT_TRUE(gametest::ErrorLog.empty());
}

TEST_F(CameraTest, PixelViewportWithoutADisplaySizeIsAScriptError) {
  // Pixel coordinates become fractions by dividing by the display size, which is impossible at 0.
  // The line is reported once, and both viewport and frustum keep their defaults.
  CMAVONDLInterface::Get()->width = 0;
  CMAVONDLInterface::Get()->height = 0;
  CMAVOGameCamera* camera = MakeCamera("pixelviewport 0, 320, 480, 0");
  EXPECT_EQ(gametest::ErrorLog.size(), 1u);
  EXPECT_EQ(camera->GetCamera()->GetViewPort(), NiRect(0.0f, 1.0f, 1.0f, 0.0f));
  ExpectFrustum(camera->GetCamera()->GetViewFrustum(), {-0.25f, 0.25f, 0.1875f, -0.1875f, 10.0f, 3500.0f});
}

TEST_F(CameraTest, RenderStageClearsWhatTheFlagsSayAndDrawsOnlyAViewportWithArea) {
  struct Case {
    const char* lines;
    const char* calls;
  };
  // Without a clear line the flags are 7, and the two named flags together make 5. A viewport
  // without width or height still sets the background but neither clears nor draws, whereas clear
  // 0 skips the background and still draws.
  const Case cases[] = {
      {"background 1, 0.5, 0", "background 1.000000 0.500000 0.000000|clear 7|camera"},
      {"clear clear_backbuffer | clear_zbuffer", "background 0.000000 0.000000 0.000000|clear 5|camera"},
      // clear 0 leaves the renderer's background alone.
      {"background 1, 0.5, 0 clear 0", "camera"},
      {"viewport 0, 0, 1, 0", "background 0.000000 0.000000 0.000000"},
      {"viewport 0, 1, 0, 0", "background 0.000000 0.000000 0.000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    CMAVOGameCamera* camera = MakeCamera(c.lines);
    // Drops whatever was recorded while the camera was being made, so only the render stage is
    // compared.
    Calls().clear();
    camera->RunStage2(MAVO_ALLSTAGES, 0);
    EXPECT_EQ(Joined(), c.calls);
    // The elapsed time differs from run to run, so only its sign can be checked.
    EXPECT_GE(camera->GetRenderTime(), 0.0f);
    delete Named("w");
  }
}

TEST_F(CameraTest, CamerasWithoutAWorldOrARendererStayInert) {
  struct Case {
    const char* what;
    const char* script;
    bool renderer;
  };
  // The case without a renderer has to stay last, because the loop clears the renderer and does
  // not put it back.
  const Case cases[] = {
      {"outside a world", R"(class CMAVOKelGame{ node class CMAVOGameCamera{ name "cam" } })", true},
      {"under a world object without a node",
       R"(class CMAVOGameWorld{ node class CMAVOKelGame{ class CMAVOGameCamera{ name "cam" } } })", true},
      {"in a world without a node", R"(class CMAVOGameWorld{ class CMAVOGameCamera{ name "cam" } })", true},
      {"before any renderer", R"(class CMAVOGameWorld{ node class CMAVOGameCamera{ name "cam" } })", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.renderer) CMAVONDLInterface::Get()->renderer = nullptr;
    Read(c.script);
    CMAVOKel* outer = top->First();
    auto* camera = Named<CMAVOGameCamera>("cam");
    // These lines must be accepted without an engine camera to apply them to. The written text
    // below contains neither a frustum nor a viewport, although both were given here.
    Read("viewport 0, 0.5, 1, 0 background 1, 1, 1 frustum 0, -1, 1, 1, -1, 1, 10", camera);
    Calls().clear();
    outer->RunStage2(MAVO_ALLSTAGES, 0);
    // Calls the drawing directly as well, so the camera must stay silent even when no stage walk
    // leads to it.
    camera->Render();
    EXPECT_EQ(Joined(), "");
    const std::string text = Write(camera);
    EXPECT_EQ(text.find("frustum"), std::string::npos) << text;
    EXPECT_EQ(text.find("viewport"), std::string::npos) << text;
    delete outer;
  }
}

TEST_F(CameraTest, WrittenCameraReadsBackToTheSameFrustumAndKeepsItsEngineCamera) {
  CMAVOGameCamera* camera =
      MakeCamera("frustum vertical, -0.5, 0.5, 0.3, -0.3, 0.01, 3500 viewport 0.5, 1, 1, 0 position 1, 2, 3");
  // Taken after fitting: half the width of a 4:3 display gives a ratio of 1.5, so the sides become
  // 0.3 / 1.5 = 0.2 rather than the given 0.5, and the near plane is raised from 0.01 to 0.35.
  // Reading the text back must not change these values again.
  const NiCameraFrustum frustum = camera->GetCamera()->GetViewFrustum();
  const std::string text = Write(camera);
  // The fit axis is written as the number 1, although the script gave it as the word vertical.
  EXPECT_NE(text.find("frustum 1, "), std::string::npos) << text;
  // Read back as a new camera in a second world.
  Read(R"(class CMAVOGameWorld{ name "w2" node )" + text + " }");
  // The text repeats the camera's name, so the copy is reached through its own world instead of by
  // a name that two objects now share.
  auto* copy = static_cast<CMAVOGameCamera*>(Named("w2")->First());
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->GetCamera(), nullptr);
  ExpectFrustum(copy->GetCamera()->GetViewFrustum(), frustum);
  EXPECT_EQ(copy->GetCamera()->GetViewPort(), NiRect(0.5f, 1.0f, 1.0f, 0.0f));
  EXPECT_EQ(copy->GetFitAxis(), 1);
  EXPECT_EQ(copy->GetNode()->GetTranslate(), NiPoint3(1.0f, 2.0f, 3.0f));
  // The node line the text begins with keeps the node and its camera.
  NiAVObject* node = camera->GetNode();
  // A repeated node line must not replace the node, or the engine camera would be left hanging
  // under the old one.
  Read("node", camera);
  EXPECT_EQ(camera->GetNode(), node);
  EXPECT_EQ(camera->GetCamera()->GetParent(), node);
  EXPECT_TRUE(gametest::ErrorLog.empty());
}

}  // namespace
