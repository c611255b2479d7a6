// The macro commands that steer the program and the voice: flow and timing,
// voices and keys, variables and messages. The sound commands go to the
// sound layer through its hook.
#include <initializer_list>

#include "soundlib/SynthController.h"
#include "soundlib/SynthDirectory.h"
#include "soundlib/SynthHooks.h"
#include "soundlib/SynthInit.h"
#include "soundlib/SynthMacro.h"
#include "soundlib/SynthUtil.h"

// Frequency ratios of 0 to 12 semitones with 4096 as 1.0: entry 7, a fifth, is 6137 or about
// 1.498. The thirteenth entry gives SynthKeyFromRate an upper neighbour for semitone 11.
const u16 SynthSemitoneTable[13] = {4096, 4339, 4597, 4871, 5160, 5467, 5792, 6137, 6502, 6888, 7298, 7732, 8192};

namespace {

const SynthMacroCommand& C() { return gSynthMacro.command; }

s32 Clamp(s64 value, s64 low, s64 high) { return static_cast<s32>(value < low ? low : value > high ? high : value); }

// Low indices name the voice's own variables and the rest the shared ones. The index wraps at 32,
// so 33 names the same variable as 1.
s32& Variable(SynthVoice* v, u8 index) {
  index &= 31;
  return index < kSynthVoiceVariables ? v->variables[index] : gSynthGlobalVariables[index - kSynthVoiceVariables];
}

void TellDSPPriority(SynthVoice* v) {
  if (gSynthHooks.setDSPVoicePriority != nullptr) {
    // Priority fills the top byte, so it outweighs age in a comparison: priority 2 with an age
    // value of 100 gives 0x02000064.
    gSynthHooks.setDSPVoicePriority(SynthVoiceIndex(v), u32{v->priority} << 24 | v->age >> 15);
  }
}

// The macro's record when `step` lies inside it; no data otherwise (a
// missing macro, or a target outside its record).
SynthMacroRef FindTarget(u16 macroId, u32 step) {
  u32 size = 0;
  const u8* data = SynthFindMacro(macroId, &size);
  const SynthMacroRef macro{data, size};
  return data != nullptr && step < macro.Steps() ? macro : SynthMacroRef{};
}

// Jump to macro:step; false (nothing done) when the target is missing.
bool Jump(SynthVoice* v, u16 macroId, u32 step) {
  // The conditional jump commands ignore the result, so a missing target falls through to the next
  // command; command 0x06 ends the voice instead.
  const SynthMacroRef target = FindTarget(macroId, step);
  if (target.data == nullptr) return false;
  v->macro = target;
  v->step = step;
  return true;
}

// A step of the current macro; ignored when outside it.
void JumpLocal(SynthVoice* v, u32 step) {
  if (step < v->macro.Steps()) v->step = step;
}

bool KeyIsOffPedalUp(const SynthVoice* v) {
  return (v->flagsLow & kSynthKeyIsOff) != 0 && (v->flagsHigh & kSynthPedalHeld) == 0;
}

// ---- Flow and timing ---------------------------------------------------------

bool Loop(SynthVoice* v) {
  const SynthMacroCommand& c = C();
  // Zero means no loop is in progress, so the count is loaded on first arrival. A voice has a
  // single counter, which nested loops would share.
  if (v->loopCounter == 0) {
    // A count of N repeats the body N more times; 0xFFFF loops for ever.
    u32 count = c.B4B5();
    if ((c.B1() & 1) != 0) count = count != 0 ? SynthRandom() % count : 0;
    v->loopCounter = static_cast<u16>(count == 0xFFFF ? 0xFFFF : count + 1);
  }
  // The counter drops on each arrival, the first included. A count of 2 loads 3, jumps back at 2
  // and at 1, and falls through at 0, so the body has run three times.
  if (v->loopCounter != 0xFFFF && --v->loopCounter == 0) return false;
  if (((c.B2() & 1) != 0 && KeyIsOffPedalUp(v)) || ((c.B0() & 1) != 0 && SynthSampleHasEnded(v))) {
    // An early exit also clears the counter, or the next arrival would go on with the old count.
    v->loopCounter = 0;
    return false;
  }
  JumpLocal(v, c.B6B7());
  return false;
}

bool Return(SynthVoice* v) {
  // With nothing to return to, the program simply goes on with the next command.
  if (v->callDepth == 0) return false;
  const SynthMacroPlace& top = v->callStack[v->callTop];
  v->macro = top.macro;
  v->step = top.step;
  // Adding the depth before taking one off keeps the index from going below zero when it wraps.
  v->callTop = (v->callTop + kSynthMacroCallDepth - 1) % kSynthMacroCallDepth;
  --v->callDepth;
  return false;
}

bool Gosub(SynthVoice* v) {
  const SynthMacroRef target = FindTarget(C().B0B1(), C().B6B7());
  if (target.data == nullptr) {
    // Unlike a conditional jump, a call to a missing target ends the voice.
    SynthEndVoice(v);
    return true;
  }
  // The stack is a ring. A call at full depth overwrites the oldest return place while callDepth
  // stays at its limit, so the innermost returns still work.
  v->callTop = (v->callTop + 1) % kSynthMacroCallDepth;
  v->callStack[v->callTop] = SynthMacroPlace{v->macro, v->step};
  if (v->callDepth < kSynthMacroCallDepth) ++v->callDepth;
  v->macro = target;
  v->step = C().B6B7();
  return false;
}

bool SetTrap(SynthVoice* v) {
  const u8 trap = C().B2();
  if (trap >= kSynthTraps) return false;
  const SynthMacroRef target = FindTarget(C().B0B1(), C().B6B7());
  if (target.data == nullptr) return false;
  v->traps[trap] = SynthMacroPlace{target, C().B6B7()};
  v->trapsSet = 1;
  // The key may have gone off before the pedal went down, leaving no key-off noted. Noting one
  // here lets the pedal's release fire the new trap.
  if (trap == kSynthTrapKeyOff && (v->flagsLow & kSynthKeyIsOff) != 0 && (v->flagsHigh & kSynthPedalHeld) != 0) {
    v->flagsHigh |= kSynthKeyOffDeferred;
  }
  return false;
}

bool ClearTrap(SynthVoice* v) {
  const u8 trap = C().B2();
  if (trap >= kSynthTraps) return false;
  v->traps[trap].macro = SynthMacroRef{};
  // trapsSet is the quick test that SynthMacroTrapJump makes first, so it may drop only when no
  // trap is left.
  bool any = false;
  for (const SynthMacroPlace& t : v->traps) any = any || t.macro.data != nullptr;
  if (!any) v->trapsSet = 0;
  return false;
}

// An operand of 0x70/0x71: controller reads unsigned, variables as stored.
s32 CompareOperand(SynthVoice* v, u8 source, u8 selector) {
  return selector != 0 ? s32{SynthGetVoiceController(v, source)} : Variable(v, source);
}

bool Branch(SynthVoice* v, bool less) {
  const SynthMacroCommand& c = C();
  const s32 first = CompareOperand(v, c.B1(), c.B2());
  const s32 second = CompareOperand(v, c.B7(), c.B0());
  bool taken = less ? first < second : first == second;
  // B6 inverts the test, which turns less into not less: comparing 5 with 5 under command 0x71
  // jumps only when B6 is set.
  if (c.B6() != 0) taken = !taken;
  if (taken) JumpLocal(v, c.B4B5());
  return false;
}

// ---- Voices and keys -----------------------------------------------------------

void UpdateLastKey(SynthVoice* v) {
  // Only the channel's latest voice may change the last key, which SetUpVoice hands to the next
  // voice as its previous key; an older voice would overwrite it with a stale one.
  if (SynthIsChannelLastVoice(v) != 0) SynthSetLastKey(v->channel, v->controllerSet, static_cast<u8>(v->key));
}

// The key commands end in a plain wait with their own time operands.
bool PlainWait(SynthVoice* v) {
  // Clears B0 to B2, which held key operands and would otherwise be read as the wait's sample-end,
  // random and key-off flags. The time operands in w1 stay. Callers must have read their own
  // operands by now, since this changes the shared command.
  gSynthMacro.command.w0 = 0x04;
  return SynthMacroWaitCommand(v);
}

bool StartChild(SynthVoice* v) {
  const SynthMacroCommand& c = C();
  const u16 macroId = c.B0B1();
  const u8 priority = c.B5();
  const u8 limit = c.B4();
  const u16 step = c.B6B7();
  // B2 is a signed offset from the start key, held within 0 to 127 so that the top bit stays free
  // for the mark below.
  u8 key = static_cast<u8>(Clamp(s32{v->startKey} + static_cast<s8>(c.B2()), 0, 127));
  if (v->voiceClass != 0) key |= 0x80;
  v->reserved = 1;
  const u32 childId = SynthStartMacro(macroId, priority, limit, v->rootId, key, static_cast<u8>(v->volume >> 16),
                                      static_cast<u8>(v->pan >> 16), v->channel, v->controllerSet, v->songSection, step,
                                      v->secondVolumeGroup, 0, v->volumeGroup, v->studio, v->delayOff != 0 ? 0 : 1);
  v->reserved = 0;
  if (childId == kSynthNoVoice) {
    // Overwrites the handle of an earlier child, so that command 0x2C cannot hand out an old one
    // after a failed start.
    v->lastChildHandle = kSynthNoHandle;
    return false;
  }
  // The low bits of an id are the voice's slot, and the mask cuts them out.
  SynthVoice* child = &gSynthVoices[childId & (kSynthMaxVoices - 1)];
  v->lastChildHandle = child->ownHandle != nullptr ? child->ownHandle->handle : kSynthNoHandle;
  // Links the child directly behind its parent: a chain of A and B becomes A, child, B. The old
  // neighbour's back link must be changed before the parent's nextId is overwritten.
  child->previousId = v->id;
  child->nextId = v->nextId;
  if (v->nextId != kSynthNoVoice) gSynthVoices[v->nextId & (kSynthMaxVoices - 1)].previousId = child->id;
  v->nextId = child->id;
  if (v->voiceClass != 0) {
    for (const u8 controller : {7, 10, 91, 128, 132}) SynthCopyVoiceController(controller, child, v);
  }
  return false;
}

bool KeyOffByKey(SynthVoice* v) {
  // The sum wraps at eight bits, so B2 works as a signed offset: 60 plus 255 gives 59.
  const u8 key = static_cast<u8>(v->startKey + C().B2());
  for (u32 i = 0; i < gSynthConfig.maxVoices && i < kSynthMaxVoices; ++i) {
    // An id is built from slot, key and macro id, so a single comparison checks all three.
    if (gSynthVoices[i].id == SynthMakeVoiceId(static_cast<u8>(i), key, C().B0B1())) {
      SynthMacroKeyOff(&gSynthVoices[i]);
    }
  }
  return false;
}

bool RandomKey(SynthVoice* v) {
  const SynthMacroCommand& c = C();
  s32 low;
  s32 high;
  // Either B0 and B2 are the two bounds, in any order, or they are the distances above and below
  // the current key.
  if (c.B6() == 0) {
    low = c.B0() < c.B2() ? c.B0() : c.B2();
    high = c.B0() < c.B2() ? c.B2() : c.B0();
  } else {
    low = Clamp(s32{v->key} - c.B2(), 0, 127);
    high = Clamp(s32{v->key} + c.B0(), 0, 127);
  }
  // Both ends can come up: for keys 60 to 64 the remainder by 5 adds 0 to 4. The bounds are in
  // order, so the divisor is at least 1.
  v->key = static_cast<u16>(low + static_cast<s32>(SynthRandom() % static_cast<u32>(high - low + 1)));
  // A set B7 draws a detune from -100 to 100 in place of the fixed one in B1.
  v->detune = c.B7() == 0 ? static_cast<s8>(c.B1()) : static_cast<s8>(static_cast<s32>(SynthRandom() % 201) - 100);
  UpdateLastKey(v);
  return false;
}

bool ExclusiveGroup(SynthVoice* v) {
  const u8 group = C().B2();
  // Leaving the group first keeps the loop below from ending the very voice that runs this
  // command.
  v->exclusiveGroup = 0;
  if (group == 0) return false;
  for (u32 i = 0; i < gSynthConfig.maxVoices && i < kSynthMaxVoices; ++i) {
    SynthVoice* other = &gSynthVoices[i];
    // A voice still to be set up holds the group of its slot's earlier use, as SetUpVoice has not
    // cleared it yet.
    if (other->macro.data == nullptr || (other->flagsLow & kSynthStartPending) != 0) continue;
    if (other->exclusiveGroup != group) continue;
    if (C().B1() != 0) {
      SynthKillVoice(static_cast<u8>(i));
    } else {
      SynthMacroKeyOff(other);
    }
  }
  v->exclusiveGroup = group;
  return false;
}

// ---- Variables and messages -------------------------------------------------------

// An arithmetic operand: controllers read as signed 16-bit values.
s32 ArithmeticOperand(SynthVoice* v, u8 source, u8 selector) {
  return selector != 0 ? s32{static_cast<s16>(SynthGetVoiceController(v, source))} : Variable(v, source);
}

void StoreResult(SynthVoice* v, u8 destination, u8 selector, s64 value) {
  // Results saturate to signed 16 bits even when they go to a wider variable: 20000 plus 20000
  // stores 32767.
  const s32 result = Clamp(value, -32768, 32767);
  if (selector == 0) {
    Variable(v, destination) = result;
  } else {
    SynthSetVoiceController(v, destination, result);
  }
}

bool Arithmetic(SynthVoice* v, u32 opcode) {
  const SynthMacroCommand& c = C();
  // Operands are widened to 64 bits because variables hold 32, and a product of two could
  // overflow.
  const s64 first = ArithmeticOperand(v, c.B7(), c.B0());
  const s64 second = opcode == 0x64 ? s64{static_cast<s16>(c.B5B6())} : s64{ArithmeticOperand(v, c.B5(), c.B6())};
  s64 result = 0;
  switch (opcode) {
    case 0x60:
    case 0x64:
      result = first + second;
      break;
    case 0x61:
      result = first - second;
      break;
    case 0x62:
      result = first * second;
      break;
    default:
      // Division by zero yields 0. Other quotients drop their fraction towards zero, so -7 by 2
      // gives -3.
      result = second == 0 ? 0 : first / second;
      break;
  }
  StoreResult(v, c.B1(), c.B2(), result);
  return false;
}

void DeliverMessage(u32 handle, u32 value) {
  const u32 id = SynthLookupHandle(handle);
  if (id == kSynthNoVoice) return;
  SynthVoice* target = &gSynthVoices[id & (kSynthMaxVoices - 1)];
  // The slot may have passed to another voice since; the full id must match before the message is
  // queued.
  if (target->id == id) SynthMacroMessage(target, value);
}

bool SendMessage(SynthVoice* v) {
  const SynthMacroCommand& c = C();
  const s32 value = Variable(v, c.B6());
  // B2 picks a single voice by the handle held in variable B7. Otherwise B0B1 names either the
  // callback or a macro whose voices all get the value.
  if (c.B2() != 0) {
    DeliverMessage(static_cast<u32>(Variable(v, c.B7())), static_cast<u32>(value));
    return false;
  }
  if (c.B0B1() == 0xFFFF) {
    if (gSynthMessageCallback != nullptr) {
      gSynthMessageCallback(v->ownHandle != nullptr ? v->ownHandle->handle : kSynthNoHandle, value);
    }
    return false;
  }
  // The sender is not left out: it gets its own message when it runs the named macro and has a
  // handle.
  for (u32 i = 0; i < gSynthConfig.maxVoices && i < kSynthMaxVoices; ++i) {
    const SynthVoice& other = gSynthVoices[i];
    if (other.macro.data == nullptr || other.macroId != c.B0B1() || other.ownHandle == nullptr) continue;
    DeliverMessage(other.ownHandle->handle, static_cast<u32>(value));
  }
  return false;
}

bool GetMessage(SynthVoice* v) {
  // An empty queue stores 0, which the program cannot tell from a message of value 0.
  s32 value = 0;
  if (v->messageCount != 0) {
    value = static_cast<s32>(v->messages[v->messageRead]);
    v->messageRead = (v->messageRead + 1) % kSynthMessageSlots;
    --v->messageCount;
  }
  Variable(v, C().B2()) = value;
  return false;
}

bool IsSoundCommand(u32 op) {
  return (op >= 0x0B && op <= 0x12) || (op >= 0x14 && op <= 0x16) || (op >= 0x1B && op <= 0x1E) ||
         (op >= 0x20 && op <= 0x23) || (op >= 0x33 && op <= 0x35) || (op >= 0x40 && op <= 0x4E) || op == 0x50 ||
         op == 0x58 || op == 0x5A;
}

}  // namespace

void SynthEndVoice(SynthVoice* v) {
  SynthReleaseHandle(v);
  SynthFreeVoice(v);
}

bool SynthMacroWaitCommand(SynthVoice* v) {
  const SynthMacroCommand& c = C();
  u32 time = c.B4B5();
  if (time == 0) return false;
  if ((c.B2() & 1) != 0) {
    if ((v->flagsLow & kSynthKeyIsOff) != 0) {
      // A key already off ends the wait before it starts. With the pedal held the wait goes ahead,
      // and the key-off is noted so that the pedal's release ends it.
      if ((v->flagsHigh & kSynthPedalHeld) == 0) return false;
      v->flagsHigh |= kSynthKeyOffDeferred;
    }
    v->flagsLow |= kSynthWaitKeyOff;
  } else {
    v->flagsLow &= ~kSynthWaitKeyOff;
  }
  if ((c.B0() & 1) != 0) {
    if (SynthSampleHasEnded(v)) return false;
    v->flagsLow |= kSynthWaitSampleEnd;
  } else {
    v->flagsLow &= ~kSynthWaitSampleEnd;
  }
  // Draws from 0 to time - 1. An operand of 0xFFFF becomes a finite wait this way, as the
  // remainder stays below it.
  if ((c.B1() & 1) != 0) time = SynthRandom() % time;
  u64 deadline = kSynthWaitForever;
  if (time != 0xFFFF) {
    const bool milliseconds = (c.B6() & 1) != 0;
    const bool absolute = (c.B7() & 1) != 0;
    if (milliseconds) {
      SynthMsToClock(&time);
      // Millisecond waits count from now, or from the start of the macro when absolute.
      deadline = (absolute ? v->macroStartTime : gSynthMacro.clock) + time;
    } else {
      SynthTicksToClock(&time, v->controllerSet, v->songSection);
      // Tick waits count from the reference time, the planned end of the previous wait, so the
      // lateness of single steps does not add up.
      deadline = absolute ? u64{time} : v->referenceTime + time;
    }
    if (deadline <= gSynthMacro.clock) {
      // The time has already passed, so the program runs on, but the reference still moves. With
      // reference 1000, a wait of 100 and clock 1536, the next tick wait counts from 1100 and can
      // catch up.
      v->referenceTime = deadline;
      return false;
    }
  }
  v->waitDeadline = deadline;
  SynthMacroScheduleWait(v);
  return true;
}

void SynthKeyFromRate(SynthVoice* v) {
  // The sample word holds the root key in its top byte and the sample rate in the 24 bits below.
  const u32 sampleRate = v->sampleWord & 0xFFFFFF;
  const u32 rootKey = v->sampleWord >> 24;
  const u32 target = v->targetRate;
  if (sampleRate == target) {
    v->key = static_cast<u16>(rootKey);
    v->detune = 0;
    return;
  }
  // Guards the division below; the key stays as it was.
  if (sampleRate == 0 || target == 0) return;
  const bool up = target > sampleRate;
  // The larger rate is divided by the smaller, so the ratio is at least 4096, or 1.0. The shift
  // pushes the root key's byte out of the sample word. Rates must stay below 2^20 to fit the
  // 32-bit shift.
  u32 ratio = up ? (target << 12) / sampleRate : (v->sampleWord << 12) / target;
  u32 octaves = 0;
  while (octaves < 11 && (ratio >> (octaves + 1)) >= 4096) ++octaves;
  ratio >>= octaves;
  s32 semitone = -1;
  for (s32 i = 11; i >= 0; --i) {
    // Finds the highest entry strictly below the ratio. From 32000 up to 48000 the ratio is 6144,
    // which lies above entry 7 (6137): seven semitones and 700 / 365 = 1 of detune. A whole octave
    // reduces to 4096, matches no entry and adds no semitones.
    if (SynthSemitoneTable[i] < ratio) {
      semitone = i;
      break;
    }
  }
  s32 detune = 0;
  s32 steps = static_cast<s32>(12 * octaves);
  if (semitone >= 0) {
    detune = static_cast<s32>((ratio - SynthSemitoneTable[semitone]) * 100) /
             (SynthSemitoneTable[semitone + 1] - SynthSemitoneTable[semitone]);
    steps += semitone;
  }
  if (up) {
    v->key = static_cast<u16>(static_cast<s32>(rootKey) + steps);
    v->detune = static_cast<s8>(detune);
  } else if (static_cast<s32>(rootKey) < steps) {
    // The root has fewer keys below it than the steps ask for, so the key stops at 0 and does not
    // wrap.
    v->key = 0;
    v->detune = 0;
  } else {
    v->key = static_cast<u16>(static_cast<s32>(rootKey) - steps);
    v->detune = static_cast<s8>(detune);
  }
}

bool SynthExecuteMacroCommand(SynthVoice* v) {
  // A reference to the shared command, so changes made to that command below also show through it.
  const SynthMacroCommand& c = C();
  const u32 op = c.Opcode();
  switch (op) {
    case 0x00:
    case 0x01:
      SynthEndVoice(v);
      return true;
    case 0x02:
      if (v->key >= c.B2()) Jump(v, c.B0B1(), c.B6B7());
      return false;
    case 0x03:
      if ((v->volume >> 16) >= c.B2()) Jump(v, c.B0B1(), c.B6B7());
      return false;
    case 0x07:
      // Sets B6 to 1, the millisecond flag, and keeps the other operands, which makes this a wait
      // in milliseconds.
      gSynthMacro.command.w1 = (c.w1 & ~0xFF00u) | 0x0100u;
      return SynthMacroWaitCommand(v);
    case 0x04:
      return SynthMacroWaitCommand(v);
    case 0x05:
      return Loop(v);
    case 0x06:
      if (Jump(v, c.B0B1(), c.B6B7())) return false;
      SynthEndVoice(v);
      return true;
    case 0x13:
      // B2 sets the odds: 64 jumps for 192 of the 256 possible values, and 0 jumps every time.
      if ((SynthRandom() & 0xFF) >= c.B2()) Jump(v, c.B0B1(), c.B6B7());
      return false;
    case 0x0A:
      if (v->channel != kSynthNoChannel && gSynthHooks.routedModulation != nullptr &&
          ((gSynthHooks.routedModulation(v) >> 7) & 0xFF) >= c.B2()) {
        Jump(v, c.B0B1(), c.B6B7());
      }
      return false;
    case 0x24:
      return Return(v);
    case 0x25:
      return Gosub(v);
    case 0x28:
      return SetTrap(v);
    case 0x29:
      return ClearTrap(v);
    case 0x70:
      return Branch(v, false);
    case 0x71:
      return Branch(v, true);

    case 0x08:
      return StartChild(v);
    case 0x09:
      return KeyOffByKey(v);
    case 0x18:
      // B0 picks the base of the offset: the current key, or the key the voice started with.
      v->key = static_cast<u16>(Clamp(s32{c.B0() == 0 ? v->key : v->startKey} + static_cast<s8>(c.B2()), 0, 127));
      v->detune = static_cast<s8>(c.B1());
      UpdateLastKey(v);
      return PlainWait(v);
    case 0x19:
      v->key = c.B2() & 0x7F;
      v->detune = static_cast<s8>(c.B1());
      UpdateLastKey(v);
      return PlainWait(v);
    case 0x1A:
      v->key = static_cast<u16>(Clamp(s32{v->previousKey} + static_cast<s8>(c.B2()), 0, 127));
      v->detune = static_cast<s8>(c.B1());
      if (v->channel != kSynthNoChannel) SynthSetLastKey(v->channel, v->controllerSet, static_cast<u8>(v->key));
      return PlainWait(v);
    case 0x17:
      return RandomKey(v);
    case 0x1F:
      v->targetRate = (c.w0 >> 8) | c.B7();
      if (v->sampleWord != 0xFFFFFFFFu) SynthKeyFromRate(v);
      return false;
    case 0x36:
      SynthSetVoicePriority(v, c.B2());
      return false;
    case 0x37:
      SynthSetVoicePriority(v, static_cast<u8>(Clamp(s32{v->priority} + static_cast<s16>(c.B0B1()), 0, 255)));
      return false;
    case 0x30:
      // The age value sits above 15 fraction bits. The sum is held within 0 to 65535, so 100 with
      // a change of -150 becomes 0.
      v->age = static_cast<u32>(Clamp(s64{v->age >> 15} + static_cast<s16>(c.B0B1()), 0, 65535)) << 15;
      TellDSPPriority(v);
      return false;
    case 0x31:
      v->age = u32{c.B0B1()} << 15;
      TellDSPPriority(v);
      return false;
    case 0x38:
      // A divisor of zero gives a step of zero.
      v->ageStep = static_cast<u16>(c.w1 == 0 ? 0 : (v->age >> 8) / c.w1);
      return false;
    case 0x39: {
      // Louder voices get a higher age. A base of 1000 with scale 200 at volume 64 gives 1000 +
      // (200 * 64 >> 7) = 1100; the result is capped at 60000.
      const u32 age = c.B0B1() + ((u32{c.B6B7()} * (v->volume >> 16)) >> 7);
      v->age = (age <= 60000 ? age : 60000) << 15;
      TellDSPPriority(v);
      return false;
    }
    case 0x59:
      return ExclusiveGroup(v);
    case 0x2C:
      // Stored directly and not through StoreResult, whose 16-bit limit would spoil a handle that
      // a later send has to look up.
      Variable(v, c.B2()) = static_cast<s32>(c.B1() != 0               ? v->lastChildHandle
                                             : v->ownHandle != nullptr ? v->ownHandle->handle
                                                                       : kSynthNoHandle);
      return false;

    case 0x60:
    case 0x61:
    case 0x62:
    case 0x63:
    case 0x64:
      return Arithmetic(v, op);
    case 0x65:
      if (c.B2() == 0) {
        Variable(v, c.B1()) = static_cast<s16>(c.B6B7());
      } else {
        SynthSetVoiceController(v, c.B1(), static_cast<s16>(c.B6B7()));
      }
      return false;
    case 0x32:
      // B2 indexes the shared variables directly here, not through Variable, and an index past the
      // table is ignored.
      if (c.B2() < kSynthGlobalVariables) gSynthGlobalVariables[c.B2()] = c.B1();
      return false;
    case 0x2A:
      return SendMessage(v);
    case 0x2B:
      return GetMessage(v);
    default:
      break;
  }
  // The hook's result decides whether the voice stops for this step. An opcode that nothing
  // handles is skipped and the program goes on.
  if (IsSoundCommand(op) && gSynthHooks.macroSoundCommand != nullptr) return gSynthHooks.macroSoundCommand(v, op);
  return false;
}
