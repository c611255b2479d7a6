/*
 * Turns engine pixel data into texture images in the layout the GX hardware reads, and keeps the
 * result chained to the texture or blit source it belongs to. For source textures the path runs
 * from choosing a format, through the image converter, to tiling every mip level behind a
 * big-endian header that is then unpacked into a palette object. Revision numbers taken at build
 * time let a later use notice changed pixels or palettes and queue a rebuild. Render targets get
 * an empty image of the right size instead, and blit sources stay linear in one fixed 32-bit
 * format. A Create call links an object into its chain after its Initialise has succeeded.
 */
#include "NiConsoleRenderer/NiConsoleTextureData.h"

#include <cstring>

#include "NiConsoleRenderer/NiConsoleRenderer.h"
#include "NiMain/NiImageConverter.h"
#include "NiMain/NiPalette.h"
#include "NiMain/NiRenderedTexture.h"
#include "NiMain/NiSourceTexture.h"
#include "engine/Mem/MAVONew.h"
#include "platform/gx/gx.h"
#include "platform/os/os.h"

namespace {

// InitFromMasks is a member that fills an existing object, so this wrapper makes it an expression
// that can initialise the constinit constants below at compile time.
constexpr NiPixelFormatDesc Masks(u32 uiRed, u32 uiGreen, u32 uiBlue, u32 uiAlpha, u32 uiBits) {
  NiPixelFormatDesc kDesc;
  kDesc.InitFromMasks(uiRed, uiGreen, uiBlue, uiAlpha, uiBits);
  return kDesc;
}

// Writes byte by byte, so the result does not depend on the host's byte order or on the alignment
// of pucOut. Bits above the low 16 are dropped: 0x1234 gives 0x12, 0x34.
void PutBE16(u8* pucOut, u32 uiValue) {
  pucOut[0] = u8(uiValue >> 8);
  pucOut[1] = u8(uiValue);
}

void PutBE32(u8* pucOut, u32 uiValue) {
  pucOut[0] = u8(uiValue >> 24);
  pucOut[1] = u8(uiValue >> 16);
  pucOut[2] = u8(uiValue >> 8);
  pucOut[3] = u8(uiValue);
}

// Clearing the lowest set bit leaves zero just for a power of two: 8 & 7 is 0, while 12 & 11 is 8.
// Zero would pass that test too, hence the first condition.
bool IsPowerOfTwo(u32 uiValue) { return uiValue != 0 && (uiValue & (uiValue - 1)) == 0; }

// The tilers write whole tiles; texels of a partial tile outside the level
// are zero and the source outside the level is never read.

// 8 x 4 tiles of bytes.
u32 TileC8(u8* pucOut, const u8* pucSrc, u32 uiWidth, u32 uiHeight) {
  u8* pucStart = pucOut;
  for (u32 uiTy = 0; uiTy < uiHeight; uiTy += 4) {
    for (u32 uiTx = 0; uiTx < uiWidth; uiTx += 8) {
      for (u32 y = uiTy; y < uiTy + 4; ++y) {
        // Source rows are packed without padding, so a row starts at y * uiWidth. With a width of
        // 10 the second tile takes texels 8 and 9 of each row and then six zeros.
        for (u32 x = uiTx; x < uiTx + 8; ++x) *pucOut++ = x < uiWidth && y < uiHeight ? pucSrc[y * uiWidth + x] : 0;
      }
    }
  }
  // The graphics processor reads main memory, not the CPU's data cache, so the finished tiles must
  // be written back. The NoSync form does not wait for that; BuildPaletteImage issues one PPCSync
  // after all levels.
  DCStoreRangeNoSync(pucStart, u32(pucOut - pucStart));
  return u32(pucOut - pucStart);
}

// 4 x 4 tiles of 16-bit texels: host words in, big-endian out.
u32 Tile16(u8* pucOut, const u8* pucSrc, u32 uiWidth, u32 uiHeight) {
  u8* pucStart = pucOut;
  for (u32 uiTy = 0; uiTy < uiHeight; uiTy += 4) {
    for (u32 uiTx = 0; uiTx < uiWidth; uiTx += 4) {
      for (u32 y = uiTy; y < uiTy + 4; ++y) {
        for (u32 x = uiTx; x < uiTx + 4; ++x, pucOut += 2) {
          u16 usTexel = 0;
          // Copying the two bytes avoids reading a u16 through a byte pointer, which need not be
          // aligned. The texel is then a host-order value that PutBE16 can split.
          if (x < uiWidth && y < uiHeight) std::memcpy(&usTexel, pucSrc + 2 * (y * uiWidth + x), 2);
          PutBE16(pucOut, usTexel);
        }
      }
    }
  }
  DCStoreRangeNoSync(pucStart, u32(pucOut - pucStart));
  return u32(pucOut - pucStart);
}

// 4 x 4 RGBA8 tiles from bytes red, green, blue (and alpha when the stride
// is 4): the (alpha, red) pairs of the 16 texels, then the (green, blue)
// pairs.
u32 TileRGBA8(u8* pucOut, const u8* pucSrc, u32 uiWidth, u32 uiHeight, u32 uiStride) {
  u8* pucStart = pucOut;
  for (u32 uiTy = 0; uiTy < uiHeight; uiTy += 4) {
    for (u32 uiTx = 0; uiTx < uiWidth; uiTx += 4) {
      u8* pucAR = pucOut;
      // Sixteen texels of two bytes fill the first 32 bytes of a tile, so the green and blue half
      // starts there. Both pointers advance together, padding texels included.
      u8* pucGB = pucOut + 32;
      for (u32 y = uiTy; y < uiTy + 4; ++y) {
        for (u32 x = uiTx; x < uiTx + 4; ++x, pucAR += 2, pucGB += 2) {
          if (x >= uiWidth || y >= uiHeight) {
            pucAR[0] = pucAR[1] = pucGB[0] = pucGB[1] = 0;
            continue;
          }
          const u8* pucTexel = pucSrc + uiStride * (y * uiWidth + x);
          // Three-byte sources have no alpha and become opaque.
          pucAR[0] = uiStride == 4 ? pucTexel[3] : 255;
          pucAR[1] = pucTexel[0];
          pucGB[0] = pucTexel[1];
          pucGB[1] = pucTexel[2];
        }
      }
      pucOut += 64;
    }
  }
  DCStoreRangeNoSync(pucStart, u32(pucOut - pucStart));
  return u32(pucOut - pucStart);
}

// Mirrors the four 2-bit indices within one byte, because DXT1 keeps the leftmost texel in the
// lowest bits and CMPR in the highest. For example 0x1B (indices 0, 1, 2, 3 from the top) becomes
// 0xE4 (3, 2, 1, 0).
u8 ReverseIndices(u8 ucByte) {
  return u8(((ucByte & 0x03) << 6) | ((ucByte & 0x0C) << 2) | ((ucByte & 0x30) >> 2) | ((ucByte & 0xC0) >> 6));
}

// 8 x 8 tiles of four DXT1 blocks (top-left, top-right, bottom-left,
// bottom-right), colours made big-endian and index order reversed.
u32 TileCMPR(u8* pucOut, const u8* pucSrc, u32 uiWidth, u32 uiHeight) {
  u8* pucStart = pucOut;
  // A level narrower or lower than four texels still has one whole source block, so the counts
  // round up: a width of 2 gives one block.
  const u32 uiBlocksX = (uiWidth + 3) / 4;
  const u32 uiBlocksY = (uiHeight + 3) / 4;
  for (u32 uiBy = 0; uiBy < uiBlocksY; uiBy += 2) {
    for (u32 uiBx = 0; uiBx < uiBlocksX; uiBx += 2) {
      for (u32 uiSub = 0; uiSub < 4; ++uiSub, pucOut += 8) {
        // Bit 0 of uiSub picks the column and bit 1 the row, so uiSub 2 is the lower left block. A
        // 4 x 4 level fills just the first of the four places and the other three are zeroed, 32
        // bytes in all, as GetLevelSize reckons.
        const u32 x = uiBx + (uiSub & 1);
        const u32 y = uiBy + (uiSub >> 1);
        if (x >= uiBlocksX || y >= uiBlocksY) {
          std::memset(pucOut, 0, 8);
          continue;
        }
        const u8* pucBlock = pucSrc + 8 * (y * uiBlocksX + x);
        pucOut[0] = pucBlock[1];
        pucOut[1] = pucBlock[0];
        pucOut[2] = pucBlock[3];
        pucOut[3] = pucBlock[2];
        for (u32 i = 4; i < 8; ++i) pucOut[i] = ReverseIndices(pucBlock[i]);
      }
    }
  }
  DCStoreRangeNoSync(pucStart, u32(pucOut - pucStart));
  return u32(pucOut - pucStart);
}

// The image of a texture or blit source: its file read through the default
// converter when it names one, else its own pixel data.
NiPixelData* ImagePixels(const char* pcPlatformName, NiPixelData* pkOwn) {
  // A platform file name takes precedence over the pixels the caller already holds. The result may
  // be null, so callers test it before use.
  if (pcPlatformName == nullptr) return pkOwn;
  char acName[512];
  // strncpy adds no terminator when the name fills the space, which is why the last byte is set by
  // hand. Names longer than 511 characters are cut.
  std::strncpy(acName, pcPlatformName, sizeof(acName) - 1);
  acName[sizeof(acName) - 1] = '\0';
  return NiImageConverter::GetDefault()->ReadImageFile(acName, nullptr);
}

// The opaque magenta texture that stands in for an unusable image.
NiPixelData* MakeMagenta() {
  auto* pkPixels = MAVO_NEW NiPixelData(1, 1, NiPixelFormatDesc::RGBA32, 1);
  // An object without a buffer is handed back as it is; BuildFrom tests the buffer again before
  // using it.
  if (pkPixels == nullptr || pkPixels->GetBuffer() == nullptr) return pkPixels;
  const u8 aucMagenta[4] = {255, 0, 255, 255};
  std::memcpy(pkPixels->GetBuffer(), aucMagenta, 4);
  return pkPixels;
}

}  // namespace

constinit const NiPixelFormatDesc NiConsoleTextureData::RGB565 = Masks(0xF800, 0x7E0, 0x1F, 0, 16);
// Bit 15 belongs to no mask. In the hardware's RGB5A3 format a clear top bit selects three bits of
// alpha and four per colour, which is exactly this layout, so Tile16 can copy such texels without
// repacking.
constinit const NiPixelFormatDesc NiConsoleTextureData::ARGB3444 = Masks(0xF00, 0xF0, 0xF, 0x7000, 16);
constinit const NiPixelFormatDesc NiConsoleTextureData::ARGB8888 = Masks(0xFF0000, 0xFF00, 0xFF, 0xFF000000, 32);

// ---- Common part ------------------------------------------------------------

NiConsoleTextureData::NiConsoleTextureData(NiTexture* pkTexture, NiConsoleRenderer* pkRenderer)
    : m_pkTexture(pkTexture), m_pkRenderer(pkRenderer) {}

NiConsoleTextureData::~NiConsoleTextureData() { ReleaseImage(); }

// New data goes to the tail, so entries already chained to the texture, possibly for another
// renderer, stay reachable.
void NiConsoleTextureData::AppendToChain() {
  NiTexture::RendererData* pkData = m_pkTexture->GetRendererData();
  if (pkData == nullptr) {
    m_pkTexture->SetRendererData(this);
    return;
  }
  while (pkData->GetNext() != nullptr) pkData = pkData->GetNext();
  pkData->SetNext(this);
}

// Completes a freshly allocated object; null stands for a failed allocation and is passed on.
// Linking comes after Initialise, so a failed object is in no chain and can simply be deleted.
NiConsoleTextureData* NiConsoleTextureData::Finish(NiConsoleTextureData* pkData) {
  if (pkData == nullptr) return nullptr;
  if (!pkData->Initialise()) {
    delete pkData;
    return nullptr;
  }
  pkData->AppendToChain();
  return pkData;
}

// The palette object was unpacked from the image, so it goes first. The image is retired instead
// of freed, since queued frames may still read it. m_uiImageCapacity keeps its old value here, so
// callers must look at m_pucImage as well before trusting the capacity.
void NiConsoleTextureData::ReleaseImage() {
  TEXFreePalette(m_pkPalette);
  m_pkPalette = nullptr;
  NiConsoleRenderer::RetireTextureImage(m_pucImage);
  m_pucImage = nullptr;
  m_uiImageSize = 0;
}

// Replaces the palette object with one made from the current image. m_pucImage and m_uiImageSize
// must both be up to date and the headers complete when this is called.
bool NiConsoleTextureData::UnpackImage() {
  TEXFreePalette(m_pkPalette);
  m_pkPalette = TEXUnpackPalette(m_pucImage, m_uiImageSize);
  return m_pkPalette != nullptr;
}

// Several renderers may hang data on one texture: the cast skips entries of other types, and the
// renderer comparison skips those of this type that belong elsewhere. Null means this renderer has
// not prepared the texture.
NiConsoleTextureData* NiConsoleTextureData::Find(const NiTexture* pkTexture, const NiRenderer* pkRenderer) {
  if (pkTexture == nullptr) return nullptr;
  for (NiTexture::RendererData* pkData = pkTexture->GetRendererData(); pkData != nullptr; pkData = pkData->GetNext()) {
    auto* pkOurs = dynamic_cast<NiConsoleTextureData*>(pkData);
    if (pkOurs != nullptr && pkOurs->m_pkRenderer == pkRenderer) return pkOurs;
  }
  return nullptr;
}

// Gives the bytes one level takes once rounded up to whole tiles, and must agree with what the
// tilers write. A 10 x 5 level in C8 needs 2 x 2 tiles of 32 bytes, 128 in all; a 5 x 4 level in
// RGBA8 needs 2 x 1 tiles of 64 bytes, also 128.
u32 NiConsoleTextureData::GetLevelSize(u32 uiGXFormat, u32 uiWidth, u32 uiHeight) {
  switch (uiGXFormat) {
    case GX_TF_C8:
      return (uiWidth + 7) / 8 * ((uiHeight + 3) / 4) * 32;
    case GX_TF_RGBA8:
      return (uiWidth + 3) / 4 * ((uiHeight + 3) / 4) * 64;
    case GX_TF_CMPR:
      return (uiWidth + 7) / 8 * ((uiHeight + 7) / 8) * 32;
    default:
      return (uiWidth + 3) / 4 * ((uiHeight + 3) / 4) * 32;
  }
}

// ---- Source textures --------------------------------------------------------

NiConsoleSourceTextureData::NiConsoleSourceTextureData(NiSourceTexture* pkTexture, NiConsoleRenderer* pkRenderer)
    : NiConsoleTextureData(pkTexture, pkRenderer) {}

// A parked object must be withdrawn before it goes, or the renderer would be left holding a
// dangling pointer for the later rebuild.
NiConsoleSourceTextureData::~NiConsoleSourceTextureData() {
  if (m_bParked) NiConsoleRenderer::UnparkTextureData(this);
}

NiConsoleSourceTextureData* NiConsoleSourceTextureData::Create(NiSourceTexture* pkTexture,
                                                               NiConsoleRenderer* pkRenderer) {
  // The downcast is sound because Finish returns either null or the very pointer it was given.
  return static_cast<NiConsoleSourceTextureData*>(Finish(MAVO_NEW NiConsoleSourceTextureData(pkTexture, pkRenderer)));
}

// Judges level 0 alone: each side must be a power of two from 1 to kMaxSide, and the two sides may
// differ. Palettised pixels also need their palette, since their bytes mean nothing without it.
bool NiConsoleSourceTextureData::IsUsable(const NiPixelData* pkPixels) {
  if (pkPixels == nullptr || pkPixels->GetBuffer() == nullptr) return false;
  const u32 uiWidth = pkPixels->GetWidth(0);
  const u32 uiHeight = pkPixels->GetHeight(0);
  if (!IsPowerOfTwo(uiWidth) || !IsPowerOfTwo(uiHeight) || uiWidth > kMaxSide || uiHeight > kMaxSide) return false;
  const u32 uiFormat = pkPixels->GetPixelFormat().GetFormat();
  const bool bPalettised = uiFormat == NiPixelFormatDesc::FORMAT_PAL || uiFormat == NiPixelFormatDesc::FORMAT_PALALPHA;
  return !bPalettised || pkPixels->GetPalette() != nullptr;
}

bool NiConsoleSourceTextureData::Initialise() {
  auto* pkTexture = static_cast<NiSourceTexture*>(m_pkTexture);
  // The reference keeps pixels read from a file alive while they are converted and releases them
  // on return.
  NiRefPtr<NiPixelData> spPixels = ImagePixels(pkTexture->GetPlatformSpecificFileName(), pkTexture->GetPixelData());
  return BuildFrom(spPixels);
}

// An unusable image is replaced by magenta, so it does not make creation fail by itself. What can
// still fail is memory or the conversion.
bool NiConsoleSourceTextureData::BuildFrom(NiPixelData* pkPixels) {
  NiRefPtr<NiPixelData> spSource = pkPixels;
  if (!IsUsable(spSource)) spSource = MakeMagenta();
  if (spSource == nullptr || spSource->GetBuffer() == nullptr) return false;
  return ConvertAndBuild(spSource);
}

// Keeps the source format when it maps directly to a GX format and the requested layout allows it,
// which saves a conversion. Otherwise the order of the tests decides: RGB565 under TRUE_COLOR_32
// has no alpha mask and becomes RGB24, while ARGB3444 becomes RGBA32.
NiPixelFormatDesc NiConsoleSourceTextureData::ChooseFormat(const NiPixelFormatDesc& kSource, u32 uiLayout) {
  using Prefs = NiTexture::FormatPrefs;
  const bool bDefault = uiLayout == Prefs::LAYOUT_DEFAULT;
  if ((kSource == NiPixelFormatDesc::RGBA32 || kSource == NiPixelFormatDesc::RGB24) &&
      (bDefault || uiLayout == Prefs::TRUE_COLOR_32)) {
    return kSource;
  }
  if (kSource == NiPixelFormatDesc::PAL8 && (bDefault || uiLayout == Prefs::PALETTIZED)) return kSource;
  if ((kSource == RGB565 || kSource == ARGB3444) && (bDefault || uiLayout == Prefs::HIGH_COLOR_16)) return kSource;
  if (kSource.GetFormat() == NiPixelFormatDesc::FORMAT_DXT1 && (bDefault || uiLayout == Prefs::COMPRESSED)) {
    return kSource;
  }
  // Tested before the layout, so a compressed source that cannot be kept becomes RGBA32 even when
  // bump map or 16-bit colour was asked for.
  if (kSource.IsBlockFormat()) return NiPixelFormatDesc::RGBA32;
  if (uiLayout == Prefs::BUMPMAP) return NiPixelFormatDesc::BUMPLUMA32;
  const bool bHighColor = uiLayout == Prefs::HIGH_COLOR_16;
  if (kSource.GetAlphaMask() != 0) return bHighColor ? ARGB3444 : NiPixelFormatDesc::RGBA32;
  return bHighColor ? RGB565 : NiPixelFormatDesc::RGB24;
}

bool NiConsoleSourceTextureData::ConvertAndBuild(NiPixelData* pkSource) {
  m_uiRevision = pkSource->GetRevision();
  m_pkSourcePalette = pkSource->GetPalette();
  m_uiPaletteRevision = m_pkSourcePalette != nullptr ? m_pkSourcePalette->GetRevision() : 0;

  const NiTexture::FormatPrefs& kPrefs = m_pkTexture->GetFormatPreferences();
  const NiPixelFormatDesc kChosen = ChooseFormat(pkSource->GetPixelFormat(), kPrefs.m_ePixelLayout);
  NiImageConverter* pkConverter = NiImageConverter::GetDefault();
  if (pkConverter == nullptr || !pkConverter->CanConvertPixelData(pkSource->GetPixelFormat(), kChosen)) return false;
  // The converter may hand back the source itself; the source keeps its
  // pixels (another texture may share them).
  NiRefPtr<NiPixelData> spConverted = pkConverter->ConvertPixelData(
      *pkSource, kChosen, nullptr, kPrefs.m_eMipMapped == NiTexture::FormatPrefs::MIP_YES);
  if (spConverted == nullptr || spConverted->GetBuffer() == nullptr || spConverted->GetNumMipmapLevels() == 0) {
    return false;
  }
  if (spConverted->GetPixelFormat().GetFormat() == NiPixelFormatDesc::FORMAT_BUMPLUMA) {
    // The bytes are about to be rewritten in place. When the converter returned the source itself,
    // a private copy is needed, or the shared pixels would be changed and shifted again at the
    // next build.
    if (static_cast<NiPixelData*>(spConverted) == pkSource) {
      spConverted = MAVO_NEW NiPixelData(*pkSource);
      if (spConverted == nullptr || spConverted->GetBuffer() == nullptr) return false;
    }
    // (du, dv, luma, fourth) -> (fourth, 255, dv + 128, du + 128): the RGBA8
    // tiles then carry du + 128 in alpha and dv + 128 in blue.
    u8* pucPixel = spConverted->GetBuffer();
    // Covers the whole buffer in one pass, mip levels included, at four bytes a pixel.
    const u32 uiPixels = spConverted->GetTotalSizeInBytes() / 4;
    for (u32 i = 0; i < uiPixels; ++i, pucPixel += 4) {
      // All three inputs are read first because the outputs overwrite them. Adding 128 modulo 256
      // moves signed offsets into the unsigned range: 0 becomes 128, and -1, stored as 255,
      // becomes 127.
      const u8 ucDu = pucPixel[0], ucDv = pucPixel[1], ucFourth = pucPixel[3];
      pucPixel[0] = ucFourth;
      pucPixel[1] = 255;
      pucPixel[2] = u8(ucDv + 128);
      pucPixel[3] = u8(ucDu + 128);
    }
  }
  // Must be set before BuildPaletteImage, which writes both sides into the image header.
  m_uiWidth = spConverted->GetWidth(0);
  m_uiHeight = spConverted->GetHeight(0);
  m_uiHasMipmaps = spConverted->GetNumMipmapLevels() > 1 ? 1 : 0;
  return BuildPaletteImage(*spConverted);
}

// Lays out header, optional palette and tiled levels in one block of memory, then unpacks it.
// Returns false for a pixel format with no GX counterpart, for palettised pixels without a
// palette, when memory runs out or when unpacking fails.
bool NiConsoleSourceTextureData::BuildPaletteImage(NiPixelData& kPixels) {
  const NiPixelFormatDesc& kFormat = kPixels.GetPixelFormat();
  const u32 uiFormatId = kFormat.GetFormat();
  u32 uiGXFormat;
  if (uiFormatId == NiPixelFormatDesc::FORMAT_PAL || uiFormatId == NiPixelFormatDesc::FORMAT_PALALPHA) {
    if (kPixels.GetPalette() == nullptr) return false;
    uiGXFormat = GX_TF_C8;
  } else if (kFormat.GetBitsPerPixel() == 16) {
    // Sixteen-bit texels are told apart by their alpha mask alone: ARGB3444 has one and goes to
    // RGB5A3, RGB565 has none.
    uiGXFormat = kFormat.GetAlphaMask() != 0 ? GX_TF_RGB5A3 : GX_TF_RGB565;
  } else if (uiFormatId == NiPixelFormatDesc::FORMAT_DXT1) {
    uiGXFormat = GX_TF_CMPR;
  } else if (kFormat.GetBitsPerPixel() == 24 || kFormat.GetBitsPerPixel() == 32) {
    uiGXFormat = GX_TF_RGBA8;
  } else {
    return false;
  }
  const u32 uiLevels = kPixels.GetNumMipmapLevels();
  u32 uiTotal = 0;
  for (u32 i = 0; i < uiLevels; ++i) uiTotal += GetLevelSize(uiGXFormat, kPixels.GetWidth(i), kPixels.GetHeight(i));
  const bool bPalette = uiGXFormat == GX_TF_C8;
  const u32 uiHeader = bPalette ? kPaletteHeaderSize : kHeaderSize;
  // Rounded up to a multiple of 32, the cache line size: 100 becomes 128, and 128 stays 128.
  const u32 uiSize = (uiHeader + uiTotal + 31) & ~31u;

  // A new image when the old one is too small; the old one stays readable
  // for queued frames until they retire. Rebuilds run only once none reads
  // it, so a big enough image is rewritten in place.
  if (uiSize > m_uiImageCapacity || m_pucImage == nullptr) {
    // Allocated before the old image is released, so when memory runs out the old image and its
    // palette object remain in place.
    u8* pucNew = static_cast<u8*>(MAVOAlloc(uiSize, __LINE__, __FILE__));
    if (pucNew == nullptr) return false;
    ReleaseImage();
    m_pucImage = pucNew;
    m_uiImageCapacity = uiSize;
  } else {
    // The palette object describes the contents about to be overwritten, so it is dropped now and
    // UnpackImage makes a new one at the end.
    TEXFreePalette(m_pkPalette);
    m_pkPalette = nullptr;
  }
  m_uiImageSize = uiSize;
  u8* pucImage = m_pucImage;
  // Clears the header fields that are not written below, which matters when an old image is
  // reused.
  std::memset(pucImage, 0, uiHeader);

  // Offsets in the headers count from the start of the image. With a palette, its header sits at
  // 20 and its 256 two-byte colours at 32, so the image header follows at 32 + 512 = 544. The last
  // header byte written is at uiImageHeader + 34, so uiHeader must reach past that or the texels
  // would overwrite it.
  const u32 uiImageHeader = bPalette ? 544 : 32;
  PutBE32(pucImage + 0, kVersion);
  PutBE32(pucImage + 4, 1);
  PutBE32(pucImage + 8, 12);
  PutBE32(pucImage + 12, uiImageHeader);
  PutBE32(pucImage + 16, bPalette ? 20 : 0);
  if (bPalette) {
    PutBE16(pucImage + 20, 256);
    PutBE32(pucImage + 24, 1);  // RGB565
    PutBE32(pucImage + 28, 32);
    const NiPaletteEntry* pkEntries = kPixels.GetPalette()->GetEntries();
    // Reads 256 entries whatever the pixels use, so the palette must hold that many. Red 255,
    // green 128, blue 64 packs to 0xF800 + 0x400 + 8 = 0xFC08.
    for (u32 i = 0; i < 256; ++i) {
      const NiPaletteEntry& kEntry = pkEntries[i];
      PutBE16(pucImage + 32 + 2 * i,
              u32(kEntry.m_ucRed & 0xF8) << 8 | u32(kEntry.m_ucGreen & 0xFC) << 3 | u32(kEntry.m_ucBlue) >> 3);
    }
    DCStoreRangeNoSync(pucImage + 32, 512);
  }
  u8* pucHeader = pucImage + uiImageHeader;
  // Height comes before width in this header.
  PutBE16(pucHeader + 0, m_uiHeight);
  PutBE16(pucHeader + 2, m_uiWidth);
  PutBE32(pucHeader + 4, uiGXFormat);
  PutBE32(pucHeader + 8, uiHeader);
  PutBE32(pucHeader + 12, 1);
  PutBE32(pucHeader + 16, 1);
  // Holds the index of the last level, not the count: 8 levels give 7, a texture without mipmaps
  // gives 0.
  pucHeader[34] = u8(uiLevels - 1);

  u8* pucData = pucImage + uiHeader;
  const u32 uiStride = kPixels.GetPixelStride();
  for (u32 i = 0; i < uiLevels; ++i) {
    const u32 uiWidth = kPixels.GetWidth(i);
    const u32 uiHeight = kPixels.GetHeight(i);
    const u8* pucLevel = kPixels.GetBuffer() + kPixels.GetOffset(i);
    // pucData advances by this size whatever the tiler returned, so each level starts where the
    // sum in uiTotal expects it.
    const u32 uiLevelSize = GetLevelSize(uiGXFormat, uiWidth, uiHeight);
    u32 uiWritten;
    switch (uiGXFormat) {
      case GX_TF_C8:
        uiWritten = TileC8(pucData, pucLevel, uiWidth, uiHeight);
        break;
      case GX_TF_CMPR:
        uiWritten = TileCMPR(pucData, pucLevel, uiWidth, uiHeight);
        break;
      case GX_TF_RGBA8:
        // Of the four tilers this one alone needs the stride, as it takes both three-byte and
        // four-byte texels.
        uiWritten = TileRGBA8(pucData, pucLevel, uiWidth, uiHeight, uiStride);
        break;
      default:
        uiWritten = Tile16(pucData, pucLevel, uiWidth, uiHeight);
        break;
    }
    if (uiWritten < uiLevelSize) std::memset(pucData + uiWritten, 0, uiLevelSize - uiWritten);
    pucData += uiLevelSize;
  }
  // Fills the tail left by rounding the size up; the length is zero when the levels end exactly
  // there.
  std::memset(pucData, 0, size_t(pucImage + uiSize - pucData));
  m_kFormat = kFormat;
  // Waits for the write-backs the tilers and the palette started, so the image is in main memory
  // before it can be used for drawing.
  PPCSync();
  return UnpackImage();
}

// Detects a change but does not rebuild: the object is parked and keeps its present image, which
// queued frames may still be reading. It returns true on every path, so a change does not stop the
// current use.
bool NiConsoleSourceTextureData::CheckForChange() {
  auto* pkTexture = static_cast<NiSourceTexture*>(m_pkTexture);
  const NiPixelData* pkPixels = pkTexture->GetPixelData();
  if (pkPixels == nullptr) return true;
  const NiPalette* pkPalette = pkPixels->GetPalette();
  // The palette is compared by address as well as revision, because a different palette may happen
  // to carry the same number.
  const bool bUnchanged =
      pkPixels->GetRevision() == m_uiRevision &&
      (pkPalette == nullptr || (pkPalette == m_pkSourcePalette && pkPalette->GetRevision() == m_uiPaletteRevision));
  if (bUnchanged) return true;
  NiConsoleRenderer::ParkTextureData(this);
  return true;
}

bool NiConsoleSourceTextureData::Rebuild() {
  auto* pkTexture = static_cast<NiSourceTexture*>(m_pkTexture);
  NiPixelData* pkPixels = pkTexture->GetPixelData();
  if (pkPixels == nullptr) return false;
  // An unusable image becomes magenta but keeps its revision, so it is not
  // parked again at every use.
  const u32 uiRevision = pkPixels->GetRevision();
  NiPalette* pkPalette = pkPixels->GetPalette();
  // BuildFrom overwrites the recorded revisions, with those of the magenta image if the pixels
  // were unusable. The texture's own values, fetched beforehand, are therefore put back
  // afterwards, even when the build failed.
  const bool bBuilt = BuildFrom(pkPixels);
  m_uiRevision = uiRevision;
  m_pkSourcePalette = pkPalette;
  m_uiPaletteRevision = pkPalette != nullptr ? pkPalette->GetRevision() : 0;
  return bBuilt;
}

// ---- Render targets ---------------------------------------------------------

NiConsoleRenderedTextureData::NiConsoleRenderedTextureData(NiRenderedTexture* pkTexture, NiConsoleRenderer* pkRenderer)
    : NiConsoleTextureData(pkTexture, pkRenderer) {
  m_uiWidth = pkTexture->GetWidth();
  m_uiHeight = pkTexture->GetHeight();
}

NiConsoleRenderedTextureData::~NiConsoleRenderedTextureData() {
  // The renderer keeps track of render targets, so a destroyed one must be forgotten there before
  // its image is retired by the base destructor.
  if (m_pkRenderer != nullptr) NiConsoleRenderer::ForgetRenderTarget(this);
}

NiConsoleRenderedTextureData* NiConsoleRenderedTextureData::Create(NiRenderedTexture* pkTexture,
                                                                   NiConsoleRenderer* pkRenderer) {
  return static_cast<NiConsoleRenderedTextureData*>(
      Finish(MAVO_NEW NiConsoleRenderedTextureData(pkTexture, pkRenderer)));
}

// Builds an image with valid headers and blank texels for rendering to fill. Unlike source
// textures, sides need not be powers of two; zero and anything above kMaxSide are refused. On
// failure Finish deletes the object, whose destructor gives up the image.
bool NiConsoleRenderedTextureData::Initialise() {
  if (m_uiWidth == 0 || m_uiHeight == 0 || m_uiWidth > kMaxSide || m_uiHeight > kMaxSide) return false;
  const u32 uiSize = GXGetTexBufferSize(u16(m_uiWidth), u16(m_uiHeight), GX_TF_RGBA8, GX_FALSE, 0) + kHeaderSize;
  m_pucImage = static_cast<u8*>(MAVOAlloc(uiSize, __LINE__, __FILE__));
  if (m_pucImage == nullptr) return false;
  m_uiImageSize = uiSize;
  // Besides blanking the texels, this leaves the unwritten header fields at zero, among them the
  // palette offset, since a render target has no palette.
  std::memset(m_pucImage, 0, uiSize);
  PutBE32(m_pucImage + 0, kVersion);
  PutBE32(m_pucImage + 4, 1);
  PutBE32(m_pucImage + 8, 12);
  PutBE32(m_pucImage + 12, 32);
  u8* pucHeader = m_pucImage + 32;
  PutBE16(pucHeader + 0, m_uiHeight);
  PutBE16(pucHeader + 2, m_uiWidth);
  PutBE32(pucHeader + 4, GX_TF_RGBA8);
  // The texels start right after the headers, matching the kHeaderSize added to the allocation
  // above.
  PutBE32(pucHeader + 8, kHeaderSize);
  // Clamp, linear filtering.
  PutBE32(pucHeader + 20, 1);
  PutBE32(pucHeader + 24, 1);
  m_kFormat = NiPixelFormatDesc::RGBA32;
  return UnpackImage();
}

// ---- Blit sources -----------------------------------------------------------

NiConsoleBltSourceData::NiConsoleBltSourceData(NiBltSource* pkSource, NiConsoleRenderer* pkRenderer)
    : m_pkSource(pkSource), m_pkRenderer(pkRenderer) {}

NiConsoleBltSourceData::~NiConsoleBltSourceData() = default;

// Follows the same order as NiConsoleTextureData::Finish: initialise, delete on failure, and link
// at the tail only after success. pkSource must not be null.
NiConsoleBltSourceData* NiConsoleBltSourceData::Create(NiBltSource* pkSource, NiConsoleRenderer* pkRenderer) {
  auto* pkData = MAVO_NEW NiConsoleBltSourceData(pkSource, pkRenderer);
  if (pkData == nullptr) return nullptr;
  if (!pkData->Initialise()) {
    delete pkData;
    return nullptr;
  }
  NiBltSource::RendererData* pkLast = pkSource->GetRendererData();
  if (pkLast == nullptr) {
    pkSource->SetRendererData(pkData);
  } else {
    while (pkLast->GetNext() != nullptr) pkLast = pkLast->GetNext();
    pkLast->SetNext(pkData);
  }
  return pkData;
}

bool NiConsoleBltSourceData::Initialise() {
  NiRefPtr<NiPixelData> spPixels = ImagePixels(m_pkSource->GetPlatformSpecificFileName(), m_pkSource->GetPixelData());
  // A source without pixels is accepted: the object is created with none and reports a size of 0 x
  // 0. Pixels already in ARGB8888 are shared, not copied.
  if (spPixels != nullptr && !(spPixels->GetPixelFormat() == NiConsoleTextureData::ARGB8888)) {
    NiImageConverter* pkConverter = NiImageConverter::GetDefault();
    if (!pkConverter->CanConvertPixelData(spPixels->GetPixelFormat(), NiConsoleTextureData::ARGB8888)) return false;
    spPixels = pkConverter->ConvertPixelData(*spPixels, NiConsoleTextureData::ARGB8888, nullptr, false);
    if (spPixels == nullptr) return false;
  }
  m_spPixels = spPixels;
  return true;
}

u32 NiConsoleBltSourceData::GetWidth() const { return m_spPixels != nullptr ? m_spPixels->GetWidth(0) : 0; }
u32 NiConsoleBltSourceData::GetHeight() const { return m_spPixels != nullptr ? m_spPixels->GetHeight(0) : 0; }

// Works like NiConsoleTextureData::Find, but reads pkSource without a null test, so callers must
// pass a valid one.
NiConsoleBltSourceData* NiConsoleBltSourceData::Find(const NiBltSource* pkSource, const NiRenderer* pkRenderer) {
  for (NiBltSource::RendererData* pkData = pkSource->GetRendererData(); pkData != nullptr; pkData = pkData->GetNext()) {
    auto* pkOurs = dynamic_cast<NiConsoleBltSourceData*>(pkData);
    if (pkOurs != nullptr && pkOurs->m_pkRenderer == pkRenderer) return pkOurs;
  }
  return nullptr;
}
