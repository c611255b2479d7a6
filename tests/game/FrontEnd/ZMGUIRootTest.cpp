// The front end's GUI root: the race definition it fills from the set-up
// (race type, laps, cars and drivers) over a fixture database, the set-up
// accessors, the game status's copies, the "remove_" objects, the pad and
// GUI events and the backdrop's easing.
#include "game/FrontEnd/ZMGUIRoot.h"

#include "engine/Controller/AMAVOPadManager.h"
#include "engine/Controller/MAVOPadEvent.h"
#include "engine/Controller/MAVOPadManagerConsole.h"
#include "engine/Game/MAVOGameParticleSys.h"
#include "engine/Game/mavogamecamera.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "game/FrontEnd/ZMContextFrontEnd.h"
#include "game/Race/ZMGameDef.h"
#include "game/VellHUD/ZMFadeEffect.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"
#include "tests/game/FrontEnd/frontend_test_support.h"

namespace {

using frontendtest::FrontEndTest;

// Box sets 1 and 2 with four differently named cars each; box set 3 with
// two names only (a car's name is its script).
const char* const kSetUpDatabase = R"(class CZMInfo{
  class CZMDataList{ name "boxsets"
    class CZMDataList{ id 1 datalist { 1, "", "a.kec" 2, "", "b.kec" 3, "", "c.kec" 4, "", "d.kec" } }
    class CZMDataList{ id 2 datalist { 1, "", "e.kec" 2, "", "f.kec" 3, "", "g.kec" 4, "", "h.kec" } }
    class CZMDataList{ id 3 datalist { 1, "", "x.kec" 2, "", "y.kec" 3, "", "x.kec" 4, "", "y.kec" } } }
}
class CZMGameStatus{ })";

// Gives each test a root made directly by class id under the holder, with no pages or pad events
// involved. The base set-up has to run first because the holder comes from it, and the database is
// read before the root is created, so the box sets are in place when a test fills a definition.
class GUIRootTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    Read(kSetUpDatabase);
    root = static_cast<CZMGUIRoot*>(CMAVOKelSystem::Get()->CreateObject(CZMGUIRoot::ms_classId, holder));
  }
  CZMGUIRoot* root = nullptr;
};

// Joins the definition's car or driver ids in slot order with single spaces, such as "11 12 13
// 14", so one string comparison checks the count, the order and the values. An empty definition
// gives an empty string.
std::string Ids(const CZMGameDef* d, bool drivers) {
  std::string out;
  for (u32 i = 0; i < d->GetCarCount(); ++i) {
    // The parentheses matter: + binds tighter than ?:, so without them the first id would be
    // replaced by the empty string and the result would stay empty for good.
    out += (out.empty() ? "" : " ") + std::to_string(drivers ? d->GetDriverId(i) : d->GetCarId(i));
  }
  return out;
}

// Runs one root through a table of set-ups, giving each row a fresh definition, and compares
// everything FillGameDef wrote with the row's expected values.
TEST_F(GUIRootTest, FillGameDefSetsTypeLapsCarsAndDrivers) {
  struct Case {
    const char* what;
    u32 mode;
    u16 lapsOption;
    // Shifts the driver ids that follow the players' own: with one player in modes 1 and 2,
    // voltage 3 gives 7 8 9 and voltage 6 gives 5 6 7. Mode 5 gives 2 3 4 even at voltage 3.
    u32 voltage;
    u32 players;
    // Indexed by player. Entries a row leaves out are zero by aggregate initialisation.
    u32 boxSets[4];
    u32 cars[4];
    // An empty list grows to four cars and one of six stays at six, while two cars with three
    // players become three. A time trial cuts four down to one.
    u32 carsBefore;  // entries the definition has before
    // The unchanged case passes only because a new definition's race type is 0.
    u32 raceType;    // 0: unchanged
    // The starting 8 is none of the lap counts the root writes here (3, 5 and 10), so an 8
    // afterwards shows that the laps were left alone.
    u32 laps;        // the definition starts with 8
    const char* carIds;
    // Players come first as 101, 102 and 103, followed by the ids of the remaining drivers.
    const char* driverIds;
  };
  // A car id is the box set times ten plus the car, so 23 is car 3 of box set 2. One player in
  // that car is followed by 24 and then, wrapping round, by 21 and 22. Two players in 14 and 21
  // have the free slots filled from their sets in turn: 11 follows 14 by wrapping, 22 follows 21.
  // In box set 3 the names repeat, yet the list is still filled, with 33 and 34.
  const Case cases[] = {
      {"arcade, laps option 0", 1, 0, 3, 1, {1}, {1}, 0, 2, 3, "11 12 13 14", "101 7 8 9"},
      {"arcade, laps option 1", 1, 1, 3, 1, {1}, {1}, 0, 2, 5, "11 12 13 14", "101 7 8 9"},
      {"arcade, laps option 2", 1, 2, 3, 1, {1}, {1}, 0, 2, 10, "11 12 13 14", "101 7 8 9"},
      {"arcade, laps option 7", 1, 7, 3, 1, {1}, {1}, 0, 2, 8, "11 12 13 14", "101 7 8 9"},
      {"championship", 2, 0, 6, 1, {1}, {1}, 0, 1, 8, "11 12 13 14", "101 5 6 7"},
      {"time trial: one car", 3, 0, 9, 1, {2}, {2}, 4, 3, 3, "22", "101"},
      {"special: drivers from 1", 5, 0, 3, 1, {1}, {1}, 0, 4, 8, "11 12 13 14", "101 2 3 4"},
      {"demo race", 8, 0, 0, 1, {1}, {1}, 0, 6, 3, "11 12 13 14", "101 4 5 6"},
      {"no mode", 0, 0, 0, 1, {1}, {1}, 0, 0, 8, "11 12 13 14", "101 4 5 6"},
      {"one player, box set 2, car 3", 2, 0, 3, 1, {2}, {3}, 0, 1, 8, "23 24 21 22", "101 7 8 9"},
      {"one player keeps a longer list", 2, 0, 3, 1, {2}, {4}, 6, 1, 8, "24 21 22 23 24 21", "101 7 8 9 10 11"},
      {"two players on one box set", 2, 0, 9, 2, {1, 1}, {1, 2}, 0, 1, 8, "11 12 13 14", "101 102 3 4"},
      {"two players, two box sets", 2, 0, 9, 2, {1, 2}, {4, 1}, 0, 1, 8, "14 21 11 22", "101 102 3 4"},
      {"two distinct names only", 2, 0, 9, 2, {3, 3}, {1, 2}, 0, 1, 8, "31 32 33 34", "101 102 3 4"},
      {"fewer cars than players", 2, 0, 9, 3, {1, 2, 1}, {1, 1, 2}, 2, 1, 8, "11 21 12", "101 102 103"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The laps option lives in the shared game status, not in the root, so it has to be set again
    // for each row.
    CZMGameStatus::Get()->laps = c.lapsOption;
    root->mode = c.mode;
    root->voltage = c.voltage;
    root->players = c.players;
    // Writes all four players, also those beyond the row's count, so that no choice from the
    // previous row remains in the shared root.
    for (u32 p = 0; p < 4; ++p) {
      root->SetPlayerBoxSet(p, c.boxSets[p]);
      root->SetPlayerCar(p, c.cars[p]);
    }
    auto* definition = static_cast<CZMGameDef*>(CMAVOKelSystem::Get()->CreateObject(CZMGameDef::ms_classId, holder));
    definition->SetLaps(8);
    definition->SetCarCount(c.carsBefore);
    ::testing::internal::CaptureStderr();
    root->FillGameDef(definition);
    // The capture must end on each row, since GoogleTest allows only one stderr capturer at a
    // time. The text is also printed if the box set check below fails.
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(definition->GetRaceType(), c.raceType);
    EXPECT_EQ(definition->GetLaps(), c.laps);
    EXPECT_EQ(Ids(definition, false), c.carIds);
    EXPECT_EQ(Ids(definition, true), c.driverIds);
    // Only the row with too few distinct names must produce a report, and the report has to name
    // the box set.
    if (c.boxSets[0] == 3) {
      EXPECT_NE(report.find("box set 3"), std::string::npos) << report;
    }
    delete definition;
  }
}

TEST_F(GUIRootTest, PlayersOutsideTheFourAreIgnoredAndTheStatusNamesItsCopies) {
  // Player 4 is the first index past the end and player 3, used below, the last valid one. A
  // stored 7 that could be read back would fail the checks for 0.
  root->SetPlayerBoxSet(4, 7);
  root->SetPlayerCar(9, 7);
  EXPECT_EQ(root->GetPlayerBoxSet(4), 0u);
  EXPECT_EQ(root->GetPlayerCar(9), 0u);
  root->SetPlayerCar(3, 2);
  EXPECT_EQ(root->GetPlayerCar(3), 2u);

  CZMGameStatus* status = CZMGameStatus::Get();
  ZMStatusSetup::SetLevel(status, 5);
  ZMStatusSetup::SetVoltage(status, 9);
  ZMStatusSetup::SetRaceVariant(status, 2);
  ZMStatusSetup::SetMode(status, 7);
  ZMStatusSetup::SetPlayers(status, 3);
  ZMStatusSetup::SetRaceNumber(status, 4);
  ZMStatusSetup::SetControlsPlayer(status, 2);
  // Mode, player count and race number share one byte array, at indices 0, 1 and 2, while the
  // other values have fields of their own. The three bytes get different values (7, 3, 4), so a
  // swapped index would show.
  EXPECT_EQ(status->championship, 5u);
  EXPECT_EQ(status->voltage, 9u);
  EXPECT_EQ(status->frontEndSetupWord, 2u);
  EXPECT_EQ(status->frontEndSetupBytes[0], 7);
  EXPECT_EQ(status->frontEndSetupBytes[1], 3);
  EXPECT_EQ(status->frontEndSetupBytes[2], 4);
  EXPECT_EQ(status->frontEndFlag, 2);
  EXPECT_EQ(ZMStatusSetup::Mode(status), 7u);
  // A null status is a permitted argument here and reads as player 0.
  EXPECT_EQ(ZMStatusSetup::ControlsPlayer(nullptr), 0u);
}

// Both "remove_" objects lose that name, but in different ways: the visible one with id 6 is
// deleted, while the hidden one with id 4 stays, is shown and has its name emptied. "kept" also
// has id 6, so the id alone does not cause a deletion.
TEST_F(GUIRootTest, RemoveMarkedObjectsAreDeletedOrRevealedAfterTheScript) {
  Read(R"(class CZMGUIRoot { name "Zarmin Gui Root"
            class CMAVOGUI { name "remove_" id 6 }
            class CMAVOGUI { name "remove_" id 4 visible 0 }
            class CMAVOGUI { name "kept" id 6 } })");
  auto* front = static_cast<CZMGUIRoot*>(holder->FindByName(CMAVOString("Zarmin Gui Root")));
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(holder->FindByName(CMAVOString("remove_")), nullptr);
  // The two left are "kept" and the revealed object.
  EXPECT_EQ(front->Count(), 2u);
  auto* revealed = static_cast<CMAVOGUI*>(front->FindById(4));
  ASSERT_NE(revealed, nullptr);
  EXPECT_EQ(revealed->name.Length(), 0u);
  EXPECT_TRUE(revealed->IsVisible());
}

}  // namespace

namespace {

// The front end's root with the backdrop icons and two pages, over the pad
// manager made at start-up with its idle pad in port 0.
class GUIRootEventTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    pads = CAMAVOPadManager::Find();
    ASSERT_NE(pads, nullptr);
    // The manager runs one update before the connection in port 0 is checked. A failed assertion
    // in SetUp keeps the test body from running.
    pads->RunStage1(MAVO_ALLSTAGES, 0);
    ASSERT_EQ(pads->IsPadConnected(0), 1);
    Read(R"(class CZMGUIRoot { name "Zarmin Gui Root"
              class CMAVOGUIAutoIcon { name "hugearc" colour 4, 1.0, 1.0, 1.0, 0.5 }
              class CMAVOGUIAutoIcon { name "grid" }
              class CMAVOGUIPageSwitch { name "fe pages"
                class CMAVOGUIPage { name "fe_a_page" class CMAVOGUI { name "race3" id 14003 } }
                class CMAVOGUIPage { name "fe_b_page" } } }
            class CMAVOKelScript { name "GuiDispatcherPlayer3" }
            class CMAVOKelScript { name "SomeDispatcher" })");
    root = static_cast<CZMGUIRoot*>(holder->FindByName(CMAVOString("Zarmin Gui Root")));
    ASSERT_NE(root, nullptr);
  }
  // A pad event of a mapping binding from the named dispatcher.
  int Pad(const char* dispatcher, u32 edge) {
    CMAVOPadEvent event;
    event.source = MAVO_PAD_SOURCE_MAPPING;
    event.edge = edge;
    // The root tells the player from the sender's name, so the event carries the dispatcher object
    // found under that name.
    event.sender = holder->FindByName(CMAVOString(dispatcher));
    // Hands the event straight to the root and returns its answer, which is 1 for a swallowed
    // event.
    return root->OnEvent(&event);
  }
  // Lets one item stand in for every button by changing its id before the click. The event is sent
  // to the item, not to the root, so the root's reaction also depends on the event reaching it
  // from there. The new id stays on the item afterwards.
  void Click(s32 id) {
    CMAVOGUI* item = Named("race3");
    item->id = id;
    CMAVOGUIEvent click(item, MAVO_GUI_CLICK);
    CMAVOGUI::SendEvent(item, item, &click);
  }
  void Show(const char* page) {
    const CMAVOString p(page);
    Named<CMAVOGUIPageSwitch>("fe pages")->SwitchTo(&p, nullptr);
  }
  f32 ArcAlpha() {
    NiColorRGBA colour;
    Named<CMAVOGUIAutoIcon>("hugearc")->GetColour(colour, 0);
    return colour.a;
  }

  CAMAVOPadManager* pads = nullptr;
  CZMGUIRoot* root = nullptr;
};

TEST_F(GUIRootEventTest, TheReleasingDispatcherNamesTheGUIPlayerOnceARootUpdateHasRun) {
  // The flag is static and may still be set from an earlier test, so it is cleared by hand. Until
  // a root update sets it, a release is swallowed but leaves the GUI player at 1.
  CZMGUIRoot::ms_updateRan = false;
  EXPECT_EQ(Pad("GuiDispatcherPlayer3", MAVO_PAD_EDGE_RELEASED), 1) << "swallowed";
  EXPECT_EQ(root->guiPlayer, 1u);
  root->RunStage1(MAVO_ALLSTAGES, 0);
  EXPECT_TRUE(CZMGUIRoot::ms_updateRan);
  Pad("GuiDispatcherPlayer3", MAVO_PAD_EDGE_PRESSED);
  EXPECT_EQ(root->guiPlayer, 1u) << "a press";
  Pad("GuiDispatcherPlayer3", MAVO_PAD_EDGE_RELEASED);
  EXPECT_EQ(root->guiPlayer, 3u);
  Pad("SomeDispatcher", MAVO_PAD_EDGE_RELEASED);
  EXPECT_EQ(root->guiPlayer, 3u) << "another dispatcher";
}

TEST_F(GUIRootEventTest, TheRaceButtonsSetTheRaceNumberAndCompleteTheSelection) {
  // Ids 14000 to 14006 give race numbers 0 to 6, so 14003 gives 3. The loop runs one further, to
  // 14007, which must change nothing.
  for (s32 id = 14000; id <= 14007; ++id) {
    SCOPED_TRACE(id);
    // 9 lies outside 0 to 6, so it can only remain if the click wrote no race number.
    root->raceNumber = 9;
    root->selectionComplete = 0;
    Click(id);
    EXPECT_EQ(root->raceNumber, id <= 14006 ? static_cast<u32>(id - 14000) : 9u);
    EXPECT_EQ(root->selectionComplete, id <= 14006 ? 1u : 0u);
  }
  // Frozen while the race is being started.
  Read(R"(class CZMContextFrontEnd { name "fading frontend" })");
  auto* context = Named<CZMContextFrontEnd>("fading frontend");
  ASSERT_NE(context, nullptr);
  // The state is set directly instead of being reached through a race start. The click on 14002
  // below would otherwise complete the selection, as the loop has shown.
  context->state = CZMContextFrontEnd::kStateFadingOut;
  root->selectionComplete = 0;
  Click(14002);
  EXPECT_EQ(root->selectionComplete, 0u);
  delete context;
}

TEST_F(GUIRootEventTest, WithoutAPadInPortZeroItIsAPlainRoot) {
  delete pads;
  ASSERT_EQ(CAMAVOPadManager::Find(), nullptr);
  // With the update flag set, the missing pad manager is the only thing left that can keep the GUI
  // player at 1. Likewise 14003 is an id that would complete the selection if a pad were there.
  CZMGUIRoot::ms_updateRan = true;
  EXPECT_EQ(Pad("GuiDispatcherPlayer3", MAVO_PAD_EDGE_RELEASED), 1);
  EXPECT_EQ(root->guiPlayer, 1u);
  Click(14003);
  EXPECT_EQ(root->selectionComplete, 0u);
  // The program's pad manager comes back for the other tests.
  CMAVOPadManagerConsole::Create(CMAVOKelSystem::Get()->root);
}

TEST_F(GUIRootEventTest, EveryPageShownAfterTheFirstFlashesAndTheBackdropEasesBack) {
  // Static as well, so it is cleared to make the next page count as the first one. That page
  // neither starts a fade nor touches the arc, whose alpha stays at the 0.5 from the script.
  CZMGUIRoot::ms_pageShown = false;
  CZMFadeEffect* fader = CZMFadeEffect::Get();
  // The fader is shared, and a zero duration ends any fade still running, which would otherwise
  // make the first IsFading check fail.
  fader->duration = 0.0f;
  Show("fe_a_page");
  EXPECT_FALSE(fader->IsFading()) << "the first page shown";
  EXPECT_EQ(ArcAlpha(), 0.5f);

  Show("fe_b_page");
  EXPECT_TRUE(fader->IsFading());
  EXPECT_EQ(fader->duration, 0.5f);
  // The alpha starts at 1 and changes by -1 over the half second, so a full white flash clears to
  // nothing.
  EXPECT_EQ(fader->fromAlpha, 1.0f);
  EXPECT_EQ(fader->deltaAlpha, -1.0f);
  EXPECT_EQ(fader->colour.r, 1.0f);
  EXPECT_EQ(fader->colour.g, 1.0f);
  EXPECT_EQ(fader->colour.b, 1.0f);
  auto* grid = Named<CMAVOGUIAutoIcon>("grid");
  EXPECT_EQ(grid->scale[0], 0.01f);
  EXPECT_EQ(grid->scale[1], 0.02f);
  EXPECT_EQ(ArcAlpha(), 8.0f);

  // Each update: the arc's alpha an eighth of the way to 0, the grid's
  // scale a sixteenth of the way to (0.5, 1.0).
  root->RunStage1(MAVO_ALLSTAGES, 0);
  // 8 less an eighth is 7, and 7 less an eighth is 6.125. Binary floats hold these values exactly,
  // so they are compared without a tolerance.
  EXPECT_EQ(ArcAlpha(), 7.0f);
  EXPECT_FLOAT_EQ(grid->scale[0], 0.01f + 0.49f * 0.0625f);
  EXPECT_FLOAT_EQ(grid->scale[1], 0.02f + 0.98f * 0.0625f);
  root->RunStage1(MAVO_ALLSTAGES, 0);
  EXPECT_EQ(ArcAlpha(), 6.125f);
  // Ends the fade so that the shared fader does not carry it into later tests.
  fader->duration = 0.0f;
}

TEST_F(GUIRootEventTest, TheColourCycleTimerStepsTheSchemeEverySixSeconds) {
  CZMGUIRoot::ms_cycleTimer = 0.05f;
  CZMGUIRoot::ms_cycleScheme = 3;
  root->RunStage1(MAVO_ALLSTAGES, 0);  // frame time 0.1
  // 0.05 less the frame time of 0.1 falls below zero, and the timer restarts at exactly 6 without
  // carrying over the missing 0.05. Scheme 3 is the last, so the step wraps to 0.
  EXPECT_EQ(CZMGUIRoot::ms_cycleTimer, 6.0f);
  EXPECT_EQ(CZMGUIRoot::ms_cycleScheme, 0u);
  root->RunStage1(MAVO_ALLSTAGES, 0);
  EXPECT_FLOAT_EQ(CZMGUIRoot::ms_cycleTimer, 5.9f);
  EXPECT_EQ(CZMGUIRoot::ms_cycleScheme, 0u);
}

struct ColourCycleCase {
  const char* what;
  const char* backdrop;  // objects under a world object with a node
  // Whether the colours are expected to change. It takes both the camera and an object named
  // "Sparks": with the camera alone, even the camera's background stays as it was.
  bool written;
};

TEST_F(GUIRootEventTest, TheColourCycleColoursTheBackdropCameraAndItsSparks) {
  const ColourCycleCase cases[] = {
      {"camera and sparks",
       R"(class CMAVOGameCamera { name "velcam3" } class CMAVOGameParticleSys { name "Sparks" particles 4 })", true},
      {"camera only",
       R"(class CMAVOGameCamera { name "velcam3" } class CMAVOGameParticleSys { name "Other" particles 4 })", false},
  };
  for (const ColourCycleCase& c : cases) {
    // Everything goes under one parent named "backdrop", so that a single delete at the end of the
    // row removes it all.
    Read(std::string(R"(class CMAVOKelGame { name "backdrop" node )") + c.backdrop + " }");
    auto* camera = Named<CMAVOGameCamera>("velcam3");
    ASSERT_NE(camera, nullptr) << c.what;
    CMAVOGameParticleSys* sparks = Named<CMAVOGameParticleSys>("Sparks");
    // Half way through scheme 0: frame time 0.1 leaves 3 s of its six.
    CZMGUIRoot::ms_cycleTimer = 3.1f;
    // Set again on each row because timer and scheme are static and the previous row's update has
    // moved the timer on.
    CZMGUIRoot::ms_cycleScheme = 0;
    root->RunStage1(MAVO_ALLSTAGES, 0);
    const NiColor& background = camera->GetBackground();
    if (c.written) {
      ASSERT_NE(sparks, nullptr);
      EXPECT_NEAR(background.r, 0.25f, 1e-5f);
      EXPECT_NEAR(background.g, 0.0f, 1e-5f);
      EXPECT_NEAR(background.b, 0.25f, 1e-5f);
      EXPECT_NEAR(sparks->middleColour.r, 0.7f, 1e-5f);
      EXPECT_NEAR(sparks->middleColour.g, 0.2f, 1e-5f);
      EXPECT_NEAR(sparks->middleColour.b, 0.5f, 1e-5f);
      EXPECT_NEAR(sparks->middleColour.a, 0.15f, 1e-5f);
      EXPECT_NEAR(sparks->startColour.r, 0.9f, 1e-5f);
      EXPECT_NEAR(sparks->endColour.b, 0.5f, 1e-5f);
    } else {
      EXPECT_EQ(background.r, 0.0f) << c.what;
      EXPECT_EQ(background.b, 0.0f) << c.what;
    }
    // Without this the second row could still find the first row's "Sparks" by name and would no
    // longer test a camera on its own.
    delete Named<CMAVOKel>("backdrop");
  }
}

}  // namespace
