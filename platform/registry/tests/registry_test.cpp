/*
 * Exercises the registry from its text format up to its files on disk. The HiveFormat tests work
 * in memory: a tree of key_node is written as text, read back and compared, or bad text is
 * refused. The Registry tests point QR_REGISTRY_ROOT at a temporary folder, act through key
 * handles, then check both the results and the bytes and modes of the hive file and its secrets
 * side file. Several fork a child that writes, is killed in the middle of a write or gives up its
 * rights, while the parent judges what is left through the same files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/registry/hive_format.h"
#include "platform/registry/hive_store.h"
#include "platform/registry/reg_key.h"
#include "platform/fs/tests/pipe_release.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::reg {
namespace {

using qr::testing::read_file;

// GoogleTest builds a new fixture for each test, so each one starts with its own folder. SetUp
// runs after root_ is constructed and TearDown before it is destroyed, so the variable names the
// folder only while root_ lives.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("QR_REGISTRY_ROOT", root_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("QR_REGISTRY_ROOT"); }

  // Uses EXPECT, not ASSERT, because a fatal assertion cannot stand in a function that returns a
  // value. On failure the test goes on with whatever state k was left in.
  key create(std::u16string_view path, hive h = hive::local_machine) {
    key k;
    EXPECT_EQ(key::create(h, path, k), ok);
    return k;
  }

  qr::testing::temp_folder root_;
};

TEST(HiveFormat, EveryKindOfValueAndNameSurvivesTextRoundTrip) {
  key_node root;
  key_node& k = root.child_or_add(u"SOFTWARE").child_or_add(u"Odd [name] %20 \"q\"");
  const uint8_t bytes[] = {0x0A, 0xFF, 0x00};
  // Half of a surrogate pair on its own is not valid UTF-16 and has no UTF-8 form, so the text
  // format has to carry it as an escape rather than convert it.
  const std::u16string lone_surrogate(1, char16_t(0xD800));
  k.set_value(u"", value::text(u"default"));
  k.set_value(u"sz", value::text(u"C:\\tmp\\R\u00e9sum\u00e9 \U0001F600 %TEMP% \"x\"\n"));
  k.set_value(u"expand", value::text(u"%SystemRoot%\\x", type_expand_sz));
  k.set_value(u"dword", value::dword(0xDEADBEEF));
  k.set_value(u"binary", value::binary(bytes, sizeof bytes));
  k.set_value(u"empty binary", value::binary(bytes, 0));
  // Built from raw bytes because the point is a string of one character, 0x0041, with no
  // terminator. The round trip must not add one.
  k.set_value(u"sz without NUL", value{type_sz, {0x41, 0x00}});
  // Little-endian 16-bit units: 'a', 0, 'b', 0, 0. That is two strings, each with its terminator,
  // then the zero that ends the list.
  k.set_value(u"multi", value{type_multi_sz, {0x61, 0, 0, 0, 0x62, 0, 0, 0, 0, 0}});
  k.set_value(u"odd name " + lone_surrogate + u"\t", value::text(lone_surrogate));
  root.child_or_add(u"empty key");

  const std::string text = write_hive_text(root);
  key_node back;
  ASSERT_TRUE(read_hive_text(text, back));
  // Writing the tree that was read must give the same bytes, so repeated load and store cycles
  // cannot drift.
  EXPECT_EQ(write_hive_text(back), text);
  // Looked up in other letter case than it was added with, so the find also shows that case is
  // ignored in trees read from text.
  const key_node* k2 = back.find({u"software", u"ODD [NAME] %20 \"Q\""});
  ASSERT_NE(k2, nullptr);
  ASSERT_EQ(k2->value_count(), k.value_count());
  // Compared by index, so the order of the values has to survive as well as their names, types and
  // bytes.
  for (size_t i = 0; i < k.value_count(); ++i) {
    EXPECT_EQ(k2->value_at(i).first, k.value_at(i).first);
    EXPECT_EQ(k2->value_at(i).second, k.value_at(i).second);
  }
  // A key with no values has only its header line to keep it in the text.
  EXPECT_NE(back.find({u"empty key"}), nullptr);
  // The accented letter, the emoji, the tab and the lone surrogate must all come out as printable
  // ASCII. The loop variable is unsigned so that bytes from 0x80 up compare as large numbers, not
  // negative ones.
  for (unsigned char c : text) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
}

TEST(HiveFormat, RefusesDamagedText) {
  const std::string h = std::string(hive_format_line) + "\n";
  const std::string damaged[] = {
      "garbage\n",
      "; Quorkeeper registry hive 2\n[A]\n",
      "[A]\n",                                      // no format line
      h + "\"v\"=sz:\"x\"\n",                     // a value before any key
      h + "[A]\n\"v\"=sz:\"x\n",                   // unterminated text
      h + "[A]\n\"v\"=dword:1234\n",               // short number
      h + "[A]\n\"v\"=dword:12345678x\n",
      h + "[A]\n\"v\"=hex(3):0a,f\n",              // half a byte
      h + "[A]\n\"v\"=hex(3):0a;ff\n",
      h + "[A]\n\"v\"=qword:1\n",                  // unknown type word
      h + "[A]\n\"v\"=sz:\"%00zz\"\n",             // broken escape
      h + "[A]\n\"v\"=sz:\"\xC3\xA9\"\n",          // raw non-ASCII bytes
      h + "[A\n",
      h + "[A]\n\"v\"=sz:\"x\"",                   // cut before the line end
  };
  // Each text gets a new root, so nothing that a refused text left in the tree can reach the next
  // case.
  for (const std::string& text : damaged) {
    key_node root;
    EXPECT_FALSE(read_hive_text(text, root)) << text;
  }
  key_node root;
  // Wholly empty text reads as an empty hive, although text with content but no format line is
  // refused above.
  EXPECT_TRUE(read_hive_text("", root));
  // Blank lines, notes and the header of the root itself, [], are accepted. [A\B] has no earlier
  // [A] line, so reading it has to make the parent too.
  EXPECT_TRUE(read_hive_text(h + "\n; note\n[]\n[A\\B]\n", root));
  EXPECT_NE(root.find({u"A", u"B"}), nullptr);
}

// A hive an editor saved with a byte-order mark or CR LF line ends is the same hive.
TEST(HiveFormat, ReadsTextAnEditorSavedWithAMarkOrCarriageReturns) {
  key_node root;
  root.child_or_add(u"SOFTWARE").child_or_add(u"Quorlith").set_value(u"File1",
                                                                        value::text(u"/a b"));
  const std::string text = write_hive_text(root);
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // Three variants: the UTF-8 mark EF BB BF alone, CR LF ends alone, and both together.
  for (const std::string& edited : {"\xEF\xBB\xBF" + text, crlf, "\xEF\xBB\xBF" + crlf}) {
    key_node back;
    ASSERT_TRUE(read_hive_text(edited, back)) << edited;
    // Writing back gives the plain form, so neither the mark nor the carriage returns end up in a
    // name or value.
    EXPECT_EQ(write_hive_text(back), text);
  }
}

TEST_F(Registry, CreatesOpensAndReportsMissingKeys) {
  bool created = false;
  key k;
  ASSERT_EQ(key::create(hive::local_machine, u"SOFTWARE\\Quorlith\\Quorkeeper", k, &created), ok);
  EXPECT_TRUE(created);
  // Other case and a trailing backslash name the same key. created still holds true from the first
  // call, so this also shows that create clears it when the key already exists.
  ASSERT_EQ(key::create(hive::local_machine, u"software\\QUORLITH\\quorkeeper\\", k, &created), ok);
  EXPECT_FALSE(created);

  key opened;
  EXPECT_EQ(key::open(hive::local_machine, u"SOFTWARE\\Quorlith", opened), ok);
  // opened holds a good key from the line before; a failed open must leave it closed, not still
  // pointing at the earlier key.
  EXPECT_EQ(key::open(hive::local_machine, u"SOFTWARE\\Nobody", opened), file_not_found);
  EXPECT_FALSE(opened.is_open());
  EXPECT_EQ(key::open(hive::current_user, u"SOFTWARE\\Quorlith", opened), file_not_found);
  // One name of 256 characters is refused as a bad argument, before the question of whether such a
  // key exists.
  EXPECT_EQ(key::open(hive::local_machine, std::u16string(256, u'k'), opened), invalid_parameter);

  key unopened;
  value v;
  EXPECT_EQ(unopened.query_value(u"x", v), invalid_handle);
}

TEST_F(Registry, ValuesAreTypedAndNamesIgnoreCase) {
  key k = create(u"SOFTWARE\\Quorlith\\Quorkeeper");
  ASSERT_EQ(k.set_value(u"Version", value::text(u"0.1")), ok);
  ASSERT_EQ(k.set_value(u"Count", value::dword(10)), ok);
  ASSERT_EQ(k.set_value(u"", value::text(u"%TEMP%", type_expand_sz)), ok);

  std::u16string text;
  uint32_t number = 0;
  EXPECT_EQ(k.query_text(u"VERSION", text), ok);
  EXPECT_EQ(text, u"0.1");
  EXPECT_EQ(k.query_dword(u"count", number), ok);
  EXPECT_EQ(number, 10u);
  // A value of another type gives the same result as a missing one, so callers of the typed
  // queries cannot tell the two apart.
  EXPECT_EQ(k.query_dword(u"Version", number), file_not_found);  // wrong type
  value v;
  // The empty name is a real value with its own type, stored and found like the others.
  ASSERT_EQ(k.query_value(u"", v), ok);
  EXPECT_EQ(v.type, uint32_t(type_expand_sz));
  EXPECT_EQ(k.query_value(u"Missing", v), file_not_found);

  ASSERT_EQ(k.set_value(u"COUNT", value::dword(11)), ok);  // replaces, keeps its place
  std::u16string name;
  // The order is Version 0, Count 1, the empty name 2. Setting COUNT must find Count, replace its
  // data at index 1 and keep the spelling it was first given.
  ASSERT_EQ(k.enum_value(1, name, &v), ok);
  EXPECT_EQ(name, u"Count");
  EXPECT_EQ(v, value::dword(11));
  // Three values take indexes 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(k.enum_value(3, name), no_more_items);

  EXPECT_EQ(k.delete_value(u"count"), ok);
  EXPECT_EQ(k.delete_value(u"count"), file_not_found);
  // Started at 9 so that the results below can only come from query_info. Three values less the
  // deleted Count leave 2.
  uint32_t subkeys = 9, values = 9;
  ASSERT_EQ(k.query_info(subkeys, values), ok);
  EXPECT_EQ(subkeys, 0u);
  EXPECT_EQ(values, 2u);
}

TEST_F(Registry, SubkeysEnumerateSortedAndDeleteWithRules) {
  key parent = create(u"SOFTWARE\\Q");
  // The path gamma\deeper makes both levels in one call, which gives gamma the child that the
  // delete rules below depend on.
  for (const char16_t* name : {u"beta", u"Alpha", u"gamma\\deeper", u"ALPHA2"}) {
    key child;
    ASSERT_EQ(parent.create_subkey(name, child), ok);
  }
  std::vector<std::u16string> names;
  std::u16string name;
  for (uint32_t i = 0; parent.enum_subkey(i, name) == ok; ++i) names.push_back(name);
  // The order ignores case: by plain character codes ALPHA2 would come before Alpha. Only direct
  // subkeys are listed, so deeper is absent.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"ALPHA2", u"beta", u"gamma"}));

  key gamma;
  // This handle is kept open across the deletion of its key to see what it reports afterwards.
  ASSERT_EQ(parent.open_subkey(u"GAMMA", gamma), ok);
  // delete_subkey removes only a key without subkeys; delete_tree below is the call that takes the
  // children too.
  EXPECT_EQ(parent.delete_subkey(u"gamma"), key_has_children);
  EXPECT_EQ(parent.delete_subkey(u"beta"), ok);
  EXPECT_EQ(parent.delete_subkey(u"beta"), file_not_found);
  EXPECT_EQ(parent.delete_tree(u"gamma"), ok);
  // A handle to a deleted key must fail, not quietly make the key again by writing to it.
  EXPECT_EQ(gamma.set_value(u"x", value::dword(1)), key_deleted);
  uint32_t subkeys = 0, values = 0;
  EXPECT_EQ(gamma.query_info(subkeys, values), key_deleted);
}

TEST_F(Registry, HivesAreSeparateFilesWithOwnerOnlyUserHive) {
  create(u"SOFTWARE\\A", hive::local_machine).set_value(u"v", value::dword(1));
  create(u"SOFTWARE\\B", hive::current_user).set_value(u"v", value::dword(2));
  struct stat st {};
  ASSERT_EQ(::stat(hive_file_path(hive::current_user).c_str(), &st), 0);
  // The mask 0777 drops the file type bits and leaves the permissions. The user hive is for its
  // owner only, while the machine hive is readable by everyone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(hive_file_path(hive::local_machine).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(hive_file_path(hive::local_machine), root_.path() + "/HKEY_LOCAL_MACHINE.reg");
  const std::string machine = read_file(hive_file_path(hive::local_machine));
  // Pins the exact text on disk: the full path in the header, and a dword as eight hexadecimal
  // digits.
  EXPECT_NE(machine.find("[SOFTWARE\\A]\n\"v\"=dword:00000001\n"), std::string::npos) << machine;
  EXPECT_EQ(machine.find("SOFTWARE\\B"), std::string::npos);
}

TEST_F(Registry, SecretsLiveOnlyInAnOwnerOnlySideFile) {
  key k = create(u"SOFTWARE\\Quorlith\\Mail");
  const std::string secrets_path = secrets_file_path(hive::local_machine);
  // Stored plain first, so that setting the secret has to move the value out of the hive file and
  // not just add a copy elsewhere.
  ASSERT_EQ(k.set_value(u"Password", value::text(u"plain-before")), ok);
  ASSERT_EQ(k.set_secret_value(u"Password", value::text(u"hunter2-secret")), ok);
  ASSERT_EQ(k.set_value(u"Server", value::text(u"mail.example")), ok);  // a later plain write

  struct stat st {};
  ASSERT_EQ(::stat(secrets_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(secrets_path, root_.path() + "/HKEY_LOCAL_MACHINE.secrets.reg");
  const std::string hive_text = read_file(hive_file_path(hive::local_machine));
  EXPECT_EQ(hive_text.find("hunter2"), std::string::npos) << hive_text;
  // Not even the name of a secret value may show in the hive file, which other users can read.
  EXPECT_EQ(hive_text.find("Password"), std::string::npos) << hive_text;
  EXPECT_NE(hive_text.find("mail.example"), std::string::npos);
  EXPECT_NE(read_file(secrets_path).find("hunter2-secret"), std::string::npos);

  // Seen like any other value, after the plain ones.
  std::u16string text;
  ASSERT_EQ(k.query_text(u"password", text), ok);
  EXPECT_EQ(text, u"hunter2-secret");
  std::u16string name;
  value v;
  // Password was set first, yet it is listed at index 1 behind Server: plain values come first,
  // whatever the order of the calls.
  ASSERT_EQ(k.enum_value(1, name, &v), ok);
  EXPECT_EQ(name, u"Password");
  EXPECT_EQ(v, value::text(u"hunter2-secret"));
  EXPECT_EQ(k.enum_value(2, name), no_more_items);
  uint32_t subkeys = 9, values = 9;
  ASSERT_EQ(k.query_info(subkeys, values), ok);
  EXPECT_EQ(values, 2u);

  // Written again as a plain value, it leaves the side file; deleted, it is gone from both.
  ASSERT_EQ(k.set_secret_value(u"Key", value::dword(7)), ok);
  ASSERT_EQ(k.set_value(u"Key", value::dword(8)), ok);
  EXPECT_EQ(read_file(secrets_path).find("Key"), std::string::npos);
  EXPECT_EQ(k.delete_value(u"Password"), ok);
  EXPECT_EQ(k.query_value(u"Password", v), file_not_found);
  EXPECT_EQ(k.delete_value(u"Password"), file_not_found);
  EXPECT_EQ(read_file(secrets_path).find("hunter2"), std::string::npos);
  EXPECT_EQ(read_file(hive_file_path(hive::local_machine)).find("hunter2"), std::string::npos);
  // The side file has changed several times since its mode was first checked, so the mode is
  // checked again.
  ASSERT_EQ(::stat(secrets_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Registry, AStrayWideOpenTempFileIsNeverReusedForSecrets) {
  key k = create(u"SOFTWARE\\Q");
  const std::string stray = secrets_file_path(hive::local_machine) + ".new";
  { std::ofstream(stray) << "left by a killed writer"; }
  ASSERT_EQ(::chmod(stray.c_str(), 0644), 0);
  // An open stream stays tied to the file it opened, even when the name is later removed or given
  // to another file. If the secret were written into the stray file itself, this reader would see
  // it.
  std::ifstream held(stray);  // a reader that opened it while it was readable
  // With no mask in force, the 0600 checked below has to come from the store itself. The mask
  // belongs to the whole process, so it is put back before the ASSERT, which could leave the test
  // early.
  const mode_t old_mask = ::umask(0);
  const result stored = k.set_secret_value(u"Password", value::text(u"hunter2"));
  ::umask(old_mask);
  ASSERT_EQ(stored, ok);
  std::stringstream seen;
  seen << held.rdbuf();
  EXPECT_EQ(seen.str().find("hunter2"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(secrets_file_path(hive::local_machine).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A writer killed between the hive file and its secrets never loses the value it moved.
TEST_F(Registry, ValueMovedBetweenFilesSurvivesAWriterKilledBetweenThem) {
  // In both cases the reader finds the plain copy: the old one when a plain value was becoming
  // secret, the new one when a secret was becoming plain.
  struct Case {
    bool secret_before;
    bool secret_after;
    const char16_t* seen;  // what a reader finds afterwards
  };
  const Case cases[] = {
      {false, true, u"before"},  // the plain value stays until the secret is stored
      {true, false, u"after"},   // the plain value is stored before the secret goes
  };
  for (const Case& c : cases) {
    key k = create(u"SOFTWARE\\Moved");
    const value before = value::text(u"before"), after = value::text(u"after");
    ASSERT_EQ(c.secret_before ? k.set_secret_value(u"P", before) : k.set_value(u"P", before), ok);
    // The kill has to hit a separate process so that the test survives it. The hook is set in the
    // child's own copy of memory, so the parent's later writes run without it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      testing::set_mid_write_hook([] {
        // The parent never runs the hook, so each forked child starts counting from 0: its first
        // write completes and its second is cut off.
        static int writes = 0;
        if (++writes == 2) ::raise(SIGKILL);  // in the second of the two files
      });
      c.secret_after ? k.set_secret_value(u"P", after) : k.set_value(u"P", after);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Shows that the hook really fired. A child that finished its write would leave through
    // _exit(0) and fail here, instead of passing without testing anything.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    std::u16string text;
    EXPECT_EQ(k.query_text(u"P", text), ok);
    EXPECT_EQ(text, c.seen);
    // If a copy were left in either file, the query after this would find it. Deleting also clears
    // P for the next case.
    EXPECT_EQ(k.delete_value(u"P"), ok);  // and both copies go together
    value v;
    EXPECT_EQ(k.query_value(u"P", v), file_not_found);
  }
}

TEST_F(Registry, SecretsGoWithTheirKeyAndStayHiddenFromOtherUsers) {
  key parent = create(u"SOFTWARE\\Q");
  key child = create(u"SOFTWARE\\Q\\Child");
  ASSERT_EQ(child.set_secret_value(u"Token", value::text(u"t0ken")), ok);
  ASSERT_EQ(parent.delete_tree(u"Child"), ok);
  // The side file must lose the whole deleted key, its header included, not just the value.
  EXPECT_EQ(read_file(secrets_file_path(hive::local_machine)).find("Child"), std::string::npos);
  child = create(u"SOFTWARE\\Q\\Child");  // made again: its old secret does not come back
  value v;
  EXPECT_EQ(child.query_value(u"Token", v), file_not_found);

  // A user who may not read the side file still reads the plain values, and sees no secret.
  ASSERT_EQ(child.set_secret_value(u"Token", value::text(u"t0ken")), ok);
  ASSERT_EQ(child.set_value(u"Plain", value::dword(1)), ok);
  const pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    if (::geteuid() == 0) {  // root reads any file: become nobody, who may read the hive only
      // The folder has to be opened up first, because after the change of user this process no
      // longer owns it. All three user ids are set, so root's rights do not linger in the saved
      // one.
      if (::chmod(root_.path().c_str(), 0755) != 0 || ::setresuid(65534, 65534, 65534) != 0)
        ::_exit(2);
    } else if (::chmod(secrets_file_path(hive::local_machine).c_str(), 0) != 0) {
      ::_exit(2);
    }
    uint32_t subkeys = 0, values = 0, number = 0;
    value secret;
    // The secret has to look absent rather than forbidden: the query says file_not_found and the
    // count is 1, not 2. The exit code is 1 when this fails and 2 when the preparation failed.
    const bool fine = child.query_dword(u"Plain", number) == ok && number == 1 &&
                      child.query_value(u"Token", secret) == file_not_found &&
                      child.query_info(subkeys, values) == ok && values == 1;
    ::_exit(fine ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(Registry, WrittenByOneProcessReadByAnother) {
  key k = create(u"SOFTWARE\\Shared");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child writes through the handle it inherited. It leaves by _exit so that it does not run
    // the test program's own exit handling a second time.
    const bool done = k.set_value(u"From", value::text(u"child")) == ok;
    ::_exit(done ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::u16string text;
  // This handle was opened before the child wrote, so the query must pick up the current file and
  // not content remembered from earlier.
  EXPECT_EQ(k.query_text(u"From", text), ok);
  EXPECT_EQ(text, u"child");
}

TEST_F(Registry, WriterKilledMidWriteLeavesPreviousContent) {
  key k = create(u"SOFTWARE\\Torn");
  ASSERT_EQ(k.set_value(u"Kept", value::text(u"before")), ok);
  // The whole file is kept for a byte-for-byte comparison, which would show even a change that
  // still reads as a good hive.
  const std::string before = read_file(hive_file_path(hive::local_machine));

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    testing::set_mid_write_hook([] { ::raise(SIGKILL); });
    // The value is long, so its text is far larger than the old file and a partly replaced hive
    // could not pass for the old one.
    k.set_value(u"Kept", value::text(std::u16string(100000, u'x')));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  EXPECT_EQ(read_file(hive_file_path(hive::local_machine)), before);
  std::u16string text;
  EXPECT_EQ(k.query_text(u"Kept", text), ok);
  EXPECT_EQ(text, u"before");
  // The dead writer's lock went with it; the next writer goes ahead.
  EXPECT_EQ(k.set_value(u"Kept", value::text(u"after")), ok);
  EXPECT_EQ(k.query_text(u"Kept", text), ok);
  EXPECT_EQ(text, u"after");
}

TEST_F(Registry, DamagedHiveIsReportedAndNeverOverwritten) {
  const std::string path = hive_file_path(hive::local_machine);
  { std::ofstream(path) << "not a hive\n"; }
  key k;
  // Without the format line the whole file is refused. This differs from bad lines below a good
  // format line, where the rest stays readable.
  EXPECT_EQ(key::open(hive::local_machine, u"SOFTWARE", k), bad_database);
  EXPECT_EQ(key::create(hive::local_machine, u"SOFTWARE", k), bad_database);
  // create failed as well, and must not have put a new hive in place of the one it could not read.
  EXPECT_EQ(read_file(path), "not a hive\n");
}

// A pipe where a hive file or a text file beside it should be would hold every reader of the
// settings until someone wrote to it: each read says at once that it cannot be opened.
TEST_F(Registry, PipeInPlaceOfAFileIsRefusedAtOnce) {
  const std::string user_hive = hive_file_path(hive::current_user);
  const std::string text_file = hive_folder(hive::local_machine) + "/pending.reg";
  std::filesystem::create_directories(hive_folder(hive::current_user));
  std::filesystem::create_directories(hive_folder(hive::local_machine));
  // Pairs a path with a call that reads it. The user hive is tried twice, through key::open and
  // through mend_hive, and the text file through read_text_file.
  struct reader {
    std::string pipe;
    std::function<result()> read;
  } readers[] = {
      {user_hive, [] { key k; return key::open(hive::current_user, u"Software", k); }},
      {user_hive, [] { hive_mend mend; return mend_hive(hive::current_user, mend); }},
      {text_file, [&] { std::string text; return read_text_file(text_file, text); }},
  };
  for (const reader& r : readers) {
    SCOPED_TRACE(r.pipe);
    ::unlink(r.pipe.c_str());
    // mkfifo fails when the name exists, and the second case uses the same path as the first,
    // hence the unlink just before.
    ASSERT_EQ(::mkfifo(r.pipe.c_str(), 0600), 0);
    bool waited = false;
    // A plain open of a pipe for reading blocks until a writer opens it. The read runs under
    // read_bounded so that such a wait is reported through waited.
    EXPECT_EQ(qr::testing::read_bounded(r.pipe, r.read, waited), cant_open);
    EXPECT_FALSE(waited) << "the read waited on the pipe";
  }
}

// A hive file with lines that cannot be read (a value, a key header, a last line cut short)
// loses those lines only: every other key stays reachable, a change is stored, and the file
// as it was is kept whole beside the hive before the first change replaces it.
TEST_F(Registry, BadLinesAreSetAsideAndLaterChangesAreKept) {
  const std::string path = hive_file_path(hive::current_user);
  const std::string damaged = std::string(hive_format_line) +
                              "\n[SOFTWARE\\Before]\n\"A\"=dword:00000001\n\"Broken\"=dword:zz\n"
                              "[SOFTWARE\\Bad%zz]\n\"Lost\"=dword:00000002\n"
                              "[SOFTWARE\\After]\n\"B\"=sz:\"kept\"\n\"Cut\"=sz:\"sho";
  ::mkdir(root_.path().c_str(), 0700);
  { std::ofstream(path, std::ios::binary) << damaged; }

  key after;
  ASSERT_EQ(key::open(hive::current_user, u"SOFTWARE\\After", after), ok);
  std::u16string text;
  EXPECT_EQ(after.query_text(u"B", text), ok);
  EXPECT_EQ(text, u"kept");
  key before;
  ASSERT_EQ(key::open(hive::current_user, u"SOFTWARE\\Before", before), ok);
  uint32_t number = 0;
  EXPECT_EQ(before.query_dword(u"A", number), ok);
  EXPECT_EQ(number, 1u);
  // Lost stands under a header that cannot be read. It must not fall to Before, the last good key
  // above it.
  EXPECT_NE(before.query_dword(u"Lost", number), ok) << "a bad header's values go with it";
  EXPECT_EQ(read_file(path), damaged) << "reading changes nothing";

  // The first change keeps the old file whole beside the hive and stores the rest with it.
  ASSERT_EQ(after.set_value(u"Later", value::dword(7)), ok);
  // The copy must match the old bytes exactly, since the lines left out of the new hive survive
  // only there.
  EXPECT_EQ(read_file(path + ".damaged"), damaged);
  key_node whole;
  // read_hive_text refuses text with any bad line, so its success shows that the rewritten hive
  // has none.
  ASSERT_TRUE(read_hive_text(read_file(path), whole)) << read_file(path);
  key again;
  ASSERT_EQ(key::open(hive::current_user, u"SOFTWARE\\After", again), ok);
  EXPECT_EQ(again.query_dword(u"Later", number), ok);
  EXPECT_EQ(number, 7u);
  EXPECT_EQ(again.query_text(u"B", text), ok);
  ASSERT_EQ(key::open(hive::current_user, u"SOFTWARE\\Before", again), ok);
  EXPECT_EQ(again.query_dword(u"A", number), ok);

  // Whole again: later changes set nothing more aside, and there is nothing to mend.
  ASSERT_EQ(after.set_value(u"Later", value::dword(8)), ok);
  // This is the name a second copy would take, so its absence shows that the last change set
  // nothing aside.
  EXPECT_FALSE(std::ifstream(path + ".damaged.1").good());
  hive_mend mend;
  // Mending a hive with no damage is not an error: the result is ok with a count of zero.
  EXPECT_EQ(mend_hive(hive::current_user, mend), ok);
  EXPECT_EQ(mend.damage.bad_lines, 0u);

  // mend_hive does it at once and says what it left out; a second damage takes the next name.
  { std::ofstream(path, std::ios::binary) << damaged; }
  ASSERT_EQ(mend_hive(hive::current_user, mend), ok);
  EXPECT_EQ(mend.path, path);
  // Counting the format line as 1, the bad lines are 4 (Broken), 5 (the header with %zz), 6 (Lost,
  // under that header) and 9 (Cut, with no closing quote or line end). That makes four, the first
  // at 4.
  EXPECT_EQ(mend.damage.bad_lines, 4u);
  EXPECT_EQ(mend.damage.first_bad_line, 4u);
  EXPECT_EQ(mend.damage.first_bad_text, "\"Broken\"=dword:zz");
  // The first copy still holds the name .damaged, so this one gets .damaged.1 and the earlier copy
  // is not written over.
  EXPECT_EQ(mend.set_aside, path + ".damaged.1");
  EXPECT_EQ(read_file(path + ".damaged.1"), damaged);
  EXPECT_TRUE(read_hive_text(read_file(path), whole));
}

TEST_F(Registry, UnusableFolderIsAnErrorNotACrash) {
  // A plain file stands where a parent folder is needed. No folder can be made below it even by
  // root, whom permission bits would not stop.
  const std::string blocker = root_.path() + "/file";
  { std::ofstream(blocker) << "x"; }
  ::setenv("QR_REGISTRY_ROOT", (blocker + "/registry").c_str(), 1);
  key k;
  EXPECT_EQ(key::create(hive::local_machine, u"SOFTWARE", k), io_failed);
  // Opening only reads, so a hive that cannot be there counts as a missing key. Only create, which
  // has to store something, reports the folder as an I/O failure.
  EXPECT_EQ(key::open(hive::local_machine, u"SOFTWARE", k), file_not_found);
}

}  // namespace
}  // namespace qr::reg
