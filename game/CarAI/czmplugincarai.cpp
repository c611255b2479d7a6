/*
 * Drives a computer-controlled car as a plug-in whose parent is that car. Scripts set the driver's
 * character, and Think lets one live driver decide per frame, in turn. A decision runs in a fixed
 * order: MakeContext gathers the car's state, EvaluateLanes scores the lanes, and ChooseLane,
 * SetThrottle and HandlePickUp act on the result. The lane results sit in one static object shared
 * by all drivers, so they hold only until the next evaluation. The action timer spaces out a
 * driver's actions, because each one restarts it and the later steps wait for 0.
 */
#include "game/CarAI/czmplugincarai.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackManager/czmtrackpiece.h"
#include "game/TrackObject/CZMCharge.h"
#include "game/TrackObject/CZMMine.h"
#include "game/TrackObject/CZMPickUp.h"
#include "game/TrackObject/CZMPickUpGlobalSetup.h"
#include "game/cars/zmcar.h"
#include "platform/os/OSRandom.h"

namespace {

// The cast is unchecked, so this may be used only while the object being read is a CZMPluginCarAI,
// as in the keyword handlers below.
CZMPluginCarAI* PluginCarAICurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CZMPluginCarAI*>(reader->GetCurrentObject());
}

}  // namespace

MAVO_DEFINE_CREATE(CZMPluginCarAI)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kPluginCarAIKeywords[] = {
    {"reactionTime", CZMPluginCarAI::ScriptReactionTime},
    {"confidence", CZMPluginCarAI::ScriptConfidence},
    {"actionDelay", CZMPluginCarAI::ScriptActionDelay},
    {"trackSpeedTolerance", CZMPluginCarAI::ScriptTrackSpeedTolerance},
    {"carSpeedTolerance", CZMPluginCarAI::ScriptCarSpeedTolerance},
    {"throttleFingerShake", CZMPluginCarAI::ScriptThrottleFingerShake},
    {"aggression", CZMPluginCarAI::ScriptAggression},
};
// One entry more than there are keywords, all zero until RegisterWords runs.
MAVOKelScriptMethod s_pluginCarAIMethods[std::size(kPluginCarAIKeywords) + 1] = {};

}  // namespace

void CZMPluginCarAI::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, s_pluginCarAIMethods);
}

void CZMPluginCarAI::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_pluginCarAIMethods, kPluginCarAIKeywords);
}

// The reaction time is read as a whole number, unlike the other six settings. It is used both as a
// number of frames in the look-ahead and as odds in ReactionRollFails.
int CZMPluginCarAI::ScriptReactionTime(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  PluginCarAICurrent(reader)->reactionTime = reader->ReadInt();
  return 1;
}

int CZMPluginCarAI::ScriptConfidence(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  PluginCarAICurrent(reader)->confidence = reader->ReadFloat();
  return 1;
}

int CZMPluginCarAI::ScriptActionDelay(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  PluginCarAICurrent(reader)->actionDelay = reader->ReadFloat();
  return 1;
}

int CZMPluginCarAI::ScriptTrackSpeedTolerance(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  PluginCarAICurrent(reader)->trackSpeedTolerance = reader->ReadFloat();
  return 1;
}

int CZMPluginCarAI::ScriptCarSpeedTolerance(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  PluginCarAICurrent(reader)->carSpeedTolerance = reader->ReadFloat();
  return 1;
}

int CZMPluginCarAI::ScriptThrottleFingerShake(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  PluginCarAICurrent(reader)->throttleFingerShake = reader->ReadFloat();
  return 1;
}

int CZMPluginCarAI::ScriptAggression(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  PluginCarAICurrent(reader)->aggression = reader->ReadFloat();
  return 1;
}

// ---- The turn order ------------------------------------------------------------------

namespace {

// The live drivers; each one's index is kept equal to its place here.
std::vector<CZMPluginCarAI*>& LiveDrivers() {
  // The list holds plain pointers and owns nothing, so a driver has to take itself out in its
  // destructor.
  static std::vector<CZMPluginCarAI*> drivers;
  return drivers;
}

}  // namespace

// Count and list are cleared together, because a new driver takes its index from the count and its
// place from the list. The next driver built gets index 0.
void CZMPluginCarAI::ResetDriverCount() {
  ms_driverCount = 0;
  LiveDrivers().clear();
}

CZMPluginCarAI::CZMPluginCarAI(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration), index(ms_driverCount) {
  // The index was taken before this step, so the first driver has index 0 and the count is one
  // above the highest index.
  ++ms_driverCount;
  LiveDrivers().push_back(this);
  enablestage = MAVO_PRESTAGE1;
}

CZMPluginCarAI::~CZMPluginCarAI() {
  // The test keeps the count from dropping below 0 when a driver outlives ResetDriverCount.
  if (ms_driverCount > 0) --ms_driverCount;
  std::vector<CZMPluginCarAI*>& drivers = LiveDrivers();
  const auto self = std::find(drivers.begin(), drivers.end(), this);
  // A driver that ResetDriverCount has already dropped is not in the list, so there is nobody to
  // renumber.
  if (self == drivers.end()) return;
  drivers.erase(self);
  // Every later driver moves down one, so none drops out of the turns.
  for (CZMPluginCarAI* driver : drivers) {
    // With drivers 0, 1, 2 and 3, removing 1 turns 2 into 1 and 3 into 2, which again matches the
    // remainders Think gets from the frame counter.
    if (driver->index > index) --driver->index;
  }
}

// ---- Helpers -------------------------------------------------------------------------

namespace {

// Marks a lane that must not be taken. It is compared with ==, which works because EvaluateLanes
// turns other negative scores into exactly this value.
constexpr f32 kUnusable = -1.0f;
// The longest look-ahead and stop time, in frames.
constexpr f32 kMostFrames = 600.0f;
// The answer of GetLowestSpeedLimitAhead when there is no car or no piece.
constexpr f32 kNoLimit = 10000.0f;
constexpr s32 kAttributeCount = 7;

// a / b, or 0 when the divisor is not above 0.
f32 Over(f32 a, f32 b) { return b > 0.0f ? a / b : 0.0f; }

// Cuts towards zero, so -0.4 becomes 0. Callers that want the nearest lane add 0.5 first.
s32 PluginCarAITruncated(f32 value) { return static_cast<s32>(value); }

// The lane length of the piece's type at the lane coordinate (0 without a
// type).
f32 LaneLength(CZMTrackPieceInstance* piece, f32 lane) {
  return piece->GetPiece() != nullptr ? piece->GetPiece()->GetLaneLength(lane) : 0.0f;
}

// How many pieces a walk along the lanes may cross: as many as there are.
u32 PiecesOfTrack() {
  // The count serves as a budget that ends a walk on a closed track. It is 0 when the class is not
  // registered, and a walk then stops at the first piece border.
  const CMAVOKelRegistration* registration =
      CMAVOKelRegistrationManager::Get()->GetRegistration(CZMTrackPieceInstance::ms_classId);
  return registration != nullptr ? registration->InstanceCount() : 0;
}

s32 Draw() { return OSRandom(); }

// An id of 0 matches nothing, so an unregistered class is not mistaken for a match. The object
// itself must not be null.
bool Is(CMAVOKel* object, u32 classId) { return classId != 0 && object->IsA(classId); }

}  // namespace

bool CZMPluginCarAI::ReactionRollFails(f32 dt) const {
  // The number is drawn before the time test, so a call uses up one random number whatever the
  // outcome.
  const s32 roll = Draw() % 60;
  // With no time elapsed the driver never reacts.
  if (!(dt > 0.0f)) return true;
  // A longer reaction time fails more often and a longer step less often. With reaction time 10
  // and dt 2, rolls 0 to 4 out of 60 fail. From 60 * dt upwards the roll cannot succeed.
  return static_cast<f32>(roll) < static_cast<f32>(reactionTime) / dt;
}

// ---- Look-ahead ----------------------------------------------------------------------

f32 CZMPluginCarAI::GetAverageSpeed(f32 speed, f32 aimSpeed, f32 acceleration, f32 drag, f32 frames) {
  // Steps the speed frame by frame up to the aim speed and averages it. The starting speed counts
  // twice: from 0 with aim 2, acceleration 1, no drag and 4 frames, the speeds 0, 0, 1 and 2 give
  // 0.75. A car already at its aim speed keeps its speed.
  if (speed >= aimSpeed) return speed;
  const f32 limit = std::min(frames, kMostFrames);
  f32 sum = speed;
  f32 v = speed;
  f32 n = 1.0f;
  while (n < limit) {
    sum += v;
    if (v < aimSpeed) {
      v += acceleration - drag * v * v;
      // Without this cap the last step could overshoot the aim speed and raise the average.
      if (v > aimSpeed) v = aimSpeed;
    }
    n += 1.0f;
  }
  return sum / n;
}

f32 CZMPluginCarAI::GetLowestSpeedLimitAhead(CZMCar* car, CZMTrackPieceInstance* piece, f32 lane, f32 fraction,
                                             f32 distance) {
  if (car == nullptr || piece == nullptr) return kNoLimit;
  // Walks the distance in six equal steps and keeps the smallest limit met at the start, after
  // each step and at the start of each piece entered. A distance of 60 is sampled every 10.
  f32 low = car->GetSpeedLimitAt(piece, lane, fraction);
  if (!std::isfinite(distance)) distance = 0.0f;
  const f32 step = distance / 6.0f;
  u32 crossings = PiecesOfTrack();
  for (s32 sample = 0; sample < 6; ++sample) {
    f32 rem = step;
    // The rest of a step carries over to the next piece, so a step may cross several short pieces.
    while (rem > LaneLength(piece, lane) * (1.0f - fraction)) {
      CZMTrackPieceInstance* next = piece->GetNextInstance(PluginCarAITruncated(lane));
      // An open end, or as many pieces crossed as the track holds: the
      // lowest limit found so far.
      if (next == nullptr || crossings == 0) return low;
      --crossings;
      rem -= LaneLength(piece, lane) * (1.0f - fraction);
      // The target is given for a whole lane, so the part between lanes is added back: at 1.25,
      // with lane 1 leading to lane 2, the walk goes on at 2.25.
      lane = static_cast<f32>(piece->GetLaneTarget(PluginCarAITruncated(lane))) +
             (lane - static_cast<f32>(PluginCarAITruncated(lane)));
      piece = next;
      fraction = 0.0f;
      low = std::min(low, car->GetSpeedLimitAt(piece, lane, fraction));
    }
    const f32 length = LaneLength(piece, lane);
    // A lane of length 0 leaves the fraction alone, which avoids a division by 0.
    if (length > 0.0f) fraction += rem / length;
    low = std::min(low, car->GetSpeedLimitAt(piece, lane, fraction));
  }
  return low;
}

s32 CZMPluginCarAI::GetDominantLaneAttribute(CZMTrackPieceInstance* piece, s32 lane, f32 fraction, f32 distance) {
  if (piece == nullptr) return CZMCar::kLaneEnd;
  // Adds up the length covered by each attribute and answers the longest, so 3 units of one and 5
  // of another give the second. A lane end found anywhere in the stretch overrides the totals.
  f32 totals[kAttributeCount] = {};
  const auto count = [&totals](s32 attribute, f32 length) {
    if (attribute >= 0 && attribute < kAttributeCount) totals[attribute] += length;
  };
  if (!std::isfinite(distance)) distance = 0.0f;
  if (distance < 0.0f) {
    f32 laneCoord = static_cast<f32>(lane);
    CZMTrackPieceInstance* at = piece;
    // A negative distance looks behind: the start is moved back by that much, and the same stretch
    // is then walked forwards.
    piece->MoveAlongLane(&at, &fraction, &laneCoord, distance);
    if (at == nullptr) return CZMCar::kLaneEnd;
    piece = at;
    lane = PluginCarAITruncated(laneCoord);
    distance = -distance;
  }
  u32 crossings = PiecesOfTrack();
  while (distance > LaneLength(piece, static_cast<f32>(lane)) * (1.0f - fraction)) {
    const s32 attribute = piece->GetLaneAttribute(lane);
    if (attribute == CZMCar::kLaneEnd) return CZMCar::kLaneEnd;
    const f32 left = LaneLength(piece, static_cast<f32>(lane)) * (1.0f - fraction);
    count(attribute, left);
    distance -= left;
    CZMTrackPieceInstance* next = piece->GetNextInstance(lane);
    if (next == nullptr) return CZMCar::kLaneEnd;
    // As many pieces crossed as the track holds: the stretch ends here.
    if (crossings == 0) break;
    --crossings;
    lane = piece->GetLaneTarget(lane);
    piece = next;
    fraction = 0.0f;
  }
  const s32 attribute = piece->GetLaneAttribute(lane);
  if (attribute == CZMCar::kLaneEnd) return CZMCar::kLaneEnd;
  count(attribute, distance);
  s32 best = 0;
  for (s32 value = 1; value < kAttributeCount; ++value) {
    // The strict comparison gives a tie to the lower attribute value, and an empty stretch answers
    // 0.
    if (totals[value] > totals[best]) best = value;
  }
  return best;
}

// ---- The think context ---------------------------------------------------------------

f32 CZMPluginCarAI::GetEffectiveConfidence(CZMCar* car) const {
  const ZMCarHooks::Race& race = ZMGetCarHooks().race;
  // The hook may be unset. The count is then 0, and the handicap stays 0 instead of dividing by 0.
  const u32 cars = race.rankedCarCount != nullptr ? race.rankedCarCount() : 0;
  f32 handicap = 0.0f;
  if (cars > 0) {
    handicap =
        CZMPickUpGlobalSetup::raceHandicapFactor * static_cast<f32>(car->handicapPlaces) / static_cast<f32>(cars);
  }
  // With confidence 0.8, factor 0.5 and 2 handicap places among 4 cars, the handicap is 0.25 and
  // the result is 0.6.
  const f32 effective = confidence * (1.0f - handicap);
  // A confidence of 0 would make the look-ahead endless.
  return effective > 0.01f ? effective : 0.01f;
}

bool CZMPluginCarAI::MakeContext(CZMCar* car, f32 dt, Context* context) const {
  // On false the context may be partly filled, so the caller must drop it.
  CZMTrackPieceInstance* piece = car->piece;
  if (piece == nullptr || piece->GetPiece() == nullptr) return false;
  Context& c = *context;
  c.car = car;
  c.piece = piece;
  c.fraction = car->fraction;
  c.dt = dt;
  c.confidence = GetEffectiveConfidence(car);
  c.carLength = car->GetLength();
  // Lower confidence makes the driver look further ahead. With dt 4, reaction time 10, action
  // delay 6 and confidence 0.8 this is 4 + 16 / 0.8 = 24 frames.
  const f32 lookAhead = std::min(dt, 4.0f) + (static_cast<f32>(reactionTime) + actionDelay) / c.confidence;
  c.lookAhead = std::isfinite(lookAhead) ? std::clamp(lookAhead, 0.0f, kMostFrames) : kMostFrames;
  const f32 boostFactor = CZMPickUpGlobalSetup::boostSpeedFactor;
  c.speedCap = car->topSpeed * (car->boostTimer != 0 ? boostFactor : 1.0f);
  c.aimSpeed = c.speedCap * carSpeedTolerance;
  c.boostCap = c.speedCap * boostFactor;
  // Rounds to the nearest lane, so 1.6 becomes 2. Because the cut would turn a slightly negative
  // sum into lane 0, the sum's sign is tested separately below.
  c.currentLane = PluginCarAITruncated(car->laneCoord + 0.5f);
  c.averageSpeed =
      GetAverageSpeed(car->speed, c.aimSpeed, car->handling[CZMCar::kAcceleration] - car->handling[CZMCar::kDragC],
                      car->handling[CZMCar::kDrag], c.lookAhead);
  c.laneCount = piece->GetPiece()->GetNumberOfLanes();
  // A lane outside the piece's lanes would index past the lane results.
  if (!(car->laneCoord + 0.5f >= 0.0f) || c.currentLane >= c.laneCount) return false;
  return c.laneCount > 0;
}

// ---- The lane evaluation -------------------------------------------------------------

CZMPluginCarAI::Lanes& CZMPluginCarAI::GetLanes() {
  // One object serves all drivers and keeps its storage between turns. What it holds belongs to
  // the driver that last called EvaluateLanes.
  static Lanes lanes;
  return lanes;
}

void CZMPluginCarAI::Lanes::Reset(s32 count, f32 boostCap) {
  const auto n = static_cast<std::size_t>(std::max(count, 0));
  score.assign(n, 0.0f);
  fire.assign(n, 0);
  use.assign(n, 0);
  barge.assign(n, 0);
  // The target speed starts at the highest value, so a lane with nothing in the way puts no limit
  // on the throttle.
  target.assign(n, boostCap);
  shieldWish = false;
}

s32 CZMPluginCarAI::EvaluateLanes(const Context& context) {
  Lanes& lanes = GetLanes();
  lanes.Reset(context.laneCount, context.boostCap);
  if (context.laneCount == 1) lanes.use[0] = 1;
  // This is a copy handed on by pointer: a slow or boost lane changes it for the lanes with higher
  // numbers, so the order of the loop matters.
  f32 averageSpeed = context.averageSpeed;
  const f32 t0 = Over(context.piece->GetTrackDistanceAhead(context.currentLane, context.fraction, 0.0f), averageSpeed);
  s32 best = -1;
  for (s32 lane = 0; lane < context.laneCount; ++lane) {
    if (!EvaluateLane(context, lane, &averageSpeed, t0)) continue;
    f32& score = lanes.score[std::size_t(lane)];
    // A score that is not a number would upset the comparisons below, and one such as -37 would
    // pass as usable in ChooseLane, so both become -1.
    if (!std::isfinite(score) || (score < 0.0f && score != kUnusable)) score = kUnusable;
    // A tie keeps the lower lane. The first lane gets in even with an unusable score, so
    // ChooseLane tests the score of the best lane as well as the index.
    if (best < 0 || score > lanes.score[std::size_t(best)]) best = lane;
  }
  return best;
}

// Answers false when the lane is ruled out, with its score already set to kUnusable. The steps
// build on each other: later ones use the speed, score and target left by earlier ones.
bool CZMPluginCarAI::EvaluateLane(const Context& context, s32 i, f32* averageSpeed, f32 t0) {
  Lanes& lanes = GetLanes();
  const auto at = std::size_t(i);
  f32& score = lanes.score[at];
  f32& target = lanes.target[at];
  CZMCar* car = context.car;
  CZMTrackPieceInstance* piece = context.piece;
  const f32 fraction = context.fraction;
  const f32 T = context.lookAhead;
  const f32 carSpeed = car->speed;
  const s32 kind = noticedPickUp;
  const f32 shield = car->shieldTimer;
  const f32 boostFactor = CZMPickUpGlobalSetup::boostSpeedFactor;

  // 1. A spike dropped now and then, or onto a lane lock behind.
  if (kind == 4) {
    const bool now = Draw() % 1000 == 1;
    if (now || GetDominantLaneAttribute(piece, i, fraction, -1.0f) == CZMCar::kLaneLock) lanes.use[at] = 1;
  }
  // 2. The lane's speed.
  const s32 d = std::abs(context.currentLane - i);
  // Another lane is judged by the mean of present and average speed, since the change starts at
  // the present speed: 10 and 14 give 12.
  f32 v = d != 0 ? (carSpeed + *averageSpeed) / 2.0f : *averageSpeed;
  // 3. An end ahead within reach.
  const s32 attribute = GetDominantLaneAttribute(piece, i, fraction, v * T);
  if (attribute == CZMCar::kLaneEnd) {
    score = kUnusable;
    return false;
  }
  // 4. The lane's pace; a slow or boost stretch changes the average speed
  // for the lanes after it too.
  f32 pace = std::max(*averageSpeed, target);
  switch (attribute) {
    case CZMCar::kLaneSlow:
      // A slow stretch halves the speed used for distances and the pace used for times, on top of
      // the fixed loss of points.
      v /= 2.0f;
      pace /= 2.0f;
      *averageSpeed /= 2.0f;
      score -= 150.0f;
      break;
    case CZMCar::kLaneBoost:
      *averageSpeed *= boostFactor;
      lanes.use[at] = 1;
      v = pace = context.boostCap;
      score += 250.0f;
      break;
    case CZMCar::kLaneLock:
      score -= 150.0f;
      break;
    case CZMCar::kLaneMagnetic:
      score += 500.0f;
      lanes.use[at] = 1;
      break;
    default:
      break;
  }
  // 5. Staying on the lane is worth most.
  score += 1000.0f - 25.0f * static_cast<f32>(d);
  // 6. Distances and times.
  const f32 drag = car->handling[CZMCar::kDrag];
  const f32 dragC = car->handling[CZMCar::kDragC];
  // The speed lost per frame when coasting. At speed 20 with drag 0.01 and constant part 1 it is
  // 5, which gives 4 frames to stop and a stopping distance of 20 / 2 * 4 = 40.
  const f32 slowing = drag * v * v + dragC;
  // A car without drag never coasts to a stop: at most the longest time.
  const f32 s = v > 0.0f ? (slowing > 0.0f ? std::min(v / slowing, kMostFrames) : kMostFrames) : 0.0f;
  const f32 c = Over(carSpeed, car->handling[CZMCar::kLaneChangeSpeed]);
  const f32 r = T * carSpeed;
  const f32 n = static_cast<f32>(d) * (r + c);
  // The room wanted to the object ahead. At car speed 20, lane-change speed 5, look-ahead 6, car
  // length 4 and one lane over, c is 4, r is 120, n is 124 and the sum is 252.
  const f32 S = context.carLength + n + c + r;
  const f32 B = v / 2.0f * s;
  const f32 search = v * (s + T) + n;

  // 7. The nearest object ahead.
  f32 D = 0.0f;
  CZMTrackObject* object = CZMTrackObject::FindAhead(car, piece, i, &D, CZMTrackObject::ms_classId, fraction, search);
  if (object != nullptr) {
    CZMCar* other = Is(object, CZMCar::ms_classId) ? static_cast<CZMCar*>(object) : nullptr;
    CZMPickUp* pickUp = Is(object, CZMPickUp::ms_classId) ? static_cast<CZMPickUp*>(object) : nullptr;
    CZMMine* mine = Is(object, CZMMine::ms_classId) ? static_cast<CZMMine*>(object) : nullptr;
    CZMCharge* charge = Is(object, CZMCharge::ms_classId) ? static_cast<CZMCharge*>(object) : nullptr;
    // A pick-up that is absent now still counts when it changes before the car gets there: at
    // distance 60 and speed 20 the car needs 3 frames, so a change due in 2 counts.
    const bool present = pickUp != nullptr &&
                         (pickUp->IsPresent() || (pickUp->timeToChange != 0.0f && pickUp->timeToChange < Over(D, v)));
    const bool obstacle = pickUp != nullptr && pickUp->category == CZMPickUp::kObstacle;
    const bool blocking = (present && obstacle) || (mine != nullptr && mine->IsArmed() && !mine->IsSpent());
    const bool fixed = pickUp != nullptr && pickUp->collapsible == 0;
    const bool flying = charge != nullptr && charge->finished == 0;
    const bool unshielded = other != nullptr && other->shieldTimer <= 0.0f;

    // 8. Decide.
    if (unshielded && kind == 1 && D > context.carLength) {
      lanes.fire[at] = 1;
      score += aggression;
    }
    if (d == 1 && D <= context.carLength && unshielded && car->GetMeterSteps() != 0) {
      // A barge needs a neighbouring lane, an unshielded car within one car length and some meter.
      // The coin toss keeps drivers from trying it at each chance.
      if ((Draw() & 1) == 0) lanes.barge[at] = 1;
      score += aggression;
    } else if (blocking && !fixed && shield - 40.0f > Over(D, v)) {
      // The shield outlasts the approach by more than 40 frames, so the car may drive through and
      // the lane loses only a little. With S 100 and D 50 the loss is (2 + 1) * 25 = 75.
      score -= (Over(S, D) + 1.0f) * 25.0f;
    } else if (other != nullptr || blocking || flying) {
      const f32 vo = other != nullptr ? other->speed : (flying ? charge->speed : 0.0f);
      const f32 w = v - vo;
      // The distance closed during the look-ahead: at speed 20 behind a car doing 15, with a
      // look-ahead of 6, it is 30.
      const f32 e = std::max(T * w, 0.0f);
      // Goes on only when the car is closing in and the object is nearer than the wanted room plus
      // closing and stopping distance. The closing speed is above 0 from here on, so the division
      // further down is sound.
      if (!(D >= S + e + B || w <= 0.0f)) {
        score -= (Over(S, D) + 1.0f) * 25.0f;
        if (!fixed && D < S) lanes.shieldWish = true;
        if (D < S || D < B) {
          const auto stopRule = [&] {
            // Slows for an object that cannot be fired away. Distance 12 with look-ahead 6 gives a
            // target of 1.
            if (D < B && D < c) target = Over(D, 2.0f * T);
          };
          if (!(shield >= 40.0f && !fixed)) {
            if (kind == 1) {
              if ((obstacle && !fixed) || other != nullptr) {
                lanes.fire[at] = 1;
                if (other != nullptr) score += aggression;
              } else {
                stopRule();
              }
            } else if (other != nullptr) {
              // Behind another car the driver matches its speed instead of stopping.
              target = vo;
            } else {
              stopRule();
            }
          }
          score -= (Over(S, D) + 1.0f) * 50.0f;
        }
        const f32 gap = std::max(D - e, 0.0f);
        if (gap / w <= T + s || D < S) {
          // Aims to arrive behind the object. With object speed 15, look-ahead 6 and distance 30
          // the target is (90 + 30) / 12 = 10.
          target = Over(vo * T + D, 2.0f * T);
          if (d != 0) {
            // The object is too close for the car to swing in behind it, so the lane is ruled out.
            if (D <= c * static_cast<f32>(d) + 1.0f) {
              score = kUnusable;
              return false;
            }
          } else {
            if (obstacle && !fixed) lanes.fire[at] = 1;
            if (other != nullptr) {
              v /= 2.0f;
            } else {
              v = 0.0f;
              // A standing car with a fixed object in front gains nothing on its lane. Ruling the
              // lane out lets ChooseLane look for another.
              if (car->throttle == 0.0f) {
                score = kUnusable;
                return false;
              }
              // Replaces all points gathered so far, so a nearer obstacle leaves the current lane
              // with a lower score.
              score = D;
            }
          }
        } else {
          v = vo;
        }
      }
    } else if (present) {
      // What is left after the lane change. At 0 or below, the car would pass the pick-up before
      // reaching its lane, so it earns nothing.
      D -= n;
      if (D > 0.0f) {
        if (pickUp->category == CZMPickUp::kRamp) {
          // A ramp is welcome only above half the top speed; below that it costs as much as it
          // would have earned.
          score += carSpeed > car->topSpeed / 2.0f ? 250.0f : -250.0f;
        } else {
          // The lower bound keeps the bonus from growing beyond its base. With base 500, car
          // length 4 and distance 20 it is 100, less the cost of the change.
          D = std::max(D, context.carLength);
          f32 base = kind == 0 ? 500.0f : 100.0f;
          if (i == context.currentLane) {
            if (kind == 5) {
              base += 50.0f;
              // A pick-up lies ahead on the current lane while one is still held, so HandlePickUp
              // is told that the held one may go now.
              lanes.shieldWish = true;
            } else if (kind == 4) {
              base += 50.0f;
              lanes.use[std::size_t(context.currentLane)] = 1;
            }
          }
          score += Over(base * context.carLength, D) - n;
        }
      }
    } else if (obstacle && shield < 40.0f) {
      // The obstacle is neither there now nor due before the car arrives, so it costs little.
      score -= Over(S, D) * 25.0f;
    }
  }

  // 9. The speed limit ahead and the pace towards the line.
  const f32 limit = GetLowestSpeedLimitAhead(car, piece, static_cast<f32>(i), fraction, s + 2.0f * v * T);
  // The speed limit can only lower the target, so a stop or follow speed set above stays in force.
  target = std::min(target, trackSpeedTolerance * limit);
  if (target < carSpeed) score -= carSpeed - 10.0f * target;
  // Rewards the time saved against the current lane's plain estimate: 30 frames there and 25 here
  // add 10 points.
  score += 2.0f * (t0 - Over(piece->GetTrackDistanceAhead(i, fraction, s + 2.0f * carSpeed * T), pace));

  // 10. The nearest object behind.
  f32 behindDistance = 0.0f;
  CZMTrackObject* behind =
      CZMTrackObject::FindBehind(car, piece, i, &behindDistance, CZMTrackObject::ms_classId, fraction, 100.0f);
  if (behind != nullptr) {
    CZMCar* other = Is(behind, CZMCar::ms_classId) ? static_cast<CZMCar*>(behind) : nullptr;
    // A car behind always counts. The tests below admit a charge only until it is finished, a mine
    // only while armed and unspent, and an obstacle only while present.
    bool counts = other != nullptr;
    if (Is(behind, CZMCharge::ms_classId)) counts = static_cast<CZMCharge*>(behind)->finished == 0;
    if (Is(behind, CZMMine::ms_classId)) {
      auto* mine = static_cast<CZMMine*>(behind);
      counts = mine->IsArmed() && !mine->IsSpent();
    }
    if (Is(behind, CZMPickUp::ms_classId)) {
      auto* pickUp = static_cast<CZMPickUp*>(behind);
      counts = pickUp->category == CZMPickUp::kObstacle && pickUp->IsPresent();
    }
    if (counts) {
      const bool unshielded = other != nullptr && other->shieldTimer <= 0.0f;
      if (other != nullptr) {
        lanes.shieldWish = true;
        // The follower would reach this spot within the spike time, so a held kind 4 is worth
        // using now.
        if (unshielded && Over(behindDistance, other->speed) < CZMPickUpGlobalSetup::spikeTime && kind == 4) {
          lanes.use[at] = 1;
        }
      }
      if (d == 1 && behindDistance <= 1.5f * context.carLength) {
        if (unshielded && car->GetMeterSteps() != 0) {
          if ((Draw() & 1) == 0) lanes.barge[at] = 1;
        } else {
          // A score of 0 is still usable, unlike kUnusable, so this lane remains a last resort.
          score = 0.0f;
        }
      }
    }
  }
  return true;
}

// ---- Lane choice, throttle and pick-up -----------------------------------------------

bool CZMPluginCarAI::ChooseLane(CZMCar* car, s32 currentLane, s32 laneCount, s32 best) {
  // Answers whether the driver is blocked, which makes SetThrottle cut the throttle. EvaluateLanes
  // must have run for the same car just before, since the scores come from the shared object.
  const Lanes& lanes = GetLanes();
  const auto score = [&lanes](s32 lane) { return lanes.score[std::size_t(lane)]; };
  bool blocked = best < 0 || score(best) == kUnusable;
  if (best == car->wantedLane) return blocked;
  // A standing car stays on its wanted lane as long as that lane is usable, whatever the best one
  // is.
  if (car->throttle <= 0.0f && car->wantedLane >= 0 && car->wantedLane < laneCount && score(car->wantedLane) >= 0.0f) {
    return blocked;
  }
  if (blocked) return blocked;
  if (car->laneLockTimer > 0.0f ||
      (car->piece != nullptr && car->piece->GetLaneAttribute(currentLane) == CZMCar::kLaneLock)) {
    // A locked car cannot change lanes, so only its own lane decides whether it is blocked.
    return score(currentLane) == kUnusable;
  }
  // The car moves one lane at a time: from lane 0 with best lane 2 it tries lane 1. Think decides
  // only while the car is on its wanted lane, so the best lane differs from the current one here.
  const s32 direction = best > currentLane ? 1 : -1;
  const s32 first = currentLane + direction;
  s32 taken = -1;
  if (first >= 0 && first < laneCount && score(first) != kUnusable &&
      (score(first) >= score(currentLane) || score(currentLane) == kUnusable)) {
    taken = first;
  } else {
    // The way to the best lane is closed or worse than staying, so the neighbour on the other side
    // is tried, but it must score strictly higher.
    const s32 second = currentLane - direction;
    if (second >= 0 && second < laneCount && score(second) > score(currentLane)) taken = second;
    blocked = score(currentLane) == kUnusable;
  }
  if (taken >= 0) {
    car->wantedLane = taken;
    // With a delay above 0, SetThrottle and HandlePickUp return early in this same turn.
    actionTimer = actionDelay;
    if (lanes.barge[std::size_t(taken)] != 0) {
      // A second coin toss, so about half of the flagged barges are asked for. The extra delay
      // applies either way.
      if ((Draw() & 1) == 0) car->SetBargeRequest(1);
      actionTimer += actionDelay;
    }
  }
  return blocked;
}

void CZMPluginCarAI::SetThrottle(CZMCar* car, bool blocked, s32 currentLane, f32 aimSpeed, f32 speedCap) {
  if (actionTimer != 0.0f) return;
  if (blocked && car->throttle != 0.0f) {
    // Cutting the throttle restarts the timer, so pick-ups wait as well.
    car->throttle = 0.0f;
    actionTimer = actionDelay;
    return;
  }
  const Lanes& lanes = GetLanes();
  f32 target = lanes.target[std::size_t(currentLane)];
  const s32 wanted = car->wantedLane;
  if (wanted >= 0 && std::size_t(wanted) < lanes.target.size())
    target = std::min(target, lanes.target[std::size_t(wanted)]);
  target = std::min(target, aimSpeed);
  // The doubled target makes up for the slow lane, and the result is still clamped to full
  // throttle below.
  if (car->piece != nullptr && car->piece->GetLaneAttribute(currentLane) == CZMCar::kLaneSlow) target *= 2.0f;
  f32 throttle = Over(target, speedCap);
  // The draw gives -50 to 49, so a shake of 0.1 moves the throttle by about 0.05 at most. A target
  // of 12 with speed cap 20 starts from 0.6.
  throttle += throttleFingerShake * static_cast<f32>(Draw() % 100 - 50) / 100.0f;
  throttle = std::clamp(throttle, 0.0f, 1.0f);
  // An unchanged throttle leaves the timer at 0, so HandlePickUp can still act in this turn.
  if (throttle != car->throttle) {
    car->throttle = throttle;
    actionTimer = actionDelay;
  }
}

void CZMPluginCarAI::HandlePickUp(const Context& context) {
  if (actionTimer != 0.0f) return;
  CZMCar* car = context.car;
  // The driver acts on what it has noticed, which lags behind what the car holds. Noticing takes a
  // passed reaction roll and then a wait: reaction time 10 and action delay 6 give 26.
  if (noticedPickUp != car->heldPickUp) {
    if (!ReactionRollFails(context.dt)) {
      actionTimer = 2.0f * static_cast<f32>(reactionTime) + actionDelay;
      noticedPickUp = car->heldPickUp;
    }
    return;
  }
  const Lanes& lanes = GetLanes();
  const auto lane = std::size_t(context.currentLane);
  bool done = false;
  switch (noticedPickUp) {
    case 1:
      if (lanes.fire[lane] != 0) {
        car->UsePickUp(1);
        // Without a target to fire at, kind 1 is used the other way only by a car at race position
        // 0 with its throttle closed.
        done = true;
      } else if (lanes.use[lane] != 0 && car->GetRacePosition() == 0 && car->throttle == 0.0f) {
        car->UsePickUp(-1);
        done = true;
      }
      break;
    case 2:
      if (!ReactionRollFails(context.dt)) {
        car->UsePickUp(0);
        done = true;
      }
      break;
    case 3:
      // The boost waits for a lane without a lowered target and for limits that allow the boosted
      // speed over the whole boost: boost cap 15 and boost time 60 look 900 ahead.
      if (lanes.target[lane] >= context.boostCap && car->boostTimer == 0 &&
          trackSpeedTolerance * GetLowestSpeedLimitAhead(car, context.piece, car->laneCoord, context.fraction,
                                                         context.boostCap * CZMPickUpGlobalSetup::boostTime) >=
              context.boostCap) {
        car->UsePickUp(0);
        done = true;
      }
      break;
    case 4:
      if (lanes.use[lane] != 0 && !ReactionRollFails(context.dt)) {
        car->UsePickUp(0);
        done = true;
      }
      break;
    case 5:
      if (lanes.shieldWish && car->shieldTimer <= 0.0f) {
        car->UsePickUp(0);
        done = true;
      }
      break;
    case 6:
      // Kind 6 is got rid of as soon as it is noticed, with no condition on the lane.
      car->DumpPickUp();
      done = true;
      break;
    default:
      break;
  }
  if (done) {
    // Clearing this makes the driver notice afresh whatever the car holds next.
    noticedPickUp = 0;
    actionTimer = actionDelay;
  }
}

// ---- The think -----------------------------------------------------------------------

int CZMPluginCarAI::Think(u32 phase) {
  // The cast comes before the class check, so nothing but the check itself may touch the car until
  // it has passed.
  auto* car = static_cast<CZMCar*>(GetParent());
  if (car == nullptr || !Is(car, CZMCar::ms_classId)) return MAVO_STAGE_CONTINUE;
  const ZMCarHooks::Race& race = ZMGetCarHooks().race;
  const auto isPhase = [phase](u32 (*getter)()) { return getter != nullptr && getter() == phase; };
  // 1. The start delay, re-armed while idle.
  if (phase == CMAVOKel::StateIdB()) {
    // Gives 150 to 209, so the drivers do not all start at the same moment.
    actionTimer = 150.0f + static_cast<f32>(Draw() % 60);
    return MAVO_STAGE_CONTINUE;
  }
  // 2. Nothing runs down during the preview.
  if (isPhase(race.previewPhase)) return MAVO_STAGE_CONTINUE;
  // 3. One driver per frame, in turn.
  const u32 count = ms_driverCount;
  CMAVONDLInterface* ndl = CMAVONDLInterface::Get();
  // With 4 drivers, index 1 thinks in frames 1, 5, 9 and so on. The test for 0 comes first because
  // the remainder would otherwise divide by 0.
  if (count == 0 || ndl->frameCounter % count != index) return MAVO_STAGE_CONTINUE;
  // Covers the frames since this driver's last turn: a step of 1 with 4 drivers gives 4.
  const f32 dt = ndl->scaledFrameSteps * static_cast<f32>(count);
  // 4. How long the car has stood with no throttle.
  if (car->throttle > 0.0f) {
    stoppedTime = 0.0f;
  } else if (car->carState == CZMCar::kStateOnSlot) {
    // Counted before the timer can end the turn, so standing time also grows while the driver
    // waits.
    stoppedTime += dt;
  }
  // 5. The action timer.
  if (actionTimer > 0.0f) {
    // A timer of 5 with dt 4 drops to 1 and ends the turn. The next turn sets it to 0 and goes on
    // to decide.
    if (actionTimer > dt) {
      actionTimer -= dt;
      return MAVO_STAGE_CONTINUE;
    }
    actionTimer = 0.0f;
  }
  // 6. Decisions only in the countdown and the race.
  if (!isPhase(race.racingPhase) && !isPhase(race.countdownPhase)) return MAVO_STAGE_CONTINUE;
  // 7. Unstick a car that has stood too long.
  if (stoppedTime >= 5.0f) {
    car->throttle = 1.0f;
    // The running timer keeps SetThrottle and HandlePickUp from undoing the full throttle this
    // turn, while a lane change remains possible.
    actionTimer = 2.0f;
  }
  // 8. Not during a lane change, nor off the slot.
  if (static_cast<f32>(car->wantedLane) != car->laneCoord || car->carState != CZMCar::kStateOnSlot) {
    return MAVO_STAGE_CONTINUE;
  }
  // 9. The driver does not react this time.
  if (ReactionRollFails(dt)) return MAVO_STAGE_CONTINUE;
  // 10. The think context; no decision on a lane the piece does not have.
  Context context;
  if (!MakeContext(car, dt, &context)) return MAVO_STAGE_CONTINUE;
  // ChooseLane uses the wanted lane as an index into the scores, and the car may have entered a
  // piece with fewer lanes.
  if (car->wantedLane < 0 || car->wantedLane >= context.laneCount) return MAVO_STAGE_CONTINUE;
  // 11 .. 14.
  const s32 best = EvaluateLanes(context);
  const bool blocked = ChooseLane(car, context.currentLane, context.laneCount, best);
  SetThrottle(car, blocked, context.currentLane, context.aimSpeed, context.speedCap);
  HandlePickUp(context);
  return MAVO_STAGE_CONTINUE;
}
