// The selection tables on a tree of folders of files (1,000 of 1,000 by default, a small one
// with QR_BENCH_SMOKE set): adding every row as the desktop program does, checking the root,
// reading back the rows to redraw, and one click in a folder of 100,000 files. Compare each
// with appending as many rows to an indexed table (xbase_index).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

void open_empty() {
  static state_folder folder;
  OpenCheckboxTable("");
  ClearTable(0);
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

int folders(const benchmark::State& s) { return smoke() ? 4 : int(s.range(0)); }
int files_per_folder() { return smoke() ? 50 : 1000; }

void BM_BuildTree(benchmark::State& s) {
  for (auto _ : s) {
    s.PauseTiming();
    open_empty();
    s.ResumeTiming();
    build(folders(s), files_per_folder());
  }
  s.counters["rows"] = double(folders(s)) * files_per_folder();
}

void BM_CheckRoot(benchmark::State& s) {
  open_empty();
  build(folders(s), files_per_folder());
  read_changed();
  bool on = true;
  for (auto _ : s) {
    if (on) {
      check("C:\\bench");
    } else {
      int changed = 0;
      uint32_t handle = 0;
      bool refresh = false;
      OnUncheck("C:\\bench", 0, 0, changed, handle, refresh, 0, 0, 0);
    }
    on = !on;
    s.PauseTiming();
    read_changed();
    s.ResumeTiming();
  }
}

void BM_ReadChanged(benchmark::State& s) {
  open_empty();
  build(folders(s), files_per_folder());
  read_changed();
  int64_t rows = 0;
  for (auto _ : s) {
    s.PauseTiming();
    SelectAll(0);
    ClearState(0);  // every row marked for redrawing
    s.ResumeTiming();
    rows = read_changed();
  }
  s.counters["rows"] = double(rows);
}

// One file of a checked folder of 100,000 files unchecked and checked again.
void BM_ClickInBigFolder(benchmark::State& s) {
  open_empty();
  build(1, smoke() ? 500 : 100000);
  check("C:\\bench\\folder0");
  read_changed();
  for (auto _ : s) {
    int changed = 0;
    uint32_t handle = 0;
    bool refresh = false;
    OnUncheck("C:\\bench\\folder0\\file7.dat", 0, 1, changed, handle, refresh, 0, 0, 0);
    check("C:\\bench\\folder0\\file7.dat");
    read_changed();
  }
}

BENCHMARK(BM_BuildTree)->Arg(20)->Arg(500)->Arg(1000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_CheckRoot)->Arg(20)->Arg(500)->Arg(1000)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_ReadChanged)->Arg(20)->Arg(500)->Arg(1000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ClickInBigFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
