// The path controller: where a percentage lands on the curve (by key time
// and by arc length), the frames it turns its target to, and its record.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NiAnimation/NiBezPosKey.h"
#include "NiAnimation/NiLinFloatKey.h"
#include "NiAnimation/NiPathController.h"
#include "NiKeyTestSupport.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiStream.h"

namespace {

using K = NiAnimationKey;
using P = NiPathController;

// Drives NiPathController along short paths whose answers can be worked out by hand. PathRig joins
// position keys, percentage keys and a fresh node, so a test can pass a percentage straight to
// FindSegment or reach the same place through Update. The rotation tests mostly skip the node and
// call ComputeRotation with a key index and a fraction of the segment, then compare matrix
// columns. Paths with one key, with no length or with a NaN percentage are covered next to the
// ordinary ones. The suite registers the animation classes once, before its first test, and the
// last test saves, loads and clones a controller.
class NiPathControllerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { NiRegisterAnimationTestClasses(); }
};

struct PathKey {
  float fTime;
  NiPoint3 kPos;
};

NiPosData* LinearPath(const std::vector<PathKey>& kKeys) {
  // The array comes back as a pointer to the base key type, so each access casts to NiLinPosKey
  // first; indexing the base pointer would step by the size of the base class and land inside the
  // wrong key.
  NiAnimationKey* pkKeys = NiLinPosKey::CreateArray(u32(kKeys.size()));
  for (u32 i = 0; i < kKeys.size(); ++i) {
    static_cast<NiLinPosKey*>(pkKeys)[i].m_fTime = kKeys[i].fTime;
    static_cast<NiLinPosKey*>(pkKeys)[i].m_kPos = kKeys[i].kPos;
  }
  NiPosData* pkData = MAVO_NEW NiPosData;
  pkData->ReplaceKeys(pkKeys, u32(kKeys.size()), K::KEY_LINEAR);
  return pkData;
}

// Percentage keys that map animation time t to percentage t.
NiFloatData* IdentityPercentages() {
  // Two linear keys, (-100, -100) and (100, 100), lie on the line value = time, so time 2.5 yields
  // percentage 2.5. This holds only from -100 to 100, which is far wider than the times the tests
  // use.
  NiAnimationKey* pkKeys = NiLinFloatKey::CreateArray(2);
  static_cast<NiLinFloatKey*>(pkKeys)[0].m_fTime = -100.0f;
  static_cast<NiLinFloatKey*>(pkKeys)[0].m_fValue = -100.0f;
  static_cast<NiLinFloatKey*>(pkKeys)[1].m_fTime = 100.0f;
  static_cast<NiLinFloatKey*>(pkKeys)[1].m_fValue = 100.0f;
  NiFloatData* pkData = MAVO_NEW NiFloatData;
  pkData->ReplaceKeys(pkKeys, 2, K::KEY_LINEAR);
  return pkData;
}

// A path controller on a fresh node, its key time equal to the application
// time.
struct PathRig {
  explicit PathRig(const std::vector<PathKey>& kKeys, u16 usOptions = 0) {
    spController = MAVO_NEW NiPathController(LinearPath(kKeys), IdentityPercentages());
    // The options are added to the flags the constructor set, so the defaults stay on unless a
    // test clears one with SetOption.
    spController->SetFlags(u16(spController->GetFlags() | usOptions));
    // The key range matches the two percentage keys, so times such as -1 or 4 reach the path as
    // they are, even though they lie outside its own key times.
    spController->SetKeyRange(-100.0f, 100.0f);
    spController->SetTarget(spNode);
  }
  // The default initializer runs before the constructor body, so the node already exists when
  // SetTarget receives it.
  NiRefPtr<NiNode> spNode = MAVO_NEW NiNode;
  NiRefPtr<NiPathController> spController;
};

void ExpectNear(const NiPoint3& kActual, const NiPoint3& kExpected, float fTolerance = 1e-5f) {
  EXPECT_NEAR(kActual.x, kExpected.x, fTolerance);
  EXPECT_NEAR(kActual.y, kExpected.y, fTolerance);
  EXPECT_NEAR(kActual.z, kExpected.z, fTolerance);
}

// Both segments have length 1 but last 1 and 2 units of time, so the two ways of reading a
// percentage disagree: 0.5 by key time is the middle of the first segment, while 0.5 by arc length
// is the corner.
const std::vector<PathKey> kCorner = {{0.0f, {0, 0, 0}}, {1.0f, {1, 0, 0}}, {3.0f, {1, 1, 0}}};

TEST_F(NiPathControllerTest, PercentagesFindTheirSegment) {
  const float fNaN = std::nanf("");
  // The uiKey field is the index of the key that starts the segment, and fU is the fraction within
  // it. By key time, 2.5 gives (2.5 - 1) / (3 - 1) = 0.75 in segment 1. By arc length, 0.25 of the
  // total 2 is 0.5, half of segment 0. The corner is reported differently in the two modes: as the
  // start of segment 1 by key time, and as the end of segment 0 by arc length. Values outside the
  // path stop at its ends, and NaN or a path of no length gives the start.
  const struct {
    const char* pcCase;
    std::vector<PathKey> kKeys;
    u16 usOptions;
    float fPct;
    u32 uiKey;
    float fU;
    NiPoint3 kPos;
  } akCases[] = {
      {"below the first key time", kCorner, 0, -1.0f, 0, 0.0f, {0, 0, 0}},
      {"above the last key time", kCorner, 0, 4.0f, 1, 1.0f, {1, 1, 0}},
      {"exactly a key time", kCorner, 0, 1.0f, 1, 0.0f, {1, 0, 0}},
      {"inside a segment", kCorner, 0, 2.5f, 1, 0.75f, {1, 0.75f, 0}},
      {"not a number", kCorner, 0, fNaN, 0, 0.0f, {0, 0, 0}},
      {"constant speed, half way", kCorner, P::kConstantSpeedMask, 0.5f, 0, 1.0f, {1, 0, 0}},
      {"constant speed, at 0", kCorner, P::kConstantSpeedMask, 0.0f, 0, 0.0f, {0, 0, 0}},
      {"constant speed, below 0", kCorner, P::kConstantSpeedMask, -0.5f, 0, 0.0f, {0, 0, 0}},
      {"constant speed, at 1", kCorner, P::kConstantSpeedMask, 1.0f, 1, 1.0f, {1, 1, 0}},
      {"constant speed, above 1", kCorner, P::kConstantSpeedMask, 1.5f, 1, 1.0f, {1, 1, 0}},
      {"constant speed, a quarter", kCorner, P::kConstantSpeedMask, 0.25f, 0, 0.5f, {0.5f, 0, 0}},
      {"constant speed, not a number", kCorner, P::kConstantSpeedMask, fNaN, 0, 0.0f, {0, 0, 0}},
      {"one key", {{1.0f, {3, 4, 5}}}, 0, 2.0f, 0, 0.0f, {3, 4, 5}},
      {"two equal keys at constant speed",
       {{0.0f, {2, 2, 2}}, {1.0f, {2, 2, 2}}},
       P::kConstantSpeedMask,
       0.5f,
       0,
       0.0f,
       {2, 2, 2}},
  };
  for (const auto& c : akCases) {
    SCOPED_TRACE(c.pcCase);
    PathRig kRig(c.kKeys, c.usOptions);
    // No case expects 99 or -1, so an output that FindSegment leaves unwritten fails the checks.
    u32 uiKey = 99;
    float fU = -1.0f;
    kRig.spController->FindSegment(c.fPct, uiKey, fU);
    EXPECT_EQ(uiKey, c.uiKey);
    EXPECT_NEAR(fU, c.fU, 1e-4f);
    // The same percentage through an update puts the target there.
    kRig.spController->Update(c.fPct);
    // With a NaN percentage the update still runs, but the resulting position is not compared.
    if (!std::isnan(c.fPct)) ExpectNear(kRig.spNode->GetTranslate(), c.kPos, 1e-4f);
  }
}

TEST_F(NiPathControllerTest, SearchWalksOnFromTheCachedSegmentAndWraps) {
  PathRig kRig({{0.0f, {0, 0, 0}}, {1.0f, {1, 0, 0}}, {2.0f, {2, 0, 0}}, {3.0f, {3, 0, 0}}});
  // One controller answers all five in turn, so the search has to go forward and back from
  // wherever the last call left it: segments 2, 0, 1, 2, 0.
  for (float fPct : {2.5f, 0.5f, 1.5f, 2.0f, 0.25f}) {
    u32 uiKey = 99;
    float fU = -1.0f;
    kRig.spController->FindSegment(fPct, uiKey, fU);
    // The keys sit at times 0, 1, 2 and 3, so the whole part of the percentage is the segment and
    // the rest is the fraction: 2.5 gives key 2 and 0.5, and 2.0 gives key 2 and 0.
    EXPECT_EQ(uiKey, u32(fPct)) << fPct;
    EXPECT_FLOAT_EQ(fU, fPct - float(uiKey)) << fPct;
  }
}

TEST_F(NiPathControllerTest, TheLengthTableHoldsTheArcLengthToEachKey) {
  PathRig kRig(kCorner);
  EXPECT_FLOAT_EQ(kRig.spController->ComputePathLength(), 2.0f);
  // This has to stop the test, because the next line reads through the pointer.
  ASSERT_NE(kRig.spController->GetLengths(), nullptr);
  EXPECT_FLOAT_EQ(kRig.spController->GetLengths()[1], 1.0f);
  EXPECT_FLOAT_EQ(kRig.spController->SegmentLength(1, 0.5f), 0.5f);
}

TEST_F(NiPathControllerTest, FollowClearNeverWritesTheRotation) {
  PathRig kRig(kCorner);
  // A turn other than the identity makes any write to the rotation visible, whether it resets the
  // matrix or aims it along the path.
  NiMatrix3 kTurned;
  kTurned.MakeZRotation(0.7f);
  kRig.spNode->SetRotate(kTurned);
  for (float fTime : {0.0f, 0.5f, 2.0f}) kRig.spController->Update(fTime);
  EXPECT_EQ(kRig.spNode->GetRotate(), kTurned);
  // The last update was at time 2, which is (2 - 1) / (3 - 1) = 0.5 of the second segment. It
  // shows that the controller was moving the node while leaving its rotation alone.
  ExpectNear(kRig.spNode->GetTranslate(), NiPoint3(1, 0.5f, 0));
}

TEST_F(NiPathControllerTest, RotationWithoutTangentOrPathLength) {
  NiMatrix3 kTurned;
  kTurned.MakeZRotation(0.7f);
  // One key: the identity. Two keys in one place: no tangent, the rotation
  // stays as it was.
  PathRig kOne({{0.0f, {3, 4, 5}}}, P::kFollowMask);
  // Both nodes start out turned, which tells a rotation reset to the identity from one left
  // untouched.
  kOne.spNode->SetRotate(kTurned);
  kOne.spController->Update(0.5f);
  EXPECT_EQ(kOne.spNode->GetRotate(), NiMatrix3::kIdentity);
  PathRig kStill({{0.0f, {2, 2, 2}}, {1.0f, {2, 2, 2}}}, P::kFollowMask);
  kStill.spNode->SetRotate(kTurned);
  kStill.spController->Update(0.5f);
  EXPECT_EQ(kStill.spNode->GetRotate(), kTurned);
  // A missing tangent stops only the rotation; the position is still written.
  ExpectNear(kStill.spNode->GetTranslate(), NiPoint3(2, 2, 2));
}

// The curve frame's second column is minus the blended normal.
NiPoint3 CurveNormal(PathRig& kRig, u32 uiKey, float fU) {
  NiMatrix3 kRotate;
  // EXPECT_TRUE is used because the ASSERT macros return without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(kRig.spController->ComputeRotation(uiKey, fU, kRotate));
  return -kRotate.GetColumn(1);
}

// The point must not be zero, since its length is a divisor.
NiPoint3 Unit(const NiPoint3& kPoint) { return kPoint * (1.0f / kPoint.Length()); }

TEST_F(NiPathControllerTest, NormalsBlendNearTheKeys) {
  // Straight segments: the first's normal is (0, -1, 0), the second's
  // (1, 0, 0).
  const NiPoint3 kFirst(0, -1, 0);
  const NiPoint3 kSecond(1, 0, 0);
  // A smoothing of 0.2 blends the last and first 0.2 of each segment with its neighbour. The
  // neighbour's weight falls evenly from 0.5 at the key to 0 at the inner edge: at 0.9 the key is
  // 0.1 away, so the weight is 0.5 * (1 - 0.1 / 0.2) = 0.25. The sum is then brought back to unit
  // length. The ends of an open path have no neighbour and keep their own normal, while on a
  // closed path the first and last segments are neighbours.
  const struct {
    const char* pcCase;
    bool bClosed;
    float fSmoothing;
    u32 uiKey;
    float fU;
    NiPoint3 kNormal;
  } akCases[] = {
      {"no smoothing", false, 0.0f, 0, 0.9f, kFirst},
      {"end zone, neighbour weighs 0.25", false, 0.2f, 0, 0.9f, Unit(kFirst * 0.75f + kSecond * 0.25f)},
      {"start zone, neighbour weighs 0.25", false, 0.2f, 1, 0.1f, Unit(kSecond * 0.75f + kFirst * 0.25f)},
      {"at the key, equal weights", false, 0.2f, 0, 1.0f, Unit(kFirst + kSecond)},
      {"inner edge of the zone", false, 0.2f, 0, 0.8f, kFirst},
      {"open path, last key", false, 0.2f, 1, 0.9f, kSecond},
      {"open path, first key", false, 0.2f, 0, 0.1f, kFirst},
      {"closed path, last key", true, 0.2f, 1, 0.9f, Unit(kSecond * 0.75f + kFirst * 0.25f)},
      {"closed path, first key", true, 0.2f, 0, 0.1f, Unit(kFirst * 0.75f + kSecond * 0.25f)},
  };
  for (const auto& c : akCases) {
    SCOPED_TRACE(c.pcCase);
    PathRig kRig(kCorner, P::kCurveFrameMask);
    kRig.spController->SetOption(P::kOpenPathMask, !c.bClosed);
    kRig.spController->SetSmoothing(c.fSmoothing);
    ExpectNear(CurveNormal(kRig, c.uiKey, c.fU), c.kNormal);
  }
}

TEST_F(NiPathControllerTest, UprightFrameKeepsTheSideAxisLevel) {
  // Without the curve frame option the rotation takes the upright form, and ComputeRotation can be
  // called directly even though following is off.
  PathRig kRig({{0.0f, {0, 0, 0}}, {1.0f, {1, 2, 3}}});
  NiMatrix3 kRotate;
  ASSERT_TRUE(kRig.spController->ComputeRotation(0, 0.5f, kRotate));
  // This entry is the z part of column 1, the side axis; 0 means it stays horizontal although the
  // path climbs.
  EXPECT_FLOAT_EQ(kRotate.GetEntry(2, 1), 0.0f);
  ExpectNear(kRotate.GetColumn(0), Unit(NiPoint3(1, 2, 3)));
  // Column 2 as the cross product of the other two shows that the frame is right-handed, so it is
  // a rotation and not a mirror image.
  ExpectNear(kRotate.GetColumn(2), kRotate.GetColumn(0).Cross(kRotate.GetColumn(1)));
}

// A Bezier segment that bends in the xy plane.
NiPosData* BentPath() {
  // The curve leaves the origin along x and arrives at (2, 2, 0) along y, so its direction turns
  // all the way and the curve frame has a normal to work from. Prepare has to come after the
  // tangents and positions are set, because it derives the segment's coefficients from them.
  NiTestKeys kKeys(K::CONTENT_POSITION, K::KEY_BEZIER, 2);
  kKeys.At<NiBezPosKey>(0).m_kOutTan = NiPoint3(3, 0, 0);
  kKeys.At<NiBezPosKey>(1).m_fTime = 1.0f;
  kKeys.At<NiBezPosKey>(1).m_kPos = NiPoint3(2, 2, 0);
  kKeys.At<NiBezPosKey>(1).m_kInTan = NiPoint3(0, 3, 0);
  kKeys.Prepare();
  NiPosData* pkData = MAVO_NEW NiPosData;
  pkData->ReplaceKeys(kKeys.Release(), 2, K::KEY_BEZIER);
  return pkData;
}

TEST_F(NiPathControllerTest, BankTurnsByTheSameAngleOnStraightAndCurvedSegments) {
  float afSine[2] = {};
  for (int iCurved = 0; iCurved < 2; ++iCurved) {
    PathRig kRig({{0.0f, {0, 0, 0}}, {1.0f, {1, 2, 0}}}, P::kCurveFrameMask);
    // The second pass swaps the straight path for the bent one in an otherwise identical rig.
    if (iCurved != 0) kRig.spController->SetPathData(BentPath());
    NiMatrix3 kPlain;
    NiMatrix3 kBanked;
    // The plain frame is taken before banking is switched on and serves as the reference for the
    // angle.
    ASSERT_TRUE(kRig.spController->ComputeRotation(0, 0.4f, kPlain));
    kRig.spController->SetOption(P::kBankMask, true);
    kRig.spController->SetMaxBankAngle(0.3f);
    kRig.spController->SetBankDir(-1);
    ASSERT_TRUE(kRig.spController->ComputeRotation(0, 0.4f, kBanked));
    const NiPoint3 kTangent = kPlain.GetColumn(0);
    ExpectNear(kBanked.GetColumn(0), kTangent);
    const NiPoint3 kA = kPlain.GetColumn(1);
    const NiPoint3 kB = kBanked.GetColumn(1);
    EXPECT_NEAR(kA.Dot(kB), std::cos(0.3f), 1e-5f) << iCurved;
    // The dot product gives only the size of the angle. The cross product measured along the
    // tangent also carries its sign, so the final comparison fails if one segment banks left and
    // the other right.
    afSine[iCurved] = kA.Cross(kB).Dot(kTangent);
    EXPECT_NEAR(std::fabs(afSine[iCurved]), std::sin(0.3f), 1e-5f) << iCurved;
  }
  EXPECT_NEAR(afSine[0], afSine[1], 1e-5f);
}

TEST_F(NiPathControllerTest, FlipThenFollowAxis) {
  // The single key only serves to build the rig; the bent path replaces it at once.
  PathRig kRig({{0.0f, {0, 0, 0}}}, P::kCurveFrameMask);
  kRig.spController->SetPathData(BentPath());
  NiMatrix3 kPlain;
  ASSERT_TRUE(kRig.spController->ComputeRotation(0, 0.3f, kPlain));
  // Flipping negates columns 0 and 1, and a follow axis of 1 or 2 moves the tangent to that column
  // and puts the negated old column in place 0. Every row therefore remains a proper rotation.
  // Axis 7 names no column and leaves the frame as it is.
  const struct {
    bool bFlip;
    s16 sAxis;
    NiPoint3 kCol0, kCol1, kCol2;
  } akCases[] = {
      {true, 1, kPlain.GetColumn(1), -kPlain.GetColumn(0), kPlain.GetColumn(2)},
      {false, 1, -kPlain.GetColumn(1), kPlain.GetColumn(0), kPlain.GetColumn(2)},
      {false, 2, -kPlain.GetColumn(2), kPlain.GetColumn(1), kPlain.GetColumn(0)},
      {false, 7, kPlain.GetColumn(0), kPlain.GetColumn(1), kPlain.GetColumn(2)},
  };
  for (const auto& c : akCases) {
    SCOPED_TRACE(c.sAxis);
    // The option is set or cleared in every case, so the shared rig carries no flip over from the
    // case before.
    kRig.spController->SetOption(P::kFlipMask, c.bFlip);
    kRig.spController->SetFollowAxis(c.sAxis);
    NiMatrix3 kRotate;
    ASSERT_TRUE(kRig.spController->ComputeRotation(0, 0.3f, kRotate));
    ExpectNear(kRotate.GetColumn(0), c.kCol0);
    ExpectNear(kRotate.GetColumn(1), c.kCol1);
    ExpectNear(kRotate.GetColumn(2), c.kCol2);
  }
}

TEST_F(NiPathControllerTest, ConstantSpeedOnACurveMatchesTheArcLength) {
  PathRig kRig({{0.0f, {0, 0, 0}}}, P::kConstantSpeedMask);
  kRig.spController->SetPathData(BentPath());
  const float fTotal = kRig.spController->ComputePathLength();
  u32 uiKey = 0;
  float fU = 0.0f;
  kRig.spController->FindSegment(0.3f, uiKey, fU);
  // The path has one segment, so the length from its start to fU should be 0.3 of the whole. The
  // arc length of a cubic has no general closed form, hence the wider tolerance.
  EXPECT_NEAR(kRig.spController->SegmentLength(0, fU), 0.3f * fTotal, 2e-4f);
}

TEST_F(NiPathControllerTest, RecordRoundTripAndClone) {
  PathRig kRig(kCorner, P::kConstantSpeedMask | P::kFollowMask | P::kBankMask | P::kCurveFrameMask);
  kRig.spController->SetBankDir(-1);
  kRig.spController->SetMaxBankAngle(0.25f);
  kRig.spController->SetSmoothing(0.1f);
  kRig.spController->SetFollowAxis(2);
  EXPECT_EQ(NiPathController().GetFlags(), 0x003C);
  // Loading rebuilds the table and clears the stale bit: saved fresh, the
  // flag word comes back as it went.
  kRig.spController->RefreshPathLength();

  const std::vector<u8> kFile = NiSaveAlone(kRig.spController);
  NiRefPtr<NiObject> spLoaded = NiLoadAlone(kFile);
  ASSERT_NE(spLoaded, nullptr);
  NiPathController* pkLoaded = NiKindCast<NiPathController>(spLoaded);
  ASSERT_NE(pkLoaded, nullptr);
  // Saving the loaded controller again must give the same bytes, which catches a field that is
  // read wrongly or dropped without naming each one.
  EXPECT_EQ(NiSaveAlone(pkLoaded), kFile);
  // Loading built the length table for constant speed.
  EXPECT_FLOAT_EQ(pkLoaded->GetTotalLength(), 2.0f);
  EXPECT_FALSE(pkLoaded->GetOption(P::kLengthStaleMask));
  EXPECT_EQ(pkLoaded->GetSmoothing(), 0.1f);
  EXPECT_EQ(pkLoaded->GetFollowAxis(), 2);
  EXPECT_EQ(pkLoaded->GetBankDir(), -1);

  NiRefPtr<NiObject> spClone = pkLoaded->NewClone();
  NiPathController* pkClone = NiKindCast<NiPathController>(spClone);
  ASSERT_NE(pkClone, nullptr);
  // The clone points to the same path and percentage data as its source instead of holding copies.
  EXPECT_EQ(pkClone->GetPathData(), pkLoaded->GetPathData());
  EXPECT_EQ(pkClone->GetPctData(), pkLoaded->GetPctData());
  EXPECT_TRUE(pkClone->Equals(pkLoaded));
  EXPECT_FALSE(pkClone->GetOption(P::kLengthStaleMask));
  // Changing one setting on the clone must be enough for Equals to tell the two apart.
  pkClone->SetSmoothing(0.2f);
  EXPECT_FALSE(pkClone->Equals(pkLoaded));
}

}  // namespace
