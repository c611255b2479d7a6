/*
 * Holds a polygon as its own copies of positions, optional texture coordinates and optional
 * colours, together with a property state, and hands itself to a renderer for drawing. The arrays
 * share one vertex count, which drops to 0 when there are no positions. Saving writes the arrays
 * and then one link per property type; loading reads the arrays and link IDs, and ResolveLinks
 * later puts the linked properties into the state. Destruction first tells the live renderers to
 * drop what they keep for the polygon.
 */
#include "NiMain/NiScreenPolygon.h"

#include <cstring>

#include "NiMain/NiRenderer.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiStreamArrays.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiScreenPolygon, NiObject);

using NiStreamArrays::ArraysEqual;
using NiStreamArrays::ReadArray;
using NiStreamArrays::WriteArray;

namespace {
// Streams before this version store each presence flag as a u32.
constexpr u32 kScreenPolygonVersionBytePresence = 0x04010000;  // 4.1.0.0

// Answers null for a missing source, a zero count or a failed allocation, so a caller cannot tell
// these apart from the result alone. The elements are copied byte by byte, which suits plain float
// records only.
template <class T>
T* CopyArray(const T* pkSource, u32 uiCount) {
  if (pkSource == nullptr || uiCount == 0) return nullptr;
  T* pkCopy = MAVO_NEW_ARRAY(T, uiCount);
  if (pkCopy != nullptr) std::memcpy(static_cast<void*>(pkCopy), pkSource, sizeof(T) * uiCount);
  return pkCopy;
}
}  // namespace

NiScreenPolygon::NiScreenPolygon() : m_spPropertyState(MAVO_NEW NiPropertyState) {}

NiScreenPolygon::NiScreenPolygon(u16 usVertices, const NiPoint3* pkVertex, const NiPoint2* pkTexture,
                                 const NiColorRGBA* pkColor)
    : m_spPropertyState(MAVO_NEW NiPropertyState), m_usVertices(usVertices) {
  // The caller keeps its own arrays; the polygon owns and later frees only these copies.
  m_pkVertex = CopyArray(pkVertex, usVertices);
  m_pkTexture = CopyArray(pkTexture, usVertices);
  m_pkColor = CopyArray(pkColor, usVertices);
  // Every draw reads the positions: without them there is nothing to draw.
  if (m_pkVertex == nullptr) m_usVertices = 0;
}

NiScreenPolygon::~NiScreenPolygon() {
  // The broadcast must come before the frees below, while the arrays and m_pvRendererData are
  // still in place for a renderer to look at.
  NiRenderer::PurgeScreenPolygonDataAll(this);
  // Colours packed by a renderer that has gone before the polygon: no one
  // else can free them.
  MAVOFree(m_pvRendererData);
  MAVODeleteArray(m_pkVertex);
  MAVODeleteArray(m_pkTexture);
  MAVODeleteArray(m_pkColor);
  m_pvRendererData = nullptr;
}

NiObject* NiScreenPolygon::Create() { return MAVO_NEW NiScreenPolygon; }

NiObject* NiScreenPolygon::NewClone() {
  NiScreenPolygon* pkClone = MAVO_NEW NiScreenPolygon(m_usVertices, m_pkVertex, m_pkTexture, m_pkColor);
  if (pkClone == nullptr) return nullptr;
  // The constructor has already made a default state; this replaces it with a copy of the source's
  // state, so setting a property on the clone leaves this polygon's state object alone.
  pkClone->m_spPropertyState = MAVO_NEW NiPropertyState(*m_spPropertyState);
  NiObject::AddToCloneMap(this, pkClone);
  return pkClone;
}

void NiScreenPolygon::Draw(NiRenderer* pkRenderer) {
  if (pkRenderer == nullptr) return;
  // The states must be set before the draw, which has no state parameter of its own. The null
  // effect state means that no dynamic effects are passed for the polygon.
  pkRenderer->SetStates(m_spPropertyState, nullptr);
  pkRenderer->DrawScreenPolygon(this);
}

void NiScreenPolygon::RemoveProperty(NiProperty* pkProperty) {
  if (pkProperty == nullptr) return;
  // A freshly made state supplies the replacements: a removed property gives way to the default of
  // the same type instead of leaving its slot as it was.
  NiPropertyState kDefaults;
  for (u32 uiType = 0; uiType < NiProperty::MAX_TYPES; ++uiType) {
    // Matching is by pointer, so a different property with equal values stays.
    if (m_spPropertyState->GetProperty(uiType) == pkProperty) {
      m_spPropertyState->SetProperty(kDefaults.GetProperty(uiType));
    }
  }
}

// Stream.

void NiScreenPolygon::ReadFromStream(NiStream& kStream) {
  NiObject::ReadFromStream(kStream);
  // The object may already hold arrays. They are freed and their pointers cleared, so an optional
  // array absent from the record ends up null and the destructor cannot free old memory twice.
  MAVODeleteArray(m_pkVertex);
  MAVODeleteArray(m_pkTexture);
  MAVODeleteArray(m_pkColor);
  m_pkVertex = nullptr;
  m_pkTexture = nullptr;
  m_pkColor = nullptr;

  NiBinaryLoad(kStream, m_usVertices);
  // Positions have no presence flag, unlike the two arrays that follow; each takes 3 floats.
  m_pkVertex = ReadArray<NiPoint3>(kStream, m_usVertices, 3);
  // Each flag stands directly before its own array, so the second flag can be read only after the
  // texture coordinates have been consumed.
  if (NiStreamArrays::ReadPresence(kStream, kStream.GetVersion() < kScreenPolygonVersionBytePresence))
    m_pkTexture = ReadArray<NiPoint2>(kStream, m_usVertices, 2);
  if (NiStreamArrays::ReadPresence(kStream, kStream.GetVersion() < kScreenPolygonVersionBytePresence))
    m_pkColor = ReadArray<NiColorRGBA>(kStream, m_usVertices, 4);
  // Only the IDs of the properties are read here; the objects themselves are fetched in
  // ResolveLinks.
  kStream.ReadLinkIDList();
  // A record cut short has no positions: the load fails, and until the
  // object goes it holds no vertices.
  if (m_pkVertex == nullptr) m_usVertices = 0;
}

void NiScreenPolygon::ResolveLinks(NiStream& kStream) {
  NiObject::ResolveLinks(kStream);
  // A link to anything but a property is skipped, as is the null link.
  const u32 uiCount = kStream.GetNextLinkCount();
  for (u32 i = 0; i < uiCount; ++i) {
    m_spPropertyState->SetProperty(NiKindCast<NiProperty>(kStream.GetNextLinkedObject()));
  }
}

bool NiScreenPolygon::RegisterForSave(NiStream& kStream) {
  // When the base answers false, the properties are not visited either.
  if (!NiObject::RegisterForSave(kStream)) return false;
  for (u32 uiType = 0; uiType < NiProperty::MAX_TYPES; ++uiType) {
    if (NiProperty* pkProperty = m_spPropertyState->GetProperty(uiType)) pkProperty->RegisterForSave(kStream);
  }
  return true;
}

void NiScreenPolygon::WriteToStream(NiStream& kStream) {
  NiObject::WriteToStream(kStream);
  NiBinarySave(kStream, m_usVertices);
  // Written without a flag, as the reader expects: 4 vertices give 12 floats.
  if (m_usVertices != 0) NiBinarySave(kStream, reinterpret_cast<const f32*>(m_pkVertex), 3u * m_usVertices);
  WriteArray(kStream, m_pkTexture, m_usVertices, 2);
  WriteArray(kStream, m_pkColor, m_usVertices, 4);
  // The count matches the links below because an empty slot still writes one, for a null property.
  NiBinarySave(kStream, u32(NiProperty::MAX_TYPES));
  for (u32 uiType = 0; uiType < NiProperty::MAX_TYPES; ++uiType) {
    kStream.WriteLinkID(m_spPropertyState->GetProperty(uiType));
  }
}

bool NiScreenPolygon::Equals(const NiObject* pkObject) const {
  if (!NiObject::Equals(pkObject)) return false;
  const NiScreenPolygon* pkOther = static_cast<const NiScreenPolygon*>(pkObject);
  // The counts must agree first, since the array comparisons below use this polygon's count for
  // both sides.
  if (m_usVertices != pkOther->m_usVertices) return false;
  if (!ArraysEqual(m_pkVertex, pkOther->m_pkVertex, m_usVertices)) return false;
  if (!ArraysEqual(m_pkTexture, pkOther->m_pkTexture, m_usVertices)) return false;
  if (!ArraysEqual(m_pkColor, pkOther->m_pkColor, m_usVertices)) return false;
  for (u32 uiType = 0; uiType < NiProperty::MAX_TYPES; ++uiType) {
    // Properties are compared by identity: two polygons with separate but equal properties count
    // as different.
    if (m_spPropertyState->GetProperty(uiType) != pkOther->m_spPropertyState->GetProperty(uiType)) return false;
  }
  return true;
}

void NiScreenPolygon::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiObject::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiScreenPolygon::ms_kRTTI.GetName()));
  pkStrings->Add(NiGetViewerString("m_usVertices", m_usVertices));
  pkStrings->Add(NiGetViewerString("m_pVertex", static_cast<const void*>(m_pkVertex)));
  pkStrings->Add(NiGetViewerString("m_pTexture", static_cast<const void*>(m_pkTexture)));
  pkStrings->Add(NiGetViewerString("m_pColor", static_cast<const void*>(m_pkColor)));
  for (u32 uiType = 0; uiType < NiProperty::MAX_TYPES; ++uiType) {
    NiProperty* pkProperty = m_spPropertyState->GetProperty(uiType);
    // Empty slots are left out; the others are listed under their class name with their address.
    if (pkProperty == nullptr) continue;
    pkStrings->Add(NiGetViewerString(pkProperty->GetTypeRecord()->GetName(), static_cast<const void*>(pkProperty)));
  }
}
