// The check-box folder tree under the harness's display and service: its roots over a drive
// map of the test's own, the rows it records (read back with dbfread), the drive probe's
// message boxes answered from outside, and ids that outlive their items.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "control/control_client.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/backup/selection_globals.h"
#include "desktop/backup/window/check_shell_list.h"
#include "desktop/backup/window/check_shell_tree.h"
#include "desktop/backup/window/tree_page.h"
#include "desktop/harness/gui_probe.h"
#include "desktop/harness/wx_session.h"
#include "desktop/harness/wx_test_environment.h"
#include "platform/fs/drive_map.h"
#include "platform/registry/tests/temp_folder.h"
#include "selection/qrselection.h"

namespace qr::desktop {
namespace {

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new qr::gui_test::wx_test_environment);

// With QR_SCREENSHOTS naming a folder, saves the display there as <name>.png, for people to
// look at what a user sees.
void screenshot(const char* name) {
  const char* folder = std::getenv("QR_SCREENSHOTS");
  if (folder == nullptr || *folder == 0) return;
  gui_test::wx_session::pump_for(std::chrono::milliseconds(300));
  const std::string file = std::string(folder) + "/" + name + ".png";
  const char* argv[] = {"import", "-window", "root", file.c_str(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "import", nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
    ::waitpid(pid, nullptr, 0);
}

_QR_PLUGINS system_state_plugins() {
  _QR_PLUGINS p{};
  p.numplugins = 1;
  std::strcpy(p.name[0], "$sys$");
  std::strcpy(p.id[0], "$sys$sysstate://");
  const unsigned char options[] = {6, 0, 0, 1, 0, 1, 0};  // COM+ and the registry
  std::memcpy(p.opts[0], options, sizeof options);
  return p;
}

// The test machine, once per process: the selection library keeps the drive map it read
// first, so every test of a process works on the same drives (C: and a removable D: without
// its medium) and builds its folders there afresh.
struct test_machine {
  test_machine() {
    c = root.make("c");
    d = root.make("d");
    ::setenv("QR_DRIVES", ("C=" + c + ";D=" + d + ",type=removable,label=USB,medium=0").c_str(), 1);
    ::setenv("HOME", root.make("c/home/ann").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", root.make("c/home/ann/Documents").c_str(), 1);
    ::setenv("XDG_STATE_HOME", root.make("c/state").c_str(), 1);
    fs::reload_drive_map();
  }
  qr::testing::temp_folder root;
  std::string c, d;
};

const test_machine& machine() {
  static test_machine m;
  return m;
}

class check_tree : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qr::gui_test::wx_test_environment::ready())
        << "no display: window tests run in the harness (ctest -L desktop)";
    const std::string& c = machine().c;
    std::filesystem::remove_all(c + "/data");
    std::filesystem::create_directories(c + "/data/Photos");
    std::filesystem::create_directories(c + "/data/photos");
    std::ofstream(c + "/data/notes.txt") << "x";
    std::filesystem::create_directory_symlink(c + "/data/Photos", c + "/data/link");
    ASSERT_EQ(selection::OpenCheckboxTable("C:\\unused"), 0);
    ASSERT_EQ(selection::ClearTable(0), 1);
    table_ =
        std::filesystem::path(machine().root.path()) / "c/state/quorkeeper/BackupTreeTable.dbf";

    frame_ = new wxFrame(nullptr, wxID_ANY, "Check tree", wxPoint(20, 40), wxSize(360, 480));
    tree_ = new check_shell_tree(frame_);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(tree_, 1, wxEXPAND);
    frame_->SetSizer(sizer);
    tree_->SetAsker([this](const probe_message& m) {
      shown_.push_back(m.id);
      return show_probe_box(m);
    });
    frame_->Show();
  }
  void TearDown() override {
    if (!qr::gui_test::wx_test_environment::ready()) return;
    frame_->Destroy();
    gui_test::wx_session::pump_for(std::chrono::milliseconds(50));
    selection::CloseCheckboxTable();
    ::unsetenv("QRWPF");
  }

  // The texts of an item's children in `tree` (the test's own by default).
  std::vector<std::string> child_texts(const wxTreeItemId& parent,
                                       const wxTreeCtrl* tree = nullptr) const {
    if (tree == nullptr) tree = tree_;
    std::vector<std::string> texts;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(parent, cookie); c.IsOk();
         c = tree->GetNextChild(parent, cookie))
      texts.push_back(tree->GetItemText(c).utf8_string());
    return texts;
  }
  wxTreeItemId child(const wxTreeItemId& parent, const std::string& text) const {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree_->GetFirstChild(parent, cookie); c.IsOk();
         c = tree_->GetNextChild(parent, cookie))
      if (tree_->GetItemText(c).utf8_string() == text) return c;
    return {};
  }
  // The backup table's rows as dbfread reads them: path, item id, state, kind.
  std::vector<std::string> rows() const {
    return gui_test::table_rows(table_.string(),
                                {"FILE_PTH", "H_TREEITEM", "CB_STATE", "FILE_TYPE"});
  }
  std::string row_of(const std::string& path) const {
    for (const std::string& r : rows())
      if (r.compare(0, path.size() + 1, path + "|") == 0) return r;
    return {};
  }
  std::string id_text(const wxTreeItemId& item) const { return std::to_string(tree_->IdOf(item)); }

  std::filesystem::path table_;
  wxFrame* frame_ = nullptr;
  check_shell_tree* tree_ = nullptr;
  std::vector<int> shown_;
};

TEST_F(check_tree, RootsFollowTheDriveMapAndThePluginList) {
  // The engine's own list decides whether System State is there.
  _QR_PLUGINS engine{};
  control::client bus;
  ASSERT_TRUE(bus.connect());
  ASSERT_EQ(bus.PluginQuery(engine), control::s_ok);
  tree_->SetPlugins(engine);
  tree_->ResetTree();
  std::vector<std::string> expected{"My Computer", "My Documents", "Program Database"};
  if (has_system_state_plugin(engine)) expected.push_back("System State");
  EXPECT_EQ(child_texts(tree_->GetRootItem()), expected);

  tree_->SetPlugins(system_state_plugins());
  tree_->ResetTree();
  EXPECT_EQ(child_texts(tree_->GetRootItem()),
            (std::vector<std::string>{"My Computer", "My Documents", "Program Database",
                                      "System State"}));
  const wxTreeItemId computer = tree_->FirstRootItem();
  EXPECT_EQ(child_texts(computer), (std::vector<std::string>{"Local Disk (C:)", "USB (D:)"}));
  EXPECT_EQ(tree_->GetCheckState(computer), 5);
  EXPECT_TRUE(tree_->IsSpecialNode(child(tree_->GetRootItem(), "System State")));
  // Every root row is there, unchecked, tied to its item.
  EXPECT_EQ(row_of("C:"), "C:|" + id_text(child(computer, "Local Disk (C:)")) + "|1|0");
  EXPECT_EQ(
      row_of("Program Database"),
      "Program Database|" + id_text(child(tree_->GetRootItem(), "Program Database")) + "|1|5");
  EXPECT_EQ(row_of("System State"),
            "System State|" + id_text(child(tree_->GetRootItem(), "System State")) + "|1|4");
  EXPECT_TRUE(shown_.empty());
}

TEST_F(check_tree, DriveWithoutMediumAsksThenRecordsItsRow) {
  tree_->ResetTree();
  const wxTreeItemId usb = child(tree_->FirstRootItem(), "USB (D:)");
  ASSERT_TRUE(usb.IsOk());
  // The boxes are answered from outside, as a user would: Return presses Retry on 383, then
  // OK on 384. Each box is answered once it has been asked for, never a box that is closing.
  std::atomic<int> asked{0};
  std::atomic<bool> done{false};
  tree_->SetAsker([&](const probe_message& m) {
    shown_.push_back(m.id);
    ++asked;
    return show_probe_box(m);
  });
  auto answers = std::async(std::launch::async, [&] {
    int answered = 0;
    while (!done) {
      if (asked > answered &&
          gui_test::answer_message_box("^Quorkeeper$", "Return", std::chrono::milliseconds(1000)))
        ++answered;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return answered;
  });
  tree_->Expand(usb);
  done = true;
  EXPECT_EQ(answers.get(), 2);
  EXPECT_EQ(shown_, (std::vector<int>{383, 384}));
  EXPECT_EQ(row_of("D:"), "D:|" + id_text(usb) + "|1|0");
  EXPECT_TRUE(child_texts(usb).empty());
}

TEST_F(check_tree, ExpandedFoldersHaveRowsWithTheirIds) {
  tree_->ResetTree();
  const wxTreeItemId c = child(tree_->FirstRootItem(), "Local Disk (C:)");
  tree_->Expand(c);
  const wxTreeItemId data = child(c, "data");
  ASSERT_TRUE(data.IsOk());
  tree_->Expand(data);
  // The link and the file are not folders to show; the two names that differ in case are.
  EXPECT_EQ(child_texts(data), (std::vector<std::string>{"Photos", "photos"}));
  const wxTreeItemId upper = child(data, "Photos"), lower = child(data, "photos");
  tree_->Expand(upper);
  tree_->Expand(lower);
  EXPECT_EQ(row_of("C:\\data"), "C:\\data|" + id_text(data) + "|1|0");
  EXPECT_EQ(row_of("C:\\data\\Photos"), "C:\\data\\Photos|" + id_text(upper) + "|1|0");
  EXPECT_EQ(row_of("C:\\data\\photos"), "C:\\data\\photos|" + id_text(lower) + "|1|0");
  EXPECT_NE(tree_->IdOf(upper), tree_->IdOf(lower));
  EXPECT_EQ(tree_->FindItemByPath("C:\\data\\photos"), lower);
  EXPECT_EQ(tree_->FindItemByPath("C:\\data\\Photos\\"), upper);
  EXPECT_TRUE(row_of("C:\\data\\link").empty());
  EXPECT_TRUE(shown_.empty());
  tree_->SelectItem(lower);
  screenshot("check_tree_folders");

  // A reset empties the table of everything recorded before; the old ids name no item.
  const uint32_t old = tree_->IdOf(data);
  tree_->ResetTree();
  EXPECT_TRUE(row_of("C:\\data").empty());
  EXPECT_FALSE(tree_->ItemOf(old).IsOk());
  for (const std::string& r : rows()) EXPECT_EQ(r.find("|2|"), std::string::npos) << r;
}

TEST_F(check_tree, SystemStateListsItsComponentsAsRowsOfState5) {
  ::setenv("QRWPF", "On", 1);
  tree_->SetPlugins(system_state_plugins());
  std::vector<std::string> listed;
  tree_->SetSpecialShownHandler([&](const std::vector<system_state_entry>& entries) {
    listed.clear();
    for (const auto& e : entries) listed.push_back(e.text);
  });
  tree_->ResetTree();
  tree_->SelectItem(child(tree_->GetRootItem(), "System State"));
  EXPECT_EQ(listed, (std::vector<std::string>{"Boot Files", "COM+ Class Registration Database",
                                              "Performance Monitor Configuration", "Registry",
                                              "Windows Protected Files"}));
  for (const std::string& name : listed)
    EXPECT_EQ(row_of("System State\\" + name), "System State\\" + name + "|0|5|4");
  screenshot("check_tree_system_state");
  tree_->SelectItem(child(tree_->GetRootItem(), "Program Database"));
  EXPECT_TRUE(listed.empty());
}

TEST_F(check_tree, RowsOutliveTheirItems) {
  tree_->ResetTree();
  const wxTreeItemId c = child(tree_->FirstRootItem(), "Local Disk (C:)");
  tree_->Expand(c);
  const wxTreeItemId data = child(c, "data");
  tree_->Expand(data);
  const uint32_t stale = tree_->IdOf(data);
  // The folder's items go; its row still names the old id.
  tree_->Collapse(c);
  tree_->DeleteChildren(c);
  EXPECT_FALSE(tree_->ItemOf(stale).IsOk());
  tree_->AppendItem(c, "someone else");  // may take the old item's memory
  ASSERT_EQ(selection::SetToChanged("C:\\data", 0), 1);
  tree_->ApplyChangedRows();  // shows nothing, reaches nothing
  EXPECT_FALSE(tree_->ItemOf(stale).IsOk());
  uint32_t handle = 0;
  ASSERT_NE(selection::GetHTreeItem2("C:\\data", handle, 0), 0);
  EXPECT_EQ(handle, stale);
}

// Selecting a folder numbers the list's rows of its children by the entries the list shows,
// matched by exact name.
TEST_F(check_tree, SelectingAFolderNumbersTheListRows) {
  tree_->SetListIndexLookup([](const std::string& name) -> int32_t {
    if (name == "photos") return 0;
    if (name == "Photos") return 1;
    return -1;
  });
  tree_->ResetTree();
  const wxTreeItemId c = tree_->FindItemByPath("C:\\");
  tree_->Expand(c);
  const wxTreeItemId data = child(c, "data");
  tree_->Expand(data);
  tree_->Expand(child(data, "Photos"));
  tree_->Expand(child(data, "photos"));
  tree_->SelectItem(c);
  tree_->SelectItem(data);
  const auto listed = gui_test::table_rows(table_.string(), {"FILE_PTH", "I_LISTITEM"});
  auto index_of = [&](const std::string& path) {
    for (const std::string& r : listed)
      if (r.compare(0, path.size() + 1, path + "|") == 0) return r.substr(path.size() + 1);
    return std::string("none");
  };
  EXPECT_EQ(index_of("C:\\data\\photos"), "0");
  EXPECT_EQ(index_of("C:\\data\\Photos"), "1");
  EXPECT_EQ(index_of("C:\\data"), "-1");
}

// The frame's backup view place holds the tree, with the plug-in list the program read from
// the engine at start-up; a new job resets it.
TEST_F(check_tree, HostedInTheBackupViewPlace) {
  desktop_state& state = desktop_state::get();
  ASSERT_TRUE(state.engine.connect(state.program_folder)) << state.engine.error();
  state.engine.plugins = system_state_plugins();
  auto* page = dynamic_cast<tree_page*>(make_tree_page(frame_, wxID_ANY));
  ASSERT_NE(page, nullptr);
  tree_->Hide();
  frame_->GetSizer()->Add(page, 1, wxEXPAND);
  frame_->Layout();
  check_shell_tree* tree = page->tree();
  EXPECT_EQ(child_texts(tree->GetRootItem(), tree).back(), "System State");
  const wxTreeItemId c = tree->FindItemByPath("C:\\");
  ASSERT_TRUE(c.IsOk());
  tree->Expand(c);
  tree->Expand(tree->FindItemByPath("C:\\data"));
  EXPECT_FALSE(row_of("C:\\data").empty());
  page->new_job();
  EXPECT_TRUE(row_of("C:\\data").empty());
  EXPECT_FALSE(row_of("Program Database").empty());
}

// The file list beside the tree: the tree's selected folder is shown in it.
class check_list : public check_tree {
 protected:
  void SetUp() override {
    check_tree::SetUp();
    if (HasFatalFailure()) return;
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    frame_->GetSizer()->Detach(tree_);
    sizer->Add(tree_, 2, wxEXPAND);
    list_ = new check_shell_list(frame_, tree_);
    sizer->Add(list_, 5, wxEXPAND);
    frame_->SetSizer(sizer);
    frame_->SetSize(900, 420);
    frame_->Layout();
    tree_->SetListCtrl(list_);
    std::ofstream(machine().c + "/data/empty.txt");
    std::ofstream(machine().c + "/data/kilo.bin") << std::string(1024, 'k');
    tree_->ResetTree();
    const wxTreeItemId c = child(tree_->FirstRootItem(), "Local Disk (C:)");
    tree_->Expand(c);
    data_ = child(c, "data");
    ASSERT_TRUE(data_.IsOk());
    tree_->Expand(data_);
    tree_->SelectItem(data_);
  }
  // The table's state of each list row and of each tree item under data equal their images.
  void expect_images_follow_the_table(const char* step) {
    for (long i = 0; i < list_->GetItemCount(); ++i) {
      const std::string row = row_of(list_->Entries()[i].path);
      if (row.empty()) continue;  // no row: the image follows the folder
      EXPECT_EQ(std::stoi(row.substr(row.find('|', row.find('|') + 1) + 1)),
                list_->GetCheckState(i))
          << step << ": " << row;
    }
    for (const wxTreeItemId& item : {data_, child(data_, "Photos"), child(data_, "photos")}) {
      const std::string row = row_of(tree_->GetItemPath(item));
      if (row.empty()) continue;  // never recorded: nothing to compare
      EXPECT_EQ(std::stoi(row.substr(row.find('|', row.find('|') + 1) + 1)),
                tree_->GetCheckState(item))
          << step << ": " << row;
    }
  }
  std::string text(long index, long column) const {
    wxListItem item;
    item.SetId(index);
    item.SetColumn(column);
    item.SetMask(wxLIST_MASK_TEXT);
    list_->GetItem(item);
    return item.GetText().utf8_string();
  }

  check_shell_list* list_ = nullptr;
  wxTreeItemId data_;
};

TEST_F(check_list, ShowsTheFolderWithSizes) {
  std::vector<std::string> names;
  for (const folder_entry& e : list_->Entries()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Photos", "photos", "empty.txt", "kilo.bin",
                                             "notes.txt"}));
  EXPECT_EQ(text(list_->FindItemByName("empty.txt"), 1), "0 KB");
  EXPECT_EQ(text(list_->FindItemByName("notes.txt"), 1), "1 KB");
  EXPECT_EQ(text(list_->FindItemByName("kilo.bin"), 1), "2 KB");
}

TEST_F(check_list, TogglesFollowTheTable) {
  // Tick one file in an unticked folder: the folder becomes 4.
  list_->ToggleItem(list_->FindItemByName("notes.txt"));
  EXPECT_EQ(list_->GetCheckState(list_->FindItemByName("notes.txt")), 2);
  EXPECT_EQ(tree_->GetCheckState(data_), 4);
  expect_images_follow_the_table("tick a file");
  screenshot("check_list_file_ticked");
  // Tick the lower-case folder: its case-distinct twin stays unticked.
  list_->ToggleItem(list_->FindItemByName("photos"));
  EXPECT_EQ(tree_->GetCheckState(child(data_, "photos")), 2);
  EXPECT_EQ(tree_->GetCheckState(child(data_, "Photos")), 1);
  expect_images_follow_the_table("tick a folder");
  // Untick them again: the folder is unticked.
  list_->ToggleItem(list_->FindItemByName("photos"));
  list_->ToggleItem(list_->FindItemByName("notes.txt"));
  EXPECT_EQ(tree_->GetCheckState(data_), 1);
  expect_images_follow_the_table("untick both");
}

TEST_F(check_list, DoubleClickOpensTheFolderInTheTree) {
  list_->OpenItem(list_->FindItemByName("photos"));
  EXPECT_EQ(tree_->GetSelection(), child(data_, "photos"));
  EXPECT_EQ(tree_->GetItemPath(tree_->GetSelection()), "C:\\data\\photos");
  // A file is not opened.
  list_->ShowFolder(data_);
  list_->OpenItem(list_->FindItemByName("notes.txt"));
  EXPECT_EQ(tree_->GetSelection(), child(data_, "photos"));
}

}  // namespace
}  // namespace qr::desktop
