// The script-built buttons, auto text and auto icon, as one table: looks by
// priority, toggles flipped by any click, disabled buttons consuming clicks
// and refusing focus, "disable" only after "disabled", the switch target
// (the twins' one difference) and the write-back.
#include "engine/Gui/MAVOGUIAutoText.h"
#include "gui_test_support.h"

namespace {

using guitest::GuiTest;
using guitest::OwnLines;

// One colour for each look in the priority test: white normal, red hover, green selected, blue
// disabled. The colour shown therefore tells which look won.
const NiColorRGBA kWhite(1, 1, 1, 1), kRed(1, 0, 0, 1), kGreen(0, 1, 0, 1), kBlue(0, 0, 1, 1);

// One of the twins behind a common face.
struct Button {
  CMAVOGUI* item;
  // Points into the item, and the functions below hold the item's pointer too, so none of them may
  // be used once the item is deleted.
  CMAVOGUILooks* looks;
  std::function<NiColorRGBA()> shown;
  std::function<void(bool)> setDisabled;
  std::function<void(bool)> setLook;
};

class AutoButtonTest : public GuiTest {
 protected:
  // Builds the button from script and finds it again by the name "b", so the button before it must
  // be deleted first. Any class name other than CMAVOGUIAutoText is cast to the icon without a
  // check, so pass one of kTwins.
  Button Make(const char* cls, const std::string& body) {
    Read(std::string("class ") + cls + " { name \"b\" " + body + " }");
    CMAVOKel* object = root->FindByName(CMAVOString("b"));
    if (std::string(cls) == "CMAVOGUIAutoText") {
      auto* text = static_cast<CMAVOGUIAutoText*>(object);
      return {text, &text->looks, [text] { return text->GetDrawnColour(0); }, [text](bool v) { text->SetDisabled(v); },
              [text](bool v) { text->SetLook(v); }};
    }
    auto* icon = static_cast<CMAVOGUIAutoIcon*>(object);
    return {icon, &icon->looks, [icon] { return icon->GetDrawnColour(0); }, [icon](bool v) { icon->SetDisabled(v); },
            [icon](bool v) { icon->SetLook(v); }};
  }
};

const char* const kTwins[] = {"CMAVOGUIAutoText", "CMAVOGUIAutoIcon"};

// The steps prove the order disabled, hover, selected, normal: a set look stays hidden under a
// higher one and shows again when that one ends.
TEST_F(AutoButtonTest, LooksFollowTheirPriorityAndAnyClickFlipsAToggle) {
  for (const char* cls : kTwins) {
    Button b = Make(cls,
                    "normal 4, 1, 1, 1, 1 hover allcorners, 1, 0, 0, 1 selected 4, 0, 1, 0, 1 "
                    "disabled 4, 0, 0, 1, 1 toggle 1");
    struct Step {
      const char* what;
      std::function<int()> act;
      // What the delivery of the event answers; steps that send no event return 0 themselves.
      int result;
      NiColorRGBA shown;
      u32 selected;
    };
    // The steps share one button and build on each other, so their order matters. The click while
    // hovered, for example, turns selected from 1 back to 0 while red stays, and only the pointer
    // leaving reveals white.
    const Step steps[] = {
        {"at first", [] { return 0; }, 0, kWhite, 0},
        {"click from input 2", [&] { return guitest::SendToItem(b.item, MAVO_GUI_CLICK, 2); }, 0, kGreen, 1},
        {"pointer entered", [&] { return guitest::SendToItem(b.item, MAVO_GUI_POINTER_ENTERED); }, 0, kRed, 1},
        {"click while hovered", [&] { return guitest::SendToItem(b.item, MAVO_GUI_CLICK, 1); }, 0, kRed, 0},
        {"pointer left", [&] { return guitest::SendToItem(b.item, MAVO_GUI_POINTER_LEFT); }, 0, kWhite, 0},
        {"disabled",
         [&] {
           b.setDisabled(true);
           return 0;
         },
         0, kBlue, 0},
        {"click while disabled", [&] { return guitest::SendToItem(b.item, MAVO_GUI_CLICK, 1); }, 1, kBlue, 0},
        {"selected while disabled",
         [&] {
           // Setting the look from code still works on a disabled button, unlike a click: selected
           // becomes 1 under the blue, and enabling the button then shows green.
           b.setLook(true);
           return 0;
         },
         0, kBlue, 1},
        {"enabled",
         [&] {
           b.setDisabled(false);
           return 0;
         },
         0, kGreen, 1},
    };
    for (const Step& step : steps) {
      // The action has to run before the two checks after it, which read the state it leaves.
      EXPECT_EQ(step.act(), step.result) << cls << ": " << step.what;
      EXPECT_EQ(b.shown(), step.shown) << cls << ": " << step.what;
      EXPECT_EQ(b.looks->selected, step.selected) << cls << ": " << step.what;
    }
    b.setDisabled(true);
    EXPECT_EQ(b.item->RefusesFocus(), 1) << cls;
    delete b.item;
  }
}

TEST_F(AutoButtonTest, LooksWithoutColoursStayOffAndDisableNeedsItsColours) {
  for (const char* cls : kTwins) {
    // No hover, selected or disabled colours are given, so "disable 1" is ignored, and the click
    // and the pointer leave their looks at 0 in spite of the toggle.
    Button b = Make(cls, "normal 4, 1, 1, 1, 1 disable 1 toggle 1");
    EXPECT_EQ(b.looks->disabled, 0u) << cls;
    EXPECT_EQ(guitest::SendToItem(b.item, MAVO_GUI_CLICK, 1), 0) << cls;
    EXPECT_EQ(b.looks->selected, 0u) << cls;
    guitest::SendToItem(b.item, MAVO_GUI_POINTER_ENTERED);
    EXPECT_EQ(b.looks->hover, 0u) << cls;
    delete b.item;

    // Here the disabled colours come before "disable 1", so it takes effect: the click is consumed
    // with 1 and the half transparent blue shows.
    b = Make(cls, "normal 4, 1, 1, 1, 1 disabled 4, 0, 0, 1, 0.5 disable 1");
    EXPECT_EQ(b.looks->disabled, 1u) << cls;
    EXPECT_EQ(guitest::SendToItem(b.item, MAVO_GUI_CLICK, 1), 1) << cls;
    EXPECT_EQ(b.shown(), NiColorRGBA(0, 0, 1, 0.5f)) << cls;
    delete b.item;
  }
}

TEST_F(AutoButtonTest, AClickTheEventTargetHandlesDoesNotFlip) {
  Read("class CTestTarget { name \"tgt\" }");
  // Makes the target answer that it handled the event. It is created once and serves both twins.
  Named<guitest::CTestTarget>("tgt")->handles = 1;
  for (const char* cls : kTwins) {
    // Selected colours and the toggle are both present, so a flip would be possible; that selected
    // stays 0 is due to the target alone.
    Button b = Make(cls, "eventtarget \"tgt\" selected 4, 0, 1, 0, 1 toggle 1");
    EXPECT_EQ(guitest::SendToItem(b.item, MAVO_GUI_CLICK, 1), 1) << cls;
    EXPECT_EQ(b.looks->selected, 0u) << cls;
    delete b.item;
  }
}

TEST_F(AutoButtonTest, ASwitchWithoutAnItemEmptiesTheTextsButKeepsTheIcons) {
  struct Case {
    const char* cls;
    const char* item;
  };
  const Case cases[] = {{"CMAVOGUIAutoText", ""}, {"CMAVOGUIAutoIcon", "start_but"}};
  for (const Case& c : cases) {
    // The second switch line replaces the page in both classes, while its empty item clears the
    // first line's "start_but" in the text and leaves it in the icon.
    Button b = Make(c.cls, "switch \"main_page\", \"start_but\" switch \"options_page\", \"\"");
    EXPECT_STREQ(b.looks->switchPage.c_str(), "options_page") << c.cls;
    // c_str() can be null here, and building a std::string from null is undefined, hence the
    // substitute.
    EXPECT_EQ(std::string(b.looks->switchItem.c_str() != nullptr ? b.looks->switchItem.c_str() : ""), c.item) << c.cls;
    delete b.item;
  }
}

TEST_F(AutoButtonTest, WriteBackKeepsTheLineOrderAndReadsBack) {
  guitest::MakeFont("FIXFONT");
  guitest::MakeTexture("BUTTON64", 64, 64);
  struct Case {
    const char* cls;
    const char* base;
    const char* baseLines;
  };
  const Case cases[] = {
      {"CMAVOGUIAutoText", "font \"fixfont\" text \"GO\"", "font \"fixfont\"|text \"GO\"|"},
      {"CMAVOGUIAutoIcon", "texture \"BUTTON64\"", "texture \"BUTTON64\"|"},
  };
  for (const Case& c : cases) {
    // The lines are given out of order on purpose. The first "disable 1" precedes its colours and
    // does nothing, so the second is the one that counts. "radio 1" is followed by "toggle 1", and
    // no radio line is written back.
    Button b = Make(c.cls, std::string("normal 4, 1, 1, 1, 1 ") + c.base +
                               " radio 1 disable 1 switch \"next_page\", \"\" disabled 4, 0, 0, 1, 1 disable 1 "
                               "selected 2, 0, 1, 0, 1 hover 4, 1, 0, 0, 1 toggle 1");
    const std::string lines = OwnLines(b.item);
    // A look with one colour at all corners is written as a single line with 4. Selected has a
    // colour at corner 2 alone, so it takes four lines, 0 to 3, with zeros for the corners not
    // set.
    EXPECT_EQ(lines, std::string("normal 4, 1.0, 1.0, 1.0, 1.0|") + c.baseLines +
                         "toggle 1|hover 4, 1.0, 0.0, 0.0, 1.0|selected 0, 0.0, 0.0, 0.0, 0.0|"
                         "selected 1, 0.0, 0.0, 0.0, 0.0|selected 2, 0.0, 1.0, 0.0, 1.0|"
                         "selected 3, 0.0, 0.0, 0.0, 0.0|disabled 4, 0.0, 0.0, 1.0, 1.0|disable 1|"
                         "switch \"next_page\", \"\"")
        << c.cls;
    delete b.item;
    std::string body = lines;
    // The bars stand for line ends; as spaces they turn the written lines into a script body
    // again. A value containing a bar would be damaged by this.
    for (char& ch : body) ch = ch == '|' ? ' ' : ch;
    b = Make(c.cls, body);
    // Writing the button that was read back must give the same text, so nothing is lost or
    // reordered on a second pass.
    EXPECT_EQ(OwnLines(b.item), lines) << c.cls;
    EXPECT_EQ(b.looks->radio, 0u) << c.cls;
    delete b.item;
  }
}

}  // namespace
