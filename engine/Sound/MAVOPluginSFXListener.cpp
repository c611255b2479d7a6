/*
 * Links a listener to the producers that exist when it is first updated. The constructor enables
 * the first stage, PreStage1 offers the listener to those producers, then the stage is disabled
 * again. Producers made later find the listener from their own constructor, so both creation
 * orders end in a link. The script methods only store factors on the object being read.
 */
#include "engine/Sound/MAVOPluginSFXListener.h"

#include <iterator>

#include "engine/Sound/MAVOPluginSFXProducer.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

// The cast is unchecked: the reader's current object must be a listener when these keywords run.
CMAVOPluginSFXListener* CurrentListener(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOPluginSFXListener*>(reader->GetCurrentObject());
}

}  // namespace

MAVO_DEFINE_CREATE(CMAVOPluginSFXListener)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kListenerKeywords[] = {{"distancefactor", CMAVOPluginSFXListener::ScriptDistanceFactor},
                                                   {"dopplerfactor", CMAVOPluginSFXListener::ScriptDopplerFactor},
                                                   {"rollofffactor", CMAVOPluginSFXListener::ScriptRolloffFactor}};
MAVOKelScriptMethod s_listenerMethods[std::size(kListenerKeywords) + 1] = {};

}  // namespace

void CMAVOPluginSFXListener::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, s_listenerMethods);
}

void CMAVOPluginSFXListener::RegisterWords() { MAVORegisterScriptWords(s_listenerMethods, kListenerKeywords); }

CMAVOPluginSFXListener::CMAVOPluginSFXListener(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration) {
  // Without this the joining pass in PreStage1 would not be run.
  enablestage = MAVO_PRESTAGE1;
}

CMAVOPluginSFXListener::~CMAVOPluginSFXListener() = default;

int CMAVOPluginSFXListener::PreStage1(u32) {
  CMAVOKelInstanceIterator producers(CMAVOPluginSFXProducer::ms_classId, 1);
  while (CMAVOKel* object = producers.Next()) {
    auto* producer = static_cast<CMAVOPluginSFXProducer*>(object);
    // A producer built after this listener has already linked it, and AddListener itself does not
    // look for duplicates. The call is virtual, so a music producer that has a listener ignores
    // it.
    if (producer->HasListener(this) == 0) producer->AddListener(this);
  }
  // One pass is enough, since later producers join by themselves.
  enablestage = 0;
  return MAVO_STAGE_CONTINUE;
}

int CMAVOPluginSFXListener::ScriptDistanceFactor(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CurrentListener(reader)->distanceFactor = reader->ReadFloat();
  return 1;
}
int CMAVOPluginSFXListener::ScriptDopplerFactor(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CurrentListener(reader)->dopplerFactor = reader->ReadFloat();
  return 1;
}
int CMAVOPluginSFXListener::ScriptRolloffFactor(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CurrentListener(reader)->rolloffFactor = reader->ReadFloat();
  return 1;
}
