// zmtool card: the files of a memory-card image (see zmtool_card.cpp). The
// command writes to the given streams, so it can be run in-process.
#pragma once

#include <cstdio>

int ZmToolCardRun(int argc, char** argv, FILE* out, FILE* err);
