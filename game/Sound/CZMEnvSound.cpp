/*
 * Keeps one looping sound alive at a node. The script words store the sound's name, volume and
 * frequency and, through `position` or `replace`, provide the node; PreStage1 then waits for that
 * node, makes the producer and from then on only restarts it. Without either of those two words
 * taking effect no node is set here, and the object stays silent.
 */
#include "game/Sound/CZMEnvSound.h"

#include <iterator>

#include "NiMain/NiNode.h"
#include "engine/Game/mavogameworld.h"
#include "engine/Sound/MAVOPluginSFXProducer.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/core/ZMDataList.h"

namespace {

// The producer's ranges, whatever the script says.
constexpr f32 kEnvMinRange = 1.0f;
constexpr f32 kEnvMaxRange = 100.0f;

CZMEnvSound* CurrentEnvSound(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CZMEnvSound*>(reader->GetCurrentObject());
}

// The keywords, looked up before the world object's ("position" replaces
// its own).
constexpr MAVOScriptKeyword kEnvSoundKeywords[] = {
    {"position", CZMEnvSound::ScriptPosition}, {"replace", CZMEnvSound::ScriptReplace},
    {"sfx", CZMEnvSound::ScriptSFX},           {"volume", CZMEnvSound::ScriptVolume},
    {"minrange", CZMEnvSound::ScriptMinRange}, {"maxrange", CZMEnvSound::ScriptMaxRange},
    {"freq", CZMEnvSound::ScriptFreq},
};
// InitScript hands this same table to the class registration that RegisterWords fills with the
// keywords, so both work on shared storage.
MAVOKelScriptMethod s_envSoundMethods[std::size(kEnvSoundKeywords) + 1] = {};

}  // namespace

MAVO_DEFINE_CREATE(CZMEnvSound)

void CZMEnvSound::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelGame::ms_classId, s_envSoundMethods);
}

void CZMEnvSound::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_envSoundMethods, kEnvSoundKeywords);
}

CZMEnvSound::CZMEnvSound(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelGame(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
}

// The producer is a child and goes with the object; the node is detached by
// the world object's destructor.
CZMEnvSound::~CZMEnvSound() = default;

CMAVOPluginSFXProducer* CZMEnvSound::GetProducer() const {
  // Null both before the producer is made and when the reference has lost its target; PreStage1
  // tells the two apart by looking at the reference itself.
  return producer != nullptr ? static_cast<CMAVOPluginSFXProducer*>(producer->GetTarget()) : nullptr;
}

// Does its set-up lazily, because the node may come from a script word read after construction.
// Once a producer exists, the first branch is the whole of the frame's work, and volume is handed
// over again only at a restart.
int CZMEnvSound::PreStage1(u32) {
  if (CMAVOPluginSFXProducer* sound = GetProducer()) {
    // A loop that stopped (the listener went out of range) is asked again.
    if (sound->IsPlaying() == 0) sound->SetSFX(soundName, 1, volume);
    return MAVO_STAGE_CONTINUE;
  }
  // A reference that exists but has no target means the producer was made and has gone; no second
  // one is made.
  if (GetNode() == nullptr || producer != nullptr) return MAVO_STAGE_CONTINUE;
  auto* made = static_cast<CMAVOPluginSFXProducer*>(CMAVOPluginSFXProducer::Create(this));
  // The reference is still null here, so the next frame tries again.
  if (made == nullptr) return MAVO_STAGE_CONTINUE;
  producer = CreateReference(made);
  // The frequency is converted and handed over only here, so a value stored later does not reach
  // the running producer.
  made->frequency = ZMSaturate<u32>(frequency);
  made->frequencyNotSet = 0;
  made->minRange = kEnvMinRange;
  made->maxRange = kEnvMaxRange;
  made->SetSFX(soundName, 1, volume);
  return MAVO_STAGE_CONTINUE;
}

int CZMEnvSound::ScriptPosition(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CZMEnvSound* sound = CurrentEnvSound(reader);
  f32 values[3] = {};
  MAVOReadScriptNumbers(reader, values, 3);
  sound->position = NiPoint3(values[0], values[1], values[2]);
  NiNode* node = MAVO_NEW NiNode;
  node->SetTranslate(sound->position);
  // From here on the object has a node, so PreStage1 can make the producer even if no world or
  // static root is found below.
  sound->SetNode(node);
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  auto* world = static_cast<CMAVOGameWorld*>(registry->FindFirst(CMAVOGameWorld::ms_classId, 1));
  if (world != nullptr && world->GetStaticRoot() != nullptr) world->GetStaticRoot()->AddChild(node);
  // The producer reads the node's world position: bring it up to date now,
  // since a static root is not updated every frame.
  node->Update(0.0f);
  return 1;
}

int CZMEnvSound::ScriptReplace(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CZMEnvSound* sound = CurrentEnvSound(reader);
  const CMAVOString name = reader->ReadStringValue();
  // The search starts at the parent's node, so the parent must be a game object whose scene is
  // already loaded.
  CMAVOKel* parent = sound->ParentIfClass(CMAVOKelGame::ms_classId);
  NiAVObject* scene = parent != nullptr ? static_cast<CMAVOKelGame*>(parent)->GetNode() : nullptr;
  NiAVObject* found = scene != nullptr && name.c_str() != nullptr ? scene->FindObjectByName(name.c_str()) : nullptr;
  // The object shares the found node instead of getting a new one, so the sound follows it if it
  // moves. An unknown name leaves the present node as it was.
  if (found != nullptr) sound->SetNode(found);
  return 1;
}

int CZMEnvSound::ScriptSFX(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  reader->ReadString(CurrentEnvSound(reader)->soundName);
  return 1;
}

int CZMEnvSound::ScriptVolume(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CurrentEnvSound(reader)->volume = reader->ReadFloat();
  return 1;
}

int CZMEnvSound::ScriptMinRange(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CurrentEnvSound(reader)->minRange = reader->ReadFloat();
  return 1;
}

int CZMEnvSound::ScriptMaxRange(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CurrentEnvSound(reader)->maxRange = reader->ReadFloat();
  return 1;
}

int CZMEnvSound::ScriptFreq(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CurrentEnvSound(reader)->frequency = reader->ReadFloat();
  return 1;
}
