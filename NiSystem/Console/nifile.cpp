#include "NiSystem/Console/nifile.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/dvd/dvd.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"

namespace {
constexpr const char* kFileUnit = "NiSystem/Console/nifile";
constexpr s32 kReadPriority = 2;

u32 RoundUp32(u32 n) { return (n + 31) & ~31u; }
}  // namespace

MAVOFileStatusFn MAVOFileStatusCallback = nullptr;

void MAVOReportFileStatus(const char* name, u32 position, u32 length, u32 count, u32 kind) {
  // The listeners draw frames, and a frame may read files: those reads go
  // ahead, but their reports would re-enter the listener and are dropped.
  static bool s_reporting = false;
  if (MAVOFileStatusCallback == nullptr || s_reporting) return;
  s_reporting = true;
  MAVOFileStatus status{name, position, length, count, kind};
  MAVOFileStatusCallback(&status);
  s_reporting = false;
}

NiFile::NiFile(const char* name, u32 openMode, u32 bufferSize) : mode(openMode) {
  char path[kMaxPath];
  const std::size_t n = name != nullptr ? strnlen(name, kMaxPath) : kMaxPath;
  if (n < kMaxPath) {
    for (std::size_t i = 0; i <= n; ++i) {
      const char c = char(std::tolower(static_cast<unsigned char>(name[i])));
      path[i] = c == '\\' ? '/' : c;
    }
    const s32 entry = DVDConvertPathToEntrynum(path);
    if (entry != -1) {
      fileInfo = MAVO_NEW_ARRAY(DVDFileInfo, 1);
      good = fileInfo != nullptr && DVDFastOpen(entry, fileInfo) != 0;
      if (!good) OSReport(" error !!\n");
    }
  }
  if (!good) return;
  length = fileInfo->length;
  const u32 limit = bufferSize != 0 ? bufferSize : 1024;
  capacity = (std::min(length, limit) + 31) & ~31u;
  if (capacity != 0) {
    buffer = static_cast<u8*>(MAVOAlloc(capacity, __LINE__, kFileUnit));
    if (buffer == nullptr) capacity = 0;
  }
}

NiFile::~NiFile() {
  if (good) {
    ResetBuffer();
    DVDClose(fileInfo);
  }
  MAVODeleteArray(fileInfo);
  MAVOFree(buffer);
}

BOOL NiFile::ResetBuffer() {
  if (mode == 0) valid = 0;
  cursor = 0;
  return 1;
}

u32 NiFile::HandleDriveStatus(s32 state, u32 flag) {
  if (state == DVD_STATE_BUSY || state == DVD_STATE_WAITING) state = DVDGetDriveStatus();
  switch (state) {
    case DVD_STATE_BUSY:
    case DVD_STATE_WAITING:
      if (flag) MAVOReportFileStatus(nullptr, 0, 0, 0, kMAVOFileStatusDriveOk);
      return 0;
    case DVD_STATE_END:
      return 0;
    case DVD_STATE_COVER_OPEN:
      OSReport("got error %x \n", unsigned(state));
      MAVOReportFileStatus(nullptr, 0, 0, 0, kMAVOFileStatusCoverOpen);
      return 1;
    case DVD_STATE_NO_DISK:
      MAVOReportFileStatus(nullptr, 0, 0, 0, kMAVOFileStatusNoDisc);
      return 1;
    case DVD_STATE_WRONG_DISK:
      MAVOReportFileStatus(nullptr, 0, 0, 0, kMAVOFileStatusWrongDisc);
      return 1;
    case DVD_STATE_RETRY:
      MAVOReportFileStatus(nullptr, 0, 0, 0, kMAVOFileStatusRetry);
      return 1;
    default:
      return 1;
  }
}

u32 NiFile::ReadRaw(void* dst, u32 n) {
  // Nothing lies at or past the end (a seek may have gone there).
  if (discPos >= length) return 0;
  u32 len = n;
  bool clipped = false;
  if (n > length - discPos) {
    len = length - discPos;
    clipped = true;
  }
  const u32 rounded = len > 0xFFFFFFE0u ? 0 : RoundUp32(len);
  if (rounded == 0) return 0;
  if (!DVDReadAsyncPrio(fileInfo, dst, s32(rounded), s32(discPos), nullptr, kReadPriority)) return 0;
  u32 flag = 0;
  for (s32 state; (state = DVDGetCommandBlockStatus(&fileInfo->cb)) != DVD_STATE_END;) {
    flag = HandleDriveStatus(state, flag);
    // A drive in trouble (cover open, no disc ...) makes no progress until
    // it recovers: each such poll waits (a retrace, in deterministic time),
    // so time goes on, and with it the screens the reports draw. A busy
    // drive serves a read at each poll and takes no time.
    if (flag != 0) HostWaitStep();
  }
  if (flag) MAVOReportFileStatus(nullptr, 0, 0, 0, kMAVOFileStatusDriveOk);
  return clipped ? len : rounded;
}

void NiFile::Refill() {
  valid = ReadRaw(buffer, capacity);
  discPos = u32(std::min<u64>(u64(discPos) + valid, length));
}

u32 NiFile::Read(void* dst, u32 n) {
  if (!good || buffer == nullptr) return 0;
  u8* out = static_cast<u8*>(dst);
  const u32 avail = valid > cursor ? valid - cursor : 0;
  u32 copied = 0;
  u32 rest = n;
  if (n > avail) {
    if (avail > 0) {
      std::memcpy(out, buffer + cursor, avail);
      copied = avail;
      rest = n - avail;
    } else if (discPos >= length) {
      return 0;
    }
    ResetBuffer();
    if (rest > capacity) {
      // A request larger than the buffer goes to the disc in one transfer.
      u32 delivered = 0;
      if (rest <= 0xFFFFFFE0u) {
        u8* block = static_cast<u8*>(MAVOAlloc(RoundUp32(rest), __LINE__, kFileUnit));
        if (block != nullptr) {
          delivered = std::min(ReadRaw(block, rest), rest);
          std::memcpy(out + copied, block, delivered);
          MAVOFree(block);
        }
      }
      discPos += delivered;
      cursor = discPos & 31;
      discPos &= ~31u;
      if (cursor != 0) Refill();
      return copied + delivered;
    }
    Refill();
    rest = std::min(rest, valid);
  }
  if (rest != 0) std::memcpy(out + copied, buffer + cursor, rest);
  cursor += rest;
  return copied + rest;
}

u64 NiFile::GetBytesLeft() {
  if (!good || buffer == nullptr) return 0;
  // The position is where the buffer starts on the disc plus the cursor.
  const u64 position = u64(discPos - valid) + cursor;
  return position < length ? length - position : 0;
}

void NiFile::Seek(int offset, int whence) {
  if (!good || buffer == nullptr) return;
  u32 target = 0;
  switch (whence) {
    case 0:
      target = u32(offset);
      break;
    case 1:
      target = (discPos - valid) + cursor + u32(offset);
      break;
    case 2:
      target = length + u32(offset) - 1;
      break;
    default:
      target = 0;
      break;
  }
  const u32 bufferStart = discPos - valid;
  if (target >= bufferStart && target < discPos) {
    cursor = target - bufferStart;
    return;
  }
  ResetBuffer();
  discPos = target & ~31u;
  cursor = target & 31;
  if (cursor != 0) Refill();
}

int NiFileExists(const char* path) {
  NiFile file(path, 0, 0);
  return file.IsGood() ? 0 : -1;
}
