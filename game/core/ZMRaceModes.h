// The race modes: special races with a rule of their own, each a
// CZMSpecialRace (so each takes `pickup`, `hits` and `nobarriers`) placed
// under the race context by its script, so that every frame its rule check
// sees the race phase. A mode acts only while a race context exists and,
// for the special races (race type 4), while the game status's current
// special race is its number: cop chase 11, mine field 13, countdown 14.
// The free-for-all knock-out is recognised by race type 11 alone. When its
// rule decides the race a mode tells the results page (ZarminResults),
// which shows the won or lost page, or the free-for-all table.
//
// Every mode can decide again after the race passes through idle (a retry
// from the results, a restart from the pause menu): idle clears its
// decided flag and resets its timer.
#pragma once

#include "game/core/ZMRaceRuleBase.h"

class CMAVOKelReference;

// Registers the five modes (CZMSpecialRace's classes must be registered)
// and connects the free-for-all's lives to the cars.
void ZMRegisterRaceModeClasses();

// The time shown by a countdown mode: its "CountdownTimer" text, held by
// a self-clearing reference (the text goes with the race GUI).
class ZMRaceModeTimer {
 public:
  // Finds the text again (owned by `owner`), shows the time and makes it
  // visible; without the text the time is still kept.
  void Find(CMAVOKel* owner, f32 seconds);
  // Writes the time as "mm:ss.hh" into the text, when there is one.
  void Show(f32 seconds) const;
  // While time is left: the last frame's game time taken off it, and shown.
  void CountDown(f32* timeLeft) const;
  // The game time of the last frame, in seconds.
  static f32 FrameSeconds();

 private:
  CMAVOKelReference* m_text = nullptr;
};

// What every mode with a rule of its own keeps: whether the rule has
// decided this race (idle clears it).
class ZMRaceMode : public CZMSpecialRace {
 public:
  u32 decided = 0;

 protected:
  using CZMSpecialRace::CZMSpecialRace;
};

// A mode against the clock: `time` SECONDS sets its start time; idle puts
// the time left back at the start and shows it.
class ZMTimedRaceMode : public ZMRaceMode {
 public:
  // The keyword table of the timed modes.
  static void RegisterWords();
  // `time` SECONDS: the start time. A line without a number keeps it.
  static int ScriptTime(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  f32 startTime;
  f32 timeLeft;
  ZMRaceModeTimer timer;

 protected:
  ZMTimedRaceMode(CMAVOKelChildList* parent, CMAVOKelRegistration* registration, f32 seconds);
  // Idle: undecided, the whole time left and shown.
  void Restart();
  // While racing: the frame's time counted off; true once none is left.
  bool RunOut();
};

// Cop chase (special race 11): the first car to be down to its last hit
// decides it. The player's car: lost; an opponent: won, and the player's
// car is handed to the computer. At Go the handicap is switched off and
// the player's car loses any computer driver. A normal end is a loss.
class CZMCopChase : public ZMRaceMode {
 public:
  static inline u32 ms_classId = 0;
  static constexpr u32 kNumber = 11;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMCopChase(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);

  // Reports lost whatever the argument; answers 0.
  int EndRace(int won) override;
  int PreStage1(u32 phase) override;
};

// Countdown (special race 14): the race must be won before `time` seconds
// of racing have run out; at 0 it is lost.
class CZMCountdown : public ZMTimedRaceMode {
 public:
  static inline u32 ms_classId = 0;
  static constexpr u32 kNumber = 14;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // 10 seconds.
  CZMCountdown(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);

  // The first call only: decided, and won or lost reported. Answers won.
  int EndRace(int won) override;
  int PreStage1(u32 phase) override;
};

// Mine field (special race 13): every pick-up of the track is replaced by
// an armed mine one pick-up length behind it on its lane; the race is lost
// when the player's car (the first car) crashes out of its slot or when
// `time` seconds of racing run out.
class CZMMineFChallenge : public ZMTimedRaceMode {
 public:
  static inline u32 ms_classId = 0;
  static constexpr u32 kNumber = 13;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // 50 seconds.
  CZMMineFChallenge(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);

  // Reports won or lost when the first car is a player's; decided in any
  // case. Answers won.
  int EndRace(int won) override;
  int PreStage1(u32 phase) override;

  // Hides each pick-up (category 0) and lays a mine in its place.
  void LayMines();
};

// Head-to-head challenge: no rule of its own; the results' normal end
// reports won or lost, every time it is called.
class CZMH2HChallenge : public CZMSpecialRace {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMH2HChallenge(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);

  int EndRace(int won) override;
};

// Free-for-all knock-out (race type 11): each car starts with `hits` lives
// and is out once down to its last; the players are numbered in the order
// they drop out, the last one standing last. Then every car is handed to
// the computer and the results show the free-for-all table.
class CZMFreeForAll : public ZMRaceMode {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CZMFreeForAll(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);

  int PreStage1(u32 phase) override;

  // `hits` COUNT: the lives of each car.
  static int ScriptHits(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  u32 lives = 1;
};
