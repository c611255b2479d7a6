// The audio interface on the host. Blocks are taken by the audio pump or
// thread (AudioHost.cpp) at their start times.
#include "platform/audio/ai.h"

#include "platform/audio/AudioDevice.h"
#include "platform/os/OSHost.h"

void AIInit(u8*) { AudioStartDevices(); }

AIDCallback AIRegisterDMACallback(AIDCallback callback) {
  OSInterruptGuard guard;
  AudioDevices& audio = Audio();
  const AIDCallback previous = audio.dmaCallback;
  audio.dmaCallback = callback;
  return previous;
}

void AIInitDMA(u32 address, u32 length) {
  // Refusing a zero length lets AIStartDMA read a programmed length of 0 as no block yet; 640
  // bytes pass (20 x 32), 650 do not.
  if (length == 0 || length % 32 != 0 || HostMemPointer(address, length) == nullptr) {
    OSPanic(__FILE__, __LINE__, "AIInitDMA: bad block 0x%08x, %u bytes", address, length);
  }
  // Address and length change under one guard, so they are replaced as a pair.
  OSInterruptGuard guard;
  Audio().programmedAddress = address;
  Audio().programmedLength = length;
}

void AIStartDMA() {
  AudioStartDevices();
  OSInterruptGuard guard;
  AudioDevices& audio = Audio();
  // A repeated start leaves here, before the start time and frame count are reset under a running
  // stream.
  if (audio.dmaRunning) return;
  if (audio.programmedLength == 0) OSPanic(__FILE__, __LINE__, "AIStartDMA: no block programmed");
  audio.dmaRunning = true;
  audio.startTime = OSGetTime();
  audio.framesTaken = 0;
  AudioTakeBlock();
  // The callback is only flagged, not called, because the guard is still held here.
  audio.startCallbackPending = true;
  AudioWake();
}
