// The scene graph's handle on an image a renderer can sample: the format
// preferences that tell a renderer what kind of hardware texture to make,
// and the chain of per-renderer data objects the renderers attach (at most
// one per renderer; owned by the texture). Every live texture is in one
// program-wide list.
#pragma once

#include "NiMain/NiLiveListLink.h"
#include "NiMain/NiObjectNET.h"
#include "NiMain/NiPixelFormatDesc.h"

class NiTexture : public NiObjectNET {
  NiDeclareRTTI

      public : class FormatPrefs {
   public:
    enum PixelLayout : u32 {
      PALETTIZED = 0,
      HIGH_COLOR_16 = 1,
      TRUE_COLOR_32 = 2,
      COMPRESSED = 3,
      BUMPMAP = 4,
      LAYOUT_DEFAULT = 5,
    };
    enum MipFlag : u32 { MIP_NO = 0, MIP_YES = 1, MIP_DEFAULT = 2 };
    enum AlphaFormat : u32 { NONE = 0, BINARY = 1, SMOOTH = 2, ALPHA_DEFAULT = 3 };

    constexpr FormatPrefs() = default;
    constexpr FormatPrefs(PixelLayout ePixelLayout, MipFlag eMipMapped, AlphaFormat eAlphaFormat)
        : m_ePixelLayout(ePixelLayout), m_eMipMapped(eMipMapped), m_eAlphaFormat(eAlphaFormat) {}

    constexpr bool operator==(const FormatPrefs&) const = default;

    PixelLayout m_ePixelLayout = LAYOUT_DEFAULT;
    MipFlag m_eMipMapped = MIP_DEFAULT;
    AlphaFormat m_eAlphaFormat = ALPHA_DEFAULT;
  };

  // What a renderer keeps on a texture, one object per renderer in a chain
  // that the texture owns.
  class RendererData : public NiOwnedChainLink<RendererData> {
   public:
    virtual bool HasPalette() const = 0;
    // Level 0 of the renderer's own image.
    virtual u32 GetWidth() const = 0;
    virtual u32 GetHeight() const = 0;
    virtual const NiPixelFormatDesc& GetPixelFormat() const = 0;
  };

  ~NiTexture() override;

  const FormatPrefs& GetFormatPreferences() const { return m_kFormatPrefs; }
  void SetFormatPreferences(const FormatPrefs& kPrefs) { m_kFormatPrefs = kPrefs; }

  // The head of the chain; the texture destroys the whole chain with itself.
  RendererData* GetRendererData() const { return m_pkRendererData; }
  void SetRendererData(RendererData* pkData) { m_pkRendererData = pkData; }

  virtual u32 GetWidth() const = 0;
  virtual u32 GetHeight() const = 0;

  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  // The first texture of the program-wide list (newest first) and the next.
  static NiTexture* GetListHead() { return NiLiveListLink<NiTexture>::GetHead(); }
  NiTexture* GetListNext() const { return m_kLiveLink.GetNext(); }

  // At program end, once no renderer is left and nothing draws: every texture
  // still alive gives back its renderer data, which can hold memory from
  // outside the engine's heaps (a palette texture's unpacked image).
  static void DropAllRendererData();

 protected:
  NiTexture();

 private:
  RendererData* m_pkRendererData = nullptr;
  NiLiveListLink<NiTexture> m_kLiveLink{this};

 protected:
  FormatPrefs m_kFormatPrefs;
};
