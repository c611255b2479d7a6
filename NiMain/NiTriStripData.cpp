/*
 * Keeps the active part of a strip as a single number, the active triangle count, and derives the
 * active vertex count from it. Corner indices follow from the triangle number alone, as the
 * vertices already lie in strip order. Normals are built by summing face normals over the active
 * triangles, and loading checks the counts against the vertices before the active count is
 * clamped.
 */
#include "NiMain/NiTriStripData.h"

#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiTriStripData, NiTriBasedGeomData);

namespace {
// The triangles a strip of usVertices vertices can hold.
u16 StripTriangles(u16 usVertices) { return usVertices > 2 ? u16(usVertices - 2) : 0; }
}  // namespace

NiTriStripData::NiTriStripData(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor,
                               NiPoint2* pkTexture)
    : NiTriBasedGeomData(usVertices, pkVertex, pkNormal, pkColor, pkTexture, StripTriangles(usVertices)),
      m_usActiveTriangles(StripTriangles(usVertices)) {}

NiTriStripData::NiTriStripData() = default;

NiObject* NiTriStripData::Create() { return MAVO_NEW NiTriStripData; }

void NiTriStripData::SetActiveVertexCount(u16 usVertices) {
  if (usVertices <= 2) {
    m_usActiveTriangles = 0;
  } else if (usVertices < m_usVertices) {
    // With 10 vertices, asking for 6 activates 4 triangles.
    m_usActiveTriangles = u16(usVertices - 2);
  } else {
    m_usActiveTriangles = m_usTriangles;
  }
}

// Never answers 1 or 2: after SetActiveVertexCount(2) this gives 0, as no triangle is active.
u16 NiTriStripData::GetActiveVertexCount() const { return m_usActiveTriangles == 0 ? 0 : u16(m_usActiveTriangles + 2); }

void NiTriStripData::SetActiveTriangleCount(u16 usTriangles) {
  m_usActiveTriangles = usTriangles < m_usTriangles ? usTriangles : m_usTriangles;
}

void NiTriStripData::GetTriangleIndices(u16 usTriangle, u16& usI0, u16& usI1, u16& usI2) const {
  usI0 = usTriangle;
  // Swapping the last two corners undoes the turn that every second strip triangle makes: triangle
  // 2 is (2, 3, 4), triangle 3 is (3, 5, 4).
  if (usTriangle & 1) {
    usI1 = u16(usTriangle + 2);
    usI2 = u16(usTriangle + 1);
  } else {
    usI1 = u16(usTriangle + 1);
    usI2 = u16(usTriangle + 2);
  }
}

void NiTriStripData::CalculateNormals() {
  // The loop below adds to the normals, so it builds on the values this call leaves in the array.
  CreateNormals(true);
  if (m_pkNormal != nullptr && m_pkVertex != nullptr) {
    const NiPoint3* pkP = m_pkVertex;
    // Never past the vertices, whatever the counts say.
    u16 usTriangles = m_usActiveTriangles;
    if (usTriangles > StripTriangles(m_usVertices)) usTriangles = StripTriangles(m_usVertices);
    for (u32 k = 0; k < usTriangles; ++k) {
      // Swapping the operands of the cross product flips its sign. Without that, odd faces would
      // point the other way and cancel their neighbours in the shared vertices.
      const NiPoint3 kFace = (k & 1) ? (pkP[k + 2] - pkP[k + 1]).Cross(pkP[k + 1] - pkP[k])
                                     : (pkP[k + 1] - pkP[k]).Cross(pkP[k + 2] - pkP[k + 1]);
      const NiPoint3 kUnit = UnitizeFaceNormal(kFace);
      m_pkNormal[k] += kUnit;
      m_pkNormal[k + 1] += kUnit;
      m_pkNormal[k + 2] += kUnit;
    }
    // Four triangles touch six vertices. With no triangles the count is 0, not 2, as no vertex
    // received a sum.
    NiPoint3::UnitizeArray(m_pkNormal, usTriangles == 0 ? 0 : usTriangles + 2u, sizeof(NiPoint3));
  }
  MarkAsChanged(NORMAL_MASK);
}

void NiTriStripData::ReadFromStream(NiStream& kStream) {
  NiTriBasedGeomData::ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_usActiveTriangles);
  // The strip's triangles read its vertices in order: a count that needs
  // more vertices than there are would read and write past the arrays.
  if (m_usTriangles > StripTriangles(m_usVertices)) m_usTriangles = 0;
  // Runs after the triangle count is settled because it clamps against it; a count reset to 0 also
  // clears the active one.
  SetActiveTriangleCount(m_usActiveTriangles);
}

void NiTriStripData::WriteToStream(NiStream& kStream) {
  NiTriBasedGeomData::WriteToStream(kStream);
  NiBinarySave(kStream, m_usActiveTriangles);
}

void NiTriStripData::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiTriBasedGeomData::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiTriStripData::ms_kRTTI.GetName()));
}
