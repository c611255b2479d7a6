/*
 * Builds the vertex-data bytes of hand-made records and computes, in plain loops, the triangles
 * and normals that tests compare with the real classes. The corner triples from
 * NiReferenceStripTriangles or NiTrianglesOf can be passed to NiReferenceSmoothNormals, which
 * takes each face from NiReferenceFaceNormal. NiExpectNormalsNear then compares the outcome within
 * a tolerance.
 */
#include "tests/NiMain/NiTriangleTestObjects.h"

#include <gtest/gtest.h>

void NiVertexRecord(NiGeomBytes& kBytes, u32 uiVersion, const std::vector<NiPoint3>& kPoints) {
  // The version decides only the width of the presence flags and the closing word:
  // kNiOldestVersion takes the wide form, kNiCurrentVersion the one-byte form.
  const bool bOld = uiVersion < 0x04010000;
  auto Presence = [&](bool bPresent) {
    if (bOld) {
      kBytes.U32(bPresent ? 1 : 0);
    } else {
      kBytes.U8(bPresent ? 1 : 0);
    }
  };
  // The count is 16 bits wide, so kPoints may hold at most 65535 points.
  kBytes.U16(u16(kPoints.size()));
  Presence(!kPoints.empty());
  for (const NiPoint3& kPoint : kPoints) kBytes.Floats({kPoint.x, kPoint.y, kPoint.z});
  Presence(false);
  kBytes.Floats({0, 0, 0, 0});
  Presence(false);
  kBytes.U16(0);
  if (bOld) kBytes.U32(0);
}

void NiRegisterTriangleTestClasses() {
  NiRegisterGeometryTestClasses();
  NiRegisterTriangleClasses();
}

std::vector<NiCorners> NiReferenceStripTriangles(const std::vector<u16>& kLengths, const std::vector<u16>& kList) {
  std::vector<NiCorners> kTriangles;
  std::size_t uiStart = 0;
  for (u16 usLength : kLengths) {
    // Adding to p instead of subtracting from the length keeps strips of 0, 1 or 2 indices from
    // wrapping; they give no triangle, and a strip of 5 gives 3.
    for (std::size_t p = 0; p + 2 < usLength; ++p) {
      const u16* pusL = kList.data() + uiStart;
      if (p % 2 == 0) {
        kTriangles.push_back({pusL[p], pusL[p + 1], pusL[p + 2]});
      } else {
        // The swap keeps the facing the same along the strip: 0, 1, 2, 3 gives (0, 1, 2) and (2,
        // 1, 3).
        kTriangles.push_back({pusL[p + 1], pusL[p], pusL[p + 2]});
      }
    }
    uiStart += usLength;
  }
  return kTriangles;
}

std::vector<NiCorners> NiTrianglesOf(const NiTriBasedGeomData& kData) {
  std::vector<NiCorners> kTriangles;
  for (u32 t = 0; t < kData.GetTriangleCount(); ++t) {
    NiCorners kCorners{};
    kData.GetTriangleIndices(u16(t), kCorners[0], kCorners[1], kCorners[2]);
    kTriangles.push_back(kCorners);
  }
  return kTriangles;
}

NiPoint3 NiReferenceFaceNormal(const NiPoint3& kP0, const NiPoint3& kP1, const NiPoint3& kP2) {
  const NiPoint3 kFace = (kP1 - kP0).Cross(kP2 - kP1);
  const f32 fLength = kFace.Length();
  // A degenerate triangle has length zero and yields the zero vector instead of a division by
  // zero.
  return fLength > 0.0f ? kFace * (1.0f / fLength) : NiPoint3::kZero;
}

std::vector<NiPoint3> NiReferenceSmoothNormals(const std::vector<NiPoint3>& kPoints,
                                               const std::vector<NiCorners>& kTriangles) {
  std::vector<NiPoint3> kNormals(kPoints.size());
  for (const NiCorners& kCorners : kTriangles) {
    const NiPoint3 kFace = NiReferenceFaceNormal(kPoints[kCorners[0]], kPoints[kCorners[1]], kPoints[kCorners[2]]);
    // The faces are already unit length, so a large triangle weighs no more than a small one at a
    // shared corner.
    for (u16 usCorner : kCorners) kNormals[usCorner] += kFace;
  }
  for (NiPoint3& kNormal : kNormals) {
    const f32 fLength = kNormal.Length();
    if (fLength > 0.0f) kNormal *= 1.0f / fLength;
  }
  return kNormals;
}

void NiExpectNormalsNear(const NiPoint3* pkNormals, const std::vector<NiPoint3>& kReference, f32 fTolerance) {
  // A failed ASSERT_NE leaves only this helper; the calling test goes on after it.
  ASSERT_NE(pkNormals, nullptr);
  for (std::size_t i = 0; i < kReference.size(); ++i) {
    EXPECT_NEAR(pkNormals[i].x, kReference[i].x, fTolerance) << "vertex " << i;
    EXPECT_NEAR(pkNormals[i].y, kReference[i].y, fTolerance) << "vertex " << i;
    EXPECT_NEAR(pkNormals[i].z, kReference[i].z, fTolerance) << "vertex " << i;
  }
}
