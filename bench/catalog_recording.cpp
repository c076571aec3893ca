// Records a backup job into the catalogue the way the engine does it: the job's tables opened,
// every folder and file of a tree reported as it is written (AddDirRecordEngine,
// AddFilesRecordEngine), then the job's row and its media list, and the tables closed. The
// tree is a user's data: 200,000 files in folders three levels deep under a drive, forty to a
// folder on average, with the names such folders hold. QR_BENCH_SMOKE set: 2,000 files.
//
// Runs on the shared library as the engine loads it, in a temporary folder standing for C:.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "catalog/qrcatalog.h"
#include "platform/registry/tests/temp_folder.h"

namespace {

bool smoke() {
  const char* s = std::getenv("QR_BENCH_SMOKE");
  return s && *s && *s != '0';
}

size_t file_count() { return smoke() ? 2000 : 200000; }

struct item {
  bool folder = false;
  std::string name, path, size_time;
};

// A depth-first walk of the tree, folders before what they hold, as the engine reports it.
std::vector<item> make_tree(size_t files) {
  static const char* const words[] = {
      "report", "invoice", "Budget", "meeting notes", "IMG", "DSC", "draft", "Final", "scan",
      "letter", "contract", "photo", "presentation", "summary", "backup", "Project", "data",
      "minutes", "plan", "Copy of"};
  static const char* const extensions[] = {".doc", ".xls", ".pdf", ".JPG", ".txt",
                                           ".ppt", ".zip", ".msg", ".htm", ".csv"};
  static const char* const top[] = {"Documents and Settings", "Projects", "Shared", "Archive",
                                    "Photos"};
  std::mt19937 random(2024);
  const auto word = [&] { return std::string(words[random() % std::size(words)]); };
  const auto number = [&](unsigned below) { return std::to_string(random() % below); };
  std::vector<item> out;
  const auto add_folder = [&](const std::string& path, const std::string& name) {
    out.push_back({true, name, path, std::to_string(1000000000 + random() % 100000000)});
  };
  add_folder("C:", "C:");
  size_t made = 0;
  for (size_t t = 0; made < files; ++t) {
    const std::string first = std::string(top[t % std::size(top)]) +
                              (t < std::size(top) ? "" : " " + std::to_string(t));
    const std::string first_path = "C:\\" + first;
    add_folder(first_path, first);
    for (int s = 0; s < 20 && made < files; ++s) {
      const std::string second = word() + " " + std::to_string(s + 1);
      const std::string second_path = first_path + "\\" + second;
      add_folder(second_path, second);
      for (int l = 0; l < 8 && made < files; ++l) {
        const std::string third = word() + "_" + std::to_string(l + 1);
        const std::string third_path = second_path + "\\" + third;
        add_folder(third_path, third);
        const size_t in_folder = 10 + random() % 60;
        for (size_t f = 0; f < in_folder && made < files; ++f, ++made) {
          const std::string name = word() + "_" + number(1000) + "_" + std::to_string(f + 1) +
                                   extensions[random() % std::size(extensions)];
          out.push_back({false, name, third_path + "\\" + name,
                         "<file size=\"" + number(50000000) + "\" time=\"" +
                             std::to_string(1000000000 + random() % 100000000) + "\">"});
        }
      }
    }
  }
  return out;
}

// One temporary folder for the whole run, standing for drive C:; the library reads the drive
// map once, at its first use.
struct environment {
  qr::testing::temp_folder drive, registry;
  std::string db;
  environment() {
    ::setenv("QR_DRIVES", ("C=" + drive.path()).c_str(), 1);
    ::setenv("QR_REGISTRY_ROOT", registry.path().c_str(), 1);
    drive.make("Quorkeeper/data");
    db = "C:\\Quorkeeper\\data";
  }
};

environment& env() {
  static environment e;
  return e;
}

qr::Backup job_record(const std::string& key, size_t files) {
  qr::Backup b{};
  std::snprintf(b.REC_ID, sizeof b.REC_ID, "%s", key.c_str());
  std::snprintf(b.SCRIPT, sizeof b.SCRIPT, "Documents");
  std::snprintf(b.BKP_DATE, sizeof b.BKP_DATE, "20240131120000");
  std::snprintf(b.BKP_TYPE, sizeof b.BKP_TYPE, "D");
  std::snprintf(b.IDX_TYPE, sizeof b.IDX_TYPE, "XML");
  std::snprintf(b.BKPSET_PTH, sizeof b.BKPSET_PTH, "disk://D:\\Sets\\Documents.qk7");
  b.MAX_SEQ_NO = 1;
  b.STATUS_IND = 1;
  b.FILES = int64_t(files);
  b.MED_TYPE = 1;
  return b;
}

// Records the tree as one job; false when the catalogue refused anything.
bool record_job(const std::vector<item>& tree, const std::string& key, size_t files) {
  if (qr::OpenDB() != 0 || qr::OpenTablesEngine(env().db.c_str(), key.c_str(), false) != 0)
    return false;
  bool ok = true;
  int attrib = 0, icon = 0, seq = 1;
  uint32_t offset = 0;
  for (const item& i : tree) {
    const int rc =
        i.folder ? qr::AddDirRecordEngine(i.name.c_str(), i.path.c_str(), key.c_str(),
                                          i.size_time.c_str(), attrib, offset, icon, seq, 0, 0)
                 : qr::AddFilesRecordEngine(i.name.c_str(), i.path.c_str(), i.size_time.c_str(),
                                            key.c_str(), seq, offset, attrib, icon, 0);
    if (rc != 0) {
      std::fprintf(stderr, "%s: %d\n", i.path.c_str(), rc);
      ok = false;
      break;
    }
    offset += 4096;
  }
  qr::Backup b = job_record(key, files);
  ok = ok && qr::AddNewBackupRecordEngine(b) == 0 && qr::AddMediaSeq(key.c_str(), 1, 1) == 0;
  return qr::CloseTablesEngine() == 0 && ok;
}

void BM_RecordJob(benchmark::State& state) {
  const size_t files = file_count();
  const std::vector<item> tree = make_tree(files);
  uint32_t job = 0x5f3a0000;
  for (auto _ : state) {
    char key[9];
    std::snprintf(key, sizeof key, "%08x", job++);
    if (!record_job(tree, key, files)) {
      state.SkipWithError("the catalogue refused an item");
      return;
    }
  }
  state.counters["files"] = double(files);
  state.counters["items"] = double(tree.size());
  state.counters["files_per_second"] =
      benchmark::Counter(double(files) * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_RecordJob)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
