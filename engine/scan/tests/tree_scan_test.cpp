// The tree scan over a prepared drive: deep nesting, many files, empty folders, symbolic
// links (one making a cycle), names with quotes and non-ASCII text. The index lines, the
// catalogue rows and an import that rebuilds those rows from the set.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/scan/index_lines.h"
#include "engine/scan/internal_bundles.h"
#include "engine/scan/share_root.h"
#include "engine/scan/tests/scan_fixture.h"

namespace qr::engine::testing {
namespace {

namespace fsys = std::filesystem;

constexpr int deep_levels = 24;
constexpr int many_files = 150;

void write(const std::string& path, const std::string& text) {
  fsys::create_directories(fsys::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class TreeScanTest : public ScanTest {
 protected:
  void prepare_tree() {
    const std::string data = c_host() + "/Data";
    write(data + "/a.txt", "alpha");
    write(data + "/tom & \"jerry\".txt", "quoted");
    write(data + "/Gr\xC3\xBC\xC3\x9F" "e.txt", "umlauts");
    std::string deep = data + "/deep";
    for (int i = 0; i < deep_levels; ++i) deep += "/d" + std::to_string(i);
    write(deep + "/bottom.txt", "bottom");
    for (int i = 0; i < many_files; ++i) write(data + "/many/f" + std::to_string(i), "x");
    fsys::create_directories(data + "/empty");
    fsys::create_directories(data + "/\xE6\x97\xA5\xE6\x9C\xAC");
    fsys::create_symlink(data, data + "/loop");  // a cycle, were it followed
    fsys::create_symlink(data + "/a.txt", data + "/a-link");
    write(c_host() + "/Other/o.txt", "other");
    params_.inclusions = {"C:\\Data"};
    write_script("<C_ checked=\"1\">C:</C_>", "");
  }
  std::vector<std::string> lines_starting(const std::string& head) const {
    std::vector<std::string> out;
    for (const std::string& l : lines_)
      if (l.rfind(head, 0) == 0) out.push_back(l);
    return out;
  }
  // An import of the set gives the rows the backup recorded, in any order.
  void expect_import_rebuilds_the_rows() {
    import_set();
    std::vector<row_text> recorded = backup_rows_, rebuilt = import_rows_;
    std::sort(recorded.begin(), recorded.end());
    std::sort(rebuilt.begin(), rebuilt.end());
    EXPECT_EQ(rebuilt, recorded);
  }
  index_entry entry_named(const std::string& name) const {
    index_entry e;
    for (const std::string& l : lines_)
      if (read_index_line(l, e) && e.name == name) return e;
    return {};
  }
};

TEST_F(TreeScanTest, APreparedTreeGivesItsIndexLinesAndRows) {
  prepare_tree();
  backup();
  ASSERT_GE(lines_.size(), 8u);
  EXPECT_EQ(lines_[0], "<inclusions>");
  EXPECT_EQ(lines_[1], "<path>");
  EXPECT_EQ(lines_[2].rfind("<node icon=\"machine\" name=\"", 0), 0u) << lines_[2];
  index_entry drive, ancestor;
  ASSERT_TRUE(read_index_line(lines_[3], drive));
  EXPECT_EQ(drive.kind, index_kind::drive);
  EXPECT_EQ(drive.path, "C:");
  EXPECT_EQ(drive.nonselect, 1) << "C: itself is not an inclusion";
  ASSERT_TRUE(read_index_line(lines_[4], ancestor));
  EXPECT_EQ(ancestor.path, "C:\\Data");
  EXPECT_EQ(ancestor.nonselect, 0);
  const std::vector<std::string> tail(lines_.end() - 4, lines_.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"</folder>", "</harddrive>", "</path>", "</inclusions>"}));

  // Every file is there once, the other folder of C: is not.
  EXPECT_EQ(lines_starting("<file name=\"f").size(), size_t(many_files));
  // '"' is no Windows name character: the drive map shows it as U+F022; "&" goes in as it is.
  const std::string quoted = "tom & \xEF\x80\xA2jerry\xEF\x80\xA2.txt";
  EXPECT_EQ(entry_named(quoted).path, "C:\\Data\\" + quoted);
  EXPECT_EQ(lines_starting("<file name=\"tom & ").size(), 1u);
  EXPECT_EQ(entry_named("Gr\xC3\xBC\xC3\x9F" "e.txt").fsize, 7);
  EXPECT_EQ(entry_named("bottom.txt").kind, index_kind::file);
  EXPECT_EQ(entry_named("o.txt").kind, index_kind::none);
  EXPECT_EQ(entry_named("empty").kind, index_kind::folder);
  EXPECT_EQ(entry_named("\xE6\x97\xA5\xE6\x9C\xAC").kind, index_kind::folder);
  // Links are stored as links (their target text the body), never entered nor read through.
  for (const std::string link : {"loop", "a-link"}) {
    const index_entry e = entry_named(link);
    EXPECT_EQ(e.kind, index_kind::file) << link;
    EXPECT_NE(e.fattr & 0x400, 0) << link;
    EXPECT_EQ(size_t(e.fsize), fsys::read_symlink(c_host() + "/Data/" + link).string().size());
  }
  EXPECT_EQ(lines_starting("<file name=\"a.txt\"").size(), 1u);

  // Folders open and close in pairs; in each folder files come before subfolders.
  int depth = 0, deepest = 0;
  for (const std::string& l : lines_) {
    if (l.rfind("<folder ", 0) == 0) deepest = std::max(deepest, ++depth);
    if (l == "</folder>") --depth;
    ASSERT_GE(depth, 0);
  }
  EXPECT_EQ(depth, 0);
  EXPECT_EQ(deepest, deep_levels + 2);
  const auto at = [&](const std::string& head) {
    return std::find_if(lines_.begin(), lines_.end(),
                        [&](const std::string& l) { return l.rfind(head, 0) == 0; }) -
           lines_.begin();
  };
  EXPECT_LT(at("<file name=\"a.txt\""), at("<folder name=\"deep\""));

  // Rows: the drive, every folder and every file stored.
  const size_t files = lines_starting("<file ").size();
  const size_t folders = lines_starting("<folder ").size();
  EXPECT_EQ(backup_rows_.size(), 1 + folders + files);
}

TEST_F(TreeScanTest, AnImportRebuildsTheRowsTheBackupRecorded) {
  prepare_tree();
  backup();
  expect_import_rebuilds_the_rows();
}

TEST_F(TreeScanTest, AFileInclusionStoresOnlyThatFile) {
  prepare_tree();
  params_.inclusions = {"C:\\Data\\a.txt"};
  backup();
  EXPECT_EQ(lines_starting("<file ").size(), 1u);
  EXPECT_EQ(lines_starting("<folder ").size(), 1u) << "the ancestor Data";
  EXPECT_EQ(std::count(lines_.begin(), lines_.end(), std::string("</folder>")), 1);
}

TEST_F(TreeScanTest, DrivesShareOneLineAndMissingPathsAreReported) {
  prepare_tree();
  params_.inclusions = {"C:\\Data\\empty", "C:\\Missing"};
  backup();
  EXPECT_EQ(lines_starting("<harddrive ").size(), 1u);
  EXPECT_EQ(std::count(lines_.begin(), lines_.end(), std::string("</harddrive>")), 1);
  EXPECT_TRUE(saw_message("Path does not exist: C:\\Missing"));
}

// A file whose path is longer than a set's item can hold is left out with an error that names
// all of its path, however long: the user must be able to tell which file it was.
TEST_F(TreeScanTest, APathTooLongForTheSetIsNamedWholeInItsError) {
  std::string folder = "Data";
  while (c_host().size() + folder.size() < 3900) folder += "/" + std::string(200, 'd');
  fsys::create_directories(c_host() + "/" + folder);
  const std::string name = std::string(240, 'n') + ".txt";
  // Beyond the host's limit as a whole path: made below its folder.
  const int dir = ::open((c_host() + "/" + folder).c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  const int file = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  ::close(file);
  ::close(dir);
  params_.inclusions = {"C:\\Data"};
  write_script("<C_ checked=\"1\">C:</C_>", "");
  backup();
  std::string path = "C:\\" + folder + "\\" + name;
  std::replace(path.begin(), path.end(), '/', '\\');
  ASSERT_GT(path.size(), sizeof bundle::BUNDLE_TRANSPORT_S{}.path);
  EXPECT_TRUE(saw_message("), left out: " + path + "\n")) << path.size();
}

TEST_F(TreeScanTest, AShareInclusionIsCataloguedUnderItsShare) {
  prepare_tree();
  params_.inclusions = {"\\\\nas\\home\\docs", "\\\\fileserver\\pub\\a\\b"};
  backup();
  // The index lines keep each whole inclusion, one drive line each.
  const std::vector<std::string> drives = lines_starting("<harddrive ");
  ASSERT_EQ(drives.size(), 2u);
  index_entry first;
  ASSERT_TRUE(read_index_line(drives[0], first));
  EXPECT_EQ(first.path, "\\\\nas\\home\\docs");
  const auto has_row = [&](const std::vector<row_text>& rows, const std::string& head) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const row_text& r) { return r.rfind(head, 0) == 0; });
  };
  for (const std::string share : {"\\\\nas\\home", "\\\\fileserver\\pub"})
    EXPECT_TRUE(has_row(backup_rows_, "dir|" + share + "|" + share + "|")) << share;
  EXPECT_FALSE(has_row(backup_rows_, "dir|\\\\nas\\home\\docs|"));
  expect_import_rebuilds_the_rows();
}

TEST(ShareRoot, CutsAUncPathAfterItsShare) {
  const struct {
    const char* path;
    const char* root;
  } cases[] = {
      {"\\\\server\\share\\dir\\x", "\\\\server\\share"},
      {"\\\\ab\\share\\dir\\x", "\\\\ab\\share"},  // a short server name too
      {"\\\\server\\share", "\\\\server\\share"},
      {"\\\\server", "\\\\server"},
      {"C:\\Data", "C:\\Data"},
  };
  for (const auto& c : cases) EXPECT_EQ(unc_share_root(c.path), c.root) << c.path;
}

TEST_F(TreeScanTest, AFolderOfTheExclusionsTreeIsNeitherStoredNorEntered) {
  prepare_tree();
  write_script("<C_ checked=\"1\">C:</C_>",
               "<n>C:<n>Data<n checked=\"1\">many</n></n></n>");
  backup();
  EXPECT_TRUE(saw_message("Excluding dir: C:\\Data\\many"));
  EXPECT_TRUE(lines_starting("<file name=\"f").empty());
}

TEST_F(TreeScanTest, PluginItemsGoToTheDispatchBetweenAbstractionLines) {
  prepare_tree();
  params_.inclusions.clear();
  write_script("<C_>C:</C_>", "", "<item pkg=\"retry://C:\\later\"/>");
  backup();
  const std::vector<std::string> expected = {"<inclusions>", "</inclusions>", "<abstraction>",
                                             "</abstraction>"};
  EXPECT_EQ(lines_, expected);
  EXPECT_TRUE(saw_message("Need to retry: retry://C:\\later"));
}

TEST(BundleHelpers, TagsAndSchemes) {
  EXPECT_EQ(bundle_tag("I="), 0x3D49);
  EXPECT_EQ(bundle_tag("I"), 0x5F49);
  EXPECT_EQ(bundle_tag(""), 0x5F5F);
  EXPECT_EQ(item_scheme("$dir$dirent://C:\\Data"), "dirent://");
  EXPECT_EQ(item_scheme("dirent://C:\\Data"), "dirent://");
  EXPECT_EQ(item_scheme("C:\\Data"), "");
}

TEST(BundleHelpers, TheSparseBundleRefusesBackupAndRestoreItems) {
  auto t = std::make_unique<bundle::BUNDLE_TRANSPORT_S>();
  *t = {};
  bundle::set_field(t->path, "file://C:\\a");
  for (int32_t op : {int32_t('B'), int32_t('R'), int32_t('I')}) {
    t->op = op;
    EXPECT_EQ(sparse_file_bundle(t.get()), 1);
    EXPECT_EQ(dir_bundle(t.get()), 1);
  }
  t->op = 'I';
  EXPECT_EQ(raw_file_bundle(t.get()), 1);
  EXPECT_EQ(retry_bundle(t.get()), 1);
  EXPECT_EQ(tree_bundle(t.get()), 1);
}

}  // namespace
}  // namespace qr::engine::testing
