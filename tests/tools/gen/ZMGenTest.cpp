// The data generators: image specs, glyph tables and font specs, card files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/tex/texPalette.h"
#include "tools/gen/ZMGenCard.h"
#include "tools/gen/ZMGenFont.h"
#include "tools/gen/ZMGenImage.h"

namespace {

// Packs red into the top byte and alpha into the bottom one, so opaque red reads as 0xFF0000FF and
// the expected values below can be written in that order. There is no range check, so x and y must
// lie inside the image.
uint32_t ZMGenTestPixel(const ZMGenImage& image, uint32_t x, uint32_t y) {
  const uint8_t* p = &image.rgba[(std::size_t(y) * image.width + x) * 4];
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Reads a little-endian word of a font file, counting from just after the 8-byte "MAVOFNT1" mark:
// word 0 is bytes 8 to 11 and word 13 starts at byte 60. The file must already be known to be long
// enough.
uint32_t ZMGenTestWord(const std::vector<uint8_t>& file, unsigned index) {
  const uint8_t* p = &file[8 + 4 * index];
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A glyph table where every glyph is a full 5 x 7 block but '!' (one
// column) and ' ' (empty).
std::string ZMGenTestGlyphs() {
  std::string text = "# test glyphs\n";
  for (unsigned code = 32; code <= 126; ++code) {
    text += "code " + std::to_string(code) + "\n";
    // Each row is six characters with its newline, which the tests that cut or replace rows by
    // character count rely on.
    for (int row = 0; row < 7; ++row) text += code == ' ' ? ".....\n" : code == '!' ? "..#..\n" : "#####\n";
  }
  return text;
}

constexpr char kZMGenTestFontSpec[] =
    "glyphs g.txt\npage 128 64\ncell 8 9\nscale 1\nlineheight 11\nwords34 24 32\ntop 2\n";

}  // namespace

// The shapes are placed so that none covers another's probes, and probes sit on both sides of an
// edge to catch a shape one pixel too large or too small. The clip covers x 12 to 15 and y 6 to
// 11, so the last rect, asked for at x 0, starts painting at x 12.
TEST(ZMGenImageTest, ShapesPaintTheirPixels) {
  const std::string spec =
      "# probes of each shape\n"
      "size 16 12\n"
      "fill 1 2 3 4\n"
      "rect 1 1 2 2 255 0 0 255\n"
      "frame 8 0 8 6 1 0 255 0 255   # border only\n"
      "disc 4 8 2 0 0 255 255\n"
      "clip 12 6 4 6\n"
      "tri right 12 6 5 9 9 9 9\n"
      "rect 0 11 16 1 7 7 7 7        # clipped to x 12..15\n"
      "clip off\n";
  ZMGenImage image;
  std::string error;
  ASSERT_TRUE(ZMGenParseImage("t.img", spec, &image, &error)) << error;
  ASSERT_EQ(image.width, 16u);
  ASSERT_EQ(image.height, 12u);
  struct Probe {
    uint32_t x, y, rgba;
  } const probes[] = {
      {0, 0, 0x01020304},   {1, 1, 0xFF0000FF},   {2, 2, 0xFF0000FF},  {3, 3, 0x01020304},   // rect edge
      {8, 0, 0x00FF00FF},   {15, 5, 0x00FF00FF},  {9, 1, 0x01020304},                        // frame, hollow
      {4, 8, 0x0000FFFF},   {3, 7, 0x0000FFFF},   {6, 8, 0x01020304},  {4, 10, 0x01020304},  // dx^2+dy^2 < r^2
      {12, 6, 0x09090909},  {13, 6, 0x01020304},  {14, 8, 0x09090909}, {15, 8, 0x01020304},  // arrow head
      {11, 11, 0x01020304}, {12, 11, 0x07070707},                                            // clip
  };
  for (const Probe& p : probes) EXPECT_EQ(ZMGenTestPixel(image, p.x, p.y), p.rgba) << p.x << "," << p.y;

  const std::vector<uint8_t> tga = ZMGenTga(image);
  // An uncompressed true-colour TGA header: type 2, 16 by 12 as little-endian pairs, 32 bits a
  // pixel. The 0x28 means eight alpha bits and rows stored top first, which is why pixel (1, 1) is
  // at index 1 * 16 + 1 = 17.
  const std::vector<uint8_t> header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 12, 0, 32, 0x28};
  // This must stop the test on a mismatch, because the slices below would run past the end of a
  // shorter file.
  ASSERT_EQ(tga.size(), 18u + 16 * 12 * 4);
  EXPECT_EQ(std::vector<uint8_t>(tga.begin(), tga.begin() + 18), header);
  // Pixel (1, 1), bytes blue, green, red, alpha.
  EXPECT_EQ(std::vector<uint8_t>(tga.begin() + 18 + 17 * 4, tga.begin() + 18 + 18 * 4),
            (std::vector<uint8_t>{0, 0, 255, 255}));
  // Records keep the high four bits of each channel.
  EXPECT_EQ(ZMGenRecord(image)[17], 0xF00F);
  // The fill's channels 1, 2, 3 and 4 all have zero high bits, so the whole record is zero.
  EXPECT_EQ(ZMGenRecord(image)[0], 0x0000);
}

// Two separate parses into separate images must agree, so nothing may carry over from one call to
// the next. The spec has no 'fill', so the background the disc leaves uncovered is compared too.
TEST(ZMGenImageTest, SameSpecSameBytes) {
  const std::string spec = "size 9 9\ndisc 4 4 4 10 20 30 40\n";
  ZMGenImage a, b;
  std::string error;
  ASSERT_TRUE(ZMGenParseImage("a", spec, &a, &error));
  ASSERT_TRUE(ZMGenParseImage("a", spec, &b, &error));
  EXPECT_EQ(ZMGenTga(a), ZMGenTga(b));
}

// The tiny font: the project's glyph table, codes 33 to 122 in 6 x 9 cells,
// twelve a row, white on clear; each 5 x 7 glyph at its cell's top-left.
TEST(ZMGenImageTest, GlyphsDrawTheTableIntoCells) {
  // The table's path is taken relative to the folder of the spec name passed below, giving
  // data/startup/glyphs5x7.txt. Twelve 6-pixel cells fill the width of 72, and codes 33 to 122 are
  // 90 glyphs, needing eight 9-pixel rows, which fill the height.
  const std::string spec = "size 72 72\nglyphs ../../startup/glyphs5x7.txt 6 9 12 33 122 255 255 255 255\n";
  ZMGenImage image;
  std::string error;
  ASSERT_TRUE(ZMGenParseImage(ZM_TEST_SOURCE_DIR "/data/sample/data/asciitiny.img", spec, &image, &error)) << error;
  constexpr uint32_t kWhite = 0xffffffffu;
  struct Case {
    uint32_t x, y, pixel;
    const char* what;
  } const cases[] = {
      {2, 0, kWhite, "'!' top of its stroke, cell 0"},
      {2, 5, 0, "'!' gap above its dot"},
      {2, 6, kWhite, "'!' dot"},
      {0, 7, 0, "row 8 of a cell stays clear"},
      // 'F' (glyph 37): cell row 3, column 1 -> (6, 27).
      {6, 27, kWhite, "'F' top-left"},
      {10, 27, kWhite, "'F' top bar's right end"},
      {10, 28, 0, "'F' beside its stem"},
      {9, 30, kWhite, "'F' middle bar's end"},
      {10, 30, 0, "'F' past its middle bar"},
      {6, 33, kWhite, "'F' stem foot"},
      {6, 34, 0, "'F' cell's eighth row"},
      {11, 27, 0, "the cell's sixth column"},
      // 'z' (glyph 89): cell row 7, column 5 -> (30, 63); nothing beyond it.
      {70, 70, 0, "after the last glyph"},
  };
  for (const Case& c : cases) EXPECT_EQ(ZMGenTestPixel(image, c.x, c.y), c.pixel) << c.what;
  // Counts white pixels in the 5 x 7 area of the last cell. Any lit pixel is enough: it proves the
  // last code is included in the range without fixing the letter's shape.
  uint32_t lit = 0;
  for (uint32_t y = 63; y < 70; ++y)
    for (uint32_t x = 30; x < 35; ++x) lit += ZMGenTestPixel(image, x, y) == kWhite;
  EXPECT_GT(lit, 0u) << "'z' is drawn";
}

TEST(ZMGenImageTest, BadSpecsNameFileAndLine) {
  struct Case {
    const char* spec;
    const char* error;
  } const cases[] = {
      {"size 16 16\n\nsparkle 1 2\n", "bad.img:3: unknown word 'sparkle'"},
      {"size 0 4\n", "bad.img:1: the width must be 9 to 1024 pixels"},
      {"size 8 4\n", "bad.img:1: the width must be 9 to 1024 pixels"},
      {"size 16 0\n", "bad.img:1: the height must be 1 to 1024 pixels"},
      {"fill 1 2 3 4\n", "bad.img:1: 'size' must come first"},
      {"size 16 16\nrect 1 1 2 2 256 0 0 0\n", "bad.img:2: bad values for 'rect'"},
      {"size 16 16\nrect 1 1 2 2 0 0 0\n", "bad.img:2: bad values for 'rect'"},
      {"size 16 16\nfill 1 2 3 4 5\n", "bad.img:2: too many values for 'fill'"},
      {"size 16 16\ntri up 1 1 1 0 0 0 0\n", "bad.img:2: bad values for 'tri'"},
      {"# nothing\n", "bad.img:1: no 'size'"},
      {"size 16 16\nglyphs nothere.txt 6 9 12 33 122 255 255 255 255\n",
       "bad.img:2: the glyph table 'nothere.txt' cannot be read"},
      {"size 16 16\nglyphs g.txt 4 9 12 33 122 255 255 255 255\n",
       "bad.img:2: 'glyphs' cells must be at least 5 x 7 pixels, 1 to 1024 a row"},
      {"size 16 16\nglyphs g.txt 6 9 12 33 127 255 255 255 255\n",
       "bad.img:2: 'glyphs' codes must run from 32 to 126, the first not after the last"},
      {"size 16 16\nglyphs g.txt 6 9 12 40 33 255 255 255 255\n",
       "bad.img:2: 'glyphs' codes must run from 32 to 126, the first not after the last"},
      {"size 16 16\nglyphs g.txt 6 9 12 33 122\n", "bad.img:2: bad values for 'glyphs'"},
  };
  for (const Case& c : cases) {
    // A fresh image and error for each case, so a message left by an earlier case cannot satisfy a
    // later one.
    ZMGenImage image;
    std::string error;
    EXPECT_FALSE(ZMGenParseImage("bad.img", c.spec, &image, &error)) << c.spec;
    EXPECT_EQ(error, c.error) << c.spec;
  }
}

// Follows one small font from text to bytes: the table and spec are parsed separately, then
// combined into a page image and a file whose records point into that page. The checks read
// rectangles from the records and look them up on the page, so the two outputs must agree.
TEST(ZMGenFontTest, FileHeaderRecordsAndPage) {
  ZMGenGlyphTable table{};
  ZMGenFontSpec spec;
  std::string error;
  ASSERT_TRUE(ZMGenParseGlyphs("g.txt", ZMGenTestGlyphs(), &table, &error)) << error;
  ASSERT_TRUE(ZMGenParseFontSpec("f.font", kZMGenTestFontSpec, &spec, &error)) << error;
  ZMGenImage page;
  std::vector<uint8_t> file;
  ZMGenMakeFont(spec, table, &page, &file);

  // Codes 32 to 255 make 224 records and one more follows them: 100 + 225 * 8 = 1900 bytes. The
  // record reads below depend on this size.
  ASSERT_EQ(file.size(), 100u + 225 * 8);  // n + 1 records for 224 codes
  EXPECT_EQ(std::memcmp(file.data(), "MAVOFNT1", 8), 0);
  // Words 0 to 2 are the record count and the first and last code; words 3 and 4 come from the
  // spec's 'words34' and word 13 from its 'lineheight'.
  struct Word {
    unsigned index;
    uint32_t value;
  } const words[] = {{0, 224}, {1, 32}, {2, 255}, {3, 24}, {4, 32}, {12, 1}, {13, 11}};
  for (const Word& w : words) EXPECT_EQ(ZMGenTestWord(file, w.index), w.value) << "word " << w.index;

  // Copies the eight bytes of a code's record. Codes must be 32 to 256; 256 reaches the extra
  // record, bytes 1892 to 1899. Bytes 4 to 7 are the left, top, right and bottom of the glyph on
  // the page.
  auto record = [&](unsigned code) {
    return std::vector<uint8_t>(file.begin() + 100 + (code - 32) * 8, file.begin() + 108 + (code - 32) * 8);
  };
  // 'A' (code 65, glyph 33): cell (1, 2) of the 16-column grid, 5 x 7.
  EXPECT_EQ(record('A'), (std::vector<uint8_t>{2, 5, 7, 6, 8, 18, 13, 25}));
  const std::vector<uint8_t> a = record('A');
  // Right and bottom are exclusive: for 'A' this walks x 8 to 12 and y 18 to 24.
  for (uint32_t y = a[5]; y < a[7]; ++y)
    for (uint32_t x = a[4]; x < a[6]; ++x) ASSERT_EQ(ZMGenTestPixel(page, x, y), 0xFFFFFFFFu);
  EXPECT_EQ(ZMGenTestPixel(page, a[6], a[5]), 0u);  // the gap to the next cell
  // '!' sets only its middle column.
  const std::vector<uint8_t> bang = record('!');
  // Offset 2 is the middle of five columns, so the rectangle starts at the cell's left edge and
  // not at the first lit column.
  EXPECT_EQ(ZMGenTestPixel(page, bang[4] + 2u, bang[5]), 0xFFFFFFFFu);
  EXPECT_EQ(ZMGenTestPixel(page, bang[4] + 1u, bang[5]), 0u);
  // Space is empty; codes past the table and the extra record use '?'.
  EXPECT_EQ(record(' ')[1], 0);
  for (unsigned code : {127u, 200u, 255u, 256u}) EXPECT_EQ(record(code), record('?')) << code;
}

// Each bad table is made from the good one by a single change, so the expected line number follows
// from the table's fixed layout.
TEST(ZMGenFontTest, BadTablesAndSpecsNameFileAndLine) {
  std::string table = ZMGenTestGlyphs();
  std::string shortRow = table;
  shortRow.replace(shortRow.find("code 33\n") + 8, 6, "..#.\n");
  // The repeated glyph has all seven rows, leaving the repeated code as its only fault, reported
  // at its 'code' line.
  std::string twice = table + "code 40\n" + std::string("#####\n") + "#####\n#####\n#####\n#####\n#####\n#####\n";
  // Cutting here leaves 753 lines with every earlier glyph complete; a missing code is reported at
  // the last line.
  std::string missing = table.substr(0, table.find("code 126"));
  struct Case {
    std::string text;
    const char* error;
  } const tables[] = {
      {shortRow, "g.txt:11: a glyph row must be five characters of '.' and '#'"},
      {table + "code 127\n", "g.txt:762: expected 'code N' with N from 32 to 126"},
      {twice, "g.txt:762: code 40 is given twice"},
      {missing, "g.txt:753: code 126 is missing"},
      {table.substr(0, table.size() - 12), "g.txt:759: the last glyph has fewer than seven rows"},
  };
  for (const Case& c : tables) {
    ZMGenGlyphTable out{};
    std::string error;
    EXPECT_FALSE(ZMGenParseGlyphs("g.txt", c.text, &out, &error));
    EXPECT_EQ(error, c.error);
  }
  const std::string good = kZMGenTestFontSpec;
  const Case specs[] = {
      {good + "colour red\n", "f.font:8: unknown word 'colour'"},
      {"glyphs g.txt\npage 0 64\ncell 8 9\nscale 1\nlineheight 11\n",
       "f.font:5: the page must be 9 to 256 pixels wide and 1 to 256 high"},
      {"glyphs g.txt\npage 512 64\n", "f.font:2: the page must be 9 to 256 pixels wide and 1 to 256 high"},
      {"glyphs g.txt\npage 64 64\ncell 8 9\nscale 1\nlineheight 11\n", "f.font:5: the glyphs do not fit on the page"},
      {"page 64 64\nscale x\n", "f.font:2: bad values for 'scale'"},
  };
  for (const Case& c : specs) {
    ZMGenFontSpec spec;
    std::string error;
    EXPECT_FALSE(ZMGenParseFontSpec("f.font", c.text, &spec, &error));
    EXPECT_EQ(error, c.error);
  }
}

// Loads the font specs in data/startup by path, which covers reading the files as well as parsing
// them. The load must succeed before any word is read, since the word reader does not check the
// file's length.
TEST(ZMGenFontTest, BuiltInFontsLoad) {
  struct Case {
    const char* spec;
    uint32_t lineHeight, word3, width, height;
  } const cases[] = {{"femblem.font", 21, 24, 256, 256}, {"femblemsm.font", 18, 32, 256, 128}};
  for (const Case& c : cases) {
    ZMGenImage page;
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(ZMGenLoadFont(std::string(ZM_TEST_SOURCE_DIR "/data/startup/") + c.spec, &page, &file, &error))
        << error;
    EXPECT_EQ(ZMGenTestWord(file, 13), c.lineHeight);
    EXPECT_EQ(ZMGenTestWord(file, 3), c.word3);
    EXPECT_EQ(page.width, c.width);
    EXPECT_EQ(page.height, c.height);
  }
}

// Checks the texel encoding by hand on a tiny picture, then uses that encoder as the reference for
// the banner file and the texture palettes.
TEST(ZMGenCardTest, BannerAndPalettes) {
  const ZMGenImage banner = ZMGenBannerPicture();
  const std::vector<uint8_t> bnr = ZMGenBannerFile(banner);
  // 32 bytes come before the texels, 96 * 32 * 2 = 6144 bytes are texels and 320 bytes follow
  // them.
  ASSERT_EQ(bnr.size(), 6496u);
  EXPECT_EQ(std::memcmp(bnr.data(), "BNR1", 4), 0);
  const std::vector<uint8_t> texels = ZMGenRgb5a3(banner);
  ASSERT_EQ(texels.size(), 96u * 32 * 2);
  EXPECT_TRUE(std::equal(texels.begin(), texels.end(), bnr.begin() + 32));
  // Tiles of 4 x 4: texel 4 is pixel (0, 1), texel 16 is pixel (4, 0).
  ZMGenImage probe;
  probe.width = 8;
  probe.height = 4;
  probe.rgba.assign(8 * 4 * 4, 0);
  std::memcpy(&probe.rgba[(1 * 8 + 0) * 4], "\xFF\x00\x00\xFF", 4);  // opaque red
  std::memcpy(&probe.rgba[(0 * 8 + 4) * 4], "\x00\x00\xFF\x40", 4);  // translucent blue
  const std::vector<uint8_t> tiled = ZMGenRgb5a3(probe);
  // Texels are two bytes, high byte first, so texel 4 is at byte 8. Opaque red sets the top bit
  // and five red bits: 0xFC00.
  EXPECT_EQ(tiled[8], 0xFC);
  EXPECT_EQ(tiled[9], 0x00);
  // Texel 16 is at byte 32. A translucent texel has a clear top bit, three alpha bits and four
  // bits a channel: alpha 0x40 becomes 2 and blue 0xFF becomes 15, giving 0x200F.
  EXPECT_EQ(tiled[32], 0x20);
  EXPECT_EQ(tiled[33], 0x0F);

  struct Case {
    ZMGenImage image;
    uint16_t size;
  } const palettes[] = {{banner, 96}, {ZMGenIconPicture(), 32}};
  for (const Case& c : palettes) {
    // Declared inside the loop so the buffer outlives the palette unpacked from it.
    std::vector<uint8_t> file = ZMGenTexturePalette(c.image);
    TEXPalette* palette = TEXUnpackPalette(file.data(), uint32_t(file.size()));
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(palette->numDescriptors, 1u);
    const TEXHeader* header = TEXGet(palette, 0)->textureHeader;
    EXPECT_EQ(header->width, c.size);
    EXPECT_EQ(header->height, 32);
    // Format 5 is RGB5A3, which holds colours directly, so the descriptor has no colour table.
    EXPECT_EQ(header->format, 5u);
    EXPECT_EQ(TEXGet(palette, 0)->clutHeader, nullptr);
    EXPECT_EQ(std::memcmp(header->data, ZMGenRgb5a3(c.image).data(), c.size * 32 * 2), 0);
    // Released only after the last read through the header, which was obtained from the palette.
    TEXFreePalette(palette);
  }
}
