// Buffered read-only files on the disc, and the disc-status callback through
// which opens, reads and drive trouble reach the loading screens.
#pragma once

#include "NiSystem/Console/NiByteStream.h"
#include "platform/os/types.h"

struct DVDFileInfo;

// What the disc-status callback is told. The record lives on the reporter's
// stack for the duration of the call only.
struct MAVOFileStatus {
  const char* name;  // pack entry or file being opened; null for a loose-file read
  u32 position;      // the pack file's read position (0 for loose files)
  u32 length;        // kind 2: the entry's data length (0 for a loose file)
  u32 count;         // kind 1: bytes asked for; kind 2: 1000
  u32 kind;
};

enum : u32 {
  kMAVOFileStatusRead = 1,     // progress of a read (at most every 0.016 s)
  kMAVOFileStatusOpen = 2,     // a file was opened
  kMAVOFileStatusDriveOk = 4,  // a drive problem reported earlier is over
  kMAVOFileStatusCoverOpen = 5,
  kMAVOFileStatusNoDisc = 6,
  kMAVOFileStatusWrongDisc = 7,
  kMAVOFileStatusRetry = 8,  // the disc cannot be read and the drive retries
};

using MAVOFileStatusFn = void (*)(MAVOFileStatus* status);
// The one listener; null when nobody listens. Set by the game's start-up,
// loading and front-end screens, never by the file layer.
extern MAVOFileStatusFn MAVOFileStatusCallback;

// Calls the listener, when there is one and it is not already running (a
// report raised from inside the listener is not delivered).
void MAVOReportFileStatus(const char* name, u32 position, u32 length, u32 count, u32 kind);

class NiFile : public NiByteStream {
 public:
  static constexpr u32 kDefaultBufferSize = 10240;
  static constexpr u32 kMaxPath = 260;  // including the terminator

  // Opens name (lower-cased, '\' turned into '/') on the disc. A name of
  // 260 characters or more is not found. bufferSize 0 means 1024.
  NiFile(const char* name, u32 mode, u32 bufferSize);
  ~NiFile() override;

  NiFile(const NiFile&) = delete;
  NiFile& operator=(const NiFile&) = delete;

  BOOL IsGood() override { return good; }
  u32 Read(void* dst, u32 n) override;
  // Nothing is ever written to the disc.
  u32 Write(const void*, u32) override { return 0; }
  // whence 0 from the start, 1 from the current position, 2 from the end
  // (length + offset - 1).
  virtual void Seek(int offset, int whence);
  virtual u32 GetFileSize() { return good ? length : 0; }
  u64 GetBytesLeft() override;

  BOOL ResetBuffer();

  // Turns one polled state of a disc read into a report; answers the new
  // "problem announced" flag.
  static u32 HandleDriveStatus(s32 state, u32 flag);

  u32 GetCapacity() const { return capacity; }

 private:
  // One disc transfer of n bytes (rounded up to 32) at discPos into dst.
  u32 ReadRaw(void* dst, u32 n);
  void Refill();

  u8* buffer = nullptr;
  u32 capacity = 0;
  u32 valid = 0;
  u32 cursor = 0;
  u32 discPos = 0;
  u32 length = 0;
  DVDFileInfo* fileInfo = nullptr;
  u32 mode = 0;
  u32 good = 0;
};

// 0 when the file exists on the disc, -1 otherwise.
int NiFileExists(const char* path);
