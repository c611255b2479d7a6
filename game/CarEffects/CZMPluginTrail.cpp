/*
 * Gives triangle emitters their system names while a script is being read. A keyword handler goes
 * from the plug-in up to its parent and, when that is a triangle emitter, sets the next name from
 * a fixed table on it. The place in the tables is held in two static counters shared by the whole
 * class, so the name an emitter gets depends on the keywords read before it, in whatever car they
 * stood. The handlers answer 1 even when there was no emitter to name.
 */
#include "game/CarEffects/CZMPluginTrail.h"

#include <iterator>

#include "engine/Game/MAVOGameTriangleEmitter.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

constexpr const char* kTrailNames[] = {"FirstTSys", "SecondTSys", "ThirdTSys", "FourthTSys"};
constexpr const char* kSkidNames[] = {"FirstTSysSkid",  "SecondTSysSkid", "ThirdTSysSkid",
                                      "FourthTSysSkid", "FifthTSysSkid",  "SixthTSysSkid"};
constexpr const char* kSkidNames2[] = {"FirstTSysSkid2",  "SecondTSysSkid2", "ThirdTSysSkid2",
                                       "FourthTSysSkid2", "FifthTSysSkid2",  "SixthTSysSkid2"};
constexpr s32 kSkidSystems = s32(std::size(kSkidNames));

constexpr MAVOScriptKeyword kTrailKeywords[] = {
    {"color", CZMPluginTrail::ScriptColor},
    {"setsystem", CZMPluginTrail::ScriptSetSystem},
    {"setsystemskid", CZMPluginTrail::ScriptSetSystemSkid},
};
MAVOKelScriptMethod s_trailMethods[std::size(kTrailKeywords) + 1] = {};

// The emitter the plug-in names; null (with the reader's error line on the
// keyword) under anything else.
CMAVOGameTriangleEmitter* TrailEmitter(CMAVOCacheKelScriptCreator* reader, CMAVOToken* keyword) {
  CMAVOKel* plugin = reader->GetCurrentObject();
  CMAVOKelChildList* parent = plugin != nullptr ? plugin->GetParent() : nullptr;
  auto* object = parent != nullptr && parent->IsObject() ? static_cast<CMAVOKel*>(parent) : nullptr;
  // The parent is cast only after IsObject has said yes, since GetParent promises no more than a
  // child list. A class id of 0 matches nothing here and ends in the error below.
  if (object != nullptr && CMAVOGameTriangleEmitter::ms_classId != 0 &&
      object->IsA(CMAVOGameTriangleEmitter::ms_classId)) {
    return static_cast<CMAVOGameTriangleEmitter*>(object);
  }
  reader->ReportError(keyword, "No triangle emitter to name");
  return nullptr;
}

}  // namespace

MAVO_DEFINE_CREATE(CZMPluginTrail)

void CZMPluginTrail::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, s_trailMethods);
}

void CZMPluginTrail::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_trailMethods, kTrailKeywords);
}

CZMPluginTrail::CZMPluginTrail(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration) {
  enablestage = 0;
  propagatestage = 0;
}

CZMPluginTrail::~CZMPluginTrail() = default;

const char* CZMPluginTrail::NextTrailName() {
  // The range is tested before the lookup, so the index stays within 0 to 3 whatever the counter
  // holds. After "FourthTSys" the counter is left at 5; the next call sets it to 1 and answers
  // "FirstTSys".
  if (ms_trailCounter < 1 || ms_trailCounter > s32(std::size(kTrailNames))) ms_trailCounter = 1;
  return kTrailNames[ms_trailCounter++ - 1];
}

// Both variants advance one counter, so the tables are walked through only when the calls
// alternate, variant 1 first: counts 1 and 2 give entry 0 of each table, 3 and 4 entry 1, 11 and
// 12 entry 5, and 13 starts over. Variant 1 twice running meets count 2, restarts the cycle and
// answers "FirstTSysSkid" again.
const char* CZMPluginTrail::NextSkidName(s32 variant) {
  // Variant 1 takes the odd counts 1 .. 11, any other the even ones 2 .. 12.
  const s32 first = variant == 1 ? 1 : 2;
  const s32 step = ms_skidCounter - first;
  // The sign test is needed beside the parity test: a counter set to -3 gives variant 1 the step
  // -4, which is even and under the limit but would index before the table.
  const bool inCycle = step >= 0 && step % 2 == 0 && step / 2 < kSkidSystems;
  if (!inCycle) ms_skidCounter = 1;
  const char* name = (variant == 1 ? kSkidNames : kSkidNames2)[inCycle ? step / 2 : 0];
  ++ms_skidCounter;
  return name;
}

void CZMPluginTrail::SetSystem(CMAVOGameTriangleEmitter* emitter) { emitter->SetSystemName(NextTrailName()); }

void CZMPluginTrail::SetSystemSkid(CMAVOGameTriangleEmitter* emitter, s32 variant) {
  emitter->SetSystemName(NextSkidName(variant));
}

int CZMPluginTrail::ScriptColor(CMAVOCacheKelScriptCreator*, const MAVOKelScriptMethod*) { return 1; }

int CZMPluginTrail::ScriptSetSystem(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOToken* keyword = reader->GetCursor();
  if (CMAVOGameTriangleEmitter* emitter = TrailEmitter(reader, keyword)) SetSystem(emitter);
  return 1;
}

int CZMPluginTrail::ScriptSetSystemSkid(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // Taken before the number is read, because reading moves the cursor and an error has to point at
  // the keyword. The number is read before the emitter is looked for, so it is consumed even when
  // nothing can be named.
  CMAVOToken* keyword = reader->GetCursor();
  const s32 variant = reader->ReadInt();
  if (CMAVOGameTriangleEmitter* emitter = TrailEmitter(reader, keyword)) SetSystemSkid(emitter, variant);
  return 1;
}
