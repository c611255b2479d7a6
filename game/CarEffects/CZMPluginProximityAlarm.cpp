/*
 * Warns a human driver of cars closing in from behind with three signs, one for the same lane and
 * one for each side. The script's tif line leads through ReadTif to Build, which makes the three
 * nodes and a holder for each. Each frame PreStage1 fetches the holders, attaches the signs if
 * that is still to be done, and asks FindCarsBehind for the nearest follower per side. That
 * distance decides whether a sign shows and how strongly. Nodes, holders, names and distances are
 * all matched by the same sign index.
 */
#include "game/CarEffects/CZMPluginProximityAlarm.h"

#include <iterator>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiBillboardNode.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiTriShape.h"
#include "engine/Game/mavokelgame.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/CarEffects/ZMCarEffect.h"
#include "game/Race/ZMContextGame.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/cars/zmcar.h"

namespace {

// The order is middle, left, right. It has to agree with kAlarmNames, with the node list in Build
// and with the values Node tests for, or a sign would light up for the wrong side.
constexpr NiPoint3 kAlarmCorners[CZMPluginProximityAlarm::kSigns][4] = {
    {{-0.5f, 2.0f, 0.0f}, {0.5f, 2.0f, 0.0f}, {0.5f, 3.0f, 0.0f}, {-0.5f, 3.0f, 0.0f}},
    {{-3.0f, 2.0f, 0.0f}, {-2.0f, 2.0f, 0.0f}, {-2.0f, 3.0f, 0.0f}, {-3.0f, 3.0f, 0.0f}},
    {{2.0f, 2.0f, 0.0f}, {3.0f, 2.0f, 0.0f}, {3.0f, 3.0f, 0.0f}, {2.0f, 3.0f, 0.0f}},
};
constexpr const char* kAlarmNames[CZMPluginProximityAlarm::kSigns] = {"Car Proximity Alarm M", "Car Proximity Alarm L",
                                                                      "Car Proximity Alarm R"};

constexpr MAVOScriptKeyword kAlarmKeywords[] = {
    {"tif", CZMPluginProximityAlarm::ReadTif},
};
MAVOKelScriptMethod s_alarmMethods[std::size(kAlarmKeywords) + 1] = {};

}  // namespace

MAVO_DEFINE_CREATE(CZMPluginProximityAlarm)

void CZMPluginProximityAlarm::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, s_alarmMethods);
}

void CZMPluginProximityAlarm::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_alarmMethods, kAlarmKeywords);
}

CZMPluginProximityAlarm::CZMPluginProximityAlarm(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
}

CZMPluginProximityAlarm::~CZMPluginProximityAlarm() {
  for (u32 sign = 0; sign < kSigns; ++sign) ZMDetachEffectNode(Node(sign));
}

// Returns a borrowed pointer, null for an unknown index or a sign not built yet; the references
// stay in the three members.
NiNode* CZMPluginProximityAlarm::Node(u32 sign) const {
  return sign == kSame ? nodeM : sign == kLower ? nodeL : sign == kHigher ? nodeR : nullptr;
}

void CZMPluginProximityAlarm::Build(const char* const textureNames[kSigns]) {
  NiRefPtr<NiNode>* nodes[kSigns] = {&nodeM, &nodeL, &nodeR};
  for (u32 sign = 0; sign < kSigns; ++sign) {
    NiRefPtr<NiTriShape> shape = ZMMakeEffectQuad(kAlarmCorners[sign], false, textureNames[sign]);
    NiRefPtr<NiBillboardNode> billboard = MAVO_NEW NiBillboardNode;
    billboard->SetMode(NiBillboardNode::RIGID_FACE_CAMERA);
    billboard->AddChild(shape);
    // On a repeated tif line the earlier node must leave its parent before its pointer is
    // replaced.
    ZMDetachEffectNode(*nodes[sign]);
    *nodes[sign] = MAVO_NEW NiNode;
    (*nodes[sign])->AddChild(billboard);
    ZMAddEffectProperties(*nodes[sign], NiColor(1.0f, 1.0f, 1.0f), 1.0f, NiAlphaProperty::ALPHA_ONE,
                          NiAlphaProperty::TEST_ALWAYS);
  }
  for (u32 sign = 0; sign < kSigns; ++sign) ZMShowEffectNode(Node(sign), false, false);
  for (u32 sign = 0; sign < kSigns; ++sign) ZMMakeCulledHolder(this);
}

int CZMPluginProximityAlarm::ReadTif(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString names[kSigns];
  // All three names are needed; if reading them fails, no sign is built and Holders keeps
  // answering false.
  if (!ZMReadEffectNames(reader, names, kSigns)) return 1;
  const char* const textures[kSigns] = {names[0].c_str(), names[1].c_str(), names[2].c_str()};
  static_cast<CZMPluginProximityAlarm*>(reader->GetCurrentObject())->Build(textures);
  return 1;
}

// Pairs the first three children with the signs by position, so a child of another class among
// them makes this fail. On false the array may be partly filled and must not be used.
bool CZMPluginProximityAlarm::Holders(CMAVOKelGame* holders[kSigns]) {
  CMAVOKel* child = First();
  for (u32 sign = 0; sign < kSigns; ++sign) {
    if (child == nullptr || !child->IsA(CMAVOKelGame::ms_classId) || Node(sign) == nullptr) return false;
    holders[sign] = static_cast<CMAVOKelGame*>(child);
    child = child->GetNextSibling();
  }
  return true;
}

// Leaves in best the gap to the nearest car behind for each sign, as a negative number, or kNoCar
// when there is none. Without a piece under this car or a track manager, every entry stays kNoCar.
void CZMPluginProximityAlarm::FindCarsBehind(CZMCar* car, f32 best[kSigns]) {
  for (u32 sign = 0; sign < kSigns; ++sign) best[sign] = kNoCar;
  auto* manager =
      CZMTrackManager::ms_classId != 0
          ? static_cast<CZMTrackManager*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMTrackManager::ms_classId, 1))
          : nullptr;
  if (car->piece == nullptr || manager == nullptr) return;
  const f32 own = car->piece->GetTrackDistanceAt(car->fraction);
  const f32 length = manager->GetTrackLength();
  // The fraction is cut off here and for the other cars alike, so a car at 1.9 still counts as in
  // lane 1 and shares it with one at 1.1.
  const s32 ownLane = static_cast<s32>(car->laneCoord);
  CMAVOKelInstanceIterator cars(CZMCar::ms_classId, 0);
  while (CMAVOKel* object = cars.Next()) {
    auto* other = static_cast<CZMCar*>(object);
    if (other->GetId() == car->GetId() || other->piece == nullptr) continue;
    const f32 theirs = other->piece->GetTrackDistanceAt(other->fraction);
    // Distances count down along the lap: a car just short of the line
    // while this one is just past it is behind by the small real gap.
    const f32 from = own - theirs > length - kLookBack ? own - length : own;
    // On a lap of 1000 with this car at 995, just past the line, and another at 5, just short of
    // it, from becomes -5 and the gap -10, provided kLookBack is above 10.
    const f32 gap = from - theirs;
    // Distances fall along the lap, so a follower has the larger one and a negative gap; zero or
    // more means level or ahead.
    if (gap >= 0.0f) continue;
    const s32 lane = static_cast<s32>(other->laneCoord);
    const u32 sign = lane == ownLane ? kSame : lane < ownLane ? kLower : kHigher;
    // Among negative gaps the greatest is the nearest car, so kNoCar has to lie below any real
    // gap.
    if (gap > best[sign]) best[sign] = gap;
  }
}

int CZMPluginProximityAlarm::PreStage1(u32 phase) {
  CZMCar* car = ZMEffectCar(this);
  // 1. Only over a human player's car, only with warnings on.
  if (car == nullptr || ZMEffectDriver(car) == nullptr || !ZMWarningsOn()) return MAVO_STAGE_DELETE;
  // 2. The three holders, as the build made them; else nothing to show.
  CMAVOKelGame* holders[kSigns] = {};
  if (!Holders(holders)) return MAVO_STAGE_CONTINUE;
  // 3. The first frame.
  if (!attached) {
    // The loop stops at the first failure and attached stays false, so the whole step is tried
    // again on the next frame.
    bool done = true;
    for (u32 sign = 0; sign < kSigns && done; ++sign) {
      done = ZMAttachEffectNode(holders[sign], Node(sign), kAlarmNames[sign], false);
    }
    if (!done) return MAVO_STAGE_CONTINUE;
    if (ZMEffectsUpdateExists()) {
      const u32 mask = ZMPlayerViewMasksOf(car).own;
      for (CMAVOKelGame* holder : holders) ZMSetHolderViewMask(holder, mask);
    }
    attached = true;
  }
  // 4. In the countdown and the race.
  if (phase != CZMContextGame::StateRacing() && phase != CZMContextGame::StateCountdown()) return MAVO_STAGE_CONTINUE;
  for (CMAVOKelGame* holder : holders) ZMFollowPoint(holder, car->worldPoints[CZMCar::kCentreBack]);
  f32 best[kSigns];
  FindCarsBehind(car, best);
  for (u32 sign = 0; sign < kSigns; ++sign) {
    NiNode* node = Node(sign);
    // The 10 added to the distance shortens the range: a car 20 units behind gives g = 30, and
    // signs go dark from kLookBack - 10 units onwards.
    const f32 g = 10.0f - best[sign];
    const bool shown = g > 0.0f && g < kLookBack && car->carState != CZMCar::kStateCrashed;
    ZMShowEffectNode(node, shown, true);
    // A hidden sign keeps its old alpha, which is set afresh before it is next drawn.
    if (!shown) continue;
    if (NiMaterialProperty* material = ZMEffectMaterial(node)) {
      // Nearer cars give a stronger sign: g = 30 yields 0.7, and a car right at the tail almost
      // 0.9.
      material->SetAlpha(1.0f - g / 100.0f);
      // The raised revision tells the renderer that the material has changed.
      material->IncrementRevision();
    }
  }
  return MAVO_STAGE_CONTINUE;
}
