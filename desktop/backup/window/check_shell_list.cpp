#include "desktop/backup/window/check_shell_list.h"

#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/wupdlock.h>

#include <ctime>
#include <memory>

#include "desktop/backup/check_toggle.h"
#include "desktop/backup/file_types.h"
#include "desktop/backup/selection_globals.h"
#include "desktop/backup/size_text.h"
#include "desktop/backup/tree_rows.h"
#include "desktop/backup/window/check_shell_tree.h"
#include "desktop/backup/window/state_images.h"
#include "selection/qrselection.h"

namespace qr::desktop {

namespace {

constexpr int n = check_image_size;

// Windows file time (100 ns since 1601) as the list shows it: "m/d/yyyy  h:mm AM".
wxString time_text(uint64_t written) {
  if (written == 0) return {};
  const std::time_t t = static_cast<std::time_t>(written / 10'000'000ULL) - 11'644'473'600LL;
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return {};
  const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  return wxString::Format("%d/%d/%d  %d:%02d %s", local.tm_mon + 1, local.tm_mday,
                          local.tm_year + 1900, hour, local.tm_min,
                          local.tm_hour < 12 ? "AM" : "PM");
}

}  // namespace

check_shell_list::check_shell_list(wxWindow* parent, check_shell_tree* tree)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL),
      tree_(tree) {
  images_ = new wxImageList(2 * n, n, true);
  SetImageList(images_, wxIMAGE_LIST_SMALL);
  AppendColumn("Name", wxLIST_FORMAT_LEFT, 220);
  AppendColumn("Size", wxLIST_FORMAT_RIGHT, 90);
  AppendColumn("Type", wxLIST_FORMAT_LEFT, 150);
  AppendColumn("Modified", wxLIST_FORMAT_LEFT, 160);
  Bind(wxEVT_LEFT_DOWN, &check_shell_list::OnLeftDown, this);
  Bind(wxEVT_LIST_ITEM_ACTIVATED, &check_shell_list::OnActivated, this);
  Bind(wxEVT_LIST_COL_CLICK, &check_shell_list::OnColumnClick, this);
}

check_shell_list::~check_shell_list() { delete images_; }

int check_shell_list::ImageOf(int state, bool folder) const {
  const auto key = std::make_pair(state, folder);
  if (auto it = image_index_.find(key); it != image_index_.end()) return it->second;
  // The check box on the left, the type icon on the right, in one image.
  wxBitmap both(2 * n, n, 32);
  {
    wxMemoryDC dc(both);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    std::unique_ptr<wxImageList> checks(make_check_images());
    checks->Draw(state, dc, 0, 0, wxIMAGELIST_DRAW_TRANSPARENT);
    const wxBitmap icon = wxArtProvider::GetBitmap(
        folder ? wxART_FOLDER : wxART_NORMAL_FILE, wxART_LIST, wxSize(n, n));
    if (icon.IsOk()) dc.DrawBitmap(icon, n, 0, true);
  }
  const int index = images_->Add(both);
  image_index_[key] = index;
  return index;
}

void check_shell_list::ShowFolder(const wxTreeItemId& folder) {
  wxWindowUpdateLocker lock(this);
  entries_.clear();
  catalog_rows_.clear();
  folder_path_.clear();
  if (folder.IsOk() && !tree_->IsSpecialNode(folder)) {
    folder_path_ = tree_->GetItemPath(folder);
    folder_state_ = tree_->GetCheckState(folder);
    if (!folder_path_.empty()) entries_ = folder_entries_of(folder_path_);
  }
  RefreshStates();
  ApplyOrder();
  SetItemCount(static_cast<long>(entries_.size()));
  Refresh();
}

void check_shell_list::SortByColumn(int column) {
  order_.clicked(column);
  wxWindowUpdateLocker lock(this);
  ApplyOrder();
  ShowSortIndicator(order_.column, order_.direction != 0);
  Refresh();
}

void check_shell_list::ApplyOrder() {
  if (order_.column < 0) return;
  const std::vector<size_t> rows = ordered_rows(entries_, order_);
  std::vector<folder_entry> entries;
  std::vector<int> states;
  std::vector<catalog_row> catalog_rows;  // restore mode keeps each row's texts beside it
  entries.reserve(rows.size());
  states.reserve(rows.size());
  for (size_t i : rows) {
    entries.push_back(std::move(entries_[i]));
    states.push_back(states_[i]);
    if (i < catalog_rows_.size()) catalog_rows.push_back(std::move(catalog_rows_[i]));
  }
  entries_ = std::move(entries);
  states_ = std::move(states);
  catalog_rows_ = std::move(catalog_rows);
  // The database keeps each row's list index: the tree finds the list's rows by it.
  for (size_t i = 0; i < entries_.size(); ++i) {
    int32_t index = static_cast<int32_t>(i);
    selection::UpdateIItem(entries_[i].path.c_str(), index, tree_->GetTable());
  }
}

void check_shell_list::OnColumnClick(wxListEvent& event) {
  if (event.GetColumn() >= 0) SortByColumn(event.GetColumn());
}

void check_shell_list::ShowCatalogRows(const wxTreeItemId& folder,
                                       std::vector<catalog_row> rows) {
  wxWindowUpdateLocker lock(this);
  entries_.clear();
  folder_path_ = folder.IsOk() ? tree_->GetItemPath(folder) : std::string();
  folder_state_ = folder.IsOk() ? tree_->GetCheckState(folder) : 1;
  for (const catalog_row& r : rows) entries_.push_back(r.entry);
  catalog_rows_ = std::move(rows);
  RefreshStates();
  ApplyOrder();
  SetItemCount(static_cast<long>(entries_.size()));
  Refresh();
}

void check_shell_list::RefreshStates() {
  states_.assign(entries_.size(), 1);
  for (size_t i = 0; i < entries_.size(); ++i) {
    int state = 0;
    if (i < catalog_rows_.size() && catalog_rows_[i].not_selectable)
      states_[i] = 5;
    else if (selection::GetCheckboxState(entries_[i].path.c_str(), state, tree_->GetTable()) == 1 &&
        state != 0)
      states_[i] = state;
    else if (folder_state_ == 1 || folder_state_ == 2)
      states_[i] = folder_state_;
  }
  Refresh();
}

int check_shell_list::GetCheckState(long index) const {
  return index >= 0 && static_cast<size_t>(index) < states_.size() ? states_[index] : 5;
}

long check_shell_list::FindItemByName(const std::string& name) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].name == name) return static_cast<long>(i);
  return -1;
}

wxString check_shell_list::OnGetItemText(long item, long column) const {
  if (item < 0 || static_cast<size_t>(item) >= entries_.size()) return {};
  const folder_entry& e = entries_[item];
  if (static_cast<size_t>(item) < catalog_rows_.size()) {
    const catalog_row& r = catalog_rows_[item];
    switch (column) {
      case 0: return wxString::FromUTF8(e.name);
      case 1: return wxString::FromUTF8(r.size);
      case 2: return wxString::FromUTF8(r.type);
      default: return wxString::FromUTF8(r.date);
    }
  }
  switch (column) {
    case 0: return wxString::FromUTF8(e.name);
    case 1: return wxString::FromUTF8(list_size_text(e.size));
    case 2: return wxString::FromUTF8(file_type_name(e.name, e.folder));
    default: return time_text(e.written);
  }
}

int check_shell_list::OnGetItemImage(long item) const {
  if (item < 0 || static_cast<size_t>(item) >= entries_.size()) return -1;
  return ImageOf(GetCheckState(item), entries_[item].folder);
}

void check_shell_list::ToggleItem(long index) {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return;
  wxWindowUpdateLocker lock(this);
  const folder_entry e = entries_[index];
  const int shown = GetCheckState(index);
  selection_state().totals_incremental = shown == 1 || shown == 2;
  if (shown == 5) return;
  if (before_toggle_) before_toggle_();
  item_record r;
  r.path = e.path;
  // A folder the tree shows is tied to its item, so that the tree redraws it too.
  if (const wxTreeItemId shown_item = tree_->FindItemByPath(e.path); shown_item.IsOk())
    r.tree_item = tree_->IdOf(shown_item);
  r.list_item = static_cast<int32_t>(index);
  r.state = shown;
  r.only_child = entries_.size() == 1 ? 1 : 0;
  record_item(r, tree_->GetTable(), {});
  toggle_request request;
  request.path = e.path;
  request.shown = shown;
  request.from_list = true;
  request.first_other_content = 1;
  for (size_t i = 0; i < states_.size(); ++i)
    if (static_cast<long>(i) != index && states_[i] >= 2 && states_[i] <= 4)
      request.uncheck_other_content = 1;
  request.table = tree_->GetTable();
  const toggle_result result = toggle_check(request, [](uint32_t) { return 1; });
  // The tree copies the changed rows onto its items; the list reads its own rows' states.
  tree_->ApplyChangedRows();
  RefreshStates();
  if (toggled_ && (result.outcome == toggle_outcome::checked ||
                   result.outcome == toggle_outcome::unchecked))
    toggled_(e.path, result.outcome == toggle_outcome::checked, shown == 1 || shown == 2);
}

void check_shell_list::OpenItem(long index) {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return;
  // A copy: selecting the folder in the tree refills the list.
  const folder_entry e = entries_[index];
  if (!e.folder) return;  // a file is not opened
  tree_->RegisterPathItems(e.path);
  const wxTreeItemId item = tree_->FindItemByPath(e.path);
  if (!item.IsOk()) return;
  tree_->EnsureVisible(item);
  tree_->SelectItem(item);
  item_record r;
  r.path = e.path;
  r.tree_item = tree_->IdOf(item);
  r.double_click = true;
  r.only_child = entries_.size() == 1 ? 1 : 0;
  record_item(r, tree_->GetTable(), {});
}

void check_shell_list::OnLeftDown(wxMouseEvent& event) {
  int flags = 0;
  const long index = HitTest(event.GetPosition(), flags);
  wxRect rect;
  // The check box is the image's left 16 pixels.
  if (index >= 0 && GetItemRect(index, rect, wxLIST_RECT_ICON) &&
      event.GetX() >= rect.GetLeft() && event.GetX() < rect.GetLeft() + n) {
    ToggleItem(index);
    return;
  }
  event.Skip();
}

void check_shell_list::OnActivated(wxListEvent& event) { OpenItem(event.GetIndex()); }

}  // namespace qr::desktop
