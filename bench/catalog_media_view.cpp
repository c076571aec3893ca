// Walks the media view set by set, as the desktop program fills it, over catalogues of 2,500,
// 5,000 and 10,000 job-volume links (each set on two of a hundred volumes). The time per link
// stays the same as the catalogue grows: a walk costs time linear in its links. QR_BENCH_SMOKE
// set: 250 and 500 links.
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

constexpr uint32_t volumes = 100;

// A catalogue of `links` links in a folder of its own under the temporary drive; false when
// the catalogue refused a row.
bool make_catalogue(const std::string& db, int64_t links) {
  if (qr::OpenDB() != 0 || qr::OpenTablesEngine(db.c_str(), "5f000000", true) != 0) return false;
  bool ok = true;
  for (uint32_t v = 1; v <= volumes && ok; ++v) {
    qr::Media m{};
    m.VOL_ID = v;
    std::snprintf(m.FILE_PTH, sizeof m.FILE_PTH, "D:\\Sets\\%u", v);
    m.TYPE = 1;
    ok = qr::AddMediaRecord(m) == 1;
  }
  for (uint32_t set = 0; set < uint32_t(links / 2) && ok; ++set) {
    qr::Backup b{};
    std::snprintf(b.REC_ID, sizeof b.REC_ID, "%08x", (0x5f000001u + set) & 0x7fffffffu);
    std::snprintf(b.BKP_DATE, sizeof b.BKP_DATE, "2024%010u", (100000000u + set) % 1000000000u);
    std::snprintf(b.BKP_TYPE, sizeof b.BKP_TYPE, "D");
    std::snprintf(b.IDX_TYPE, sizeof b.IDX_TYPE, "XML");
    std::snprintf(b.BKPSET_PTH, sizeof b.BKPSET_PTH, "disk://D:\\Sets\\%u.qk7", set);
    b.FILES = 10;
    b.MED_TYPE = 1;
    ok = qr::AddNewBackupRecordEngine(b) == 0;
    for (uint32_t k = 0; k < 2 && ok; ++k) {
      qr::Medbkp l{};
      std::snprintf(l.REC_ID, sizeof l.REC_ID, "%s", b.REC_ID);
      l.VOL_ID = uint32_t((set * 2 + k) % volumes) + 1;
      ok = qr::AddMedBkpRecord(l) == 1;
    }
  }
  return qr::CloseTablesEngine() == 0 && ok;
}

struct environment {
  qr::testing::temp_folder drive, registry;
  environment() {
    ::setenv("QR_DRIVES", ("C=" + drive.path()).c_str(), 1);
    ::setenv("QR_REGISTRY_ROOT", registry.path().c_str(), 1);
  }
};

environment& env() {
  static environment e;
  return e;
}

void BM_MediaViewWalk(benchmark::State& state) {
  const int64_t links = state.range(0);
  const std::string folder = "view" + std::to_string(links);
  env().drive.make(folder);
  const std::string db = "C:\\" + folder;
  if (!make_catalogue(db, links) || qr::OpenDB() != 0 ||
      qr::OpenTablesUI((db + "\\").c_str()) != 0) {
    state.SkipWithError("the catalogue refused a row");
    return;
  }
  qr::MediaTypes by_set{};
  by_set.all = 1;
  int64_t walked = 0;
  for (auto _ : state) {
    qr::Backup b{};
    qr::Media m{};
    walked = 0;
    while (qr::DisplayMediaBackups(by_set, b, m) == 1) ++walked;
  }
  if (walked != links) state.SkipWithError("the walk missed links");
  qr::CloseTablesUI();
  state.SetComplexityN(links);
  state.counters["links"] = double(links);
  state.counters["links_per_second"] =
      benchmark::Counter(double(links) * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_MediaViewWalk)
    ->Apply([](benchmark::internal::Benchmark* b) {
      if (smoke()) {
        b->Arg(250)->Arg(500);
      } else {
        b->Arg(2500)->Arg(5000)->Arg(10000);
      }
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
