// The bilinear sampler alone: a 256 x 256 RGBA8 repeating map loaded
// through the processor, sampled and modulated four, eight and sixteen
// pixels at a time (and one pixel at a time) along rows of pixels that
// minify it about six times (as the benchmark frame's grid does) or magnify
// it four times (its quads).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "platform/gx/GXHost.h"
#include "platform/gx/GXTev.h"
#include "platform/gx/GXTexture.h"
#include "platform/gx/gx.h"
#include "platform/os/os.h"

namespace {

constexpr u32 kSize = 256;
constexpr int kRows = 64, kGroupsPerRow = 64;  // 16,384 pixels

struct Samples {
  std::vector<f32> s, t;
  std::vector<u32> ras;
};

// Rows of pixels `step` texels apart, each row starting somewhere else.
Samples MakeSamples(f32 step) {
  Samples out;
  std::mt19937 rng(11);
  const f32 texel = 1.0f / kSize;
  for (int row = 0; row < kRows; ++row) {
    const f32 s0 = static_cast<f32>(rng() % 4096) / 64.0f - 32.0f, t0 = static_cast<f32>(rng() % 4096) / 64.0f;
    for (int i = 0; i < 4 * kGroupsPerRow; ++i) {
      out.s.push_back(s0 + static_cast<f32>(i) * step * texel);
      out.t.push_back(t0 + static_cast<f32>(row) * step * texel * 0.5f + static_cast<f32>(i) * step * texel * 0.25f);
      out.ras.push_back(static_cast<u32>(rng()));
    }
  }
  return out;
}

// A map as the processor binds it, kept after the processor is shut down
// (the map holds its decoded image).
GXTexMap LoadMap() {
  static std::vector<u8> fifo(1 << 16);
  static std::vector<u8> image(kSize * kSize * 4);
  std::mt19937 rng(5);
  for (u8& b : image) b = static_cast<u8>(rng());
  OSInit();
  GXInit(fifo.data(), static_cast<u32>(fifo.size()));
  GXTexObj obj;
  GXInitTexObj(&obj, image.data(), kSize, kSize, GX_TF_RGBA8, GX_REPEAT, GX_REPEAT, GX_FALSE);
  GXInitTexObjLOD(&obj, GX_LINEAR, GX_LINEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP0);
  HostGXWaitIdle();
  GXTexMap map = GXHostTexMap(0);
  HostGXShutdown();
  return map;
}

#if defined(GX_X86_VECTORS)
void BM_BilinearModulate4(benchmark::State& state) {
  const GXTexMap map = LoadMap();
  const Samples smp = MakeSamples(static_cast<f32>(state.range(0)) / 4.0f);
  const std::size_t n = smp.s.size();
  for (auto _ : state) {
    __m128i sum = _mm_setzero_si128();
    for (std::size_t i = 0; i < n; i += 4) {
      __m128i out;
      const __m128i ras = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&smp.ras[i]));
      if (GXTevBilinearShortcut4(map, _mm_loadu_ps(&smp.s[i]), _mm_loadu_ps(&smp.t[i]), ras, true, 15, out))
        sum = _mm_add_epi32(sum, out);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<s64>(state.iterations() * n));
}
// Argument: texels per pixel x 4 (24: minified six times, 1: magnified four).
BENCHMARK(BM_BilinearModulate4)->Arg(24)->Arg(1);
#endif

#if defined(GX_TEV_AVX2)
// Eight pixels a time (where the processor has AVX2).
// Returns a sum of the colours.
[[gnu::target("avx2")]] u32 Sample8(const GXTexMap& map, const Samples& smp) {
  __m256i sum = _mm256_setzero_si256();
  for (std::size_t i = 0; i < smp.s.size(); i += 8) {
    __m256i out = _mm256_setzero_si256();
    const __m256i ras = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&smp.ras[i]));
    if (GXTevBilinearShortcut8(map, _mm256_loadu_ps(&smp.s[i]), _mm256_loadu_ps(&smp.t[i]), ras, true, 255, out))
      sum = _mm256_add_epi32(sum, out);
  }
  alignas(32) u32 lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sum);
  u32 total = 0;
  for (const u32 lane : lanes) total += lane;
  return total;
}

// A wider form through `sample` (a pass over all samples, compiled for
// instructions the processor may lack): skipped unless `supported`.
void BenchWide(benchmark::State& state, bool supported, const char* missing,
               u32 (*sample)(const GXTexMap&, const Samples&)) {
  if (!supported) {
    state.SkipWithError(missing);
    return;
  }
  const GXTexMap map = LoadMap();
  const Samples smp = MakeSamples(static_cast<f32>(state.range(0)) / 4.0f);
  for (auto _ : state) {
    const u32 sum = sample(map, smp);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<s64>(state.iterations() * smp.s.size()));
}

void BM_BilinearModulate8(benchmark::State& state) {
  BenchWide(state, __builtin_cpu_supports("avx2"), "no AVX2", Sample8);
}
BENCHMARK(BM_BilinearModulate8)->Arg(24)->Arg(1);
#endif

#if defined(GX_TEV_AVX512)
// Sixteen pixels a time (where the processor has AVX-512).
// Returns a sum of the colours.
[[GX_TEV_AVX512_TARGET]] u32 Sample16(const GXTexMap& map, const Samples& smp) {
  __m512i sum = _mm512_setzero_si512();
  for (std::size_t i = 0; i < smp.s.size(); i += 16) {
    __m512i out = _mm512_setzero_si512();
    const __m512i ras = _mm512_loadu_si512(&smp.ras[i]);
    if (GXTevBilinearShortcut16(map, _mm512_loadu_ps(&smp.s[i]), _mm512_loadu_ps(&smp.t[i]), ras, true, 0xFFFF, out))
      sum = _mm512_add_epi32(sum, out);
  }
  alignas(64) u32 lanes[16];
  _mm512_store_si512(lanes, sum);
  u32 total = 0;
  for (const u32 lane : lanes) total += lane;
  return total;
}

void BM_BilinearModulate16(benchmark::State& state) { BenchWide(state, GXTevHasAvx512(), "no AVX-512", Sample16); }
BENCHMARK(BM_BilinearModulate16)->Arg(24)->Arg(1);
#endif

void BM_BilinearModulate1(benchmark::State& state) {
  const GXTexMap map = LoadMap();
  const Samples smp = MakeSamples(static_cast<f32>(state.range(0)) / 4.0f);
  const std::size_t n = smp.s.size();
  for (auto _ : state) {
    u32 sum = 0;
    for (std::size_t i = 0; i < n; ++i)
      sum += GXTevBilinearShortcut(GXTexMapBilinearTexels(map, smp.s[i], smp.t[i]), smp.ras[i], true);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<s64>(state.iterations() * n));
}
BENCHMARK(BM_BilinearModulate1)->Arg(24)->Arg(1);

}  // namespace
