/*
 * Splits a path into separately allocated parts and joins them again. Parse fills drive,
 * directory, base name and extension; the sub-directory comes only from its setter, and
 * GetFullPath puts it after the directory. Lengths are checked at each copy, so a part is stored
 * whole or refused, and both Parse and GetFullPath fall back to an empty result when something
 * does not fit.
 */
#include "NiSystem/Console/NiFilename.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kFilenameUnit = "NiSystem/Console/NiFilename";

char* NewPart(u32 size) {
  char* part = static_cast<char*>(MAVOAlloc(size, __LINE__, kFilenameUnit));
  if (part != nullptr) part[0] = '\0';
  return part;
}

// Copies n characters of text into a part of partSize bytes; false when they
// do not fit with the terminator.
bool CopyPart(char* part, u32 partSize, const char* text, std::size_t n) {
  if (part == nullptr || n >= partSize) return false;
  std::memcpy(part, text, n);
  part[n] = '\0';
  return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Appends text to out (used bytes *len, outSize in all); false when full.
bool Append(char* out, std::size_t outSize, std::size_t* len, const char* text, std::size_t n) {
  if (*len + n >= outSize) return false;
  std::memcpy(out + *len, text, n);
  *len += n;
  out[*len] = '\0';
  return true;
}

}  // namespace

NiFilename::NiFilename(const char* path)
    : dir(NewPart(kPartSize)),
      drive(NewPart(kDriveSize)),
      ext(NewPart(kPartSize)),
      base(NewPart(kPartSize)),
      subdir(NewPart(kPartSize)) {
  Parse(path);
}

NiFilename::~NiFilename() {
  MAVOFree(dir);
  MAVOFree(drive);
  MAVOFree(ext);
  MAVOFree(base);
  MAVOFree(subdir);
}

// Leaves subdir as it is, so a sub-directory set earlier outlives a new Parse.
void NiFilename::Clear() {
  for (char* part : {dir, drive, ext, base}) {
    if (part != nullptr) part[0] = '\0';
  }
}

int NiFilename::FindLastChar(char ch, const char* text, int start) {
  if (text == nullptr) return -1;
  for (int i = int(std::strlen(text)) - 1; i >= start && i >= 0; --i) {
    if (text[i] == ch) return i;
  }
  return -1;
}

void NiFilename::Parse(const char* path) {
  Clear();
  if (path == nullptr || path[0] == '\0') return;
  const std::size_t length = std::strlen(path);
  int start = 0;
  if (length > 1 && path[1] == ':') {
    CopyPart(drive, kDriveSize, path, 2);
    start = 2;
  }
  // For "C:/data/a.nif" start is 2, sep 7 and dot 9: ext becomes ".nif", dir "/data/" with both
  // separators kept, and base the single character between sep and dot.
  const int sep = std::max(FindLastChar('\\', path, start), FindLastChar('/', path, start));
  const int dot = FindLastChar('.', path, start);
  std::size_t baseEnd = length;
  bool fits = true;
  // A dot before the last separator belongs to a directory: "v1.2/a" has no extension and the base
  // name "a".
  if (dot >= 0 && dot > sep) {
    fits = CopyPart(ext, kPartSize, path + dot, length - std::size_t(dot));
    baseEnd = std::size_t(dot);
  }
  if (fits && sep >= 0) {
    fits = CopyPart(dir, kPartSize, path + start, std::size_t(sep - start + 1));
    start = sep + 1;
  }
  if (fits) fits = CopyPart(base, kPartSize, path + start, baseEnd - std::size_t(start));
  if (!fits) Clear();
}

bool NiFilename::GetFullPath(char* out, std::size_t outSize) const {
  if (out == nullptr || outSize == 0) return false;
  out[0] = '\0';
  std::size_t len = 0;
  bool ok = true;
  // Takes just the letter from drive and adds the colon itself, so a stored "C:" does not get two.
  if (drive[0] != '\0') ok = Append(out, outSize, &len, drive, 1) && Append(out, outSize, &len, ":", 1);
  for (const char* part : {dir, subdir}) {
    const std::size_t n = std::strlen(part);
    if (!ok || n == 0) continue;
    ok = Append(out, outSize, &len, part, n);
    // Parse keeps the closing separator in dir, but a setter may leave it out: dir "data" with
    // base "a" still gives "data\a".
    if (ok && !IsSeparator(part[n - 1])) ok = Append(out, outSize, &len, "\\", 1);
  }
  if (ok) ok = Append(out, outSize, &len, base, std::strlen(base));
  if (ok && ext[0] != '\0') {
    if (ext[0] != '.') ok = Append(out, outSize, &len, ".", 1);
    if (ok) ok = Append(out, outSize, &len, ext, std::strlen(ext));
  }
  if (!ok) out[0] = '\0';
  return ok;
}

bool NiFilename::SetDir(const char* text) { return CopyPart(dir, kPartSize, text, std::strlen(text)); }
bool NiFilename::SetSubDir(const char* text) { return CopyPart(subdir, kPartSize, text, std::strlen(text)); }
bool NiFilename::SetBase(const char* text) { return CopyPart(base, kPartSize, text, std::strlen(text)); }
bool NiFilename::SetExt(const char* text) { return CopyPart(ext, kPartSize, text, std::strlen(text)); }
