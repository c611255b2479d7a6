// Reading a whole host file for the tools and the program: one reader that
// never throws, refuses anything that is not a regular file (a folder, a
// device, a pipe) and stops at a size cap, so that outside input can neither
// abort a program nor make it read without end. Header-only, so that the
// build-time generators can use it without the platform library.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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
