/*
 * Gives a car its sounds. The constructor makes a fixed set of producers under the car, the script
 * words give them names, volumes and pitch settings, PreStage1 drives the continuous sounds from
 * the car's state, and OnEvent plays the momentary ones. Both paths share the producers and
 * laneSound, the lane attribute last played: an event can clear it, and the next frame's update
 * then starts the lane's sound anew. Two of the producers leave the car to hang under barriers,
 * which is why the owner is remembered.
 */
#include "game/Sound/CZMPluginCarSFX.h"

#include <cmath>
#include <iterator>

#include "NiMain/NiAVObject.h"
#include "engine/Mem/MAVONew.h"
#include "engine/Sound/MAVOPluginSFXProducer.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOGeneralDispatcher.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/Token/MAVOToken.h"
#include "game/Race/ZMContextGame.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackObject/CZMPickUp.h"
#include "game/cars/zmcar.h"
#include "game/core/ZMDataList.h"
#include "platform/os/OSRandom.h"

namespace {

// The fixed sounds of the pick-up events.
constexpr const char* kDiscardSound = "data\\sound\\discardpickup.sfx";
constexpr const char* kUseLaneLockSound = "data\\sound\\uselanelock.sfx";
constexpr const char* kPickUpSound = "data\\sound\\pickup1.sfx";

// Barriers farther than this from the car are not heard passing.
constexpr f32 kPassBarrierReach = 200.0f;
// The speed fraction above which a frame counts as fast, and the fast
// frames after which the whoosh is heard.
constexpr f32 kFastFraction = 0.7f;
// The fraction compared here is already scaled by 0.75 in PreStage1, so 0.7 is passed at about 93%
// of top speed (0.7 / 0.75). The whoosh is first heard in the 16th fast frame in a row.
constexpr s32 kFastFramesBeforeWhoosh = 15;

constexpr const char* kGearGraphError = "CZMPluginCarSFX::MethodParamGearGraph Missing open brace";
constexpr const char* kGearGraphUnclosed = "CZMPluginCarSFX::MethodParamGearGraph Missing close brace";

// Accepts null and answers false, so ScriptGearGraph can test a token without first checking for
// the end of the script.
bool CarSFXIsChar(const CMAVOToken* token, char c) {
  return token != nullptr && token->GetKind() == MAVO_TOKEN_CHAR && token->GetChar() == c;
}

// Whether the token can begin a number: a literal, a named constant, a
// leading minus or an opening parenthesis.
bool CarSFXStartsNumber(const CMAVOToken* token) {
  // The token must not be null; the gear graph loop deals with the end of the script before
  // asking.
  switch (token->GetKind()) {
    case MAVO_TOKEN_FLOAT:
    case MAVO_TOKEN_INT:
    case MAVO_TOKEN_FLOAT_CONSTANT:
    case MAVO_TOKEN_INT_CONSTANT:
      return true;
    case MAVO_TOKEN_CHAR:
      return token->GetChar() == '-' || token->GetChar() == '(';
    default:
      return false;
  }
}

CZMPluginCarSFX* CurrentCarSFX(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CZMPluginCarSFX*>(reader->GetCurrentObject());
}

// The field is a template argument, so one body serves the plain float keywords while every
// instance is still an ordinary function that fits the keyword table.
template <f32 CZMPluginCarSFX::*kField>
int ScriptCarSFXFloat(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CurrentCarSFX(reader)->*kField = reader->ReadFloat();
  return 1;
}

// Same idea for the event sounds: kSound is the index into eventSounds, and the handler fills the
// name and volume that PlayEventSound later hands to a producer.
template <u32 kSound>
int ScriptCarSFXEventSound(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  ZMReadNamedSound(reader, &CurrentCarSFX(reader)->eventSounds[kSound]);
  return 1;
}

using Self = CZMPluginCarSFX;
constexpr MAVOScriptKeyword kCarSFXKeywords[] = {
    {"enginesfx", Self::ScriptEngineSFX},
    {"bargesfx", Self::ScriptBargeSFX},
    {"laneswitchsfx", Self::ScriptLaneSwitchSFX},
    {"slidesfx", Self::ScriptSlideSFX},
    {"passbarriersfx", Self::ScriptPassBarrierSFX},
    {"airrumblespeed", ScriptCarSFXFloat<&Self::rumbleStart>},
    {"geargraph", Self::ScriptGearGraph},
    {"freq", ScriptCarSFXFloat<&Self::middleFrequency>},
    {"lowestfreq", ScriptCarSFXFloat<&Self::lowestFrequency>},
    {"highestfreq", ScriptCarSFXFloat<&Self::highestFrequency>},
    {"random", ScriptCarSFXFloat<&Self::randomSpread>},
    {"freqinc", ScriptCarSFXFloat<&Self::frequencyRise>},
    {"freqdec", ScriptCarSFXFloat<&Self::frequencyFall>},
    {"interpolationspeed", ScriptCarSFXFloat<&Self::interpolationSpeed>},
    {"laneswitchfreqdrop", ScriptCarSFXFloat<&Self::laneSwitchFrequencyDrop>},
    {"boostlanesfx", ScriptCarSFXEventSound<Self::kBoostLaneSound>},
    {"boostsfx", ScriptCarSFXEventSound<Self::kBoostSound>},
    {"crashoutsfx", ScriptCarSFXEventSound<Self::kCrashOutSound>},
    {"jumpsfx", ScriptCarSFXEventSound<Self::kJumpSound>},
    {"landingsfx", ScriptCarSFXEventSound<Self::kLandingSound>},
    {"magneticlanesfx", ScriptCarSFXEventSound<Self::kMagneticLaneSound>},
    {"slowlanesfx", ScriptCarSFXEventSound<Self::kSlowLaneSound>},
    {"shieldsfx", ScriptCarSFXEventSound<Self::kShieldSound>},
    {"hitbarriersfx", ScriptCarSFXEventSound<Self::kHitBarrierSound>},
    {"missilesfx", ScriptCarSFXEventSound<Self::kMissileSound>},
    {"spikesfx", ScriptCarSFXEventSound<Self::kSpikeSound>},
};
MAVOKelScriptMethod s_carSFXMethods[std::size(kCarSFXKeywords) + 1] = {};

// fmax answers the other operand when one is NaN, so a NaN such as 0 / 0 comes out as 0 and not as
// a NaN volume.
f32 Clamp01(f32 value) { return std::fmin(std::fmax(value, 0.0f), 1.0f); }

}  // namespace

MAVO_DEFINE_CREATE(CZMPluginCarSFX)

void CZMPluginCarSFX::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, s_carSFXMethods);
}

void CZMPluginCarSFX::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_carSFXMethods, kCarSFXKeywords);
}

// The producers become children of the car, not of this plug-in, so they sound from the car. The
// parent is kept in owner because a producer's own parent can change later.
CZMPluginCarSFX::CZMPluginCarSFX(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration), owner(parent) {
  for (CMAVOKelReference*& link : producers) {
    CMAVOKel* producer = CMAVOPluginSFXProducer::Create(parent);
    // A producer that could not be made leaves its slot without a reference; GetProducer then
    // answers null, and the callers skip that sound.
    if (producer != nullptr) link = CreateReference(producer);
  }
  enablestage = MAVO_PRESTAGE1;
}

CZMPluginCarSFX::~CZMPluginCarSFX() {
  // A pass-barrier producer left under a barrier is still the car's sound.
  for (u32 which : {u32{kPassBarrierA}, u32{kPassBarrierB}}) {
    CMAVOPluginSFXProducer* producer = GetProducer(which);
    // Producers still under the car are left to it; only those that UpdatePassBarriers has moved
    // elsewhere are stopped and deleted here.
    if (producer == nullptr || producer->GetParent() == owner) continue;
    producer->Stop();
    delete producer;
  }
  MAVOFree(gearPoints);
  gearPoints = nullptr;
}

CMAVOPluginSFXProducer* CZMPluginCarSFX::GetProducer(u32 which) const {
  // Null covers three cases: an index out of range, a producer that was never made, and one that
  // has gone since.
  if (which >= kProducerCount || producers[which] == nullptr) return nullptr;
  return static_cast<CMAVOPluginSFXProducer*>(producers[which]->GetTarget());
}

void CZMPluginCarSFX::StopProducer(u32 which) {
  if (CMAVOPluginSFXProducer* producer = GetProducer(which)) producer->Stop();
}

CZMCar* CZMPluginCarSFX::Car() const {
  CMAVOKelChildList* parent = GetParent();
  // The parent is checked to be an object before the cast, and a class id of 0 counts as no car.
  // PreStage1 and OnEvent then do nothing.
  if (parent == nullptr || !parent->IsObject() || CZMCar::ms_classId == 0) return nullptr;
  CMAVOKel* object = static_cast<CMAVOKel*>(parent);
  return object->IsA(CZMCar::ms_classId) ? static_cast<CZMCar*>(object) : nullptr;
}

void CZMPluginCarSFX::AddGearPoint(f32 x, f32 y) {
  // The capacity runs 1, 2, 4, 8. The points are copied before the old array is freed, and when
  // the allocation fails the new point is dropped while the old array stays valid.
  if (gearCount == gearCapacity) {
    const u32 capacity = gearCapacity == 0 ? 1 : gearCapacity * 2;
    auto* grown = static_cast<GearPoint*>(MAVOAlloc(capacity * sizeof(GearPoint), __LINE__, __FILE__));
    if (grown == nullptr) return;
    for (u32 i = 0; i < gearCount; ++i) grown[i] = gearPoints[i];
    MAVOFree(gearPoints);
    gearPoints = grown;
    gearCapacity = capacity;
  }
  gearPoints[gearCount++] = {x, y};
}

// Interpolates linearly within the first pair of points that encloses the fraction. With (0, 0),
// (0.5, 12), (0.5, 0), (1, 12) a fraction of 0.25 gives 6 semitones; the upright pair at 0.5 is
// skipped, so exactly 0.5 gives 12, and 0.75 gives 6 again, like a gear change. Outside the graph,
// or with fewer than two points, the answer is 0. Points are not sorted, so their script order
// matters.
f32 CZMPluginCarSFX::GearSemitones(f32 fraction) const {
  // Written as i + 1 < gearCount because gearCount - 1 would wrap round for an empty graph.
  for (u32 i = 0; i + 1 < gearCount; ++i) {
    const GearPoint& a = gearPoints[i];
    const GearPoint& b = gearPoints[i + 1];
    // A pair whose second x is not above its first would divide by zero.
    if (!(b.x > a.x)) continue;
    if (a.x <= fraction && fraction <= b.x) return a.y + (b.y - a.y) * (fraction - a.x) / (b.x - a.x);
  }
  return 0.0f;
}

// Producer and sound are separate indices because several sounds share a producer: crash-out and
// landing both use kCrash, and missile, boost and spike all use kWeapon.
void CZMPluginCarSFX::PlayEventSound(u32 producer, u32 sound, u32 mode) {
  if (CMAVOPluginSFXProducer* target = GetProducer(producer)) {
    target->SetSFX(eventSounds[sound].name, mode, eventSounds[sound].volume);
  }
}

// Runs the continuous sounds by phase. Racing and countdown drive the engine, and racing alone
// adds the barrier whoosh; in phases not named here the producers are left as they are.
int CZMPluginCarSFX::PreStage1(u32 phase) {
  CZMCar* car = Car();
  if (car == nullptr) return MAVO_STAGE_CONTINUE;
  // 1. The start and the pause silence everything.
  if (phase == CZMContextGame::StateStart() || phase == CZMContextGame::StatePaused()) {
    for (u32 i = 0; i < kProducerCount; ++i) StopProducer(i);
    return MAVO_STAGE_CONTINUE;
  }
  // 2. The speed fraction; a top speed of 0 or less gives 0.
  f32 fraction = car->topSpeed > 0.0f ? car->speed / car->topSpeed : 0.0f;
  const bool racing = phase == CZMContextGame::StateRacing();
  if (racing || phase == CZMContextGame::StateCountdown()) {
    // Top speed thus gives 0.75, which leaves room above it: 1 is reached at a third over top
    // speed. A negative speed gives 0. Gear graph, rumble and whoosh all see this scaled value.
    fraction = Clamp01(fraction * 0.75f);
    UpdateEngine(car, fraction);
    CZMContextGame* context = CZMContextGame::Get();
    // The context's own phase is tested as well as the argument, so lane and shield sounds wait
    // until the context itself is racing.
    if (context != nullptr && context->phase == CZMContextGame::StateRacing()) UpdateLaneAndShield(car);
  }
  if (racing && car->IsHumanDriven()) UpdatePassBarriers(car, fraction);
  return MAVO_STAGE_CONTINUE;
}

// Works out one playback rate and gives it to engine and rumble alike. Under load the rate follows
// the gear graph directly; crashed, airborne or with little throttle it drifts towards a target
// instead. Both ways write currentFrequency, so the drift starts from the last rate heard.
void CZMPluginCarSFX::UpdateEngine(CZMCar* car, f32 fraction) {
  const f32 demand = car->throttle * car->topSpeed;
  // The scripted slide volume is scaled by speed in each update, so 0.8 at a fraction of 0.5 gives
  // 0.4.
  if (CMAVOPluginSFXProducer* slide = GetProducer(kSlide)) slide->volume = slideVolume * fraction;
  const bool freeRevving =
      car->carState == CZMCar::kStateCrashed || car->carState == CZMCar::kStateAirborne || demand < 0.3f;
  if (freeRevving) {
    StopProducer(kSlide);
    if (fraction >= 0.5f) {
      // With a middle of 40000 and a highest of 60000, a fraction of 0.75 gives 40000 + 0.25 *
      // 20000 = 45000.
      targetFrequency = middleFrequency + (fraction - 0.5f) * (highestFrequency - middleFrequency);
    } else if (fraction >= 0.1f) {
      targetFrequency = lowestFrequency + fraction * (middleFrequency - lowestFrequency);
    } else {
      targetFrequency = lowestFrequency + demand * (highestFrequency - lowestFrequency);
    }
    // The random part is centred on zero: a spread of 1000 shifts the target by up to 500 either
    // way, anew in each update.
    targetFrequency += (OSRandomUnit() - 0.5f) * randomSpread;
    // From 1 up, the setting is a divisor: at 4 a gap of 800 closes by 200, then by 150. Below 1
    // the rate moves by the fixed steps frequencyFall and frequencyRise, which also keeps a
    // setting of 0 from dividing.
    if (interpolationSpeed >= 1.0f) {
      currentFrequency += (targetFrequency - currentFrequency) / interpolationSpeed;
    } else {
      if (currentFrequency > targetFrequency) currentFrequency -= frequencyFall;
      if (currentFrequency < targetFrequency) currentFrequency += frequencyRise;
    }
  } else {
    // Twelve semitones double the rate: 0 gives 44100, 12 gives 88200 and -12 gives 22050.
    targetFrequency = currentFrequency = 44100.0f * std::pow(2.0f, GearSemitones(fraction) / 12.0f);
  }
  // Steps and random spread can take the rate below zero, so it is raised to zero before it
  // becomes unsigned.
  if (currentFrequency < 0.0f) currentFrequency = 0.0f;
  const u32 rate = ZMSaturate<u32>(currentFrequency);

  // Silent up to rumbleStart, then rising with the gain: gain 2, start 0.25 and fraction 0.3125
  // give 2 * 0.0625 / 0.25 = 0.5. That becomes a volume of 1.5 below, or 1.125 for a car not
  // driven by a human.
  f32 rumble = Clamp01(rumbleGain * (fraction - rumbleStart) / rumbleStart);
  f32 engineVolume = 1.0f;
  if (!car->IsHumanDriven()) {
    engineVolume = 0.75f;
    rumble *= 0.75f;
  }
  CMAVOPluginSFXProducer* engine = GetProducer(kEngine);
  CMAVOPluginSFXProducer* rumbler = GetProducer(kRumble);
  for (CMAVOPluginSFXProducer* producer : {engine, rumbler}) {
    if (producer == nullptr) continue;
    producer->volume = producer == engine ? engineVolume : rumble * 3.0f;
    if (car->carState == CZMCar::kStateCrashed) {
      // Once the car leaves the crashed state, the IsPlaying test below starts the loop again
      // without further help.
      producer->Stop();
    } else if (producer->IsPlaying() == 0) {
      producer->Play(1);
    }
    producer->frequency = rate;
    producer->frequencyNotSet = 0;
  }
}

// Starts a lane's sound only when the attribute differs from laneSound. Without that memory the
// sound would be set again in each frame spent on the same lane.
void CZMPluginCarSFX::UpdateLaneAndShield(CZMCar* car) {
  // The loop of the lane under the car; a car off the track has none.
  s32 attribute = -1;
  if (car->carState == CZMCar::kStateOnSlot && car->piece != nullptr) {
    // The cast drops the fraction, so a car at 1.9 between two lanes still counts as on lane 1.
    attribute = car->piece->GetLaneAttribute(static_cast<s32>(car->laneCoord));
  }
  struct LaneLoop {
    s32 attribute;
    u32 sound;
    u32 mode;
  };
  static constexpr LaneLoop kLoops[] = {{CZMCar::kLaneMagnetic, kMagneticLaneSound, 1},
                                        {CZMCar::kLaneBoost, kBoostLaneSound, 0},
                                        {CZMCar::kLaneSlow, kSlowLaneSound, 0}};
  bool found = false;
  for (const LaneLoop& loop : kLoops) {
    if (attribute != loop.attribute) continue;
    found = true;
    if (laneSound != loop.attribute) {
      laneSound = loop.attribute;
      PlayEventSound(kLaneAttribute, loop.sound, loop.mode);
    }
  }
  if (!found) {
    // Forgetting the lane here lets the same attribute sound again when the car next reaches it.
    laneSound = -1;
    StopProducer(kLaneAttribute);
  }
  // The shield's loop while it is up.
  CMAVOPluginSFXProducer* shield = GetProducer(kShield);
  if (shield == nullptr) return;
  if (car->shieldTimer > 0.0f) {
    // Set only when not already playing, so the loop is not restarted from its beginning while the
    // shield lasts.
    if (shield->IsPlaying() == 0) PlayEventSound(kShield, kShieldSound, 1);
  } else {
    shield->Stop();
  }
}

// Moves two producers from barrier to barrier as the car drives by. The search picks the barriers,
// hangUnder decides whether a producer may move there, and the volume then depends on how long the
// car has been fast.
void CZMPluginCarSFX::UpdatePassBarriers(CZMCar* car, f32 fraction) {
  CMAVOPluginSFXProducer* passA = GetProducer(kPassBarrierA);
  CMAVOPluginSFXProducer* passB = GetProducer(kPassBarrierB);
  if (car->carState != CZMCar::kStateOnSlot) {
    StopProducer(kPassBarrierA);
    StopProducer(kPassBarrierB);
    return;
  }
  // The nearest obstacle within reach; a new nearest makes the old one the
  // second.
  NiAVObject* carNode = car->GetNode();
  CZMPickUp* nearest = nullptr;
  CZMPickUp* second = nullptr;
  f32 best = kPassBarrierReach;
  if (carNode != nullptr && CZMPickUp::ms_classId != 0) {
    CMAVOKelInstanceIterator barriers(CZMPickUp::ms_classId, 0);
    while (CMAVOKel* object = barriers.Next()) {
      auto* barrier = static_cast<CZMPickUp*>(object);
      if (barrier->category != CZMPickUp::kObstacle || barrier->GetNode() == nullptr) continue;
      const f32 distance = (barrier->GetNode()->GetTranslate() - carNode->GetTranslate()).Length();
      // Distances met in the order 120, 40, 80 give 40 as nearest and 120 as second, because 80
      // does not beat the nearest. The comparison is strict, so a barrier at exactly 200 is out of
      // reach.
      if (distance < best) {
        best = distance;
        second = nearest;
        nearest = barrier;
      }
    }
  }
  // A producer sounds from an active barrier in another lane.
  const auto hangUnder = [car](CZMPickUp* barrier, CMAVOPluginSFXProducer* producer) {
    // A barrier that fails the test leaves the producer where it was, perhaps under an earlier
    // barrier.
    if (barrier == nullptr || producer == nullptr) return;
    if (barrier->active != 0 && barrier->holdTimer == 0.0f && barrier->laneCoord != car->laneCoord) {
      barrier->MoveToFront(producer);
    }
  };
  hangUnder(nearest, passA);
  hangUnder(second, passB);
  // One frame at or below the threshold sets the count back to 0, so the fast frames must be
  // consecutive.
  fastFrames = fraction > kFastFraction ? fastFrames + 1 : 0;
  const f32 volume = fastFrames > kFastFramesBeforeWhoosh ? fraction * passBarrierVolume : 0.0f;
  // Heard only from under a barrier, and only with some volume.
  for (CMAVOPluginSFXProducer* producer : {passA, passB}) {
    if (producer == nullptr) continue;
    producer->volume = volume;
    if (volume <= 0.0f) {
      producer->Stop();
    } else if (producer->GetParent() != owner && producer->IsPlaying() == 0) {
      producer->Play(1);
    }
  }
}

// Maps an event number to a sound: first the two tables, then the cases that need a condition or
// touch other state. The answer is 1 whether or not anything was played.
int CZMPluginCarSFX::OnEvent(CAMAVOEvent* event) {
  CZMContextGame* context = CZMContextGame::Get();
  if (context != nullptr && context->phase == CZMContextGame::StateCountdown()) return 1;
  // The type is compared before the cast below, since only a general event carries an event
  // number.
  if (Car() == nullptr || event == nullptr || event->typeId != CMAVOGeneralEvent::TypeId()) return 1;
  const s32 number = static_cast<CMAVOGeneralEvent*>(event)->eventNumber;
  // The sounds set by name, by event.
  struct EventPlay {
    // A function and not a number, because the event numbers are obtained by calls at run time and
    // so cannot stand in a constexpr table.
    s32 (*event)();
    u32 producer;
    u32 sound;
  };
  static constexpr EventPlay kEventPlays[] = {
      {CZMCar::EventCrashOut, kCrash, kCrashOutSound}, {CZMCar::EventLanding, kCrash, kLandingSound},
      {CZMCar::EventMissile, kWeapon, kMissileSound},  {CZMCar::EventBoost, kWeapon, kBoostSound},
      {CZMCar::EventSpike, kWeapon, kSpikeSound},      {CZMCar::EventJump, kJump, kJumpSound},
  };
  for (const EventPlay& play : kEventPlays) {
    if (number == play.event()) {
      PlayEventSound(play.producer, play.sound, 0);
      return 1;
    }
  }
  // The fixed sounds of the pick-ups.
  struct FixedPlay {
    s32 (*event)();
    u32 producer;
    const char* sound;
  };
  static constexpr FixedPlay kFixedPlays[] = {{CZMCar::EventPickUpDiscarded, kDiscard, kDiscardSound},
                                              {CZMCar::EventLaneLockUsed, kLaneLock, kUseLaneLockSound},
                                              {CZMCar::EventPickUpCollected, kPickUp, kPickUpSound}};
  for (const FixedPlay& play : kFixedPlays) {
    if (number == play.event()) {
      if (CMAVOPluginSFXProducer* producer = GetProducer(play.producer)) {
        producer->SetSFX(CMAVOString(play.sound), 0, 1.0f);
      }
      return 1;
    }
  }
  if (number == CZMCar::EventHitBarrier()) {
    // The only sound not restarted while it plays.
    CMAVOPluginSFXProducer* producer = GetProducer(kBarrierHit);
    if (producer != nullptr && producer->IsPlaying() == 0) PlayEventSound(kBarrierHit, kHitBarrierSound, 0);
  } else if (number == CZMCar::EventBarge()) {
    const f32 u = OSRandomUnit() * 3.0f;
    // A draw of 0.5 gives u = 1.5 and picks kBarge2. The last case takes everything from 2 up, so
    // a draw of exactly 1 would still pick a valid producer.
    const u32 which = u < 1.0f ? kBarge1 : u < 2.0f ? kBarge2 : kBarge3;
    // Play is enough here, as ScriptBargeSFX has already given these producers their names and
    // volume.
    if (CMAVOPluginSFXProducer* producer = GetProducer(which)) producer->Play(0);
  } else if (number == CZMCar::EventEngineRestart()) {
    if (CMAVOPluginSFXProducer* producer = GetProducer(kLaneSwitch)) producer->Play(0);
    // With laneSound cleared, UpdateLaneAndShield starts the sound of the present lane again, even
    // if the car has not left that lane.
    laneSound = -1;
    StopProducer(kLaneAttribute);
  } else if (number == CZMCar::EventLaneSoundStart()) {
    CMAVOPluginSFXProducer* producer = GetProducer(kSlide);
    // Only starts the sound; UpdateEngine keeps its volume in step with speed and stops it when
    // the engine revs freely.
    if (producer != nullptr && producer->IsPlaying() == 0) producer->Play(0);
  } else if (number == CZMCar::EventLaneSoundStop()) {
    StopProducer(kSlide);
  }
  return 1;
}

// ---- Script keywords ----------------------------------------------------------------------

int CZMPluginCarSFX::ScriptEngineSFX(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CZMPluginCarSFX* plugin = CurrentCarSFX(reader);
  CMAVOString engine, rumble;
  reader->ReadString(engine);
  reader->ReadComma();
  reader->ReadString(rumble);
  f32 numbers[4] = {};
  // All four numbers are read, used or not, so that the reader ends up behind the whole argument
  // list.
  for (f32& number : numbers) {
    reader->ReadComma();
    number = reader->ReadFloat();
  }
  // Only the second number is used: the rumble's gain.
  plugin->rumbleGain = numbers[1];
  const CMAVOString* names[] = {&engine, &rumble};
  const u32 which[] = {kEngine, kRumble};
  for (u32 i = 0; i < 2; ++i) {
    CMAVOPluginSFXProducer* producer = plugin->GetProducer(which[i]);
    if (producer == nullptr) continue;
    producer->TakeSFXName(*names[i]);
    producer->minRange = 10.0f;
    producer->maxRange = 70.0f;
  }
  return 1;
}

int CZMPluginCarSFX::ScriptBargeSFX(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CZMPluginCarSFX* plugin = CurrentCarSFX(reader);
  CMAVOString names[3];
  for (u32 i = 0; i < 3; ++i) {
    reader->ReadString(names[i]);
    // A comma follows the third name too, because the volume comes after it.
    reader->ReadComma();
  }
  plugin->bargeVolume = reader->ReadFloat();
  for (u32 i = 0; i < 3; ++i) {
    // Relies on kBarge1, kBarge2 and kBarge3 being consecutive values.
    CMAVOPluginSFXProducer* producer = plugin->GetProducer(kBarge1 + i);
    if (producer == nullptr) continue;
    producer->TakeSFXName(names[i]);
    producer->minRange = 1.0f;
    producer->maxRange = 256.0f;
    producer->volume = plugin->bargeVolume;
  }
  return 1;
}

int CZMPluginCarSFX::ScriptLaneSwitchSFX(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  ZMNamedSound sound;
  ZMReadNamedSound(reader, &sound);
  if (CMAVOPluginSFXProducer* producer = CurrentCarSFX(reader)->GetProducer(kLaneSwitch)) {
    producer->TakeSFXName(sound.name);
    producer->volume = sound.volume;
  }
  return 1;
}

int CZMPluginCarSFX::ScriptSlideSFX(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CZMPluginCarSFX* plugin = CurrentCarSFX(reader);
  ZMNamedSound sound;
  ZMReadNamedSound(reader, &sound);
  // Kept in the plug-in and not put on the producer, because UpdateEngine multiplies it by the
  // speed fraction in each update.
  plugin->slideVolume = sound.volume;
  if (CMAVOPluginSFXProducer* producer = plugin->GetProducer(kSlide)) producer->TakeSFXName(sound.name);
  return 1;
}

int CZMPluginCarSFX::ScriptPassBarrierSFX(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CZMPluginCarSFX* plugin = CurrentCarSFX(reader);
  ZMNamedSound sound;
  ZMReadNamedSound(reader, &sound);
  // Kept for UpdatePassBarriers, which derives the producers' volume from it in each frame.
  plugin->passBarrierVolume = sound.volume;
  for (u32 which : {u32{kPassBarrierA}, u32{kPassBarrierB}}) {
    CMAVOPluginSFXProducer* producer = plugin->GetProducer(which);
    if (producer == nullptr) continue;
    producer->TakeSFXName(sound.name);
    producer->maxRange = 50.0f;
    producer->minRange = 1.0f;
    producer->frequency = 90000;
    producer->frequencyNotSet = 0;
  }
  return 1;
}

// Reads `{ x, y, x, y ... }`, where x is the speed fraction and y the semitones. Points are
// appended, so a second graph for the same car adds to the first.
int CZMPluginCarSFX::ScriptGearGraph(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CZMPluginCarSFX* plugin = CurrentCarSFX(reader);
  CMAVOToken* token = reader->NextToken();
  if (!CarSFXIsChar(token, '{')) {
    reader->ReportError(token, kGearGraphError);
    return 1;
  }
  // Pairs until the closing brace. The block also ends at the end of the
  // script, or at a token that cannot begin a number (given back to the
  // reader); the points read before it stay.
  CMAVOToken* last = token;
  for (;;) {
    // Looked at without discarding the batch, so that the last token read
    // is still there to name at the end of the script.
    CMAVOToken* next = reader->AdvanceKeep();
    if (next == nullptr) {
      reader->ReportError(last, kGearGraphUnclosed);
      break;
    }
    if (CarSFXIsChar(next, '}')) break;
    if (!CarSFXStartsNumber(next)) {
      reader->ReportError(next, kGearGraphUnclosed);
      reader->StepBack();
      break;
    }
    // The token was only peeked at. It goes back so that ReadFloat sees the number from its start,
    // including a leading minus or parenthesis.
    reader->StepBack();
    const f32 x = reader->ReadFloat();
    reader->ReadComma();
    const f32 y = reader->ReadFloat();
    reader->ReadComma();
    plugin->AddGearPoint(x, y);
    CMAVOToken* reached = reader->GetCursor();
    if (reached == nullptr) break;
    last = reached;
  }
  return 1;
}
