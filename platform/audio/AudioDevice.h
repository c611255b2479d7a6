// The state the host's audio devices share (interface, audio RAM, transfer
// queue, DSP), guarded by the interrupt lock. Internal to platform/audio.
#pragma once

#include <deque>
#include <vector>

#include "platform/audio/ai.h"
#include "platform/audio/arq.h"
#include "platform/audio/dsp.h"
#include "platform/os/os.h"

struct AudioDevices {
  // Audio interface.
  AIDCallback dmaCallback = nullptr;
  u32 programmedAddress = 0;
  u32 programmedLength = 0;
  bool dmaRunning = false;
  bool startCallbackPending = false;  // the block AIStartDMA took
  OSTime startTime = 0;               // when the first block was taken
  u64 framesTaken = 0;                // frames of every block taken
  u64 blocksTaken = 0;
  OSTime lastTakeTime = 0;
  std::vector<u32> blockLog;

  // Audio RAM.
  std::vector<u8> aram;
  u32 aramSize = 16u << 20;
  bool arStarted = false;

  // Transfer queue: completions waiting to run.
  std::deque<ARQRequest*> completionsHigh;
  std::deque<ARQRequest*> completionsLow;

  // DSP.
  f32 limiterGain = 1.0f;  // the mixer's output limiter, as the last block left it
  DSPTaskInfo* task = nullptr;
  bool initCallbackPending = false;
  bool expectListAddress = false;
  u32 announcedLength = 0;
  struct PendingList {
    u32 address;
    u32 firstLength;
    u64 runAfterBlock;  // mixed once this many blocks have been taken
  };
  std::deque<PendingList> lists;
  int holdLists = 0;
  std::vector<u32> mailLog;
  u64 listsDone = 0;

  bool manualBlocks = false;
  // The mail and block logs above are kept only while this is set (a test
  // control, HostAudioKeepLogs; a reset keeps it): the program never reads
  // them, and they would grow with every block it plays.
  bool keepLogs = false;
};

// The one instance; callers hold the interrupt lock.
AudioDevices& Audio();
// Installs the deterministic pump or starts the real-mode audio thread, once
// the OS clock runs.
void AudioStartDevices();
// Tells the real-mode audio thread that work is waiting.
void AudioWake();
// Takes the programmed block: hands its samples to the sinks and logs it.
void AudioTakeBlock();
// Offset of block start `frames` frames after the first block, in ticks.
constexpr OSTime AudioFramesToTicks(u64 frames) { return static_cast<OSTime>(frames * 10125 / 8); }
