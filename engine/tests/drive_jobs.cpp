/*
 * Gives tests private drives, runs jobs against them and reads back what the jobs left. SetUp maps
 * D:, E: and F: to folders under root_ and fills D:\src. The backup and restore helpers build
 * script bodies and pass them to run, which starts a job, waits for it and returns its log. The
 * free functions then take apart that log, a set file or the catalogue.
 */
#include "engine/tests/drive_jobs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/engine_codes.h"
#include "platform/fs/drive_map.h"

namespace qr::engine::testing {

namespace fsys = std::filesystem;

std::vector<std::string> lines_of(const std::string& log) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : log) {
    // A line counts only once its '\n' arrives, so text after the last one is dropped.
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  return lines;
}

std::vector<set_block> blocks_of(const std::string& set) {
  std::vector<set_block> blocks;
  // A header is 8 bytes: a two-byte tag, then the body length, low byte first. Length bytes 10 01
  // (hex) give 272, so the next block starts 280 bytes on. Fewer than 8 bytes left end the walk.
  for (size_t at = 0; at + 8 <= set.size();) {
    blocks.push_back({set.substr(at, 2), at});
    at += 8 + (uint8_t(set[at + 2]) | size_t(uint8_t(set[at + 3])) << 8);
  }
  return blocks;
}

std::map<std::string, stored_place> stored_places(const std::string& key) {
  const std::string folder = program_folder() + "/Data/" + key;
  std::istringstream rows(
      python_check("from dbfread import DBF\n"
                   "paths = {r['FILE_ID']: r['FILE_PTH'] for r in DBF('" +
                   folder +
                   "/BKPFILES.DBF')"
                   " if r['FILE_IND'] == 1}\n"
                   "for v in DBF('" +
                   folder +
                   "/FileVersions.dbf'):\n"
                   "    if v['FILE_ID'] in paths: print(v['SEQ_NO'], v['OFFSET'], "
                   "paths[v['FILE_ID']].strip())\n"));
  std::map<std::string, stored_place> places;
  stored_place p;
  // The path is read to the end of the row because it may hold spaces; a later row for the same
  // path replaces the earlier one.
  std::string path;
  while (rows >> p.seq >> p.offset && std::getline(rows >> std::ws, path)) places[path] = p;
  return places;
}

void drive_jobs::SetUp() {
  engine_test::SetUp();
  root_ = program_folder() + "/drives-" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
  fsys::remove_all(root_);
  for (const char* d : {"d", "e", "f"}) fsys::create_directories(root_ + "/" + d);
  fsys::permissions(root_, fsys::perms::all);
  ::setenv("QR_DRIVES", ("C=/;D=" + root_ + "/d;E=" + root_ + "/e;F=" + root_ + "/f").c_str(), 1);
  // The map is reloaded after QR_DRIVES changes, here and in TearDown, so that it follows the
  // variable.
  fs::reload_drive_map();
  write_file("src/a.txt", std::string(3000, 'a'));
  write_file("src/sub/b.bin", std::string(70000, 'b'));
}

void drive_jobs::TearDown() {
  engine_test::TearDown();
  ::unsetenv("QR_DRIVES");
  fs::reload_drive_map();
  fsys::remove_all(root_);
}

void drive_jobs::write_file(const std::string& rel, const std::string& text) {
  fsys::create_directories(fsys::path(d_path(rel)).parent_path());
  std::ofstream(d_path(rel), std::ios::binary) << text;
}

std::string drive_jobs::run(const std::string& key, const std::string& activity,
                            const std::string& body, const std::string& scriptpath, int overwrite) {
  // With an empty body no script is written, so the caller must have put one in place under this
  // key.
  if (!body.empty()) write_script(key, body);
  _QR_JOBINFO r = request(activity, "~x/" + key + ".xml");
  std::snprintf(r.scriptpath, sizeof r.scriptpath, "%s", scriptpath.c_str());
  r.bSchedOverwrite = overwrite;
  EXPECT_EQ(QrJobStart(&r), engine_ok);
  wait_for_jobs();
  return file_text(last_log_path());
}

std::string drive_jobs::run_elsewhere(const std::string& key, const std::string& activity,
                                     const std::string& body) {
  const std::string data = program_folder() + "/Data", mine = data + "-mine";
  // The rename throws if there is no Data folder. The job's own Data is deleted before the
  // original is moved back, as that name must be free.
  fsys::rename(data, mine);
  const std::string log = run(key, activity, body);
  fsys::remove_all(data);
  fsys::rename(mine, data);
  return log;
}

std::string drive_jobs::backup_script(const char* operation, const std::string& extra) {
  return std::string("<bkpscript operation=\"") + operation +
         R"(" name="Weekly"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)" + extra +
         src_selection;
}

std::string drive_jobs::backup(const std::string& key, const char* operation,
                               const std::string& extra) {
  return run(key, "backup", backup_script(operation, extra));
}

std::string drive_jobs::restore_to_alternate(const std::string& key) {
  // Emptied first, so files found there afterwards come from this restore.
  fsys::remove_all(root_ + "/f/alt");
  return run(
      key, "restore",
      R"(<bkpscript operation="restore"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)" +
          std::string(src_selection) +
          R"(<restore exist_action="always"/><altpath>F:\alt</altpath>)");
}

}  // namespace qr::engine::testing
