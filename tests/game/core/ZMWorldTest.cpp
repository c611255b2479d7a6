/*
 * Tests the world object in three ways: which stages its holder groups pass to their objects, how
 * a script's collision model is loaded and kept out of sight, and which phase updates the scene
 * graph. Objects made or read by a test hang under the base fixture's container and are deleted
 * with it. Model loading goes through the clone hook, which the fixture replaces before each test,
 * so a file name alone decides whether a model loads.
 */
#include <cstring>
#include <optional>

#include "NiMain/NiNode.h"
#include "NiMain/NiTimeController.h"
#include "game/core/ZMWorld.h"
#include "tests/game/core/raceflow_test_support.h"
#include "tests/support/HooksGuard.h"

namespace {

using racedoubles::CTestRecorder;
using raceflowtest::RaceFlowTest;

// Counts its updates.
class CountingController : public NiTimeController {
 public:
  NiObject* NewClone() override { return nullptr; }
  void Update(f32) override { ++updates; }
  bool TargetIsValid() const override { return true; }
  int updates = 0;
};

// The collision model files: "collision.nif" loads, nothing else does.
NiRefPtr<NiAVObject> CollisionFiles(const char* fileName, const char*) {
  // Null stands for a file that does not load; the "missing" world below depends on it.
  if (std::strcmp(fileName, "collision.nif") != 0) return nullptr;
  NiNode* node = MAVO_NEW NiNode;
  node->SetName("collision model");
  return NiRefPtr<NiAVObject>(node);
}

class ZMWorldTest : public RaceFlowTest {
 protected:
  void SetUp() override {
    RaceFlowTest::SetUp();
    // The guard is taken before the hook is replaced, so that it holds the earlier hooks and not
    // the test's.
    gameHooks.emplace(MAVOGetKelGameHooks());
    MAVOGetKelGameHooks().nifClone = CollisionFiles;
  }
  void TearDown() override {
    // The hooks go back before the base class deletes the container and the worlds in it.
    gameHooks.reset();
    RaceFlowTest::TearDown();
  }
  std::optional<zmtest::HooksGuard<MAVOKelGameHooks>> gameHooks;
};

TEST_F(ZMWorldTest, HoldersDecideWhichStagesTheirObjectsGet) {
  CZMWorld* world = Make<CZMWorld>();
  EXPECT_EQ(world->GetEnableStage(), MAVO_PRESTAGE2);
  auto* updated = Make<CTestRecorder>();
  auto* parked = Make<CTestRecorder>();
  auto* direct = Make<CTestRecorder>(world);
  world->AddToStage1Group(updated);
  world->AddToNoStageGroup(parked);
  EXPECT_EQ(world->stage1Group->name, CMAVOString("worldrecursestage1only"));
  EXPECT_EQ(world->noStageGroup->name, CMAVOString("worldrecursenostages"));
  EXPECT_EQ(updated->GetParent(), world->stage1Group);
  EXPECT_EQ(parked->GetParent(), world->noStageGroup);
  // Two frames show that the stages keep arriving; 7 is only a value to recognise in the records.
  for (int frame = 0; frame < 2; ++frame) {
    top->RunStage1(MAVO_ALLSTAGES, 7);
    top->RunStage2(MAVO_ALLSTAGES, 7);
  }
  EXPECT_EQ(updated->stage1, (std::vector<u32>{7, 7}));
  EXPECT_TRUE(updated->stage2.empty());
  EXPECT_TRUE(parked->stage1.empty());
  EXPECT_TRUE(parked->stage2.empty());
  // A direct child gets both stages in both frames, although the world itself enables only
  // pre-stage 2.
  EXPECT_EQ(direct->stage1.size(), 2u);
  EXPECT_EQ(direct->stage2.size(), 2u);
  // The world keeps its own pre-stage 2 on.
  EXPECT_EQ(world->GetEnableStage(), MAVO_PRESTAGE2);
}

TEST_F(ZMWorldTest, CollisionModel) {
  CZMWorld* plain = Make<CZMWorld>();
  EXPECT_EQ(plain->GetCollisionRoot(), nullptr);

  Read("class CZMWorld{ name \"loaded\" collisionNif \"collision.nif\" }");
  auto* world = static_cast<CZMWorld*>(top->FindChildByName(CMAVOString("loaded")));
  ASSERT_NE(world, nullptr);
  NiAVObject* root = world->GetCollisionRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->GetName(), "collision model");
  EXPECT_TRUE(root->GetAppCulled());
  EXPECT_EQ(world->collision->name, CMAVOString("Collision"));
  // With no stage enabled, the collision object is only a holder for the model.
  EXPECT_EQ(world->collision->GetEnableStage(), 0);

  // A file that does not load: the object is there, without a model.
  Read("class CZMWorld{ name \"missing\" collisionNif \"nothing.nif\" }");
  auto* missing = static_cast<CZMWorld*>(top->FindChildByName(CMAVOString("missing")));
  ASSERT_NE(missing, nullptr);
  ASSERT_NE(missing->collision, nullptr);
  EXPECT_EQ(missing->GetCollisionRoot(), nullptr);
}

TEST_F(ZMWorldTest, IdlePhaseUpdatesTheWholeScene) {
  CZMWorld* world = Make<CZMWorld>();
  world->CreateNode();
  NiRefPtr<NiNode> roomPart = MAVO_NEW NiNode;
  // The part hangs below the static root, so the controller can only count if the update reaches
  // down the scene.
  world->GetStaticRoot()->AddChild(roomPart);
  NiRefPtr<CountingController> controller = MAVO_NEW CountingController;
  controller->SetTarget(roomPart);
  const u32 idle = CMAVOKel::StateIdB();
  // Only the exact idle id may update: another phase, a number beyond idle and zero must all leave
  // the count at 0.
  const u32 cases[] = {idle, CMAVOKel::StateIdA(), idle + 1000, 0};
  for (u32 argument : cases) {
    SCOPED_TRACE(argument);
    controller->updates = 0;
    world->RunStage2(MAVO_ALLSTAGES, argument);
    EXPECT_EQ(controller->updates, argument == idle ? 1 : 0);
  }
  // Unlinks the controller from the node before the local references to both go.
  controller->SetTarget(nullptr);
}

}  // namespace
