// Hives are files any process of the user can write: whatever one holds, reading it stays
// fast, never exhausts the stack, and refuses keys deeper than the registry allowed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry/hive_format.h"
#include "platform/registry/hive_store.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::reg {
namespace {

const std::string format_line = std::string(hive_format_line) + "\n";

// A key path of `depth` steps named "k".
std::string chain_path(size_t depth) {
  std::string path;
  for (size_t i = 0; i < depth; ++i) path += i ? "\\k" : "k";
  return path;
}

// A hive text whose last key is `depth` keys deep, every key on the way with its own header.
std::string chain_hive(size_t depth) {
  std::string text = format_line;
  std::string path;
  for (size_t i = 0; i < depth; ++i) {
    path += i ? "\\k" : "k";
    text += "[" + path + "]\n";
  }
  return text;
}

// A key path of `depth` steps, each with the longest name allowed.
std::string long_path(size_t depth) {
  std::string path;
  for (size_t i = 0; i < depth; ++i)
    path += (i ? "\\" : "") + std::string(max_key_name - 3, 'n') + std::to_string(100 + i);
  return path;
}

// The keys of long_path(depth), each with its own header.
std::string long_chain_hive(size_t depth) {
  std::string text = format_line;
  for (size_t i = 1; i <= depth; ++i) text += "[" + long_path(i) + "]\n";
  return text;
}

TEST(HiveLimits, KeyDepthIsBoundedInFilesAndPaths) {
  const struct {
    const char* what;
    std::string text;
    bool read;
  } cases[] = {
      {"the deepest key allowed", chain_hive(max_key_depth), true},
      {"one key deeper", chain_hive(max_key_depth + 1), false},
      {"a deep path on one line", format_line + "[" + chain_path(80000) + "]\n", false},
      {"a deep path, then a bad line", chain_hive(max_key_depth) + "garbage\n", false},
      // Written back, each key of a path gets a header with its own full path.
      {"the deepest path on one line, with short names",
       format_line + "[" + chain_path(max_key_depth) + "]\n", false},
      {"a path of long names on one line", format_line + "[" + long_path(30) + "]\n", false},
      {"the same path with every key on its own line", long_chain_hive(30), true},
      {"a shorter such path", format_line + "[" + long_path(20) + "]\n", true},
  };
  for (const auto& c : cases) {
    key_node root;
    EXPECT_EQ(read_hive_text(c.text, root), c.read) << c.what;
  }

  std::vector<std::u16string> steps;
  std::u16string path;
  for (size_t i = 0; i < max_key_depth; ++i) path += u"\\k";
  EXPECT_TRUE(split_key_path(path, steps));
  EXPECT_EQ(steps.size(), max_key_depth);
  EXPECT_FALSE(split_key_path(path + u"\\k", steps));
}

TEST(HiveLimits, ManyKeysAndValuesLoadInAnyOrder) {
  constexpr int count = 20000;
  // Keys in descending order and values of one key, some names given twice in other cases.
  std::string text = format_line;
  for (int i = count; i-- > 0;) text += "[Keys\\key" + std::to_string(i) + "]\n";
  text += "[Values]\n";
  for (int i = 0; i < count; ++i)
    text += "\"v" + std::to_string(i) + "\"=dword:" + std::string(8, "0123456789"[i % 10]) + "\n";
  text += "\"V7\"=sz:\"again\"\n[KEYS\\KEY5]\n\"in key5\"=dword:00000001\n";

  key_node root;
  ASSERT_TRUE(read_hive_text(text, root));
  const key_node* keys = root.find({u"keys"});
  ASSERT_NE(keys, nullptr);
  ASSERT_EQ(keys->child_count(), size_t(count));
  for (size_t i = 1; i < keys->child_count(); ++i)
    ASSERT_LT(compare_names(keys->child_at(i - 1).name(), keys->child_at(i).name()), 0) << i;
  EXPECT_EQ(keys->child(u"Key5")->value_count(), 1u);

  const key_node* values = root.find({u"values"});
  ASSERT_EQ(values->value_count(), size_t(count));
  EXPECT_EQ(values->value_at(7).first, u"v7");  // keeps its place and first spelling
  EXPECT_EQ(*values->find_value(u"v7"), value::text(u"again"));
  uint32_t number = 0;
  ASSERT_TRUE(values->find_value(u"V19999")->as_dword(number));
  EXPECT_EQ(number, 0x99999999u);

  // Written back in tree order, and that text reads back to itself.
  const std::string written = write_hive_text(root);
  key_node again;
  ASSERT_TRUE(read_hive_text(written, again));
  EXPECT_EQ(write_hive_text(again), written);
}

// Trees built in memory are not bound by the file's limits: copying, sorting and freeing one
// far deeper than any stack could walk by recursion.
TEST(HiveLimits, DeepTreesAreCopiedAndFreedWithoutRecursion) {
  auto root = std::make_unique<key_node>();
  key_node* at = root.get();
  for (int i = 0; i < 100000; ++i) at = &at->child_or_add(u"k");
  at->set_value(u"bottom", value::dword(1));
  auto copy = std::make_unique<key_node>(*root);
  copy->sort_subtree();
  const key_node* walk = copy.get();
  int depth = 0;
  while (walk->child_count() > 0) walk = &walk->child_at(0), ++depth;
  EXPECT_EQ(depth, 100000);
  EXPECT_NE(walk->find_value(u"BOTTOM"), nullptr);
  root.reset();
  copy.reset();
}

// Short lists are walked and long ones indexed: lookups stay right across both, as names
// come, go and move.
TEST(HiveLimits, LookupsStayRightAsNamesComeAndGo) {
  for (const int count : {4, 40}) {
    key_node node;
    for (int i = 0; i < count; ++i) {
      const std::u16string name = u"n" + std::u16string(size_t(i % 7 + 1), u'a' + char16_t(i % 26));
      const std::u16string unique = name + char16_t(u'0' + i / 26);
      node.set_value(unique, value::text(unique));
      node.child_or_add(unique);
    }
    node.child_or_add(u"0 first");  // in the middle of the order: the positions move
    node.set_value(u"0 first", value::dword(1));
    const std::u16string second = node.value_at(1).first, last = node.value_at(size_t(count - 1)).first;
    EXPECT_TRUE(node.remove_value(second)) << count;
    EXPECT_FALSE(node.remove_value(second)) << count;
    EXPECT_EQ(node.find_value(second), nullptr) << count;
    ASSERT_EQ(node.value_count(), size_t(count)) << count;
    EXPECT_EQ(node.find_value(last)->type, type_sz) << count;
    EXPECT_NE(node.find_value(u"0 FIRST"), nullptr) << count;
    std::u16string upper = last;
    for (char16_t& u : upper) u = (u >= 'a' && u <= 'z') ? char16_t(u - 32) : u;
    EXPECT_EQ(node.child(upper), node.child(last)) << count;
    ASSERT_NE(node.child(upper), nullptr) << count;

    EXPECT_EQ(node.child_at(0).name(), u"0 first") << count;
    EXPECT_TRUE(node.remove_child(u"0 FIRST")) << count;
    EXPECT_FALSE(node.remove_child(u"0 first")) << count;
    EXPECT_EQ(node.child_count(), size_t(count)) << count;
    for (size_t i = 0; i < node.child_count(); ++i)
      EXPECT_EQ(node.child(node.child_at(i).name()), &node.child_at(i)) << count;
  }
}

class HiveFiles : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("QR_REGISTRY_ROOT", root_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("QR_REGISTRY_ROOT"); }
  qr::testing::temp_folder root_;
};

TEST_F(HiveFiles, DeepKeysAreRefusedWithTheRegistrysCodes) {
  std::u16string path;
  for (size_t i = 0; i < max_key_depth; ++i) path += u"k\\";
  key k;
  ASSERT_EQ(key::create(hive::local_machine, path, k), ok);
  key deeper;
  EXPECT_EQ(k.create_subkey(u"one more", deeper), invalid_parameter);
  EXPECT_EQ(key::create(hive::local_machine, path + u"k", deeper), invalid_parameter);
  EXPECT_EQ(key::open(hive::local_machine, path + u"k", deeper), invalid_parameter);
  key same;
  EXPECT_EQ(key::open(hive::local_machine, path, same), ok);

  // A hostile hive file: a path 80,000 keys deep, then a bad line. Both lines are set aside
  // (nothing of the deep path is made), the keys between them stay reachable.
  std::ofstream(hive_file_path(hive::current_user))
      << format_line << "[" << chain_path(80000) << "]\n" << chain_hive(max_key_depth)
      << "garbage\n";
  key user;
  EXPECT_EQ(key::open(hive::current_user, path, user), ok);
  uint32_t subkeys = 1, values = 1;
  ASSERT_EQ(user.query_info(subkeys, values), ok);
  EXPECT_EQ(subkeys, 0u) << "the deep path made no key below the deepest allowed";
  hive_mend mend;
  ASSERT_EQ(mend_hive(hive::current_user, mend), ok);
  EXPECT_EQ(mend.damage.bad_lines, 2u);

  // A path whose written-back size would pass the bound is still no hive: left as it is.
  std::ofstream(hive_file_path(hive::current_user)) << format_line << "[" << long_path(30) << "]\n";
  EXPECT_EQ(key::open(hive::current_user, u"k", user), bad_database);
}

}  // namespace
}  // namespace qr::reg
