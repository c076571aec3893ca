#include "disc/iso_names.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "disc/iso_entry.h"
#include "foundation/utf8.h"

namespace qr::disc {
namespace {

struct name_case {
  const char* file;
  bool short_names;
  const char* iso;
  const char16_t* joliet;
};

TEST(IsoNames, IsoAndJolietNamesOfOneFile) {
  const name_case cases[] = {
      {"index.html", false, "INDEX.HTM", u"index.html"},
      {"a.b.c", false, "A_B.C", u"a.b.c"},
      {"README", false, "README", u"README"},
      {"Read Me.txt", true, "READ_ME.TXT", u"Read Me.txt"},
      {"été.txt", false, "_T_.TXT", u"été.txt"},
      {"a:b*c?.txt", false, "A_B_C_.TXT", u"a_b_c_.txt"},
      {"x;1.txt", false, "X_1.TXT", u"x_1.txt"},
      {"Very long base name of a file.txt", true, "VERY_LON.TXT", u"Very long base name of a file.txt"},
  };
  for (const name_case& c : cases) {
    CIsoDirectory parent;
    const split_path parts = split_destination(c.file);
    EXPECT_EQ(c.iso, MakeIsoName(parent, parts.name, parts.extension, {c.short_names, true}))
        << c.file;
    EXPECT_EQ(std::u16string(c.joliet), MakeJolietName(parts.name, parts.extension)) << c.file;
  }
}

TEST(IsoNames, ANameThatIsAllExtensionIsTheNameItself) {
  CIsoDirectory parent;
  EXPECT_EQ("_PROFILE", MakeIsoName(parent, ".profile", "", {}));
  EXPECT_EQ(u".profile", MakeJolietName(".profile", ""));
  EXPECT_EQ(u"_", MakeJolietName(".", ""));
  EXPECT_EQ(u"__", MakeJolietName("..", ""));
}

TEST(IsoNames, CollidingNamesGetCounters) {
  for (const bool short_names : {true, false}) {
    CIsoDirectory parent;
    CIsoFile first;
    first.iso_name = MakeIsoName(parent, "Read Me", ".txt", {short_names, true});
    parent.adopt(first);
    EXPECT_EQ(short_names ? "READ_M_1.TXT" : "READ_ME_1.TXT",
              MakeIsoName(parent, "READ_ME", ".TXT", {short_names, true}));
    // The entry being renamed does not collide with itself once its old name is let go.
    parent.release(first);
    EXPECT_EQ("READ_ME.TXT", MakeIsoName(parent, "read_me", ".txt", {short_names, true}));
  }
}

// Children named one after the other in a folder, as the builder names and adds them.
struct named_children {
  CIsoDirectory parent;
  std::vector<std::unique_ptr<CIsoFile>> files;
  name_rules rules;

  CIsoFile& add(const std::string& name, const std::string& extension) {
    files.push_back(std::make_unique<CIsoFile>());
    CIsoFile& f = *files.back();
    f.iso_name = MakeIsoName(parent, name, extension, rules);
    f.joliet_name = MakeJolietName(parent, name, extension);
    parent.adopt(f);
    return f;
  }
};

// A name's bytes that are not UTF-8 come as lone surrogates, which no Joliet reader can
// decode: they are U+FFFD in the tree, and names that then meet get counters. A pair cut at
// the 64-unit end does not leave its first half. Before, the halves were written as they were.
TEST(IsoNames, JolietNamesHoldNoLoneSurrogate) {
  named_children folder;
  EXPECT_EQ(u"odd\uFFFD", folder.add("odd\xff", "").joliet_name);
  const std::u16string second = folder.add("odd\xfe", "").joliet_name;
  EXPECT_NE(u"odd\uFFFD", second);
  EXPECT_EQ(u"odd\uFFFD.t\uFFFDt", MakeJolietName("odd\xff", ".t\x80t"));
  const std::u16string cut = MakeJolietName(std::string(63, 'a') + "\xF0\x9F\x98\x80", "");
  EXPECT_EQ(std::string::npos, cut.find(char16_t(0xD83D)));
  for (const std::u16string& name : {second, cut})
    for (const char16_t u : name) EXPECT_FALSE(is_high_surrogate(u) || is_low_surrogate(u));
}

// Joliet readers compare names ignoring case: names that differ only in case get suffixes,
// as names that are equal do. Before, all three kept their names, and a reader found one of
// the three files under each of them.
TEST(IsoNames, JolietNamesThatDifferOnlyInCaseStayApart) {
  named_children folder;
  folder.add("Case", ".txt");
  folder.add("case", ".txt");
  folder.add("CASE", ".TXT");
  folder.add("Été", ".txt");
  folder.add("éTÉ", ".txt");
  std::vector<std::u16string> names;
  for (const auto& f : folder.files) names.push_back(f->joliet_name);
  EXPECT_EQ((std::vector<std::u16string>{u"Case.txt", u"case_1.txt", u"CASE_2.TXT", u"Été.txt",
                                         u"éTÉ_1.txt"}),
            names);
  // A name let go frees its folded form.
  folder.parent.release(*folder.files[0]);
  EXPECT_EQ(u"CASE.TXT", MakeJolietName(folder.parent, "CASE", ".TXT"));
}

TEST(IsoNames, FreedSuffixesAreGivenAgainLowestFirst) {
  named_children folder;
  CIsoFile& literal = folder.add("a_1", "");  // holds what would be the first suffix of "a"
  folder.add("a", "");
  EXPECT_EQ("A_2", folder.add("a", "").iso_name);
  std::vector<CIsoFile*> more;
  for (int i = 0; i < 20; ++i) more.push_back(&folder.add("a", ""));
  EXPECT_EQ("A_22", more.back()->iso_name);
  // The name the counter went past is free again, then two it gave.
  folder.parent.release(literal);
  EXPECT_EQ("A_1", folder.add("a", "").iso_name);
  folder.parent.release(*more[15]);
  folder.parent.release(*more[4]);
  EXPECT_EQ(u"a_7", folder.add("a", "").joliet_name);
  EXPECT_EQ("A_18", folder.add("a", "").iso_name);
  EXPECT_EQ("A_23", folder.add("a", "").iso_name);
}

// Names whose first characters agree and go on long after their number, as files named
// "<set> <number> <description>" do: their suffixed ISO candidates come in forms that many
// plain names share (the stem is cut to make room for the suffix). Each name costs a few looks
// however many came before it. Before, each plain name's counter walked again over every
// candidate the others had taken: 5,000 such names cost over 100,000 looks, and 100,000 a
// gigabyte of remembered passes and a minute and a half.
TEST(IsoNames, NamesSharingTheirFirstCharactersCostAFewLooksEach) {
  named_children folder;
  constexpr size_t count = 5000;
  std::set<std::string> iso;
  std::set<std::u16string> joliet;
  for (size_t i = 0; i < count; ++i) {
    std::string number = std::to_string(1000000 + i).substr(1);
    const CIsoFile& f = folder.add(std::string(24, 'p') + number + std::string(120, 't'), ".dat");
    iso.insert(f.iso_name);
    joliet.insert(f.joliet_name);
  }
  EXPECT_EQ(count, iso.size());
  EXPECT_EQ(count, joliet.size());
  EXPECT_EQ(std::string(24, 'P') + "00_1.DAT", folder.files[1]->iso_name);
  EXPECT_LT(folder.parent.iso_names.passes(), 4 * count);
  EXPECT_LT(folder.parent.joliet_names.passes(), 4 * count);
}

// Counters go on past _32765, where names stopped being told apart: every name stays its own.
// Those up to it are the names discs carry already, kept as they were, even a name that lost
// its counter for want of room beside a long extension.
TEST(IsoNames, SuffixesGoOnPastTheOldRangeAndKeepTheNamesBelowIt) {
  {
    named_children folder;
    std::set<std::string> iso;
    std::set<std::u16string> joliet;
    for (int i = 0; i < 32800; ++i) {
      const CIsoFile& f = folder.add("x", ".dat");
      iso.insert(f.iso_name);
      joliet.insert(f.joliet_name);
    }
    EXPECT_EQ(32800u, iso.size());
    EXPECT_EQ(32800u, joliet.size());
    for (const int i : {32765, 32799}) {
      EXPECT_EQ("X_" + std::to_string(i) + ".DAT", folder.files[size_t(i)]->iso_name);
      EXPECT_EQ(u"x_" + to_utf16(std::to_string(i)) + u".dat", folder.files[size_t(i)]->joliet_name);
    }
  }
  named_children folder;
  const std::string ext = "." + std::string(62, 'e');
  const std::u16string wide_ext = u"." + std::u16string(62, u'e');
  EXPECT_EQ(u"a" + wide_ext, folder.add("a", ext).joliet_name);
  EXPECT_EQ(wide_ext, folder.add("a", ext).joliet_name);  // "_1" has no room beside it
  // Past the old range the extension gives way to the counter.
  for (int i = 32766; i < 32770; ++i) {
    const std::u16string joliet = folder.add("a", ext).joliet_name;
    EXPECT_EQ(u"_" + to_utf16(std::to_string(i)) + wide_ext.substr(0, 58), joliet);
  }
}

TEST(IsoNames, JolietCutsKeepTheExtensionAndWholePairs) {
  const std::string seventy(70, 'n');
  const std::u16string cut = MakeJolietName(seventy, ".txt");
  EXPECT_EQ(64u, cut.size());
  EXPECT_EQ(std::u16string(60, u'n') + u".txt", cut);
  // An extension longer than the limit leaves no name and is cut itself.
  const std::string long_ext = "." + std::string(80, 'e');
  EXPECT_EQ(64u, MakeJolietName("base", long_ext).size());
  // 63 units and then a pair: the pair does not fit and is not split.
  const std::string emoji = std::string(63, 'a') + "\xF0\x9F\x98\x80";
  const std::u16string joliet = MakeJolietName(emoji, "");
  EXPECT_EQ(63u, joliet.size());
  EXPECT_EQ(std::u16string(63, u'a'), joliet);
  const std::u16string fits = MakeJolietName(std::string(62, 'a') + "\xF0\x9F\x98\x80", "");
  EXPECT_EQ(64u, fits.size());
  EXPECT_EQ(u'\xD83D', fits[62]);
}

TEST(IsoNames, RecordLengthsAreEvenAndCountTheVersion) {
  EXPECT_EQ(46u, iso_record_length("README.TXT", true, {false, true}));
  EXPECT_EQ(44u, iso_record_length("README.TXT", true, {false, false}));
  EXPECT_EQ(38u, iso_record_length("DOCS", false, {false, true}));
  EXPECT_EQ(58u, joliet_record_length(u"readme.txt", true, {false, true}));
  EXPECT_EQ(42u, joliet_record_length(u"Docs", false, {false, true}));
  EXPECT_EQ(12u, iso_path_record_length("DOCS"));
  EXPECT_EQ(12u, iso_path_record_length("ABC"));
  EXPECT_EQ(16u, joliet_path_record_length(u"Docs"));
}

}  // namespace
}  // namespace qr::disc
