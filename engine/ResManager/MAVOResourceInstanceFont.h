// Font resources: the metrics of a bitmap font read from a ".fnt" file (or
// from a complete ".fnt" image in memory): the covered character codes, the
// line height and one 8-byte glyph record per character. The glyph images
// are in the texture resource of the same name.
//
// File layout: "MAVOFNT1", 22 little-endian words (0 glyph count n, 1 first
// code, 2 last code, 13 line height, the rest not interpreted), 4 bytes kept
// as they are, then (n + 1) glyph records. The glyph of code c is record
// c - first.
#pragma once

#include "engine/ResManager/MAVOResourceManager.h"

class CMAVOResourceInstanceFont : public CAMAVOResourceInstance {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  static constexpr u32 kHeaderSize = 100;
  static constexpr u32 kHeaderWords = 22;
  static constexpr u32 kGlyphSize = 8;
  // A header claiming this many glyphs or more is refused.
  static constexpr u32 kMaxGlyphs = 65536;

  struct Header {
    u8 magic[8];
    u32 words[kHeaderWords];
    u8 tail[4];
  };

  CMAVOResourceInstanceFont(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOResourceInstanceFont() override;

  // Frees the glyph table; idle. The header stays.
  void Unload() override;
  // Reads name + ".fnt". A missing file, a wrong magic or a header whose
  // codes and count do not fit together leave no glyph table; the state is
  // loaded in every case.
  void Load(const char* name) override;
  // The same from a complete ".fnt" image of size bytes.
  void LoadFromFile(const u8* image, u32 size, const char* name);
  int IsProportional() const { return fixedWidth == 0 ? 1 : 0; }
  u32 GetHeight() const { return header.words[13]; }
  u32 GetFixedWidth() const { return fixedWidth; }
  u32 GetFirstCode() const { return header.words[1]; }
  u32 GetLastCode() const { return header.words[2]; }
  // (glyph count + 1) records of kGlyphSize bytes, or null.
  const u8* GetGlyphTable() const { return glyphTable; }
  const Header& GetHeader() const { return header; }

 private:
  // Converts the header bytes; false when no table may be read for them.
  bool TakeHeader(const u8* bytes);
  // A zero-filled table for the header's glyph count.
  bool AllocateTable();

  u8* glyphTable = nullptr;
  Header header = {};
  u32 fixedWidth = 0;
};
