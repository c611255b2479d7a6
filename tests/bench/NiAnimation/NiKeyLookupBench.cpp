// Key lookups stepped forward frame by frame: linear float keys through the
// key tables against a plain loop doing the same cached-segment walk and
// lerp over (time, value) pairs, timed side by side in one run (counter
// "ratio": table time / plain time); Bezier position and squad rotation
// lookups beside them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "NiAnimation/NiAnimationRegistration.h"
#include "NiAnimation/NiBezPosKey.h"
#include "NiAnimation/NiBezRotKey.h"
#include "NiAnimation/NiLinFloatKey.h"
#include "NiMain/NiStream.h"

namespace {

using K = NiAnimationKey;

constexpr u32 kKeys = 1000;
constexpr u32 kFrames = 4000;  // one sweep over all keys
// 999 / 4000 = 0.24975, so about four frames fall in each segment. The last frame lands near
// 998.75, short of the final key at 999.
constexpr float kFrameStep = float(kKeys - 1) / float(kFrames);

// Called by each benchmark because a filter can run any one of them alone. It therefore has to
// bear repeated calls in one process.
void Register() {
  NiStream::RegisterObjectLoaders();
  NiRegisterAnimationClasses();
}

struct Pair {
  float fTime;
  float fValue;
};

// The same walk and blend written out for one record type.
inline float PlainLookup(const Pair* pkPairs, u32 uiCount, u32& uiLast, float fTime) {
  // A time before the cached segment restarts the walk at key 0, as the walk itself only moves
  // forward. Needs at least one key, with times ascending.
  if (fTime < pkPairs[uiLast].fTime) uiLast = 0;
  while (uiLast + 1 < uiCount && pkPairs[uiLast + 1].fTime < fTime) ++uiLast;
  // At or beyond the last key there is no next key to blend with, so the last value is held.
  if (uiLast + 1 >= uiCount) return pkPairs[uiLast].fValue;
  // With keys 2 and 3 holding 74 and 10, time 2.25 gives fT = 0.25 and the result 74 * 0.75 + 10 *
  // 0.25 = 58. A time exactly on a key after the first stays in the earlier segment with fT = 1.
  const float fT = (fTime - pkPairs[uiLast].fTime) / (pkPairs[uiLast + 1].fTime - pkPairs[uiLast].fTime);
  return pkPairs[uiLast].fValue * (1.0f - fT) + pkPairs[uiLast + 1].fValue * fT;
}

// One sweep of frames over all keys each; kept out of line so that each
// loop is compiled on its own.
__attribute__((noinline)) float SweepTable(NiAnimationKey* pkKeys) {
  // Kept across frames so that a lookup resumes at the last segment. With a step below one key
  // spacing, the walk advances by one key at most.
  u32 uiLast = 0;
  float fSum = 0.0f;
  for (u32 f = 0; f < kFrames; ++f) {
    fSum += NiFloatContentKey::InterpolateAtTime(pkKeys, K::KEY_LINEAR, kKeys, uiLast, float(f) * kFrameStep);
  }
  return fSum;
}

__attribute__((noinline)) float SweepPlain(const Pair* pkPairs) {
  u32 uiLast = 0;
  float fSum = 0.0f;
  for (u32 f = 0; f < kFrames; ++f) fSum += PlainLookup(pkPairs, kKeys, uiLast, float(f) * kFrameStep);
  return fSum;
}

void BM_LinearFloatTableAgainstPlainLoop(benchmark::State& state) {
  Register();
  NiAnimationKey* pkKeys = NiLinFloatKey::CreateArray(kKeys);
  std::vector<Pair> kPairs(kKeys);
  // Elements must be indexed through the derived type, since indexing the base pointer would step
  // by the base's size.
  auto* pkTyped = static_cast<NiLinFloatKey*>(pkKeys);
  for (u32 i = 0; i < kKeys; ++i) {
    pkTyped[i].m_fTime = kPairs[i].fTime = float(i);
    pkTyped[i].m_fValue = kPairs[i].fValue = float((i * 37) % 101);
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration kTable{}, kPlain{};
  // Both sweeps run in every iteration, so a change in machine speed during the run affects both
  // sides of the ratio.
  for (auto _ : state) {
    const Clock::time_point kStart = Clock::now();
    benchmark::DoNotOptimize(SweepTable(pkKeys));
    const Clock::time_point kMiddle = Clock::now();
    benchmark::DoNotOptimize(SweepPlain(kPairs.data()));
    const Clock::time_point kEnd = Clock::now();
    kTable += kMiddle - kStart;
    kPlain += kEnd - kMiddle;
  }
  const double dLookups = double(state.iterations()) * kFrames;
  state.counters["table_ns"] = std::chrono::duration<double, std::nano>(kTable).count() / dLookups;
  state.counters["plain_ns"] = std::chrono::duration<double, std::nano>(kPlain).count() / dLookups;
  // Both totals are in the same clock ticks, so no conversion is needed. The divisor falls back to
  // 1 if the plain total is zero.
  state.counters["ratio"] = double(kTable.count()) / double(kPlain.count() != 0 ? kPlain.count() : 1);
  NiLinFloatKey::DeleteArray(pkKeys);
}
BENCHMARK(BM_LinearFloatTableAgainstPlainLoop);

void BM_BezierPositionLookup(benchmark::State& state) {
  Register();
  NiAnimationKey* pkKeys = NiBezPosKey::CreateArray(kKeys);
  auto* pkTyped = static_cast<NiBezPosKey*>(pkKeys);
  for (u32 i = 0; i < kKeys; ++i) {
    pkTyped[i].m_fTime = float(i);
    pkTyped[i].m_kPos = NiPoint3(float(i % 7), float(i % 11), float(i % 13));
    pkTyped[i].m_kInTan = pkTyped[i].m_kOutTan = NiPoint3(1, -1, 0.5f);
  }
  // Runs after times, positions and tangents are filled in, and outside the timed loop.
  NiBezPosKey::PrepareDerived(pkKeys, kKeys);
  for (auto _ : state) {
    // Starts again at 0 because each iteration's sweep goes back to time 0.
    u32 uiLast = 0;
    NiPoint3 kSum, kValue;
    for (u32 f = 0; f < kFrames; ++f) {
      NiPosContentKey::InterpolateAtTime(kValue, pkKeys, K::KEY_BEZIER, kKeys, uiLast, float(f) * kFrameStep);
      kSum += kValue;
    }
    benchmark::DoNotOptimize(kSum);
  }
  state.SetItemsProcessed(s64(state.iterations()) * kFrames);
  NiBezPosKey::DeleteArray(pkKeys);
}
BENCHMARK(BM_BezierPositionLookup);

void BM_SquadRotationLookup(benchmark::State& state) {
  Register();
  NiAnimationKey* pkKeys = NiBezRotKey::CreateArray(kKeys);
  auto* pkTyped = static_cast<NiBezRotKey*>(pkKeys);
  for (u32 i = 0; i < kKeys; ++i) {
    pkTyped[i].m_fTime = float(i);
    // Angles run from 0 to 4.8 radians and repeat every 17 keys. The axis has unit length: 0.36 +
    // 0.64 = 1.
    pkTyped[i].m_kQuat = NiQuaternion::FromAngleAxis(0.3f * float(i % 17), NiPoint3(0.6f, 0.0f, 0.8f));
  }
  NiBezRotKey::PrepareDerived(pkKeys, kKeys);
  for (auto _ : state) {
    u32 uiLast = 0;
    float fSum = 0.0f;
    NiQuaternion kValue;
    for (u32 f = 0; f < kFrames; ++f) {
      // The squad path is selected by KEY_BEZIER on rotation content, matching the NiBezRotKey
      // array.
      NiRotContentKey::InterpolateAtTime(kValue, pkKeys, K::KEY_BEZIER, kKeys, uiLast, float(f) * kFrameStep);
      // Adding one component makes every result count towards the sum at little extra cost.
      fSum += kValue.w;
    }
    benchmark::DoNotOptimize(fSum);
  }
  // Counts single lookups, so the reported rate is lookups per second rather than sweeps.
  state.SetItemsProcessed(s64(state.iterations()) * kFrames);
  NiBezRotKey::DeleteArray(pkKeys);
}
BENCHMARK(BM_SquadRotationLookup);

}  // namespace

BENCHMARK_MAIN();
