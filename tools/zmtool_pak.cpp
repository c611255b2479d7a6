// zmtool pak: list, extract and build packs.
//
//   zmtool pak list PACK
//   zmtool pak extract PACK DIR        (".LZR" entries are written expanded)
//   zmtool pak build DIR PACK [--compress]
//
// build stores every file under DIR (recursively, in name order) under its
// relative path, upper-cased with '/' separators; two files whose names are
// equal after that are refused. With --compress each file whose LZSS form is
// smaller is stored as NAME.LZR instead. list and extract refuse a file that
// is not a pack and a pack whose directory or data is cut short; extract
// never overwrites a file it has written itself.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "NiMain/Pak/MAVOPakBuilder.h"
#include "tools/zmtool.h"

namespace fs = std::filesystem;

namespace {

// Reads a pack and its directory as the engine's mount does. A file the
// mount could make nothing of is not a pack; one whose directory or entries
// run past its end is truncated. What the mount passes over (directory bytes
// after the last whole entry, entries without a name, bytes after the
// directory) is mentioned on stderr and the rest is used.
bool LoadPack(const char* path, std::vector<u8>* pack, std::vector<MAVOPakDirEntry>* entries) {
  if (!ZmToolReadFile("pak", path, pack)) return false;
  MAVOPakListing listing = MAVOPakInspect(*pack);
  if (listing.result == MAVOPakListing::kNotAPack) {
    std::fprintf(stderr, "zmtool pak: '%s' is not a pack\n", path);
    return false;
  }
  if (listing.present < listing.listed) {
    std::fprintf(stderr, "zmtool pak: '%s' is truncated: %u of %u entries\n", path, listing.present, listing.listed);
    return false;
  }
  if (!listing.cutEntry.empty()) {
    std::fprintf(stderr, "zmtool pak: '%s' is truncated: the entry '%s' runs past its end\n", path,
                 listing.cutEntry.c_str());
    return false;
  }
  if (listing.directorySlack != 0) {
    std::fprintf(stderr, "zmtool pak: '%s': ignoring the last %u bytes of the directory (not a whole entry)\n", path,
                 listing.directorySlack);
  }
  if (listing.unnamed != 0) {
    std::fprintf(stderr, "zmtool pak: '%s': ignoring %u directory entries without a name\n", path, listing.unnamed);
  }
  if (listing.trailing != 0) {
    std::fprintf(stderr, "zmtool pak: '%s': ignoring %llu bytes after the directory\n", path,
                 static_cast<unsigned long long>(listing.trailing));
  }
  *entries = std::move(listing.entries);
  return true;
}

int List(const char* packPath) {
  std::vector<u8> pack;
  std::vector<MAVOPakDirEntry> entries;
  if (!LoadPack(packPath, &pack, &entries)) return 1;
  for (const MAVOPakDirEntry& entry : entries) {
    std::printf("%10u %10u  %s", entry.offset, entry.size, entry.name);
    MAVOLzrHeader header;
    if (MAVOPakIsLzrName(entry.name)) {
      if (MAVOLzrDecodeHeader(pack.data() + entry.offset, entry.size, &header)) {
        std::printf("  (%s, %u bytes)", header.stored() ? "stored" : "lzss",
                    header.stored() ? header.payloadLength : header.expandedSize);
      } else {
        std::printf("  (corrupt)");
      }
    }
    std::printf("\n");
  }
  return 0;
}

// A relative path that stays inside the output folder.
bool SafeEntryPath(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos || name.find(':') != std::string::npos)
    return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

int Extract(const char* packPath, const char* dir) {
  std::vector<u8> pack;
  std::vector<MAVOPakDirEntry> entries;
  if (!LoadPack(packPath, &pack, &entries)) return 1;
  int failures = 0;
  std::set<std::string> written;
  for (const MAVOPakDirEntry& entry : entries) {
    std::string name = entry.name;
    const u8* bytes = pack.data() + entry.offset;
    std::vector<u8> out;
    if (MAVOPakIsLzrName(entry.name)) {
      if (!MAVOLzrExpand(bytes, entry.size, &out)) {
        std::fprintf(stderr, "zmtool pak: skipping corrupt entry '%s'\n", entry.name);
        ++failures;
        continue;
      }
      name.resize(name.size() - (sizeof(kMAVOLzrSuffix) - 1));
    } else {
      out.assign(bytes, bytes + entry.size);
    }
    if (!SafeEntryPath(name)) {
      std::fprintf(stderr, "zmtool pak: skipping entry with unsafe name '%s'\n", entry.name);
      ++failures;
      continue;
    }
    const fs::path target = fs::path(dir) / name;
    if (!written.insert(target.lexically_normal().string()).second) {
      std::fprintf(stderr, "zmtool pak: skipping '%s': '%s' was already written from this pack\n", entry.name,
                   target.c_str());
      ++failures;
      continue;
    }
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (!ZmToolWriteFile("pak", target.string(), out.data(), out.size())) ++failures;
  }
  return failures == 0 ? 0 : 1;
}

int Build(const char* dir, const char* packPath, bool compress) {
  std::error_code ec;
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(it->path());
  }
  if (ec) {
    std::fprintf(stderr, "zmtool pak: cannot list '%s': %s\n", dir, ec.message().c_str());
    return 1;
  }
  std::sort(files.begin(), files.end());
  std::vector<MAVOPakBuildEntry> entries;
  std::map<std::string, fs::path> owners;  // stored name -> the host file it came from
  for (const fs::path& file : files) {
    MAVOPakBuildEntry entry;
    entry.name = MAVOPakEntryName(fs::relative(file, dir).generic_string());
    if (const auto [it, fresh] = owners.emplace(entry.name, file); !fresh) {
      std::fprintf(stderr, "zmtool pak: '%s' and '%s' would both be stored as '%s'\n", it->second.c_str(), file.c_str(),
                   entry.name.c_str());
      return 1;
    }
    if (!ZmToolReadFile("pak", file.string(), &entry.bytes)) return 1;
    if (compress) {
      std::vector<u8> packed = MAVOLzrEncode(entry.bytes);
      if (packed.size() < entry.bytes.size()) {
        entry.name += kMAVOLzrSuffix;
        entry.bytes = std::move(packed);
      }
    }
    entries.push_back(std::move(entry));
  }
  std::vector<u8> pack;
  std::string error;
  if (!MAVOPakBuild(entries, &pack, &error)) {
    std::fprintf(stderr, "zmtool pak: %s\n", error.c_str());
    return 1;
  }
  if (!ZmToolWriteFile("pak", packPath, pack.data(), pack.size())) return 1;
  std::printf("%zu entries, %zu bytes\n", entries.size(), pack.size());
  return 0;
}

}  // namespace

int ZmToolPak(int argc, char** argv) {
  // Operands in order; --compress (build only) anywhere after the action.
  std::vector<const char*> operands;
  bool compress = false;
  for (int i = 1; i < argc; ++i) {
    if (i > 1 && std::strcmp(argv[i], "--compress") == 0 && std::strcmp(argv[1], "build") == 0) {
      compress = true;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return ZmToolUnknownOption("pak", argv[i]);
    } else {
      operands.push_back(argv[i]);
    }
  }
  const std::string action = operands.empty() ? "" : operands[0];
  if (action == "list" && operands.size() == 2) return List(operands[1]);
  if (action == "extract" && operands.size() == 3) return Extract(operands[1], operands[2]);
  if (action == "build" && operands.size() == 3) return Build(operands[1], operands[2], compress);
  return ZmToolUsageError("pak");
}
