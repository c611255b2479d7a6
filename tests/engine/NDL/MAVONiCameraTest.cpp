// The camera frame the renderer takes, scenes rendered through the engine's
// camera (with and without an accumulator), golden images of lit shapes,
// strips and lines, and baked geometry.
#include <string>
#include <vector>

#include "NiConsoleRenderer/NiConsoleLightState.h"
#include "NiMain/NiAccumulator.h"
#include "NiMain/NiDirectionalLight.h"
#include "NiMain/NiLines.h"
#include "NiMain/NiLinesData.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiPointLight.h"
#include "NiMain/NiRayPick.h"
#include "NiMain/NiTriShape.h"
#include "NiMain/NiTriStrips.h"
#include "NiMain/NiTriangles.h"
#include "NiMain/NiTrianglesData.h"
#include "NiMain/NiVertexColorProperty.h"
#include "engine/NDL/MAVONiCamera.h"
#include "tests/NiConsoleRenderer/NiConsoleDrawTestSupport.h"
#include "tests/NiConsoleRenderer/NiConsoleRendererTestSupport.h"

namespace {

using drawtest::CountOf;
using drawtest::NewArray;
using Lines = std::vector<std::string>;

// Takes every object and refuses to start when told to.
class TestAccumulator : public NiAccumulator {
 public:
  NiObject* NewClone() override { return nullptr; }
  // When declining, the base class is not called at all. When accepting, its own StartAccumulating
  // runs and decides the result.
  bool StartAccumulating(NiCamera* pkCamera) override {
    return m_bDecline ? false : NiAccumulator::StartAccumulating(pkCamera);
  }
  // Counts the object and draws nothing, so a frame that goes through this accumulator issues no
  // display list. RenderSceneDrawsAValidSceneOnly relies on that.
  bool TakeObject(NiAVObject*) override {
    ++m_uiTaken;
    return true;
  }
  bool m_bDecline = false;
  u32 m_uiTaken = 0;
};

// Gives each test a renderer and a camera set to draw through it. Render runs one whole frame and
// reduces the framebuffer to a checksum, and LitRoot builds the lit scenes passed to it.
class Camera : public rendertest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ASSERT_NE(CreateRenderer(), nullptr);
    Settle();
    m_spCamera = MAVO_NEW CMAVONiCamera;
    m_spCamera->SetRenderer(m_spRenderer);
    // At (0, 0, 5) looking down -z, y up.
    m_spCamera->SetRotate(NiMatrix3(0, 0, 1, 0, 1, 0, -1, 0, 0));
    m_spCamera->SetTranslate(NiPoint3(0, 0, 5));
    // The window is 1 by 0.75, the 4:3 of 640 x 480, so pixels are square. At z = 0, 5 units away,
    // the view is 5 units wide, so one unit covers 640 / 5 = 128 pixels.
    m_spCamera->SetViewFrustum(NiCameraFrustum(-0.5f, 0.5f, 0.375f, -0.375f, 1.0f, 50.0f));
    m_spCamera->SetViewPort(NiRect(0, 1, 1, 0));
    // The rotation and translation above are local values; Update turns them into the world
    // transform used for rendering.
    m_spCamera->Update(0.0f);
  }
  void TearDown() override {
    // The camera was handed the renderer, so it is let go before the base fixture tears down.
    m_spCamera = nullptr;
    RendererTest::TearDown();
  }

  // Renders the scene on a black background and answers a checksum of the
  // frame's pixels and how many are not black.
  u32 Render(NiAVObject* pkScene, u32* puiDrawn = nullptr) {
    // Update must come first for world transforms and bounds. The two propagate calls then hand
    // the root's properties and lights down to the geometry; without them the shapes would be
    // drawn without LitRoot's settings.
    pkScene->Update(0.0f);
    pkScene->PropagateProperties();
    pkScene->PropagateEffects();
    m_spCamera->SetScene(pkScene);
    m_spRenderer->SetBackgroundColor(NiColor(0, 0, 0));
    // Clearing comes after the colour is set and before drawing, so pixels of an earlier Render in
    // the same test cannot enter this checksum.
    m_spRenderer->ClearBuffers(nullptr, 5);
    m_spCamera->RenderScene();
    // The pixels are read directly from the framebuffer below, so the drawing has to be finished
    // first.
    HostGXWaitIdle();
    const GXEfb& kEfb = GXHostGpuState().efb;
    u32 uiHash = 2166136261u;
    u32 uiDrawn = 0;
    for (u32 y = 0; y < 480; ++y) {
      for (u32 x = 0; x < 640; ++x) {
        // The top byte is masked off, so it affects neither the checksum nor the test for black.
        const u32 uiColor = kEfb.Color(x, y) & 0x00FFFFFFu;
        uiDrawn += uiColor != 0;
        // This is the FNV-1a step applied to a whole pixel instead of a byte. The result depends
        // on the order of the pixels, so changing the loops or the mask changes the golden values
        // in GoldenImages.
        uiHash = (uiHash ^ uiColor) * 16777619u;
      }
    }
    if (puiDrawn != nullptr) *puiDrawn = uiDrawn;
    return uiHash;
  }

  // A root with a directional light from the front left and a red point
  // light in front of the shapes.
  NiNode* LitRoot() {
    // No reference is held on the returned node; the caller has to store it in a NiRefPtr.
    NiNode* pkRoot = MAVO_NEW NiNode;
    auto* pkDirectional = MAVO_NEW NiDirectionalLight;
    pkDirectional->SetRotate(NiMatrix3(0.6f, 0, 0.8f, 0, 1, 0, -0.8f, 0, 0.6f));  // x axis -> (0.6, 0, -0.8)
    pkDirectional->SetAmbientColor(NiColor(0.1f, 0.1f, 0.1f));
    pkDirectional->SetDiffuseColor(NiColor(0.8f, 0.8f, 0.8f));
    auto* pkPoint = MAVO_NEW NiPointLight;
    pkPoint->SetTranslate(NiPoint3(0.5f, -0.5f, 1.0f));
    pkPoint->SetAmbientColor(NiColor(0, 0, 0));
    pkPoint->SetDiffuseColor(NiColor(1.0f, 0.2f, 0.2f));
    // The two terms give 0.5 + 0.5 x distance: 1 at one unit, straight in front of the light on z
    // = 0, and 2 at three units, which halves the light.
    pkPoint->SetConstantAttenuation(0.5f);
    pkPoint->SetLinearAttenuation(0.5f);
    pkRoot->AddChild(pkDirectional);
    pkRoot->AddChild(pkPoint);
    // AddChild only places a light in the tree, where Update reaches it. AttachEffect is what
    // makes it light the root's subtree, so both are needed.
    pkRoot->AttachEffect(pkDirectional);
    pkRoot->AttachEffect(pkPoint);
    auto* pkVertexColor = MAVO_NEW NiVertexColorProperty;
    pkVertexColor->m_eSource = NiVertexColorProperty::SOURCE_AMB_DIFF;
    pkRoot->GetPropertyList().AddHead(pkVertexColor);
    return pkRoot;
  }

  NiRefPtr<CMAVONiCamera> m_spCamera;
};

TEST_F(Camera, SetCameraDataPlacesTheViewport) {
  struct Case {
    NiRect kPort;
    const char* pcViewport;
    const char* pcScissor;
  };
  // Ports are left, right, top, bottom as fractions with y up, while GX counts rows from the top.
  // For (0, 0.5, 0.5, 0), y is (1 - 0.5) x 480 = 240 and the height is (0.5 - 0) x 480 = 240.
  const Case kCases[] = {
      {NiRect(0, 1, 1, 0), "GXSetViewport(0, 0, 640, 480, 0, 1)", "GXSetScissor(0, 0, 640, 480)"},
      {NiRect(0.5f, 1, 1, 0.5f), "GXSetViewport(320, 0, 320, 240, 0, 1)", "GXSetScissor(320, 0, 320, 240)"},
      {NiRect(0, 0.5f, 0.5f, 0), "GXSetViewport(0, 240, 320, 240, 0, 1)", "GXSetScissor(0, 240, 320, 240)"},
  };
  // Read before the loop because each SetCameraData call raises the revision by one; three cases
  // make the + 3 checked below.
  const u32 uiRevision = m_spRenderer->GetLightState()->GetViewRevision();
  for (const Case& kCase : kCases) {
    GXRecorderStart();
    m_spRenderer->SetCameraData(NiPoint3(1, 2, 3), NiPoint3(0, 0, -1), NiPoint3(0, 1, 0), NiPoint3(1, 0, 0),
                                NiCameraFrustum(-0.5f, 0.5f, 0.5f, -0.5f, 1, 10), kCase.kPort);
    GXRecorderStop();
    EXPECT_EQ(GXRecorderLinesOf("GXSetViewport"), Lines{kCase.pcViewport});
    EXPECT_EQ(GXRecorderLinesOf("GXSetScissor"), Lines{kCase.pcScissor});
    EXPECT_EQ(CountOf("GXSetProjection"), 1u);
  }
  // Rows: right, up, minus the direction; translations -row . location.
  const f32 afExpected[3][4] = {{1, 0, 0, -1}, {0, 1, 0, -2}, {0, 0, 1, -3}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(m_spRenderer->GetViewMatrix()[i][j], afExpected[i][j]) << i << ", " << j;
  }
  const NiConsoleLightState* pkLights = m_spRenderer->GetLightState();
  EXPECT_EQ(pkLights->GetViewRevision(), uiRevision + 3);
  EXPECT_EQ(pkLights->GetViewMatrix()[1][3], -2.0f);
  EXPECT_EQ(m_spRenderer->GetCameraPosition(), NiPoint3(1, 2, 3));

  // A render mode drawing one field a frame jitters the viewport.
  m_spRenderer = nullptr;
  // A copy, so the shared mode object keeps its own fieldRendering value.
  GXRenderModeObj kFields = GXNtsc480IntDf;
  kFields.fieldRendering = 1;
  m_spRenderer = NiConsoleRenderer::Create(640, 480, &kFields);
  ASSERT_NE(m_spRenderer, nullptr);
  GXRecorderStart();
  m_spRenderer->SetCameraData(NiPoint3(), NiPoint3(0, 0, -1), NiPoint3(0, 1, 0), NiPoint3(1, 0, 0),
                              NiCameraFrustum(-0.5f, 0.5f, 0.5f, -0.5f, 1, 10), NiRect(0, 1, 1, 0));
  GXRecorderStop();
  EXPECT_EQ(CountOf("GXSetViewport"), 0u);
  // An assertion that stops the test, because the next line indexes the first recorded call.
  ASSERT_EQ(CountOf("GXSetViewportJitter"), 1u);
  // Only the start of the line is compared; the last argument, the field, is left open.
  EXPECT_EQ(GXRecorderLinesOf("GXSetViewportJitter")[0].find("GXSetViewportJitter(0, 0, 640, 480, 0, 1, "), 0u);
}

TEST_F(Camera, RenderSceneDrawsAValidSceneOnly) {
  NiRefPtr<NiTriShape> spShape = MAVO_NEW NiTriShape(drawtest::QuadShape({}));
  // No scene, and a node whose bound no child made: the camera frame only.
  GXRecorderStart();
  m_spCamera->RenderScene();
  NiRefPtr<NiNode> spEmpty = MAVO_NEW NiNode;
  spEmpty->Update(0.0f);
  m_spCamera->SetScene(spEmpty);
  m_spCamera->RenderScene();
  GXRecorderStop();
  // One viewport for each of the two RenderScene calls: the camera is set even when nothing is
  // drawn.
  EXPECT_EQ(CountOf("GXSetViewport"), 2u);
  EXPECT_EQ(CountOf("GXLoadPosMtxImm"), 0u);

  // An accumulator that declines draws the scene at once and is kept.
  NiRefPtr<TestAccumulator> spAccumulator = MAVO_NEW TestAccumulator;
  spAccumulator->m_bDecline = true;
  m_spRenderer->SetAccumulator(spAccumulator);
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  spRoot->AddChild(spShape);
  // The same preparation as in Render, done by hand so that the recorder sees the RenderScene call
  // alone.
  spRoot->Update(0.0f);
  spRoot->PropagateProperties();
  spRoot->PropagateEffects();
  m_spCamera->SetScene(spRoot);
  GXRecorderStart();
  m_spCamera->RenderScene();
  GXRecorderStop();
  EXPECT_EQ(CountOf("GXCallDisplayList"), 1u);
  EXPECT_EQ(spAccumulator->m_uiTaken, 0u);
  EXPECT_EQ(m_spRenderer->GetAccumulator(), spAccumulator.Get());

  // One that accepts takes the shape.
  spAccumulator->m_bDecline = false;
  GXRecorderStart();
  m_spCamera->RenderScene();
  GXRecorderStop();
  EXPECT_EQ(CountOf("GXCallDisplayList"), 0u);
  EXPECT_EQ(spAccumulator->m_uiTaken, 1u);
  m_spRenderer->SetAccumulator(nullptr);
}

TEST_F(Camera, GoldenImages) {
  drawtest::VertexKinds kKinds = {true, true, 0};
  // A lit, vertex-coloured quad.
  NiRefPtr<NiTriShapeData> spShapeData = drawtest::QuadShape(kKinds);
  NiRefPtr<NiNode> spShapeScene = LitRoot();
  auto* pkShape = MAVO_NEW NiTriShape(spShapeData);
  pkShape->SetTranslate(NiPoint3(-0.5f, -0.5f, 0));
  spShapeScene->AddChild(pkShape);
  u32 uiDrawn = 0;
  const u32 uiShape = Render(spShapeScene, &uiDrawn);
  EXPECT_GT(uiDrawn, 10000u);
  EXPECT_EQ(uiShape, 0xa63243c5u) << std::hex << uiShape;

  // The same quad as strips.
  NiRefPtr<NiNode> spStripScene = LitRoot();
  // One strip of four indices gives the triangles 0, 1, 3 and 1, 3, 2, which share the edge 1-3.
  // Colours are interpolated per triangle, so where the quad is split shows in the pixels and the
  // strips have their own golden value.
  auto* pkStrips = MAVO_NEW NiTriStrips(drawtest::QuadStrips(kKinds, {4}, {0, 1, 3, 2}));
  pkStrips->SetTranslate(NiPoint3(-0.5f, -0.5f, 0));
  spStripScene->AddChild(pkStrips);
  const u32 uiStrips = Render(spStripScene, &uiDrawn);
  EXPECT_GT(uiDrawn, 10000u);
  EXPECT_EQ(uiStrips, 0x0dc011c5u) << std::hex << uiStrips;

  // A coloured line loop.
  NiRefPtr<NiNode> spLineScene = MAVO_NEW NiNode;
  // Each vertex's flag joins it to the next one, and the last vertex's flag closes the loop. There
  // are no normals.
  auto* pkLines = MAVO_NEW NiLines(MAVO_NEW NiLinesData(
      3, NewArray<NiPoint3>({{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}}), nullptr,
      NewArray<NiColorRGBA>({{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}), nullptr, NewArray<u8>({1, 1, 1})));
  spLineScene->AddChild(pkLines);
  auto* pkVertexColor = MAVO_NEW NiVertexColorProperty;
  // This scene has no lights, so the vertex colours are shown as emitted light.
  pkVertexColor->m_eSource = NiVertexColorProperty::SOURCE_EMISSIVE;
  pkVertexColor->m_eLighting = NiVertexColorProperty::LIGHTING_E;
  spLineScene->GetPropertyList().AddHead(pkVertexColor);
  const u32 uiLines = Render(spLineScene, &uiDrawn);
  // Each side spans 2 units, or 256 pixels, along its longer direction, so one-pixel lines give
  // about 768.
  EXPECT_GT(uiDrawn, 500u);
  EXPECT_EQ(uiLines, 0x1cf731bau) << std::hex << uiLines;
}

TEST_F(Camera, BakedGeometryDrawsTheSamePixels) {
  drawtest::VertexKinds kKinds = {true, true, 2};
  NiRefPtr<NiTriShape> spShape = MAVO_NEW NiTriShape(drawtest::QuadShape(kKinds));
  // Two strips of three indices, one triangle each, which is why the triangle count below is 2.
  NiRefPtr<NiTriStrips> spStrips = MAVO_NEW NiTriStrips(drawtest::QuadStrips(kKinds, {3, 3}, {0, 1, 2, 0, 2, 3}));
  for (NiTriBasedGeom* pkGeometry : {static_cast<NiTriBasedGeom*>(spShape), static_cast<NiTriBasedGeom*>(spStrips)}) {
    NiRefPtr<NiNode> spScene = LitRoot();
    pkGeometry->SetTranslate(NiPoint3(-0.5f, -0.5f, 0));
    spScene->AddChild(pkGeometry);
    u32 uiDrawn = 0;
    const u32 uiUnbaked = Render(spScene, &uiDrawn);
    EXPECT_GT(uiDrawn, 10000u);
    NiRayPick kPick;
    kPick.SetTarget(spScene);
    // The ray hits before baking, which shows that the later miss comes from the baking and not
    // from a badly aimed ray.
    EXPECT_TRUE(kPick.PickObjects(NiPoint3(0.1f, 0.1f, 5.0f), NiPoint3(0, 0, -1)));
    NiGeometryData* pkData = pkGeometry->GetModelData();
    // Taken by value, since baking changes the data it came from.
    const NiBound kBound = pkData->GetBound();
    ASSERT_EQ(m_spRenderer->PrecacheGeometry(pkGeometry, 1), 1u);
    EXPECT_EQ(pkData->GetVertexCount(), 0);
    EXPECT_EQ(pkData->GetTextureSets(), 0);
    EXPECT_EQ(pkData->GetVertices(), nullptr);
    EXPECT_EQ(static_cast<NiTriBasedGeomData*>(pkData)->GetTriangleCount(), 2);
    // The bound has to outlive the vertices, as RenderScene skips a scene without a valid one.
    EXPECT_EQ(pkData->GetBound(), kBound);
    EXPECT_EQ(Render(spScene), uiUnbaked);
    EXPECT_FALSE(kPick.PickObjects(NiPoint3(0.1f, 0.1f, 5.0f), NiPoint3(0, 0, -1))) << "no triangles are left to pick";
    kPick.ClearResults();
    // The outer NiRefPtr keeps the geometry alive after it leaves this pass's scene.
    spScene->RemoveChild(pkGeometry);
  }
}

}  // namespace
