/*
 * Shows the logs of finished jobs and lets the user open or delete them. reload() reads the
 * history file into entries_, sorts it by sort_ and calls fill(), which sets the row count, the
 * problem text and the buttons. The virtual list keeps no texts: it reads entries_ through a
 * reference, so a row number means something only until entries_ is next read or sorted, and
 * fill() must follow such a change. Deletion goes through the engine's service and ends in a
 * reload.
 */
#include "desktop/app/window/log_list_view.h"

#include <unistd.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "desktop/app/desktop_texts.h"
#include "desktop/app/time_text.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/message.h"
#include "desktop/controls/command_buttons.h"
#include "desktop/controls/list_view_layout.h"
#include "desktop/controls/text_wrap.h"
#include "desktop/controls/window_spacing.h"
#include "platform/process/program_start.h"

namespace qr::desktop {
namespace {

// The engine's schedule action that removes a job's row from the schedule log.
constexpr int32_t delete_schedule_log = 7;

// The user's date and time, as the other views show them.
wxString time_text(std::time_t time) {
  return time == 0 ? wxString() : wxString::FromUTF8(FormatTimeText(time));
}

}  // namespace

log_rows::log_rows(wxWindow* parent, const std::vector<log_entry>& entries)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_HRULES | wxLC_VRULES),
      entries_(entries) {
  InsertColumn(0, "Operation", wxLIST_FORMAT_LEFT, 120);
  InsertColumn(1, "Backup Job Name/DataSet", wxLIST_FORMAT_LEFT, 300);
  InsertColumn(2, "Date/Time", wxLIST_FORMAT_LEFT, 150);
  InsertColumn(3, "Log File Name", wxLIST_FORMAT_LEFT, 250);
}

// Sets no_logs_row_ before the count, because drawing a row calls OnGetItemText, which reads the
// flag. Without entries the count is 1 for an absent history and 0 for an empty or unreadable one;
// three entries from an opened file give 3.
void log_rows::show_entries(bool opened, bool problem) {
  // A history that could not be read has no rows: the view says why above the list.
  no_logs_row_ = !opened && !problem;
  // A new count drops the old rows' selection with them.
  DeleteAllItems();
  SetItemCount(long(entries_.size()) + (no_logs_row_ ? 1 : 0));
  Refresh();
}

wxString log_rows::OnGetItemText(long item, long column) const {
  if (no_logs_row_) {
    if (item == 0 && column == 0) return wxString::FromUTF8(string_text(text_id::no_logs_found));
    return {};
  }
  // The list may ask for a row that entries_ no longer has, so an index out of range gives empty
  // text.
  if (item < 0 || size_t(item) >= entries_.size()) return {};
  const log_entry& e = entries_[size_t(item)];
  switch (column) {
    case 0:
      return wxString::FromUTF8(operation_text(e.activity));
    case 1:
      return wxString::FromUTF8(e.name);
    case 2:
      return time_text(e.time);
    case 3:
      return wxString::FromUTF8(e.log_name);
    default:
      return {};
  }
}

log_list_view::log_list_view(wxWindow* parent, wxWindowID id) : wxPanel(parent, id) {
  auto* label = new wxStaticText(this, wxID_ANY, "Log Files");
  problem_ = new wxStaticText(this, wxID_ANY, wxString());
  problem_->Hide();
  list_ = new log_rows(this, entries_);
  const wxSize size = view_button_size(this);
  view_ = make_command_button(this, wxID_ANY, "&View", wxART_FIND, "View the selected log file",
                              size);
  delete_ = make_command_button(this, wxID_ANY, "&Delete", wxART_DELETE,
                                "Delete the selected log file", size);
  auto* refresh =
      make_command_button(this, wxID_ANY, "&Refresh", wxART_REDO, "Refresh log items", size);

  SetSizer(list_view_layout(this, label, list_, command_button_row({view_, delete_, refresh})));
  // Why the history could not be read, whole, between the heading and the list (the list's
  // first column would cut it short).
  const int edge = FromDIP(window_edge);
  if (wxSizer* page = GetSizer(); page && page->GetItemCount() >= 3)
    page->Insert(2, problem_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, edge);
  // Wraps the problem text again at each new width. Skip() lets the panel's own size handling run
  // as well, without which the sizer would not follow the window.
  Bind(wxEVT_SIZE, [this, edge](wxSizeEvent& e) {
    wrap_problem(GetClientSize().GetWidth() - 2 * edge);
    e.Skip();
  });

  view_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { view_log(); });
  delete_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { delete_logs(); });
  refresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { reload(); });
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { view_log(); });
  // A virtual list tells of a range selected or cleared at once only through its focus.
  for (const auto& type :
       {wxEVT_LIST_ITEM_SELECTED, wxEVT_LIST_ITEM_DESELECTED, wxEVT_LIST_ITEM_FOCUSED})
    list_->Bind(type, &log_list_view::on_selection, this);
  list_->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) { sort_by(e.GetColumn(), true); });
  list_->Bind(wxEVT_LIST_COL_RIGHT_CLICK,
              [this](wxListEvent& e) { sort_by(e.GetColumn(), false); });
  reload();
}

log_list_view::~log_list_view() {
  // The list outlives the view's own part while the window goes: its last focus change must
  // not reach the buttons.
  for (const auto& type :
       {wxEVT_LIST_ITEM_SELECTED, wxEVT_LIST_ITEM_DESELECTED, wxEVT_LIST_ITEM_FOCUSED})
    list_->Unbind(type, &log_list_view::on_selection, this);
}

void log_list_view::on_selection(wxListEvent&) { update_buttons(); }

std::string log_list_view::logs_folder() const {
  return desktop_state::get().program_folder + "/logs";
}

// Reads the whole file again; sort_ is kept, so the rows come back in the order the user chose.
void log_list_view::reload() {
  bool opened = false;
  std::string problem;
  entries_ = read_log_history(logs_folder() + "/" + log_history_name, opened, &problem);
  sort_log_entries(entries_, sort_);
  fill(opened, problem);
}

void log_list_view::sort_by(int column, bool left_button) {
  // A click on the header beyond the last column reports column -1.
  if (column < 0) return;
  sort_ = header_clicked(sort_, column, left_button);
  sort_log_entries(entries_, sort_);
  fill(true);
}

// problem_message_ must be set before wrap_problem(), which takes its text from there. Layout()
// comes after both, as the number of lines changes the room left for the list.
void log_list_view::fill(bool opened, const std::string& problem) {
  if (sort_.column >= 0) list_->ShowSortIndicator(sort_.column, sort_.ascending);
  const bool problem_shown = !opened && !problem.empty();
  list_->show_entries(opened, problem_shown);
  problem_message_ = problem_shown ? problem : std::string();
  problem_->Show(problem_shown);
  wrap_problem(GetClientSize().GetWidth() - 2 * FromDIP(window_edge));
  Layout();
  update_buttons();
}

// Starts from the unbroken message, not from the label, so that a wider window joins the lines
// again. The lower limit on the width matters while the view is still tiny and the client width
// less both edges could be negative.
void log_list_view::wrap_problem(int width) {
  if (problem_message_.empty()) return;
  problem_->SetLabelText(wrap_text(wxString::FromUTF8(problem_message_).ToStdWstring(),
                                   std::max(width, FromDIP(window_edge)),
                                   [this](std::wstring_view line) {
                                     return problem_->GetTextExtent(wxString(line.data(), line.size()))
                                         .GetWidth();
                                   }));
}

// The search starts at -1 and goes on after each row found, so the rows come in ascending order;
// -1 ends it.
std::vector<long> log_list_view::selected_rows() const {
  std::vector<long> rows;
  for (long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
       row = list_->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    if (size_t(row) < entries_.size()) rows.push_back(row);  // never the "No logs found" row
  return rows;
}

void log_list_view::update_buttons() {
  const size_t selected = selected_rows().size();
  view_->Enable(selected == 1);
  delete_->Enable(selected >= 1);
}

// Also runs when a row is activated in the list. It opens the first selected row, and does nothing
// on the "No logs found" row, which selected_rows() leaves out.
void log_list_view::view_log() {
  const std::vector<long> rows = selected_rows();
  if (rows.empty()) return;
  const log_entry& entry = entries_[size_t(rows.front())];
  const std::string path = logs_folder() + "/" + entry.log_name;
  // The name is checked before the path is looked up, so an unacceptable name never reaches the
  // viewer; both failures show the same message.
  if (!acceptable_log_name(entry.log_name) || ::access(path.c_str(), F_OK) != 0) {
    std::string text = string_text(text_id::log_not_found);
    // The message text has to contain "%s": without it find() gives npos and replace() throws.
    text.replace(text.find("%s"), 2, path);
    show_text(this, text, wxOK | wxICON_WARNING);
    return;
  }
  if (proc::open_with_viewer(path) != 0)
    show_text(this, "No program to view " + path + " could be started.", wxOK | wxICON_WARNING);
}

void log_list_view::delete_logs() {
  const std::vector<long> rows = selected_rows();
  if (rows.empty()) return;
  if (show_message(this, text_id::delete_logs_question, wxYES_NO | wxICON_QUESTION) != wxID_YES)
    return;
  control::client& service = desktop_state::get().engine.client();
  std::string refused;
  // entries_ stays unchanged until the reload after the loop, so the row numbers taken before it
  // remain valid. A refused log does not stop the others: its name is collected for one message at
  // the end.
  for (long row : rows) {
    const log_entry& entry = entries_[size_t(row)];
    // The log, its history record and the sets' paths of it go through the service, which
    // checks that the log is the caller's (or that the caller administers the system).
    int32_t removed = 0;
    if (!acceptable_log_name(entry.log_name) ||
        service.JobLogDelete(entry.log_name, entry.log_path, removed) != control::s_ok) {
      refused += "\n" + entry.log_name;
      continue;
    }
    _QR_SCH_REC request{};
    request.action = delete_schedule_log;
    // Drops the name's last 4 characters, then keeps at most the last 8 of the rest: a
    // 14-character name leaves 10, of which the first 2 go.
    std::string id = entry.log_name.substr(0, entry.log_name.size() - 4);
    if (id.size() > 8) id.erase(0, id.size() - 8);
    // The request was zeroed, so an id shorter than 8 characters is followed by zero bytes.
    std::memcpy(request.RecID, id.data(), id.size());
    service.SchUpdate(request);
  }
  if (!refused.empty())
    show_text(this, "These logs were not deleted: they are not yours, or not job logs." + refused,
              wxOK | wxICON_WARNING);
  reload();
}

wxWindow* make_log_list_view(wxWindow* parent, wxWindowID id) {
  return new log_list_view(parent, id);
}

}  // namespace qr::desktop
