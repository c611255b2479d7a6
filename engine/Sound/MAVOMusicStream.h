// The music player: a track is two mono DSP-ADPCM files (left and right)
// streamed from the disc into two streams of the sound library. Four stream
// slots each own a fixed double buffer (two halves of 37824 bytes); the two
// slots of a track start together once both hold their first half.
//
// After the start, the disc's read-completion callback and the library's
// stream update callback drive the stream at interrupt level: each half the
// library has played is refilled by the next read, and once the data has run
// out a silent half is handed over and the stream stops at the following
// refill. The main-thread entry points touch the slots only with interrupts
// masked.
#pragma once

#include "platform/dvd/dvd.h"
#include "platform/os/types.h"

struct MAVOMusicStreamDesc {
  const char* fileName;
  u16 sampleRate;
  u32 dataOffset;  // 96: the data follows the header
  u32 dataLength;  // bytes
  s16 coefficients[16];
};

enum : u8 {
  MAVO_MUSIC_SLOT_FREE = 0,
  MAVO_MUSIC_SLOT_ALLOCATED = 1,
  MAVO_MUSIC_SLOT_FIRST_READ = 2,  // the first read is in flight
  MAVO_MUSIC_SLOT_WAITING = 3,     // the first read arrived; the partner's has not
  MAVO_MUSIC_SLOT_PLAYING = 4,
};

struct MAVOMusicStreamSlot {
  u8 state;
  u32 handle;
  MAVOMusicStreamSlot* partner;  // the right channel's slot (in the left one)
  MAVOMusicStreamSlot* master;   // the left channel's slot (in the right one)
  const MAVOMusicStreamDesc* desc;
  u8 volume;  // 0-127
  u8 pan;     // 0 left, 127 right
  DVDFileInfo file;
  u32 stream;        // the library stream
  u32 readPosition;  // data bytes requested so far
  u32 dataLength;
  u8* buffer;
  u32 bufferSize;
  u32 ringSize;  // samples
  u8 nextHalf;   // 1: the next read goes to the buffer's second half
  u32 moreData;
  u32 stopping;
  u32 readInFlight;
  u32 closeWhenRead;
};

constexpr u32 kMAVOMusicStreamSlots = 4;
constexpr u32 kMAVOMusicBufferBytes = 75648;
constexpr u32 kMAVOMusicHalfBytes = 37824;
constexpr u32 kMAVOMusicRingSamples = 132384;
constexpr u32 kMAVOMusicHalfSamples = 66192;
constexpr u32 kMAVOMusicDataOffset = 96;
constexpr s32 kMAVOMusicReadPriority = 2;

// Gives each slot its buffer and library stream; once, at sound start-up.
void MAVOMusicStreamInitSlots();
// The left slot's handle, or -1 when no two slots are free or a file cannot
// be opened.
s32 MAVOMusicStreamStart(const MAVOMusicStreamDesc* left, const MAVOMusicStreamDesc* right, u8 volume);
void MAVOMusicStreamStop(s32 handle);
u32 MAVOMusicStreamIsActive(s32 handle);
u32 MAVOMusicStreamAnyActive();
void MAVOMusicStreamSetVolume(s32 handle, u8 volume);

// The library's stream update callback (the free part of the ring as two
// stretches, in samples; the slot as user data; both counts 0 when the
// library took the stream's voice, which ends the track and frees the pair)
// and the disc's read completion.
u32 MAVOMusicStreamUpdate(u8* first, u32 firstCount, u8* second, u32 secondCount, void* user);
void MAVOMusicStreamReadDone(s32 result, DVDFileInfo* file);

// A failed read is not reported from interrupt level: its drive status is
// kept until the main thread takes it (0: none) and hands it to the
// drive-status handler.
s32 MAVOMusicStreamTakeDriveError();
void MAVOMusicStreamReportDriveError();

// Tests replace what the streams call; they keep the whole struct in a
// zmtest::HooksGuard.
struct MAVOMusicStreamHooks {
  // The drive-status handler (state, flag) -> 1 while the drive is in
  // trouble; unset: NiFile::HandleDriveStatus.
  u32 (*driveStatus)(s32 state, u32 flag) = nullptr;
};
MAVOMusicStreamHooks& MAVOGetMusicStreamHooks();

// The slots and the handle counter, for inspection.
MAVOMusicStreamSlot* MAVOMusicStreamSlots();
u32 MAVOMusicStreamHandleCounter();
void MAVOMusicStreamSetHandleCounter(u32 counter);
