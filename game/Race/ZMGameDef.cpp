/*
 * Stores the settings of one race, fills them from script keywords and answers queries about them.
 * The script reader calls the static keyword handlers, which take the reader's current object as
 * the definition to fill. Most values are a name and an id side by side, and the name getters go
 * to the game database when the id is not 0. Cars and drivers lie in four parallel arrays under
 * one count; these are allocated and freed together, so an index below the count is valid in all
 * four.
 */
#include "game/Race/ZMGameDef.h"

#include <iterator>

#include "engine/Mem/array.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/core/ZMInfo.h"

namespace {

// The cast is unchecked: it relies on these keywords being run only while a CZMGameDef is the
// reader's current object.
CZMGameDef* GameDefCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CZMGameDef*>(reader->GetCurrentObject());
}

bool IsChar(const CMAVOToken* token, char c) {
  return token != nullptr && token->GetKind() == MAVO_TOKEN_CHAR && token->GetChar() == c;
}

// A value given by name or by id.
struct NameOrId {
  CMAVOString name;
  // 0 means that no id was given and the name counts.
  u32 id = 0;
};

// The room and track values: a string is a name, anything else an integer
// expression (an id).
NameOrId ReadNameOrId(CMAVOCacheKelScriptCreator* reader) {
  NameOrId value;
  CMAVOToken* token = reader->NextToken();
  if (token != nullptr && token->GetKind() == MAVO_TOKEN_STRING) {
    value.name = token->GetString();
    return value;
  }
  // The token was taken only to look at its kind. It goes back so that ReadInt sees the whole
  // expression from its first token.
  if (token != nullptr) reader->StepBack();
  value.id = static_cast<u32>(reader->ReadInt());
  return value;
}

// A value of the cars list: a string is a name, any other token's integer
// value an id. A single character (the closing brace) is left to the list.
NameOrId ReadCarValue(CMAVOCacheKelScriptCreator* reader) {
  NameOrId value;
  CMAVOToken* token = reader->NextToken();
  if (token == nullptr) return value;
  if (token->GetKind() == MAVO_TOKEN_STRING) {
    value.name = token->GetString();
  } else if (token->GetKind() == MAVO_TOKEN_CHAR) {
    reader->ReportError(token, "Missing car value");
    // Putting the character back lets the loop in ScriptCars see it and end. For { "a", } the
    // driver gets an empty name and id 0, and the brace then closes the list.
    reader->StepBack();
  } else {
    value.id = static_cast<u32>(token->GetInt());
  }
  return value;
}

// Both halves are written, so a new value also clears the old one's other half: a name resets the
// id to 0, and an id empties the name.
void Assign(const NameOrId& value, CMAVOString& name, u32& id) {
  name = value.name;
  id = value.id;
}

}  // namespace

MAVO_DEFINE_CREATE(CZMGameDef)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kGameDefKeywords[] = {
    {"room", CZMGameDef::ScriptRoom}, {"track", CZMGameDef::ScriptTrack},       {"cars", CZMGameDef::ScriptCars},
    {"laps", CZMGameDef::ScriptLaps}, {"racetype", CZMGameDef::ScriptRaceType},
};
// One entry more than the keywords, zeroed at the start. InitScript and RegisterWords share this
// table.
MAVOKelScriptMethod s_gameDefMethods[std::size(kGameDefKeywords) + 1] = {};

}  // namespace

void CZMGameDef::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, s_gameDefMethods);
}

void CZMGameDef::RegisterWords() {
  // These let a script write racetype_arcade where the number 2 is meant; ScriptRaceType reads the
  // value as an integer.
  static const MAVOScriptConstant kConstants[] = {
      {"racetype_championship", ZM_RACETYPE_CHAMPIONSHIP}, {"racetype_arcade", ZM_RACETYPE_ARCADE},
      {"racetype_timetrial", ZM_RACETYPE_TIMETRIAL},       {"racetype_special", ZM_RACETYPE_SPECIAL},
      {"racetype_special1", ZM_RACETYPE_SPECIAL1},         {"racetype_special2", ZM_RACETYPE_SPECIAL2},
      {"racetype_special3", ZM_RACETYPE_SPECIAL3},         {"racetype_special4", ZM_RACETYPE_SPECIAL4},
      {"racetype_freeforall", ZM_RACETYPE_FREEFORALL},
  };
  MAVORegisterScriptWords(s_gameDefMethods, kGameDefKeywords, kConstants);
}

CZMGameDef::CZMGameDef(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  enablestage = 0;
}

CZMGameDef::~CZMGameDef() { FreeEntries(); }

void CZMGameDef::FreeEntries() {
  // The name arrays hold objects and are deleted as arrays; the id arrays are plain numbers and
  // are just freed. Clearing the pointers and the count afterwards allows repeated calls, and
  // calls after only some of the arrays were made.
  MAVODeleteArray(carNames);
  MAVODeleteArray(driverNames);
  MAVOFree(driverIds);
  MAVOFree(carIds);
  carNames = driverNames = nullptr;
  driverIds = carIds = nullptr;
  carCount = 0;
}

bool CZMGameDef::MakeEntries(u32 n) {
  // The old entries go first, so a failed allocation leaves the definition with no cars, not with
  // its former ones. A count of 0 is a success without arrays.
  FreeEntries();
  if (n == 0) return true;
  carNames = MAVO_NEW_ARRAY(CMAVOString, n);
  driverNames = MAVO_NEW_ARRAY(CMAVOString, n);
  driverIds = MAVO_NEW_ARRAY(u32, n);
  carIds = MAVO_NEW_ARRAY(u32, n);
  if (carNames == nullptr || driverNames == nullptr || driverIds == nullptr || carIds == nullptr) {
    FreeEntries();
    return false;
  }
  // Set last, so the count is above 0 only when all four arrays exist; the index checks in the
  // getters and setters rest on this.
  carCount = n;
  return true;
}

CMAVOString CZMGameDef::GetRoomName() const { return roomId != 0 ? CZMInfo::GetRoomName(roomId) : roomName; }

CMAVOString CZMGameDef::GetTrackName() const { return trackId != 0 ? CZMInfo::GetTrackName(trackId) : trackName; }

CMAVOString CZMGameDef::GetTrackDefName() const {
  return trackDefId != 0 ? CZMInfo::GetTrackDefName(trackDefId) : trackDefName;
}

CMAVOString CZMGameDef::GetCarName(u32 index) const {
  if (index >= carCount) return CMAVOString();
  return carIds[index] != 0 ? CZMInfo::GetCarNameById(carIds[index]) : carNames[index];
}

CMAVOString CZMGameDef::GetDriverName(u32 index) const {
  if (index >= carCount) return CMAVOString();
  return driverIds[index] != 0 ? CZMInfo::GetDriverName(driverIds[index]) : driverNames[index];
}

u32 CZMGameDef::GetCarId(u32 index) const { return index < carCount ? carIds[index] : 0; }

void CZMGameDef::SetTrackName(const CMAVOString& track) {
  trackName = track;
  trackId = 0;
}

void CZMGameDef::SetCarId(u32 index, u32 car) {
  // An index at or past the count is ignored, so SetCarCount has to come first. The stored name
  // stays, and setting the id back to 0 makes GetCarName return it again.
  if (index < carCount) carIds[index] = car;
}

void CZMGameDef::SetDriverId(u32 index, u32 driver) {
  if (index < carCount) driverIds[index] = driver;
}

void CZMGameDef::SetCarCount(u32 count) {
  // Going from 2 cars to 4 drops the first two as well. If memory runs out the count ends at 0,
  // which GetCarCount shows.
  if (count != carCount) MakeEntries(count);
}

void CZMGameDef::CopyFrom(const CZMGameDef* other) {
  // Copying onto itself must stop here: MakeEntries below frees this object's arrays, which would
  // then also be the source.
  if (other == nullptr || other == this) return;
  roomName = other->roomName;
  trackDefName = other->trackDefName;
  trackName = other->trackName;
  laps = other->laps;
  raceType = other->raceType;
  roomId = other->roomId;
  trackId = other->trackId;
  trackDefId = other->trackDefId;
  id = other->id;
  name = other->name;
  // On failure the single values above are already copied, but the car list is empty. On success
  // each definition owns its own arrays.
  if (!MakeEntries(other->carCount)) return;
  for (u32 i = 0; i < carCount; ++i) {
    carNames[i] = other->carNames[i];
    driverNames[i] = other->driverNames[i];
    driverIds[i] = other->driverIds[i];
    carIds[i] = other->carIds[i];
  }
}

// ---- Keywords ---------------------------------------------------------------------------

int CZMGameDef::ScriptRoom(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CZMGameDef* def = GameDefCurrent(reader);
  Assign(ReadNameOrId(reader), def->roomName, def->roomId);
  return 1;
}

int CZMGameDef::ScriptTrack(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CZMGameDef* def = GameDefCurrent(reader);
  // The track definition comes first and the track second, separated by a comma; each may be a
  // name or an id.
  Assign(ReadNameOrId(reader), def->trackDefName, def->trackDefId);
  reader->ReadComma();
  Assign(ReadNameOrId(reader), def->trackName, def->trackId);
  return 1;
}

int CZMGameDef::ScriptCars(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CZMGameDef* def = GameDefCurrent(reader);
  CMAVOToken* token = reader->NextToken();
  if (!IsChar(token, '{')) {
    reader->ReportError(token, "Missing open brace");
    if (token != nullptr) reader->StepBack();
    // The entries the definition already had are kept, since MakeEntries has not run yet.
    return 1;
  }
  // The pairs are gathered first; the list has no limit but memory.
  MAVOArray<NameOrId> cars;
  MAVOArray<NameOrId> drivers;
  for (;;) {
    token = reader->NextToken();
    // A single character (the closing brace, or a stray "{") ends the list.
    if (token == nullptr || token->GetKind() == MAVO_TOKEN_CHAR) break;
    // This token only showed that the list goes on; it is the car value, so it goes back to be
    // read. Inside a pair a comma is expected, but pairs follow each other without one, because a
    // comma there is a single character and ends the list. { "a", 3 7, "b" } gives car "a" with
    // driver id 3, then car id 7 with driver "b".
    reader->StepBack();
    NameOrId car = ReadCarValue(reader);
    CMAVOToken* comma = reader->NextToken();
    if (!IsChar(comma, ',')) {
      // Reported; the token is not taken, so the pair keeps its second value.
      reader->ReportError(comma, "No comma seperator");
      if (comma != nullptr) reader->StepBack();
    }
    NameOrId driver = ReadCarValue(reader);
    if (cars.PushBack(car) == nullptr || drivers.PushBack(driver) == nullptr) {
      reader->ReportError(token, "No memory for more cars");
      break;
    }
  }
  // If storing the driver failed after its car was stored, cars is one longer. Taking the smaller
  // size drops that half pair: 3 cars and 2 drivers make 2 entries.
  const u32 count = cars.size() < drivers.size() ? cars.size() : drivers.size();
  if (!def->MakeEntries(count)) return 1;
  for (u32 i = 0; i < count; ++i) {
    Assign(cars[i], def->carNames[i], def->carIds[i]);
    Assign(drivers[i], def->driverNames[i], def->driverIds[i]);
  }
  return 1;
}

int CZMGameDef::ScriptLaps(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  GameDefCurrent(reader)->laps = static_cast<u32>(reader->ReadInt());
  return 1;
}

int CZMGameDef::ScriptRaceType(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  GameDefCurrent(reader)->raceType = static_cast<u32>(reader->ReadInt());
  return 1;
}
