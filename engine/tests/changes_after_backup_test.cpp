// What the next backup makes of the files a backup stored: the backup's own changes to them
// (the access time it puts back, the archive mark it takes, through any of a file's names) are
// no change, and raise no warning; any change anyone else makes after it, however soon and
// whatever it leaves of the size and write time, makes the next incremental backup take the
// file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine_codes.h"
#include "foundation/job_key.h"
#include "engine/tests/drive_jobs.h"

namespace qr::engine::testing {
namespace {

namespace fsys = std::filesystem;

constexpr char changed_warning[] = "File changed as it was read";

class ChangesAfterBackup : public drive_jobs {
 protected:
  // Backs D:\src up into E:\sets\<set>.qk7: a full backup (type 0) or an incremental one
  // (type 1), each clearing the archive bits of what it stored.
  std::string backup_into(const std::string& key, const std::string& set, int type) {
    return run(key, "backup",
               "<bkpscript operation=\"backup\" name=\"" + set + "\" type=\"" +
                   std::to_string(type) + "\"/><writedevice>disk://E:\\sets\\" + set +
                   ".qk7</writedevice>" + src_selection);
  }
  // The files below D:\src the set holds, as a restore into F:\alt brings them back.
  std::vector<std::string> held_by(const std::string& key, const std::string& set) {
    fsys::remove_all(root_ + "/f/alt");
    const std::string log =
        run(key, "restore",
            "<bkpscript operation=\"restore\"/><writedevice>disk://E:\\sets\\" + set +
                ".qk7</writedevice>" + src_selection +
                "<restore exist_action=\"always\"/><altpath>F:\\alt</altpath>");
    std::vector<std::string> held;
    if (fsys::exists(root_ + "/f/alt/src"))
      for (const auto& entry : fsys::recursive_directory_iterator(root_ + "/f/alt/src"))
        if (entry.is_regular_file())
          held.push_back(fsys::relative(entry.path(), root_ + "/f/alt/src").string());
    std::sort(held.begin(), held.end());
    return held;
  }
  static int warnings_of_change(const std::string& log) {
    int n = 0;
    for (size_t at = log.find(changed_warning); at != std::string::npos;
         at = log.find(changed_warning, at + 1))
      ++n;
    return n;
  }
  // Rewrites the file at its size and puts its write time back, as rsync -t and cp -p do.
  void rewrite_keeping_time(const std::string& rel) {
    struct stat before {};
    ASSERT_EQ(::stat(d_path(rel).c_str(), &before), 0);
    std::ofstream(d_path(rel), std::ios::binary | std::ios::in)
        << std::string(size_t(before.st_size), 'w');
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, d_path(rel).c_str(), times, 0), 0);
  }
};

// Files of three names, and one of two, read by the backup's workers side by side: the access
// time put back after reading one name, and the marks taken at the end, move the change time
// the names share while another name is read. Backed up twice, nothing is "changed".
TEST_F(ChangesAfterBackup, HardLinkedNamesAreNoChangeOfTheirFile) {
  for (int i = 0; i < 16; ++i) {
    const std::string first = "src/links/f" + std::to_string(i);
    write_file(first, std::string(1000 + 300 * size_t(i), char('a' + i)));
    for (const char* other : {"g", "h"})
      ASSERT_EQ(::link(d_path(first).c_str(), d_path("src/links/" + std::string(other) +
                                                     std::to_string(i)).c_str()),
                0);
  }
  write_file("src/one/small", std::string(1024, 's'));
  ASSERT_EQ(::link(d_path("src/one/small").c_str(), d_path("src/one/small-2").c_str()), 0);
  for (const char* key : {"6e000001", "6e000002"}) {
    SCOPED_TRACE(key);
    const std::string log = backup_into(key, "Links", 0);
    EXPECT_EQ(status().jobComplete, outcome_completed) << log;
    EXPECT_EQ(warnings_of_change(log), 0) << log;
  }
}

// Each file is changed at a known point after a full backup ended (at once, or after a later
// incremental that had nothing to take), in a way that may leave its size and write time as
// they were: the next incremental takes it, and leaves the file nobody changed.
TEST_F(ChangesAfterBackup, AnIncrementalTakesEveryFileChangedAfterTheBackup) {
  struct later_change {
    const char* file;
    const char* what;
    std::function<void()> change;
  };
  // Outside the selection: copying from it changes no file backed up.
  write_file("twin", std::string(4000, 't'));
  const std::vector<later_change> changes = {
      {"rsync-t", "rewritten at its size with its write time put back",
       [&] { rewrite_keeping_time("src/rsync-t"); }},
      {"cp-p", "copied over by cp -p from a file of its size and write time",
       [&] {
         ASSERT_EQ(::system(("touch -r " + d_path("src/cp-p") + " " + d_path("twin") +
                             " && cp -p " + d_path("twin") + " " + d_path("src/cp-p"))
                                .c_str()),
                   0);
       }},
      {"mode", "its mode changed",
       [&] { ASSERT_EQ(::chmod(d_path("src/mode").c_str(), 0640), 0); }},
  };
  struct round {
    const char* when;
    bool incremental_between;  // an incremental that takes nothing ends before the change
  };
  int key = 0x10;
  for (const round r : {round{"at once", false}, round{"after a later backup", true}}) {
    SCOPED_TRACE(r.when);
    for (const later_change& c : changes) write_file(std::string("src/") + c.file, std::string(4000, 'o'));
    write_file("src/left-alone", std::string(4000, 'l'));
    std::string k = job_key_of(0x6e000000 + key++);
    std::string log = backup_into(k, "Full", 0);
    ASSERT_EQ(status().jobComplete, outcome_completed) << log;
    if (r.incremental_between) {
      k = job_key_of(0x6e000000 + key++);
      log = backup_into(k, "Between", 1);
      ASSERT_EQ(status().jobComplete, outcome_completed) << log;
    }
    for (const later_change& c : changes) {
      SCOPED_TRACE(c.what);
      c.change();
    }
    k = job_key_of(0x6e000000 + key++);
    log = backup_into(k, "Changed", 1);
    EXPECT_EQ(status().jobComplete, outcome_completed) << log;
    k = job_key_of(0x6e000000 + key++);
    std::vector<std::string> expected;
    for (const later_change& c : changes) expected.emplace_back(c.file);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(held_by(k, "Changed"), expected) << log;
  }
}

}  // namespace
}  // namespace qr::engine::testing
