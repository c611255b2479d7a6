// The disc library on the host. The disc is a directory (the data root);
// entry numbers stand for the files found under it. Reads wait in a queue
// ordered by priority and are carried out one at a time by the drive: when a
// busy command block is polled, or by the disc pump that the OS layer runs
// before deterministic time moves on (and from its timer in real mode). All
// of the drive's state is guarded by the interrupt lock, which completion
// callbacks hold while they run.
#include "platform/dvd/dvd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dvd/DVDHost.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"

namespace {

struct PendingRead {
  DVDFileInfo* fileInfo;
  std::string hostPath;  // taken when the read was queued
  s32 prio;
};

struct InjectedState {
  s32 state;
  int polls;
};

// A drive state waiting for the open that starts it.
struct ArmedState {
  s32 state;
  u32 openNumber;  // counted from the arming
  int polls;
};

struct DriveState {
  std::string root = ".";
  std::vector<std::string> entries;                  // entry number -> host path ("" once forgotten)
  std::unordered_map<std::string, s32> entryByPath;  // host path -> entry number
  std::unordered_map<std::string, s32> lookupCache;  // folded disc name -> entry number
  std::vector<PendingRead> queue;                    // by priority, then arrival
  std::deque<InjectedState> injected;
  std::vector<ArmedState> armed;
  u32 opensSinceArming = 0;
  bool autoFatalMessaging = false;
  bool pumpInstalled = false;
  DVDDiskID diskId{{'0', '0', '0', '0'}, {'0', '0'}, 0, 0, 0, 0, {}};
};

// Never destroyed: the real-mode retrace timer may still run the disc pump
// while the program's static objects are being torn down.
DriveState& Drive() {
  static DriveState* const drive = new DriveState;
  return *drive;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool EqualsFolded(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsRegularFile(const std::string& path, struct stat* info) {
  return ::stat(path.c_str(), info) == 0 && S_ISREG(info->st_mode);
}

// The entry of a directory matching name without regard to case; an exact
// match wins, then the first match in name order, so the answer does not
// depend on the host's listing order.
bool FindInDirectory(const std::string& dir, const std::string& name, std::string* found) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  std::vector<std::string> matches;
  while (const dirent* e = ::readdir(d)) {
    const std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (entry == name) {
      matches.assign(1, entry);
      break;
    }
    if (EqualsFolded(entry, name)) matches.push_back(entry);
  }
  ::closedir(d);
  if (matches.empty()) return false;
  *found = *std::min_element(matches.begin(), matches.end());
  return true;
}

// Splits a disc name into its components, resolving "." and "..". Fails on
// a name that climbs above the root or starts with a host drive letter.
bool SplitDiscName(const char* path, std::vector<std::string>* parts) {
  if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') return false;
  std::string part;
  for (const char* p = path;; ++p) {
    if (*p != '\0' && !IsSeparator(*p)) {
      part += *p;
      continue;
    }
    if (part == "..") {
      if (parts->empty()) return false;
      parts->pop_back();
    } else if (!part.empty() && part != ".") {
      parts->push_back(part);
    }
    part.clear();
    if (*p == '\0') break;
  }
  return !parts->empty();
}

s32 EntryFor(DriveState& drive, const std::string& hostPath) {
  auto it = drive.entryByPath.find(hostPath);
  if (it != drive.entryByPath.end()) return it->second;
  const s32 entry = static_cast<s32>(drive.entries.size());
  drive.entries.push_back(hostPath);
  drive.entryByPath.emplace(hostPath, entry);
  return entry;
}

const std::string* HostPathOf(const DriveState& drive, s32 entrynum) {
  if (entrynum < 0 || static_cast<std::size_t>(entrynum) >= drive.entries.size()) return nullptr;
  const std::string& path = drive.entries[static_cast<std::size_t>(entrynum)];
  return path.empty() ? nullptr : &path;
}

bool IsQueued(const DriveState& drive, const DVDCommandBlock* block) {
  return std::any_of(drive.queue.begin(), drive.queue.end(),
                     [&](const PendingRead& r) { return &r.fileInfo->cb == block; });
}

// Takes one poll from the injected drive states; false when none is left.
// A program asked to stop (a signal) finds the drive recovered, so a read
// waiting out the trouble completes and the frame reaches its end.
bool TakeInjectedState(DriveState& drive, s32* state) {
  if (HostStopRequested()) drive.injected.clear();
  if (drive.injected.empty()) return false;
  InjectedState& front = drive.injected.front();
  *state = front.state;
  if (--front.polls <= 0) drive.injected.pop_front();
  return true;
}

// Copies [offset, offset + length) of a host file to addr; bytes past the
// end of the file read as zeros.
bool ReadHostFile(const std::string& path, void* addr, u32 length, u32 offset) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  u8* dst = static_cast<u8*>(addr);
  u32 done = 0;
  bool ok = true;
  while (done < length) {
    const ssize_t n = ::pread(fd, dst + done, length - done, static_cast<off_t>(offset) + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    done += static_cast<u32>(n);
  }
  ::close(fd);
  if (!ok) return false;
  std::memset(dst + done, 0, length - done);
  return true;
}

// Carries out the read at the head of the queue and runs its callback. The
// caller holds the interrupt lock, so the callback runs at interrupt level.
void ServeOneRead(DriveState& drive) {
  PendingRead read = std::move(drive.queue.front());
  drive.queue.erase(drive.queue.begin());
  DVDFileInfo* fileInfo = read.fileInfo;
  DVDCommandBlock& cb = fileInfo->cb;
  const bool ok = ReadHostFile(read.hostPath, cb.addr, cb.length, cb.offset);
  cb.currTransferSize = ok ? cb.length : 0;
  cb.transferredSize = cb.currTransferSize;
  cb.state = ok ? DVD_STATE_END : DVD_STATE_FATAL_ERROR;
  if (!ok) OSReport("DVD: cannot read \"%s\"\n", read.hostPath.c_str());
  // The callback may close the file, free the record or queue another read:
  // nothing of the record is touched after it.
  if (fileInfo->callback) fileInfo->callback(ok ? DVD_RESULT_GOOD : DVD_RESULT_FATAL_ERROR, fileInfo);
}

// The disc pump: one read per call; a drive held in an injected state does
// not progress.
bool DiscPump(void*) {
  DriveState& drive = Drive();
  if (drive.queue.empty() || !drive.injected.empty()) return false;
  ServeOneRead(drive);
  return true;
}

}  // namespace

void DVDInit() {
  OSInterruptGuard guard;
  DriveState& drive = Drive();
  if (drive.pumpInstalled) return;
  HostAddPump(DiscPump, nullptr);
  drive.pumpInstalled = true;
}

s32 DVDConvertPathToEntrynum(const char* path) {
  if (path == nullptr) return -1;
  std::vector<std::string> parts;
  if (!SplitDiscName(path, &parts)) return -1;
  std::string key;
  for (const std::string& part : parts) {
    key += '/';
    for (char c : part) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }

  OSInterruptGuard guard;
  DriveState& drive = Drive();
  struct stat info;
  if (auto it = drive.lookupCache.find(key); it != drive.lookupCache.end()) {
    if (IsRegularFile(drive.entries[static_cast<std::size_t>(it->second)], &info)) return it->second;
    drive.lookupCache.erase(it);
  }
  std::string hostPath = drive.root;
  for (const std::string& part : parts) {
    std::string found;
    if (!FindInDirectory(hostPath, part, &found)) return -1;
    hostPath += '/';
    hostPath += found;
  }
  if (!IsRegularFile(hostPath, &info)) return -1;
  const s32 entry = EntryFor(drive, hostPath);
  drive.lookupCache[key] = entry;
  return entry;
}

BOOL DVDFastOpen(s32 entrynum, DVDFileInfo* fileInfo) {
  if (fileInfo == nullptr) return FALSE;
  OSInterruptGuard guard;
  const std::string* hostPath = HostPathOf(Drive(), entrynum);
  struct stat info;
  // A file the host will not let us read would fail every read later on:
  // refuse it here, where the caller can see the failure.
  if (hostPath == nullptr || !IsRegularFile(*hostPath, &info) || info.st_size > 0xFFFFFFFFll ||
      ::access(hostPath->c_str(), R_OK) != 0) {
    return FALSE;
  }
  fileInfo->cb = DVDCommandBlock{};
  fileInfo->startAddr = static_cast<u32>(entrynum);
  fileInfo->length = static_cast<u32>(info.st_size);
  fileInfo->callback = nullptr;
  DriveState& drive = Drive();
  if (!drive.armed.empty()) {
    ++drive.opensSinceArming;
    for (auto it = drive.armed.begin(); it != drive.armed.end();) {
      if (it->openNumber == drive.opensSinceArming) {
        drive.injected.push_back(InjectedState{it->state, it->polls});
        it = drive.armed.erase(it);
      } else {
        ++it;
      }
    }
  }
  return TRUE;
}

BOOL DVDOpen(const char* fileName, DVDFileInfo* fileInfo) {
  const s32 entry = DVDConvertPathToEntrynum(fileName);
  return entry < 0 ? FALSE : DVDFastOpen(entry, fileInfo);
}

BOOL DVDClose(DVDFileInfo* fileInfo) {
  if (fileInfo == nullptr) return FALSE;
  OSInterruptGuard guard;
  DriveState& drive = Drive();
  // A read still queued would write through a record its owner is about to
  // free: it is dropped.
  const auto removed = std::erase_if(drive.queue, [&](const PendingRead& r) { return r.fileInfo == fileInfo; });
  if (removed != 0) fileInfo->cb.state = DVD_STATE_CANCELED;
  return TRUE;
}

BOOL DVDReadAsyncPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset, DVDCallback callback, s32 prio) {
  if (fileInfo == nullptr || addr == nullptr || length < 0 || offset < 0) return FALSE;
  OSInterruptGuard guard;
  DriveState& drive = Drive();
  const std::string* hostPath = HostPathOf(drive, static_cast<s32>(fileInfo->startAddr));
  // One command block carries one read at a time.
  if (hostPath == nullptr || IsQueued(drive, &fileInfo->cb)) return FALSE;
  DVDCommandBlock& cb = fileInfo->cb;
  cb.command = 1;  // read
  cb.addr = addr;
  cb.length = static_cast<u32>(length);
  cb.offset = static_cast<u32>(offset);
  cb.currTransferSize = 0;
  cb.transferredSize = 0;
  cb.state = DVD_STATE_BUSY;
  fileInfo->callback = callback;
  const auto at =
      std::find_if(drive.queue.begin(), drive.queue.end(), [&](const PendingRead& r) { return r.prio > prio; });
  drive.queue.insert(at, PendingRead{fileInfo, *hostPath, prio});
  return TRUE;
}

s32 DVDGetCommandBlockStatus(const DVDCommandBlock* block) {
  if (block == nullptr) return DVD_STATE_FATAL_ERROR;
  OSInterruptGuard guard;
  DriveState& drive = Drive();
  if (!IsQueued(drive, block)) return block->state;
  s32 injected;
  if (TakeInjectedState(drive, &injected)) {
    // The read is still pending: an idle drive state would claim it is done.
    return injected == DVD_STATE_END ? DVD_STATE_BUSY : injected;
  }
  ServeOneRead(drive);
  return block->state;
}

s32 DVDGetDriveStatus() {
  OSInterruptGuard guard;
  DriveState& drive = Drive();
  s32 injected;
  if (TakeInjectedState(drive, &injected)) return injected;
  return drive.queue.empty() ? DVD_STATE_END : DVD_STATE_BUSY;
}

BOOL DVDSetAutoFatalMessaging(BOOL enable) {
  OSInterruptGuard guard;
  DriveState& drive = Drive();
  const BOOL previous = drive.autoFatalMessaging ? TRUE : FALSE;
  drive.autoFatalMessaging = enable != FALSE;
  return previous;
}

DVDDiskID* DVDGetCurrentDiskID() { return &Drive().diskId; }

void DVDDumpWaitingQueue() {
  // A trace of the host layer's own: printed only when asked for.
  if (!HostTracesOn()) return;
  OSInterruptGuard guard;
  for (const PendingRead& read : Drive().queue) {
    const DVDCommandBlock& cb = read.fileInfo->cb;
    OSReport("DVD queue: entry %u offset %u length %u prio %d \"%s\"\n", read.fileInfo->startAddr, cb.offset, cb.length,
             read.prio, read.hostPath.c_str());
  }
}

// ---- Host controls -------------------------------------------------------

void HostDvdSetRoot(const std::string& dir) {
  OSInterruptGuard guard;
  DriveState& drive = Drive();
  drive.root = dir.empty() ? "." : dir;
  while (drive.root.size() > 1 && drive.root.back() == '/') drive.root.pop_back();
  // Numbers handed out before stay unused, so an old number can never
  // name a file of the new root.
  for (std::string& path : drive.entries) path.clear();
  drive.entryByPath.clear();
  drive.lookupCache.clear();
}

const std::string& HostDvdGetRoot() { return Drive().root; }

void HostDvdSetDiskId(const char gameName[4], const char company[2]) {
  OSInterruptGuard guard;
  DVDDiskID& id = Drive().diskId;
  std::memcpy(id.gameName, gameName, sizeof id.gameName);
  std::memcpy(id.company, company, sizeof id.company);
}

void HostDvdInjectDriveState(s32 state, int polls) {
  if (polls <= 0) return;
  OSInterruptGuard guard;
  Drive().injected.push_back(InjectedState{state, polls});
}

void HostDvdInjectDriveStateAtOpen(s32 state, u32 openNumber, int polls) {
  if (polls <= 0 || openNumber == 0) return;
  OSInterruptGuard guard;
  DriveState& drive = Drive();
  if (drive.armed.empty()) drive.opensSinceArming = 0;
  drive.armed.push_back(ArmedState{state, drive.opensSinceArming + openNumber, polls});
}

void HostDvdClearInjectedStates() {
  OSInterruptGuard guard;
  Drive().injected.clear();
  Drive().armed.clear();
}

bool HostDvdAutoFatalMessaging() {
  OSInterruptGuard guard;
  return Drive().autoFatalMessaging;
}
