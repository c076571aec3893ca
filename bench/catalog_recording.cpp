// Records a backup job into the catalogue the way the engine does it: the job's tables opened,
// every folder and file of a tree reported as it is written (AddDirRecordEngine,
// AddFilesRecordEngine), then the job's row and its media list, and the tables closed. The
// tree is a user's data: files in folders three levels deep under a drive, forty to a folder
// on average, with the names such folders hold.
//
// Beside it, the anchor: the same two rows per item (the file table's and the version
// table's) appended to SQLite tables with the same columns and an index for each of the 32
// tags, in one transaction without journal or sync, parents found through a map as the
// catalogue's hold finds them. Each job of 50k, 200k, 800k and 2M files is recorded in a
// process of its own, ours and then the anchor's, so that the peak memory each reports is its
// own, three times over (the quickest round counts, and the highest peak); "vs_sqlite" is our
// rate over the anchor's (above 1 is ahead), "rate_vs_50k" our rate over ours at 50k files
// (1 is flat); beside their goals, the rate at 200k files and at 2M "rate_vs_200k" (the 2M
// rate over that of 200k-file jobs recorded beside it, see BM_RecordJob). QR_BENCH_SMOKE set:
// a hundredth of the files.
// QR_BENCH_INDEX_CACHE_MB: the machine's index cache setting the jobs run under (by default
// none, so the default budget).
//
// Runs on the shared library as the engine loads it, in a temporary folder standing for C:.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/anchor.h"
#include "bench/child_figures.h"
#include "bench/sqlite_tables.h"
#include "catalog/index_cache_setting.h"
#include "catalog/qrcatalog.h"
#include "platform/fs/special_folders.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/tests/temp_folder.h"

namespace {

bool smoke() {
  const char* s = std::getenv("QR_BENCH_SMOKE");
  return s && *s && *s != '0';
}

// QR_BENCH_OURS_ONLY set: the anchor is left out (for profiles and before/after pairs of our
// own recording, where its minutes buy nothing).
bool ours_only() {
  const char* s = std::getenv("QR_BENCH_OURS_ONLY");
  return s && *s && *s != '0';
}

struct item {
  bool folder = false;
  std::string name, path, size_time;
};

// A depth-first walk of a tree of `files` files, folders before what they hold, as the engine
// reports it: `visit` gets each item and gives false to stop. False when stopped.
bool walk_tree(size_t files, const std::function<bool(const item&)>& visit) {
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
  item i;
  const auto folder = [&](const std::string& path, const std::string& name) {
    i.folder = true;
    i.name = name;
    i.path = path;
    i.size_time = std::to_string(1000000000 + random() % 100000000);
    return visit(i);
  };
  if (!folder("C:", "C:")) return false;
  size_t made = 0;
  for (size_t t = 0; made < files; ++t) {
    const std::string first = std::string(top[t % std::size(top)]) +
                              (t < std::size(top) ? "" : " " + std::to_string(t));
    const std::string first_path = "C:\\" + first;
    if (!folder(first_path, first)) return false;
    for (int s = 0; s < 20 && made < files; ++s) {
      const std::string second = word() + " " + std::to_string(s + 1);
      const std::string second_path = first_path + "\\" + second;
      if (!folder(second_path, second)) return false;
      for (int l = 0; l < 8 && made < files; ++l) {
        const std::string third = word() + "_" + std::to_string(l + 1);
        const std::string third_path = second_path + "\\" + third;
        if (!folder(third_path, third)) return false;
        const size_t in_folder = 10 + random() % 60;
        for (size_t f = 0; f < in_folder && made < files; ++f, ++made) {
          i.folder = false;
          i.name = word() + "_" + number(1000) + "_" + std::to_string(f + 1) +
                   extensions[random() % std::size(extensions)];
          i.path = third_path + "\\" + i.name;
          i.size_time = "<file size=\"" + number(50000000) + "\" time=\"" +
                        std::to_string(1000000000 + random() % 100000000) + "\">";
          if (!visit(i)) return false;
        }
      }
    }
  }
  return true;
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
    if (const char* mb = std::getenv("QR_BENCH_INDEX_CACHE_MB"); mb && *mb) {
      qr::reg::key k;
      if (qr::reg::key::create(qr::reg::hive::local_machine, qr::fs::platform_settings_key, k) !=
              qr::reg::ok ||
          k.set_value(qr::catalog::index_cache_setting,
                      qr::reg::value::dword(uint32_t(std::strtoul(mb, nullptr, 10)))) !=
              qr::reg::ok)
        std::fprintf(stderr, "the index cache setting could not be written\n");
    }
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

// Records a tree of `files` files as one job; false when the catalogue refused anything.
bool record_job(const std::string& key, size_t files) {
  if (qr::OpenDB() != 0 || qr::OpenTablesEngine(env().db.c_str(), key.c_str(), false) != 0)
    return false;
  int attrib = 0, icon = 0, seq = 1;
  uint32_t offset = 0;
  bool ok = walk_tree(files, [&](const item& i) {
    const int rc =
        i.folder ? qr::AddDirRecordEngine(i.name.c_str(), i.path.c_str(), key.c_str(),
                                          i.size_time.c_str(), attrib, offset, icon, seq, 0, 0)
                 : qr::AddFilesRecordEngine(i.name.c_str(), i.path.c_str(), i.size_time.c_str(),
                                            key.c_str(), seq, offset, attrib, icon, 0);
    if (rc != 0) std::fprintf(stderr, "%s: %d\n", i.path.c_str(), rc);
    offset += 4096;
    return rc == 0;
  });
  qr::Backup b = job_record(key, files);
  ok = ok && qr::AddNewBackupRecordEngine(b) == 0 && qr::AddMediaSeq(key.c_str(), 1, 1) == 0;
  ok = qr::CloseTablesEngine() == 0 && ok;
  // QR_BENCH_KEEP names a folder that gets a copy of the catalogue each job left, so that the
  // files two builds write can be compared byte for byte.
  if (const char* keep = std::getenv("QR_BENCH_KEEP"); ok && keep && *keep) {
    std::error_code failed;
    std::filesystem::copy(env().drive.path() + "/Quorkeeper/data",
                          std::filesystem::path(keep) / key,
                          std::filesystem::copy_options::recursive, failed);
    ok = !failed;
  }
  return ok;
}

// The parent folder's path of an item ("C:" for "C:\\x"); empty for a drive.
std::string parent_of(const std::string& path) {
  const size_t cut = path.rfind('\\');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// The same rows appended to SQLite.
bool record_sqlite(const std::string& key, size_t files) {
  using qr::xbase::testing::system_table;
  qr::bench::sqlite_tables db;
  if (!db.create(env().drive.path() + "/anchor.sqlite",
                 {&system_table("BKPFILES.DBF"), &system_table("FileVersions.dbf")}) ||
      !db.begin())
    return false;
  const auto file = [&](const char* name) { return db.column(0, name); };
  const auto version = [&](const char* name) { return db.column(1, name); };
  const int f_id = file("FILE_ID"), f_path = file("FILE_PTH"), f_hash = file("HASH"),
            f_max = file("MAX_FILEID"), f_name = file("FILE_NAME"), f_sort = file("SORT_IND"),
            f_type = file("FILE_TYPE"), f_ind = file("FILE_IND");
  const int v_id = version("FILE_ID"), v_rec = version("REC_ID"), v_type = version("FILE_TYPE"),
            v_ind = version("FILE_IND"), v_version = version("VERSION"),
            v_nonsel = version("NONSEL_IND"), v_icon = version("ICON"), v_size = version("SIZE"),
            v_time = version("TIME"), v_seq = version("SEQ_NO"), v_offset = version("OFFSET"),
            v_attrib = version("ATTRIB"), v_check = version("CHK_ID_IND"),
            v_complete = version("COMPL_IND"), v_parent = version("PRV_FILEID"),
            v_common = version("COMMON_IND"), v_max = version("MAX_VERS");
  std::unordered_map<std::string, uint32_t> folders;
  uint32_t id = 0, offset = 0;
  const bool ok = walk_tree(files, [&](const item& i) {
    const auto parent = folders.find(parent_of(i.path));
    const uint32_t parent_id = parent == folders.end() ? 0 : parent->second;
    ++id;
    if (i.folder) folders.emplace(i.path, id);
    db.start(0);
    db.set(f_id, id);
    db.set(f_path, i.path);
    db.set(f_hash, int64_t(std::hash<std::string>{}(i.path) & 0x0FFFFFFF));
    db.set(f_max, 0);
    db.set(f_name, i.name);
    db.set(f_sort, 0);
    db.set(f_type, 0);
    db.set(f_ind, i.folder ? 0 : 1);
    if (!db.append()) return false;
    db.start(1);
    db.set(v_id, id);
    db.set(v_rec, key);
    db.set(v_type, 0);
    db.set(v_ind, i.folder ? 0 : 1);
    db.set(v_version, 1);
    db.set(v_nonsel, 0);
    db.set(v_icon, 0);
    db.set(v_size, i.folder ? 0 : int64_t(i.size_time.size()) * 4096);
    db.set(v_time, 1000000000);
    db.set(v_seq, 1);
    db.set(v_offset, offset);
    db.set(v_attrib, 0);
    db.set(v_check, 0);
    db.set(v_complete, 0);
    db.set(v_parent, parent_id);
    db.set(v_common, 0);
    db.set(v_max, 1);
    offset += 4096;
    return db.append();
  });
  return ok && db.commit();
}

// Each job is recorded this many times, a new job each time, ours and the anchor's in turn,
// and the quickest round of each counts: on a machine other work shares, one round of the
// 200k-file job (a second) moved by a fifth from run to run, and with it the 2M rate's ratio.
int rounds() { return smoke() ? 1 : 3; }

// A new job's key.
std::string next_key() {
  static uint32_t job = 0x5f3a0000;
  char key[9];
  std::snprintf(key, sizeof key, "%08x", job++);
  return key;
}

// Records one job of `files` files under `key` in a child; false when it failed.
bool record_round(const std::string& key, size_t files, qr::bench::child_figures& out) {
  env();  // made here, not in a child, so that it outlives the children
  return qr::bench::in_child([&](const auto&) { return record_job(key, files); }, out);
}

// range(0): files.
void BM_RecordJob(benchmark::State& state) {
  const auto scaled = [](size_t n) { return n / (smoke() ? 100 : 1); };
  const size_t files = scaled(size_t(state.range(0)));
  // The 2M job's goal is a ratio to the rate at 200k files: in each round that job, its
  // anchor, is recorded just before the 2M job and again just after, so that the two see the
  // same load on the machine, and the round's ratio is the 2M rate over the 200k rate of the
  // two. The median of the rounds' ratios counts: the best of a one-second job's rounds
  // against the best of a thirteen-second one's would favour the short job.
  const bool beside_200k = state.range(0) == 2000000;
  std::vector<double> ratios;
  static double rate_at_50k = 0;
  qr::bench::child_figures ours, anchor;  // the best rounds
  for (auto _ : state) {
    for (int round = 0; round < rounds(); ++round) {
      qr::bench::child_figures our_round, anchor_round, before, after;
      const std::string key = next_key();
      if ((beside_200k && !record_round(next_key(), scaled(200000), before)) ||
          !record_round(key, files, our_round) ||
          (beside_200k && !record_round(next_key(), scaled(200000), after)) ||
          (!ours_only() &&
           !qr::bench::in_child([&](const auto&) { return record_sqlite(key, files); },
                                anchor_round))) {
        state.SkipWithError("a recording failed");
        return;
      }
      if (beside_200k)
        ratios.push_back((double(files) / our_round.seconds) /
                         (2.0 * double(scaled(200000)) / (before.seconds + after.seconds)));
      qr::bench::keep_best(ours, our_round, round == 0);
      qr::bench::keep_best(anchor, anchor_round, round == 0);
    }
    state.SetIterationTime(ours.seconds);
  }
  const double rate = double(files) / ours.seconds;
  if (state.range(0) == 50000) rate_at_50k = rate;
  state.counters["files_per_second"] = rate;
  if (!ours_only()) {
    state.counters["sqlite_files_per_second"] = double(files) / anchor.seconds;
    state.counters["vs_sqlite"] = anchor.seconds / ours.seconds;
    state.counters["sqlite_cpu_us_per_file"] = anchor.cpu_seconds * 1e6 / double(files);
    state.counters["sqlite_peak_memory_mb"] = anchor.peak_mb;
  }
  state.counters["us_per_file"] = ours.seconds * 1e6 / double(files);
  state.counters["cpu_us_per_file"] = ours.cpu_seconds * 1e6 / double(files);
  if (rate_at_50k > 0) state.counters["rate_vs_50k"] = rate / rate_at_50k;
  // The goals: 100k files a second or more at 200k files, and at 2M at least 0.8 of the rate
  // at 200k.
  if (state.range(0) == 200000) qr::bench::report_goal(state, "files_per_second", rate, 100000);
  if (beside_200k) {
    for (size_t r = 0; r < ratios.size(); ++r)
      state.counters["rate_vs_200k_round_" + std::to_string(r + 1)] = ratios[r];
    std::sort(ratios.begin(), ratios.end());
    qr::bench::report_goal(state, "rate_vs_200k", ratios[ratios.size() / 2], 0.8);
  }
  state.counters["peak_memory_mb"] = ours.peak_mb;
}

BENCHMARK(BM_RecordJob)->ArgName("files")->Apply(qr::bench::at_memory_sizes);

}  // namespace

BENCHMARK_MAIN();
