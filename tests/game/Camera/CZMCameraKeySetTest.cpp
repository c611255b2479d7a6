// Camera key sets read from script lines: the record types and strides of
// each key type, the extra values of curved position keys, and the lines
// that are refused (short lines, keytype after keys, keys out of order,
// unknown words).
#include <string>

#include "NiAnimation/NiBezPosKey.h"
#include "NiAnimation/NiTCBPosKey.h"
#include "NiAnimation/NiTCBRotKey.h"
#include "game/Camera/CZMCameraKeySet.h"
#include "tests/game/Camera/camera_test_support.h"

namespace {

using cameratest::CameraTest;

class KeySetTest : public CameraTest {
 protected:
  // Hides the base class's Read, hence the qualified call. The new set is taken as the last child
  // of top, so nothing else may be added there in between.
  CZMCameraKeySet* Read(const std::string& lines) {
    CameraTest::Read("class CZMCameraKeySet{ " + lines + " }");
    return static_cast<CZMCameraKeySet*>(top->Last());
  }
};

// An identity rotation reads the same by rows or by columns, so these tests do not depend on the
// order of the nine numbers.
const char* const kIdentityColumns = "1, 0, 0, 0, 1, 0, 0, 0, 1";

// Builds position, rotation, time and then the extras, 13 numbers before any extras. The extra
// text must bring its own leading comma, and the trailing space lets keys be joined directly.
std::string Key(const std::string& at, const std::string& time, const std::string& extra = "") {
  return "key " + at + ", " + kIdentityColumns + ", " + time + extra + " ";
}

TEST_F(KeySetTest, KeyLinesByTypeAndTheLinesRefused) {
  struct Row {
    const char* what;
    std::string lines;
    bool error;
    u32 keys;
    u32 positionType, rotationType;
    f32 duration;
  };
  // Types 1, 2 and 3 are linear, Bezier and TCB. A refused line leaves what was read before it:
  // after times 2 and 1, one key and a duration of 2 remain. The short Bezier line has its 13
  // numbers but lacks the six tangent values, so no key is stored although the type is already 2.
  // A refused keytype line leaves both types at 1, and the key after it is still read.
  const Row rows[] = {
      {"linear", Key("0, 0, 0", "0") + Key("1, 2, 3", "2"), false, 2, 1, 1, 2.0f},
      {"Bezier", "keytype bezkey, bezkey " + Key("0, 0, 0", "0", ", 1, 2, 3, 4, 5, 6"), false, 1, 2, 2, 0.0f},
      {"TCB", "keytype tcbkey, tcbkey " + Key("0, 0, 0", "1.5", ", 0.5, 0.25, -0.5"), false, 1, 3, 3, 1.5f},
      {"linear positions, TCB rotations", "keytype linkey, tcbkey " + Key("0, 0, 0", "0"), false, 1, 1, 3, 0.0f},
      {"a short line", Key("0, 0, 0", "0") + "key 1, 2, 3, 1, 0, 0 name \"after\"", true, 1, 1, 1, 0.0f},
      {"a short Bezier line", "keytype bezkey, linkey " + Key("0, 0, 0", "0") + " name \"after\"", true, 0, 2, 1, 0.0f},
      {"keytype after a key", Key("0, 0, 0", "1") + "keytype bezkey, bezkey", true, 1, 1, 1, 1.0f},
      {"a decreasing time", Key("0, 0, 0", "2") + Key("1, 0, 0", "1"), true, 1, 1, 1, 2.0f},
      {"an unknown word", "keytype foo, linkey " + Key("0, 0, 0", "0"), true, 1, 1, 1, 0.0f},
      {"a type out of range", "keytype 7, 1 " + Key("0, 0, 0", "0"), true, 1, 1, 1, 0.0f},
  };
  for (const Row& row : rows) {
    // Cleared for each row, so that an error is charged to the row that caused it.
    cameratest::ErrorLog.clear();
    CZMCameraKeySet* set = Read(row.lines);
    ASSERT_NE(set, nullptr) << row.what;
    EXPECT_EQ(!cameratest::ErrorLog.empty(), row.error) << row.what << ": " << Errors();
    EXPECT_EQ(set->positionCount, row.keys) << row.what;
    EXPECT_EQ(set->rotationCount, row.keys) << row.what;
    EXPECT_EQ(set->positionKeyType, row.positionType) << row.what;
    EXPECT_EQ(set->rotationKeyType, row.rotationType) << row.what;
    EXPECT_EQ(set->duration, row.duration) << row.what;
    // Indexed by key type; the leading 0 just fills the place of type 0, which no row expects.
    const u32 positionStrides[] = {0, 20, 68, 80};
    const u32 rotationStrides[] = {0, 24, 40, 68};
    for (u32 i = 0; i < set->positionCount; ++i) {
      // The stride is read from every key, not just the first, so the second record of the linear
      // row is checked as well.
      EXPECT_EQ(NiAnimationKey::GetKeyAt(set->positionKeys, i)->m_uiStride, positionStrides[row.positionType])
          << row.what;
      EXPECT_EQ(NiAnimationKey::GetKeyAt(set->rotationKeys, i)->m_uiStride, rotationStrides[row.rotationType])
          << row.what;
    }
    delete set;
  }
}

TEST_F(KeySetTest, CurvedKeysKeepTheirExtraValues) {
  CZMCameraKeySet* bezier = Read("keytype bezkey, bezkey " + Key("4, 5, 6", "0", ", 1, 2, 3, 7, 8, 9"));
  // The set holds its keys through a base pointer; this cast is valid because the keytype line
  // above chose Bezier positions.
  const auto* bezierKey = static_cast<const NiBezPosKey*>(bezier->positionKeys);
  EXPECT_EQ(bezierKey->m_kPos, NiPoint3(4.0f, 5.0f, 6.0f));
  EXPECT_EQ(bezierKey->m_kInTan, NiPoint3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(bezierKey->m_kOutTan, NiPoint3(7.0f, 8.0f, 9.0f));

  CZMCameraKeySet* tcb = Read("keytype tcbkey, tcbkey " + Key("0, 0, 0", "0", ", 0.5, 0.25, -0.5"));
  const auto* tcbKey = static_cast<const NiTCBPosKey*>(tcb->positionKeys);
  EXPECT_EQ(tcbKey->m_fTension, 0.5f);
  EXPECT_EQ(tcbKey->m_fContinuity, 0.25f);
  EXPECT_EQ(tcbKey->m_fBias, -0.5f);
  const auto* tcbRotation = static_cast<const NiTCBRotKey*>(tcb->rotationKeys);
  // The three extra numbers belong to the position key alone: the line gives tension 0.5, yet the
  // rotation key keeps 0. The identity columns become a quaternion with w = 1.
  EXPECT_EQ(tcbRotation->m_fTension, 0.0f);
  EXPECT_EQ(tcbRotation->m_kQuat.w, 1.0f);
  EXPECT_TRUE(cameratest::ErrorLog.empty()) << Errors();
}

TEST_F(KeySetTest, ASingleKeyHoldsAtEveryTimeAndNoKeysGiveNothing) {
  CZMCameraKeySet* set = Read(Key("3, 4, 5", "1"));
  // The one key is at time 1, so the times cover before, on and after it; there is no second key
  // to blend with.
  for (f32 time : {0.0f, 1.0f, 7.5f}) EXPECT_EQ(set->PositionAt(time), NiPoint3(3.0f, 4.0f, 5.0f)) << time;
  CZMCameraKeySet* empty = Read("");
  // An empty set has no key to read and answers the zero point.
  EXPECT_EQ(empty->PositionAt(1.0f), NiPoint3(0.0f, 0.0f, 0.0f));
}

}  // namespace
