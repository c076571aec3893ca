/*
 * Hosts the column tree in a panel and turns its selection changes into category notices for an
 * owner window. Each change updates the stored item and flags first and sends the notice last,
 * since the owner reads them from inside its handler.
 */
#include "desktop/controls/tree_list_ctrl.h"

#include <wx/sizer.h>

namespace qr::desktop {

wxDEFINE_EVENT(EVT_TREELIST_SELCATEGORY, wxCommandEvent);

CTreeListCtrl::CTreeListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position,
                             const wxSize& size)
    : wxPanel(parent, id, position, size, wxTAB_TRAVERSAL | wxBORDER_NONE) {
  tree = new CColumnTreeCtrl(this, tree_id);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(tree, 1, wxEXPAND);
  SetSizer(sizer);
  tree->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &CTreeListCtrl::on_selection_changed, this);
  tree->Bind(wxEVT_DATAVIEW_COLUMN_SORTED, &CTreeListCtrl::on_sorted, this);
}

// Takes effect at the next selection change; a null window stops the notices.
void CTreeListCtrl::SetNotifyWnd(wxWindow* window, bool is_restore_view) {
  notify_ = window;
  notify_is_restore_view_ = is_restore_view;
}

void CTreeListCtrl::on_selection_changed(wxDataViewEvent& event) {
  event.Skip();
  selected_ = tree->GetCurrentItem();
  // The current item can be one that is not selected, so the selection itself is asked then.
  if (!selected_.IsOk() || !tree->IsSelected(selected_)) selected_ = tree->GetSelection();
  const bool has_row = selected_.IsOk();
  // The old flags go in and the new ones replace them, so this must run once per change for
  // `previous_job_level` to be right.
  categories_ = evaluate_categories(
      categories_, has_row, has_row ? tree->GetItemText(selected_, 0).ToStdWstring() : L"",
      has_row ? tree->GetItemText(selected_, 1).ToStdWstring() : L"", notify_is_restore_view_);
  if (!notify_ || !categories_.notifies()) return;
  wxCommandEvent notice(EVT_TREELIST_SELCATEGORY, WM_TREELIST_SELCATEGORY);
  notice.SetEventObject(this);
  notify_->ProcessWindowEvent(notice);
}

void CTreeListCtrl::on_sorted(wxDataViewEvent& event) {
  event.Skip();
  // With no sorting column the last known column and direction are kept.
  if (const wxDataViewColumn* column = tree->GetSortingColumn()) {
    sort_column_ = int(column->GetModelColumn());
    sort_ascending_ = column->IsSortOrderAscending();
  }
  tree->TotalWidth();
}

}  // namespace qr::desktop
