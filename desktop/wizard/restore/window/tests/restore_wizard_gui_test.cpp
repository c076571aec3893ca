// The restore road of the wizard in a wizard of the test's own, against the real service of
// the harness, on a set the backup view made: the source list shows it, Back and Next twice
// over the items page write each path once (the run copy, checked with xmllint), an empty
// temporary folder keeps the destination page, and Finish restores the tree identical. The
// secret-key dialog's Cancel changes no key.

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "catalog/qrcatalog.h"
#include "control/control_client.h"
#include "control/desktop_objects.h"
#include "desktop/app/options_registry.h"
#include "desktop/app/shared_folders.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/tests/service_session.h"
#include "desktop/backup/window/backup_view.h"
#include "desktop/backup/window/check_shell_list.h"
#include "desktop/backup/window/check_shell_tree.h"
#include "desktop/harness/expect_message.h"
#include "desktop/harness/gui_probe.h"
#include "desktop/harness/job_wait.h"
#include "desktop/harness/wx_test_environment.h"
#include "desktop/wizard/restore/tests/enciphered_set_fixture.h"
#include "desktop/wizard/restore/window/complete_page.h"
#include "desktop/wizard/restore/window/destination_page.h"
#include "desktop/wizard/restore/window/items_page.h"
#include "desktop/app/window/secret_key_dialog.h"
#include "desktop/wizard/restore/window/source_page.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/special_folders.h"
#include "platform/sync/event.h"
#include "platform/sync/semaphore.h"
#include "platform/sync/user_object_name.h"
#include "selection/qrselection.h"
#include "selection/selection_codes.h"

namespace qr::desktop {
namespace {

using std::chrono::milliseconds;
namespace fsys = std::filesystem;
using gui_test::wx_session;

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new gui_test::wx_test_environment);

// The first paint of what was just shown, then the display (gui_probe.h).
void screenshot(const std::string& name) {
  if (!std::getenv("QR_SCREENSHOTS")) return;
  wx_session::pump_for(milliseconds(300));
  gui_test::save_display(name);
}

// The files under `root` by their path below it, with their contents.
std::map<std::string, std::string> tree_of(const fsys::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fsys::recursive_directory_iterator(root)) {
    std::string content;
    if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      content.assign(std::istreambuf_iterator<char>(in), {});
    }
    files[fsys::relative(e.path(), root).string()] = e.is_directory() ? "(folder)" : content;
  }
  return files;
}

// The paths of a script's nodes, in their order.
std::vector<std::string> node_paths(const std::string& script) {
  std::vector<std::string> paths;
  for (size_t at = script.find("<node "); at != std::string::npos;
       at = script.find("<node ", at + 1)) {
    const size_t begin = script.find('>', at) + 1;
    paths.push_back(script.substr(begin, script.find("</node>", begin) - begin));
  }
  return paths;
}

// The program's writer, keeping the run copy's text before the engine takes (and deletes) it.
class keeping_host : public restore_writer_host {
 public:
  keeping_host(restore_writer_host& inner, std::string home) : inner_(inner), home_(home) {}
  bool confirm(int id) override { return inner_.confirm(id); }
  void warn(const std::string& text) override { inner_.warn(text); }
  bool start_job(const std::string& handed) override {
    script = handed;
    std::ofstream(home_ + "/restore-wizard-script.xml", std::ios::binary) << script;
    return inner_.start_job(handed);
  }
  std::string script;

 private:
  restore_writer_host& inner_;
  std::string home_;
};

class RestoreWizard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gui_test::wx_test_environment::ready());
    home_ = harness_service::harness_home();
    drives_ = harness_service::harness_drives();
    data_folder_ = harness_service::catalogue_folder() + "\\";
    ASSERT_TRUE(harness_service::open_service_session(drives_ + "/restore-wizard-state"));
    ASSERT_TRUE(observer_.connect());
    frame_ = new wxFrame(nullptr, wxID_ANY, "Quorkeeper", wxPoint(0, 0), wxSize(900, 600));
    wxTheApp->SetTopWindow(frame_);
    frame_->Show();
  }
  void TearDown() override {
    if (wizard_) wizard_->Destroy();
    if (frame_) frame_->Destroy();
    wx_session::pump_for(milliseconds(50));
    CloseVersionTables();
    CloseTablesUI();
    selection::CloseCheckboxTable();
  }

  // A set of the folder "rwdata" made by the backup view's Backup.
  void back_up_with_the_view() {
    fsys::remove_all(drives_ + "/rwdata");
    fsys::remove_all(drives_ + "/rwsets");
    fsys::create_directories(drives_ + "/rwdata/R&D/deep");
    fsys::create_directories(drives_ + "/rwsets");
    std::ofstream(drives_ + "/rwdata/R&D/notes.txt") << "notes";
    std::ofstream(drives_ + "/rwdata/R&D/deep/big.bin") << std::string(70000, 'b');
    std::ofstream(drives_ + "/rwdata/plan.txt") << "plan";
    std::ofstream(drives_ + "/rwdata/empty.txt");

    desktop_state& state = desktop_state::get();
    // The job is saved under its name ("Always save"): one an earlier test of this harness
    // saved would have the view ask whether to overwrite it, and nobody answers here.
    const fsys::path saved = shared_folder_path(state.program_folder, shared_folder::backup_scripts);
    for (const char* end : {".qkp", ".qkp.sel", ".ini", ".ini.dev"}) fsys::remove(saved / ("RestoreWizard" + std::string(end)));
    OptionsRecord defaults;
    LoadDefaultOptions(defaults, &state.windows_base);
    defaults.Defa_Bck_Dest_Path = defaults.Defa_Bck_Dest_Path_Disk = "C:\\rwsets";
    defaults.Defa_Bck_Dest_Type = device_disk;
    defaults.Backup_Verify = 0;
    defaults.Always_Save = 1;
    ASSERT_TRUE(SaveDefaultOptions(defaults, &state.windows_base));
    state.default_options = defaults;
    state.job_options = defaults;
    selection::ClearTable(0);

    auto* view = new class backup_view(frame_, wxID_ANY);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    frame_->SetSizer(sizer);
    frame_->Layout();
    check_shell_tree* tree = view->tree();
    const wxTreeItemId c = tree->FindItemByPath("C:\\");
    ASSERT_TRUE(c.IsOk());
    tree->SelectItem(c);
    long row = -1;
    ASSERT_TRUE(wx_session::pump_until(
        [&] { return (row = view->list()->FindItemByName("rwdata")) >= 0; }));
    view->list()->ToggleItem(row);
    view->SelectionClicked();
    static_cast<wxTextCtrl*>(view->FindWindow(backup_form::name))->ChangeValue("RestoreWizard");
    ASSERT_TRUE(gui_test::job_ends(observer_));
    view->OnBackup();
    ASSERT_TRUE(gui_test::job_ends(observer_));
    view->Destroy();
    frame_->SetSizer(nullptr);
    ASSERT_TRUE(fsys::exists(drives_ + "/rwsets/RestoreWizard.qk7"));
  }

  void open_wizard() {
    wizard_ = new wxWizard(frame_, wxID_ANY, "Backup and Restore Wizard");
    wizard_->SetPageSize(wizard_->FromDIP(wxSize(640, 420)));
    OptionsRecord& job_options = desktop_state::get().job_options;
    job_options.Restore_Place = restore_to_temporary;
    job_options.Restore_Tmp_Loc = "";
    source_ = new CWizRstWherePropPage(wizard_, job_);
    items_ = new CSelItmsRstPropPage(
        wizard_, job_, items_page_services{data_folder_, desktop_state::get().default_options, {}});
    destination_ = new CRstTypeDestPropPage(wizard_, job_, job_options);
    complete_page_services services{
        desktop_state::get().default_options, {}, [this] { ++finished_; }};
    services.write = [this](restore_wizard_job& job, restore_writer_host& host) {
      keeping_host keeping(host, home_);
      desktop_state& state = desktop_state::get();
      const int result =
          WriteWizardRestoreJobScript(job, {state.default_options, state.job_options}, keeping);
      script_ = keeping.script;
      return result;
    };
    complete_ = new CWizRstCompletePropPage(wizard_, job_, services);
    wxWizardPageSimple::Chain(source_, items_);
    wxWizardPageSimple::Chain(items_, destination_);
    wxWizardPageSimple::Chain(destination_, complete_);
    for (wxWizardPage* page :
         std::initializer_list<wxWizardPage*>{source_, items_, destination_, complete_})
      wizard_->GetPageAreaSizer()->Add(page);
    wizard_->Show();
    wizard_->ShowPage(source_, true);
  }

  // Selects the set back_up_with_the_view made on the source page.
  void select_the_views_set() {
    const std::vector<restore_source_row>& rows = source_->Rows();
    const auto ours = std::find_if(rows.begin(), rows.end(), [](const restore_source_row& r) {
      return r.name == "RestoreWizard";
    });
    std::string names;
    for (const restore_source_row& r : rows) names += r.name + "; ";
    ASSERT_NE(ours, rows.end()) << names;
    source_->List()->SetItemState(long(ours - rows.begin()), wxLIST_STATE_SELECTED,
                                  wxLIST_STATE_SELECTED);
  }

  // Next (or Finish) as the wizard's button does it: the page may refuse.
  bool next() {
    wxWizardPage* page = wizard_->GetCurrentPage();
    wxWizardEvent changing(wxEVT_WIZARD_PAGE_CHANGING, wizard_->GetId(), true, page);
    page->GetEventHandler()->ProcessEvent(changing);
    if (!changing.IsAllowed()) return false;
    if (page->GetNext()) wizard_->ShowPage(page->GetNext(), true);
    return true;
  }
  // Back as the wizard's button does it: the page hears that it is left, then the one before
  // shows.
  void back() {
    wxWizardPage* page = wizard_->GetCurrentPage();
    wxWizardEvent changing(wxEVT_WIZARD_PAGE_CHANGING, wizard_->GetId(), false, page);
    page->GetEventHandler()->ProcessEvent(changing);
    wizard_->ShowPage(page->GetPrev(), false);
  }

  std::string home_, drives_, data_folder_, script_;
  control::client observer_;
  harness_service::tray_stand_in tray_;
  WizardJobRecord job_;
  int finished_ = 0;
  wxFrame* frame_ = nullptr;
  wxWizard* wizard_ = nullptr;
  CWizRstWherePropPage* source_ = nullptr;
  CSelItmsRstPropPage* items_ = nullptr;
  CRstTypeDestPropPage* destination_ = nullptr;
  CWizRstCompletePropPage* complete_ = nullptr;
};

TEST_F(RestoreWizard, ASetOfTheBackupViewComesBackIdentical) {
  ASSERT_NO_FATAL_FAILURE(back_up_with_the_view());
  open_wizard();

  // Source: the view's set is listed; Next needs a selection.
  EXPECT_FALSE(next());
  ASSERT_NO_FATAL_FAILURE(select_the_views_set());
  screenshot("restore_wizard_source_page");
  ASSERT_TRUE(next());
  EXPECT_EQ(job_.restore.set_name, "RestoreWizard");

  // Items: all data, then back to the source and on twice.
  ASSERT_EQ(wizard_->GetCurrentPage(), items_);
  items_->RestoreAll();
  screenshot("restore_wizard_items_page");
  ASSERT_TRUE(next());
  back();
  ASSERT_TRUE(next());
  back();
  back();
  ASSERT_TRUE(next());
  items_->RestoreAll();
  ASSERT_TRUE(next());
  EXPECT_TRUE(job_.restore.restore_all);
  const size_t paths = job_.restore.inclusions.size();
  ASSERT_GT(paths, 0u);

  // Destination: a temporary location without its folder is refused.
  ASSERT_EQ(wizard_->GetCurrentPage(), destination_);
  // The temporary location's label, field and Browse are the temporary choice's alone: with
  // the original location chosen the field's folder is no destination, and is greyed too.
  for (const bool temporary : {false, true}) {
    SCOPED_TRACE(temporary ? "temporary" : "original");
    if (temporary)
      destination_->ChooseTemporary();
    else
      destination_->ChooseOriginal();
    for (const int id : {int(destination_page_id::label), int(destination_page_id::folder),
                         int(destination_page_id::browse)})
      EXPECT_EQ(destination_->FindWindow(id)->IsEnabled(), temporary) << id;
  }
  destination_->ChooseTemporary();
  wxTEST_DIALOG(EXPECT_FALSE(next()), wxExpectModal<qr::desktop::message_dialog>(wxID_OK).Describe("folder"));
  ASSERT_EQ(wizard_->GetCurrentPage(), destination_);
  const std::string restored = drives_ + "/rwrestored";
  fsys::remove_all(restored);
  fsys::create_directories(restored);
  destination_->ChooseFolder("C:\\rwrestored");
  screenshot("restore_wizard_destination_page");

  // Back and Next keep what each page shows: the destination's choice and the items page's
  // ACL box.
  back();
  ASSERT_EQ(wizard_->GetCurrentPage(), items_);
  auto* acl = static_cast<wxCheckBox*>(items_->FindWindow(items_page_id::acl));
  const bool acl_shown = !acl->GetValue();
  acl->SetValue(acl_shown);
  back();
  ASSERT_TRUE(next());
  ASSERT_EQ(wizard_->GetCurrentPage(), items_);
  EXPECT_EQ(acl->GetValue(), acl_shown);
  items_->RestoreAll();
  ASSERT_TRUE(next());
  ASSERT_EQ(wizard_->GetCurrentPage(), destination_);
  EXPECT_TRUE(static_cast<wxRadioButton*>(destination_->FindWindow(destination_page_id::temporary))
                  ->GetValue());
  EXPECT_EQ(
      static_cast<wxTextCtrl*>(destination_->FindWindow(destination_page_id::folder))->GetValue(),
      "C:\\rwrestored");
  ASSERT_TRUE(next());
  EXPECT_EQ(job_.restore.acl, acl_shown ? 1 : 0);

  // Complete: Finish writes each path once and starts the restore.
  ASSERT_EQ(wizard_->GetCurrentPage(), complete_);
  EXPECT_EQ(complete_->FindWindow(complete_page_id::destination)->GetLabel(), "C:\\rwrestored");
  screenshot("restore_wizard_complete_page");
  ASSERT_TRUE(gui_test::job_ends(observer_));
  ASSERT_TRUE(next());
  EXPECT_EQ(finished_, 1);
  ASSERT_TRUE(gui_test::job_ends(observer_));
  ASSERT_FALSE(script_.empty());
  int status = -1;
  gui_test::output_of({"xmllint", "--noout", home_ + "/restore-wizard-script.xml"}, &status);
  EXPECT_EQ(status, 0);
  // Each path once: as many nodes as the items page recorded, none twice.
  std::vector<std::string> nodes = node_paths(script_);
  EXPECT_EQ(nodes.size(), paths) << script_;
  std::sort(nodes.begin(), nodes.end());
  EXPECT_EQ(std::adjacent_find(nodes.begin(), nodes.end()), nodes.end()) << script_;

  // The restored tree lies below the folder as the drive's path of the source.
  const fsys::path back = fsys::path(restored) / "rwdata";
  ASSERT_TRUE(fsys::exists(back)) << gui_test::output_of({"find", restored});
  EXPECT_EQ(tree_of(back), tree_of(drives_ + "/rwdata"));
}

TEST_F(RestoreWizard, ATickOnAFolderInTheTreeTicksItsContentInTheList) {
  ASSERT_NO_FATAL_FAILURE(back_up_with_the_view());
  open_wizard();
  ASSERT_NO_FATAL_FAILURE(select_the_views_set());
  ASSERT_TRUE(next());
  ASSERT_EQ(wizard_->GetCurrentPage(), items_);

  // The list shows the first root's content; a tick on the root in the tree shows every row
  // ticked, and an untick every row clear, as the backup and restore views show them.
  check_shell_tree* tree = items_->Tree();
  check_shell_list* list = items_->List();
  const wxTreeItemId root = tree->FirstRootItem();
  ASSERT_TRUE(root.IsOk());
  tree->SelectItem(root);
  ASSERT_TRUE(wx_session::pump_until([&] { return list->GetItemCount() > 0; }));
  for (const int state : {selection::check::checked, selection::check::unchecked}) {
    tree->ToggleItem(root, true);
    ASSERT_EQ(tree->GetCheckState(root), state);
    for (long row = 0; row < list->GetItemCount(); ++row)
      EXPECT_EQ(list->GetCheckState(row), state) << list->GetItemText(row) << " after " << state;
    if (state == selection::check::checked) screenshot("restore_wizard_items_ticked");
  }
}

TEST_F(RestoreWizard, AWriterThatStartsNothingKeepsTheLastPage) {
  wizard_ = new wxWizard(frame_, wxID_ANY, "Backup and Restore Wizard");
  // A run copy that cannot be made: the writer refuses without a word of its own.
  complete_page_services services{
      desktop_state::get().default_options,
      [](restore_wizard_job&, restore_writer_host&) { return restore_refused; },
      [this] { ++finished_; }};
  complete_ = new CWizRstCompletePropPage(wizard_, job_, services);
  wizard_->GetPageAreaSizer()->Add(complete_);
  wizard_->Show();
  wizard_->ShowPage(complete_, true);
  job_.restore.set_name = "kept";
  wxTEST_DIALOG(EXPECT_FALSE(next()), wxExpectModal<qr::desktop::message_dialog>(wxID_OK).Describe("426"));
  EXPECT_EQ(wizard_->GetCurrentPage(), complete_);
  EXPECT_EQ(finished_, 0);
  EXPECT_EQ(job_.restore.set_name, "kept");
}

// The dialog run modally, its field given `typed` and its button `button` pressed from inside
// its loop.
int run_key_dialog(wxWindow* parent, const char* typed, int button) {
  CSecretKeyDlg ask(parent);
  ask.CallAfter([&ask, typed, button] {
    static_cast<wxTextCtrl*>(ask.FindWindow(secret_key_id::key))->ChangeValue(typed);
    wxWindow* pressed = ask.FindWindow(button);
    wxCommandEvent click(wxEVT_BUTTON, button);
    click.SetEventObject(pressed);
    pressed->GetEventHandler()->ProcessEvent(click);
  });
  return ask.ShowModal();
}

TEST_F(RestoreWizard, TheKeyDialogsCancelKeepsTheKeyAndOkTakesIt) {
  desktop_state::get().typed_key = "before";
  EXPECT_EQ(run_key_dialog(frame_, "typed", wxID_CANCEL), wxID_CANCEL);
  EXPECT_EQ(desktop_state::get().typed_key, "before");
  EXPECT_EQ(run_key_dialog(frame_, "typed", wxID_OK), wxID_OK);
  EXPECT_EQ(desktop_state::get().typed_key, "typed");
}

// The items page on the enciphered set of a catalogue of the test's own (no service needed).
class EncipheredItemsPage : public testing::enciphered_set_fixture {};

TEST_F(EncipheredItemsPage, CancelInTheKeyDialogStaysOnThePage) {
  ASSERT_TRUE(gui_test::wx_test_environment::ready());
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Quorkeeper");
  auto* wizard = new wxWizard(frame, wxID_ANY, "Backup and Restore Wizard");
  WizardJobRecord job;
  job.restore.set_number = secret_number();
  job.restore.typed_key = "the previous set's key";
  OptionsRecord defaults;
  auto* items =
      new CSelItmsRstPropPage(wizard, job, items_page_services{data_folder_, defaults, {}});
  auto* after = new wxWizardPageSimple(wizard);
  wxWizardPageSimple::Chain(items, after);
  wizard->GetPageAreaSizer()->Add(items);
  wizard->Show();
  wizard->ShowPage(items, true);
  ASSERT_TRUE(items->Tree()->FirstRootItem().IsOk()) << "the set is shown";
  testing::tick_restore_path("D:\\src\\one.bin");

  wxWizardEvent next(wxEVT_WIZARD_PAGE_CHANGING, wizard->GetId(), true, items);
  wxTEST_DIALOG(items->GetEventHandler()->ProcessEvent(next),
                wxExpectDismissableModal<CSecretKeyDlg>(wxID_CANCEL));
  EXPECT_FALSE(next.IsAllowed());
  EXPECT_EQ(wizard->GetCurrentPage(), items);
  EXPECT_EQ(job.restore.typed_key, "");

  wizard->Destroy();
  frame->Destroy();
  wx_session::pump_for(milliseconds(50));
}

}  // namespace
}  // namespace qr::desktop
