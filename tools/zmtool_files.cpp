#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/commands.h"
#include "tools/zmtool.h"

namespace {

const char* UsageOf(const char* what) {
  for (const ZmToolCommand& command : kZmToolCommands) {
    if (command.name != nullptr && std::strcmp(command.name, what) == 0) return command.usage;
  }
  return what;
}

}  // namespace

bool ZmToolReadFile(const char* what, const std::string& path, std::vector<u8>* bytes) {
  struct stat info = {};
  if (stat(path.c_str(), &info) != 0) {
    std::fprintf(stderr, "zmtool %s: cannot read '%s': %s\n", what, path.c_str(), std::strerror(errno));
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    std::fprintf(stderr, "zmtool %s: '%s' is a folder, not a file\n", what, path.c_str());
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    std::fprintf(stderr, "zmtool %s: '%s' is not a regular file\n", what, path.c_str());
    return false;
  }
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "zmtool %s: cannot read '%s': %s\n", what, path.c_str(), std::strerror(errno));
    return false;
  }
  bytes->clear();
  u8 chunk[65536];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes->insert(bytes->end(), chunk, chunk + got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    std::fprintf(stderr, "zmtool %s: cannot read '%s'\n", what, path.c_str());
    return false;
  }
  return true;
}

bool ZmToolWriteFile(const char* what, const std::string& path, const u8* bytes, std::size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "zmtool %s: cannot write '%s': %s\n", what, path.c_str(), std::strerror(errno));
    return false;
  }
  const bool written = std::fwrite(bytes, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "zmtool %s: cannot write '%s'\n", what, path.c_str());
    return false;
  }
  return true;
}

int ZmToolUnknownOption(const char* what, const char* arg) {
  std::fprintf(stderr, "zmtool %s: unknown option '%s'\nusage: zmtool %s\n", what, arg, UsageOf(what));
  return kZmToolUsage;
}

int ZmToolUsageError(const char* what) {
  std::fprintf(stderr, "usage: zmtool %s\n", UsageOf(what));
  return kZmToolUsage;
}
