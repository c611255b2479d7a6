// The renderer's texture images: the format each source becomes, the
// palette-image headers, the tiled texels decoded back by the host graphics
// layer, the magenta stand-in, precaching, rebuilds that wait for the
// frames reading the old image, render targets and blit sources.
#include <cstdlib>
#include <vector>

#include "NiConsoleRenderer/NiConsoleTextureData.h"
#include "NiMain/NiCameraFrustum.h"
#include "NiMain/NiDevImageConverter.h"
#include "NiMain/NiPalette.h"
#include "NiMain/NiRenderedTexture.h"
#include "NiMain/NiSourceTexture.h"
#include "platform/gx/GXEfb.h"
#include "platform/gx/GXTexture.h"
#include "platform/gx/gx.h"
#include "tests/NiConsoleRenderer/NiConsoleRendererTestSupport.h"

namespace {

using Prefs = NiTexture::FormatPrefs;
using rendertest::DrainQueue;
using rendertest::RendererTest;

// Image fields are assembled byte by byte, most significant first, so the checks read the
// big-endian image the same way on a host of either byte order.
u32 BE32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }
u32 BE16(const u8* p) { return u32(p[0]) << 8 | p[1]; }

// A colour per texel that differs in every channel across the image.
void Colour(u32 x, u32 y, u8* pucRGBA) {
  // Each channel wraps modulo 256: at (7, 0) red is 259, stored as 3. The colour depends only on
  // the position, so Expected can work it out again without looking at the source buffer.
  pucRGBA[0] = u8(x * 37 + y * 11);
  pucRGBA[1] = u8(x * 5 + y * 71);
  pucRGBA[2] = u8(x * 113 + y * 3 + 40);
  pucRGBA[3] = u8(x * 29 + y * 53 + 7);
}

// Five bits of red, six of green and five of blue, red on top. The low bits are cut off, not
// rounded, so (255, 7, 8) gives 31, 1 and 1.
u16 Pack565(const u8* c) { return u16((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | (c[2] >> 3)); }

// Pixel data of a source kind with the colours above.
enum class Kind { RGBA32, RGB24, PAL8, DXT1 };

// Returns a new one-level object with no reference taken yet; the caller puts it in a NiRefPtr or
// hands it on. Expected mirrors the patterns written here, so a change to one needs the same
// change in the other.
NiPixelData* MakePixels(Kind eKind, u32 uiWidth, u32 uiHeight) {
  NiPixelFormatDesc kFormat;
  switch (eKind) {
    case Kind::RGBA32:
      kFormat = NiPixelFormatDesc::RGBA32;
      break;
    case Kind::RGB24:
      kFormat = NiPixelFormatDesc::RGB24;
      break;
    case Kind::PAL8:
      kFormat = NiPixelFormatDesc::PAL8;
      break;
    case Kind::DXT1:
      // The other three kinds copy a ready-made descriptor; the compressed one is set up from its
      // format code.
      kFormat.InitFromFormat(NiPixelFormatDesc::FORMAT_DXT1);
      break;
  }
  auto* pkPixels = MAVO_NEW NiPixelData(uiWidth, uiHeight, kFormat, 1);
  u8* pucOut = pkPixels->GetBuffer();
  if (eKind == Kind::DXT1) {
    // Each block: colour 0 its own colour, colour 1 black, every texel
    // colour 0 except the block's top-left texel, which is colour 1.
    const u32 uiBlocksX = (uiWidth + 3) / 4, uiBlocksY = (uiHeight + 3) / 4;
    // A compressed block covers 4 x 4 texels in 8 bytes, and the counts round up so a partial
    // block is still written. A 16 x 8 image has 4 x 2 blocks, 64 bytes.
    for (u32 by = 0; by < uiBlocksY; ++by) {
      for (u32 bx = 0; bx < uiBlocksX; ++bx, pucOut += 8) {
        u8 c[4];
        Colour(bx * 4, by * 4, c);
        // With the top bit of red set, the packed value is at least 0x8000 and so above colour 1,
        // which is 0. A block whose colour 0 is not the greater would switch to the three-colour
        // mode, where one index means transparent.
        c[0] |= 0x80;  // colour 0 above colour 1: a four-colour block
        const u16 us0 = Pack565(c);
        // DXT1 stores its two colours low byte first, unlike the big-endian GX image built from
        // them.
        pucOut[0] = u8(us0);
        pucOut[1] = u8(us0 >> 8);
        pucOut[2] = pucOut[3] = 0;
        // Each texel has a two-bit index, the top-left one in the lowest bits of the first byte.
        // 0x01 therefore picks colour 1 for that texel alone, which would show up blocks or rows
        // that were mirrored during conversion.
        pucOut[4] = 0x01;
        pucOut[5] = pucOut[6] = pucOut[7] = 0;
      }
    }
    return pkPixels;
  }
  if (eKind == Kind::PAL8) {
    NiPaletteEntry akEntries[256];
    // Red rises, green falls and blue steps by 7 modulo 256, so no two entries are alike. Entry
    // 200 is (200, 55, 120), since 1400 wraps to 120.
    for (u32 i = 0; i < 256; ++i) akEntries[i] = {u8(i), u8(255 - i), u8(i * 7), 255};
    pkPixels->SetPalette(MAVO_NEW NiPalette(akEntries, false));
  }
  // Only as many bytes as the format has are copied from the four of each colour: RGB24 takes
  // three and drops the alpha.
  const u32 uiStride = pkPixels->GetPixelStride();
  for (u32 y = 0; y < uiHeight; ++y) {
    for (u32 x = 0; x < uiWidth; ++x) {
      u8 c[4];
      Colour(x, y, c);
      // The index is cut to a byte, so it wraps on the wider images: (15, 7) gives 240 + 21 = 261,
      // which is stored as 5.
      if (eKind == Kind::PAL8) {
        *pucOut++ = u8(x * 16 + y * 3);
      } else {
        std::memcpy(pucOut, c, uiStride);
        pucOut += uiStride;
      }
    }
  }
  return pkPixels;
}

// What the source texel (x, y) should decode to, at full precision.
u32 Expected(Kind eKind, const NiPixelData& kPixels, u32 x, u32 y) {
  u8 c[4];
  Colour(x, y, c);
  // Kinds without alpha must decode as opaque, so every case but the default gives 255 there.
  switch (eKind) {
    case Kind::RGB24:
      return GXPackRGBA(c[0], c[1], c[2], 255);
    case Kind::PAL8: {
      // The same cut to a byte as in MakePixels; without it the index could run past the 256
      // entries.
      const NiPaletteEntry& e = kPixels.GetPalette()->GetEntries()[u8(x * 16 + y * 3)];
      return GXPackRGBA(e.m_ucRed, e.m_ucGreen, e.m_ucBlue, 255);
    }
    case Kind::DXT1: {
      if (x % 4 == 0 && y % 4 == 0) return GXPackRGBA(0, 0, 0, 255);
      // Every other texel has the colour of its block's top-left position: (6, 5) takes the colour
      // of (4, 4). The red bit forced on in MakePixels is forced on here too.
      Colour(x / 4 * 4, y / 4 * 4, c);
      c[0] |= 0x80;
      // The bits lost to 5:6:5 are not taken off here; the case's tolerance allows for them. The
      // loss is at most 7: a red of 135 becomes 16 and expands to 132, while 248 expands to 255.
      return GXPackRGBA(c[0], c[1], c[2], 255);
    }
    default:
      return GXPackRGBA(c[0], c[1], c[2], c[3]);
  }
}

// Compares the four packed bytes one by one, as signed ints so that a difference below zero does
// not wrap. The tolerance is inclusive, and 0 asks for equal values.
bool Near(u32 uiA, u32 uiB, u32 uiTolerance) {
  for (u32 s = 0; s < 32; s += 8) {
    if (std::abs(int((uiA >> s) & 0xFF) - int((uiB >> s) & 0xFF)) > int(uiTolerance)) return false;
  }
  return true;
}

// Level 0 of the data's image decoded by the host graphics layer.
std::vector<u32> DecodeLevel0(const NiConsoleTextureData& kData) {
  // The descriptor must exist, as it is read without a check. The result is row by row without
  // tile padding, so callers find texel (x, y) at y * width + x.
  TEXDescriptor* pkDesc = kData.GetDescriptor();
  const TEXHeader& kHeader = *pkDesc->textureHeader;
  std::vector<u32> auiTlut(256, 0);
  // Only palette images have a clutHeader; for the others the table stays zero and is passed along
  // all the same.
  if (pkDesc->clutHeader != nullptr) {
    for (u32 i = 0; i < 256; ++i) {
      // Palette entries are big-endian 5:6:5. Repeating the top bits below makes full scale reach
      // 255: 31 becomes 248 | 7, and 63 becomes 252 | 3.
      const u32 v = BE16(pkDesc->clutHeader->data + 2 * i);
      const u32 r = v >> 11, g = (v >> 5) & 63, b = v & 31;
      auiTlut[i] = GXPackRGBA(r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2, 255);
    }
  }
  std::vector<u32> auiOut(size_t(kHeader.width) * kHeader.height);
  // An EXPECT, because googletest's ASSERT macros return without a value and do not compile in a
  // function that returns one.
  EXPECT_TRUE(
      GXDecodeTexLevel(kHeader.data, kHeader.format, kHeader.width, kHeader.height, auiTlut.data(), auiOut.data()));
  return auiOut;
}

// Tests on this fixture build images directly, with no renderer. The precache switch and the
// default converter are static, so they outlive a test and have to be put back.
class TextureData : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    NiSourceTexture::SetUsePrecache(false);
    NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter);
  }
  void TearDown() override {
    // The base class is torn down first, while the converter is still installed; after that the
    // static settings return to the values later tests start from.
    RendererTest::TearDown();
    NiImageConverter::SetDefault(nullptr);
    NiSourceTexture::SetUsePrecache(true);
  }

  // The texture's data made without a renderer (images are freed at once).
  static NiConsoleSourceTextureData* Build(NiSourceTexture* pkTexture) {
    // The result also becomes the texture's renderer data and goes with the texture, so tests
    // never delete it and must not use it after the texture.
    return NiConsoleSourceTextureData::Create(pkTexture, nullptr);
  }
};

struct FormatCase {
  const char* m_pcName;
  Kind m_eSource;
  u32 m_uiWidth, m_uiHeight;
  Prefs::PixelLayout m_eLayout;
  Prefs::MipFlag m_eMip;
  u32 m_uiGXFormat;
  // Where the texels start, on a 32-byte boundary. A plain image has its 36-byte header at 32,
  // ending at 68, so texels start at 96. With a palette, 512 bytes of entries from 32 put the
  // header at 544, ending at 580, so texels start at 608.
  u32 m_uiDataOffset;
  u32 m_uiDataBytes;  // every level, each padded to its GX size
  u32 m_uiLevels;
  u32 m_uiTolerance;  // per channel, after the format's quantisation
};

// Each row goes through the same steps: build the source, build the image, check the raw header
// bytes, then decode the texels and compare them with the source.
TEST_F(TextureData, EachSourceBecomesItsFormatWithItsHeaderAndDecodesBackToTheSource) {
  // The tolerance follows from the bits the target keeps. RGBA8 from RGBA32 is exact, 5:6:5 loses
  // up to 7, and RGB5A3 can keep just three bits of alpha, whose eight levels lie about 36 apart.
  const FormatCase akCases[] = {
      {"RGBA32 default", Kind::RGBA32, 256, 128, Prefs::LAYOUT_DEFAULT, Prefs::MIP_DEFAULT, GX_TF_RGBA8, 96, 131072, 1,
       0},
      {"PAL8 default", Kind::PAL8, 16, 8, Prefs::LAYOUT_DEFAULT, Prefs::MIP_DEFAULT, GX_TF_C8, 608, 128, 1, 8},
      {"RGB24 high colour", Kind::RGB24, 8, 8, Prefs::HIGH_COLOR_16, Prefs::MIP_DEFAULT, GX_TF_RGB565, 96, 128, 1, 8},
      {"RGBA32 high colour", Kind::RGBA32, 8, 8, Prefs::HIGH_COLOR_16, Prefs::MIP_DEFAULT, GX_TF_RGB5A3, 96, 128, 1,
       36},
      {"DXT1 true colour", Kind::DXT1, 16, 8, Prefs::TRUE_COLOR_32, Prefs::MIP_DEFAULT, GX_TF_RGBA8, 96, 512, 1, 8},
      {"DXT1 default", Kind::DXT1, 16, 8, Prefs::LAYOUT_DEFAULT, Prefs::MIP_DEFAULT, GX_TF_CMPR, 96, 64, 1, 8},
      // 8 x 8, 4 x 4, 2 x 2, 1 x 1: whole 4 x 4 tiles of 64 bytes each.
      {"RGBA32 mip levels", Kind::RGBA32, 8, 8, Prefs::LAYOUT_DEFAULT, Prefs::MIP_YES, GX_TF_RGBA8, 96, 448, 4, 0},
      // A 4 x 4 C8 level fills one 8 x 4 tile.
      {"PAL8 4 x 4", Kind::PAL8, 4, 4, Prefs::LAYOUT_DEFAULT, Prefs::MIP_DEFAULT, GX_TF_C8, 608, 32, 1, 8},
      // 2 x 2 and 1 x 1 levels of the 16-bit and C8 tilers.
      {"RGB24 mip levels", Kind::RGB24, 4, 2, Prefs::HIGH_COLOR_16, Prefs::MIP_YES, GX_TF_RGB565, 96, 96, 3, 8},
      {"PAL8 2 x 2", Kind::PAL8, 2, 2, Prefs::PALETTIZED, Prefs::MIP_DEFAULT, GX_TF_C8, 608, 32, 1, 8},
  };
  for (const FormatCase& kCase : akCases) {
    SCOPED_TRACE(kCase.m_pcName);
    // The test holds its own reference, since the palette and the buffer are read again after the
    // texture has been built.
    NiRefPtr<NiPixelData> spPixels = MakePixels(kCase.m_eSource, kCase.m_uiWidth, kCase.m_uiHeight);
    NiRefPtr<NiSourceTexture> spTexture =
        NiSourceTexture::CreateFromPixelData(spPixels, Prefs(kCase.m_eLayout, kCase.m_eMip, Prefs::ALPHA_DEFAULT));
    NiConsoleSourceTextureData* pkData = Build(spTexture);
    ASSERT_NE(pkData, nullptr);
    EXPECT_EQ(spTexture->GetRendererData(), pkData);
    EXPECT_EQ(pkData->GetWidth(), kCase.m_uiWidth);
    EXPECT_EQ(pkData->GetHeight(), kCase.m_uiHeight);
    EXPECT_EQ(pkData->HasMipmaps(), kCase.m_uiLevels > 1);

    const u8* pucImage = pkData->GetImage();
    // The data offset alone tells the two layouts apart, so a new row with a palette must use 608
    // to get the palette checks.
    const bool bPalette = kCase.m_uiDataOffset == 608;
    const u32 uiHeader = bPalette ? 544 : 32;
    // The total is rounded up to 32 bytes. Tiles are whole multiples of 32, so in these rows the
    // rounding adds nothing: 608 + 32 is already 640.
    EXPECT_EQ(pkData->GetImageSize(), (kCase.m_uiDataOffset + kCase.m_uiDataBytes + 31) & ~31u);
    EXPECT_EQ(BE32(pucImage + 0), 0x0020AF30u);
    EXPECT_EQ(BE32(pucImage + 4), 1u);
    EXPECT_EQ(BE32(pucImage + 8), 12u);
    // Offsets count from the start of the image. This word leads to the texture header; the next
    // leads to the palette header at 20, or is 0 without a palette.
    EXPECT_EQ(BE32(pucImage + 12), uiHeader);
    EXPECT_EQ(BE32(pucImage + 16), bPalette ? 20u : 0u);
    if (bPalette) {
      EXPECT_EQ(BE16(pucImage + 20), 256u);
      EXPECT_EQ(pucImage[22], 1u);  // unpacked
      EXPECT_EQ(BE32(pucImage + 24), 1u);
      EXPECT_EQ(BE32(pucImage + 28), 32u);
      // One entry from the middle proves the stride and the packing: entry 200 lies 400 bytes in,
      // and (200, 55, 120) packs to 25, 13 and 15, or 0xC9AF.
      const NiPaletteEntry& kEntry = spPixels->GetPalette()->GetEntries()[200];
      EXPECT_EQ(BE16(pucImage + 32 + 400),
                u32((kEntry.m_ucRed >> 3) << 11 | (kEntry.m_ucGreen >> 2) << 5 | kEntry.m_ucBlue >> 3));
    }
    const u8* pucHeader = pucImage + uiHeader;
    // Height comes before width in the header; the rows that are not square would catch a swap.
    EXPECT_EQ(BE16(pucHeader + 0), kCase.m_uiHeight);
    EXPECT_EQ(BE16(pucHeader + 2), kCase.m_uiWidth);
    EXPECT_EQ(BE32(pucHeader + 4), kCase.m_uiGXFormat);
    EXPECT_EQ(BE32(pucHeader + 8), kCase.m_uiDataOffset);
    EXPECT_EQ(BE32(pucHeader + 12), 1u);
    EXPECT_EQ(BE32(pucHeader + 16), 1u);
    EXPECT_EQ(BE32(pucHeader + 20), 0u);
    EXPECT_EQ(BE32(pucHeader + 24), 0u);
    // The highest level number, not the count: 0 for a single level, 3 for the four levels of the
    // 8 x 8 case.
    EXPECT_EQ(pucHeader[34], kCase.m_uiLevels - 1);
    EXPECT_EQ(pucHeader[35], 1u);  // unpacked

    TEXDescriptor* pkDesc = pkData->GetDescriptor();
    ASSERT_NE(pkDesc, nullptr);
    // The image bytes hold an offset, while the descriptor holds a real pointer to the same
    // texels.
    EXPECT_EQ(pkDesc->textureHeader->data, pucImage + kCase.m_uiDataOffset);
    const std::vector<u32> auiTexels = DecodeLevel0(*pkData);
    for (u32 y = 0; y < kCase.m_uiHeight; ++y) {
      for (u32 x = 0; x < kCase.m_uiWidth; ++x) {
        const u32 uiWant = Expected(kCase.m_eSource, *spPixels, x, y);
        const u32 uiGot = auiTexels[y * kCase.m_uiWidth + x];
        // An ASSERT stops at the first wrong texel; the largest case has 32,768 of them and would
        // otherwise flood the log.
        ASSERT_TRUE(Near(uiGot, uiWant, kCase.m_uiTolerance))
            << x << "," << y << ": " << std::hex << uiGot << " want " << uiWant;
      }
    }
    // The texture keeps its pixels: another texture over them still builds.
    EXPECT_NE(spPixels->GetBuffer(), nullptr);
  }
}

// The expected values come from running the same converter on the same pixels, so what is tested
// is how the tiles carry du and dv, not the conversion itself.
TEST_F(TextureData, BumpPreferencePutsDuAndDvPlus128InAlphaAndBlue) {
  NiRefPtr<NiPixelData> spPixels = MakePixels(Kind::RGBA32, 4, 4);
  NiRefPtr<NiSourceTexture> spTexture =
      NiSourceTexture::CreateFromPixelData(spPixels, Prefs(Prefs::BUMPMAP, Prefs::MIP_DEFAULT, Prefs::ALPHA_DEFAULT));
  NiConsoleSourceTextureData* pkData = Build(spTexture);
  ASSERT_NE(pkData, nullptr);
  EXPECT_EQ(pkData->GetPixelFormat().GetFormat(), u32(NiPixelFormatDesc::FORMAT_BUMPLUMA));
  // The converter's du and dv are signed values from red and green; the
  // tiles carry them offset by 128.
  NiRefPtr<NiPixelData> spBump =
      NiImageConverter::GetDefault()->ConvertPixelData(*spPixels, NiPixelFormatDesc::BUMPLUMA32, nullptr, false);
  ASSERT_NE(spBump, nullptr);
  const std::vector<u32> auiTexels = DecodeLevel0(*pkData);
  // Both sides are 4 x 4 and stored row by row, so one index serves for the decoded texel and for
  // the four source bytes.
  for (u32 i = 0; i < 16; ++i) {
    const u8* pucBump = spBump->GetBuffer() + 4 * i;
    const u32 uiTexel = auiTexels[i];
    // The sum is cut back to a byte, which turns a signed value into an offset one: 0 becomes 128,
    // and -1, stored as 255, becomes 127.
    EXPECT_EQ(uiTexel >> 24, u8(pucBump[0] + 128)) << i;           // alpha: du + 128
    EXPECT_EQ((uiTexel >> 16) & 0xFF, u8(pucBump[1] + 128)) << i;  // blue: dv + 128
    EXPECT_EQ((uiTexel >> 8) & 0xFF, 255u) << i;
  }
}

// A failed build still gives usable data, so callers get a descriptor and not null. The sizes
// cover sides that are not powers of two (1000, 96), one above the 1024 texels GX allows, and one
// of zero.
TEST_F(TextureData, UnusableImagesBecomeOneOpaqueMagentaTexel) {
  NiRefPtr<NiPixelData> spNoPalette = MakePixels(Kind::PAL8, 8, 8);
  spNoPalette->SetPalette(nullptr);
  NiRefPtr<NiPixelData> spNoBuffer = MakePixels(Kind::RGBA32, 8, 8);
  spNoBuffer->FreePixelBuffer();
  // The table holds plain pointers; each texture gets its reference when the loop reaches its row.
  struct Case {
    const char* m_pcName;
    NiSourceTexture* m_pkTexture;
  } akCases[] = {
      {"1000 x 1000", NiSourceTexture::CreateFromPixelData(MakePixels(Kind::RGBA32, 1000, 1000))},
      {"2048 x 1", NiSourceTexture::CreateFromPixelData(MakePixels(Kind::RGBA32, 2048, 1))},
      {"512 x 0", NiSourceTexture::CreateFromPixelData(MAVO_NEW NiPixelData(512, 0, NiPixelFormatDesc::RGBA32))},
      {"96 x 64", NiSourceTexture::CreateFromPixelData(MakePixels(Kind::RGBA32, 96, 64))},
      {"missing file", NiSourceTexture::CreateFromFile("no-such-texture.tga")},
      {"PAL8 without palette", NiSourceTexture::CreateFromPixelData(spNoPalette)},
      {"pixel data without buffer", NiSourceTexture::CreateFromPixelData(spNoBuffer)},
  };
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.m_pcName);
    NiRefPtr<NiSourceTexture> spTexture = kCase.m_pkTexture;
    // Even the missing file gives a texture object; the failure shows only in the data built from
    // it.
    ASSERT_NE(spTexture, nullptr);
    NiConsoleSourceTextureData* pkData = Build(spTexture);
    ASSERT_NE(pkData, nullptr);
    EXPECT_EQ(pkData->GetWidth(), 1u);
    EXPECT_EQ(pkData->GetHeight(), 1u);
    EXPECT_EQ(pkData->GetDescriptor()->textureHeader->format, u32(GX_TF_RGBA8));
    EXPECT_EQ(DecodeLevel0(*pkData)[0], GXPackRGBA(255, 0, 255, 255));
  }
}

// Building must leave the shared pixels as they were: if the first build freed or changed them,
// the second would turn magenta or differ.
TEST_F(TextureData, TwoTexturesOverOnePixelDataBothBuildIt) {
  NiRefPtr<NiPixelData> spPixels = MakePixels(Kind::RGBA32, 8, 8);
  NiRefPtr<NiSourceTexture> spFirst = NiSourceTexture::CreateFromPixelData(spPixels);
  NiRefPtr<NiSourceTexture> spSecond = NiSourceTexture::CreateFromPixelData(spPixels);
  NiConsoleSourceTextureData* pkFirst = Build(spFirst);
  NiConsoleSourceTextureData* pkSecond = Build(spSecond);
  ASSERT_NE(pkFirst, nullptr);
  ASSERT_NE(pkSecond, nullptr);
  EXPECT_EQ(pkSecond->GetWidth(), 8u);
  EXPECT_EQ(DecodeLevel0(*pkFirst), DecodeLevel0(*pkSecond));
  // Index 9 in an 8-wide image is texel (1, 1), which is (48, 76, 156, 89). RGBA8 keeps every bit,
  // so the match is exact.
  EXPECT_EQ(DecodeLevel0(*pkSecond)[9], Expected(Kind::RGBA32, *spPixels, 1, 1));
}

// ---- With a renderer --------------------------------------------------------

class TextureDataOnRenderer : public TextureData {
 protected:
  // The converter is installed by the base before the renderer exists. A fatal failure here makes
  // googletest skip the test body, so the tests can use m_spRenderer unchecked.
  void SetUp() override {
    TextureData::SetUp();
    ASSERT_NE(CreateRenderer(), nullptr);
    Settle();
  }
  // Presenting puts a frame in the queue and does not wait for it; the tests below depend on that
  // to have frames still pending.
  void Frame() {
    m_spRenderer->ClearBuffers(nullptr, 5);
    m_spRenderer->PresentFrame();
  }
};

// Precaching twice must find the data made the first time. A second one would show up as a next
// element in the list of renderer data.
TEST_F(TextureDataOnRenderer, PrecachingMakesOneDataPerRendererAndBlitSourcesAreARGB8888) {
  NiRefPtr<NiSourceTexture> spTexture = NiSourceTexture::CreateFromPixelData(MakePixels(Kind::RGB24, 4, 4));
  ASSERT_TRUE(m_spRenderer->PrecacheTexture(spTexture));
  ASSERT_TRUE(m_spRenderer->PrecacheTexture(spTexture));
  NiTexture::RendererData* pkData = spTexture->GetRendererData();
  ASSERT_NE(pkData, nullptr);
  EXPECT_EQ(pkData->GetNext(), nullptr);
  EXPECT_EQ(NiConsoleTextureData::Find(spTexture, m_spRenderer), pkData);

  NiRefPtr<NiBltSource> spBlt = static_cast<NiBltSource*>(NiBltSource::Create());
  spBlt->SetPixelData(MakePixels(Kind::RGBA32, 4, 2));
  ASSERT_TRUE(m_spRenderer->PrecacheBltSource(spBlt));
  ASSERT_TRUE(m_spRenderer->PrecacheBltSource(spBlt));
  auto* pkBlt = NiConsoleBltSourceData::Find(spBlt, m_spRenderer);
  ASSERT_NE(pkBlt, nullptr);
  EXPECT_EQ(spBlt->GetRendererData(), pkBlt);
  EXPECT_EQ(pkBlt->GetNext(), nullptr);
  // The source was RGBA32, so the blit data holds a converted copy of the pixels in the same size.
  EXPECT_TRUE(pkBlt->GetPixelData()->GetPixelFormat() == NiConsoleTextureData::ARGB8888);
  EXPECT_EQ(pkBlt->GetWidth(), 4u);
  EXPECT_EQ(pkBlt->GetHeight(), 2u);
}

// The new pixels are written after the change has been noticed but before the rebuild, so the
// decoded texels show when the source was really read.
TEST_F(TextureDataOnRenderer, ARebuildWaitsForTheFramesReadingTheOldImageThenInvalidatesOnce) {
  NiRefPtr<NiPixelData> spPixels = MakePixels(Kind::RGBA32, 4, 4);
  NiRefPtr<NiSourceTexture> spTexture = NiSourceTexture::CreateFromPixelData(spPixels);
  ASSERT_TRUE(m_spRenderer->PrecacheTexture(spTexture));
  auto* pkData = static_cast<NiConsoleSourceTextureData*>(NiConsoleTextureData::Find(spTexture, m_spRenderer));
  const u8* pucOld = pkData->GetImage();
  const std::vector<u32> auiOld = DecodeLevel0(*pkData);

  // Edited in place.
  spTexture->GetPixelData()->SetRevision(spPixels->GetRevision() + 1);
  // A changed revision parks the data instead of rebuilding it, and the call still returns true
  // because the old image remains usable.
  ASSERT_TRUE(pkData->CheckForChange());
  ASSERT_TRUE(pkData->CheckForChange());  // parked once, however often used
  EXPECT_EQ(NiConsoleRenderer::GetParkedTextureCount(), 1u);
  // Only the source changes here. The image must keep its old texels until the queue is empty.
  std::memset(spPixels->GetBuffer(), 0x11, spPixels->GetTotalSizeInBytes());
  Frame();  // this frame still reads the old image
  ASSERT_TRUE(pkData->CheckForChange());
  Frame();  // and so does this one

  GXRecorderStart();
  // The wait may finish one frame at a time, so the old image is checked after every step that
  // leaves a frame queued. The recorder starts before the loop in order to catch the invalidation
  // made by the rebuild.
  while (NiConsoleRenderer::GetQueuedFrameCount() != 0) {
    NiConsoleRenderer::WaitForQueuedFrames();
    if (NiConsoleRenderer::GetQueuedFrameCount() != 0) {
      // A frame that used the texture is still queued: nothing rewritten.
      EXPECT_EQ(pkData->GetImage(), pucOld);
      EXPECT_EQ(DecodeLevel0(*pkData), auiOld);
    }
  }
  EXPECT_EQ(NiConsoleRenderer::GetParkedTextureCount(), 0u);
  EXPECT_FALSE(pkData->IsParked());
  EXPECT_EQ(GXRecorderLinesOf("GXInvalidateTexAll").size(), 1u);
  // Index 5 is texel (1, 1) of the 4 x 4 image; every byte of it comes from the memset, so the
  // rebuild read the edited pixels.
  EXPECT_EQ(DecodeLevel0(*pkData)[5], GXPackRGBA(0x11, 0x11, 0x11, 0x11));
  // Unchanged now: not parked again.
  ASSERT_TRUE(pkData->CheckForChange());
  EXPECT_EQ(NiConsoleRenderer::GetParkedTextureCount(), 0u);
}

// A destroyed texture leaves the parked list at once, but its image memory stays on a retiring
// list until no frame can read it.
TEST_F(TextureDataOnRenderer, DataDestroyedWhileParkedOrJustDrawnLeavesNothingDangling) {
  for (bool bParked : {true, false}) {
    SCOPED_TRACE(bParked ? "parked" : "just drawn");
    NiRefPtr<NiPixelData> spPixels = MakePixels(Kind::RGBA32, 4, 4);
    NiRefPtr<NiSourceTexture> spTexture = NiSourceTexture::CreateFromPixelData(spPixels);
    ASSERT_TRUE(m_spRenderer->PrecacheTexture(spTexture));
    auto* pkData = static_cast<NiConsoleSourceTextureData*>(NiConsoleTextureData::Find(spTexture, m_spRenderer));
    if (bParked) {
      spPixels->SetRevision(spPixels->GetRevision() + 1);
      pkData->CheckForChange();
    }
    Frame();
    // The data goes with the texture while the frame is queued (and after
    // it may have been drawn in the frame being built).
    spTexture = nullptr;
    EXPECT_EQ(NiConsoleRenderer::GetParkedTextureCount(), 0u);
    EXPECT_EQ(NiConsoleRenderer::GetRetiringImageCount(), 1u);
    DrainQueue();
    // Draining the queue is not enough: the frame being built when the texture died may also refer
    // to the image. It is released only after that frame has been presented and drained as well.
    EXPECT_EQ(NiConsoleRenderer::GetRetiringImageCount(), 1u);
    Frame();
    DrainQueue();
    EXPECT_EQ(NiConsoleRenderer::GetRetiringImageCount(), 0u);
  }
}

TEST_F(TextureDataOnRenderer, RenderTargetsHaveAnUnpackedRGBA8ImageAndAnswerForThisRendererOnly) {
  NiRefPtr<NiRenderedTexture> spTarget = NiRenderedTexture::Create(128, 64, m_spRenderer);
  ASSERT_NE(spTarget, nullptr);
  // The cast gives null for data of another class, so the next check covers both missing data and
  // the wrong kind.
  auto* pkData = dynamic_cast<NiConsoleRenderedTextureData*>(NiConsoleTextureData::Find(spTarget, m_spRenderer));
  ASSERT_NE(pkData, nullptr);
  EXPECT_FALSE(pkData->HasMipmaps());
  const TEXHeader& kHeader = *pkData->GetDescriptor()->textureHeader;
  EXPECT_EQ(kHeader.width, 128u);
  EXPECT_EQ(kHeader.height, 64u);
  EXPECT_EQ(kHeader.format, u32(GX_TF_RGBA8));
  EXPECT_EQ(kHeader.data, pkData->GetTexels());
  EXPECT_EQ(kHeader.wrapS, 0u);
  EXPECT_EQ(kHeader.minFilter, 1u);
  // Four bytes a texel plus the 96 bytes in front of them: 32,768 + 96 = 32,864.
  EXPECT_EQ(pkData->GetImageSize(), 128u * 64u * 4u + 96u);

  ASSERT_TRUE(m_spRenderer->SetRenderTarget(spTarget));
  EXPECT_EQ(m_spRenderer->GetRenderTarget(), pkData);
  // The camera's viewport and the clear take the target's size.
  const NiCameraFrustum kFrustum(-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 100.0f);
  m_spRenderer->SetCameraData(NiPoint3(0, 0, 5), NiPoint3(0, 0, -1), NiPoint3(0, 1, 0), NiPoint3(1, 0, 0), kFrustum,
                              NiRect(0, 0.5f, 1, 0));
  // The camera's rectangle spans half the width and the full height, so a 128 x 64 target gives 64
  // by 64. The screen's size would give other numbers.
  EXPECT_EQ(m_spRenderer->GetViewport()[1], 64.0f);  // x, w, y, h
  EXPECT_EQ(m_spRenderer->GetViewport()[3], 64.0f);
  GXRecorderStart();
  m_spRenderer->ClearBuffers(nullptr, 5);
  // The clear covers the whole target, not just the half inside the camera's viewport.
  EXPECT_EQ(GXRecorderLinesOf("GXSetDispCopySrc")[0], "GXSetDispCopySrc(0, 0, 128, 64)");
  // The frame into the target leaves the frame counter and buffers alone.
  const u32 uiFrames = NiConsoleRenderer::GetFrameCounter();
  void* pvBack = NiConsoleRenderer::GetBackBuffer();
  GXRecorderStart();
  m_spRenderer->PresentFrame();
  // Presenting to a target copies the frame buffer into its texture once; the screen's back buffer
  // and frame count are not touched.
  EXPECT_EQ(GXRecorderLinesOf("GXCopyTex").size(), 1u);
  EXPECT_EQ(NiConsoleRenderer::GetFrameCounter(), uiFrames);
  EXPECT_EQ(NiConsoleRenderer::GetBackBuffer(), pvBack);
  DrainQueue();

  // Destroying the target's data clears the render target.
  spTarget = nullptr;
  EXPECT_EQ(m_spRenderer->GetRenderTarget(), nullptr);

  // A texture without data of this renderer: 0, frames go to the screen.
  NiRefPtr<NiRenderedTexture> spOther = NiRenderedTexture::Create(32, 32, m_spRenderer);
  ASSERT_NE(spOther, nullptr);
  // The texture keeps a plain pointer to its data, so it is reset right after the delete;
  // otherwise the lookup below would follow a dead pointer.
  delete spOther->GetRendererData();
  spOther->SetRendererData(nullptr);
  // A refused target returns false and leaves none set, so drawing falls back to the screen.
  EXPECT_FALSE(m_spRenderer->SetRenderTarget(spOther));
  EXPECT_EQ(m_spRenderer->GetRenderTarget(), nullptr);
}

}  // namespace
