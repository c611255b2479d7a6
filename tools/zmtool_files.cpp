/*
 * Shared file access and usage messages for the zmtool commands. The file and folder helpers
 * report a failure on stderr under the command's name and return false, so a caller only has to
 * return its failure status. The usage helpers return kZmToolUsage, which callers pass on as their
 * own result.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/os/HostFile.h"
#include "tools/commands.h"
#include "tools/zmtool.h"

namespace {

// Falls back to the given word when no table entry matches, so the result is printable either way.
const char* UsageOf(const char* what) {
  for (const ZmToolCommand& command : kZmToolCommands) {
    if (command.name != nullptr && std::strcmp(command.name, what) == 0) return command.usage;
  }
  return what;
}

}  // namespace

bool ZmToolReadFile(const char* what, const std::string& path, std::vector<u8>* bytes) {
  std::string reason;
  if (HostReadFile(path, bytes, &reason, kZmToolMaxFileBytes) == HostFileStatus::Ok) return true;
  std::fprintf(stderr, "zmtool %s: %s\n", what, HostFileMessage(path, reason).c_str());
  return false;
}

bool ZmToolWriteFile(const char* what, const std::string& path, const u8* bytes, std::size_t size) {
  // Written beside the target and renamed over it: a failure leaves the
  // target as it was.
  std::string reason;
  if (HostReplaceFile(path, bytes, size, &reason)) return true;
  std::fprintf(stderr, "zmtool %s: cannot write '%s': %s\n", what, path.c_str(), reason.c_str());
  return false;
}

bool ZmToolMakeFolder(const char* what, const std::string& path) {
  std::error_code error;
  if (std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error)) {
    std::fprintf(stderr, "zmtool %s: '%s' is not a folder\n", what, path.c_str());
    return false;
  }
  // Replaces whatever the checks above left in error.
  std::filesystem::create_directories(path, error);
  // The return value of create_directories is not used because it is also false when the folder
  // already exists.
  if (!error && std::filesystem::is_directory(path, error)) return true;
  std::fprintf(stderr, "zmtool %s: cannot make the folder '%s'%s%s\n", what, path.c_str(), error ? ": " : "",
               error ? error.message().c_str() : "");
  return false;
}

int ZmToolUnknownOption(const char* what, const char* arg) {
  std::fprintf(stderr, "zmtool %s: unknown option '%s'\nusage: zmtool %s\n", what, arg, UsageOf(what));
  return kZmToolUsage;
}

int ZmToolUsageError(const char* what) {
  std::fprintf(stderr, "usage: zmtool %s\n", UsageOf(what));
  return kZmToolUsage;
}
