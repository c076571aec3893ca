#include "foundation/dict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/name_hash.h"

namespace qr {
namespace {

std::vector<std::string> names_of(const dict& d) {
  std::vector<std::string> names;
  for (const dict_entry* e = d.first(); e; e = d.next(e)) names.emplace_back(e->name());
  return names;
}

// Reference values of the ELF hash over case-folded characters.
TEST(NameHash, KnownValues) {
  struct Case {
    const char* text;
    uint32_t hash;
  };
  for (const Case& c : std::vector<Case>{{"", 0},
                                         {"a", 0x61},
                                         {"ab", 0x672},
                                         {"Settings,Path", 0x7a8d898},
                                         {"compressheader000", 0xf0ca9f0},
                                         {"ABCDEFGHIJKLMNOP", 0xbb9a310}}) {
    EXPECT_EQ(name_hash(c.text), c.hash) << c.text;
    EXPECT_EQ(wtext_hash(unistr(c.text).c_str()), c.hash) << c.text;
  }
  EXPECT_EQ(name_hash(nullptr), 0u);
  EXPECT_EQ(wtext_hash(u"Grüße Ω€"), 0x2a57d7cu);  // 128-255 as they are, wider units folded
  EXPECT_EQ(name_hash("KEY"), name_hash("key"));
  EXPECT_EQ(wtext_hash(u"KEY"), wtext_hash(u"key"));
}

TEST(NameHash, StopsBeforeTheStopCharacter) {
  EXPECT_EQ(name_hash_to("Settings,Path", ','), name_hash("Settings"));
  EXPECT_EQ(name_hash_to("Settings", ','), name_hash("Settings"));
  EXPECT_EQ(name_hash_to("abc", 0), name_hash("abc"));
  EXPECT_EQ(wtext_hash_to(u"a\\b", u'\\'), wtext_hash(u"a"));
}

TEST(Dict, NamesDifferingInCaseAreDifferentEntries) {
  dict d;
  d.set("Key", unistr("upper"));
  d.set("key", unistr("lower"));
  ASSERT_NE(d.find("Key"), nullptr);
  EXPECT_EQ(d.find("Key")->value(), "upper");
  EXPECT_EQ(d.find("key")->value(), "lower");
  EXPECT_EQ(d.find("KEY"), nullptr);
  EXPECT_EQ(names_of(d), (std::vector<std::string>{"Key", "key"}));
}

TEST(Dict, SettingAgainKeepsThePlaceAndTakesTheLastValue) {
  dict d;
  d.set("a", unistr("1"));
  d.set("b", unistr("2"));
  dict_entry* again = d.set("a", unistr("3"));
  EXPECT_EQ(again, d.find("a"));
  EXPECT_EQ(again->value(), "3");
  EXPECT_EQ(names_of(d), (std::vector<std::string>{"a", "b"}));
}

TEST(Dict, GetOfAMissingNameAddsAnEmptyEntryAtTheEnd) {
  dict d;
  d.set("a", unistr("1"));
  dict_entry* e = d.get("z");
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->value().empty());
  EXPECT_EQ(names_of(d), (std::vector<std::string>{"a", "z"}));
  EXPECT_EQ(d.get("a")->value(), "1");
}

TEST(Dict, NullNameIsTheEmptyName) {
  dict d;
  d.set(nullptr, unistr("v"));
  ASSERT_NE(d.find(""), nullptr);
  EXPECT_EQ(d.find(nullptr)->value(), "v");
  EXPECT_EQ(d.next(nullptr), d.first());
}

// A long dictionary is freed without recursion.
TEST(Dict, ManyEntries) {
  auto d = std::make_unique<dict>();
  for (int i = 0; i < 5000; ++i) d->set(std::to_string(i).c_str(), unistr("x"));
  EXPECT_EQ(d->find("4999")->value(), "x");
  d.reset();
}

}  // namespace
}  // namespace qr
