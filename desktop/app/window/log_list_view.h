#pragma once
// The logs view: the jobs the engine has finished (the job history file, log_history.h),
// newest first, with viewing and deleting their logs. Refreshed whenever it is shown; a click
// on a column's header sorts the rows by it (log_sort), and the sort stays across refreshes.
// The list is virtual: it asks for the texts of the rows on screen only, so a history of tens
// of thousands of jobs refreshes as fast as the file is read.

#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <vector>

#include "desktop/app/log_history.h"
#include "desktop/app/window/main_view.h"
#include "desktop/controls/flat_button.h"

namespace qr::desktop {

// The list of the view: row i shows entries[i] (or, with no history file, the one row "No logs
// found").
class log_rows : public wxListCtrl {
 public:
  log_rows(wxWindow* parent, const std::vector<log_entry>& entries);
  // Shows the entries as they now stand; without a history file, the one row "No logs found",
  // or no row when the file is there but was not read (`problem`: the view says why).
  void show_entries(bool opened, bool problem = false);

 private:
  wxString OnGetItemText(long item, long column) const override;

  const std::vector<log_entry>& entries_;
  bool no_logs_row_ = false;
};

class log_list_view : public wxPanel, public main_view {
 public:
  log_list_view(wxWindow* parent, wxWindowID id);
  ~log_list_view() override;

  void view_shown() override { reload(); }

 private:
  void reload();
  void fill(bool opened, const std::string& problem = {});  // the rows from entries_
  void wrap_problem(int width);  // the problem's text in lines of at most `width`
  void sort_by(int column, bool left_button);
  void update_buttons();
  void on_selection(wxListEvent& event);
  std::vector<long> selected_rows() const;
  void view_log();
  void delete_logs();
  std::string logs_folder() const;

  wxStaticText* problem_;         // why the history was not read; hidden while it was
  std::string problem_message_;  // its text, unbroken
  log_rows* list_;
  CShadedButton* view_;
  CShadedButton* delete_;
  std::vector<log_entry> entries_;  // row i shows entries_[i]
  log_sort sort_;
};

wxWindow* make_log_list_view(wxWindow* parent, wxWindowID id);

}  // namespace qr::desktop
