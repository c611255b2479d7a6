// The DSP task boot and the per-frame hand-over of the command list.
//
// The task's program image is ours and opaque (the host's DSP runs its own
// mixer and never reads it). Each frame mails 0xBABE0000 | the first block's
// byte length, then the list's main-memory address, the second only after
// the DSP has taken the first.
#pragma once

#include <atomic>

#include "platform/audio/dsp.h"
#include "platform/os/types.h"

constexpr u32 kSynthDSPImageBytes = 0x19E0;
constexpr u32 kSynthDSPSaveBytes = 8192;
extern const u8 SynthDSPImage[kSynthDSPImageBytes];
extern const u16 SynthDSPImageLength;

struct SynthDSPState {
  DSPTaskInfo task{};
  std::atomic<u32> bootDone{0};
  u32 commandListAddress = 0;  // left by the command-list builder
  u16 commandListFirstBytes = 0;
};
extern SynthDSPState gSynthDSP;

// Boots the task; called and returning with the interrupt mask held, which it
// leaves while it waits for the task's init callback. Returns 1.
u32 SynthBootDSP(u8 flags);
// Builds the frame's command list and mails it; nothing is mailed when no
// list was built.
void SynthSendCommandList(u32 frameArgument);
