// The layout of one pixel: a format id, four channel masks, the bits per
// pixel and two packed words that summarise the channels. The packed words
// are the format's identity: two descriptors denote the same format exactly
// when both packed words are equal (masks and bits are not compared).
//
// Packed word A: bits 0-4 the format field, 5-7 the bytes per pixel, 8-13 the
// red width, 14-19 the green width, 20-25 the blue width, 26-31 the alpha
// width. Packed word B: bits 0-4 the red shift, 5-9 green, 10-14 blue, 15-19
// alpha. A channel's shift is the count of zero bits below its mask's lowest
// set bit, its width the run of set bits starting there.
#pragma once

#include "platform/os/types.h"

class NiPixelFormatDesc {
 public:
  enum Format : u32 {
    FORMAT_RGB = 0,
    FORMAT_RGBA = 1,
    FORMAT_PAL = 2,
    FORMAT_PALALPHA = 3,
    FORMAT_DXT1 = 4,
    FORMAT_DXT3 = 5,
    FORMAT_DXT5 = 6,
    FORMAT_RGB24_PLAIN = 7,
    FORMAT_BUMP = 8,
    FORMAT_BUMPLUMA = 9,
  };

  enum Channel : u32 { CHANNEL_RED = 0, CHANNEL_GREEN = 1, CHANNEL_BLUE = 2, CHANNEL_ALPHA = 3 };

  constexpr NiPixelFormatDesc() = default;

  // A mask format: id 1 when alpha is non-zero, else 0. The bytes-per-pixel
  // field is set for 16, 24 and 32 bits only.
  constexpr void InitFromMasks(u32 uiRed, u32 uiGreen, u32 uiBlue, u32 uiAlpha, u32 uiBits) {
    const u32 uiFormat = uiAlpha != 0 ? FORMAT_RGBA : FORMAT_RGB;
    SetMasks(uiFormat, uiRed, uiGreen, uiBlue, uiAlpha, uiBits, uiFormat);
  }
  // FORMAT_PALALPHA or FORMAT_PAL, 8 bits, one byte per pixel.
  constexpr void InitPalettized(bool bHasAlpha) {
    const u32 uiFormat = bHasAlpha ? FORMAT_PALALPHA : FORMAT_PAL;
    Set(uiFormat, 0, 0, 0, 0, 8, uiFormat | (1u << 5), 0);
  }
  // The standard descriptor of a format id; ids above FORMAT_BUMPLUMA leave
  // the descriptor unchanged.
  void InitFromFormat(u32 uiFormat);
  // Red, green and (as the third channel) alpha masks: FORMAT_BUMPLUMA when
  // alpha is non-zero, else FORMAT_BUMP.
  constexpr void InitBump(u32 uiRed, u32 uiGreen, u32 uiAlpha, u32 uiBits) {
    const u32 uiFormat = uiAlpha != 0 ? FORMAT_BUMPLUMA : FORMAT_BUMP;
    SetMasks(uiFormat, uiRed, uiGreen, 0, uiAlpha, uiBits, uiFormat);
  }

  // The same-format test.
  constexpr bool operator==(const NiPixelFormatDesc& kOther) const {
    return m_uiPackedA == kOther.m_uiPackedA && m_uiPackedB == kOther.m_uiPackedB;
  }

  u32 GetFormat() const { return m_uiFormat; }
  u32 GetMask(Channel eChannel) const { return m_auiMasks[eChannel]; }
  u32 GetRedMask() const { return m_auiMasks[CHANNEL_RED]; }
  u32 GetGreenMask() const { return m_auiMasks[CHANNEL_GREEN]; }
  u32 GetBlueMask() const { return m_auiMasks[CHANNEL_BLUE]; }
  u32 GetAlphaMask() const { return m_auiMasks[CHANNEL_ALPHA]; }
  u32 GetBitsPerPixel() const { return m_uiBitsPerPixel; }
  u32 GetPackedA() const { return m_uiPackedA; }
  u32 GetPackedB() const { return m_uiPackedB; }

  // Fields of the packed words.
  u32 GetFormatField() const { return m_uiPackedA & 0x1F; }
  u32 GetBytesPerPixelField() const { return (m_uiPackedA >> 5) & 0x7; }
  u32 GetWidth(Channel eChannel) const { return (m_uiPackedA >> (8 + 6 * eChannel)) & 0x3F; }
  u32 GetShift(Channel eChannel) const { return (m_uiPackedB >> (5 * eChannel)) & 0x1F; }

  bool IsBlockFormat() const { return IsBlockFormat(m_uiFormat); }
  static constexpr bool IsBlockFormat(u32 uiFormat) {
    return uiFormat == FORMAT_DXT1 || uiFormat == FORMAT_DXT3 || uiFormat == FORMAT_DXT5;
  }

  // All eight fields, as they lie in a file record.
  constexpr void Set(u32 uiFormat, u32 uiRed, u32 uiGreen, u32 uiBlue, u32 uiAlpha, u32 uiBits, u32 uiPackedA,
                     u32 uiPackedB) {
    m_uiFormat = uiFormat;
    m_auiMasks[CHANNEL_RED] = uiRed;
    m_auiMasks[CHANNEL_GREEN] = uiGreen;
    m_auiMasks[CHANNEL_BLUE] = uiBlue;
    m_auiMasks[CHANNEL_ALPHA] = uiAlpha;
    m_uiBitsPerPixel = uiBits;
    m_uiPackedA = uiPackedA;
    m_uiPackedB = uiPackedB;
  }

  // The standard descriptors.
  static const NiPixelFormatDesc PAL8;
  static const NiPixelFormatDesc PALA8;
  static const NiPixelFormatDesc RGB24;
  static const NiPixelFormatDesc RGBA32;
  static const NiPixelFormatDesc BUMP16;
  static const NiPixelFormatDesc BUMPLUMA32;
  static const NiPixelFormatDesc ABGR1555;
  static const NiPixelFormatDesc ARGB1555;

 private:
  static constexpr u32 Shift(u32 uiMask) {
    u32 uiShift = 0;
    while (uiMask != 0 && (uiMask & 1) == 0) {
      uiMask >>= 1;
      ++uiShift;
    }
    return uiShift;
  }
  static constexpr u32 Width(u32 uiMask) {
    uiMask >>= Shift(uiMask);
    u32 uiWidth = 0;
    while ((uiMask & 1) != 0) {
      uiMask >>= 1;
      ++uiWidth;
    }
    return uiWidth;
  }
  static constexpr u32 BytesField(u32 uiBits) {
    return (uiBits == 16 || uiBits == 24 || uiBits == 32) ? uiBits / 8 : 0;
  }

  constexpr void SetMasks(u32 uiFormat, u32 uiRed, u32 uiGreen, u32 uiBlue, u32 uiAlpha, u32 uiBits, u32 uiField) {
    const u32 uiPackedA = (uiField & 0x1F) | (BytesField(uiBits) << 5) | (Width(uiRed) << 8) | (Width(uiGreen) << 14) |
                          (Width(uiBlue) << 20) | (Width(uiAlpha) << 26);
    const u32 uiPackedB = Shift(uiRed) | (Shift(uiGreen) << 5) | (Shift(uiBlue) << 10) | (Shift(uiAlpha) << 15);
    Set(uiFormat, uiRed, uiGreen, uiBlue, uiAlpha, uiBits, uiPackedA, uiPackedB);
  }

  u32 m_uiFormat = FORMAT_RGB;
  u32 m_auiMasks[4] = {0, 0, 0, 0};
  u32 m_uiBitsPerPixel = 0;
  u32 m_uiPackedA = 0;
  u32 m_uiPackedB = 0;
};
