/*
 * Turns application time into key time for an animation and keeps the controllers of one target
 * linked in a chain. An update enters at PassesUpdateGate, which calls ScaleTime, which
 * accumulates the elapsed time and has Fold bring it into the key range. m_spNext holds a counted
 * reference to the next controller, while m_pTarget is a plain pointer that ForgetTarget can
 * clear. Cloning, clone fix-up and save registration are started on one controller and walk the
 * rest of the chain in a loop, with NiChainWalk marking the item being handled. Loading runs
 * ReadFromStream, ResolveLinks and FinishLoading in that order.
 */
#include "NiMain/NiTimeController.h"

#include <cmath>
#include <cstring>

#include "NiMain/NiObjectNET.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"
#include "platform/os/os.h"

NiImplementRTTI(NiTimeController, NiObject);

namespace {

// The last inputs and result of the folding, program-wide: a call with the
// same range, key time and cycle type answers without folding again. The
// cycle type 3, which no controller uses, makes the first call fold.
struct ScaleMemo {
  f32 fHi = 0.0f;
  f32 fLo = 0.0f;
  f32 fKeyTime = 0.0f;
  u16 usCycle = 3;
  f32 fResult = 0.0f;
};
ScaleMemo s_kMemo;

// Loop and reverse take the remainder of the key time itself, not of its distance from the low
// key. With a range of 1 to 4, looping a key time of 8 gives 8 mod 3 = 2, so the result is 3.
f32 Fold(f32 fKeyTime, f32 fLo, f32 fHi, u16 usCycle) {
  const f32 fSpan = fHi - fLo;
  f32 fResult = fKeyTime;
  if (usCycle == NiTimeController::LOOP) {
    // An empty range has no remainder to take, since fmod by zero yields NaN.
    if (fSpan == 0.0f) {
      fResult = fLo;
    } else {
      f32 fR = f32(std::fmod(double(fKeyTime), double(fSpan)));
      // fmod keeps the sign of its first argument, so a negative key time needs one span added: -1
      // with a span of 3 becomes 2.
      if (fR < 0.0f) fR += fSpan;
      fResult = fLo + fR;
    }
  } else if (usCycle == NiTimeController::REVERSE) {
    if (fSpan == 0.0f) {
      fResult = fLo;
    } else {
      const f32 fTwoSpan = 2.0f * fSpan;
      f32 fP = f32(std::fmod(double(fKeyTime), double(fTwoSpan)));
      if (fP < 0.0f) fP += fTwoSpan;
      // The first span runs forward and the second back. With a range of 0 to 2, a key time of 3
      // lies in the second half and gives 4 - 3 = 1.
      fResult = fP > fSpan ? fLo + (fTwoSpan - fP) : fLo + fP;
    }
  }
  // This is all that happens to a clamped cycle type; for the other two it catches results that
  // rounding pushed past an end.
  if (fResult > fHi) {
    fResult = fHi;
  } else if (fResult < fLo) {
    fResult = fLo;
  }
  return fResult;
}

}  // namespace

NiTimeController::NiTimeController() = default;

// Left to the member's own destructor, each controller would be destroyed inside the one before
// it, nesting as deep as the chain is long.
NiTimeController::~NiTimeController() { NiReleaseChain(m_spNext, &NiTimeController::m_spNext); }

void NiTimeController::Start(f32 fTime) {
  SetActive(true);
  // An unset last time makes the next ScaleTime begin again from an accumulated time of zero.
  m_fLastTime = kUnset;
  if (GetAnimType() == APP_INIT) m_fStartTime = fTime;
}

void NiTimeController::Stop() {
  SetActive(false);
  m_fLastTime = kUnset;
  // With the start time unset, the next ScaleTime call takes its own time as the start.
  if (GetAnimType() == APP_INIT) m_fStartTime = kUnset;
}

// Adds each step times the frequency, so a changed frequency affects only time still to come and
// causes no jump. With frequency 2 and phase 0.5, an APP_INIT controller first called at 10 has
// key time 0.5, and at 11 it has 2.5.
f32 NiTimeController::ScaleTime(f32 fTime) {
  if (m_fStartTime == kUnset) m_fStartTime = fTime;
  f32 fElapsed;
  if (m_fLastTime == kUnset) {
    m_fAccumulatedTime = 0.0f;
    // An APP_INIT controller starts counting at its first call; an APP_TIME one counts from
    // application time zero, so a first call at 10 already has 10 elapsed.
    fElapsed = GetAnimType() == APP_INIT ? 0.0f : fTime;
  } else {
    fElapsed = fTime - m_fLastTime;
  }
  m_fAccumulatedTime = fElapsed * m_fFrequency + m_fAccumulatedTime;
  const f32 fKeyTime = m_fAccumulatedTime + m_fPhase;
  m_fLastTime = fTime;

  const u16 usCycle = GetCycleType();
  // The accumulated and last times are already updated at this point, so a hit saves only the
  // folding.
  if (s_kMemo.fHi == m_fHiKeyTime && s_kMemo.fLo == m_fLoKeyTime && s_kMemo.fKeyTime == fKeyTime &&
      s_kMemo.usCycle == usCycle) {
    return s_kMemo.fResult;
  }
  const f32 fResult = Fold(fKeyTime, m_fLoKeyTime, m_fHiKeyTime, usCycle);
  s_kMemo = ScaleMemo{m_fHiKeyTime, m_fLoKeyTime, fKeyTime, usCycle, fResult};
  return fResult;
}

bool NiTimeController::PassesUpdateGate(f32 fTime) {
  if (m_pTarget == nullptr) return false;
  // This test must come before ScaleTime, which overwrites m_fLastTime with the current time.
  if (!GetActive() || fTime == m_fLastTime) return false;
  if (m_uiComputesScaledTime != 0) {
    const f32 fScaled = ScaleTime(fTime);
    // An unchanged key time needs no new update, as when a clamped controller rests at the end of
    // its range.
    if (fScaled == m_fScaledTime) return false;
    m_fScaledTime = fScaled;
  }
  return true;
}

void NiTimeController::SetTarget(NiObjectNET* pkTarget) {
  if (pkTarget == m_pTarget) return;
  // Leaving the old chain may drop the last other reference: stay alive
  // until the move is done.
  NiRefPtr<NiTimeController> spHold = this;
  if (m_pTarget != nullptr && m_pTarget->GetControllers() != nullptr) m_pTarget->RemoveController(this);
  m_pTarget = pkTarget;
  // The target may already have this controller in its chain; adding it twice would link the chain
  // to itself.
  if (pkTarget != nullptr && !NiChainReaches<NiTimeController>(pkTarget->GetControllers(), this)) {
    pkTarget->PrependController(this);
  }
}

// Goes through the list of live controllers and compares addresses only; pkTarget is never
// dereferenced and no chain is changed.
void NiTimeController::ForgetTarget(const NiObjectNET* pkTarget) {
  for (NiTimeController* pkItem = NiLiveListLink<NiTimeController>::GetHead(); pkItem != nullptr;
       pkItem = pkItem->m_kLiveLink.GetNext()) {
    if (pkItem->m_pTarget == pkTarget) pkItem->m_pTarget = nullptr;
  }
}

u32 NiTimeController::CountChain(const NiTimeController* pkFirst) {
  u32 uiCount = 0;
  for (const NiTimeController* pkItem = pkFirst; pkItem != nullptr; pkItem = pkItem->GetNext()) ++uiCount;
  return uiCount;
}

void NiTimeController::CopyMembersTo(NiTimeController* pkClone) {
  AddToCloneMap(this, pkClone);
  pkClone->m_usFlags = m_usFlags;
  pkClone->m_fFrequency = m_fFrequency;
  pkClone->m_fPhase = m_fPhase;
  pkClone->m_fLoKeyTime = m_fLoKeyTime;
  pkClone->m_fHiKeyTime = m_fHiKeyTime;
  pkClone->m_fStartTime = m_fStartTime;
  pkClone->m_fLastTime = m_fLastTime;
  pkClone->m_fAccumulatedTime = m_fAccumulatedTime;
  NiObject* pkTargetClone = FindClone(m_pTarget);
  // The target's clone is used only if one is found and its type matches exactly, which is what
  // makes the cast valid. Otherwise the cloned controller has no target.
  pkClone->m_pTarget = pkTargetClone != nullptr && pkTargetClone->GetTypeRecord() == m_pTarget->GetTypeRecord()
                           ? static_cast<NiObjectNET*>(pkTargetClone)
                           : nullptr;
  pkClone->m_spNext = nullptr;
  // When the walk below clones a later item, that item's call stops here, so each controller is
  // copied once and the calls do not nest along the chain.
  if (NiChainWalk::OwnPartOnly(this)) return;
  NiTimeController* pkLast = pkClone;
  for (NiTimeController* pkItem = m_spNext; pkItem != nullptr && pkLast != nullptr; pkItem = pkItem->m_spNext) {
    NiChainWalk kWalk(pkItem);
    pkLast->m_spNext = NiKindCast<NiTimeController>(pkItem->NewClone());
    pkLast = pkLast->m_spNext;
  }
}

void NiTimeController::CopyTimingForRange(const NiTimeController* pkSource, NiTimeController* pkDest,
                                          const TimeRange& kRange) {
  pkDest->SetAnimType(pkSource->GetAnimType());
  // An APP_INIT copy stays inactive until Start is called.
  pkDest->SetActive(pkSource->GetAnimType() == APP_TIME);
  pkDest->SetCycleType(kRange.m_uiLoop != 0 ? u16(LOOP) : pkSource->GetCycleType());
  pkDest->m_fFrequency = pkSource->m_fFrequency;
  pkDest->m_fPhase = pkSource->m_fPhase;
  // The range is moved to begin at zero: 2 to 5 becomes 0 to 3.
  pkDest->m_fLoKeyTime = 0.0f;
  pkDest->m_fHiKeyTime = kRange.m_fEnd - kRange.m_fBegin;
}

void NiTimeController::ReadFromStream(NiStream& kStream) {
  NiObject::ReadFromStream(kStream);
  kStream.ReadLinkID();  // next
  NiBinaryLoad(kStream, m_usFlags);
  NiBinaryLoad(kStream, m_fFrequency);
  NiBinaryLoad(kStream, m_fPhase);
  NiBinaryLoad(kStream, m_fLoKeyTime);
  NiBinaryLoad(kStream, m_fHiKeyTime);
  kStream.ReadLinkID();  // target
}

void NiTimeController::ResolveLinks(NiStream& kStream) {
  NiObject::ResolveLinks(kStream);
  // Links come back in the order they were read: next first, then target.
  NiTimeController* pkNext = NiKindCast<NiTimeController>(kStream.GetNextLinkedObject());
  // A next link back into its own chain would make the chain endless.
  m_spNext = NiChainReaches<NiTimeController>(pkNext, this) ? nullptr : pkNext;
  m_pTarget = NiKindCast<NiObjectNET>(kStream.GetNextLinkedObject());
}

void NiTimeController::FinishLoading() {
  NiObject::FinishLoading();
  // This check needs the target's own chain to be linked, so it cannot be made in ResolveLinks. A
  // controller that loses its target here no longer passes the update gate.
  if (m_pTarget == nullptr || NiChainReaches<NiTimeController>(m_pTarget->GetControllers(), this)) return;
  const char* pcName = m_pTarget->GetName();
  OSReport("NiTimeController: refused a target that does not hold the controller (target \"%s\")\n",
           pcName != nullptr ? pcName : "");
  m_pTarget = nullptr;
}

bool NiTimeController::RegisterForSave(NiStream& kStream) {
  const bool bOwnPartOnly = NiChainWalk::OwnPartOnly(this);
  if (!NiObject::RegisterForSave(kStream)) return false;
  if (bOwnPartOnly) return true;
  for (NiTimeController* pkItem = m_spNext; pkItem != nullptr; pkItem = pkItem->m_spNext) {
    NiChainWalk kWalk(pkItem);
    if (!pkItem->RegisterForSave(kStream)) break;  // the rest is registered already
  }
  return true;
}

void NiTimeController::WriteToStream(NiStream& kStream) {
  NiObject::WriteToStream(kStream);
  kStream.WriteLinkID(m_spNext);
  NiBinarySave(kStream, m_usFlags);
  NiBinarySave(kStream, m_fFrequency);
  NiBinarySave(kStream, m_fPhase);
  NiBinarySave(kStream, m_fLoKeyTime);
  NiBinarySave(kStream, m_fHiKeyTime);
  kStream.WriteLinkID(m_pTarget);
}

bool NiTimeController::Equals(const NiObject* pkObject) const {
  if (!NiObject::Equals(pkObject)) return false;
  const NiTimeController* pkOther = NiKindCast<NiTimeController>(const_cast<NiObject*>(pkObject));
  // Targets need only be both set or both null. The running times, the active flag and the rest of
  // the chain are not compared.
  return pkOther != nullptr && GetAnimType() == pkOther->GetAnimType() && GetCycleType() == pkOther->GetCycleType() &&
         m_fFrequency == pkOther->m_fFrequency && m_fPhase == pkOther->m_fPhase &&
         m_fLoKeyTime == pkOther->m_fLoKeyTime && m_fHiKeyTime == pkOther->m_fHiKeyTime &&
         (m_pTarget == nullptr) == (pkOther->m_pTarget == nullptr);
}

void NiTimeController::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  pkStrings->Add(NiGetViewerHeaderString("NiTimeController"));
  pkStrings->Add(NiGetViewerString("m_fFrequency", m_fFrequency));
  pkStrings->Add(NiGetViewerString("m_fPhase", m_fPhase));
  pkStrings->Add(NiGetViewerString("m_fLoKeyTime", m_fLoKeyTime));
  pkStrings->Add(NiGetViewerString("m_fHiKeyTime", m_fHiKeyTime));
  pkStrings->Add(NiGetViewerString("m_fStartTime", m_fStartTime));
  pkStrings->Add(NiGetViewerString("m_fLastTime", m_fLastTime));
  pkStrings->Add(NiGetViewerString("m_pTarget", static_cast<const void*>(m_pTarget)));
  const char* pcAnim = "anim type";
  const u32 uiAnimLen = u32(std::strlen(pcAnim));
  // The 12 covers " = APP_TIME" (11 characters) and the terminator; the 11 used for the cycle type
  // covers " = REVERSE" in the same way.
  pkStrings->Add(
      NiFormatViewerString(uiAnimLen + 12, GetAnimType() == APP_TIME ? "%s = APP_TIME" : "%s = APP_INIT", pcAnim));
  static const char* const kCycleNames[] = {"%s = LOOP", "%s = REVERSE", "%s = CLAMP", "%s = UNKNOWN"};
  const char* pcCycle = "cycle type";
  pkStrings->Add(NiFormatViewerString(u32(std::strlen(pcCycle)) + 11, kCycleNames[GetCycleType()], pcCycle));
}

void NiTimeController::FixUpClone() {
  NiObject::FixUpClone();
  if (NiChainWalk::OwnPartOnly(this)) return;
  for (NiTimeController* pkItem = m_spNext; pkItem != nullptr; pkItem = pkItem->m_spNext) {
    NiChainWalk kWalk(pkItem);
    pkItem->FixUpClone();
  }
}
