// Index lines: their format, escaping, reading back and the catalogue feed of an import.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/bundle/index_escape.h"
#include "engine/item/file_index_text.h"
#include "engine/scan/catalog_import.h"
#include "engine/scan/index_lines.h"

namespace qr::engine {
namespace {

// Writes index lines, reads them back and feeds them to catalog_index_line, checking the exact
// text, the values read and the rows recorded. The CatalogFeed tests share one job whose two
// callbacks append rows to vectors, so a test feeds a line and then looks at the vectors and the
// job's counts. The feed remembers between calls which folders it has recorded under the current
// record id, so the order of the lines within a test matters.
TEST(IndexLines, FolderAndDriveLinesKeepTheirFixedLayout) {
  // The time goes in as text, and 16, 4096, 1 and 0 land in fattr, doffset, seq and nonselect. The
  // icon is not passed in: folder_line writes 1, drive_line 0.
  EXPECT_EQ(folder_line("Data", "C:\\Data", "999", 16, 4096, 1, 0),
            "<folder name=\"Data\" path=\"C:\\Data\" fsize=\"0\" ftime=\"999\" fattr=\"16\" "
            "doffset=\"4096\" icon=\"1\" seq=\"1\" nonselect=\"0\" filetype=\"0\">");
  EXPECT_EQ(drive_line("C:", "C:", 0, 12, 1, 1),
            "<harddrive name=\"C:\" path=\"C:\" fsize=\"0\" ftime=\"0\" fattr=\"0\" doffset=\"12\" "
            "icon=\"0\" seq=\"1\" nonselect=\"1\" filetype=\"0\">");
  EXPECT_EQ(machine_line("host", "ann"), "<node icon=\"machine\" name=\"host\" user=\"ann\">");
  EXPECT_EQ(size_and_time_text(0, 999), "<file size=\"0\" time=\"999\"> </file>");
}

TEST(IndexLines, QuotesAndAmpersandsSurviveAWriteAndARead) {
  const std::string name = "say \"hi\" & \"bye\".txt";
  const std::string line = folder_line(name, "C:\\" + name, "5", 32, 7, 2, 0);
  // A bare quote inside a value would end it early and shift the values after it.
  EXPECT_EQ(line.find("\"hi\""), std::string::npos) << line;
  index_entry e;
  ASSERT_TRUE(read_index_line(line, e));
  EXPECT_EQ(e.kind, index_kind::folder);
  EXPECT_EQ(e.name, name);
  EXPECT_EQ(e.path, "C:\\" + name);
  EXPECT_EQ(e.ftime, 5u);
  EXPECT_EQ(e.fattr, 32);
  EXPECT_EQ(e.doffset, 7u);
  EXPECT_EQ(e.seq, 2);
  // Text that already looks escaped must come back unchanged, so its ampersand has to be escaped
  // too; otherwise the entity would shrink to a lone ampersand.
  EXPECT_EQ(bundle::index_unescape(bundle::index_escape("&amp; \"")), "&amp; \"");
}

TEST(IndexLines, LinesOfEveryKindReadByPosition) {
  struct line_case {
    const char* line;
    index_kind kind;
    const char* name;
    int64_t fsize;
    int icon;
    int filetype;
  };
  const line_case cases[] = {
      // Written before values were escaped: read as before.
      {"<file name=\"a.txt\" path=\"C:\\Data\\a.txt\" fsize=\"5000000000\" ftime=\"77\" "
       "fattr=\"32\" doffset=\"9\" icon=\"-1\" seq=\"1\" nonselect=\"0\" filetype=\"0\">",
       index_kind::file, "a.txt", 5000000000LL, -1, 0},
      {"<plugin name=\"sysstate://System State\" path=\"sysstate://System State\" fsize=\"0\" "
       "ftime=\"0\" fattr=\"0\" doffset=\"0\" icon=\"3\" seq=\"1\" nonselect=\"0\" filetype=\"1\">",
       index_kind::plugin_root, "System State", 0, 3, 1},
      {"<object name=\"hive\" path=\"x\" fsize=\"12\" ftime=\"0\" fattr=\"0\" doffset=\"0\" "
       "icon=\"2\" seq=\"1\" nonselect=\"0\" filetype=\"6\">",
       index_kind::plugin_object, "hive", 12, 2, 6},
      // An empty value is a value: the later ones do not shift.
      {"<file name=\"\" path=\"C:\\x\" fsize=\"3\" ftime=\"1\" fattr=\"0\" doffset=\"0\" "
       "icon=\"-1\" seq=\"1\" nonselect=\"0\" filetype=\"0\">",
       index_kind::file, "", 3, -1, 0},
      // Cut short: the missing values are empty.
      {"<file name=\"cut\" path=\"C:\\cut\" fsize=\"4", index_kind::file, "cut", 0, 0, 0},
  };
  for (const line_case& c : cases) {
    SCOPED_TRACE(c.line);
    // A new entry for each line keeps the cut row from showing values left by the row before it,
    // such as icon -1.
    index_entry e;
    ASSERT_TRUE(read_index_line(c.line, e));
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(e.fsize, c.fsize);
    EXPECT_EQ(e.icon, c.icon);
    EXPECT_EQ(e.filetype, c.filetype);
  }
  index_entry e;
  // Tags that only give the index its structure, and an empty line, name no item, so the reader
  // answers false.
  for (const char* structure : {"</folder>", "<data>", "<path>", "<inclusions>", ""})
    EXPECT_FALSE(read_index_line(structure, e)) << structure;
}

class CatalogFeed : public ::testing::Test {
 protected:
  void SetUp() override {
    // The operation text decides whether the feed records: "rebuild" does, "backup" does not.
    params_.operation_text = unistr("rebuild");
    // The job holds a pointer, so a test that changes params_ later changes what the job sees.
    job_.params = &params_;
    job_.catalog_record_id = "0a0b0c0d";
    job_.add_file_record = [this](const catalog_file_row& r) { files_.push_back(r); };
    job_.add_dir_record = [this](const catalog_dir_row& r) { dirs_.push_back(r); };
  }
  job_params params_;
  item_job job_;
  std::vector<catalog_file_row> files_;
  std::vector<catalog_dir_row> dirs_;
};

TEST_F(CatalogFeed, AnImportRecordsFoldersAndCountsFiles) {
  EXPECT_EQ(catalog_index_line(job_, folder_line("Data", "C:\\Data", "999", 16, 40, 1, 0)),
            "C:\\Data");
  catalog_index_line(job_, "</folder>");
  catalog_index_line(job_, "<data>");
  ASSERT_EQ(dirs_.size(), 1u);
  EXPECT_EQ(dirs_[0].name, "Data");
  EXPECT_EQ(dirs_[0].time_text, "999");
  EXPECT_EQ(dirs_[0].record_id, "0a0b0c0d");
  EXPECT_EQ(dirs_[0].offset, 40u);
  EXPECT_EQ(job_.count().files_finished, 0);

  catalog_index_line(job_,
                     "<file name=\"a\" path=\"C:\\Data\\a\" fsize=\"300\" ftime=\"8\" fattr=\"32\" "
                     "doffset=\"50\" icon=\"-1\" seq=\"2\" nonselect=\"0\" filetype=\"0\">");
  ASSERT_EQ(files_.size(), 1u);
  EXPECT_EQ(files_[0].size_and_time, "<file size=\"300\" time=\"8\"> </file>");
  EXPECT_EQ(files_[0].sequence, 2u);
  EXPECT_EQ(job_.count().files_finished, 1);
  // The 300 comes from the line's fsize; no file of that size exists here.
  EXPECT_EQ(job_.count().bytes_finished, 300);
}

// Another writer's index may name files without their drive and folders: the catalogue keeps
// a file only under its folder, so those are recorded first, once each and for each set.
TEST_F(CatalogFeed, FoldersTheIndexDoesNotNameAreRecordedBeforeTheirFiles) {
  // The name is what follows the last backslash: D:\src\sub\a.txt gives a.txt. The lines carry seq
  // 3, which the folders recorded for them must take over.
  const auto file_line = [](const std::string& path) {
    return "<file name=\"" + path.substr(path.rfind('\\') + 1) + "\" path=\"" + path +
           "\" fsize=\"5\" ftime=\"8\" fattr=\"32\" doffset=\"0\" icon=\"-1\" seq=\"3\" "
           "nonselect=\"0\" filetype=\"0\">";
  };
  // This one line brings D:, D:\src and D:\src\sub, outermost first; the two after it find their
  // folders recorded and add only files.
  catalog_index_line(job_, file_line("D:\\src\\sub\\a.txt"));
  catalog_index_line(job_, file_line("D:\\src\\sub\\b.txt"));
  catalog_index_line(job_, file_line("D:\\src\\c.txt"));
  ASSERT_EQ(dirs_.size(), 3u);
  const struct {
    const char* name;
    const char* path;
    int icon;
  } folders[] = {{"D:", "D:", icon_drive}, {"src", "D:\\src", icon_folder}, {"sub", "D:\\src\\sub", icon_folder}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(dirs_[i].name, folders[i].name);
    EXPECT_EQ(dirs_[i].path, folders[i].path);
    EXPECT_EQ(dirs_[i].icon, folders[i].icon);
    EXPECT_EQ(dirs_[i].record_id, "0a0b0c0d");
    EXPECT_EQ(dirs_[i].sequence, 3);
  }
  EXPECT_EQ(files_.size(), 3u);
  EXPECT_EQ(job_.count().files_finished, 3);

  // A folder the index names is not recorded a second time.
  dirs_.clear();
  // Clearing dirs_ empties the test's list, not the feed's memory: D: is still known, so docs
  // gives the only row.
  catalog_index_line(job_, folder_line("docs", "D:\\docs", "999", 16, 0, 1, 0));
  catalog_index_line(job_, file_line("D:\\docs\\d.txt"));
  EXPECT_EQ(dirs_.size(), 1u);

  // The next set of a tape is recorded under its own id, with its own folders.
  dirs_.clear();
  job_.catalog_record_id = "0a0b0c0e";
  // D: and D:\src were recorded under the old id, yet both come again, which makes the two rows.
  catalog_index_line(job_, file_line("D:\\src\\c.txt"));
  EXPECT_EQ(dirs_.size(), 2u);
}

TEST_F(CatalogFeed, OtherJobsRecordNothingThroughTheFeed) {
  params_.operation_text = unistr("backup");
  EXPECT_EQ(catalog_index_line(job_, folder_line("Data", "C:\\Data", "999", 16, 40, 1, 0)), "");
  EXPECT_TRUE(dirs_.empty());
}

}  // namespace
}  // namespace qr::engine
