/*
 * Holds a fixed table of colour entries and keeps each palette on a static doubly linked list from
 * construction to destruction. The two constructors that receive contents, and loading from a
 * stream, pass the palette to PreparePaletteAll once its entries are in place. Cloning is plain
 * copy construction.
 */
#include "NiMain/NiPalette.h"

#include <cstring>

#include "NiMain/NiRenderer.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiPalette, NiObject);

NiPalette* NiPalette::ms_pkHead = nullptr;

NiPalette::NiPalette() { Link(); }

// The base is default constructed, so the copy has its own reference count. Renderer data is not
// taken over.
NiPalette::NiPalette(const NiPalette& kOther) : NiObject(), m_uiHasAlpha(kOther.m_uiHasAlpha) {
  std::memcpy(m_akEntries, kOther.m_akEntries, sizeof(m_akEntries));
  Link();
  NiRenderer::PreparePaletteAll(this);
}

NiPalette::NiPalette(const NiPaletteEntry* pkEntries, bool bHasAlpha) : m_uiHasAlpha(bHasAlpha ? 1 : 0) {
  // Reads 1,024 bytes, 256 entries of 4, so a caller with a shorter table must pad it first.
  std::memcpy(m_akEntries, pkEntries, sizeof(m_akEntries));
  Link();
  NiRenderer::PreparePaletteAll(this);
}

NiPalette::~NiPalette() { Unlink(); }

NiPalette& NiPalette::operator=(const NiPalette& kOther) {
  if (this == &kOther) return *this;
  m_spRendererData = nullptr;
  m_uiHasAlpha = kOther.m_uiHasAlpha;
  std::memcpy(m_akEntries, kOther.m_akEntries, sizeof(m_akEntries));
  m_uiRevision = 1;
  return *this;
}

void NiPalette::Link() {
  // m_pkPrev stays null for the newest palette, and Unlink recognises the head by that.
  m_pkNext = ms_pkHead;
  if (ms_pkHead != nullptr) ms_pkHead->m_pkPrev = this;
  ms_pkHead = this;
}

void NiPalette::Unlink() {
  // With C, B, A in the list, removing B joins C and A; removing C, which has no previous palette,
  // moves the static head to B.
  if (m_pkPrev != nullptr) {
    m_pkPrev->m_pkNext = m_pkNext;
  } else {
    ms_pkHead = m_pkNext;
  }
  if (m_pkNext != nullptr) m_pkNext->m_pkPrev = m_pkPrev;
  m_pkPrev = m_pkNext = nullptr;
}

NiObject* NiPalette::NewClone() { return MAVO_NEW NiPalette(*this); }

NiObject* NiPalette::Create() { return MAVO_NEW NiPalette; }

void NiPalette::ReadFromStream(NiStream& kStream) {
  NiObject::ReadFromStream(kStream);
  u8 ucHasAlpha = 0;
  NiBinaryLoad(kStream, ucHasAlpha);
  // Any non-zero byte becomes 1, so Equals can compare the flags directly.
  m_uiHasAlpha = ucHasAlpha != 0 ? 1 : 0;
  // The count is always written as 256; whatever it says, 256 entries follow.
  u32 uiCount = 0;
  NiBinaryLoad(kStream, uiCount);
  NiBinaryLoad(kStream, reinterpret_cast<u8*>(m_akEntries), sizeof(m_akEntries));
  NiRenderer::PreparePaletteAll(this);
}

void NiPalette::ResolveLinks(NiStream& kStream) { NiObject::ResolveLinks(kStream); }

bool NiPalette::RegisterForSave(NiStream& kStream) { return NiObject::RegisterForSave(kStream); }

void NiPalette::WriteToStream(NiStream& kStream) {
  NiObject::WriteToStream(kStream);
  NiBinarySave(kStream, u8(m_uiHasAlpha != 0 ? 1 : 0));
  NiBinarySave(kStream, kNumEntries);
  NiBinarySave(kStream, reinterpret_cast<const u8*>(m_akEntries), sizeof(m_akEntries));
}

bool NiPalette::Equals(const NiObject* pkObject) const {
  if (!NiObject::Equals(pkObject)) return false;
  // The base comparison has already refused null and other class names, which the cast relies on.
  // Revision and renderer data do not count towards equality.
  const NiPalette* pkOther = static_cast<const NiPalette*>(pkObject);
  return m_uiHasAlpha == pkOther->m_uiHasAlpha &&
         std::memcmp(m_akEntries, pkOther->m_akEntries, sizeof(m_akEntries)) == 0;
}

void NiPalette::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiObject::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiPalette"));
}
