/*
 * Reads a small script database through the game's script reader and checks what the static
 * CZMInfo queries answer from it. The fixture loads the database and a status object before each
 * test and puts the status at voltage 3. The tests then record places or cheats in that status,
 * and the lock rules weigh them against the lists of the database. The next-room and picture
 * queries build on the same locks, so changing one number in the database text can move results in
 * several tests. Records have to be made before the query, and a case that needs an empty history
 * deletes the status and reads a new one.
 */
#include <functional>
#include <string>

#include "engine/Game/mavokelgame.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/Token/MAVOTokenManager.h"
#include "game/Race/ZMGameDef.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/game/core/raceflow_test_support.h"

namespace {

using raceflowtest::ErrorLog;
using raceflowtest::RaceFlowTest;
using raceflowtest::Text;

// The database content of the tests. Box set 1 has cars 1 and 2, box set 2
// cars 1 to 4; rooms 2 and 4 open voltage 3, rooms 1 and 3 voltage 6 (no
// closing 0), room 5 voltage 9; room 7 is in the lock list of voltage 3.
const char* const kDatabase = R"(class CZMInfo{
  class CZMDataList{ name "boxsets"
    class CZMDataList{ id 1 datalist { 1, "c11", "cars\c11.kec" 2, "c12", "cars\c12.kec" } }
    class CZMDataList{ id 2 datalist { 1, "", "cars\c21.kec" 2, "", "" 3, "c23", "cars\c23.kec" 4, "", "x" } } }
  class CZMDataList{ name "drivers" datalist { 101, "Ace" 102, "Bo" } }
  class CZMDataList{ name "startgrid" datalist { 1, "", 2, 12.5 } }
  class CZMDataList{ name "trackcarwinlist" datalist {
      11, "", 1, 2, 3, 3, "win11.tga"
      12, "", 2, 4, 2, 6, "win12.tga"
      21, "", 1, 3, 2, 3, "win21.tga"
      22, "", 1, 3, 3, 3, "win22.tga"
      23, "", 1, 3, 4, 3, "win23.tga"
      24, "", 3, 1, 1, 14, "win24.tga" } }
  class CZMDataList{ name "roomvoltagelocklist" datalist { 3, "", 7 6, "", 8 } }
  class CZMDataList{ name "roomvoltagelevelorder" datalist { 3, "", 2, 4, 0 6, "", 1, 3 9, "", 5 } }
  class CZMDataList{ name "roomlist" datalist { 2, "", "kit1.tga", "kit2.tga" 4, "" 7, "", "den.tga" } }
  class CZMDataList{ name "rooms" datalist { 2, "Kitchen" 4, "Den" } }
  class CZMDataList{ name "tracks" datalist { 202, "Loop", "loop1.tga", "loop2.tga", "loop3.tga" 203, "Eight" } }
  class CZMDataList{ name "trackdefs" datalist { 7, "Standard" } }
  class CZMChampionship{ id 6 class CZMGameDef{ id 1 laps 5 } class CZMGameDef{ id 2 } }
  class CZMChampionship{ id 2 class CZMGameDef{ id 1 } }
  class CZMSpecialRace{ id 13 class CZMGameDef{ id 1 racetype racetype_special } }
}
class CZMGameStatus{
  class CZMDataList{ name "completed championships" }
  class CZMDataList{ name "completed races" }
  class CZMDataList{ name "completed special" }
})";

class ZMInfoTest : public RaceFlowTest {
 protected:
  // The base class has to be set up first, because Read and the object tree it fills come from
  // there.
  void SetUp() override {
    RaceFlowTest::SetUp();
    // The log must exist before Read, so that script errors raised while the database loads end up
    // in its lines.
    ErrorLog log;
    Read(kDatabase);
    // GoogleTest evaluates the streamed message only when the check fails, so front() is not
    // called on an empty list.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    status = CZMGameStatus::Get();
    // Voltage 3 is the starting point of the lock cases. IsRoomInLockList takes no voltage, and
    // its answers for rooms 7 and 8 depend on this field.
    status->voltage = 3;
  }
  // Set once in SetUp. Deleting the status leaves this pointer dangling, so LockRules and NextRoom
  // go through CZMGameStatus::Get() for the object that replaces it.
  CZMGameStatus* status = nullptr;
};

TEST_F(ZMInfoTest, ContentQueries) {
  EXPECT_EQ(CZMInfo::GetBoxSetCount(), 2u);
  EXPECT_EQ(CZMInfo::GetBoxSetId(2), 2u);
  EXPECT_EQ(CZMInfo::GetBoxSetId(3), 0u);
  // Cars count by record, not by content: car 2 of box set 2 has two empty strings and is still
  // one of the four. An unknown box set gives 0.
  EXPECT_EQ(CZMInfo::GetCarCount(2), 4u);
  EXPECT_EQ(CZMInfo::GetCarCount(9), 0u);
  EXPECT_EQ(CZMInfo::GetCarIdInBoxSet(1, 2), 2u);
  EXPECT_EQ(CZMInfo::GetCarIdInBoxSet(1, 3), 0u);
  EXPECT_EQ(CZMInfo::GetCarIdInBoxSet(9, 1), 0u);
  EXPECT_EQ(Text(CZMInfo::GetCarName(1, 2)), "cars\\c12.kec");
  // The car id is ten times the box set plus the car, so 23 is car 3 of box set 2. The answer is
  // the script path, the second string of the record.
  EXPECT_EQ(Text(CZMInfo::GetCarNameById(23)), "cars\\c23.kec");
  EXPECT_EQ(CZMInfo::FindCar(1, 3), nullptr);
  EXPECT_EQ(Text(CZMInfo::GetDriverName(102)), "Bo");
  EXPECT_EQ(Text(CZMInfo::GetDriverName(103)), "");
  s32 lane = -1;
  f32 offset = -1.0f;
  // A grid place without a record returns 0 and must leave the caller's lane as it was, hence the
  // -1 set beforehand.
  EXPECT_EQ(CZMInfo::GetStartGrid(2, &lane, &offset), 0u);
  EXPECT_EQ(lane, -1);
  EXPECT_EQ(CZMInfo::GetStartGrid(1, &lane, &offset), 1u);
  EXPECT_EQ(lane, 2);
  EXPECT_EQ(offset, 12.5f);
  EXPECT_EQ(CZMInfo::GetChampionshipRaceCount(6), 2u);
  EXPECT_EQ(CZMInfo::GetChampionshipRaceCount(5), 0u);
  ASSERT_NE(CZMInfo::FindDataEntry(1), nullptr);
  // Three definitions in the database have id 1. The 5 laps show that the one under championship 6
  // was returned.
  EXPECT_EQ(CZMInfo::FindDataEntry(1)->GetLaps(), 5u);
  EXPECT_EQ(CZMInfo::FindChampionshipRace(2, 2), nullptr);
  ASSERT_NE(CZMInfo::FindSpecialRaceDef(13), nullptr);
  EXPECT_EQ(CZMInfo::FindSpecialRaceDef(13)->GetRaceType(), 4u);
  EXPECT_EQ(CZMInfo::FindSpecialRaceDef(11), nullptr);
  // The three rooms are the records of "roomlist" (2, 4 and 7); "rooms" holds only two names. The
  // track count of 4 does not follow "tracks" either, which has just 202 and 203 for room 2.
  EXPECT_EQ(CZMInfo::GetRoomCount(), 3u);
  EXPECT_EQ(CZMInfo::GetRoomTrackCount(2), 4u);
  EXPECT_EQ(CZMInfo::GetTrackId(2, 3), 3u);
  EXPECT_EQ(Text(CZMInfo::GetRoomName(4)), "Den");
  EXPECT_EQ(Text(CZMInfo::GetTrackName(202)), "Loop");
  EXPECT_EQ(Text(CZMInfo::GetTrackDefName(7)), "Standard");
  // Record 12 holds 2, 4, 2, 6. Swapping the first two arguments finds nothing and gives the text
  // "none", not an empty string.
  EXPECT_EQ(Text(CZMInfo::GetTrackCarWinner(2, 4, 6)), "win12.tga");
  EXPECT_EQ(Text(CZMInfo::GetTrackCarWinner(4, 2, 6)), "none");
  // The three answers are added so that one check covers them: a single locked entry would make
  // the sum nonzero.
  EXPECT_EQ(CZMInfo::IsEditorPieceLocked(3) + CZMInfo::IsEditorEventLocked(1) + CZMInfo::IsEditorEventTypeLocked(2),
            0u);
  EXPECT_EQ(CZMInfo::GetCheatFlag(), 0u);
  // The cheat flag is a keyword of the database object itself, so it is read into the existing
  // CZMInfo and turns the flag from 0 to 1.
  Read("g_cheat", CZMInfo::Get());
  EXPECT_EQ(CZMInfo::GetCheatFlag(), 1u);

  // From here no database exists. The queries must still answer, each with its own empty value: 0,
  // "", "none" or a null pointer.
  delete CZMInfo::Get();
  EXPECT_EQ(CZMInfo::GetBoxSetCount(), 0u);
  EXPECT_EQ(Text(CZMInfo::GetRoomName(4)), "");
  EXPECT_EQ(Text(CZMInfo::GetTrackCarWinner(2, 4, 6)), "none");
  EXPECT_EQ(CZMInfo::FindDataEntry(1), nullptr);
}

// Each case starts from an empty history at voltage 3, lets its setup record something and asks
// one rule; 1 means locked and 0 open.
TEST_F(ZMInfoTest, LockRules) {
  using Status = CZMGameStatus;
  struct Case {
    const char* label;
    std::function<void()> setup;
    std::function<u32()> query;
    u32 locked;
  };
  // Copies its arguments into the returned function, which runs long after this call has ended;
  // captured references would dangle. The cases fix two limits: place 3 or better in a
  // championship opens the next voltage, while the next room and the mode of that voltage need
  // place 1.
  auto champion = [](u32 room, u32 place, u32 voltage) {
    return [=] { Status::RecordChampionshipPlace(room, place, voltage); };
  };
  // Win list record 11 holds 1, 2, 3, 3: place 1 in room 2, track 3, at voltage 3. So best(2, 3,
  // 1, 3) opens car 1 of box set 1 and place 2 does not. A result in room 5, track 4 at voltage 9
  // opens that car too, even at place 6. Record 24 ends in 14 and opens once special race 14 is
  // completed.
  auto best = [](u32 room, u32 track, u32 place, u32 voltage) {
    return [=] { Status::RecordRaceResult(room, track, place, voltage); };
  };
  // Cheat 0 opens tracks, voltages, modes, rooms and cars, but not a room in the lock list. Cheat
  // 4 opens tracks and the listed room 7, but leaves voltage 6 locked.
  auto cheat = [](u32 n) { return [=] { Status::SetCheat(n, 1); }; };
  auto nothing = [] {};
  // A track after the first needs a place from 1 to 4 at the voltage asked for; no record reads as
  // place 0 and keeps it locked, as does place 5. Modes 1, 2 and 3 go with wins at voltages 3, 6
  // and 9, and such wins do not open modes 4 and 5. A box set is locked only while none of its
  // cars is open: winning room 3, track 3 frees car 2 and with it box set 2. Box set 1 is open
  // from the start, although its car 1 is locked.
  const Case cases[] = {
      {"track 1 is open", nothing, [] { return CZMInfo::IsTrackLocked(2, 1, 3); }, 0},
      {"track 2 without a place", nothing, [] { return CZMInfo::IsTrackLocked(2, 2, 3); }, 1},
      {"track 2 after place 4", best(2, 2, 4, 3), [] { return CZMInfo::IsTrackLocked(2, 2, 3); }, 0},
      {"track 2 after place 5", best(2, 2, 5, 3), [] { return CZMInfo::IsTrackLocked(2, 2, 3); }, 1},
      {"track 2 place at another voltage", best(2, 2, 1, 6), [] { return CZMInfo::IsTrackLocked(2, 2, 3); }, 1},
      {"track with cheat 4", cheat(4), [] { return CZMInfo::IsTrackLocked(2, 2, 3); }, 0},
      {"track with cheat 0", cheat(0), [] { return CZMInfo::IsTrackLocked(2, 2, 3); }, 0},
      {"voltage 3", nothing, [] { return CZMInfo::IsVoltageLocked(3); }, 0},
      {"voltage 6", nothing, [] { return CZMInfo::IsVoltageLocked(6); }, 1},
      {"voltage 6 after third", champion(2, 3, 3), [] { return CZMInfo::IsVoltageLocked(6); }, 0},
      {"voltage 6 after fourth", champion(2, 4, 3), [] { return CZMInfo::IsVoltageLocked(6); }, 1},
      {"voltage 6 with cheat 4", cheat(4), [] { return CZMInfo::IsVoltageLocked(6); }, 1},
      {"voltage 6 with cheat 0", cheat(0), [] { return CZMInfo::IsVoltageLocked(6); }, 0},
      {"voltage 9 after first at 6", champion(1, 1, 6), [] { return CZMInfo::IsVoltageLocked(9); }, 0},
      {"voltage 5", champion(2, 1, 3), [] { return CZMInfo::IsVoltageLocked(5); }, 1},
      {"mode 1", champion(2, 2, 3), [] { return CZMInfo::IsModeLocked(1); }, 1},
      {"mode 1 after a win", champion(2, 1, 3), [] { return CZMInfo::IsModeLocked(1); }, 0},
      {"mode 2 after a win", champion(1, 1, 6), [] { return CZMInfo::IsModeLocked(2); }, 0},
      {"mode 3 after a win", champion(5, 1, 9), [] { return CZMInfo::IsModeLocked(3); }, 0},
      {"mode 4", champion(1, 1, 6), [] { return CZMInfo::IsModeLocked(4); }, 1},
      {"mode 5", champion(5, 1, 9), [] { return CZMInfo::IsModeLocked(5); }, 1},
      {"mode 5 with cheat 0", cheat(0), [] { return CZMInfo::IsModeLocked(5); }, 0},
      {"first room of the voltage", nothing, [] { return CZMInfo::IsRoomVoltageLocked(2, 3); }, 0},
      {"second room", nothing, [] { return CZMInfo::IsRoomVoltageLocked(4, 3); }, 1},
      {"second room after a win", champion(2, 1, 3), [] { return CZMInfo::IsRoomVoltageLocked(4, 3); }, 0},
      {"second room after second", champion(2, 2, 3), [] { return CZMInfo::IsRoomVoltageLocked(4, 3); }, 1},
      {"second room with cheat 0", cheat(0), [] { return CZMInfo::IsRoomVoltageLocked(4, 3); }, 0},
      {"room in the lock list", nothing, [] { return CZMInfo::IsRoomInLockList(7); }, 1},
      {"room in the lock list, cheat 0", cheat(0), [] { return CZMInfo::IsRoomVoltageLocked(7, 3); }, 1},
      {"room in the lock list, cheat 4", cheat(4), [] { return CZMInfo::IsRoomVoltageLocked(7, 3); }, 0},
      {"lock list of another voltage", nothing, [] { return CZMInfo::IsRoomInLockList(8); }, 0},
      {"last room of an order without its closing 0",
       [] {
         // Replaces the 3 set by the loop. Order 6 is 1, 3, so the win in room 1 opens room 3, the
         // last number of its record.
         Status::Get()->voltage = 6;
         Status::RecordChampionshipPlace(1, 1, 6);
       },
       [] { return CZMInfo::IsRoomVoltageLocked(3, 6); }, 0},
      {"room past the end of an order without its closing 0",
       [] {
         // In the list, order 6 is followed directly by the id 9 of the next record. A search
         // running past the record would take 9 for the room after 3 and, with room 3 won, call it
         // open.
         Status::Get()->voltage = 6;
         Status::RecordChampionshipPlace(3, 1, 6);
       },
       [] { return CZMInfo::IsRoomVoltageLocked(9, 6); }, 1},
      {"voltage without a level order", [] { Status::Get()->voltage = 12; },
       [] { return CZMInfo::IsRoomVoltageLocked(2, 12); }, 1},
      {"car without its place", nothing, [] { return CZMInfo::IsCarLocked(1, 1); }, 1},
      {"car after its place", best(2, 3, 1, 3), [] { return CZMInfo::IsCarLocked(1, 1); }, 0},
      {"car after a worse place", best(2, 3, 2, 3), [] { return CZMInfo::IsCarLocked(1, 1); }, 1},
      {"car without a record", nothing, [] { return CZMInfo::IsCarLocked(1, 4); }, 0},
      {"car after the last race", best(5, 4, 6, 9), [] { return CZMInfo::IsCarLocked(1, 1); }, 0},
      {"car with cheat 0", cheat(0), [] { return CZMInfo::IsCarLocked(1, 1); }, 0},
      {"car of a special race", nothing, [] { return CZMInfo::IsCarLocked(2, 4); }, 1},
      {"car of a completed special race", [] { Status::RecordSpecialCompleted(14); },
       [] { return CZMInfo::IsCarLocked(2, 4); }, 0},
      {"box set with every car locked", nothing, [] { return CZMInfo::IsBoxSetLocked(2); }, 1},
      {"box set with one car open", best(3, 3, 1, 3), [] { return CZMInfo::IsBoxSetLocked(2); }, 0},
      {"box set with cars without records", nothing, [] { return CZMInfo::IsBoxSetLocked(1); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Places and cheats live in the status, so without a new one a case would inherit the results
    // of those before it.
    delete CZMGameStatus::Get();
    Read(R"(class CZMGameStatus{ class CZMDataList{ name "completed championships" }
              class CZMDataList{ name "completed races" } class CZMDataList{ name "completed special" } })");
    // Must come before setup, because some setups choose another voltage.
    CZMGameStatus::Get()->voltage = 3;
    c.setup();
    EXPECT_EQ(c.query(), c.locked);
  }
  // Without the lists (or without a status) nothing is recorded and the
  // rules answer from places of 0.
  delete CZMGameStatus::Get();
  EXPECT_EQ(CZMInfo::IsTrackLocked(2, 2, 3), 1u);
  EXPECT_EQ(CZMInfo::IsVoltageLocked(6), 1u);
}

// GetNextRoom takes the voltage by reference: it returns the room to play next, or 0 if there is
// none, and raises the voltage only when the way leads into the next one.
TEST_F(ZMInfoTest, NextRoom) {
  struct Case {
    const char* label;
    std::function<void()> setup;
    u32 room;
    u32 voltage;
    u32 next;
    u32 voltageAfter;
  };
  auto champion = [](u32 room, u32 place, u32 voltage) {
    return [=] { CZMGameStatus::RecordChampionshipPlace(room, place, voltage); };
  };
  // After room 4, the last of voltage 3, second place in room 2 is enough to open voltage 6, so
  // the answer is its first room, 1, and the voltage becomes 6. Going from room 2 to room 4 takes
  // a win.
  const Case cases[] = {
      {"next room locked", [] {}, 2, 3, 0, 3},
      {"next room open", champion(2, 1, 3), 2, 3, 4, 3},
      {"last room, next voltage locked", [] {}, 4, 3, 0, 3},
      {"last room, next voltage open", champion(2, 2, 3), 4, 3, 1, 6},
      // Voltage 6 ends at the end of its record, without a 0.
      {"last room without the closing 0", champion(1, 1, 6), 3, 6, 5, 9},
      {"room not in the order", [] {}, 8, 3, 0, 3},
      {"last voltage", [] {}, 5, 9, 0, 9},
      {"voltage without an order", [] {}, 2, 12, 0, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    delete CZMGameStatus::Get();
    Read(R"(class CZMGameStatus{ class CZMDataList{ name "completed championships" } })");
    CZMGameStatus::Get()->voltage = c.voltage;
    c.setup();
    // A copy, since the call may change it and the case table is const.
    u32 voltage = c.voltage;
    EXPECT_EQ(CZMInfo::GetNextRoom(c.room, voltage), c.next);
    EXPECT_EQ(voltage, c.voltageAfter);
  }
}

TEST_F(ZMInfoTest, PicturesCycleAndLockedEntriesWithoutPicturesShowThePadlock) {
  const std::string folder = "DATA\\GUI\\Image\\";
  const std::string padlock = folder + "PADLOCK.TGA";
  EXPECT_EQ(Text(CZMInfo::GetRoomImage(2, 0)), folder + "kit1.tga");
  // The picture number wraps around the pictures of the record: 3 modulo 2 is 1, the second
  // picture. For the track below, 4 modulo 3 gives 1 and so loop2.tga, found under id 202, room 2
  // times 100 plus track 2.
  EXPECT_EQ(Text(CZMInfo::GetRoomImage(2, 3)), folder + "kit2.tga");
  EXPECT_EQ(Text(CZMInfo::GetRoomImage(4, 1)), padlock);             // locked, no pictures
  EXPECT_EQ(Text(CZMInfo::GetRoomImage(7, 1)), folder + "den.tga");  // locked, with pictures
  EXPECT_EQ(Text(CZMInfo::GetTrackImage(2, 2, 4)), folder + "loop2.tga");
  EXPECT_EQ(Text(CZMInfo::GetTrackImage(2, 3, 0)), padlock);
  EXPECT_EQ(Text(CZMInfo::GetTrackImage(2, 1, 0)), "");  // open, no record
  // The win in room 2 opens room 4, which removes the padlock but gives it no picture.
  CZMGameStatus::RecordChampionshipPlace(2, 1, 3);
  EXPECT_EQ(Text(CZMInfo::GetRoomImage(4, 1)), "");  // open, no pictures
}

TEST_F(ZMInfoTest, FindResCarFindsTheArenaByBoxSetAndCar) {
  // Without a resource manager the search answers null.
  EXPECT_EQ(CZMInfo::FindResCar(1, 2), nullptr);
  CMAVOKel* manager = Make<CMAVOResourceManager>();
  Read(R"(class CMAVOResourceArena{ name "rescar12" } class CMAVOResourceArena{ name "rescar21" })");
  CMAVOResourceArena* arena = CZMInfo::FindResCar(1, 2);
  ASSERT_NE(arena, nullptr);
  EXPECT_EQ(Text(arena->name), "rescar12");
  // The name is "rescar" followed by box set and car, so this asks for "rescar11"; neither arena
  // that was read may pass for it.
  EXPECT_EQ(CZMInfo::FindResCar(1, 1), nullptr);
  delete manager;
}

// The probe script creates a differently named child under each constant, so the children left
// behind tell which constant was defined when it ran.
TEST_F(ZMInfoTest, CarScriptsSeeTheirModeConstantOnlyWhileTheyRun) {
  DiscRoot disc;
  const char* const probe = R"(
      ifdef initkec class CMAVOKelScript{ name "init seen" } endif
      ifdef carmodelonly class CMAVOKelScript{ name "model seen" } endif)";
  disc.Write("cars/c11.kec", probe);
  disc.Write("cars/c23.kec", probe);
  // Runs the car scripts with initkec defined and the database as parent. Only two of the listed
  // scripts exist on the disc, and the others must not stop the run.
  CZMInfo::InitBoxSets();
  CZMInfo* database = CZMInfo::Get();
  u32 initSeen = 0;
  // Counted by hand, because a search by name would not show that both scripts ran.
  for (CMAVOKel* child = database->First(); child != nullptr; child = database->Next(child)) {
    if (child->name == CMAVOString("init seen")) ++initSeen;
  }
  EXPECT_EQ(initSeen, 2u);  // box set 1 car 1 and box set 2 car 3
  EXPECT_EQ(database->FindChildByName(CMAVOString("model seen")), nullptr);

  CMAVOKelGame* car = Make<CMAVOKelGame>();
  NiAVObject* node = CZMInfo::LoadCarModel(2, 3, car);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node, car->GetNode());
  EXPECT_NE(car->FindChildByName(CMAVOString("model seen")), nullptr);
  EXPECT_EQ(car->FindChildByName(CMAVOString("init seen")), nullptr);
  // Both constants must be back at 0, or a script read later would take the wrong branch.
  EXPECT_EQ(CMAVOTokenManager::Get()->GetValue(CMAVOString("initkec")), 0u);
  EXPECT_EQ(CMAVOTokenManager::Get()->GetValue(CMAVOString("carmodelonly")), 0u);

  // Not a world object: nothing runs.
  CMAVOKel* plain = CMAVOKelScript::Create(top);
  EXPECT_EQ(CZMInfo::LoadCarModel(2, 3, plain), nullptr);
  EXPECT_EQ(plain->Count(), 0u);
}

}  // namespace
