// The scheduler's next-run rules on schedules that have fallen far behind (a service that was
// off for years, a table copied from an old machine): each rule moves such a schedule on in
// whole steps before it steps day by day, so the work stays small however long the gap. Also
// the conversion of a wall-clock time to an instant, which every comparison with the present
// makes.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <ctime>

#include "scheduler/next_run.h"
#include "scheduler/planner_clock.h"

namespace {

using qr::planner::schedule_stamp;

int64_t fixed_present = 0;
int64_t present() { return fixed_present; }

void set_up() {
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  fixed_present = qr::planner::instant_of({2024, 3, 5, 12, 0});
  qr::planner::set_clock(present);
}

// The first run after the present of a daily schedule last due `years` years ago.
void daily_far_behind(benchmark::State& state) {
  set_up();
  const schedule_stamp base{int(2024 - state.range(0)), 3, 1, 22, 0};
  for (auto _ : state) benchmark::DoNotOptimize(qr::planner::NextIntervalRun(base, 3, 0));
}
BENCHMARK(daily_far_behind)->Arg(1)->Arg(20);

void hourly_far_behind(benchmark::State& state) {
  set_up();
  const schedule_stamp base{int(2024 - state.range(0)), 3, 1, 9, 30};
  for (auto _ : state) benchmark::DoNotOptimize(qr::planner::NextIntervalRun(base, 0, 4));
}
BENCHMARK(hourly_far_behind)->Arg(1)->Arg(20);

void weekly_far_behind(benchmark::State& state) {
  set_up();
  const schedule_stamp base{int(2024 - state.range(0)), 1, 1, 10, 0};
  const qr::planner::day_flags days{0, 1, 0, 0, 1, 0, 0};
  for (auto _ : state) benchmark::DoNotOptimize(qr::planner::NextWeeklyRun(base, 2, days, true));
}
BENCHMARK(weekly_far_behind)->Arg(1)->Arg(20);

void monthly_far_behind(benchmark::State& state) {
  set_up();
  const schedule_stamp base{int(2024 - state.range(0)), 1, 31, 10, 0};
  for (auto _ : state) benchmark::DoNotOptimize(qr::planner::NextMonthlyRun(base, 31, 1, true));
}
BENCHMARK(monthly_far_behind)->Arg(1)->Arg(20);

void wall_clock_to_instant(benchmark::State& state) {
  set_up();
  const schedule_stamp s{2024, 10, 27, 2, 30};  // in the autumn repeat
  for (auto _ : state) benchmark::DoNotOptimize(qr::planner::instant_of(s));
}
BENCHMARK(wall_clock_to_instant);

}  // namespace

BENCHMARK_MAIN();
