// zmtool pak: list, extract and build packs.
//
//   zmtool pak list PACK
//   zmtool pak extract PACK DIR        (".LZR" entries are written expanded)
//   zmtool pak build DIR PACK [--compress]
//
// build stores every file under DIR (recursively, in name order) under its
// relative path, upper-cased with '/' separators. With --compress each file
// whose LZSS form is smaller is stored as NAME.LZR instead.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "NiMain/Pak/MAVOPakBuilder.h"
#include "tools/zmtool.h"

namespace fs = std::filesystem;

namespace {

bool ReadWhole(const fs::path& path, std::vector<u8>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteWhole(const fs::path& path, const std::vector<u8>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

bool LoadPack(const char* path, std::vector<u8>* pack, std::vector<MAVOPakDirEntry>* entries) {
  if (!ReadWhole(path, pack)) {
    std::fprintf(stderr, "zmtool pak: cannot read '%s'\n", path);
    return false;
  }
  if (!MAVOPakParse(*pack, entries)) {
    std::fprintf(stderr, "zmtool pak: '%s' is not a pack\n", path);
    return false;
  }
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
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (!WriteWhole(target, out)) {
      std::fprintf(stderr, "zmtool pak: cannot write '%s'\n", target.c_str());
      ++failures;
    }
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
  for (const fs::path& file : files) {
    MAVOPakBuildEntry entry;
    entry.name = MAVOPakEntryName(fs::relative(file, dir).generic_string());
    if (!ReadWhole(file, &entry.bytes)) {
      std::fprintf(stderr, "zmtool pak: cannot read '%s'\n", file.c_str());
      return 1;
    }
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
  if (!WriteWhole(packPath, pack)) {
    std::fprintf(stderr, "zmtool pak: cannot write '%s'\n", packPath);
    return 1;
  }
  std::printf("%zu entries, %zu bytes\n", entries.size(), pack.size());
  return 0;
}

}  // namespace

int ZmToolPak(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "list") == 0) return List(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "extract") == 0) return Extract(argv[2], argv[3]);
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "build") == 0) {
    const bool compress = argc == 5 && std::strcmp(argv[4], "--compress") == 0;
    if (argc == 5 && !compress) return 2;
    return Build(argv[2], argv[3], compress);
  }
  std::fprintf(stderr, "usage: zmtool pak list PACK | extract PACK DIR | build DIR PACK [--compress]\n");
  return 2;
}
