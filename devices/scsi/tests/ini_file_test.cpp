// The parameter file: the IniFile grammar and the Regparm lookups over it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "devices/scsi/ini_file.h"
#include "devices/scsi/parameter_cache.h"
#include "devices/scsi/regparm.h"
#include "foundation/path_roots.h"
#include "foundation/tests/temp_drive.h"

namespace qr {
namespace {

class ParameterFile : public qr::testing::temp_drive_test {
 protected:
  void SetUp() override {
    temp_drive_test::SetUp();
    // "~x/param.ini" is the parameter file: the program folder is drive C: here.
    kept_home_ = root_value(root_slot::program);
    set_root(unistr("~x/"), unistr("C:\\"));
  }
  void TearDown() override {
    set_root(unistr("~x/"), kept_home_);
    ::unsetenv("TESTEOV");
    reload_environment_switches();
    temp_drive_test::TearDown();
  }
  // Written as its owner alone writes it, whatever the umask: a file others may write is
  // never read.
  void put(const std::string& name, const std::string& bytes) const {
    temp_drive_test::put(name, bytes);
    ::chmod(host(name).c_str(), 0644);
  }
  unistr kept_home_;
};

struct grammar_case {
  const char* name;
  const char* file;
  const char* section;
  const char* key;
  const char* value;  // null: missing
};

TEST_F(ParameterFile, GrammarIsPinnedByCases) {
  const grammar_case cases[] = {
      {"case is ignored", "[Regparm]\nX = 5\n", "regparm", "x", "5"},
      {"first value wins", "[R]\nk=1\nk=2\n", "R", "k", "1"},
      {"two headers, one section", "[R]\na=1\n[S]\nb=2\n[r]\nc=3\n", "R", "c", "3"},
      {"continuation", "[R]\nk=12\\\n34\n", "R", "k", "1234"},
      {"continuation over lines", "[R]\nk = a\\\n  b\\\n c \n", "R", "k", "abc"},
      {"continuation at end of file", "[R]\nk=a\\", "R", "k", "a"},
      {"comment line", "[R]\n; X = 1\n", "R", "; X", nullptr},
      {"hash is a key", "[R]\n# X = 1\n", "R", "# X", "1"},
      {"semicolon inside a value", "[R]\nk = a ; b\n", "R", "k", "a ; b"},
      {"blanks inside brackets", "[  Regparm ]\nk=v\n", "Regparm", "k", "v"},
      {"lines before a header", "k=v\n[R]\n", "R", "k", nullptr},
      {"line without equals", "[R]\njust text\n", "R", "just text", nullptr},
      {"empty value is missing", "[R]\nk=\n", "R", "k", nullptr},
      {"first equals splits", "[R]\nk=a=b\n", "R", "k", "a=b"},
      {"CR LF line ends", "[R]\r\nk = v\r\n", "R", "k", "v"},
      {"no quote handling", "[R]\nk=\"q\"\n", "R", "k", "\"q\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put("case.ini", c.file);
    IniFile ini;
    ASSERT_EQ(ini.load("C:\\case.ini"), 1);
    const char* got = ini.get(c.section, c.key);
    if (c.value) {
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got, c.value);
    } else {
      EXPECT_EQ(got, nullptr);
    }
  }
}

TEST_F(ParameterFile, LongLinesAreReadInPieces) {
  put("long.ini", "[R]\nk=" + std::string(1500, 'a') + "\n");
  IniFile ini;
  ASSERT_EQ(ini.load("C:\\long.ini"), 1);
  EXPECT_EQ(std::string(ini.get("R", "k")).size(), 1021u);  // the first piece of 1023
}

TEST_F(ParameterFile, MissingFileGivesAnEmptyObject) {
  IniFile ini;
  ini.set("x", "y", "z");
  EXPECT_EQ(ini.load("C:\\missing.ini"), 0);
  EXPECT_TRUE(ini.is_empty());
  EXPECT_EQ(ini.get("x", "y"), nullptr);
}

TEST_F(ParameterFile, RegparmKeysWinOverTheEnvironment) {
  ::setenv("TESTEOV", "7", 1);
  reload_environment_switches();
  EXPECT_EQ(test_eov_countdown(), 7);  // no parameter file yet
  put("param.ini", "[Regparm]\ntesteov=3\nread_length=-5\nthreading=x\n");
  EXPECT_EQ(test_eov_countdown(), 3);
  EXPECT_EQ(regparm_int("read_length"), -5);
  EXPECT_EQ(regparm_int("threading"), 0);  // not a number
  EXPECT_EQ(regparm_int("absent"), 0);
  char text[4];
  ASSERT_TRUE(regparm_text("threading", text, sizeof text));
  EXPECT_STREQ(text, "x");
  put("param.ini", "[Regparm]\ntesteov=123456\n");
  ASSERT_TRUE(regparm_text("testeov", text, sizeof text));
  EXPECT_STREQ(text, "123");  // cut to the buffer
  EXPECT_FALSE(regparm_text("scsitrace", text, sizeof text));
}

// What the format detector and the archive reader take of "read_length" and "threading".
TEST_F(ParameterFile, ReadLengthAndThreadingAsTheTapeReadersTakeThem) {
  struct reader_case {
    const char* file;  // null: no parameter file
    int32_t read_length;
    bool threading;
  };
  const reader_case cases[] = {
      {nullptr, 0, true},
      {"[Regparm]\n", 0, true},
      {"[Regparm]\nread_length=4096\nthreading=0\n", 4096, false},
      {"[Regparm]\nread_length=-5\nthreading=x\n", 0, false},
      {"[Regparm]\nread_length=99999999999\nthreading=2\n", 0, true},
  };
  for (const reader_case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    if (c.file) put("param.ini", c.file);
    EXPECT_EQ(regparm_read_length(), c.read_length);
    EXPECT_EQ(regparm_threading(), c.threading);
  }
}

TEST_F(ParameterFile, EnvironmentSwitchesAreTakenOnce) {
  ::setenv("TESTEOV", "4", 1);
  reload_environment_switches();
  ::setenv("TESTEOV", "9", 1);  // changed later: not seen
  EXPECT_EQ(environment_switch("TESTEOV").value_or(""), "4");
  EXPECT_FALSE(environment_switch("SCSIDIAG").has_value());
}

// The file is kept between lookups only while it stays the same: every edit is seen at the
// next lookup, one made within the same clock tick and one whose time was set back too.
TEST_F(ParameterFile, EditsAreSeenAtTheNextLookup) {
  for (const char* value : {"1", "2", "3"}) {
    put("param.ini", std::string("[Regparm]\nk=") + value + "\n");
    EXPECT_EQ(regparm_string(regparm_section, "k").value_or(""), value);
  }
  const std::string file = host("param.ini");
  const auto age = [&file] {
    const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), long_ago, 0), 0);
  };
  put("param.ini", "[Regparm]\nk=4\n");
  age();
  EXPECT_EQ(regparm_int("k"), 4);
  EXPECT_EQ(regparm_int("k"), 4);
  put("param.ini", "[Regparm]\nk=5\n");
  age();
  EXPECT_EQ(regparm_int("k"), 5);
  ASSERT_EQ(std::remove(file.c_str()), 0);
  EXPECT_FALSE(regparm_string(regparm_section, "k").has_value());
}

// A clock the tests set.
parameter_cache::instants test_now;
parameter_cache::instants test_clock() { return test_now; }

// Lookups through a cache on the test clock; true when each saw `value`.
bool look_up(parameter_cache& cache, const std::string& path, int times, const char* value) {
  for (int i = 0; i < times; ++i) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return false;
    cache.refresh(file);
    std::fclose(file);
    const char* got = cache.ini().get("Regparm", "k");
    if (!got || std::string(got) != value) return false;
  }
  return true;
}

// A file whose modification time lies in the future (copied with its times from a machine
// whose clock runs ahead) is read once its change time has settled, not at every lookup.
TEST_F(ParameterFile, AFileDatedInTheFutureIsReadOnce) {
  put("param.ini", std::string("[Regparm]\nk=1\n") + std::string(100000, ';') + "\n");
  const std::string file = host("param.ini");
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const timespec ahead[2] = {{now.tv_sec + 365 * 86400, 0}, {now.tv_sec + 365 * 86400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), ahead, 0), 0);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  test_now.real = {info.st_ctim.tv_sec + 3, 0};
  test_now.steady = {1000, 0};
  parameter_cache cache(test_clock);
  EXPECT_TRUE(look_up(cache, file, 1000, "1"));
  EXPECT_EQ(1u, cache.reads());
}

// When even the change time lies ahead of this machine's clock, the file settles once the
// same state has been read two seconds apart; an edit is still seen at the next lookup.
TEST_F(ParameterFile, TimesAheadOfTheClockSettleAfterTwoSecondsOfTheSameState) {
  put("param.ini", "[Regparm]\nk=1\n");
  const std::string file = host("param.ini");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  test_now.real = {info.st_ctim.tv_sec - 3600, 0};
  test_now.steady = {1000, 0};
  parameter_cache cache(test_clock);
  EXPECT_TRUE(look_up(cache, file, 3, "1"));
  EXPECT_EQ(3u, cache.reads());
  test_now.steady = {1001, 500000000};
  EXPECT_TRUE(look_up(cache, file, 1, "1"));
  test_now.steady = {1002, 0};
  EXPECT_TRUE(look_up(cache, file, 1, "1"));
  EXPECT_EQ(5u, cache.reads());
  test_now.steady = {1003, 0};
  EXPECT_TRUE(look_up(cache, file, 100, "1"));
  EXPECT_EQ(5u, cache.reads());
  put("param.ini", "[Regparm]\nk=22\n");
  EXPECT_TRUE(look_up(cache, file, 1, "22"));
  EXPECT_EQ(6u, cache.reads());
}

TEST_F(ParameterFile, LoadsAreNotedOnlyWhenDbgTxtExists) {
  put("param.ini", "[Regparm]\nk=1\n");
  regparm_int("k");
  EXPECT_TRUE(get("dbg.txt").empty());
  put("dbg.txt", "");
  regparm_int("k");
  EXPECT_EQ(get("dbg.txt").rfind("Loaded: ", 0), 0u) << get("dbg.txt");
}

// The parameter file decides where the trace goes and how the tape readers read, so a process
// reads only one it may trust: its own user's or root's (for root, root's alone), written by
// its owner alone, of one name, reached without a link. Anything else counts as no file, at
// once: a pipe holds no lookup.
TEST_F(ParameterFile, OnlyAFileItsReaderMayTrustIsRead) {
  const bool root = ::geteuid() == 0;
  struct trust_case {
    const char* name;
    std::function<void(const std::string& file)> make;
    bool read;
    bool only_as_root;  // giving a file away takes root
  };
  const trust_case cases[] = {
      {"its own file", [](const std::string&) {}, true, false},
      {"a link to its own file",
       [this](const std::string& file) {
         ::rename(file.c_str(), host("real.ini").c_str());
         ::symlink("real.ini", file.c_str());
       },
       false, false},
      {"a second name", [this](const std::string& file) { ::link(file.c_str(), host("other.ini").c_str()); },
       false, false},
      {"written by its group", [](const std::string& file) { ::chmod(file.c_str(), 0664); }, false,
       false},
      {"a named pipe",
       [](const std::string& file) {
         ::unlink(file.c_str());
         ::mkfifo(file.c_str(), 0644);
       },
       false, false},
      {"another user's", [](const std::string& file) { ::chown(file.c_str(), 65534, 65534); }, false,
       true},
  };
  for (const trust_case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.only_as_root && !root) continue;
    for (const char* name : {"param.ini", "real.ini", "other.ini"}) ::unlink(host(name).c_str());
    put("param.ini", "[Regparm]\nk=9\n");
    c.make(host("param.ini"));
    EXPECT_EQ(regparm_int("k"), c.read ? 9 : 0);
  }
}

// Whatever the process's current folder holds, the parameter file is the program folder's; a
// process of root's without a program folder reads none.
TEST_F(ParameterFile, TheCurrentFolderNamesNoParameterFile) {
  qr::testing::temp_folder elsewhere;
  std::ofstream(elsewhere.path() + "/param.ini") << "[Regparm]\nk=5\n";
  ::chmod((elsewhere.path() + "/param.ini").c_str(), 0644);
  char* kept = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(elsewhere.path().c_str()), 0);
  put("param.ini", "[Regparm]\nk=4\n");
  const int64_t with_program_folder = regparm_int("k");
  set_root(unistr("~x/"), unistr());
  ASSERT_EQ(::chdir(root_.path().c_str()), 0);  // on drive C:, where a relative path would lie
  const int64_t without = regparm_int("k");
  ASSERT_EQ(::chdir(kept), 0);
  std::free(kept);
  EXPECT_EQ(with_program_folder, 4);
  if (::geteuid() == 0) EXPECT_EQ(without, 0);
}

// "dbg.txt" beside the parameter file gets a note only when it is the process's own file: a
// link is never followed (its target stays as it was), another user's file is left alone, and
// a missing one is never made.
TEST_F(ParameterFile, LoadNotesGoOnlyIntoADbgTxtOfTheReadersOwn) {
  // Also the current folder, where the notes once went.
  char* kept = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(root_.path().c_str()), 0);
  put("param.ini", "[Regparm]\nk=1\n");
  put("target.txt", "kept\n");
  ASSERT_EQ(::symlink("target.txt", host("dbg.txt").c_str()), 0);
  regparm_int("k");
  EXPECT_EQ(get("target.txt"), "kept\n");
  ::unlink(host("dbg.txt").c_str());
  if (::geteuid() == 0) {
    put("dbg.txt", "theirs\n");
    ASSERT_EQ(::chown(host("dbg.txt").c_str(), 65534, 65534), 0);
    regparm_int("k");
    EXPECT_EQ(get("dbg.txt"), "theirs\n");
    ::unlink(host("dbg.txt").c_str());
  }
  regparm_int("k");
  struct stat st {};
  EXPECT_NE(::lstat(host("dbg.txt").c_str(), &st), 0);
  ASSERT_EQ(::chdir(kept), 0);
  std::free(kept);
}

}  // namespace
}  // namespace qr
