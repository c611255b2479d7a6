// The camera: frustum planes and projection from its world placement,
// viewport mapping and screen extents, the frame rendering order against a
// recording renderer, viewport clears, screen overlays, its record, clone,
// equality and viewer lines.
#include <gtest/gtest.h>

#include <cmath>

#include "NiMain/NiAlphaAccumulator.h"
#include "NiMain/NiAlphaProperty.h"
#include "engine/Mem/MAVOAllocTracker.h"
#include "engine/Mem/MAVOHeapCreator.h"
#include "tests/NiMain/NiDrawTestObjects.h"

namespace {

// Adds nothing but a suite name; m_spCamera, m_spRenderer, m_kTrace and SetScene used below are
// inherited from NiDrawTest.
class NiCameraTest : public NiDrawTest {};

// The tolerance is absolute. Near a coordinate of 10 it is about one float step, so there the
// match is practically exact.
void ExpectPoint(const NiPoint3& kActual, const NiPoint3& kExpected) {
  EXPECT_NEAR(kActual.x, kExpected.x, 1e-6f);
  EXPECT_NEAR(kActual.y, kExpected.y, 1e-6f);
  EXPECT_NEAR(kActual.z, kExpected.z, 1e-6f);
}

// The default camera sits at the origin looking along +x, with y up and z to the right, near
// distance 1, far distance 2 and half extents of 0.5 at distance 1. Plane distance is normal dot
// point minus the constant, so the far plane gives 2 - x. The four side planes pass through the
// camera position, hence their zero constants.
TEST_F(NiCameraTest, DefaultCameraPlanesPointIntoTheFrustum) {
  // Normalises the side normals: the left plane is 0.5x + z = 0, and (0.5, 0, 1) has length
  // sqrt(1.25).
  const float fS = 1.0f / std::sqrt(1.25f);
  struct Case {
    u32 uiPlane;
    NiPoint3 kNormal;
    float fConstant;
  };
  const Case akCases[] = {
      {NiCamera::NEAR_PLANE, NiPoint3(1, 0, 0), 1.0f},       {NiCamera::FAR_PLANE, NiPoint3(-1, 0, 0), -2.0f},
      {NiCamera::LEFT_PLANE, NiPoint3(0.5f * fS, 0, fS), 0}, {NiCamera::RIGHT_PLANE, NiPoint3(0.5f * fS, 0, -fS), 0},
      {NiCamera::TOP_PLANE, NiPoint3(0.5f * fS, -fS, 0), 0}, {NiCamera::BOTTOM_PLANE, NiPoint3(0.5f * fS, fS, 0), 0},
  };
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.uiPlane);
    const NiPlane& kPlane = m_spCamera->GetFrustumPlane(kCase.uiPlane);
    ExpectPoint(kPlane.m_kNormal, kCase.kNormal);
    EXPECT_NEAR(kPlane.m_fConstant, kCase.fConstant, 1e-6f);
    // A point well inside is on the positive side of every plane.
    EXPECT_GT(kPlane.Distance(NiPoint3(1.5f, 0.1f, -0.1f)), 0.0f);
  }
  ExpectPoint(m_spCamera->GetWorldDirection(), NiPoint3(1, 0, 0));
  ExpectPoint(m_spCamera->GetWorldUpVector(), NiPoint3(0, 1, 0));
  ExpectPoint(m_spCamera->GetWorldRightVector(), NiPoint3(0, 0, 1));
}

// A point is divided by its depth x and by the half extent 0.5, giving -1 to 1 across the frustum,
// and is then mapped into the viewport. For (4, -1, 1), z/x = 0.25 normalises to 0.5 and lands at
// 0.75. A point outside the sides returns false with the normalised values still written: 0.6 /
// 0.5 = 1.2. A point with no positive depth returns before writing.
TEST_F(NiCameraTest, WorldPointsMapToTheViewport) {
  struct Case {
    NiPoint3 kPoint;
    bool bVisible;
    float fX;
    float fY;
  };
  const Case akCases[] = {
      {NiPoint3(1.5f, 0, 0), true, 0.5f, 0.5f},           // the viewport centre
      {NiPoint3(1.0f, 0.5f, -0.5f), true, 0.0f, 1.0f},    // the frustum's top-left corner
      {NiPoint3(4.0f, -1.0f, 1.0f), true, 0.75f, 0.25f},  // beyond the far plane still maps
      {NiPoint3(1.0f, 0, 0.6f), false, 1.2f, 0.0f},       // outside: the normalised values
      {NiPoint3(-1.0f, 0, 0), false, 9.0f, 9.0f},         // behind: outputs untouched
      {NiPoint3(0.0f, 1.0f, 0), false, 9.0f, 9.0f},       // in the camera plane
  };
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.kPoint.x);
    // 9 marks an output that was not written, as the rows behind and in the camera plane expect.
    float fX = 9.0f;
    float fY = 9.0f;
    EXPECT_EQ(m_spCamera->WorldPointToViewport(kCase.kPoint, fX, fY), kCase.bVisible);
    EXPECT_NEAR(fX, kCase.fX, 1e-6f);
    EXPECT_NEAR(fY, kCase.fY, 1e-6f);
  }
  // A viewport in the lower right quarter.
  m_spCamera->SetViewPort(NiRect(0.5f, 1.0f, 0.5f, 0.0f));
  float fX = 0;
  float fY = 0;
  // The point lies on the top right edge of the frustum, which still counts as visible. It maps to
  // the viewport's right edge 1 and top edge 0.5, as NiRect takes left, right, top, bottom.
  ASSERT_TRUE(m_spCamera->WorldPointToViewport(NiPoint3(2.0f, 1.0f, 1.0f), fX, fY));
  EXPECT_NEAR(fX, 1.0f, 1e-6f);
  EXPECT_NEAR(fY, 0.5f, 1e-6f);
}

TEST_F(NiCameraTest, PlacementAndFrustumChangesTakeEffectAtTheNextWorldUpdate) {
  // Turned a quarter about y (looking along -z) and moved to (10, 0, 0).
  NiMatrix3 kTurn;
  kTurn.MakeYRotation(float(M_PI / 2));
  m_spCamera->SetRotate(kTurn);
  m_spCamera->SetTranslate(NiPoint3(10, 0, 0));
  m_spCamera->SetViewFrustum(NiCameraFrustum(-1, 1, 1, -1, 1, 100));
  float fX = 0;
  float fY = 0;
  // Column 0 of the rotation is the viewing direction, so this point lies 5 units straight ahead
  // of the new placement.
  const NiPoint3 kAhead = NiPoint3(10, 0, 0) + 5.0f * kTurn.GetColumn(0);
  // Before the update the camera still has its old frame.
  const bool bBefore = m_spCamera->WorldPointToViewport(kAhead, fX, fY);
  // Seen from the old placement the point falls about on the side edge of the old frustum, so
  // either return value is accepted. What is ruled out is a mapping to the centre, which would
  // mean the new placement was already in use.
  EXPECT_FALSE(bBefore && std::fabs(fX - 0.5f) < 1e-3f && std::fabs(fY - 0.5f) < 1e-3f);
  m_spCamera->Update(0.0f);
  ASSERT_TRUE(m_spCamera->WorldPointToViewport(kAhead, fX, fY));
  EXPECT_NEAR(fX, 0.5f, 1e-5f);
  EXPECT_NEAR(fY, 0.5f, 1e-5f);
  // Column 2 is the camera's right. An offset of 2.5 at depth 5 is 0.5 of the new half width 1,
  // which maps to 0.5 + 0.25 = 0.75.
  ASSERT_TRUE(m_spCamera->WorldPointToViewport(kAhead + 2.5f * kTurn.GetColumn(2), fX, fY));
  EXPECT_NEAR(fX, 0.75f, 1e-5f);
  ExpectPoint(m_spCamera->GetWorldBound().m_kCenter, NiPoint3(10, 0, 0));
  // The far plane lies 100 ahead of the camera and the point 5 ahead, leaving 95.
  EXPECT_NEAR(m_spCamera->GetFrustumPlane(NiCamera::FAR_PLANE).Distance(kAhead), 95.0f, 1e-4f);
  // The bound's centre follows the camera, yet the camera does not report that bound as valid.
  EXPECT_FALSE(m_spCamera->HasValidWorldBound());
}

TEST_F(NiCameraTest, ScreenExtentsProjectAndClampASphere) {
  struct Case {
    const char* pcWhat;
    NiBound kBound;
    NiPoint3 kMin;
    NiPoint3 kMax;
  };
  const float fThird = 0.5f / 1.5f;
  const Case akCases[] = {
      {"in front", NiBound(NiPoint3(1.5f, 0, 0), 0.25f), NiPoint3(-fThird, -fThird, 0.25f),
       NiPoint3(fThird, fThird, 0.75f)},
      {"around the camera", NiBound(NiPoint3(0, 0, 0), 0.5f), NiPoint3(-1, -1, 0), NiPoint3(1, 1, 0)},
      {"behind", NiBound(NiPoint3(-3, 0, 0), 1.0f), NiPoint3(-1, -1, 0), NiPoint3(1, 1, 0)},
      {"straddling far", NiBound(NiPoint3(2, 0, 0), 0.5f), NiPoint3(-0.5f, -0.5f, 0.5f), NiPoint3(0.5f, 0.5f, 1)},
      {"beyond far", NiBound(NiPoint3(5, 0, 0), 0.5f), NiPoint3(-0.2f, -0.2f, 1), NiPoint3(0.2f, 0.2f, 1)},
  };
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.pcWhat);
    NiPoint3 kMin;
    NiPoint3 kMax;
    m_spCamera->GetScreenExtents(kCase.kBound, kMin, kMax);
    EXPECT_NEAR(kMin.x, kCase.kMin.x, 1e-5f);
    EXPECT_NEAR(kMin.y, kCase.kMin.y, 1e-5f);
    EXPECT_NEAR(kMin.z, kCase.kMin.z, 1e-5f);
    EXPECT_NEAR(kMax.x, kCase.kMax.x, 1e-5f);
    EXPECT_NEAR(kMax.y, kCase.kMax.y, 1e-5f);
    EXPECT_NEAR(kMax.z, kCase.kMax.z, 1e-5f);
  }
  // Off to the right: the maximum is pulled back to the edge.
  NiPoint3 kMin;
  NiPoint3 kMax;
  // By the same arithmetic the right side would land near 1.67. It is clamped to exactly 1, which
  // is why that value can be compared without a tolerance.
  m_spCamera->GetScreenExtents(NiBound(NiPoint3(1.5f, 0, 1.0f), 0.25f), kMin, kMax);
  EXPECT_EQ(kMax.x, 1.0f);
  EXPECT_GT(kMin.x, 0.9f);
  EXPECT_LT(kMin.x, 1.0f);
}

// The trace fixes the order of a frame: camera data goes out before the wait, the accumulator is
// finished before the overlays so that held-back geometry lies beneath them, polygons come before
// textures, and the render is ended last. The number after a drawn name is the mask of frustum
// planes its bound still crosses, 0 for one wholly inside.
TEST_F(NiCameraTest, RenderFrameWaitsAccumulatesCullsFinishesDrawsOverlaysAndEnds) {
  NiRefPtr<NiTracingAccumulator> spAccumulator = MAVO_NEW NiTracingAccumulator;
  m_spRenderer->SetAccumulator(spAccumulator);
  SetScene({MAVO_NEW NiTestDrawGeometry("g", NiBound(NiPoint3(1.5f, 0, 0), 0.1f))});
  m_spCamera->GetScreenPolygons().Add(MAVO_NEW NiTestScreenPolygon("p"));
  m_spCamera->GetScreenTextures().Add(MAVO_NEW NiTestScreenTexture("t"));
  m_spCamera->RenderFrame();
  EXPECT_EQ(m_kTrace, (std::vector<std::string>{"SetCameraData", "WaitUntilReady", "start", "draw g 0", "finish",
                                                "polygon p", "texture t", "EndRender"}));
  EXPECT_EQ(m_spRenderer->GetAccumulator(), spAccumulator.Get());
  // Finishing lets go of the camera, leaving the accumulator free for another start.
  EXPECT_EQ(spAccumulator->GetCamera(), nullptr);

  // An accumulator that refuses: the frame is drawn without it, no finish,
  // and it is put back afterwards.
  m_kTrace.clear();
  spAccumulator->m_bRefuse = true;
  m_spCamera->RenderFrame();
  EXPECT_EQ(m_kTrace, (std::vector<std::string>{"SetCameraData", "WaitUntilReady", "start refused", "draw g 0",
                                                "polygon p", "texture t", "EndRender"}));
  EXPECT_EQ(m_spRenderer->GetAccumulator(), spAccumulator.Get());
  // One count is the local pointer's and one the renderer's, so setting the accumulator aside and
  // putting it back leaves no extra count.
  EXPECT_EQ(spAccumulator->GetRefCount(), 2u);
}

TEST_F(NiCameraTest, ABusyAlphaAccumulatorLetsBlendedGeometryDrawAtOnce) {
  NiRefPtr<NiAlphaAccumulator> spAccumulator = MAVO_NEW NiAlphaAccumulator;
  NiRefPtr<NiCamera> spOther = NiMakeDefaultCamera();
  // The accumulator is now in use for another camera, so the start attempted by RenderFrame is
  // refused.
  ASSERT_TRUE(spAccumulator->StartAccumulating(spOther));
  m_spRenderer->SetAccumulator(spAccumulator);
  NiTestDrawGeometry* pkGeometry = MAVO_NEW NiTestDrawGeometry("g", NiBound(NiPoint3(1.5f, 0, 0), 0.1f));
  NiAlphaProperty* pkAlpha = MAVO_NEW NiAlphaProperty;
  // Blending makes this geometry the kind the accumulator would normally hold back for later
  // drawing.
  pkAlpha->SetBlending(true);
  pkGeometry->GetPropertyList().AddHead(pkAlpha);
  SetScene({pkGeometry});
  m_spCamera->RenderFrame();
  EXPECT_EQ(m_kTrace, (std::vector<std::string>{"SetCameraData", "WaitUntilReady", "draw g 0", "EndRender"}));
  // The other camera's accumulation is left as it was: same camera, and none of this frame's
  // geometry among its items.
  EXPECT_EQ(spAccumulator->GetCamera(), spOther.Get());
  EXPECT_EQ(spAccumulator->GetItems().GetSize(), 0u);
  EXPECT_EQ(m_spRenderer->GetAccumulator(), spAccumulator.Get());
  // Ends the accumulation started above for the other camera.
  spAccumulator->FinishAccumulating();
}

TEST_F(NiCameraTest, FramesWithoutSceneOrRendererOrValidBound) {
  // This accumulator traces its start and finish, so their absence from the traces below shows
  // that these frames never start it.
  NiRefPtr<NiTracingAccumulator> spAccumulator = MAVO_NEW NiTracingAccumulator;
  m_spRenderer->SetAccumulator(spAccumulator);
  m_spCamera->GetScreenPolygons().Add(MAVO_NEW NiTestScreenPolygon("p"));
  // No scene: the overlays are still drawn and the frame ended.
  m_spCamera->RenderFrame();
  EXPECT_EQ(m_kTrace, (std::vector<std::string>{"SetCameraData", "WaitUntilReady", "polygon p", "EndRender"}));
  // A scene without a valid bound (an empty node) is not culled at all.
  m_kTrace.clear();
  SetScene({});
  m_spCamera->RenderFrame();
  EXPECT_EQ(m_kTrace, (std::vector<std::string>{"SetCameraData", "WaitUntilReady", "polygon p", "EndRender"}));
  // No renderer: nothing at all.
  m_kTrace.clear();
  // The polygon is still in the overlay list, so the empty trace shows that the missing renderer
  // stops the overlays too. Each of the four calls has to cope with a null renderer by itself.
  m_spCamera->SetRenderer(nullptr);
  m_spCamera->RenderFrame();
  m_spCamera->ClearViewport(1);
  m_spCamera->PresentRendererFrame();
  m_spCamera->DrawScreenTextures();
  EXPECT_TRUE(m_kTrace.empty());
}

// The near plane is at x = 1. For "out" the distance is -0.25, equal to -radius, so it is wholly
// outside; for "in" it is -0.24, so it crosses and is drawn with mask 1. The centre of "left" lies
// on the left plane, since 0.5 * 1.5 - 0.75 = 0, which gives bit 2, the value 4.
TEST_F(NiCameraTest, CullingAgainstTheNearPlaneAndThePlanesSentBeforeEachDraw) {
  // Touching the near plane from outside is culled; a little inside is drawn
  // with only the near plane still crossed.
  SetScene({MAVO_NEW NiTestDrawGeometry("out", NiBound(NiPoint3(0.75f, 0, 0), 0.25f)),
            MAVO_NEW NiTestDrawGeometry("in", NiBound(NiPoint3(0.76f, 0, 0), 0.25f)),
            MAVO_NEW NiTestDrawGeometry("left", NiBound(NiPoint3(1.5f, 0, -0.75f), 0.1f))});
  m_spCamera->RenderFrame();
  EXPECT_EQ(m_kTrace,
            (std::vector<std::string>{"SetCameraData", "WaitUntilReady", "draw in 1", "draw left 4", "EndRender"}));
  // Outside a culling descent the camera's bookkeeping is back to rest.
  EXPECT_EQ(m_spCamera->GetPassedPlanes()[0], 0u);
  // Six active planes and no passed bits are the resting state, so the next frame starts by
  // testing against the full frustum.
  EXPECT_EQ(m_spCamera->GetActivePlaneCount(), 6u);

  struct Case {
    u32 uiPassed;
    u32 uiMask;
  };
  // A passed bit marks a plane the bound is known to be inside of, and the renderer gets the
  // complement within six bits: 63 - 5 = 58. Bits above the sixth are ignored, so 0xFFFFFFC0 still
  // sends 63.
  const Case akCases[] = {{0, 63}, {0x05, 58}, {0x3F, 0}, {0xFFFFFFC0u, 63}};
  for (const Case& kCase : akCases) {
    m_spCamera->GetPassedPlanes()[0] = kCase.uiPassed;
    m_spCamera->SendCullPlanesToRenderer();
    EXPECT_EQ(m_spRenderer->m_uiLastPlaneMask, kCase.uiMask);
  }
  // Puts the bookkeeping back to rest after the values forced above.
  m_spCamera->GetPassedPlanes()[0] = 0;
}

TEST_F(NiCameraTest, ClearViewportSkipsDegenerateViewports) {
  struct Case {
    NiRect kPort;
    bool bCleared;
  };
  const Case akCases[] = {
      {NiRect(0, 1, 1, 0), true},           {NiRect(0.25f, 0.5f, 0.5f, 0.25f), true},
      {NiRect(0.5f, 0.5005f, 1, 0), false}, {NiRect(0, 1, 0.3f, 0.3f), false},
      {NiRect(1, 0, 0, 1), true},
  };
  for (const Case& kCase : akCases) {
    m_kTrace.clear();
    m_spCamera->SetViewPort(kCase.kPort);
    m_spCamera->ClearViewport(3);
    EXPECT_EQ(m_kTrace.size(), kCase.bCleared ? 1u : 0u);
  }
  m_kTrace.clear();
  m_spCamera->SetViewPort(NiRect(0.25f, 0.5f, 0.75f, 0));
  m_spCamera->ClearViewport(5);
  m_spCamera->PresentRendererFrame();
  // The edges reach the renderer unchanged as left, right, top, bottom, followed by the caller's
  // flags.
  EXPECT_EQ(m_kTrace, (std::vector<std::string>{"ClearBuffers 0.25 0.5 0.75 0 5", "PresentFrame"}));
}

TEST_F(NiCameraTest, ScreenOverlaySlotsEmptyWithoutShrinking) {
  NiRefPtr<NiTestScreenTexture> spTexture = MAVO_NEW NiTestScreenTexture("t");
  NiTArray<NiRefPtr<NiObject>>& kTextures = m_spCamera->GetScreenTextures();
  kTextures.Add(spTexture);
  kTextures.Add(MAVO_NEW NiTestScreenTexture("u"));
  kTextures.Add(spTexture);
  // The texture sits in slots 0 and 2. Only the first match is emptied, and the slot stays in
  // place so that later indices do not shift.
  m_spCamera->RemoveScreenTexture(spTexture);
  EXPECT_EQ(kTextures.GetSize(), 3u);
  EXPECT_EQ(kTextures.GetAt(0), nullptr);
  EXPECT_EQ(kTextures.GetAt(2).Get(), spTexture.Get());
  m_spCamera->RemoveScreenTexture(MAVO_NEW NiTestScreenTexture("never added"));
  // The effective size counts filled slots, so removing a texture that was never added leaves it
  // at 2.
  EXPECT_EQ(kTextures.GetEffectiveSize(), 2u);
  m_spCamera->DrawScreenTextures();
  // Drawing goes in slot order and steps over the emptied slot.
  EXPECT_EQ(m_kTrace, (std::vector<std::string>{"texture u", "texture t"}));

  NiRefPtr<NiTestScreenPolygon> spA = MAVO_NEW NiTestScreenPolygon("a");
  NiRefPtr<NiTestScreenPolygon> spB = MAVO_NEW NiTestScreenPolygon("b");
  m_spCamera->GetScreenPolygons().Add(spA);
  m_spCamera->GetScreenPolygons().Add(nullptr);
  m_spCamera->GetScreenPolygons().Add(spB);
  // A bit set beforehand shows that flagging adds bit 0 and keeps the others: 0x0100 becomes
  // 0x0101. The null slot between the two polygons has to be skipped on the way.
  spB->m_usRevisionFlags = 0x0100;
  m_spCamera->FlagScreenPolygonsChanged();
  EXPECT_EQ(spA->m_usRevisionFlags, 0x0001);
  EXPECT_EQ(spB->m_usRevisionFlags, 0x0101);
}

TEST_F(NiCameraTest, RecordRoundTripKeepsSceneOverlaysAndEmptySlots) {
  NiRefPtr<NiNode> spScene = MAVO_NEW NiNode;
  spScene->SetName("scene");
  m_spCamera->SetScene(spScene);
  // Left and right differ in size here, so mixing up the edges in the record would show.
  m_spCamera->SetViewFrustum(NiCameraFrustum(-0.25f, 0.75f, 0.5f, -0.5f, 0.5f, 500.0f));
  m_spCamera->SetViewPort(NiRect(0.5f, 1, 1, 0.5f));
  m_spCamera->SetLODAdjust(2.0f);
  m_spCamera->GetScreenPolygons().Add(MAVO_NEW NiTestScreenPolygon("p"));
  // The empty slot has to survive the round trip, or "q" would move from index 2 to index 1.
  m_spCamera->GetScreenPolygons().Add(nullptr);
  m_spCamera->GetScreenPolygons().Add(MAVO_NEW NiTestScreenPolygon("q"));
  m_spCamera->GetScreenTextures().Add(MAVO_NEW NiTestScreenTexture("t"));
  NiRefPtr<NiObject> spLoaded = NiSaveAndLoad(m_spCamera);
  NiCamera* pkLoaded = NiKindCast<NiCamera>(spLoaded);
  ASSERT_NE(pkLoaded, nullptr);
  EXPECT_TRUE(pkLoaded->Equals(m_spCamera));
  // Checked separately because Equals does not look at the LOD adjustment.
  EXPECT_EQ(pkLoaded->GetLODAdjust(), 2.0f);
  ASSERT_NE(pkLoaded->GetScene(), nullptr);
  EXPECT_STREQ(static_cast<NiNode*>(pkLoaded->GetScene())->GetName(), "scene");
  EXPECT_EQ(pkLoaded->GetScreenPolygons().GetSize(), 3u);
  EXPECT_EQ(pkLoaded->GetScreenPolygons().GetAt(1), nullptr);
  EXPECT_EQ(pkLoaded->GetScreenTextures().GetSize(), 1u);
  // The renderer is not part of the record; a loaded camera has none until one is set.
  EXPECT_EQ(pkLoaded->GetRenderer(), nullptr);
}

// A camera file: a camera (identity placement) whose frustum is the default
// one, with the given overlay links, followed by one screen polygon and one
// node as objects 1 and 2.
std::vector<u8> CameraFile(u32 uiVersion, const std::vector<u32>& kPolygons, const std::vector<u32>* pkTextures) {
  NiSceneBytes kBytes;
  kBytes.Header(uiVersion, 3).Str("NiCamera").AVObject(uiVersion, 0, {});
  // Left, right, top, bottom, near, far: the same order as the NiCameraFrustum constructor.
  kBytes.F32(-0.5f).F32(0.5f).F32(0.5f).F32(-0.5f).F32(1).F32(2);
  kBytes.F32(0).F32(1).F32(1).F32(0).F32(1);
  kBytes.U32(NiStream::kNullLink);
  kBytes.U32(u32(kPolygons.size()));
  for (u32 uiLink : kPolygons) kBytes.U32(uiLink);
  if (pkTextures != nullptr) {
    kBytes.U32(u32(pkTextures->size()));
    for (u32 uiLink : *pkTextures) kBytes.U32(uiLink);
  }
  kBytes.Str("NiTestScreenPolygon");
  kBytes.Str("NiNode").AVObject(uiVersion, 0, {}).U32(0).U32(0);
  kBytes.U32(1).U32(0);
  return kBytes.m_kBytes;
}

TEST_F(NiCameraTest, OlderRecordsHaveNoScreenTexturesAndWrongLinksGiveEmptySlots) {
  const std::vector<u32> kTextureLinks = {1};
  struct Case {
    u32 uiVersion;
    const std::vector<u32>* pkTextures;
    u32 uiTextures;
  };
  // The two versions are neighbours on either side of the change. At 0x04010003 no texture count
  // is read; at 0x04010004 it is, so the file must contain one or the following bytes would be
  // misread.
  const Case akCases[] = {{0x04010003, nullptr, 0}, {0x04010004, &kTextureLinks, 1}};
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.uiVersion);
    // Links: the polygon, the node (not a polygon), none.
    const std::vector<u8> kFile = CameraFile(kCase.uiVersion, {1, 2, NiStream::kNullLink}, kCase.pkTextures);
    NiStream kIn;
    // A link to an object of the wrong type does not fail the load. It costs only the entry: the
    // slot is kept and left null.
    ASSERT_TRUE(kIn.LoadMemory(kFile.data(), u32(kFile.size())));
    NiCamera* pkCamera = NiKindCast<NiCamera>(kIn.GetObjectAt(0));
    ASSERT_NE(pkCamera, nullptr);
    ASSERT_EQ(pkCamera->GetScreenPolygons().GetSize(), 3u);
    EXPECT_NE(pkCamera->GetScreenPolygons().GetAt(0), nullptr);
    EXPECT_EQ(pkCamera->GetScreenPolygons().GetAt(1), nullptr);
    EXPECT_EQ(pkCamera->GetScreenPolygons().GetAt(2), nullptr);
    // A polygon where a texture is expected is no texture either.
    EXPECT_EQ(pkCamera->GetScreenTextures().GetSize(), kCase.uiTextures);
    // The texture list has its one slot, but link 1 names the polygon, so nothing fills it.
    EXPECT_EQ(pkCamera->GetScreenTextures().GetEffectiveSize(), 0u);
    EXPECT_EQ(pkCamera->GetViewFrustum(), NiCameraFrustum(-0.5f, 0.5f, 0.5f, -0.5f, 1, 2));
  }
}

TEST_F(NiCameraTest, CloneSharesOverlaysButNotSceneOrRendererAndEqualityIgnoresLODAdjust) {
  NiRefPtr<NiNode> spScene = MAVO_NEW NiNode;
  m_spCamera->SetScene(spScene);
  m_spCamera->SetTranslate(NiPoint3(1, 2, 3));
  m_spCamera->SetViewFrustum(NiCameraFrustum(-1, 1, 1, -1, 1, 10));
  // Brings the world placement and the planes up to date before cloning. The clone is checked
  // without an update of its own, so it must have taken these over from the source.
  m_spCamera->Update(0.0f);
  NiRefPtr<NiTestScreenPolygon> spPolygon = MAVO_NEW NiTestScreenPolygon("p");
  m_spCamera->GetScreenPolygons().Add(spPolygon);
  NiRefPtr<NiObject> spCloneObject = m_spCamera->NewClone();
  NiCamera* pkClone = NiKindCast<NiCamera>(spCloneObject);
  ASSERT_NE(pkClone, nullptr);
  EXPECT_EQ(pkClone->GetScene(), nullptr);
  EXPECT_EQ(pkClone->GetRenderer(), nullptr);
  // The same object, not a copy: the clone's list points at the original polygon.
  EXPECT_EQ(pkClone->GetScreenPolygons().GetAt(0).Get(), spPolygon.Get());
  ExpectPoint(pkClone->GetWorldTranslate(), NiPoint3(1, 2, 3));
  EXPECT_EQ(pkClone->GetFrustumPlane(NiCamera::FAR_PLANE).m_fConstant,
            m_spCamera->GetFrustumPlane(NiCamera::FAR_PLANE).m_fConstant);
  // The clone has no scene and no renderer while the source has both, so neither takes part in
  // equality.
  EXPECT_TRUE(pkClone->Equals(m_spCamera));
  pkClone->SetLODAdjust(3.0f);
  EXPECT_TRUE(pkClone->Equals(m_spCamera));
  pkClone->SetViewPort(NiRect(0, 0.5f, 1, 0));
  EXPECT_FALSE(pkClone->Equals(m_spCamera));
  // Restores the viewport so that the next inequality can come only from the extra polygon.
  pkClone->SetViewPort(m_spCamera->GetViewPort());
  pkClone->GetScreenPolygons().Add(MAVO_NEW NiTestScreenPolygon("q"));
  EXPECT_FALSE(pkClone->Equals(m_spCamera));
}

TEST_F(NiCameraTest, ViewerLinesShowFrustumPortAndFrame) {
  const std::vector<std::string> kLines = NiOwnViewerLines(m_spCamera);
  ASSERT_EQ(kLines.size(), 5u);
  EXPECT_EQ(kLines[0], "m_kFrustum = (N=1,F=2,L=-0.5,R=0.5,T=0.5,B=-0.5)");
  EXPECT_EQ(kLines[1], "m_kPort = (L=0,R=1,T=1,B=0)");
  // Searching backwards from position 0 can match only at the start, so this checks the prefix.
  EXPECT_EQ(kLines[2].rfind("m_kWorldDir", 0), 0u);
  EXPECT_EQ(kLines[4].rfind("m_kWorldRight", 0), 0u);
  // Long values are cut to the line's size rather than written past it.
  m_spCamera->SetViewFrustum(NiCameraFrustum(-1.2345678e-30f, 1.2345678e-30f, 1.2345678e-30f, -1.2345678e-30f,
                                             -1.2345678e-30f, -1.2345678e30f));
  const std::vector<std::string> kLong = NiOwnViewerLines(m_spCamera);
  // The name is not part of the limit: what follows it, from " = (" on, is cut to 79 characters.
  // Six values in exponent form would need more than that.
  EXPECT_EQ(kLong[0].size(), std::string("m_kFrustum").size() + 79);
}

TEST_F(NiCameraTest, DestructionReleasesSceneRendererAndOverlays) {
  NiRefPtr<NiNode> spScene = MAVO_NEW NiNode;
  NiRefPtr<NiTestScreenPolygon> spPolygon = MAVO_NEW NiTestScreenPolygon("p");
  NiRefPtr<NiTestScreenTexture> spTexture = MAVO_NEW NiTestScreenTexture("t");
  m_spCamera->SetScene(spScene);
  m_spCamera->GetScreenPolygons().Add(spPolygon);
  m_spCamera->GetScreenTextures().Add(spTexture);
  // One count belongs to the fixture and one to the camera.
  EXPECT_EQ(m_spRenderer->GetRefCount(), 2u);
  // Drops the last reference and destroys the camera. Each object is then left with just the count
  // held outside it.
  m_spCamera = nullptr;
  EXPECT_EQ(m_spRenderer->GetRefCount(), 1u);
  EXPECT_EQ(spScene->GetRefCount(), 1u);
  EXPECT_EQ(spPolygon->GetRefCount(), 1u);
  EXPECT_EQ(spTexture->GetRefCount(), 1u);
}

// A root with a camera child viewing that root, a common layout of files:
// the camera's link to the scene that contains it holds no count, so
// releasing the root after a load frees every block the load made.
TEST_F(NiCameraTest, CameraUnderItsOwnSceneGoesWithTheScene) {
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  NiRefPtr<NiCamera> spCamera = MAVO_NEW NiCamera;
  spRoot->AddChild(spCamera);
  spCamera->SetScene(spRoot);
  // The camera's scene is its own parent here. If that link were counted, root and camera would
  // keep each other alive and neither would be freed.
  EXPECT_EQ(spRoot->GetRefCount(), 1u);
  u8* pucBuffer = nullptr;
  u32 uiSize = 0;
  {
    NiStream kOut;
    kOut.AddTopObject(spRoot);
    // SaveMemory allocates the buffer and hands it over. This happens before the allocator is
    // switched, so the buffer is not counted among the blocks of the load.
    ASSERT_TRUE(kOut.SaveMemory(pucBuffer, uiSize));
  }

  MAVORefPtr spHeap(MAVO_NEW CMAVOHeapCreator(1 << 20));
  // From here until the reset to null, allocations go to this heap, whose own tracker then counts
  // just what the load makes.
  MAVOCurrentAllocator = spHeap.Get();
  NiRefPtr<NiNode> spLoaded;
  {
    NiStream kIn;
    // A plain if rather than an assertion: a failed assertion would return at once and leave the
    // current allocator pointing at a heap about to be released. Failure is caught by the null
    // check after the reset.
    if (kIn.LoadMemory(pucBuffer, uiSize)) spLoaded = NiKindCast<NiNode>(kIn.GetObjectAt(0));
  }
  MAVOCurrentAllocator = nullptr;
  MAVOFree(pucBuffer);
  ASSERT_NE(spLoaded, nullptr);
  NiCamera* pkLoadedCamera = NiKindCast<NiCamera>(spLoaded->GetAt(0));
  ASSERT_NE(pkLoadedCamera, nullptr);
  EXPECT_EQ(pkLoadedCamera->GetScene(), spLoaded.Get());
  EXPECT_EQ(spLoaded->GetRefCount(), 1u);
  spLoaded = nullptr;
  // The stream is already gone and the last reference was just dropped, so any byte still in use
  // would be a block the load leaked.
  EXPECT_EQ(static_cast<CMAVOHeapCreator*>(spHeap.Get())->GetOwnTracker()->GetBytesInUse(), 0u);

  // Taken out of the scene and held on its own, the camera forgets the
  // scene once that goes; a scene outside the camera stays counted.
  NiRefPtr<NiAVObject> spDetached = spRoot->RemoveChild(spCamera);
  spRoot = nullptr;
  // The uncounted link is cleared when the root is destroyed, so the camera is not left pointing
  // at freed memory.
  EXPECT_EQ(spCamera->GetScene(), nullptr);
  NiRefPtr<NiNode> spOther = MAVO_NEW NiNode;
  spCamera->SetScene(spOther);
  // This scene does not contain the camera, so no cycle can form and the link is counted: one for
  // spOther, one for the camera.
  EXPECT_EQ(spOther->GetRefCount(), 2u);
}

}  // namespace
