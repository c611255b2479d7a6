/*
 * Keeps a growable array of screen rectangles beside one texturing property, and hands itself to
 * the renderer to be drawn. Rectangles come from AddRect, from a stream or from a clone's source;
 * all three routes go through Reserve, which alone replaces the array and keeps the count within
 * the capacity. Loading takes two steps: ReadFromStream reads the rectangles and a link ID, and
 * ResolveLinks later turns that link into the property. The registration at the end covers both
 * screen classes and gives cameras function pointers for drawing them.
 */
#include "NiMain/NiScreenTexture.h"

#include <cstring>

#include "NiMain/NiCamera.h"
#include "NiMain/NiRenderer.h"
#include "NiMain/NiScreenPolygon.h"
#include "NiMain/NiStream.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiScreenTexture, NiObject);

namespace {
// Bytes of one rectangle in the stream.
constexpr u32 kRectBytes = 28;
}  // namespace

bool NiScreenTexture::ScreenRect::operator==(const ScreenRect& kOther) const {
  return m_sPixTop == kOther.m_sPixTop && m_sPixLeft == kOther.m_sPixLeft && m_usPixWidth == kOther.m_usPixWidth &&
         m_usPixHeight == kOther.m_usPixHeight && m_usTexTop == kOther.m_usTexTop &&
         m_usTexLeft == kOther.m_usTexLeft && m_kColor == kOther.m_kColor;
}

NiScreenTexture::NiScreenTexture() = default;

NiScreenTexture::NiScreenTexture(NiTexture* pkTexture) : m_spTexProp(MAVO_NEW NiTexturingProperty) {
  m_spTexProp->SetApplyMode(NiTexturingProperty::APPLY_REPLACE);
  m_spTexProp->SetBaseMapTexture(pkTexture);
  // The clamp mode belongs to the map, not to the property, so it can be set only after
  // SetBaseMapTexture has run.
  if (NiTexturingPropertyMap* pkBase = m_spTexProp->GetMap(0)) {
    pkBase->m_eClamp = NiTexturingPropertyMap::CLAMP_S_CLAMP_T;
  }
}

NiScreenTexture::~NiScreenTexture() {
  // The purge is given this object itself, so it runs while the property and the rectangles are
  // still in place.
  NiRenderer::PurgeScreenTextureDataAll(this);
  m_spTexProp = nullptr;
  MAVODeleteArray(m_pkRects);
}

NiObject* NiScreenTexture::Create() { return MAVO_NEW NiScreenTexture; }

bool NiScreenTexture::Reserve(u32 uiCapacity) {
  // The array only grows: a request within the capacity, including zero on an empty object,
  // succeeds without allocating.
  if (uiCapacity <= m_uiCapacity) return true;
  ScreenRect* pkRects = MAVO_NEW_ARRAY(ScreenRect, uiCapacity);
  // The old array is still untouched here, so a failed growth loses no rectangles.
  if (pkRects == nullptr) return false;
  for (u32 i = 0; i < m_uiCount; ++i) pkRects[i] = m_pkRects[i];
  MAVODeleteArray(m_pkRects);
  m_pkRects = pkRects;
  m_uiCapacity = uiCapacity;
  return true;
}

u32 NiScreenTexture::AddRect(s16 sPixTop, s16 sPixLeft, u16 usPixWidth, u16 usPixHeight, u16 usTexTop, u16 usTexLeft,
                             const NiColorRGBA& kColor) {
  // The capacity runs 0, 1, 2, 4, 8, so the fifth rectangle grows the array from 4 to 8. If
  // growing fails, the answer equals the unchanged count, which is no valid index.
  if (m_uiCount == m_uiCapacity && !Reserve(m_uiCapacity == 0 ? 1 : 2 * m_uiCapacity)) return m_uiCount;
  // The reference is taken after Reserve, which may have replaced the array.
  ScreenRect& kRect = m_pkRects[m_uiCount];
  kRect.m_sPixTop = sPixTop;
  kRect.m_sPixLeft = sPixLeft;
  kRect.m_usPixWidth = usPixWidth;
  kRect.m_usPixHeight = usPixHeight;
  kRect.m_usTexTop = usTexTop;
  kRect.m_usTexLeft = usTexLeft;
  kRect.m_kColor = kColor;
  return m_uiCount++;
}

void NiScreenTexture::Draw(NiRenderer* pkRenderer) {
  if (pkRenderer != nullptr) pkRenderer->DrawScreenTexture(this);
}

// The clone gets its own copy of the rectangles but shares the texturing property, so a change to
// the property shows in both. If the array can't be allocated, the clone is still returned, with
// no rectangles.
NiObject* NiScreenTexture::NewClone() {
  NiScreenTexture* pkClone = MAVO_NEW NiScreenTexture;
  if (pkClone == nullptr) return nullptr;
  if (pkClone->Reserve(m_uiCount)) {
    for (u32 i = 0; i < m_uiCount; ++i) pkClone->m_pkRects[i] = m_pkRects[i];
    pkClone->m_uiCount = m_uiCount;
  }
  pkClone->m_spTexProp = m_spTexProp;
  NiObject::AddToCloneMap(this, pkClone);
  return pkClone;
}

// Stream.

void NiScreenTexture::ReadFromStream(NiStream& kStream) {
  NiObject::ReadFromStream(kStream);
  m_uiCount = 0;
  u32 uiCount = 0;
  NiBinaryLoad(kStream, uiCount);
  // The count comes from the file, so the bytes are checked before any memory is taken. A record
  // is six 16-bit values and four floats, 12 + 16 = 28 bytes; the 64-bit product matters because
  // 200,000,000 records make 5,600,000,000 bytes, which would wrap in 32 bits.
  if (uiCount != 0 && kStream.CheckAvailable(u64(uiCount) * kRectBytes)) {
    if (!Reserve(uiCount)) {
      kStream.MarkCutShort();
    } else {
      for (u32 i = 0; i < uiCount; ++i) {
        ScreenRect& kRect = m_pkRects[i];
        NiBinaryLoad(kStream, kRect.m_sPixTop);
        NiBinaryLoad(kStream, kRect.m_sPixLeft);
        NiBinaryLoad(kStream, kRect.m_usPixWidth);
        NiBinaryLoad(kStream, kRect.m_usPixHeight);
        NiBinaryLoad(kStream, kRect.m_usTexTop);
        NiBinaryLoad(kStream, kRect.m_usTexLeft);
        // Loads the four channels as one run from r, which relies on the colour holding them side
        // by side.
        NiBinaryLoad(kStream, &kRect.m_kColor.r, 4);
      }
      m_uiCount = uiCount;
    }
  }
  // The link is read even when the rectangles were not, because ResolveLinks takes one link for
  // this object in every case.
  kStream.ReadLinkID();
}

void NiScreenTexture::ResolveLinks(NiStream& kStream) {
  NiObject::ResolveLinks(kStream);
  // A link to anything but a texturing property leaves none: the screen
  // texture then draws nothing.
  m_spTexProp = NiKindCast<NiTexturingProperty>(kStream.GetNextLinkedObject());
}

bool NiScreenTexture::RegisterForSave(NiStream& kStream) {
  if (!NiObject::RegisterForSave(kStream)) return false;
  if (m_spTexProp) m_spTexProp->RegisterForSave(kStream);
  return true;
}

// The order must match ReadFromStream: the count, the records field by field, then the property's
// link.
void NiScreenTexture::WriteToStream(NiStream& kStream) {
  NiObject::WriteToStream(kStream);
  NiBinarySave(kStream, m_uiCount);
  for (u32 i = 0; i < m_uiCount; ++i) {
    const ScreenRect& kRect = m_pkRects[i];
    NiBinarySave(kStream, kRect.m_sPixTop);
    NiBinarySave(kStream, kRect.m_sPixLeft);
    NiBinarySave(kStream, kRect.m_usPixWidth);
    NiBinarySave(kStream, kRect.m_usPixHeight);
    NiBinarySave(kStream, kRect.m_usTexTop);
    NiBinarySave(kStream, kRect.m_usTexLeft);
    NiBinarySave(kStream, &kRect.m_kColor.r, 4);
  }
  kStream.WriteLinkID(m_spTexProp);
}

bool NiScreenTexture::Equals(const NiObject* pkObject) const {
  if (!NiObject::Equals(pkObject)) return false;
  const NiScreenTexture* pkOther = static_cast<const NiScreenTexture*>(pkObject);
  if (m_uiCount != pkOther->m_uiCount) return false;
  for (u32 i = 0; i < m_uiCount; ++i) {
    if (!(m_pkRects[i] == pkOther->m_pkRects[i])) return false;
  }
  // With a property missing on either side, the two are equal only if both are missing. Otherwise
  // properties are compared by content, so separate but equal ones match.
  if (!m_spTexProp || !pkOther->m_spTexProp) return m_spTexProp == pkOther->m_spTexProp;
  return m_spTexProp->Equals(pkOther->m_spTexProp);
}

// Registration.

namespace {
// The cast is unchecked, so the function may be called only with objects of the type published
// beside it in the overlay operations.
void DrawPolygon(NiObject* pkPolygon, NiRenderer* pkRenderer) {
  static_cast<NiScreenPolygon*>(pkPolygon)->Draw(pkRenderer);
}

void FlagPolygonChanged(NiObject* pkPolygon) {
  NiScreenPolygon* pkScreen = static_cast<NiScreenPolygon*>(pkPolygon);
  // Adds the bit with OR so that PACKED_COLORS survives: flags of 0x0002 become 0x0003.
  pkScreen->SetRendererFlags(pkScreen->GetRendererFlags() | NiScreenPolygon::CHANGED);
}

void DrawTexture(NiObject* pkTexture, NiRenderer* pkRenderer) {
  static_cast<NiScreenTexture*>(pkTexture)->Draw(pkRenderer);
}
}  // namespace

void NiRegisterScreenClasses() {
  NiStream::AddLoader("NiScreenPolygon", NiScreenPolygon::Create);
  NiStream::AddLoader("NiScreenTexture", NiScreenTexture::Create);
  NiScreenOverlayOps kOps;
  kOps.m_pkPolygonType = &NiScreenPolygon::ms_kRTTI;
  kOps.m_pfnDrawPolygon = DrawPolygon;
  kOps.m_pfnFlagPolygonChanged = FlagPolygonChanged;
  kOps.m_pkTextureType = &NiScreenTexture::ms_kRTTI;
  kOps.m_pfnDrawTexture = DrawTexture;
  NiCamera::SetScreenOverlayOps(kOps);
}
