/*
 * Data for triangles that share no vertices: triangle t owns vertices 3t to 3t + 2, so indices are
 * computed and normals are flat. The active triangle count is the one extra piece of state; both
 * setters clamp it to the triangle count, and loading applies that clamp again once the triangle
 * count has been checked.
 */
#include "NiMain/NiTrianglesData.h"

#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiTrianglesData, NiTriBasedGeomData);

NiTrianglesData::NiTrianglesData(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor,
                                 NiPoint2* pkTexture, u16 usTriangles)
    : NiTriBasedGeomData(usVertices, pkVertex, pkNormal, pkColor, pkTexture, usTriangles),
      m_usActiveTriangles(usTriangles) {}

NiTrianglesData::NiTrianglesData() = default;

NiObject* NiTrianglesData::Create() { return MAVO_NEW NiTrianglesData; }

// Left-over vertices are dropped: 10 vertices activate 3 triangles.
void NiTrianglesData::SetActiveVertexCount(u16 usVertices) { SetActiveTriangleCount(u16(usVertices / 3)); }

void NiTrianglesData::SetActiveTriangleCount(u16 usTriangles) {
  m_usActiveTriangles = usTriangles < m_usTriangles ? usTriangles : m_usTriangles;
}

void NiTrianglesData::GetTriangleIndices(u16 usTriangle, u16& usI0, u16& usI1, u16& usI2) const {
  // Triangle 4 gives 12, 13 and 14. The results fit 16 bits up to triangle 21844.
  usI0 = u16(3 * usTriangle);
  usI1 = u16(3 * usTriangle + 1);
  usI2 = u16(3 * usTriangle + 2);
}

void NiTrianglesData::CalculateNormals() {
  CreateNormals(true);
  if (m_pkNormal != nullptr && m_pkVertex != nullptr) {
    // Never past the vertices, whatever the triangle count says.
    u32 uiTriangles = m_usTriangles;
    // With 10 vertices at most 3 triangles are handled, and the tenth vertex gets no face normal.
    if (uiTriangles > m_usVertices / 3u) uiTriangles = m_usVertices / 3u;
    for (u32 t = 0; t < uiTriangles; ++t) {
      const NiPoint3* pkP = m_pkVertex + 3 * t;
      const NiPoint3 kUnit = UnitizeFaceNormal((pkP[1] - pkP[0]).Cross(pkP[2] - pkP[1]));
      // Assigned, not summed, because no other triangle uses these vertices; hence no final pass
      // to make them unit. The loop covers inactive triangles too, so raising the active count
      // later does not call for new normals.
      m_pkNormal[3 * t] = kUnit;
      m_pkNormal[3 * t + 1] = kUnit;
      m_pkNormal[3 * t + 2] = kUnit;
    }
  }
  MarkAsChanged(NORMAL_MASK);
}

void NiTrianglesData::ReadFromStream(NiStream& kStream) {
  NiTriBasedGeomData::ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_usActiveTriangles);
  // Triangle t reads vertices 3t to 3t + 2: a count that needs more
  // vertices than there are would read and write past the arrays.
  if (3u * m_usTriangles > m_usVertices) m_usTriangles = 0;
  // The loaded value is clamped only now, against the checked triangle count; a rejected count
  // leaves 0 active.
  SetActiveTriangleCount(m_usActiveTriangles);
}

void NiTrianglesData::WriteToStream(NiStream& kStream) {
  NiTriBasedGeomData::WriteToStream(kStream);
  NiBinarySave(kStream, m_usActiveTriangles);
}

void NiTrianglesData::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiTriBasedGeomData::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiTrianglesData::ms_kRTTI.GetName()));
}
