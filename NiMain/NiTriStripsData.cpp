/*
 * Stores strips as a length array plus one joined index list, and turns a triangle number counted
 * over all strips into three vertex indices. GetTriangleIndices does this through a file-level
 * cursor shared by every object of the class, so whatever replaces or frees an object's strips
 * must first drop the cursor if it belongs to that object. CalculateNormals does not use the
 * cursor and walks the lengths directly. Loading accepts strips only when the lengths, the
 * triangle count and the vertex indices agree, since the later walks rely on that.
 */
#include "NiMain/NiTriStripsData.h"

#include <cstring>

#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiTriStripsData, NiTriBasedGeomData);

namespace {
// Where the last triangle asked for lies: in which data, in which strip
// (its number and first index) and at which triangle of that strip.
struct TriangleCursor {
  // Null means no position is remembered, so the next request starts at the first strip.
  const NiTriStripsData* m_pkData = nullptr;
  u16 m_usLastTriangle = 0;
  // Counted from the start of the current strip, which also gives the winding, as parity restarts
  // with each strip.
  u16 m_usPosition = 0;
  u16 m_usStrip = 0;
  // Borrowed pointer into the object's index list; it dangles if that list is freed while the
  // cursor is kept.
  const u16* m_pusStrip = nullptr;
};
// Const lookups write here too. Switching between two objects makes each switch start again from
// the first strip.
TriangleCursor g_kCursor;

// Triangles of a strip of usLength indices; a strip shorter than three
// indices has none.
u16 TriStripsDataStripTriangles(u16 usLength) { return usLength > 2 ? u16(usLength - 2) : 0; }
}  // namespace

NiTriStripsData::NiTriStripsData(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor,
                                 NiPoint2* pkTexture, u16 usTriangles, u16 usStrips, u16* pusStripLengths,
                                 u16* pusStripLists)
    : NiTriBasedGeomData(usVertices, pkVertex, pkNormal, pkColor, pkTexture, usTriangles),
      m_usStrips(usStrips),
      m_pusStripLengths(pusStripLengths),
      m_pusStripLists(pusStripLists) {}

NiTriStripsData::NiTriStripsData() = default;

NiTriStripsData::~NiTriStripsData() {
  // The cursor is matched by address. If it stayed, a new object created at the same address could
  // be taken for this one and continue in a freed list.
  ForgetCursor();
  FreeStrips();
}

NiObject* NiTriStripsData::Create() { return MAVO_NEW NiTriStripsData; }

void NiTriStripsData::ForgetCursor() const {
  // A cursor that belongs to another object is left alone.
  if (g_kCursor.m_pkData == this) g_kCursor = TriangleCursor();
}

void NiTriStripsData::FreeStrips() {
  MAVODeleteArray(m_pusStripLengths);
  MAVODeleteArray(m_pusStripLists);
  m_pusStripLengths = nullptr;
  m_pusStripLists = nullptr;
  // The count goes to 0 together with the pointers, so loops bounded by it do not touch the
  // missing arrays.
  m_usStrips = 0;
}

void NiTriStripsData::SetStrips(u16 usStrips, u16* pusStripLengths, u16* pusStripLists) {
  ForgetCursor();
  // The comparison lets a caller pass back an array the object already owns, for instance to
  // change only the count, without losing it.
  if (m_pusStripLengths != pusStripLengths) MAVODeleteArray(m_pusStripLengths);
  if (m_pusStripLists != pusStripLists) MAVODeleteArray(m_pusStripLists);
  m_usStrips = usStrips;
  m_pusStripLengths = pusStripLengths;
  m_pusStripLists = pusStripLists;
}

void NiTriStripsData::GetTriangleIndices(u16 usTriangle, u16& usI0, u16& usI1, u16& usI2) const {
  TriangleCursor& kCursor = g_kCursor;
  if (m_pusStripLengths == nullptr || m_pusStripLists == nullptr) {
    // No strips to walk (a renderer that baked the data keeps only the
    // lengths).
    ForgetCursor();
    usI0 = usI1 = usI2 = 0;
    return;
  }
  // Only the direct successor of the last answer continues from the cursor. Repeating a triangle
  // or going back takes the other branch and starts over.
  if (kCursor.m_pkData == this && u16(kCursor.m_usLastTriangle + 1) == usTriangle) {
    ++kCursor.m_usPosition;
  } else {
    kCursor.m_pkData = this;
    kCursor.m_usStrip = 0;
    kCursor.m_pusStrip = m_pusStripLists;
    kCursor.m_usPosition = usTriangle;
  }
  // With lengths 5 and 4 the strips hold 3 and 2 triangles. Triangle 4 starts at position 4; the
  // first strip takes off 3 and moves the list pointer on by 5, leaving position 1 in the second
  // strip. Strips under three indices hold no triangles but their indices are still skipped.
  while (kCursor.m_usStrip < m_usStrips &&
         kCursor.m_usPosition >= TriStripsDataStripTriangles(m_pusStripLengths[kCursor.m_usStrip])) {
    kCursor.m_usPosition =
        u16(kCursor.m_usPosition - TriStripsDataStripTriangles(m_pusStripLengths[kCursor.m_usStrip]));
    kCursor.m_pusStrip += m_pusStripLengths[kCursor.m_usStrip];
    ++kCursor.m_usStrip;
  }
  if (kCursor.m_usStrip >= m_usStrips) {
    // Past the last strip: no such triangle.
    kCursor = TriangleCursor();
    usI0 = usI1 = usI2 = 0;
    return;
  }
  const u16* pusL = kCursor.m_pusStrip;
  const u16 p = kCursor.m_usPosition;
  // For position 1 this gives entries (2, 1, 3), the same turning direction as (1, 3, 2) in
  // CalculateNormals, just starting at another corner.
  if (p & 1) {
    usI0 = pusL[p + 1];
    usI1 = pusL[p];
  } else {
    usI0 = pusL[p];
    usI1 = pusL[p + 1];
  }
  usI2 = pusL[p + 2];
  // Recorded only after a successful answer; the failing paths reset the cursor instead.
  kCursor.m_usLastTriangle = usTriangle;
}

void NiTriStripsData::GetIndexData(u16& usPrimitives, u16*& pusLengths, u16*& pusList, u32& uiIndices) const {
  // The primitives here are strips, not triangles, so the length array has one entry per
  // primitive.
  usPrimitives = m_usStrips;
  pusLengths = m_pusStripLengths;
  pusList = m_pusStripLists;
  uiIndices = GetIndexCount();
}

void NiTriStripsData::CalculateNormals() {
  CreateNormals(true);
  if (m_pkNormal != nullptr && m_pkVertex != nullptr && m_pusStripLists != nullptr && m_pusStripLengths != nullptr) {
    // Lengths 5 and 4 with 5 triangles: 5 + 2 x 2 = 9 entries, just what the two strips use.
    const u32 uiIndices = GetIndexCount();
    u32 uiStart = 0;
    for (u32 s = 0; s < m_usStrips; ++s) {
      const u32 uiLength = m_pusStripLengths[s];
      // Lengths that run past the index list end the walk.
      if (uiStart + uiLength > uiIndices) break;
      const u16* pusL = m_pusStripLists + uiStart;
      // j is the entry that completes a triangle. A strip shorter than three never enters the
      // loop, and starting at 2 in each strip restarts the winding.
      for (u32 j = 2; j < uiLength; ++j) {
        const u16 usI0 = pusL[j - 2];
        const u16 usI1 = (j & 1) ? pusL[j] : pusL[j - 1];
        const u16 usI2 = (j & 1) ? pusL[j - 1] : pusL[j];
        const NiPoint3& kP0 = m_pkVertex[usI0];
        const NiPoint3& kP1 = m_pkVertex[usI1];
        const NiPoint3& kP2 = m_pkVertex[usI2];
        const NiPoint3 kUnit = UnitizeFaceNormal((kP1 - kP0).Cross(kP2 - kP1));
        m_pkNormal[usI0] += kUnit;
        m_pkNormal[usI1] += kUnit;
        m_pkNormal[usI2] += kUnit;
      }
      uiStart += uiLength;
    }
    // Covers the whole vertex array, as indices may name any vertex and there is no active range
    // here.
    NiPoint3::UnitizeArray(m_pkNormal, m_usVertices, sizeof(NiPoint3));
  }
  MarkAsChanged(NORMAL_MASK);
}

// Stream.

void NiTriStripsData::ReadFromStream(NiStream& kStream) {
  NiTriBasedGeomData::ReadFromStream(kStream);
  // The cursor must go before the list it may point into is freed.
  ForgetCursor();
  FreeStrips();
  u16 usStrips = 0;
  NiBinaryLoad(kStream, usStrips);
  if (usStrips == 0 || kStream.IsCutShort()) return;
  m_pusStripLengths = ReadIndices(kStream, usStrips);
  if (m_pusStripLengths == nullptr) return;
  // Has to be set before the next line, because GetIndexCount uses it to tell how many indices to
  // read.
  m_usStrips = usStrips;
  m_pusStripLists = ReadIndices(kStream, GetIndexCount());
  if (kStream.IsCutShort()) return;

  // The triangle walk follows the lengths through the list and every index
  // addresses the vertex arrays: both must hold.
  u32 uiLengths = 0;
  for (u32 s = 0; s < m_usStrips; ++s) uiLengths += m_pusStripLengths[s];
  // The sum is 32 bits wide while GetIndexCount is cut to 16, so both comparisons are needed:
  // 65000 triangles in 300 strips make 65600 entries, but GetIndexCount gives 64. The index check
  // comes last, once the list is known to exist and its size is confirmed.
  const bool bSound = uiLengths == u32(m_usTriangles) + 2u * m_usStrips && uiLengths == GetIndexCount() &&
                      m_pusStripLists != nullptr && IndicesInRange(m_pusStripLists, uiLengths, m_usVertices);
  if (!bSound) {
    FreeStrips();
    m_usTriangles = 0;
  }
}

void NiTriStripsData::WriteToStream(NiStream& kStream) {
  NiTriBasedGeomData::WriteToStream(kStream);
  NiBinarySave(kStream, m_usStrips);
  if (m_usStrips == 0) return;
  // Missing arrays go out as zeros so that the record keeps its layout.
  for (u32 s = 0; s < m_usStrips; ++s) NiBinarySave(kStream, u16(m_pusStripLengths ? m_pusStripLengths[s] : 0));
  const u32 uiIndices = GetIndexCount();
  if (m_pusStripLists != nullptr) {
    NiBinarySave(kStream, m_pusStripLists, uiIndices);
  } else {
    for (u32 i = 0; i < uiIndices; ++i) NiBinarySave(kStream, u16(0));
  }
}

namespace {
// Nothing to compare counts as equal, whatever the pointers are. Otherwise a missing array equals
// only another missing one.
bool ShortsEqual(const u16* pusA, const u16* pusB, u32 uiCount) {
  if (uiCount == 0) return true;
  if (pusA == nullptr || pusB == nullptr) return pusA == pusB;
  return std::memcmp(pusA, pusB, uiCount * sizeof(u16)) == 0;
}
}  // namespace

bool NiTriStripsData::Equals(const NiObject* pkObject) const {
  if (!NiTriBasedGeomData::Equals(pkObject)) return false;
  const NiTriStripsData* pkOther = static_cast<const NiTriStripsData*>(pkObject);
  if (m_usStrips != pkOther->m_usStrips) return false;
  if (!ShortsEqual(m_pusStripLengths, pkOther->m_pusStripLengths, m_usStrips)) return false;
  // Without strips GetIndexCount would still return the triangle count, so 0 is passed to keep the
  // comparison off a list that may not exist.
  return ShortsEqual(m_pusStripLists, pkOther->m_pusStripLists, m_usStrips != 0 ? GetIndexCount() : 0);
}

void NiTriStripsData::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiTriBasedGeomData::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiTriStripsData::ms_kRTTI.GetName()));
  pkStrings->Add(NiGetViewerString("m_usStrips", m_usStrips));
  pkStrings->Add(NiGetViewerString("m_pusStripLengths", static_cast<const void*>(m_pusStripLengths)));
  pkStrings->Add(NiGetViewerString("m_pusStripLists", static_cast<const void*>(m_pusStripLists)));
}
