// The job logs' folder is the service's: no member makes a name there. What stands there all
// the same (a link or a named pipe at a name a job log or the job history once used, left by a
// member before the service took the folder over), copies no file of root's into root's job
// log and holds no job: root's job ends, and says what it could not write.

#include <set>

#include "service/tests/installed_layout_fixture.h"

namespace qr::host {
namespace {

enum class planted { link, pipe };

class InstalledJobLog : public InstalledLayout {
 protected:
  void SetUp() override {
    InstalledLayout::SetUp();
    if (IsSkipped()) return;
    secret_ = work_ + "/secret";
    std::ofstream(secret_) << secret_text;
    ::chmod(secret_.c_str(), 0600);
  }
  void TearDown() override {
    // A job that waits on a member's pipe (the fault these tests catch) is let go, so the
    // tests after this one find the engine free.
    // A reader lets a writer's open go on, a writer's open and close show a waiting reader
    // the pipe's end.
    for (const std::string& path : planted_) {
      const int flags = O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
      const int reader = ::open(path.c_str(), O_RDONLY | flags);
      const int writer = ::open(path.c_str(), O_WRONLY | flags);
      if (writer >= 0) ::close(writer);
      if (reader >= 0) {
        if (!engine_free()) ADD_FAILURE() << "the engine stayed busy";
        ::close(reader);
      }
      ::unlink(path.c_str());
    }
    InstalledLayout::TearDown();
  }

  // Leaves a link to root's secret, or a named pipe, at `name` in the logs folder: a member
  // may not; it is put there as one left from before the service took the folder over.
  void plant(const std::string& name, planted kind) {
    const std::string path = home_ + "/logs/" + name;
    ::unlink(path.c_str());
    const std::string command =
        kind == planted::link ? "ln -s " + secret_ + " " + path : "mkfifo -m 666 " + path;
    EXPECT_NE(as("qrmember1", command).status, 0) << "a member made " << path;
    ::unlink(path.c_str());
    const command_result r = as("root", command);
    ASSERT_EQ(r.status, 0) << r.output;
    planted_.push_back(path);
  }
  bool still_planted(const std::string& name, planted kind) {
    struct stat st {};
    return ::lstat((home_ + "/logs/" + name).c_str(), &st) == 0 &&
           (kind == planted::link ? S_ISLNK(st.st_mode) : S_ISFIFO(st.st_mode));
  }

  std::set<std::string> logs() {
    std::set<std::string> names;
    for (const auto& entry : fsys::directory_iterator(home_ + "/logs"))
      if (entry.path().extension() == ".txt") names.insert(entry.path().string());
    return names;
  }
  // Root's backup, started and waited for: its log (the one log it added) and its status.
  std::string roots_backup(const std::string& key, _QR_JOBSTATUS& status) {
    const std::set<std::string> before = logs();
    run_backup(key, "root");
    std::string log;
    for (const std::string& name : logs())
      if (!before.count(name)) log = qr::testing::read_file(name);
    const std::string data = reply_record_bytes(call("JobGetStatus", record_text(status), "root"));
    EXPECT_EQ(data.size(), sizeof status);
    if (data.size() == sizeof status) std::memcpy(&status, data.data(), sizeof status);
    return log;
  }

  static constexpr const char* secret_text = "root's own secret text";
  std::string secret_;
  std::vector<std::string> planted_;
};

// The names the side files of every job log once had, and the status file's.
TEST_F(InstalledJobLog, AMembersLinksAndPipesAtTheLogsNamesNeitherLeakNorHoldRootsJob) {
  const struct {
    const char* name;
    planted kind;
  } cases[] = {
      {"error.log", planted::link},   {"info.log", planted::link},
      {"trailer.log", planted::link}, {"warning.log", planted::pipe},
      {"info.log", planted::pipe},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.kind == planted::link ? " as a link" : " as a pipe"));
    plant(c.name, c.kind);
    _QR_JOBSTATUS status{};
    const std::string log = roots_backup("6a3b700" + std::to_string(n++), status);
    ASSERT_FALSE(log.empty()) << "root's job left no log";
    EXPECT_EQ(log.find(secret_text), std::string::npos) << log;
    EXPECT_NE(log.find("End time: "), std::string::npos) << log;
    EXPECT_EQ(status.jobComplete, 1) << status.status << "\n" << log;
    EXPECT_TRUE(still_planted(c.name, c.kind));
    EXPECT_EQ(qr::testing::read_file(secret_), secret_text);
    ::unlink((home_ + "/logs/" + c.name).c_str());
  }
}

// The job history is one file every job appends to, so it keeps its name; a member's pipe or
// link in its place is refused at once, and root's job ends with errors naming it.
TEST_F(InstalledJobLog, AMembersPipeOrLinkAsTheJobHistoryIsRefusedAndNamed) {
  const std::string history = home_ + "/logs/logs.db";
  const std::string kept = work_ + "/logs.db";
  if (fsys::exists(history)) fsys::rename(history, kept);
  const struct {
    planted kind;
    const char* why;
  } cases[] = {
      {planted::pipe, "is a named pipe, not the file or folder expected: it was not opened."},
      {planted::link, "is reached through a symbolic link, which is never followed here."},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind == planted::link ? "a link" : "a pipe");
    plant("logs.db", c.kind);
    _QR_JOBSTATUS status{};
    const std::string log = roots_backup("6a3b710" + std::to_string(n++), status);
    EXPECT_EQ(status.jobComplete, 2) << status.status << "\n" << log;
    const size_t at = log.find("The job could not be added to the job history ");
    ASSERT_NE(at, std::string::npos) << log;
    const size_t start = log.rfind('\n', at) + 1;
    const std::string line = log.substr(start, log.find('\n', at) - start);
    EXPECT_EQ(line.rfind("ERROR: ", 0), 0u) << line;
    EXPECT_NE(line.find(history + " " + c.why), std::string::npos) << line;
    EXPECT_TRUE(still_planted("logs.db", c.kind));
    EXPECT_EQ(qr::testing::read_file(secret_), secret_text);
    ::unlink(history.c_str());
  }
  if (fsys::exists(kept)) fsys::rename(kept, history);
}

}  // namespace
}  // namespace qr::host
