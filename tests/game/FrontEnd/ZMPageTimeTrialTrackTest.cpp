// The time-trial track page over the fixture database and status: the lap
// time format, the best-lap table of the track under the pointer, and a
// click on a track with and without the game-speed question in the
// program's message box.
#include "game/FrontEnd/ZMPageTimeTrialTrack.h"

#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "game/FrontEnd/ZMPageRecords.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/core/ZMDataList.h"
#include "game/core/ZMStartUpData.h"
#include "tests/game/FrontEnd/frontend_setup_pages.h"

namespace {

using frontendtest::SetupPagesTest;

TEST(PageRecordsLapTime, MinutesSecondsAndHundredths) {
  struct Case {
    u32 time;
    const char* text;
  } cases[] = {{0, "00:00.00"},     {5999, "00:59.99"},    {6005, "01:00.05"},
               {83456, "13:54.56"}, {600000, "100:00.00"}, {0xFFFFFFFFu, "715827:52.95"}};
  for (const Case& c : cases) EXPECT_STREQ(CZMPageRecords::FormatLapTime(c.time).c_str(), c.text) << c.time;
}

// Level 2 at 6 volts: tracks 2 and 4 won, so track 3 alone is locked.
class PageTimeTrialTest : public SetupPagesTest {
 protected:
  void SetUp() override {
    SetupPagesTest::SetUp();
    Read(R"(class CMAVOGUIRoot { name "message box gui" })");
    Read(kZMMessageBoxScript);
    ZMStatusSetup::SetVoltage(status, 6);
    ZMStatusSetup::SetLevel(status, 2);
    CZMGameStatus::RecordRaceResult(2, 2, 1, 6);
    CZMGameStatus::RecordRaceResult(2, 4, 2, 6);
    page = Named<CZMPageTimeTrialTrack>("ttrackh");
    // Track 4's first record holds a negative time.
    static_cast<CZMDataItem*>(status->FindById(6204))->values.SetInt(-5, 1);
    Show("timetrack_page", "track_slider2");
  }
  void TearDown() override {
    CloseMessageBox();
    frontendtest::DeleteMessageBoxRoot();
    SetupPagesTest::TearDown();
  }
  // The eight texts, row by row: name, time.
  std::vector<std::string> Table() {
    std::vector<std::string> rows;
    for (int r = 1; r <= 4; ++r) {
      for (const char* part : {"_name", "_time"}) {
        rows.push_back(Shown(Named<CMAVOGUIText>(("rectt" + std::to_string(r) + part).c_str())));
      }
    }
    return rows;
  }
  CMAVOGUI* Box() {
    return static_cast<CMAVOGUI*>(
        CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("message_box_general"), CMAVOGUI::ms_classId, 1));
  }
  // The box's text with that id.
  CMAVOGUI* Answer(s32 id) {
    for (const char* n : {"message_yes_text", "message_no_text"}) {
      auto* t = static_cast<CMAVOGUI*>(Box()->FindByName(CMAVOString(n)));
      if (t != nullptr && t->id == id) return t;
    }
    return nullptr;
  }
  void Click(s32 id) { SendGUIEvent(TextWithId("track_slider2", id), MAVO_GUI_CLICK); }

  CZMPageTimeTrialTrack* page = nullptr;
};

TEST_F(PageTimeTrialTest, ListAndTablesFollowTheTrackUnderThePointer) {
  const std::vector<CMAVOGUIAutoText*> texts = Texts("track_slider2");
  ASSERT_EQ(texts.size(), 4u);
  const s32 ids[] = {10001, 10002, 11003, 10004};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(std::string(texts[k]->GetKey().c_str()), "Track 2" + std::to_string(k + 1));
    EXPECT_EQ(texts[k]->id, ids[k]);
    EXPECT_EQ(texts[k]->looks.switchPage == "loading_page", ids[k] < 11000);
  }
  using Rows = std::vector<std::string>;
  struct Case {
    s32 id;
    Rows rows;
  } cases[] = {
      // The locked track 3: the four records from 6203.
      {11003, {"Ann", "00:45.12", "Bob", "00:46.00", "Cy", "00:59.99", "Di", "13:54.56"}},
      // Track 4: two records, the last of the table (a negative time and
      // one without a time read 0); the rows after them empty.
      {10004, {"Eve", "00:00.00", "Fay", "00:00.00", "", "", "", ""}},
      // Track 2: one record; its table ends where track 3's begins.
      {10002, {"Zed", "01:39.99", "", "", "", "", "", ""}},
      // Track 1 has no records: the table is emptied.
      {10001, {"", "", "", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SendGUIEvent(TextWithId("track_slider2", c.id), MAVO_GUI_POINTER_ENTERED);
    EXPECT_EQ(page->focusedTrack, c.id % 1000);
    EXPECT_EQ(Table(), c.rows);
  }
  // Without a "BestLap" table the texts stay as they are.
  SendGUIEvent(TextWithId("track_slider2", 11003), MAVO_GUI_POINTER_ENTERED);
  delete status->FindByName(CMAVOString("BestLap"));
  SendGUIEvent(TextWithId("track_slider2", 10004), MAVO_GUI_POINTER_ENTERED);
  EXPECT_EQ(Table()[6], "Di");
}

TEST_F(PageTimeTrialTest, ClickWithoutTheSpeedCheatStartsAtOnce) {
  status->currentSpecialRace = 0;
  Click(11003);
  EXPECT_EQ(root->selectionComplete, 0u) << "a locked track is not chosen";
  EXPECT_EQ(root->raceNumber, 0u);
  Click(10002);
  EXPECT_EQ(root->raceNumber, 2u);
  EXPECT_EQ(ZMStatusSetup::RaceNumber(status), 2u);
  EXPECT_EQ(status->currentSpecialRace, 10u);
  EXPECT_EQ(root->selectionComplete, 1u);
  EXPECT_EQ(page->messageBoxButton, 0u) << "no question";
}

TEST_F(PageTimeTrialTest, SpeedCheatAsksFirstReturnThenContinue) {
  status->cheats[8] = 1;
  Click(10002);
  ASSERT_NE(page->messageBoxButton, 0u);
  EXPECT_TRUE(Box()->IsVisible());
  EXPECT_EQ(page->GetChosenButton(), TextWithId("track_slider2", 10002));
  EXPECT_EQ(root->selectionComplete, 0u);
  // Return: the box closes and the list has the focus; nothing is set.
  root->tracktoName = CMAVOString();
  SendGUIEvent(Answer(static_cast<s32>(page->messageBoxButton) + 1), MAVO_GUI_CLICK);
  EXPECT_FALSE(Box()->IsVisible());
  EXPECT_STREQ(root->tracktoName.c_str(), "track_slider2");
  EXPECT_EQ(page->messageBoxButton, 0u);
  EXPECT_EQ(page->GetChosenButton(), nullptr);
  EXPECT_EQ(root->raceNumber, 0u);
  EXPECT_EQ(root->selectionComplete, 0u);
  // Continue: the track clicked before the box starts.
  Click(10002);
  const s32 yes = static_cast<s32>(page->messageBoxButton);
  SendGUIEvent(Answer(yes), MAVO_GUI_CLICK);
  EXPECT_FALSE(Box()->IsVisible());
  EXPECT_EQ(root->raceNumber, 2u);
  EXPECT_EQ(status->currentSpecialRace, 10u);
  EXPECT_EQ(root->selectionComplete, 1u);
  // With the box closed its buttons do nothing.
  root->selectionComplete = 0;
  CMAVOGUIEvent again(Answer(yes), MAVO_GUI_CLICK);
  EXPECT_EQ(page->OnEvent(&again), 0);
  EXPECT_EQ(root->selectionComplete, 0u);
}

TEST_F(PageTimeTrialTest, BackClosesTheBoxAndLeaves) {
  status->cheats[8] = 1;
  Click(10004);
  ASSERT_TRUE(Box()->IsVisible());
  // Back arrives at the box's focused answer, which forwards it here.
  SendGUIEvent(Answer(static_cast<s32>(page->messageBoxButton) + 1), MAVO_GUI_BACK);
  EXPECT_FALSE(Box()->IsVisible());
  EXPECT_EQ(page->messageBoxButton, 0u);
  EXPECT_EQ(page->GetChosenButton(), nullptr);
  ASSERT_NE(Named("track_slider2")->transition, nullptr);
  EXPECT_EQ(Named("track_slider2")->transition->tag, ZM_SLIDE_BACK);
  EXPECT_EQ(root->selectionComplete, 0u);
}

}  // namespace
