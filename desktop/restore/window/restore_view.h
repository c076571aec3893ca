#pragma once
// The restore view (CRestoreView): every backup set the catalogue knows, grouped by medium
// (backup_set_list.h), and below it the open set's folders and files in the restore-mode
// check-box tree and list, filled by the catalogue explorer. Restore and Save write the
// restore job through the view's writer; Settings opens the restore options; Refresh reloads
// the set list; Import brings a set from disk or tape into the catalogue.
//
// The set list reloads itself when a job ends (job_end_watcher.h), also while the view is
// hidden; while a modal box or dialog of the program is open the reload waits until it
// closes, so nothing under a dialog changes.
//
// The totals of the ticked items are counted on their own thread from the catalogue, one
// count at a time, with the "Calculating Statistics..." dialog when a count takes long
// (totals_runner.h): a full recount when the totals are shown or a set is opened, an
// adjustment by the item after each check toggle.

#include <wx/artprov.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/window/main_view.h"
#include "desktop/backup/selection_owner.h"
#include "desktop/backup/window/totals_runner.h"
#include "desktop/controls/flat_button.h"
#include "desktop/controls/pane_hint.h"
#include "desktop/controls/resize_layout.h"
#include "desktop/restore/backup_set_list.h"
#include "desktop/restore/restore_writers.h"
#include "desktop/restore/window/catalog_explorer_window.h"

namespace qr::desktop {

class CTreeListCtrl;
class check_shell_tree;
class check_shell_list;
class job_end_watcher;

namespace restore_form {
inline constexpr int set_heading = 1002, set_list = 1823, item_heading = 1021, tree = 1168,
                     list = 1206, device_label = 1785, devices = 1786, restore = 1169, save = 1247,
                     refresh = 1248, settings = 1246, import = 1249, totals = 1563,
                     estimated_files = 1621, estimated_size = 1622, statistics = 1616;
// The pop-up menu's commands.
inline constexpr int delete_sets = 32833 & 0x7FFF, view_log = 32837 & 0x7FFF;
}  // namespace restore_form

class CRestoreView : public CResizeFormView, public main_view, public selection_owner {
 public:
  CRestoreView(wxWindow* parent, wxWindowID id);
  ~CRestoreView() override;

  // --- main_view ---
  void view_shown() override { RefreshBackupSets(); }

  // Adds the sets recorded since the newest shown, refills the restore-device list and sets
  // the state of Restore and Save.
  void RefreshBackupSets();
  // Empties the set list and fills it again from the catalogue (Refresh, and after a job end).
  // The open set stays in the item panes.
  void OnRefresh();
  // Opens the set of a "Backup Job" row (a double click); any other row empties the panes.
  void SelectBackupSet(const wxDataViewItem& item);
  void OnRestore();
  // Save asks for the job file, then writes it (SaveRestoreJob); a file that is there already
  // is replaced only after the user agreed.
  void OnSave();
  // The file dialog Save opens in `folder`: the name chosen, nothing on Cancel. Window tests
  // answer here.
  std::function<std::optional<std::string>(wxWindow* parent, const std::string& folder)>
      ask_save_path;
  void SaveRestoreJob(const std::string& path);
  void OnSettings();
  void OnImport();
  // The pop-up's Delete: deletes the sets among the selected rows (never a medium or group:
  // their values are volume ids, which look like job keys), then reloads.
  void DeleteSelectedSets();
  // The pop-up's View log: opens the first selected set's log with the user's viewer.
  void ViewLog();
  // The totals check box: shows or hides the restore totals of the ticked items (counting
  // them afresh), and keeps the choice in the option Rst_Display_Calc.
  void OnDisplayTotals();
  // Rewrites the totals labels from the totals the last count published.
  void UpdateTotals();
  // The tape drives of the engine into the restore-device list; their number.
  int FillRestoreDevices();

  // Keeps the list in step with other windows' changes of the catalogue.
  void RemoveBackupSet(const std::string& key);
  void RemoveMedium(const std::string& path, int type);
  void RemoveMediaGroups(bool imported, const bool (&types)[8]);
  void AddImportedSet(const Backup& set);

  // A job has ended (the watcher posts this): the set list reloads now, or once no modal
  // dialog is open any more.
  void JobEnded();

  // --- selection_owner ---
  void selection_clicked() override { ticks_changed(); }
  void selection_list_toggled() override { ticks_changed(); }
  void selection_changed(const std::string& path, bool added, int table) override;

  // What tests look at.
  const backup_set_list& sets() const { return sets_; }
  CTreeListCtrl* set_list() const { return set_list_; }
  wxDataViewItem item_of(int row_id) const;
  check_shell_tree* tree() const { return tree_; }
  check_shell_list* list() const { return list_; }
  const std::string& open_key() const { return key_; }
  const pane_hint& tree_hint() const { return *tree_hint_; }
  const pane_hint& list_hint() const { return *list_hint_; }
  int reloads() const { return reloads_; }
  // The slots the view keeps for the set list's rows: the list's own and the items it shows.
  size_t stored_rows() const { return sets_.stored_rows() + items_.size(); }
  selection_totals& totals() { return totals_count_->Totals(); }

 private:
  void build_form();
  CShadedButton* make_button(int id, const char* text, const wxArtID& art, const char* tip);
  void on_button(int id);
  void fill_set_list();
  void show_rows();
  std::vector<int> selected_rows() const;
  int row_of(const wxDataViewItem& item) const;
  void show_menu(const wxDataViewItem& item);
  void run_pending_reload();
  void close_set();
  void enable_job_buttons();
  // The empty panes say how to fill them while no set is open.
  void show_hints();
  void ticks_changed();
  // A full recount of the open set's restore selection while the totals are shown.
  void recount_totals();
  void totals_cancelled();
  bool ask_key(const std::string& set_path);
  void show_device_choice(bool shown);
  // The writer's view of the open set, with the selection ticked now.
  restore_view_job open_job() const;

  CTreeListCtrl* set_list_ = nullptr;
  check_shell_tree* tree_ = nullptr;
  check_shell_list* list_ = nullptr;
  wxStaticText* device_label_ = nullptr;
  wxChoice* devices_ = nullptr;
  wxCheckBox* totals_ = nullptr;
  wxStaticBox* statistics_ = nullptr;
  wxStaticText* files_text_ = nullptr;
  wxStaticText* size_text_ = nullptr;
  CShadedButton* restore_ = nullptr;
  CShadedButton* save_ = nullptr;
  CShadedButton* settings_ = nullptr;
  std::unique_ptr<CCatalogExplorer> explorer_;
  std::unique_ptr<pane_hint> tree_hint_, list_hint_;
  std::unique_ptr<totals_runner> totals_count_;
  backup_set_list sets_;
  std::vector<wxDataViewItem> items_;    // by row id, as last shown
  std::vector<std::string> shown_keys_;  // the rows' keys, by the ids they had when shown

  // The open set.
  std::string key_, set_path_, index_path_;
  char encrypted_ = 'N';
  std::string typed_key_;

  std::unique_ptr<job_end_watcher> watcher_;
  wxTimer reload_timer_;  // runs a reload that waited for a modal dialog
  bool reload_pending_ = false;
  int reloads_ = 0;
};

// The factory the program installs for the restore view.
wxWindow* make_restore_view(wxWindow* parent, wxWindowID id);

}  // namespace qr::desktop
