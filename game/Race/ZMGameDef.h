// The race definition: room, track, cars with their drivers, laps and race
// type of one race. Written in KEC scripts (the races of a championship, the
// database's special races), filled in code by the front end and the track
// editor, and copied into the race context, which builds the race from its
// copy. Room, track, track definition, cars and drivers are each given by
// name or by id; an id is resolved through the game database.
#pragma once

#include "engine/System/MAVOString.h"
#include "engine/System/mavokelscript.h"

// Race types (the script constants; 5 and 6 have none).
enum : u32 {
  ZM_RACETYPE_CHAMPIONSHIP = 1,
  ZM_RACETYPE_ARCADE = 2,
  ZM_RACETYPE_TIMETRIAL = 3,
  ZM_RACETYPE_SPECIAL = 4,
  ZM_RACETYPE_TESTDRIVE = 5,  // track-editor test drive
  ZM_RACETYPE_DEMO = 6,
  ZM_RACETYPE_SPECIAL1 = 7,
  ZM_RACETYPE_SPECIAL2 = 8,
  ZM_RACETYPE_SPECIAL3 = 9,
  ZM_RACETYPE_SPECIAL4 = 10,
  ZM_RACETYPE_FREEFORALL = 11,
};

class CZMGameDef : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The keywords and the race-type constants (once).
  static void RegisterWords();

  // Three laps, race type 0, no cars; no per-frame work.
  CZMGameDef(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMGameDef() override;

  // The database's name for a non-zero id, else the stored name.
  CMAVOString GetRoomName() const;
  CMAVOString GetTrackName() const;
  CMAVOString GetTrackDefName() const;
  CMAVOString GetCarName(u32 index) const;
  CMAVOString GetDriverName(u32 index) const;
  // The car id, 0 when the car was given by name.
  u32 GetCarId(u32 index) const;
  u32 GetCarCount() const { return carCount; }
  u32 GetLaps() const { return laps; }
  u32 GetRaceType() const { return raceType; }
  u32 GetRoomId() const { return roomId; }
  u32 GetTrackId() const { return trackId; }
  u32 GetTrackDefId() const { return trackDefId; }
  u32 GetDriverId(u32 index) const { return index < carCount ? driverIds[index] : 0; }

  void SetRoomId(u32 room) { roomId = room; }
  // The name only: the room id is not changed.
  void SetRoomName(const CMAVOString& room) { roomName = room; }
  // Sets the name and clears the track id, so the name wins.
  void SetTrackName(const CMAVOString& track);
  void SetLaps(u32 count) { laps = count; }
  void SetRaceType(u32 type) { raceType = type; }
  void SetCarId(u32 index, u32 car);
  void SetDriverId(u32 index, u32 driver);
  // A different count makes new entries (empty names, ids 0); the same
  // count keeps the entries.
  void SetCarCount(u32 count);
  // Copies every value and the inherited id and name; nothing for null.
  void CopyFrom(const CZMGameDef* other);

  static int ScriptRoom(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTrack(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptCars(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptLaps(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptRaceType(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

 private:
  // Frees the four entry arrays; the count becomes 0.
  void FreeEntries();
  // Four arrays of n entries (empty names, ids 0); false without memory
  // (and no entries).
  bool MakeEntries(u32 n);

 public:
  CMAVOString roomName;
  CMAVOString trackDefName;
  CMAVOString trackName;
  CMAVOString* carNames = nullptr;
  CMAVOString* driverNames = nullptr;
  u32 carCount = 0;
  u32 laps = 3;
  u32 raceType = 0;
  u32* driverIds = nullptr;
  u32* carIds = nullptr;
  u32 roomId = 0;
  u32 trackId = 0;
  u32 trackDefId = 0;
};
