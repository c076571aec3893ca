// The logs view's Refresh: the job history file read into its rows, newest first, and sorted
// by a column. A machine that has run jobs for years holds tens of thousands of records; a
// Refresh of 60,000 of them has to stay well under a second (the view itself shows only the
// rows on screen, so the rows' number costs it nothing more).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "catalog/catalog_records.h"
#include "desktop/app/log_history.h"

namespace {

// A logs.db of `records` job records, one in ten marked deleted.
std::string history_file(int64_t records) {
  char folder[] = "/tmp/qr-log-history-XXXXXX";
  if (::mkdtemp(folder) == nullptr) std::abort();
  const std::string path = std::string(folder) + "/logs.db";
  std::ofstream out(path, std::ios::binary);
  for (int64_t i = 0; i < records; ++i) {
    qr::Backup record{};
    std::snprintf(record.SCRIPT, sizeof record.SCRIPT, "Nightly %lld",
                  static_cast<long long>(i % 97));
    std::snprintf(record.BKPSET_PTH, sizeof record.BKPSET_PTH, "disk://D:\\sets\\s%lld.qk7",
                  static_cast<long long>(i));
    std::snprintf(record.LOG_PTH, sizeof record.LOG_PTH, "C:\\Quorkeeper\\logs\\%08llx.txt",
                  static_cast<long long>(0x60000000 + i * 60));
    record.ACTIVITY = int32_t(i % 3);
    record.LOG_DEL_IND = i % 10 == 0 ? 1 : 0;
    out.write(reinterpret_cast<const char*>(&record), sizeof record);
  }
  return path;
}

void remove_history(const std::string& path) {
  ::unlink(path.c_str());
  ::rmdir(path.substr(0, path.rfind('/')).c_str());
}

// Refresh as the view shows it first: newest first, no column sorted.
void refresh(benchmark::State& state) {
  const std::string path = history_file(state.range(0));
  for (auto _ : state) {
    bool opened = false;
    std::vector<qr::desktop::log_entry> rows = qr::desktop::read_log_history(path, opened);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  remove_history(path);
}
BENCHMARK(refresh)->Arg(20000)->Arg(60000)->Unit(benchmark::kMillisecond);

// Refresh with the rows sorted by a column, as after a click on its header.
void refresh_sorted(benchmark::State& state) {
  const std::string path = history_file(60000);
  const qr::desktop::log_sort sort{int(state.range(0)), true};
  for (auto _ : state) {
    bool opened = false;
    std::vector<qr::desktop::log_entry> rows = qr::desktop::read_log_history(path, opened);
    qr::desktop::sort_log_entries(rows, sort);
    benchmark::DoNotOptimize(rows.data());
  }
  remove_history(path);
}
BENCHMARK(refresh_sorted)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
