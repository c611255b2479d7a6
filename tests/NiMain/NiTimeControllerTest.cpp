/*
 * Checks how a time controller turns application time into key time, applies it, and is tied to
 * its target. ScaleTime applies frequency and phase and folds the result into the key range;
 * Update applies it when the controller is active, has a target and the key time has changed. A
 * target's chain holds references to its controllers, while the pointer back to the target holds
 * none, so moving and destroying targets get tests of their own. NiTestController counts what was
 * applied and keeps the last time, which is how the tests see whether Update did anything.
 */
#include "NiMain/NiTimeController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/NiMain/NiTestObjects.h"

namespace {

using TC = NiTimeController;

class NiTimeControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { NiRegisterTestLoaders(); }

  static NiRefPtr<NiTestController> Make(TC::AnimType anim, u16 cycle, f32 lo, f32 hi, f32 frequency = 1.0f,
                                         f32 phase = 0.0f) {
    NiRefPtr<NiTestController> c = MAVO_NEW NiTestController;
    c->SetAnimType(anim);
    c->SetCycleType(cycle);
    c->SetKeyRange(lo, hi);
    c->SetFrequency(frequency);
    c->SetPhase(phase);
    return c;
  }
};

TEST_F(NiTimeControllerTest, ANewControllerIsActiveClampedAppTime) {
  NiRefPtr<NiTestController> c = MAVO_NEW NiTestController;
  EXPECT_EQ(c->GetFlags(), 0x000C);
  EXPECT_EQ(c->GetAnimType(), TC::APP_TIME);
  EXPECT_EQ(c->GetCycleType(), TC::CLAMP);
  EXPECT_TRUE(c->GetActive());
  EXPECT_EQ(c->GetFrequency(), 1.0f);
  EXPECT_EQ(c->GetLastTime(), TC::kUnset);
  EXPECT_TRUE(c->GetComputesScaledTime());
}

// Each row scales a sequence of application times on a fresh controller.
TEST_F(NiTimeControllerTest, ScalingTable) {
  // Each row folds into the key range lo to hi. In reverse over 0 to 2, 2.5 runs back from the
  // high end to 1.5, and 4.75 is 0.75 into the next forward run. With the negative phase, 0.5 - 1
  // = -0.5 wraps over the length 2 to 1.5 and is added to the low key 1, giving 2.5. At double
  // speed, (5.5 - 3) * 2 = 5 wraps over 4 to 1.
  struct Case {
    const char* what;
    TC::AnimType anim;
    u16 cycle;
    f32 lo, hi, frequency, phase;
    std::vector<f32> times, expected;
  } cases[] = {
      {"loop", TC::APP_TIME, TC::LOOP, 0, 2, 1, 0, {0.5f, 2.5f, 4.75f}, {0.5f, 0.5f, 0.75f}},
      {"reverse", TC::APP_TIME, TC::REVERSE, 0, 2, 1, 0, {0.5f, 2.5f, 4.75f}, {0.5f, 1.5f, 0.75f}},
      {"clamp", TC::APP_TIME, TC::CLAMP, 0, 2, 1, 0, {0.5f, 2.5f, 4.75f}, {0.5f, 2.0f, 2.0f}},
      {"frequency 2", TC::APP_TIME, TC::CLAMP, 0, 10, 2, 0, {1.0f, 2.5f}, {2.0f, 5.0f}},
      {"negative phase", TC::APP_TIME, TC::LOOP, 1, 3, 1, -1, {0.5f}, {2.5f}},
      {"empty range, loop", TC::APP_TIME, TC::LOOP, 1, 1, 1, 0, {0.3f, 7.0f}, {1.0f, 1.0f}},
      {"empty range, reverse", TC::APP_TIME, TC::REVERSE, 1, 1, 1, 0, {0.3f, 7.0f}, {1.0f, 1.0f}},
      {"app init starts at the phase",
       TC::APP_INIT,
       TC::CLAMP,
       0,
       10,
       1,
       0.25f,
       {5.0f, 6.0f, 8.0f},
       {0.25f, 1.25f, 3.25f}},
      {"app init phase clamped", TC::APP_INIT, TC::CLAMP, 1, 10, 1, 0, {5.0f, 7.0f}, {1.0f, 2.0f}},
      {"app init at double speed", TC::APP_INIT, TC::LOOP, 0, 4, 2, 0, {3.0f, 4.0f, 5.5f}, {0.0f, 2.0f, 1.0f}},
      {"cycle type 3 folds like clamp", TC::APP_TIME, 3, 0, 2, 1, 0, {0.5f, 9.0f}, {0.5f, 2.0f}},
  };
  for (const Case& c : cases) {
    NiRefPtr<NiTestController> controller = Make(c.anim, c.cycle, c.lo, c.hi, c.frequency, c.phase);
    // APP_INIT measures from the start time, so each controller is started at its first sample,
    // whose result is then the phase folded into the range: with phase 0 and range 1 to 10 it is
    // 1.
    controller->Start(c.times[0]);
    for (std::size_t i = 0; i < c.times.size(); ++i) {
      EXPECT_FLOAT_EQ(controller->ScaleTime(c.times[i]), c.expected[i]) << c.what << " at " << c.times[i];
    }
  }
}

TEST_F(NiTimeControllerTest, StartAndStopResetTheScaling) {
  NiRefPtr<NiTestController> c = Make(TC::APP_INIT, TC::CLAMP, 0, 100);
  c->Start(10.0f);
  EXPECT_EQ(c->GetStartTime(), 10.0f);
  c->ScaleTime(10.0f);
  EXPECT_FLOAT_EQ(c->ScaleTime(13.0f), 3.0f);
  // Stop clears the active state and both stored times, which leaves nothing for the next Start to
  // continue from.
  c->Stop();
  EXPECT_FALSE(c->GetActive());
  EXPECT_EQ(c->GetStartTime(), TC::kUnset);
  EXPECT_EQ(c->GetLastTime(), TC::kUnset);
  c->Start(20.0f);
  EXPECT_FLOAT_EQ(c->ScaleTime(20.0f), 0.0f);  // begins afresh
}

TEST_F(NiTimeControllerTest, UpdateGate) {
  NiRefPtr<NiTestNode> target = MAVO_NEW NiTestNode;
  NiRefPtr<NiTestController> c = Make(TC::APP_TIME, TC::CLAMP, 0, 2);
  c->Update(0.5f);
  EXPECT_EQ(c->m_iApplied, 0);  // no target
  c->SetTarget(target);
  c->Update(0.5f);
  EXPECT_EQ(c->m_iApplied, 1);
  EXPECT_EQ(c->m_fApplied, 0.5f);
  c->Update(0.5f);  // the same time again
  EXPECT_EQ(c->m_iApplied, 1);
  c->Update(3.0f);
  c->Update(4.0f);  // both clamp to 2: the key time did not change
  EXPECT_EQ(c->m_iApplied, 2);
  EXPECT_EQ(c->m_fApplied, 2.0f);
  c->SetActive(false);
  c->Update(1.0f);
  EXPECT_EQ(c->m_iApplied, 2);

  // A controller whose key time is set from outside applies that one.
  c->SetActive(true);
  c->SetComputesScaledTime(false);
  c->SetScaledTime(1.25f);
  // With its own scaling, 7 would clamp to 2; the 1.25 set from outside is applied instead.
  c->Update(7.0f);
  EXPECT_EQ(c->m_iApplied, 3);
  EXPECT_EQ(c->m_fApplied, 1.25f);
}

TEST_F(NiTimeControllerTest, SetTargetMovesBetweenChains) {
  NiRefPtr<NiTestNode> a = MAVO_NEW NiTestNode, b = MAVO_NEW NiTestNode;
  NiRefPtr<NiTestController> keep = MAVO_NEW NiTestController;
  // Puts a controller into the chain of b first, so the order below shows that a moved controller
  // goes to the head.
  keep->SetTarget(b);
  // A raw pointer, so the chain of the target holds the single reference. Moving to b takes c out
  // of the chain of a, and it must stay alive between the two chains without help from the test.
  NiTestController* c = MAVO_NEW NiTestController;
  c->SetTarget(a);
  EXPECT_EQ(c->GetRefCount(), 1u);
  c->SetTarget(a);  // the current target: nothing changes
  EXPECT_EQ(TC::CountChain(a->GetControllers()), 1u);
  c->SetTarget(b);
  EXPECT_EQ(c->GetRefCount(), 1u);
  EXPECT_EQ(c->GetTarget(), b.Get());
  EXPECT_EQ(a->GetControllers(), nullptr);
  EXPECT_EQ(b->GetControllers(), c);
  EXPECT_EQ(c->GetNext(), keep.Get());
  EXPECT_EQ(TC::CountChain(b->GetControllers()), 2u);
  // Already in the new target's chain: not put in twice.
  NiRefPtr<NiTestController> d = MAVO_NEW NiTestController;
  b->PrependController(d);
  d->SetTarget(b);
  EXPECT_EQ(TC::CountChain(b->GetControllers()), 3u);
}

TEST_F(NiTimeControllerTest, StreamRecordAndEquality) {
  NiRefPtr<NiTestNode> node = MAVO_NEW NiTestNode;
  NiRefPtr<NiTestController> c = Make(TC::APP_INIT, TC::REVERSE, 0.5f, 4.0f, 1.5f, -0.25f);
  c->SetTarget(node);
  // Sets the start and last times, which are not part of the record, so the reloaded copy can be
  // checked for not having them.
  c->Start(3.0f);
  c->ScaleTime(3.5f);

  NiStream out;
  out.AddTopObject(node);
  u8* buffer = nullptr;
  u32 size = 0;
  ASSERT_TRUE(out.SaveMemory(buffer, size));
  // The controller is the second record: class name, next, flags, four
  // floats, target.
  const std::vector<u8> record(buffer + size - 8 - 46, buffer + size - 8);
  // Cut from the end of the buffer: the last 8 bytes are the count and index of the top object,
  // and the 46 before them are 4 + 16 for the counted class name, 4 for next, 2 for flags, 16 for
  // the floats and 4 for the target.
  EXPECT_EQ(record, NifBytes()
                        .Str("NiTestController")
                        .U32(0xFFFFFFFF)
                        .U16(c->GetFlags())
                        .F32(1.5f)
                        .F32(-0.25f)
                        .F32(0.5f)
                        .F32(4.0f)
                        .U32(0)
                        .bytes);
  NiStream in;
  ASSERT_TRUE(in.LoadMemory(buffer, size));
  MAVOFree(buffer);
  auto* node2 = NiKindCast<NiTestNode>(in.GetObjectAt(0));
  ASSERT_NE(node2, nullptr);
  TC* c2 = node2->GetControllers();
  ASSERT_NE(c2, nullptr);
  EXPECT_EQ(c2->GetFlags(), c->GetFlags());
  EXPECT_EQ(c2->GetTarget(), node2);
  EXPECT_EQ(c2->GetLastTime(), TC::kUnset);  // not stored
  EXPECT_TRUE(c->Equals(c2));

  // The active bit and the targets themselves do not count; having one does.
  c2->SetActive(false);
  EXPECT_TRUE(c->Equals(c2));
  NiRefPtr<NiTestController> loose = Make(TC::APP_INIT, TC::REVERSE, 0.5f, 4.0f, 1.5f, -0.25f);
  EXPECT_FALSE(c->Equals(loose));
  loose->SetTarget(node2);
  loose->SetPhase(0.0f);
  EXPECT_FALSE(c->Equals(loose));
}

// A file aims the controller in the root's chain at a node nothing else
// holds: the link is refused, so the update after the stream (and with it
// the node) is gone touches nothing.
TEST_F(NiTimeControllerTest, FileTargetOutsideTheHoldingChainIsRefused) {
  // Three records: root with record 1 as its controller, the controller with the given target
  // link, and the node loose. Only record 0 is a top object, so no object in the file holds loose.
  auto file = [](u32 target) {
    return NifBytes()
        .Header(0x04020100, 3)
        .Str("NiTestNode")
        .Str("root")
        .U32(0xFFFFFFFF)
        .U32(1)
        .U32(0)
        .Str("NiTestController")
        .U32(0xFFFFFFFF)
        .U16(0x000C)
        .F32(1)
        .F32(0)
        .F32(0)
        .F32(10)
        .U32(target)
        .Str("NiTestNode")
        .Str("loose")
        .U32(0xFFFFFFFF)
        .U32(0xFFFFFFFF)
        .U32(0)
        .U32(1)
        .U32(0)
        .bytes;
  };
  // Link 0 names the root, which does hold the controller; link 2 names loose, which does not.
  for (u32 target : {0u, 2u}) {
    // Declared outside the inner block so that both outlive the stream and Update runs after it is
    // gone.
    NiRefPtr<NiTestController> controller;
    NiRefPtr<NiTestNode> root;
    ::testing::internal::CaptureStderr();
    {
      NiStream stream;
      const std::vector<u8> bytes = file(target);
      ASSERT_TRUE(stream.LoadMemory(bytes.data(), u32(bytes.size())));
      root = NiKindCast<NiTestNode>(stream.GetObjectAt(0));
      ASSERT_NE(root, nullptr);
      controller = NiKindCast<NiTestController>(root->GetControllers());
      ASSERT_NE(controller, nullptr);
    }
    const std::string report = ::testing::internal::GetCapturedStderr();
    controller->Update(1.0f);
    if (target == 0) {
      EXPECT_EQ(controller->GetTarget(), root.Get());
      EXPECT_EQ(controller->m_kTargetName, "root");
      EXPECT_EQ(report, "");
    } else {
      EXPECT_EQ(controller->GetTarget(), nullptr);
      EXPECT_EQ(controller->m_iApplied, 0);
      EXPECT_NE(report.find("refused a target that does not hold the controller (target \"loose\")"), std::string::npos)
          << report;
    }
  }
}

// The target pointer holds no reference: a target going away clears every
// controller naming it, in its chain or taken out of it.
TEST_F(NiTimeControllerTest, DestroyedTargetClearsItsControllers) {
  NiRefPtr<NiTestController> inChain = MAVO_NEW NiTestController;
  NiRefPtr<NiTestController> removed = MAVO_NEW NiTestController;
  NiRefPtr<NiTestController> other = MAVO_NEW NiTestController;
  NiRefPtr<NiTestNode> keep = MAVO_NEW NiTestNode;
  other->SetTarget(keep);
  {
    NiRefPtr<NiTestNode> node = MAVO_NEW NiTestNode;
    inChain->SetTarget(node);
    removed->SetTarget(node);
    // Taken out of the chain, the controller keeps its target pointer, so walking the chain when
    // the target dies would not be enough to clear it.
    node->RemoveController(removed);
    EXPECT_EQ(removed->GetTarget(), node.Get());
  }
  EXPECT_EQ(inChain->GetTarget(), nullptr);
  EXPECT_EQ(removed->GetTarget(), nullptr);
  EXPECT_EQ(other->GetTarget(), keep.Get());
  inChain->Update(1.0f);
  removed->Update(1.0f);
  EXPECT_EQ(inChain->m_iApplied + removed->m_iApplied, 0);
}

TEST_F(NiTimeControllerTest, ViewerStrings) {
  NiRefPtr<NiTestController> c = Make(TC::APP_INIT, TC::REVERSE, 0, 2, 1, 0.5f);
  std::vector<std::string> lines = NiViewerLines(c);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "--- NiTimeController ---");
  EXPECT_EQ(lines[1], "m_fFrequency = 1");
  EXPECT_EQ(lines[2], "m_fPhase = 0.5");
  EXPECT_EQ(lines[5], "m_fStartTime = -3.40282e+38");
  // The pointer value can differ from run to run, so only the start of the line is compared; rfind
  // at position 0 returns 0 just for a matching prefix.
  EXPECT_EQ(lines[7].rfind("m_pTarget = ", 0), 0u);
  EXPECT_EQ(lines[8], "anim type = APP_INIT");
  EXPECT_EQ(lines[9], "cycle type = REVERSE");
  c->SetAnimType(TC::APP_TIME);
  // Type 3 has no name here, though ScalingTable shows that it folds like CLAMP.
  for (auto [cycle, text] : {std::pair<u16, const char*>{TC::LOOP, "cycle type = LOOP"},
                             {TC::CLAMP, "cycle type = CLAMP"},
                             {3, "cycle type = UNKNOWN"}}) {
    c->SetCycleType(cycle);
    lines = NiViewerLines(c);
    EXPECT_EQ(lines[8], "anim type = APP_TIME");
    EXPECT_EQ(lines[9], text);
  }
}

TEST_F(NiTimeControllerTest, CopyTimingForRange) {
  NiRefPtr<NiTestController> source = Make(TC::APP_INIT, TC::REVERSE, 0, 9, 2, 0.5f);
  for (u32 loop : {0u, 1u}) {
    NiRefPtr<NiTestController> cut = MAVO_NEW NiTestController;
    // The cut is shifted to start at 0: 1.5 to 4 becomes 0 to 2.5. A loop value of 1 forces LOOP,
    // 0 keeps the REVERSE of the source, and the copy is inactive even though the source is
    // active.
    TC::CopyTimingForRange(source, cut, TC::TimeRange{1.5f, 4.0f, loop});
    EXPECT_EQ(cut->GetAnimType(), TC::APP_INIT);
    EXPECT_FALSE(cut->GetActive());
    EXPECT_EQ(cut->GetCycleType(), loop ? TC::LOOP : TC::REVERSE);
    EXPECT_EQ(cut->GetFrequency(), 2.0f);
    EXPECT_EQ(cut->GetPhase(), 0.5f);
    EXPECT_EQ(cut->GetBeginKeyTime(), 0.0f);
    EXPECT_EQ(cut->GetEndKeyTime(), 2.5f);
  }
}

}  // namespace
