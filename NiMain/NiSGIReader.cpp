#include "NiMain/NiSGIReader.h"

#include <cstring>

#include "NiMain/NiPixelData.h"

namespace {

constexpr u16 kSGIReaderMagic = 474;
constexpr u32 kMaxChannels = 4;

inline u16 BE16(const u8* pucBytes) { return u16((pucBytes[0] << 8) | pucBytes[1]); }
inline u32 BE32(const u8* pucBytes) {
  return (u32(pucBytes[0]) << 24) | (u32(pucBytes[1]) << 16) | (u32(pucBytes[2]) << 8) | u32(pucBytes[3]);
}

// A buffer of engine memory freed with its scope.
class ScopedBytes {
 public:
  explicit ScopedBytes(u64 uiSize) : m_pucBytes(uiSize <= 0xFFFFFFFFu ? MAVO_NEW u8[std::size_t(uiSize)] : nullptr) {}
  ~ScopedBytes() { MAVODeleteArray(m_pucBytes); }
  ScopedBytes(const ScopedBytes&) = delete;
  ScopedBytes& operator=(const ScopedBytes&) = delete;
  u8* Get() const { return m_pucBytes; }

 private:
  u8* m_pucBytes;
};

}  // namespace

bool NiSGIReader::CanRead(const char* pcExtension) const {
  static const char* const kExtensions[] = {".sgi", ".rgb", ".rgba", ".int", ".inta", nullptr};
  return ExtensionIn(pcExtension, kExtensions);
}

bool NiSGIReader::ParseHeader(NiImageInput& kInput) {
  u8 aucHeader[kHeaderSize];
  if (!kInput.Read(aucHeader, kHeaderSize)) return false;
  if (BE16(aucHeader) != kSGIReaderMagic) return false;
  const u8 ucStorage = aucHeader[2];
  const u8 ucBytes = aucHeader[3];
  const u16 usZSize = BE16(aucHeader + 10);
  if (ucStorage > 1 || (ucBytes != 1 && ucBytes != 2) || usZSize > kMaxChannels) return false;
  m_uiStorage = ucStorage;
  m_ucBytesPerChannel = ucBytes;
  m_usXSize = BE16(aucHeader + 6);
  m_usYSize = BE16(aucHeader + 8);
  m_usZSize = usZSize;
  m_kFormat = (usZSize == 2 || usZSize == 4) ? NiPixelFormatDesc::RGBA32 : NiPixelFormatDesc::RGB24;
  m_uiWidth = m_usXSize;
  m_uiHeight = m_usYSize;
  m_bMipmap = false;
  return true;
}

NiPixelData* NiSGIReader::ReadFile(CMAVOFile& kFile, NiPixelData* pkOptional, const char*) {
  NiImageInput kInput(kFile);
  if (!ParseHeader(kInput)) return nullptr;
  if (m_usXSize == 0 || m_usYSize == 0 || m_usZSize == 0) return nullptr;
  if (!SizeFits(m_usXSize, m_usYSize, m_kFormat.GetBitsPerPixel() / 8)) return nullptr;

  // Verbatim data must all be there before anything is made for it.
  if (m_uiStorage == 0 && u64(m_usXSize) * m_usYSize * m_usZSize * m_ucBytesPerChannel > kInput.Left()) {
    return nullptr;
  }
  NiPixelData* pkData = FillTarget(pkOptional, 1, false, nullptr, [&](NiPixelData& kData) {
    return m_uiStorage == 0 ? ReadVerbatim(kInput, kData) : ReadRunLength(kInput, kData);
  });
  if (pkData == nullptr) return nullptr;

  // Grey fills green and blue; grey and alpha become grey colour with the
  // second channel as alpha.
  if (m_usZSize <= 2) {
    const u32 uiStride = pkData->GetPixelStride();
    u8* pucPixel = pkData->GetPixels();
    const std::size_t uiCount = std::size_t(m_usXSize) * m_usYSize;
    for (std::size_t i = 0; i < uiCount; ++i, pucPixel += uiStride) {
      if (m_usZSize == 2) pucPixel[3] = pucPixel[1];
      pucPixel[1] = pucPixel[2] = pucPixel[0];
    }
  }
  return pkData;
}

bool NiSGIReader::ReadVerbatim(NiImageInput& kInput, NiPixelData& kData) {
  const u32 uiBytes = m_ucBytesPerChannel;
  const u64 uiSize = u64(m_usXSize) * m_usYSize * m_usZSize * uiBytes;
  ScopedBytes kBuffer(uiSize);
  if (kBuffer.Get() == nullptr || !kInput.Read(kBuffer.Get(), u32(uiSize))) return false;
  // Channel after channel, each bottom row first; of a two-byte value the
  // first (high) byte is kept.
  const u32 uiStride = kData.GetPixelStride();
  const u8* pucSource = kBuffer.Get();
  for (u32 c = 0; c < m_usZSize; ++c) {
    for (u32 y = 0; y < m_usYSize; ++y) {
      u8* pucDst = kData.GetPixels(0, m_usYSize - 1u - y) + c;
      for (u32 x = 0; x < m_usXSize; ++x, pucSource += uiBytes, pucDst += uiStride) *pucDst = *pucSource;
    }
  }
  return true;
}

bool NiSGIReader::ReadRunLength(NiImageInput& kInput, NiPixelData& kData) {
  // Row start offsets (from the start of the file), then row lengths, both
  // by channel and then by row, then the encoded rows.
  const u32 uiRows = u32(m_usYSize) * m_usZSize;
  const u64 uiTableBytes = u64(uiRows) * 4;
  if (2 * uiTableBytes > kInput.Left()) return false;
  ScopedBytes kTables(2 * uiTableBytes);
  if (kTables.Get() == nullptr || !kInput.Read(kTables.Get(), u32(2 * uiTableBytes))) return false;
  const u8* pucStarts = kTables.Get();
  const u8* pucLengths = kTables.Get() + uiTableBytes;

  u64 uiDataSize = 0;
  for (u32 i = 0; i < uiRows; ++i) uiDataSize += BE32(pucLengths + 4 * i);
  if (uiDataSize == 0 || uiDataSize > kInput.Left()) return false;
  const u64 uiDataStart = kInput.GetPosition();
  ScopedBytes kEncoded(uiDataSize);
  if (kEncoded.Get() == nullptr || !kInput.Read(kEncoded.Get(), u32(uiDataSize))) return false;

  const u32 uiStride = kData.GetPixelStride();
  for (u32 c = 0; c < m_usZSize; ++c) {
    for (u32 y = 0; y < m_usYSize; ++y) {
      const u32 uiIndex = c * m_usYSize + y;
      const u64 uiStart = BE32(pucStarts + 4 * uiIndex);
      const u32 uiLength = BE32(pucLengths + 4 * uiIndex);
      // Every row must lie inside the data read.
      if (uiStart < uiDataStart || uiStart - uiDataStart + uiLength > uiDataSize) return false;
      u8* pucRow = kData.GetPixels(0, m_usYSize - 1u - y);
      if (!DecodeRow(kEncoded.Get() + (uiStart - uiDataStart), uiLength, pucRow, c, uiStride)) return false;
    }
  }
  return true;
}

bool NiSGIReader::DecodeRow(const u8* pucData, u32 uiLength, u8* pucRow, u32 uiChannel, u32 uiStride) const {
  const u32 uiBytes = m_ucBytesPerChannel;
  const u8* pucEnd = pucData + uiLength;
  u8* pucDst = pucRow + uiChannel;
  u32 x = 0;
  while (x < m_usXSize) {
    if (u32(pucEnd - pucData) < uiBytes) return false;
    // The control value is a byte or a big-endian word; its low 7 bits
    // count the pixels, bit 7 tells copied values from one repeated value.
    const u32 uiControl = uiBytes == 1 ? pucData[0] : BE16(pucData);
    pucData += uiBytes;
    const u32 uiCount = uiControl & 0x7F;
    if (uiCount == 0) break;
    const u32 uiTake = uiCount < m_usXSize - x ? uiCount : m_usXSize - x;
    if ((uiControl & 0x80) != 0) {
      if (u32(pucEnd - pucData) < uiCount * uiBytes) return false;
      for (u32 i = 0; i < uiTake; ++i, pucDst += uiStride) *pucDst = pucData[i * uiBytes];
      pucData += uiCount * uiBytes;
    } else {
      if (u32(pucEnd - pucData) < uiBytes) return false;
      for (u32 i = 0; i < uiTake; ++i, pucDst += uiStride) *pucDst = pucData[0];
      pucData += uiBytes;
    }
    x += uiTake;
  }
  // A row that ends early is black in this channel past its end.
  for (; x < m_usXSize; ++x, pucDst += uiStride) *pucDst = 0;
  return true;
}
