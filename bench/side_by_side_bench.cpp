// One run_side_by_side call of n cheap steps, as a job thread makes one per listed folder:
// what the call itself costs (handing steps to helper threads and waiting for them), since
// each step here is a few instructions. 200 steps take six threads with the default of 32
// steps a thread; 40 run on the calling thread alone.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>

#include "foundation/side_by_side.h"

namespace qr {
namespace {

void BM_SideBySideCall(benchmark::State& state) {
  const size_t steps = size_t(state.range(0));
  std::atomic<size_t> sum{0};
  for (auto _ : state) {
    run_side_by_side(steps, [&](size_t at) { sum.fetch_add(at, std::memory_order_relaxed); });
  }
  benchmark::DoNotOptimize(sum.load());
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(steps));
}
BENCHMARK(BM_SideBySideCall)->Arg(40)->Arg(200)->Arg(2000)->UseRealTime();

}  // namespace
}  // namespace qr

BENCHMARK_MAIN();
