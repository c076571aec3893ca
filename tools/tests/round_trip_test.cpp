// The driver end to end: a small tree backed up, verified and restored by qrjob, in a program
// folder of the test's own, and the restored tree compared with the source: content, times,
// permissions and DOS attributes of every entry.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fsys = std::filesystem;

std::string file_text(const fsys::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The DOS attributes of an entry, but the archive one: a backup clears it on the source once
// the file is stored, a restore brings back the attributes as they were stored. No record
// reads as no attributes.
unsigned dos_attributes(const fsys::path& p) {
  char value[256] = {};
  if (::lgetxattr(p.c_str(), "user.DOSATTRIB", value, sizeof value - 1) <= 0) return 0;
  return static_cast<unsigned>(std::strtoul(value, nullptr, 16)) & ~0x20u;
}

// What a restore must bring back of one entry, as text so a difference reads plainly.
std::string describe(const fsys::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return "missing";
  std::ostringstream s;
  s << "mode " << std::oct << (st.st_mode & 07777) << std::dec << " mtime " << st.st_mtime;
  if (S_ISREG(st.st_mode)) s << " size " << st.st_size << " content " << std::hash<std::string>{}(file_text(p));
  s << " attributes " << std::hex << dos_attributes(p);
  return s.str();
}

// The regular files below `folder` and their contents, by their path below it.
std::map<std::string, std::string> files_below(const fsys::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& entry : fsys::recursive_directory_iterator(folder, ec))
    if (entry.is_regular_file()) files[fsys::relative(entry.path(), folder).string()] = file_text(entry.path());
  return files;
}

// Makes `levels` folders, one in the other, below `top`, each named by `length` times the
// letter of its level, and in the last a file holding `text`: through descriptors, so the
// chain may be deeper than a path can name. The path of the last folder below `top`.
std::string make_chain(const fsys::path& top, int levels, size_t length, const std::string& text) {
  std::string below;
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < levels && fd >= 0; ++i) {
    const std::string name(length, char('a' + i % 26));
    ::mkdirat(fd, name.c_str(), 0755);
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    below += (below.empty() ? "" : "/") + name;
  }
  EXPECT_GE(fd, 0);
  const int file = ::openat(fd, "deep.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_EQ(::write(file, text.data(), text.size()), ssize_t(text.size()));
  ::close(file);
  ::close(fd);
  return below;
}

class RoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fsys::temp_directory_path() / ("qrjob-test-" + std::to_string(::getpid()));
    fsys::remove_all(root_);
    fsys::create_directories(src() / "sub" / "deeper");
    fsys::create_directories(src() / "empty");
  }
  // rm takes trees deeper than a path can name, which some tests make.
  void TearDown() override { EXPECT_EQ(std::system(("rm -rf " + quoted(root_)).c_str()), 0); }

  // The source folder's name holds what a script must carry as it is (&, an entity's form)
  // and what the Windows form maps away (<, >).
  static constexpr const char* source_folder = "R&D &amp; <src>";
  fsys::path src() const { return root_ / source_folder; }
  static std::string quoted(const fsys::path& p) { return "'" + p.string() + "'"; }

  void write(const std::string& rel, const std::string& text, fsys::perms mode, int64_t age) {
    const fsys::path p = src() / rel;
    std::ofstream(p, std::ios::binary) << text;
    fsys::permissions(p, mode);
    set_age(p, age);
  }
  static void set_age(const fsys::path& p, int64_t seconds) {
    fsys::last_write_time(p, fsys::file_time_type::clock::now() - std::chrono::seconds(seconds));
  }

  // Runs the driver on the test's tree (or on `source`) with `options` (the shell reads `env` first); returns
  // its exit code and leaves its output in `out`.
  int run_qrjob(const std::string& env, const std::string& options, std::string& out,
                const fsys::path& source = {}) {
    const std::string command = env + " " + QRJOB_PATH + " --quiet --home " + (root_ / "home").string() +
                                " " + options + " " + quoted(source.empty() ? src() : source) + " " +
                                quoted(root_ / "sets" / "Demo.qk7") + " " + quoted(root_ / "restored") +
                                " > " + (root_ / "out.txt").string() + " 2>&1";
    const int rc = std::system(command.c_str());
    out = file_text(root_ / "out.txt");
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }

  // Starts the driver on the test's tree with `options`, its output going to out.txt; its
  // process id.
  pid_t start_qrjob(const std::vector<std::string>& options) {
    const std::string out_path = (root_ / "out.txt").string();
    const std::string home = (root_ / "home").string(), source = src().string(),
                      set = (root_ / "sets" / "Demo.qk7").string(),
                      restored = (root_ / "restored").string();
    std::vector<const char*> argv = {"qrjob", "--quiet", "--home", home.c_str()};
    for (const std::string& o : options) argv.push_back(o.c_str());
    for (const std::string* a : {&source, &set, &restored}) argv.push_back(a->c_str());
    argv.push_back(nullptr);
    const pid_t driver = ::fork();
    if (driver == 0) {
      const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execv(QRJOB_PATH, const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
    return driver;
  }

  fsys::path root_;
};

// The opens of a file, held by the kernel until the test answers: a job that opens it waits
// there, surely in the middle of its work however busy the machine.
class held_open {
 public:
  ~held_open() { allow(); }
  // False when the kernel gives no permission events here.
  bool watch(const fsys::path& file) {
    fan_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
    return fan_ >= 0 && ::fanotify_mark(fan_, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, file.c_str()) == 0;
  }
  // Waits for the file's first open; the process that opens it, or 0 when none came.
  pid_t wait() {
    pollfd waiting{fan_, POLLIN, 0};
    if (::poll(&waiting, 1, 300'000) != 1) return 0;
    if (::read(fan_, &event_, sizeof event_) != ssize_t(sizeof event_)) return 0;
    return event_.pid;
  }
  // Lets the held open go on, and any later open of the file unasked.
  void allow() {
    if (event_.fd >= 0) {
      const fanotify_response answer{event_.fd, FAN_ALLOW};
      EXPECT_EQ(::write(fan_, &answer, sizeof answer), ssize_t(sizeof answer));
      ::close(event_.fd);
      event_.fd = -1;
    }
    if (fan_ >= 0) ::close(fan_);
    fan_ = -1;
  }

 private:
  int fan_ = -1;
  fanotify_event_metadata event_{.event_len = 0, .vers = 0, .reserved = 0, .metadata_len = 0,
                                 .mask = 0, .fd = -1, .pid = 0};
};

TEST_F(RoundTrip, TheRestoredTreeIsTheSourceTree) {
  std::string noise(300000, '\0');
  uint32_t x = 7;
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
  write("a.txt", "hello, world\n", fsys::perms::owner_read | fsys::perms::owner_write, 3600);
  write("sub/noise.bin", noise, fsys::perms::owner_all | fsys::perms::group_read, 86400);
  write("sub/deeper/zeros", std::string(1 << 20, '\0'), fsys::perms::owner_read, 7 * 86400);
  write("sub/deeper/R&D \"x\".txt", "odd name", fsys::perms::all, 60);
  write("empty.txt", "", fsys::perms::owner_read | fsys::perms::others_read, 120);
  set_age(src() / "sub", 5000);
  set_age(src() / "empty", 9000);
  set_age(src(), 12000);

  std::string out;
  ASSERT_EQ(run_qrjob("", "", out), 0) << out;
  // The restore knows what it selects, and each pass names its own job type.
  for (const char* line : {"Total files backed up: 5", "Total files verified: 5", "Total files restored: 5",
                           "Total files selected: 5", "Job Type: Verify", "Catalogue rows"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;

  const fsys::path source = src();
  const fsys::path restored = root_ / "restored" / source_folder;
  int entries = 0;
  for (const auto& entry : fsys::recursive_directory_iterator(source)) {
    const fsys::path rel = fsys::relative(entry.path(), source);
    EXPECT_EQ(describe(restored / rel), describe(entry.path())) << rel;
    ++entries;
  }
  EXPECT_EQ(describe(restored), describe(source)) << "the selected folder itself";
  EXPECT_EQ(entries, 8);
  int restored_entries = 0;
  for ([[maybe_unused]] const auto& entry : fsys::recursive_directory_iterator(restored)) ++restored_entries;
  EXPECT_EQ(restored_entries, entries);
}

// A folder's subfolders are stored after its files: an empty folder can be the set's last
// item, after the last of the files the restore counts. It comes back with its mode and times.
TEST_F(RoundTrip, AnEmptyFolderStoredLastComesBack) {
  write("a.txt", "the only file", fsys::perms::owner_read | fsys::perms::owner_write, 60);
  fsys::permissions(src() / "empty", fsys::perms::owner_all | fsys::perms::group_exec);
  set_age(src() / "empty", 9000);
  fsys::create_directories(src() / "empty" / "below");
  fsys::permissions(src() / "empty" / "below", fsys::perms::owner_read | fsys::perms::owner_exec);
  set_age(src() / "empty" / "below", 5000);
  set_age(src() / "empty", 9000);
  fsys::remove_all(src() / "sub");
  std::string out;
  ASSERT_EQ(run_qrjob("", "", out), 0) << out;
  EXPECT_NE(out.find("Total files restored: 1"), std::string::npos) << out;
  const fsys::path restored = root_ / "restored" / source_folder;
  for (const char* folder : {"empty", "empty/below"})
    EXPECT_EQ(describe(restored / folder), describe(src() / folder)) << folder << "\n" << out;
}

// A folder whose recorded times cannot be put back (here an existing one that may not
// change) is named, and the restore does not say it completed.
TEST_F(RoundTrip, AFolderWhoseTimesCannotBeSetIsNamed) {
  set_age(src() / "empty", 9000);
  std::string out;
  ASSERT_EQ(run_qrjob("", "--only backup", out), 0) << out;
  const fsys::path fixed = root_ / "restored" / source_folder / "empty";
  fsys::create_directories(fixed);
  if (std::system(("chattr +i " + quoted(fixed)).c_str()) != 0)
    GTEST_SKIP() << "no immutable folders here";
  const int rc = run_qrjob("", "--only restore", out);
  EXPECT_EQ(std::system(("chattr -i " + quoted(fixed)).c_str()), 0);
  EXPECT_EQ(rc, 1) << out;
  EXPECT_NE(out.find("its recorded times or attributes could not be set: F:\\"), std::string::npos) << out;
  EXPECT_NE(out.find("empty"), std::string::npos) << out;
}

// Ctrl+C stops the running job as the service's stop does, nothing after it runs, and the
// driver ends with a status of its own. The backup is held at a known point: the open of its
// file waits for the test's answer, which comes once the driver has told the job to stop.
TEST_F(RoundTrip, CtrlCStopsTheJobAndTheDriverFails) {
  write("held.txt", std::string(100000, 'h'), fsys::perms::owner_all, 60);
  held_open held;
  if (!held.watch(src() / "held.txt")) GTEST_SKIP() << "no fanotify here";
  const std::string out_path = (root_ / "out.txt").string();
  const pid_t driver = start_qrjob({});
  ASSERT_GT(driver, 0);
  // The backup opens the file: held there.
  ASSERT_EQ(held.wait(), driver) << file_text(out_path);
  ASSERT_EQ(::kill(driver, SIGINT), 0);
  // The driver says it stops the job; then the open goes on.
  for (int i = 0; i < 3000 && file_text(out_path).find("stopping the job") == std::string::npos; ++i)
    ::usleep(100'000);
  held.allow();
  int status = 0;
  ASSERT_EQ(::waitpid(driver, &status, 0), driver);
  const std::string out = file_text(out_path);
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 130) << out;
  EXPECT_NE(out.find("stopping the job"), std::string::npos) << out;
  EXPECT_EQ(out.find("backup: Completed"), std::string::npos) << out;
  EXPECT_EQ(out.find("verify:"), std::string::npos) << out;
}

// A backup over the set of an earlier one writes its set beside it: killed at any point (held
// as it opens one file of the tree after another, then SIGKILL), or stopped, it leaves the
// earlier set as it was, and the catalogue's row for it, so the earlier tree restores whole.
TEST_F(RoundTrip, ABackupKilledOrStoppedOverASetLeavesTheEarlierSetWhole) {
  constexpr int files = 10;
  for (int i = 0; i < files; ++i)
    write("f" + std::to_string(i), std::string(200000 + size_t(i), char('a' + i)),
          fsys::perms::owner_all, 60);
  std::string out;
  ASSERT_EQ(run_qrjob("", "--only backup", out), 0) << out;
  const std::map<std::string, std::string> earlier = files_below(src());
  const std::string earlier_set = file_text(root_ / "sets" / "Demo.qk7");
  for (int i = 0; i < files; ++i)
    write("f" + std::to_string(i), std::string(300000, char('A' + i)), fsys::perms::owner_all, 30);

  struct point {
    int held_file;  // the backup is held as it opens this file of the tree
    int signal;
  };
  std::vector<point> points;
  for (int i = 0; i < files; ++i) points.push_back({i, SIGKILL});
  points.push_back({files / 2, SIGINT});
  for (const point& at : points) {
    SCOPED_TRACE("held at f" + std::to_string(at.held_file) + ", signal " + std::to_string(at.signal));
    held_open held;
    if (!held.watch(src() / ("f" + std::to_string(at.held_file)))) GTEST_SKIP() << "no fanotify here";
    const pid_t driver = start_qrjob({"--only", "backup"});
    ASSERT_GT(driver, 0);
    ASSERT_EQ(held.wait(), driver) << file_text(root_ / "out.txt");
    ASSERT_EQ(::kill(driver, at.signal), 0);
    if (at.signal == SIGINT) {
      for (int i = 0; i < 3000 && file_text(root_ / "out.txt").find("stopping the job") == std::string::npos; ++i)
        ::usleep(100'000);
      held.allow();
    }
    int status = 0;
    ASSERT_EQ(::waitpid(driver, &status, 0), driver);
    EXPECT_EQ(at.signal == SIGKILL ? WIFSIGNALED(status) : WIFEXITED(status) && WEXITSTATUS(status) == 130,
              true)
        << file_text(root_ / "out.txt");
    EXPECT_TRUE(file_text(root_ / "sets" / "Demo.qk7") == earlier_set);
    fsys::remove_all(root_ / "restored");
    EXPECT_EQ(run_qrjob("", "--only restore", out), 0) << out;
    EXPECT_TRUE(files_below(root_ / "restored" / source_folder) == earlier) << out;
  }
}

// A source folder's name may begin or end with a blank: the script carries it whole, and
// the folder is backed up and comes back under its own name.
TEST_F(RoundTrip, ASourceNamedWithBlanksAtItsEndsComesBack) {
  for (const char* name : {"trail ", " lead", " both\t "}) {
    SCOPED_TRACE(std::string("'") + name + "'");
    const fsys::path source = root_ / name;
    fsys::create_directories(source);
    std::ofstream(source / "kept.txt") << "kept under " << name;
    fsys::remove_all(root_ / "sets");
    fsys::remove_all(root_ / "restored");
    std::string out;
    EXPECT_EQ(run_qrjob("", "", out, source), 0) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    EXPECT_NE(out.find("Total files restored: 1,"), std::string::npos) << out;
    EXPECT_EQ(files_below(root_ / "restored" / name), files_below(source));
  }
}

// A tree below a path of 2,000 characters and more is stored whole, up to what a set's item
// names hold; deeper than that, each item left out is an error naming it, and the job
// ends with errors.
TEST_F(RoundTrip, LongPathsAreStoredAndThoseTooLongAreNamed) {
  const std::string deep = make_chain(src(), 10, 210, "deep down");
  std::string out;
  ASSERT_EQ(run_qrjob("", "", out), 0) << out;
  EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
  EXPECT_EQ(file_text(root_ / "restored" / source_folder / deep / "deep.txt"), "deep down") << out;

  fsys::remove_all(root_ / "sets");
  const std::string too_deep = make_chain(src(), 20, 250, "out of reach");
  EXPECT_EQ(run_qrjob("", "--only backup", out), 1) << out;
  EXPECT_NE(out.find("backup: Completed with errors"), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR"), std::string::npos) << out;
  // The folder left out is named, all of its path.
  EXPECT_NE(out.find("left out: D:\\"), std::string::npos) << out;
  EXPECT_NE(out.find(std::string(250, 'p') + "\\" + std::string(250, 'q') + "\n"), std::string::npos)
      << out;
}

// What the driver's README promises of a round trip: a tree holding an empty folder stored
// last, below a file more than 2,000 characters deep, in a source folder whose name ends in a
// blank, comes back whole.
TEST_F(RoundTrip, AnAwkwardTreeComesBackWhole) {
  const fsys::path source = root_ / "tree ";
  fsys::create_directories(source);
  const std::string deep = make_chain(source, 10, 210, "deep down");
  // A folder's subfolders come after its files: the empty one is the set's last item.
  fsys::create_directory(source / deep / "empty");
  fsys::permissions(source / deep / "empty", fsys::perms::owner_all | fsys::perms::group_read);
  set_age(source / deep / "empty", 7000);
  ASSERT_GT((source / deep / "deep.txt").string().size(), 2000u);
  std::string out;
  ASSERT_EQ(run_qrjob("", "", out, source), 0) << out;
  EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
  const fsys::path back = root_ / "restored" / "tree ";
  EXPECT_EQ(file_text(back / deep / "deep.txt"), "deep down") << out;
  EXPECT_EQ(describe(back / deep / "empty"), describe(source / deep / "empty")) << out;
}

// The password never travels on the command line: it comes from the environment or from a
// file, and the stored set then holds no plain text of the files.
TEST_F(RoundTrip, ThePasswordComesFromTheEnvironmentOrAFile) {
  const std::string secret_text = "plain words nobody may read in the set";
  write("secret.txt", secret_text, fsys::perms::owner_read | fsys::perms::owner_write, 60);
  std::ofstream(root_ / "password.txt") << "from-a-file\n";
  struct way {
    const char* env;
    std::string options;
  };
  for (const way& w : {way{"QRJOB_PASSWORD='from&amp;the>environment'", ""},
                       way{"", "--password-file " + (root_ / "password.txt").string()}}) {
    fsys::remove_all(root_ / "sets");
    fsys::remove_all(root_ / "restored");
    std::string out;
    ASSERT_EQ(run_qrjob(w.env, "--no-compress " + w.options, out), 0) << w.options << "\n" << out;
    EXPECT_EQ(file_text(root_ / "restored" / source_folder / "secret.txt"), secret_text);
    EXPECT_EQ(file_text(root_ / "sets" / "Demo.qk7").find(secret_text), std::string::npos) << w.env << w.options;
  }
  std::string out;
  EXPECT_EQ(run_qrjob("", "--password on-the-command-line", out), 2) << out;
  // A script value cannot carry a double quote or a "<": refused, not cut short.
  EXPECT_EQ(run_qrjob("QRJOB_PASSWORD='say \"when\"'", "", out), 2) << out;
  EXPECT_EQ(run_qrjob("", "--password-file " + (root_ / "missing.txt").string(), out), 2) << out;
}

// A restore brings back what the set holds, whatever has become of the source since: after
// it lost half its files, after files were added to it, and after it was removed; into a
// folder that does not exist yet. Each run completes and selects what the set holds.
TEST_F(RoundTrip, ARestoreBringsBackWhatTheSetHolds) {
  for (int i = 0; i < 10; ++i) write("f" + std::to_string(i) + ".txt", "file " + std::to_string(i), fsys::perms::owner_all, 60);
  write("sub/deeper/g.txt", "deep", fsys::perms::owner_all, 60);
  const std::map<std::string, std::string> stored = files_below(src());
  std::string out;
  ASSERT_EQ(run_qrjob("", "--only backup", out), 0) << out;

  struct change {
    const char* what;
    std::function<void()> make;
  };
  const change changes[] = {
      {"half the files lost", [&] {
         for (int i = 0; i < 5; ++i) fsys::remove(src() / ("f" + std::to_string(i) + ".txt"));
       }},
      {"files added", [&] {
         for (int i = 0; i < 5; ++i) write("new" + std::to_string(i), "added", fsys::perms::owner_all, 60);
       }},
      {"the source removed", [&] { fsys::remove_all(src()); }},
  };
  for (const change& c : changes) {
    SCOPED_TRACE(c.what);
    c.make();
    fsys::remove_all(root_ / "restored");
    ASSERT_EQ(run_qrjob("", "--only restore", out), 0) << out;
    for (const char* line : {"restore: Completed", "Total files selected: 11,", "Total files restored: 11,"})
      EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("not restored"), std::string::npos) << out;
    EXPECT_EQ(files_below(root_ / "restored" / source_folder), stored);
  }
}

// How often `text` occurs in `out`.
size_t occurrences(const std::string& out, const std::string& text) {
  size_t n = 0;
  for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
  return n;
}

// A set this program folder's catalogue does not know is imported first, an enciphered one
// with the key given: its index tells what the restore selects. The listing says which row
// stands for the set and which records the restore.
TEST_F(RoundTrip, ASetUnknownHereIsImportedAndRestoredWhole) {
  for (int i = 0; i < 4; ++i) write("f" + std::to_string(i), "file " + std::to_string(i), fsys::perms::owner_all, 60);
  for (const char* env : {"", "QRJOB_PASSWORD=a-key"}) {
    SCOPED_TRACE(env);
    fsys::remove_all(root_ / "elsewhere");
    fsys::remove_all(root_ / "restored");
    std::string out;
    ASSERT_EQ(run_qrjob(env, "--only backup", out), 0) << out;
    ASSERT_EQ(run_qrjob(env, "--only restore --home " + quoted(root_ / "elsewhere"), out), 0) << out;
    for (const char* line : {"import: Completed", "restore: Completed", "Total files selected: 4,",
                             "Total files restored: 4,", " import   set ", " restore  restore job "})
      EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    EXPECT_EQ(files_below(root_ / "restored" / source_folder), files_below(src()));
  }
}

// A set cut short, restored where the catalogue does not know it: the import records what it
// could read, the restore counts and restores those and names what it could not, and the
// driver fails.
TEST_F(RoundTrip, ASetCutShortIsImportedAsFarAsItCanBeAndTheDriverFails) {
  for (int i = 0; i < 40; ++i)
    write("f" + std::to_string(i), std::string(size_t(3000 + i * 997), char('a' + i % 26)),
          fsys::perms::owner_all, 60);
  std::string out;
  ASSERT_EQ(run_qrjob("", "--only backup", out), 0) << out;
  const fsys::path set = root_ / "sets" / "Demo.qk7";
  fsys::resize_file(set, fsys::file_size(set) * 2 / 3);
  EXPECT_EQ(run_qrjob("", "--only restore --home " + quoted(root_ / "elsewhere"), out), 1) << out;
  EXPECT_NE(out.find("import: Completed with errors"), std::string::npos) << out;
  EXPECT_EQ(out.find("cannot be counted"), std::string::npos) << out;
  EXPECT_NE(out.find("restore: Completed with errors"), std::string::npos) << out;
  EXPECT_NE(out.find("Total files selected: "), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR"), std::string::npos) << out;
}

// A restore of a folder the set does not hold says so and fails, and imports the set once at
// most: a set known here is not imported again.
TEST_F(RoundTrip, ARestoreOfAFolderTheSetDoesNotHoldFails) {
  write("f", "held", fsys::perms::owner_all, 60);
  std::string out;
  ASSERT_EQ(run_qrjob("", "--only backup", out), 0) << out;
  fsys::create_directories(root_ / "other");
  for (const char* home : {"home", "elsewhere"}) {
    SCOPED_TRACE(home);
    for (int run = 0; run < 2; ++run) {
      EXPECT_NE(run_qrjob("", "--only restore --home " + quoted(root_ / home), out, root_ / "other"), 0) << out;
      EXPECT_NE(out.find("holds no folder named other"), std::string::npos) << out;
      EXPECT_EQ(occurrences(out, "import: "), home == std::string("elsewhere") && run == 0 ? 1u : 0u) << out;
      EXPECT_EQ(out.find("restore: "), std::string::npos) << out;
    }
  }
}

// Folders named relative to where the driver is started mean the same folders after it has
// moved to its program folder.
TEST_F(RoundTrip, RelativeFoldersAreThoseWhereItWasStarted) {
  write("a.txt", "relative", fsys::perms::owner_read | fsys::perms::owner_write, 60);
  const std::string command = "cd " + quoted(root_) + " && " + QRJOB_PATH + " --quiet --home home " +
                              quoted(source_folder) + " sets/Demo.qk7 restored > out.txt 2>&1";
  const int rc = std::system(command.c_str());
  const std::string out = file_text(root_ / "out.txt");
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << out;
  EXPECT_NE(out.find("Total files restored: 1"), std::string::npos) << out;
  EXPECT_EQ(file_text(root_ / "restored" / source_folder / "a.txt"), "relative");
  EXPECT_TRUE(fsys::exists(root_ / "sets" / "Demo.qk7"));
  EXPECT_TRUE(fsys::is_directory(root_ / "home" / "logs"));
}

}  // namespace
