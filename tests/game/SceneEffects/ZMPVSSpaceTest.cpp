#include <string>
#include <vector>

#include "engine/Game/mavogamecamera.h"
#include "game/SceneEffects/ZMPVSSpace.h"
#include "game/SceneEffects/ZMPluginPVS.h"
#include "tests/game/SceneEffects/effects_test_support.h"

namespace {

using effectstest::Box;
using effectstest::CEffectsProbe;
using effectstest::EffectsTest;
using effectstest::ErrorLog;
using effectstest::NamedNode;

std::string PointText(const NiPoint3& p) {
  char text[96];
  std::snprintf(text, sizeof text, "(%g, %g, %g)", double(p.x), double(p.y), double(p.z));
  return text;
}

class ZMPVSSpaceTest : public EffectsTest {
 protected:
  ZMPVSSpace* ReadSpace(const std::string& lines) {
    Read("class ZMPVSSpace{ " + lines + " }");
    return Last<ZMPVSSpace>();
  }
};

TEST_F(ZMPVSSpaceTest, RNameMeasuresTheBoxAndTakesItOutOfTheScene) {
  MakeWorld();
  // "box": a geometry at (10, 0, 5) spanning -1 .. 1. "holder": a node at
  // (1, 2, 3) under "outer" (100, 0, 0) whose first child is a geometry at
  // (0.5, 0, 0) spanning 0 .. 2.
  NiTriStrips* box = Box("box", NiPoint3(-1, -1, -1), NiPoint3(1, 1, 1));
  box->SetTranslate(NiPoint3(10, 0, 5));
  Scene()->AddChild(box);
  NiNode* outer = NamedNode("outer", NiPoint3(100, 0, 0));
  Scene()->AddChild(outer);
  const struct {
    const char* lines;
    const char* lower;
    const char* upper;
  } rows[] = {
      {"rname \"box\", 0", "(9, -1, 4)", "(11, 1, 6)"},
      {"rname \"box\", 1", "(9, -1, 4)", "(11, 1, 6)"},
      // World translation (101, 2, 3) against the chain (1.5, 2, 3).
      {"rname \"holder\", 0", "(101, 2, 3)", "(103, 4, 5)"},
      {"rname \"holder\", 2", "(1.5, 2, 3)", "(3.5, 4, 5)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.lines);
    // The named object leaves the scene: put it back for the next row.
    NiNode* holder = NamedNode("holder", NiPoint3(1, 2, 3));
    NiTriStrips* inner = Box("inner", NiPoint3(0, 0, 0), NiPoint3(2, 2, 2));
    inner->SetTranslate(NiPoint3(0.5f, 0, 0));
    holder->AddChild(inner);
    outer->AddChild(holder);
    if (box->GetParent() != Scene()) Scene()->AddChild(box);

    ZMPVSSpace* space = ReadSpace(row.lines);
    EXPECT_EQ(PointText(space->lower), row.lower);
    EXPECT_EQ(PointText(space->upper), row.upper);
    // The box hangs under the space's own node, which hangs under nothing;
    // the grouping node hangs under the world's node, untransformed.
    NiAVObject* named = space->GetNode() != nullptr ? static_cast<NiNode*>(space->GetNode())->GetAt(0) : nullptr;
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->GetParent(), space->GetNode());
    EXPECT_EQ(space->GetNode()->GetParent(), nullptr);
    ASSERT_NE(space->groupNode, nullptr);
    EXPECT_EQ(space->groupNode->GetParent(), Scene());
    EXPECT_EQ(space->groupNode->GetTranslate(), NiPoint3(0, 0, 0));
    EXPECT_EQ(space->groupNode->GetScale(), 1.0f);
    EXPECT_EQ(space->groupNode->GetRotate(), NiMatrix3::kIdentity);
  }
  // The grouping node stays in the scene when its space goes.
  ZMPVSSpace* last = Last<ZMPVSSpace>();
  NiRefPtr<NiNode> group = last->groupNode;
  delete last;
  EXPECT_EQ(group->GetParent(), Scene());
}

TEST_F(ZMPVSSpaceTest, NamesTheSceneLacksChangeNothing) {
  // Without a world, then with a world lacking the names: the rname's
  // arguments are read all the same, and the next lines act.
  for (bool withWorld : {false, true}) {
    SCOPED_TRACE(withWorld);
    if (withWorld) {
      MakeWorld();
      Scene()->AddChild(NamedNode("wall"));
    }
    ErrorLog errors;
    ZMPVSSpace* space = ReadSpace("rname \"nothing\", 1 Vis \"wall\" Vis \"missing\" StaticName \"wall\" id 3");
    EXPECT_TRUE(errors.lines.empty());
    EXPECT_EQ(space->GetId(), 3);
    EXPECT_EQ(space->GetNode(), nullptr);
    EXPECT_EQ(space->groupNode, nullptr);
    EXPECT_EQ(PointText(space->lower), "(0, 0, 0)");
    EXPECT_EQ(PointText(space->upper), "(0, 0, 0)");
    EXPECT_EQ(space->hidden.GetSize(), withWorld ? 1u : 0u);
    EXPECT_EQ(space->staticObject != nullptr, withWorld);
  }
  // An object that is no box geometry (a node without children) leaves the
  // box empty.
  Scene()->AddChild(NamedNode("empty", NiPoint3(4, 4, 4)));
  testing::internal::CaptureStderr();
  ZMPVSSpace* space = ReadSpace("rname \"empty\", 0");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("'empty' is no box geometry"), std::string::npos);
  EXPECT_EQ(PointText(space->lower), "(0, 0, 0)");
  EXPECT_EQ(PointText(space->upper), "(0, 0, 0)");
  EXPECT_NE(space->groupNode, nullptr);

  // Any number of Vis lines is taken.
  std::string many;
  for (int i = 0; i < 300; ++i) many += "Vis \"wall\" ";
  space = ReadSpace(many);
  ASSERT_EQ(space->hidden.GetSize(), 300u);
  for (u32 i = 0; i < 300; ++i) EXPECT_EQ(space->hidden.GetAt(i), Scene()->FindObjectByName("wall"));
}

// A plug-in over a camera and a probe, a probe beside the plug-in, and
// spaces with ids 1, 2 and 4 hiding "a", "b" and "c".
class ZMPluginPVSTest : public ZMPVSSpaceTest {
 protected:
  void SetUp() override {
    ZMPVSSpaceTest::SetUp();
    MakeWorld();
    for (const char* name : {"a", "b", "c", "wall"}) {
      objects.push_back(NamedNode(name));
      Scene()->AddChild(objects.back());
    }
    const struct {
      s32 id;
      NiPoint3 lo, hi;
      const char* hides;
    } spaces[] = {
        {1, {0, 0, 0}, {10, 10, 10}, "a"},
        {2, {5, 5, 5}, {20, 20, 20}, "b"},
        {4, {30, 30, 30}, {40, 40, 40}, "c"},
    };
    for (const auto& s : spaces) {
      const std::string boxName = "box" + std::to_string(s.id);
      Scene()->AddChild(Box(boxName.c_str(), s.lo, s.hi));
      ReadSpace("id " + std::to_string(s.id) + " rname \"" + boxName + "\", 0 Vis \"" + s.hides + "\" Vis \"wall\"");
    }
    Read("class ZMPluginPVS{ class CMAVOGameCamera{ node } class CEffectsProbe{ } }\nclass CEffectsProbe{ }");
    plugin = Last<ZMPluginPVS>();
    camera = Last<CMAVOGameCamera>(plugin);
    inside = Last<CEffectsProbe>(plugin);
    outside = Last<CEffectsProbe>();
    for (CEffectsProbe* probe : {inside, outside}) probe->watched = objects;
  }
  // One frame of both walks with the camera at the point.
  void Frame(const NiPoint3& at) {
    camera->GetNode()->SetTranslate(at);
    top->RunStage1(15, 0);
    top->RunStage2(15, 0);
  }
  std::string Flags() const { return inside->Flags(); }

  std::vector<NiAVObject*> objects;  // a, b, c, wall
  ZMPluginPVS* plugin = nullptr;
  CMAVOGameCamera* camera = nullptr;
  CEffectsProbe* inside = nullptr;
  CEffectsProbe* outside = nullptr;
};

TEST_F(ZMPluginPVSTest, TheFirstSpaceHoldingTheCameraHidesItsObjectsWhileItRenders) {
  EXPECT_EQ(plugin->GetEnableStage(), MAVO_PRESTAGE2 | MAVO_POSTSTAGE2);
  ASSERT_NE(plugin->GetNode(), nullptr);
  const struct {
    NiPoint3 at;
    const char* seen;  // a, b, c, wall while the plug-in's camera renders
    s32 space;         // the current space's id, 0 for none
  } rows[] = {
      {{2, 2, 2}, "H--H", 1},       {{10, 10, 10}, "H--H", 1},  // on the faces
      {{7, 7, 7}, "H--H", 1},                                   // the lower id wins where boxes overlap
      {{15, 20, 5}, "-H-H", 2},     {{35, 35, 35}, "----", 0},  // id 4 lies past the gap
      {{-0.001f, 5, 5}, "----", 0}, {{0, 0, 0}, "H--H", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(PointText(row.at));
    inside->stage1.clear();
    inside->stage2.clear();
    outside->stage1.clear();
    outside->stage2.clear();
    Frame(row.at);
    EXPECT_EQ(inside->stage1, std::vector<std::string>{"----"});
    EXPECT_EQ(inside->stage2, std::vector<std::string>{row.seen});
    EXPECT_EQ(outside->stage1, std::vector<std::string>{"----"});
    EXPECT_EQ(outside->stage2, std::vector<std::string>{"----"});
    // Everything is back after the frame.
    EXPECT_EQ(Flags(), "----");
    ZMPVSSpace* current = plugin->GetCurrentSpace();
    EXPECT_EQ(current != nullptr ? current->GetId() : 0, row.space);
  }
}

TEST_F(ZMPluginPVSTest, ObjectsHiddenBeforehandStayHidden) {
  objects[3]->SetAppCulled(true);  // the wall
  Frame(NiPoint3(2, 2, 2));
  EXPECT_EQ(inside->stage2.back(), "H--H");
  EXPECT_EQ(Flags(), "---H");
  // A space that goes while it is current leaves no dangling space.
  delete Last<ZMPVSSpace>();
  delete Last<ZMPVSSpace>();
  delete Last<ZMPVSSpace>();
  EXPECT_EQ(plugin->GetCurrentSpace(), nullptr);
  Frame(NiPoint3(2, 2, 2));
  EXPECT_EQ(inside->stage2.back(), "---H");
  EXPECT_EQ(Flags(), "---H");
}

}  // namespace
