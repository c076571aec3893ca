#pragma once
// The Scheduled Backup Jobs dialog (the schedules with logged runs: open the runs of one, or
// delete all logged runs of the selected ones) and the Scheduled Backup Job Logs dialog (the
// runs of one schedule, newest first: open a run's log, or delete the selected runs). The
// model is schedule_logs.h; deleting is the service's decision, and its refusal is shown.

#include <memory>
#include <vector>

#include <wx/dialog.h>
#include <wx/listctrl.h>

#include "desktop/controls/pane_hint.h"
#include "desktop/schedule/schedule_logs.h"
#include "desktop/schedule/schedule_service.h"

class wxStaticText;

namespace qr::desktop::schedule {

namespace logs_id {
inline constexpr int list = 1084;
inline constexpr int label = 1598;
inline constexpr int remove = 1600;
}  // namespace logs_id

// What the two dialogs share: a report list sorted by a click on its header, OK, Cancel and
// Delete. Delete is offered only while a row is selected, and an empty list says so.
class log_list_dialog : public wxDialog {
 public:
  // The rows selected now, in list order.
  std::vector<long> selected_rows() const;
  wxListCtrl* list() const { return list_; }
  wxWindow* delete_button() const { return remove_; }
  const pane_hint& hint() const { return *hint_; }
  // Delete, as its button runs it.
  virtual void delete_selected() = 0;
  // OK, as its button runs it.
  virtual void accept() = 0;

 protected:
  log_list_dialog(wxWindow* parent, const char* caption, const char* label_text,
                  const char* first_column, const char* second_column, const char* empty_hint);
  // Shows rows_of() in the current sort.
  void show_rows();
  // The texts of row i, and the value it sorts by in a column.
  virtual size_t row_count() const = 0;
  virtual std::string cell(size_t row, int column) const = 0;
  virtual std::string sort_key(size_t row, int column) const { return cell(row, column); }
  // Puts the model's rows into the order `order` gives (indexes into the current rows).
  virtual void reorder(const std::vector<size_t>& order) = 0;

  wxStaticText* label_;

 private:
  void sort_by(int column);
  // Delete and the hint, for the rows shown and selected now.
  void show_state();

  wxListCtrl* list_;
  wxWindow* remove_;
  std::unique_ptr<pane_hint> hint_;
  int sort_column_ = -1;
  bool ascending_ = true;
};

class scheduled_jobs_dialog : public log_list_dialog {
 public:
  scheduled_jobs_dialog(wxWindow* parent, schedule_service& service, job_table& jobs);
  void delete_selected() override;
  void accept() override;
  const std::vector<logged_schedule>& rows() const { return rows_; }

 private:
  size_t row_count() const override { return rows_.size(); }
  std::string cell(size_t row, int column) const override;
  void reorder(const std::vector<size_t>& order) override;

  schedule_service& service_;
  job_table& jobs_;
  std::vector<logged_schedule> rows_;
};

class job_logs_dialog : public log_list_dialog {
 public:
  job_logs_dialog(wxWindow* parent, schedule_service& service, job_table& jobs,
                  logged_schedule schedule);
  void delete_selected() override;
  void accept() override;
  const std::vector<logged_run>& rows() const { return rows_; }

 private:
  size_t row_count() const override { return rows_.size(); }
  std::string cell(size_t row, int column) const override;
  std::string sort_key(size_t row, int column) const override;
  void reorder(const std::vector<size_t>& order) override;

  schedule_service& service_;
  job_table& jobs_;
  logged_schedule schedule_;
  std::vector<logged_run> rows_;
};

}  // namespace qr::desktop::schedule
