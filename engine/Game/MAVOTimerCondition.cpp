/*
 * Compares the display's frame start time with a stored due time once a frame and fires the
 * condition when it is reached. SetTimer, called by the `timer` script word, sets both the
 * interval and the first due time; PreStage1 then moves the due time on by one interval per
 * firing.
 */
#include "engine/Game/MAVOTimerCondition.h"

#include <iterator>

#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {}  // namespace

MAVO_DEFINE_CREATE(CMAVOTimerCondition)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kTimerConditionKeywords[] = {{"timer", CMAVOTimerCondition::ScriptTimer}};
MAVOKelScriptMethod s_timerConditionMethods[std::size(kTimerConditionKeywords) + 1] = {};

}  // namespace

void CMAVOTimerCondition::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOEventCondition::ms_classId, s_timerConditionMethods);
}

void CMAVOTimerCondition::RegisterWords() { MAVORegisterScriptWords(s_timerConditionMethods, kTimerConditionKeywords); }

CMAVOTimerCondition::CMAVOTimerCondition(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOEventCondition(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
  propagatestage = 0;
}

CMAVOTimerCondition::~CMAVOTimerCondition() = default;

void CMAVOTimerCondition::SetTimer(f32 interval) {
  m_fInterval = interval;
  m_fNextFiring = CMAVONDLInterface::Get()->GetFrameStartTime() + interval;
}

int CMAVOTimerCondition::PreStage1(u32) {
  // The interval is tested first, so a timer that was never set, with both fields 0, stays silent.
  if (m_fInterval > 0.0f && CMAVONDLInterface::Get()->GetFrameStartTime() >= m_fNextFiring) {
    Fire();
    // Steps from the due time, not from now, so lateness does not add up. With interval 2, due at
    // 10 and reached at 15, it fires on three frames running (due 10, 12, 14) and then waits for
    // 16.
    m_fNextFiring += m_fInterval;
  }
  return MAVO_STAGE_SKIP_CHILDREN;
}

int CMAVOTimerCondition::ScriptTimer(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  const f32 interval = reader->ReadFloat();
  static_cast<CMAVOTimerCondition*>(reader->GetCurrentObject())->SetTimer(interval);
  return 1;
}
