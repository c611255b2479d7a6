// The box-set and car pages over the fixture database: the lists they
// build from the box sets and the locks, where their clicks lead, and the
// choices they leave in the race set-up.
#include "game/FrontEnd/ZMPageBoxset.h"

#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "game/FrontEnd/ZMPageCar.h"
#include "tests/game/FrontEnd/frontend_setup_pages.h"

namespace {

using frontendtest::SetupPagesTest;

// The list entries carry the page links themselves: an open box set has both switchPage and
// switchItem set, a locked one has neither, so its click has nowhere to lead.
TEST_F(SetupPagesTest, BoxSetListLocksAndLeadsToTheCarPage) {
  Show("boxset_page", "boxset_slider1");
  const std::vector<CMAVOGUIAutoText*> texts = Texts("boxset_slider1");
  ASSERT_EQ(texts.size(), 3u);
  // An open entry's id is 10000 plus its number, so 10002 is box set 2; a locked entry has id 0.
  // The loop below derives the expected links from the same ids.
  const s32 ids[] = {10001, 10002, 0};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(std::string(texts[k]->GetKey().c_str()), "Box " + std::to_string(k + 1));
    EXPECT_EQ(texts[k]->id, ids[k]);
    EXPECT_EQ(texts[k]->looks.switchPage == "car_page", ids[k] != 0);
    EXPECT_EQ(texts[k]->looks.switchItem == "car_slider1", ids[k] != 0);
  }
  EXPECT_STREQ(texts[2]->GetGUIParent()->name.c_str(), "locked_button");

  // The locked box set: nothing happens.
  root->SetPlayerBoxSet(0, 7);
  // The 7 stored beforehand matches no entry of the list, so any write by the locked entry's click
  // would show.
  EXPECT_EQ(Answer("boxseth", texts[2], MAVO_GUI_CLICK), 0);
  EXPECT_EQ(root->GetPlayerBoxSet(0), 7u);
  EXPECT_EQ(Named("boxset_slider1")->transition, nullptr);

  SendGUIEvent(texts[1], MAVO_GUI_CLICK);
  EXPECT_EQ(root->GetPlayerBoxSet(0), 2u);
  ASSERT_NE(Named("boxset_slider1")->transition, nullptr);
  EXPECT_EQ(Named("boxset_slider1")->transition->tag, ZM_SLIDE_NEXT_PAGE);
  // The click only starts the slide on the slider; the page changes once these frames have run it
  // to its end.
  Frames(8);
  EXPECT_EQ(CurrentPageName(), "car_page");
  EXPECT_EQ(root->inputEnabled, 1u) << "the car page's slide-in gives the pad back";

  // Box set 2's cars, car 4 locked.
  const std::vector<CMAVOGUIAutoText*> cars = Texts("car_slider1");
  ASSERT_EQ(cars.size(), 4u);
  const s32 carIds[] = {10001, 10002, 10003, 0};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(std::string(cars[k]->GetKey().c_str()), "Car 2" + std::to_string(k + 1));
    EXPECT_EQ(cars[k]->id, carIds[k]);
    EXPECT_EQ(cars[k]->looks.switchPage == "room_page", carIds[k] != 0);
  }
}

// The choice follows the pointer, without a click. Each new open car also sets waitFrames back to
// 0, which restarts the wait before its model is loaded.
TEST_F(SetupPagesTest, CarUnderThePointerBecomesPlayerOnesCar) {
  root->SetPlayerBoxSet(0, 2);
  Show("car_page", "car_slider1");
  auto* page = Named<CZMPageCar>("carh");
  SendGUIEvent(TextWithId("car_slider1", 10003), MAVO_GUI_POINTER_ENTERED);
  EXPECT_EQ(root->GetPlayerCar(0), 3u);
  EXPECT_EQ(page->focusedCar, 3u);
  EXPECT_EQ(page->waitFrames, 0u);
  // The same car again starts nothing anew; another car does.
  page->waitFrames = 5;
  SendGUIEvent(TextWithId("car_slider1", 10003), MAVO_GUI_POINTER_ENTERED);
  // No frame runs between setting 5 and this check, so a 5 here means the event itself left the
  // count alone.
  EXPECT_EQ(page->waitFrames, 5u);
  SendGUIEvent(TextWithId("car_slider1", 0), MAVO_GUI_POINTER_ENTERED);
  EXPECT_EQ(root->GetPlayerCar(0), 3u) << "a locked car is not taken";
  SendGUIEvent(TextWithId("car_slider1", 10001), MAVO_GUI_POINTER_ENTERED);
  EXPECT_EQ(root->GetPlayerCar(0), 1u);
  EXPECT_EQ(page->waitFrames, 0u);
}

// In these cases race variant 0 leads to the room page, while variant 1 lets the mode decide: 1
// gives the arcade page and 2 the championship page.
TEST_F(SetupPagesTest, CarClickLeadsOnByRaceVariantAndMode) {
  struct Case {
    u32 variant, mode;
    s32 id;
    const char* next;
    u32 car;
  } cases[] = {
      {0, 1, 10002, "room_page", 2},
      {1, 1, 10003, "customarcade_page", 3},
      {1, 2, 10001, "customchamp_page", 1},
      {0, 1, 0, "car_page", 9},  // locked: nothing happens
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    root->raceVariant = c.variant;
    root->mode = c.mode;
    root->SetPlayerBoxSet(0, 2);
    Show("car_page", "car_slider1");
    // Set after the page is shown, so that nothing done while showing it can replace the 9. No car
    // in the list has that number, so the locked case proves that its click stores nothing.
    root->SetPlayerCar(0, 9);
    CMAVOGUIAutoText* text = TextWithId("car_slider1", c.id);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Answer("carh", text, MAVO_GUI_CLICK), c.id != 0 ? 1 : 0);
    EXPECT_EQ(root->GetPlayerCar(0), c.car);
    Frames(8);
    EXPECT_EQ(CurrentPageName(), c.next);
  }
}

}  // namespace
