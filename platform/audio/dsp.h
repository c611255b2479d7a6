// Host stand-in for the console's audio DSP and its task manager. The task's
// program image is not read: the host runs its own mixer (DSPMixer.h) for
// every command list handed over by mail.
//
// Mail: a mail to the DSP is taken at once. 0xBABE0000 | length announces a
// command list whose first chunk has that many bytes; the next mail is the
// list's main-memory address. Any other mail is ignored. The list is mixed
// after the interrupt handler or thread that mailed it lets go of the
// interrupt lock; then the task's resume callback runs at interrupt level.
// In deterministic time the audio pump does this work, so a loop on the
// main thread that waits for a callback takes wait steps (HostWaitStep).
#pragma once

#include "platform/os/types.h"

using DSPCallback = void (*)(void* task);

constexpr u32 DSP_MAIL_COMMAND_LIST = 0xBABE0000u;

// The task record DSPAddTask takes, filled by the caller; the images are
// kept but not read.
struct DSPTaskInfo {
  u32 state;
  u32 priority;
  u32 flags;
  void* iramImage;  // instruction image in main memory, its length, DSP address
  u32 iramLength;
  u32 iramAddress;
  void* dramImage;  // data image in main memory, its length, DSP address
  u32 dramLength;
  u32 dramAddress;
  u16 initVector;
  u16 resumeVector;
  DSPCallback initCallback;
  DSPCallback resumeCallback;
  DSPCallback doneCallback;
  DSPCallback requestCallback;
  DSPTaskInfo* next;
  DSPTaskInfo* prev;
};

// Task states the host sets.
constexpr u32 DSP_TASK_STATE_INIT = 0;
constexpr u32 DSP_TASK_STATE_RUN = 1;

void DSPInit();
// Boots the task (the first one given; later ones are ignored) and returns
// it. Its init callback comes after this call returns, once the interrupt
// lock is free.
DSPTaskInfo* DSPAddTask(DSPTaskInfo* task);
void DSPSendMailToDSP(u32 mail);
// Mail not yet taken by the DSP: always 0 on the host.
u32 DSPCheckMailToDSP();
