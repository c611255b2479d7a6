#include "game/CarAI/czmplugincarai.h"

#include <iterator>

#include "engine/Controller/MAVOControllerRegistration.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

// Seven keywords and the end entry.
MAVOKelScriptMethod s_methods[8] = {};

CZMPluginCarAI* Current(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CZMPluginCarAI*>(reader->GetCurrentObject());
}

}  // namespace

CMAVOKel* CZMPluginCarAI::Create(CMAVOKelChildList* parent) {
  return MAVO_NEW CZMPluginCarAI(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
}

void CZMPluginCarAI::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, s_methods);
}

void CZMPluginCarAI::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  static const MAVOControllerKeyword kKeywords[] = {
      {"reactionTime", ScriptReactionTime},
      {"confidence", ScriptConfidence},
      {"actionDelay", ScriptActionDelay},
      {"trackSpeedTolerance", ScriptTrackSpeedTolerance},
      {"carSpeedTolerance", ScriptCarSpeedTolerance},
      {"throttleFingerShake", ScriptThrottleFingerShake},
      {"aggression", ScriptAggression},
  };
  MAVORegisterControllerWords(s_methods, kKeywords, std::size(kKeywords), nullptr, 0);
}

CZMPluginCarAI::CZMPluginCarAI(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration), index(ms_driverCount) {
  ++ms_driverCount;
  enablestage = MAVO_PRESTAGE1;
}

CZMPluginCarAI::~CZMPluginCarAI() {
  if (ms_driverCount > 0) --ms_driverCount;
}

int CZMPluginCarAI::ScriptReactionTime(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  Current(reader)->reactionTime = reader->ReadInt();
  return 1;
}

int CZMPluginCarAI::ScriptConfidence(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  Current(reader)->confidence = reader->ReadFloat();
  return 1;
}

int CZMPluginCarAI::ScriptActionDelay(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  Current(reader)->actionDelay = reader->ReadFloat();
  return 1;
}

int CZMPluginCarAI::ScriptTrackSpeedTolerance(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  Current(reader)->trackSpeedTolerance = reader->ReadFloat();
  return 1;
}

int CZMPluginCarAI::ScriptCarSpeedTolerance(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  Current(reader)->carSpeedTolerance = reader->ReadFloat();
  return 1;
}

int CZMPluginCarAI::ScriptThrottleFingerShake(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  Current(reader)->throttleFingerShake = reader->ReadFloat();
  return 1;
}

int CZMPluginCarAI::ScriptAggression(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  Current(reader)->aggression = reader->ReadFloat();
  return 1;
}
