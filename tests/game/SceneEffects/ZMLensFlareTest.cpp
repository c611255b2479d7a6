// The sun's lens flare under a game camera: its set-up from the room's
// "sundummy" and "sunbox", where its sprites go and how they fade, and
// when it is shown.
#include <cmath>
#include <string>
#include <vector>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiTexturingProperty.h"
#include "game/SceneEffects/ZMLensFlare.h"
#include "tests/game/SceneEffects/effects_test_support.h"

namespace {

using effectstest::Box;
using effectstest::NamedNode;
using effectstest::ScreenEffectsTest;

class ZMLensFlareTest : public ScreenEffectsTest {
 protected:
  // The room: "sundummy" (a node) at the sun's place and "sunbox" (a strips
  // box over lo .. hi, translated by at) under a "sky" node.
  void MakeSky(bool dummy, bool sunbox, const NiPoint3& sun = NiPoint3(0, 10, 0),
               const NiPoint3& lo = NiPoint3(-50, -50, -50), const NiPoint3& hi = NiPoint3(50, 50, 50),
               const NiPoint3& at = NiPoint3(0, 0, 0)) {
    NiNode* sky = NamedNode("sky", NiPoint3(0, 0, 0));
    if (dummy) sky->AddChild(NamedNode("sundummy", sun));
    if (sunbox) {
      NiTriStrips* box = Box("sunbox", lo, hi);
      box->SetTranslate(at);
      sky->AddChild(box);
    }
    Scene()->AddChild(sky);
    Scene()->Update(0.0f, true);
  }
  ZMLensFlare* MakeFlare(CMAVOKel* parent) {
    Read("class ZMLensFlare{ }", parent);
    return Last<ZMLensFlare>(parent);
  }
  // One frame: both stages as the walk runs them; the polygons drawn.
  std::vector<NiScreenPolygon*> Frame(ZMLensFlare* flare, int* result = nullptr) {
    recorder->drawn.clear();
    const int r = flare->PreStage1(0);
    if (result != nullptr) *result = r;
    if (r == 0) flare->PreStage2(0);
    return recorder->drawn;
  }
  static NiPoint2 Centre(NiScreenPolygon* polygon) {
    const NiPoint3* v = polygon->GetVertices();
    return NiPoint2((v[0].x + v[2].x) * 0.5f, (v[0].y + v[2].y) * 0.5f);
  }
};

TEST_F(ZMLensFlareTest, SetUpNeedsTheSunAndASunBoxWithVertices) {
  const struct {
    const char* name;
    bool dummy;
    bool sunbox;
    bool sunboxIsNode;  // "sunbox" is a node, no geometry
    bool removed;
  } rows[] = {
      {"no sundummy", false, true, false, true},
      {"sundummy without sunbox", true, false, false, true},
      {"a sunbox that is no geometry", true, false, true, true},
      {"both", true, true, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (NiAVObject* old = Scene()->FindObjectByName("sky")) Scene()->RemoveChild(old);
    MakeSky(row.dummy, row.sunbox, NiPoint3(0, 10, 0), NiPoint3(-5, -6, -7), NiPoint3(8, 9, 10),
            NiPoint3(100, 200, 300));
    if (row.sunboxIsNode) static_cast<NiNode*>(Scene()->FindObjectByName("sky"))->AddChild(NamedNode("sunbox"));
    CMAVOGameCamera* camera = MakeCamera(NiPoint3(100, 200, 300));
    ZMLensFlare* flare = MakeFlare(camera);
    EXPECT_EQ(flare->GetEnableStage(), MAVO_PRESTAGE1 | MAVO_PRESTAGE2);
    int result = -1;
    // The first frame sets up and draws nothing, whatever the room.
    EXPECT_TRUE(Frame(flare, &result).empty());
    EXPECT_EQ(result, row.removed ? 1 : 0);
    EXPECT_TRUE(flare->setUpDone);
    if (!row.removed) {
      EXPECT_EQ(flare->sunNode, Scene()->FindObjectByName("sundummy"));
      for (u32 element = 1; element <= ZMLensFlare::kElements; ++element) {
        SCOPED_TRACE(element);
        NiScreenPolygon* polygon = flare->Polygon(element);
        ASSERT_NE(polygon, nullptr);
        ASSERT_EQ(polygon->GetVertexCount(), 4u);
        EXPECT_EQ(polygon->GetVertices()[0], NiPoint3(0.4f, 0.4f, 0.0f));
        EXPECT_EQ(polygon->GetVertices()[2], NiPoint3(0.6f, 0.6f, 0.0f));
        EXPECT_EQ(polygon->GetTextures()[1].x, 1.0f);
        EXPECT_EQ(polygon->GetTextures()[1].y, 0.0f);
        EXPECT_EQ(polygon->GetColors(), nullptr);
        EXPECT_EQ(polygon->GetRendererFlags() & 0x7, 0x7);
        NiPropertyState* state = polygon->GetPropertyState();
        EXPECT_EQ(state->GetProperty(NiProperty::MATERIAL), flare->Material(element));
        EXPECT_EQ(flare->Material(element)->GetEmissive(), ZMLensFlare::ms_elements[element - 1].colour);
        EXPECT_EQ(flare->Material(element)->GetAlpha(), 1.0f);
        EXPECT_EQ(static_cast<NiAlphaProperty*>(state->GetProperty(NiProperty::ALPHA))->GetFlags(), 0x160d);
        // The glare has no texture.
        auto* texturing = static_cast<NiTexturingProperty*>(state->GetProperty(NiProperty::TEXTURING));
        EXPECT_EQ(texturing != nullptr && texturing->GetMap(NiTexturingProperty::BASE_INDEX) != nullptr, element != 8);
      }
      EXPECT_EQ(flare->boxMinimum, NiPoint3(95, 194, 293));
      EXPECT_EQ(flare->boxMaximum, NiPoint3(108, 209, 310));
    }
    delete camera;
  }
}

// The sun's point is taken into the view's own square: in a split screen
// the sprites are laid out around the view's centre and the fixed camera
// draws them, and the glare, within the view's viewport, which keeps every
// polygon out of the other views.
TEST_F(ZMLensFlareTest, SpritesLieOnTheLineThroughTheViewsCentreAndFadeAwayFromIt) {
  const NiRect screen(0.0f, 1.0f, 1.0f, 0.0f), leftHalf(0.0f, 0.5f, 1.0f, 0.0f);
  const struct {
    const char* name;
    NiPoint3 camera;
    NiPoint3 sunFromCamera;  // (right, depth, up)
    NiRect port;
    bool shown;
    f32 x, y;  // the sun's point in the view
  } rows[] = {
      {"sun at the centre", NiPoint3(0, 0, 0), NiPoint3(0, 10, 0), screen, true, 0.5f, 0.5f},
      {"sun near the left edge", NiPoint3(0, 0, 0), NiPoint3(-9.6f, 10, 0), screen, true, 0.02f, 0.5f},
      {"sun up and right", NiPoint3(0, 0, 0), NiPoint3(4, 10, 2), screen, true, 0.7f, 0.6f},
      {"camera on the box's x face", NiPoint3(-50, 0, 0), NiPoint3(0, 10, 0), screen, false, 0, 0},
      {"camera above the box", NiPoint3(0, 0, 200), NiPoint3(0, 10, 0), screen, true, 0.5f, 0.5f},
      {"camera beside the box", NiPoint3(0, 60, 0), NiPoint3(0, 10, 0), screen, false, 0, 0},
      {"sun behind the camera", NiPoint3(0, 0, 0), NiPoint3(0, -10, 0), screen, false, 0, 0},
      {"sun outside the view", NiPoint3(0, 0, 0), NiPoint3(30, 10, 0), screen, false, 0, 0},
      {"sun left of the window", NiPoint3(0, 0, 0), NiPoint3(-9.9f, 10, 0), screen, false, 0, 0},
      {"sun ahead, bottom right quarter", NiPoint3(0, 0, 0), NiPoint3(0, 10, 0), NiRect(0.5f, 1.0f, 0.5f, 0.0f), true,
       0.5f, 0.5f},
      {"sun up and right, top left quarter", NiPoint3(0, 0, 0), NiPoint3(4, 10, 2), NiRect(0.0f, 0.5f, 1.0f, 0.5f),
       true, 0.7f, 0.6f},
      {"sun near the left half's left edge", NiPoint3(0, 0, 0), NiPoint3(-9.6f, 10, 0), leftHalf, true, 0.02f, 0.5f},
      // Mid-screen, but at the left half's right edge.
      {"sun at the left half's right edge", NiPoint3(0, 0, 0), NiPoint3(9.95f, 10, 0), leftHalf, false, 0, 0},
  };
  MakeSky(true, true);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Scene()->FindObjectByName("sundummy")->SetTranslate(row.camera + row.sunFromCamera);
    CMAVOGameCamera* camera = MakeCamera(row.camera);
    camera->GetCamera()->SetViewPort(row.port);
    ZMLensFlare* flare = MakeFlare(camera);
    EXPECT_TRUE(Frame(flare).empty());
    const std::vector<NiScreenPolygon*> drawn = Frame(flare);
    EXPECT_EQ(flare->visible, row.shown);
    if (!row.shown) {
      EXPECT_TRUE(drawn.empty());
      delete camera;
      continue;
    }
    // Drawn in element order under the fixed camera.
    ASSERT_EQ(drawn.size(), 8u);
    for (u32 element = 1; element <= 8; ++element) EXPECT_EQ(drawn[element - 1], flare->Polygon(element)) << element;
    EXPECT_EQ(recorder->cameraLocation, NiPoint3(0, 0, 0));
    EXPECT_EQ(recorder->cameraDirection, NiPoint3(0, 1, 0));
    EXPECT_EQ(recorder->cameraFrustum, NiCameraFrustum(-1, 1, 1, -1, 1, 10));
    EXPECT_EQ(recorder->cameraPort, row.port);

    const f32 m = std::fabs(row.x - 0.5f) + std::fabs(row.y - 0.5f);
    for (u32 element = 1; element <= 7; ++element) {
      SCOPED_TRACE(element);
      const ZMLensFlare::Element& e = ZMLensFlare::ms_elements[element - 1];
      const NiPoint2 centre = Centre(flare->Polygon(element));
      EXPECT_NEAR(centre.x, 0.5f + e.factor * (0.5f - row.x), 1e-5f);
      EXPECT_NEAR(centre.y, 0.5f + e.factor * (0.5f - row.y), 1e-5f);
      const NiPoint3* v = flare->Polygon(element)->GetVertices();
      EXPECT_NEAR(v[1].x - v[0].x, 2.0f * e.halfSize, 1e-5f);
      EXPECT_NEAR(v[3].y - v[0].y, 2.0f * e.halfSize, 1e-5f);
      EXPECT_NEAR(flare->Material(element)->GetAlpha(), (1.0f - m) * 0.25f, 1e-5f);
    }
    EXPECT_NEAR(flare->material8->GetAlpha(), (1.0f - m) / 5.0f, 1e-5f);
    EXPECT_EQ(flare->polygon8->GetVertices()[0], NiPoint3(0, 0, 0));
    EXPECT_EQ(flare->polygon8->GetVertices()[2], NiPoint3(1, 1, 0));
    delete camera;
  }
}

TEST_F(ZMLensFlareTest, TheWorkedFiguresOfTwoSunPlaces) {
  MakeSky(true, true, NiPoint3(-9.6f, 10, 0));
  CMAVOGameCamera* camera = MakeCamera(NiPoint3(0, 0, 0));
  ZMLensFlare* flare = MakeFlare(camera);
  Frame(flare);
  Frame(flare);
  ASSERT_TRUE(flare->visible);
  // m = 0.48: sprites at 0.13, the glare at 0.104.
  EXPECT_NEAR(flare->material3->GetAlpha(), 0.13f, 1e-5f);
  EXPECT_NEAR(flare->material8->GetAlpha(), 0.104f, 1e-5f);
  // Element 7 at the sun's mirror image (0.98, 0.5), 0.86 .. 1.10 across;
  // element 1 beyond the sun at (-0.1, 0.5).
  EXPECT_NEAR(flare->polygon7->GetVertices()[0].x, 0.86f, 1e-5f);
  EXPECT_NEAR(flare->polygon7->GetVertices()[1].x, 1.10f, 1e-5f);
  EXPECT_NEAR(Centre(flare->polygon1).x, -0.1f, 1e-5f);
  EXPECT_NEAR(Centre(flare->polygon1).y, 0.5f, 1e-5f);
  // At the centre: 0.25 and 0.2.
  flare->sunNode->SetTranslate(NiPoint3(0, 10, 0));
  Frame(flare);
  EXPECT_FLOAT_EQ(flare->material7->GetAlpha(), 0.25f);
  EXPECT_FLOAT_EQ(flare->material8->GetAlpha(), 0.2f);
  delete camera;
}

TEST_F(ZMLensFlareTest, AFlareOutsideAGameCameraRemovesItself) {
  MakeSky(true, true);
  ZMLensFlare* flare = MakeFlare(world);
  int result = -1;
  EXPECT_TRUE(Frame(flare, &result).empty());
  EXPECT_EQ(result, 1);
  delete flare;
}

}  // namespace
