/*
 * Checks the row order of the backup file list after clicks on its column headings. Each test
 * feeds clicks to a fresh list_order, and ordered_rows answers with row indexes, which are turned
 * into names for comparison. The entries themselves are never moved.
 */
#include "desktop/backup/file_list_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qr::desktop {
namespace {

// The list as the folder shows it: folders first, each group in name order.
const std::vector<folder_entry> entries = {
    {"Beta", "C:\\d\\Beta", true, 0, 50},
    {"alpha", "C:\\d\\alpha", true, 0, 90},
    {"big.iso", "C:\\d\\big.iso", false, 5'000'000'000, 10},
    {"mid.txt", "C:\\d\\mid.txt", false, 20'000, 30},
    {"same.doc", "C:\\d\\same.doc", false, 19'500, 20},
    {"zero.txt", "C:\\d\\zero.txt", false, 0, 40},
};

// The indexes must come from ordered_rows over the shared entries table, since they are used on it
// unchecked.
std::vector<std::string> names(const std::vector<size_t>& rows) {
  std::vector<std::string> out;
  for (size_t i : rows) out.push_back(entries[i].name);
  return out;
}

TEST(ListOrder, ClicksFlipTheSortedColumnOnly) {
  list_order o;
  EXPECT_EQ(names(ordered_rows(entries, o)),
            (std::vector<std::string>{"Beta", "alpha", "big.iso", "mid.txt", "same.doc",
                                      "zero.txt"}));
  o.clicked(size_column);
  EXPECT_EQ(o.direction, 1);
  o.clicked(size_column);
  EXPECT_EQ(o.direction, 0);
  o.clicked(name_column);
  EXPECT_EQ(o.column, name_column);
  EXPECT_EQ(o.direction, 1);
}

TEST(ListOrder, SizeSortKeepsFoldersFirstThenLast) {
  list_order o;
  o.clicked(size_column);
  // 20,000 and 19,500 bytes are both 20 KB as the list shows them: they keep their order.
  EXPECT_EQ(names(ordered_rows(entries, o)),
            (std::vector<std::string>{"Beta", "alpha", "zero.txt", "mid.txt", "same.doc",
                                      "big.iso"}));
  // Descending is not the ascending result reversed: mid.txt stays ahead of same.doc, and Beta
  // ahead of alpha, because equal sizes keep their given order both ways.
  o.clicked(size_column);
  EXPECT_EQ(names(ordered_rows(entries, o)),
            (std::vector<std::string>{"big.iso", "mid.txt", "same.doc", "zero.txt", "Beta",
                                      "alpha"}));
}

// Folders and files are sorted as two groups, with folders first on one click and last on two.
// Names compare without case, so alpha comes before Beta. By time the files run 10, 20, 30, 40,
// which puts same.doc before mid.txt.
TEST(ListOrder, OtherColumnsSortFoldersAndFiles) {
  const struct {
    int column;
    int clicks;
    std::vector<std::string> expected;
  } cases[] = {
      {name_column, 1, {"alpha", "Beta", "big.iso", "mid.txt", "same.doc", "zero.txt"}},
      {name_column, 2, {"zero.txt", "same.doc", "mid.txt", "big.iso", "Beta", "alpha"}},
      {modified_column, 1, {"Beta", "alpha", "big.iso", "same.doc", "mid.txt", "zero.txt"}},
      {modified_column, 2, {"zero.txt", "mid.txt", "same.doc", "big.iso", "alpha", "Beta"}},
  };
  for (const auto& c : cases) {
    list_order o;
    for (int k = 0; k < c.clicks; ++k) o.clicked(c.column);
    EXPECT_EQ(names(ordered_rows(entries, o)), c.expected) << c.column << " x" << c.clicks;
  }
}

}  // namespace
}  // namespace qr::desktop
