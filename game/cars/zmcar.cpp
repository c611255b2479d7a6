#include "game/cars/zmcar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "NiMain/NiLODNode.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiSourceTexture.h"
#include "NiMain/NiTexturingProperty.h"
#include "engine/Controller/MAVOPadEvent.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/ResManager/MAVOResourceInstanceTexture.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOGeneralDispatcher.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/Token/MAVOTokenManager.h"
#include "game/CarAI/czmplugincarai.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/TrackObject/CZMCharge.h"
#include "game/TrackObject/CZMMine.h"
#include "game/TrackObject/CZMPickUp.h"
#include "game/TrackObject/CZMPickUpGlobalSetup.h"
#include "game/cars/CZMPluginCarRecorder.h"
#include "platform/os/OSRandom.h"
#include "platform/os/os.h"

namespace {

CZMCar* Current(CMAVOCacheKelScriptCreator* reader) { return static_cast<CZMCar*>(reader->GetCurrentObject()); }

// An event id drawn on the first call.
s32 DrawOnce(s32* id) {
  if (*id == 0) *id = static_cast<s32>(CMAVOKelRegistrationManager::NewTypeId());
  return *id;
}

}  // namespace

const f32 CZMCar::kHandlingDefaults[kHandlingCount] = {
    0.0f,                                                                // unused
    5.0f, 1.0f, 0.03f,  0.5f,  0.05f, 1.0f, 0.5f, 0.0f,  10.0f,  0.05f,  // 1 .. 10
    3.5f, 1.0f, 0.0f,   0.5f,  0.02f, 2.0f, 5.0f, 1.0f,  0.005f, 0.2f,   // 11 .. 20
    0.0f, 0.1f, -0.01f, 0.01f, 0.2f,  1.0f, 2.0f, 1.0f,  0.25f,  2.0f,   // 21 .. 30
    2.0f, 0.1f, 0.1f,   0.2f,  0.25f, 1.0f, 0.2f, 25.0f, 12.5f,          // 31 .. 39
};

const NiPoint3 CZMCar::kPointDefaults[kPointCount] = {
    NiPoint3(0.0f, 1.0f, 0.0f),   NiPoint3(0.0f, 0.0f, 0.0f),  NiPoint3(2.0f, 2.0f, 0.0f),
    NiPoint3(-2.0f, 2.0f, 0.0f),  NiPoint3(2.0f, -2.0f, 0.0f), NiPoint3(-2.0f, -2.0f, 0.0f),
    NiPoint3(0.0f, -3.45f, 0.5f), NiPoint3(2.0f, 0.0f, 1.0f),  NiPoint3(-2.0f, 0.0f, 1.0f),
    NiPoint3(0.0f, 0.0f, 3.0f),
};

CMAVOKel* CZMCar::Create(CMAVOKelChildList* parent) {
  return MAVO_NEW CZMCar(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
}

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kKeywords[] = {
    {"carpoint", CZMCar::ScriptCarPoint},
    {"carhandlingparam", CZMCar::ScriptCarHandlingParam},
    {"swaptexture", CZMCar::ScriptSwapTexture},
};
MAVOKelScriptMethod s_methods[std::size(kKeywords) + 1] = {};

}  // namespace

void CZMCar::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMTrackObject::ms_classId, s_methods);
}

void CZMCar::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  static const MAVOScriptConstant kConstants[] = {
      {"carh_topspeed", 1},
      {"carh_breaking", 2},
      {"carh_acceleration", 3},
      {"carh_drag", 4},
      {"carh_dragc", 5},
      {"carh_rollthreshhold", 6},
      {"carh_rollfalloffangle", 7},
      {"carh_rollamount", 8},
      {"carh_rolltrackforce", 9},
      {"carh_rollresponse", 10},
      {"carh_rolldampening", 11},
      {"carh_slidethreshhold", 12},
      {"carh_slideamount", 13},
      {"carh_slidefalloffangle", 14},
      {"carh_slideresponse", 15},
      {"carh_slidedampening", 16},
      {"carh_falloffdelaycount", 17},
      {"carh_gpullofftrack", 18},
      {"carh_gfall", 19},
      {"carh_gtrackspeed", 20},
      {"carh_jumpthreshhold", 21},
      {"carh_gjumpfall", 22},
      {"carh_jumppitchrate", 23},
      {"carh_landpitchrate", 24},
      {"carh_lanechangespeed", 25},
      {"carh_speedmodifier", 26},
      {"carh_shellrollamount", 27},
      {"carh_shellpitchamount", 28},
      {"carh_shelllanechangerollmodifier", 29},
      {"carh_shellrolldampen", 30},
      {"carh_shellpitchdampen", 31},
      {"carh_shellrollresponse", 32},
      {"carh_shellpitchresponse", 33},
      {"carh_jumpbounce_threshold", 34},
      {"carh_jumpbounce_elasticity", 35},
      {"carh_jumpbounce_limit", 36},
      {"carh_jumpparticle_threshold", 37},
      {"carh_jumppickup_angle", 38},
      {"carh_dropheight", 39},
      {"pinpoint", kPinPoint},
      {"cgpoint", kCGPoint},
      {"flwheelpoint", kFrontLeftWheel},
      {"frwheelpoint", kFrontRightWheel},
      {"blwheelpoint", kBackLeftWheel},
      {"brwheelpoint", kBackRightWheel},
      {"ctrbkcarpoint", kCentreBack},
      {"carmodelonly", 0},
      {"carvolt3", 0},
      {"carvolt6", 0},
      {"carvolt9", 0},
  };
  MAVORegisterScriptWords(s_methods, kKeywords, kConstants);
}

CZMCar::CZMCar(CMAVOKelChildList* parent, CMAVOKelRegistration* registration) : CZMTrackObject(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
  for (s32 i = 0; i < kHandlingCount; ++i) handling[i] = kHandlingDefaults[i];
  for (s32 i = 0; i < kPointCount; ++i) points[i] = kPointDefaults[i];
}

CZMCar::~CZMCar() = default;

int CZMCar::OnEvent(CAMAVOEvent* event) {
  // The race's "reloadcars" action hands its pad event to every car; only
  // that event reloads the car (a reload drops the effects and recorder).
  if (event == nullptr || event->typeId != CMAVOPadEvent::GetTypeId()) return 0;
  const auto* pad = static_cast<CMAVOPadEvent*>(event);
  if (pad->source != MAVO_PAD_SOURCE_MAPPING || pad->mapper == nullptr) return 0;
  const char* action = pad->mapper->GetName().c_str();
  if (action == nullptr || std::strcmp(action, "reloadcars") != 0) return 0;
  return LoadScript(event);
}

f32 CZMCar::GetHeight() { return points[kTopPoint].z; }
f32 CZMCar::GetLength() { return (points[kFrontLeftWheel] - points[kBackLeftWheel]).Length(); }
void CZMCar::GetPinOffset(NiPoint3* pin) { *pin = points[kPinPoint]; }
f32 CZMCar::GetWidth() { return (points[kFrontLeftWheel] - points[kFrontRightWheel]).Length(); }

void CZMCar::PlaceOnTrack(CZMTrackPieceInstance* target, f32 lane, f32 at) {
  velocity = NiPoint3(0.0f, 0.0f, 0.0f);
  speed = 0.0f;
  throttle = 0.0f;
  airborneTimer = 0.0f;
  slideAngle = 0.0f;
  rollAngle = 0.0f;
  carState = kStateOnSlot;
  wantedLane = static_cast<s32>(lane);
  settledLane = lane;
  lastSeenWantedLane = lane;
  PlaceAt(target, points[kPinPoint], lane, at);
}

CMAVOKel* CZMCar::FirstChildOf(u32 classId) { return classId != 0 ? FindChildByClass(classId) : nullptr; }

void CZMCar::CompileScriptInto(CMAVOKel* target) {
  const char* file = scriptName.c_str();
  if (file == nullptr || file[0] == '\0') return;
  CMAVOCacheKelScriptCreator reader(file, target, CMAVOTokenCache::kSourceFile, 1000, 1);
}

int CZMCar::LoadScript(CAMAVOEvent*) {
  // The player controller and the computer driver stay, so that a reloaded
  // car keeps its driver.
  const u32 controllerClassId = ZMGetCarHooks().playerControllerClassId;
  for (CMAVOKel* child = First(); child != nullptr;) {
    CMAVOKel* next = Next(child);
    const bool keep = (controllerClassId != 0 && child->IsA(controllerClassId)) ||
                      (CZMPluginCarAI::ms_classId != 0 && child->IsA(CZMPluginCarAI::ms_classId));
    if (!keep) delete child;
    child = next;
  }
  const char* carName = name.c_str() != nullptr ? name.c_str() : "";
  char path[256];
  std::snprintf(path, sizeof path, "DATA\\CARS\\SCRIPTS\\%s.KEC", carName);
  { CMAVOCacheKelScriptCreator reader(path, this, CMAVOTokenCache::kSourceFile, 1000, 1); }
  if (m_spNode != nullptr) {
    m_spNode->Update(CMAVONDLInterface::Get()->GetFrameStartTime(), true);
    m_spNode->PropagateProperties();
    m_spNode->PropagateEffects();
  }
  return 1;
}

void CZMCar::LoadModelInto(CMAVOKel* target) {
  if (target == nullptr) return;
  if (target->IsA(CMAVOKelGame::ms_classId)) {
    auto* game = static_cast<CMAVOKelGame*>(target);
    if (game->GetNode() == nullptr) game->CreateNode();
  }
  CMAVOTokenManager* tokens = CMAVOTokenManager::Get();
  tokens->SetIntConstant(CMAVOString("carmodelonly"), 1);
  CompileScriptInto(target);
  tokens->SetIntConstant(CMAVOString("carmodelonly"), 0);
}

void CZMCar::SendCarEvent(s32 eventId) {
  if (ZMGetCarHooks().traceCarEvent != nullptr) ZMGetCarHooks().traceCarEvent(this, eventId);
  CMAVOGeneralEvent event(eventId);
  if (CMAVOKel* sound = FirstChildOf(ZMGetCarHooks().soundPluginClassId)) sound->OnEvent(&event);
  if (CMAVOKel* controller = FirstChildOf(ZMGetCarHooks().playerControllerClassId)) controller->OnEvent(&event);
}

bool CZMCar::IsHumanDriven() { return FirstChildOf(CZMPluginCarAI::ms_classId) == nullptr; }

bool CZMCar::HasPlayerController() { return FirstChildOf(ZMGetCarHooks().playerControllerClassId) != nullptr; }

void CZMCar::Rumble(f32 strength, f32 time) {
  const ZMCarHooks& hooks = ZMGetCarHooks();
  CMAVOKel* controller = FirstChildOf(hooks.playerControllerClassId);
  if (controller != nullptr && hooks.rumble != nullptr) hooks.rumble(controller, strength, time);
}

void CZMCar::SetEffectsState(s32 value) {
  const ZMCarHooks& hooks = ZMGetCarHooks();
  if (hooks.setEffectsState == nullptr) return;
  for (u32 classId : {hooks.shadowPluginClassId, hooks.sparkPluginClassId}) {
    if (classId == 0) continue;
    for (CMAVOKel* child = NextChildByClass(nullptr, classId); child != nullptr;
         child = NextChildByClass(child, classId)) {
      hooks.setEffectsState(child, value);
    }
  }
}

void CZMCar::SwapTexture(const char* objectName, const char* dictionaryName, const char* textureName) {
  if (m_spNode == nullptr || objectName == nullptr || dictionaryName == nullptr || textureName == nullptr) return;
  NiAVObject* object = m_spNode->FindObjectByName(objectName);
  // Down the first children to the first object that is not a node.
  while (NiNode* node = NiKindCast<NiNode>(object)) {
    object = node->GetArrayCount() > 0 ? node->GetAt(0) : nullptr;
  }
  if (object == nullptr || CMAVOResourceInstanceTextureDictionary::ms_classId == 0) return;
  CMAVOString key(dictionaryName);
  key.MakeUpper();
  auto* dictionary = static_cast<CMAVOResourceInstanceTextureDictionary*>(
      CMAVOKelRegistrationManager::Get()->FindByName(key, CMAVOResourceInstanceTextureDictionary::ms_classId, 1));
  if (dictionary == nullptr) return;
  for (auto* entry = object->GetPropertyList().GetHead(); entry != nullptr; entry = entry->GetNext()) {
    NiProperty* property = entry->GetItem();
    if (property == nullptr || property->GetType() != NiProperty::TEXTURING) continue;
    NiTexturingPropertyMap* base = static_cast<NiTexturingProperty*>(property)->GetMap(NiTexturingProperty::BASE_INDEX);
    if (base == nullptr || base->m_spTexture == nullptr) continue;
    if (NiSourceTexture* texture = dictionary->FindTexture(textureName)) base->m_spTexture = texture;
  }
}

// ---- Car events -------------------------------------------------------------------------

namespace {

// The car event names in getter order, and their ids once drawn (0 before).
constexpr const char* kCarEventNames[] = {
    "Barge", "PickUpCollected", "CrashOut",        "Missile",       "HitBarrier",
    "Jump",  "Landing",         "EngineRestart",   "LaneSoundStop", "LaneSoundStart",
    "Spike", "Boost",           "PickUpDiscarded", "LapCompleted",  "LaneLockUsed"};
s32 s_carEventIds[std::size(kCarEventNames)] = {};

}  // namespace

#define ZM_CAR_EVENT(getter, index) \
  s32 CZMCar::getter() { return DrawOnce(&s_carEventIds[index]); }
ZM_CAR_EVENT(EventBarge, 0)
ZM_CAR_EVENT(EventPickUpCollected, 1)
ZM_CAR_EVENT(EventCrashOut, 2)
ZM_CAR_EVENT(EventMissile, 3)
ZM_CAR_EVENT(EventHitBarrier, 4)
ZM_CAR_EVENT(EventJump, 5)
ZM_CAR_EVENT(EventLanding, 6)
ZM_CAR_EVENT(EventEngineRestart, 7)
ZM_CAR_EVENT(EventLaneSoundStop, 8)
ZM_CAR_EVENT(EventLaneSoundStart, 9)
ZM_CAR_EVENT(EventSpike, 10)
ZM_CAR_EVENT(EventBoost, 11)
ZM_CAR_EVENT(EventPickUpDiscarded, 12)
ZM_CAR_EVENT(EventLapCompleted, 13)
ZM_CAR_EVENT(EventLaneLockUsed, 14)
#undef ZM_CAR_EVENT

const char* CZMCar::EventName(s32 eventId) {
  for (std::size_t i = 0; i < std::size(kCarEventNames); ++i) {
    if (eventId != 0 && s_carEventIds[i] == eventId) return kCarEventNames[i];
  }
  return "?";
}

// ---- Keywords ---------------------------------------------------------------------------

int CZMCar::ScriptCarPoint(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  const s32 index = reader->ReadInt();
  f32 xyz[3];
  if (!ReadNumbers(reader, xyz, 3, true)) return 1;
  // Only the ten points exist: any other index is refused whole.
  if (index < 0 || index >= kPointCount) {
    reader->ReportError(reader->LastToken(), "a car point 0 to 9");
    return 1;
  }
  Current(reader)->points[index] = NiPoint3(xyz[0], xyz[1], xyz[2]);
  return 1;
}

int CZMCar::ScriptCarHandlingParam(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  const s32 param = reader->ReadInt();
  f32 value = 0.0f;
  if (!ReadNumbers(reader, &value, 1, true)) return 1;
  if (param < 0 || param >= kHandlingCount) {
    reader->ReportError(reader->LastToken(), "a handling parameter 0 to 39");
    return 1;
  }
  Current(reader)->handling[param] = value;
  return 1;
}

int CZMCar::ScriptSwapTexture(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString object;
  CMAVOString dictionary;
  CMAVOString texture;
  reader->ReadString(object);
  reader->ReadComma();
  reader->ReadString(dictionary);
  reader->ReadComma();
  reader->ReadString(texture);
  Current(reader)->SwapTexture(object.c_str(), dictionary.c_str(), texture.c_str());
  return 1;
}

// ---- The race around the car ------------------------------------------------------------

ZMCarHooks& ZMGetCarHooks() {
  static ZMCarHooks hooks;
  return hooks;
}

namespace {

bool IsPhase(u32 (*getter)(), u32 phase) { return getter != nullptr && getter() == phase; }

bool FreeForAll() {
  const ZMCarHooks::Race& race = ZMGetCarHooks().race;
  return race.freeForAll != nullptr && race.freeForAll() != 0;
}

s32 RaceType() {
  const ZMCarHooks::Race& race = ZMGetCarHooks().race;
  return race.raceType != nullptr ? race.raceType() : 0;
}

// The standard rotation matrix of a quaternion (the inverse of
// NiQuaternion::FromRotation).
NiMatrix3 MatrixOf(const NiQuaternion& q) {
  NiMatrix3 m;
  const f32 xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const f32 xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const f32 wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  m.SetColumns(NiPoint3(1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy)),
               NiPoint3(2.0f * (xy - wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx)),
               NiPoint3(2.0f * (xz + wy), 2.0f * (yz - wx), 1.0f - 2.0f * (xx + yy)));
  return m;
}

NiQuaternion QuaternionOf(const NiMatrix3& m) {
  NiQuaternion q;
  q.FromRotation(m);
  return q;
}

const NiPoint3 kAxisX(1.0f, 0.0f, 0.0f);
const NiPoint3 kAxisY(0.0f, 1.0f, 0.0f);
const NiPoint3 kAxisZ(0.0f, 0.0f, 1.0f);

NiMatrix3 RotationAbout(f32 angle, const NiPoint3& axis) { return MatrixOf(NiQuaternion::FromAngleAxis(angle, axis)); }

// The spin vector of a quaternion: its axis times its angle.
NiPoint3 SpinOf(const NiQuaternion& q) {
  f32 angle = 0.0f;
  NiPoint3 axis;
  q.ToAngleAxis(angle, axis);
  return axis * angle;
}

s32 Rounded(f32 lane) { return static_cast<s32>(lane + 0.5f); }
s32 Truncated(f32 lane) { return static_cast<s32>(lane); }

bool IsCar(CZMTrackObject* object) { return object != nullptr && object->IsA(CZMCar::ms_classId); }

// The surface point of a track position; the origin without a type.
ZMSurfacePoint SurfaceAt(CZMTrackPieceInstance* at, f32 where, f32 lane) {
  return at->GetPiece() != nullptr ? at->GetPiece()->GetLanePointBlended(where, lane) : ZMSurfacePoint{};
}

// Collision propagation on for the object and its subtree: contacts are
// found between triangles.
void SwitchOnCollisions(NiAVObject* object) {
  if (object == nullptr) return;
  object->SetCollisionPropagation(NiAVObject::USE_TRIANGLES);
  if (NiNode* node = NiKindCast<NiNode>(object)) {
    for (u32 i = 0; i < node->GetArrayCount(); ++i) SwitchOnCollisions(node->GetAt(i));
  }
}

}  // namespace

// ---- The step on the slot ---------------------------------------------------------------

void CZMCar::LaneFrameHere() {
  f32 where = fraction;
  f32 lane = laneCoord;
  piece->GetLaneFrame(&where, &lane);
}

int CZMCar::Update(u32 phase) {
  CMAVONDLInterface* ndl = CMAVONDLInterface::Get();
  if (ndl->paused != 0) return MAVO_STAGE_CONTINUE;
  const ZMCarHooks& hooks = ZMGetCarHooks();
  // The debug collision test freezes a car that is still on the track.
  if (carState != kStateCrashed && hooks.cameraFindForCar != nullptr && hooks.cameraIsCollisionTestOn != nullptr) {
    CMAVOKel* manager = hooks.cameraFindForCar(this);
    if (manager != nullptr && hooks.cameraIsCollisionTestOn(manager) != 0) return MAVO_STAGE_CONTINUE;
  }
  const ZMCarHooks::Race& race = hooks.race;
  const f32 dt = ndl->scaledFrameSteps;
  if (phase == CMAVOKel::StateIdB() || IsPhase(race.goPhase, phase)) {
    ResetForRace(phase != CMAVOKel::StateIdB());
  } else if (IsPhase(race.startPhase, phase)) {
    AdvanceAlongLane(0.0f);
    ComputeWorldPoints();
  } else if (IsPhase(race.countdownPhase, phase)) {
    const bool autoBoost = RaceType() == 4 && race.specialRaceNumber != nullptr && race.specialRaceNumber() == 11;
    if (throttle > 0.0f && !autoBoost) startBoostWindow = 0;
  } else if (IsPhase(race.racingPhase, phase)) {
    UpdateRaceCounters();
    switch (carState) {
      case kStateOnSlot:
        UpdatePhysics(dt);
        break;
      case kStateCrashed:
        UpdateCrashed(dt);
        break;
      case kStateAirborne:
        UpdateAirborne(dt);
        break;
      case kStateStruckAhead:
        carState = kStateOnSlot;
        break;
      default:
        break;
    }
    ComputeWorldPoints();
    UpdateLaps();
  }
  if (raceTime == -1.0f) raceTime = 0.0f;
  raceTime += ndl->frameTime;
  lapTime += ndl->frameTime;
  return MAVO_STAGE_CONTINUE;
}

namespace {

// The first object of the name in the subtree (null: none).
NiAVObject* FindNamed(NiAVObject* object, const char* name) {
  if (object == nullptr) return nullptr;
  if (object->GetName() != nullptr && std::strcmp(object->GetName(), name) == 0) return object;
  if (NiNode* node = NiKindCast<NiNode>(object)) {
    for (u32 i = 0; i < node->GetArrayCount(); ++i) {
      if (NiAVObject* found = FindNamed(node->GetAt(i), name)) return found;
    }
  }
  return nullptr;
}

// The node of a named child object (null without the child or its node).
NiAVObject* ChildNode(CMAVOKel* parent, const char* name) {
  CMAVOKel* child = parent->FindChildByName(name);
  if (child == nullptr || !child->IsA(CMAVOKelGame::ms_classId)) return nullptr;
  return static_cast<CMAVOKelGame*>(child)->GetNode();
}

}  // namespace

void CZMCar::ResetForRace(bool startSignal) {
  // Motion.
  velocity = NiPoint3(0.0f, 0.0f, 0.0f);
  speed = throttle = 0.0f;
  wantedLane = 0;
  settledLane = 0.0f;
  carState = kStateOnSlot;
  airborneTimer = verticalSpeed = reverseAngle = 0.0f;
  slideAngle = slideRate = rollAngle = rollRate = 0.0f;
  shellPitchAngle = shellPitchRate = shellRollAngle = shellRollRate = 0.0f;
  speedChange = landingPitch = slideCounter = laneChangeRollInput = 0.0f;
  tilt = NiQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
  // Counters and flags.
  lapCount = lapArmed = 0;
  previousTrackDistance = lapTime = 0.0f;
  bestLapTime = raceTime = lastLapTime = -1.0f;
  heldPickUp = jumpCharges = boostTimer = 0;
  laneLockTimer = shieldTimer = 0.0f;
  shieldShown = 0;
  bargeRequest = bargedFlag = crashOnBounce = bouncedFlag = hitFlag = contactFlag = 0;
  handicapPlaces = 0;
  meter = 0.0f;
  meterStep = 15.0f;
  trackManager = nullptr;
  frontWheels = backWheels = shell = nullptr;
  // A false start in the countdown stays punished at the start signal.
  if (!startSignal) startBoostWindow = 1;

  const ZMCarHooks::Race& race = ZMGetCarHooks().race;
  s32 hits = 0;
  if (race.specialRaceHits != nullptr && race.specialRaceHits(&hits) != 0) lives = static_cast<s8>(hits);
  if (race.freeForAllHits != nullptr && race.freeForAllHits(&hits) != 0) lives = static_cast<s8>(hits);

  auto* start = static_cast<CZMTrackPieceInstance*>(
      CMAVOKelRegistrationManager::Get()->FindById(initialTrackPiece, CZMTrackPieceInstance::ms_classId, 0));
  if (start != nullptr) PlaceOnTrack(start, initialLane, initialTrackFraction);
  frameStep = std::min(CMAVONDLInterface::Get()->scaledFrameSteps, kMaxFrameStep);
  if (piece != nullptr) {
    previousTrackDistance = piece->GetTrackDistanceAt(fraction);
    AdvanceAlongLane(0.0f);
    ComputeWorldPoints();
  }

  if (m_spNode != nullptr) {
    frontWheels = FindNamed(m_spNode, "frontwheels");
    backWheels = FindNamed(m_spNode, "backwheels");
    shell = ChildNode(this, "shell");
    if (shell != nullptr) shell->SetName("AV Shell");
    if (NiAVObject* chassis = ChildNode(this, "chassis")) chassis->SetName("AV Chassis");
    bool selective = true;
    bool rigid = true;
    m_spNode->SetSelectiveUpdateFlags(selective, true, rigid);
    m_spNode->SetSelectiveUpdateTransforms(true);
    m_spNode->SetSelectiveUpdateRigid(true);
    m_spNode->SetSelectiveUpdatePropertyControllers(false);
  }

  UpdatePeriodic();
  ms_secondStagger += 9.0f;
  secondCounter = ms_secondStagger;
  if (collisionsSetUp == 0) SetUpCollisions();
  UpdatePhysics(0.0f);

  // Time trial: the car records itself and a ghost with a lap replays it.
  if (auto* recorder = static_cast<CZMPluginCarRecorder*>(FirstChildOf(CZMPluginCarRecorder::ms_classId))) {
    recorder->StartRecording(this);
    CMAVOKel* ghost = CMAVOKelRegistrationManager::Get()->FindByName("ghost_car", CMAVOKelGame::ms_classId, 1);
    auto* ghostRecorder =
        ghost != nullptr ? static_cast<CZMPluginCarRecorder*>(ghost->FindChildByClass(CZMPluginCarRecorder::ms_classId))
                         : nullptr;
    if (ghostRecorder != nullptr && !ghostRecorder->IsEmpty()) ghostRecorder->StartPlayback(this);
  }
}

void CZMCar::UpdateRaceCounters() {
  const ZMCarHooks::Race& race = ZMGetCarHooks().race;
  if (raceTime > 5.0f && race.cheat != nullptr && race.cheat(5) != 0) ++lapCount;

  if (startBoostWindow != 0) {
    const s32 special = race.specialRaceNumber != nullptr ? race.specialRaceNumber() : 0;
    bool boost = false;
    if (RaceType() == 4 && (special == 11 || special == 12)) {
      // These special races start the computer cars with a boost.
      if (HasPlayerController()) {
        startBoostWindow = 0;
      } else {
        boost = true;
      }
    } else if (raceTime > 0.5f) {
      startBoostWindow = 0;
    } else if (throttle > 0.75f) {
      boost = true;
    }
    if (boost) {
      boostTimer = static_cast<s32>(CZMPickUpGlobalSetup::boostTime * 0.5f);
      SendCarEvent(EventBoost());
      startBoostWindow = 0;
    }
  }

  if (static_cast<f32>(wantedLane) != lastSeenWantedLane) {
    lastSeenWantedLane = static_cast<f32>(wantedLane);
    SendCarEvent(EventEngineRestart());
  }

  CZMTrackObject::PreStage1(0);

  if (throttle > 0.0f) {
    const NiMatrix3 spin = RotationAbout(-throttle, kAxisX);
    if (frontWheels != nullptr) frontWheels->SetRotate(frontWheels->GetRotate() * spin);
    if (backWheels != nullptr) backWheels->SetRotate(backWheels->GetRotate() * spin);
  }

  const f32 t = CMAVONDLInterface::Get()->scaledFrameSteps;
  secondCounter += t;
  if (secondCounter > 60.0f) {
    secondCounter -= 60.0f;
    UpdatePeriodic();
  }

  if (laneLockTimer > 0.0f) laneLockTimer = laneLockTimer > t ? laneLockTimer - t : 0.0f;
  if (boostTimer != 0) {
    const s32 whole = static_cast<s32>(t);
    boostTimer = static_cast<f32>(boostTimer) > t ? boostTimer - whole : 0;
  }
  if (shieldTimer > 0.0f) {
    if (shieldTimer > t) {
      shieldTimer -= t;
      if (shieldTimer < 40.0f) shieldShown ^= 1;
    } else {
      shieldTimer = 0.0f;
      shieldShown = 0;
    }
  }
}

void CZMCar::UpdateLaps() {
  if (piece == nullptr) return;
  if (trackManager == nullptr) {
    trackManager =
        static_cast<CZMTrackManager*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMTrackManager::ms_classId, 1));
  }
  if (trackManager == nullptr) return;
  const f32 d = piece->GetTrackDistanceAt(fraction);
  const f32 length = trackManager->GetTrackLength();
  const bool freeForAll = RaceType() == 11;
  // The first crossing counts lap 1; on a lap shorter than 120 units the
  // threshold comes down so that the crossing still reaches it.
  if (!freeForAll && lapCount == 0 && d > std::min(100.0f, length * 5.0f / 6.0f)) lapCount = 1;
  if (d > length / 6.0f && d < length * 5.0f / 6.0f) lapArmed = 1;
  if (lapArmed != 0 && d > length * 5.0f / 6.0f && previousTrackDistance < length / 6.0f) {
    lapArmed = 0;
    if (!freeForAll) ++lapCount;
    const f32 frameTime = CMAVONDLInterface::Get()->frameTime;
    lapTime += frameTime;
    raceTime += frameTime;
    if (bestLapTime == -1.0f || bestLapTime > lapTime) bestLapTime = lapTime;
    lastLapTime = lapTime;
    if (ZMGetCarHooks().lapCompleted != nullptr) ZMGetCarHooks().lapCompleted(this);
    SwapGhost();
    lapTime = 0.0f;
  }
  previousTrackDistance = d;
}

void CZMCar::SwapGhost() {
  auto* recorder = static_cast<CZMPluginCarRecorder*>(FirstChildOf(CZMPluginCarRecorder::ms_classId));
  if (recorder == nullptr) return;
  auto* ghost = static_cast<CMAVOKelGame*>(
      CMAVOKelRegistrationManager::Get()->FindByName("ghost_car", CMAVOKelGame::ms_classId, 1));
  if (ghost == nullptr) return;
  auto* ghostRecorder = static_cast<CZMPluginCarRecorder*>(ghost->FindChildByClass(CZMPluginCarRecorder::ms_classId));
  if (ghostRecorder == nullptr) return;
  NiAVObject* node = ghost->GetNode();
  if (node != nullptr && node->GetAppCulled()) {
    node->SetAppCulled(false);
    node->Update(0.0f);
  }
  // The ghost always keeps the best lap.
  if (ghostRecorder->IsEmpty() || ghostRecorder->GetLastSampleTime() > recorder->GetLastSampleTime()) {
    ghostRecorder->SwapRecordings(recorder);
  }
  ghostRecorder->StartPlayback(this);
  recorder->StartRecording(this);
}

void CZMCar::UpdatePeriodic() {
  topSpeed = Handling(kTopSpeed);
  if (HasPlayerController()) return;
  const ZMCarHooks::Race& race = ZMGetCarHooks().race;
  const s32 n = race.rankedCarCount != nullptr ? static_cast<s32>(race.rankedCarCount()) : 0;
  if (n <= 0) return;
  s32 best = -1;
  s32 worst = -1;
  if (!HumanPlaces(&best, &worst)) return;
  const s32 own = GetRacePosition();
  if (own < best) {
    handicapPlaces = own - best;
  } else if (own > worst) {
    handicapPlaces = own - worst;
  } else {
    handicapPlaces = 0;
  }
}

void CZMCar::UsePickUp(s32 direction) {
  switch (heldPickUp) {
    case 3:
      boostTimer = static_cast<s32>(CZMPickUpGlobalSetup::boostTime);
      SendCarEvent(EventBoost());
      break;
    case 1:
      // Without a charge in the pool nothing is launched and nothing told.
      if (piece != nullptr) {
        if (CZMCharge* charge = CZMCharge::Take()) {
          const f32 launchSpeed = speed * 0.5f + (direction == -1 ? CZMPickUpGlobalSetup::aftChargeSpeed
                                                                  : CZMPickUpGlobalSetup::chargeSpeed);
          charge->Launch(piece, this, laneCoord, fraction, launchSpeed, static_cast<f32>(direction));
          charge->life = CZMPickUpGlobalSetup::chargeTime;
          SendCarEvent(EventMissile());
          Rumble(0.25f, 0.5f);
        }
      }
      break;
    case 2: {
      SendCarEvent(EventLaneLockUsed());
      CMAVOKelInstanceIterator cars(ms_classId, 1);
      for (CMAVOKel* object = cars.Next(); object != nullptr; object = cars.Next()) {
        if (object != this) static_cast<CZMCar*>(object)->laneLockTimer = CZMPickUpGlobalSetup::laneLockTime;
      }
      break;
    }
    case 5:
      shieldShown = 1;
      shieldTimer = CZMPickUpGlobalSetup::sheildTime;
      break;
    case 4:
      if (CZMMine::DropBehind(this)) {
        SendCarEvent(EventSpike());
        Rumble(0.25f, 0.5f);
      }
      break;
    case 6:
      if (carState == kStateOnSlot) {
        Launch(CZMPickUpGlobalSetup::jumpVertical);
        if (m_spNode != nullptr) {
          const f32 angle = Handling(kJumpPickUpAngle) * 3.1415927f / 180.0f;
          m_spNode->SetRotate(m_spNode->GetRotate() * RotationAbout(angle, kAxisX));
        }
        if (verticalSpeed < 0.0f) CrashOut();
      }
      --jumpCharges;
      if (jumpCharges > 0) return;
      jumpCharges = 0;
      break;
    default:
      break;
  }
  heldPickUp = 0;
}

void CZMCar::DumpPickUp() {
  SendCarEvent(EventPickUpDiscarded());
  if (heldPickUp == 6) jumpCharges = 0;
  heldPickUp = 0;
}

void CZMCar::UpdatePhysics(f32 dt) {
  const f32 step = dt * GetHandicapFactor();
  if (speed > 1.0f && meter < 3.0f * meterStep) meter += step / 60.0f;
  if (piece == nullptr) return;
  UpdateSpeed();
  LaneFrameHere();
  velocity = piece->laneForward * speed;

  ZMSurfacePoint lookPoint;
  CZMTrackPieceInstance* lookPiece = nullptr;
  FollowLane(dt, &lookPoint, &lookPiece);
  if (carState != kStateOnSlot) return;

  lookPiece->ComputeFrameAt(lookPoint);
  const NiPoint3 lookUp = lookPiece->frameUp;
  const f32 push = Handling(kSpeedModifier) * lookUp.Dot(velocity);
  if (piece->GetLaneAttribute(Truncated(laneCoord)) != kLaneMagnetic) {
    LeaveSurface(push);
    if (carState == kStateOnSlot) CheckPullOff(lookUp, push);
    if (carState != kStateOnSlot) return;
  }
  if (piece == nullptr) return;

  if (CZMCar* ahead = AdvanceAlongLane(speed * step)) HitCarAhead(ahead, step);

  LaneFrameHere();
  if (m_spNode != nullptr) {
    NiMatrix3 rotation;
    rotation.SetColumns(piece->laneSide, piece->laneForward, piece->laneUp);
    m_spNode->SetRotate(rotation);
    StampFrame();
  }

  // A reversing car turns about on its pin, faster the closer its centre
  // of gravity sits to the pin.
  const f32 lever = (points[kPinPoint] - points[kCGPoint]).Length();
  const f32 turnRate = lever == 0.0f ? 0.2f : std::fabs(speed / lever);
  if (speed < 0.0f) {
    reverseAngle = std::min(reverseAngle + turnRate, 3.1415f);
  } else {
    reverseAngle = std::max(reverseAngle - turnRate, 0.0f);
  }

  UpdateLaneChange(step);
  PlaceOnLane();
}

void CZMCar::UpdateSpeed() {
  if (bargeRequest != 0) throttle *= 0.9f;
  speedChange = speed;
  const s32 attribute = piece->GetLaneAttribute(Truncated(laneCoord));
  f32 boost = boostTimer != 0 ? 1.0f : 0.0f;
  if (attribute == kLaneBoost) boost = boostTimer != 0 ? 2.0f : 1.0f;
  f32 accel = Handling(kAcceleration);
  f32 drive = std::max(throttle, 0.0f);
  const f32 top = topSpeed;
  f32 cap = Handling(kDrag) * top * top + top + Handling(kDragC);
  f32 drag = Handling(kDragC) + Handling(kDrag) * speed * speed;
  if (throttle < 0.0f) drag += Handling(kBreaking) * -throttle;
  if (boost > 0.0f) {
    // Braking off a boost lane keeps the brake.
    if (attribute == kLaneBoost || throttle >= 0.0f) drive = 1.0f;
    accel = accel * CZMPickUpGlobalSetup::boostAccelFactor * boost;
    cap = cap * CZMPickUpGlobalSetup::boostSpeedFactor * boost;
  }
  if (attribute == kLaneSlow) {
    drive *= 0.5f;
    accel *= 0.5f;
  }
  LaneFrameHere();
  const f32 gravity = attribute == kLaneMagnetic ? CZMPickUpGlobalSetup::magnetGMod : 1.0f;
  speed += NiPoint3(0.0f, 0.0f, -Handling(kGTrackSpeed)).Dot(piece->laneForward) * gravity;
  // Drag slows the car towards 0 and never past it.
  if (speed >= drag) {
    speed -= drag;
  } else if (speed <= -drag) {
    speed += drag;
  } else {
    speed = 0.0f;
  }
  if (speed < cap * drive && drive > 0.0f) speed = std::min(cap * drive, speed + accel);
  speedChange = speed - speedChange;

  if (shell != nullptr) {
    shellPitchRate =
        (speedChange * Handling(kShellPitchAmount) - (shellPitchRate * Handling(kShellPitchDampen) + shellPitchAngle)) *
            Handling(kShellPitchResponse) +
        shellPitchRate;
    shellPitchAngle += shellPitchRate;
    NiMatrix3 rotation = RotationAbout(shellPitchAngle, kAxisX) * RotationAbout(shellRollAngle, kAxisY);
    rotation.Reorthonormalize();
    shell->SetRotate(rotation);
  }
}

bool CZMCar::HumanPlaces(s32* best, s32* worst) {
  *best = -1;
  *worst = -1;
  CMAVOKelInstanceIterator cars(ms_classId, 1);
  for (CMAVOKel* object = cars.Next(); object != nullptr; object = cars.Next()) {
    auto* car = static_cast<CZMCar*>(object);
    if (!car->HasPlayerController()) continue;
    const s32 place = car->GetRacePosition();
    if (*best < 0 || place < *best) *best = place;
    if (*worst < 0 || place > *worst) *worst = place;
  }
  return *best >= 0;
}

s32 CZMCar::GetRacePosition() {
  const ZMCarHooks::Race& race = ZMGetCarHooks().race;
  if (race.positionOfCar == nullptr) return 0;
  return static_cast<s32>(race.positionOfCar(static_cast<u32>(id)));
}

f32 CZMCar::GetHandicapFactor() {
  const ZMCarHooks::Race& race = ZMGetCarHooks().race;
  f32 factor = 1.0f;
  if (race.speedFactor == nullptr || race.speedFactor(&factor) == 0) factor = 1.0f;
  if (HasPlayerController()) return factor;
  const s32 n = race.rankedCarCount != nullptr ? static_cast<s32>(race.rankedCarCount()) : 0;
  if (n <= 0) return factor;
  s32 leader = -1;
  s32 last = -1;
  if (!HumanPlaces(&leader, &last)) return factor;
  const s32 own = GetRacePosition();
  const f32 count = static_cast<f32>(n);
  const f32 power = CZMPickUpGlobalSetup::raceHandicapFactor;
  if (own < leader) return factor * std::pow(count / (count + static_cast<f32>(leader - own)), power);
  if (own > last) return factor * std::pow((count + static_cast<f32>(own - leader)) / count, power);
  return factor;
}

void CZMCar::FollowLane(f32 dt, ZMSurfacePoint* lookPoint, CZMTrackPieceInstance** lookPiece) {
  const f32 reach = speed * Handling(kSpeedModifier);
  CZMTrackPieceInstance* ahead = piece;
  f32 aheadFraction = fraction;
  f32 aheadLane = laneCoord;
  piece->MoveAlongLane(&ahead, &aheadFraction, &aheadLane, reach);
  if (ahead == nullptr) {
    // Past an open end the car looks at its own point.
    ahead = piece;
    aheadFraction = fraction;
    aheadLane = laneCoord;
  }
  *lookPiece = ahead;
  *lookPoint = SurfaceAt(ahead, aheadFraction, aheadLane);

  const f32 turn = piece->GetTurnAngle(reach, fraction, laneCoord);
  tilt = NiQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
  const bool magnetic = piece->GetLaneAttribute(Truncated(laneCoord)) == kLaneMagnetic;

  if (Handling(kSlideAmount) != 0.0f && !magnetic) {
    const f32 target = turn > 0.0f ? std::max(turn * Handling(kSlideAmount) - Handling(kSlideThreshold), 0.0f)
                                   : std::min(turn * Handling(kSlideAmount) + Handling(kSlideThreshold), 0.0f);
    slideRate = (target - (slideRate * Handling(kSlideDampening) + slideAngle)) * Handling(kSlideResponse) + slideRate;
    slideAngle += slideRate * dt * std::fabs(speed / topSpeed);
    SendCarEvent(std::fabs(slideAngle) > 0.1f ? EventLaneSoundStart() : EventLaneSoundStop());
    if (slideAngle != 0.0f) {
      // A car alongside on the side of the slide holds the tail in.
      const s32 rounded = Rounded(laneCoord);
      s32 side = -1;
      if (slideAngle > 0.0f && rounded < piece->GetLaneCount() - 1) side = rounded + 1;
      if (slideAngle < 0.0f && rounded != 0) side = rounded - 1;
      if (side >= 0) {
        const f32 savedLane = laneCoord;
        laneCoord = static_cast<f32>(side);
        const f32 range = 2.0f * GetLength();
        CZMTrackObject* found[2] = {
            FindAhead(this, piece, side, nullptr, CZMTrackObject::ms_classId, fraction, range),
            FindBehind(this, piece, side, nullptr, CZMTrackObject::ms_classId, fraction, range)};
        for (CZMTrackObject* other : found) {
          if (IsCar(other) && Overlaps(other, this) && static_cast<CZMCar*>(other)->carState != kStateCrashed) {
            slideAngle = 0.0f;
          }
        }
        laneCoord = savedLane;
      }
    }
    if (slideAngle != 0.0f) {
      const f32 limit = Handling(kSlideFallOffAngle) + 0.01f;
      slideAngle = std::clamp(slideAngle, -limit, limit);
      tilt = tilt * NiQuaternion::FromAngleAxis(slideAngle, kAxisZ);
    }
  } else {
    SendCarEvent(EventLaneSoundStop());
  }

  if (Handling(kRollAmount) != 0.0f && !magnetic) {
    ahead->ComputeFrameAt(*lookPoint);
    const f32 lift = ahead->frameUp.Dot(velocity);
    f32 target = 0.0f;
    if (turn > 0.0f) {
      target = turn * Handling(kRollAmount) - Handling(kRollThreshold);
      if (target < 0.0f) target += Handling(kRollTrackForce) * lift;
      if (target < 0.0f) target = 0.0f;
    } else {
      target = turn * Handling(kRollAmount) + Handling(kRollThreshold);
      if (target < 0.0f) target -= Handling(kRollTrackForce) * lift;
      if (target > 0.0f) target = 0.0f;
    }
    rollRate = (target - (rollRate * Handling(kRollDampening) + rollAngle)) * Handling(kRollResponse) + rollRate;
    rollAngle += rollRate;
    if (rollAngle != 0.0f) {
      const f32 limit = Handling(kRollFallOffAngle) + 0.01f;
      rollAngle = std::clamp(rollAngle, -limit, limit);
      tilt = tilt * NiQuaternion::FromAngleAxis(rollAngle, kAxisY);
    }
  }

  if (std::fabs(slideAngle) > Handling(kSlideFallOffAngle)) {
    slideCounter += 1.0f;
    if (slideCounter > Handling(kFallOffDelayCount)) {
      // Thrown out: the crashed-out step spins the car by a tenth of the
      // slide every frame.
      tilt = NiQuaternion::FromAngleAxis(slideAngle * 0.1f, kAxisZ);
      hitFlag = 0;
      velocity.z += std::fabs(slideAngle) * 0.5f;
      CrashOut();
    }
  } else {
    slideCounter = 0.0f;
  }

  const f32 input = laneChangeRollInput - turn;
  shellRollRate = (input * Handling(kShellRollAmount) - (shellRollRate * Handling(kShellRollDampen) + shellRollAngle)) *
                      Handling(kShellRollResponse) +
                  shellRollRate;
  shellRollAngle += shellRollRate;
}

f32 CZMCar::GetSpeedLimitAt(CZMTrackPieceInstance* at, f32 lane, f32 where) {
  constexpr f32 kNoLimit = 10000.0f;
  if (at == nullptr || at->GetLaneAttribute(Truncated(lane)) == kLaneMagnetic) return kNoLimit;
  const f32 turn = std::fabs(at->GetTurnAngle(1.0f, where, lane));
  if (turn == 0.0f) return kNoLimit;
  f32 limit = Handling(kSlideAmount) != 0.0f
                  ? (Handling(kSlideThreshold) + Handling(kSlideFallOffAngle)) / (turn * Handling(kSlideAmount))
                  : kNoLimit;
  if (Handling(kRollAmount) != 0.0f) {
    limit = std::min(limit, (Handling(kRollThreshold) + Handling(kRollFallOffAngle)) / (turn * Handling(kRollAmount)));
  }
  return limit / Handling(kSpeedModifier);
}

void CZMCar::LeaveSurface(f32 push) {
  if (push > Handling(kJumpThreshold)) {
    Launch(velocity.z);
  } else if ((piece->trackFlags & CZMTrackPieceInstance::kTrackFlagsHide) != 0 ||
             piece->GetLaneAttribute(Rounded(laneCoord)) == kLaneEnd) {
    // Off the end of a lane, or off a piece that is not there.
    Launch(0.1f);
  }
}

void CZMCar::CheckPullOff(const NiPoint3& up, f32 push) {
  if (up.z < 0.0f && push > up.z * Handling(kGPullOffTrack)) CrashOut();
}

void CZMCar::PlaceOnLane() {
  if (m_spNode == nullptr || piece == nullptr) return;
  const NiPoint3 lanePoint = piece->GetLanePointWorld(SurfaceAt(piece, fraction, laneCoord));
  m_spNode->SetTranslate(lanePoint - m_spNode->GetRotate().TimesVector(points[kPinPoint]));
  NiQuaternion q = QuaternionOf(m_spNode->GetRotate());
  q = q * NiQuaternion::FromAngleAxis(reverseAngle, kAxisZ);
  q = q * tilt;
  if (landingPitch != 0.0f) {
    const f32 rate = Handling(kLandPitchRate);
    landingPitch = landingPitch > 0.0f ? std::max(landingPitch - rate, 0.0f) : std::min(landingPitch + rate, 0.0f);
    q = q * NiQuaternion::FromAngleAxis(landingPitch, kAxisX);
  }
  m_spNode->SetRotate(MatrixOf(q));
  m_spNode->SetTranslate(lanePoint - m_spNode->GetRotate().TimesVector(points[kPinPoint]));
  ComputeWorldPoints();
  // No car point may lie under the lane surface.
  LaneFrameHere();
  const NiPoint3 up = piece->laneUp;
  f32 clearance = -10.0f;
  for (const NiPoint3& point : worldPoints) clearance = std::max(clearance, (lanePoint - point).Dot(up));
  if (clearance > 0.0f) {
    m_spNode->SetTranslate(m_spNode->GetTranslate() + up * clearance);
    ComputeWorldPoints();
  }
}

void CZMCar::ComputeWorldPoints() {
  if (m_spNode == nullptr) return;
  const NiMatrix3& rotation = m_spNode->GetRotate();
  const NiPoint3& translation = m_spNode->GetTranslate();
  for (s32 i = 0; i < kPointCount; ++i) worldPoints[i] = rotation.TimesVector(points[i]) + translation;
}

// ---- Moving across pieces, cars ahead, lane changes -----------------------------------

CZMCar* CZMCar::AdvanceAlongLane(f32 d) {
  if (piece == nullptr) return nullptr;
  CZMTrackPieceInstance* const startPiece = piece;
  const f32 startFraction = fraction;
  const f32 startLane = laneCoord;
  const s32 startWanted = wantedLane;
  const f32 startSettled = settledLane;

  // The wanted lane, the settled lane and the lane coordinate each follow
  // the lane links (which may renumber them).
  CZMTrackPieceInstance* wantedPiece = startPiece;
  f32 wantedFraction = startFraction;
  f32 wanted = static_cast<f32>(wantedLane);
  startPiece->MoveAlongLane(&wantedPiece, &wantedFraction, &wanted, d);
  CZMTrackPieceInstance* settledPiece = startPiece;
  f32 settledFraction = startFraction;
  f32 settled = settledLane;
  startPiece->MoveAlongLane(&settledPiece, &settledFraction, &settled, d);
  CZMTrackPieceInstance* reached = startPiece;
  f32 reachedFraction = startFraction;
  f32 reachedLane = laneCoord;
  startPiece->MoveAlongLane(&reached, &reachedFraction, &reachedLane, d);

  if (wantedPiece != nullptr) {
    wantedLane = Truncated(wanted);
    settledLane = settledPiece != wantedPiece ? static_cast<f32>(wantedLane) : settled;
    if (reached != wantedPiece) {
      reached = wantedPiece;
      reachedFraction = wantedFraction;
      reachedLane = static_cast<f32>(wantedLane);
    }
    SetTrackPiece(reached);
    fraction = reachedFraction;
    laneCoord = reachedLane;
  } else {
    // Off the end of the track: the car stops at the end of its piece and
    // keeps its lanes (an unlinked lane leads to no lane).
    fraction = d > 0.0f ? 1.0f : 0.0f;
  }

  const f32 range = 2.0f * GetLength();
  const s32 lane = Truncated(laneCoord);
  bool ahead = true;
  CZMTrackObject* met = FindAhead(this, piece, lane, nullptr, CZMTrackObject::ms_classId, fraction, range);
  if (met == nullptr || !Overlaps(met, this)) {
    ahead = false;
    met = FindBehind(this, piece, lane, nullptr, CZMTrackObject::ms_classId, fraction, range);
    if (met != nullptr && !Overlaps(met, this)) met = nullptr;
  }
  if (met == nullptr) return nullptr;
  if (IsCar(met)) {
    auto* other = static_cast<CZMCar*>(met);
    if (other->carState == kStateCrashed || !ahead) return nullptr;
    if (d <= 0.0f && carState != kStateAirborne && other->carState != kStateAirborne) OSReport(" jumping assert \n");
    SetTrackPiece(startPiece);
    fraction = startFraction;
    laneCoord = startLane;
    wantedLane = startWanted;
    settledLane = startSettled;
    return other;
  }
  // A charge or an armed mine this car is catching up with hits it (a ghost
  // passes through).
  if (ghostFlag != 0) return nullptr;
  if (CZMCharge::ms_classId != 0 && met->IsA(CZMCharge::ms_classId)) {
    auto* charge = static_cast<CZMCharge*>(met);
    if (charge->speed < d && charge->finished == 0) {
      TakeHit();
      charge->Finish();
    }
  } else if (CZMMine::ms_classId != 0 && met->IsA(CZMMine::ms_classId)) {
    auto* mine = static_cast<CZMMine*>(met);
    if (mine->speed < d && mine->IsArmed()) {
      TakeHit();
      SendCarEvent(EventCrashOut());
      mine->Explode();
    }
  }
  return nullptr;
}

void CZMCar::HitCarAhead(CZMCar* other, f32 step) {
  Rumble(0.25f, 0.5f);
  other->Rumble(0.25f, 0.5f);
  const f32 diff = speed - other->speed;
  carState = kStateStruckAhead;
  speed = (speed - diff) * 0.8f;
  if (other->carState == kStateAirborne) {
    Bounce(0.0f);
    return;
  }
  other->AdvanceAlongLane(diff * step);
  other->speed += diff;
  if (!(shieldTimer > 0.0f) || other->piece == nullptr) return;
  // A shielded car knocks the car ahead aside, up or down at random.
  const bool up = (OSRandom() & 1) == 0;
  const s32 lane = Rounded(other->laneCoord);
  if ((up && lane >= other->piece->GetLaneCount() - 1) || (!up && lane <= 0)) {
    other->CrashOut();
    return;
  }
  if (other->laneLockTimer > 0.0f || other->piece->GetLaneAttribute(lane) == kLaneLock) return;
  other->wantedLane = up ? lane + 1 : lane - 1;
}

void CZMCar::UpdateLaneChange(f32 step) {
  const f32 old = laneCoord;
  const f32 wanted = static_cast<f32>(wantedLane);
  laneChangeRollInput = (wanted - laneCoord) * Handling(kShellLaneChangeRollModifier);
  if (wanted == laneCoord) {
    settledLane = laneCoord;
    bargedFlag = 0;
    crashOnBounce = 0;
    return;
  }
  const f32 move = Handling(kLaneChangeSpeed) * step;
  if (wanted > laneCoord) {
    laneCoord += move;
    if (laneCoord >= wanted) {
      laneCoord = wanted;
      bargeRequest = 0;
    }
  } else {
    laneCoord -= move;
    if (laneCoord <= wanted) {
      laneCoord = wanted;
      bargeRequest = 0;
    }
  }

  // What stands in the lane the car is moving into.
  const f32 range = 2.0f * GetLength();
  const s32 target = Rounded(wanted);
  CZMTrackObject* found[2] = {FindAhead(this, piece, target, nullptr, CZMTrackObject::ms_classId, fraction, range),
                              FindBehind(this, piece, target, nullptr, CZMTrackObject::ms_classId, fraction, range)};
  CZMCar* blockingCar = nullptr;
  bool blocked = false;
  for (CZMTrackObject* object : found) {
    if (IsCar(object) && Overlaps(object, this) && static_cast<CZMCar*>(object)->carState != kStateCrashed) {
      blockingCar = static_cast<CZMCar*>(object);
      blocked = true;
      break;
    }
  }
  const ZMCarHooks& hooks = ZMGetCarHooks();
  for (s32 i = 0; i < 2 && !blocked && hooks.isBlockingObstacle != nullptr; ++i) {
    blocked = found[i] != nullptr && Overlaps(found[i], this) && hooks.isBlockingObstacle(found[i]) != 0;
  }
  if (!blocked) return;

  s32 bounce = 0;
  if (blockingCar != nullptr && (shieldTimer > 0.0f || (bargeRequest != 0 && bargedFlag == 0))) {
    bounce = TryBarge(blockingCar, old < laneCoord ? 1 : -1);
  } else {
    bounce = ghostFlag != 0 ? 0 : 1;
  }
  if (bounce == 0) return;

  const bool offSlot = carState == kStateCrashed || carState == kStateAirborne;
  if (old > laneCoord) {
    Rumble(0.25f, 0.5f);
    if (hooks.effectBounceSparks != nullptr && speed * 60.0f > 10.0f) {
      hooks.effectBounceSparks(this, NiPoint3(-6.0f, 1.0f, 3.0f), offSlot ? 0.0f : 0.1f);
    }
    if (hooks.effectBounceLight != nullptr) hooks.effectBounceLight(this, NiPoint3(-8.0f, 0.0f, 3.0f), 0);
    SendCarEvent(EventBarge());
  } else if (old < laneCoord) {
    Rumble(0.25f, 0.5f);
    if (hooks.effectBounceSparks != nullptr && speed * 60.0f > 10.0f) {
      const f32 rate = offSlot || heightAboveTrack > 0.001f ? 0.0f : 0.1f;
      hooks.effectBounceSparks(this, NiPoint3(6.0f, 1.0f, 3.0f), rate);
    }
    if (hooks.effectBounceLight != nullptr) hooks.effectBounceLight(this, NiPoint3(8.0f, 0.0f, 3.0f), 20);
    SendCarEvent(EventBarge());
  }
  laneCoord = old;
  wantedLane = Truncated(settledLane);
  if (crashOnBounce != 0) CrashOut();
}

s32 CZMCar::TryBarge(CZMCar* blocker, s32 direction) {
  if (blocker->shieldTimer > 0.0f || blocker->ghostFlag != 0) return 1;
  if (!(meter > meterStep) && !(shieldTimer > 0.0f)) return 1;
  // At most one barge per second of lap time.
  if (!(lapTime < lastBargeTime || lapTime > lastBargeTime + 1.0f)) return 1;
  blocker->PushSideways(direction);
  if (shieldTimer != 0.0f) return 0;
  bargedFlag = 1;
  meter -= meterStep;
  lastBargeTime = lapTime;
  return 0;
}

void CZMCar::PushSideways(s32 direction) {
  if (direction == 0 || piece == nullptr) return;
  const s32 lane = Rounded(laneCoord) + direction;
  if (lane >= 0 && lane < piece->GetLaneCount()) {
    wantedLane = lane;
    crashOnBounce = 1;
    return;
  }
  // Pushed past the edge of the track: thrown off.
  LaneFrameHere();
  velocity += piece->laneUp + piece->laneSide * (static_cast<f32>(direction) / 4.0f);
  CrashOut();
}

// ---- Leaving the slot -------------------------------------------------------------------

void CZMCar::Launch(f32 verticalVelocity) {
  carState = kStateAirborne;
  heightAboveTrack = 0.2f;
  airborneTimer = 0.0f;
  if (piece != nullptr) {
    piece->ComputeFrameAt(SurfaceAt(piece, fraction, laneCoord));
    verticalSpeed = verticalVelocity * piece->frameUp.z;
  }
  SendCarEvent(EventJump());
  if (m_spNode != nullptr && piece != nullptr) {
    LaneFrameHere();
    NiMatrix3 rotation;
    rotation.SetColumns(piece->laneSide, piece->laneForward, piece->laneUp);
    m_spNode->SetRotate(rotation);
    StampFrame();
  }
  bouncedFlag = 0;
}

void CZMCar::UpdateAirborne(f32 dt) {
  if (piece == nullptr) return;
  LaneFrameHere();
  const NiPoint3 forward = piece->laneForward;
  const f32 h = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
  const f32 hf = std::sqrt(forward.x * forward.x + forward.y * forward.y);
  if (h > 0.0f && hf > 0.0f && hitFlag == 0 && bouncedFlag == 0) {
    // Flying off the line of the lane ends in a crash.
    const f32 cosine = (velocity.x * forward.x + velocity.y * forward.y) / (h * hf);
    if (cosine < 0.95f) {
      CrashOut();
      return;
    }
  }
  const f32 along = hf < 0.5f ? 2.0f * h : h / hf;
  speed = speed > 0.0f ? along : -along;

  const f32 z0 = piece->GetLanePointWorld(SurfaceAt(piece, fraction, laneCoord)).z;
  if (CZMCar* other = AdvanceAlongLane(speed * dt)) {
    if (other->carState == kStateOnSlot) {
      CrashOut();
      return;
    }
    const bool rising = verticalSpeed > 0.0f;
    if ((rising && other->heightAboveTrack > heightAboveTrack) ||
        (!rising && other->heightAboveTrack <= heightAboveTrack)) {
      Bounce(0.0f);
    }
  }
  const f32 dz = z0 - piece->GetLanePointWorld(SurfaceAt(piece, fraction, laneCoord)).z;
  verticalSpeed -= Handling(kGJumpFall) * dt;
  heightAboveTrack += verticalSpeed * dt + dz;

  if (hitFlag == 0 && heightAboveTrack <= 0.1f) {
    if (piece->GetLaneAttribute(Rounded(laneCoord)) == kLaneEnd) {
      // No lane to land on: the car falls past it and crashes.
      if (heightAboveTrack > -1.0f) return;
      CrashOut();
      return;
    }
    Rumble(0.5f, 1.0f);
    LaneFrameHere();
    if (m_spNode != nullptr) {
      const NiPoint3 carForward = m_spNode->GetRotate().GetColumn(1);
      landingPitch = -carForward.Cross(piece->laneForward).Dot(piece->laneSide);
    }
    const auto landingDust = ZMGetCarHooks().effectLandingDust;
    if (-verticalSpeed > Handling(kJumpParticleThreshold) + std::fabs(dz) && landingDust != nullptr) {
      landingDust(this);
    }
    if (-verticalSpeed > Handling(kJumpBounceThreshold) + dz) {
      Bounce(dz);
      bouncedFlag = 1;
      if (verticalSpeed + dz > Handling(kJumpBounceLimit)) verticalSpeed = Handling(kJumpBounceLimit) - dz;
    } else {
      carState = kStateOnSlot;
      SendCarEvent(EventLanding());
      heightAboveTrack = 0.0f;
      const f32 length = velocity.Length();
      speed = speed > 0.0f ? length : -length;
    }
  }

  if (m_spNode == nullptr) {
    if (hitFlag != 0) UpdateReslotTimer();
    return;
  }
  // The pin over the lane point, raised by the height along the lane's up.
  LaneFrameHere();
  const NiPoint3 lanePoint = piece->GetLanePointWorld(SurfaceAt(piece, fraction, laneCoord));
  m_spNode->SetTranslate(lanePoint + piece->laneUp * heightAboveTrack -
                         m_spNode->GetRotate().TimesVector(points[kPinPoint]));
  if (hitFlag == 0) {
    const f32 turn = -Handling(kJumpPitchRate) * CMAVONDLInterface::Get()->scaledFrameSteps;
    m_spNode->SetRotate(m_spNode->GetRotate() * RotationAbout(turn, kAxisX));
  } else {
    UpdateReslotTimer();
  }
}

void CZMCar::Bounce(f32 drop) {
  const f32 previous = verticalSpeed;
  verticalSpeed = (verticalSpeed - drop) * -Handling(kJumpBounceElasticity);
  heightAboveTrack = heightAboveTrack + drop - previous;
  landingPitch = -landingPitch;
  if (m_spNode != nullptr) m_spNode->SetRotate(MatrixOf(QuaternionOf(m_spNode->GetRotate())));
}

void CZMCar::CrashOut() {
  airborneTimer = 0.0f;
  boostTimer = 0;
  carState = kStateCrashed;
  if (ZMGetCarHooks().effectTrailEjection != nullptr) ZMGetCarHooks().effectTrailEjection(this, 0.0f);
  if (FreeForAll() && lives > 0) --lives;
  // A crash costs meter steps unless the meter is full.
  if (meter < 3.0f * meterStep) {
    if (meter > 2.0f * meterStep) {
      meter = 2.0f * meterStep;
    } else if (meter > meterStep) {
      meter = meterStep;
    } else {
      meter = 0.0f;
    }
  }
  if (ZMGetCarHooks().cameraSelectForCar != nullptr) ZMGetCarHooks().cameraSelectForCar(this, "offtrackcam1", 0);
}

void CZMCar::UpdateCrashed(f32 dt) {
  if (m_spNode != nullptr) {
    f32 angle = 0.0f;
    NiPoint3 axis;
    tilt.ToAngleAxis(angle, axis);
    NiMatrix3 rotation = m_spNode->GetRotate() * RotationAbout(angle * dt, axis);
    rotation.Reorthonormalize();
    m_spNode->SetRotate(rotation);
    if (carState == kStateCrashed && collisionsSetUp != 0) {
      contactFlag = 0;
      // The node's velocity reaches the collider below it through the
      // world-velocity pass that the collision set-up switched on.
      m_spNode->SetVelocity(velocity);
      m_spNode->Update(0.0f, true);
      collisionGroup.TestCollisions(dt + 0.5f);
    }
    m_spNode->SetTranslate(m_spNode->GetTranslate() + velocity * dt);
  }
  velocity.z -= Handling(kGFall) * dt;
  UpdateReslotTimer();
}

int CZMCar::OnCollision(NiCollisionRecord* record) {
  if (record == nullptr) return 1;
  NiAVObject* objects[2] = {record->m_pkObject0, record->m_pkObject1};
  for (s32 i = 0; i < 2; ++i) {
    NiAVObject* object = objects[i];
    if (object == nullptr || object->GetCollisionCallback() != OnCollision || object->GetCollisionData() == nullptr) {
      continue;
    }
    // The response reads the scenery's normal as the second one.
    NiCollisionRecord ordered = *record;
    if (i == 1) std::swap(ordered.m_kNormal0, ordered.m_kNormal1);
    static_cast<CZMCar*>(object->GetCollisionData())->RespondToContact(ordered);
    break;
  }
  return 1;
}

void CZMCar::RespondToContact(const NiCollisionRecord& record) {
  if (contactFlag != 0) return;
  NiPoint3 normal = record.m_kNormal1;
  if (velocity.Dot(normal) > 0.0f) {
    // Already leaving the surface: push along the car's own motion.
    const f32 length = velocity.Length();
    normal = length > 1e-6f ? velocity * (1.0f / length) : NiPoint3(0.0f, 0.0f, 0.0f);
  }
  contactFlag = 1;
  const NiPoint3 cg = worldPoints[kCGPoint];
  s32 contact = -1;
  f32 best = 0.0f;
  for (s32 i = 0; i < kPointCount; ++i) {
    const f32 depth = (cg - worldPoints[i]).Dot(normal);
    if (depth > best) {
      best = depth;
      contact = i;
    }
  }
  if (contact < 0) return;
  SendCarEvent(EventBarge());
  const NiPoint3 r = worldPoints[contact] - cg;
  const NiPoint3 u = velocity + r.Cross(SpinOf(tilt));
  const f32 vn = std::min(u.Dot(normal), -0.5f);
  const NiPoint3 impulse = normal * (2.0f * vn);
  const NiPoint3 after = u - impulse;
  const NiPoint3 m = impulse.Cross(r);
  const f32 mLength = m.Length();
  const NiPoint3 axis = mLength > 1e-6f ? m * (1.0f / mLength) : NiPoint3(0.0f, 0.0f, 0.0f);
  tilt = tilt * NiQuaternion::FromAngleAxis(-0.01f * mLength, axis);
  velocity = (after - r.Cross(SpinOf(tilt))) * 0.5f;
}

void CZMCar::KnockOut(f32 side, f32 up, f32 forward, f32 spinX, f32 spinZ, f32 spinY) {
  if (piece != nullptr) {
    LaneFrameHere();
    const NiPoint3 laneSide = piece->laneSide;
    const NiPoint3 laneUp = piece->laneUp;
    const NiPoint3 laneForward = piece->laneForward;
    if (m_spNode != nullptr) {
      NiMatrix3 rotation;
      rotation.SetColumns(laneSide, laneForward, laneUp);
      m_spNode->SetRotate(rotation);
    }
    CrashOut();
    velocity = laneSide * side + laneUp * up + laneForward * forward;
  } else {
    CrashOut();
  }
  tilt = NiQuaternion::FromAngleAxis(spinX, kAxisX) * NiQuaternion::FromAngleAxis(spinZ, kAxisZ) *
         NiQuaternion::FromAngleAxis(spinY, kAxisY);
}

void CZMCar::TakeHit() {
  if (shieldTimer > 0.0f) return;
  // Spare lives absorb hits.
  if (RaceType() != 11) {
    if (lives > 1) {
      --lives;
      return;
    }
  } else if (lives > 2) {
    --lives;
    return;
  }
  Rumble(0.5f, 1.0f);
  if (carState == kStateCrashed) return;
  hitFlag = 1;
  SendCarEvent(EventHitBarrier());
  KnockOutAtRandom();
}

void CZMCar::KnockOutAtRandom() {
  const f32 forward = static_cast<f32>(OSRandom() % 5 + 4) * 0.1f + 0.1f;
  const f32 up = static_cast<f32>(OSRandom() % 5 + 4) * 0.1f + 0.5f;
  const f32 side = static_cast<f32>(OSRandom() % 8 - 4) * 0.05f;
  const f32 spinY = static_cast<f32>(OSRandom() % 8 + 2) * 0.01f;
  KnockOut(side, up, forward, -forward * 0.1f, side * 0.05f, spinY);
  SetEffectsState(0);
}

void CZMCar::HitObstacle(CZMPickUp* obstacle) {
  if ((carState == kStateAirborne && hitFlag != 0) || carState == kStateCrashed || obstacle == nullptr) return;
  if (shieldTimer == 0.0f) {
    SendCarEvent(EventHitBarrier());
    if (speed >= topSpeed * CZMPickUpGlobalSetup::obstacleCrashOutThreshold || carState != kStateOnSlot) {
      Rumble(0.5f, 1.0f);
      hitFlag = 1;
      SendCarEvent(EventHitBarrier());
      KnockOutAtRandom();
      if (ZMGetCarHooks().effectDebris != nullptr) ZMGetCarHooks().effectDebris(this);
      SendCarEvent(EventCrashOut());
      return;
    }
  } else if (obstacle->collapsible != 0) {
    obstacle->KnockDown();
    RampLaunch(CZMPickUpGlobalSetup::obstacleKnockDownVertical, CZMPickUpGlobalSetup::obstacleKnockDownHorizontal,
               CZMPickUpGlobalSetup::obstacleKnockDownAngle);
    return;
  }
  // Bumped back behind the obstacle along its lane, stopped.
  Rumble(0.5f, 1.0f);
  NiPoint3 obstaclePin(0.0f, 0.0f, 0.0f);
  obstacle->GetPinOffset(&obstaclePin);
  const f32 back =
      (GetLength() * 0.5f - points[kPinPoint].y) + (obstacle->GetLength() * 0.5f + obstaclePin.y) + 1.0f + speed;
  CZMTrackPieceInstance* at = obstacle->GetTrackPiece();
  if (at == nullptr) {
    speed = 0.0f;
    return;
  }
  f32 where = obstacle->fraction;
  f32 lane = obstacle->laneCoord;
  at->MoveAlongLane(&at, &where, &lane, -back);
  if (at == nullptr) {
    at = obstacle->GetTrackPiece();
    where = 0.0f;
    lane = obstacle->laneCoord;
  }
  PlaceOnTrack(at, lane, where);
  speed = 0.0f;
}

void CZMCar::RampLaunch(f32 verticalFactor, f32 horizontalFactor, f32 angle) {
  if (carState != kStateOnSlot) return;
  const f32 oldSpeed = speed;
  const f32 v = speed * verticalFactor;
  const f32 h = speed * horizontalFactor;
  // Only a jump that clears the car's own length takes off.
  if (GetLength() < (v / Handling(kGJumpFall)) * h) {
    Launch(v);
    if (piece != nullptr) {
      LaneFrameHere();
      velocity = piece->laneForward * oldSpeed;
    }
  }
  speed = h;
  if (m_spNode != nullptr) m_spNode->SetRotate(m_spNode->GetRotate() * RotationAbout(angle, kAxisX));
}

void CZMCar::UpdateReslotTimer() {
  // A free-for-all car that has lost its last life stays off the track.
  if (FreeForAll() && lives == 1) return;
  airborneTimer += CMAVONDLInterface::Get()->frameTime;
  if (!(airborneTimer > 3.0f) || piece == nullptr) return;
  CZMTrackPieceInstance* at = piece;
  s32 lane = Rounded(laneCoord);
  f32 where = fraction;
  const ZMCarHooks::Race& race = ZMGetCarHooks().race;
  const u32 cars = race.rankedCarCount != nullptr ? race.rankedCarCount() : 0;
  // The leader goes back 100, the last of n cars forward 100 - 200 / n;
  // without a ranked race every car goes back as the leader.
  const f32 distance =
      cars > 0 ? static_cast<f32>(GetRacePosition()) * 200.0f / static_cast<f32>(cars) - 100.0f : -100.0f;
  FindReslotSpot(&at, &lane, &where, distance);
  Reslot(at, lane, where, Handling(kDropHeight));
}

namespace {

// The walk of the re-slot search along lane 0; remembers every piece it
// enters so that it never loops.
struct ZMReslotWalk {
  std::vector<CZMTrackPieceInstance*> entered;

  bool Entered(CZMTrackPieceInstance* p) const { return std::find(entered.begin(), entered.end(), p) != entered.end(); }

  // Walks |d| along lane 0 (back for d < 0); the distance left at the piece
  // where the walk stops goes to remaining.
  void Walk(CZMTrackPieceInstance** at, f32* where, f32 d, f32* remaining) {
    f32 left = std::fabs(d);
    const bool back = d < 0.0f;
    entered.push_back(*at);
    for (;;) {
      CZMTrackPieceInstance* p = *at;
      const f32 length = p->GetPiece() != nullptr ? p->GetPiece()->GetLaneLength(0.0f) : 0.0f;
      const f32 part = back ? length * *where : length * (1.0f - *where);
      if (part > left) break;
      CZMTrackPieceInstance* next = back ? p->GetPreviousInstance(0) : p->GetNextInstance(0);
      if (next == nullptr || Entered(next)) break;
      // A closed lane 0 is crossed without using up distance.
      if (p->GetLaneAttribute(0) != CZMCar::kLaneEnd) left -= part;
      *at = next;
      *where = back ? 1.0f : 0.0f;
      entered.push_back(next);
    }
    *remaining = back ? -left : left;
  }
};

bool IsJunction(CZMTrackPieceInstance* p) {
  for (s32 lane = 1; lane < p->GetLaneCount(); ++lane) {
    if (p->GetNextInstance(lane) != p->GetNextInstance(0)) return true;
  }
  return false;
}

bool HasOpenLane(CZMTrackPieceInstance* p) {
  for (s32 lane = 0; lane < p->GetLaneCount(); ++lane) {
    if (p->GetLaneAttribute(lane) != CZMCar::kLaneEnd) return true;
  }
  return false;
}

}  // namespace

void CZMCar::FindReslotSpot(CZMTrackPieceInstance** at, s32* lane, f32* where, f32 distance) {
  if (*at == nullptr) return;
  const auto lengthOf = [](CZMTrackPieceInstance* p) {
    return p->GetPiece() != nullptr ? p->GetPiece()->GetLaneLength(0.0f) : 0.0f;
  };
  // Never less than one piece length from where the car left.
  f32 d = distance;
  const f32 pieceLength = lengthOf(*at);
  if (std::fabs(d) < pieceLength) d = d > 0.0f ? pieceLength : -pieceLength;

  for (s32 pass = 0; pass < 2; ++pass) {
    ZMReslotWalk walk;
    f32 remaining = 0.0f;
    walk.Walk(at, where, d, &remaining);
    if (IsJunction(*at)) {
      *where = 0.5f;
    } else if (lengthOf(*at) > 0.0f) {
      *where = std::clamp(*where + remaining / lengthOf(*at), 0.0f, 1.0f);
    }
    // Back over the pieces entered to one with an open lane.
    std::size_t index = walk.entered.size();
    while (index > 0 && !HasOpenLane(walk.entered[index - 1])) --index;
    if (index > 0) {
      if (walk.entered[index - 1] != *at) *at = walk.entered[index - 1];
      break;
    }
    // Nothing open on the way: search once more the other way from here.
    d = -remaining;
    if (d == 0.0f) d = pieceLength;
  }

  // The lane with the most room from other track objects.
  const f32 range = 5.0f * GetLength();
  f32 best = -2.0f;
  for (s32 candidate = 0; candidate < (*at)->GetLaneCount(); ++candidate) {
    if ((*at)->GetLaneAttribute(candidate) == kLaneEnd) continue;
    f32 score = 0.0f;
    f32 gap = 0.0f;
    // The searches walk whole pieces: objects past the range do not count.
    if (FindAhead(this, *at, candidate, &gap, CZMTrackObject::ms_classId, *where, range) != nullptr && gap > 0.0f &&
        gap <= range) {
      score -= 1.0f / gap;
    }
    if (FindBehind(this, *at, candidate, &gap, CZMTrackObject::ms_classId, *where, range) != nullptr && gap > 0.0f &&
        gap <= range) {
      score -= 2.0f / gap;
    }
    const bool better = score > best || (score == best && (*at)->GetTrackDistanceAhead(candidate, *where, 0.0f) <
                                                              (*at)->GetTrackDistanceAhead(*lane, *where, 0.0f));
    if (better) {
      best = score;
      *lane = candidate;
    }
  }
}

void CZMCar::Reslot(CZMTrackPieceInstance* at, s32 lane, f32 where, f32 dropHeight) {
  if (hitFlag != 0) {
    hitFlag = 0;
    SetEffectsState(1);
    if (m_spNode != nullptr) m_spNode->SetRotate(NiMatrix3::kIdentity);
    tilt = NiQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
  }
  if (ZMGetCarHooks().effectTrailEjection != nullptr) ZMGetCarHooks().effectTrailEjection(this, 10000.0f);
  carState = kStateOnSlot;
  PlaceOnTrack(at, static_cast<f32>(lane), where);
  // Shielded for two seconds while it drops back onto the slot.
  shieldShown = 1;
  shieldTimer = 120.0f;
  Launch(0.0f);
  heightAboveTrack = dropHeight;
  UpdateAirborne(0.0f);
  if (ZMGetCarHooks().cameraRestoreForCar != nullptr) ZMGetCarHooks().cameraRestoreForCar(this);
}

void CZMCar::SetUpCollisions() {
  const ZMCarHooks::Race& race = ZMGetCarHooks().race;
  NiAVObject* root = race.collisionRoot != nullptr ? race.collisionRoot() : nullptr;
  if (root == nullptr) return;
  // The moving contact tests read each object's world velocity; a child
  // such as the collider under the car's node only gets one from its
  // parent while the world pass hands velocities down.
  NiAVObject::ms_bPropagateVelocity = 1;
  SwitchOnCollisions(root);
  collisionGroup.AddCollidee(root, -1, 1);
  // Each placed piece collides through its coarsest level of detail.
  CMAVOKelInstanceIterator pieces(CZMTrackPieceInstance::ms_classId, 0);
  for (CMAVOKel* object = pieces.Next(); object != nullptr; object = pieces.Next()) {
    NiAVObject* node = static_cast<CZMTrackPieceInstance*>(object)->GetNode();
    if (node == nullptr) continue;
    NiAVObject* lod = nullptr;
    for (NiAVObject* walk = node; NiNode* asNode = NiKindCast<NiNode>(walk);) {
      if (NiKindCast<NiLODNode>(walk) != nullptr) lod = walk;
      if (asNode->GetArrayCount() == 0) break;
      walk = asNode->GetAt(0);
    }
    NiAVObject* collidee = node;
    if (lod != nullptr) {
      auto* lodNode = static_cast<NiNode*>(lod);
      if (lodNode->GetArrayCount() > 0) collidee = lodNode->GetAt(lodNode->GetArrayCount() - 1);
    }
    SwitchOnCollisions(collidee);
    collisionGroup.AddCollidee(collidee, -1, 1);
  }
  NiAVObject* collider = GetNode();
  if (auto* shellNode = NiKindCast<NiNode>(shell); shellNode != nullptr && shellNode->GetArrayCount() > 0) {
    collider = shellNode->GetAt(shellNode->GetArrayCount() - 1);
  }
  if (collider == nullptr) return;
  SwitchOnCollisions(collider);
  collider->SetCollisionCallback(OnCollision);
  collider->SetCollisionData(this);
  collisionGroup.AddCollider(collider, -1, 1);
  collisionsSetUp = 1;
}
