// Changes gathered in a batch: seen at once by the thread that made them, stored in one write
// of each file, with what another writer stored meanwhile kept, secrets still owner-only, and
// a value moved between the hive and its secrets never lost to a writer killed half-way. And
// the copies they are made on: a copy of a hive shares its keys until it changes one.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/hive_store.h"
#include "platform/registry/key_tree.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/tests/temp_folder.h"
#include "platform/registry/write_batch.h"

namespace qr::reg {
namespace {

using qr::testing::read_file;

class WriteBatch : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("QR_REGISTRY_ROOT", root_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("QR_REGISTRY_ROOT"); }

  key create(std::u16string_view path) {
    key k;
    EXPECT_EQ(key::create(hive::current_user, path, k), ok);
    return k;
  }
  // The hive file's identity: a new one for each write (a new file renamed over the old).
  static ino_t hive_inode() {
    struct stat st {};
    return ::stat(hive_file_path(hive::current_user).c_str(), &st) == 0 ? st.st_ino : 0;
  }
  static std::u16string text_of(const key& k, std::u16string_view name) {
    std::u16string text;
    return k.query_text(name, text) == ok ? text : u"(none)";
  }

  qr::testing::temp_folder root_;
};

TEST_F(WriteBatch, ChangesAreSeenByTheirThreadAndStoredInOneWrite) {
  key settings = create(u"SOFTWARE\\Program\\Settings");
  ASSERT_EQ(settings.set_value(u"Kept", value::text(u"as it was")), ok);
  const std::string before = read_file(hive_file_path(hive::current_user));
  const ino_t first = hive_inode();
  {
    write_batch batch(hive::current_user);
    for (int i = 0; i < 50; ++i)
      ASSERT_EQ(settings.set_value(u"Value" + std::u16string(1, char16_t(u'A' + i % 26)) +
                                       std::u16string(1, char16_t(u'a' + i / 26)),
                                   value::dword(uint32_t(i))),
                ok);
    key made;
    bool created = false;
    ASSERT_EQ(settings.create_subkey(u"Window", made, &created), ok);
    EXPECT_TRUE(created);
    ASSERT_EQ(made.set_value(u"Left", value::dword(7)), ok);
    ASSERT_EQ(settings.delete_value(u"Kept"), ok);
    // This thread sees the changes at once ...
    uint32_t number = 0;
    EXPECT_EQ(made.query_dword(u"Left", number), ok);
    EXPECT_EQ(number, 7u);
    EXPECT_EQ(text_of(settings, u"Kept"), u"(none)");
    EXPECT_EQ(settings.delete_value(u"Kept"), file_not_found);
    // ... another thread and the file not yet.
    std::u16string seen;
    std::thread([&] { seen = text_of(settings, u"Kept"); }).join();
    EXPECT_EQ(seen, u"as it was");
    EXPECT_EQ(read_file(hive_file_path(hive::current_user)), before);
    EXPECT_EQ(hive_inode(), first);
  }
  // One write for all of them.
  EXPECT_NE(hive_inode(), first);
  const std::string after = read_file(hive_file_path(hive::current_user));
  EXPECT_NE(after.find("\"ValueXb\"=dword:00000031"), std::string::npos) << after;
  EXPECT_NE(after.find("[SOFTWARE\\Program\\Settings\\Window]"), std::string::npos) << after;
  EXPECT_EQ(after.find("Kept"), std::string::npos) << after;
}

TEST_F(WriteBatch, NothingChangedWritesNothing) {
  key settings = create(u"SOFTWARE\\Program\\Settings");
  ASSERT_EQ(settings.set_value(u"Same", value::dword(1)), ok);
  ASSERT_EQ(settings.set_secret_value(u"Password", value::text(u"pw")), ok);
  const ino_t first = hive_inode();
  const std::string secrets = read_file(secrets_file_path(hive::current_user));
  {
    write_batch batch(hive::current_user);
    ASSERT_EQ(settings.set_value(u"Same", value::dword(1)), ok);
    ASSERT_EQ(settings.set_secret_value(u"Password", value::text(u"pw")), ok);
  }
  EXPECT_EQ(hive_inode(), first);
  EXPECT_EQ(read_file(secrets_file_path(hive::current_user)), secrets);
}

// Another writer (a thread without a batch here; another process alike) stores a value while
// the batch is open: the batch's changes are made again on the hive as it then is, and that
// value stays.
TEST_F(WriteBatch, WhatAnotherWriterStoredMeanwhileIsKept) {
  key settings = create(u"SOFTWARE\\Program\\Settings");
  write_batch batch(hive::current_user);
  ASSERT_EQ(settings.set_value(u"Mine", value::text(u"batch")), ok);
  bool done = false;
  std::thread([&] {
    key theirs;
    done = key::create(hive::current_user, u"SOFTWARE\\Other", theirs) == ok &&
           theirs.set_value(u"Theirs", value::text(u"another writer")) == ok;
  }).join();
  ASSERT_TRUE(done);
  ASSERT_EQ(batch.commit(), ok);
  EXPECT_EQ(text_of(settings, u"Mine"), u"batch");
  key theirs = create(u"SOFTWARE\\Other");
  EXPECT_EQ(text_of(theirs, u"Theirs"), u"another writer");
}

TEST_F(WriteBatch, SecretsStayInTheirOwnerOnlyFile) {
  key mail = create(u"SOFTWARE\\Program\\Mail");
  {
    write_batch batch(hive::current_user);
    ASSERT_EQ(mail.set_value(u"Server", value::text(u"smtp.example.test")), ok);
    ASSERT_EQ(mail.set_secret_value(u"Password", value::text(u"s3cret")), ok);
    EXPECT_EQ(text_of(mail, u"Password"), u"s3cret");
  }
  EXPECT_EQ(read_file(hive_file_path(hive::current_user)).find("s3cret"), std::string::npos);
  EXPECT_NE(read_file(secrets_file_path(hive::current_user)).find("s3cret"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(secrets_file_path(hive::current_user).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(text_of(mail, u"Password"), u"s3cret");
}

// Values moved both ways in one batch: each is stored where it arrives before it goes where it
// was, whichever of the writes a killed writer did not finish.
TEST_F(WriteBatch, ValuesMovedBothWaysSurviveAWriterKilledAtAnyWrite) {
  for (int killed_at = 1; killed_at <= 4; ++killed_at) {
    SCOPED_TRACE(killed_at);
    key k = create(u"SOFTWARE\\Moved" + std::u16string(1, char16_t(u'0' + killed_at)));
    ASSERT_EQ(k.set_value(u"ToSecret", value::text(u"plain before")), ok);
    ASSERT_EQ(k.set_secret_value(u"ToPlain", value::text(u"secret before")), ok);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      static int kill_at = 0;
      kill_at = killed_at;
      testing::set_mid_write_hook([] {
        static int writes = 0;
        if (++writes == kill_at) ::raise(SIGKILL);
      });
      write_batch batch(hive::current_user);
      k.set_secret_value(u"ToSecret", value::text(u"secret after"));
      k.set_value(u"ToPlain", value::text(u"plain after"));
      const bool stored = batch.commit() == ok;
      ::_exit(stored ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Either way each value is found, as it was before or as it is after.
    const std::u16string to_secret = text_of(k, u"ToSecret");
    const std::u16string to_plain = text_of(k, u"ToPlain");
    EXPECT_TRUE(to_secret == u"plain before" || to_secret == u"secret after");
    EXPECT_TRUE(to_plain == u"secret before" || to_plain == u"plain after");
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(to_secret, u"secret after");
      EXPECT_EQ(to_plain, u"plain after");
    }
  }
}

// A copy of a tree shares its subkeys until it changes one: the change copies the keys on its
// path, and the tree it was copied from stays as it was.
TEST(KeyTree, ACopySharesItsSubkeysUntilItChangesOne) {
  key_node original;
  std::vector<std::u16string> path{u"SOFTWARE", u"Program", u"Settings"};
  key_node* at = &original;
  for (const auto& step : path) at = &at->child_or_add(step);
  at->set_value(u"Value", value::dword(1));
  original.child_or_add(u"Other").set_value(u"Kept", value::dword(2));

  key_node copy(original);
  const key_node& shared = *static_cast<const key_node&>(copy).find(path);
  EXPECT_EQ(&shared, static_cast<const key_node&>(original).find(path));
  copy.find(path)->set_value(u"Value", value::dword(9));

  uint32_t number = 0;
  ASSERT_TRUE(static_cast<const key_node&>(original).find(path)->find_value(u"Value")->as_dword(number));
  EXPECT_EQ(number, 1u);
  ASSERT_TRUE(static_cast<const key_node&>(copy).find(path)->find_value(u"Value")->as_dword(number));
  EXPECT_EQ(number, 9u);
  // The key off the path is still one for both.
  EXPECT_EQ(static_cast<const key_node&>(copy).child(u"Other"),
            static_cast<const key_node&>(original).child(u"Other"));
}

}  // namespace
}  // namespace qr::reg
