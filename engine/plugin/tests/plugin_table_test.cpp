// Binding and dispatch over the plug-in table, with a plug-in library built for the tests and
// copied into a plug-in folder under the names of the fixed list.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/plugin/plugin_folder.h"
#include "engine/plugin/plugin_table.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::engine {
namespace {

// Engine bundles stand-ins: they answer the bind with their tag and take items of their
// scheme; what they were offered is recorded.
std::vector<std::string> offered;

template <const char* Tag>
int fake_bundle(bundle::BUNDLE_TRANSPORT_S* t) {
  if (t->op == op_bind) {
    bundle::set_field(t->tag, Tag);
    return 0;
  }
  // A restore takes an item of its own scheme; one whose "://" is damaged is nobody's.
  if (t->op == 'R')
    return tag_scheme(Tag) == tag_scheme(t->path) ? bundle_handled : bundle_not_mine;
  if (t->op != 'B') return bundle_not_mine;
  offered.push_back(std::string(Tag) + " " + t->path);
  // Like the sparse-file bundle, "$sps$" takes no backup item.
  const bool takes = tag_prefix(Tag) != "$sps$" && tag_scheme(Tag) == tag_scheme(t->path);
  return takes ? bundle_handled : bundle_not_mine;
}
constexpr char sps[] = "$sps$file://";
constexpr char dir[] = "$dir$dirent://";
constexpr char raw[] = "$raw$file://";
const std::vector<bundle_operation> engine_bundles = {fake_bundle<sps>, fake_bundle<dir>,
                                                      fake_bundle<raw>};

class PluginTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = root_.path() + "/plugins";
    std::filesystem::create_directories(folder_);
    ::chmod(folder_.c_str(), 0755);
    offered.clear();
  }
  void TearDown() override { unbind_all(table_); }

  void install(const std::string& listed_name) {
    const std::string file = plugin_file_host(folder_, listed_name);
    std::filesystem::copy_file(QR_TEST_PLUGIN, file);
    ::chmod(file.c_str(), 0755);
  }
  std::string requests_of(const plugin_entry& e) {
    auto fn = reinterpret_cast<const char* (*)()>(::dlsym(e.library, "recorded_requests"));
    return fn ? fn() : "";
  }
  std::vector<std::string> tags() {
    std::vector<std::string> out;
    for (plugin_entry* e : table_.entries()) out.push_back(e->tag);
    return out;
  }

  qr::testing::temp_folder root_;
  std::string folder_;
  plugin_table table_;
  _QR_PLUGINS list_{};
};

TEST_F(PluginTableTest, WithoutLibrariesOnlyTheEngineBundlesAreBound) {
  plugins_init(table_, folder_, engine_bundles, list_);
  EXPECT_EQ(tags(), (std::vector<std::string>{sps, dir, raw}));
  EXPECT_EQ(list_.numplugins, 0);
  for (plugin_entry* e : table_.entries()) EXPECT_EQ(e->external, 0);
  EXPECT_EQ(table_.entries()[2]->prefix, "$raw$");
}

TEST_F(PluginTableTest, ALibraryIsBoundByItsTagAndReceivesRequestsInOrder) {
  install("bndtabfile.dll");
  plugins_init(table_, folder_, engine_bundles, list_);
  ASSERT_EQ(tags(), (std::vector<std::string>{"$tst$test://", sps, dir, raw}));
  plugin_entry& plugin = *table_.entries()[0];
  EXPECT_EQ(plugin.external, 1);
  EXPECT_EQ(plugin.prefix, "$tst$");
  EXPECT_EQ(plugin.description, "test://Test items");
  // Bind: tag, then description; the client list asks for the option bytes once more.
  EXPECT_EQ(requests_of(plugin), "?:\nP:\n?:\n");
  ASSERT_EQ(list_.numplugins, 1);
  EXPECT_STREQ(list_.id[0], "$tst$test://");
  EXPECT_STREQ(list_.name[0], "$tst$");
  EXPECT_EQ(list_.opts[0][0], 1);
  EXPECT_EQ(list_.opts[0][5], 1);
  EXPECT_EQ(list_.opts[0][6], 0);

  auto t = std::make_unique<bundle::BUNDLE_TRANSPORT_S>();
  *t = {};
  t->op = 'B';
  bundle::set_field(t->path, "test://item one");
  EXPECT_TRUE(dispatch_backup(table_, *t));
  EXPECT_STREQ(t->tag, "$tst$test://");
  EXPECT_TRUE(offered.empty()) << "the plug-in took its item first";

  // A file item passes the plug-in, then reaches "$sps$" before "$raw$".
  bundle::set_field(t->path, "file://C:\\a.txt");
  EXPECT_TRUE(dispatch_backup(table_, *t));
  EXPECT_EQ(offered, (std::vector<std::string>{"$sps$file:// file://C:\\a.txt",
                                               "$dir$dirent:// file://C:\\a.txt",
                                               "$raw$file:// file://C:\\a.txt"}));
  EXPECT_STREQ(t->tag, raw);

  t->op = 'R';
  bundle::set_field(t->path, "$tst$test://item one");
  EXPECT_TRUE(dispatch_restore(table_, *t));
  bundle::set_field(t->path, "$zzz$other://x");
  EXPECT_FALSE(dispatch_restore(table_, *t));
  bundle::set_field(t->path, "$raw$file://C:\\a.txt");
  EXPECT_TRUE(dispatch_restore(table_, *t));
  // The item's bundle is there, but the name is no item of its scheme: nothing read it.
  bundle::set_field(t->path, "$raw$file:/C:\\a.txt");
  EXPECT_FALSE(dispatch_restore(table_, *t));

  EXPECT_EQ(describe(table_, "test://item one").value_or("none"), "test://Test items");
  EXPECT_FALSE(describe(table_, "nothing://x").has_value());
  int64_t files = 0, bytes = 0;
  EXPECT_TRUE(size_of(table_, "$tst$test://item one", files, bytes));
  EXPECT_EQ(files, 3);
  EXPECT_EQ(bytes, 300);

  EXPECT_EQ(requests_of(plugin),
            "?:\nP:\n?:\n"
            "B:test://item one\nB:file://C:\\a.txt\n"
            "R:$tst$test://item one\n"
            "P:test://item one\nS:$tst$test://item one\n");
}

TEST_F(PluginTableTest, UnsafeLibrariesAndFoldersAreRefused) {
  struct unsafe_case {
    const char* what;
    mode_t folder_mode;
    mode_t file_mode;
  };
  const unsafe_case cases[] = {
      {"folder writable by others", 0777, 0755},
      {"folder writable by its group", 0775, 0755},
      {"library writable by others", 0755, 0757},
  };
  for (const unsafe_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    install("bndhive.dll");
    ::chmod(plugin_file_host(folder_, "bndhive.dll").c_str(), c.file_mode);
    ::chmod(folder_.c_str(), c.folder_mode);
    plugins_init(table_, folder_, engine_bundles, list_);
    EXPECT_EQ(tags(), (std::vector<std::string>{sps, dir, raw}));
    EXPECT_EQ(list_.numplugins, 0);
    unbind_all(table_);
  }
  // A symbolic link to a good library is not a plug-in either.
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
  ::chmod(folder_.c_str(), 0755);
  std::filesystem::create_symlink(QR_TEST_PLUGIN, plugin_file_host(folder_, "bndhive.dll"));
  plugins_init(table_, folder_, engine_bundles, list_);
  EXPECT_EQ(list_.numplugins, 0);
}

TEST_F(PluginTableTest, DebugBuildsAreMarkedAndMissingLibrariesFail) {
  plugin_entry entry;
  const std::string debug_file = folder_ + "/bndtestd.so";
  std::filesystem::copy_file(QR_TEST_PLUGIN, debug_file);
  ASSERT_EQ(entry.load(debug_file), 0);
  EXPECT_EQ(entry.debug, 1);
  plugin_entry missing;
  EXPECT_EQ(missing.load(folder_ + "/absent.so"), -1);
  EXPECT_EQ(missing.operation, nullptr);
  // Why a library did not load is kept for the log.
  EXPECT_NE(missing.load_error.find("absent.so"), std::string::npos) << missing.load_error;
}

TEST(PluginTags, PrefixAndScheme) {
  EXPECT_EQ(tag_prefix("$raw$file://"), "$raw$");
  EXPECT_EQ(tag_prefix("raw$file://"), "");
  EXPECT_EQ(tag_prefix("$rawfile://"), "");
  EXPECT_EQ(tag_scheme("$dir$dirent://C:\\Data"), "dirent://");
  EXPECT_EQ(tag_scheme("dirent://C:\\Data"), "dirent://");
}

}  // namespace
}  // namespace qr::engine
