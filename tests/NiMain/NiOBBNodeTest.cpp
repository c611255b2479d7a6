// Oriented boxes: placing a box, the swept overlap and first contact of two
// moving boxes, the contact normal and the ray test. Coordinates are exactly
// representable, so times and points are exact.
#include <gtest/gtest.h>

#include "NiMain/NiOBBRoot.h"

namespace {

// A node holding a given box, under a root that carries the motion.
class BoxNode : public NiOBBNode {
 public:
  BoxNode(NiOBBRoot* pkRoot, const NiOBBox& kBox) : NiOBBNode(pkRoot) {
    m_kModelBox = kBox;
    m_kWorldBox = kBox;
  }
};

NiOBBox Box(const NiPoint3& kCenter, const NiPoint3& kExtent, const NiPoint3& kAxis0 = NiPoint3::kUnitX,
            const NiPoint3& kAxis1 = NiPoint3::kUnitY, const NiPoint3& kAxis2 = NiPoint3::kUnitZ) {
  NiOBBox kBox;
  kBox.m_kCenter = kCenter;
  kBox.m_akAxis[0] = kAxis0;
  kBox.m_akAxis[1] = kAxis1;
  kBox.m_akAxis[2] = kAxis2;
  kBox.m_kExtent = kExtent;
  return kBox;
}

const NiPoint3 kOnes(1, 1, 1);

// Two roots without trees, each carrying a velocity and the span.
struct Motion {
  NiOBBRoot m_kRootA{0, nullptr, nullptr, nullptr, 1};
  NiOBBRoot m_kRootB{0, nullptr, nullptr, nullptr, 1};
  Motion(f32 fSpan, const NiPoint3& kVelocityA, const NiPoint3& kVelocityB) {
    m_kRootA.SetMotion(fSpan, kVelocityA);
    m_kRootB.SetMotion(fSpan, kVelocityB);
  }
};

TEST(NiOBBNodeTest, SweptBoxes) {
  const NiPoint3 kSentinel(-9, -9, -9);
  struct Case {
    const char* m_pcName;
    NiPoint3 m_kCenterB;
    NiPoint3 m_kVelocityB;
    f32 m_fSpan;
    int m_iHit;
    f32 m_fTime;
    NiPoint3 m_kPoint;  // the sentinel: not written
  };
  const Case kCases[] = {
      // At rest and overlapping: time 0, no point.
      {"at rest, overlapping", NiPoint3(1, 0, 0), NiPoint3(0, 0, 0), 1.0f, 1, 0.0f, kSentinel},
      {"at rest, apart", NiPoint3(3, 0, 0), NiPoint3(0, 0, 0), 1.0f, 0, 0.0f, kSentinel},
      // A gap of 1, closing at 2: touching at 0.5 on A's face axis 0 (B's
      // enters at the same time but comes later), at the centre of B's
      // face towards A.
      {"closing in time", NiPoint3(3, 0, 0), NiPoint3(-2, 0, 0), 1.0f, 1, 0.5f, NiPoint3(1, 0, 0)},
      {"closing too slowly", NiPoint3(3, 0, 0), NiPoint3(-2, 0, 0), 0.4f, 0, 0.0f, kSentinel},
      // A span of 0 is a static test.
      {"zero span, apart", NiPoint3(3, 0, 0), NiPoint3(-2, 0, 0), 0.0f, 0, 0.0f, kSentinel},
      {"zero span, overlapping", NiPoint3(1, 1, 0), NiPoint3(-2, 0, 0), 0.0f, 1, 0.0f, kSentinel},
      // Closing from below on axis 1: side -1, B's top face centre.
      {"closing from below", NiPoint3(0, -4, 0), NiPoint3(0, 4, 0), 1.0f, 1, 0.5f, NiPoint3(0, -1, 0)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.m_pcName);
    Motion kMotion(c.m_fSpan, NiPoint3(0, 0, 0), c.m_kVelocityB);
    BoxNode kA(&kMotion.m_kRootA, Box(NiPoint3(0, 0, 0), kOnes));
    BoxNode kB(&kMotion.m_kRootB, Box(c.m_kCenterB, kOnes));
    EXPECT_EQ(kA.BoxesOverlap(kB), c.m_iHit);
    f32 fTime = -1.0f;
    NiPoint3 kPoint = kSentinel;
    EXPECT_EQ(kA.FindBoxContact(kB, fTime, kPoint), c.m_iHit);
    if (c.m_iHit == 0) continue;
    EXPECT_EQ(fTime, c.m_fTime);
    EXPECT_EQ(kPoint, c.m_kPoint);
  }
}

// B stands on its edge along (1, -1, 0) beside A's edge along z at
// (1, 1): on the diagonal between them only the edge axis A2 x B0 tells
// them apart; face to face, touching is not separated.
TEST(NiOBBNodeTest, EdgeAxes) {
  const f32 h = 0.70710677f;
  auto onEdge = [&](f32 d) {
    return Box(NiPoint3(d, d, 0), kOnes, NiPoint3(h, -h, 0), NiPoint3(0.5f, 0.5f, h), NiPoint3(-0.5f, -0.5f, h));
  };
  Motion kStill(1.0f, NiPoint3(0, 0, 0), NiPoint3(0, 0, 0));
  BoxNode kA(&kStill.m_kRootA, Box(NiPoint3(0, 0, 0), kOnes));
  BoxNode kApart(&kStill.m_kRootB, onEdge(2.5f));
  BoxNode kNear(&kStill.m_kRootB, onEdge(1.9f));
  BoxNode kTouching(&kStill.m_kRootB, Box(NiPoint3(2, 0, 0), kOnes));
  EXPECT_EQ(kA.BoxesOverlap(kApart), 0);
  EXPECT_EQ(kA.BoxesOverlap(kNear), 1);
  EXPECT_EQ(kA.BoxesOverlap(kTouching), 1);

  // Coming in along the diagonal: the edges meet at 0.5, at A's edge.
  Motion kClosing(1.0f, NiPoint3(0, 0, 0), NiPoint3(-1, -1, 0));
  BoxNode kFixed(&kClosing.m_kRootA, Box(NiPoint3(0, 0, 0), kOnes));
  BoxNode kComing(&kClosing.m_kRootB, onEdge(2.5f));
  f32 fTime = -1.0f;
  NiPoint3 kPoint;
  ASSERT_EQ(kFixed.FindBoxContact(kComing, fTime, kPoint), 1);
  EXPECT_NEAR(fTime, 0.5f, 1e-6f);
  EXPECT_EQ(kPoint, NiPoint3(1, 1, 0));
}

TEST(NiOBBNodeTest, RayAgainstTheUnitCube) {
  NiOBBRoot kRoot(0, nullptr, nullptr, nullptr, 1);
  BoxNode kCube(&kRoot, Box(NiPoint3(0, 0, 0), kOnes));
  struct Case {
    NiPoint3 m_kOrigin, m_kDirection;
    int m_iHit;
  };
  const Case kCases[] = {
      {NiPoint3(-5, 0, 0), NiPoint3(1, 0, 0), 1},    {NiPoint3(-5, 0, 0), NiPoint3(-1, 0, 0), 0},  // leaving it behind
      {NiPoint3(0, 5, 0), NiPoint3(1, 0, 0), 0},  // parallel, outside the slab
      {NiPoint3(0, 0, 0), NiPoint3(0, 0, 3), 1},  // from inside
      {NiPoint3(-5, 0.5f, 0), NiPoint3(1, 0, 0), 1}, {NiPoint3(-5, 5, 0), NiPoint3(1, 1, 0), 0},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(kCube.RayHitsBox(c.m_kOrigin, c.m_kDirection), c.m_iHit)
        << c.m_kOrigin.x << "," << c.m_kOrigin.y << " along " << c.m_kDirection.x << "," << c.m_kDirection.y;
  }
}

TEST(NiOBBNodeTest, ContactNormal) {
  NiOBBRoot kRoot(0, nullptr, nullptr, nullptr, 1);
  // Axes that are not the world's, so the answer must be the box's own.
  const NiPoint3 kA0 = NiPoint3::kUnitY, kA1 = NiPoint3::kUnitZ, kA2 = NiPoint3::kUnitX;
  struct Case {
    NiPoint3 m_kExtent;
    NiPoint3 m_kPoint;
    NiPoint3 m_kNormal;
  };
  const Case kCases[] = {
      {NiPoint3(2, 0, 1), NiPoint3(5, 5, 5), kA1},                // flat along axis 1
      {NiPoint3(0, 0, 0), NiPoint3(5, 5, 5), kA0},                // no extent at all
      {NiPoint3(1, 1, 1), kA0 * 2.0f, kA0},                       // a cube, beyond its face 0
      {NiPoint3(1, 1, 1), kA2 * -3.0f, -kA2},                     // beyond its face -2
      {NiPoint3(1, 1, 1), NiPoint3(0, 0, 0), NiPoint3(0, 0, 0)},  // at the centre
  };
  for (const Case& c : kCases) {
    BoxNode kNode(&kRoot, Box(NiPoint3(0, 0, 0), c.m_kExtent, kA0, kA1, kA2));
    NiPoint3 kNormal(9, 9, 9);
    kNode.ContactNormal(c.m_kPoint, kNormal);
    EXPECT_EQ(kNormal, c.m_kNormal) << c.m_kExtent.x << c.m_kExtent.y << c.m_kExtent.z;
  }
}

TEST(NiOBBNodeTest, TransformBoxScalesExtentsButNotAxes) {
  NiOBBRoot kRoot(0, nullptr, nullptr, nullptr, 1);
  BoxNode kNode(&kRoot, Box(NiPoint3(1, 0, 0), NiPoint3(1, 2, 3)));
  // A quarter turn about z, scale 2, moved by (10, 20, 30).
  NiTransformRecord kPlace;
  kPlace.m_kRotate.SetEntry(0, 0, 0);
  kPlace.m_kRotate.SetEntry(0, 1, -1);
  kPlace.m_kRotate.SetEntry(1, 0, 1);
  kPlace.m_kRotate.SetEntry(1, 1, 0);
  kPlace.m_kTranslate = NiPoint3(10, 20, 30);
  kPlace.m_fScale = 2.0f;
  kNode.TransformBox(kPlace);
  const NiOBBox& kWorld = kNode.GetWorldBox();
  EXPECT_EQ(kWorld.m_kCenter, NiPoint3(10, 22, 30));
  EXPECT_EQ(kWorld.m_akAxis[0], NiPoint3(0, 1, 0));
  EXPECT_EQ(kWorld.m_akAxis[1], NiPoint3(-1, 0, 0));
  EXPECT_EQ(kWorld.m_akAxis[2], NiPoint3(0, 0, 1));
  EXPECT_EQ(kWorld.m_kExtent, NiPoint3(2, 4, 6));
  // The model box stays.
  EXPECT_EQ(kNode.GetModelBox().m_kCenter, NiPoint3(1, 0, 0));
}

}  // namespace
