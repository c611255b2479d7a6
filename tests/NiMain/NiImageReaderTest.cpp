// Image file readers on tiny generated files: every format's layouts and
// orientations, what each header reports, reuse of offered pixel data, and
// a table of truncated and corrupt files that must fail to load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "NiMain/NiDevImageConverter.h"
#include "NiMain/NiPalette.h"
#include "NiMain/NiPixelData.h"
#include "NiMain/NiTGAReader.h"
#include "NiSystem/Console/NiMemStream.h"
#include "engine/Mem/MAVOAllocTracker.h"
#include "engine/Mem/MAVOHeapCreator.h"
#include "tests/NiMain/NiImageTestFiles.h"

namespace {

using Desc = NiPixelFormatDesc;

// Each test builds a small image file as bytes, writes it under the disc root and reads it back
// through the converter, then compares the decoded size, format, palette and pixels with values
// worked out by hand. The table tests run many files through one fixture, so the converter and its
// readers keep their state from one file to the next within a test. gtest makes a new fixture for
// each test, so nothing held here passes between tests.
class ImageReaderTest : public ::testing::Test {
 protected:
  // Needed by the NIF cases, whose pixel data object is created from the class name stored in the
  // file. It runs before each test, so the registration is repeated many times in one process.
  void SetUp() override { NiPixelData::RegisterLoaders(); }

  // Writes the file and reads it back through the converter's readers.
  NiRefPtr<NiPixelData> Read(const std::string& name, const ImageBytes& bytes, NiPixelData* offered = nullptr) {
    // An existing file of the same name is replaced by these bytes, which lets a test reuse one
    // name for several contents.
    root.Write(name, bytes);
    // The converter rewrites the name it is given in place, so it gets a writable copy and the
    // caller's string stays as it was.
    std::string path = name;
    return converter.ReadImageFile(path.data(), offered);
  }

  // Declared before the converter, so it is constructed first and destroyed last.
  DiscRoot root;
  NiDevImageConverter converter;
};

// Flattens the first count palette entries to red, green, blue, alpha, four bytes an entry, so
// that a palette compares as one vector. The image must have a palette of at least count entries;
// neither is checked here, so callers test the pointer or rely on a paletted format.
std::vector<u8> PaletteBytes(const NiPixelData& data, u32 count) {
  std::vector<u8> out;
  const NiPaletteEntry* entries = data.GetPalette()->GetEntries();
  for (u32 i = 0; i < count; ++i) {
    out.insert(out.end(), {entries[i].m_ucRed, entries[i].m_ucGreen, entries[i].m_ucBlue, entries[i].m_ucAlpha});
  }
  return out;
}

// A 256-entry TGA colour map of 24-bit entries: entry i is (blue i, green
// 255 - i, red 2i) in file order.
ImageBytes TgaColorMap24() {
  ImageBytes map;
  // The casts keep the low byte: entry 200 has red 400 - 256 = 144. Entry 1 is stored as 1, 254, 2
  // and so reads back as red 2, green 254, blue 1. The map takes 768 bytes.
  for (u32 i = 0; i < 256; ++i) map.insert(map.end(), {u8(i), u8(255 - i), u8(2 * i)});
  return map;
}

// One file and what must come out of it. The extension in the file name picks the reader, and
// level0 holds the decoded bytes with the top row first and red before blue, whatever order the
// file uses.
struct Expected {
  const char* name;
  std::string file;
  ImageBytes bytes;
  Desc format;
  u32 width, height;
  ImageBytes level0;
};

// Checks a single-level image against its case. Palettes are not compared, so tests of paletted
// files read them again and look at the entries themselves.
void ExpectImage(const Expected& c, const NiRefPtr<NiPixelData>& data) {
  SCOPED_TRACE(c.name);
  // A failed ASSERT returns from this helper only: the other checks of this case are skipped,
  // since they would use a null image, but the caller's loop goes on to the next case.
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->GetPixelFormat() == c.format);
  EXPECT_EQ(data->GetNumMipmapLevels(), 1u);
  EXPECT_EQ(data->GetWidth(0), c.width);
  EXPECT_EQ(data->GetHeight(0), c.height);
  EXPECT_EQ(LevelBytes(*data), c.level0);
}

// The expected bytes follow from two reorderings. In the first case the file's first row, 1 2 3 to
// 7 8 9, is the bottom one, so it comes out second, with each pixel turned round to 3 2 1. In the
// 4-bit case 0x12 0x30 gives indices 1 2 3 for the bottom row and 0x45 0x10 gives 4 5 1 for the
// top; the spare low nibble is dropped.
TEST_F(ImageReaderTest, BmpLayouts) {
  // A 4-bit file's table has 16 entries when the colours-used field is 0.
  std::vector<NiPaletteEntry> table16 = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0},
                                         {1, 2, 3, 0},    {4, 5, 6, 0},    {7, 8, 9, 0}};
  // Ten black entries fill the table up to 16, the size a reader expects when the file gives no
  // count.
  table16.resize(16, NiPaletteEntry{0, 0, 0, 0});
  // Cases 3, 4 and 5 are picked out by position further down for their palettes, so inserting a
  // case before them shifts those indices.
  const std::vector<Expected> cases = {
      // File rows are blue, green, red, padded to 4 bytes; the first file
      // row is the bottom row.
      {"24 bits bottom-up",
       "a.bmp",
       MakeBmp({.width = 3, .height = 2, .bits = 24, .rows = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0,
                                                              11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0}}),
       Desc::RGB24,
       3,
       2,
       {13, 12, 11, 16, 15, 14, 19, 18, 17, 3, 2, 1, 6, 5, 4, 9, 8, 7}},
      {"24 bits top-down (negative height)",
       "b.bmp",
       MakeBmp({.width = 1, .height = -2, .bits = 24, .rows = {1, 2, 3, 0, 4, 5, 6, 0}}),
       Desc::RGB24,
       1,
       2,
       {3, 2, 1, 6, 5, 4}},
      {"32 bits keeps the fourth byte as alpha",
       "c.bmp",
       MakeBmp({.width = 2, .height = 1, .bits = 32, .rows = {1, 2, 3, 4, 5, 6, 7, 8}}),
       Desc::RGBA32,
       2,
       1,
       {3, 2, 1, 4, 7, 6, 5, 8}},
      // 3 x 2 at 4 bits: 2 bytes of nibbles padded to 4; high nibble first.
      {"4 bits",
       "d.bmp",
       MakeBmp({.width = 3, .height = 2, .bits = 4, .table = table16, .rows = {0x12, 0x30, 0, 0, 0x45, 0x10, 0, 0}}),
       Desc::PAL8,
       3,
       2,
       {4, 5, 1, 1, 2, 3}},
      {"8 bits with a short colour table, gap before the rows",
       "e.bmp",
       MakeBmp({.width = 2,
                .height = 1,
                .bits = 8,
                .colorsUsed = 3,
                .table = {table16.begin(), table16.begin() + 3},
                .gap = 6,
                .rows = {2, 0, 0, 0}}),
       Desc::PAL8,
       2,
       1,
       {2, 0}},
      {"info header of 108 bytes: colour table still at byte 54",
       "f.bmp",
       MakeBmp({.width = 1,
                .height = 1,
                .bits = 8,
                .colorsUsed = 1,
                .infoSize = 108,
                .table = {{9, 8, 7, 0}},
                .rows = {0, 0, 0, 0}}),
       Desc::PAL8,
       1,
       1,
       {0}},
  };
  for (const Expected& c : cases) ExpectImage(c, Read(c.file, c.bytes));

  // The loop above keeps no image, so the 4-bit file is read a second time for its palette.
  NiRefPtr<NiPixelData> four = Read("d.bmp", cases[3].bytes);
  ASSERT_NE(four, nullptr);
  ASSERT_NE(four->GetPalette(), nullptr);
  EXPECT_FALSE(four->GetPalette()->GetHasAlpha());
  // The file's blue, green, red entries in red, green, blue order with
  // alpha 255; past the 16 of a 4-bit file's table, black.
  EXPECT_EQ(PaletteBytes(*four, 2), (std::vector<u8>{10, 20, 30, 255, 40, 50, 60, 255}));
  EXPECT_EQ(four->GetPalette()->GetEntries()[16].m_ucRed, 0);
  EXPECT_EQ(four->GetPalette()->GetEntries()[16].m_ucAlpha, 255);

  // This file states three colours, so entry 3 is the first one not in the file and must be opaque
  // black rather than bytes taken from the gap or the rows.
  NiRefPtr<NiPixelData> shortTable = Read("e.bmp", cases[4].bytes);
  ASSERT_NE(shortTable, nullptr);
  EXPECT_EQ(PaletteBytes(*shortTable, 4),
            (std::vector<u8>{10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 0, 0, 0, 255}));
  // The single entry tells whether the table was looked for at the right place: were it sought
  // after the full 108-byte header, 9, 8, 7 would not be found there.
  NiRefPtr<NiPixelData> v4 = Read("f.bmp", cases[5].bytes);
  ASSERT_NE(v4, nullptr);
  EXPECT_EQ(PaletteBytes(*v4, 1), (std::vector<u8>{9, 8, 7, 255}));
}

// Covers uncompressed, grey, colour-mapped and run-length files in both row orders. The first case
// carries a five-byte id, "hello", which has to be skipped before the pixels. In the 16-bit case
// each five-bit channel is moved up by three bits with the low bits left 0, so a full channel is
// 31 * 8 = 248 and not 255. In the mapped case the first map index is 2, so pixels 2, 3, 4, 1
// become 0, 1, 2 and, wrapping in a byte, 255.
TEST_F(ImageReaderTest, TgaLayouts) {
  const ImageBytes map = TgaColorMap24();
  const std::vector<Expected> cases = {
      {"true colour 24 bits bottom-up",
       "a.tga",
       MakeTga(
           {.width = 2, .height = 2, .depth = 24, .id = "hello", .pixels = {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16}}),
       Desc::RGB24,
       2,
       2,
       {13, 12, 11, 16, 15, 14, 3, 2, 1, 6, 5, 4}},
      {"true colour 32 bits top-down",
       "b.tga",
       MakeTga({.width = 1, .height = 2, .depth = 32, .descriptor = 0x28, .pixels = {1, 2, 3, 4, 5, 6, 7, 8}}),
       Desc::RGBA32,
       1,
       2,
       {3, 2, 1, 4, 7, 6, 5, 8}},
      // ARRRRRGG GGGBBBBB: 0xFFFF is white; 0x7C00 pure red; 0x03E0 green.
      {"16 bits",
       "c.tga",
       MakeTga({.width = 3, .height = 1, .depth = 16, .pixels = {0xFF, 0xFF, 0x00, 0x7C, 0xE0, 0x03}}),
       Desc::RGB24,
       3,
       1,
       {248, 248, 248, 248, 0, 0, 0, 248, 0}},
      {"grey 8 bits",
       "d.tga",
       MakeTga({.imageType = 3, .width = 2, .height = 1, .depth = 8, .pixels = {7, 200}}),
       Desc::RGB24,
       2,
       1,
       {7, 7, 7, 200, 200, 200}},
      // Indices are reduced by the low byte of the first map index.
      {"colour-mapped, top-down",
       "e.tga",
       MakeTga({.imageType = 1,
                .colorMapType = 1,
                .colorMapFirst = 2,
                .colorMapLength = 256,
                .colorMapBits = 24,
                .width = 2,
                .height = 2,
                .depth = 8,
                .descriptor = 0x20,
                .colorMap = map,
                .pixels = {2, 3, 4, 1}}),
       Desc::PAL8,
       2,
       2,
       {0, 1, 2, 255}},
      // Raw run of 4 pixels, then a repeat run of 10: 4 end row 0 (the
      // bottom row) and 6 begin row 1; then a raw run of 2.
      {"run-length 8 bits, a run across rows",
       "f.tga",
       MakeTga({.imageType = 11, .width = 8, .height = 2, .depth = 8, .pixels = {3, 1, 2, 3, 4, 0x80 + 9, 9, 1, 5, 6}}),
       Desc::RGB24,
       8,
       2,
       {}},
  };
  // Stops before the last case, whose level0 is left empty because its pixels are checked as grey
  // values below.
  for (std::size_t i = 0; i + 1 < cases.size(); ++i) ExpectImage(cases[i], Read(cases[i].file, cases[i].bytes));

  // The map's first stored entry stays palette entry 0 although the file numbers it 2, which is
  // why the pixel indices are reduced. Entry 0 is blue 0, green 255, red 0 in the file, and 24-bit
  // entries get alpha 255.
  NiRefPtr<NiPixelData> mapped = Read("e.tga", cases[4].bytes);
  ASSERT_NE(mapped, nullptr);
  ASSERT_NE(mapped->GetPalette(), nullptr);
  EXPECT_FALSE(mapped->GetPalette()->GetHasAlpha());
  EXPECT_EQ(PaletteBytes(*mapped, 2), (std::vector<u8>{0, 255, 0, 255, 2, 254, 1, 255}));

  NiRefPtr<NiPixelData> run = Read("f.tga", cases[5].bytes);
  ASSERT_NE(run, nullptr);
  std::vector<u8> grey;
  // A grey pixel is stored as three equal bytes, so the first of each three stands for the pixel;
  // 8 x 2 pixels make 16.
  for (u32 i = 0; i < 16; ++i) grey.push_back(run->GetBuffer()[3 * i]);
  // Top row (file row 1): six repeats then 5, 6; bottom row: 1 2 3 4 then
  // four repeats.
  EXPECT_EQ(grey, (std::vector<u8>{9, 9, 9, 9, 9, 9, 5, 6, 1, 2, 3, 4, 9, 9, 9, 9}));
}

// Combines a run-length packet with a map that has alpha. The packet byte 0x82 has its high bit
// set, which means repeat, and 2 + 1 = 3 pixels of index 7. The 32-bit entries make the format
// PALA8 instead of PAL8. Eight entries are flattened so that the last byte is the alpha of entry
// 7, 255 - 7 = 248.
TEST_F(ImageReaderTest, TgaColorMappedRunLengthWith32BitMapGivesPalettedAlpha) {
  ImageBytes map;
  for (u32 i = 0; i < 256; ++i) map.insert(map.end(), {u8(i), 0, 0, u8(255 - i)});
  NiRefPtr<NiPixelData> data = Read("g.tga", MakeTga({.imageType = 9,
                                                      .colorMapType = 1,
                                                      .colorMapLength = 256,
                                                      .colorMapBits = 32,
                                                      .width = 3,
                                                      .height = 1,
                                                      .depth = 8,
                                                      .colorMap = map,
                                                      .pixels = {0x82, 7}}));
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->GetPixelFormat() == Desc::PALA8);
  EXPECT_EQ(LevelBytes(*data), (ImageBytes{7, 7, 7}));
  ASSERT_NE(data->GetPalette(), nullptr);
  EXPECT_TRUE(data->GetPalette()->GetHasAlpha());
  EXPECT_EQ(PaletteBytes(*data, 8).back(), 248);  // entry 7's alpha
}

TEST_F(ImageReaderTest, TgaRunCarriesOverBetweenFilesNeverInvolvesTheNextFile) {
  // A run left unfinished by a file must not leak into the next file read
  // by the same reader.
  const ImageBytes first = MakeTga({.imageType = 11, .width = 2, .height = 1, .depth = 8, .pixels = {0x83, 50}});
  // The first file's packet 0x83 repeats the value 50 four times in an image of two pixels, so two
  // repeats are left over. This file holds a raw run of two, 60 and 61; with leftovers kept, it
  // would come out as 50 and 50.
  const ImageBytes second = MakeTga({.imageType = 11, .width = 2, .height = 1, .depth = 8, .pixels = {1, 60, 61}});
  // The file with the overlong run must itself load: the surplus is dropped, not treated as
  // corrupt. Both reads go through the fixture's one converter, without which nothing could carry
  // over.
  ASSERT_NE(Read("h.tga", first), nullptr);
  NiRefPtr<NiPixelData> data = Read("i.tga", second);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(LevelBytes(*data), (ImageBytes{60, 60, 60, 61, 61, 61}));
}

// In the first case red is 1 to 4, green 11 to 14 and blue 21 to 24, each with its bottom row
// first, so the top left pixel is 3, 13, 23. One channel is copied to red, green and blue; a
// second one becomes alpha. In SGI packets a set high bit means copy, the reverse of TGA: 0x03
// repeats 40 three times, 0x82 copies 7 and 8. With two bytes a channel the packet counts are two
// bytes wide as well: 0x0081 copies one value, 0x0001 repeats one.
TEST_F(ImageReaderTest, SgiLayouts) {
  // Verbatim: channel after channel, each bottom row first.
  const std::vector<Expected> cases = {
      {"verbatim RGB",
       "a.sgi",
       MakeSgi({.x = 2, .y = 2, .z = 3, .body = {1, 2, 3, 4, 11, 12, 13, 14, 21, 22, 23, 24}}),
       Desc::RGB24,
       2,
       2,
       {3, 13, 23, 4, 14, 24, 1, 11, 21, 2, 12, 22}},
      {"verbatim grey and alpha",
       "b.rgba",
       MakeSgi({.x = 2, .y = 1, .z = 2, .body = {5, 6, 200, 201}}),
       Desc::RGBA32,
       2,
       1,
       {5, 5, 5, 200, 6, 6, 6, 201}},
      {"verbatim grey, two bytes a channel (high byte kept)",
       "c.inta",
       MakeSgi({.bytesPerChannel = 2, .x = 2, .y = 1, .z = 1, .body = {0x12, 0x34, 0xAB, 0xCD}}),
       Desc::RGB24,
       2,
       1,
       {0x12, 0x12, 0x12, 0xAB, 0xAB, 0xAB}},
      // Grey 3 x 2: bottom row a repeat packet of 3; top row copies two
      // values and ends early (the rest black); the rows end at 3 pixels
      // without a zero count.
      {"run-length grey",
       "d.int",
       MakeSgi({.storage = 1, .x = 3, .y = 2, .z = 1, .body = SgiRunLengthBody({{0x03, 40}, {0x82, 7, 8, 0}})}),
       Desc::RGB24,
       3,
       2,
       {7, 7, 7, 8, 8, 8, 0, 0, 0, 40, 40, 40, 40, 40, 40, 40, 40, 40}},
      {"run-length two bytes a channel",
       "e.sgi",
       MakeSgi({.storage = 1,
                .bytesPerChannel = 2,
                .x = 2,
                .y = 1,
                .z = 1,
                .body = SgiRunLengthBody({{0x00, 0x81, 0x90, 0x00, 0x00, 0x01, 0x60, 0x00}})}),
       Desc::RGB24,
       2,
       1,
       {0x90, 0x90, 0x90, 0x60, 0x60, 0x60}},
  };
  // The bytes of case 2 load here under ".inta", so when they are refused below, the extension
  // alone is the cause.
  for (const Expected& c : cases) ExpectImage(c, Read(c.file, c.bytes));
  // ".bw" is not claimed by any reader.
  EXPECT_EQ(Read("c.bw", cases[2].bytes), nullptr);
}

// Checks how many levels are taken from a DDS file and that its compressed blocks are handed over
// as they are. The same files are then asked for their header information, which has to agree with
// the loaded image.
TEST_F(ImageReaderTest, DdsLevels) {
  ImageBytes blocks;
  // The 64 bytes all differ, so a block copied from the wrong offset shows up in the comparison.
  for (u32 i = 0; i < 64; ++i) blocks.push_back(u8(i + 1));
  struct Case {
    const char* name;
    DdsSpec spec;
    // The level count and byte total the loaded image must have. The total may not exceed the 64
    // bytes in blocks, because the comparison below reads that many from it.
    u32 levels;
    bool mipmapped;
    u32 total;
  };
  // Sizes go by whole 4 x 4 blocks, 8 bytes each for DXT1 and 16 for DXT3 and DXT5. An 8 x 8 DXT1
  // image has four blocks, 32 bytes, and its 4 x 4, 2 x 2 and 1 x 1 levels take one block each: 32
  // + 8 + 8 + 8 = 56. A 6 x 2 DXT3 image needs two blocks across and one down, 32 bytes. In the
  // third case the count of 4 is ignored because the caps value does not announce mip maps.
  const std::vector<Case> cases = {
      {"DXT1 8 x 8 with 4 levels",
       {.width = 8, .height = 8, .mipmapCount = 4, .caps1 = 0x401008, .blocks = blocks},
       4,
       true,
       32 + 8 + 8 + 8},
      {"mip-map count 0: a full chain",
       {.width = 8, .height = 8, .mipmapCount = 0, .caps1 = 0x401008, .blocks = blocks},
       4,
       true,
       56},
      {"no mip-map caps: one level, the rest unread",
       {.width = 8, .height = 8, .mipmapCount = 4, .caps1 = 0x1000, .blocks = blocks},
       1,
       false,
       32},
      {"DXT5 4 x 4", {.width = 4, .height = 4, .fourCC = "DXT5", .blocks = blocks}, 1, false, 16},
      {"DXT3 6 x 2: whole blocks", {.width = 6, .height = 2, .fourCC = "DXT3", .blocks = blocks}, 1, false, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageBytes file = MakeDds(c.spec);
    NiRefPtr<NiPixelData> data = Read("t.dds", file);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetNumMipmapLevels(), c.levels);
    EXPECT_EQ(data->GetTotalSizeInBytes(), c.total);
    // The pixel buffer holds the file's blocks unchanged and in file order, level after level;
    // nothing is decompressed.
    EXPECT_TRUE(std::equal(blocks.begin(), blocks.begin() + c.total, data->GetBuffer()));
    NiPixelFormatDesc format;
    // Starts as the opposite of the expected answer, so a call that leaves it unset fails the
    // check.
    bool mipmapped = !c.mipmapped;
    u32 w = 0, h = 0;
    char name[] = "t.dds";
    ASSERT_TRUE(converter.ReadImageFileInfo(name, format, mipmapped, w, h));
    EXPECT_EQ(mipmapped, c.mipmapped);
    EXPECT_EQ(w, c.spec.width);
    EXPECT_EQ(h, c.spec.height);
    EXPECT_EQ(format.GetFormat(), data->GetPixelFormat().GetFormat());
  }
}

// Reading a NIF as an image gives its top object when that is pixel data, and null otherwise. The
// upper-case extension is accepted too.
TEST_F(ImageReaderTest, NifImagesAndPng) {
  NiRefPtr<NiPixelData> data = Read("pic.NIF", MakePixelDataNif());
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->GetPixelFormat() == Desc::RGBA32);
  EXPECT_EQ(LevelBytes(*data), (ImageBytes{1, 2, 3, 4, 5, 6, 7, 8}));

  // A NIF whose only top object is not pixel data.
  NifBytes palette;
  palette.Header(0x04020100, 1);
  AppendPaletteRecord(palette, 0, 256);
  // Closes the file with a list of one top object, link 0, the palette. The file is thus complete,
  // and the null result comes from the kind of object it holds.
  palette.U32(1).U32(0);
  EXPECT_EQ(Read("pal.nif", palette.bytes), nullptr);

  // Claimed but never read, whatever the file holds.
  EXPECT_EQ(Read("real.png", MakeTga({.pixels = ImageBytes(12, 1)})), nullptr);
  EXPECT_EQ(Read("nothing.png", {}), nullptr);
}

// Size and format come from the header alone: the BMP, TGA and SGI files here are built without
// any pixel bytes, yet the question must succeed. A BMP height of -3 is reported as 3, since the
// sign only gives the row order.
TEST_F(ImageReaderTest, HeadersReportSizeAndFormat) {
  struct Case {
    std::string file;
    ImageBytes bytes;
    Desc format;
    u32 width, height;
  };
  const std::vector<Case> cases = {
      {"a.bmp", MakeBmp({.width = 5, .height = -3, .bits = 8, .colorsUsed = 1, .table = {{1, 2, 3, 0}}}), Desc::PAL8, 5,
       3},
      {"b.tga", MakeTga({.width = 7, .height = 2, .depth = 32}), Desc::RGBA32, 7, 2},
      {"c.rgb", MakeSgi({.x = 9, .y = 4, .z = 4}), Desc::RGBA32, 9, 4},
      {"d.nif", MakePixelDataNif(), Desc::RGBA32, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    root.Write(c.file, c.bytes);
    std::string name = c.file;
    NiPixelFormatDesc format;
    // Starts true so that the false expected below has to be written by the call.
    bool mipmapped = true;
    u32 w = 0, h = 0;
    ASSERT_TRUE(converter.ReadImageFileInfo(name.data(), format, mipmapped, w, h));
    EXPECT_TRUE(format == c.format);
    EXPECT_FALSE(mipmapped);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
  // The file exists, so the refusal is about the extension or contents and not about a missing
  // file. After a false answer the outputs are not looked at.
  std::string png = "x.png";
  root.Write(png, ImageBytes(100, 0));
  NiPixelFormatDesc format;
  bool mipmapped;
  u32 w, h;
  EXPECT_FALSE(converter.ReadImageFileInfo(png.data(), format, mipmapped, w, h));
}

// A caller may offer an image to be filled instead of having a new one made. It is used only when
// width, height, format and level count all agree with the file; the returned pointer then is the
// offered one.
TEST_F(ImageReaderTest, OfferedPixelDataOfTheSameImageReceivesThePixels) {
  const ImageBytes file = MakeTga({.width = 2, .height = 1, .depth = 24, .pixels = {1, 2, 3, 4, 5, 6}});
  NiRefPtr<NiPixelData> offered = MAVO_NEW NiPixelData(2, 1, Desc::RGB24, 1);
  // Taken before the read, because the new pixels must raise it.
  const u32 revision = offered->GetRevision();
  NiRefPtr<NiPixelData> got = Read("a.tga", file, offered);
  EXPECT_EQ(got.Get(), offered.Get());
  EXPECT_EQ(LevelBytes(*offered), (ImageBytes{3, 2, 1, 6, 5, 4}));
  EXPECT_GT(offered->GetRevision(), revision);  // renderers see the new pixels

  // Another size or format gets a new image and leaves the offered alone.
  NiRefPtr<NiPixelData> wrongSize = MAVO_NEW NiPixelData(1, 2, Desc::RGB24, 1);
  // The image of the wrong size is 1 x 2 against the file's 2 x 1, so both hold six bytes:
  // comparing byte totals would not tell them apart.
  NiRefPtr<NiPixelData> wrongFormat = MAVO_NEW NiPixelData(2, 1, Desc::RGBA32, 1);
  for (NiPixelData* other : {wrongSize.Get(), wrongFormat.Get()}) {
    NiRefPtr<NiPixelData> fresh = Read("a.tga", file, other);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh.Get(), other);
    // An image that was not used keeps the revision it was made with, which shows that its pixels
    // were not announced as changed.
    EXPECT_EQ(other->GetRevision(), 1u);
  }

  // DDS reuse asks for the same level count as well.
  ImageBytes blocks(56, 0x5A);
  // Its 56 bytes are just the four DXT1 levels of an 8 x 8 image: 32 + 8 + 8 + 8.
  const ImageBytes dds = MakeDds({.width = 8, .height = 8, .mipmapCount = 4, .caps1 = 0x401008, .blocks = blocks});
  NiPixelFormatDesc dxt1;
  dxt1.InitFromFormat(Desc::FORMAT_DXT1);
  NiRefPtr<NiPixelData> oneLevel = MAVO_NEW NiPixelData(8, 8, dxt1, 1);
  NiRefPtr<NiPixelData> fourLevels = MAVO_NEW NiPixelData(8, 8, dxt1, 4);
  // Width, height and format agree, and only the level count differs, 1 against 4. The line after
  // it shows that the same file does load into a matching image.
  EXPECT_NE(Read("a.dds", dds, oneLevel).Get(), oneLevel.Get());
  EXPECT_EQ(Read("a.dds", dds, fourLevels).Get(), fourLevels.Get());
}

// Calls the converter directly, since the fixture's Read passes a copy and the rewritten name
// would be lost.
TEST_F(ImageReaderTest, NameIsRewrittenInPlaceAndExtensionsIgnoreCase) {
  root.Write("images/tex.bmp", MakeBmp({.width = 1, .height = 1, .bits = 24, .rows = {1, 2, 3, 0}}));
  // The literal holds two backslashes in a row. They become one forward slash, while the
  // upper-case letters stay in the name although the file on disc is lower case.
  char name[] = "images\\\\TEX.BMP";
  NiRefPtr<NiPixelData> data = converter.ReadImageFile(name, nullptr);
  EXPECT_STREQ(name, "images/TEX.BMP");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(LevelBytes(*data), (ImageBytes{3, 2, 1}));

  char missing[] = "images/none.bmp";
  char unknown[] = "images/tex.xyz";
  // The name is in its rewritten form by now. Being readable takes both an existing file and an
  // extension that a reader claims: the second name lacks the file, the third has an extension no
  // reader claims.
  EXPECT_TRUE(converter.CanReadImageFile(name));
  EXPECT_FALSE(converter.CanReadImageFile(missing));
  EXPECT_FALSE(converter.CanReadImageFile(unknown));
  EXPECT_EQ(converter.ReadImageFile(missing, nullptr), nullptr);
}

// Truncated and corrupt files: each fails to load and nothing else happens
// (the sanitizer builds run this table too).
TEST_F(ImageReaderTest, TruncatedAndCorruptFilesFail) {
  // Keeps the first bytes of a file. The bytes come in by value, so the intact file can be cut
  // again for other cases, and a keep beyond the size leaves the file whole instead of padding it
  // with zeros.
  auto Cut = [](ImageBytes bytes, std::size_t keep) {
    bytes.resize(keep < bytes.size() ? keep : bytes.size());
    return bytes;
  };
  const ImageBytes bmp24 = MakeBmp({.width = 3, .height = 2, .bits = 24, .rows = ImageBytes(24, 1)});
  const ImageBytes tgaMapped = MakeTga({.imageType = 1,
                                        .colorMapType = 1,
                                        .colorMapLength = 256,
                                        .colorMapBits = 24,
                                        .width = 2,
                                        .height = 2,
                                        .depth = 8,
                                        .colorMap = TgaColorMap24(),
                                        .pixels = {0, 1, 2, 3}});
  // One row of one channel. After the 512-byte header come its start offset, bytes 512 to 515, and
  // its length, bytes 516 to 519, both big-endian. The three variants below each spoil one of
  // these fields and leave the rest intact.
  const ImageBytes sgiRle = MakeSgi({.storage = 1, .x = 2, .y = 1, .z = 1, .body = SgiRunLengthBody({{0x02, 9, 0}})});
  ImageBytes sgiStartBefore = sgiRle;
  SetLE32(sgiStartBefore, 512, 0);  // start offset inside the header (big-endian 0 either way)
  ImageBytes sgiStartAfter = sgiRle;
  // The lowest byte of the big-endian start offset.
  sgiStartAfter[512 + 3] = 0xFF;  // start offset past the data read
  ImageBytes sgiLongRow = sgiRle;
  // The lowest byte of the big-endian length; the row really has three bytes.
  sgiLongRow[512 + 7] = 200;  // row length past the data

  struct Case {
    const char* name;
    std::string file;
    ImageBytes bytes;
  };
  // Most cases have one fault. BMP past 32 bits: 0x10000 * 0x10000 * 4 is 2^34, which wraps to 0
  // in 32 bits and would look tiny. DDS cut short: 31 bytes where four blocks need 32. SGI packet:
  // 0x84 copies four values, but two follow. TGA map: 16200 + 256 entries run past 16383. TGA
  // packets: 0x83 needs a three-byte colour and has two bytes; raw run 0x03 needs 12 bytes and has
  // six.
  const std::vector<Case> cases = {
      {"missing file", "missing.tga", {}},
      {"BMP header cut short", "a.bmp", Cut(bmp24, 20)},
      {"BMP rows cut short", "a.bmp", Cut(bmp24, bmp24.size() - 5)},
      {"BMP colour table over 256 colours", "a.bmp",
       MakeBmp({.width = 1, .height = 1, .bits = 8, .colorsUsed = 300, .table = std::vector<NiPaletteEntry>(300),
                .rows = {0, 0, 0, 0}})},
      {"BMP colour table cut short", "a.bmp",
       Cut(MakeBmp({.width = 1, .height = 1, .bits = 8, .colorsUsed = 200, .table = std::vector<NiPaletteEntry>(200),
                    .rows = {0, 0, 0, 0}}),
           300)},
      {"BMP info size 4", "a.bmp", MakeBmp({.width = 1, .height = 1, .infoSize = 4, .rows = {1, 2, 3, 0}})},
      {"BMP run-length compressed", "a.bmp",
       MakeBmp({.width = 1, .height = 1, .bits = 8, .compression = 1, .rows = ImageBytes(1024 + 4, 0)})},
      {"BMP 16 bits", "a.bmp", MakeBmp({.width = 1, .height = 1, .bits = 16, .rows = {1, 2, 0, 0}})},
      {"BMP size past 32 bits", "a.bmp", MakeBmp({.width = 0x10000, .height = 0x10000, .bits = 32, .rows = {1}})},
      {"BMP zero width", "a.bmp", MakeBmp({.width = 0, .height = 1, .bits = 24})},
      {"BMP negative width", "a.bmp", MakeBmp({.width = -1, .height = 1, .bits = 24, .rows = {1, 2, 3, 0}})},
      {"BMP height of the most negative value", "a.bmp",
       MakeBmp({.width = 1, .height = s32(0x80000000u), .bits = 24, .rows = {1, 2, 3, 0}})},
      {"BMP pixel offset past the end", "a.bmp", [&] {
         // Alters only the pixel offset field at byte 10; the header and rows around it are still
         // those of a loadable file.
         ImageBytes b = bmp24;
         SetLE32(b, 10, 0x7FFFFFF0);
         return b;
       }()},
      {"BMP bad magic", "a.bmp", [&] {
         ImageBytes b = bmp24;
         b[0] = 'X';
         return b;
       }()},
      {"DDS blocks cut short", "a.dds", MakeDds({.width = 8, .height = 8, .blocks = ImageBytes(31, 0)})},
      {"DDS header cut short", "a.dds", Cut(MakeDds({}), 100)},
      {"DDS more levels than a chain has", "a.dds",
       MakeDds({.width = 4, .height = 4, .mipmapCount = 40, .caps1 = 0x401008, .blocks = ImageBytes(4096, 0)})},
      {"DDS level count of all ones", "a.dds",
       MakeDds({.width = 4, .height = 4, .mipmapCount = 0xFFFFFFFF, .caps1 = 0x401008, .blocks = ImageBytes(64, 0)})},
      {"DDS size past 32 bits", "a.dds",
       MakeDds({.width = 0xFFFFFFFF, .height = 0xFFFFFFFF, .blocks = ImageBytes(64, 0)})},
      {"DDS zero height", "a.dds", MakeDds({.width = 4, .height = 0, .blocks = ImageBytes(8, 0)})},
      {"DDS cube map", "a.dds", MakeDds({.caps2 = 0x200, .blocks = ImageBytes(8, 0)})},
      {"DDS other four-character code", "a.dds", MakeDds({.fourCC = "DXT2", .blocks = ImageBytes(16, 0)})},
      {"DDS without the size flags", "a.dds", MakeDds({.flags = 0x1007, .blocks = ImageBytes(8, 0)})},
      {"DDS without a four-character code", "a.dds", MakeDds({.pixelFlags = 0x40, .blocks = ImageBytes(8, 0)})},
      {"DDS rejected caps", "a.dds", MakeDds({.caps1 = 0x1002, .blocks = ImageBytes(8, 0)})},
      {"DDS back buffers", "a.dds", MakeDds({.flags = 0x81027, .depth = 1, .blocks = ImageBytes(8, 0)})},
      {"SGI verbatim cut short", "a.sgi", MakeSgi({.x = 2, .y = 2, .z = 3, .body = ImageBytes(11, 0)})},
      {"SGI header cut short", "a.sgi", Cut(MakeSgi({.body = ImageBytes(12, 0)}), 300)},
      {"SGI five channels", "a.sgi", MakeSgi({.x = 1, .y = 1, .z = 5, .body = ImageBytes(5, 0)})},
      {"SGI storage 2", "a.sgi", MakeSgi({.storage = 2, .x = 1, .y = 1, .z = 1, .body = {0}})},
      {"SGI three bytes a channel", "a.sgi", MakeSgi({.bytesPerChannel = 3, .x = 1, .y = 1, .z = 1, .body = {0, 0, 0}})},
      {"SGI zero width", "a.sgi", MakeSgi({.x = 0, .y = 1, .z = 1})},
      {"SGI run-length row start inside the tables", "a.sgi", sgiStartBefore},
      {"SGI run-length row start past the data", "a.sgi", sgiStartAfter},
      {"SGI run-length row longer than the data", "a.sgi", sgiLongRow},
      {"SGI run-length packet past its row", "a.sgi",
       MakeSgi({.storage = 1, .x = 4, .y = 1, .z = 1, .body = SgiRunLengthBody({{0x84, 1, 2}})})},
      {"SGI run-length tables cut short", "a.sgi", Cut(sgiRle, 514)},
      {"SGI run-length empty data", "a.sgi", MakeSgi({.storage = 1, .x = 2, .y = 1, .z = 1,
                                                       .body = SgiRunLengthBody({{}})})},
      {"TGA colour-mapped 16-bit pixels", "a.tga",
       MakeTga({.imageType = 1, .colorMapType = 1, .colorMapLength = 256, .colorMapBits = 24, .width = 2, .height = 1,
                .depth = 16, .colorMap = TgaColorMap24(), .pixels = ImageBytes(4, 0)})},
      {"TGA colour map of 255 entries", "a.tga",
       MakeTga({.imageType = 1, .colorMapType = 1, .colorMapLength = 255, .colorMapBits = 24, .width = 1, .height = 1,
                .depth = 8, .colorMap = ImageBytes(765, 0), .pixels = {0}})},
      {"TGA colour-mapped without a colour map", "a.tga",
       MakeTga({.imageType = 1, .colorMapLength = 256, .width = 1, .height = 1, .depth = 8, .pixels = {0}})},
      {"TGA colour map past index 16383", "a.tga",
       MakeTga({.imageType = 1, .colorMapType = 1, .colorMapFirst = 16200, .colorMapLength = 256, .colorMapBits = 24,
                .width = 1, .height = 1, .depth = 8, .colorMap = TgaColorMap24(), .pixels = {0}})},
      {"TGA colour map entries of 12 bits", "a.tga",
       MakeTga({.imageType = 1, .colorMapType = 1, .colorMapLength = 256, .colorMapBits = 12, .width = 1, .height = 1,
                .depth = 8, .colorMap = ImageBytes(512, 0), .pixels = {0}})},
      {"TGA colour map cut short", "a.tga", Cut(tgaMapped, 18 + 300)},
      {"TGA pixels cut short", "a.tga", Cut(tgaMapped, tgaMapped.size() - 1)},
      {"TGA run-length packet cut short", "a.tga",
       MakeTga({.imageType = 10, .width = 4, .height = 1, .depth = 24, .pixels = {0x83, 1, 2}})},
      {"TGA run-length raw run cut short", "a.tga",
       MakeTga({.imageType = 10, .width = 4, .height = 1, .depth = 24, .pixels = {0x03, 1, 2, 3, 4, 5, 6}})},
      {"TGA run-length claiming far more pixels than its bytes", "a.tga",
       MakeTga({.imageType = 10, .width = 60000, .height = 60000, .depth = 24, .pixels = {0xFF, 1, 2, 3}})},
      {"TGA image type 4", "a.tga", MakeTga({.imageType = 4, .pixels = ImageBytes(12, 0)})},
      {"TGA pixel depth 12", "a.tga", MakeTga({.depth = 12, .pixels = ImageBytes(12, 0)})},
      {"TGA zero height", "a.tga", MakeTga({.height = 0})},
      {"TGA image id past the end", "a.tga", [] {
         // Byte 0 is the length of the image id. It now claims 200 bytes, more than the default
         // file has after its header.
         ImageBytes b = MakeTga({});
         b[0] = 200;
         return b;
       }()},
      {"NIF cut short", "a.nif", Cut(MakePixelDataNif(), 60)},
      {"NIF of text", "a.nif", ImageBytes(200, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empty bytes mean that no file is written, which is how the first case gets its missing file.
    if (!c.bytes.empty()) root.Write(c.file, c.bytes);
    std::string name = c.file;
    EXPECT_EQ(converter.ReadImageFile(name.data(), nullptr), nullptr);
    NiPixelFormatDesc format;
    bool mipmapped;
    u32 w, h;
    // Headers are not all refused (some faults lie past them); asking must
    // be harmless either way.
    converter.ReadImageFileInfo(name.data(), format, mipmapped, w, h);
    // Many cases share one file name, so each file is removed before the next case and cannot be
    // read in its place. For the missing file this call removes nothing and does not throw.
    std::filesystem::remove(std::filesystem::path(root.dir()) / c.file);
  }
}

// A tiny NIF image whose pixel record announces far more mip levels than
// the file holds. Read through the file layer the stream knows its length,
// so nothing is made for the levels (a 128 MB table otherwise).
TEST_F(ImageReaderTest, TinyNifWithHugeLevelCountsIsRefusedSmall) {
  NifBytes nif;
  // The record is written by hand so that its counts can contradict the file's length; the bytes
  // stop soon after them.
  nif.Header(0x04020100, 1).Str("NiPixelData");
  for (int i = 0; i < 8; ++i) nif.U32(0);
  nif.U32(0xFFFFFFFF).U32(0x0AAAAAAA).U32(4);  // palette link, levels, stride
  nif.U32(1).U32(1).U32(0);
  // Guards the premise of the test: the file stays tiny, so a large allocation could only come
  // from the announced counts.
  ASSERT_LT(nif.bytes.size(), 128u);
  // A heap of 1 MiB, far smaller than the table the file announces. Trying to make that table
  // would exhaust it and leave a message on the error stream, which is captured for the check
  // below.
  MAVORefPtr heap(MAVO_NEW CMAVOHeapCreator(1 << 20));
  ::testing::internal::CaptureStderr();
  // In force only around the read, so the tracker measures little else. It is set back to null
  // before the heap's reference goes at the end of the test; otherwise later allocations would go
  // to a heap that is gone.
  MAVOCurrentAllocator = heap.Get();
  NiRefPtr<NiPixelData> data = Read("huge.nif", nif.bytes);
  MAVOCurrentAllocator = nullptr;
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(NiStream::GetLastError(), u32(NiStream::kErrorEndOfFile));
  EXPECT_EQ(report.find("Out of memory"), std::string::npos) << report;
  // The peak is checked rather than the final use, because a large table that was made and freed
  // again would show only there.
  EXPECT_LT(static_cast<CMAVOHeapCreator*>(heap.Get())->GetOwnTracker()->GetPeakBytes(), 256u * 1024);
}

// A byte stream that cannot tell its length and counts its reads.
class UnsizedStream : public NiByteStream {
 public:
  // Reads are served by the inner memory stream; this class adds the count and has no override
  // that reports a length.
  UnsizedStream(const void* bytes, u32 size) : inner(bytes, size) {}
  // Stays true even past the end, so a short count from Read is the only sign a loader gets that
  // the data is over.
  BOOL IsGood() override { return 1; }
  u32 Read(void* dst, u32 n) override {
    // Counts calls, not bytes, and includes those that return less than was asked for.
    ++reads;
    return inner.Read(dst, n);
  }
  u32 Write(const void*, u32) override { return 0; }
  NiMemStream inner;
  u32 reads = 0;
};

// Where the length is unknown the level table is made, but reading it stops
// at the first short read instead of running through every level.
TEST_F(ImageReaderTest, LevelReadingStopsWhereAStreamOfUnknownLengthEnds) {
  // Same record layout as in the test before, but with 100000 levels.
  NifBytes nif;
  nif.Header(0x04020100, 1).Str("NiPixelData");
  for (int i = 0; i < 8; ++i) nif.U32(0);
  nif.U32(0xFFFFFFFF).U32(100000).U32(4);
  nif.U32(1).U32(1).U32(0);
  // Loaded straight from this stream instead of through the converter, because a file opened by
  // name would know its length and be refused before the level loop is reached.
  UnsizedStream stream(nif.bytes.data(), u32(nif.bytes.size()));
  NiStream loader;
  EXPECT_FALSE(loader.LoadFromFile(&stream));
  EXPECT_EQ(NiStream::GetLastError(), u32(NiStream::kErrorEndOfFile));
  // The bound covers the reads of the header and record as well as the short one that ends the
  // loop. Going through the 100000 levels with even one read each would exceed it a thousandfold.
  EXPECT_LT(stream.reads, 100u);
}

}  // namespace
