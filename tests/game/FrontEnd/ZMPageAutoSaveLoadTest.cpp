// The automatic load and save page over the real message box and card: each
// row prepares the card, starts a run (loading, or saving silently as the
// title and main menu pages do) and answers the boxes; the boxes in order,
// the card's saves, the unsaved-changes flag, the end of the run and the
// reset button's flag are checked.
#include <functional>

#include "game/FrontEnd/ZMPageFront.h"
#include "game/core/ZMDataList.h"
#include "tests/game/FrontEnd/frontend_card_pages.h"

namespace {

using frontendtest::CardPagesTest;

class AutoPageTest : public CardPagesTest {
 protected:
  void SetUp() override {
    CardPagesTest::SetUp();
    Read(R"(class CZMPageAutoSaveLoad { name "AutoSaveLoad" })");
    page = Named<CZMPageAutoSaveLoad>("AutoSaveLoad");
  }
  // Starts a run through the title page's hooks; a silent one as the title
  // does with unsaved changes (the flag cleared as the run starts).
  void StartRun(bool silent) {
    const ZMAutoSaveLoadHooks& hooks = ZMGetAutoSaveLoadHooks();
    if (silent) {
      hooks.setSaveSilently();
      status->unsavedChanges = 0;
    }
    hooks.start();
  }
  // Runs the actions: yes, no, other, back, fN (N frames), pull, insert,
  // silent (a new silent run).
  void Run(const std::string& actions) {
    std::size_t at = 0;
    while (at < actions.size()) {
      std::size_t end = actions.find(' ', at);
      if (end == std::string::npos) end = actions.size();
      const std::string word = actions.substr(at, end - at);
      at = end + 1;
      if (word == "yes") Yes();
      if (word == "no") No();
      if (word == "other") Other();
      if (word == "back") Back();
      if (word[0] == 'f') Step(std::stoi(word.substr(1)));
      if (word == "pull") HostCardRemove(CARD_SLOT_A);
      if (word == "insert") HostCardInsert(CARD_SLOT_A);
      if (word == "silent") StartRun(true);
    }
  }

  CZMPageAutoSaveLoad* page = nullptr;
};

const char* const kSaved = "gui card save \"details.kec\" status 0";
const char* const kLoaded = "gui card load \"details.kec\" status 0";

TEST_F(AutoPageTest, EveryCardEndsOnAnAnsweredBoxAndKeepsTheSave) {
  struct Row {
    const char* name;
    std::function<void(AutoPageTest&)> prepare;
    bool silent;
    const char* actions;
    std::vector<std::string> boxes;
    std::vector<std::string> saves;
    u32 unsaved;
    std::function<void(AutoPageTest&)> inject = nullptr;  // after the card's bytes are taken
  };
  const std::vector<std::string> game = {"ZarmindaleSave=details.kec"};
  auto saved = [](AutoPageTest& t) { t.PutGameSave(); };
  auto known = [](AutoPageTest& t) {
    t.PutGameSave();
    ZMSetSaveKnown(true);
  };
  const Row rows[] = {
      {"no card", [](AutoPageTest&) { HostCardRemove(CARD_SLOT_A); }, false, "yes no", {"titlem4", "titlem4"}, {}, 0},
      {"blank card", nullptr, false, "yes f101 no", {"titlem12", "titlem9", kSaved, "titlem11"}, game, 0},
      {"blank card declined", nullptr, false, "no", {"titlem12"}, {}, 0},
      {"good save", saved, false, "f101 no", {"titlem32", kLoaded, "titlem33"}, game, 0},
      {"damaged payload",
       [](AutoPageTest& t) {
         t.PutGameSave();
         t.DamageSave();
       },
       false,
       "f101 no f101",
       {"titlem32", "gui card load \"details.kec\" status 5", "title_DEVICE_FILE_CORRUPT", "titlem8", kSaved},
       game,
       0},
      {"other encoding",
       [](AutoPageTest&) { HostCardMarkOtherEncoding(CARD_SLOT_A); },
       false,
       "other f101 f101 no",
       {"title_DEVICE_WRONG_ENCODING", "titlem44", "titlem9", kSaved, "titlem11"},
       game,
       0},
      {"broken card",
       [](AutoPageTest&) { HostCardMarkBroken(CARD_SLOT_A); },
       false,
       "other f101 f101 no",
       {"title_DEVICE_CARD_BROKEN", "titlem44", "titlem9", kSaved, "titlem11"},
       game,
       0},
      {"broken card, continue",
       [](AutoPageTest&) { HostCardMarkBroken(CARD_SLOT_A); },
       false,
       "no",
       {"title_DEVICE_CARD_BROKEN"},
       {},
       0},
      {"other device",
       [](AutoPageTest&) { HostCardInsertOtherDevice(CARD_SLOT_A); },
       false,
       "no",
       {"title_DEVICE_WRONG_DEVICE"},
       {},
       0},
      {"mount I/O error",
       nullptr,
       false,
       "no",
       {"title_DEVICE_CARD_IOERROR"},
       {},
       0,
       [](AutoPageTest&) { HostCardInjectResult(CARD_SLOT_A, HostCardCall::Mount, CARD_RESULT_IO_ERROR, 1); }},
      // A failed mount is tried again at the retry: the card mounts and
      // the run goes on (here to the blank card's question).
      {"mount I/O error, retry",
       nullptr,
       false,
       "yes no",
       {"title_DEVICE_CARD_IOERROR", "titlem12"},
       {},
       0,
       [](AutoPageTest&) { HostCardInjectResult(CARD_SLOT_A, HostCardCall::Mount, CARD_RESULT_IO_ERROR, 1); }},
      {"full card", nullptr, false, "yes no", {"titlem1", "titlem1"}, {}, 0, [](AutoPageTest& t) { t.FillCard(); }},
      {"silent save of a known save", known, true, "f101", {"titlem8", kSaved}, game, 0},
      {"silent save, card pulled", known, true, "f50 pull f51 no insert", {"titlem8", "titlem4"}, game, 1},
      {"silent save, write pulled",
       [](AutoPageTest& t) {
         t.PutGameSave();
         ZMSetSaveKnown(true);
         HostCardPullDuringWrite(CARD_SLOT_A, 600);
       },
       true,
       "f101 no insert",
       {"titlem8", "gui card save \"details.kec\" status 4", "titlem7"},
       game,
       1},
      // Retry after a failed silent save saves again: the save on the card
      // is older than the player's changes and is never loaded over them.
      {"silent save, write pulled, retry",
       [](AutoPageTest& t) {
         t.PutGameSave();
         ZMSetSaveKnown(true);
         HostCardPullDuringWrite(CARD_SLOT_A, 600);
       },
       true,
       "f101 insert yes f101 no",
       {"titlem8", "gui card save \"details.kec\" status 4", "titlem7", "titlem8", kSaved, "titlem11"},
       game,
       0},
      {"silent save, card pulled, retry",
       known,
       true,
       "f50 pull f51 insert yes f101 no",
       {"titlem8", "titlem4", "titlem8", kSaved, "titlem11"},
       game,
       0},
      {"silent save over an unknown save, no", saved, true, "no", {"titlem10"}, game, 1},
      {"silent save over an unknown save, yes", saved, true, "yes f101", {"titlem10", "titlem8", kSaved}, game, 0},
      {"directory read failing",
       [](AutoPageTest& t) {
         t.PutGameSave();
         HostCardInjectResult(CARD_SLOT_A, HostCardCall::GetStatus, CARD_RESULT_IO_ERROR, 1);
       },
       false,
       "no",
       {"titlem31"},
       game,
       0},
      {"directory read failing in a silent save",
       [](AutoPageTest& t) {
         t.PutGameSave();
         ZMSetSaveKnown(true);
         HostCardInjectResult(CARD_SLOT_A, HostCardCall::GetStatus, CARD_RESULT_IO_ERROR, 1);
       },
       true,
       "no",
       {"titlem7"},
       game,
       1},
      {"back on an info box, then on a question",
       known,
       false,
       "back f101 back silent f101",
       {"titlem32", kLoaded, "titlem33", "titlem8", kSaved},
       game,
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    if (row.prepare) row.prepare(*this);
    const std::vector<u8> before = CardBytes(kZMSaveFile);
    if (row.inject) row.inject(*this);
    StartRun(row.silent);
    EXPECT_EQ(page->finished, 0u);
    Run(row.actions);
    HostCardClearInjections();
    EXPECT_EQ(Boxes(), row.boxes);
    EXPECT_EQ(page->finished, 1u);
    EXPECT_FALSE(BoxShown());
    EXPECT_EQ(StorageCardBusy.load(), 0u);
    EXPECT_EQ(status->unsavedChanges, row.unsaved);
    EXPECT_EQ(Saves(), row.saves);
    // The save on the card reads back, or it is the one there before.
    if (!row.saves.empty()) {
      device->FindSave(kZMSaveName);
      EXPECT_EQ(ZMCardReadSave(), u32(MAVO_STORAGE_OK));
      if (row.unsaved != 0) {
        EXPECT_EQ(CardBytes(kZMSaveFile), before);
      }
    }
  }
}

// A record line saved without its holder's name loads with the default
// record name; named lines keep theirs.
TEST_F(AutoPageTest, ARecordSavedWithoutANameLoadsWithTheDefaultName) {
  Read(R"(class CZMDataList { name "BestLap" datalist { 3101, "", 0, 2345  0, "Bram", 0, 2410 } })", status);
  PutGameSave();
  device->FindSave(kZMSaveName);
  ASSERT_EQ(ZMCardReadSave(), u32(MAVO_STORAGE_OK));
  CMAVOKel* table = CZMGameStatus::Get()->FindByName(CMAVOString("BestLap"));
  ASSERT_NE(table, nullptr);
  CMAVOKel* first = table->FindById(3101);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->name.c_str(), "MAVO");
  CMAVOKel* second = first->NextSiblingByClassId(CZMDataItem::ms_classId);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(second->name.c_str(), "Bram");
}

TEST_F(AutoPageTest, InfoBoxesStayAHundredFramesAndTheLoadBringsTheSavedStatus) {
  status->laps = 7;
  PutGameSave();
  status->laps = 3;
  StartRun(false);
  Step(100);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"titlem32"});
  EXPECT_EQ(status->laps, 3u);
  Step(1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{kLoaded, "titlem33"}));
  EXPECT_EQ(CZMGameStatus::Get()->laps, 7u);
  // A click before the answer texts exist, or with no run, changes nothing.
  No();
  EXPECT_EQ(page->finished, 1u);
  Yes();
  No();
  Step(200);
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
  EXPECT_EQ(page->finished, 1u);
}

// Every kept option goes to the card and comes back with the load; the rear
// view, the free-for-all tally and the game speed stay as they are.
TEST_F(AutoPageTest, TheLoadBringsBackEveryKeptOptionAndLeavesTheRest) {
  struct Values {
    u16 ghostCar, laps;
    u32 powerUps, soundStereo;
    f32 music, effects;
    u32 widescreen;
    f32 brightness;
    u16 layout;
    u32 vibration, warnings, autoSave, cheat, rearView;
    s8 tally;
    f32 speed;
  };
  auto put = [this](const Values& v) {
    status->ghostCar = v.ghostCar;
    status->laps = v.laps;
    status->powerUps = v.powerUps;
    status->soundStereo = v.soundStereo;
    status->musicVolume = v.music;
    status->effectsVolume = v.effects;
    status->widescreen = v.widescreen;
    status->brightness = v.brightness;
    status->padLayouts[2] = v.layout;
    status->vibration[1] = v.vibration;
    status->warnings = v.warnings;
    status->autoSave = v.autoSave;
    status->cheats[3] = v.cheat;
    status->rearView = v.rearView;
    status->freeForAllTally[5] = v.tally;
    status->speedFactor = v.speed;
  };
  const Values saved = {1, 9, 0, 0, 0.4f, 0.6f, 1, 0.5f, 2, 0, 0, 1, 1, 0, 3, 2.0f};
  const Values later = {0, 3, 1, 1, 0.9f, 0.1f, 0, 1.0f, 1, 1, 1, 0, 0, 1, 7, 1.0f};
  put(saved);
  PutGameSave();
  put(later);
  StartRun(false);
  Step(101);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"titlem32", kLoaded, "titlem33"}));
  const CZMGameStatus* s = CZMGameStatus::Get();
  EXPECT_EQ(s->ghostCar, saved.ghostCar);
  EXPECT_EQ(s->laps, saved.laps);
  EXPECT_EQ(s->powerUps, saved.powerUps);
  EXPECT_EQ(s->soundStereo, saved.soundStereo);
  EXPECT_FLOAT_EQ(s->musicVolume, saved.music);
  EXPECT_FLOAT_EQ(s->effectsVolume, saved.effects);
  EXPECT_EQ(s->widescreen, saved.widescreen);
  EXPECT_FLOAT_EQ(s->brightness, saved.brightness);
  EXPECT_EQ(s->padLayouts[2], saved.layout);
  EXPECT_EQ(s->vibration[1], saved.vibration);
  EXPECT_EQ(s->warnings, saved.warnings);
  EXPECT_EQ(s->autoSave, saved.autoSave);
  EXPECT_EQ(s->cheats[3], saved.cheat);
  EXPECT_EQ(s->rearView, later.rearView);
  EXPECT_EQ(s->freeForAllTally[5], later.tally);
  EXPECT_FLOAT_EQ(s->speedFactor, later.speed);
  No();
  EXPECT_EQ(page->finished, 1u);
}

TEST_F(AutoPageTest, TheTitleWaitsForTheRunAndAskedForTheSaveOnTheCard) {
  const ZMAutoSaveLoadHooks& hooks = ZMGetAutoSaveLoadHooks();
  EXPECT_TRUE(ZMAutoPageExists());
  EXPECT_FALSE(hooks.isSaveOnCard());
  PutGameSave();
  EXPECT_TRUE(hooks.isSaveOnCard());
  hooks.start();
  EXPECT_FALSE(ZMAutoPageFinished());
  HostCardRemove(CARD_SLOT_A);
  EXPECT_FALSE(hooks.isSaveOnCard());
  Step(101);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"titlem32", "titlem4"}));
  No();
  EXPECT_TRUE(ZMAutoPageFinished());
}

}  // namespace
