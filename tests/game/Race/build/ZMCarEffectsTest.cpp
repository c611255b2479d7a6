// The race's effects node, the expanding billboard and the car effects
// (shadow and sparks) on races built from the fixture data, with car
// scripts that carry the effects and small test textures.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiBillboardNode.h"
#include "NiMain/NiCollisionRegistration.h"
#include "NiMain/NiDevImageConverter.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiQuaternion.h"
#include "NiMain/NiTexturingProperty.h"
#include "NiMain/NiTriShape.h"
#include "NiMain/NiTriShapeData.h"
#include "NiMain/NiZBufferProperty.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/Camera/CZMGameSubCamera.h"
#include "game/CarEffects/CZMPluginCarShadowPoly.h"
#include "game/CarEffects/CZMPluginCarSpark.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/SceneEffects/ZMEffectsUpdate.h"
#include "game/SceneEffects/ZMExpandingBillBoard.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/cars/zmcar.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMWorld.h"
#include "platform/os/OSRandom.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/engine/ResManager/res_test_support.h"
#include "tests/game/CarEffects/car_effects_support.h"
#include "tests/game/Race/race_fixture_data.h"
#include "tests/support/ScriptText.h"
#include "tests/support/TestSubsystems.h"

namespace {

using racefixture::FixtureEntry;

// Relative to the test disc with the game's backslashes; SetUp writes the same file with forward
// slashes, so the two spellings must be changed together.
constexpr const char* kEffectsCarScript = "data\\cars\\scripts\\fxcar.kec";

// Car 1 of the fixture with a shadow and sparks, each with its holder.
std::string EffectsCarScript() {
  // Each plug-in's first child is a CMAVOKelGame, because the effect hands its node to that child
  // on its first frame. The texture names carry no extension, while the files that SetUp writes
  // end in .tga.
  return careffects::CarScript(
      "class CZMPluginCarShadowPoly { tif \"data\\careffects\\testshadow\" shrink 16 class CMAVOKelGame { } }\n"
      "class CZMPluginCarSpark { nif \"data\\careffects\\testspark\" class CMAVOKelGame { } }");
}

// Adds one scripted car and its two textures to the shared fixture. No test here runs a game loop:
// each calls the stage methods by hand, so one call stands for one frame and the phase is whatever
// the test passes in.
class CarEffectsTest : public careffects::Fixture {
 protected:
  // The base SetUp has to run first, since disc.dir() is used right after it. The script and
  // textures must be on the disc before a test starts its race, which reads them.
  void SetUp() override {
    careffects::Fixture::SetUp();
    careffects::WriteDiscText(disc.dir(), "data/cars/scripts/fxcar.kec", EffectsCarScript());
    careffects::WriteDiscFile(disc.dir(), "data/careffects/testshadow.tga", careffects::SolidTga(255, 255, 255));
    careffects::WriteDiscFile(disc.dir(), "data/careffects/testspark.tga", careffects::SolidTga(200, 120, 0));
  }

  // Builds a race of the effects car with a human driver; the world gets
  // id 1 (as the disc's rooms give it) unless told otherwise.
  CZMCar* StartEffectsRace(bool worldIdOne = true) {
    // The definition is read into the container and then fetched as its last child, so nothing
    // else may be read in between. It is deleted once StartRace has returned.
    zmtest::ReadScript(racefixture::RaceDefinitionText({{kEffectsCarScript, racefixture::kHumanDriver1}}, 0, 1),
                       container);
    auto* definition = static_cast<CZMGameDef*>(container->Last());
    CZMContextGame::StartRace(definition, 0);
    delete definition;
    // The id is set only after the race is built, so the build itself runs without it. With false
    // the id stays unset, and code that looks the world up by id 1 finds nothing until a test sets
    // it.
    if (worldIdOne && World() != nullptr) World()->id = 1;
    // Null when no car was made, which is why the tests assert on the result before using it.
    return static_cast<CZMCar*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMCar::ms_classId, 1));
  }
  // Walks all registered instances of the class, so a duplicate under any parent is counted too.
  static u32 Count(u32 classId) {
    u32 n = 0;
    CMAVOKelInstanceIterator all(classId, 1);
    while (all.Next() != nullptr) ++n;
    return n;
  }
  // T must be the exact class of its ms_classId, as the cast is unchecked. A car without such a
  // child gives null, which the cast passes through.
  template <class T>
  static T* Child(CZMCar* car) {
    return static_cast<T*>(car->FindChildByClass(T::ms_classId));
  }
  // The first child is cast to CMAVOKelGame without a check, so call this only for plug-ins whose
  // first child is one. A plug-in with a CZMCull in that place must not be passed in. No child at
  // all gives null.
  static NiAVObject* HolderNode(CMAVOKel* plugin) {
    return plugin->First() != nullptr ? static_cast<CMAVOKelGame*>(plugin->First())->GetNode() : nullptr;
  }
  // The car on its straight at rest: lane 0, on the track, level, no roll.
  static void Settle(CZMCar* car) {
    // Both world points go to the origin, so the car has no motion vector and the shadow's corners
    // keep their base positions. Tests then change one value at a time from here.
    car->carState = CZMCar::kStateOnSlot;
    car->heightAboveTrack = 0.0f;
    car->rollAngle = 0.0f;
    car->speed = 0.0f;
    car->laneCoord = 0.0f;
    car->worldPoints[CZMCar::kPinPoint] = NiPoint3(0.0f, 0.0f, 0.0f);
    car->worldPoints[CZMCar::kCentreBack] = NiPoint3(0.0f, 0.0f, 0.0f);
  }
};

// The effects node and the billboard do the same in every phase.
const u32 kAnyPhase = 0;

// ---- The effects update node -------------------------------------------------

TEST_F(CarEffectsTest, EffectsUpdateHangsItsNodeOnceThenUnderTheDynamicRoot) {
  ASSERT_NE(StartEffectsRace(), nullptr);
  ASSERT_EQ(Count(ZMEffectsUpdate::ms_classId), 1u);
  // Looked up after the count has shown that there is exactly one, so this is the instance the
  // race build made.
  ZMEffectsUpdate* effects = EffectsUpdate();
  EXPECT_EQ(effects->GetParent(), static_cast<CMAVOKelChildList*>(World()));
  EXPECT_STREQ(effects->GetName().c_str(), "ZMEffectsUpdate");
  ASSERT_NE(effects->GetNode(), nullptr);
  EXPECT_EQ(effects->GetEnableStage(), MAVO_POSTSTAGE1 | MAVO_PRESTAGE2);
  // The two passes run in frame order: after PostStage1 the node is still under the world's own
  // node, and PreStage2 moves it under the dynamic root and marks the work done.
  effects->PostStage1(kAnyPhase);
  EXPECT_EQ(effects->GetNode()->GetParent(), World()->GetNode());
  EXPECT_FALSE(effects->IsDone());
  effects->PreStage2(kAnyPhase);
  EXPECT_EQ(effects->GetNode()->GetParent(), World()->GetDynamicRoot());
  EXPECT_TRUE(effects->IsDone());
  // Later frames leave it where it is.
  effects->PostStage1(kAnyPhase);
  effects->PreStage2(kAnyPhase);
  EXPECT_EQ(effects->GetNode()->GetParent(), World()->GetDynamicRoot());

  // A second build leaves one.
  CZMContextGame::Get()->BuildRace();
  // The node is looked up again below, because the rebuild may have replaced the instance that the
  // earlier pointer names.
  EXPECT_EQ(Count(ZMEffectsUpdate::ms_classId), 1u);
  EXPECT_EQ(EffectsUpdate()->GetParent(), static_cast<CMAVOKelChildList*>(World()));
}

TEST_F(CarEffectsTest, EffectsUpdateWithoutTheWorldTriesAgainNextFrame) {
  // Passing false leaves the world without id 1, so the lookup in the passes fails although
  // World() itself is valid.
  ASSERT_NE(StartEffectsRace(false), nullptr);
  ZMEffectsUpdate* effects = EffectsUpdate();
  effects->PostStage1(kAnyPhase);
  effects->PreStage2(kAnyPhase);
  // Where the build's node making put it, not under the dynamic root.
  EXPECT_EQ(effects->GetNode()->GetParent(), World()->GetNode());
  // Not being done is what makes the next pair of passes try again; were it set here, the node
  // would never reach the dynamic root.
  EXPECT_FALSE(effects->IsDone());
  World()->id = 1;
  effects->PostStage1(kAnyPhase);
  effects->PreStage2(kAnyPhase);
  EXPECT_EQ(effects->GetNode()->GetParent(), World()->GetDynamicRoot());
  EXPECT_TRUE(effects->IsDone());
}

// ---- The expanding billboard ---------------------------------------------------

TEST_F(CarEffectsTest, ExpandingBillboardBuildsGrowsFadesAndHides) {
  ASSERT_NE(StartEffectsRace(), nullptr);
  auto* board = static_cast<ZMExpandingBillBoard*>(ZMExpandingBillBoard::Create(World()));
  // Create alone makes no scene node; it appears with Build, so code that runs before Build has to
  // expect null.
  EXPECT_EQ(board->GetNode(), nullptr);
  EXPECT_EQ(board->GetEnableStage(), MAVO_PRESTAGE1);
  board->Build(CMAVOString("data\\careffects\\testspark"), NiPoint3(1.0f, 2.0f, 3.0f));

  // The tree.
  auto* node = NiKindCast<NiBillboardNode>(board->GetNode());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetMode(), u32(NiBillboardNode::ALWAYS_FACE_CAMERA));
  EXPECT_STREQ(node->GetName(), "ExpandingBillboardpoly");
  // Build leaves the board hidden. It shows only once framesLeft has been set and a PreStage1 has
  // run.
  EXPECT_TRUE(node->GetAppCulled());
  EXPECT_EQ(node->GetParent(), World()->GetDynamicRoot());
  EXPECT_EQ(node->GetTranslate(), NiPoint3(1.0f, 2.0f, 3.0f));
  auto* material = static_cast<NiMaterialProperty*>(node->GetPropertyByType(NiProperty::MATERIAL));
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->GetDiffuse(), NiColor(1.0f, 0.5f, 0.0f));
  EXPECT_EQ(material->GetEmissive(), NiColor(1.0f, 0.5f, 0.0f));
  EXPECT_EQ(material->GetAmbient(), NiColor(1.0f, 0.5f, 0.0f));
  auto* alpha = static_cast<NiAlphaProperty*>(node->GetPropertyByType(NiProperty::ALPHA));
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->GetFlags(), 0x160d);
  ASSERT_EQ(node->GetChildCount(), 1u);
  auto* shape = NiKindCast<NiTriShape>(node->GetAt(0));
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->GetVertices()[0], NiPoint3(-1.0f, -1.0f, 0.0f));
  EXPECT_EQ(shape->GetVertices()[2], NiPoint3(1.0f, 1.0f, 0.0f));

  // Triggered after an idle frame: growth 0.5 over 20 frames.
  board->PreStage1(kAnyPhase);
  // The idle pass sets the scale to 0, so the growth below starts from nothing. Without that pass
  // it would start from 1.
  EXPECT_EQ(board->scale, 0.0f);
  board->SetPosition(NiPoint3(4.0f, 5.0f, 6.0f));
  // A trigger is these three fields together: the growth per frame, the full length for the fade,
  // and the frames still to run, which counts down.
  board->growthPerFrame = 0.5f;
  board->totalFrames = 20;
  board->framesLeft = 20;
  // Scale grows before it is applied and alpha uses the frames left before the countdown. Frame 1
  // gives scale 0.5 and alpha 20/20 = 1; frame 20 gives scale 10 and alpha 1/20 = 0.05, so the
  // board never reaches alpha 0 while it is shown.
  for (int k = 1; k <= 20; ++k) {
    board->PreStage1(CZMContextGame::StatePaused());  // paused, it still animates
    EXPECT_FALSE(node->GetAppCulled()) << k;
    EXPECT_FLOAT_EQ(node->GetScale(), 0.5f * f32(k)) << k;
    EXPECT_FLOAT_EQ(material->GetAlpha(), f32(21 - k) / 20.0f) << k;
  }
  EXPECT_EQ(node->GetScale(), 10.0f);
  EXPECT_FLOAT_EQ(material->GetAlpha(), 0.05f);
  EXPECT_EQ(node->GetTranslate(), NiPoint3(4.0f, 5.0f, 6.0f));
  // The hiding takes a pass of its own, the 21st, which also resets the scale so that the next
  // trigger starts from 0 again.
  board->PreStage1(kAnyPhase);
  EXPECT_TRUE(node->GetAppCulled());
  EXPECT_EQ(board->scale, 0.0f);

  // Growth -0.5 from 0: node scales 0.5, then 1.0 (absolute).
  board->growthPerFrame = -0.5f;
  // The signed scale runs 0, -0.5, -1.0 while the node receives its absolute value, so a negative
  // growth still enlarges the board.
  board->totalFrames = 2;
  board->framesLeft = 2;
  board->PreStage1(kAnyPhase);
  EXPECT_EQ(node->GetScale(), 0.5f);
  board->PreStage1(kAnyPhase);
  EXPECT_EQ(node->GetScale(), 1.0f);
  EXPECT_EQ(board->scale, -1.0f);

  // No length: full strength, no division by zero.
  board->growthPerFrame = 1.0f;
  // No idle pass came in between, so the scale still stands at -1 and this pass brings it to 0.
  // Only the alpha is of interest: framesLeft / totalFrames would be 1 / 0 here.
  board->totalFrames = 0;
  board->framesLeft = 1;
  board->PreStage1(kAnyPhase);
  EXPECT_EQ(material->GetAlpha(), 1.0f);
}

// A new board's scale is 1, and only an idle pass sets it to 0. Triggered straight after Build,
// the first frame therefore shows 1 + 0.5 = 1.5 instead of 0.5.
TEST_F(CarEffectsTest, ExpandingBillboardTriggeredBeforeItsFirstPassStartsFromOne) {
  ASSERT_NE(StartEffectsRace(), nullptr);
  auto* board = static_cast<ZMExpandingBillBoard*>(ZMExpandingBillBoard::Create(World()));
  board->Build(CMAVOString("data\\careffects\\testspark"), NiPoint3(0.0f, 0.0f, 0.0f));
  board->growthPerFrame = 0.5f;
  board->totalFrames = 20;
  board->framesLeft = 20;
  board->PreStage1(kAnyPhase);
  EXPECT_EQ(board->GetNode()->GetScale(), 1.5f);
}

// Build still makes the whole node when the world cannot be found by id; it just has no parent, so
// GetNode() being set does not mean the board is in the scene.
TEST_F(CarEffectsTest, ExpandingBillboardWithoutTheWorldStaysHiddenAndAttachedNowhere) {
  ASSERT_NE(StartEffectsRace(false), nullptr);
  auto* board = static_cast<ZMExpandingBillBoard*>(ZMExpandingBillBoard::Create(World()));
  board->Build(CMAVOString("data\\careffects\\testspark"), NiPoint3(0.0f, 0.0f, 0.0f));
  ASSERT_NE(board->GetNode(), nullptr);
  EXPECT_EQ(board->GetNode()->GetParent(), nullptr);
  EXPECT_TRUE(board->GetNode()->GetAppCulled());
}

// ---- Effect quads and the first-frame attach ------------------------------------

struct EffectQuadRow {
  // Doubles as the node name expected after attaching under the dynamic root, so it must match the
  // plug-in's own text exactly.
  const char* name;
  // Chooses the plug-in class and the expected tree: true is node, billboard, shape; false is
  // node, shape.
  bool spark;
  // In the order rear left, rear right, front right, front left for the shadow. The texture
  // coordinates and the triangle list rely on the same order.
  NiPoint3 corners[4];
  NiColor colour;
  f32 alpha;
  u16 alphaFlags;
};

// The shadow quad is longer ahead of the car's origin (5.0) than behind it (3.8) and lies 0.2 up.
// The shadow tests further down derive their expected corners from these values, so a change here
// has to be carried over to them.
const EffectQuadRow kEffectQuadRows[] = {
    {"Shadow Poly",
     false,
     {{-2.3f, -3.8f, 0.2f}, {2.3f, -3.8f, 0.2f}, {2.3f, 5.0f, 0.2f}, {-2.3f, 5.0f, 0.2f}},
     NiColor(0.0f, 0.0f, 0.0f),
     0.8f,
     0x16ed},
    {"Car Spark",
     true,
     {{-10.0f, -10.0f, 0.0f}, {10.0f, -10.0f, 0.0f}, {10.0f, 10.0f, 0.0f}, {-10.0f, 10.0f, 0.0f}},
     NiColor(1.0f, 1.0f, 1.0f),
     1.0f,
     0x160d},
};

// Shares one check routine between two tests that differ only in whether the effects node exists
// when the plug-ins run their first frame.
class EffectQuadTest : public CarEffectsTest {
 protected:
  void CheckQuadsAndAttach(bool withEffectsUpdate);
};

TEST_F(EffectQuadTest, WithTheEffectsNodeUnderTheDynamicRootNamed) { CheckQuadsAndAttach(true); }
TEST_F(EffectQuadTest, WithoutTheEffectsNodeUnderTheWorldNodeUnnamed) { CheckQuadsAndAttach(false); }

// Takes both effects of one car through the same steps: the tree and properties as built, the
// first frame that attaches the node, and a second frame that must change nothing. The parent
// expected after the first frame depends on the flag.
void EffectQuadTest::CheckQuadsAndAttach(bool withEffectsUpdate) {
  {
    CZMCar* car = StartEffectsRace();
    ASSERT_NE(car, nullptr);
    // This has to happen before any PreStage1, because a plug-in picks its parent on its first
    // frame and keeps it. With the effects node gone it falls back to the world's own node.
    if (!withEffectsUpdate) delete EffectsUpdate();
    Settle(car);
    for (const EffectQuadRow& row : kEffectQuadRows) {
      SCOPED_TRACE(std::string(row.name) + (withEffectsUpdate ? " with" : " without") + " the effects node");
      // The two casts bring both branches to the common base type. The assert that follows also
      // guards the next statement, which reads a node out of the same child.
      CAMAVOPlugin* plugin = row.spark ? static_cast<CAMAVOPlugin*>(Child<CZMPluginCarSpark>(car))
                                       : static_cast<CAMAVOPlugin*>(Child<CZMPluginCarShadowPoly>(car));
      ASSERT_NE(plugin, nullptr);
      NiNode* effect = row.spark ? static_cast<NiNode*>(Child<CZMPluginCarSpark>(car)->sparkNode)
                                 : static_cast<NiNode*>(Child<CZMPluginCarShadowPoly>(car)->shadowNode);
      ASSERT_NE(effect, nullptr);
      EXPECT_EQ(plugin->GetEnableStage(), MAVO_PRESTAGE1);
      EXPECT_EQ(plugin->propagatestage, row.spark ? 0u : u32(MAVO_PRESTAGE1));

      // The tree: the shape under the node (the spark: under a billboard).
      ASSERT_EQ(effect->GetChildCount(), 1u);
      // The spark's shape sits one level deeper: the outer node carries position and scale, while
      // the billboard between them turns the quad to the camera.
      NiTriShape* shape = nullptr;
      if (row.spark) {
        auto* billboard = NiKindCast<NiBillboardNode>(effect->GetAt(0));
        ASSERT_NE(billboard, nullptr);
        EXPECT_EQ(billboard->GetMode(), u32(NiBillboardNode::ALWAYS_FACE_CAMERA));
        shape = NiKindCast<NiTriShape>(billboard->GetAt(0));
      } else {
        EXPECT_EQ(NiKindCast<NiBillboardNode>(effect), nullptr);
        shape = NiKindCast<NiTriShape>(effect->GetAt(0));
      }
      ASSERT_NE(shape, nullptr);
      NiGeometryData* data = shape->GetModelData();
      ASSERT_EQ(data->GetVertexCount(), 4u);
      // With neither normals nor vertex colours, the look comes from the material and the texture
      // alone.
      EXPECT_EQ(data->GetNormals(), nullptr);
      EXPECT_EQ(data->GetColors(), nullptr);
      const NiPoint2 flat[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(data->GetVertices()[i], row.corners[i]) << i;
        EXPECT_EQ(data->GetTextures()[i].x, flat[i].x) << i;
        EXPECT_EQ(data->GetTextures()[i].y, flat[i].y) << i;
      }
      auto* triangles = NiKindCast<NiTriShapeData>(data);
      ASSERT_NE(triangles, nullptr);
      // Two triangles, 0 1 2 and 0 2 3, share the diagonal from corner 0 to corner 2. Moving a
      // single corner therefore never opens a gap, which the shadow's stretching depends on.
      EXPECT_EQ(std::vector<u16>(triangles->GetTriList(), triangles->GetTriList() + 6),
                (std::vector<u16>{0, 1, 2, 0, 2, 3}));
      auto* texturing = static_cast<NiTexturingProperty*>(shape->GetPropertyByType(NiProperty::TEXTURING));
      ASSERT_NE(texturing, nullptr);
      EXPECT_EQ(texturing->GetApplyMode(), u32(NiTexturingProperty::APPLY_MODULATE));
      NiTexturingPropertyMap* base = texturing->GetMap(NiTexturingProperty::BASE_INDEX);
      ASSERT_NE(base, nullptr);
      EXPECT_NE(base->m_spTexture, nullptr);
      EXPECT_EQ(base->m_eFilter, u32(NiTexturingPropertyMap::FILTER_TRILERP));
      EXPECT_EQ(base->m_eClamp, u32(NiTexturingPropertyMap::WRAP_S_WRAP_T));

      // The node's properties.
      auto* material = static_cast<NiMaterialProperty*>(effect->GetPropertyByType(NiProperty::MATERIAL));
      ASSERT_NE(material, nullptr);
      EXPECT_EQ(material->GetAmbient(), row.colour);
      EXPECT_EQ(material->GetDiffuse(), row.colour);
      EXPECT_EQ(material->GetEmissive(), row.colour);
      EXPECT_EQ(material->GetAlpha(), row.alpha);
      auto* alpha = static_cast<NiAlphaProperty*>(effect->GetPropertyByType(NiProperty::ALPHA));
      ASSERT_NE(alpha, nullptr);
      EXPECT_EQ(alpha->GetFlags(), row.alphaFlags);
      // The spark's z-buffer property comes with its first frame.
      EXPECT_EQ(effect->GetPropertyByType(NiProperty::ZBUFFER) != nullptr, !row.spark);

      // The first frame, even paused, attaches once.
      EXPECT_EQ(plugin->PreStage1(CZMContextGame::StatePaused()), 0);
      // The frame gives the effect's node to the plug-in's first child, which from then on returns
      // it from GetNode().
      EXPECT_EQ(HolderNode(plugin), effect);
      // Fetched only now because the spark receives this property in the frame just run. Testing
      // without writing lets nearer solid things cover the effect while its see-through quad does
      // not block what is drawn after it.
      auto* depth = static_cast<NiZBufferProperty*>(effect->GetPropertyByType(NiProperty::ZBUFFER));
      ASSERT_NE(depth, nullptr);
      EXPECT_TRUE(depth->GetTest());
      EXPECT_FALSE(depth->GetWrite());
      EXPECT_EQ(depth->GetTestFunction(), u32(NiZBufferProperty::TEST_LESSEQUAL));
      if (withEffectsUpdate) {
        EXPECT_EQ(effect->GetParent(), World()->GetDynamicRoot());
        EXPECT_STREQ(effect->GetName(), row.name);
        // Taken together the three checks say that the flags masked with 0xe0 equal 0xa0. They are
        // made only for a node placed under the dynamic root.
        EXPECT_NE(effect->GetFlags() & 0x20, 0);
        EXPECT_NE(effect->GetFlags() & 0x80, 0);
        EXPECT_EQ(effect->GetFlags() & 0x40, 0);
      } else {
        EXPECT_EQ(effect->GetParent(), World()->GetNode());
        EXPECT_EQ(effect->GetName(), nullptr);
      }
      // Kept to show that the second frame, now in the racing phase, neither moves the node nor
      // replaces it in the holder.
      NiNode* parent = effect->GetParent();
      plugin->PreStage1(CZMContextGame::StateRacing());
      EXPECT_EQ(effect->GetParent(), parent);
      EXPECT_EQ(HolderNode(plugin), effect);
    }
  }
}

TEST_F(CarEffectsTest, EffectsOutsideACarOrWithoutAWorldObjectHolder) {
  CZMCar* car = StartEffectsRace();
  ASSERT_NE(car, nullptr);
  const u32 racing = CZMContextGame::StateRacing();
  // Under the world, not a car: removed on the first frame.
  auto* strayShadow = static_cast<CZMPluginCarShadowPoly*>(CZMPluginCarShadowPoly::Create(World()));
  // Built and given a holder, so the missing car is the only reason left for the result 1.
  strayShadow->Build("data\\careffects\\testshadow");
  CMAVOKelGame::Create(strayShadow);
  EXPECT_EQ(strayShadow->PreStage1(racing), 1);
  auto* straySpark = static_cast<CZMPluginCarSpark*>(CZMPluginCarSpark::Create(World()));
  // This one was never built and has no holder, so the check for a car has to come before the
  // plug-in touches its spark node.
  EXPECT_EQ(straySpark->PreStage1(racing), 1);
  // A result of 1 only asks for the removal. PreStage1 was called directly here, so the test
  // deletes both itself.
  delete strayShadow;
  delete straySpark;

  // A first child that is a cull plug-in is no holder; no child neither.
  auto* culled = static_cast<CZMPluginCarSpark*>(CZMPluginCarSpark::Create(car));
  culled->Build("data\\careffects\\testspark");
  // Its first child exists but is of the wrong class, so the plug-in must check the class and not
  // just that a child is there.
  CZMCull::Create(culled);
  auto* bare = static_cast<CZMPluginCarShadowPoly*>(CZMPluginCarShadowPoly::Create(car));
  bare->Build("data\\careffects\\testshadow");
  auto* bareSpark = static_cast<CZMPluginCarSpark*>(CZMPluginCarSpark::Create(car));
  bareSpark->Build("data\\careffects\\testspark");
  // Well above the 0.2 at which sparks start to show, so the speed is not what holds the two
  // sparks back.
  car->speed = 0.5f;
  for (CAMAVOPlugin* plugin :
       {static_cast<CAMAVOPlugin*>(culled), static_cast<CAMAVOPlugin*>(bare), static_cast<CAMAVOPlugin*>(bareSpark)}) {
    // 0 keeps the plug-in alive: a missing holder is no reason for removal, unlike a missing car.
    EXPECT_EQ(plugin->PreStage1(racing), 0);
  }
  EXPECT_FALSE(culled->attached);
  EXPECT_EQ(culled->sparkNode->GetParent(), nullptr);
  EXPECT_FALSE(bare->attached);
  EXPECT_EQ(bare->shadowNode->GetParent(), nullptr);
  EXPECT_FALSE(bareSpark->attached);
  EXPECT_EQ(bareSpark->sparkNode->GetParent(), nullptr);
}

TEST_F(CarEffectsTest, ATextureThatDoesNotLoadLeavesABaseMapWithoutTextureAndIsSaidOnce) {
  CZMCar* car = StartEffectsRace();
  ASSERT_NE(car, nullptr);
  // The capture spans both builds, since the point is that the second failure on the same name
  // prints nothing.
  testing::internal::CaptureStderr();
  auto* first = static_cast<CZMPluginCarSpark*>(CZMPluginCarSpark::Create(car));
  first->Build("data\\careffects\\nosuchspark");
  // Only the first plug-in gets a holder, as it alone is run for a frame below.
  CMAVOKelGame::Create(first);
  auto* second = static_cast<CZMPluginCarShadowPoly*>(CZMPluginCarShadowPoly::Create(car));
  second->Build("data\\careffects\\nosuchspark");
  const std::string console = testing::internal::GetCapturedStderr();
  const std::string said = "'data\\careffects\\nosuchspark' does not load";
  // The second search starts one past the first hit. If there is no hit at all, at + 1 wraps to 0
  // and the second check passes by itself, so the first check is the one that fails.
  const std::size_t at = console.find(said);
  EXPECT_NE(at, std::string::npos) << console;
  EXPECT_EQ(console.find(said, at + 1), std::string::npos) << console;
  auto* shape = NiKindCast<NiTriShape>(NiKindCast<NiNode>(first->sparkNode->GetAt(0))->GetAt(0));
  ASSERT_NE(shape, nullptr);
  auto* texturing = static_cast<NiTexturingProperty*>(shape->GetPropertyByType(NiProperty::TEXTURING));
  ASSERT_NE(texturing, nullptr);
  ASSERT_NE(texturing->GetMap(NiTexturingProperty::BASE_INDEX), nullptr);
  // The map exists without a texture, so code that reads the base map has to test m_spTexture
  // before using it.
  EXPECT_EQ(texturing->GetMap(NiTexturingProperty::BASE_INDEX)->m_spTexture, nullptr);
  // Still drawn in its material's colour: attached and shown as usual.
  Settle(car);
  car->speed = 0.5f;
  first->PreStage1(CZMContextGame::StateRacing());
  EXPECT_TRUE(first->attached);
  EXPECT_FALSE(first->sparkNode->GetAppCulled());
}

TEST_F(CarEffectsTest, EffectsWithoutTheWorldAttachOnTheFirstFrameThatHasIt) {
  CZMCar* car = StartEffectsRace(false);
  ASSERT_NE(car, nullptr);
  // Without the effects node the shadow has to find the world by its id, which is the lookup that
  // fails until the id is set below.
  delete EffectsUpdate();
  auto* shadow = Child<CZMPluginCarShadowPoly>(car);
  shadow->PreStage1(CZMContextGame::StateRacing());
  // The flag must stay false after a failed try, because it is what lets a later frame attach the
  // node.
  EXPECT_FALSE(shadow->attached);
  EXPECT_EQ(shadow->shadowNode->GetParent(), nullptr);
  World()->id = 1;
  shadow->PreStage1(CZMContextGame::StateRacing());
  EXPECT_TRUE(shadow->attached);
  EXPECT_EQ(shadow->shadowNode->GetParent(), World()->GetNode());
}

// ---- The shadow ------------------------------------------------------------

TEST_F(CarEffectsTest, ShadowHeightScalesFadesAndLowers) {
  CZMCar* car = StartEffectsRace();
  ASSERT_NE(car, nullptr);
  auto* shadow = Child<CZMPluginCarShadowPoly>(car);
  NiNode* node = shadow->shadowNode;
  // Fetched once and kept: the shadow changes the alpha of this same property every time, so the
  // pointer stays good for all rows.
  NiMaterialProperty* material = static_cast<NiMaterialProperty*>(node->GetPropertyByType(NiProperty::MATERIAL));
  const u32 racing = CZMContextGame::StateRacing();
  struct Row {
    // The height range of the fade, in the same unit as the height. It is set anew for each row,
    // so the value from the script plays no part here.
    s32 shrink;
    f32 height;
    f32 expected;  // scale and alpha
    f32 drop;      // below the car
  };
  // Scale and alpha are 1 - height / shrink: 1 - 3/16 = 0.8125 and 1 - 14.9/16 = 0.06875. From a
  // height of shrink - 1 on they are fixed at 0.05, as 15.0 shows, where the formula would give
  // 0.0625. The drop is the height less 0.1. The order matters: the first row is repeated just
  // before the low one so that the kept value is 0.8125 and not 0.05.
  const Row rows[] = {
      {16, 3.0f, 0.8125f, 2.9f},
      {16, 14.9f, 0.06875f, 14.8f},
      {16, 15.0f, 0.05f, 14.9f},
      {1, 0.2f, 0.05f, 0.1f},
      {16, 3.0f, 0.8125f, 2.9f},
      // Low: the values of the frame before are kept, the shadow at the car.
      {16, 0.05f, 0.8125f, 0.0f},
  };
  Settle(car);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.height);
    shadow->shrink = row.shrink;
    car->heightAboveTrack = row.height;
    EXPECT_EQ(shadow->PreStage1(racing), 0);
    EXPECT_FALSE(node->GetAppCulled());
    EXPECT_NE(node->GetFlags() & NiAVObject::SELECTIVE_UPDATE_MASK, 0);
    EXPECT_FLOAT_EQ(node->GetScale(), row.expected);
    EXPECT_FLOAT_EQ(material->GetAlpha(), row.expected);
    // The drop is taken from the car node's own z, so the shadow ends up 0.1 above the track.
    EXPECT_NEAR(node->GetTranslate().z, car->GetNode()->GetTranslate().z - row.drop, 1e-4f);
    EXPECT_EQ(node->GetTranslate().x, car->GetNode()->GetTranslate().x);
  }
}

TEST_F(CarEffectsTest, ShadowHidesOffTheSlotInTheAirOnALaneEndAndWhenSwitchedOff) {
  CZMCar* car = StartEffectsRace();
  ASSERT_NE(car, nullptr);
  auto* shadow = Child<CZMPluginCarShadowPoly>(car);
  NiNode* node = shadow->shadowNode;
  const u32 racing = CZMContextGame::StateRacing();
  // Runs one frame and returns whether the shadow shows. It also checks that the selective update
  // bits follow the culling, 0x10 when shown and 0 when hidden, so each use tests both.
  auto shownAfterFrame = [&]() {
    shadow->PreStage1(racing);
    EXPECT_EQ(node->GetFlags() & NiAVObject::SELECTIVE_UPDATE_MASK, node->GetAppCulled() ? 0 : 0x10);
    return !node->GetAppCulled();
  };
  Settle(car);
  EXPECT_TRUE(shownAfterFrame());
  // The shadow is shown again after the loop, so hiding for these states is decided anew each
  // frame and does not stick.
  for (s32 state : {CZMCar::kStateCrashed, CZMCar::kStateAirborne}) {
    car->carState = state;
    EXPECT_FALSE(shownAfterFrame()) << state;
  }
  car->carState = CZMCar::kStateOnSlot;
  EXPECT_TRUE(shownAfterFrame());
  // Lane 1 of the piece is a lane end; lane coordinate 0.5 tests lane 1.
  CZMTrackPieceInstance* piece = car->GetTrackPiece();
  ASSERT_NE(piece, nullptr);
  // Kept so that the piece can get its own attribute back once the lane end has been tested.
  const s32 before = piece->GetLaneAttribute(1);
  ASSERT_TRUE(piece->SetLaneAttribute(1, CZMCar::kLaneEnd));
  // The lane is the coordinate rounded to the nearest: 0.4 looks at lane 0 and still shows, 0.5
  // looks at lane 1 and hides.
  car->laneCoord = 0.4f;
  EXPECT_TRUE(shownAfterFrame());
  car->laneCoord = 0.5f;
  EXPECT_FALSE(shownAfterFrame());
  piece->SetLaneAttribute(1, before);
  car->laneCoord = 0.0f;
  // The knock-out's state word 0 hides it, the re-slot's 1 shows it again.
  car->SetEffectsState(0);
  // One call on the car reaches both effects. It only sets their flags; the shadow's node follows
  // on the next frame.
  EXPECT_FALSE(shadow->active);
  EXPECT_FALSE(Child<CZMPluginCarSpark>(car)->active);
  EXPECT_FALSE(shownAfterFrame());
  car->SetEffectsState(1);
  EXPECT_TRUE(Child<CZMPluginCarSpark>(car)->active);
  EXPECT_TRUE(shownAfterFrame());
  // Off the track: no lane to look at, no shadow.
  car->SetTrackPiece(nullptr);
  EXPECT_FALSE(shownAfterFrame());
}

TEST_F(CarEffectsTest, ShadowTurnsWithTheCarWithoutItsRollAndStretchesAlongItsMotion) {
  CZMCar* car = StartEffectsRace();
  ASSERT_NE(car, nullptr);
  auto* shadow = Child<CZMPluginCarShadowPoly>(car);
  NiNode* node = shadow->shadowNode;
  NiGeometryData* data = shadow->shadowShape->GetModelData();
  // Points straight into the shape's vertex array, so each frame's corners can be read without
  // fetching them again. This holds only while the shadow edits the array in place.
  const NiPoint3* v = data->GetVertices();
  const u32 racing = CZMContextGame::StateRacing();
  Settle(car);
  NiMatrix3 carRotation;
  carRotation.MakeZRotation(0.7f);
  car->GetNode()->SetRotate(carRotation);
  NiQuaternion heading;
  heading.FromRotation(carRotation);

  // Roll 0.1 to the right: the right-hand corners come in.
  car->rollAngle = 0.1f;
  shadow->PreStage1(racing);
  // The heading stands on the left, so the turn of -0.1 is about the car's own y axis and cancels
  // its roll of 0.1.
  const NiMatrix3 expected = (heading * NiQuaternion::FromAngleAxis(-0.1f, NiPoint3(0.0f, 1.0f, 0.0f))).ToRotation();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(node->GetRotate().GetEntry(r, c), expected.GetEntry(r, c));
  }
  // The corners on the side the car rolls to come in by 1.5 times the roll: 2.3 - 1.5 * 0.1 =
  // 2.15.
  EXPECT_FLOAT_EQ(v[1].x, 2.15f);
  EXPECT_FLOAT_EQ(v[2].x, 2.15f);
  EXPECT_FLOAT_EQ(v[0].x, -2.3f);
  // The right-hand corners return to 2.3 in the same frame, so corners are worked out from their
  // base values each time and do not add up.
  car->rollAngle = -0.1f;
  shadow->PreStage1(racing);
  EXPECT_FLOAT_EQ(v[0].x, -2.15f);
  EXPECT_FLOAT_EQ(v[3].x, -2.15f);
  EXPECT_FLOAT_EQ(v[1].x, 2.3f);
  car->rollAngle = 0.0f;
  shadow->PreStage1(racing);
  for (int r = 0; r < 3; ++r) {
    // Compared with a tolerance because the rotation has gone through a quaternion and back.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(node->GetRotate().GetEntry(r, c), carRotation.GetEntry(r, c), 1e-6f);
  }

  // Sideways motion S.x 0.5: the outermost lane 0 stays, lane 1 stretches.
  car->worldPoints[CZMCar::kPinPoint] = NiPoint3(3.5f, 0.0f, 0.0f);
  shadow->PreStage1(racing);
  EXPECT_FLOAT_EQ(v[0].x, -2.3f);
  EXPECT_FLOAT_EQ(v[3].x, -2.3f);
  car->laneCoord = 1.0f;
  shadow->PreStage1(racing);
  // In lane 1 the left corners move out by the full sideways motion: -2.3 - 0.5 = -2.8, while the
  // right ones stay.
  EXPECT_FLOAT_EQ(v[0].x, -2.8f);
  EXPECT_FLOAT_EQ(v[3].x, -2.8f);
  EXPECT_FLOAT_EQ(v[1].x, 2.3f);
  // Backwards S.y -0.3 (with S.x changed): the rear corners reach back.
  car->laneCoord = 0.0f;
  // Gives S = (0.1, -0.3), so the rear corners land at -3.8 - 0.3 = -4.1 and the front ones stay
  // at 5.0. Lane 0 is set again as well.
  car->worldPoints[CZMCar::kPinPoint] = NiPoint3(0.7f, -2.1f, 0.0f);
  shadow->PreStage1(racing);
  EXPECT_FLOAT_EQ(v[0].y, -4.1f);
  EXPECT_FLOAT_EQ(v[1].y, -4.1f);
  EXPECT_FLOAT_EQ(v[2].y, 5.0f);
  EXPECT_FLOAT_EQ(v[0].z, 0.2f);

  // A still car rewrites nothing.
  data->ClearRevisionID();
  shadow->PreStage1(racing);
  shadow->PreStage1(racing);
  EXPECT_EQ(data->GetRevisionID(), 0u);
}

// ---- Sparks ----------------------------------------------------------------

TEST_F(CarEffectsTest, SparksShowAtSpeedOnTheTrackInTheRaceAndFlicker) {
  CZMCar* car = StartEffectsRace();
  ASSERT_NE(car, nullptr);
  auto* spark = Child<CZMPluginCarSpark>(car);
  NiNode* node = spark->sparkNode;
  const u32 racing = CZMContextGame::StateRacing();
  Settle(car);
  // A point unlike the car's other values, so the translation checked after the loop can only have
  // come from the centre back.
  car->worldPoints[CZMCar::kCentreBack] = NiPoint3(1.0f, 2.0f, 3.0f);
  struct Row {
    u32 phase;
    s32 state;
    f32 speed;
    bool shown;
  };
  // The threshold of 0.2 is inclusive. The paused rows depend on the row before them: the first
  // has speed 0 and would hide if it were judged, the second has speed 0.5 and would show. The
  // countdown row shows that a crashed car still sparks, while an airborne one does not.
  const Row rows[] = {
      {racing, CZMCar::kStateOnSlot, 0.2f, true},
      {racing, CZMCar::kStateOnSlot, 0.19f, false},
      {CZMContextGame::StateCountdown(), CZMCar::kStateCrashed, 0.5f, true},
      {racing, CZMCar::kStateAirborne, 0.5f, false},
      {racing, CZMCar::kStateOnSlot, 0.5f, true},
      // The pause keeps it as it was; the results hide it.
      {CZMContextGame::StatePaused(), CZMCar::kStateOnSlot, 0.0f, true},
      {CZMContextGame::StateResults(), CZMCar::kStateOnSlot, 0.5f, false},
      {CZMContextGame::StatePaused(), CZMCar::kStateOnSlot, 0.5f, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.speed) + " state " + std::to_string(row.state));
    car->carState = row.state;
    car->speed = row.speed;
    EXPECT_EQ(spark->PreStage1(row.phase), 0);
    EXPECT_EQ(!node->GetAppCulled(), row.shown);
  }
  EXPECT_EQ(node->GetTranslate(), NiPoint3(1.0f, 2.0f, 3.0f));

  // The size: the draw modulo 128, over 512.
  static const s32 kDraws[] = {127, 128, 255};
  static u32 next = 0;
  // A static is initialised once per process, so this restarts the sequence when the test runs
  // again in the same one.
  next = 0;
  OSSetRandomSource([] { return kDraws[next++ % 3]; });
  car->speed = 0.5f;
  // The expected sizes line up with the draws only if each frame takes exactly one random number;
  // a second draw in PreStage1 would shift the sequence.
  for (f32 expected : {0.248046875f, 0.0f, 0.248046875f}) {
    spark->PreStage1(racing);
    EXPECT_EQ(node->GetScale(), expected);
  }
  // Switched off: hidden.
  car->SetEffectsState(0);
  spark->PreStage1(racing);
  EXPECT_TRUE(node->GetAppCulled());
}

}  // namespace
