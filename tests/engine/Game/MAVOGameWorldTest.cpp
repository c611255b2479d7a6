// The game world's regrouping of a loaded scene under "Scene Root", its
// one-object and empty forms, the selective update of the dynamic root in
// the render stage, and the level-of-detail group: levels for world-object
// children only, its write-back and the read-back of that text.
#include <gtest/gtest.h>

#include "NiMain/NiMaterialProperty.h"
#include "tests/engine/Game/game_test_support.h"

namespace {

using gametest::GameTest;
using gametest::Node;

// "name(child,child)" over the whole tree; empty slots skipped.
std::string Tree(NiAVObject* object) {
  // An object without a name prints as "?", which is how the top node of the empty world appears
  // in the last regroup case.
  std::string out = object->GetName() != nullptr ? object->GetName() : "?";
  NiNode* node = NiKindCast<NiNode>(object);
  if (node == nullptr || node->GetChildCount() == 0) return out;
  std::string children;
  // The walk runs to the array count, not the child count: with an empty slot in between, stopping
  // at the child count would miss the last children.
  for (u32 i = 0; i < node->GetArrayCount(); ++i) {
    // The comma depends on what has been collected so far, not on the index, so an empty first
    // slot leaves no leading comma.
    if (NiAVObject* child = node->GetAt(i)) children += (children.empty() ? "" : ",") + Tree(child);
  }
  return out + "(" + children + ")";
}

// One scene and the tree it must become. The scene is a function, so its nodes are built only when
// the case runs; the line is the keyword text put into the world block, and the tree is in the
// notation of Tree().
struct RegroupCase {
  const char* what;
  NiNode* (*scene)();
  const char* line;
  const char* tree;
};

TEST_F(GameTest, WorldRegroupsTheSceneItLoads) {
  // In the first case static_root and dynamic_root sit directly under "file" and are kept; a, b
  // and c move behind s1 in static_root in their old order. Only roots at that level count: in the
  // third case the nested static_root stays under a and a new one is made above it.
  const RegroupCase cases[] = {
      {"both roots and three objects",
       [] {
         return Node("file", {Node("static_root", {Node("s1")}), Node("a"), Node("dynamic_root", {Node("d1")}),
                              Node("b"), Node("c")});
       },
       R"(nif "scene.nif")", "Scene Root(static_root(s1,a,b,c),dynamic_root(d1))"},
      {"no roots",
       [] {
         return Node("file", {Node("a"), Node("b")});
       },
       R"(nif "scene.nif")", "Scene Root(static_root(a,b),dynamic_root)"},
      {"a static_root below another object stays there",
       [] {
         return Node("file", {Node("a", {Node("static_root", {Node("x")})}), Node("b")});
       },
       R"(nif "scene.nif")", "Scene Root(static_root(a(static_root(x)),b),dynamic_root)"},
      {"one object keeps its own roots and gets the missing one",
       [] {
         return Node("file", {Node("a", {Node("dynamic_root"), Node("z")}), Node("b")});
       },
       R"(nifgroup "scene.nif", "a")", "a(dynamic_root,z,static_root)"},
      {"empty world: dynamic root first", [] { return Node("file"); }, "node", "?(dynamic_root,static_root)"},
  };
  for (const RegroupCase& c : cases) {
    SCOPED_TRACE(c.what);
    gametest::Scenes()["scene.nif"] = c.scene();
    Read(std::string(R"(class CMAVOGameWorld{ name "w" )") + c.line + " }");
    CMAVOGameWorld* world = Named<CMAVOGameWorld>("w");
    ASSERT_NE(world->GetNode(), nullptr);
    // Comparing the whole tree as text also pins the order of the children, such as the missing
    // root being appended after z.
    EXPECT_EQ(Tree(world->GetNode()), c.tree);
    EXPECT_EQ(world->GetNode()->GetParent(), nullptr);
    ASSERT_NE(world->GetDynamicRoot(), nullptr);
    ASSERT_NE(world->GetStaticRoot(), nullptr);
    EXPECT_STREQ(world->GetDynamicRoot()->GetName(), "dynamic_root");
    EXPECT_STREQ(world->GetStaticRoot()->GetName(), "static_root");
    // A loaded scene's dynamic root is set up for selective updates; the
    // empty form applies no flags.
    const bool loaded = std::string(c.line) != "node";
    EXPECT_EQ(world->GetDynamicRoot()->GetFlags() & 0x30, loaded ? 0x30 : 0);
    // The next case reads another world called "w", so this one goes first and the name stays
    // unambiguous.
    delete world;
  }
}

TEST_F(GameTest, WorldDropsTheFileRootWithItsProperties) {
  NiNode* file = Node("file", {Node("a")});
  // The property hangs on the file's top node, not on "a", so finding it on "Scene Root" would
  // mean the old root had been reused or its list carried over.
  file->GetPropertyList().AddHead(MAVO_NEW NiMaterialProperty);
  gametest::Scenes()["scene.nif"] = file;
  Read(R"(class CMAVOKelGame{ name "p" node class CMAVOGameWorld{ name "w" nif "scene.nif" } })");
  CMAVOGameWorld* world = Named<CMAVOGameWorld>("w");
  EXPECT_STREQ(world->GetNode()->GetName(), "Scene Root");
  EXPECT_TRUE(world->GetNode()->GetPropertyList().IsEmpty());
  // Not hung under the enclosing world object's node either.
  EXPECT_EQ(world->GetNode()->GetParent(), nullptr);
  EXPECT_EQ(NiKindCast<NiNode>(Named("p")->GetNode())->GetChildCount(), 0u);
  // A file that cannot be had leaves the world without a node or roots.
  Read(R"(nif "missing.nif")", world);
  // The failed read went into a world that already held a scene, so the three nulls show that the
  // old node and both root pointers are dropped together.
  EXPECT_EQ(world->GetNode(), nullptr);
  EXPECT_EQ(world->GetDynamicRoot(), nullptr);
  EXPECT_EQ(world->GetStaticRoot(), nullptr);
}

// World translations change only when a node is updated, so they reveal which nodes the stage
// visited. All three nodes get local x = 3; afterwards d has world x = 3 while s and raw still
// have 0.
TEST_F(GameTest, RenderStageUpdatesOnlyTheDynamicRootSelectively) {
  Read(R"(class CMAVOGameWorld{ name "w" node
    class CMAVOKelGame{ name "d" node dynamic }
    class CMAVOKelGame{ name "s" node static }
  })");
  CMAVOGameWorld* world = Named<CMAVOGameWorld>("w");
  CMAVOKelGame* d = Named("d");
  CMAVOKelGame* s = Named("s");
  // A node hung into the dynamic root by hand, not set up for selective
  // updates, is passed over.
  NiRefPtr<NiNode> raw = Node("raw");
  world->GetDynamicRoot()->AddChild(raw);
  // The flags are cleared after the attach, so raw is without the selective bits whatever the
  // attach left there.
  raw->SetFlags(0);
  // The cast gives the three entries one type, without which the braced list could not be deduced.
  for (NiAVObject* node : {d->GetNode(), s->GetNode(), static_cast<NiAVObject*>(raw)}) {
    node->SetTranslate(NiPoint3(3.0f, 0.0f, 0.0f));
  }
  world->RunStage2(MAVO_ALLSTAGES, 0);
  EXPECT_EQ(d->GetNode()->GetWorldTranslate().x, 3.0f);
  EXPECT_EQ(s->GetNode()->GetWorldTranslate().x, 0.0f);
  EXPECT_EQ(raw->GetWorldTranslate().x, 0.0f);
  // The world keeps its render-stage handler for the next frame.
  d->GetNode()->SetTranslate(NiPoint3(4.0f, 0.0f, 0.0f));
  world->RunStage2(MAVO_ALLSTAGES, 0);
  EXPECT_EQ(d->GetNode()->GetWorldTranslate().x, 4.0f);
  delete world;
}

// A lod line holds for the world objects after it until the next lod line: a and b get 0 to 50, c
// gets 50 to 200.5. The script object between a and b is there to show that it takes no level.
constexpr const char* kLODScript = R"(class CMAVOGameWorld{ name "w" node
  class CMAVOGameLOD{ name "l"
    lod 0, 50
    class CMAVOKelGame{ name "a" node }
    class CMAVOKelScript{ name "plugin" }
    class CMAVOKelGame{ name "b" node }
    lod 50, 200.5
    class CMAVOKelGame{ name "c" node position 0, 0, 1 }
  }
})";

TEST_F(GameTest, LevelsGoToWorldObjectChildrenOnly) {
  Read(kLODScript);
  CMAVOGameLOD* lod = Named<CMAVOGameLOD>("l");
  NiLODNode* node = lod->GetLODNode();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetParent(), Named("w")->GetNode());
  EXPECT_FALSE(node->GetUpdateOnlyActive());
  EXPECT_EQ(lod->GetEnableStage(), 0);
  // Four child objects but three slots: plugin takes none, so b is in slot 1 and not in slot 2.
  ASSERT_EQ(node->GetArrayCount(), 3u);
  const char* names[] = {"a", "b", "c"};
  const f32 ranges[][2] = {{0.0f, 50.0f}, {0.0f, 50.0f}, {50.0f, 200.5f}};
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(node->GetAt(i), Named(names[i])->GetNode()) << i;
    ASSERT_NE(node->GetRange(i), nullptr);
    // Exact comparison works because 50 and 200.5 have exact binary float values.
    EXPECT_EQ(node->GetRange(i)->m_fNear, ranges[i][0]) << i;
    EXPECT_EQ(node->GetRange(i)->m_fFar, ranges[i][1]) << i;
  }
  delete Named("w");
}

TEST_F(GameTest, LODWritesLevelsBeforeChildrenAndReadsBack) {
  Read(kLODScript);
  const std::string text = Write(Named("l"));
  // The offset line is left out while no offset has been set; the second half of the test sets one
  // and expects the line.
  EXPECT_EQ(text.find("offset"), std::string::npos) << text;
  // Whole numbers are written with one decimal and fractions with four, so 50 becomes "50.0" and
  // 200.5 becomes "200.5000". The lod line is repeated before each world object, even when b has
  // the same range as a, and none precedes plugin.
  const std::string expectedStart =
      "\n\nclass CMAVOGameLOD{\n\tname \"l\"\n\tenablestage 0\n\tnode \n\tposition 0.0, 0.0, 0.0\n"
      "\tmatrix 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0\n\tscale 1.0\n"
      "\tlod 0.0, 50.0\n\n\tclass CMAVOKelGame{\n\t\tname \"a\"\n";
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(text.rfind(expectedStart, 0), 0u) << text;
  EXPECT_NE(
      text.find("\t}\n\n\tclass CMAVOKelScript{\n\t\tname \"plugin\"\n\t}\n\tlod 0.0, 50.0\n\n\tclass CMAVOKelGame{\n"
                "\t\tname \"b\""),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("\tlod 50.0, 200.5000\n\n\tclass CMAVOKelGame{\n\t\tname \"c\""), std::string::npos) << text;
  // Each child once.
  EXPECT_EQ(text.find("name \"a\""), text.rfind("name \"a\""));

  // The text read back (inside a world) drives an NiLODNode again.
  CMAVOGameLOD* lod = Named<CMAVOGameLOD>("l");
  // Reading into the existing object adds the offset and leaves its levels and children alone, as
  // the next write shows.
  Read("offset 1, 2, 0.5", lod);
  const std::string withOffset = Write(lod);
  EXPECT_NE(withOffset.find("\tscale 1.0\n\toffset 1.0, 2.0, 0.5000\n\tlod 0.0, 50.0\n"), std::string::npos)
      << withOffset;
  delete Named("w");
  Read(std::string(R"(class CMAVOGameWorld{ name "w" node )") + withOffset + " }");
  EXPECT_TRUE(gametest::ErrorLog.empty()) << gametest::ErrorLog.front();
  CMAVOGameLOD* again = Named<CMAVOGameLOD>("l");
  ASSERT_NE(again->GetLODNode(), nullptr);
  EXPECT_EQ(again->GetLODNode()->GetArrayCount(), 3u);
  EXPECT_EQ(again->GetLODNode()->GetRange(2)->m_fFar, 200.5f);
  EXPECT_EQ(again->GetLODNode()->GetModelCenter(), NiPoint3(1.0f, 2.0f, 0.5f));
  // Writing the reread object must give the same text again, so nothing is lost or rounded further
  // on a second pass.
  EXPECT_EQ(Write(again), withOffset);
  delete Named("w");
}

}  // namespace
