// bndlegacy inside the real engine: the library in the program's plug-in folder, bound when
// the engine initialises and driven by whole jobs. The engine's fixed list of plug-in files
// does not name this library, so the test installs it under a listed name no library of this
// build uses, which binds it the way the engine binds every plug-in.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine_codes.h"
#include "engine/job_state.h"
#include "engine/tests/engine_fixture.h"
#include "platform/fs/drive_map.h"
#include "platform/registry/tests/temp_folder.h"
#include "plugins/legacy/tests/duv_fixture.h"

namespace qr::engine::testing {
namespace {

namespace fsys = std::filesystem;
using legacyset::testing::duv_fixture;
using legacyset::testing::make_fixture;

constexpr char installed_name[] = "bndtabfile.so";

class LegacyJob : public engine_test {
 protected:
  void SetUp() override {
    const std::string home = program_folder();
    plugins_ = home + "/plugins";
    fsys::create_directories(plugins_);
    ::chmod(plugins_.c_str(), 0755);
    // A new file renamed into place: the engine may still have the last test's copy mapped.
    const std::string to = plugins_ + "/" + installed_name;
    fsys::copy_file(QR_LEGACY_PLUGIN, to + ".new", fsys::copy_options::overwrite_existing);
    ::chmod((to + ".new").c_str(), 0755);
    fsys::rename(to + ".new", to);
    ASSERT_EQ(::chdir(home.c_str()), 0);
    sets_ = sets_folder_.make("e");
    ::setenv("QR_DRIVES", ("C=" + home + ";E=" + sets_).c_str(), 1);
    fs::reload_drive_map();
    engine_test::SetUp();
  }
  void TearDown() override {
    engine_test::TearDown();
    ::unsetenv("QR_DRIVES");
    fs::reload_drive_map();
  }

  std::string run(const std::string& key, const std::string& activity, const std::string& body) {
    write_script(key, body);
    _QR_JOBINFO r = request(activity, "~x/" + key + ".xml");
    EXPECT_EQ(QrJobStart(&r), engine_ok);
    wait_for_jobs();
    return file_text(last_log_path());
  }

  std::string plugins_;
  qr::testing::temp_folder sets_folder_;
  std::string sets_;
};

TEST_F(LegacyJob, TheEngineBindsTheReaderByItsTag) {
  const _QR_PLUGINS& list = QrJobState()->plugins;
  std::vector<std::string> tags;
  for (int n = 0; n < list.numplugins; ++n) tags.emplace_back(list.id[n]);
  EXPECT_EQ(tags, std::vector<std::string>{"$duv$duv://"});
}

// A backup of a legacy set stores nothing of it; the plug-in answers for its item and says
// so through the engine's progress message.
TEST_F(LegacyJob, ABackupOfALegacyItemBringsTheReadersMessage) {
  const duv_fixture f = make_fixture("dos");
  const std::string log =
      run("7c000001", "backup",
          R"(<bkpscript operation="backup" name="Legacy"/><writedevice>disk://E:\Legacy.qk7</writedevice>)"
          R"(<abstractionlist><item pkg="duv://)" + f.set_path + R"("/></abstractionlist>)");
  EXPECT_STREQ(QrJobState()->jobstat.filename, "Backup: (Legacy DUV File Reader)\n") << log;
}

}  // namespace
}  // namespace qr::engine::testing
