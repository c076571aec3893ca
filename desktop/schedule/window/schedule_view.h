#pragma once
// The schedule view: the service's queue of schedules, one row per schedule, with its
// commands (Add, Edit, Delete, Run Now, Pause, Release, Logs, Refresh) on buttons and a
// context menu. Every change is one request to the service, after which the queue is read
// again; while the view is shown it asks the service every five seconds whether the queue
// changed, and reloads when it did and no modal dialog is open.
//
// Commands act on the keys of the rows selected when they run, never on row indexes kept
// from before a reload; a reload keeps the selection by key.

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <memory>
#include <string>
#include <vector>

#include "desktop/app/window/main_view.h"
#include "desktop/controls/flat_button.h"
#include "desktop/controls/pane_hint.h"
#include "desktop/schedule/schedule_queue.h"
#include "desktop/schedule/schedule_service.h"

namespace qr::desktop::schedule {

namespace view_id {
inline constexpr int list = 1062;
inline constexpr int add_button = 1082;
inline constexpr int edit_button = 1083;
inline constexpr int delete_button = 1085;
inline constexpr int logs_button = 1086;
inline constexpr int refresh_button = 1087;
// The context menu's commands, as window ids.
inline constexpr int add = 32801 & 0x7FFF;
inline constexpr int edit = 32779 & 0x7FFF;
inline constexpr int remove = 32778 & 0x7FFF;
inline constexpr int run_now = 32798 & 0x7FFF;
inline constexpr int pause = 148;
inline constexpr int release = 150;
inline constexpr int logs = 399;
inline constexpr int refresh = 32791 & 0x7FFF;
}  // namespace view_id

inline constexpr int refresh_period_ms = 5000;

class schedule_view : public wxPanel, public main_view {
 public:
  // `program_folder`: the program folder (a host path) the Schedule Options dialog browses.
  schedule_view(wxWindow* parent, wxWindowID id, schedule_service& service,
                std::string program_folder);

  void view_shown() override;
  void view_hidden() override;

  // Reads the queue again, keeping the selected schedules selected.
  void reload();
  // The change poll's step, as the timer runs it.
  void poll();
  // The rows shown, in list order.
  const std::vector<queue_row>& rows() const { return rows_; }
  // The keys of the rows selected now.
  std::vector<std::string> selected_keys() const;
  // The commands the context menu would offer for the selection.
  unsigned offered_commands() const;
  wxListCtrl* list() const { return list_; }
  const pane_hint& hint() const { return *hint_; }

 private:
  std::vector<long> selected_rows() const;
  std::vector<int> selected_statuses() const;
  void fill();
  void update_buttons();
  void command(int id);
  void add_schedule();
  void edit_schedule();
  void delete_schedules();
  void change_status(int status);
  void show_logs(bool for_row);
  void sort_by(int column);
  void show_menu(wxPoint where);
  void report(const std::string& failures);

  schedule_service& service_;
  std::string program_folder_;
  std::vector<queue_row> rows_;
  sort_state sort_;
  wxListCtrl* list_;
  std::unique_ptr<pane_hint> hint_;
  CShadedButton* edit_;
  CShadedButton* delete_;
  wxTimer timer_;
  bool reloading_ = false;
};

// The view as the program installs it, over the program's engine connection.
wxWindow* make_schedule_view(wxWindow* parent, wxWindowID id);

// The backup view's Schedule...: the Schedule Options dialog for the view's saved job, whose
// request the view preset (its job file a host path); true when a schedule was stored.
bool schedule_backup_job(wxWindow* parent, const _QR_SCH_REC& preset,
                         const std::string& job_name);

}  // namespace qr::desktop::schedule
