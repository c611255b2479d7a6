/*
 * Hooks one empty node into the world's scene in two steps and then idles. CreateForRace makes the
 * object and its node; PostStage1 links the node and raises `attached`, which PreStage2 waits for
 * before it calls MakeDynamic and raises `done`.
 */
#include "game/SceneEffects/ZMEffectsUpdate.h"

#include "engine/Game/mavogameworld.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/CarEffects/ZMCarEffect.h"

MAVO_DEFINE_CREATE(ZMEffectsUpdate)

void ZMEffectsUpdate::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelGame::ms_classId, nullptr);
}

void ZMEffectsUpdate::CreateForRace(CMAVOKel* world) {
  if (world == nullptr || ms_classId == 0) return;
  auto* effects = static_cast<ZMEffectsUpdate*>(Create(world));
  effects->name = CMAVOString("ZMEffectsUpdate");
  effects->CreateNode();
}

ZMEffectsUpdate::ZMEffectsUpdate(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelGame(parent, registration) {
  enablestage = MAVO_POSTSTAGE1 | MAVO_PRESTAGE2;
}

ZMEffectsUpdate::~ZMEffectsUpdate() = default;

int ZMEffectsUpdate::PostStage1(u32) {
  // Leaving before `attached` is raised keeps both flags down, so a frame without a world is
  // simply tried again.
  if (done || attached || m_spNode == nullptr) return MAVO_STAGE_CONTINUE;
  ZMMarkEffectSelective(m_spNode);
  NiNode* worldNode = ZMWorldNode();
  if (worldNode == nullptr) return MAVO_STAGE_CONTINUE;
  worldNode->AddChild(m_spNode);
  attached = true;
  // Runs after AddChild, because world transform, effects and properties are inherited from the
  // new parent.
  m_spNode->Update(CMAVONDLInterface::Get()->GetFrameStartTime(), true);
  m_spNode->ComputeModelBound();
  m_spNode->PropagateEffects();
  m_spNode->PropagateProperties();
  return MAVO_STAGE_CONTINUE;
}

int ZMEffectsUpdate::PreStage2(u32) {
  if (done || !attached) return MAVO_STAGE_CONTINUE;
  MakeDynamic();
  done = true;
  return MAVO_STAGE_CONTINUE;
}
