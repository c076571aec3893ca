/*
 * Tests the excluded-files list: how entries become rows, which rows can be removed, how typed
 * filters are stored, and where the known extensions come from. An entry is one string, pattern
 * and type joined by an underscore, and placeholder rows stand in front of the entries, so row
 * numbers and entry numbers differ. The Registered cases fill a test registry or a small MIME
 * folder, read the extensions back and finally save a list and load it again.
 */
#include "desktop/options/filter_entries.h"

#include <gtest/gtest.h>

#include "desktop/app/options_registry.h"
#include "desktop/app/registry_key.h"
#include "desktop/app/tests/desktop_fixture.h"
#include "platform/registry/reg_key.h"
#include <algorithm>

namespace qr::desktop::options {
namespace {

std::vector<std::string> texts(const std::vector<filter_row>& rows) {
  std::vector<std::string> out;
  for (const filter_row& r : rows) out.push_back(r.pattern + "|" + r.type);
  return out;
}

TEST(FilterRows, PlaceholdersFollowTheDefaultBoxes) {
  const std::vector<std::string> none;
  EXPECT_EQ(texts(filter_rows(none, false, false)),
            (std::vector<std::string>{"No excluded files|"}));
  EXPECT_EQ(texts(filter_rows(none, true, true)),
            (std::vector<std::string>{std::string(default_inclusion_row) + "|",
                                      std::string(default_exclusion_row) + "|"}));
  EXPECT_FALSE(can_remove_filters(none));
  // The split is at the last underscore: ".txt_Text_File" gives the pattern ".txt_Text" and the
  // type "File".
  const std::vector<std::string> entries{"*.tmp_User Defined Filter", ".txt_Text_File"};
  EXPECT_EQ(texts(filter_rows(entries, true, false)),
            (std::vector<std::string>{std::string(default_exclusion_row) + "|",
                                      "*.tmp|User Defined Filter", ".txt_Text|File"}));
}

TEST(FilterRows, RemoveTakesOnlyTheEntriesOfSelectedRows) {
  std::vector<std::string> entries{"a_x", "b_y", "a_x"};  // the same entry twice stays twice
  // The exclusion placeholder takes row 0, so the entries are rows 1 to 3, and selecting rows 0
  // and 2 removes only "b_y".
  const std::vector<filter_row> rows = filter_rows(entries, true, false);
  EXPECT_FALSE(remove_asks(rows, {0}));      // only the exclusion placeholder
  EXPECT_FALSE(remove_asks(rows, {}));
  EXPECT_TRUE(remove_asks(rows, {0, 2}));
  remove_filter_rows(entries, rows, {0, 2});
  EXPECT_EQ(entries, (std::vector<std::string>{"a_x", "a_x"}));
  // Now row 0 is the inclusion placeholder. Selecting it stops the question although row 1 is a
  // real entry, whereas the exclusion placeholder above was merely passed over.
  const std::vector<filter_row> with_inclusion = filter_rows(entries, false, true);
  EXPECT_FALSE(remove_asks(with_inclusion, {0, 1}));
}

TEST(FilterRows, ManyRowsAreRemovedAtOnce) {
  std::vector<std::string> entries;
  for (int i = 0; i < 2000; ++i) entries.push_back("*." + std::to_string(i) + "_x");
  const std::vector<filter_row> rows = filter_rows(entries, false, false);
  std::vector<int> selected;
  // Rows 0 to 1998 are selected and refer to the list as it was before the removal. Code that
  // erased one by one without allowing for the shift would leave the wrong entries.
  for (int i = 0; i < 1999; ++i) selected.push_back(i);
  remove_filter_rows(entries, rows, selected);
  EXPECT_EQ(entries, (std::vector<std::string>{"*.1999_x"}));
}

// Blank fields are skipped and leave no entry behind, so four fields give two.
TEST(TypedFilters, BecomeUserDefinedEntries) {
  EXPECT_EQ(typed_filter_entries({"*.bak", "", "~$*", ""}),
            (std::vector<std::string>{"*.bak_User Defined Filter", "~$*_User Defined Filter"}));
}

class Registered : public DesktopFixture {};

TEST_F(Registered, ClassesRootGivesTheExtensionsWithTheirDescriptions) {
  using reg::value;
  reg::key k;
  // The default value of an extension names its class key, and the default value of that key is
  // the description, so .txt leads through txtfile to "Text Document".
  ASSERT_EQ(reg::key::create(reg::hive::classes_root, u".txt", k), reg::ok);
  k.set_value(u"", value::text(u"txtfile"));
  ASSERT_EQ(reg::key::create(reg::hive::classes_root, u"txtfile", k), reg::ok);
  k.set_value(u"", value::text(u"Text Document"));
  // Without a class the description is made from the extension in capitals, "DOC File".
  ASSERT_EQ(reg::key::create(reg::hive::classes_root, u".doc", k), reg::ok);  // no values
  ASSERT_EQ(reg::key::create(reg::hive::classes_root, u".log", k), reg::ok);
  k.set_value(u"", value::text(u"logfile"));
  ASSERT_EQ(reg::key::create(reg::hive::classes_root, u"logfile", k), reg::ok);
  // The class exists but its description is empty; the made-up text then keeps the dot, ".LOG
  // File".
  k.set_value(u"", value::text(u""));
  // A key without a leading dot is no extension and must not be listed.
  ASSERT_EQ(reg::key::create(reg::hive::classes_root, u"other", k), reg::ok);

  std::vector<std::string> got;
  // The MIME folder does not exist, so what is found can only come from the registry.
  for (const registered_extension& e : registered_extensions("/nonexistent"))
    got.push_back(e.entry());
  // Sorted because the order in which the keys are listed is not under test.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{".doc_DOC File", ".log_.LOG File",
                                           ".txt_Text Document"}));
}

TEST_F(Registered, WithoutClassesSharedMimeInfoGivesThem) {
  const std::string mime = root_.make("mime");
  root_.make("mime/text");
  // Each line is weight, type and pattern. The comment line and README*, which is no *.ext
  // pattern, give nothing, and .zz has no XML file, so its description becomes "ZZ File".
  write(mime + "/globs2",
        "# comment\n50:text/plain:*.txt\n50:text/x-readme:README*\n40:text/plain:*.asc\n"
        "50:application/x-none:*.zz\n");
  // The second comment carries a language mark and must not replace the plain one.
  write(mime + "/text/plain.xml",
        "<mime-type type=\"text/plain\">\n  <comment>plain text document</comment>\n"
        "  <comment xml:lang=\"de\">Text</comment>\n</mime-type>\n");
  std::vector<std::string> got;
  for (const registered_extension& e : registered_extensions(mime)) got.push_back(e.entry());
  // Not sorted here: .asc comes first although globs2 names .txt before it, so the function itself
  // has to return them in this order.
  EXPECT_EQ(got, (std::vector<std::string>{".asc_plain text document", ".txt_plain text document",
                                           ".zz_ZZ File"}));
}

TEST_F(Registered, ExcludedExtensionsRoundTripThroughTheRegistry) {
  OptionsRecord record;
  record.Excl_Exts = typed_filter_entries({"*.bak", "~$*"});
  record.Excl_Exts.push_back(".txt_Text Document");
  ASSERT_TRUE(SaveDefaultOptions(record));
  CRegistryKey key(reg::hive::current_user, options_key);
  // The count is stored as a value of its own and has to match the list: two typed filters and one
  // registered extension.
  EXPECT_EQ(key.ReadDword("Settings\\Filters", "Filt_Num", 0), 3u);
  OptionsRecord loaded;
  LoadDefaultOptions(loaded);
  EXPECT_EQ(loaded.Excl_Exts.size(), 3u);
  EXPECT_EQ(loaded.Excl_Exts.front(), "*.bak_User Defined Filter");
}

}  // namespace
}  // namespace qr::desktop::options
