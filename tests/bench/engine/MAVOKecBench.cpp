// Tokenizing and parsing a large generated KEC script (bytes per second of
// script text).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelscript.h"
#include "engine/System/mavokelsystem.h"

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
      s += "    class CMAVOGeneralDispatcher { target \"object number " + std::to_string(i + 1) +
           "\" event " + std::to_string(i % 13) + " }\n  }\n}\n";
    }
    return s;
  }();
  return script;
}

CMAVOKel* Root() {
  static CMAVOKel* root = [] {
    MAVORegisterKelClasses();
    MAVORegisterKelScriptClasses();
    CMAVOKelSystem::Get()->Startup();
    return static_cast<CMAVOKel*>(CMAVOKelSystem::Get()->root);
  }();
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
  MAVOSetScriptErrorHook([](const char*, void*) {}, nullptr);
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

}  // namespace

// The program's main comes from the memory benchmarks in this folder.
