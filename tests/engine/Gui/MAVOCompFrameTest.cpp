// The window kit's outline: its four edges around a 100 x 50 item for
// offsets and thicknesses set in either order, and an edge switched off.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/Gui/MAVOCompFrame.h"
#include "window_kit_support.h"

namespace {

// Framed() finds the item by its name and makes the frame its child, so a test that calls it again
// must first delete the item before it.
class CompFrameTest : public guitest::KitTest {
 protected:
  // A 100 x 50 item at (200, 100) with a frame.
  CMAVOCompFrame* Framed() {
    Read(R"(class CMAVOGUI { name "framed" rectposition 200, 100, 100, 50 })");
    auto* frame = static_cast<CMAVOCompFrame*>(CMAVOCompFrame::Create(Named<CMAVOGUI>("framed")));
    return frame;
  }
};

// The wanted numbers grow from the item's rectangle by offset plus thickness on each side. With
// offset 0 and thickness 2, top starts at -2 and is 100 + 2 * 2 = 104 wide. With offset -1 and
// thickness 1 the growth is 0, so the outline lies just inside the item, and the left edge is 50 -
// 2 = 48 high because top and bottom own the corners.
struct FrameEdges {
  f32 top[4], bottom[4], left[4], right[4];  // x, y, w, h relative to the item
};

// The two thickness 3 cases want the same edges from opposite call orders, so a setter that resets
// the other value fails one of them. The lambdas must capture nothing, or they would not convert
// to the plain function pointer.
TEST_F(CompFrameTest, EdgesFollowTheOffsetAndThicknessInEitherOrder) {
  const struct {
    const char* what;
    void (*set)(CMAVOCompFrame*);
    FrameEdges want;
  } cases[] = {
      {"offset 0, thickness 2",
       [](CMAVOCompFrame* f) { f->SetOffset(0.0f), f->SetThickness(2.0f); },
       {{-2, -2, 104, 2}, {-2, 50, 104, 2}, {-2, 0, 2, 50}, {100, 0, 2, 50}}},
      {"the defaults (thickness 1, offset -1)",
       [](CMAVOCompFrame*) {},
       {{0, 0, 100, 1}, {0, 49, 100, 1}, {0, 1, 1, 48}, {99, 1, 1, 48}}},
      {"thickness 3 after offset 0 keeps the offset",
       [](CMAVOCompFrame* f) { f->SetOffset(0.0f), f->SetThickness(3.0f); },
       {{-3, -3, 106, 3}, {-3, 50, 106, 3}, {-3, 0, 3, 50}, {100, 0, 3, 50}}},
      {"offset 0 after thickness 3 keeps the thickness",
       [](CMAVOCompFrame* f) { f->SetThickness(3.0f), f->SetOffset(0.0f); },
       {{-3, -3, 106, 3}, {-3, 50, 106, 3}, {-3, 0, 3, 50}, {100, 0, 3, 50}}},
  };
  for (const auto& c : cases) {
    CMAVOCompFrame* frame = Framed();
    c.set(frame);
    // Layout comes after the setters, so the rectangles measured below already carry the new
    // offset and thickness.
    Layout();
    const CMAVOGUI* item = Named<CMAVOGUI>("framed");
    // The frame covers its parent exactly.
    EXPECT_EQ(Within(frame, item), CMAVOGUIArea(0, 0, 100, 50)) << c.what;
    const struct {
      const char* side;
      CMAVOGUIPoly* edge;
      const f32* want;
    } sides[] = {{"top", frame->topEdge, c.want.top},
                 {"bottom", frame->bottomEdge, c.want.bottom},
                 {"left", frame->leftEdge, c.want.left},
                 {"right", frame->rightEdge, c.want.right}};
    for (const auto& s : sides) {
      EXPECT_EQ(Within(s.edge, item), CMAVOGUIArea(s.want[0], s.want[1], s.want[2], s.want[3]))
          << c.what << ", " << s.side << " edge";
    }
    // Frees the name "framed" for the next case, whose lookup could otherwise find this item.
    delete item;
  }
}

TEST_F(CompFrameTest, OnlyTheEdgesDrawAndAnEdgeSwitchedOffLeavesItsSideUndrawn) {
  guitest::RendererDouble* renderer = UseRendererDouble();
  CMAVOCompFrame* frame = Framed();
  frame->SetColour(NiColorRGBA(0.3f, 0.0f, 0.0f, 1.0f));
  FrameAndDraw();
  // Counts by the identity of the polygon, not its shape, so an edge drawn twice gives 2 and
  // fails.
  const auto drawn = [renderer](const CMAVOGUIPoly* poly) {
    return std::count(renderer->polygons.begin(), renderer->polygons.end(), poly->GetScreenPolygon());
  };
  EXPECT_EQ(drawn(frame), 0);
  for (const CMAVOGUIPoly* edge : {frame->topEdge, frame->bottomEdge, frame->leftEdge, frame->rightEdge}) {
    EXPECT_EQ(drawn(edge), 1);
    EXPECT_EQ(edge->GetDrawnColour(2), NiColorRGBA(0.3f, 0.0f, 0.0f, 1.0f));
  }
  // Drops the first frame's polygons, so the counts below belong to the second frame alone.
  renderer->polygons.clear();
  frame->leftEdge->enablestage = 0;
  FrameAndDraw();
  EXPECT_EQ(drawn(frame->leftEdge), 0);
  for (const CMAVOGUIPoly* edge : {frame->topEdge, frame->bottomEdge, frame->rightEdge}) EXPECT_EQ(drawn(edge), 1);
}

}  // namespace
