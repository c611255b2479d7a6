// The results page of a race scene. It watches the cars cross the finishing
// line, takes their places and times, slides up the results panel ("results"
// in the race GUI) with the finishing order, times and points once every
// human car has finished (every car, in a race without one), and then
// drives what follows the race: the championship standings and the next
// championship race, the way out for several players or none, the fade
// into the podium, or the time trial's Retry/Quit question.
//
// The race scene's scripts make one per race; other parts of the game find
// it with ZarminResults::Find. The in-race GUI root, the controller checker
// and the pause read and write its public fields (the confirm press
// shortens displayTimer and moves endPageState from 3 to 4).
//
// Every update counts its timers down by the frame step: the display's
// scaled frame steps / 60 (0 while the game clock stops).
#pragma once

#include "engine/System/mavokelscript.h"

class CAMAVOEvent;
class CMAVOGUI;
class CMAVOKelReference;
class CZMCar;
class CZMContextGame;
class CZMDataItem;

// One row of the results: one car.
struct ZarminResultRow {
  // The car, through a self-clearing reference (null once the car is gone).
  CZMCar* GetCar() const;

  CMAVOKelReference* car = nullptr;
  // The championship total shown in the standings.
  s32 points = 0;
  // The car object's name, a text key; cut to 31 characters.
  char name[32] = {};
  // 1 when the car has a player controller.
  s32 human = 0;
  // 1-based finishing place; 0 not finished; 5 for rows never placed.
  s32 place = 0;
  // Race time in seconds when the car finished; -1 until then.
  f32 time = -1.0f;
};

class ZarminResults : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Row items "handle1".."handle6" of the panel.
  static constexpr u32 kRowItems = 6;
  // Points per place 1-11 (index place - 1); places outside earn 0.
  static constexpr u32 kPlacePoints = 11;
  static const s32 kPointsByPlace[kPlacePoints];
  // Seconds the pages stay up.
  static constexpr f32 kStartDelay = 1.0f;
  static constexpr f32 kRaceResultsTime = 16.0f;
  static constexpr f32 kChampionshipResultsTime = 10.0f;
  static constexpr f32 kStandingsTime = 16.0f;
  static constexpr f32 kFadeTime = 3.0f;
  // The panel's margin and the height it slides up to.
  static constexpr s32 kMargin = 24;
  static constexpr s32 kPanelTop = 42;
  // subState values.
  enum : s32 {
    kRacing = 0,
    kRaceResults = 1,
    kChampionshipRaceResults = 2,
    kStandings = 3,
    kTimeTrialRecords = 5,
  };
  // state values.
  enum : s32 { kSetUpPending = 0, kRunning = 99 };
  // Lines of a track's best-lap table.
  static constexpr u32 kRecordLines = 4;
  // The record name taken for an empty or backed-out name, and the two
  // names with an effect: cheat 6 on, or the credits.
  static constexpr const char* kDefaultRecordName = "MAVO";
  static constexpr const char* kCheatName = "QUIL";
  static constexpr const char* kCreditsName = "ZYV";
  static constexpr u32 kNameCheat = 6;
  static constexpr u32 kGameSpeedCheat = 8;
  static constexpr f32 kCreditsFadeTime = 0.5f;
  // Seconds the free-for-all table stays before its prompt.
  static constexpr f32 kFreeForAllTableTime = 2.0f;
  // Seconds the congratulations page stays before its prompt.
  static constexpr f32 kCongratulationsTime = 5.0f;
  // The prize pictures' left percentages, by how many are shown (1-4).
  static const f32 kPrizeLayout[4][4];
  // The cheats the end pages read: unlock all, the automatic demo walk.
  static constexpr u32 kUnlockAllCheat = 0;
  static constexpr u32 kDemoWalkCheat = 3;
  // The special race whose win unlocks the cheats, and the game's final
  // championship race.
  static constexpr u32 kCheatsSpecialRace = 14;
  static constexpr u32 kFinalChampionship = 5;
  static constexpr u32 kFinalRace = 4;
  static constexpr u32 kTopVoltage = 9;

  // The first live results page (derived classes included), or null.
  static ZarminResults* Find();

  // Fields cleared, pre-stage 1 on, the panel found.
  ZarminResults(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Hides "results" and deletes the rows.
  ~ZarminResults() override;

  // A click on the Retry/Quit box's buttons while the box is open: "Quit"
  // (messageBoxId) leaves the race, "Retry" (messageBoxId + 1) closes the
  // box and restarts it. Answers 1 when handled.
  int OnEvent(CAMAVOEvent* event) override;
  // The frame's update with the race context's phase: 0, or 2 to skip the
  // children this frame.
  int PreStage1(u32 phase) override;

  // The standings table after a championship race: adds the race's points
  // to the totals of the first CZMChampionshipResults and shows them.
  virtual void ShowChampionshipStandings();
  // The race results table: the finished rows in finishing order.
  virtual void ShowRaceResults(int unused);
  // Places, sizes and shows the row items for the race's car count.
  virtual void LayoutRows(int showTime);
  // The free-for-all table, on every update once the rules start it: the
  // finishing places counted into the game status's tally and shown, the
  // prompt after 2 s, then (once confirmed) the Retry/Quit box. Answers 0.
  virtual int UpdateFreeForAllResults();
  // The special race's end page (won 1 or 0): the race named, its prize
  // cars shown (open when won and recorded as completed, locked when lost)
  // and the cheats unlocked by the last one. Nothing once the end pages
  // are past their first step. Answers 0.
  virtual int ShowSpecialRaceEnd(int won);
  // The end pages after a championship's last race or a special race, on
  // every update once endPageState is set: the championship end page with
  // the progress recorded and what it unlocked, the prompt, the automatic
  // save request, then the Retry/Quit box (special race), the exit
  // (several players; answers 2) or the results phase and the podium.
  virtual int UpdateEndPages();
  // The results phase: final places, sorted rows, the race scene's roots
  // released, the best human place, the podium made; without a podium page
  // the race is left as Quit leaves it.
  virtual void EnterResultsPhase(int unused);

  // Sort orders (negative: a first). Higher points first, then a human
  // before a computer car; lower place first.
  static int ComparePoints(const ZarminResultRow& a, const ZarminResultRow& b);
  static int ComparePlace(const ZarminResultRow& a, const ZarminResultRow& b);
  // Whether the car has driven the race's laps (false without a car).
  static bool HasCarFinished(const CZMCar* car);
  // Deletes every pad event dispatcher and pad mapper: no more pad input.
  static void RemovePadInput();
  // The key's text in the string manager "StringManager"; empty without
  // one or without the key.
  static const char* LookupText(const char* key);
  // The points a place earns (0 outside places 1-11).
  static s32 PointsForPlace(s32 place);

  // A car's row text: the looked-up car name, with the player's label in
  // front for a human row; false when a human row has no controller.
  bool RowText(const ZarminResultRow& row, char* out, u32 size) const;
  // Opens the Retry/Quit box with this page as its target; a box that
  // cannot open leaves the race as Quit does.
  void OpenRetryQuitBox();
  // Gives a knocked-out player 1-4 the next elimination number (once).
  void AssignPlace(u32 player);
  // The time trial's record step, on every update of its page: the best
  // lap checked against the track's table, the record's name taken from
  // the name entry and written, then the Retry/Quit box (or, for the
  // credits' name, the fade into the credits).
  void UpdateRecords();
  // The record key of the race: voltage x 1000 + championship x 100 +
  // race.
  u32 RecordKey() const;
  // The track's table: its first line (the key's record) and up to three
  // next records with no key of their own. Answers the lines found (0
  // without a "BestLap" table or a line for the key).
  u32 FindRecordLines(CZMDataItem* lines[kRecordLines]) const;

  // The parts found (null while not found or deleted).
  CMAVOGUI* GetResultsPanel() const;
  CZMContextGame* GetContext() const;

  ZarminResultRow* rows = nullptr;
  u32 rowCount = 0;
  u32 humanCount = 0;
  s32 state = kSetUpPending;
  s8 shownFinished = 0;
  s32 nameEntryOpen = 0;
  s32 messageBoxOpen = 0;
  s32 messageBoxId = 0;
  s32 standingsShown = 0;
  s8 newRecordSlot = 0;
  s32 endPageState = 0;
  f32 endPageTimer = 0.0f;
  u8 bestHumanPlace = 0;
  s8 ffaPlaces[4] = {0, 0, 0, 0};
  s32 somethingNew = 0;
  f32 displayTimer = 0.0f;
  s32 subState = kRacing;
  f32 startDelay = 0.0f;

 private:
  // The steps of PreStage1.
  void Restart();
  void CheckRecord();
  void TakeRecordName();
  void WriteRecord(const char* holder);
  void ShowChampionshipEnd();
  // Shows the congratulations page over the hidden results and HUD.
  void OpenCongratulations();
  // Lays the congratulations page out again while it is shown, so that
  // what this update showed or changed is drawn in its place at once.
  void LayOutCongratulations();
  int SetUp();
  int ShowPage(u32 raceType);
  int Finish(u32 raceType);
  // Hides the panel and parks it below its parent's bottom edge.
  void ParkPanel();
  void DeleteRows();
  void SortRows(int (*compare)(const ZarminResultRow&, const ZarminResultRow&));
  // The row item "handle<n>" under the panel.
  CMAVOGUI* RowItem(u32 n) const;
  // Writes one row item's texts for the row.
  void FillRowItem(CMAVOGUI* item, const ZarminResultRow& row, const char* timeText, const char* pointsText);
  void SetTitle(const char* text);
  // The race type, the race number and the championship's race count.
  u32 RaceType() const;
  u32 RaceNumber() const;
  u32 RaceCount() const;
  void SetPhase(u32 phase);

  CMAVOKelReference* m_panel = nullptr;
  CMAVOKelReference* m_context = nullptr;
};
