// Audio RAM and its transfer queue on the host: a byte array, and transfers
// copied when they are posted and completed later at interrupt level.
#include "platform/audio/ar.h"

#include <cstring>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioHost.h"
#include "platform/audio/arq.h"
#include "platform/os/OSHost.h"

namespace {

// The system's share at the bottom of audio RAM.
constexpr u32 kReservedBytes = 0x4000;

// The sum is made in 64 bits so that it cannot wrap: address 0xFFFFFFF0 with length 0x20 gives
// 0x100000010 and is refused, where a 32-bit sum would give 0x10 and pass. Until ARInit has run,
// every range is outside.
bool InAudioRam(const AudioDevices& audio, u32 address, u32 length) {
  return audio.arStarted && u64{address} + length <= audio.aram.size();
}

}  // namespace

void HostARSetSize(u32 bytes) {
  OSInterruptGuard guard;
  // Rounds down to a multiple of 32, so 100 becomes 96. Once ARInit has made the array the size is
  // fixed, which keeps ARGetSize equal to the array's real length.
  if (!Audio().arStarted) Audio().aramSize = bytes & ~31u;
}

u32 ARInit(u32*, u32) {
  AudioStartDevices();
  OSInterruptGuard guard;
  AudioDevices& audio = Audio();
  // A later call skips this, so the bytes already in audio RAM survive it.
  if (!audio.arStarted) {
    audio.aram.assign(audio.aramSize, 0);
    audio.arStarted = true;
  }
  return kReservedBytes;
}

u32 ARGetBaseAddress() { return kReservedBytes; }

u32 ARGetSize() {
  OSInterruptGuard guard;
  return Audio().aramSize;
}

void ARQInit() { AudioStartDevices(); }

void ARQPostRequest(ARQRequest* request, u32 owner, u32 type, u32 priority, u32 source, u32 destination, u32 length,
                    ARQCallback callback) {
  OSInterruptGuard guard;
  AudioDevices& audio = Audio();
  // For a transfer into audio RAM the destination is the audio-RAM side; otherwise the source is.
  // Each side is then checked against its own memory.
  const u32 aramAddress = type == ARQ_TYPE_MRAM_TO_ARAM ? destination : source;
  const u32 memAddress = type == ARQ_TYPE_MRAM_TO_ARAM ? source : destination;
  void* memory = HostMemPointer(memAddress, length);
  if (request == nullptr || type > ARQ_TYPE_ARAM_TO_MRAM || priority > ARQ_PRIORITY_HIGH || memory == nullptr ||
      !InAudioRam(audio, aramAddress, length)) {
    OSPanic(__FILE__, __LINE__, "ARQPostRequest: bad transfer (type %u, priority %u) from 0x%08x to 0x%08x, %u bytes",
            type, priority, source, destination, length);
  }
  if (type == ARQ_TYPE_MRAM_TO_ARAM) {
    std::memcpy(audio.aram.data() + aramAddress, memory, length);
  } else {
    std::memcpy(memory, audio.aram.data() + aramAddress, length);
  }
  *request = ARQRequest{nullptr, owner, type, priority, source, destination, length, callback};
  (priority == ARQ_PRIORITY_HIGH ? audio.completionsHigh : audio.completionsLow).push_back(request);
  AudioWake();
}

void HostARRead(u32 address, void* out, u32 size) {
  OSInterruptGuard guard;
  const std::vector<u8>& aram = Audio().aram;
  u8* bytes = static_cast<u8*>(out);
  for (u32 i = 0; i < size; ++i) {
    const u64 at = u64{address} + i;
    // An address past the end reads as 0, and before ARInit the array is empty, so the whole
    // buffer is zeroed.
    bytes[i] = at < aram.size() ? aram[at] : 0;
  }
}

void HostARWrite(u32 address, const void* data, u32 size) {
  OSInterruptGuard guard;
  std::vector<u8>& aram = Audio().aram;
  const u8* bytes = static_cast<const u8*>(data);
  for (u32 i = 0; i < size; ++i) {
    const u64 at = u64{address} + i;
    // Bytes past the end are dropped one by one, so a write that straddles the end still stores
    // its first part.
    if (at < aram.size()) aram[at] = bytes[i];
  }
}
