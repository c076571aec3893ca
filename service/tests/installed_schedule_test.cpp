// Schedules on the installed system, as a member tries to turn root's scheduler to their own
// ends: a run is the job of the user who registered its schedule, of the script registered,
// and root's run makes its catalogue only in a folder of root's own.

#include "service/tests/installed_layout_fixture.h"

namespace qr::host {
namespace {

class InstalledSchedule : public InstalledLayout {
 protected:
  command_result run_now(const std::string& key, const std::string& user) {
    _QR_SCH_REC rec{};
    rec.RecType = 2;
    std::snprintf(rec.RecID, sizeof rec.RecID, "%s", key.c_str());
    rec.action = 3;
    rec.status = 6;
    return call("SchUpdate", record_text(rec), user);
  }
  // The LST_STATUS of the schedule log's rows of the schedule `name`, waiting (with a hang
  // guard of two minutes) until there is one and no job runs.
  std::string logged_status(const std::string& name) {
    const std::string read =
        "/usr/bin/python3 -c \"import dbfread; print(','.join(str(r['LST_STATUS']) for r in "
        "dbfread.DBF('" + home_ + "/Data/SCHLOGS.DBF', ignore_missing_memofile=True) "
        "if r['SCH_NAME'].strip() == '" + name + "'), end='')\"";
    for (int i = 0; i < 1200; ++i) {
      const command_result rows = run(read);
      if (rows.status == 0 && !rows.output.empty() && !job_running()) return rows.output;
      ::usleep(100000);
    }
    return "";
  }
  // The sets of the work folder whose names begin with `prefix`.
  std::vector<std::string> sets_named(const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& entry : fsys::directory_iterator(work_ + "/sets"))
      if (entry.path().filename().string().rfind(prefix, 0) == 0)
        found.push_back(entry.path().filename().string());
    return found;
  }
  // A folder of `user`'s own in the work folder, for the user's job scripts.
  std::string scripts_of(const std::string& user) {
    const std::string scripts = work_ + "/scripts-" + user;
    fsys::create_directories(scripts);
    EXPECT_EQ(::chown(scripts.c_str(), uid(user), users_gid()), 0);
    ::chmod(scripts.c_str(), 0700);
    return scripts;
  }
  // A request of `action` (1 change, 2 delete, 3 status) for the schedule `key`, as the
  // schedule views send it.
  command_result change_schedule(const std::string& key, int32_t action, int32_t status,
                                 const std::string& script, const std::string& user) {
    _QR_SCH_REC rec{};
    rec.RecType = 2;
    rec.action = action;
    rec.status = status;
    std::snprintf(rec.RecID, sizeof rec.RecID, "%s", key.c_str());
    std::snprintf(rec.SchName, sizeof rec.SchName, "changed");
    std::snprintf(rec.scriptpath, sizeof rec.scriptpath, "%s", on_c(script).c_str());
    rec.StartDate = 2114380800;  // 2037
    rec.TimeBetweenBackups = 1;
    rec.DayOfMonth = 15;
    return call("SchUpdate", record_text(rec), user);
  }
  // The live rows of SCHEDULE.DBF whose key begins with `prefix`, as python3-dbfread reads
  // them: "REC_ID SCH_NAME SCRIPT_PTH NXT_RUN STATUS" a line, in key order.
  std::string schedule_rows(const std::string& prefix) {
    return run("/usr/bin/python3 -c \"import dbfread\nrows = sorted('%s %s %s %s %s' % "
               "(r['REC_ID'].strip(), r['SCH_NAME'].strip(), r['SCRIPT_PTH'].strip(), "
               "r['NXT_RUN'], r['STATUS']) for r in dbfread.DBF('" + home_ +
               "/Data/SCHEDULE.DBF', ignore_missing_memofile=True) if "
               "r['REC_ID'].startswith('" + prefix + "'))\nprint('\\n'.join(rows))\"")
        .output;
  }
  static bool refused(const command_result& r) {
    return r.status != 0 && r.output.find("AccessDenied") != std::string::npos;
  }
  std::string service_output() { return qr::testing::read_file(state_ + "/qrhost.log"); }
  // Everything the job logs of the program folder hold.
  std::string job_logs() {
    std::string all;
    for (const auto& entry : fsys::directory_iterator(home_ + "/logs"))
      if (entry.is_regular_file()) all += qr::testing::read_file(entry.path().string());
    return all;
  }
};

TEST_F(InstalledSchedule, AScriptSwappedForAHardLinkToRootsFileIsRefusedAndNothingRunsAsRoot) {
  ASSERT_TRUE(engine_free());
  const std::string key = "6a3b6000", name = "swapped by a member";
  const std::string scripts = work_ + "/scripts";
  fsys::create_directories(scripts);
  ASSERT_EQ(::chown(scripts.c_str(), uid("qrmember1"), users_gid()), 0);
  ::chmod(scripts.c_str(), 0700);
  const std::string script = scripts + "/" + key + ".qkp";
  write_as("qrmember1", script, backup_script(on_c(work_ + "/sets/" + key + "-mine.qk7")), "600");
  // A file of root's that the group may write (as the program folder once had them: its
  // tables, root's job logs), holding the member's job script.
  const std::string roots = work_ + "/" + key + "-roots.inf";
  std::ofstream(roots) << backup_script(on_c(work_ + "/sets/" + key + "-root.qk7"));
  ASSERT_EQ(::chown(roots.c_str(), 0, users_gid()), 0);
  ASSERT_EQ(::chmod(roots.c_str(), 0660), 0);

  const command_result added = register_schedule(key, name, script, "qrmember1", false);
  ASSERT_EQ(added.status, 0) << added.output;
  // Registered, the script becomes a second name of root's file.
  const command_result swapped = as("qrmember1", "ln -f " + roots + " " + script);
  ASSERT_EQ(swapped.status, 0) << swapped.output;
  const command_result now = run_now(key, "qrmember1");
  ASSERT_EQ(now.status, 0) << now.output;

  // Aborted, and no set made: neither the member's nor root's.
  EXPECT_EQ(logged_status(name), "1") << service_output();
  EXPECT_EQ(sets_named(key), std::vector<std::string>{});
  // The service says why (to the journal where the machine has one, else on its output).
  if (::access("/run/systemd/journal/socket", W_OK) == 0) return;
  const std::string said = service_output();
  EXPECT_NE(said.find("did not run its script " + on_c(script) +
                      ": it is no longer the file that was registered (owner uid 0, 2 name(s)"),
            std::string::npos)
      << said;
}

TEST_F(InstalledSchedule, RootsTimedRunWritesNothingThroughAMembersLinkInTheDatabaseFolder) {
  ASSERT_TRUE(engine_free());
  const std::string key = "6a3b6100", name = "roots timed run";
  const std::string hidden = work_ + "/root-only";
  fsys::create_directories(hidden);
  ::chmod(hidden.c_str(), 0700);
  // A timed run's job key is its schedule's key, which anyone reads in SCHEDULE.DBF: the
  // member would put a link where root's run makes its job folder. No member makes a name in
  // the catalogue; one left there from before is not followed either.
  const std::string job_folder = home_ + "/Data/" + key;
  EXPECT_NE(as("qrmember1", "ln -s " + hidden + " " + job_folder).status, 0);
  ::unlink(job_folder.c_str());
  const command_result linked = as("root", "ln -s " + hidden + " " + job_folder);
  ASSERT_EQ(linked.status, 0) << linked.output;
  const std::string script = work_ + "/" + key + ".qkp";
  std::ofstream(script) << backup_script(on_c(work_ + "/sets/" + key + ".qk7"));
  ::chmod(script.c_str(), 0600);

  const command_result added = register_schedule(key, name, script, "root", true);
  ASSERT_EQ(added.status, 0) << added.output;
  EXPECT_NE(logged_status(name), "") << service_output();

  EXPECT_TRUE(fsys::is_empty(hidden));
  struct stat st {};
  EXPECT_TRUE(::lstat(job_folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
  const std::string said = job_logs();
  EXPECT_NE(said.find(job_folder + " is reached through a symbolic link"), std::string::npos)
      << said;
  ::unlink(job_folder.c_str());
}

TEST_F(InstalledSchedule, AMemberChangesAndDeletesTheirOwnScheduleAndNotAnothers) {
  const std::string prefix = "6a3b62", mine = prefix + "00", theirs = prefix + "01";
  const std::string my_script = scripts_of("qrmember1") + "/" + mine + ".qkp";
  const std::string their_script = scripts_of("qrmember2") + "/" + theirs + ".qkp";
  write_as("qrmember1", my_script, backup_script(on_c(work_ + "/sets/" + mine + ".qk7")), "600");
  write_as("qrmember2", their_script, backup_script(on_c(work_ + "/sets/" + theirs + ".qk7")),
           "600");
  ASSERT_EQ(register_schedule(mine, "mine", my_script, "qrmember1", false).status, 0);
  ASSERT_EQ(register_schedule(theirs, "theirs", their_script, "qrmember2", false).status, 0);
  const std::string before = schedule_rows(prefix);
  ASSERT_NE(before.find(mine + " mine "), std::string::npos) << before;
  ASSERT_NE(before.find(theirs + " theirs "), std::string::npos) << before;

  // The other member's schedule: moved to 2037 (with the other's script or with one of
  // their own), paused, run now, deleted; and a new schedule under its key.
  const struct {
    const char* what;
    int32_t action, status;
    const std::string& script;
  } attacks[] = {{"moved", 1, 0, their_script},  {"moved to my script", 1, 0, my_script},
                 {"paused", 3, 4, their_script}, {"run now", 3, 6, their_script},
                 {"deleted", 2, 0, their_script}};
  for (const auto& a : attacks) {
    const command_result r = change_schedule(theirs, a.action, a.status, a.script, "qrmember1");
    EXPECT_TRUE(refused(r)) << a.what << ": " << r.output;
  }
  const command_result taken = register_schedule(theirs, "taken", my_script, "qrmember1", false);
  EXPECT_EQ(taken.status, 0) << taken.output;
  const std::string after = schedule_rows(prefix);
  EXPECT_NE(after.find(theirs + " theirs " + on_c(their_script) + " "), std::string::npos)
      << after;
  EXPECT_EQ(after.find(theirs + " taken"), std::string::npos) << after;
  // The added one got a key of its own, and the other member's stays theirs alone.
  _QR_SCH_REC given{};
  const std::string reply = reply_record_bytes(taken);
  ASSERT_EQ(reply.size(), sizeof given) << taken.output;
  std::memcpy(&given, reply.data(), sizeof given);
  const std::string taken_key(given.RecID, ::strnlen(given.RecID, sizeof given.RecID));
  EXPECT_NE(taken_key, theirs);
  EXPECT_TRUE(refused(change_schedule(theirs, 2, 0, their_script, "qrmember1")));
  EXPECT_NE(schedule_rows(prefix).find(theirs + " theirs "), std::string::npos);
  EXPECT_EQ(change_schedule(taken_key, 2, 0, my_script, "qrmember1").status, 0);

  // Each member changes and deletes their own; an administrator another's.
  EXPECT_EQ(change_schedule(mine, 1, 0, my_script, "qrmember1").status, 0);
  EXPECT_NE(schedule_rows(prefix).find(mine + " changed "), std::string::npos);
  EXPECT_EQ(change_schedule(mine, 2, 0, my_script, "qrmember1").status, 0);
  EXPECT_EQ(schedule_rows(prefix).find(mine + " "), std::string::npos);
  EXPECT_EQ(change_schedule(theirs, 2, 0, their_script, "qradmin").status, 0);
  EXPECT_EQ(schedule_rows(prefix).find(theirs + " "), std::string::npos);
}

}  // namespace
}  // namespace qr::host
