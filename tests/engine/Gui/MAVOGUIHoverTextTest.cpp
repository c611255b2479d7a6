// Hover texts: the looks by priority (disabled, hover, selected, normal),
// looks without colours that cannot be switched on, toggles flipped by the
// select inputs 1 and 3, disabled items consuming clicks and refusing
// focus, the event target first, the item's alpha, and the write-back.
#include "engine/Gui/MAVOGUIHoverText.h"
#include "gui_test_support.h"

namespace {

using guitest::GuiTest;
using guitest::OwnLines;

const NiColorRGBA kHoverWhite(1, 1, 1, 1), kHoverRed(1, 0, 0, 1), kHoverGreen(0, 1, 0, 1), kHoverBlue(0, 0, 1, 1);

class HoverTextTest : public GuiTest {
 protected:
  // Wraps the body in a hover text named "h" and finds it again by that name, so a test that makes
  // a second one deletes the first beforehand.
  CMAVOGUIHoverText* Make(const std::string& body) {
    Read("class CMAVOGUIHoverText { name \"h\" " + body + " }");
    return Named<CMAVOGUIHoverText>("h");
  }
};

TEST_F(HoverTextTest, LooksFollowTheirPriority) {
  CMAVOGUIHoverText* item = Make("normal 1, 1, 1, 1 hover 1, 0, 0, 1 selected 0, 1, 0, 1 disabled 0, 0, 1, 1 toggle 1");
  struct Step {
    const char* what;
    std::function<int()> act;
    int result;
    NiColorRGBA shown;
    u32 selected;
  };
  // The steps share one item, so each starts from the state the one before left and their order
  // matters. The click while hovered sets selected to 1 yet still shows red, because hover
  // outranks selected; green appears only once the pointer leaves.
  const Step steps[] = {
      {"at first", [] { return 0; }, 0, kHoverWhite, 0},
      {"pointer entered", [&] { return guitest::SendToItem(item, MAVO_GUI_POINTER_ENTERED); }, 0, kHoverRed, 0},
      {"click while hovered", [&] { return guitest::SendToItem(item, MAVO_GUI_CLICK, 1); }, 0, kHoverRed, 1},
      {"pointer left", [&] { return guitest::SendToItem(item, MAVO_GUI_POINTER_LEFT); }, 0, kHoverGreen, 1},
      {"click from input 2", [&] { return guitest::SendToItem(item, MAVO_GUI_CLICK, 2); }, 0, kHoverGreen, 1},
      {"click from input 3", [&] { return guitest::SendToItem(item, MAVO_GUI_CLICK, 3); }, 0, kHoverWhite, 0},
      {"focus and navigation",
       [&] { return guitest::SendToItem(item, MAVO_GUI_FOCUS_GAINED) + guitest::SendToItem(item, MAVO_GUI_NAVIGATED); },
       0, kHoverWhite, 0},
      {"disabled",
       [&] {
         item->SetDisabled(true);
         return 0;
       },
       0, kHoverBlue, 0},
      {"click while disabled", [&] { return guitest::SendToItem(item, MAVO_GUI_CLICK, 1); }, 1, kHoverBlue, 0},
      {"hovered while disabled", [&] { return guitest::SendToItem(item, MAVO_GUI_POINTER_ENTERED); }, 0, kHoverBlue, 0},
      {"enabled and hovered",
       [&] {
         // The pointer entered while the item was disabled and no further event follows, so red
         // here shows that the hover state was kept underneath the disabled look.
         item->SetDisabled(false);
         return 0;
       },
       0, kHoverRed, 0},
  };
  for (const Step& step : steps) {
    // The action runs first, since the colour and selected checks below read the state it leaves.
    EXPECT_EQ(step.act(), step.result) << step.what;
    EXPECT_EQ(item->GetDrawnColour(0), step.shown) << step.what;
    EXPECT_EQ(item->GetDrawnColour(3), step.shown) << step.what;
    EXPECT_EQ(item->selected, step.selected) << step.what;
  }
  item->SetDisabled(true);
  EXPECT_EQ(item->RefusesFocus(), 1);
}

TEST_F(HoverTextTest, ALookWithoutItsColoursCannotBeSwitchedOn) {
  // Only normal and hover get colours, so both the selected and the disabled look have nothing to
  // show.
  CMAVOGUIHoverText* item = Make("normal 1, 1, 1, 1 disable 1 hover 1, 0, 0, 1 toggle 1");
  EXPECT_EQ(item->disabled, 0u);  // disable before any disabled colours does nothing
  item->SetLook(true);
  item->SetDisabled(true);
  EXPECT_EQ(item->selected, 0u);
  EXPECT_EQ(item->disabled, 0u);
  // A disabled item would consume the click and return 1, as in the priority test; 0 shows the
  // item still counts as enabled. Even with toggle 1 the click cannot select it, as there are no
  // selected colours.
  EXPECT_EQ(guitest::SendToItem(item, MAVO_GUI_CLICK, 1), 0);
  EXPECT_EQ(item->selected, 0u);
  EXPECT_EQ(item->RefusesFocus(), 0);
  guitest::SendToItem(item, MAVO_GUI_POINTER_ENTERED);
  EXPECT_EQ(item->GetDrawnColour(0), kHoverRed);
  guitest::SendToItem(item, MAVO_GUI_POINTER_LEFT);
  EXPECT_EQ(item->GetDrawnColour(0), kHoverWhite);
}

TEST_F(HoverTextTest, AClickTheEventTargetHandlesDoesNotFlip) {
  Read("class CTestTarget { name \"tgt\" }");
  auto* target = Named<guitest::CTestTarget>("tgt");
  CMAVOGUIHoverText* item = Make("eventtarget \"tgt\" selected 0, 1, 0, 1 toggle 1");
  // The target's answer decides the click: with 1 it ends there and the item stays unselected,
  // with 0 the same click goes on to flip the toggle.
  target->handles = 1;
  EXPECT_EQ(guitest::SendToItem(item, MAVO_GUI_CLICK, 1), 1);
  EXPECT_EQ(item->selected, 0u);
  target->handles = 0;
  EXPECT_EQ(guitest::SendToItem(item, MAVO_GUI_CLICK, 1), 0);
  EXPECT_EQ(item->selected, 1u);
}

TEST_F(HoverTextTest, TheItemsAlphaScalesEveryLook) {
  CMAVOGUIHoverText* item = Make("normal 1, 1, 1, 1 hover 1, 0, 0, 0.8 selected 0, 1, 0, 0.6");
  // What the layout pass does when an ancestor's alpha changes.
  item->alpha = 0.5f;
  item->AlphaChanged();
  EXPECT_FLOAT_EQ(item->GetDrawnColour(0).a, 0.5f);
  // The alpha set above also applies to looks switched on later, without another AlphaChanged:
  // selected gives 0.6 * 0.5 = 0.3, then hover, which outranks it, gives 0.8 * 0.5 = 0.4.
  item->SetLook(true);
  EXPECT_FLOAT_EQ(item->GetDrawnColour(0).a, 0.3f);
  item->SetHover(true);
  EXPECT_FLOAT_EQ(item->GetDrawnColour(0).a, 0.4f);
}

TEST_F(HoverTextTest, WriteBackReadsBack) {
  CMAVOGUIHoverText* item =
      Make("normal 1, 1, 1, 1 text \"Go\" toggle 1 disabled 0, 0, 1, 1 selected 0, 1, 0, 1 hover 1, 0, 0, 1 disable 1");
  const std::string lines = OwnLines(item);
  // The lines come out in a fixed order, not the script's, where disabled came before selected and
  // hover. The disable line has to follow the disabled colours, because reading it earlier would
  // have no effect.
  EXPECT_EQ(lines,
            "normal 1.0, 1.0, 1.0, 1.0|text \"Go\"|toggle 1|hover 1.0, 0.0, 0.0, 1.0|selected 0.0, 1.0, 0.0, 1.0|"
            "disabled 0.0, 0.0, 1.0, 1.0|disable 1");
  delete item;
  std::string body = lines;
  // Turns the separators between the joined lines into spaces, so the written text can serve as a
  // script body.
  for (char& ch : body) ch = ch == '|' ? ' ' : ch;
  item = Make(body);
  EXPECT_EQ(OwnLines(item), lines);
  EXPECT_EQ(item->disabled, 1u);
  EXPECT_EQ(item->toggle, 1u);
}

}  // namespace
