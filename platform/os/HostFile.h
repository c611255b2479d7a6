// Reading a whole host file for the tools and the program: one reader that
// never throws, refuses anything that is not a regular file (a folder, a
// device, a pipe) and stops at a size cap, so that outside input can neither
// abort a program nor make it read without end. Writing one: every file the
// tools and the program write is written whole beside its target and renamed
// over it, so a failure (a full disc, a crash) leaves the target as it was.
// Header-only, so that the build-time generators can use it without the
// platform library.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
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

// A file being written beside its target, as "PATH.new", and renamed over
// the target once complete. A leftover "PATH.new" (a crash, or a planted
// link) is removed first and the new one is created exclusively without
// following links, so nothing is ever written through a link. Dropping an
// uncommitted replacement removes the temporary file and leaves the target.
class HostFileReplacement {
 public:
  HostFileReplacement() = default;
  HostFileReplacement(const HostFileReplacement&) = delete;
  HostFileReplacement& operator=(const HostFileReplacement&) = delete;
  ~HostFileReplacement() { Discard(); }

  // Creates "path.new"; false (with errno's reason) when it cannot be made.
  bool Open(const std::string& path, std::string* reason = nullptr) {
    Discard();
    path_ = path;
    temporary_ = path + ".new";
    if (::unlink(temporary_.c_str()) != 0 && errno != ENOENT) return Fail(reason);
    const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return Fail(reason);
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
      const int error = errno;
      ::close(fd);
      ::unlink(temporary_.c_str());
      errno = error;
      return Fail(reason);
    }
    return true;
  }
  // The open temporary file, or null.
  std::FILE* File() const { return file_; }
  // Closes the temporary file and renames it over the target; with durable
  // its bytes reach the disc first and the folder is synced after. False
  // (the target untouched, the temporary file gone) when any step failed.
  bool Commit(std::string* reason = nullptr, bool durable = false) {
    if (file_ == nullptr) return Fail(reason, EBADF);
    bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    int error = ok ? 0 : errno;
    if (ok && durable && ::fsync(::fileno(file_)) != 0) ok = false, error = errno;
    if (std::fclose(file_) != 0 && ok) ok = false, error = errno;
    file_ = nullptr;
    if (ok && ::rename(temporary_.c_str(), path_.c_str()) != 0) ok = false, error = errno;
    if (!ok) {
      ::unlink(temporary_.c_str());
      return Fail(reason, error != 0 ? error : EIO);
    }
    if (durable) {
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
  // Removes an uncommitted temporary file.
  void Discard() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    file_ = nullptr;
    ::unlink(temporary_.c_str());
  }

 private:
  static bool Fail(std::string* reason, int error = 0) {
    if (reason != nullptr) *reason = std::strerror(error != 0 ? error : errno);
    return false;
  }

  std::string path_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
};

// Replaces the file at path whole with size bytes (see HostFileReplacement).
// False, with the reason, when it could not; the old file is then untouched.
inline bool HostReplaceFile(const std::string& path, const void* data, std::size_t size, std::string* reason = nullptr,
                            bool durable = false) {
  HostFileReplacement replacement;
  if (!replacement.Open(path, reason)) return false;
  if (size != 0 && std::fwrite(data, 1, size, replacement.File()) != size) {
    if (reason != nullptr) *reason = std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  return replacement.Commit(reason, durable);
}
