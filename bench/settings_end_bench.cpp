// The desktop program storing its options as it ends, into a user's settings file that holds
// a great many other keys (300,000: a file of about 13 MB). The first end after a start
// stores every option (none is in the file yet): value by value, each changed value rewrote
// the whole file; in one batch (platform/registry/write_batch.h), as the program now ends, the
// file is written once. A logout gives a program a few seconds, not minutes.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "desktop/app/options_record.h"
#include "desktop/app/options_registry.h"
#include "platform/registry/hive_format.h"
#include "platform/registry/write_batch.h"

namespace {

namespace fsys = std::filesystem;

// A registry folder whose user hive holds `keys` keys of another program, each with a value,
// kept as "pristine.reg" to put back before each end.
fsys::path registry_with(int64_t keys) {
  char folder[] = "/tmp/qr-settings-end-XXXXXX";
  if (::mkdtemp(folder) == nullptr) std::abort();
  std::ofstream out(fsys::path(folder) / "pristine.reg", std::ios::binary);
  out << qr::reg::hive_format_line << "\n";
  char line[96];
  for (int64_t i = 0; i < keys; ++i) {
    std::snprintf(line, sizeof line, "[Software\\Other\\Group%03lld\\Key%07lld]\n\"Value\"=dword:%08llx\n",
                  static_cast<long long>(i % 500), static_cast<long long>(i),
                  static_cast<long long>(i));
    out << line;
  }
  ::setenv("QR_REGISTRY_ROOT", folder, 1);
  return folder;
}

void put_back(const fsys::path& registry) {
  fsys::copy_file(registry / "pristine.reg", registry / "HKEY_CURRENT_USER.reg",
                  fsys::copy_options::overwrite_existing);
  fsys::remove(registry / "HKEY_CURRENT_USER.secrets.reg");
}

// The options as a user left them: the defaults, none of them in the file yet.
qr::desktop::OptionsRecord options() {
  qr::desktop::OptionsRecord record;
  qr::desktop::LoadDefaultOptions(record);
  return record;
}

// Stores the options `batched` or value by value, each end on the hive as it was first.
void end(benchmark::State& state, bool batched) {
  const fsys::path registry = registry_with(state.range(0));
  const qr::desktop::OptionsRecord record = options();
  qr::desktop::OptionsRecord options_read;
  for (auto _ : state) {
    state.PauseTiming();
    put_back(registry);
    // The program read its options from the file as it started: the file is parsed then.
    qr::desktop::LoadDefaultOptions(options_read);
    state.ResumeTiming();
    std::optional<qr::reg::write_batch> batch;
    if (batched) batch.emplace(qr::reg::hive::current_user);
    benchmark::DoNotOptimize(qr::desktop::SaveDefaultOptions(record));
    if (batch) benchmark::DoNotOptimize(batch->commit());
  }
  fsys::remove_all(registry);
}

// The options stored value by value: each changed value a write of the whole file.
void end_value_by_value(benchmark::State& state) { end(state, false); }
// The same in one batch, as the program ends.
void end_in_one_batch(benchmark::State& state) { end(state, true); }

// A smoke run under CTest takes a small hive; the figures come from the full one.
int64_t hive_keys() { return std::getenv("QR_BENCH_SMOKE") ? 3000 : 300000; }

}  // namespace

BENCHMARK(end_value_by_value)->Arg(hive_keys())->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(end_in_one_batch)->Arg(hive_keys())->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
