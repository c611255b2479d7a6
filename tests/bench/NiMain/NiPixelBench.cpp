// Pixel conversion and block decoding of a 256 x 256 level, in megapixels
// per second: the conversions the renderer asks for most (RGBA32 to its
// 16-bit 3-4-4-4 layout, RGB24 to 5-6-5, palettised to 5-6-5) and the
// decoding of each block format into RGBA32.
#include <benchmark/benchmark.h>

#include "NiMain/NiPalette.h"
#include "NiMain/NiPixelConversion.h"
#include "NiMain/NiPixelData.h"
#include "NiMain/NiTextureCodec.h"

namespace {

// Measures how fast pixel data is converted between layouts and block formats are decoded. The
// named rows only choose formats; Convert and Decompress do the work on pseudo-random source
// pixels prepared before timing. Both finish in SetRate, which counts pixels rather than bytes, so
// formats of different sizes can be compared.
constexpr u32 kSide = 256;

NiPixelFormatDesc Masks(u32 r, u32 g, u32 b, u32 a, u32 bits) {
  NiPixelFormatDesc d;
  d.InitFromMasks(r, g, b, a, bits);
  return d;
}

// Pseudo-random bytes, so that every branch of the decoders is taken.
void Fill(NiPixelData& data) {
  // The fixed seed gives the same bytes on every call. The top byte is taken because the low bits
  // of such a generator are poor: multiplier and increment are both odd, so the lowest bit merely
  // flips at each step.
  u32 state = 0x12345678;
  for (u32 i = 0; i < data.GetTotalSizeInBytes(); ++i) {
    state = state * 1664525u + 1013904223u;
    data.GetBuffer()[i] = u8(state >> 24);
  }
}

void SetRate(benchmark::State& state) {
  // The product starts from a double, so large iteration counts cannot overflow it. A pass is
  // 65,536 pixels, so 1,000 passes in 0.1 s give 655.36.
  state.counters["MP/s"] =
      benchmark::Counter(double(state.iterations()) * kSide * kSide / 1e6, benchmark::Counter::kIsRate);
}

void Convert(benchmark::State& state, const NiPixelFormatDesc& from, const NiPixelFormatDesc& to) {
  NiRefPtr<NiPixelData> src = MAVO_NEW NiPixelData(kSide, kSide, from, 1);
  NiRefPtr<NiPixelData> dst = MAVO_NEW NiPixelData(kSide, kSide, to, 1);
  Fill(*src);
  if (from == NiPixelFormatDesc::PAL8) {
    NiPaletteEntry entries[256];
    // The random source bytes can be any index, so all 256 entries are filled. The third value
    // wraps: entry 37 is 37, 218, 3, 255, as 259 becomes 3.
    for (u32 i = 0; i < 256; ++i) entries[i] = {u8(i), u8(255 - i), u8(i * 7), 255};
    src->SetPalette(MAVO_NEW NiPalette(entries, false));
  }
  for (auto _ : state) {
    bool ok = NiPixelConversion::ConvertPixelDataInto(*dst, *src, -1);
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  SetRate(state);
}

void BM_ConvertRGBA32ToARGB3444(benchmark::State& state) {
  // Alpha takes bits 12 to 14 and the colours four bits each below it; bit 15 belongs to no mask.
  Convert(state, NiPixelFormatDesc::RGBA32, Masks(0xF00, 0xF0, 0xF, 0x7000, 16));
}
void BM_ConvertRGB24ToRGB565(benchmark::State& state) {
  Convert(state, NiPixelFormatDesc::RGB24, Masks(0xF800, 0x7E0, 0x1F, 0, 16));
}
void BM_ConvertPAL8ToRGB565(benchmark::State& state) {
  Convert(state, NiPixelFormatDesc::PAL8, Masks(0xF800, 0x7E0, 0x1F, 0, 16));
}

void Decompress(benchmark::State& state, u32 format) {
  NiPixelFormatDesc desc;
  desc.InitFromFormat(format);
  NiRefPtr<NiPixelData> src = MAVO_NEW NiPixelData(kSide, kSide, desc, 1);
  Fill(*src);
  NiTextureCodec codec;
  for (auto _ : state) {
    // The result is released at the end of each pass, within the timing, whereas Convert reuses
    // one destination.
    NiRefPtr<NiPixelData> result = codec.Decompress(*src);
    benchmark::DoNotOptimize(result.Get());
  }
  SetRate(state);
}

void BM_DecompressDXT1(benchmark::State& state) { Decompress(state, NiPixelFormatDesc::FORMAT_DXT1); }
void BM_DecompressDXT3(benchmark::State& state) { Decompress(state, NiPixelFormatDesc::FORMAT_DXT3); }
void BM_DecompressDXT5(benchmark::State& state) { Decompress(state, NiPixelFormatDesc::FORMAT_DXT5); }

BENCHMARK(BM_ConvertRGBA32ToARGB3444);
BENCHMARK(BM_ConvertRGB24ToRGB565);
BENCHMARK(BM_ConvertPAL8ToRGB565);
BENCHMARK(BM_DecompressDXT1);
BENCHMARK(BM_DecompressDXT3);
BENCHMARK(BM_DecompressDXT5);

}  // namespace

BENCHMARK_MAIN();
