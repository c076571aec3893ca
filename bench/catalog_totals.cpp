// Counts the files and bytes below a drive of a recorded set, as the restore side asks for a
// selection's totals (GetTotalFileSizeAndCount), over sets of 250,000, 500,000 and 1,000,000
// files in folders of fifty. The time per file stays the same as the set grows: a count is
// linear in the set. QR_BENCH_SMOKE set: 2,000 and 4,000 files.
//
// Runs on the shared library as the desktop program loads it, in a temporary folder standing
// for C:.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "catalog/qrcatalog.h"
#include "platform/registry/tests/temp_folder.h"

namespace {

bool smoke() {
  const char* s = std::getenv("QR_BENCH_SMOKE");
  return s && *s && *s != '0';
}

struct environment {
  qr::testing::temp_folder drive, registry;
  environment() {
    ::setenv("QR_DRIVES", ("C=" + drive.path()).c_str(), 1);
    ::setenv("QR_REGISTRY_ROOT", registry.path().c_str(), 1);
    drive.make("Quorkeeper/data");
  }
};

environment& env() {
  static environment e;
  return e;
}

const std::string db = "C:\\Quorkeeper\\data";

// Records a set of `files` files as job `key`; false when the catalogue refused an item.
bool record_set(const std::string& key, int64_t files) {
  if (qr::OpenDB() != 0 || qr::OpenTablesEngine(db.c_str(), key.c_str(), false) != 0) return false;
  int attrib = 0, icon = 0, seq = 1;
  uint32_t offset = 0;
  bool ok =
      qr::AddDirRecordEngine("C:", "C:", key.c_str(), "0", attrib, offset, icon, 1, 0, 0) == 0;
  for (int64_t f = 0; f < files && ok; ++f) {
    const std::string folder = "C:\\folder " + std::to_string(f / 50);
    if (f % 50 == 0)
      ok = qr::AddDirRecordEngine("folder", folder.c_str(), key.c_str(), "0", attrib, offset, icon,
                                  1, 0, 0) == 0;
    const std::string path = folder + "\\file " + std::to_string(f) + ".doc";
    ok = ok && qr::AddFilesRecordEngine("file", path.c_str(), "<file size=\"1000\" time=\"1\">",
                                        key.c_str(), seq, offset, attrib, icon, 0) == 0;
  }
  return qr::CloseTablesEngine() == 0 && ok;
}

void BM_FolderTotals(benchmark::State& state) {
  const int64_t files = state.range(0);
  char key[9];
  std::snprintf(key, sizeof key, "%08x", unsigned(0x5f000000 + files % 0x1000000));
  env();
  if (!record_set(key, files) || qr::OpenDB() != 0 || qr::OpenTablesUI((db + "\\").c_str()) != 0 ||
      qr::OpenVersionTables((db + "\\").c_str(), key) != 0) {
    state.SkipWithError("the catalogue refused an item");
    return;
  }
  uint64_t counted = 0, bytes = 0;
  for (auto _ : state) {
    if (qr::GetTotalFileSizeAndCount("C:", key, counted, bytes) != 1) {
      state.SkipWithError("the count failed");
      break;
    }
  }
  if (counted != uint64_t(files)) state.SkipWithError("the count missed files");
  qr::CloseTablesUI();
  state.SetComplexityN(files);
  state.counters["files_per_second"] =
      benchmark::Counter(double(files) * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_FolderTotals)
    ->Apply([](benchmark::internal::Benchmark* b) {
      if (smoke()) {
        b->Arg(2000)->Arg(4000);
      } else {
        b->Arg(250000)->Arg(500000)->Arg(1000000);
      }
    })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
