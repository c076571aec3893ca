// Column texts of a tree-list row and the order of rows when a column is sorted.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "desktop/controls/column_text.h"
#include "desktop/controls/row_order.h"

namespace qr::desktop {
namespace {

const std::wstring S(1, column_separator);

TEST(ColumnText, ReadsSegments) {
  struct row {
    std::wstring joined;
    size_t column;
    std::wstring expected;
  } rows[] = {
      {L"a" + S + L"b" + S + L"c", 0, L"a"},
      {L"a" + S + L"b" + S + L"c", 2, L"c"},
      {L"a" + S + L"b", 2, L""},  // fewer segments
      {S + L"b", 0, L""},
      {S + L"b", 1, L"b"},
      {L"a" + S + S + L"c", 1, L""},
      {L"", 0, L""},
      // A name whose UTF-8 form carries the byte 182 is not split.
      {L"K\u00f6ln" + S + L"Tape", 0, L"K\u00f6ln"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(column_text(r.joined, r.column), r.expected) << r.column;
  }
}

TEST(ColumnText, WritesOneSegmentAndKeepsTheOthers) {
  struct row {
    std::wstring joined;
    size_t column;
    std::wstring text;
    std::wstring expected;
  } rows[] = {
      {L"a", 2, L"x", L"a" + S + S + L"x"},
      {L"a", 3, L"x", L"a" + S + S + S + L"x"},
      {L"", 1, L"x", S + L"x"},  // column 0 stays empty
      {L"a" + S + L"b" + S + L"c", 1, L"long", L"a" + S + L"long" + S + L"c"},
      {L"a" + S + S + L"c", 0, L"", S + S + L"c"},
      {L"a" + S + L"b", 1, L"", L"a" + S},
      {L"a" + S, 1, L"x", L"a" + S + L"x"},
  };
  for (const row& r : rows) {
    std::wstring joined = r.joined;
    set_column_text(joined, r.column, r.text);
    EXPECT_EQ(joined, r.expected) << r.column;
  }
}

TEST(RowOrder, ComparesTexts) {
  struct row {
    std::wstring a, b;
    int sign;
  } rows[] = {
      {L"Set 9", L"Set 10", -1},        // numbers as numbers
      {L"Set 10", L"Set 9", 1},
      {L"Set 010", L"Set 10", -1},      // equal numbers: whole texts, ignoring case
      {L"abc", L"ABC", 0},
      {L"Tape 2", L"Disk 10", 1},       // parts before the digits differ: whole texts
      {L"a10", L"b9", -1},
      {L"abc", L"abc5", -1},            // no digits counts as 0
      {L"x99999999999999999999", L"x100000000000000000000", -1},  // longer than 64 bits
      {L"apple", L"Banana", -1},
      {L"", L"a", -1},
  };
  for (const row& r : rows) {
    const int c = compare_column_texts(r.a, r.b);
    EXPECT_EQ((c > 0) - (c < 0), r.sign) << std::string(r.a.begin(), r.a.end());
  }
}

TEST(RowOrder, FoldersStayFirstInBothDirections) {
  struct item {
    std::wstring text;
    bool children;
  };
  std::vector<item> items = {{L"b 2", false}, {L"z", true}, {L"b 10", false}, {L"a", true}};
  auto sorted = [&](bool ascending) {
    std::vector<item> copy = items;
    std::stable_sort(copy.begin(), copy.end(), [&](const item& x, const item& y) {
      return compare_rows({x.text, x.children}, {y.text, y.children}, ascending) < 0;
    });
    std::vector<std::wstring> texts;
    for (const item& i : copy) texts.push_back(i.text);
    return texts;
  };
  EXPECT_EQ(sorted(true), (std::vector<std::wstring>{L"a", L"z", L"b 2", L"b 10"}));
  EXPECT_EQ(sorted(false), (std::vector<std::wstring>{L"z", L"a", L"b 10", L"b 2"}));
}

}  // namespace
}  // namespace qr::desktop
