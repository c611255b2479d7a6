// Sequence playback with the states set by hand: playing at an offset,
// controller priorities, pose-to-pose blends with a captured source,
// deactivation, morph time alignment and root motion across loops.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "NiAnimation/NiKeyframeManager.h"
#include "NiAnimation/NiSequence.h"
#include "NiKeyTestSupport.h"
#include "NiMain/NiNode.h"
#include "NiSequenceTestSupport.h"

namespace {

// Drives sequences through a keyframe manager on a scene of two nodes and checks the child's
// transform after each update. Stage builds the scene, and its Add registers a sequence and puts
// it straight into the wanted state. From there the manager's Update evaluates the sequences,
// moves them between states and writes the result to the shared child. Timed blends need their
// blend time and pending flag set before the first update, because that update captures the
// starting pose. Pose blending and morph time are also tested directly on sequences, without a
// manager.
class NiSequencePlaybackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { NiRegisterAnimationTestClasses(); }
};

// A manager on a root node with one child; sequences attach their
// controllers to the child by hand.
struct Stage {
  // The nodes are created by their member initialisers, which run before this body, so both exist
  // when they are linked here. The name must match the one Add gives to AddController.
  Stage() {
    spChild->SetName("child");
    spRoot->AddChild(spChild);
    pkManager = MAVO_NEW NiKeyframeManager;
    pkManager->SetTarget(spRoot);
  }
  // The controller is attached by hand and switched off, so that it acts only when the manager
  // evaluates its sequence. The state is set last, once the sequence is registered, in place of a
  // regular activation.
  NiSequence* Add(const char* pcName, NiKeyframeController* pkController, s32 iState) {
    NiSequence* pkSequence = MAVO_NEW NiSequence(pcName);
    pkSequence->AddController("child", pkController);
    pkController->SetTarget(spChild);
    pkController->SetActive(false);
    // A non-fatal check, since GoogleTest's fatal ones cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(pkManager->AddSequence(pkSequence, true));
    pkSequence->SetState(iState);
    return pkSequence;
  }
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  NiRefPtr<NiNode> spChild = MAVO_NEW NiNode;
  NiKeyframeManager* pkManager = nullptr;
};

// The controller moves x by one unit per second, so x reads as the key time: 3 s plus the offset
// of 2 s gives 5.
TEST_F(NiSequencePlaybackTest, PlayingAddsTheTimeOffset) {
  Stage k;
  NiSequence* pkSequence = k.Add("walk", NiMoveController(0, {0, 0, 0}, 10, {10, 0, 0}), NiSequence::ACTIVE);
  pkSequence->SetTimeOffset(2.0f);
  k.pkManager->Update(3.0f);
  EXPECT_FLOAT_EQ(k.spChild->GetTranslate().x, 5.0f);
  // The controller is inactive again between updates.
  EXPECT_FALSE(pkSequence->GetController(0)->GetActive());
}

// Each controller holds a constant position, 1 or 2, so a mix would show as a value in between.
// The lower priority is added second, so a rule by which the last writer wins would give 2 and
// fail.
TEST_F(NiSequencePlaybackTest, OnlyTheHighestPriorityMovesAnObject) {
  Stage k;
  NiKeyframeController* pkHigh = NiMoveController(0, {1, 0, 0}, 1, {1, 0, 0});
  NiKeyframeController* pkLow = NiMoveController(0, {2, 0, 0}, 1, {2, 0, 0});
  pkHigh->SetPriority(1);
  pkLow->SetPriority(0);
  k.Add("high", pkHigh, NiSequence::ACTIVE);
  k.Add("low", pkLow, NiSequence::ACTIVE);
  k.pkManager->Update(0.5f);
  EXPECT_EQ(k.spChild->GetTranslate(), NiPoint3(1, 0, 0));
}

TEST_F(NiSequencePlaybackTest, BlendFromTheCapturedPoseThenPlay) {
  Stage k;
  NiSequence* pkSequence = k.Add("walk", NiMoveController(0, {10, 0, 0}, 5, {10, 0, 0}), NiSequence::BLEND_THEN_PLAY);
  pkSequence->SetBlendPending(true);
  pkSequence->SetBlendTime(1.5f);
  k.spChild->SetTranslate(NiPoint3(0, 0, 0));

  k.pkManager->Update(1.0f);
  // The first update creates this sequence to hold the captured pose, so it can be looked up only
  // afterwards. Its blend time is the start of the blend, while the playing sequence's own is the
  // end.
  NiSequence* pkSource = k.pkManager->GetSequence("TempBlendSource");
  ASSERT_NE(pkSource, nullptr);
  EXPECT_EQ(pkSource->GetState(), NiSequence::BLEND_SOURCE);
  EXPECT_EQ(pkSource->GetBlendTime(), 1.0f);
  EXPECT_EQ(pkSequence->GetPartner(), pkSource);
  // Cleared by the capture; left set, it would ask for another capture at the next update and
  // start the blend over.
  EXPECT_FALSE(pkSequence->GetBlendPending());
  EXPECT_EQ(k.spChild->GetTranslate(), NiPoint3(0, 0, 0));

  k.pkManager->Update(1.25f);
  EXPECT_FLOAT_EQ(k.spChild->GetTranslate().x, 5.0f);

  k.pkManager->Update(1.75f);
  EXPECT_EQ(pkSequence->GetState(), NiSequence::ACTIVE);
  EXPECT_EQ(pkSource->GetState(), NiSequence::INACTIVE);
  EXPECT_EQ(k.spChild->GetTranslate(), NiPoint3(10, 0, 0));
}

TEST_F(NiSequencePlaybackTest, BlendThenStopDeactivatesAndAdvancesTheOffset) {
  Stage k;
  NiSequence* pkSequence = k.Add("walk", NiMoveController(0, {0, 0, 0}, 4, {4, 0, 0}), NiSequence::BLEND_THEN_STOP);
  pkSequence->SetBlendPending(true);
  pkSequence->SetBlendTime(1.5f);
  pkSequence->SetTimeOffset(0.25f);
  k.pkManager->Update(1.0f);
  const NiKeyframeController* pkRoot = pkSequence->GetController(0);
  // Worked out before the next update, because that one deactivates the sequence and replaces the
  // offset used here.
  const float fExpected = (0.25f + pkRoot->GetAccumulatedTime() / pkRoot->GetFrequency()) - pkRoot->GetLastTime();
  // 2.0 lies past the blend time of 1.5, so this update ends the blend and deactivates the
  // sequence, which also detaches its controller from the child.
  k.pkManager->Update(2.0f);
  EXPECT_EQ(pkSequence->GetState(), NiSequence::INACTIVE);
  EXPECT_EQ(k.pkManager->GetSequence("TempBlendSource")->GetState(), NiSequence::INACTIVE);
  EXPECT_FLOAT_EQ(pkSequence->GetTimeOffset(), fExpected);
  EXPECT_EQ(pkRoot->GetTarget(), nullptr);
  EXPECT_EQ(k.spChild->GetControllers(), nullptr);
  // Deactivating again does nothing.
  EXPECT_FALSE(pkSequence->Deactivate(false));
}

// From 170 to -170 degrees the short way is 20 degrees through the half turn, so halfway is 180;
// averaging the plain numbers would give 0. In the last row the scale is 0.5 x -3 + 0.5 x 1 = -1,
// and its absolute value is taken after the sum, giving 1.
TEST_F(NiSequencePlaybackTest, PoseBlendsTakeTheShorterArcAndAbsoluteScale) {
  const struct {
    const char* pcCase;
    float fFromAngle, fToAngle, fFromScale, fToScale, fWeight;
    float fAngle, fScale;
  } akCases[] = {
      {"shorter arc across the half turn", 170.0f, -170.0f, 1.0f, 1.0f, 0.5f, 180.0f, 1.0f},
      {"plain", 0.0f, 90.0f, 1.0f, 3.0f, 0.5f, 45.0f, 2.0f},
      {"negative weighted scale", 0.0f, 0.0f, -3.0f, 1.0f, 0.5f, 0.0f, 1.0f},
  };
  for (const auto& c : akCases) {
    SCOPED_TRACE(c.pcCase);
    NiRefPtr<NiNode> spObject = MAVO_NEW NiNode;
    NiKeyframeController* pkController = MAVO_NEW NiKeyframeController;
    pkController->SetTarget(spObject);
    NiRefPtr<NiSequence> spFrom = MAVO_NEW NiSequence("from");
    NiRefPtr<NiSequence> spTo = MAVO_NEW NiSequence("to");
    // Both sequences share one controller and so one object. CapturePose records the object as it
    // stands at that moment, which is why each pose is set just before its capture.
    spFrom->AddController("o", pkController);
    spTo->AddController("o", pkController);
    NiMatrix3 kRotate;
    kRotate.MakeZRotation(c.fFromAngle * kNiPi / 180.0f);
    spObject->SetRotate(kRotate);
    spObject->SetScale(c.fFromScale);
    spFrom->CapturePose();
    kRotate.MakeZRotation(c.fToAngle * kNiPi / 180.0f);
    spObject->SetRotate(kRotate);
    spObject->SetScale(c.fToScale);
    spTo->CapturePose();
    spTo->SetPartner(spFrom);
    spTo->ApplyBlend(c.fWeight);
    NiMatrix3 kExpected;
    kExpected.MakeZRotation(c.fAngle * kNiPi / 180.0f);
    for (int r = 0; r < 3; ++r) {
      // Matrices are compared instead of angles, since 180 and -180 degrees are the same rotation.
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(spObject->GetRotate().GetEntry(r, j), kExpected.GetEntry(r, j), 1e-3f);
    }
    EXPECT_FLOAT_EQ(spObject->GetScale(), c.fScale);
  }
}

// The time keeps its relative place between matching morph keys. Partner time 0.5 is halfway from
// a at 0 to b at 1, so it maps to halfway from 0 to 0.5, which is 0.25. After the last morph key
// the end of the key range closes the span: 1.5 is halfway from 1 to 2 and maps to 0.75. The key
// named "other" is ignored.
TEST_F(NiSequencePlaybackTest, MorphTimeAlignsEquallyNamedMorphKeys) {
  NiRefPtr<NiSequence> spPartner = MAVO_NEW NiSequence("partner");
  NiKeyframeController* pkPartnerRoot = MAVO_NEW NiKeyframeController;
  // The root controller's range supplies the end time for the span after the last morph key.
  pkPartnerRoot->SetKeyRange(0.0f, 2.0f);
  spPartner->AddController("o", pkPartnerRoot);
  spPartner->SetTextKeys(NiMakeTextKeys({{0.0f, "morph:a"}, {0.5f, "other"}, {1.0f, "morph:b"}}));
  NiRefPtr<NiSequence> spOwn = MAVO_NEW NiSequence("own");
  NiKeyframeController* pkOwnRoot = MAVO_NEW NiKeyframeController;
  pkOwnRoot->SetKeyRange(0.0f, 1.0f);
  spOwn->AddController("o", pkOwnRoot);
  spOwn->SetTextKeys(NiMakeTextKeys({{0.0f, "morph:a"}, {0.5f, "morph:b"}}));
  const struct {
    float fPartner;
    float fOwn;
  } akCases[] = {{0.5f, 0.25f}, {1.5f, 0.75f}, {1.0f, 0.5f}};
  for (const auto& c : akCases) EXPECT_FLOAT_EQ(spOwn->MorphTime(spPartner, c.fPartner), c.fOwn) << c.fPartner;

  // Without morph keys the partner's time stays; two keys at one time give
  // the first.
  spPartner->SetTextKeys(NiMakeTextKeys({{0.5f, "hit"}}));
  EXPECT_FLOAT_EQ(spOwn->MorphTime(spPartner, 1.5f), 1.5f);
  spPartner->SetTextKeys(NiMakeTextKeys({{1.0f, "morph:a"}, {1.0f, "morph:b"}}));
  // The two keys enclose a span of zero length, where a plain division would give no finite
  // number.
  EXPECT_TRUE(std::isfinite(spOwn->MorphTime(spPartner, 1.0f)));
}

// One loop moves y by 1, and each finished loop adds that to the position, so y keeps growing with
// time instead of falling back to 0. At 2.1 s it is two loops plus 0.1.
TEST_F(NiSequencePlaybackTest, TheRootCarriesItsMotionAcrossLoops) {
  Stage k;
  NiKeyframeController* pkRoot = NiMoveController(0, {0, 0, 0}, 1, {0, 1, 0});
  pkRoot->SetCycleType(NiTimeController::LOOP);
  NiSequence* pkSequence = k.Add("walk", pkRoot, NiSequence::ACTIVE);
  pkSequence->SetAccumulateRoot(true);
  EXPECT_EQ(pkSequence->GetLoopTranslate(), NiPoint3(0, 1, 0));
  // Each step is shorter than one loop. The key time falls from 0.9 to 0.1 at 1.1 s and from 0.2
  // to 0.1 at 2.1 s, which makes the two loops counted below.
  const struct {
    float fTime;
    float fY;
  } akSteps[] = {{0.5f, 0.5f}, {0.9f, 0.9f}, {1.1f, 1.1f}, {1.2f, 1.2f}, {2.1f, 2.1f}};
  for (const auto& s : akSteps) {
    k.pkManager->Update(s.fTime);
    EXPECT_NEAR(k.spChild->GetTranslate().y, s.fY, 1e-5f) << s.fTime;
  }
  NiMatrix3 kRotate;
  NiPoint3 kTranslate;
  k.pkManager->GetAccumulatedTransform(kRotate, kTranslate);
  // Holds finished loops only; the 0.1 travelled within the current loop is not part of it.
  EXPECT_EQ(kTranslate, NiPoint3(0, 2, 0));
  EXPECT_EQ(pkSequence->GetSavedRootTranslate(), NiPoint3(0, 2, 0));
}

// The partner is inactive and still contributes, because the first sequence evaluates it for the
// blend. The sum weight is the partner's share: x = 0.75 x 1 and y = 0.25 x 4.
TEST_F(NiSequencePlaybackTest, SumAndMorphBlendTwoSequencesOnOneObject) {
  Stage k;
  NiSequence* pkA = k.Add("a", NiMoveController(0, {0, 0, 0}, 1, {2, 0, 0}), NiSequence::SUM);
  NiSequence* pkB = k.Add("b", NiMoveController(0, {0, 4, 0}, 1, {0, 4, 0}), NiSequence::INACTIVE);
  pkA->SetPartner(pkB);
  k.pkManager->SetSumWeight(0.25f);
  k.pkManager->Update(0.5f);
  // (1, 0, 0) three quarters, (0, 4, 0) one quarter.
  const NiPoint3 kSum = k.spChild->GetTranslate();
  EXPECT_FLOAT_EQ(kSum.x, 0.75f);
  EXPECT_FLOAT_EQ(kSum.y, 1.0f);

  // A morph from 1 to 3: before it this plays, after it the partner.
  pkA->SetState(NiSequence::MORPH);
  // The sequence's own blend time starts the morph and the partner's ends it. At 0.75 the morph
  // has not begun, so x is 2 x 0.75 = 1.5; at 3.5 it is over and the partner's y = 4 stands alone.
  pkA->SetBlendTime(1.0f);
  pkB->SetBlendTime(3.0f);
  k.pkManager->Update(0.75f);
  EXPECT_FLOAT_EQ(k.spChild->GetTranslate().x, 1.5f);
  k.pkManager->Update(3.5f);
  EXPECT_EQ(k.spChild->GetTranslate(), NiPoint3(0, 4, 0));
  // A span without length is over at once.
  pkB->SetBlendTime(1.0f);
  // Start and end are both 1 here, so the morph fraction would be 0 / 0; the partner's pose is
  // expected at once.
  k.pkManager->Update(1.0f);
  EXPECT_FLOAT_EQ(k.spChild->GetTranslate().y, 4.0f);
}

}  // namespace
