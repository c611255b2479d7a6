// Pixel data: mip-map chains and level tables, pixel addresses, copies,
// palettes, the stream records and the checks on level tables read from a
// file.
#include "NiMain/NiPixelData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "NiMain/NiPalette.h"
#include "NiMain/NiStream.h"
#include "tests/NiMain/NiPixelTestData.h"

namespace {

using Desc = NiPixelFormatDesc;

// Formats 4, 5 and 6 store blocks of 4x4 pixels, of 8 bytes for 4 and 16 bytes for 5 and 6. A
// level smaller than a block still takes a whole one.
Desc Block(u32 id) {
  Desc d;
  d.InitFromFormat(id);
  return d;
}

TEST(NiPixelData, ComputeMipmapLevels) {
  // The longer side sets the count: 256 halves down to 1 in nine levels, whatever the other side
  // is. One side that is not a power of two cuts the chain to a single level, and a zero side
  // gives none.
  struct Case {
    u32 w, h, levels;
  } const cases[] = {{256, 64, 9}, {64, 256, 9}, {1, 1, 1}, {100, 64, 1},
                     {64, 100, 1}, {0, 8, 0},    {8, 0, 0}, {2, 1, 2}};
  for (const Case& c : cases) EXPECT_EQ(NiPixelData::ComputeMipmapLevels(c.w, c.h), c.levels) << c.w << "x" << c.h;
}

TEST(NiPixelData, LevelTablesOfTheSizeConstructor) {
  // Offsets are not listed, because each level must start where the one before it ends; the loop
  // adds up the sizes to get them.
  struct Level {
    u32 w, h, size;
  };
  // Asking for 0 levels means the full chain. A 6x6 DXT3 level rounds up to 2x2 blocks of 16
  // bytes, 64 in all. The last row needs 65536 * 65536 * 4 bytes, which does not fit in 32 bits,
  // and must end with no levels rather than a wrapped size.
  struct Case {
    const char* name;
    u32 w, h;
    Desc format;
    u32 levelsAsked;
    // Bytes per pixel, or 0 for block formats, where a single pixel has no bytes of its own.
    u32 stride;
    std::vector<Level> levels;
  } const cases[] = {
      {"DXT1 4x4 chain", 4, 4, Block(4), 0, 0, {{4, 4, 8}, {2, 2, 8}, {1, 1, 8}}},
      {"DXT5 4x4 chain", 4, 4, Block(6), 0, 0, {{4, 4, 16}, {2, 2, 16}, {1, 1, 16}}},
      {"DXT3 6x6, one level: four blocks", 6, 6, Block(5), 1, 0, {{6, 6, 64}}},
      {"RGBA32 8x2 chain", 8, 2, Desc::RGBA32, 0, 4, {{8, 2, 64}, {4, 1, 16}, {2, 1, 8}, {1, 1, 4}}},
      {"RGB24 16x16, two levels", 16, 16, Desc::RGB24, 2, 3, {{16, 16, 768}, {8, 8, 192}}},
      {"PAL8 not a power of two", 10, 3, Desc::PAL8, 0, 1, {{10, 3, 30}}},
      {"more levels than halvings stay 1x1", 2, 2, Desc::ABGR1555, 4, 2, {{2, 2, 8}, {1, 1, 2}, {1, 1, 2}, {1, 1, 2}}},
      {"empty", 0, 0, Desc::RGBA32, 0, 4, {}},
      {"total beyond 32 bits: no levels", 65536, 65536, Desc::RGBA32, 1, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NiPixelData data(c.w, c.h, c.format, c.levelsAsked);
    ASSERT_EQ(data.GetNumMipmapLevels(), c.levels.size());
    EXPECT_EQ(data.GetPixelStride(), c.stride);
    EXPECT_EQ(data.GetPixelFormat(), c.format);
    EXPECT_EQ(data.GetRevision(), 1u);
    EXPECT_EQ(data.GetPalette(), nullptr);
    u32 offset = 0;
    for (u32 i = 0; i < c.levels.size(); ++i) {
      EXPECT_EQ(data.GetWidth(i), c.levels[i].w) << i;
      EXPECT_EQ(data.GetHeight(i), c.levels[i].h) << i;
      EXPECT_EQ(data.GetOffset(i), offset) << i;
      EXPECT_EQ(data.GetSizeInBytes(i), c.levels[i].size) << i;
      offset += c.levels[i].size;
    }
    EXPECT_EQ(data.GetTotalSizeInBytes(), offset);
    // An index one past the last level answers 0 instead of reading beyond the table; for the
    // empty rows this is index 0.
    EXPECT_EQ(data.GetWidth(u32(c.levels.size())), 0u);
  }
}

TEST(NiPixelData, GetPixelsAddresses) {
  NiPixelData rgb(16, 16, Desc::RGB24, 0);
  const u8* base = rgb.GetBuffer();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(rgb.GetPixels(), base);
  // Column 2, row 3 of level 1. Level 0 takes 16 * 16 * 3 = 768 bytes and level 1 is 8 pixels
  // wide, so the address is 768 + 26 * 3 = 846 bytes in.
  EXPECT_EQ(rgb.GetPixels(2, 3, 1), base + 768 + (3 * 8 + 2) * 3);
  EXPECT_EQ(rgb.GetPixels(0, 0, 4), base + rgb.GetOffset(4));
  EXPECT_EQ(rgb.GetPixels(0, 0, 5), nullptr);  // 16x16 has levels 0 to 4

  // A block image does have a buffer, but GetPixels gives null for it on any level tried here;
  // callers must go through the buffer instead.
  NiPixelData dxt(8, 8, Block(4), 0);
  EXPECT_NE(dxt.GetBuffer(), nullptr);
  EXPECT_EQ(dxt.GetPixels(), nullptr);
  EXPECT_EQ(dxt.GetPixels(0, 0, 1), nullptr);

  const NiPixelData empty;
  EXPECT_EQ(empty.GetPixels(), nullptr);
  EXPECT_EQ(empty.GetTotalSizeInBytes(), 0u);
  EXPECT_EQ(empty.GetPixelFormat(), Desc::PAL8);
}

// The seed shifts red and changes alpha, so palettes made with different seeds differ. Values wrap
// at 256, and entry 10 with seed 1 gets red 11.
NiPalette* MakePalette(bool hasAlpha, u8 seed) {
  NiPaletteEntry entries[256];
  for (u32 i = 0; i < 256; ++i) entries[i] = {u8(i + seed), u8(i * 3), u8(255 - i), u8(i ^ seed)};
  return MAVO_NEW NiPalette(entries, hasAlpha);
}

TEST(NiPixelData, CopyIsDeepWithAPaletteOfItsOwn) {
  // The full chain of a 4x2 image is 8 + 2 + 1 = 11 bytes, so the pixels filled in below hold the
  // values 40 to 50.
  NiRefPtr<NiPixelData> source = MAVO_NEW NiPixelData(4, 2, Desc::PALA8, 0);
  source->SetPalette(MakePalette(true, 7));
  source->SetRevision(9);
  for (u32 i = 0; i < source->GetTotalSizeInBytes(); ++i) source->GetBuffer()[i] = u8(40 + i);

  NiRefPtr<NiPixelData> copy = MAVO_NEW NiPixelData(*source);
  EXPECT_EQ(copy->GetRevision(), 1u);
  ASSERT_NE(copy->GetPalette(), nullptr);
  EXPECT_NE(copy->GetPalette(), source->GetPalette());
  // Holds although the revisions differ, 1 against 9, and the palettes are separate objects:
  // equality goes by contents.
  EXPECT_TRUE(copy->Equals(source));
  EXPECT_NE(copy->GetBuffer(), source->GetBuffer());
  EXPECT_EQ(std::memcmp(copy->GetBuffer(), source->GetBuffer(), source->GetTotalSizeInBytes()), 0);

  // Equality looks at the pixels and at the palette's entries.
  copy->GetBuffer()[copy->GetTotalSizeInBytes() - 1] ^= 1;
  EXPECT_FALSE(copy->Equals(source));
  // Undoes the first change, so that the next difference can come from the palette alone.
  copy->GetBuffer()[copy->GetTotalSizeInBytes() - 1] ^= 1;
  // No pixel refers to entry 200, since the indices end at 50. The images must still differ, so
  // equality compares palette entries whether or not they are in use.
  copy->GetPalette()->GetEntries()[200].m_ucGreen ^= 1;
  EXPECT_FALSE(copy->Equals(source));
  copy->SetPalette(nullptr);
  EXPECT_FALSE(copy->Equals(source));

  NiRefPtr<NiPixelData> clone = static_cast<NiPixelData*>(source->NewClone());
  EXPECT_TRUE(clone->Equals(source));
}

// Renderer data that reports its destruction.
class RendererData : public NiRefCountedObject {
 public:
  // The flag belongs to the test and has to outlive this object, because the destructor writes to
  // it.
  explicit RendererData(bool* alive) : m_alive(alive) { *alive = true; }
  ~RendererData() override { *m_alive = false; }

 private:
  bool* m_alive;
};

TEST(NiPalette, ConstructionAssignmentRevisionAndRendererData) {
  NiRefPtr<NiPalette> a = MakePalette(true, 1);
  NiRefPtr<NiPalette> b = MakePalette(false, 2);
  EXPECT_TRUE(a->GetHasAlpha());
  EXPECT_EQ(a->GetRevision(), 1u);
  EXPECT_EQ(a->GetEntries()[10].m_ucRed, 11);

  bool alive = false;
  a->SetRendererData(MAVO_NEW RendererData(&alive));
  a->SetRevision(5);
  *a = *a;  // itself: nothing changes
  // Assigning from another palette, as done next, drops the renderer data and sets the revision
  // back to 1. Self-assignment must skip both.
  EXPECT_TRUE(alive);
  EXPECT_EQ(a->GetRevision(), 5u);

  *a = *b;
  // The palette held the last reference to its renderer data, so letting go of it on assignment
  // destroys it at once.
  EXPECT_FALSE(alive);
  EXPECT_EQ(a->GetRendererData(), nullptr);
  EXPECT_EQ(a->GetRevision(), 1u);
  EXPECT_FALSE(a->GetHasAlpha());
  EXPECT_TRUE(a->Equals(b));

  b->SetRendererData(MAVO_NEW RendererData(&alive));
  NiRefPtr<NiPalette> copy = MAVO_NEW NiPalette(*b);
  // Renderer data stays with the palette it was set on; a copy starts without any.
  EXPECT_EQ(copy->GetRendererData(), nullptr);
  EXPECT_TRUE(copy->Equals(b));
  b = nullptr;
  EXPECT_FALSE(alive);  // released with its palette

  copy->SetHasAlpha(true);
  // The entries still match those of the first palette, so the alpha flag alone makes the two
  // unequal.
  EXPECT_FALSE(copy->Equals(a));
}

class NiPixelDataStream : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so the loaders are registered again and again within one
  // process.
  void SetUp() override { NiPixelData::RegisterLoaders(); }
};

TEST_F(NiPixelDataStream, RoundTripWithASharedPalette) {
  NiRefPtr<NiPalette> palette = MakePalette(true, 3);
  NiRefPtr<NiPixelData> first = MAVO_NEW NiPixelData(4, 4, Desc::PALA8, 0);
  NiRefPtr<NiPixelData> second = MAVO_NEW NiPixelData(3, 1, Desc::PALA8, 1);
  first->SetPalette(palette);
  second->SetPalette(palette);
  for (u32 i = 0; i < first->GetTotalSizeInBytes(); ++i) first->GetBuffer()[i] = u8(i * 7);
  std::memset(second->GetBuffer(), 0x5A, second->GetTotalSizeInBytes());
  // An 8x4 image of 16-byte blocks has four levels of 32, 16, 16 and 16 bytes, 80 in all, so
  // blocks smaller than 4x4 pixels also go through the stream.
  NiRefPtr<NiPixelData> block = MAVO_NEW NiPixelData(8, 4, Block(6), 0);
  for (u32 i = 0; i < block->GetTotalSizeInBytes(); ++i) block->GetBuffer()[i] = u8(i);

  NiStream out;
  out.AddTopObject(first);
  out.AddTopObject(second);
  out.AddTopObject(block);
  u8* bytes = nullptr;
  u32 size = 0;
  ASSERT_TRUE(out.SaveMemory(bytes, size));

  NiStream in;
  const bool loaded = in.LoadMemory(bytes, size);
  // SaveMemory hands its buffer to the caller. It is freed before the checks, so a failing assert
  // cannot leak it, and the loaded objects must hold their own copies of the data.
  MAVOFree(bytes);
  ASSERT_TRUE(loaded);
  // Counts the top objects: the shared palette was written too, but is reached through the images.
  ASSERT_EQ(in.GetObjectCount(), 3u);
  auto* a = NiKindCast<NiPixelData>(in.GetObjectAt(0));
  auto* b = NiKindCast<NiPixelData>(in.GetObjectAt(1));
  auto* c = NiKindCast<NiPixelData>(in.GetObjectAt(2));
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(a->Equals(first));
  EXPECT_TRUE(b->Equals(second));
  EXPECT_TRUE(c->Equals(block));
  EXPECT_EQ(a->GetPalette(), b->GetPalette());  // still one palette
  EXPECT_EQ(c->GetPalette(), nullptr);
}

// Hand-made records: the palette's entry count is not trusted (256 entries
// always follow), and a good pixel-data record loads as written.
TEST_F(NiPixelDataStream, HandMadeRecords) {
  NifBytes nif;
  nif.Header(0x04020100, 2);
  // The alpha byte is 2 and the entry count 16, while all 256 entries follow. A loader that
  // stopped after 16 would read the next record from the wrong place.
  AppendPaletteRecord(nif, 2, 16);
  AppendPixelDataRecord(nif, Desc::PAL8, 0, 1, {{2, 2, 0}, {1, 1, 4}}, 5);
  // The closing list of top objects: one of them, record 1, the pixel data. The palette is record
  // 0, which is also the link the image carries.
  nif.U32(1).U32(1);
  NiStream stream;
  ASSERT_TRUE(stream.LoadMemory(nif.bytes.data(), u32(nif.bytes.size())));
  auto* data = NiKindCast<NiPixelData>(stream.GetObjectAt(0));
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->GetPalette(), nullptr);
  const NiPalette& palette = *data->GetPalette();
  EXPECT_TRUE(palette.GetHasAlpha());  // any non-zero byte
  EXPECT_EQ(palette.GetEntries()[255].m_ucRed, 255);
  EXPECT_EQ(palette.GetEntries()[255].m_ucAlpha, 128 + 127);
  ASSERT_EQ(data->GetNumMipmapLevels(), 2u);
  EXPECT_EQ(data->GetOffset(1), 4u);
  // The pixel bytes of the record count up from 1, so the last pixel of the 2x2 level, at offset
  // 3, holds 4, and the 1x1 level at offset 4 holds 5.
  EXPECT_EQ(data->GetPixels(1, 1)[0], 4);
  EXPECT_EQ(data->GetPixels(0, 0, 1)[0], 5);
}

// Level tables from a file drive every later index into the buffer: one
// that does not match its format loads as an empty image, and the records
// after it still load from their own start.
TEST_F(NiPixelDataStream, BadLevelTablesGiveAnEmptyImage) {
  // Twelve bits do not make a whole number of bytes, so no stride can agree with this format.
  Desc bits12;
  bits12.InitFromMasks(0xF00, 0xF0, 0xF, 0, 12);
  Desc dxt1BytesField = Block(4);
  dxt1BytesField.Set(4, 0, 0, 0, 0, 0, 4 | (1 << 5), 0);  // packed words claiming a byte a pixel
  Desc rgbaPackedAs24 = Desc::RGBA32;
  // Bits per pixel say 24 while the packed words are still those of a 32-bit format; a loader that
  // checked just one of the two would accept it.
  rgbaPackedAs24.Set(1, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 24, Desc::RGBA32.GetPackedA(), Desc::RGBA32.GetPackedB());
  struct Case {
    const char* name;
    Desc format;
    u32 stride;
    std::vector<NiPixelRecordLevel> levels;
    u32 total;
    // A table is good when the first offset is 0, each level fills the space up to the next one,
    // and the total is the end of the last. For the DXT3 chain, 8x8 is four blocks of 16 bytes, so
    // the offsets run 0, 64, 80, 96 and the total is 112.
    bool good;
  } const cases[] = {
      {"good chain", Desc::RGBA32, 4, {{2, 2, 0}, {1, 1, 16}}, 20, true},
      {"good block chain", Block(5), 0, {{8, 8, 0}, {4, 4, 64}, {2, 2, 80}, {1, 1, 96}}, 112, true},
      {"good, no levels", Desc::RGB24, 3, {}, 0, true},
      {"first offset not 0", Desc::RGBA32, 4, {{2, 2, 4}, {1, 1, 20}}, 24, false},
      {"level larger than its span", Desc::RGBA32, 4, {{4, 2, 0}, {1, 1, 16}}, 20, false},
      {"level smaller than its span", Desc::RGBA32, 4, {{1, 2, 0}, {1, 1, 16}}, 20, false},
      {"total not the end of the last level", Desc::RGBA32, 4, {{2, 2, 0}, {1, 1, 16}}, 64, false},
      {"offsets going back", Desc::RGBA32, 4, {{2, 2, 0}, {0, 0, 16}, {1, 1, 8}}, 12, false},
      {"stride not the format's", Desc::RGBA32, 2, {{2, 2, 0}}, 8, false},
      {"stride for a block format", Block(4), 1, {{4, 4, 0}}, 8, false},
      {"block level short of whole blocks", Block(4), 0, {{8, 4, 0}}, 8, false},
      {"bits not a whole pixel width", bits12, 1, {{2, 2, 0}}, 4, false},
      {"block format packed as bytes", dxt1BytesField, 0, {{4, 4, 0}}, 8, false},
      {"packed words of 32 bits on 24-bit pixels", rgbaPackedAs24, 3, {{2, 2, 0}}, 12, false},
      {"none but a total", Desc::RGB24, 3, {}, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NifBytes nif;
    nif.Header(0x04020100, 2);
    AppendPixelDataRecord(nif, c.format, 1, c.stride, c.levels, c.total);
    // The palette comes after the image, so it reads correctly only if the image's loader consumed
    // all its bytes, even when it rejected the table.
    AppendPaletteRecord(nif, 0, 256);
    nif.U32(2).U32(0).U32(1);
    NiStream stream;
    // A bad table does not fail the load as a whole; the image becomes empty and the stream goes
    // on.
    ASSERT_TRUE(stream.LoadMemory(nif.bytes.data(), u32(nif.bytes.size())));
    auto* data = NiKindCast<NiPixelData>(stream.GetObjectAt(0));
    auto* palette = NiKindCast<NiPalette>(stream.GetObjectAt(1));
    ASSERT_NE(data, nullptr);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->GetEntries()[3].m_ucGreen, 252);  // read from its own start
    // The palette link is kept for rejected tables as well, so an empty image can still have a
    // palette.
    EXPECT_EQ(data->GetPalette(), palette);
    if (c.good) {
      EXPECT_EQ(data->GetNumMipmapLevels(), c.levels.size());
      EXPECT_EQ(data->GetTotalSizeInBytes(), c.total);
      // With a total of 0 there is no last byte, and total - 1 would wrap around to a huge index.
      if (c.total != 0) {
        EXPECT_EQ(data->GetBuffer()[c.total - 1], u8(c.total));
      }
    } else {
      EXPECT_EQ(data->GetNumMipmapLevels(), 0u);
      EXPECT_EQ(data->GetBuffer(), nullptr);
      EXPECT_EQ(data->GetTotalSizeInBytes(), 0u);
      EXPECT_EQ(data->GetPixels(), nullptr);
    }
  }
}

// Counts and totals beyond the file fail the whole load before anything is
// made for them.
TEST_F(NiPixelDataStream, CountsBeyondTheFileFailTheLoad) {
  // The record ends shortly after the count, so neither value can be met. The load must stop on
  // the count itself, before making a table of that size.
  for (u32 levels : {0x10000000u, 0xFFFFFFFFu}) {
    NifBytes nif;
    nif.Header(0x04020100, 1).Str("NiPixelData");
    for (int i = 0; i < 8; ++i) nif.U32(0);
    nif.U32(0xFFFFFFFF).U32(levels).U32(4).U32(0);
    NiStream stream;
    EXPECT_FALSE(stream.LoadMemory(nif.bytes.data(), u32(nif.bytes.size())));
    EXPECT_EQ(NiStream::GetLastError(), u32(NiStream::kErrorEndOfFile));
  }
  NifBytes nif;
  nif.Header(0x04020100, 1);
  AppendPixelDataRecord(nif, Desc::RGBA32, 0xFFFFFFFF, 4, {{1, 1, 0}}, 4);
  // The record ends with the total, four bytes, followed by four pixel bytes, which puts the
  // total's low byte eight from the end. Nothing is written after the pixels that could make up
  // for the shortage.
  nif.bytes[nif.bytes.size() - 8] = 0xFF;  // the total's low byte: 255 bytes claimed, 4 there
  NiStream stream;
  EXPECT_FALSE(stream.LoadMemory(nif.bytes.data(), u32(nif.bytes.size())));
  EXPECT_EQ(NiStream::GetLastError(), u32(NiStream::kErrorEndOfFile));
}

}  // namespace
