// Who writes the program folder on the installed system: the service alone writes what it and
// other users rely on (the catalogue, the job folders, the logs and the history, the run copies
// of scripts, the disc stages, the markers of a restored database), and members keep only their
// own files. Each test is a member's attack that once worked, tried again: the member can no
// longer make the name, and root's job or another member's job goes on unharmed. An
// installation from before, where members wrote those places, is taken over at the start.

#include "service/tests/installed_layout_fixture.h"

namespace qr::host {
namespace {

class InstalledOwnership : public InstalledLayout {
 protected:
  // A folder only root reaches, holding a file only root reads: what a member's link aims at.
  std::string roots_folder() {
    const std::string folder = work_ + "/root-only";
    fsys::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    std::ofstream(folder + "/precious") << precious;
    ::chmod((folder + "/precious").c_str(), 0600);
    return folder;
  }
  // A backup of the work folder's files that also selects the program database.
  std::string database_backup(const std::string& set) {
    std::string script = backup_script(on_c(set));
    script.insert(script.rfind("</dataset>"),
                  "<abstractionlist><abstraction pkg=\"database://Program Database\"/>"
                  "</abstractionlist>");
    return script;
  }
  struct stat status_of(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
  }
  // The ACL of `path` as getfacl shows it, without its comments.
  std::string acl_of(const std::string& path) {
    return run("getfacl -pn --omit-header " + path).output;
  }
  // The service's output, where the journal's reports go on a machine without one.
  bool reported(const std::string& text) {
    if (::access("/run/systemd/journal/socket", W_OK) == 0) return true;
    return qr::testing::read_file(state_ + "/qrhost.log").find(text) != std::string::npos;
  }

  static constexpr const char* precious = "root's own text";
};

// Item 1: root's restore of the program database leaves its marker where a member once put a
// link to a file of root's, which the marker's write emptied.
TEST_F(InstalledOwnership, NoMemberNamesTheFileRootsRestoreMarks) {
  ASSERT_TRUE(engine_free());
  const std::string folder = roots_folder();
  const std::string marker = home_ + "/CtlFile";
  ::unlink(marker.c_str());
  EXPECT_NE(as("qrmember1", "ln -s " + folder + "/precious " + marker).status, 0);
  const std::string set = work_ + "/sets/6a3b8001.qk7";
  const handed_job backup = hand_over("root", "6a3b8000", database_backup(set));
  ASSERT_TRUE(backup.started) << backup.output;
  ASSERT_TRUE(engine_free());
  std::string restore = database_backup(set);
  restore.replace(restore.find("operation=\"backup\""), 18, "operation=\"restore\"");
  restore.insert(restore.rfind("</dataset>"), "<restore exist_action=\"always\"/><altpath>" +
                                                  on_c(work_ + "/restored") + "</altpath>");
  const handed_job restored = hand_over("root", "6a3b8002", restore, "restore");
  ASSERT_TRUE(restored.started) << restored.output;
  ASSERT_TRUE(engine_free());
  EXPECT_EQ(qr::testing::read_file(folder + "/precious"), precious);
  // A marker there is root's own.
  struct stat st {};
  if (::lstat(marker.c_str(), &st) == 0) {
    EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == 0);
  }
  ::unlink(marker.c_str());
}

// Item 2: root's backup of the program database empties its copy of the catalogue afterwards;
// a member's link in that copy's place once had it empty a folder of root's.
TEST_F(InstalledOwnership, NoMemberNamesTheFolderRootsBackupEmpties) {
  ASSERT_TRUE(engine_free());
  const std::string folder = roots_folder();
  const std::string copy = home_ + "/Data/Database";
  EXPECT_NE(as("qrmember1", "ln -s " + folder + " " + copy).status, 0);
  const handed_job backup =
      hand_over("root", "6a3b8100", database_backup(work_ + "/sets/6a3b8100.qk7"));
  ASSERT_TRUE(backup.started) << backup.output;
  ASSERT_TRUE(engine_free());
  EXPECT_EQ(qr::testing::read_file(folder + "/precious"), precious);
  EXPECT_FALSE(fsys::is_symlink(copy));
}

// Item 4: a disc backup stages its set below Buffered, which the service makes: root's, so that
// no member's folder holds root's stage. A member's Buffered from before is set aside.
TEST_F(InstalledOwnership, TheDiscStagesAreTheServicesFolder) {
  const std::string stages = home_ + "/Buffered";
  const struct stat made = status_of(stages);
  ASSERT_TRUE(S_ISDIR(made.st_mode)) << stages << " was not made";
  EXPECT_EQ(made.st_uid, 0u);
  EXPECT_EQ(made.st_gid, users_gid());
  EXPECT_EQ(made.st_mode & 07777, 02750u);
  EXPECT_FALSE(makes("qrmember1", stages + "/6a3b8200"));
  EXPECT_NE(as("qrmember1", "mkdir " + stages + "/6a3b8201").status, 0);

  // As an installation from before left it: the first member's stage folder.
  fsys::remove_all(stages);
  ASSERT_EQ(as("root", "mkdir -m 2770 " + stages + " && chown " + std::to_string(uid("qrmember1")) +
                           " " + stages).status, 0);
  std::ofstream(stages + "/left.qk7") << "a member's stage";
  ASSERT_EQ(layout("restart " + state_).status, 0);
  EXPECT_EQ(status_of(stages).st_uid, 0u);
  EXPECT_EQ(qr::testing::read_file(stages + ".set-aside/left.qk7"), "a member's stage");
  EXPECT_TRUE(reported(stages + " (a folder, not made by the service) was set aside as " +
                       stages + ".set-aside."));
  fsys::remove_all(stages + ".set-aside");
}

// Item 5: a member's named pipe at a table of the catalogue held the next job (and every job
// after it) for good. No member makes a name in the catalogue now; nor is a job given a key
// that another's folder holds.
TEST_F(InstalledOwnership, NoMembersPipeInTheCatalogueHoldsAnotherMembersJob) {
  ASSERT_TRUE(engine_free());
  const std::string data = home_ + "/Data";
  // As on a new install: no job table yet.
  const std::string jobs = data + "/JobsTable.dbf";
  for (const char* ext : {".dbf", ".cdx", ".fpt"}) {
    const std::string file = data + "/JobsTable" + ext;
    if (fsys::exists(file)) fsys::rename(file, work_ + "/JobsTable" + ext);
  }
  EXPECT_NE(as("qrmember2", "mkfifo -m 666 " + jobs).status, 0);
  EXPECT_NE(as("qrmember2", "mkdir -p " + data + "/6a3b8300 && mkfifo -m 666 " + data +
                                "/6a3b8300/BKPFILES.DBF").status, 0);
  const handed_job first =
      hand_over("qrmember1", "6a3b8300", backup_script(on_c(work_ + "/sets/6a3b8300.qk7")));
  ASSERT_TRUE(first.started) << first.output;
  EXPECT_EQ(first.key, "6a3b8300");
  ASSERT_TRUE(engine_free()) << "the member's job was held";
  _QR_JOBSTATUS status{};
  const std::string data_record =
      reply_record_bytes(call("JobGetStatus", record_text(status), "qrmember1"));
  ASSERT_EQ(data_record.size(), sizeof status);
  std::memcpy(&status, data_record.data(), sizeof status);
  EXPECT_EQ(status.jobComplete, 1) << status.status;
  EXPECT_TRUE(S_ISREG(status_of(jobs).st_mode));

  // The second member asks for the first's key: the service gives another, and the first
  // member's folder keeps only the first member's set.
  const handed_job second =
      hand_over("qrmember2", "6a3b8300", backup_script(on_c(work_ + "/sets/6a3b8301.qk7")));
  ASSERT_TRUE(second.started) << second.output;
  EXPECT_NE(second.key, "6a3b8300");
  EXPECT_EQ(second.key.size(), 8u);
  ASSERT_TRUE(engine_free());
  EXPECT_TRUE(fsys::is_directory(data + "/" + second.key));
  for (const char* ext : {".dbf", ".cdx", ".fpt"})
    ::unlink((work_ + "/JobsTable" + ext).c_str());
}

// Item 6: job folders and logs were the group's: members read, appended to and renamed each
// other's file indexes. Each is the service's now, read by its user and the administrators.
TEST_F(InstalledOwnership, EachMemberReadsOnlyTheirOwnJobFolderAndLog) {
  ASSERT_TRUE(engine_free());
  const std::string made = backup_with_log("6a3b8400", "qrmember1");
  ASSERT_FALSE(made.empty());
  const std::string log = home_ + "/logs/" + made;
  const std::string folder = home_ + "/Data/6a3b8400";
  const std::string index = folder + "/BKPFILES.DBF";
  const std::string versions = folder + "/FileVersions.dbf";
  ASSERT_TRUE(fsys::exists(index));
  EXPECT_EQ(status_of(folder).st_uid, 0u);
  EXPECT_EQ(status_of(index).st_uid, 0u);
  EXPECT_EQ(status_of(log).st_uid, 0u);

  // The other member reads, changes and makes nothing there.
  EXPECT_FALSE(reads("qrmember2", index));
  EXPECT_NE(as("qrmember2", "ls " + folder).status, 0);
  EXPECT_NE(as("qrmember2", "echo x >> " + versions).status, 0);
  EXPECT_NE(as("qrmember2", "mv " + folder + "/BKPFILES.CDX " + folder + "/gone").status, 0);
  EXPECT_FALSE(makes("qrmember2", folder + "/planted"));
  EXPECT_FALSE(reads("qrmember2", log));
  // Its user reads it (an outside reader, as that user), and writes nothing either.
  const command_result rows = as(
      "qrmember1", "/usr/bin/python3 -c \"import dbfread; print(len(list(dbfread.DBF(\\\"" +
                       index + "\\\", ignore_missing_memofile=True))))\"");
  EXPECT_EQ(rows.status, 0) << rows.output;
  EXPECT_TRUE(reads("qrmember1", log));
  EXPECT_NE(as("qrmember1", "echo x >> " + versions).status, 0);
  // So does an administrator.
  EXPECT_TRUE(reads("qradmin", index + " " + log));
  const std::string acl = acl_of(folder);
  EXPECT_NE(acl.find("user:" + std::to_string(uid("qrmember1")) + ":r-x"), std::string::npos)
      << acl;
  EXPECT_NE(acl.find("group:" + env_["QR_GID_quorkeeper_admins"] + ":r-x"), std::string::npos)
      << acl;
  EXPECT_NE(acl.find("group::---"), std::string::npos) << acl;
  EXPECT_NE(acl.find("other::---"), std::string::npos) << acl;
}

// Item 7: a member set the job table's row count to 0, and the next start removed every job
// folder as an orphan; it also removed any member's file named like a run copy.
TEST_F(InstalledOwnership, NoMemberEmptiesTheCatalogueAndTheStartRemovesNoMembersFile) {
  ASSERT_TRUE(engine_free());
  ASSERT_EQ(run_backup("6a3b8500", "qrmember1"), "6a3b8500");
  const std::string jobs = home_ + "/Data/JobsTable.dbf";
  EXPECT_NE(as("qrmember2", "printf \\\\000\\\\000\\\\000\\\\000 | dd of=" + jobs +
                                " bs=1 seek=4 conv=notrunc").status, 0);
  // A member's own file of that form, left from before.
  const std::string left = home_ + "/6a3b8501.xml";
  std::ofstream(left) << "a member's own";
  ASSERT_EQ(::chown(left.c_str(), uid("qrmember2"), users_gid()), 0);
  ASSERT_EQ(layout("restart " + state_).status, 0);
  EXPECT_TRUE(fsys::is_directory(home_ + "/Data/6a3b8500"));
  EXPECT_EQ(qr::testing::read_file(left), "a member's own");
  ::unlink(left.c_str());
}

// Item 8: the schedule table was the group's to write: a member moved another member's next run
// to 2099. And a member's CtlFile beside a Database/ of the member's copies replaced the
// schedule table at the next start, which then was that member's alone.
TEST_F(InstalledOwnership, NoMemberChangesOrReplacesAnothersSchedule) {
  ASSERT_TRUE(engine_free());
  const std::string key = "6a3b8a00";
  const std::string scripts = work_ + "/scripts-8";
  fsys::create_directories(scripts);
  ASSERT_EQ(::chown(scripts.c_str(), uid("qrmember1"), users_gid()), 0);
  ::chmod(scripts.c_str(), 0700);
  const std::string script = scripts + "/" + key + ".qkp";
  write_as("qrmember1", script, backup_script(on_c(work_ + "/sets/" + key + ".qk7")), "600");
  const command_result added = register_schedule(key, "the first member's", script, "qrmember1",
                                                 false);
  ASSERT_EQ(added.status, 0) << added.output;
  const std::string table = home_ + "/Data/SCHEDULE.DBF";
  const std::string before = qr::testing::read_file(table);
  ASSERT_NE(before.find(key), std::string::npos);

  // The other member writes nothing into the table, nor makes the restore's names.
  EXPECT_NE(as("qrmember2", "printf 2099 | dd of=" + table + " bs=1 seek=" +
                                std::to_string(before.find(key)) + " conv=notrunc").status, 0);
  EXPECT_EQ(qr::testing::read_file(table), before);
  EXPECT_FALSE(makes("qrmember2", home_ + "/CtlFile"));
  EXPECT_NE(as("qrmember2", "mkdir " + home_ + "/Database").status, 0);

  // As an installation from before left them: the member's marker and copies of the tables.
  const std::string member = std::to_string(uid("qrmember2"));
  for (const std::string& command :
       {"mkdir -m 700 " + home_ + "/Database", "cp " + home_ + "/Data/SCHEDULE.* " + home_ +
        "/Database/", "touch " + home_ + "/CtlFile", "chmod 600 " + home_ + "/Database/*",
        "chown -R " + member + " " + home_ + "/Database " + home_ + "/CtlFile"})
    ASSERT_EQ(run(command).status, 0) << command;
  ASSERT_EQ(layout("restart " + state_).status, 0);
  const struct stat st = status_of(table);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  const command_result rows = as(
      "qrmember1", "/usr/bin/python3 -c \"import dbfread; print([r[\\\"REC_ID\\\"].strip() for r in "
      "dbfread.DBF(\\\"" + table + "\\\", ignore_missing_memofile=True) "
      "if r[\\\"REC_ID\\\"].strip() == \\\"" + key + "\\\"])\"");
  EXPECT_EQ(rows.output, "['" + key + "']\n") << rows.output;
  fsys::remove_all(home_ + "/Database");
  ::unlink((home_ + "/CtlFile").c_str());
  // The schedule goes with the test.
  EXPECT_EQ(register_schedule(key, "the first member's", script, "qrmember1", false, 2).status, 0);
}

// Item 9: the first member to run a job owned the shared tables, the job history and the
// status lists, and with them every later job's record.
TEST_F(InstalledOwnership, TheFirstMembersJobLeavesTheSharedTablesTheServices) {
  for (const char* folder : {"/Data", "/logs"})
    for (const auto& entry : fsys::directory_iterator(home_ + folder))
      fsys::remove_all(entry.path());
  ASSERT_EQ(layout("restart " + state_).status, 0);
  ASSERT_EQ(run_backup("6a3b8600", "qrmember1"), "6a3b8600");
  for (const char* shared : {"Data/JobsTable.dbf", "Data/JobsTable.cdx", "Data/MEDIA.DBF",
                             "Data/SCHEDULE.DBF", "logs/logs.db", "logs/status.xml",
                             "logs/cmprlist.xml"}) {
    const std::string path = home_ + "/" + shared;
    const struct stat st = status_of(path);
    ASSERT_TRUE(S_ISREG(st.st_mode)) << shared;
    EXPECT_EQ(st.st_uid, 0u) << shared;
    EXPECT_EQ(st.st_gid, users_gid()) << shared;
    EXPECT_EQ(st.st_mode & 07777, 0640u) << shared;
    // Members read it; none replaces it.
    EXPECT_TRUE(reads("qrmember2", path)) << shared;
    EXPECT_NE(as("qrmember1", "mv " + path + " " + path + ".gone").status, 0) << shared;
    EXPECT_NE(as("qrmember1", "ln -sf /dev/null " + path).status, 0) << shared;
  }
  ASSERT_EQ(run_backup("6a3b8601", "root"), "6a3b8601");
  ASSERT_EQ(run_backup("6a3b8602", "qrmember2"), "6a3b8602");
  const command_result rows = as(
      "qrmember2",
      "/usr/bin/python3 -c \"import dbfread; print(sorted(r[\\\"REC_ID\\\"].strip() for r in "
      "dbfread.DBF(\\\"" + home_ + "/Data/JobsTable.dbf\\\", ignore_missing_memofile=True) "
      "if r[\\\"REC_ID\\\"].startswith(\\\"6a3b86\\\")))\"");
  EXPECT_EQ(rows.output, "['6a3b8600', '6a3b8601', '6a3b8602']\n") << rows.output;
  const std::string history = qr::testing::read_file(home_ + "/logs/logs.db");
  for (const char* key : {"6a3b8600", "6a3b8601", "6a3b8602"})
    EXPECT_NE(history.find(key), std::string::npos) << key;
}

// Item 10: a member made a hundred thousand empty log names ahead of the clock, and every
// job's log was named a day ahead until the service restarted.
TEST_F(InstalledOwnership, NoMemberMovesTheNextJobsLogName) {
  ASSERT_TRUE(engine_free());
  const int64_t now = int64_t(::time(nullptr));
  std::string names;
  for (int64_t second = now; second < now + 200; ++second) {
    char name[24];
    std::snprintf(name, sizeof name, "%lx.txt", long(second));
    names += " " + home_ + "/logs/" + name;
  }
  const command_result taken = as("qrmember1", "touch" + names);
  EXPECT_NE(taken.status, 0);
  EXPECT_FALSE(fsys::exists(home_ + "/logs/" + std::string(names, names.rfind('/') + 1)))
      << taken.output;
  const std::string made = backup_with_log("6a3b8700", "root");
  ASSERT_FALSE(made.empty());
  // Had the member's names been made, the log would be named past all of them. Short of them
  // is all that is asked: other tests' jobs in this layout, run at the same time, may each
  // have taken the next free second, so the name may run a little ahead of the clock.
  const int64_t named = std::stoll(made.substr(0, made.find('.')), nullptr, 16);
  EXPECT_LT(named, now + 200) << made;
}

// Item 11: the scheduler made a timed run's copy of its script in the program folder, under
// the schedule's key; a member who made that name first kept the other member's run from
// starting.
TEST_F(InstalledOwnership, NoMemberKeepsAnothersTimedRunFromStarting) {
  ASSERT_TRUE(engine_free());
  const std::string key = "6a3b8800";
  EXPECT_NE(as("qrmember1", "mkdir " + home_ + "/" + key + ".xml").status, 0);
  EXPECT_NE(as("qrmember1", "mkdir " + home_ + "/runs/" + key + ".xml").status, 0);
  const std::string scripts = work_ + "/scripts";
  fsys::create_directories(scripts);
  ASSERT_EQ(::chown(scripts.c_str(), uid("qrmember2"), users_gid()), 0);
  ::chmod(scripts.c_str(), 0700);
  const std::string script = scripts + "/" + key + ".qkp";
  write_as("qrmember2", script, backup_script(on_c(work_ + "/sets/" + key + ".qk7")), "600");
  // Once, due now: it runs under its own key.
  const command_result added = register_schedule(key, "the second member's", script, "qrmember2",
                                                 true);
  ASSERT_EQ(added.status, 0) << added.output;
  // A timed backup names its set with the time of its run: "<name> (<date> <time>).qk7".
  std::string set;
  for (int i = 0; i < 1200 && set.empty(); ++i) {
    for (const auto& entry : fsys::directory_iterator(work_ + "/sets"))
      if (entry.path().filename().string().rfind(key, 0) == 0) set = entry.path().string();
    if (set.empty()) ::usleep(100000);
  }
  ASSERT_FALSE(set.empty()) << qr::testing::read_file(state_ + "/qrhost.log");
  ASSERT_TRUE(engine_free());
  EXPECT_EQ(status_of(set).st_uid, uid("qrmember2"));
  EXPECT_FALSE(fsys::exists(home_ + "/runs/" + key + ".xml")) << "the run copy stayed";
}

// An installation from before, where members wrote the catalogue and the logs themselves, is
// the service's after its start: what members made becomes root's with its rows kept, and
// what no table or log can be is set aside and named.
TEST_F(InstalledOwnership, AnInstallationFromBeforeIsTakenOverAtTheStart) {
  ASSERT_TRUE(engine_free());
  const std::string made = backup_with_log("6a3b8900", "qrmember1");
  ASSERT_FALSE(made.empty());
  const std::string log = home_ + "/logs/" + made;
  const std::string data = home_ + "/Data";
  const std::string folder = data + "/6a3b8900";
  const std::string count_rows =
      "/usr/bin/python3 -c \"import dbfread; print(len(dbfread.DBF('" + data +
      "/JobsTable.dbf', ignore_missing_memofile=True)))\"";
  const std::string rows = run(count_rows).output;
  // As the member's own jobs left them before: the member's, the group's to write.
  const std::string member = std::to_string(uid("qrmember1"));
  for (const std::string& command :
       {"chown -R " + member + " " + folder + " " + data + "/JobsTable.dbf " + log,
        "chmod 2770 " + folder, "chmod 660 " + folder + "/* " + data + "/JobsTable.dbf",
        "setfacl -b " + folder + " " + log, "chmod 644 " + log,
        "mkfifo -m 666 " + data + "/planted.dbf", "chown -h " + member + " " + data + "/planted.dbf",
        "ln -s /etc/shadow " + home_ + "/logs/planted.xml",
        "chown -h " + member + " " + home_ + "/logs/planted.xml"})
    ASSERT_EQ(run(command).status, 0) << command;
  ASSERT_EQ(layout("restart " + state_).status, 0);

  EXPECT_EQ(run(count_rows).output, rows);
  const struct stat table = status_of(data + "/JobsTable.dbf");
  EXPECT_EQ(table.st_uid, 0u);
  EXPECT_EQ(table.st_mode & 07777, 0640u);
  EXPECT_EQ(status_of(folder).st_uid, 0u);
  EXPECT_EQ(status_of(folder + "/BKPFILES.DBF").st_uid, 0u);
  EXPECT_NE(acl_of(folder).find("user:" + member + ":r-x"), std::string::npos) << acl_of(folder);
  EXPECT_EQ(status_of(log).st_uid, 0u);
  EXPECT_NE(acl_of(log).find("user:" + member + ":r--"), std::string::npos) << acl_of(log);
  EXPECT_TRUE(reads("qrmember1", folder + "/BKPFILES.DBF " + log));
  EXPECT_FALSE(reads("qrmember2", log));
  for (const std::string& planted : {data + "/planted.dbf", home_ + "/logs/planted.xml"}) {
    struct stat st {};
    EXPECT_NE(::lstat(planted.c_str(), &st), 0) << planted << " stayed";
    EXPECT_EQ(::lstat((planted + ".set-aside").c_str(), &st), 0) << planted;
    EXPECT_TRUE(reported(planted + " (")) << planted;
    ::unlink((planted + ".set-aside").c_str());
  }
}

}  // namespace
}  // namespace qr::host
