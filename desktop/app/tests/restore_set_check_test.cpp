// A restore job file run from the command line is looked at first: one whose set file holds
// another set than the one it was made for is refused with a message naming both.

#include "desktop/app/restore_set_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "catalog/imported_set_record.h"
#include "catalog/table_definitions.h"
#include "desktop/app/tests/desktop_fixture.h"
#include "engine/bundle/bundle_format.h"
#include "engine/bundle/volume_header.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/table.h"

namespace qr::desktop {
namespace {

class RestoreSetCheck : public DesktopFixture {
 protected:
  // A set of the key whose index line for D:\src\f.bin, stored at 32768, stands at 40000.
  void write_set() {
    bundle::volume_fields fields;
    fields.job_key = "6b21af17";
    uint8_t payload[bundle::volume_header_size];
    bundle::build_volume_header(fields, nullptr, payload);
    std::string bytes =
        block(bundle::tag_volume, std::string(reinterpret_cast<char*>(payload), sizeof payload));
    bytes.append(40000 - bytes.size(), 'x');
    bytes +=
        block(bundle::tag_index,
              std::string("<file name=\"f.bin\" path=\"D:\\src\\f.bin\" fsize=\"9\" ftime=\"0\" "
                          "fattr=\"32\" doffset=\"32768\" icon=\"-1\" seq=\"1\" nonselect=\"0\" "
                          "filetype=\"0\">") +
                  '\0');
    write(drive_ + "/Weekly.qk7", bytes);
  }
  static std::string block(uint16_t tag, const std::string& payload) {
    uint8_t raw[bundle::header_size];
    bundle::encode_header({tag, uint16_t(payload.size()), 0, 0}, raw);
    return std::string(reinterpret_cast<char*>(raw), sizeof raw) + payload;
  }
  // A restore job as the restore view saves it, made for the set `key`.
  static std::string job(const std::string& operation, const std::string& index, long offset) {
    return "<?xml version=\"1.0\"?>\n<dataset>\n<bkpscript operation=\"" + operation +
           "\"></bkpscript>\n<settings>\n<restore exist_action=\"always\" restore_acl=\"0\">\n"
           "<destination>\n<writedevice>disk://C:\\Weekly.qk7\n</writedevice>\n"
           "<indexfile>" +
           index +
           "\n</indexfile>\n</destination>\n</restore>\n</settings>\n"
           "<inclusions nfiles=\"1\" tot=\"9\">Include:\n<path>\n<node checked=\"x\" seq=\"1\" "
           "offset=\"" +
           std::to_string(offset) +
           "\">D:\\src\\f.bin\n</node>\n</path>\n</inclusions>\n</dataset>\n";
  }
};

// The job row the catalogue keeps of a set: its ACTIVITY, SCRIPT_PTH and DESC.
struct job_row {
  int activity;
  const char* script;
  std::string description;
};
// A backup's row, an import's that recorded the header key `held`, an import's made before
// keys were recorded, and an older import's, recorded as a backup's row is.
job_row backup_row() { return {0, "C:\\Q\\Weekly.xml", ""}; }
job_row import_row(const char* held) {
  return {2, "C:\\Weekly.qk7", catalog::imported_set_description(held)};
}
job_row import_row_made_before() { return {2, "C:\\Weekly.qk7", ""}; }
job_row import_row_as_backup() { return {0, "C:\\Weekly.qk7", ""}; }

// The catalogue keeps the sets `keys`; the first one's job row is `row` (null: the catalogue
// has no job table).
void keep_sets(const std::string& program, std::initializer_list<const char*> keys,
               const job_row* row) {
  std::filesystem::remove_all(program + "/Data");
  for (const char* key : keys) {
    std::filesystem::create_directories(program + "/Data/" + key);
    std::ofstream(program + "/Data/" + key + "/BKPFILES.DBF") << "";
  }
  if (row == nullptr) return;
  xbase::table jobs;
  const std::vector<xbase::field_def>& columns = catalog::jobs_table().fields;
  ASSERT_EQ(jobs.create(program + "/Data/JobsTable.dbf", columns), xbase::code::success);
  ASSERT_EQ(jobs.append_start(), xbase::code::success);
  ASSERT_EQ(jobs.set_text("REC_ID", *keys.begin()), xbase::code::success);
  ASSERT_EQ(jobs.set_integer("ACTIVITY", row->activity), xbase::code::success);
  ASSERT_EQ(jobs.set_text("SCRIPT_PTH", row->script), xbase::code::success);
  ASSERT_EQ(jobs.set_text("DESC", row->description.empty() ? " " : row->description),
            xbase::code::success);
  ASSERT_EQ(jobs.append(), xbase::code::success);
  ASSERT_EQ(jobs.close(), xbase::code::success);
}

TEST_F(RestoreSetCheck, AJobForAnotherSetIsRefusedNamingTheFileAndBothSets) {
  write_set();
  const std::string refused =
      "The backup set disk://C:\\Weekly.qk7 holds the set 6b21af17, not the set 6b21af18 "
      "the restore job was made for.";
  const job_row backup = backup_row(), made_before = import_row_made_before(),
                as_backup = import_row_as_backup(), from_file = import_row("6b21af17"),
                from_other = import_row("6b21af19");
  const struct {
    const char* label;
    std::initializer_list<const char*> kept;  // the sets the catalogue keeps
    const job_row* row;                       // the first one's job row (null: no job table)
    std::string text;
    std::string says;
  } cases[] = {
      {"made for the set the file holds", {"6b21af17"}, nullptr,
       job("restore", "C:\\Q\\Data\\6b21af17.xml", 65536), ""},
      {"made for another set", {"6b21af18"}, nullptr,
       job("restore", "C:\\Q\\Data\\6b21af18.xml", 65536), refused},
      // A backup's set is the one whose key its header holds, whoever made a set of the same
      // layout at its name (another program folder, whose sets this catalogue never saw).
      {"made for a backup's set, the file holding another of the same layout", {"6b21af18"},
       &backup, job("restore", "C:\\Q\\Data\\6b21af18.xml", 32768), refused},
      {"made for the set imported from the file", {"6b21af18"}, &from_file,
       job("restore", "C:\\Q\\Data\\6b21af18.xml", 32768), ""},
      // An import that recorded another header key read another set, however alike.
      {"made for a set of the same layout imported from another file", {"6b21af18"}, &from_other,
       job("restore", "C:\\Q\\Data\\6b21af18.xml", 32768), refused},
      // Imported into the catalogue that made it: the header's key is kept there too.
      {"made for the set imported where its backup is kept", {"6b21af18", "6b21af17"},
       &from_file, job("restore", "C:\\Q\\Data\\6b21af18.xml", 32768), ""},
      // An import made before the header's key was recorded: the layout tells.
      {"made for a set imported before", {"6b21af18"}, &made_before,
       job("restore", "C:\\Q\\Data\\6b21af18.xml", 32768), ""},
      {"made for a set imported before imports had rows of their own", {"6b21af18"}, &as_backup,
       job("restore", "C:\\Q\\Data\\6b21af18.xml", 32768), ""},
      {"made for a set imported before, the file holding another layout", {"6b21af18"},
       &made_before, job("restore", "C:\\Q\\Data\\6b21af18.xml", 65536), refused},
      // The file's own set is kept under its key: it is that set, however alike.
      {"made for another set of the same layout", {"6b21af17", "6b21af18"}, nullptr,
       job("restore", "C:\\Q\\Data\\6b21af18.xml", 32768), refused},
      {"made for a set imported before, the file's own set kept", {"6b21af18", "6b21af17"},
       &made_before, job("restore", "C:\\Q\\Data\\6b21af18.xml", 32768), refused},
      // The catalogue no longer keeps the set the job was made for: nothing was imported.
      {"made for a set no longer kept", {}, nullptr,
       job("restore", "C:\\Q\\Data\\6b21af18.xml", 32768), refused},
      {"a wizard's job names no set", {}, nullptr, job("restore", " ", 65536), ""},
      {"a backup job", {}, nullptr, job("backup", "C:\\Q\\Data\\6b21af18.xml", 65536), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    keep_sets(program_, c.kept, c.row);
    EXPECT_EQ(restore_set_refusal(c.text), c.says) << c.label;
  }
}

}  // namespace
}  // namespace qr::desktop
