// The front end's GUI root ("Zarmin Gui Root"): a GUI root that also holds
// the race set-up the menu pages build up page by page (mode, race variant,
// players, level, race number, voltage, and each player's box set and car)
// and turns it into the cars, laps and race type of a race definition when
// the race starts. It records which player's pad drives the menus, takes
// the race number from the buttons 14000-14006 (which complete the
// selection), flashes the screen and the backdrop on every page change
// after the first and eases the backdrop back every frame. After its script
// is read it deletes or reveals the objects the script named "remove_".
//
// Without a pad in port 0 it is a plain GUI root.
//
// A car id is box set x 10 + car.
#pragma once

#include "NiMain/NiColorRGBA.h"
#include "engine/Gui/MAVOGUIRoot.h"

class CMAVOGUIAutoIcon;
class CZMGameDef;
class CZMGameStatus;

// Game modes of the set-up.
enum : u32 {
  ZM_MODE_NONE = 0,
  ZM_MODE_ARCADE = 1,
  ZM_MODE_CHAMPIONSHIP = 2,
  ZM_MODE_TIME_TRIAL = 3,
  ZM_MODE_SPECIAL = 5,
  ZM_MODE_TRACK_EDITOR = 6,
  ZM_MODE_FREE_FOR_ALL = 7,
  ZM_MODE_DEMO = 8,
};

class CZMGUIRoot : public CMAVOGUIRoot {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  static constexpr u32 kPlayers = 4;

  CZMGUIRoot(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMGUIRoot() override = default;

  // Frozen while the race is being started; otherwise the pad steps, the
  // root's own handling, then the race-number buttons and the page flash.
  int OnEvent(CAMAVOEvent* event) override;
  // The backdrop's easing, the colour-cycle timer and the cycle, then the
  // root's update.
  int PreStage1(u32 argument) override;
  // With both "velcam3" and "Sparks" found: the current scheme blended
  // towards the next one by the part of its six seconds gone, into the
  // camera's background and the sparks' start, middle and end colours.
  void UpdateColourCycle();
  // a + (b - a) * f, component by component.
  static NiColorRGBA LerpColour(const NiColorRGBA& a, const NiColorRGBA& b, f32 f);
  // Deletes every object named "remove_" whose id has bit 1 (2) set and
  // reveals, nameless, the others.
  void OnScriptParsed() override;

  // Player 0-3; others are ignored (the getters answer 0).
  u32 GetPlayerBoxSet(u32 player) const;
  void SetPlayerBoxSet(u32 player, u32 value);
  u32 GetPlayerCar(u32 player) const;
  void SetPlayerCar(u32 player, u32 value);
  void SetSelectionComplete(u32 flag) { selectionComplete = flag; }

  // Race type and laps from the mode, then FillCars.
  void FillGameDef(CZMGameDef* definition) const;
  // Car count, car ids and driver ids.
  void FillCars(CZMGameDef* definition) const;

  u32 raceVariant = 0;  // 0 standard, 1 user tracks, 2 free-for-all
  CMAVOString userTrackPath;
  u32 guiPlayer = 1;
  u32 mode = ZM_MODE_NONE;
  u32 players = 1;
  u32 level = 0;
  u32 raceNumber = 0;
  u32 voltage = 0;
  u32 selectionComplete = 0;
  u32 carPerPlayer[kPlayers] = {};
  u32 boxSetPerPlayer[kPlayers] = {};

  // Kept across front-end instances: whether a front-end root update has
  // run and whether a page has been shown (neither is cleared once set),
  // and the colour cycle's countdown (seconds) and scheme (0-3).
  static inline bool ms_updateRan = false;
  static inline bool ms_pageShown = false;
  static inline f32 ms_cycleTimer = 0.0f;
  static inline u32 ms_cycleScheme = 0;

 private:
  // The backdrop objects, looked up by name while missing.
  CMAVOGUIAutoIcon* HugeArc();
  CMAVOGUIAutoIcon* Grid();
  CMAVOKelReference* m_hugeArc = nullptr;
  CMAVOKelReference* m_grid = nullptr;
  CMAVOKelReference* m_camera = nullptr;
  CMAVOKelReference* m_sparks = nullptr;
};

// The game status's copies of the set-up, in the fields that hold them.
namespace ZMStatusSetup {
u32 Level(const CZMGameStatus* status);  // the "championship" word
void SetLevel(CZMGameStatus* status, u32 level);
u32 Voltage(const CZMGameStatus* status);  // "voltage"
void SetVoltage(CZMGameStatus* status, u32 voltage);
u32 RaceVariant(const CZMGameStatus* status);  // the front-end set-up word
void SetRaceVariant(CZMGameStatus* status, u32 variant);
u32 Mode(const CZMGameStatus* status);  // front-end set-up byte 0
void SetMode(CZMGameStatus* status, u32 mode);
u32 Players(const CZMGameStatus* status);  // front-end set-up byte 1
void SetPlayers(CZMGameStatus* status, u32 players);
u32 RaceNumber(const CZMGameStatus* status);  // front-end set-up byte 2
void SetRaceNumber(CZMGameStatus* status, u32 race);
u32 ControlsPlayer(const CZMGameStatus* status);  // the front-end flag
void SetControlsPlayer(CZMGameStatus* status, u32 player);
}  // namespace ZMStatusSetup
