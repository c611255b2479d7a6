// The converter the game installs as the default: reads BMP, DDS, SGI, TGA
// and NIF image files (and claims PNG without reading it) through its list
// of readers, expands block-compressed images, builds box-filtered mip-map
// chains and bump maps, converts between pixel formats and answers which
// format a display device of each kind would take.
#pragma once

#include "NiMain/NiImageConverter.h"
#include "NiMain/NiTList.h"
#include "NiMain/NiTexture.h"
#include "NiMain/NiTextureCodec.h"
#include "platform/os/types.h"

class NiImageReader;

class NiDevImageConverter : public NiImageConverter {
 public:
  // The readers in the order they are asked: BMP, DDS, SGI, TGA, NIF, PNG.
  NiDevImageConverter();
  ~NiDevImageConverter() override;

  // The three file operations first rewrite the caller's name in place
  // ('\' becomes '/', doubled separators one) and then ask, in list order,
  // every reader that claims the name's extension.
  bool ReadImageFileInfo(char* pcFileName, NiPixelFormatDesc& kFormat, bool& bMipmap, u32& uiWidth,
                         u32& uiHeight) override;
  NiPixelData* ReadImageFile(char* pcFileName, NiPixelData* pkOptional) override;
  bool CanConvertPixelData(const NiPixelFormatDesc& kSource, const NiPixelFormatDesc& kDestination) const override;
  // Decompresses a block-format source that must become another format,
  // builds a mip-map chain when one is wanted and the source has none, puts
  // the result into the offered pixel data when it has the format (and, with
  // mip-maps wanted, levels), builds a bump map for a bump destination, and
  // otherwise converts into a new pixel data. Temporary images go with it.
  NiPixelData* ConvertPixelData(NiPixelData& kSource, const NiPixelFormatDesc& kDestination, NiPixelData* pkOptional,
                                bool bMipmap) override;
  // Whether the first reader that claims the name's extension can open it.
  virtual bool CanReadImageFile(char* pcFileName);
  virtual bool ConvertPixelDataInto(NiPixelData& kDestination, const NiPixelData& kSource, int iLevel);

  // The format a display device would take for a texture with these
  // preferences; null for layouts the device does not serve.
  virtual const NiPixelFormatDesc* SelectFormatForBGR555Device(const NiTexture::FormatPrefs& kPrefs, bool bAlpha);
  virtual const NiPixelFormatDesc* SelectFormatForRGB565Device(const NiTexture::FormatPrefs& kPrefs, bool bAlpha);
  virtual const NiPixelFormatDesc* SelectFormatForConsoleDevice(const NiTexture::FormatPrefs& kPrefs, bool bAlpha);

  // One format's channels: masks, shifts (from packed word B) and losses
  // (8 minus the width from packed word A; 0 for a width of 8 or more). A
  // channel is reduced from 8 bits by shifting right by its loss and widened
  // to 8 bits by shifting left by it, the low bits left 0.
  struct ChannelInfo {
    u32 m_auiMask[4];
    u8 m_aucShift[4];
    u8 m_aucLoss[4];

    explicit ChannelInfo(const NiPixelFormatDesc& kFormat);
    // A word from 8-bit channels: each reduced, shifted into place and kept
    // inside its mask.
    u32 Pack(u32 uiRed, u32 uiGreen, u32 uiBlue, u32 uiAlpha) const {
      return (((uiRed >> m_aucLoss[0]) << m_aucShift[0]) & m_auiMask[0]) |
             (((uiGreen >> m_aucLoss[1]) << m_aucShift[1]) & m_auiMask[1]) |
             (((uiBlue >> m_aucLoss[2]) << m_aucShift[2]) & m_auiMask[2]) |
             (((uiAlpha >> m_aucLoss[3]) << m_aucShift[3]) & m_auiMask[3]);
    }
    // One channel of a word widened to 8 bits.
    u8 Unpack(u32 uiWord, u32 uiChannel) const {
      return u8(((uiWord & m_auiMask[uiChannel]) >> m_aucShift[uiChannel]) << m_aucLoss[uiChannel]);
    }
  };

  // The device formats.
  static const NiPixelFormatDesc XBGR1555;
  static const NiPixelFormatDesc RGB565;
  static const NiPixelFormatDesc ARGB4444;
  static const NiPixelFormatDesc XRGB8888;
  static const NiPixelFormatDesc ARGB8888;
  static const NiPixelFormatDesc ARGB3444;  // 3-bit alpha in bits 12-14

 private:
  enum class FileOperation { kCanRead, kReadInfo, kReadImage };
  struct FileRequest {
    NiPixelFormatDesc* pkFormat;
    bool* pbMipmap;
    u32* puiWidth;
    u32* puiHeight;
    NiPixelData* pkOptional;
    NiPixelData* pkResult;
  };
  bool WalkReaders(char* pcFileName, FileOperation eOperation, FileRequest& kRequest);

  // A full chain in RGB24 or RGBA32 (the source's colour kind) whose level
  // 0 is the source's; the offered pixel data holds it when it can. Null for
  // other source formats.
  NiPixelData* GenerateMipmapLevels(NiPixelData& kSource, NiPixelData* pkOptional);
  // Horizontal and vertical differences of the red channel (and, from
  // RGBA32, the alpha as the third channel); null for other formats.
  NiPixelData* GenerateBumpMap(const NiPixelData& kSource);

  NiTextureCodec m_kCodec;
  // Owned; the list's node pool grows two nodes at a time.
  NiTList<NiImageReader*> m_kReaders{2};
};
