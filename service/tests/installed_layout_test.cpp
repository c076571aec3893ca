// The service installed as README says and used by several members at once
// (installed_layout.sh makes the world: the install, the users and groups, the bus, the
// service started as its unit starts it). What a member leaves where members write never
// steers root, the service keeps its rights, and a member's silent sink or oversized script
// holds up nobody.

#include <shadow.h>
#include <sys/stat.h>

#include "service/tests/installed_layout_fixture.h"

namespace qr::host {
namespace {

TEST_F(InstalledLayout, AMembersRegistryIsRefusedAndChangesNothingOutsideTheProgramFolder) {
  const std::string registry = home_ + "/registry";
  // The install made it root's (the rest goes on without it: a member may make it then).
  struct stat st {};
  EXPECT_TRUE(::lstat(registry.c_str(), &st) == 0 && st.st_uid == 0 &&
              (st.st_mode & 07777) == 0755)
      << registry << " is missing or not root's 0755";
  // Root's own registry takes no member's file.
  EXPECT_NE(as("qrmember1", "touch " + registry + "/HKEY_LOCAL_MACHINE.pending.reg").status, 0);

  // A replacement posted for the next start, whose old content would go outside, and a hive
  // that holds the key it replaces (the old content is saved only of a key that is there).
  const std::string victim = work_ + "/victim";
  std::ofstream(victim) << "root's own text";
  std::string pending, hive;
  {
    qr::testing::temp_folder scratch;
    ::setenv("QR_REGISTRY_ROOT", scratch.path().c_str(), 1);
    reg::key software;
    ASSERT_EQ(reg::key::create(reg::hive::local_machine, u"SOFTWARE", software), reg::ok);
    ASSERT_EQ(software.set_value(u"Planted", reg::value::dword(1)), reg::ok);
    ASSERT_EQ(reg::save_key(software, scratch.path() + "/new"), reg::ok);
    ASSERT_EQ(reg::replace_key(reg::hive::local_machine, u"SOFTWARE", scratch.path() + "/new",
                               victim),
              reg::ok);
    pending = qr::testing::read_file(scratch.path() + "/HKEY_LOCAL_MACHINE.pending.reg");
    hive = qr::testing::read_file(scratch.path() + "/HKEY_LOCAL_MACHINE.reg");
    ::unsetenv("QR_REGISTRY_ROOT");
  }
  ASSERT_FALSE(pending.empty());
  ASSERT_FALSE(hive.empty());

  // The registry as a member made it while it was missing, before the service made the
  // program folder its own (no member makes a name there now).
  fsys::remove_all(registry);
  EXPECT_NE(as("qrmember1", "mkdir -m 2770 " + registry).status, 0);
  ASSERT_EQ(::mkdir(registry.c_str(), 02770), 0);
  ASSERT_EQ(::chown(registry.c_str(), uid("qrmember1"), users_gid()), 0);
  write_as("qrmember1", registry + "/HKEY_LOCAL_MACHINE.reg", hive, "660");
  write_as("qrmember1", registry + "/HKEY_LOCAL_MACHINE.pending.reg", pending, "660");
  const command_result restarted = layout("restart " + state_);
  EXPECT_NE(restarted.status, 0) << restarted.output;
  EXPECT_NE(restarted.output.find(registry + " belongs to user " +
                                  std::to_string(uid("qrmember1"))),
            std::string::npos)
      << restarted.output;
  EXPECT_EQ(qr::testing::read_file(victim), "root's own text");

  // Removed, it is made anew by root, and the service starts.
  fsys::remove_all(registry);
  const command_result again = layout("restart " + state_);
  ASSERT_EQ(again.status, 0) << again.output;
  ASSERT_EQ(::lstat(registry.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(qr::testing::read_file(victim), "root's own text");
}

// The machine's user and group files rewritten while the layout runs, as groupadd and useradd
// rewrite them (a new file renamed over the old): the layout keeps its own users and groups,
// and a member's command after it runs as that member with the member's groups.
TEST_F(InstalledLayout, TheMachinesUserFilesRewrittenMeanwhileLeaveTheLayoutsUsers) {
  const command_result before = as("qrmember1", "id -un; id -Gn");
  ASSERT_EQ(before.status, 0) << before.output;
  for (const std::string file : {"/etc/group", "/etc/passwd"}) {
    SCOPED_TRACE(file);
    struct stat old_file {};
    ASSERT_EQ(::stat(file.c_str(), &old_file), 0);
    // The same content under a new inode, under the lock the shadow tools take.
    ASSERT_EQ(::lckpwdf(), 0);
    const command_result rewrite =
        run("cp -p " + file + " " + file + ".qr-layout && mv -f " + file + ".qr-layout " + file);
    ::ulckpwdf();
    ASSERT_EQ(rewrite.status, 0) << rewrite.output;
    struct stat new_file {};
    ASSERT_EQ(::stat(file.c_str(), &new_file), 0);
    EXPECT_NE(new_file.st_ino, old_file.st_ino);
  }
  const command_result after = as("qrmember1", "id -un; id -Gn");
  EXPECT_EQ(after.status, 0) << after.output;
  EXPECT_EQ(after.output, before.output);
  EXPECT_NE(after.output.find("quorkeeper"), std::string::npos) << after.output;
}

TEST_F(InstalledLayout, EveryThreadOfTheServiceKeepsItsCapabilities) {
  // Just started, with the plug-ins bound (earlier tests' jobs leave threads that hold their
  // users' identities, and with them those users' rights).
  ASSERT_EQ(layout("restart " + state_).status, 0);
  // CHOWN, DAC_OVERRIDE, DAC_READ_SEARCH and FOWNER: what root's jobs and the scheduler need.
  constexpr uint64_t needed = 0xF;
  const std::string tasks = "/proc/" + std::to_string(host_pid()) + "/task";
  int threads = 0;
  for (const auto& task : fsys::directory_iterator(tasks)) {
    std::ifstream status(task.path() / "status");
    std::string effective_uid;
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Uid:", 0) == 0)  // real, effective, saved, file system
        std::istringstream(line.substr(4)) >> effective_uid >> effective_uid;
      if (line.rfind("CapEff:", 0) == 0 && effective_uid == "0") {
        ++threads;
        EXPECT_EQ(std::stoull(line.substr(7), nullptr, 16) & needed, needed)
            << task.path() << " " << line;
      }
    }
  }
  EXPECT_GT(threads, 1);
}

TEST_F(InstalledLayout, AMembersPrivateAndOpenScriptsRunFromTheScheduleAsTheMember) {
  const std::string scripts = work_ + "/scripts";
  ASSERT_EQ(as("qrmember1", "true").status, 0);
  fsys::create_directories(scripts);
  ASSERT_EQ(::chown(scripts.c_str(), uid("qrmember1"), users_gid()), 0);
  ::chmod(scripts.c_str(), 0700);
  const struct {
    const char* key;
    const char* mode;
  } schedules[] = {{"6a3b4d00", "600"}, {"6a3b4d01", "644"}};
  for (const auto& s : schedules) {
    const std::string script = scripts + "/" + s.key + ".qkp";
    write_as("qrmember1", script, backup_script(on_c(work_ + "/sets/" + s.key + ".qk7")), s.mode);
    _QR_SCH_REC rec{};
    rec.RecType = 2;
    std::snprintf(rec.scriptpath, sizeof rec.scriptpath, "%s", on_c(script).c_str());
    std::snprintf(rec.SchName, sizeof rec.SchName, "mine %s", s.mode);
    std::snprintf(rec.RecID, sizeof rec.RecID, "%s", s.key);
    rec.StartDate = static_cast<int32_t>(::time(nullptr)) + 86400;
    rec.TimeBetweenBackups = 1;
    rec.DayofWeek[3] = 1;
    rec.DayOfMonth = 15;
    rec.RetCode = 99;
    const command_result added = call("SchUpdate", record_text(rec), "qrmember1");
    ASSERT_EQ(added.status, 0) << added.output;
    rec.action = 3;  // run now
    rec.status = 6;
    const command_result now = call("SchUpdate", record_text(rec), "qrmember1");
    ASSERT_EQ(now.status, 0) << now.output;
  }
  // A scheduled backup names its set with the time of its run: "<name> (<date> <time>).qk7".
  const auto set_of = [&](const std::string& key) {
    for (const auto& entry : fsys::directory_iterator(work_ + "/sets")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(key + " (", 0) == 0 && name.ends_with(").qk7")) return entry.path().string();
    }
    return std::string();
  };
  for (const auto& s : schedules) {
    std::string set;
    for (int i = 0; i < 1200; ++i) {
      set = set_of(s.key);
      if (!set.empty() && !job_running()) break;
      ::usleep(100000);
    }
    ASSERT_FALSE(set.empty()) << s.mode << ": " << qr::testing::read_file(state_ + "/qrhost.log");
    struct stat st {};
    ASSERT_EQ(::stat(set.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, uid("qrmember1")) << s.mode;
  }
}

// A set file of the member's on a removable drive E: (the service's drive map, given at the
// layout's start), so that a backup to it asks prompt 42 first.
class PromptingLayout : public InstalledLayout {
 protected:
  void SetUp() override {
    InstalledLayout::SetUp();
    if (IsSkipped()) return;
    // The layout's drive map has E: here (its start says so); the folder is the test's.
    usb_ = env_["QR_INSTALLED_STATE"] + "/usb";
    fsys::create_directories(usb_);
    ::chmod(usb_.c_str(), 0777);
    std::ofstream(usb_ + "/set.qk7") << "precious";
    ASSERT_EQ(::chown((usb_ + "/set.qk7").c_str(), uid("qrmember1"), users_gid()), 0);
  }
  // Whether the job ends within 30 seconds (a hang guard: the prompt would wait 12 hours).
  bool job_ends() {
    for (int i = 0; i < 300; ++i) {
      if (!job_running()) return true;
      ::usleep(100000);
    }
    return false;
  }
  void start_prompting_job(const std::string& key) {
    const handed_job job = hand_over("qrmember1", key, backup_script("E:\\set.qk7"));
    ASSERT_TRUE(job.started) << job.output;
  }
  std::string usb_;
};

TEST_F(PromptingLayout, JobStopEndsAJobWaitingOnASilentSinkAndTheNextJobStarts) {
  ASSERT_TRUE(engine_free());
  member_sink sink(env_["QR_INSTALLED_NAMESPACE"], uid("qrmember1"), users_gid(), true,
                   env_["QR_BUS_ADDRESS"]);
  ASSERT_TRUE(sink.asked(-1, patience_ms));
  start_prompting_job("6a3b4e00");
  ASSERT_TRUE(sink.asked(42, patience_ms));
  ASSERT_EQ(call("JobStop", "int32:0", "qrmember1").status, 0);
  // The prompt waits up to 12 hours for its user: the job ends now only because the stop
  // answered it.
  EXPECT_TRUE(job_ends());
  // The backup, cancelled before it wrote anything, leaves no job folder in the catalogue.
  EXPECT_FALSE(fsys::exists(home_ + "/Data/6a3b4e00"));
  const handed_job next =
      hand_over("qrmember2", "6a3b4e01", backup_script(on_c(work_ + "/sets/6a3b4e01.qk7")));
  EXPECT_TRUE(next.started) << next.output;
  EXPECT_TRUE(engine_free());
}

// The member's own Cancel given on the bus (SendResponse) ends her job's wait on a sink that
// keeps its box open, as the box's Cancel button would: the job once stayed at "Opening
// device..." however long after.
TEST_F(PromptingLayout, AMembersCancelAnswerEndsHerWaitingJob) {
  ASSERT_TRUE(engine_free());
  member_sink sink(env_["QR_INSTALLED_NAMESPACE"], uid("qrmember1"), users_gid(), true,
                   env_["QR_BUS_ADDRESS"]);
  ASSERT_TRUE(sink.asked(-1, patience_ms));
  start_prompting_job("6a3b4e10");
  ASSERT_TRUE(sink.asked(42, patience_ms));
  // Nobody else answers her prompt.
  EXPECT_NE(call("SendResponse", "int32:2", "qrmember2").status, 0);
  EXPECT_TRUE(job_running());
  ASSERT_EQ(call("SendResponse", "int32:2", "qrmember1").status, 0);
  const bool ended = job_ends();
  EXPECT_TRUE(ended);
  EXPECT_FALSE(fsys::exists(home_ + "/Data/6a3b4e10"));
  if (!ended) {
    ASSERT_EQ(call("JobStop", "int32:0", "qrmember1").status, 0);
  }
  EXPECT_TRUE(engine_free());
}

TEST_F(PromptingLayout, AfterSixStartsARealPromptReachesTheSinkAtOnce) {
  ASSERT_TRUE(engine_free());
  member_sink sink(env_["QR_INSTALLED_NAMESPACE"], uid("qrmember1"), users_gid(), true,
                   env_["QR_BUS_ADDRESS"]);
  ASSERT_TRUE(sink.asked(-1, patience_ms));
  for (int i = 0; i < 6; ++i) run_backup("6a3b4f0" + std::to_string(i), "qrmember1");
  start_prompting_job("6a3b4f10");
  // Each unanswered "job starting" notice once held the user's prompt slot for 10 seconds:
  // six of them kept the prompt a minute.
  EXPECT_TRUE(sink.asked(42, 30000));
  ASSERT_EQ(call("JobStop", "int32:0", "qrmember1").status, 0);
  EXPECT_TRUE(engine_free());
}

// VmHWM: the most memory the process has held at once.
uint64_t peak_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6));
  return 0;
}

TEST_F(InstalledLayout, AMembersHugeScriptIsRefusedAtOnceAndTakesNoMemory) {
  ASSERT_TRUE(engine_free());
  std::string nodes;
  for (int i = 0; i < 1 << 18; ++i) nodes += "<x/>";
  std::string huge;
  for (int i = 0; i < 100; ++i) huge += nodes;  // 100 MiB of empty elements
  const uint64_t before = peak_kib(host_pid());
  const handed_job r = hand_over("qrmember1", "6a3b5000", huge);
  EXPECT_TRUE(!r.started && r.output.find("is larger than") != std::string::npos) << r.output;
  if (r.started) {
    // Accepted: the job reads it all. The service goes, so that nothing after this waits on it.
    layout("restart " + state_);
    return;
  }
  EXPECT_LT(peak_kib(host_pid()) - before, uint64_t(64) << 10);
  EXPECT_TRUE(fsys::is_empty(home_ + "/runs")) << "the refused script was kept";

  // Nor is a file that is no XML taken for a job.
  const handed_job text = hand_over("qrmember1", "6a3b5000", "this is no job script\n");
  EXPECT_TRUE(!text.started && text.output.find("is not an XML document") != std::string::npos)
      << text.output;
}

}  // namespace
}  // namespace qr::host
