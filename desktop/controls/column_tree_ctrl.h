#pragma once
// The tree of the tree-list control: rows with several text columns under a header that
// sorts them, as the media and restore views list media, backup locations and jobs. Each row
// keeps its column texts joined (column_text.h), a free value of its owner, a bold flag and a
// text colour. It is a wxDataViewCtrl over a model of its own, which gives it the native
// header, sort marks and scrolling; rows sort with row_order.h, folders first.

#include <memory>
#include <string>
#include <vector>

#include <wx/dataview.h>

namespace qr::desktop {

class column_tree_model;

class CColumnTreeCtrl : public wxDataViewCtrl {
 public:
  enum column_alignment { align_left = 0, align_right = 1, align_centre = 2 };
  enum expand_code { collapse = 0, expand = 1, toggle = 2 };

  CColumnTreeCtrl(wxWindow* parent, wxWindowID id, long style = wxDV_MULTIPLE | wxDV_ROW_LINES);
  ~CColumnTreeCtrl() override;

  // Images the rows' image indexes name (column 0 shows them).
  void SetImages(const std::vector<wxBitmapBundle>& images);

  // Appends a column at `index` (the only place a column can go: columns are added in order);
  // the new column's index, or -1.
  int InsertColumn(int index, const wxString& text, int alignment = align_left, int width = -1);

  // A new row under `parent` (none: the top level) after `after` (none: last), with its
  // column-0 text and images.
  wxDataViewItem InsertItem(const wxString& text, int image = -1, int selected_image = -1,
                            const wxDataViewItem& parent = wxDataViewItem(),
                            const wxDataViewItem& after = wxDataViewItem());
  bool SetItemText(const wxDataViewItem& item, int column, const wxString& text);
  wxString GetItemText(const wxDataViewItem& item, int column) const;
  // The row's joined text, every column in one string.
  std::wstring GetJoinedText(const wxDataViewItem& item) const;
  bool SetItemValue(const wxDataViewItem& item, int value);
  int GetItemValue(const wxDataViewItem& item) const;
  bool SetItemBold(const wxDataViewItem& item, bool bold, bool repaint = true);
  bool IsItemBold(const wxDataViewItem& item) const;
  bool SetItemTextColour(const wxDataViewItem& item, const wxColour& colour);
  bool ItemHasChildren(const wxDataViewItem& item) const;
  wxDataViewItem GetParentItem(const wxDataViewItem& item) const;
  std::vector<wxDataViewItem> GetChildItems(const wxDataViewItem& parent) const;
  bool DeleteItem(const wxDataViewItem& item);
  bool DeleteAllItems();
  bool Expand(const wxDataViewItem& item, int code);
  // Sorts the rows in `column` and direction. The native control sorts every level at once,
  // so `parent` only says where the caller looks; the whole tree follows the column.
  bool SortChildren(const wxDataViewItem& parent, int column, bool ascending);

  // Rows with children before rows without (on from construction).
  void SetFoldersFirst(bool on);

  // Widens every column that is narrower than its header text or its widest value (in column
  // 0 after the row's indent and image), so no text ends in "..." at the present widths.
  void FitColumnsToText();

  // The columns' widths in order and their sum; the column-width record takes them.
  std::vector<unsigned> ColumnWidths() const;
  int TotalWidth();

 private:
  wxObjectDataPtr<column_tree_model> model_;
};

}  // namespace qr::desktop
