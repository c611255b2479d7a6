/*
 * Runs the voices' macro programs against one clock. On a step SynthMacroStep first wakes voices
 * whose deadline has come, then walks the active list, where SynthRunMacro decodes and executes
 * commands, and last moves the clock on. gSynthMacro holds that clock, the active list, the
 * waiting list and the command in execution. Key-off, pedal, sample-end and message events come in
 * through their own functions, which first try a trap jump or end a wait; both lead through
 * SynthMacroWake back to the active list.
 */
#include "soundlib/SynthMacro.h"

#include "soundlib/SynthController.h"
#include "soundlib/SynthData.h"
#include "soundlib/SynthHooks.h"

SynthMacroMachine gSynthMacro;
s32 gSynthGlobalVariables[kSynthGlobalVariables];
void (*gSynthMessageCallback)(u32 handle, s32 value) = nullptr;

namespace {

SynthMacroMachine& M() { return gSynthMacro; }

// The voice's state must be active: the next link kept by an earlier removal would otherwise be
// used to change the list again.
void ActiveRemove(SynthVoice* v) {
  // The voice keeps its own next link, so a step walking the list goes on
  // from it after the voice left during its run.
  if (v->activePrevious != nullptr) {
    v->activePrevious->activeNext = v->activeNext;
  } else if (M().active == v) {
    M().active = v->activeNext;
  }
  if (v->activeNext != nullptr) v->activeNext->activePrevious = v->activePrevious;
  v->activePrevious = nullptr;
}

void WaitRemove(SynthVoice* v) {
  if (v->waitPrevious != nullptr) {
    v->waitPrevious->waitNext = v->waitNext;
  } else if (M().waiting == v) {
    M().waiting = v->waitNext;
  } else {
    // No previous link and not the head means the voice is not queued, so there is nothing to
    // unlink.
    return;
  }
  if (v->waitNext != nullptr) v->waitNext->waitPrevious = v->waitPrevious;
  v->waitNext = v->waitPrevious = nullptr;
}

// Cancels a pending wait; true when there was one.
bool CancelWait(SynthVoice* v) {
  if (v->waitDeadline == 0) return false;
  // A wait without end was never linked into the waiting list, see SynthMacroScheduleWait.
  if (v->waitDeadline != kSynthWaitForever) WaitRemove(v);
  v->waitDeadline = 0;
  v->referenceTime = M().clock;
  v->flagsLow &= ~(kSynthWaitKeyOff | kSynthWaitSampleEnd);
  return true;
}

u8 VoiceIndex(const SynthVoice* v) { return SynthVoiceIndex(v); }

// The first run after a start: the voice takes its start values and the
// sound state its defaults.
void SetUpVoice(SynthVoice* v) {
  if ((v->flagsLow & kSynthStopPrevious) != 0) {
    v->flagsLow &= ~kSynthStopPrevious;
    if (gSynthHooks.stopDSPVoice != nullptr) gSynthHooks.stopDSPVoice(VoiceIndex(v));
  }
  // Pan and volume carry 16 fraction bits: a start pan of 64 becomes 0x400000.
  v->pan = v->panTarget = u32{v->startPan} << 16;
  v->span = v->spanTarget = 0;
  v->volume = v->volumeStart = u32{v->startVolume} << 16;
  v->vibratoModulationDepth = 0;
  v->levelScale = 0;
  v->outputVolume = 0;
  v->channel = v->startChannel;
  v->controllerSet = v->startControllerSet;
  v->songSection = v->startSongSection;
  v->secondVolumeGroup = v->startSecondVolumeGroup;
  v->volumeGroup = v->startVolumeGroup;
  v->studio = v->startStudio;
  v->delayOff = v->startStudioFlag;
  v->exclusiveGroup = 0;
  SynthInitRouting(v);

  // Read before this voice's own key replaces it below. 255 means the channel has no last key, and
  // the voice then counts its own start key as the previous one.
  const u8 lastKey = SynthGetLastKey(v->channel, v->controllerSet);
  v->previousKey = lastKey != 255 ? lastKey : v->startKey;
  SynthSetLastKey(v->channel, v->controllerSet, v->startKey);
  SynthSetChannelLastVoice(v);

  v->glideTime = 100 * 256;
  v->portamentoMode = 0;
  v->glideElapsed = 0;
  v->cachedPortamento = v->channel != kSynthNoChannel ? SynthGetChannelController(65, v->channel, v->controllerSet) : 0;
  const u8* bendRange = SynthBendRangeAddress(v->channel, v->controllerSet);
  v->bendRangeDown = v->bendRangeUp = bendRange != nullptr ? *bendRange : 2;

  v->sendALevel = 0x80;
  v->sendAConstant = 0;
  v->loopCounter = 0;
  for (SynthPitchSweep& sweep : v->sweep) sweep = SynthPitchSweep{0, 0, 0, 0};
  for (SynthLFO& lfo : v->lfo) {
    lfo.period = 0;
    lfo.value = 0;
    lfo.lastValue = 0x7FFF;
  }
  for (SynthMacroPlace& trap : v->traps) trap = SynthMacroPlace{};
  v->trapsSet = 0;
  // All ones means no sample is known yet; command 0x1F then stores its rate without working out a
  // key.
  v->sampleWord = v->targetRate = 0xFFFFFFFFu;
  v->cachedBend = 0x2000;

  // Drops every low flag but the key-off, so a key released before the first run still counts, and
  // clearing the start flags keeps this set-up from running twice.
  v->flagsLow &= kSynthKeyIsOff;
  v->flagsHigh = kSynthVolumeUpdatePending | kSynthPanUpdatePending;
  for (s32& variable : v->variables) variable = 0;
  v->referenceTime = v->macroStartTime = M().clock;
  if (gSynthHooks.scheduleVoiceReset != nullptr) gSynthHooks.scheduleVoiceReset(VoiceIndex(v));
}

// Key-off reaching a voice (now or on pedal release): its trap, else the
// end of a key-off wait.
void FireKeyOff(SynthVoice* v) {
  if (SynthMacroTrapJump(v, kSynthTrapKeyOff)) return;
  if ((v->flagsLow & kSynthWaitKeyOff) != 0) SynthMacroWake(v);
}

}  // namespace

SynthMacroCommand SynthDecodeMacroCommand(const u8* bytes) {
  SynthMacroCommand command;
  command.w0 = SynthRead32(bytes);
  command.w1 = SynthRead32(bytes + 4);
  return command;
}

void SynthResetMacroVoices() {
  M() = SynthMacroMachine{};
  for (SynthVoice& v : gSynthVoices) {
    v.macro = SynthMacroRef{};
    v.state = kSynthMacroStopped;
    v.activeNext = v.activePrevious = v.waitNext = v.waitPrevious = nullptr;
    v.waitDeadline = 0;
  }
}

void SynthMacroStep(u32 increment) {
  // The list is sorted by deadline, so looking at the head is enough; the wake unlinks it and
  // brings up the next.
  while (M().waiting != nullptr && M().waiting->waitDeadline <= M().clock) {
    SynthVoice* v = M().waiting;
    const u64 deadline = v->waitDeadline;
    SynthMacroWake(v);
    // The wake set the reference to the current clock. Putting the planned time back keeps tick
    // waits from drifting: a deadline of 1000 met at clock 1024, then a wait of 500, ends at 1500
    // and not 1524.
    v->referenceTime = deadline;
  }
  // Voices woken during this walk enter at the head, behind it, and so first run in the next step.
  SynthVoice* v = M().active;
  while (v != nullptr) {
    if (v->trapsSet != 0 && v->traps[kSynthTrapSampleEnd].macro.data != nullptr && SynthSampleHasEnded(v)) {
      SynthMacroTrapJump(v, kSynthTrapSampleEnd);
    }
    if (v->state == kSynthMacroActive) SynthRunMacro(v);
    v = v->activeNext;
  }
  M().clock += increment;
}

void SynthRunMacro(SynthVoice* v) {
  if ((v->flagsLow & (kSynthStopPrevious | kSynthStartPending)) != 0) SetUpVoice(v);
  M().commandCount = 0;
  for (;;) {
    // After 32 commands the voice stays active and goes on from its current step next time, so a
    // loop without a wait cannot hang the caller.
    if (++M().commandCount > kSynthMacroRunBound) return;
    if (v->macro.data == nullptr || v->step >= v->macro.Steps()) {
      // Off the end of its record: the program ends here.
      SynthEndVoice(v);
      return;
    }
    M().command = SynthDecodeMacroCommand(v->macro.data + v->step * kSynthMacroCommandBytes);
    // Advanced before execution, so that a jump can overwrite it and a subroutine call saves the
    // command after itself.
    ++v->step;
    if (SynthExecuteMacroCommand(v)) return;
  }
}

void SynthMacroKeyOff(SynthVoice* v) {
  v->flagsLow |= kSynthKeyIsOff;
  if (v->macro.data == nullptr) return;
  if ((v->flagsHigh & kSynthPedalHeld) != 0) {
    // With the pedal down the key-off is only noted; SynthMacroPedal delivers it on release.
    v->flagsHigh |= kSynthKeyOffDeferred;
  } else {
    FireKeyOff(v);
  }
}

void SynthMacroPedal(SynthVoice* v, u32 down) {
  if (down != 0) {
    v->flagsHigh |= kSynthPedalHeld;
    return;
  }
  if (v->macro.data != nullptr && (v->flagsHigh & kSynthKeyOffDeferred) != 0) FireKeyOff(v);
  v->flagsHigh &= ~(kSynthPedalHeld | kSynthKeyOffDeferred);
}

void SynthMacroSampleEnd(SynthVoice* v) {
  // Waiting voices only; for active ones SynthMacroStep polls the sample-end trap itself.
  if (v->state != kSynthMacroWaiting) return;
  if (SynthMacroTrapJump(v, kSynthTrapSampleEnd)) return;
  if ((v->flagsLow & kSynthWaitSampleEnd) != 0) SynthMacroWake(v);
}

void SynthMacroMessage(SynthVoice* v, u32 value) {
  if (v->messageCount >= kSynthMessageSlots) return;
  v->messages[v->messageWrite] = value;
  v->messageWrite = (v->messageWrite + 1) % kSynthMessageSlots;
  ++v->messageCount;
  // The value stays queued whether or not the trap fires, until command 0x2B reads it.
  SynthMacroTrapJump(v, kSynthTrapMessage);
}

void SynthMacroWake(SynthVoice* v) {
  if (v->state == kSynthMacroActive) return;
  if (v->waitDeadline != 0) {
    if (v->waitDeadline != kSynthWaitForever) WaitRemove(v);
    if (gSynthHooks.scheduleVoiceNow != nullptr) gSynthHooks.scheduleVoiceNow(VoiceIndex(v));
    v->waitDeadline = 0;
    v->referenceTime = M().clock;
    // Cleared so that a later key-off or sample end cannot end a wait that did not ask for it.
    v->flagsLow &= ~(kSynthWaitKeyOff | kSynthWaitSampleEnd);
  }
  SynthMacroActivate(v);
}

// Unlinks a voice that leaves the active state but never links one; entering the active list is
// the work of SynthMacroActivate.
void SynthMacroSetState(SynthVoice* v, u32 state) {
  if (v->state == state) return;
  if (v->state == kSynthMacroActive) ActiveRemove(v);
  if (state == kSynthMacroStopped) CancelWait(v);
  v->state = state;
}

// The caller sets waitDeadline first, as it decides the place in the list.
void SynthMacroScheduleWait(SynthVoice* v) {
  SynthMacroSetState(v, kSynthMacroWaiting);
  if (v->waitDeadline == kSynthWaitForever) return;
  // Before the first voice whose deadline is the same or later.
  SynthVoice* previous = nullptr;
  SynthVoice* next = M().waiting;
  while (next != nullptr && next->waitDeadline < v->waitDeadline) {
    previous = next;
    next = next->waitNext;
  }
  v->waitPrevious = previous;
  v->waitNext = next;
  if (previous != nullptr) {
    previous->waitNext = v;
  } else {
    M().waiting = v;
  }
  if (next != nullptr) next->waitPrevious = v;
}

void SynthMacroActivate(SynthVoice* v) {
  if (v->state == kSynthMacroActive) ActiveRemove(v);
  v->activePrevious = nullptr;
  v->activeNext = M().active;
  if (M().active != nullptr) M().active->activePrevious = v;
  M().active = v;
  v->state = kSynthMacroActive;
}

bool SynthMacroTrapJump(SynthVoice* v, u32 trap) {
  if (v->trapsSet == 0 || trap >= kSynthTraps || v->traps[trap].macro.data == nullptr) return false;
  v->macro = v->traps[trap].macro;
  v->step = v->traps[trap].step;
  // Emptied before the wake, so a trap fires once and must be set again. The call stack is left as
  // it was.
  v->traps[trap].macro = SynthMacroRef{};
  SynthMacroWake(v);
  return true;
}

bool SynthSampleHasEnded(const SynthVoice* v) {
  // A sample still due to start has not ended, even though its DSP voice is idle.
  if ((v->flagsLow & kSynthSampleStartPending) != 0) return false;
  return gSynthHooks.dspVoiceBusy == nullptr || !gSynthHooks.dspVoiceBusy(VoiceIndex(v));
}
