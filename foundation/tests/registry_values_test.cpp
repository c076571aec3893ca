#include "foundation/registry_values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/keylist.h"
#include "foundation/results.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr {
namespace {

// Every hive lives in a temporary folder.
class RegistryValues : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("QR_REGISTRY_ROOT", root_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("QR_REGISTRY_ROOT"); }

  static reg::value stored(const char16_t* key_path, const char16_t* name) {
    reg::key key;
    reg::value v;
    EXPECT_EQ(reg::key::open(reg::hive::current_user, key_path, key), reg::ok);
    key.query_value(name, v);
    return v;
  }

  qr::testing::temp_folder root_;
};

TEST(RegistryPaths, Prefixes) {
  for (const char* yes : {"HKEY_LOCAL_MACHINE\\S", "HKLM\\S", "HKEY_CURRENT_USER\\S", "HKCU\\S",
                          "HKEY_CLASSES_ROOT\\S", "HKCR\\S", "HKLM\\"})
    EXPECT_TRUE(is_registry_path(yes)) << yes;
  for (const char* no : {"hklm\\S", "HKLM", "HKLM/S", "C:\\HKLM\\S", "HKEY_USERS\\S", ""})
    EXPECT_FALSE(is_registry_path(no)) << no;
  EXPECT_TRUE(starts_with("hex: 0A", "hex:"));
  EXPECT_TRUE(starts_with("hex:", "hex:"));
  EXPECT_FALSE(starts_with("he", "hex:"));
  EXPECT_FALSE(starts_with(nullptr, "x"));
}

TEST_F(RegistryValues, TextFormsWriteTheirTypes) {
  struct Case {
    const char* text;
    reg::value stored;
    const char* read_back;
  };
  const uint8_t two[] = {0x0A, 0xFF};
  const std::vector<Case> cases = {
      {"hex: 0A FF", reg::value::binary(two, 2), "hex: 0A FF"},
      {"hex:0a,ff", reg::value::binary(two, 2), "hex: 0A FF"},
      {"hex: 0a,ff", reg::value::binary(two, 2), "hex: 0A FF"},
      {"HEX: 0a ,  ff", reg::value::binary(two, 2), "hex: 0A FF"},
      {"hex: 10a,1ff", reg::value::binary(two, 2), "hex: 0A FF"},  // low 8 bits of each
      {"hex: 0a,zz,ff", reg::value::binary(two, 1), "hex: 0A"},    // the list ends at zz
      {"hex:", reg::value::binary(two, 0), "hex:"},
      {"dword:0x10", reg::value::dword(16), "dword:00000010"},
      {"DWORD: FFFFFFFF", reg::value::dword(0xFFFFFFFF), "dword:ffffffff"},
      {"dword:", reg::value::dword(0), "dword:00000000"},
      {"plain text", reg::value::text(u"plain text"), "plain text"},
      {"hexagon", reg::value::text(u"hexagon"), "hexagon"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(registry_write_value("HKCU\\Software\\T", "v", c.text), result_done) << c.text;
    EXPECT_EQ(stored(u"Software\\T", u"v"), c.stored) << c.text;
    EXPECT_EQ(registry_read_value("HKCU\\Software\\T", "v").str(), c.read_back) << c.text;
  }
}

// Values are read whole, whatever their length and characters.
TEST_F(RegistryValues, LongAndNonAsciiStrings) {
  const unistr long_text(std::u16string(3000, u'ß') + u"\U0001F600");
  ASSERT_EQ(registry_write_value("HKLM\\Software\\T", "long", long_text), result_done);
  EXPECT_EQ(registry_read_value("HKEY_LOCAL_MACHINE\\Software\\T", "long"), long_text);
  std::vector<uint8_t> bytes(400, 0x5A);
  reg::key key;
  ASSERT_EQ(reg::key::create(reg::hive::local_machine, u"Software\\T", key), reg::ok);
  ASSERT_EQ(key.set_value(u"bin", reg::value::binary(bytes.data(), bytes.size())), reg::ok);
  EXPECT_EQ(registry_read_value("HKLM\\Software\\T", "bin").length(), 4 + 3 * 400u);
}

TEST_F(RegistryValues, NamesAndTheDefaultValue) {
  reg::key key;
  ASSERT_EQ(reg::key::create(reg::hive::current_user, u"Software\\N", key), reg::ok);
  ASSERT_EQ(key.set_value(u"", reg::value::text(u"default")), reg::ok);
  ASSERT_EQ(key.set_value(u"expand", reg::value::text(u"%TEMP%", reg::type_expand_sz)), reg::ok);
  ASSERT_EQ(key.set_value(u"multi", reg::value::text(u"a", reg::type_multi_sz)), reg::ok);
  std::vector<std::string> names;
  for (int i = 0;; ++i) {
    const auto name = registry_value_name(i, "HKCU\\Software\\N");
    if (!name) break;
    names.push_back(*name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"@", "expand", "multi"}));
  EXPECT_FALSE(registry_value_name(-1, "HKCU\\Software\\N"));
  EXPECT_FALSE(registry_value_name(0, "HKCU\\Software\\Missing"));
  EXPECT_FALSE(registry_value_name(0, "C:\\not\\registry"));

  for (const char* name : {"@", "", static_cast<const char*>(nullptr)})
    EXPECT_EQ(registry_read_value("HKCU\\Software\\N", name), "default");
  EXPECT_EQ(registry_read_value("HKCU\\Software\\N", "expand"), "%TEMP%");
  EXPECT_EQ(registry_read_value("HKCU\\Software\\N", "multi"), "");  // other types: empty
  int found = -1;
  EXPECT_EQ(registry_read_value("HKCU\\Software\\N", "absent", &found), "");
  EXPECT_EQ(found, 1);
  EXPECT_EQ(registry_read_value("HKCU\\Software\\Missing", "x", &found), "");
  EXPECT_EQ(found, 0);

  ASSERT_EQ(registry_write_value("HKCU\\Software\\N", "@", "new default"), result_done);
  EXPECT_EQ(stored(u"Software\\N", u""), reg::value::text(u"new default"));
  EXPECT_EQ(registry_write_value("nowhere\\x", "x", "y"), result_failed);
}

// Loading a key and saving it elsewhere copies every value with its type.
TEST_F(RegistryValues, KeylistRoundTripThroughTheRegistry) {
  reg::key key;
  ASSERT_EQ(reg::key::create(reg::hive::current_user, u"Software\\From", key), reg::ok);
  const uint8_t bytes[] = {0x00, 0x7F, 0x80};
  ASSERT_EQ(key.set_value(u"", reg::value::text(u"top")), reg::ok);
  ASSERT_EQ(key.set_value(u"text", reg::value::text(u"a & <b> \"c\"")), reg::ok);
  ASSERT_EQ(key.set_value(u"number", reg::value::dword(1234)), reg::ok);
  ASSERT_EQ(key.set_value(u"blob", reg::value::binary(bytes, 3)), reg::ok);

  keylist settings;
  ASSERT_EQ(settings.load("HKCU\\Software\\From"), result_done);
  EXPECT_EQ(settings.source(), "HKCU\\Software\\From");
  unistr value;
  ASSERT_EQ(settings.get("number", &value), result_done);
  EXPECT_EQ(value, "dword:000004d2");
  ASSERT_EQ(settings.get("@", &value), result_done);
  EXPECT_EQ(value, "top");
  ASSERT_EQ(settings.save("HKCU\\Software\\To"), result_done);
  for (const char16_t* name : {u"", u"text", u"number", u"blob"})
    EXPECT_EQ(stored(u"Software\\To", name), stored(u"Software\\From", name));

  keylist nothing;
  EXPECT_EQ(nothing.load("HKCU\\Software\\Missing"), result_done);
  EXPECT_EQ(nothing.first(), nullptr);
}

TEST(Keylist, GetNeverAddsAndSetIniJoinsSectionAndKey) {
  keylist k;
  unistr out(u"junk");
  EXPECT_EQ(k.get("missing", &out), result_not_done);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(k.get("missing", nullptr), result_not_done);
  EXPECT_EQ(k.first(), nullptr);
  EXPECT_EQ(k.set("a", "1"), result_done);
  EXPECT_EQ(k.set_ini("Settings", "Path", "c:\\temp"), result_done);
  EXPECT_EQ(k.set_ini("", "Top", "t"), result_done);
  EXPECT_EQ(k.get("Settings,Path", &out), result_done);
  EXPECT_EQ(out, "c:\\temp");
  EXPECT_EQ(k.get(",Top", &out), result_done);
  EXPECT_EQ(k.get("A", &out), result_not_done);  // names are case-sensitive
}

}  // namespace
}  // namespace qr
