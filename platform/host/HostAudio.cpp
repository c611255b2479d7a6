// The SDL audio device: a short queue of frames that the device's callback
// drains, filled by the audio thread block by block.
#include "platform/host/HostAudio.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/audio/AudioHost.h"
#include "platform/audio/ai.h"

namespace {

// Shared by the thread that writes blocks and SDL's callback thread, so every function handed out
// for use after start-up takes the lock first. Positions count stereo frames, and one frame is two
// neighbouring samples in the ring.
struct DeviceQueue {
  std::mutex lock;
  std::vector<s16> ring;  // interleaved stereo frames
  std::size_t head = 0;   // oldest frame
  std::size_t frames = 0;
  u32 deviceFrames = 0;
};

SDL_AudioDeviceID g_device = 0;
DeviceQueue* g_queue = nullptr;

std::size_t Capacity(const DeviceQueue& q) { return q.ring.size() / 2; }

// Expects the lock to be held and the ring to be sized, since it divides by the capacity. Asking
// for more than is queued empties the queue. With a capacity of 100 and head at 90, dropping 20
// moves head to 10.
void DropOldest(DeviceQueue& q, std::size_t n) {
  n = std::min(n, q.frames);
  q.head = (q.head + n) % Capacity(q);
  q.frames -= n;
}

// SDL's audio thread: the oldest frames, then silence when the queue runs dry.
void Pull(void* context, Uint8* stream, int bytes) {
  auto& q = *static_cast<DeviceQueue*>(context);
  s16* out = reinterpret_cast<s16*>(stream);
  std::size_t wanted = static_cast<std::size_t>(bytes) / 4;
  std::lock_guard<std::mutex> guard(q.lock);
  while (wanted > 0 && q.frames > 0) {
    // One pass copies only up to the end of the ring; a second pass takes the part that wrapped to
    // its start.
    const std::size_t n = std::min({wanted, q.frames, Capacity(q) - q.head});
    std::copy_n(q.ring.data() + 2 * q.head, 2 * n, out);
    out += 2 * n;
    wanted -= n;
    DropOldest(q, n);
  }
  std::fill_n(out, 2 * wanted, s16{0});
}

void Write(const s16* frames, u32 count, void* context) {
  auto& q = *static_cast<DeviceQueue*>(context);
  std::lock_guard<std::mutex> guard(q.lock);
  // A queue that somehow filled up loses its oldest audio.
  if (q.frames + count > Capacity(q)) DropOldest(q, q.frames + count - Capacity(q));
  for (u32 i = 0; i < count; ++i) {
    const std::size_t at = (q.head + q.frames) % Capacity(q);
    q.ring[2 * at] = frames[2 * i];
    q.ring[2 * at + 1] = frames[2 * i + 1];
    ++q.frames;
  }
}

u32 Queued(void* context) {
  auto& q = *static_cast<DeviceQueue*>(context);
  std::lock_guard<std::mutex> guard(q.lock);
  return static_cast<u32>(q.frames);
}

void Drop(u32 count, void* context) {
  auto& q = *static_cast<DeviceQueue*>(context);
  std::lock_guard<std::mutex> guard(q.lock);
  DropOldest(q, count);
}

}  // namespace

bool HostAudioOpenDevice() {
  if (g_device != 0) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    OSReport("audio: no sound (%s)\n", SDL_GetError());
    return false;
  }
  if (g_queue == nullptr) g_queue = new DeviceQueue;
  SDL_AudioSpec want{};
  want.freq = AI_SAMPLE_RATE;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = Pull;
  want.userdata = g_queue;
  SDL_AudioSpec have{};
  // No format changes are allowed, so SDL converts for the device and Pull can rely on 4-byte
  // stereo frames.
  g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (g_device == 0) {
    OSReport("audio: no sound (%s)\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  g_queue->deviceFrames = have.samples;
  g_queue->ring.assign(2 * (have.samples + 8 * kHostAudioBlockFrames), 0);
  g_queue->head = g_queue->frames = 0;
  const HostAudioOutput output{Write, Queued, Drop, have.samples, g_queue};
  HostAudioSetOutput(&output);
  // SDL opens a device paused. The ring is sized and the output set before this call lets Pull
  // run.
  SDL_PauseAudioDevice(g_device, 0);
  return true;
}

void HostAudioCloseDevice() {
  if (g_device == 0) return;
  // The output is detached before the device closes. The queue object stays allocated, and the
  // next open reuses it with its ring reset.
  HostAudioSetOutput(nullptr);
  SDL_CloseAudioDevice(g_device);
  g_device = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
