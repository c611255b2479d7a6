// Lane geometry of piece types: hand-worked points of simple pieces and
// relations between pieces (mirrored turns, radius, eased rises, banks, the
// construct offset, the end rotation against finite differences), lane
// lengths and turn angles, blending between lanes, slot sections and their
// bounded search, and bending a copy's model.
#include <gtest/gtest.h>

#include <cmath>

#include "NiMain/NiNode.h"
#include "tests/game/TrackManager/track_test_support.h"

namespace {

using tracktest::PieceSpec;
using tracktest::TrackTest;

void ExpectNear(const NiPoint3& actual, const NiPoint3& expected, f32 tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

NiPoint3 Unit(const NiPoint3& v) {
  const f32 length = v.Length();
  return NiPoint3(v.x / length, v.y / length, v.z / length);
}

// v rotated by q (q v q*).
NiPoint3 Rotate(const NiQuaternion& q, const NiPoint3& v) {
  const NiQuaternion r = q * NiQuaternion(0.0f, v.x, v.y, v.z) * q.Conjugate();
  return NiPoint3(r.x, r.y, r.z);
}

TEST_F(TrackTest, StraightPieceLanesRunSideBySideAlongY) {
  PieceSpec spec;
  spec.lanes = 4;
  CZMTrackPiece* piece = ReadPiece(spec);
  EXPECT_EQ(piece->GetLanePoint(piece->GetLanePointBlended(0.5f, 1.0f)), NiPoint3(6.0f, 16.0f, 1.0f));
  EXPECT_EQ(piece->GetLanePoint({0.375f, 0.5f, 1.0f}), NiPoint3(6.0f, 16.0f, 1.0f));
  for (s32 lane = 0; lane < 4; ++lane) {
    SCOPED_TRACE(lane);
    const CZMSlotDefenition* slot = piece->GetSlot(lane);
    EXPECT_EQ(slot->laneLength, 32.0f);
    EXPECT_EQ(slot->startPoint, NiPoint3(2.0f + 4.0f * lane, 0.0f, 1.0f));
    EXPECT_EQ(slot->endPoint, NiPoint3(2.0f + 4.0f * lane, 32.0f, 1.0f));
  }
  // The lateral-0 edge sits at R.z - W n R.y.
  PieceSpec pivot = spec;
  pivot.radius = NiPoint3(0.0f, 0.5f, 3.0f);
  piece = ReadPiece(pivot);
  EXPECT_EQ(piece->GetLanePoint({0.0f, 0.0f, 0.0f}), NiPoint3(3.0f - 8.0f, 0.0f, 0.0f));
}

TEST_F(TrackTest, TurnsMirrorInXAndKeepTheirRadius) {
  PieceSpec left;
  left.lanes = 3;
  left.angle = NiPoint3(0.0f, 0.0f, 0.8f);
  left.radius = NiPoint3(0.0f, 0.0f, 10.0f);
  left.length = NiPoint3(0.0f, 0.0f, 0.0f);
  PieceSpec right = left;
  right.angle.z = -0.8f;
  CZMTrackPiece* l = ReadPiece(left);
  CZMTrackPiece* r = ReadPiece(right);
  for (const f32 t : {0.0f, 0.25f, 0.5f, 1.0f}) {
    for (const f32 c : {0.0f, 0.5f, 1.0f, 2.0f}) {
      SCOPED_TRACE(testing::Message() << "t " << t << " c " << c);
      const NiPoint3 p = l->GetLanePoint(l->GetLanePointBlended(t, c));
      // The lane order is mirrored too.
      const NiPoint3 q = r->GetLanePoint(r->GetLanePointBlended(t, 2.0f - c));
      EXPECT_EQ(q, NiPoint3(-p.x, p.y, p.z));
      // A flat turn sweeps about the node origin: every point lies at
      // R.z + W n lateral from it.
      const f32 lateral = l->GetLanePointBlended(t, c).lateral;
      EXPECT_NEAR(std::hypot(p.x, p.y), 10.0f + 12.0f * lateral, 1e-4f);
      EXPECT_EQ(p.z, 1.0f);
    }
  }
  // The turn starts on the X axis and ends at the turn angle.
  const NiPoint3 end = l->GetLanePoint({0.0f, 1.0f, 1.0f});
  EXPECT_NEAR(std::atan2(end.y, end.x), 0.8f, 1e-6f);
}

struct RiseCase {
  s32 flags;
  f32 atStart;  // rise at fraction 0
  f32 atHalf;
  f32 atEnd;
};

TEST_F(TrackTest, TrackFlagsEaseTheRise) {
  const RiseCase cases[] = {
      {0, 0.0f, 4.0f, 8.0f},                                                  // linear
      {1, 0.0f, 8.0f * (1.0f - std::cos(0.25f * 3.14159265f)) / 2.0f, 4.0f},  // in: ends at half the rise
      {2, 4.0f, 8.0f * (1.0f - std::cos(0.75f * 3.14159265f)) / 2.0f, 8.0f},  // out: starts at half
      {3, 0.0f, 4.0f, 8.0f},
  };
  for (const RiseCase& c : cases) {
    SCOPED_TRACE(c.flags);
    PieceSpec spec;
    spec.length = NiPoint3(0.0f, 32.0f, 8.0f);
    spec.flags = c.flags;
    CZMTrackPiece* piece = ReadPiece(spec);
    EXPECT_NEAR(piece->GetLanePoint({0.5f, 0.0f, 1.0f}).z - 1.0f, c.atStart, 1e-3f);
    EXPECT_NEAR(piece->GetLanePoint({0.5f, 0.5f, 1.0f}).z - 1.0f, c.atHalf, 1e-3f);
    EXPECT_NEAR(piece->GetLanePoint({0.5f, 1.0f, 1.0f}).z - 1.0f, c.atEnd, 1e-3f);
    // The ease shapes the rise, not the lane length.
    EXPECT_NEAR(piece->GetLaneLength(0.0f), std::sqrt(32.0f * 32.0f + 64.0f), 1e-4f);
  }
}

TEST_F(TrackTest, BankTiltsTheCrossSectionAboutItsPivot) {
  PieceSpec spec;
  spec.lanes = 2;
  spec.radius = NiPoint3(0.0f, 0.5f, 0.0f);
  spec.startAngle = NiPoint3(0.0f, 0.3f, 0.0f);
  spec.angle = NiPoint3(0.0f, 0.2f, 0.0f);
  CZMTrackPiece* piece = ReadPiece(spec);
  for (const f32 t : {0.0f, 1.0f}) {
    const f32 bank = t == 0.0f ? 0.3f : 0.5f;
    const NiPoint3 a = piece->GetLanePoint({0.0f, t, 0.0f});
    const NiPoint3 b = piece->GetLanePoint({1.0f, t, 0.0f});
    EXPECT_NEAR(std::atan2(b.z - a.z, b.x - a.x), bank, 1e-4f) << t;
    // The pivot stays where it was.
    EXPECT_NEAR(piece->GetLanePoint({0.5f, t, 0.0f}).x, 0.0f, 1e-5f);
    EXPECT_NEAR(piece->GetLanePoint({0.5f, t, 0.0f}).z, 0.0f, 1e-5f);
  }
  // A negative bank change tilts the other way from the start bank.
  spec.angle.y = -0.2f;
  piece = ReadPiece(spec);
  const NiPoint3 a = piece->GetLanePoint({0.0f, 1.0f, 0.0f});
  const NiPoint3 b = piece->GetLanePoint({1.0f, 1.0f, 0.0f});
  EXPECT_NEAR(std::atan2(b.z - a.z, b.x - a.x), 0.1f, 1e-4f);
  // Lane lengths use the start bank's cosine at the lane centre.
  spec.angle = NiPoint3(0.0f, 0.0f, 1.0f);
  spec.radius = NiPoint3(0.0f, 0.0f, 10.0f);
  spec.length = NiPoint3(0.0f, 0.0f, 0.0f);
  piece = ReadPiece(spec);
  EXPECT_FLOAT_EQ(piece->GetSlot(1)->laneLength, 1.5f * 4.0f * std::cos(0.3f) + 10.0f);
}

TEST_F(TrackTest, EndRotationCarriesTheStartFrameToTheEnd) {
  const NiPoint3 angles[] = {NiPoint3(0.0f, 0.0f, 0.7f), NiPoint3(0.0f, 0.4f, 0.7f), NiPoint3(0.0f, 0.4f, -0.7f),
                             NiPoint3(0.0f, -0.3f, 1.2f), NiPoint3(0.0f, 0.5f, 0.0f)};
  for (const NiPoint3& angle : angles) {
    SCOPED_TRACE(testing::Message() << angle.y << " " << angle.z);
    PieceSpec spec;
    spec.angle = angle;
    spec.radius = NiPoint3(0.0f, 0.5f, 10.0f);
    spec.length = NiPoint3(0.0f, angle.z == 0.0f ? 32.0f : 0.0f, 0.0f);
    CZMTrackPiece* piece = ReadPiece(spec);
    const f32 d = 0.001f;
    auto tangent = [&](f32 t0, f32 t1) {
      return Unit(piece->GetLanePoint({0.5f, t1, 1.0f}) - piece->GetLanePoint({0.5f, t0, 1.0f}));
    };
    auto up = [&](f32 t) { return Unit(piece->GetLanePoint({0.5f, t, 2.0f}) - piece->GetLanePoint({0.5f, t, 1.0f})); };
    const NiQuaternion q = piece->GetEndRotation();
    // Finite differences at the ends: the eased bank is flat there.
    ExpectNear(Rotate(q, tangent(0.0f, d)), tangent(1.0f - d, 1.0f), 2e-3f);
    ExpectNear(Rotate(q, up(0.0f)), up(1.0f), 2e-3f);
  }
}

TEST_F(TrackTest, ConstructOffsetMovesTheEndNotTheStart) {
  PieceSpec spec;
  spec.lanes = 2;
  spec.length = NiPoint3(0.0f, 8.0f, 0.0f);
  CZMTrackPiece* piece = ReadPiece(spec);
  const NiPoint3 start = piece->GetSlot(1)->startPoint;
  const NiPoint3 end = piece->GetSlot(1)->endPoint;

  // The model: a shape from the start to 4 x the lane length, and a node
  // further along holding a shape at its own origin.
  NiPoint3* points = MAVO_NEW_ARRAY(NiPoint3, 3);
  points[0] = NiPoint3(0.0f, 0.0f, 0.0f);
  points[1] = NiPoint3(0.0f, 32.0f, 0.0f);
  points[2] = NiPoint3(1.0f, 16.0f, 0.0f);
  u16* list = MAVO_NEW u16[3]{0, 1, 2};
  NiTriShape* shape = MAVO_NEW NiTriShape(3, points, nullptr, nullptr, nullptr, 1, list);
  NiPoint3* farPoints = MAVO_NEW_ARRAY(NiPoint3, 3);
  u16* farList = MAVO_NEW u16[3]{0, 1, 2};
  NiTriShape* farShape = MAVO_NEW NiTriShape(3, farPoints, nullptr, nullptr, nullptr, 1, farList);
  NiNode* farNode = MAVO_NEW NiNode;
  farNode->SetTranslate(NiPoint3(0.0f, 32.0f, 0.0f));
  farNode->AddChild(farShape);
  NiNode* model = MAVO_NEW NiNode;
  model->AddChild(shape);
  model->AddChild(farNode);
  piece->SetNode(model);

  const NiPoint3 offset(1.0f, 2.0f, 3.0f);
  piece->SetConstructOffset(offset);
  EXPECT_EQ(piece->GetConstructOffset(), offset);
  ExpectNear(points[0], NiPoint3(0.0f, 0.0f, 0.0f), 1e-5f);
  ExpectNear(points[1], NiPoint3(4.0f, 40.0f, 12.0f), 1e-4f);
  ExpectNear(farPoints[0], NiPoint3(4.0f, 8.0f, 12.0f), 1e-4f);
  EXPECT_NEAR(points[2].y, 20.0f, 1e-5f);
  EXPECT_NEAR(points[2].x, 1.0f + 2.0f, 1e-3f);

  // The lanes follow: the start stays, the end moves by the offset.
  ExpectNear(piece->GetSlot(1)->startPoint, start, 1e-5f);
  ExpectNear(piece->GetSlot(1)->endPoint, end + offset, 1e-4f);
  EXPECT_FLOAT_EQ(piece->GetLaneLength(1.0f), (NiPoint3(0.0f, 8.0f, 0.0f) + offset).Length());
}

struct LengthCase {
  const char* what;
  s32 lanes;
  f32 turn;
  f32 radius;
  f32 straight;
  std::vector<f32> lengths;  // per lane
};

TEST_F(TrackTest, LaneLengthsFollowTheArcAtEachLaneCentre) {
  const f32 quarter = 1.5707963f;
  const LengthCase cases[] = {
      {"90 degree turn", 2, quarter, 10.0f, 0.0f, {12.0f * quarter, 16.0f * quarter}},
      {"mirrored turn", 2, -quarter, 10.0f, 0.0f, {16.0f * quarter, 12.0f * quarter}},
      {"straight", 3, 0.0f, 0.0f, 32.0f, {32.0f, 32.0f, 32.0f}},
      {"turn with a straight part", 1, 0.5f, 6.0f, 3.0f, {8.0f * 0.5f + 3.0f}},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.what);
    PieceSpec spec;
    spec.lanes = c.lanes;
    spec.angle = NiPoint3(0.0f, 0.0f, c.turn);
    spec.radius = NiPoint3(0.0f, 0.0f, c.radius);
    spec.length = NiPoint3(0.0f, c.straight, 0.0f);
    CZMTrackPiece* piece = ReadPiece(spec);
    for (s32 i = 0; i < c.lanes; ++i) EXPECT_FLOAT_EQ(piece->GetSlot(i)->laneLength, c.lengths[i]) << i;
  }
  EXPECT_NEAR(12.0f * quarter, 18.85f, 0.001f);
}

TEST_F(TrackTest, LaneLengthBetweenAndBeyondTheLanes) {
  PieceSpec spec;
  spec.lanes = 2;
  spec.angle = NiPoint3(0.0f, 0.0f, 1.0f);
  spec.radius = NiPoint3(0.0f, 0.0f, 10.0f);
  spec.length = NiPoint3(0.0f, 0.0f, 0.0f);
  CZMTrackPiece* piece = ReadPiece(spec);
  EXPECT_FLOAT_EQ(piece->GetLaneLength(0.0f), 12.0f);
  EXPECT_FLOAT_EQ(piece->GetLaneLength(0.25f), 13.0f);
  EXPECT_FLOAT_EQ(piece->GetLaneLength(1.0f), 16.0f);
  EXPECT_FLOAT_EQ(piece->GetLaneLength(3.5f), 16.0f);
  EXPECT_FLOAT_EQ(piece->GetLaneLength(-2.0f), 12.0f);
  // A one-lane piece answers for lane 1 with lane 0.
  spec.lanes = 1;
  piece = ReadPiece(spec);
  EXPECT_FLOAT_EQ(piece->GetLaneLength(1.0f), 12.0f);
}

TEST_F(TrackTest, TurnAngleForDistanceUsesTheLaneEdgeRadius) {
  PieceSpec spec;
  spec.lanes = 2;
  spec.angle = NiPoint3(0.0f, 0.0f, 1.0f);
  spec.radius = NiPoint3(0.0f, 0.0f, 10.0f);
  CZMTrackPiece* piece = ReadPiece(spec);
  EXPECT_FLOAT_EQ(piece->GetTurnAngleForDistance(7.0f, 1.0f), 7.0f / 14.0f);
  EXPECT_FLOAT_EQ(piece->GetTurnAngleForDistance(7.0f, 0.5f), 7.0f / 12.0f);
  spec.angle.z = -1.0f;
  piece = ReadPiece(spec);
  EXPECT_FLOAT_EQ(piece->GetTurnAngleForDistance(7.0f, 1.0f), -7.0f / 10.0f);
  EXPECT_FLOAT_EQ(piece->GetTurnAngleForDistance(7.0f, 0.0f), -7.0f / 14.0f);
  spec.radius.z = 0.0f;
  piece = ReadPiece(spec);
  EXPECT_EQ(piece->GetTurnAngleForDistance(100.0f, 1.0f), 0.0f);
  // A lane lying on the turn's centre answers the angle of the piece's end.
  struct CentreCase {
    f32 angle;
    f32 lane;
  };
  for (const CentreCase& c : {CentreCase{1.0f, 1.0f}, CentreCase{-0.5f, 0.0f}}) {
    spec.angle.z = c.angle;
    spec.radius.z = -4.0f;
    piece = ReadPiece(spec);
    EXPECT_EQ(piece->GetTurnAngleForDistance(3.0f, c.lane), c.angle) << c.angle;
  }
}

TEST_F(TrackTest, BlendingBetweenAndPastTheLanes) {
  PieceSpec spec;
  spec.lanes = 4;
  CZMTrackPiece* piece = ReadPiece(spec);
  EXPECT_FLOAT_EQ(piece->GetLanePointBlended(0.3f, 1.5f).lateral, 0.5f);
  // Half a lane past the last one extrapolates from the last two.
  EXPECT_FLOAT_EQ(piece->GetLanePointBlended(0.3f, 3.5f).lateral, 1.0f);
  EXPECT_FLOAT_EQ(piece->GetLanePointBlended(0.3f, 4.5f).lateral, 1.125f + 0.125f);
  // Within 0.0001 of a lane the lane itself.
  const ZMSurfacePoint near = piece->GetLanePointBlended(0.3f, 2.00005f);
  EXPECT_EQ(near.lateral, 0.625f);
  EXPECT_EQ(near.fraction, 0.3f);
  EXPECT_EQ(near.height, 1.0f);
  // A one-lane piece never blends.
  spec.lanes = 1;
  piece = ReadPiece(spec);
  EXPECT_EQ(piece->GetLanePointBlended(0.3f, 0.7f).lateral, 0.5f);
}

struct SectionCase {
  const char* what;
  std::string sections;  // the slotsections arguments after the lane
  f32 fraction;
  f32 lateral;
};

TEST_F(TrackTest, SlotSectionsEaseTheLaneSidewaysWithinBounds) {
  const f32 quarter = 0.5f + (0.2f - 0.5f) * 0.5f;
  const SectionCase cases[] = {
      {"start of the ease", "2, 0.5, 0, 0.2, 1.0, 0, 0.2", 0.0f, 0.5f},
      {"half way through the first", "2, 0.5, 0, 0.2, 1.0, 0, 0.2", 0.25f, quarter},
      {"end of the first", "2, 0.5, 0, 0.2, 1.0, 0, 0.2", 0.5f, 0.2f},
      {"held in the second", "2, 0.5, 0, 0.2, 1.0, 0, 0.2", 0.75f, 0.2f},
      {"past the last end", "1, 0.5, 0, 0.8", 0.9f, 0.8f},
      {"far past the last end", "2, 0.25, 0, 0.3, 0.5, 0, 0.8", 7.0f, 0.8f},
      {"every end 0.0", "2, 0.0, 0, 0.9, 0.0, 0, 0.1", 0.6f, 0.5f},
      {"a zero-length section", "2, 0.5, 0, 0.2, 0.5, 0, 0.9", 0.7f, 0.9f},
      {"skipped zero end", "2, 0.0, 0, 0.9, 1.0, 0, 0.1", 0.0f, 0.9f},
      {"more triples promised than given", "3, 0.5, 0, 0.2", 0.5f, 0.2f},
  };
  for (const SectionCase& c : cases) {
    SCOPED_TRACE(c.what);
    PieceSpec spec;
    spec.lines = "slotsections 0, " + c.sections;
    CZMTrackPiece* piece = ReadPiece(spec);
    EXPECT_NEAR(piece->GetLaneSection(0, c.fraction).lateral, c.lateral, 1e-5f);
    EXPECT_EQ(piece->GetLaneSection(0, c.fraction).fraction, c.fraction);
    // Lanes past the definitions read none of them.
    EXPECT_EQ(piece->GetLaneSection(3, c.fraction).lateral, 3.5f);
    EXPECT_EQ(piece->GetLaneSection(-1, c.fraction).lateral, -0.5f);
  }
}

}  // namespace
