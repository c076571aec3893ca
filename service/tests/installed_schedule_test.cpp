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

}  // namespace
}  // namespace qr::host
