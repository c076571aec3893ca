/*
 * Edits the file filters of an options record: three attribute switches, two default-list switches
 * and the user's own patterns. The page works on a copy of the patterns, entries_, and derives the
 * visible rows from it and the default-list boxes; each change goes to entries_ or a box first and
 * then through rebuild(). Its Add button opens a modal dialog that gathers typed filters and picks
 * from the registered extensions, and hands them back as entries to append. The record changes
 * only in store().
 */
#include "desktop/options/window/filters_page.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "desktop/app/filter_lists.h"
#include "desktop/controls/list_column_fit.h"
#include "desktop/controls/window_spacing.h"
#include "desktop/options/window/option_message.h"
#include "desktop/options/window/page_layout.h"
#include "platform/fs/special_folders.h"
#include "platform/process/program_start.h"

namespace qr::desktop::options {
namespace {

constexpr int add_button = 1241;
constexpr int remove_button = 1242;
constexpr int view_exclusions = 1727;
constexpr int view_inclusions = 1728;

wxListCtrl* make_list(wxWindow* parent, int id, wxSize size) {
  auto* list = new wxListCtrl(parent, id, wxDefaultPosition, parent->FromDIP(size),
                              wxLC_REPORT | wxBORDER_SUNKEN);
  list->AppendColumn("Extensions", wxLIST_FORMAT_LEFT, parent->FromDIP(90));
  list->AppendColumn("File Types", wxLIST_FORMAT_LEFT, parent->FromDIP(250));
  return list;
}

// Starting from -1 makes GetNextItem look from the first row, and -1 again means no more are
// selected. The rows come out in ascending order, and the result is empty when nothing is
// selected.
std::vector<int> selected_rows(wxListCtrl* list) {
  std::vector<int> rows;
  for (long i = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i != -1;
       i = list->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    rows.push_back(int(i));
  return rows;
}

}  // namespace

// ---- The dialog

filters_dialog::filters_dialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Filters") {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, "Registered File Extensions"), 0, wxLEFT | wxTOP,
             FromDIP(window_edge));
  registered_ = make_list(this, 1303, wxSize(360, 200));
  // Kept beside the list in the same order, since on_ok() uses a selected row number directly as
  // an index into it. Sorting or filtering the list alone would add the wrong extensions.
  extensions_ = registered_extensions();
  for (const registered_extension& e : extensions_) {
    // Inserting at the current item count appends the row, which keeps row numbers equal to
    // indexes in extensions_.
    const long row = registered_->InsertItem(registered_->GetItemCount(), wx_text(e.extension));
    registered_->SetItem(row, 1, wx_text(e.type));
  }
  sizer->Add(registered_, 1, wxALL | wxEXPAND, FromDIP(window_edge));
  auto* typed = new wxStaticBoxSizer(wxVERTICAL, this, "Additional Filters");
  const int ids[] = {1315, 1316, 1318, 1320};
  for (int i = 0; i < 4; ++i)
    typed_[i] = add_field(typed->GetStaticBox(), typed, ids[i],
                          "Filter " + std::to_string(i + 1), "");
  sizer->Add(typed, 0, wxLEFT | wxRIGHT | wxEXPAND, FromDIP(window_edge));
  sizer->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND,
             FromDIP(window_edge));
  SetSizerAndFit(sizer);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_ok(); }, wxID_OK);
  // Activating a row takes the same path as OK, so the typed filters are collected and the
  // question about the selected rows is still asked.
  registered_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { on_ok(); });
  CentreOnParent();
}

// Builds the result afresh from the typed fields, then adds the selected extensions if the user
// agrees. With two entries from the typed fields and rows 0 and 3 selected, Yes gives four
// entries, the typed ones first, and No gives two. The dialog closes with OK either way.
void filters_dialog::on_ok() {
  std::vector<std::string> typed;
  for (wxTextCtrl* field : typed_) typed.push_back(utf8(field->GetValue()));
  entries_ = typed_filter_entries(typed);
  const std::vector<int> rows = selected_rows(registered_);
  if (!rows.empty() && show_message(this, 49, wxYES_NO | wxICON_QUESTION) == wxID_YES)
    for (int row : rows) entries_.push_back(extensions_.at(size_t(row)).entry());
  EndModal(wxID_OK);
}

// ---- The page

filters_page::filters_page(wxWindow* parent, const option_session& session, bool reload_lists)
    : option_page(parent, session), reload_lists_(reload_lists) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* boxes = new wxGridSizer(2, 0, 0);
  hidden_ = add_check(this, boxes, 1064, "Exclude &Hidden Files", false);
  default_exclusions_ = add_check(this, boxes, 1563, "&Use Default Exclusion List", false);
  system_ = add_check(this, boxes, 1065, "Exclude &System Files", false);
  default_inclusions_ = add_check(this, boxes, 1735, "Use &Default Inclusion List", false);
  readonly_ = add_check(this, boxes, 1240, "Exclude R&ead Only Files", false);
  sizer->Add(boxes, 0, wxALL | wxEXPAND, FromDIP(row_border));
  sizer->Add(new wxStaticText(this, wxID_ANY, "Excluded File(s)"), 0, wxLEFT, FromDIP(row_border));
  list_ = make_list(this, 1237, wxSize(360, 160));
  sizer->Add(list_, 1, wxALL | wxEXPAND, FromDIP(row_border));
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  for (auto [id, label] : {std::pair{add_button, "&Add..."}, std::pair{remove_button, "&Remove"},
                           std::pair{view_exclusions, "&View Exclusion List"},
                           std::pair{view_inclusions, "View &Inclusion List"}})
    buttons->Add(new wxButton(this, id, label), 0, wxRIGHT, FromDIP(row_border));
  sizer->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(row_border));
  set_page_rows(sizer);

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // The dialog lives on the stack, so its entries must be copied before this handler returns;
    // add_entries() does that. Anything but OK leaves the page as it was.
    filters_dialog dialog(this);
    if (dialog.ShowModal() == wxID_OK) add_entries(dialog.entries());
  }, add_button);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_remove(); }, remove_button);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { view_list(default_exclusion_file); },
       view_exclusions);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { view_list(default_inclusion_file); },
       view_inclusions);
  // The default lists contribute rows of their own, so switching either box changes what the list
  // shows. The boxes are passed to filter_rows() as they stand.
  for (wxCheckBox* box : {default_exclusions_, default_inclusions_})
    box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { rebuild(); });
}

// The boxes must be set before rebuild(), which reads the two default-list boxes. SetValue on a
// check box sends no event, so the list is built once here.
void filters_page::load() {
  const OptionsRecord& o = session_.options();
  hidden_->SetValue(o.Excl_Hidden);
  system_->SetValue(o.Excl_System);
  readonly_->SetValue(o.Excl_Readonly);
  default_exclusions_->SetValue(o.Excl_Defa_Filter);
  default_inclusions_->SetValue(o.Incl_Defa_Filter);
  entries_ = o.Excl_Exts;
  rebuild();
}

// Makes rows_ and the list control again from entries_ and the two boxes. Row i of the control is
// rows_[i], which on_remove() relies on when it passes selected row numbers along with rows_.
// DeleteAllItems keeps the columns, and the selection is lost.
void filters_page::rebuild() {
  rows_ = filter_rows(entries_, default_exclusions_->GetValue(), default_inclusions_->GetValue());
  list_->DeleteAllItems();
  for (const filter_row& r : rows_) {
    const long row = list_->InsertItem(list_->GetItemCount(), wx_text(r.pattern));
    list_->SetItem(row, 1, wx_text(r.type));
  }
  fit_list_columns(*list_);
  // Only the user's own entries decide this, not the rows shown: the default lists alone do not
  // count here.
  FindWindow(remove_button)->Enable(can_remove_filters(entries_));
}

void filters_page::add_entries(const std::vector<std::string>& entries) {
  entries_.insert(entries_.end(), entries.begin(), entries.end());
  rebuild();
}

// remove_asks() decides from the selected rows whether there is anything to ask about; if not, the
// click does nothing. After a Yes the entries are changed, not the control, and rebuild() brings
// rows_ and the list back in step.
void filters_page::on_remove() {
  const std::vector<int> selected = selected_rows(list_);
  if (!remove_asks(rows_, selected)) return;
  if (show_message(this, 501, wxYES_NO | wxICON_QUESTION) != wxID_YES) return;
  remove_filter_rows(entries_, rows_, selected);
  rebuild();
}

void filters_page::view_list(const char* file) {
  proc::open_with_viewer(fs::program_folder_host() + "/" + file);
}

void filters_page::store() {
  OptionsRecord& o = session_.options();
  o.Excl_Hidden = hidden_->GetValue();
  o.Excl_System = system_->GetValue();
  o.Excl_Readonly = readonly_->GetValue();
  o.Excl_Defa_Filter = default_exclusions_->GetValue();
  o.Incl_Defa_Filter = default_inclusions_->GetValue();
  o.Excl_Exts = entries_;
  // Runs after the switches are stored, because the loader is handed the record itself. It is
  // skipped when both switches are off or the session has no place for the lists.
  if (reload_lists_ && (o.Excl_Defa_Filter || o.Incl_Defa_Filter) && session_.default_lists)
    LoadDefaultFilterLists(o, *session_.default_lists);
}

}  // namespace qr::desktop::options
