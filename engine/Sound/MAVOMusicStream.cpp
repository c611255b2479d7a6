#include "engine/Sound/MAVOMusicStream.h"

#include <atomic>
#include <cstring>

#include "NiSystem/Console/nifile.h"
#include "engine/Mem/MAVOSystemAllocator.h"
#include "engine/Sound/MAVOSoundLibrary.h"
#include "platform/os/os.h"

namespace {

MAVOMusicStreamSlot s_slots[kMAVOMusicStreamSlots];
// Each slot's copy of the descriptor it was started with: the callbacks read
// the rate and coefficients long after the caller's descriptor has gone.
MAVOMusicStreamDesc s_descs[kMAVOMusicStreamSlots];
u32 s_handleCounter = 0;
u32 s_maskCount = 0;
BOOL s_maskLevel = FALSE;
std::atomic<s32> s_driveError{0};
MAVOMusicStreamHooks s_musicStreamHooks;

u32 MusicDriveStatus(s32 status) {
  u32 (*const handler)(s32, u32) = s_musicStreamHooks.driveStatus;
  return handler != nullptr ? handler(status, 0) : NiFile::HandleDriveStatus(status, 0);
}

void Mask() {
  if (s_maskCount++ == 0) s_maskLevel = OSDisableInterrupts();
}
void Unmask() {
  if (--s_maskCount == 0) OSRestoreInterrupts(s_maskLevel);
}
struct MaskedScope {
  MaskedScope() { Mask(); }
  ~MaskedScope() { Unmask(); }
  MaskedScope(const MaskedScope&) = delete;
  MaskedScope& operator=(const MaskedScope&) = delete;
};

bool HandleHeld(u32 handle) {
  for (const MAVOMusicStreamSlot& s : s_slots) {
    if (s.state != MAVO_MUSIC_SLOT_FREE && s.handle == handle) return true;
  }
  return false;
}

MAVOMusicStreamSlot* AllocateSlot() {
  MAVOMusicStreamSlot* slot = nullptr;
  for (MAVOMusicStreamSlot& s : s_slots) {
    // A slot without its buffer (the sound was never started) takes no track.
    if (s.state == MAVO_MUSIC_SLOT_FREE && s.buffer != nullptr) {
      slot = &s;
      break;
    }
  }
  if (slot == nullptr) return nullptr;
  u32 handle = 0;
  for (;;) {
    handle = s_handleCounter++;
    // -1 means "no stream" to the callers; a held handle stays unique.
    if (handle == 0xFFFFFFFFu) {
      handle = 0;
      s_handleCounter = 1;
    }
    if (!HandleHeld(handle)) break;
  }
  slot->state = MAVO_MUSIC_SLOT_ALLOCATED;
  slot->handle = handle;
  slot->partner = nullptr;
  slot->master = nullptr;
  return slot;
}

MAVOMusicStreamSlot* FindSlot(s32 handle) {
  for (MAVOMusicStreamSlot& s : s_slots) {
    if (s.state != MAVO_MUSIC_SLOT_FREE && s.handle == static_cast<u32>(handle)) return &s;
  }
  return nullptr;
}

MAVOMusicStreamSlot* SlotOfFile(DVDFileInfo* file) {
  for (MAVOMusicStreamSlot& s : s_slots) {
    if (&s.file == file) return &s;
  }
  return nullptr;
}

u8* HalfAt(MAVOMusicStreamSlot& s, u32 second) { return s.buffer + (second != 0 ? kMAVOMusicHalfBytes : 0); }

// The slot leaves its pair: neither side names the other any more.
void Unlink(MAVOMusicStreamSlot& s) {
  if (s.partner != nullptr) s.partner->master = nullptr;
  if (s.master != nullptr) s.master->partner = nullptr;
  s.partner = nullptr;
  s.master = nullptr;
}

void Prepare(MAVOMusicStreamSlot& s, const MAVOMusicStreamDesc* desc, u32 index, u8 volume, u8 pan) {
  s_descs[index] = *desc;
  s.desc = &s_descs[index];
  s.volume = volume;
  s.pan = pan;
  s.bufferSize = kMAVOMusicBufferBytes;
  s.ringSize = kMAVOMusicRingSamples;
  s.nextHalf = 1;
  s.moreData = 1;
  s.stopping = 0;
  s.readInFlight = 1;
  s.closeWhenRead = 0;
  s.readPosition = kMAVOMusicHalfBytes;
  s.dataLength = desc->dataLength;
  if (s.dataLength < kMAVOMusicHalfBytes) std::memset(s.buffer + s.dataLength, 0, kMAVOMusicHalfBytes - s.dataLength);
  s.state = MAVO_MUSIC_SLOT_FIRST_READ;
}

u32 FirstReadBytes(const MAVOMusicStreamSlot& s) {
  return s.dataLength < kMAVOMusicHalfBytes ? s.dataLength : kMAVOMusicHalfBytes;
}

// Waits while a slot's read is held up by the drive: a busy drive goes on at
// once, a drive in trouble is reported and polled until it recovers.
void ServiceDrive() {
  DVDDumpWaitingQueue();
  for (MAVOMusicStreamSlot& s : s_slots) {
    if (s.state == MAVO_MUSIC_SLOT_FREE || s.readInFlight == 0) continue;
    for (s32 status; (status = DVDGetCommandBlockStatus(&s.file.cb)) != DVD_STATE_END;) {
      // A read that failed or was dropped will not recover by waiting.
      if (status == DVD_STATE_FATAL_ERROR || status == DVD_STATE_CANCELED) break;
      if (MusicDriveStatus(status) == 0) break;
    }
  }
}

void StopAtEnd(MAVOMusicStreamSlot& s) {
  gMAVOSoundLib.streamStop(s.stream);
  if (s.readInFlight == 0) {
    DVDClose(&s.file);
    s.state = MAVO_MUSIC_SLOT_FREE;
  } else {
    s.closeWhenRead = 1;
  }
}

void ScheduleNextRead(MAVOMusicStreamSlot& s) {
  u8* const destination = HalfAt(s, s.nextHalf);
  u32 count = kMAVOMusicHalfBytes;
  if (u64{s.readPosition} + kMAVOMusicHalfBytes > s.dataLength) {
    if (s.readPosition < s.dataLength) {
      count = s.dataLength - s.readPosition;
      std::memset(destination + count, 0, kMAVOMusicHalfBytes - count);
    } else {
      count = 0;
      std::memset(destination, 0, kMAVOMusicHalfBytes);
      gMAVOSoundLib.streamARAMUpdate(s.stream, s.nextHalf != 0 ? kMAVOMusicHalfSamples : 0, kMAVOMusicHalfSamples, 0,
                                     0);
    }
  }
  if (count != 0) {
    if (s.readInFlight == 0) {
      DVDReadAsyncPrio(&s.file, destination, static_cast<s32>(count),
                       static_cast<s32>(s.desc->dataOffset + s.readPosition), MAVOMusicStreamReadDone,
                       kMAVOMusicReadPriority);
      s.readInFlight = 1;
      s.readPosition += count;
    }
  } else if (s.moreData != 0) {
    // The last half still plays out.
    s.moreData = 0;
  } else {
    StopAtEnd(s);
  }
  s.nextHalf = static_cast<u8>(1 - s.nextHalf);
}

bool BeginPlayback(MAVOMusicStreamSlot& s) {
  u8 coefficients[32];
  for (u32 i = 0; i < 16; ++i) {
    coefficients[2 * i] = static_cast<u8>(static_cast<u16>(s.desc->coefficients[i]) >> 8);
    coefficients[2 * i + 1] = static_cast<u8>(s.desc->coefficients[i]);
  }
  gMAVOSoundLib.streamSetVolume(s.stream, s.volume, s.pan, 0, 0, 0);
  gMAVOSoundLib.streamSetRate(s.stream, s.desc->sampleRate);
  gMAVOSoundLib.streamSetADPCMInfo(s.stream, coefficients);
  gMAVOSoundLib.streamARAMUpdate(s.stream, 0, kMAVOMusicHalfSamples, 0, 0);
  if (gMAVOSoundLib.streamStart(s.stream) == 0) {
    s.state = MAVO_MUSIC_SLOT_FREE;
    DVDClose(&s.file);
    return false;
  }
  s.state = MAVO_MUSIC_SLOT_PLAYING;
  ScheduleNextRead(s);
  return true;
}

void RequestStop(MAVOMusicStreamSlot* s) {
  if (s == nullptr || s->state == MAVO_MUSIC_SLOT_FREE || s->stopping != 0) return;
  gMAVOSoundLib.streamSetVolume(s->stream, 0, s->pan, 0, 0, 0);
  s->stopping = 1;
}

}  // namespace

void MAVOMusicStreamInitSlots() {
  for (MAVOMusicStreamSlot& s : s_slots) {
    u8* buffer = s.buffer;
    s = MAVOMusicStreamSlot{};
    s.buffer = buffer != nullptr ? buffer : static_cast<u8*>(MAVORawAlloc(kMAVOMusicBufferBytes));
    s.bufferSize = kMAVOMusicBufferBytes;
    s.ringSize = kMAVOMusicRingSamples;
    s.stream = gMAVOSoundLib.streamAllocate(255, s.buffer, kMAVOMusicRingSamples, 44100, 0, 64, 0, 0, 0, 0, 0x30001,
                                            MAVOMusicStreamUpdate, &s, nullptr);
  }
  s_maskCount = 0;
  s_handleCounter = 0;
  s_driveError = 0;
}

s32 MAVOMusicStreamStart(const MAVOMusicStreamDesc* left, const MAVOMusicStreamDesc* right, u8 volume) {
  if (left == nullptr || right == nullptr) return -1;
  MAVOMusicStreamSlot* l = nullptr;
  MAVOMusicStreamSlot* r = nullptr;
  {
    const MaskedScope masked;
    l = AllocateSlot();
    if (l == nullptr) return -1;
    r = AllocateSlot();
    if (r == nullptr) {
      l->state = MAVO_MUSIC_SLOT_FREE;
      return -1;
    }
    l->partner = r;
    r->master = l;
    Prepare(*l, left, static_cast<u32>(l - s_slots), volume, 0);
    Prepare(*r, right, static_cast<u32>(r - s_slots), volume, 127);
  }
  ServiceDrive();
  {
    // A file that cannot be opened or read starts nothing: both slots go.
    const MaskedScope masked;
    const bool opened = DVDOpen(l->desc->fileName, &l->file) != FALSE && DVDOpen(r->desc->fileName, &r->file) != FALSE;
    const bool issued = opened &&
                        DVDReadAsyncPrio(&l->file, l->buffer, static_cast<s32>(FirstReadBytes(*l)),
                                         static_cast<s32>(l->desc->dataOffset), MAVOMusicStreamReadDone,
                                         kMAVOMusicReadPriority) != FALSE &&
                        DVDReadAsyncPrio(&r->file, r->buffer, static_cast<s32>(FirstReadBytes(*r)),
                                         static_cast<s32>(r->desc->dataOffset), MAVOMusicStreamReadDone,
                                         kMAVOMusicReadPriority) != FALSE;
    if (!issued) {
      DVDClose(&l->file);
      DVDClose(&r->file);
      l->state = r->state = MAVO_MUSIC_SLOT_FREE;
      l->partner = r->master = nullptr;
      l->readInFlight = r->readInFlight = 0;
      return -1;
    }
  }
  ServiceDrive();
  return static_cast<s32>(l->handle);
}

void MAVOMusicStreamStop(s32 handle) {
  const MaskedScope masked;
  MAVOMusicStreamSlot* s = FindSlot(handle);
  if (s == nullptr) return;
  MAVOMusicStreamSlot* partner = s->partner;
  MAVOMusicStreamSlot* master = s->master;
  RequestStop(s);
  RequestStop(partner);
  RequestStop(master);
}

u32 MAVOMusicStreamIsActive(s32 handle) {
  const MaskedScope masked;
  return FindSlot(handle) != nullptr ? 1 : 0;
}

u32 MAVOMusicStreamAnyActive() {
  const MaskedScope masked;
  for (const MAVOMusicStreamSlot& s : s_slots) {
    if (s.state != MAVO_MUSIC_SLOT_FREE) return 1;
  }
  return 0;
}

void MAVOMusicStreamSetVolume(s32 handle, u8 volume) {
  // Masked: the completion callback clears the pair links this follows.
  const MaskedScope masked;
  MAVOMusicStreamSlot* s = FindSlot(handle);
  if (s == nullptr) return;
  if (s->master != nullptr) gMAVOSoundLib.streamSetVolume(s->master->stream, volume, s->master->pan, 0, 0, 0);
  if (s->partner != nullptr) gMAVOSoundLib.streamSetVolume(s->partner->stream, volume, s->partner->pan, 0, 0, 0);
  gMAVOSoundLib.streamSetVolume(s->stream, volume, s->pan, 0, 0, 0);
}

u32 MAVOMusicStreamUpdate(u8*, u32 firstCount, u8*, u32 secondCount, void* user) {
  auto* s = static_cast<MAVOMusicStreamSlot*>(user);
  if (s == nullptr || s->state != MAVO_MUSIC_SLOT_PLAYING) return 0;
  if (s->stopping != 0) {
    StopAtEnd(*s);
    return 0;
  }
  if (firstCount == 0 && secondCount == 0) {
    // The library took the stream's voice (an audio frame that began too
    // late to mix every voice, as happens on the real clock) and will not
    // call again. Left allocated, the slot would count as playing for good
    // and the music plug-in would never move on: the track ends here, its
    // other channel with it.
    RequestStop(s->partner);
    RequestStop(s->master);
    StopAtEnd(*s);
    return 0;
  }
  if (u64{firstCount} + secondCount >= kMAVOMusicHalfSamples) {
    ScheduleNextRead(*s);
    return kMAVOMusicHalfSamples;
  }
  return 0;
}

void MAVOMusicStreamReadDone(s32, DVDFileInfo* file) {
  MAVOMusicStreamSlot* s = SlotOfFile(file);
  if (s == nullptr) return;
  s->readInFlight = 0;
  if (s->closeWhenRead != 0) {
    s->closeWhenRead = 0;
    DVDClose(&s->file);
    s->state = MAVO_MUSIC_SLOT_FREE;
    return;
  }
  const s32 status = s->file.cb.state;
  if (status != DVD_STATE_END) {
    // Reported by the main thread (MAVOMusicStreamReportDriveError).
    s_driveError = status;
    // A pair that has not started cannot start with one channel: the other
    // stops too (once its own read is back), so that neither waits for a
    // partner that will never come and the music moves on. A channel
    // already playing plays its track out alone.
    MAVOMusicStreamSlot* other = s->partner != nullptr ? s->partner : s->master;
    const bool starting = s->state != MAVO_MUSIC_SLOT_PLAYING;
    if (s->state == MAVO_MUSIC_SLOT_PLAYING) gMAVOSoundLib.streamStop(s->stream);
    DVDClose(&s->file);
    s->state = MAVO_MUSIC_SLOT_FREE;
    Unlink(*s);
    if (starting && other != nullptr && other->state != MAVO_MUSIC_SLOT_FREE &&
        other->state != MAVO_MUSIC_SLOT_PLAYING) {
      Unlink(*other);
      StopAtEnd(*other);
    }
    return;
  }
  if (s->state == MAVO_MUSIC_SLOT_FIRST_READ) {
    MAVOMusicStreamSlot* partner = s->partner;
    MAVOMusicStreamSlot* master = s->master;
    if ((partner != nullptr && partner->state != MAVO_MUSIC_SLOT_WAITING) ||
        (master != nullptr && master->state != MAVO_MUSIC_SLOT_WAITING)) {
      s->state = MAVO_MUSIC_SLOT_WAITING;
      return;
    }
    if (partner != nullptr && !BeginPlayback(*partner)) Unlink(*partner);
    if (master != nullptr && !BeginPlayback(*master)) Unlink(*master);
    if (!BeginPlayback(*s)) Unlink(*s);
  } else if (s->state == MAVO_MUSIC_SLOT_PLAYING) {
    gMAVOSoundLib.streamARAMUpdate(s->stream, s->nextHalf != 0 ? 0 : kMAVOMusicHalfSamples, kMAVOMusicHalfSamples, 0,
                                   0);
  }
}

s32 MAVOMusicStreamTakeDriveError() { return s_driveError.exchange(0); }

void MAVOMusicStreamReportDriveError() {
  const s32 status = MAVOMusicStreamTakeDriveError();
  if (status != 0) MusicDriveStatus(status);
}

MAVOMusicStreamHooks& MAVOGetMusicStreamHooks() { return s_musicStreamHooks; }

MAVOMusicStreamSlot* MAVOMusicStreamSlots() { return s_slots; }
u32 MAVOMusicStreamHandleCounter() { return s_handleCounter; }
void MAVOMusicStreamSetHandleCounter(u32 counter) { s_handleCounter = counter; }
