// Reading a whole host file for the tools and the program: one reader that
// never throws, refuses anything that is not a regular file (a folder, a
// device, a pipe) and stops at a size cap, so that outside input can neither
// abort a program nor make it read without end. Writing one: every file the
// tools and the program write is written whole beside its target and renamed
// over it, so a failure (a full disc, a crash) leaves the target as it was;
// a device or a pipe named as the target is written in place.
// Header-only, so that the build-time generators can use it without the
// platform library.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

enum class HostFileStatus {
  Ok,
  Missing,     // no such file, or a path that cannot be followed
  Folder,      // a folder, not a file
  NotRegular,  // a device, a pipe or a socket
  Unreadable,  // cannot be opened or read
  TooLarge,    // more bytes than the cap
};

// Why a read failed, in words that follow the path: "'PATH' is a folder, not
// a file".
inline std::string HostFileReason(HostFileStatus status, std::uint64_t cap = 0, int error = 0) {
  switch (status) {
    case HostFileStatus::Ok:
      return "was read";
    case HostFileStatus::Missing:
      return std::string("cannot be read: ") + std::strerror(error != 0 ? error : ENOENT);
    case HostFileStatus::Folder:
      return "is a folder, not a file";
    case HostFileStatus::NotRegular:
      return "is not a regular file";
    case HostFileStatus::Unreadable:
      return error != 0 ? std::string("cannot be read: ") + std::strerror(error) : std::string("cannot be read");
    case HostFileStatus::TooLarge:
      return "is larger than " + std::to_string(cap) + " bytes";
  }
  return "cannot be read";
}

// Reads the whole regular file at path into bytes (replacing them). A file
// of more than cap bytes is refused. On failure bytes are left empty and
// reason (when given) says why, to follow the quoted path.
inline HostFileStatus HostReadFile(const std::string& path, std::vector<std::uint8_t>* bytes,
                                   std::string* reason = nullptr, std::uint64_t cap = UINT64_MAX) {
  bytes->clear();
  const auto fail = [&](HostFileStatus status, int error) {
    bytes->clear();
    bytes->shrink_to_fit();
    if (reason != nullptr) *reason = HostFileReason(status, cap, error);
    return status;
  };
  // Opened without waiting (a pipe with no writer would block), then asked
  // what it is: the answer is about the file actually opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    if (error == EISDIR) return fail(HostFileStatus::Folder, 0);
    if (error == ENOENT || error == ENOTDIR || error == ELOOP) return fail(HostFileStatus::Missing, error);
    return fail(HostFileStatus::Unreadable, error);
  }
  struct stat info = {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return fail(HostFileStatus::Unreadable, error);
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    return fail(HostFileStatus::Folder, 0);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(HostFileStatus::NotRegular, 0);
  }
  if (static_cast<std::uint64_t>(info.st_size) > cap) {
    ::close(fd);
    return fail(HostFileStatus::TooLarge, 0);
  }
  bytes->reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return fail(HostFileStatus::Unreadable, error);
    }
    if (got == 0) break;
    // A file that grows while it is read is still held to the cap.
    if (bytes->size() + static_cast<std::uint64_t>(got) > cap) {
      ::close(fd);
      return fail(HostFileStatus::TooLarge, 0);
    }
    bytes->insert(bytes->end(), chunk, chunk + got);
  }
  ::close(fd);
  return HostFileStatus::Ok;
}

// The line that names the path and the failure: "cannot read 'PATH': WHY",
// "'PATH' is a folder, not a file", "'PATH' is larger than N bytes".
inline std::string HostFileMessage(const std::string& path, const std::string& reason) {
  const std::string cannot = "cannot be read";
  if (reason.compare(0, cannot.size(), cannot) == 0) return "cannot read '" + path + "'" + reason.substr(cannot.size());
  return "'" + path + "' " + reason;
}

// The same for text.
inline HostFileStatus HostReadTextFile(const std::string& path, std::string* text, std::string* reason = nullptr,
                                       std::uint64_t cap = UINT64_MAX) {
  std::vector<std::uint8_t> bytes;
  const HostFileStatus status = HostReadFile(path, &bytes, reason, cap);
  text->assign(bytes.begin(), bytes.end());
  return status;
}

// How a path is written. A regular file, or nothing yet, is replaced whole:
// written beside it and renamed over it. A link is followed: the file it
// names is replaced beside itself, never the link. A character device or a
// pipe (a terminal, /dev/null, a FIFO, a shell's pipe through /dev/stdout)
// is written directly, without creating or truncating anything, since
// renaming a file over it would put a regular file in its place. Anything
// else is refused.
enum class HostWriteKind {
  Replace,  // a regular file, or a path with nothing there yet
  Stream,   // a character device or a pipe, written in place
  Refused,  // a folder, a link to nothing, a block device, a socket
};

// Decides how path is written: for Replace, *target is the file replaced
// (the file a link names, else path); for Stream it is path; for Refused,
// *reason says why, to follow "cannot write 'PATH': ". A path that cannot be
// looked at (a missing folder, no permission) is left to the write to fail.
inline HostWriteKind HostResolveWrite(const std::string& path, std::string* target, std::string* reason = nullptr) {
  const auto refuse = [&](const char* why) {
    if (reason != nullptr) *reason = why;
    return HostWriteKind::Refused;
  };
  *target = path;
  struct stat named = {};
  if (::stat(path.c_str(), &named) != 0) {
    // A link that leads nowhere (or round in a loop) is never replaced.
    const int error = errno;
    struct stat link = {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      return refuse(error == ENOENT ? "it is a link to a file that does not exist" : std::strerror(error));
    }
    return HostWriteKind::Replace;
  }
  if (S_ISDIR(named.st_mode)) return refuse("it is a folder, not a file");
  // A device or pipe is opened by its own name: the links of /dev/stdout
  // and /dev/fd lead to pipes that have no name to resolve to.
  if (S_ISCHR(named.st_mode) || S_ISFIFO(named.st_mode)) return HostWriteKind::Stream;
  if (!S_ISREG(named.st_mode)) return refuse("it is not a file, a character device or a pipe");
  struct stat link = {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
      if (reason != nullptr) *reason = std::strerror(errno);
      return HostWriteKind::Refused;
    }
    *target = resolved;
    std::free(resolved);
  }
  return HostWriteKind::Replace;
}

// A file being written (see HostResolveWrite). A replacement is written to
// "TARGET.new" and renamed over TARGET once complete: a leftover
// "TARGET.new" (a crash, or a planted link) is removed first and the new
// one is created exclusively without following links, so nothing is ever
// written through a link in its place; dropping an uncommitted replacement
// removes it and leaves the target. A stream is written as it goes. The
// first write that fails is kept, so that the failure is reported with its
// reason however the bytes were written (fwrite, fprintf, a library).
class HostFileReplacement {
 public:
  HostFileReplacement() = default;
  HostFileReplacement(const HostFileReplacement&) = delete;
  HostFileReplacement& operator=(const HostFileReplacement&) = delete;
  ~HostFileReplacement() { Discard(); }

  // Creates "TARGET.new", or opens the stream; false (with the reason) when
  // the path is refused or cannot be opened. With `restartKey`, a stream the
  // program before a reset kept open under that key (KeepForRestart) is
  // taken over instead of opened again, when it is still the stream the
  // path names (Continued then answers true).
  bool Open(const std::string& path, std::string* reason = nullptr, const char* restartKey = nullptr) {
    Discard();
    error_ = 0;
    continued_ = false;
    const int kept = restartKey != nullptr ? TakeKeptStream(restartKey) : -1;
    const HostWriteKind kind = HostResolveWrite(path, &path_, reason);
    if (kind != HostWriteKind::Stream && kept >= 0) ::close(kept);
    if (kind == HostWriteKind::Refused) return false;
    stream_ = kind == HostWriteKind::Stream;
    if (stream_ && kept >= 0 && SameFile(kept, path_)) {
      temporary_.clear();
      fd_ = kept;
      continued_ = true;
    } else if (stream_) {
      if (kept >= 0) ::close(kept);
      temporary_.clear();
      fd_ = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd_ < 0) return Fail(reason);
      // What was opened must still be a device or a pipe: opened without
      // truncating, a file put in its place meanwhile is left as it is.
      struct stat opened = {};
      if (::fstat(fd_, &opened) != 0 || !(S_ISCHR(opened.st_mode) || S_ISFIFO(opened.st_mode))) {
        ::close(fd_);
        fd_ = -1;
        if (reason != nullptr) *reason = "it changed while it was opened";
        return false;
      }
    } else {
      temporary_ = path_ + ".new";
      if (::unlink(temporary_.c_str()) != 0 && errno != ENOENT) return Fail(reason);
      fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd_ < 0) return Fail(reason);
    }
    const cookie_io_functions_t io = {nullptr, WriteBytes, SeekTo, nullptr};
    file_ = ::fopencookie(this, "w", io);
    if (file_ == nullptr) {
      const int error = errno;
      CloseAndRemove();
      return Fail(reason, error);
    }
    return true;
  }
  // The open file, or null.
  std::FILE* File() const { return file_; }
  // Whether the file is a stream written in place: it cannot be read back
  // or rewound.
  bool IsStream() const { return stream_; }
  // Whether the stream goes on from the program before a reset (see Open).
  bool Continued() const { return continued_; }
  // Before the program is started again in this process (a reset): a
  // replacement is committed; a stream is flushed and its descriptor left
  // open across the start, named in the environment under `restartKey`, so
  // that the program after the reset writes on into it (a pipe's reader
  // sees one stream, and a FIFO needs no second reader). Either way the file
  // is no longer this program's. False, with the reason, when the commit or
  // the flush failed.
  bool KeepForRestart(const char* restartKey, std::string* reason = nullptr) {
    if (!stream_) return Commit(reason);
    if (file_ == nullptr) return Fail(reason, EBADF);
    // The stream's functions close nothing: the descriptor stays open.
    const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    std::fclose(file_);
    file_ = nullptr;
    const int error = error_ != 0 ? error_ : flushed ? 0 : EIO;
    const int flags = ::fcntl(fd_, F_GETFD);
    if (flags >= 0 && ::fcntl(fd_, F_SETFD, flags & ~FD_CLOEXEC) == 0) {
      ::setenv(KeptStreamVariable(restartKey).c_str(), std::to_string(fd_).c_str(), 1);
    }
    fd_ = -1;
    return error == 0 || Fail(reason, error);
  }
  // The errno of the first write that failed, or 0.
  int WriteError() const { return error_; }
  // Finishes the file: a replacement's bytes reach the disc first (with
  // durable), then it is renamed over the target and the folder synced; a
  // stream is flushed and closed. False, with the first failure's reason,
  // when any write or step failed; a replacement's target is then untouched
  // and its temporary file gone.
  bool Commit(std::string* reason = nullptr, bool durable = false) {
    if (file_ == nullptr) return Fail(reason, EBADF);
    const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    std::fclose(file_);
    file_ = nullptr;
    int error = error_ != 0 ? error_ : flushed ? 0 : EIO;
    if (error == 0 && durable && !stream_ && ::fsync(fd_) != 0) error = errno;
    if (::close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    if (error == 0 && !stream_ && ::rename(temporary_.c_str(), path_.c_str()) != 0) error = errno;
    if (error != 0) {
      if (!stream_) ::unlink(temporary_.c_str());
      return Fail(reason, error);
    }
    if (durable && !stream_) {
      const std::size_t slash = path_.rfind('/');
      const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
      const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
      }
    }
    return true;
  }
  // Drops an uncommitted file: a replacement's temporary file is removed;
  // what a stream was given stays given.
  void Discard() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    file_ = nullptr;
    CloseAndRemove();
  }

 private:
  // The stream's writes: every byte, or the first failure kept (stdio then
  // marks the file failed).
  static ssize_t WriteBytes(void* cookie, const char* bytes, std::size_t size) {
    auto* self = static_cast<HostFileReplacement*>(cookie);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t wrote = ::write(self->fd_, bytes + done, size - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        if (self->error_ == 0) self->error_ = wrote < 0 ? errno : EIO;
        break;
      }
      done += std::size_t(wrote);
    }
    return ssize_t(done);
  }
  static int SeekTo(void* cookie, off64_t* offset, int whence) {
    const off64_t at = ::lseek64(static_cast<HostFileReplacement*>(cookie)->fd_, *offset, whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
  }
  void CloseAndRemove() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!stream_ && !temporary_.empty()) ::unlink(temporary_.c_str());
  }
  static bool Fail(std::string* reason, int error = 0) {
    if (reason != nullptr) *reason = std::strerror(error != 0 ? error : errno);
    return false;
  }
  static std::string KeptStreamVariable(const char* restartKey) {
    return std::string("ZARMINDALE_KEPT_STREAM_") + restartKey;
  }
  // The descriptor kept under the key by the program before, or -1; the
  // variable goes either way. Kept again from close-on-exec.
  static int TakeKeptStream(const char* restartKey) {
    const std::string variable = KeptStreamVariable(restartKey);
    const char* value = std::getenv(variable.c_str());
    char* end = nullptr;
    const long fd = value != nullptr ? std::strtol(value, &end, 10) : -1;
    const bool number = value != nullptr && end != value && *end == '\0' && fd > 2 && fd < 65536;
    ::unsetenv(variable.c_str());
    if (!number) return -1;
    const int flags = ::fcntl(int(fd), F_GETFD);
    if (flags < 0) return -1;
    ::fcntl(int(fd), F_SETFD, flags | FD_CLOEXEC);
    return int(fd);
  }
  // Whether the descriptor is the device or pipe the path names.
  static bool SameFile(int fd, const std::string& path) {
    struct stat opened = {}, named = {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino && (S_ISCHR(opened.st_mode) || S_ISFIFO(opened.st_mode));
  }

  std::string path_;       // the file replaced, or the stream
  std::string temporary_;  // "path_.new" while a replacement is written
  std::FILE* file_ = nullptr;
  int fd_ = -1;
  int error_ = 0;  // the first failed write's errno
  bool stream_ = false;
  bool continued_ = false;
};

// Writes size bytes to path whole (see HostFileReplacement). False, with
// the reason, when it could not; a replaced file is then untouched.
inline bool HostReplaceFile(const std::string& path, const void* data, std::size_t size, std::string* reason = nullptr,
                            bool durable = false) {
  HostFileReplacement replacement;
  if (!replacement.Open(path, reason)) return false;
  if (size != 0) std::fwrite(data, 1, size, replacement.File());
  return replacement.Commit(reason, durable);
}
