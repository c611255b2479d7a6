/*
 * Drives one view's race HUD: it binds the GUI layout that matches the HUD's name and rewrites its
 * texts, icons and bars from the car the view's camera follows. PreStage1 is the entry for
 * control: the idle phase clears the state, the first frame runs SetUp, and then the car found by
 * FindCar goes through the Update methods. SetUp stores the GUI parts in self-clearing links,
 * which the Update methods read back, so it must run before them; a part that was not found is
 * skipped. Timers for the roulette, the icon's flight and the final-lap text carry over from frame
 * to frame.
 */
#include "game/VellHUD/ZarminHUD.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "NiMain/NiColorRGBA.h"
#include "NiSystem/Console/NiSystem.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIPoly.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "game/Camera/CZMPluginCameraManager.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/VellHUD/ZMCamSplitter.h"
#include "game/VellHUD/ZMFLashingMessage.h"
#include "game/cars/czmplugincarpcont.h"
#include "game/cars/zmcar.h"
#include "game/core/ZMDataList.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMRaceRuleBase.h"
#include "platform/os/os.h"

// The index is the element slot: SetUp stores the element found under entry n in m_elements[n],
// and the Update methods read it through constants such as kLapIndicator. Reordering the names
// without the constants would send values to the wrong texts.
const char* const ZarminHUD::kElementNames[kNamedElements] = {
    "speed_value", "speedobar_icon",    "CurrentLapTime", "BestLapTime",    "lap_indicator", "position_indicator",
    "PowerUpText", "lanelockwarn_icon", "finallap_text",  "countdown_text", "best_label",    "laps_text2",
    "speedo",      "speedo_disc",       "num_lives",      "playerName"};

// Name of the view, then its rectangle in percent. The row number matters as well as the name,
// because SetUpPlayerName switches on it. Note that "44" is row 5 and "43" is row 6.
const ZarminHUD::Layout ZarminHUD::kLayouts[kLayoutCount] = {
    {"11", 0.0f, 100.0f, 0.0f, 100.0f}, {"21", 1.0f, 49.0f, 1.0f, 100.0f}, {"22", 51.0f, 99.0f, 1.0f, 100.0f},
    {"41", 5.0f, 49.0f, 3.0f, 49.0f},   {"42", 51.0f, 97.0f, 3.0f, 49.0f}, {"44", 51.0f, 97.0f, 51.0f, 97.0f},
    {"43", 5.0f, 49.0f, 51.0f, 97.0f}};

// The order in which the roulette shows the power-up types, as indices into kPowerUps: BOOST,
// CHARGE, JUMP, LANE LOCK, SHIELD, MINE. The closing 0 is the end mark that sends the index back
// to the start.
const s32 ZarminHUD::kRoulette[7] = {3, 1, 6, 2, 5, 4, 0};

namespace {

constexpr s32 kRaceTypeSpecial = 4;
// A special race's number, compared with the game status's current special race. It shares the
// value 11 with kRaceTypeFreeForAll below, which is a race type; the two are not interchangeable.
constexpr s32 kKnockOutSpecialRace = 11;
constexpr u32 kRaceTypeFreeForAll = 11;
constexpr f32 kBarHeightClosed = 64.0f;

const NiColorRGBA kZarminHUDWhite(1.0f, 1.0f, 1.0f, 1.0f);
const NiColorRGBA kZarminHUDRed(1.0f, 0.0f, 0.0f, 1.0f);

// What the HUD shows for a held power-up type 0-6: the text key on
// "PowerUpText" and the icon number (0: no icon).
struct PowerUpLook {
  const char* key;
  u32 icon;
};
// Indexed by the car's held type. The icon numbers follow a different order from the types: type
// 2, LANE LOCK, uses "powerup3_icon", while type 4, MINE, uses "powerup2_icon".
const PowerUpLook kPowerUps[7] = {{" ", 0},    {"CHARGE", 1}, {"LANE LOCK", 3}, {"BOOST", 5},
                                  {"MINE", 2}, {"SHIELD", 4}, {"JUMP", 6}};

// The value as an unsigned 32-bit number: negative and NaN give 0, too
// large a value the largest number.
u32 SaturatedUnsigned(f32 value) {
  // Written as a negated test so that NaN, for which every comparison is false, also ends here.
  if (!(value > 0.0f)) return 0;
  // 4294967296 is 2^32, the first value that does not fit. Converting an out-of-range float to an
  // integer is undefined in C++, so the limits are tested before the cast.
  if (value >= 4294967296.0f) return 0xFFFFFFFFu;
  return static_cast<u32>(value);
}

// The value truncated as a signed 32-bit number, saturating.
s32 SaturatedSigned(f32 value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return 0x7FFFFFFF;
  if (value <= -2147483648.0f) return -0x7FFFFFFF - 1;
  return static_cast<s32>(value);
}

void ZarminHUDShow(CMAVOGUI* item, bool visible) {
  if (item != nullptr) item->SetVisible(visible);
}

// Colours all four corners of a text or a polygon.
void SetColour(CMAVOGUI* item, const NiColorRGBA& colour) {
  if (item == nullptr) return;
  if (item->IsA(CMAVOGUIText::ms_classId)) {
    static_cast<CMAVOGUIText*>(item)->SetColour(colour, 4);
  } else if (item->IsA(CMAVOGUIPoly::ms_classId)) {
    static_cast<CMAVOGUIPoly*>(item)->SetColour(colour, 4);
  }
}

// Gives null for a missing item and for one that is not a text, so the text helpers below can take
// whatever a lookup returned.
CMAVOGUIText* AsText(CMAVOGUI* item) {
  return item != nullptr && item->IsA(CMAVOGUIText::ms_classId) ? static_cast<CMAVOGUIText*>(item) : nullptr;
}

void SetPlainText(CMAVOGUI* item, const char* text, u32 advance = 0) {
  CMAVOGUIText* t = AsText(item);
  if (t == nullptr) return;
  // An advance of 0 means the text keeps the spacing it has. Times and speeds pass a fixed one, so
  // that their digits do not shift as the value changes.
  if (advance != 0) t->fixedAdvance = advance;
  // A plain text drops the key it showed before, so that a language change
  // does not bring the key's text back.
  if (t->GetKey().Length() != 0) t->SetTextKey(nullptr);
  t->SetText(text);
}

void ZarminHUDSetKey(CMAVOGUI* item, const char* key) {
  if (CMAVOGUIText* t = AsText(item)) t->SetTextKey(key);
}

CMAVOGUI* AsGUI(CMAVOKel* object) {
  return object != nullptr && object->IsA(CMAVOGUI::ms_classId) ? static_cast<CMAVOGUI*>(object) : nullptr;
}

CMAVOGUI* ZarminHUDFindGUIIn(CMAVOKel* under, const char* name) {
  return under != nullptr ? AsGUI(under->FindByName(CMAVOString(name))) : nullptr;
}

// Searches all registered objects of the class, not only this HUD's GUI. A class id of 0 finds
// nothing.
CMAVOKel* FirstLive(const char* name, u32 classId) {
  if (classId == 0) return nullptr;
  return CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(name), classId, 1);
}

u32 CountLive(u32 classId) {
  if (classId == 0) return 0;
  CMAVOKelInstanceIterator it(classId, 1);
  u32 count = 0;
  while (it.Next() != nullptr) ++count;
  return count;
}

u32 NumberOfPlayers() { return CZMGameStatus::GetNumberOfPlayers(); }

s32 CurrentSpecialRaceNumber() {
  const CZMGameStatus* status = CZMGameStatus::Get();
  return status != nullptr ? static_cast<s32>(status->currentSpecialRace) : 0;
}

}  // namespace

// ---- The self-clearing links ----------------------------------------------------------------

CMAVOKel* ZarminHUD::Link::Get() const { return m_reference != nullptr ? m_reference->GetTarget() : nullptr; }

void ZarminHUD::Link::Set(CMAVOKel* owner, CMAVOKel* target) {
  // Dropping the old reference first means a link owns at most one. Setting a null target just
  // leaves the link empty.
  Clear();
  if (target != nullptr) m_reference = owner->CreateReference(target);
}

void ZarminHUD::Link::Clear() {
  // The link owns the reference object, not the target: this ends the watching and leaves the
  // target alive.
  delete m_reference;
  m_reference = nullptr;
}

// ---- Class ------------------------------------------------------------------------------------

MAVO_DEFINE_CREATE(ZarminHUD)

void ZarminHUD::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

ZarminHUD::ZarminHUD(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  // Enables the stage that PreStage1 handles, where all the HUD's work is done.
  enablestage = MAVO_PRESTAGE1;
}

ZarminHUD::~ZarminHUD() = default;

CMAVOGUI* ZarminHUD::GetHudGui() const { return static_cast<CMAVOGUI*>(m_hudGui.Get()); }
CMAVOGUI* ZarminHUD::GetElement(u32 slot) const {
  return slot < kElementSlots ? static_cast<CMAVOGUI*>(m_elements[slot].Get()) : nullptr;
}
CMAVOGUI* ZarminHUD::GetPowerUpIcon(u32 n) const {
  return n < kIconSlots ? static_cast<CMAVOGUI*>(m_powerUpIcons[n].Get()) : nullptr;
}
CZMCamSplitter* ZarminHUD::GetSplitter() const { return static_cast<CZMCamSplitter*>(m_splitter.Get()); }
CZMContextGame* ZarminHUD::GetRaceContext() const { return static_cast<CZMContextGame*>(m_raceContext.Get()); }
CZMCar* ZarminHUD::GetLastCar() const { return static_cast<CZMCar*>(m_lastCar.Get()); }

// ---- Shared helpers ---------------------------------------------------------------------------

u32 ZarminHUD::FormatTime(char* buffer, u32 size, f32 seconds) {
  if (buffer == nullptr || size == 0) return 0;
  if (!(seconds > 0.0f)) seconds = 0.0f;
  const f32 minutes = std::trunc(seconds / 60.0f);
  const f32 whole = std::trunc(seconds - 60.0f * minutes);
  const f32 hundredths = std::trunc((seconds - std::trunc(seconds)) * 100.0f);
  const int written = std::snprintf(buffer, size, "%02u:%02u.%02u", SaturatedUnsigned(minutes),
                                    SaturatedUnsigned(whole), SaturatedUnsigned(hundredths));
  if (written < 0) {
    buffer[0] = '\0';
    return 0;
  }
  // snprintf returns the length the full text would have had, so a cut text is reported as what
  // really fits.
  return std::min(static_cast<u32>(written), size - 1);
}

bool ZarminHUD::HasCarFinished(const CZMCar* car) {
  const CZMContextGame* race = CZMContextGame::Get();
  if (car == nullptr || race == nullptr) return false;
  const u32 laps = race->raceDefinition != nullptr ? race->raceDefinition->GetLaps() : 0;
  const s32 counter = car->GetLapCount();
  // The counter names the lap being driven, so the laps completed are one fewer. In a three-lap
  // race counter 3 gives 2 done, and counter 4 gives 3 done, which is the finish. The test keeps a
  // counter of 0 from wrapping round as an unsigned number.
  const u32 done = counter > 0 ? static_cast<u32>(counter - 1) : 0u;
  return done >= laps;
}

bool ZarminHUD::IsPadPlaying(u32 pad) {
  if (CZMPluginCarPCont::ms_classId == 0 || pad > 3) return false;
  CMAVOKelInstanceIterator it(CZMPluginCarPCont::ms_classId, 1);
  while (CMAVOKel* object = it.Next()) {
    // Pads are numbered from 0 here, but the controllers' ids start at 1.
    if (static_cast<CZMPluginCarPCont*>(object)->controllerId == static_cast<s32>(pad) + 1) return true;
  }
  return false;
}

// Returns the index in kLayouts, or -1 for a null or unknown name. The match must be exact.
s32 ZarminHUD::LayoutRow(const char* hudName) {
  if (hudName == nullptr) return -1;
  for (u32 row = 0; row < kLayoutCount; ++row) {
    if (std::strcmp(hudName, kLayouts[row].name) == 0) return static_cast<s32>(row);
  }
  return -1;
}

// Picks the GUI object from the view's digit and the number of pad-driven cars. View 1 has
// separate layouts for two cars ("hud#12") and for more ("hud#14"), and view 2 has one for more
// than two ("hud#24"). Other cases use the digit alone, so '3' gives "hud#3".
void ZarminHUD::LayoutObjectName(char digit, u32 padCars, char* out, u32 size) {
  if (digit == '1' && padCars == 2) {
    std::snprintf(out, size, "hud#12");
  } else if (digit == '1' && padCars > 2) {
    std::snprintf(out, size, "hud#14");
  } else if (digit == '2' && padCars > 2) {
    std::snprintf(out, size, "hud#24");
  } else {
    std::snprintf(out, size, "hud#%c", digit);
  }
}

CMAVOGUI* ZarminHUD::FindInHud(const char* elementName) const { return ZarminHUDFindGUIIn(GetHudGui(), elementName); }

// Prefers the element inside this view's own HUD. The fallback takes the first live GUI object of
// that name anywhere, which serves elements placed outside the layout.
CMAVOGUI* ZarminHUD::FindElement(const char* elementName) const {
  if (CMAVOGUI* found = FindInHud(elementName)) return found;
  return AsGUI(FirstLive(elementName, CMAVOGUI::ms_classId));
}

void ZarminHUD::ReportMissing(const char* what) const {
  // Only logs; the set-up goes on without the part. The name's string can be null, which "%s" must
  // not be given.
  OSReport("ZarminHUD \"%s\": no %s in the race GUI\n", name.c_str() != nullptr ? name.c_str() : "", what);
}

u32 ZarminHUD::RaceType() const {
  const CZMContextGame* race = GetRaceContext();
  return race != nullptr ? race->GetRaceType() : 0;
}

u32 ZarminHUD::RaceLaps() const {
  const CZMContextGame* race = GetRaceContext();
  return race != nullptr && race->raceDefinition != nullptr ? race->raceDefinition->GetLaps() : 0;
}

// ---- The frame --------------------------------------------------------------------------------

void ZarminHUD::Reinitialise() {
  finalLapState = 0;
  finalLapTimer = 0.0f;
  // PreStage1 increments this and runs SetUp when it reaches 1, so clearing it is what makes the
  // set-up run again.
  frameCount = 0;
  m_raceContext.Clear();
  m_hudGui.Clear();
  lastPowerUp = 0;
  m_lastCar.Clear();
  rouletteTime = rouletteStep = 0.0f;
  rouletteIndex = 0;
  // The splitter has to be deleted while the link still leads to it. If it has already gone, the
  // link gives null and the delete does nothing.
  delete m_splitter.Get();
  m_splitter.Clear();
  iconSlideX = iconSlideY = 0.0f;
  bestLap = 0.0f;
  for (Link& slot : m_elements) slot.Clear();
  for (Link& slot : m_powerUpIcons) slot.Clear();
  for (Link& bar : m_bargeBars) bar.Clear();
}

void ZarminHUD::SetUpPlayerName(s32 row, CMAVOGUI* gui) {
  CMAVOGUI* label = ZarminHUDFindGUIIn(gui, "playerName");
  if (label == nullptr) return;
  u32 pads[4] = {0, 0, 0, 0};
  u32 count = 0;
  for (u32 pad = 0; pad < 4; ++pad) {
    // Packs the playing pads in ascending order, so pads[n] belongs to the n-th player's view.
    // With pads 0, 2 and 3 playing, the array starts 0, 2, 3: row 2 then shows "Player 3" and row
    // 6 shows "Player 4".
    if (IsPadPlaying(pad)) pads[count++] = pad;
  }
  const bool demo = RaceType() == ZM_RACETYPE_DEMO;
  const char* key = nullptr;
  switch (row) {
    case 1:
    case 3:
      // A demo race names the view by its position, whatever pads are found.
      if (pads[0] == 0 || demo) {
        key = "Player 1";
      } else if (pads[0] == 1) {
        key = "Player 2";
      } else if (pads[0] == 2) {
        key = "Player 3";
      }
      break;
    case 2:
    case 4:
      if (pads[1] == 1 || demo) {
        key = "Player 2";
      } else if (pads[1] == 2) {
        key = "Player 3";
      } else if (pads[1] == 3) {
        key = "Player 4";
      }
      break;
    case 6:
      // Row 6 is view "43", the third player's. The third playing pad in ascending order can only
      // be 2 or 3.
      if (pads[2] == 2) {
        key = "Player 3";
      } else if (pads[2] == 3) {
        key = "Player 4";
      }
      break;
    case 5:
      // Row 5 is view "44". A fourth playing pad can only be pad 3, so no search is needed.
      key = "Player 4";
      break;
    default:
      break;
  }
  if (key != nullptr) ZarminHUDSetKey(label, key);
}

void ZarminHUD::SetUp() {
  // a. The overlay controller.
  auto* splitter = static_cast<CZMCamSplitter*>(CMAVOKelSystem::Get()->CreateObject(CZMCamSplitter::ms_classId, this));
  m_splitter.Set(this, splitter);
  if (splitter != nullptr) splitter->barSpeed = 0.5f;
  // b. The race.
  m_raceContext.Set(this, CZMContextGame::ms_classId != 0
                              ? CMAVOKelRegistrationManager::Get()->FindFirst(CZMContextGame::ms_classId, 1)
                              : nullptr);
  // Reads the race through the link set just above, so the two steps cannot change places.
  const u32 raceType = RaceType();
  // c. The layout of this view.
  const s32 row = LayoutRow(name.c_str());
  if (row < 0) {
    ReportMissing("layout row for this name");
  } else {
    char layoutName[16];
    // The second character of the name is the view's digit. The row check above guarantees that
    // the name has one.
    LayoutObjectName(name.c_str()[1], CountLive(CZMPluginCarPCont::ms_classId), layoutName, sizeof layoutName);
    CMAVOGUI* gui = AsGUI(FirstLive(layoutName, CMAVOGUI::ms_classId));
    m_hudGui.Set(this, gui);
    if (gui == nullptr) {
      ReportMissing(layoutName);
    } else {
      const Layout& l = kLayouts[row];
      gui->rectpercent = CMAVOGUIRect(l.left, l.right, l.top, l.bottom);
      // Stays hidden until UpdateVisibility sees a racing phase, so the half-filled layout does
      // not show.
      gui->SetVisible(false);
      // d. The player's name.
      SetUpPlayerName(row, gui);
    }
  }
  CMAVOGUI* gui = GetHudGui();
  if (gui != nullptr) {
    // e. The panel.
    if (CMAVOGUI* panel = FindInHud("hud_new")) {
      panel->SetVisible(true);
    } else {
      ReportMissing("\"hud_new\"");
    }
    ZarminHUDShow(FindInHud("congrats"), false);
    // f, g. Lives in knock-out races.
    if (raceType == kRaceTypeFreeForAll) {
      for (const char* required : {"LivesLeft", "lapscount", "poscount"}) {
        CMAVOGUI* item = FindInHud(required);
        if (item == nullptr) {
          char what[32];
          std::snprintf(what, sizeof what, "\"%s\"", required);
          ReportMissing(what);
        }
        // In this race type the lives take the place of the lap and position counters: "LivesLeft"
        // is shown and the other two are hidden.
        ZarminHUDShow(item, std::strcmp(required, "LivesLeft") == 0);
      }
    }
    // This special race only adds the lives; its lap and position counters are left as they are.
    if (raceType == kRaceTypeSpecial && CurrentSpecialRaceNumber() == kKnockOutSpecialRace) {
      ZarminHUDShow(FindInHud("LivesLeft"), true);
    }
  }
  // h. The elements.
  for (u32 slot = 0; slot < kNamedElements; ++slot) m_elements[slot].Set(this, FindElement(kElementNames[slot]));
  // i. The final-lap text starts hidden.
  ZarminHUDShow(GetElement(kFinalLapText), false);
  // j. Records in time trials, the place elsewhere.
  if (raceType == ZM_RACETYPE_TIMETRIAL) {
    // Time trials keep the "records" part and hide the place; the other race types do the
    // opposite.
    ZarminHUDShow(FindInHud("position"), false);
  } else {
    ZarminHUDShow(FindInHud("records"), false);
    if (CMAVOGUI* position = FindInHud("position")) {
      position->rectpercent.left = 8.0f;
      position->SetVisible(true);
    }
  }
  // k. The panel over the empty fourth quarter of a three-player race.
  ZarminHUDShow(AsGUI(FirstLive("player3pan", CMAVOGUIAutoIcon::ms_classId)), NumberOfPlayers() == 3);
  // l. The barge meter's bars, empty and white.
  if (gui != nullptr) {
    CMAVOGUI* disc = FindInHud("speedo_disc");
    if (disc == nullptr) ReportMissing("\"speedo_disc\"");
    for (u32 i = 0; i < 3; ++i) {
      char barName[16];
      std::snprintf(barName, sizeof barName, "barge%u_top", i + 1);
      CMAVOGUI* bar = ZarminHUDFindGUIIn(disc, barName);
      m_bargeBars[i].Set(this, bar);
      if (bar == nullptr) {
        // Without the disc no bar can be found, and the disc itself has been reported already, so
        // the bars are not reported one by one.
        if (disc != nullptr) ReportMissing(barName);
        continue;
      }
      // The bar is drawn from its top edge down, so a top of 100 percent leaves it no height.
      // UpdateBargeMeter fills it by lowering this value.
      bar->rectpercent.top = 100.0f;
      SetColour(bar, kZarminHUDWhite);
    }
  }
  // m. The best lap to beat, and the power-up icons.
  if (CZMGameStatus* status = CZMGameStatus::Get()) {
    const CZMContextGame* race = GetRaceContext();
    CMAVOKel* list = status->FindByName(CMAVOString("BestLap"));
    if (list != nullptr && race != nullptr) {
      // Packs the voltage, championship and race into one decimal number: voltage 2, championship
      // 3 and race 4 give 2304. The records in the "BestLap" list are looked up by this id.
      const s32 key = static_cast<s32>(status->voltage * 1000u + race->championshipId * 100u + race->raceNumber);
      CMAVOKel* record = list->FindById(key);
      if (record != nullptr && record->IsA(CZMDataItem::ms_classId)) {
        // The record holds hundredths of a second: 2345 becomes 23.45 s. With no list or no
        // matching record, bestLap keeps its value.
        bestLap = static_cast<f32>(static_cast<CZMDataItem*>(record)->values.GetInt(1)) / 100.0f;
      }
    }
  }
  for (u32 n = 1; n <= 7; ++n) {
    char iconName[24];
    std::snprintf(iconName, sizeof iconName, "powerup%u_icon", n);
    m_powerUpIcons[n].Set(this, FindInHud(iconName));
  }
}

// The HUD follows the camera, not a fixed player: the car is the target of the camera manager
// above this object in the tree. Null when there is no such manager or no car with that id.
CZMCar* ZarminHUD::FindCar() const {
  if (CZMPluginCameraManager::ms_classId == 0 || CZMCar::ms_classId == 0) return nullptr;
  auto* manager = static_cast<CZMPluginCameraManager*>(
      const_cast<ZarminHUD*>(this)->ParentIfClass(CZMPluginCameraManager::ms_classId));
  if (manager == nullptr) return nullptr;
  // Restricting the search to the car class is what makes the cast below valid.
  CMAVOKel* car =
      CMAVOKelRegistrationManager::Get()->FindById(static_cast<s32>(manager->targetCarId), CZMCar::ms_classId, 0);
  return static_cast<CZMCar*>(car);
}

// Reinitialise resets the frame count, so while the phase stays idle every update clears the HUD
// and sets it up anew. The set-up made in the last idle update is the one the race then uses.
int ZarminHUD::PreStage1(u32 phase) {
  const u32 idle = CMAVOKel::StateIdB();
  // 1. A new race.
  if (phase == idle) Reinitialise();
  // 2. The set-up on the first frame.
  if (++frameCount == 1) SetUp();
  // 3. The car.
  CZMCar* car = FindCar();
  // Without a car nothing below runs, so the texts and the HUD's visibility stay as the last
  // update left them.
  if (car == nullptr) return MAVO_STAGE_CONTINUE;
  // 4. Extras of the idle phase.
  if (phase == idle) {
    ZarminHUDShow(AsGUI(FirstLive("demoMode", CMAVOGUIText::ms_classId)), RaceType() == ZM_RACETYPE_DEMO);
    if (CMAVOKel* first = CZMCamSplitter::ms_classId != 0
                              ? CMAVOKelRegistrationManager::Get()->FindFirst(CZMCamSplitter::ms_classId, 1)
                              : nullptr) {
      const u32 players = NumberOfPlayers();
      // Goes to the first live splitter, which need not be this HUD's own, so several views do not
      // each switch on their own lines. Two players give true and false, three or four give true
      // for both.
      static_cast<CZMCamSplitter*>(first)->ShowSplitLines(players >= 2 && players <= 4, players == 3 || players == 4);
    }
  }
  // 5. Whether the view follows another car now.
  const bool carChanged = car != GetLastCar();
  // Must come after the comparison above, otherwise a change of car would never be noticed.
  // UpdatePowerUps needs it to tell a new pick-up from a new car.
  m_lastCar.Set(this, car);

  UpdateLives(car);
  UpdateLapRecord(car, phase);
  UpdateSpeed(car);
  UpdateLaps(car);
  UpdatePlace(car);
  UpdatePowerUps(car, carChanged);
  UpdateLaneLock(car);
  UpdateFinalLap(car);
  // 15. The player's name shows during the countdown.
  ZarminHUDShow(GetElement(kPlayerName), phase == CZMContextGame::StateCountdown());
  UpdateBargeMeter(car);
  UpdateVisibility();
  return MAVO_STAGE_CONTINUE;
}

void ZarminHUD::UpdateLives(CZMCar* car) {
  CMAVOGUI* text = GetElement(kNumLives);
  if (text == nullptr) return;
  CZMCar* counted = nullptr;
  if (RaceType() == kRaceTypeSpecial && CurrentSpecialRaceNumber() == kKnockOutSpecialRace) {
    // The computer opponent's lives: the last car without a player.
    CMAVOKelInstanceIterator cars(CZMCar::ms_classId, 0);
    while (CMAVOKel* object = cars.Next()) {
      auto* other = static_cast<CZMCar*>(object);
      if (!other->HasPlayerController()) counted = other;
    }
  } else if (GetRaceContext() != nullptr) {
    counted = car;
  }
  if (counted == nullptr) return;
  const s32 lives = counted->lives;
  // Rewrites the text only when the number changes. At 0 lives the last text stays, since the line
  // below would print -1.
  if (lives == lastLives || lives == 0) return;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", lives - 1);
  SetPlainText(text, buffer);
  lastLives = lives;
}

void ZarminHUD::UpdateLapRecord(CZMCar* car, u32 phase) {
  if (RaceType() != ZM_RACETYPE_TIMETRIAL) return;
  char buffer[32];
  // 7. A lap of the player's car under the record.
  if (car->HasPlayerController() && car->GetLapCount() >= 2 && car->lastLapTime < bestLap) {
    auto* message =
        static_cast<CZMFlashingMessage*>(CMAVOKelSystem::Get()->CreateObject(CZMFlashingMessage::ms_classId, this));
    if (message != nullptr) message->Show(GetHudGui(), "NEW LAP RECORD!", "data\\gui\\font\\femblem", 3.0f);
  }
  // 9. The lap times. The best lap follows a faster lap whether or not its
  // text exists, so a record lap makes one message.
  if (CMAVOGUI* current = GetElement(kCurrentLapTime)) {
    FormatTime(buffer, sizeof buffer, phase == CZMContextGame::StateRacing() ? car->lapTime : 0.0f);
    SetPlainText(current, buffer, 8);
  }
  CMAVOGUI* best = GetElement(kBestLapTime);
  // During the first lap the text keeps showing the record to beat; later it is rewritten only
  // when a lap beats it.
  if (car->GetLapCount() < 2) {
    if (best != nullptr) {
      FormatTime(buffer, sizeof buffer, bestLap);
      SetPlainText(best, buffer, 8);
    }
  } else if (car->lastLapTime < bestLap) {
    bestLap = car->lastLapTime;
    if (best != nullptr) {
      FormatTime(buffer, sizeof buffer, bestLap);
      SetPlainText(best, buffer, 8);
    }
  }
}

void ZarminHUD::UpdateSpeed(CZMCar* car) {
  CMAVOGUI* text = GetElement(kSpeedValue);
  if (text == nullptr) return;
  const CZMGameStatus* status = CZMGameStatus::Get();
  const f32 gameSpeed = status != nullptr ? status->speedFactor : 1.0f;
  char buffer[16];
  // Padded with zeros to three digits: a speed of 0.7 at factor 1 gives 42 and shows as "042".
  std::snprintf(buffer, sizeof buffer, "%03d", SaturatedSigned(car->speed * 60.0f * gameSpeed));
  SetPlainText(text, buffer, 10);
}

void ZarminHUD::UpdateLaps(CZMCar* car) {
  CMAVOGUI* text = GetElement(kLapIndicator);
  if (text == nullptr || GetRaceContext() == nullptr) return;
  const u32 laps = RaceLaps();
  // Keeps the number between 1 and the race's laps. A counter of 0 shows as lap 1, and in a
  // three-lap race a counter of 4 still shows "3 / 3".
  const u32 shown = std::min(static_cast<u32>(std::max(car->GetLapCount(), 1)), laps);
  char buffer[32];
  if (shown == 10 && laps == 10) {
    // The number 10 is written with spaces between its digits, so a ten-lap race needs its own
    // texts: lap 7 shows as "7 / 1  0".
    std::snprintf(buffer, sizeof buffer, "1  0 / 1  0");
  } else if (laps == 10) {
    std::snprintf(buffer, sizeof buffer, "%u / 1  0", shown);
  } else {
    std::snprintf(buffer, sizeof buffer, "%u / %u", shown, laps);
  }
  SetPlainText(text, buffer);
}

void ZarminHUD::UpdatePlace(CZMCar* car) {
  CMAVOGUI* text = GetElement(kPositionIndicator);
  if (text == nullptr) return;
  static const char* const kPlaces[] = {"1 st", "2 nd", "3 rd", "4 th"};
  const s32 place = car->GetRacePosition();
  // The position counts from 0, so 0 is "1 st". A value outside the table leaves the last text
  // standing.
  if (place >= 0 && place < 4) SetPlainText(text, kPlaces[place]);
}

// Shows the held power-up's text and icon. A new pick-up first runs the roulette, which shows
// changing types until its time is up and then the held one. The car's own state is not touched.
void ZarminHUD::UpdatePowerUps(CZMCar* car, bool carChanged) {
  CMAVOGUI* text = GetElement(kPowerUpText);
  if (text == nullptr) return;
  // Hides all the icons first, so that the one of the previous frame does not remain beside the
  // new one.
  for (u32 n = 1; n <= 7; ++n) ZarminHUDShow(GetPowerUpIcon(n), false);
  const s32 held = car->heldPickUp;
  if (held == 0) {
    rouletteTime = rouletteStep = 0.0f;
  } else if (held != lastPowerUp && !carChanged && held > 0 && held <= 6) {
    // An unknown type changes nothing: it does not roll either.
    const CZMSpecialRace* special = CZMGameStatus::GetCurrentSpecialRace();
    // A special race that limits the pick-ups to one choice skips the roulette, as there is
    // nothing to draw between.
    if (special == nullptr || special->pickupChoice == ZM_PICKUP_ALL) {
      rouletteTime = kRouletteTime;
      rouletteStep = 0.0f;
    }
  }
  const f32 frameTime = CMAVONDLInterface::Get()->frameTime;
  s32 shown = held;
  if (rouletteTime > 0.0f) {
    if (rouletteIndex < 0 || rouletteIndex >= 6) rouletteIndex = 0;
    rouletteTime -= frameTime;
    shown = kRoulette[rouletteIndex];
    rouletteStep -= frameTime;
    if (rouletteStep <= 0.0f) {
      ++rouletteIndex;
      // The wait grows as the remaining time shrinks, so the roulette slows down: with 1 s left a
      // type stays 0.05 s, with 0.25 s left it stays 0.2 s.
      rouletteStep = rouletteTime > 0.0f ? 0.05f / rouletteTime : 0.0f;
      // Wraps at the end mark. This keeps the index within the six real types, so the 0 is not
      // shown as a type.
      if (kRoulette[rouletteIndex] == 0) rouletteIndex = 0;
    }
  }
  if (shown < 0 || shown > 6) {
    lastPowerUp = held;
    return;
  }
  const PowerUpLook& look = kPowerUps[shown];
  if (shown == 0) {
    // The entry for type 0 is a literal blank, not a text key, so it must not go through the key
    // lookup.
    SetPlainText(text, look.key);
  } else {
    ZarminHUDSetKey(text, look.key);
  }
  CMAVOGUI* icon = look.icon != 0 ? GetPowerUpIcon(look.icon) : nullptr;
  if (icon != nullptr) {
    // With three or four players only the text is shown. The slide below is still computed.
    if (NumberOfPlayers() <= 2) icon->SetVisible(true);
    // The icon flies from the middle of the view into its place.
    if (held != 0 && held != lastPowerUp && !carChanged) {
      CMAVOGUI* gui = GetHudGui();
      const f32 w = gui != nullptr ? gui->screenRect.w : 0.0f;
      const f32 h = gui != nullptr ? gui->screenRect.h : 0.0f;
      // Set once per pick-up. A 640 by 480 view starts the icon at 288 and -272. The slide is
      // shared by all icons, so when the roulette swaps them the next one carries on from the same
      // point.
      iconSlideX = w * 0.5f - 32.0f;
      iconSlideY = -(h * 0.5f) - 32.0f;
    }
    const f32 k = frameTime * 60.0f;
    // Covers a sixteenth of the remaining distance per 1/60 s, scaled by the frame time: from 288
    // the next step at 60 frames a second gives 270. The icon slows as it nears its place at 0.
    iconSlideX += (0.0f - iconSlideX) * 0.0625f * k;
    iconSlideY += (0.0f - iconSlideY) * 0.0625f * k;
    icon->rectalign.left = iconSlideX;
    icon->rectalign.bottom = iconSlideY;
  }
  lastPowerUp = held;
}

void ZarminHUD::UpdateLaneLock(CZMCar* car) {
  CMAVOGUI* icon = GetElement(kLaneLockWarn);
  if (icon == nullptr) return;
  bool locked = car->laneLockTimer > 0.0f;
  // A car off the track has no lane to read: the time alone decides.
  if (!locked && car->piece != nullptr) {
    // Adding a half before truncating picks the nearest lane: 1.6 becomes 2.1 and reads lane 2.
    locked = car->piece->GetLaneAttribute(SaturatedSigned(car->laneCoord + 0.5f)) == CZMCar::kLaneLock;
  }
  // Has to look at the visibility before the next line changes it. The start time is taken only
  // when the warning appears, so each warning begins its pulse at the same point.
  if (locked && !icon->IsVisible()) laneLockShownAt = NiGetCurrentTicks();
  icon->SetVisible(locked);
  if (!locked) return;
  const f32 clock = NiTicksToSeconds(NiGetCurrentTicks() - laneLockShownAt);
  // The alpha swings between 0 and 1, starting at 0.5, about 2.4 times a second.
  SetColour(icon, NiColorRGBA(1.0f, 1.0f, 1.0f, 0.5f + 0.5f * std::sin(15.0f * clock)));
  CMAVOGUI* label = AsGUI(icon->First());
  if (label == nullptr) return;
  char buffer[32];
  if (car->laneLockTimer != 0.0f) {
    // The timer counts sixtieths of a second: 90 shows as "1.50". A lock that comes from the lane
    // alone has no time to show, so its label is blank.
    std::snprintf(buffer, sizeof buffer, "%1.2f", static_cast<double>(car->laneLockTimer / 60.0f));
  } else {
    std::snprintf(buffer, sizeof buffer, " ");
  }
  SetPlainText(label, buffer, 12);
}

void ZarminHUD::UpdateFinalLap(CZMCar* car) {
  CMAVOGUI* text = GetElement(kFinalLapText);
  if (text == nullptr) return;
  // The state lets each message start once. After the finish the lap counter is past the race's
  // laps, so the "FINAL LAP" test below does not take the text back.
  if (finalLapState != 2 && HasCarFinished(car)) {
    finalLapState = 2;
    // Long enough to keep "RACE OVER" on screen, while "FINAL LAP" below goes after 3 seconds. The
    // same timer also drives the yellow pulse.
    finalLapTimer = 1000.0f;
    text->SetVisible(true);
    ZarminHUDSetKey(text, "RACE OVER");
  }
  if (finalLapState != 1 && static_cast<u32>(std::max(car->GetLapCount(), 1)) == RaceLaps()) {
    finalLapState = 1;
    finalLapTimer = 3.0f;
    text->SetVisible(true);
    ZarminHUDSetKey(text, "FINAL LAP");
  }
  if (finalLapTimer != 0.0f) {
    finalLapTimer -= CMAVONDLInterface::Get()->frameTime;
    SetColour(text, NiColorRGBA(1.0f, 1.0f, 0.0f, 0.5f + 0.5f * std::sin(8.0f * finalLapTimer)));
    if (finalLapTimer <= 0.0f) text->SetVisible(false);
  }
}

// Fills the three bars in turn, from bar 3 to bar 1, one for each full step of the meter.
// Completed bars are red and the one in progress is white.
void ZarminHUD::UpdateBargeMeter(CZMCar* car) {
  if (GetElement(kSpeedoDisc) == nullptr) return;
  auto bar = [this](u32 n) { return static_cast<CMAVOGUI*>(m_bargeBars[n - 1].Get()); };
  auto fill = [](CMAVOGUI* item, const NiColorRGBA* colour, f32 top) {
    if (item == nullptr) return;
    if (colour != nullptr) SetColour(item, *colour);
    item->rectpercent.top = top;
  };
  const s32 steps = car->GetMeterSteps();
  const f32 f = car->meter / kMeterStep - static_cast<f32>(steps);
  // A lower top means a fuller bar: at half a step the top is 58, and just before a full step it
  // is close to 8. The completed bar then jumps to 0.
  const f32 filling = (1.08f - f) * 100.0f;
  switch (steps) {
    case 0:
      fill(bar(3), &kZarminHUDWhite, filling);
      fill(bar(2), nullptr, 100.0f);
      break;
    case 1:
      fill(bar(3), &kZarminHUDRed, 0.0f);
      fill(bar(2), &kZarminHUDWhite, filling);
      fill(bar(1), nullptr, 100.0f);
      break;
    case 2:
      fill(bar(2), &kZarminHUDRed, 0.0f);
      fill(bar(1), &kZarminHUDWhite, filling);
      break;
    case 3:
      fill(bar(1), &kZarminHUDRed, 0.0f);
      break;
    default:
      break;
  }
}

void ZarminHUD::UpdateVisibility() {
  const CZMContextGame* race = GetRaceContext();
  const u32 phase = race != nullptr ? race->phase : 0;
  const bool racing =
      race != nullptr && (phase == CZMContextGame::StateRacing() || phase == CZMContextGame::StateCountdown() ||
                          phase == CZMContextGame::StateGo());
  // The bars and the HUD move in opposite ways: during the countdown, the go and the race the bars
  // withdraw to 0 and the HUD shows, otherwise they close in to 64 and it is hidden.
  if (CZMCamSplitter* splitter = GetSplitter()) splitter->targetHeight = racing ? 0.0f : kBarHeightClosed;
  ZarminHUDShow(GetHudGui(), racing);
}
