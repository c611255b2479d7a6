// The custom championship page: choosing up to four races, removing them
// through their fade-out and the next frame's deletion, and the start that
// fills races 1 to 4 of the user championship.
#include "game/FrontEnd/ZMPageCustomChamp.h"

#include "tests/game/FrontEnd/frontend_custom_pages.h"

namespace {

using frontendtest::CustomPagesTest;

class CustomChampTest : public CustomPagesTest {
 protected:
  void SetUp() override {
    CustomPagesTest::SetUp();
    PutSaves({"ZarmindaleSave", "LOOP"});
    Show("customchamp_page", "customchamp_slider1");
    page = Named<CZMPageCustomChamp>("champh");
  }
  // A click on the all-tracks entry with that id.
  void Choose(s32 id) { SendGUIEvent(Entry("customchamp_slider1", id), MAVO_GUI_CLICK); }
  // Selects the chosen race at index and clicks it.
  void Remove(s32 index) {
    Slider("SliderHandler_CustomChamp_List2")->SetSelection(index);
    CMAVOGUI* entry = Slider("SliderHandler_CustomChamp_List2")->GetItem(index);
    SendGUIEvent(static_cast<CMAVOGUI*>(entry->FindByName(CMAVOString("trackid"))), MAVO_GUI_CLICK);
  }
  // The chosen list as "track text@height per cent", in order.
  std::vector<std::string> Chosen() {
    std::vector<std::string> out;
    CMAVOKel* slab = Named("customchamp_slider2")->FindByName(CMAVOString("slider_slab"));
    for (CMAVOKel* b = slab->Next(nullptr); b != nullptr; b = slab->Next(b)) {
      auto* entry = static_cast<CMAVOGUI*>(b);
      EXPECT_NE(entry->alignarea & MAVO_ALIGN_PERCENT_HEIGHT, 0u);
      out.push_back(Shown(static_cast<CMAVOGUIText*>(b->FindByName(CMAVOString("trackid")))) + "@" +
                    std::to_string(static_cast<int>(entry->rectpercent.top)));
    }
    return out;
  }
  CMAVOGUI* Start() { return Named("customchamp_but1"); }

  CZMPageCustomChamp* page = nullptr;
};

TEST_F(CustomChampTest, ChosenRacesStackUpToFour) {
  Choose(15203);
  ASSERT_EQ(Chosen(), std::vector<std::string>({"Track 3@10"}));
  CMAVOGUI* first = Slider("SliderHandler_CustomChamp_List2")->GetItem(0);
  auto* text = static_cast<CMAVOGUIText*>(first->FindByName(CMAVOString("trackid")));
  EXPECT_EQ(text->id, 16203);
  EXPECT_EQ(text->trackto[MAVO_GUI_LEFT], CMAVOString("customchamp_but1"));
  EXPECT_EQ(Shown(static_cast<CMAVOGUIText*>(first->FindChildById(8888))), "Room 2");
  // The new entry fades in from the left.
  ASSERT_NE(first->transition, nullptr);
  EXPECT_EQ(first->transition->fromRectPercent.left, -200.0f);
  EXPECT_EQ(first->transition->toRectPercent.left, 50.0f);
  EXPECT_EQ(first->transition->fromAlpha, 0.0f);
  EXPECT_EQ(first->transition->duration, 0.5f);

  Choose(15601);
  Choose(15101);
  Choose(15302);
  Choose(15201);  // a fifth is refused
  EXPECT_EQ(Chosen(), std::vector<std::string>({"Track 3@10", "LOOP@32", "Track 1@54", "Track 2@76"}));
  EXPECT_EQ(static_cast<CMAVOGUIText*>(
                Slider("SliderHandler_CustomChamp_List2")->GetItem(1)->FindByName(CMAVOString("trackid")))
                ->id,
            16601);
}

TEST_F(CustomChampTest, RemovedRacesGoNextFrameAndTheRestCloseUp) {
  for (s32 id : {15101, 15201, 15203, 15301}) Choose(id);
  Frames(8);
  Remove(1);
  // Still there while it fades, but no longer counted.
  EXPECT_EQ(page->ChosenRaces().size(), 3u);
  Frames(8);
  EXPECT_EQ(Chosen(), std::vector<std::string>({"Track 1@10", "Track 3@32", "Track 1@54"}));
  EXPECT_EQ(Slider("SliderHandler_CustomChamp_List2")->selected, 1);

  // The last entry removed: the selection moves back to the one before.
  Remove(2);
  Frames(8);
  EXPECT_EQ(Chosen(), std::vector<std::string>({"Track 1@10", "Track 3@32"}));
  EXPECT_EQ(Slider("SliderHandler_CustomChamp_List2")->selected, 1);

  // Two fade-outs ending in one frame: both go.
  EXPECT_LT(root->pointerY, Start()->screenRect.y);
  Remove(0);
  Remove(1);
  Frames(8);
  EXPECT_TRUE(Chosen().empty());
  // The pointer went to the start button.
  const auto& button = Start()->screenRect;
  EXPECT_TRUE(root->pointerX >= button.x && root->pointerX < button.x + button.w && root->pointerY >= button.y &&
              root->pointerY < button.y + button.h)
      << root->pointerX << ", " << root->pointerY;
}

TEST_F(CustomChampTest, StartButtonLeadsRightOnlyIntoAFilledList) {
  EXPECT_EQ(Answer("champh", Start(), MAVO_GUI_POINTER_ENTERED), 0);
  EXPECT_EQ(Str(Start()->trackto[MAVO_GUI_RIGHT]), "");
  Choose(15101);
  Answer("champh", Start(), MAVO_GUI_POINTER_ENTERED);
  EXPECT_EQ(Str(Start()->trackto[MAVO_GUI_RIGHT]), "customchamp_slider2");
  // A race fading out does not count.
  Remove(0);
  Answer("champh", Start(), MAVO_GUI_POINTER_ENTERED);
  EXPECT_EQ(Str(Start()->trackto[MAVO_GUI_RIGHT]), "");
}

TEST_F(CustomChampTest, StartWritesTheFourRacesOfTheUserChampionship) {
  // Empty, then three: nothing.
  EXPECT_EQ(Answer("champh", Start(), MAVO_GUI_CLICK), 0);
  for (s32 id : {15601, 15203, 15302}) Choose(id);
  EXPECT_EQ(Answer("champh", Start(), MAVO_GUI_CLICK), 0);
  EXPECT_EQ(root->selectionComplete, 0u);
  // Four with one fading out still count three.
  Choose(15101);
  Frames(8);
  Remove(3);
  EXPECT_EQ(Answer("champh", Start(), MAVO_GUI_CLICK), 0);
  Frames(8);
  Choose(15101);
  Frames(8);

  EXPECT_EQ(Answer("champh", Start(), MAVO_GUI_CLICK), 1);
  struct Race {
    u32 room;
    const char* roomName;
    const char* trackName;
  } races[] = {{6, "", "MEM0:\\LOOP"}, {0, "r23", "t23"}, {0, "r32", "t32"}, {0, "r11", "t11"}};
  for (u32 i = 0; i < 4; ++i) {
    const CZMGameDef* d = CZMInfo::FindDataEntry(i + 1);
    EXPECT_EQ(d->GetRoomId(), races[i].room) << i;
    if (races[i].room == 0) {
      EXPECT_EQ(d->GetRoomName(), CMAVOString(races[i].roomName)) << i;
    }
    EXPECT_EQ(d->GetTrackName(), CMAVOString(races[i].trackName)) << i;
  }
  EXPECT_EQ(root->level, 6u);
  EXPECT_EQ(root->mode, u32(ZM_MODE_CHAMPIONSHIP));
  EXPECT_EQ(root->selectionComplete, 1u);
  EXPECT_EQ(ZMStatusSetup::Level(status), 6u);
  EXPECT_EQ(ZMStatusSetup::Mode(status), u32(ZM_MODE_CHAMPIONSHIP));
}

TEST_F(CustomChampTest, WithoutTheChosenListNothingIsChosenOrStarted) {
  delete Named("customchamp_slider2");
  Choose(15101);
  EXPECT_EQ(Answer("champh", Start(), MAVO_GUI_CLICK), 0);
  Answer("champh", Start(), MAVO_GUI_POINTER_ENTERED);
  EXPECT_EQ(Str(Start()->trackto[MAVO_GUI_RIGHT]), "");
  Frames(2);
  EXPECT_EQ(root->selectionComplete, 0u);
}

TEST_F(CustomChampTest, ListsSlideFromBothSides) {
  page->SlideOut(-2);
  CMAVOGUITransition* left = Named("customchamp_slider1")->transition;
  CMAVOGUITransition* right = Named("customchamp_slider2")->transition;
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(left->toRectAlign.left, -160.0f);
  EXPECT_EQ(left->tag, -2);
  EXPECT_EQ(right->fromRectAlign.right, -64.0f);
  EXPECT_EQ(right->toRectAlign.right, 160.0f);
  EXPECT_EQ(right->tag, 0);
  page->SlideIn();
  right = Named("customchamp_slider2")->transition;
  EXPECT_EQ(right->fromRectAlign.right, 160.0f);
  EXPECT_EQ(right->toRectAlign.right, -64.0f);
  EXPECT_EQ(Named("customchamp_slider1")->transition->tag, ZM_SLIDE_IN_DONE);
}

}  // namespace
