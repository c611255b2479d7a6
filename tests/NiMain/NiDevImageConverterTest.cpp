// The image converter: the conversion pipeline (decompression, box-filtered
// mip-map chains, bump maps, reuse of offered pixel data), the base
// converter's NIF-only reading and same-format copies, the device format
// choosers, the default converter and file-name conversion.
#include "NiMain/NiDevImageConverter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NiMain/NiPalette.h"
#include "NiMain/NiPixelData.h"
#include "NiMain/NiTextureCodec.h"
#include "tests/NiMain/NiImageTestFiles.h"

namespace {

using Desc = NiPixelFormatDesc;
using Dev = NiDevImageConverter;
using Prefs = NiTexture::FormatPrefs;

// Zeroes the whole buffer first, so the pixels beyond level0 and the further mip levels read as 0.
// The given bytes land at the start of the buffer, which is level 0, and must not be longer than
// the buffer. In these tests a level count of 0 yields the full chain down to 1 x 1.
NiRefPtr<NiPixelData> Image(const Desc& format, u32 w, u32 h, u32 levels, const ImageBytes& level0) {
  NiRefPtr<NiPixelData> data = MAVO_NEW NiPixelData(w, h, format, levels);
  std::memset(data->GetBuffer(), 0, data->GetTotalSizeInBytes());
  if (!level0.empty()) std::memcpy(data->GetBuffer(), level0.data(), level0.size());
  return data;
}

// Copies the two bytes out instead of casting the pixel pointer, so no alignment is needed. The
// word comes out in the machine's own byte order, and the expected values below are plain integers
// in that order.
u16 Word16(const NiPixelData& data, u32 x, u32 y, u32 level) {
  u16 word;
  std::memcpy(&word, data.GetPixels(x, y, level), 2);
  return word;
}

// Expected values are worked out by hand, so the test checks the filter, the truncation and the
// bit packing together.
TEST(DevImageConverter, MipmapChainIsBoxFilteredThenConverted) {
  // 64 x 64 RGB24 whose top-left 2 x 2 group is known.
  ImageBytes pixels(64 * 64 * 3, 0);
  // The last pixel makes each channel sum leave a remainder: 10 + 30 + 50 + 71 = 161, and 161 / 4
  // = 40.25, which must come out as 40.
  const u8 group[4][3] = {{10, 100, 200}, {30, 120, 210}, {50, 140, 220}, {71, 161, 231}};
  // Here i / 2 is the row and i % 2 the column, so i = 3 goes to byte (1 * 64 + 1) * 3 = 195. The
  // four pixels thus form the group that is averaged into pixel (0, 0) of level 1.
  for (int i = 0; i < 4; ++i) std::memcpy(&pixels[((i / 2) * 64 + i % 2) * 3], group[i], 3);
  NiRefPtr<NiPixelData> source = Image(Desc::RGB24, 64, 64, 1, pixels);

  Dev converter;
  NiRefPtr<NiPixelData> result = converter.ConvertPixelData(*source, Dev::RGB565, nullptr, true);
  ASSERT_NE(result, nullptr);
  // Halving 64 down to 1 gives 64, 32, 16, 8, 4, 2, 1: seven levels, with the 1 x 1 image at index
  // 6.
  ASSERT_EQ(result->GetNumMipmapLevels(), 7u);
  EXPECT_EQ(result->GetWidth(6), 1u);
  EXPECT_EQ(result->GetHeight(6), 1u);
  // Means (40, 130, 215), truncated, then 5-6-5: 5 << 11 | 32 << 5 | 26.
  EXPECT_EQ(Word16(*result, 0, 0, 1), 0x2C1A);
  // Level 0 is the source's own pixel.
  EXPECT_EQ(Word16(*result, 0, 0, 0), (10 >> 3) << 11 | (100 >> 2) << 5 | (200 >> 3));
  EXPECT_EQ(source->GetNumMipmapLevels(), 1u);  // the source is untouched

  // A side that is not a power of two gets no chain.
  NiRefPtr<NiPixelData> odd = Image(Desc::RGB24, 64, 48, 1, {});
  // 48 is not a power of two. The request for a chain is then dropped without failing the
  // conversion, so the result is an image with one level.
  NiRefPtr<NiPixelData> oddResult = converter.ConvertPixelData(*odd, Dev::RGB565, nullptr, true);
  ASSERT_NE(oddResult, nullptr);
  EXPECT_EQ(oddResult->GetNumMipmapLevels(), 1u);
}

// Averaging palette indices would give meaningless colours, so the pixels must be looked up before
// they are filtered. The palette's alphas 7 and 9 do not survive the step through RGB24: the
// result has 255 at both levels.
TEST(DevImageConverter, PalettisedChainIsBuiltInRGB24) {
  NiPaletteEntry entries[256] = {};
  entries[1] = {200, 100, 50, 7};
  entries[2] = {100, 50, 25, 9};
  NiRefPtr<NiPixelData> source = Image(Desc::PAL8, 2, 2, 1, {1, 2, 2, 1});
  source->SetPalette(MAVO_NEW NiPalette(entries, false));

  Dev converter;
  NiRefPtr<NiPixelData> result = converter.ConvertPixelData(*source, Desc::RGBA32, nullptr, true);
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->GetNumMipmapLevels(), 2u);
  EXPECT_EQ(LevelBytes(*result, 0),
            (ImageBytes{200, 100, 50, 255, 100, 50, 25, 255, 100, 50, 25, 255, 200, 100, 50, 255}));
  // Two pixels of each colour are averaged: red (200 + 100 + 100 + 200) / 4 = 150, green 300 / 4 =
  // 75, blue 150 / 4 = 37.5, cut to 37.
  EXPECT_EQ(LevelBytes(*result, 1), (ImageBytes{150, 75, 37, 255}));
}

// When one side is already 1 there is no 2 x 2 group to average, and reading a second column or
// row would run outside the level.
TEST(DevImageConverter, ThinLevelsAverageTwoPixels) {
  // 1 x 4: each further level is the mean of two vertical neighbours.
  NiRefPtr<NiPixelData> tall = Image(Desc::RGBA32, 1, 4, 1, {0, 0, 0, 0, 10, 20, 30, 40, 100, 0, 0, 0, 201, 1, 1, 1});
  Dev converter;
  NiRefPtr<NiPixelData> result = converter.ConvertPixelData(*tall, Desc::RGBA32, nullptr, true);
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->GetNumMipmapLevels(), 3u);
  // The lower pair gives (100 + 201) / 2 = 150 after truncation, and its other channels (0 + 1) /
  // 2 = 0.
  EXPECT_EQ(LevelBytes(*result, 1), (ImageBytes{5, 10, 15, 20, 150, 0, 0, 0}));
  // The two pixels of level 1 are averaged in turn: (5 + 150) / 2 = 77, (10 + 0) / 2 = 5, 15 / 2 =
  // 7 and 20 / 2 = 10.
  EXPECT_EQ(LevelBytes(*result, 2), (ImageBytes{77, 5, 7, 10}));

  NiRefPtr<NiPixelData> wide = Image(Desc::RGB24, 2, 1, 1, {1, 2, 3, 4, 5, 7});
  NiRefPtr<NiPixelData> wideResult = converter.ConvertPixelData(*wide, Desc::RGB24, nullptr, true);
  ASSERT_NE(wideResult, nullptr);
  // The same rule along a row: (1 + 4) / 2 = 2, (2 + 5) / 2 = 3, (3 + 7) / 2 = 5.
  EXPECT_EQ(LevelBytes(*wideResult, 1), (ImageBytes{2, 3, 5}));
}

TEST(DevImageConverter, BlockImagesAreDecompressedOrCopied) {
  NiPixelFormatDesc dxt5;
  dxt5.InitFromFormat(Desc::FORMAT_DXT5);
  NiRefPtr<NiPixelData> source = MAVO_NEW NiPixelData(4, 4, dxt5, 0);
  // A DXT5 block takes 16 bytes and covers 4 x 4 pixels. The 2 x 2 and 1 x 1 levels still need a
  // whole block each, hence 3 * 16 = 48.
  ASSERT_EQ(source->GetTotalSizeInBytes(), 48u);
  // Any bytes form a decodable DXT5 block, so a repeatable pattern that wraps at 256 is enough as
  // input.
  for (u32 i = 0; i < 48; ++i) source->GetBuffer()[i] = u8(i * 37 + 5);

  Dev converter;
  NiRefPtr<NiPixelData> expanded = converter.ConvertPixelData(*source, Desc::RGBA32, nullptr, false);
  ASSERT_NE(expanded, nullptr);
  // The last argument is false, yet three levels come back: it only declines to generate a chain
  // and does not strip the levels the source already has.
  ASSERT_EQ(expanded->GetNumMipmapLevels(), 3u);
  NiTextureCodec codec;
  // Decompressing with the codec directly gives the reference. With RGBA32 as the target, the
  // converter must add no change of its own.
  NiRefPtr<NiPixelData> direct = codec.Decompress(*source);
  ASSERT_NE(direct, nullptr);
  EXPECT_TRUE(expanded->Equals(direct));

  // Into a 16-bit format: decompressed first, then converted.
  NiRefPtr<NiPixelData> reduced = converter.ConvertPixelData(*source, Dev::ARGB4444, nullptr, false);
  ASSERT_NE(reduced, nullptr);
  EXPECT_EQ(reduced->GetNumMipmapLevels(), 3u);

  // With the same block format on both sides nothing is decoded, and since no image is offered the
  // result has to be a separate object with equal contents.
  NiRefPtr<NiPixelData> copy = converter.ConvertPixelData(*source, dxt5, nullptr, false);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy.Get(), source.Get());
  EXPECT_TRUE(copy->Equals(source));
}

// The third argument offers an image to be reused. Comparing pointers shows whether the converter
// wrote into it or made a new one.
TEST(DevImageConverter, OfferedPixelData) {
  Dev converter;
  // 4 * 4 pixels of 3 bytes make 48 bytes, all set to 60. On a uniform image filtering changes
  // nothing, so every level of a chain must hold 60 as well.
  NiRefPtr<NiPixelData> source = Image(Desc::RGB24, 4, 4, 1, ImageBytes(48, 60));

  // The source itself, already in the format, no chain wanted.
  EXPECT_EQ(converter.ConvertPixelData(*source, Desc::RGB24, source, false), source.Get());

  // With a chain wanted, a one-level source offered for itself cannot hold
  // it: a new image with the chain.
  NiRefPtr<NiPixelData> chained = converter.ConvertPixelData(*source, Desc::RGB24, source, true);
  ASSERT_NE(chained, nullptr);
  EXPECT_NE(chained.Get(), source.Get());
  EXPECT_EQ(chained->GetNumMipmapLevels(), 3u);

  // An offered chain of the format receives the generated chain.
  NiRefPtr<NiPixelData> offeredChain = Image(Desc::RGB24, 4, 4, 0, {});
  // Taken before the conversion, because writing into an offered image must raise its revision;
  // that is how a user of the image can tell that the pixels changed.
  const u32 revision = offeredChain->GetRevision();
  EXPECT_EQ(converter.ConvertPixelData(*source, Desc::RGB24, offeredChain, true), offeredChain.Get());
  EXPECT_EQ(LevelBytes(*offeredChain, 2), (ImageBytes{60, 60, 60}));
  EXPECT_GT(offeredChain->GetRevision(), revision);

  // An offered one-level image of the format receives the conversion.
  NiRefPtr<NiPixelData> offered565 = Image(Dev::RGB565, 4, 4, 1, {});
  EXPECT_EQ(converter.ConvertPixelData(*source, Dev::RGB565, offered565, false), offered565.Get());
  // 60 >> 3 = 7 and 60 >> 2 = 15, so the word is 7 << 11 | 15 << 5 | 7. Reading the last pixel
  // shows that the conversion ran to the end of the image.
  EXPECT_EQ(Word16(*offered565, 3, 3, 0), (60 >> 3) << 11 | (60 >> 2) << 5 | (60 >> 3));

  // One of another size cannot: a new image instead.
  NiRefPtr<NiPixelData> small565 = Image(Dev::RGB565, 2, 2, 1, {});
  NiRefPtr<NiPixelData> fresh = converter.ConvertPixelData(*source, Dev::RGB565, small565, false);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh.Get(), small565.Get());

  // A pair no routine serves.
  EXPECT_EQ(converter.ConvertPixelData(*source, Desc::PAL8, nullptr, false), nullptr);
}

// Each output pixel holds the difference to the right neighbour and then the difference to the one
// below, as signed bytes. The sources vary only in red, apart from the alpha of the second one.
TEST(DevImageConverter, BumpMaps) {
  Dev converter;
  NiRefPtr<NiPixelData> row = Image(Desc::RGB24, 4, 1, 1, {10, 0, 0, 20, 0, 0, 5, 0, 0, 5, 0, 0});
  NiRefPtr<NiPixelData> bump = converter.ConvertPixelData(*row, Desc::BUMP16, nullptr, false);
  ASSERT_NE(bump, nullptr);
  EXPECT_TRUE(bump->GetPixelFormat() == Desc::BUMP16);
  // The reds are 10, 20, 5, 5: 20 - 10 = 10, then 5 - 20 = -15, stored as 241, then 0, which the
  // last column repeats. With a single row the vertical difference is 0.
  EXPECT_EQ(LevelBytes(*bump), (ImageBytes{10, 0, 241, 0, 0, 0, 0, 0}));

  // 2 x 2 RGBA32: the last column and row repeat the difference before
  // them; the alpha becomes the third channel.
  NiRefPtr<NiPixelData> square = Image(Desc::RGBA32, 2, 2, 1, {1, 0, 0, 11, 4, 0, 0, 12, 9, 0, 0, 13, 20, 0, 0, 14});
  NiRefPtr<NiPixelData> luma = converter.ConvertPixelData(*square, Desc::BUMPLUMA32, nullptr, false);
  ASSERT_NE(luma, nullptr);
  // The reds are 1, 4 over 9, 20. The horizontal differences are 3 in the top row and 11 in the
  // bottom row, the vertical ones 8 in the left column and 16 in the right.
  EXPECT_EQ(LevelBytes(*luma), (ImageBytes{3, 8, 11, 0, 3, 16, 12, 0, 11, 8, 13, 0, 11, 16, 14, 0}));

  // A source the generator does not serve is converted as it is.
  NiRefPtr<NiPixelData> plain = converter.ConvertPixelData(*luma, Desc::BUMP16, nullptr, false);
  ASSERT_NE(plain, nullptr);
  // Only the first two bytes of each four-byte pixel are kept, so the differences pass through
  // unchanged and are not computed a second time.
  EXPECT_EQ(LevelBytes(*plain), (ImageBytes{3, 8, 3, 16, 11, 8, 11, 16}));
}

TEST(DevImageConverter, FormatChoosers) {
  struct Case {
    Prefs::PixelLayout layout;
    Prefs::AlphaFormat alpha;
    // False overrules the alpha preference: the palettised rows with SMOOTH select PALA8 for the
    // first two devices when this is true and PAL8 when it is false.
    bool wantAlpha;
    const Desc* bgr555;
    const Desc* rgb565;
    // In these three columns nullptr means that the chooser has no format for the request, as for
    // compressed textures on the first and third device.
    const Desc* console;
  };
  const Case cases[] = {
      {Prefs::PALETTIZED, Prefs::SMOOTH, true, &Desc::PALA8, &Desc::PALA8, &Desc::PAL8},
      {Prefs::PALETTIZED, Prefs::NONE, true, &Desc::PAL8, &Desc::PALA8, &Desc::PAL8},
      {Prefs::PALETTIZED, Prefs::SMOOTH, false, &Desc::PAL8, &Desc::PAL8, &Desc::PAL8},
      {Prefs::HIGH_COLOR_16, Prefs::BINARY, true, &Desc::ABGR1555, &Desc::ARGB1555, &Dev::ARGB3444},
      {Prefs::HIGH_COLOR_16, Prefs::SMOOTH, true, &Desc::ABGR1555, &Dev::ARGB4444, &Dev::ARGB3444},
      {Prefs::HIGH_COLOR_16, Prefs::NONE, true, &Dev::XBGR1555, &Dev::ARGB4444, &Dev::ARGB3444},
      {Prefs::HIGH_COLOR_16, Prefs::SMOOTH, false, &Dev::XBGR1555, &Dev::RGB565, &Dev::RGB565},
      {Prefs::TRUE_COLOR_32, Prefs::SMOOTH, true, &Desc::RGBA32, &Dev::ARGB8888, &Desc::RGBA32},
      {Prefs::TRUE_COLOR_32, Prefs::SMOOTH, false, &Desc::RGBA32, &Dev::XRGB8888, &Desc::RGBA32},
      {Prefs::COMPRESSED, Prefs::BINARY, true, nullptr, &Desc::ARGB1555, nullptr},
      {Prefs::COMPRESSED, Prefs::BINARY, false, nullptr, &Dev::RGB565, nullptr},
      {Prefs::BUMPMAP, Prefs::SMOOTH, true, nullptr, &Dev::ARGB8888, nullptr},
      {Prefs::BUMPMAP, Prefs::SMOOTH, false, nullptr, &Dev::XRGB8888, nullptr},
      {Prefs::LAYOUT_DEFAULT, Prefs::ALPHA_DEFAULT, true, &Desc::RGBA32, &Dev::ARGB8888, &Desc::RGBA32},
      {Prefs::LAYOUT_DEFAULT, Prefs::NONE, true, &Desc::RGB24, &Dev::ARGB8888, &Desc::RGBA32},
      {Prefs::LAYOUT_DEFAULT, Prefs::ALPHA_DEFAULT, false, &Desc::RGB24, &Dev::XRGB8888, &Desc::RGB24},
  };
  Dev converter;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << c.layout << " alpha " << c.alpha << " wanted " << c.wantAlpha);
    const Prefs prefs(c.layout, Prefs::MIP_DEFAULT, c.alpha);
    // The pointers themselves are compared, so a chooser has to return the address of the shared
    // descriptor; a copy with equal contents would fail.
    EXPECT_EQ(converter.SelectFormatForBGR555Device(prefs, c.wantAlpha), c.bgr555);
    EXPECT_EQ(converter.SelectFormatForRGB565Device(prefs, c.wantAlpha), c.rgb565);
    EXPECT_EQ(converter.SelectFormatForConsoleDevice(prefs, c.wantAlpha), c.console);
  }
  // The device formats' layouts.
  EXPECT_EQ(Dev::ARGB3444.GetWidth(Desc::CHANNEL_ALPHA), 3u);
  // Three bits of alpha from bit 12 occupy bits 12 to 14, which leaves the top bit of the 16-bit
  // word unused.
  EXPECT_EQ(Dev::ARGB3444.GetShift(Desc::CHANNEL_ALPHA), 12u);
  EXPECT_EQ(Dev::RGB565.GetFormat(), u32(Desc::FORMAT_RGB));
}

TEST(BaseImageConverter, ReadsOnlyNifAndCopiesOnlyIntoTheSameFormat) {
  NiPixelData::RegisterLoaders();
  DiscRoot root;
  root.Write("pic.nif", MakePixelDataNif());
  root.Write("pic.tga", MakeTga({.width = 1, .height = 1, .pixels = {1, 2, 3}}));
  NiImageConverter converter;
  // The name is in upper case although the file was written as pic.nif, so the lookup must not
  // depend on case.
  char nif[] = "PIC.NIF";
  char tga[] = "pic.tga";
  NiRefPtr<NiPixelData> read = converter.ReadImageFile(nif, nullptr);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(LevelBytes(*read), (ImageBytes{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(converter.ReadImageFile(tga, nullptr), nullptr);
  NiPixelFormatDesc format;
  // Starts as true so that the later check for false proves the call really wrote it.
  bool mipmapped = true;
  u32 w = 0, h = 0;
  EXPECT_TRUE(converter.ReadImageFileInfo(nif, format, mipmapped, w, h));
  EXPECT_EQ(w, 2u);
  EXPECT_FALSE(mipmapped);
  EXPECT_FALSE(converter.ReadImageFileInfo(tga, format, mipmapped, w, h));

  EXPECT_TRUE(converter.CanConvertPixelData(Desc::RGB24, Desc::RGB24));
  EXPECT_FALSE(converter.CanConvertPixelData(Desc::RGB24, Desc::RGBA32));
  EXPECT_EQ(converter.ConvertPixelData(*read, Desc::RGB24, nullptr, false), nullptr);
  // Offering the source for itself returns the same object, with no copy made, because the format
  // already matches.
  EXPECT_EQ(converter.ConvertPixelData(*read, Desc::RGBA32, read, false), read.Get());

  NiRefPtr<NiPixelData> copy = converter.ConvertPixelData(*read, Desc::RGBA32, nullptr, false);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy.Get(), read.Get());
  EXPECT_TRUE(copy->Equals(read));

  // A palettised source copied into an offered image of its format: the
  // pixels and a palette copy of its own.
  NiPaletteEntry entries[256] = {};
  entries[3] = {1, 2, 3, 4};
  NiRefPtr<NiPixelData> pal = Image(Desc::PAL8, 2, 1, 1, {3, 0});
  pal->SetPalette(MAVO_NEW NiPalette(entries, false));
  NiRefPtr<NiPixelData> offered = Image(Desc::PAL8, 2, 1, 1, {});
  EXPECT_EQ(converter.ConvertPixelData(*pal, Desc::PAL8, offered, false), offered.Get());
  EXPECT_EQ(LevelBytes(*offered), (ImageBytes{3, 0}));
  ASSERT_NE(offered->GetPalette(), nullptr);
  EXPECT_NE(offered->GetPalette(), pal->GetPalette());
  // The entry's alpha of 4 must be carried over too, although PAL8 pixels are only indices.
  EXPECT_EQ(offered->GetPalette()->GetEntries()[3].m_ucAlpha, 4);
}

// A converter that tells when it dies.
class WatchedConverter : public NiImageConverter {
 public:
  // The flag is written from the destructor, so it must outlive the converter.
  explicit WatchedConverter(bool* dead) : m_dead(dead) {}
  ~WatchedConverter() override { *m_dead = true; }

 private:
  bool* m_dead;
};

// The default converter is shared static state that owns a reference. The steps build on one
// another, and the last ones put back a state that other tests can use.
TEST(BaseImageConverter, DefaultConverterAndFileNames) {
  ASSERT_NE(NiImageConverter::GetDefault(), nullptr);
  bool firstDead = false, secondDead = false;
  auto* first = MAVO_NEW WatchedConverter(&firstDead);
  NiImageConverter::SetDefault(first);
  EXPECT_EQ(NiImageConverter::GetDefault(), first);
  EXPECT_EQ(first->GetRefCount(), 1u);
  // Setting the current default again must neither add a reference nor drop the only one, which
  // would destroy the object while it is being installed.
  NiImageConverter::SetDefault(first);
  EXPECT_EQ(first->GetRefCount(), 1u);
  NiImageConverter::SetDefault(MAVO_NEW WatchedConverter(&secondDead));
  EXPECT_TRUE(firstDead);
  // Replacing the second watched converter before the test returns matters beyond the check: its
  // destructor writes to a local variable that would no longer exist later.
  NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter);
  EXPECT_TRUE(secondDead);

  char* plain = NiImageConverter::ConvertFilename("textures\\wood.tga");
  EXPECT_STREQ(plain, "textures\\wood.tga");
  // The converted name is a fresh allocation that the caller has to free with MAVOFree, even when
  // the text is unchanged.
  MAVOFree(plain);
  NiImageConverter::SetPlatformSubDirectory("console");
  char* sub = NiImageConverter::ConvertFilename("textures\\wood.tga");
  // The subdirectory goes between the last directory and the file name.
  EXPECT_STREQ(sub, "textures\\console\\wood.tga");
  MAVOFree(sub);
  // The subdirectory is static too; left set, it would alter the names converted by later tests.
  NiImageConverter::SetPlatformSubDirectory(nullptr);
  EXPECT_EQ(NiImageConverter::ConvertFilename(nullptr), nullptr);
}

}  // namespace
