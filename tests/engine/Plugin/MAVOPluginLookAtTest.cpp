// The look-at plugin turning its world object to a named target: found
// from the root depth-first, followed by identity, searched again the
// frame after it dies, seen at once when moved earlier in the frame, and
// skipped (but kept) while it has no node.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/Plugin/MAVOPluginLookAt.h"
#include "tests/engine/Game/game_test_support.h"

namespace {

class LookAtTest : public gametest::GameTest {
 protected:
  void Frame() {
    ++CMAVONDLInterface::Get()->frameCounter;
    top->RunStage1(MAVO_ALLSTAGES, 0);
  }
  // The looker's forward axis (its node's second column).
  NiPoint3 Forward() { return Named("looker")->GetNode()->GetRotate().GetColumn(1); }
  static bool Along(const NiPoint3& a, const NiPoint3& b) {
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
  }
};

// The looker at the origin; targets are world objects with nodes at the
// given places.
constexpr char kLookAtLooker[] = R"(class CMAVOKelGame{ name "looker" node class CMAVOPluginLookAt{ target "car" } })";

TEST_F(LookAtTest, FindsFollowsAndLosesTheTargetByName) {
  const NiPoint3 ahead(0, 1, 0);
  const NiPoint3 toX(1, 0, 0);
  const NiPoint3 toMinusX(-1, 0, 0);
  struct Case {
    const char* what;
    const char* looker;
    const char* before;   // read before the looker
    const char* after;    // read after the looker's first frame
    bool deleteFirstCar;  // then the first "car" dies
    int framesAfter;
    NiPoint3 forward;
  } const cases[] = {
      {"no target line: never turned", R"(class CMAVOKelGame{ name "looker" node class CMAVOPluginLookAt{ } })",
       R"(class CMAVOKelGame{ name "car" node position 10, 0, 0 update })", nullptr, false, 2, ahead},
      {"target made later: turned the frame after", kLookAtLooker, nullptr,
       R"(class CMAVOKelGame{ name "car" node position 10, 0, 0 update })", false, 1, toX},
      {"two of a name: the first depth-first", kLookAtLooker,
       R"(class CMAVOKelScript{ class CMAVOKelGame{ name "car" node position 10, 0, 0 update } }
          class CMAVOKelGame{ name "car" node position -10, 0, 0 update })",
       nullptr, false, 1, toX},
      {"target deleted: unchanged one frame, then the other of that name", kLookAtLooker,
       R"(class CMAVOKelGame{ name "car" node position 10, 0, 0 update })",
       R"(class CMAVOKelGame{ name "car" node position -10, 0, 0 update })", true, 1, toX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.before != nullptr) Read(c.before);
    Read(c.looker);
    ASSERT_TRUE(gametest::ErrorLog.empty()) << gametest::ErrorLog.front();
    Frame();
    if (c.after != nullptr) Read(c.after);
    if (c.deleteFirstCar) {
      EXPECT_TRUE(Along(Forward(), toX));
      delete Named("car");
      Frame();
      EXPECT_TRUE(Along(Forward(), toX)) << "the frame the dead link is dropped";
      Frame();
      EXPECT_TRUE(Along(Forward(), toMinusX)) << "the other car";
      top->DeleteAllChildren();
      continue;
    }
    for (int i = 0; i < c.framesAfter; ++i) Frame();
    EXPECT_TRUE(Along(Forward(), c.forward));
    top->DeleteAllChildren();
  }
}

TEST_F(LookAtTest, MovedTargetIsSeenAtOnceAndOneWithoutNodeIsKept) {
  // The target's block comes first, so a move earlier in the frame's walk
  // (here, by hand before the walk) is seen in the same frame.
  Read(R"(class CMAVOKelGame{ name "car" node position 10, 0, 0 update })");
  Read(kLookAtLooker);
  Frame();
  CMAVOKelGame* car = Named("car");
  ++CMAVONDLInterface::Get()->frameCounter;
  car->GetNode()->SetTranslate(NiPoint3(0, 0, 10));
  car->StampFrame();
  top->RunStage1(MAVO_ALLSTAGES, 0);
  EXPECT_TRUE(Along(Forward(), NiPoint3(0, 0, 1)));
  top->DeleteAllChildren();

  // A target without a node: skipped, its link kept and followed once it
  // has one; a target that is no world object never turns the looker.
  Read(R"(class CMAVOKelGame{ name "car" })");
  Read(kLookAtLooker);
  CMAVOKel* plugin = Named("looker")->First();
  Frame();
  EXPECT_TRUE(Along(Forward(), NiPoint3(0, 1, 0)));
  EXPECT_EQ(plugin->OwnedReferenceCount(), 1u);
  Read("node position 10, 0, 0 update", Named("car"));
  Frame();
  EXPECT_TRUE(Along(Forward(), NiPoint3(1, 0, 0)));
  top->DeleteAllChildren();

  Read(R"(class CMAVOKelScript{ name "car" })");
  Read(kLookAtLooker);
  Frame();
  Frame();
  EXPECT_TRUE(Along(Forward(), NiPoint3(0, 1, 0)));
}

TEST_F(LookAtTest, KeywordsSetTargetAndUpVector) {
  Read(R"(class CMAVOKelGame{ name "looker" node class CMAVOPluginLookAt{ target "car" upvector 1, 0, 0 } })");
  auto* plugin = static_cast<CMAVOPluginLookAt*>(Named("looker")->First());
  EXPECT_STREQ(plugin->GetTargetName().c_str(), "car");
  EXPECT_EQ(plugin->GetUpVector(), NiPoint3(1, 0, 0));
  EXPECT_EQ(plugin->GetEnableStage(), MAVO_PRESTAGE1);
  // Looking along y with x up: the node's third column is x.
  Read(R"(class CMAVOKelGame{ name "car" node position 0, 10, 0 update })");
  Frame();
  EXPECT_TRUE(Along(Named("looker")->GetNode()->GetRotate().GetColumn(2), NiPoint3(1, 0, 0)));
}

}  // namespace
