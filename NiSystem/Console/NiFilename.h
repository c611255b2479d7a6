// A path split into drive, directory, base name and extension, and put back
// together.
#pragma once

#include <cstddef>

#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

class NiFilename {
 public:
  MAVO_ALLOC_OPERATORS

  static constexpr u32 kPartSize = 256;
  static constexpr u32 kDriveSize = 3;

  explicit NiFilename(const char* path);
  ~NiFilename();

  NiFilename(const NiFilename&) = delete;
  NiFilename& operator=(const NiFilename&) = delete;

  // Splits path. A path any of whose parts would not fit its 255 characters
  // leaves every part empty, as a null or empty path does.
  void Parse(const char* path);
  // Writes drive, directory, sub-directory, base name and extension into out
  // (outSize bytes). Answers false, with out empty, when they do not fit.
  bool GetFullPath(char* out, std::size_t outSize = GetMaxPathLength()) const;

  static u32 GetMaxPathLength() { return 260; }
  // Index of the last ch in text at or after start, scanning from the end;
  // -1 when absent.
  static int FindLastChar(char ch, const char* text, int start);

  const char* GetDir() const { return dir; }
  const char* GetDrive() const { return drive; }
  const char* GetExt() const { return ext; }
  const char* GetBase() const { return base; }
  const char* GetSubDir() const { return subdir; }
  // Copies text into a part; false (part unchanged) when it does not fit.
  bool SetDir(const char* text);
  bool SetSubDir(const char* text);
  bool SetBase(const char* text);
  bool SetExt(const char* text);

 private:
  void Clear();

  char* dir;
  char* drive;
  char* ext;
  char* base;
  char* subdir;
};
