// The game status: everything the player keeps between races and sessions
// (options, cheats, progress, the unlock level, the front end's remembered
// set-up and the free-for-all tally). Scripts declare it; written back as
// KEC text it is the save "details.kec". One status exists at a time: the
// create function hands a script the existing one (its children deleted),
// and a status constructed while another exists takes over its fields and
// deletes it.
//
// The status and the progress records it makes live in the status heap.
#pragma once

#include "engine/Mem/MAVOAllocator.h"
#include "engine/System/mavokelscript.h"

class CMAVOHeapCreator;
class CZMDataItem;
class CZMDataList;
class CZMSpecialRace;
struct CMAVOKelScriptCardRules;

// The classes a save may hold, for the card-mode reader: the status, data
// lists, records and player-status groups. Valid after registration.
const CMAVOKelScriptCardRules* ZMSaveCardRules();

class CZMGameStatus : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  // The existing status with its children deleted, else a new one from the
  // status heap.
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  // The status heap. Records here hold host pointers, about twice their
  // console size, so the heap is 0x40000 bytes (the console's was
  // 0x20000). Made once when the classes register and never freed.
  static constexpr u32 kHeapSize = 0x40000;
  static void InitHeap();
  // Replaces the status heap (tests use a small one); answers the one
  // before. Null: allocations use the current allocator.
  static MAVORefPtr UseHeap(CMAVOAllocator* heap);
  static CMAVOAllocator* GetHeap();

  // Defaults; takes over the copied fields of an existing status and
  // deletes it; becomes the singleton. Never walked in a frame.
  CZMGameStatus(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMGameStatus() override;

  static CZMGameStatus* Get() { return ms_instance; }

  // Name and id, then the option keys; answers 1 (the progress lists are
  // written as children).
  int WriteScript(CMAVOKelScriptWriter* writer) override;
  // The check value written beside the unlock level:
  // (level * 0x9E3779B1) XOR 0x5A4D5354, in 32-bit arithmetic. It is not
  // verified when a save is read.
  static u32 UnlockCheck(u32 level);

  // Accessors of this status. Pads and race places are 0-based, tally
  // players and places 1-based; other indices read 0 and store nothing.
  u32 GetPadLayout(u32 pad) const;
  void SetPadLayout(u32 layout, u32 pad);
  u32 GetVibration(u32 pad) const;
  void SetVibration(u32 value, u32 pad);
  u32 GetRaceFlag(u32 race) const;
  void SetRaceFlag(u32 race, u32 place);
  s32 GetFreeForAllTally(u32 player, u32 place) const;
  void SetFreeForAllTally(u32 player, u32 place, s32 count);

  // Operations on the singleton: 0 or nothing without one.
  static u32 GetCheat(u32 cheat);
  static u32 SetCheat(u32 cheat, u32 value);
  static u32 GetChampionshipPlace(u32 championship, u32 voltage);
  static void RecordChampionshipPlace(u32 championship, u32 place, u32 voltage);
  // With a voltage above 9 the argument is a special race id: 1 when it is
  // completed, else 0.
  static u32 GetRaceBestPlace(u32 room, u32 track, u32 voltage);
  static void RecordRaceResult(u32 room, u32 track, u32 place, u32 voltage);
  static u32 IsSpecialCompleted(u32 specialRace);
  static void RecordSpecialCompleted(u32 specialRace);
  static CZMSpecialRace* GetFreeForAll();
  static CZMSpecialRace* GetCurrentSpecialRace();
  // The best-lap lines of the key (voltage x 1000 + level x 100 + track)
  // in "BestLap", best first, into lines[0 .. max - 1]; how many. A table
  // ends at its max-th line, at the last line of the list, or where the
  // next key's table begins (a line with an id of its own): a shorter
  // table never reaches into another track's. 0 without a status, a
  // "BestLap" list or a line of the key.
  static u32 FindBestLapLines(u32 key, CZMDataItem** lines, u32 max);
  // The number of players of the race set-up (the byte the front end
  // writes); 0 without a status.
  static u32 GetNumberOfPlayers() { return ms_instance != nullptr ? ms_instance->frontEndSetupBytes[1] : 0; }

  // Deletes the string manager, runs the language script (1-5; anything
  // else is 1), refreshes the texts and stores the language. A script that
  // cannot be opened changes nothing (named once on the debug console).
  void SetLanguage(u32 number);

  // The progress list of that name under the status, or null.
  CZMDataList* FindList(const char* listName);

  static int ScriptUnlockLevel(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptGhostCar(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptLaps(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptPowerUps(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSoundStereo(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptMusicVolume(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptEffectsVolume(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptWidescreen(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptBrightness(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptLayout(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptVibration(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptWarnings(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptAutoSave(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptRearView(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptLanguage(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptCheats(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  u32 unlockLevel = 0;
  u32 unlockCheck = 0;
  u16 ghostCar = 0;
  u16 laps = 1;
  u32 powerUps = 1;
  u32 soundStereo = 1;
  f32 musicVolume = 1.0f;
  f32 effectsVolume = 1.0f;
  u32 widescreen = 0;
  f32 brightness = 1.0f;
  u16 padLayouts[4] = {0, 0, 0, 0};
  u32 vibration[4] = {1, 1, 1, 1};
  u32 voltage = 0;
  u32 rememberedSelection = 0;
  u32 championship = 0;
  u32 warnings = 1;
  u32 autoSave = 0;
  u32 cheats[10] = {};
  u32 unsavedChanges = 0;
  u32 currentSpecialRace = 0;
  u8 championshipRacePlaces[4] = {};
  u32 rearView = 1;
  s8 freeForAllTally[16] = {};
  u8 frontEndFlag = 1;
  u32 frontEndSetupWord = 0;
  u8 frontEndSetupBytes[4] = {};
  u32 language = 0;
  // Not taken over by a new status.
  f32 speedFactor = 1.0f;
  u32 cardFlag = 1;

 private:
  void CopyFrom(const CZMGameStatus& other);
  // The record of the key among the list's records, or null.
  static CZMDataItem* FindRecord(CZMDataList* list, s32 key);
  // Keeps the better (lower) place under the key of the named list.
  static void RecordPlace(const char* listName, s32 key, u32 place);

  static inline CZMGameStatus* ms_instance = nullptr;
};

// Runs make() with the status heap as the current allocator. When the heap
// cannot hold the object, says so once on the debug console and runs it
// again with the allocator that was current.
void ZMReportStatusHeapFull();
template <class Make>
auto ZMInStatusHeap(Make make) -> decltype(make()) {
  MAVORefPtr saved(MAVOCurrentAllocator);
  if (CMAVOAllocator* heap = CZMGameStatus::GetHeap()) MAVOCurrentAllocator = heap;
  auto result = make();
  MAVOCurrentAllocator = saved;
  if (result == nullptr) {
    ZMReportStatusHeapFull();
    result = make();
  }
  return result;
}
