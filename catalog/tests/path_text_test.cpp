// The path hash kept in the HASH columns, path comparison, job keys and column texts.

#include "catalog/path_text.h"

#include <gtest/gtest.h>

#include <string>

#include "catalog/column_text.h"
#include "catalog/qrcatalog.h"
#include "foundation/job_key.h"

namespace qr::catalog {
namespace {

TEST(PathHash, StoredExamples) {
  struct example {
    std::string path;
    uint32_t hash;
  };
  const example examples[] = {{"ABC", 17763},
                              {"C:", 1130},
                              {"\xC4", 268435252},  // bytes from 0x80 count as negative
                              {"A\xC4", 980},
                              {"", 0}};
  for (const example& e : examples) {
    EXPECT_EQ(PathHash(e.path.c_str()), e.hash) << e.path;
    EXPECT_EQ(path_hash(e.path), e.hash) << e.path;
  }
  EXPECT_EQ(PathHash(nullptr), 0u);
}

TEST(PathHash, GoesOnFromTheHashOfTheFirstPart) {
  const std::string deep = "C:\\Documents and Settings\\meeting notes 3\\plan_7\\report_1.doc";
  for (const std::string& path : {deep, std::string("A\xC4"), std::string("C:")}) {
    for (size_t cut = 0; cut <= path.size(); ++cut)
      EXPECT_EQ(path_hash_after(path_hash(path.substr(0, cut)), path.substr(cut)), path_hash(path))
          << path << " cut at " << cut;
  }
}

TEST(PathHash, FoldsOnlyAsciiLettersAndStaysBelow2To28) {
  EXPECT_EQ(PathHash("c:\\backups"), PathHash("C:\\BACKUPS"));
  EXPECT_NE(PathHash("\xC3\xA4"), PathHash("\xC3\x84"));  // a-umlaut and A-umlaut differ
  std::string deep = "C:";
  for (int i = 0; i < 300; ++i) deep += "\\folder" + std::to_string(i) + "\xE2\x82\xAC";
  EXPECT_LT(PathHash(deep.c_str()), 1u << 28);
  // The hash only picks candidates: these two folders share one.
  EXPECT_EQ(PathHash("C:\\data\\AQ"), PathHash("C:\\data\\BA"));
}

TEST(PathText, ComparesAndSplits) {
  EXPECT_TRUE(equal_ignoring_case("C:\\Backups", "c:\\backups"));
  EXPECT_FALSE(equal_ignoring_case("C:\\Backups", "C:\\Backup"));
  EXPECT_FALSE(equal_ignoring_case("\xC3\xA4", "\xC3\x84"));
  bool found = false;
  EXPECT_EQ(parent_path("C:\\a\\b.txt", found), "C:\\a");
  EXPECT_TRUE(found);
  EXPECT_EQ(parent_path("C:", found), "");
  EXPECT_FALSE(found);
  EXPECT_EQ(leaf_name("C:\\a\\b.txt"), "b.txt");
  EXPECT_EQ(leaf_name("plain"), "plain");
}

TEST(JobKey, AcceptsOnlyKeysThatNameAFolderInside) {
  struct example {
    const char* key;
    bool valid;
  };
  const example examples[] = {
      {"5f3a9c01", true},  {"1a2b", true},       {"0", true},        {"version", true},
      {"00000000", true},  {"del_info", true},   {"zzzzzzzz", true}, {"", false},
      {"5F3A9C01", false}, {"123456789", false}, {"..", false},      {"../x", false},
      {"a\\b", false},     {"a/b", false},       {"abc g", false},   {"VERSION", false}};
  for (const example& e : examples)
    EXPECT_EQ(is_job_key(e.key, job_key_form::catalogue), e.valid) << e.key;
}

TEST(ColumnText, CutsWholeCharactersAndTestsDigits) {
  EXPECT_EQ(fit_column("abcdef", 4), "abcd");
  EXPECT_EQ(fit_column("ab\xE2\x82\xAC", 4), "ab");  // a euro sign is not cut in two
  EXPECT_EQ(fit_column("ab\xE2\x82\xAC", 5), "ab\xE2\x82\xAC");
  EXPECT_EQ(trim_trailing_blanks("ab  "), "ab");
  EXPECT_EQ(trim_trailing_blanks("   "), "");
  EXPECT_EQ(IsAllDigits("20240131235959"), 0);
  EXPECT_EQ(IsAllDigits(""), 0);
  EXPECT_EQ(IsAllDigits("2024013123595 "), -1);
  EXPECT_EQ(IsAllDigits("2024-01"), -1);
}

}  // namespace
}  // namespace qr::catalog
