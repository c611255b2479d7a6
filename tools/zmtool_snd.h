// zmtool gen snd: a sound project of the project's own (the four images and
// the sound-name script) from a text spec. zmtool_snd.cpp describes its format.
#pragma once

#include <string>
#include <vector>

#include "platform/os/types.h"

struct SndProjectFiles {
  std::vector<u8> project;          // zarmin.proj
  std::vector<u8> pool;             // zarmin.pool
  std::vector<u8> sampleDirectory;  // zarmin.sdir
  std::vector<u8> sampleData;       // zarmin.samp
  std::string script;               // script.txt
};

// The largest sound description `zmtool gen snd` reads: 16 MiB, more than
// the text of every object a project's 16-bit ids can name.
constexpr u64 kSndMaxSpecBytes = 16u << 20;

// Builds the files; false with "FILE:LINE: reason" in *error. The same spec
// always gives the same bytes.
bool SndBuildProject(const std::string& file, const std::string& text, SndProjectFiles* out, std::string* error);

// zmtool gen snd SPEC DIR
int ZmToolGenSnd(int argc, char** argv);
