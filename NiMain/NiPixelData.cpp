/*
 * Holds an image and its mipmap levels in one pixel buffer, found through three parallel tables of
 * widths, heights and byte offsets. The offset table has one entry more than there are levels, and
 * that last entry is the size of the whole buffer. Construction, copying and loading therefore
 * fill the tables first and allocate the pixels from the total afterwards. Loading also checks the
 * tables against the pixel format before any pixels are kept, and falls back to an image without
 * levels when they disagree. The palette is a separate object, linked in a later step of loading.
 */
#include "NiMain/NiPixelData.h"

#include <cstring>

#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiPixelData, NiObject);

namespace {

// Offsets are stored as u32, so a larger image could not be addressed by the table.
constexpr u64 kMaxTotalSize = 0xFFFFFFFFu;

// Bytes of one level: whole 4x4 blocks for the block formats, else
// stride x width x height.
u64 LevelSize(u32 uiFormat, u32 uiStride, u32 uiWidth, u32 uiHeight) {
  if (NiPixelFormatDesc::IsBlockFormat(uiFormat)) {
    // Partial blocks count as whole ones: 5 x 5 pixels need 2 x 2 blocks, which is 32 bytes for
    // DXT1 and 64 for the other block formats. Widening before the addition keeps sizes near the
    // u32 limit from wrapping.
    const u64 uiBlocks = ((u64(uiWidth) + 3) / 4) * ((u64(uiHeight) + 3) / 4);
    return uiBlocks * (uiFormat == NiPixelFormatDesc::FORMAT_DXT1 ? 8 : 16);
  }
  return u64(uiStride) * uiWidth * uiHeight;
}

}  // namespace

NiPixelData::NiPixelData() { m_kPixelFormat = NiPixelFormatDesc::PAL8; }

NiPixelData::NiPixelData(u32 uiWidth, u32 uiHeight, const NiPixelFormatDesc& kFormat, u32 uiLevels)
    : m_kPixelFormat(kFormat) {
  // Zero levels asks for the full chain; it stays zero when either side is zero, which gives an
  // image without levels.
  if (uiLevels == 0) uiLevels = ComputeMipmapLevels(uiWidth, uiHeight);
  m_uiPixelStride = kFormat.IsBlockFormat() ? 0 : kFormat.GetBitsPerPixel() / 8;
  AllocateLevelTables(uiLevels);
  u64 uiOffset = 0;
  for (u32 i = 0; i < uiLevels; ++i) {
    // Repeated halving takes the shorter side to zero first, so it is held at one: 8 x 2 gives 8 x
    // 2, 4 x 1, 2 x 1 and 1 x 1.
    const u32 uiW = uiWidth != 0 ? uiWidth : 1;
    const u32 uiH = uiHeight != 0 ? uiHeight : 1;
    m_puiWidth[i] = uiW;
    m_puiHeight[i] = uiH;
    uiOffset += LevelSize(kFormat.GetFormat(), m_uiPixelStride, uiW, uiH);
    // Checked in 64 bits before the narrowing store below, which would otherwise cut the offset
    // short.
    if (uiOffset > kMaxTotalSize) {
      MakeEmpty();
      return;
    }
    // The end of this level is the start of the next: a 4 x 4 image of 4-byte pixels with three
    // levels gets offsets 0, 64, 80 and 84.
    m_puiOffsetInBytes[i + 1] = u32(uiOffset);
    uiWidth >>= 1;
    uiHeight >>= 1;
  }
  AllocatePixelBuffer(GetTotalSizeInBytes());
}

NiPixelData::NiPixelData(const NiPixelData& kOther)
    : NiObject(), m_kPixelFormat(kOther.m_kPixelFormat), m_uiPixelStride(kOther.m_uiPixelStride) {
  // The copy gets a palette of its own, so changing the entries of one image leaves the other as
  // it was.
  if (kOther.m_spPalette != nullptr) m_spPalette = MAVO_NEW NiPalette(*kOther.m_spPalette);
  AllocateLevelTables(kOther.m_uiMipmapLevels);
  if (m_uiMipmapLevels != 0) {
    std::memcpy(m_puiWidth, kOther.m_puiWidth, m_uiMipmapLevels * sizeof(u32));
    std::memcpy(m_puiHeight, kOther.m_puiHeight, m_uiMipmapLevels * sizeof(u32));
  }
  // The bound is inclusive because the total sits after the last level, and the pixel allocation
  // below depends on it.
  for (u32 i = 0; i <= m_uiMipmapLevels; ++i) m_puiOffsetInBytes[i] = kOther.GetOffset(i);
  AllocatePixelBuffer(GetTotalSizeInBytes());
  if (GetTotalSizeInBytes() != 0 && m_pucPixels != nullptr && kOther.m_pucPixels != nullptr) {
    std::memcpy(m_pucPixels, kOther.m_pucPixels, GetTotalSizeInBytes());
  }
}

NiPixelData::~NiPixelData() {
  FreeLevelTables();
  FreePixelBuffer();
}

void NiPixelData::AllocateLevelTables(u32 uiLevels) {
  FreeLevelTables();
  // Set only after the old tables are freed, since freeing resets the count to zero.
  m_uiMipmapLevels = uiLevels;
  m_puiWidth = MAVO_NEW u32[uiLevels];
  m_puiHeight = MAVO_NEW u32[uiLevels];
  m_puiOffsetInBytes = MAVO_NEW u32[uiLevels + 1];
  if (m_puiOffsetInBytes != nullptr) m_puiOffsetInBytes[0] = 0;
}

void NiPixelData::FreeLevelTables() {
  MAVODeleteArray(m_puiWidth);
  MAVODeleteArray(m_puiHeight);
  MAVODeleteArray(m_puiOffsetInBytes);
  m_puiWidth = m_puiHeight = m_puiOffsetInBytes = nullptr;
  m_uiMipmapLevels = 0;
}

void NiPixelData::MakeEmpty() {
  // Even with no levels this makes an offset table of one entry holding zero, so the total size
  // can still be read from it.
  AllocateLevelTables(0);
  FreePixelBuffer();
}

u32 NiPixelData::ComputeMipmapLevels(u32 uiWidth, u32 uiHeight) {
  if (uiWidth == 0 || uiHeight == 0) return 0;
  // A power of two has a single bit set, so clearing its lowest bit leaves zero: 8 & 7 is 0, but
  // 12 & 11 is 8. If either side fails the test, the image gets only its top level.
  if ((uiWidth & (uiWidth - 1)) != 0 || (uiHeight & (uiHeight - 1)) != 0) return 1;
  // The longer side sets the length of the chain: 8 x 2 passes through 8, 4, 2 and 1, which makes
  // four levels.
  u32 uiLongest = uiWidth > uiHeight ? uiWidth : uiHeight;
  u32 uiLevels = 1;
  while (uiLongest > 1) {
    uiLongest >>= 1;
    ++uiLevels;
  }
  return uiLevels;
}

u8* NiPixelData::GetPixels(u32 uiX, u32 uiY, u32 uiLevel) {
  return const_cast<u8*>(static_cast<const NiPixelData*>(this)->GetPixels(uiX, uiY, uiLevel));
}

const u8* NiPixelData::GetPixels(u32 uiX, u32 uiY, u32 uiLevel) const {
  // Pixels in block formats have no address of their own, so they answer null. The coordinates are
  // not checked, and the caller must keep them inside the level.
  if (m_kPixelFormat.IsBlockFormat() || uiLevel >= m_uiMipmapLevels || m_pucPixels == nullptr) return nullptr;
  // In a level 16 pixels wide with a stride of 4, pixel (3, 2) lies (2 * 16 + 3) * 4 = 140 bytes
  // past the level's start.
  return m_pucPixels + m_puiOffsetInBytes[uiLevel] + (std::size_t(uiY) * m_puiWidth[uiLevel] + uiX) * m_uiPixelStride;
}

// Every level's size for the format must be the distance to the next
// offset (the last one being the total), starting from offset 0, and the
// strides must be the ones the format's bits give: the converters and the
// block decoder walk the buffer by these numbers.
bool NiPixelData::LevelTableIsSound() const {
  const u32 uiFormat = m_kPixelFormat.GetFormat();
  if (NiPixelFormatDesc::IsBlockFormat(uiFormat)) {
    if (m_uiPixelStride != 0 || m_kPixelFormat.GetBytesPerPixelField() != 0) return false;
  } else {
    const u32 uiBits = m_kPixelFormat.GetBitsPerPixel();
    if (uiBits != 8 && uiBits != 16 && uiBits != 24 && uiBits != 32) return false;
    if (m_uiPixelStride != uiBits / 8) return false;
    const u32 uiField = m_kPixelFormat.GetBytesPerPixelField();
    // A field of zero is accepted as not stated; any other value has to agree with the stride.
    if (uiField != 0 && uiField != m_uiPixelStride) return false;
  }
  if (m_puiOffsetInBytes[0] != 0) return false;
  for (u32 i = 0; i < m_uiMipmapLevels; ++i) {
    const u32 uiStart = m_puiOffsetInBytes[i];
    const u32 uiEnd = m_puiOffsetInBytes[i + 1];
    // Must come before the subtraction below, which would wrap for a descending pair. Starting at
    // zero and never descending also keeps each level inside the total.
    if (uiEnd < uiStart) return false;
    if (LevelSize(uiFormat, m_uiPixelStride, m_puiWidth[i], m_puiHeight[i]) != u64(uiEnd - uiStart)) return false;
  }
  return true;
}

NiObject* NiPixelData::NewClone() { return MAVO_NEW NiPixelData(*this); }

NiObject* NiPixelData::Create() { return MAVO_NEW NiPixelData; }

void NiPixelData::RegisterLoaders() {
  NiStream::AddLoader("NiPalette", NiPalette::Create);
  NiStream::AddLoader("NiPixelData", NiPixelData::Create);
}

void NiPixelData::ReadFromStream(NiStream& kStream) {
  NiObject::ReadFromStream(kStream);
  u32 auiFormat[8] = {};
  NiBinaryLoad(kStream, auiFormat, 8);
  m_kPixelFormat.Set(auiFormat[0], auiFormat[1], auiFormat[2], auiFormat[3], auiFormat[4], auiFormat[5], auiFormat[6],
                     auiFormat[7]);
  // Only the palette's link is read here; ResolveLinks turns it into a pointer later.
  kStream.ReadLinkID();
  u32 uiLevels = 0;
  NiBinaryLoad(kStream, uiLevels);
  NiBinaryLoad(kStream, m_uiPixelStride);
  // Three words per level and the total must be there before anything is
  // made for them.
  if (kStream.IsCutShort() || !kStream.CheckAvailable(u64(uiLevels) * 12 + 4) || u64(uiLevels) * 12 > kMaxTotalSize) {
    MakeEmpty();
    return;
  }
  AllocateLevelTables(uiLevels);
  if (m_puiOffsetInBytes == nullptr || (uiLevels != 0 && (m_puiWidth == nullptr || m_puiHeight == nullptr))) {
    MakeEmpty();
    return;
  }
  // A stream that cannot tell its length is caught by the first short read.
  for (u32 i = 0; i < uiLevels && !kStream.IsCutShort(); ++i) {
    NiBinaryLoad(kStream, m_puiWidth[i]);
    NiBinaryLoad(kStream, m_puiHeight[i]);
    NiBinaryLoad(kStream, m_puiOffsetInBytes[i]);
  }
  NiBinaryLoad(kStream, m_puiOffsetInBytes[uiLevels]);
  // Kept in a local because MakeEmpty releases the table, while the skipping loop still needs the
  // count.
  const u32 uiTotal = m_puiOffsetInBytes[uiLevels];
  if (kStream.IsCutShort() || !kStream.CheckAvailable(uiTotal)) {
    MakeEmpty();
    return;
  }
  if (!LevelTableIsSound()) {
    // The pixel bytes are passed over so that the next record is read from
    // its own start; the image itself stays empty.
    MakeEmpty();
    u8 aucScratch[1024];
    for (u32 uiLeft = uiTotal; uiLeft != 0 && !kStream.IsCutShort();) {
      // A total of 2500 bytes is passed over in chunks of 1024, 1024 and 452.
      const u32 uiChunk = uiLeft < sizeof(aucScratch) ? uiLeft : u32(sizeof(aucScratch));
      NiBinaryLoad(kStream, aucScratch, uiChunk);
      uiLeft -= uiChunk;
    }
    return;
  }
  AllocatePixelBuffer(uiTotal);
  if (m_pucPixels != nullptr) NiBinaryLoad(kStream, m_pucPixels, uiTotal);
}

void NiPixelData::ResolveLinks(NiStream& kStream) {
  // The base class goes first, so links are taken up in the order they were read.
  NiObject::ResolveLinks(kStream);
  m_spPalette = NiKindCast<NiPalette>(kStream.GetNextLinkedObject());
}

bool NiPixelData::RegisterForSave(NiStream& kStream) {
  if (!NiObject::RegisterForSave(kStream)) return false;
  // The palette is entered as well, so that the link written by WriteToStream has an object to
  // refer to.
  if (m_spPalette != nullptr) m_spPalette->RegisterForSave(kStream);
  return true;
}

void NiPixelData::WriteToStream(NiStream& kStream) {
  // The order of fields from here on must match ReadFromStream exactly, with the total closing the
  // level table ahead of the pixels.
  NiObject::WriteToStream(kStream);
  const u32 auiFormat[8] = {m_kPixelFormat.GetFormat(),    m_kPixelFormat.GetRedMask(),
                            m_kPixelFormat.GetGreenMask(), m_kPixelFormat.GetBlueMask(),
                            m_kPixelFormat.GetAlphaMask(), m_kPixelFormat.GetBitsPerPixel(),
                            m_kPixelFormat.GetPackedA(),   m_kPixelFormat.GetPackedB()};
  NiBinarySave(kStream, auiFormat, 8);
  NiBinarySave(kStream, kStream.GetLinkID(m_spPalette));
  NiBinarySave(kStream, m_uiMipmapLevels);
  NiBinarySave(kStream, m_uiPixelStride);
  for (u32 i = 0; i < m_uiMipmapLevels; ++i) {
    NiBinarySave(kStream, m_puiWidth[i]);
    NiBinarySave(kStream, m_puiHeight[i]);
    NiBinarySave(kStream, m_puiOffsetInBytes[i]);
  }
  NiBinarySave(kStream, GetTotalSizeInBytes());
  if (m_pucPixels != nullptr) NiBinarySave(kStream, m_pucPixels, GetTotalSizeInBytes());
}

bool NiPixelData::Equals(const NiObject* pkObject) const {
  if (!NiObject::Equals(pkObject)) return false;
  const NiPixelData* pkOther = static_cast<const NiPixelData*>(pkObject);
  if (!(m_kPixelFormat == pkOther->m_kPixelFormat)) return false;
  if ((m_spPalette == nullptr) != (pkOther->m_spPalette == nullptr)) return false;
  // Palettes are compared by content, since a copied image holds its own palette object.
  if (m_spPalette != nullptr && !m_spPalette->Equals(pkOther->m_spPalette)) return false;
  if (m_uiMipmapLevels != pkOther->m_uiMipmapLevels || m_uiPixelStride != pkOther->m_uiPixelStride) return false;
  for (u32 i = 0; i < m_uiMipmapLevels; ++i) {
    if (m_puiWidth[i] != pkOther->m_puiWidth[i] || m_puiHeight[i] != pkOther->m_puiHeight[i]) return false;
  }
  // Including the last entry proves both totals equal, so one length serves for both buffers in
  // the comparison below.
  for (u32 i = 0; i <= m_uiMipmapLevels; ++i) {
    if (GetOffset(i) != pkOther->GetOffset(i)) return false;
  }
  const u32 uiTotal = GetTotalSizeInBytes();
  if (uiTotal == 0) return true;
  // With a nonzero total, a missing buffer matches only another missing buffer.
  if (m_pucPixels == nullptr || pkOther->m_pucPixels == nullptr) return m_pucPixels == pkOther->m_pucPixels;
  return std::memcmp(m_pucPixels, pkOther->m_pucPixels, uiTotal) == 0;
}

void NiPixelData::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiObject::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiPixelData"));
}
