/*
 * Runs two list dialogs on one base: the first lists schedules with logged runs, the second the
 * runs of the schedule opened from the first. The base owns the list control, the sort and the
 * buttons, and reaches the rows through virtual calls that the derived dialogs answer from their
 * own rows_ vector. List position and vector index are kept equal: a sort reorders the vector
 * first and then refills the list, so a selected position can index rows_ directly. A delete is
 * followed by a fresh read and show_rows.
 */
#include "desktop/schedule/window/schedule_logs_dialogs.h"

#include <algorithm>
#include <numeric>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "desktop/app/time_text.h"
#include "desktop/controls/list_commands.h"
#include "desktop/controls/ok_cancel_row.h"
#include "desktop/schedule/schedule_codes.h"
#include "desktop/schedule/window/schedule_message.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "platform/process/program_start.h"

namespace qr::desktop::schedule {
namespace {

// EndModal may be called only on a dialog that runs modally; one shown with Show is hidden instead
// and stays alive for its owner.
void finish(wxDialog* dialog, int code) {
  if (dialog->IsModal())
    dialog->EndModal(code);
  else
    dialog->Hide();
}

}  // namespace

log_list_dialog::log_list_dialog(wxWindow* parent, const char* caption, const char* label_text,
                                 const char* first_column, const char* second_column,
                                 const char* empty_hint)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  const int gap = FromDIP(8);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  label_ = new wxStaticText(this, logs_id::label, wxString::FromUTF8(label_text));
  sizer->Add(label_, 0, wxALL, gap);
  list_ = new wxListCtrl(this, logs_id::list, wxDefaultPosition, FromDIP(wxSize(420, 240)),
                         wxLC_REPORT);
  list_->AppendColumn(first_column, wxLIST_FORMAT_LEFT, FromDIP(140));
  list_->AppendColumn(second_column, wxLIST_FORMAT_LEFT, FromDIP(260));
  sizer->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, gap);

  // Cancel and OK in the order of every dialog, Delete apart at the left.
  wxStdDialogButtonSizer* buttons = ok_cancel_row(this);
  auto* remove = new wxButton(this, logs_id::remove, "Delete");
  remove_ = remove;
  buttons->Insert(0, remove);
  sizer->Add(buttons, 0, wxEXPAND | wxALL, gap);
  SetSizerAndFit(sizer);

  // The handler does not skip the event, so wxDialog's own closing on OK does not run and accept()
  // decides whether the dialog ends.
  buttons->GetAffirmativeButton()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { accept(); });
  remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { delete_selected(); });
  list_->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) { sort_by(e.GetColumn()); });
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { accept(); });
  // Both events are needed: taking the last row out of the selection must disable Delete just as
  // selecting one enables it.
  for (auto type : {wxEVT_LIST_ITEM_SELECTED, wxEVT_LIST_ITEM_DESELECTED})
    list_->Bind(type, [this](wxListEvent& e) {
      e.Skip();
      // Row count and selection are read afresh here, so no separate count has to be kept in step.
      show_state();
    });
  // The rows come from the dialogs built on this one, which then show them (show_rows).
  hint_ = std::make_unique<pane_hint>(list_, wxString::FromUTF8(empty_hint));
}

void log_list_dialog::show_state() {
  const list_state state{row_count(), size_t(list_->GetSelectedItemCount())};
  remove_->Enable(item_command_enabled(state));
  hint_->show(empty_hint_shown(state));
}

std::vector<long> log_list_dialog::selected_rows() const {
  std::vector<long> rows;
  // GetNextItem searches after the given index, so -1 starts at the top, and it returns -1 when no
  // selected row is left.
  for (long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
       row = list_->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    if (size_t(row) < row_count()) rows.push_back(row);
  return rows;
}

// Derived constructors call this once their rows are read; the base constructor cannot, because
// row_count() and cell() are still pure virtual while it runs.
void log_list_dialog::show_rows() {
  // Until a header is clicked the column is -1 and the rows keep the order in which the model
  // delivered them.
  if (sort_column_ >= 0) {
    // Indexes are sorted rather than rows, since the base does not know the row type. Keys b, a, c
    // give the order 1, 0, 2, and reorder() then puts the rows as a, b, c.
    std::vector<size_t> order(row_count());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
      const std::string ka = sort_key(a, sort_column_), kb = sort_key(b, sort_column_);
      // Descending swaps the operands instead of negating the result: equal keys must compare
      // false both ways for the sort to be valid, and they then keep their present order.
      return ascending_ ? ka < kb : kb < ka;
    });
    reorder(order);
  }
  list_->DeleteAllItems();
  // Items go in at the position of their model row, which selected_rows() and its callers rely on.
  for (size_t i = 0; i < row_count(); ++i) {
    const long item = list_->InsertItem(long(i), wxString::FromUTF8(cell(i, 0)));
    list_->SetItem(item, 1, wxString::FromUTF8(cell(i, 1)));
  }
  if (row_count() == 0) list_->RemoveSortIndicator();
  show_state();
}

void log_list_dialog::sort_by(int column) {
  if (row_count() == 0) return;
  // A second click on the same column turns the direction round; another column starts ascending.
  ascending_ = column == sort_column_ ? !ascending_ : true;
  sort_column_ = column;
  list_->ShowSortIndicator(column, ascending_);
  show_rows();
}

// --- Scheduled Backup Jobs ---

scheduled_jobs_dialog::scheduled_jobs_dialog(wxWindow* parent, schedule_service& service,
                                             job_table& jobs)
    : log_list_dialog(parent, "Scheduled Backup Jobs", "Please select the desired backup job",
                      "Backup Job Name", "Type", no_logged_jobs_hint),
      service_(service),
      jobs_(jobs) {
  if (!read_logged_schedules(service_, rows_))
    tell(this, "The service did not list the scheduled jobs.\n" + service_.last_error());
  show_rows();
}

std::string scheduled_jobs_dialog::cell(size_t row, int column) const {
  return column == 0 ? rows_[row].name : table_type_text(rows_[row].table_type);
}

// The order must name each current row exactly once, or rows would be lost or doubled.
void scheduled_jobs_dialog::reorder(const std::vector<size_t>& order) {
  std::vector<logged_schedule> sorted;
  for (size_t i : order) sorted.push_back(rows_[i]);
  rows_ = std::move(sorted);
}

void scheduled_jobs_dialog::accept() {
  const std::vector<long> rows = selected_rows();
  if (rows.empty()) {
    // With nothing listed there is nothing to select, so OK simply closes the dialog; otherwise
    // the user is asked to choose a job.
    if (rows_.empty())
      finish(this, wxID_OK);
    else
      tell(this, select_job_text, wxOK | wxICON_INFORMATION);
    return;
  }
  // Several rows may be selected, but the topmost one is opened. The logs dialog gets its own copy
  // of the schedule.
  job_logs_dialog logs(this, service_, jobs_, rows_[size_t(rows.front())]);
  logs.ShowModal();
  // This dialog ends with OK whichever way the logs dialog was closed.
  finish(this, wxID_OK);
}

void scheduled_jobs_dialog::delete_selected() {
  const std::vector<long> rows = selected_rows();
  if (rows.empty()) {
    tell(this, select_job_text, wxOK | wxICON_INFORMATION);
    return;
  }
  if (tell(this, delete_jobs_question, wxYES_NO | wxICON_QUESTION) != wxID_YES) return;
  std::string failures;
  // rows_ is not read again until the loop ends, so the selected positions stay valid throughout.
  // A failure does not stop the others; the messages are gathered one to a line and shown
  // together.
  for (long row : rows)
    if (std::string told = delete_schedule_logs(service_, jobs_, rows_[size_t(row)]);
        !told.empty())
      failures += (failures.empty() ? "" : "\n") + told;
  if (!failures.empty()) tell(this, failures, wxOK | wxICON_WARNING);
  // Read again even after failures, since other schedules in the selection may have been deleted.
  // show_rows() then applies the sort in use before.
  read_logged_schedules(service_, rows_);
  show_rows();
}

// --- Scheduled Backup Job Logs ---

job_logs_dialog::job_logs_dialog(wxWindow* parent, schedule_service& service, job_table& jobs,
                                 logged_schedule schedule)
    : log_list_dialog(parent, "Scheduled Backup Job Logs", logs_label(schedule).c_str(),
                      "Date/Time", "Status", no_logged_runs_hint),
      service_(service),
      jobs_(jobs),
      schedule_(std::move(schedule)) {
  if (!read_runs(service_, schedule_, rows_))
    tell(this, "The service did not list the logs.\n" + service_.last_error());
  show_rows();
}

std::string job_logs_dialog::cell(size_t row, int column) const {
  return column == 0 ? FormatStampText(rows_[row].stamp) : status_text(rows_[row].status);
}

// Runs sort by their stored stamps, which order as times do.
std::string job_logs_dialog::sort_key(size_t row, int column) const {
  // The displayed date text need not order by time, so column 0 does not sort by cell().
  return column == 0 ? rows_[row].stamp : cell(row, column);
}

void job_logs_dialog::reorder(const std::vector<size_t>& order) {
  std::vector<logged_run> sorted;
  for (size_t i : order) sorted.push_back(rows_[i]);
  rows_ = std::move(sorted);
}

void job_logs_dialog::accept() {
  const std::vector<long> rows = selected_rows();
  if (rows.empty()) {
    tell(this, select_log_text, wxOK | wxICON_INFORMATION);
    return;
  }
  const std::string log = jobs_.log_path(rows_[size_t(rows.front())].job_key);
  std::string host;
  // A run without a recorded path and a path that cannot be mapped to the host get the same
  // answer, and the dialog stays open for another choice.
  if (log.empty() || fs::to_host_path(fs::from_utf8(log), host) != fs::ok) {
    tell(this, "The log of this run is no longer recorded.", wxOK | wxICON_INFORMATION);
    return;
  }
  // Nonzero means that no viewer was started; the dialog then stays open.
  if (proc::open_with_viewer(host) != 0) {
    tell(this, "No program to view " + host + " could be started.");
    return;
  }
  finish(this, wxID_OK);
}

void job_logs_dialog::delete_selected() {
  const std::vector<long> rows = selected_rows();
  if (rows.empty()) {
    tell(this, select_log_text, wxOK | wxICON_INFORMATION);
    return;
  }
  if (tell(this, delete_logs_question, wxYES_NO | wxICON_QUESTION) != wxID_YES) return;
  std::string failures;
  // Runs deleted before a refusal stay deleted, which is why the list is read again below in
  // either case.
  for (long row : rows)
    if (std::string told = delete_run(service_, jobs_, schedule_, rows_[size_t(row)]);
        !told.empty()) {
      failures = told;
      break;  // the same refusal for every run
    }
  if (!failures.empty()) tell(this, failures, wxOK | wxICON_WARNING);
  read_runs(service_, schedule_, rows_);
  show_rows();
}

}  // namespace qr::desktop::schedule
