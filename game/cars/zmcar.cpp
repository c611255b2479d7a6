/*
 * Sets a slot car up and connects it to scripts, model parts and events. A new car copies the
 * default tables, then its script overwrites single entries through the keyword handlers, which
 * find their car as the reader's current object. The words must be registered before a car script
 * is read, because scripts name handling ids and points by those constants. What happens to the
 * car goes out as event ids, each drawn once and shared by all cars, to the sound and
 * player-controller children. Children are looked up by class id, and an id of 0 counts as no such
 * child.
 */
#include "game/cars/zmcar.h"

#include <array>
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

// The cast is unchecked: a handler may call this only while the script's current object is a
// CZMCar, which is why these keywords belong to the car's own table.
CZMCar* CarCurrent(CMAVOCacheKelScriptCreator* reader) { return static_cast<CZMCar*>(reader->GetCurrentObject()); }

// An event id drawn on the first call.
s32 DrawOnce(s32* id) {
  // Zero marks an id not drawn yet, so the slot must start at 0; after the first draw the same id
  // comes back on each call.
  if (*id == 0) *id = static_cast<s32>(CMAVOKelRegistrationManager::NewTypeId());
  return *id;
}

}  // namespace

// Every handling parameter's default, by its id (id 0 is unused and stays 0).
constinit const std::array<f32, CZMCar::kHandlingCount> CZMCar::kHandlingDefaults = [] {
  // The empty braces zero the whole array, so an id without a line below defaults to 0. With
  // constinit the table is computed at compile time, so a car built during static initialisation
  // already finds it filled.
  std::array<f32, kHandlingCount> defaults{};
  defaults[kTopSpeed] = 5.0f;
  defaults[kBreaking] = 1.0f;
  defaults[kAcceleration] = 0.03f;
  defaults[kDrag] = 0.5f;
  defaults[kDragC] = 0.05f;
  defaults[kRollThreshold] = 1.0f;
  defaults[kRollFallOffAngle] = 0.5f;
  defaults[kRollAmount] = 0.0f;
  defaults[kRollTrackForce] = 10.0f;
  defaults[kRollResponse] = 0.05f;
  defaults[kRollDampening] = 3.5f;
  defaults[kSlideThreshold] = 1.0f;
  defaults[kSlideAmount] = 0.0f;
  defaults[kSlideFallOffAngle] = 0.5f;
  defaults[kSlideResponse] = 0.02f;
  defaults[kSlideDampening] = 2.0f;
  defaults[kFallOffDelayCount] = 5.0f;
  defaults[kGPullOffTrack] = 1.0f;
  defaults[kGFall] = 0.005f;
  defaults[kGTrackSpeed] = 0.2f;
  defaults[kJumpThreshold] = 0.0f;
  defaults[kGJumpFall] = 0.1f;
  defaults[kJumpPitchRate] = -0.01f;
  defaults[kLandPitchRate] = 0.01f;
  defaults[kLaneChangeSpeed] = 0.2f;
  defaults[kSpeedModifier] = 1.0f;
  defaults[kShellRollAmount] = 2.0f;
  defaults[kShellPitchAmount] = 1.0f;
  defaults[kShellLaneChangeRollModifier] = 0.25f;
  defaults[kShellRollDampen] = 2.0f;
  defaults[kShellPitchDampen] = 2.0f;
  defaults[kShellRollResponse] = 0.1f;
  defaults[kShellPitchResponse] = 0.1f;
  defaults[kJumpBounceThreshold] = 0.2f;
  defaults[kJumpBounceElasticity] = 0.25f;
  defaults[kJumpBounceLimit] = 1.0f;
  defaults[kJumpParticleThreshold] = 0.2f;
  defaults[kJumpPickUpAngle] = 25.0f;
  defaults[kDropHeight] = 12.5f;
  return defaults;
}();
// The ids count up from kTopSpeed = 1, which makes kDropHeight 39 and the count 40. An id inserted
// before kDropHeight without raising kHandlingCount stops the build; an id added after it needs
// this line to name the new last one.
static_assert(CZMCar::kDropHeight == CZMCar::kHandlingCount - 1, "one handling entry per id");

// The order is that of the point indices. Positive x is the car's left and positive y its front:
// the front left wheel is (2, 2, 0), the back right one (-2, -2, 0).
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
// One entry longer than the keyword list (4 for 3 keywords) and all zero at the start.
// RegisterWords and InitScript pass this same array.
MAVOKelScriptMethod s_carMethods[std::size(kCarKeywords) + 1] = {};

}  // namespace

void CZMCar::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMTrackObject::ms_classId, s_carMethods);
}

void CZMCar::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  // The names are what car scripts write, so the double h in "threshhold" has to stay or scripts
  // using it no longer match. Points 7 to 9 have no word and are given by number. The value of
  // carmodelonly here is its resting state; LoadModelInto raises it for the length of one read.
  static const MAVOScriptConstant kConstants[] = {
      {"carh_topspeed", kTopSpeed},
      {"carh_breaking", kBreaking},
      {"carh_acceleration", kAcceleration},
      {"carh_drag", kDrag},
      {"carh_dragc", kDragC},
      {"carh_rollthreshhold", kRollThreshold},
      {"carh_rollfalloffangle", kRollFallOffAngle},
      {"carh_rollamount", kRollAmount},
      {"carh_rolltrackforce", kRollTrackForce},
      {"carh_rollresponse", kRollResponse},
      {"carh_rolldampening", kRollDampening},
      {"carh_slidethreshhold", kSlideThreshold},
      {"carh_slideamount", kSlideAmount},
      {"carh_slidefalloffangle", kSlideFallOffAngle},
      {"carh_slideresponse", kSlideResponse},
      {"carh_slidedampening", kSlideDampening},
      {"carh_falloffdelaycount", kFallOffDelayCount},
      {"carh_gpullofftrack", kGPullOffTrack},
      {"carh_gfall", kGFall},
      {"carh_gtrackspeed", kGTrackSpeed},
      {"carh_jumpthreshhold", kJumpThreshold},
      {"carh_gjumpfall", kGJumpFall},
      {"carh_jumppitchrate", kJumpPitchRate},
      {"carh_landpitchrate", kLandPitchRate},
      {"carh_lanechangespeed", kLaneChangeSpeed},
      {"carh_speedmodifier", kSpeedModifier},
      {"carh_shellrollamount", kShellRollAmount},
      {"carh_shellpitchamount", kShellPitchAmount},
      {"carh_shelllanechangerollmodifier", kShellLaneChangeRollModifier},
      {"carh_shellrolldampen", kShellRollDampen},
      {"carh_shellpitchdampen", kShellPitchDampen},
      {"carh_shellrollresponse", kShellRollResponse},
      {"carh_shellpitchresponse", kShellPitchResponse},
      {"carh_jumpbounce_threshold", kJumpBounceThreshold},
      {"carh_jumpbounce_elasticity", kJumpBounceElasticity},
      {"carh_jumpbounce_limit", kJumpBounceLimit},
      {"carh_jumpparticle_threshold", kJumpParticleThreshold},
      {"carh_jumppickup_angle", kJumpPickUpAngle},
      {"carh_dropheight", kDropHeight},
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
  // Each car owns a copy of both tables, so a script that tunes one car leaves the others and the
  // defaults alone.
  for (s32 i = 0; i < kHandlingCount; ++i) handling[i] = kHandlingDefaults[i];
  for (s32 i = 0; i < kPointCount; ++i) points[i] = kPointDefaults[i];
}

CZMCar::~CZMCar() = default;

int CZMCar::OnEvent(CAMAVOEvent* event) {
  // The race's "reloadcars" action hands its pad event to every car; only
  // that event reloads the car (a reload drops the effects and recorder).
  if (event == nullptr || event->typeId != CMAVOPadEvent::GetTypeId()) return 0;
  // The cast holds only because the type id was compared just above; keep that test first.
  const auto* pad = static_cast<CMAVOPadEvent*>(event);
  if (pad->source != MAVO_PAD_SOURCE_MAPPING || pad->mapper == nullptr) return 0;
  const char* action = pad->mapper->GetName().c_str();
  if (action == nullptr || std::strcmp(action, "reloadcars") != 0) return 0;
  return LoadScript(event);
}

// The sizes are worked out from the car points on each call, so a carpoint line in the script
// changes them at once. The default points give a height of 3, a length of 4 and a width of 4.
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
  // The cast drops the fraction while the two lane values below keep it: for a lane of 1.6 the
  // wanted lane is 1 and the settled lane 1.6.
  wantedLane = static_cast<s32>(lane);
  settledLane = lane;
  lastSeenWantedLane = lane;
  PlaceAt(target, points[kPinPoint], lane, at);
}

// Tests for class id 0 first, so callers can pass the ms_classId of a class that was never
// registered and simply get null.
CMAVOKel* CZMCar::FirstChildOf(u32 classId) { return classId != 0 ? FindChildByClass(classId) : nullptr; }

void CZMCar::CompileScriptInto(CMAVOKel* target) {
  const char* file = scriptName.c_str();
  if (file == nullptr || file[0] == '\0') return;
  // Constructing the reader is what reads the script into the target; the object has no further
  // use and goes at the end of the function.
  CMAVOCacheKelScriptCreator reader(file, target, CMAVOTokenCache::kSourceFile, 1000, 1);
}

// Handling values and car points are not set back to their defaults here, so one that the script
// does not mention keeps the value it had before the reload.
int CZMCar::LoadScript(CAMAVOEvent*) {
  // The player controller and the computer driver stay, so that a reloaded
  // car keeps its driver.
  const u32 controllerClassId = CZMPluginCarPCont::ms_classId;
  for (CMAVOKel* child = First(); child != nullptr;) {
    // The next child is fetched before the delete, since a deleted child can no longer be asked
    // for its successor.
    CMAVOKel* next = Next(child);
    const bool keep = (controllerClassId != 0 && child->IsA(controllerClassId)) ||
                      (CZMPluginCarAI::ms_classId != 0 && child->IsA(CZMPluginCarAI::ms_classId));
    if (!keep) delete child;
    child = next;
  }
  const char* carName = name.c_str() != nullptr ? name.c_str() : "";
  char path[256];
  // A car named RED reads DATA\CARS\SCRIPTS\RED.KEC. A path longer than the buffer is cut to 255
  // characters and still ends in a zero.
  std::snprintf(path, sizeof path, "DATA\\CARS\\SCRIPTS\\%s.KEC", carName);
  { CMAVOCacheKelScriptCreator reader(path, this, CMAVOTokenCache::kSourceFile, 1000, 1); }
  // The reader's block has closed by now, so the script is done with the model. Objects it
  // attached need their world transforms, inherited properties and effects brought up to date; a
  // car without a node has nothing to refresh.
  if (m_spNode != nullptr) {
    m_spNode->Update(CMAVONDLInterface::Get()->GetFrameStartTime(), true);
    m_spNode->PropagateProperties();
    m_spNode->PropagateEffects();
  }
  return 1;
}

// Reads the file in scriptName, whereas LoadScript builds its path from the car's name; with an
// empty scriptName the target gets no model.
void CZMCar::LoadModelInto(CMAVOKel* target) {
  if (target == nullptr) return;
  if (target->IsA(CMAVOKelGame::ms_classId)) {
    auto* game = static_cast<CMAVOKelGame*>(target);
    // The node has to exist before the script runs, so that the model has something to hang from.
    if (game->GetNode() == nullptr) game->CreateNode();
  }
  CMAVOTokenManager* tokens = CMAVOTokenManager::Get();
  // The constant belongs to the token manager, not to this read. It must go back to 0 afterwards,
  // or the next car script would also be read with carmodelonly set.
  tokens->SetIntConstant(CMAVOString("carmodelonly"), 1);
  CompileScriptInto(target);
  tokens->SetIntConstant(CMAVOString("carmodelonly"), 0);
}

void CZMCar::SendCarEvent(s32 eventId) {
  if (ZMGetCarHooks().traceCarEvent != nullptr) ZMGetCarHooks().traceCarEvent(this, eventId);
  // The event lives on the stack and both children receive the same object, so a receiver must not
  // keep the pointer after OnEvent returns.
  CMAVOGeneralEvent event(eventId);
  if (CMAVOKel* sound = FirstChildOf(CZMPluginCarSFX::ms_classId)) sound->OnEvent(&event);
  if (CMAVOKel* controller = FirstChildOf(CZMPluginCarPCont::ms_classId)) controller->OnEvent(&event);
}

// Called with true, true, false, false it sends start, start, stop and then nothing: laneSoundOn
// remembers the previous call, so only the first false after a slide sends the stop.
void CZMCar::SendLaneSound(bool sliding) {
  if (sliding) {
    SendCarEvent(EventLaneSoundStart());
  } else if (laneSoundOn) {
    SendCarEvent(EventLaneSoundStop());
  }
  laneSoundOn = sliding;
}

// Human means that no computer driver is attached, so a car with neither a driver nor a player
// controller also counts as human driven.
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
    // Goes on from the child just handled until none is left, so a car with several sparks has
    // each one switched, unlike SendCarEvent, which reaches just the first child of a class.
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
    // Only the first slot is followed, so the other children are never looked at. A node without
    // children leaves object null, and the check after the loop then returns with nothing changed.
    object = node->GetArrayCount() > 0 ? node->GetAt(0) : nullptr;
  }
  if (object == nullptr || CMAVOResourceInstanceTextureDictionary::ms_classId == 0) return;
  CMAVOString key(dictionaryName);
  // The dictionary is looked up by its upper-case name, so scripts may write it in any case; the
  // texture name is passed on as written.
  key.MakeUpper();
  auto* dictionary = static_cast<CMAVOResourceInstanceTextureDictionary*>(
      CMAVOKelRegistrationManager::Get()->FindByName(key, CMAVOResourceInstanceTextureDictionary::ms_classId, 1));
  if (dictionary == nullptr) return;
  for (auto* entry = object->GetPropertyList().GetHead(); entry != nullptr; entry = entry->GetNext()) {
    NiProperty* property = entry->GetItem();
    if (property == nullptr || property->GetType() != NiProperty::TEXTURING) continue;
    NiTexturingPropertyMap* base = static_cast<NiTexturingProperty*>(property)->GetMap(NiTexturingProperty::BASE_INDEX);
    if (base == nullptr || base->m_spTexture == nullptr) continue;
    // The map inside the property is changed, not a copy, so other objects sharing that property
    // show the new texture too. A name the dictionary does not have leaves the old texture in
    // place.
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
// Sized from the name list, so a new name gets its slot by itself; its getter must still be added
// below with the matching index.
s32 s_carEventIds[std::size(kCarEventNames)] = {};

}  // namespace

// The index ties a getter to its name: EventJump uses slot 5, where "Jump" stands. Reordering the
// names without the indices makes EventName answer with the wrong one. Id values depend on which
// getter is called first, so they should not be stored beyond the run.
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
    // Slots not drawn yet hold 0, so without the test for 0 an id of 0 would match the first of
    // them and be given its name. For the same reason an event has a name here only after its
    // getter has been called.
    if (eventId != 0 && s_carEventIds[i] == eventId) return kCarEventNames[i];
  }
  return "?";
}

// ---- Keywords ---------------------------------------------------------------------------

int CZMCar::ScriptCarPoint(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  const s32 index = reader->ReadInt();
  f32 xyz[3];
  // The coordinates are read before the index is checked, so a refused point has still been
  // consumed from the script. If they cannot be read, the point keeps its old value.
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
  // Id 0 passes the check although no handling value uses it; writing there just fills the spare
  // entry.
  if (param < 0 || param >= kHandlingCount) {
    reader->ReportError(reader->LastToken(), "a handling parameter 0 to 39");
    return 1;
  }
  // Writes the table alone: the line for carh_topspeed changes handling[1], while the separate
  // topSpeed member is not touched here.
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
  // The swap acts at once on the model the car has now, so the keyword must come after the lines
  // that load the model; on a car without a node it does nothing.
  CarCurrent(reader)->SwapTexture(object.c_str(), dictionary.c_str(), texture.c_str());
  return 1;
}

// ---- The race around the car ------------------------------------------------------------

ZMCarHooks& ZMGetCarHooks() {
  // Built on the first call, so code that fills hooks during static initialisation finds it ready.
  // Callers get the one shared object by reference, and an entry stays null until somebody sets
  // it.
  static ZMCarHooks hooks;
  return hooks;
}
