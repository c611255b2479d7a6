/*
 * Supplies the standard pixel descriptors and the lookup from a format id to one of them. The
 * three helpers wrap the in-place Init methods so that each constant can be built in a single
 * constant expression. InitFromFormat then copies such a constant, or fills the fields directly
 * for ids that have none.
 */
#include "NiMain/NiPixelFormatDesc.h"

namespace {

constexpr NiPixelFormatDesc PixelFormatDescMasks(u32 uiRed, u32 uiGreen, u32 uiBlue, u32 uiAlpha, u32 uiBits) {
  NiPixelFormatDesc kDesc;
  kDesc.InitFromMasks(uiRed, uiGreen, uiBlue, uiAlpha, uiBits);
  return kDesc;
}

constexpr NiPixelFormatDesc Palettized(bool bHasAlpha) {
  NiPixelFormatDesc kDesc;
  kDesc.InitPalettized(bHasAlpha);
  return kDesc;
}

constexpr NiPixelFormatDesc Bump(u32 uiRed, u32 uiGreen, u32 uiAlpha, u32 uiBits) {
  NiPixelFormatDesc kDesc;
  kDesc.InitBump(uiRed, uiGreen, uiAlpha, uiBits);
  return kDesc;
}

}  // namespace

// Built at compile time, so they hold their values before any code runs.
constinit const NiPixelFormatDesc NiPixelFormatDesc::PAL8 = Palettized(false);
constinit const NiPixelFormatDesc NiPixelFormatDesc::PALA8 = Palettized(true);
constinit const NiPixelFormatDesc NiPixelFormatDesc::RGB24 = PixelFormatDescMasks(0xFF, 0xFF00, 0xFF0000, 0, 24);
constinit const NiPixelFormatDesc NiPixelFormatDesc::RGBA32 =
    PixelFormatDescMasks(0xFF, 0xFF00, 0xFF0000, 0xFF000000, 32);
constinit const NiPixelFormatDesc NiPixelFormatDesc::BUMP16 = Bump(0xFF, 0xFF00, 0, 16);
constinit const NiPixelFormatDesc NiPixelFormatDesc::BUMPLUMA32 = Bump(0xFF, 0xFF00, 0xFF0000, 32);
// Shares packed word A with ARGB1555, since the channel widths match; only the shifts in word B
// differ, with red at 0 and blue at 10 here and the reverse below.
constinit const NiPixelFormatDesc NiPixelFormatDesc::ABGR1555 = PixelFormatDescMasks(0x1F, 0x3E0, 0x7C00, 0x8000, 16);
constinit const NiPixelFormatDesc NiPixelFormatDesc::ARGB1555 = PixelFormatDescMasks(0x7C00, 0x3E0, 0x1F, 0x8000, 16);

void NiPixelFormatDesc::InitFromFormat(u32 uiFormat) {
  switch (uiFormat) {
    case FORMAT_RGB:
      *this = RGB24;
      break;
    case FORMAT_RGBA:
      *this = RGBA32;
      break;
    case FORMAT_PAL:
      *this = PAL8;
      break;
    case FORMAT_PALALPHA:
      *this = PALA8;
      break;
    case FORMAT_DXT1:
    case FORMAT_DXT3:
    case FORMAT_DXT5:
      Set(uiFormat, 0, 0, 0, 0, 0, uiFormat, 0);
      break;
    case FORMAT_RGB24_PLAIN:
      // Records three bytes per pixel but no masks: word A is 7 | 96 = 103, so this does not
      // compare equal to RGB24.
      Set(uiFormat, 0, 0, 0, 0, 24, uiFormat | (3u << 5), 0);
      break;
    case FORMAT_BUMP:
      *this = BUMP16;
      break;
    case FORMAT_BUMPLUMA:
      *this = BUMPLUMA32;
      break;
    default:
      break;
  }
}
