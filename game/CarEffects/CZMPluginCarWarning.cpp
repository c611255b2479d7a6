/*
 * Warns a human driver that the car is too fast for the track ahead by showing a sign over its
 * tail. The script's tif line leads through ReadTif to Build, which makes the hidden sign and the
 * holder that carries it. PreStage1 attaches the sign once, restricts it to the driver's view, and
 * during the race compares the car's speed with the limit found by the computer drivers'
 * look-ahead. Missing warnings or a missing driver end the plug-in for good, not just for the
 * frame.
 */
#include "game/CarEffects/CZMPluginCarWarning.h"

#include <iterator>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiBillboardNode.h"
#include "NiMain/NiTriShape.h"
#include "engine/Game/mavokelgame.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/CarAI/czmplugincarai.h"
#include "game/CarEffects/ZMCarEffect.h"
#include "game/Race/ZMContextGame.h"
#include "game/cars/zmcar.h"

namespace {

// The quad begins 4 units up from its origin, so the sign stands clear of the point it follows
// instead of being centred on it.
constexpr NiPoint3 kWarningCorners[4] = {
    {-1.0f, 4.0f, 0.0f}, {1.0f, 4.0f, 0.0f}, {1.0f, 6.0f, 0.0f}, {-1.0f, 6.0f, 0.0f}};

constexpr MAVOScriptKeyword kWarningKeywords[] = {
    {"tif", CZMPluginCarWarning::ReadTif},
    {"distance", CZMPluginCarWarning::ReadDistance},
};
MAVOKelScriptMethod s_warningMethods[std::size(kWarningKeywords) + 1] = {};

}  // namespace

MAVO_DEFINE_CREATE(CZMPluginCarWarning)

void CZMPluginCarWarning::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, s_warningMethods);
}

void CZMPluginCarWarning::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_warningMethods, kWarningKeywords);
}

CZMPluginCarWarning::CZMPluginCarWarning(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
}

CZMPluginCarWarning::~CZMPluginCarWarning() { ZMDetachEffectNode(warningNode); }

void CZMPluginCarWarning::Build(const char* textureName) {
  NiRefPtr<NiTriShape> shape = ZMMakeEffectQuad(kWarningCorners, true, textureName);
  NiRefPtr<NiBillboardNode> billboard = MAVO_NEW NiBillboardNode;
  billboard->SetMode(NiBillboardNode::RIGID_FACE_CAMERA);
  billboard->AddChild(shape);
  ZMDetachEffectNode(warningNode);
  warningNode = MAVO_NEW NiNode;
  warningNode->AddChild(billboard);
  ZMAddEffectProperties(warningNode, NiColor(1.0f, 1.0f, 1.0f), 1.0f, NiAlphaProperty::ALPHA_INVDESTALPHA,
                        NiAlphaProperty::TEST_GREATER);
  // Hidden from the start, since the first decision to show it is made only in the race.
  ZMShowEffectNode(warningNode, false, false);
  ZMMakeCulledHolder(this);
}

int CZMPluginCarWarning::ReadTif(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString name;
  // Without a name nothing is built; warningNode stays null and PreStage1 then has no holder to
  // work with.
  if (!ZMReadEffectNames(reader, &name, 1)) return 1;
  static_cast<CZMPluginCarWarning*>(reader->GetCurrentObject())->Build(name.c_str());
  return 1;
}

int CZMPluginCarWarning::ReadDistance(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // Read so that the line parses; the look-ahead stays 100.
  reader->ReadFloat();
  return 1;
}

int CZMPluginCarWarning::PreStage1(u32 phase) {
  CZMCar* car = ZMEffectCar(this);
  // 1. Only over a human player's car, only with warnings on.
  if (car == nullptr || ZMEffectDriver(car) == nullptr || !ZMWarningsOn()) return MAVO_STAGE_DELETE;
  // A missing node also makes holder null, so the single holder test further down covers both
  // cases.
  CMAVOKelGame* holder = warningNode != nullptr ? ZMEffectHolder(this) : nullptr;
  // 2. The first frame.
  if (holder != nullptr && !attached && ZMAttachEffectNode(holder, warningNode, "Car sliding warning", false)) {
    if (ZMEffectsUpdateExists()) ZMSetHolderViewMask(holder, ZMPlayerViewMasksOf(car).own);
    attached = true;
  }
  // 3. Only in the race.
  if (phase != CZMContextGame::StateRacing() || holder == nullptr) return MAVO_STAGE_CONTINUE;
  ZMFollowPoint(holder, car->worldPoints[CZMCar::kCentreBack]);
  // A car off the track has no track ahead to look at: no sign.
  bool shown = car->piece != nullptr && car->carState == CZMCar::kStateOnSlot;
  if (shown) {
    // The look-ahead needs a valid piece, which is why it runs only after shown has confirmed one.
    const f32 limit =
        CZMPluginCarAI::GetLowestSpeedLimitAhead(car, car->piece, car->laneCoord, car->fraction, lookAhead);
    // Equality counts as too fast: with a limit of 0.8, a speed of 0.8 shows the sign and 0.79
    // does not.
    shown = limit <= car->speed;
  }
  ZMShowEffectNode(holder->GetNode(), shown, false);
  return MAVO_STAGE_CONTINUE;
}
