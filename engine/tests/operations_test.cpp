// Whole jobs against a folder device: backup, backup with verify, restore in place and to an
// alternate folder, verify and import into an empty catalogue, each checked for its outcome,
// its totals and summary lines, its catalogue row and its job history record; and each
// stopped while it runs.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/current_job.h"
#include "engine/engine_codes.h"
#include "engine/job_state.h"
#include "engine/tests/drive_jobs.h"
#include "engine/tests/engine_fixture.h"
#include "platform/fs/drive_map.h"
#include "platform/fs/tests/held_reads.h"
#include "platform/sync/wait.h"

namespace qr::engine::testing {
namespace {

namespace fsys = std::filesystem;

constexpr const char* selection = src_selection;

// The history record of the job key and its catalogue row, both read by python: logs.db by
// the 1960-byte layout, JobsTable.dbf with dbfread. "ok" when both are as expected; a file
// count of -1 is not checked.
std::string record_check(const std::string& key, int status, int activity, int64_t files,
                         bool catalogue_row) {
  const std::string folder = program_folder();
  return python_check(
      "import struct, os, sys\n"
      "data = open('" + folder + "/logs/logs.db', 'rb').read()\n"
      "if len(data) % 1960: sys.exit('logs.db is %d bytes' % len(data))\n"
      "recs = [data[i:i+1960] for i in range(0, len(data), 1960)]\n"
      "mine = [r for r in recs if r[0:9].rstrip(b'\\0') == b'" + key + "']\n"
      "if len(mine) != 1: sys.exit('%d history records' % len(mine))\n"
      "r = mine[0]\n"
      "text = lambda o, w: r[o:o+w].split(b'\\0')[0].decode()\n"
      "i32 = lambda o: struct.unpack_from('<i', r, o)[0]\n"
      "i64 = lambda o: struct.unpack_from('<q', r, o)[0]\n"
      "problems = []\n"
      "if text(510, 14) != 'D': problems.append('type ' + text(510, 14))\n"
      "if text(528, 6) != 'XML': problems.append('index type')\n"
      "if i32(1020) != 1: problems.append('seq')\n"
      "if i32(1304) != " + std::to_string(status) + ": problems.append('status %d' % i32(1304))\n"
      "if i32(1308) != " + std::to_string(activity) + ": problems.append('activity %d' % i32(1308))\n"
      "if " + std::to_string(files) + " >= 0 and i64(1664) != " + std::to_string(files) +
      ": problems.append('files %d' % i64(1664))\n"
      "if not text(1048, 244).endswith('.txt'): problems.append('log path ' + text(1048, 244))\n"
      "if len(text(495, 15)) != 14: problems.append('date ' + text(495, 15))\n"
      "if r[1684] != 0: problems.append('deleted')\n"
      "if not text(1312, 241): problems.append('computer name')\n"
      "from dbfread import DBF\n"
      "rows = [x for x in DBF('" + folder + "/Data/JobsTable.dbf', ignore_missing_memofile=True)"
      " if x['REC_ID'].strip() == '" + key + "']\n"
      "want = " + (catalogue_row ? "1" : "0") + "\n"
      "if len(rows) != want: problems.append('%d catalogue rows' % len(rows))\n"
      "if rows and int(rows[0]['STATUS_IND']) != " + std::to_string(status) +
      ": problems.append('row status %s' % rows[0]['STATUS_IND'])\n"
      "if rows and int(rows[0]['ACTIVITY'] or 0) != " + std::to_string(activity) +
      ": problems.append('row activity %s' % rows[0]['ACTIVITY'])\n"
      "print('; '.join(problems) if problems else 'ok')\n");
}

class Operations : public drive_jobs {};

TEST_F(Operations, ABackupStoresTheSelectionAndRecordsTheJob) {
  const std::string log = backup("6a000001");
  EXPECT_EQ(status().jobComplete, outcome_completed) << log;
  EXPECT_STREQ(status().status, "Completed");
  for (const char* line : {"Job Type: Backup", "Backup Set Name: Weekly",
                           "Output Device: 'disk://E:\\sets\\Weekly.qk7'",
                           "Total files backed up: 2, Total bytes backed up: 71KB",
                           "Total files selected: ", "Backup: End: "})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_TRUE(fsys::exists(set_path()));
  EXPECT_EQ(record_check("6a000001", 1, 0, 2, true), "ok\n");
}

TEST_F(Operations, ABackupWithVerifyVerifiesWhatItStored) {
  const std::string log = backup("6a000002", "backupverify");
  EXPECT_EQ(status().jobComplete, outcome_completed) << log;
  EXPECT_NE(log.find("Total files backed up: 2"), std::string::npos) << log;
  EXPECT_NE(log.find("Total files verified: 2, Total bytes verified: 71KB"), std::string::npos) << log;
  EXPECT_EQ(record_check("6a000002", 1, 0, 2, true), "ok\n");
}

TEST_F(Operations, RestoreInPlaceAndToAnAlternateFolder) {
  const auto folder_time = fsys::file_time_type::clock::now() - std::chrono::hours(50);
  fsys::last_write_time(d_path("src/sub"), folder_time);
  backup("6a000003");
  ASSERT_EQ(status().jobComplete, outcome_completed);
  fsys::remove_all(d_path("src"));
  const std::string restore_script =
      R"(<bkpscript operation="restore"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)" +
      std::string(selection) + R"(<restore exist_action="always"/>)";
  std::string log = run("6a000004", "restore", restore_script);
  EXPECT_EQ(status().jobComplete, outcome_completed) << log;
  EXPECT_NE(log.find("Total files restored: 2, Total bytes restored: 71KB"), std::string::npos) << log;
  EXPECT_EQ(file_text(d_path("src/sub/b.bin")), std::string(70000, 'b'));
  // The folder's time is put back after its contents were written.
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(fsys::last_write_time(d_path("src/sub")) - folder_time).count(), 0);
  EXPECT_EQ(record_check("6a000004", 1, 1, 0, true), "ok\n");

  log = run("6a000005", "restore", restore_script + R"(<altpath>F:\alt</altpath>)");
  EXPECT_EQ(status().jobComplete, outcome_completed) << log;
  EXPECT_EQ(file_text(root_ + "/f/alt/src/a.txt"), std::string(3000, 'a')) << log;
  EXPECT_EQ(file_text(root_ + "/f/alt/src/sub/b.bin"), std::string(70000, 'b'));
  EXPECT_EQ(record_check("6a000005", 1, 1, 0, true), "ok\n");
}

TEST_F(Operations, ARestoreOfCountedFilesDoesNotCountWhatItLeavesOut) {
  backup("6a000030");
  fsys::remove_all(d_path("src"));
  // One file selected; the excluded one comes first in the set.
  const std::string log = run(
      "6a000031", "restore",
      R"(<bkpscript operation="restore"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)"
      R"(<inclusions nfiles="1"><path><s>D:<s checked="1">src</s></s></path></inclusions>)"
      R"(<exclusions><path><s>D:<s>src<s checked="1">a.txt</s></s></s></path></exclusions>)");
  EXPECT_EQ(status().jobComplete, outcome_completed) << log;
  EXPECT_FALSE(fsys::exists(d_path("src/a.txt")));
  EXPECT_EQ(file_text(d_path("src/sub/b.bin")), std::string(70000, 'b')) << log;
  EXPECT_NE(log.find("Total files restored: 1"), std::string::npos) << log;
}

// The default inclusion list the desktop creates holds one empty line: it asks for nothing,
// and every file of the selection is stored.
TEST_F(Operations, TheStockInclusionListStoresEveryFile) {
  const std::string list = program_folder() + "/incllist.txt";
  std::ofstream(list, std::ios::binary) << "\r\n";
  const std::string log =
      run("6a000050", "backup",
          R"(<bkpscript operation="backup" name="Weekly"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)"
          R"(<filterlist incl_fil="1"/>)" + std::string(selection));
  fsys::remove(list);
  EXPECT_EQ(status().jobComplete, outcome_completed) << log;
  EXPECT_NE(log.find("Total files backed up: 2, Total bytes backed up: 71KB"), std::string::npos) << log;
}

// A job file run from the desktop's command line, and the one-path jobs it writes, name their
// job and their medium in the log, though their scripts describe no device.
TEST_F(Operations, ACommandLineJobNamesItsJobAndMedium) {
  const std::string log =
      run("6a000051", "command_backup",
          R"(<bkpscript operation="backup" name="Weekly"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)"
          R"(<operations devtype="Disk" chunk="0" free="0" compress_files="Y"/>)" + std::string(selection));
  EXPECT_EQ(status().jobComplete, outcome_completed) << log;
  const std::vector<std::string> lines = lines_of(log);
  for (const char* line : {"Job Type: Backup", "Media Type: Disk", "Media Name: E:\\sets\\Weekly.qk7"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << log;
}

// A log is named by its job's start second; another process on the same program folder (a
// second driver, the service) may have started its own jobs in the very seconds this one
// starts in. Their logs stay theirs.
TEST_F(Operations, AJobLogNeverTakesTheNameOfAnotherProcesssLog) {
  const std::string others = "a log of another process\n";
  std::vector<std::string> taken;
  fsys::create_directories(program_folder() + "/logs");
  const int64_t now = std::time(nullptr);
  for (int64_t second = now - 2; second <= now + 20; ++second) {
    char name[32];
    std::snprintf(name, sizeof name, "%lx.txt", static_cast<unsigned long>(second));
    taken.push_back(program_folder() + "/logs/" + name);
    if (!fsys::exists(taken.back())) std::ofstream(taken.back()) << others;
    ASSERT_TRUE(fsys::exists(taken.back()));
  }
  const std::string log = backup("6a000052");
  EXPECT_EQ(std::find(taken.begin(), taken.end(), last_log_path()), taken.end()) << last_log_path();
  EXPECT_NE(log.find("Job Type: Backup"), std::string::npos) << log;
  for (const std::string& path : taken) {
    if (file_text(path) == others) fsys::remove(path);
  }
}

TEST_F(Operations, AJobWhoseRecordCannotBeWrittenEndsWithErrorsNamingTheFileAndWhy) {
  // Something in the file's place that the job cannot or must not write: another user's
  // folder, named pipe or link in the shared folder. An ERROR line names the file and why,
  // at once: the pipe is held open by the test, so an open that waited for a reader would
  // not wait here but write into it, and no error would come.
  enum planted { folder, pipe, link };
  const struct {
    const char* what;
    const char* file;
    planted kind;
    const char* says;
    const char* why;
  } cases[] = {
      {"the job history", "/logs/logs.db", folder, "The job could not be added to the job history ",
       "is a folder, not a file: it was not opened."},
      {"the job history as a pipe", "/logs/logs.db", pipe,
       "The job could not be added to the job history ",
       "is a named pipe, not the file or folder expected: it was not opened."},
      {"the job history as a link", "/logs/logs.db", link,
       "The job could not be added to the job history ",
       "is reached through a symbolic link, which is never followed here."},
      {"the job table", "/Data/JobsTable.dbf", folder,
       "The job could not be recorded in the catalogue's job table ", "Is a directory"},
  };
  const std::string target = root_ + "/target";
  std::ofstream(target) << "another file";
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = program_folder() + c.file;
    fsys::remove_all(path);
    int held = -1;
    if (c.kind == folder) fsys::create_directories(path);
    if (c.kind == link) fsys::create_symlink(target, path);
    if (c.kind == pipe) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
      held = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
      ASSERT_GE(held, 0);
    }
    const std::string log = backup("6a00002" + std::to_string(n++));
    if (held >= 0) ::close(held);
    fsys::remove_all(path);
    EXPECT_EQ(status().jobComplete, outcome_with_errors) << log;
    EXPECT_EQ(file_text(target), "another file");
    const size_t at = log.find(c.says);
    ASSERT_NE(at, std::string::npos) << log;
    const size_t start = log.rfind('\n', at) + 1;
    const std::string line = log.substr(start, log.find('\n', at) - start);
    EXPECT_EQ(line.rfind("ERROR: ", 0), 0u) << line;
    std::string file = c.file;
    std::replace(file.begin(), file.end(), '/', '\\');
    EXPECT_NE(line.find(file), std::string::npos) << line;
    EXPECT_NE(line.find(c.why), std::string::npos) << line;
  }
}

TEST_F(Operations, AVerifyFindsAChangedFile) {
  backup("6a000006");
  const std::string verify_script =
      R"(<bkpscript operation="verify" name="Weekly"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)";
  std::string log = run("6a000007", "backup", verify_script);
  EXPECT_EQ(status().jobComplete, outcome_completed) << log;
  // A verify records no files: it leaves no job folder behind in the catalogue.
  EXPECT_TRUE(fsys::exists(program_folder() + "/Data/6a000006"));
  EXPECT_FALSE(fsys::exists(program_folder() + "/Data/6a000007"));
  EXPECT_NE(log.find("Total files verified: 2, Total bytes verified: 71KB"), std::string::npos) << log;

  write_file("src/a.txt", std::string(3000, 'z'));
  log = run("6a000008", "backup", verify_script);
  EXPECT_EQ(status().jobComplete, outcome_with_errors) << log;
  EXPECT_STREQ(status().status, "Completed with errors");
}

TEST_F(Operations, AnImportRecordsTheSetInAnEmptyCatalogue) {
  backup("6a000009");
  fsys::remove_all(program_folder() + "/Data");
  const std::string log = run("6a00000a", "import", "", "E:\\sets\\Weekly.qk7");
  EXPECT_EQ(status().jobComplete, outcome_completed) << log;
  EXPECT_NE(log.find("Job Type: Import"), std::string::npos) << log;
  EXPECT_EQ(log.find("Media Name:"), std::string::npos) << log;
  EXPECT_NE(log.find("Total files imported: 2, Total bytes imported: 71KB"), std::string::npos) << log;
  EXPECT_EQ(record_check("6a00000a", 1, 2, 2, true), "ok\n");
}

// An enciphered set's import reads its items with the key handed over in a script of its own,
// which says nothing else; without it the import lists none of them and says why.
TEST_F(Operations, AnEncipheredSetsImportReadsItsItemsWithTheKeyHandedOverWithIt) {
  backup("6a000090", "backup", R"(<encryption enable="Y" keyval="s3cret"/>)");
  ASSERT_EQ(status().jobComplete, outcome_completed);
  fsys::remove_all(program_folder() + "/Data");
  std::string log = run("6a000091", "import", "", "E:\\sets\\Weekly.qk7");
  EXPECT_EQ(status().jobComplete, outcome_with_errors) << log;
  EXPECT_NE(log.find("no key was given"), std::string::npos) << log;

  fsys::remove_all(program_folder() + "/Data");
  log = run("6a000092", "import",
            R"(<bkpscript operation="import"/><encryption enable="Y" keyval="s3cret"/>)",
            "E:\\sets\\Weekly.qk7");
  EXPECT_EQ(status().jobComplete, outcome_completed) << log;
  EXPECT_NE(log.find("Total files imported: 2, Total bytes imported: 71KB"), std::string::npos)
      << log;
  EXPECT_EQ(record_check("6a000092", 1, 2, 2, true), "ok\n");
}

// An import that cannot read the set it was given says so and ends with errors: the set file
// is missing, holds no set, or is a folder.
TEST_F(Operations, AnImportThatCannotReadTheSetSaysSoAndEndsWithErrors) {
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"missing", [] {}},
      {"no set", [&] { std::ofstream(set_path(), std::ios::binary) << std::string(4096, '\0'); }},
      {"a folder", [&] { fsys::create_directories(set_path()); }},
  };
  int key = 0x70;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fsys::remove_all(set_path());
    fsys::create_directories(fsys::path(set_path()).parent_path());
    c.make();
    const std::string log = run("6a0000" + std::to_string(key++), "import", "", "E:\\sets\\Weekly.qk7");
    EXPECT_EQ(status().jobComplete, outcome_with_errors) << log;
    EXPECT_NE(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find(" 0 error(s)"), std::string::npos) << log;
  }
}

// A file's catalogue line damaged in its path, or in a digit of its size, time or place: the
// import names the item whose line it was and ends with errors, rather than record another
// name or a wrong value as if nothing were wrong.
TEST_F(Operations, AnImportNamesACatalogueLineDamagedInItsPathOrNumbers) {
  backup("6a000062");
  const std::string whole = file_text(set_path());
  const size_t line = whole.find("path=\"D:\\src\\sub\\b.bin\"");
  ASSERT_NE(line, std::string::npos);
  const struct {
    const char* what;
    size_t at;  // the byte changed
    char to;
  } cases[] = {
      {"its path", line + std::string("path=\"D:\\src\\sub\\").size(), 'q'},
      {"a digit of its size", whole.find(" fsize=\"", line) + 8, 'x'},
      {"a digit of its time", whole.find(" ftime=\"", line) + 9, ':'},
      {"a digit of its place", whole.find(" doffset=\"", line) + 10, ' '},
  };
  int key = 0x63;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string set = whole;
    set[c.at] = c.to;
    std::ofstream(set_path(), std::ios::binary | std::ios::trunc) << set;
    fsys::remove_all(program_folder() + "/Data");
    char import_key[9];
    std::snprintf(import_key, sizeof import_key, "6a%06x", key++);
    const std::string log = run(import_key, "import", "", "E:\\sets\\Weekly.qk7");
    EXPECT_EQ(status().jobComplete, outcome_with_errors) << log;
    EXPECT_NE(log.find("ERROR: Import: The catalogue line of the item is damaged where the set "
                       "stores it: D:\\src\\sub\\b.bin"),
              std::string::npos)
        << log;
  }
}

// A set written by another writer whose index names its files but not their drive and
// folders: the import records every file it counts, under folders made for them.
TEST_F(Operations, AnImportOfASetWhoseIndexNamesNoFoldersRecordsEveryFileItCounts) {
  backup("6a000060");
  // The set without the index lines of its drive and folders.
  const std::string whole = file_text(set_path());
  std::string cut;
  for (size_t at = 0; at + 8 <= whole.size();) {
    const size_t size = uint8_t(whole[at + 2]) | size_t(uint8_t(whole[at + 3])) << 8;
    const std::string block = whole.substr(at, 8 + size);
    at += 8 + size;
    const std::string payload = block.substr(8);
    const bool folder_line = block.compare(0, 2, "I=") == 0 &&
                             (payload.rfind("<folder", 0) == 0 || payload.rfind("</folder", 0) == 0 ||
                              payload.rfind("<harddrive", 0) == 0 || payload.rfind("</harddrive", 0) == 0);
    if (!folder_line) cut += block;
  }
  ASSERT_LT(cut.size(), whole.size());
  std::ofstream(set_path(), std::ios::binary | std::ios::trunc) << cut;
  fsys::remove_all(program_folder() + "/Data");

  const std::string log = run("6a000061", "import", "", "E:\\sets\\Weekly.qk7");
  EXPECT_EQ(status().jobComplete, outcome_completed) << log;
  EXPECT_NE(log.find("Total files imported: 2,"), std::string::npos) << log;
  const std::string files = rows_of("6a000061/BKPFILES.DBF", "FILE_NAME");
  for (const char* name : {"a.txt\n", "b.bin\n", "src\n", "sub\n", "D:\n"})
    EXPECT_NE(files.find(name), std::string::npos) << name << "\n" << files;
}

// The per-job file tables of two jobs, read by dbfread, compared row by row with each job's
// key blanked: "ok" when they hold the same rows.
std::string same_file_tables(const std::string& key_a, const std::string& key_b) {
  const std::string data = program_folder() + "/Data/";
  return python_check(
      "import os, sys\n"
      "from dbfread import DBF\n"
      "def rows(key, name):\n"
      "    folder = '" + data + "' + key\n"
      "    found = [f for f in os.listdir(folder) if f.lower() == name.lower()]\n"
      "    if not found: sys.exit('no %s in %s: %s' % (name, key, os.listdir(folder)))\n"
      "    out = []\n"
      "    for r in DBF(os.path.join(folder, found[0]), ignore_missing_memofile=True, encoding='utf-8', char_decode_errors='replace'):\n"
      "        out.append(repr(sorted((k, str(v).replace(key, 'KEY')) for k, v in r.items())))\n"
      "    return sorted(out)\n"
      "problems = []\n"
      "for name in ('BKPFILES.DBF', 'FileVersions.dbf'):\n"
      "    a, b = rows('" + key_a + "', name), rows('" + key_b + "', name)\n"
      "    if not a: problems.append('no rows in ' + name)\n"
      "    if a != b: problems.append('%s differs:\\n%s' % (name, '\\n'.join(sorted(set(a) ^ set(b)))))\n"
      "print('; '.join(problems) if problems else 'ok')\n");
}

TEST_F(Operations, AnImportRebuildsTheRowsTheBackupRecorded) {
  // Deep folders, an empty one, a link, names with '&', quotes and non-ASCII text.
  std::string deep = "src/deep";
  for (int i = 0; i < 12; ++i) deep += "/d" + std::to_string(i);
  write_file(deep + "/bottom.txt", "bottom");
  write_file("src/R&D \"notes\".txt", "quoted");
  write_file("src/Gr\xC3\xBC\xC3\x9F" "e.txt", "umlauts");
  fsys::create_directories(d_path("src/empty"));
  fsys::create_symlink(d_path("src"), d_path("src/loop"));
  backup("6a000020");
  ASSERT_EQ(status().jobComplete, outcome_completed);
  const std::string log = run("6a000021", "import", "", "E:\\sets\\Weekly.qk7");
  ASSERT_EQ(status().jobComplete, outcome_completed) << log;
  EXPECT_EQ(same_file_tables("6a000020", "6a000021"), "ok\n");
}

TEST_F(Operations, AnUndecodableNameIsRecordedAndRestoredByteIdentical) {
  const std::string name = "bad\377\376.bin";
  write_file("src/" + name, std::string(5000, 'u'));
  const std::string log = backup("6a000050");
  ASSERT_EQ(status().jobComplete, outcome_completed) << log;
  EXPECT_NE(log.find("Total files backed up: 3"), std::string::npos) << log;
  // The file's row holds the name's Windows form as UTF-8 text: each byte that is not UTF-8
  // as the unit U+DC80 plus the byte, so it can be looked up and restored again.
  const std::string folder = program_folder() + "/Data/6a000050";
  EXPECT_EQ(python_check("import os\n"
                         "from dbfread import DBF\n"
                         "want = b'bad\\xed\\xb3\\xbf\\xed\\xb3\\xbe.bin'\n"
                         "folder = '" + folder + "'\n"
                         "table = [f for f in os.listdir(folder) if f.lower() == 'bkpfiles.dbf'][0]\n"
                         "rows = [r for r in DBF(os.path.join(folder, table), raw=True,"
                         " ignore_missing_memofile=True) if any(want in v for v in r.values()"
                         " if isinstance(v, bytes))]\n"
                         "print('ok' if len(rows) == 1 else '%d rows' % len(rows))\n"),
            "ok\n");
  fsys::remove_all(d_path("src"));
  const std::string restored = run(
      "6a000051", "restore",
      R"(<bkpscript operation="restore"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)" +
          std::string(selection) + R"(<restore exist_action="always"/>)");
  EXPECT_EQ(status().jobComplete, outcome_completed) << restored;
  EXPECT_EQ(file_text(d_path("src/" + name)), std::string(5000, 'u')) << restored;
}

TEST_F(Operations, AScheduledOverwriteReplacesTheSetOnlyOnceTheNewOneIsWhole) {
  backup("6a000020");
  const auto old_size = fsys::file_size(set_path());
  write_file("src/c.txt", std::string(50000, 'c'));
  const std::string script =
      R"(<bkpscript operation="backupverify" name="Weekly"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)" +
      std::string(selection);
  std::string log = run("6a000021", "schedule", script, "", 1);
  EXPECT_EQ(status().jobComplete, outcome_completed) << log;
  EXPECT_NE(log.find("Job Type: Scheduled Backup with Verify"), std::string::npos) << log;
  EXPECT_NE(log.find("Total files verified: 3"), std::string::npos) << log;
  EXPECT_GT(fsys::file_size(set_path()), old_size);
  EXPECT_FALSE(fsys::exists(root_ + "/e/sets/Weekly~new.qk7"));
  EXPECT_EQ(record_check("6a000021", 1, 0, 3, true), "ok\n");
  // The replaced set leaves the catalogue with its files; its history stays.
  EXPECT_EQ(record_check("6a000020", 1, 0, 2, false), "ok\n");

  // A run whose set cannot be written keeps the last good set.
  const auto good_size = fsys::file_size(set_path());
  fsys::permissions(root_ + "/e/sets", fsys::perms::owner_read | fsys::perms::owner_exec);
  if (::geteuid() != 0) {
    log = run("6a000022", "schedule", script, "", 1);
    EXPECT_EQ(status().jobComplete, outcome_with_errors) << log;
    EXPECT_EQ(fsys::file_size(set_path()), good_size);
  }
  fsys::permissions(root_ + "/e/sets", fsys::perms::all);
}

// A backup written again to the same set file replaces the set there, whichever road
// started it: the old set leaves the catalogue once the new job has written over its file;
// its history stays.
TEST_F(Operations, ABackupWrittenAgainOverItsSetFileReplacesTheOldSetInTheCatalogue) {
  backup("6a000080");
  EXPECT_EQ(record_check("6a000080", 1, 0, 2, true), "ok\n");
  const std::string log = backup("6a000081");
  EXPECT_EQ(status().jobComplete, outcome_completed) << log;
  EXPECT_EQ(record_check("6a000081", 1, 0, 2, true), "ok\n");
  EXPECT_EQ(record_check("6a000080", 1, 0, 2, false), "ok\n");
}

// A backup over a set that ends with errors (here a folder left out, too deep for a set's
// item names) does not take the set's place: the set stays, still the catalogue's, and the
// new one stays beside it under the name it was written under, with its own row, and is named.
TEST_F(Operations, ABackupOverASetThatEndsWithErrorsKeepsTheSetAndTheNewOneBesideIt) {
  backup("6a000083");
  const std::string whole = file_text(set_path());
  // Folders one in another, through descriptors: deeper than a path names.
  int fd = ::open(d_path("src").c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < 20 && fd >= 0; ++i) {
    const std::string name(250, char('a' + i));
    ::mkdirat(fd, name.c_str(), 0755);
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  ::close(fd);
  const std::string log = backup("6a000084");
  EXPECT_EQ(status().jobComplete, outcome_with_errors) << log;
  EXPECT_TRUE(file_text(set_path()) == whole) << log;
  EXPECT_NE(log.find("the set disk://E:\\sets\\Weekly.qk7 was not replaced, as the backup ended "
                     "with errors: the new set stays as disk://E:\\sets\\Weekly~new.qk7"),
            std::string::npos)
      << log;
  EXPECT_TRUE(fsys::exists(root_ + "/e/sets/Weekly~new.qk7"));
  EXPECT_EQ(record_check("6a000083", 1, 0, 2, true), "ok\n");
  const std::vector<std::string> rows = lines_of(rows_of("JobsTable.dbf", "REC_ID BKPSET_PTH"));
  for (const char* row : {"6a000083 disk://E:\\sets\\Weekly.qk7",
                          "6a000084 disk://E:\\sets\\Weekly~new.qk7"})
    EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << row;
  EXPECT_EQ(std::system(("rm -rf " + d_path("src/" + std::string(250, 'a'))).c_str()), 0);
}

TEST_F(Operations, AScheduledBackupThatKeepsOldSetsNamesItsSetByTheDate) {
  const std::string log = run(
      "6a000023", "schedule",
      R"(<bkpscript operation="backupverify" name="Weekly"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)" +
          std::string(selection));
  EXPECT_EQ(status().jobComplete, outcome_completed) << log;
  EXPECT_FALSE(fsys::exists(set_path()));
  int dated = 0;
  for (const auto& entry : fsys::directory_iterator(root_ + "/e/sets"))
    dated += entry.path().filename().string().rfind("Weekly (", 0) == 0;
  EXPECT_EQ(dated, 1);
  EXPECT_NE(log.find("Total files verified: 2"), std::string::npos) << log;
}

TEST_F(Operations, ASetThatCannotBeOpenedFailsTheJob) {
  const std::string log = run("6a00000b", "backup",
                              R"(<bkpscript operation="verify"/><writedevice>disk://E:\none\x.qk7</writedevice>)");
  EXPECT_EQ(status().jobComplete, outcome_with_errors) << log;
  EXPECT_NE(log.find("Backup set not found: disk://E:\\none\\x.qk7"), std::string::npos) << log;

  // A backup whose device does not open is recorded as a failed job.
  const std::string backup_log = run(
      "6a00000e", "backup",
      R"(<bkpscript operation="backup" name="x"/><writedevice>disk://C:\dev\null\x.qk7</writedevice>)");
  EXPECT_EQ(status().jobComplete, outcome_with_errors) << backup_log;
  EXPECT_EQ(record_check("6a00000e", 2, 0, -1, true), "ok\n");
}

TEST_F(Operations, ADamagedItemEndsTheRestoreWithErrors) {
  std::string noise(200000, '\0');
  uint32_t x = 12345;
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
  write_file("src/noise.bin", noise);
  backup("6a00000c");
  ASSERT_EQ(status().jobComplete, outcome_completed);
  {
    // Damage the middle of the set, inside the larger file's data.
    std::fstream set(set_path(), std::ios::in | std::ios::out | std::ios::binary);
    const auto size = static_cast<std::streamoff>(fsys::file_size(set_path()));
    set.seekp(size / 2);
    const std::string junk(64, '\x5a');
    set.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  const std::string log = run(
      "6a00000d", "restore",
      R"(<bkpscript operation="restore"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)" +
          std::string(selection) + R"(<restore exist_action="always"/><altpath>F:\alt</altpath>)");
  EXPECT_EQ(status().jobComplete, outcome_with_errors) << log;
  EXPECT_STREQ(status().status, "Completed with errors");
  EXPECT_NE(log.find("ERROR: "), std::string::npos) << log;
  EXPECT_EQ(record_check("6a00000d", 2, 1, 0, true), "ok\n");
}

// Damage at the very start of a set (its first header, or the first item's) is scanned past
// to the first item that can be read, never without a word: the restore names where the set
// is damaged and any file whose data it lost, and ends with errors. So does an item whose
// damaged name no part of the program reads.
TEST_F(Operations, DamageAtTheStartOfASetIsNamedAndEndsWithErrors) {
  backup("60e00020");
  ASSERT_EQ(status().jobComplete, outcome_completed);
  const std::string whole = file_text(set_path());
  const std::vector<set_block> blocks = blocks_of(whole);
  ASSERT_EQ(blocks.front().tag, "NV");
  size_t first_file = 0;  // the item begin of the first file, "D:\src\a.txt"
  for (const set_block& b : blocks)
    if (b.tag == "H{" && first_file == 0 && std::string(whole.c_str() + b.at + 8).ends_with("a.txt"))
      first_file = b.at;
  ASSERT_NE(first_file, 0u);
  const size_t tag = whole.find("$raw$", first_file);  // the bundle the item's name is for
  constexpr size_t no_damage_found = SIZE_MAX;
  struct damage_case {
    const char* label;
    size_t at;
    char value;
    size_t header;       // where the damaged header begins
    const char* lost_as;  // how the log names the first file as lost; null: it is restored
  } cases[] = {
      {"the set header's size", 3, '\x90', 0, nullptr},
      {"the set header's tag", 0, 'n', 0, nullptr},
      {"the first file's item begin", first_file + 3, '\x90', first_file,
       "ERROR: Restore: The item is stored where the set is damaged and could not be read: D:\\src\\a.txt"},
      {"the first file's item name", tag + 2, 'X', no_damage_found,
       "ERROR: Restore: No part of the program reads this item, so it was skipped: $rXw$"},
  };
  int key = 0x21;
  for (const damage_case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string damaged = whole;
    damaged[c.at] = c.value;
    std::ofstream(set_path(), std::ios::binary | std::ios::trunc) << damaged;
    char restore_key[9];
    std::snprintf(restore_key, sizeof restore_key, "60e000%02x", key++);
    const std::string log = restore_to_alternate(restore_key);
    EXPECT_EQ(status().jobComplete, outcome_with_errors) << log;
    EXPECT_STREQ(status().status, "Completed with errors");
    const std::string damage = "ERROR: Restore: The set is damaged at byte " + std::to_string(c.header) + ":";
    EXPECT_EQ(log.find(damage) != std::string::npos, c.header != no_damage_found) << log;
    if (c.lost_as != nullptr) {
      const size_t lost = log.find(c.lost_as);
      ASSERT_NE(lost, std::string::npos) << log;
      // The line names the file.
      EXPECT_NE(log.substr(lost, log.find('\n', lost) - lost).find("D:\\src\\a.txt"), std::string::npos) << log;
    }
    EXPECT_EQ(fsys::exists(root_ + "/f/alt/src/a.txt"), c.lost_as == nullptr);
    EXPECT_EQ(file_text(root_ + "/f/alt/src/sub/b.bin"), std::string(70000, 'b'));
  }
}

// A tree holding a named pipe, a socket, a device node (made by root only), a set-user-id
// file, a set-group-id folder and a sticky folder backs up and verifies with the special
// files named and left out, and restores with the mode bits as they were.
TEST_F(Operations, SpecialFilesAreLeftOutAndModeBitsComeBack) {
  std::vector<std::string> specials = {"pipe", "socket"};
  ASSERT_EQ(::mkfifo(d_path("src/pipe").c_str(), 0600), 0);
  ASSERT_EQ(::mknod(d_path("src/socket").c_str(), S_IFSOCK | 0600, 0), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::mknod(d_path("src/device").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    specials.push_back("device");
  }
  write_file("src/tool", "#!/bin/sh\n");
  write_file("src/shared/in.txt", "in");
  fsys::create_directories(d_path("src/drop"));
  struct mode_case {
    const char* name;
    mode_t mode;
  };
  const mode_case modes[] = {{"tool", 04755}, {"shared", 02775}, {"drop", 01777}};
  for (const mode_case& m : modes) ASSERT_EQ(::chmod(d_path(std::string("src/") + m.name).c_str(), m.mode), 0);

  const std::string log = backup("60e00001", "backupverify");
  EXPECT_EQ(status().jobComplete, outcome_completed) << log;
  EXPECT_NE(log.find("Total files verified: 4"), std::string::npos) << log;
  for (const std::string& name : specials)
    EXPECT_NE(log.find("(no file content to store): D:\\src\\" + name), std::string::npos) << name << "\n" << log;

  const std::string restored = run(
      "60e00002", "restore",
      R"(<bkpscript operation="restore"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)" +
          std::string(selection) + R"(<restore exist_action="always"/><altpath>F:\alt</altpath>)");
  EXPECT_EQ(status().jobComplete, outcome_completed) << restored;
  for (const mode_case& m : modes) {
    struct stat st {};
    ASSERT_EQ(::stat((root_ + "/f/alt/src/" + m.name).c_str(), &st), 0) << m.name;
    EXPECT_EQ(st.st_mode & 07777, m.mode) << m.name;
  }
  EXPECT_EQ(file_text(root_ + "/f/alt/src/shared/in.txt"), "in");
  for (const std::string& name : specials)
    EXPECT_FALSE(fsys::exists(fsys::symlink_status(root_ + "/f/alt/src/" + name))) << name;
}

// A set cut at a block boundary, and one without its end block, still give back what they
// hold, and the restore and the verify of each end with errors that say the set ends early.
TEST_F(Operations, ASetThatEndsBeforeItsEndBlockEndsWithErrors) {
  backup("60e00003");
  ASSERT_EQ(status().jobComplete, outcome_completed);
  const std::string whole = file_text(set_path());
  const std::vector<set_block> blocks = blocks_of(whole);
  ASSERT_GE(blocks.size(), 2u);
  ASSERT_EQ(blocks.front().tag, "NV");
  ASSERT_EQ(blocks.back().tag, "E!");
  ASSERT_EQ(blocks.back().at + 12, whole.size());
  // The subfolder's item begins after the first file's: that file lies wholly before it.
  size_t second_item = 0;
  for (const set_block& b : blocks) {
    const std::string name = whole.c_str() + b.at + 8;  // the item's name, up to its NUL
    if (b.tag == "H{" && second_item == 0 && name.ends_with("D:\\src\\sub")) second_item = b.at;
  }
  ASSERT_NE(second_item, 0u);

  int key = 4;
  for (const size_t cut : {second_item, blocks.back().at}) {
    SCOPED_TRACE(cut);
    fsys::resize_file(set_path(), cut);
    char restore_key[9], verify_key[9];
    std::snprintf(restore_key, sizeof restore_key, "60e000%02x", key++);
    std::snprintf(verify_key, sizeof verify_key, "60e000%02x", key++);
    const std::string restored = restore_to_alternate(restore_key);
    EXPECT_EQ(status().jobComplete, outcome_with_errors) << restored;
    EXPECT_NE(restored.find("ERROR: Restore: the set ends before its end"), std::string::npos) << restored;
    EXPECT_EQ(file_text(root_ + "/f/alt/src/a.txt"), std::string(3000, 'a'));

    const std::string verified = run(
        verify_key, "backup",
        R"(<bkpscript operation="verify" name="Weekly"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)");
    EXPECT_EQ(status().jobComplete, outcome_with_errors) << verified;
    EXPECT_NE(verified.find(": the set ends before its end"), std::string::npos) << verified;
    std::ofstream(set_path(), std::ios::binary | std::ios::trunc) << whole;
  }
}

// An enciphered set read without its password, or with another, is refused at once, in one
// error that stands in a line of its own.
TEST_F(Operations, AnEncipheredSetReadWithoutItsPasswordIsRefusedOnce) {
  run("60e00010", "backup",
      R"(<bkpscript operation="backup" name="Weekly"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)"
      R"(<encryption enable="Y" keyval="s3cret"/>)" + std::string(selection));
  ASSERT_EQ(status().jobComplete, outcome_completed);
  const struct {
    const char* key;
    const char* encryption;
    const char* error;
  } cases[] = {
      {"60e00011", "", "ERROR: Restore: The backup set is encrypted and no key was given to read it"},
      {"60e00012", R"(<encryption enable="Y" keyval="not it"/>)",
       "ERROR: Restore: Invalid encryption key specified"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const std::string log = run(
        c.key, "restore",
        R"(<bkpscript operation="restore"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)" +
            std::string(c.encryption) + selection + R"(<restore exist_action="always"/><altpath>F:\alt</altpath>)");
    EXPECT_EQ(status().jobComplete, outcome_with_errors) << log;
    size_t errors = 0;
    for (size_t at = log.find("ERROR: "); at != std::string::npos; at = log.find("ERROR: ", at + 1)) ++errors;
    EXPECT_EQ(errors, 1u) << log;
    // The error group ends with it: the totals follow after an empty line.
    const std::vector<std::string> lines = lines_of(log);
    const auto error = std::find(lines.begin(), lines.end(), c.error);
    ASSERT_NE(error, lines.end()) << log;
    ASSERT_NE(error + 1, lines.end());
    EXPECT_EQ(error[1], "") << log;
    EXPECT_FALSE(fsys::exists(root_ + "/f/alt/src"));
  }
}

TEST_F(Operations, BeforeAndAfterCommandsRunWithTheirExitStatusLogged) {
  const std::string marker = root_ + "/ran";
  const std::string log = run(
      "6a00000f", "backup",
      R"(<bkpscript operation="backup" name="Weekly"/><custom before="touch )" + marker +
          R"(" after="exit 3"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)" + selection);
  EXPECT_TRUE(fsys::exists(marker));
  EXPECT_NE(log.find("Custom command ended with exit status 0: touch"), std::string::npos) << log;
  EXPECT_NE(log.find("Custom command ended with exit status 3: exit 3"), std::string::npos) << log;
  EXPECT_EQ(status().jobComplete, outcome_completed);
}

// The command as the script gives it is shown plainly too: its line ends and escapes neither
// start lines of the job's own nor reach a terminal that shows the log.
TEST_F(Operations, ACommandsOwnTextPassesForNoLineOfTheJob) {
  const std::string log = run(
      "6a000082", "backup",
      R"(<bkpscript operation="backup" name="Weekly"/>)"
      R"(<custom after="exit 0&#10;ERROR: forged&#27;[2J"/>)"
      R"(<writedevice>disk://E:\sets\Weekly.qk7</writedevice>)" + std::string(selection));
  EXPECT_NE(log.find("Custom command ended with exit status 0: exit 0?ERROR: forged?[2J"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("\nERROR: forged"), std::string::npos) << log;
  EXPECT_EQ(log.find(": ERROR: forged"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
}

TEST_F(Operations, EveryWaiterLearnsOfTheJobEnd) {
  sync::event ended;
  backup("6a000040");
  ASSERT_EQ(ended.open(job_ended_event_name), sync::status::ok);
  // Two waiters in turn: a manual-reset event stays set for both.
  EXPECT_EQ(sync::wait_one(ended, 0), sync::wait_object_0);
  EXPECT_EQ(sync::wait_one(ended, 0), sync::wait_object_0);
  EXPECT_GE(QrJobState()->JobsEnded, 1u);
}

// Names in a job script may carry XML references; a bare "&" that starts none reads as it
// always did.
TEST_F(Operations, ScriptReferencesNameTheFilesTheyStandFor) {
  write_file("refs/Tom & Jerry \xC3\xA9t\xC3\xA9.txt", "both");
  write_file("refs/A&B.txt", "bare");
  write_file("refs/other.txt", "not selected");
  struct script_case {
    const char* name;       // as the script writes it
    const char* file;       // the file it selects
  };
  const script_case cases[] = {
      {"Tom &amp; Jerry &#233;t&#xE9;.txt", "Tom & Jerry \xC3\xA9t\xC3\xA9.txt"},
      {"A&B.txt", "A&B.txt"},
  };
  int key = 0x6a000040;
  for (const script_case& c : cases) {
    SCOPED_TRACE(c.name);
    fsys::remove_all(root_ + "/e/sets");
    char name[16];
    std::snprintf(name, sizeof name, "%08x", key++);
    const std::string log = run(
        name, "backup",
        std::string(R"(<bkpscript operation="backup" name="Weekly"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)") +
            R"(<inclusions><path><s>D:<s>refs<s checked="1">)" + c.name +
            "</s></s></s></path></inclusions>");
    EXPECT_EQ(status().jobComplete, outcome_completed) << log;
    EXPECT_NE(log.find("Total files backed up: 1,"), std::string::npos) << log;
    fsys::remove_all(d_path("refs"));
    std::snprintf(name, sizeof name, "%08x", key++);
    const std::string restored = run(
        name, "restore",
        R"(<bkpscript operation="restore"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)"
        R"(<inclusions><path><s>D:<s checked="1">refs</s></s></path></inclusions>)"
            R"(<restore exist_action="always"/><altpath>F:\alt</altpath>)");
    EXPECT_EQ(status().jobComplete, outcome_completed) << restored;
    EXPECT_EQ(file_text(root_ + "/f/alt/refs/" + c.file), c.file[0] == 'A' ? "bare" : "both") << restored;
    fsys::remove_all(root_ + "/f/alt");
    write_file("refs/Tom & Jerry \xC3\xA9t\xC3\xA9.txt", "both");
    write_file("refs/A&B.txt", "bare");
  }
}

// A restore whose set ends early says how many of the selected files it did not restore.
TEST_F(Operations, ARestoreOfATruncatedSetCountsWhatItLeftOut) {
  write_file("src/sub/c.bin", noise_text(200000));
  backup("6a000050");
  ASSERT_EQ(status().jobComplete, outcome_completed);
  fsys::resize_file(set_path(), fsys::file_size(set_path()) / 2);
  fsys::remove_all(d_path("src"));
  const std::string log = run(
      "6a000051", "restore",
      R"(<bkpscript operation="restore"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)"
      R"(<inclusions nfiles="3"><path><s>D:<s checked="1">src</s></s></path></inclusions>)"
      R"(<restore exist_action="always"/>)");
  EXPECT_NE(status().jobComplete, outcome_completed) << log;
  const long long left = 3 - status().files_finished;
  EXPECT_GT(left, 0) << log;
  EXPECT_NE(log.find("Selected files not restored: " + std::to_string(left) + " of 3"), std::string::npos)
      << log;
}

// A removable disk already holding the set: Cancel (what comes when nobody answers) to the
// question whether to overwrite it keeps the set as it was.
TEST_F(Operations, ACancelledOverwriteOnARemovableDiskKeepsTheSet) {
  fsys::create_directories(root_ + "/r/sets");
  ::setenv("QR_DRIVES", ("C=/;D=" + root_ + "/d;R=" + root_ + "/r,type=removable,label=MEDIUM,medium=1").c_str(), 1);
  fs::reload_drive_map();
  const std::string set = root_ + "/r/sets/Weekly.qk7";
  const std::string earlier = "the earlier set, kept byte for byte";
  std::ofstream(set, std::ios::binary) << earlier;
  const std::string log =
      run("6a000060", "backup",
          R"(<bkpscript operation="backup" name="Weekly"/><writedevice>disk://R:\sets\Weekly.qk7</writedevice>)" +
              std::string(selection));
  EXPECT_NE(status().jobComplete, outcome_completed) << log;
  EXPECT_EQ(file_text(set), earlier) << log;
}

// Stop requests while each operation runs. The stop is sent while a read of the operation's
// source is held, so it surely comes in the middle of the operation, however busy the machine.
class StoppedOperations : public Operations {
 protected:
  void SetUp() override {
    Operations::SetUp();
    for (int i = 0; i < files; ++i) write_file("src/many/f" + std::to_string(i), std::string(20000, 'x'));
  }
  // Starts the job, holds the `nth` read of `held` (a host path), stops the job meanwhile and
  // lets it go on; the log. `overwrite`: a timed run overwrites its set.
  std::string run_stopped(const std::string& key, const std::string& activity,
                          const std::string& body, const std::string& held, int nth,
                          const std::string& scriptpath = "", int overwrite = 0) {
    if (!body.empty()) write_script(key, body);
    qr::testing::held_reads hold;
    if (!hold.watch(held)) {
      ADD_FAILURE() << "cannot hold the reads of " << held;
      return {};
    }
    _QR_JOBINFO r = request(activity, "~x/" + key + ".xml");
    std::snprintf(r.scriptpath, sizeof r.scriptpath, "%s", scriptpath.c_str());
    r.bSchedOverwrite = overwrite;
    EXPECT_EQ(QrJobStart(&r), engine_ok);
    EXPECT_TRUE(hold.hold_read(nth, std::chrono::minutes(5))) << "the job never read " << held;
    QrJobStop(stop_now);
    hold.release();
    wait_for_jobs();
    return file_text(last_log_path());
  }
  // A source file in the middle of the selection.
  std::string middle_file() { return d_path("src/many/f" + std::to_string(files / 2)); }
  static constexpr int files = 600;
};

// A paused backup makes no progress until it is resumed, then completes; a stop while it is
// paused ends it.
TEST_F(StoppedOperations, APausedBackupWaitsForItsResumeOrStop) {
  const std::string script =
      R"(<bkpscript operation="backup" name="Weekly"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)" +
      std::string(selection);
  for (const int release : {stop_resume, stop_now}) {
    SCOPED_TRACE(release);
    write_script("6a000070", script);
    _QR_JOBINFO r = request("backup", "~x/6a000070.xml");
    ASSERT_EQ(QrJobStart(&r), engine_ok);
    for (int i = 0; i < 60000 && QrJobState()->jobstat.files_processed < 1; ++i)
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    ASSERT_EQ(QrJobStop(stop_pause), engine_ok);
    // The item under way may still finish; after that nothing moves.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int64_t files_then = QrJobState()->jobstat.files_finished;
    const int64_t bytes_then = QrJobState()->jobstat.bytes_finished;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(QrJobState()->jobstat.files_finished, files_then);
    EXPECT_EQ(QrJobState()->jobstat.bytes_finished, bytes_then);
    EXPECT_LT(files_then, StoppedOperations::files);
    EXPECT_NE(QrJobState()->JobInProgress, 0);
    ASSERT_EQ(QrJobStop(release), engine_ok);
    wait_for_jobs();
    const std::string log = file_text(last_log_path());
    if (release == stop_resume) {
      EXPECT_EQ(status().jobComplete, outcome_completed) << log;
      EXPECT_NE(log.find("Total files backed up: " + std::to_string(StoppedOperations::files + 2) + ","), std::string::npos) << log;
    } else {
      EXPECT_EQ(status().jobComplete, outcome_aborted) << log;
    }
  }
}

// While a backup stores a file, the status names the file by its path alone and gives its
// size, as the progress window shows them; at the end it names the last file the same way.
TEST_F(StoppedOperations, ABackupsStatusGivesTheFileItStoresAndItsSize) {
  if (::geteuid() != 0) GTEST_SKIP() << "holding a read needs root";
  write_script("6a000016",
               R"(<bkpscript operation="backup" name="Weekly"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)" +
                   std::string(selection));
  qr::testing::held_reads hold;
  ASSERT_TRUE(hold.watch(middle_file()));
  _QR_JOBINFO r = request("backup", "~x/6a000016.xml");
  ASSERT_EQ(QrJobStart(&r), engine_ok);
  ASSERT_TRUE(hold.hold_read(1, std::chrono::minutes(5)));
  // The read may be one ahead of the file being stored (a read-ahead worker's, while the job
  // stores an earlier file): the job comes to the held file and cannot pass it while its read
  // is held.
  const std::string held_name = "\\many\\f" + std::to_string(files / 2);
  const auto names_held = [&] {
    return std::string(QrJobState()->jobstat.filename).ends_with(held_name);
  };
  const auto patience = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!names_held() && std::chrono::steady_clock::now() < patience)
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  const _QR_JOBSTATUS held = QrJobState()->jobstat;
  hold.release();
  wait_for_jobs();
  EXPECT_TRUE(std::string(held.filename).ends_with(held_name)) << held.filename;
  EXPECT_EQ(held.filesize, 20000);
  const std::string file(held.filename);
  EXPECT_EQ(file.rfind("D:\\", 0), 0u) << file;
  const std::string last(status().filename);
  EXPECT_EQ(last.rfind("D:\\", 0), 0u) << last;
  EXPECT_EQ(last.find('\n'), std::string::npos) << last;
}

TEST_F(StoppedOperations, EachOperationEndsStoppedWithNothingHalfWritten) {
  // Holding another process's reads takes the right to watch the file system.
  if (::geteuid() != 0) GTEST_SKIP() << "holding a read needs root";
  // A stopped backup leaves no set behind.
  std::string log = run_stopped(
      "6a000010", "backup",
      R"(<bkpscript operation="backup" name="Weekly"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)" +
          std::string(selection),
      middle_file(), 1);
  EXPECT_EQ(status().jobComplete, outcome_aborted) << log;
  EXPECT_NE(log.find("Operation cancelled."), std::string::npos) << log;
  EXPECT_FALSE(fsys::exists(set_path()));
  EXPECT_EQ(record_check("6a000010", 0, 0, -1, false), "ok\n");

  // A stopped backup with verify runs no verify pass and leaves no set either.
  log = run_stopped(
      "6a000015", "backup",
      R"(<bkpscript operation="backupverify" name="Weekly"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)" +
          std::string(selection),
      middle_file(), 1);
  EXPECT_EQ(status().jobComplete, outcome_aborted) << log;
  EXPECT_EQ(log.find("Total files verified"), std::string::npos) << log;
  EXPECT_FALSE(fsys::exists(set_path()));

  backup("6a000011");
  ASSERT_EQ(status().jobComplete, outcome_completed);

  // A stopped backup over that set, written again in its place or as a timed run that
  // overwrites it, leaves the set as it was, still the catalogue's.
  const std::string whole = file_text(set_path());
  for (const bool scheduled : {false, true}) {
    SCOPED_TRACE(scheduled ? "a timed overwrite" : "written again");
    log = run_stopped(
        scheduled ? "6a000018" : "6a000017", scheduled ? "schedule" : "backup",
        R"(<bkpscript operation="backup" name="Weekly"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)" +
            std::string(selection),
        middle_file(), 1, "", scheduled ? 1 : 0);
    EXPECT_EQ(status().jobComplete, outcome_aborted) << log;
    EXPECT_TRUE(file_text(set_path()) == whole) << log;
    EXPECT_FALSE(fsys::exists(root_ + "/e/sets/Weekly~new.qk7"));
    EXPECT_EQ(record_check("6a000011", 1, 0, -1, true), "ok\n");
  }

  // A stopped verify writes nothing. It compares files on workers while the set is read on,
  // so it is held in its reading of the set: a held compare would let the reading go on to
  // the set's end before the stop arrives.
  log = run_stopped("6a000012", "backup",
                    R"(<bkpscript operation="verify"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)",
                    set_path(), 2);
  EXPECT_EQ(status().jobComplete, outcome_aborted) << log;
  EXPECT_LT(status().files_finished, files);

  // A stopped restore leaves only whole files.
  log = run_stopped("6a000013", "restore",
                    R"(<bkpscript operation="restore"/><writedevice>disk://E:\sets\Weekly.qk7</writedevice>)" +
                        std::string(selection) + R"(<altpath>F:\alt</altpath>)",
                    set_path(), 2);
  EXPECT_EQ(status().jobComplete, outcome_aborted) << log;
  int restored = 0;
  if (fsys::exists(root_ + "/f/alt/src/many"))
    for (const auto& entry : fsys::directory_iterator(root_ + "/f/alt/src/many")) {
      ++restored;
      EXPECT_EQ(fsys::file_size(entry.path()), 20000u) << entry.path();
    }
  EXPECT_LT(restored, files);
  EXPECT_EQ(record_check("6a000013", 0, 1, -1, true), "ok\n");

  // A stopped import keeps its history record but adds no catalogue row.
  log = run_stopped("6a000014", "import", "", set_path(), 2, "E:\\sets\\Weekly.qk7");
  EXPECT_EQ(status().jobComplete, outcome_aborted) << log;
  EXPECT_EQ(record_check("6a000014", 0, 2, -1, false), "ok\n");
}

}  // namespace
}  // namespace qr::engine::testing
