// A restore job file run from the command line is looked at first: one whose set file holds
// another set than the one it was made for is refused with a message naming both.

#include "desktop/app/restore_set_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "desktop/app/tests/desktop_fixture.h"
#include "engine/bundle/bundle_format.h"
#include "engine/bundle/volume_header.h"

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

// The catalogue keeps the sets `keys`.
void keep_sets(const std::string& program, std::initializer_list<const char*> keys) {
  std::filesystem::remove_all(program + "/Data");
  for (const char* key : keys) {
    std::filesystem::create_directories(program + "/Data/" + key);
    std::ofstream(program + "/Data/" + key + "/BKPFILES.DBF") << "";
  }
}

TEST_F(RestoreSetCheck, AJobForAnotherSetIsRefusedNamingTheFileAndBothSets) {
  write_set();
  const std::string refused =
      "The backup set disk://C:\\Weekly.qk7 holds the set 6b21af17, not the set 6b21af18 "
      "the restore job was made for.";
  const struct {
    const char* label;
    std::initializer_list<const char*> kept;  // the sets the catalogue keeps
    std::string text;
    std::string says;
  } cases[] = {
      {"made for the set the file holds", {"6b21af17"},
       job("restore", "C:\\Q\\Data\\6b21af17.xml", 65536), ""},
      {"made for another set", {"6b21af18"}, job("restore", "C:\\Q\\Data\\6b21af18.xml", 65536),
       refused},
      {"made for the set imported from the file", {"6b21af18"},
       job("restore", "C:\\Q\\Data\\6b21af18.xml", 32768), ""},
      // The file's own set is kept under its key: it is that set, however alike.
      {"made for another set of the same layout", {"6b21af17", "6b21af18"},
       job("restore", "C:\\Q\\Data\\6b21af18.xml", 32768), refused},
      // The catalogue no longer keeps the set the job was made for: nothing was imported.
      {"made for a set no longer kept", {}, job("restore", "C:\\Q\\Data\\6b21af18.xml", 32768),
       refused},
      {"a wizard's job names no set", {}, job("restore", " ", 65536), ""},
      {"a backup job", {}, job("backup", "C:\\Q\\Data\\6b21af18.xml", 65536), ""},
  };
  for (const auto& c : cases) {
    keep_sets(program_, c.kept);
    EXPECT_EQ(restore_set_refusal(c.text), c.says) << c.label;
  }
}

}  // namespace
}  // namespace qr::desktop
