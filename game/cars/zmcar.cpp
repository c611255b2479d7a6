#include "game/cars/zmcar.h"

#include <cstdio>
#include <cstring>
#include <iterator>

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
#include "game/CarEffects/CZMPluginCarShadowPoly.h"
#include "game/CarEffects/CZMPluginCarSpark.h"
#include "game/Sound/CZMPluginCarSFX.h"
#include "game/cars/czmplugincarpcont.h"

namespace {

CZMCar* CarCurrent(CMAVOCacheKelScriptCreator* reader) { return static_cast<CZMCar*>(reader->GetCurrentObject()); }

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

MAVO_DEFINE_CREATE(CZMCar)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kCarKeywords[] = {
    {"carpoint", CZMCar::ScriptCarPoint},
    {"carhandlingparam", CZMCar::ScriptCarHandlingParam},
    {"swaptexture", CZMCar::ScriptSwapTexture},
};
MAVOKelScriptMethod s_carMethods[std::size(kCarKeywords) + 1] = {};

}  // namespace

void CZMCar::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMTrackObject::ms_classId, s_carMethods);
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
  MAVORegisterScriptWords(s_carMethods, kCarKeywords, kConstants);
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
  pushLatch = 0;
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
  const u32 controllerClassId = CZMPluginCarPCont::ms_classId;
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
  if (CMAVOKel* sound = FirstChildOf(CZMPluginCarSFX::ms_classId)) sound->OnEvent(&event);
  if (CMAVOKel* controller = FirstChildOf(CZMPluginCarPCont::ms_classId)) controller->OnEvent(&event);
}

void CZMCar::SendLaneSound(bool sliding) {
  if (sliding) {
    SendCarEvent(EventLaneSoundStart());
  } else if (laneSoundOn) {
    SendCarEvent(EventLaneSoundStop());
  }
  laneSoundOn = sliding;
}

bool CZMCar::IsHumanDriven() { return FirstChildOf(CZMPluginCarAI::ms_classId) == nullptr; }

bool CZMCar::HasPlayerController() { return FirstChildOf(CZMPluginCarPCont::ms_classId) != nullptr; }

void CZMCar::Rumble(f32 strength, f32 time) {
  if (auto* controller = static_cast<CZMPluginCarPCont*>(FirstChildOf(CZMPluginCarPCont::ms_classId))) {
    controller->Rumble(strength, time);
  }
}

void CZMCar::SetEffectsState(s32 value) {
  // The state word of the shadow and spark plug-ins: their active flag.
  for (u32 classId : {CZMPluginCarShadowPoly::ms_classId, CZMPluginCarSpark::ms_classId}) {
    if (classId == 0) continue;
    for (CMAVOKel* child = NextChildByClass(nullptr, classId); child != nullptr;
         child = NextChildByClass(child, classId)) {
      if (child->IsA(CZMPluginCarShadowPoly::ms_classId)) {
        static_cast<CZMPluginCarShadowPoly*>(child)->active = value != 0;
      } else if (child->IsA(CZMPluginCarSpark::ms_classId)) {
        static_cast<CZMPluginCarSpark*>(child)->active = value != 0;
      }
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
  CarCurrent(reader)->points[index] = NiPoint3(xyz[0], xyz[1], xyz[2]);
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
  CarCurrent(reader)->handling[param] = value;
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
  CarCurrent(reader)->SwapTexture(object.c_str(), dictionary.c_str(), texture.c_str());
  return 1;
}

// ---- The race around the car ------------------------------------------------------------

ZMCarHooks& ZMGetCarHooks() {
  static ZMCarHooks hooks;
  return hooks;
}
