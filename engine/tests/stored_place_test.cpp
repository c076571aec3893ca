// Restores as the restore view writes them: each chosen item with the place the catalogue
// stored for it (the set's sequence and byte offset), where the device starts reading, and the
// set's own catalogue key in the index path. A restore that starts at a stored place reads up
// to its item as the set was written, and only real damage is reported; a script made for one
// set refuses to read another set file put in its place.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/engine_codes.h"
#include "foundation/job_key.h"
#include "engine/tests/drive_jobs.h"
#include "engine/tests/engine_fixture.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/table.h"

namespace qr::engine::testing {
namespace {

namespace fsys = std::filesystem;

// A restore script as the restore view writes it: its lines, each text followed by a line
// end inside its element, the set's index path, and one node for each chosen path with its
// stored place.
std::string view_restore_script(const std::string& set_key, const std::string& keyval,
                                const std::vector<std::pair<std::string, stored_place>>& nodes) {
  std::string s =
      "<bkpscript operation=\"restore\"></bkpscript>\n<custom></custom>\n<settings>\n"
      "<restore exist_action=\"always\" restore_acl=\"0\">\n"
      "<encryption enable=\"" +
      std::string(keyval.empty() ? "N" : "Y") + "\" keyval=\"" + keyval +
      "\"></encryption>\n"
      "<logging log_write_opt=\"1\" log_notify_opt=\"0\" print_log=\"0\"></logging>\n"
      "<destination>\n<writedevice>disk://E:\\sets\\Weekly.qk7\n</writedevice>\n"
      "<indexfile>C:\\Quorkeeper\\Data\\" +
      set_key +
      ".xml\n</indexfile>\n"
      "<altpath>F:\\alt\n</altpath>\n</destination>\n</restore>\n</settings>\n"
      "<inclusions nfiles=\"" +
      std::to_string(nodes.size()) + "\" tot=\"0\">Include:\n<path>\n";
  for (const auto& [path, place] : nodes)
    s += "<node checked=\"x\" seq=\"" + std::to_string(place.seq) + "\" offset=\"" +
         std::to_string(place.offset) + "\">" + path + "\n</node>\n";
  return s + "</path>\n</inclusions>\n<abstractionlist>\n</abstractionlist>\n";
}

// The kinds of set: stored as it is, compressed and enciphered, by the backup script's settings
// and the key a restore gives.
struct set_kind {
  const char* label;
  std::string backup_extra;
  std::string keyval;
};
const set_kind set_kinds[] = {
    {"stored as it is", R"(<operations compress_files="N"/>)", ""},
    {"compressed", R"(<operations compress_files="Y"/>)", ""},
    {"enciphered", R"(<operations compress_files="Y"/><encryption enable="Y" keyval="s3cret"/>)",
     "s3cret"},
};

class StoredPlaces : public drive_jobs {
 protected:
  // Files of mixed sizes, text that compresses and noise that does not, so that most of them
  // begin inside the stored data of the ones before.
  void write_tree() {
    const std::string noise = noise_text(400000);
    for (int n = 0; n < 40; ++n) {
      const size_t size = size_t(700 + n * 2311 % 19000);
      char name[32];
      std::snprintf(name, sizeof name, "src/f%02d.bin", n);
      write_file(name, n % 2 == 0 ? noise.substr(size_t(n) * 7001, size)
                                  : std::string(size, char('a' + n % 26)));
    }
  }
};

// Every file of a plain, a compressed and an enciphered set, each restored alone from its
// stored place, comes back whole, and the job says nothing of damage.
TEST_F(StoredPlaces, EachFileRestoredFromItsStoredPlaceCompletesWithoutAnError) {
  write_tree();
  int key = 0x10;
  for (const set_kind& kind : set_kinds) {
    SCOPED_TRACE(kind.label);
    char backup_key[9];
    // Masked to the digits the key has room for: the compiler then sees that none is cut.
    std::snprintf(backup_key, sizeof backup_key, "6b1000%02x", unsigned(key++) & 0xffu);
    backup(backup_key, "backup", kind.backup_extra);
    ASSERT_EQ(status().jobComplete, outcome_completed);
    const std::map<std::string, stored_place> places = stored_places(backup_key);
    ASSERT_GE(places.size(), 40u);
    int inside = 0;  // files whose stored place is not where their item begins
    for (const auto& [path, place] : places) {
      SCOPED_TRACE(path + " at " + std::to_string(place.offset));
      inside += place.offset > 0;
      char restore_key[9];
      std::snprintf(restore_key, sizeof restore_key, "6b2%05x", unsigned(key++) & 0xfffffu);
      fsys::remove_all(root_ + "/f/alt");
      const std::string log = run(restore_key, "restore",
                                  view_restore_script(backup_key, kind.keyval, {{path, place}}));
      EXPECT_EQ(status().jobComplete, outcome_completed) << log;
      EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
      const std::string name = path.substr(path.rfind('\\') + 1);
      EXPECT_EQ(file_text(root_ + "/f/alt/src/" + name), file_text(d_path("src/" + name)));
    }
    EXPECT_GE(inside, 20);
  }
}

// A restore job saved for one set, run once another set file stands in its place, reads
// nothing of it: the log names the file and both sets, and the job ends with errors, even when
// the other set has every item at the same place with the same name, size and time. The same
// job against the set it was made for restores, as does one made for an imported set, whose
// catalogue key is not the one in its header, even where the index line of its chosen file is
// damaged.
TEST_F(StoredPlaces, ARestoreJobMadeForOneSetRefusesAnotherSetInItsPlace) {
  write_tree();
  backup("6b300001");
  ASSERT_EQ(status().jobComplete, outcome_completed);
  const std::string first_set = file_text(set_path());
  const std::string chosen = "D:\\src\\f07.bin";
  const std::string first_f07 = file_text(d_path("src/f07.bin"));
  const std::map<std::string, stored_place> first_places = stored_places("6b300001");
  const stored_place first_place = first_places.at(chosen);
  const std::string first_job = view_restore_script("6b300001", "", {{chosen, first_place}});
  // The whole folder chosen: a folder's place is where the set began.
  const std::string first_folder_job = view_restore_script("6b300001", "", {{"D:\\src", {1, 0}}});
  // The same files backed up again over it, one of them changed at its size and time: every
  // item keeps its place, name, size and time.
  struct stat before {};
  ASSERT_EQ(::stat(d_path("src/f07.bin").c_str(), &before), 0);
  write_file("src/f07.bin", std::string(size_t(before.st_size), 'Q'));
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, d_path("src/f07.bin").c_str(), times, 0), 0);
  backup("6b300003");
  ASSERT_EQ(status().jobComplete, outcome_completed);
  const std::string alike_set = file_text(set_path());
  ASSERT_EQ(stored_places("6b300003").at(chosen).offset, first_place.offset);
  // A later backup writes its set over the first one's file, every file at another place.
  write_file("src/aaa-first.bin", noise_text(100000));
  backup("6b300002");
  ASSERT_EQ(status().jobComplete, outcome_completed);
  const std::string second_set = file_text(set_path());
  const std::string second_job =
      view_restore_script("6b300002", "", {{chosen, stored_places("6b300002").at(chosen)}});

  struct run_case {
    const char* label;
    const std::string* set;  // the file standing at the set's name
    const std::string* job;
    const char* made_for;
    const char* held;  // null: the set is the one the job was made for
  } cases[] = {
      {"the first set's job on the set that replaced it", &second_set, &first_job, "6b300001",
       "6b300002"},
      {"the first set's job on a set of the same layout", &alike_set, &first_job, "6b300001",
       "6b300003"},
      {"the first set's folder job on a set of the same layout", &alike_set, &first_folder_job,
       "6b300001", "6b300003"},
      {"the second set's job on the first set moved back in", &first_set, &second_job, "6b300002",
       "6b300001"},
      {"the second set's job on its own set", &second_set, &second_job, "6b300002", nullptr},
  };
  int key = 0x10;
  for (const run_case& c : cases) {
    SCOPED_TRACE(c.label);
    std::ofstream(set_path(), std::ios::binary | std::ios::trunc) << *c.set;
    fsys::remove_all(root_ + "/f/alt");
    const std::string log = run("6b3000" + std::to_string(key++), "restore", *c.job);
    if (c.held == nullptr) {
      EXPECT_EQ(status().jobComplete, outcome_completed) << log;
      EXPECT_EQ(file_text(root_ + "/f/alt/src/f07.bin"), file_text(d_path("src/f07.bin")));
      continue;
    }
    EXPECT_EQ(status().jobComplete, outcome_with_errors) << log;
    const std::string said =
        std::string("ERROR: Restore: The backup set disk://E:\\sets\\Weekly.qk7 holds the set ") + c.held +
        ", not the set " + c.made_for +
        " the restore job was made for: nothing was restored from it";
    EXPECT_NE(log.find(said), std::string::npos) << log;
    EXPECT_FALSE(fsys::exists(root_ + "/f/alt/src/f07.bin")) << log;
  }

  // The first set imported into an empty catalogue is known there by the import's key, and
  // its row records the key in the set's header: the set of the same layout is another set
  // there too. A digit of the chosen file's index line changed after the import is damage,
  // not another set; an import's row made before the header's key was recorded (its
  // description blank) still takes the set it was made for.
  std::ofstream(set_path(), std::ios::binary | std::ios::trunc) << first_set;
  fsys::remove_all(program_folder() + "/Data");
  const std::string imported = run("6b300020", "import", "", "E:\\sets\\Weekly.qk7");
  ASSERT_EQ(status().jobComplete, outcome_completed) << imported;
  EXPECT_EQ(python_check("from dbfread import DBF\n"
                         "for r in DBF('" + program_folder() + "/Data/JobsTable.dbf'):\n"
                         "    if r['REC_ID'].strip() == '6b300020': print(r['DESC'].strip())\n"),
            "Imported from the set 6b300001\n");
  const stored_place imported_place = stored_places("6b300020").at(chosen);
  std::string damaged_line = first_set;
  const std::string place_text = " doffset=\"" + std::to_string(imported_place.offset) + "\"";
  const size_t line = damaged_line.find("path=\"D:\\src\\f07.bin\"", size_t(imported_place.offset));
  ASSERT_NE(line, std::string::npos);
  const size_t digit = damaged_line.find(place_text, line) + place_text.size() - 2;
  damaged_line[digit] = damaged_line[digit] == '1' ? '2' : '1';
  // How the import's row was made: as imports now record it, before they recorded the
  // header's key (its description blank), or before they had rows of their own (recorded as
  // a backup's row is, its script path naming the set).
  enum class row { as_now, description_blank, as_backup };
  const struct {
    const char* label;
    const std::string* set;
    row made;
    const char* held;  // null: the set is the one the job was made for
    bool line_damaged;
  } imported_cases[] = {
      {"the imported set", &first_set, row::as_now, nullptr, false},
      {"its index line damaged", &damaged_line, row::as_now, nullptr, true},
      {"a set of the same layout", &alike_set, row::as_now, "6b300003", false},
      {"the imported set, its row made before", &first_set, row::description_blank, nullptr,
       false},
      {"its index line damaged, its row made before", &damaged_line, row::description_blank,
       nullptr, true},
      {"the imported set, its row recorded as a backup's", &first_set, row::as_backup, nullptr,
       false},
  };
  for (const auto& c : imported_cases) {
    SCOPED_TRACE(c.label);
    if (c.made != row::as_now) {
      xbase::table jobs;
      ASSERT_EQ(jobs.open(program_folder() + "/Data/JobsTable.dbf"), xbase::code::success);
      for (int rc = jobs.top(); rc == xbase::code::success; rc = jobs.skip()) {
        ASSERT_EQ(jobs.set_text("DESC", " "), xbase::code::success);
        if (c.made == row::as_backup) {
          ASSERT_EQ(jobs.set_integer("ACTIVITY", 0), xbase::code::success);
        }
      }
      ASSERT_EQ(jobs.close(), xbase::code::success);
    }
    std::ofstream(set_path(), std::ios::binary | std::ios::trunc) << *c.set;
    fsys::remove_all(root_ + "/f/alt");
    const std::string log = run("6b3000" + std::to_string(key++), "restore",
                                view_restore_script("6b300020", "", {{chosen, imported_place}}));
    if (c.held != nullptr) {
      EXPECT_EQ(status().jobComplete, outcome_with_errors) << log;
      EXPECT_NE(log.find(std::string("ERROR: Restore: The backup set disk://E:\\sets\\Weekly.qk7 "
                                     "holds the set ") +
                         c.held + ", not the set 6b300020 the restore job was made for"),
                std::string::npos)
          << log;
      EXPECT_FALSE(fsys::exists(root_ + "/f/alt/src/f07.bin")) << log;
      continue;
    }
    EXPECT_EQ(log.find("not the set"), std::string::npos) << log;
    EXPECT_EQ(file_text(root_ + "/f/alt/src/f07.bin"), first_f07) << log;
    EXPECT_EQ(log.find("The catalogue line of the item is damaged where the set stores it: " +
                       chosen) != std::string::npos,
              c.line_damaged)
        << log;
  }
}

// A set of the same layout made by another program folder (its catalogue never saw that set),
// put where the set a job was made for stood, is another set: a restore of one file or of the
// whole folder and a verify, made for the set, read nothing of it, whether the sets are stored
// as they are, compressed or enciphered.
TEST_F(StoredPlaces, ASetOfTheSameLayoutMadeElsewhereIsAnotherSet) {
  write_tree();
  const std::string chosen = "D:\\src\\f07.bin";
  struct stat before {};
  ASSERT_EQ(::stat(d_path("src/f07.bin").c_str(), &before), 0);
  const std::string own_f07 = file_text(d_path("src/f07.bin"));
  // f07 rewritten at its size and times, or put back as it was.
  const auto rewrite_f07 = [&](const std::string& text) {
    write_file("src/f07.bin", text);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, d_path("src/f07.bin").c_str(), times, 0), 0);
  };
  int key = 0x10;
  for (const set_kind& kind : set_kinds) {
    SCOPED_TRACE(kind.label);
    const std::string own_key = job_key_of(0x6b400000 + key++);
    const std::string other_key = job_key_of(0x6b400000 + key++);
    backup(own_key, "backup", kind.backup_extra);
    ASSERT_EQ(status().jobComplete, outcome_completed);
    const stored_place place = stored_places(own_key).at(chosen);
    rewrite_f07(std::string(own_f07.size(), 'Q'));
    run_elsewhere(other_key, "backup", backup_script("backup", kind.backup_extra));
    ASSERT_EQ(status().jobComplete, outcome_completed);
    rewrite_f07(own_f07);
    const std::string file_job = view_restore_script(own_key, kind.keyval, {{chosen, place}});
    std::string verify_job = view_restore_script(own_key, kind.keyval, {});
    verify_job.replace(verify_job.find("\"restore\""), 9, "\"verify\"");
    const struct {
      const char* label;
      std::string job;
      const char* activity;
      const char* made_for;
    } jobs[] = {
        {"one file", file_job, "restore", "restore"},
        {"the whole folder", view_restore_script(own_key, kind.keyval, {{"D:\\src", {1, 0}}}),
         "restore", "restore"},
        {"a verify", verify_job, "backup", "verify"},
    };
    for (const auto& j : jobs) {
      SCOPED_TRACE(j.label);
      fsys::remove_all(root_ + "/f/alt");
      const std::string job_key = job_key_of(0x6b410000 + key++);
      const std::string log = run(job_key, j.activity, j.job);
      EXPECT_EQ(status().jobComplete, outcome_with_errors) << log;
      EXPECT_NE(log.find(std::string("The backup set disk://E:\\sets\\Weekly.qk7 holds the set ") +
                         other_key + ", not the set " + own_key + " the " + j.made_for +
                         " job was made for"),
                std::string::npos)
          << log;
      EXPECT_FALSE(fsys::exists(root_ + "/f/alt/src/f07.bin")) << log;
    }
  }
}

}  // namespace
}  // namespace qr::engine::testing
