// The automatic load and save page: the memory-card dialogue outside the
// player's own load and save pages. At the title a run checks the card in
// slot A, loads the game's save ("ZarmindaleSave", card file "details.kec")
// or offers to create it; after changes a silent run writes the save without
// asking unless the card is in trouble. A run talks to the player only
// through the shared message box and drives the card one step a frame (in
// post-stage 2); the title, main menu and race-end pages poll `finished`.
//
// Every card problem is a question whose yes button retries and whose no
// button goes on without the card; a save is deleted only when the device
// found the file itself damaged, and only after the player confirmed it.
//
// No script keywords. Also the shared steps of the load and save pages.
#pragma once

#include "engine/System/MAVOString.h"
#include "game/FrontEnd/ZMPageHandler.h"

class CAMAVOStorageDevice;
class CMAVOGUITransition;
class CAMAVOStorageDeviceManager;

// The game's save: its name on the card and its card file.
inline constexpr const char* kZMSaveName = "ZarmindaleSave";
inline constexpr const char* kZMSaveFile = "details.kec";
// The room a new save needs, in bytes.
inline constexpr u32 kZMSaveRoom = 8192;
// Frames an info box stays before the card is touched.
inline constexpr u8 kZMCardDelay = 100;

// The storage manager after polling its devices now, and its device 0;
// null when there is none.
CAMAVOStorageDeviceManager* ZMCardManager();
CAMAVOStorageDevice* ZMCardDevice();
// Polls the card now: its state (0 when there is no device).
u32 ZMCardPoll();
// Whether the card in slot A is mounted and usable (ready, or ready with a
// damaged save on it).
bool ZMCardUsable(u32 cardState);
// Lists the saves and selects the named one: the manager's status.
u32 ZMCardFindSave(const char* saveName);
// Reads "details.kec" into the object system's root, or writes the object
// (the game status when null, with the writer's mode) to it: the status
// (0 done), with the --trace-gui line.
u32 ZMCardReadSave();
u32 ZMCardWriteSave(CMAVOKel* object, u32 mode);
// A best-lap record read without a holder's name (missing or empty) takes
// the default record name, as a record left unnamed at the finish does.
// ZMCardReadSave does this after every read of the game's save.
void ZMNameUnnamedRecords();
// Deletes "details.kec".
void ZMCardDeleteSave();
// Formats the card, the reset button held off while it runs.
void ZMCardFormat();
// A transition on the page's own item of that name (other pages may have
// one of that name too), else as CZMPageHandler::SlideObject.
CMAVOGUITransition* ZMSlidePageItem(CZMPageHandler* handler, const char* itemName);
// A box of a card page's state: its title and message keys and the keys of
// its yes, no and other buttons ("" leaves a button out).
struct ZMCardBox {
  s32 state;
  const char* title;
  const char* message;
  const char* yes;
  const char* no;
  const char* other;
};
// The states the load and save pages number alike.
enum : s32 {
  kZMCardFormatting = 5,
  kZMCardIOError = 11,
  kZMCardWrongDevice = 12,
  kZMCardUnusable = 13,  // wrong encoding or broken: the card state chooses the keys
  kZMCardCorrupt = 14,
};
// Opens the box of the state from the page's table or the shared ones, the
// owner getting its clicks: the yes id, or 0 when no box has the state.
s32 ZMOpenCardBox(const ZMCardBox* table, u32 count, s32 state, u32 cardState, CMAVOKel* owner);
// A card page's state for a card that is not usable.
s32 ZMCardTroubleState(u32 cardState, s32 noCard, s32 unformatted);
// Leaves the card page: a back from the page, as its back button sends;
// false when there is no such page.
bool ZMLeaveCardPage(const char* pageName);
// The card pages' slides: "back_but" in; the page out with the tag.
void ZMSlideCardPageIn(CZMPageHandler* handler);
void ZMSlideCardPageOut(CZMPageHandler* handler, const char* pageName, s32 tag);
// The first live object of the class, or null.
CMAVOKel* ZMFirstInstance(u32 classId);
// Whether the game's save has been read or written in this program run, so
// a silent save knows the save it replaces.
bool ZMSaveKnown();
void ZMSetSaveKnown(bool known);

class CZMPageAutoSaveLoad : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // Fills the title and main menu pages' hooks.
  static void InstallHooks();

  // Stage mask 8: the step runs in post-stage 2 only.
  CZMPageAutoSaveLoad(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPageAutoSaveLoad() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  int PostStage2(u32 argument) override;
  void SlideIn() override {}
  void SlideOut(s32) override {}

  // Starts (or restarts) a run.
  void Start();

  // States of a run.
  enum : s32 {
    kNoCard = 1,
    kAskOverwrite = 2,  // a silent save found a save never read in this run
    kUnusable = 4,
    kFormatting = 5,
    kSaving = 6,
    kLoading = 7,
    kAskCreate = 8,
    kFailed = 9,
    kNoRoom = 11,
    kDone = 12,
    kCardError = 13,
    kCorrupt = 14,
  };

  CMAVOString saveName;
  u32 finished = 1;
  s32 state = 0;
  s32 yesId = 0;
  u32 saveSilently = 0;
  u8 delay = 0;
  u32 infoBoxOpen = 0;
  // Set when a caller began the run to save; cleared by a write.
  u32 runToSave = 0;

 private:
  void Ask(s32 newState, const char* title, const char* message, const char* yes, const char* no,
           const char* other = "");
  void Inform(s32 newState, const char* title, const char* message);
  void BeginSaving(const char* title, const char* message);
  void EndRun();
  void StepFormat();
  void StepLoad();
  void StepSave();
};
