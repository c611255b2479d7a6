/*
 * Starts one DSP task and then mails it a command list address on each send. Booting fills the
 * shared task record, adds the task and waits until bootDone is set. Sending lets a hook leave the
 * list's address and first length in the same shared state, then mails both.
 */
#include "soundlib/SynthDSP.h"

#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "soundlib/SynthHooks.h"
#include "soundlib/SynthInit.h"

alignas(32) const u8 SynthDSPImage[kSynthDSPImageBytes] = {};
const u16 SynthDSPImageLength = kSynthDSPImageBytes;

SynthDSPState gSynthDSP;

namespace {

alignas(32) u8 g_saveArea[kSynthDSPSaveBytes];

void WaitForMailTaken() {
  while (DSPCheckMailToDSP() != 0) HostWaitStep();
}

}  // namespace

u32 SynthBootDSP(u8) {
  DSPTaskInfo& task = gSynthDSP.task;
  task = DSPTaskInfo{};
  task.priority = 0;
  task.iramImage = const_cast<u8*>(SynthDSPImage);
  task.iramLength = SynthDSPImageLength;
  task.iramAddress = 0;
  task.dramImage = g_saveArea;
  task.dramLength = kSynthDSPSaveBytes;
  task.dramAddress = 0;
  task.initVector = 0x0010;
  task.resumeVector = 0x0030;
  task.initCallback = SynthDSPInitCallback;
  task.resumeCallback = SynthDSPResumeCallback;
  DSPInit();
  DSPAddTask(&task);
  // Cleared after the task is added; the callback cannot have come yet, because the caller still
  // holds the interrupt mask.
  gSynthDSP.bootDone = 0;
  // The init callback comes at interrupt level: let it in while waiting.
  SynthLeaveCritical();
  while (gSynthDSP.bootDone == 0) HostWaitStep();
  SynthEnterCritical();
  return 1;
}

void SynthSendCommandList(u32 frameArgument) {
  // Zeroed first, so a missing hook or one that builds nothing mails nothing, not the previous
  // list.
  gSynthDSP.commandListAddress = 0;
  if (gSynthHooks.buildCommandList != nullptr) {
    gSynthHooks.buildCommandList(frameArgument, SynthMicrosecondsSinceOutputDMA());
  }
  if (gSynthDSP.commandListAddress == 0) return;
  gSynthOutput.dspReady = 0;
  PPCSync();
  DSPSendMailToDSP(DSP_MAIL_COMMAND_LIST | gSynthDSP.commandListFirstBytes);
  WaitForMailTaken();
  DSPSendMailToDSP(gSynthDSP.commandListAddress);
  WaitForMailTaken();
}
