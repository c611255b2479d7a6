/*
 * Turns the text description of a picture into RGBA pixels and packs finished pixels into two
 * output layouts. The parser makes one pass and draws each command as it is read, so a command
 * depends on the clip and the pixels left by the lines before it. Painting ends in Canvas::Set,
 * which tests the clip rectangle, so shape code may hand it coordinates outside the image. 'size'
 * has to come first because it allocates the pixels and opens the clip.
 */
#include "tools/gen/ZMGenImage.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tools/gen/ZMGenFont.h"

namespace {

// Reads whole numbers from the rest of a line; false when one is missing or
// not a whole number.
bool ReadNumbers(std::istringstream& words, long* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    std::string word;
    if (!(words >> word)) return false;
    char* end = nullptr;
    out[i] = std::strtol(word.c_str(), &end, 10);
    // The whole word must be used up: "12px" stops at 'p' and "1.5" at the point, so both are
    // refused.
    if (end == word.c_str() || *end != '\0') return false;
  }
  return true;
}

bool ReadColour(std::istringstream& words, uint8_t* colour) {
  long c[4];
  if (!ReadNumbers(words, c, 4)) return false;
  for (int i = 0; i < 4; ++i) {
    // Checked before the narrowing to a byte, so that 256 is refused and does not wrap to 0.
    if (c[i] < 0 || c[i] > 255) return false;
    colour[i] = uint8_t(c[i]);
  }
  return true;
}

// The clip starts empty and is opened by 'size'. Set compares with the clip alone, not with the
// image, so whatever changes these bounds must keep them within the image.
struct Canvas {
  ZMGenImage* image;
  long clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;  // [x0, x1) x [y0, y1)
  void Set(long x, long y, const uint8_t* colour) {
    if (x < clipX0 || y < clipY0 || x >= clipX1 || y >= clipY1) return;
    // The colour replaces all four bytes, alpha included, with no blending. In an image 10 wide,
    // pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
    std::copy_n(colour, 4, image->rgba.begin() + (std::size_t(y) * image->width + std::size_t(x)) * 4);
  }
  void Rect(long x, long y, long w, long h, const uint8_t* colour) {
    for (long j = y; j < y + h; ++j)
      for (long i = x; i < x + w; ++i) Set(i, j, colour);
  }
};

}  // namespace

bool ZMGenParseImage(const std::string& file, const std::string& text, ZMGenImage* image, std::string* error) {
  *image = ZMGenImage();
  Canvas canvas{image};
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  // Captures the line counter by reference, so the message names the line being read when it is
  // called.
  auto fail = [&](const std::string& reason) {
    *error = file + ":" + std::to_string(number) + ": " + reason;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string command;
    if (!(words >> command)) continue;
    long v[5];
    uint8_t colour[4];
    if (command == "size") {
      // A width other than 0 doubles as the mark that 'size' was seen; accepted widths start at 9.
      if (image->width != 0) return fail("a second 'size'");
      if (!ReadNumbers(words, v, 2)) return fail("'size' needs a width and a height");
      if (v[0] <= 8 || v[0] > 1024) return fail("the width must be 9 to 1024 pixels");
      if (v[1] <= 0 || v[1] > 1024) return fail("the height must be 1 to 1024 pixels");
      image->width = uint32_t(v[0]);
      image->height = uint32_t(v[1]);
      // Pixels that no shape covers stay 0 in all four channels, so they are fully transparent.
      image->rgba.assign(std::size_t(image->width) * image->height * 4, 0);
      canvas.clipX1 = v[0];
      canvas.clipY1 = v[1];
      continue;
    }
    if (image->width == 0) return fail("'size' must come first");
    bool ok = true;
    if (command == "fill") {
      ok = ReadColour(words, colour);
      if (ok) canvas.Rect(0, 0, image->width, image->height, colour);
    } else if (command == "rect") {
      ok = ReadNumbers(words, v, 4) && v[2] >= 0 && v[3] >= 0 && ReadColour(words, colour);
      if (ok) canvas.Rect(v[0], v[1], v[2], v[3], colour);
    } else if (command == "frame") {
      ok = ReadNumbers(words, v, 5) && v[2] >= 0 && v[3] >= 0 && v[4] >= 0 && ReadColour(words, colour);
      if (ok) {
        // Each bar is capped at the frame's own size so that it cannot run past the opposite edge:
        // with H 4 and T 10, the top and bottom bars are both 4 rows and cover the same ones.
        const long t = v[4];
        canvas.Rect(v[0], v[1], v[2], std::min(t, v[3]), colour);
        canvas.Rect(v[0], v[1] + v[3] - std::min(t, v[3]), v[2], std::min(t, v[3]), colour);
        canvas.Rect(v[0], v[1], std::min(t, v[2]), v[3], colour);
        canvas.Rect(v[0] + v[2] - std::min(t, v[2]), v[1], std::min(t, v[2]), v[3], colour);
      }
    } else if (command == "disc") {
      ok = ReadNumbers(words, v, 3) && v[2] >= 0 && v[2] <= 4096 && ReadColour(words, colour);
      if (ok) {
        // The comparison is strict, so radius 0 paints nothing, radius 1 one pixel and radius 2 a
        // 3 x 3 block.
        for (long y = v[1] - v[2]; y <= v[1] + v[2]; ++y)
          for (long x = v[0] - v[2]; x <= v[0] + v[2]; ++x)
            if ((x - v[0]) * (x - v[0]) + (y - v[1]) * (y - v[1]) < v[2] * v[2]) canvas.Set(x, y, colour);
      }
    } else if (command == "tri") {
      std::string side;
      ok = bool(words >> side) && (side == "left" || side == "right") && ReadNumbers(words, v, 3) && v[2] >= 0 &&
           v[2] <= 4096 && ReadColour(words, colour);
      if (ok) {
        for (long y = v[1]; y < v[1] + v[2]; ++y) {
          // The distance to the nearer end row: H 5 gives 0, 1, 2, 1, 0 and H 4 gives 0, 1, 1, 0.
          const long reach = std::min(y - v[1], v[1] + v[2] - 1 - y);
          for (long d = 0; d <= reach; ++d) canvas.Set(side == "left" ? v[0] - d : v[0] + d, y, colour);
        }
      }
    } else if (command == "glyphs") {
      // glyphs TABLE CELLW CELLH COLUMNS FIRST LAST R G B A: the glyphs of
      // codes FIRST to LAST from the table (a path beside the .img file), in code
      // order, COLUMNS cells a row from the top-left corner, each 5 x 7
      // glyph at its cell's top-left; clear pixels stay as they are.
      std::string tablePath;
      ok = bool(words >> tablePath) && ReadNumbers(words, v, 5) && ReadColour(words, colour);
      // Returns at once, since the checks below read numbers that a failed read leaves unset.
      if (!ok) return fail("bad values for 'glyphs'");
      if (v[0] < 5 || v[0] > 1024 || v[1] < 7 || v[1] > 1024 || v[2] < 1 || v[2] > 1024) {
        return fail("'glyphs' cells must be at least 5 x 7 pixels, 1 to 1024 a row");
      }
      if (v[3] < long(kZMGenFirstCode) || v[4] > long(kZMGenLastDrawnCode) || v[3] > v[4]) {
        return fail("'glyphs' codes must run from 32 to 126, the first not after the last");
      }
      // An absolute table path replaces the folder, as operator/ does for paths.
      const std::string tableFile = (std::filesystem::path(file).parent_path() / tablePath).string();
      std::string table;
      if (!ZMGenReadText(tableFile, &table)) return fail("the glyph table '" + tableFile + "' cannot be read");
      ZMGenGlyphTable glyphs{};
      std::string tableError;
      if (!ZMGenParseGlyphs(tableFile, table, &glyphs, &tableError)) return fail(tableError);
      for (long code = v[3]; code <= v[4]; ++code) {
        // Position in the grid, counted from FIRST: with FIRST 65, 4 columns and 6 x 8 cells, code
        // 70 has k = 5, so left is 6 and top is 8.
        const long k = code - v[3];
        const long left = (k % v[2]) * v[0];
        const long top = (k / v[2]) * v[1];
        const auto& rows = glyphs[std::size_t(code - long(kZMGenFirstCode))];
        for (long row = 0; row < 7; ++row) {
          for (long column = 0; column < 5; ++column) {
            if ((rows[std::size_t(row)] >> (4 - column)) & 1) canvas.Set(left + column, top + row, colour);
          }
        }
      }
    } else if (command == "clip") {
      // A second stream looks ahead for 'off', so that the numbers are still unread in `words`
      // when it is not there.
      const std::string rest = words.str().substr(words.str().find("clip") + 4);
      std::istringstream first(rest);
      std::string word;
      if (first >> word && word == "off") {
        canvas.clipX0 = canvas.clipY0 = 0;
        canvas.clipX1 = image->width;
        canvas.clipY1 = image->height;
        // Takes 'off' from the real stream too, or the check for left-over words below would
        // refuse it.
        words >> word;
      } else {
        ok = ReadNumbers(words, v, 4) && v[2] >= 0 && v[3] >= 0;
        if (ok) {
          // Replaces the former clip and cuts the new one to the image: X -5 with W 10 keeps
          // columns 0 to 4.
          canvas.clipX0 = std::max(0L, v[0]);
          canvas.clipY0 = std::max(0L, v[1]);
          canvas.clipX1 = std::min<long>(image->width, v[0] + v[2]);
          canvas.clipY1 = std::min<long>(image->height, v[1] + v[3]);
        }
      }
    } else {
      return fail("unknown word '" + command + "'");
    }
    std::string extra;
    if (!ok) return fail("bad values for '" + command + "'");
    if (words >> extra) return fail("too many values for '" + command + "'");
  }
  if (image->width == 0) {
    number = std::max(number, 1);
    return fail("no 'size'");
  }
  return true;
}

std::vector<uint8_t> ZMGenTga(const ZMGenImage& image) {
  std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  out.insert(out.end(), {uint8_t(image.width), uint8_t(image.width >> 8), uint8_t(image.height),
                         uint8_t(image.height >> 8), 32, 0x28});
  // The file wants blue first, so red and blue change places.
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    out.insert(out.end(), {image.rgba[i + 2], image.rgba[i + 1], image.rgba[i], image.rgba[i + 3]});
  }
  return out;
}

std::vector<uint16_t> ZMGenRecord(const ZMGenImage& image) {
  std::vector<uint16_t> out(image.rgba.size() / 4);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const uint8_t* p = &image.rgba[i * 4];
    // The low four bits are dropped, not rounded: 255, 128, 15, 255 becomes 0xF80F.
    out[i] = uint16_t((p[0] >> 4) << 12 | (p[1] >> 4) << 8 | (p[2] >> 4) << 4 | (p[3] >> 4));
  }
  return out;
}
