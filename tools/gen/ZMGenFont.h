// Fonts drawn from a glyph table of the project's own: a ".fnt" file and
// its glyph page.
//
// A glyph table holds codes 32 to 126, each as a line "code N" followed by
// seven rows of five characters, '#' for a set pixel and '.' for a clear
// one. A font spec has one "key values" pair a line ('#' starts a comment):
//   glyphs FILE          the glyph table, relative to the font description's folder
//   page W H             the glyph page, at most 256 pixels a side
//   cell W H             each glyph's cell in a 16-column grid
//   scale N              page pixels per table pixel
//   lineheight N         word 13 of the header
//   words34 A B          words 3 and 4 of the header
//   top N                byte 0 of every glyph record
// The file ("MAVOFNT1", little-endian words) covers codes 32 to 255; codes
// 127 to 255 use the record of '?'; word 12 is 1; n + 1 glyph records of
// eight bytes follow from offset 100.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/gen/ZMGenImage.h"

constexpr unsigned kZMGenFirstCode = 32;
constexpr unsigned kZMGenLastDrawnCode = 126;
constexpr unsigned kZMGenLastCode = 255;

// Seven rows a glyph; bit 4 is the leftmost of the five columns.
using ZMGenGlyphTable = std::array<std::array<uint8_t, 7>, kZMGenLastDrawnCode - kZMGenFirstCode + 1>;

struct ZMGenFontSpec {
  std::string glyphs;  // the glyph table's path as the description gives it
  unsigned pageWidth = 0, pageHeight = 0;
  unsigned cellWidth = 0, cellHeight = 0;
  unsigned scale = 0;
  unsigned lineHeight = 0;
  unsigned word3 = 0, word4 = 0;
  unsigned top = 0;
};

// Both parsers answer false with "FILE:LINE: reason" in *error.
bool ZMGenParseGlyphs(const std::string& file, const std::string& text, ZMGenGlyphTable* table, std::string* error);
bool ZMGenParseFontSpec(const std::string& file, const std::string& text, ZMGenFontSpec* spec, std::string* error);

// Draws the page and writes the file (the description is checked by the parser).
void ZMGenMakeFont(const ZMGenFontSpec& spec, const ZMGenGlyphTable& table, ZMGenImage* page,
                   std::vector<uint8_t>* file);

// The largest description file the generators read (image, font, glyph
// table and scene descriptions): 16 MiB, far more than any picture or font
// they can make needs.
constexpr uint64_t kZMGenMaxTextBytes = 16u << 20;

// Reads a regular host file of at most kZMGenMaxTextBytes whole; false when
// it cannot, with the line naming the path and why in *error (when given).
bool ZMGenReadText(const std::string& path, std::string* text, std::string* error = nullptr);

// Reads the font description at `path` and its glyph table and makes the font; false
// with the reason in *error.
bool ZMGenLoadFont(const std::string& path, ZMGenImage* page, std::vector<uint8_t>* file, std::string* error);
