// The backup wizard in the test's own process against the harness's service and its emulated
// devices: the roads between the pages (the DR link, the restore road, Back), the refusals of
// the what, manual and destination pages with their messages, the manual page's marks in the
// backup table (read back with dbfread) and what Cancel leaves for the backup view, the DR
// road's items, the destination page's tape settings, DR warning and set files, and the sheet's
// first size: no wider than the main frame, the manual page's file list with its columns whole.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/testing.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/app/options_registry.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/main_frame.h"
#include "desktop/backup/dr_selection.h"
#include "desktop/backup/window/backup_view.h"
#include "desktop/backup/window/check_shell_list.h"
#include "desktop/backup/window/check_shell_tree.h"
#include "desktop/controls/link_label.h"
#include "desktop/harness/column_probe.h"
#include "desktop/harness/expect_message.h"
#include "desktop/harness/gui_probe.h"
#include "desktop/harness/toolkit_complaints.h"
#include "desktop/harness/wx_session.h"
#include "desktop/harness/wx_test_environment.h"
#include "desktop/wizard/finish/window/completion_page.h"
#include "desktop/wizard/restore/window/complete_page.h"
#include "desktop/wizard/restore/window/destination_page.h"
#include "desktop/wizard/restore/window/items_page.h"
#include "desktop/wizard/restore/window/source_page.h"
#include "desktop/wizard/window/destination_page.h"
#include "desktop/wizard/window/operation_page.h"
#include "desktop/wizard/window/options_page.h"
#include "desktop/wizard/window/overview_page.h"
#include "desktop/wizard/window/select_page.h"
#include "desktop/wizard/window/welcome_page.h"
#include "desktop/wizard/window/what_page.h"
#include "desktop/wizard/window/wizard_sheet.h"
#include "selection/qrselection.h"

namespace qr::desktop {
namespace {

using std::chrono::milliseconds;
namespace fsys = std::filesystem;
using p = wizard_page;

// Registered while the globals are initialised, so the environment is set up before the first test
// runs. googletest takes ownership of the object and deletes it.
const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new qr::gui_test::wx_test_environment);

// Gives each test fresh folders, an empty selection table and known default options, then a sheet
// opened over a small frame. Tests walk the sheet with PressNext and PressBack and read the job,
// the controls or the table file. The sheet exists only after open(), directly or through one of
// the to_... helpers, and the accessors need it.
class Wizard : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test's body, but TearDown still runs, so it has to cope with a
  // setup that stopped halfway.
  void SetUp() override {
    ASSERT_TRUE(gui_test::wx_test_environment::ready())
        << "no display: window tests run in the harness (ctest -L desktop)";
    // The harness must provide both variables, since a std::string cannot be made from the null
    // pointer that getenv returns for a missing one.
    home_ = std::getenv("QR_HOME");
    drives_ = std::string(std::getenv("QR_HARNESS_STATE")) + "/drives";
    desktop_state& state = desktop_state::get();
    // desktop_state outlives the single test, so a connection opened by an earlier test is used
    // again and connect runs only when there is none.
    ASSERT_TRUE(state.engine.opened() || state.engine.connect(state.program_folder))
        << state.engine.error();
    // The selection tables and My Documents lie on drive C:.
    state_ = drives_ + "/wizard-state";
    // The folder and the variable come before OpenCheckboxTable, because checked_rows later reads
    // the table from this very place.
    fsys::create_directories(state_);
    ::setenv("XDG_STATE_HOME", state_.c_str(), 1);
    fsys::create_directories(drives_ + "/wzdocs");
    ::setenv("XDG_DOCUMENTS_DIR", (drives_ + "/wzdocs").c_str(), 1);
    ASSERT_EQ(selection::OpenCheckboxTable("C:\\unused"), 0);
    // The state folder is not deleted between tests, so marks left by an earlier one are cleared
    // here.
    selection::ClearTable(0);
    // Leftovers would change what later tests see: a saved Weekly.qkp brings up message 360, and
    // an old set file message 83.
    fsys::remove_all(drives_ + "/wzdata");
    fsys::remove_all(drives_ + "/wzsets");
    fsys::remove_all(home_ + "/scripts");
    fsys::create_directories(drives_ + "/wzdata/inner");
    fsys::create_directories(drives_ + "/wzsets");
    std::ofstream(drives_ + "/wzdata/plan.txt") << "plan";

    OptionsRecord defaults;
    LoadDefaultOptions(defaults, &state.windows_base);
    defaults.Wiz_Defa_Bck_Dest_Type = defaults.Defa_Bck_Dest_Type = device_disk;
    defaults.Wiz_Defa_Bck_Dest_Path = "C:\\wzsets\\Old.qk7";
    defaults.Wiz_Defa_Bck_Dest_Device = "Disk";
    // Both records are replaced as a whole, so a value that one test changes, such as
    // Start_Wiz_Mode, does not reach the next test.
    state.default_options = state.job_options = defaults;
    // Tests that choose a destination put their own function here in place of the Media View; each
    // test starts with none.
    wizard_media_view() = nullptr;

    frame_ = new wxFrame(nullptr, wxID_ANY, "Quorkeeper", wxPoint(0, 0), wxSize(400, 300));
    wxTheApp->SetTopWindow(frame_);
    frame_->Show();
    // The count is taken last, so complaints raised while the frame was being set up are not
    // charged to the wizard's pages.
    complaints_before_ = gui_test::toolkit_complaints();
  }
  void TearDown() override {
    if (!gui_test::wx_test_environment::ready()) return;
    // Every page the test went through was laid out with room for each of its controls.
    EXPECT_EQ(gui_test::toolkit_complaints(), complaints_before_) << "GTK complained of a page";
    // The sheet goes before the frame that is its parent. Destroying a top-level window is
    // completed later by the event loop, which is why events are pumped afterwards.
    if (sheet_) sheet_->Destroy();
    if (frame_) frame_->Destroy();
    gui_test::wx_session::pump_for(milliseconds(50));
    // A test's function may hold a reference to one of its local variables, so it must not stay
    // installed after that test.
    wizard_media_view() = nullptr;
    selection::CloseCheckboxTable();
  }

  // With welcome false the sheet starts at the operation page. The DR mode is set after
  // construction but before Start, which shows the first page, and the pump then lets the pending
  // window events run.
  void open(bool welcome, bool dr) {
    sheet_ = new CBackupRestoreWizPropSheet(frame_, welcome);
    sheet_->m_drMode = dr;
    sheet_->Start();
    gui_test::wx_session::pump_for(milliseconds(100));
  }
  p shown() const { return sheet_->current_id(); }
  // The cast is unchecked: the caller must name the class that really belongs to the id.
  template <class Page>
  Page* page(p id) const {
    return static_cast<Page*>(sheet_->page(id));
  }
  // A button that does not exist counts as disabled, so an EXPECT_FALSE on this also passes when
  // the button is missing.
  bool button_enabled(wxWindowID id) const {
    wxWindow* button = sheet_->FindWindow(id);
    return button && button->IsEnabled();
  }
  // Looks only inside the given page, because the same control id can occur on several pages, as
  // the road map's pictures do. A missing control gives null, and the cast to Control is
  // unchecked.
  template <class Control>
  Control* control(p id, int control_id) const {
    return static_cast<Control*>(sheet_->page(id)->FindWindow(control_id));
  }
  // The wait gives the window time to paint before the display is saved.
  void screenshot(const std::string& name) {
    gui_test::wx_session::pump_for(milliseconds(200));
    gui_test::save_display(name);
  }

  // From the welcome page to the what page on the backup road.
  void to_what_page() {
    // A failed ASSERT in a helper returns from the helper only and the calling test carries on, so
    // each helper ends with a check of the state it promises.
    open(true, false);
    sheet_->PressNext();
    ASSERT_EQ(shown(), p::operation);
    sheet_->PressNext();
    ASSERT_EQ(shown(), p::what);
  }
  // The manual selection page, with the folder wzdata of C: ticked in its list.
  void to_manual_page_with_a_tick() {
    to_what_page();
    page<CBkpWhatPropPage>(p::what)->Click(select_manually);
    sheet_->PressNext();
    ASSERT_EQ(shown(), p::select);
    auto* select = page<CSelItmsBkpPropPage>(p::select);
    const wxTreeItemId c = select->tree()->FindItemByPath("C:\\");
    ASSERT_TRUE(c.IsOk());
    select->tree()->SelectItem(c);
    // The list is filled through events after the tree's selection changes, so the lookup is
    // repeated while events are pumped. The lambda stores the row as it tests it; -1 means not
    // found yet.
    long row = -1;
    ASSERT_TRUE(gui_test::wx_session::pump_until(
        [&] { return (row = select->list()->FindItemByName("wzdata")) >= 0; }));
    select->list()->ToggleItem(row);
    // Reads the table file, so this proves that the tick in the list was written to the table and
    // not merely drawn.
    ASSERT_FALSE(checked_rows().empty());
  }
  // The destination page after "&All of my C:\".
  void to_destination_page() {
    to_what_page();
    page<CBkpWhatPropPage>(p::what)->Click(all_of_system_drive);
    sheet_->PressNext();
    ASSERT_EQ(shown(), p::destination);
  }

  // The harness's tape drive as the engine lists it.
  static std::string tape_name() {
    const _QR_DEVICES& devices = desktop_state::get().engine.devices;
    for (int i = 0; i < devices.numdevices; ++i)
      if (devices.devtype[i] == device_tape) return devices.name[i];
    return {};
  }

  // Each row reads as path, bar and state. Rows in state 1 are unticked and left out: "Program
  // Database|2" stays, while a row ending in "|1" is dropped.
  std::vector<std::string> checked_rows() const {
    std::vector<std::string> rows;
    for (const std::string& row :
         gui_test::table_rows(state_ + "/quorkeeper/BackupTreeTable.dbf", {"FILE_PTH", "CB_STATE"}))
      if (!row.ends_with("|1")) rows.push_back(row);
    return rows;
  }

  std::string home_, drives_, state_;
  // wxWidgets windows are ended with Destroy and not delete, so plain pointers are kept; null
  // means that the window was not created or is already gone.
  wxFrame* frame_ = nullptr;
  CBackupRestoreWizPropSheet* sheet_ = nullptr;
  int complaints_before_ = 0;
};

// Walks the DR road with its preset choice, checks the items it collects, then picks a tape drive
// on the destination page.
TEST_F(Wizard, TheDrLinkShowsOnlyTheDrChoiceAndItsRoadTakesTheRecoveryItemsInOrder) {
  open(false, true);
  ASSERT_EQ(shown(), p::operation);
  EXPECT_TRUE(control<wxRadioButton>(p::operation, CBkpTypePropPage::dr_id)->GetValue());
  EXPECT_TRUE(control<wxWindow>(p::operation, CBkpTypePropPage::dr_id)->IsShown());
  EXPECT_FALSE(control<wxWindow>(p::operation, CBkpTypePropPage::backup_id)->IsShown());
  EXPECT_FALSE(control<wxWindow>(p::operation, CBkpTypePropPage::restore_id)->IsShown());
  EXPECT_EQ(control<wxWindow>(p::operation, CBkpTypePropPage::heading_id)->GetLabel(),
            "Disaster Recovery");
  EXPECT_TRUE(button_enabled(wxID_FORWARD));
  EXPECT_FALSE(button_enabled(wxID_BACKWARD));
  screenshot("wizard_dr_operation");

  sheet_->PressNext();
  ASSERT_EQ(shown(), p::what);
  screenshot("wizard_dr_what");
  sheet_->PressNext();
  ASSERT_EQ(shown(), p::destination);
  const desktop_state& state = desktop_state::get();
  // The expected list is built from the same device table and folders that the wizard uses: first
  // the fixed disks, then the four fixed items. Comparing whole vectors checks the order and also
  // that nothing extra was added.
  std::vector<std::string> expected = fixed_disks(state.engine.devices);
  const what_context places = CBkpWhatPropPage::Places();
  for (const std::string& item : {std::string("System State"), std::string("Program Database"),
                                  places.dr_windows_folder, places.program_folder})
    expected.push_back(item);
  EXPECT_EQ(sheet_->job().record.inclusions, expected);
  EXPECT_EQ(sheet_->job().record.operation, 2);

  // A tape drive on the DR road: the red warning, not the write-mode controls.
  auto* destination = page<CBkpTypeDestPropPage>(p::destination);
  auto* devices = control<wxChoice>(p::destination, CBkpTypeDestPropPage::device_id);
  const int tape = devices->FindString(wxString::FromUTF8(tape_name()), true);
  ASSERT_NE(tape, wxNOT_FOUND) << "the harness's tape drive";
  // SetSelection sends no event, so the page's handler is called by hand, as a choice by the user
  // would do.
  devices->SetSelection(tape);
  destination->OnDeviceChange();
  EXPECT_TRUE(control<wxWindow>(p::destination, CBkpTypeDestPropPage::warning_id)->IsShown());
  EXPECT_FALSE(control<wxWindow>(p::destination, CBkpTypeDestPropPage::auto_format_id)->IsShown());
  screenshot("wizard_dr_destination");
}

// The DR items must arrive ticked on the manual page, and removing one must turn the job into an
// ordinary backup once the user agrees.
TEST_F(Wizard, OnTheDrRoadTheManualPageTicksTheDrItemsAndAnUntickAsksFirst) {
  open(false, true);
  sheet_->PressNext();
  ASSERT_EQ(shown(), p::what);
  page<CBkpWhatPropPage>(p::what)->Click(select_manually);
  sheet_->PressNext();
  ASSERT_EQ(shown(), p::select);
  auto* select = page<CSelItmsBkpPropPage>(p::select);
  EXPECT_TRUE(select->dr_box()->IsShown());
  EXPECT_TRUE(select->dr_box()->GetValue());
  const std::vector<std::string> rows = checked_rows();
  // The ticks are looked up in the table file, where a full tick has state 2.
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Program Database|2"), rows.end());
  screenshot("wizard_dr_manual");

  // Unticking a DR item asks; OK makes the job an ordinary backup.
  const wxTreeItemId database = select->tree()->FindItemByPath("Program Database");
  ASSERT_TRUE(database.IsOk());
  // wxTEST_DIALOG runs the expression and answers the dialog that it opens with OK. Without a
  // dialog the expectation fails, so this also proves that the question is asked.
  wxTEST_DIALOG(select->tree()->ToggleItem(database, true),
                wxExpectDismissableModal<wxDialog>(wxID_OK).Describe("DR Backup Warning"));
  EXPECT_FALSE(select->dr_box()->GetValue());
  // The DR test above expects 2 for this field; 1 shows that clearing the box also changed the
  // operation.
  EXPECT_EQ(sheet_->job().record.operation, 1);
  sheet_->PressNext();
  ASSERT_EQ(shown(), p::destination);
  // The paths are read after Next, so this checks what was gathered from the tree and not just the
  // state of the DR box.
  const std::vector<std::string>& paths = sheet_->job().record.inclusions;
  EXPECT_EQ(std::find(paths.begin(), paths.end(), "Program Database"), paths.end());
}

// Covers the restore road and, on the way, the welcome page's box that is stored in
// Start_Wiz_Mode.
TEST_F(Wizard, RestoreGoesStraightToTheRestoreSourcePageAndBackReturns) {
  // Set before the sheet opens, since the welcome page takes its box from this value.
  desktop_state::get().default_options.Start_Wiz_Mode = 1;
  open(true, false);
  EXPECT_FALSE(button_enabled(wxID_BACKWARD));
  auto* always = control<wxCheckBox>(p::welcome, CBkpResPropPage::always_id);
  EXPECT_TRUE(always->GetValue());
  always->SetValue(false);
  screenshot("wizard_welcome");
  sheet_->PressNext();
  // The choice has to reach the defaults and the current job's options alike.
  EXPECT_EQ(desktop_state::get().default_options.Start_Wiz_Mode, 0);
  EXPECT_EQ(desktop_state::get().job_options.Start_Wiz_Mode, 0);
  ASSERT_EQ(shown(), p::operation);
  screenshot("wizard_operation");
  control<wxRadioButton>(p::operation, CBkpTypePropPage::restore_id)->SetValue(true);
  sheet_->PressNext();
  EXPECT_EQ(shown(), p::restore_source);
  // Reaching the restore source is not enough: the what page of the backup road must not have been
  // shown in between.
  EXPECT_FALSE(sheet_->run().was_shown(p::what));
  sheet_->PressBack();
  EXPECT_EQ(shown(), p::operation);
}

// The what page's choice decides the road: a saved script leads straight to the overview, a drive
// to the destination page, and Back returns to the what page from either.
TEST_F(Wizard, TheSavedScriptNeedsAPathAndBackFollowsTheChoices) {
  to_what_page();
  auto* what = page<CBkpWhatPropPage>(p::what);
  EXPECT_FALSE(button_enabled(wxID_FORWARD)) << "no choice yet";
  what->Click(saved_script);
  EXPECT_TRUE(button_enabled(wxID_FORWARD));
  // Next must be refused while the path is empty, with the message shown and the page kept.
  wxTEST_DIALOG(sheet_->PressNext(), wxExpectModal<qr::desktop::message_dialog>(wxID_OK).Describe(
                                         "366 Please select a backup job file."));
  EXPECT_EQ(shown(), p::what);
  // The test creates no such file: giving a path is enough to get past the what page.
  what->SetScriptPath(home_ + "/saved.qkp");
  sheet_->PressNext();
  EXPECT_EQ(shown(), p::overview);
  sheet_->PressBack();
  EXPECT_EQ(shown(), p::what);

  what->Click(saved_script);
  // The last choice clicked decides the road, so the script path given before no longer matters.
  what->Click(all_of_system_drive);
  screenshot("wizard_what");
  sheet_->PressNext();
  EXPECT_EQ(shown(), p::destination);
  sheet_->PressBack();
  EXPECT_EQ(shown(), p::what);
}

// Goes through the manual page twice: first with nothing ticked, then with one folder, whose mark
// must survive Back from the destination page but not Back from the manual page itself.
TEST_F(Wizard, TheManualPageRefusesNothingTickedAndBackClearsTheTable) {
  to_what_page();
  page<CBkpWhatPropPage>(p::what)->Click(select_manually);
  sheet_->PressNext();
  ASSERT_EQ(shown(), p::select);
  // An ordinary backup does not offer the DR box.
  EXPECT_FALSE(page<CSelItmsBkpPropPage>(p::select)->dr_box()->IsShown());
  wxTEST_DIALOG(sheet_->PressNext(),
                wxExpectModal<qr::desktop::message_dialog>(wxID_OK).Describe("319 No backup items selected."));
  EXPECT_EQ(shown(), p::select);
  sheet_->PressBack();
  ASSERT_EQ(shown(), p::what);

  // No new click is needed, as the what page still holds the manual choice from the first pass.
  sheet_->PressNext();
  ASSERT_EQ(shown(), p::select);
  auto* select = page<CSelItmsBkpPropPage>(p::select);
  const wxTreeItemId c = select->tree()->FindItemByPath("C:\\");
  select->tree()->SelectItem(c);
  long row = -1;
  ASSERT_TRUE(gui_test::wx_session::pump_until(
      [&] { return (row = select->list()->FindItemByName("wzdata")) >= 0; }));
  select->list()->ToggleItem(row);
  screenshot("wizard_manual");
  sheet_->PressNext();
  ASSERT_EQ(shown(), p::destination);
  // A ticked folder appears as one path; the file and the folder inside wzdata are not listed
  // separately.
  EXPECT_EQ(sheet_->job().record.inclusions, std::vector<std::string>{"C:\\wzdata"});
  EXPECT_EQ(sheet_->job().choices.selection_lines.size(), 1u);
  sheet_->PressBack();
  ASSERT_EQ(shown(), p::select);
  // Returning to the manual page shows the selection again, so the folder's mark must still be in
  // the table.
  EXPECT_FALSE(checked_rows().empty());
  sheet_->PressBack();
  ASSERT_EQ(shown(), p::what);
  EXPECT_EQ(checked_rows(), std::vector<std::string>{}) << "Back clears every mark";
}

// Two files whose names differ only in the case of one letter are ticked, and both must reach the
// job. The harness's drive has to lie on a file system that tells such names apart.
TEST_F(Wizard, TheManualPageKeepsPathsThatDifferOnlyInCase) {
  std::ofstream(drives_ + "/wzdata/Notes.txt") << "upper";
  std::ofstream(drives_ + "/wzdata/notes.txt") << "lower";
  to_what_page();
  page<CBkpWhatPropPage>(p::what)->Click(select_manually);
  sheet_->PressNext();
  ASSERT_EQ(shown(), p::select);
  auto* select = page<CSelItmsBkpPropPage>(p::select);
  const wxTreeItemId data = select->tree()->OpenItemByPath("C:\\wzdata");
  ASSERT_TRUE(data.IsOk());
  select->tree()->SelectItem(data);
  // Each name must find its own row. If case were ignored, both lookups could give the same row
  // and the second toggle would undo the first.
  for (const char* name : {"Notes.txt", "notes.txt"}) {
    long row = -1;
    ASSERT_TRUE(gui_test::wx_session::pump_until([&] {
      return (row = select->list()->FindItemByName(name)) >= 0;
    })) << name;
    select->list()->ToggleItem(row);
  }
  sheet_->PressNext();
  ASSERT_EQ(shown(), p::destination);
  std::vector<std::string> paths = sheet_->job().record.inclusions;
  // The order of the paths is not under test, so they are sorted first. Upper-case N sorts before
  // lower-case n, which gives the expected order.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"C:\\wzdata\\Notes.txt", "C:\\wzdata\\notes.txt"}));
}

// Compares two cancelled runs: one that ends on the welcome page and one that has already put
// marks into the shared backup table. Only the second may make the backup view start again.
TEST_F(Wizard, CancelAfterTheManualPageMakesTheBackupViewStartANewJob) {
  // The view is a child of frame_ and is destroyed with it.
  auto* view = new class backup_view(frame_, view_window_ids[view_type::backup_view]);
  view->Hide();
  // Cancelling before the manual page leaves the backup view's job alone; the welcome page's
  // choice is stored on Cancel too.
  desktop_state::get().default_options.Start_Wiz_Mode = 0;
  open(true, false);
  control<wxCheckBox>(p::welcome, CBkpResPropPage::always_id)->SetValue(true);
  sheet_->PressCancel();
  EXPECT_EQ(desktop_state::get().default_options.Start_Wiz_Mode, 1);
  EXPECT_FALSE(sheet_->run().selection_touched);
  // The helper below opens a second sheet and overwrites sheet_, so the first one is destroyed
  // here while its pointer is still known.
  sheet_->Destroy();
  sheet_ = nullptr;

  to_manual_page_with_a_tick();
  sheet_->PressCancel();
  EXPECT_FALSE(sheet_->IsShown());
  // Cancel hides the sheet without destroying it, so its run and its job can still be read.
  EXPECT_TRUE(sheet_->run().selection_touched);
  EXPECT_TRUE(sheet_->job().record.inclusions.empty()) << "the job is reset";
  EXPECT_TRUE(after_wizard(frame_, sheet_->run().selection_touched));
  // The wizard's marks are still in the table at this point, so the empty table after view_shown
  // is the view's doing.
  ASSERT_FALSE(checked_rows().empty());
  view->view_shown();  // the next time the backup view shows
  EXPECT_EQ(checked_rows(), std::vector<std::string>{}) << "the view started a new job";
}

// Tries the destination page's refusals one after another on the same sheet: bad job names, a
// destination that is no real place, and a name already taken by a saved job.
TEST_F(Wizard, TheDestinationPageRefusesBadNamesAnyDiskAndATakenName) {
  to_destination_page();
  auto* name = control<wxTextCtrl>(p::destination, CBkpTypeDestPropPage::name_id);
  EXPECT_EQ(name->GetValue(), "My Backup");
  screenshot("wizard_destination");
  // The names cover a path that climbs out of its folder, a bare separator and a quotation mark.
  for (const char* bad : {"..\\..\\x", "/", "a\"b"}) {
    name->ChangeValue(bad);
    wxTEST_DIALOG(sheet_->PressNext(),
                  wxExpectModal<qr::desktop::message_dialog>(wxID_OK).Describe(std::string("419 ") + bad));
    EXPECT_EQ(shown(), p::destination) << bad;
  }
  // Jobs are saved in scripts/backup under home_, so the first bad name, climbing two folders up,
  // would have produced this file.
  EXPECT_FALSE(fsys::exists(home_ + "/x.qkp"));

  // The Media View's "any disk" is no destination.
  auto* destination = page<CBkpTypeDestPropPage>(p::destination);
  std::string answer = "* (Any disk)";
  // The function captures answer by reference, so assigning to the variable later changes what the
  // next selection returns.
  wizard_media_view() = [&](wxWindow*, int, const std::string&) { return answer; };
  name->ChangeValue("Weekly");
  // ChangeValue sends no text event, so the handler for a changed name is called directly.
  destination->OnNameChange();
  destination->OnSelect();
  wxTEST_DIALOG(sheet_->PressNext(), wxExpectModal<qr::desktop::message_dialog>(wxID_OK).Describe(
                                         "93 You must select a destination."));
  EXPECT_EQ(shown(), p::destination);

  // A saved job of the name: No to 360 asks for another name (365) and keeps the page.
  answer = "C:\\wzsets";
  destination->OnSelect();
  // The folder chosen is completed with the job's name and the set's extension: C:\wzsets and
  // Weekly give C:\wzsets\Weekly.qk7.
  EXPECT_EQ(destination->fields().destination, "C:\\wzsets\\Weekly.qk7");
  fsys::create_directories(home_ + "/scripts/backup");
  std::ofstream(home_ + "/scripts/backup/Weekly.qkp") << "<dataset/>";
  // The two dialogs are expected in this order: No to the first leads to the second, and the
  // wizard does not move.
  wxTEST_DIALOG(sheet_->PressNext(),
                wxExpectModal<qr::desktop::message_dialog>(wxID_NO).Describe("360 job exists"),
                wxExpectModal<qr::desktop::message_dialog>(wxID_OK).Describe("365 another name"));
  EXPECT_EQ(shown(), p::destination);
  // The same name is accepted this time because the answer is Yes, and the job then takes over the
  // existing script's path.
  wxTEST_DIALOG(sheet_->PressNext(),
                wxExpectModal<qr::desktop::message_dialog>(wxID_YES).Describe("360 job exists"));
  EXPECT_EQ(shown(), p::options);
  EXPECT_EQ(sheet_->job().record.script_path, home_ + "/scripts/backup/Weekly.qkp");
  EXPECT_EQ(sheet_->job().record.destination, "C:\\wzsets\\Weekly.qk7");
}

// The name the user gave the job stays through Back and Next, and the destination with it.
TEST_F(Wizard, TheJobsNameStaysThroughBackAndNext) {
  to_destination_page();
  auto* destination = page<CBkpTypeDestPropPage>(p::destination);
  auto* name = control<wxTextCtrl>(p::destination, CBkpTypeDestPropPage::name_id);
  name->ChangeValue("Weekly");
  destination->OnNameChange();
  // Kept before leaving the page, so the last check compares the destination with its earlier
  // value and not with a fixed path.
  const std::string made = destination->fields().destination;
  ASSERT_NE(made.find("Weekly.qk7"), std::string::npos) << made;
  sheet_->PressBack();
  ASSERT_EQ(shown(), p::what);
  // Entering the page again must not bring back the default name "My Backup".
  sheet_->PressNext();
  ASSERT_EQ(shown(), p::destination);
  EXPECT_EQ(name->GetValue(), "Weekly");
  EXPECT_EQ(destination->fields().destination, made);
}

// Agreeing to overwrite a set only records the consent; the old file must still be there after the
// question and after Next.
TEST_F(Wizard, YesToAnExistingSetKeepsItsFileUntilTheJobRuns) {
  to_destination_page();
  auto* destination = page<CBkpTypeDestPropPage>(p::destination);
  wizard_media_view() = [](wxWindow*, int, const std::string&) {
    return std::string("C:\\wzsets");
  };
  destination->OnSelect();
  const std::string set = drives_ + "/wzsets/My Backup.qk7";
  // The file is written after the destination was chosen, so that leaving the field is the moment
  // at which it is first met.
  std::ofstream(set) << "an old set";
  wxTEST_DIALOG(destination->OnDestinationKillFocus(),
                wxExpectModal<qr::desktop::message_dialog>(wxID_YES).Describe("83 destination exists"));
  EXPECT_TRUE(fsys::exists(set));
  // The consent is kept as the full path it was given for. Next is then pressed without any dialog
  // expected, since the question has been answered for this path.
  EXPECT_EQ(destination->fields().consented_overwrite, "C:\\wzsets\\My Backup.qk7");
  EXPECT_EQ(desktop_state::get().default_options.Wiz_Defa_Bck_Dest_Path,
            "C:\\wzsets\\My Backup.qk7");
  sheet_->PressNext();
  ASSERT_EQ(shown(), p::options);
  EXPECT_TRUE(fsys::exists(set));
}

// Gives the tape drive and the options values of their own before the pages are created, then
// checks that both pages open with them and that the job receives them.
TEST_F(Wizard, ATapeDriveShowsItsStoredSettingsAndTheOptionsTheDefaults) {
  desktop_state& state = desktop_state::get();
  const int tape = device_named(state.engine.devices, tape_name());
  // A negative index means that the device was not found. It is ruled out here, because the casts
  // below would turn it into a huge index.
  ASSERT_GE(tape, 0);
  state.default_devices[size_t(tape)].auto_format = 1;
  state.default_devices[size_t(tape)].append = 1;
  state.default_options.Backup_Verify = 1;
  state.default_options.Compress_Files = 0;
  state.default_options.Virus_Enabled = 0;
  to_destination_page();
  auto* destination = page<CBkpTypeDestPropPage>(p::destination);
  auto* devices = control<wxChoice>(p::destination, CBkpTypeDestPropPage::device_id);
  devices->SetSelection(devices->FindString(wxString::FromUTF8(tape_name()), true));
  destination->OnDeviceChange();
  EXPECT_TRUE(control<wxWindow>(p::destination, CBkpTypeDestPropPage::auto_format_id)->IsShown());
  EXPECT_TRUE(
      control<wxCheckBox>(p::destination, CBkpTypeDestPropPage::auto_format_id)->GetValue());
  EXPECT_TRUE(control<wxRadioButton>(p::destination, CBkpTypeDestPropPage::append_id)->GetValue());
  EXPECT_FALSE(control<wxWindow>(p::destination, CBkpTypeDestPropPage::warning_id)->IsShown());
  // For a tape the destination begins with any media in place of a folder, and the job's name
  // follows it as on a disk.
  EXPECT_EQ(destination->fields().destination, "* (Any media)\\My Backup.qk7");
  screenshot("wizard_destination_tape");

  sheet_->PressNext();
  ASSERT_EQ(shown(), p::options);
  EXPECT_TRUE(control<wxCheckBox>(p::options, CBkpOptPropPage::verify_id)->GetValue());
  EXPECT_FALSE(control<wxCheckBox>(p::options, CBkpOptPropPage::compress_id)->GetValue());
  // Scanning is off by default here, so apply_virus_rule has hidden the radios.
  EXPECT_FALSE(control<wxWindow>(p::options, virus_skip_radio)->IsShown());
  screenshot("wizard_options");
  sheet_->PressNext();
  EXPECT_EQ(shown(), p::overview);
  EXPECT_EQ(sheet_->job().choices.device_kind, device_tape);
  // The options page reads its radios even while they are hidden, so the default action still
  // reaches the job.
  EXPECT_EQ(sheet_->job().choices.virus_action, "skip");  // the default radio, scanning off
  EXPECT_EQ(sheet_->job().record.verification, 1);
}

// The overview of "All of My Documents" names the folder the choice takes: the user's own.
TEST_F(Wizard, TheOverviewNamesThePersonalFolderTheJobTakes) {
  to_what_page();
  page<CBkpWhatPropPage>(p::what)->Click(all_my_documents);
  sheet_->PressNext();
  ASSERT_EQ(shown(), p::destination);
  sheet_->PressNext();
  ASSERT_EQ(shown(), p::options);
  sheet_->PressNext();
  ASSERT_EQ(shown(), p::overview);
  const std::string folder = CBkpWhatPropPage::Places().my_documents;
  ASSERT_FALSE(folder.empty());
  // Index 3 is the contents row in the order of value_ids.
  EXPECT_EQ(control<wxStaticText>(p::overview, CBkpOviewPropPage::value_ids[3])->GetLabel(),
            wxString::FromUTF8("All of " + folder));
}

// One step of a road map: its picture's control, its label's control and text.
struct road_map_step_case {
  int picture;
  int label;
  const char* text;
};
const road_map_step_case backup_steps[] = {{1810, 1514, "Select Items"},
                                           {1811, 1515, "Destination"},
                                           {1812, 1516, "Options"},
                                           {1813, 1517, "Overview"},
                                           {1814, 1518, "Complete"}};
// Both roads use the same picture ids from 1810 on, while their labels have ids of their own.
const road_map_step_case restore_steps[] = {{1810, 1576, "Source"},
                                            {1811, 1577, "Items"},
                                            {1812, 1578, "Destination"},
                                            {1813, 1579, "Complete"}};

// A page's road map: its steps, the index of its own step (-1: every step grey) and the
// page's heading.
struct road_map_case {
  p page;
  std::vector<road_map_step_case> steps;
  int own;
  int heading;
};

// Bold at `height` pixels, in Arial where the display has it (whichever face it has instead).
void expect_bold(const wxWindow* control, int height) {
  EXPECT_EQ(control->GetFont().GetWeight(), wxFONTWEIGHT_BOLD) << control->GetId();
  EXPECT_EQ(control->GetFont().GetPixelSize().y, height) << control->GetId();
}

// A page's heading: bold, and its lines visibly higher than those of the page's text.
void expect_heading(const wxWindow* heading, const wxWindow* page) {
  EXPECT_EQ(heading->GetFont().GetWeight(), wxFONTWEIGHT_BOLD) << heading->GetId();
  EXPECT_GE(heading->GetCharHeight() * 10, page->GetCharHeight() * 13)
      << heading->GetId() << ": " << heading->GetCharHeight() << " against the text's "
      << page->GetCharHeight();
}

TEST_F(Wizard, TheSheetIsNoWiderThanTheMainFrameAndEachPageFitsIt) {
  // The main frame opens 960 pixels wide; the wizard opens over it and no wider.
  constexpr int frame_width = 960;
  open(true, false);
  EXPECT_LE(sheet_->GetSize().x, frame_width);
  // The area that the sheet gives to a page; a page whose best width is larger would be cut off or
  // would force the sheet wider.
  const wxSize area = sheet_->GetPageAreaSizer()->GetSize();
  for (size_t i = 0; i < wizard_page_count; ++i) {
    wxWizardPage* page = sheet_->page(p(i));
    // An id without a page on this sheet is passed over.
    if (page == nullptr) continue;
    EXPECT_LE(page->GetBestSize().x, area.x) << "page " << i;
  }
}

// Nothing is resized before the check, so the columns are measured at the size with which the
// sheet opens.
TEST_F(Wizard, TheManualPagesFileListShowsItsColumnsWholeAtTheSheetsFirstSize) {
  to_what_page();
  page<CBkpWhatPropPage>(p::what)->Click(select_manually);
  sheet_->PressNext();
  ASSERT_EQ(shown(), p::select);
  auto* select = page<CSelItmsBkpPropPage>(p::select);
  check_shell_list* list = select->list();
  // A folder of the test's own: short names, each row with its size, type and time.
  const wxTreeItemId data = select->tree()->OpenItemByPath("C:\\wzdata");
  ASSERT_TRUE(data.IsOk());
  select->tree()->SelectItem(data);
  // Waits until the folder's rows are in the list, since column widths checked against an empty
  // list would prove nothing.
  ASSERT_TRUE(
      gui_test::wx_session::pump_until([&] { return list->FindItemByName("plan.txt") >= 0; }));
  gui_test::expect_list_columns_shown(*list, "wzdata");
}

// Checks the road map on the pages themselves, without walking the wizard through them: number,
// text, colour and font of the steps and their place beside the heading. The what and manual pages
// show the backup steps all grey.
TEST_F(Wizard, EveryPageAfterTheOperationPageShowsItsRoadMapWithItsOwnStepBlack) {
  const std::vector<road_map_step_case> backup(std::begin(backup_steps), std::end(backup_steps));
  const std::vector<road_map_step_case> restore(std::begin(restore_steps), std::end(restore_steps));
  const road_map_case cases[] = {
      {p::what, backup, -1, CBkpWhatPropPage::heading_id},
      {p::select, backup, -1, CSelItmsBkpPropPage::heading_id},
      {p::destination, backup, 1, CBkpTypeDestPropPage::heading_id},
      {p::options, backup, 2, CBkpOptPropPage::heading_id},
      {p::overview, backup, 3, CBkpOviewPropPage::heading_id},
      {p::completion, backup, 4, completion_id::heading},
      {p::restore_source, restore, 0, source_page_id::heading},
      {p::restore_items, restore, 1, items_page_id::heading},
      {p::restore_destination, restore, 2, destination_page_id::heading},
      {p::restore_completion, restore, 3, complete_page_id::heading},
  };
  open(true, false);
  // The first two pages choose the road and show none.
  for (p first : {p::welcome, p::operation}) {
    EXPECT_EQ(sheet_->page(first)->FindWindow(1810), nullptr);
    EXPECT_EQ(sheet_->page(first)->FindWindow(1514), nullptr);
  }
  for (const road_map_case& c : cases) {
    // Adds the page's number to each failure inside the loop, which otherwise would not tell which
    // case it came from.
    SCOPED_TRACE(testing::Message() << "page " << int(c.page));
    wxWindow* page = sheet_->page(c.page);
    // The sheet lays a page out as it shows it.
    page->SetSize(sheet_->GetPageAreaSizer()->GetSize());
    page->Layout();
    auto* heading = page->FindWindow(c.heading);
    ASSERT_NE(heading, nullptr);
    expect_heading(heading, page);
    // Wide enough for its text in its own font.
    EXPECT_GE(heading->GetSize().x, heading->GetTextExtent(heading->GetLabel()).x);
    // Starts empty, and an empty rectangle intersects nothing, so the first step passes the
    // overlap checks below.
    wxRect above;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const road_map_step_case& step = c.steps[i];
      // dynamic_cast gives null for a control of the wrong class as well as for a missing one, so
      // the ASSERT catches both.
      auto* label = dynamic_cast<CLinkLabel*>(page->FindWindow(step.label));
      auto* picture = dynamic_cast<wxStaticBitmap*>(page->FindWindow(step.picture));
      ASSERT_NE(label, nullptr) << step.text;
      ASSERT_NE(picture, nullptr) << step.text;
      EXPECT_EQ(label->GetLabel(), step.text);
      // With own at -1 no index matches and each step is expected grey; otherwise exactly the
      // page's own step is black.
      EXPECT_EQ(label->GetTextColor(),
                int(i) == c.own ? wxColour(0, 0, 0) : wxColour(128, 128, 128))
          << step.text;
      expect_bold(label, 15);
      const wxBitmap bitmap = picture->GetBitmap();
      ASSERT_TRUE(bitmap.IsOk()) << step.text;
      EXPECT_GT(bitmap.GetWidth(), 0);
      EXPECT_GT(bitmap.GetHeight(), 0);
      // The picture stands left of its label, each step below the one before.
      const wxRect picture_box = picture->GetRect(), label_box = label->GetRect();
      // GetRight is the last column inside the rectangle, so this check alone would still allow
      // the two to share one column of pixels.
      EXPECT_LE(picture_box.GetRight(), label_box.GetLeft()) << step.text;
      EXPECT_FALSE(picture_box.Intersects(above)) << step.text;
      EXPECT_FALSE(label_box.Intersects(above)) << step.text;
      EXPECT_LT(label_box.GetRight(), heading->GetRect().GetLeft()) << step.text;
      // Joins picture and label, so the next step is checked against both. Only the step just
      // before is remembered.
      above = picture_box.Union(label_box);
    }
    // No picture may follow the last step: the id after the backup road's five is 1815, and after
    // the restore road's four it is 1814, the one the backup road uses for its fifth.
    EXPECT_EQ(page->FindWindow(c.steps.front().picture + int(c.steps.size())), nullptr);
  }
}

}  // namespace
}  // namespace qr::desktop
