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

#include "devices/device_job.h"
#include "devices/local_media_device.h"
#include "engine/bundle/stream_session.h"
#include "engine/bundle/transport_callbacks.h"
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
using legacyset::testing::listing_mismatch;
using legacyset::testing::make_fixture;
using legacyset::testing::read_text;
using legacyset::testing::readable_fixtures;
using pdbg_fn = int (*)(const char*, ...);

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
    // The fixtures are written below /tmp, which drive F: stands for: a set is named by its
    // drive path, as a user names it.
    ::setenv("QR_DRIVES", ("C=" + home + ";E=" + sets_ + ";F=/tmp").c_str(), 1);
    fs::reload_drive_map();
    engine_test::SetUp();
  }
  void TearDown() override {
    engine_test::TearDown();
    ::unsetenv("QR_DRIVES");
    fs::reload_drive_map();
  }

  // The script says what the job does; the job's log.
  std::string run(const std::string& key, const std::string& body) {
    EXPECT_EQ(run_job(key, body), engine_ok);
    return file_text(last_log_path());
  }

  // "/tmp/x/SET.DUV" as drive F: names it.
  static std::string drive_path(const std::string& host) {
    std::string path = "F:" + host.substr(std::string("/tmp").size());
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }

  std::string plugins_;
  qr::testing::temp_folder sets_folder_;
  std::string sets_;
};

// A set of this system holding one item of the reader's tag, as a set that carries a legacy
// set's name would: what a restore hands to the plug-in.
void write_set_with_legacy_item(const std::string& url, const std::string& legacy_set) {
  dev::device_job job;
  job.activity = "backup";
  job.job_key = "7c0000ff";
  dev::local_media_device device(job);
  bundle::BUNDLE_TRANSPORT_S t{};
  t.op = bundle::op_backup;
  bundle::set_field(t.tag, "$duv$duv://");
  bundle::stream_job s;
  s.url = url;
  s.windir = "C:\\WINDOWS";
  s.job_key = job.job_key;
  s.activity = "backup";
  bundle::stream_session session;
  ASSERT_EQ(session.open(device, t, s), 0);
  bundle::set_field(t.path, ("duv://" + legacy_set).c_str());
  bundle::call_begin_item(t);
  bundle::call_end_item(t);
  ASSERT_EQ(session.close(false), 0);
}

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
      run("7c000001",
          R"(<bkpscript operation="backup" name="Legacy"/><writedevice>disk://E:\Legacy.qk7</writedevice>)"
          R"(<abstractionlist><item pkg="duv://)" + f.set_path + R"("/></abstractionlist>)");
  EXPECT_STREQ(QrJobState()->jobstat.filename, "(Legacy DUV File Reader)") << log;
}

// The listing a restore job makes of a legacy set: the set's item is restored from a set of
// this system, which hands it to the plug-in; its listing run reads the legacy set on its
// worker inside the engine's process and prints to the debug printer of the library the
// engine loaded, which the test points at a file.
class LegacyRestore : public LegacyJob {
 protected:
  void SetUp() override {
    LegacyJob::SetUp();
    library_ = ::dlopen((plugins_ + "/" + installed_name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library_, nullptr) << "the engine has not loaded the plug-in";
    pdbg_ = reinterpret_cast<pdbg_fn>(::dlsym(library_, "duv_pdbg"));
    ASSERT_NE(pdbg_, nullptr);
  }
  void TearDown() override {
    if (library_ != nullptr) ::dlclose(library_);
    LegacyJob::TearDown();
  }

  std::string restore_listing(const duv_fixture& f, std::string& log) {
    const std::string set = drive_path(f.set_path);
    write_set_with_legacy_item("disk://E:\\Legacy.qk7", set);
    const std::string out = f.folder + "/listing.txt";
    pdbg_(("!file=" + drive_path(out) + "!").c_str());
    char job_key[16];
    std::snprintf(job_key, sizeof job_key, "%08x", next_key_++);
    log = run(job_key,
              R"(<bkpscript operation="restore"/><writedevice>disk://E:\Legacy.qk7</writedevice>)"
              R"(<abstractionlist><item pkg="duv://)" + set + R"("/></abstractionlist>)"
              R"(<restore exist_action="always"/>)");
    pdbg_("!~file!");
    return read_text(out);
  }

  void* library_ = nullptr;
  pdbg_fn pdbg_ = nullptr;
  int next_key_ = 0x7c000010;
};

TEST_F(LegacyRestore, EveryFixtureListsAsItsManifestSays) {
  for (const char* name : readable_fixtures) {
    const duv_fixture f = make_fixture(name);
    std::string log;
    const std::string listing = restore_listing(f, log);
    EXPECT_EQ(listing_mismatch(listing, f), "") << name << "\n" << listing << log;
  }
}

// A damaged set ends the listing run and the job goes on to its end: a set that breaks off
// in the middle of a file lists what it holds up to there.
TEST_F(LegacyRestore, DamagedSetsEndTheirRunAndTheJob) {
  for (const char* name : {"signature", "enciphered", "compression", "vendor", "extended",
                           "truncated", "missing_next", "wrong_sequence", "lying_size",
                           "section_type", "header_length"}) {
    const duv_fixture f = make_fixture(std::string("damaged_") + name);
    std::string log;
    const std::string listing = restore_listing(f, log);
    EXPECT_EQ(listing.rfind("UNIQ: ", 0), 0u) << name << "\n" << listing;
    EXPECT_NE(log.find("End time:"), std::string::npos) << name << "\n" << log;
    EXPECT_EQ(QrJobState()->JobInProgress, 0) << name;
    if (std::string(name) == "truncated" || std::string(name) == "missing_next") {
      EXPECT_NE(listing.find("README.TXT"), std::string::npos) << name << "\n" << listing;
    }
  }
}

}  // namespace
}  // namespace qr::engine::testing
