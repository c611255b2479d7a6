// The renderer's pixel operations: the Y'CbCr conversions of screenshots,
// screenshots of the second frame buffer, pixel blits into the embedded
// frame buffer and the pixel format chosen for texture preferences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "NiConsoleRenderer/NiConsoleTextureData.h"
#include "NiMain/NiBltSource.h"
#include "NiMain/NiPixelData.h"
#include "platform/gx/GXCopy.h"
#include "platform/gx/GXEfb.h"
#include "platform/gx/GXRecorder.h"
#include "platform/gx/gx.h"
#include "tests/NiConsoleRenderer/NiConsoleRendererTestSupport.h"

namespace {

using rendertest::RendererTest;

TEST(NiConsolePixels, YCbCrToRGBConvertsInIntegers) {
  struct Case {
    u8 m_aucYCbCr[3];
    u8 m_aucRGB[3];
  };
  const Case akCases[] = {
      {{16, 128, 128}, {0, 0, 0}},
      {{235, 128, 128}, {255, 255, 255}},
      // Red as the frame buffer clear writes it; G and B truncate up to 0.
      {{81, 90, 240}, {254, 0, 0}},
      // Below black with extreme chroma: R clamped at 0.
      {{0, 255, 0}, {0, 36, 238}},
  };
  for (const Case& kCase : akCases) {
    u8 aucOut[3] = {};
    NiConsoleRenderer::YCbCrToRGB(kCase.m_aucYCbCr, aucOut, 1);
    EXPECT_EQ(std::vector<u8>(aucOut, aucOut + 3), std::vector<u8>(kCase.m_aucRGB, kCase.m_aucRGB + 3))
        << int(kCase.m_aucYCbCr[0]) << " " << int(kCase.m_aucYCbCr[1]) << " " << int(kCase.m_aucYCbCr[2]);
  }
}

// Two rows of two pairs: the second pixel of a pair averages its chroma
// with the next pair's, the last pair of a row keeps its own, and rows do
// not mix.
TEST(NiConsolePixels, YCbCr422To444AveragesChromaWithinARow) {
  const u8 aucSource[] = {50, 100, 60, 200, 70, 111, 80, 211, 1, 2, 3, 4, 5, 6, 7, 8};
  u8 aucOut[24] = {};
  NiConsoleRenderer::YCbCr422To444(aucSource, aucOut, 4, 2);
  EXPECT_EQ(std::vector<u8>(aucOut, aucOut + 12),
            (std::vector<u8>{50, 100, 200, 60, 105, 205, 70, 111, 211, 80, 111, 211}));
  EXPECT_EQ(std::vector<u8>(aucOut + 12, aucOut + 24), (std::vector<u8>{1, 2, 4, 3, 4, 6, 5, 6, 8, 7, 6, 8}));
}

TEST(NiConsolePixels, ClosestPixelFormatByLayoutAndAlpha) {
  using Prefs = NiTexture::FormatPrefs;
  struct Case {
    Prefs::PixelLayout m_eLayout;
    Prefs::AlphaFormat m_eAlpha;
    const NiPixelFormatDesc* m_pkExpected;
  };
  const Case akCases[] = {
      {Prefs::PALETTIZED, Prefs::NONE, &NiPixelFormatDesc::PAL8},
      {Prefs::HIGH_COLOR_16, Prefs::NONE, &NiConsoleTextureData::RGB565},
      {Prefs::HIGH_COLOR_16, Prefs::SMOOTH, &NiConsoleTextureData::ARGB3444},
      {Prefs::TRUE_COLOR_32, Prefs::NONE, &NiPixelFormatDesc::RGBA32},
      {Prefs::LAYOUT_DEFAULT, Prefs::NONE, &NiPixelFormatDesc::RGB24},
      {Prefs::LAYOUT_DEFAULT, Prefs::BINARY, &NiPixelFormatDesc::RGBA32},
      {Prefs::COMPRESSED, Prefs::SMOOTH, nullptr},
      {Prefs::BUMPMAP, Prefs::NONE, nullptr},
  };
  for (const Case& kCase : akCases) {
    EXPECT_EQ(NiConsoleRenderer::FindClosestPixelFormat(Prefs(kCase.m_eLayout, Prefs::MIP_DEFAULT, kCase.m_eAlpha)),
              kCase.m_pkExpected)
        << "layout " << kCase.m_eLayout << " alpha " << kCase.m_eAlpha;
  }
}

// The second frame buffer, cleared to a known colour, comes back as a 640
// x 480 RGBA image, on NTSC and on PAL (528 lines) alike.
TEST_F(RendererTest, ScreenshotReadsTheSecondFrameBuffer) {
  for (u32 eFormat : {u32(VI_NTSC), u32(VI_PAL)}) {
    SCOPED_TRACE(eFormat == VI_PAL ? "PAL" : "NTSC");
    HostVISetTvFormat(eFormat);
    NiConsoleRenderer* pkRenderer = CreateRenderer();
    ASSERT_NE(pkRenderer, nullptr);
    Settle();
    NiConsoleRenderer::ClearFrameBuffer(200, 40, 90, NiConsoleRenderer::GetFrameBufferSize(),
                                        NiConsoleRenderer::GetFrameBuffer(1));
    NiRefPtr<NiPixelData> spShot = pkRenderer->TakeScreenshot();
    ASSERT_NE(spShot, nullptr);
    EXPECT_EQ(spShot->GetWidth(), 640u);
    EXPECT_EQ(spShot->GetHeight(), 480u);
    EXPECT_TRUE(spShot->GetPixelFormat() == NiPixelFormatDesc::RGBA32);
    for (const u8* pucPixel : {spShot->GetPixels(0, 0), spShot->GetPixels(639, 479)}) {
      EXPECT_NEAR(pucPixel[0], 200, 2);
      EXPECT_NEAR(pucPixel[1], 40, 2);
      EXPECT_NEAR(pucPixel[2], 90, 2);
      EXPECT_EQ(pucPixel[3], 255);
    }
    m_spRenderer = nullptr;
    HostGXShutdown();
  }
}

// The whole frame: a screenshot is the presented frame (the video output's
// conversion of the same buffer) within 2 levels of rounding, except for
// the one documented conversion: the second pixel of each pair takes its
// chroma halfway to the next pair's, so at a colour edge between pairs it
// differs, by no more than half the chroma step can move a channel.
TEST_F(RendererTest, AScreenshotIsThePresentedFrameUpToTheChromaBlend) {
  NiConsoleRenderer* pkRenderer = CreateRenderer();
  ASSERT_NE(pkRenderer, nullptr);
  Settle();
  constexpr u32 kW = 640, kH = 480;
  u8* pucBuffer = static_cast<u8*>(NiConsoleRenderer::GetFrameBuffer(1));
  ASSERT_NE(pucBuffer, nullptr);
  // Blocks of colour 6 pixels wide and 5 high: edges inside pairs and
  // between pairs, on every row band.
  const u32 akColours[] = {GXPackRGBA(250, 20, 30, 255),   GXPackRGBA(10, 200, 40, 255), GXPackRGBA(30, 40, 240, 255),
                           GXPackRGBA(240, 240, 240, 255), GXPackRGBA(5, 5, 5, 255),     GXPackRGBA(128, 90, 200, 255)};
  const auto Colour = [&](u32 x, u32 y) { return akColours[(x / 6 + y / 5) % 6]; };
  for (u32 y = 0; y < kH; ++y) {
    for (u32 x = 0; x < kW; x += 2) GXRgbPairToYCbCr(Colour(x, y), Colour(x + 1, y), pucBuffer + (y * kW + x) * 2);
  }
  NiRefPtr<NiPixelData> spShot = pkRenderer->TakeScreenshot();
  ASSERT_NE(spShot, nullptr);
  std::vector<u8> kShown(kW * kH * 3);
  GXXfbToRgb(pucBuffer, kW, kW, kH, kShown.data());
  u32 uiBlended = 0;
  for (u32 y = 0; y < kH; ++y) {
    for (u32 x = 0; x < kW; ++x) {
      const u8* pucPair = pucBuffer + (y * kW + (x & ~1u)) * 2;
      const bool bLast = (x | 1u) + 1 >= kW;
      const bool bBlend = (x & 1) != 0 && !bLast && (pucPair[1] != pucPair[5] || pucPair[3] != pucPair[7]);
      // Half the chroma step moves a channel by at most 2.018 times it.
      const int iLimit =
          bBlend ? 2 + std::max(std::abs(pucPair[1] - pucPair[5]), std::abs(pucPair[3] - pucPair[7])) * 2018 / 2000 + 1
                 : 2;
      const u8* pucShot = spShot->GetPixels(x, y);
      for (int c = 0; c < 3; ++c) {
        const int iDiff = std::abs(int(pucShot[c]) - int(kShown[(y * kW + x) * 3 + c]));
        ASSERT_LE(iDiff, iLimit) << "pixel " << x << ", " << y << " channel " << c;
        if (iDiff > 5) ++uiBlended;
      }
      ASSERT_EQ(pucShot[3], 255);
    }
  }
  // The chroma blend is what makes the two differ by more than rounding.
  EXPECT_GT(uiBlended, 0u);
}

// Blits poke 32-bit pixels; a rectangle reaching past the source reads
// only what lies inside it.
TEST_F(RendererTest, BlitPokesSourcePixelsInsideTheSourceOnly) {
  NiConsoleRenderer* pkRenderer = CreateRenderer();
  ASSERT_NE(pkRenderer, nullptr);
  Settle();
  NiRefPtr<NiPixelData> spPixels = MAVO_NEW NiPixelData(4, 2, NiPixelFormatDesc::RGBA32, 1);
  u8* pucPixels = spPixels->GetPixels();
  for (u32 i = 0; i < 8; ++i) {
    pucPixels[4 * i + 0] = u8(i);
    pucPixels[4 * i + 1] = 0x10;
    pucPixels[4 * i + 2] = 0x20;
    pucPixels[4 * i + 3] = 0xFF;
  }
  NiRefPtr<NiBltSource> spSource = static_cast<NiBltSource*>(NiBltSource::Create());
  spSource->SetPixelData(spPixels);

  GXRecorderStart();
  pkRenderer->BlitPixelData(spSource, nullptr, 100, 50);
  EXPECT_EQ(GXRecorderLinesOf("GXPokeARGB").size(), 8u);

  GXRecorderStart();
  const NiRect kBeyond(2.0f, 10.0f, 1.0f, 5.0f);
  pkRenderer->BlitPixelData(spSource, &kBeyond, 10, 20);
  const std::vector<std::string> kPokes = GXRecorderLinesOf("GXPokeARGB");
  ASSERT_EQ(kPokes.size(), 2u);
  // Source pixels (2, 1) and (3, 1), pixels 6 and 7, as ARGB words.
  EXPECT_NE(kPokes[0].find(std::to_string(0xFF061020u)), std::string::npos) << kPokes[0];
  EXPECT_NE(kPokes[1].find(std::to_string(0xFF071020u)), std::string::npos) << kPokes[1];
  EXPECT_NE(kPokes[1].find("(11, 20,"), std::string::npos) << kPokes[1];
}

}  // namespace
