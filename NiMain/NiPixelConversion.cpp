#include "NiMain/NiPixelConversion.h"

#include <cstring>

#include "NiMain/NiPalette.h"
#include "NiMain/NiPixelData.h"

using ChannelInfo = NiPixelConversion::ChannelInfo;
using Desc = NiPixelFormatDesc;

namespace {

enum : u32 { R = 0, G = 1, B = 2, A = 3 };

template <class Word>
inline void StoreWord(u8* pucPixel, u32 uiValue) {
  const Word kWord = Word(uiValue);
  std::memcpy(pucPixel, &kWord, sizeof(Word));
}

template <class Word>
inline u32 LoadWord(const u8* pucPixel) {
  Word kWord;
  std::memcpy(&kWord, pucPixel, sizeof(Word));
  return kWord;
}

inline std::size_t PixelCount(u32 uiWidth, u32 uiHeight) { return std::size_t(uiWidth) * uiHeight; }

// Routines 1, 3, 4 and 6: a table of 256 finished destination words from the
// palette, then one look-up per pixel. Alpha is fully set unless the
// palette's own alpha is wanted.
template <class Word, bool kEntryAlpha>
void PaletteToWords(u32 uiWidth, u32 uiHeight, u8* pucDst, const NiPalette* pkPalette, const ChannelInfo& kDst,
                    const u8* pucSrc, const ChannelInfo&) {
  Word akTable[256];
  const NiPaletteEntry* pkEntries = pkPalette->GetEntries();
  for (u32 i = 0; i < 256; ++i) {
    const NiPaletteEntry& kEntry = pkEntries[i];
    akTable[i] =
        Word(kDst.Pack(kEntry.m_ucRed, kEntry.m_ucGreen, kEntry.m_ucBlue, kEntryAlpha ? kEntry.m_ucAlpha : 0xFF));
  }
  const std::size_t uiCount = PixelCount(uiWidth, uiHeight);
  for (std::size_t i = 0; i < uiCount; ++i, pucDst += sizeof(Word)) {
    std::memcpy(pucDst, &akTable[pucSrc[i]], sizeof(Word));
  }
}

// Writes red, green, blue in the destination's 24-bit order: as they are
// for red mask 0xFF, reversed for 0xFF0000; any other layout gets nothing.
template <class Source>
void Write24(u32 uiWidth, u32 uiHeight, u8* pucDst, const ChannelInfo& kDst, Source kSource) {
  const std::size_t uiCount = PixelCount(uiWidth, uiHeight);
  if (kDst.m_auiMask[R] == 0xFF) {
    for (std::size_t i = 0; i < uiCount; ++i, pucDst += 3) {
      const u8* pucRGB = kSource(i);
      pucDst[0] = pucRGB[0];
      pucDst[1] = pucRGB[1];
      pucDst[2] = pucRGB[2];
    }
  } else if (kDst.m_auiMask[R] == 0xFF0000) {
    for (std::size_t i = 0; i < uiCount; ++i, pucDst += 3) {
      const u8* pucRGB = kSource(i);
      pucDst[0] = pucRGB[2];
      pucDst[1] = pucRGB[1];
      pucDst[2] = pucRGB[0];
    }
  }
}

// Routines 2 and 5: the entries' colours as three bytes.
void PaletteTo24(u32 uiWidth, u32 uiHeight, u8* pucDst, const NiPalette* pkPalette, const ChannelInfo& kDst,
                 const u8* pucSrc, const ChannelInfo&) {
  const NiPaletteEntry* pkEntries = pkPalette->GetEntries();
  Write24(uiWidth, uiHeight, pucDst, kDst,
          [&](std::size_t i) { return reinterpret_cast<const u8*>(&pkEntries[pucSrc[i]]); });
}

// Routines 11 and (for the exchanged layout) 8: the first three bytes of
// each source pixel as red, green, blue.
template <u32 kSrcBytes>
void BytesTo24(u32 uiWidth, u32 uiHeight, u8* pucDst, const NiPalette*, const ChannelInfo& kDst, const u8* pucSrc,
               const ChannelInfo&) {
  if (kSrcBytes == 3 && kDst.m_auiMask[R] == 0xFF) {
    std::memcpy(pucDst, pucSrc, PixelCount(uiWidth, uiHeight) * 3);
    return;
  }
  Write24(uiWidth, uiHeight, pucDst, kDst, [&](std::size_t i) { return pucSrc + i * kSrcBytes; });
}

// The byte-ordered standard formats as 8-bit red, green, blue and alpha.
enum class ByteLayout { kRGB24, kRGBA32, kBump16, kBumpLuma32 };

template <ByteLayout kLayout>
constexpr u32 kLayoutBytes = kLayout == ByteLayout::kRGB24    ? 3
                             : kLayout == ByteLayout::kBump16 ? 2
                                                              : 4;

// The routines that pack or unpack words work on local copies of the
// channel records: their byte stores could otherwise alias a record and
// force it to be re-read for every pixel.

// Routines 7, 9, 10, 12 to 16: each source pixel's bytes packed into one
// destination word. RGB24 and BUMP16 have no alpha byte: their alpha field
// is fully set. Bump formats carry nothing in blue; the luminance byte of
// BUMPLUMA32 goes into the alpha field.
template <class Word, ByteLayout kLayout>
void BytesToWords(u32 uiWidth, u32 uiHeight, u8* pucDst, const NiPalette*, const ChannelInfo& kDstInfo,
                  const u8* pucSrc, const ChannelInfo&) {
  const ChannelInfo kDst = kDstInfo;
  const std::size_t uiCount = PixelCount(uiWidth, uiHeight);
  for (std::size_t i = 0; i < uiCount; ++i, pucSrc += kLayoutBytes<kLayout>, pucDst += sizeof(Word)) {
    u32 uiWord = 0;
    switch (kLayout) {
      case ByteLayout::kRGB24:
        uiWord = kDst.Pack(pucSrc[0], pucSrc[1], pucSrc[2], 0xFF);
        break;
      case ByteLayout::kRGBA32:
        uiWord = kDst.Pack(pucSrc[0], pucSrc[1], pucSrc[2], pucSrc[3]);
        break;
      case ByteLayout::kBump16:
        uiWord = kDst.Pack(pucSrc[0], pucSrc[1], 0, 0xFF);
        break;
      case ByteLayout::kBumpLuma32:
        uiWord = kDst.Pack(pucSrc[0], pucSrc[1], 0, pucSrc[2]);
        break;
    }
    StoreWord<Word>(pucDst, uiWord);
  }
}

// Routines 17 and 18: a 16-bit word re-packed channel by channel.
void Words16To16(u32 uiWidth, u32 uiHeight, u8* pucDst, const NiPalette*, const ChannelInfo& kDstInfo, const u8* pucSrc,
                 const ChannelInfo& kSrcInfo) {
  const ChannelInfo kDst = kDstInfo;
  const ChannelInfo kSrc = kSrcInfo;
  const std::size_t uiCount = PixelCount(uiWidth, uiHeight);
  for (std::size_t i = 0; i < uiCount; ++i, pucSrc += 2, pucDst += 2) {
    const u32 uiWord = LoadWord<u16>(pucSrc);
    StoreWord<u16>(pucDst, kDst.Pack(kSrc.Unpack(uiWord, R), kSrc.Unpack(uiWord, G), kSrc.Unpack(uiWord, B),
                                     kSrc.Unpack(uiWord, A)));
  }
}

// Routines 19, 20, 22 and 23: mask words into RGBA32 bytes; a source
// without alpha gives alpha 255.
template <class Word, bool kAlpha>
void WordsToRGBA32(u32 uiWidth, u32 uiHeight, u8* pucDst, const NiPalette*, const ChannelInfo&, const u8* pucSrc,
                   const ChannelInfo& kSrcInfo) {
  const ChannelInfo kSrc = kSrcInfo;
  const std::size_t uiCount = PixelCount(uiWidth, uiHeight);
  for (std::size_t i = 0; i < uiCount; ++i, pucSrc += sizeof(Word), pucDst += 4) {
    const u32 uiWord = LoadWord<Word>(pucSrc);
    pucDst[0] = kSrc.Unpack(uiWord, R);
    pucDst[1] = kSrc.Unpack(uiWord, G);
    pucDst[2] = kSrc.Unpack(uiWord, B);
    pucDst[3] = kAlpha ? kSrc.Unpack(uiWord, A) : 0xFF;
  }
}

// Routines 24 and 26: mask words into RGB24 bytes.
template <class Word>
void WordsToRGB24(u32 uiWidth, u32 uiHeight, u8* pucDst, const NiPalette*, const ChannelInfo&, const u8* pucSrc,
                  const ChannelInfo& kSrcInfo) {
  const ChannelInfo kSrc = kSrcInfo;
  const std::size_t uiCount = PixelCount(uiWidth, uiHeight);
  for (std::size_t i = 0; i < uiCount; ++i, pucSrc += sizeof(Word), pucDst += 3) {
    const u32 uiWord = LoadWord<Word>(pucSrc);
    pucDst[0] = kSrc.Unpack(uiWord, R);
    pucDst[1] = kSrc.Unpack(uiWord, G);
    pucDst[2] = kSrc.Unpack(uiWord, B);
  }
}

// Routine 21: a 24-bit source with green in the middle byte into RGBA32;
// red mask 0xFF0000 takes the bytes in reverse. Any other layout leaves the
// level unwritten.
void Bytes24ToRGBA32(u32 uiWidth, u32 uiHeight, u8* pucDst, const NiPalette*, const ChannelInfo&, const u8* pucSrc,
                     const ChannelInfo& kSrc) {
  if (kSrc.m_auiMask[G] != 0xFF00) return;
  const bool bReversed = kSrc.m_auiMask[R] == 0xFF0000;
  const std::size_t uiCount = PixelCount(uiWidth, uiHeight);
  for (std::size_t i = 0; i < uiCount; ++i, pucSrc += 3, pucDst += 4) {
    pucDst[0] = bReversed ? pucSrc[2] : pucSrc[0];
    pucDst[1] = pucSrc[1];
    pucDst[2] = bReversed ? pucSrc[0] : pucSrc[2];
    pucDst[3] = 0xFF;
  }
}

// Routine 25: a 24-bit source into RGB24: copied for red mask 0xFF,
// reversed for 0xFF0000; any other layout leaves the level unwritten.
void Bytes24ToRGB24(u32 uiWidth, u32 uiHeight, u8* pucDst, const NiPalette*, const ChannelInfo&, const u8* pucSrc,
                    const ChannelInfo& kSrc) {
  if (kSrc.m_auiMask[G] != 0xFF00) return;
  if (kSrc.m_auiMask[R] == 0xFF) {
    std::memcpy(pucDst, pucSrc, PixelCount(uiWidth, uiHeight) * 3);
  } else if (kSrc.m_auiMask[R] == 0xFF0000) {
    Write24(uiWidth, uiHeight, pucDst, kSrc, [&](std::size_t i) { return pucSrc + i * 3; });
  }
}

// The routines by number, with the bytes each reads and writes per pixel;
// the level sizes are checked against them before a routine runs.
struct RoutineEntry {
  NiPixelConversion::Routine pfnRoutine;
  u8 ucSourceBytes;
  u8 ucDestinationBytes;
};

constexpr RoutineEntry kRoutines[27] = {
    {nullptr, 0, 0},
    {PaletteToWords<u16, false>, 1, 2},
    {PaletteTo24, 1, 3},
    {PaletteToWords<u32, false>, 1, 4},
    {PaletteToWords<u16, true>, 1, 2},
    {PaletteTo24, 1, 3},
    {PaletteToWords<u32, true>, 1, 4},
    {BytesToWords<u16, ByteLayout::kRGB24>, 3, 2},
    {BytesTo24<3>, 3, 3},
    {BytesToWords<u32, ByteLayout::kRGB24>, 3, 4},
    {BytesToWords<u16, ByteLayout::kRGBA32>, 4, 2},
    {BytesTo24<4>, 4, 3},
    {BytesToWords<u32, ByteLayout::kRGBA32>, 4, 4},
    {BytesToWords<u16, ByteLayout::kBump16>, 2, 2},
    {BytesToWords<u32, ByteLayout::kBump16>, 2, 4},
    {BytesToWords<u16, ByteLayout::kBumpLuma32>, 4, 2},
    {BytesToWords<u32, ByteLayout::kBumpLuma32>, 4, 4},
    {Words16To16, 2, 2},
    {Words16To16, 2, 2},
    {WordsToRGBA32<u16, true>, 2, 4},
    {WordsToRGBA32<u16, false>, 2, 4},
    {Bytes24ToRGBA32, 3, 4},
    {WordsToRGBA32<u32, true>, 4, 4},
    {WordsToRGBA32<u32, false>, 4, 4},
    {WordsToRGB24<u16>, 2, 3},
    {Bytes24ToRGB24, 3, 3},
    {WordsToRGB24<u32>, 4, 3},
};

// What the selection table decides for a pair of formats.
enum Action : int { kFail = -1, kCopyToPALA8 = -2, kCopyToPAL8 = -3 };

// Routine 1, 2 or 3 for 16, 24 or 32 bits starting at uiFirst; kFail for
// other widths.
int ByBits(u32 uiBits, int iFirst) {
  switch (uiBits) {
    case 16:
      return iFirst;
    case 24:
      return iFirst + 1;
    case 32:
      return iFirst + 2;
    default:
      return kFail;
  }
}

bool IsMaskFormat(u32 uiFormat) { return uiFormat == Desc::FORMAT_RGB || uiFormat == Desc::FORMAT_RGBA; }
bool IsBumpFormat(u32 uiFormat) { return uiFormat == Desc::FORMAT_BUMP || uiFormat == Desc::FORMAT_BUMPLUMA; }

// The selection table: a routine number, a copying action or kFail.
int Select(const Desc& kSrc, const Desc& kDst, bool bSourceHasPalette) {
  const u32 uiId = kDst.GetFormat();
  const u32 uiBits = kDst.GetBitsPerPixel();
  if (kSrc == Desc::PAL8 || kSrc == Desc::PALA8) {
    const bool bAlpha = kSrc == Desc::PALA8;
    if (!bSourceHasPalette) return kFail;
    if (uiId > 1) {
      if (bAlpha) return kDst == Desc::PAL8 ? kCopyToPAL8 : kFail;
      return kDst == Desc::PALA8 ? kCopyToPALA8 : kFail;
    }
    return ByBits(uiBits, bAlpha ? 4 : 1);
  }
  if (kSrc == Desc::RGB24) return IsMaskFormat(uiId) ? ByBits(uiBits, 7) : kFail;
  if (kSrc == Desc::RGBA32) return IsMaskFormat(uiId) ? ByBits(uiBits, 10) : kFail;
  if (kSrc == Desc::BUMP16 || kSrc == Desc::BUMPLUMA32) {
    const int iFirst = kSrc == Desc::BUMP16 ? 13 : 15;
    if (!IsBumpFormat(uiId)) return kFail;
    return uiBits == 16 ? iFirst : uiBits == 32 ? iFirst + 1 : kFail;
  }
  if (kSrc == Desc::ABGR1555 && kDst == Desc::ARGB1555) return 17;
  if (kSrc == Desc::ARGB1555 && kDst == Desc::ABGR1555) return 18;
  if (!IsMaskFormat(kSrc.GetFormat())) return kFail;
  const bool bSourceAlpha = kSrc.GetAlphaMask() != 0;
  const u32 uiSrcBits = kSrc.GetBitsPerPixel();
  if (kDst == Desc::RGBA32) {
    switch (uiSrcBits) {
      case 16:
        return bSourceAlpha ? 19 : 20;
      case 24:
        return 21;
      case 32:
        return bSourceAlpha ? 22 : 23;
      default:
        return kFail;
    }
  }
  if (kDst == Desc::RGB24) return ByBits(uiSrcBits, 24);
  return kFail;
}

// Gives the destination a copy of the source's palette: its own new one
// when it has none or shares the source's, else by assignment.
void CopyPalette(NiPixelData& kDst, const NiPixelData& kSrc) {
  NiPalette* pkSource = kSrc.GetPalette();
  if (pkSource == nullptr) return;
  NiPalette* pkTarget = kDst.GetPalette();
  if (pkTarget == nullptr || pkTarget == pkSource) {
    kDst.SetPalette(MAVO_NEW NiPalette(*pkSource));
  } else {
    *pkTarget = *pkSource;
  }
}

void CopyLevels(NiPixelData& kDst, const NiPixelData& kSrc, u32 uiFirst, u32 uiEnd) {
  for (u32 i = uiFirst; i < uiEnd; ++i) {
    const u32 uiSize = kSrc.GetSizeInBytes(i);
    if (uiSize != 0) std::memcpy(kDst.GetBuffer() + kDst.GetOffset(i), kSrc.GetBuffer() + kSrc.GetOffset(i), uiSize);
  }
}

// Both images have these levels at the same size, and each level holds at
// least the bytes that will be read from or written to it.
bool LevelsFit(const NiPixelData& kDst, const NiPixelData& kSrc, u32 uiFirst, u32 uiEnd, u32 uiSrcBytes,
               u32 uiDstBytes) {
  if (uiFirst < uiEnd && (kDst.GetBuffer() == nullptr || kSrc.GetBuffer() == nullptr)) return false;
  for (u32 i = uiFirst; i < uiEnd; ++i) {
    const u32 uiW = kSrc.GetWidth(i);
    const u32 uiH = kSrc.GetHeight(i);
    if (kDst.GetWidth(i) != uiW || kDst.GetHeight(i) != uiH) return false;
    const u64 uiPixels = u64(uiW) * uiH;
    if (uiPixels * uiSrcBytes > kSrc.GetSizeInBytes(i) || uiPixels * uiDstBytes > kDst.GetSizeInBytes(i)) return false;
  }
  return true;
}

// For byte-for-byte copies: every level the same size in both.
bool LevelsMatch(const NiPixelData& kDst, const NiPixelData& kSrc, u32 uiFirst, u32 uiEnd) {
  if (!LevelsFit(kDst, kSrc, uiFirst, uiEnd, 0, 0)) return false;
  for (u32 i = uiFirst; i < uiEnd; ++i) {
    if (kDst.GetSizeInBytes(i) != kSrc.GetSizeInBytes(i)) return false;
  }
  return true;
}

}  // namespace

NiDevImageConverter::ChannelInfo::ChannelInfo(const NiPixelFormatDesc& kFormat) {
  for (u32 c = 0; c < 4; ++c) {
    const auto eChannel = Desc::Channel(c);
    const u32 uiWidth = kFormat.GetWidth(eChannel);
    m_auiMask[c] = kFormat.GetMask(eChannel);
    m_aucShift[c] = u8(kFormat.GetShift(eChannel));
    m_aucLoss[c] = u8(uiWidth < 8 ? 8 - uiWidth : 0);
  }
}

bool NiPixelConversion::ConvertPixelDataInto(NiPixelData& kDst, const NiPixelData& kSrc, int iLevel) {
  if (kDst.GetWidth(0) != kSrc.GetWidth(0) || kDst.GetHeight(0) != kSrc.GetHeight(0)) return false;
  u32 uiFirst = 0;
  u32 uiEnd = 0;
  if (iLevel == -1) {
    if (kDst.GetNumMipmapLevels() > kSrc.GetNumMipmapLevels()) return false;
    uiEnd = kDst.GetNumMipmapLevels();
  } else {
    if (iLevel < 0 || u32(iLevel) >= kDst.GetNumMipmapLevels() || u32(iLevel) >= kSrc.GetNumMipmapLevels()) {
      return false;
    }
    uiFirst = u32(iLevel);
    uiEnd = uiFirst + 1;
  }

  const Desc& kSrcFormat = kSrc.GetPixelFormat();
  const Desc& kDstFormat = kDst.GetPixelFormat();
  if (kSrcFormat == kDstFormat) {
    if (!LevelsMatch(kDst, kSrc, uiFirst, uiEnd)) return false;
    if (&kDst == &kSrc) return true;  // already there
    CopyLevels(kDst, kSrc, uiFirst, uiEnd);
    CopyPalette(kDst, kSrc);
    return true;
  }

  if (kDstFormat.IsBlockFormat()) return false;
  if (kDstFormat.GetBitsPerPixel() == 24 &&
      (kDstFormat.GetGreenMask() != 0xFF00 ||
       (kDstFormat.GetRedMask() != 0xFF && kDstFormat.GetRedMask() != 0xFF0000))) {
    return false;
  }

  const int iAction = Select(kSrcFormat, kDstFormat, kSrc.GetPalette() != nullptr);
  switch (iAction) {
    case kFail:
      return false;
    case kCopyToPALA8:
      if (!LevelsMatch(kDst, kSrc, uiFirst, uiEnd)) return false;
      CopyLevels(kDst, kSrc, uiFirst, uiEnd);
      CopyPalette(kDst, kSrc);
      if (NiPalette* pkPalette = kDst.GetPalette()) {
        NiPaletteEntry* pkEntries = pkPalette->GetEntries();
        for (u32 i = 0; i < NiPalette::kNumEntries; ++i) pkEntries[i].m_ucAlpha = 0xFF;
      }
      return true;
    case kCopyToPAL8:
      if (!LevelsMatch(kDst, kSrc, uiFirst, uiEnd)) return false;
      CopyLevels(kDst, kSrc, uiFirst, uiEnd);
      kDst.SetPalette(MAVO_NEW NiPalette(kSrc.GetPalette()->GetEntries(), false));
      return true;
    default:
      break;
  }

  const RoutineEntry& kRoutine = kRoutines[iAction];
  if (!LevelsFit(kDst, kSrc, uiFirst, uiEnd, kRoutine.ucSourceBytes, kRoutine.ucDestinationBytes)) return false;
  const ChannelInfo kDstInfo(kDstFormat);
  const ChannelInfo kSrcInfo(kSrcFormat);
  for (u32 i = uiFirst; i < uiEnd; ++i) {
    kRoutine.pfnRoutine(kSrc.GetWidth(i), kSrc.GetHeight(i), kDst.GetBuffer() + kDst.GetOffset(i), kSrc.GetPalette(),
                        kDstInfo, kSrc.GetBuffer() + kSrc.GetOffset(i), kSrcInfo);
  }
  return true;
}

bool NiPixelConversion::CanConvertPixelData(const Desc& kSrc, const Desc& kDst) {
  if (kSrc == kDst) return true;
  if (kDst.IsBlockFormat()) return false;
  const u32 uiBits = kDst.GetBitsPerPixel();
  if (uiBits == 24 && (kDst.GetGreenMask() != 0xFF00 || (kDst.GetRedMask() != 0xFF && kDst.GetRedMask() != 0xFF0000))) {
    return false;
  }
  const bool bBits = uiBits == 16 || uiBits == 24 || uiBits == 32;
  const u32 uiId = kDst.GetFormat();
  if (kSrc == Desc::PAL8 || kSrc == Desc::PALA8) {
    if (IsMaskFormat(uiId)) return bBits;
    return kDst == Desc::PAL8 || kDst == Desc::PALA8;
  }
  if (kSrc == Desc::RGB24 || kSrc == Desc::RGBA32 || kSrc.IsBlockFormat()) {
    return (IsMaskFormat(uiId) || IsBumpFormat(uiId)) && bBits;
  }
  if (kSrc == Desc::BUMP16 || kSrc == Desc::BUMPLUMA32) return IsBumpFormat(uiId) && bBits;
  if (kSrc == Desc::ABGR1555 || kSrc == Desc::ARGB1555) {
    const u32 uiRed = kDst.GetRedMask();
    const u32 uiBlue = kDst.GetBlueMask();
    return uiBits == 16 && kDst.GetAlphaMask() == 0x8000 && kDst.GetGreenMask() == 0x3E0 &&
           ((uiRed == 0x1F && uiBlue == 0x7C00) || (uiRed == 0x7C00 && uiBlue == 0x1F));
  }
  return false;
}
