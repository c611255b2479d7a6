// The room and track pages over a fixture database, with the pictures as
// resource doubles whose loading the test finishes: the lists they build,
// where their clicks lead, and the picture show they share.
#include "game/FrontEnd/ZMPageRoom.h"

#include <optional>

#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/Gui/MAVOGUIPoly.h"
#include "engine/ResManager/MAVOResourceInstanceTexture.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/interface/MAVOISlider.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/FrontEnd/ZMPageTrack.h"
#include "game/core/ZMGameStatus.h"
#include "tests/game/FrontEnd/frontend_button_scripts.h"
#include "tests/game/FrontEnd/frontend_test_support.h"
#include "tests/game/FrontEnd/frontend_walk_script.h"
#include "tests/support/HooksGuard.h"

namespace {

using frontendtest::FrontEndTest;

// Voltage 3 lists rooms 1 to 4 (room 3 in the lock list); voltage 6 lists
// room 2. Rooms 1 and 2 have three pictures each; the tracks of room 2
// three pictures each.
const char* const kRoomDatabase = R"(class CZMInfo{
  class CZMDataList{ name "roomvoltagelevelorder" datalist { 3, "", 1, 2, 3, 4, 0, 5 6, "", 2 } }
  class CZMDataList{ name "roomvoltagelocklist" datalist { 3, "", 3 } }
  class CZMDataList{ name "roomlist" datalist { 1, "", "r1a.tga", "r1b.tga", "r1c.tga"
                                               2, "", "r2a.tga", "r2b.tga", "r2c.tga" } }
  class CZMDataList{ name "tracks" datalist { 201, "", "t1a.tga", "t1b.tga", "t1c.tga"
                                             202, "", "t2a.tga", "t2b.tga", "t2c.tga"
                                             203, "", "t3a.tga", "t3b.tga", "t3c.tga"
                                             204, "", "t4a.tga", "t4b.tga", "t4c.tga" } }
}
class CZMGameStatus { class CZMDataList { name "completed races" } })";

// The car, time-trial and loading pages hold one item each, just enough for a page change to have
// a page and an item to land on. The room and track pages come from the shared support script,
// spliced into the middle of the page switch.
const std::string kRoomPages =
    R"(
class CZMPageRoom { name "roomh" }
class CZMPageTrack { name "trackh" }
class CMAVOISlider { name "SliderHandler_Room" }
class CMAVOISlider { name "SliderHandler_Track" }
class CZMGUIRoot { name "Zarmin Gui Root"
  class CMAVOGUIPageSwitch { name "sw" rectposition 0, 0, 640, 480
    class CMAVOGUIPage { name "car_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "car_slider1" } }
)" + std::string(frontendtest::kRoomAndTrackPages) +
    R"(    class CMAVOGUIPage { name "timetrack_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "track_slider2" } }
    class CMAVOGUIPage { name "loading_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "loading_but1" } } } }
)";

// The picture files asked for, in order; each becomes a texture double
// that is reading until the test marks it loaded.
std::vector<std::string>& PictureRequests() {
  // The list outlives a single test, so SetUp clears it before anything is requested.
  static std::vector<std::string> requests;
  return requests;
}
// The loader hook is a plain function without access to the fixture, so SetUp leaves the parent
// for new picture doubles here.
CMAVOKel*& PictureHolder() {
  static CMAVOKel* holder = nullptr;
  return holder;
}
// Stands in for the page's picture loader. Each call is logged, even when the double already
// exists, so the last entry of PictureRequests is the picture the page wants now. A file asked for
// again gets the same double with the load state it had: when a show comes round to its first
// picture, that one is already loaded.
CAMAVOResourceInstance* PageRoomLoadPicture(const char* file, bool) {
  PictureRequests().push_back(file);
  CMAVOKel* found =
      CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(file), CMAVOResourceInstanceTexture::ms_classId, 1);
  if (found != nullptr) return static_cast<CAMAVOResourceInstance*>(found);
  auto* picture = static_cast<CAMAVOResourceInstance*>(
      CMAVOKelSystem::Get()->CreateObject(CMAVOResourceInstanceTexture::ms_classId, PictureHolder()));
  picture->name = CMAVOString(file);
  // The double starts as still reading, so the page has to wait until the test calls Loaded for
  // this file.
  picture->SetLoadState(MAVO_RES_READING, 0);
  return picture;
}

class PageRoomTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    frontendtest::WriteButtonScripts(disc);
    PictureRequests().clear();
    PictureHolder() = holder;
    // The guard is built from the hooks as they stand before loadPicture is replaced on the next
    // line, and TearDown drops it before the base fixture is torn down.
    pictureHooks.emplace(ZMGetPageRoomHooks());
    ZMGetPageRoomHooks().loadPicture = PageRoomLoadPicture;
    // The chosen room is static and would otherwise carry over from the test before.
    CZMPageRoom::ms_room = 0;
    // The database and the pages must be read before the status and the root are looked up below,
    // because the scripts create the objects those lookups return.
    Read(kRoomDatabase);
    Read(kRoomPages);
    status = CZMGameStatus::Get();
    root = Named<CZMGUIRoot>("Zarmin Gui Root");
    // The voltage is kept twice, in the game status and in the GUI root, and both start at 3 here.
    ZMStatusSetup::SetVoltage(status, 3);
    root->voltage = 3;
  }
  void TearDown() override {
    pictureHooks.reset();
    FrontEndTest::TearDown();
  }
  // Ends the loading of a picture. The page must have asked for the file before, since its double
  // is made by the first request.
  void Loaded(const std::string& file) {
    static_cast<CAMAVOResourceInstance*>(CMAVOKelRegistrationManager::Get()->FindByName(
                                             CMAVOString(file.c_str()), CMAVOResourceInstanceTexture::ms_classId, 1))
        ->SetLoadState(MAVO_RES_LOADED, 0);
  }
  std::string Texture(const char* pic) {
    // A poly without a texture may give a null name, which becomes an empty string so that tests
    // can compare against "".
    const char* name = Named<CMAVOGUIPoly>(pic)->GetTextureName().c_str();
    return name != nullptr ? name : "";
  }
  // The picture on top: the layer fading in (its texture), once the
  // cross-fade has begun.
  std::string Top(const char* pic1, const char* pic2) {
    CMAVOGUI* a = Named(pic1);
    // Prev with null gives the parent's last child, which tells the two layers apart by their
    // order and not by their names.
    CMAVOKel* last = a->GetParent()->Prev(nullptr);
    // The layer moved last fades out; the other one holds the new picture.
    return Texture(last == a ? pic2 : pic1);
  }
  static std::string File(const char* name) { return std::string("DATA\\GUI\\Image\\") + name; }

  DiscRoot disc;
  std::optional<zmtest::HooksGuard<ZMPageRoomHooks>> pictureHooks;
  CZMGameStatus* status = nullptr;
  CZMGUIRoot* root = nullptr;
};

// An entry's id is 10000 plus the room when open and 11000 plus the room when locked, so 11002 is
// room 2, locked. A room in the lock list gets no entry at all, which is why room 3 is missing
// from the first case.
TEST_F(PageRoomTest, RoomListFollowsTheVoltageOrderAndLocks) {
  struct Case {
    u32 mode, voltage, cheat4;
    std::vector<s32> ids;
  } cases[] = {
      {1, 3, 0, {10001, 11002, 11004}},  // room 3 in the lock list; 5 after the 0 ignored
      {1, 6, 0, {10002}},
      {1, 9, 0, {}},                     // no entry for the voltage
      {6, 3, 1, {10000, 10001, 10002}},  // the editor: rooms 0 to the room count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " voltage " << c.voltage);
    // Mode, cheat and voltage are set before the page is switched to, because the list is built
    // for the values in force when the page is shown.
    root->mode = c.mode;
    status->cheats[4] = c.cheat4;
    ZMStatusSetup::SetVoltage(status, c.voltage);
    SwitchPage("room_page", "room_slider1");
    std::vector<s32> ids;
    for (CMAVOGUIAutoText* t : Texts("room_slider1")) {
      ids.push_back(t->id);
      // The remainder drops the open or locked part of the id: 11004 gives 4, and the key must be
      // "Room 4".
      const s32 room = t->id % 1000;
      EXPECT_EQ(std::string(t->GetKey().c_str()), "Room " + std::to_string(room));
      // Only open rooms carry the link to the track page; for a locked one the comparison must be
      // false on both sides.
      EXPECT_EQ(t->looks.switchPage == "track_page", t->id < 11000);
    }
    EXPECT_EQ(ids, c.ids);
  }
}

// Mode 1 leads to the track page and mode 3 to the time-trial page. Mode 2 needs no track, so the
// click completes the selection and the room page stays.
TEST_F(PageRoomTest, RoomClickLeadsOnByMode) {
  struct Case {
    u32 mode;
    const char* next;
    u32 complete;
  } cases[] = {{1, "track_page", 0}, {3, "timetrack_page", 0}, {2, "room_page", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    root->mode = c.mode;
    // The cases share one root, so the flag set by an earlier case must not be taken for the
    // result of this one.
    root->selectionComplete = 0;
    SwitchPage("room_page", "room_slider1");
    // Eight frames let the page's slide-in end before the click, so the transition checked
    // afterwards can only come from the click.
    Frames(8);
    SendGUIEvent(TextWithId("room_slider1", 10001), MAVO_GUI_CLICK);
    // A championship starts at once: nothing slides out.
    EXPECT_EQ(Named("room_slider1")->transition != nullptr, c.complete == 0);
    Frames(8);
    EXPECT_EQ(CurrentPageName(), c.next);
    // The chosen room is written both to the root and to the game status.
    EXPECT_EQ(root->level, 1u);
    EXPECT_EQ(ZMStatusSetup::Level(status), 1u);
    EXPECT_EQ(root->selectionComplete, c.complete);
    // A locked room is not chosen.
    if (c.mode == 2) {
      SendGUIEvent(TextWithId("room_slider1", 11002), MAVO_GUI_CLICK);
      EXPECT_EQ(root->level, 1u);
    }
  }
}

// Frames last a tenth of a second here, so the one-second fade takes about 10 frames and the
// two-second hold about 20. Tag 2 marks the fade and tag 3 the hold. The two layers take turns:
// the first picture goes to room_pic1, the second to room_pic2 and the third to room_pic1 again.
TEST_F(PageRoomTest, RoomPictureShowCrossFadesHoldsAndRestarts) {
  root->mode = 1;
  SwitchPage("room_page", "room_slider1");
  Frames(8);
  SendGUIEvent(TextWithId("room_slider1", 10001), MAVO_GUI_POINTER_ENTERED);
  ASSERT_EQ(PictureRequests().back(), File("r1a.tga"));
  Frames(3);
  EXPECT_EQ(Texture("room_pic1"), "") << "nothing before the picture has loaded";
  Loaded(File("r1a.tga"));
  Frame();
  EXPECT_EQ(Texture("room_pic1"), File("r1a.tga"));
  ASSERT_NE(Named("room_pic1")->transition, nullptr);
  EXPECT_EQ(Named("room_pic1")->transition->tag, 2);
  // The fade (1 s) ends: a 2 s hold (tag 3) and picture 1 loads.
  Frames(10);
  ASSERT_NE(Named("room_pic1")->transition, nullptr);
  EXPECT_EQ(Named("room_pic1")->transition->tag, 3);
  // The next picture is requested as soon as the hold begins, so it can load while the current one
  // is still on show.
  EXPECT_EQ(PictureRequests().back(), File("r1b.tga"));
  Loaded(File("r1b.tga"));
  // The second picture is loaded by now, but a finished load does not cut the hold short. These 10
  // frames and the next 11 make 21, just past the two seconds.
  Frames(10);
  EXPECT_EQ(Texture("room_pic2"), "") << "still held";
  Frames(11);
  EXPECT_EQ(Texture("room_pic2"), File("r1b.tga"));
  EXPECT_EQ(Top("room_pic1", "room_pic2"), File("r1b.tga"));
  // Another room during the fade: its picture 0 next.
  SendGUIEvent(TextWithId("room_slider1", 11002), MAVO_GUI_POINTER_ENTERED);
  // The hover requests the new room's picture at once, though room 2 is locked and the fade is
  // still running; only the swap has to wait.
  EXPECT_EQ(PictureRequests().back(), File("r2a.tga"));
  EXPECT_EQ(CZMPageRoom::ms_pictureIndex, 0u);
  Loaded(File("r2a.tga"));
  // Twelve frames outlast the one-second fade, after which the new room's picture takes the layer
  // that is free again.
  Frames(12);
  EXPECT_EQ(Texture("room_pic1"), File("r2a.tga"));
}

// Level 2 at voltage 6: tracks 2 and 4 won, so track 3 alone is locked.
class PageTrackTest : public PageRoomTest {
 protected:
  void SetUp() override {
    PageRoomTest::SetUp();
    ZMStatusSetup::SetVoltage(status, 6);
    ZMStatusSetup::SetLevel(status, 2);
    // The results are recorded for the same level and voltage that were just put into the status;
    // the locks of the track list depend on them.
    CZMGameStatus::RecordRaceResult(2, 2, 1, 6);
    CZMGameStatus::RecordRaceResult(2, 4, 2, 6);
    // Room 2 selects the picture rows 201 to 204: the row number is the room times 100 plus the
    // track, so track 3 uses row 203.
    CZMPageRoom::ms_room = 2;
    root->mode = 1;
  }
  void ShowTrack() {
    SwitchPage("track_page", "track_slider1");
    Frames(8);
  }
};

TEST_F(PageTrackTest, TrackListKeysIdsAndTargets) {
  ShowTrack();
  const std::vector<CMAVOGUIAutoText*> texts = Texts("track_slider1");
  ASSERT_EQ(texts.size(), 4u);
  // Track ids count within the room, while the keys checked below also carry the room: the third
  // entry has id 11003 and key "Track 23".
  const s32 ids[] = {10001, 10002, 11003, 10004};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(std::string(texts[k]->GetKey().c_str()), "Track 2" + std::to_string(k + 1));
    EXPECT_EQ(texts[k]->id, ids[k]);
    EXPECT_EQ(texts[k]->looks.switchPage == "loading_page", ids[k] < 11000);
    EXPECT_EQ(texts[k]->looks.switchItem == "loading_but1", ids[k] < 11000);
  }
}

// The locked case has to stay first: the race number in the status is not reset between cases, and
// that case expects it to be still 0.
TEST_F(PageTrackTest, ClicksCompleteTheSetUpOnOpenTracksOnly) {
  struct Case {
    u32 variant;
    s32 id;
    u32 mode, race, complete;
  } cases[] = {{0, 11003, 1, 0, 0}, {0, 10002, 1, 2, 1}, {2, 10001, 7, 1, 1}};
  // Mode is reset each time because a click can change it: with race variant 2 the click turns
  // mode 1 into 7.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    root->mode = 1;
    root->raceNumber = 0;
    root->selectionComplete = 0;
    root->raceVariant = c.variant;
    ShowTrack();
    CMAVOGUIAutoText* text = TextWithId("track_slider1", c.id);
    ASSERT_NE(text, nullptr);
    // The event goes straight to the page handler so that its answer can be checked: 1 when the
    // click completed the set-up, 0 for the locked track.
    CMAVOGUIEvent click(text, MAVO_GUI_CLICK);
    EXPECT_EQ(Named<CZMPageTrack>("trackh")->OnEvent(&click), c.complete != 0 ? 1 : 0);
    EXPECT_EQ(root->mode, c.mode);
    EXPECT_EQ(root->raceNumber, c.race);
    EXPECT_EQ(ZMStatusSetup::RaceNumber(status), c.race);
    EXPECT_EQ(root->selectionComplete, c.complete);
  }
}

TEST_F(PageTrackTest, PreviewCyclesThePicturesAndRestartsOnAnotherTrack) {
  ShowTrack();
  SendGUIEvent(TextWithId("track_slider1", 10001), MAVO_GUI_POINTER_ENTERED);
  // Each picture loads at once; the picture on top after every change.
  std::vector<std::string> shown;
  int frames = 0;
  // The loop wants four pictures, one more than the track has, so that the return to the first is
  // seen. The limit of 200 frames ends it if the show stops.
  for (; shown.size() < 4 && frames < 200; ++frames) {
    Loaded(PictureRequests().back());
    Frame();
    const std::string top = Top("track_pic1", "track_pic2");
    // A picture stays on top for many frames, so only a change is noted.
    if (!top.empty() && (shown.empty() || shown.back() != top)) shown.push_back(top);
  }
  // A 1 s fade and a 2 s hold per picture.
  EXPECT_GE(frames, 3 * 30);
  const std::vector<std::string> expected = {File("t1a.tga"), File("t1b.tga"), File("t1c.tga"), File("t1a.tga")};
  EXPECT_EQ(shown, expected);
  // During a hold: the locked track 3 previews from its picture 0.
  Loaded(PictureRequests().back());
  // The loop ended as the fourth picture came in, so 15 frames cover its fade of about 10 and stop
  // well inside the hold.
  Frames(15);
  ASSERT_NE(Named("track_pic1")->transition, nullptr);
  ASSERT_EQ(Named("track_pic1")->transition->tag, 3);
  SendGUIEvent(TextWithId("track_slider1", 11003), MAVO_GUI_POINTER_ENTERED);
  EXPECT_EQ(PictureRequests().back(), File("t3a.tga"));
  Loaded(File("t3a.tga"));
  // One frame is enough: unlike a running fade, a hold is given up at once for another track's
  // picture.
  Frame();
  EXPECT_EQ(Top("track_pic1", "track_pic2"), File("t3a.tga"));
}

TEST_F(PageTrackTest, BackStopsThePreviewBeforeSlidingOut) {
  ShowTrack();
  auto* page = Named<CZMPageTrack>("trackh");
  EXPECT_EQ(page->GetEnableStage(), MAVO_PRESTAGE1);
  SendGUIEvent(TextWithId("track_slider1", 10001), MAVO_GUI_POINTER_ENTERED);
  SendGUIEvent(TextWithId("track_slider1", 10001), MAVO_GUI_BACK);
  // The page's stage is switched off by the back event itself, while the slide-out is only
  // beginning; that is what keeps a late picture from being shown.
  EXPECT_EQ(page->GetEnableStage(), 0);
  ASSERT_NE(Named("track_slider1")->transition, nullptr);
  EXPECT_EQ(Named("track_slider1")->transition->tag, ZM_SLIDE_BACK);
  // The picture loads meanwhile; nothing is swapped in.
  Loaded(File("t1a.tga"));
  Frames(2);
  EXPECT_EQ(Texture("track_pic1"), "");
}

// The routine with another page's row: its entries, lock test, key, ids
// and targets; an entry whose script makes no text is skipped; a list
// without a slab gets no buttons but still its selection.
u32 PageTrackBoxSetAt(u32 position, const void*) { return position * 2; }
// Positions count from 1, so the three entries are box sets 2, 4 and 6, and only the middle one is
// locked.
u32 PageTrackBoxSetLocked(u32 boxSet, const void*) { return boxSet == 4 ? 1 : 0; }

TEST_F(PageTrackTest, ButtonListRoutineTakesAnyPagesRow) {
  disc.Write("scripts/gui/button_bare.kec", "class CMAVOGUI { name \"bare\" }");
  // One list has a slab and a slider handler, one has a slab alone, and one has a handler but no
  // slab to put buttons on.
  Read(R"(class CMAVOISlider { name "SliderHandler_Boxset" }
          class CMAVOGUI { name "boxset_slider1" eventtarget "SliderHandler_Boxset"
            class CMAVOGUI { name "slider_slab" } }
          class CMAVOGUI { name "bare_slider1" class CMAVOGUI { name "slider_slab" } }
          class CMAVOGUI { name "slabless_slider1" eventtarget "SliderHandler_Boxset" })");
  ShowTrack();
  auto* page = Named<CZMPageTrack>("trackh");
  auto* slider = static_cast<CMAVOISlider*>(
      CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("SliderHandler_Boxset"), CMAVOISlider::ms_classId, 1));
  // A selection other than 0 is set first, so that the reset by the routine can be seen.
  slider->selected = 2;
  ZMButtonListRow row;
  row.listName = "boxset_slider1";
  row.sliderName = "SliderHandler_Boxset";
  row.count = 3;
  row.entry = PageTrackBoxSetAt;
  row.locked = PageTrackBoxSetLocked;
  row.keyFormat = "Box %d";
  // A locked entry gets id 0 in place of 11000 plus its number, so box set 4 shows up as 0 among
  // the ids.
  row.lockedIdIsZero = true;
  row.switchPage = "car_page";
  row.switchItem = "car_slider1";
  row.globalList = true;
  ZMFillButtonList(page, row);
  const std::vector<CMAVOGUIAutoText*> texts = Texts("boxset_slider1");
  ASSERT_EQ(texts.size(), 3u);
  const char* keys[] = {"Box 2", "Box 4", "Box 6"};
  const s32 ids[] = {10002, 0, 10006};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_STREQ(texts[k]->GetKey().c_str(), keys[k]);
    EXPECT_EQ(texts[k]->id, ids[k]);
    EXPECT_EQ(texts[k]->looks.switchPage == "car_page", ids[k] != 0);
  }
  EXPECT_EQ(slider->selected, 0);

  row.listName = "bare_slider1";
  row.normalScript = "scripts\\gui\\button_bare.kec";
  // Without a lock test every entry is open, so all three buttons are made from the bare script.
  row.locked = nullptr;
  ZMFillButtonList(page, row);
  // The slab is looked up inside its own list because another list has a slab of the same name.
  CMAVOKel* bareSlab = Named("bare_slider1")->FindByName(CMAVOString("slider_slab"));
  EXPECT_EQ(bareSlab->Count(), 3u) << "the buttons stay, without texts";

  row.listName = "slabless_slider1";
  // The ordinary script is put back so that the missing slab is the only reason for the list to
  // stay empty.
  row.normalScript = "scripts\\gui\\button_normal.kec";
  slider->selected = 2;
  ZMFillButtonList(page, row);
  EXPECT_EQ(Named("slabless_slider1")->Count(), 0u);
  EXPECT_EQ(slider->selected, 0);
}

}  // namespace
