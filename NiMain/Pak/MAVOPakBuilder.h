// Host-side pack tooling: building pack images (optionally with ".LZR"
// entries) and reading them back without mounting. Used by `zmtool pak` and
// by tests that need packs.
#pragma once

#include <string>
#include <vector>

#include "NiMain/Pak/MAVOPakFormat.h"
#include "platform/os/types.h"

struct MAVOPakBuildEntry {
  std::string name;  // stored as given: upper case with '/' separators, at most 55 characters
  std::vector<u8> bytes;
};

// Lays out a pack: the header, each entry's bytes (32-byte aligned) in the
// given order, then the directory, so the pack can be mounted streamed or
// whole. False (with a message in *error) when a name does not fit its
// directory field or the pack would pass 4 GiB.
bool MAVOPakBuild(const std::vector<MAVOPakBuildEntry>& entries, std::vector<u8>* pack, std::string* error);

// The ".LZR" form of bytes: LZSS, or stored (method 1) when forceStored.
std::vector<u8> MAVOLzrEncode(const std::vector<u8>& bytes, bool forceStored = false);

// The directory of a pack image, with the mount's checks: false when the
// header cannot be read; entries that are unterminated or leave the image
// are dropped.
bool MAVOPakParse(const std::vector<u8>& pack, std::vector<MAVOPakDirEntry>* entries);

// Expands a ".LZR" entry's bytes with the engine's decoder; false on a
// corrupt header or when memory runs out.
bool MAVOLzrExpand(const u8* entry, u32 size, std::vector<u8>* out);

// Upper-cases and turns '\' into '/': the form pack entries are stored in.
std::string MAVOPakEntryName(const std::string& path);
