// The load and save pages over the real message box and card: showing a
// page starts a run, the boxes follow in order, leaving slides the page out
// once back to the first page, and the card holds what was written (or is
// unchanged byte for byte).
#include "game/FrontEnd/ZMPageLoad.h"
#include "game/FrontEnd/ZMPageSave.h"
#include "game/LoadSave/CMAVONameEntry.h"
#include "tests/game/FrontEnd/frontend_card_pages.h"

namespace {

using frontendtest::CardPagesTest;

const char* const kSaved = "gui card save \"details.kec\" status 0";
const char* const kLoaded = "gui card load \"details.kec\" status 0";
const char* const kLoadHidden = "gui page hidden \"load_page_main\"";
const char* const kSaveHidden = "gui page hidden \"save_page_main\"";
const char* const kFirstShown = "gui page shown \"first_page\"";

class CardPageTest : public CardPagesTest {
 protected:
  void SetUp() override {
    CardPagesTest::SetUp();
    ReadPages();
    load = Named<CZMPageLoad>("PageLoad");
    save = Named<CZMPageSave>("PageSave");
  }
  // The boxes and page changes, without the page-shown line of the page
  // itself.
  std::vector<std::string> Seen() {
    std::vector<std::string> out;
    for (const std::string& line : Boxes()) {
      if (line.rfind("gui page shown \"load_page_main\"", 0) == 0) continue;
      if (line.rfind("gui page shown \"save_page_main\"", 0) == 0) continue;
      if (line.rfind("gui page hidden \"first_page\"", 0) == 0) continue;
      out.push_back(line);
    }
    return out;
  }
  void ExpectEnded(const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(CurrentPageName(), "first_page");
    EXPECT_FALSE(BoxShown());
    EXPECT_EQ(StorageCardBusy.load(), 0u);
  }

  CZMPageLoad* load = nullptr;
  CZMPageSave* save = nullptr;
};

TEST_F(CardPageTest, TheLoadPageLoadsRetriesFormatsAndLeavesOnce) {
  // A good save: loaded; the game status comes back.
  status->laps = 6;
  PutGameSave();
  status->laps = 2;
  status->unsavedChanges = 1;
  ShowPage("load_page_main");
  EXPECT_EQ(Seen(), std::vector<std::string>{"titlem46"});
  Yes();
  Back();  // swallowed while the info box is up
  Step(101);
  EXPECT_EQ(Seen(), (std::vector<std::string>{"titlem32", kLoaded, "titlem33"}));
  EXPECT_EQ(CZMGameStatus::Get()->laps, 6u);
  EXPECT_EQ(CZMGameStatus::Get()->unsavedChanges, 0u);
  No();
  Step(4);
  EXPECT_EQ(Seen(), (std::vector<std::string>{kFirstShown, kLoadHidden}));
  EXPECT_EQ(load->finished, 1u);
  ExpectEnded("loaded");

  // An empty card: Retry asks again at the next event; Exit leaves.
  CARDInit();
  device->Delete(kZMSaveFile);
  ShowPage("load_page_main");
  Yes();
  EXPECT_EQ(Seen(), std::vector<std::string>{"titlem27"});
  SendGUIEvent(PageItem("load_page_main", "back_but"), MAVO_GUI_POINTER_MOVED);
  EXPECT_EQ(Seen(), std::vector<std::string>{"titlem27"});
  No();
  Step(4);
  EXPECT_EQ(Seen(), (std::vector<std::string>{kFirstShown, kLoadHidden}));
  ExpectEnded("empty card");

  // A broken card: Format, then the page leaves with a formatted card.
  HostCardMarkBroken(CARD_SLOT_A);
  ShowPage("load_page_main");
  Other();
  Step(101);
  Step(4);
  EXPECT_EQ(Seen(), (std::vector<std::string>{"title_DEVICE_CARD_BROKEN", "titlem44", kFirstShown, kLoadHidden}));
  ExpectEnded("formatted");
  EXPECT_EQ(ZMCardPoll(), u32(MAVO_DEVICE_READY));
  EXPECT_EQ(Saves(), std::vector<std::string>{});

  // A failed directory read: the failed question; nothing is deleted.
  PutGameSave();
  HostCardInjectResult(CARD_SLOT_A, HostCardCall::GetStatus, CARD_RESULT_IO_ERROR, 1);
  ShowPage("load_page_main");
  No();
  Step(4);
  EXPECT_EQ(Seen(), (std::vector<std::string>{"titlem31", kFirstShown, kLoadHidden}));
  ExpectEnded("failed scan");
  EXPECT_EQ(Saves(), std::vector<std::string>{"ZarmindaleSave=details.kec"});
}

TEST_F(CardPageTest, TheSavePageOverwritesCreatesAndKeepsAFullCardUnchanged) {
  struct Row {
    const char* name;
    bool saveFirst;
    u32 shrink;  // 1: the card is filled
    const char* answer;
    std::vector<std::string> seen;
    u32 unsaved;
  };
  const Row rows[] = {
      {"overwrite", true, 0, "yes", {"titlem10", "titlem8", kSaved, "titlem11", kFirstShown, kSaveHidden}, 0},
      {"create", false, 0, "yes", {"titlem12", "titlem8", kSaved, "titlem11", kFirstShown, kSaveHidden}, 0},
      {"declined", false, 0, "no", {"titlem12", kFirstShown, kSaveHidden}, 1},
      {"full card", false, 1, "yes", {"titlem12", "titlem8", "titlem1", kFirstShown, kSaveHidden}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    if (row.saveFirst) PutGameSave();
    if (row.shrink != 0) FillCard();
    const u32 freeBefore = device->GetFreeSpace();
    status->unsavedChanges = 1;
    ShowPage("save_page_main");
    if (std::string(row.answer) == "yes") {
      Yes();
      Back();  // swallowed
      Step(101);
      if (BoxShown()) No();
    } else {
      No();
    }
    Step(4);
    EXPECT_EQ(Seen(), row.seen);
    EXPECT_EQ(status->unsavedChanges, row.unsaved);
    EXPECT_EQ(save->finished, 1u);
    ExpectEnded(row.name);
    const bool written = row.saveFirst || row.unsaved == 0;
    EXPECT_EQ(Saves(), written ? std::vector<std::string>{"ZarmindaleSave=details.kec"} : std::vector<std::string>{});
    if (!written) {
      EXPECT_EQ(device->GetFreeSpace(), freeBefore) << "nothing was written";
    }
  }
}

TEST_F(CardPageTest, AnEditorObjectIsSavedUnderTheTypedName) {
  Read(R"(class CMAVONameEntry { }
          class CMAVOKelScript { name "edited track" id 42 })");
  auto* entry = static_cast<CMAVONameEntry*>(ZMFirstInstance(CMAVONameEntry::ms_classId));
  ASSERT_NE(entry, nullptr);
  CMAVOKel* track = Named<CMAVOKel>("edited track");
  ShowPage("save_page_main");
  No();  // the game's save is not wanted now
  Step(4);
  Seen();

  // The name entry is cancelled: the run ends, nothing written.
  save->RequestSave(track);
  SendGUIEvent(PageItem("save_page_main", "back_but"), MAVO_GUI_POINTER_MOVED);
  entry->cancelled = 1;
  Step(1);
  EXPECT_EQ(save->finished, 1u);
  EXPECT_EQ(save->ObjectToSave(), nullptr);
  EXPECT_EQ(Saves(), std::vector<std::string>{});

  // A name given: the object's text under that name.
  ShowPage("save_page_main");
  Seen();
  save->RequestSave(track);
  SendGUIEvent(PageItem("save_page_main", "back_but"), MAVO_GUI_POINTER_MOVED);  // opens the name entry
  save->saveName = CMAVOString("LOOP");
  SendGUIEvent(PageItem("save_page_main", "back_but"), MAVO_GUI_POINTER_MOVED);  // the run goes on with the name
  // The track's boxes say what is saved: a track, not the game.
  EXPECT_EQ(Seen(), std::vector<std::string>{"titlem12t"});
  Yes();
  Step(101);
  No();
  Step(4);
  EXPECT_EQ(Seen(), (std::vector<std::string>{"titlem8", kSaved, "titlem11t", kFirstShown, kSaveHidden}));
  EXPECT_EQ(Saves(), std::vector<std::string>{"LOOP=LOOP"});
  EXPECT_NE(SaveText("LOOP").find("edited track"), std::string::npos) << SaveText("LOOP");

  // The next manual save is the game's save again.
  ShowPage("save_page_main");
  Yes();
  Step(101);
  No();
  Step(4);
  EXPECT_EQ(Seen(), (std::vector<std::string>{"titlem12", "titlem8", kSaved, "titlem11", kFirstShown, kSaveHidden}));
  EXPECT_EQ(Saves(), (std::vector<std::string>{"LOOP=LOOP", "ZarmindaleSave=details.kec"}));

  // An object deleted while its save waits: the run ends as a cancel does.
  save->RequestSave(track);
  delete track;
  ShowPage("save_page_main");
  EXPECT_EQ(save->finished, 1u);
  EXPECT_EQ(save->runRequested, 0u);
  EXPECT_EQ(Seen(), std::vector<std::string>{});
  EXPECT_EQ(Saves(), (std::vector<std::string>{"LOOP=LOOP", "ZarmindaleSave=details.kec"}));
}

TEST_F(CardPageTest, WithoutANameEntryAnEditorSaveEndsAtOnce) {
  Read(R"(class CMAVOKelScript { name "edited track" })");
  save->RequestSave(Named<CMAVOKel>("edited track"));
  SendGUIEvent(PageItem("save_page_main", "back_but"), MAVO_GUI_POINTER_MOVED);
  EXPECT_EQ(save->finished, 1u);
  EXPECT_EQ(save->runRequested, 0u);
  EXPECT_EQ(Seen(), std::vector<std::string>{});
}

TEST_F(CardPageTest, TheSaveOnTheCardIsAskedWithoutTouchingAPulledCard) {
  EXPECT_EQ(CZMPageSave::IsSaveOnCard(), 0);
  PutGameSave();
  EXPECT_EQ(CZMPageSave::IsSaveOnCard(), 1);
  HostCardRemove(CARD_SLOT_A);
  HostCardInjectResult(CARD_SLOT_A, HostCardCall::GetStatus, CARD_RESULT_IO_ERROR, 1);
  EXPECT_EQ(CZMPageSave::IsSaveOnCard(), 0);
  HostCardInsert(CARD_SLOT_A);
  EXPECT_EQ(CZMPageSave::IsSaveOnCard(), 0) << "the directory read injected above still fails";
  EXPECT_EQ(CZMPageSave::IsSaveOnCard(), 1);
}

}  // namespace
