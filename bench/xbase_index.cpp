// Appends rows to a table shaped like the per-job file table (BKPFILES.DBF, all nine tags kept
// up to date, a memo path per row) under one lock, then seeks random identifiers through its
// unique tag. QR_BENCH_SMOKE set: a small table, so that the run under CTest stays short.
// Each run also reports the process's peak resident memory so far.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "platform/xbase/cdx_cache_budget.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/indexed_table.h"
#include "platform/xbase/tag_cursor.h"
#include "platform/xbase/tests/system_tables.h"

namespace {

using namespace qr::xbase;

uint32_t row_count() { return std::getenv("QR_BENCH_SMOKE") ? 10000 : 1000000; }
uint32_t seek_count() { return std::getenv("QR_BENCH_SMOKE") ? 10000 : 100000; }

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

double peak_memory_mb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

const auto& files_table() { return qr::xbase::testing::system_table("BKPFILES.DBF"); }
std::filesystem::path table_path() { return work().path() / files_table().file; }

int append_rows(indexed_table& t, uint32_t rows) {
  std::mt19937 random(42);
  table& d = t.data();
  int rc = d.lock_all();
  for (uint32_t i = 1; rc == code::success && i <= rows; ++i) {
    const std::string name = "file" + std::to_string(random() % 1000000) + ".dat";
    if ((rc = d.append_start()) != code::success ||
        (rc = d.set_integer("FILE_ID", i)) != code::success ||
        (rc = d.set_text("FILE_PTH", "C:\\data\\folder" + std::to_string(i / 100) + "\\" + name)) !=
            code::success ||
        (rc = d.set_integer("HASH", random() & 0x0FFFFFFF)) != code::success ||
        (rc = d.set_integer("MAX_FILEID", i == rows ? 1 : 0)) != code::success ||
        (rc = d.set_text("FILE_NAME", name)) != code::success ||
        (rc = d.set_integer("SORT_IND", 0)) != code::success ||
        (rc = d.set_integer("FILE_TYPE", random() % 8 == 0 ? 4 : 0)) != code::success ||
        (rc = d.set_integer("FILE_IND", random() % 10 == 0 ? 0 : 1)) != code::success)
      break;
    rc = d.append();
  }
  const int released = d.unlock();
  return rc != code::success ? rc : released;
}

void BM_AppendWithAllTags(benchmark::State& state) {
  if (const char* mb = std::getenv("QR_BENCH_INDEX_BUDGET_MB"))
    qr::xbase::cdx_cache_budget::set(size_t(std::atoll(mb)) << 20);
  const uint32_t rows = row_count();
  for (auto _ : state) {
    std::error_code ec;
    std::filesystem::remove(table_path(), ec);
    std::filesystem::remove(work().path() / "BKPFILES.CDX", ec);
    std::filesystem::remove(work().path() / "BKPFILES.FPT", ec);
    indexed_table t;
    if (t.create(table_path(), files_table().fields, files_table().tags) != code::success ||
        append_rows(t, rows) != code::success) {
      state.SkipWithError("append failed");
      return;
    }
  }
  state.counters["rows_per_second"] =
      benchmark::Counter(double(rows) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_memory_mb"] = peak_memory_mb();
}

void BM_SeekRandomIdentifiers(benchmark::State& state) {
  const uint32_t rows = row_count();
  indexed_table t;
  if (!std::filesystem::exists(table_path())) {
    if (t.create(table_path(), files_table().fields, files_table().tags) != code::success ||
        append_rows(t, rows) != code::success) {
      state.SkipWithError("setup failed");
      return;
    }
    t.close();
  }
  if (t.open(table_path(), files_table().tags) != code::success) {
    state.SkipWithError("open failed");
    return;
  }
  tag_cursor cursor(t.data(), t.index());
  cursor.select("FILE_TAG");
  std::mt19937 random(7);
  const uint32_t seeks = seek_count();
  for (auto _ : state) {
    for (uint32_t i = 0; i < seeks; ++i) {
      if (cursor.seek(double(1 + random() % rows)) != code::success) {
        state.SkipWithError("seek missed");
        return;
      }
    }
  }
  state.counters["seeks_per_second"] =
      benchmark::Counter(double(seeks) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_memory_mb"] = peak_memory_mb();
}

BENCHMARK(BM_AppendWithAllTags)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekRandomIdentifiers)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
