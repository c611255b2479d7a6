// The small-object allocator against the C++ runtime's new/delete, and
// string interning against a std::unordered_set of std::string.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "engine/Mem/MAVONew.h"
#include "engine/Mem/MAVOSmallObjAllocator.h"
#include "engine/System/MAVOString.h"

namespace {

constexpr int kBatch = 1000;

// Allocate a batch of blocks of one size, then free them all.
void BM_SmallObjAllocFree(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  CMAVOSmallObjAllocator::Get();
  std::vector<void*> blocks(kBatch);
  for (auto _ : state) {
    for (void*& p : blocks) p = MAVOAlloc(size, __LINE__, __FILE__);
    benchmark::DoNotOptimize(blocks.data());
    for (void* p : blocks) MAVOFree(p);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_SmallObjAllocFree)->Arg(16)->Arg(100)->Arg(240);

void BM_RuntimeNewDelete(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  std::vector<void*> blocks(kBatch);
  for (auto _ : state) {
    for (void*& p : blocks) p = ::operator new(size);
    benchmark::DoNotOptimize(blocks.data());
    for (void* p : blocks) ::operator delete(p);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_RuntimeNewDelete)->Arg(16)->Arg(100)->Arg(240);

std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("scripts\\gui\\object_" + std::to_string(i * 7919));
  return names;
}

// Looking up names that are already interned (the common case: every
// object and token name is made again and again from script text).
void BM_StringInternExisting(benchmark::State& state) {
  const std::vector<std::string> names = Names(kBatch);
  std::vector<CMAVOString> held;
  for (const std::string& n : names) held.emplace_back(n.c_str());
  for (auto _ : state) {
    for (const std::string& n : names) {
      CMAVOString s(n.c_str());
      benchmark::DoNotOptimize(s.GetData());
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_StringInternExisting);

void BM_UnorderedSetFindExisting(benchmark::State& state) {
  const std::vector<std::string> names = Names(kBatch);
  std::unordered_set<std::string> set(names.begin(), names.end());
  for (auto _ : state) {
    for (const std::string& n : names) {
      auto it = set.find(n);
      benchmark::DoNotOptimize(&*it);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_UnorderedSetFindExisting);

// Interning names and releasing them again: insert into and remove from
// the table every time.
void BM_StringInternAndRelease(benchmark::State& state) {
  const std::vector<std::string> names = Names(kBatch);
  std::vector<CMAVOString> held(kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) held[i] = CMAVOString(names[i].c_str());
    for (CMAVOString& s : held) s = CMAVOString();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_StringInternAndRelease);

void BM_UnorderedSetInsertAndErase(benchmark::State& state) {
  const std::vector<std::string> names = Names(kBatch);
  std::unordered_set<std::string> set;
  for (auto _ : state) {
    for (const std::string& n : names) set.emplace(n.c_str());
    for (const std::string& n : names) set.erase(n);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_UnorderedSetInsertAndErase);

// Equality: one pointer comparison against a full text comparison.
void BM_StringEquality(benchmark::State& state) {
  CMAVOString a(Names(1)[0].c_str());
  CMAVOString b(Names(1)[0].c_str());
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_StringEquality);

void BM_StdStringEquality(benchmark::State& state) {
  std::string a = Names(1)[0];
  std::string b = Names(1)[0];
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_StdStringEquality);

}  // namespace

BENCHMARK_MAIN();
