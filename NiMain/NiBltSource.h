// An image that is copied to the screen unchanged (a blit source). Not a
// texture, but held the same two ways: by file name or as pixel data in
// memory. The renderers attach their own data, owned by the blit source.
// Every live blit source is in one program-wide list.
#pragma once

#include "NiMain/NiLiveListLink.h"
#include "NiMain/NiObject.h"
#include "NiMain/NiPixelData.h"

class NiBltSource : public NiObject {
  NiDeclareRTTI

      public :
      // What a renderer keeps on a blit source, one object per renderer in a
      // chain that the blit source owns.
      class RendererData : public NiOwnedChainLink<RendererData> {
   public:
    virtual u32 GetWidth() const = 0;
    virtual u32 GetHeight() const = 0;
  };

  ~NiBltSource() override;

  // Asks every renderer to prepare the blit source; false at the first
  // refusal.
  bool Precache();

  // From the renderer data when there is some, else level 0 of the pixel
  // data, else 0.
  virtual u32 GetWidth() const;
  virtual u32 GetHeight() const;

  const char* GetFileName() const { return m_pcFileName; }
  const char* GetPlatformSpecificFileName() const { return m_pcPlatformFileName; }
  NiPixelData* GetPixelData() const { return m_spPixelData; }
  void SetPixelData(NiPixelData* pkPixelData) { m_spPixelData = pkPixelData; }
  RendererData* GetRendererData() const { return m_pkRendererData; }
  // The first blit source of the program-wide list (newest first) and the
  // next.
  static NiBltSource* GetListHead() { return NiLiveListLink<NiBltSource>::GetHead(); }
  NiBltSource* GetListNext() const { return m_kLiveLink.GetNext(); }
  void SetRendererData(RendererData* pkData) { m_pkRendererData = pkData; }

  NiObject* NewClone() override;
  void ReadFromStream(NiStream& kStream) override;
  // The pixel data, when the record linked one; then Precache.
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  // An empty blit source to be loaded.
  static NiObject* Create();

 private:
  NiBltSource();

  char* m_pcFileName = nullptr;
  char* m_pcPlatformFileName = nullptr;
  NiRefPtr<NiPixelData> m_spPixelData;
  RendererData* m_pkRendererData = nullptr;
  NiLiveListLink<NiBltSource> m_kLiveLink{this};
  // Whether the record being loaded linked a pixel data.
  bool m_bPixelDataLinked = false;
};
