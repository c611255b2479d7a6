// The view sub-camera and the cull plug-in: per-view hiding restored after
// each pass, render to texture gated by the target's place in the views,
// the base map it installs, blur requests and a sub-camera outside a world.
#include <string>
#include <vector>

#include "NiMain/NiTexturingProperty.h"
#include "game/Camera/CZMGameSubCamera.h"
#include "tests/game/Camera/camera_test_support.h"

namespace {

using cameratest::CameraTest;

// What a view draw hands the renderer, before the watched node's state.
const std::string kSubCameraDraw = "background 0.000000 0.000000 0.000000|clear 7|camera ";

// Records, for every camera frame handed over, whether the watched node was
// hidden at that moment, and the render-target changes.
class SubCameraTestRenderer : public gametest::RecordingRenderer {
 public:
  bool SetRenderTarget(NiRenderedTexture* target) override {
    gametest::Calls().push_back(target != nullptr ? "target texture" : "target screen");
    return true;
  }
  void SetCameraData(const NiPoint3&, const NiPoint3&, const NiPoint3&, const NiPoint3&, const NiCameraFrustum&,
                     const NiRect&) override {
    gametest::Calls().push_back(watched != nullptr && watched->GetAppCulled() ? "camera hidden" : "camera shown");
  }
  static inline NiAVObject* watched = nullptr;
};

class SubCameraTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    CMAVONDLInterface::Get()->renderer = MAVO_NEW SubCameraTestRenderer;
    view->SetEnableStage(0);
    // The sub-camera made by the fixture took the recording renderer.
    view->GetCamera()->SetRenderer(CMAVONDLInterface::Get()->renderer);
    gametest::Calls().clear();
  }
  void TearDown() override {
    SubCameraTestRenderer::watched = nullptr;
    CameraTest::TearDown();
  }
  // A world object under the world with an empty node.
  CMAVOKelGame* Holder() {
    auto* holder = static_cast<CMAVOKelGame*>(CMAVOKelSystem::Get()->CreateObject(CMAVOKelGame::ms_classId, world));
    holder->CreateNode();
    return holder;
  }
  std::string Joined() const { return gametest::Joined(); }
};

TEST_F(SubCameraTest, CullMasksHideAnObjectInOtherViewsForOnePassOnly) {
  std::vector<CZMGameSubCamera*> views = {view, MakeView(1001), MakeView(1002), MakeView(1003)};
  for (CZMGameSubCamera* v : views) v->GetCamera()->SetRenderer(CMAVONDLInterface::Get()->renderer);
  CMAVOKelGame* shown = Holder();
  auto* cull = static_cast<CZMCull*>(CZMCull::Create(shown));
  cull->passMask = 28;
  EXPECT_EQ(cull->GetEnableStage(), 0);
  SubCameraTestRenderer::watched = shown->GetNode();
  for (CZMGameSubCamera* v : views) {
    gametest::Calls().clear();
    v->Render();
    EXPECT_EQ(Joined(), kSubCameraDraw + (v->id == 1000 ? "shown" : "hidden")) << v->id;
    EXPECT_FALSE(shown->GetNode()->GetAppCulled()) << v->id;
    EXPECT_EQ(v->GetCamera()->GetScene(), v->ownScene.Get());
  }

  // Hidden before the pass: stays hidden, and the pass notes it.
  shown->GetNode()->SetAppCulled(true);
  for (CZMGameSubCamera* v : {views[0], views[1]}) {
    gametest::Calls().clear();
    v->Render();
    EXPECT_EQ(Joined(), kSubCameraDraw + "hidden");
    EXPECT_TRUE(shown->GetNode()->GetAppCulled());
    EXPECT_EQ(cull->wasCulled, 1u);
  }
}

TEST_F(SubCameraTest, RenderToTextureInstallsTheBaseMapOnlyForAFoundTarget) {
  CMAVOKelGame* holder = Holder();
  auto* holderNode = static_cast<NiNode*>(holder->GetNode());
  NiRefPtr<NiNode> screen = MAVO_NEW NiNode;
  screen->SetName("screen");
  NiRefPtr<NiAVObject> face = tracktest::Triangle("face");
  NiRefPtr<NiTexturingProperty> texturing = MAVO_NEW NiTexturingProperty;
  face->GetPropertyList().AddHead(NiRefPtr<NiProperty>(texturing.Get()));
  screen->AddChild(face);
  holderNode->AddChild(screen);
  NiRefPtr<NiNode> bare = MAVO_NEW NiNode;
  bare->SetName("bare");
  bare->AddChild(NiRefPtr<NiAVObject>(tracktest::Triangle("plain")));
  holderNode->AddChild(bare);

  auto* rtt = static_cast<CZMGameSubCamera*>(CZMGameSubCamera::Create(holder));
  // A missing object, or one without a texturing property, makes no texture.
  Read("rendertotexture \"nothing\" rendertotexture \"bare\"", rtt);
  EXPECT_EQ(rtt->renderTexture, nullptr);
  gametest::Calls().clear();
  rtt->Render();
  EXPECT_EQ(Joined(), kSubCameraDraw + "shown");

  rtt->SetRenderTarget("screen");
  ASSERT_NE(rtt->renderTexture, nullptr);
  EXPECT_EQ(rtt->targetObject, screen.Get());
  NiTexturingPropertyMap* base = texturing->GetMap(NiTexturingProperty::BASE_INDEX);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->m_spTexture.Get(), rtt->renderTexture.Get());
  EXPECT_EQ(base->m_eClamp, 3u);
  EXPECT_EQ(base->m_eFilter, 0u);
  EXPECT_EQ(base->m_sL, 0);
  EXPECT_EQ(base->m_sK, -75);
  EXPECT_EQ(rtt->renderTexture->GetWidth(), 128u);
  // A second line changes nothing.
  NiRenderedTexture* first = rtt->renderTexture;
  Read("rendertotexture \"screen\"", rtt);
  EXPECT_EQ(rtt->renderTexture.Get(), first);

  // Stage 2 only switches stage 1 on; the texture is drawn there.
  rtt->SetEnableStage(MAVO_PRESTAGE2);
  gametest::Calls().clear();
  rtt->Render();
  EXPECT_EQ(Joined(), "");
  EXPECT_EQ(rtt->GetEnableStage(), MAVO_PRESTAGE1 | MAVO_PRESTAGE2);

  // The player's view (1000) looks along +y from the origin; the target is
  // drawn only while it lies within 2 % to 98 % of that view.
  struct Row {
    NiPoint3 at;
    bool drawn;
  };
  const Row rows[] = {
      {{0.0f, 50.0f, 0.0f}, true},
      {{0.25f * 50.0f * 0.9f, 50.0f, 0.0f}, true},
      {{0.25f * 50.0f * 0.98f, 50.0f, 0.0f}, false},
      {{0.0f, -50.0f, 0.0f}, false},
      {{500.0f, 50.0f, 0.0f}, false},
  };
  for (const Row& row : rows) {
    screen->SetTranslate(row.at);
    world->GetNode()->Update(0.0f);
    gametest::Calls().clear();
    EXPECT_EQ(rtt->PreStage1(0), 0);
    EXPECT_EQ(Joined(), row.drawn ? "target texture|background 0.000000 0.000000 0.000000|clear 7|camera "
                                    "shown|wait|end|present|target screen"
                                  : "")
        << row.at.x << " " << row.at.y;
    if (row.drawn) {
      EXPECT_EQ(rtt->GetCamera()->GetLODAdjust(), 5.0f);
    }
  }
}

TEST_F(SubCameraTest, BlurRequestsLastUntilTheNextDrawAndNoWorldDrawsNothing) {
  const f32 rectangle[4] = {0.0f, 0.5f, 1.0f, 0.0f};
  view->SetBlur(rectangle, 1, 2, 0.75f);
  EXPECT_EQ(view->blurRequested, 1u);
  EXPECT_EQ(view->blurRectangle[1], 0.5f);
  EXPECT_EQ(view->blurAmount, 0.75f);
  view->Render();
  EXPECT_EQ(view->blurRequested, 0u);

  auto* outside = static_cast<CZMGameSubCamera*>(CZMGameSubCamera::Create(top));
  EXPECT_EQ(outside->world, nullptr);
  outside->SetBlur(rectangle, 0, 0, 1.0f);
  gametest::Calls().clear();
  outside->Render();
  EXPECT_EQ(outside->PreStage1(0), 0);
  EXPECT_EQ(Joined(), "");
  EXPECT_EQ(outside->blurRequested, 0u);
}

}  // namespace
