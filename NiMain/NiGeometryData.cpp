/*
 * Owns the parallel vertex arrays of a geometry, each either null or sized by the one vertex
 * count, together with their bound. Arrays come in through the constructor, ReplaceArrays or the
 * stream. They are freed here unless a renderer holds a record for the data at destruction.
 * Texture coordinates lie in one array, set after set, so their length is the set count times the
 * vertex count.
 */
#include "NiMain/NiGeometryData.h"

#include <cstring>

#include "NiMain/NiRenderer.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiStreamArrays.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiGeometryData, NiObject);

// Each constructor takes the next number. The counter has 16 bits, so 65535 is followed by 0.
u16 NiGeometryData::ms_usNextDataID = 1;

using NiStreamArrays::ArraysEqual;
using NiStreamArrays::ReadArray;
using NiStreamArrays::ReadPresence;
using NiStreamArrays::WriteArray;

namespace {
// Streams before this version store the presence of each array as a u32
// and carry one more u32 after the texture set count.
constexpr u32 kVersionBytePresence = 0x04010000;  // 4.1.0.0

// Passing the current pointer back keeps that array; a different one, or null, frees it.
template <class T>
void ReplaceArray(T*& pkCurrent, T* pkNew) {
  if (pkCurrent != pkNew) MAVODeleteArray(pkCurrent);
  pkCurrent = pkNew;
}
}  // namespace

// Takes the arrays over without copying, so they must come from the allocator that MAVODeleteArray
// frees to. Coordinates given here count as one set.
NiGeometryData::NiGeometryData(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor,
                               NiPoint2* pkTexture)
    : m_usVertices(usVertices),
      m_usTextureSets(pkTexture != nullptr ? 1 : 0),
      m_pkVertex(pkVertex),
      m_pkNormal(pkNormal),
      m_pkColor(pkColor),
      m_pkTexture(pkTexture),
      m_usDataID(ms_usNextDataID++) {
  if (usVertices != 0 && pkVertex != nullptr) m_kBound.ComputeFromPoints(usVertices, pkVertex);
}

NiGeometryData::NiGeometryData() : m_usDataID(ms_usNextDataID++) {}

NiGeometryData::~NiGeometryData() {
  // A renderer that kept a record takes the arrays over in its purge (the
  // hardware may still read them); only without one are they freed here.
  const bool bRendererOwnsArrays = m_pvRendererData != nullptr;
  // The flag above is read before this call, as the purge is handed this object and may change its
  // renderer record.
  NiRenderer::PurgeGeometryDataAll(this);
  if (!bRendererOwnsArrays) FreeArrays();
}

void NiGeometryData::FreeArrays() {
  MAVODeleteArray(m_pkVertex);
  MAVODeleteArray(m_pkNormal);
  MAVODeleteArray(m_pkColor);
  MAVODeleteArray(m_pkTexture);
  m_pkVertex = nullptr;
  m_pkNormal = nullptr;
  m_pkColor = nullptr;
  m_pkTexture = nullptr;
}

// Normals that exist are kept unless bClear asks for zeros. The array's size follows the vertex
// count at the time it is made.
void NiGeometryData::CreateNormals(bool bClear) {
  if (m_pkNormal == nullptr) m_pkNormal = MAVO_NEW_ARRAY(NiPoint3, m_usVertices);
  if (bClear && m_pkNormal != nullptr) std::memset(static_cast<void*>(m_pkNormal), 0, sizeof(NiPoint3) * m_usVertices);
}

NiPoint2* NiGeometryData::GetTextureSet(u16 usSet) const {
  if (m_pkTexture == nullptr || usSet >= m_usTextureSets) return nullptr;
  // With 100 vertices, set 2 starts at element 200. The u32 cast matters for large data: two u16
  // values would multiply as signed int, and 40000 * 60000 does not fit.
  return m_pkTexture + u32(usSet) * m_usVertices;
}

// The new arrays become this object's own and must hold usVertices entries, with coordinates for a
// single set. Without positions the earlier bound stays.
void NiGeometryData::ReplaceArrays(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor,
                                   NiPoint2* pkTexture) {
  ReplaceArray(m_pkVertex, pkVertex);
  ReplaceArray(m_pkNormal, pkNormal);
  ReplaceArray(m_pkColor, pkColor);
  ReplaceArray(m_pkTexture, pkTexture);
  m_usVertices = usVertices;
  m_usTextureSets = pkTexture != nullptr ? 1 : 0;
  if (pkVertex != nullptr) m_kBound.ComputeFromPoints(usVertices, pkVertex);
}

// Stream.

void NiGeometryData::ReadFromStream(NiStream& kStream) {
  NiObject::ReadFromStream(kStream);
  const bool bOld = kStream.GetVersion() < kVersionBytePresence;
  // Anything held before is dropped first, so an array the stream marks as absent ends up null and
  // not left over with the old count.
  FreeArrays();
  m_usTextureSets = 0;

  NiBinaryLoad(kStream, m_usVertices);
  if (ReadPresence(kStream, bOld)) m_pkVertex = ReadArray<NiPoint3>(kStream, m_usVertices, 3);
  if (ReadPresence(kStream, bOld)) m_pkNormal = ReadArray<NiPoint3>(kStream, m_usVertices, 3);
  // The bound sits between the normals and the colours in the record; WriteToStream follows the
  // same order.
  m_kBound.ReadFromStream(kStream);
  if (ReadPresence(kStream, bOld)) m_pkColor = ReadArray<NiColorRGBA>(kStream, m_usVertices, 4);
  NiBinaryLoad(kStream, m_usTextureSets);
  if (bOld) {
    u32 uiIgnored = 0;
    // The value is not used, but it must be read to bring the stream to the coordinates.
    NiBinaryLoad(kStream, uiIgnored);
  }
  // Coordinates have no presence mark of their own; a nonzero set count plays that part.
  if (m_usTextureSets != 0) {
    m_pkTexture = ReadArray<NiPoint2>(kStream, u32(m_usTextureSets) * m_usVertices, 2);
  }
}

void NiGeometryData::WriteToStream(NiStream& kStream) {
  NiObject::WriteToStream(kStream);
  NiBinarySave(kStream, m_usVertices);
  WriteArray(kStream, m_pkVertex, m_usVertices, 3);
  WriteArray(kStream, m_pkNormal, m_usVertices, 3);
  m_kBound.WriteToStream(kStream);
  WriteArray(kStream, m_pkColor, m_usVertices, 4);
  // A set count without coordinates goes out as none, so that the record
  // reads back as it was written.
  const u16 usSets = m_pkTexture != nullptr ? m_usTextureSets : 0;
  NiBinarySave(kStream, usSets);
  if (usSets != 0) {
    // Written as plain floats, two to a coordinate: 2 sets of 100 vertices make 400 floats.
    NiBinarySave(kStream, reinterpret_cast<const f32*>(m_pkTexture), u32(usSets) * m_usVertices * 2);
  }
}

// Compares contents only; the data ID and the renderer's record play no part, so separately made
// copies can be equal.
bool NiGeometryData::Equals(const NiObject* pkObject) const {
  if (!NiObject::Equals(pkObject)) return false;
  const NiGeometryData* pkOther = static_cast<const NiGeometryData*>(pkObject);
  if (m_usVertices != pkOther->m_usVertices) return false;
  if (!ArraysEqual(m_pkVertex, pkOther->m_pkVertex, m_usVertices)) return false;
  if (!ArraysEqual(m_pkNormal, pkOther->m_pkNormal, m_usVertices)) return false;
  if (!(m_kBound == pkOther->m_kBound)) return false;
  if (!ArraysEqual(m_pkColor, pkOther->m_pkColor, m_usVertices)) return false;
  if ((m_pkTexture == nullptr) != (pkOther->m_pkTexture == nullptr)) return false;
  // Without coordinates on either side the set counts are not compared, which matches
  // WriteToStream, where such a count goes out as 0.
  if (m_pkTexture == nullptr) return true;
  if (m_usTextureSets != pkOther->m_usTextureSets) return false;
  return ArraysEqual(m_pkTexture, pkOther->m_pkTexture, u32(m_usTextureSets) * m_usVertices);
}

void NiGeometryData::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiObject::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiGeometryData::ms_kRTTI.GetName()));
  pkStrings->Add(NiGetViewerString("m_usVertices", m_usVertices));
  // The arrays are shown by address, which tells whether each is present but not what it holds.
  pkStrings->Add(NiGetViewerString("m_pkVertex", static_cast<const void*>(m_pkVertex)));
  pkStrings->Add(NiGetViewerString("m_pkNormal", static_cast<const void*>(m_pkNormal)));
  pkStrings->Add(m_kBound.GetViewerString("m_kBound"));
  pkStrings->Add(NiGetViewerString("m_pkColor", static_cast<const void*>(m_pkColor)));
  pkStrings->Add(NiGetViewerString("m_usTextureSets", m_usTextureSets));
  pkStrings->Add(NiGetViewerString("m_pkTexture", static_cast<const void*>(m_pkTexture)));
}
