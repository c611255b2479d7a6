/*
 * Holds the player's options, cheats and progress in one status object, reads and writes them as
 * script keywords, and answers questions about races and championships. Options are plain members
 * set by the keyword handlers; progress lives in child data lists, found by name, whose records
 * are keyed by a number worked out from the race or championship. The static functions go through
 * ms_instance and do nothing or answer 0 while there is no status. A script block for a status
 * that exists is read into that same object after its children are deleted. New statuses and
 * progress records are created through ZMInStatusHeap.
 */
#include "game/core/ZMGameStatus.h"

#include <cmath>
#include <iterator>

#include "NiMain/Pak/MAVOFile.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/Mem/MAVOHeapCreator.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "game/FrontEnd/ZMOptionControls.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/core/ZMDataList.h"
#include "game/core/ZMRaceModes.h"
#include "game/core/ZMRaceRuleBase.h"
#include "platform/os/os.h"

namespace {

// Shared by InitHeap, UseHeap and GetHeap; empty until one of the first two sets it.
MAVORefPtr s_heap;

// These must match the names of the data lists below the status. When a list is not found,
// recording does nothing and the queries answer 0.
const char* const kChampionships = "completed championships";
const char* const kGameStatusRaces = "completed races";
const char* const kSpecials = "completed special";

// The cast is unchecked; it holds because the keyword handlers are registered for this class.
CZMGameStatus* GameStatusCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CZMGameStatus*>(reader->GetCurrentObject());
}

// Null is no match, so the end of the input needs no test of its own before the call.
bool GameStatusIsChar(const CMAVOToken* token, char c) {
  return token != nullptr && token->GetKind() == MAVO_TOKEN_CHAR && token->GetChar() == c;
}

// Any number but 0 counts as on, so 7 and -1 both become 1.
u32 Flag(s32 value) { return value != 0 ? 1 : 0; }

// A float option: non-finite values are refused (reported, the option
// keeps its value); volumes are held to 0..1.
bool ReadFiniteFloat(CMAVOCacheKelScriptCreator* reader, f32* out) {
  // The cursor is taken before the read, so that an error points at the number and not at what
  // follows it.
  CMAVOToken* at = reader->GetCursor();
  const f32 value = reader->ReadFloat();
  if (!std::isfinite(value)) {
    reader->ReportError(at, "A finite number");
    return false;
  }
  *out = value;
  return true;
}

// Gives 0 for -0.2 and 1 for 1.4. NaN would fail both comparisons and come out unchanged, so
// callers read the value through ReadFiniteFloat first.
f32 Volume(f32 value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

// Whether object lies in the subtree below ancestor (not ancestor itself).
bool IsBelow(CMAVOKelChildList* object, CMAVOKel* ancestor) {
  // Climbs from holder to holder and stops at null or at one that is not an object, because only
  // objects can be asked for a parent.
  for (CMAVOKelChildList* up = object; up != nullptr && up->IsObject();) {
    CMAVOKel* o = static_cast<CMAVOKel*>(up);
    up = o->GetParent();
    if (up == ancestor) return true;
  }
  return false;
}

// Indexed by the language number less one, so language 1 takes the first script.
const char* const kLanguageScripts[5] = {
    "scripts\\gui\\language.kec",  "scripts\\gui\\languagef.kec", "scripts\\gui\\languageg.kec",
    "scripts\\gui\\languages.kec", "scripts\\gui\\languagei.kec",
};

}  // namespace

// The array is filled again on each call: a class id is 0 until the class is registered, and a
// value set only once could freeze that 0. Callers share one static object and must not free it.
const CMAVOKelScriptCardRules* ZMSaveCardRules() {
  static u32 classes[4];
  static CMAVOKelScriptCardRules rules{classes, 4};
  classes[0] = CZMGameStatus::ms_classId;
  classes[1] = CZMDataList::ms_classId;
  classes[2] = CZMDataItem::ms_classId;
  classes[3] = CZMPlayerStatus::ms_classId;
  return &rules;
}

// Reports once for the life of the process, however many objects fail to fit.
void ZMReportStatusHeapFull() {
  static bool reported = false;
  if (reported) return;
  reported = true;
  OSReport("Status heap full: the game status takes its objects from the current allocator\n");
}

// ---- Class, heap and keywords ---------------------------------------------------------------

void CZMGameStatus::InitHeap() {
  // A heap that is already there is kept, whether it came from here or from UseHeap, so calling
  // this again is harmless.
  if (!s_heap) s_heap = MAVO_NEW CMAVOHeapCreator(kHeapSize);
}

// The old heap is copied out before s_heap changes, so that the caller can put it back with a
// second call.
MAVORefPtr CZMGameStatus::UseHeap(CMAVOAllocator* heap) {
  MAVORefPtr before(s_heap);
  s_heap = heap;
  return before;
}

CMAVOAllocator* CZMGameStatus::GetHeap() { return s_heap.Get(); }

// Keeps one status at a time. If an instance exists it is answered again and the parent passed in
// is used only for the subtree test.
CMAVOKel* CZMGameStatus::Create(CMAVOKelChildList* parent) {
  CMAVOKelRegistration* registration = CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId);
  if (CMAVOKel* existing = registration->FirstInstance()) {
    // A block read inside the status's own subtree would lose the object it
    // is read into: it is refused.
    if (IsBelow(parent, existing)) return nullptr;
    // Progress lists go, so that the block about to be read does not add a second set beside them.
    // The options stay, and a keyword missing from the block leaves its option as it was.
    existing->DeleteAllChildren();
    return existing;
  }
  return ZMInStatusHeap([&] { return MAVO_NEW CZMGameStatus(parent, registration); });
}

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kGameStatusKeywords[] = {
    {"unlocklevel", CZMGameStatus::ScriptUnlockLevel},
    {"GhostCar", CZMGameStatus::ScriptGhostCar},
    {"Laps", CZMGameStatus::ScriptLaps},
    {"PowerUps", CZMGameStatus::ScriptPowerUps},
    {"SoundStereo", CZMGameStatus::ScriptSoundStereo},
    {"MusicVolume", CZMGameStatus::ScriptMusicVolume},
    {"EffectsVolume", CZMGameStatus::ScriptEffectsVolume},
    {"Widescreen", CZMGameStatus::ScriptWidescreen},
    {"Brightness", CZMGameStatus::ScriptBrightness},
    {"Layout", CZMGameStatus::ScriptLayout},
    {"Vibration", CZMGameStatus::ScriptVibration},
    {"Warnings", CZMGameStatus::ScriptWarnings},
    {"AutoSave", CZMGameStatus::ScriptAutoSave},
    {"RearView", CZMGameStatus::ScriptRearView},
    {"Language", CZMGameStatus::ScriptLanguage},
    {"cheats", CZMGameStatus::ScriptCheats},
};
// One zeroed entry stays after the last keyword.
MAVOKelScriptMethod s_gameStatusMethods[std::size(kGameStatusKeywords) + 1] = {};

}  // namespace

void CZMGameStatus::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, s_gameStatusMethods);
}

void CZMGameStatus::RegisterWords() { MAVORegisterScriptWords(s_gameStatusMethods, kGameStatusKeywords); }

// A second status made directly, and not through Create, takes over the options of the first and
// replaces it.
CZMGameStatus::CZMGameStatus(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  if (CZMGameStatus* previous = ms_instance) {
    // The copy has to come before the delete below. Children are not copied, so the progress lists
    // do not move to the new status.
    CopyFrom(*previous);
    // The previous status goes with its children, unless this one was made
    // inside it.
    if (!IsBelow(this, previous)) delete previous;
  }
  enablestage = 0;
  // Set after the delete, whose destructor clears ms_instance when the previous status is still
  // the current one.
  ms_instance = this;
}

CZMGameStatus::~CZMGameStatus() {
  // The test matters when a newer status has taken over: deleting the older one must not clear the
  // pointer to the newer.
  if (ms_instance == this) ms_instance = nullptr;
}

// A member added to the class has to be added here too, or its value is lost when one status
// replaces another.
void CZMGameStatus::CopyFrom(const CZMGameStatus& o) {
  unlockLevel = o.unlockLevel;
  unlockCheck = o.unlockCheck;
  ghostCar = o.ghostCar;
  laps = o.laps;
  powerUps = o.powerUps;
  soundStereo = o.soundStereo;
  musicVolume = o.musicVolume;
  effectsVolume = o.effectsVolume;
  widescreen = o.widescreen;
  brightness = o.brightness;
  std::copy(std::begin(o.padLayouts), std::end(o.padLayouts), padLayouts);
  std::copy(std::begin(o.vibration), std::end(o.vibration), vibration);
  voltage = o.voltage;
  rememberedSelection = o.rememberedSelection;
  championship = o.championship;
  warnings = o.warnings;
  autoSave = o.autoSave;
  std::copy(std::begin(o.cheats), std::end(o.cheats), cheats);
  unsavedChanges = o.unsavedChanges;
  currentSpecialRace = o.currentSpecialRace;
  std::copy(std::begin(o.championshipRacePlaces), std::end(o.championshipRacePlaces), championshipRacePlaces);
  rearView = o.rearView;
  std::copy(std::begin(o.freeForAllTally), std::end(o.freeForAllTally), freeForAllTally);
  frontEndFlag = o.frontEndFlag;
  frontEndSetupWord = o.frontEndSetupWord;
  std::copy(std::begin(o.frontEndSetupBytes), std::end(o.frontEndSetupBytes), frontEndSetupBytes);
  language = o.language;
}

// The product wraps at 32 bits. Level 0 gives 0x5A4D5354 and level 1 gives 0xC47A2AE5.
u32 CZMGameStatus::UnlockCheck(u32 level) { return (level * 0x9E3779B1u) ^ 0x5A4D5354u; }

// Writes the options only and answers 1; CZMDataList answers 0, having written its own children.
int CZMGameStatus::WriteScript(CMAVOKelScriptWriter* writer) {
  WriteNameAndId(writer);
  // Worked out afresh at each write, so the pair in the script agrees even if the level changed
  // since the last one.
  unlockCheck = UnlockCheck(unlockLevel);
  writer->WriteKey("unlocklevel");
  writer->WriteInt(static_cast<s32>(unlockLevel));
  // A check word with its top bit set, as for level 1, is written as a negative number; the cast
  // in ScriptUnlockLevel brings the same 32 bits back.
  writer->WriteInt(static_cast<s32>(unlockCheck));
  auto key = [writer](const char* word, s32 value) {
    writer->WriteKey(word);
    writer->WriteInt(value);
  };
  auto floatKey = [writer](const char* word, f32 value) {
    writer->WriteKey(word);
    writer->WriteFloat(value);
  };
  key("GhostCar", ghostCar);
  key("Laps", laps);
  key("PowerUps", static_cast<s32>(powerUps));
  key("SoundStereo", static_cast<s32>(soundStereo));
  floatKey("MusicVolume", musicVolume);
  floatKey("EffectsVolume", effectsVolume);
  key("Widescreen", static_cast<s32>(widescreen));
  floatKey("Brightness", brightness);
  writer->WriteKey("Layout");
  // Puts out all four pads, pad 0 first, the order in which ReadPadValues takes them.
  for (u16 layout : padLayouts) writer->WriteInt(layout);
  writer->WriteKey("Vibration");
  for (u32 v : vibration) writer->WriteInt(static_cast<s32>(v));
  key("Warnings", static_cast<s32>(warnings));
  key("AutoSave", static_cast<s32>(autoSave));
  key("Language", static_cast<s32>(language));
  writer->WriteKey("cheats");
  for (u32 c : cheats) writer->WriteInt(static_cast<s32>(c));
  return 1;
}

// ---- Accessors ------------------------------------------------------------------------------

u32 CZMGameStatus::GetPadLayout(u32 pad) const { return pad < 4 ? padLayouts[pad] : 0; }

// A pad number of 4 or more is ignored, and the getter answers 0 for it.
void CZMGameStatus::SetPadLayout(u32 layout, u32 pad) {
  if (pad < 4) padLayouts[pad] = static_cast<u16>(layout);
}

u32 CZMGameStatus::GetVibration(u32 pad) const { return pad < 4 ? vibration[pad] : 0; }

void CZMGameStatus::SetVibration(u32 value, u32 pad) {
  if (pad < 4) vibration[pad] = value;
}

u32 CZMGameStatus::GetRaceFlag(u32 race) const { return race < 4 ? championshipRacePlaces[race] : 0; }

// Races are counted from 0 to 3 here, while the tally functions below count players and places
// from 1. The place is kept in one byte.
void CZMGameStatus::SetRaceFlag(u32 race, u32 place) {
  if (race < 4) championshipRacePlaces[race] = static_cast<u8>(place);
}

s32 CZMGameStatus::GetFreeForAllTally(u32 player, u32 place) const {
  // Players and places run from 1 to 4. A 0 wraps to the largest unsigned number when 1 is taken
  // off, so this one comparison refuses it as well.
  if (player - 1 >= 4 || place - 1 >= 4) return 0;
  // Four places for each player in a row: player 2, place 3 is entry 1 * 4 + 2 = 6.
  return freeForAllTally[(player - 1) * 4 + (place - 1)];
}

void CZMGameStatus::SetFreeForAllTally(u32 player, u32 place, s32 count) {
  if (player - 1 >= 4 || place - 1 >= 4) return;
  // Kept as a signed byte, so only counts from -128 to 127 come back as they were given.
  freeForAllTally[(player - 1) * 4 + (place - 1)] = static_cast<s8>(count);
}

u32 CZMGameStatus::GetCheat(u32 cheat) { return ms_instance != nullptr && cheat <= 9 ? ms_instance->cheats[cheat] : 0; }

// Answers 1 when the value was stored, and 0 without a status or for a number above 9. The value
// is kept as given, while ScriptCheats reduces it to 0 or 1.
u32 CZMGameStatus::SetCheat(u32 cheat, u32 value) {
  if (ms_instance == nullptr || cheat > 9) return 0;
  ms_instance->cheats[cheat] = value;
  return 1;
}

// ---- Progress ------------------------------------------------------------------------------

CZMDataList* CZMGameStatus::FindList(const char* listName) {
  // The whole subtree is searched, so a list may sit inside a grouping object. The first list of
  // that name is taken.
  const CMAVOString wanted(listName);
  CMAVOKelTreeIterator walk(this);
  walk.Next();  // the status itself
  while (CMAVOKel* object = walk.Next()) {
    if (object->name == wanted && object->IsA(CZMDataList::ms_classId)) return static_cast<CZMDataList*>(object);
  }
  return nullptr;
}

// Fills the caller's array, which must hold max entries, with the line of that key and the lines
// that continue it. With record ids 7, 0, 0, 8, key 7 gives three lines.
u32 CZMGameStatus::FindBestLapLines(u32 key, CZMDataItem** lines, u32 max) {
  CMAVOKel* table = ms_instance != nullptr ? ms_instance->FindByName(CMAVOString("BestLap")) : nullptr;
  // Without the record class there is nothing the IsA test below could match.
  if (table == nullptr || CZMDataItem::ms_classId == 0) return 0;
  CMAVOKel* line = table->FindById(static_cast<s32>(key));
  if (line == nullptr || !line->IsA(CZMDataItem::ms_classId)) return 0;
  u32 count = 0;
  while (line != nullptr && count < max) {
    lines[count++] = static_cast<CZMDataItem*>(line);
    line = line->NextSiblingByClassId(CZMDataItem::ms_classId);
    // A line with an id of its own starts the next entry; id 0 marks a continuation.
    if (line != nullptr && line->id != 0) break;
  }
  return count;
}

// Unlike CZMDataList::FindRecord, this searches all levels below the list. The list must not be
// null.
CZMDataItem* CZMGameStatus::FindRecord(CZMDataList* list, s32 key) {
  CMAVOKelTreeIterator walk(list);
  walk.Next();  // the list itself
  while (CMAVOKel* object = walk.Next()) {
    if (object->id == key && object->IsA(CZMDataItem::ms_classId)) return static_cast<CZMDataItem*>(object);
  }
  return nullptr;
}

// Keeps the best, which is the lowest, place under a key. With 3 stored, a 2 replaces it and a 4
// changes nothing.
void CZMGameStatus::RecordPlace(const char* listName, s32 key, u32 place) {
  if (ms_instance == nullptr) return;
  CZMDataList* list = ms_instance->FindList(listName);
  if (list == nullptr) return;
  CZMDataItem* record = FindRecord(list, key);
  if (record == nullptr) {
    // A first result makes its record as a child of the list. If that fails the result is dropped
    // without a message.
    record = ZMInStatusHeap(
        [&] { return static_cast<CZMDataItem*>(CMAVOKelSystem::Get()->CreateObject(CZMDataItem::ms_classId, list)); });
    if (record == nullptr) return;
    record->id = key;
    record->name = CMAVOString("3V");
    record->values.AddInt(static_cast<s32>(place));
    return;
  }
  if (record->values.GetCount() == 0) {
    // A record saved without its place takes the new one.
    record->values.AddInt(static_cast<s32>(place));
  } else if (record->values.GetInt(0) >= static_cast<s32>(place)) {
    record->values.SetInt(static_cast<s32>(place), 0);
  }
}

u32 CZMGameStatus::GetChampionshipPlace(u32 championship, u32 voltage) {
  if (ms_instance == nullptr) return 0;
  CZMDataList* list = ms_instance->FindList(kChampionships);
  // Championship 3 at voltage 2 has key 2003. Keys stay apart as long as championship numbers are
  // below 1000.
  CZMDataItem* record = list != nullptr ? FindRecord(list, static_cast<s32>(championship + 1000 * voltage)) : nullptr;
  // 0 stands for no result, both when there is no record and when the record holds no value.
  return record != nullptr ? static_cast<u32>(record->values.GetInt(0)) : 0;
}

void CZMGameStatus::RecordChampionshipPlace(u32 championship, u32 place, u32 voltage) {
  // Must build the same key as GetChampionshipPlace, or the place is stored where it is never
  // looked up.
  RecordPlace(kChampionships, static_cast<s32>(championship + 1000 * voltage), place);
}

u32 CZMGameStatus::GetRaceBestPlace(u32 room, u32 track, u32 voltage) {
  // A voltage above 9 is taken as the number of a special race; the answer is then 1 or 0 for
  // completed or not, and no place.
  if (voltage > 9) return IsSpecialCompleted(voltage);
  if (ms_instance == nullptr) return 0;
  CZMDataList* list = ms_instance->FindList(kGameStatusRaces);
  // Room 10, track 3 at voltage 1 has key (10 + 1) * 100 + 3 = 1103.
  CZMDataItem* record = list != nullptr ? FindRecord(list, static_cast<s32>((room + voltage) * 100 + track)) : nullptr;
  return record != nullptr ? static_cast<u32>(record->values.GetInt(0)) : 0;
}

void CZMGameStatus::RecordRaceResult(u32 room, u32 track, u32 place, u32 voltage) {
  // The key has to follow the same sum as in GetRaceBestPlace.
  RecordPlace(kGameStatusRaces, static_cast<s32>((room + voltage) * 100 + track), place);
}

// The record's presence is the mark; its values are not looked at.
u32 CZMGameStatus::IsSpecialCompleted(u32 specialRace) {
  if (ms_instance == nullptr) return 0;
  CZMDataList* list = ms_instance->FindList(kSpecials);
  return list != nullptr && FindRecord(list, static_cast<s32>(specialRace)) != nullptr ? 1 : 0;
}

void CZMGameStatus::RecordSpecialCompleted(u32 specialRace) {
  if (ms_instance == nullptr) return;
  CZMDataList* list = ms_instance->FindList(kSpecials);
  // A special race already marked is left alone, so completing it again adds no second record.
  if (list == nullptr || FindRecord(list, static_cast<s32>(specialRace)) != nullptr) return;
  CZMDataItem* record = ZMInStatusHeap(
      [&] { return static_cast<CZMDataItem*>(CMAVOKelSystem::Get()->CreateObject(CZMDataItem::ms_classId, list)); });
  // The id is all that IsSpecialCompleted needs, so no value is added.
  if (record != nullptr) record->id = static_cast<s32>(specialRace);
}

namespace {

// While a race context exists: 1, with the race type of its definition; 0
// when there is none.
int RaceContextType(u32* raceType) {
  // Without a race context the caller's variable is left as it was, so callers must test the
  // answer before they use the type.
  const CZMContextGame* race = CZMContextGame::Get();
  if (race == nullptr) return 0;
  *raceType = race->GetRaceType();
  return 1;
}

// Whether the object lies in the tree below `ancestor`.
bool IsWithin(const CMAVOKel* object, const CMAVOKel* ancestor) {
  // The walk stops at the first holder that is not an object (the root).
  for (const CMAVOKelChildList* above = object->GetParent(); above != nullptr;
       above = static_cast<const CMAVOKel*>(above)->GetParent()) {
    if (above == ancestor) return true;
    // Has to be tested before the loop steps on, because the step casts the holder to an object.
    if (!above->IsObject()) return false;
  }
  return false;
}

}  // namespace

// Outside a race the registered mode is answered if there is one; during a race it is answered
// only when the race type is free-for-all.
CZMSpecialRace* CZMGameStatus::GetFreeForAll() {
  u32 raceType = 0;
  if (RaceContextType(&raceType) != 0 && raceType != ZM_RACETYPE_FREEFORALL) {
    return nullptr;
  }
  // No free-for-all mode while its class is not registered.
  if (CZMFreeForAll::ms_classId == 0) return nullptr;
  return static_cast<CZMSpecialRace*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMFreeForAll::ms_classId, 0));
}

CZMSpecialRace* CZMGameStatus::GetCurrentSpecialRace() {
  // 0 means that no special race is chosen.
  if (ms_instance == nullptr || ms_instance->currentSpecialRace == 0) return nullptr;
  u32 raceType = 0;
  // During a race of another type the chosen number is ignored, though it stays stored in the
  // status.
  if (RaceContextType(&raceType) != 0 && raceType != ZM_RACETYPE_TIMETRIAL && raceType != ZM_RACETYPE_SPECIAL) {
    return nullptr;
  }
  // The game database holds each special race's definition under its
  // number and the race script the mode that rules it, under the same
  // number: in a race its own one is in force (its rules end the race and
  // its settings are the race's), elsewhere the first of that number.
  const CZMContextGame* race = CZMContextGame::Get();
  CZMSpecialRace* first = nullptr;
  CMAVOKelInstanceIterator specials(CZMSpecialRace::ms_classId, 1);
  while (CMAVOKel* special = specials.Next()) {
    if (special->id != static_cast<s32>(ms_instance->currentSpecialRace)) continue;
    // One inside the race context is answered at once, even when an earlier match was found
    // elsewhere.
    if (race != nullptr && IsWithin(special, race)) return static_cast<CZMSpecialRace*>(special);
    if (first == nullptr) first = static_cast<CZMSpecialRace*>(special);
  }
  // In a race that holds no mode of that number, this is still the first match from elsewhere, or
  // null if there is none.
  return first;
}

// Changes the texts first and stores the number last, so a script that cannot be opened leaves
// both as they were. With no object root nothing is loaded, but the number is stored all the same.
void CZMGameStatus::SetLanguage(u32 number) {
  // Turns 0, or any number above 5, into language 1, which also keeps the table index in range.
  if (number < 1 || number > 5) number = 1;
  const char* source = kLanguageScripts[number - 1];
  if (CMAVOKelRoot* root = CMAVOKelSystem::Get()->root) {
    // A language the disc lacks would leave no texts at all, and would be
    // saved: the texts and the language there are stay.
    if (!CMAVOFile(source, 0).IsGood()) {
      static u32 reported = 0;
      // One bit for each language, so each missing script is reported once: language 3 uses bit 3,
      // value 8.
      if ((reported & (1u << number)) == 0) {
        reported |= 1u << number;
        OSReport("Language %u: the script \"%s\" cannot be opened; the language stays as it was\n", number, source);
      }
      return;
    }
    // The old texts are removed before the new script is read, so two objects of this name do not
    // stand side by side under the root. Deleting null does nothing when there was none.
    delete root->FindChildByName(CMAVOString("StringManager"));
    CMAVOCacheKelScriptCreator script(source, root, CMAVOTokenCache::kSourceFile, 1000, 1);
  }
  // Comes after the script is read, so the texts on show can pick up the new strings.
  CMAVOGUIText::RefreshAllTexts();
  language = number;
}

// ---- Keywords -------------------------------------------------------------------------------

int CZMGameStatus::ScriptUnlockLevel(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CZMGameStatus* status = GameStatusCurrent(reader);
  status->unlockLevel = static_cast<u32>(reader->ReadInt());
  reader->ReadComma();
  // Read in the order WriteScript puts the pair out: the level, then its check word.
  status->unlockCheck = static_cast<u32>(reader->ReadInt());
  return 1;
}

int CZMGameStatus::ScriptGhostCar(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // Held to the range of 16 bits: 70000 becomes 65535 and -1 becomes 0, where a plain cast would
  // wrap. Laps and the pad layouts are held the same way.
  GameStatusCurrent(reader)->ghostCar = ZMSaturate<u16>(reader->ReadInt());
  return 1;
}

int CZMGameStatus::ScriptLaps(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  GameStatusCurrent(reader)->laps = ZMSaturate<u16>(reader->ReadInt());
  return 1;
}

int CZMGameStatus::ScriptPowerUps(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  GameStatusCurrent(reader)->powerUps = Flag(reader->ReadInt());
  return 1;
}

int CZMGameStatus::ScriptSoundStereo(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // Kept as read and not reduced to 0 or 1, unlike the on/off options around it.
  GameStatusCurrent(reader)->soundStereo = static_cast<u32>(reader->ReadInt());
  return 1;
}

int CZMGameStatus::ScriptMusicVolume(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CZMGameStatus* status = GameStatusCurrent(reader);
  f32 value = 0.0f;
  // Answers 1 even for a refused number: the keyword has been dealt with, and the volume keeps its
  // value.
  if (!ReadFiniteFloat(reader, &value)) return 1;
  status->musicVolume = Volume(value);
  // Passed on while the script is being read, so a loaded volume needs no further step to be
  // applied. The limited value is used, not the raw one.
  ZMApplyMusicVolume(status->musicVolume);
  return 1;
}

int CZMGameStatus::ScriptEffectsVolume(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CZMGameStatus* status = GameStatusCurrent(reader);
  f32 value = 0.0f;
  if (!ReadFiniteFloat(reader, &value)) return 1;
  status->effectsVolume = Volume(value);
  ZMApplyEffectsVolume(status->effectsVolume);
  return 1;
}

int CZMGameStatus::ScriptWidescreen(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  GameStatusCurrent(reader)->widescreen = Flag(reader->ReadInt());
  return 1;
}

int CZMGameStatus::ScriptBrightness(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // The option is handed over directly, since ReadFiniteFloat writes it only on success.
  // Brightness is not limited to a range as the volumes are.
  ReadFiniteFloat(reader, &GameStatusCurrent(reader)->brightness);
  return 1;
}

namespace {

// One value for pad 0; after a comma, three more (each after a comma) for
// pads 1-3.
template <class Store>
void ReadPadValues(CMAVOCacheKelScriptCreator* reader, Store store) {
  // Accepts two forms: `Layout 2` sets pad 0 and leaves the other pads alone, while `Layout 2, 0,
  // 1, 3` sets all four. The store function decides how a number is converted.
  store(0, reader->ReadInt());
  CMAVOToken* next = reader->NextToken();
  if (!GameStatusIsChar(next, ',')) {
    // The token belongs to the next keyword and has to go back to the reader; at the end of the
    // input there is nothing to give back.
    if (next != nullptr) reader->StepBack();
    return;
  }
  for (u32 pad = 1; pad < 4; ++pad) {
    // The comma before pad 1 was already taken by the test above.
    if (pad > 1) reader->ReadComma();
    store(pad, reader->ReadInt());
  }
}

}  // namespace

int CZMGameStatus::ScriptLayout(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CZMGameStatus* status = GameStatusCurrent(reader);
  ReadPadValues(reader, [status](u32 pad, s32 value) { status->padLayouts[pad] = ZMSaturate<u16>(value); });
  return 1;
}

int CZMGameStatus::ScriptVibration(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CZMGameStatus* status = GameStatusCurrent(reader);
  ReadPadValues(reader, [status](u32 pad, s32 value) { status->vibration[pad] = Flag(value); });
  return 1;
}

int CZMGameStatus::ScriptWarnings(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  GameStatusCurrent(reader)->warnings = Flag(reader->ReadInt());
  return 1;
}

int CZMGameStatus::ScriptAutoSave(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  GameStatusCurrent(reader)->autoSave = Flag(reader->ReadInt());
  return 1;
}

int CZMGameStatus::ScriptRearView(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  GameStatusCurrent(reader)->rearView = Flag(reader->ReadInt());
  return 1;
}

int CZMGameStatus::ScriptLanguage(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // Stores the language actually loaded (1 for a number outside 1-5; the
  // one there was when the disc lacks its script).
  GameStatusCurrent(reader)->SetLanguage(static_cast<u32>(reader->ReadInt()));
  return 1;
}

int CZMGameStatus::ScriptCheats(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CZMGameStatus* status = GameStatusCurrent(reader);
  // Takes ten numbers, as many as WriteScript puts out, in the order of the cheat numbers 0 to 9.
  for (u32 i = 0; i < 10; ++i) {
    if (i > 0) reader->ReadComma();
    status->cheats[i] = Flag(reader->ReadInt());
  }
  return 1;
}
