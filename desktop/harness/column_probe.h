#pragma once
// Whether a report list's columns show their texts whole, through the toolkit's geometry: a
// column is at least as wide as its header text and as each of its values (in column 0 after
// the rows' small image), with the few pixels the control keeps at the text's sides; and,
// where a list is seen at its window's first size, whether every column lies wholly inside
// the rows' visible width.

#include <gtest/gtest.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>

namespace qr::gui_test {

// The room a list keeps beside a cell's text.
inline constexpr int cell_text_room = 8;
// The room beside the text of a cell that shows the row's image before it, whose margins the
// list adds: with 12 pixels "Local Disk (Q:)" ends in "...", with 24 it shows whole.
inline constexpr int image_cell_text_room = 16;

// From `first` on (a list whose names may end in "..." is checked from column 1).
inline void expect_list_columns_fit(const wxListCtrl& list, const std::string& what,
                                    int first = 0) {
  const wxImageList* images = list.GetImageList(wxIMAGE_LIST_SMALL);
  const int image_width = images != nullptr ? images->GetSize().x : 0;
  for (int column = first; column < list.GetColumnCount(); ++column) {
    wxListItem header;
    header.SetMask(wxLIST_MASK_TEXT);
    list.GetColumn(column, header);
    const int width = list.GetColumnWidth(column);
    EXPECT_GE(width, list.GetTextExtent(header.GetText()).x + cell_text_room)
        << what << ": header \"" << header.GetText() << "\"";
    for (long row = 0; row < list.GetItemCount(); ++row) {
      const wxString text = list.GetItemText(row, column);
      EXPECT_GE(width, (column == 0 ? image_width + image_cell_text_room : cell_text_room) +
                           list.GetTextExtent(text).x)
          << what << ": \"" << text << "\" in \"" << header.GetText() << "\"";
    }
  }
}

// Every column (from `first` on) fits its texts, and every column ends inside the rows' window
// (without its scroll bar), so none is cut by the list's edge.
inline void expect_list_columns_shown(const wxListCtrl& list, const std::string& what,
                                      int first = 0) {
  expect_list_columns_fit(list, what, first);
  // The rows' window is the list's tallest child (the header is the other).
  const wxWindow* rows = &list;
  for (const wxWindow* child : list.GetChildren())
    if (rows == &list || child->GetSize().y > rows->GetSize().y) rows = child;
  const int visible = rows->GetClientSize().x;
  int right = 0;
  for (int column = 0; column < list.GetColumnCount(); ++column) {
    right += list.GetColumnWidth(column);
    wxListItem header;
    header.SetMask(wxLIST_MASK_TEXT);
    list.GetColumn(column, header);
    EXPECT_LE(right, visible) << what << ": \"" << header.GetText()
                              << "\" ends beyond the list's edge";
  }
}

// Gives `root` and everything below it a modification time whose text is as wide as a list's
// time gets (two-digit month, day and hour), so a test of the columns holds at any hour of
// the day it runs.
inline void give_widest_list_times(const std::string& root) {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 28;
  local.tm_hour = 10;
  local.tm_min = 58;
  local.tm_isdst = -1;
  const timespec when{std::mktime(&local), 0};
  const timespec times[2] = {when, when};
  const auto touch = [&](const std::filesystem::path& p) {
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
  };
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    touch(entry.path());
  touch(root);
}

}  // namespace qr::gui_test
