// The readers of a set file's volume header, on headers made as the set writer makes them.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <string>

#include "engine/bundle/bundle_format.h"
#include "engine/bundle/volume_header.h"
#include "engine/engine_codes.h"
#include "engine/qrkernel.h"
#include "foundation/blowfish.h"
#include "foundation/unistr.h"
#include "platform/fs/path_mapping.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::engine {
namespace {

// Checks the exported readers of a volume header, and the key check judge beneath one of them,
// against small set files in a temporary folder. A test starts from volume fields or from a
// payload it fills by hand; either way the file gets an encoded block header, the payload and a
// few more bytes, and the test gets back the Windows path the readers take. The wrappers fold
// return code and result into one number for a single comparison. Writing a name again within a
// test replaces the earlier file.
class SetHeader : public ::testing::Test {
 protected:
  // A set file whose first block is the volume header of `fields`, enciphered with `password`
  // when one is given; returns its Windows path.
  std::string make_set(const std::string& name, const bundle::volume_fields& fields,
                       const char* password = nullptr) {
    blowfish cipher;
    if (password) cipher.set_key(password, std::strlen(password));
    uint8_t payload[bundle::volume_header_size];
    // Without a password the cipher has no key set, so the builder gets a null pointer instead of
    // its address.
    bundle::build_volume_header(fields, password ? &cipher : nullptr, payload);
    return write_set(name, payload);
  }
  // Taking the array by reference keeps its length in the type, so the sizeof below is the whole
  // header and not that of a pointer.
  std::string write_set(const std::string& name, const uint8_t (&payload)[bundle::volume_header_size]) {
    uint8_t header[bundle::header_size];
    bundle::encode_header(bundle::block_header{bundle::tag_volume, bundle::volume_header_size, 0, 0},
                          header);
    const std::string host = folder_.path() + "/" + name;
    // The stream is flushed and closed only when this function returns, so the file is read after
    // that and not from in here.
    std::ofstream out(host, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(payload), sizeof payload);
    out << "more of the set";
    std::u16string windows;
    EXPECT_EQ(fs::to_windows_path(host, windows), fs::ok);
    return unistr(std::u16string_view(windows)).str();
  }

  static int dr_of(const std::string& path) {
    // Neither 1 nor 0, so a call that succeeds without setting the result fails the comparison.
    int result = -5;
    const int r = QrIsDrCompatible(reinterpret_cast<unsigned char*>(const_cast<char*>(path.c_str())),
                                   &result);
    return r == engine_ok ? result : r;
  }
  static int key_of(const std::string& path, const char* password, int* returned = nullptr) {
    int result = -5;
    const int r = QrIsKeyCorrect(
        reinterpret_cast<unsigned char*>(const_cast<char*>(path.c_str())),
        reinterpret_cast<unsigned char*>(const_cast<char*>(password)), &result);
    // The folded number alone does not say whether it is a result or a code, so a test that needs
    // to know asks for the code here.
    if (returned) *returned = r;
    return r == engine_ok ? result : r;
  }

  qr::testing::temp_folder folder_;
};

TEST_F(SetHeader, DisasterRecoveryMark) {
  EXPECT_EQ(dr_of(make_set("dr1.qk7", {1, "C:\\WINDOWS", "4a3f01c2"})), 1);
  EXPECT_EQ(dr_of(make_set("dr0.qk7", {0, "C:\\WINDOWS", "4a3f01c2"})), 0);
  // The block header's NUL bytes do not end the search.
  EXPECT_EQ(dr_of(make_set("dr-late.qk7", {1, "", "4a3f01c2"})), 1);
  EXPECT_EQ(dr_of(folder_.path() + "/missing.qk7"), engine_failed);
}

TEST_F(SetHeader, SetIdAfterAnySchemeAndThroughALongWindowsFolder) {
  const std::string path = make_set("id.qk7", {0, "C:\\WINDOWS", "4a3f01c2"});
  const std::string long_windir = make_set("long.qk7", {0, "C:\\" + std::string(200, 'w'), "0badf00d"});
  struct id_case {
    std::string path;
    const char* text;
    int32_t number;
  };
  // The number is the text read as hexadecimal: 4a3f01c2 gives 0x4A3F01C2. The leading zero of
  // 0badf00d must survive in the text, though the number cannot show it.
  const id_case cases[] = {
      {path, "4a3f01c2", int32_t(0x4A3F01C2)},
      {"disk://" + path, "4a3f01c2", int32_t(0x4A3F01C2)},
      {"DISC://" + path, "4a3f01c2", int32_t(0x4A3F01C2)},
      {long_windir, "0badf00d", int32_t(0x0BADF00D)},
  };
  for (const id_case& c : cases) {
    // Room for eight digits and the closing NUL; the filler shows up if the id is not written or
    // comes out short.
    char text[9] = "xxxxxxxx";
    int32_t number = -5;
    ASSERT_EQ(QrGetBackupSetID(const_cast<char*>(c.path.c_str()), text, &number), engine_ok)
        << c.path;
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(number, c.number);
  }
}

TEST_F(SetHeader, SetWithoutIdOrFile) {
  // Zeroed first, so the text copied in is followed by NUL bytes up to the full header size.
  uint8_t payload[bundle::volume_header_size] = {};
  std::strcpy(reinterpret_cast<char*>(payload), "[[[[ v7.1 dr=0\n windir=C:\\WINDOWS\n");
  const std::string no_id = write_set("noid.qk7", payload);
  char text[9] = "";
  int32_t number = -5;
  EXPECT_EQ(QrGetBackupSetID(const_cast<char*>(no_id.c_str()), text, &number), engine_failed);
  // It was -5 before the call, so the reader has to clear the number even when it fails.
  EXPECT_EQ(number, 0);
  std::string missing = folder_.path() + "/missing.qk7";
  EXPECT_EQ(QrGetBackupSetID(missing.data(), text, &number), engine_failed);
}

TEST_F(SetHeader, PasswordCheck) {
  const std::string keyed = make_set("keyed.qk7", {0, "C:\\WINDOWS", "4a3f01c2"}, "open sesame");
  EXPECT_EQ(key_of(keyed, "open sesame"), 1);
  EXPECT_EQ(key_of("disk://" + keyed, "open sesame"), 1);
  EXPECT_EQ(key_of(keyed, "open sesamE"), 0);
  EXPECT_EQ(key_of(keyed, ""), 0);
  // A set without a key check is never opened by a password.
  int returned = -5;
  // The code is asked for as well, since a set with no key check is an answer of 0 from a
  // successful call, not a failure.
  EXPECT_EQ(key_of(make_set("plain.qk7", {0, "C:\\WINDOWS", "4a3f01c2"}), "open sesame", &returned), 0);
  EXPECT_EQ(returned, engine_ok);
  EXPECT_EQ(key_of(folder_.path() + "/missing.qk7", "x"), engine_failed);
}

TEST_F(SetHeader, PasswordCheckIgnoresTheCaseOfTheCheckText) {
  // A writer whose check text differs only in case: the digits of "qRkEyoK" enciphered.
  blowfish cipher;
  cipher.set_key("pw", 2);
  // The cipher works on blocks of 8 bytes; those the check text does not fill stay zero.
  uint8_t block[8] = {};
  std::string check(bundle::key_check_text);
  for (char& c : check) c = char(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
  std::memcpy(block, check.data(), bundle::key_check_length);
  cipher.encrypt(block, block, sizeof block);
  char hex[17];
  // Each call writes two digits and a NUL that the next call overwrites; the last NUL lands in
  // hex[16].
  for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", block[i]);
  uint8_t payload[bundle::volume_header_size] = {};
  std::snprintf(reinterpret_cast<char*>(payload), sizeof payload, bundle::volume_text_keyed, 0,
                "C:\\WINDOWS", hex, "4a3f01c2");
  EXPECT_EQ(key_of(write_set("case.qk7", payload), "pw"), 1);
}

// A digit or two of the key check damaged still tells the key given from another, as no other
// key's check comes near its own; a check damaged past that tells no key right.
TEST_F(SetHeader, ADamagedKeyCheckStillTellsTheRightKeyFromAnother) {
  using bundle::key_check_verdict;
  blowfish right, wrong;
  right.set_key("open sesame", 11);
  wrong.set_key("open sesamE", 11);
  uint8_t whole[bundle::volume_header_size];
  bundle::build_volume_header({0, "C:\\WINDOWS", "4a3f01c2"}, &right, whole);
  // Offset of the first digit, just past the three characters of the marker; it holds for every
  // copy of this header made below.
  const size_t digits = std::string(reinterpret_cast<char*>(whole)).find("ek=") + 3;
  const struct {
    const char* what;
    std::function<void(char*)> damage;  // on the 16 digits
    // The two keys part ways on a digit that is not hex: the right key still finds the check
    // damaged, while for the wrong one it is unreadable.
    key_check_verdict with_right, with_wrong;
  } cases[] = {
      {"whole", [](char*) {}, key_check_verdict::opens, key_check_verdict::other_key},
      {"a hex digit changed", [](char* d) { d[5] = d[5] == '0' ? '1' : '0'; },
       key_check_verdict::damaged, key_check_verdict::other_key},
      {"two hex digits changed",
       [](char* d) {
         // Each replacement depends on the digit found, so it is a real change whatever the cipher
         // produced: f becomes e, and anything else becomes f. Digits 3 and 12 belong to bytes 1
         // and 6 of the block.
         d[3] = d[3] == 'f' ? 'e' : 'f';
         d[12] = d[12] == '7' ? '8' : '7';
       },
       key_check_verdict::damaged, key_check_verdict::other_key},
      {"a digit not hex", [](char* d) { d[0] = 'x'; }, key_check_verdict::damaged,
       key_check_verdict::unreadable},
      {"no digit hex", [](char* d) { std::memset(d, 'x', 16); }, key_check_verdict::unreadable,
       key_check_verdict::unreadable},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t payload[bundle::volume_header_size];
    // A fresh copy for each case, so that damage does not add up from one to the next.
    std::memcpy(payload, whole, sizeof payload);
    c.damage(reinterpret_cast<char*>(payload) + digits);
    EXPECT_EQ(bundle::judge_key_check(payload, sizeof payload, right), c.with_right);
    EXPECT_EQ(bundle::judge_key_check(payload, sizeof payload, wrong), c.with_wrong);
    const std::string set = write_set("damaged" + std::to_string(n++) + ".qk7", payload);
    // The exported check has only yes and no: opens and damaged both give 1 for the right key,
    // unreadable gives 0.
    EXPECT_EQ(key_of(set, "open sesame"), c.with_right != key_check_verdict::unreadable ? 1 : 0);
    EXPECT_EQ(key_of(set, "open sesamE"), 0);
  }
}

}  // namespace
}  // namespace qr::engine
