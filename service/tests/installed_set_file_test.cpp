// A member's set is hers wherever it goes: in the shared data/ folder, in /tmp, in any folder
// others may write. What another member puts at its name first (a file of theirs, a link, a
// name a timed run will use) never takes the set: the backup ends with errors naming it, and
// writes nothing of hers into the other's file or through the link.

#include <ctime>
#include <set>

#include "service/tests/installed_layout_fixture.h"

#if QR_WITH_DESKTOP_FILES
#include "desktop/app/options_registry.h"
#endif

namespace qr::host {
namespace {

enum class planted { file, link };

class InstalledSetFile : public InstalledLayout {
 protected:
  void SetUp() override {
    InstalledLayout::SetUp();
    if (IsSkipped()) return;
    // A file of the first member's own elsewhere, which a link would have her backup overwrite.
    const std::string own = work_ + "/first";
    fsys::create_directories(own);
    ASSERT_EQ(::chown(own.c_str(), uid("qrmember1"), users_gid()), 0);
    ::chmod(own.c_str(), 0755);
    own_file_ = own + "/notes.txt";
    write_as("qrmember1", own_file_, own_text, "600");
  }
  void TearDown() override {
    for (const std::string& path : made_) ::unlink(path.c_str());
    InstalledLayout::TearDown();
  }

  // Puts the second member's file or link at `path`, as that member.
  void plant(const std::string& path, planted kind) {
    made_.push_back(path);
    if (kind == planted::file)
      write_as("qrmember2", "\"" + path + "\"", others_text, "666");
    else
      ASSERT_EQ(as("qrmember2", "ln -s " + own_file_ + " '" + path + "'").status, 0);
  }
  // Whether what the second member put at `path` is as it was.
  bool untouched(const std::string& path, planted kind) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid != uid("qrmember2")) return false;
    if (kind == planted::link) return S_ISLNK(st.st_mode);
    return qr::testing::read_file(path) == others_text;
  }
  std::set<std::string> logs() {
    std::set<std::string> names;
    for (const auto& entry : fsys::directory_iterator(home_ + "/logs"))
      if (entry.path().extension() == ".txt") names.insert(entry.path().string());
    return names;
  }
  // The log a job added since `before`, once it has ended; "" when none came.
  std::string new_log(const std::set<std::string>& before) {
    for (int i = 0; i < 1200; ++i) {
      for (const std::string& name : logs())
        if (!before.count(name) && engine_free()) return qr::testing::read_file(name);
      ::usleep(100000);
    }
    return "";
  }
  int last_outcome() {
    _QR_JOBSTATUS status{};
    const std::string data = reply_record_bytes(call("JobGetStatus", record_text(status), "root"));
    if (data.size() != sizeof status) return -1;
    std::memcpy(&status, data.data(), sizeof status);
    return status.jobComplete;
  }
  // The first member's backup to `set`: its log.
  std::string first_members_backup(const std::string& key, const std::string& set) {
    const std::set<std::string> before = logs();
    const handed_job job = hand_over("qrmember1", key, backup_script(on_c(set)));
    EXPECT_TRUE(job.started) << job.output;
    return new_log(before);
  }
  // The line of `log` that says the set `name` was not written.
  static std::string refusal_line(const std::string& log, const std::string& name) {
    const size_t at = log.find("The set was not written: " + on_c(name));
    if (at == std::string::npos) return "";
    const size_t start = log.rfind('\n', at) + 1;
    return log.substr(start, log.find('\n', at) - start);
  }
  // What the second member's file or link met: the backup ended with errors naming the set,
  // and nothing of the first member's was written into it or through it.
  void expect_refused(const std::string& log, const std::string& set, planted kind) {
    EXPECT_EQ(last_outcome(), 2) << log;
    const std::string line = refusal_line(log, set);
    EXPECT_EQ(line.rfind("ERROR: ", 0), 0u) << log;
    EXPECT_NE(line.find(kind == planted::file ? "belongs to user " : "symbolic link"),
              std::string::npos)
        << line;
    EXPECT_TRUE(untouched(set, kind));
    EXPECT_EQ(qr::testing::read_file(own_file_), own_text);
  }

  static constexpr const char* own_text = "the first member's own notes";
  static constexpr const char* others_text = "the second member's file";
  std::string own_file_;
  std::vector<std::string> made_;
};

// Another member's 0666 file, or a link to a file of the first member's own, at the name of the
// first member's set in the shared data/ folder and in /tmp.
TEST_F(InstalledSetFile, AnothersFileOrLinkAtTheSetsNameTakesNoSet) {
  ASSERT_TRUE(engine_free());
  const struct {
    std::string folder;
    planted kind;
  } cases[] = {
      {home_ + "/data", planted::file}, {home_ + "/data", planted::link},
      {"/tmp", planted::file},          {"/tmp", planted::link},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string key = "6a3c100" + std::to_string(n++);
    const std::string set = c.folder + "/qr-set-" + std::to_string(::getpid()) + "-" + key + ".qk7";
    SCOPED_TRACE(set + (c.kind == planted::link ? " as a link" : " as a file"));
    plant(set, c.kind);
    expect_refused(first_members_backup(key, set), set, c.kind);
  }
  // Where nothing stood, the set is made the member's own, and her next backup takes it again.
  const std::string set = home_ + "/data/qr-set-" + std::to_string(::getpid()) + "-own.qk7";
  made_.push_back(set);
  for (const char* key : {"6a3c1010", "6a3c1011"}) {
    const std::string log = first_members_backup(key, set);
    EXPECT_EQ(last_outcome(), 1) << log;
    struct stat st {};
    ASSERT_EQ(::lstat(set.c_str(), &st), 0) << log;
    EXPECT_EQ(st.st_uid, uid("qrmember1"));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_GT(st.st_size, 3000);
  }
}

// The names a timed run of the first member's schedule will use, made first by the second
// member in data/: the dated set name of each minute around the run, and the overwriting run's
// "~new" set. And the set's own name, which the overwriting run's new set cannot replace: the
// new set stays, named.
TEST_F(InstalledSetFile, NamesMadeAheadOfATimedRunTakeNoSet) {
  ASSERT_TRUE(engine_free());
  const std::string scripts = work_ + "/scripts";
  fsys::create_directories(scripts);
  ASSERT_EQ(::chown(scripts.c_str(), uid("qrmember1"), users_gid()), 0);
  ::chmod(scripts.c_str(), 0700);
  const std::string base = home_ + "/data/qr-timed-" + std::to_string(::getpid());
  for (const int32_t overwrite : {0, 1}) {
    SCOPED_TRACE(overwrite ? "the overwriting run's ~new set" : "the dated set");
    const std::string key = overwrite ? "6a3c1101" : "6a3c1100";
    const std::string set = base + "-" + key;
    std::vector<std::string> squatted;
    if (overwrite) {
      squatted.push_back(set + "~new.qk7");
    } else {
      const std::time_t now = std::time(nullptr);
      for (int minute = -1; minute <= 4; ++minute) {
        const std::time_t at = now + minute * 60;
        std::tm local{};
        ::localtime_r(&at, &local);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%s", std::asctime(&local));
        const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
        char name[64];
        std::snprintf(name, sizeof name, " (%.7s%.4s %d.%02d%s).qk7", stamp + 4, stamp + 20,
                      hour, local.tm_min, local.tm_hour >= 12 ? "PM" : "AM");
        squatted.push_back(set + name);
      }
    }
    for (const std::string& name : squatted) {
      plant(name, planted::file);
      ASSERT_TRUE(untouched(name, planted::file)) << name;
    }
    const std::string script = scripts + "/" + key + ".qkp";
    write_as("qrmember1", script, backup_script(on_c(set + ".qk7")), "600");
    const std::set<std::string> before = logs();
    const command_result added =
        register_schedule(key, "the first member's", script, "qrmember1", true, 0, overwrite);
    ASSERT_EQ(added.status, 0) << added.output;
    const std::string log = new_log(before);
    ASSERT_FALSE(log.empty()) << qr::testing::read_file(state_ + "/qrhost.log");
    EXPECT_EQ(last_outcome(), 2) << log;
    EXPECT_EQ(refusal_line(log, set).rfind("ERROR: ", 0), 0u) << log;
    EXPECT_NE(log.find("belongs to user " + std::to_string(uid("qrmember2"))), std::string::npos)
        << log;
    for (const std::string& name : squatted) EXPECT_TRUE(untouched(name, planted::file)) << name;
  }
  const std::string key = "6a3c1102";
  const std::string set = base + "-" + key;
  plant(set + ".qk7", planted::file);
  made_.push_back(set + "~new.qk7");
  const std::string script = scripts + "/" + key + ".qkp";
  write_as("qrmember1", script, backup_script(on_c(set + ".qk7")), "600");
  const std::set<std::string> before = logs();
  const command_result added =
      register_schedule(key, "the first member's", script, "qrmember1", true, 0, 1);
  ASSERT_EQ(added.status, 0) << added.output;
  const std::string log = new_log(before);
  EXPECT_EQ(last_outcome(), 2) << log;
  EXPECT_NE(log.find("could not be replaced: the new set stays as disk://" +
                     on_c(set + "~new.qk7")),
            std::string::npos)
      << log;
  EXPECT_TRUE(untouched(set + ".qk7", planted::file));
  struct stat st {};
  ASSERT_EQ(::lstat((set + "~new.qk7").c_str(), &st), 0) << log;
  EXPECT_EQ(st.st_uid, uid("qrmember1"));
}

#if QR_WITH_DESKTOP_FILES
// The desktop's default folder for a member's disk sets (the wizard's and the backup view's),
// as `user`'s desktop loads it: a folder of the member's own, which the service makes in
// data/members when she asks.
std::string default_destination(const std::string& ns, uid_t u, gid_t g,
                                const std::map<std::string, std::string>& env) {
  return answer_in_layout(ns, u, g, [&] {
    ::setenv("QR_HOME", env.at("QR_HOME").c_str(), 1);
    ::setenv("QR_BUS_ADDRESS", env.at("QR_BUS_ADDRESS").c_str(), 1);
    ::setenv("QR_DRIVES", "C=/", 1);
    desktop::OptionsRecord options;
    desktop::LoadDefaultOptions(options);
    return options.Wiz_Defa_Bck_Dest_Path + "|" + options.Defa_Bck_Dest_Path_Disk;
  });
}

TEST_F(InstalledSetFile, AMembersSetsGoByDefaultToAFolderOfHerOwn) {
  const std::string members = home_ + "/data/members";
  const std::string own = members + "/qrmember1";
  const std::string others = members + "/qrmember2";
  std::error_code ignored;
  fsys::remove_all(own, ignored);
  fsys::remove_all(others, ignored);
  const std::string ns = env_["QR_INSTALLED_NAMESPACE"];
  const auto destination = [&](const std::string& user) {
    return default_destination(ns, uid(user), users_gid(), env_);
  };
  // Nobody but the service makes a name in data/members: the second member cannot take the
  // first's folder before the first asks for it.
  EXPECT_NE(as("qrmember2", "mkdir -m 777 " + own).status, 0);
  EXPECT_FALSE(makes("qrmember2", own));
  EXPECT_FALSE(fsys::exists(own));
  EXPECT_EQ(destination("qrmember1"), on_c(own) + "|" + on_c(own));
  struct stat st {};
  ASSERT_EQ(::lstat(own.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, uid("qrmember1"));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // Her backup there makes her set; the other member reaches nothing in the folder.
  const std::string set = own + "/qr-own.qk7";
  const std::set<std::string> before = logs();
  EXPECT_TRUE(hand_over("qrmember1", "6a3c1200", backup_script(on_c(set))).started);
  const std::string log = new_log(before);
  EXPECT_EQ(last_outcome(), 1) << log;
  EXPECT_TRUE(fsys::is_regular_file(set)) << log;
  EXPECT_FALSE(makes("qrmember2", own + "/planted"));
  EXPECT_NE(as("qrmember2", "ls " + own).status, 0);
  EXPECT_NE(as("qrmember2", "cat " + set).status, 0);
  // The second member's default is a folder of her own too.
  EXPECT_NE(as("qrmember2", "mkdir -m 777 " + others).status, 0);
  EXPECT_EQ(destination("qrmember2"), on_c(others) + "|" + on_c(others));
  ASSERT_EQ(::lstat(others.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid("qrmember2"));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // What holds a member's name and is not hers (left there by root here, as a stale entry of a
  // removed user would be) is refused, never followed or changed: her default is then the
  // shared data/.
  const struct {
    const char* what;
    bool link;
    const char* said;
  } held[] = {{"a link to the first member's folder", true, "symbolic link"},
              {"a folder of the first member's", false, "belongs to user"}};
  for (const auto& h : held) {
    SCOPED_TRACE(h.what);
    fsys::remove_all(others, ignored);
    if (h.link) {
      fsys::create_directory_symlink(own, others);
    } else {
      fsys::create_directory(others);
      ASSERT_EQ(::chown(others.c_str(), uid("qrmember1"), users_gid()), 0);
      ASSERT_EQ(::chmod(others.c_str(), 0700), 0);
    }
    const command_result asked = call("OwnSetsFolder", "", "qrmember2");
    EXPECT_NE(asked.status, 0) << asked.output;
    EXPECT_NE(asked.output.find(h.said), std::string::npos) << asked.output;
    EXPECT_EQ(destination("qrmember2"), on_c(home_ + "/data") + "|" + on_c(home_ + "/data"));
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, uid("qrmember1"));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::lstat(others.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, h.link ? 0u : uid("qrmember1"));
  }
  fsys::remove_all(others, ignored);
  fsys::remove_all(own, ignored);
}
#endif

}  // namespace
}  // namespace qr::host
