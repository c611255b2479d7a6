// Transitions: the eased values, the end, inert and negative durations, the
// own-alpha flag, event 23 and handlers that delete items in the layout pass.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/Gui/gui_test_support.h"

namespace {

using guitest::CTestItem;
using guitest::GuiTest;

// A transition of the item from (0, 0, 10, 10), alpha 1, rectalign 0 and
// rectpercent 0 to (100, 50, 30, 20), alpha 0.4, rectalign (4, 8, 0, -2),
// rectpercent (50, 0, 25, 0).
CMAVOGUITransition* Attach(CMAVOGUI* item, f32 duration, s32 tag) {
  // The item's rectangle and alpha must be set before CaptureFrom, which takes the start values
  // from the item as it stands.
  item->rectposition = CMAVOGUIArea(0, 0, 10, 10);
  item->alpha = 1.0f;
  auto* t = MAVO_NEW CMAVOGUITransition();
  t->CaptureFrom(item);
  // Both ends are captured from the same item, so an end value not overwritten below would equal
  // its start value. The overwriting has to follow this call or it would be lost.
  t->CaptureTo(item);
  item->SetTransition(t);
  // Fields may still be set after SetTransition because the transition only advances in a layout
  // pass. The tests rely on this when they change the returned transition.
  t->duration = duration;
  t->tag = tag;
  t->toRectPosition = CMAVOGUIArea(100, 50, 30, 20);
  t->toAlpha = 0.4f;
  t->toRectAlign = CMAVOGUIRect(4, 8, 0, -2);
  t->toRectPercent = CMAVOGUIRect(50, 0, 25, 0);
  return t;
}

// Half a cosine wave turns elapsed time into progress from 0 to 1: a quarter of the duration gives
// about 0.146, half gives about 0.5. Callers compare without tolerance, so the constant and the
// order of the float operations matter to the last bit.
f32 Ease(f32 elapsed, f32 duration) {
  const f32 t = elapsed / duration;
  return 1.0f - (0.5f * cosf(3.1415963f * t) + 0.5f);
}

TEST_F(GuiTest, ATransitionEasesEveryValueAndEndsOnTheEndValues) {
  CTestItem* item = static_cast<CTestItem*>(CTestItem::Create(root));
  item->name = CMAVOString("item");
  Attach(item, 1.0f, -3);
  f32 elapsed = 0.0f;
  // The steps add up to 0.25, 0.5 and 0.8 of a duration of 1, so the transition is still attached
  // after each of them. At 0.5 the eased x is about 50 and the alpha about 0.7.
  for (f32 step : {0.25f, 0.25f, 0.3f}) {
    CMAVONDLInterface::Get()->frameTime = step;
    elapsed += step;
    Layout();
    const f32 e = Ease(elapsed, 1.0f);
    EXPECT_EQ(item->rectposition.x, 0.0f + (100.0f - 0.0f) * e);
    EXPECT_EQ(item->rectposition.y, 0.0f + (50.0f - 0.0f) * e);
    EXPECT_EQ(item->rectposition.w, 10.0f + (30.0f - 10.0f) * e);
    EXPECT_EQ(item->rectposition.h, 10.0f + (20.0f - 10.0f) * e);
    EXPECT_EQ(item->rectalign.right, 0.0f + 8.0f * e);
    EXPECT_EQ(item->rectpercent.top, 0.0f + 25.0f * e);
    EXPECT_EQ(item->alpha, 1.0f + (0.4f - 1.0f) * e);
    EXPECT_EQ(item->layoutRect.x, item->rectposition.x);  // in effect in the same frame
    EXPECT_NE(item->transition, nullptr);
  }
  // The log holds the events of all test items, so an empty one shows that nothing is reported
  // while the transition runs.
  EXPECT_EQ(guitest::Log().size(), 0u);

  CMAVONDLInterface::Get()->frameTime = 0.2f;  // reaches the duration
  Layout();
  EXPECT_EQ(item->transition, nullptr);
  // The end rectangle is compared exactly: the final update has to leave the stored end values,
  // not an eased value close to them.
  EXPECT_TRUE(item->rectposition == CMAVOGUIArea(100, 50, 30, 20));
  EXPECT_EQ(item->alpha, 0.4f);
  ASSERT_EQ(item->events.size(), 1u);
  EXPECT_EQ(item->events[0].code, MAVO_GUI_TRANSITION_DONE);
  EXPECT_EQ(item->events[0].parameter, -3);
  EXPECT_EQ(item->events[0].item, item);
}

TEST_F(GuiTest, TheLastStepWritesTheEndValuesWhateverItsLength) {
  // With steps of 0.3 a duration of 1 is passed at 1.2, the fourth update. Three steps of 0.1 land
  // on 0.3 itself, so reaching the duration already counts as the end. Negative durations end in
  // the first update, even with a frame time of 0.
  const struct {
    f32 duration;
    f32 step;
    int frames;  // updates until the end
  } kCases[] = {
      {1.0f, 0.3f, 4}, {1.0f, 0.7f, 2}, {0.5f, 5.0f, 1}, {0.3f, 0.1f, 3}, {-1.0f, 0.0f, 1}, {-0.5f, 0.016f, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.duration) + " by " + std::to_string(c.step));
    auto* item = static_cast<CTestItem*>(CTestItem::Create(root));
    Attach(item, c.duration, 9);
    CMAVONDLInterface::Get()->frameTime = c.step;
    int frames = 0;
    // The limit of 100 turns a transition that never ends into a wrong frame count instead of a
    // hanging test.
    while (item->transition != nullptr && frames < 100) {
      Layout();
      ++frames;
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_TRUE(item->rectposition == CMAVOGUIArea(100, 50, 30, 20));
    EXPECT_EQ(item->rectalign.left, 4.0f);
    EXPECT_EQ(item->rectalign.bottom, -2.0f);
    EXPECT_EQ(item->rectpercent.left, 50.0f);
    EXPECT_EQ(item->alpha, 0.4f);
    ASSERT_EQ(item->events.size(), 1u);
    EXPECT_EQ(item->events[0].parameter, 9);
    delete item;
  }
}

TEST_F(GuiTest, AZeroDurationIsInertAndKeepsTheItemVisible) {
  auto* item = static_cast<CTestItem*>(CTestItem::Create(root));
  // Hiding the item first gives the later IsVisible check its meaning: only the attached
  // transition can have made it visible again.
  item->SetVisible(false);
  CMAVOGUITransition* t = Attach(item, 0.0f, 1);
  CMAVONDLInterface::Get()->frameTime = 0.5f;
  for (int i = 0; i < 5; ++i) Layout();
  EXPECT_EQ(item->transition, t);
  // Five layouts of 0.5 pass 2.5 of frame time, yet elapsed stays at 0. A zero duration thus never
  // ends, unlike a negative one, which ends at once.
  EXPECT_EQ(t->elapsed, 0.0f);
  EXPECT_TRUE(item->rectposition == CMAVOGUIArea(0, 0, 10, 10));
  EXPECT_TRUE(item->IsVisible());
  EXPECT_EQ(item->flag & MAVO_GUI_IGNORE_COLLISION, 0);
  EXPECT_TRUE(item->events.empty());
}

TEST_F(GuiTest, TheEndAlphaDecidesTheOwnAlphaFlag) {
  // Each flag starts opposite to the expected result, so the last step has to change it. An end
  // alpha of 0 is an own alpha like 0.4; only 1 clears the flag.
  const struct {
    f32 toAlpha;
    u16 flagBefore;
    bool own;
  } kCases[] = {{0.4f, 0, true}, {1.0f, MAVO_GUI_OWN_ALPHA, false}, {0.0f, 0, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.toAlpha);
    auto* item = static_cast<CTestItem*>(CTestItem::Create(root));
    item->flag = c.flagBefore;
    CMAVOGUITransition* t = Attach(item, 0.1f, 0);
    // This replaces the 0.4 that Attach has set, so it must come after Attach and before the
    // layout.
    t->toAlpha = c.toAlpha;
    CMAVONDLInterface::Get()->frameTime = 1.0f;
    Layout();
    EXPECT_EQ((item->flag & MAVO_GUI_OWN_ALPHA) != 0, c.own);
    delete item;
  }
}

TEST_F(GuiTest, TheEndAlphaOfAFadeIsPassedOnOnce) {
  // A fade's last step passes on its end value: a fade-in that ends on full
  // alpha under an opaque parent too, though the item inherits again in that
  // step; under a half-transparent parent the item takes the parent's alpha.
  const struct {
    f32 fromAlpha, toAlpha, parentAlpha, passedOn;
  } kCases[] = {{0.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 0.4f, 1.0f, 0.4f}, {0.0f, 1.0f, 0.5f, 0.5f}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.toAlpha) + " under " + std::to_string(c.parentAlpha));
    auto* parent = static_cast<CTestItem*>(CTestItem::Create(root));
    // With its own alpha flag the parent keeps the alpha of the case instead of inheriting one
    // from the root.
    parent->flag = MAVO_GUI_OWN_ALPHA;
    parent->alpha = c.parentAlpha;
    auto* item = static_cast<CTestItem*>(CTestItem::Create(parent));
    CMAVOGUITransition* t = Attach(item, 0.5f, 0);
    t->fromAlpha = c.fromAlpha;
    t->toAlpha = c.toAlpha;
    CMAVONDLInterface::Get()->frameTime = 0.1f;
    while (item->transition != nullptr) Layout();
    EXPECT_EQ(item->alpha, c.passedOn);
    EXPECT_EQ(item->alphaPassedOn, c.passedOn);
    // The count is taken after the last step, since the steps before it pass on alphas too. One
    // more layout without a transition must leave it unchanged.
    const int changes = item->alphaChanges;
    Layout();
    EXPECT_EQ(item->alphaChanges, changes) << "passed on again";
    delete parent;
  }
}

TEST_F(GuiTest, EventTwentyThreeComesAfterTheTransitionIsGoneAndNotForAReplacedOne) {
  auto* item = static_cast<CTestItem*>(CTestItem::Create(root));
  // A non-null marker that is never dereferenced: a null afterwards proves that the handler ran
  // and found the transition already detached.
  CMAVOGUITransition* seen = reinterpret_cast<CMAVOGUITransition*>(1);
  item->action = [&seen](CTestItem* self, CMAVOGUIEvent*) {
    seen = self->transition;
    return 0;
  };
  Attach(item, 1.0f, 5);
  Attach(item, 0.1f, 6);  // replaces the first, which never reports
  // A frame time of 1 would also complete the first transition, so its missing event is due to the
  // replacement. The second layout shows that the end is reported once.
  CMAVONDLInterface::Get()->frameTime = 1.0f;
  Layout();
  Layout();
  ASSERT_EQ(item->events.size(), 1u);
  EXPECT_EQ(item->events[0].parameter, 6);
  EXPECT_EQ(seen, nullptr);
}

TEST_F(GuiTest, AnEndHandlerMayDeleteItsItemAndALaterSibling) {
  Read(
      "class CTestItem { name \"p\"\n"
      "  class CTestItem { name \"a\" }\n"
      "  class CTestItem { name \"b\" }\n"
      "  class CTestItem { name \"c\" rectposition 3, 4, 5, 6 } }");
  CTestItem* a = Named("a");
  CTestItem* c = Named("c");
  a->action = [](CTestItem* self, CMAVOGUIEvent* e) {
    if (e->code != MAVO_GUI_TRANSITION_DONE) return 0;
    // The sibling goes first because finding it needs a live item. After deleting itself the
    // handler may touch nothing of the item; CTestItem::OnEvent runs a copy of the action for this
    // reason.
    delete self->GetNextSibling();
    delete self;
    return 1;
  };
  Attach(a, 0.1f, 0);
  CMAVONDLInterface::Get()->frameTime = 1.0f;
  Layout();
  EXPECT_EQ(Named("a"), nullptr);
  EXPECT_EQ(Named("b"), nullptr);
  // The rectangle of c is only right if the pass went on to c after a and b were deleted.
  EXPECT_TRUE(c->screenRect == CMAVOGUIArea(3, 4, 5, 6));
  EXPECT_EQ(Named("p")->Count(), 1u);
}

TEST_F(GuiTest, AnEndHandlerMayDeleteTheParentBeingLaidOut) {
  Read(
      "class CTestItem { name \"p\" class CTestItem { name \"a\" } class CTestItem { name \"b\" } }\n"
      "class CTestItem { name \"after\" rectposition 7, 7, 7, 7 }");
  CTestItem* a = Named("a");
  a->action = [](CTestItem* self, CMAVOGUIEvent*) {
    // Deleting p also deletes the item whose handler is running, along with b, while the pass is
    // still inside p. Only the return value may follow.
    delete self->GetParent();
    return 1;
  };
  Attach(a, 0.1f, 0);
  CMAVONDLInterface::Get()->frameTime = 1.0f;
  Layout();
  EXPECT_EQ(Named("p"), nullptr);
  // The sibling after the deleted parent must still be laid out in the same pass.
  EXPECT_TRUE(Named("after")->screenRect == CMAVOGUIArea(7, 7, 7, 7));
}

}  // namespace
