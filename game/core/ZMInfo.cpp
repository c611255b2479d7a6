/*
 * Answers questions about the game's content and about what the player has unlocked. The content
 * sits in named data lists under one database object, and most lookups find a list by name, then a
 * record by id, then read its values by position. Cars are nested one level deeper, as a list per
 * box set, while championships and special races come from the registration manager. The lock
 * queries combine these records with the progress, cheats and voltage kept in the game status.
 * Without a database the lookups answer null, 0 or an empty string, so callers must accept those
 * as "not found".
 */
#include "game/core/ZMInfo.h"

#include <cstdio>
#include <iterator>

#include "engine/Game/mavokelgame.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/Token/MAVOTokenManager.h"
#include "game/Race/ZMGameDef.h"
#include "game/core/ZMDataList.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMRaceRuleBase.h"

namespace {

const char* const kImageFolder = "DATA\\GUI\\Image\\";
const char* const kPadlock = "DATA\\GUI\\Image\\PADLOCK.TGA";

// Without a status this answers 0, which then serves as the record id in the voltage lists.
u32 StatusVoltage() {
  CZMGameStatus* status = CZMGameStatus::Get();
  return status != nullptr ? status->voltage : 0;
}

bool Between(u32 value, u32 low, u32 high) { return value >= low && value <= high; }

// Whether any value of the record is the integer.
bool Holds(const CZMDataItem* record, u32 value) {
  for (u32 i = 0; i < record->values.GetCount(); ++i) {
    if (static_cast<u32>(record->values.GetInt(i)) == value) return true;
  }
  return false;
}

}  // namespace

MAVO_DEFINE_CREATE(CZMInfo)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kInfoKeywords[] = {{"g_cheat", CZMInfo::ScriptCheat}};
// One element longer than the keyword table, so the last entry stays zeroed.
MAVOKelScriptMethod s_infoMethods[std::size(kInfoKeywords) + 1] = {};

}  // namespace

void CZMInfo::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, s_infoMethods);
}

void CZMInfo::RegisterWords() {
  // Both constants start at 0; RunCarScript raises one of them to 1 for the length of a single car
  // script, so a script can test which kind of run it is in.
  static const MAVOScriptConstant kConstants[] = {{"initkec", 0}, {"carmodelonly", 0}};
  MAVORegisterScriptWords(s_infoMethods, kInfoKeywords, kConstants);
}

CZMInfo::CZMInfo(CMAVOKelChildList* parent, CMAVOKelRegistration* registration) : CMAVOKelScript(parent, registration) {
  enablestage = 0;
  propagatestage = 0;
  // The newest object becomes the database that the static queries read.
  ms_instance = this;
}

CZMInfo::~CZMInfo() {
  // An older object that is destroyed after a newer one was made must not clear the newer one's
  // pointer.
  if (ms_instance == this) ms_instance = nullptr;
}

int CZMInfo::ScriptCheat(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  static_cast<CZMInfo*>(reader->GetCurrentObject())->cheatFlag = 1;
  return 1;
}

// ---- Lists and records ----------------------------------------------------------------------

CZMDataList* CZMInfo::FindContentList(const char* listName) {
  if (ms_instance == nullptr) return nullptr;
  const CMAVOString wanted(listName);
  // Only direct children are searched, and both name and class must match, since the result is
  // cast to a data list. With duplicate names the first one wins.
  for (CMAVOKel* child = ms_instance->First(); child != nullptr; child = ms_instance->Next(child)) {
    if (child->name == wanted && child->IsA(CZMDataList::ms_classId)) return static_cast<CZMDataList*>(child);
  }
  return nullptr;
}

CZMDataItem* CZMInfo::FindRecord(const char* listName, u32 recordId) {
  CZMDataList* list = FindContentList(listName);
  return list != nullptr ? list->FindRecord(static_cast<s32>(recordId)) : nullptr;
}

CMAVOString CZMInfo::RecordName(const char* listName, u32 recordId) {
  CZMDataItem* record = FindRecord(listName, recordId);
  return record != nullptr ? record->name : CMAVOString();
}

// Each child of "boxsets" is itself a data list whose id is the box set number and whose records
// are the cars.
CZMDataList* CZMInfo::FindBoxSet(u32 boxSet) {
  CZMDataList* boxSets = FindContentList("boxsets");
  if (boxSets == nullptr) return nullptr;
  CMAVOKel* child = boxSets->FindChildById(static_cast<s32>(boxSet));
  return child != nullptr && child->IsA(CZMDataList::ms_classId) ? static_cast<CZMDataList*>(child) : nullptr;
}

// ---- Content --------------------------------------------------------------------------------

u32 CZMInfo::GetBoxSetCount() {
  CZMDataList* boxSets = FindContentList("boxsets");
  return boxSets != nullptr ? boxSets->Count() : 0;
}

// Turns a 1-based position into an id. With n = 2 the first test lowers n to 1 and steps to the
// second child, and the next test reaches 0 and stops there. Position 0 or one past the end gives
// 0.
u32 CZMInfo::GetBoxSetId(u32 n) {
  CZMDataList* boxSets = FindContentList("boxsets");
  if (boxSets == nullptr || n == 0) return 0;
  CMAVOKel* child = boxSets->First();
  while (child != nullptr && --n != 0) child = boxSets->Next(child);
  return child != nullptr ? static_cast<u32>(child->id) : 0;
}

u32 CZMInfo::GetCarCount(u32 boxSet) {
  CZMDataList* cars = FindBoxSet(boxSet);
  return cars != nullptr ? cars->Count() : 0;
}

// Positions count from 1 as in GetBoxSetId. The id found here, not the position, is what FindCar
// expects.
u32 CZMInfo::GetCarIdInBoxSet(u32 boxSet, u32 n) {
  CZMDataList* cars = FindBoxSet(boxSet);
  if (cars == nullptr || n == 0) return 0;
  CMAVOKel* child = cars->First();
  while (child != nullptr && --n != 0) child = cars->Next(child);
  return child != nullptr ? static_cast<u32>(child->id) : 0;
}

CZMDataItem* CZMInfo::FindCar(u32 boxSet, u32 car) {
  CZMDataList* cars = FindBoxSet(boxSet);
  return cars != nullptr ? cars->FindRecord(static_cast<s32>(car)) : nullptr;
}

// The first value of a car record doubles as the path of the car's script, which LoadCarModel and
// InitBoxSets run.
CMAVOString CZMInfo::GetCarName(u32 boxSet, u32 car) {
  CZMDataItem* record = FindCar(boxSet, car);
  return record != nullptr ? record->values.GetString(0) : CMAVOString();
}

// The car number packs box set and car in decimal: 23 is car 3 of box set 2. This works only while
// car ids within a box set stay at one digit.
CMAVOString CZMInfo::GetCarNameById(u32 carNumber) { return GetCarName(carNumber / 10, carNumber % 10); }

// The constant is global to the script words, so it is set just before the run and put back to 0
// after it. The inner braces destroy the script reader before the reset; without the reset, later
// scripts would still see the constant as 1.
void CZMInfo::RunCarScript(const CMAVOString& path, CMAVOKel* current, const char* constant) {
  CMAVOTokenManager* words = CMAVOTokenManager::Get();
  words->SetIntConstant(CMAVOString(constant), 1);
  { CMAVOCacheKelScriptCreator script(path.c_str(), current, CMAVOTokenCache::kSourceFile, 1000, 1); }
  words->SetIntConstant(CMAVOString(constant), 0);
}

// The parent must be a CMAVOKelGame, otherwise the result is null and no script runs. The node is
// created before the script so that the game already has one while the script runs; a car without
// a path still returns that node.
NiAVObject* CZMInfo::LoadCarModel(u32 boxSet, u32 car, CMAVOKel* parent) {
  const CMAVOString path = GetCarName(boxSet, car);
  if (parent == nullptr || !parent->IsA(CMAVOKelGame::ms_classId)) return nullptr;
  CMAVOKelGame* game = static_cast<CMAVOKelGame*>(parent);
  if (game->GetNode() == nullptr) game->CreateNode();
  if (path.Length() != 0) RunCarScript(path, game, "carmodelonly");
  return game->GetNode();
}

CMAVOResourceArena* CZMInfo::FindResCar(u32 boxSet, u32 car) {
  // A class id of 0 means the arena class has not been registered, so there is nothing to search
  // for.
  if (CMAVOResourceArena::ms_classId == 0) return nullptr;
  char arenaName[40];
  // Car 3 of box set 2 gives "rescar23". Two full 32-bit numbers would still fit the buffer.
  std::snprintf(arenaName, sizeof arenaName, "rescar%u%u", boxSet, car);
  return static_cast<CMAVOResourceArena*>(
      CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(arenaName), CMAVOResourceArena::ms_classId, 0));
}

// Runs every listed car's script once with "initkec" at 1 and the database as the current object.
// Both loops go by 1-based position and convert to ids, so ids need not be consecutive. The counts
// are read before the scripts of their loop run.
void CZMInfo::InitBoxSets() {
  CZMInfo* database = ms_instance;
  if (database == nullptr) return;
  const u32 boxSets = GetBoxSetCount();
  for (u32 n = 1; n <= boxSets; ++n) {
    const u32 boxSet = GetBoxSetId(n);
    const u32 cars = GetCarCount(boxSet);
    for (u32 k = 1; k <= cars; ++k) {
      const CMAVOString path = GetCarName(boxSet, GetCarIdInBoxSet(boxSet, k));
      if (path.Length() != 0) RunCarScript(path, database, "initkec");
    }
  }
}

CMAVOString CZMInfo::GetDriverName(u32 driver) { return RecordName("drivers", driver); }

// Value 0 is the lane and value 1 the offset. Either pointer may be null, and when the slot has no
// record the answer is 0 and both outputs keep their old contents.
u32 CZMInfo::GetStartGrid(u32 slot, s32* lane, f32* offset) {
  CZMDataItem* record = FindRecord("startgrid", slot);
  if (record == nullptr) return 0;
  if (lane != nullptr) *lane = record->values.GetInt(0);
  if (offset != nullptr) *offset = record->values.GetFloat(1);
  return 1;
}

u32 CZMInfo::GetChampionshipRaceCount(u32 championship) {
  if (ms_instance == nullptr) return 0;
  CMAVOKel* found =
      CMAVOKelRegistrationManager::Get()->FindById(static_cast<s32>(championship), CZMChampionship::ms_classId, 0);
  // The races are the championship's children, so the child count is the race count.
  return found != nullptr ? found->Count() : 0;
}

CZMGameDef* CZMInfo::FindChampionshipRace(u32 championship, u32 race) {
  if (ms_instance == nullptr) return nullptr;
  CMAVOKel* found =
      CMAVOKelRegistrationManager::Get()->FindById(static_cast<s32>(championship), CZMChampionship::ms_classId, 0);
  CMAVOKel* def = found != nullptr ? found->FindChildById(static_cast<s32>(race)) : nullptr;
  return def != nullptr && def->IsA(CZMGameDef::ms_classId) ? static_cast<CZMGameDef*>(def) : nullptr;
}

// The entries are stored as the races of championship 6.
CZMGameDef* CZMInfo::FindDataEntry(u32 race) { return FindChampionshipRace(6, race); }

CZMGameDef* CZMInfo::FindSpecialRaceDef(u32 specialRace) {
  if (ms_instance == nullptr) return nullptr;
  CMAVOKel* found =
      CMAVOKelRegistrationManager::Get()->FindById(static_cast<s32>(specialRace), CZMSpecialRace::ms_classId, 1);
  // The definition is the special race's child with id 1, checked for its class before the cast.
  CMAVOKel* def = found != nullptr ? found->FindChildById(1) : nullptr;
  return def != nullptr && def->IsA(CZMGameDef::ms_classId) ? static_cast<CZMGameDef*>(def) : nullptr;
}

u32 CZMInfo::GetRoomCount() {
  CZMDataList* rooms = FindContentList("roomlist");
  return rooms != nullptr ? rooms->Count() : 0;
}

// Every room has four tracks, and GetTrackId below uses the index itself as the id.
u32 CZMInfo::GetRoomTrackCount(u32) { return 4; }

u32 CZMInfo::GetTrackId(u32, u32 trackIndex) { return trackIndex; }

CZMDataItem* CZMInfo::FindRoom(u32 room) { return FindRecord("rooms", room); }

// Separate from "rooms": that list supplies the room names, this one the room pictures.
CZMDataItem* CZMInfo::FindRoomListEntry(u32 room) { return FindRecord("roomlist", room); }

// The key is room x 100 + track, so track 2 of room 3 is record 302.
CZMDataItem* CZMInfo::FindTrack(u32 roomTrack) { return FindRecord("tracks", roomTrack); }

CMAVOString CZMInfo::GetRoomName(u32 room) { return RecordName("rooms", room); }

CMAVOString CZMInfo::GetTrackName(u32 roomTrack) { return RecordName("tracks", roomTrack); }

CMAVOString CZMInfo::GetTrackDefName(u32 trackDef) { return RecordName("trackdefs", trackDef); }

CMAVOString CZMInfo::Picture(CZMDataItem* record, u32 index, u32 locked) {
  CMAVOString picture = locked != 0 ? CMAVOString(kPadlock) : CMAVOString();
  // A record's pictures cycle with the index; one without pictures leaves
  // the padlock (or nothing).
  if (record != nullptr && record->values.GetCount() != 0) {
    // The count test above also keeps this remainder from dividing by zero. With three pictures,
    // index 4 picks picture 1.
    picture = CMAVOString(kImageFolder) + record->values.GetString(index % record->values.GetCount());
  }
  return picture;
}

CMAVOString CZMInfo::GetRoomImage(u32 room, u32 index) {
  const u32 locked = IsRoomVoltageLocked(room, StatusVoltage());
  return Picture(FindRoomListEntry(room), index, locked);
}

CMAVOString CZMInfo::GetTrackImage(u32 room, u32 track, u32 index) {
  const u32 locked = IsTrackLocked(room, track, StatusVoltage());
  return Picture(FindTrack(room * 100 + track), index, locked);
}

// In a record, values 1 to 3 are room, track and voltage, and value 4 is the string returned. The
// first match wins; a missing list or no match gives "none", not an empty string.
CMAVOString CZMInfo::GetTrackCarWinner(u32 track, u32 room, u32 voltage) {
  CZMDataList* list = FindContentList("trackcarwinlist");
  if (list != nullptr) {
    for (u32 i = 0; CZMDataItem* record = list->RecordAt(i); ++i) {
      const CAZMDataItem& v = record->values;
      if (static_cast<u32>(v.GetInt(1)) == room && static_cast<u32>(v.GetInt(2)) == track &&
          static_cast<u32>(v.GetInt(3)) == voltage) {
        return v.GetString(4);
      }
    }
  }
  return CMAVOString("none");
}

void CZMInfo::PrepareRoom(u32) {}

u32 CZMInfo::GetCheatFlag() { return ms_instance != nullptr ? ms_instance->cheatFlag : 0; }

void CZMInfo::SetCheatFlag(u32 value) {
  if (ms_instance != nullptr) ms_instance->cheatFlag = value;
}

// ---- Locks ----------------------------------------------------------------------------------

u32 CZMInfo::IsCarLocked(u32 boxSet, u32 car) {
  // Cheat 0, or any recorded place in room 5, track 4 at voltage 9, opens every car.
  if (CZMGameStatus::GetCheat(0) != 0 || CZMGameStatus::GetRaceBestPlace(5, 4, 9) != 0) return 0;
  // Keyed like the car numbers, box set x 10 + car. A car without a record has no condition to
  // meet and is open.
  CZMDataItem* record = FindRecord("trackcarwinlist", boxSet * 10 + car);
  if (record == nullptr) return 0;
  const CAZMDataItem& v = record->values;
  const u32 best = CZMGameStatus::GetRaceBestPlace(static_cast<u32>(v.GetInt(1)), static_cast<u32>(v.GetInt(2)),
                                                   static_cast<u32>(v.GetInt(3)));
  // Value 0 is the worst place that still wins the car. With a limit of 3, a best place of 2 opens
  // it and 4 does not; 0 means no result yet and must be tested apart, because it would otherwise
  // pass as better than first.
  return best == 0 || best > static_cast<u32>(v.GetInt(0)) ? 1 : 0;
}

// One open car among 1 to 4 is enough to open the box set, and a car without a win record counts
// as open.
u32 CZMInfo::IsBoxSetLocked(u32 boxSet) {
  for (u32 car = 1; car <= 4; ++car) {
    if (IsCarLocked(boxSet, car) == 0) return 0;
  }
  return 1;
}

u32 CZMInfo::IsRoomInLockList(u32 room) {
  if (CZMGameStatus::GetCheat(4) != 0) return 0;
  CZMDataItem* record = FindRecord("roomvoltagelocklist", StatusVoltage());
  return record != nullptr && Holds(record, room) ? 1 : 0;
}

u32 CZMInfo::IsRoomVoltageLocked(u32 room, u32 voltage) {
  if (CZMGameStatus::GetCheat(4) != 0) return 0;
  const u32 current = StatusVoltage();
  CZMDataItem* lockList = FindRecord("roomvoltagelocklist", current);
  // Tested before cheat 0, so a room in the lock list stays closed under that cheat; only cheat 4,
  // checked above, overrides the list.
  if (lockList != nullptr && Holds(lockList, room)) return 1;
  if (CZMGameStatus::GetCheat(0) != 0) return 0;
  CZMDataItem* order = FindRecord("roomvoltagelevelorder", current);
  if (order == nullptr) return 1;
  const CAZMDataItem& v = order->values;
  // The first room of a voltage is always open.
  if (v.GetCount() != 0 && static_cast<u32>(v.GetInt(0)) == room) return 0;
  // A room opens when the room before it in the order has its championship won. With the order 2,
  // 5, 1, room 5 needs first place in championship 2. The loop starts at 1 because it looks back
  // one entry, and a zero value ends the order.
  for (u32 i = 1; i < v.GetCount() && v.GetInt(i) != 0; ++i) {
    if (static_cast<u32>(v.GetInt(i)) == room &&
        CZMGameStatus::GetChampionshipPlace(static_cast<u32>(v.GetInt(i - 1)), voltage) == 1) {
      return 0;
    }
  }
  return 1;
}

u32 CZMInfo::IsTrackLocked(u32 room, u32 track, u32 voltage) {
  if (CZMGameStatus::GetCheat(0) != 0 || CZMGameStatus::GetCheat(4) != 0 || track == 1) return 0;
  // A best place of 0, meaning no result, falls outside 1 to 4 and so leaves the track locked.
  return Between(CZMGameStatus::GetRaceBestPlace(room, track, voltage), 1, 4) ? 0 : 1;
}

// Voltage 3 is open from the start. Voltage 6 needs a top-three place in championship 2 at voltage
// 3, and voltage 9 the same in championship 1 at voltage 6. Other values are locked unless cheat 0
// is on.
u32 CZMInfo::IsVoltageLocked(u32 voltage) {
  if (CZMGameStatus::GetCheat(0) != 0 || voltage == 3) return 0;
  if (voltage == 6) return Between(CZMGameStatus::GetChampionshipPlace(2, 3), 1, 3) ? 0 : 1;
  if (voltage == 9) return Between(CZMGameStatus::GetChampionshipPlace(1, 6), 1, 3) ? 0 : 1;
  return 1;
}

// Modes need an outright championship win, where voltages accept a top-three place. Modes 3 and 4
// share one condition, and unknown modes are locked unless cheat 0 is on.
u32 CZMInfo::IsModeLocked(u32 mode) {
  if (CZMGameStatus::GetCheat(0) != 0) return 0;
  switch (mode) {
    case 1:
      return CZMGameStatus::GetChampionshipPlace(2, 3) == 1 ? 0 : 1;
    case 2:
      return CZMGameStatus::GetChampionshipPlace(1, 6) == 1 ? 0 : 1;
    case 3:
    case 4:
      return CZMGameStatus::GetChampionshipPlace(5, 9) == 1 ? 0 : 1;
    default:
      return 1;
  }
}

// The voltage is both input and output: it changes only when the next room belongs to the higher
// voltage, so callers must read it back. The answer is 0 when the room is not in the order or what
// follows is locked.
u32 CZMInfo::GetNextRoom(u32 room, u32& voltage) {
  CZMDataItem* order = FindRecord("roomvoltagelevelorder", voltage);
  if (order == nullptr) return 0;
  const CAZMDataItem& v = order->values;
  for (u32 i = 0; i < v.GetCount() && v.GetInt(i) != 0; ++i) {
    if (static_cast<u32>(v.GetInt(i)) != room) continue;
    const u32 next = static_cast<u32>(v.GetInt(i + 1));  // 0 past the end
    if (next != 0) {
      if (IsRoomVoltageLocked(next, voltage) == 0) return next;
    } else if (IsVoltageLocked(voltage + 3) == 0) {
      // The last room of its voltage: the first room of the next voltage.
      if (CZMDataItem* higher = FindRecord("roomvoltagelevelorder", voltage + 3)) {
        // Leaving the last room of voltage 3 sets the voltage to 6 and returns the first room of
        // that order. Cheat 0 makes IsVoltageLocked answer 0 for every value, so it is the record
        // lookup above that stops a step to a voltage with no order.
        voltage += 3;
        return static_cast<u32>(higher->values.GetInt(0));
      }
    }
  }
  return 0;
}

// The three editor queries report everything as open, whatever the argument.
u32 CZMInfo::IsEditorEventLocked(u32) { return 0; }

u32 CZMInfo::IsEditorEventTypeLocked(u32) { return 0; }

u32 CZMInfo::IsEditorPieceLocked(u32) { return 0; }
