// The selection tables on a tree of folders of files (1,000 of 1,000 by default, a small one
// with QR_BENCH_SMOKE set), each step the desktop program takes on every click or job start:
// adding every row, checking and unchecking the root, reading back the rows to redraw after
// each, the job's path list with 1,000 exclusions, the totals without stored figures, and one
// click in a folder of 100,000 files with its redraw rows.
//
// The anchor is the table engine's own measure of work: appending as many rows as the tree
// has, with all tags, to a table shaped like the per-job file table (xbase_index), timed in
// the same process before the first step that needs it. Each step reports its time over the
// anchor's ("<step>_vs_append") beside the goal it is held to ("<step>_vs_append_goal").
// The anchor and each step are timed three times and the quickest round counts: on a machine
// other work shares, one round moves by a fifth from run to run. The click is the exception:
// the slowest of its rounds counts, since a user waits for every click.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "bench/anchor.h"
#include "bench/xbase_append.h"
#include "selection/qrselection.h"

namespace {

using namespace qr::selection;

bool smoke() { return std::getenv("QR_BENCH_SMOKE") != nullptr; }

class state_folder {
 public:
  state_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qrsel-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    ::setenv("XDG_STATE_HOME", path_.c_str(), 1);
  }
  ~state_folder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }

 private:
  std::filesystem::path path_;
};

state_folder& folder() {
  static state_folder f;
  return f;
}

void open_empty() {
  folder();
  OpenCheckboxTable("");
  ClearTable(0);
}

template <typename Work>
double seconds(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int rounds() { return smoke() ? 1 : 3; }
// What a figure kept as the quickest of its rounds starts from.
constexpr double no_round = 1e30;
// The quickest of rounds() calls of `work`, in seconds.
template <typename Work>
double best_seconds(Work&& work) {
  double best = no_round;
  for (int round = 0; round < rounds(); ++round) best = std::min(best, seconds(work));
  return best;
}

// Seconds to append `rows` rows with all tags, measured once for each count in this process
// (the best of its rounds).
double append_seconds(benchmark::State& s, uint32_t rows) {
  static std::map<uint32_t, double> measured;
  if (auto at = measured.find(rows); at != measured.end()) return at->second;
  const std::filesystem::path table =
      std::filesystem::temp_directory_path() / ("qrsel-anchor-" + std::to_string(::getpid()));
  std::filesystem::create_directories(table);
  bool ok = true;
  const double t = best_seconds(
      [&] { ok = qr::bench::append_file_rows(table / "BKPFILES.DBF", rows, [] {}) && ok; });
  std::error_code ec;
  std::filesystem::remove_all(table, ec);
  if (!ok) s.SkipWithError("the anchor's append failed");
  return measured[rows] = t;
}

// Reports a step's seconds over the anchor's beside its goal.
void report(benchmark::State& s, const std::string& step, double step_seconds, uint32_t rows,
            double goal) {
  qr::bench::report_goal(s, step + "_vs_append", step_seconds / append_seconds(s, rows), goal);
}

// Adds C:\bench, its folders and their files, the way the desktop program shows them.
void build(int folders, int files) {
  int state = 1;
  uint32_t handle = 1;
  AddFilesRecord("C:", 1, 0, handle++, -1, state, 0, 0, 0, 0, 0, 0, 0);
  AddFilesRecord("C:\\bench", 1, 0, handle++, -1, state, 0, 0, 0, 0, 0, 0, 0);
  for (int d = 0; d < folders; ++d) {
    const std::string dir = "C:\\bench\\folder" + std::to_string(d);
    AddFilesRecord(dir.c_str(), 1, 0, handle++, -1, state, 0, 0, 0, 0, 0, 0, 0);
    for (int f = 0; f < files; ++f) {
      const std::string file = dir + "\\file" + std::to_string(f) + ".dat";
      AddFilesRecord(file.c_str(), 0, 0, 0, -1, state, 0, 0, 0, 0, 0, 0, 0);
    }
  }
}

void check(const char* path) {
  int changed = 0;
  uint32_t handle = 0;
  bool refresh = false;
  OnCheck(path, 0, changed, handle, refresh, 0, 0, 0);
}

int64_t read_changed() {
  std::string path;
  int state = 0, apply = 0, find = 0;
  uint32_t handle = 0, alias = 0;
  int32_t list = 0;
  int64_t rows = 0;
  while (GetChanged(path, state, handle, alias, list, apply, find, 0) == 1) ++rows;
  return rows;
}

// QR_BENCH_FOLDERS: the number of folders of a thousand files (for profiles of a smaller tree).
int folders(const benchmark::State& s) {
  if (const char* n = std::getenv("QR_BENCH_FOLDERS"); n && *n) return std::atoi(n);
  return smoke() ? 4 : int(s.range(0));
}
int files_per_folder() { return smoke() ? 50 : 1000; }
uint32_t tree_rows(const benchmark::State& s) { return uint32_t(folders(s) * files_per_folder()); }

void uncheck(const char* path, int others_selected) {
  int changed = 0;
  uint32_t handle = 0;
  bool refresh = false;
  OnUncheck(path, 0, others_selected, changed, handle, refresh, 0, 0, 0);
}

// Building the rows: at most twice the anchor.
void BM_BuildTree(benchmark::State& s) {
  append_seconds(s, tree_rows(s));
  double took = no_round;
  for (auto _ : s) {
    for (int round = 0; round < rounds(); ++round) {
      open_empty();
      took = std::min(took, seconds([&] { build(folders(s), files_per_folder()); }));
    }
    s.SetIterationTime(took);
  }
  s.counters["rows"] = tree_rows(s);
  report(s, "build", took, tree_rows(s), 2.0);
}

// Checking the root, reading the rows to redraw, unchecking it and reading them again: each
// at most half the anchor.
void BM_CheckRoot(benchmark::State& s) {
  append_seconds(s, tree_rows(s));
  open_empty();
  build(folders(s), files_per_folder());
  read_changed();
  double checking = no_round, unchecking = no_round, reading = no_round;
  int64_t rows = 0;
  for (auto _ : s) {
    for (int round = 0; round < rounds(); ++round) {
      checking = std::min(checking, seconds([] { check("C:\\bench"); }));
      const double read_checked = seconds([&] { rows = read_changed(); });
      unchecking = std::min(unchecking, seconds([] { uncheck("C:\\bench", 0); }));
      // Of the two reads in a round, the slower.
      reading = std::min(reading, std::max(read_checked, seconds([&] { rows = read_changed(); })));
    }
    s.SetIterationTime(checking + unchecking);
  }
  s.counters["rows"] = double(rows);
  report(s, "check", checking, tree_rows(s), 0.5);
  report(s, "uncheck", unchecking, tree_rows(s), 0.5);
  report(s, "read_changed", reading, tree_rows(s), 0.5);
}

// The job's path list with one file unchecked in each folder (1,000 exclusions), and the
// totals of that selection without stored figures: each under a tenth of the anchor.
void BM_PathListAndTotals(benchmark::State& s) {
  append_seconds(s, tree_rows(s));
  open_empty();
  build(folders(s), files_per_folder());
  check("C:\\bench");
  for (int d = 0; d < folders(s); ++d)
    uncheck(("C:\\bench\\folder" + std::to_string(d) + "\\file7.dat").c_str(), 1);
  read_changed();
  double listing = 0, summing = 0;
  int64_t paths = 0;
  for (auto _ : s) {
    listing = best_seconds([&] {
      std::string path;
      int32_t handle = 0;
      int exclude = 0;
      int64_t files = 0, bytes = 0;
      paths = 0;
      while (GetPathsForBkp(path, handle, exclude, files, bytes) == 1) ++paths;
    });
    summing = best_seconds([] {
      int64_t bytes = 0, files = 0;
      GetFileTotals(bytes, files, 0);
    });
    s.SetIterationTime(listing + summing);
  }
  s.counters["paths"] = double(paths);
  report(s, "path_list", listing, tree_rows(s), 0.1);
  report(s, "totals", summing, tree_rows(s), 0.1);
}

// One file of a checked folder of 100,000 files unchecked and checked again, each with its
// redraw rows: under a fiftieth of the anchor for a million rows.
void BM_ClickInBigFolder(benchmark::State& s) {
  const uint32_t anchor_rows = smoke() ? 200 : 1000000;
  append_seconds(s, anchor_rows);
  open_empty();
  build(1, smoke() ? 500 : 100000);
  check("C:\\bench\\folder0");
  read_changed();
  double slowest = 0;
  for (auto _ : s) {
    const double took = seconds([] {
      uncheck("C:\\bench\\folder0\\file7.dat", 1);
      read_changed();
    });
    const double again = seconds([] {
      check("C:\\bench\\folder0\\file7.dat");
      read_changed();
    });
    slowest = std::max({slowest, took, again});
    s.SetIterationTime(took + again);
  }
  report(s, "click", slowest, anchor_rows, 0.02);
}

BENCHMARK(BM_BuildTree)->Arg(1000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_CheckRoot)->Arg(1000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_PathListAndTotals)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(BM_ClickInBigFolder)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
