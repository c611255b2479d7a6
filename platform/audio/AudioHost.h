// Host-side controls of the audio devices (interface, audio RAM, transfer
// queue, DSP): where output goes, how blocks are paced, and what tests need.
//
// Timing. Deterministic mode: an OS pump finishes pending transfer
// completions and DSP work, then takes every block whose start (the
// AIStartDMA time + k blocks of 160 frames, 202,500 ticks) has passed, each
// followed by the work it caused. Real mode: one audio thread does the same,
// taking blocks as the output device's queue asks (HostAudioPace) or, without
// a device, by the monotonic clock. Every callback holds the interrupt lock.
#pragma once

#include <string>
#include <vector>

#include "platform/os/os.h"

// ---- Settings ------------------------------------------------------------
// Audio-RAM size in bytes (default 16 MiB); takes effect at ARInit.
void HostARSetSize(u32 bytes);

// ---- Sinks ---------------------------------------------------------------
// Every block the interface takes is handed to the WAV capture, when one is
// open, and to the output, when one is set, as interleaved host-order
// samples (left, right).
//
// WAV capture: 32,000 Hz stereo 16-bit; the RIFF sizes are fixed when the
// capture is closed (HostAudioCloseWav, also run at exit). Opening answers
// false, with a line on the debug console and the reason, when the file
// cannot be created; closing answers false, with the reason, when any of
// the capture could not be written (see HostWavWriter).
//
// A program started again by a reset opens it with `goOn`: the capture goes
// on after the samples and cue points the program before wrote (a file's
// are copied into the new one; a device or a pipe the program before kept
// open is written on, without a second header). HostAudioKeepWavForRestart,
// before the reset starts the program again, completes a file or keeps a
// device or a pipe open for the program after it.
bool HostAudioOpenWav(const std::string& path, std::string* reason = nullptr, bool goOn = false);
bool HostAudioCloseWav(std::string* reason = nullptr);
bool HostAudioKeepWavForRestart(std::string* reason = nullptr);
// Marks the capture's current sample frame with a cue point (the program
// marks the end of every frame, so a capture shows where each one began).
void HostAudioMarkWav();

// An output device. `queuedFrames`, when set, reports the frames the device
// has yet to play; the audio thread then paces blocks by it (HostAudioPace)
// and asks the device to drop its oldest frames when it lags. `write` and
// `drop` run on the audio thread; `deviceFrames` is the device's buffer.
struct HostAudioOutput {
  void (*write)(const s16* frames, u32 frameCount, void* context);
  u32 (*queuedFrames)(void* context);
  void (*drop)(u32 frameCount, void* context);
  u32 deviceFrames;
  void* context;
};
// Null removes the output. The record is copied.
void HostAudioSetOutput(const HostAudioOutput* output);

// ---- Pacing --------------------------------------------------------------
constexpr u32 kHostAudioBlockFrames = 160;       // 5 ms at 32,000 Hz
constexpr OSTime kHostAudioBlockTicks = 202500;  // 5 ms of the OS clock
constexpr u32 kHostAudioQueueBlocks = 3;         // queued beyond the device buffer

struct HostAudioPacing {
  u32 takeBlocks;  // blocks to take now
  u32 dropFrames;  // oldest queued frames to drop
};
// The real-mode rule for a device: the queue is filled in whole blocks up to
// the device buffer plus kHostAudioQueueBlocks. A device pulls its buffer at
// once, a buffer's time apart, so until then no block being taken is normal;
// when two or more blocks beyond it have passed since the last take (the
// device stopped pulling), every block since then is taken anyway and the
// oldest audio beyond the limit is dropped.
HostAudioPacing HostAudioPace(u32 queuedFrames, u32 deviceFrames, u32 blocksSinceTake);

// ---- Test controls -------------------------------------------------------
// Puts every audio device back to its state before start-up: callbacks,
// queues, logs, audio RAM (cleared), the DSP task and the held count. The
// sinks and settings (whether the logs are kept) stay. Deterministic mode only.
void HostAudioReset();
// With manual blocks, time takes no blocks: only HostAudioStepBlocks does.
void HostAudioSetManualBlocks(bool manual);
// Takes n blocks at once, each followed by the work it caused.
void HostAudioStepBlocks(int n);
// Runs pending completions and DSP work now (what the pump does first).
void HostAudioRunPending();
// The next n command lists are held: each is mixed only after the next block
// has been taken, so the frame that block raises finds the DSP busy.
void HostDSPHoldBusy(int lists);
// Whether the two logs below are kept: off at start (the program keeps
// none), on for a test that reads them; switching them off empties them. A
// reset empties them and keeps the setting.
void HostAudioKeepLogs(bool keep);
// Every mail sent to the DSP, and the main-memory address of every block the
// interface took, since the last reset, while the logs are kept.
std::vector<u32> HostDSPMailLog();
std::vector<u32> HostAIBlockLog();
// Command lists the DSP has finished since the last reset.
u64 HostDSPListCount();
// Copies audio-RAM bytes out or in; bytes past the end read as zeros and are
// not written.
void HostARRead(u32 address, void* out, u32 size);
void HostARWrite(u32 address, const void* data, u32 size);
// Stops the real-mode audio thread and closes the WAV capture (the program's
// exit does this too).
void HostAudioShutdown();
