// The catalogue explorer over the restore-mode check-box tree and list, on a set made by
// qrjob: the tree shows the set's folders, expanding and selecting fill them from the
// catalogue, and the list shows the entries with the sizes and dates the catalogue keeps.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "desktop/backup/selection_globals.h"
#include "desktop/backup/window/check_shell_list.h"
#include "desktop/backup/window/check_shell_tree.h"
#include "desktop/harness/gui_probe.h"
#include "desktop/harness/tree_probe.h"
#include "desktop/harness/wx_session.h"
#include "desktop/harness/wx_test_environment.h"
#include "desktop/restore/tests/restore_fixture.h"
#include "desktop/restore/window/catalog_explorer_window.h"

namespace qr::desktop::testing {
namespace {

// Registered during static initialisation, before the tests run; googletest takes ownership of the
// raw pointer, so nothing here deletes it.
const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new qr::gui_test::wx_test_environment);

// Gives each test a new frame with tree and list side by side, the list twice as wide. The
// explorer is built in the test body because its profile visibility differs, and as a local there
// it is gone before TearDown destroys the controls it was attached to.
class CatalogExplorerWindow : public restore_set_fixture {
 protected:
  void SetUp() override {
    // The skip returns before the frame exists, and googletest still calls TearDown, which is why
    // that checks for a null frame_.
    if (!qr::gui_test::wx_test_environment::ready()) GTEST_SKIP() << "no display";
    frame_ = new wxFrame(nullptr, wxID_ANY, "Restore items", wxPoint(20, 40), wxSize(760, 420));
    tree_ = new check_shell_tree(frame_);
    tree_->SetTable(1);
    list_ = new check_shell_list(frame_, tree_);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(tree_, 1, wxEXPAND);
    sizer->Add(list_, 2, wxEXPAND);
    frame_->SetSizer(sizer);
    frame_->Show();
  }
  void TearDown() override {
    if (frame_ != nullptr) frame_->Destroy();
    // wxWidgets defers the deletion of a top-level window, so the event loop has to run for the
    // frame and its children to go before the next test.
    gui_test::wx_session::pump_for(std::chrono::milliseconds(50));
  }

  std::vector<std::string> child_texts(const wxTreeItemId& parent) const {
    return gui_test::child_texts(*tree_, parent);
  }
  wxTreeItemId child(const wxTreeItemId& parent, const std::string& text) const {
    return gui_test::child_item(*tree_, parent, text);
  }
  // Adds one text per row in list order, so an index into the result is also the row number.
  std::vector<std::string> list_column(long column) const {
    std::vector<std::string> texts;
    for (long i = 0; i < list_->GetItemCount(); ++i)
      texts.push_back(list_->GetItemText(i, column).utf8_string());
    return texts;
  }

  wxFrame* frame_ = nullptr;
  check_shell_tree* tree_ = nullptr;
  check_shell_list* list_ = nullptr;
};

TEST_F(CatalogExplorerWindow, ShowsTheSetFromTheCatalogue) {
  CCatalogExplorer explorer(data_folder_, profile_visibility{true, {}});
  explorer.AttachControls(tree_, list_);
  // The key is hexadecimal text, hence base 16: a key ending in "1F" after zeros would give 31.
  ASSERT_EQ(explorer.ShowBackupSet(uint32_t(std::stoul(set_key_, nullptr, 16))),
            set_open_result::shown);

  const wxTreeItemId root = tree_->FirstRootItem();
  ASSERT_TRUE(root.IsOk());
  EXPECT_EQ(tree_->GetItemText(root).utf8_string(), "D:");
  EXPECT_EQ(child_texts(root), (std::vector<std::string>{"src"}));
  // Opening the set already makes the root the current restore folder; the test has selected
  // nothing yet.
  EXPECT_EQ(selection_state().restore_folder.load(), tree_->IdOf(root));

  const wxTreeItemId src = child(root, "src");
  tree_->Expand(src);
  EXPECT_EQ(child_texts(src), (std::vector<std::string>{"sub", "subway"}));
  // A second expansion adds nothing.
  tree_->Collapse(src);
  tree_->Expand(src);
  // Filling the folder again without clearing it would give four children here.
  EXPECT_EQ(child_texts(src).size(), 2u);

  tree_->SelectItem(src);
  // The rows may arrive only while events are handled, so the test polls for them. The assertion
  // also ends the test before names[0] and names[1] could read past a shorter list.
  ASSERT_TRUE(gui_test::wx_session::pump_until([&] { return list_->GetItemCount() == 6; }));
  const std::vector<std::string> names = list_column(0);
  EXPECT_EQ(names[0], "sub");
  EXPECT_EQ(names[1], "subway");
  const std::vector<std::string> sizes = list_column(1);
  for (const auto& [name, size] : {std::pair{"empty.bin", "0KB"}, std::pair{"one.bin", "1KB"},
                                   std::pair{"kilo.bin", "2KB"}}) {
    const long row = list_->FindItemByName(name);
    // This must stop the test, because a negative row cast to size_t would index far outside
    // sizes.
    ASSERT_GE(row, 0) << name;
    EXPECT_EQ(sizes[size_t(row)], size) << name;
    // The test ticks nothing itself, so state 1 is what the rows have after the set is opened.
    EXPECT_EQ(list_->GetCheckState(row), 1);
  }
  frame_->Raise();
  gui_test::wx_session::pump_for(std::chrono::milliseconds(300));
  gui_test::save_display("restore_catalog_explorer");

  tree_->SelectItem(child(src, "sub"));
  // The previous listing had six rows, so a count of one cannot be met by rows left over from src.
  ASSERT_TRUE(gui_test::wx_session::pump_until([&] { return list_->GetItemCount() == 1; }));
  EXPECT_EQ(list_->GetItemText(0, 0).utf8_string(), "inner.txt");
}

TEST_F(CatalogExplorerWindow, AMemberSeesNothingInsideTheProfilesFolder) {
  // The hidden folder's path is also the leading text of "D:\src\subway". A plain prefix
  // comparison would hide both folders, so the steps below check sub and subway separately.
  CCatalogExplorer explorer(data_folder_, profile_visibility{false, "D:\\src\\sub"});
  explorer.AttachControls(tree_, list_);
  ASSERT_EQ(explorer.ShowBackupSet(uint32_t(std::stoul(set_key_, nullptr, 16))),
            set_open_result::shown);
  const wxTreeItemId src = child(tree_->FirstRootItem(), "src");
  tree_->Expand(src);
  const wxTreeItemId sub = child(src, "sub");
  // The hidden folder itself stays in the tree; only its contents are withheld.
  ASSERT_TRUE(sub.IsOk());
  tree_->Expand(sub);
  EXPECT_TRUE(child_texts(sub).empty());
  tree_->SelectItem(sub);
  // A fixed wait, because polling for an empty list could succeed at once, before wrongly listed
  // rows had time to appear.
  gui_test::wx_session::pump_for(std::chrono::milliseconds(100));
  EXPECT_EQ(list_->GetItemCount(), 0);
  tree_->SelectItem(child(src, "subway"));
  ASSERT_TRUE(gui_test::wx_session::pump_until([&] { return list_->GetItemCount() == 1; }));
}

TEST_F(CatalogExplorerWindow, AMissingSetEmptiesThePanes) {
  CCatalogExplorer explorer(data_folder_, profile_visibility{true, {}});
  explorer.AttachControls(tree_, list_);
  // A good set is opened first so that the panes hold something the failed open has to clear.
  ASSERT_EQ(explorer.ShowBackupSet(uint32_t(std::stoul(set_key_, nullptr, 16))),
            set_open_result::shown);
  // A set whose folder holds no file index shows nothing: its file cannot be opened.
  EXPECT_EQ(explorer.ShowBackupSet(0x12345), set_open_result::unable_to_open);
  EXPECT_FALSE(tree_->FirstRootItem().IsOk());
  EXPECT_EQ(list_->GetItemCount(), 0);
}

}  // namespace
}  // namespace qr::desktop::testing
