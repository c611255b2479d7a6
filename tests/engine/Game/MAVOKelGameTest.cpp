// The world object read from KEC: where its node hangs, the node keywords
// without a node, the write-back text and its read-back, the frame stamp,
// looking along a direction, cloning with shared properties and restored
// effect lists, and the ASCII mesh export.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiPointLight.h"
#include "tests/engine/Game/game_test_support.h"

namespace {

using gametest::GameTest;
using gametest::Node;

// box.nif: a root with a hook node, a lamp (not a node) and an object away
// from the origin; ball.nif: a single node.
void AddScenes() {
  // The place away from the origin tells a re-centred nifgroup (x = 0) from one that keeps its
  // place (x = 5).
  NiNode* far = Node("far");
  far->SetTranslate(NiPoint3(5.0f, 6.0f, 7.0f));
  // The lamp can be found by name but cannot take children, which the "attach to a non-node" case
  // relies on.
  NiPointLight* lamp = MAVO_NEW NiPointLight;
  lamp->SetName("lamp");
  gametest::Scenes()["box.nif"] = Node("box", {Node("hook"), lamp, far});
  gametest::Scenes()["ball.nif"] = Node("ball");
}

// Both scenes are rebuilt before each test, so a test may move or edit their nodes without
// affecting the next one.
class KelGameTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    AddScenes();
  }
};

struct AttachCase {
  const char* what;
  const char* script;  // object "o" somewhere inside world "w"
  const char* parent;  // "obj:<name>" the node of that object, "node:<name>", "" none
  const char* attach;  // the attach name kept
  f32 translateX;      // of o's node
  u16 selectiveFlags;  // flags 0x30 of o's node
};

TEST_F(KelGameTest, NodeHangsWhereTheBlockAndKeywordsSay) {
  // Keywords act in the order they are written. A position after nifgroup replaces the re-centred
  // zero, giving x = 2, and static after dynamic moves the node to static_root and clears the 0x30
  // bits again. Without a world object directly around it, a node stays unparented unless dynamic
  // or static hangs it under a root of the world.
  const AttachCase cases[] = {
      {"nif under a world object",
       R"(class CMAVOKelGame{ name "p" node class CMAVOKelGame{ name "o" nif "box.nif" } })", "obj:p", "", 0.0f, 0},
      {"nif under a script object", R"(class CMAVOKelScript{ class CMAVOKelGame{ name "o" nif "box.nif" } })", "", "",
       0.0f, 0},
      {"nifgroup re-centred",
       R"(class CMAVOKelGame{ name "p" node class CMAVOKelGame{ name "o" nifgroup "box.nif", "far" } })", "obj:p", "",
       0.0f, 0},
      {"nifgroup unattached keeps its place",
       R"(class CMAVOKelScript{ class CMAVOKelGame{ name "o" nifgroup "box.nif", "far" } })", "", "", 5.0f, 0},
      {"nifgroup then position",
       R"(class CMAVOKelGame{ name "p" node class CMAVOKelGame{ name "o" nifgroup "box.nif", "far" position 2, 0, 0 } })",
       "obj:p", "", 2.0f, 0},
      {"attach found",
       R"(class CMAVOKelGame{ name "p" nif "box.nif" class CMAVOKelGame{ name "o" node attach "hook" } })", "node:hook",
       "hook", 0.0f, 0},
      {"attach absent",
       R"(class CMAVOKelGame{ name "p" nif "box.nif" class CMAVOKelGame{ name "o" node attach "gone" } })", "obj:p", "",
       0.0f, 0},
      {"attach to a non-node",
       R"(class CMAVOKelGame{ name "p" nif "box.nif" class CMAVOKelGame{ name "o" node attach "lamp" } })", "obj:p", "",
       0.0f, 0},
      {"dynamic past a script object",
       R"(class CMAVOKelScript{ class CMAVOKelGame{ name "o" nif "box.nif" dynamic } })", "node:dynamic_root", "", 0.0f,
       0x30},
      {"static past a world object",
       R"(class CMAVOKelGame{ name "p" node class CMAVOKelGame{ name "o" nif "box.nif" dynamic static } })",
       "node:static_root", "", 0.0f, 0},
      {"a second nif replaces the first",
       R"(class CMAVOKelGame{ name "p" node class CMAVOKelGame{ name "o" nif "box.nif" nif "ball.nif" } })", "obj:p",
       "", 0.0f, 0},
  };
  for (const AttachCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each script is wrapped in a world because dynamic and static need its two roots, even past a
    // script object.
    Read(std::string(R"(class CMAVOGameWorld{ name "w" node )") + c.script + " }");
    CMAVOGameWorld* world = Named<CMAVOGameWorld>("w");
    CMAVOKelGame* o = Named("o");
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->GetNode(), nullptr);
    const std::string parent = c.parent;
    // Stays null for the cases with an empty parent text, where the node must hang nowhere.
    NiNode* expected = nullptr;
    if (parent.rfind("obj:", 0) == 0) expected = NiKindCast<NiNode>(Named(parent.c_str() + 4)->GetNode());
    if (parent.rfind("node:", 0) == 0) {
      // The search covers the whole tree of the world, so it finds the world's own roots as well
      // as the hook inside the box of p.
      expected = NiKindCast<NiNode>(world->GetNode()->FindObjectByName(parent.c_str() + 5));
    }
    EXPECT_EQ(o->GetNode()->GetParent(), expected);
    // A replaced node left its parent.
    if (parent == "obj:p" && std::string(c.script).find("node class") != std::string::npos) {
      EXPECT_EQ(expected->GetChildCount(), 1u);
    }
    // An empty attach name may come back as a null pointer, which the string comparison would
    // treat as different from "".
    EXPECT_STREQ(o->GetAttachName().c_str() != nullptr ? o->GetAttachName().c_str() : "", c.attach);
    EXPECT_EQ(o->GetNode()->GetTranslate().x, c.translateX);
    EXPECT_EQ(o->GetNode()->GetFlags() & 0x30, c.selectiveFlags);
    // This also covers the absent and the non-node attach targets: both fall back to the parent's
    // node without a report and keep no attach name.
    EXPECT_TRUE(gametest::ErrorLog.empty()) << gametest::ErrorLog.front();
    delete world;
  }
}

// Each keyword is tried on o, which has no node, and on q, which has one but sits under a script
// object. For "position 1, 2, 3" only o reports, giving 1; for attach q reports as well, giving 2.
TEST_F(KelGameTest, NodeKeywordsWithoutANodeAreReportedAndIgnored) {
  const char* lines[] = {
      "matrix 1,0,0, 0,1,0, 0,0,1", "position 1, 2, 3", "scale 2", R"(attach "x")", "dynamic", "static", "update"};
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    // The reports are counted per keyword, so those of the previous round must go first.
    gametest::ErrorLog.clear();
    Read(std::string(R"(class CMAVOGameWorld{ name "w" node class CMAVOKelGame{ name "o" )") + line +
         R"( } class CMAVOKelScript{ class CMAVOKelGame{ name "q" node )" + line + " } } }");
    CMAVOKelGame* o = Named("o");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetNode(), nullptr);
    // One report for o; q has a node but, for attach, no world parent.
    const size_t expected = std::string(line).rfind("attach", 0) == 0 ? 2u : 1u;
    EXPECT_EQ(gametest::ErrorLog.size(), expected);
    // The object without a node writes its script keys only.
    EXPECT_EQ(Write(o), "\n\nclass CMAVOKelGame{\n\tname \"o\"\n}");
    delete Named("w");
  }
}

TEST_F(KelGameTest, WriteBackTextAndReadBack) {
  Read(R"(class CMAVOGameWorld{ name "w" nif "box.nif"
    class CMAVOKelGame{ name "n" node position 1.5, -2, 0.25 scale -2 }
    class CMAVOKelGame{ name "f" nif "ball.nif" attach "hook" }
    class CMAVOKelGame{ name "g" nifgroup "box.nif", "far" matrix 0,1,0, -1,0,0, 0,0,1 }
  })");
  const std::string first = Write(Named("w"));
  // A scale of -2 is written as 2.0, without its sign. Position, matrix and scale always follow
  // the node line, even the matrix that the script never gave.
  EXPECT_NE(first.find("\tclass CMAVOKelGame{\n\t\tname \"n\"\n\t\tnode \n\t\tposition 1.5000, -2.0, 0.2500\n"
                       "\t\tmatrix 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0\n\t\tscale 2.0\n\t}"),
            std::string::npos)
      << first;
  // The attach line comes before the position.
  EXPECT_NE(first.find("\t\tnif \"ball.nif\"\n\t\tattach \"hook\"\n\t\tposition 0.0, 0.0, 0.0\n"), std::string::npos)
      << first;
  // The object "far" lies at 5, 6, 7 in the file but was re-centred when it was hung under the
  // world, so zeros are written.
  EXPECT_NE(first.find("\t\tnifgroup \"box.nif\", \"far\"\n\t\tposition 0.0, 0.0, 0.0\n"
                       "\t\tmatrix 0.0, 1.0, 0.0, -1.0, 0.0, 0.0, 0.0, 0.0, 1.0\n"),
            std::string::npos)
      << first;
  EXPECT_NE(first.find("class CMAVOGameWorld{\n\tname \"w\"\n\tnif \"box.nif\"\n"), std::string::npos) << first;
  delete Named("w");
  Read(first);
  // The first text already holds the adjusted values, such as the scale without its sign, so a
  // second round trip must not change anything.
  EXPECT_EQ(Write(Named("w")), first);
  EXPECT_TRUE(gametest::ErrorLog.empty());
  // Regrouping has moved the hook below static_root by then; the attach still finds it by name.
  // Comparing against a std::string compares the characters, not the pointers.
  EXPECT_EQ(Named("f")->GetNode()->GetParent()->GetName(), std::string("hook"));
  delete Named("w");
}

TEST_F(KelGameTest, UpdateNewNodeRunsOnceInTheFrameOfAChange) {
  Read(R"(class CMAVOKelGame{ name "o" node position 1, 2, 3 })");
  CMAVOKelGame* o = Named("o");
  CMAVONDLInterface* display = CMAVONDLInterface::Get();
  // Reading the node and its position stamps the object with the current frame, which is what lets
  // the first UpdateNewNode below do its work.
  EXPECT_EQ(o->GetFrameStamp(), display->frameCounter);
  o->UpdateNewNode();
  EXPECT_EQ(o->GetNode()->GetWorldTranslate(), NiPoint3(1.0f, 2.0f, 3.0f));
  // A change behind the object's back is not picked up again this frame...
  o->GetNode()->SetTranslate(NiPoint3(4.0f, 0.0f, 0.0f));
  o->UpdateNewNode();
  // The local x is 4 by now, but the single update for this change has been used up, so the world
  // x remains 1.
  EXPECT_EQ(o->GetNode()->GetWorldTranslate().x, 1.0f);
  // ...nor in the next one.
  ++display->frameCounter;
  o->UpdateNewNode();
  EXPECT_EQ(o->GetNode()->GetWorldTranslate().x, 1.0f);
  // A change through the object in the new frame is.
  o->SetNode(o->GetNode());
  o->UpdateNewNode();
  EXPECT_EQ(o->GetNode()->GetWorldTranslate().x, 4.0f);
}

// The columns are compared because they are the images of the node's own axes: right, forward and
// up. The small tolerance allows for rounding in the normalising and the products.
void ExpectColumns(const NiMatrix3& m, const NiPoint3& x, const NiPoint3& y, const NiPoint3& z) {
  const NiPoint3 want[3] = {x, y, z};
  for (int c = 0; c < 3; ++c) {
    const NiPoint3 got = m.GetColumn(c);
    EXPECT_NEAR(got.x, want[c].x, 1e-6f) << "column " << c;
    EXPECT_NEAR(got.y, want[c].y, 1e-6f) << "column " << c;
    EXPECT_NEAR(got.z, want[c].z, 1e-6f) << "column " << c;
  }
}

TEST_F(KelGameTest, LookAlongBuildsRightForwardUpColumns) {
  // The nine numbers of the matrix keyword are columns: the x axis of p goes to (0,1,0) and its y
  // axis to (-1,0,0), a quarter turn about z.
  Read(R"(class CMAVOKelGame{ name "p" node matrix 0,1,0, -1,0,0, 0,0,1 class CMAVOKelGame{ name "o" node } })");
  CMAVOKelGame* p = Named("p");
  CMAVOKelGame* o = Named("o");
  const NiPoint3 up(0.0f, 0.0f, 1.0f);
  // Unparented: looking along +x puts right at -y.
  CMAVOKelGame* alone = static_cast<CMAVOKelGame*>(CMAVOKelGame::Create(top));
  alone->CreateNode();
  // The length 2 must not matter: forward becomes (1,0,0), right is forward x up = (0,-1,0), and
  // up is right x forward = (0,0,1).
  alone->LookAlong(NiPoint3(2.0f, 0.0f, 0.0f), up);
  ExpectColumns(alone->GetNode()->GetRotate(), NiPoint3(0, -1, 0), NiPoint3(1, 0, 0), NiPoint3(0, 0, 1));
  // Parallel to up: right and up vanish.
  alone->LookAlong(NiPoint3(0.0f, 0.0f, 3.0f), up);
  ExpectColumns(alone->GetNode()->GetRotate(), NiPoint3(0, 0, 0), NiPoint3(0, 0, 1), NiPoint3(0, 0, 0));
  // In a parent turned 90 degrees about z, the world direction +x is the
  // parent's local -y, and the child's world axes come out as asked.
  p->UpdateNode();
  o->LookAlong(NiPoint3(1.0f, 0.0f, 0.0f), up);
  ExpectColumns(o->GetNode()->GetRotate(), NiPoint3(-1, 0, 0), NiPoint3(0, -1, 0), NiPoint3(0, 0, 1));
  // LookAlong changes only the local rotation; the world rotation checked next needs another
  // update from the parent down.
  p->UpdateNode();
  ExpectColumns(o->GetNode()->GetWorldRotate(), NiPoint3(0, -1, 0), NiPoint3(1, 0, 0), NiPoint3(0, 0, 1));
  // LookAt aims from the node's world place.
  o->GetNode()->SetTranslate(NiPoint3(1.0f, 0.0f, 0.0f));
  p->UpdateNode();
  // The local place (1,0,0) is (0,1,0) in the world, so the direction to the target is (0,-6,0)
  // and forward becomes (0,-1,0). Aiming from the local place would give a skewed direction
  // instead.
  o->LookAt(NiPoint3(0.0f, -5.0f, 0.0f), up);
  p->UpdateNode();
  ExpectColumns(o->GetNode()->GetWorldRotate(), NiPoint3(-1, 0, 0), NiPoint3(0, -1, 0), NiPoint3(0, 0, 1));
}

TEST_F(KelGameTest, ClonesShareThePropertyObjects) {
  NiNode* source = Node("root", {Node("a"), Node("b")});
  // This reference keeps the source alive on its own account, since the test goes on using the raw
  // pointer after handing the node to the object.
  NiRefPtr<NiNode> keep = source;
  NiMaterialProperty* material = MAVO_NEW NiMaterialProperty;
  NiAlphaProperty* alpha = MAVO_NEW NiAlphaProperty;
  source->GetPropertyList().AddHead(material);
  // Both are inserted at the head, so the list of b reads material, then alpha. The clone must
  // show the same order, not the reverse that copying by head inserts would give.
  static_cast<NiNode*>(source->GetAt(1))->GetPropertyList().AddHead(alpha);
  static_cast<NiNode*>(source->GetAt(1))->GetPropertyList().AddHead(material);
  CMAVOKelGame* o = static_cast<CMAVOKelGame*>(CMAVOKelGame::Create(top));
  o->SetNode(source);
  NiRefPtr<NiAVObject> clone = o->CloneNode();
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone.operator->(), static_cast<NiAVObject*>(source));
  EXPECT_EQ(clone->GetPropertyList().GetHead()->GetItem(), material);
  NiNode* b = NiKindCast<NiNode>(NiKindCast<NiNode>(clone)->GetAt(1));
  const auto* entry = b->GetPropertyList().GetHead();
  EXPECT_EQ(entry->GetItem(), material);
  EXPECT_EQ(entry->GetNext()->GetItem(), alpha);
  // A count of 2 rules out cloned properties left in the list beside the shared ones.
  EXPECT_EQ(b->GetPropertyList().Count(), 2u);
  EXPECT_TRUE(NiKindCast<NiNode>(clone)->GetAt(0)->GetPropertyList().IsEmpty());
  EXPECT_EQ(clone->GetParent(), nullptr);
}

// Collects the effects of one node in list order, so that whole lists can be compared at once;
// null entries are skipped.
std::vector<NiDynamicEffect*> Effects(NiNode* node) {
  std::vector<NiDynamicEffect*> out;
  for (const auto* e = node->GetEffectList().GetHead(); e != nullptr; e = e->GetNext()) {
    if (e->GetItem() != nullptr) out.push_back(e->GetItem());
  }
  return out;
}

TEST_F(KelGameTest, CopyEffectListsRestoresTheSourceLists) {
  // Source: root{ inner{ light }, other } with root lit by an outside light
  // and by the inner light, inner lit by the inner light.
  NiPointLight* inside = MAVO_NEW NiPointLight;
  NiRefPtr<NiPointLight> outside = MAVO_NEW NiPointLight;
  NiNode* inner = Node("inner", {inside});
  NiRefPtr<NiNode> source = Node("root", {inner, Node("other")});
  source->AttachEffect(outside);
  source->AttachEffect(inside);  // head insert: inside, then outside
  inner->AttachEffect(inside);

  // A clone without lists (as a plain copy of the shape would be).
  NiPointLight* cloneInside = MAVO_NEW NiPointLight;
  NiRefPtr<NiNode> bare = Node("root", {Node("inner", {cloneInside}), Node("other")});
  // The two trees are walked in step, which pairs inside with cloneInside. An effect found in the
  // source tree is replaced by its counterpart, while outside belongs to neither tree and is
  // entered as it is.
  MAVOCopyEffectLists(bare, source);
  const std::vector<NiDynamicEffect*> rootWant = {cloneInside, outside};
  EXPECT_EQ(Effects(bare), rootWant);
  EXPECT_EQ(Effects(NiKindCast<NiNode>(bare->GetAt(0))), std::vector<NiDynamicEffect*>{cloneInside});
  // A second call must not enter the effects twice.
  MAVOCopyEffectLists(bare, source);
  EXPECT_EQ(Effects(bare), rootWant);

  // After MakeClone the lists are there already: nothing changes.
  NiRefPtr<NiAVObject> clone = MAVOCloneSharedScene(source);
  NiNode* cloned = NiKindCast<NiNode>(clone);
  const std::vector<NiDynamicEffect*> before = Effects(cloned);
  ASSERT_EQ(before.size(), 2u);
  // The clone's first effect is its own copy of the inner light, while the outside light is shared
  // with the source.
  EXPECT_NE(before[0], inside);
  EXPECT_EQ(before[1], outside);
  MAVOCopyEffectLists(clone, source);
  EXPECT_EQ(Effects(cloned), before);

  // A clone of another shape: pairs stop at the shorter walk, and an effect
  // of the source tree without a counterpart is left out.
  NiRefPtr<NiNode> small = Node("root", {Node("inner")});
  MAVOCopyEffectLists(small, source);
  EXPECT_EQ(Effects(small), std::vector<NiDynamicEffect*>{outside});
  EXPECT_TRUE(Effects(NiKindCast<NiNode>(small->GetAt(0))).empty());
  // The outside light is on the lists of source, bare, small and the clone, and is taken off all
  // four before the smart pointers of the test release them.
  source->DetachEffect(outside);
  source->DetachEffect(inside);
  inner->DetachEffect(inside);
  bare->DetachEffect(outside);
  small->DetachEffect(outside);
  cloned->DetachEffect(outside);
}

TEST_F(KelGameTest, NIFCloneSharesPropertiesAndKeepsEffects) {
  NiNode* scene = Node("lit", {Node("shape")});
  NiMaterialProperty* material = MAVO_NEW NiMaterialProperty;
  scene->GetAt(0)->GetPropertyList().AddHead(material);
  NiPointLight* light = MAVO_NEW NiPointLight;
  scene->AddChild(light);
  scene->AttachEffect(light);
  gametest::Scenes()["lit.nif"] = scene;
  // Both objects read the same file, so their nodes must differ while the material pointer stays
  // the same in both.
  Read(R"(class CMAVOKelGame{ name "a" nif "lit.nif" } class CMAVOKelGame{ name "b" nif "lit.nif" })");
  NiNode* a = NiKindCast<NiNode>(Named("a")->GetNode());
  NiNode* b = NiKindCast<NiNode>(Named("b")->GetNode());
  ASSERT_TRUE(a != nullptr && b != nullptr && a != b);
  EXPECT_EQ(a->GetAt(0)->GetPropertyList().GetHead()->GetItem(), material);
  EXPECT_EQ(b->GetAt(0)->GetPropertyList().GetHead()->GetItem(), material);
  // The light is in slot 1, after the shape. Each effect list must name the light of its own tree,
  // not that of the scene or of the other object.
  EXPECT_EQ(Effects(a), std::vector<NiDynamicEffect*>{NiKindCast<NiDynamicEffect>(a->GetAt(1))});
  EXPECT_EQ(Effects(b), std::vector<NiDynamicEffect*>{NiKindCast<NiDynamicEffect>(b->GetAt(1))});
  scene->DetachEffect(light);
  for (NiNode* n : {a, b}) n->DetachEffect(NiKindCast<NiDynamicEffect>(n->GetAt(1)));
}

TEST_F(KelGameTest, NIFWithoutTheHookMakesNoNode) {
  // The nif keyword gets its node through this hook. With none set, o is still created but has no
  // node, and nothing is hung under p.
  MAVOGetKelGameHooks().nifClone = nullptr;
  Read(R"(class CMAVOKelGame{ name "p" node class CMAVOKelGame{ name "o" nif "box.nif" } })");
  EXPECT_EQ(Named("o")->GetNode(), nullptr);
  EXPECT_EQ(NiKindCast<NiNode>(Named("p")->GetNode())->GetChildCount(), 0u);
}

// A file that cannot be opened gives an empty string, so a missing export shows up as a text
// mismatch.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(MeshExport, WritesTheTextIntoTheDebugFolderOnly) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zm_game_mesh_export";
  // Leftovers of an earlier run would upset the check for an empty folder and the file count
  // further down.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const f32 vertices[] = {0.0f, 1.5f, -2.0f, 3.25f, 0.0f, 1.0f};
  // 65535 is the largest u16 and far beyond the two vertices: indices are written as unsigned
  // numbers and not checked against the vertex count.
  const u16 faces[] = {0, 1, 65535};
  // A null folder switches the export off, so the call returns false and writes nothing.
  MAVOSetDebugOutputFolder(nullptr);
  EXPECT_FALSE(MAVOWriteMeshASC("piece", vertices, faces, 2, 1));
  EXPECT_TRUE(std::filesystem::is_empty(folder));

  MAVOSetDebugOutputFolder(folder.c_str());
  EXPECT_TRUE(MAVOWriteMeshASC("piece", vertices, faces, 2, 1));
  // The text is compared character for character, including "CA 1" without a colon. U and V are
  // the same for each vertex, as the function is given no texture coordinates.
  EXPECT_EQ(Slurp(folder / "piece.asc"),
            "Named object: \"piece\"\n"
            "Tri-mesh, Vertices: 2   Faces: 1\n"
            "Mapped\nVertex list:\n"
            "Vertex 0: X:0.000000  Y:1.500000  Z:-2.000000  U:0.0  V:1.0\n"
            "Vertex 1: X:3.250000  Y:0.000000  Z:1.000000  U:0.0  V:1.0\n"
            "Face list:\n"
            "Face 0:  A:0 B:1 C:65535 AB:1 BC:1 CA 1\n"
            "Material:\"piece\"\n"
            "Smoothing: 1\n");
  // Null arrays are allowed when both counts are 0. The material and smoothing lines are missing
  // too, as they come with the faces.
  EXPECT_TRUE(MAVOWriteMeshASC("empty", nullptr, nullptr, 0, 0));
  EXPECT_EQ(Slurp(folder / "empty.asc"),
            "Named object: \"empty\"\nTri-mesh, Vertices: 0   Faces: 0\nMapped\nVertex list:\nFace list:\n");
  // A name with folders and leading dots stays one file in the folder.
  EXPECT_TRUE(MAVOWriteMeshASC("../up\\side/..x", nullptr, nullptr, 0, 0));
  EXPECT_TRUE(std::filesystem::exists(folder / "_up_side_..x.asc"));
  EXPECT_EQ(Slurp(folder / "_up_side_..x.asc").rfind("Named object: \"../up\\side/..x\"\n", 0), 0u);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
  // The three are piece, empty and _up_side_..x, so the calls left no further file in the folder.
  EXPECT_EQ(files, 3u);
  // An unwritable place: nothing, no crash.
  MAVOSetDebugOutputFolder((folder / "missing").c_str());
  EXPECT_FALSE(MAVOWriteMeshASC("piece", vertices, faces, 2, 1));
  // The folder setting outlives this test, so it is reset before the folder is deleted.
  MAVOSetDebugOutputFolder(nullptr);
  std::filesystem::remove_all(folder);
}

}  // namespace
