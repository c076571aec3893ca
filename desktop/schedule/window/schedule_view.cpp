/*
 * Shows the scheduler's queue in a report list and turns button presses, menu items, row
 * activation and column clicks into requests to the schedule service. Buttons and menu items meet
 * in command(), which carries out the request and has the queue read again. rows_ is replaced only
 * in reload(), and fill() copies it to the list in the same order, so a list index also serves as
 * an index into rows_. The timer is started when the view is shown and stopped when it is hidden,
 * and reloading_ keeps one reload from starting inside another. The free functions at the end open
 * the view and the options dialog over one shared service object.
 */
#include "desktop/schedule/window/schedule_view.h"

#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "desktop/app/window/desktop_state.h"
#include "desktop/controls/command_buttons.h"
#include "desktop/controls/list_commands.h"
#include "desktop/controls/list_row_at.h"
#include "desktop/controls/list_view_layout.h"
#include "desktop/schedule/record_text.h"
#include "desktop/schedule/schedule_codes.h"
#include "desktop/schedule/window/modal_watch.h"
#include "desktop/schedule/window/schedule_logs_dialogs.h"
#include "desktop/schedule/window/schedule_message.h"
#include "desktop/schedule/window/schedule_options_dialog.h"
#include "desktop/schedule/window/status_images.h"

namespace qr::desktop::schedule {
namespace {

constexpr char delete_question[] =
    "Are you sure you want to delete the selected backup job from the scheduler?";

// command is a bit tested against the mask of offered commands, while id is the window id that the
// menu event carries to command(). Each entry must pair the two correctly, or the menu would offer
// one command and run another.
struct menu_item {
  unsigned command;
  int id;
  const char* text;
};
// In the menu's order.
constexpr menu_item menu_items[] = {
    {run_now, view_id::run_now, "&Run Now"}, {add, view_id::add, "&Add..."},
    {edit, view_id::edit, "&Edit..."},       {pause, view_id::pause, "&Pause"},
    {release, view_id::release, "Re&lease"}, {remove, view_id::remove, "&Delete"},
    {logs, view_id::logs, "&Logs..."},       {refresh, view_id::refresh, "R&efresh"},
};

// Both log dialogs are given this one table, built on the first call.
job_table& jobs() {
  static catalog_job_table table;
  return table;
}

}  // namespace

// The controls are made first, then the events are bound, and the first reload comes last because
// it uses list_, hint_, edit_ and delete_.
schedule_view::schedule_view(wxWindow* parent, wxWindowID id, schedule_service& service,
                             std::string program_folder)
    : wxPanel(parent, id), service_(service), program_folder_(std::move(program_folder)) {
  watch_modal_dialogs();
  auto* title = new wxStaticText(this, 1107, "Schedule Tasks");
  title->SetFont(title->GetFont().Bold().Larger());
  list_ = new wxListCtrl(this, view_id::list, wxDefaultPosition, wxDefaultSize,
                         wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
  // AssignImageList makes the control the owner of the images, so the view must not delete them.
  list_->AssignImageList(make_status_images(), wxIMAGE_LIST_SMALL);
  for (int c = 0; c < column_count; ++c)
    list_->AppendColumn(columns[c].text, wxLIST_FORMAT_LEFT, FromDIP(columns[c].width));
  hint_ = std::make_unique<pane_hint>(list_, no_schedules_hint);

  struct button_spec {
    int id;
    const char* text;
    wxArtID art;
    const char* tip;
  };
  const button_spec specs[] = {
      {view_id::add_button, "&Add...", wxART_NEW, "Add new scheduled job"},
      {view_id::edit_button, "&Edit...", wxART_EDIT, "Edit schedule settings"},
      {view_id::delete_button, "&Delete", wxART_DELETE, "Delete the scheduled job"},
      {view_id::logs_button, "&Logs", wxART_REPORT_VIEW, "Logs"},
      {view_id::refresh_button, "&Refresh", wxART_REDO, "Refresh schedule jobs"},
  };
  std::vector<wxWindow*> buttons;
  for (const button_spec& b : specs)
    buttons.push_back(
        make_command_button(this, b.id, b.text, b.art, b.tip, view_button_size(this)));
  // FindWindow can find the buttons because they are already children of this panel. The cast
  // relies on make_command_button building a CShadedButton.
  edit_ = static_cast<CShadedButton*>(FindWindow(view_id::edit_button));
  delete_ = static_cast<CShadedButton*>(FindWindow(view_id::delete_button));

  SetSizer(list_view_layout(this, title, list_, command_button_row(buttons)));

  // The Logs button keeps its own id as its command, since it differs from the menu's Logs: the
  // button opens the list of scheduled jobs, the menu item the logs of a single selected row.
  const std::pair<int, int> button_commands[] = {
      {view_id::add_button, view_id::add},       {view_id::edit_button, view_id::edit},
      {view_id::delete_button, view_id::remove}, {view_id::logs_button, view_id::logs_button},
      {view_id::refresh_button, view_id::refresh}};
  for (auto [button, command_id] : button_commands)
    Bind(wxEVT_BUTTON, [this, id = command_id](wxCommandEvent&) { command(id); }, button);
  for (const menu_item& item : menu_items)
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) { command(e.GetId()); }, item.id);
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { update_buttons(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { update_buttons(); });
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { command(view_id::edit); });
  list_->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) { sort_by(e.GetColumn()); });
  list_->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& e) { show_menu(e.GetPosition()); });
  // A wxTimer made without an owner sends its events to itself, so the handler is bound on the
  // timer and not on the panel.
  timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { poll(); });
  reload();
}

// The reload comes first because no poll ran while the view was hidden and the first tick is a
// full 5000 ms away.
void schedule_view::view_shown() {
  reload();
  timer_.Start(refresh_period_ms);
}

void schedule_view::view_hidden() { timer_.Stop(); }

// Both guards stand before queue_changed(), so a skipped tick asks the service nothing.
void schedule_view::poll() {
  // Under a modal dialog the rows stay as they are; the next tick after it closes reloads.
  if (reloading_ || modal_dialog_open()) return;
  if (queue_changed(service_)) reload();
}

// Returns the indexes in ascending order; GetNextItem starts from -1 and gives -1 when no row is
// left. The size check matters during a reload, when rows_ may already be shorter than the list:
// an index past its end is dropped.
std::vector<long> schedule_view::selected_rows() const {
  std::vector<long> rows;
  for (long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
       row = list_->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    if (size_t(row) < rows_.size()) rows.push_back(row);
  return rows;
}

std::vector<std::string> schedule_view::selected_keys() const {
  std::vector<std::string> keys;
  for (long row : selected_rows()) keys.push_back(rows_[size_t(row)].key);
  return keys;
}

std::vector<int> schedule_view::selected_statuses() const {
  std::vector<int> statuses;
  for (long row : selected_rows()) statuses.push_back(rows_[size_t(row)].status);
  return statuses;
}

unsigned schedule_view::offered_commands() const { return menu_commands(selected_statuses()); }

// The selected keys are saved before rows_ is replaced, then looked up in the new rows. If keys A
// and B were rows 0 and 1 and a new schedule now comes first, they are selected again as rows 1
// and 2. A key that is gone simply loses its selection.
void schedule_view::reload() {
  if (reloading_) return;
  reloading_ = true;
  const std::vector<std::string> selected = selected_keys();
  std::vector<queue_row> rows;
  // A failed read leaves an empty list, not the old rows.
  if (!read_queue(service_, rows)) rows.clear();
  rows_ = std::move(rows);
  fill();
  for (size_t i = 0; i < rows_.size(); ++i)
    if (std::find(selected.begin(), selected.end(), rows_[i].key) != selected.end())
      list_->SetItemState(long(i), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  // Needed even when no row was selected again, as then no selection event would bring the buttons
  // up to date.
  update_buttons();
  reloading_ = false;
}

void schedule_view::fill() {
  list_->Freeze();
  list_->DeleteAllItems();
  // Column 0 is created with the item itself, so the inner loop starts at 1. Inserting at i keeps
  // list order equal to rows_ order, which selected_rows() and its callers depend on.
  for (size_t i = 0; i < rows_.size(); ++i) {
    const queue_row& row = rows_[i];
    const long item = list_->InsertItem(long(i), wxString::FromUTF8(cell_text(row, 0)), row_image);
    for (int c = 1; c < column_count; ++c) {
      list_->SetItem(item, c, wxString::FromUTF8(cell_text(row, c)));
      list_->SetItemColumnImage(item, c, cell_image(row, c));
    }
  }
  list_->Thaw();
  hint_->show(empty_hint_shown({rows_.size(), 0}));
}

// Only Edit and Delete follow the selection; the other buttons are left as they are.
void schedule_view::update_buttons() {
  const unsigned offered = button_commands(selected_statuses());
  edit_->Enable((offered & edit) != 0);
  delete_->Enable((offered & remove) != 0);
}

// Refresh has no case of its own: it takes the default branch, and the reload after the switch
// does its work. That reload also runs after a cancelled dialog.
void schedule_view::command(int id) {
  switch (id) {
    case view_id::add: add_schedule(); break;
    case view_id::edit: edit_schedule(); break;
    case view_id::remove: delete_schedules(); break;
    case view_id::run_now: report(set_status(service_, selected_keys(), status::queued)); break;
    case view_id::pause: report(set_status(service_, selected_keys(), status::paused)); break;
    case view_id::release: report(set_status(service_, selected_keys(), status::released)); break;
    // show_logs() reloads by itself, so both cases return before the reload below.
    case view_id::logs: show_logs(true); return;
    case view_id::logs_button: show_logs(false); return;
    default: break;
  }
  reload();
}

void schedule_view::report(const std::string& failures) {
  if (!failures.empty()) tell(this, failures, wxOK | wxICON_WARNING);
}

void schedule_view::add_schedule() {
  schedule_options_dialog dialog(this, service_, {}, program_folder_);
  if (dialog.ShowModal() != wxID_OK) return;
  sort_.reset();
  list_->RemoveSortIndicator();
}

// With several rows selected the first in list order is edited; with none this becomes Add.
void schedule_view::edit_schedule() {
  const std::vector<long> rows = selected_rows();
  if (rows.empty()) {
    add_schedule();
    return;
  }
  const queue_row& row = rows_[size_t(rows.front())];
  schedule_options_setup setup;
  setup.job_name = row.name;
  // The settings object is shared, so it is cleared before the key goes in and nothing from an
  // earlier edit remains.
  _QR_SCH_SETTINGS& settings = shared_schedule_settings();
  settings = {};
  put(settings.strRecID, row.key);
  // The dialog opens as an edit only if the call succeeded and RetCode is 1. It opens in either
  // case.
  setup.editing = service_.SchGetSettings(settings) == control::s_ok && settings.RetCode == 1;
  schedule_options_dialog dialog(this, service_, setup, program_folder_);
  if (dialog.ShowModal() != wxID_OK) return;
  sort_.reset();
  list_->RemoveSortIndicator();
}

void schedule_view::delete_schedules() {
  // Without a selection there is no question and no request.
  if (selected_rows().empty()) return;
  if (tell(this, delete_question, wxYES_NO | wxICON_QUESTION) != wxID_YES) return;
  // The keys of the rows selected now, read after the question: a reload may have moved them.
  report(schedule::delete_schedules(service_, selected_keys()));
}

// A single selected row opens its own logs. No row, or two or more, opens the list of jobs even
// when for_row is true.
void schedule_view::show_logs(bool for_row) {
  const std::vector<long> rows = selected_rows();
  if (for_row && rows.size() == 1) {
    const queue_row& row = rows_[size_t(rows.front())];
    job_logs_dialog dialog(this, service_, jobs(), {row.name, row.table_type});
    dialog.ShowModal();
  } else {
    scheduled_jobs_dialog dialog(this, service_, jobs());
    dialog.ShowModal();
  }
  reload();
}

// The service does the sorting: the order is sent first, and the reload then shows the rows as
// they come back. The reload runs even if the order was refused.
void schedule_view::sort_by(int column) {
  sort_.click(column);
  list_->ShowSortIndicator(sort_.column, sort_.direction == 1);
  if (!send_sort(service_, sort_)) report("The service did not take the sort order.\n" +
                                          service_.last_error());
  reload();
}

// A menu opened from the keyboard has no position, so it goes near the list's top left corner and
// keeps the selection. A click on empty space clears the selection, a click on an unselected row
// selects that row alone, and a click inside the selection leaves all of it in place.
void schedule_view::show_menu(wxPoint where) {
  if (where == wxDefaultPosition) {
    where = list_->ClientToScreen(wxPoint(5, 5));
  } else {
    const long hit = list_row_at(*list_, where);
    if (hit < 0) {
      for (long row : selected_rows()) list_->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    } else if (!list_->GetItemState(hit, wxLIST_STATE_SELECTED)) {
      for (long row : selected_rows()) list_->SetItemState(row, 0, wxLIST_STATE_SELECTED);
      list_->SetItemState(hit, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                          wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
  }
  // Read after the selection was adjusted, so the menu fits the rows its commands will act on.
  const unsigned offered = offered_commands();
  wxMenu menu;
  for (const menu_item& item : menu_items)
    if (offered & item.command) menu.Append(item.id, item.text);
  PopupMenu(&menu, ScreenToClient(where));
}

namespace {

// The program's one connection for schedules, made on first use.
schedule_service& program_schedule_service() {
  static client_schedule_service service(desktop_state::get().engine.client());
  return service;
}

}  // namespace

// The parent window owns the view and deletes it with its other children.
wxWindow* make_schedule_view(wxWindow* parent, wxWindowID id) {
  return new schedule_view(parent, id, program_schedule_service(),
                           desktop_state::get().program_folder);
}

bool schedule_backup_job(wxWindow* parent, const _QR_SCH_REC& preset,
                         const std::string& job_name) {
  // The preset goes into the shared request before the dialog is built.
  shared_schedule_request() = preset;
  schedule_options_setup setup;
  setup.job_name = job_name.empty() ? std::string(" ") : job_name;
  schedule_options_dialog dialog(parent, program_schedule_service(), setup,
                                 desktop_state::get().program_folder);
  // The view names its job file by its host path; the dialog keeps the engine's form of it.
  const std::string job_file = text_of(preset.scriptpath);
  // A single space counts as no file, just like an empty string.
  if (!job_file.empty() && job_file != " ") dialog.choose_job_file(job_file);
  return dialog.ShowModal() == wxID_OK;
}

}  // namespace qr::desktop::schedule
