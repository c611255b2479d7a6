/*
 * Checks how a race definition is read from script text, how its getters turn ids into names, and
 * how copying and resizing treat its car list. Tests read a body through ReadDef, which also
 * proves that the reader got to the end, and compare the car list as one string built by Entries.
 * A room, track, car or driver can be given by id or by name, and much of what is checked is which
 * of the two counts.
 */
#include <functional>
#include <string>

#include "game/Race/ZMGameDef.h"
#include "tests/game/core/raceflow_test_support.h"

namespace {

using raceflowtest::ErrorLog;
using raceflowtest::RaceFlowTest;
using raceflowtest::Reported;
using raceflowtest::Text;

class ZMGameDefTest : public RaceFlowTest {
 protected:
  // The name is appended after the body as an end mark: it is only set if the reader got through
  // everything before it, even where the body has an error in it.
  CZMGameDef* ReadDef(const std::string& body) {
    CZMGameDef* def = Make<CZMGameDef>();
    Read(body + " name \"after\"", def);
    EXPECT_EQ(Text(def->name), "after") << "the reader stopped inside " << body;
    return def;
  }
  // The entries as stored: "name/id name/id" per entry, joined by "|".
  static std::string Entries(const CZMGameDef* def) {
    // Reads the stored fields directly, not the getters, so an id shows as a number without a
    // database lookup. The entry 12, 101 gives "/12 /101", and the names "a", "b" give "a/0 b/0".
    std::string out;
    for (u32 i = 0; i < def->GetCarCount(); ++i) {
      if (i != 0) out += "|";
      out += Text(def->carNames[i]) + "/" + std::to_string(def->carIds[i]) + " " + Text(def->driverNames[i]) + "/" +
             std::to_string(def->driverIds[i]);
    }
    return out;
  }
};

TEST_F(ZMGameDefTest, Keywords) {
  // Builds a list of 101 entries to show that it may grow past 100. The last one has i = 101, so
  // car 10 + 101 % 10 = 11 and driver 101, found at index 100.
  std::string manyCars = "cars {";
  for (int i = 1; i <= 101; ++i) manyCars += " " + std::to_string(10 + i % 10) + ", " + std::to_string(i);
  manyCars += " }";
  struct Case {
    std::string body;
    std::function<void(CZMGameDef*)> check;
    // Null means that reading must report nothing at all.
    const char* error;
  };
  const Case cases[] = {
      {"room 3",
       [](CZMGameDef* d) {
         EXPECT_EQ(d->roomId, 3u);
         EXPECT_EQ(Text(d->roomName), "");
       },
       nullptr},
      {"room \"a\"",
       [](CZMGameDef* d) {
         EXPECT_EQ(d->roomId, 0u);
         EXPECT_EQ(Text(d->roomName), "a");
       },
       nullptr},
      {"room \"a\" room 2 + 2",  // an id clears the name
       [](CZMGameDef* d) {
         EXPECT_EQ(d->roomId, 4u);
         EXPECT_EQ(Text(d->roomName), "");
       },
       nullptr},
      {"track \"defs\", 203",
       [](CZMGameDef* d) {
         EXPECT_EQ(Text(d->trackDefName), "defs");
         EXPECT_EQ(d->trackDefId, 0u);
         EXPECT_EQ(Text(d->trackName), "");
         EXPECT_EQ(d->trackId, 203u);
       },
       nullptr},
      {"cars { \"a\", \"b\" 12, 101 }", [](CZMGameDef* d) { EXPECT_EQ(Entries(d), "a/0 b/0|/12 /101"); }, nullptr},
      {"cars \"a\", \"b\"", [](CZMGameDef* d) { EXPECT_EQ(d->GetCarCount(), 0u); }, "Missing open brace"},
      {"cars { \"a\" \"b\" 3, 4 }", [](CZMGameDef* d) { EXPECT_EQ(Entries(d), "a/0 b/0|/3 /4"); }, "No comma"},
      {manyCars,
       [](CZMGameDef* d) {
         ASSERT_EQ(d->GetCarCount(), 101u);
         EXPECT_EQ(d->GetCarId(100), 11u);
         EXPECT_EQ(d->GetDriverId(100), 101u);
       },
       nullptr},
      {"laps 5 racetype racetype_freeforall",
       [](CZMGameDef* d) {
         EXPECT_EQ(d->GetLaps(), 5u);
         EXPECT_EQ(d->GetRaceType(), 11u);
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // New for each case and made before the read, so it holds that case's errors only.
    ErrorLog log;
    CZMGameDef* def = ReadDef(c.body);
    c.check(def);
    if (c.error != nullptr) {
      EXPECT_TRUE(Reported(log, c.error));
    } else {
      // The streamed text is evaluated only when the check fails, so front() is not called on an
      // empty list.
      EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    }
    delete def;
  }
}

TEST_F(ZMGameDefTest, NewDefinitionDefaults) {
  CZMGameDef* def = Make<CZMGameDef>();
  EXPECT_EQ(def->GetLaps(), 3u);
  EXPECT_EQ(def->GetRaceType(), 0u);
  EXPECT_EQ(def->GetCarCount(), 0u);
  EXPECT_EQ(def->GetEnableStage(), 0u);
}

TEST_F(ZMGameDefTest, GettersResolveIdsThroughTheDatabase) {
  Read(R"(class CZMInfo{
            class CZMDataList{ name "rooms" datalist { 3, "Kitchen" } }
            class CZMDataList{ name "tracks" datalist { 302, "Loop" } }
            class CZMDataList{ name "trackdefs" datalist { 7, "Standard" } }
            class CZMDataList{ name "drivers" datalist { 101, "Ace" } }
            class CZMDataList{ name "boxsets"
              class CZMDataList{ id 1 datalist { 2, "c12", "cars\c12.kec" } } } })");
  // Three kinds of entry: ids the database holds, names only, and ids it does not hold. Car 12 is
  // found as entry 2 of box set 1, which leads to the file c12.kec.
  CZMGameDef* def = ReadDef(R"(room 3 track 7, 302 cars { 12, 101 "own.kec", "me.kec" 19, 55 })");
  EXPECT_EQ(Text(def->GetRoomName()), "Kitchen");
  EXPECT_EQ(Text(def->GetTrackName()), "Loop");
  EXPECT_EQ(Text(def->GetTrackDefName()), "Standard");
  EXPECT_EQ(Text(def->GetCarName(0)), "cars\\c12.kec");
  EXPECT_EQ(Text(def->GetDriverName(0)), "Ace");
  // Id 0: the stored names.
  EXPECT_EQ(Text(def->GetCarName(1)), "own.kec");
  EXPECT_EQ(Text(def->GetDriverName(1)), "me.kec");
  EXPECT_EQ(def->GetCarId(1), 0u);
  // Ids the database does not hold.
  EXPECT_EQ(Text(def->GetCarName(2)), "");
  EXPECT_EQ(Text(def->GetDriverName(2)), "");
  // The database only has room 3, so an unknown id gives an empty name and not the earlier
  // "Kitchen".
  def->SetRoomId(9);
  EXPECT_EQ(Text(def->GetRoomName()), "");
  // A name set after a track id wins.
  def->SetTrackName(CMAVOString("mine.kec"));
  EXPECT_EQ(def->GetTrackId(), 0u);
  EXPECT_EQ(Text(def->GetTrackName()), "mine.kec");
}

TEST_F(ZMGameDefTest, CopyKeepsItsValuesWhenTheSourceChanges) {
  CZMGameDef* source = ReadDef(R"(id 12 room "r" track 4, "t" laps 7 racetype 3 cars { 12, 101 "a", "b" })");
  CZMGameDef* copy = Make<CZMGameDef>();
  copy->CopyFrom(source);
  // Copying from null must leave the values of the first copy as they are.
  copy->CopyFrom(nullptr);
  // Resizing throws away the source's entries, so the copy passes only if it has lists of its own.
  // The other changes check the same for plain values and the room name.
  source->SetCarCount(1);
  source->SetLaps(1);
  source->SetRoomName(CMAVOString("changed"));
  source->id = 1;
  EXPECT_EQ(copy->id, 12);
  EXPECT_EQ(Text(copy->name), "after");
  EXPECT_EQ(Text(copy->roomName), "r");
  EXPECT_EQ(copy->GetTrackDefId(), 4u);
  EXPECT_EQ(Text(copy->trackName), "t");
  EXPECT_EQ(copy->GetLaps(), 7u);
  EXPECT_EQ(copy->GetRaceType(), 3u);
  EXPECT_EQ(Entries(copy), "/12 /101|a/0 b/0");
}

// The same count, 2, leaves the entries alone, while 3 starts with three empty ones and does not
// keep the first two. A caller therefore has to set the count before filling in ids, the last
// valid index being count - 1.
TEST_F(ZMGameDefTest, SetCarCountKeepsEntriesOnlyForTheSameCount) {
  CZMGameDef* def = ReadDef("cars { 12, 101 13, 102 }");
  def->SetCarCount(2);
  EXPECT_EQ(Entries(def), "/12 /101|/13 /102");
  def->SetCarCount(3);
  EXPECT_EQ(Entries(def), "/0 /0|/0 /0|/0 /0");
  def->SetCarId(2, 23);
  def->SetDriverId(2, 104);
  def->SetCarId(3, 99);  // past the count: nothing
  EXPECT_EQ(Entries(def), "/0 /0|/0 /0|/23 /104");
}

}  // namespace
