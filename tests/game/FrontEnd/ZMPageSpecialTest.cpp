// The special page over the fixture database: the list of the four
// special races by their locks, the two description texts, and the race
// set-up a click on an open race writes.
#include "game/FrontEnd/ZMPageSpecial.h"

#include "engine/Gui/MAVOGUIEvent.h"
#include "tests/game/FrontEnd/frontend_setup_pages.h"

namespace {

using frontendtest::SetupPagesTest;

// Drives the special page with a chosen set of locks. Nothing is won at first, so all four races
// are locked until a test calls OpenFirstTwo.
class PageSpecialTest : public SetupPagesTest {
 protected:
  // Specials 1 and 2 open (first places in championships 2 at 3 volts and
  // 1 at 6 volts), 3 and 4 locked.
  void OpenFirstTwo() {
    CZMGameStatus::RecordChampionshipPlace(2, 1, 3);
    CZMGameStatus::RecordChampionshipPlace(1, 1, 6);
  }
  std::string First() { return Shown(Named<CMAVOGUIText>("bgame1")); }
  std::string Second() { return Shown(Named<CMAVOGUIText>("bgame2")); }
};

// Ids are 10010 plus the race number when open and 20010 plus it when locked, so 20013 is the
// third race, locked.
TEST_F(PageSpecialTest, ListAndDescriptionsFollowTheLocks) {
  OpenFirstTwo();
  Show("special_page", "special_slider1");
  const std::vector<CMAVOGUIAutoText*> texts = Texts("special_slider1");
  ASSERT_EQ(texts.size(), 4u);
  const s32 ids[] = {10011, 10012, 20013, 20014};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(std::string(texts[k]->GetKey().c_str()), "Special" + std::to_string(k + 1));
    EXPECT_EQ(texts[k]->id, ids[k]);
    // No entry links to a page, not even an open one; a click is left to the page handler.
    EXPECT_EQ(texts[k]->looks.switchPage.Length(), 0u);
  }
  struct Case {
    s32 id;
    const char* first;
    const char* second;
  } cases[] = {
      {10011, "bgame1", "bgame12"}, {20013, "bgame3l", " "},      {10014, "bgame4", "bgame42"},
      {20011, "bgame1l", " "},      {10012, "bgame2", "bgame22"}, {10015, "bgame2", "bgame22"},  // no row: unchanged
      {20099, "bgame2", "bgame22"},
  };
  // One entry takes each id in turn. The description follows the id alone: 10014 gives the open
  // text although race 4 is locked here. The order of the cases matters, as the two unknown ids
  // must leave the texts of 10012 standing.
  CMAVOGUI* item = texts[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    item->id = c.id;
    SendGUIEvent(item, MAVO_GUI_POINTER_ENTERED);
    EXPECT_EQ(First(), c.first);
    EXPECT_EQ(Second(), c.second);
  }
}

TEST_F(PageSpecialTest, LockedFirstSpecialIsDescribedAtOnce) {
  // The old text must be replaced by showing the page, since no pointer event is sent here.
  Named<CMAVOGUIText>("bgame1")->SetText("old");
  Show("special_page", "special_slider1");
  EXPECT_EQ(Texts("special_slider1")[0]->id, 20011);
  EXPECT_EQ(First(), "bgame1l");
  EXPECT_EQ(Second(), " ");
}

TEST_F(PageSpecialTest, ClickOnAnOpenRaceFillsTheRaceSetUp) {
  struct Case {
    s32 id;
    u32 complete, level, boxSet, car, special;
  } cases[] = {
      {10011, 1, 11, 5, 4, 11},
      {10013, 1, 13, 1, 1, 13},
      {20013, 0, 0, 0, 0, 0},  // locked
      {10015, 0, 0, 0, 0, 0},  // no such race
  };
  OpenFirstTwo();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Everything a click can write is cleared in the root and the status, so the zeros expected
    // for a refused click prove that it wrote nothing.
    root->level = root->mode = root->voltage = root->selectionComplete = 0;
    root->SetPlayerBoxSet(0, 0);
    root->SetPlayerCar(0, 0);
    ZMStatusSetup::SetLevel(status, 0);
    ZMStatusSetup::SetMode(status, 0);
    ZMStatusSetup::SetVoltage(status, 0);
    status->currentSpecialRace = 0;
    Show("special_page", "special_slider1");
    CMAVOGUI* item = Texts("special_slider1")[0];
    item->id = c.id;
    // The handler answers 1 to every click, also for a locked or unknown race; only the values
    // below tell whether it was accepted.
    EXPECT_EQ(Answer("specialh", item, MAVO_GUI_CLICK), 1);
    EXPECT_EQ(root->selectionComplete, c.complete);
    EXPECT_EQ(root->level, c.level);
    EXPECT_EQ(ZMStatusSetup::Level(status), c.level);
    // Multiplying by the flag gives the special mode for an accepted click and 0 for a refused
    // one.
    EXPECT_EQ(root->mode, c.complete * ZM_MODE_SPECIAL);
    EXPECT_EQ(ZMStatusSetup::Mode(status), c.complete * ZM_MODE_SPECIAL);
    EXPECT_EQ(root->voltage, c.complete * 6);
    EXPECT_EQ(ZMStatusSetup::Voltage(status), c.complete * 6);
    EXPECT_EQ(root->GetPlayerBoxSet(0), c.boxSet);
    EXPECT_EQ(root->GetPlayerCar(0), c.car);
    EXPECT_EQ(status->currentSpecialRace, c.special);
  }
}

TEST_F(PageSpecialTest, MissingDescriptionTextIsNamedOnceAndSkipped) {
  // The text is removed before the page is shown, so the showing and both pointer events all meet
  // the gap, yet only one report may follow.
  delete Named("bgame1");
  ::testing::internal::CaptureStderr();
  Show("special_page", "special_slider1");
  SendGUIEvent(Texts("special_slider1")[1], MAVO_GUI_POINTER_ENTERED);
  SendGUIEvent(Texts("special_slider1")[0], MAVO_GUI_POINTER_ENTERED);
  const std::string report = ::testing::internal::GetCapturedStderr();
  size_t count = 0;
  // The name is searched for with its quotes, so longer names such as bgame12 are not counted.
  for (size_t at = report.find("\"bgame1\""); at != std::string::npos; at = report.find("\"bgame1\"", at + 1)) ++count;
  EXPECT_EQ(count, 1u) << report;
  EXPECT_EQ(Second(), " ") << "the other text is still set";
}

}  // namespace
