/*
 * Collects the menu's race choices and turns them into a race definition, while it also animates
 * the menu backdrop. Input comes through OnEvent, which records the active player, the race number
 * and page changes. A page change pushes the arc and grid away from rest, and PreStage1 draws them
 * back a little on each call. PreStage1 also fills the camera and sparks links, which
 * UpdateColourCycle reads without looking anything up itself. FillGameDef picks race type and laps
 * from the mode and then lets FillCars choose cars and drivers. The ZMStatusSetup functions reach
 * the game status's copy of the same choices.
 */
#include "game/FrontEnd/ZMGUIRoot.h"

#include "engine/Controller/AMAVOPadManager.h"
#include "engine/Controller/MAVOPadEvent.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/Game/MAVOGameParticleSys.h"
#include "engine/Game/mavogamecamera.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOTempLocalHeap.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMContextFrontEnd.h"
#include "game/FrontEnd/ZMPageFront.h"
#include "game/Race/ZMGameDef.h"
#include "game/VellHUD/ZMFadeEffect.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"
#include "game/core/ZMScreenshot.h"
#include "platform/os/os.h"

namespace {

// Race types of the race definition.
enum : u32 { kRaceChampionship = 1, kRaceArcade = 2, kRaceTimeTrial = 3, kRaceSpecial = 4, kRaceDemo = 6 };

// The first computer driver by voltage.
u32 FirstDriver(u32 mode, u32 voltage) {
  // The special mode ignores the voltage. In other modes an unlisted voltage, such as the initial
  // 0, starts at driver 3.
  if (mode == ZM_MODE_SPECIAL) return 1;
  switch (voltage) {
    case 3:
      return 6;
    case 6:
      return 4;
    case 9:
      return 1;
    default:
      return 3;
  }
}

}  // namespace

MAVO_DEFINE_CREATE(CZMGUIRoot)

void CZMGUIRoot::InitScript(CMAVOKelRegistration* registration) {
  // The base class's id is used here, so the GUI root class has to be registered before this runs.
  MAVOKelScriptInitClass(registration, CMAVOGUIRoot::ms_classId, nullptr);
}

CZMGUIRoot::CZMGUIRoot(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUIRoot(parent, registration) {
  // The links start empty, and Cached uses them without a null check, so they must exist before
  // the first event or update.
  m_hugeArc = CreateReference(nullptr);
  m_grid = CreateReference(nullptr);
  m_camera = CreateReference(nullptr);
  m_sparks = CreateReference(nullptr);
}

namespace {

// The target of a self-clearing link, looked up by name and class while
// the link is empty.
CMAVOKel* Cached(CMAVOKelReference* link, const char* objectName, u32 classId) {
  // The search is repeated on each call while the object is missing, so a backdrop that appears
  // later is still picked up. Callers must allow for a null result.
  if (link->GetTarget() == nullptr) {
    CMAVOKel* found = CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(objectName), classId, 1);
    if (found != nullptr) MAVOGUISetLink(link, found);
  }
  return link->GetTarget();
}

// The alpha of an icon's colour (corner 0), written to all four corners.
f32 IconAlpha(const CMAVOGUIAutoIcon* icon) {
  NiColorRGBA colour;
  icon->GetColour(colour, 0);
  return colour.a;
}
void SetIconAlpha(CMAVOGUIAutoIcon* icon, f32 alpha) {
  // Red, green and blue are kept from corner 0 and written to all the corners together with the
  // new alpha, so an icon with differently coloured corners becomes uniform.
  NiColorRGBA colour;
  icon->GetColour(colour, 0);
  colour.a = alpha;
  icon->SetColour(colour, 4);
}

// Which player's pad drove the menus, by the dispatcher that sent the
// release; 0 for another dispatcher.
u32 PlayerOfDispatcher(const CMAVOKel* dispatcher) {
  // Players count from 1 here, which leaves 0 free to mean no match; OnEvent then keeps the
  // guiPlayer it had.
  if (dispatcher == nullptr) return 0;
  const CMAVOString& n = dispatcher->name;
  if (n == "GuiController") return 1;
  if (n == "GuiDispatcherPlayer2") return 2;
  if (n == "GuiDispatcherPlayer3") return 3;
  if (n == "GuiDispatcherPlayer4") return 4;
  return 0;
}

}  // namespace

CMAVOGUIAutoIcon* CZMGUIRoot::HugeArc() {
  return static_cast<CMAVOGUIAutoIcon*>(Cached(m_hugeArc, "hugearc", CMAVOGUIAutoIcon::ms_classId));
}
CMAVOGUIAutoIcon* CZMGUIRoot::Grid() {
  return static_cast<CMAVOGUIAutoIcon*>(Cached(m_grid, "grid", CMAVOGUIAutoIcon::ms_classId));
}

int CZMGUIRoot::OnEvent(CAMAVOEvent* event) {
  if (event == nullptr) return 0;
  // The menus are frozen while the race is being started.
  if (CZMContextFrontEnd::AnyFadingOut()) return 0;
  CAMAVOPadManager* pads = CAMAVOPadManager::Find();
  if (pads == nullptr || pads->IsPadConnected(0) == 0) {
    CMAVOGUIRoot::OnEvent(event);
    return 1;
  }
  if (event->typeId == CMAVOPadEvent::GetTypeId()) {
    auto* pad = static_cast<CMAVOPadEvent*>(event);
    if (pad->source == MAVO_PAD_SOURCE_MAPPING) {
      // Mapped pad events are swallowed until PreStage1 has run once. Other pad events go on to
      // the base class.
      if (!ms_updateRan) return 1;
      // Any mapped pad event counts as activity for the title's idle time, but just a release
      // changes which player drives the menus.
      CZMPageFront::ResetTitleIdle();
      if (pad->edge == MAVO_PAD_EDGE_RELEASED) {
        if (const u32 player = PlayerOfDispatcher(pad->sender)) guiPlayer = player;
      }
      // A screenshot is taken for either edge of the mapping, and the event ends here, so the menu
      // pages don't see it.
      if (pad->mapper != nullptr && pad->mapper->name == "takescreenshot") {
        ZMTakeScreenshot();
        return 1;
      }
    }
  }
  // The base class's handling may destroy this root, for example when a page changes the context.
  // The guard is asked before any member is touched again.
  CMAVOGUILiveGuard self(this);
  CMAVOGUIRoot::OnEvent(event);
  if (self.Get() == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  // The button id carries the race number: id 14003 gives race 3. The item is checked for null
  // before its id is read.
  if (e->code == MAVO_GUI_CLICK && e->item != nullptr && e->item->id >= 14000 && e->item->id <= 14006) {
    raceNumber = static_cast<u32>(e->item->id - 14000);
    selectionComplete = 1;
  } else if (e->code == MAVO_GUI_PAGE_SHOWN) {
    // The first page shown just sets the flag, which outlives this root, so a root created later
    // flashes on its first page too.
    if (!ms_pageShown) {
      ms_pageShown = true;
    } else {
      CMAVOGUIAutoIcon* grid = Grid();
      CMAVOGUIAutoIcon* arc = HugeArc();
      // Both objects must be found; with one missing there is neither a fade nor a reset of the
      // other.
      if (grid != nullptr && arc != nullptr) {
        {
          CMAVOTempLocalHeap scope;
          if (CZMFadeEffect* fader = CZMFadeEffect::Get()) fader->Fade("", 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.5f);
        }
        // These are starting values for the easing in PreStage1, which brings the grid back to 0.5
        // by 1.0 and the arc's alpha to 0.
        grid->scale[0] = 0.01f;
        grid->scale[1] = 0.02f;
        SetIconAlpha(arc, 8.0f);
      }
    }
  }
  return 0;
}

int CZMGUIRoot::PreStage1(u32 argument) {
  ms_updateRan = true;
  if (CMAVOGUIAutoIcon* arc = HugeArc()) {
    const f32 alpha = IconAlpha(arc);
    // Each call removes an eighth of the alpha. From the 8.0 set on a page change it goes to 7.0,
    // then 6.125, and falls below 1 after 16 calls. The step is per call and doesn't depend on the
    // frame time.
    SetIconAlpha(arc, alpha + (0.0f - alpha) * 0.125f);
  }
  if (CMAVOGUIAutoIcon* grid = Grid()) {
    // Each call covers a sixteenth of the remaining distance, so 0.01 becomes 0.040625 and, on the
    // line below, 0.02 becomes 0.08125.
    grid->scale[0] = grid->scale[0] + (0.5f - grid->scale[0]) * 0.0625f;
    grid->scale[1] = grid->scale[1] + (1.0f - grid->scale[1]) * 0.0625f;
  }
  // The backdrop camera and its sparks.
  Cached(m_camera, "velcam3", CMAVOGameCamera::ms_classId);
  // The results are unused here; the calls fill the links that UpdateColourCycle reads, so they
  // must come before it.
  Cached(m_sparks, "Sparks", CMAVOGameParticleSys::ms_classId);
  ms_cycleTimer -= CMAVONDLInterface::Get()->frameTime;
  // The timer starts at 0, so the first update already moves from scheme 0 to scheme 1. Afterwards
  // each scheme lasts six seconds.
  if (ms_cycleTimer <= 0.0f) {
    ms_cycleTimer = 6.0f;
    ms_cycleScheme = (ms_cycleScheme + 1) % 4;
  }
  UpdateColourCycle();
  return CMAVOGUIRoot::PreUpdate(argument);
}

// The factor isn't clamped; UpdateColourCycle keeps it between 0 and 1.
NiColorRGBA CZMGUIRoot::LerpColour(const NiColorRGBA& a, const NiColorRGBA& b, f32 f) {
  return NiColorRGBA(a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f);
}

void CZMGUIRoot::UpdateColourCycle() {
  // Per scheme: the background, then the sparks' start, middle and end.
  static const NiColorRGBA kSchemes[4][4] = {
      {{0.5f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.8f, 0.0f, 0.0f}, {1.0f, 0.4f, 0.0f, 0.15f}, {1.0f, 0.8f, 0.0f, 0.0f}},
      {{0.0f, 0.0f, 0.5f, 0.0f}, {0.8f, 0.0f, 1.0f, 0.0f}, {0.4f, 0.0f, 1.0f, 0.15f}, {0.8f, 0.0f, 1.0f, 0.0f}},
      {{0.0f, 0.4f, 0.0f, 0.0f}, {0.8f, 1.0f, 0.0f, 0.0f}, {0.4f, 1.0f, 0.0f, 0.15f}, {0.8f, 1.0f, 0.0f, 0.0f}},
      {{0.0f, 0.0f, 0.5f, 0.0f}, {0.8f, 0.0f, 1.0f, 0.0f}, {0.4f, 0.0f, 1.0f, 0.15f}, {0.8f, 0.0f, 1.0f, 0.0f}},
  };
  auto* camera = static_cast<CMAVOGameCamera*>(m_camera->GetTarget());
  auto* sparks = static_cast<CMAVOGameParticleSys*>(m_sparks->GetTarget());
  // Both objects are needed, so the background and the sparks change together or not at all. The
  // timer in PreStage1 runs on regardless.
  if (camera == nullptr || sparks == nullptr) return;
  const u32 from = ms_cycleScheme % 4;
  const u32 to = (from + 1) % 4;
  // The timer counts down, so the factor grows from 0 to 1. With 4.5 seconds left it is 0.25, and
  // between schemes 0 and 1 the background's red is 0.375. When the scheme advances, the factor
  // returns to 0 and the old target becomes the new source, so the colours don't jump.
  const f32 f = 1.0f - ms_cycleTimer / 6.0f;
  NiColorRGBA blended[4];
  for (u32 i = 0; i < 4; ++i) blended[i] = LerpColour(kSchemes[from][i], kSchemes[to][i], f);
  camera->SetBackground(NiColor(blended[0].r, blended[0].g, blended[0].b));
  sparks->startColour = blended[1];
  sparks->middleColour = blended[2];
  sparks->endColour = blended[3];
}

// The index counts from 0, whereas guiPlayer counts from 1, so guiPlayer 1 corresponds to index 0.
u32 CZMGUIRoot::GetPlayerBoxSet(u32 player) const { return player < kPlayers ? boxSetPerPlayer[player] : 0; }
void CZMGUIRoot::SetPlayerBoxSet(u32 player, u32 value) {
  if (player < kPlayers) boxSetPerPlayer[player] = value;
}
u32 CZMGUIRoot::GetPlayerCar(u32 player) const { return player < kPlayers ? carPerPlayer[player] : 0; }
void CZMGUIRoot::SetPlayerCar(u32 player, u32 value) {
  if (player < kPlayers) carPerPlayer[player] = value;
}

void CZMGUIRoot::OnScriptParsed() {
  CMAVOGUIRoot::OnScriptParsed();
  const CMAVOString marked("remove_");
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  // Each pass must take its object out of the search, by deleting it or by clearing its name. An
  // object that kept the name would be found again and the loop would never end.
  while (CMAVOKel* object = registry->FindByName(marked, CMAVOKel::ms_classId, 1)) {
    // An object with id 6 has this bit and is deleted, while one with id 4 stays.
    if ((object->id & 2) != 0) {
      delete object;
      continue;
    }
    object->name = CMAVOString();
    if (object->IsA(CMAVOGUI::ms_classId)) static_cast<CMAVOGUI*>(object)->SetVisible(true);
  }
}

void CZMGUIRoot::FillGameDef(CZMGameDef* definition) const {
  if (definition == nullptr) return;
  // A mode without a case, such as the track editor or free-for-all, keeps the definition's race
  // type and laps but still gets its cars below. Championship and special races keep the
  // definition's laps as well.
  switch (mode) {
    case ZM_MODE_ARCADE: {
      definition->SetRaceType(kRaceArcade);
      const CZMGameStatus* status = CZMGameStatus::Get();
      // The status holds a choice from 0 to 2, not a lap count. Without a status the value 3
      // matches none of the tests, and the definition's laps stay as they were.
      const u32 option = status != nullptr ? status->laps : 3;
      if (option == 0) definition->SetLaps(3);
      if (option == 1) definition->SetLaps(5);
      if (option == 2) definition->SetLaps(10);
      break;
    }
    case ZM_MODE_CHAMPIONSHIP:
      definition->SetRaceType(kRaceChampionship);
      break;
    case ZM_MODE_TIME_TRIAL:
      definition->SetRaceType(kRaceTimeTrial);
      definition->SetLaps(3);
      break;
    case ZM_MODE_SPECIAL:
      definition->SetRaceType(kRaceSpecial);
      break;
    case ZM_MODE_DEMO:
      definition->SetRaceType(kRaceDemo);
      definition->SetLaps(3);
      break;
    default:
      break;
  }
  FillCars(definition);
}

void CZMGUIRoot::FillCars(CZMGameDef* definition) const {
  if (definition == nullptr) return;
  // The number of humans is held between 1 and 4, so an unset 0 counts as one player and the
  // per-player arrays aren't overrun.
  const u32 humans = players == 0 ? 1 : players > kPlayers ? kPlayers : players;
  if (mode == ZM_MODE_TIME_TRIAL) {
    definition->SetCarCount(1);
  } else if (definition->GetCarCount() == 0) {
    definition->SetCarCount(4);
  }
  // Every human needs an entry: the human entries below would otherwise be
  // written past the car list.
  if (definition->GetCarCount() < humans) definition->SetCarCount(humans);
  const u32 count = definition->GetCarCount();

  const u32 start = FirstDriver(mode, voltage);
  // Every entry first gets a computer driver, and the last loop replaces those of the humans. With
  // voltage 6, four cars and two humans, 4, 5, 6, 7 becomes 101, 102, 6, 7.
  for (u32 i = 0; i < count; ++i) definition->SetDriverId(i, start + i);

  if (humans > 1) {
    for (u32 i = 0; i < count; ++i) {
      if (i < humans) {
        // Box set 2 and car 3 give car id 23.
        definition->SetCarId(i, GetPlayerBoxSet(i) * 10 + GetPlayerCar(i));
        continue;
      }
      // A computer car from a player's box set, named unlike every earlier
      // entry; only the box set's cars are tried, so a box set with too
      // few distinct names cannot hold the search up.
      const u32 boxSet = GetPlayerBoxSet(i % humans);
      // Computer entries take the players' box sets in turn: with two humans, entry 2 uses player
      // 0's and entry 3 uses player 1's. Car numbers start at 1, so a chosen of 0 means that
      // nothing has been found yet.
      const u32 cars = CZMInfo::GetCarCount(boxSet);
      u32 chosen = 0;
      for (u32 k = 1; k <= cars && chosen == 0; ++k) {
        const CMAVOString name = CZMInfo::GetCarNameById(boxSet * 10 + k);
        bool clash = false;
        // The names of the earlier entries are compared, so the entries have to be filled in
        // ascending order.
        for (u32 j = 0; j < i && !clash; ++j) clash = definition->GetCarName(j) == name;
        if (!clash) chosen = k;
      }
      if (chosen == 0) {
        // The fallback follows the entry number: entry 3 of a box set with three cars takes car 1.
        // A box set without cars also gives car 1.
        chosen = cars != 0 ? i % cars + 1 : 1;
        static bool told = false;
        if (!told) {
          told = true;
          OSReport("Race set-up: box set %u has no car named unlike the earlier cars; car %u is taken again\n", boxSet,
                   chosen);
        }
      }
      definition->SetCarId(i, boxSet * 10 + chosen);
    }
  } else {
    // With one human, all entries come from that player's box set, starting at the chosen car and
    // wrapping after four. Box set 1 and car 3 give 13, 14, 11, 12.
    const s32 first = static_cast<s32>(GetPlayerCar(0)) - 1;
    for (u32 i = 0; i < count; ++i) {
      // The second modulo keeps the step from going negative: an unset car 0 makes first -1, and
      // entry 0 then gets step 3, which is car 4.
      const s32 step = ((first + static_cast<s32>(i)) % 4 + 4) % 4;
      definition->SetCarId(i, GetPlayerBoxSet(0) * 10 + 1 + static_cast<u32>(step));
    }
  }

  for (u32 i = 0; i < humans && i < count; ++i) definition->SetDriverId(i, 101 + i);
}

namespace ZMStatusSetup {
// The functions in this group accept a null status: getters answer 0, which for the mode is
// ZM_MODE_NONE, and setters do nothing.
u32 Level(const CZMGameStatus* status) { return status != nullptr ? status->championship : 0; }
void SetLevel(CZMGameStatus* status, u32 level) {
  if (status != nullptr) status->championship = level;
}
u32 Voltage(const CZMGameStatus* status) { return status != nullptr ? status->voltage : 0; }
void SetVoltage(CZMGameStatus* status, u32 voltage) {
  if (status != nullptr) status->voltage = voltage;
}
u32 RaceVariant(const CZMGameStatus* status) { return status != nullptr ? status->frontEndSetupWord : 0; }
void SetRaceVariant(CZMGameStatus* status, u32 variant) {
  if (status != nullptr) status->frontEndSetupWord = variant;
}
u32 Mode(const CZMGameStatus* status) { return status != nullptr ? status->frontEndSetupBytes[0] : 0; }
void SetMode(CZMGameStatus* status, u32 mode) {
  // The field is one byte, so just the low eight bits are kept. The same holds for the players,
  // race number and controls player below.
  if (status != nullptr) status->frontEndSetupBytes[0] = static_cast<u8>(mode);
}
u32 Players(const CZMGameStatus* status) { return status != nullptr ? status->frontEndSetupBytes[1] : 0; }
void SetPlayers(CZMGameStatus* status, u32 players) {
  if (status != nullptr) status->frontEndSetupBytes[1] = static_cast<u8>(players);
}
u32 RaceNumber(const CZMGameStatus* status) { return status != nullptr ? status->frontEndSetupBytes[2] : 0; }
void SetRaceNumber(CZMGameStatus* status, u32 race) {
  if (status != nullptr) status->frontEndSetupBytes[2] = static_cast<u8>(race);
}
u32 ControlsPlayer(const CZMGameStatus* status) { return status != nullptr ? status->frontEndFlag : 0; }
void SetControlsPlayer(CZMGameStatus* status, u32 player) {
  if (status != nullptr) status->frontEndFlag = static_cast<u8>(player);
}
}  // namespace ZMStatusSetup
