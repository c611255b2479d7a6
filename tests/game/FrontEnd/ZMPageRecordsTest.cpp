// The records page: the voltage, level and track lists that depend on one
// another (levels and tracks the disc lacks left out), the best-lap table
// they choose, and the remembered choice.
#include "game/FrontEnd/ZMPageRecords.h"

#include "tests/game/FrontEnd/frontend_custom_pages.h"

namespace {

using frontendtest::CustomPagesTest;

class RecordsPageTest : public CustomPagesTest {
 protected:
  void SetUp() override {
    CustomPagesTest::SetUp();
    page = Named<CZMPageRecords>("recordsh");
    Show("opt_records_page", "opt_records_slider4");
  }
  // The list's texts as "key text=id".
  std::vector<std::string> List(const char* list, const char* textName) {
    std::vector<std::string> out;
    CMAVOKel* slab = Named(list)->FindByName(CMAVOString("slider_slab"));
    for (CMAVOKel* b = slab->Next(nullptr); b != nullptr; b = slab->Next(b)) {
      auto* text = static_cast<CMAVOGUIText*>(b->FindByName(CMAVOString(textName)));
      EXPECT_NE(text, nullptr) << textName;
      if (text != nullptr) out.push_back(Shown(text) + "=" + std::to_string(text->id));
    }
    return out;
  }
  // The slider moved to index, as the pad moves it.
  int Move(const char* sliderName, s32 index) {
    CMAVOISlider* slider = Slider(sliderName);
    slider->SetSelection(index);
    CMAVOGUIEvent event(slider->GetWindow(), MAVO_GUI_VALUE_CHANGED);
    event.firstObject = slider;
    return page->OnEvent(&event);
  }
  std::string Row(int r) {
    return Shown(Named<CMAVOGUIText>(("rec" + std::to_string(r) + "_name").c_str())) + " " +
           Shown(Named<CMAVOGUIText>(("rec" + std::to_string(r) + "_time").c_str()));
  }
  // Voltage, level, track key and the three selections.
  std::vector<int> State() {
    return {page->voltage,
            page->level,
            page->trackKey,
            Slider("SliderHandler_Rec4")->selected,
            Slider("SliderHandler_Rec1")->selected,
            Slider("SliderHandler_Rec2")->selected};
  }

  CZMPageRecords* page = nullptr;
};

TEST_F(RecordsPageTest, FirstVisitShowsThreeVoltsLevelOneTrackOne) {
  EXPECT_EQ(State(), std::vector<int>({3, 1, 101, 0, 0, 0}));
  EXPECT_EQ(List("opt_records_slider1", "roomID"), std::vector<std::string>({"Room 1=15100", "Room 4=15400"}));
  EXPECT_EQ(List("opt_records_slider2", "trackID"),
            std::vector<std::string>({"Track 11=15101", "Track 12=15102", "Track 13=15103", "Track 14=15104"}));
  const std::vector<std::string> rows = {Row(1), Row(2), Row(3), Row(4)};
  EXPECT_EQ(rows, std::vector<std::string>({"Ann 00:23.45", "Bob 00:24.00", "Cy 00:25.00", "Di 00:26.00"}));
  // The lists chain into one column, and entries are as wide as their list.
  CMAVOKel* level = Named("opt_records_slider1")->FindByName(CMAVOString("roomID"));
  EXPECT_EQ(static_cast<CMAVOGUI*>(level)->trackto[MAVO_GUI_UP], CMAVOString("opt_records_slider4"));
  EXPECT_EQ(static_cast<CMAVOGUI*>(level)->trackto[MAVO_GUI_DOWN], CMAVOString("opt_records_slider2"));
  CMAVOKel* track = Named("opt_records_slider2")->FindByName(CMAVOString("trackID"));
  EXPECT_EQ(static_cast<CMAVOGUI*>(track)->trackto[MAVO_GUI_UP], CMAVOString("opt_records_slider1"));
  EXPECT_EQ(static_cast<CMAVOGUI*>(track)->trackto[MAVO_GUI_DOWN], CMAVOString("opt_records_slider4"));
  EXPECT_EQ(static_cast<CMAVOGUI*>(track->GetParent())->rectposition.w, Named("opt_records_slider2")->rectposition.w);
}

// A voltage change keeps the level (its entry selected where the new list
// holds it), builds the level's track list again from track 1 and shows
// that key's table; a key without records, or past a short table's end (the
// next key's line), shows empty rows.
TEST_F(RecordsPageTest, ListsFollowOneAnother) {
  struct Step {
    const char* what;
    const char* slider;
    s32 index;
    std::vector<int> state;
    std::string firstRow, secondRow;
    std::vector<std::string> levels;
  } steps[] = {
      {"level 4", "SliderHandler_Rec1", 1, {3, 4, 401, 0, 1, 0}, "Fay 00:33.33", " ", {"Room 1", "Room 4"}},
      {"track 4 of level 4: no records", "SliderHandler_Rec2", 2, {3, 4, 404, 0, 1, 2}, " ", " ", {"Room 1", "Room 4"}},
      {"9 volts lacks level 4: the level stays, track 1",
       "SliderHandler_Rec4",
       2,
       {9, 4, 401, 2, 0, 0},
       " ",
       " ",
       {"Room 2", "Room 1"}},
      {"level 1 at 9 volts: one line",
       "SliderHandler_Rec1",
       1,
       {9, 1, 101, 2, 1, 0},
       "Eve 00:19.99",
       " ",
       {"Room 2", "Room 1"}},
      {"back to 3 volts: level 1 held",
       "SliderHandler_Rec4",
       0,
       {3, 1, 101, 0, 0, 0},
       "Ann 00:23.45",
       "Bob 00:24.00",
       {"Room 1", "Room 4"}},
      {"6 volts: level 5 has no track on the disc",
       "SliderHandler_Rec4",
       1,
       {6, 1, 101, 1, 0, 0},
       "Gil 00:22.22",
       " ",
       {"Room 1"}},
      {"9 volts: level 1 held",
       "SliderHandler_Rec4",
       2,
       {9, 1, 101, 2, 1, 0},
       "Eve 00:19.99",
       " ",
       {"Room 2", "Room 1"}},
  };
  ::testing::internal::CaptureStderr();
  for (const Step& s : steps) {
    EXPECT_EQ(Move(s.slider, s.index), 1) << s.what;
    EXPECT_EQ(State(), s.state) << s.what;
    EXPECT_EQ(Row(1), s.firstRow) << s.what;
    EXPECT_EQ(Row(2), s.secondRow) << s.what;
    std::vector<std::string> levels;
    for (const std::string& entry : List("opt_records_slider1", "roomID")) levels.push_back(entry.substr(0, 6));
    EXPECT_EQ(levels, s.levels) << s.what;
  }
  // What the disc lacks is said once, however often the lists are built.
  Move("SliderHandler_Rec4", 1);
  Move("SliderHandler_Rec1", 0);
  Move("SliderHandler_Rec1", 0);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said,
            "Records page: track 3 of level 4 is not on the disc; it is left out\n"
            "Records page: track 3 of level 4 is not on the disc; it is left out\n"
            "Records page: level 5 of the 6 volt level order has no track on the disc; it is left out\n");
}

// Level 4 lists the tracks the disc has (its track 3 is left out).
TEST_F(RecordsPageTest, LevelFourListsItsTracksAndOtherControlsChangeNothing) {
  Move("SliderHandler_Rec1", 1);
  EXPECT_EQ(List("opt_records_slider2", "trackID"),
            std::vector<std::string>({"Track 41=15401", "Track 42=15402", "Track 44=15404"}));
  const std::vector<int> before = State();
  // A slider of "opt_records_slider3", and a control that is no slider.
  Read(R"(class CMAVOISlider { name "SliderHandler_Rec3" })");
  Read(R"(class CMAVOGUI { name "opt_records_slider3" eventtarget "SliderHandler_Rec3"
            class CMAVOGUI { name "slider_slab" class CMAVOGUI { } class CMAVOGUI { } } })",
       Named("opt_records_page_slab"));
  EXPECT_EQ(Move("SliderHandler_Rec3", 1), 1);
  CMAVOGUIEvent event(Named("opt_records_slider1"), MAVO_GUI_VALUE_CHANGED);
  event.firstObject = Named("opt_records_slider1");
  EXPECT_EQ(page->OnEvent(&event), 1);
  EXPECT_EQ(State(), before);
  EXPECT_EQ(Row(1), "Fay 00:33.33");
}

TEST_F(RecordsPageTest, SecondVisitSelectsTheRememberedEntries) {
  Move("SliderHandler_Rec4", 2);
  Move("SliderHandler_Rec1", 1);
  Move("SliderHandler_Rec2", 3);
  const std::vector<int> chosen = {9, 1, 104, 2, 1, 3};
  ASSERT_EQ(State(), chosen);
  Show("other_page", "other_item");
  Show("opt_records_page", "opt_records_slider4");
  EXPECT_EQ(State(), chosen);
  EXPECT_EQ(Row(1), " ");
}

TEST_F(RecordsPageTest, PanelSlidesInDiagonally) {
  page->SlideIn();
  CMAVOGUITransition* t = Named("opt_records_page_slab")->transition;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->fromRectAlign.left, -200.0f);
  EXPECT_EQ(t->fromRectAlign.right, -200.0f);
  EXPECT_EQ(t->toAlpha, 1.0f);
  EXPECT_EQ(t->tag, ZM_SLIDE_IN_DONE);
  page->SlideOut(-2);
  t = Named("opt_records_page_slab")->transition;
  EXPECT_EQ(t->toRectAlign.left, 200.0f);
  EXPECT_EQ(t->toRectAlign.right, 200.0f);
  EXPECT_EQ(t->toAlpha, 0.0f);
  EXPECT_EQ(t->tag, -2);
}

}  // namespace
