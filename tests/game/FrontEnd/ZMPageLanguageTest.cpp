// The language page: it opens on the language in use; a language entry
// relabels every text at once and goes back; other clicks and a language
// the disc lacks change nothing.
#include "game/FrontEnd/ZMPageLanguage.h"

#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Gui/MAVOGUIText.h"
#include "game/core/ZMGameStatus.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/game/FrontEnd/frontend_test_support.h"

namespace {

using frontendtest::FrontEndTest;

const char* const kLanguagePageScript = R"(
class CZMGameStatus { }
class CZMPageLanguage { name "languageh" }
class CZMGUIRoot { name "Zarmin Gui Root"
  class CMAVOGUIPageSwitch { name "sw" rectposition 0, 0, 640, 480
    class CMAVOGUIPage { name "prev_page" rectposition 0, 0, 640, 480
      class CMAVOGUIAutoText { name "prev_item" rectposition 0, 0, 100, 20 text "Play" } }
    class CMAVOGUIPage { name "language_page" eventtarget "languageh" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "language_slider" rectposition 0, 0, 200, 200
        class CMAVOGUIAutoText { name "language_but1" id 11001 rectposition 0, 0, 100, 20 }
        class CMAVOGUIAutoText { name "language_but3" id 11003 rectposition 0, 40, 100, 20 }
        class CMAVOGUIAutoText { name "language_but5" id 11005 rectposition 0, 80, 100, 20 }
        class CMAVOGUIAutoText { id 0 name "no_language" rectposition 0, 120, 100, 20 } } } } }
)";

class PageLanguageTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    disc.Write("scripts/gui/language.kec", R"(class CMAVOStringManager { name "StringManager" entry "Play", "Play" })");
    disc.Write("scripts/gui/languageg.kec",
               R"(class CMAVOStringManager { name "StringManager" entry "Play", "Spielen" })");
    Read(kLanguagePageScript);
    status = CZMGameStatus::Get();
    status->SetLanguage(1);
    SwitchPage("prev_page", "prev_item");
    Frames(8);
    SwitchPage("language_page", "language_slider");
    Frames(8);
  }
  void TearDown() override {
    delete frontendtest::Root()->FindChildByName(CMAVOString("StringManager"));
    FrontEndTest::TearDown();
  }
  std::string Play() {
    const char* text = Named<CMAVOGUIText>("prev_item")->GetText();
    return text != nullptr ? text : "";
  }
  // The list slides out with the back tag: the page goes back when it ends.
  bool GoingBack() {
    const CMAVOGUITransition* t = Named("language_slider")->transition;
    return t != nullptr && t->tag == ZM_SLIDE_BACK;
  }
  void Click(s32 id) {
    CMAVOGUI* item = id != 0 ? static_cast<CMAVOGUI*>(Named("language_slider")->FindById(id)) : Named("no_language");
    SendGUIEvent(item, MAVO_GUI_CLICK);
  }

  DiscRoot disc;
  CZMGameStatus* status = nullptr;
};

TEST_F(PageLanguageTest, ALanguageEntryRelabelsEveryTextAndGoesBack) {
  ASSERT_EQ(Play(), "Play");
  Click(11003);
  EXPECT_EQ(status->language, 3u);
  EXPECT_EQ(Play(), "Spielen");
  EXPECT_TRUE(GoingBack());
}

TEST_F(PageLanguageTest, OtherClicksAndALanguageTheDiscLacksChangeNothing) {
  status->SetLanguage(3);
  Click(0);
  EXPECT_FALSE(GoingBack());
  EXPECT_EQ(status->language, 3u);
  // No "languagei.kec": the texts and the language stay.
  Click(11005);
  EXPECT_EQ(status->language, 3u);
  EXPECT_EQ(Play(), "Spielen");
}

// The pointer rests on the language in use once the page has slid in,
// whichever entry lies in the list's middle.
TEST_F(PageLanguageTest, ThePageOpensOnTheLanguageInUse) {
  for (u32 language : {1u, 3u, 5u}) {
    SCOPED_TRACE(language);
    SwitchPage("prev_page", "prev_item");
    Frames(8);
    status->language = language;
    SwitchPage("language_page", "language_slider");
    Frames(8);
    CMAVOGUI* under = Named<CMAVOGUIRoot>("Zarmin Gui Root")->GetUnderPointer();
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(under->id, static_cast<s32>(11000 + language));
  }
}

}  // namespace
