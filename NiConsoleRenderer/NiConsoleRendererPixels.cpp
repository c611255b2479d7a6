// The renderer's pixel operations: screenshots of the external frame
// buffer, pixel blits into the embedded frame buffer and the pixel format
// chosen for texture preferences.
#include <algorithm>
#include <cstring>

#include "NiConsoleRenderer/NiConsoleRenderer.h"
#include "NiConsoleRenderer/NiConsoleTextureData.h"
#include "NiMain/NiBltSource.h"
#include "NiMain/NiPixelData.h"
#include "platform/gx/gx.h"

namespace {
constexpr u32 kShotWidth = 640;
constexpr u32 kShotHeight = 480;

u8 Clamp255(s32 iValue) { return u8(iValue < 0 ? 0 : (iValue > 255 ? 255 : iValue)); }
}  // namespace

void NiConsoleRenderer::YCbCr422To444(const u8* pucSource, u8* pucDest, u32 uiWidth, u32 uiHeight) {
  const u32 uiPairs = uiWidth / 2;
  for (u32 y = 0; y < uiHeight; ++y) {
    const u8* pucRow = pucSource + std::size_t(y) * uiPairs * 4;
    u8* pucOut = pucDest + std::size_t(y) * uiPairs * 6;
    for (u32 p = 0; p < uiPairs; ++p) {
      const u8* pucPair = pucRow + p * 4;
      u32 uiCb = pucPair[1];
      u32 uiCr = pucPair[3];
      pucOut[0] = pucPair[0];
      pucOut[1] = u8(uiCb);
      pucOut[2] = u8(uiCr);
      // The second pixel takes the chroma halfway to the next pair's.
      if (p + 1 < uiPairs) {
        uiCb = (uiCb + pucPair[5]) / 2;
        uiCr = (uiCr + pucPair[7]) / 2;
      }
      pucOut[3] = pucPair[2];
      pucOut[4] = u8(uiCb);
      pucOut[5] = u8(uiCr);
      pucOut += 6;
    }
  }
}

void NiConsoleRenderer::YCbCrToRGB(const u8* pucSource, u8* pucDest, u32 uiPixels) {
  for (u32 i = 0; i < uiPixels; ++i) {
    const s32 iY = (s32(pucSource[0]) - 16) * 1164;
    const s32 iU = s32(pucSource[1]) - 128;
    const s32 iV = s32(pucSource[2]) - 128;
    pucDest[0] = Clamp255((iY + 1596 * iV + 500) / 1000);
    pucDest[1] = Clamp255((iY - 813 * iV - 391 * iU + 500) / 1000);
    pucDest[2] = Clamp255((iY + 2018 * iU + 500) / 1000);
    pucSource += 3;
    pucDest += 3;
  }
}

// The screenshot is the frame the video output shows from the same buffer,
// converted its own way: each pair's second pixel takes its chroma halfway to
// the next pair's (the video output keeps the pair's), and the colour matrix
// is in thousandths (within 2 levels of the video output's). So it equals
// the presented frame within 2 levels except beside a colour edge between
// two pairs, where the blended chroma moves it further.
NiPixelData* NiConsoleRenderer::TakeScreenshot() {
  const void* pvBuffer = GetFrameBuffer(1);
  if (pvBuffer == nullptr || GetFrameBufferSize() < kShotWidth * kShotHeight * 2) return nullptr;
  constexpr u32 kWorkBytes = kShotWidth * kShotHeight * 3;
  u8* pucYCbCr = MAVO_NEW_ARRAY(u8, kWorkBytes);
  u8* pucRGB = MAVO_NEW_ARRAY(u8, kWorkBytes);
  NiPixelData* pkShot = nullptr;
  if (pucYCbCr != nullptr && pucRGB != nullptr) {
    YCbCr422To444(static_cast<const u8*>(pvBuffer), pucYCbCr, kShotWidth, kShotHeight);
    YCbCrToRGB(pucYCbCr, pucRGB, kShotWidth * kShotHeight);
    pkShot = MAVO_NEW NiPixelData(kShotWidth, kShotHeight, NiPixelFormatDesc::RGBA32, 1);
    u8* pucPixels = pkShot != nullptr ? pkShot->GetPixels() : nullptr;
    if (pucPixels == nullptr) {
      // No memory for the image: no screenshot.
      NiRefPtr<NiPixelData> spDrop = pkShot;
      pkShot = nullptr;
    } else {
      for (u32 i = 0; i < kShotWidth * kShotHeight; ++i) {
        pucPixels[4 * i + 0] = pucRGB[3 * i + 0];
        pucPixels[4 * i + 1] = pucRGB[3 * i + 1];
        pucPixels[4 * i + 2] = pucRGB[3 * i + 2];
        pucPixels[4 * i + 3] = 255;
      }
    }
  }
  MAVODeleteArray(pucYCbCr);
  MAVODeleteArray(pucRGB);
  return pkShot;
}

void NiConsoleRenderer::BlitPixels(NiBltSource* pkSource, const NiRect* pkRect, u32 uiX, u32 uiY) {
  if (pkSource == nullptr) return;
  const NiPixelData* pkPixels = pkSource->GetPixelData();
  // Pixels are read as 32-bit RGBA values.
  if (pkPixels == nullptr || pkPixels->GetPixelStride() != 4) return;
  const u32 uiLevelWidth = pkPixels->GetWidth(0);
  const u32 uiLevelHeight = pkPixels->GetHeight(0);
  u32 uiLeft = 0;
  u32 uiTop = 0;
  u32 uiWidth = pkSource->GetWidth();
  u32 uiHeight = pkSource->GetHeight();
  if (pkRect != nullptr) {
    if (pkRect->m_left < 0.0f || pkRect->m_top < 0.0f || pkRect->m_right < pkRect->m_left ||
        pkRect->m_bottom < pkRect->m_top) {
      return;
    }
    uiLeft = u32(pkRect->m_left);
    uiTop = u32(pkRect->m_top);
    uiWidth = std::min(u32(pkRect->m_right) - uiLeft, pkSource->GetWidth());
    uiHeight = std::min(u32(pkRect->m_bottom) - uiTop, pkSource->GetHeight());
  }
  // Only what lies inside level 0 is read.
  if (uiLeft >= uiLevelWidth || uiTop >= uiLevelHeight) return;
  uiWidth = std::min(uiWidth, uiLevelWidth - uiLeft);
  uiHeight = std::min(uiHeight, uiLevelHeight - uiTop);
  for (u32 r = 0; r < uiHeight; ++r) {
    const u8* pucRow = pkPixels->GetPixels(uiLeft, uiTop + r, 0);
    for (u32 c = 0; c < uiWidth; ++c) {
      const u8* pucPixel = pucRow + 4 * c;
      const u32 uiArgb = (u32(pucPixel[3]) << 24) | (u32(pucPixel[0]) << 16) | (u32(pucPixel[1]) << 8) | pucPixel[2];
      GXPokeARGB(u16(uiX + c), u16(uiY + r), uiArgb);
    }
  }
}

const NiPixelFormatDesc* NiConsoleRenderer::FindClosestPixelFormat(const NiTexture::FormatPrefs& kPrefs) {
  const bool bAlpha = kPrefs.m_eAlphaFormat != NiTexture::FormatPrefs::NONE;
  switch (kPrefs.m_ePixelLayout) {
    case NiTexture::FormatPrefs::TRUE_COLOR_32:
      return &NiPixelFormatDesc::RGBA32;
    case NiTexture::FormatPrefs::HIGH_COLOR_16:
      return bAlpha ? &NiConsoleTextureData::ARGB3444 : &NiConsoleTextureData::RGB565;
    case NiTexture::FormatPrefs::PALETTIZED:
      return &NiPixelFormatDesc::PAL8;
    case NiTexture::FormatPrefs::LAYOUT_DEFAULT:
      return bAlpha ? &NiPixelFormatDesc::RGBA32 : &NiPixelFormatDesc::RGB24;
    default:
      return nullptr;
  }
}
