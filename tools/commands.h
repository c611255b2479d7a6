// The table of zmtool's subcommands. Add a command: declare its entry point
// here and list it in kZmToolCommands.
#pragma once

#include "tools/zmtool.h"

inline constexpr ZmToolCommand kZmToolCommands[] = {
    {nullptr, nullptr, nullptr},  // end of table
};
