/*
 * Covers CZMGameStatus, the single object that holds options, cheats, unlock level and race
 * progress, and the save text it is written to and read from. Progress lives in three child lists
 * found by name; the static Record calls write to them and the Get calls read them, both through
 * the current status. Much of the file is about that status being unique: a script block reuses
 * it, and a newly constructed one takes over from it and deletes it. The remaining tests cover
 * what a save may contain, the heap the status is made on, and the language switch, which replaces
 * the string manager below the root.
 */
#include <functional>
#include <string>
#include <vector>

#include "engine/Gui/MAVOGUIText.h"
#include "engine/Mem/MAVOHeapCreator.h"
#include "game/core/ZMRaceRuleBase.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/game/core/raceflow_test_support.h"

namespace {

using raceflowtest::ErrorLog;
using raceflowtest::RaceFlowTest;
using raceflowtest::Reported;
using raceflowtest::Root;
using raceflowtest::Text;

// The whole text is compared, so the order of the keywords and the number format count: a volume
// of 1 is written "1.0", while 0.25 in the text below becomes "0.2500".
const char* const kDefaultSave =
    "\n\nclass CZMGameStatus{"
    "\n\tunlocklevel 0, 1515017044"
    "\n\tGhostCar 0"
    "\n\tLaps 1"
    "\n\tPowerUps 1"
    "\n\tSoundStereo 1"
    "\n\tMusicVolume 1.0"
    "\n\tEffectsVolume 1.0"
    "\n\tWidescreen 0"
    "\n\tBrightness 1.0"
    "\n\tLayout 0, 0, 0, 0"
    "\n\tVibration 1, 1, 1, 1"
    "\n\tWarnings 1"
    "\n\tAutoSave 0"
    "\n\tLanguage 0"
    "\n\tcheats 0, 0, 0, 0, 0, 0, 0, 0, 0, 0"
    "\n}";

// Race records carry the key (first argument + voltage) * 100 + race: championship 2, race 3 at
// voltage 3 gives (2 + 3) * 100 + 3 = 503, followed by the place, 4. A completed special is a bare
// id with an empty name and no values.
const char* const kProgressSave =
    "\n\nclass CZMGameStatus{"
    "\n\tunlocklevel 5, 1297625889"
    "\n\tGhostCar 2"
    "\n\tLaps 1"
    "\n\tPowerUps 1"
    "\n\tSoundStereo 1"
    "\n\tMusicVolume 0.2500"
    "\n\tEffectsVolume 1.0"
    "\n\tWidescreen 0"
    "\n\tBrightness 1.0"
    "\n\tLayout 0, 3, 0, 0"
    "\n\tVibration 1, 1, 0, 1"
    "\n\tWarnings 1"
    "\n\tAutoSave 0"
    "\n\tLanguage 2"
    "\n\tcheats 0, 1, 0, 0, 0, 0, 0, 0, 0, 0"
    "\n\n\tclass CZMDataList{"
    "\n\t\tname \"completed championships\""
    "\n\t\tdatalist "
    "\n\t\t{ "
    "\n\t\t 3002, \"3V\", 1"
    "\n\t\t "
    "\n\t\t} "
    "\n\t}"
    "\n\n\tclass CZMDataList{"
    "\n\t\tname \"completed races\""
    "\n\t\tdatalist "
    "\n\t\t{ "
    "\n\t\t 503, \"3V\", 4"
    "\n\t\t 1401, \"3V\", 2"
    "\n\t\t "
    "\n\t\t} "
    "\n\t}"
    "\n\n\tclass CZMDataList{"
    "\n\t\tname \"completed special\""
    "\n\t\tdatalist "
    "\n\t\t{ "
    "\n\t\t 13, \"\""
    "\n\t\t "
    "\n\t\t} "
    "\n\t}"
    "\n}";

// The names must match exactly what the status looks up, since they are the only link between a
// list and the kind of progress it holds.
const char* const kProgressLists = R"(class CZMGameStatus{
    class CZMDataList{ name "completed championships" }
    class CZMDataList{ name "completed races" }
    class CZMDataList{ name "completed special" } })";

class ZMGameStatusTest : public RaceFlowTest {
 protected:
  void TearDown() override {
    // The string manager hangs below the root and not below top, so it is removed here by name
    // before the base fixture tears down. Otherwise it would still be there for the next test.
    // Deleting a null pointer does nothing, which covers tests that made none.
    delete Root()->FindChildByName(CMAVOString("StringManager"));
    RaceFlowTest::TearDown();
  }
  // A status with the three progress lists, read from a script.
  CZMGameStatus* StatusWithLists() {
    Read(kProgressLists);
    return CZMGameStatus::Get();
  }

  DiscRoot disc;
};

TEST_F(ZMGameStatusTest, DefaultSaveText) {
  CZMGameStatus* status = Make<CZMGameStatus>();
  EXPECT_EQ(Write(status), kDefaultSave);
}

TEST_F(ZMGameStatusTest, SaveWithProgressReadsBackAndWritesTheSameText) {
  CZMGameStatus* status = StatusWithLists();
  ASSERT_NE(status, nullptr);
  status->unlockLevel = 5;
  status->ghostCar = 2;
  status->musicVolume = 0.25f;
  // Both pad setters take the value first and the pad second: layout 3 goes to pad 1 and vibration
  // 0 to pad 2, as the save text shows.
  status->SetPadLayout(3, 1);
  status->SetVibration(0, 2);
  status->language = 2;
  CZMGameStatus::SetCheat(1, 1);
  CZMGameStatus::RecordChampionshipPlace(2, 1, 3);
  CZMGameStatus::RecordRaceResult(2, 3, 4, 3);
  CZMGameStatus::RecordRaceResult(1, 1, 2, 13);  // a race key, not a special race
  CZMGameStatus::RecordSpecialCompleted(13);
  const std::string text = Write(status);
  EXPECT_EQ(text, kProgressSave);
  // unlockLevel was assigned directly, without its check number. By the time the save has been
  // written, the check has been brought into line with level 5.
  EXPECT_EQ(status->unlockCheck, CZMGameStatus::UnlockCheck(5));

  // Loaded as a save into a fresh status (its language's script on the
  // disc: a language the disc lacks is not taken).
  disc.Write("scripts/gui/languagef.kec", "class CMAVOKelScript{ name \"StringManager\" id 2 }");
  // The old status goes first. While one exists, creating another gives back the same object, and
  // the load would then prove nothing.
  delete status;
  CZMGameStatus* loaded = Make<CZMGameStatus>();
  {
    ErrorLog log;
    ReadSave(text, loaded);
  }
  EXPECT_EQ(CZMGameStatus::Get(), loaded);
  EXPECT_EQ(Write(loaded), text);
  EXPECT_EQ(CZMGameStatus::GetChampionshipPlace(2, 3), 1u);
  EXPECT_EQ(CZMGameStatus::GetRaceBestPlace(2, 3, 3), 4u);
  EXPECT_EQ(CZMGameStatus::IsSpecialCompleted(13), 1u);
}

TEST_F(ZMGameStatusTest, Keywords) {
  struct Case {
    const char* line;
    std::function<void(CZMGameStatus*)> check;
    const char* error;
  };
  // Each row reads one line into a prepared status, runs its own check and names the error
  // expected, or null for none. Several checks pack fields into one decimal number: "Layout 3"
  // must give 3 * 1000 + 5 = 3005, meaning that pad 0 took the 3 and pad 1 kept its prepared 5.
  const Case cases[] = {
      {"Layout 3", [](CZMGameStatus* s) { EXPECT_EQ(s->padLayouts[0] * 1000 + s->padLayouts[1], 3005); }, nullptr},
      {"Layout 1, 2, 3, 4",
       [](CZMGameStatus* s) {
         for (u32 pad = 0; pad < 4; ++pad) EXPECT_EQ(s->GetPadLayout(pad), pad + 1);
         EXPECT_EQ(s->GetPadLayout(4), 0u);
       },
       nullptr},
      {"Vibration 0", [](CZMGameStatus* s) { EXPECT_EQ(s->vibration[0] * 10 + s->vibration[3], 1u); }, nullptr},
      {"Vibration 0, 7, 0, -1",
       [](CZMGameStatus* s) {
         // Any value other than 0 counts as on, so 0, 7, 0, -1 is stored as 0, 1, 0, 1 and packs
         // to 101.
         EXPECT_EQ(s->GetVibration(0) * 1000 + s->GetVibration(1) * 100 + s->GetVibration(2) * 10 + s->GetVibration(3),
                   101u);
         EXPECT_EQ(s->GetVibration(4), 0u);
       },
       nullptr},
      {"cheats 0, 1, 2, 0, 0, 0, 0, 0, 9, 1",
       [](CZMGameStatus* s) {
         const u32 expected[10] = {0, 1, 1, 0, 0, 0, 0, 0, 1, 1};
         for (u32 i = 0; i < 10; ++i) EXPECT_EQ(s->cheats[i], expected[i]) << i;
       },
       nullptr},
      {"unlocklevel 7, 99 GhostCar 70000 Laps 2",
       [](CZMGameStatus* s) {
         EXPECT_EQ(s->unlockLevel, 7u);
         EXPECT_EQ(s->unlockCheck, 99u);  // not verified
         // The field is 16 bits wide. 70000 is held at the top of the range; simple truncation
         // would have left 4464.
         EXPECT_EQ(s->ghostCar, 65535);
         EXPECT_EQ(s->laps, 2);
       },
       nullptr},
      {"PowerUps 0 Widescreen 3 Warnings 0 AutoSave 4 RearView 0 SoundStereo 7",
       [](CZMGameStatus* s) {
         EXPECT_EQ(s->powerUps, 0u);
         // Widescreen and AutoSave are reduced to 0 or 1, but SoundStereo keeps the number as
         // given.
         EXPECT_EQ(s->widescreen, 1u);
         EXPECT_EQ(s->warnings, 0u);
         EXPECT_EQ(s->autoSave, 1u);
         EXPECT_EQ(s->rearView, 0u);
         EXPECT_EQ(s->soundStereo, 7u);
       },
       nullptr},
      {"MusicVolume 1.5 EffectsVolume 0 - 0.5 Brightness 0.75",
       [](CZMGameStatus* s) {
         EXPECT_EQ(s->musicVolume, 1.0f);
         // "0 - 0.5" is worked out to -0.5 and then held at 0, just as 1.5 is held at 1 for the
         // music.
         EXPECT_EQ(s->effectsVolume, 0.0f);
         EXPECT_EQ(s->brightness, 0.75f);
       },
       nullptr},
      {"Brightness 1.0 / 0.0 MusicVolume 0.0 / 0.0",
       [](CZMGameStatus* s) {
         // A division by zero gives no finite number, so the keyword is reported and the field
         // keeps its value: the 2.0 and 0.5 are the ones set before the line was read.
         EXPECT_EQ(s->brightness, 2.0f);
         EXPECT_EQ(s->musicVolume, 0.5f);
       },
       "A finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CZMGameStatus* status = Make<CZMGameStatus>();
    // Values that differ from the defaults, so that a field left alone can be told from one that
    // was reset.
    for (u16& layout : status->padLayouts) layout = 5;
    status->brightness = 2.0f;
    status->musicVolume = 0.5f;
    ErrorLog log;
    Read(c.line, status);
    c.check(status);
    if (c.error != nullptr) {
      EXPECT_TRUE(Reported(log, c.error));
    } else {
      EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    }
    // Without this the next row would get the same status back, with this row's values still in
    // it.
    delete status;
  }
}

// Without a sound manager the volumes are stored only; the option controls'
// tests hear them on the sound manager.
TEST_F(ZMGameStatusTest, VolumeKeywordsWithoutASoundManagerAreStored) {
  CZMGameStatus* status = Make<CZMGameStatus>();
  Read("MusicVolume 0.5 EffectsVolume 3", status);
  EXPECT_EQ(status->musicVolume, 0.5f);
  // The upper limit of 1 applies without a sound manager as well: the 3 is stored as 1.
  EXPECT_EQ(status->effectsVolume, 1.0f);
}

TEST_F(ZMGameStatusTest, ScriptBlockReusesTheStatusAndDeletesItsChildren) {
  CZMGameStatus* status = StatusWithLists();
  CZMGameStatus::RecordRaceResult(1, 2, 3, 3);
  // A block for an existing status updates it in place. Its old children are deleted before the
  // new ones come, so one list remains of the former three, and the place recorded above is gone
  // although the new list has the same name.
  Read("class CZMGameStatus{ Laps 2 class CZMDataList{ name \"completed races\" } }");
  EXPECT_EQ(CZMGameStatus::Get(), status);
  EXPECT_EQ(CMAVOKelRegistrationManager::Get()->CountInstances(CZMGameStatus::ms_classId, 0), 1u);
  EXPECT_EQ(status->laps, 2);
  EXPECT_EQ(status->Count(), 1u);
  EXPECT_EQ(CZMGameStatus::GetRaceBestPlace(1, 2, 3), 0u);
  EXPECT_EQ(status->FindList("completed championships"), nullptr);
}

TEST_F(ZMGameStatusTest, NewStatusTakesOverTheCopiedFieldsAndDeletesTheOld) {
  CZMGameStatus* old = StatusWithLists();
  old->laps = 2;
  old->voltage = 6;
  old->cheats[3] = 1;
  old->language = 3;
  old->currentSpecialRace = 14;
  old->SetFreeForAllTally(2, 3, -4);
  old->SetRaceFlag(1, 2);
  old->frontEndFlag = 0;
  old->speedFactor = 0.5f;
  old->cardFlag = 0;
  // Constructed, not created: the create function would reuse the old one.
  CZMGameStatus* fresh =
      MAVO_NEW CZMGameStatus(top, CMAVOKelRegistrationManager::Get()->GetRegistration(CZMGameStatus::ms_classId));
  // The constructor has already deleted the old status, so the pointer old must not be used from
  // here on. Its progress lists went with it and are not carried over.
  EXPECT_EQ(CZMGameStatus::Get(), fresh);
  EXPECT_EQ(CMAVOKelRegistrationManager::Get()->CountInstances(CZMGameStatus::ms_classId, 0), 1u);
  EXPECT_EQ(CMAVOKelRegistrationManager::Get()->CountInstances(CZMDataList::ms_classId, 0), 0u);
  EXPECT_EQ(fresh->laps, 2);
  EXPECT_EQ(fresh->voltage, 6u);
  EXPECT_EQ(CZMGameStatus::GetCheat(3), 1u);
  EXPECT_EQ(fresh->language, 3u);
  EXPECT_EQ(fresh->currentSpecialRace, 14u);
  EXPECT_EQ(fresh->GetFreeForAllTally(2, 3), -4);
  EXPECT_EQ(fresh->GetRaceFlag(1), 2u);
  EXPECT_EQ(fresh->frontEndFlag, 0);
  // speedFactor and cardFlag are not among the copied fields. They were changed on the old status
  // to show that the new one starts with its own defaults of 1.
  EXPECT_EQ(fresh->speedFactor, 1.0f);
  EXPECT_EQ(fresh->cardFlag, 1u);
}

TEST_F(ZMGameStatusTest, CheatsOutsideTheRangeAndWithoutAStatus) {
  // With no status in place the static calls must cope by themselves: setters do nothing and
  // getters answer 0.
  EXPECT_EQ(CZMGameStatus::SetCheat(0, 1), 0u);
  EXPECT_EQ(CZMGameStatus::GetCheat(0), 0u);
  EXPECT_EQ(CZMGameStatus::GetRaceBestPlace(1, 1, 3), 0u);
  CZMGameStatus::RecordRaceResult(1, 1, 1, 3);  // nothing to record into
  Make<CZMGameStatus>();
  // Cheats are numbered 0 to 9, so 10 is the first index outside and 9 the last one that is taken.
  EXPECT_EQ(CZMGameStatus::SetCheat(10, 1), 0u);
  EXPECT_EQ(CZMGameStatus::GetCheat(10), 0u);
  EXPECT_EQ(CZMGameStatus::SetCheat(9, 1), 1u);
  EXPECT_EQ(CZMGameStatus::GetCheat(9), 1u);
}

TEST_F(ZMGameStatusTest, BestPlacesKeepTheBetterPlace) {
  struct Case {
    u32 first;
    u32 second;
    u32 kept;
  };
  // A smaller number is the better place: after 3 then 2, and after 2 then 3, the 2 is kept. The
  // equal pair covers a repeated result.
  const Case cases[] = {{3, 2, 2}, {2, 3, 2}, {2, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    StatusWithLists();
    CZMGameStatus::RecordRaceResult(4, 2, c.first, 6);
    CZMGameStatus::RecordRaceResult(4, 2, c.second, 6);
    CZMGameStatus::RecordChampionshipPlace(4, c.first, 6);
    CZMGameStatus::RecordChampionshipPlace(4, c.second, 6);
    EXPECT_EQ(CZMGameStatus::GetRaceBestPlace(4, 2, 6), c.kept);
    EXPECT_EQ(CZMGameStatus::GetChampionshipPlace(4, 6), c.kept);
    // The key is (4 + 6) * 100 + 2 = 1002. One value in the record means that a better place
    // overwrites the old one and is not added behind it.
    CZMDataItem* record = CZMGameStatus::Get()->FindList("completed races")->FindRecord(1002);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Text(record->name), "3V");
    EXPECT_EQ(record->values.GetCount(), 1u);
    // The next row starts from empty lists; a place left over from this one could hide a wrong
    // result.
    delete CZMGameStatus::Get();
  }
}

TEST_F(ZMGameStatusTest, VoltageAboveNineAnswersFromCompletedSpecials) {
  StatusWithLists();
  CZMGameStatus::RecordRaceResult(1, 1, 2, 13);  // key (1 + 13) * 100 + 1
  // The result is stored under 1401, yet the answer is still 0: for voltage 13 the race list is
  // not asked. Once special 13 is recorded the answer is 1, whatever place was driven, and
  // recording it twice leaves one record.
  EXPECT_EQ(CZMGameStatus::GetRaceBestPlace(1, 1, 13), 0u);
  CZMGameStatus::RecordSpecialCompleted(13);
  CZMGameStatus::RecordSpecialCompleted(13);
  EXPECT_EQ(CZMGameStatus::GetRaceBestPlace(1, 1, 13), 1u);
  EXPECT_EQ(CZMGameStatus::Get()->FindList("completed special")->RecordCount(), 1u);
}

TEST_F(ZMGameStatusTest, SaveLoadsOnlyWhatASaveMayHold) {
  disc.Write("evil.kec", "class CZMInfo{ }");
  CZMGameStatus* status = Make<CZMGameStatus>();
  ErrorLog log;
  // The block mixes entries a save may hold, data lists and a player status, with an include, a
  // variable and two classes it may not. Laps comes last, so its value shows that reading went on
  // past the refused entries.
  ReadSave(R"(class CZMGameStatus{
      include "evil.kec"
      var x = 3
      class CZMInfo{ g_cheat class CZMDataList{ name "hidden" } }
      class CZMSpecialRace{ id 11 }
      class CZMDataList{ name "completed races" datalist { 3010, "3V" 402, "3V", } }
      class CZMPlayerStatus{ class CZMDataList{ name "best laps" } }
      Laps 2 })",
           status);
  EXPECT_EQ(CZMGameStatus::Get(), status);
  EXPECT_EQ(status->laps, 2);
  EXPECT_EQ(CMAVOKelRegistrationManager::Get()->CountInstances(CZMInfo::ms_classId, 0), 0u);
  EXPECT_EQ(CMAVOKelRegistrationManager::Get()->CountInstances(CZMSpecialRace::ms_classId, 1), 0u);
  // The list sat inside the refused CZMInfo block and has to be skipped along with it. "best laps"
  // sits in an allowed CZMPlayerStatus and is found there, so FindList also looks below the direct
  // children.
  EXPECT_EQ(status->FindList("hidden"), nullptr);
  EXPECT_NE(status->FindList("best laps"), nullptr);
  EXPECT_TRUE(Reported(log, "not allowed in card data"));
  // Records without their place: read as 0, and a result still records.
  EXPECT_EQ(CZMGameStatus::GetRaceBestPlace(27, 10, 3), 0u);
  EXPECT_EQ(CZMGameStatus::GetRaceBestPlace(1, 2, 3), 0u);
  CZMGameStatus::RecordRaceResult(27, 10, 3, 3);
  // Place 3 is taken although 0 is the smaller number, because 0 means that no place has been
  // recorded.
  EXPECT_EQ(CZMGameStatus::GetRaceBestPlace(27, 10, 3), 3u);
}

TEST_F(ZMGameStatusTest, StatusBlockInsideItsOwnSubtreeIsRefused) {
  CZMGameStatus* status = StatusWithLists();
  ErrorLog log;
  // The new block's parent is one of the status's own children. Reusing the status would delete
  // its children, and with them the very object being read into, so creation is refused and
  // nothing changes.
  Read("class CZMGameStatus{ Laps 2 }", status->FindList("completed races"));
  EXPECT_EQ(CZMGameStatus::Get(), status);
  EXPECT_EQ(status->laps, 1);
  EXPECT_NE(status->FindList("completed races"), nullptr);
  EXPECT_TRUE(Reported(log, "Class could not be created"));
}

TEST_F(ZMGameStatusTest, FullStatusHeapStillGivesObjects) {
  MAVORefPtr small(MAVO_NEW CMAVOHeapCreator(2048));
  // UseHeap answers the heap used so far, which is kept in order to put it back at the end. The
  // switch has to come before the script is read, because the status is to be made on the small
  // heap.
  MAVORefPtr normal = CZMGameStatus::UseHeap(small.Get());
  Read(kProgressLists);
  CZMGameStatus* status = CZMGameStatus::Get();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(CMAVOAllocator::OwnerOf(status), small.Get());
  // Forty records are more than the 2048 bytes can hold beside the status and its lists. Further
  // records must then come from another heap, which the owner of the last one, index 39, confirms,
  // and all forty must still read back.
  for (u32 track = 1; track <= 40; ++track) CZMGameStatus::RecordRaceResult(1, track, 2, 3);
  for (u32 track = 1; track <= 40; ++track) EXPECT_EQ(CZMGameStatus::GetRaceBestPlace(1, track, 3), 2u) << track;
  CZMDataList* races = status->FindList("completed races");
  EXPECT_NE(CMAVOAllocator::OwnerOf(races->RecordAt(39)), small.Get());
  // The status and part of its records live on the small heap, so they are deleted while this test
  // still holds it and before the former heap is put back.
  delete status;
  CZMGameStatus::UseHeap(normal.Get());
}

// A keyed GUI text, as the string manager in place shows it.
std::string StatusTestLabel(CMAVOKel* top) {
  // The label must already have been read below top, since the lookup is used unchecked. A text
  // that is null is answered as an empty string.
  const char* text = static_cast<CMAVOGUIText*>(top->FindByName(CMAVOString("label")))->GetText();
  return text != nullptr ? text : "";
}

TEST_F(ZMGameStatusTest, SetLanguageReplacesTheStringManager) {
  disc.Write("scripts/gui/languagef.kec",
             "class CMAVOStringManager{ name \"StringManager\" id 2 entry \"Play\", \"Jouer\" }");
  disc.Write("scripts/gui/language.kec",
             "class CMAVOStringManager{ name \"StringManager\" id 1 entry \"Play\", \"Play\" }");
  // A plain script object stands in under the manager's name. The switch goes by name, so it must
  // replace this one too, whatever its class.
  CMAVOKelScript::Create(Root())->name = CMAVOString("StringManager");
  Read("class CMAVOGUIAutoText{ name \"label\" text \"Play\" }");
  CZMGameStatus* status = Make<CZMGameStatus>();
  // Every keyed text is labelled anew in the new language.
  Read("Language 2", status);
  EXPECT_EQ(status->language, 2u);
  EXPECT_EQ(Root()->FindChildByName(CMAVOString("StringManager"))->id, 2);
  EXPECT_EQ(StatusTestLabel(top), "Jouer");
  // 7 is no known language and falls back to language 1, whose script is language.kec without a
  // letter at the end.
  Read("Language 7", status);
  EXPECT_EQ(status->language, 1u);
  EXPECT_EQ(Root()->FindChildByName(CMAVOString("StringManager"))->id, 1);
  EXPECT_EQ(StatusTestLabel(top), "Play");
  // Counts by name below the root: two switches and the object placed at the start must leave a
  // single manager, or a lookup by name could find an outdated one.
  u32 managers = 0;
  for (CMAVOKel* child = Root()->First(); child != nullptr; child = Root()->Next(child)) {
    if (child->name == CMAVOString("StringManager")) ++managers;
  }
  EXPECT_EQ(managers, 1u);
}

TEST_F(ZMGameStatusTest, ALanguageWhoseScriptIsMissingKeepsTheTextsAndTheLanguage) {
  disc.Write("scripts/gui/languageg.kec",
             "class CMAVOStringManager{ name \"StringManager\" id 3 entry \"Play\", \"Spielen\" }");
  CMAVOKelScript::Create(Root())->name = CMAVOString("StringManager");
  Read("class CMAVOGUIAutoText{ name \"label\" text \"Play\" }");
  CZMGameStatus* status = Make<CZMGameStatus>();
  // Starts from a language other than the default, so that keeping it can be told from falling
  // back to 1.
  status->SetLanguage(3);
  ASSERT_EQ(status->language, 3u);
  ASSERT_EQ(StatusTestLabel(top), "Spielen");
  // A text shown since: only a re-labelling would replace it.
  static_cast<CMAVOGUIText*>(top->FindByName(CMAVOString("label")))->SetText("shown");
  // No "languagei.kec" on the disc: neither a direct choice nor a status
  // read from a save changes the texts or the language.
  status->SetLanguage(5);
  Read("Language 5", status);
  // The script has to be found before anything is replaced. The manager with id 3 is still in
  // place, and the label still shows the text set by hand, so no re-labelling took place either.
  EXPECT_EQ(status->language, 3u);
  EXPECT_EQ(Root()->FindChildByName(CMAVOString("StringManager"))->id, 3);
  EXPECT_EQ(StatusTestLabel(top), "shown");
}

TEST_F(ZMGameStatusTest, PadRaceAndTallyAccessorsKeepTheirIndexConventions) {
  CZMGameStatus* status = Make<CZMGameStatus>();
  // Tally indices run from 1 to 4 in both arguments and map onto 16 entries: (1, 1) is entry 0 and
  // (4, 4) is (4 - 1) * 4 + (4 - 1) = 15. An index of 0 is outside and reads as 0.
  status->SetFreeForAllTally(1, 1, 3);
  status->SetFreeForAllTally(4, 4, -1);
  status->SetFreeForAllTally(5, 1, 9);  // outside 1-4: nothing
  EXPECT_EQ(status->freeForAllTally[0], 3);
  EXPECT_EQ(status->freeForAllTally[15], -1);
  EXPECT_EQ(status->GetFreeForAllTally(0, 1), 0);
  // Race flags, unlike the tally, count from 0: flag 3 is element 3 of the array, and 4 is already
  // outside.
  status->SetRaceFlag(3, 200);
  EXPECT_EQ(status->championshipRacePlaces[3], 200);
  EXPECT_EQ(status->GetRaceFlag(4), 0u);
}

}  // namespace
