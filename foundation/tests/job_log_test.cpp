#include "foundation/job_log.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/debug_channel.h"
#include "foundation/path_roots.h"
#include "foundation/tests/fake_tube.h"
#include "foundation/tests/temp_drive.h"
#include "foundation/tests/xmllint.h"

namespace qr {
namespace {

// The log's sources, fixed: the clock reads 1,000 ms when a log starts and 3,726,000 ms when
// it ends (01:02:05 apart), the time is Sunday 13 December 2026 09:05:00 UTC, and the system
// is described the same on every machine.
std::atomic<int> clock_reads{0};
int64_t fixed_clock() { return clock_reads++ % 2 == 0 ? 1000 : 3726000; }
int64_t fixed_now() { return 1797152700; }
os_info fixed_system() {
  os_info os;
  os.vendor = "Microsoft";
  os.system_name = "Windows XP";
  os.major = 5;
  os.minor = 1;
  os.build = 2600;
  os.product_text = "[Test Linux] [(8)x86_64]";
  os.service_pack = "Linux 6.1.0-test";
  os.winnt = true;
  return os;
}

constexpr const char* header_text =
    "Quorkeeper Log - Version 7.00 - 12/13/2026 9:05 AM (C:\\app\\logs\\7f3a21c0.txt)\n";

std::string golden(const std::string& name) {
  return qr::testing::read_file(std::string(QR_FOUNDATION_GOLDEN) + "/" + name);
}

class JobLog : public qr::testing::temp_drive_test {
 protected:
  void SetUp() override {
    temp_drive_test::SetUp();
    if (const char* zone = std::getenv("TZ")) saved_zone_ = zone;
    setenv("TZ", "UTC", 1);
    tzset();
    set_root(unistr("~x/"), unistr("C:\\app\\"));
    set_log_settings(log_settings{});
    set_log_main_path("~x/logs/7f3a21c0.txt");
    set_log_header_text(header_text);
    clock_reads = 0;
    set_log_sources({fixed_clock, fixed_now, fixed_system});
  }
  void TearDown() override {
    set_log_sources({});
    saved_zone_.empty() ? unsetenv("TZ") : setenv("TZ", saved_zone_.c_str(), 1);
    tzset();
    temp_drive_test::TearDown();
  }

  // A file under the program folder with its CR LF line ends made LF, after checking that
  // every line end is CR LF.
  std::string text_file(const std::string& name) const {
    const std::string raw = get("app/" + name);
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
      EXPECT_NE(raw[i], '\r') << name << ": a CR without LF at " << i;
      if (raw[i] == '\n') {
        EXPECT_TRUE(i > 0 && raw[i - 1] == '\r') << name << ": a bare LF at " << i;
      }
      text += raw[i];
    }
    return text;
  }
  std::string main_log() const { return text_file("logs/7f3a21c0.txt"); }
  std::string log_folder_names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(host("app/logs")))
      names.insert(entry.path().filename().string());
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
    return text;
  }

  std::string saved_zone_;
};

// How long a child's log may take before the test calls it hung: far beyond a log's few
// milliseconds, so only a log that waits on something (a named pipe) reaches it.
constexpr int hang_ms = 30000;

// Waits for the child `pid`, whose end closes `done`; its exit status, or -1 when it did not
// end within hang_ms (it is killed then).
int child_status(pid_t pid, int done) {
  pollfd p{done, POLLIN, 0};
  const bool ended = ::poll(&p, 1, hang_ms) == 1;
  ::close(done);
  if (!ended) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts `body` in a child process (a job of another program, or one whose log may hang); the
// descriptor that closes when the child ends goes to child_status.
template <class Body>
pid_t start_child(Body body, int& done) {
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    body();
    ::_exit(0);
  }
  ::close(ends[1]);
  done = ends[0];
  return pid;
}

// A log as a backup job writes it: the heading, messages of every level under nested prefixes,
// the totals and the end line.
void write_backup_job() {
  log_scope job("");
  log_line("\nJob Type: Backup\n\nMedia Type: disk\nMedia Name: Monday\n\n");
  {
    log_scope backup("Backup: ");
    log_line("Backup Set Name: Monday\n");
    log_level_line(log_level_info, "Opened C:\\data\n");
    {
      log_scope plugins("Plugins:");
      log_level_line(log_level_warning, "no plug-in for $xyz$\n");
      log_level_format1(log_level_info, "Bound %s\n", "sysstate");
    }
    {
      log_scope client("DevClient");
      log_level_line(log_level_error, "disk full\n");
    }
    log_level_line(log_level_error, u"Gr\u00FC\u00DFe not found\n");
    log_level_line(log_level_warning, "two lines\nsecond line\n");
    log_level_format2(log_level_trailer, "Total files backed up: %s, Total bytes backed up: %s\n",
                      "3", "12KB");
    log_format1("\nEnd: %s\n", local_time_text());
  }
}

TEST_F(JobLog, GoldenBackupJob) {
  write_backup_job();
  EXPECT_EQ(main_log(), golden("job_log_main.txt"));
  // The side files had no names: the folder holds the log and the status file only.
  EXPECT_EQ(log_folder_names(), "7f3a21c0.txt status.xml");
  EXPECT_EQ(text_file("logs/status.xml"), golden("job_log_status.xml"));
  EXPECT_EQ(qr::testing::xmllint_verdict(host("app/logs/status.xml")), "");
  EXPECT_EQ(log_info_count(), 2);
  EXPECT_EQ(log_warning_count(), 2);
  EXPECT_EQ(log_error_count(), 2);
}

TEST_F(JobLog, ALogWithoutMessagesHasOnlyItsFrame) {
  set_log_header_text(" ");
  { log_scope job("Backup: "); }
  EXPECT_EQ(main_log(),
            " \n"
            "SysInfo: Microsoft Windows XP, ver 5.01.2600 [Test Linux] [(8)x86_64] "
            "Linux 6.1.0-test\n"
            "\n"
            "Log: 0 Informational message(s), 0 warning(s), 0 error(s)\n"
            "\n"
            "Program total time: 01:02:05\n"
            "End time: 12/13/2026 9:05 AM...\n"
            "------------------------------------------------\n");
  EXPECT_EQ(log_trouble(), "");
}

TEST_F(JobLog, FormattedLinesKeepPercentSignsAndRefuseOverlongArguments) {
  {
    log_scope job("Backup: ");
    log_format1("Opened: %s\n", unistr(std::u16string(log_text_limit, u'a')));
    log_format2("100%% of %s in %s\n", "C:", "1s");
    log_level_format2(log_level_info, "%s%s\n", "one", "");
  }
  const std::string log = main_log();
  EXPECT_NE(log.find("\nOpened: %s\n100%% of C: in 1s\nINFO: Backup: one\n"), std::string::npos)
      << log;
}

// An error naming the longest path a job can meet keeps the whole path and its line end,
// written as a text and as a formatted one.
TEST_F(JobLog, ALineNamingTheLongestPathIsKeptWhole) {
  const std::string path = "C:\\" + std::string(pathname::max_path - 3, 'p');
  {
    log_scope job("Restore: ");
    log_level_line(log_level_error, unistr(("Couldn't read file: " + path + "\n").c_str()));
    log_level_format1(log_level_error, "The item is damaged and was skipped: %s\n", unistr(path.c_str()));
  }
  const std::string log = main_log();
  EXPECT_NE(log.find("ERROR: Restore: Couldn't read file: " + path + "\n"), std::string::npos);
  EXPECT_NE(log.find("ERROR: Restore: The item is damaged and was skipped: " + path + "\n"),
            std::string::npos);
}

// With 64 prefixes held a further scope pushes nothing, and its end takes nothing away: the
// log ends when the outermost scope ends, not one scope early.
TEST_F(JobLog, ScopesBeyondSixtyFourChangeNothing) {
  {
    std::vector<std::unique_ptr<log_scope>> scopes;
    for (int i = 1; i <= log_prefix_slots; ++i) {
      unistr prefix;
      scopes.push_back(std::make_unique<log_scope>(unistr::format(prefix, "P%d", i)));
    }
    {
      log_scope extra("Extra");
      log_level_line(log_level_info, "inside the 65th\n");
    }
    log_level_line(log_level_info, "after the 65th\n");
    while (scopes.size() > 1) scopes.pop_back();
    log_level_line(log_level_info, "in the outermost\n");
  }
  const std::string log = main_log();
  EXPECT_NE(log.find("INFO: P64: inside the 65th\n"
                     "INFO: P64: after the 65th\n"
                     "INFO: P1: in the outermost\n"
                     "\nLog: 3 Informational"),
            std::string::npos)
      << log;
}

TEST_F(JobLog, MessagesWithoutALogAreCountedAndDropped) {
  const int errors_before = log_error_count();
  log_level_line(log_level_error, "nobody listens\n");
  log_line("nor here\n");
  EXPECT_EQ(log_error_count(), errors_before + 1);
  EXPECT_EQ(get("app/logs/7f3a21c0.txt"), "");
  { log_scope job(""); }
  EXPECT_EQ(log_error_count(), 0);  // a new log counts afresh
  EXPECT_EQ(main_log().find("nobody"), std::string::npos);
}

TEST_F(JobLog, ANewLogStartsItsFilesAfresh) {
  {
    log_scope job("");
    log_level_line(log_level_info, "first job\n");
  }
  {
    log_scope job("");
    log_level_line(log_level_info, "second job\n");
  }
  EXPECT_NE(main_log().find("\nINFO: second job\n"), std::string::npos) << main_log();
  EXPECT_EQ(main_log().find("first job"), std::string::npos);
}

// While a log is open the debug channel's sink writes engine texts into the main log; the
// sink that was there before comes back when the log ends.
TEST_F(JobLog, EngineTextsReachTheMainLogThroughTheDebugSink) {
  const dbg_hook_entry before = dbg_sink();
  {
    log_scope job("Backup: ");
    const dbg_hook_entry sink = dbg_sink();
    ASSERT_NE(sink.hook, nullptr);
    sink.hook(sink.owner, "probe\nsecond\n");
    log_level_line(log_level_info, "after\n");
  }
  EXPECT_EQ(dbg_sink().hook, before.hook);
  EXPECT_EQ(dbg_sink().owner, before.owner);
  const std::string log = main_log();
  EXPECT_NE(log.find("\nEngine: probe\nEngine: second\nINFO: Backup: after\n"), std::string::npos)
      << log;
}

TEST_F(JobLog, EveryLineIsCopiedToAnOpenDebugFlow) {
  test::use_fake_tubes();
  ASSERT_EQ(dbg_flow_open(";debug", "w"), 0);
  set_log_header_text("head\n");
  {
    log_scope job("Backup: ");
    log_level_line(log_level_error, u"caf\u00E9\n");
  }
  const std::string& copied = test::fake_log().written;
  EXPECT_EQ(copied.rfind("head\n\nSysInfo: ", 0), 0u) << copied;
  EXPECT_NE(copied.find("Backup: caf\\x00E9\n"), std::string::npos) << copied;
  EXPECT_TRUE(copied.ends_with("------------------------------------------------\n\nD0NE\n"))
      << copied;
  EXPECT_TRUE(test::fake_log().closed);
}

// Threads of one job write at once: every line arrives whole, in its own file, and the counts
// are exact.
TEST_F(JobLog, LinesFromManyThreadsNeverMix) {
  constexpr int threads = 8;
  constexpr int per_thread = 300;
  {
    log_scope job("Job: ");
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
      writers.emplace_back([t] {
        for (int i = 0; i < per_thread; ++i) {
          const std::string tag = "thread " + std::to_string(t) + " message " + std::to_string(i);
          const unistr text((tag + " with a tail long enough to be caught mid-line\n").c_str());
          switch (i % 4) {
            case 0: log_level_line(log_level_info, text); break;
            case 1: log_level_line(log_level_warning, text); break;
            case 2: log_level_line(log_level_error, text); break;
            default: log_line(text); break;
          }
        }
      });
    }
    for (std::thread& w : writers) w.join();
  }
  EXPECT_EQ(log_info_count(), threads * per_thread / 4);
  EXPECT_EQ(log_warning_count(), threads * per_thread / 4);
  EXPECT_EQ(log_error_count(), threads * per_thread / 4);

  std::map<std::string, int> seen;
  std::istringstream lines(main_log());
  for (std::string line; std::getline(lines, line);) {
    if (line.find("thread ") != std::string::npos) ++seen[line];
  }
  EXPECT_EQ(seen.size(), size_t(threads * per_thread));
  for (int t = 0; t < threads; ++t) {
    for (int i = 0; i < per_thread; ++i) {
      static const char* const level_texts[] = {"INFO: Job: ", "WARNING: Job: ", "ERROR: Job: ", ""};
      const std::string line = level_texts[i % 4] + ("thread " + std::to_string(t) + " message " +
                                                     std::to_string(i)) +
                               " with a tail long enough to be caught mid-line";
      EXPECT_EQ(seen[line], 1) << line;
    }
  }
}

// Jobs of several programs log into one folder at once: while all of them are open, each
// writes messages of every level; each log ends up with its own lines and its own totals only.
TEST_F(JobLog, LogsOfJobsThatRunAtOnceNeverMix) {
  constexpr int jobs = 4;
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  std::vector<std::pair<pid_t, int>> children;
  for (int j = 0; j < jobs; ++j) {
    int done = -1;
    const pid_t pid = start_child(
        [&] {
          ::close(ready[0]);
          ::close(go[1]);
          const std::string name = "job " + std::to_string(j);
          set_log_main_path(unistr(("~x/logs/" + name + ".txt").c_str()));
          log_scope job("Job: ");
          const auto line = [&](int level, int i) {
            log_level_line(level, unistr((name + " line " + std::to_string(i) + "\n").c_str()));
          };
          for (int i = 0; i <= j; ++i) {
            line(log_level_info, i);
            line(log_level_warning, i);
            line(log_level_error, i);
          }
          char byte = 'r';
          (void)!::write(ready[1], &byte, 1);
          (void)!::read(go[0], &byte, 1);  // every log is open now
          line(log_level_trailer, 0);
          line(log_level_warning, jobs);
        },
        done);
    ASSERT_GT(pid, 0);
    children.emplace_back(pid, done);
  }
  ::close(ready[1]);
  ::close(go[0]);
  int opened = 0;
  for (char byte; opened < jobs; ++opened) {
    pollfd p{ready[0], POLLIN, 0};
    if (::poll(&p, 1, hang_ms) != 1 || ::read(ready[0], &byte, 1) != 1) break;
  }
  ::close(go[1]);  // lets every child go on
  ::close(ready[0]);
  for (const auto& [pid, done] : children) EXPECT_EQ(child_status(pid, done), 0);
  ASSERT_EQ(opened, jobs);

  for (int j = 0; j < jobs; ++j) {
    const std::string name = "job " + std::to_string(j);
    const std::string log = text_file("logs/" + name + ".txt");
    SCOPED_TRACE(name);
    std::istringstream lines(log);
    int own = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.find(" line ") == std::string::npos) continue;
      EXPECT_NE(line.find(name + " line "), std::string::npos) << line;
      ++own;
    }
    EXPECT_EQ(own, 3 * (j + 1) + 2) << log;
    EXPECT_NE(log.find("\nLog: " + std::to_string(j + 1) + " Informational message(s), " +
                       std::to_string(j + 2) + " warning(s), " + std::to_string(j + 1) +
                       " error(s)\n"),
              std::string::npos)
        << log;
  }
}

// Another user of the logs' folder leaves links and named pipes at the names the side files
// and the status file once had. A log follows none of them and waits on none: it ends, holds
// its own messages and nothing of a linked file, and names the status file it could not write.
TEST_F(JobLog, PlantedLinksAndPipesInTheLogsFolderAreNeitherFollowedNorWaitedOn) {
  const std::string secret = "root's own secret text";
  put("secret", secret);
  const struct {
    const char* name;
    bool pipe;
    const char* says;  // the error naming it, "" when the log does not use the name
  } cases[] = {
      {"info.log", true, ""},
      {"warning.log", true, ""},
      {"error.log", false, ""},
      {"trailer.log", false, ""},
      {"status.xml", true, "status.xml is a named pipe, not the file or folder expected: it "
                           "was not opened."},
      {"status.xml", false, "status.xml is reached through a symbolic link, which is never "
                            "followed here."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.pipe ? " as a named pipe" : " as a link"));
    std::filesystem::remove_all(host("app/logs"));
    std::filesystem::create_directories(host("app/logs"));
    const std::string planted = host("app/logs/") + c.name;
    if (c.pipe)
      ASSERT_EQ(::mkfifo(planted.c_str(), 0666), 0);
    else
      std::filesystem::create_symlink(host("secret"), planted);
    int done = -1;
    const pid_t pid = start_child(
        [] {
          log_scope job("Backup: ");
          log_level_line(log_level_info, "own info\n");
          log_level_line(log_level_warning, "own warning\n");
          log_level_line(log_level_error, "own error\n");
          log_level_line(log_level_trailer, "own trailer\n");
        },
        done);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(child_status(pid, done), 0) << "the log did not end";
    const std::string log = main_log();
    for (const char* own : {"\nINFO: Backup: own info\n", "\nWARNING: Backup: own warning\n",
                            "\nERROR: Backup: own error\n", "\nBackup: own trailer\n"})
      EXPECT_NE(log.find(own), std::string::npos) << own << "\n" << log;
    EXPECT_EQ(log.find(secret), std::string::npos) << log;
    EXPECT_EQ(get("secret"), secret);
    struct stat st {};
    ASSERT_EQ(::lstat(planted.c_str(), &st), 0);
    EXPECT_TRUE(c.pipe ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
    const int errors = *c.says ? 2 : 1;
    EXPECT_NE(log.find(", " + std::to_string(errors) + " error(s)\n"), std::string::npos) << log;
    if (*c.says) {
      EXPECT_NE(log.find("\nERROR: Log: " + host("app/logs/") + c.says + "\n"),
                std::string::npos)
          << log;
    }
  }
}

// The main log's own name holds a link or a named pipe: the log is not kept, nothing is
// written through the link, nothing waits, and log_trouble() names the file and why.
TEST_F(JobLog, AMainLogThatCannotBeKeptIsNamedByItsTrouble) {
  put("secret", "untouched");
  const struct {
    bool pipe;
    const char* says;
  } cases[] = {
      {true, "7f3a21c0.txt is a named pipe, not the file or folder expected: it was not opened."},
      {false, "7f3a21c0.txt is reached through a symbolic link, which is never followed here."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pipe ? "a named pipe" : "a link");
    std::filesystem::remove_all(host("app/logs"));
    std::filesystem::create_directories(host("app/logs"));
    const std::string planted = host("app/logs/7f3a21c0.txt");
    if (c.pipe)
      ASSERT_EQ(::mkfifo(planted.c_str(), 0666), 0);
    else
      std::filesystem::create_symlink(host("secret"), planted);
    const std::string expected = host("app/logs/") + c.says;
    int done = -1;
    const pid_t pid = start_child(
        [&] {
          {
            log_scope job("Backup: ");
            log_level_line(log_level_error, "lost\n");
          }
          ::_exit(log_trouble() == expected && log_error_count() == 1 ? 0 : 1);
        },
        done);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(child_status(pid, done), 0) << "the log did not end, or did not name " << expected;
    EXPECT_EQ(get("secret"), "untouched");
  }
}

}  // namespace
}  // namespace qr
