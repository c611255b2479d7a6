// One image with its whole chain of mip-map levels in one buffer, its pixel
// format and, for palettised formats, its palette.
//
// Level 0 is the full image; the levels lie one after another in the
// buffer, each as rows of width x bytes-per-pixel bytes, top row first,
// without gaps. Block formats store 4x4 blocks of 8 (FORMAT_DXT1) or 16
// bytes instead, and a level smaller than a block still holds a whole one.
// The offset table has one entry more than there are levels: the last entry
// is the total size of the buffer.
//
// Level tables read from a file are checked before anything indexes by
// them: a record whose level sizes do not match its format and offsets
// loads as an empty image (no levels, no buffer).
#pragma once

#include "NiMain/NiObject.h"
#include "NiMain/NiPalette.h"
#include "NiMain/NiPixelFormatDesc.h"
#include "platform/os/types.h"

class NiPixelData : public NiObject {
  NiDeclareRTTI

      public :
      // Format PAL8, no palette, no levels, no buffer (a load fills it).
      NiPixelData();
  // Levels 0 asks for the full chain. The pixels are not initialised and
  // there is no palette. A chain whose total size would not fit in 32 bits
  // gives an image without levels.
  NiPixelData(u32 uiWidth, u32 uiHeight, const NiPixelFormatDesc& kFormat, u32 uiLevels = 0);
  // A deep copy with a palette of its own.
  NiPixelData(const NiPixelData& kOther);
  ~NiPixelData() override;
  NiPixelData& operator=(const NiPixelData&) = delete;

  // Address of pixel (x, y) of a level; null for block formats and for a
  // level the image does not have.
  u8* GetPixels(u32 uiX = 0, u32 uiY = 0, u32 uiLevel = 0);
  const u8* GetPixels(u32 uiX = 0, u32 uiY = 0, u32 uiLevel = 0) const;

  // Levels of a full chain: 0 when a side is 0, 1 when a side is not a
  // power of two, else log2 of the longer side + 1.
  static u32 ComputeMipmapLevels(u32 uiWidth, u32 uiHeight);

  const NiPixelFormatDesc& GetPixelFormat() const { return m_kPixelFormat; }
  NiPalette* GetPalette() const { return m_spPalette; }
  void SetPalette(NiPalette* pkPalette) { m_spPalette = pkPalette; }

  u32 GetNumMipmapLevels() const { return m_uiMipmapLevels; }
  // 0 past the last level.
  u32 GetWidth(u32 uiLevel = 0) const { return uiLevel < m_uiMipmapLevels ? m_puiWidth[uiLevel] : 0; }
  u32 GetHeight(u32 uiLevel = 0) const { return uiLevel < m_uiMipmapLevels ? m_puiHeight[uiLevel] : 0; }
  // Byte offset of a level; the level count gives the total size.
  u32 GetOffset(u32 uiLevel) const {
    return m_puiOffsetInBytes != nullptr && uiLevel <= m_uiMipmapLevels ? m_puiOffsetInBytes[uiLevel] : 0;
  }
  u32 GetSizeInBytes(u32 uiLevel) const {
    return uiLevel < m_uiMipmapLevels ? GetOffset(uiLevel + 1) - GetOffset(uiLevel) : 0;
  }
  u32 GetTotalSizeInBytes() const { return GetOffset(m_uiMipmapLevels); }
  const u32* GetWidths() const { return m_puiWidth; }
  const u32* GetHeights() const { return m_puiHeight; }
  const u32* GetOffsets() const { return m_puiOffsetInBytes; }
  // Bytes per pixel; 0 for block formats.
  u32 GetPixelStride() const { return m_uiPixelStride; }
  u8* GetBuffer() { return m_pucPixels; }
  const u8* GetBuffer() const { return m_pucPixels; }
  // Code that edits the pixels in place raises the revision, so renderers
  // rebuild their copies.
  u32 GetRevision() const { return m_uiRevision; }
  void SetRevision(u32 uiRevision) { m_uiRevision = uiRevision; }

  // Platform part: the buffer, from and back to the tracked heap.
  void AllocatePixelBuffer(u32 uiSize);
  void FreePixelBuffer();

  NiObject* NewClone() override;
  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  static NiObject* Create();
  // Enters NiPalette and NiPixelData in the NIF stream's loader registry.
  static void RegisterLoaders();

 private:
  void AllocateLevelTables(u32 uiLevels);
  void FreeLevelTables();
  bool LevelTableIsSound() const;
  void MakeEmpty();

  NiPixelFormatDesc m_kPixelFormat;
  NiRefPtr<NiPalette> m_spPalette;
  u8* m_pucPixels = nullptr;
  u32* m_puiWidth = nullptr;
  u32* m_puiHeight = nullptr;
  // Levels + 1 entries; null before the tables are made.
  u32* m_puiOffsetInBytes = nullptr;
  u32 m_uiMipmapLevels = 0;
  u32 m_uiPixelStride = 0;
  u32 m_uiRevision = 1;
};
