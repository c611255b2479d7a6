/*
 * Builds small worlds from script text and checks what other code learns about them. Two tests
 * call the table returned by ZMGetTrackPieceInstanceHooks, which lists lights through a callback
 * and fills a ZMRoomFog for the first fog. The third rebuilds a track before and after a
 * ZMPVSSpace exists and compares where its pieces hang and stand. Order matters there: the first
 * rebuild supplies the places that the second must reproduce.
 */
#include <string>
#include <vector>

#include "NiMain/NiDirectionalLight.h"
#include "game/Lights/CMAVODirectionalLight.h"
#include "game/Lights/CMAVOLight.h"
#include "game/Lights/CMAVOPointLight.h"
#include "game/SceneEffects/ZMFog.h"
#include "game/SceneEffects/ZMPVSSpace.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "tests/game/SceneEffects/effects_test_support.h"
#include "tests/game/TrackManager/track_test_support.h"

namespace {

using effectstest::Box;
using effectstest::EffectsTest;
using effectstest::NamedNode;

class ZMEffectsQueryTest : public EffectsTest {};

TEST_F(ZMEffectsQueryTest, LightsAreListedInInstanceOrder) {
  Read(
      "class CMAVOPointLight{ name \"p1\" }\n"
      "class CMAVODirectionalLight{ name \"sun\" }\n"
      "class CMAVOSpotLight{ name \"spot\" }\n"
      "class CMAVOPointLight{ name \"p2\" Quadratic 0.005 position 1.0, 2.0, 3.0 }\n"
      "class CMAVOAmbientLight{ name \"room\" }\n"
      "class CMAVOLight{ name \"bare\" }\n"
      "class CMAVOKelGame{ name \"no light\" node }\n");
  std::vector<std::string> seen;
  // The callback captures nothing, so the vector travels as the context pointer and is cast back
  // inside; both ends must agree on its type.
  ZMGetTrackPieceInstanceHooks().forEachLight(
      [](const ZMSceneLight& light, void* context) {
        char text[160];
        // A light may come without an engine object, and the null test prints "none" for it. The
        // spot and bare lights give the two such rows below.
        std::snprintf(text, sizeof text, "%u %s (%g, %g, %g) %g %g", light.kind,
                      light.light != nullptr ? light.light->GetTypeRecord()->GetName() : "none",
                      double(light.translation.x), double(light.translation.y), double(light.translation.z),
                      double(light.linear), double(light.quadratic));
        static_cast<std::vector<std::string>*>(context)->push_back(text);
      },
      &seen);
  // The base class's own instances, then the classes derived from it, the
  // last registered first.
  const std::vector<std::string> expected = {
      "0 none (0, 0, 0) 0 0",
      "0 none (0, 0, 0) 0 0",
      "1 NiPointLight (0, 0, 0) 1 0",
      "1 NiPointLight (1, 2, 3) 0 0.005",
      "2 NiDirectionalLight (0, 0, 0) 0 0",
      "0 NiAmbientLight (0, 0, 0) 0 0",
  };
  // Comparing whole vectors checks order and count at once: seven objects were read, but the one
  // that is no light adds no row, leaving six.
  EXPECT_EQ(seen, expected);
}

TEST_F(ZMEffectsQueryTest, TheFirstFogAnswersItsEffectAndRegion) {
  ZMRoomFog fog;
  EXPECT_EQ(ZMGetTrackPieceInstanceHooks().firstFog(&fog), 0);
  // The texture has to be on the disc before the script is read, because the FogMap line loads it
  // by name.
  disc.Write("fog.tga", std::vector<u8>{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 0x28, 1, 2, 3, 4});
  MakeWorld();
  Scene()->AddChild(NamedNode("fogdummy"));
  Read("class ZMFog{ node FogMap \"fog\" }", world);
  auto* first = Last<ZMFog>(world);
  ASSERT_NE(first->fogEffect, nullptr);
  // Without a fog box the region is empty.
  fog.lower = fog.upper = fog.centre = NiPoint3(9, 9, 9);
  // The three points were set to 9 beforehand, so the zeros below prove that the hook writes the
  // region even when there is no box.
  EXPECT_EQ(ZMGetTrackPieceInstanceHooks().firstFog(&fog), 1);
  EXPECT_EQ(fog.effect, first->fogEffect);
  EXPECT_EQ(fog.centre, NiPoint3(0, 0, 0));
  EXPECT_EQ(fog.lower, NiPoint3(0, 0, 0));
  EXPECT_EQ(fog.upper, NiPoint3(0, 0, 0));

  NiTriStrips* box = Box("fogbox", NiPoint3(-1, -2, -3), NiPoint3(1, 2, 3));
  box->SetTranslate(NiPoint3(50, 60, 70));
  Scene()->AddChild(box);
  // Reading FogMap again on the same fog picks up the box added since. The centre then follows the
  // box's translation, while the corners stay in its model space.
  Read("FogMap \"fog\"", first);
  Scene()->Update(0.0f, true);
  ASSERT_EQ(ZMGetTrackPieceInstanceHooks().firstFog(&fog), 1);
  EXPECT_EQ(fog.effect, first->fogEffect);
  EXPECT_EQ(fog.centre, NiPoint3(50, 60, 70));
  EXPECT_EQ(fog.lower, NiPoint3(-1, -2, -3));
  EXPECT_EQ(fog.upper, NiPoint3(1, 2, 3));
}

TEST_F(ZMEffectsQueryTest, AFullRebuildKeepsThePiecesOfASpaceInTheScene) {
  // The member initialiser stores the old mode before the constructor body changes it, and the
  // destructor restores it even when an ASSERT leaves the test early.
  struct NameMode {
    u32 saved = NiObject::cloneNameMode;
    NameMode() { NiObject::cloneNameMode = 1; }
    ~NameMode() { NiObject::cloneNameMode = saved; }
  } nameMode;
  MakeWorld();
  Read("class CMAVODirectionalLight{ name \"sun\" }", world);
  auto* manager = Make<CZMTrackManager>(world);
  tracktest::PieceSpec spec;
  spec.lanes = 2;
  spec.length = NiPoint3(0, 10, 0);
  std::string track = tracktest::PieceScript(spec);
  for (s32 id = 1; id <= 3; ++id) {
    track += "class CZMTrackPieceInstance{ id " + std::to_string(id) + " trackpieceid 100";
    // Pieces 1 and 2 name their successor, for example "tracklaneto 0, 2, 0" in piece 1; piece 3
    // names none, which leaves the track open.
    if (id < 3) track += " tracklaneto 0, " + std::to_string(id + 1) + ", 0";
    track += " }\n";
  }
  {
    effectstest::ErrorLog errors;
    Read(track, manager);
    for (const std::string& e : errors.lines) ADD_FAILURE() << e;
  }
  auto piece = [](s32 id) {
    return static_cast<CZMTrackPieceInstance*>(
        CMAVOKelRegistrationManager::Get()->FindById(id, CZMTrackPieceInstance::ms_classId, 0));
  };
  // Where the pieces stand without a space. (The open track's ends are
  // linked to the start by this first rebuild.)
  manager->Rebuild(1);
  Scene()->Update(0.0f, true);
  std::vector<NiPoint3> places;
  for (s32 id = 1; id <= 3; ++id) places.push_back(piece(id)->GetNode()->GetWorldTranslate());
  // Piece centres lie at y 5, 15 and 25: the box holds the first two.
  Scene()->AddChild(Box("pvsbox", NiPoint3(-100, -1, -100), NiPoint3(100, 20, 100)));
  Read("class ZMPVSSpace{ id 1 rname \"pvsbox\", 0 }", world);
  // A space whose box was never made is not listed.
  Read("class ZMPVSSpace{ id 2 rname \"missing\", 0 }", world);
  // Track piece 1 has the same id as this space, so the class id passed to FindById is what tells
  // them apart.
  auto* space = static_cast<ZMPVSSpace*>(CMAVOKelRegistrationManager::Get()->FindById(1, ZMPVSSpace::ms_classId, 0));
  ASSERT_NE(space->groupNode, nullptr);

  ASSERT_EQ(manager->Rebuild(1), 1);
  Scene()->Update(0.0f, true);
  for (s32 id = 1; id <= 3; ++id) {
    SCOPED_TRACE(id);
    NiAVObject* node = piece(id)->GetNode();
    bool inGroup = false;
    bool inScene = false;
    // Climbs from the piece to the root. The group itself hangs in the scene, so pieces 1 and 2
    // should meet both nodes and piece 3 the scene alone.
    for (NiAVObject* up = node->GetParent(); up != nullptr; up = up->GetParent()) {
      if (up == space->groupNode) inGroup = true;
      if (up == Scene()) inScene = true;
    }
    EXPECT_EQ(inGroup, id < 3);
    EXPECT_TRUE(inScene);
    EXPECT_EQ(node->GetWorldTranslate(), places[std::size_t(id - 1)]);
    EXPECT_EQ(node->GetWorldRotate(), NiMatrix3::kIdentity);
    // Lit through the light objects.
    EXPECT_EQ(piece(id)->GetDirectionalLight(), Last<CMAVODirectionalLight>(world)->GetNode());
  }
  // One child although two pieces are below the group: both hang in the same subtree.
  EXPECT_EQ(space->groupNode->GetArrayCount(), 1u);
}

}  // namespace
