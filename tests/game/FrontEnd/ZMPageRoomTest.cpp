// The room and track pages over a fixture database, with the pictures as
// resource doubles whose loading the test finishes: the lists they build,
// where their clicks lead, and the picture show they share.
#include "game/FrontEnd/ZMPageRoom.h"

#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/Gui/MAVOGUIPoly.h"
#include "engine/ResManager/MAVOResourceInstanceTexture.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/core/ZMGameStatus.h"
#include "tests/game/FrontEnd/frontend_button_scripts.h"
#include "tests/game/FrontEnd/frontend_test_support.h"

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
class CZMGameStatus { })";

const char* const kRoomPages = R"(
class CZMPageRoom { name "roomh" }
class CZMPageTrack { name "trackh" }
class CMAVOISlider { name "SliderHandler_Room" }
class CMAVOISlider { name "SliderHandler_Track" }
class CZMGUIRoot { name "Zarmin Gui Root"
  class CMAVOGUIPageSwitch { name "sw" rectposition 0, 0, 640, 480
    class CMAVOGUIPage { name "car_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "car_slider1" } }
    class CMAVOGUIPage { name "room_page" eventtarget "roomh" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "room_slider1" eventtarget "SliderHandler_Room" rectposition 0, 0, 200, 400
        class CMAVOGUI { name "slider_slab" rectposition 0, 0, 200, 400 } }
      class CMAVOGUI { name "room_window" rectposition 300, 0, 300, 300
        class CMAVOGUIPoly { name "room_pic1" rectposition 0, 0, 300, 300 }
        class CMAVOGUIPoly { name "room_pic2" rectposition 0, 0, 300, 300 } } }
    class CMAVOGUIPage { name "track_page" eventtarget "trackh" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "track_slider1" eventtarget "SliderHandler_Track" rectposition 0, 0, 200, 400
        class CMAVOGUI { name "slider_slab" rectposition 0, 0, 200, 400 } }
      class CMAVOGUI { name "track_window" rectposition 300, 0, 300, 300
        class CMAVOGUIPoly { name "track_pic1" rectposition 0, 0, 300, 300 }
        class CMAVOGUIPoly { name "track_pic2" rectposition 0, 0, 300, 300 } } }
    class CMAVOGUIPage { name "timetrack_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "track_slider2" } }
    class CMAVOGUIPage { name "loading_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "loading_but1" } } } }
)";

// The picture files asked for, in order; each becomes a texture double
// that is reading until the test marks it loaded.
std::vector<std::string>& PictureRequests() {
  static std::vector<std::string> requests;
  return requests;
}
CMAVOKel*& PictureHolder() {
  static CMAVOKel* holder = nullptr;
  return holder;
}
CAMAVOResourceInstance* PageRoomLoadPicture(const char* file, bool) {
  PictureRequests().push_back(file);
  CMAVOKel* found = CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(file),
                                                                   CMAVOResourceInstanceTexture::ms_classId, 1);
  if (found != nullptr) return static_cast<CAMAVOResourceInstance*>(found);
  auto* picture = static_cast<CAMAVOResourceInstance*>(
      CMAVOKelSystem::Get()->CreateObject(CMAVOResourceInstanceTexture::ms_classId, PictureHolder()));
  picture->name = CMAVOString(file);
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
    CZMPageRoom::ms_loadPicture = PageRoomLoadPicture;
    CZMPageRoom::ms_room = 0;
    Read(kRoomDatabase);
    Read(kRoomPages);
    status = CZMGameStatus::Get();
    root = Named<CZMGUIRoot>("Zarmin Gui Root");
    ZMStatusSetup::SetVoltage(status, 3);
    root->voltage = 3;
  }
  void TearDown() override {
    CZMPageRoom::ms_loadPicture = nullptr;
    FrontEndTest::TearDown();
  }
  void Show(const char* p, const char* i) {
    const CMAVOString pageName(p), itemName(i);
    Named<CMAVOGUIPageSwitch>("sw")->SwitchTo(&pageName, &itemName);
  }
  std::string Current() { return Named<CMAVOGUIPageSwitch>("sw")->GetCurrentPage()->name.c_str(); }
  std::vector<CMAVOGUIAutoText*> Texts(const char* list) {
    std::vector<CMAVOGUIAutoText*> out;
    CMAVOKel* slab = Named(list)->FindByName(CMAVOString("slider_slab"));
    for (CMAVOKel* b = slab->Next(nullptr); b != nullptr; b = slab->Next(b)) {
      out.push_back(static_cast<CMAVOGUIAutoText*>(b->Next(nullptr)));
    }
    return out;
  }
  void Send(CMAVOGUI* item, s32 code) {
    CMAVOGUIEvent event(item, code);
    CMAVOGUI::SendEvent(item, item, &event);
  }
  CMAVOGUIAutoText* TextWithId(const char* list, s32 id) {
    for (CMAVOGUIAutoText* t : Texts(list)) {
      if (t->id == id) return t;
    }
    return nullptr;
  }
  void Loaded(const std::string& file) {
    static_cast<CAMAVOResourceInstance*>(CMAVOKelRegistrationManager::Get()->FindByName(
                                             CMAVOString(file.c_str()), CMAVOResourceInstanceTexture::ms_classId, 1))
        ->SetLoadState(MAVO_RES_LOADED, 0);
  }
  std::string Texture(const char* pic) {
    const char* name = Named<CMAVOGUIPoly>(pic)->GetTextureName().c_str();
    return name != nullptr ? name : "";
  }
  // The picture on top: the layer fading in (its texture), once the
  // cross-fade has begun.
  std::string Top(const char* pic1, const char* pic2) {
    CMAVOGUI* a = Named(pic1);
    CMAVOKel* last = a->GetParent()->Prev(nullptr);
    // The layer moved last fades out; the other one holds the new picture.
    return Texture(last == a ? pic2 : pic1);
  }
  static std::string File(const char* name) { return std::string("DATA\\GUI\\Image\\") + name; }

  DiscRoot disc;
  CZMGameStatus* status = nullptr;
  CZMGUIRoot* root = nullptr;
};

TEST_F(PageRoomTest, RoomListFollowsTheVoltageOrderAndLocks) {
  struct Case {
    u32 mode, voltage, cheat4;
    std::vector<s32> ids;
  } cases[] = {
      {1, 3, 0, {10001, 11002, 11004}},  // room 3 in the lock list; 5 after the 0 ignored
      {1, 6, 0, {10002}},
      {1, 9, 0, {}},  // no entry for the voltage
      {6, 3, 1, {10000, 10001, 10002}},  // the editor: rooms 0 to the room count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " voltage " << c.voltage);
    root->mode = c.mode;
    status->cheats[4] = c.cheat4;
    ZMStatusSetup::SetVoltage(status, c.voltage);
    Show("room_page", "room_slider1");
    std::vector<s32> ids;
    for (CMAVOGUIAutoText* t : Texts("room_slider1")) {
      ids.push_back(t->id);
      const s32 room = t->id % 1000;
      EXPECT_EQ(std::string(t->GetKey().c_str()), "Room " + std::to_string(room));
      EXPECT_EQ(t->looks.switchPage == "track_page", t->id < 11000);
    }
    EXPECT_EQ(ids, c.ids);
  }
}

TEST_F(PageRoomTest, RoomClickLeadsOnByMode) {
  struct Case {
    u32 mode;
    const char* next;
    u32 complete;
  } cases[] = {{1, "track_page", 0}, {3, "timetrack_page", 0}, {2, "room_page", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    root->mode = c.mode;
    root->selectionComplete = 0;
    Show("room_page", "room_slider1");
    Frames(8);
    Send(TextWithId("room_slider1", 10001), MAVO_GUI_CLICK);
    // A championship starts at once: nothing slides out.
    EXPECT_EQ(Named("room_slider1")->transition != nullptr, c.complete == 0);
    Frames(8);
    EXPECT_EQ(Current(), c.next);
    EXPECT_EQ(root->level, 1u);
    EXPECT_EQ(ZMStatusSetup::Level(status), 1u);
    EXPECT_EQ(root->selectionComplete, c.complete);
    // A locked room is not chosen.
    if (c.mode == 2) {
      Send(TextWithId("room_slider1", 11002), MAVO_GUI_CLICK);
      EXPECT_EQ(root->level, 1u);
    }
  }
}

TEST_F(PageRoomTest, RoomPictureShowCrossFadesHoldsAndRestarts) {
  root->mode = 1;
  Show("room_page", "room_slider1");
  Frames(8);
  Send(TextWithId("room_slider1", 10001), MAVO_GUI_POINTER_ENTERED);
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
  EXPECT_EQ(PictureRequests().back(), File("r1b.tga"));
  Loaded(File("r1b.tga"));
  Frames(10);
  EXPECT_EQ(Texture("room_pic2"), "") << "still held";
  Frames(11);
  EXPECT_EQ(Texture("room_pic2"), File("r1b.tga"));
  EXPECT_EQ(Top("room_pic1", "room_pic2"), File("r1b.tga"));
  // Another room during the fade: its picture 0 next.
  Send(TextWithId("room_slider1", 11002), MAVO_GUI_POINTER_ENTERED);
  EXPECT_EQ(PictureRequests().back(), File("r2a.tga"));
  EXPECT_EQ(CZMPageRoom::ms_pictureIndex, 0u);
  Loaded(File("r2a.tga"));
  Frames(12);
  EXPECT_EQ(Texture("room_pic1"), File("r2a.tga"));
}

}  // namespace
