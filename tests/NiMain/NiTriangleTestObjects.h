// Helpers for the tests of the triangle strips, triangle lists, lines and
// triangle shapes: tracked copies of arrays, the vertex-data part of a record
// in the old or current form, a renderer that logs which draw operation a
// geometry called, and the reference rule of strip triangles.
#pragma once

#include <array>
#include <vector>

#include "NiMain/NiTriShape.h"
#include "tests/NiMain/NiGeometryTestObjects.h"

constexpr u32 kNiCurrentVersion = 0x04020100;
constexpr u32 kNiOldestVersion = 0x0303000B;

// A tracked array holding the values (null for none).
template <class T>
T* NiTrackedCopy(const std::vector<T>& kValues) {
  T* pkArray = MAVO_NEW_ARRAY(T, kValues.size());
  for (std::size_t i = 0; i < kValues.size(); ++i) pkArray[i] = kValues[i];
  return pkArray;
}

// The vertex-data part of a record: the positions, no normals or colours,
// a zero bound and no texture sets, in the form of the given version.
void NiVertexRecord(NiGeomBytes& kBytes, u32 uiVersion, const std::vector<NiPoint3>& kPoints);

// The loaders of the geometry test stand-ins and of the triangle classes.
void NiRegisterTriangleTestClasses();

// Logs the draw operation a geometry called ("tri shape", "triangles",
// "tri strip", "tri strips", "lines") and the data it handed over.
class NiDrawKindRenderer : public NiLoggingRenderer {
 public:
  void DrawTriShape(NiTriShapeData* pkData, NiSkinInstance*, const NiTransformRecord&, const NiBound&) override {
    Log("tri shape", pkData);
  }
  void DrawTriangles(NiTrianglesData* pkData, const NiTransformRecord&, const NiBound&) override {
    Log("triangles", pkData);
  }
  void DrawTriStrip(NiTriStripData* pkData, const NiTransformRecord&, const NiBound&) override {
    Log("tri strip", pkData);
  }
  void DrawTriStrips(NiTriStripsData* pkData, NiSkinInstance*, const NiTransformRecord&, const NiBound&) override {
    Log("tri strips", pkData);
  }
  void DrawLines(NiLinesData* pkData, const NiTransformRecord&, const NiBound&) override { Log("lines", pkData); }

  const void* m_pvDrawnData = nullptr;

 private:
  void Log(const char* pcKind, const void* pvData) {
    ms_kLog.push_back(pcKind);
    m_pvDrawnData = pvData;
  }
};

using NiCorners = std::array<u16, 3>;

// The triangles of strips by the winding rule, computed plainly: strip
// after strip, triangle p of a strip L being (L[p], L[p+1], L[p+2]) for even
// p and (L[p+1], L[p], L[p+2]) for odd p.
std::vector<NiCorners> NiReferenceStripTriangles(const std::vector<u16>& kLengths, const std::vector<u16>& kList);

// The triangles a data object answers, asked for in rising order.
std::vector<NiCorners> NiTrianglesOf(const NiTriBasedGeomData& kData);

// Smooth normals computed plainly: each triangle's face normal
// (p1 - p0) x (p2 - p1), made unit with a true square root, added to its
// corners; each sum made unit (zero stays zero).
std::vector<NiPoint3> NiReferenceSmoothNormals(const std::vector<NiPoint3>& kPoints,
                                               const std::vector<NiCorners>& kTriangles);
// The face normal of a triangle made unit with a true square root.
NiPoint3 NiReferenceFaceNormal(const NiPoint3& kP0, const NiPoint3& kP1, const NiPoint3& kP2);
// Each of the first normals is within fTolerance of its reference in every
// component.
void NiExpectNormalsNear(const NiPoint3* pkNormals, const std::vector<NiPoint3>& kReference, f32 fTolerance);
