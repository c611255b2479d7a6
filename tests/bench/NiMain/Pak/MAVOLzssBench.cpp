// LZSS expansion of a ".LZR" payload against a plain copy of the same
// number of output bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "NiMain/Pak/MAVOFragmentedMemoryFile.h"
#include "NiMain/Pak/MAVOLzss.h"

namespace {

// Script-like text with some binary runs: roughly what packs hold.
const std::vector<u8>& Input() {
  // Built on the first call and kept, so both rows work on the same bytes and neither times the
  // generation.
  static const std::vector<u8> input = [] {
    std::mt19937 rng(1);
    const char* words[] = {"class ", "CMAVOGUIText",           "{\n",       "  position ", "rectposition ",
                           "}\n",    "  colour 255 255 255\n", "  text \"", "\"\n",        "enablestage prestage1\n"};
    std::vector<u8> bytes;
    // The last piece may run past 1 MiB, by at most 63 bytes, so callers take the length from
    // size().
    while (bytes.size() < (1u << 20)) {
      if (rng() % 8 == 0) {
        for (int i = 0; i < 64; ++i) bytes.push_back(u8(rng()));
      } else {
        // The 10 must match the number of words in the table.
        const std::string word = words[rng() % 10] + std::to_string(rng() % 100) + " ";
        bytes.insert(bytes.end(), word.begin(), word.end());
      }
    }
    return bytes;
  }();
  return input;
}

void BM_LzssDecode(benchmark::State& state) {
  const std::vector<u8>& input = Input();
  // Encoded before the loop, so only expansion is timed.
  const std::vector<u8> payload = MAVOLzssEncode(input.data(), input.size());
  CMAVOFragmentedMemoryFile file(u32(input.size()));
  for (auto _ : state) {
    benchmark::DoNotOptimize(MAVOLzssDecode(payload.data(), u32(payload.size()), &file));
    benchmark::ClobberMemory();
  }
  // Counts expanded bytes, not payload bytes, which makes the rate directly comparable with the
  // plain copy's.
  state.SetBytesProcessed(s64(state.iterations()) * s64(input.size()));
  state.counters["ratio"] = double(payload.size()) / double(input.size());
}
BENCHMARK(BM_LzssDecode);

void BM_MemcpySameOutput(benchmark::State& state) {
  const std::vector<u8>& input = Input();
  // Allocated and zeroed before timing, so the loop measures copying alone.
  std::vector<u8> out(input.size());
  for (auto _ : state) {
    std::memcpy(out.data(), input.data(), input.size());
    // Makes the compiler treat the copied bytes as read, so it cannot drop repeated copies.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(s64(state.iterations()) * s64(input.size()));
}
BENCHMARK(BM_MemcpySameOutput);

}  // namespace

BENCHMARK_MAIN();
