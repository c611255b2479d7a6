/*
 * Opens image files through a list of format readers and turns the pixels into the format that is
 * asked for. The file operations share one walk, which matches readers by extension and hands its
 * outcome back through a request record. A conversion runs in stages: block expansion, mip-map
 * chain, then either the offered image or a bump map and a new image. Each stage works on the
 * output of the one before, and intermediate images are dropped as they are replaced. The format
 * selectors stand apart and only map preferences to constant descriptions.
 */
#include "NiMain/NiDevImageConverter.h"

#include "NiMain/NiBMPReader.h"
#include "NiMain/NiDDSReader.h"
#include "NiMain/NiNIFImageReader.h"
#include "NiMain/NiPNGReader.h"
#include "NiMain/NiPixelConversion.h"
#include "NiMain/NiPixelData.h"
#include "NiMain/NiSGIReader.h"
#include "NiMain/NiTGAReader.h"
#include "NiMain/Pak/MAVOFile.h"
#include "NiSystem/Console/NiFilename.h"
#include "NiSystem/Console/NiSystem.h"

using Desc = NiPixelFormatDesc;
using Prefs = NiTexture::FormatPrefs;

namespace {

// Wraps the member call in an expression, so that the constinit constants below can be built at
// compile time and do not depend on the order of static initialisation.
constexpr Desc Masks(u32 uiRed, u32 uiGreen, u32 uiBlue, u32 uiAlpha, u32 uiBits) {
  Desc kDesc;
  kDesc.InitFromMasks(uiRed, uiGreen, uiBlue, uiAlpha, uiBits);
  return kDesc;
}

// Gate for building a mip-map chain in ConvertPixelData; palettized and block destinations do not
// pass.
bool IsColorOrBump(u32 uiFormat) {
  return uiFormat == Desc::FORMAT_RGB || uiFormat == Desc::FORMAT_RGBA || uiFormat == Desc::FORMAT_BUMP ||
         uiFormat == Desc::FORMAT_BUMPLUMA;
}

// True when the levels after the first halve the first down a full chain:
// level i is max(1, width >> i) by max(1, height >> i).
bool IsHalvingChain(const NiPixelData& kData) {
  // For 8 by 2 the levels must be 4 by 1, 2 by 1 and 1 by 1: at level 2 the height 2 >> 2 gives 0
  // and is raised to 1. An image with one level passes.
  for (u32 i = 1; i < kData.GetNumMipmapLevels(); ++i) {
    const u32 uiW = kData.GetWidth(0) >> i;
    const u32 uiH = kData.GetHeight(0) >> i;
    if (kData.GetWidth(i) != (uiW != 0 ? uiW : 1) || kData.GetHeight(i) != (uiH != 0 ? uiH : 1)) return false;
  }
  return true;
}

// One level from the one above it: the truncated mean of each 2 x 2 group
// per byte, of pairs when the level above is one pixel wide or high. Picks
// past an odd last row or column repeat that row or column.
void FilterLevel(const u8* pucAbove, u32 uiAboveWidth, u32 uiAboveHeight, u8* pucLevel, u32 uiWidth, u32 uiHeight,
                 u32 uiStride) {
  auto Pixel = [&](u32 x, u32 y) {
    // Keeps the pick inside the level above. In a 1 by 1 level the pick (0, 1) comes back as (0,
    // 0), so the pair averages to the pixel itself.
    if (x >= uiAboveWidth) x = uiAboveWidth - 1;
    if (y >= uiAboveHeight) y = uiAboveHeight - 1;
    return pucAbove + (std::size_t(y) * uiAboveWidth + x) * uiStride;
  };
  for (u32 y = 0; y < uiHeight; ++y) {
    for (u32 x = 0; x < uiWidth; ++x, pucLevel += uiStride) {
      // A width of 1 is tested first, so a 1 by 1 level above also takes this branch and pairs
      // rows.
      if (uiAboveWidth == 1) {
        const u8* pucA = Pixel(0, 2 * y);
        const u8* pucB = Pixel(0, 2 * y + 1);
        for (u32 c = 0; c < uiStride; ++c) pucLevel[c] = u8((pucA[c] + pucB[c]) >> 1);
      } else if (uiAboveHeight == 1) {
        const u8* pucA = Pixel(2 * x, 0);
        const u8* pucB = Pixel(2 * x + 1, 0);
        for (u32 c = 0; c < uiStride; ++c) pucLevel[c] = u8((pucA[c] + pucB[c]) >> 1);
      } else {
        const u8* pucA = Pixel(2 * x, 2 * y);
        const u8* pucB = Pixel(2 * x + 1, 2 * y);
        const u8* pucC = Pixel(2 * x, 2 * y + 1);
        const u8* pucD = Pixel(2 * x + 1, 2 * y + 1);
        // The sum is formed in int, so four bytes of 255 do not overflow; 1, 2, 2 and 2 add up to
        // 7 and give 1.
        for (u32 c = 0; c < uiStride; ++c) pucLevel[c] = u8((pucA[c] + pucB[c] + pucC[c] + pucD[c]) >> 2);
      }
    }
  }
}

// Lets go of an image this converter made on the way, unless it is the one
// being handed back.
void DropTemporary(NiPixelData* pkTemporary, const NiPixelData* pkResult) {
  // A reference count other than 0 means someone else holds the image, and its deletion is left to
  // them.
  if (pkTemporary != nullptr && pkTemporary != pkResult && pkTemporary->GetRefCount() == 0) delete pkTemporary;
}

}  // namespace

// Red is in bits 0 to 4, green in 5 to 9 and blue in 10 to 14; bit 15 belongs to no channel.
constinit const Desc NiDevImageConverter::XBGR1555 = Masks(0x1F, 0x3E0, 0x7C00, 0, 16);
constinit const Desc NiDevImageConverter::RGB565 = Masks(0xF800, 0x7E0, 0x1F, 0, 16);
constinit const Desc NiDevImageConverter::ARGB4444 = Masks(0xF00, 0xF0, 0xF, 0xF000, 16);
constinit const Desc NiDevImageConverter::XRGB8888 = Masks(0xFF0000, 0xFF00, 0xFF, 0, 32);
constinit const Desc NiDevImageConverter::ARGB8888 = Masks(0xFF0000, 0xFF00, 0xFF, 0xFF000000, 32);
constinit const Desc NiDevImageConverter::ARGB3444 = Masks(0xF00, 0xF0, 0xF, 0x7000, 16);

NiDevImageConverter::NiDevImageConverter() {
  NiImageReader* const apkReaders[] = {MAVO_NEW NiBMPReader, MAVO_NEW NiDDSReader,      MAVO_NEW NiSGIReader,
                                       MAVO_NEW NiTGAReader, MAVO_NEW NiNIFImageReader, MAVO_NEW NiPNGReader};
  for (NiImageReader* pkReader : apkReaders) {
    // A reader that gets no list node would have no owner, so it is deleted here. The order of the
    // array becomes the order in which WalkReaders asks.
    if (pkReader != nullptr && m_kReaders.AddTail(pkReader) == nullptr) delete pkReader;
  }
}

NiDevImageConverter::~NiDevImageConverter() {
  for (auto* pkNode = m_kReaders.GetHead(); pkNode != nullptr; pkNode = pkNode->m_pkNext) delete pkNode->m_element;
}

// Returns true at the first success. A reader that claims the extension but fails on the content
// lets the next claiming reader try, while a file that does not open ends the walk at once.
bool NiDevImageConverter::WalkReaders(char* pcFileName, FileOperation eOperation, FileRequest& kRequest) {
  if (pcFileName == nullptr) return false;
  NiStandardizePath(pcFileName);
  NiFilename kName(pcFileName);
  for (auto* pkNode = m_kReaders.GetHead(); pkNode != nullptr; pkNode = pkNode->m_pkNext) {
    NiImageReader* pkReader = pkNode->m_element;
    if (!pkReader->CanRead(kName.GetExt())) continue;
    // Opened anew for each claiming reader, so that what a failed reader consumed does not move
    // the start for the next one.
    CMAVOFile kFile(pcFileName, 0);
    // Serves two cases: a can-read query ends here with the state of the file, and the other
    // operations leave with false when the file is not good. The request pointers are not touched
    // before this point.
    if (eOperation == FileOperation::kCanRead || !kFile.IsGood()) return kFile.IsGood() != 0;
    if (eOperation == FileOperation::kReadInfo) {
      if (pkReader->ReadHeader(kFile, *kRequest.puiWidth, *kRequest.puiHeight, *kRequest.pkFormat, *kRequest.pbMipmap,
                               pcFileName)) {
        return true;
      }
    } else {
      kRequest.pkResult = pkReader->ReadFile(kFile, kRequest.pkOptional, pcFileName);
      if (kRequest.pkResult != nullptr) return true;
    }
  }
  return false;
}

bool NiDevImageConverter::CanReadImageFile(char* pcFileName) {
  // The null pointers are enough, because a can-read query returns before the request is used.
  FileRequest kRequest{};
  return WalkReaders(pcFileName, FileOperation::kCanRead, kRequest);
}

bool NiDevImageConverter::ReadImageFileInfo(char* pcFileName, NiPixelFormatDesc& kFormat, bool& bMipmap, u32& uiWidth,
                                            u32& uiHeight) {
  // The values are matched by position to the fields of FileRequest, so a change of order there
  // must be made here too.
  FileRequest kRequest{&kFormat, &bMipmap, &uiWidth, &uiHeight, nullptr, nullptr};
  return WalkReaders(pcFileName, FileOperation::kReadInfo, kRequest);
}

NiPixelData* NiDevImageConverter::ReadImageFile(char* pcFileName, NiPixelData* pkOptional) {
  FileRequest kRequest{nullptr, nullptr, nullptr, nullptr, pkOptional, nullptr};
  // The returned flag is not needed: the result stays null unless a reader delivered an image.
  WalkReaders(pcFileName, FileOperation::kReadImage, kRequest);
  return kRequest.pkResult;
}

bool NiDevImageConverter::CanConvertPixelData(const NiPixelFormatDesc& kSource,
                                              const NiPixelFormatDesc& kDestination) const {
  return NiPixelConversion::CanConvertPixelData(kSource, kDestination);
}

bool NiDevImageConverter::ConvertPixelDataInto(NiPixelData& kDestination, const NiPixelData& kSource, int iLevel) {
  return NiPixelConversion::ConvertPixelDataInto(kDestination, kSource, iLevel);
}

// Returns pkOptional when it could be filled, otherwise a new image, or null on failure. pkWork is
// the current input of the next stage and starts as the source itself.
NiPixelData* NiDevImageConverter::ConvertPixelData(NiPixelData& kSource, const NiPixelFormatDesc& kDestination,
                                                   NiPixelData* pkOptional, bool bMipmap) {
  const u32 uiFormat = kDestination.GetFormat();
  // The images made on the way; each is dropped once it is replaced.
  NiPixelData* pkWork = &kSource;
  auto Replace = [&](NiPixelData* pkNext) {
    // The source and the offered image belong to the caller, so neither is dropped here even when
    // a later stage replaces it as the working image.
    if (pkWork != &kSource && pkWork != pkOptional) DropTemporary(pkWork, pkNext);
    pkWork = pkNext;
  };

  // A block source whose destination has the same format code skips expansion, so its blocks go on
  // as they are. Failure can return directly, as no other image has been made yet.
  if (kSource.GetPixelFormat().IsBlockFormat() && uiFormat != kSource.GetPixelFormat().GetFormat()) {
    NiPixelData* pkExpanded = m_kCodec.Decompress(kSource);
    if (pkExpanded == nullptr) return nullptr;
    Replace(pkExpanded);
  }

  if (bMipmap && pkWork->GetNumMipmapLevels() < 2 && IsColorOrBump(uiFormat)) {
    // A null chain is not an error; the conversion goes on with the levels there are. The chain
    // may have been built inside pkOptional, which then becomes the working image.
    if (NiPixelData* pkChain = GenerateMipmapLevels(*pkWork, pkOptional)) Replace(pkChain);
  }

  NiPixelData* pkResult = nullptr;
  // With mip-maps wanted, an offered image with a single level is turned down, since it has no
  // room for the chain.
  if (pkOptional != nullptr && pkOptional->GetPixelFormat() == kDestination &&
      (!bMipmap || pkOptional->GetNumMipmapLevels() >= 2)) {
    // When the chain was built in pkOptional and already has the destination format, nothing is
    // left to convert. If the conversion fails, the code below tries a new image.
    if (pkOptional == pkWork || ConvertPixelDataInto(*pkOptional, *pkWork, -1)) pkResult = pkOptional;
  }

  if (pkResult == nullptr) {
    if (uiFormat == Desc::FORMAT_BUMP || uiFormat == Desc::FORMAT_BUMPLUMA) {
      // Runs before the new image is made, so the final conversion starts from differences instead
      // of colours. On null the working image stays as it was.
      if (NiPixelData* pkBump = GenerateBumpMap(*pkWork)) Replace(pkBump);
    }
    NiPixelData* pkNew =
        MAVO_NEW NiPixelData(pkWork->GetWidth(0), pkWork->GetHeight(0), kDestination, pkWork->GetNumMipmapLevels());
    // An image without levels counts as a failed allocation; the else branch may then delete null,
    // which is harmless.
    if (pkNew != nullptr && pkNew->GetNumMipmapLevels() != 0 && ConvertPixelDataInto(*pkNew, *pkWork, -1)) {
      pkResult = pkNew;
    } else {
      delete pkNew;
    }
  }
  // Drops the last intermediate image, which Replace has not seen leave.
  if (pkWork != &kSource && pkWork != pkOptional) DropTemporary(pkWork, pkResult);
  return pkResult;
}

NiPixelData* NiDevImageConverter::GenerateMipmapLevels(NiPixelData& kSource, NiPixelData* pkOptional) {
  const Desc& kSourceFormat = kSource.GetPixelFormat();
  Desc kWorking;
  // Averaging palette indices would give the index of an unrelated colour, so palettized sources
  // are widened to true colour before filtering.
  if (kSourceFormat == Desc::PAL8 || kSourceFormat == Desc::RGB24) {
    kWorking = Desc::RGB24;
  } else if (kSourceFormat == Desc::PALA8 || kSourceFormat == Desc::RGBA32) {
    kWorking = Desc::RGBA32;
  } else {
    return nullptr;
  }
  if (kSource.GetNumMipmapLevels() == 0) return nullptr;

  NiPixelData* pkTarget = nullptr;
  // The offered image must have a halving chain, because FilterLevel picks pixels at twice the
  // coordinates of the level it writes.
  if (pkOptional != nullptr && pkOptional->GetPixelFormat() == kWorking && pkOptional->GetNumMipmapLevels() > 1 &&
      pkOptional->GetBuffer() != nullptr && IsHalvingChain(*pkOptional)) {
    pkTarget = pkOptional;
  } else {
    // The level count 0 asks for the full chain; the loop below follows the count that the new
    // image reports.
    pkTarget = MAVO_NEW NiPixelData(kSource.GetWidth(0), kSource.GetHeight(0), kWorking, 0);
    if (pkTarget == nullptr) return nullptr;
    if (pkTarget->GetNumMipmapLevels() == 0 || pkTarget->GetBuffer() == nullptr) {
      delete pkTarget;
      return nullptr;
    }
  }
  // Only level 0 comes from the source; the others are filtered from it.
  if (pkTarget != &kSource && !ConvertPixelDataInto(*pkTarget, kSource, 0)) {
    // On failure only an image made here is deleted; the offered one stays with the caller.
    if (pkTarget != pkOptional) delete pkTarget;
    return nullptr;
  }
  const u32 uiStride = pkTarget->GetPixelStride();
  // Levels must go upwards, as each one reads the finished level i - 1.
  for (u32 i = 1; i < pkTarget->GetNumMipmapLevels(); ++i) {
    FilterLevel(pkTarget->GetPixels(0, 0, i - 1), pkTarget->GetWidth(i - 1), pkTarget->GetHeight(i - 1),
                pkTarget->GetPixels(0, 0, i), pkTarget->GetWidth(i), pkTarget->GetHeight(i), uiStride);
  }
  // A reused image may already be known by its revision, so the number moves along with the
  // pixels.
  if (pkTarget == pkOptional) pkTarget->SetRevision(pkTarget->GetRevision() + 1);
  return pkTarget;
}

// Takes the first byte of each pixel as a height and stores its slope per level. The caller owns
// the new image.
NiPixelData* NiDevImageConverter::GenerateBumpMap(const NiPixelData& kSource) {
  const Desc& kSourceFormat = kSource.GetPixelFormat();
  const bool bLuma = kSourceFormat == Desc::RGBA32;
  if (!bLuma && !(kSourceFormat == Desc::RGB24)) return nullptr;
  const u32 uiLevels = kSource.GetNumMipmapLevels();
  if (uiLevels == 0 || kSource.GetBuffer() == nullptr) return nullptr;
  NiPixelData* pkBump = MAVO_NEW NiPixelData(kSource.GetWidth(0), kSource.GetHeight(0),
                                             bLuma ? Desc::BUMPLUMA32 : Desc::BUMP16, uiLevels);
  if (pkBump == nullptr) return nullptr;
  // The loops below write by the source's sizes, so every level of the new image must match them
  // exactly.
  bool bFits = pkBump->GetNumMipmapLevels() == uiLevels && pkBump->GetBuffer() != nullptr;
  for (u32 i = 0; i < uiLevels && bFits; ++i) {
    bFits = pkBump->GetWidth(i) == kSource.GetWidth(i) && pkBump->GetHeight(i) == kSource.GetHeight(i);
  }
  if (!bFits) {
    delete pkBump;
    return nullptr;
  }

  const u32 uiInStride = kSource.GetPixelStride();
  const u32 uiOutStride = pkBump->GetPixelStride();
  for (u32 i = 0; i < uiLevels; ++i) {
    const u32 uiW = kSource.GetWidth(i);
    const u32 uiH = kSource.GetHeight(i);
    const u8* pucIn = kSource.GetPixels(0, 0, i);
    u8* pucOut = pkBump->GetPixels(0, 0, i);
    auto Height = [&](u32 x, u32 y) { return pucIn[(std::size_t(y) * uiW + x) * uiInStride]; };
    for (u32 y = 0; y < uiH; ++y) {
      for (u32 x = 0; x < uiW; ++x, pucOut += uiOutStride) {
        u8 ucDx = 0;
        // Differences look one pixel ahead; the last column looks back instead, and a single
        // column gives 0. Heights 10, 13, 12 give 3, -1, -1, and -1 is stored as the byte 255.
        if (x + 1 < uiW) {
          ucDx = u8(Height(x + 1, y) - Height(x, y));
        } else if (uiW > 1) {
          ucDx = u8(Height(x, y) - Height(x - 1, y));
        }
        u8 ucDy = 0;
        if (y + 1 < uiH) {
          ucDy = u8(Height(x, y + 1) - Height(x, y));
        } else if (uiH > 1) {
          ucDy = u8(Height(x, y) - Height(x, y - 1));
        }
        pucOut[0] = ucDx;
        pucOut[1] = ucDy;
        if (bLuma) {
          // Byte 3 of an RGBA32 pixel is its alpha.
          pucOut[2] = pucIn[(std::size_t(y) * uiW + x) * uiInStride + 3];
          pucOut[3] = 0;
        }
      }
    }
  }
  return pkBump;
}

const NiPixelFormatDesc* NiDevImageConverter::SelectFormatForBGR555Device(const Prefs& kPrefs, bool bAlpha) {
  // A preference for no alpha overrides an image that has it. The 32-bit layout ignores both and
  // always gives RGBA32.
  const bool bWantAlpha = bAlpha && kPrefs.m_eAlphaFormat != Prefs::NONE;
  switch (kPrefs.m_ePixelLayout) {
    case Prefs::PALETTIZED:
      return bWantAlpha ? &Desc::PALA8 : &Desc::PAL8;
    case Prefs::HIGH_COLOR_16:
      return bWantAlpha ? &Desc::ABGR1555 : &XBGR1555;
    case Prefs::TRUE_COLOR_32:
      return &Desc::RGBA32;
    case Prefs::LAYOUT_DEFAULT:
      return bWantAlpha ? &Desc::RGBA32 : &Desc::RGB24;
    default:
      return nullptr;
  }
}

// Here bAlpha alone decides whether alpha is kept; the alpha preference only chooses between one
// bit and four in the 16-bit case. Compressed layouts are served as 16-bit colour.
const NiPixelFormatDesc* NiDevImageConverter::SelectFormatForRGB565Device(const Prefs& kPrefs, bool bAlpha) {
  switch (kPrefs.m_ePixelLayout) {
    case Prefs::PALETTIZED:
      return bAlpha ? &Desc::PALA8 : &Desc::PAL8;
    case Prefs::HIGH_COLOR_16:
    case Prefs::COMPRESSED:
      if (!bAlpha) return &RGB565;
      return kPrefs.m_eAlphaFormat == Prefs::BINARY ? &Desc::ARGB1555 : &ARGB4444;
    case Prefs::TRUE_COLOR_32:
    case Prefs::BUMPMAP:
    case Prefs::LAYOUT_DEFAULT:
      return bAlpha ? &ARGB8888 : &XRGB8888;
    default:
      return nullptr;
  }
}

const NiPixelFormatDesc* NiDevImageConverter::SelectFormatForConsoleDevice(const Prefs& kPrefs, bool bAlpha) {
  switch (kPrefs.m_ePixelLayout) {
    case Prefs::PALETTIZED:
      // Alpha makes no difference for this layout, unlike on the other two devices.
      return &Desc::PAL8;
    case Prefs::HIGH_COLOR_16:
      return bAlpha ? &ARGB3444 : &RGB565;
    case Prefs::TRUE_COLOR_32:
      return &Desc::RGBA32;
    case Prefs::LAYOUT_DEFAULT:
      return bAlpha ? &Desc::RGBA32 : &Desc::RGB24;
    default:
      return nullptr;
  }
}
