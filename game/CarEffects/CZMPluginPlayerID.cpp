/*
 * Marks each human player's car with the number of the pad driving it, for the other players to
 * see. The script's tga line leads through ReadTga to Build, which makes an untextured sign and
 * its holder. On its first frame in the scene PreStage1 calls SetUpForPlayers, which gathers the
 * playing pads, finds the driver's player number and lets ChooseTexture match the two. After that
 * PreStage1 only moves the sign and checks that it is still needed.
 */
#include "game/CarEffects/CZMPluginPlayerID.h"

#include <iterator>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiTexturingProperty.h"
#include "NiMain/NiTriShape.h"
#include "engine/Game/mavokelgame.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistration.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/CarEffects/ZMCarEffect.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/VellHUD/ZarminHUD.h"
#include "game/cars/czmplugincarpcont.h"
#include "game/cars/zmcar.h"

namespace {

constexpr NiPoint3 kPlayerIDCorners[4] = {
    {-2.5f, 3.0f, 0.0f}, {2.5f, 3.0f, 0.0f}, {2.5f, 6.0f, 0.0f}, {-2.5f, 6.0f, 0.0f}};
// Indexed by the 0-based pad, so pad 0 shows Player1 and pad 3 shows Player4.
constexpr const char* kPadTextures[4] = {"data\\carEffects\\Player1", "data\\carEffects\\Player2",
                                         "data\\carEffects\\Player3", "data\\carEffects\\Player4"};

constexpr MAVOScriptKeyword kPlayerIDKeywords[] = {
    {"tga", CZMPluginPlayerID::ReadTga},
};
MAVOKelScriptMethod s_playerIDMethods[std::size(kPlayerIDKeywords) + 1] = {};

// The live human drivers (exact class).
u32 HumanDrivers() {
  // With a class id of 0 there is no registration to look up, so the count is 0 and PreStage1
  // removes the plug-in.
  if (CZMPluginCarPCont::ms_classId == 0) return 0;
  CMAVOKelRegistration* registration =
      CMAVOKelRegistrationManager::Get()->GetRegistration(CZMPluginCarPCont::ms_classId);
  return registration != nullptr ? registration->InstanceCount() : 0;
}

}  // namespace

MAVO_DEFINE_CREATE(CZMPluginPlayerID)

void CZMPluginPlayerID::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, s_playerIDMethods);
}

void CZMPluginPlayerID::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_playerIDMethods, kPlayerIDKeywords);
}

CZMPluginPlayerID::CZMPluginPlayerID(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
}

CZMPluginPlayerID::~CZMPluginPlayerID() { ZMDetachEffectNode(billboardNode); }

void CZMPluginPlayerID::Build(const char* textureName) {
  // Loaded and kept with the race's resources; the sign's own texture is
  // chosen on the first frame.
  ZMLoadEffectTexture(textureName);
  NiRefPtr<NiTriShape> shape = ZMMakeEffectShape(kPlayerIDCorners, true);
  // A repeated tga line builds a new sign, so the old one must leave its parent before the pointer
  // changes.
  ZMDetachEffectNode(billboardNode);
  billboardNode = MAVO_NEW NiBillboardNode;
  billboardNode->SetMode(NiBillboardNode::RIGID_FACE_CAMERA);
  billboardNode->AddChild(shape);
  ZMAddEffectProperties(billboardNode, NiColor(1.0f, 1.0f, 1.0f), 1.0f, NiAlphaProperty::ALPHA_ONE,
                        NiAlphaProperty::TEST_ALWAYS);
  ZMMakeCulledHolder(this);
}

int CZMPluginPlayerID::ReadTga(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString name;
  if (!ZMReadEffectNames(reader, &name, 1)) return 1;
  static_cast<CZMPluginPlayerID*>(reader->GetCurrentObject())->Build(name.c_str());
  return 1;
}

// The entry for player k is the k-th lowest playing pad. With pads 1 and 3 playing, the array is
// {1, 3, 0, 0}: player 1 gets Player2, player 2 gets Player4, and player 3 gets null because its
// entry is only padding.
const char* CZMPluginPlayerID::ChooseTexture(u32 player, const u32 pads[4], bool demo) {
  switch (player) {
    case 1:
      if (demo) return kPadTextures[0];
      // With two or more pads playing, the lowest can be at most 2; a 3 here means pad 3 plays
      // alone, and no number is shown.
      return pads[0] <= 2 ? kPadTextures[pads[0]] : nullptr;
    case 2:
      if (demo) return kPadTextures[1];
      // The second lowest pad is at least 1, so a 0 here can only be padding. The same reasoning
      // sets the bound of 2 for player 3.
      return pads[1] >= 1 ? kPadTextures[pads[1]] : nullptr;
    case 3:
      return pads[2] >= 2 ? kPadTextures[pads[2]] : nullptr;
    case 4:
      // A fourth player means all four pads are taken, so the highest one is the only choice and
      // the array is not consulted.
      return kPadTextures[3];
    default:
      // Any other driver name shows pad 1's number.
      return kPadTextures[0];
  }
}

void CZMPluginPlayerID::SetUpForPlayers(CZMCar* car) {
  auto* texturing = static_cast<NiTexturingProperty*>(billboardNode->GetPropertyByType(NiProperty::TEXTURING));
  if (texturing == nullptr) {
    texturing = MAVO_NEW NiTexturingProperty;
    // The list's reference keeps the new property alive; the raw pointer used below only borrows
    // it.
    billboardNode->GetPropertyList().AddHead(NiRefPtr<NiProperty>(texturing));
  }
  // The playing pads in ascending order, padded with 0.
  u32 pads[4] = {0, 0, 0, 0};
  u32 count = 0;
  for (u32 pad = 0; pad < 4; ++pad) {
    if (ZarminHUD::IsPadPlaying(pad)) pads[count++] = pad;
  }
  const CZMContextGame* race = CZMContextGame::Get();
  const bool demo = race != nullptr && race->GetRaceType() == ZM_RACETYPE_DEMO;
  CZMPluginCarPCont* driver = ZMEffectDriver(car);
  // Without a driver the number is 0, which falls to the default case of ChooseTexture.
  const u32 player = driver != nullptr ? ZMPlayerNumberOf(driver->controllerName.c_str()) : 0;
  ZMSetHolderViewMask(ZMEffectHolder(this), ZMPlayerViewMasksOf(car).others);
  // A null name leaves the base map as it was.
  if (const char* textureName = ChooseTexture(player, pads, demo)) {
    texturing->SetBaseMapTexture(ZMLoadEffectTexture(textureName));
  }
  // The texturing property and its map changed after the sign entered the scene, so the new state
  // has to be passed down to the quad under it.
  billboardNode->Update(1.0f, true);
  billboardNode->PropagateProperties();
  billboardNode->PropagateEffects();
}

int CZMPluginPlayerID::PreStage1(u32 phase) {
  CZMCar* car = ZMEffectCar(this);
  // 1. Only over a human player's car, only with two human players or more.
  if (car == nullptr || ZMEffectDriver(car) == nullptr || HumanDrivers() < 2) return MAVO_STAGE_DELETE;
  CMAVOKelGame* holder = billboardNode != nullptr ? ZMEffectHolder(this) : nullptr;
  // 2. The first frame: into the scene, seen by the other players only,
  // with the driver's pad number.
  if (holder != nullptr && !attached && ZMAttachEffectNode(holder, billboardNode, "Car Player ID", false)) {
    if (ZMEffectsUpdateExists()) {
      billboardNode->SetSelectiveUpdateRigid(false);
      billboardNode->SetAppCulled(false);
      // This runs once, so the pads playing on this frame settle the number; a later change of
      // pads does not alter it.
      SetUpForPlayers(car);
    }
    attached = true;
  }
  // 3. Over the car's centre in the countdown and the race.
  if (holder != nullptr && (phase == CZMContextGame::StateRacing() || phase == CZMContextGame::StateCountdown())) {
    // In other phases the sign is not moved and stays at its last position.
    ZMFollowPoint(holder, car->worldPoints[CZMCar::kCGPoint]);
  }
  return MAVO_STAGE_CONTINUE;
}
