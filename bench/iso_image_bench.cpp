// Building an ISO 9660 / Joliet image of one prepared tree, with the image builder and with
// xorriso's mkisofs emulation on the same tree, both writing the image file. The builder
// should keep pace with xorriso. A second session that writes the same tree again over an
// import of the first should take about as long as the first; one that adds a small file to
// long-named earlier files writes about that file, not their data again; and long names that
// share their first characters cost about what short ones do. QR_BENCH_SMOKE=1 makes the
// trees tiny.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/child_figures.h"
#include "disc/import_iso_track.h"
#include "disc/iso_image_builder.h"
#include "platform/fs/drive_map.h"

namespace {

bool smoke() {
  const char* s = std::getenv("QR_BENCH_SMOKE");
  return s && *s && *s != '0';
}

// A fresh folder mapped as drive C: while it lives; the mapping before it comes back after.
struct scratch_drive {
  std::string root;
  std::string previous;

  explicit scratch_drive(const char* name) {
    std::string pattern = std::string("/tmp/qr-") + name + "-XXXXXX";
    root = ::mkdtemp(pattern.data());
    const char* drives = std::getenv("QR_DRIVES");
    previous = drives ? drives : "";
    ::setenv("QR_DRIVES", ("C=" + root).c_str(), 1);
    qr::fs::reload_drive_map();
  }
  ~scratch_drive() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    if (previous.empty()) ::unsetenv("QR_DRIVES"); else ::setenv("QR_DRIVES", previous.c_str(), 1);
    qr::fs::reload_drive_map();
  }
};

// A tree of folders with files of mixed sizes, made once on a drive of its own.
struct bench_tree {
  scratch_drive drive{"iso-bench"};
  uint64_t bytes = 0;

  bench_tree() {
    const int folders = smoke() ? 2 : 40;
    const int files = smoke() ? 3 : 50;
    std::mt19937 random(7);
    std::string data(1 << 20, '\0');
    for (char& c : data) c = char(random());
    for (int d = 0; d < folders; ++d) {
      const std::string dir = drive.root + "/tree/folder " + std::to_string(d) + "/sub";
      std::filesystem::create_directories(dir);
      for (int f = 0; f < files; ++f) {
        const size_t size = (random() % 4 == 0) ? random() % (1 << 20) : random() % 20000;
        std::ofstream(dir + "/file " + std::to_string(f) + ".dat", std::ios::binary)
            .write(data.data(), std::streamsize(size));
        bytes += size;
      }
    }
  }
};

bench_tree& tree() {
  static bench_tree t;
  return t;
}

// Names of `count` files: short ones, or long ones that share their first 24 characters, then
// a six-digit number and 120 more characters, as "<set> <number> <description>" names do: their
// ISO names collide in groups whose suffixed forms many groups share.
std::string many_name(int i, bool long_name) {
  if (!long_name) return "f" + std::to_string(i);
  return std::string(24, 'p') + std::to_string(1000000 + i).substr(1) + std::string(120, 't') +
         ".dat";
}

// One folder of `count` empty files, built into an image in a child process of its own so
// that its peak memory is the build's. Short names and long names sharing a prefix side by
// side: their time and memory should stay within a small factor of each other.
void BM_LongSharedPrefixNames(benchmark::State& state) {
  const int count = int(state.range(0));
  tree();
  scratch_drive drive("iso-names");
  for (const bool long_name : {false, true}) {
    const std::string folder = drive.root + (long_name ? "/long" : "/short");
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) std::ofstream(folder + "/" + many_name(i, long_name));
  }
  qr::bench::child_figures figures[2];
  for (auto _ : state) {
    for (const bool long_name : {false, true}) {
      const std::string top = long_name ? "long" : "short";
      const bool ok = qr::bench::in_child(
          [&](const auto&) {
            qr::disc::CIsoImageBuilder builder;
            builder.SetImageCacheFile("C:\\" + top + ".isf");
            builder.InsertFolder("C:\\" + top + "\\*.*", "\\");
            return builder.Counters().m_dwFileCount == uint32_t(count) &&
                   builder.Setup("C:\\" + top + ".iso", "", nullptr);
          },
          figures[long_name]);
      if (!ok) state.SkipWithError("image not built");
    }
  }
  const qr::bench::child_figures& s = figures[0];
  const qr::bench::child_figures& l = figures[1];
  state.counters["short_s"] = s.seconds;
  state.counters["long_s"] = l.seconds;
  state.counters["time_ratio"] = s.seconds > 0 ? l.seconds / s.seconds : 0;
  state.counters["short_peak_mb"] = s.peak_mb;
  state.counters["long_peak_mb"] = l.peak_mb;
  state.counters["memory_ratio"] = s.peak_mb > 0 ? l.peak_mb / s.peak_mb : 0;
}
// First, while this process is still small: its children start from its size.
BENCHMARK(BM_LongSharedPrefixNames)
    ->Arg(smoke() ? 100 : 20000)
    ->Arg(smoke() ? 200 : 100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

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
  const std::string command = "xorriso -as mkisofs -quiet -J -o '" + t.drive.root +
                              "/xorriso.iso' '" + t.drive.root + "/tree' >'" + t.drive.root +
                              "/xorriso.log' 2>&1";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("xorriso failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.bytes));
}
BENCHMARK(BM_XorrisoMkisofs)->Unit(benchmark::kMillisecond);

// Names that agree in their first 28 ISO characters, so every name after the first needs a
// suffix: "same/nnn...n<i>.dat".
std::string colliding_name(int i) { return "same/" + std::string(30, 'n') + std::to_string(i) + ".dat"; }

// One folder of colliding names, laid out, as InsertFolder and the write do.
void BM_CollidingNamesLayout(benchmark::State& state) {
  const int count = int(state.range(0));
  tree();  // its drive first, so that this one's mapping is undone after
  scratch_drive drive("iso-collide");
  std::filesystem::create_directories(drive.root + "/same");
  for (int i = 0; i < count; ++i) std::ofstream(drive.root + "/" + colliding_name(i)) << i;
  for (auto _ : state) {
    qr::disc::CIsoImageBuilder builder;
    builder.InsertFolder("C:\\same\\*.*", "\\");
    if (builder.Counters().m_dwFileCount != uint32_t(count)) state.SkipWithError("names lost");
  }
}
BENCHMARK(BM_CollidingNamesLayout)
    ->Arg(smoke() ? 50 : 1000)
    ->Arg(smoke() ? 100 : 4000)
    ->Unit(benchmark::kMillisecond);

double thread_cpu_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// CPU seconds of the child processes waited for so far.
double children_cpu_seconds() {
  rusage r{};
  ::getrusage(RUSAGE_CHILDREN, &r);
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// The first session of a disc: `pattern`'s folder under `root`, written to "C:\first.iso".
bool build_first(const std::string& pattern, const std::string& root) {
  qr::disc::CIsoImageBuilder builder;
  builder.SetImageCacheFile("C:\\first.isf");
  builder.InsertFolder(pattern, root);
  return builder.Setup("C:\\first.iso", "", nullptr);
}

// Makes `builder` the next session of "C:\first.iso": its import, starting where the disc is
// free. False when the import failed.
bool after_first(qr::disc::CIsoImageBuilder& builder) {
  builder.SetImageCacheFile("C:\\second.isf");
  qr::disc::CImportISOTrack importer;
  if (!importer.ImportFromFile("C:\\first.iso", &builder, true)) return false;
  builder.SetInitialLBA(builder.GetImportedVolumeEnd());
  return true;
}

// A user backs up the same tree to a multisession disc twice: the first session writes the
// tree, the second imports the first and writes the tree again, every file replacing the
// imported one of its name. Arguments: the number of files, how many share a folder, and
// whether they all lie in one folder of colliding names (else one folder holds them all
// under names of their own when the second equals the first). Prints each session's CPU
// seconds, the second's as a ratio to the first's, and the CPU seconds of xorriso's mkisofs
// emulation writing the same tree (Joliet and Rock Ridge, as the builder writes).
void BM_SecondSession(benchmark::State& state) {
  const int count = int(state.range(0));
  const int per_folder = int(state.range(1));
  const bool colliding = state.range(2) != 0;
  tree();
  scratch_drive drive("iso-sessions");
  for (int i = 0; i < count; ++i) {
    const std::string name = colliding ? colliding_name(i)
                             : per_folder >= count
                                 ? "one/file " + std::to_string(i) + ".dat"
                                 : "tree/folder " + std::to_string(i / per_folder) + "/file " +
                                       std::to_string(i % per_folder) + ".dat";
    const std::string path = drive.root + "/" + name;
    if (i % per_folder == 0)
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "file " << i << "\n";
  }
  const std::string top = colliding ? "same" : per_folder >= count ? "one" : "tree";
  const std::string pattern = "C:\\" + top + "\\*.*";
  const std::string root = per_folder >= count ? "\\" + top : "\\";
  double first = 0, second = 0;
  for (auto _ : state) {
    const double start = thread_cpu_seconds();
    if (!build_first(pattern, root)) state.SkipWithError("first not built");
    const double between = thread_cpu_seconds();
    {
      qr::disc::CIsoImageBuilder builder;
      if (!after_first(builder)) state.SkipWithError("first not imported");
      builder.InsertFolder(pattern, root);
      if (builder.Counters().m_dwFileCount != uint32_t(count)) state.SkipWithError("files lost");
      if (!builder.Setup("C:\\second.iso", "", nullptr)) state.SkipWithError("second not built");
    }
    first = between - start;
    second = thread_cpu_seconds() - between;
  }
  // Shown at once: xorriso may take long over a large folder (its ISO names collide).
  std::fprintf(stderr, "%d files, %d a folder: first session %.2f s, second %.2f s (%.2f)\n",
               count, per_folder, first, second, first > 0 ? second / first : 0);
  const std::string folder = drive.root + "/" + top;
  const double before = children_cpu_seconds();
  const std::string xorriso = "xorriso -as mkisofs -quiet -J -R -o '" + drive.root +
                              "/xorriso.iso' '" + folder + "' >'" + drive.root +
                              "/xorriso.log' 2>&1";
  if (std::system(xorriso.c_str()) != 0) state.SkipWithError("xorriso failed");
  state.counters["first_s"] = first;
  state.counters["second_s"] = second;
  state.counters["ratio"] = first > 0 ? second / first : 0;
  state.counters["xorriso_s"] = children_cpu_seconds() - before;
}
BENCHMARK(BM_SecondSession)
    ->Args({smoke() ? 40 : 16000, smoke() ? 10 : 100, 0})
    ->Args({smoke() ? 80 : 64000, smoke() ? 10 : 100, 0})
    ->Args({smoke() ? 50 : 8000, smoke() ? 50 : 8000, 1})
    ->Args({smoke() ? 60 : 64000, smoke() ? 60 : 64000, 0})
    ->Args({smoke() ? 70 : 128000, smoke() ? 70 : 128000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A disc of 50 files of 1 MiB with 145-byte names (their Rock Ridge names need more than a
// directory record under a long ISO name) gets a session that adds one file of 4 bytes. The
// session's bytes (counter "session_bytes") should be its folders and that file: the earlier
// files' data stays where it is.
void BM_AppendToLongNamedFiles(benchmark::State& state) {
  const int count = smoke() ? 3 : 50;
  tree();
  scratch_drive drive("iso-append");
  std::filesystem::create_directories(drive.root + "/long");
  std::filesystem::create_directories(drive.root + "/add");
  std::mt19937 random(11);
  std::string data(1 << 20, '\0');
  for (char& c : data) c = char(random());
  for (int i = 0; i < count; ++i) {
    std::string number = std::to_string(1000 + i);
    std::ofstream(drive.root + "/long/" + std::string(137, 'n') + number + ".dat", std::ios::binary)
        .write(data.data(), std::streamsize(data.size()));
  }
  std::ofstream(drive.root + "/add/new.txt", std::ios::binary) << "new\n";
  if (!build_first("C:\\long\\*.*", "\\")) state.SkipWithError("first not built");
  for (auto _ : state) {
    qr::disc::CIsoImageBuilder builder;
    if (!after_first(builder)) state.SkipWithError("first not imported");
    if (!builder.InsertItem("C:\\add\\new.txt", "\\new.txt")) state.SkipWithError("not added");
    builder.CheckSources();
    if (!builder.Setup("C:\\second.iso", "", nullptr)) state.SkipWithError("second not built");
  }
  state.counters["earlier_bytes"] = double(count) * double(data.size());
  state.counters["session_bytes"] = double(std::filesystem::file_size(drive.root + "/second.iso"));
}
BENCHMARK(BM_AppendToLongNamedFiles)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
