#pragma once
// The restore view's window tests' fixture: a frame for the view in the test's own process, the
// harness's service and catalogue, default options that back up to C:\rvsets, and sets made by
// the backup view and run through the private bus (make_set).

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalog/qrcatalog.h"
#include "control/control_client.h"
#include "desktop/app/device_settings.h"
#include "desktop/app/filter_lists.h"
#include "desktop/app/options_registry.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/tests/service_session.h"
#include "desktop/backup/window/backup_view.h"
#include "desktop/backup/window/check_shell_list.h"
#include "desktop/backup/window/check_shell_tree.h"
#include "desktop/controls/tree_list_ctrl.h"
#include "desktop/harness/catalog_probe.h"
#include "desktop/harness/gui_probe.h"
#include "desktop/harness/job_wait.h"
#include "desktop/harness/wx_session.h"
#include "desktop/harness/wx_test_environment.h"
#include "desktop/restore/window/restore_view.h"
#include "selection/qrselection.h"

namespace qr::desktop::testing {

namespace fsys = std::filesystem;

class RestoreView : public ::testing::Test {
 protected:
  using milliseconds = std::chrono::milliseconds;
  using wx_session = gui_test::wx_session;

  void SetUp() override {
    ASSERT_TRUE(gui_test::wx_test_environment::ready())
        << "no display: window tests run in the harness (ctest -L desktop)";
    home_ = harness_service::harness_home();
    drives_ = harness_service::harness_drives();
    state_ = drives_ + "/restore-view-state";
    ASSERT_TRUE(harness_service::open_service_session(state_));
    ASSERT_TRUE(observer_.connect());
    desktop_state& state = desktop_state::get();
    // As the program's start does: a job that asks for the default lists ends with errors
    // without them, and a backup that ends so no longer replaces the set at its name.
    CreateDefaultFilterLists();

    fsys::remove_all(drives_ + "/rvdata");
    fsys::create_directories(drives_ + "/rvdata/inner");
    fsys::create_directories(drives_ + "/rvsets");
    std::ofstream(drives_ + "/rvdata/inner/notes.txt") << "notes of the restore view";
    std::ofstream(drives_ + "/rvdata/plan.txt") << std::string(3000, 'p');

    OptionsRecord defaults;
    LoadDefaultOptions(defaults, &state.windows_base);
    defaults.Defa_Bck_Dest_Path = defaults.Defa_Bck_Dest_Path_Disk = "C:\\rvsets";
    defaults.Defa_Bck_Dest_Type = device_disk;
    defaults.Backup_Verify = 0;
    ASSERT_TRUE(SaveDefaultOptions(defaults, &state.windows_base));
    state.default_options = defaults;

    frame_ = new wxFrame(nullptr, wxID_ANY, "Quorkeeper - Restore view", wxPoint(0, 0),
                         wxSize(960, 640));
    sizer_ = new wxBoxSizer(wxVERTICAL);
    frame_->SetSizer(sizer_);
    wxTheApp->SetTopWindow(frame_);
    frame_->Show();
  }
  void TearDown() override {
    if (!gui_test::wx_test_environment::ready()) return;
    if (frame_) frame_->Destroy();
    wx_session::pump_for(milliseconds(50));
    CloseTablesUI();
    selection::CloseCheckboxTable();
  }

  static std::string catalogue() { return harness_service::catalogue_folder(); }

  CRestoreView* make_view() {
    view_ = new CRestoreView(frame_, wxID_ANY);
    sizer_->Add(view_, 1, wxEXPAND);
    frame_->Layout();
    wx_session::pump_for(milliseconds(100));
    return view_;
  }

  // A backup of the data folder made by the backup view and run through the bus; its key.
  std::string make_set(const std::string& name, const std::string& key = {}) {
    EXPECT_TRUE(gui_test::job_ends(observer_));
    auto* backup = new class backup_view(frame_, wxID_ANY);
    backup->Hide();
    check_shell_tree* tree = backup->tree();
    const wxTreeItemId c = tree->FindItemByPath("C:\\");
    EXPECT_TRUE(c.IsOk());
    tree->SelectItem(c);
    long row = -1;
    EXPECT_TRUE(wx_session::pump_until(
        [&] { return (row = backup->list()->FindItemByName("rvdata")) >= 0; }));
    backup->list()->ToggleItem(row);
    backup->SelectionClicked();
    static_cast<wxTextCtrl*>(backup->FindWindow(backup_form::name))->ChangeValue(name);
    desktop_state& state = desktop_state::get();
    state.job_options.Backup_Encrypt_Files = key.empty() ? 0 : 1;
    state.job_options.Secret_Key = key;
    state.job_options.Backup_Verify = 0;
    fsys::remove(drives_ + "/rvsets/" + name + ".qk7");
    // A job of that name saved before would ask before it is replaced.
    fsys::remove(home_ + "/scripts/backup/" + name + ".qkp");
    const std::string url = "disk://C:\\rvsets\\" + name + ".qk7";
    const std::string before = gui_test::newest_key_at(url);
    backup->OnBackup();
    // The engine may admit the job a moment after the start returns, so "no job running" alone
    // can come before it: its set's row is waited for too.
    std::string made;
    EXPECT_TRUE(wx_session::pump_until(
        [&] {
          made = gui_test::newest_key_at(url);
          return !made.empty() && made != before;
        },
        milliseconds(60000)));
    EXPECT_TRUE(gui_test::job_ends(observer_));
    backup->Destroy();
    selection::ClearTable(0);
    return made != before ? made : std::string();
  }

  // The keys of the live sets (the table's special rows, such as its pack marker, aside).
  std::vector<std::string> live_keys() const {
    std::vector<std::string> keys;
    for (const std::string& key : gui_test::table_rows(home_ + "/Data/JobsTable.dbf", {"REC_ID"}))
      if (key.size() == 8 && key.find_first_not_of("0123456789abcdef") == std::string::npos)
        keys.push_back(key);
    return keys;
  }

  // Opens the set of `key` in the view as a double click does.
  void open_set(const std::string& key) {
    const set_row* r = view_->sets().find_set(key);
    ASSERT_NE(r, nullptr) << key;
    view_->SelectBackupSet(view_->item_of(r->id));
  }

  // A double click on the row `id` of the set list, as the tree-list reports it.
  void double_click(int id) {
    CColumnTreeCtrl* tree = view_->set_list()->tree;
    const wxDataViewItem item = view_->item_of(id);
    ASSERT_TRUE(item.IsOk()) << id;
    wxDataViewEvent activated(wxEVT_DATAVIEW_ITEM_ACTIVATED, tree, item);
    tree->ProcessWindowEvent(activated);
  }

  void select_rows(const std::vector<int>& ids) {
    CColumnTreeCtrl* tree = view_->set_list()->tree;
    tree->UnselectAll();
    for (int id : ids) {
      const wxDataViewItem item = view_->item_of(id);
      ASSERT_TRUE(item.IsOk()) << id;
      tree->Select(item);
    }
  }

  void show_totals(bool shown) {
    static_cast<wxCheckBox*>(view_->FindWindow(restore_form::totals))->SetValue(shown);
    view_->OnDisplayTotals();
  }
  std::string label(int id) const {
    return static_cast<wxStaticText*>(view_->FindWindow(id))->GetLabel().utf8_string();
  }

  // Ticks every top-level folder of the open set.
  void tick_set() {
    check_shell_tree* tree = view_->tree();
    const wxTreeItemId root = tree->FirstRootItem();
    ASSERT_TRUE(root.IsOk());
    tree->ToggleItem(root, true);
    view_->selection_clicked();
  }

  std::string home_, drives_, state_;
  harness_service::tray_stand_in tray_;
  control::client observer_;
  wxFrame* frame_ = nullptr;
  wxBoxSizer* sizer_ = nullptr;
  CRestoreView* view_ = nullptr;
};

}  // namespace qr::desktop::testing
