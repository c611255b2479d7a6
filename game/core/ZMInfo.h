// The game database: answers what content exists (box sets and cars,
// drivers, rooms, tracks, track definitions, the start grid, championship
// and special races, pictures) and what is still locked. It holds no tables
// of its own: the content is script data under it (named lists of records),
// and the lock answers combine that data with the progress kept by the game
// status. Every query works on the singleton and answers 0, null, the empty
// string (or "none") when there is none.
#pragma once

#include "engine/System/MAVOString.h"
#include "engine/System/mavokelscript.h"

class CMAVOResourceArena;
class CZMDataItem;
class CZMDataList;
class CZMGameDef;
class NiAVObject;

class CZMInfo : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The keyword `g_cheat` and the constants "initkec" and "carmodelonly"
  // (both 0).
  static void RegisterWords();

  // Neither it nor its children take part in the frame walk; becomes the
  // singleton.
  CZMInfo(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMInfo() override;

  static CZMInfo* Get() { return ms_instance; }

  // Content.
  static u32 GetBoxSetCount();
  static u32 GetBoxSetId(u32 n);  // n is 1-based
  static u32 GetCarCount(u32 boxSet);
  static u32 GetCarIdInBoxSet(u32 boxSet, u32 n);  // n is 1-based
  static CZMDataItem* FindCar(u32 boxSet, u32 car);
  static CMAVOString GetCarName(u32 boxSet, u32 car);
  static CMAVOString GetCarNameById(u32 carNumber);
  // Runs the car's script for its model alone under parent (a world object)
  // and answers the parent's node; null when parent is no world object.
  static NiAVObject* LoadCarModel(u32 boxSet, u32 car, CMAVOKel* parent);
  static CMAVOResourceArena* FindResCar(u32 boxSet, u32 car);
  // Runs every car script once under the database with "initkec" set.
  static void InitBoxSets();
  static CMAVOString GetDriverName(u32 driver);
  static u32 GetStartGrid(u32 slot, s32* lane, f32* offset);
  static u32 GetChampionshipRaceCount(u32 championship);
  static CZMGameDef* FindChampionshipRace(u32 championship, u32 race);
  static CZMGameDef* FindDataEntry(u32 race);
  static CZMGameDef* FindSpecialRaceDef(u32 specialRace);
  static u32 GetRoomCount();
  static u32 GetRoomTrackCount(u32 room);
  static u32 GetTrackId(u32 room, u32 trackIndex);
  static CZMDataItem* FindRoom(u32 room);
  static CZMDataItem* FindRoomListEntry(u32 room);
  static CZMDataItem* FindTrack(u32 roomTrack);  // room * 100 + track
  static CMAVOString GetRoomName(u32 room);
  static CMAVOString GetTrackName(u32 roomTrack);
  static CMAVOString GetTrackDefName(u32 trackDef);
  static CMAVOString GetRoomImage(u32 room, u32 index);
  static CMAVOString GetTrackImage(u32 room, u32 track, u32 index);
  static CMAVOString GetTrackCarWinner(u32 track, u32 room, u32 voltage);
  static void PrepareRoom(u32 room);
  static u32 GetCheatFlag();
  static void SetCheatFlag(u32 value);

  // Locks: 1 locked, 0 available.
  static u32 IsCarLocked(u32 boxSet, u32 car);
  static u32 IsBoxSetLocked(u32 boxSet);
  static u32 IsRoomInLockList(u32 room);
  static u32 IsRoomVoltageLocked(u32 room, u32 voltage);
  static u32 IsTrackLocked(u32 room, u32 track, u32 voltage);
  static u32 IsVoltageLocked(u32 voltage);
  static u32 IsModeLocked(u32 mode);
  // The next playable room after room, 0 when none; raises voltage by 3
  // when the answer is the first room of the next voltage.
  static u32 GetNextRoom(u32 room, u32& voltage);
  static u32 IsEditorEventLocked(u32 item);
  static u32 IsEditorEventTypeLocked(u32 item);
  static u32 IsEditorPieceLocked(u32 item);

  // The content list of that name directly under the database, or null.
  static CZMDataList* FindContentList(const char* listName);

  static int ScriptCheat(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  u32 cheatFlag = 0;

 private:
  static CZMDataList* FindBoxSet(u32 boxSet);
  static CZMDataItem* FindRecord(const char* listName, u32 recordId);
  static CMAVOString RecordName(const char* listName, u32 recordId);
  static CMAVOString Picture(CZMDataItem* record, u32 index, u32 locked);
  // Runs a car script with current as the current object while the named
  // constant is 1.
  static void RunCarScript(const CMAVOString& path, CMAVOKel* current, const char* constant);

  static inline CZMInfo* ms_instance = nullptr;
};
