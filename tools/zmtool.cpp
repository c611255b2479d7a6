/*
 * Runs the kZmToolCommands entry named by the first argument and exits with that command's status.
 */
#include "tools/zmtool.h"

#include <cstdio>
#include <cstring>

#include "tools/commands.h"

#ifndef ZM_VERSION_TEXT
#define ZM_VERSION_TEXT "unknown version"
#endif

namespace {

int Usage(FILE* out) {
  std::fprintf(out, "usage: zmtool COMMAND [ARGS...] | zmtool --version\n\ncommands:\n");
  for (const ZmToolCommand& command : kZmToolCommands) {
    if (command.name != nullptr) std::fprintf(out, "  %s\n", command.usage);
  }
  // The stream decides the status: help that was asked for gives 0, a usage error 2.
  return out == stderr ? kZmToolUsage : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage(stderr);
  if (std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0) return Usage(stdout);
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("zmtool %s\n", ZM_VERSION_TEXT);
    return 0;
  }
  for (const ZmToolCommand& command : kZmToolCommands) {
    // The null test comes first because strcmp may not be given null.
    if (command.name != nullptr && std::strcmp(command.name, argv[1]) == 0) {
      // Drops the program name: `zmtool card list X` reaches the command as argc 3, argv[1]
      // "list".
      return command.run(argc - 1, argv + 1);
    }
  }
  std::fprintf(stderr, "zmtool: unknown command '%s'\n", argv[1]);
  return Usage(stderr);
}
