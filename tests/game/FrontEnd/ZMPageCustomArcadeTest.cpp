// The custom arcade page: the all-tracks list (open tracks with a race, and
// the user tracks on the card as level 6) and the race its start button
// hands to the set-up.
#include "game/FrontEnd/ZMPageCustomArcade.h"

#include "tests/game/FrontEnd/frontend_custom_pages.h"

namespace {

using frontendtest::CustomPagesTest;

using CustomArcadeTest = CustomPagesTest;

// An expected entry reads room text, track text and id joined by bars. The id is 15000 plus a
// hundred for each room number plus the track number, so room 2 track 3 gives 15203. Card tracks
// use room 6 and count up from 15601, and the game's own save must not take one of those places.
TEST_F(CustomArcadeTest, ListsOpenTracksWithRacesAndTheCardsUserTracks) {
  struct Case {
    const char* what;
    std::vector<const char*> saves;
    bool card;
    std::vector<std::string> userEntries;
  } cases[] = {
      {"card with the game's save and two tracks",
       {"ZarmindaleSave", "LOOP", "HILL"},
       true,
       {"Room 6|LOOP|15601", "Room 6|HILL|15602"}},
      {"card with the game's save only", {"ZarmindaleSave"}, true, {}},
      {"no card", {"LOOP"}, false, {}},
  };
  // The tracks of a room can have gaps: room 2 goes from track 1 to track 3. A list index is
  // therefore not a track number.
  const std::vector<std::string> levels = {"Room 1|Track 1|15101", "Room 2|Track 1|15201", "Room 2|Track 3|15203",
                                           "Room 3|Track 1|15301", "Room 3|Track 2|15302"};
  for (const Case& c : cases) {
    FreshCard();
    PutSaves(c.saves);
    // The card goes only after the saves were written to it, so LOOP exists in the last case and
    // must still not be listed.
    if (!c.card) HostCardRemove(CARD_SLOT_A);
    // Leaving for another page first makes the next Show a real entry to the arcade page, which
    // has to list what the card holds in this case.
    Show("other_page", "other_item");
    Show("customarcade_page", "customarcade_slider1");
    std::vector<std::string> expected = levels;
    expected.insert(expected.end(), c.userEntries.begin(), c.userEntries.end());
    EXPECT_EQ(Entries("customarcade_slider1"), expected) << c.what;
    EXPECT_EQ(Slider("SliderHandler_CustomArcade_List1")->selected, 0) << c.what;
    EXPECT_EQ(Entry("customarcade_slider1", 15101)->trackto[MAVO_GUI_RIGHT], CMAVOString("customarcade_but1"));
  }
}

TEST_F(CustomArcadeTest, StartHandsTheSelectedRaceToTheSetUp) {
  PutSaves({"ZarmindaleSave", "LOOP"});
  Show("customarcade_page", "customarcade_slider1");
  // The same race object is checked twice: a level race must leave it alone, a card track must
  // rewrite it.
  CZMGameDef* race0 = CZMInfo::FindDataEntry(0);
  CMAVOGUI* start = Named("customarcade_but1");

  // A click on an entry sends the pointer to the start button.
  EXPECT_EQ(Answer("arcadeh", Entry("customarcade_slider1", 15302), MAVO_GUI_CLICK), 1);
  EXPECT_EQ(root->tracktoName, CMAVOString("customarcade_but1"));

  // Level 3 track 2: race 2 of level 3, race 0 untouched.
  Slider("SliderHandler_CustomArcade_List1")->SetSelection(4);
  // Selection 4 is the fifth entry, 15302, because the list counts from 0. The races checked next
  // count from 1 within their level.
  EXPECT_EQ(Answer("arcadeh", start, MAVO_GUI_CLICK), 1);
  EXPECT_EQ(root->level, 3u);
  EXPECT_EQ(root->raceNumber, 2u);
  EXPECT_EQ(root->mode, u32(ZM_MODE_ARCADE));
  EXPECT_EQ(root->selectionComplete, 1u);
  EXPECT_EQ(ZMStatusSetup::Level(status), 3u);
  EXPECT_EQ(ZMStatusSetup::RaceNumber(status), 2u);
  EXPECT_EQ(ZMStatusSetup::Mode(status), u32(ZM_MODE_ARCADE));
  EXPECT_EQ(race0->GetTrackName(), CMAVOString("u0"));

  // The card track: race 0 of the user championship on the card path.
  root->selectionComplete = 0;
  // Index 5 is the first one after the five level entries, so it is LOOP.
  Slider("SliderHandler_CustomArcade_List1")->SetSelection(5);
  EXPECT_EQ(Answer("arcadeh", start, MAVO_GUI_CLICK), 1);
  EXPECT_EQ(root->userTrackPath, CMAVOString("MEM0:\\LOOP"));
  EXPECT_EQ(race0->GetRoomId(), 6u);
  EXPECT_EQ(race0->GetTrackName(), CMAVOString("MEM0:\\LOOP"));
  EXPECT_EQ(root->level, 6u);
  EXPECT_EQ(root->raceNumber, 0u);
  EXPECT_EQ(root->mode, u32(ZM_MODE_ARCADE));
  EXPECT_EQ(root->selectionComplete, 1u);
  EXPECT_EQ(ZMStatusSetup::Level(status), 6u);
  EXPECT_EQ(ZMStatusSetup::RaceNumber(status), 0u);
}

TEST_F(CustomArcadeTest, StartWithoutAnEntryOrWithoutTheListDoesNothing) {
  // Without a database nothing is listed: no entry to start.
  ReadFresh(std::string(frontendtest::kCustomPages));
  // The fixture's root came from the earlier scripts, so it has to be looked up again after the
  // new read.
  root = Named<CZMGUIRoot>("Zarmin Gui Root");
  Show("customarcade_page", "customarcade_slider1");
  ASSERT_TRUE(Entries("customarcade_slider1").empty());
  EXPECT_EQ(Answer("arcadeh", Named("customarcade_but1"), MAVO_GUI_CLICK), 1);
  EXPECT_EQ(root->selectionComplete, 0u);
  EXPECT_EQ(root->mode, u32(ZM_MODE_NONE));

  // The slider gone: the click is still handled, nothing starts.
  delete Named<CMAVOISlider>("SliderHandler_CustomArcade_List1");
  EXPECT_EQ(Answer("arcadeh", Named("customarcade_but1"), MAVO_GUI_CLICK), 1);
  EXPECT_EQ(root->selectionComplete, 0u);
}

TEST_F(CustomArcadeTest, EntryWithoutTheTrackTextIsSkipped) {
  // This button template has the text with id 8888 but none for the track. It must be on the disc
  // before the page is shown, as the entries are made from it.
  disc.Write("scripts/gui/button_champ.kec",
             R"(class CMAVOGUIAutoIcon { name "button" class CMAVOGUIAutoText { id 8888 } })");
  Show("customarcade_page", "customarcade_slider1");
  EXPECT_TRUE(Entries("customarcade_slider1").empty());
  EXPECT_EQ(Answer("arcadeh", Named("customarcade_but1"), MAVO_GUI_CLICK), 1);
  EXPECT_EQ(root->selectionComplete, 0u);
}

TEST_F(CustomArcadeTest, ListSlidesInFromTheLeft) {
  Show("customarcade_page", "customarcade_slider1");
  Named<CZMPageCustomArcade>("arcadeh")->SlideOut(-1);
  CMAVOGUITransition* t = Named("customarcade_slider1")->transition;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->fromRectAlign.left, 64.0f);
  EXPECT_EQ(t->toRectAlign.left, -160.0f);
  EXPECT_EQ(t->tag, -1);
  Named<CZMPageCustomArcade>("arcadeh")->SlideIn();
  // SlideIn gives the list a new transition, so the pointer is fetched again. It runs the same
  // path backwards, from -160 to 64.
  t = Named("customarcade_slider1")->transition;
  EXPECT_EQ(t->fromRectAlign.left, -160.0f);
  EXPECT_EQ(t->toRectAlign.left, 64.0f);
  EXPECT_EQ(t->tag, ZM_SLIDE_IN_DONE);
}

}  // namespace
