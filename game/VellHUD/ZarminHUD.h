// The head-up display of one race view. The race's camera scripts make one
// ZarminHUD per view under that view's camera manager and name it after the
// view: "11" for the single view, "21" and "22" for a two-way split, "41" to
// "44" for a four-way split (first digit: the number of views, second: the
// view's player slot). The HUD draws nothing itself: it finds the layout
// object of its view in the race GUI ("hud#1", "hud#12" ...), places it over
// the view and every frame writes texts, colours, visibility and positions
// of the layout's named elements from the car the view follows, the race
// definition, the race context's phase and the game status: speed, laps,
// place, the barge meter, the held power-up with its roulette, the
// lane-lock warning, "FINAL LAP" and "RACE OVER", the time trial's lap
// times and "NEW LAP RECORD!", the lives of knock-out races. It also makes
// the view's overlay controller (CZMCamSplitter).
//
// Every name is looked up once per (re)start, and a missing required part
// is named once on the debug console then; the steps that need it are
// skipped.
#pragma once

#include "engine/System/mavokelscript.h"

class CMAVOGUI;
class CMAVOKelReference;
class CZMCamSplitter;
class CZMCar;
class CZMContextGame;

class ZarminHUD : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  static constexpr u32 kElementSlots = 64;
  static constexpr u32 kIconSlots = 16;
  // The element table's slots.
  enum : u32 {
    kSpeedValue = 0,
    kSpeedoBar,
    kCurrentLapTime,
    kBestLapTime,
    kLapIndicator,
    kPositionIndicator,
    kPowerUpText,
    kLaneLockWarn,
    kFinalLapText,
    kCountdownText,
    kBestLabel,
    kLapsText2,
    kSpeedo,
    kSpeedoDisc,
    kNumLives,
    kPlayerName,
    kNamedElements,
  };
  static const char* const kElementNames[kNamedElements];
  // The view layouts: a HUD's name selects a row; the row index is its view
  // index. rectpercent values: left, right, top, bottom.
  struct Layout {
    const char* name;
    f32 left, right, top, bottom;
  };
  static constexpr u32 kLayoutCount = 7;
  static const Layout kLayouts[kLayoutCount];
  // The roulette's run of power-up types, ended by 0.
  static const s32 kRoulette[7];
  // Seconds a new power-up rolls.
  static constexpr f32 kRouletteTime = 1.5f;
  // The barge meter's step size.
  static constexpr f32 kMeterStep = 15.0f;

  // Race-time text "mm:ss.hh" (minutes not wrapped) into a buffer of that
  // size; answers the characters written. Negative and NaN times give
  // 00:00.00, each value saturates at the largest unsigned 32-bit number,
  // and the text stops at the buffer's end (always terminated when size is
  // not 0).
  static u32 FormatTime(char* buffer, u32 size, f32 seconds);
  // Whether the car has driven the race's laps: its lap counter - 1 (0
  // while the counter is 0) has reached the race's lap count. False without
  // a car or a race context.
  static bool HasCarFinished(const CZMCar* car);
  // Whether pad 0-3 plays: a live player controller drives with controller
  // id pad + 1.
  static bool IsPadPlaying(u32 pad);
  // The layout row of a HUD name; -1 when it is none of the seven.
  static s32 LayoutRow(const char* hudName);
  // The layout object's name for the row's player digit with that many
  // pad-driven cars ("hud#12" for the left of two views ...).
  static void LayoutObjectName(char digit, u32 padCars, char* out, u32 size);

  ZarminHUD(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~ZarminHUD() override;

  // The frame's update with the race context's phase; always 0.
  int PreStage1(u32 argument) override;

  // The parts found (null while not found or deleted).
  CMAVOGUI* GetHudGui() const;
  CMAVOGUI* GetElement(u32 slot) const;
  CMAVOGUI* GetPowerUpIcon(u32 n) const;
  CZMCamSplitter* GetSplitter() const;
  CZMContextGame* GetRaceContext() const;
  CZMCar* GetLastCar() const;

  s32 finalLapState = 0;
  f32 finalLapTimer = 0.0f;
  s32 lastPowerUp = 0;
  // The clock in ticks (NiGetCurrentTicks) when the lane-lock warning came
  // up: its blink counts from there, so it blinks alike whenever it comes.
  s64 laneLockShownAt = 0;
  f32 rouletteTime = 0.0f;
  s32 rouletteIndex = 0;
  f32 rouletteStep = 0.0f;
  f32 iconSlideX = 0.0f;
  f32 iconSlideY = 0.0f;
  f32 bestLap = 0.0f;
  s32 lastLives = 0;
  s32 frameCount = 0;

 private:
  // A self-clearing link that can be pointed elsewhere.
  class Link {
   public:
    CMAVOKel* Get() const;
    void Set(CMAVOKel* owner, CMAVOKel* target);
    void Clear();

   private:
    CMAVOKelReference* m_reference = nullptr;
  };

  void Reinitialise();
  void SetUp();
  void SetUpPlayerName(s32 row, CMAVOGUI* gui);
  // The car the parent camera manager follows; null for another parent.
  CZMCar* FindCar() const;
  u32 RaceType() const;
  u32 RaceLaps() const;
  void UpdateLives(CZMCar* car);
  void UpdateLapRecord(CZMCar* car, u32 phase);
  void UpdateSpeed(CZMCar* car);
  void UpdateLaps(CZMCar* car);
  void UpdatePlace(CZMCar* car);
  void UpdatePowerUps(CZMCar* car, bool carChanged);
  void UpdateLaneLock(CZMCar* car);
  void UpdateFinalLap(CZMCar* car);
  void UpdateBargeMeter(CZMCar* car);
  void UpdateVisibility();
  // The named item in hudGui's subtree, else among all live GUI items.
  CMAVOGUI* FindElement(const char* elementName) const;
  // The named item in hudGui's subtree (null without hudGui).
  CMAVOGUI* FindInHud(const char* elementName) const;
  // Names a missing required part once on the debug console.
  void ReportMissing(const char* what) const;

  Link m_hudGui;
  Link m_lastCar;
  Link m_splitter;
  Link m_raceContext;
  Link m_elements[kElementSlots];
  Link m_powerUpIcons[kIconSlots];
  // The barge meter's bars 1 to 3, found with "speedo_disc".
  Link m_bargeBars[3];
};
