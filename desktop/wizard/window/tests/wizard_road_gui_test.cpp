// The whole wizard, as the program builds it, against the harness's service: the backup road
// from the operation page through the manual selection, destination, options, overview and
// completion pages with Backup Now (the set's row in JobsTable.dbf read with dbfread, the
// saved job checked with xmllint), an overview whose job cannot be written (420, the page
// stays), and the restore road bringing that backup's tree back into a folder, its items
// page's file list showing every column whole at the sheet's first size.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalog/qrcatalog.h"
#include "control/control_client.h"
#include "control/desktop_objects.h"
#include "desktop/app/options_registry.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/tests/service_session.h"
#include "desktop/backup/window/check_shell_list.h"
#include "desktop/backup/window/check_shell_tree.h"
#include "desktop/devices/window/tests/media_view_answer.h"
#include "desktop/harness/column_probe.h"
#include "desktop/harness/expect_message.h"
#include "desktop/harness/gui_probe.h"
#include "desktop/harness/job_wait.h"
#include "desktop/harness/tree_probe.h"
#include "desktop/harness/wx_session.h"
#include "desktop/harness/wx_test_environment.h"
#include "desktop/wizard/finish/window/completion_page.h"
#include "desktop/wizard/restore/window/destination_page.h"
#include "desktop/wizard/restore/window/items_page.h"
#include "desktop/wizard/restore/window/source_page.h"
#include "desktop/wizard/window/destination_page.h"
#include "desktop/wizard/window/operation_page.h"
#include "desktop/wizard/window/options_page.h"
#include "desktop/wizard/window/overview_page.h"
#include "desktop/wizard/window/select_page.h"
#include "desktop/wizard/window/what_page.h"
#include "desktop/wizard/window/wizard_sheet.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/special_folders.h"
#include "platform/sync/event.h"
#include "platform/sync/semaphore.h"
#include "platform/sync/user_object_name.h"
#include "selection/qrselection.h"

namespace qr::desktop {
namespace {

using std::chrono::milliseconds;
namespace fsys = std::filesystem;
using gui_test::wx_session;
using p = wizard_page;

// Registered from a static initializer, so the environment is in place before the tests run. The
// test framework takes ownership of the pointer, and the variable exists only to give the call
// somewhere to happen.
const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new gui_test::wx_test_environment);

// Fixture that gives each test its own service session, source tree, default options and parent
// frame. The helpers drive the real sheet page by page and assert the page after most steps, so a
// wrong turn is reported where it happens. The sheet and frame are raw pointers because wx windows
// are released through Destroy, not delete.
class WizardRoad : public ::testing::Test {
 protected:
  // An assertion that fails here returns at once and can leave frame_ and sheet_ null, and
  // TearDown still runs afterwards. That is why TearDown tests both before using them.
  void SetUp() override {
    ASSERT_TRUE(gui_test::wx_test_environment::ready())
        << "no display: window tests run in the harness (ctest -L desktop)";
    home_ = harness_service::harness_home();
    drives_ = harness_service::harness_drives();
    ASSERT_TRUE(harness_service::open_service_session(drives_ + "/wizard-road-state"));
    ASSERT_TRUE(observer_.connect());
    desktop_state& state = desktop_state::get();

    fsys::remove_all(drives_ + "/wrdata");
    fsys::remove_all(drives_ + "/wrsets");
    // The ampersand is deliberate test data: it is special both in XML text and in wx labels.
    fsys::create_directories(drives_ + "/wrdata/R&D/deep");
    fsys::create_directories(drives_ + "/wrsets");
    std::ofstream(drives_ + "/wrdata/R&D/notes.txt") << "notes";
    // At 70000 bytes this file is larger than 64 KB, while the other two hold only a few
    // characters.
    std::ofstream(drives_ + "/wrdata/R&D/deep/big.bin") << std::string(70000, 'b');
    std::ofstream(drives_ + "/wrdata/plan.txt") << "plan";

    OptionsRecord defaults;
    LoadDefaultOptions(defaults, &state.windows_base);
    // The old set path set below carries another file name, so a destination ending in the job's
    // own name proves that the page replaced it.
    defaults.Wiz_Defa_Bck_Dest_Type = defaults.Defa_Bck_Dest_Type = device_disk;
    defaults.Wiz_Defa_Bck_Dest_Path = "C:\\wrsets\\Old.qk7";
    defaults.Wiz_Defa_Bck_Dest_Device = "Disk";
    defaults.Backup_Verify = 0;
    // Both option sets start equal, so a page reading either one sees the same values. A test that
    // wants other defaults must change them before it opens the sheet.
    state.default_options = state.job_options = defaults;
    wizard_media_view() = [](wxWindow*, int, const std::string&) {
      return std::string("C:\\wrsets");
    };

    frame_ = new wxFrame(nullptr, wxID_ANY, "Quorkeeper", wxPoint(0, 0), wxSize(400, 300));
    wxTheApp->SetTopWindow(frame_);
    frame_->Show();
  }
  // Without a display nothing was built, so there is nothing to undo. Otherwise the sheet goes
  // before the frame that is its parent, and the event loop runs briefly because wx defers the
  // deletion of top-level windows. The tables are closed last, once the windows are gone.
  void TearDown() override {
    if (!gui_test::wx_test_environment::ready()) return;
    close();
    if (frame_) frame_->Destroy();
    wx_session::pump_for(milliseconds(50));
    wizard_media_view() = nullptr;
    CloseVersionTables();
    CloseTablesUI();
    selection::CloseCheckboxTable();
  }

  // The program's sheet, opened on the operation page.
  void open() {
    sheet_ = new CBackupRestoreWizPropSheet(frame_, false);
    sheet_->Start();
    wx_session::pump_for(milliseconds(100));
  }
  // Can be called twice: the pointer is cleared after the first call, so TearDown does no harm
  // after a helper has already closed the sheet. A finished sheet is only hidden and still needs
  // this call.
  void close() {
    if (sheet_) sheet_->Destroy();
    sheet_ = nullptr;
    wx_session::pump_for(milliseconds(50));
  }
  p shown() const { return sheet_->current_id(); }
  template <class Page>
  Page* page(p id) const {
    // The cast is unchecked, so the caller must name the class that belongs to the id.
    return static_cast<Page*>(sheet_->page(id));
  }
  void screenshot(const std::string& name) {
    // Any value of the variable turns screenshots on, even an empty one, since only its presence
    // is tested.
    if (!std::getenv("QR_SCREENSHOTS")) return;
    wx_session::pump_for(milliseconds(300));
    gui_test::save_display(name);
  }

  // The backup road up to the overview page: wrdata ticked on the manual page, the job named
  // `name` with its set in wrsets, the options as they stand.
  void to_overview(const std::string& name) {
    // Assertions in this function leave only this function. A caller must therefore check for a
    // fatal failure itself before it touches the sheet, or it would carry on from the wrong page.
    open();
    ASSERT_EQ(shown(), p::operation);
    sheet_->PressNext();
    ASSERT_EQ(shown(), p::what);
    page<CBkpWhatPropPage>(p::what)->Click(select_manually);
    sheet_->PressNext();
    ASSERT_EQ(shown(), p::select);
    auto* select = page<CSelItmsBkpPropPage>(p::select);
    const wxTreeItemId c = select->tree()->FindItemByPath("C:\\");
    ASSERT_TRUE(c.IsOk());
    select->tree()->SelectItem(c);
    long row = -1;
    // The list may fill only after the selection has been processed, so the loop is pumped until
    // the row appears. The lambda also stores the row found, which the toggle below uses.
    ASSERT_TRUE(wx_session::pump_until(
        [&] { return (row = select->list()->FindItemByName("wrdata")) >= 0; }));
    select->list()->ToggleItem(row);
    sheet_->PressNext();
    ASSERT_EQ(shown(), p::destination);
    auto* destination = page<CBkpTypeDestPropPage>(p::destination);
    // ChangeValue sends no text event, so the handler is called by hand on the next statement. The
    // name has to be in place before OnSelect, because the destination is built from the chosen
    // folder and the name.
    static_cast<wxTextCtrl*>(destination->FindWindow(CBkpTypeDestPropPage::name_id))
        ->ChangeValue(wxString::FromUTF8(name));
    destination->OnNameChange();
    destination->OnSelect();
    // For the name WizardRoad this is C:\wrsets\WizardRoad.qk7: folder from the hook, name from
    // the box, extension added by the page.
    ASSERT_EQ(destination->fields().destination, "C:\\wrsets\\" + name + ".qk7");
    sheet_->PressNext();
    ASSERT_EQ(shown(), p::options);
    sheet_->PressNext();
    ASSERT_EQ(shown(), p::overview);
  }

  // The backup road to its end with Backup Now; the saved job's path.
  std::string back_up_through_the_wizard(const std::string& name) {
    // This function returns a value, so it cannot use the ASSERT macros. It uses EXPECT and
    // returns an empty string when the road broke early, which callers test for.
    to_overview(name);
    if (HasFatalFailure()) return {};
    const wxWindow* job_name = sheet_->page(p::overview)->FindWindow(CBkpOviewPropPage::value_ids[0]);
    EXPECT_EQ(job_name->GetLabel(), wxString::FromUTF8(name));
    screenshot("wizard_overview_page");
    sheet_->PressNext();
    EXPECT_EQ(shown(), p::completion);
    // Copied now because the sheet that holds the job is destroyed before the function returns.
    const std::string script = sheet_->job().record.script_path;
    EXPECT_FALSE(script.empty());
    page<CWizCompletePropPage>(p::completion)->SetBackupNow(true);
    screenshot("wizard_completion_in_sheet");
    // The observer waits on both sides of Finish, so the sheet is checked and closed only after
    // the second wait has returned.
    EXPECT_TRUE(gui_test::job_ends(observer_));
    sheet_->PressNext();  // Finish
    EXPECT_TRUE(gui_test::job_ends(observer_));
    EXPECT_FALSE(sheet_->IsShown()) << "Finish closes the wizard";
    close();
    return script;
  }

  // The restore road of a newly opened sheet up to the items page, on the set of the job
  // `name`.
  void to_restore_items(const std::string& name) {
    open();
    // Setting a radio button from code sends no event; the choice is picked up when Next is
    // pressed, which leads to the restore source page instead of the backup road.
    static_cast<wxRadioButton*>(
        sheet_->page(p::operation)->FindWindow(CBkpTypePropPage::restore_id))
        ->SetValue(true);
    sheet_->PressNext();
    ASSERT_EQ(shown(), p::restore_source);
    auto* source = page<CWizRstWherePropPage>(p::restore_source);
    const std::vector<restore_source_row>& rows = source->Rows();
    // Signed, so that -1 can mean not found. If several rows carry the name, the last one wins:
    // matches at rows 2 and 5 select row 5.
    long ours = -1;
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].name == name) ours = long(i);
    ASSERT_GE(ours, 0) << name;
    source->List()->SetItemState(ours, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    sheet_->PressNext();
    ASSERT_EQ(shown(), p::restore_items);
  }

  // The harness's two roots: home_ holds the program's data tables and scripts, drives_ the files
  // seen as C:\.
  std::string home_, drives_;
  control::client observer_;
  harness_service::tray_stand_in tray_;
  wxFrame* frame_ = nullptr;
  CBackupRestoreWizPropSheet* sheet_ = nullptr;
};

// Follows one job into three places: its script, its row in the jobs table and the set on disk.
TEST_F(WizardRoad, BackupNowRunsTheJobTheOverviewSaved) {
  const std::string script = back_up_through_the_wizard("WizardRoad");
  ASSERT_FALSE(script.empty());
  // Starts at a failing value, so a status that was not filled in cannot pass for success.
  int status = -1;
  gui_test::output_of({"xmllint", "--noout", script}, &status);
  EXPECT_EQ(status, 0) << script;
  // Counts matches by adding a comparison's 0 or 1 for each row. Expecting exactly one catches a
  // duplicate row as well as a missing one.
  size_t rows = 0;
  for (const std::string& row :
       gui_test::table_rows(home_ + "/Data/JobsTable.dbf", {"BKPSET_PTH"}))
    rows += row == "disk://C:\\wrsets\\WizardRoad.qk7";
  EXPECT_EQ(rows, 1u);
  EXPECT_TRUE(fsys::exists(drives_ + "/wrsets/WizardRoad.qk7"));
}

// The script's path is already settled when the overview appears, before anything is written
// there. That lets the test block the path first and then press Next.
TEST_F(WizardRoad, AJobThatCannotBeWrittenKeepsTheOverview) {
  ASSERT_NO_FATAL_FAILURE(to_overview("WizardStuck"));
  // A folder where the script should go: the script cannot be created.
  const std::string script = sheet_->job().record.script_path;
  fsys::create_directories(script);
  // The macro answers the modal dialog with OK while PressNext is still running, and fails the
  // test if no such dialog appears.
  wxTEST_DIALOG(sheet_->PressNext(),
                wxExpectModal<qr::desktop::message_dialog>(wxID_OK).Describe("420 cannot create the job"));
  // Removes only an empty folder and throws otherwise, so anything left inside by the failed
  // attempt would show up here.
  fsys::remove(script);
  EXPECT_EQ(shown(), p::overview);
  EXPECT_EQ(sheet_->job().choices.script_written, 0);
  EXPECT_FALSE(fsys::exists(script));
  // With the way clear, the same Next goes on.
  sheet_->PressNext();
  ASSERT_EQ(shown(), p::completion);
  // A regular file here shows that the second attempt wrote the script rather than accepting what
  // stood in its place.
  EXPECT_TRUE(fsys::is_regular_file(script));
}

TEST_F(WizardRoad, TheRestoreRoadBringsTheWizardsBackupBackIdentical) {
  ASSERT_FALSE(back_up_through_the_wizard("WizardRestore").empty());
  ASSERT_NO_FATAL_FAILURE(to_restore_items("WizardRestore"));

  page<CSelItmsRstPropPage>(p::restore_items)->RestoreAll();
  sheet_->PressNext();
  ASSERT_EQ(shown(), p::restore_destination);

  const std::string restored = drives_ + "/wrrestored";
  // Emptied first, because a tree left by an earlier run could satisfy the comparison even if
  // nothing had been restored.
  fsys::remove_all(restored);
  fsys::create_directories(restored);
  auto* destination = page<CRstTypeDestPropPage>(p::restore_destination);
  destination->ChooseTemporary();
  destination->ChooseFolder("C:\\wrrestored");
  sheet_->PressNext();
  ASSERT_EQ(shown(), p::restore_completion);
  screenshot("wizard_restore_completion_in_sheet");

  ASSERT_TRUE(gui_test::job_ends(observer_));
  sheet_->PressNext();  // Finish
  ASSERT_TRUE(gui_test::job_ends(observer_));
  EXPECT_FALSE(sheet_->IsShown()) << "Finish closes the wizard";
  // The selected folder keeps its name below the target: C:\wrdata comes back as
  // C:\wrrestored\wrdata.
  const fsys::path back = fsys::path(restored) / "wrdata";
  ASSERT_TRUE(fsys::exists(back)) << gui_test::output_of({"find", restored});
  int status = -1;
  // A recursive diff exits with 0 only when both trees hold the same names and contents; its
  // output becomes the failure message.
  const std::string differences =
      gui_test::output_of({"diff", "-r", drives_ + "/wrdata", back.string()}, &status);
  EXPECT_EQ(status, 0) << differences;
}

TEST_F(WizardRoad, TheRestoreItemsPagesFileListShowsItsColumnsWholeAtTheSheetsFirstSize) {
  ASSERT_FALSE(back_up_through_the_wizard("WizardColumns").empty());
  ASSERT_NO_FATAL_FAILURE(to_restore_items("WizardColumns"));
  auto* items = page<CSelItmsRstPropPage>(p::restore_items);
  check_shell_tree* tree = items->Tree();
  check_shell_list* list = items->List();
  // The set's folder of the test's own: short names, each row with its size, type and time.
  const wxTreeItemId data = gui_test::child_item(*tree, tree->FirstRootItem(), "wrdata");
  ASSERT_TRUE(data.IsOk());
  tree->SelectItem(data);
  // plan.txt lies directly in wrdata, so its row shows that the list has moved to that folder.
  // Measuring earlier could check the columns against other rows.
  ASSERT_TRUE(wx_session::pump_until([&] { return list->FindItemByName("plan.txt") >= 0; }));
  gui_test::expect_list_columns_shown(*list, "wrdata");
}

// The options page keeps what it shows through Back and Next, the defaults it opened with as
// much as the user's own changes; the overview lists them and the saved job carries them.
TEST_F(WizardRoad, BackAndNextKeepEveryOptionAndTheScriptCarriesThem) {
  // A reference into the shared state, changed before the sheet is opened so that the options page
  // starts from these values. SetUp assigns the defaults afresh for the next test.
  OptionsRecord& defaults = desktop_state::get().default_options;
  defaults.Backup_ACL = 1;
  defaults.Backup_Verify = 1;
  defaults.Compress_Files = 0;
  defaults.Virus_Enabled = 1;
  defaults.Virus_Action = virus_ignore;
  fsys::remove(home_ + "/scripts/backup/WizardOptions.qkp");  // an earlier run's
  ASSERT_NO_FATAL_FAILURE(to_overview("WizardOptions"));
  wxWindow* options = sheet_->page(p::options);
  // These lookups run anew on each call, but the page window itself is fetched once and stays the
  // same through Back and Next.
  const auto box = [&](int id) { return static_cast<wxCheckBox*>(options->FindWindow(id)); };
  const auto radio = [&](int id) { return static_cast<wxRadioButton*>(options->FindWindow(id)); };
  // As the boxes read: verify, compress, ACL, virus, skip, ignore.
  const auto boxes = [&] {
    std::string s;
    for (int id : {CBkpOptPropPage::verify_id, CBkpOptPropPage::compress_id,
                   CBkpOptPropPage::acl_id, CBkpOptPropPage::virus_id})
      s += box(id)->GetValue() ? '1' : '0';
    for (int id : {virus_skip_radio, virus_ignore_radio}) s += radio(id)->GetValue() ? '1' : '0';
    return s;
  };
  sheet_->PressBack();
  ASSERT_EQ(shown(), p::options);
  // Read in order: verify 1, compress 0, ACL 1, virus 1, skip 0, ignore 1, matching the five
  // defaults set above.
  EXPECT_EQ(boxes(), "101101") << "the defaults the page opened with";
  // Twice, because a value can survive the first store and reload and still be lost or flipped by
  // the second.
  for (int pass = 0; pass < 2; ++pass) {
    sheet_->PressBack();
    ASSERT_EQ(shown(), p::destination);
    sheet_->PressNext();
    ASSERT_EQ(shown(), p::options);
    EXPECT_EQ(boxes(), "101101") << "pass " << pass;
  }
  // The user's own changes, kept through Back and Next.
  box(CBkpOptPropPage::verify_id)->SetValue(false);
  box(CBkpOptPropPage::compress_id)->SetValue(true);
  // Choosing skip also clears ignore, as both belong to one radio group.
  radio(virus_skip_radio)->SetValue(true);
  sheet_->PressBack();
  ASSERT_EQ(shown(), p::destination);
  sheet_->PressNext();
  ASSERT_EQ(shown(), p::options);
  // Verify is now 0, compress 1, skip 1 and ignore 0, while ACL and virus keep their 1.
  EXPECT_EQ(boxes(), "011110");
  sheet_->PressNext();
  ASSERT_EQ(shown(), p::overview);
  const wxString listed =
      sheet_->page(p::overview)->FindWindow(CBkpOviewPropPage::value_ids[4])->GetLabel();
  EXPECT_FALSE(listed.Contains("Verify")) << listed;
  EXPECT_TRUE(listed.Contains("Backup ACL File Permissions")) << listed;
  EXPECT_TRUE(listed.Contains("Use software compression")) << listed;
  EXPECT_TRUE(listed.Contains("skip")) << listed;

  sheet_->PressNext();
  ASSERT_EQ(shown(), p::completion);
  const std::string script = sheet_->job().record.script_path;
  // XPath's string() turns a missing attribute into an empty string, so an absent option fails the
  // comparison. The tool ends its output with a newline, which is cut off first.
  const auto value = [&](const std::string& expression) {
    std::string out =
        gui_test::output_of({"xmllint", "--xpath", "string(" + expression + ")", script});
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  EXPECT_EQ(value("/dataset/bkpscript/@bkp_acl"), "1");
  EXPECT_EQ(value("/dataset/bkpscript/@operation"), "backup");
  EXPECT_EQ(value("/dataset/settings/backup/operations/@compress_files"), "Y");
  EXPECT_EQ(value("/dataset/settings/backup/virus/@enable"), "Y");
  EXPECT_EQ(value("/dataset/settings/backup/virus/@action"), "skip");
}

TEST_F(WizardRoad, SelectOnTheDestinationPageTakesTheMediaViewsLocation) {
  wizard_media_view() = program_media_view();
  open();
  sheet_->PressNext();
  // This choice needs no item selection, so Next goes straight to the destination page.
  page<CBkpWhatPropPage>(p::what)->Click(all_of_system_drive);
  sheet_->PressNext();
  ASSERT_EQ(shown(), p::destination);
  auto* destination = page<CBkpTypeDestPropPage>(p::destination);
  const wxWindow* select = destination->FindWindow(CBkpTypeDestPropPage::select_id);
  EXPECT_TRUE(select->IsEnabled());
  fsys::create_directories(drives_ + "/wrmedia");
  wxTEST_DIALOG(destination->OnSelect(), devices::testing::add_location_and_ok("C:\\wrmedia"));
  // The name box was left alone, so the page's default name, My Backup, is joined to the new
  // folder.
  EXPECT_EQ(destination->fields().destination, "C:\\wrmedia\\My Backup.qk7");
}

}  // namespace
}  // namespace qr::desktop
