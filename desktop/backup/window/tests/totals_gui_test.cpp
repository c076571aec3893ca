// The pieces beside the backup view's selection, under the harness's display: the totals box
// with its count and the "Calculating Statistics..." dialog (found and cancelled from outside
// with xdotool), the DR box (rows read back with dbfread) and the file list's column order.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "desktop/app/window/desktop_state.h"
#include "desktop/backup/window/check_shell_list.h"
#include "desktop/backup/window/check_shell_tree.h"
#include "desktop/backup/window/dr_box.h"
#include "desktop/backup/window/totals_box.h"
#include "desktop/harness/gui_probe.h"
#include "desktop/harness/wx_session.h"
#include "desktop/harness/wx_test_environment.h"
#include "platform/fs/drive_map.h"
#include "platform/registry/tests/temp_folder.h"
#include "selection/qrselection.h"

namespace qr::desktop {
namespace {

using namespace std::chrono_literals;

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new qr::gui_test::wx_test_environment);

// One drive C: for the whole process (the selection library reads the drive map once), with
// C:\data holding two folders and three files, made afresh for each test.
struct drive_c {
  drive_c() {
    c = root.make("c");
    ::setenv("QR_DRIVES", ("C=" + c).c_str(), 1);
    ::setenv("HOME", root.make("c/home/ann").c_str(), 1);
    ::setenv("XDG_STATE_HOME", root.make("c/state").c_str(), 1);
    fs::reload_drive_map();
  }
  qr::testing::temp_folder root;
  std::string c;
};

const drive_c& machine() {
  static drive_c m;
  return m;
}

// The backup view's selection side as the view lays it out: the tree and the list, with the
// DR box and the totals box beside them.
class selection_side : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qr::gui_test::wx_test_environment::ready())
        << "no display: window tests run in the harness (ctest -L desktop)";
    const std::string& c = machine().c;
    std::filesystem::remove_all(c + "/data");
    std::filesystem::create_directories(c + "/data/old");
    std::filesystem::create_directories(c + "/data/new");
    std::ofstream(c + "/data/big.bin") << std::string(300'000, 'b');
    std::ofstream(c + "/data/small.txt") << "s";
    std::ofstream(c + "/data/mid.doc") << std::string(20'000, 'm');
    std::ofstream(c + "/data/old/x.txt") << std::string(5'000, 'x');
    ASSERT_EQ(selection::OpenCheckboxTable("C:\\unused"), 0);
    ASSERT_EQ(selection::ClearTable(0), 1);
    desktop_state::get().default_options.Bck_Display_Calc = 0;
    desktop_state::get().job_options.Dr_Bck = 0;

    frame_ = new wxFrame(nullptr, wxID_ANY, "Backup selection", wxPoint(20, 30), wxSize(900, 520));
    auto* panel = new wxPanel(frame_);
    tree_ = new check_shell_tree(panel);
    list_ = new check_shell_list(panel, tree_);
    dr_ = new dr_box(panel, tree_, list_);
    totals_ = new totals_box(panel);
    tree_->SetFolderShownHandler([this](const wxTreeItemId& item) { list_->ShowFolder(item); });
    list_->SetToggledHandler([this](const std::string& path, bool added, bool incremental) {
      totals_->ItemToggled(path, added, incremental);
    });
    dr_->SetSelectionChanged([this] { totals_->Recount(); });
    auto* lists = new wxBoxSizer(wxHORIZONTAL);
    lists->Add(tree_, 2, wxEXPAND | wxRIGHT, 6);
    lists->Add(list_, 5, wxEXPAND);
    auto* boxes = new wxBoxSizer(wxHORIZONTAL);
    boxes->Add(dr_, 1, wxRIGHT, 12);
    boxes->Add(totals_, 1);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(lists, 1, wxEXPAND | wxALL, 8);
    column->Add(boxes, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    panel->SetSizer(column);
    frame_->Show();
    tree_->ResetTree();
    const wxTreeItemId drive = child(tree_->FirstRootItem(), "Local Disk (C:)");
    ASSERT_TRUE(drive.IsOk());
    tree_->Expand(drive);
    data_ = child(drive, "data");
    ASSERT_TRUE(data_.IsOk());
    tree_->Expand(data_);
    tree_->SelectItem(data_);
    gui_test::wx_session::pump_for(100ms);
  }
  void TearDown() override {
    if (!qr::gui_test::wx_test_environment::ready()) return;
    frame_->Destroy();
    gui_test::wx_session::pump_for(50ms);
    selection::CloseCheckboxTable();
  }

  wxTreeItemId child(const wxTreeItemId& parent, const std::string& text) const {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree_->GetFirstChild(parent, cookie); c.IsOk();
         c = tree_->GetNextChild(parent, cookie))
      if (tree_->GetItemText(c).utf8_string() == text) return c;
    return {};
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const folder_entry& e : list_->Entries()) out.push_back(e.name);
    return out;
  }
  void tick(const std::string& name) { list_->ToggleItem(list_->FindItemByName(name)); }
  std::map<std::string, int> states() const {
    return gui_test::check_states(
        (std::filesystem::path(machine().root.path()) / "c/state/quorkeeper/BackupTreeTable.dbf")
            .string());
  }

  wxFrame* frame_ = nullptr;
  check_shell_tree* tree_ = nullptr;
  check_shell_list* list_ = nullptr;
  dr_box* dr_ = nullptr;
  totals_box* totals_ = nullptr;
  wxTreeItemId data_;
};

TEST_F(selection_side, TotalsFollowTheTicksAndTheMediaSize) {
  EXPECT_FALSE(totals_->TotalsShown());
  tick("big.bin");
  tick("old");
  totals_->SetDeviceKind(4);  // a CD writer: the media size is asked
  totals_->ShowTotals(true);
  EXPECT_TRUE(gui_test::wx_session::pump_until(
      [&] { return totals_->FilesText() == "Estimated Files:  2"; }, 30s))
      << totals_->FilesText();
  EXPECT_EQ(totals_->SizeText(), "Estimated Size:  297KB");
  EXPECT_TRUE(totals_->MediaControlsShown());
  EXPECT_EQ(desktop_state::get().default_options.Bck_Display_Calc, 1);
  totals_->SetMediaSize("650");
  EXPECT_EQ(totals_->MediaText(), "Estimated # of Media:  1");
  // A tick after the count adds the file; a clear takes it off again.
  tick("mid.doc");
  EXPECT_TRUE(gui_test::wx_session::pump_until(
      [&] { return totals_->FilesText() == "Estimated Files:  3"; }, 30s))
      << totals_->FilesText();
  gui_test::wx_session::pump_for(300ms);
  gui_test::save_display("totals_box");
  tick("big.bin");
  EXPECT_TRUE(gui_test::wx_session::pump_until(
      [&] { return totals_->SizeText() == "Estimated Size:  24KB"; }, 30s))
      << totals_->SizeText();
  // Fixed disks and tapes take no media size.
  totals_->SetDeviceKind(1);
  EXPECT_FALSE(totals_->MediaControlsShown());
  totals_->ShowTotals(false);
  EXPECT_EQ(desktop_state::get().default_options.Bck_Display_Calc, 0);
}

TEST_F(selection_side, SlowCountOpensTheDialogAndCancelStopsIt) {
  tick("old");
  // A walk that holds until it is cancelled.
  totals_->SetCounterFactory([] {
    return [](const std::string&, const file_size_sink& add, const std::atomic<bool>& cancel) {
      add(1'234'567);
      while (!cancel) std::this_thread::sleep_for(5ms);
    };
  });
  // The dialog is modal: it is found and answered from outside while the loop runs it.
  auto answered = std::async(std::launch::async, [] {
    if (gui_test::find_windows("Calculating Statistics...").empty()) return false;
    std::this_thread::sleep_for(400ms);  // two refreshes, for the picture
    gui_test::save_display("calc_stats_dialog");
    return gui_test::answer_message_box("Calculating Statistics...", "Return");
  });
  totals_->ShowTotals(true);
  EXPECT_TRUE(gui_test::wx_session::pump_until([&] { return !totals_->TotalsShown(); }, 60s));
  EXPECT_TRUE(answered.get());
  EXPECT_TRUE(totals_->Totals().wait(30s));
  const totals_progress p = totals_->Totals().progress();
  EXPECT_TRUE(p.ended);
  EXPECT_FALSE(p.complete);
  EXPECT_EQ(desktop_state::get().default_options.Bck_Display_Calc, 0);
}

TEST_F(selection_side, DrBoxSelectsTheSystemAndWarnsForTape) {
  _QR_DEVICES devices{};
  devices.numdevices = 2;
  devices.devtype[0] = 1;
  std::strcpy(devices.name[0], "C:\\");
  devices.devtype[1] = 2;
  std::strcpy(devices.name[1], "Tape0");
  dr_->SetDevices(devices);
  dr_->SetInitialised(true);
  bool answer = false;
  dr_->SetAsker([&] { return answer; });
  dr_->SetDeviceKind(2);
  EXPECT_FALSE(dr_->TapeWarningShown());

  // A click: the box turns, then its handler runs.
  auto press = [&] {
    dr_->SetCompliant(!dr_->IsCompliant());
    dr_->OnDrCompliant();
  };
  // Cancel to the question: nothing selected, the box clear again.
  press();
  EXPECT_FALSE(dr_->IsCompliant());
  EXPECT_EQ(desktop_state::get().job_options.Dr_Bck, 0);
  EXPECT_NE(states()["C:"], 2);

  answer = true;
  press();
  EXPECT_TRUE(dr_->IsCompliant());
  EXPECT_EQ(desktop_state::get().job_options.Dr_Bck, 1);
  std::map<std::string, int> s = states();
  EXPECT_EQ(s["Program Database"], 2);
  EXPECT_EQ(s["C:"], 2);
  EXPECT_EQ(list_->GetCheckState(list_->FindItemByName("big.bin")), 2);
  EXPECT_EQ(tree_->GetCheckState(child(data_, "new")), 2);  // shown, never recorded
  EXPECT_TRUE(dr_->TapeWarningShown());
  gui_test::wx_session::pump_for(200ms);
  gui_test::save_display("dr_box");
  dr_->SetDeviceKind(1);
  EXPECT_FALSE(dr_->TapeWarningShown());
}

TEST_F(selection_side, SizeSortFlipsWithFoldersFirstThenLast) {
  EXPECT_EQ(names(), (std::vector<std::string>{"new", "old", "big.bin", "mid.doc", "small.txt"}));
  list_->SortByColumn(1);
  EXPECT_EQ(names(), (std::vector<std::string>{"new", "old", "small.txt", "mid.doc", "big.bin"}));
  list_->SortByColumn(1);
  EXPECT_EQ(names(), (std::vector<std::string>{"big.bin", "mid.doc", "small.txt", "new", "old"}));
  // The rows' new places reach the selection database: a tick lands on the row clicked.
  tick("small.txt");
  EXPECT_EQ(states()["C:\\data\\small.txt"], 2);
  EXPECT_EQ(list_->GetCheckState(list_->FindItemByName("small.txt")), 2);
  EXPECT_EQ(list_->GetCheckState(list_->FindItemByName("mid.doc")), 1);
}

}  // namespace
}  // namespace qr::desktop
