#pragma once
// Runs a figure of ours beside its anchor (what a user would pick instead: SQLite for tables,
// zlib alone for the stream) in the same process on the same data, alternately so that both
// see the same load on the machine, and reports both rates and their ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace qr::bench {

// Seconds one call of `work` takes; false from `work` stops the benchmark with an error.
template <typename Work>
double seconds_of(benchmark::State& state, Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  if (!work()) state.SkipWithError("the work failed");
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `ours` and `anchor` `rounds` times each, alternately, and reports for `amount` units
// of work done by each call: "<unit>_per_second", "<anchor_name>_<unit>_per_second" and
// "vs_<anchor_name>" (our rate over the anchor's: above 1 is ahead), from the best round of
// each. The benchmark's own time is ours (it runs with UseManualTime and one iteration).
template <typename Ours, typename Anchor>
void run_beside_anchor(benchmark::State& state, const std::string& unit, double amount,
                       const std::string& anchor_name, int rounds, Ours&& ours, Anchor&& anchor) {
  double best_ours = 1e30, best_anchor = 1e30;
  for (auto _ : state) {
    for (int i = 0; i < rounds && !state.error_occurred(); ++i) {
      best_ours = std::min(best_ours, seconds_of(state, ours));
      best_anchor = std::min(best_anchor, seconds_of(state, anchor));
    }
    state.SetIterationTime(best_ours);
  }
  if (state.error_occurred()) return;
  state.counters[unit + "_per_second"] = amount / best_ours;
  state.counters[anchor_name + "_" + unit + "_per_second"] = amount / best_anchor;
  state.counters["vs_" + anchor_name] = best_anchor / best_ours;
}

// Reports a figure beside the goal it is held to: "<name>" and "<name>_goal", so that each
// run shows at a glance which goals it meets.
inline void report_goal(benchmark::State& state, const std::string& name, double value,
                        double goal) {
  state.counters[name] = value;
  state.counters[name + "_goal"] = goal;
}

}  // namespace qr::bench
