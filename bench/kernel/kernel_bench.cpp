// SPDX-License-Identifier: Apache-2.0
// Time of evaluateScenario and of the derived texts, and heap allocations per
// call: evaluation is meant to allocate nothing (texts are static literals).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "kernel/pocket_cell_kernel.h"

namespace {
std::size_t heapAllocations = 0;  // the benchmarks run on one thread
}  // namespace

// Counting replacements of the global allocation functions for this binary.
// All kept out of line so the compiler does not see malloc/free through them
// at the call sites and warn about a new/delete mismatch that is not one.
[[gnu::noinline]] void* operator new(std::size_t size) {
    ++heapAllocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return ::operator new(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

void reportAllocations(benchmark::State& state, std::size_t before) {
    state.counters["heap_allocs_per_call"] = benchmark::Counter(
        static_cast<double>(heapAllocations - before), benchmark::Counter::kAvgIterations);
}

void BM_EvaluateScenario(benchmark::State& state) {
    const std::string_view key = PocketCellKernel::allScenarioKeys[state.range(0)];
    state.SetLabel(std::string(key));
    const std::size_t before = heapAllocations;
    for (auto _ : state) {
        benchmark::DoNotOptimize(key);
        auto reading = PocketCellKernel::evaluateScenario(key);
        benchmark::DoNotOptimize(reading);
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_EvaluateScenario)->DenseRange(0, static_cast<int>(PocketCellKernel::allScenarioKeys.size()) - 1);

void BM_EvaluateUnknownKey(benchmark::State& state) {
    const std::string_view key = "Hurricane";
    const std::size_t before = heapAllocations;
    for (auto _ : state) {
        benchmark::DoNotOptimize(key);
        auto reading = PocketCellKernel::evaluateScenario(key);
        benchmark::DoNotOptimize(reading);
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_EvaluateUnknownKey);

template <typename Derive>
void runDerived(benchmark::State& state, Derive derive) {
    const auto reading = PocketCellKernel::evaluateScenario("sky-shield");
    const std::size_t before = heapAllocations;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&reading);
        auto value = derive(reading);
        benchmark::DoNotOptimize(value);
    }
    reportAllocations(state, before);
}

void BM_Seal(benchmark::State& state) {
    runDerived(state, [](const PocketSensorReading10& r) { return r.sealFnv1a64Hex(); });
}
void BM_S4TupleString(benchmark::State& state) {
    runDerived(state, [](const PocketSensorReading10& r) { return r.s4TupleString(); });
}
void BM_C4TupleString(benchmark::State& state) {
    runDerived(state, [](const PocketSensorReading10& r) { return r.c4TupleString(); });
}
void BM_HazardLock(benchmark::State& state) {
    runDerived(state, [](const PocketSensorReading10& r) { return r.isAcousticHazardLocked(); });
}
BENCHMARK(BM_Seal);
BENCHMARK(BM_S4TupleString);
BENCHMARK(BM_C4TupleString);
BENCHMARK(BM_HazardLock);

}  // namespace

BENCHMARK_MAIN();
