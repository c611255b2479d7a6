// A palette of 256 colour entries for images whose pixels are one-byte
// indices. The has-alpha flag tells whether the entries' alpha bytes mean
// anything. A renderer may attach its own data (released with the palette or
// when another palette is assigned to it) and notices changed contents by
// the revision number, which construction and assignment set to 1.
#pragma once

#include "NiMain/NiObject.h"
#include "platform/os/types.h"

struct NiPaletteEntry {
  u8 m_ucRed;
  u8 m_ucGreen;
  u8 m_ucBlue;
  u8 m_ucAlpha;
};
static_assert(sizeof(NiPaletteEntry) == 4);

class NiPalette : public NiObject {
  NiDeclareRTTI

      public : static constexpr u32 kNumEntries = 256;

  // Has-alpha 0, all entries zero.
  NiPalette();
  NiPalette(const NiPalette& kOther);
  // Copies 256 entries.
  NiPalette(const NiPaletteEntry* pkEntries, bool bHasAlpha);
  ~NiPalette() override;

  // Assigning a palette to itself does nothing; otherwise the renderer data
  // is let go, the flag and entries copied and the revision set to 1.
  NiPalette& operator=(const NiPalette& kOther);

  NiPaletteEntry* GetEntries() { return m_akEntries; }
  const NiPaletteEntry* GetEntries() const { return m_akEntries; }
  bool GetHasAlpha() const { return m_uiHasAlpha != 0; }
  void SetHasAlpha(bool bHasAlpha) { m_uiHasAlpha = bHasAlpha ? 1 : 0; }
  u32 GetRevision() const { return m_uiRevision; }
  void SetRevision(u32 uiRevision) { m_uiRevision = uiRevision; }

  NiRefCountedObject* GetRendererData() const { return m_spRendererData; }
  void SetRendererData(NiRefCountedObject* pkData) { m_spRendererData = pkData; }

  NiObject* NewClone() override;
  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  static NiObject* Create();

 private:
  void Link();
  void Unlink();

  u32 m_uiHasAlpha = 0;
  u32 m_uiRevision = 1;
  NiPaletteEntry m_akEntries[kNumEntries] = {};
  NiRefPtr<NiRefCountedObject> m_spRendererData;
  // Every live palette, newest first.
  NiPalette* m_pkPrev = nullptr;
  NiPalette* m_pkNext = nullptr;
  static NiPalette* ms_pkHead;
};
