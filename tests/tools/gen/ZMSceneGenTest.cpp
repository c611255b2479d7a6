// The scene generator: descriptions read back through the engine's stream
// (tree, names, box extents, winding, colours and their vertex-colour
// property), the same bytes every time, bad descriptions with their line and
// reason, boxes drawn in their own colour whatever the lights, and the sample
// disc's car and motor models.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiCamera.h"
#include "NiMain/NiDirectionalLight.h"
#include "NiMain/NiGeometryRegistration.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiRenderer.h"
#include "NiMain/NiSceneRegistration.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTimeController.h"
#include "NiMain/NiTriShape.h"
#include "NiMain/NiTriStrips.h"
#include "NiMain/NiTriStripsData.h"
#include "NiMain/NiVertexColorProperty.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "platform/gx/GXHost.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "platform/vi/VIHost.h"
#include "tests/NiConsoleRenderer/NiConsoleSceneSupport.h"
#include "tools/gen/ZMGenFont.h"
#include "tools/gen/ZMSceneGen.h"

namespace {

// The stream builds each object by class, so those classes' loaders must be registered before a
// load. This runs again before each load below, which keeps the tests independent of the order
// they run in.
void ZMSceneGenTestRegister() {
  NiStream::RegisterObjectLoaders();
  NiRegisterSceneClasses();
  NiRegisterGeometryClasses();
}

// The description's root, written and loaded back through the stream (null
// when either step fails).
NiRefPtr<NiNode> ZMSceneGenTestRoundTrip(const std::string& text) {
  // Takes the description through parse, write and load. ASSERT macros cannot be used in a
  // function that returns a value, so each step records its failure and then returns null by hand;
  // callers must check for null before touching the tree.
  std::string error;
  NiRefPtr<NiNode> built = ZMGenParseScene("t.scene", text, &error);
  EXPECT_NE(built, nullptr) << error;
  if (built == nullptr) return nullptr;
  const std::vector<uint8_t> bytes = ZMGenSceneNif(built);
  ZMSceneGenTestRegister();
  NiStream stream;
  // The tests run left to right: an empty buffer is never handed to the loader, and the object
  // count is asked only after a load that worked. A count of 1 means the whole tree hangs from a
  // single root.
  if (bytes.empty() || !stream.LoadMemory(bytes.data(), u32(bytes.size())) || stream.GetObjectCount() != 1) {
    ADD_FAILURE() << "the written model does not load back as one top object";
    return nullptr;
  }
  // The returned reference is taken before the local stream is destroyed, so the root and
  // everything below it outlive the stream.
  return NiKindCast<NiNode>(stream.GetObjectAt(0));
}

// The names of a node's children in order ("-" for an unnamed one).
std::vector<std::string> ZMSceneGenTestChildren(const NiNode* node) {
  std::vector<std::string> names;
  for (u32 i = 0; i < node->GetArrayCount(); ++i) {
    const NiAVObject* child = node->GetAt(i);
    // A node's array may hold empty slots, which are skipped here and so do not show up in the
    // list. An unnamed child does show up, as "-", so that a missing name fails a comparison
    // instead of shortening the list.
    if (child != nullptr) names.push_back(child->GetName() != nullptr ? child->GetName() : "-");
  }
  return names;
}

// Looks at direct children only and returns the first one with that name, or null. Unnamed
// children are passed over because a std::string cannot be made from a null name. The pointer
// carries no reference: it is good only while the caller holds the root.
NiAVObject* ZMSceneGenTestChild(const NiNode* node, const char* name) {
  for (u32 i = 0; i < node->GetArrayCount(); ++i) {
    NiAVObject* child = node->GetAt(i);
    if (child != nullptr && child->GetName() != nullptr && std::string(child->GetName()) == name) return child;
  }
  return nullptr;
}

struct ZMSceneGenTestBox {
  NiPoint3 size;    // the extents of its vertices
  NiPoint3 centre;  // its translation
  NiColorRGBA colour;
};

// A box's extents, translation and colour, after checking what every box
// must be: 24 vertices of one colour, 12 triangles each wound
// counter-clockwise round its vertices' normal, which points away from the
// box's middle, and the vertex-colour property that turns lighting off (or,
// for a lit box, the one that lights the vertex colours as ambient and
// diffuse, with a material of the box's colour behind it).
ZMSceneGenTestBox ZMSceneGenTestReadBox(NiAVObject* object, bool lit = false) {
  // Each early return hands back this box after recording a failure, so the caller carries on with
  // values that mean nothing but the test has already failed.
  ZMSceneGenTestBox box{};
  auto* shape = NiKindCast<NiTriShape>(object);
  if (shape == nullptr || shape->GetShapeData() == nullptr) {
    ADD_FAILURE() << "not a triangle shape";
    return box;
  }
  const NiTriShapeData* data = shape->GetShapeData();
  // Six faces with four corners of their own make 24 vertices, and two triangles for each face
  // make 12. Corners cannot be shared between faces, because each face needs its own normal.
  EXPECT_EQ(data->GetVertexCount(), 24u);
  EXPECT_EQ(data->GetTriangleCount(), 12u);
  const NiPoint3* p = data->GetVertices();
  const NiPoint3* n = data->GetNormals();
  const NiColorRGBA* c = data->GetColors();
  if (p == nullptr || n == nullptr || c == nullptr || data->GetTriList() == nullptr) {
    ADD_FAILURE() << "vertices, normals, colours or triangles missing";
    return box;
  }
  // Both corners start at a real vertex rather than at zero, so the extents are right even for
  // vertices that all lie on one side of the origin.
  NiPoint3 lo = p[0], hi = p[0];
  for (u16 i = 0; i < data->GetVertexCount(); ++i) {
    lo = NiPoint3(std::min(lo.x, p[i].x), std::min(lo.y, p[i].y), std::min(lo.z, p[i].z));
    hi = NiPoint3(std::max(hi.x, p[i].x), std::max(hi.y, p[i].y), std::max(hi.z, p[i].z));
    // Each colour is compared with the first one, which is why c[0] can stand for the whole box
    // further down.
    EXPECT_TRUE(c[i] == c[0]) << "vertex " << i << " has another colour";
  }
  const NiPoint3 middle = (lo + hi) * 0.5f;
  for (u16 t = 0; t < data->GetTriangleCount(); ++t) {
    u16 i0 = 0, i1 = 0, i2 = 0;
    data->GetTriangleIndices(t, i0, i1, i2);
    // The cross product of two edges points to the side from which the corners run
    // counter-clockwise: corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1). A positive dot product
    // with the stored normal means that winding and normal agree.
    const NiPoint3 face = (p[i1] - p[i0]).Cross(p[i2] - p[i0]);
    EXPECT_GT(face.Dot(n[i0]), 0.0f) << "triangle " << t << " is wound against its normal";
    // The winding and direction checks look at the first corner's normal alone, so the other two
    // must equal it for the result to hold for the whole triangle.
    EXPECT_TRUE(n[i0] == n[i1] && n[i0] == n[i2]) << "triangle " << t << " spans two faces";
    // For a corner on a face, this is the distance from the middle to that face when the normal
    // has length 1. On a box 4 wide, the +x face with normal (1,0,0) gives 2, and a flipped normal
    // gives -2.
    EXPECT_GT((p[i0] - middle).Dot(n[i0]), 0.0f) << "triangle " << t << " faces inwards";
  }
  // Takes the property at the head of the shape's list, so the vertex-colour property has to come
  // first there. The cast proves nothing by itself; the checks below compare the type before they
  // read the fields of this class.
  const auto* property = static_cast<const NiVertexColorProperty*>(shape->GetPropertyList().GetHead()->GetItem().Get());
  if (!lit) {
    EXPECT_TRUE(property != nullptr && property->GetType() == NiProperty::VERTEX_COLOR &&
                property->m_eSource == NiVertexColorProperty::SOURCE_EMISSIVE &&
                property->m_eLighting == NiVertexColorProperty::LIGHTING_E)
        << "the box's colour would depend on the lights";
    EXPECT_EQ(shape->GetPropertyByType(NiProperty::MATERIAL), nullptr) << "an emissive box has no material";
  } else {
    EXPECT_TRUE(property != nullptr && property->GetType() == NiProperty::VERTEX_COLOR &&
                property->m_eSource == NiVertexColorProperty::SOURCE_AMB_DIFF &&
                property->m_eLighting == NiVertexColorProperty::LIGHTING_E_A_D)
        << "the lights would not shade the box's vertex colours";
    const auto* material = static_cast<const NiMaterialProperty*>(shape->GetPropertyByType(NiProperty::MATERIAL));
    // The comparison is exact, with the vertex colour's red, green and blue; its alpha plays no
    // part here. The null test comes first so that a missing material is reported as a failure and
    // not dereferenced.
    EXPECT_TRUE(material != nullptr && material->GetAmbient() == NiColor(c[0].r, c[0].g, c[0].b) &&
                material->GetDiffuse() == NiColor(c[0].r, c[0].g, c[0].b))
        << "the material's ambient and diffuse are not the box's colour";
  }
  // The size comes from the vertices, which are in the shape's own space, and the place from its
  // translation. A translation baked into the vertices would therefore show up as a wrong centre.
  box.size = hi - lo;
  box.centre = shape->GetTranslate();
  box.colour = c[0];
  return box;
}

// EXPECT_FLOAT_EQ allows for rounding of a few units in the last place. All three coordinates are
// checked even when the first is wrong, so one run shows the whole point.
void ZMSceneGenTestExpectPoint(const NiPoint3& got, f32 x, f32 y, f32 z, const std::string& what) {
  EXPECT_FLOAT_EQ(got.x, x) << what;
  EXPECT_FLOAT_EQ(got.y, y) << what;
  EXPECT_FLOAT_EQ(got.z, z) << what;
}

// Positions are relative to the open node. The bed is 0.5 high with its centre at z 0.25, so its
// underside lies at the cart's own z 0. The text also holds a comment line, a comment after
// values, an empty node and a box outside any node.
constexpr char kZMSceneGenTestTree[] =
    "# a crate on a cart\n"
    "node cart 1 2 3\n"
    "  box bed 4 2 0.5  0 0 0.25  255 128 0   # orange\n"
    "  node load 0 0 0.5\n"
    "    box crate 1 1.5 2  0.5 -0.5 1  0 0 255\n"
    "  end\n"
    "  node empty\n"
    "  end\n"
    "end\n"
    "box marker 0.25 0.25 0.25 -2 0 0 10 20 30\n";

TEST(ZMSceneGenTest, TheTreeNamesBoxesAndColoursReadBack) {
  // This reference keeps the whole tree alive. The pointers to its children used below, also those
  // in the table, depend on it.
  const NiRefPtr<NiNode> root = ZMSceneGenTestRoundTrip(kZMSceneGenTestTree);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetName(), nullptr);
  EXPECT_EQ(ZMSceneGenTestChildren(root), (std::vector<std::string>{"cart", "marker"}));
  auto* cart = NiKindCast<NiNode>(ZMSceneGenTestChild(root, "cart"));
  ASSERT_NE(cart, nullptr);
  ZMSceneGenTestExpectPoint(cart->GetTranslate(), 1, 2, 3, "cart");
  EXPECT_EQ(ZMSceneGenTestChildren(cart), (std::vector<std::string>{"bed", "load", "empty"}));
  auto* load = NiKindCast<NiNode>(ZMSceneGenTestChild(cart, "load"));
  auto* empty = NiKindCast<NiNode>(ZMSceneGenTestChild(cart, "empty"));
  ASSERT_TRUE(load != nullptr && empty != nullptr);
  ZMSceneGenTestExpectPoint(load->GetTranslate(), 0, 0, 0.5f, "load");
  ZMSceneGenTestExpectPoint(empty->GetTranslate(), 0, 0, 0, "empty");
  EXPECT_EQ(empty->GetChildCount(), 0u);
  // The crate lies two nodes below the root, so this shows that the search by name goes down
  // through the levels and ends at the same object as the walk step by step.
  EXPECT_EQ(root->FindObjectByName("crate"), ZMSceneGenTestChild(load, "crate"));

  struct {
    NiAVObject* object;
    f32 size[3], centre[3];
    u8 rgb[3];
  } const boxes[] = {
      {ZMSceneGenTestChild(cart, "bed"), {4, 2, 0.5f}, {0, 0, 0.25f}, {255, 128, 0}},
      {ZMSceneGenTestChild(load, "crate"), {1, 1.5f, 2}, {0.5f, -0.5f, 1}, {0, 0, 255}},
      {ZMSceneGenTestChild(root, "marker"), {0.25f, 0.25f, 0.25f}, {-2, 0, 0}, {10, 20, 30}},
  };
  for (const auto& want : boxes) {
    // Checked before the name is read, since a lookup that found nothing leaves null in the table.
    // An object that was found has a name, because it was found by it.
    ASSERT_NE(want.object, nullptr);
    const std::string name = want.object->GetName();
    const ZMSceneGenTestBox box = ZMSceneGenTestReadBox(want.object);
    ZMSceneGenTestExpectPoint(box.size, want.size[0], want.size[1], want.size[2], name + " size");
    ZMSceneGenTestExpectPoint(box.centre, want.centre[0], want.centre[1], want.centre[2], name + " centre");
    // Colour bytes become fractions of 255: the bed's 255 128 0 must read back as 1, about 0.502
    // and 0.
    EXPECT_FLOAT_EQ(box.colour.r, want.rgb[0] / 255.0f) << name;
    EXPECT_FLOAT_EQ(box.colour.g, want.rgb[1] / 255.0f) << name;
    EXPECT_FLOAT_EQ(box.colour.b, want.rgb[2] / 255.0f) << name;
    // The description has no "alpha" line, so the boxes must come out fully opaque.
    EXPECT_FLOAT_EQ(box.colour.a, 1.0f) << name;
  }
}

TEST(ZMSceneGenTest, TheSameDescriptionGivesTheSameBytes) {
  std::string error;
  // The text is parsed afresh for each result, giving two separate trees in memory. Anything that
  // differs between them, such as an address, would make the bytes differ if it reached the file.
  const std::vector<uint8_t> first = ZMGenSceneNif(ZMGenParseScene("t.scene", kZMSceneGenTestTree, &error));
  const std::vector<uint8_t> second = ZMGenSceneNif(ZMGenParseScene("t.scene", kZMSceneGenTestTree, &error));
  // Two empty results would compare equal, so the comparison below means something only once the
  // first is known to hold bytes.
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, second);
  // The engine reads and writes the file back to the same bytes.
  ZMSceneGenTestRegister();
  NiStream stream;
  ASSERT_TRUE(stream.LoadMemory(first.data(), u32(first.size())));
  // SaveMemory sets the pointer and the size, and the buffer is then the caller's to release with
  // MAVOFree. The bytes are copied into a vector for the comparison, before the buffer goes.
  u8* buffer = nullptr;
  u32 size = 0;
  ASSERT_TRUE(stream.SaveMemory(buffer, size));
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), first);
  MAVOFree(buffer);
}

TEST(ZMSceneGenTest, BadDescriptionsNameTheirLineAndReason) {
  // The expected line is the one to correct. A node left open is reported at its own line, not at
  // the end of the text; of two open nodes the inner one is named. A second name is reported where
  // it is repeated. With nothing to build, the last line is given: 1 for an empty text, 2 for a
  // comment and a blank line.
  struct {
    // The values include ones that a plain number reader might let through: 1e39 is above the
    // largest 32-bit float, about 3.4e38, "nan" is no usable place, and 256, -1 and 0.5 are not
    // colour bytes.
    const char* text;
    const char* error;
  } const cases[] = {
      {"", "t.scene:1: no 'node' or 'box'"},
      {"# only a comment\n\n", "t.scene:2: no 'node' or 'box'"},
      {"node a\nend\nsphere s 1\n", "t.scene:3: unknown directive 'sphere'"},
      {"node\n", "t.scene:1: 'node' needs a name"},
      {"node a 1 2\nend\n", "t.scene:1: 'node' takes a name and either no position or the numbers X Y Z"},
      {"node a 1 2 z\nend\n", "t.scene:1: 'node' takes a name and either no position or the numbers X Y Z"},
      {"node a 1 2 1e39\nend\n", "t.scene:1: 'node' takes a name and either no position or the numbers X Y Z"},
      {"node a\nend\nend\n", "t.scene:3: 'end' without an open 'node'"},
      {"node a\nend 2\n", "t.scene:2: 'end' takes no values"},
      {"node a\n  node b\n  end\n", "t.scene:1: 'node a' has no 'end'"},
      {"node a\n  node b\n", "t.scene:2: 'node b' has no 'end'"},
      {"box b 1 1 1 0 0 0 255 255\n", "t.scene:1: 'box' takes a name, sizes W D H, a centre X Y Z and a colour R G B"},
      {"box b 1 1 1 0 0 0 255 255 255 9\n",
       "t.scene:1: 'box' takes a name, sizes W D H, a centre X Y Z and a colour R G B"},
      {"box b 1 one 1 0 0 0 1 2 3\n", "t.scene:1: a box's sizes must be numbers"},
      {"box b 1 0 1 0 0 0 1 2 3\n", "t.scene:1: a box's sizes must be above 0"},
      {"box b 1 1 -1 0 0 0 1 2 3\n", "t.scene:1: a box's sizes must be above 0"},
      {"box b 1 1 1 0 nan 0 1 2 3\n", "t.scene:1: a box's centre must be numbers"},
      {"box b 1 1 1 0 0 0 1 2 256\n", "t.scene:1: a box's colour must be whole numbers 0-255"},
      {"box b 1 1 1 0 0 0 1 0.5 3\n", "t.scene:1: a box's colour must be whole numbers 0-255"},
      {"box b 1 1 1 0 0 0 -1 2 3\n", "t.scene:1: a box's colour must be whole numbers 0-255"},
      {"node a\nend\nbox a 1 1 1 0 0 0 1 2 3\n", "t.scene:3: a second 'a' under the root"},
      {"node a\n box w 1 1 1 0 0 0 1 2 3\n node w\n end\nend\n", "t.scene:3: a second 'w' under 'a'"},
      {"shading\nbox b 1 1 1 0 0 0 1 2 3\n", "t.scene:1: 'shading' takes 'lit' or 'emissive'"},
      {"box b 1 1 1 0 0 0 1 2 3\nshading shiny\n", "t.scene:2: 'shading' takes 'lit' or 'emissive'"},
      {"shading lit emissive\nbox b 1 1 1 0 0 0 1 2 3\n", "t.scene:1: 'shading' takes 'lit' or 'emissive'"},
      {"shading lit\n", "t.scene:1: no 'node' or 'box'"},
  };
  for (const auto& c : cases) {
    std::string error;
    // A refused description must give null and the message together, so a caller can rely on
    // either. The text is printed on failure because the loop's cases share these two lines.
    EXPECT_EQ(ZMGenParseScene("t.scene", c.text, &error), nullptr) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // The same name in two different nodes is fine: both cars have their own
  // wheels.
  std::string error;
  EXPECT_NE(ZMGenParseScene("t.scene", "node a\n node w\n end\nend\nnode b\n node w\n end\nend\n", &error), nullptr)
      << error;
}

// "shading" sets how the boxes after it are shaded, emissive until the
// first one: each box reads back with its own mode and, when lit, a
// material of its colour.
TEST(ZMSceneGenTest, ShadingLinesChooseLitOrEmissiveBoxes) {
  // The mode set at the root reaches "second" inside the group, and the change inside the group
  // takes hold from "third" on. The mode is set again before "fourth", so the result does not
  // depend on whether a mode outlasts its node.
  const NiRefPtr<NiNode> root = ZMSceneGenTestRoundTrip(
      "box first 1 1 1  0 0 0  10 20 30\n"
      "shading lit\n"
      "node group\n"
      "  box second 1 1 1  0 0 0  200 100 50\n"
      "  shading emissive\n"
      "  box third 1 1 1  0 0 0  1 2 3\n"
      "end\n"
      "shading lit\n"
      "box fourth 2 2 2  0 0 0  0 255 128\n");
  ASSERT_NE(root, nullptr);
  auto* group = NiKindCast<NiNode>(ZMSceneGenTestChild(root, "group"));
  ASSERT_NE(group, nullptr);
  const struct {
    NiAVObject* box;
    bool lit;
    u8 rgb[3];
  } cases[] = {
      {ZMSceneGenTestChild(root, "first"), false, {10, 20, 30}},
      {ZMSceneGenTestChild(group, "second"), true, {200, 100, 50}},
      {ZMSceneGenTestChild(group, "third"), false, {1, 2, 3}},
      {ZMSceneGenTestChild(root, "fourth"), true, {0, 255, 128}},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.box, nullptr);
    SCOPED_TRACE(c.box->GetName());
    // The expected mode is passed on, so the same call that reads the colour also checks the
    // vertex-colour property and whether there is a material.
    const ZMSceneGenTestBox box = ZMSceneGenTestReadBox(c.box, c.lit);
    EXPECT_FLOAT_EQ(box.colour.r, c.rgb[0] / 255.0f);
    EXPECT_FLOAT_EQ(box.colour.g, c.rgb[1] / 255.0f);
    EXPECT_FLOAT_EQ(box.colour.b, c.rgb[2] / 255.0f);
  }
}

// A 2 x 2 x 2 box at the origin seen along -z by a camera at z = 5, drawn
// with and without a coloured light on it: the same picture, the box in its
// own colour.
TEST(ZMSceneGenTest, BoxesShowTheirOwnColourWhateverTheLights) {
  OSInit();
  // With the deterministic clock the frames do not depend on real time, which the byte-for-byte
  // comparison of two separate runs needs.
  ASSERT_EQ(HostGetClockMode(), HostClockMode::Deterministic);
  HostVISetTvFormat(VI_NTSC);
  const NiColor background(0.0f, 0.0f, 0.0f);
  // Builds its own scene, camera and renderer on each call, so the two pictures differ in the
  // light alone. On a failed round trip it returns an empty frame, as an ASSERT cannot leave a
  // function that returns a value.
  auto render = [&](bool lit) {
    NiRefPtr<NiNode> root = ZMSceneGenTestRoundTrip("box b 2 2 2 0 0 0 40 160 220\n");
    if (root == nullptr) return HostVIFrame();
    if (lit) {
      auto* light = MAVO_NEW NiDirectionalLight;
      light->SetRotate(NiMatrix3(0, 0, 1, 0, 1, 0, -1, 0, 0));  // x axis -> (0, 0, -1)
      // Blue ambient and mostly red diffuse light are far from white, so a box that took any of
      // this light would change visibly in colour.
      light->SetAmbientColor(NiColor(0.0f, 0.0f, 0.5f));
      light->SetDiffuseColor(NiColor(1.0f, 0.2f, 0.0f));
      root->AddChild(light);
      // Being a child gives the light its place in the tree, so the root's update reaches it;
      // being an attached effect is what makes it light the objects under the root. Without the
      // second step the lit run would prove nothing.
      root->AttachEffect(light);
    }
    NiRefPtr<NiCamera> camera = MAVO_NEW NiCamera;
    // A camera looks along its own x axis, which this turns to (0, 0, -1). Its y axis stays up and
    // its z axis, pointing right, becomes +x, so the picture is not mirrored.
    camera->SetRotate(NiMatrix3(0, 0, 1, 0, 1, 0, -1, 0, 0));
    camera->SetTranslate(NiPoint3(0, 0, 5));
    // The edges are given at distance 1: half width 0.5 and half height 0.375, the 4:3 shape of
    // 640 x 480. At distance 4 the box's half width 1 shrinks to 0.25, half of 0.5, and so covers
    // half of 320 pixels. The box's depths, 4 to 6, lie between the near and far planes.
    camera->SetViewFrustum(NiCameraFrustum(-0.5f, 0.5f, 0.375f, -0.375f, 1.0f, 50.0f));
    camera->SetViewPort(NiRect(0, 1, 1, 0));
    camera->SetScene(root);
    CMAVONDLInterface* ndl = CMAVONDLInterface::Get();
    // Each call releases the renderer at its end, so the display is set up again here, before the
    // camera is given ndl->renderer.
    ndl->SetDisplayMode(640, 480, 0);
    ndl->CreateAlphaSorter();
    // The order matters: world positions first, then the properties and effects are handed down to
    // the shapes. All of it has to happen before the first frame, or the box would be drawn
    // without its vertex-colour property or its light.
    root->Update(0.0f);
    root->PropagateProperties();
    root->PropagateEffects();
    // The camera is not a child of the root, so the root's update does not reach it and it needs
    // its own.
    camera->Update(0.0f);
    camera->SetRenderer(ndl->renderer);
    // Nothing in the scene changes between the turns, so each frame is the same picture and it
    // does not matter which of them ends up on show.
    for (int i = 0; i < 3; ++i) {
      ndl->WaitForRenderer();
      ndl->renderer->SetBackgroundColor(background);
      camera->ClearViewport(5);
      camera->RenderFrame();
      ndl->EndFrame();
    }
    scenetest::ShowLastFrame();
    HostVIFrame frame;
    if (!HostVIGetLastFrame(&frame)) frame = HostVIFrame();
    // The camera lives until the end of this function, longer than the renderer, so it must let go
    // of it before the release.
    camera->SetRenderer(nullptr);
    ndl->ReleaseRenderer(0, 0, 0);
    return frame;
  };
  const HostVIFrame unlit = render(false);
  const HostVIFrame lit = render(true);
  // Comes after both renders and before the ASSERTs, which leave the test at once and would skip
  // the shutdown.
  HostGXShutdown();
  ASSERT_EQ(unlit.width, 640u);
  ASSERT_EQ(unlit.height, 480u);
  EXPECT_TRUE(lit.rgb == unlit.rgb) << "the light changed the picture";
  // The front face spans x and y -1..1 at z = 1, 4 units from the camera:
  // 160 pixels either side of the middle. Video out's colour conversion
  // costs a few levels.
  const u8* middle = &unlit.rgb[3 * (240 * 640 + 320)];
  EXPECT_NEAR(middle[0], 40, 5);
  EXPECT_NEAR(middle[1], 160, 5);
  EXPECT_NEAR(middle[2], 220, 5);
  // The box's left edge is at column 320 - 160 = 160, so column 100 on the same row is 60 pixels
  // clear of it and must show the background.
  const u8* outside = &unlit.rgb[3 * (240 * 640 + 100)];
  EXPECT_NEAR(outside[0], 0, 5);
  EXPECT_NEAR(outside[1], 0, 5);
  EXPECT_NEAR(outside[2], 0, 5);
}

// The sample disc's models: two cars, each a body, front and back wheel
// nodes with two wheels each and an empty motor node, all at the origin of
// the car; three motors of different sizes and colours.
TEST(ZMSceneGenTest, TheSampleCarsAndMotorsHaveTheirParts) {
  const std::string models = std::string(ZM_TEST_SOURCE_DIR) + "/data/sample/data/cars/models/";
  std::string text;
  ASSERT_TRUE(ZMGenReadText(models + "cars.scene", &text));
  const NiRefPtr<NiNode> cars = ZMSceneGenTestRoundTrip(text);
  ASSERT_NE(cars, nullptr);
  EXPECT_EQ(ZMSceneGenTestChildren(cars), (std::vector<std::string>{"car_red", "car_blue"}));
  std::vector<NiColorRGBA> bodies;
  for (const char* name : {"car_red", "car_blue"}) {
    SCOPED_TRACE(name);
    auto* car = NiKindCast<NiNode>(ZMSceneGenTestChild(cars, name));
    ASSERT_NE(car, nullptr);
    ZMSceneGenTestExpectPoint(car->GetTranslate(), 0, 0, 0, "car");
    EXPECT_EQ(ZMSceneGenTestChildren(car),
              (std::vector<std::string>{"body", "frontwheels", "backwheels", "motor", "matt"}));
    // The lamps the brake lights switch.
    auto* matt = NiKindCast<NiNode>(ZMSceneGenTestChild(car, "matt"));
    ASSERT_NE(matt, nullptr);
    EXPECT_EQ(ZMSceneGenTestChildren(matt), (std::vector<std::string>{"brakelighton", "brakelightoff", "headlights"}));
    // Read without the lit flag, so this also requires the bodies to be emissive and to have no
    // material. The wheels below are held to the same rule.
    bodies.push_back(ZMSceneGenTestReadBox(ZMSceneGenTestChild(car, "body")).colour);
    for (const char* axle : {"frontwheels", "backwheels"}) {
      auto* wheels = NiKindCast<NiNode>(ZMSceneGenTestChild(car, axle));
      ASSERT_NE(wheels, nullptr) << axle;
      // The count has to be right before the loop reads slots 0 and 1.
      ASSERT_EQ(wheels->GetChildCount(), 2u) << axle;
      for (u32 i = 0; i < 2; ++i) ZMSceneGenTestReadBox(wheels->GetAt(i));
    }
    auto* motor = NiKindCast<NiNode>(ZMSceneGenTestChild(car, "motor"));
    ASSERT_NE(motor, nullptr);
    EXPECT_EQ(motor->GetChildCount(), 0u);
  }
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_FALSE(bodies[0] == bodies[1]) << "both cars have one colour";

  ASSERT_TRUE(ZMGenReadText(models + "motors.scene", &text));
  const NiRefPtr<NiNode> motors = ZMSceneGenTestRoundTrip(text);
  ASSERT_NE(motors, nullptr);
  EXPECT_EQ(ZMSceneGenTestChildren(motors), (std::vector<std::string>{"motor1a", "motor2a", "motor3a"}));
  std::vector<ZMSceneGenTestBox> boxes;
  for (const char* name : {"motor1a", "motor2a", "motor3a"}) {
    NiAVObject* motor = ZMSceneGenTestChild(motors, name);
    ASSERT_NE(motor, nullptr) << name;
    boxes.push_back(ZMSceneGenTestReadBox(motor));
    ZMSceneGenTestExpectPoint(boxes.back().centre, 0, 0, 0, name);
  }
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    // Starting at i + 1 takes each pair once and never compares a motor with itself: 1 and 2, 1
    // and 3, 2 and 3. Sizes count as different as soon as one extent differs.
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      EXPECT_FALSE(boxes[i].size == boxes[j].size) << "motors " << i + 1 << " and " << j + 1 << " have one size";
      EXPECT_FALSE(boxes[i].colour == boxes[j].colour) << "motors " << i + 1 << " and " << j + 1 << " have one colour";
    }
  }
}

// Boxes are emissive unless a description says otherwise: the sample
// disc's cars and motors, which have no "shading" line, keep the bytes they
// were built with (size and FNV-1a hash of the model file; the cars' since
// they gained their lamps).
TEST(ZMSceneGenTest, TheSampleCarsAndMotorsKeepTheirBytes) {
  const std::string models = std::string(ZM_TEST_SOURCE_DIR) + "/data/sample/data/cars/models/";
  // These values depend on the scene files, the generator and the stream's writer together. A
  // deliberate change to any of them that alters the bytes needs a new size and hash here.
  const struct {
    const char* scene;
    std::size_t size;
    u32 hash;
  } cases[] = {{"cars.scene", 28395, 0xaa3cd20du}, {"motors.scene", 3807, 0x89556cefu}};
  for (const auto& c : cases) {
    std::string text;
    std::string error;
    ASSERT_TRUE(ZMGenReadText(models + c.scene, &text)) << c.scene;
    const NiRefPtr<NiNode> root = ZMGenParseScene(c.scene, text, &error);
    ASSERT_NE(root, nullptr) << error;
    const std::vector<uint8_t> bytes = ZMGenSceneNif(root);
    // Start value and multiplier are those of 32-bit FNV-1a, which mixes in the byte first and
    // multiplies afterwards. The arithmetic is unsigned and wraps at 32 bits; the single byte 0x61
    // would give 0xe40c292c.
    u32 hash = 2166136261u;
    for (const uint8_t b : bytes) hash = (hash ^ b) * 16777619u;
    EXPECT_EQ(bytes.size(), c.size) << c.scene;
    EXPECT_EQ(hash, c.hash) << c.scene;
  }
}

// What the sample room's regions and light shaft need: a strips box (its
// eight corners, one strip), a hidden node that is still found by name,
// and translucent boxes at an alpha until "alpha 1".
TEST(ZMSceneGenTest, StripsBoxesHiddenNodesAndTranslucentBoxesReadBack) {
  const NiRefPtr<NiNode> root = ZMSceneGenTestRoundTrip(
      "node region 10 20 0 hidden\n"
      "  strips fire 8 6 4  1 2 3  255 0 0\n"
      "end\n"
      "node shown 1 1 1\n"
      "end\n"
      "alpha 0.5\n"
      "box shaft 2 2 8  0 0 4  200 220 255\n"
      "alpha 1\n"
      "box solid 1 1 1  0 0 0  1 2 3\n");
  ASSERT_NE(root, nullptr);
  auto* region = NiKindCast<NiNode>(ZMSceneGenTestChild(root, "region"));
  ASSERT_NE(region, nullptr);
  // "hidden" turns into the engine's culled flag on the node, and the flag has to survive writing
  // and loading. The node "shown" makes sure it is not simply set on all nodes.
  EXPECT_TRUE(region->GetAppCulled());
  EXPECT_FALSE(ZMSceneGenTestChild(root, "shown")->GetAppCulled());
  ZMSceneGenTestExpectPoint(region->GetTranslate(), 10, 20, 0, "region");

  // The search starts at the root and has to pass through the culled node, so hiding a node must
  // not hide its contents from a lookup by name.
  auto* fire = NiKindCast<NiTriStrips>(root->FindObjectByName("fire"));
  ASSERT_NE(fire, nullptr);
  ZMSceneGenTestExpectPoint(fire->GetTranslate(), 1, 2, 3, "fire");
  auto* strips = NiKindCast<NiTriStripsData>(fire->GetModelData());
  ASSERT_NE(strips, nullptr);
  // An ASSERT, because the loop below reads exactly eight vertices.
  ASSERT_EQ(strips->GetVertexCount(), 8u);
  EXPECT_EQ(strips->GetStripCount(), 1u);
  // A strip of n indices makes n - 2 triangles, so 8 triangles in one strip come from 10 indices.
  // That is fewer than the 12 that cover a whole box.
  EXPECT_EQ(strips->GetTriangleCount(), 8u);
  NiPoint3 lo = strips->GetVertices()[0];
  NiPoint3 hi = lo;
  for (u32 i = 0; i < 8; ++i) {
    const NiPoint3& v = strips->GetVertices()[i];
    lo = NiPoint3(std::fmin(lo.x, v.x), std::fmin(lo.y, v.y), std::fmin(lo.z, v.z));
    hi = NiPoint3(std::fmax(hi.x, v.x), std::fmax(hi.y, v.y), std::fmax(hi.z, v.z));
  }
  // Sizes 8 6 4 give corners at plus and minus 4, 3 and 2. The centre 1 2 3 is not in the
  // vertices; it was checked above as the object's translation.
  ZMSceneGenTestExpectPoint(lo, -4, -3, -2, "fire's low corner");
  ZMSceneGenTestExpectPoint(hi, 4, 3, 2, "fire's high corner");

  const struct {
    const char* name;
    bool translucent;
  } boxes[] = {{"shaft", true}, {"solid", false}};
  for (const auto& b : boxes) {
    SCOPED_TRACE(b.name);
    NiAVObject* box = ZMSceneGenTestChild(root, b.name);
    ASSERT_NE(box, nullptr);
    auto* material = static_cast<NiMaterialProperty*>(box->GetPropertyByType(NiProperty::MATERIAL));
    auto* blend = static_cast<NiAlphaProperty*>(box->GetPropertyByType(NiProperty::ALPHA));
    auto* colours = static_cast<NiVertexColorProperty*>(box->GetPropertyByType(NiProperty::VERTEX_COLOR));
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(blend != nullptr, b.translucent);
    // The opaque box only has to lack the alpha property. It has no material to look at, so the
    // checks that read one are skipped.
    if (!b.translucent) continue;
    ASSERT_NE(material, nullptr);
    EXPECT_FLOAT_EQ(material->GetAlpha(), 0.5f);
    EXPECT_FLOAT_EQ(material->GetEmissive().b, 1.0f);
    EXPECT_FLOAT_EQ(material->GetEmissive().r, 200.0f / 255.0f);
    EXPECT_TRUE(blend->GetBlending());
    // This pair mixes the box with what lies behind it by its alpha: at 0.5, a red of 200 over
    // black comes out near 100.
    EXPECT_EQ(blend->GetSourceBlend(), u32(NiAlphaProperty::ALPHA_SRCALPHA));
    EXPECT_EQ(blend->GetDestinationBlend(), u32(NiAlphaProperty::ALPHA_INVSRCALPHA));
    // The vertex colours are ignored here, so colour and alpha both come from the material: its
    // emissive colour carries the box's 200 220 255 and its alpha the 0.5.
    EXPECT_EQ(colours->m_eSource, u32(NiVertexColorProperty::SOURCE_IGNORE));
    EXPECT_EQ(colours->m_eLighting, u32(NiVertexColorProperty::LIGHTING_E));
  }

  // "hidden" cannot take the place of a missing coordinate, and no other word is accepted after
  // the position. A strips box shares the size message of a plain box. The alpha range leaves out
  // 0 but includes 1, which turns translucency off again.
  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"node a 1 2 3 shown\nend\n", "t.scene:1: 'node' takes a name and either no position or the numbers X Y Z"},
      {"node a 1 2 hidden\nend\n", "t.scene:1: 'node' takes a name and either no position or the numbers X Y Z"},
      {"strips s 1 1 1 0 0 0 1 2\n",
       "t.scene:1: 'strips' takes a name, sizes W D H, a centre X Y Z and a colour R G B"},
      {"strips s 1 0 1 0 0 0 1 2 3\n", "t.scene:1: a box's sizes must be above 0"},
      {"alpha 0\nbox b 1 1 1 0 0 0 1 2 3\n", "t.scene:1: 'alpha' takes a number above 0, at most 1"},
      {"alpha 1.5\nbox b 1 1 1 0 0 0 1 2 3\n", "t.scene:1: 'alpha' takes a number above 0, at most 1"},
      {"alpha\nbox b 1 1 1 0 0 0 1 2 3\n", "t.scene:1: 'alpha' takes a number above 0, at most 1"},
  };
  for (const auto& c : bad) {
    std::string error;
    EXPECT_EQ(ZMGenParseScene("t.scene", c.text, &error), nullptr) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // A node may be named "hidden".
  std::string error;
  EXPECT_NE(ZMGenParseScene("t.scene", "node hidden\nend\n", &error), nullptr) << error;
}

// A stand-in for the animation library's keyframe controller: it counts as
// moving its node and does nothing.
class ZMSceneGenTestMover : public NiTimeController {
 public:
  NiObject* NewClone() override { return nullptr; }
  void Update(f32) override {}
  bool TargetIsValid() const override { return true; }
  bool AnimatesTransform() const override { return true; }
};

// The key maker's calls: the node's name and its keys.
std::vector<std::pair<std::string, std::vector<ZMGenPositionKey>>> g_zmSceneGenTestKeyed;

bool ZMSceneGenTestKeyNode(NiNode* node, const std::vector<ZMGenPositionKey>& keys) {
  // The generator requires a name for each node, so there is one to store here. The keys are
  // copied, as the list belongs to the caller.
  g_zmSceneGenTestKeyed.emplace_back(node->GetName(), keys);
  NiRefPtr<NiTimeController> mover = MAVO_NEW ZMSceneGenTestMover;
  // Setting the target hangs the controller on the node, which then keeps it alive after the local
  // reference goes at the end of this function.
  mover->SetTarget(node);
  return true;
}

// "camera" hangs a camera in the open node (it reads back as one); "key"
// lines hand the newest open node's keys to the caller's key maker when the
// node closes, and the node and what hangs in it get the flags of a moving
// subtree. Keys need a maker that plays them, an open node and rising
// times. The sample basement's fly-by path is such a node.
TEST(ZMSceneGenTest, CamerasAndKeyedNodes) {
  // Must run before the round trip, since the stream can only create a camera once its class is
  // registered.
  NiRegisterDrawingClasses();
  const NiRefPtr<NiNode> still = ZMSceneGenTestRoundTrip("node still 1 2 3\n  camera eye\nend\n");
  ASSERT_NE(still, nullptr);
  auto* holder = NiKindCast<NiNode>(ZMSceneGenTestChild(still, "still"));
  ASSERT_NE(holder, nullptr);
  EXPECT_NE(NiKindCast<NiCamera>(ZMSceneGenTestChild(holder, "eye")), nullptr);

  // The list is global and keeps growing across calls, so it is emptied before each parse whose
  // calls are counted.
  g_zmSceneGenTestKeyed.clear();
  std::string error;
  // This tree is examined as parsed and not sent through the stream, because the test's own
  // controller class has no loader registered to read it back.
  const NiRefPtr<NiNode> root = ZMGenParseScene("t.scene",
                                                "node path\n"
                                                "  aim 0 1 0\n"
                                                "  key 0 1 2 3\n"
                                                "  key 2.5 4 5 6\n"
                                                "  camera flycam\n"
                                                "end\n",
                                                &error, ZMSceneGenTestKeyNode);
  ASSERT_NE(root, nullptr) << error;
  // One call for the one keyed node, with both keys in it: keys are gathered while the node is
  // open and handed over together.
  ASSERT_EQ(g_zmSceneGenTestKeyed.size(), 1u);
  EXPECT_EQ(g_zmSceneGenTestKeyed[0].first, "path");
  ASSERT_EQ(g_zmSceneGenTestKeyed[0].second.size(), 2u);
  EXPECT_FLOAT_EQ(g_zmSceneGenTestKeyed[0].second[0].time, 0.0f);
  EXPECT_FLOAT_EQ(g_zmSceneGenTestKeyed[0].second[1].time, 2.5f);
  ZMSceneGenTestExpectPoint(g_zmSceneGenTestKeyed[0].second[1].position, 4, 5, 6, "the second key");
  auto* path = NiKindCast<NiNode>(ZMSceneGenTestChild(root, "path"));
  ASSERT_NE(path, nullptr);
  NiAVObject* flycam = ZMSceneGenTestChild(path, "flycam");
  ASSERT_NE(NiKindCast<NiCamera>(flycam), nullptr);
  // The path moves by its controller, while the camera has none and moves only because it hangs
  // from the path; both need the flags. The casts give the list a single element type, which the
  // loop needs.
  for (const NiAVObject* moving : {static_cast<const NiAVObject*>(path), static_cast<const NiAVObject*>(flycam)}) {
    SCOPED_TRACE(moving->GetName());
    EXPECT_TRUE(moving->GetSelectiveUpdate());
    EXPECT_TRUE(moving->GetSelectiveUpdateTransforms());
  }

  // Unplayable keys are reported at the node's line, whether there is no maker or the maker
  // returns false. Faults in a key are reported at the key's own line. A time equal to the last
  // one is refused too, as with 1 followed by 1, while the first key may be at 0.
  const struct {
    const char* text;
    ZMGenKeyNode maker;
    const char* error;
  } bad[] = {
      {"node a\n  key 0 1 2 3\nend\n", nullptr, "t.scene:1: the keys of 'node a' cannot be played"},
      {"node a\n  key 0 1 2 3\nend\n", [](NiNode*, const std::vector<ZMGenPositionKey>&) { return false; },
       "t.scene:1: the keys of 'node a' cannot be played"},
      {"key 0 1 2 3\nnode a\nend\n", ZMSceneGenTestKeyNode, "t.scene:1: 'key' without an open 'node'"},
      {"node a\n  key 1 0 0 0\n  key 1 0 0 1\nend\n", ZMSceneGenTestKeyNode,
       "t.scene:3: a key's time must follow the last one's"},
      {"node a\n  key -1 0 0 0\nend\n", ZMSceneGenTestKeyNode,
       "t.scene:2: 'key' takes a time T (0 or more) and a place X Y Z"},
      {"node a\n  key 0 0 0\nend\n", ZMSceneGenTestKeyNode,
       "t.scene:2: 'key' takes a time T (0 or more) and a place X Y Z"},
      {"camera\n", nullptr, "t.scene:1: 'camera' needs a name"},
      {"camera c 1\n", nullptr, "t.scene:1: 'camera' takes a name"},
  };
  for (const auto& c : bad) {
    // One error string serves all the cases, so each refused text has to replace the message left
    // by the one before.
    EXPECT_EQ(ZMGenParseScene("t.scene", c.text, &error, c.maker), nullptr) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }

  // The parses above used the same key maker, so whatever they recorded must go before the
  // basement's calls are counted.
  g_zmSceneGenTestKeyed.clear();
  std::string text;
  ASSERT_TRUE(
      ZMGenReadText(std::string(ZM_TEST_SOURCE_DIR) + "/data/sample/data/rooms/basement/basement.scene", &text));
  const NiRefPtr<NiNode> basement = ZMGenParseScene("basement.scene", text, &error, ZMSceneGenTestKeyNode);
  ASSERT_NE(basement, nullptr) << error;
  ASSERT_EQ(g_zmSceneGenTestKeyed.size(), 1u);
  EXPECT_EQ(g_zmSceneGenTestKeyed[0].first, "flypath");
  // Two keys are the least that describe a movement from one place to another. The exact number is
  // left open, so the sample's path can gain keys without a change here.
  EXPECT_GE(g_zmSceneGenTestKeyed[0].second.size(), 2u);
  auto* flypath = NiKindCast<NiNode>(ZMSceneGenTestChild(basement, "flypath"));
  ASSERT_NE(flypath, nullptr);
  EXPECT_NE(NiKindCast<NiCamera>(ZMSceneGenTestChild(flypath, "flycam")), nullptr);
}

}  // namespace
