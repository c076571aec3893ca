// What members do to the catalogue and the job logs once the shared tables, the job folders and
// the logs are root's and only readable by the group (as the service keeps them): each member
// deletes, clears and changes what is their own through the service, and is refused what is
// another member's. The member runs the desktop program's own catalogue functions, with the
// service as their change route, against root's tables opened read-only.

#include <functional>
#include <set>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_records.h"
#include "catalog/qrcatalog.h"
#include "control/control_client.h"
#include "platform/fs/drive_map.h"
#include "service/tests/installed_layout_fixture.h"

namespace qr::host {
namespace {

// The route of a member's catalogue in the member's process: its connection to the service.
control::client*& member_connection() {
  static control::client* connection = nullptr;
  return connection;
}

int through_the_service(CatalogChange& change) {
  const control::hresult r = member_connection()->CatalogChange(change);
  if (r == control::s_ok) return catalog::code::success;
  return r == control::e_accessdenied ? catalog::code::refused : catalog::code::not_delivered;
}

// A file's owner, group and mode, to be given back.
struct kept_mode {
  std::string path;
  uid_t uid;
  gid_t gid;
  mode_t mode;
};

class InstalledCatalog : public InstalledLayout {
 protected:
  void SetUp() override {
    InstalledLayout::SetUp();
    if (IsSkipped()) return;
    // Keys and volumes of this test alone: the layout keeps every test's sets.
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const unsigned tag = unsigned(std::hash<std::string>{}(test) & 0xfff0);
    char key[9];
    std::snprintf(key, sizeof key, "6a3e%04x", tag);
    mine_ = key;
    std::snprintf(key, sizeof key, "6a3e%04x", tag + 1);
    theirs_ = key;
    shared_volume_ = 0x6a3e0000u + tag;
    my_volume_ = shared_volume_ + 1;
    run_backup(mine_, "qrmember1");
    run_backup(theirs_, "qrmember2");
    if (with_imports_) {
      std::snprintf(key, sizeof key, "6a3e%04x", tag + 2);
      my_import_ = key;
      std::snprintf(key, sizeof key, "6a3e%04x", tag + 3);
      their_import_ = key;
      run_import(my_import_, mine_, "qrmember1");
      run_import(their_import_, theirs_, "qrmember2");
    }
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(record_volumes());
    ASSERT_NO_FATAL_FAILURE(take_over());
  }
  void TearDown() override {
    // The other tests of the layout run members' jobs that still write the tables themselves.
    // (What a test removed is gone.)
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
      if ((::chown(it->path.c_str(), it->uid, it->gid) != 0 ||
           ::chmod(it->path.c_str(), it->mode) != 0) &&
          errno != ENOENT)
        ADD_FAILURE() << "could not give back " << it->path;
    }
    InstalledLayout::TearDown();
  }

  // A member's import of the set file of the set `of` under `key`, as the restore view's
  // Import starts it, waited for to its end. The engine records it as an imported set
  // (ACTIVITY 2), as the media view lists under "Imported Backups" and DeleteImportsUI
  // removes.
  void run_import(const std::string& key, const std::string& of, const std::string& user) {
    _QR_JOBINFO info{};
    std::strcpy(info.activity, "import");
    std::snprintf(info.xmlfile, sizeof info.xmlfile, "~x/%s.xml", key.c_str());
    std::snprintf(info.scriptpath, sizeof info.scriptpath, "%s",
                  on_c(work_ + "/sets/" + of + ".qk7").c_str());
    const command_result r = call("JobStart", record_text(info), user);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(engine_free());
  }

  std::string data() const { return home_ + "/Data"; }
  std::string data_windows() const { return on_c(data()) + "\\"; }

  // Runs `body` in a process of `user`'s own, as the desktop program runs the catalogue: the
  // service as the change route, the program database opened. What it returns, or -9999 when
  // the process could not get that far.
  int as_desktop(const std::string& user, const std::function<int()>& body) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -9999;
    const std::string bus = env_["QR_BUS_ADDRESS"];
    const std::string folder = data_windows();
    const pid_t child = child_in_layout(env_["QR_INSTALLED_NAMESPACE"], uid(user), users_gid(),
                                        [&] {
                                          ::setenv("QR_DRIVES", "C=/", 1);
                                          fs::reload_drive_map();
                                          control::client connection;
                                          int32_t result = -9999;
                                          member_connection() = &connection;
                                          if (connection.connect(bus)) {
                                            SetCatalogChangeRoute(through_the_service);
                                            if (OpenTablesUI(folder.c_str()) == 0) result = body();
                                            CloseTablesUI();
                                          }
                                          (void)!::write(fds[1], &result, sizeof result);
                                        });
    ::close(fds[1]);
    int32_t result = -9999;
    if (::read(fds[0], &result, sizeof result) != sizeof result) result = -9999;
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    return result;
  }

  // As the engine records media: a volume holding both sets, and one holding the caller's
  // alone; written by root in a process of its own.
  void record_volumes() {
    const std::string folder = on_c(data());
    const pid_t child = child_in_layout(env_["QR_INSTALLED_NAMESPACE"], 0, 0, [&] {
      ::setenv("QR_DRIVES", "C=/", 1);
      fs::reload_drive_map();
      int failed = OpenTablesEngine(folder.c_str(), mine_.c_str(), true) != 0;
      const struct {
        uint32_t id;
        std::string path;
      } volumes[] = {{shared_volume_, "E:\\Shared" + mine_}, {my_volume_, "E:\\Mine" + mine_}};
      for (const auto& v : volumes) {
        Media m{};
        m.VOL_ID = v.id;
        std::snprintf(m.FILE_PTH, sizeof m.FILE_PTH, "%s", v.path.c_str());
        m.TYPE = 1;
        failed |= AddMediaRecord(m) != 1;
      }
      const struct {
        const std::string& key;
        uint32_t volume;
        int position;
      } links[] = {{mine_, shared_volume_, 1}, {theirs_, shared_volume_, 1}, {mine_, my_volume_, 2}};
      for (const auto& l : links) {
        Medbkp b{};
        std::snprintf(b.REC_ID, sizeof b.REC_ID, "%s", l.key.c_str());
        b.VOL_ID = l.volume;
        b.SEQ_NO = l.position;
        failed |= AddMedBkpRecord(b) != 1;
      }
      CloseTablesEngine();
      ::_exit(failed);
    });
    int status = -1;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the volumes were not recorded";
  }

  // Gives `path` to root and the users' group with `mode`, keeping what it had.
  void give_to_root(const std::string& path, mode_t mode) {
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
    kept_.push_back({path, st.st_uid, st.st_gid, mode_t(st.st_mode & 07777)});
    ASSERT_EQ(::chown(path.c_str(), 0, users_gid()), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
  }
  // The keys of the jobs the test ran.
  std::vector<std::string> jobs() const {
    std::vector<std::string> keys{mine_, theirs_};
    if (with_imports_) keys.insert(keys.end(), {my_import_, their_import_});
    return keys;
  }
  // What the service keeps so: the tables of the program database, the jobs' folders with
  // their files, the job history and the jobs' logs; the group reads, only root writes.
  void take_over() {
    for (const auto& entry : fsys::directory_iterator(data())) {
      if (entry.is_regular_file()) {
        ASSERT_NO_FATAL_FAILURE(give_to_root(entry.path(), 0640));
      }
    }
    for (const std::string& key : jobs()) {
      ASSERT_NO_FATAL_FAILURE(give_to_root(data() + "/" + key, 0750));
      for (const auto& entry : fsys::directory_iterator(data() + "/" + key))
        ASSERT_NO_FATAL_FAILURE(give_to_root(entry.path(), 0640));
    }
    ASSERT_NO_FATAL_FAILURE(give_to_root(home_ + "/logs/logs.db", 0640));
    for (const std::string& key : jobs()) {
      const std::string log = log_of(key);
      ASSERT_FALSE(log.empty()) << "no log recorded for " << key;
      ASSERT_NO_FATAL_FAILURE(give_to_root(home_ + "/logs/" + log, 0640));
    }
  }

  // The job history's records of a set: (its log's path, deleted).
  std::vector<std::pair<std::string, bool>> history_of(const std::string& key) const {
    std::vector<std::pair<std::string, bool>> out;
    std::ifstream in(home_ + "/logs/logs.db", std::ios::binary);
    for (Backup r{}; in.read(reinterpret_cast<char*>(&r), sizeof r);)
      if (std::string(r.REC_ID, ::strnlen(r.REC_ID, sizeof r.REC_ID)) == key)
        out.emplace_back(std::string(r.LOG_PTH, ::strnlen(r.LOG_PTH, sizeof r.LOG_PTH)),
                         r.LOG_DEL_IND != 0);
    return out;
  }
  std::string log_path_of(const std::string& key) const {
    const auto records = history_of(key);
    return records.empty() ? std::string() : records.back().first;
  }
  std::string log_of(const std::string& key) const {
    const std::string path = log_path_of(key);
    return path.substr(path.find_last_of("\\/") + 1);
  }

  // A column of each live row of a catalogue table, by REC_ID, as python3-dbfread reads it.
  std::map<std::string, std::string> column_by_key(const std::string& table,
                                                   const std::string& column) {
    const command_result r = run(
        "/usr/bin/python3 -c \"import dbfread\nfor r in dbfread.DBF('" + data() + "/" + table +
        "', ignore_missing_memofile=True):\n print(r['REC_ID'].strip() + '=' + str(r['" +
        column + "']).strip())\"");
    std::map<std::string, std::string> out;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);)
      if (const size_t is = line.find('='); is != std::string::npos)
        out[line.substr(0, is)] = line.substr(is + 1);
    return out;
  }
  std::set<uint32_t> live_volumes() {
    const command_result r = run(
        "/usr/bin/python3 -c \"import dbfread\nfor r in dbfread.DBF('" + data() +
        "/MEDIA.DBF', ignore_missing_memofile=True):\n print(r['VOL_ID'])\"");
    std::set<uint32_t> out;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
        out.insert(uint32_t(std::stoul(line)));
    return out;
  }
  // The owner and mode of a file, as "uid:mode" (octal), to see that it stayed root's.
  static std::string owner_and_mode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "missing";
    char text[32];
    std::snprintf(text, sizeof text, "%u:%o", unsigned(st.st_uid), unsigned(st.st_mode & 07777));
    return text;
  }

  bool with_imports_ = false;
  std::string mine_, theirs_, my_import_, their_import_;
  uint32_t shared_volume_ = 0, my_volume_ = 0;
  std::vector<kept_mode> kept_;
};

TEST_F(InstalledCatalog, AMemberDeletesTheirOwnSetAndNotAnothers) {
  EXPECT_EQ(as_desktop("qrmember1", [&] { return DeleteRecIDUI(theirs_.c_str()); }),
            catalog::code::refused);
  EXPECT_EQ(as_desktop("qrmember1", [&] { return DeleteRecIDUI(mine_.c_str()); }), 1);
  const auto live = column_by_key("JobsTable.dbf", "REC_ID");
  EXPECT_FALSE(live.count(mine_));
  EXPECT_TRUE(live.count(theirs_));
  EXPECT_FALSE(fsys::exists(data() + "/" + mine_));
  EXPECT_TRUE(fsys::exists(data() + "/" + theirs_ + "/BKPFILES.DBF"));
  // The service wrote the table as root: it stays root's, as it was.
  EXPECT_EQ(owner_and_mode(data() + "/JobsTable.dbf"), "0:640");
  // And the other member deletes theirs.
  EXPECT_EQ(as_desktop("qrmember2", [&] { return DeleteRecIDUI(theirs_.c_str()); }), 1);
  EXPECT_FALSE(column_by_key("JobsTable.dbf", "REC_ID").count(theirs_));
}

TEST_F(InstalledCatalog, AMemberBrowsesTheirSetInAFolderTheyMayOnlyRead) {
  std::map<std::string, std::string> before;
  for (const auto& entry : fsys::directory_iterator(data() + "/" + mine_))
    before[entry.path().filename()] = qr::testing::read_file(entry.path());
  const int roots = as_desktop("qrmember1", [&] {
    if (OpenVersionTables(data_windows().c_str(), mine_.c_str()) != 0) return -1;
    std::string name, path;
    int root = 0, subs = 0, nonsel = 0, type = 0, attrib = 0, icon = 0, count = 0;
    while (DisplayIndexLHTreeInit(mine_.c_str(), name, path, root, subs, nonsel, attrib, icon,
                                  type) == 1)
      ++count;
    return count;
  });
  EXPECT_GT(roots, 0);
  std::map<std::string, std::string> after;
  for (const auto& entry : fsys::directory_iterator(data() + "/" + mine_))
    after[entry.path().filename()] = qr::testing::read_file(entry.path());
  EXPECT_EQ(after, before) << "reading the set changed its folder";
}

TEST_F(InstalledCatalog, AMemberDeletesTheirOwnLogAndNotAnothers) {
  const std::string my_log = log_of(mine_), their_log = log_of(theirs_);
  // As the logs view asks: 1 or 0 as the service answered, else -1 refused, -2 invalid.
  const auto delete_log = [&](const std::string& user, const std::string& log,
                              const std::string& path) {
    return as_desktop(user, [&] {
      int32_t removed = -3;
      const control::hresult r = member_connection()->JobLogDelete(log, path, removed);
      if (r == control::e_accessdenied) return -1;
      if (r == control::e_invalidarg) return -2;
      return r == control::s_ok ? int(removed) : -3;
    });
  };
  EXPECT_EQ(delete_log("qrmember1", their_log, log_path_of(theirs_)), -1);
  EXPECT_TRUE(fsys::exists(home_ + "/logs/" + their_log));
  EXPECT_FALSE(history_of(theirs_).back().second);

  EXPECT_EQ(delete_log("qrmember1", my_log, log_path_of(mine_)), 1);
  EXPECT_FALSE(fsys::exists(home_ + "/logs/" + my_log));
  EXPECT_TRUE(history_of(mine_).back().second);
  const auto paths = column_by_key("JobsTable.dbf", "LOG_PTH");
  EXPECT_EQ(paths.at(mine_), "");
  EXPECT_EQ(paths.at(theirs_), log_path_of(theirs_));
  EXPECT_EQ(owner_and_mode(home_ + "/logs/logs.db"), "0:640");
  // A name that is no log's, or a path of another log, is refused, whoever asks.
  EXPECT_EQ(delete_log("qradmin", "logs.db", ""), -2);
  EXPECT_EQ(delete_log("qradmin", "../Data/JobsTable.dbf", ""), -2);
  EXPECT_EQ(delete_log("qradmin", their_log, log_path_of(mine_)), -2);
  // An administrator deletes another's.
  EXPECT_EQ(delete_log("qradmin", their_log, log_path_of(theirs_)), 1);
  EXPECT_FALSE(fsys::exists(home_ + "/logs/" + their_log));
}

TEST_F(InstalledCatalog, AMemberClearsTheLogPathOfTheirOwnSetAndChangesNothingElse) {
  const auto clear = [&](const std::string& key, const char* column, const char* value) {
    return as_desktop("qrmember1", [&] {
      if (QueryBackupTableByUI("REC_ID", key.c_str(), "") != 0) return -1;
      return ModifyBackupUI(column, value);
    });
  };
  EXPECT_EQ(clear(theirs_, "LOG_PTH", " "), catalog::code::refused);
  EXPECT_EQ(clear(mine_, "SCRIPT", "renamed"), catalog::code::refused);
  EXPECT_EQ(clear(mine_, "LOG_PTH", " "), 0);
  const auto paths = column_by_key("JobsTable.dbf", "LOG_PTH");
  EXPECT_EQ(paths.at(mine_), "");
  EXPECT_EQ(paths.at(theirs_), log_path_of(theirs_));
  EXPECT_NE(column_by_key("JobsTable.dbf", "SCRIPT").at(mine_), "renamed");
}

TEST_F(InstalledCatalog, AMemberChangesOnlyMediaThatHoldNoOtherMembersSet) {
  const std::string shared = "E:\\Shared" + mine_;
  MediaTypes disks{};
  disks.family[1] = 1;
  EXPECT_EQ(as_desktop("qrmember1", [&] { return DelMediaRecordUI(shared_volume_); }),
            catalog::code::refused);
  EXPECT_EQ(as_desktop("qrmember1", [&] { return DelMediaRecordUI(shared.c_str()); }),
            catalog::code::refused);
  EXPECT_EQ(as_desktop("qrmember1",
                       [&] {
                         return ChangeMediaNameUI(shared.c_str(), ("E:\\Mine" + mine_).c_str(), 1,
                                                  false);
                       }),
            catalog::code::refused);
  EXPECT_EQ(as_desktop("qrmember1", [&] { return DeleteMediaTypeUI(disks); }),
            catalog::code::refused);
  // A medium of the member's own sets alone goes; a new one is recorded.
  EXPECT_EQ(as_desktop("qrmember1", [&] { return DelMediaRecordUI(my_volume_); }), 1);
  EXPECT_EQ(as_desktop("qrmember1",
                       [&] {
                         Media m{};
                         m.VOL_ID = my_volume_ + 2;
                         std::snprintf(m.FILE_PTH, sizeof m.FILE_PTH, "E:\\New%s",
                                       mine_.c_str());
                         m.TYPE = 1;
                         return AddMediaRecordUI(m);
                       }),
            1);
  const std::set<uint32_t> volumes = live_volumes();
  EXPECT_TRUE(volumes.count(shared_volume_));
  EXPECT_FALSE(volumes.count(my_volume_));
  EXPECT_TRUE(volumes.count(my_volume_ + 2));
  const auto live = column_by_key("JobsTable.dbf", "REC_ID");
  EXPECT_TRUE(live.count(mine_) && live.count(theirs_));
  // Packing drops what is deleted already; the imports a member removes are their own.
  EXPECT_EQ(as_desktop("qrmember1", [] { return PackAndCompress(); }), 1);
  EXPECT_EQ(as_desktop("qrmember1", [] { return DeleteImportsUI(); }), 1);
  EXPECT_EQ(owner_and_mode(data() + "/MEDIA.DBF"), "0:640");
  // An administrator changes another's medium.
  EXPECT_EQ(as_desktop("qradmin", [&] { return DelMediaRecordUI(shared_volume_); }), 1);
  EXPECT_FALSE(live_volumes().count(shared_volume_));
}

// With an import of each member's set besides: each member's own imports are theirs to remove.
class InstalledCatalogImports : public InstalledCatalog {
 protected:
  InstalledCatalogImports() { with_imports_ = true; }
};

TEST_F(InstalledCatalogImports, AMemberRemovesTheirOwnImportsAndNotAnothers) {
  const auto activity = column_by_key("JobsTable.dbf", "ACTIVITY");
  ASSERT_EQ(activity.count(my_import_) ? activity.at(my_import_) : "none", "2");
  ASSERT_EQ(activity.count(their_import_) ? activity.at(their_import_) : "none", "2");
  // Their import by its key is refused; all imports remove the member's own alone.
  EXPECT_EQ(as_desktop("qrmember1", [&] { return DeleteRecIDUI(their_import_.c_str()); }),
            catalog::code::refused);
  EXPECT_EQ(as_desktop("qrmember1", [] { return DeleteImportsUI(); }), 1);
  auto live = column_by_key("JobsTable.dbf", "REC_ID");
  EXPECT_FALSE(live.count(my_import_));
  EXPECT_TRUE(live.count(their_import_));
  EXPECT_TRUE(live.count(mine_) && live.count(theirs_));
  EXPECT_FALSE(fsys::exists(data() + "/" + my_import_));
  EXPECT_TRUE(fsys::exists(data() + "/" + their_import_));
  EXPECT_EQ(owner_and_mode(data() + "/JobsTable.dbf"), "0:640");
  // An administrator removes every member's.
  EXPECT_EQ(as_desktop("qradmin", [] { return DeleteImportsUI(); }), 1);
  live = column_by_key("JobsTable.dbf", "REC_ID");
  EXPECT_FALSE(live.count(their_import_));
  EXPECT_TRUE(live.count(mine_) && live.count(theirs_));
}

}  // namespace
}  // namespace qr::host
