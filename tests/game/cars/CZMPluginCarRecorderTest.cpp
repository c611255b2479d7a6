// The car recorder: a car's node recorded against its lap time, and played
// back on the recorder's parent (a ghost object) against a clock car.
#include <cmath>
#include <string>
#include <vector>

#include "NiMain/NiAVObject.h"
#include "NiMain/NiMatrix3.h"
#include "NiMain/NiQuaternion.h"
#include "game/TrackObject/CZMTrackObject.h"
#include "game/cars/CZMPluginCarRecorder.h"
#include "game/cars/zmcar.h"
#include "tests/game/TrackManager/track_test_support.h"

namespace {

using tracktest::TrackTest;
using Recorder = CZMPluginCarRecorder;

class CZMPluginCarRecorderTest : public TrackTest {
 protected:
  void SetUp() override {
    TrackTest::SetUp();
    Read("class CZMCar{ node }");
    car = static_cast<CZMCar*>(top->Last());
    Read("class CZMTrackObject{ node }");
    ghost = static_cast<CZMTrackObject*>(top->Last());
  }
  // A recorder under the car recording it, with the interval.
  Recorder* Recording(f32 interval) {
    auto* recorder = static_cast<Recorder*>(Recorder::Create(car));
    recorder->minimumInterval = interval;
    recorder->StartRecording(car);
    return recorder;
  }
  // The car at a lap time and pose, then one recorder step.
  void Step(Recorder* recorder, f32 lapTime, const NiPoint3& at, f32 yaw = 0.0f) {
    car->lapTime = lapTime;
    NiMatrix3 rotation;
    rotation.MakeZRotation(yaw);
    car->GetNode()->SetTranslate(at);
    car->GetNode()->SetRotate(rotation);
    recorder->Update(0);
  }
  static f32 MatrixDistance(const NiMatrix3& a, const NiMatrix3& b) {
    f32 worst = 0.0f;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(a.GetEntry(r, c) - b.GetEntry(r, c)));
    }
    return worst;
  }

  CZMCar* car = nullptr;
  CZMTrackObject* ghost = nullptr;
};

TEST_F(CZMPluginCarRecorderTest, RecordingKeepsTheIntervalAndSkipsAStillCar) {
  Recorder* recorder = Recording(0.25f);
  EXPECT_TRUE(recorder->IsEmpty());
  EXPECT_EQ(recorder->GetEnableStage(), MAVO_PRESTAGE1);
  const struct {
    f32 time;
    f32 x;
    u32 count;
  } kFrames[] = {
      {0.0f, 0.0f, 1},    // first sample
      {0.125f, 1.0f, 1},  // closer than the interval
      {0.25f, 1.0f, 2},   // exactly the interval records
      {0.5f, 1.0f, 2},    // standing still adds nothing
      {1.0f, 1.0f, 2},   {1.25f, 2.0f, 3},
  };
  for (const auto& f : kFrames) {
    SCOPED_TRACE(f.time);
    Step(recorder, f.time, NiPoint3(f.x, 0.0f, 0.0f));
    EXPECT_EQ(recorder->GetSampleCount(), f.count);
  }
  EXPECT_FLOAT_EQ(recorder->GetLastSampleTime(), 1.25f);
  // A turn alone is movement.
  Step(recorder, 1.5f, NiPoint3(2.0f, 0.0f, 0.0f), 0.5f);
  EXPECT_EQ(recorder->GetSampleCount(), 4u);
  // Starting again empties the recording.
  recorder->StartRecording(car);
  EXPECT_TRUE(recorder->IsEmpty());
  EXPECT_EQ(recorder->GetBlockCount(), 0u);
}

TEST_F(CZMPluginCarRecorderTest, SamplesFillBlocksOf256) {
  Recorder* recorder = Recording(0.05f);
  // A 60-second lap at 60 frames a second, the car moving every frame.
  for (u32 frame = 0; frame < 3600; ++frame) {
    Step(recorder, static_cast<f32>(frame) / 60.0f, NiPoint3(static_cast<f32>(frame), 0.0f, 0.0f));
  }
  EXPECT_LE(recorder->GetSampleCount(), 1200u);
  EXPECT_GE(recorder->GetSampleCount(), 900u);
  // 1,200 samples take five blocks.
  recorder->minimumInterval = 0.0f;
  recorder->StartRecording(car);
  for (u32 i = 0; i < 1200; ++i) Step(recorder, static_cast<f32>(i), NiPoint3(static_cast<f32>(i), 1.0f, 2.0f));
  EXPECT_EQ(recorder->GetSampleCount(), 1200u);
  EXPECT_EQ(recorder->GetBlockCount(), 5u);
  for (u32 i : {0u, 255u, 256u, 1023u, 1024u, 1199u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(recorder->GetSample(i).time, static_cast<f32>(i));
    EXPECT_EQ(recorder->GetSample(i).position.x, static_cast<f32>(i));
  }
  EXPECT_EQ(recorder->GetLastSampleTime(), 1199.0f);
}

TEST_F(CZMPluginCarRecorderTest, PlaybackInterpolatesAndHoldsAtTheEnds) {
  Recorder* recorder = Recording(0.0f);
  Step(recorder, 1.0f, NiPoint3(0.0f, 0.0f, 0.0f), 0.0f);
  Step(recorder, 2.0f, NiPoint3(10.0f, 4.0f, 0.0f), 1.0f);
  Step(recorder, 4.0f, NiPoint3(30.0f, 4.0f, 2.0f), 1.0f);
  // The recording moves to the ghost and plays against the car's clock.
  ghost->MoveToBack(recorder);
  recorder->StartPlayback(car);
  EXPECT_EQ(recorder->playbackIndex, 0u);
  const struct {
    f32 lapTime;
    NiPoint3 at;
    f32 yaw;
    u32 index;
  } kFrames[] = {
      {0.0f, {0.0f, 0.0f, 0.0f}, 0.0f, 0},   // before the first: the first
      {1.5f, {5.0f, 2.0f, 0.0f}, 0.5f, 0},   // halfway along the first pair
      {3.0f, {20.0f, 4.0f, 1.0f}, 1.0f, 1},  // halfway along the second
      {9.0f, {30.0f, 4.0f, 2.0f}, 1.0f, 1},  // past the last: the last
      {1.5f, {10.0f, 4.0f, 0.0f}, 1.0f, 1},  // the index never goes back
  };
  for (const auto& f : kFrames) {
    SCOPED_TRACE(f.lapTime);
    car->lapTime = f.lapTime;
    recorder->Update(0);
    EXPECT_EQ(recorder->playbackIndex, f.index);
    EXPECT_LT((ghost->GetNode()->GetTranslate() - f.at).Length(), 1e-5f);
    NiMatrix3 expected;
    expected.MakeZRotation(f.yaw);
    EXPECT_LT(MatrixDistance(ghost->GetNode()->GetRotate(), expected), 1e-5f);
  }
  // The car itself is not moved by playback.
  EXPECT_EQ(car->GetNode()->GetTranslate(), NiPoint3(30.0f, 4.0f, 2.0f));
}

TEST_F(CZMPluginCarRecorderTest, QuaternionMatrixMatchesTheRotation) {
  const struct {
    f32 angle;
    NiPoint3 axis;
  } kCases[] = {
      {0.0f, {0, 0, 1}},           {0.7f, {1, 0, 0}}, {-2.5f, {0, 1, 0}}, {2.0f, {0.48f, 0.6f, 0.64f}},
      {3.1f, {0.6f, 0.0f, -0.8f}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.angle);
    NiMatrix3 rotation;
    rotation.MakeRotation(c.angle, c.axis.x, c.axis.y, c.axis.z);
    NiQuaternion q;
    q.FromRotation(rotation);
    EXPECT_LT(MatrixDistance(Recorder::MatrixOf(q), rotation), 1e-5f);
  }
}

TEST_F(CZMPluginCarRecorderTest, EmptinessAndShortRecordings) {
  auto* idle = static_cast<Recorder*>(Recorder::Create(ghost));
  EXPECT_TRUE(idle->IsEmpty());
  EXPECT_EQ(idle->GetEnableStage(), 0);
  EXPECT_EQ(idle->mode, Recorder::kModeIdle);
  // Playing nothing moves nothing.
  ghost->GetNode()->SetTranslate(NiPoint3(7.0f, 7.0f, 7.0f));
  idle->StartPlayback(car);
  idle->Update(0);
  EXPECT_EQ(ghost->GetNode()->GetTranslate(), NiPoint3(7.0f, 7.0f, 7.0f));

  // One sample: that pose at any time.
  Recorder* one = Recording(0.0f);
  Step(one, 2.0f, NiPoint3(1.0f, 2.0f, 3.0f), 0.25f);
  EXPECT_FALSE(one->IsEmpty());
  ghost->MoveToBack(one);
  one->StartPlayback(car);
  for (f32 t : {0.0f, 2.0f, 5.0f}) {
    car->lapTime = t;
    one->Update(0);
    EXPECT_EQ(ghost->GetNode()->GetTranslate(), NiPoint3(1.0f, 2.0f, 3.0f));
  }
  delete one;

  // Two samples with one time: the later pose, no division by zero.
  Recorder* same = Recording(0.0f);
  Step(same, 2.0f, NiPoint3(1.0f, 0.0f, 0.0f));
  Step(same, 2.0f, NiPoint3(3.0f, 0.0f, 0.0f));
  ASSERT_EQ(same->GetSampleCount(), 2u);
  ghost->MoveToBack(same);
  same->StartPlayback(car);
  car->lapTime = 2.0f;
  same->Update(0);
  EXPECT_EQ(ghost->GetNode()->GetTranslate(), NiPoint3(3.0f, 0.0f, 0.0f));
  EXPECT_EQ(same->GetLastSampleTime(), 2.0f);
}

}  // namespace
