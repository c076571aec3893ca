// Keys saved to files and put back: save with secrets into an owner-only file never written
// over, forced restore, load and unload, replacement at the next start with the new file taken
// at once and the old content kept, and the current user of a thread that took on another
// identity.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/registry/reg_key.h"
#include "platform/registry/saved_keys.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::reg {
namespace {

using qr::testing::read_file;

class SavedKeys : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("QR_REGISTRY_ROOT", root_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("QR_REGISTRY_ROOT"); }

  static key create(std::u16string_view path, hive h = hive::local_machine) {
    key k;
    EXPECT_EQ(key::create(h, path, k), ok);
    return k;
  }
  static uint32_t number(std::u16string_view path, std::u16string_view name,
                         hive h = hive::local_machine) {
    key k;
    uint32_t n = 0;
    if (key::open(h, path, k) != ok || k.query_dword(name, n) != ok) return 0xFFFFFFFF;
    return n;
  }
  std::string file(const std::string& name) const { return root_.path() + "/" + name; }

  qr::testing::temp_folder root_;
};

TEST_F(SavedKeys, SaveTakesSecretsIntoAnOwnerOnlyFileAndNeverOverwrites) {
  key sw = create(u"SOFTWARE\\App");
  ASSERT_EQ(sw.set_value(u"Plain", value::dword(7)), ok);
  ASSERT_EQ(sw.set_secret_value(u"Password", value::text(u"s3cret")), ok);
  key whole = create(u"SOFTWARE");
  ASSERT_EQ(save_key(whole, file("QOR00001")), ok);
  struct stat st {};
  ASSERT_EQ(::stat(file("QOR00001").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(save_key(whole, file("QOR00001")), already_exists);

  // Changed, then put back by force: values, subkeys and secrets as they were saved.
  ASSERT_EQ(sw.set_value(u"Plain", value::dword(9)), ok);
  ASSERT_EQ(sw.delete_value(u"Password"), ok);
  create(u"SOFTWARE\\Later");
  ASSERT_EQ(restore_key(whole, file("QOR00001")), ok);
  EXPECT_EQ(number(u"SOFTWARE\\App", u"Plain"), 7u);
  value secret;
  ASSERT_EQ(sw.query_value(u"Password", secret), ok);
  EXPECT_EQ(secret, value::text(u"s3cret"));
  key later;
  EXPECT_EQ(key::open(hive::local_machine, u"SOFTWARE\\Later", later), file_not_found);
  EXPECT_EQ(read_file(hive_file_path(hive::local_machine)).find("s3cret"), std::string::npos);

  std::ofstream(file("damaged")) << "not a saved key";
  EXPECT_EQ(restore_key(whole, file("damaged")), bad_database);
  EXPECT_EQ(restore_key(whole, file("missing")), file_not_found);
}

TEST_F(SavedKeys, LoadedKeyIsWrittenBackWhenUnloaded) {
  key sys = create(u"SYSTEM\\Select");
  ASSERT_EQ(sys.set_value(u"Current", value::dword(1)), ok);
  ASSERT_EQ(save_key(create(u"SYSTEM"), file("QORSYS.QOR")), ok);
  EXPECT_EQ(load_key(hive::local_machine, u"SYSTEM", file("QORSYS.QOR")), already_exists);
  EXPECT_EQ(load_key(hive::local_machine, u"A\\B", file("QORSYS.QOR")), invalid_parameter);
  ASSERT_EQ(load_key(hive::local_machine, u"QORSYS", file("QORSYS.QOR")), ok);
  EXPECT_EQ(number(u"QORSYS\\Select", u"Current"), 1u);
  key added = create(u"QORSYS\\ControlSet001\\Services\\NTDS\\Restore In Progress");
  ASSERT_EQ(added.set_value(u"Mark", value::dword(5)), ok);
  ASSERT_EQ(flush_key(added), ok);
  ASSERT_EQ(unload_key(hive::local_machine, u"QORSYS"), ok);
  key gone;
  EXPECT_EQ(key::open(hive::local_machine, u"QORSYS", gone), file_not_found);
  EXPECT_EQ(unload_key(hive::local_machine, u"QORSYS"), invalid_parameter);
  // The file holds what the loaded key held when it went.
  ASSERT_EQ(load_key(hive::local_machine, u"Again", file("QORSYS.QOR")), ok);
  EXPECT_EQ(number(u"Again\\ControlSet001\\Services\\NTDS\\Restore In Progress", u"Mark"), 5u);
  ASSERT_EQ(unload_key(hive::local_machine, u"Again"), ok);
}

TEST_F(SavedKeys, ReplacementAppliesAtTheNextStartAndKeepsThePriorContent) {
  key sw = create(u"SOFTWARE");
  ASSERT_EQ(sw.set_value(u"Generation", value::dword(1)), ok);
  ASSERT_EQ(save_key(sw, file("QOR00002")), ok);
  ASSERT_EQ(sw.set_value(u"Generation", value::dword(2)), ok);
  ASSERT_EQ(replace_key(hive::local_machine, u"SOFTWARE", file("QOR00002"), file("BAK00002")), ok);
  // The new file is taken at once: a later change of it or its removal changes nothing.
  ASSERT_EQ(::unlink(file("QOR00002").c_str()), 0);
  // Until the next start the running registry is unchanged.
  EXPECT_EQ(number(u"SOFTWARE", u"Generation"), 2u);
  EXPECT_EQ(apply_pending_replacements(), 0);
  EXPECT_EQ(number(u"SOFTWARE", u"Generation"), 1u);
  // The old file received the content that was replaced.
  ASSERT_EQ(load_key(hive::local_machine, u"Old", file("BAK00002")), ok);
  EXPECT_EQ(number(u"Old", u"Generation"), 2u);
  ASSERT_EQ(unload_key(hive::local_machine, u"Old"), ok);
  // Applied once only.
  ASSERT_EQ(sw.set_value(u"Generation", value::dword(3)), ok);
  EXPECT_EQ(apply_pending_replacements(), 0);
  EXPECT_EQ(number(u"SOFTWARE", u"Generation"), 3u);

  EXPECT_EQ(replace_key(hive::local_machine, u"Hardware", file("BAK00002"), file("x")),
            invalid_handle);
  EXPECT_EQ(replace_key(hive::local_machine, u"SOFTWARE\\Sub", file("BAK00002"), file("x")),
            invalid_parameter);
  EXPECT_EQ(replace_key(hive::users, u"S-1-22-1-0", file("missing"), file("x")), file_not_found);
}

// Replacements are applied as root at the service's start: their old content goes only into
// the hive's folder or the program folder, through no link; one that names another place is
// not applied and writes nothing there.
TEST_F(SavedKeys, AReplacementKeepsItsOldContentOnlyInItsOwnFolders) {
  qr::testing::temp_folder home, elsewhere;
  ::setenv("QR_HOME", home.path().c_str(), 1);
  ASSERT_EQ(::mkdir((home.path() + "/System").c_str(), 0770), 0);
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), (home.path() + "/link").c_str()), 0);
  const struct {
    std::string old_file;
    bool applied;
  } cases[] = {{file("BAK00003"), true},
               {home.path() + "/System/BAK00004", true},
               {home.path() + "/QORSYSM.BAK", true},
               {elsewhere.path() + "/BAK00005", false},
               {home.path() + "/link/BAK00006", false},
               {home.path() + "/System/../../" + elsewhere.path().substr(1) + "/BAK00007", false},
               {file("HKEY_USERS.reg"), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old_file);
    key sw = create(u"SOFTWARE");
    ASSERT_EQ(sw.set_value(u"Generation", value::dword(1)), ok);
    ::unlink(file("QOR00003").c_str());
    ASSERT_EQ(save_key(sw, file("QOR00003")), ok);
    ASSERT_EQ(sw.set_value(u"Generation", value::dword(2)), ok);
    ASSERT_EQ(replace_key(hive::local_machine, u"SOFTWARE", file("QOR00003"), c.old_file), ok);
    EXPECT_EQ(apply_pending_replacements(), c.applied ? 0 : 1);
    EXPECT_EQ(number(u"SOFTWARE", u"Generation"), c.applied ? 1u : 2u);
    struct stat st {};
    EXPECT_EQ(::lstat(c.old_file.c_str(), &st) == 0, c.applied);
  }
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
  ::unsetenv("QR_HOME");
}

TEST_F(SavedKeys, CurrentUserIsTheCallingThreadsUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to take on another identity";
  ASSERT_EQ(create(u"Software\\Mine", hive::current_user).set_value(u"Who", value::dword(0)), ok);
  ::chmod(root_.path().c_str(), 0777);
  std::string seen_path;
  bool own_key_seen = true;
  std::thread job([&] {
    // Only this thread becomes nobody, as a job thread takes on its user.
    if (::syscall(SYS_setresuid, -1, 65534, -1) != 0) return;
    seen_path = hive_file_path(hive::current_user);
    key k;
    own_key_seen = key::open(hive::current_user, u"Software\\Mine", k) == ok;
    ::syscall(SYS_setresuid, -1, 0, -1);
  });
  job.join();
  EXPECT_EQ(seen_path, root_.path() + "/users/65534/HKEY_CURRENT_USER.reg");
  EXPECT_FALSE(own_key_seen);
  EXPECT_EQ(hive_file_path(hive::current_user), root_.path() + "/HKEY_CURRENT_USER.reg");
}

}  // namespace
}  // namespace qr::reg
