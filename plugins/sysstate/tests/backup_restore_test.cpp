// A system-state backup of a workstation into the recording engine's set and its restore:
// the order of records and items, the catalogue rows, the staged files put back byte for
// byte, a stopped backup, a restore without a control file, and the SysVol walk.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "platform/registry/tests/temp_folder.h"
#include "platform/security/identity.h"
#include "platform/winbackup/provider_root.h"
#include "platform/winbackup/user_profiles.h"
#include "plugins/sysstate/outside_components.h"
#include "plugins/sysstate/sysstate_entry.h"
#include "plugins/sysstate/sysstate_texts.h"
#include "plugins/sysstate/tests/recording_engine.h"
#include "plugins/sysstate/tests/system_state_fixture.h"

namespace qr::sysstate {
namespace {

using testing::engine;
using testing::events_of;
using testing::request;

// Index records and handed-over items in order, records shortened to their element and name.
std::vector<std::string> trace() {
  // The first group is the object's name. The second matches only when the closing tag stands in
  // the same record, which tells an object without items from one whose items follow.
  static const std::regex object("<object name=\"([^\"]*)\"[^>]*>( </object>)?");
  std::vector<std::string> out;
  for (const std::string& e : engine().events) {
    std::smatch m;
    // The order of the tests matters: plug-in and object records also begin with "index ", so the
    // general branch has to come after them. Events of other kinds, such as messages, are left
    // out.
    if (e.rfind("index <plugin ", 0) == 0) {
      out.push_back("plugin");
    } else if (e.rfind("index <object", 0) == 0) {
      // Drops the six characters of "index ", so the pattern has to match the whole record.
      const std::string line = e.substr(6);
      if (std::regex_match(line, m, object))
        out.push_back("object " + m[1].str() + (m[2].matched ? " closed" : ""));
    } else if (e.rfind("index ", 0) == 0) {
      // Other index records, such as "</object>" and "</plugin>", are kept word for word.
      out.push_back(e.substr(6));
    } else if (e.rfind("item ", 0) == 0 || e.rfind("store ", 0) == 0) {
      out.push_back(e);
    }
  }
  return out;
}

// The account the thread acts as, used to build a profile folder of its own below. Empty when the
// user has no passwd entry.
std::string user_name() {
  const passwd* pw = ::getpwuid(sec::current_identity().uid);
  return pw != nullptr ? pw->pw_name : "";
}

// A small drive with files the backup must collect and others it must pass over. The registry and
// COM+ steps are replaced by functions that write small files of known size, so the tests can
// check the totals by hand.
class Workstation : public testing::SystemStateTest {
 protected:
  void SetUp() override {
    SystemStateTest::SetUp();
    // The registry stages two hives, COM+ its database.
    components().registry_backup = [](const std::string& folder) {
      // The length is given because the text holds a zero byte: 4 + 1 + 4 = 9 bytes, where the
      // bare literal would end after "regf".
      std::ofstream(folder + "/software.hiv", std::ios::binary) << std::string("regf\0hive", 9);
      std::ofstream(folder + "/DR.MAP") << "map\r\n";
      return 0;
    };
    components().complus.present = [](bundle::BUNDLE_TRANSPORT_S&) { return true; };
    components().complus.backup = [](const std::string& folder, bundle::BUNDLE_TRANSPORT_S&) {
      std::ofstream(folder + "/regdb.dat", std::ios::binary) << "com+ database";
      return true;
    };
    // Only one of the three boot files is made. The other two are still handed to the engine, but
    // add nothing to the totals.
    write("NTLDR", "loader");
    write("home/windows/system32/PERFMON.MSC", "console");
    ::mkdir((providers() / winbackup::userenv_provider).c_str(), 0700);
    // Tells the backup where the profiles lie, so that the folders written below are found.
    std::ofstream(providers() / winbackup::userenv_provider / winbackup::profiles_folder_file)
        << "C:\\profiles\n";
    // Of these four profiles only alice's is expected in the backup: bob has no ntuser.dat, one
    // folder's name begins with a dot, and the last belongs to the user running the test.
    write("profiles/alice/ntuser.dat", "alice hive");
    write("profiles/bob/other.txt", "no hive");
    write("profiles/.hidden/ntuser.dat", "hidden");
    write("profiles/" + user_name() + "/ntuser.dat", "own hive");
  }

  // A failed ASSERT leaves only this helper and not the test, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  void backup() {
    auto t = request(request_backup, "sysstate://System State");
    bundle::set_field(t.tag, plugin_tag);
    ASSERT_EQ(operation(&t), handled);
  }
};

TEST_F(Workstation, RecordsAndItemsInOrder) {
  ASSERT_NO_FATAL_FAILURE(backup());
  // Staged files come in byte order of their names, so "DR.MAP" stands before "regdb.dat". The
  // control file is stored last, with no item event of its own, after everything it vouches for.
  const std::vector<std::string> expected = {
      "plugin",
      "object Registry closed",
      "object COM+ Class Registration Database closed",
      "object Boot Files",
      "item sysfile://C:\\NTLDR",
      "store bndosfiles forced $sys$sysfile://C:\\NTLDR",
      "item sysfile://C:\\NTDETECT.COM",
      "store bndosfiles forced $sys$sysfile://C:\\NTDETECT.COM",
      "item sysfile://C:\\BOOT.INI",
      "store bndosfiles forced $sys$sysfile://C:\\BOOT.INI",
      "</object>",
      "object Performance Monitor Configuration",
      "item sysfile://C:\\home\\windows\\system32\\PERFMON.MSC",
      "store bndosfiles forced $sys$sysfile://C:\\home\\windows\\system32\\PERFMON.MSC",
      "</object>",
      "object User Profile",
      "item sysfile://C:\\profiles\\alice\\ntuser.dat",
      "store bndosfiles forced $sys$sysfile://C:\\profiles\\alice\\ntuser.dat",
      "</object>",
      "item sysfile://C:\\home\\System\\DR.MAP",
      "store bndosfiles forced $sys$sysfile://C:\\home\\System\\DR.MAP",
      "item sysfile://C:\\home\\System\\regdb.dat",
      "store bndosfiles forced $sys$sysfile://C:\\home\\System\\regdb.dat",
      "item sysfile://C:\\home\\System\\software.hiv",
      "store bndosfiles forced $sys$sysfile://C:\\home\\System\\software.hiv",
      "store bndosstate forced $sys$sysstate://C:\\home\\System\\Control.Dat",
      "</plugin>",
  };
  EXPECT_EQ(trace(), expected);
  EXPECT_EQ(engine().state.iSysState, sys_state_backed_up);

  // The control file: eight bytes, readable by its owner only, like every staged copy, in a
  // folder of the service's own that nobody else may write.
  std::ifstream control(staging() / "Control.Dat", std::ios::binary);
  // The parentheses around the first iterator keep the line from being read as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(control)), {});
  EXPECT_EQ(bytes, "SysState");
  for (const char* name : {"Control.Dat", "DR.MAP", "regdb.dat", "software.hiv"}) {
    struct stat st {};
    ASSERT_EQ(::stat((staging() / name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  struct stat folder {};
  ASSERT_EQ(::stat(staging().c_str(), &folder), 0);
  // The mask 07777 takes in the set-id and sticky bits as well, so a folder with the set-group bit
  // would fail here.
  EXPECT_EQ(folder.st_mode & 07777, 0755u);
  EXPECT_EQ(folder.st_uid, ::geteuid());

  // Totals: NTLDR, PERFMON.MSC, alice's hive, three staged copies and the control file.
  int recorded_bytes = 0, recorded_files = 0;
  ASSERT_EQ(GetSysStateSize(recorded_bytes, recorded_files), 1);
  EXPECT_EQ(recorded_files, 7);
  // In the order of the comment above: "loader" 6, "console" 7, "alice hive" 10, the hive 9,
  // DR.MAP 5, the COM+ file 13 and the control file 8, together 58.
  EXPECT_EQ(recorded_bytes, 6 + 7 + 10 + 9 + 5 + 13 + 8);
  // The tables are closed before a separate reader opens the same file.
  ASSERT_EQ(CloseTablesEngine(), 0);
  const auto jobs = catalog::testing::read_with_dbfread(db_host() / "JobsTable.dbf");
  ASSERT_TRUE(jobs.read);
  // The row with number 00000000 carries the totals, 7 files and 58 bytes. The flag makes the test
  // fail when there is no such row, as the loop alone would then check nothing.
  bool size_row = false;
  for (const auto& row : jobs.live())
    if (row["REC_ID"] == "00000000") {
      size_row = true;
      EXPECT_EQ(row["SEQ_NO"], "7");
      EXPECT_EQ(row["MAX_SEQ_NO"], std::to_string(recorded_bytes));
    }
  EXPECT_TRUE(size_row);
}

// Backs up, takes the staged files and one profile hive away, then replays the set. What is found
// afterwards must have come from the engine's set and not from leftovers of the backup.
TEST_F(Workstation, RestorePutsEveryStagedFileBack) {
  ASSERT_NO_FATAL_FAILURE(backup());
  // Reference copies, kept outside the staging folder because that is emptied next.
  const std::filesystem::path saved = providers() / "saved";
  std::filesystem::copy(staging(), saved);
  std::filesystem::copy_file(drive() / "profiles/alice/ntuser.dat", providers() / "alice.dat");
  std::filesystem::remove_all(staging());
  std::filesystem::create_directories(staging());
  std::filesystem::remove(drive() / "profiles/alice/ntuser.dat");
  // A decoy under the name of a staged file. The comparison in the registry hook succeeds only if
  // the set's copy has replaced it.
  std::ofstream(staging() / "regdb.dat") << "a newer database that is not this set's";

  // Both start as true, so the checks for false below also prove that the hook ran and was given
  // false.
  bool directory = true, certificates = true;
  std::vector<std::string> restored_from_staging;
  // The files are compared inside the hook because they exist only during the restore; the end of
  // this test checks that they are gone.
  components().registry_restore = [&](const std::string& folder, bool d, bool c) {
    directory = d;
    certificates = c;
    for (const char* name : {"software.hiv", "DR.MAP", "regdb.dat", "Control.Dat"}) {
      // With -s, cmp prints nothing and exits with 0 only when the two files are the same byte for
      // byte.
      const std::string cmp =
          "cmp -s '" + folder + "/" + name + "' '" + saved.string() + "/" + name + "'";
      if (std::system(cmp.c_str()) == 0) restored_from_staging.push_back(name);
    }
    return 0;
  };
  bool complus_restored = false;
  components().complus.restore = [&](const std::string&, bundle::BUNDLE_TRANSPORT_S&) {
    // The assignment notes the call and its value, true, is the hook's answer.
    return complus_restored = true;
  };
  // The set is carried across the reset, so that the state and messages checked below stem from
  // the restore alone.
  const auto set = engine().set;
  testing::reset_engine();
  engine().set = set;
  testing::replay_set(request_restore);
  EXPECT_EQ(restored_from_staging,
            (std::vector<std::string>{"software.hiv", "DR.MAP", "regdb.dat", "Control.Dat"}));
  EXPECT_FALSE(directory);
  EXPECT_FALSE(certificates);
  EXPECT_TRUE(complus_restored);
  // The profile hive goes back to its own place on the drive, so it is compared there and not in
  // the staging folder.
  EXPECT_EQ(std::system(("cmp -s '" + (drive() / "profiles/alice/ntuser.dat").string() + "' '" +
                         (providers() / "alice.dat").string() + "'")
                            .c_str()),
            0);
  EXPECT_EQ(engine().state.iSysState, sys_state_restored);
  // Copies of this restore never stand in for those of a later one.
  for (const char* name : {"software.hiv", "DR.MAP", "regdb.dat", "Control.Dat"})
    EXPECT_FALSE(std::filesystem::exists(staging() / name)) << name;
  const auto progress = events_of("message");
  EXPECT_NE(std::find(progress.begin(), progress.end(),
                      "-1 Restore: Restoring Boot files and Performance Monitor Configuration\n"),
            progress.end());
}

// A verify request goes to the engine's comparison and stops there: the registry hook stays unused
// and the job state stays 0.
TEST_F(Workstation, VerifyComparesTheControlFileOnly) {
  ASSERT_NO_FATAL_FAILURE(backup());
  testing::reset_engine();
  bool registry_ran = false;
  components().registry_restore = [&](const std::string&, bool, bool) {
    // The comma notes the call and then answers 0, the hook's result for success.
    return registry_ran = true, 0;
  };
  auto t = request(request_verify, "$sys$sysstate://C:\\home\\System\\Control.Dat");
  bundle::set_field(t.tag, plugin_tag);
  EXPECT_EQ(operation(&t), 0);
  EXPECT_EQ(events_of("restore"),
            (std::vector<std::string>{"bndosstate $sys$sysstate://C:\\home\\System\\Control.Dat"}));
  EXPECT_FALSE(registry_ran);
  EXPECT_EQ(engine().state.iSysState, 0);
}

// A stop in the first component must end the backup before the control file is made. Without that
// file a later restore refuses the set, which the second half of the test shows.
TEST_F(Workstation, AStopDuringTheRegistryLeavesNoControlFile) {
  components().registry_backup = [](const std::string&) {
    // The hook raises the stop flag but reports success, so it is the flag and not an error that
    // ends the backup.
    engine().state.StopImmed = 1;
    return 0;
  };
  ASSERT_NO_FATAL_FAILURE(backup());
  EXPECT_FALSE(std::filesystem::exists(staging() / "Control.Dat"));
  EXPECT_TRUE(events_of("store").empty());
  const auto t = trace();
  // The registry's record is still written, but nothing comes after it, not even the closing
  // "</plugin>".
  EXPECT_EQ(t, (std::vector<std::string>{"plugin", "object Registry closed"}));
  EXPECT_EQ(engine().state.iSysState, 0);
  int bytes = 0, files = 0;
  // An answer of 0 means that no totals were recorded, where a finished backup gives 1.
  EXPECT_EQ(GetSysStateSize(bytes, files), 0);

  // A restore of such a set finds no control file: nothing is restored.
  testing::reset_engine();
  auto r = request(request_restore, "$sys$sysstate://C:\\home\\System\\Control.Dat");
  // The request counts as handled although nothing is restored; the failure shows only in the
  // message and in the unchanged state.
  EXPECT_EQ(operation(&r), handled);
  EXPECT_EQ(engine().state.iSysState, 0);
  EXPECT_EQ(events_of("message"),
            (std::vector<std::string>{
                "6 Restore: Could not read control file. Invalid System State data; "
                "System State not restored\n"}));
}

// A staging folder that is not the service's own (a member's link to a root-only folder or to
// a folder of the member's, a folder of another user, one the group may write) is never used:
// no file there is deleted or made, and the backup says why and stores no system state.
TEST_F(Workstation, AStagingFolderNotTheServicesOwnIsNeverUsed) {
  const struct {
    const char* what;
    bool link;
    uid_t owner;  // of the folder the link points to, or of the folder itself
    mode_t mode;
    bool needs_root;
  } cases[] = {{"link to a root-only folder", true, 0, 0700, false},
               {"link to a member's folder", true, 65534, 02770, true},
               {"another user's folder", false, 65534, 0755, true},
               {"a folder the group may write", false, ::geteuid(), 02770, false}};
  for (const auto& c : cases) {
    // Giving a folder to another user takes root, so these cases are left out for anyone else.
    if (c.needs_root && ::geteuid() != 0) continue;
    SCOPED_TRACE(c.what);
    testing::reset_engine();
    // Clears what the case before left. When the name is a link, remove_all deletes the link only.
    std::filesystem::remove_all(staging());
    // Without a link the staging folder itself is the one under test, so the planted file lies
    // directly in it.
    const std::filesystem::path target = c.link ? drive() / "elsewhere" : staging();
    std::filesystem::remove_all(target);
    std::filesystem::create_directory(target);
    std::ofstream(target / "precious.txt") << "kept";
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    if (c.owner != ::geteuid()) {
      ASSERT_EQ(::chown(target.c_str(), c.owner, gid_t(-1)), 0);
    }
    if (c.link) std::filesystem::create_directory_symlink(target, staging());

    ASSERT_NO_FATAL_FAILURE(backup());
    EXPECT_EQ(qr::testing::read_file((target / "precious.txt").string()), "kept");
    // Exactly one entry means that nothing was made beside the planted file, just as the check
    // before shows that it was not deleted or changed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target),
                            std::filesystem::directory_iterator()),
              1);
    // Not even the plug-in's opening record may be written, so the set shows no sign of a system
    // state.
    EXPECT_TRUE(trace().empty());
    EXPECT_EQ(engine().state.iSysState, 0);
    const auto messages = events_of("message");
    // The reason must be given once and name the folder, so that an operator knows which one to
    // look at.
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [&](const std::string& m) {
                              return m.find("System State not backed up: " + staging().string()) !=
                                     std::string::npos;
                            }),
              1)
        << ::testing::PrintToString(messages);
    std::filesystem::remove_all(staging());  // a link goes, not what it names
    std::filesystem::remove_all(target);
  }
}

// A failed registry step is reported and the backup goes on with the next component. The same run
// covers the list of protected files.
TEST_F(Workstation, FailedRegistryAndProtectedFiles) {
  components().registry_backup = [](const std::string&) { return 4; };
  ::mkdir((providers() / "sfc").c_str(), 0700);
  // One listed file exists on the drive and the other doesn't; the lines end in CR LF.
  std::ofstream(providers() / "sfc" / "protected_files.txt")
      << "C:\\home\\windows\\system32\\PERFMON.MSC\r\nC:\\gone.dll\r\n";
  ::setenv("QRWPF", "one", 1);
  ASSERT_NO_FATAL_FAILURE(backup());
  const auto t = trace();
  // Makes sure that index 5, the highest one read below, exists.
  ASSERT_GE(t.size(), 6u);
  // Index 0 is the plug-in record. COM+ directly behind it shows that the failed registry left no
  // object record.
  EXPECT_EQ(t[1], "object COM+ Class Registration Database closed");
  EXPECT_EQ(t[2], "item sysfile://C:\\home\\windows\\system32\\PERFMON.MSC");
  EXPECT_EQ(t[4], "</object>");
  EXPECT_EQ(t[5], "object Windows Protected Files closed");
  const auto messages = events_of("message");
  EXPECT_NE(
      std::find(messages.begin(), messages.end(), "6 Backup: Registry backup failed - Error 4\n"),
      messages.end());
}

// A link inside SysVol is handed over as an item of its own, but the walk doesn't go through it to
// the files behind.
TEST_F(Workstation, SysVolWalkNeverFollowsLinks) {
  write("sysvol/a.txt", "a");
  write("sysvol/b.txt", "b");
  write("sysvol/sub/c.txt", "c");
  write("outside/secret.txt", "s");
  // Points out of the walked folder, so that following it would bring secret.txt into the backup.
  std::filesystem::create_directory_symlink(drive() / "outside", drive() / "sysvol/link");
  set_sysvol("C:\\sysvol");
  ASSERT_NO_FATAL_FAILURE(backup());
  std::vector<std::string> sysvol_items;
  // The second condition also catches the target under its real path, so a followed link would
  // show up whichever way it was named.
  for (const std::string& item : events_of("item"))
    if (item.rfind("sysfile://C:\\sysvol", 0) == 0 || item.find("outside") != std::string::npos)
      sysvol_items.push_back(item);
  // Entries come sorted by name, and a folder stands ahead of its contents. "link" appears once,
  // with nothing beneath it.
  EXPECT_EQ(sysvol_items,
            (std::vector<std::string>{"sysfile://C:\\sysvol\\a.txt", "sysfile://C:\\sysvol\\b.txt",
                                      "sysfile://C:\\sysvol\\link", "sysfile://C:\\sysvol\\sub",
                                      "sysfile://C:\\sysvol\\sub\\c.txt"}));
  const auto t = trace();
  EXPECT_NE(std::find(t.begin(), t.end(), "object SysVol closed"), t.end());
}

}  // namespace
}  // namespace qr::sysstate
