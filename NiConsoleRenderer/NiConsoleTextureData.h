// The renderer's own copy of a texture: the texture's pixels converted to a
// graphics-processor texture format, tiled into its block layout with every
// mip level and, for palettised images, an RGB565 palette, in one texture
// palette image (one texture; big-endian headers; offsets from the image
// start). The image is unpacked with TEXUnpackPalette and the texture
// stages build their texture objects from its descriptor 0.
//
// Source textures keep their data until the texture goes; a change of the
// texture's pixel data parks the data with the renderer, which rebuilds it
// on the main thread once no queued frame reads the old image. An image the
// processor may still read is never freed at once: it goes to the
// renderer's retired buffers.
#pragma once

#include "NiMain/NiBltSource.h"
#include "NiMain/NiPixelData.h"
#include "NiMain/NiTexture.h"
#include "platform/tex/texPalette.h"

class NiConsoleRenderer;
class NiPalette;
class NiRenderedTexture;
class NiRenderer;
class NiSourceTexture;

class NiConsoleTextureData : public NiTexture::RendererData {
 public:
  // The palette image's layout.
  static constexpr u32 kVersion = 0x0020AF30;
  static constexpr u32 kHeaderSize = 96;
  static constexpr u32 kPaletteHeaderSize = 608;
  static constexpr u32 kMaxSide = 1024;

  // The renderer's pixel layouts.
  static const NiPixelFormatDesc RGB565;
  static const NiPixelFormatDesc ARGB3444;
  static const NiPixelFormatDesc ARGB8888;

  ~NiConsoleTextureData() override;

  bool HasPalette() const override { return m_pucImage != nullptr; }
  u32 GetWidth() const override { return m_uiWidth; }
  u32 GetHeight() const override { return m_uiHeight; }
  const NiPixelFormatDesc& GetPixelFormat() const override { return m_kFormat; }
  virtual bool HasMipmaps() const = 0;

  NiTexture* GetTexture() const { return m_pkTexture; }
  NiConsoleRenderer* GetRenderer() const { return m_pkRenderer; }
  u32 GetRevision() const { return m_uiRevision; }
  // The palette image and its size in bytes (a multiple of 32).
  const u8* GetImage() const { return m_pucImage; }
  u8* GetImage() { return m_pucImage; }
  u32 GetImageSize() const { return m_uiImageSize; }
  // Descriptor 0 of the unpacked image; null without an image.
  TEXDescriptor* GetDescriptor() const { return TEXGet(m_pkPalette, 0); }

  // This renderer's data in a texture's chain, or null.
  static NiConsoleTextureData* Find(const NiTexture* pkTexture, const NiRenderer* pkRenderer);

  // Bytes of one w x h level in a GX texture format.
  static u32 GetLevelSize(u32 uiGXFormat, u32 uiWidth, u32 uiHeight);

 protected:
  NiConsoleTextureData(NiTexture* pkTexture, NiConsoleRenderer* pkRenderer);
  // Builds the image; false when the texture cannot have one.
  virtual bool Initialise() = 0;
  // Initialises new data and appends it to the texture's chain; null (and
  // the data deleted) when that fails.
  static NiConsoleTextureData* Finish(NiConsoleTextureData* pkData);
  // Appends this data at the end of the texture's chain.
  void AppendToChain();
  // Lets go of the image: freed once no queued frame can read it.
  void ReleaseImage();
  // Unpacks the image just written; false when it is malformed.
  bool UnpackImage();

  NiTexture* m_pkTexture;
  NiConsoleRenderer* m_pkRenderer;
  u32 m_uiWidth = 0;
  u32 m_uiHeight = 0;
  u32 m_uiRevision = 0;
  NiPixelFormatDesc m_kFormat = NiPixelFormatDesc::PAL8;
  u8* m_pucImage = nullptr;
  u32 m_uiImageSize = 0;
  TEXPalette* m_pkPalette = nullptr;
};

class NiConsoleSourceTextureData : public NiConsoleTextureData {
 public:
  // New data at the end of the texture's chain, or null (and no data) when
  // the texture's image cannot be converted.
  static NiConsoleSourceTextureData* Create(NiSourceTexture* pkTexture, NiConsoleRenderer* pkRenderer);
  ~NiConsoleSourceTextureData() override;

  bool HasMipmaps() const override { return m_uiHasMipmaps != 0; }
  u32 GetImageCapacity() const { return m_uiImageCapacity; }

  // Before each use of a texture that is not kept: parks the data with the
  // renderer when the pixel data or its palette changed. Always true.
  bool CheckForChange();
  // Converts and rebuilds from the texture's current pixel data (unusable
  // pixel data gives the magenta texture).
  bool Rebuild();
  // Whether the data waits for a rebuild, and the last frame that used the
  // old image meanwhile.
  bool IsParked() const { return m_bParked; }
  u32 GetParkedFrame() const { return m_uiParkedFrame; }
  void SetParked(bool bParked, u32 uiFrame) {
    m_bParked = bParked;
    m_uiParkedFrame = uiFrame;
  }

  // Pixel data the renderer can use: level 0 at most 1024 a side, each a
  // power of two, with a pixel buffer, and with a palette when palettised.
  static bool IsUsable(const NiPixelData* pkPixels);
  // The format a source becomes under a pixel-layout preference.
  static NiPixelFormatDesc ChooseFormat(const NiPixelFormatDesc& kSource, u32 uiLayout);

 private:
  NiConsoleSourceTextureData(NiSourceTexture* pkTexture, NiConsoleRenderer* pkRenderer);
  bool Initialise() override;
  // The image, or the magenta texture when it is unusable.
  bool BuildFrom(NiPixelData* pkPixels);
  bool ConvertAndBuild(NiPixelData* pkSource);
  bool BuildPaletteImage(NiPixelData& kPixels);

  u32 m_uiHasMipmaps = 0;
  u32 m_uiImageCapacity = 0;
  u32 m_uiPaletteRevision = 0;
  const NiPalette* m_pkSourcePalette = nullptr;
  bool m_bParked = false;
  u32 m_uiParkedFrame = 0;
};

class NiConsoleRenderedTextureData : public NiConsoleTextureData {
 public:
  static NiConsoleRenderedTextureData* Create(NiRenderedTexture* pkTexture, NiConsoleRenderer* pkRenderer);
  ~NiConsoleRenderedTextureData() override;
  bool HasMipmaps() const override { return false; }
  // Where the copy of the frame buffer goes (RGBA8 tiles).
  u8* GetTexels() { return m_pucImage != nullptr ? m_pucImage + kHeaderSize : nullptr; }

 private:
  NiConsoleRenderedTextureData(NiRenderedTexture* pkTexture, NiConsoleRenderer* pkRenderer);
  bool Initialise() override;
};

class NiConsoleBltSourceData : public NiBltSource::RendererData {
 public:
  static NiConsoleBltSourceData* Create(NiBltSource* pkSource, NiConsoleRenderer* pkRenderer);
  ~NiConsoleBltSourceData() override;

  u32 GetWidth() const override;
  u32 GetHeight() const override;
  NiBltSource* GetBltSource() const { return m_pkSource; }
  NiConsoleRenderer* GetRenderer() const { return m_pkRenderer; }
  NiPixelData* GetPixelData() const { return m_spPixels; }

  static NiConsoleBltSourceData* Find(const NiBltSource* pkSource, const NiRenderer* pkRenderer);

 private:
  NiConsoleBltSourceData(NiBltSource* pkSource, NiConsoleRenderer* pkRenderer);
  bool Initialise();

  NiBltSource* m_pkSource;
  NiConsoleRenderer* m_pkRenderer;
  NiRefPtr<NiPixelData> m_spPixels;
};
