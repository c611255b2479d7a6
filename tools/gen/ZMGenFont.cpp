/*
 * Builds a bitmap font from two text files: a spec with the page layout and a list of 5 x 7 dot
 * patterns. ZMGenLoadFont runs the steps in order, since the spec names the glyph file, and
 * ZMGenMakeFont then draws the page and writes the metrics. ZMGenMakeFont checks nothing itself:
 * its byte-sized fields and pixel positions stay in range because ZMGenParseFontSpec has already
 * refused layouts that do not fit.
 */
#include "tools/gen/ZMGenFont.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>

#include "platform/os/HostFile.h"

namespace {

constexpr unsigned kGlyphCount = kZMGenLastCode - kZMGenFirstCode + 1;  // 224
constexpr unsigned kFileHeaderBytes = 100;

bool ParseUnsigned(const std::string& word, unsigned* out) {
  // strtoul would accept a sign or leading blanks, so the first character must be a digit. Six
  // digits cap the value at 999999, which keeps the later products such as 16 * cellWidth from
  // overflowing.
  if (word.empty() || word[0] < '0' || word[0] > '9' || word.size() > 6) return false;
  char* end = nullptr;
  const unsigned long value = std::strtoul(word.c_str(), &end, 10);
  if (*end != '\0') return false;
  *out = unsigned(value);
  return true;
}

std::string Located(const std::string& file, int line, const std::string& reason) {
  return file + ":" + std::to_string(line) + ": " + reason;
}

}  // namespace

// Reads line by line in two states held by row: below 7 it expects the next dot row of the current
// glyph, at 7 it expects a 'code' line, a comment or a blank line. On failure the table may be
// partly filled.
bool ZMGenParseGlyphs(const std::string& file, const std::string& text, ZMGenGlyphTable* table, std::string* error) {
  std::array<bool, std::tuple_size<ZMGenGlyphTable>::value> seen{};
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  int code = -1;  // the glyph whose rows are being read
  unsigned row = 7;
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // This test comes before the comment test because a dot row may itself start with '#'. It also
    // means that no blank or comment line may stand inside a glyph.
    if (row < 7) {
      if (line.size() != 5 || line.find_first_not_of(".#") != std::string::npos) {
        *error = Located(file, number, "a glyph row must be five characters of '.' and '#'");
        return false;
      }
      uint8_t bits = 0;
      // The leftmost dot ends up in bit 4: ".#.#." gives binary 01010, which is 10. ZMGenMakeFont
      // reads the bits back in that order.
      for (char c : line) bits = uint8_t(bits << 1 | (c == '#'));
      (*table)[std::size_t(code) - kZMGenFirstCode][row++] = bits;
      continue;
    }
    std::istringstream words(line);
    std::string word, value, extra;
    if (!(words >> word) || word[0] == '#') continue;
    unsigned n = 0;
    if (word != "code" || !(words >> value) || !ParseUnsigned(value, &n) || n < kZMGenFirstCode ||
        n > kZMGenLastDrawnCode || (words >> extra)) {
      *error = Located(file, number, "expected 'code N' with N from 32 to 126");
      return false;
    }
    if (seen[n - kZMGenFirstCode]) {
      *error = Located(file, number, "code " + std::to_string(n) + " is given twice");
      return false;
    }
    seen[n - kZMGenFirstCode] = true;
    code = int(n);
    row = 0;
  }
  // The text ended inside a glyph; the loop only notices a short glyph when another line follows.
  if (row < 7) {
    *error = Located(file, number, "the last glyph has fewer than seven rows");
    return false;
  }
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (!seen[i]) {
      *error = Located(file, number, "code " + std::to_string(i + kZMGenFirstCode) + " is missing");
      return false;
    }
  }
  return true;
}

// Resets the spec, then stores values straight into it, so a missing word keeps its default and a
// repeated one takes the later value. The layout checks wait until the whole text is read, because
// the lines may come in any order.
bool ZMGenParseFontSpec(const std::string& file, const std::string& text, ZMGenFontSpec* spec, std::string* error) {
  *spec = ZMGenFontSpec();
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& reason) {
    *error = Located(file, number, reason);
    return false;
  };
  // A word with one value has a null second pointer, which the reading loop skips.
  struct Key {
    const char* name;
    unsigned* values[2];
  };
  const Key keys[] = {
      {"page", {&spec->pageWidth, &spec->pageHeight}},
      {"cell", {&spec->cellWidth, &spec->cellHeight}},
      {"scale", {&spec->scale, nullptr}},
      {"lineheight", {&spec->lineHeight, nullptr}},
      {"words34", {&spec->word3, &spec->word4}},
      {"top", {&spec->top, nullptr}},
  };
  while (std::getline(lines, line)) {
    ++number;
    // A '#' starts a comment anywhere in the line, so a glyph file name cannot contain one.
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string word, extra;
    if (!(words >> word)) continue;
    if (word == "glyphs") {
      if (!(words >> spec->glyphs) || (words >> extra)) return fail("'glyphs' needs one file name");
      continue;
    }
    const Key* key = std::find_if(std::begin(keys), std::end(keys), [&](const Key& k) { return word == k.name; });
    if (key == std::end(keys)) return fail("unknown word '" + word + "'");
    for (unsigned* value : key->values) {
      std::string text;
      if (value != nullptr && (!(words >> text) || !ParseUnsigned(text, value)))
        return fail("bad values for '" + word + "'");
    }
    if (words >> extra) return fail("too many values for '" + word + "'");
  }
  if (spec->glyphs.empty()) return fail("no 'glyphs'");
  if (spec->pageWidth <= 8 || spec->pageWidth > 256 || spec->pageHeight == 0 || spec->pageHeight > 256)
    return fail("the page must be 9 to 256 pixels wide and 1 to 256 high");
  if (spec->scale == 0) return fail("the scale must be 1 or more");
  if (spec->cellWidth < 5 * spec->scale || spec->cellHeight < 7 * spec->scale)
    return fail("a cell is smaller than a scaled glyph");
  // Codes 32 to 126 at 16 to a row need 94 / 16 + 1 = 6 rows.
  const unsigned rows = (kZMGenLastDrawnCode - kZMGenFirstCode) / 16 + 1;
  if (16 * spec->cellWidth > spec->pageWidth || rows * spec->cellHeight > spec->pageHeight)
    return fail("the glyphs do not fit on the page");
  if (spec->top > 255 || spec->lineHeight == 0) return fail("bad 'top' or 'lineheight'");
  return true;
}

void ZMGenMakeFont(const ZMGenFontSpec& spec, const ZMGenGlyphTable& table, ZMGenImage* page,
                   std::vector<uint8_t>* file) {
  page->width = spec.pageWidth;
  page->height = spec.pageHeight;
  page->rgba.assign(std::size_t(page->width) * page->height * 4, 0);
  file->assign(kFileHeaderBytes, 0);
  std::copy_n("MAVOFNT1", 8, file->begin());
  auto word = [&](unsigned index, uint32_t value) {
    // Words are little-endian and start after the 8 magic bytes, so word 13 fills bytes 60 to 63.
    // Words not set here stay 0.
    for (unsigned b = 0; b < 4; ++b) (*file)[8 + 4 * index + b] = uint8_t(value >> (8 * b));
  };
  word(0, kGlyphCount);
  word(1, kZMGenFirstCode);
  word(2, kZMGenLastCode);
  word(3, spec.word3);
  word(4, spec.word4);
  word(12, 1);
  word(13, spec.lineHeight);
  const unsigned glyphWidth = 5 * spec.scale;
  const unsigned glyphHeight = 7 * spec.scale;
  std::array<uint8_t, 8> question{};
  // The bound is inclusive, so 225 records follow the header, one more than the count stored in
  // word 0.
  for (unsigned n = 0; n <= kGlyphCount; ++n) {
    const unsigned code = kZMGenFirstCode + n;
    if (code > kZMGenLastDrawnCode) {  // past the table: the record of '?'
      file->insert(file->end(), question.begin(), question.end());
      continue;
    }
    // 'A' is code 65, so n is 33 and it lands in column 1 of row 2; with 10 x 12 cells that is
    // left 10, top 24.
    const unsigned left = (n % 16) * spec.cellWidth;
    const unsigned top = (n / 16) * spec.cellHeight;
    const unsigned width = code != ' ' ? glyphWidth : 0;
    const unsigned height = code != ' ' ? glyphHeight : 0;
    // The edges fit in a byte: a 256-pixel page allows cells 16 wide and so a scale of 3 at most,
    // which puts the last right edge at 240 + 15 = 255.
    const std::array<uint8_t, 8> record = {
        uint8_t(spec.top), uint8_t(width), uint8_t(height),       uint8_t(glyphWidth + spec.scale),
        uint8_t(left),     uint8_t(top),   uint8_t(left + width), uint8_t(top + height)};
    if (code == '?') question = record;
    file->insert(file->end(), record.begin(), record.end());
    for (unsigned row = 0; row < 7; ++row) {
      for (unsigned column = 0; column < 5; ++column) {
        if ((table[code - kZMGenFirstCode][row] >> (4 - column) & 1) == 0) continue;
        for (unsigned sy = 0; sy < spec.scale; ++sy) {
          for (unsigned sx = 0; sx < spec.scale; ++sx) {
            const std::size_t x = left + column * spec.scale + sx, y = top + row * spec.scale + sy;
            // Each dot becomes a scale x scale block of opaque white; the rest of the page stays
            // fully transparent.
            std::fill_n(page->rgba.begin() + (y * page->width + x) * 4, 4, uint8_t(255));
          }
        }
      }
    }
  }
  // Codes 127 on use the record of '?', which the loop met before them.
}

bool ZMGenReadText(const std::string& path, std::string* text, std::string* error) {
  std::string reason;
  if (HostReadTextFile(path, text, &reason, kZMGenMaxTextBytes) == HostFileStatus::Ok) return true;
  if (error != nullptr) *error = HostFileMessage(path, reason);
  return false;
}

// The page and file are touched only after both texts have parsed, so a failure leaves the
// caller's old contents as they were.
bool ZMGenLoadFont(const std::string& path, ZMGenImage* page, std::vector<uint8_t>* file, std::string* error) {
  std::string text;
  if (!ZMGenReadText(path, &text, error)) return false;
  ZMGenFontSpec spec;
  if (!ZMGenParseFontSpec(path, text, &spec, error)) return false;
  // A relative glyph name is taken from the spec's own folder, not the working directory; an
  // absolute one replaces that folder.
  const std::filesystem::path glyphs = std::filesystem::path(path).parent_path() / spec.glyphs;
  std::string table;
  if (!ZMGenReadText(glyphs.string(), &table, error)) return false;
  ZMGenGlyphTable glyphTable{};
  if (!ZMGenParseGlyphs(glyphs.string(), table, &glyphTable, error)) return false;
  ZMGenMakeFont(spec, glyphTable, page, file);
  return true;
}
