#pragma once
// The backup view (CBackupView): the form on which the user names a backup job, ticks what it
// takes in the check-box tree and list, picks the device and destination, edits the job's
// settings, and saves, schedules or runs it. Every one of Save, Schedule and Backup goes
// through SaveJob, which gathers the paths, checks the job and writes it
// (backup_job_script.h, backup_job_files.h); Backup then starts it through StartEngineJob.
//
// The view keeps one job at a time: a new job after start-up and File > New, or a saved job
// opened from File > Open. Rules without a window live in the model files one folder up.

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treebase.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "control/control_records.h"
#include "desktop/app/window/main_view.h"
#include "desktop/backup/backup_devices.h"
#include "desktop/backup/job_selection.h"
#include "desktop/backup/selection_owner.h"
#include "desktop/controls/flat_button.h"
#include "desktop/controls/path_field.h"
#include "desktop/controls/resize_layout.h"

namespace qr::desktop {

class check_shell_tree;
class check_shell_list;
struct saved_job;
class dr_box;
class totals_box;

// The form's control ids.
namespace backup_form {
// The DR box holds the DR check box and the tape warning, the totals box the totals check box
// and the "File Selection Totals" group.
inline constexpr int name_label = 1033, name = 1129, source_label = 1005, tree = 1048, list = 1060,
                     dr = 1817, totals = 1563, device_label = 1007, device = 1355,
                     destination_label = 1674, destination = 1043, select = 1044, schedule = 1040,
                     settings = 1249, refresh = 1152, save = 1150, backup = 1058;
}  // namespace backup_form

class backup_view : public CResizeFormView, public main_view, public selection_owner {
 public:
  backup_view(wxWindow* parent, wxWindowID id);

  // --- main_view ---
  void view_shown() override;  // RefreshView
  void new_job() override { NewJob(); }
  bool open_job(const std::string& path) override { return OpenJob(path); }

  void NewJob();
  // False when the job was refused (its message shown) and the view's job left as it was.
  bool OpenJob(const std::string& path);
  // 0 written (and, with `run`, started); -1 refused or not written. Mode 1 saves the job
  // file, any other mode does not.
  int SaveJob(bool run, int mode);

  // The wizard used the backup table: the next activation starts a new job.
  void set_new_job_pending() { new_job_pending_ = true; }

  // What tests and the frame look at.
  check_shell_tree* tree() const { return tree_; }
  check_shell_list* list() const { return list_; }
  const std::string& job_path() const { return job_path_; }
  const std::string& destination_path() const { return destination_path_; }
  const _QR_SCH_REC& schedule_request() const { return schedule_request_; }
  int device_kind() const { return device_kind_; }

  void OnBackup();
  void OnSave();
  void OnSchedule();
  void OnSettings();
  void OnRefresh();
  // File > Print (Ctrl+P): the print dialog, then a page with the view as it shows.
  void OnPrint();
  void OnDeviceChange();
  void OnDestinationKillFocus();
  void OnSelectDestination();

  // The Media View dialog as Select... opens it, for the device kind and the destination
  // shown: the chosen medium or folder, nothing on Cancel. Window tests answer here.
  std::function<std::optional<std::string>(wxWindow* parent, int kind,
                                           const std::string& destination)>
      media_view;
  // A click in the tree or the list changed the selection: the modified mark and the state
  // of Backup and Save follow it.
  void SelectionClicked();

  // --- selection_owner ---
  void selection_clicked() override;
  void selection_list_toggled() override;
  void selection_changed(const std::string& path, bool added, int table) override;
  bool dr_backup() const override;
  void dr_box_cleared() override;
  void dr_box_restored(bool reselect) override;

 private:
  void build_form();
  void add_anchors();
  void on_button(int id);
  CShadedButton* make_button(int id, const char* text, const wxArtID& art, const char* tip);
  void FillDeviceCombo();
  void SetDestinationText(const std::string& text);
  void show_destination(const std::string& text);
  void enable_job_buttons();
  void enable_job_buttons(bool any_checked);
  bool dr_question();
  void name_left();
  void set_modified(bool modified);
  device_row selected_row() const;
  job_selection gather_selection();
  int WriteBackupJobScript(bool run, const std::string& job_path);
  bool check_destination_volume();
  // Replays the job's selection list into the tree and list; false when the user cancelled a
  // long one.
  bool LoadSelection(const std::string& path);
  void LoadJobSettings(const std::string& path, const saved_job& job);
  void replay_line(const std::string& line, wxTreeItemId& start);

  check_shell_tree* tree_ = nullptr;
  check_shell_list* list_ = nullptr;
  wxTextCtrl* name_ = nullptr;
  dr_box* dr_ = nullptr;
  totals_box* totals_ = nullptr;
  wxChoice* device_ = nullptr;
  wxStaticText* destination_label_ = nullptr;
  path_field* destination_ = nullptr;
  wxButton* select_ = nullptr;
  CShadedButton* backup_ = nullptr;
  CShadedButton* save_ = nullptr;
  CShadedButton* schedule_ = nullptr;

  device_combo combo_;
  std::string destination_path_;  // the set file once SaveJob completed it
  std::string job_path_;          // the saved job file, or the default name of a new job
  std::string current_job_name_;  // last saved name, or the file path of an opened job
  std::string shown_destination_;
  std::string current_destination_;  // SetDestinationText's
  std::string consented_overwrite_;  // the set file the user agreed to replace
  std::vector<std::string> inclusions_, exclusions_;
  std::vector<std::string> selection_lines_;
  _QR_SCH_REC schedule_request_{};
  int device_kind_ = no_device_kind;
  bool first_change_ = true;
  bool new_job_pending_ = false;
  bool initialised_ = false;
};

// The factory the program installs for the backup view.
wxWindow* make_backup_view(wxWindow* parent, wxWindowID id);

}  // namespace qr::desktop
