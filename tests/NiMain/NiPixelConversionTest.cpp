// Pixel format conversion: every routine on two known pixels, the copying
// and palette actions, level selection, the refusals, and the answers
// given without pixels.
#include "NiMain/NiPixelConversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "NiMain/NiPalette.h"
#include "NiMain/NiPixelData.h"
#include "tests/NiMain/NiPixelTestData.h"

namespace {

using Desc = NiPixelFormatDesc;

// The masks apply to a pixel read as a little-endian word, so a mask of 0xFF picks the first byte
// in memory. The order of the arguments is red, green, blue, alpha, whatever the order of the
// bits.
Desc Masks(u32 r, u32 g, u32 b, u32 a, u32 bits) {
  Desc d;
  d.InitFromMasks(r, g, b, a, bits);
  return d;
}
// The third mask is where the luminance of a bump pixel ends up: converting to kBumpLuma444 puts
// it into bits 0xF00.
Desc Bump(u32 r, u32 g, u32 a, u32 bits) {
  Desc d;
  d.InitBump(r, g, a, bits);
  return d;
}
// Takes a bare format number, which is how the tables below get their block formats: 4, 5 and 6
// appear there as DXT1, DXT3 and DXT5.
Desc ConversionFormat(u32 id) {
  Desc d;
  d.InitFromFormat(id);
  return d;
}

// Green has six bits against five for red and blue, so a routine that assumed equal widths would
// fail on this format.
const Desc kRGB565 = Masks(0xF800, 0x7E0, 0x1F, 0, 16);
// Four bits a channel keep the high nibble of each byte. Entry 0 of the test palette, (255, 128,
// 0, 17), becomes 0x1F80 when its alpha is used.
const Desc kARGB4444 = Masks(0xF00, 0xF0, 0xF, 0xF000, 16);
// Same colour layout as kARGB8888 but with no alpha mask. As a destination its top byte is written
// as 0, and as a source its top byte is ignored and alpha reads as 255.
const Desc kXRGB8888 = Masks(0xFF0000, 0xFF00, 0xFF, 0, 32);
const Desc kARGB8888 = Masks(0xFF0000, 0xFF00, 0xFF, 0xFF000000, 32);
// The colour bits of ABGR1555 without its alpha bit. The swap between the two 1555 layouts must
// not accept it, and the tables below expect a refusal from both functions.
const Desc kXBGR1555 = Masks(0x1F, 0x3E0, 0x7C00, 0, 16);
// Red has the highest mask, so the bytes in memory run blue, green, red.
const Desc kBGR24 = Masks(0xFF0000, 0xFF00, 0xFF, 0, 24);
// 24 bits, red first, but another format than RGB24 (it names an alpha).
const Desc kRGB24WithAlphaMask = Masks(0xFF, 0xFF00, 0xFF0000, 0xFF000000, 24);
// 24 bits with green in the first byte: no routine reads it.
const Desc kGRB24 = Masks(0xFF00, 0xFF, 0xFF0000, 0, 24);
// Four bits for each of the three channels. The source bytes 0x12, 0xF0 with full luminance give
// 0x1, 0xF and 0xF, that is the word 0x0FF1.
const Desc kBumpLuma444 = Bump(0xF, 0xF0, 0xF00, 16);
// The first two channels trade places compared with the source bytes, so a routine that copied
// bytes instead of following the masks would be caught.
const Desc kBumpLuma32Swapped = Bump(0xFF00, 0xFF, 0xFF0000, 32);

// Entry 0 (255, 128, 0, 17), entry 1 (16, 32, 64, 200), the rest 0.
NiPalette* TestPalette(bool hasAlpha) {
  // Both alphas differ from 255 and are filled in even when hasAlpha is false. That lets the PAL8
  // cases show that entry alpha is ignored (255 comes out) and the PALA8 cases that it is used (17
  // and 200 come out).
  NiPaletteEntry entries[256] = {};
  entries[0] = {255, 128, 0, 17};
  entries[1] = {16, 32, 64, 200};
  // The new palette is returned as a raw pointer; callers pass it straight to SetPalette or into a
  // NiRefPtr, which then holds the reference.
  return MAVO_NEW NiPalette(entries, hasAlpha);
}

// Asking for 0 levels gives the full mip-map chain, and the fill covers the whole buffer, not just
// the first level. Tests rely on a known fill to see which bytes a conversion wrote.
NiRefPtr<NiPixelData> Image(const Desc& format, u32 w, u32 h, u32 levels, u8 fill) {
  NiRefPtr<NiPixelData> data = MAVO_NEW NiPixelData(w, h, format, levels);
  // An image can come out with no levels and so no bytes; the check keeps memset away from a
  // buffer that may be null.
  if (data->GetTotalSizeInBytes() != 0) std::memset(data->GetBuffer(), fill, data->GetTotalSizeInBytes());
  return data;
}

// A snapshot of the bytes of all levels. Being a copy, it can be taken before a call and compared
// with the buffer afterwards.
std::vector<u8> Bytes(const NiPixelData& data) {
  return std::vector<u8>(data.GetBuffer(), data.GetBuffer() + data.GetTotalSizeInBytes());
}

// Each case converts a 2x1 image; the destination starts as 0xAA bytes.
TEST(NiPixelConversion, EveryRoutineOnKnownPixels) {
  // The indices run 1, 0, so palettised cases expect entry 1 first and the colours in the opposite
  // order from the rgb arrays. Output in plain entry order would fail.
  const std::vector<u8> pal = {1, 0};
  const std::vector<u8> rgb = {255, 128, 0, 16, 32, 64};
  const std::vector<u8> bgr = {0, 128, 255, 64, 32, 16};
  // The second alpha, 0x70, is neither 0 nor 255, so a routine that drops alpha or forces it to
  // full can be told from one that carries it over.
  const std::vector<u8> rgba = {255, 128, 0, 255, 16, 32, 64, 0x70};
  const std::vector<u8> bump = {0x12, 0xF0, 0x80, 0x08};
  // The fourth byte of each pixel, 0x00 and 0x99, carries no channel. Case 16 expects 0 in its
  // place, which shows that it is not copied along.
  const std::vector<u8> bumpLuma = {0x12, 0xF0, 0x77, 0x00, 0x80, 0x08, 0x01, 0x99};
  // Words are stored low byte first: 0xFC00 has red 31, green 32 and blue 0. Channels widen by
  // shifting alone, so red 31 becomes 31 * 8 = 248 rather than 255, and green 32 becomes 32 * 4 =
  // 128.
  const std::vector<u8> w565 = {0x00, 0xFC, 0x08, 0x11};  // (248, 128, 0), (16, 32, 64)
  const std::vector<u8> w8888 = {0x40, 0x20, 0x10, 0x70, 0x00, 0x80, 0xFF, 0xFF};
  // Names that share a leading number try one kind of conversion with different formats. The
  // expected bytes are in memory order, so the 4444 word 0xF124 is listed as 0x24, 0xF1.
  struct Case {
    const char* name;
    Desc src;
    std::vector<u8> pixels;
    Desc dst;
    std::vector<u8> expected;
  } const cases[] = {
      {"1 PAL8 to 16 bits, alpha fully set", Desc::PAL8, pal, kARGB4444, {0x24, 0xF1, 0x80, 0xFF}},
      {"1 PAL8 to 16 bits without alpha", Desc::PAL8, pal, kRGB565, {0x08, 0x11, 0x00, 0xFC}},
      {"2 PAL8 to 24 bits red first", Desc::PAL8, pal, Desc::RGB24, {16, 32, 64, 255, 128, 0}},
      {"2 PAL8 to 24 bits blue first", Desc::PAL8, pal, kBGR24, {64, 32, 16, 0, 128, 255}},
      {"3 PAL8 to 32 bits", Desc::PAL8, pal, kARGB8888, {0x40, 0x20, 0x10, 0xFF, 0x00, 0x80, 0xFF, 0xFF}},
      {"4 PALA8 to 16 bits, entry alpha", Desc::PALA8, pal, kARGB4444, {0x24, 0xC1, 0x80, 0x1F}},
      {"5 PALA8 to 24 bits", Desc::PALA8, pal, kBGR24, {64, 32, 16, 0, 128, 255}},
      {"6 PALA8 to 32 bits", Desc::PALA8, pal, kARGB8888, {0x40, 0x20, 0x10, 0xC8, 0x00, 0x80, 0xFF, 0x11}},
      {"7 RGB24 to 16 bits", Desc::RGB24, rgb, kARGB4444, {0x80, 0xFF, 0x24, 0xF1}},
      {"8 RGB24 to blue-first 24 bits", Desc::RGB24, rgb, kBGR24, bgr},
      {"8 RGB24 to red-first 24 bits of another format", Desc::RGB24, rgb, kRGB24WithAlphaMask, rgb},
      {"9 RGB24 to 32 bits", Desc::RGB24, rgb, kXRGB8888, {0x00, 0x80, 0xFF, 0x00, 0x40, 0x20, 0x10, 0x00}},
      {"10 RGBA32 to 16 bits", Desc::RGBA32, rgba, kARGB4444, {0x80, 0xFF, 0x24, 0x71}},
      {"10 RGBA32 to 565", Desc::RGBA32, rgba, kRGB565, {0x00, 0xFC, 0x08, 0x11}},
      {"11 RGBA32 to 24 bits", Desc::RGBA32, rgba, kBGR24, bgr},
      {"12 RGBA32 to 32 bits", Desc::RGBA32, rgba, kARGB8888, {0x00, 0x80, 0xFF, 0xFF, 0x40, 0x20, 0x10, 0x70}},
      {"13 BUMP16 to 16 bits", Desc::BUMP16, bump, kBumpLuma444, {0xF1, 0x0F, 0x08, 0x0F}},
      {"14 BUMP16 to 32 bits",
       Desc::BUMP16,
       bump,
       kBumpLuma32Swapped,
       {0xF0, 0x12, 0xFF, 0x00, 0x08, 0x80, 0xFF, 0x00}},
      {"15 BUMPLUMA32 to 16 bits", Desc::BUMPLUMA32, bumpLuma, kBumpLuma444, {0xF1, 0x07, 0x08, 0x00}},
      {"15 BUMPLUMA32 to BUMP16", Desc::BUMPLUMA32, bumpLuma, Desc::BUMP16, {0x12, 0xF0, 0x80, 0x08}},
      {"16 BUMPLUMA32 to 32 bits",
       Desc::BUMPLUMA32,
       bumpLuma,
       kBumpLuma32Swapped,
       {0xF0, 0x12, 0x77, 0x00, 0x08, 0x80, 0x01, 0x00}},
      {"17 ABGR1555 to ARGB1555", Desc::ABGR1555, {0x1F, 0x80, 0x01, 0x7C}, Desc::ARGB1555, {0x00, 0xFC, 0x1F, 0x04}},
      {"18 ARGB1555 to ABGR1555", Desc::ARGB1555, {0x00, 0xFC, 0x1F, 0x04}, Desc::ABGR1555, {0x1F, 0x80, 0x01, 0x7C}},
      {"19 ABGR1555 to RGBA32",
       Desc::ABGR1555,
       {0xFF, 0xFF, 0x00, 0x00},
       Desc::RGBA32,
       {248, 248, 248, 128, 0, 0, 0, 0}},
      {"19 ARGB4444 to RGBA32",
       kARGB4444,
       {0xF0, 0xF0, 0x0F, 0x0F},
       Desc::RGBA32,
       {0, 0xF0, 0, 0xF0, 0xF0, 0, 0xF0, 0}},
      {"20 565 to RGBA32", kRGB565, w565, Desc::RGBA32, {248, 128, 0, 255, 16, 32, 64, 255}},
      {"21 blue-first 24 bits to RGBA32", kBGR24, bgr, Desc::RGBA32, {255, 128, 0, 255, 16, 32, 64, 255}},
      {"21 green-first 24 bits: level left unwritten", kGRB24, bgr, Desc::RGBA32, std::vector<u8>(8, 0xAA)},
      {"22 ARGB8888 to RGBA32", kARGB8888, w8888, Desc::RGBA32, {16, 32, 64, 0x70, 255, 128, 0, 255}},
      {"23 XRGB8888 to RGBA32", kXRGB8888, w8888, Desc::RGBA32, {16, 32, 64, 255, 255, 128, 0, 255}},
      {"24 565 to RGB24", kRGB565, w565, Desc::RGB24, {248, 128, 0, 16, 32, 64}},
      {"24 ABGR1555 to RGB24", Desc::ABGR1555, {0x1F, 0x80, 0x01, 0x7C}, Desc::RGB24, {248, 0, 0, 8, 0, 248}},
      {"25 blue-first 24 bits to RGB24", kBGR24, bgr, Desc::RGB24, rgb},
      {"25 green-first 24 bits: level left unwritten", kGRB24, bgr, Desc::RGB24, std::vector<u8>(6, 0xAA)},
      {"26 XRGB8888 to RGB24", kXRGB8888, w8888, Desc::RGB24, {16, 32, 64, 255, 128, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NiRefPtr<NiPixelData> src = Image(c.src, 2, 1, 1, 0);
    // Guards the memcpy below: a 2x1 image needs 2, 4, 6 or 8 bytes depending on its format, and a
    // table row of the wrong length would otherwise overrun the buffer or leave it partly filled.
    ASSERT_EQ(src->GetTotalSizeInBytes(), c.pixels.size());
    std::memcpy(src->GetBuffer(), c.pixels.data(), c.pixels.size());
    // The palette's alpha flag follows the source format, so palette and format agree in each
    // palettised case.
    if (c.src == Desc::PAL8 || c.src == Desc::PALA8) src->SetPalette(TestPalette(c.src == Desc::PALA8));
    NiRefPtr<NiPixelData> dst = Image(c.dst, 2, 1, 1, 0xAA);
    // Level -1 asks for all levels. The call also reports success for the green-first 24-bit
    // sources, although it writes nothing there; those rows expect the 0xAA fill to survive.
    ASSERT_TRUE(NiPixelConversion::ConvertPixelDataInto(*dst, *src, -1));
    EXPECT_EQ(Bytes(*dst), c.expected);
    // None of these destinations is palettised, so a palette on one of them could only have leaked
    // over from the source.
    EXPECT_EQ(dst->GetPalette(), nullptr);
  }
}

TEST(NiPixelConversion, PaletteCopiesBetweenThePalettisedFormats) {
  NiRefPtr<NiPixelData> pal8 = Image(Desc::PAL8, 4, 2, 1, 0);
  // Distinct values, 0 to 21 in steps of 3, so a shifted or repeated copy cannot pass as a right
  // one. The indices need not point at filled palette entries, since pixels are not looked up
  // here.
  for (u32 i = 0; i < 8; ++i) pal8->GetBuffer()[i] = u8(i * 3);
  pal8->SetPalette(TestPalette(false));

  // PAL8 to PALA8: pixels as they are, alpha 255 in a palette of its own,
  // also when the destination shared the source's palette.
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "destination shared the palette" : "destination without palette");
    NiRefPtr<NiPixelData> pala8 = Image(Desc::PALA8, 4, 2, 1, 0xAA);
    // The risky setup: setting alpha to 255 in place would also change the source, which holds the
    // same palette. The conversion has to give the destination a separate one first.
    if (shared) pala8->SetPalette(pal8->GetPalette());
    ASSERT_TRUE(NiPixelConversion::ConvertPixelDataInto(*pala8, *pal8, -1));
    EXPECT_EQ(Bytes(*pala8), Bytes(*pal8));
    ASSERT_NE(pala8->GetPalette(), nullptr);
    EXPECT_NE(pala8->GetPalette(), pal8->GetPalette());
    // The source alphas are 17, 200 and 0, so finding 255 in all 256 entries shows they were
    // rewritten, including those no pixel refers to.
    for (u32 i = 0; i < 256; ++i) EXPECT_EQ(pala8->GetPalette()->GetEntries()[i].m_ucAlpha, 255) << i;
    EXPECT_EQ(pala8->GetPalette()->GetEntries()[1].m_ucBlue, 64);
    EXPECT_EQ(pal8->GetPalette()->GetEntries()[1].m_ucAlpha, 200);  // the source's own is untouched
  }

  // PALA8 to PAL8: a new palette without alpha that still holds the bytes.
  NiRefPtr<NiPixelData> pala8 = Image(Desc::PALA8, 4, 2, 1, 9);
  pala8->SetPalette(TestPalette(true));
  NiRefPtr<NiPixelData> back = Image(Desc::PAL8, 4, 2, 1, 0xAA);
  // Shared again, now in the other direction: clearing the alpha flag in place would turn the
  // source's palette into one without alpha, which the last check of this block rules out.
  back->SetPalette(pala8->GetPalette());
  ASSERT_TRUE(NiPixelConversion::ConvertPixelDataInto(*back, *pala8, -1));
  EXPECT_EQ(Bytes(*back), std::vector<u8>(8, 9));
  ASSERT_NE(back->GetPalette(), pala8->GetPalette());
  EXPECT_FALSE(back->GetPalette()->GetHasAlpha());
  // Dropping alpha is a matter of the flag; the entry's own alpha byte, 200, is carried over
  // unchanged.
  EXPECT_EQ(back->GetPalette()->GetEntries()[1].m_ucAlpha, 200);
  EXPECT_TRUE(pala8->GetPalette()->GetHasAlpha());

  // The same format: bytes copied, palette assigned to the one it has.
  NiRefPtr<NiPixelData> same = Image(Desc::PAL8, 4, 2, 1, 0xAA);
  // Starts with the alpha flag set, unlike the source's palette. Equality of palettes includes
  // that flag, so the final check shows that it was copied along with the entries.
  NiRefPtr<NiPalette> own = TestPalette(true);
  same->SetPalette(own);
  ASSERT_TRUE(NiPixelConversion::ConvertPixelDataInto(*same, *pal8, -1));
  EXPECT_EQ(Bytes(*same), Bytes(*pal8));
  // The destination keeps its palette object and the contents are overwritten, so anything else
  // holding that object sees the new colours.
  EXPECT_EQ(same->GetPalette(), own);
  EXPECT_TRUE(own->Equals(pal8->GetPalette()));

  // Into itself: nothing moves, and it keeps a palette equal to its own.
  const std::vector<u8> before = Bytes(*pal8);
  ASSERT_TRUE(NiPixelConversion::ConvertPixelDataInto(*pal8, *pal8, -1));
  EXPECT_EQ(Bytes(*pal8), before);
  EXPECT_EQ(pal8->GetPalette()->GetEntries()[1].m_ucBlue, 64);
}

TEST(NiPixelConversion, LevelSelection) {
  // Three levels of 48, 12 and 3 bytes, 63 in total. Each byte holds its own position, so a
  // converted byte tells where it was read from.
  NiRefPtr<NiPixelData> src = Image(Desc::RGB24, 4, 4, 0, 0);
  for (u32 i = 0; i < src->GetTotalSizeInBytes(); ++i) src->GetBuffer()[i] = u8(i);

  // One level: only that level is written.
  NiRefPtr<NiPixelData> dst = Image(Desc::RGBA32, 4, 4, 0, 0xAA);
  ASSERT_TRUE(NiPixelConversion::ConvertPixelDataInto(*dst, *src, 1));
  for (u32 i = 0; i < dst->GetTotalSizeInBytes(); ++i) {
    // In the RGBA32 destination the levels take 64, 16 and 4 bytes, so level 1 covers bytes 64 to
    // 79.
    const u32 level1Start = dst->GetOffset(1);
    const bool inLevel1 = i >= level1Start && i < dst->GetOffset(2);
    if (!inLevel1) {
      EXPECT_EQ(dst->GetBuffer()[i], 0xAA) << i;
    } else if ((i - level1Start) % 4 == 3) {
      EXPECT_EQ(dst->GetBuffer()[i], 255) << i;
    } else {
      const u32 pixel = (i - level1Start) / 4;
      // Level 1 of the source starts at byte 48. Destination byte 70, for example, is 6 bytes into
      // the level: pixel 1, channel 2, so it must hold source byte 48 + 3 + 2 = 53.
      EXPECT_EQ(dst->GetBuffer()[i], u8(48 + pixel * 3 + (i - level1Start) % 4)) << i;
    }
  }

  // All levels, with fewer in the destination than in the source.
  NiRefPtr<NiPixelData> two = Image(Desc::RGB24, 4, 4, 2, 0xAA);
  // With one value in every byte the swap of red and blue is invisible; this part checks which
  // levels are written, not the order of channels.
  NiRefPtr<NiPixelData> bgrSrc = Image(kBGR24, 4, 4, 0, 7);
  ASSERT_TRUE(NiPixelConversion::ConvertPixelDataInto(*two, *bgrSrc, -1));
  EXPECT_EQ(Bytes(*two), std::vector<u8>(60, 7));
}

// Every refusal leaves the destination as it was.
TEST(NiPixelConversion, RefusedConversions) {
  struct Case {
    const char* name;
    Desc src;
    u32 srcW, srcH, srcLevels;
    // Whether the source gets a palette. Palettised rows with it set are refused because of the
    // destination format, those without it because no colours can be looked up.
    bool palette;
    Desc dst;
    u32 dstW, dstH, dstLevels;
    // Either -1 for all levels or the index of a single one. Level 2 against a destination with
    // one level must fail even though the source, with three, has it.
    int level;
  } const cases[] = {
      {"widths differ", Desc::RGBA32, 4, 4, 1, false, Desc::RGBA32, 2, 4, 1, -1},
      {"heights differ", Desc::RGB24, 4, 4, 1, false, Desc::RGBA32, 4, 2, 1, -1},
      {"level 3 of two levels", Desc::RGBA32, 4, 4, 2, false, Desc::RGBA32, 4, 4, 2, 3},
      {"level the destination lacks", Desc::RGBA32, 4, 4, 3, false, kRGB565, 4, 4, 1, 2},
      {"negative level other than -1", Desc::RGBA32, 4, 4, 1, false, kRGB565, 4, 4, 1, -2},
      {"more destination levels", Desc::RGBA32, 4, 4, 1, false, kRGB565, 4, 4, 3, -1},
      {"block destination", Desc::RGBA32, 4, 4, 1, false, ConversionFormat(4), 4, 4, 1, -1},
      {"24 bits, green elsewhere", Desc::RGBA32, 2, 2, 1, false, kGRB24, 2, 2, 1, -1},
      {"24 bits, red in the top byte", Desc::RGBA32, 2, 2, 1, false, Masks(0xFF000000, 0xFF00, 0xFF, 0, 24), 2, 2, 1,
       -1},
      {"PAL8 without palette", Desc::PAL8, 2, 2, 1, false, Desc::RGBA32, 2, 2, 1, -1},
      {"PAL8 without palette to PALA8", Desc::PAL8, 2, 2, 1, false, Desc::PALA8, 2, 2, 1, -1},
      {"PAL8 to a bump format", Desc::PAL8, 2, 2, 1, true, Desc::BUMP16, 2, 2, 1, -1},
      {"PALA8 to a bump format", Desc::PALA8, 2, 2, 1, true, Desc::BUMP16, 2, 2, 1, -1},
      {"PAL8 to 8-bit masks", Desc::PAL8, 2, 2, 1, true, Masks(0xE0, 0x1C, 0x3, 0, 8), 2, 2, 1, -1},
      {"RGB24 to a bump format", Desc::RGB24, 2, 2, 1, false, Desc::BUMP16, 2, 2, 1, -1},
      {"RGBA32 to PAL8", Desc::RGBA32, 2, 2, 1, false, Desc::PAL8, 2, 2, 1, -1},
      {"bump to 24 bits", Desc::BUMP16, 2, 2, 1, false, Bump(0xFF, 0xFF00, 0xFF0000, 24), 2, 2, 1, -1},
      {"bump to a colour format", Desc::BUMPLUMA32, 2, 2, 1, false, Desc::RGBA32, 2, 2, 1, -1},
      {"1555 to a layout of its own", Desc::ABGR1555, 2, 2, 1, false, kXBGR1555, 2, 2, 1, -1},
      {"565 to 4444", kRGB565, 2, 2, 1, false, kARGB4444, 2, 2, 1, -1},
      {"block source", ConversionFormat(6), 4, 4, 1, false, Desc::RGBA32, 4, 4, 1, -1},
      {"mask source of 8 bits", Masks(0xE0, 0x1C, 0x3, 0, 8), 2, 2, 1, false, Desc::RGBA32, 2, 2, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NiRefPtr<NiPixelData> src = Image(c.src, c.srcW, c.srcH, c.srcLevels, 0x33);
    if (c.palette) src->SetPalette(TestPalette(false));
    NiRefPtr<NiPixelData> dst = Image(c.dst, c.dstW, c.dstH, c.dstLevels, 0xAA);
    // Taken after the fill, so the comparison covers the whole destination and would reveal a
    // conversion that gave up halfway.
    const std::vector<u8> before = Bytes(*dst);
    EXPECT_FALSE(NiPixelConversion::ConvertPixelDataInto(*dst, *src, c.level));
    EXPECT_EQ(Bytes(*dst), before);
    // Matters most for PAL8 to PALA8 without a source palette: the refusal must not leave a newly
    // made palette behind.
    EXPECT_EQ(dst->GetPalette(), nullptr);
  }
}

// Level tables from a file that are sound in themselves but do not match
// the destination's chain are refused before any byte moves.
TEST(NiPixelConversion, LevelsOffTheDestinationsChain) {
  // Level 1 is larger than level 0: 2x2 takes 16 bytes and 4x4 takes 64, which fits the offsets
  // and the total of 80. The two asserts confirm that the loader accepts such a table, so the
  // refusal has to come from the conversion.
  NiRefPtr<NiPixelData> offChain = LoadPixelDataRecord(Desc::RGBA32, 4, {{2, 2, 0}, {4, 4, 16}}, 80);
  ASSERT_NE(offChain, nullptr);
  ASSERT_EQ(offChain->GetNumMipmapLevels(), 2u);
  // Covers both the plain copy between equal formats and a real conversion, since each could
  // overrun the destination. Its level 1 is 1x1, 4 bytes in RGBA32, while the source's level 1
  // holds 64.
  for (const Desc& format : {Desc::RGBA32, kRGB565}) {
    NiRefPtr<NiPixelData> dst = Image(format, 2, 2, 0, 0xAA);
    const std::vector<u8> before = Bytes(*dst);
    EXPECT_FALSE(NiPixelConversion::ConvertPixelDataInto(*dst, *offChain, -1));
    EXPECT_FALSE(NiPixelConversion::ConvertPixelDataInto(*dst, *offChain, 1));
    EXPECT_EQ(Bytes(*dst), before);
    // Level 0 is 2x2 on both sides, so it converts by itself. This call comes last because it
    // changes the destination that the comparison above needs untouched.
    EXPECT_TRUE(NiPixelConversion::ConvertPixelDataInto(*dst, *offChain, 0));
  }
}

// The answer rests on the two formats alone and may differ from what ConvertPixelDataInto does.
// RGB24 to BUMP16 is answered with true yet refused, while 565 to RGBA32 is answered with false
// yet converts. Code that asks first must still check the result of the conversion.
TEST(NiPixelConversion, CanConvertPixelData) {
  struct Case {
    const char* name;
    Desc src, dst;
    bool answer;
  } const cases[] = {
      {"same format", kRGB565, kRGB565, true},
      {"same block format", ConversionFormat(5), ConversionFormat(5), true},
      {"to a block format", Desc::RGBA32, ConversionFormat(4), false},
      {"24 bits, green elsewhere", Desc::RGB24, kGRB24, false},
      {"PAL8 to 16 bits", Desc::PAL8, kRGB565, true},
      {"PAL8 to blue-first 24 bits", Desc::PAL8, kBGR24, true},
      {"PALA8 to 32 bits", Desc::PALA8, kARGB8888, true},
      {"PAL8 to 8-bit masks", Desc::PAL8, Masks(0xE0, 0x1C, 0x3, 0, 8), false},
      {"PAL8 to PALA8", Desc::PAL8, Desc::PALA8, true},
      {"PALA8 to PAL8", Desc::PALA8, Desc::PAL8, true},
      {"PAL8 to a bump format", Desc::PAL8, Desc::BUMP16, false},
      {"RGB24 to 16 bits", Desc::RGB24, kRGB565, true},
      {"RGB24 to a bump format (then refused)", Desc::RGB24, Desc::BUMP16, true},
      {"RGBA32 to PAL8", Desc::RGBA32, Desc::PAL8, false},
      {"RGBA32 to 8-bit masks", Desc::RGBA32, Masks(0xE0, 0x1C, 0x3, 0, 8), false},
      {"DXT1 to RGBA32", ConversionFormat(4), Desc::RGBA32, true},
      {"DXT5 to BUMPLUMA32", ConversionFormat(6), Desc::BUMPLUMA32, true},
      {"DXT3 to PAL8", ConversionFormat(5), Desc::PAL8, false},
      {"BUMP16 to BUMPLUMA32", Desc::BUMP16, Desc::BUMPLUMA32, true},
      {"BUMP16 to 24-bit bump (then refused)", Desc::BUMP16, Bump(0xFF, 0xFF00, 0xFF0000, 24), true},
      {"BUMP16 to 16-bit colour", Desc::BUMP16, kRGB565, false},
      {"ABGR1555 to ARGB1555", Desc::ABGR1555, Desc::ARGB1555, true},
      {"ARGB1555 to ABGR1555", Desc::ARGB1555, Desc::ABGR1555, true},
      {"ABGR1555 without alpha", Desc::ABGR1555, kXBGR1555, false},
      {"ABGR1555 to RGBA32 (converts all the same)", Desc::ABGR1555, Desc::RGBA32, false},
      {"565 to RGBA32 (converts all the same)", kRGB565, Desc::RGBA32, false},
      {"4444 to RGBA32", kARGB4444, Desc::RGBA32, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NiPixelConversion::CanConvertPixelData(c.src, c.dst), c.answer) << c.name;
  }
}

}  // namespace
