// Building an ISO 9660 / Joliet image of one prepared tree, with the image builder and with
// xorriso's mkisofs emulation on the same tree, both writing the image file. The builder
// should keep pace with xorriso. QR_BENCH_SMOKE=1 makes the tree tiny.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "disc/iso_image_builder.h"
#include "platform/fs/drive_map.h"

namespace {

bool smoke() {
  const char* s = std::getenv("QR_BENCH_SMOKE");
  return s && *s && *s != '0';
}

// A tree of folders with files of mixed sizes, made once under a folder of its own that is
// mapped as drive C:.
struct bench_tree {
  std::string root;
  uint64_t bytes = 0;

  bench_tree() {
    char pattern[] = "/tmp/qr-iso-bench-XXXXXX";
    root = ::mkdtemp(pattern);
    const int folders = smoke() ? 2 : 40;
    const int files = smoke() ? 3 : 50;
    std::mt19937 random(7);
    std::string data(1 << 20, '\0');
    for (char& c : data) c = char(random());
    for (int d = 0; d < folders; ++d) {
      const std::string dir = root + "/tree/folder " + std::to_string(d) + "/sub";
      std::filesystem::create_directories(dir);
      for (int f = 0; f < files; ++f) {
        const size_t size = (random() % 4 == 0) ? random() % (1 << 20) : random() % 20000;
        std::ofstream(dir + "/file " + std::to_string(f) + ".dat", std::ios::binary)
            .write(data.data(), std::streamsize(size));
        bytes += size;
      }
    }
    ::setenv("QR_DRIVES", ("C=" + root).c_str(), 1);
    qr::fs::reload_drive_map();
  }
  ~bench_tree() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

bench_tree& tree() {
  static bench_tree t;
  return t;
}

void BM_ImageBuilder(benchmark::State& state) {
  bench_tree& t = tree();
  for (auto _ : state) {
    qr::disc::CIsoImageBuilder builder;
    builder.SetImageCacheFile("C:\\cache.isf");
    builder.InsertFolder("C:\\tree\\*.*", "\\");
    if (!builder.Setup("C:\\builder.iso", "", nullptr)) state.SkipWithError("image not built");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.bytes));
}
BENCHMARK(BM_ImageBuilder)->Unit(benchmark::kMillisecond);

void BM_XorrisoMkisofs(benchmark::State& state) {
  bench_tree& t = tree();
  const std::string command = "xorriso -as mkisofs -quiet -J -o '" + t.root + "/xorriso.iso' '" +
                              t.root + "/tree' >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("xorriso failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.bytes));
}
BENCHMARK(BM_XorrisoMkisofs)->Unit(benchmark::kMillisecond);

// One folder of names that agree in their first 28 ISO characters, so every name after the
// first needs a suffix: laid out, as InsertFolder and the write do.
void BM_CollidingNamesLayout(benchmark::State& state) {
  const int count = int(state.range(0));
  char pattern[] = "/tmp/qr-iso-collide-XXXXXX";
  const std::string root = ::mkdtemp(pattern);
  const char* drives = std::getenv("QR_DRIVES");
  const std::string previous = drives ? drives : "";
  const std::string folder = root + "/same";
  std::filesystem::create_directories(folder);
  for (int i = 0; i < count; ++i)
    std::ofstream(folder + "/" + std::string(30, 'n') + std::to_string(i) + ".dat") << i;
  ::setenv("QR_DRIVES", ("C=" + root).c_str(), 1);
  qr::fs::reload_drive_map();
  for (auto _ : state) {
    qr::disc::CIsoImageBuilder builder;
    builder.InsertFolder("C:\\same\\*.*", "\\");
    if (builder.Counters().m_dwFileCount != uint32_t(count)) state.SkipWithError("names lost");
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  // The drive map the other benchmarks set up, back again.
  if (previous.empty()) ::unsetenv("QR_DRIVES"); else ::setenv("QR_DRIVES", previous.c_str(), 1);
  qr::fs::reload_drive_map();
}
BENCHMARK(BM_CollidingNamesLayout)
    ->Arg(smoke() ? 50 : 1000)
    ->Arg(smoke() ? 100 : 4000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
