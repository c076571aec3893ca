// The catalogue explorer on a set made by qrjob: the tree's roots and the list's rows are the
// catalogue's file index, sizes and dates read as the list shows them, users' profiles are
// hidden from members only, and the rows it records in the restore table read back through
// dbfread.

#include "desktop/restore/catalog_explorer.h"

#include <filesystem>

#include "desktop/app/time_text.h"
#include "desktop/restore/restore_texts.h"
#include "desktop/restore/tests/restore_fixture.h"
#include "foundation/job_key.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/user_state_folder.h"

namespace qr::desktop::testing {
namespace {

std::vector<std::string> names_of(const std::vector<explorer_item>& items) {
  std::vector<std::string> names;
  for (const explorer_item& e : items) names.push_back(e.name);
  return names;
}

std::vector<std::string> names_of(const std::vector<explorer_row>& rows) {
  std::vector<std::string> names;
  for (const explorer_row& r : rows) names.push_back(r.item.name);
  return names;
}

const explorer_row* row_named(const std::vector<explorer_row>& rows, const std::string& name) {
  for (const explorer_row& r : rows)
    if (r.item.name == name) return &r;
  return nullptr;
}

class CatalogExplorer : public restore_set_fixture {
 protected:
  // Opens the set in an explorer for a member or an administrator whose profiles folder is
  // the source's "sub".
  catalog_explorer open(bool administrator) {
    catalog_explorer e(profile_visibility{administrator, "D:\\src\\sub"});
    EXPECT_EQ(e.open_set(uint32_t(std::stoul(set_key_, nullptr, 16)), data_folder_), 0);
    EXPECT_EQ(e.key(), set_key_);
    return e;
  }
};

TEST_F(CatalogExplorer, TheTreeAndTheListAreTheSetsFileIndex) {
  catalog_explorer e = open(true);
  const std::vector<explorer_item> top = e.top_level_folders();
  ASSERT_FALSE(top.empty());
  EXPECT_EQ(top[0].path, "D:");
  EXPECT_TRUE(top[0].top_level);
  EXPECT_EQ(names_of(e.subfolders("D:")), (std::vector<std::string>{"src"}));
  EXPECT_EQ(names_of(e.subfolders("D:\\src")), (std::vector<std::string>{"sub", "subway"}));

  const std::vector<explorer_row> rows = e.folder_rows("D:\\src", 1, {});
  // Folders first, then the files, each by name.
  // The odd name is catalogued in its Windows form.
  const std::string odd = fs::to_utf8(fs::windows_name(odd_name));
  EXPECT_EQ(names_of(rows), (std::vector<std::string>{"sub", "subway", "empty.bin", "kilo.bin",
                                                       "one.bin", odd}));
  for (const auto& [name, size] : {std::pair{"empty.bin", "0KB"}, std::pair{"one.bin", "1KB"},
                                   std::pair{"kilo.bin", "2KB"}, std::pair{"sub", "0KB"}}) {
    const explorer_row* r = row_named(rows, name);
    ASSERT_NE(r, nullptr) << name;
    EXPECT_EQ(r->size_text, size) << name;
    EXPECT_EQ(r->state, 1);
    EXPECT_EQ(r->value, r->item.folder ? list_folder_value : list_file_value);
    // The date as every list shows one.
    EXPECT_FALSE(r->date_text.empty()) << name;
    EXPECT_EQ(r->date_text, FormatTimeText(std::time_t(r->item.time)));
  }
  const std::string source = read(root_->path() + "/src/one.bin");
  EXPECT_EQ(source, "1");
  EXPECT_EQ(row_named(rows, "sub")->type_text, "File Folder");

  // A ticked folder's rows show ticked; a partly ticked one asks each row's item.
  for (const explorer_row& r : e.folder_rows("D:\\src", 2, {})) EXPECT_EQ(r.state, 2);
  for (const explorer_row& r :
       e.folder_rows("D:\\src", 3, [](const std::string& p) { return p.ends_with("one.bin") ? 4 : 0; }))
    EXPECT_EQ(r.state, r.item.name == "one.bin" ? 4 : 1) << r.item.name;
}

TEST_F(CatalogExplorer, ProfilesAreHiddenFromMembersOnly) {
  catalog_explorer member = open(false);
  // The profiles folder shows in its folder, its neighbour "subway" is no profile.
  EXPECT_EQ(names_of(member.subfolders("D:\\src")), (std::vector<std::string>{"sub", "subway"}));
  EXPECT_TRUE(member.folder_rows("D:\\src\\sub", 1, {}).empty());
  EXPECT_TRUE(member.subfolders("D:\\SRC\\Sub").empty());
  EXPECT_EQ(names_of(member.folder_rows("D:\\src\\subway", 1, {})),
            (std::vector<std::string>{"train.txt"}));

  catalog_explorer administrator = open(true);
  EXPECT_EQ(names_of(administrator.folder_rows("D:\\src\\sub", 1, {})),
            (std::vector<std::string>{"inner.txt"}));
}

// A listing that fails once the index was opened is told apart from a set whose index cannot
// be opened (52 "Unable to open file"): the owner shows 32 "Unknown error while opening file".
TEST_F(CatalogExplorer, AListingThatFailsAfterTheOpenIsAnUnknownError) {
  catalog_explorer e = open(true);
  ASSERT_FALSE(e.top_level_folders().empty());
  EXPECT_TRUE(e.subfolders("D:\\no such folder").empty()) << "nothing to list is no failure";
  EXPECT_EQ(e.take_listing_failure(), 0);

  CloseVersionTables();
  EXPECT_TRUE(e.top_level_folders().empty());
  EXPECT_TRUE(e.top_level_rows().empty());
  EXPECT_LT(e.take_listing_failure(), 0);
  EXPECT_EQ(e.take_listing_failure(), 0) << "taken once";

  EXPECT_EQ(set_open_failure_text(set_open_result::unknown_error),
            "Unknown error while opening file");
  EXPECT_EQ(set_open_failure_text(set_open_result::unable_to_open), "Unable to open file");
}

TEST(HiddenProfiles, WholeStepsIgnoringCase) {
  const profile_visibility member = profile_visibility_for("C:\\home\\ann", false);
  EXPECT_EQ(member.profiles_folder, "C:\\home");
  for (const auto& [path, hidden] :
       {std::pair{"C:\\home", true}, std::pair{"c:\\HOME\\bob", true},
        std::pair{"C:\\home\\ann\\x", true}, std::pair{"C:\\home2", false},
        std::pair{"C:\\homework\\a", false}, std::pair{"C:", false}, std::pair{"D:\\home", false}})
    EXPECT_EQ(member.hides(path), hidden) << path;
  EXPECT_FALSE(profile_visibility_for("C:\\home\\ann", true).hides("C:\\home\\ann"));
  // A personal folder right below its drive leaves no folder of profiles to hide.
  EXPECT_FALSE(profile_visibility_for("C:\\ann", false).hides("C:\\ann"));
}

TEST(ExplorerTexts, SizesAsTheListShowsThem) {
  for (const auto& [bytes, text] :
       {std::pair{uint64_t(0), "0KB"}, std::pair{uint64_t(1), "1KB"},
        std::pair{uint64_t(1024), "2KB"}, std::pair{uint64_t(1023), "1KB"},
        std::pair{uint64_t(5) << 32, "20,971,521KB"}})
    EXPECT_EQ(explorer_size_text(bytes, false), text) << bytes;
  EXPECT_EQ(explorer_size_text(4096, true), "0KB");
  EXPECT_EQ(job_key_of(0x1a2b), "00001a2b");
}

TEST_F(CatalogExplorer, RecordedRowsReadBackThroughDbfread) {
  catalog_explorer e = open(true);
  uint32_t id = 100;
  for (const explorer_item& item : e.top_level_folders())
    if (item.top_level) e.record_top_level(item, ++id, item.not_selectable ? 5 : 1);
  e.record_tree_item("D:\\src", ++id);
  std::filesystem::path state;
  ASSERT_TRUE(fs::user_state_folder(state));
  std::string out;
  ASSERT_EQ(run_command("/usr/bin/python3 -c " +
                            shell_quoted("import dbfread,sys\n"
                                   "for r in dbfread.DBF(sys.argv[1]):\n"
                                   "  print(r['FILE_PTH'].strip(), r['H_TREEITEM'], r['CB_STATE'])\n") +
                            " " + shell_quoted((state / "RestoreTreeTable.dbf").string()) + " 2>&1",
                        out),
            0)
      << out;
  EXPECT_NE(out.find("D: 101 1"), std::string::npos) << out;
  ASSERT_EQ(run_command("/usr/bin/python3 -c " +
                            shell_quoted("import dbfread,sys\n"
                                   "for r in dbfread.DBF(sys.argv[1]):\n"
                                   "  print(r['FILE_PTH'].strip())\n") +
                            " " + shell_quoted((state / "RSTTEMP.DBF").string()) + " 2>&1",
                        out),
            0)
      << out;
  EXPECT_NE(out.find("D:\\src"), std::string::npos) << out;
}

}  // namespace
}  // namespace qr::desktop::testing
