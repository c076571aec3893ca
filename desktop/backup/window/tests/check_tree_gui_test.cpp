// The check-box folder tree under the harness's display and service: its roots over a drive
// map of the test's own, the rows it records (read back with dbfread), the drive probe's
// message boxes answered from outside, and ids that outlive their items.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <thread>

#include "control/control_client.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/backup/directory_guard.h"
#include "desktop/backup/selection_globals.h"
#include "desktop/backup/selection_owner.h"
#include "desktop/backup/window/check_shell_list.h"
#include "desktop/backup/window/check_shell_tree.h"
#include "desktop/backup/window/dr_warning_dialog.h"
#include "desktop/backup/window/tree_page.h"
#include "desktop/harness/column_probe.h"
#include "desktop/harness/gui_probe.h"
#include "desktop/harness/wx_session.h"
#include "desktop/harness/wx_test_environment.h"
#include "platform/fs/drive_map.h"
#include "platform/fs/special_folders.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/tests/temp_folder.h"
#include "selection/qrselection.h"

namespace qr::desktop {
namespace {

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new qr::gui_test::wx_test_environment);

// With QR_SCREENSHOTS naming a folder, saves the display there as <name>.png, for people to
// look at what a user sees.
void screenshot(const char* name, bool pump = true) {
  const char* folder = std::getenv("QR_SCREENSHOTS");
  if (folder == nullptr || *folder == 0) return;
  // Another thread than the window's takes a modal box as it is, without pumping.
  if (pump) gui_test::wx_session::pump_for(std::chrono::milliseconds(300));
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

// The view that holds the tree and the list, as far as they talk to it.
struct test_owner : wxPanel, selection_owner {
  explicit test_owner(wxWindow* parent) : wxPanel(parent) {}
  void selection_clicked() override { ++clicked; }
  void selection_list_toggled() override { ++list_toggled; }
  void selection_changed(const std::string& path, bool added, int table) override {
    changes.push_back((added ? "+" : "-") + path + (table == 0 ? "" : " (restore)"));
  }
  void selection_paths_changed(const std::vector<std::string>& in,
                               const std::vector<std::string>& ex) override {
    includes = in;
    excludes = ex;
  }
  bool dr_backup() const override { return dr; }
  void dr_box_cleared() override { dr_events.push_back("cleared"); }
  void dr_box_restored(bool reselect) override {
    dr_events.push_back(reselect ? "restored, reselect" : "restored");
  }

  int clicked = 0, list_toggled = 0;
  std::vector<std::string> changes, includes, excludes, dr_events;
  bool dr = false;
};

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
    owner_ = new test_owner(frame_);
    owner_->Hide();
    tree_->SetOwner(owner_);
    list_->SetOwner(owner_);
    std::ofstream(machine().c + "/data/empty.txt");
    std::ofstream(machine().c + "/data/kilo.bin") << std::string(1024, 'k');
    open_data();
  }
  void TearDown() override {
    selection_state().set_has_directory = false;
    check_tree::TearDown();
  }
  // A new job: the roots again, C:\data selected and shown in the list.
  void open_data() {
    tree_->ResetTree();
    const wxTreeItemId c = child(tree_->FirstRootItem(), "Local Disk (C:)");
    tree_->Expand(c);
    data_ = child(c, "data");
    ASSERT_TRUE(data_.IsOk());
    tree_->Expand(data_);
    tree_->SelectItem(data_);
  }
  // The table's states by path, read once with dbfread.
  std::map<std::string, int> table_states() const {
    std::map<std::string, int> out;
    for (const std::string& r : gui_test::table_rows(table_.string(), {"FILE_PTH", "CB_STATE"})) {
      const size_t bar = r.rfind('|');
      if (bar != std::string::npos) out[r.substr(0, bar)] = std::stoi(r.substr(bar + 1));
    }
    return out;
  }
  // The image of each list row and of each tree item under data equals its row's state in the
  // table; a row the table does not hold shows its folder's choice (1 or 2).
  void expect_images_follow_the_table(const std::string& step) {
    const std::map<std::string, int> states = table_states();
    for (long i = 0; i < list_->GetItemCount(); ++i) {
      const auto row = states.find(list_->Entries()[i].path);
      if (row != states.end())
        EXPECT_EQ(row->second, list_->GetCheckState(i)) << step << ": " << row->first;
      else
        EXPECT_LE(list_->GetCheckState(i), 2) << step << ": " << list_->Entries()[i].path;
    }
    for (const wxTreeItemId& item : {data_, child(data_, "Photos"), child(data_, "photos")}) {
      const auto row = states.find(tree_->GetItemPath(item));
      if (row == states.end()) continue;  // never recorded: nothing to compare
      EXPECT_EQ(row->second, tree_->GetCheckState(item)) << step << ": " << row->first;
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
  test_owner* owner_ = nullptr;
  wxTreeItemId data_;
};

TEST_F(check_list, ShowsTheFolderWithSizes) {
  std::vector<std::string> names;
  for (const folder_entry& e : list_->Entries()) names.push_back(e.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"Photos", "photos", "empty.txt", "kilo.bin", "notes.txt"}));
  EXPECT_EQ(text(list_->FindItemByName("empty.txt"), 1), "0KB");
  EXPECT_EQ(text(list_->FindItemByName("notes.txt"), 1), "1KB");
  EXPECT_EQ(text(list_->FindItemByName("kilo.bin"), 1), "2KB");
}

TEST_F(check_list, ColumnsShowTheirHeadersAndValuesWhole) {
  // Wide enough for the long name beside the other columns: only a list too narrow for all of
  // them cuts a name short.
  frame_->SetSize(1200, 420);
  frame_->Layout();
  std::ofstream(machine().c + "/data/the quarterly report of the northern branch, final.txt")
      << std::string(56789, 'r');
  list_->ShowFolder(data_);
  gui_test::expect_list_columns_fit(*list_, "C:\\data");
  // My Computer's drives too.
  tree_->SelectItem(tree_->FirstRootItem());
  gui_test::expect_list_columns_fit(*list_, "My Computer");
}

TEST_F(check_list, MyComputerListsTheDrivesWithTheirKindsAndTicksThem) {
  const wxTreeItemId computer = tree_->FirstRootItem();
  tree_->SelectItem(computer);
  std::vector<std::string> names, paths;
  for (const folder_entry& e : list_->Entries()) {
    names.push_back(e.name);
    paths.push_back(e.path);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Local Disk (C:)", "USB (D:)"}));
  EXPECT_EQ(paths, (std::vector<std::string>{"C:", "D:"}));
  EXPECT_EQ(list_->GetItemCount(), 2);
  // A drive shows its kind and no size, not a folder's "0KB, File Folder".
  for (const auto& [name, type] :
       {std::pair{"Local Disk (C:)", "Local Disk"}, std::pair{"USB (D:)", "Removable Disk"}}) {
    EXPECT_EQ(text(list_->FindItemByName(name), 1), "") << name;
    EXPECT_EQ(text(list_->FindItemByName(name), 2), type) << name;
  }
  // A drive ticked in the list is ticked in the tree and in the table.
  list_->ToggleItem(list_->FindItemByName("Local Disk (C:)"));
  EXPECT_EQ(list_->GetCheckState(list_->FindItemByName("Local Disk (C:)")), 2);
  EXPECT_EQ(tree_->GetCheckState(child(computer, "Local Disk (C:)")), 2);
  EXPECT_EQ(table_states()["C:"], 2);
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

// Clicks in the tree and the list, each step judged by the table's states (dbfread) and by the
// images of both controls, which must equal them.
TEST_F(check_list, ScenariosFollowTheTableInBothControls) {
  struct step {
    bool in_tree;                         // else in the list
    const char* what;                     // a tree path or a list entry's name
    std::map<std::string, int> expected;  // table states the step is judged by
  };
  const struct {
    const char* name;
    std::vector<step> steps;
    int list_image;  // what every list entry shows at the end (0: not judged)
  } scenarios[] = {
      {"tick a folder in the tree: its content becomes 2",
       {{true, "C:\\data", {{"C:\\data", 2}, {"C:", 4}}}},
       2},
      {"untick one file in the list: the folder becomes 3",
       {{true, "C:\\data", {{"C:\\data", 2}}},
        {false, "notes.txt", {{"C:\\data\\notes.txt", 1}, {"C:\\data", 3}}}},
       0},
      {"tick one file in an unticked folder: its ancestors become 4",
       {{false, "kilo.bin", {{"C:\\data\\kilo.bin", 2}, {"C:\\data", 4}, {"C:", 4}}}},
       0},
      {"untick one of two case-distinct folders in the tree",
       {{true, "C:\\data", {{"C:\\data", 2}}},
        {true, "C:\\data\\photos", {{"C:\\data\\photos", 1}, {"C:\\data", 3}}}},
       0},
      {"untick the ticked folder again: everything is clear",
       {{true, "C:\\data", {{"C:\\data", 2}}}, {true, "C:\\data", {{"C:\\data", 1}}}},
       1},
  };
  for (const auto& s : scenarios) {
    open_data();
    for (const step& st : s.steps) {
      if (st.in_tree)
        tree_->ToggleItem(tree_->FindItemByPath(st.what), true);
      else
        list_->ToggleItem(list_->FindItemByName(st.what));
      const std::map<std::string, int> now = table_states();
      for (const auto& [path, state] : st.expected)
        EXPECT_EQ(now.count(path) ? now.at(path) : -1, state) << s.name << ": " << path;
      expect_images_follow_the_table(std::string(s.name) + ", " + st.what);
    }
    const int folder = table_states().at("C:\\data");
    EXPECT_EQ(tree_->GetCheckState(data_), folder) << s.name;
    if (s.list_image != 0) {
      for (long i = 0; i < list_->GetItemCount(); ++i)
        EXPECT_EQ(list_->GetCheckState(i), s.list_image) << s.name << ": " << i;
      for (const char* sub : {"Photos", "photos"})
        EXPECT_EQ(tree_->GetCheckState(child(data_, sub)), s.list_image) << s.name << ": " << sub;
    }
  }
  // A state-5 item (My Computer) changes nothing, in the table or on screen.
  const std::map<std::string, int> before = table_states();
  tree_->ToggleItem(tree_->FirstRootItem(), true);
  EXPECT_EQ(table_states(), before);
  EXPECT_EQ(tree_->GetCheckState(tree_->FirstRootItem()), 5);
}

// The point of an item's check box in the tree, in screen coordinates.
wxPoint tree_box(const wxTreeCtrl* tree, const wxTreeItemId& item) {
  wxRect rect;
  if (!tree->GetBoundingRect(item, rect)) return {};
  const int y = rect.y + rect.height / 2;
  for (int x = 0; x < tree->GetClientSize().x; ++x) {
    int flags = 0;
    if (tree->HitTest(wxPoint(x, y), flags) == item && (flags & wxTREE_HITTEST_ONITEMSTATEICON))
      return tree->ClientToScreen(wxPoint(x + 4, y));
  }
  return {};
}

void click_at(const wxPoint& screen, bool twice = false) {
  wxUIActionSimulator simulator;
  simulator.MouseMove(screen);
  gui_test::wx_session::pump_for(std::chrono::milliseconds(50));
  if (twice)
    simulator.MouseDblClick();
  else
    simulator.MouseClick();
  gui_test::wx_session::pump_for(std::chrono::milliseconds(150));
}

// What a user does: presses on the check boxes, on a name, Space and a double-click; the owner
// hears of each change.
TEST_F(check_list, PressesOnTheCheckBoxesAndSpaceToggle) {
  std::vector<std::string> toggled;
  const auto record = [&](const std::string& path, bool added, bool incremental) {
    toggled.push_back(path + (added ? " +" : " -") + (incremental ? " alone" : ""));
  };
  tree_->SetToggledHandler(record);
  list_->SetToggledHandler(record);
  frame_->Raise();
  gui_test::wx_session::pump_for(std::chrono::milliseconds(200));
  const wxPoint box = tree_box(tree_, data_);
  ASSERT_NE(box, wxPoint());
  click_at(box);
  EXPECT_EQ(tree_->GetCheckState(data_), 2);
  EXPECT_EQ(tree_->GetSelection(), data_);  // a press on the box does not select
  EXPECT_EQ(owner_->changes, std::vector<std::string>{"+C:\\data"});
  EXPECT_GE(owner_->clicked, 1);

  // The list's box: the left half of the entry's image.
  const long notes = list_->FindItemByName("notes.txt");
  wxRect icon;
  ASSERT_TRUE(list_->GetItemRect(notes, icon, wxLIST_RECT_ICON));
  click_at(list_->ClientToScreen(icon.GetPosition() + wxPoint(8, icon.height / 2)));
  EXPECT_EQ(list_->GetCheckState(notes), 1);
  EXPECT_EQ(tree_->GetCheckState(data_), 3);
  EXPECT_EQ(owner_->list_toggled, 1);
  EXPECT_EQ(owner_->changes.back(), "-C:\\data\\notes.txt");
  expect_images_follow_the_table("pressed");
  screenshot("check_list_partly_selected");

  // Space on the tree's caret item clears it.
  tree_->SetFocus();
  gui_test::wx_session::pump_for(std::chrono::milliseconds(100));
  wxUIActionSimulator().Char(WXK_SPACE);
  gui_test::wx_session::pump_for(std::chrono::milliseconds(200));
  EXPECT_EQ(tree_->GetCheckState(data_), 1);
  expect_images_follow_the_table("space");
  // An arrow key moves the caret and tells the owner; it toggles nothing.
  const int clicks = owner_->clicked;
  wxUIActionSimulator().Char(WXK_DOWN);
  gui_test::wx_session::pump_for(std::chrono::milliseconds(200));
  EXPECT_EQ(owner_->clicked, clicks + 1);
  EXPECT_EQ(tree_->GetSelection(), child(data_, "Photos"));
  EXPECT_EQ(tree_->GetCheckState(child(data_, "Photos")), 1);
  wxUIActionSimulator().Char(WXK_UP);
  gui_test::wx_session::pump_for(std::chrono::milliseconds(200));
  ASSERT_EQ(tree_->GetSelection(), data_);

  // Space in the list toggles the entry that has the selection mark.
  const long kilo = list_->FindItemByName("kilo.bin");
  list_->SetFocus();
  list_->SetItemState(kilo, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                      wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  gui_test::wx_session::pump_for(std::chrono::milliseconds(100));
  wxUIActionSimulator().Char(WXK_SPACE);
  gui_test::wx_session::pump_for(std::chrono::milliseconds(200));
  EXPECT_EQ(list_->GetCheckState(kilo), 2);
  EXPECT_EQ(tree_->GetCheckState(data_), 4);
  expect_images_follow_the_table("space in the list");
  // The totals hear of each toggle; a folder that showed 3 is counted again in full.
  EXPECT_EQ(toggled, (std::vector<std::string>{"C:\\data + alone", "C:\\data\\notes.txt - alone",
                                               "C:\\data -", "C:\\data\\kilo.bin + alone"}));

  // A double-click on a folder's name opens it in the tree.
  wxRect label;
  ASSERT_TRUE(list_->GetItemRect(list_->FindItemByName("Photos"), label, wxLIST_RECT_LABEL));
  click_at(list_->ClientToScreen(label.GetPosition() + wxPoint(10, label.height / 2)), true);
  EXPECT_EQ(tree_->GetSelection(), child(data_, "Photos"));
}

// The disaster-recovery guard: with a DR job, clearing a DR folder asks first; Cancel keeps
// the DR selection (the tree ticks the folder again, the list leaves it to the owner), OK
// lets the untick stand.
TEST_F(check_list, DisasterRecoveryGuardAsksAndCancelTicksAgain) {
  std::filesystem::create_directories(machine().c + "/dr/windows");
  std::filesystem::create_directories(machine().c + "/dr/program");
  tree_->SetDRFolders("C:\\dr\\windows", "C:\\dr\\program");
  open_data();
  owner_->dr = true;
  const wxTreeItemId dr = tree_->OpenItemByPath("C:\\dr");
  ASSERT_TRUE(dr.IsOk());
  tree_->SelectItem(dr);
  // The program database belongs to every DR selection.
  tree_->ToggleItem(child(tree_->GetRootItem(), "Program Database"), true);
  tree_->ToggleItem(dr, true);
  bool complete = false;
  ASSERT_EQ(selection::IsDRBkp(complete), 1);
  ASSERT_TRUE(complete);
  const wxTreeItemId windows = tree_->OpenItemByPath("C:\\dr\\windows");
  ASSERT_TRUE(windows.IsOk());

  auto untick_answering = [&](const std::string& key, const std::function<void()>& untick) {
    auto answer = std::async(std::launch::async, [key] {
      const std::string title = std::string("^") + dr_warning_title + "$";
      if (!gui_test::find_windows(title).empty()) screenshot("dr_warning", false);
      return gui_test::answer_message_box(title, key);
    });
    untick();
    return answer.get();
  };
  EXPECT_TRUE(untick_answering("Escape", [&] { tree_->ToggleItem(windows, true); }));
  EXPECT_EQ(owner_->dr_events, (std::vector<std::string>{"cleared", "restored"}));
  EXPECT_EQ(table_states().at("C:\\dr\\windows"), 2);
  EXPECT_EQ(tree_->GetCheckState(windows), 2);
  EXPECT_EQ(owner_->changes.back(), "+C:\\dr\\windows");

  owner_->dr_events.clear();
  const long program = list_->FindItemByName("program");
  EXPECT_TRUE(untick_answering("Escape", [&] { list_->ToggleItem(program); }));
  EXPECT_EQ(owner_->dr_events, (std::vector<std::string>{"cleared", "restored, reselect"}));
  EXPECT_EQ(table_states().at("C:\\dr\\program"), 1);  // the owner selects it again

  owner_->dr_events.clear();
  EXPECT_TRUE(untick_answering("Return", [&] { tree_->ToggleItem(windows, true); }));
  EXPECT_EQ(owner_->dr_events, std::vector<std::string>{"cleared"});
  EXPECT_EQ(table_states().at("C:\\dr\\windows"), 1);
  expect_images_follow_the_table("after the DR warning");

  // Without a DR job nothing asks.
  owner_->dr = false;
  owner_->dr_events.clear();
  tree_->ToggleItem(dr, true);
  tree_->ToggleItem(dr, true);
  EXPECT_TRUE(owner_->dr_events.empty());
}

// A shown backup set holding the directory: ticking System State is refused with message 174
// unless the platform says the directory service is stopped for a restore.
TEST_F(check_list, DirectoryGuardRefusesSystemState) {
  tree_->SetPlugins(system_state_plugins());
  open_data();
  const wxTreeItemId system = child(tree_->GetRootItem(), "System State");
  const wxTreeItemId database = child(tree_->GetRootItem(), "Program Database");
  selection_state().set_has_directory = true;
  auto told = std::async(std::launch::async,
                         [] { return gui_test::answer_message_box("^Quorkeeper$", "Return"); });
  tree_->ToggleItem(system, true);
  EXPECT_TRUE(told.get());
  EXPECT_EQ(tree_->GetCheckState(system), 1);
  EXPECT_EQ(table_states().at("System State"), 1);
  tree_->ToggleItem(database, true);  // refused without a word
  EXPECT_EQ(table_states().at("Program Database"), 1);

  reg::key k;
  ASSERT_EQ(reg::key::create(reg::hive::local_machine, fs::platform_settings_key, k), reg::ok);
  ASSERT_EQ(k.set_value(directory_restore_mode_value, reg::value::dword(1)), reg::ok);
  EXPECT_TRUE(directory_restore_mode());
  tree_->ToggleItem(system, true);
  EXPECT_EQ(tree_->GetCheckState(system), 2);
  EXPECT_EQ(table_states().at("System State"), 2);
  k.delete_value(directory_restore_mode_value);
  EXPECT_FALSE(directory_restore_mode());
}

// The right-click road: images and the two path lists only, the same lists in both controls.
TEST_F(check_list, MenusSelectAndDeselectByThePathLists) {
  const std::map<std::string, int> before = table_states();
  tree_->ToggleByMenu(data_, 2);
  EXPECT_EQ(tree_->GetCheckState(data_), 2);
  EXPECT_EQ(owner_->includes, std::vector<std::string>{"C:\\data"});
  for (long i = 0; i < list_->GetItemCount(); ++i) EXPECT_EQ(list_->GetCheckState(i), 2);
  // Deselect a file: the folder shows 3 and the file is excluded, in both controls.
  list_->SetCheckByMenu(list_->FindItemByName("notes.txt"), 1);
  EXPECT_EQ(tree_->GetCheckState(data_), 3);
  EXPECT_EQ(owner_->excludes, std::vector<std::string>{"C:\\data\\notes.txt"});
  EXPECT_EQ(tree_->PathSet().excludes(), list_->PathSet().excludes());
  EXPECT_EQ(tree_->PathSet().includes(), list_->PathSet().includes());
  // Select it again: the exclusion goes.
  list_->SetCheckByMenu(list_->FindItemByName("notes.txt"), 2);
  EXPECT_TRUE(owner_->excludes.empty());
  EXPECT_TRUE(tree_->PathSet().excludes().empty());
  // Deselect the lower-case folder in the tree: its twin stays selected.
  tree_->ToggleByMenu(child(data_, "photos"), 1);
  EXPECT_EQ(tree_->GetCheckState(child(data_, "photos")), 1);
  EXPECT_EQ(tree_->GetCheckState(child(data_, "Photos")), 2);
  EXPECT_EQ(tree_->GetCheckState(data_), 3);
  EXPECT_EQ(owner_->excludes, std::vector<std::string>{"C:\\data\\photos"});
  EXPECT_EQ(table_states(), before);  // nothing was recorded
}

// Rows recorded without their items (from the list, or a loaded job) are tied to the tree's
// items once they sit below a partly selected folder.
TEST_F(check_list, PartialRowsAreTiedToTheirItems) {
  tree_->ToggleItem(data_, true);
  // The list's untick of a folder records it with the item it finds; forget the item.
  list_->ToggleItem(list_->FindItemByName("Photos"));
  int state = 1;
  ASSERT_GE(selection::AddFilesRecord("C:\\data\\Photos", 1, 1, 0, -1, state, 0, 0, 0, 0, 0, 0, 0),
            0);
  const auto handles = [&] {
    std::map<std::string, std::string> out;
    for (const std::string& r : gui_test::table_rows(table_.string(), {"FILE_PTH", "H_TREEITEM"}))
      out[r.substr(0, r.rfind('|'))] = r.substr(r.rfind('|') + 1);
    return out;
  };
  ASSERT_EQ(table_states().at("C:\\data"), 3);
  tree_->RegisterPartialRows();
  EXPECT_EQ(handles().at("C:\\data\\Photos"), id_text(child(data_, "Photos")));
}

// Whether a folder keeps selected content besides one changed child.
TEST_F(check_list, OtherSelectedContent) {
  EXPECT_EQ(tree_->HasOtherSelectedContent(data_), 0);  // nothing selected
  list_->ToggleItem(list_->FindItemByName("Photos"));
  list_->ToggleItem(list_->FindItemByName("photos"));
  EXPECT_EQ(tree_->HasOtherSelectedContent(data_), 1);  // two subfolders
  list_->ToggleItem(list_->FindItemByName("photos"));
  EXPECT_EQ(tree_->HasOtherSelectedContent(data_), 0);  // one, and no file
  list_->ToggleItem(list_->FindItemByName("notes.txt"));
  EXPECT_EQ(tree_->HasOtherSelectedContent(data_), 1);                   // one, and a file
  EXPECT_EQ(tree_->HasOtherSelectedContent(child(data_, "Photos")), 0);  // no children
}

// Restore mode: a catalogue filler gives the tree its items and the list its rows, as the
// catalogue explorer does; toggles go to the restore table.
TEST_F(check_list, RestoreModeFollowsTheRestoreTable) {
  std::vector<std::string> expanded;
  tree_->SetTable(1);
  tree_->SetExpander([&](const wxTreeItemId& item) {
    expanded.push_back(tree_->GetJoinedItemPath(item));
    tree_->AppendCatalogItem(item, "docs", "C:\\docs", true, 1);
  });
  tree_->SetFolderShownHandler([&](const wxTreeItemId& folder) {
    std::vector<check_shell_list::catalog_row> rows;
    if (tree_->GetJoinedItemPath(folder) == "C:") {
      rows.push_back({{"docs", "C:\\docs", true, 0, 0}, "", "File Folder", "", false});
      rows.push_back({{"a.txt", "C:\\a.txt", false, 1, 0}, "1KB", "Text", "", false});
    }
    list_->ShowCatalogRows(folder, rows);
  });
  selection_state().suppress_sel_change = true;
  tree_->DeleteAllItems();
  selection_state().suppress_sel_change = false;
  ASSERT_EQ(selection::ClearTable(1), 1);
  const wxTreeItemId drive = tree_->AppendCatalogItem({}, "C:", "C:", true, 1);
  tree_->RecordItem(drive, 1);
  tree_->SelectItem(drive);
  ASSERT_EQ(list_->GetItemCount(), 2);
  EXPECT_EQ(list_->GetRestoreItemPath(1), "C:\\a.txt");
  list_->ToggleItem(1);
  const auto restore_table =
      std::filesystem::path(machine().root.path()) / "c/state/quorkeeper/RestoreTreeTable.dbf";
  std::map<std::string, int> states;
  for (const std::string& r :
       gui_test::table_rows(restore_table.string(), {"FILE_PTH", "CB_STATE"}))
    states[r.substr(0, r.rfind('|'))] = std::stoi(r.substr(r.rfind('|') + 1));
  EXPECT_EQ(states["C:\\a.txt"], 2);
  EXPECT_EQ(states["C:"], 4);
  EXPECT_EQ(tree_->GetCheckState(drive), 4);
  EXPECT_EQ(list_->GetCheckState(1), 2);
  EXPECT_EQ(owner_->changes.back(), "+C:\\a.txt (restore)");
  // The drive in the tree: cleared with its content, then ticked with it.
  tree_->ToggleItem(drive, true);
  EXPECT_EQ(tree_->GetCheckState(drive), 1);
  EXPECT_EQ(list_->GetCheckState(1), 1);
  tree_->ToggleItem(drive, true);
  EXPECT_EQ(tree_->GetCheckState(drive), 2);
  for (long i = 0; i < list_->GetItemCount(); ++i) EXPECT_EQ(list_->GetCheckState(i), 2);
  // Double-clicking the folder opens it, listed once by the filler.
  list_->OpenItem(0);
  EXPECT_EQ(expanded, std::vector<std::string>{"C:"});
  EXPECT_EQ(tree_->GetItemText(tree_->GetSelection()), "docs");
  tree_->SetTable(0);
  selection_state().suppress_sel_change = true;
  tree_->DeleteAllItems();
  selection_state().suppress_sel_change = false;
}

}  // namespace
}  // namespace qr::desktop
