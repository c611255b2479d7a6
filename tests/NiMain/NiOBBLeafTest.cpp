// Box-tree leaves: the first contact of two moving triangles found by
// sweeping each one's edges across the other's plane, over one table of
// pairs, and the leaf's flat box.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "NiMain/NiOBBLeaf.h"
#include "NiMain/NiOBBRoot.h"

namespace {

using Tri = std::array<NiPoint3, 3>;

const Tri kFloor = {NiPoint3(0, 0, 0), NiPoint3(4, 0, 0), NiPoint3(0, 4, 0)};
const NiPoint3 kStill(0, 0, 0);

// A one-triangle tree (a single leaf) over its own copy of the corners.
struct OneTriangle {
  std::vector<NiPoint3> m_kPoints;
  std::vector<NiPoint3> m_kWorld;
  u16 m_ausIndices[3] = {0, 1, 2};
  NiOBBRoot* m_pkRoot;

  OneTriangle(const Tri& kTri, const NiPoint3& kVelocity, f32 fSpan)
      : m_kPoints(kTri.begin(), kTri.end()), m_kWorld(m_kPoints) {
    m_pkRoot = MAVO_NEW NiOBBRoot(1, m_ausIndices, m_kPoints.data(), m_kWorld.data(), 1);
    m_pkRoot->SetMotion(fSpan, kVelocity);
  }
  ~OneTriangle() { delete m_pkRoot; }
  NiOBBLeaf* Leaf() const { return static_cast<NiOBBLeaf*>(m_pkRoot->GetTree()); }
};

struct ContactCase {
  const char* m_pcName;
  Tri m_kA;
  NiPoint3 m_kVA;
  Tri m_kB;
  NiPoint3 m_kVB;
  f32 m_fSpan;
  int m_iHit;
  f32 m_fTime;
  NiPoint3 m_kPoint;
};

TEST(NiOBBLeafTest, TriangleContacts) {
  const ContactCase kCases[] = {
      // An upright triangle through the floor: its edge crosses the floor
      // (found with the floor held still).
      {"crossing at rest",
       kFloor,
       kStill,
       {NiPoint3(1, 1, -1), NiPoint3(1, 1, 2), NiPoint3(1, 4, 2)},
       kStill,
       1.0f,
       1,
       0.0f,
       NiPoint3(1, 1, 0)},
      // A tilted triangle comes down corner first: the corner's path meets
      // the floor at time 1.
      {"corner falls onto the floor",
       {NiPoint3(1, 1, 1), NiPoint3(3, 1, 3), NiPoint3(1, 3, 3)},
       NiPoint3(0, 0, -1),
       kFloor,
       kStill,
       2.0f,
       1,
       1.0f,
       NiPoint3(1, 1, 0)},
      {"floor rises to the corner",
       {NiPoint3(1, 1, 1), NiPoint3(3, 1, 3), NiPoint3(1, 3, 3)},
       kStill,
       kFloor,
       NiPoint3(0, 0, 1),
       2.0f,
       1,
       1.0f,
       NiPoint3(1, 1, 1)},
      {"moving apart",
       {NiPoint3(1, 1, 1), NiPoint3(3, 1, 1), NiPoint3(1, 3, 1)},
       NiPoint3(0, 0, 1),
       kFloor,
       kStill,
       2.0f,
       0,
       0.0f,
       NiPoint3()},
      // The bottom edge lies in the floor at the start.
      {"edge in the plane",
       {NiPoint3(1, 1, 0), NiPoint3(2, 1, 0), NiPoint3(1, 1, 2)},
       kStill,
       kFloor,
       kStill,
       1.0f,
       1,
       0.0f,
       NiPoint3(1, 1, 0)},
      // Interlocked: each triangle's edge crosses the other at time 0; the
      // first triangle's moving pass wins the tie.
      {"tie won by the first pass",
       kFloor,
       kStill,
       {NiPoint3(1, 1, -1), NiPoint3(1, 1, 2), NiPoint3(10, 1, 2)},
       kStill,
       1.0f,
       1,
       0.0f,
       NiPoint3(3, 1, 0)},
      // A degenerate triangle well above the floor: its "plane" is no
      // plane, and nothing meets it.
      {"degenerate triangle",
       {NiPoint3(1, 1, 5), NiPoint3(1, 1, 6), NiPoint3(1, 1, 7)},
       kStill,
       kFloor,
       kStill,
       1.0f,
       0,
       0.0f,
       NiPoint3()},
  };
  for (const ContactCase& c : kCases) {
    SCOPED_TRACE(c.m_pcName);
    OneTriangle kA(c.m_kA, c.m_kVA, c.m_fSpan);
    OneTriangle kB(c.m_kB, c.m_kVB, c.m_fSpan);
    ASSERT_EQ(kA.Leaf()->IsLeaf(), 1);
    f32 fTime = -1.0f;
    NiPoint3 kPoint(-9, -9, -9);
    EXPECT_EQ(kA.Leaf()->FindTriangleContact(kB.Leaf(), fTime, kPoint), c.m_iHit);
    if (c.m_iHit == 0) continue;
    // Crossings at a third of an edge are not exact.
    EXPECT_EQ(fTime, c.m_fTime);
    EXPECT_NEAR(kPoint.x, c.m_kPoint.x, 1e-6f);
    EXPECT_NEAR(kPoint.y, c.m_kPoint.y, 1e-6f);
    EXPECT_NEAR(kPoint.z, c.m_kPoint.z, 1e-6f);
  }
}

// The parallelogram an edge sweeps: a side lying in the plane is the
// crossing; otherwise the first two crossings, ordered by time.
TEST(NiOBBLeafTest, SweptEdgeAgainstThePlane) {
  const NiPoint3 kUp(0, 0, 1);
  f32 fTime0 = -1.0f, fTime1 = -1.0f;
  NiPoint3 kPoint0, kPoint1;
  // The edge at height 2 coming down at 1 over a span of 4: its ends'
  // paths cross at time 2.
  ASSERT_EQ(NiOBBLeaf::SweptEdgeMeetsPlane(kUp, NiPoint3(0, 0, -1), NiPoint3(0, 0, 2), NiPoint3(1, 0, 2), fTime0,
                                           kPoint0, fTime1, kPoint1, 4.0f, 0.0f),
            1);
  EXPECT_EQ(fTime0, 2.0f);
  EXPECT_EQ(kPoint0, NiPoint3(0, 0, 0));
  EXPECT_EQ(fTime1, 2.0f);
  EXPECT_EQ(kPoint1, NiPoint3(1, 0, 0));
  // Too short a span: no side reaches the plane.
  EXPECT_EQ(NiOBBLeaf::SweptEdgeMeetsPlane(kUp, NiPoint3(0, 0, -1), NiPoint3(0, 0, 2), NiPoint3(1, 0, 2), fTime0,
                                           kPoint0, fTime1, kPoint1, 1.0f, 0.0f),
            0);
  // A slanted edge: its lower end's path crosses first, then the edge at
  // the end of the span; ordered by time.
  ASSERT_EQ(NiOBBLeaf::SweptEdgeMeetsPlane(kUp, NiPoint3(0, 0, -1), NiPoint3(0, 0, 1), NiPoint3(2, 0, 3), fTime0,
                                           kPoint0, fTime1, kPoint1, 2.0f, 0.0f),
            1);
  EXPECT_EQ(fTime0, 1.0f);
  EXPECT_EQ(kPoint0, NiPoint3(0, 0, 0));
  EXPECT_EQ(fTime1, 2.0f);
  EXPECT_EQ(kPoint1, NiPoint3(1, 0, 0));

  f32 afWeights[3];
  ASSERT_TRUE(NiOBBLeaf::Barycentric(kFloor[0], kFloor[1], kFloor[2], NiPoint3(1, 2, 0), afWeights));
  EXPECT_EQ(afWeights[0], 0.25f);
  EXPECT_EQ(afWeights[1], 0.25f);
  EXPECT_EQ(afWeights[2], 0.5f);
  EXPECT_FALSE(NiOBBLeaf::Barycentric(NiPoint3(0, 0, 0), NiPoint3(1, 1, 1), NiPoint3(2, 2, 2), NiPoint3(), afWeights));
}

TEST(NiOBBLeafTest, LeafBoxIsFlatAroundItsTriangle) {
  OneTriangle kTilted({NiPoint3(1, 1, 1), NiPoint3(3, 1, 3), NiPoint3(1, 3, 3)}, kStill, 1.0f);
  const NiOBBox& kBox = kTilted.Leaf()->GetModelBox();
  EXPECT_NEAR(kBox.m_kExtent.z, 0.0f, 1e-6f);
  // Axis 0 along the first edge, axis 2 the normal of the winding.
  const f32 h = 0.70710677f;
  EXPECT_NEAR(kBox.m_akAxis[0].x, h, 1e-6f);
  EXPECT_NEAR(kBox.m_akAxis[0].z, h, 1e-6f);
  const NiPoint3 kNormal = kBox.m_akAxis[2];
  EXPECT_LT(kNormal.x, 0.0f);
  EXPECT_LT(kNormal.y, 0.0f);
  EXPECT_GT(kNormal.z, 0.0f);
  // Every corner lies in the box.
  for (const NiPoint3& kCorner : kTilted.m_kPoints) {
    for (u32 k = 0; k < 3; ++k) {
      EXPECT_LE(std::fabs(kBox.m_akAxis[k].Dot(kCorner - kBox.m_kCenter)), kBox.Extent(k) + 1e-5f);
    }
  }
  // A degenerate triangle gets zero axes and still a box.
  OneTriangle kLine({NiPoint3(1, 1, 1), NiPoint3(1, 1, 1), NiPoint3(2, 2, 2)}, kStill, 1.0f);
  EXPECT_EQ(kLine.Leaf()->GetModelBox().m_akAxis[0], NiPoint3(0, 0, 0));
}

}  // namespace
