// The pieces of a job's end that stand alone: size texts, titles, scheduled set names, the
// working set of a scheduled overwrite, the history file's records and the estimate's walk.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/backup_watchers.h"
#include "engine/job_dispatcher.h"
#include "engine/job_history.h"
#include "engine/job_owners.h"
#include "engine/message_procedures.h"
#include "engine/scheduled_set.h"
#include "engine/size_text.h"
#include "platform/fs/drive_map.h"
#include "platform/security/identity_table.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::engine {
namespace {

namespace fsys = std::filesystem;

// The unit changes at 0.95 of the next one: 0.95 MB is 996147.2 bytes, so 996147 is still KB.
// Whole KB are cut towards zero, 972.8 to 972 and -4.88 to -4. In single precision 1020054733
// bytes come to just under 0.95 GB, hence "0.9GB"; double precision would round to 1.0.
TEST(SizeText, ThresholdsAndSinglePrecision) {
  const struct {
    int64_t bytes;
    const char* text;
  } cases[] = {
      {996147, "972KB"},      {996148, "1.0MB"},       {1000000, "1.0MB"},
      {1020054732, "972.8MB"}, {1020054733, "0.9GB"},  {-5000, "-4KB"},
      {0, "0KB"},
  };
  for (const auto& c : cases) EXPECT_EQ(size_text(c.bytes), c.text) << c.bytes;
}

// Upper and lower case are alike in the first argument. With "schedule" it is the second argument
// that tells a plain backup from one with verify.
TEST(JobTitle, ByActivity) {
  EXPECT_EQ(job_title("BACKUP", "backup"), "Backup");
  EXPECT_EQ(job_title("backupverify", "backupverify"), "Backup with Verify");
  EXPECT_EQ(job_title("schedule", "backup"), "Scheduled Backup");
  EXPECT_EQ(job_title("Schedule", "backupverify"), "Scheduled Backup with Verify");
  EXPECT_EQ(job_title("import", "rebuild"), "Import");
  EXPECT_EQ(job_title("dr", "restore"), "Disaster Recovery Restore");
  EXPECT_EQ(job_title("other", "backup"), "");
  // A job file the desktop runs from its command line.
  EXPECT_EQ(job_title("command_backup", "backup"), "Backup");
  EXPECT_EQ(job_title("command_backupverify", "backupverify"), "Backup with Verify");
  EXPECT_EQ(job_title("command_restore", "restore"), "Restore");
  // With nothing after the prefix there is no title, although the second argument names a backup.
  EXPECT_EQ(job_title("command_", "backup"), "");
}

TEST(ScheduledSetName, DateSuffix) {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 mean December 2026.
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 3;
  t.tm_hour = 15;
  t.tm_min = 7;
  t.tm_wday = 4;
  // The date goes before the extension. The day is padded with a blank to two places, and the time
  // has a dot because a colon cannot stand in a Windows file name.
  EXPECT_EQ(dated_set_name(unistr("disk://D:\\Sets\\Daily.qk7"), t).str(),
            "disk://D:\\Sets\\Daily (Dec  3 2026 3.07PM).qk7");
  // Hour 0 must read as 12 AM, and a name without an extension gets .qk7 after the date.
  t.tm_hour = 0;
  t.tm_min = 5;
  EXPECT_EQ(dated_set_name(unistr("disk://D:\\Sets\\Daily"), t).str(),
            "disk://D:\\Sets\\Daily (Dec  3 2026 12.05AM).qk7");
}

TEST(JobHistory, RecordsAreAppendedWhole) {
  // Records are stored as the raw bytes of the struct, so a changed size or offset would make
  // existing history files unreadable. These numbers pin the layout.
  EXPECT_EQ(sizeof(Backup), 1960u);
  EXPECT_EQ(offsetof(Backup, STATUS_IND), 1304u);
  EXPECT_EQ(offsetof(Backup, FILES), 1664u);
  EXPECT_EQ(offsetof(Backup, MED_TYPE), 1688u);
  EXPECT_EQ(offsetof(Backup, DR_IND), 1952u);
  EXPECT_EQ(job_history_path(unistr("C:\\q\\logs\\5f3a.txt")).str(), "C:\\q\\logs\\logs.db");

  qr::testing::temp_folder folder;
  const std::string logs = folder.make("logs");
  ::setenv("QR_DRIVES", ("C=/;L=" + logs).c_str(), 1);
  // The new QR_DRIVES takes effect through this reload; L: then leads to the temporary logs
  // folder. The second reload below takes the mapping away again for later tests.
  fs::reload_drive_map();
  Backup first{};
  std::snprintf(first.REC_ID, sizeof first.REC_ID, "%s", "0000000a");
  first.FILES = 10;  // a byte 0x0A inside the record
  Backup second{};
  std::snprintf(second.REC_ID, sizeof second.REC_ID, "%s", "0000000b");
  append_job_history(first, unistr("L:\\1.txt"));
  append_job_history(second, unistr("L:\\2.txt"));
  ::unsetenv("QR_DRIVES");
  fs::reload_drive_map();

  std::ifstream in(logs + "/logs.db", std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), {});
  // Two records make 3920 bytes. A newline byte expanded to two on writing would make the file
  // longer and shift the second record away from offset 1960.
  ASSERT_EQ(data.size(), 2 * 1960u);
  EXPECT_EQ(data.substr(1960, 8), "0000000b");
  // FILES starts at 1664 and its low byte comes first on a little-endian machine, so the value 10
  // shows up here as 0x0A.
  EXPECT_EQ(data[1664], '\x0a');
}

// Deleting a log marks its record in place, whatever the records' order and the letter case
// of the name; a record deleted already is passed by.
TEST(JobHistory, DeletingMarksTheMatchingRecordWhateverTheOrder) {
  qr::testing::temp_folder folder;
  const std::string db = folder.make("logs") + "/logs.db";
  const char* logs[] = {"C:\\prog\\logs\\65000000.txt", "C:\\prog\\logs\\65000100.txt",
                        "C:\\prog\\logs\\65000200.txt", "/prog/logs/65000300.TXT"};
  {
    // The stream lives in a block of its own so that its records have reached the file before it
    // is opened again below.
    std::ofstream out(db, std::ios::binary);
    for (const char* log : logs) {
      Backup r{};
      std::snprintf(r.LOG_PTH, sizeof r.LOG_PTH, "%s", log);
      r.LOG_DEL_IND = std::string(log).find("65000200") != std::string::npos ? 1 : 0;
      out.write(reinterpret_cast<const char*>(&r), sizeof r);
    }
  }
  const int fd = ::open(db.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The last record holds a full path with slashes and an upper-case extension, yet the bare file
  // name must find it.
  EXPECT_TRUE(mark_history_deleted(fd, "65000300.txt"));
  EXPECT_TRUE(mark_history_deleted(fd, "65000000.TXT"));
  EXPECT_FALSE(mark_history_deleted(fd, "65000200.txt"));  // deleted already
  EXPECT_FALSE(mark_history_deleted(fd, "65000300.txt"));
  ::close(fd);
  std::ifstream in(db, std::ios::binary);
  std::vector<int32_t> marks;
  for (Backup r{}; in.read(reinterpret_cast<char*>(&r), sizeof r);) marks.push_back(r.LOG_DEL_IND);
  // In file order: marked by the second call, never named, marked from the start, marked by the
  // first call.
  EXPECT_EQ(marks, (std::vector<int32_t>{1, 0, 1, 1}));
}

// Whose each set and log is: recorded where only root writes, found again, forgotten; a name
// that is no job key or log name is never a key of the record.
TEST(JobOwners, RecordedFoundAndForgotten) {
  qr::testing::temp_folder folder;
  ::setenv("QR_REGISTRY_ROOT", folder.make("registry").c_str(), 1);
  EXPECT_TRUE(record_owner({"5f3a0001", "5f3a0002"}, "65000000.txt", 1001));
  // Only the shared key changes hands: 5f3a0001 keeps its first owner. The empty log name records
  // no log.
  EXPECT_TRUE(record_owner({"5f3a0002"}, "", 1002));  // the key came back for another job
  EXPECT_EQ(set_owner("5f3a0001"), 1001u);
  EXPECT_EQ(set_owner("5f3a0002"), 1002u);
  EXPECT_EQ(log_owner("65000000.txt"), 1001u);
  EXPECT_EQ(set_owner("5f3a0003"), std::nullopt);
  // A backslash could lead out of the record's own keys, so such a name is refused for sets and
  // logs alike, and looking it up finds no owner.
  EXPECT_FALSE(record_owner({"..\\x"}, "", 1001));
  EXPECT_FALSE(record_owner({}, "..\\65000000.txt", 1001));
  EXPECT_EQ(log_owner("..\\65000000.txt"), std::nullopt);
  forget_set_owner("5f3a0001");
  forget_log_owner("65000000.txt");
  EXPECT_EQ(set_owner("5f3a0001"), std::nullopt);
  EXPECT_EQ(log_owner("65000000.txt"), std::nullopt);
  EXPECT_EQ(set_owner("5f3a0002"), 1002u);

  // A job's own key and log as it starts, for the user its identity names; the rows it
  // recorded under other keys once it has ended.
  current_job job;
  job.job_key = "5f3a0010";
  job.start_time_text = "65000010";
  sec::identity who;
  who.uid = 1003;
  who.gid = 1003;
  // The job carries only the handle, and the user is looked up through it, so the identity must
  // stay in the table until the owner is recorded.
  const uint32_t handle = sec::add_identity(who);
  job.identity_handle = handle;
  EXPECT_TRUE(record_starting_job_owner(job));
  EXPECT_EQ(set_owner("5f3a0010"), 1003u);
  EXPECT_EQ(log_owner("65000010.txt"), 1003u);
  // The job's own key is listed again beside a new one; recording takes both and empties the list.
  job.recorded_keys = {"5f3a0010", "0000abcd"};
  EXPECT_TRUE(record_job_owner(job, 1003));
  EXPECT_EQ(set_owner("0000abcd"), 1003u);
  EXPECT_TRUE(job.recorded_keys.empty());
  sec::release_identity(handle);
  ::unsetenv("QR_REGISTRY_ROOT");
}

// Maps S: to a temporary folder, so that set URLs on that drive lead to files a test can make and
// read directly.
class SetFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.make("sets");
    ::setenv("QR_DRIVES", ("C=/;S=" + dir_).c_str(), 1);
    fs::reload_drive_map();
  }
  void TearDown() override {
    ::unsetenv("QR_DRIVES");
    fs::reload_drive_map();
  }
  void make(const std::string& name, const std::string& text) { std::ofstream(dir_ + "/" + name) << text; }
  std::string text(const std::string& name) {
    std::ifstream in(dir_ + "/" + name);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  qr::testing::temp_folder folder_;
  std::string dir_;
};

// The new set is written beside the old one with "~new" before the extension, and its files then
// take the old names. Old span 003 has no successor and must go, or it would be left as part of
// the new set. Read as a pattern, Day[1] would match Day1, which is another set.
TEST_F(SetFiles, AnOverwriteReplacesTheOldSetOnlyWithTheNewOne) {
  // Names are compared as names: brackets and the span part are never pattern syntax.
  const unistr url("disk://S:\\Day[1].qk7");
  EXPECT_EQ(overwrite_work_url(url).str(), "disk://S:\\Day[1]~new.qk7");
  make("Day[1].qk7", "old");
  make("Day[1]_002.qk7", "old span");
  make("Day[1]_003.qk7", "old span");
  make("Day[1]_abc.qk7", "not a span");
  make("Day1.qk7", "another set");
  make("Day[1]~new.qk7", "new");
  make("Day[1]~new_002.qk7", "new span");
  ASSERT_TRUE(replace_with_work_set(url));
  EXPECT_EQ(text("Day[1].qk7"), "new");
  EXPECT_EQ(text("Day[1]_002.qk7"), "new span");
  EXPECT_FALSE(fsys::exists(dir_ + "/Day[1]_003.qk7"));
  EXPECT_FALSE(fsys::exists(dir_ + "/Day[1]~new.qk7"));
  EXPECT_EQ(text("Day[1]_abc.qk7"), "not a span");
  EXPECT_EQ(text("Day1.qk7"), "another set");
}

TEST_F(SetFiles, AnotherUsersFileOrASecondNameAtASpansNameIsNeitherTakenNorRemoved) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's file needs root to make";
  const unistr url("disk://S:\\Week.qk7");
  make("Week.qk7", "old");
  make("Week_002.qk7", "another's old span");
  make("Week~new.qk7", "new");
  make("Week~new_002.qk7", "planted");
  // The second hard link made below gives this file a link count of 2, which is enough to leave it
  // alone even though root owns it.
  make("Week~new_003.qk7", "linked");
  ASSERT_EQ(::chown((dir_ + "/Week_002.qk7").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown((dir_ + "/Week~new_002.qk7").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::link((dir_ + "/Week~new_003.qk7").c_str(), (dir_ + "/elsewhere").c_str()), 0);
  ASSERT_TRUE(replace_with_work_set(url));
  // The foreign spans do not hold up the rest: the set's first file is still replaced.
  EXPECT_EQ(text("Week.qk7"), "new");
  EXPECT_EQ(text("Week_002.qk7"), "another's old span");
  EXPECT_EQ(text("Week~new_002.qk7"), "planted");
  EXPECT_EQ(text("Week~new_003.qk7"), "linked");
  EXPECT_FALSE(fsys::exists(dir_ + "/Week_003.qk7"));
}

TEST_F(SetFiles, WithoutANewSetTheOldOneStays) {
  make("Daily.qk7", "old");
  EXPECT_FALSE(replace_with_work_set(unistr("disk://S:\\Daily.qk7")));
  EXPECT_EQ(text("Daily.qk7"), "old");
}

// Only a numbered suffix such as _002 makes a file a span; _x does not, so that file survives.
TEST_F(SetFiles, AStoppedSetGoesWithItsSpans) {
  make("Daily.qk7", "a");
  make("Daily_002.qk7", "b");
  make("Daily_x.qk7", "not a span");
  remove_set_files(unistr("disk://S:\\Daily.qk7"));
  EXPECT_FALSE(fsys::exists(dir_ + "/Daily.qk7"));
  EXPECT_FALSE(fsys::exists(dir_ + "/Daily_002.qk7"));
  EXPECT_TRUE(fsys::exists(dir_ + "/Daily_x.qk7"));
}

TEST_F(SetFiles, TheEstimateCountsBeneathAPattern) {
  make("one", std::string(10, 'x'));
  fsys::create_directories(dir_ + "/sub");
  make("sub/two", std::string(20, 'x'));
  std::atomic<bool> done{false};
  int64_t files = 0;
  int64_t bytes = 0;
  count_tree(unistr("S:\\*.*"), false, done, files, bytes);
  EXPECT_EQ(files, 2);
  EXPECT_EQ(bytes, 30);
  // With done set, the walk adds nothing and leaves the caller's totals as they are: files stays
  // 2, neither reset to 0 nor doubled to 4.
  done = true;
  count_tree(unistr("S:\\*.*"), false, done, files, bytes);
  EXPECT_EQ(files, 2);
}

// Without its backslash "D:" would mean the current folder of that drive, not its root. A tape has
// no folder to watch, so the answer is empty.
TEST(WatchedFolder, RootsKeepTheirBackslash) {
  EXPECT_EQ(watched_folder("disk://D:\\set.qk7").str(), "D:\\");
  EXPECT_EQ(watched_folder("disk://D:\\Sets\\set.qk7").str(), "D:\\Sets");
  EXPECT_TRUE(watched_folder("tape://drive0").empty());
}

}  // namespace
}  // namespace qr::engine

namespace qr::engine {
namespace {

// An id of 0 stands for no procedure, so registering must not hand it out. The answer 6 to code 5
// shows that the call reached this very procedure and that its result came back; after
// unregistering, the id finds nothing.
TEST(MessageProcedures, ARequestReachesItsHostsProcedureByItsId) {
  const int32_t id = register_message_procedure(
      [](int code, const char*, const char*, const char*) { return code == 5 ? 6 : 1; });
  ASSERT_NE(id, 0);
  const dev::prompt_sink sink = message_procedure(id);
  ASSERT_TRUE(sink);
  EXPECT_EQ(sink(5, "", "", ""), 6);
  unregister_message_procedure(id);
  EXPECT_FALSE(message_procedure(id));
  EXPECT_FALSE(message_procedure(0));
}

}  // namespace
}  // namespace qr::engine
