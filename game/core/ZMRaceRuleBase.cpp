/*
 * Binds the script words for race rules to fields of the script object being built, and gives the
 * race modes a neutral base. RegisterWords fills the method table from the keyword list, and
 * InitScript hands that same table to the class registration. While a script is read, a handler
 * takes its operand from the reader and stores it in the reader's current object.
 */
#include "game/core/ZMRaceRuleBase.h"

#include <iterator>

#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

CZMSpecialRace* RaceRuleBaseCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CZMSpecialRace*>(reader->GetCurrentObject());
}

}  // namespace

MAVO_DEFINE_CREATE(CZMSpecialRace)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kRaceRuleBaseKeywords[] = {
    {"pickup", CZMSpecialRace::ScriptPickup},
    {"hits", CZMSpecialRace::ScriptHits},
    {"nobarriers", CZMSpecialRace::ScriptNoBarriers},
};
// One entry longer than the keyword list, 3 + 1 = 4, and zeroed until RegisterWords fills it.
MAVOKelScriptMethod s_raceRuleBaseMethods[std::size(kRaceRuleBaseKeywords) + 1] = {};

}  // namespace

void CZMSpecialRace::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, s_raceRuleBaseMethods);
}

// The constants have no word for ZM_PICKUP_SPIKE_OR_CHARGE (8): pickup_jump is 6 and pickup_all is
// 9.
void CZMSpecialRace::RegisterWords() {
  // "pickup_sheild" is spelt as the scripts spell it.
  static const MAVOScriptConstant kConstants[] = {
      {"pickup_none", ZM_PICKUP_NONE},   {"pickup_charge", ZM_PICKUP_CHARGE}, {"pickup_lanelock", ZM_PICKUP_LANELOCK},
      {"pickup_boost", ZM_PICKUP_BOOST}, {"pickup_spike", ZM_PICKUP_SPIKE},   {"pickup_sheild", ZM_PICKUP_SHIELD},
      {"pickup_jump", ZM_PICKUP_JUMP},   {"pickup_all", ZM_PICKUP_ALL},
  };
  MAVORegisterScriptWords(s_raceRuleBaseMethods, kRaceRuleBaseKeywords, kConstants);
}

CZMSpecialRace::CZMSpecialRace(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  // A derived mode that overrides another stage handler has to enable that stage itself.
  enablestage = MAVO_PRESTAGE1;
}

int CZMSpecialRace::EndRace(int won) { return won; }

int CZMSpecialRace::PreStage1(u32) { return MAVO_STAGE_CONTINUE; }

// The number is stored as read, with no range check, so pickup_boost arrives as 3.
int CZMSpecialRace::ScriptPickup(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  RaceRuleBaseCurrent(reader)->pickupChoice = static_cast<u32>(reader->ReadInt());
  return 1;
}

int CZMSpecialRace::ScriptHits(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  RaceRuleBaseCurrent(reader)->hits = static_cast<u32>(reader->ReadInt());
  return 1;
}

// Takes no operand, so nothing is read: the word's presence alone clears the flag, which starts at
// 1.
int CZMSpecialRace::ScriptNoBarriers(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  RaceRuleBaseCurrent(reader)->barriers = 0;
  return 1;
}
