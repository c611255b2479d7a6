// The race's save page over the real message box and card: every card the
// player can meet ends on a question, the card holds the status's text only
// after a completed write, and the save on it is otherwise the one that was
// there, byte for byte.
#include "game/LoadSave/ZMSave.h"

#include <functional>

#include "game/LoadSave/CMAVONameEntry.h"
#include "tests/game/LoadSave/inrace_card_pages.h"

namespace {

using inracecardtest::InRaceCardTest;

// Message keys, compared with what KeepLine reads from the box's text when a box opens. The
// no-card and format texts come from InRaceCardTest, which the load page's tests can share.
const char* const kCreateQ = "Are you sure you want to save this game";
const char* const kOverwriteQ = "Save game found.  Do you want to overwrite?";
const char* const kSaving = "Please wait - Saving";
const char* const kComplete = "Saving complete.";
const char* const kFailedQ = "Saving failed.  Try again?";
const char* const kNoRoomQ = "Not enough space on the memory card.  Try again?";

// The helpers are public because the table's lambdas reach them through a SavePageTest reference;
// C++ refuses protected access that way from the class TEST_F derives.
class SavePageTest : public InRaceCardTest {
 public:
  // Reading empties the list, so each call gives just what came since the previous one. The save
  // page's own shown line is dropped, but the menu's stays, and that is how the tests see the page
  // being left.
  std::vector<std::string> Asked() { return SeenOff("save_page_main"); }
  // Another save of the status on the card, "LOOP".
  void PutOtherSave() {
    device->FindSave("LOOP");
    ASSERT_EQ(ZMCardWriteSave(nullptr, 0), u32(MAVO_STORAGE_OK));
    // Drops the lines this write may have left, so that they are not taken for the page's own.
    Seen();
  }
  // The card comes back unmounted, and its next mount answers the result.
  void RemountAnswering(s32 result) {
    HostCardRemove(CARD_SLOT_A);
    // Polled while the slot is empty, so that the removal is noticed before the card is back.
    ZMCardPoll();
    HostCardInsert(CARD_SLOT_A);
    HostCardInjectResult(CARD_SLOT_A, HostCardCall::Mount, result, 1);
  }
  // The same swap with no result injected: the next mount answers for the card as it really is.
  void PullAndPutBack() {
    HostCardRemove(CARD_SLOT_A);
    ZMCardPoll();
    HostCardInsert(CARD_SLOT_A);
  }
};

TEST_F(SavePageTest, EveryCardEndsOnAQuestionAndKeepsTheOldSaveUnlessWritten) {
  using CardStep = std::function<void(SavePageTest&)>;
  struct Row {
    const char* name;
    CardStep prepare;  // the card before the page shows
    const char* first;
    // Changes the card behind a question that is already up, so the page has to look at the card
    // again after Yes.
    CardStep meanwhile;  // while the first question is up
    CardStep afterYes;   // between Yes and the next frame
    // 0 goes straight to No. "no card" needs 2: the first Yes finds the inserted card and brings
    // kCreateQ, the second starts the save.
    int yeses;
    std::vector<std::string> then;  // after the yeses
    bool written;
    std::vector<std::string> saves;
    // Runs after the old bytes are read and the lines cleared, so that none of the test's own card
    // reads can use up a one-shot mount result meant for the page.
    CardStep arm = nullptr;  // last thing before the page shows
  };
  const std::vector<std::string> kGameSave = {"ZarmindaleSave=details.kec"};
  const std::vector<std::string> kBoth = {"LOOP=LOOP", "ZarmindaleSave=details.kec"};
  // The order matters: "Saving complete." may come only after the card line with status 0.
  const std::vector<std::string> kWrote = {kSaving, kSaveWritten, kComplete};
  const auto none = [](SavePageTest&) {};
  const auto gameSave = [](SavePageTest& t) { t.PutGameSave(); };
  const auto insert = [](SavePageTest&) { HostCardInsert(CARD_SLOT_A); };
  const Row rows[] = {
      {"ready, empty", none, kCreateQ, none, none, 1, kWrote, true, kGameSave},
      {"game save", gameSave, kOverwriteQ, none, none, 1, kWrote, true, kGameSave},
      {"game save, No", gameSave, kOverwriteQ, none, none, 0, {}, false, kGameSave},
      {"damaged game save",
       [](SavePageTest& t) {
         // A damaged save still counts as found, so the question is about overwriting, not
         // formatting.
         t.PutGameSave();
         t.DamageSave();
       },
       kOverwriteQ, none, none, 1, kWrote, true, kGameSave},
      {"damaged game save, No",
       [](SavePageTest& t) {
         // The bytes compared at the end are read after this damage, so No must leave even a
         // damaged save exactly as it is.
         t.PutGameSave();
         t.DamageSave();
       },
       kOverwriteQ,
       none,
       none,
       0,
       {},
       false,
       kGameSave},
      {"marked broken",
       [](SavePageTest& t) {
         // LOOP is put on the card to show that formatting wipes it: afterwards only the game save
         // is listed. In the last row the card is readable again by the time of the Yes, and there
         // LOOP survives although kFormatting is shown.
         t.PutOtherSave();
         HostCardMarkBroken(CARD_SLOT_A);
       },
       kFormatQ,
       none,
       none,
       1,
       {kFormatting, kSaving, kSaveWritten, kComplete},
       true,
       kGameSave},
      {"other encoding",
       [](SavePageTest& t) {
         t.PutOtherSave();
         HostCardMarkOtherEncoding(CARD_SLOT_A);
       },
       kFormatQ,
       none,
       none,
       1,
       {kFormatting, kSaving, kSaveWritten, kComplete},
       true,
       kGameSave},
      {"no card",
       [](SavePageTest&) { HostCardRemove(CARD_SLOT_A); },
       kNoCardQ,
       insert,
       none,
       2,
       {kCreateQ, kSaving, kSaveWritten, kComplete},
       true,
       kGameSave},
      {"wrong device",
       [](SavePageTest&) { HostCardInsertOtherDevice(CARD_SLOT_A); },
       kNoCardQ,
       insert,
       none,
       2,
       {kCreateQ, kSaving, kSaveWritten, kComplete},
       true,
       kGameSave},
      {"free space shrunk",
       gameSave,
       kOverwriteQ,
       [](SavePageTest& t) { HostCardShrinkFreeSpace(CARD_SLOT_A, t.device->GetFreeSpace() / 8192); },
       none,
       1,
       {kSaving, "gui card save \"details.kec\" status 1", kNoRoomQ},
       false,
       kGameSave},
      {"pulled during the write",
       gameSave,
       kOverwriteQ,
       [](SavePageTest&) { HostCardPullDuringWrite(CARD_SLOT_A, 100); },
       none,
       1,
       {kSaving, "gui card save \"details.kec\" status 4", kFailedQ},
       false,
       kGameSave},
      {"write I/O error",
       gameSave,
       kOverwriteQ,
       [](SavePageTest&) { HostCardInjectResult(CARD_SLOT_A, HostCardCall::Write, CARD_RESULT_IO_ERROR, 1); },
       none,
       1,
       {kSaving, "gui card save \"details.kec\" status 4", kFailedQ},
       false,
       kGameSave},
      {"pulled after Yes",
       gameSave,
       kOverwriteQ,
       none,
       [](SavePageTest&) { HostCardRemove(CARD_SLOT_A); },
       1,
       {kSaving, kNoCardQ},
       false,
       kGameSave},
      {"pulled and put back readable while the format question is up",
       [](SavePageTest& t) { t.PutOtherSave(); },
       kFormatQ,
       [](SavePageTest& t) { t.PullAndPutBack(); },
       none,
       1,
       {kFormatting, kSaving, kSaveWritten, kComplete},
       true,
       kBoth,
       [](SavePageTest& t) { t.RemountAnswering(CARD_RESULT_ENCODING); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a fresh card and fixture. The framework has already run SetUp once, so
    // TearDown comes first; the last row's fixture is left for the framework to take down.
    TearDown();
    SetUp();
    ReadPages();
    // The save put on the card by prepare holds 3 laps and the status then moves to 9, so old and
    // new saves can be told apart: a written row must read back 9, the others keep the old bytes.
    status->laps = 3;
    row.prepare(*this);
    status->laps = 9;
    // Set after prepare, because a completed write puts it back to 0, and the end of the row
    // checks for just that.
    status->unsavedChanges = 1;
    const std::vector<u8> before = CardBytes(kZMSaveFile);
    const std::string text = StatusText();
    Seen();
    if (row.arm) row.arm(*this);
    Choose("Save game");
    EXPECT_EQ(Asked(), std::vector<std::string>{row.first});
    row.meanwhile(*this);
    for (int i = 0; i < row.yeses; ++i) {
      Yes();
      // Comes before the frames that do the writing. In "pulled after Yes" the card is gone by
      // then, so kSaving is followed by kNoCardQ with no card save line between.
      row.afterYes(*this);
      Step(2);
    }
    EXPECT_EQ(Asked(), row.then);
    // Every run ends on a question; No (CONTINUE on the last) leaves once.
    ASSERT_TRUE(BoxShown());
    No();
    Step(2);
    EXPECT_EQ(Asked(), std::vector<std::string>{kMenuShown});
    EXPECT_EQ(CurrentPageName(), "Ingame menu");
    EXPECT_EQ(save->idle, 1);
    // Must be back at 0 after failed and refused saves as well as after written ones.
    EXPECT_EQ(StorageCardBusy.load(), 0u);

    // Some rows end with the card out or may have an injected fault left over. Both are put right
    // first, or reading the card back could fail for the wrong reason.
    HostCardClearInjections();
    HostCardInsert(CARD_SLOT_A);
    EXPECT_EQ(Saves(), row.saves);
    if (row.written) {
      EXPECT_EQ(SaveText(kZMSaveFile), text);
      EXPECT_EQ(status->unsavedChanges, 0u);
    } else {
      EXPECT_EQ(CardBytes(kZMSaveFile), before) << "the save on the card is untouched";
      EXPECT_EQ(status->unsavedChanges, 1u);
    }
  }
}

TEST_F(SavePageTest, AnswersBackAndTheFinalBoxBehaveAsAsked) {
  // A box script whose answers carry other ids.
  frontendtest::DeleteMessageBoxRoot();
  std::string script = kZMMessageBoxScript;
  for (const char* id : {"2010"}) {
    // The replacement has the same length and cannot form the searched id again, so searching on
    // from the same place comes to an end. An id of 20101 turns into 30701.
    for (std::size_t at = script.find(id); at != std::string::npos; at = script.find(id, at))
      script.replace(at, 4, "3070");
  }
  Read(R"(class CMAVOGUIRoot { name "message box gui" })");
  Read(script);
  ReadPages();

  // Back while "Please wait - Saving" is up changes nothing; the save ends.
  Choose("Save game");
  EXPECT_EQ(Asked(), std::vector<std::string>{kCreateQ});
  // The id comes from the box's script rather than being fixed in the page; with no box at all it
  // stays 0, as the last test shows.
  EXPECT_EQ(save->yesId, 30701);
  Yes();
  Back();
  PageBack("save_icon");
  EXPECT_EQ(save->state, ZMSave::kSaving);
  EXPECT_EQ(CurrentPageName(), "save_page_main");
  Step(1);
  EXPECT_EQ(Asked(), (std::vector<std::string>{kSaving, kSaveWritten, kComplete}));
  // The final box has one button, Continue, which leaves once.
  EXPECT_FALSE(PlateShown("message_yes_but"));
  EXPECT_TRUE(PlateShown("message_no_but"));
  No();
  Step(1);
  EXPECT_EQ(Asked(), std::vector<std::string>{kMenuShown});
  EXPECT_EQ(save->idle, 1);

  // Back from the box (which sits outside the page) leaves the page too.
  Choose("Save game");
  // The first part of this test left a save on the card, so the question is now about overwriting.
  EXPECT_EQ(Asked(), std::vector<std::string>{kOverwriteQ});
  Back();
  Step(1);
  EXPECT_EQ(Asked(), std::vector<std::string>{kMenuShown});
  EXPECT_FALSE(BoxShown());
  EXPECT_EQ(CurrentPageName(), "Ingame menu");

  // Yes on the no-card question asks again: the card is back.
  HostCardRemove(CARD_SLOT_A);
  Choose("Save game");
  HostCardInsert(CARD_SLOT_A);
  Yes();
  // The first Yes does not save at once: the card that came back holds a save, so the overwrite
  // question has to be answered too.
  EXPECT_EQ(Asked(), (std::vector<std::string>{kNoCardQ, kOverwriteQ}));
}

TEST_F(SavePageTest, ANameIsTakenFromTheNameEntryOnlyWhileRunning) {
  Read(frontendtest::NameEntryPage("CMAVOGUIRoot"));
  Read("class CMAVONameEntry { }");
  auto* entry = static_cast<CMAVONameEntry*>(ZMFirstInstance(CMAVONameEntry::ms_classId));
  ASSERT_NE(entry, nullptr);
  ReadPages();
  auto* typed = static_cast<CMAVOGUIText*>(Named("load_track_text"));
  ASSERT_NE(typed, nullptr);

  // A record's name finished while the page is idle stays with the entry.
  typed->SetText("ZED");
  entry->done = 1;
  Step(3);
  EXPECT_EQ(entry->done, 1);
  EXPECT_EQ(std::string(save->name.c_str()), ZMSave::kNoName);
  // Cleared so that the only finished entry the running page can meet is the one typed below.
  entry->done = 0;

  // Finished while the page runs: the save takes that name.
  Choose("Save game");
  typed->SetText("ABCD");
  entry->done = 1;
  Step(1);
  // The page clears the flag when it takes the name, so one entry is used once.
  EXPECT_EQ(entry->done, 0);
  EXPECT_EQ(std::string(save->name.c_str()), "ABCD");
  Yes();
  Step(2);
  EXPECT_EQ(Asked(), (std::vector<std::string>{kCreateQ, kSaving, kSaveWritten, kComplete}));
  // The card line names details.kec here too; the name taken shows only in the list of saves.
  EXPECT_EQ(Saves(), std::vector<std::string>{"ABCD=ABCD"});
}

TEST_F(SavePageTest, NamesTheCardRefusesFailWithNothingWritten) {
  // The first name has 33 characters, one more than a memory card file name can hold. The last is
  // the file name the default save is stored under.
  for (const char* name : {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", "~ABCD", "details.kec"}) {
    SCOPED_TRACE(name);
    TearDown();
    SetUp();
    // The name comes in through the script's PolyName, without a name entry.
    ReadPages(inracecardtest::PagesScript(
        (std::string("class ZMSave { name \"InRaceSave\" PolyName \"") + name + "\" }").c_str()));
    EXPECT_EQ(std::string(save->name.c_str()), name);
    const u32 free = device->GetFreeSpace();
    Choose("Save game");
    Yes();
    Step(2);
    const std::vector<std::string> asked = Asked();
    // back() on an empty vector is undefined, so the test stops here if nothing was asked.
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), kFailedQ);
    EXPECT_EQ(Saves(), std::vector<std::string>{});
    // Unchanged free space shows that no partly made file is left holding blocks.
    EXPECT_EQ(device->GetFreeSpace(), free);
  }
}

TEST_F(SavePageTest, WithoutTheBoxNothingIsAskedAndBackStillLeaves) {
  frontendtest::DeleteMessageBoxRoot();
  ReadPages();
  Choose("Save game");
  // The page reaches its question state even with no box to show it in, so leaving has to work
  // from the page's own back.
  EXPECT_EQ(save->state, ZMSave::kCreate);
  EXPECT_EQ(save->yesId, 0);
  PageBack("save_icon");
  Step(1);
  EXPECT_EQ(CurrentPageName(), "Ingame menu");
  EXPECT_EQ(save->idle, 1);
  EXPECT_EQ(Saves(), std::vector<std::string>{});
}

}  // namespace
