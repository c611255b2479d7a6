/*
 * Turns the parent world object towards a named target whenever pre-stage 1 runs. Reading a script
 * fills in the target name and the up vector through two keyword handlers; PreStage1 then works
 * from these and from a reference it creates, which is the plugin's only memory of the target
 * between frames. RegisterWords has to fill the keyword table before a script can reach the
 * handlers.
 */
#include "engine/Plugin/MAVOPluginLookAt.h"

#include <iterator>

#include "engine/Game/mavokelgame.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"

namespace {

CMAVOPluginLookAt* PluginLookAtCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOPluginLookAt*>(reader->GetCurrentObject());
}

}  // namespace

MAVO_DEFINE_CREATE(CMAVOPluginLookAt)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kPluginLookAtKeywords[] = {{"target", CMAVOPluginLookAt::ScriptTarget},
                                                       {"upvector", CMAVOPluginLookAt::ScriptUpVector}};
MAVOKelScriptMethod s_pluginLookAtMethods[std::size(kPluginLookAtKeywords) + 1] = {};

}  // namespace

void CMAVOPluginLookAt::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, s_pluginLookAtMethods);
}

void CMAVOPluginLookAt::RegisterWords() { MAVORegisterScriptWords(s_pluginLookAtMethods, kPluginLookAtKeywords); }

CMAVOPluginLookAt::CMAVOPluginLookAt(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
}

CMAVOPluginLookAt::~CMAVOPluginLookAt() = default;

int CMAVOPluginLookAt::PreStage1(u32) {
  auto* looker = static_cast<CMAVOKelGame*>(ParentIfClass(CMAVOKelGame::ms_classId));
  if (looker == nullptr) return MAVO_STAGE_CONTINUE;
  // The first reference the plugin owns is taken for the target link, so a second use of owned
  // references here would turn the looker to the wrong object.
  CMAVOKelReference* link = FirstOwnedReference();
  if (link == nullptr) {
    CMAVOKel* root = CMAVOKelSystem::Get()->root;
    CMAVOKel* found = root != nullptr ? root->FindByName(m_kTargetName) : nullptr;
    if (found == nullptr) return MAVO_STAGE_CONTINUE;
    link = CreateReference(found);
    if (link == nullptr) return MAVO_STAGE_CONTINUE;
  }
  CMAVOKel* target = link->GetTarget();
  if (target == nullptr) {
    // The target died: search by name again from the next frame on.
    delete link;
    return MAVO_STAGE_CONTINUE;
  }
  // A target that is no world object, or has no node yet, is kept and
  // skipped until it has one.
  if (!target->IsA(CMAVOKelGame::ms_classId)) return MAVO_STAGE_CONTINUE;
  auto* targetGame = static_cast<CMAVOKelGame*>(target);
  if (targetGame->GetNode() == nullptr) return MAVO_STAGE_CONTINUE;
  // Has to come before the world translation is read, or the looker would aim at the place the
  // target had at its last update.
  targetGame->UpdateNewNode();
  looker->LookAt(targetGame->GetNode()->GetWorldTranslate(), m_kUpVector);
  return MAVO_STAGE_CONTINUE;
}

int CMAVOPluginLookAt::ScriptTarget(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // The name is looked up only while there is no link, so a name read after a target was found
  // counts only once that target has died.
  reader->ReadString(PluginLookAtCurrent(reader)->m_kTargetName);
  return 1;
}

int CMAVOPluginLookAt::ScriptUpVector(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  NiPoint3 up;
  up.x = reader->ReadFloat();
  reader->ReadComma();
  up.y = reader->ReadFloat();
  reader->ReadComma();
  up.z = reader->ReadFloat();
  PluginLookAtCurrent(reader)->m_kUpVector = up;
  return 1;
}
