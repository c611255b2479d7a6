/*
 * Turns pad readings into throttle, lane, barge and pick-up requests on the parent car, once per
 * frame. Bind, run while the phase is StateIdB, looks up the group and its actions by name and
 * deletes a computer driver; the rest of Update works with those stored pointers. Update then
 * tests in a fixed order: demo end, computer driver, hand-over, phase. Only a human-driven car on
 * its slot, in the countdown or the race, gets as far as UpdateThrottle, the pick-up buttons and
 * UpdateLane. Rumble and RunOutRumble share one strength and one remaining time.
 */
#include "game/cars/czmplugincarpcont.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/Controller/AMAVOPadManager.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/Camera/CZMPluginCameraManager.h"
#include "game/CarAI/czmplugincarai.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/cars/zmcar.h"
#include "game/core/ZMGameStatus.h"

namespace {

// The cast is unchecked: the keyword handlers rely on the reader's current object being this
// plug-in.
CZMPluginCarPCont* PluginCarPContCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CZMPluginCarPCont*>(reader->GetCurrentObject());
}

constexpr u32 kDemoRaceType = 6;
// The cheat that lets the computer drive the player's car.
constexpr u32 kComputerDrivesCheat = 1;
// The lane attributes a change looks at.
constexpr s32 kAttributeEnd = 1;
constexpr s32 kAttributeLaneLock = 5;
// Piece types whose lanes swap sides past the middle of the piece.
constexpr s32 kCrossingPieceA = 3001;
constexpr s32 kCrossingPieceB = 3011;

// The vibration option of the pad (0-based); off without a game status.
bool VibrationOn(u32 pad) {
  const CZMGameStatus* status = CZMGameStatus::Get();
  return status != nullptr && status->GetVibration(pad) != 0;
}

// While a race context with a race definition exists: true, with the race
// type and the race's laps.
bool RaceTypeAndLaps(u32* raceType, u32* laps) {
  const CZMContextGame* race = CZMContextGame::Get();
  // On false the outputs are left untouched, so the caller sets them beforehand.
  if (race == nullptr || race->raceDefinition == nullptr) return false;
  *raceType = race->raceDefinition->GetRaceType();
  *laps = race->raceDefinition->GetLaps();
  return true;
}

}  // namespace

// Indexed by the action enum, so both must keep the same order. Bind searches the group for these
// exact strings, and an action whose name is not found stays null.
const char* const CZMPluginCarPCont::kActionNames[kActionCount] = {
    "digaccel", "digdeccel", "analogaccel", "rotateaccel",    "game_usepickup",
    "digleft",  "digright",  "analglane",   "Switch control", "game_dumppickup",
};

MAVO_DEFINE_CREATE(CZMPluginCarPCont)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kPluginCarPContKeywords[] = {
    {"controllerid", CZMPluginCarPCont::ScriptControllerId},
    {"name", CZMPluginCarPCont::ScriptName},
};
MAVOKelScriptMethod s_pluginCarPContMethods[std::size(kPluginCarPContKeywords) + 1] = {};

}  // namespace

void CZMPluginCarPCont::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, s_pluginCarPContMethods);
}

void CZMPluginCarPCont::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_pluginCarPContMethods, kPluginCarPContKeywords);
}

CZMPluginCarPCont::CZMPluginCarPCont(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration), controllerName("Default") {
  enablestage = MAVO_PRESTAGE1;
  const f32 now = CMAVONDLInterface::Get()->GetFrameStartTime();
  lastRightPress = now;
  lastLeftPress = now;
}

CZMPluginCarPCont::~CZMPluginCarPCont() {
  // The groups may go before the car (a container deleting its children in
  // order): the mapper is found again rather than trusted.
  if (CAMAVOPadManager::Find() == nullptr) return;
  // LiveRumbleMapper rather than RumbleMapper, because the stored pointers may already dangle at
  // this point.
  if (CMAVOPadMapper* mapper = LiveRumbleMapper()) mapper->SetRumble(0.0f);
}

int CZMPluginCarPCont::OnEvent(CAMAVOEvent*) { return 1; }

CZMCar* CZMPluginCarPCont::GetCar() const {
  CMAVOKelChildList* parent = GetParent();
  if (parent == nullptr || !parent->IsObject()) return nullptr;
  auto* object = static_cast<CMAVOKel*>(parent);
  return CZMCar::ms_classId != 0 && object->IsA(CZMCar::ms_classId) ? static_cast<CZMCar*>(object) : nullptr;
}

CMAVOPadMapper* CZMPluginCarPCont::RumbleMapper() const {
  // Null when neither action is bound; SetPadRumble then does nothing.
  return actions[kAnalogAccel] != nullptr ? actions[kAnalogAccel] : actions[kDigAccel];
}

CMAVOPadMapper* CZMPluginCarPCont::LiveRumbleMapper() const {
  if (group == nullptr || CMAVOVirtualControllerMappingGroup::ms_classId == 0) return nullptr;
  // The stored group pointer is compared, never followed: the registry is asked for the bound id,
  // and only if it answers with the same object is the mapper looked up.
  CMAVOKel* live =
      CMAVOKelRegistrationManager::Get()->FindById(boundGroupId, CMAVOVirtualControllerMappingGroup::ms_classId, 1);
  if (live != group) return nullptr;
  for (u32 action : {kAnalogAccel, kDigAccel}) {
    if (actions[action] == nullptr) continue;
    // The first bound action decides, in the same order as RumbleMapper. If the group no longer
    // holds that mapper under its name the answer is null, without trying the other one.
    CMAVOKel* found = live->FindByName(CMAVOString(kActionNames[action]));
    return found == actions[action] ? actions[action] : nullptr;
  }
  return nullptr;
}

void CZMPluginCarPCont::RunOutRumble(f32 seconds) {
  // No time left to run, so the pad is not touched.
  if (rumbleTime == 0.0f) return;
  rumbleTime -= seconds;
  if (rumbleTime <= 0.0f) {
    SetPadRumble(0.0f);
    // With the strength back at 0, the next request of any positive strength beats it in Rumble
    // and reaches the pad.
    rumbleStrength = 0.0f;
  }
}

void CZMPluginCarPCont::SetPadRumble(f32 strength) {
  if (CMAVOPadMapper* mapper = RumbleMapper()) mapper->SetRumble(strength);
}

void CZMPluginCarPCont::Rumble(f32 strength, f32 time) {
  // The low three bits of the id name the pad, counted from 1: ids 1 and 17 both ask for pad 0.
  if (!VibrationOn(static_cast<u32>(controllerId & 7) - 1)) return;
  CZMCar* car = GetCar();
  if (car != nullptr && !car->IsHumanDriven()) return;
  // Strength and time are raised independently. A request of 0.5 for 1 second followed by 0.8 for
  // 0.2 seconds rumbles at 0.8 until the full second has run out.
  if (strength > rumbleStrength) {
    SetPadRumble(strength);
    rumbleStrength = strength;
  }
  if (time > rumbleTime) rumbleTime = time;
}

s32 CZMPluginCarPCont::GroupIdFor(s32 controllerId, u32 layout) {
  // Ids up to 4 select one group per pad layout: controller 2 with layout 1 gives 2 + 16 = 18.
  // Larger ids are used as they are, whatever the layout.
  return controllerId > 4 ? controllerId : controllerId + 16 * static_cast<s32>(layout);
}

void CZMPluginCarPCont::Bind() {
  u32 layout = 0;
  const CZMGameStatus* status = CZMGameStatus::Get();
  if (controllerId != 0 && status != nullptr) layout = status->GetPadLayout(static_cast<u32>(controllerId - 1));
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  group = nullptr;
  // Kept beside the pointer so that LiveRumbleMapper can ask the registry for the group again
  // later.
  boundGroupId = GroupIdFor(controllerId, layout);
  if (CMAVOVirtualControllerMappingGroup::ms_classId != 0) {
    group = static_cast<CMAVOVirtualControllerMappingGroup*>(
        registry->FindById(boundGroupId, CMAVOVirtualControllerMappingGroup::ms_classId, 1));
  }
  for (u32 i = 0; i < kActionCount; ++i) {
    // Cleared first, so that without a group, or without a match in it, no mapper from an earlier
    // binding survives.
    actions[i] = nullptr;
    if (group == nullptr) continue;
    CMAVOKel* found = group->FindByName(CMAVOString(kActionNames[i]));
    // Only a mapper is read as a pad action.
    if (found != nullptr && found->IsA(CMAVOPadMapper::ms_classId)) actions[i] = static_cast<CMAVOPadMapper*>(found);
  }
  // The player drives again.
  if (CZMCar* car = GetCar(); car != nullptr && CZMPluginCarAI::ms_classId != 0) {
    // Removes the first computer driver found among the car's children, the counterpart of the
    // Create call in Update.
    for (CMAVOKel* child = car->First(); child != nullptr;) {
      CMAVOKel* next = car->Next(child);
      if (child->IsA(CZMPluginCarAI::ms_classId)) {
        delete child;
        break;
      }
      child = next;
    }
  }
}

s32 CZMPluginCarPCont::LapsDone() const {
  const CZMCar* car = GetCar();
  // A lapCount of 4 means 3 laps done, which ends a 3-lap race for this car; 0 and 1 both mean
  // none.
  return car == nullptr || car->lapCount == 0 ? 0 : car->lapCount - 1;
}

bool CZMPluginCarPCont::Pressed(u32 action) const {
  const CMAVOPadMapper* mapper = actions[action];
  // True for a single frame per press, so holding the button does not use or dump again.
  return mapper != nullptr && mapper->IsDown() != 0 && mapper->WasDown() == 0;
}

int CZMPluginCarPCont::Update(u32 phase) {
  CMAVONDLInterface* ndl = CMAVONDLInterface::Get();
  // Bound at the idle state, which also takes the car back.
  if (phase == CMAVOKel::StateIdB()) Bind();
  CZMCar* car = GetCar();
  if (car == nullptr) return MAVO_STAGE_CONTINUE;

  u32 raceType = 0;
  u32 laps = 0;
  const bool inRace = RaceTypeAndLaps(&raceType, &laps);
  const bool demoRace = inRace && raceType == kDemoRaceType;
  const bool lapsDone = inRace && LapsDone() >= static_cast<s32>(laps);
  // A demo race ends once the car has driven its laps.
  if (demoRace && lapsDone) {
    // Has to come before the computer-driver return: a demo car is given a CZMPluginCarAI further
    // down, and once it is no longer human driven it would not reach a later test.
    CZMContextGame::Get()->phase = CMAVOKel::StateIdA();
    return MAVO_STAGE_SKIP_CHILDREN;
  }
  // Driven by the computer: only the rumble runs out.
  if (!car->IsHumanDriven()) {
    RunOutRumble(ndl->frameTime);
    return MAVO_STAGE_CONTINUE;
  }
  // The hand-over to a computer driver.
  const bool cheat = CZMGameStatus::GetCheat(kComputerDrivesCheat) != 0;
  if (cheat || lapsDone || handOverRequest != 0 || demoRace) {
    // The new driver becomes a child of the car, where Bind finds it again. The request is cleared
    // below, so one request hands over once.
    if (CZMPluginCarAI::ms_classId != 0) CZMPluginCarAI::Create(car);
    SetPadRumble(0.0f);
    handOverRequest = 0;
    return MAVO_STAGE_CONTINUE;
  }
  // Idle outside the countdown and the race: the pad is quiet (the
  // rumble itself is kept).
  const bool driving = phase == CZMContextGame::StateRacing() || phase == CZMContextGame::StateCountdown();
  if (!driving) {
    SetPadRumble(0.0f);
    return MAVO_STAGE_CONTINUE;
  }
  // The rumble runs out.
  if (VibrationOn(static_cast<u32>(controllerId - 1))) RunOutRumble(ndl->frameTime);
  // Off the slot, or no controls.
  if (car->carState != CZMCar::kStateOnSlot || group == nullptr) return MAVO_STAGE_CONTINUE;
  // Throttle, then the pick-up buttons.
  UpdateThrottle(car);
  if (Pressed(kDumpPickUp) && car->heldPickUp != 0) car->DumpPickUp();
  if (Pressed(kUsePickUp) && car->heldPickUp != 0) {
    // Through the rear camera a pick-up goes backwards.
    const bool lookingBack = CZMPluginCameraManager::IsRearViewOn(car) != 0;
    // Uses the throttle set just above in this frame. The direction is 1 only with a positive
    // throttle and the front view; standing still or braking gives -1.
    car->UsePickUp(car->throttle > 0.0f && !lookingBack ? 1 : -1);
  }
  // Lanes.
  UpdateLane(car);
  return MAVO_STAGE_CONTINUE;
}

bool CZMPluginCarPCont::RotateThrottle(f32 x, f32 y, f32* throttle) {
  // Rest is a valid reading of 0 and answers true. Without this case atan2(0, 0) would be 0 and
  // come out as a throttle of about 0.66.
  if (x == 0.0f && y == 0.0f) {
    *throttle = 0.0f;
    return true;
  }
  // The angle is measured from the positive y axis and mapped to a turn of 0 to 1, shifted by an
  // eighth and wrapped. For x = 1, y = 0 the turn is 0.75, v is 0.375 and the throttle about 0.35.
  f32 v = 1.125f - (std::atan2(x, y) + 3.1415f) / 6.283f;
  if (v > 1.0f) v -= 1.0f;
  // The stretch by 1.25 leaves a gap in the circle: v below 0.096 or above 0.896 falls outside 0
  // to 1 and is refused.
  const f32 t = v * 1.25f - 0.12f;
  if (t < 0.0f || t > 1.0f) return false;
  *throttle = t;
  return true;
}

void CZMPluginCarPCont::UpdateThrottle(CZMCar* car) {
  // Digital: one frame from rest to full, two from full braking.
  f32 throttle = car->throttle;
  const CMAVOPadMapper* accel = actions[kDigAccel];
  if (accel != nullptr && accel->IsDown() != 0) {
    if (throttle < 1.0f) throttle = std::min(throttle + 1.0f, 1.0f);
  } else {
    const CMAVOPadMapper* brake = actions[kDigDeccel];
    // The brake lowers the floor to -1. From full throttle the value goes 1, 0, -1 over two
    // frames, while merely letting go stops at 0.
    const f32 floor = brake != nullptr && brake->IsDown() != 0 ? -1.0f : 0.0f;
    if (throttle > floor) throttle = std::max(throttle - 1.0f, floor);
  }
  if (const CMAVOPadMapper* sw = actions[kSwitchControl]; sw != nullptr && sw->IsDown() != 0) rotateMode = 0;
  // Runs after the digital step because a stick reading replaces its result. When RotateThrottle
  // refuses the angle, the digital value stands.
  if (rotateMode != 0) {
    // The stick's direction is the throttle (the second axis reads 0: a
    // mapper has one analogue value).
    if (const CMAVOPadMapper* stick = actions[kRotateAccel]) RotateThrottle(stick->GetAnalogueValue(), 0.0f, &throttle);
  } else if (const CMAVOPadMapper* analogue = actions[kAnalogAccel]) {
    // An S-curve from rest (0) to full (-1); the other way brakes.
    const f32 a = analogue->GetAnalogueValue();
    if (a < 0.0f) {
      // a = -0.25 gives about 0.15, -0.5 gives 0.5 and -1 gives 1, so the response is soft near
      // both ends.
      throttle = (std::cos(a * 3.1415f + 3.1415f) + 1.0f) * 0.5f;
    } else {
      // Braking is linear and scaled by the car's own value: a = 0.5 with a factor of 0.8 gives
      // -0.4.
      throttle = -a * car->handling[CZMCar::kBreaking];
    }
  }
  car->throttle = throttle;
}

void CZMPluginCarPCont::UpdateLane(CZMCar* car) {
  s32 d = 0;
  if (const CMAVOPadMapper* left = actions[kDigLeft]; left != nullptr && left->IsDown() != 0) d = -1;
  // Tested after left, so right wins when both are held. The analogue lane action overrides both
  // once it is past 0.5 either way.
  if (const CMAVOPadMapper* right = actions[kDigRight]; right != nullptr && right->IsDown() != 0) d = 1;
  if (const CMAVOPadMapper* lane = actions[kAnalogLane]) {
    const f32 v = lane->GetAnalogueValue();
    if (v > 0.5f) {
      d = 1;
    } else if (v < -0.5f) {
      d = -1;
    }
  }
  CZMTrackPieceInstance* piece = car->GetTrackPiece();
  if (piece != nullptr && (piece->GetPieceTypeId() == kCrossingPieceA || piece->GetPieceTypeId() == kCrossingPieceB) &&
      car->fraction > 0.5f) {
    d = -d;
  }
  if (d == 0) {
    // Only a frame with no direction releases the latch. This comes before the piece test, so
    // letting go counts even when the car has no track piece.
    laneLatch = 0;
    return;
  }
  if (piece == nullptr) return;
  const s32 lane = car->wantedLane;
  const s32 latch = d > 0 ? kLatchRight : kLatchLeft;
  // Lanes run from 0 to the count minus 1: with 4 lanes, right is refused in lane 3 and left in
  // lane 0. The limit is tested before GetLaneAttribute, so these cases never ask for a lane past
  // the edge.
  const bool atLimit = d > 0 ? lane >= piece->GetLaneCount() - 1 : lane <= 0;
  if ((laneLatch & latch) != 0 || atLimit || piece->GetLaneAttribute(lane + d) == kAttributeEnd) return;
  // Set only after the refusals above, so a direction held against the edge or an ending lane is
  // tried again each frame. Once taken, it does not repeat while held.
  laneLatch |= latch;
  // The lock is read from the lane the car is nearest to, not the wanted one: a laneCoord of 1.6
  // rounds to lane 2, 1.4 to lane 1.
  const bool blocked = car->laneLockTimer > 0.0f ||
                       piece->GetLaneAttribute(static_cast<s32>(car->laneCoord + 0.5f)) == kAttributeLaneLock;
  // A blocked change still takes the latch and the press time, so a double press can barge while
  // the lane itself stays.
  if (!blocked) car->wantedLane = lane + d;
  const f32 now = CMAVONDLInterface::Get()->GetFrameStartTime();
  f32& lastPress = d > 0 ? lastRightPress : lastLeftPress;
  // Each direction keeps its own time. Presses to the right at 10.0 and 10.2 seconds barge, at
  // 10.0 and 10.4 they do not. The old time must be compared before it is overwritten.
  if (now - lastPress < kBargeWindow) car->SetBargeRequest(1);
  lastPress = now;
}

int CZMPluginCarPCont::ScriptControllerId(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // The actions follow a new id only at the next Bind, which looks the group up again.
  PluginCarPContCurrent(reader)->controllerId = reader->ReadInt();
  return 1;
}

int CZMPluginCarPCont::ScriptName(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  reader->ReadString(PluginCarPContCurrent(reader)->controllerName);
  return 1;
}
