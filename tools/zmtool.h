// zmtool: the project's data tool, one program with subcommands. Each
// subcommand lives in its own unit and is listed in commands.h; the helpers
// below (zmtool_files.cpp) give every subcommand the same failure paths.
#pragma once

#include <string>
#include <vector>

#include "platform/os/types.h"

struct ZmToolCommand {
  const char* name;
  const char* usage;                  // one line, shown by `zmtool help`
  int (*run)(int argc, char** argv);  // argv[0] is the subcommand's name
};

// Exit codes: 0 done, 1 a file or data that cannot be used, 2 bad usage.
constexpr int kZmToolFailed = 1;
constexpr int kZmToolUsage = 2;

// The largest file the tool reads whole: the formats it reads count their
// bytes in 32 bits.
constexpr u64 kZmToolMaxFileBytes = 0xFFFFFFFFu;

// Reads a whole host file of at most kZmToolMaxFileBytes. A folder, a
// device, a larger file or one that cannot be read is reported in one line
// on stderr ("zmtool WHAT: ...") and answers false.
bool ZmToolReadFile(const char* what, const std::string& path, std::vector<u8>* bytes);

// Writes a whole host file; false after one line on stderr.
bool ZmToolWriteFile(const char* what, const std::string& path, const u8* bytes, std::size_t size);

// Makes the output folder path, with the folders above it, when it does not
// exist yet; false after one line on stderr when it cannot be made or is a
// file.
bool ZmToolMakeFolder(const char* what, const std::string& path);

// An argument that starts with '-' and is no option of subcommand `what`:
// names it and prints the subcommand's usage line on stderr. Returns
// kZmToolUsage.
int ZmToolUnknownOption(const char* what, const char* arg);

// A usage error without an offending argument: the subcommand's usage line
// on stderr. Returns kZmToolUsage.
int ZmToolUsageError(const char* what);
