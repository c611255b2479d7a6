// The procedural piece models: vertex and triangle counts, surface vertices
// on the lane geometry, top faces up on either turn, hidden-lane colours,
// texture coordinates; and the preparation before a race: the wrapper and
// level-of-detail node, colours, the simplified model, the lane-strip
// renaming and a model that brings its own level-of-detail node.
#include <gtest/gtest.h>

#include <cmath>

#include "NiMain/NiLODNode.h"
#include "NiMain/NiNode.h"
#include "tests/game/TrackManager/track_test_support.h"

namespace {

using tracktest::PieceSpec;
using tracktest::TrackTest;

struct CountCase {
  s32 lanes;
  s32 slices;
  u16 vertices;
  u16 triangles;
  u16 lowVertices;
  u16 lowTriangles;
};

TEST_F(TrackTest, ModelCountsFollowLanesAndSlices) {
  const CountCase cases[] = {
      {1, 10, 144, 140, 50, 40}, {1, 2, 32, 28, 20, 16},  // two slices are not halved
      {1, 1, 18, 14, 10, 8},     {2, 10, 228, 240, 70, 60}, {4, 10, 396, 440, 110, 100}, {4, 3, 130, 132, 22, 20},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lanes << " lanes, " << c.slices << " slices");
    PieceSpec spec;
    spec.lanes = c.lanes;
    spec.slices = c.slices;
    CZMTrackPiece* piece = ReadPiece(spec);
    auto* shape = NiKindCast<NiTriShape>(piece->GetNode());
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetModelData()->GetVertexCount(), c.vertices);
    EXPECT_EQ(shape->GetShapeData()->GetTriangleCount(), c.triangles);
    NiRefPtr<NiTriShape> low = piece->BuildLowModel();
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(low->GetModelData()->GetVertexCount(), c.lowVertices);
    EXPECT_EQ(low->GetShapeData()->GetTriangleCount(), c.lowTriangles);
    EXPECT_EQ(low->GetModelData()->GetColors(), nullptr);
    // Every index names a vertex of the model.
    const u16* list = shape->GetShapeData()->GetTriList();
    for (u32 i = 0; i < 3u * c.triangles; ++i) ASSERT_LT(list[i], c.vertices) << i;
  }
}

// The cross-section's (lane, table row) per column, the closing column last.
std::vector<std::pair<s32, s32>> Columns(s32 lanes) {
  std::vector<std::pair<s32, s32>> columns;
  for (s32 lane = 0; lane < lanes; ++lane) {
    if (lane == 0) columns.emplace_back(0, 0);
    columns.emplace_back(lane, 1);
    columns.emplace_back(lane, 2);
    if (lane == lanes - 1) columns.emplace_back(lane, 3);
  }
  columns.emplace_back(0, 0);
  return columns;
}

TEST_F(TrackTest, SurfaceVerticesLieOnTheLaneGeometry) {
  const f32 rowLateral[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  const f32 rowHeight[4] = {0.0f, 1.0f, 1.0f, 0.0f};
  PieceSpec spec;
  spec.lanes = 3;
  spec.slices = 4;
  spec.angle = NiPoint3(0.0f, 0.3f, -0.6f);
  spec.radius = NiPoint3(0.0f, 0.5f, 20.0f);
  spec.length = NiPoint3(1.0f, 4.0f, 2.0f);
  spec.lines = "slotsections 1, 1, 1.0, 0, 0.7";
  CZMTrackPiece* piece = ReadPiece(spec);
  auto* shape = NiKindCast<NiTriShape>(piece->GetNode());
  ASSERT_NE(shape, nullptr);
  const NiPoint3* vertices = shape->GetModelData()->GetVertices();
  const auto columns = Columns(3);
  const s32 cols = static_cast<s32>(columns.size());
  ASSERT_EQ(cols, 9);
  for (s32 strip = 0; strip < 4; ++strip) {
    for (s32 copy = 0; copy < 2; ++copy) {
      const f32 t = static_cast<f32>(strip + copy) / 4.0f;
      for (s32 c = 0; c < cols; ++c) {
        const auto [lane, row] = columns[static_cast<size_t>(c)];
        const NiPoint3 expected =
            piece->GetLanePoint({(rowLateral[row] + static_cast<f32>(lane)) / 3.0f, t, rowHeight[row]});
        EXPECT_EQ(vertices[(2 * strip + copy) * cols + c], expected) << strip << " " << copy << " " << c;
      }
    }
  }
  // The ribs follow the lane centres, slot sections included.
  const s32 ribs = 2 * 4 * cols;
  const ZMSurfacePoint centre = piece->GetLanePointBlended(0.5f, 1.0f);
  EXPECT_EQ(vertices[ribs + 4 * (2 * 3 + 1) + 1],
            piece->GetLanePoint({centre.lateral - 0.02f / 3.0f, 0.5f, centre.height + 0.1f}));
}

TEST_F(TrackTest, TopFacesPointUpOnEitherTurn) {
  for (const f32 turn : {0.0f, 0.9f, -0.9f}) {
    SCOPED_TRACE(turn);
    PieceSpec spec;
    spec.lanes = 2;
    spec.slices = 3;
    spec.angle = NiPoint3(0.0f, 0.0f, turn);
    spec.radius = NiPoint3(0.0f, 0.0f, 10.0f);
    CZMTrackPiece* piece = ReadPiece(spec);
    auto* shape = NiKindCast<NiTriShape>(piece->GetNode());
    const NiPoint3* v = shape->GetModelData()->GetVertices();
    const u16* list = shape->GetShapeData()->GetTriList();
    const s32 cols = 7;
    // Quads between two height-1 columns of one lane are top faces: columns
    // 1-2 (lane 0) and 3-4 (lane 1); every rib quad's middle is a top too.
    for (s32 strip = 0; strip < 3; ++strip) {
      for (const s32 c : {1, 3}) {
        for (s32 k = 0; k < 2; ++k) {
          const u32 triangle = 2u * static_cast<u32>(strip * (cols - 1) + c) + static_cast<u32>(k);
          const NiPoint3& a = v[list[3 * triangle]];
          const NiPoint3& b = v[list[3 * triangle + 1]];
          const NiPoint3& d = v[list[3 * triangle + 2]];
          EXPECT_GT((b - a).Cross(d - a).z, 0.0f) << strip << " " << c << " " << k;
        }
      }
    }
  }
}

TEST_F(TrackTest, ColoursAndTextureCoordinates) {
  PieceSpec spec;
  spec.lanes = 2;
  spec.slices = 2;
  spec.lines = "slotattribute 1, slotatribute_hidden";
  CZMTrackPiece* piece = ReadPiece(spec);
  auto* shape = NiKindCast<NiTriShape>(piece->GetNode());
  const NiColorRGBA* colours = shape->GetModelData()->GetColors();
  const NiPoint2* uv = shape->GetModelData()->GetTextures();
  ASSERT_NE(colours, nullptr);
  ASSERT_NE(uv, nullptr);
  const s32 cols = 7;
  // Lane 0's columns are grey; lane 1's are hidden: green by vertex index,
  // alpha 0; the closing column is lighter.
  for (const s32 index : {0, 1, 2, 2 * cols + 1}) {
    EXPECT_EQ(colours[index].r, 0.3f) << index;
    EXPECT_EQ(colours[index].a, 1.0f) << index;
  }
  for (const s32 index : {3, 4, 5, cols + 3, cols + 5}) {
    EXPECT_EQ(colours[index].r, 0.0f) << index;
    EXPECT_EQ(colours[index].g, static_cast<f32>(index & 7) * 0.125f) << index;
    EXPECT_EQ(colours[index].a, 0.0f) << index;
  }
  // An interior row's copy for the next strip keeps the colour of the row.
  EXPECT_EQ(colours[2 * cols + 3].g, colours[cols + 3].g);
  EXPECT_NE(colours[cols + 3].g, colours[cols + 4].g);
  EXPECT_EQ(colours[6].r, 0.5f);
  // The first rib vertex of a lane is black, the others light.
  const s32 ribs = 2 * 2 * cols;
  EXPECT_EQ(colours[ribs].r, 0.0f);
  EXPECT_EQ(colours[ribs + 1].r, 0.7f);

  // u from the table; v counts lane-0 length / (4 s) per row and wraps at
  // the start of each strip.
  EXPECT_EQ(uv[1].x, 0.05f);
  EXPECT_EQ(uv[6].x, 0.0f);
  EXPECT_EQ(uv[0].y, 0.0f);
  EXPECT_FLOAT_EQ(uv[cols].y, 4.0f);      // end of strip 0
  EXPECT_FLOAT_EQ(uv[2 * cols].y, 0.0f);  // start of strip 1: 4.0 wrapped
  EXPECT_FLOAT_EQ(uv[3 * cols].y, 4.0f);  // end of strip 1

  // A negative bank change mirrors u.
  spec.angle = NiPoint3(0.0f, -0.2f, 0.0f);
  spec.lines = "";
  piece = ReadPiece(spec);
  uv = NiKindCast<NiTriShape>(piece->GetNode())->GetModelData()->GetTextures();
  EXPECT_EQ(uv[1].x, 1.0f - 0.05f);
  EXPECT_EQ(uv[0].x, 1.0f);
  EXPECT_EQ(uv[6].x, 1.0f);
}

TEST_F(TrackTest, PrepareModelWrapsTheModelInALevelOfDetailNode) {
  PieceSpec spec;
  spec.name = "bend";
  spec.id = 42;
  spec.slices = 4;
  CZMTrackPiece* piece = ReadPiece(spec);
  NiRefPtr<NiAVObject> model = piece->GetNode();
  model->SetScale(-2.0f);
  CMAVONDLInterface::Get()->frameCounter = 11;
  piece->PrepareModel();

  NiNode* wrapper = NiKindCast<NiNode>(piece->GetNode());
  ASSERT_NE(wrapper, nullptr);
  EXPECT_NE(static_cast<NiAVObject*>(wrapper), model.Get());
  EXPECT_EQ(piece->GetFrameStamp(), 11u);
  EXPECT_EQ(wrapper->GetScale(), 2.0f);
  ASSERT_EQ(wrapper->GetChildCount(), 1u);
  NiLODNode* lod = NiKindCast<NiLODNode>(wrapper->GetAt(0));
  ASSERT_NE(lod, nullptr);
  EXPECT_EQ(lod->GetFlags() & 0x400, 0);
  ASSERT_EQ(lod->GetArrayCount(), 2u);
  EXPECT_EQ(lod->GetAt(0), model.Get());
  EXPECT_EQ(model->GetScale(), 1.0f);
  auto* low = NiKindCast<NiTriShape>(lod->GetAt(1));
  ASSERT_NE(low, nullptr);
  EXPECT_STREQ(low->GetName(), "new piecebend42");
  EXPECT_EQ(low->GetScale(), 0.5f);
  EXPECT_EQ(low->GetModelData()->GetVertexCount(), 2 * 2 * 5);
  EXPECT_EQ(lod->GetRange(0)->m_fNear, 0.0f);
  EXPECT_EQ(lod->GetRange(0)->m_fFar, 6000.0f);
  EXPECT_EQ(lod->GetRange(1)->m_fNear, 6000.0f);
  EXPECT_EQ(lod->GetRange(1)->m_fFar, 6001.0f);
  // Vertex colours turn white.
  NiGeometryData* data = NiKindCast<NiTriShape>(model)->GetModelData();
  const NiColorRGBA* colours = data->GetColors();
  for (u32 i = 0; i < data->GetVertexCount(); ++i) {
    ASSERT_EQ(colours[i].r, 1.0f);
    ASSERT_EQ(colours[i].a, 1.0f);
  }
}

// A shape with vertex colours of 0.
NiTriShape* Strip(const char* name) {
  NiPoint3* points = MAVO_NEW_ARRAY(NiPoint3, 3);
  NiColorRGBA* colours = MAVO_NEW_ARRAY(NiColorRGBA, 3);
  u16* list = MAVO_NEW u16[3]{0, 1, 2};
  NiTriShape* shape = MAVO_NEW NiTriShape(3, points, nullptr, colours, nullptr, 1, list);
  shape->SetName(name);
  return shape;
}

NiNode* Node(const char* name, std::vector<NiAVObject*> children) {
  NiNode* node = MAVO_NEW NiNode;
  node->SetName(name);
  for (NiAVObject* child : children) node->AddChild(child);
  return node;
}

TEST_F(TrackTest, PrepareModelRenamesLaneStripNodes) {
  PieceSpec spec;
  spec.model = "";
  CZMTrackPiece* piece = ReadPiece(spec);
  // L1 and L4 hold one child each (L4's child is a node with one child);
  // L2 holds two; L3 is also held outside its parent; L5 is no lane name;
  // the top node is never renamed.
  NiRefPtr<NiNode> held = Node("L3", {Strip("c")});
  NiNode* model = Node("L1", {Node("L1", {Strip("a")}), Node("L2", {Strip("b1"), Strip("b2")}), held,
                              Node("L4", {Node("inner", {Strip("d")})}), Node("L5", {Strip("e")})});
  piece->SetNode(model);
  piece->PrepareModel();
  EXPECT_STREQ(model->GetName(), "L1");
  EXPECT_STREQ(NiKindCast<NiNode>(model->GetAt(0))->GetName(), "lanenode");
  EXPECT_NE(model->FindObjectByName("L1"), nullptr);
  EXPECT_STREQ(NiKindCast<NiNode>(model->GetAt(0))->GetAt(0)->GetName(), "L1");
  EXPECT_STREQ(model->GetAt(1)->GetName(), "L2");
  EXPECT_STREQ(held->GetName(), "L3");
  // The name goes down a chain of single children to the strip itself.
  NiNode* l4 = NiKindCast<NiNode>(model->GetAt(3));
  EXPECT_STREQ(l4->GetName(), "lanenode");
  EXPECT_STREQ(l4->GetAt(0)->GetName(), "lanenode");
  EXPECT_STREQ(NiKindCast<NiNode>(l4->GetAt(0))->GetAt(0)->GetName(), "L4");
  EXPECT_STREQ(model->GetAt(4)->GetName(), "L5");
  // Colours of every shape turn white.
  auto* strip = NiKindCast<NiTriShape>(held->GetAt(0));
  EXPECT_EQ(strip->GetModelData()->GetColors()[2].g, 1.0f);
}

TEST_F(TrackTest, PrepareModelKeepsAnOwnLevelOfDetailNode) {
  PieceSpec spec;
  spec.id = 3000;
  spec.slices = 2;
  spec.model = "";
  CZMTrackPiece* piece = ReadPiece(spec);
  NiRefPtr<NiLODNode> lod = MAVO_NEW NiLODNode;
  NiTriShape* high = Strip("high");
  lod->AddChild(high);
  lod->AddChild(Strip("old low"));
  lod->SetRotate([] {
    NiMatrix3 m;
    m.MakeZRotation(0.5f);
    return m;
  }());
  lod->SetTranslate(NiPoint3(1.0f, 2.0f, 3.0f));
  NiNode* root = Node("root", {lod});
  root->SetScale(4.0f);
  piece->SetNode(root);
  piece->PrepareModel();
  // No wrapper, colours left alone, the second child replaced.
  EXPECT_EQ(piece->GetNode(), root);
  EXPECT_EQ(high->GetModelData()->GetColors()[0].r, 0.0f);
  ASSERT_EQ(lod->GetArrayCount(), 2u);
  EXPECT_EQ(lod->GetAt(0), high);
  auto* low = NiKindCast<NiTriShape>(lod->GetAt(1));
  ASSERT_NE(low, nullptr);
  EXPECT_STREQ(low->GetName(), "new piecepiece3000");
  EXPECT_EQ(low->GetScale(), 0.25f);
  EXPECT_EQ(low->GetTranslate(), NiPoint3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(low->GetRotate(), lod->GetRotate().Inverse());
  EXPECT_EQ(lod->GetRange(0)->m_fFar, 6000.0f);
  EXPECT_EQ(lod->GetRange(1)->m_fNear, 6000.0f);
  EXPECT_EQ(lod->GetRange(1)->m_fFar, 6001.0f);

  // Without one, id 3000 gets the wrapper like any other type.
  PieceSpec other = spec;
  other.model = "construct";
  piece = ReadPiece(other);
  NiAVObject* model = piece->GetNode();
  piece->PrepareModel();
  ASSERT_NE(NiKindCast<NiNode>(piece->GetNode()), nullptr);
  auto* wrapped = NiKindCast<NiLODNode>(NiKindCast<NiNode>(piece->GetNode())->GetAt(0));
  ASSERT_NE(wrapped, nullptr);
  EXPECT_EQ(wrapped->GetAt(0), model);
  EXPECT_EQ(NiKindCast<NiTriShape>(model)->GetModelData()->GetColors()[0].r, 0.3f);
}

}  // namespace
