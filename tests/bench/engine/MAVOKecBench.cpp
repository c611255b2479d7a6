// Tokenizing and parsing a large generated KEC script (bytes per second of
// script text).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelscript.h"
#include "engine/System/mavokelsystem.h"
#include "tests/support/TestSubsystems.h"

namespace {

// About 1 MB of script: nested class blocks with names, ids, stage masks
// written as expressions, comments and strings.
const std::string& Script() {
  static const std::string script = [] {
    std::string s;
    for (int i = 0; s.size() < (1u << 20); ++i) {
      s += "! block " + std::to_string(i) + "\nclass CMAVOKelScript {\n";
      s += "  name \"object number " + std::to_string(i) + "\"\n  id " + std::to_string(i * 7) + "\n";
      s += "  enablestage prestage1 | prestage2 | poststage2\n  propagatestate ($10 + 3) * 2\n";
      s += "  [ a comment [ nested ] ]\n  class CAMAVOEventCondition {\n";
      s += "    class CMAVOGeneralDispatcher { target \"object number " + std::to_string(i + 1) + "\" event " +
           std::to_string(i % 13) + " }\n  }\n}\n";
    }
    return s;
  }();
  return script;
}

CMAVOKel* Root() {
  static CMAVOKel* root = [] { return zmtest::StartUp<ZMSubsystem::Scripts>(); }();
  return root;
}

void BM_Tokenize(benchmark::State& state) {
  Root();
  const std::string& script = Script();
  for (auto _ : state) {
    CMAVOTokenCache cache(CMAVOTokenManager::Get(), script.c_str(), CMAVOTokenCache::kSourceText, 1000);
    u32 tokens = 0;
    while (cache.NextToken() != nullptr) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(script.size()));
}
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);

void BM_Parse(benchmark::State& state) {
  CMAVOKel* root = Root();
  const std::string& script = Script();
  MAVOGetTokenCacheHooks().scriptError = [](const char*, void*) {};
  for (auto _ : state) {
    CMAVOKel* holder = CMAVOKelScript::Create(root);
    { CMAVOCacheKelScriptCreator reader(script.c_str(), holder, CMAVOTokenCache::kSourceText, 1000, 1); }
    state.PauseTiming();
    delete holder;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(script.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

// Lexing a script of n distinct words none of which is registered yet: each
// becomes a new constant, so every look-up searches a growing registry and
// string table, and every word adds a string record, its text, an info and a
// token, most of them after the string heaps are full. The time per word
// stays about the same from 10,000 to 40,000 words when no step walks the
// registry, the string table, a heap's free list or a size class's chunks.
void BM_LexDistinctNewWords(benchmark::State& state) {
  Root();
  const u32 words = static_cast<u32>(state.range(0));
  std::string script;
  for (u32 i = 0; i < words; ++i) script += "word_" + std::to_string(i) + "\n";
  for (auto _ : state) {
    state.PauseTiming();
    CMAVOTokenManager* registry = MAVO_NEW CMAVOTokenManager;
    state.ResumeTiming();
    {
      CMAVOTokenCache cache(registry, script.c_str(), CMAVOTokenCache::kSourceText, 1000);
      while (cache.NextToken() != nullptr) {
      }
    }
    state.PauseTiming();
    delete registry;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * words);
}
BENCHMARK(BM_LexDistinctNewWords)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

// The program's main comes from the memory benchmarks in this folder.
