// The race's load page over the real message box and card: a good save
// brings the status back as saved; a missing, damaged or unreadable save
// and an unusable card each end on a question, with the status and the card
// as they were.
#include "game/LoadSave/ZMLoad.h"

#include <functional>

#include "tests/game/LoadSave/inrace_card_pages.h"

namespace {

using inracecardtest::InRaceCardTest;

const char* const kLoadQ = "Are you sure you want to load this save?";
const char* const kNoSaveQ = "No save game exists.  Press yes to try again or no to quit";
const char* const kLoading = "Please wait - Loading";
const char* const kLoaded = "Loading complete.";
const char* const kDamagedBox = "This save game is damaged and cannot be loaded.";
const char* const kLoadFailedQ = "Loading failed.  Try again?";
// A trace line of the card read and not a box text; the expected lists have it between the loading
// text and the damaged box.
const char* const kDamagedRead = "gui card load \"details.kec\" status 5";

class LoadPageTest : public InRaceCardTest {
 public:
  // Rewrites the save's payload length word.
  void SetPayloadLength(u32 length) {
    std::vector<u8> bytes = CardBytes(kZMSaveFile);
    ASSERT_FALSE(bytes.empty());
    const u32 data = DataOffset(kZMSaveFile);
    // Most significant byte first, into the second word of the data: 0x7FFFFFF0 goes in as 7F, FF,
    // FF, F0.
    for (u32 i = 0; i < 4; ++i) bytes[data + 4 + i] = u8(length >> (24 - 8 * i));
    PutCardBytes(kZMSaveFile, bytes);
  }
  // Asking empties the record: each call gives what came since the last one, so a test that asks
  // late gets the earlier questions too.
  std::vector<std::string> Asked() { return SeenOff("load_page_main"); }
};

TEST_F(LoadPageTest, AGoodSaveComesBackAndEveryOtherCardEndsOnAQuestion) {
  using CardStep = std::function<void(LoadPageTest&)>;
  struct Row {
    const char* name;
    CardStep prepare;  // the card, holding the played status's save or not
    const char* first;
    CardStep meanwhile;
    std::vector<std::string> then;  // after Yes (none when empty)
    bool loaded;
    // kWritten has no check on the card at the end, because that row itself writes the save after
    // the point where `before` is taken.
    enum { kKept, kFormatted, kWritten } card;
  };
  const auto none = [](LoadPageTest&) {};
  const Row rows[] = {
      {"game save",
       [](LoadPageTest& t) { t.PutGameSave(); },
       kLoadQ,
       none,
       {kLoading, kSaveRead, kLoaded},
       true,
       Row::kKept},
      {"no save, then one written",
       none,
       kNoSaveQ,
       [](LoadPageTest& t) {
         t.PutGameSave();
         // Drops what writing the save recorded, so that the question after Yes stands alone in
         // the list.
         t.Seen();
       },
       {kLoadQ},
       false,
       Row::kWritten},
      {"damaged save",
       [](LoadPageTest& t) {
         t.PutGameSave();
         t.DamageSave();
       },
       kLoadQ,
       none,
       {kLoading, kDamagedRead, kDamagedBox},
       false,
       Row::kKept},
      {"length past the file's end",
       [](LoadPageTest& t) {
         t.PutGameSave();
         // Still positive as a signed 32-bit number but 15 below the largest, so a check for
         // negative lengths lets it through and adding 16 to it overflows. The load must call the
         // save damaged all the same.
         t.SetPayloadLength(0x7FFFFFF0u);
       },
       kLoadQ,
       none,
       {kLoading, kDamagedRead, kDamagedBox},
       false,
       Row::kKept},
      {"read I/O error",
       [](LoadPageTest& t) { t.PutGameSave(); },
       kLoadQ,
       [](LoadPageTest&) { HostCardInjectResult(CARD_SLOT_A, HostCardCall::Read, CARD_RESULT_IO_ERROR, 1); },
       {kLoading, kLoadFailedQ},
       false,
       Row::kKept},
      {"broken card",
       [](LoadPageTest& t) {
         // Written before the card is marked broken, so the empty list of saves at the end shows
         // that formatting removed it.
         t.PutGameSave();
         HostCardMarkBroken(CARD_SLOT_A);
       },
       kFormatQ,
       none,
       {kFormatting, kLoading, kNoSaveQ},
       false,
       Row::kFormatted},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Gives each row a fresh fixture; the framework's own SetUp is matched by the first TearDown
    // here, and its TearDown by the last SetUp.
    TearDown();
    SetUp();
    Read(inracecardtest::kPlayedStatus);
    status = CZMGameStatus::Get();
    ReadPages();
    const std::string played = StatusText();
    // Runs before the status is changed, so a save written here holds the played status: laps 7 on
    // the card against 2 in memory.
    row.prepare(*this);
    // Changes since the save: an option and the record gone.
    status->laps = 2;
    delete status->FindByName(CMAVOString("BestLap"));
    status->unsavedChanges = 1;
    const std::string changed = StatusText();
    const std::vector<u8> before = row.card == Row::kKept ? CardBytes(kZMSaveFile) : std::vector<u8>{};
    Seen();

    Choose("Load game");
    EXPECT_EQ(Asked(), std::vector<std::string>{row.first});
    // Runs while the first question waits, so the injected error meets the read that Yes starts
    // and not an earlier one.
    row.meanwhile(*this);
    if (!row.then.empty()) {
      Yes();
      Step(2);
      EXPECT_EQ(Asked(), row.then);
    }
    ASSERT_TRUE(BoxShown());
    No();
    Step(2);
    EXPECT_EQ(Asked(), std::vector<std::string>{kMenuShown});
    EXPECT_EQ(CurrentPageName(), "Ingame menu");
    EXPECT_EQ(load->idle, 1);
    EXPECT_EQ(std::string(load->name.c_str()), ZMLoad::kNoName);

    HostCardClearInjections();
    if (row.loaded) {
      EXPECT_EQ(StatusText(), played);
      EXPECT_EQ(CZMGameStatus::Get()->laps, 7u);
      EXPECT_NE(CZMGameStatus::Get()->FindByName(CMAVOString("BestLap")), nullptr);
      EXPECT_EQ(CZMGameStatus::Get()->unsavedChanges, 0u);
    } else {
      EXPECT_EQ(StatusText(), changed) << "the status is as it was";
      EXPECT_EQ(CZMGameStatus::Get()->unsavedChanges, 1u);
    }
    if (row.card == Row::kFormatted) {
      EXPECT_EQ(Saves(), std::vector<std::string>{});
    } else if (row.card == Row::kKept) {
      EXPECT_EQ(CardBytes(kZMSaveFile), before) << "the card file is untouched";
    }
  }
}

TEST_F(LoadPageTest, BackWaitsWhileLoadingAndTheFinalBoxLeavesOnce) {
  PutGameSave();
  ReadPages();
  Choose("Load game");
  Yes();
  // No step has run since Yes, so the load is still under way and both ways of going back must
  // leave the state and the page alone.
  Back();
  PageBack("load_icon");
  EXPECT_EQ(load->state, ZMLoad::kLoading);
  EXPECT_EQ(CurrentPageName(), "load_page_main");
  Step(1);
  EXPECT_EQ(Asked(), (std::vector<std::string>{kLoadQ, kLoading, kSaveRead, kLoaded}));
  // The final box has one button, Continue, which leaves once.
  EXPECT_FALSE(PlateShown("message_yes_but"));
  EXPECT_TRUE(PlateShown("message_no_but"));
  No();
  Step(1);
  EXPECT_EQ(Asked(), std::vector<std::string>{kMenuShown});
  EXPECT_EQ(CurrentPageName(), "Ingame menu");
}

}  // namespace
