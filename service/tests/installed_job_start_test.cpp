// Starting a job as a member meets it on the installed system: the member hands the script
// over (the program folder is not the member's to write), a script that is refused says truly
// why and leaves nothing behind, a script named by path is read as the member, so a file the
// member may not read is never run as the member's job, and one member's many hand-overs keep
// no other caller waiting.

#include <set>

#include "engine/engine_codes.h"
#include "engine/job_end.h"
#include "engine/script/job_script.h"
#include "foundation/job_key.h"
#include "service/tests/installed_layout_fixture.h"

namespace qr::host {
namespace {

class InstalledJobStart : public InstalledLayout {
 protected:
  bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
  }
  // Starts `info` as `user`, waits for its end and gives its status (all zero when it did
  // not start).
  _QR_JOBSTATUS run_to_end(const _QR_JOBINFO& info, const std::string& user) {
    _QR_JOBSTATUS status{};
    const command_result r = call("JobStart", record_text(info), user);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(engine_free());
    const std::string data = reply_record_bytes(call("JobGetStatus", record_text(status), user));
    EXPECT_EQ(data.size(), sizeof status);
    if (r.status == 0 && data.size() == sizeof status)
      std::memcpy(&status, data.data(), sizeof status);
    return status;
  }
};

TEST_F(InstalledJobStart, ARefusedScriptSaysWhyAndLeavesNothing) {
  ASSERT_TRUE(engine_free());
  const std::string whole = backup_script(on_c(work_ + "/sets/refused.qk7"));
  const struct {
    const char* what;
    std::string text;
    const char* says;
  } cases[] = {
      {"no XML", "this is no job script\n", "is not an XML document"},
      {"cut short", whole.substr(0, whole.find("<inclusions>") + 20),
       "ends before its elements are closed"},
      {"one word of 2 MiB",
       "<?xml version=\"1.0\"?><dataset><description>" + std::string(2 << 20, 'w') +
           "</description></dataset>",
       "holds a name, word or run of blanks of more than 1 MiB"},
  };
  for (const auto& c : cases) {
    const handed_job r = hand_over("qrmember1", "6a3b5100", c.text);
    EXPECT_FALSE(r.started) << c.what;
    EXPECT_NE(r.output.find("The job script ~x/6a3b5100.xml " + std::string(c.says)),
              std::string::npos)
        << c.what << ": " << r.output;
    EXPECT_TRUE(fsys::is_empty(home_ + "/runs")) << c.what << ": the refused script was kept";
    EXPECT_FALSE(exists(home_ + "/Data/6a3b5100")) << c.what;
  }
}

// JobStart names its script by path in the program folder: only root may put a file there
// now, and the service reads it as the caller, so a member never runs root's script: the job
// cannot read it, and ends saying so.
TEST_F(InstalledJobStart, AJobWhoseScriptTheMemberMayNotReadEndsSayingSo) {
  ASSERT_TRUE(engine_free());
  const std::string copy = home_ + "/6a3b5102.xml";
  EXPECT_FALSE(makes("qrmember1", copy));
  std::ofstream(copy) << backup_script(on_c(work_ + "/sets/other.qk7"));
  ::chmod(copy.c_str(), 0600);
  _QR_JOBINFO info{};
  std::strcpy(info.activity, "backup");
  std::strcpy(info.xmlfile, "~x/6a3b5102.xml");
  const _QR_JOBSTATUS status = run_to_end(info, "qrmember1");
  EXPECT_STREQ(status.status, engine::script_refused_status);
  EXPECT_EQ(status.jobComplete, engine::outcome_with_errors);
  EXPECT_FALSE(fsys::exists(work_ + "/sets/other.qk7"));
  EXPECT_TRUE(exists(copy)) << "root's file went with the member's job";
  ::unlink(copy.c_str());
}

// A JobStart naming a run copy that does not exist once started a job with no script at all:
// it is refused, and no job starts.
TEST_F(InstalledJobStart, AJobStartNamingNoScriptIsRefusedBeforeAJobStarts) {
  ASSERT_TRUE(engine_free());
  for (const char* activity : {"backup", "restore"}) {
    SCOPED_TRACE(activity);
    _QR_JOBINFO info{};
    std::snprintf(info.activity, sizeof info.activity, "%s", activity);
    std::strcpy(info.xmlfile, "~x/6a3b5104.xml");
    const command_result r = call("JobStart", record_text(info), "qrmember1");
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("The job script ~x/6a3b5104.xml does not exist. The job was not "
                            "started."),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(job_running());
    EXPECT_FALSE(exists(home_ + "/Data/6a3b5104"));
  }
}

// A member's import names the set by path, and the job reads it as the member: another
// member's set that only its owner may read is not read, and the import says which set it
// could not read and ends with errors rather than with "0 error(s)".
TEST_F(InstalledJobStart, AMembersImportOfASetSheMayNotReadNamesItAndEndsWithErrors) {
  ASSERT_TRUE(engine_free());
  run_backup("6a3b5110", "qrmember1");
  const std::string set = work_ + "/sets/6a3b5110.qk7";
  ASSERT_EQ(::chmod(set.c_str(), 0600), 0);
  const auto logs = [&] {
    std::set<std::string> names;
    for (const auto& entry : fsys::directory_iterator(home_ + "/logs"))
      if (entry.path().extension() == ".txt") names.insert(entry.path().string());
    return names;
  };
  const std::set<std::string> before = logs();
  _QR_JOBINFO info{};
  std::strcpy(info.activity, "import");
  std::strcpy(info.xmlfile, "~x/6a3b5111.xml");
  std::snprintf(info.scriptpath, sizeof info.scriptpath, "%s", on_c(set).c_str());
  const _QR_JOBSTATUS status = run_to_end(info, "qrmember2");
  EXPECT_EQ(status.jobComplete, engine::outcome_with_errors) << status.status;
  std::string log;
  for (const std::string& name : logs())
    if (!before.count(name)) log += qr::testing::read_file(name);
  EXPECT_NE(log.find("ERROR"), std::string::npos) << log;
  EXPECT_NE(log.find(on_c(set)), std::string::npos) << log;
  EXPECT_EQ(log.find(" 0 error(s)"), std::string::npos) << log;
}

// The keys of the job folders in the catalogue: one for each job that ran.
std::set<std::string> job_folders(const std::string& home) {
  std::set<std::string> keys;
  for (const auto& entry : fsys::directory_iterator(home + "/Data"))
    if (entry.is_directory() && is_job_key(entry.path().filename().string(), job_key_form::made))
      keys.insert(entry.path().filename().string());
  return keys;
}

// A member who hands over thirty large scripts at once holds up nobody else: a caller has one
// hand-over under way at a time, and any other is refused at once, saying why, so another
// member's hand-over is answered (started, or refused saying why) rather than timed out, and
// GetStatus too; and no job starts for a call whose caller was told it had failed.
TEST_F(InstalledJobStart, ThirtyLargeHandOversOfOneMemberLeaveAnotherMembersAnswered) {
  ASSERT_TRUE(engine_free());
  const std::string ns = env_["QR_INSTALLED_NAMESPACE"], address = env_["QR_BUS_ADDRESS"];
  const std::set<std::string> folders_before = job_folders(home_);
  // A whole backup script of 40 MiB, its bulk the words of a description.
  const std::string big = work_ + "/big.xml";
  {
    std::string words;
    while (words.size() < (size_t(40) << 20)) words += "lorem ipsum dolor sit amet ";
    std::string script = backup_script(on_c(work_ + "/sets/big.qk7"));
    script.insert(script.find("<bkpscript"), "<description>" + words + "</description>");
    std::ofstream(big) << script;
  }
  ::chmod(big.c_str(), 0644);
  constexpr size_t scripts = 30;
  call_answers handed;
  for (size_t i = 0; i < scripts; ++i)
    handed.start(ns, uid("qrmember1"), users_gid(), [=] {
      control::client service;
      _QR_JOBINFO info{};
      std::snprintf(info.activity, sizeof info.activity, "backup");
      const int script = ::open(big.c_str(), O_RDONLY | O_CLOEXEC);
      const bool started =
          service.connect(address) && service.JobStartWithScript(info, script) == control::s_ok;
      return started ? "started " + std::string(info.cjobid, ::strnlen(info.cjobid, 8))
                     : "refused " + service.last_error();
    });
  // A hand-over is under way once a run copy stands in the service's folder.
  const std::string runs = home_ + "/runs";
  bool copying = false;
  for (int polls = 0; polls < 120000 && !copying; ++polls) {
    std::error_code ec;
    copying = fsys::directory_iterator(runs, ec) != fsys::directory_iterator();
    if (!copying) ::usleep(1000);
  }
  ASSERT_TRUE(copying) << "no hand-over was taken";

  const std::string status = answer_in_layout(ns, uid("qrmember2"), users_gid(), [&] {
    control::client service;
    _QR_STATUS s{};
    return std::string(service.connect(address) && service.GetStatus(s) == control::s_ok ? "1"
                                                                                         : "0");
  });
  EXPECT_EQ(status, "1");
  // Before the mend the other member's call waited behind all thirty, and timed out.
  const handed_job other =
      hand_over("qrmember2", "", backup_script(on_c(work_ + "/sets/other.qk7")));
  const char* const clear_refusals[] = {
      "A job hand-over of yours is still under way", "The service is busy with other hand-overs",
      "A job is already running.", "could not be read and checked in time"};
  const auto says_why = [&](const std::string& told) {
    bool clear = false;
    for (const char* why : clear_refusals) clear = clear || told.find(why) != std::string::npos;
    return clear && told.find("The job was not started.") != std::string::npos;
  };
  EXPECT_TRUE(other.started || says_why(other.output)) << other.output;

  ASSERT_TRUE(handed.wait_for(scripts)) << "a hand-over was never answered";
  std::set<std::string> started;
  if (other.started) started.insert(other.key);
  size_t refused_at_once = 0;
  for (const std::string& line : handed.so_far()) {
    if (line.rfind("started ", 0) == 0) {
      started.insert(line.substr(8));
      continue;
    }
    EXPECT_TRUE(says_why(line)) << line;
    refused_at_once += line.find(clear_refusals[0]) != std::string::npos;
  }
  EXPECT_GT(refused_at_once, 0u);
  // Every call is answered. A copy left behind at its hand-over's deadline goes on until its
  // reads and check end, and then removes what it made (a hang guard of three minutes).
  bool copies_gone = false;
  for (int polls = 0; polls < 1800 && !copies_gone; ++polls) {
    copies_gone = fsys::is_empty(runs);
    if (!copies_gone) ::usleep(100000);
  }
  ASSERT_TRUE(copies_gone);
  // Whatever ran was started by a call whose caller was told so.
  ASSERT_TRUE(engine_free());
  std::set<std::string> ran;
  for (const std::string& key : job_folders(home_))
    if (!folders_before.count(key)) ran.insert(key);
  std::string told = other.output + "\n";
  for (const std::string& line : handed.so_far()) told += line + "\n";
  EXPECT_EQ(ran, started) << told;
}

}  // namespace
}  // namespace qr::host
