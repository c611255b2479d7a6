// GUI items: alignment, the layout and screen passes, hit testing, event
// delivery, alpha inheritance, script keywords and write-back.
#include <gtest/gtest.h>

#include "engine/Mem/MAVONew.h"
#include "tests/engine/Gui/gui_test_support.h"
#include "tests/engine/System/kec_test_support.h"

namespace {

using guitest::CTestItem;
using guitest::CTestTarget;
using guitest::GuiTest;
using guitest::WriteText;

// Compares without tolerance, so even a tiny rounding change fails. A failure is reported from
// inside this helper, which is why the tables set SCOPED_TRACE to name the row.
void ExpectArea(const CMAVOGUIArea& a, f32 x, f32 y, f32 w, f32 h) {
  EXPECT_EQ(a.x, x);
  EXPECT_EQ(a.y, y);
  EXPECT_EQ(a.w, w);
  EXPECT_EQ(a.h, h);
}

TEST_F(GuiTest, AlignmentRulesPlaceTheItemAgainstItsParent) {
  // Parent 200 x 100; unless a row says otherwise the child is authored at
  // (10, 20, 30, 40) with rectalign (5, -5, 3, -3) and rectpercent
  // (25, 75, 70, 90).
  const CMAVOGUIRect kAlign(5.0f, -5.0f, 3.0f, -3.0f);
  // Both sets of four run left, right, top, bottom. Percent width uses the left value and centres
  // the item on it: 25% of 200 is 50, less half of 30 gives x 35. Percent height uses the top
  // value: 70 less half of 40 gives y 50.
  const CMAVOGUIRect kPercent(25.0f, 75.0f, 70.0f, 90.0f);
  const CMAVOGUIArea kPos(10.0f, 20.0f, 30.0f, 40.0f);
  // Plain and outer rules move the item and keep its size: right is 200 - 30 - 5 = 165, left outer
  // is -30 + 5 = -25. Expand rules move one edge and hold the opposite one: expand left puts the
  // left edge at 5 while the right stays at 40, so the width is 35. Percent edge rules do the same
  // without rectalign, and the size is not clamped: percent left puts the edge at 50, past the
  // right edge at 40, for a width of -10.
  const struct {
    const char* label;
    u32 rules;
    CMAVOGUIArea pos;
    CMAVOGUIRect align;
    CMAVOGUIRect percent;
    // A later rule works on what the earlier ones left. Percent width gives x 35 with the right
    // edge at 65; percent left then moves the left edge to 50, leaving a width of 15.
    CMAVOGUIArea expected;
  } kCases[] = {
      {"none", 0, kPos, kAlign, kPercent, {10, 20, 30, 40}},
      {"left", MAVO_ALIGN_LEFT, kPos, kAlign, kPercent, {5, 20, 30, 40}},
      {"right", MAVO_ALIGN_RIGHT, kPos, kAlign, kPercent, {165, 20, 30, 40}},
      {"top", MAVO_ALIGN_TOP, kPos, kAlign, kPercent, {10, 3, 30, 40}},
      {"bottom", MAVO_ALIGN_BOTTOM, kPos, kAlign, kPercent, {10, 57, 30, 40}},
      {"left outer", MAVO_ALIGN_LEFT_OUTER, kPos, kAlign, kPercent, {-25, 20, 30, 40}},
      {"right outer", MAVO_ALIGN_RIGHT_OUTER, kPos, kAlign, kPercent, {195, 20, 30, 40}},
      {"top outer", MAVO_ALIGN_TOP_OUTER, kPos, kAlign, kPercent, {10, -37, 30, 40}},
      {"bottom outer", MAVO_ALIGN_BOTTOM_OUTER, kPos, kAlign, kPercent, {10, 97, 30, 40}},
      {"expand left", MAVO_ALIGN_EXPAND_LEFT, kPos, kAlign, kPercent, {5, 20, 35, 40}},
      {"expand right", MAVO_ALIGN_EXPAND_RIGHT, kPos, kAlign, kPercent, {10, 20, 185, 40}},
      {"expand top", MAVO_ALIGN_EXPAND_TOP, kPos, kAlign, kPercent, {10, 3, 30, 57}},
      {"expand bottom", MAVO_ALIGN_EXPAND_BOTTOM, kPos, kAlign, kPercent, {10, 20, 30, 77}},
      {"percent width", MAVO_ALIGN_PERCENT_WIDTH, kPos, kAlign, kPercent, {35, 20, 30, 40}},
      {"percent height", MAVO_ALIGN_PERCENT_HEIGHT, kPos, kAlign, kPercent, {10, 50, 30, 40}},
      {"percent left", MAVO_ALIGN_PERCENT_LEFT, kPos, kAlign, kPercent, {50, 20, -10, 40}},
      {"percent right", MAVO_ALIGN_PERCENT_RIGHT, kPos, kAlign, kPercent, {10, 20, 140, 40}},
      {"percent top", MAVO_ALIGN_PERCENT_TOP, kPos, kAlign, kPercent, {10, 70, 30, -10}},
      {"percent bottom", MAVO_ALIGN_PERCENT_BOTTOM, kPos, kAlign, kPercent, {10, 20, 30, 70}},
      {"clip and autosize bits",
       MAVO_ALIGN_CLIP_LEFT | MAVO_ALIGN_CLIP_RIGHT | MAVO_ALIGN_CLIP_TOP | MAVO_ALIGN_CLIP_BOTTOM |
           MAVO_AUTOSIZE_WIDTH | MAVO_AUTOSIZE_HEIGHT,
       kPos,
       kAlign,
       kPercent,
       {10, 20, 30, 40}},
      // Spans the parent's width less 5 pixels on each side.
      {"left | expand right",
       MAVO_ALIGN_LEFT | MAVO_ALIGN_EXPAND_RIGHT,
       kPos,
       {5, -5, 0, 0},
       kPercent,
       {5, 20, 190, 40}},
      // The right edge 10 pixels inside the parent's.
      {"right, 10 inside", MAVO_ALIGN_RIGHT, kPos, {0, -10, 0, 0}, kPercent, {160, 20, 30, 40}},
      // Centred on the parent's middle whatever the width.
      {"percent width 50, width 30", MAVO_ALIGN_PERCENT_WIDTH, kPos, kAlign, {50, 0, 0, 0}, {85, 20, 30, 40}},
      {"percent width 50, width 77",
       MAVO_ALIGN_PERCENT_WIDTH,
       {10, 20, 77, 40},
       kAlign,
       {50, 0, 0, 0},
       {61.5f, 20, 77, 40}},
      // Rules of one edge overwrite each other in bit order.
      {"left then right", MAVO_ALIGN_LEFT | MAVO_ALIGN_RIGHT, kPos, kAlign, kPercent, {165, 20, 30, 40}},
      {"bottom then top outer", MAVO_ALIGN_BOTTOM | MAVO_ALIGN_TOP_OUTER, kPos, kAlign, kPercent, {10, -37, 30, 40}},
      {"percent width then percent left",
       MAVO_ALIGN_PERCENT_WIDTH | MAVO_ALIGN_PERCENT_LEFT,
       kPos,
       kAlign,
       kPercent,
       {50, 20, 15, 40}},
  };
  auto* parent = static_cast<CTestItem*>(CTestItem::Create(root));
  // layoutRect is relative to the parent: a result that picked up this 7 or 9 would fail the rows.
  parent->rectposition = CMAVOGUIArea(7.0f, 9.0f, 200.0f, 100.0f);
  auto* child = static_cast<CTestItem*>(CTestItem::Create(parent));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    // The child is reused, so a row has to write all four fields or it would be laid out with the
    // previous row's values.
    child->alignarea = c.rules;
    child->rectposition = c.pos;
    child->rectalign = c.align;
    child->rectpercent = c.percent;
    Layout();
    ExpectArea(child->layoutRect, c.expected.x, c.expected.y, c.expected.w, c.expected.h);
  }

  // Under an object that is not a GUI item the rules do nothing.
  CMAVOKel* plain = CMAVOKelScript::Create(root);
  auto* orphan = static_cast<CTestItem*>(CTestItem::Create(plain));
  orphan->rectposition = kPos;
  orphan->alignarea = MAVO_ALIGN_RIGHT | MAVO_ALIGN_EXPAND_BOTTOM;
  orphan->Update();
  ExpectArea(orphan->layoutRect, 10, 20, 30, 40);
}

// layoutRect keeps its fractions. In screenRect positions go down to a whole pixel and sizes go
// up, with a minimum of 1: 30.1 becomes 31, and -3 or 0 becomes 1.
TEST_F(GuiTest, ScreenRectanglesAreWholePixelsOffsetByTheParent) {
  const struct {
    CMAVOGUIArea parent;
    CMAVOGUIArea child;
    CMAVOGUIArea layout;
    // Parent and child are rounded separately before they are added: 100.5 and 10.6 give 100 + 10
    // = 110, not the 111 of their sum. Rounding is down, not towards zero, so -20.5 and -0.5 give
    // -21 - 1 = -22.
    CMAVOGUIArea screen;
  } kCases[] = {
      {{0, 0, 640, 480}, {10.6f, 20.2f, 30.1f, 0.4f}, {10.6f, 20.2f, 30.1f, 0.4f}, {10, 20, 31, 1}},
      {{0, 0, 640, 480}, {5, 5, -3, 2}, {5, 5, -3, 2}, {5, 5, 1, 2}},
      {{100.5f, 50.7f, 300, 200}, {10.6f, 20.2f, 30, 40}, {10.6f, 20.2f, 30, 40}, {110, 70, 30, 40}},
      {{-20.5f, 0, 300, 200}, {-0.5f, -0.5f, 0, 0}, {-0.5f, -0.5f, 0, 0}, {-22, -1, 1, 1}},
  };
  auto* parent = static_cast<CTestItem*>(CTestItem::Create(root));
  auto* child = static_cast<CTestItem*>(CTestItem::Create(parent));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.child.x);
    parent->rectposition = c.parent;
    child->rectposition = c.child;
    Layout();
    ExpectArea(child->layoutRect, c.layout.x, c.layout.y, c.layout.w, c.layout.h);
    ExpectArea(child->screenRect, c.screen.x, c.screen.y, c.screen.w, c.screen.h);
  }
}

// The layout pass passes over a hidden item and its children, so their screen rectangles keep the
// last visible result until a pass after the item is shown again.
TEST_F(GuiTest, HiddenItemsKeepTheirRectanglesAndAreNotHit) {
  Read(
      "class CTestItem { name \"box\" rectposition 10, 10, 50, 50 class CTestItem { name \"inner\" rectposition 5, "
      "5, 10, 10 } }");
  CTestItem* box = Named("box");
  CTestItem* inner = Named("inner");
  Layout();
  box->SetVisible(false);
  EXPECT_FALSE(box->IsVisible());
  box->rectposition = CMAVOGUIArea(200, 200, 60, 60);
  inner->rectposition = CMAVOGUIArea(1, 1, 2, 2);
  Layout();
  ExpectArea(box->screenRect, 10, 10, 50, 50);
  ExpectArea(inner->screenRect, 15, 15, 10, 10);
  CMAVOGUI* found = nullptr;
  // The point still lies in the kept rectangle of inner, 15 to 25, so getting root shows that
  // hidden items are skipped and not merely out of place.
  root->HitTest(&found, 17, 17);
  EXPECT_EQ(found, root);

  box->SetVisible(true);
  Layout();
  ExpectArea(inner->screenRect, 201, 201, 2, 2);
  root->HitTest(&found, 202, 202);
  EXPECT_EQ(found, inner);

  // With both stage masks clear, the hit-test bit decides.
  box->enablestage = 0;
  box->propagatestage = 0;
  box->flag = MAVO_GUI_IGNORE_COLLISION;
  EXPECT_FALSE(box->IsVisible());
  box->flag = 0;
  EXPECT_TRUE(box->IsVisible());
}

// A hit overwrites the one found before, so a child beats its parent and a later sibling an
// earlier one: (60, 60) is in both a and b, and b wins. Right and bottom edges count as inside: a1
// spans 10 to 30 and still takes (30, 30).
TEST_F(GuiTest, HitTestFindsTheLastItemInPreOrder) {
  Read(
      "class CTestItem { name \"a\" rectposition 0, 0, 100, 100\n"
      "  class CTestItem { name \"a1\" rectposition 10, 10, 20, 20 } }\n"
      "class CTestItem { name \"b\" rectposition 50, 50, 100, 100 }\n");
  CTestItem* a = Named("a");
  CMAVOGUI* sentinel = Named("a1");  // what "nothing hit" leaves in place
  const struct {
    // Bit 0x2 on a takes out its children too, so (15, 15) inside a1 falls to the root. Bit 0x10
    // takes out a alone: (5, 5) goes to the root, but (15, 15) still finds a1. With both set, 0x2
    // decides.
    u16 flagA;
    f32 x, y;
    const char* expected;
  } kCases[] = {
      {0, 60, 60, "b"},    {0, 15, 15, "a1"},    {0, 100, 100, "b"},          {0, 100, 10, "a"},    {0, 30, 30, "a1"},
      {0, 31, 31, "a"},    {0, 639, 479, "gui"}, {0, 700, 10, "none"},        {0x2, 15, 15, "gui"}, {0x2, 5, 5, "gui"},
      {0x10, 5, 5, "gui"}, {0x10, 15, 15, "a1"}, {0x2 | 0x10, 15, 15, "gui"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.flagA) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
    a->flag = c.flagA;
    Layout();
    CMAVOGUI* found = sentinel;
    root->HitTest(&found, c.x, c.y);
    // The sentinel is also a real item, so an unchanged pointer alone cannot tell a miss from a
    // hit on a1. "none" is therefore put in only for the row that expects a miss.
    EXPECT_EQ(found == sentinel && std::string(c.expected) == "none" ? std::string("none") : guitest::NameOf(found),
              c.expected);
  }
  root->HitTest(nullptr, 15, 15);  // no place for the result: nothing happens
}

// The target is looked up by name at the time of sending and asked before the item itself. A
// non-zero answer from it ends delivery and becomes the result. A name that matches nothing leaves
// the event to the item.
TEST_F(GuiTest, DeliveryAsksTheEventTargetByNameAtEveryEvent) {
  Read(
      "class CTestItem { name \"item\" eventtarget \"target\" }\n"
      "class CTestItem { name \"lost\" eventtarget \"nobody\" }\n");
  auto* first = static_cast<CTestTarget*>(CTestTarget::Create(root));
  first->name = CMAVOString("target");
  auto* second = static_cast<CTestTarget*>(CTestTarget::Create(root));
  second->name = CMAVOString("other");
  CTestItem* item = Named("item");

  // Log entries read receiver:message(item of the event); a click is message 3.
  CMAVOGUIEvent click(item, MAVO_GUI_CLICK);
  EXPECT_EQ(CMAVOGUI::SendEvent(nullptr, item, &click), 0);
  EXPECT_EQ(Events(), "target:3(item) item:3(item)");
  ASSERT_EQ(first->senders.size(), 1u);
  EXPECT_EQ(first->senders[0], item);

  guitest::Log().clear();
  first->name = CMAVOString("retired");
  second->name = CMAVOString("target");
  second->handles = 1;
  EXPECT_EQ(CMAVOGUI::SendEvent(nullptr, item, &click), 1);
  EXPECT_EQ(Events(), "target:3(item)");
  EXPECT_EQ(first->senders.size(), 1u);

  guitest::Log().clear();
  CTestItem* lost = Named("lost");
  CMAVOGUIEvent back(lost, MAVO_GUI_BACK);
  CMAVOGUI::SendEvent(nullptr, lost, &back);
  EXPECT_EQ(Events(), "lost:22(lost)");
}

// An unhandled event climbs from parent to parent. The handler's own value comes back unchanged, 7
// here, and an ignoring item is passed over without stopping the climb.
TEST_F(GuiTest, DeliveryBubblesPastIgnoringItemsWithTheSameItem) {
  Read(
      "class CTestItem { name \"top\" class CTestItem { name \"deaf\" flag ignore_events\n"
      "  class CTestItem { name \"leaf\" } } }");
  CTestItem* leaf = Named("leaf");
  CMAVOGUIEvent click(leaf, MAVO_GUI_CLICK);
  EXPECT_EQ(CMAVOGUI::SendEvent(nullptr, leaf, &click), 0);
  EXPECT_EQ(Events(), "leaf:3(leaf) top:3(leaf)");

  guitest::Log().clear();
  Named("top")->handles = 7;
  EXPECT_EQ(CMAVOGUI::SendEvent(nullptr, leaf, &click), 7);
  leaf->flag = MAVO_GUI_IGNORE_EVENTS;
  guitest::Log().clear();
  EXPECT_EQ(CMAVOGUI::SendEvent(nullptr, leaf, &click), 7);
  EXPECT_EQ(Events(), "top:3(leaf)");

  // Other messages are not GUI events, whatever their payload.
  CAMAVOEvent other;
  EXPECT_EQ(Named("deaf")->OnEvent(&other), 0);
}

// Handlers may destroy items that delivery still needs, so it can go on only while both the
// event's item and the next receiver exist. Otherwise it ends with 0. Losing an unrelated item, as
// in the last row, changes nothing.
TEST_F(GuiTest, DeliveryEndsWhereAHandlerDeletedTheItemOrTheNextReceiver) {
  const struct {
    const char* deleter;  // whose handler deletes
    const char* victim;   // what it deletes
    // In the second row top still exists when mid has deleted leaf, yet it is not told, because
    // the event's item is gone. In the third, leaf deletes top, which holds mid, so mid is not
    // reached.
    const char* log;
  } kCases[] = {
      {"leaf", "leaf", "leaf:3(leaf)"},
      {"mid", "leaf", "leaf:3(leaf) mid:3(leaf)"},
      {"leaf", "top", "leaf:3(leaf)"},
      {"leaf", "other", "leaf:3(leaf) mid:3(leaf) top:3(leaf)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.deleter) + " deletes " + c.victim);
    Read(
        "class CTestItem { name \"top\" class CTestItem { name \"mid\" class CTestItem { name \"leaf\" } }\n"
        "  class CTestItem { name \"other\" } }");
    const std::string victim = c.victim;
    // When leaf deletes itself, this handler belongs to the item being destroyed. The name is
    // resolved before the delete and nothing captured is read after it.
    Named(c.deleter)->action = [this, victim](CTestItem*, CMAVOGUIEvent*) {
      delete Named(victim.c_str());
      return 0;
    };
    guitest::Log().clear();
    CTestItem* leaf = Named("leaf");
    CMAVOGUIEvent click(leaf, MAVO_GUI_CLICK);
    EXPECT_EQ(CMAVOGUI::SendEvent(nullptr, leaf, &click), 0);
    EXPECT_EQ(Events(), c.log);
    // Removes what is left of the row, so Named cannot find an old item of the same name in the
    // next one.
    root->DeleteAllChildren();
  }
}

// Flag $40 passes an item's event on to its siblings. The order is target, siblings in child
// order, the item itself, then the parent; a non-zero answer from the target cuts off the rest.
TEST_F(GuiTest, SiblingsAreToldOnlyWhenTheTargetDidNotHandleTheEvent) {
  Read(
      "class CTestItem { name \"parent\"\n"
      "  class CTestItem { name \"s1\" }\n"
      "  class CTestItem { name \"talker\" flag $40 eventtarget \"target\" }\n"
      "  class CTestItem { name \"s2\" } }");
  auto* target = static_cast<CTestTarget*>(CTestTarget::Create(root));
  target->name = CMAVOString("target");
  CTestItem* talker = Named("talker");
  CMAVOGUIEvent click(talker, MAVO_GUI_CLICK);
  CMAVOGUI::SendEvent(nullptr, talker, &click);
  EXPECT_EQ(Events(), "target:3(talker) s1:3(talker) s2:3(talker) talker:3(talker) parent:3(talker)");

  guitest::Log().clear();
  target->handles = 1;
  EXPECT_EQ(CMAVOGUI::SendEvent(nullptr, talker, &click), 1);
  EXPECT_EQ(Events(), "target:3(talker)");
}

// self is logged once as its own target and once as the item. With the siblings, x tells y and y
// tells x back, where it stops: that inner x logs first, then y, then x itself. p appears once, so
// the nested sends do not climb to the parent.
TEST_F(GuiTest, EventTargetAndSiblingCyclesEnd) {
  // An item that is its own event target, and two siblings that both tell
  // each other, each get the event a bounded number of times.
  Read(
      "class CTestItem { name \"self\" eventtarget \"self\" }\n"
      "class CTestItem { name \"p\" class CTestItem { name \"x\" flag $40 } class CTestItem { name \"y\" flag $40 } "
      "}");
  CTestItem* self = Named("self");
  CMAVOGUIEvent click(self, MAVO_GUI_CLICK);
  CMAVOGUI::SendEvent(nullptr, self, &click);
  EXPECT_EQ(Events(), "self:3(self) self:3(self)");

  guitest::Log().clear();
  CTestItem* x = Named("x");
  CMAVOGUIEvent back(x, MAVO_GUI_BACK);
  CMAVOGUI::SendEvent(nullptr, x, &back);
  EXPECT_EQ(Events(), "x:22(x) y:22(x) x:22(x) p:22(x)");
}

// Alpha is copied down, not multiplied: c and g read exactly 0.5, and own, with flag $20, keeps
// 0.3. One pass must reach the grandchild, so c needs its value before g takes it.
TEST_F(GuiTest, AlphaReachesInheritingDescendantsInOneFrame) {
  Read(
      "class CTestItem { name \"p\"\n"
      "  class CTestItem { name \"c\" class CTestItem { name \"g\" } }\n"
      "  class CTestItem { name \"own\" flag $20 } }");
  CTestItem* p = Named("p");
  CTestItem* c = Named("c");
  CTestItem* g = Named("g");
  CTestItem* own = Named("own");
  own->alpha = 0.3f;
  p->flag = MAVO_GUI_OWN_ALPHA;
  p->alpha = 0.5f;
  Layout();
  EXPECT_EQ(c->alpha, 0.5f);
  EXPECT_EQ(g->alpha, 0.5f);
  // c has taken the value but had none applied: this test sets no alpha of 999, so the field is
  // untouched.
  EXPECT_EQ(c->appliedAlpha, 999.0f);
  EXPECT_EQ(own->alpha, 0.3f);
  EXPECT_EQ(own->appliedAlpha, 0.3f);
  EXPECT_EQ(p->alphaChanges, 1);
  EXPECT_EQ(c->alphaChanges, 1);
  EXPECT_EQ(g->alphaChanges, 1);
  EXPECT_EQ(own->alphaChanges, 1);

  Layout();  // nothing changed: nobody is told again
  EXPECT_EQ(g->alphaChanges, 1);
  EXPECT_EQ(own->alphaChanges, 1);

  // Switching to its own alpha re-applies the inherited value once.
  g->flag = MAVO_GUI_OWN_ALPHA;
  Layout();
  // The flag change alone raises the count; the value stays 0.5. From here g holds its last
  // inherited alpha, and the later 0.8 reaches c only.
  EXPECT_EQ(g->alphaChanges, 2);
  EXPECT_EQ(g->appliedAlpha, 0.5f);
  p->alpha = 0.8f;
  Layout();
  EXPECT_EQ(c->alpha, 0.8f);
  EXPECT_EQ(g->alpha, 0.5f);
  EXPECT_EQ(g->alphaChanges, 2);
}

// rectalign is written only with an align rule and values that are not all zero, rectpercent only
// with a percent rule. Row a sets both without alignarea, so neither is written.
TEST_F(GuiTest, WriteBackWritesTheOptionalLinesOnlyWhenTheyCount) {
  const struct {
    const char* script;
    // Whole numbers get one decimal and others four. Masks are written as decimal sums:
    // ignore_events | $1000 is 4 + 4096 = 4100. visible 0 has no line of its own and comes out as
    // zero stage masks and flag 2.
    const char* written;
  } kCases[] = {
      {"name \"plain\"", "\tname \"plain\"\n\tenablestage 4\n\tpropagatestage 4\n\trectposition 0.0, 0.0, 1.0, 1.0"},
      {"name \"a\" rectposition 1.5, 2, 3, 4 rectalign 5, 6, 7, 8 rectpercent 1, 2, 3, 4",
       "\tname \"a\"\n\tenablestage 4\n\tpropagatestage 4\n\trectposition 1.5000, 2.0, 3.0, 4.0"},
      {"name \"b\" alignarea align_left rectalign 5, -5, 0, 0 rectpercent 50, 0, 0, 0",
       "\tname \"b\"\n\tenablestage 4\n\tpropagatestage 4\n\trectposition 0.0, 0.0, 1.0, 1.0\n\talignarea 1\n"
       "\trectalign 5.0, -5.0, 0.0, 0.0"},
      {"name \"c\" alignarea align_percent_bottom | align_clip_top rectalign 1, 0, 0, 0 rectpercent 0, 0, 0, 90.25",
       "\tname \"c\"\n\tenablestage 4\n\tpropagatestage 4\n\trectposition 0.0, 0.0, 1.0, 1.0\n\talignarea 1179648\n"
       "\trectpercent 0.0, 0.0, 0.0, 90.2500"},
      {"name \"d\" alignarea align_top rectalign 0, 0, 0, 0 flag ignore_events | $1000 tracking 1, 2, 3, 4 "
       "trackto \"\", \"r\", \"\", \"\" eventtarget \"t\"",
       "\tname \"d\"\n\tenablestage 4\n\tpropagatestage 4\n\trectposition 0.0, 0.0, 1.0, 1.0\n\talignarea 4\n"
       "\tflag 4100\n\ttrackto \"\", \"r\", \"\", \"\"\n\teventtarget \"t\""},
      {"name \"e\" visible 0",
       "\tname \"e\"\n\tenablestage 0\n\tpropagatestage 0\n\trectposition 0.0, 0.0, 1.0, 1.0\n"
       "\tflag 2"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.script);
    CMAVOKel* holder = CMAVOKelScript::Create(root);
    Read(std::string("class CMAVOGUI { ") + c.script + " }", holder);
    const std::string text = WriteText(holder->First());
    EXPECT_EQ(text, std::string("\n\nclass CMAVOGUI{\n") + c.written + "\n}");

    // The text reads back into an item that writes the same text.
    CMAVOKel* again = CMAVOKelScript::Create(root);
    Read(text, again);
    ASSERT_NE(again->First(), nullptr);
    EXPECT_EQ(WriteText(again->First()), text);
    delete again;
    delete holder;
  }
}

// Good values are set first, so a keyword that stored part of its arguments before failing would
// show: tracking 7, 7 must leave the old 2 at index 1.
TEST_F(GuiTest, KeywordsWithBadArgumentsAreScriptErrorsAndChangeNothing) {
  kectest::ErrorLog errors;
  Read(
      "class CMAVOGUI { name \"k\" rectposition 1, 2, 3, 4 flag $12345 alignarea 3 eventtarget \"t\"\n"
      "  trackto \"a\", \"b\", \"c\", \"d\" tracking 1, 2, 3, 4\n"
      "  rectposition 9, 9, 9\n"
      "  flag\n"
      "  trackto \"x\", 5, \"y\", \"z\"\n"
      "  tracking 7, 7\n"
      "  rectalign 1 2 3 4\n"
      "  eventtarget 12\n"
      "}");
  CMAVOGUI* k = Named<CMAVOGUI>("k");
  ASSERT_NE(k, nullptr);
  ExpectArea(k->rectposition, 1, 2, 3, 4);
  // Too large a flag is cut to its low 16 bits and is not an error.
  EXPECT_EQ(k->flag, 0x2345);
  EXPECT_EQ(k->alignarea, 3u);
  EXPECT_STREQ(k->trackto[1].c_str(), "b");
  EXPECT_EQ(k->tracking[1], 2u);
  EXPECT_TRUE(k->rectalign.IsZero());
  EXPECT_STREQ(k->eventtarget.c_str(), "t");
  ASSERT_GE(errors.lines.size(), 6u);
  EXPECT_EQ(errors.lines[0].rfind("Command Script(4) : error: No comma", 0), 0u) << errors.lines[0];
}

TEST_F(GuiTest, AreasCompareExactly) {
  EXPECT_TRUE(CMAVOGUIArea(0, 0, 1, 1) == CMAVOGUIArea(0, 0, 1, 1));
  EXPECT_FALSE(CMAVOGUIArea(0, 0, 1, 1) == CMAVOGUIArea(0, 0, 1, 1.0001f));
}

TEST_F(GuiTest, TheGuiEventTypeIsDrawnAtRunTime) {
  const u32 type = CMAVOGUIEvent::GetType();
  EXPECT_EQ(CMAVOGUIEvent::GetType(), type);
  EXPECT_NE(type, CMAVOPadEvent::GetTypeId());
  // NewTypeId draws a fresh number here. It is the larger one because type was drawn before it, so
  // the order of these calls matters.
  EXPECT_LT(type, CMAVOKelRegistrationManager::NewTypeId());
  CTestItem* item = static_cast<CTestItem*>(CTestItem::Create(root));
  EXPECT_EQ(item->GetRoot(), root);
  EXPECT_EQ(root->GetRoot(), nullptr);
}

}  // namespace
