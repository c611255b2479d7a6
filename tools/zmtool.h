// zmtool: the project's data tool, one program with subcommands. Each
// subcommand lives in its own unit and is listed in zmtool.cpp.
#pragma once

struct ZmToolCommand {
  const char* name;
  const char* usage;  // one line, shown by `zmtool help`
  int (*run)(int argc, char** argv);  // argv[0] is the subcommand's name
};
