// GUI camera views with a camera double that records what it was rendered
// with: the viewport of the item's rectangle, the frustum cut where the
// rectangle leaves the display, the frustum restored afterwards, the quad
// drawn instead when there is no camera, and the screen camera handed back.
#include <algorithm>

#include "engine/Game/mavogameworld.h"
#include "engine/Gui/MAVOGUICamera.h"
#include "gui_test_support.h"

namespace {

using guitest::CTestCamera;
using guitest::GuiTest;

// Left, right, top, bottom, near and far. The script in MakeCamera repeats these numbers, so
// change both together.
const NiCameraFrustum kFrustum{-0.25f, 0.25f, 0.1875f, -0.1875f, 10.0f, 3500.0f};
// What the renderer holds whenever the GUI root's own screen camera was the last one set.
const NiCameraFrustum kScreenFrustum{-1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 10.0f};

class CameraViewTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    renderer = UseRendererDouble();
    // Needs the root that the base SetUp prepares, so the base call comes first; TearDown goes the
    // opposite way and deletes the world before the base cleans up.
    world = CMAVOKelScript::Create(guitest::Root());
  }
  void TearDown() override {
    delete world;
    GuiTest::TearDown();
  }
  // A world with a camera double of the name and fit axis.
  CTestCamera* MakeCamera(const char* cameraName, const char* axis = "horizontal") {
    // Adds a further game world below the fixture's world on each call, so several cameras can
    // exist side by side as long as their names differ.
    Read(std::string("class CMAVOGameWorld { node class CTestCamera { name \"") + cameraName + "\" frustum " + axis +
             ", -0.25, 0.25, 0.1875, -0.1875, 10, 3500 } }",
         world);
    auto* camera = static_cast<CTestCamera*>(world->FindByName(CMAVOString(cameraName)));
    camera->GetCamera()->SetViewFrustum(kFrustum);
    return camera;
  }
  CMAVOGUICamera* MakeView(const std::string& body) {
    Read("class CMAVOGUICamera { name \"view\" " + body + " }");
    return Named<CMAVOGUICamera>("view");
  }
  // Takes any recorded polygon for the view's quad, so a test that draws several views must clear
  // the list between them.
  bool QuadDrawn() const { return !renderer->polygons.empty(); }
  // Cameras set on the renderer; the GUI root sets one of them every frame.
  int CameraCalls() const {
    return static_cast<int>(std::count(renderer->calls.begin(), renderer->calls.end(), "camera"));
  }

  guitest::RendererDouble* renderer = nullptr;
  // Owned by the fixture. A test that deletes it must put a new one in its place, as TearDown
  // deletes it again.
  CMAVOKel* world = nullptr;
};

TEST_F(CameraViewTest, AViewInsideTheDisplayRendersItsRectangleAndHandsBackTheScreenCamera) {
  CTestCamera* camera = MakeCamera("cam");
  MakeView("rectposition 64, 120, 320, 240 target \"cam\"");
  FrameAndDraw();
  ASSERT_EQ(camera->renders.size(), 1u);
  // The port is in fractions of the 640 x 480 display with y counted upwards: left 64 / 640 = 0.1,
  // right 384 / 640 = 0.6, top 1 - 120 / 480 = 0.75, bottom 1 - 360 / 480 = 0.25.
  EXPECT_EQ(camera->renders[0].port, NiRect(0.1f, 0.6f, 0.75f, 0.25f));
  EXPECT_FALSE(QuadDrawn());
  // The screen camera of the GUI root is the last one set.
  EXPECT_TRUE(renderer->frustum == kScreenFrustum);
  EXPECT_TRUE(renderer->port == NiRect(0.0f, 1.0f, 1.0f, 0.0f));
  EXPECT_EQ(renderer->calls.back(), "camera");
  // One call is the root's at the start of the frame, the other hands the screen camera back after
  // the view; a frame without a rendered view has just the first.
  EXPECT_EQ(CameraCalls(), 2);
}

TEST_F(CameraViewTest, AViewPastTheDisplayEdgeCutsTheFrustumInProportion) {
  struct Case {
    const char* what;
    const char* axis;
    const char* rect;
    bool rendered;
    NiRect port;
    f32 cut[2];  // left and right, or top and bottom for the vertical fit
  };
  // The frustum loses the same share as the rectangle. At x -50 a quarter of the 200 is outside,
  // so left moves by a quarter of 0.5 from -0.25 to -0.125. At x 540 half is outside and right
  // becomes 0. The port then ends at 639 / 640, and at the bottom at 1 / 480, a pixel short of the
  // display's edge, though the frustum is cut by the full half.
  const Case cases[] = {
      {"a quarter past the left edge",
       "horizontal",
       "-50, 0, 200, 240",
       true,
       NiRect(0.0f, 150.0f / 640.0f, 1.0f, 0.5f),
       {-0.125f, 0.25f}},
      {"past the right edge",
       "horizontal",
       "540, 0, 200, 240",
       true,
       NiRect(540.0f / 640.0f, 639.0f / 640.0f, 1.0f, 0.5f),
       {-0.25f, 0.0f}},
      {"past the top edge",
       "vertical",
       "0, -40, 320, 160",
       true,
       NiRect(0.0f, 0.5f, 1.0f, 360.0f / 480.0f),
       {0.09375f, -0.1875f}},
      {"past the bottom edge",
       "vertical",
       "0, 400, 320, 160",
       true,
       NiRect(0.0f, 0.5f, 80.0f / 480.0f, 1.0f / 480.0f),
       {0.1875f, 0.0f}},
      {"cut to nothing", "horizontal", "-300, 0, 200, 240", false, NiRect(), {0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    CTestCamera* camera = MakeCamera("cam", c.axis);
    CMAVOGUICamera* view = MakeView(std::string("rectposition ") + c.rect + " target \"cam\"");
    // The renderer double outlives the cases, so its records are emptied before the frame that is
    // counted.
    renderer->calls.clear();
    renderer->polygons.clear();
    FrameAndDraw();
    ASSERT_EQ(camera->renders.size(), c.rendered ? 1u : 0u) << c.what;
    EXPECT_FALSE(QuadDrawn()) << c.what;
    if (c.rendered) {
      const CTestCamera::Rendered& r = camera->renders[0];
      EXPECT_FLOAT_EQ(r.port.m_left, c.port.m_left) << c.what;
      EXPECT_FLOAT_EQ(r.port.m_right, c.port.m_right) << c.what;
      EXPECT_FLOAT_EQ(r.port.m_top, c.port.m_top) << c.what;
      EXPECT_FLOAT_EQ(r.port.m_bottom, c.port.m_bottom) << c.what;
      // Checks the two planes along the camera's fit axis, the direction in which the case leaves
      // the display; the other pair is not compared.
      const bool horizontal = std::string(c.axis) == "horizontal";
      EXPECT_FLOAT_EQ(horizontal ? r.frustum.m_fLeft : r.frustum.m_fTop, c.cut[0]) << c.what;
      EXPECT_FLOAT_EQ(horizontal ? r.frustum.m_fRight : r.frustum.m_fBottom, c.cut[1]) << c.what;
      EXPECT_TRUE(renderer->frustum == kScreenFrustum) << c.what;
    } else {
      // Nothing drawn, the camera left as it was, the renderer untouched.
      EXPECT_TRUE(camera->GetCamera()->GetViewFrustum() == kFrustum) << c.what;
      EXPECT_EQ(CameraCalls(), 1) << c.what;
    }
    delete view;
    // Removes this case's "cam", so that the next view cannot find the old camera under the same
    // name.
    delete world;
    world = CMAVOKelScript::Create(guitest::Root());
  }
}

TEST_F(CameraViewTest, ACutViewPutsTheSavedFrustumBackWithItsNearPlaneRaised) {
  CTestCamera* camera = MakeCamera("cam");
  // The near plane of 0.01 is far too close for a far plane of 3500; the view raises it to 0.35,
  // which is 3500 / 10000.
  const NiCameraFrustum tiny{-0.25f, 0.25f, 0.1875f, -0.1875f, 0.01f, 3500.0f};
  camera->GetCamera()->SetViewFrustum(tiny);
  MakeView("rectposition -50, 0, 200, 240 target \"cam\"");
  FrameAndDraw();
  ASSERT_EQ(camera->renders.size(), 1u);
  EXPECT_FLOAT_EQ(camera->renders[0].frustum.m_fNear, 0.35f);
  // Left must be back at -0.25 although the render used a cut one; the raised near plane is the
  // one change that stays.
  NiCameraFrustum expected = tiny;
  expected.m_fNear = 0.35f;
  const NiCameraFrustum& restored = camera->GetCamera()->GetViewFrustum();
  EXPECT_TRUE(restored == expected);

  // A far plane below 1000 raises the near plane to 0.1.
  camera->GetCamera()->SetViewFrustum(NiCameraFrustum(-0.25f, 0.25f, 0.1875f, -0.1875f, 0.01f, 500.0f));
  FrameAndDraw();
  // A ten-thousandth of 500 would be 0.05, so this shows the lower limit of 0.1.
  EXPECT_FLOAT_EQ(camera->GetCamera()->GetViewFrustum().m_fNear, 0.1f);
}

TEST_F(CameraViewTest, WithoutAGameCameraTheViewDrawsItsOwnQuad) {
  MakeCamera("cam");
  CTestCamera* other = MakeCamera("other");
  // An object that exists under the target's name but is no camera, next to "nobody", which does
  // not exist at all.
  Read("class CMAVOGUI { name \"notacamera\" }", world);
  const char* const bodies[] = {"", "target \"\"", "target \"nobody\"", "target \"notacamera\""};
  for (const char* body : bodies) {
    CMAVOGUICamera* view = MakeView(std::string("rectposition 0, 0, 100, 100 ") + body);
    renderer->polygons.clear();
    FrameAndDraw();
    EXPECT_TRUE(QuadDrawn()) << body;
    EXPECT_EQ(view->FirstOwnedReference(), nullptr) << body;
    delete view;
  }
  // A view that finds no camera of its own must not fall back on another one in the world.
  EXPECT_TRUE(other->renders.empty());
}

TEST_F(CameraViewTest, ADeletedCameraCostsOneFrameThenTheNameIsLookedUpAgain) {
  CTestCamera* first = MakeCamera("cam");
  CMAVOGUICamera* view = MakeView("rectposition 0, 0, 320, 240 target \"cam\"");
  FrameAndDraw();
  ASSERT_EQ(first->renders.size(), 1u);
  // Takes the camera with it, so first must not be used from here on. The fixture's own world
  // stays.
  delete static_cast<CMAVOKel*>(first->GetParent());  // the camera's world

  renderer->calls.clear();
  FrameAndDraw();
  // The frame after the deletion only drops the dead reference: no camera renders and no quad is
  // drawn, and the single camera call is the root's.
  EXPECT_EQ(view->FirstOwnedReference(), nullptr);
  EXPECT_FALSE(QuadDrawn());
  EXPECT_EQ(CameraCalls(), 1);

  CTestCamera* second = MakeCamera("cam");
  FrameAndDraw();
  EXPECT_EQ(second->renders.size(), 1u);

  // Renaming the target switches the camera at the next frame.
  CTestCamera* third = MakeCamera("cam3");
  view->SetTarget("cam3");
  // The old reference goes at once with the new name, while the new camera is looked up when the
  // next frame is drawn.
  EXPECT_EQ(view->FirstOwnedReference(), nullptr);
  FrameAndDraw();
  // Still the one render from before the renaming, so the old camera is no longer used.
  EXPECT_EQ(second->renders.size(), 1u);
  EXPECT_EQ(third->renders.size(), 1u);
  EXPECT_NE(guitest::WriteText(view).find("target \"cam3\""), std::string::npos);
}

}  // namespace
