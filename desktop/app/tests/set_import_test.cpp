// What an import looks at before it starts: the set file's name, its presence, and whether
// its volume header (as the engine writes it) says the set is enciphered.

#include "desktop/app/set_import.h"

#include <gtest/gtest.h>

#include <string>

#include "desktop/app/tests/desktop_fixture.h"
#include "engine/bundle/volume_header.h"
#include "foundation/blowfish.h"
#include "foundation/results.h"

namespace qr::desktop {
namespace {

class SetImportTest : public DesktopFixture {
 protected:
  // A set file whose first block is the volume header the engine writes.
  std::string write_set(const std::string& name, const blowfish* cipher, size_t windir_length) {
    bundle::volume_fields fields;
    fields.windir = "C:\\" + std::string(windir_length, 'w');
    fields.job_key = "6b21af17";
    uint8_t payload[bundle::volume_header_size];
    bundle::build_volume_header(fields, cipher, payload);
    std::string bytes(bundle::header_size, '\0');
    bytes.append(reinterpret_cast<const char*>(payload), sizeof payload);
    bytes.append(4096, 'x');
    const std::string path = drive_ + "/" + name;
    write(path, bytes);
    return path;
  }
};

TEST_F(SetImportTest, TheVolumeHeaderSaysWhetherTheKeyIsAskedFor) {
  blowfish cipher;
  ASSERT_EQ(cipher.set_key("secret", 6), result_ok);
  EXPECT_EQ(check_set_file(write_set("plain.qk7", nullptr, 8)), set_file_check::plain);
  EXPECT_EQ(check_set_file(write_set("keyed.QK7", &cipher, 8)), set_file_check::enciphered);
  // A long Windows folder puts the key check far into the header.
  EXPECT_EQ(check_set_file(write_set("far.qk7", &cipher, 250)), set_file_check::enciphered);
  EXPECT_EQ(check_set_file("C:\\keyed.QK7"), set_file_check::enciphered);  // by drive path
}

// The key prompt names the set by its drive path, whichever way the path came.
TEST_F(SetImportTest, TheKeyPromptNamesTheSetByItsDrivePath) {
  const std::string head = "Please enter secret key for encrypted backup job\n\n";
  EXPECT_EQ(set_key_prompt(drive_ + "/sets/keyed.qk7"), head + "C:\\sets\\keyed.qk7");
  EXPECT_EQ(set_key_prompt("D:\\keyed.qk7"), head + "D:\\keyed.qk7");
  // On no drive: the name alone, no folder of the machine.
  EXPECT_EQ(set_key_prompt("/nowhere-on-a-drive/keyed.qk7"), head + "keyed.qk7");
}

// The script handed over with an enciphered set's import: the key, in the digits every job
// script carries it in (the engine takes them as the key), and XML no value can break.
TEST_F(SetImportTest, TheImportsScriptCarriesTheKeyInItsDigits) {
  EXPECT_EQ(import_key_script("s3\"<"),
            "<bkpscript operation=\"import\"></bkpscript>\r\n"
            "<encryption enable=\"Y\" keyval=\"115051034060\"></encryption>\r\n");
}

TEST_F(SetImportTest, NamesFilesAndShortFiles) {
  write(drive_ + "/short.qk7", "NV");
  write(drive_ + "/set.qkp", "");
  const struct {
    std::string path;
    set_file_check check;
  } cases[] = {
      {drive_ + "/short.qk7", set_file_check::plain},
      {drive_ + "/set.qkp", set_file_check::not_a_set},
      {drive_ + "/qk7", set_file_check::not_a_set},
      {drive_ + "/none.qk7", set_file_check::missing},
      {"Z:\\none.qk7", set_file_check::missing},
  };
  for (const auto& c : cases) EXPECT_EQ(check_set_file(c.path), c.check) << c.path;
}

}  // namespace
}  // namespace qr::desktop
