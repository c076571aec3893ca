/*
 * Checks that the desktop's estimate of a backup picks the same files as the engine's job.
 * Patterns are first tried alone; then files made on the mapped drive are judged by file_filter
 * and, from the same options and lists, by the engine's file_excluded. The last tests walk folders
 * with SumFolderFiles, which applies the filter to what it meets, adds up files and bytes, and
 * watches a cancel flag. The default lists come from two text files that CreateDefaultFilterLists
 * must write before LoadDefaultFilterLists can read the stock contents.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "desktop/app/file_filters.h"
#include "desktop/app/filter_lists.h"
#include "desktop/app/folder_totals.h"
#include "desktop/app/tests/desktop_fixture.h"
#include "engine/item/file_filters.h"
#include "engine/script/job_params.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/file_status.h"
#include "platform/fs/name_mapping.h"

namespace qr::desktop {
namespace {

struct match_case {
  const char* pattern;
  const char16_t* path;
  int match;
};

// Patterns as users write them, held against names the old first-character test got wrong.
TEST(MatchFilterPattern, MatchesAsTheEngineFilters) {
  // A pattern must cover the whole name, in either case: "*.qk7" takes WEEK.QK7 but not week.qk7x,
  // and ".bak" is a complete name rather than an extension. One with a folder is held against the
  // full path, so "C:\prog\Data\*" misses C:\prog\database.txt. "*.*" also takes names without a
  // dot, and an empty pattern takes nothing.
  const match_case cases[] = {
      {"*.qk7", u"C:\\sets\\week.qk7", 1},
      {"*.qk7", u"C:\\sets\\WEEK.QK7", 1},
      {"*.qk7", u"C:\\sets\\week.qk7x", 0},
      {"*.tmp", u"C:\\tmp\\a.tmp.txt", 0},
      {"pagefile.sys", u"C:\\pagefile.sys", 1},
      {"pagefile.sys", u"C:\\old\\pagefile.sys.bak", 0},
      {"~$*", u"C:\\docs\\~$report.doc", 1},
      {"~$*", u"C:\\docs\\report.doc", 0},
      {"a?c.txt", u"C:\\x\\abc.txt", 1},
      {"a?c.txt", u"C:\\x\\bbc.txt", 0},
      {"*abc*", u"C:\\x\\xxabcxx", 1},
      {"*.*", u"C:\\x\\noextension", 1},
      {"C:\\prog\\Data\\*", u"C:\\prog\\data\\JobsTable.dbf", 1},
      {"C:\\prog\\Data\\*", u"C:\\prog\\database.txt", 0},
      {"", u"C:\\x\\any", 0},
      {".bak", u"C:\\x\\file.bak", 0},
  };
  for (const match_case& c : cases) {
    EXPECT_EQ(MatchFilterPattern(c.pattern, c.path), c.match)
        << c.pattern << " / " << fs::to_utf8(c.path);
  }
}

// Tests name files by a relative path with forward slashes. make_file creates one on the host side
// of the drive, and windows() gives the path by which the filters see the same file.
class FiltersTest : public DesktopFixture {
 protected:
  std::string make_file(const std::string& relative, size_t size) {
    const std::string host = drive_ + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    write(host, std::string(size, 'x'));
    return host;
  }
  // Turns "work/a.txt" into C:\work\a.txt.
  static std::u16string windows(const std::string& relative) {
    std::u16string path = u"C:\\" + fs::from_utf8(relative);
    for (char16_t& c : path)
      if (c == u'/') c = u'\\';
    return path;
  }
  // The engine's own verdict on a file, from the lists of a job script.
  static bool engine_stores(const OptionsRecord& o, const filter_lists& l,
                            const std::u16string& path) {
    engine::job_params p;
    p.skip_hidden = o.Excl_Hidden != 0;
    p.skip_system = o.Excl_System != 0;
    p.skip_readonly = o.Excl_Readonly != 0;
    if (o.Excl_Defa_Filter) p.default_exclusions = l.exclude;
    // Cuts at the last underscore, so "*.tmp_Temporary files" becomes "*.tmp". Without an
    // underscore rfind returns npos and substr keeps the whole entry, as with "no pattern".
    for (const std::string& e : o.Excl_Exts) p.default_exclusions.push_back(e.substr(0, e.rfind('_')));
    if (o.Incl_Defa_Filter) p.include_patterns = l.include;
    return !engine::file_excluded(p, unistr(path), fs::get_file_attributes(path));
  }
  struct totals {
    uint64_t files = 0, bytes = 0;
  };
  // Passing cancelled as true raises the flag before the walk begins, which tests the very first
  // check.
  static totals walk(const OptionsRecord& o, const filter_lists& l, const std::u16string& folder,
                     bool cancelled = false) {
    const file_filter filter(o, l);
    std::atomic<bool> cancel{cancelled};
    totals t;
    SumFolderFiles(folder + u"\\*.*", &t.files, &t.bytes, filter, cancel);
    return t;
  }
};

TEST_F(FiltersTest, DefaultListsAreCreatedOnceAndLoadedAsAsked) {
  CreateDefaultFilterLists();
  const std::string exclusions = program_ + "/defafilt.txt";
  EXPECT_EQ(read(exclusions), "*.qk7\r\nwin386.swp\r\npagefile.sys\r\nC:\\prog\\Data\\*\r\n");
  EXPECT_EQ(read(program_ + "/incllist.txt"), "\r\n");
  EXPECT_EQ(mode_of(exclusions), 0644u);
  // The changed contents show that a second call leaves an existing file alone. The bare line feed
  // also tests that a list need not use CR LF.
  write(exclusions, "*.iso\n");
  CreateDefaultFilterLists();
  EXPECT_EQ(read(exclusions), "*.iso\n");

  OptionsRecord o;
  // The stale entries must go even from a list the options do not use: loading replaces both lists
  // rather than adding to them.
  filter_lists lists{{"stale"}, {"stale"}};
  LoadDefaultFilterLists(o, lists);
  EXPECT_EQ(lists.exclude, std::vector<std::string>{"*.iso"});
  EXPECT_TRUE(lists.include.empty());
  o.Excl_Defa_Filter = 0;
  o.Incl_Defa_Filter = 1;
  LoadDefaultFilterLists(o, lists);
  EXPECT_TRUE(lists.exclude.empty());
  // The stock file is a single line end, which loads as one empty pattern and not as an empty
  // list.
  EXPECT_EQ(lists.include, std::vector<std::string>{""});
}

TEST_F(FiltersTest, VerdictsAgreeWithTheEngine) {
  CreateDefaultFilterLists();
  const char* files[] = {"work/a.txt", "work/set.qk7", "work/pagefile.sys", "work/b.tmp",
                         "work/c.TMP", "work/hidden.txt", "work/ro.txt", "work/~$lock.doc",
                         "prog/Data/JobsTable.dbf", "work/deep/d.bak"};
  for (const char* f : files) make_file(f, 10);
  ASSERT_EQ(fs::set_file_attributes(windows("work/hidden.txt"), fs::attr_hidden), fs::ok);
  ASSERT_EQ(fs::set_file_attributes(windows("work/ro.txt"), fs::attr_read_only), fs::ok);

  // The first set keeps the defaults. The others add extension patterns and hidden files, swap the
  // default exclusions for read-only files, and add the inclusion list, so each rule is compared
  // with the engine at least once.
  std::vector<OptionsRecord> option_sets(4);
  option_sets[1].Excl_Exts = {"*.tmp_Temporary files", "~$*_Office locks", "no pattern"};
  option_sets[1].Excl_Hidden = 1;
  option_sets[2].Excl_Defa_Filter = 0;
  option_sets[2].Excl_Readonly = 1;
  option_sets[3].Incl_Defa_Filter = 1;
  // Replaces the stock list, whose empty line would let all files pass and leave the inclusion
  // rule untested.
  write(program_ + "/incllist.txt", "*.txt\r\n*.bak\r\n");
  for (const OptionsRecord& o : option_sets) {
    filter_lists lists;
    LoadDefaultFilterLists(o, lists);
    const file_filter filter(o, lists);
    for (const char* f : files) {
      EXPECT_EQ(filter.PassesFileFilters(windows(f)), engine_stores(o, lists, windows(f))) << f;
    }
  }
  // A few verdicts spelled out.
  filter_lists lists;
  LoadDefaultFilterLists(option_sets[1], lists);
  const file_filter filter(option_sets[1], lists);
  EXPECT_TRUE(filter.PassesFileFilters(windows("work/a.txt")));
  EXPECT_FALSE(filter.PassesFileFilters(windows("work/c.TMP")));
  EXPECT_FALSE(filter.PassesFileFilters(windows("work/hidden.txt")));
  // The default list's "C:\prog\Data\*" shuts out the program's own data.
  EXPECT_FALSE(filter.PassesFileFilters(windows("prog/Data/JobsTable.dbf")));
  // A file that does not exist is refused, not let through.
  EXPECT_FALSE(filter.PassesFileFilters(windows("work/missing.txt")));
}

// The stock incllist.txt holds one empty line, which is no pattern: with the default
// inclusion list in use every file passes, in the estimate as in the job.
TEST_F(FiltersTest, TheStockInclusionListLetsEveryFilePass) {
  CreateDefaultFilterLists();
  make_file("stock/a.txt", 10);
  make_file("stock/sub/b.bin", 20);
  OptionsRecord o;
  // With the default exclusions off, the inclusion list alone can decide the verdict.
  o.Excl_Defa_Filter = 0;
  o.Incl_Defa_Filter = 1;
  filter_lists lists;
  LoadDefaultFilterLists(o, lists);
  ASSERT_EQ(lists.include, std::vector<std::string>{""});
  const file_filter filter(o, lists);
  EXPECT_TRUE(filter.PassesFileFilters(windows("stock/a.txt")));
  EXPECT_TRUE(engine_stores(o, lists, windows("stock/a.txt")));
  const totals t = walk(o, lists, windows("stock"));
  EXPECT_EQ(t.files, 2u);
  EXPECT_EQ(t.bytes, 30u);
}

TEST_F(FiltersTest, FolderTotalsCountWhatPassesAndSkipLinkLoops) {
  make_file("tree/a.txt", 100);
  make_file("tree/b.tmp", 1000);
  make_file("tree/sub/c.txt", 5000);
  make_file("tree/sub/deeper/d.txt", 70000);
  make_file("tree/skip/e.txt", 9);
  make_file("tree/.hid/f.txt", 11);
  // Hiding the folder, not the file in it, tests that a refused folder takes its contents with it.
  ASSERT_EQ(fs::set_file_attributes(windows("tree/.hid"), fs::attr_hidden | fs::attr_directory),
            fs::ok);
  // A loop back to the tree's top, and a link to a file: each is one item, never entered.
  ASSERT_EQ(::symlink("..", (drive_ + "/tree/sub/loop").c_str()), 0);
  ASSERT_EQ(::symlink("a.txt", (drive_ + "/tree/alias").c_str()), 0);

  OptionsRecord o;
  o.Excl_Defa_Filter = 0;
  totals t = walk(o, {}, windows("tree"));
  // Six files and two links. A link counts with the length of its target's text, not with the size
  // of what it points to.
  EXPECT_EQ(t.files, 8u);
  EXPECT_EQ(t.bytes, 100u + 1000 + 5000 + 70000 + 9 + 11 + 2 /* ".." */ + 5 /* "a.txt" */);

  // The second entry gives the pattern "skip", which matches the folder's name, so e.txt inside it
  // is no longer counted.
  o.Excl_Exts = {"*.tmp_T", "skip_folder"};
  o.Excl_Hidden = 1;
  t = walk(o, {}, windows("tree"));
  // Of the eight items, b.tmp falls to its pattern, e.txt goes with its folder and f.txt with the
  // hidden one.
  EXPECT_EQ(t.files, 5u);  // a.txt, c.txt, d.txt and both links
  EXPECT_EQ(t.bytes, 100u + 5000 + 70000 + 2 + 5);

  // An empty description is allowed: "loop_" and "alias_" give the patterns loop and alias, which
  // drop the two links and leave 100 + 5000 + 70000 bytes.
  o.Excl_Exts = {"*.tmp_T", "skip_folder", "loop_", "alias_"};
  t = walk(o, {}, windows("tree"));
  EXPECT_EQ(t.files, 3u);
  EXPECT_EQ(t.bytes, 75100u);

  t = walk(o, {}, windows("tree"), true);
  EXPECT_EQ(t.files, 0u);
  EXPECT_EQ(t.bytes, 0u);
}

TEST_F(FiltersTest, CancelStopsTheWalkBetweenEntries) {
  // With one byte in each file the two totals must agree wherever the walk stops; a stop between
  // counting a file and adding its size would show.
  for (int i = 0; i < 200; ++i) make_file("many/f" + std::to_string(i), 1);
  OptionsRecord o;
  o.Excl_Defa_Filter = 0;
  const file_filter filter(o, {});
  std::atomic<bool> cancel{false};
  uint64_t files = 0, bytes = 0;
  std::thread walker([&] {
    // The flag is tested here as well, so that no new round begins once a walk has been stopped.
    for (int round = 0; round < 1000 && !cancel.load(); ++round)
      SumFolderFiles(u"C:\\many\\*.*", &files, &bytes, filter, cancel);
  });
  while (cancel.load() == false) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cancel.store(true);
  }
  // The totals are plain integers written by the other thread, so they may be read only after the
  // join.
  walker.join();
  EXPECT_LT(files, 200u * 1000);  // stopped well before the rounds were done
  EXPECT_EQ(files, bytes);
}

}  // namespace
}  // namespace qr::desktop
