// The restore view in the test's own process against the harness's service. Sets are made by
// the backup view and run through the private bus; the view lists them (also when a backup
// ends while it is hidden and another waiter takes the engine's auto-reset event), restores
// one identical, saves a ".qrs" that xmllint accepts, asks an enciphered set's key and
// refuses a wrong one, deletes only set rows (JobsTable.dbf read with dbfread), opens a log
// with exactly one argument, and imports from tape through the import dialogs (JobGetInfo).
// Over a long day (the reloads: restore_view_long_day_gui_test.cpp): a double click on a medium
// leaves the open set alone, a backup that replaces the open set closes it, Save As asks before it replaces
// a job file, and the chosen restore device stays chosen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/testing.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "catalog/qrcatalog.h"
#include "control/control_client.h"
#include "control/desktop_objects.h"
#include "desktop/app/catalog_route.h"
#include "desktop/app/device_settings.h"
#include "desktop/app/job_request.h"
#include "desktop/app/options_registry.h"
#include "desktop/app/window/command_line_run.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/main_frame.h"
#include "desktop/app/window/secret_key_dialog.h"
#include "desktop/app/window/tests/service_session.h"
#include "desktop/backup/window/backup_view.h"
#include "desktop/backup/window/check_shell_list.h"
#include "desktop/backup/window/check_shell_tree.h"
#include "desktop/controls/message_dialog.h"
#include "desktop/controls/tree_list_ctrl.h"
#include "desktop/devices/restore_view_link.h"
#include "desktop/harness/button_row_probe.h"
#include "desktop/harness/column_probe.h"
#include "desktop/harness/edge_probe.h"
#include "desktop/harness/gtk_probe.h"
#include "desktop/harness/gui_probe.h"
#include "desktop/harness/job_wait.h"
#include "desktop/harness/scripted_files.h"
#include "desktop/harness/tree_probe.h"
#include "desktop/harness/wx_session.h"
#include "desktop/harness/wx_test_environment.h"
#include "desktop/restore/window/import_dialogs.h"
#include "desktop/restore/window/restore_view.h"
#include "desktop/restore/window/tests/restore_view_fixture.h"
#include "engine/engine_codes.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/special_folders.h"
#include "platform/sync/event.h"
#include "platform/sync/semaphore.h"
#include "platform/sync/user_object_name.h"
#include "platform/sync/wait.h"
#include "selection/qrselection.h"

namespace qr::desktop {
namespace {

using std::chrono::milliseconds;
namespace fsys = std::filesystem;
using gui_test::job_ends;
using gui_test::wx_session;

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new qr::gui_test::wx_test_environment);

// A modal dialog answered by its own OK handler, as a press on OK does.
template <class T>
class press_ok : public wxExpectModalBase<T, press_ok<T>> {
 protected:
  int OnInvoked(T* dialog) const override {
    dialog->OnOK();
    return wxID_OK;
  }
};

// The key dialog, given a key (or cancelled when `key` is empty).
class type_key : public wxExpectModalBase<qr::desktop::CSecretKeyDlg, type_key> {
 public:
  explicit type_key(std::string key) : key_(std::move(key)) {}

 protected:
  int OnInvoked(qr::desktop::CSecretKeyDlg* dialog) const override {
    if (key_.empty()) return wxID_CANCEL;
    static_cast<wxTextCtrl*>(dialog->FindWindow(qr::desktop::secret_key_id::key))
        ->ChangeValue(wxString::FromUTF8(key_));
    return wxID_OK;
  }

 private:
  std::string key_;
};

// A message box answered with OK, its text kept.
class read_message : public wxExpectModalBase<qr::desktop::message_dialog, read_message> {
 public:
  explicit read_message(std::string& text) : text_(&text) {}

 protected:
  int OnInvoked(qr::desktop::message_dialog* dialog) const override {
    *text_ = dialog->text().utf8_string();
    return wxID_OK;
  }

 private:
  std::string* text_;
};

// A message box answered with `answer`, its text kept.
class answer_message : public wxExpectModalBase<qr::desktop::message_dialog, answer_message> {
 public:
  answer_message(std::string& text, int answer) : text_(&text), answer_(answer) {}

 protected:
  int OnInvoked(qr::desktop::message_dialog* dialog) const override {
    *text_ = dialog->text().utf8_string();
    return answer_;
  }

 private:
  std::string* text_;
  int answer_;
};

using testing::RestoreView;

TEST_F(RestoreView, TheCommandButtonsShareOneLookAndKeepApart) {
  gui_test::expect_command_buttons(
      *make_view(), {"&Import...", "Re&fresh", "S&ettings", "&Save", "&Restore"}, "restore view");
}

TEST_F(RestoreView, TheListsKeepTheEdgeOfEveryView) {
  CRestoreView* view = make_view();
  gui_test::expect_list_at_window_edge(*view, *view->set_list(), "restore view");
}

TEST_F(RestoreView, AnEmptyCatalogueShowsOnlyTheRoot) {
  CloseTablesUI();
  const std::string empty = drives_ + "/rv-empty-catalogue";
  fsys::remove_all(empty);
  fsys::create_directories(empty);
  // The program reads the tables and asks the service to make them, in the service's own
  // folder: empty tables elsewhere are made here, by a catalogue that writes itself.
  SetCatalogChangeRoute(nullptr);
  ASSERT_EQ(OpenTablesUI("C:\\rv-empty-catalogue"), 0);
  CloseTablesUI();
  route_catalog_changes(desktop_state::get().engine.client());
  ASSERT_EQ(OpenTablesUI("C:\\rv-empty-catalogue"), 0);
  make_view();
  const std::vector<wxDataViewItem> top = view_->set_list()->tree->GetChildItems({});
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(view_->set_list()->tree->GetItemText(top[0], 0), "Media View");
  EXPECT_TRUE(view_->set_list()->tree->GetChildItems(top[0]).empty());
  EXPECT_FALSE(view_->FindWindow(restore_form::restore)->IsEnabled());
  EXPECT_FALSE(view_->FindWindow(restore_form::save)->IsEnabled());
}

// A set is found at a glance: its group and medium are open, the header reads as a live
// header (in the rows' colour, plain as every list's header), and the empty panes say how to fill
// them. A click only chooses the row; the double click opens the set, and the hints give way to its
// folders and files.
TEST_F(RestoreView, SetsShowAtOnceUnderLiveHeadersAndTheEmptyPanesSayHowToOpenOne) {
  const std::string key = make_set("Found");
  ASSERT_FALSE(key.empty());
  make_view();
  CColumnTreeCtrl* list = view_->set_list()->tree;
  const set_row* set = view_->sets().find_set(key);
  ASSERT_NE(set, nullptr);
  for (int row = set->parent; row >= 0; row = view_->sets().row(row)->parent)
    EXPECT_TRUE(list->IsExpanded(view_->item_of(row))) << view_->sets().row(row)->texts[0];
  // The theme eases colours from one window state to the next: the header's is waited for.
  for (unsigned c = 0; c < list->GetColumnCount(); ++c) {
    EXPECT_TRUE(wx_session::pump_until(
        [&] { return gui_test::header_text_like_rows(*list, *list->GetColumn(c)); }))
        << c;
    // Plain, as the headers of the file list under it.
    EXPECT_EQ(gui_test::header_text_weight(*list->GetColumn(c)), 400) << c;
  }
  EXPECT_TRUE(view_->tree_hint().shown());
  EXPECT_TRUE(view_->list_hint().shown());
  EXPECT_NE(view_->tree_hint().text().Find("Double-click"), wxNOT_FOUND);
  // The list's hint stands below its header, on the window of its rows.
  EXPECT_NE(view_->list_hint().surface(), static_cast<wxWindow*>(view_->list()));

  select_rows({set->id});
  wxDataViewEvent chosen(wxEVT_DATAVIEW_SELECTION_CHANGED, list, view_->item_of(set->id));
  list->ProcessWindowEvent(chosen);
  EXPECT_TRUE(view_->open_key().empty());
  EXPECT_TRUE(view_->tree_hint().shown());

  double_click(set->id);
  ASSERT_EQ(view_->open_key(), key);
  EXPECT_TRUE(view_->tree()->FirstRootItem().IsOk());
  EXPECT_FALSE(view_->tree_hint().shown());
  EXPECT_FALSE(view_->list_hint().shown());

  // A reload keeps a medium the user closed closed.
  const wxDataViewItem medium = view_->item_of(set->parent);
  list->Collapse(medium);
  view_->OnRefresh();
  const set_row* again = view_->sets().find_set(key);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(list->IsExpanded(view_->item_of(again->parent)));
}

TEST_F(RestoreView, ANewSetAppearsAfterABackupWhileHiddenAndAnotherWaiterTakesJobComplete) {
  make_view();
  view_->Hide();
  // A scheduled job's runner waits on the auto-reset event as well: this one (the service's
  // user, as the harness runs it) takes every signal it can.
  std::atomic<bool> stop{false};
  std::atomic<int> taken{0};
  std::thread runner([&] {
    sync::event complete;
    while (!stop && complete.open(engine::job_complete_event_name, sync::object_home::service) !=
                        sync::status::ok)
      std::this_thread::sleep_for(milliseconds(50));
    while (!stop)
      if (sync::wait_one(complete, 50) == sync::wait_object_0) ++taken;
  });
  const int reloads = view_->reloads();
  const std::string key = make_set("Hidden");
  ASSERT_FALSE(key.empty());
  // Soon after the job's end (make_set waited for it): the watcher saw it.
  EXPECT_TRUE(wx_session::pump_until([&] { return view_->sets().find_set(key) != nullptr; },
                                     gui_test::event_patience));
  EXPECT_GT(view_->reloads(), reloads);
  stop = true;
  runner.join();
  EXPECT_GE(taken.load(), 1) << "the other waiter took the auto-reset signal";
}

TEST_F(RestoreView, ASetOfTheBackupViewRestoresIdenticalAndSavesAsQrs) {
  const std::string key = make_set("Whole");
  ASSERT_FALSE(key.empty());
  make_view();
  open_set(key);
  ASSERT_EQ(view_->open_key(), key);
  tick_set();
  EXPECT_TRUE(view_->FindWindow(restore_form::restore)->IsEnabled());
  show_totals(true);
  EXPECT_TRUE(wx_session::pump_until([&] { return label(restore_form::estimated_files) ==
                                                   "Estimated Files:  2"; }))
      << label(restore_form::estimated_files);
  view_->tree()->Expand(view_->tree()->FirstRootItem());
  wx_session::pump_for(milliseconds(300));
  gui_test::save_display("restore_view");

  // Save (after the file dialog): a job file that xmllint reads.
  const std::string saved = home_ + "/scripts/restore/whole.qrs";
  fsys::remove(saved);
  view_->SaveRestoreJob(saved);
  ASSERT_TRUE(fsys::exists(saved));
  int status = -1;
  gui_test::output_of({"xmllint", "--noout", saved}, &status);
  EXPECT_EQ(status, 0);

  // Restore to the original place, with the original folder moved aside.
  fsys::rename(drives_ + "/rvdata", drives_ + "/rvdata.orig");
  ASSERT_TRUE(job_ends(observer_));
  view_->OnRestore();
  _QR_JOBINFO info{};
  ASSERT_EQ(observer_.JobGetInfo(info), control::s_ok);
  EXPECT_STREQ(info.activity, "restore");
  ASSERT_TRUE(job_ends(observer_));
  status = -1;
  const std::string differences =
      gui_test::output_of({"diff", "-r", drives_ + "/rvdata.orig", drives_ + "/rvdata"}, &status);
  EXPECT_EQ(status, 0) << differences;
  fsys::remove_all(drives_ + "/rvdata.orig");
}

TEST_F(RestoreView, TheFileListsColumnsShowWholeAtTheFramesFirstSize) {
  gui_test::give_widest_list_times(drives_ + "/rvdata");
  const std::string key = make_set("Columns");
  ASSERT_FALSE(key.empty());
  frame_->SetSize(wxSize(main_frame_width, main_frame_height));
  make_view();
  open_set(key);
  check_shell_list* list = view_->list();
  ASSERT_TRUE(wx_session::pump_until([&] { return list->GetItemCount() > 0; }));
  gui_test::expect_list_columns_shown(*list, "the set's first root");
  // A folder of files, each with its size, type and time.
  check_shell_tree* tree = view_->tree();
  const wxTreeItemId data = gui_test::child_item(*tree, tree->FirstRootItem(), "rvdata");
  ASSERT_TRUE(data.IsOk());
  tree->SelectItem(data);
  ASSERT_TRUE(wx_session::pump_until([&] { return list->FindItemByName("plan.txt") >= 0; }));
  gui_test::expect_list_columns_shown(*list, "rvdata");
}

TEST_F(RestoreView, TheTotalsFollowTheTicksOfTheList) {
  const std::string key = make_set("Counted");
  ASSERT_FALSE(key.empty());
  make_view();
  show_totals(true);
  open_set(key);
  check_shell_tree* tree = view_->tree();
  const wxTreeItemId data = gui_test::child_item(*tree, tree->FirstRootItem(), "rvdata");
  ASSERT_TRUE(data.IsOk());
  tree->SelectItem(data);
  check_shell_list* list = view_->list();
  ASSERT_TRUE(wx_session::pump_until([&] { return list->FindItemByName("plan.txt") >= 0; }));
  EXPECT_EQ(label(restore_form::estimated_files), "Estimated Files:  0");

  // plan.txt holds 3,000 bytes, inner\notes.txt 25.
  struct step {
    const char* name;
    const char* files;
    const char* size;
  };
  for (const step& s : {step{"plan.txt", "Estimated Files:  1", "Estimated Size:  2KB"},
                        step{"inner", "Estimated Files:  2", "Estimated Size:  2KB"},
                        step{"plan.txt", "Estimated Files:  1", "Estimated Size:  0KB"}}) {
    const long row = list->FindItemByName(s.name);
    ASSERT_GE(row, 0) << s.name;
    list->ToggleItem(row);
    EXPECT_TRUE(wx_session::pump_until([&] { return label(restore_form::estimated_files) == s.files; }))
        << s.name << ": " << label(restore_form::estimated_files);
    EXPECT_EQ(label(restore_form::estimated_size), s.size) << s.name;
  }
  EXPECT_EQ(view_->totals().published(), (totals_figures{1, 25}));
  wx_session::pump_for(milliseconds(300));
  gui_test::save_display("restore_view_totals");

  // Hidden, the totals are not counted; shown again, they are counted afresh.
  const auto totals_shown = [&] {
    const bool box = view_->FindWindow(restore_form::statistics)->IsShown();
    EXPECT_EQ(view_->FindWindow(restore_form::estimated_files)->IsShown(), box);
    EXPECT_EQ(view_->FindWindow(restore_form::estimated_size)->IsShown(), box);
    return box;
  };
  show_totals(false);
  EXPECT_FALSE(totals_shown());
  list->ToggleItem(list->FindItemByName("plan.txt"));
  show_totals(true);
  EXPECT_TRUE(totals_shown());
  EXPECT_TRUE(wx_session::pump_until(
      [&] { return label(restore_form::estimated_files) == "Estimated Files:  2"; }))
      << label(restore_form::estimated_files);
  EXPECT_TRUE(view_->totals().progress().full);
}

TEST_F(RestoreView, AReloadWaitsWhileAModalDialogIsOpen) {
  make_view();
  const int reloads = view_->reloads();
  wxDialog dialog(frame_, wxID_ANY, "Settings");
  int reloads_under_dialog = -1;
  dialog.CallAfter([&] {
    view_->JobEnded();
    wx_session::pump_for(milliseconds(600));
    reloads_under_dialog = view_->reloads();
    dialog.EndModal(wxID_OK);
  });
  dialog.ShowModal();
  EXPECT_EQ(reloads_under_dialog, reloads);
  EXPECT_TRUE(wx_session::pump_until([&] { return view_->reloads() > reloads; }));
}

TEST_F(RestoreView, ATapeSetWithoutATapeDriveIsRefused) {
  const std::string key = make_set("OnTape");
  ASSERT_FALSE(key.empty());
  // The set is recorded as read from a tape drive, and the engine lists none.
  ASSERT_EQ(QueryBackupTableByUI("REC_ID", key.c_str(), ""), 0);
  ASSERT_EQ(ModifyBackupUI("BKPSET_PTH", "tape://0:3:0"), 0);
  desktop_state& state = desktop_state::get();
  const _QR_DEVICES devices = state.engine.devices;
  state.engine.devices = _QR_DEVICES{};
  make_view();
  open_set(key);
  EXPECT_TRUE(view_->FindWindow(restore_form::devices)->IsShown());
  tick_set();
  ASSERT_TRUE(job_ends(observer_));
  _QR_JOBINFO before{};
  observer_.JobGetInfo(before);
  std::string told;
  wxTEST_DIALOG(view_->OnRestore(), read_message(told));
  EXPECT_EQ(told.rfind("No tape device found.", 0), 0u) << told;
  _QR_JOBINFO after{};
  observer_.JobGetInfo(after);
  EXPECT_STREQ(after.cjobid, before.cjobid) << "no job was started";
  state.engine.devices = devices;
  DeleteRecIDUI(key.c_str());
}

TEST_F(RestoreView, DeleteOnAMediumOrGroupRowDeletesNothing) {
  const std::string key = make_set("Doomed");
  ASSERT_FALSE(key.empty());
  make_view();
  const set_row* set = view_->sets().find_set(key);
  ASSERT_NE(set, nullptr);
  const int medium = set->parent, group = view_->sets().row(medium)->parent;
  const std::vector<std::string> before = live_keys();

  select_rows({medium, group});
  view_->DeleteSelectedSets();
  EXPECT_EQ(live_keys(), before);

  set = view_->sets().find_set(key);
  ASSERT_NE(set, nullptr);
  select_rows({set->id, set->parent});
  view_->DeleteSelectedSets();
  std::vector<std::string> expected = before;
  expected.erase(std::find(expected.begin(), expected.end(), key));
  EXPECT_EQ(live_keys(), expected);
  EXPECT_EQ(view_->sets().find_set(key), nullptr);
}

TEST_F(RestoreView, TheMediaViewsDeletionsReachTheSetListWhileTheViewLives) {
  const std::string key = make_set("Unlisted");
  ASSERT_FALSE(key.empty());
  make_view();
  const set_row* set = view_->sets().find_set(key);
  ASSERT_NE(set, nullptr);
  const set_row* medium = view_->sets().row(set->parent);
  ASSERT_TRUE(devices::restore_view().RemoveMedium);
  devices::restore_view().RemoveMedium(medium->medium_path, medium->medium_type);
  EXPECT_EQ(view_->sets().find_set(key), nullptr);
  view_->Destroy();
  view_ = nullptr;
  wx_session::pump_for(milliseconds(50));
  EXPECT_FALSE(devices::restore_view().RemoveMedium);
  EXPECT_FALSE(devices::restore_view().RemoveMediaGroups);
}

TEST_F(RestoreView, ViewLogGivesTheViewerExactlyOneArgument) {
  const std::string key = make_set("Logged");
  ASSERT_FALSE(key.empty());
  make_view();
  const std::string record = drives_ + "/rv-viewer.txt";
  const std::string viewer = drives_ + "/rv-viewer.sh";
  fsys::remove(record);
  std::ofstream(viewer) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " << record << ".part\nmv "
                        << record << ".part " << record << "\n";
  fsys::permissions(viewer, fsys::perms::owner_all);
  ::setenv("QR_VIEWER", viewer.c_str(), 1);

  const set_row* set = view_->sets().find_set(key);
  ASSERT_NE(set, nullptr);
  // A medium row names no log.
  select_rows({set->parent});
  view_->ViewLog();
  select_rows({set->id});
  view_->ViewLog();
  ASSERT_TRUE(
      wx_session::pump_until([&] { return fsys::exists(record); }, gui_test::event_patience));
  std::ifstream in(record);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "1");
  EXPECT_TRUE(fsys::is_regular_file(lines[1])) << lines[1];
  ::unsetenv("QR_VIEWER");
}

TEST_F(RestoreView, AnEncipheredSetAsksForItsKeyAndAWrongKeyIsRefused) {
  const std::string key = make_set("Secret", "open sesame");
  ASSERT_FALSE(key.empty());
  make_view();
  std::string told;
  wxTEST_DIALOG(open_set(key), type_key("wrong key"), read_message(told), type_key(""));
  EXPECT_EQ(told, "Invalid encryption key specified");
  EXPECT_TRUE(view_->open_key().empty());
  EXPECT_FALSE(view_->tree()->FirstRootItem().IsOk());

  wxTEST_DIALOG(open_set(key), type_key("open sesame"));
  EXPECT_EQ(view_->open_key(), key);
  EXPECT_TRUE(view_->tree()->FirstRootItem().IsOk());
}

// Users double-click a medium to open it: the set open below keeps its ticks. A double click
// on a set opens it.
TEST_F(RestoreView, ADoubleClickOnAMediumOrGroupRowKeepsTheOpenSetAndItsTicks) {
  const std::string key = make_set("Clicked");
  ASSERT_FALSE(key.empty());
  make_view();
  const set_row* set = view_->sets().find_set(key);
  ASSERT_NE(set, nullptr);
  double_click(set->id);
  ASSERT_EQ(view_->open_key(), key);
  tick_set();
  ASSERT_NE(selection::ItemsChecked(1), 0);
  const int medium = set->parent, group = view_->sets().row(medium)->parent;
  for (int row : {medium, group, view_->sets().root().id}) {
    double_click(row);
    EXPECT_EQ(view_->open_key(), key) << row;
    EXPECT_TRUE(view_->tree()->FirstRootItem().IsOk()) << row;
    EXPECT_NE(selection::ItemsChecked(1), 0) << row;
    EXPECT_TRUE(view_->FindWindow(restore_form::restore)->IsEnabled()) << row;
  }
}

// A backup written over the open set's file replaces the set: the view closes it, so that no
// restore reads the old index against the new file.
TEST_F(RestoreView, ABackupThatReplacesTheOpenSetClosesIt) {
  const std::string old_key = make_set("Replaced");
  ASSERT_FALSE(old_key.empty());
  make_view();
  open_set(old_key);
  tick_set();
  ASSERT_TRUE(view_->FindWindow(restore_form::restore)->IsEnabled());
  const std::string new_key = make_set("Replaced");
  ASSERT_FALSE(new_key.empty());
  ASSERT_NE(new_key, old_key);
  EXPECT_TRUE(view_->open_key().empty());
  EXPECT_FALSE(view_->tree()->FirstRootItem().IsOk());
  EXPECT_EQ(selection::ItemsChecked(1), 0);
  EXPECT_FALSE(view_->FindWindow(restore_form::restore)->IsEnabled());
  EXPECT_FALSE(view_->FindWindow(restore_form::save)->IsEnabled());
  EXPECT_EQ(view_->sets().find_set(old_key), nullptr);
  EXPECT_TRUE(wx_session::pump_until([&] { return view_->sets().find_set(new_key) != nullptr; }));
}

// The same set written again by another road (the wizard's Backup Now runs the saved job):
// the engine forgets the old set once it has written over its file, and the view's reload at
// the job's end closes it.
TEST_F(RestoreView, ASetReplacedByAnyRoadIsClosedAndGoneAfterTheJob) {
  const std::string old_key = make_set("Rerun");
  ASSERT_FALSE(old_key.empty());
  make_view();
  open_set(old_key);
  tick_set();
  const std::string url = "disk://C:\\rvsets\\Rerun.qk7";
  ASSERT_TRUE(RunSavedBackupScript(home_ + "/scripts/backup/Rerun.qkp", false, frame_));
  std::string new_key;
  ASSERT_TRUE(wx_session::pump_until(
      [&] {
        new_key = gui_test::newest_key_at(url);
        return !new_key.empty() && new_key != old_key;
      },
      milliseconds(60000)));
  EXPECT_TRUE(gui_test::job_ends(observer_));
  EXPECT_TRUE(wx_session::pump_until([&] { return view_->sets().find_set(new_key) != nullptr; }));
  EXPECT_EQ(view_->sets().find_set(old_key), nullptr);
  EXPECT_TRUE(view_->open_key().empty());
  EXPECT_EQ(selection::ItemsChecked(1), 0);
  const std::vector<std::string> keys = live_keys();
  EXPECT_EQ(std::count(keys.begin(), keys.end(), old_key), 0) << "the old set's row stayed";
}

// Save As adds ".qrs" to the name chosen: a job file of that name is replaced only after a Yes,
// and a No lets the user choose again.
TEST_F(RestoreView, SaveAsAsksBeforeReplacingAJobFile) {
  const std::string key = make_set("Saved");
  ASSERT_FALSE(key.empty());
  make_view();
  open_set(key);
  tick_set();
  const std::string folder = home_ + "/scripts/restore";
  fsys::create_directories(folder);
  const std::string existing = folder + "/kept.qrs";
  std::ofstream(existing) << "an earlier job";
  const auto contents = [&] {
    std::ifstream in(existing);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  gui_test::scripted_files files;
  view_->ask_save_path = std::ref(files);

  std::string question;
  files.answers = {folder + "/kept"};
  wxTEST_DIALOG(view_->OnSave(), answer_message(question, wxID_NO));
  EXPECT_EQ(question, "kept.qrs already exists.\nDo you want to replace it?");
  EXPECT_EQ(files.folders, (std::vector<std::string>{folder, folder})) << "No chooses again";
  EXPECT_EQ(contents(), "an earlier job");

  question.clear();
  files.answers = {folder + "/kept"};
  wxTEST_DIALOG(view_->OnSave(), answer_message(question, wxID_YES));
  EXPECT_FALSE(question.empty());
  EXPECT_NE(contents(), "an earlier job");
  int status = -1;
  gui_test::output_of({"xmllint", "--noout", existing}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(fsys::exists(folder + "/kept")) << "no file under the name as typed";
}

// The restore device is chosen for tape sets; showing the view again keeps the choice.
TEST_F(RestoreView, TheChosenRestoreDeviceSurvivesASwitchOfViews) {
  desktop_state& state = desktop_state::get();
  const _QR_DEVICES kept = state.engine.devices;
  // The engine's list comes back whatever the test finds.
  const std::unique_ptr<void, std::function<void(void*)>> give_back(
      &state, [&](void*) { state.engine.devices = kept; });
  _QR_DEVICES two = kept;
  ASSERT_LT(two.numdevices, 31);
  for (const char* name : {"Tape One", "Tape Two"}) {
    const int d = two.numdevices++;
    two.devtype[d] = 2;
    std::snprintf(two.name[d], sizeof two.name[d], "%s", name);
    std::snprintf(two.filesys[d], sizeof two.filesys[d], "0:%d:0", 5 + d);
  }
  state.engine.devices = two;
  make_view();
  auto* devices = static_cast<wxChoice*>(view_->FindWindow(restore_form::devices));
  ASSERT_GE(devices->GetCount(), 2u);
  EXPECT_EQ(label(restore_form::device_label), "Select Restore Device:");
  ASSERT_TRUE(devices->SetStringSelection("Tape Two"));
  view_->view_hidden();
  view_->view_shown();
  EXPECT_EQ(devices->GetStringSelection(), "Tape Two");
  // A drive the engine no longer lists gives way to the first.
  state.engine.devices = kept;
  view_->view_shown();
  EXPECT_EQ(devices->GetSelection(), devices->IsEmpty() ? wxNOT_FOUND : 0);
}

TEST_F(RestoreView, TapeImportStartsAnImportJobWithTheDrivesAddress) {
  make_view();
  const _QR_DEVICES& devices = desktop_state::get().engine.devices;
  const std::vector<int> tapes = tape_drives(devices);
  ASSERT_FALSE(tapes.empty()) << "the harness's emulated tape drive";
  ASSERT_TRUE(job_ends(observer_));
  // Neither source chosen leads to the tape dialog, whose first drive is selected.
  wxTEST_DIALOG(view_->OnImport(), wxExpectDismissableModal<CImportDlg>(wxID_OK),
                press_ok<CImportTapeDlg>());
  _QR_JOBINFO info{};
  ASSERT_EQ(observer_.JobGetInfo(info), control::s_ok) << observer_.last_error();
  EXPECT_STREQ(info.activity, "import");
  EXPECT_EQ(std::string(info.scriptpath), "tape://" + field_text(devices.filesys[tapes.front()]));
  EXPECT_TRUE(job_ends(observer_));
}

TEST_F(RestoreView, TheTapeDialogWithoutDrivesOffersNoOk) {
  _QR_DEVICES none{};
  CImportTapeDlg dialog(frame_, none);
  EXPECT_TRUE(dialog.devices()->IsEmpty());
  EXPECT_FALSE(dialog.FindWindow(wxID_OK)->IsEnabled());
  dialog.OnOK();
  EXPECT_EQ(dialog.m_deviceIndex, -1);
  dialog.Show();
  wx_session::pump_for(milliseconds(300));
  gui_test::save_display("import_tape_without_drives");
  dialog.Hide();

  CImportDlg source(frame_);
  source.Show();
  wx_session::pump_for(milliseconds(300));
  gui_test::save_display("import_source");
  source.OnOK();
  EXPECT_EQ(source.m_source, CImportDlg::source_tape) << "neither source chosen means tape";
  source.Check(CImportDlg::id_disk);
  source.OnOK();
  EXPECT_EQ(source.m_source, CImportDlg::source_disk);
  source.Hide();

  CImportTapeDlg drives(frame_, desktop_state::get().engine.devices);
  drives.Show();
  wx_session::pump_for(milliseconds(300));
  gui_test::save_display("import_tape");
}

}  // namespace
}  // namespace qr::desktop
