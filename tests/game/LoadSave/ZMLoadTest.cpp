// The race's load page over the real message box and card: a good save
// brings the status back as saved; a missing, damaged or unreadable save
// and an unusable card each end on a question, with the status and the card
// as they were.
#include "game/LoadSave/ZMLoad.h"

#include <functional>

#include "tests/game/LoadSave/inrace_card_pages.h"

namespace {

using inracecardtest::InRaceCardTest;
using inracecardtest::kMenuShown;
using inracecardtest::kSaveRead;

const char* const kLoadQ = "Are you sure you want to load this save?";
const char* const kNoSaveQ = "No save game exists.  Press yes to try again or no to quit";
const char* const kFormatQ2 = "Card unformated.  Format now?";
const char* const kFormatting2 = "Please wait - Formatting";
const char* const kLoading = "Please wait - Loading";
const char* const kLoaded = "Loading complete.";
const char* const kDamagedBox = "This save game is damaged and cannot be loaded.";
const char* const kLoadFailedQ = "Loading failed.  Try again?";

class LoadPageTest : public InRaceCardTest {
 public:
  std::vector<std::string> Asked() {
    std::vector<std::string> out;
    for (const std::string& line : Seen()) {
      if (line != "gui page shown \"load_page_main\"") out.push_back(line);
    }
    return out;
  }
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
    bool formatted;
  };
  const auto none = [](LoadPageTest&) {};
  const Row rows[] = {
      {"game save", [](LoadPageTest& t) { t.PutGameSave(); }, kLoadQ, none, {kLoading, kSaveRead, kLoaded}, true, false},
      {"no save, then one written", none, kNoSaveQ, [](LoadPageTest& t) { t.PutGameSave(); }, {kLoadQ}, false, false},
      {"damaged save",
       [](LoadPageTest& t) {
         t.PutGameSave();
         t.DamageSave();
       },
       kDamagedBox, none, {}, false, false},
      {"read I/O error", [](LoadPageTest& t) { t.PutGameSave(); }, kLoadQ,
       [](LoadPageTest&) { HostCardInjectResult(CARD_SLOT_A, HostCardCall::Read, CARD_RESULT_IO_ERROR, 1); },
       {kLoading, "gui card load \"details.kec\" status 5", kLoadFailedQ}, false, false},
      {"broken card",
       [](LoadPageTest& t) {
         t.PutGameSave();
         HostCardMarkBroken(CARD_SLOT_A);
       },
       kFormatQ2, none, {kFormatting2, kLoading, kNoSaveQ}, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    Read(inracecardtest::kPlayedStatus);
    status = CZMGameStatus::Get();
    ReadPages();
    const std::string played = StatusText();
    row.prepare(*this);
    // Changes since the save: an option and the record gone.
    status->laps = 2;
    delete status->FindByName(CMAVOString("BestLap"));
    status->unsavedChanges = 1;
    const std::string changed = StatusText();
    const std::vector<u8> before = row.formatted ? std::vector<u8>{} : CardBytes(kZMSaveFile);

    Choose("Load game");
    EXPECT_EQ(Asked(), std::vector<std::string>{row.first});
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
    EXPECT_EQ(std::string(load->loadName.c_str()), ZMLoad::kNoName);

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
    if (row.formatted) {
      EXPECT_EQ(Saves(), std::vector<std::string>{});
    } else {
      EXPECT_EQ(CardBytes(kZMSaveFile), before) << "the card file is untouched";
    }
  }
}

TEST_F(LoadPageTest, BackWaitsWhileLoadingAndTheFinalBoxLeavesOnce) {
  PutGameSave();
  ReadPages();
  Choose("Load game");
  Yes();
  Back();
  PageBack("load_icon");
  EXPECT_EQ(load->loadState, ZMLoad::kLoading);
  EXPECT_EQ(CurrentPageName(), "load_page_main");
  Step(1);
  EXPECT_EQ(Asked(), (std::vector<std::string>{kLoadQ, kLoading, kSaveRead, kLoaded}));
  // "no" only closes the box; CONTINUE is gone with it, back leaves.
  Yes();
  EXPECT_FALSE(BoxShown());
  EXPECT_EQ(load->idle, 0);
  PageBack("load_icon");
  Step(1);
  EXPECT_EQ(Asked(), std::vector<std::string>{kMenuShown});
  EXPECT_EQ(CurrentPageName(), "Ingame menu");
}

}  // namespace
