// The audio DSP on the host: the task's boot and its mail. Command lists are
// mixed by the audio pump or thread (AudioHost.cpp), never inside the call
// that mailed them.
#include "platform/audio/dsp.h"

#include "platform/audio/AudioDevice.h"

void DSPInit() { AudioStartDevices(); }

DSPTaskInfo* DSPAddTask(DSPTaskInfo* task) {
  AudioStartDevices();
  OSInterruptGuard guard;
  AudioDevices& audio = Audio();
  if (task == nullptr || audio.task != nullptr) return task;
  task->state = DSP_TASK_STATE_INIT;
  task->next = nullptr;
  task->prev = nullptr;
  audio.task = task;
  audio.initCallbackPending = true;
  AudioWake();
  return task;
}

void DSPSendMailToDSP(u32 mail) {
  OSInterruptGuard guard;
  AudioDevices& audio = Audio();
  if (audio.keepLogs) audio.mailLog.push_back(mail);
  if ((mail & 0xFFFF0000u) == DSP_MAIL_COMMAND_LIST) {
    audio.expectListAddress = true;
    audio.announcedLength = mail & 0xFFFFu;
    return;
  }
  if (!audio.expectListAddress) return;
  audio.expectListAddress = false;
  u64 runAfter = audio.blocksTaken;
  if (audio.holdLists > 0) {
    --audio.holdLists;
    runAfter = audio.blocksTaken + 1;
  }
  audio.lists.push_back({mail, audio.announcedLength, runAfter});
  AudioWake();
}

u32 DSPCheckMailToDSP() { return 0; }
