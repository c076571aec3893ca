// The system state through the real engine: the plug-in libraries copied into the program's
// plug-in folder as an installation has them, bound when the engine initialises, a job script
// that selects the system state backed up into a folder device and restored from it, with the
// emulated providers of this computer. The program folder is drive C:, so the staging folder
// is C:\System and the system folder C:\windows\system32. The registry's keys are saved
// and posted for the next start, which the test then plays.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/engine_codes.h"
#include "engine/job_state.h"
#include "engine/tests/engine_fixture.h"
#include "platform/fs/drive_map.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/saved_keys.h"
#include "platform/registry/tests/temp_folder.h"
#include "platform/winbackup/cluster_database.h"
#include "platform/winbackup/complus_catalogue.h"
#include "platform/winbackup/installed_services.h"
#include "platform/winbackup/online_database.h"
#include "platform/winbackup/provider_root.h"
#include "platform/winbackup/user_profiles.h"

namespace qr::engine::testing {
namespace {

namespace fsys = std::filesystem;

constexpr char system_state_selection[] =
    R"(<abstractionlist><item pkg="sysstate://System State"/></abstractionlist>)";

// Puts a library into the plug-in folder under its listed name, owner-writable only.
void install_plugin(const std::string& folder, const char* built, const char* name) {
  const std::string to = folder + "/" + name;
  fsys::copy_file(built, to, fsys::copy_options::overwrite_existing);
  ::chmod(to.c_str(), 0755);
}

class SystemStateJob : public engine_test {
 protected:
  void SetUp() override {
    const std::string home = program_folder();
    const std::string plugins = home + "/plugins";
    fsys::create_directories(plugins);
    ::chmod(plugins.c_str(), 0755);
    install_plugin(plugins, QR_BNDOSSTATE, "bndosstate.so");
    install_plugin(plugins, QR_BNDOSFILES, "bndosfiles.so");
    // What the host does before it initialises the engine: its home is the current directory.
    ASSERT_EQ(::chdir(home.c_str()), 0);
    sets_ = sets_folder_.make("e");
    ::setenv("QR_DRIVES", ("C=" + home + ";E=" + sets_).c_str(), 1);
    fs::reload_drive_map();
    ::setenv(winbackup::root_variable, providers_.path().c_str(), 1);
    const std::string userenv = providers_.make(winbackup::userenv_provider);
    std::ofstream(userenv + "/" + winbackup::profiles_folder_file) << "C:\\profiles\n";
    engine_test::SetUp();
  }
  void TearDown() override {
    engine_test::TearDown();
    ::unsetenv(winbackup::root_variable);
    ::unsetenv("QR_DRIVES");
    fs::reload_drive_map();
  }

  // A file below drive C:, its folders made.
  static void write_c(const std::string& relative, const std::string& bytes) {
    const fsys::path p = fsys::path(program_folder()) / relative;
    fsys::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string c_path(const std::string& relative) { return program_folder() + "/" + relative; }

  std::string run(const std::string& key, const std::string& activity, const std::string& body) {
    write_script(key, body);
    _QR_JOBINFO r = request(activity, "~x/" + key + ".xml");
    EXPECT_EQ(QrJobStart(&r), engine_ok);
    wait_for_jobs();
    return file_text(last_log_path());
  }
  static const _QR_JOBSTATUS& status() { return QrJobState()->jobstat; }

  qr::testing::temp_folder sets_folder_;
  qr::testing::temp_folder providers_;
  std::string sets_;
};

// The files of this computer's system state the emulated providers and folders make up.
const std::vector<std::pair<std::string, std::string>>& state_files() {
  static const std::vector<std::pair<std::string, std::string>> files = {
      {"NTLDR", "loader"},
      {"NTDETECT.COM", std::string(5000, 'n')},
      {"BOOT.INI", "[boot loader]\r\n"},
      {"windows/system32/PERFMON.MSC", "console"},
      {"profiles/alice/ntuser.dat", std::string("regf\0alice", 10)},
  };
  return files;
}

// The bound plug-ins as clients see them.
std::vector<std::string> bound_tags() {
  const _QR_PLUGINS& list = QrJobState()->plugins;
  std::vector<std::string> tags;
  for (int n = 0; n < list.numplugins; ++n) tags.emplace_back(list.id[n]);
  return tags;
}

void expect_no_failure(const std::string& log) {
  EXPECT_NE(log.find("0 warning(s), 0 error(s)"), std::string::npos) << log;
}

uint32_t version_of_vendor() {
  reg::key vendor;
  uint32_t n = 0;
  if (reg::key::open(reg::hive::local_machine, u"SOFTWARE\\Vendor", vendor) != reg::ok ||
      vendor.query_dword(u"Version", n) != reg::ok)
    return 0;
  return n;
}

void set_version_of_vendor(uint32_t n) {
  reg::key vendor;
  ASSERT_EQ(reg::key::create(reg::hive::local_machine, u"SOFTWARE\\Vendor", vendor), reg::ok);
  ASSERT_EQ(vendor.set_value(u"Version", reg::value::dword(n)), reg::ok);
}

TEST_F(SystemStateJob, BackupAndRestoreThroughTheBoundPlugins) {
  EXPECT_EQ(bound_tags(), (std::vector<std::string>{"$sys$sysstate://", "$sys$sysfile://"}));
  for (const auto& [relative, bytes] : state_files()) write_c(relative, bytes);
  ASSERT_NO_FATAL_FAILURE(set_version_of_vendor(1));
  // A cluster node with a COM+ catalogue.
  const std::string cluster = providers_.make(winbackup::cluster_provider);
  const std::string complus = providers_.make(winbackup::complus_provider);
  std::ofstream(cluster + "/clusdb") << "cluster 1";
  std::ofstream(complus + "/RegDB") << "registrations 1";
  const std::string device = R"(<writedevice>disk://E:\State.qk7</writedevice>)";
  std::string log = run("7b000001", "backup",
                        R"(<bkpscript operation="backup" name="State"/>)" + device +
                            system_state_selection);
  expect_no_failure(log);
  EXPECT_EQ(QrJobState()->iSysState, system_state_backed_up);
  EXPECT_TRUE(fsys::exists(sets_ + "/State.qk7")) << log;
  // A system-state backup leaves nothing staged behind, and the staging folder, the service's
  // own, stays: its name is never free for another user to take.
  EXPECT_FALSE(fsys::exists(c_path("System/Control.Dat"))) << log;
  EXPECT_TRUE(fsys::is_directory(c_path("System"))) << log;

  for (const auto& [relative, bytes] : state_files()) fsys::remove(c_path(relative));
  ASSERT_NO_FATAL_FAILURE(set_version_of_vendor(2));
  std::ofstream(cluster + "/clusdb", std::ios::trunc) << "cluster 2";
  std::ofstream(complus + "/RegDB", std::ios::trunc) << "registrations 2";
  log = run("7b000002", "restore",
            R"(<bkpscript operation="restore"/>)" + device + system_state_selection +
                R"(<restore exist_action="always"/>)");
  expect_no_failure(log);
  // The saved keys take effect at the next start of the service, not before.
  EXPECT_EQ(version_of_vendor(), 2u);
  EXPECT_EQ(reg::apply_pending_replacements(), 0);
  EXPECT_EQ(version_of_vendor(), 1u);
  // The cluster and COM+ databases came back through the staging folder.
  EXPECT_EQ(file_text(cluster + "/clusdb"), "cluster 1") << log;
  EXPECT_EQ(file_text(complus + "/RegDB"), "registrations 1") << log;
  // The control file came back last and the restore driver ran.
  EXPECT_EQ(QrJobState()->iSysState, system_state_restored);
  for (const auto& [relative, bytes] : state_files())
    EXPECT_EQ(file_text(c_path(relative)), bytes) << relative << "\n" << log;
  // The restore consumed what it staged; nothing stays for a later set to be mixed with.
  EXPECT_FALSE(fsys::exists(c_path("System/Control.Dat"))) << log;
}

// A domain controller that is also a certification authority: both databases go into the set
// while their services run and come back while they are stopped, and the SYSTEM key posted for
// the restart carries the marks of both restores.
TEST_F(SystemStateJob, DomainControllerKeepsItsRestoreMarksAcrossTheRestart) {
  for (const auto& [relative, bytes] : state_files()) write_c(relative, bytes);
  {
    reg::key select;
    ASSERT_EQ(reg::key::create(reg::hive::local_machine, u"SYSTEM\\Select", select), reg::ok);
    ASSERT_EQ(select.set_value(u"Current", reg::value::dword(1)), reg::ok);
  }
  const auto provider = [&](const char* name, const std::vector<std::pair<const char*, std::string>>& files) {
    const std::string folder = providers_.make(name);
    for (const auto& [file, text] : files) std::ofstream(folder + "/" + file, std::ios::binary) << text;
    return folder;
  };
  const std::string ntds = provider(winbackup::ntds_provider,
                                    {{"online", ""},
                                     {"databases.txt", "44 C:\\NTDS\\ntds.dit\r\n"},
                                     {"logs.txt", "21 C:\\NTDS\\edb00001.log\r\n"},
                                     {"locations.txt", "44 C:\\NTDS\\ntds.dit\r\n82 C:\\NTDS\r\n83 C:\\NTDS\r\n"}});
  const std::string certsvc = provider(winbackup::certsvc_provider,
                                       {{"online", ""},
                                        {"databases.txt", "44 C:\\CertLog\\CA.edb\r\n"},
                                        {"logs.txt", "21 C:\\CertLog\\edb00001.log\r\n"},
                                        {"locations.txt", "82 C:\\CertLog\r\n83 C:\\CertLog\r\n44 C:\\CertLog\\CA.edb\r\n"}});
  provider(winbackup::services_provider, {{"CertSvc", ""}});
  write_c("NTDS/ntds.dit", "directory 1");
  write_c("NTDS/edb00001.log", "directory log");
  write_c("CertLog/CA.edb", "certificates 1");
  write_c("CertLog/edb00001.log", "certificate log");

  const std::string device = R"(<writedevice>disk://E:\State.qk7</writedevice>)";
  std::string log = run("7b000011", "backup",
                        R"(<bkpscript operation="backup" name="State"/>)" + device +
                            system_state_selection);
  expect_no_failure(log);

  // Both services are stopped for the restore.
  fsys::remove(ntds + "/online");
  fsys::remove(certsvc + "/online");
  write_c("NTDS/ntds.dit", "damaged");
  write_c("CertLog/CA.edb", "damaged");
  log = run("7b000012", "restore",
            R"(<bkpscript operation="restore"/>)" + device + system_state_selection +
                R"(<restore exist_action="always"/>)");
  expect_no_failure(log);
  EXPECT_EQ(file_text(c_path("NTDS/ntds.dit")), "directory 1") << log;
  EXPECT_EQ(file_text(c_path("CertLog/CA.edb")), "certificates 1") << log;
  EXPECT_EQ(winbackup::online_database::open_context(winbackup::ntds_provider), "");
  EXPECT_EQ(winbackup::online_database::open_context(winbackup::certsvc_provider), "");

  EXPECT_EQ(reg::apply_pending_replacements(), 0);
  for (const char16_t* mark :
       {u"SYSTEM\\ControlSet001\\Services\\NTDS\\Restore In Progress",
        u"SYSTEM\\ControlSet001\\Services\\CertSvc\\Configuration\\RestoreInProgress"}) {
    reg::key k;
    EXPECT_EQ(reg::key::open(reg::hive::local_machine, mark, k), reg::ok) << log;
  }
}

}  // namespace
}  // namespace qr::engine::testing
