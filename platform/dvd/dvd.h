// Host stand-in for the console's disc library. The disc is a host directory,
// the data root. Names are matched without regard to case, with '/' or '\'
// separators; nothing is ever written to the disc.
//
// Reads are asynchronous: a read never completes inside the call that starts
// it. Completion is seen by polling DVDGetCommandBlockStatus and through the
// read's callback, which runs at interrupt level (under the interrupt lock).
#pragma once

#include "platform/os/types.h"

// Drive and command-block states.
enum : s32 {
  DVD_STATE_FATAL_ERROR = -1,
  DVD_STATE_END = 0,
  DVD_STATE_BUSY = 1,
  DVD_STATE_WAITING = 2,
  DVD_STATE_COVER_CLOSED = 3,
  DVD_STATE_NO_DISK = 4,
  DVD_STATE_COVER_OPEN = 5,
  DVD_STATE_WRONG_DISK = 6,
  DVD_STATE_MOTOR_STOPPED = 7,
  DVD_STATE_PAUSING = 8,
  DVD_STATE_IGNORED = 9,
  DVD_STATE_CANCELED = 10,
  DVD_STATE_RETRY = 11,
};

// Result codes passed to read callbacks.
enum : s32 {
  DVD_RESULT_GOOD = 0,
  DVD_RESULT_FATAL_ERROR = -1,
  DVD_RESULT_IGNORED = -2,
  DVD_RESULT_CANCELED = -3,
};

struct DVDDiskID {
  char gameName[4];
  char company[2];
  u8 diskNumber;
  u8 gameVersion;
  u8 streaming;
  u8 streamingBufSize;
  u8 padding[22];
};

struct DVDFileInfo;
using DVDCallback = void (*)(s32 result, DVDFileInfo* fileInfo);

struct DVDCommandBlock {
  DVDCommandBlock* next = nullptr;
  DVDCommandBlock* prev = nullptr;
  u32 command = 0;
  volatile s32 state = DVD_STATE_END;
  u32 offset = 0;
  u32 length = 0;
  void* addr = nullptr;
  u32 currTransferSize = 0;
  u32 transferredSize = 0;
  DVDDiskID* id = nullptr;
  void* userData = nullptr;
};

struct DVDFileInfo {
  DVDCommandBlock cb;
  u32 startAddr = 0;  // the entry number of the open file
  u32 length = 0;     // file length in bytes
  DVDCallback callback = nullptr;
};

void DVDInit();
// Entry number of a file, or -1 when it does not exist or the name climbs
// above the disc root or names a host drive. A leading separator means the
// disc root.
s32 DVDConvertPathToEntrynum(const char* path);
BOOL DVDFastOpen(s32 entrynum, DVDFileInfo* fileInfo);
BOOL DVDOpen(const char* fileName, DVDFileInfo* fileInfo);
BOOL DVDClose(DVDFileInfo* fileInfo);
// length a multiple of 32, addr 32-byte aligned, offset a multiple of 4. A
// read past the end of the file fills the rest with zeros and succeeds.
BOOL DVDReadAsyncPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset, DVDCallback callback, s32 prio);
s32 DVDGetCommandBlockStatus(const DVDCommandBlock* block);
s32 DVDGetDriveStatus();
BOOL DVDSetAutoFatalMessaging(BOOL enable);
DVDDiskID* DVDGetCurrentDiskID();
// Prints the reads waiting in the drive, one line each, when the host
// layer's traces are on (HostSetTraces); nothing otherwise.
void DVDDumpWaitingQueue();
