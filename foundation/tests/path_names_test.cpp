#include "foundation/path_names.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "foundation/path_roots.h"

namespace qr {
namespace {

TEST(Pathname, DetectsKindAndConvertsToLocalForm) {
  struct Case {
    const char16_t* text;
    char16_t kind;
    const char16_t* local;
  };
  const Case cases[] = {
      {u":Mac:Folder", pathname::kind_mac, u":Mac:Folder"},
      {u"C:/a/b", pathname::kind_dos, u"C:\\a\\b"},
      {u"\\\\srv\\share/x", pathname::kind_unc, u"\\\\srv\\share\\x"},
      {u"dir\\a/b", pathname::kind_dos, u"dir\\a\\b"},
      {u"dir/a\\b", pathname::kind_dos, u"dir\\a\\b"},  // holds a '\': DOS, not Unix
      {u"dir/a b", pathname::kind_unix, u"dir\\a b"},
      {u"logs/*", pathname::kind_unix, u"logs\\*.*"},
      {u"logs/*/x", pathname::kind_unix, u"logs\\*\\x"},
      {u"plain", pathname::kind_dos, u"plain"},
  };
  for (const Case& c : cases) {
    pathname p(c.text);
    EXPECT_EQ(p.kind(), c.kind) << std::u16string(c.text).size();
    p.to_local();
    EXPECT_EQ(p.text(), c.local);
    EXPECT_EQ(p.kind(), pathname::kind_dos);
  }
}

TEST(Pathname, RefusesWhatDoesNotFit) {
  pathname p;
  EXPECT_TRUE(p.assign(std::u16string(pathname::max_path, u'a')));
  p.add_trailing_separator();  // one more unit than the buffer holds
  EXPECT_FALSE(p.valid());
  EXPECT_TRUE(p.text().empty());
  EXPECT_FALSE(p.assign(std::u16string(pathname::max_path + 1, u'a')));
  EXPECT_TRUE(p.assign(u"C:\\" + std::u16string(pathname::max_leaf + 1, u'l')));
  EXPECT_TRUE(p.leaf().empty());
  EXPECT_EQ(expand_path(unistr(std::u16string(pathname::max_path + 1, u'a'))), u"");
  EXPECT_EQ(leaf_name(unistr(u"C:\\" + std::u16string(300, u'l'))), u"");
}

class PathNames : public ::testing::Test {
 protected:
  // The root table is process-wide: start from empty roots whatever ran before.
  static void clear_roots() {
    for (const char16_t* macro : {u"~s/", u"~w/", u"~t/", u"~x/", u"~./", u"~/"})
      set_root(unistr(macro), unistr(u""));
  }
  void SetUp() override {
    clear_roots();
    set_root(u"~x/", u"C:\\APP");
    set_root(u"~/", u"C:\\APP\\jdoe");
  }
  void TearDown() override { clear_roots(); }
};

TEST_F(PathNames, ExpandsRootsAndSplitsPaths) {
  struct Case {
    const char* function;
    const char16_t* in;
    const char16_t* out;
  };
  const Case cases[] = {
      {"expand", u"~x/logs/logall.txt", u"C:\\APP\\logs\\logall.txt"},
      {"expand", u"~x\\logs", u"C:\\APP\\logs"},
      {"expand", u"~", u"C:\\APP\\jdoe\\"},
      {"expand", u"~/notes", u"C:\\APP\\jdoe\\notes"},
      {"expand", u"~q/file", u"~q\\file"},
      {"expand", u"~w/x", u"x"},  // unset root: relative to the current directory
      {"expand", u"dir/a b", u"dir\\a b"},
      {"dir", u"C:\\a", u"C:\\a\\"},
      {"dir", u"C:\\a\\", u"C:\\a\\"},
      {"parents", u"C:\\a\\b\\", u"C:\\a"},
      {"parents", u"C:\\a", u"C:"},
      {"parents", u"C:\\", u"."},
      {"parents", u"file.txt", u"."},
      {"leaf", u"C:\\a\\b\\", u"C:\\a\\b\\"},
      {"leaf", u"C:\\a\\b.txt", u"b.txt"},
      {"leaf", u"b.txt", u"b.txt"},
  };
  for (const Case& c : cases) {
    const std::string f = c.function;
    const unistr in(c.in);
    const unistr& out = f == "expand" ? expand_path(in)
                        : f == "dir"  ? dir_name(in)
                        : f == "parents" ? parents_name(in)
                                         : leaf_name(in);
    EXPECT_EQ(out, c.out) << f << " " << in.str();
  }
  EXPECT_STREQ(expand_path_ansi("~x/a"), "C:\\APP\\a");
  EXPECT_EQ(std::u16string(expand_path_wide(u"~x/a")), u"C:\\APP\\a");
}

TEST(Dots, CollapsesStepsWithinTheRoot) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  };
  const Case cases[] = {
      {u"C:\\a\\b\\..\\c\\.\\d", u"C:\\a\\c\\d"},
      {u"D:\\data\\.\\home\\..\\q", u"D:\\data\\q"},
      {u"C:\\a\\b\\..\\..\\c", u"C:\\c"},
      {u"C:\\a\\.\\.\\.\\b", u"C:\\a\\b"},
      {u"C:\\..\\x", u"C:\\x"},
      {u"C:\\..\\..\\..\\x", u"C:\\x"},
      {u"\\..\\x", u"\\x"},
      {u"\\\\srv\\share\\..\\..\\x", u"\\\\srv\\share\\x"},
      {u"a\\..\\b", u"b"},
      {u"a\\b\\..\\..\\c", u"c"},
      {u"..\\x", u"..\\x"},
      {u"C:\\a\\..", u"C:\\a\\.."},
      {u"C:/a/../b", u"C:/b"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    unistr out;
    dots(out, c.in);
    EXPECT_EQ(out, c.out) << unistr(c.in).str();
  }
}

TEST(Extensions, FindStripAndEnsure) {
  EXPECT_EQ(path_extension(u"C:\\a.b\\file.txt"), u".txt");
  EXPECT_EQ(path_extension(u"C:\\a.b\\file"), u"");
  struct Case {
    const char16_t* path;
    const char16_t* extension;
    const char16_t* stripped;
  };
  const Case strip[] = {
      {u"a.tar.gz", u"tar.gz", u"a"},  {u"a.tar.gz", u"gz", u"a.tar"},
      {u"a.tar.gz", u"zip", u"a.tar.gz"}, {u"a.tar.gz", u".GZ", u"a.tar"},
      {u"a.tar.gz", nullptr, u"a.tar"}, {u"dir.x\\file", nullptr, u"dir.x\\file"},
      {u"dir.gz\\file", u"gz", u"dir.gz\\file"},
  };
  for (const Case& c : strip) {
    unistr p(c.path);
    strip_extension(p, c.extension);
    EXPECT_EQ(p, c.stripped) << p.str();
  }
  const Case ensure[] = {
      {u"report.TXT", u"txt", u"report.TXT"},
      {u"report", u".txt", u"report.txt"},
      {u"report.txt.bak", u"txt", u"report.txt.bak.txt"},
  };
  for (const Case& c : ensure) {
    unistr p(c.path);
    ensure_extension(p, c.extension);
    EXPECT_EQ(p, c.stripped);
  }
}

TEST(Bonds, RebondUnbondAndSplit) {
  EXPECT_EQ(std::u16string(rebond(u"C:\\root", u"\\folder", u"\\name")), u"C:\\root\\folder\\name");
  EXPECT_EQ(std::u16string(rebond(u"C:\\root\\", nullptr, u"name")), u"C:\\root\\name");
  EXPECT_EQ(std::u16string(rebond(nullptr, u"\\folder", u"name")), u"\\folder\\name");
  EXPECT_EQ(std::u16string(rebond(u"", u"", u"")), u"");

  struct Case {
    const char16_t* path;
    const char16_t* root;
    const char16_t* folder;
    const char16_t* leaf;
  };
  const Case cases[] = {
      {u"\\\\srv\\share\\d\\f", u"\\\\srv\\share\\", u"\\d", u"f"},
      {u"C:\\f.txt", u"C:\\", u"", u"f.txt"},
      {u"C:\\a\\b\\f", u"C:\\", u"\\a\\b", u"f"},
      {u"rel\\f", u"/", u"rel", u"f"},
  };
  for (const Case& c : cases) {
    unistr root, folder, leaf;
    EXPECT_EQ(unbond(c.path, root, folder, leaf), 0);
    EXPECT_EQ(root, c.root);
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(leaf, c.leaf);
  }

  wstring_array names(5);
  EXPECT_EQ(split_path_names(u"\\a\\\\b\\c", names, 3), 2);
  EXPECT_EQ(names.at(0), u"a");
  EXPECT_EQ(names.at(1), u"b");
  EXPECT_EQ(names.at(2), u"");
  wstring_array two(2);
  EXPECT_EQ(split_path_names(u"a/b/c/d", two, 10), 2);
  EXPECT_EQ(two.at(1), u"b");
}

TEST(PathRing, TheHundredTwentyNinthResultReusesTheFirstSlot) {
  const unistr* first = &dir_name(u"C:\\first");
  for (int i = 1; i < path_ring_size; ++i) EXPECT_NE(&dir_name(u"C:\\x"), first);
  const unistr& again = dir_name(u"C:\\again");
  EXPECT_EQ(&again, first);
  EXPECT_EQ(*first, u"C:\\again\\");
}

TEST(PathRing, EachThreadHasItsOwnRing) {
  const unistr& mine = expand_path(u"C:/mine");
  std::thread other([] {
    for (int i = 0; i < 3 * path_ring_size; ++i) expand_path(u"C:/theirs");
  });
  other.join();
  EXPECT_EQ(mine, u"C:\\mine");
}

}  // namespace
}  // namespace qr
