// The macro machine: every voice runs a program of 8-byte commands from the
// pool image, once per 1-ms step, until it waits, ends or has run 32
// commands. Waits sleep until a deadline on the macro clock (1/256 ms) or an
// event; events (key-off, sustain pedal, sample end, messages) wake waits or
// fire one-shot traps that jump.
//
// A command is two big-endian words: W0 = b0..b3 and W1 = b4..b7; the opcode
// is b3 & 0x7F.
#pragma once

#include "platform/os/types.h"
#include "soundlib/SynthVoice.h"

constexpr u64 kSynthWaitForever = ~u64{0};
constexpr u32 kSynthMacroRunBound = 32;

struct SynthMacroCommand {
  u32 w0 = 0;
  u32 w1 = 0;
  u32 Opcode() const { return w0 & 0x7F; }
  u8 B0() const { return static_cast<u8>(w0 >> 24); }
  u8 B1() const { return static_cast<u8>(w0 >> 16); }
  u8 B2() const { return static_cast<u8>(w0 >> 8); }
  u8 B4() const { return static_cast<u8>(w1 >> 24); }
  u8 B5() const { return static_cast<u8>(w1 >> 16); }
  u8 B6() const { return static_cast<u8>(w1 >> 8); }
  u8 B7() const { return static_cast<u8>(w1); }
  u16 B0B1() const { return static_cast<u16>(w0 >> 16); }
  u16 B1B2() const { return static_cast<u16>(w0 >> 8); }
  u16 B4B5() const { return static_cast<u16>(w1 >> 16); }
  u16 B5B6() const { return static_cast<u16>(w1 >> 8); }
  u16 B6B7() const { return static_cast<u16>(w1); }
};
SynthMacroCommand SynthDecodeMacroCommand(const u8* bytes);

struct SynthMacroMachine {
  u64 clock = 0;  // SynthMacroClock
  SynthVoice* active = nullptr;
  SynthVoice* waiting = nullptr;  // finite deadlines, earliest first
  SynthMacroCommand command;      // the command being executed
  u32 commandCount = 0;
};
extern SynthMacroMachine gSynthMacro;
extern s32 gSynthGlobalVariables[kSynthGlobalVariables];
// Receives messages a macro sends to target 0xFFFF: (own handle, value).
// Nothing sets it.
extern void (*gSynthMessageCallback)(u32 handle, s32 value);

void SynthResetMacroVoices();
void SynthMacroStep(u32 increment);
void SynthRunMacro(SynthVoice* voice);
void SynthMacroKeyOff(SynthVoice* voice);
void SynthMacroPedal(SynthVoice* voice, u32 down);
void SynthMacroSampleEnd(SynthVoice* voice);
// Queues a message (a full queue of four drops it) and fires the message
// trap.
void SynthMacroMessage(SynthVoice* voice, u32 value);
void SynthMacroWake(SynthVoice* voice);
void SynthMacroSetState(SynthVoice* voice, u32 state);
// Sleeps the voice until its deadline (or an event when it is all ones).
void SynthMacroScheduleWait(SynthVoice* voice);
// Puts the voice at the head of the active list.
void SynthMacroActivate(SynthVoice* voice);
// Jumps to a set trap (once) and wakes the voice; false when it is not set.
bool SynthMacroTrapJump(SynthVoice* voice, u32 trap);

// ---- Commands (flow, voices, variables) -------------------------------------
// Executes gSynthMacro.command on the voice; true when the voice stops
// running for this step.
bool SynthExecuteMacroCommand(SynthVoice* voice);
// The wait command with the current command's operands (also the tail of
// the key and sound commands that wait).
bool SynthMacroWaitCommand(SynthVoice* voice);
// Takes the voice out of its chain and frees it.
void SynthEndVoice(SynthVoice* voice);
bool SynthSampleHasEnded(const SynthVoice* voice);
void SynthKeyFromRate(SynthVoice* voice);
extern const u16 SynthSemitoneTable[13];
