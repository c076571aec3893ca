#pragma once
// The tree-list control as a view places it: the column tree (column_tree_ctrl.h) in a frame
// that tells an owner window when the selected row falls into one of the catalogue's
// categories (tree_categories.h). The owner reads the frame's flags when it receives
// EVT_TREELIST_SELCATEGORY. Activations (double-click, Enter), context menus and clicks reach
// the owner as the tree's own wxEVT_DATAVIEW_* events.

#include <wx/panel.h>

#include "desktop/controls/column_tree_ctrl.h"
#include "desktop/controls/tree_categories.h"

namespace qr::desktop {

// Sent (processed at once, not queued) to the notify window; its id is WM_TREELIST_SELCATEGORY.
wxDECLARE_EVENT(EVT_TREELIST_SELCATEGORY, wxCommandEvent);

class CTreeListCtrl : public wxPanel {
 public:
  // The control ids of the frame's place in a view and of its tree.
  static constexpr int frame_id = 1823;
  static constexpr int tree_id = 373;

  CTreeListCtrl(wxWindow* parent, wxWindowID id = frame_id,
                const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize);

  // The window told of categories; nothing is sent before it is set. The restore view says
  // so: its rows have no group texts of their own, so column 0 is not looked at for it.
  void SetNotifyWnd(wxWindow* window, bool is_restore_view = false);

  const tree_categories& categories() const { return categories_; }
  wxDataViewItem selected_item() const { return selected_; }
  int sort_column() const { return sort_column_; }
  bool sort_ascending() const { return sort_ascending_; }

  CColumnTreeCtrl* tree;

 private:
  void on_selection_changed(wxDataViewEvent& event);
  void on_sorted(wxDataViewEvent& event);

  wxWindow* notify_ = nullptr;
  bool notify_is_restore_view_ = false;
  tree_categories categories_;
  wxDataViewItem selected_;
  int sort_column_ = -1;
  bool sort_ascending_ = true;
};

}  // namespace qr::desktop
