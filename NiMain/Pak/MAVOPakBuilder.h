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

// A pack image read as the engine's mount reads it (streamed), with what
// the mount passes over counted, so that a tool can list the same entries
// and say what it ignored.
struct MAVOPakListing {
  enum Result {
    kPack,       // mountable; entries are what the mount finds
    kNotAPack,   // shorter than the header, or a directory that starts inside the header or past the end
    kTruncated,  // the directory or an entry's bytes run past the end of the file
  };
  Result result = kNotAPack;
  std::vector<MAVOPakDirEntry> entries;
  u32 listed = 0;          // whole entries the directory holds (its length / 64)
  u32 present = 0;         // of those, the ones inside the file
  u32 directorySlack = 0;  // directory bytes after the last whole entry, never read
  u32 unnamed = 0;         // entries without a terminated, non-empty name, passed over
  u64 trailing = 0;        // bytes after the directory and every entry, never read
  std::string cutEntry;    // the first entry whose bytes run past the file (kTruncated)
};
MAVOPakListing MAVOPakInspect(const std::vector<u8>& pack);

// Expands a ".LZR" entry's bytes with the engine's decoder; false on a
// corrupt header or when memory runs out.
bool MAVOLzrExpand(const u8* entry, u32 size, std::vector<u8>* out);

// Upper-cases and turns '\' into '/': the form pack entries are stored in.
std::string MAVOPakEntryName(const std::string& path);
