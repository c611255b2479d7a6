// The audio devices' timing on the host: the deterministic pump, the
// real-mode audio thread, the sinks for what the interface takes, and the
// host controls of AudioHost.h.
#include "platform/audio/AudioHost.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioWav.h"
#include "platform/audio/DSPMixer.h"
#include "platform/os/OSHost.h"

namespace {

// Sinks: touched by the block taker and by the main thread's settings.
struct Sinks {
  // Each read or change of the sinks takes this lock. AudioTakeBlock keeps it while a block is
  // written, so closing the capture or changing the output waits for that block to end.
  std::mutex lock;
  HostWavWriter wav;
  HostAudioOutput output{};
  bool hasOutput = false;
};

// Never destroyed: the audio thread may run while static objects go.
Sinks& TheSinks() {
  static Sinks* const sinks = new Sinks;
  return *sinks;
}

// The name a capture into a stream is kept under across a reset.
constexpr char kWavRestartKey[] = "AUDIO_WAV";

std::once_flag g_startOnce;
// Read and set under the interrupt lock (EnsureExitHandler), so AtExit is registered once.
bool g_exitHandlerSet = false;

// Real-mode thread.
std::thread g_thread;
std::mutex g_wakeLock;
std::condition_variable g_wakeCond;
// Guarded by g_wakeLock. It remembers a wake that comes while the thread is busy with a turn, so
// the next wait returns at once.
bool g_wakeRequested = false;
std::atomic<bool> g_threadStop{false};

// Runs what earlier calls left waiting: the callback of the block AIStartDMA
// took, transfer completions (high first), the DSP's boot and its lists.
// Interrupt lock held. True when anything ran.
bool RunPending() {
  AudioDevices& audio = Audio();
  bool progress = false;
  // Callbacks may queue more work, so passes repeat until one finds nothing to do.
  for (bool again = true; again;) {
    again = false;
    if (audio.startCallbackPending) {
      // Cleared before the call, so that a request the callback itself makes is kept for the next
      // pass.
      audio.startCallbackPending = false;
      if (audio.dmaCallback != nullptr) audio.dmaCallback();
      again = true;
    }
    while (!audio.completionsHigh.empty() || !audio.completionsLow.empty()) {
      // The queue is chosen again for each request: a high completion queued by a low one's
      // callback runs before the remaining low ones.
      std::deque<ARQRequest*>& queue = audio.completionsHigh.empty() ? audio.completionsLow : audio.completionsHigh;
      ARQRequest* request = queue.front();
      // Popped before the callback, which may itself add to the queues.
      queue.pop_front();
      if (request->callback != nullptr) request->callback(request);
      again = true;
    }
    if (audio.initCallbackPending) {
      audio.initCallbackPending = false;
      audio.task->state = DSP_TASK_STATE_RUN;
      if (audio.task->initCallback != nullptr) audio.task->initCallback(audio.task);
      again = true;
    }
    // Lists run strictly from the front, so a held one also holds those behind it. With
    // runAfterBlock 8 and blocksTaken 7 the list waits; the next TakeAndRaise makes the count 8
    // and its RunPending runs the list.
    if (!audio.lists.empty() && audio.lists.front().runAfterBlock <= audio.blocksTaken) {
      const AudioDevices::PendingList list = audio.lists.front();
      audio.lists.pop_front();
      HostDSPRunList(list.address, list.firstLength);
      ++audio.listsDone;
      if (audio.task != nullptr && audio.task->resumeCallback != nullptr) audio.task->resumeCallback(audio.task);
      again = true;
    }
    progress = progress || again;
  }
  return progress;
}

// The interface's next block start.
OSTime NextBlockTime(const AudioDevices& audio) { return audio.startTime + AudioFramesToTicks(audio.framesTaken); }

// Takes the block and raises its callback, then the work that caused.
void TakeAndRaise() {
  AudioDevices& audio = Audio();
  // The programmed address and length are read before the callback runs, so a buffer the callback
  // programs counts for the block after this one.
  AudioTakeBlock();
  if (audio.dmaCallback != nullptr) audio.dmaCallback();
  RunPending();
}

bool DeterministicPump(void*) {
  AudioDevices& audio = Audio();
  bool progress = RunPending();
  if (audio.dmaRunning && !audio.manualBlocks) {
    // The time is read once, so blocks falling due while the callbacks run are left to the next
    // pump.
    const OSTime now = OSGetTime();
    while (NextBlockTime(audio) <= now) {
      TakeAndRaise();
      progress = true;
    }
  }
  return progress;
}

// One turn of the real-mode thread, under the interrupt lock.
void RealTurn() {
  AudioDevices& audio = Audio();
  // Completions and DSP work run even while the interface is stopped.
  RunPending();
  if (!audio.dmaRunning) return;
  const OSTime now = OSGetTime();
  HostAudioOutput output{};
  bool paced = false;
  {
    // Released before any block is taken: AudioTakeBlock locks the same mutex, which is not
    // recursive, and would otherwise deadlock.
    std::lock_guard<std::mutex> lock(TheSinks().lock);
    paced = TheSinks().hasOutput && TheSinks().output.queuedFrames != nullptr;
    output = TheSinks().output;
  }
  if (paced) {
    const OSTime since = now - audio.lastTakeTime;
    // Whole blocks since the last take, at most 64 so that a long stall is not replayed in full.
    // For example, 1,012,500 ticks are 5 blocks; a time that has not advanced gives 0.
    const u32 blocks = since > 0 ? static_cast<u32>(std::min<OSTime>(since / kHostAudioBlockTicks, 64)) : 0;
    const HostAudioPacing pacing = HostAudioPace(output.queuedFrames(output.context), output.deviceFrames, blocks);
    for (u32 i = 0; i < pacing.takeBlocks; ++i) TakeAndRaise();
    // Dropping comes after taking, because dropFrames is worked out for the queue with the new
    // blocks already in it.
    if (pacing.dropFrames > 0 && output.drop != nullptr) output.drop(pacing.dropFrames, output.context);
    // The clock-paced schedule follows the device's.
    audio.startTime = now - AudioFramesToTicks(audio.framesTaken);
    return;
  }
  // After a long stall go on from now rather than replaying every block.
  if (now - NextBlockTime(audio) > 4 * kHostAudioBlockTicks) {
    // Puts the next block start exactly at now, so the loop below takes one block and the one
    // after it is due a block's time later.
    audio.startTime = now - AudioFramesToTicks(audio.framesTaken);
  }
  while (NextBlockTime(audio) <= now) TakeAndRaise();
}

void AudioThreadMain() {
  while (!g_threadStop.load()) {
    {
      std::unique_lock<std::mutex> lock(g_wakeLock);
      // The 1 ms limit is well under a block's 5 ms, so blocks are taken on time without a wake.
      // The condition sends spurious wakes back to waiting.
      g_wakeCond.wait_for(lock, std::chrono::milliseconds(1), [] { return g_wakeRequested || g_threadStop.load(); });
      g_wakeRequested = false;
    }
    if (g_threadStop.load()) break;
    // g_wakeLock is already released here. The thread never holds both locks, so AudioWake can be
    // called with the interrupt lock held.
    BOOL level = OSDisableInterrupts();
    RealTurn();
    OSRestoreInterrupts(level);
  }
}

// Must be called without the interrupt lock and not from an audio callback: the join waits for a
// turn that needs that lock. With no thread started, or after an earlier join, it has nothing to
// wait for.
void StopAudioThread() {
  g_threadStop.store(true);
  g_wakeCond.notify_all();
  if (g_thread.joinable()) g_thread.join();
}

void AtExit() {
  // The thread stops first, so it cannot write a block after the capture's sizes are fixed.
  StopAudioThread();
  HostAudioCloseWav();
}

void EnsureExitHandler() {
  // Both AudioStartDevices and HostAudioOpenWav come here, since a capture can be opened before
  // the devices start.
  OSInterruptGuard guard;
  if (g_exitHandlerSet) return;
  g_exitHandlerSet = true;
  std::atexit(AtExit);
}

}  // namespace

AudioDevices& Audio() {
  static AudioDevices* const audio = new AudioDevices;
  return *audio;
}

void AudioStartDevices() {
  OSInit();
  std::call_once(g_startOnce, [] {
    // Just one driver is set up, the pump or the thread, so no block is taken twice.
    if (HostGetClockMode() == HostClockMode::Deterministic) {
      HostAddPump(DeterministicPump, nullptr);
    } else {
      g_thread = std::thread(AudioThreadMain);
    }
    EnsureExitHandler();
  });
}

void AudioWake() {
  {
    // Setting the flag under the lock keeps the wake from falling between the thread's check of it
    // and its sleep.
    std::lock_guard<std::mutex> lock(g_wakeLock);
    g_wakeRequested = true;
  }
  g_wakeCond.notify_one();
}

void AudioTakeBlock() {
  AudioDevices& audio = Audio();
  const u32 address = audio.programmedAddress;
  const u32 length = audio.programmedLength;
  if (audio.keepLogs) audio.blockLog.push_back(address);
  // A frame is two 16-bit samples, 4 bytes: a 640-byte block counts 160 frames.
  audio.framesTaken += length / 4;
  ++audio.blocksTaken;
  audio.lastTakeTime = OSGetTime();
  Sinks& sinks = TheSinks();
  std::lock_guard<std::mutex> lock(sinks.lock);
  // The counters above have already advanced, so the timing is the same with or without a sink.
  if (!sinks.wav.IsOpen() && !sinks.hasOutput) return;
  const u8* bytes = static_cast<const u8*>(HostMemPointer(address, length));
  std::vector<s16> samples(length / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Samples in the emulated memory are big-endian: bytes FF 38 become -200 on any host.
    samples[i] = static_cast<s16>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  }
  // The capture takes a count of samples in both channels, 320 for a 640-byte block, while the
  // output below takes 160 frames. With no capture open, Write returns at once.
  sinks.wav.Write(samples.data(), samples.size());
  if (sinks.hasOutput) sinks.output.write(samples.data(), length / 4, sinks.output.context);
}

// ---- Sinks ---------------------------------------------------------------

bool HostAudioOpenWav(const std::string& path, std::string* reason, bool goOn) {
  EnsureExitHandler();
  Sinks& sinks = TheSinks();
  std::lock_guard<std::mutex> lock(sinks.lock);
  std::string why;
  if (!sinks.wav.Open(path, 2, AI_SAMPLE_RATE, &why, kWavRestartKey, goOn)) {
    OSReport("audio: cannot create the capture file '%s': %s\n", path.c_str(), why.c_str());
    if (reason != nullptr) *reason = why;
    return false;
  }
  return true;
}

void HostAudioMarkWav() {
  Sinks& sinks = TheSinks();
  std::lock_guard<std::mutex> lock(sinks.lock);
  sinks.wav.Mark();
}

bool HostAudioCloseWav(std::string* reason) {
  Sinks& sinks = TheSinks();
  std::lock_guard<std::mutex> lock(sinks.lock);
  return sinks.wav.Close(reason);
}

bool HostAudioKeepWavForRestart(std::string* reason) {
  Sinks& sinks = TheSinks();
  std::lock_guard<std::mutex> lock(sinks.lock);
  return sinks.wav.KeepForRestart(reason);
}

void HostAudioSetOutput(const HostAudioOutput* output) {
  Sinks& sinks = TheSinks();
  std::lock_guard<std::mutex> lock(sinks.lock);
  // A record without a write function counts as no output.
  sinks.hasOutput = output != nullptr && output->write != nullptr;
  sinks.output = sinks.hasOutput ? *output : HostAudioOutput{};
}

// ---- Pacing --------------------------------------------------------------

HostAudioPacing HostAudioPace(u32 queuedFrames, u32 deviceFrames, u32 blocksSinceTake) {
  // For a device buffer of 512 frames the limit is 512 + 480 = 992. With 500 queued, 492 / 160
  // gives 3 blocks; rounding down keeps the queue within the limit.
  const u64 limit = u64{deviceFrames} + kHostAudioQueueBlocks * kHostAudioBlockFrames;
  u64 take = queuedFrames < limit ? (limit - queuedFrames) / kHostAudioBlockFrames : 0;
  const u64 pullBlocks = (u64{deviceFrames} + kHostAudioBlockFrames - 1) / kHostAudioBlockFrames;
  // A 512-frame buffer spans 4 blocks, so this applies from 6 blocks on. With 992 queued and 6
  // blocks passed, 6 are taken, the queue would reach 1952, and 960 frames are dropped.
  if (blocksSinceTake >= pullBlocks + 2) take = std::max<u64>(take, blocksSinceTake);
  const u64 after = queuedFrames + take * kHostAudioBlockFrames;
  return HostAudioPacing{static_cast<u32>(take), static_cast<u32>(after > limit ? after - limit : 0)};
}

// ---- Test controls -------------------------------------------------------

void HostAudioReset() {
  OSInterruptGuard guard;
  AudioDevices& audio = Audio();
  const u32 aramSize = audio.aramSize;
  const bool arStarted = audio.arStarted;
  const bool keepLogs = audio.keepLogs;
  // Replaces the whole record, so whatever must survive is copied out above and put back below.
  audio = AudioDevices{};
  audio.aramSize = aramSize;
  audio.keepLogs = keepLogs;
  if (arStarted) {
    audio.aram.assign(aramSize, 0);
    audio.arStarted = true;
  }
}

void HostAudioSetManualBlocks(bool manual) {
  OSInterruptGuard guard;
  Audio().manualBlocks = manual;
}

void HostAudioStepBlocks(int n) {
  OSInterruptGuard guard;
  AudioDevices& audio = Audio();
  // Work already waiting runs before the first block, as in the pump.
  RunPending();
  // A callback may stop the interface, so dmaRunning is checked before each block.
  for (int i = 0; i < n && audio.dmaRunning; ++i) TakeAndRaise();
}

void HostAudioRunPending() {
  OSInterruptGuard guard;
  RunPending();
}

void HostDSPHoldBusy(int lists) {
  OSInterruptGuard guard;
  Audio().holdLists = std::max(lists, 0);
}

void HostAudioKeepLogs(bool keep) {
  OSInterruptGuard guard;
  AudioDevices& audio = Audio();
  audio.keepLogs = keep;
  if (keep) return;
  // Swapping with an empty vector also releases the memory, which clear() would keep.
  std::vector<u32>().swap(audio.mailLog);
  std::vector<u32>().swap(audio.blockLog);
}

std::vector<u32> HostDSPMailLog() {
  OSInterruptGuard guard;
  // The copy is made before the guard is released, so the audio thread cannot change the log
  // meanwhile.
  return Audio().mailLog;
}

std::vector<u32> HostAIBlockLog() {
  OSInterruptGuard guard;
  return Audio().blockLog;
}

u64 HostDSPListCount() {
  OSInterruptGuard guard;
  return Audio().listsDone;
}

// The exit handler may run the same steps again later; it then finds no thread to join and no
// capture open.
void HostAudioShutdown() { AtExit(); }
