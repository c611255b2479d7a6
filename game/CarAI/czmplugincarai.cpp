#include "game/CarAI/czmplugincarai.h"

#include <iterator>

#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

CZMPluginCarAI* Current(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CZMPluginCarAI*>(reader->GetCurrentObject());
}

}  // namespace

CMAVOKel* CZMPluginCarAI::Create(CMAVOKelChildList* parent) {
  return MAVO_NEW CZMPluginCarAI(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
}

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kKeywords[] = {
    {"reactionTime", CZMPluginCarAI::ScriptReactionTime},
    {"confidence", CZMPluginCarAI::ScriptConfidence},
    {"actionDelay", CZMPluginCarAI::ScriptActionDelay},
    {"trackSpeedTolerance", CZMPluginCarAI::ScriptTrackSpeedTolerance},
    {"carSpeedTolerance", CZMPluginCarAI::ScriptCarSpeedTolerance},
    {"throttleFingerShake", CZMPluginCarAI::ScriptThrottleFingerShake},
    {"aggression", CZMPluginCarAI::ScriptAggression},
};
MAVOKelScriptMethod s_methods[std::size(kKeywords) + 1] = {};

}  // namespace

void CZMPluginCarAI::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, s_methods);
}

void CZMPluginCarAI::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_methods, kKeywords);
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
