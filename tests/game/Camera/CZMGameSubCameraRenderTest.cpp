// Two players' views through the real renderer: a closed track, one car with
// a plain coloured model and two sub-cameras (1000 on the upper half of the
// screen, 1001 on the lower) each with a manager and a chase camera. While
// the car runs along its lane, the car shows in the lower middle of each
// half and nowhere else, and a second run gives the same frames.
#include <string>
#include <vector>

#include "NiMain/NiTriShape.h"
#include "NiMain/NiVertexColorProperty.h"
#include "game/Camera/CZMPluginCarFollowCam.h"
#include "game/Race/ZMContextGame.h"
#include "tests/NiConsoleRenderer/NiConsoleRendererTestSupport.h"
#include "tests/game/Camera/camera_test_support.h"

namespace {

// Where the car's pixels lay in one half of a frame.
struct RaceViewBox {
  u32 count = 0;
  u32 left = 640, right = 0, top = 480, bottom = 0;
};

class RaceViewRenderTest : public rendertest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    cameratest::Root();
    ASSERT_NE(CreateRenderer(), nullptr);
    Settle();
    CMAVONDLInterface* display = CMAVONDLInterface::Get();
    display->renderer = m_spRenderer.Get();
    display->width = 640;
    display->height = 480;
    display->frameTime = 1.0f / 60.0f;
    display->scaledFrameSteps = 1.0f;
    savedNames = CZMPluginCameraManager::ms_namesPrepared;
    savedWorldClass = ZMTrackWorldClassId();
    // The track's own models stay out of the scene: only the car is drawn.
    ZMTrackWorldClassId() = 0;
  }
  void TearDown() override {
    CMAVONDLInterface* display = CMAVONDLInterface::Get();
    display->renderer = nullptr;
    display->width = display->height = 0;
    display->frameTime = 0.0f;
    display->scaledFrameSteps = 0.0f;
    CZMPluginCameraManager::ms_namesPrepared = savedNames;
    ZMTrackWorldClassId() = savedWorldClass;
    RendererTest::TearDown();
  }

  // A level square of the colour, half as wide as given, at height z,
  // facing both ways: a red one of side 2 is the car's model.
  static NiTriShape* RaceViewSquare(f32 half, f32 z, const NiColorRGBA& colour) {
    NiPoint3* vertices = MAVO_NEW_ARRAY(NiPoint3, 4);
    NiPoint3* normals = MAVO_NEW_ARRAY(NiPoint3, 4);
    NiColorRGBA* colours = MAVO_NEW_ARRAY(NiColorRGBA, 4);
    const NiPoint3 corners[4] = {{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}};
    for (int i = 0; i < 4; ++i) {
      vertices[i] = corners[i];
      normals[i] = NiPoint3(0.0f, 0.0f, 1.0f);
      colours[i] = colour;
    }
    u16* indices = MAVO_NEW_ARRAY(u16, 12);
    const u16 order[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    for (int i = 0; i < 12; ++i) indices[i] = order[i];
    auto* shape = MAVO_NEW NiTriShape(4, vertices, normals, colours, nullptr, 4, indices);
    auto* vertexColour = MAVO_NEW NiVertexColorProperty;
    vertexColour->m_eSource = NiVertexColorProperty::SOURCE_EMISSIVE;
    vertexColour->m_eLighting = NiVertexColorProperty::LIGHTING_E;
    shape->GetPropertyList().AddHead(NiRefPtr<NiProperty>(vertexColour));
    return shape;
  }

  // The race under a new object (answered; deleting it ends the race): a
  // world, a circle of four quarter turns and car 1 on lane 0 of piece 1.
  CMAVOKel* BuildRace(CMAVOGameWorld** worldOut, CZMCar** carOut, CZMTrackPieceInstance** startOut) {
    CZMPluginCameraManager::ms_namesPrepared = 1;
    CMAVOKel* top = CMAVOKelScript::Create(cameratest::Root());
    auto* world = static_cast<CMAVOGameWorld*>(CMAVOKelSystem::Get()->CreateObject(CMAVOGameWorld::ms_classId, top));
    world->CreateNode();
    auto* track = static_cast<CZMTrackManager*>(CZMTrackManager::Create(top));
    // Four quarter turns of radius 40 make a circle.
    tracktest::PieceSpec spec;
    spec.id = 201;
    spec.lanes = 2;
    spec.angle = NiPoint3(0.0f, 0.0f, 1.57079633f);
    spec.length = NiPoint3(0.0f, 0.0f, 0.0f);
    spec.radius = NiPoint3(0.0f, 0.0f, 40.0f);
    std::string text = tracktest::PieceScript(spec);
    for (int i = 1; i <= 4; ++i) {
      const int next = i % 4 + 1;
      text += "class CZMTrackPieceInstance{ id " + std::to_string(i) + " trackpieceid 201 tracklaneto 0, " +
              std::to_string(next) + ", 0 tracklaneto 1, " + std::to_string(next) + ", 1 }\n";
    }
    { CMAVOCacheKelScriptCreator reader(text.c_str(), track, CMAVOTokenCache::kSourceText, 1000, 1); }
    EXPECT_EQ(track->Rebuild(0), 1);
    auto* car = static_cast<CZMCar*>(CZMCar::Create(world));
    car->id = 1;
    car->CreateNode();
    static_cast<NiNode*>(car->GetNode())->AddChild(RaceViewSquare(1.0f, 0.5f, NiColorRGBA(1.0f, 0.0f, 0.0f, 1.0f)));
    auto* start = static_cast<CZMTrackPieceInstance*>(
        CMAVOKelRegistrationManager::Get()->FindById(1, CZMTrackPieceInstance::ms_classId, 0));
    car->PlaceOnTrack(start, 0.5f, 0.0f);
    *worldOut = world;
    *carOut = car;
    *startOut = start;
    return top;
  }

  // A view camera of the race's frustum (100 degrees across) on the port,
  // with a camera manager following car 1 and the cameras of the script.
  static CZMPluginCameraManager* MakeView(CMAVOGameWorld* world, s32 id, const NiRect& port, const char* cameras,
                                          CZMGameSubCamera** viewOut) {
    auto* view = static_cast<CZMGameSubCamera*>(CZMGameSubCamera::Create(world));
    view->id = id;
    view->SetFrustum(NiCameraFrustum(-1.2f, 1.2f, 0.9f, -0.9f, 1.0f, 1000.0f));
    view->GetCamera()->SetViewPort(port);
    view->FitFrustumToViewport();
    auto* manager = static_cast<CZMPluginCameraManager*>(CZMPluginCameraManager::Create(view));
    manager->SetTargetCar(1);
    { CMAVOCacheKelScriptCreator reader(cameras, manager, CMAVOTokenCache::kSourceText, 1000, 1); }
    *viewOut = view;
    return manager;
  }

  // Runs the race view for the frames and answers a checksum of every
  // frame; the per-half boxes of each frame go to boxes.
  u32 Run(int frames, std::vector<RaceViewBox>* boxes) {
    CMAVOGameWorld* world = nullptr;
    CZMCar* car = nullptr;
    CZMTrackPieceInstance* start = nullptr;
    CMAVOKel* top = BuildRace(&world, &car, &start);
    std::vector<CZMGameSubCamera*> views;
    std::vector<CZMPluginCameraManager*> managers;
    const NiRect ports[2] = {NiRect(0.0f, 1.0f, 1.0f, 0.5f), NiRect(0.0f, 1.0f, 0.5f, 0.0f)};
    for (int k = 0; k < 2; ++k) {
      CZMGameSubCamera* view = nullptr;
      managers.push_back(
          MakeView(world, 1000 + k, ports[k], "class CZMPluginCarFollowCam{ name \"chase\" playerselectable }", &view));
      views.push_back(view);
    }

    u32 hash = 2166136261u;
    CZMTrackPieceInstance* piece = start;
    f32 fraction = 0.0f;
    f32 lane = 0.5f;
    for (int frame = 0; frame < frames; ++frame) {
      start->MoveAlongLane(&piece, &fraction, &lane, 0.0f);
      piece->MoveAlongLane(&piece, &fraction, &lane, 1.5f);
      car->PlaceOnTrack(piece, lane, fraction);
      for (CZMPluginCameraManager* manager : managers) {
        manager->Update(CZMContextGame::StateRacing());
        manager->currentCamera->Update(0);
      }
      world->GetNode()->Update(0.0f);
      world->GetNode()->PropagateProperties();
      world->GetNode()->PropagateEffects();
      m_spRenderer->SetBackgroundColor(NiColor(0, 0, 0));
      m_spRenderer->ClearBuffers(nullptr, 5);
      for (CZMGameSubCamera* view : views) view->Render();
      HostGXWaitIdle();
      const GXEfb& efb = GXHostGpuState().efb;
      RaceViewBox halves[2];
      for (u32 y = 0; y < 480; ++y) {
        for (u32 x = 0; x < 640; ++x) {
          const u32 colour = efb.Color(x, y) & 0x00FFFFFFu;
          hash = (hash ^ colour) * 16777619u;
          if (colour == 0) continue;
          RaceViewBox& box = halves[y < 240 ? 0 : 1];
          ++box.count;
          box.left = std::min(box.left, x);
          box.right = std::max(box.right, x);
          box.top = std::min(box.top, y);
          box.bottom = std::max(box.bottom, y);
        }
      }
      boxes->push_back(halves[0]);
      boxes->push_back(halves[1]);
    }
    delete top;
    return hash;
  }

  u32 savedNames = 0;
  u32 savedWorldClass = 0;
};

TEST_F(RaceViewRenderTest, TheCarShowsInTheLowerMiddleOfEachHalf) {
  std::vector<RaceViewBox> first;
  const u32 hash = Run(6, &first);
  ASSERT_EQ(first.size(), 12u);
  for (std::size_t i = 0; i < first.size(); ++i) {
    const RaceViewBox& box = first[i];
    const u32 halfTop = i % 2 == 0 ? 0 : 240;
    EXPECT_GT(box.count, 50u) << "frame " << i / 2 << " half " << i % 2;
    // Middle third across, lower half of its own half.
    EXPECT_GT(box.left, 640u / 3) << i;
    EXPECT_LT(box.right, 2 * 640u / 3) << i;
    EXPECT_GE(box.top, halfTop + 120) << i;
    EXPECT_LT(box.bottom, halfTop + 240) << i;
  }
  std::vector<RaceViewBox> second;
  EXPECT_EQ(Run(6, &second), hash);
}

// The cockpit, 2.5 above the car and looking ahead, sees the ground from
// about 2.8 ahead at the bottom of its view: a floor crossing the near
// plane draws its part beyond it down to the view's bottom row. Taken over
// from the chase camera, it keeps the view's near plane (1): the chase
// camera, left, gives the view back the frustum it found.
TEST_F(RaceViewRenderTest, TheCockpitTakenOverFromTheChaseCameraSeesTheGroundRightAheadOfTheCar) {
  CMAVOGameWorld* world = nullptr;
  CZMCar* car = nullptr;
  CZMTrackPieceInstance* start = nullptr;
  CMAVOKel* top = BuildRace(&world, &car, &start);
  static_cast<NiNode*>(world->GetNode())->AddChild(RaceViewSquare(200.0f, -0.05f, NiColorRGBA(0.0f, 1.0f, 0.0f, 1.0f)));
  CZMGameSubCamera* view = nullptr;
  CZMPluginCameraManager* manager =
      MakeView(world, 1000, NiRect(0.0f, 1.0f, 1.0f, 0.0f),
               "class CZMPluginCarFollowCam{ name \"chase\" } class CZMPluginFirstPersonCam{ name \"cockpit\" height "
               "2.5 }",
               &view);
  for (const char* camera : {"chase", "cockpit"}) {
    manager->SwitchTo(manager->FindCamera(camera));
    manager->currentCamera->Update(0);
  }
  EXPECT_EQ(view->GetCamera()->GetViewFrustum().m_fNear, 1.0f);
  world->GetNode()->Update(0.0f);
  world->GetNode()->PropagateProperties();
  world->GetNode()->PropagateEffects();
  m_spRenderer->SetBackgroundColor(NiColor(0, 0, 0));
  m_spRenderer->ClearBuffers(nullptr, 5);
  view->Render();
  HostGXWaitIdle();
  const GXEfb& efb = GXHostGpuState().efb;
  for (u32 x : {0u, 320u, 639u}) {
    EXPECT_EQ(efb.Color(x, 479) & 0x00FFFFFFu, 0x00FF00u) << "the floor at the bottom row, x " << x;
    EXPECT_EQ(efb.Color(x, 0) & 0x00FFFFFFu, 0u) << "nothing above the horizon, x " << x;
  }
  delete top;
}

}  // namespace
