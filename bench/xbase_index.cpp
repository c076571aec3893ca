// The table engine beside SQLite on the same rows, shaped like the per-job file table
// (BKPFILES.DBF: all nine tags kept up to date, a memo path per row; in SQLite nine equivalent
// indexes, no journal, no sync, one transaction):
// - appending the rows under one lock (one transaction);
// - seeking random identifiers through the unique tag after reopening, without the lock and
//   under it (in SQLite outside a transaction and inside one);
// - the peak memory of a process that appends 50k, 200k, 800k and 2M rows, each in a process
//   of its own, beside SQLite's and the index cache's share of the budget all index files
//   share.
// Each reports our rate, the anchor's and their ratio ("vs_sqlite", above 1 is ahead).
// QR_BENCH_SMOKE set: small tables, so that the run under CTest stays short.
// QR_BENCH_INDEX_BUDGET_MB sets the index budget (else the default). QR_BENCH_KEEP names a
// folder that gets a copy of each table written ("rows-N"), so that the files two builds
// write can be compared byte for byte.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "bench/anchor.h"
#include "bench/child_figures.h"
#include "bench/file_rows.h"
#include "bench/sqlite_file_table.h"
#include "bench/xbase_append.h"
#include "platform/xbase/cdx_cache_budget.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/indexed_table.h"
#include "platform/xbase/tag_cursor.h"
#include "platform/xbase/tests/system_tables.h"

namespace {

using namespace qr::xbase;
using qr::bench::child_figures;
using qr::bench::file_row;
using qr::bench::file_rows;
using qr::bench::in_child;
using qr::bench::peak_memory_mb;
using qr::bench::sqlite_file_table;

bool smoke() { return std::getenv("QR_BENCH_SMOKE") != nullptr; }
uint32_t row_count() { return smoke() ? 10000 : 1000000; }
uint32_t seek_count() { return smoke() ? 10000 : 100000; }

class folder {
 public:
  folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "xbase-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~folder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

folder& work() {
  static folder f;
  return f;
}

void apply_budget() {
  if (const char* mb = std::getenv("QR_BENCH_INDEX_BUDGET_MB"))
    cdx_cache_budget::set(size_t(std::atoll(mb)) << 20);
}

using qr::bench::files_table;
std::filesystem::path table_path() { return work().path() / files_table().file; }
std::filesystem::path sqlite_path() { return work().path() / "files.sqlite"; }

// Creates the table anew and appends `rows` rows under one lock; `each` is called every
// thousand rows.
template <typename Each>
bool write_table(uint32_t rows, Each each) {
  if (!qr::bench::append_file_rows(table_path(), rows, each)) return false;
  if (const char* keep = std::getenv("QR_BENCH_KEEP"); keep && *keep) {
    const std::filesystem::path to = std::filesystem::path(keep) / ("rows-" + std::to_string(rows));
    std::error_code failed;
    std::filesystem::create_directories(to, failed);
    for (const char* name : {"BKPFILES.DBF", "BKPFILES.CDX", "BKPFILES.FPT"})
      if (!failed)
        std::filesystem::copy_file(work().path() / name, to / name,
                                   std::filesystem::copy_options::overwrite_existing, failed);
    return !failed;
  }
  return true;
}
bool write_table(uint32_t rows) {
  return write_table(rows, [] {});
}

bool write_sqlite(uint32_t rows) {
  sqlite_file_table s;
  if (!s.create(sqlite_path()) || !s.begin()) return false;
  file_rows source(rows);
  file_row row;
  for (uint32_t i = 1; i <= rows; ++i) {
    source.make(i, row);
    if (!s.append(row)) return false;
  }
  return s.commit();
}

void BM_AppendWithAllTags(benchmark::State& state) {
  apply_budget();
  const uint32_t rows = row_count();
  // Processor time moves less than the clock on a machine other work shares.
  double cpu_seconds = 0;
  // The best of three rounds of each, as the goal is a rate of this machine's: a round other
  // work on it slowed says nothing of the table's.
  qr::bench::run_beside_anchor(
      state, "rows", rows, "sqlite", smoke() ? 1 : 3,
      [&] {
        const double start = qr::bench::processor_seconds();
        const bool ok = write_table(rows);
        const double cpu = qr::bench::processor_seconds() - start;
        if (cpu_seconds == 0 || cpu < cpu_seconds) cpu_seconds = cpu;
        return ok;
      },
      [&] { return write_sqlite(rows); });
  if (cpu_seconds > 0) state.counters["cpu_rows_per_second"] = rows / cpu_seconds;
  state.counters["peak_memory_mb"] = peak_memory_mb();
  // A million rows with all tags at 250k rows a second or more.
  if (!state.error_occurred())
    qr::bench::report_goal(state, "rows_per_second", state.counters["rows_per_second"], 250000);
}

// range(0): 1 to seek under the lock (inside a transaction).
void BM_SeekRandomIdentifiers(benchmark::State& state) {
  apply_budget();
  const bool locked = state.range(0) != 0;
  const uint32_t rows = row_count();
  if ((!std::filesystem::exists(table_path()) && !write_table(rows)) ||
      (!std::filesystem::exists(sqlite_path()) && !write_sqlite(rows))) {
    state.SkipWithError("setup failed");
    return;
  }
  const uint32_t seeks = seek_count();
  auto ours = [&] {
    indexed_table t;
    if (t.open(table_path(), files_table().tags) != code::success) return false;
    if (locked && t.data().lock_all() != code::success) return false;
    tag_cursor cursor(t.data(), t.index());
    cursor.select("FILE_TAG");
    std::mt19937 random(7);
    for (uint32_t i = 0; i < seeks; ++i)
      if (cursor.seek(double(1 + random() % rows)) != code::success) return false;
    return !locked || t.data().unlock() == code::success;
  };
  auto anchor = [&] {
    sqlite_file_table s;
    if (!s.open(sqlite_path()) || (locked && !s.begin())) return false;
    std::mt19937 random(7);
    for (uint32_t i = 0; i < seeks; ++i)
      if (!s.seek(1 + random() % rows)) return false;
    return !locked || s.commit();
  };
  qr::bench::run_beside_anchor(state, "seeks", seeks, "sqlite", 3, ours, anchor);
  state.counters["peak_memory_mb"] = peak_memory_mb();
}

// range(0): rows.
void BM_PeakMemoryByRows(benchmark::State& state) {
  apply_budget();
  const uint32_t rows = uint32_t(state.range(0)) / (smoke() ? 100 : 1);
  // The work folder is made here: one made first in a child would outlive it (a child leaves
  // without running destructors) and stay behind, full of tables.
  work();
  child_figures ours, anchor;
  auto table_work = [&](const std::function<void(double)>& note) {
    size_t cache = 0;
    const bool ok =
        write_table(rows, [&] { cache = std::max(cache, cdx_cache_budget::total()); });
    note(double(cache) / double(1 << 20));
    return ok;
  };
  for (auto _ : state) {
    if (!in_child(table_work, ours) ||
        !in_child([&](const auto&) { return write_sqlite(rows); }, anchor)) {
      state.SkipWithError("a child failed");
      return;
    }
    state.SetIterationTime(ours.seconds);
  }
  state.counters["rows_per_second"] = rows / ours.seconds;
  state.counters["sqlite_rows_per_second"] = rows / anchor.seconds;
  state.counters["vs_sqlite"] = anchor.seconds / ours.seconds;
  // Processor time moves less than the clock on a machine other work shares.
  state.counters["cpu_rows_per_second"] = rows / ours.cpu_seconds;
  state.counters["sqlite_cpu_rows_per_second"] = rows / anchor.cpu_seconds;
  state.counters["cpu_vs_sqlite"] = anchor.cpu_seconds / ours.cpu_seconds;
  state.counters["peak_memory_mb"] = ours.peak_mb;
  state.counters["sqlite_peak_memory_mb"] = anchor.peak_mb;
  state.counters["memory_over_sqlite"] = ours.peak_mb / anchor.peak_mb;
  state.counters["index_cache_mb"] = ours.extra;  // the most all index caches held
  state.counters["index_budget_mb"] = double(cdx_cache_budget::get()) / double(1 << 20);
}

// First, while this process is still small: its children start from its size.
BENCHMARK(BM_PeakMemoryByRows)->Apply(qr::bench::at_memory_sizes);
BENCHMARK(BM_AppendWithAllTags)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekRandomIdentifiers)
    ->ArgName("locked")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
