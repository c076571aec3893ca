// The backup view in the test's own process against the harness's service: a job is built in
// the tree and list, saved (the job file and its side files, private), opened again with the
// same check states (read back with dbfread), and run twice: the engine takes "backupverify",
// and the first set's catalogue row is replaced only once the second job has started. Refresh
// zeroes the totals, "No" to an existing destination file opens Select..., and Print (Ctrl+P)
// opens the print dialog.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/print.h>
#include <wx/printdlg.h>
#include <wx/sizer.h>
#include <wx/testing.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalog/qrcatalog.h"
#include "control/control_client.h"
#include "control/desktop_objects.h"
#include "desktop/app/options_registry.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/main_frame.h"
#include "desktop/app/window/main_view.h"
#include "desktop/app/window/tests/service_session.h"
#include "desktop/backup/totals_texts.h"
#include "desktop/backup/window/backup_view.h"
#include "desktop/backup/window/check_shell_list.h"
#include "desktop/backup/window/check_shell_tree.h"
#include "desktop/backup/window/totals_box.h"
#include "desktop/controls/view_printout.h"
#include "desktop/devices/window/tests/media_view_answer.h"
#include "desktop/harness/button_row_probe.h"
#include "desktop/harness/column_probe.h"
#include "desktop/harness/expect_message.h"
#include "desktop/harness/edge_probe.h"
#include "desktop/harness/gtk_probe.h"
#include "desktop/harness/gui_probe.h"
#include "desktop/harness/job_wait.h"
#include "desktop/harness/tree_probe.h"
#include "desktop/harness/wx_session.h"
#include "desktop/harness/wx_test_environment.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "platform/fs/special_folders.h"
#include "platform/sync/event.h"
#include "platform/sync/semaphore.h"
#include "platform/sync/user_object_name.h"
#include "selection/qrselection.h"

namespace qr::desktop {
namespace {

using std::chrono::milliseconds;
namespace fsys = std::filesystem;
using gui_test::job_ends;

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new qr::gui_test::wx_test_environment);

unsigned mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// With QR_SCREENSHOTS naming a folder, saves the display there as <name>.png.
void screenshot(const char* name) {
  const char* folder = std::getenv("QR_SCREENSHOTS");
  if (folder == nullptr || *folder == 0) return;
  gui_test::wx_session::pump_for(milliseconds(300));
  const std::string file = std::string(folder) + "/" + name + ".png";
  const char* argv[] = {"import", "-window", "root", file.c_str(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "import", nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
    ::waitpid(pid, nullptr, 0);
}

class BackupView : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gui_test::wx_test_environment::ready())
        << "no display: window tests run in the harness (ctest -L desktop)";
    home_ = harness_service::harness_home();
    drives_ = harness_service::harness_drives();
    fsys::create_directories(home_ + "/data");
    state_ = drives_ + "/backup-view-state";
    ASSERT_TRUE(harness_service::open_service_session(state_));
    desktop_state& state = desktop_state::get();

    fsys::remove_all(drives_ + "/bvdata");
    fsys::remove_all(drives_ + "/bvsets");
    fsys::remove_all(home_ + "/scripts");
    fsys::create_directories(drives_ + "/bvdata/R&D");
    fsys::create_directories(drives_ + "/bvsets");
    std::ofstream(drives_ + "/bvdata/R&D/notes.txt") << "notes";
    std::ofstream(drives_ + "/bvdata/plan.txt") << "plan";

    OptionsRecord defaults;
    LoadDefaultOptions(defaults, &state.windows_base);
    defaults.Defa_Bck_Dest_Path = defaults.Defa_Bck_Dest_Path_Disk = "C:\\bvsets";
    defaults.Defa_Bck_Dest_Type = device_disk;
    defaults.Backup_Verify = 1;
    defaults.Always_Save = 1;
    ASSERT_TRUE(SaveDefaultOptions(defaults, &state.windows_base));
    state.default_options = defaults;

    // The Schedule Options dialog's stand-in: the request as the view preset it, sent with a
    // one-time start an hour from now. The view names the job by its host path; the dialog
    // sends the service the Windows form of it (the form a schedule's script is registered
    // and run by), and so does its stand-in.
    parts().schedule_job = [](wxWindow*, const _QR_SCH_REC& preset, const std::string&) {
      _QR_SCH_REC request = preset;
      request.RecType = 0;
      request.StartDate = static_cast<int32_t>(std::time(nullptr)) + 3600;
      std::u16string script;
      EXPECT_EQ(fs::to_windows_path(preset.scriptpath, script), fs::ok) << preset.scriptpath;
      std::snprintf(request.scriptpath, sizeof request.scriptpath, "%s",
                    fs::to_utf8(script).c_str());
      control::client c;
      const bool sent = c.connect() && c.SchUpdate(request) == control::s_ok;
      EXPECT_TRUE(sent) << c.last_error();
      return sent && request.RetCode == 0;
    };
    frame_ =
        new wxFrame(nullptr, wxID_ANY, "Quorkeeper - Backup view", wxPoint(0, 0), wxSize(900, 560));
    view_ = new class backup_view(frame_, wxID_ANY);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view_, 1, wxEXPAND);
    frame_->SetSizer(sizer);
    wxTheApp->SetTopWindow(frame_);
    frame_->Show();
    gui_test::wx_session::pump_for(milliseconds(200));
  }
  void TearDown() override {
    if (!gui_test::wx_test_environment::ready()) return;
    if (frame_) frame_->Destroy();
    gui_test::wx_session::pump_for(milliseconds(50));
    CloseTablesUI();
    selection::CloseCheckboxTable();
  }

  // Ticks the folder `name` of drive C: in the list, as a click does.
  void tick_in_c(const std::string& name) {
    check_shell_tree* tree = view_->tree();
    const wxTreeItemId c = tree->FindItemByPath("C:\\");
    ASSERT_TRUE(c.IsOk());
    tree->SelectItem(c);
    long row = -1;
    ASSERT_TRUE(gui_test::wx_session::pump_until(
        [&] { return (row = view_->list()->FindItemByName(name)) >= 0; }));
    view_->list()->ToggleItem(row);
    view_->SelectionClicked();
  }

  // The tree's C:\\bvdata selected, so the list shows that folder.
  void show_bvdata_in_list() {
    check_shell_tree* tree = view_->tree();
    const wxTreeItemId c = tree->FindItemByPath("C:\\");
    ASSERT_TRUE(c.IsOk());
    tree->Expand(c);
    wxTreeItemId data;
    ASSERT_TRUE(gui_test::wx_session::pump_until(
        [&] { return (data = gui_test::child_item(*tree, c, "bvdata")).IsOk(); }));
    tree->SelectItem(data);
  }

  // The folder bvdata ticked and the job saved under `name`; the job file's path.
  std::string save_ticked_job(const std::string& name) {
    tick_in_c("bvdata");
    static_cast<wxTextCtrl*>(view_->FindWindow(backup_form::name))
        ->ChangeValue(wxString::FromUTF8(name));
    view_->OnSave();
    return home_ + "/scripts/backup/" + name + ".qkp";
  }

  std::vector<std::string> checked_rows() const {
    std::vector<std::string> rows;
    for (const std::string& row :
         gui_test::table_rows(state_ + "/quorkeeper/BackupTreeTable.dbf", {"FILE_PTH", "CB_STATE"}))
      if (!row.ends_with("|1")) rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  std::vector<std::string> set_rows(const std::string& url) const {
    std::vector<std::string> rows;
    for (const std::string& row :
         gui_test::table_rows(home_ + "/Data/JobsTable.dbf", {"BKPSET_PTH", "REC_ID"}))
      if (row.starts_with(url + "|")) rows.push_back(row.substr(url.size() + 1));
    return rows;
  }

  std::string home_, drives_, state_;
  harness_service::tray_stand_in tray_;
  wxFrame* frame_ = nullptr;
  class backup_view* view_ = nullptr;
};

TEST_F(BackupView, TheCommandButtonsShareOneLookAndKeepApart) {
  gui_test::expect_command_buttons(*view_, {"&Save", "Re&fresh", "S&ettings", "Sc&hedule...", "&Backup"},
                                   "backup view");
}

TEST_F(BackupView, TheTreeAndListKeepTheEdgeOfEveryView) {
  gui_test::expect_list_at_window_edge(*view_, *view_->tree(), *view_->list(), "backup view");
}

TEST_F(BackupView, TheFileListsColumnsShowWholeAtTheFramesFirstSize) {
  frame_->SetSize(wxSize(main_frame_width, main_frame_height));
  frame_->Layout();
  check_shell_tree* tree = view_->tree();
  tree->SelectItem(tree->FirstRootItem());
  ASSERT_TRUE(gui_test::wx_session::pump_until([&] { return view_->list()->GetItemCount() > 0; }));
  gui_test::expect_list_columns_shown(*view_->list(), "My Computer");
  // A folder and a file, each with its modification time (in a folder of the test's own: the
  // drive holds whatever other tests left), a time of the widest text.
  gui_test::give_widest_list_times(drives_ + "/bvdata");
  ASSERT_NO_FATAL_FAILURE(show_bvdata_in_list());
  ASSERT_TRUE(gui_test::wx_session::pump_until(
      [&] { return view_->list()->FindItemByName("plan.txt") >= 0; }));
  gui_test::expect_list_columns_shown(*view_->list(), "C:\\bvdata");
}

// A name of 200 characters ends in "..." in a name column as wide as the list leaves it; the
// size, type and time beside it stay in sight, whole.
TEST_F(BackupView, AVeryLongNameLeavesTheOtherColumnsInSight) {
  frame_->SetSize(wxSize(main_frame_width, main_frame_height));
  frame_->Layout();
  const std::string long_name = std::string(196, 'n') + ".txt";
  std::ofstream(drives_ + "/bvdata/" + long_name) << "long";
  gui_test::give_widest_list_times(drives_ + "/bvdata");
  ASSERT_NO_FATAL_FAILURE(show_bvdata_in_list());
  check_shell_list* list = view_->list();
  ASSERT_TRUE(
      gui_test::wx_session::pump_until([&] { return list->FindItemByName(long_name) >= 0; }));
  gui_test::expect_list_columns_shown(*list, "C:\\bvdata with a long name", 1);
  EXPECT_LT(list->GetColumnWidth(0), list->GetTextExtent(wxString::FromUTF8(long_name)).x);
  EXPECT_GE(list->GetColumnWidth(0), list->GetTextExtent("Name").x);
}

TEST_F(BackupView, TheDeviceComboListsTheEnginesDevicesWithOneDiskRowLast) {
  const auto* combo = static_cast<wxChoice*>(view_->FindWindow(backup_form::device));
  ASSERT_GE(combo->GetCount(), 2u) << "the harness's tape drive, changer or writer, and disks";
  EXPECT_EQ(combo->GetString(combo->GetCount() - 1), "Disk");
  for (unsigned i = 0; i + 1 < combo->GetCount(); ++i) EXPECT_NE(combo->GetString(i), "Disk");
  EXPECT_EQ(combo->GetStringSelection(), "Disk");  // the default destination is a disk
}

TEST_F(BackupView, SelectTakesTheMediaViewsLocationAsTheDestination) {
  tick_in_c("bvdata");
  static_cast<wxTextCtrl*>(view_->FindWindow(backup_form::name))->ChangeValue("Picked");
  const wxWindow* select = view_->FindWindow(backup_form::select);
  ASSERT_TRUE(select->IsEnabled());
  fsys::create_directories(drives_ + "/bvmedia");
  wxTEST_DIALOG(view_->OnSelectDestination(),
                devices::testing::add_location_and_ok("C:\\bvmedia"));
  // The view's destination is the folder; the set in it takes the job's name.
  EXPECT_EQ(static_cast<wxTextCtrl*>(view_->FindWindow(backup_form::destination))->GetValue(),
            "C:\\bvmedia");
  EXPECT_EQ(desktop_state::get().default_options.Defa_Bck_Dest_Path, "C:\\bvmedia");
  EXPECT_TRUE(view_->FindWindow(backup_form::backup)->IsEnabled());
}

// A destination longer than its field (a member's own folder lies deep in the program
// folder) shows its end, which names the folder, after an ellipsis, with no glyph cut at the
// field's edge (the field is not scrolled); its value and tooltip are the whole path, which
// shows whole while the field has the focus. Before, the field showed the path's start, the
// same for every folder there, and then its end scrolled into view with its first glyph cut.
TEST_F(BackupView, ALongDestinationShowsTheEndThatNamesItsFolder) {
  tick_in_c("bvdata");
  static_cast<wxTextCtrl*>(view_->FindWindow(backup_form::name))->ChangeValue("Picked");
  const std::string deep = std::string(80, 'd');
  fsys::create_directories(drives_ + "/bvmedia/" + deep + "/member");
  const std::string folder = "C:\\bvmedia\\" + deep + "\\member";
  wxTEST_DIALOG(view_->OnSelectDestination(), devices::testing::add_location_and_ok(folder));
  auto* field = dynamic_cast<path_field*>(view_->FindWindow(backup_form::destination));
  ASSERT_NE(field, nullptr);
  ASSERT_EQ(field->GetValue(), folder);
  EXPECT_EQ(field->GetToolTipText(), folder);
  const auto ends_folder = [&] {
    const wxString shown = field->shown();
    return shown.StartsWith("...") && shown.EndsWith("\\member") && shown.size() > 10;
  };
  EXPECT_TRUE(gui_test::wx_session::pump_until(ends_folder)) << field->shown();
  EXPECT_EQ(gui_test::entry_scroll_offset(*field), 0) << field->shown();
  EXPECT_LE(field->GetTextExtent(field->shown()).x, field->GetClientSize().x) << field->shown();
  field->SetFocus();
  EXPECT_TRUE(gui_test::wx_session::pump_until([&] { return field->shown() == folder; }))
      << field->shown();
  view_->FindWindow(backup_form::name)->SetFocus();
  EXPECT_TRUE(gui_test::wx_session::pump_until(ends_folder)) << field->shown();
  EXPECT_EQ(field->GetValue(), folder);
}

TEST_F(BackupView, SaveNewOpenRestoresTheJob) {
  tick_in_c("bvdata");
  const std::vector<std::string> ticked = checked_rows();
  ASSERT_FALSE(ticked.empty());
  wxTextCtrl* name = static_cast<wxTextCtrl*>(view_->FindWindow(backup_form::name));
  name->ChangeValue("Weekly & more");
  screenshot("backup_view");
  auto* totals = static_cast<totals_box*>(view_->FindWindow(backup_form::totals));
  totals->ShowTotals(true);
  ASSERT_TRUE(gui_test::wx_session::pump_until([&] { return totals->FilesText().Contains("2"); },
                                               gui_test::event_patience))
      << totals->FilesText();
  totals->SetDeviceKind(device_removable);  // the media-size lines too
  screenshot("backup_view_totals");
  totals->SetDeviceKind(device_disk);
  view_->OnSave();

  const std::string job = home_ + "/scripts/backup/Weekly & more.qkp";
  for (const std::string& file : {job, home_ + "/scripts/backup/Weekly & more.ini",
                                  home_ + "/scripts/backup/Weekly & more.ini.dev", job + ".sel"})
    EXPECT_EQ(mode_of(file), 0600u) << file;
  EXPECT_EQ(fsys::file_size(home_ + "/scripts/backup/Weekly & more.ini.dev"), 21200u);
  int status = -1;
  gui_test::output_of({"xmllint", "--noout", job}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_STREQ(view_->schedule_request().scriptpath, job.c_str());
  // The totals box is ticked: the job carries the count of its two files.
  EXPECT_NE(gui_test::output_of({"grep", "-c", "fcnt=\"2\"", job}), "0\n");
  totals->ShowTotals(false);

  view_->NewJob();
  EXPECT_NE(name->GetValue(), "Weekly & more");
  EXPECT_EQ(selection::ItemsChecked(0), 0);

  view_->OpenJob(job);
  EXPECT_EQ(name->GetValue().utf8_string(), "Weekly & more");
  EXPECT_EQ(static_cast<wxTextCtrl*>(view_->FindWindow(backup_form::destination))
                ->GetValue()
                .utf8_string(),
            "C:\\bvsets");
  EXPECT_EQ(static_cast<wxChoice*>(view_->FindWindow(backup_form::device))
                ->GetStringSelection()
                .utf8_string(),
            "Disk");
  EXPECT_EQ(checked_rows(), ticked);

  // Without its selection list the job opens with nothing ticked.
  fsys::remove(job + ".sel");
  view_->OpenJob(job);
  EXPECT_EQ(name->GetValue().utf8_string(), "Weekly & more");
  EXPECT_EQ(selection::ItemsChecked(0), 0);

  // A job file cut short opens with a message and changes nothing else.
  std::string text;
  {
    std::ifstream in(job, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::ofstream(job, std::ios::binary | std::ios::trunc) << text.substr(0, text.size() / 2);
  wxTEST_DIALOG(view_->OpenJob(job), wxExpectModal<qr::desktop::message_dialog>(wxID_OK));
}

// A saved job whose file or side file is a FIFO, or whose file is cut short, is refused at
// once with a message, and the job on screen (its name and its ticks) stays as it was.
TEST_F(BackupView, AJobWithAFifoOrADamagedFileIsRefusedAndTheJobOnScreenStays) {
  const std::string job = save_ticked_job("Refused");
  ASSERT_TRUE(fsys::exists(job + ".sel"));
  wxTextCtrl* name = static_cast<wxTextCtrl*>(view_->FindWindow(backup_form::name));
  std::string text;
  {
    std::ifstream in(job, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  view_->NewJob();
  tick_in_c("bvsets");
  name->ChangeValue("On screen");
  const std::vector<std::string> on_screen = checked_rows();

  // Open refuses the job with a message; the job on screen stays.
  const auto expect_refused = [&](const char* why) {
    bool opened = true;
    wxTEST_DIALOG(opened = view_->OpenJob(job),
                  wxExpectModal<qr::desktop::message_dialog>(wxID_OK).Describe(why));
    EXPECT_FALSE(opened);
    EXPECT_EQ(name->GetValue(), "On screen");
    EXPECT_EQ(checked_rows(), on_screen);
  };
  const std::string dir = home_ + "/scripts/backup/";
  for (const std::string file :
       {"Refused.qkp.sel", "Refused.ini", "Refused.ini.dev", "Refused.qkp"}) {
    SCOPED_TRACE(file);
    const std::string path = dir + file;
    const std::string kept = path + ".kept";
    fsys::rename(path, kept);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    expect_refused("a FIFO, refused at once");
    fsys::remove(path);
    fsys::rename(kept, path);
  }
  std::ofstream(job, std::ios::binary | std::ios::trunc) << text.substr(0, text.size() / 2);
  expect_refused("a job file cut short");
  std::ofstream(job, std::ios::binary | std::ios::trunc) << text;
  EXPECT_TRUE(view_->OpenJob(job));
  EXPECT_EQ(name->GetValue(), "Refused");
}

// A long selection list is replayed behind a box with Cancel, so the window keeps answering:
// Cancel leaves a new job, not part of the old one. A list that names entries twice ticks each
// once, and a list done in one step opens as it always did.
TEST_F(BackupView, ALongSelectionListOpensBehindABoxWithCancel) {
  const std::string job = save_ticked_job("Long");
  const std::vector<std::string> ticked = checked_rows();
  wxTextCtrl* name = static_cast<wxTextCtrl*>(view_->FindWindow(backup_form::name));
  std::string line;
  {
    std::ifstream in(job + ".sel", std::ios::binary);
    std::getline(in, line);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  ASSERT_FALSE(line.empty());
  {
    std::ofstream out(job + ".sel", std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 300000; ++i) out << line << "\\gone" << i << "\r\n";
    out << line << "\r\n";
  }
  view_->NewJob();
  bool opened = true;
  wxTEST_DIALOG(
      opened = view_->OpenJob(job),
      wxExpectDismissableModal<wxDialog>(wxID_CANCEL).Describe("the busy box, cancelled"));
  EXPECT_FALSE(opened);
  EXPECT_EQ(selection::ItemsChecked(0), 0) << "a new job, nothing of the list ticked";
  EXPECT_NE(name->GetValue(), "Long");

  {
    std::ofstream out(job + ".sel", std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 5000; ++i) out << line << "\r\n";
  }
  EXPECT_TRUE(view_->OpenJob(job));
  EXPECT_EQ(name->GetValue(), "Long");
  EXPECT_EQ(checked_rows(), ticked);
}

TEST_F(BackupView, ARefusedSaveKeepsTheModifiedMark) {
  int& modified = desktop_state::get().job_modified;
  tick_in_c("bvdata");
  EXPECT_EQ(modified, 1);
  wxTextCtrl* name = static_cast<wxTextCtrl*>(view_->FindWindow(backup_form::name));
  name->ChangeValue("one/two");
  wxTEST_DIALOG(view_->OnSave(), wxExpectModal<qr::desktop::message_dialog>(wxID_OK));
  EXPECT_FALSE(fsys::exists(home_ + "/scripts/backup/one"));
  EXPECT_EQ(modified, 1);  // what is on screen is still not saved
  name->ChangeValue("one two");
  view_->OnSave();
  EXPECT_TRUE(fsys::exists(home_ + "/scripts/backup/one two.qkp"));
  EXPECT_EQ(modified, 0);
}

TEST_F(BackupView, BackupStartsTheJobAndReplacesTheOldSetOnlyOnceStarted) {
  control::client observer;
  ASSERT_TRUE(observer.connect());
  ASSERT_TRUE(job_ends(observer));
  tick_in_c("bvdata");
  static_cast<wxTextCtrl*>(view_->FindWindow(backup_form::name))->ChangeValue("Nightly");
  const std::string url = "disk://C:\\bvsets\\Nightly.qk7";

  view_->OnBackup();
  _QR_JOBINFO info{};
  ASSERT_EQ(observer.JobGetInfo(info), control::s_ok) << observer.last_error();
  EXPECT_STREQ(info.activity, "backupverify");
  EXPECT_EQ(std::string(info.scriptpath), home_ + "/scripts/backup/Nightly.qkp");
  ASSERT_TRUE(job_ends(observer));
  const std::vector<std::string> first = set_rows(url);
  ASSERT_EQ(first.size(), 1u) << "the first run's set is catalogued";
  ASSERT_TRUE(fsys::exists(drives_ + "/bvsets/Nightly.qk7"));

  // The set file exists: Yes only agrees; the old row goes once the job has started.
  wxTEST_DIALOG(view_->OnBackup(), wxExpectModal<qr::desktop::message_dialog>(wxID_YES).Describe("83"));
  ASSERT_TRUE(job_ends(observer));
  const std::vector<std::string> second = set_rows(url);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(second.front(), first.front());

  // Leaving the destination field on an existing set file asks message 83; Yes keeps the file.
  std::ofstream(drives_ + "/bvsets.qk7") << "an old set";
  wxTEST_DIALOG(view_->OnDestinationKillFocus(),
                wxExpectModal<qr::desktop::message_dialog>(wxID_YES).Describe("83"));
  EXPECT_TRUE(fsys::exists(drives_ + "/bvsets.qk7"));
  fsys::remove(drives_ + "/bvsets.qk7");

  // A job that does not start leaves the old set and its row alone: No to message 83.
  wxTEST_DIALOG(view_->OnBackup(), wxExpectModal<qr::desktop::message_dialog>(wxID_NO).Describe("83"));
  EXPECT_EQ(set_rows(url), second);
  EXPECT_TRUE(fsys::exists(drives_ + "/bvsets/Nightly.qk7"));
}

// Refresh drops the selection, and the totals it showed go to 0 with it.
TEST_F(BackupView, RefreshZeroesTheTotals) {
  auto* totals = static_cast<totals_box*>(view_->FindWindow(backup_form::totals));
  totals->ShowTotals(true);
  tick_in_c("bvdata");
  ASSERT_TRUE(gui_test::wx_session::pump_until(
      [&] { return totals->FilesText().utf8_string() == files_total_text(2); },
      gui_test::event_patience))
      << totals->FilesText();
  wxTEST_DIALOG(view_->OnRefresh(), wxExpectModal<qr::desktop::message_dialog>(wxID_NO).Describe("430"));
  EXPECT_EQ(totals->FilesText().utf8_string(), files_total_text(0));
  EXPECT_EQ(totals->SizeText().utf8_string(), size_total_text(0));
  EXPECT_EQ(totals->Totals().published(), totals_figures{});
}

// "No" to message 83 keeps the set file and opens Select... for another destination.
TEST_F(BackupView, NoToAnExistingDestinationFileOpensSelect) {
  int selects = 0;
  view_->media_view = [&](wxWindow*, int, const std::string&) -> std::optional<std::string> {
    ++selects;
    return std::nullopt;
  };
  std::ofstream(drives_ + "/bvsets.qk7") << "an old set";
  wxTEST_DIALOG(view_->OnDestinationKillFocus(),
                wxExpectModal<qr::desktop::message_dialog>(wxID_NO).Describe("83"));
  EXPECT_EQ(selects, 1);
  EXPECT_TRUE(fsys::exists(drives_ + "/bvsets.qk7"));
  wxTEST_DIALOG(view_->OnDestinationKillFocus(),
                wxExpectModal<qr::desktop::message_dialog>(wxID_YES).Describe("83"));
  EXPECT_EQ(selects, 1) << "Yes asks for no other destination";
  fsys::remove(drives_ + "/bvsets.qk7");
}

// Ctrl+P, which the frame passes to the backup view as File > Print, prints the view: the
// print dialog comes first, and Cancel prints nothing.
TEST_F(BackupView, PrintOpensThePrintDialog) {
  wxCommandEvent print(wxEVT_MENU, window_id(cmd::print));
  wxTEST_DIALOG(view_->GetEventHandler()->ProcessEvent(print),
                wxExpectDismissableModal<wxPrintDialogBase>(wxID_CANCEL).Describe("Print"));
  EXPECT_EQ(wxPrinter::GetLastError(), wxPRINTER_CANCELLED);
}

// The page printed is a picture of the view as it shows.
TEST_F(BackupView, ThePrintedPageIsThePictureOfTheView) {
  view_printout page(view_, "Backup view");
  ASSERT_TRUE(page.picture().IsOk());
  EXPECT_EQ(page.picture().GetSize(), view_->GetClientSize());
  EXPECT_TRUE(page.HasPage(1));
  EXPECT_FALSE(page.HasPage(2));
}

TEST_F(BackupView, ScheduleAfterASaveWithoutSideFilesAddsTheSchedule) {
  tick_in_c("bvdata");
  desktop_state::get().job_options.Always_Save = 0;
  static_cast<wxTextCtrl*>(view_->FindWindow(backup_form::name))->ChangeValue("Daily");
  ASSERT_TRUE(view_->FindWindow(backup_form::schedule)->IsEnabled());
  view_->OnSchedule();
  const std::string job = home_ + "/scripts/backup/Daily.qkp";
  EXPECT_TRUE(fsys::exists(job));
  EXPECT_FALSE(fsys::exists(home_ + "/scripts/backup/Daily.ini"));
  EXPECT_EQ(std::string(view_->schedule_request().scriptpath), job);
  const std::vector<std::string> rows =
      gui_test::table_rows(home_ + "/Data/SCHEDULE.DBF", {"SCH_NAME"});
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Daily"), rows.end());
  // Other window tests share the service: the schedule goes again (action 2 deletes).
  _QR_SCH_REC remove = view_->schedule_request();
  remove.action = 2;
  control::client c;
  ASSERT_TRUE(c.connect());
  EXPECT_EQ(c.SchUpdate(remove), control::s_ok);
}

// The DR box of the view, as a user meets it: OK to its question ticks the program database
// and every fixed disk of the engine's list; unticking C: then cuts the DR folders (the
// Windows and program folders, on C:) and asks first: Cancel keeps C: and the box.
TEST_F(BackupView, DrBoxTicksTheSystemAndAnUntickOfCAsksFirst) {
  wxCheckBox* box = nullptr;
  for (wxWindow* child : view_->FindWindow(backup_form::dr)->GetChildren())
    if (auto* b = dynamic_cast<wxCheckBox*>(child)) box = b;
  ASSERT_NE(box, nullptr);
  box->SetValue(true);
  wxCommandEvent click(wxEVT_CHECKBOX, box->GetId());
  click.SetEventObject(box);
  click.SetInt(1);
  wxTEST_DIALOG(box->GetEventHandler()->ProcessEvent(click),
                wxExpectModal<qr::desktop::message_dialog>(wxID_OK).Describe("DR Backup Selection"));
  const std::map<std::string, int> ticked = gui_test::check_states(
      state_ + "/quorkeeper/BackupTreeTable.dbf");
  EXPECT_EQ(ticked.at("C:"), 2);
  EXPECT_EQ(ticked.at("Program Database"), 2);
  EXPECT_TRUE(box->GetValue());

  check_shell_tree* tree = view_->tree();
  const wxTreeItemId c = tree->FindItemByPath("C:\\");
  ASSERT_TRUE(c.IsOk());
  wxTEST_DIALOG(tree->ToggleItem(c, true),
                wxExpectDismissableModal<wxDialog>(wxID_CANCEL).Describe("DR Backup Warning"));
  EXPECT_EQ(tree->GetCheckState(c), 2);
  EXPECT_TRUE(box->GetValue());
  EXPECT_EQ(desktop_state::get().job_options.Dr_Bck, 1);
}

}  // namespace
}  // namespace qr::desktop
