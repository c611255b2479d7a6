/*
 * Builds the race world's fixed children and refreshes its scene. The constructor makes the two
 * holders, the collisionNif keyword leads to LoadCollision while the world's script is read, and
 * the race build then parks objects through the two Add methods. GetCollisionRoot gives the tests
 * their geometry.
 */
#include "game/core/ZMWorld.h"

#include <iterator>

#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

// The holder runs no stage handler itself; propagate alone decides which stages go on to its
// children.
CMAVOKelGame* MakeHolder(CZMWorld* world, const char* holderName, u16 propagate) {
  auto* holder = static_cast<CMAVOKelGame*>(CMAVOKelGame::Create(world));
  holder->name = CMAVOString(holderName);
  holder->propagatestage = propagate;
  holder->enablestage = 0;
  return holder;
}

}  // namespace

MAVO_DEFINE_CREATE(CZMWorld)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kWorldKeywords[] = {{"collisionNif", CZMWorld::ScriptCollisionNif}};
MAVOKelScriptMethod s_worldMethods[std::size(kWorldKeywords) + 1] = {};

}  // namespace

void CZMWorld::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGameWorld::ms_classId, s_worldMethods);
}

void CZMWorld::RegisterWords() { MAVORegisterScriptWords(s_worldMethods, kWorldKeywords); }

CZMWorld::CZMWorld(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGameWorld(parent, registration) {
  stage1Group = MakeHolder(this, "worldrecursestage1only", MAVO_PRESTAGE1);
  noStageGroup = MakeHolder(this, "worldrecursenostages", 0);
  enablestage = MAVO_PRESTAGE2;
}

CZMWorld::~CZMWorld() { TeardownHook(); }

// Replaces the game world's handler without calling it, as PostStage2 does.
int CZMWorld::PostStage1(u32) { return MAVO_STAGE_CONTINUE; }

int CZMWorld::PostStage2(u32) { return MAVO_STAGE_CONTINUE; }

int CZMWorld::PreStage2(u32 argument) {
  if (argument == StateIdB() && m_spNode != nullptr) {
    m_spNode->Update(CMAVONDLInterface::Get()->GetFrameStartTime(), true);
    m_spNode->PropagateProperties();
    m_spNode->PropagateEffects();
    m_spNode->ComputeModelBound();
  }
  // Runs in every phase, after the scene refresh when there is one.
  return CMAVOGameWorld::PreStage2(argument);
}

void CZMWorld::AddToStage1Group(CMAVOKel* object) {
  if (object != nullptr) stage1Group->MoveToBack(object);
}

void CZMWorld::AddToNoStageGroup(CMAVOKel* object) {
  if (object != nullptr) noStageGroup->MoveToBack(object);
}

NiAVObject* CZMWorld::GetCollisionRoot() const { return collision != nullptr ? collision->GetNode() : nullptr; }

// Each call adds another child and points collision at it; an earlier model stays under the world.
void CZMWorld::LoadCollision(const char* fileName) {
  auto* model = static_cast<CMAVOKelGame*>(CMAVOKelGame::Create(this));
  model->name = CMAVOString("Collision");
  model->enablestage = 0;
  model->LoadNIF(fileName);
  // A file that did not load leaves the object without a node.
  if (NiAVObject* node = model->GetNode()) node->SetAppCulled(true);
  // Set even after a failed load, when GetCollisionRoot still answers null because the model has
  // no node.
  collision = model;
}

int CZMWorld::ScriptCollisionNif(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString file;
  reader->ReadString(file);
  // A null string becomes an empty one, so LoadNIF is not handed a null pointer.
  static_cast<CZMWorld*>(reader->GetCurrentObject())->LoadCollision(file.c_str() != nullptr ? file.c_str() : "");
  return 1;
}
